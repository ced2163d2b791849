// The open-node heap with its delay pool (see heap.h). The heap is a binary
// heap of node indexes under the comparator in force; each held node records
// its position in its modification's fourth word, so removal at any position
// is O(log n). A removal fills the freed slot with the last node and restores
// the heap order in whichever direction that node has to move, so every
// extraction returns a node that no other held node precedes.
//
// The slot block also holds, behind the capacity's node indexes, the bound
// of the node in each slot (written whenever a node is placed): the search's
// global-bound scan reads that contiguous array instead of visiting every
// open node's record. A held node's bound does not change while it is held.
// One block keeps the heap a single allocation, so a record copy that
// duplicates its blocks whole duplicates the bounds with it.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "mip/tree/heap.h"
#include "tarvo.h"

namespace {

constexpr int kInitialSlots = 32001;

Node &node_at(NodePool *pool, int k) { return pool->nodes[k]; }

// Byte offset of the slot bounds in a block of `cap` slots (8-byte aligned).
size_t bounds_offset(int cap) {
  return (static_cast<size_t>(cap) * sizeof(int) + alignof(double) - 1) & ~(alignof(double) - 1);
}

size_t block_bytes(int cap) { return bounds_offset(cap) + sizeof(double) * static_cast<size_t>(cap); }

double *bounds_of(const heap *h) {
  return reinterpret_cast<double *>(reinterpret_cast<char *>(h->slots) + bounds_offset(h->capacity));
}

void place(heap *h, int slot, int node, NodePool *pool) {
  h->slots[slot] = node;
  Node &nd = node_at(pool, node);
  nd.mod.extra = slot;
  bounds_of(h)[slot] = nd.bound;
}

bool precedes(const heap *h, int a, int b, NodePool *pool) {
  return h->cmp(&pool->nodes[a], &pool->nodes[b], pool) != 0;
}

// Ensures room for `need` slots, doubling (2 * capacity + 1) as required.
int reserve_slots(heap *h, int need) {
  if (need <= h->capacity) return 0;
  int cap = h->capacity;
  while (cap < need) cap = 2 * cap + 1;
  const size_t from = bounds_offset(h->capacity);
  void *p = std::realloc(h->slots, block_bytes(cap));
  if (!p) return ZQERR_OUT_OF_MEMORY;
  // The held slots' bounds move behind the larger index part.
  char *base = static_cast<char *>(p);
  std::memmove(base + bounds_offset(cap), base + from, sizeof(double) * static_cast<size_t>(h->count));
  h->slots = static_cast<int *>(p);
  h->capacity = cap;
  return 0;
}

// Moves the node at slot k up while it precedes its parent; returns its slot.
int sift_up(heap *h, int k, NodePool *pool) {
  const int node = h->slots[k];
  while (k > 0) {
    const int parent = (k - 1) / 2;
    if (!precedes(h, node, h->slots[parent], pool)) break;
    place(h, k, h->slots[parent], pool);
    k = parent;
  }
  place(h, k, node, pool);
  return k;
}

// Moves the node at slot k down below every child that precedes it.
int sift_down(heap *h, int k, NodePool *pool) {
  const int node = h->slots[k];
  for (;;) {
    int pick = -1;
    const int c1 = 2 * k + 1, c2 = 2 * k + 2;
    if (c1 < h->count && precedes(h, h->slots[c1], node, pool)) pick = c1;
    if (c2 < h->count && precedes(h, h->slots[c2], pick >= 0 ? h->slots[pick] : node, pool))
      pick = c2;
    if (pick < 0) break;
    place(h, k, h->slots[pick], pool);
    k = pick;
  }
  place(h, k, node, pool);
  return k;
}

// Each held node records its slot; removal at a position relies on it.
[[maybe_unused]] bool position_recorded(const heap *h, int k, NodePool *pool) {
  return k >= 0 && k < h->count && h->count <= h->capacity &&
         node_at(pool, h->slots[k]).mod.extra == k;
}

int sift_up_insert(heap *h, int node, NodePool *pool) {
  if (h->count == h->capacity)
    if (int rc = reserve_slots(h, h->capacity + 1)) return rc;
  const int k = h->count++;
  h->slots[k] = node;
  [[maybe_unused]] const int at = sift_up(h, k, pool);
  assert(position_recorded(h, at, pool));
  // The new node's parent does not come after it.
  assert(at == 0 || !precedes(h, node, h->slots[(at - 1) / 2], pool));
  node_at(pool, node).flags |= NODE_IN_HEAP;
  return 0;
}

// Takes the node out of heap slot k and restores the heap order.
void take_from_slot(heap *h, int k, NodePool *pool) {
  assert(position_recorded(h, k, pool));
  node_at(pool, h->slots[k]).flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
  const int last = --h->count;
  if (k == last) return;
  h->slots[k] = h->slots[last];
  if (sift_down(h, k, pool) == k) sift_up(h, k, pool);
}

void take_from_delay(heap *h, int k, NodePool *pool) {
  node_at(pool, h->delay[k].node).flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
  const int last = --h->delay_count;
  if (k == last) return;
  h->delay[k] = h->delay[last];
  node_at(pool, h->delay[k].node).mod.extra = ~k;
  if (k == 0) h->delay_least_first = 0;
}

int least_delay_key(const heap *h) {
  if (h->delay_least_first == 1 || h->delay_count == 1) return h->delay[0].key;
  int least = h->delay[0].key;
  for (int i = 1; i < h->delay_count; ++i) least = std::min(least, h->delay[i].key);
  return least;
}

// Refills an empty heap from the delay pool, raising the threshold.
int refill_from_delay(heap *h, NodePool *pool) {
  const int least = least_delay_key(h);
  const long long next = static_cast<long long>(least) + h->delay_step;
  const bool all = next > std::max(20LL, 4LL * h->delay_step);
  const int threshold = all ? 0 : static_cast<int>(next);
  int kept = 0;
  for (int i = 0; i < h->delay_count; ++i) {
    const heap_delay_entry e = h->delay[i];
    if (all || e.key <= next) {
      node_at(pool, e.node).flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
      if (int rc = sift_up_insert(h, e.node, pool)) {
        // Keep the unmoved entries in the pool so that no node is lost.
        node_at(pool, e.node).flags |= NODE_IN_HEAP;
        for (int r = i; r < h->delay_count; ++r) {
          h->delay[kept] = h->delay[r];
          node_at(pool, h->delay[kept].node).mod.extra = ~kept;
          ++kept;
        }
        h->delay_count = kept;
        h->delay_least_first = 0;
        return rc;
      }
    } else {
      h->delay[kept] = e;
      node_at(pool, e.node).mod.extra = ~kept;
      ++kept;
    }
  }
  h->delay_threshold = threshold;
  h->delay_least_first = 1;
  h->delay_count = kept;
  return 0;
}

}  // namespace

int heap_initialize(heap *h, node_cmp_fn cmp, node_key_fn keyfn, int step) {
  *h = heap{};
  h->init_cap = kInitialSlots;
  h->slots = static_cast<int *>(std::malloc(block_bytes(kInitialSlots)));
  if (!h->slots) return ZQERR_OUT_OF_MEMORY;
  h->capacity = kInitialSlots;
  h->cmp = cmp;
  h->keyfn = keyfn;
  h->delay_step = step;
  h->delay_threshold = step;
  return 0;
}

int heap_insert(heap *h, int node, NodePool *pool) {
  if (h->delay_step > 0 && h->delay_threshold > 0 && h->keyfn) {
    const int key = h->keyfn(pool->owner, node, pool);
    if (key > h->delay_threshold) {
      const int rc = heap_insert_delay_pool(h, node, pool, key);
      if (rc == 0 || h->delay_step > 0) return rc;
      // The delay pool could not be had and is now off: the node goes to the heap.
    }
  }
  return sift_up_insert(h, node, pool);
}

int heap_insert_delay_pool(heap *h, int node, NodePool *pool, int key) {
  if (h->delay_step <= 0) return ZQERR_OUT_OF_MEMORY;
  if (!h->delay) {
    const int cap = std::max(h->init_cap, h->capacity) / 2;
    h->delay = static_cast<heap_delay_entry *>(std::malloc(sizeof(heap_delay_entry) * cap));
    if (!h->delay) {
      h->delay_step = -1;
      h->delay_cap = 0;
      return ZQERR_OUT_OF_MEMORY;
    }
    h->delay_cap = cap;
  } else if (h->delay_count == h->delay_cap) {
    const int cap = 2 * h->delay_cap + 1;
    void *p = std::realloc(h->delay, sizeof(heap_delay_entry) * static_cast<size_t>(cap));
    if (!p) return ZQERR_OUT_OF_MEMORY;
    h->delay = static_cast<heap_delay_entry *>(p);
    h->delay_cap = cap;
  }
  int slot = h->delay_count;
  if (h->delay_count == 0) {
    slot = 0;
    h->delay_least_first = 1;
  } else if (h->delay_least_first == 1 && key < h->delay[0].key) {
    h->delay[slot] = h->delay[0];
    node_at(pool, h->delay[slot].node).mod.extra = ~slot;
    slot = 0;
  }
  h->delay[slot] = heap_delay_entry{node, key};
  Node &nd = node_at(pool, node);
  nd.flags |= NODE_IN_HEAP;
  nd.mod.extra = ~slot;
  ++h->delay_count;
  return 0;
}

int heap_extractBest(heap *h, int *out_node, NodePool *pool) {
  if (h->count + std::max(h->delay_count, 0) < 1) return HEAP_EMPTY;
  if (h->count == 0)
    if (int rc = refill_from_delay(h, pool)) return rc;
  int k = 0;
  while (k < h->count && (node_at(pool, h->slots[k]).flags & NODE_BENIGN)) ++k;
  if (k == h->count) k = h->count - 1;
  *out_node = h->slots[k];
  take_from_slot(h, k, pool);
  return 0;
}

int heap_remove(heap *h, int position, NodePool *pool) {
  if (position >= 0) {
    if (position >= h->count) return HEAP_BAD_POSITION;
    take_from_slot(h, position, pool);
    return 0;
  }
  const int k = ~position;
  if (k >= h->delay_count) return HEAP_BAD_POSITION;
  take_from_delay(h, k, pool);
  return 0;
}

int heap_find_and_remove(heap *h, int node, NodePool *pool) {
  const Node &nd = node_at(pool, node);
  if (!(nd.flags & NODE_IN_HEAP)) return 0;
  const int pos = nd.mod.extra;
  if (pos >= 0) {
    if (pos >= h->count || h->slots[pos] != node) return HEAP_NOT_AT_POSITION;
  } else if (~pos >= h->delay_count || h->delay[~pos].node != node) {
    return HEAP_NOT_AT_POSITION;
  }
  return heap_remove(h, pos, pool);
}

int heap_update_delay_pool_LB_val(heap *h, NodePool *pool) {
  h->delay_threshold = h->delay_step;
  for (int i = 0; i < h->delay_count; ++i) {
    const int node = h->delay[i].node;
    node_at(pool, node).flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
    if (int rc = sift_up_insert(h, node, pool)) {
      node_at(pool, node).flags |= NODE_IN_HEAP;
      int kept = 0;
      for (int r = i; r < h->delay_count; ++r) {
        h->delay[kept] = h->delay[r];
        node_at(pool, h->delay[kept].node).mod.extra = ~kept;
        ++kept;
      }
      h->delay_count = kept;
      h->delay_least_first = 0;
      return rc;
    }
  }
  h->delay_count = 0;
  return 0;
}

int heap_crossover(heap *h, node_cmp_fn cmp, NodePool *pool) {
  if (h->capacity < 2 * h->count)
    if (int rc = reserve_slots(h, 2 * h->count + 1)) return rc;
  h->cmp = cmp;
  const int n = h->count;
  std::copy(h->slots, h->slots + n, h->slots + n);
  h->count = 0;
  for (int i = 0; i < n; ++i) {
    const int node = h->slots[n + i];
    const int k = h->count++;
    h->slots[k] = node;
    sift_up(h, k, pool);
  }
  return 0;
}

const double *heap_slot_bounds(const heap *h) { return h->slots ? bounds_of(h) : nullptr; }

int heap_isEmpty(const heap *h) { return h->count + std::max(h->delay_count, 0) == 0; }

void heap_clear(heap *h, NodePool *pool) {
  for (int i = 0; i < h->count; ++i)
    node_at(pool, h->slots[i]).flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
  for (int i = 0; i < h->delay_count; ++i)
    node_at(pool, h->delay[i].node).flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
  h->count = 0;
  h->delay_count = 0;
  h->delay_threshold = h->delay_step;
}

void heap_unload(heap *h) {
  std::free(h->slots);
  std::free(h->delay);
  h->slots = nullptr;
  h->delay = nullptr;
  h->capacity = 0;
  h->count = 0;
  h->delay_cap = 0;
  h->delay_count = 0;
}

int node_pushBenignNode(heap *h, int node, NodePool *pool) {
  pool->nodes[node].flags |= NODE_BENIGN;
  return heap_insert(h, node, pool);
}
