// hash: a chained hash table of caller-visible nodes over a power-of-two
// number of chains, with replaceable comparison, hash function and node
// allocation. Tables made by hash_create grow and shrink with their count;
// tables over a caller's chain array (hash_init) keep their size. Keys and
// data are caller pointers. Preconditions are checked by assertions (see
// container_assert.h); only allocation failures are reported.
#pragma once

#include <cstdint>

typedef uint64_t hashcount_t;
typedef uint64_t hash_val_t;

struct hnode {
  hnode *hash_next;
  const void *hash_key;
  void *hash_data;
  hash_val_t hash_hkey;
};

typedef int (*hash_comp_t)(const void *a, const void *b);
typedef hash_val_t (*hash_fun_t)(const void *key);
typedef hnode *(*hnode_alloc_t)(void *context);
typedef void (*hnode_free_t)(hnode *node, void *context);

struct hash {
  hnode **hash_table;
  hashcount_t hash_nchains;
  hashcount_t hash_nodecount;
  hashcount_t hash_maxcount;
  hashcount_t hash_highmark;
  hashcount_t hash_lowmark;
  hash_comp_t hash_compare;
  hash_fun_t hash_function;
  hnode_alloc_t hash_allocnode;
  hnode_free_t hash_freenode;
  void *hash_context;
  hash_val_t hash_mask;
  int hash_dynamic;
};

struct hscan {
  hash *hash_table;
  hash_val_t hash_chain;
  hnode *hash_next;
};

// Defaults: zero-terminated byte strings.
int hash_comp_default(const void *a, const void *b);
hash_val_t hash_fun_default(const void *key);
hnode *hnode_alloc(void *context);
void hnode_free(hnode *node, void *context);

hash *hash_create(hashcount_t maxcount, hash_comp_t comp, hash_fun_t fun);
hash *hash_init(hash *h, hashcount_t maxcount, hash_comp_t comp, hash_fun_t fun, hnode **table,
                hashcount_t nchains);
void hash_destroy(hash *h);
void hash_free_nodes(hash *h);
void hash_free(hash *h);
void hash_set_allocator(hash *h, hnode_alloc_t al, hnode_free_t fr, void *context);

void hash_insert(hash *h, hnode *node, const void *key);
int hash_alloc_insert(hash *h, const void *key, void *data);
hnode *hash_lookup(hash *h, const void *key);
hnode *hash_delete(hash *h, hnode *node);
void hash_delete_free(hash *h, hnode *node);

void hash_scan_begin(hscan *scan, hash *h);
hnode *hash_scan_next(hscan *scan);
// Unlink (and release) a node during a scan; never shrinks the table.
hnode *hash_scan_delete(hash *h, hnode *node);
void hash_scan_delfree(hash *h, hnode *node);

int hash_verify(hash *h);
hashcount_t hash_count(const hash *h);
hashcount_t hash_size(const hash *h);
int hash_isempty(const hash *h);
int hash_isfull(const hash *h);

hnode *hnode_create(void *data);
hnode *hnode_init(hnode *node, void *data);
void hnode_destroy(hnode *node);
void *hnode_get(const hnode *node);
void hnode_put(hnode *node, void *data);
const void *hnode_getkey(const hnode *node);
