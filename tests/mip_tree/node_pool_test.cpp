// Node pool: free lists are last-in first-out, freeing a node returns its
// bin-node list, records from the end come zeroed, growth keeps existing
// nodes and logs at print level 2, and a pool without arrays refuses to hand
// out a node.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "common/env_model_fixture.h"
#include "mip/tree/node.h"

namespace {

int take(NodePool *pool) {
  int k = -1;
  EXPECT_EQ(node_get_freeNode(pool, &k), 0);
  return k;
}

TEST(NodePool, FreedNodesComeBackLastInFirstOut) {
  NodePool pool;
  ASSERT_EQ(node_create_NodePool(&pool, 8, 0, 0, 10, nullptr), 0);
  const int a = take(&pool), b = take(&pool), c = take(&pool);
  EXPECT_EQ(c, 2);
  node_free_Node(&pool, a, 0);
  node_free_Node(&pool, b, 0);
  EXPECT_EQ(take(&pool), b);
  EXPECT_EQ(take(&pool), a);
  EXPECT_EQ(take(&pool), 3);
  // After a clear the array starts again at index 0, free list forgotten.
  node_free_Node(&pool, c, 0);
  node_clear_NodePool(&pool);
  EXPECT_EQ(take(&pool), 0);
  node_destroy_NodePool(&pool);
}

TEST(NodePool, FreeingANodeReturnsItsWholeBinList) {
  NodePool pool;
  ASSERT_EQ(node_create_NodePool(&pool, 4, 0, 0, 10, nullptr), 0);
  const int n = take(&pool);
  for (int i = 0; i < 3; ++i) {
    int e;
    ASSERT_EQ(node_get_freebinNode(&pool, &e), 0);
    pool.bin_nodes[e].code = i;
    pool.bin_nodes[e].next = pool.nodes[n].binhead;
    pool.nodes[n].binhead = e;
  }
  node_free_Node(&pool, n, 0);
  EXPECT_EQ(pool.nodes[n].binhead, -1);
  EXPECT_EQ(pool.bin_free_count, 3);
  int e0, e1, e2, e3;
  node_get_freebinNode(&pool, &e0);
  node_get_freebinNode(&pool, &e1);
  node_get_freebinNode(&pool, &e2);
  node_get_freebinNode(&pool, &e3);
  EXPECT_EQ((std::set<int>{e0, e1, e2}), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(e3, 3);
  node_destroy_NodePool(&pool);
}

// Records and entries handed out from the end come zeroed, as from a
// cleared allocation, across the blocks the pool clears as it goes (the
// records handed out before are scribbled over, so that no block is found
// zero by chance).
TEST(NodePool, RecordsFromTheEndComeZeroedAcrossClearBlocks) {
  NodePool pool;
  constexpr int kCap = 700;
  ASSERT_EQ(node_create_NodePool(&pool, kCap, 0, 0, 10, nullptr), 0);
  Node zero;
  std::memset(static_cast<void *>(&zero), 0, sizeof zero);
  zero.binhead = -1;  // the two fields a handed-out record gets
  zero.flags2 = 0;
  for (int t = 0; t < kCap; ++t) {
    const int k = take(&pool);
    ASSERT_EQ(k, t);
    ASSERT_EQ(std::memcmp(&pool.nodes[k], &zero, sizeof zero), 0) << "record " << k;
    std::memset(static_cast<void *>(&pool.nodes[k]), 0xAB, sizeof(Node));
    int e = -1;
    ASSERT_EQ(node_get_freebinNode(&pool, &e), 0);
    ASSERT_EQ(e, t);
    EXPECT_EQ(pool.bin_nodes[e].code, 0);
    EXPECT_EQ(pool.bin_nodes[e].next, 0);
    pool.bin_nodes[e] = binNode{-5, -5};
  }
  node_destroy_NodePool(&pool);
}

TEST(NodePool, CapacityZeroRefusesWithOutOfMemory) {
  NodePool pool;
  ASSERT_EQ(node_create_NodePool(&pool, 0, 0, 0, 10, nullptr), 0);
  EXPECT_EQ(pool.nodes, nullptr);
  int k = -7;
  EXPECT_EQ(node_get_freeNode(&pool, &k), 2001);
  EXPECT_EQ(k, -7);
  EXPECT_EQ(node_get_pool_node(&pool, -1), nullptr);
  node_destroy_NodePool(&pool);
}

TEST(NodePool, InitializeFromParentAndAsRoot) {
  NodePool pool;
  ASSERT_EQ(node_create_NodePool(&pool, 4, 0, 0, 10, nullptr), 0);
  const int r = take(&pool), c = take(&pool);
  node_initialize(&pool, r, -1, 0);
  pool.nodes[r].bound = 7.5;
  pool.nodes[r].basis = 3;
  pool.nodes[r].estimate = 1.5f;
  pool.nodes[c].mod.kind = MOD_INT_UB;
  pool.nodes[c].flags = 0xff;
  node_initialize(&pool, c, r, 1);
  const Node &n = pool.nodes[c];
  EXPECT_EQ(n.parent, r);
  EXPECT_EQ(n.bound, 7.5);
  EXPECT_EQ(n.basis, 3);
  EXPECT_EQ(n.estimate, 1.5f);
  EXPECT_EQ(n.flags, 0);
  EXPECT_EQ(n.child1, -1);
  EXPECT_EQ(n.mod.kind, MOD_INT_UB);  // the modification is the creator's
  EXPECT_EQ(pool.nodes[r].nfrac, 1);
  node_destroy_NodePool(&pool);
}

class NodePoolLog : public tarvo_test::EnvModelTest {
 protected:
  static int capture(ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  }
};

TEST_F(NodePoolLog, GrowthKeepsNodesAndLogsOneLineAtPrintLevelTwo) {
  for (int level : {1, 2}) {
    std::string log;
    ZQsetModelLogfunc(model_, capture, &log);
    NodePool pool;
    ASSERT_EQ(node_create_NodePool(&pool, 2, level, 0, 10, model_), 0);
    const int a = take(&pool);
    pool.nodes[a].bound = 42.0;
    take(&pool);
    EXPECT_EQ(take(&pool), 2);
    EXPECT_EQ(pool.capacity, 4);
    EXPECT_EQ(pool.nodes[a].bound, 42.0);
    if (level == 2)
      EXPECT_EQ(log, "\nIncrease node pool size from =2 to 4 \n\n");
    else
      EXPECT_EQ(log, "");
    node_destroy_NodePool(&pool);
  }
}

}  // namespace
