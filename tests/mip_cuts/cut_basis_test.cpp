// The basis round: tableau rows through the backward solve, the rounding of
// row multipliers, the fractionality threshold, and the round itself on
// small all-integer models whose every pooled cut is checked by the shared
// oracle.
#include <algorithm>
#include <functional>
#include <random>

#include "mip/cuts/cut_basis.h"
#include "mip/data/lpdata_activity.h"
#include "mip/cuts/cut_switch_links.h"
#include "mip/pool/cgraph.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

TEST(BasisRound, FractionalityThresholdFollowsTheIntegralityTolerance) {
  struct Case { double inttol, want; } cases[] = {{1e-6, 0.001}, {1e-3, 0.01}, {1e-9, 0.001}, {5e-5, 0.005}};
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(basis_frac_tol(c.inttol), c.want) << c.inttol;
}

TEST(BasisRound, RoundedMultipliersStayOnTheirValidSide) {
  struct Case { double y; int kind; double D, E; } cases[] = {
      {2.4, -1, 0.4, 0.6},   {2.4, 1, -0.6, -0.4}, {2.4, 0, 2.4, 2.4},
      {-1.3, -1, 0.7, 0.3},  {-1.3, 1, -0.3, -0.7},
      // Within the rounding tolerance of 3: no part of the wrong sign.
      {3.0000005, -1, 5e-7, 0.0}, {3.0000005, 1, 0.0, -5e-7}, {2.9999995, -1, 0.0, 5e-7},
  };
  for (const Case &c : cases) {
    double D = 0, E = 0;
    ru_rd_multipliers(c.y, c.kind, 1e-6, 1e-10, &D, &E);
    EXPECT_NEAR(D, c.D, 1e-12) << c.y << " kind " << c.kind;
    EXPECT_NEAR(E, c.E, 1e-12) << c.y << " kind " << c.kind;
    if (c.kind == -1) {
      EXPECT_TRUE(D >= 0 && E >= 0);
    }
    if (c.kind == 1) {
      EXPECT_TRUE(D <= 0 && E <= 0);
    }
  }
}

class BasisRoundTest : public CutTest {
 protected:
  // Made-up knapsacks: 2 to 4 rows sum a_ij x_j + s >= b_i over 5 to 7
  // binaries x and the make-up column s (last), which costs 1 a unit
  // against the binaries' cents.
  static DenseMip made_up_knapsacks(std::mt19937 &rng) {
    std::uniform_int_distribution<int> coef(20, 99), nrows(2, 4), nbin(5, 7);
    const int n = nbin(rng) + 1, m = nrows(rng), s = n - 1;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), 'G', 0};
      double sum = 0;
      for (int j = 0; j < s; ++j) r.coef[j] = coef(rng), sum += r.coef[j];
      r.coef[s] = 1;
      r.rhs = std::floor(sum * 0.6) + 0.5;
      rows.push_back(r);
    }
    std::vector<double> c(n, 1.0);
    for (int j = 0; j < s; ++j) c[j] = 0.01 * (1 + j % 3);
    DenseMip d = make_dense_mip(n, 0, 1, rows, c);
    d.ub[s] = 1e4;
    return d;
  }

  // d in a fresh model (the make-up column continuous), its relaxation
  // solved: whether a binary is fractional at the point.
  bool load_with_fractional_binary(const DenseMip &d) {
    const int s = d.n - 1;
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d, std::string(s, 'B') + "C");
    if (testing::Test::HasFatalFailure()) return false;
    if (int st = solve_relaxation(); st != 1 && st != 2) return false;
    int frac = 0;
    for (int j = 0; j < s; ++j) frac += std::fabs(b_.relax.x[j] - std::nearbyint(b_.relax.x[j])) > 0.1;
    return frac > 0;
  }

  // Root relaxation, cut arrays, then one basis round at min score `ms`;
  // the derived bounds land in bounds_.
  int round(double ms) {
    EXPECT_EQ(solve_relaxation(), 2);
    cg_ = cutgenar{};
    EXPECT_EQ(setup_cutgenar(&cg_, &ctx_, 100), 1);
    cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
    bounds_ = bound_list{};
    cg_.bounds = &bounds_;
    load_lb_ub_rhs(&ctx_, &cg_);
    if (before_round_) before_round_();
    cut_stats st{};
    int added = 0, last = 0;
    cut_buffers bufs{};
    last_ = 0;
    std::vector<double> lb0(b_.lb, b_.lb + b_.lp.n), x0(b_.relax.x, b_.relax.x + b_.lp.n);
    EXPECT_EQ(new_basis_gomory_cuts(&ctx_, &cg_, 100, &added, ms, &bufs, &st, &last, 4096, control_),
              0);
    // The lent column marks are zero again; bounds and point as they were
    // (apart from bounds the funnel applied for one-term cuts).
    for (int j = 0; j < b_.lp.n; ++j) {
      EXPECT_EQ(cg_.col_scratch[j], 0);
      EXPECT_GE(b_.lb[j], lb0[j]);
      if (same_point_) {
        EXPECT_EQ(b_.relax.x[j], x0[j]);
      }
    }
    if (cg_.ivlb_coef == lb_coef_.data()) cg_.ivlb_coef = own_lb_coef_;  // the test's table goes back
    delete_cutgenar(&cg_);
    last_ = last;
    EXPECT_EQ(st.gomory_cuts + static_cast<int>(st.flow_basis_cuts + st.clique_cuts), added);
    flow_ += st.flow_basis_cuts;
    return added;
  }
  // Every derived bound keeps every integer point of d.
  void expect_bounds_valid(const DenseMip &d) {
    for (const auto &x : oracle_points(d))
      for (int t = 0; t < bounds_.bound_count; ++t) {
        const int key = bounds_.key[t], j = key >= 0 ? key : ~key;
        if (key >= 0) EXPECT_LE(x[j], bounds_.value[t] + 1e-9) << "upper bound of " << j;
        else EXPECT_GE(x[j], bounds_.value[t] - 1e-9) << "lower bound of " << j;
      }
  }
  cutgenar cg_{};
  bound_list bounds_{};
  int last_ = 0;  // last attempt's result of the latest round
  std::function<void()> before_round_;  // runs on the set-up arrays before the round
  std::vector<double> lb_coef_;         // lower-link coefficients lent to the arrays
  double *own_lb_coef_ = nullptr;       // the arrays' own table while lb_coef_ stands in
  int flow_ = 0;                        // flow cuts filed by the rounds of a test
  bool same_point_ = true;              // the round must leave the relaxation point alone
  int control_ = 0;                     // the calling round's time mode
};

TEST_F(BasisRoundTest, BoundsOfAnEquation) {
  // 2 x = 4 with x continuous in [0, 10] at 3: lower 2 from the greatest
  // activity, upper 2 from the least; 2 x = 30 cannot hold.
  DenseMip d = make_dense_mip(2, 0, 10, {{{2, 0}, 'E', 4}}, {1, 1});
  load(d, "CI");
  cg_ = cutgenar{};
  cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
  cg_.bounds = &bounds_;
  const int ind[1] = {0};
  const double a[1] = {2};
  b_.lb[0] = 0, b_.ub[0] = 10;
  EXPECT_EQ(gen_new_bounds_from_basis_row(&ctx_, &cg_, 1, ind, a, 4), 2);
  ASSERT_EQ(bounds_.bound_count, 2);
  EXPECT_EQ(gen_new_bounds_from_basis_row(&ctx_, &cg_, 1, ind, a, 30), -1);
  // An integer column: 3.000001 rounds to 3, 3.2 to 4 (x1 in [0, 10], 2 x1 + x0 = b with x0 in [0, 1]).
  struct Case { double b, want; } cases[] = {{7.000002, 3}, {7.4, 4}};
  for (const Case &c : cases) {
    bounds_ = bound_list{};
    b_.lb[0] = 0, b_.ub[0] = 1, b_.lb[1] = 0, b_.ub[1] = 10;
    const int ind2[2] = {1, 0};
    const double a2[2] = {2, 1};
    gen_new_bounds_from_basis_row(&ctx_, &cg_, 2, ind2, a2, c.b);
    bool found = false;
    for (int t = 0; t < bounds_.bound_count; ++t) {
      if (bounds_.key[t] != ~1) continue;
      found = true;
      EXPECT_EQ(bounds_.value[t], c.want) << c.b;
    }
    EXPECT_TRUE(found) << c.b;
  }
}

TEST_F(BasisRoundTest, BoundsOfEarlierTermsTightenTheLaterOnes) {
  // 2 x + y = 3 with x integer in [0, 5], y continuous in [0, 10]: x <= 1
  // (1.5 rounded down) takes 8 off the greatest activity, which then puts
  // y at 1 or above; y <= 3 from the least activity.
  DenseMip d = make_dense_mip(2, 0, 10, {{{2, 1}, 'E', 3}}, {1, 1});
  load(d, "IC");
  cg_ = cutgenar{};
  cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
  cg_.bounds = &bounds_;
  const auto bound_of = [&](int key) {
    for (int t = 0; t < bounds_.bound_count; ++t)
      if (bounds_.key[t] == key) return bounds_.value[t];
    return std::nan("");
  };
  const int ind[2] = {0, 1};
  const double a[2] = {2, 1};
  for (int left_out : {-1, 0, 1}) {
    bounds_ = bound_list{};
    b_.lb[0] = 0, b_.ub[0] = 5, b_.lb[1] = 0, b_.ub[1] = 10;
    EXPECT_EQ(gen_new_bounds_from_basis_row(&ctx_, &cg_, 2, ind, a, 3, left_out), 3) << left_out;
    EXPECT_EQ(bound_of(0), 1) << left_out;
    EXPECT_EQ(bound_of(~1), 1) << left_out;
    EXPECT_EQ(bound_of(1), 3) << left_out;
  }
  // A left-out column without a finite lower bound leaves the least activity
  // unusable: x + y = 4 with x <= 5 and y in [0, 10] gives x >= -6 and no
  // upper bound below 4 for x.
  bounds_ = bound_list{};
  b_.lb[0] = -1e30, b_.ub[0] = 5, b_.lb[1] = 0, b_.ub[1] = 10;
  ctx_.bnb->ip.intmap[0] = -1;
  const double a1[2] = {1, 1};
  gen_new_bounds_from_basis_row(&ctx_, &cg_, 2, ind, a1, 4, 0);
  EXPECT_EQ(bound_of(~0), -6);
  EXPECT_TRUE(std::isnan(bound_of(0))) << bound_of(0);
}

TEST_F(BasisRoundTest, BoundsThatKeepThePointAreAppliedAtOnce) {
  // With the point at the top node a bound that x keeps moves the search's
  // bounds at once, and only one that cuts x off waits in the list.
  const auto bound_of = [&](int key) {
    for (int t = 0; t < bounds_.bound_count; ++t)
      if (bounds_.key[t] == key) return bounds_.value[t];
    return std::nan("");
  };
  {
    // 2 x = 4, x continuous in [0, 10] at 3: x >= 2 is applied; x <= 2 then
    // meets it and, as x lies above it, is recorded with the change flag.
    DenseMip d = make_dense_mip(2, 0, 10, {{{2, 0}, 'E', 4}}, {1, 1});
    load(d, "CI");
    cg_ = cutgenar{};
    cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
    cg_.bounds = &bounds_;
    const int ind[1] = {0};
    const double a[1] = {2}, x[1] = {3};
    int changed = 0;
    EXPECT_EQ(gen_new_bounds_from_basis_row(&ctx_, &cg_, 1, ind, a, 4, -1, x, &changed), 2);
    EXPECT_EQ(b_.lb[0], 2);
    EXPECT_EQ(b_.ub[0], 10);
    EXPECT_EQ(bounds_.bound_count, 1);
    EXPECT_EQ(bound_of(0), 2);
    EXPECT_EQ(changed, 1);
  }
  // 2 x + y = 3, x integer in [0, 5], y continuous in [0, 1.5], the point
  // (1, 1): x goes to [1, 1] through its integer bounds and the working
  // model, then y to [1, 1]; both leave the net right-hand side, and the
  // row's activity bounds follow.
  DenseMip d = make_dense_mip(2, 0, 5, {{{2, 1}, 'E', 3}}, {1, 1});
  d.ub[1] = 1.5;
  ASSERT_TRUE(fresh_model());
  load(d, "IC");
  classify_rows_and_columns();
  cg_ = cutgenar{};
  setup_generator(&cg_);
  cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
  bounds_ = bound_list{};
  cg_.bounds = &bounds_;
  ASSERT_EQ(cg_.row_rhs[0], 3);
  const int ind[2] = {0, 1};
  const double a[2] = {2, 1}, x[2] = {1, 1};
  int changed = 0;
  EXPECT_EQ(gen_new_bounds_from_basis_row(&ctx_, &cg_, 2, ind, a, 3, -1, x, &changed), 4);
  EXPECT_EQ(bounds_.bound_count, 0);
  EXPECT_EQ(changed, 1);
  const int p = b_.ip.intmap[0];
  EXPECT_EQ(b_.ip.ilb[p], 1);
  EXPECT_EQ(b_.ip.iub[p], 1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(b_.lb[j], 1) << j;
    EXPECT_EQ(b_.ub[j], 1) << j;
    EXPECT_EQ(b_.model->lb[j], 1) << j;
    EXPECT_EQ(b_.model->ub[j], 1) << j;
  }
  EXPECT_DOUBLE_EQ(cg_.row_rhs[0], 0);
  lpdata_activity act{};
  double coef = 0;
  lpdata_setup_rowbounds_irow2(&b_.lp, b_.rhs, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb, b_.ip.iub, 0,
                               nullptr, -1, &act, &coef);
  EXPECT_DOUBLE_EQ(b_.lp.row_minres[0], act.minres);
  EXPECT_DOUBLE_EQ(b_.lp.row_maxres[0], act.maxres);
  delete_cutgenar(&cg_);
  // Below the top node the same row only fills the list, and the change
  // flag still tells of a bound that fixes its column or cuts the point
  // off: with y in [0, 10] the row gives x <= 1, y in [1, 3], which the
  // point (1, 1) keeps and (1.5, 0) does not.
  struct Case {
    double yub, x0, x1;
    int bounds, changed;
  } cases[] = {{1.5, 1, 1, 4, 1}, {10, 1, 1, 3, 0}, {10, 1.5, 0, 3, 1}};
  for (const Case &c : cases) {
    DenseMip dc = d;
    dc.ub[1] = c.yub;
    ASSERT_TRUE(fresh_model());
    load(dc, "IC");
    cg_ = cutgenar{};
    cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
    bounds_ = bound_list{};
    cg_.bounds = &bounds_;
    ctx_.cur_depth = 2;
    changed = 0;
    const double xc[2] = {c.x0, c.x1};
    EXPECT_EQ(gen_new_bounds_from_basis_row(&ctx_, &cg_, 2, ind, a, 3, -1, xc, &changed), c.bounds)
        << c.yub << " " << c.x0;
    ctx_.cur_depth = 0;
    EXPECT_EQ(bounds_.bound_count, c.bounds) << c.yub << " " << c.x0;
    EXPECT_EQ(b_.ub[0], 5);
    EXPECT_EQ(changed, c.changed) << c.yub << " " << c.x0;
  }
}

TEST_F(BasisRoundTest, SourceColumnBoundsItselfOnlyWithinModerateBounds) {
  // 1000 z - x = 500.5, x continuous in [0, 150000] at its upper bound, z
  // integer in [0, u] at 150.5005 (maximised). z's tableau row bounds z to
  // [1, 150] (the lower bound is applied at once, the upper one cuts the
  // point off) while u stays within 1e5; a wider z takes no bounds from it.
  struct Case {
    double u;
    bool bounded;
  } cases[] = {{5e4, true}, {2e5, false}};
  for (const Case &c : cases) {
    DenseMip d = make_dense_mip(2, 0, 1, {{{-1, 1000}, 'E', 500.5}}, {0, -1});
    d.ub[0] = 150000, d.ub[1] = c.u;
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(d, "CI");
    ASSERT_FALSE(HasFatalFailure());
    round(1e-4);
    EXPECT_EQ(b_.lb[1], c.bounded ? 1.0 : 0.0) << c.u;
    bool upper = false;
    for (int t = 0; t < bounds_.bound_count; ++t)
      upper |= bounds_.key[t] == 1 && bounds_.value[t] == 150;
    if (c.bounded) {
      EXPECT_TRUE(upper) << c.u;
    }
  }
}

TEST_F(BasisRoundTest, DerivedBoundsKeepEverySampledPointOfTheEquation) {
  // Random equations a x = b over integer and continuous columns, b taken at
  // a point of the box (integral where it must be, often at a bound): every
  // bound derived from the equation keeps that point, and the equation is
  // never found infeasible. Every other trial hands the point to the
  // derivation, which then applies its bounds at once: the point stays
  // inside them and nothing cuts it off.
  const int n = 6;
  DenseMip d =
      make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'E', 0}}, std::vector<double>(n, 1.0));
  load(d, "IICCIC");
  cg_ = cutgenar{};
  cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
  cg_.bounds = &bounds_;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> lo(-4, 2), width(0, 6), pick(0, 3), left(-1, n - 1);
  std::uniform_int_distribution<int> icoef(-3, 3);
  std::uniform_real_distribution<double> unit(0, 1);
  const double fracs[] = {1, 0.5, 1.7, 0.25, 3};
  int derived = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<double> x(n), a(n);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) {
      ind[j] = j;
      const bool integer = b_.ip.intmap[j] >= 0;
      b_.lb[j] = lo(rng), b_.ub[j] = b_.lb[j] + width(rng);
      if (!integer && pick(rng) == 0) b_.ub[j] = 1e30;
      const double top = b_.ub[j] < 1e29 ? b_.ub[j] : b_.lb[j] + 10;
      if (integer) {
        x[j] = b_.lb[j] + std::floor(unit(rng) * (top - b_.lb[j] + 1));
        x[j] = std::fmin(x[j], top);
      } else {
        const int p = pick(rng);
        x[j] = p == 0 ? b_.lb[j] : p == 1 ? top : b_.lb[j] + unit(rng) * (top - b_.lb[j]);
      }
      a[j] = icoef(rng) * fracs[trial % 5 == 0 ? 0 : pick(rng)];
      if (!integer && trial % 3 == 0) a[j] = icoef(rng) * unit(rng);
    }
    double rhs = 0;
    for (int j = 0; j < n; ++j) rhs += a[j] * x[j];
    bounds_ = bound_list{};
    const bool apply = trial % 2 == 1;
    for (int j = 0; j < n && apply; ++j) {
      // The integer bounds and the working model's as the search keeps them.
      if (const int p = b_.ip.intmap[j]; p >= 0)
        b_.ip.ilb[p] = static_cast<int>(b_.lb[j]), b_.ip.iub[p] = static_cast<int>(b_.ub[j]);
      ZQmodifyLowerBounds(b_.model, 1, &j, &b_.lb[j]);
      ZQmodifyUpperBounds(b_.model, 1, &j, &b_.ub[j]);
    }
    const std::vector<double> lb0(b_.lb, b_.lb + n), ub0(b_.ub, b_.ub + n);
    int changed = 0;
    const int r = gen_new_bounds_from_basis_row(&ctx_, &cg_, n, ind.data(), a.data(), rhs,
                                                left(rng), apply ? x.data() : nullptr, &changed);
    ASSERT_GE(r, 0) << "trial " << trial;
    derived += r;
    for (int j = 0; j < n; ++j) {
      const double tol = 1e-7 * (1 + std::fabs(x[j]));
      if (!apply) {
        ASSERT_EQ(b_.lb[j], lb0[j]);
        ASSERT_EQ(b_.ub[j], ub0[j]);
      }
      ASSERT_GE(x[j], b_.lb[j] - tol) << "trial " << trial << " lower of " << j;
      ASSERT_LE(x[j], b_.ub[j] + tol) << "trial " << trial << " upper of " << j;
    }
    for (int t = 0; t < bounds_.bound_count; ++t) {
      const int key = bounds_.key[t], j = key >= 0 ? key : ~key;
      const double tol = 1e-7 * (1 + std::fabs(x[j]));
      if (key >= 0)
        ASSERT_LE(x[j], bounds_.value[t] + tol) << "trial " << trial << " upper of " << j;
      else
        ASSERT_GE(x[j], bounds_.value[t] - tol) << "trial " << trial << " lower of " << j;
    }
  }
  EXPECT_GT(derived, 2000);
}

TEST_F(BasisRoundTest, SlackBoundShrinksToTheDerivedOne) {
  // Row 0 x0 + x1 >= 1 has its slack s = 1 - x0 - x1 in [-5, 0]; the
  // equation s - x0 = -2 with x0 in [0, 3] puts s at -2 or above: the slack
  // bound becomes 2.
  DenseMip d = make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 1}}, {1, 1});
  load(d, "CI");
  cg_ = cutgenar{};
  cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
  cg_.bounds = &bounds_;
  double *own = b_.row_slack_ub;  // set up by the search's start; lent here
  std::vector<double> slack_ub{5};
  b_.row_slack_ub = slack_ub.data();
  const int ind[2] = {0, 2};
  const double a[2] = {-1, 1};
  EXPECT_GE(gen_new_bounds_from_basis_row(&ctx_, &cg_, 2, ind, a, -2), 0);
  EXPECT_DOUBLE_EQ(slack_ub[0], 2);
  b_.row_slack_ub = own;
}

TEST_F(BasisRoundTest, TableauRowOfABasicColumnIsItsUnitRow) {
  DenseMip d = make_dense_mip(3, 0, 4, {{{3, 2, 4}, 'L', 9.5}, {{1, -1, 2}, 'G', 1.5}}, {-3, -2, -5});
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  std::vector<int> cbas(3), rbas(2), rows(4);
  std::vector<double> y(4);
  ASSERT_EQ(ZQgetBasis(model_, cbas.data(), rbas.data()), 0);
  for (int j = 0; j < 3; ++j) {
    if (cbas[j] < 0) continue;
    int nz = 0;
    ASSERT_EQ(find_Byei(&ctx_, cbas[j], -1, &nz, rows.data(), y.data()), 0);
    // y times the column of every basic column is its unit entry.
    for (int k = 0; k < 3; ++k) {
      if (cbas[k] < 0) continue;
      double s = 0;
      for (int t = 0; t < nz; ++t) s += y[t] * d.at(rows[t], k);
      EXPECT_NEAR(s, k == j ? 1.0 : 0.0, 1e-9) << j << " " << k;
    }
  }
}

TEST_F(BasisRoundTest, RoundLeavesTheSolverLimitsAsTheyWere) {
  // min -x - 1.1 y, 2x + 2y <= 3: y = 1.5 is basic and fractional.
  DenseMip d = make_dense_mip(2, 0, 2, {{{2, 2}, 'L', 3}}, {-1, -1.1});
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 1234.5);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, 3e-7);
  ZQfreeSolverMemory(model_);  // the factorisation is rebuilt from the stored basis
  cg_ = cutgenar{};
  ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 100), 1);
  cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
  bounds_ = bound_list{};
  cg_.bounds = &bounds_;
  load_lb_ub_rhs(&ctx_, &cg_);
  cut_stats st{};
  int added = 0, last = 0;
  cut_buffers bufs{};
  EXPECT_EQ(new_basis_gomory_cuts(&ctx_, &cg_, 100, &added, 1e-4, &bufs, &st, &last, 4096), 0);
  delete_cutgenar(&cg_);
  // The cut x + 2y <= 2 loses x (at 0) and becomes the bound y <= 1, left
  // to the derived-bound list (the loop applies it and re-solves).
  EXPECT_EQ(added, 0);
  EXPECT_EQ(b_.ub[1], 2.0);
  bool y_le_1 = false;
  for (int t = 0; t < bounds_.bound_count; ++t) y_le_1 |= bounds_.key[t] == 1 && bounds_.value[t] == 1.0;
  EXPECT_TRUE(y_le_1);
  double v = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, &v);
  EXPECT_EQ(v, 1234.5);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &v);
  EXPECT_EQ(v, 3e-7);
  expect_pool_valid();
}

TEST_F(BasisRoundTest, RandomModelsLoseNoIntegerPoint) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coef(-4, 9), cost(-9, 3), nrows(1, 3), ncols(3, 5);
  int filed = 0;
  for (int trial = 0; trial < 80; ++trial) {
    const int n = ncols(rng), m = nrows(rng);
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), 'L', 0};
      double s = 0;
      for (int j = 0; j < n; ++j) r.coef[j] = coef(rng), s += std::max(0.0, r.coef[j]);
      r.rhs = std::floor(s * 1.2) + (trial % 2 ? 0.5 : 0.0);
      if (i == 1) r.sense = 'G', r.rhs = -r.rhs / 3;
      rows.push_back(r);
    }
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    DenseMip d = make_dense_mip(n, 0, 3, rows, c);
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d);
    if (testing::Test::HasFatalFailure()) return;
    // Integer rows with integral right-hand sides have integral slacks (as
    // the row classification marks them): the rounded combinations apply.
    for (int i = 0; i < m && trial % 2 == 0; ++i)
      if (n + i < b_.ip.map_cap && d.rhs[i] == std::trunc(d.rhs[i])) b_.ip.intmap[n + i] = i;
    if (int st = solve_relaxation(); st != 1 && st != 2) continue;
    filed += round(1e-4);
    expect_pool_valid();
    expect_bounds_valid(d);
    if (last_ == -2) {
      EXPECT_FALSE(oracle_optimum(d).has_value()) << "trial " << trial;
    }
  }
  EXPECT_GT(filed, 10);
}

// Models of knapsack rows that one continuous column s makes up for:
// sum a_ij x_j + s >= b_i over binaries, s paid in full. A tableau row of a
// fractional binary is an equation: its Gomory cut read as >= is often not
// violated at all where the one read as <= is, so every such model must get
// a violated cut from the round, and every cut must keep every point.
TEST_F(BasisRoundTest, TableauRowsOfMadeUpKnapsacksGiveViolatedCuts) {
  std::mt19937 rng(11);
  int models = 0, cut_models = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const DenseMip d = made_up_knapsacks(rng);
    const int n = d.n;
    const bool fractional = load_with_fractional_binary(d);
    if (testing::Test::HasFatalFailure()) return;
    if (!fractional) continue;
    ++models;
    round(1e-4);  // solves the relaxation again and leaves its point in b_.relax.x
    expect_pool_valid();
    const std::vector<double> x0(b_.relax.x, b_.relax.x + n);
    bool violated = false;
    for (const pooled_cut &p : pooled_cuts()) {
      double act = 0;
      for (int j = 0; j < n; ++j) act += p.coef[j] * x0[j];
      violated = violated || (p.sense == 'L' ? act > p.rhs + 1e-6 : act < p.rhs - 1e-6);
    }
    cut_models += violated;
    EXPECT_TRUE(violated) << "trial " << trial;
  }
  EXPECT_GE(models, 20);
  EXPECT_EQ(cut_models, models);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(BasisRoundTest, AllIntegerRowWithFractionalRightHandSideEndsTheRound) {
  // 2 x1 + 4 x2 = 3.5 over integers: the tableau row x1 + 2 x2 = 1.75 holds no integer point.
  DenseMip d = make_dense_mip(2, 0, 3, {{{2, 4}, 'E', 3.5}}, {1, 5});  // x1 = 1.75 basic
  load(d);
  round(1e-4);
  EXPECT_EQ(last_, -2);
}

TEST_F(BasisRoundTest, BelowTheRootTheProofClosesOnlyTheNode) {
  // The same row at a node: the round reports the node empty, while the
  // search state, the MIP status and the conflict graph stay as they were.
  DenseMip d = make_dense_mip(2, 0, 3, {{{2, 4}, 'E', 3.5}}, {1, 5});
  load(d);
  ctx_.cur_depth = 1;
  const int state = b_.bnb_status;
  const void *graph = b_.cgraph;
  int mip_status = -1, mip_status_after = -1;
  ZQgetIntInfo(model_, ZQ_IINFO_MIP_STATUS, &mip_status);
  round(1e-4);
  EXPECT_EQ(last_, -2);
  EXPECT_EQ(b_.bnb_status, state);
  EXPECT_EQ(b_.cgraph, graph);
  ZQgetIntInfo(model_, ZQ_IINFO_MIP_STATUS, &mip_status_after);
  EXPECT_EQ(mip_status_after, mip_status);
}

TEST_F(BasisRoundTest, ColumnsSwitchedByBinariesGiveValidCuts) {
  // y1, y2 binary; x1, x2 continuous in [0, 10] with x = 0 or w <= x <= 10
  // when its binary is on (w = 4 and 3), and a demand x1 + x2 >= 5. The
  // linked continuous columns are candidates of their own; every cut must
  // keep every point of the mixed set.
  int total = 0;
  // Demand 2 puts x1 between 0 and w (x1 = 2, y1 = 0.2).
  for (double demand : {2.0, 5.0, 7.0, 12.0}) {
    SCOPED_TRACE(demand);
    TearDown();
    SetUp();
    DenseMip d = make_dense_mip(4, 0, 1,
                                {{{-10, 0, 1, 0}, 'L', 0},
                                 {{-4, 0, 1, 0}, 'G', 0},
                                 {{0, -10, 0, 1}, 'L', 0},
                                 {{0, -3, 0, 1}, 'G', 0},
                                 {{0, 0, 1, 1}, 'G', demand}},
                                {10, 8, 1, 1.5});
    d.ub[2] = d.ub[3] = 10;
    load(d, "BBCC");
    const double w[2] = {4, 3};
    before_round_ = [&] {
      lb_coef_.assign(4, 0.0);
      for (int k = 0; k < 2; ++k) {
        cg_.ivub_link[2 + k] = cg_.ivlb_link[2 + k] = k + 1;  // both links on y_k
        lb_coef_[2 + k] = w[k];
      }
      own_lb_coef_ = cg_.ivlb_coef;
      cg_.ivlb_coef = lb_coef_.data();
    };
    const int filed = round(1e-4);
    total += filed;
    for (const pooled_cut &p : pooled_cuts()) {
      int lost = 0;
      for (int y1 = 0; y1 < 2; ++y1)
        for (int y2 = 0; y2 < 2; ++y2) {
          MixedRow row{{0, 0, 1, 1}, 'G', demand, {double(y1), double(y2), y1 * w[0], y2 * w[1]},
                       {double(y1), double(y2), 10.0 * y1, 10.0 * y2}, "IICC"};
          lost += mixed_row_lost(row, p.coef, p.sense == 'G' ? -1 : 1, p.rhs, 1e-7);
        }
      EXPECT_EQ(lost, 0) << "cut of rhs " << p.rhs;
    }
  }
  EXPECT_GT(total, 0);
  EXPECT_GT(flow_, 0);  // the switched columns' rows give flow cuts
}

// A cut of the rounded multipliers over 5 x1 + 4 x2 <= 6 (an integral
// slack), x1 in [0, 3] basic at 0.4 and x2 at its upper bound 1: the row
// implies no bound that cuts the point off (x1 may rise to 1.2 as x2
// falls), so the round files the strong cut x1 + x2 <= 1.
TEST_F(BasisRoundTest, RoundedMultiplierCutOfARowWithoutCuttingBoundsIsStrong) {
  DenseMip d = make_dense_mip(3, 0, 3, {{{0, 5, 4}, 'L', 6}}, {-2, -6, -8});
  d.ub[2] = 1;
  load(d);
  if (testing::Test::HasFatalFailure()) return;
  b_.ip.intmap[3] = 0;  // the row's slack is integral
  ASSERT_EQ(solve_relaxation(), 2);
  ASSERT_GE(round(1e-4), 1);
  expect_pool_valid();
  bool found = false;
  for (const pooled_cut &p : pooled_cuts()) {
    const double s = p.sense == 'G' ? -1.0 : 1.0;  // as a <= row
    found = found || (std::fabs(s * p.coef[0]) < 1e-9 && std::fabs(s * p.coef[1] - 1) < 1e-9 &&
                      std::fabs(s * p.coef[2] - 1) < 1e-9 && std::fabs(s * p.rhs - 1) < 1e-9);
  }
  EXPECT_TRUE(found);
}

TEST_F(BasisRoundTest, ColumnNeedingTwoBinariesTakesBothTableauRows) {
  // s <= 10 y1, s <= 10 y2, y1 + y2 <= 1, min -3 s + 10 y1 + 10 y2: the
  // relaxation has y1 = y2 = 0.5 and s = 5, every integer point s = 0. The
  // sum of the two binaries' tableau rows gives the switch-binaries flow cut.
  DenseMip d = make_dense_mip(3, 0, 1,
                              {{{-10, 0, 1}, 'L', 0}, {{0, -10, 1}, 'L', 0}, {{1, 1, 0}, 'L', 1}},
                              {10, 10, -3});
  d.ub[2] = 10;
  load(d, "BBC");
  bnb_setup_switch_links(&b_);
  ASSERT_NE(b_.vub_bin1, nullptr);
  round(1e-4);
  expect_pool_valid();
  expect_bounds_valid(d);
  // The flow cut, or its single term s <= 0 as a derived bound.
  bool separates = false;
  for (int t = 0; t < bounds_.bound_count; ++t) separates |= bounds_.key[t] == 2 && bounds_.value[t] < 5;
  for (const pooled_cut &p : pooled_cuts()) {
    const double act = p.coef[0] * 0.5 + p.coef[1] * 0.5 + p.coef[2] * 5;
    separates = separates || (p.coef[2] > 0 && (p.sense == 'G' ? act < p.rhs - 1e-6 : act > p.rhs + 1e-6));
  }
  EXPECT_TRUE(separates);
}

TEST_F(BasisRoundTest, BinaryRowsImplyOnlyTrueConflicts) {
  // Random binary models with a conflict graph at hand: every edge the round
  // adds joins two literals that no integer point makes both true, and every
  // pooled cut (clique cuts included) keeps every point.
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> coef(-5, 9), cost(-9, 2);
  int edges = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 5;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 2; ++i) {
      DenseRow r{std::vector<double>(n), 'L', 0};
      double s = 0;
      for (int j = 0; j < n; ++j) r.coef[j] = coef(rng), s += std::max(0.0, r.coef[j]);
      r.rhs = std::floor(s * 0.6);
      rows.push_back(r);
    }
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    DenseMip d = make_dense_mip(n, 0, 1, rows, c);
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d);
    if (testing::Test::HasFatalFailure()) return;
    if (int st = solve_relaxation(); st != 1 && st != 2) continue;
    cgraph *g = cgraph_create(n, n + 1000);
    ASSERT_NE(g, nullptr);
    void *before = b_.cgraph;
    b_.cgraph = g;
    // Every third model at a node: node bounds imply nothing for the graph.
    const bool at_node = trial % 3 == 2;
    if (at_node) ctx_.cur_depth = 1;
    round(1e-4);
    b_.cgraph = before;
    const auto points = oracle_points(d);
    std::vector<int> adj(2 * n + 1000);
    for (int p = 0; p < 2 * n; ++p) {
      int cnt = 0;
      cgraph_get_adj_edges(g, p, &cnt, adj.data());
      if (at_node) {
        EXPECT_EQ(cnt, 0) << "trial " << trial << ": an edge from node bounds";
      }
      for (int t = 0; t < cnt; ++t) {
        const int q = adj[t];
        ++edges;
        const auto holds = [&](const std::vector<double> &x, int lit) {
          return lit < n ? x[lit] == 1.0 : x[lit - n] == 0.0;
        };
        for (const auto &x : points)
          EXPECT_FALSE(holds(x, p) && holds(x, q)) << "trial " << trial << " edge " << p << "-" << q;
      }
    }
    cgraph_destroy(&g);
    expect_pool_valid();
  }
  EXPECT_GT(edges, 5);
}

TEST_F(BasisRoundTest, RepeatedRoundsKeepThePoolAndTheCountersInStep) {
  // Rounds one after the other on random models: from the second round on
  // the pooled basis cuts outnumber the rows, so the root clean-up tightens
  // (and may delete) pooled cuts between rounds. After every round the
  // count matches the pool's basis cuts, the term counter covers their terms
  // and no integer point is lost.
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> coef(-3, 8), cost(-9, 2);
  int cleanups = 0;
  same_point_ = false;  // the clean-up re-solves
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 6;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 2; ++i) {
      DenseRow r{std::vector<double>(n), 'L', 0};
      double s = 0;
      for (int j = 0; j < n; ++j) r.coef[j] = coef(rng), s += std::max(0.0, r.coef[j]);
      r.rhs = std::floor(s * 0.7) + 0.5;
      rows.push_back(r);
    }
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    DenseMip d = make_dense_mip(n, 0, 2, rows, c);
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d);
    if (testing::Test::HasFatalFailure()) return;
    if (int st = solve_relaxation(); st != 1 && st != 2) continue;
    for (int pass = 0; pass < 3; ++pass) {
      const bool dense = ctx_.basis_cut_nnz > b_.lp.m * 4 * b_.addcutper / 3;
      round(1e-4);
      cleanups += dense;
      int count = 0, nnz = 0;
      for (const pooled_cut &p : pooled_cuts()) {
        if (!(p.flags & CP_FLAG_BASIS)) continue;
        ++count;
        for (double v : p.coef) nnz += v != 0.0;
      }
      EXPECT_EQ(ctx_.basis_cut_count, count) << "trial " << trial << " pass " << pass;
      // Terms are counted as filed; tightening may drop some of them since.
      EXPECT_GE(ctx_.basis_cut_nnz, nnz) << "trial " << trial << " pass " << pass;
      expect_pool_valid();
      if (last_ < 0) break;
      if (int st = solve_relaxation(); st != 1 && st != 2) break;
    }
  }
  EXPECT_GT(cleanups, 5);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The basis the model holds may be another relaxation's by the time the
// round runs (a heuristic's or probing's solve after the point's): here the
// optimal basis for another objective, under which the binaries sit at
// their bounds. The round must see that the basis is not the point's and
// solve again rather than read tableau rows of the wrong vertex; on the
// made-up knapsack models it then files a violated cut as it does on the
// point's own basis.
TEST_F(BasisRoundTest, RoundOnAnotherRelaxationsBasisSolvesAgain) {
  std::mt19937 rng(29);
  int models = 0, cut_models = 0;
  same_point_ = false;  // the round may move to the re-solved point
  for (int trial = 0; trial < 30; ++trial) {
    const DenseMip d = made_up_knapsacks(rng);
    const int n = d.n, m = d.m, s = n - 1;
    const std::vector<double> &c = d.cost;
    const bool fractional = load_with_fractional_binary(d);
    if (testing::Test::HasFatalFailure()) return;
    if (!fractional) continue;
    ++models;
    before_round_ = [&] {
      // Every binary at 1, the make-up column at 0: another vertex.
      std::vector<int> cols(n);
      std::vector<double> other(n, -1.0);
      for (int j = 0; j < n; ++j) cols[j] = j;
      other[s] = 1.0;
      ASSERT_EQ(ZQmodifyObjective(model_, n, cols.data(), other.data()), 0);
      int st = 0;
      bnb_optimizeLP(&b_, &st, 2, -1e30, 0);
      ASSERT_EQ(ZQmodifyObjective(model_, n, cols.data(), c.data()), 0);
      std::vector<int> cb(n), rb(m);
      ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
      EXPECT_FALSE(basis_fits_point(&b_, &cg_, cb.data(), rb.data(), b_.relax.x));
    };
    round(1e-4);
    before_round_ = nullptr;
    expect_pool_valid();
    const std::vector<double> x(b_.relax.x, b_.relax.x + n);
    bool violated = false;
    for (const pooled_cut &p : pooled_cuts()) {
      double act = 0;
      for (int j = 0; j < n; ++j) act += p.coef[j] * x[j];
      violated = violated || (p.sense == 'L' ? act > p.rhs + 1e-6 : act < p.rhs - 1e-6);
    }
    cut_models += violated;
    EXPECT_TRUE(violated) << "trial " << trial;
  }
  EXPECT_GE(models, 10);
  EXPECT_EQ(cut_models, models);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// At the root the round does not start while the pooled basis cuts are
// dense (many terms per cut against the rows), unless the calling round
// says so by a negative time mode: then it runs as usual.
TEST_F(BasisRoundTest, DensePooledBasisCutsStopTheRootRoundUnlessTheCallerSkipsTheTest) {
  std::mt19937 rng(59);
  int models = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const DenseMip d = made_up_knapsacks(rng);
    const bool fractional = load_with_fractional_binary(d);
    if (testing::Test::HasFatalFailure()) return;
    if (!fractional) continue;
    ++models;
    b_.in_tree = 1;  // no root clean-up of the (made-up) dense pool first
    for (const int control : {0, -1}) {
      ctx_.basis_cut_count = 1, ctx_.basis_cut_nnz = 60 + 10 * b_.lp.m;
      control_ = control;
      const int added = round(1e-4);
      if (control >= 0) {
        EXPECT_EQ(added, 0) << "trial " << trial;
      } else {
        EXPECT_GT(added, 0) << "trial " << trial;
      }
      expect_pool_valid();
    }
    control_ = 0;
    b_.in_tree = 0;
  }
  EXPECT_GE(models, 8);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A nested search leaves the round at once while the pooled basis cuts are
// dense, even when the calling round skips the root's density test; with a
// sparse pool it runs.
TEST_F(BasisRoundTest, NestedSearchAddsNoBasisCutsToADensePool) {
  std::mt19937 rng(59);
  int models = 0, sparse_added = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const DenseMip d = made_up_knapsacks(rng);
    const bool fractional = load_with_fractional_binary(d);
    if (testing::Test::HasFatalFailure()) return;
    if (!fractional) continue;
    ++models;
    b_.in_tree = 1, b_.nested = 1, control_ = -1;
    ctx_.basis_cut_count = 1, ctx_.basis_cut_nnz = 110 + 10 * b_.lp.m;
    EXPECT_EQ(round(1e-4), 0) << "trial " << trial;
    ctx_.basis_cut_count = 0, ctx_.basis_cut_nnz = 0;
    sparse_added += round(1e-4);
    expect_pool_valid();
    b_.in_tree = 0, b_.nested = 0, control_ = 0;
  }
  EXPECT_GE(models, 8);
  EXPECT_GT(sparse_added, 0);
}

// The objective's one column z (integer, at 2.5 under z <= 2.5) is tried
// first; its row bounds it by z <= 2, below the point. A round under its
// stop tests (a nested search applies them from the first candidate on)
// then ends before the binary y (y1 + y2 >= 1.5) gets its bound y >= 1;
// with a second objective column, or outside a nested search, y gets it.
TEST_F(BasisRoundTest, BoundOnTheOneObjectiveColumnBelowThePointStopsTheRound) {
  struct Case {
    bool nested;
    double w_cost;  // cost of an otherwise idle binary: 0 leaves z the one objective column
    int bounds;
  } cases[] = {{true, 0, 1}, {true, 1e-3, 2}, {false, 0, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "nested " << c.nested << " w cost " << c.w_cost);
    DenseMip d = make_dense_mip(5, 0, 1, {{{1, 0, 0, 0, 0}, 'L', 2.5}, {{0, 1, 1, 0, 0}, 'G', 1.5}},
                                {-1, 0, 0, c.w_cost, 0});
    d.ub[0] = 10;
    ASSERT_TRUE(fresh_model());
    load(d, "IBBBB");
    ASSERT_FALSE(HasFatalFailure());
    b_.nested = c.nested ? 1 : 0;
    round(1e-4);
    b_.nested = 0;
    EXPECT_EQ(bounds_.bound_count, c.bounds);
    bool z_bound = false;
    for (int t = 0; t < bounds_.bound_count; ++t)
      z_bound |= bounds_.key[t] == 0 && bounds_.value[t] == 2;
    EXPECT_TRUE(z_bound);
  }
}

// max x with 2 x <= 3: the tableau row x + s / 2 = 1.5 of x (at 1.5) has the
// Gomory cut s >= 1, which is x <= 1 over the structural column. With x's
// upper bound beyond 1e5 the row gives no bounds of its own, and the one-
// term cut becomes the derived bound: the row is done with result 2 (no
// row-family or near-row attempt follows). With a moderate upper bound the
// row's own bound x <= 1 cuts the point off first, which ends the row with
// result 2 as well.
TEST_F(BasisRoundTest, OneTermCutOfATableauRowEndsTheRowAsABound) {
  struct Case {
    double ub;
    int last;
  } cases[] = {{2e5, 2}, {10, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ub);
    DenseMip d = make_dense_mip(1, 0, c.ub, {{{2}, 'L', 3}}, {-1});
    ASSERT_TRUE(fresh_model());
    load(d, "I");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(round(1e-4), 0);
    EXPECT_EQ(last_, c.last);
    ASSERT_EQ(bounds_.bound_count, 1);
    EXPECT_EQ(bounds_.key[0], 0);
    EXPECT_EQ(bounds_.value[0], 1);
  }
}

// Below the root the multipliers of rows a tree modification changed go:
// the tableau row of y (at 0.3 under 10 y <= 3, a changed row) keeps none.
// It still counts as an attempt, which gave nothing: after x's row (x at
// 0.5 under 2 x <= 1, bounded to 0 below the point, result 2) the round's
// last result is 0.
TEST_F(BasisRoundTest, TableauRowWithoutMultipliersIsAnAttemptThatGaveNothing) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{2, 0}, 'L', 1}, {{0, 10}, 'L', 3}}, {-1, -1});
  load(d, "BB");
  ASSERT_FALSE(HasFatalFailure());
  b_.lp.rowflags[1] |= 0x80000;
  ctx_.cur_depth = 1;
  round(1e-4);
  ctx_.cur_depth = 0;
  b_.lp.rowflags[1] &= ~0x80000;
  EXPECT_EQ(last_, 0);
  ASSERT_EQ(bounds_.bound_count, 1);
  EXPECT_EQ(bounds_.key[0], 0);
  EXPECT_EQ(bounds_.value[0], 0);
}

// While the search works on one block, only that block's columns are
// sources of tableau rows.
TEST_F(BasisRoundTest, OneBlockAtATimeTakesOnlyItsOwnColumns) {
  std::mt19937 rng(59);
  int models = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const DenseMip d = made_up_knapsacks(rng);
    const bool fractional = load_with_fractional_binary(d);
    if (testing::Test::HasFatalFailure()) return;
    if (!fractional) continue;
    ++models;
    b_.in_tree = 1, control_ = -1;
    std::vector<int> tree_status(3, 0);
    const int cur0 = b_.cur_tree;
    for (const int block : {2, 1}) {
      std::vector<int> col_tree(b_.lp.n, block);
      b_.ntrees = 2, b_.cur_tree = 0, b_.tree_status = tree_status.data();
      b_.col_tree = col_tree.data();
      const int added = round(1e-4);
      b_.ntrees = 0, b_.cur_tree = cur0, b_.tree_status = nullptr, b_.col_tree = nullptr;
      if (block == 2) {
        EXPECT_EQ(added, 0) << "trial " << trial;
      } else {
        EXPECT_GT(added, 0) << "trial " << trial;
      }
    }
    expect_pool_valid();
    b_.in_tree = 0, control_ = 0;
  }
  EXPECT_GE(models, 8);
}

}  // namespace
}  // namespace tarvo_test
