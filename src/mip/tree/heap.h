// The open-node heap of a tree search: a binary heap of node indexes ordered
// by the search's node comparator, with a delay pool beside it. When the
// search gives a key function and a positive delay step, a node whose key
// exceeds the current threshold is parked in the delay pool and comes back
// when the heap runs empty (threshold raised) or when the search resets it.
//
// Every held node carries NODE_IN_HEAP and stores its position in its
// modification's fourth word (mod.extra): k >= 0 for heap slot k, ~k for delay
// entry k, so any node can be removed in O(log n) without a search.
#pragma once

#include "mip/tree/node.h"

// Comparator: non-zero when node a is to be processed before node b.
using node_cmp_fn = int (*)(const Node *a, const Node *b, NodePool *pool);
// Delay key of a node; `owner` is the pool's owner record.
using node_key_fn = int (*)(void *owner, int node, NodePool *pool);

struct heap_delay_entry {
  int node;  // node index
  int key;   // key when it was parked
};

struct heap {
  // heap proper
  int init_cap;              // 32001 at initialisation; also sizes the delay pool
  int count;                 // nodes in the binary heap
  int capacity;              // slots allocated
  int *slots;                // node indexes in heap order; slot 0 is the best node; the
                             // block holds the slots' bounds behind them (heap_slot_bounds)
  node_cmp_fn cmp;           // node comparator in force
  // delay pool
  int delay_step;            // step given at initialisation; <= 0 off; -1 after a failed allocation
  int delay_threshold;       // current threshold; starts at delay_step
  int delay_count;           // entries in the delay pool
  int delay_least_first;     // 1 while entry 0 is known to hold the least key
  int delay_cap;             // entries allocated
  heap_delay_entry *delay;   // the delay pool; allocated on first use
  node_key_fn keyfn;         // key function
};

// Internal results of the heap (the search maps them to its own handling).
enum : int {
  HEAP_EMPTY = 2002,          // heap and delay pool are both empty
  HEAP_BAD_POSITION = 2003,   // removal position beyond the heap or the delay pool
  HEAP_NOT_AT_POSITION = 2004 // the node's recorded position holds another node
};

int heap_initialize(heap *h, node_cmp_fn cmp, node_key_fn keyfn, int step);
int heap_insert(heap *h, int node, NodePool *pool);
int heap_insert_delay_pool(heap *h, int node, NodePool *pool, int key);
int heap_extractBest(heap *h, int *out_node, NodePool *pool);
int heap_find_and_remove(heap *h, int node, NodePool *pool);
int heap_remove(heap *h, int position, NodePool *pool);
int heap_update_delay_pool_LB_val(heap *h, NodePool *pool);
int heap_crossover(heap *h, node_cmp_fn cmp, NodePool *pool);
// Bound of the node in each slot 0..count-1, as placed (null before
// initialisation); the array moves when the heap grows.
const double *heap_slot_bounds(const heap *h);
int heap_isEmpty(const heap *h);
void heap_clear(heap *h, NodePool *pool);
void heap_unload(heap *h);

// Puts a node back after a benign solve error (NODE_BENIGN, then heap_insert).
int node_pushBenignNode(heap *h, int node, NodePool *pool);
