// Doubly linked circular list with a sentinel, node pools, merge and merge sort.
#include "foundation/linked_list.h"

#include <cstdlib>

#include "foundation/container_assert.h"

namespace {

inline lnode *nil_of(list *l) { return &l->list_nilnode; }

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

list *list_init(list *l, listcount_t maxcount) {
  FOUND_ASSERT(maxcount != 0);
  l->list_nilnode.list_next = nil_of(l);
  l->list_nilnode.list_prev = nil_of(l);
  l->list_nilnode.list_data = nullptr;
  l->list_nodecount = 0;
  l->list_maxcount = maxcount;
  return l;
}

list *list_create(listcount_t maxcount) {
  FOUND_ASSERT(maxcount != 0);
  list *l = static_cast<list *>(std::malloc(sizeof(list)));
  if (!l) return nullptr;
  return list_init(l, maxcount);
}

void list_destroy(list *l) {
  FOUND_ASSERT(list_isempty(l));
  std::free(l);
}

void list_destroy_nodes(list *l) {
  lnode *nil = nil_of(l), *n = nil->list_next;
  while (n != nil) {
    lnode *tmp = n->list_next;
    n->list_next = nullptr;
    n->list_prev = nullptr;
    lnode_destroy(n);
    n = tmp;
  }
  list_init(l, l->list_maxcount);
}

void list_return_nodes(list *l, lnode_pool *pool) {
  lnode *nil = nil_of(l), *n = nil->list_next;
  while (n != nil) {
    lnode *tmp = n->list_next;
    n->list_next = nullptr;
    n->list_prev = nullptr;
    lnode_return(pool, n);
    n = tmp;
  }
  list_init(l, l->list_maxcount);
}

// ---------------------------------------------------------------------------
// Nodes

lnode *lnode_init(lnode *node, void *data) {
  node->list_data = data;
  node->list_next = nullptr;
  node->list_prev = nullptr;
  return node;
}

lnode *lnode_create(void *data) {
  lnode *node = static_cast<lnode *>(std::malloc(sizeof(lnode)));
  if (!node) return nullptr;
  return lnode_init(node, data);
}

void lnode_destroy(lnode *node) {
  FOUND_ASSERT(!lnode_is_in_a_list(node));
  std::free(node);
}

void *lnode_get(const lnode *node) { return node->list_data; }
void lnode_put(lnode *node, void *data) { node->list_data = data; }
void lnode_put2(lnode *node, void *data) { node->list_data = data; }

int lnode_is_in_a_list(const lnode *node) {
  return node->list_next != nullptr || node->list_prev != nullptr;
}

// ---------------------------------------------------------------------------
// Node pools

lnode_pool *lnode_pool_init(lnode_pool *pool, lnode *nodes, listcount_t n) {
  FOUND_ASSERT(n != 0);
  pool->list_pool = nodes;
  pool->list_free = nodes;
  pool->list_size = n;
  for (listcount_t i = 0; i + 1 < n; ++i) nodes[i].list_next = nodes + i + 1;
  nodes[n - 1].list_next = nullptr;
  // A free node must count as in a list, so that it cannot be inserted before
  // it is borrowed.
  nodes[n - 1].list_prev = nodes;
  return pool;
}

lnode_pool *lnode_pool_create(listcount_t n) {
  FOUND_ASSERT(n != 0);
  lnode_pool *pool = static_cast<lnode_pool *>(std::malloc(sizeof(lnode_pool)));
  if (!pool) return nullptr;
  lnode *nodes = static_cast<lnode *>(std::malloc(sizeof(lnode) * n));
  if (!nodes) {
    std::free(pool);
    return nullptr;
  }
  return lnode_pool_init(pool, nodes, n);
}

void lnode_pool_destroy(lnode_pool *pool) {
  std::free(pool->list_pool);
  std::free(pool);
}

lnode *lnode_borrow(lnode_pool *pool, void *data) {
  lnode *node = pool->list_free;
  if (!node) return nullptr;
  pool->list_free = node->list_next;
  node->list_data = data;
  node->list_next = nullptr;
  node->list_prev = nullptr;
  return node;
}

void lnode_return(lnode_pool *pool, lnode *node) {
  FOUND_ASSERT(lnode_pool_isfrom(pool, node));
  FOUND_ASSERT(!lnode_is_in_a_list(node));
  node->list_next = pool->list_free;
  node->list_prev = node;
  pool->list_free = node;
}

int lnode_pool_isfrom(const lnode_pool *pool, const lnode *node) {
  for (listcount_t i = 0; i < pool->list_size; ++i)
    if (pool->list_pool + i == node) return 1;
  return 0;
}

int lnode_pool_isempty(const lnode_pool *pool) { return pool->list_free == nullptr; }

// ---------------------------------------------------------------------------
// Queries

lnode *list_first(list *l) {
  return l->list_nilnode.list_next == nil_of(l) ? nullptr : l->list_nilnode.list_next;
}

lnode *list_last(list *l) {
  return l->list_nilnode.list_prev == nil_of(l) ? nullptr : l->list_nilnode.list_prev;
}

lnode *list_next(list *l, lnode *node) {
  FOUND_VERIFY(list_contains(l, node));
  return node->list_next == nil_of(l) ? nullptr : node->list_next;
}

lnode *list_prev(list *l, lnode *node) {
  FOUND_VERIFY(list_contains(l, node));
  return node->list_prev == nil_of(l) ? nullptr : node->list_prev;
}

listcount_t list_count(const list *l) { return l->list_nodecount; }
int list_isempty(const list *l) { return l->list_nodecount == 0; }
int list_isfull(const list *l) { return l->list_nodecount == l->list_maxcount; }

int list_contains(list *l, lnode *node) {
  for (lnode *n = l->list_nilnode.list_next; n != nil_of(l); n = n->list_next)
    if (n == node) return 1;
  return 0;
}

lnode *list_find(list *l, const void *key, list_comp_t comp) {
  for (lnode *n = l->list_nilnode.list_next; n != nil_of(l); n = n->list_next)
    if (comp(n->list_data, key) == 0) return n;
  return nullptr;
}

int list_is_sorted(list *l, list_comp_t comp) {
  lnode *nil = nil_of(l);
  if (nil->list_next == nil) return 1;
  for (lnode *n = nil->list_next; n->list_next != nil; n = n->list_next)
    if (comp(n->list_data, n->list_next->list_data) > 0) return 0;
  return 1;
}

int list_verify(list *l) {
  lnode *nil = nil_of(l), *node = nil->list_next;
  if (l->list_nodecount > l->list_maxcount) return 0;
  if (node->list_prev != nil) return 0;
  for (listcount_t c = l->list_nodecount; c > 0; --c) {
    if (node == nil) return 0;
    if (node->list_next->list_prev != node) return 0;
    node = node->list_next;
  }
  return node == nil ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Changes

void list_ins_after(list *l, lnode *newnode, lnode *pos) {
  FOUND_ASSERT(newnode != nullptr);
  FOUND_ASSERT(!lnode_is_in_a_list(newnode));
  FOUND_VERIFY(!list_contains(l, newnode));
  FOUND_VERIFY(pos == nil_of(l) || list_contains(l, pos));
  FOUND_ASSERT(l->list_nodecount + 1 > l->list_nodecount);
  FOUND_ASSERT(l->list_nodecount < l->list_maxcount);
  newnode->list_prev = pos;
  newnode->list_next = pos->list_next;
  pos->list_next->list_prev = newnode;
  pos->list_next = newnode;
  l->list_nodecount++;
  FOUND_ASSERT(l->list_nodecount <= l->list_maxcount);
}

void list_ins_before(list *l, lnode *newnode, lnode *pos) {
  FOUND_ASSERT(newnode != nullptr);
  FOUND_ASSERT(!lnode_is_in_a_list(newnode));
  FOUND_VERIFY(!list_contains(l, newnode));
  FOUND_VERIFY(pos == nil_of(l) || list_contains(l, pos));
  FOUND_ASSERT(l->list_nodecount < l->list_maxcount);
  newnode->list_next = pos;
  newnode->list_prev = pos->list_prev;
  pos->list_prev->list_next = newnode;
  pos->list_prev = newnode;
  l->list_nodecount++;
  FOUND_ASSERT(l->list_nodecount <= l->list_maxcount);
}

void list_append(list *l, lnode *node) { list_ins_before(l, node, nil_of(l)); }
void list_prepend(list *l, lnode *node) { list_ins_after(l, node, nil_of(l)); }

lnode *list_delete(list *l, lnode *node) {
  FOUND_ASSERT(l->list_nodecount > 0);
  FOUND_ASSERT(node != nil_of(l));
  FOUND_VERIFY(list_contains(l, node));
  node->list_next->list_prev = node->list_prev;
  node->list_prev->list_next = node->list_next;
  node->list_prev = nullptr;
  node->list_next = nullptr;
  l->list_nodecount--;
  return node;
}

lnode *list_del_first(list *l) { return list_delete(l, l->list_nilnode.list_next); }
lnode *list_del_last(list *l) { return list_delete(l, l->list_nilnode.list_prev); }

void list_process(list *l, void *context, lnode_process_t function) {
  lnode *node = list_first(l);
  while (node) {
    FOUND_VERIFY(list_contains(l, node));
    // Fetch the successor first: the function may delete the node.
    lnode *next = node->list_next == nil_of(l) ? nullptr : node->list_next;
    function(l, node, context);
    node = next;
  }
}

void list_extract(list *dest, list *source, lnode *first, lnode *last) {
  if (first == nullptr || last == nullptr) return;
  FOUND_ASSERT(first != nil_of(source) && last != nil_of(source));
  // Count the run, making sure it does not cross the sentinel.
  listcount_t moved = 1;
  for (lnode *n = first; n != last; n = n->list_next) {
    FOUND_ASSERT(n->list_next != nil_of(source));
    ++moved;
  }
  FOUND_ASSERT(source->list_nodecount >= moved);
  FOUND_ASSERT(dest->list_nodecount + moved <= dest->list_maxcount);
  lnode *before = first->list_prev, *after = last->list_next;
  before->list_next = after;
  after->list_prev = before;
  lnode *dnil = nil_of(dest);
  first->list_prev = dnil->list_prev;
  dnil->list_prev->list_next = first;
  last->list_next = dnil;
  dnil->list_prev = last;
  source->list_nodecount -= moved;
  dest->list_nodecount += moved;
  FOUND_VERIFY(list_verify(source));
  FOUND_VERIFY(list_verify(dest));
}

void list_transfer(list *dest, list *source, lnode *first) {
  if (first == nullptr) return;
  list_extract(dest, source, first, source->list_nilnode.list_prev);
}

void list_merge(list *dest, list *source, list_comp_t comp) {
  if (source == dest) return;
  FOUND_VERIFY(list_is_sorted(source, comp));
  FOUND_VERIFY(list_is_sorted(dest, comp));
  lnode *dn = list_first(dest), *sn = list_first(source);
  lnode *dnil = nil_of(dest), *snil = nil_of(source);
  if (!dn) {
    list_transfer(dest, source, sn);
    return;
  }
  while (dn != dnil && sn != snil) {
    if (comp(dn->list_data, sn->list_data) >= 0) {
      lnode *next = sn->list_next;
      list_delete(source, sn);
      list_ins_before(dest, sn, dn);
      sn = next;
    } else {
      dn = dn->list_next;
    }
  }
  if (dn == dnil && sn != snil) list_transfer(dest, source, sn);
}

void list_sort(list *l, list_comp_t comp) {
  const listcount_t n = l->list_nodecount;
  if (n <= 1) return;
  const listcount_t keep = n / 2;
  lnode *node = l->list_nilnode.list_next;
  for (listcount_t i = 0; i < keep; ++i) node = node->list_next;
  list extra;
  list_init(&extra, n - keep);
  list_transfer(&extra, l, node);
  list_sort(l, comp);
  list_sort(&extra, comp);
  list_merge(l, &extra, comp);
  FOUND_VERIFY(list_is_sorted(l, comp));
}
