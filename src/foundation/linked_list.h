// list: a doubly linked circular list of caller-visible nodes; the list
// header's embedded node is the sentinel. Each node carries one data pointer
// that the list never interprets, copies or frees. Nodes come from the heap
// or from a fixed node pool. Preconditions are checked by assertions (see
// container_assert.h); only allocation failures are reported.
#pragma once

#include <cstdint>

typedef uint64_t listcount_t;

struct lnode {
  lnode *list_next;
  lnode *list_prev;
  void *list_data;
};

struct list {
  lnode list_nilnode;  // sentinel: next is the first node, prev the last
  listcount_t list_nodecount;
  listcount_t list_maxcount;
};

struct lnode_pool {
  lnode *list_pool;       // node array
  lnode *list_free;       // first free node; free nodes chain through list_next
  listcount_t list_size;  // nodes in the array
};

typedef void (*lnode_process_t)(list *l, lnode *node, void *context);
// Comparison of two data pointers (or of node data and a key for list_find).
typedef int (*list_comp_t)(const void *a, const void *b);

// Life cycle.
list *list_create(listcount_t maxcount);
list *list_init(list *l, listcount_t maxcount);
void list_destroy(list *l);
void list_destroy_nodes(list *l);
void list_return_nodes(list *l, lnode_pool *pool);

// Nodes.
lnode *lnode_create(void *data);
lnode *lnode_init(lnode *node, void *data);
void lnode_destroy(lnode *node);
void *lnode_get(const lnode *node);
void lnode_put(lnode *node, void *data);
void lnode_put2(lnode *node, void *data);
int lnode_is_in_a_list(const lnode *node);

// Node pools.
lnode_pool *lnode_pool_create(listcount_t n);
lnode_pool *lnode_pool_init(lnode_pool *pool, lnode *nodes, listcount_t n);
void lnode_pool_destroy(lnode_pool *pool);
lnode *lnode_borrow(lnode_pool *pool, void *data);
void lnode_return(lnode_pool *pool, lnode *node);
int lnode_pool_isfrom(const lnode_pool *pool, const lnode *node);
int lnode_pool_isempty(const lnode_pool *pool);

// Queries.
lnode *list_first(list *l);
lnode *list_last(list *l);
lnode *list_next(list *l, lnode *node);
lnode *list_prev(list *l, lnode *node);
listcount_t list_count(const list *l);
int list_isempty(const list *l);
int list_isfull(const list *l);
int list_contains(list *l, lnode *node);
lnode *list_find(list *l, const void *key, list_comp_t comp);
int list_is_sorted(list *l, list_comp_t comp);
int list_verify(list *l);

// Changes. A position is a node of the list or the sentinel (&l->list_nilnode).
void list_ins_before(list *l, lnode *newnode, lnode *pos);
void list_ins_after(list *l, lnode *newnode, lnode *pos);
void list_append(list *l, lnode *node);
void list_prepend(list *l, lnode *node);
lnode *list_delete(list *l, lnode *node);
lnode *list_del_first(list *l);
lnode *list_del_last(list *l);
void list_process(list *l, void *context, lnode_process_t function);
void list_transfer(list *dest, list *source, lnode *first);
void list_extract(list *dest, list *source, lnode *first, lnode *last);
void list_merge(list *dest, list *source, list_comp_t comp);
void list_sort(list *l, list_comp_t comp);
