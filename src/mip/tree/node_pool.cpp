// The node pool of a tree search: one growable array of fixed-size `Node`
// records and one of `binNode` entries, both handed out and returned through
// last-in first-out free lists. Growth doubles the array by reallocation and
// leaves the pool unchanged when storage cannot be had, so every node index
// stays valid across a failed growth (node pointers never do across growth).
// The arrays start zeroed, as a cleared allocation would be, but are cleared
// a block at a time as the pool first hands out their records: a search of
// a few dozen nodes clears a few dozen records, not the whole initial size.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mip/tree/node.h"
#include "model/model.h"

namespace {

// Reallocates an array of records to `count` entries; the old array stays in
// place (and valid) when the reallocation fails.
template <typename T>
bool grow_array(T *&array, int count) {
  void *p = std::realloc(array, sizeof(T) * static_cast<size_t>(count));
  if (!p) return false;
  array = static_cast<T *>(p);
  return true;
}

// Records cleared ahead of the high-water mark at a time.
constexpr int kClearBlock = 256;

// Clears the records and entries [zeroed, k] of both arrays, and up to a
// block beyond, each within its allocation (an entry past it, once the
// array grows, is as its reallocation left it, as it always was).
void clear_through(NodePool *pool, int k) {
  if (k < pool->zeroed) return;
  const int from = pool->zeroed, to = std::max(k + 1, from + kClearBlock);
  const int nodes = std::min(to, pool->capacity), bins = std::min(to, pool->bin_capacity);
  if (nodes > from)
    std::memset(static_cast<void *>(pool->nodes + from), 0,
                sizeof(Node) * static_cast<size_t>(nodes - from));
  if (bins > from)
    std::memset(static_cast<void *>(pool->bin_nodes + from), 0,
                sizeof(binNode) * static_cast<size_t>(bins - from));
  pool->zeroed = to;
}

void log_growth(const NodePool *pool, const char *fmt, int from, int to) {
  if (pool->print_level > 1 && pool->model)
    ZQlogmod(pool->model, 1, fmt, static_cast<unsigned>(from), static_cast<unsigned>(to));
}

}  // namespace

int node_create_NodePool(NodePool *pool, int capacity, int print_level, int branch_dir, int nbin,
                         ZQmodel *model) {
  std::memset(pool, 0, sizeof *pool);
  pool->free_head = -1;
  pool->bin_free_head = -1;
  pool->print_level = print_level;
  pool->branch_dir = branch_dir;
  pool->nbin = nbin;
  pool->model = model;
  if (capacity <= 0) return 0;
  pool->nodes = static_cast<Node *>(std::malloc(static_cast<size_t>(capacity) * sizeof(Node)));
  if (!pool->nodes) return ZQERR_OUT_OF_MEMORY;
  pool->capacity = capacity;
  const int bins = nbin < 4 ? 100 : capacity;
  pool->bin_nodes =
      static_cast<binNode *>(std::malloc(static_cast<size_t>(bins) * sizeof(binNode)));
  if (!pool->bin_nodes) return ZQERR_OUT_OF_MEMORY;
  pool->bin_capacity = bins;
  return 0;
}

int node_clear_NodePool(NodePool *pool) {
  pool->used = 0;
  pool->free_count = 0;
  pool->free_head = -1;
  pool->bin_used = 0;
  pool->bin_free_count = 0;
  pool->bin_free_head = -1;
  return 0;
}

int node_destroy_NodePool(NodePool *pool) {
  std::free(pool->nodes);
  std::free(pool->bin_nodes);
  std::memset(pool, 0, sizeof *pool);
  pool->free_head = -1;
  pool->bin_free_head = -1;
  return 0;
}

int node_resize_NodePool(NodePool *pool, int count) {
  if (pool->capacity >= count) return 0;
  if (!grow_array(pool->nodes, count)) return ZQERR_OUT_OF_MEMORY;
  log_growth(pool, "\nIncrease node pool size from =%u to %u \n\n", pool->capacity, count);
  pool->capacity = count;
  return 0;
}

int node_resize_binNodePool(NodePool *pool, int count) {
  if (pool->bin_capacity >= count) return 0;
  if (!grow_array(pool->bin_nodes, count)) return ZQERR_OUT_OF_MEMORY;
  log_growth(pool, "\nIncrease bin node pool size from =%u to %u \n\n", pool->bin_capacity, count);
  pool->bin_capacity = count;
  return 0;
}

int node_get_freeNode(NodePool *pool, int *out_index) {
  int k;
  if (pool->free_count > 0) {
    k = pool->free_head;
    pool->free_head = pool->nodes[k].parent;
    --pool->free_count;
  } else {
    // A capacity of 0 doubles to 0: refuse rather than write past the array.
    if (pool->used >= pool->capacity &&
        (pool->capacity <= 0 || node_resize_NodePool(pool, 2 * pool->capacity)))
      return ZQERR_OUT_OF_MEMORY;
    k = pool->used++;
    clear_through(pool, k);
  }
  pool->nodes[k].binhead = -1;
  pool->nodes[k].flags2 = 0;
  *out_index = k;
  return 0;
}

int node_get_freebinNode(NodePool *pool, int *out_index) {
  int k;
  if (pool->bin_free_count > 0) {
    k = pool->bin_free_head;
    pool->bin_free_head = pool->bin_nodes[k].next;
    --pool->bin_free_count;
  } else {
    if (pool->bin_used >= pool->bin_capacity &&
        (pool->bin_capacity <= 0 || node_resize_binNodePool(pool, 2 * pool->bin_capacity)))
      return ZQERR_OUT_OF_MEMORY;
    k = pool->bin_used++;
    clear_through(pool, k);
  }
  *out_index = k;
  return 0;
}

void node_free_binNode(NodePool *pool, int index) {
  pool->bin_nodes[index].next = pool->bin_free_head;
  pool->bin_free_head = index;
  ++pool->bin_free_count;
}

void node_free_Node(NodePool *pool, int node, int /*tag*/) {
  Node &nd = pool->nodes[node];
  int e = nd.binhead;
  nd.binhead = -1;
  while (e >= 0) {
    const int next = pool->bin_nodes[e].next;
    node_free_binNode(pool, e);
    e = next;
  }
  nd.parent = pool->free_head;
  pool->free_head = node;
  ++pool->free_count;
}

Node *node_get_pool_node(NodePool *pool, int index) {
  return index < 0 ? nullptr : &pool->nodes[index];
}

void node_initialize(NodePool *pool, int node, int parent, int depth) {
  Node &nd = pool->nodes[node];
  if (parent >= 0) {
    const Node &p = pool->nodes[parent];
    nd.parent = parent;
    nd.basis = p.basis;
    nd.estimate = p.estimate;
    nd.nfrac = p.nfrac;
    nd.bound = p.bound;
  } else {
    nd.parent = -1;
    nd.basis = -1;
    nd.nfrac = 1;
    nd.estimate = 0.0f;
  }
  nd.frac = 0.0f;
  nd.depth = depth;
  nd.child1 = -1;
  nd.child2 = -1;
  nd.flags = 0;
  nd.lpflags = 0;
}
