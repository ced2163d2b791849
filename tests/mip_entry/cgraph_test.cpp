// The conflict graph: adding with and without the duplicate check and the
// size limit, slot reuse after deletions, vertex removal, compaction and
// copying with a column map.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mip/pool/cgraph.h"

namespace {

std::vector<int> neighbours(const cgraph *g, int a) {
  std::vector<int> out(2 * g->n);
  int cnt = 0;
  cgraph_get_adj_edges(g, a, &cnt, out.data());
  out.resize(cnt);
  return out;
}

// Every edge is stored in both directions.
void expect_symmetric(const cgraph *g) {
  for (int a = 0; a < 2 * g->n; ++a)
    for (int b : neighbours(g, a)) EXPECT_TRUE(cgraph_exsist_egde(g, b, a)) << a << "-" << b;
}

struct Graph {
  cgraph *g;
  Graph(int n, int maxedges) : g(cgraph_create(n, maxedges)) {}
  ~Graph() { cgraph_destroy(&g); }
};

TEST(ConflictGraph, CreationRefusesAnEmptyGraph) {
  EXPECT_EQ(cgraph_create(0, 10), nullptr);
  cgraph *g = cgraph_create(3, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(neighbours(g, 5), std::vector<int>{});
  cgraph_destroy(&g);
  EXPECT_EQ(g, nullptr);
  cgraph_destroy(&g);  // an empty handle is left alone
}

TEST(ConflictGraph, AddingHonoursDuplicateCheckLimitAndRange) {
  Graph G(5, 2);
  cgraph *g = G.g;
  EXPECT_EQ(cgraph_add_edge(g, 3, 3 + 5, 1, 0), 1);  // a column and its complement
  EXPECT_EQ(cgraph_num_egdes(g), 2);
  EXPECT_EQ(cgraph_add_edge(g, 3, 8, 1, 0), 2);
  EXPECT_EQ(g->used, 2);
  EXPECT_EQ(cgraph_add_edge(g, 8, 3, 0, 0), 1);  // stored twice without the check
  EXPECT_EQ(cgraph_num_egdes(g), 4);
  EXPECT_EQ(cgraph_add_edge(g, -1, 2, 0, 0), 0);
  EXPECT_EQ(cgraph_add_edge(g, 0, 10, 0, 0), 0);
  // Growth beyond the first capacity: capacity + capacity/2 + 1000.
  EXPECT_EQ(g->maxedges, 2);
  EXPECT_EQ(cgraph_add_edge(g, 0, 1, 0, 0), 1);
  EXPECT_EQ(g->maxedges, 1003);
  // Limit: refused at live + 2 >= limit.
  EXPECT_EQ(cgraph_num_egdes(g), 6);
  EXPECT_EQ(cgraph_add_edge(g, 0, 2, 0, 8), 0);
  EXPECT_EQ(cgraph_add_edge(g, 0, 2, 0, 9), 1);
  // Neighbours from the most recent.
  EXPECT_EQ(neighbours(g, 0), (std::vector<int>{2, 1}));
  expect_symmetric(g);
}

// The edge test answers from either end: a hub literal with a long chain
// against short ones, edges present near either chain's tail, after
// deletions, and literals outside the graph.
TEST(ConflictGraph, EdgeTestMatchesEitherChain) {
  Graph G(20, 4);
  cgraph *g = G.g;
  for (int t = 1; t < 20; ++t) ASSERT_EQ(cgraph_add_edge(g, 0, t + 20, 1, 0), 1);
  ASSERT_EQ(cgraph_add_edge(g, 25, 7, 1, 0), 1);  // 25 now has two neighbours
  ASSERT_EQ(cgraph_add_edge(g, 3, 4, 1, 0), 1);
  ASSERT_EQ(cgraph_add_edge(g, 21, 0, 1, 0), 2);  // the hub's oldest edge, from its short end
  ASSERT_EQ(cgraph_delete_egde(g, 0, 30), 1);
  cgraph_delete_vertex(g, 5, 1);  // drops 5 and 25 with their edges
  for (int a = 0; a < 40; ++a)
    for (int b = 0; b < 40; ++b) {
      const std::vector<int> na = neighbours(g, a);
      const bool in_a = std::find(na.begin(), na.end(), b) != na.end();
      EXPECT_EQ(cgraph_exsist_egde(g, a, b), in_a ? 1 : 0) << a << "-" << b;
    }
  EXPECT_EQ(cgraph_exsist_egde(g, 0, 40), 0);
  EXPECT_EQ(cgraph_exsist_egde(g, 0, -1), 0);
  EXPECT_EQ(cgraph_exsist_egde(g, 40, 0), 0);
}

TEST(ConflictGraph, DeletedSlotsAreReusedAndVerticesDropBothDirections) {
  Graph G(4, 10);
  cgraph *g = G.g;
  for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {0, 5}, {4, 2}, {1, 6}})
    ASSERT_EQ(cgraph_add_edge(g, a, b, 1, 0), 1);
  EXPECT_EQ(cgraph_delete_egde(g, 3, 0), 0);
  ASSERT_EQ(cgraph_delete_egde(g, 5, 0), 1);
  EXPECT_EQ(g->nfree, 2);
  const int used = g->used;
  ASSERT_EQ(cgraph_add_edge(g, 2, 3, 1, 0), 1);
  EXPECT_EQ(g->used, used);  // both slots came from the stack
  EXPECT_EQ(g->nfree, 0);
  // Removing literal 0 with its complement 4 removes {0,1}, {4,2}.
  cgraph_delete_vertex(g, 0, 1);
  EXPECT_EQ(neighbours(g, 0), std::vector<int>{});
  EXPECT_EQ(neighbours(g, 4), std::vector<int>{});
  EXPECT_EQ(neighbours(g, 1), (std::vector<int>{6}));
  EXPECT_EQ(neighbours(g, 2), (std::vector<int>{3}));
  EXPECT_EQ(cgraph_num_egdes(g), 4);
  expect_symmetric(g);
}

TEST(ConflictGraph, FittingMovesHighSlotsDownAndShrinks) {
  Graph G(6, 10);
  cgraph *g = G.g;
  // Five edges use slots 0..9; two deletions free slots 2, 3, 8 and 9.
  const std::pair<int, int> edges[] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}};
  for (auto [a, b] : edges) ASSERT_EQ(cgraph_add_edge(g, a, b, 0, 0), 1);
  ASSERT_EQ(cgraph_delete_egde(g, 2, 3), 1);  // frees slots 2 and 3
  ASSERT_EQ(cgraph_delete_egde(g, 8, 9), 1);  // frees slots 8 and 9
  ASSERT_EQ(g->used, 10);
  const int live = cgraph_num_egdes(g);
  std::vector<std::vector<int>> before;
  for (int a = 0; a < 12; ++a) before.push_back(neighbours(g, a));
  cgraph_fit_current_size(g);
  EXPECT_EQ(g->used, live);
  EXPECT_EQ(g->nfree, 0);
  EXPECT_EQ(g->maxedges, (live + 1) / 2 + 1);
  for (int a = 0; a < 12; ++a) {
    EXPECT_EQ(neighbours(g, a), before[a]) << a;
    for (int s = g->head[a]; s >= 0; s = g->next[s]) EXPECT_LT(s, live);
  }
  // Still usable afterwards.
  EXPECT_EQ(cgraph_add_edge(g, 10, 11, 1, 0), 1);
  expect_symmetric(g);
}

TEST(ConflictGraph, FittingTheDocumentedLayout) {
  // used 10 with free slots 2, 5 and 9: live slots 7 and 8 move into 2 and 5.
  Graph G(10, 10);
  cgraph *g = G.g;
  for (int k = 0; k < 5; ++k) ASSERT_EQ(cgraph_add_edge(g, 2 * k, 2 * k + 1, 0, 0), 1);
  // Slot pairs: {0,1} edge 0-1, {2,3} 2-3, {4,5} 4-5, {6,7} 6-7, {8,9} 8-9.
  ASSERT_EQ(cgraph_delete_egde(g, 2, 3), 1);  // stack: 2, 3
  ASSERT_EQ(cgraph_delete_egde(g, 4, 5), 1);  // stack: 2, 3, 4, 5
  ASSERT_EQ(cgraph_add_edge(g, 2, 12, 0, 0), 1);  // takes 5 and 4
  ASSERT_EQ(cgraph_delete_egde(g, 8, 9), 1);  // stack: 2, 3, 8, 9
  ASSERT_EQ(cgraph_add_edge(g, 3, 13, 0, 0), 1);  // takes 9 and 8
  // Live: 0,1,4,5,6,7,8,9 (L = 8); free 2, 3.
  ASSERT_EQ(cgraph_num_egdes(g), 8);
  cgraph_fit_current_size(g);
  EXPECT_EQ(g->used, 8);
  EXPECT_EQ(g->nfree, 0);
  EXPECT_EQ(g->maxedges, 5);
  EXPECT_TRUE(cgraph_exsist_egde(g, 13, 3));
  EXPECT_TRUE(cgraph_exsist_egde(g, 12, 2));
  expect_symmetric(g);
}

TEST(ConflictGraph, ResizeNeverDropsSlotsInUse) {
  Graph G(3, 4);
  cgraph *g = G.g;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(cgraph_add_edge(g, k, k + 3, 0, 0), 1);
  EXPECT_EQ(cgraph_resize_max_edges(g, 2), 1);  // 6 slots used >= 4: unchanged
  EXPECT_EQ(g->maxedges, 4);
  EXPECT_EQ(cgraph_resize_max_edges(g, 3), 1);  // 6 >= 6: unchanged
  EXPECT_EQ(g->maxedges, 4);
  EXPECT_EQ(cgraph_resize_max_edges(g, 100), 1);
  EXPECT_EQ(g->maxedges, 100);
  EXPECT_EQ(neighbours(g, 1), (std::vector<int>{4}));
}

TEST(ConflictGraph, CopyFiltersAndRenumbersByTheMap) {
  Graph S(4, 10), D1(4, 1), D2(2, 1), D3(2, 1);
  // Columns 0 and 2 stay (renumbered 0 and 1); columns 1 and 3 go.
  ASSERT_EQ(cgraph_add_edge(S.g, 0, 2, 0, 0), 1);      // 0=1 excludes 2=1
  ASSERT_EQ(cgraph_add_edge(S.g, 1, 3, 0, 0), 1);      // edge of dropped column 1
  ASSERT_EQ(cgraph_add_edge(S.g, 4 + 0, 3, 0, 0), 1);  // complement of 0 with 3
  const int map[] = {0, -1, 1, -1};                    // 3 dropped too
  // Map given, usemap 0: filtering only, numbers kept.
  EXPECT_EQ(cgraph_copy(D1.g, S.g, map, 0), 4);
  EXPECT_TRUE(cgraph_exsist_egde(D1.g, 0, 2));
  EXPECT_FALSE(cgraph_exsist_egde(D1.g, 1, 3));
  EXPECT_FALSE(cgraph_exsist_egde(D1.g, 4, 3));
  EXPECT_EQ(cgraph_num_egdes(D1.g), 2);
  // Renumbered: 0 -> 0, 2 -> 1 in a graph of two columns.
  EXPECT_EQ(cgraph_copy(D2.g, S.g, map, 1), 4);
  EXPECT_TRUE(cgraph_exsist_egde(D2.g, 0, 1));
  EXPECT_EQ(cgraph_num_egdes(D2.g), 2);
  // Without a map, columns beyond the target's count are left out.
  EXPECT_EQ(cgraph_copy(D3.g, S.g, nullptr, 0), 4);
  EXPECT_EQ(cgraph_num_egdes(D3.g), 0);
  expect_symmetric(D2.g);
}

}  // namespace
