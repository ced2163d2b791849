// Dominance cuts of columns in two rows: the case of one column, the
// conditions that keep a column out (a tie in the cost, a second helped
// row), the form for a row left slacker than the coefficient, and random
// integer models on which every cut keeps every optimal point and the
// search keeps the optimum.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip_cuts/cut_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class DominanceTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(const DenseMip &d) {
    load(d);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    std::memset(cg_.row_used, 0, sizeof(int) * d.m);
  }
  int run(const std::vector<double> &x) {
    int count = 0;
    return check_cut_cols(&ctx_, &cg_, x.data(), 100, &count, 1e-6);
  }
  // Every optimal point of the model keeps every pooled cut.
  void expect_optima_kept() {
    const auto best = oracle_optimum(d_);
    ASSERT_TRUE(best.has_value());
    for (const pooled_cut &p : pooled_cuts()) {
      auto keeps = oracle_keeps_cut(p.coef, p.sense, p.rhs, 1e-9);
      for (const auto &pt : oracle_points(d_)) {
        if (std::fabs(oracle_objective(d_, pt) - *best) < 1e-9) {
          EXPECT_TRUE(keeps(pt));
        }
      }
    }
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(DominanceTest, ACostlyColumnLeavesItsHelpedRowAtMostItsCoefficientSlack) {
  // N: -x0 + x1 + x2 <= 1 (x0 helps it), P: x0 + x3 <= 4; x in [0, 3].
  // With x0 at 0 N keeps at most 1 of slack, so -x0 + x1 + x2 >= 0.
  struct Case {
    const char *name;
    std::vector<double> cost;
    double nrhs;
    double p0;  // x0's coefficient in P
    int filed;
  };
  const Case cases[] = {
      {"costly column", {2, -1, -1, -1}, 1, 1, 1},
      {"cost tie", {0, -1, -1, -1}, 1, 1, 0},
      {"attractive column (its burdened row is tight)", {-2, -1, -1, -1}, 1, 1, 0},
      {"both rows helped", {2, -1, -1, -1}, 1, -1, 0},
      {"too much slack at the bound", {2, -1, -1, -1}, 2, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(make_dense_mip(4, 0, 3, {{{-1, 1, 1, 0}, 'L', c.nrhs}, {{c.p0, 0, 0, 1}, 'L', 4}}, c.cost));
    EXPECT_EQ(run({2, 0.5, 0, 1}), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{-1, 1, 1, 0}));
    EXPECT_EQ(cuts[0].rhs, c.nrhs - 1);
    EXPECT_EQ(cuts[0].sense, 'G');
    expect_optima_kept();
  }
}

TEST_F(DominanceTest, MoreSlackAtTheBoundBoundsTheSlackByTheColumnsRise) {
  // N: -x0 + x1 + x2 <= 2 keeps up to 2 of slack with x0 at 0, more than
  // x0's coefficient: s + (2 - 1) x0 <= 3 * 2, i.e. -2 x0 + x1 + x2 >= -4;
  // the point x0 = 3, x1 = x2 = 0 is cut off.
  build(make_dense_mip(4, 0, 3, {{{-1, 1, 1, 0}, 'L', 2}, {{1, 0, 0, 1}, 'L', 4}}, {2, -1, -1, -1}));
  EXPECT_EQ(run({3, 0, 0, 1}), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{-2, 1, 1, 0}));
  EXPECT_EQ(cuts[0].rhs, -4);
  EXPECT_EQ(cuts[0].sense, 'G');
  expect_optima_kept();
  // A point that keeps it is left alone.
  TearDown();
  SetUp();
  build(make_dense_mip(4, 0, 3, {{{-1, 1, 1, 0}, 'L', 2}, {{1, 0, 0, 1}, 'L', 4}}, {2, -1, -1, -1}));
  EXPECT_EQ(run({1, 1, 1, 1}), 0);
}

TEST_F(DominanceTest, AnAttractiveColumnLeavesItsBurdenedRowLittleSlackBelowItsBound) {
  // P: x0 + x1 + x2 <= 4 (x0 burdens it), N: -x0 + x3 <= 1; x0 has cost -2.
  // Below its bound x0 leaves P less than 1 of slack; P keeps up to 4 with
  // x0 at 0: s <= 1 + 2 x0, i.e. 3 x0 + x1 + x2 >= 3.
  struct Case {
    const char *name;
    double n0;  // x0's coefficient in N
    std::vector<double> x;
    int filed;
  };
  const Case cases[] = {
      {"point with x0 low", -1, {0.5, 0, 0, 0}, 1},
      {"point keeping the cut", -1, {1, 0, 0, 0}, 0},
      {"both rows burdened", 1, {0.5, 0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(make_dense_mip(4, 0, 3, {{{1, 1, 1, 0}, 'L', 4}, {{c.n0, 0, 0, 1}, 'L', 1}},
                         {-2, 1, 1, 1}));
    EXPECT_EQ(run(c.x), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{3, 1, 1, 0}));
    EXPECT_EQ(cuts[0].rhs, 3);
    EXPECT_EQ(cuts[0].sense, 'G');
    expect_optima_kept();
  }
}

TEST_F(DominanceTest, RandomIntegerModelsKeepEveryOptimalPoint) {
  // x0 (cost 1 to 3, or -3 to -1) helps N and burdens P; the other columns
  // and a third row are random, so the slack left at the bound is within
  // the coefficient on some models and beyond it on others.
  std::mt19937 rng(2203);
  std::uniform_int_distribution<int> coef(-1, 2), cost(-3, 3), pos(1, 3), small(0, 2);
  std::uniform_real_distribution<double> u(0, 2);
  int filed[2] = {0, 0};
  for (int trial = 0; trial < 240; ++trial) {
    TearDown();
    SetUp();
    const int costly = trial % 2;
    std::vector<double> n{-double(pos(rng)), 0, 0, 0}, p{1, 0, 0, 0}, g{0, 0, 0, 0};
    for (int k = 1; k < 4; ++k) n[k] = coef(rng), p[k] = coef(rng), g[k] = coef(rng);
    std::vector<double> c{(costly ? 1 : -1) * double(pos(rng)), 0, 0, 0};
    for (int k = 1; k < 4; ++k) c[k] = cost(rng);
    const double prhs = costly ? 4 : 1 + small(rng);
    DenseMip d =
        make_dense_mip(4, 0, 2, {{n, 'L', double(small(rng))}, {p, 'L', prhs}, {g, 'G', -2}}, c);
    if (!oracle_optimum(d)) continue;
    build(d);
    const double x0 = costly ? 1 + u(rng) / 2 : u(rng) / 2;
    filed[costly] += run({x0, u(rng), u(rng), u(rng)});
    expect_optima_kept();
  }
  EXPECT_GT(filed[0], 3);
  EXPECT_GT(filed[1], 3);
}

class DominanceSolveTest : public EnvModelTest {};

TEST_F(DominanceSolveTest, SearchesWithTheDisaggregationBitKeepTheOptimum) {
  std::mt19937 rng(22032);
  std::uniform_int_distribution<int> coef(-3, 3), cost(-4, 4), rhs(1, 6);
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < 4; ++i) {
      std::vector<double> a(5);
      for (double &v : a) v = coef(rng);
      rows.push_back({a, i % 2 ? 'G' : 'L', double(i % 2 ? -rhs(rng) : rhs(rng))});
    }
    std::vector<double> c(5);
    for (double &v : c) v = cost(rng);
    const DenseMip d = make_dense_mip(5, 0, 3, rows, c);
    const auto best = oracle_optimum(d);
    if (!best) continue;
    for (int level : {-1, 32}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " level " + std::to_string(level));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d, true), 0);
      if (level >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
      }
      int status = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, *best, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
