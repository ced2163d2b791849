// Implied-bound cuts: the two-term integer cut on the worked row, the
// single-binary variable-bound cuts of a row whose negative terms hang on
// one binary, the grouped disaggregation cut of a row without negative
// terms and the lifted cut of a row with switched negative terms. (The root phase with these bits alone on random fixed-charge
// models is checked in the aggregation suite.)
#include <cstdlib>
#include <random>

#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

class ImpliedBoundTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void prepare(const DenseMip &d, const std::string &types) {
    load(d, types);
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_EQ(bnb_init_solve(&b_), 0);  // row classes, as the search sets them up
    cg_.bounds = &best_.bounds;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
  }
  // gen_im_bound_cuts on row i of d_ at the point x; returns the cuts filed.
  int row_cuts(int i, const std::vector<double> &x, int mode, int level, int *flag) {
    std::vector<int> idx, iw(64);
    std::vector<double> val, dw(64);
    for (int j = 0; j < d_.n; ++j)
      if (d_.at(i, j) != 0) idx.push_back(j), val.push_back(d_.at(i, j));
    return gen_im_bound_cuts(&ctx_, &cg_, &stats_, 100, &filed_, static_cast<int>(idx.size()),
                             idx.data(), val.data(), d_.rhs[i], 1e-3, 0.01, x.data(), 1,
                             iw.data(), 64, dw.data(), 64, mode, level, flag);
  }
  cutgenar cg_{};
  cut_stats stats_{};
  best_cut best_{};
  int filed_ = 0;
};

TEST_F(ImpliedBoundTest, TwoTermIntegerCutIsTheLineThroughTheIntegerPointsAroundThePoint) {
  // x - 2y <= 0.5, y integer in [0, 10], x continuous in [0, 3].
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, -2}, 'L', 0.5}}, {-1, 0});
  d.ub = {3, 10};
  prepare(d, "CI");
  int flag = 0;
  EXPECT_EQ(row_cuts(0, {3, 1.0}, 1, 32, &flag), 0);  // y* = 1 is not strictly inside (1, 2)
  ASSERT_EQ(row_cuts(0, {3, 1.5}, 1, 32, &flag), 1);
  const std::vector<pooled_cut> cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].sense, 'L');
  EXPECT_NEAR(cuts[0].coef[0], 1.0, 1e-12);
  EXPECT_NEAR(cuts[0].coef[1], -0.5, 1e-12);
  EXPECT_NEAR(cuts[0].rhs, 2.0, 1e-12);
  EXPECT_EQ(stats_.pflow_cuts, 1u);
}

TEST_F(ImpliedBoundTest, NegativeTermsOnOneBinaryGiveVariableBoundCuts) {
  // Columns x0, x1 continuous in [0, 4], y binary; x1 <= 4 y; x0 - x1 <= 0.
  DenseMip d = make_dense_mip(3, 0, 1, {{{0, 1, -4}, 'L', 0}, {{1, -1, 0}, 'L', 0}}, {-1, 0, 1});
  d.ub = {4, 4, 1};
  prepare(d, "CCB");
  ASSERT_EQ(cg_.ivub_link[1], 3);  // x1 <= 4 y
  int flag = 0;
  // At x0 = x1 = 2, y = 0.25 the point violates x0 - 4y <= 0.
  EXPECT_EQ(row_cuts(1, {2, 2, 0.25}, 0, 32, &flag), 1);
  EXPECT_EQ(flag, 1);
  const std::vector<pooled_cut> cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_NEAR(cuts[0].coef[0], 1.0, 1e-12);
  EXPECT_NEAR(cuts[0].coef[2], -4.0, 1e-12);
  EXPECT_NEAR(cuts[0].rhs, 0.0, 1e-12);
  // A column that got such a cut in the pass gets no further one.
  EXPECT_EQ(row_cuts(1, {2, 2, 0.25}, 0, 32, &flag), 0);
}

TEST_F(ImpliedBoundTest, MembersOfOneBinaryTakeAtMostTheRightHandSideTimesIt) {
  // x0, x1, x2 continuous in [0, 4] with x_i <= 4 y, y binary; x0 + x1 + x2 <= 5.
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{1, 0, 0, -4}, 'L', 0},
                               {{0, 1, 0, -4}, 'L', 0},
                               {{0, 0, 1, -4}, 'L', 0},
                               {{1, 1, 1, 0}, 'L', 5}},
                              {-1, -1, -1, 3});
  d.ub = {4, 4, 4, 1};
  prepare(d, "CCCB");
  int flag = 0;
  const std::vector<double> x = {2, 2, 1, 0.5};
  // In the row walk (mode 1) a group none of whose members can fill the row
  // alone gives nothing; in mode 0 it gives x0 + x1 + x2 - 5 y <= 0.
  EXPECT_EQ(row_cuts(3, x, 1, 32, &flag), 0);
  ASSERT_EQ(row_cuts(3, x, 0, 32, &flag), 1);
  const std::vector<pooled_cut> cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(cuts[0].coef[j], 1.0, 1e-12);
  EXPECT_NEAR(cuts[0].coef[3], -5.0, 1e-12);
  EXPECT_NEAR(cuts[0].rhs, 0.0, 1e-12);
  EXPECT_EQ(stats_.disagg_cuts, 1u);
}

// A member whose lower bound has been raised above 0 (as the root's bound
// tightening does) cannot vanish with its binary: x0 >= 1 and x0 <= 4 y
// force y = 1, and counting x0 in the group would claim x0 + x1 <= 4 y over
// the shifted right-hand side, losing (1, 4, 1) and (4, 1, 1). Such a column
// is an ordinary positive term; the group is x1 alone (x1 <= 4 y).
TEST_F(ImpliedBoundTest, MembersAwayFromZeroStayOutOfTheGroup) {
  DenseMip d = make_dense_mip(3, 0, 1,
                              {{{1, 0, -4}, 'L', 0}, {{0, 1, -4}, 'L', 0}, {{1, 1, 0}, 'L', 5}},
                              {-1, -1, 3});
  d.ub = {4, 4, 1};
  prepare(d, "CCB");
  ASSERT_EQ(cg_.ivub_link[0], 3);
  ASSERT_EQ(cg_.ivub_link[1], 3);
  const std::vector<double> x = {1.2, 3.4, 0.8};
  int flag = 0;
  // With both members at 0 the group is x0 + x1 <= 5 y.
  ASSERT_EQ(row_cuts(2, x, 0, 32, &flag), 1);
  ASSERT_EQ(pooled_cuts().size(), 1u);
  EXPECT_NEAR(pooled_cuts()[0].coef[0], 1.0, 1e-12);
  // The tightened bound, in the model the oracle reads too; the marks of the
  // first cut are cleared so the group may be tried again.
  d_.lb[0] = b_.lb[0] = 1;
  for (int j = 0; j < d_.n; ++j) cg_.col_flags[j] &= ~CUT_MARK_DISAGG;
  EXPECT_EQ(row_cuts(2, x, 0, 32, &flag), 1);  // x1 <= 4 y
  const std::vector<pooled_cut> cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 2u);
  for (size_t c = 1; c < cuts.size(); ++c) {
    const pooled_cut &p = cuts[c];
    EXPECT_EQ(MixedOracle(env_, d_, "CCB").violated_assignments(p.coef, p.sense, p.rhs, 1e-7), 0)
        << p.coef[0] << " x0 + " << p.coef[1] << " x1 + " << p.coef[2] << " y <= " << p.rhs;
    EXPECT_NEAR(p.coef[0], 0.0, 1e-12);
  }
}

// Every form on random rows over linked columns, at random points, keeps
// every feasible point, also after the root raised lower bounds or lowered
// upper bounds (the links were read before, as in the search). Binaries y0,
// y1; continuous x2..x4 on [0, U] (now and then [-1, U]) with x <= U y and
// some x >= L y; an integer z5 whose box may start below 0; one or two mixed
// rows with signed coefficients. TARVO_IMB_SEED sets another seed.
TEST_F(ImpliedBoundTest, RandomLinkedRowsUnderMovedBoundsGiveValidCuts) {
  const char *seed = std::getenv("TARVO_IMB_SEED");  // longer hunts outside the suite
  std::mt19937 rng(seed && *seed ? static_cast<unsigned>(std::atoi(seed)) : 20261218u);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int filed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 6;
    std::vector<DenseRow> rows;
    std::vector<double> ub = {1, 1, 0, 0, 0, 3};
    for (int x = 2; x <= 4; ++x) {
      const int y = pick(0, 1);
      ub[x] = pick(2, 6);
      std::vector<double> r(n, 0.0);
      r[x] = 1, r[y] = -ub[x];
      rows.push_back({r, 'L', 0});
      if (pick(0, 2) == 0) {
        std::vector<double> lo(n, 0.0);
        lo[x] = 1, lo[y] = -pick(1, 2);
        rows.push_back({lo, 'G', 0});
      }
    }
    const int first_mixed = static_cast<int>(rows.size());
    for (int k = pick(1, 2); k > 0; --k) {
      std::vector<double> r(n, 0.0);
      for (int j = 0; j < n; ++j)
        if (pick(0, 3) > 0) r[j] = pick(-4, 4);
      r[pick(2, 4)] = pick(1, 3);
      const char sense = "LGE"[pick(0, 2)];
      rows.push_back({r, sense, 0.5 * pick(-4, 8)});
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows, {1, 1, -1, -1, -1, 0.5});
    d.ub = ub;
    d.lb[5] = -pick(0, 2);                    // signed integer box
    if (pick(0, 3) == 0) d.lb[pick(2, 4)] = -1;  // a flow that may run backwards
    delete_cutgenar(&cg_);
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    cg_ = cutgenar{}, b_ = bnbdata{}, stats_ = cut_stats{}, filed_ = 0;
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d, "BBCCCI");
    if (solve_relaxation() != 2) continue;
    ASSERT_EQ(bnb_init_solve(&b_), 0);
    cg_.bounds = &best_.bounds;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    // Bounds moved after the links were read, in the model the oracle reads too.
    for (int j = 2; j < n; ++j) {
      if (pick(0, 2) == 0) d_.lb[j] = b_.lb[j] = pick(1, 2);
      else if (j < 5 && pick(0, 3) == 0) d_.ub[j] = b_.ub[j] = std::max(b_.lb[j], b_.ub[j] - 1);
    }
    load_lb_ub_rhs(&ctx_, &cg_);
    MixedOracle oracle(env_, d_, "BBCCCI");
    for (int round = 0; round < 3; ++round) {
      std::vector<double> x(n);
      for (int j = 0; j < n; ++j)
        x[j] = b_.lb[j] + (b_.ub[j] - b_.lb[j]) * pick(0, 8) / 8.0;
      for (int i = first_mixed; i < d_.m; ++i)
        for (int mode : {0, 1, 2})
          for (int dir : {1, -1}) {
            if (dir < 0 && d_.sense[i] != 'E') continue;
            std::vector<int> idx, iw(64);
            std::vector<double> val, dw(64);
            const double s = d_.sense[i] == 'G' ? -1 : 1;
            for (int j = 0; j < n; ++j)
              if (d_.at(i, j) != 0) idx.push_back(j), val.push_back(dir * s * d_.at(i, j));
            int flag = 0;
            gen_im_bound_cuts(&ctx_, &cg_, &stats_, 100, &filed_, static_cast<int>(idx.size()),
                              idx.data(), val.data(), dir * s * d_.rhs[i], 1e-3, 0.01, x.data(),
                              1, iw.data(), 64, dw.data(), 64, mode, 32 | 4, &flag);
          }
      for (int j = 0; j < n; ++j) cg_.col_flags[j] &= ~CUT_MARK_DISAGG;
    }
    for (const pooled_cut &p : pooled_cuts()) {
      ++filed;
      EXPECT_EQ(oracle.violated_assignments(p.coef, p.sense, p.rhs, 1e-7), 0)
          << "trial " << trial << ", cut " << p.coef[0] << " " << p.coef[1] << " " << p.coef[2]
          << " " << p.coef[3] << " " << p.coef[4] << " " << p.coef[5] << " " << p.sense << " "
          << p.rhs;
    }
  }
  EXPECT_GT(filed, 20);
}

// The binary itself as the candidate of its own complemented literal: with
// x <= 4 (1 - y) and y - x <= 0, y = 1 would force x = 0 < y, so y <= 0
// (not y >= 1, which would leave no point at all).
TEST_F(ImpliedBoundTest, BinaryOnItsOwnComplementedLinkIsBoundedAtZero) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 4}, 'L', 4}, {{-1, 1}, 'L', 0}}, {-1, -1});
  d.ub = {4, 1};
  prepare(d, "CB");
  ASSERT_EQ(cg_.ivub_link[0], 2 + 1 + 1);  // x <= 4 (1 - y): literal n + y + 1
  int flag = 0;
  ASSERT_EQ(row_cuts(1, {0.8, 0.8}, 0, 32, &flag), 1);
  const std::vector<pooled_cut> cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].sense, 'L');
  EXPECT_NEAR(cuts[0].coef[0], 0.0, 1e-12);
  EXPECT_NEAR(cuts[0].coef[1], 1.0, 1e-12);
  EXPECT_NEAR(cuts[0].rhs, 0.0, 1e-12);
}

// A greater-or-equal row read backwards would claim x5 + x7 <= 2 and give
// x7 <= 2 y3, which cuts off the optimum 19 (x7 = 3.5 is feasible with
// y3 = 1). Only rows that may be read as equalities are tried both ways.
TEST_F(ImpliedBoundTest, InequalityRowsAreReadInTheirOwnDirectionOnly) {
  // y0..y3 binary; flows x4..x7 with x <= u y; inventory x8 in [0, 3].
  DenseMip d = make_dense_mip(9, 0, 1,
                              {{{-9, 0, 0, 0, 1, 0, 0, 0, 0}, 'L', 0},
                               {{0, -2, 0, 0, 0, 1, 0, 0, 0}, 'L', 0},
                               {{0, 0, -5, 0, 0, 0, 1, 0, 0}, 'L', 0},
                               {{0, 0, 0, -4, 0, 0, 0, 1, 0}, 'L', 0},
                               {{0, 0, 0, 0, 1, 1, 1, 1, -1}, 'E', 4.5},
                               {{0, 0, 0, 0, 0, 1, 0, 1, 0}, 'G', 2},
                               {{0, 0, 0, 0, 1, 1, 1, 0, -1}, 'G', 1}},
                              {6, 11, 2, 12, 1, 1.5, 1.5, 1, 0.5});
  d.ub = {1, 1, 1, 1, 9, 2, 5, 4, 3};
  const std::string types = "BBBBCCCCC";
  const std::optional<double> opt = MixedOracle(env_, d, types).optimum();
  ASSERT_TRUE(opt.has_value());
  EXPECT_NEAR(*opt, 19.0, 1e-9);
  for (int level : {32, -1}) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    if (level >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
    }
    int st = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, *opt, 1e-6) << "level " << level;
  }
}

TEST_F(ImpliedBoundTest, LiftedCutCountsSwitchedTermsAtTheExcess) {
  // x in [0, 3] and w in [0, 4] continuous, y and z binary; w <= 4y; the
  // row x - w <= b. The range of x exceeds b by lam = 3 - b: once w is
  // non-zero y is 1 and x <= 3 holds anyway, so -w may count as -lam y.
  // With x <= 3z as well, x is 0 with z and the right-hand side becomes b z.
  struct Case {
    const char *name;
    bool z_link;
    double b;
    std::vector<double> x;     // x, w, y, z
    std::vector<double> coef;  // of the <= cut
    double rhs;
  };
  const Case cases[] = {
      {"switched term at lam on its binary", false, 1, {3, 2, 0.5, 0}, {1, 0, -2, 0}, 1},
      {"the candidate's own link takes b z", true, 2, {2.5, 0.5, 0.125, 0.9}, {1, 0, -1, -2}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<DenseRow> rows = {{{0, 1, -4, 0}, 'L', 0}};
    if (c.z_link) rows.push_back({{1, 0, 0, -3}, 'L', 0});
    rows.push_back({{1, -1, 0, 0}, 'L', c.b});
    DenseMip d = make_dense_mip(4, 0, 1, rows, {-1, 0, 1, 1});
    d.ub = {3, 4, 1, 1};
    prepare(d, "CCBB");
    int flag = 0;
    ASSERT_EQ(row_cuts(d.m - 1, c.x, 0, 32, &flag), 1);
    const std::vector<pooled_cut> cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].sense, 'L');
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(cuts[0].coef[j], c.coef[j], 1e-12) << j;
    EXPECT_NEAR(cuts[0].rhs, c.rhs, 1e-12);
    EXPECT_EQ(MixedOracle(env_, d_, "CCBB")
                  .violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7),
              0);
    // In the row walk's first pass (mode 1) the lifted cut is not tried.
    for (int j = 0; j < 4; ++j) cg_.col_flags[j] &= ~CUT_MARK_DISAGG;
    EXPECT_EQ(row_cuts(d.m - 1, c.x, 1, 32, &flag), 0);
  }
}

// Candidates are tried in turn with a growing excess. Here the first (x1,
// no link) finds the switched term w no stronger than the row's at its
// excess 1, and w can only get weaker at larger excesses; the second (x2
// with x2 <= 3 z) still gets its cut, made stronger by its own link:
// x2 - w <= 2 z.
TEST_F(ImpliedBoundTest, LiftedCutOfALaterCandidateOnItsOwnLink) {
  // x1, x2 in [0, 3] and w in [0, 4] continuous, y and z binary.
  DenseMip d = make_dense_mip(
      5, 0, 1, {{{0, 0, 1, -4, 0}, 'L', 0}, {{0, 1, 0, 0, -3}, 'L', 0}, {{1, 1, -1, 0, 0}, 'L', 2}},
      {-1, -1, 0, 1, 1});
  d.ub = {3, 3, 4, 1, 1};
  prepare(d, "CCCBB");
  int flag = 0;
  ASSERT_EQ(row_cuts(2, {0.05, 2.5, 0.6, 1, 0.9}, 0, 32, &flag), 1);
  const std::vector<pooled_cut> cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].sense, 'L');
  const double coef[] = {0, 1, -1, 0, -2};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(cuts[0].coef[j], coef[j], 1e-12) << j;
  EXPECT_NEAR(cuts[0].rhs, 0.0, 1e-12);
  EXPECT_EQ(MixedOracle(env_, d_, "CCCBB")
                .violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7),
            0);
}

}  // namespace
}  // namespace tarvo_test
