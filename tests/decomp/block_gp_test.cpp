// The graph-partitioning block finder and the block display: the row-name
// and row-array loaders with their refusals, the display orders, the
// linking rules of the finder (dense rows and columns, the sharp jump in row
// lengths), the separator property on random matrices, recovery of a
// block-diagonal structure, the fixed seed, and the graph kernels
// (refinement of a two-clique graph, the separator of a labelled graph).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "blocks/block_fixtures.h"
#include "common/env_model_fixture.h"
#include "decomp/block_gp.h"
#include "decomp/gp_graph.h"
#include "model/model.h"

namespace {

using blocks_test::load_pattern;
using NZ = std::vector<std::pair<int, int>>;

class BlockGpTest : public tarvo_test::EnvModelTest {
 protected:
  void name_rows(const std::vector<std::string> &names) {
    std::vector<char *> p;
    for (auto &s : names) p.push_back(const_cast<char *>(s.c_str()));
    ASSERT_EQ(ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, p.data(),
                             nullptr, nullptr),
              0);
  }
  struct Structure {
    int nblocks = -1, type = -1;
    std::vector<int> rows, cols;
  };
  Structure structure() {
    Structure s;
    s.rows.resize(model_->ncons), s.cols.resize(model_->nvars);
    EXPECT_EQ(ZQgetBlockStructure(model_, &s.nblocks, s.rows.data(), s.cols.data(), &s.type), 0);
    return s;
  }
  struct Display {
    int rc = 0, nblocks = 0;
    std::vector<int> colorder, roworder, colpos, rowpos;
  };
  Display display(int wanted) {
    Display d;
    d.nblocks = wanted;
    d.colorder.resize(model_->nvars), d.colpos.resize(model_->nvars);
    d.roworder.resize(model_->ncons), d.rowpos.resize(model_->ncons);
    d.rc = ZQdisplayBlockStructure(model_, &d.nblocks, d.colorder.data(), d.roworder.data(),
                                   d.colpos.data(), d.rowpos.data());
    return d;
  }
  // No column may touch rows of two different non-linking blocks, and a
  // column in a block has its rows in that block or in block 0.
  void expect_separated(const Structure &s) {
    for (int j = 0; j < model_->nvars; ++j) {
      const int b = model_->acol_beg[j];
      for (int p = b; p < b + model_->acol_len[j]; ++p) {
        const int rb = s.rows[model_->arow[p]];
        if (rb != 0 && s.cols[j] != 0) {
          EXPECT_EQ(rb, s.cols[j]) << "column " << j;
        }
      }
    }
  }
};

// Two blocks of `size` rows/columns with a dense band each, plus one linking
// row over every column (rows 0..size-1 block A, size..2size-1 block B).
NZ two_band_blocks(int size) {
  NZ nz;
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < size; ++i)
      for (int d = 0; d < 3; ++d) nz.push_back({b * size + i, b * size + (i + d) % size});
  for (int j = 0; j < 2 * size; ++j) nz.push_back({2 * size, j});
  return nz;
}

TEST_F(BlockGpTest, RowNamesGiveBlocksAndDisplayOrders) {
  // c0 in rows 0 and 2, c1 in rows 1 and 2, c2 only in the linking row 2.
  ASSERT_EQ(load_pattern(model_, 3, 3, {{0, 0}, {2, 0}, {1, 1}, {2, 1}, {2, 2}}), 0);
  name_rows({"BNP_1_a", "bnp_2_b", "BNP_0_link"});
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, 4), 0);
  const Display d = display(4);
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.nblocks, 2);
  EXPECT_EQ(d.roworder, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(d.colorder, (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(d.rowpos, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(d.colpos, (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(structure().nblocks, 3);
}

TEST_F(BlockGpTest, RowNamesOutsideTheSchemeAreRefused) {
  struct Case {
    const char *what;
    std::vector<std::string> names;  // empty: no names loaded
    int rc;
  };
  const std::vector<Case> cases = {
      {"no closing underscore", {"BNP_1_a", "BNP_12", "BNP_0_x"}, ZQERR_ERROR_IN_INPUT},
      {"letters in the number", {"BNP_1_a", "BNP_1a_x", "BNP_0_x"}, ZQERR_ERROR_IN_INPUT},
      {"no names", {}, ZQERR_ERROR_IN_INPUT},
      {"block 2 without rows", {"BNP_1_a", "BNP_3_b", "BNP_0_x"}, ZQERR_ERROR_IN_INPUT},
      {"number beyond the model", {"BNP_1_a", "BNP_99999999999_b", "BNP_0_x"},
       ZQERR_ERROR_IN_INPUT},
      {"empty number is linking", {"BNP_1_a", "BNP__x", "BNP_0_x"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_pattern(model_, 3, 3, {{0, 0}, {1, 1}, {2, 2}}), 0);
    if (!c.names.empty()) name_rows(c.names);
    int nb = -1;
    EXPECT_EQ(ZQfindBlockConsName(model_, &nb), c.rc);
    if (c.rc) {
      EXPECT_EQ(model_->blockinfo, nullptr);  // nothing loaded on refusal
    }
  }
}

TEST_F(BlockGpTest, RowArrayLoaderRules) {
  // Rows 0..3 in blocks 1, 3, 0, 1: block 2 has no row.
  ASSERT_EQ(load_pattern(model_, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1}}), 0);
  int nb = 0;
  EXPECT_EQ(ZQfindBlockRowArray(model_, &nb), ZQERR_INFO_NOT_AVAILABLE);  // no structure
  std::vector<int> rows{1, 3, 0, 1}, cols{0, 0, 0, 0};
  ASSERT_EQ(ZQloadBlockStructure(model_, 4, rows.data(), cols.data(), 0), 0);
  EXPECT_EQ(ZQfindBlockRowArray(model_, &nb), ZQERR_ERROR_IN_INPUT);
  rows = {1, 2, 0, 1};
  ASSERT_EQ(ZQloadBlockStructure(model_, 4, rows.data(), cols.data(), 0), 0);
  ASSERT_EQ(ZQfindBlockRowArray(model_, &nb), 0);
  EXPECT_EQ(nb, 2);
  const Structure s = structure();
  // Column 1 is in rows of blocks 1 and 2: linking; column 2 only in the
  // linking row: block 1.
  EXPECT_EQ(s.cols, (std::vector<int>{1, 0, 1, 1}));
  rows = {1, 1, 0, 1};
  ASSERT_EQ(ZQloadBlockStructure(model_, 2, rows.data(), cols.data(), 0), 0);
  EXPECT_EQ(ZQfindBlockRowArray(model_, &nb), ZQERR_INFO_NOT_AVAILABLE);  // one block only
}

TEST_F(BlockGpTest, FinderRecoversTwoBlocksAndIsRepeatable) {
  const int size = 30;
  ASSERT_EQ(load_pattern(model_, 2 * size + 1, 2 * size, two_band_blocks(size)), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_FIND_BLK, 1), 0);
  const Display first = display(2);
  ASSERT_EQ(first.rc, 0);
  EXPECT_EQ(first.nblocks, 2);
  const Structure s = structure();
  EXPECT_EQ(s.rows[2 * size], 0);  // the row over every column is linking
  expect_separated(s);
  // The band rows of one block stay together (at most a few become linking).
  int split = 0;
  for (int i = 1; i < size; ++i) split += s.rows[i] != 0 && s.rows[i] != s.rows[0];
  EXPECT_EQ(split, 0);
  const Display again = display(2);
  EXPECT_EQ(again.colorder, first.colorder);
  EXPECT_EQ(again.roworder, first.roworder);
  int find_block = -1;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_FIND_BLOCK, &find_block), 0);
  EXPECT_EQ(find_block, 0);  // the host's value, not written by the display
}

TEST_F(BlockGpTest, FinderLinkingRules) {
  // Row lengths 3, 3, 4, 31, 32 over 40 columns: the jump from 4 to 31
  // flags the row of length 31 alone; column 39 lies in every row.
  NZ nz = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}};
  for (int j = 7; j < 37; ++j) nz.push_back({3, j});
  for (int j = 0; j < 31; ++j) nz.push_back({4, j});
  for (int i = 0; i < 5; ++i) nz.push_back({i, 39});
  ASSERT_EQ(load_pattern(model_, 5, 40, nz), 0);
  for (int wanted : {2, 3}) {
    SCOPED_TRACE(wanted);
    int found = wanted;
    ASSERT_EQ(ZQI_findBlockGP(model_, &found), 0);
    const Structure s = structure();
    EXPECT_EQ(s.rows[3], 0);
    EXPECT_EQ(s.cols[39], 0);
    EXPECT_EQ(s.nblocks, wanted == 2 ? 3 : 5);  // next power of two plus one
    expect_separated(s);
  }
}

TEST_F(BlockGpTest, FinderSeparatesRandomMatrices) {
  std::mt19937 gen(7);
  for (int t = 0; t < 12; ++t) {
    SCOPED_TRACE(t);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const int m = 20 + static_cast<int>(gen() % 60), n = 20 + static_cast<int>(gen() % 60);
    NZ nz;
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < 3; ++k) nz.push_back({i, static_cast<int>(gen() % n)});
    std::sort(nz.begin(), nz.end());
    nz.erase(std::unique(nz.begin(), nz.end()), nz.end());
    ASSERT_EQ(load_pattern(model_, m, n, nz), 0);
    int wanted = 1 + static_cast<int>(gen() % 5);
    ASSERT_EQ(ZQI_findBlockGP(model_, &wanted), 0);
    const Structure s = structure();
    EXPECT_LE(wanted, s.nblocks - 1);
    for (int b : s.rows) EXPECT_LE(b, wanted);
    expect_separated(s);
  }
}

TEST_F(BlockGpTest, FinderRefusesBadCountsAndAllLinking) {
  ASSERT_EQ(load_pattern(model_, 2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}), 0);
  int wanted = 0;
  EXPECT_EQ(ZQI_findBlockGP(model_, &wanted), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(display(0).rc, ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(model_->blockinfo, nullptr);
  // Every row and column is dense: all linking, one declared block.
  wanted = 2;
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_BLOCK, 1), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 4), 0);
  const Structure s = structure();
  EXPECT_EQ(s.nblocks, 1);
  EXPECT_EQ(s.rows, (std::vector<int>{0, 0}));
}

// Two 6-cliques joined by one edge: the refinement must end with the cut 1
// from any balanced start.
TEST(GpKernels, RefinementFindsTheBridgeCut) {
  const int k = 6, n = 2 * k;
  std::vector<std::vector<int>> adj(n);
  for (int c = 0; c < 2; ++c)
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b)
        if (a != b) adj[c * k + a].push_back(c * k + b);
  adj[0].push_back(k);
  adj[k].push_back(0);
  int ne = 0;
  for (auto &l : adj) ne += static_cast<int>(l.size());
  GPGraph g;
  ZQgpMallocGraph(&g, n, n, ne / 2);
  int pos = 0;
  for (int v = 0; v < n; ++v) {
    g.xadj[v] = pos, g.deg[v] = static_cast<int>(adj[v].size()), g.vwgt[v] = 1;
    for (int u : adj[v]) g.adjncy[pos] = u, g.ewgt[pos++] = 1;
  }
  for (int v = 0; v < n; ++v) g.where[v] = v % 2;  // a bad but balanced start
  ASSERT_EQ(ZQgpKLOneChange(&g, kGpRefineWeighted), 0);
  EXPECT_EQ(gp_cut_weight(g), 1);
  int side0 = 0;
  for (int v = 0; v < n; ++v) side0 += g.where[v] == 0;
  EXPECT_EQ(side0, k);
  // A start outside the window is first moved into it.
  for (int v = 0; v < n; ++v) g.where[v] = 0;
  ASSERT_EQ(ZQgpKLOneChange(&g, kGpRefineWeighted), 0);
  side0 = 0;
  for (int v = 0; v < n; ++v) side0 += g.where[v] == 0;
  EXPECT_GE(side0, k - 1);
  EXPECT_LE(side0, k + 1);
}

TEST(GpKernels, SeparatorCutsEveryCrossEdgeOnly) {
  // Path 0-1-2-3-4 labelled 1 1 2 2 2: one vertex of the edge 1-2 goes.
  GPGraph g;
  ZQgpMallocGraph(&g, 5, 5, 4);
  int pos = 0;
  for (int v = 0; v < 5; ++v) {
    g.xadj[v] = pos;
    for (int u : {v - 1, v + 1})
      if (u >= 0 && u < 5) g.adjncy[pos] = u, g.ewgt[pos++] = 1;
    g.deg[v] = pos - g.xadj[v];
  }
  g.where = {1, 1, 2, 2, 2};
  ASSERT_EQ(gp_vertex_separator(&g), 0);
  int zeros = 0;
  for (int w : g.where) zeros += w == 0;
  EXPECT_EQ(zeros, 1);
  EXPECT_TRUE(g.where[1] == 0 || g.where[2] == 0);
  EXPECT_EQ(g.where[0], 1);
  EXPECT_EQ(g.where[4], 2);
}

}  // namespace
