// Independent parts, linking columns and part priorities on loaded search
// records: the part numbering (smallest column first, a column of free rows
// alone, fixed and skipped columns and skipped rows left out, the row counts),
// the integer-bound variant, short work; a column joining many pairs found by
// the binary stage when it is binary and by the dense stage (with its kind
// bits) when it is continuous, and one whose removal splits nothing; the
// priorities of a two-part model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/small/blocks.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

class BlocksTest : public PumpTest {
 protected:
  std::vector<int> parts(int *count, const int *rowskip = nullptr, const int *colskip = nullptr) {
    const int n = b_.lp.n, m = b_.lp.m;
    std::vector<int> blk(static_cast<size_t>(2 * n + m)), work(static_cast<size_t>(2 * m));
    *count = bnb_find_indep_parts(&b_, blk.data(), work.data(), 2 * m, b_.lb, b_.ub, 0, rowskip, colskip);
    return blk;
  }
};

// x0 x1 in row 0, x2 x3 in row 1, x4 only in the free row 2, x5 fixed.
DenseMip four_groups() {
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{1, 1, 0, 0, 0, 1}, 'L', 1},
                               {{0, 0, 1, 1, 0, 0}, 'L', 1},
                               {{0, 0, 0, 0, 1, 0}, 'N', 0}},
                              {1, 1, 1, 1, 1, 1});
  d.ub[5] = 0;
  return d;
}

TEST_F(BlocksTest, PartsAreNumberedFromTheirSmallestColumnWithTheirRowCounts) {
  load(four_groups());
  int nb = 0;
  std::vector<int> blk = parts(&nb);
  ASSERT_EQ(nb, 3);
  const std::vector<int> cols(blk.begin(), blk.begin() + 6), rows(blk.begin() + 6, blk.begin() + 9),
      counts(blk.begin() + 9, blk.begin() + 12);
  EXPECT_EQ(cols, (std::vector<int>{1, 1, 2, 2, 3, -1}));
  EXPECT_EQ(rows, (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 0}));
  // Row 0 skipped: x0 and x1 fall apart; x2 skipped: x3 alone.
  const int rowskip[] = {1, 0, 0}, colskip[] = {0, 0, -1, 0, 0, 0};
  blk = parts(&nb, rowskip, colskip);
  ASSERT_EQ(nb, 4);
  EXPECT_EQ(std::vector<int>(blk.begin(), blk.begin() + 6), (std::vector<int>{1, 2, -1, 3, 4, -1}));
  // Short work answers 0.
  std::vector<int> work(2);
  EXPECT_EQ(bnb_find_indep_parts(&b_, blk.data(), work.data(), 2, b_.lb, b_.ub, 0, nullptr, nullptr), 0);
  // Integer bounds decide in the tree variant: x0 fixed by them.
  b_.ip.iub[b_.ip.intmap[0]] = b_.ip.ilb[b_.ip.intmap[0]];
  work.assign(6, 0);
  ASSERT_EQ(bnb_find_indep_parts_tree(&b_, blk.data(), work.data(), 6), 3);
  EXPECT_EQ(blk[0], -1);
  EXPECT_EQ(blk[1], 1);
}

TEST_F(BlocksTest, AModelWithEveryColumnFixedHasNoParts) {
  DenseMip d = four_groups();
  for (double &u : d.ub) u = 0;
  load(d);
  int nb = -1;
  parts(&nb);
  EXPECT_EQ(nb, 0);
}

// 60 pair rows x_{2i} + x_{2i+1} + y <= 1 over 120 binaries and one column y
// in every row; with chain rows the pairs are connected without y.
DenseMip pairs_with_link(bool chained) {
  const int n = 121, pairs = 60;
  std::vector<DenseRow> rows;
  for (int i = 0; i < pairs; ++i) {
    std::vector<double> a(n, 0.0);
    a[2 * i] = a[2 * i + 1] = 1, a[120] = 1;
    rows.push_back({a, 'L', 1});
  }
  for (int i = 0; chained && i + 1 < pairs; ++i) {
    std::vector<double> a(n, 0.0);
    a[2 * i + 1] = a[2 * i + 2] = 1;
    rows.push_back({a, 'L', 1});
  }
  std::vector<double> cost(n, 1.0);
  return make_dense_mip(n, 0, 1, rows, cost, -1);
}

TEST_F(BlocksTest, AColumnJoiningThePairsIsTheLinkingColumnOfItsStage) {
  struct linking {
    const char *what;
    bool binary, chained;
    int nlink;
    unsigned flags;
  } cases[] = {{"binary link: binary stage", true, false, 1, 0},
               {"continuous link: dense stage, splits", false, false, 1, 2},
               {"continuous link, pairs chained: dense stage, no split", false, true, 1, 4}};
  for (const linking &c : cases) {
    if (loaded_) bnb_unload(&b_), b_ = bnbdata{}, loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(pairs_with_link(c.chained), std::string(120, 'B') + (c.binary ? "B" : "C"));
    EXPECT_EQ(bnb_find_linking_columns_solve(&b_), c.nlink) << c.what;
    ASSERT_EQ(b_.nlink, c.nlink) << c.what;
    EXPECT_EQ(b_.link_cols[0], 120) << c.what;
    EXPECT_EQ(b_.link_flags, c.flags) << c.what;
    EXPECT_EQ(b_.ub[120], 1) << c.what;  // the binary stage's fixing is undone
  }
}

TEST_F(BlocksTest, ATwoPartModelGetsItsPartsAsPriorities) {
  // Integers x0..x2 in row 0 with the continuous x6, x3..x5 in row 1.
  load(make_dense_mip(7, 0, 3, {{{1, 1, 1, 0, 0, 0, 1}, 'L', 4}, {{0, 0, 0, 1, 1, 1, 0}, 'L', 4}}, {}, 1),
       "IIIIIIC");
  std::vector<int> prio(7, -5), mark(7, -5);
  ASSERT_EQ(bnb_find_bloks_priority(&b_, prio.data(), mark.data()), 1);
  EXPECT_EQ(prio, (std::vector<int>{1, 1, 1, 2, 2, 2, 0}));
  EXPECT_EQ(mark, (std::vector<int>{0, 0, 0, 0, 0, 0, -1}));
}

}  // namespace
}  // namespace tarvo_test
