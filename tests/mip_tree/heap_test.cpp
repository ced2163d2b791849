// Node heap: random inserts, removals at any position and extractions keep
// the heap order (every extraction returns a node no held node precedes), the
// delay pool refills by the threshold rule, and positions and the slots'
// bounds stay consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mip/tree/heap.h"

namespace {

// Smaller bound first; ties by smaller index so the order is strict.
int by_bound(const Node *a, const Node *b, NodePool *) {
  if (a->bound != b->bound) return a->bound < b->bound;
  return a < b;
}

// The node's key is its depth field.
int depth_key(void *, int node, NodePool *pool) { return pool->nodes[node].depth; }

struct HeapFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(node_create_NodePool(&pool, 64, 0, 0, 10, nullptr), 0);
  }
  void TearDown() override {
    heap_unload(&h);
    node_destroy_NodePool(&pool);
  }
  int make(double bound, int key = 0) {
    int k;
    EXPECT_EQ(node_get_freeNode(&pool, &k), 0);
    node_initialize(&pool, k, -1, key);
    pool.nodes[k].bound = bound;
    pool.nodes[k].mod = modification{};
    return k;
  }
  // Positions, heap order and the slot bounds the global-bound scan reads.
  void expect_positions() {
    const double *sb = heap_slot_bounds(&h);
    for (int s = 0; s < h.count; ++s) {
      EXPECT_EQ(pool.nodes[h.slots[s]].mod.extra, s);
      EXPECT_EQ(sb[s], pool.nodes[h.slots[s]].bound) << "slot " << s;
      if (s > 0) {
        EXPECT_FALSE(h.cmp(&pool.nodes[h.slots[s]], &pool.nodes[h.slots[(s - 1) / 2]], &pool));
      }
    }
    for (int e = 0; e < h.delay_count; ++e) EXPECT_EQ(pool.nodes[h.delay[e].node].mod.extra, ~e);
  }
  NodePool pool;
  heap h{};
};

TEST_F(HeapFixture, RandomOperationsAlwaysExtractABestNode) {
  ASSERT_EQ(heap_initialize(&h, by_bound, nullptr, 0), 0);
  std::mt19937 rng(7);
  std::vector<int> held;
  for (int round = 0; round < 3000; ++round) {
    const int op = static_cast<int>(rng() % 4);
    if (op < 2 || held.empty()) {
      const int k = make(static_cast<double>(rng() % 50));
      ASSERT_EQ(heap_insert(&h, k, &pool), 0);
      held.push_back(k);
    } else if (op == 2) {
      const size_t i = rng() % held.size();
      ASSERT_EQ(heap_find_and_remove(&h, held[i], &pool), 0);
      EXPECT_FALSE(pool.nodes[held[i]].flags & NODE_IN_HEAP);
      node_free_Node(&pool, held[i], 0);
      held.erase(held.begin() + static_cast<long>(i));
    } else {
      int out = -1;
      ASSERT_EQ(heap_extractBest(&h, &out, &pool), 0);
      for (int k : held)
        if (k != out) {
          EXPECT_FALSE(by_bound(&pool.nodes[k], &pool.nodes[out], &pool));
        }
      held.erase(std::find(held.begin(), held.end(), out));
      node_free_Node(&pool, out, 0);
    }
    expect_positions();
    ASSERT_EQ(h.count, static_cast<int>(held.size()));
  }
}

TEST_F(HeapFixture, DelayPoolRefillByThreshold) {
  struct Case {
    int step;
    std::vector<int> keys;
    int threshold_after;
    int moved;
  };
  const Case cases[] = {{10, {12, 25, 13}, 22, 2}, {5, {30, 40}, 0, 2}};
  for (const Case &c : cases) {
    heap_unload(&h);
    node_clear_NodePool(&pool);
    ASSERT_EQ(heap_initialize(&h, by_bound, depth_key, c.step), 0);
    h.delay_threshold = 1;  // everything above 1 is parked
    for (int key : c.keys) ASSERT_EQ(heap_insert(&h, make(key, key), &pool), 0);
    ASSERT_EQ(h.count, 0);
    ASSERT_EQ(h.delay_count, static_cast<int>(c.keys.size()));
    expect_positions();
    int out;
    ASSERT_EQ(heap_extractBest(&h, &out, &pool), 0);
    EXPECT_EQ(h.delay_threshold, c.threshold_after);
    EXPECT_EQ(h.count + 1, c.moved);
    EXPECT_EQ(pool.nodes[out].depth, *std::min_element(c.keys.begin(), c.keys.end()));
    expect_positions();
  }
  // After the step-5 case the threshold is 0: nothing is delayed any more,
  // until the reset brings the step back.
  const int k = make(99, 99);
  ASSERT_EQ(heap_insert(&h, k, &pool), 0);
  EXPECT_GE(pool.nodes[k].mod.extra, 0);
  ASSERT_EQ(heap_update_delay_pool_LB_val(&h, &pool), 0);
  EXPECT_EQ(h.delay_threshold, 5);
}

TEST_F(HeapFixture, StepZeroNeverDelaysAndBenignNodesComeLast) {
  ASSERT_EQ(heap_initialize(&h, by_bound, depth_key, 0), 0);
  const int a = make(1, 1000), b = make(2, 1000);
  ASSERT_EQ(node_pushBenignNode(&h, a, &pool), 0);
  ASSERT_EQ(heap_insert(&h, b, &pool), 0);
  EXPECT_EQ(h.delay_count, 0);
  int out;
  ASSERT_EQ(heap_extractBest(&h, &out, &pool), 0);
  EXPECT_EQ(out, b);
  ASSERT_EQ(heap_extractBest(&h, &out, &pool), 0);
  EXPECT_EQ(out, a);  // every node benign: still yields one
  EXPECT_EQ(heap_extractBest(&h, &out, &pool), HEAP_EMPTY);
  EXPECT_EQ(heap_isEmpty(&h), 1);
}

TEST_F(HeapFixture, RemovalErrorsAndCrossover) {
  ASSERT_EQ(heap_initialize(&h, by_bound, nullptr, 0), 0);
  const int a = make(3), b = make(1), c = make(2);
  EXPECT_EQ(heap_find_and_remove(&h, a, &pool), 0);  // not held: nothing happens
  for (int k : {a, b, c}) ASSERT_EQ(heap_insert(&h, k, &pool), 0);
  EXPECT_EQ(heap_remove(&h, 3, &pool), HEAP_BAD_POSITION);
  EXPECT_EQ(heap_remove(&h, ~0, &pool), HEAP_BAD_POSITION);
  const int kept = pool.nodes[a].mod.extra;
  pool.nodes[a].mod.extra = pool.nodes[b].mod.extra;  // stale position
  EXPECT_EQ(heap_find_and_remove(&h, a, &pool), HEAP_NOT_AT_POSITION);
  pool.nodes[a].mod.extra = kept;
  expect_positions();
  auto worst_first = [](const Node *x, const Node *y, NodePool *p) { return by_bound(y, x, p); };
  ASSERT_EQ(heap_crossover(&h, worst_first, &pool), 0);
  EXPECT_EQ(h.slots[0], a);
  EXPECT_EQ(pool.nodes[a].mod.extra, 0);
}

// The slots' bounds live behind the node indexes in one block: a growth
// (by inserts, or inside a crossover) must carry them to the new offset, and
// every move of a node must carry its bound along.
TEST_F(HeapFixture, SlotBoundsFollowTheNodesThroughGrowthAndCrossover) {
  ASSERT_EQ(heap_initialize(&h, by_bound, nullptr, 0), 0);
  node_destroy_NodePool(&pool);
  ASSERT_EQ(node_create_NodePool(&pool, 40000, 0, 0, 10, nullptr), 0);
  std::mt19937 rng(11);
  std::vector<int> held;
  auto least_held = [&] {
    double m = 1e300;
    for (int k : held) m = std::min(m, pool.nodes[k].bound);
    return m;
  };
  auto least_slot = [&] {
    const double *sb = heap_slot_bounds(&h);
    return *std::min_element(sb, sb + h.count);
  };
  // 20000 nodes: the crossover needs twice the count, more than the 32001
  // slots at hand, and grows the block while it holds every node.
  for (int i = 0; i < 20000; ++i) {
    held.push_back(make(static_cast<double>(rng() % 100000) / 7.0));
    ASSERT_EQ(heap_insert(&h, held.back(), &pool), 0);
  }
  ASSERT_EQ(h.capacity, 32001);
  expect_positions();
  auto worst_first = [](const Node *x, const Node *y, NodePool *p) { return by_bound(y, x, p); };
  ASSERT_EQ(heap_crossover(&h, worst_first, &pool), 0);
  EXPECT_GT(h.capacity, 32001);
  expect_positions();
  EXPECT_EQ(least_slot(), least_held());
  // Removals at any position and extractions move the last node up or down.
  for (int round = 0; round < 12000; ++round) {
    if (round % 3 == 0) {
      int out = -1;
      ASSERT_EQ(heap_extractBest(&h, &out, &pool), 0);
      held.erase(std::find(held.begin(), held.end(), out));
    } else {
      const size_t i = rng() % held.size();
      ASSERT_EQ(heap_find_and_remove(&h, held[i], &pool), 0);
      held.erase(held.begin() + static_cast<long>(i));
    }
    if (round % 1000 == 0) ASSERT_EQ(least_slot(), least_held());
  }
  // Growth by inserts past the larger capacity.
  const int past = h.capacity + 5;
  while (static_cast<int>(held.size()) < past) {
    held.push_back(make(static_cast<double>(rng() % 100000) / 7.0));
    ASSERT_EQ(heap_insert(&h, held.back(), &pool), 0);
  }
  EXPECT_GE(h.capacity, past);
  expect_positions();
  EXPECT_EQ(least_slot(), least_held());
}

TEST_F(HeapFixture, GrowsBeyondTheInitialSlots) {
  ASSERT_EQ(heap_initialize(&h, by_bound, nullptr, 0), 0);
  node_destroy_NodePool(&pool);
  ASSERT_EQ(node_create_NodePool(&pool, 32002, 0, 0, 10, nullptr), 0);
  for (int i = 0; i < 32002; ++i) ASSERT_EQ(heap_insert(&h, make(32002 - i), &pool), 0);
  EXPECT_EQ(h.capacity, 64003);
  int out;
  ASSERT_EQ(heap_extractBest(&h, &out, &pool), 0);
  EXPECT_EQ(pool.nodes[out].bound, 1.0);
}

}  // namespace
