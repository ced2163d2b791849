// Coefficient tightening of pooled cuts: infeasible and redundant cuts, bound
// propagation with the integrality tolerance both ways, strengthened
// coefficients checked by the shared oracle.
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CoefTightTest : public CutTest {
 protected:
  void file(std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    const int starts[2] = {0, static_cast<int>(ind.size())};
    ASSERT_EQ(ZQaddCuts(model_, 1, nullptr, &sense, starts, val.data(), 1e-10, ind.data(), &rhs, 0, 10), 0);
  }
  int tighten(int del = 1) {
    int flag = -1;
    deleted_ = 0;
    return bnb_coef_tight_cuts(&ctx_, del, 1, &flag, &deleted_);
  }
  int deleted_ = 0;
};

TEST_F(CoefTightTest, FixesBinariesThatCannotBothBeOne) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  file({0, 1}, {2, 2}, 'L', 1);
  EXPECT_EQ(tighten(), 1);
  EXPECT_EQ(b_.ub[0], 0.0);
  EXPECT_EQ(b_.ub[1], 0.0);
}

TEST_F(CoefTightTest, RedundantCutsAreDeletedOnlyWhenAsked) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  file({0, 1}, {1, 1}, 'L', 3);
  ASSERT_EQ(solve_relaxation(), 2);
  EXPECT_EQ(tighten(0), 0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
  const int calls = b_.lp_call_count;
  EXPECT_EQ(tighten(1), 0);
  EXPECT_EQ(deleted_, 1);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(b_.lp_call_count, calls + 1);  // the relaxation is solved again without it
}

TEST_F(CoefTightTest, InfeasibleCutEndsTheScan) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  file({0, 1}, {1, 1}, 'G', 3);
  file({0, 1}, {2, 2}, 'L', 1);
  EXPECT_EQ(tighten(), -1);
  EXPECT_EQ(b_.ub[0], 1.0);  // the second cut was never visited
}

TEST_F(CoefTightTest, DerivedIntegerBoundsRoundWithTheToleranceBothWays) {
  load(make_dense_mip(2, 0, 5, {{{1, 1}, 'L', 10}}));
  file({0, 1}, {3, 1e-9}, 'L', 8.9999999999);  // x0 <= 2.99999999997: stays 3
  file({1, 0}, {3, 1e-9}, 'G', 6.0000000001);  // x1 >= 2.00000000003: stays 2
  file({0, 1}, {2, 2}, 'L', 17);               // x0 <= 8.5 - x1: nothing new
  tighten();
  EXPECT_EQ(b_.ub[0], 3.0);
  EXPECT_EQ(b_.lb[1], 2.0);
}

TEST_F(CoefTightTest, KnapsackCoefficientsShrinkToAClique) {
  // 5 x0 + 2 x1 <= 6 on binaries becomes x0 + x1 <= 1.
  load(make_dense_mip(2, 0, 1, {{{5, 2}, 'L', 6}}));
  file({0, 1}, {5, 2}, 'L', 6);
  EXPECT_EQ(tighten(), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1}));
  EXPECT_EQ(cuts[0].rhs, 1.0);
  expect_pool_valid();
}

TEST_F(CoefTightTest, ObjectiveCliqueAndUntouchableCutsStayAsTheyAre) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  file({0, 1}, {2, 2}, 'L', 1);
  const int k = 0;
  const char clique = 0x20;
  ZQsetCutsFlag(model_, 1, &k, &clique);
  EXPECT_EQ(tighten(), 0);
  EXPECT_EQ(b_.ub[0], 1.0);
}

// Cuts that are sums of model rows are valid; after tightening every cut
// and every bound still keeps every integer point of the model.
TEST_F(CoefTightTest, RandomAggregatesStayValid) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> c(-4, 7), ub(1, 3);
  int changed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int n = 4;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> a(n);
      for (double &v : a) v = c(rng);
      rows.push_back({a, 'L', static_cast<double>(3 + std::abs(c(rng)))});
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    for (int j = 0; j < n; ++j) d.ub[j] = ub(rng);
    load(d);
    if (oracle_points(d).empty()) continue;
    for (int i = 0; i < 3; ++i) {
      const int k = (i + 1) % 3;
      std::vector<int> ind{0, 1, 2, 3};
      std::vector<double> val(n);
      for (int j = 0; j < n; ++j) val[j] = d.at(i, j) + (trial % 2 ? d.at(k, j) : 0.0);
      file(ind, val, 'L', d.rhs[i] + (trial % 2 ? d.rhs[k] : 0.0));
    }
    const int r = tighten(0);
    ASSERT_GE(r, 0);  // the model has integer points: never infeasible
    changed += r;
    expect_pool_valid();
    std::vector<double> lb(b_.lb, b_.lb + n), ubv(b_.ub, b_.ub + n);
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lb, ubv)).empty());
  }
  EXPECT_GT(changed, 3);
}

}  // namespace
}  // namespace tarvo_test
