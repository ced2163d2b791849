// dict: an ordered map kept as a red-black tree of caller-visible nodes.
//
// Keys and data are caller pointers that the dictionary stores but never
// copies or frees; the caller supplies the key comparison. Nodes are never
// copied by the tree, so a node pointer stays valid while the node is in the
// dictionary, and a removed node can be inserted again (also elsewhere).
// Preconditions are checked by assertions (see container_assert.h); only
// allocation failures are reported to the caller.
#pragma once

#include <cstdint>

typedef uint64_t dictcount_t;

enum { dnode_red = 0, dnode_black = 1 };

struct dnode {
  dnode *dict_left;
  dnode *dict_right;
  dnode *dict_parent;
  int dict_color;
  const void *dict_key;
  void *dict_data;
};

typedef int (*dict_comp_t)(const void *a, const void *b);
typedef dnode *(*dnode_alloc_t)(void *context);
typedef void (*dnode_free_t)(dnode *node, void *context);

struct dict {
  dnode dict_nilnode;  // sentinel; its dict_left is the root
  dictcount_t dict_nodecount;
  dictcount_t dict_maxcount;
  dict_comp_t dict_compare;
  dnode_alloc_t dict_allocnode;
  dnode_free_t dict_freenode;
  void *dict_context;
  int dict_dupes;
};

// Bulk-load context: the target and a chain of the loaded nodes.
struct dict_load {
  dict *dict_dictptr;
  dnode dict_nilnode;
};

typedef void (*dnode_process_t)(dict *d, dnode *node, void *context);

// Life cycle.
dict *dict_create(dictcount_t maxcount, dict_comp_t comp);
dict *dict_init(dict *d, dictcount_t maxcount, dict_comp_t comp);
dict *dict_init_like(dict *d, const dict *tmpl);
void dict_destroy(dict *d);
void dict_free_nodes(dict *d);
void dict_free(dict *d);
void dict_set_allocator(dict *d, dnode_alloc_t al, dnode_free_t fr, void *context);
void dict_allow_dupes(dict *d);

// Default node allocation functions.
dnode *dnode_alloc(void *context);
void dnode_free(dnode *node, void *context);

// Nodes.
dnode *dnode_create(void *data);
dnode *dnode_init(dnode *node, void *data);
void dnode_destroy(dnode *node);
void *dnode_get(const dnode *node);
void dnode_put(dnode *node, void *data);
const void *dnode_getkey(const dnode *node);
int dnode_is_in_a_dict(const dnode *node);

// Queries.
dnode *dict_lookup(dict *d, const void *key);
dnode *dict_lower_bound(dict *d, const void *key);
dnode *dict_upper_bound(dict *d, const void *key);
dnode *dict_first(dict *d);
dnode *dict_last(dict *d);
dnode *dict_next(dict *d, dnode *node);
dnode *dict_prev(dict *d, dnode *node);
dictcount_t dict_count(const dict *d);
int dict_isempty(const dict *d);
int dict_isfull(const dict *d);
int dict_contains(dict *d, dnode *node);
int dict_similar(const dict *a, const dict *b);
int dict_verify(dict *d);

// Changes.
void dict_insert(dict *d, dnode *node, const void *key);
int dict_alloc_insert(dict *d, const void *key, void *data);
dnode *dict_delete(dict *d, dnode *node);
void dict_delete_free(dict *d, dnode *node);
void dict_process(dict *d, void *context, dnode_process_t function);
void dict_load_begin(dict_load *load, dict *d);
void dict_load_next(dict_load *load, dnode *node, const void *key);
void dict_load_end(dict_load *load);
void dict_merge(dict *dest, dict *source);
