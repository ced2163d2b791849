// The row families on the examples of their definitions and on random rows,
// every filed cut checked by the shared oracle (no integer point lost).
#include <cstdio>
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class RowFamilyTest : public CutTest {
 protected:
  int bin_row(std::vector<int> idx, std::vector<double> a, double b, std::vector<double> x,
              int sense = 1, int row = 0) {
    coef_.assign(idx.size(), 0.0);
    work_.assign(idx.size(), 0);
    return check_bin_row(&ctx_, &cg_, static_cast<int>(idx.size()), idx.data(), a.data(),
                         coef_.data(), b, 1e-6, sense, x.data(), &count_, 100, work_.data(), &best_,
                         row);
  }
  void with_marks() {
    marks_.assign(b_.lp.n, 0);
    ctx_.col_pass = marks_.data();
    used_.assign(b_.lp.m + 1, 0);
    cg_.row_used = used_.data();
  }
  cutgenar cg_{};
  best_cut best_{};
  std::vector<double> coef_;
  std::vector<int> work_, used_;
  std::vector<unsigned char> marks_;
  int count_ = 0;
};

TEST_F(RowFamilyTest, BinaryRowGivesTheCliqueOfItsBigTerms) {
  load(make_dense_mip(3, 0, 1, {{{3, 3, 1}, 'L', 3}}));
  with_marks();
  ASSERT_EQ(bin_row({0, 1, 2}, {3, 3, 1}, 3, {0.6, 0.5, 0.4}), CUT_FILED);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(cuts[0].rhs, 1.0);
  EXPECT_EQ(cuts[0].cls, 1);
  expect_pool_valid();
  // Its columns are marked: the row is now used and gives nothing more.
  EXPECT_EQ(bin_row({0, 1, 2}, {3, 3, 1}, 3, {0.6, 0.5, 0.4}), 0);
  EXPECT_EQ(used_[0], 1);
}

TEST_F(RowFamilyTest, OverflowingCoefficientsFixTheirColumnsOnce) {
  // 9 x0 - 8 x1 + x2 <= -1 reads 9 x0 + 8 (1 - x1) + x2 <= 7: x0 = 0, x1 = 1.
  load(make_dense_mip(3, 0, 1, {{{9, -8, 1}, 'L', -1}}));
  EXPECT_EQ(bin_row({0, 1, 2}, {9, -8, 1}, -1, {0.5, 0.5, 0.5}), 0);
  ASSERT_EQ(best_.bounds.bound_count, 2);
  EXPECT_EQ(best_.bounds.key[0], 0);
  EXPECT_EQ(best_.bounds.value[0], 0.0);
  EXPECT_EQ(best_.bounds.key[1], ~1);
  EXPECT_EQ(best_.bounds.value[1], 1.0);
  EXPECT_EQ(bin_row({0, 1, 2}, {9, -8, 1}, -1, {0.5, 0.5, 0.5}), 0);
  EXPECT_EQ(best_.bounds.bound_count, 2);
  EXPECT_TRUE(oracle_lost_points(d_, oracle_keeps_bounds({0, 1, 0}, {0, 1, 1})).empty());
}

TEST_F(RowFamilyTest, RowsWithANonBinaryTermGiveNoClique) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, 3, 1}, 'L', 3}});
  d.ub[2] = 3;
  load(d);
  EXPECT_EQ(bin_row({0, 1, 2}, {3, 3, 1}, 3, {0.6, 0.5, 0.4}), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(RowFamilyTest, PlantLocationRowGivesMemberBelowFacilityCuts) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, -5}, 'L', 0}});
  load(d);
  std::vector<int> idx{0, 1, 2, 3};
  std::vector<double> a{1, 1, 1, -5}, x{0.9, 0.05, 0.05, 0.3};
  ASSERT_EQ(make_planloc_cut(&ctx_, 100, 4, idx.data(), a.data(), 0, x.data(), 1e-6, &count_, 1),
            CUT_FILED);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 0, 0, -1}));
  EXPECT_EQ(cuts[0].rhs, 0.0);
  expect_pool_valid();
  std::vector<double> two{1, 1, 2, -5};
  EXPECT_EQ(make_planloc_cut(&ctx_, 100, 4, idx.data(), two.data(), 0, x.data(), 1e-6, &count_, 1), 0);
}

// -x0 - x1 + 2 y + x2 = 0 is a plant-location row only as less-or-equal: y
// = 1 forces x0 = x1 = 1 (y <= x0, y <= x1) and shuts x2 off (y + x2 <= 1).
// Read as greater-or-equal it gives no member-facility cut (x0 = 1, x2 = 1,
// y = 0 is a point of the row), whatever the relaxation point says.
TEST_F(RowFamilyTest, PlantLocationCutsNeedTheRowsOwnOrientation) {
  load(make_dense_mip(4, 0, 1, {{{-1, -1, 2, 1}, 'E', 0}}));
  std::vector<int> idx{0, 1, 2, 3};
  std::vector<double> a{-1, -1, 2, 1};
  struct Case {
    int sense;
    std::vector<double> x;
    bool files;
  };
  const Case cases[] = {{1, {0.2, 0.2, 0.6, 0.6}, true},
                        {-1, {0.9, 0.1, 0.5, 0.8}, false},
                        {-1, {1, 1, 0.1, 0.9}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sense);
    const int before = cp_num_cuts(model_);
    make_planloc_cut(&ctx_, 100, 4, idx.data(), a.data(), 0, c.x.data(), 1e-6, &count_, c.sense);
    EXPECT_EQ(cp_num_cuts(model_) > before, c.files);
    expect_pool_valid();
  }
}

TEST_F(RowFamilyTest, OneBinaryRowTiesTheOtherTermsToTheBinary) {
  // 3 x0 + 2 x1 + 5 z <= 8, x0, x1 in [0, 2], z binary: with z = 1 only 3
  // units of slack remain, so x0 <= 2 - z, cut off at x0 = 2, z = 0.4.
  DenseMip d = make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}});
  d.ub[2] = 1;
  load(d);
  std::vector<int> idx{0, 1, 2};
  std::vector<double> a{3, 2, 5}, coef(3), x{2, 0, 0.4};
  ASSERT_EQ(check_onebin_row(&ctx_, 3, idx.data(), a.data(), coef.data(), 1, 8, 1e-6, b_.lb, b_.ub,
                             x.data(), &count_, 100),
            1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{3, 0, 3}));
  EXPECT_EQ(cuts[0].rhs, 6.0);
  EXPECT_EQ(cuts[0].cls, 14);
  expect_pool_valid();
}

TEST_F(RowFamilyTest, OneBinaryRowNeedsAFractionalBinary) {
  DenseMip d = make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}});
  d.ub[2] = 1;
  load(d);
  std::vector<int> idx{0, 1, 2};
  std::vector<double> a{3, 2, 5}, coef(3), x{2, 0, 1e-7};
  EXPECT_EQ(check_onebin_row(&ctx_, 3, idx.data(), a.data(), coef.data(), 1, 8, 1e-6, b_.lb, b_.ub,
                             x.data(), &count_, 100),
            0);
}

// A column stored with a zero coefficient overflows the row with nothing:
// it must not join the clique of the big terms, however active its literal
// (x0 <= x3 from 7 x0 + 4 x1 - 5 x2 + 0 x3 <= 2 cut off (1, 0, 1, 0)).
TEST_F(RowFamilyTest, ZeroCoefficientNeverJoinsTheClique) {
  const struct {
    std::vector<double> row;
    double rhs;
    std::vector<double> x;
  } cases[] = {
      {{7, 4, -5, 0}, 2, {0.67, 0.91, 0.76, 0.006}},
      {{-3, 2, 0, 3}, 0, {0.024, 0.35, 0.15, 0.21}},
  };
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(4, 0, 1, {{c.row, 'L', c.rhs}});
    load(d);
    with_marks();
    count_ = 0;
    std::vector<int> idx{0, 1, 2, 3};
    std::vector<double> coef(4);
    best_ = best_cut{};
    check_bin_row(&ctx_, &cg_, 4, idx.data(), c.row.data(), coef.data(), c.rhs, 1e-6, 1, c.x.data(),
                  &count_, 100, work_.data(), &best_, -1);
    expect_pool_valid();
  }
}

// Random rows over binaries and small integers at random points: whatever
// the families file keeps every integer point of the row's box.
TEST_F(RowFamilyTest, RandomRowsNeverLoseAnIntegerPoint) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(-6, 8), ub(1, 3);
  std::uniform_real_distribution<double> u(0, 1);
  int filed = 0, fixings = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int n = 4;
    std::vector<double> row(n);
    for (double &v : row) v = coef(rng);
    if (row[0] == 0) row[0] = 2;
    DenseMip d = make_dense_mip(n, 0, 1, {{row, trial % 3 ? 'L' : 'G', static_cast<double>(coef(rng) + 4)}});
    for (int j = 1; j < n; ++j) d.ub[j] = trial % 2 ? 1 : ub(rng);
    load(d);
    with_marks();
    count_ = 0;  // each row is a pass of its own (the funnel's limit is per pass)
    std::vector<int> idx{0, 1, 2, 3};
    std::vector<double> x(n), c(n);
    for (int j = 0; j < n; ++j) x[j] = u(rng) * d.ub[j];
    const int sense = d.sense[0] == 'G' ? -1 : 1;
    best_ = best_cut{};
    check_bin_row(&ctx_, &cg_, n, idx.data(), row.data(), c.data(), d.rhs[0], 1e-6, sense, x.data(),
                  &count_, 100, work_.data(), &best_, -1);
    check_onebin_row(&ctx_, n, idx.data(), row.data(), c.data(), sense, d.rhs[0], 1e-6, b_.lb, b_.ub,
                     x.data(), &count_, 100);
    make_planloc_cut(&ctx_, 100, n, idx.data(), row.data(), d.rhs[0], x.data(), 1e-6, &count_, sense);
    expect_pool_valid();
    filed += cp_num_cuts(model_), fixings += best_.bounds.bound_count;
    std::vector<double> lb(d.lb), ubv(d.ub);
    for (int t = 0; t < best_.bounds.bound_count; ++t) {
      const int k = best_.bounds.key[t];
      (k >= 0 ? ubv[k] : lb[~k]) = best_.bounds.value[t];
    }
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lb, ubv)).empty());
  }
  // The trials exercise the families (counts of this seed).
  EXPECT_GT(filed, 10);
  EXPECT_GT(fixings, 3);
}

}  // namespace
}  // namespace tarvo_test
