// The row pass on small working records: verdicts and reductions of empty,
// redundant, infeasible and singleton rows, and the replayed optimum of
// models it reduces; and the right-hand sides that the pass loop tightens
// before its sweeps.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_bound_drivers.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_row_pass.h"

namespace {

using tarvo_test::make_dense_mip;

struct Case {
  const char *what;
  tarvo_test::DenseMip d;
  std::vector<bool> ints;
  int result;         // of mip_check_rows
  bool row_removed;   // row 0 deleted
  double lb0, ub0;    // bounds of column 0 after the pass (when it stays)
  bool col0_removed;  // column 0 fixed and removed
};

std::vector<Case> cases() {
  const double ftol = 1e-7;
  std::vector<Case> c;
  c.push_back({"empty equality row, rhs 2 ftol",
               make_dense_mip(1, 0, 5, {{{0}, 'E', 2 * ftol}}),
               {true},
               -1,
               false,
               0,
               5,
               false});
  c.push_back({"empty equality row, rhs ftol / 2",
               make_dense_mip(1, 0, 5, {{{0}, 'E', ftol / 2}}),
               {true},
               1,
               true,
               0,
               5,
               false});
  c.push_back(
      {"less-or-equal row never binding",
       make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}, {{1, -1}, 'G', -0.5}, {{2, 1}, 'L', 2.5}}),
       {true, true},
       1,
       true,
       0,
       1,
       false});
  c.push_back({"greater-or-equal row out of reach",
               make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 2 + 1e-5}}),
               {false, false},
               -1,
               false,
               0,
               1,
               false});
  c.push_back({"singleton row 2x <= 7, integer",
               make_dense_mip(2, 0, 10, {{{2, 0}, 'L', 7}, {{1, 1}, 'L', 12}, {{1, -1}, 'G', -5}}),
               {true, true},
               1,
               true,
               0,
               3,
               false});
  c.push_back({"singleton row 3x >= 7, integer",
               make_dense_mip(2, 0, 10, {{{3, 0}, 'G', 7}, {{1, 1}, 'L', 12}, {{1, -1}, 'G', -5}}),
               {true, true},
               1,
               true,
               3,
               10,
               false});
  c.push_back({"singleton row 2x = 5, integer",
               make_dense_mip(2, 0, 10, {{{2, 0}, 'E', 5}, {{1, 1}, 'L', 12}, {{1, -1}, 'G', -5}}),
               {true, true},
               -1,
               false,
               0,
               10,
               false});
  c.push_back({"singleton row 2x = 5, continuous",
               make_dense_mip(2, 0, 10, {{{2, 0}, 'E', 5}, {{1, 1}, 'L', 12}, {{1, -1}, 'G', -5}}),
               {false, true},
               1,
               true,
               2.5,
               2.5,
               true});
  return c;
}

TEST(RowPass, VerdictsAndReductions) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    MipKernel k(c.d, c.ints, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = mip_check_rows(&k.pd, &k.ps, 3070, 0, 0);
    if (c.result < 0) {
      EXPECT_LT(r, 0);
      continue;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(!k.row_on(0), c.row_removed);
    EXPECT_EQ(k.colcnt[0] < 0, c.col0_removed);
    if (!c.col0_removed) {
      EXPECT_EQ(k.lb[0], c.lb0);
      EXPECT_EQ(k.ub[0], c.ub0);
    }
  }
}

// The verdicts near the feasibility tolerance (1e-7): a less-or-equal row
// whose columns' maximum lies within 1e-6 of the right-hand side takes the
// tolerance doubled, and an equality row that misses by less than five
// tolerances stands. Row 0 holds two continuous columns; row 1 keeps them
// from being singletons.
TEST(RowPass, VerdictsNearTheFeasibilityTolerance) {
  struct Tol {
    const char *what;
    char sense;
    double lb0, ub0, lb1, ub1;
    bool infeasible;
  };
  const Tol cases[] = {
      {"<= missed by 1.5e-7, maximum 7e-7 above the rhs", 'L', 0.50000015, 0.5000002, 0.5,
       0.5000005, false},
      {"<= missed by 2.5e-7, maximum 7e-7 above the rhs", 'L', 0.50000025, 0.5000003, 0.5,
       0.5000004, true},
      {"<= missed by 1.5e-7, maximum far above the rhs", 'L', 0.50000015, 1, 0.5, 1, true},
      {"= missed by 3e-7", 'E', 0.5000003, 0.6, 0.5, 0.6, false},
      {"= missed by 1e-6", 'E', 0.500001, 0.6, 0.5, 0.6, true},
  };
  for (const Tol &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = make_dense_mip(2, 0, 1, {{{1, 1}, c.sense, 1}, {{1, -1}, 'L', 0}});
    d.lb = {c.lb0, c.lb1}, d.ub = {c.ub0, c.ub1};
    MipKernel k(d, {false, false}, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = mip_check_rows(&k.pd, &k.ps, 3070, 0, 0);
    EXPECT_EQ(r < 0, c.infeasible) << r;
    if (!c.infeasible) {
      EXPECT_TRUE(k.row_on(0));
    }
  }
}

// Singleton rows of tiny coefficients on a continuous column in [0, 10]:
// the bound takes the band of a tenth of max(1e-6, ftol) beyond the
// right-hand side, and an equality whose band of values is wider than
// ten times that becomes two bounds without fixing the column.
TEST(RowPass, SingletonRowsOfTinyCoefficients) {
  struct Tiny {
    const char *what;
    double u;
    char sense;
    double rhs, lb, ub;
  };
  const Tiny cases[] = {
      {"1e-6 x <= 3e-6", 1e-6, 'L', 3e-6, 0, 3.1},
      {"1e-6 x >= 3e-6", 1e-6, 'G', 3e-6, 2.9, 10},
      {"1e-7 x = 3e-7", 1e-7, 'E', 3e-7, 2, 4},
  };
  for (const Tiny &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = make_dense_mip(
        2, 0, 10, {{{c.u, 0}, c.sense, c.rhs}, {{1, 1}, 'L', 12}, {{1, -1}, 'G', -5}});
    MipKernel k(d, {false, true}, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    EXPECT_EQ(mip_check_rows(&k.pd, &k.ps, 3070, 0, 0), 1);
    EXPECT_FALSE(k.row_on(0));
    ASSERT_TRUE(k.present(0));
    EXPECT_NEAR(k.lb[0], c.lb, 1e-9);
    EXPECT_NEAR(k.ub[0], c.ub, 1e-9);
  }
}

// The pass loop tightens the right-hand sides once before its sweeps at
// any level: 2 x0 + 2 x1 <= 3 over integers reads 2 x0 + 2 x1 <= 2 (or
// its divided form) even when the level names no stage.
TEST(PassLoop, RightHandSidesTightenedAtAnyLevel) {
  const auto d = make_dense_mip(2, 0, 5, {{{2, 2}, 'L', 3}}, {-1, -1});
  MipKernel k(d, {true, true}, 16);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  const mip_pre_opts o{0, 0, 0, -1.0};
  bt_state bt;
  ASSERT_EQ(mip_pre_loop(&k.pd, &k.ps, &o, lt_get_realtime(), &bt, 1, nullptr), 1);
  double a = 0.0;
  for (auto [j, v] : k.row(0))
    if (j == 0) a = v;
  ASSERT_GT(a, 0.0);
  EXPECT_DOUBLE_EQ(k.rhs[0] / a, 1.0);
}

// A nonlinear row whose columns are all fixed is left to the nonlinear
// code: its linear part alone (1 + 1 = 5 here) must not read as an
// infeasible row, and the row stays nonlinear; the linear rows beside it
// are reduced as usual.
TEST(RowPass, NonlinearRowsWithFixedColumnsAreLeftAlone) {
  const auto d = make_dense_mip(3, 0, 4, {{{1, 1, 0}, 'E', 5}, {{0, 0, 2}, 'L', 7}});
  MipKernel k(d, {true, true, true}, 16);
  k.lb[0] = k.ub[0] = k.lb[1] = k.ub[1] = 1.0;
  k.ilb[0] = k.iub[0] = k.ilb[1] = k.iub[1] = 1;
  for (int j : {0, 1}) k.colflags[j] |= COLF_NONLINEAR;
  k.rowflags[0] |= ROWF_NONLINEAR;
  for (int i = 0; i < k.m; ++i) k.refresh(i);
  const int r = mip_check_rows(&k.pd, &k.ps, 3070, 0, 1);
  EXPECT_EQ(r, 1);  // the singleton row 2 x2 <= 7 became a bound
  EXPECT_TRUE(k.row_on(0));
  EXPECT_TRUE(k.rowflags[0] & ROWF_NONLINEAR);
  EXPECT_TRUE(k.present(0) && k.present(1));
  EXPECT_EQ(k.ub[2], 3.0);
}

// A continuous column with bounds [-3, -2] made integer keeps both values:
// shifted to lower bound 0 it ranges over [0, 1] (an upper bound rounded
// toward zero made it [-3, -1], and the shifted column reached 2).
TEST(ImpliedIntegers, NegativeBoundsStayWholeWhenAColumnTurnsInteger) {
  const auto d = make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 7}});
  MipKernel k(d, {true, false}, 16);
  k.lb[1] = -3.0, k.ub[1] = -2.0;
  k.refresh(0);
  ASSERT_EQ(mip_make_j_int(1, &k.pd, k.stack(), &k.par, &k.ps), 1);
  ASSERT_GE(k.intmap[1], 0);
  EXPECT_EQ(k.ilb[k.intmap[1]], 0);
  EXPECT_EQ(k.iub[k.intmap[1]], 1);
  EXPECT_EQ(k.ub[1], 1.0);
  std::vector<double> xr = {0, 1}, x(2, 0.0);
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(x[1], -2.0);
}

// The pass on models with forcing rows, redundant rows and singleton
// columns keeps every optimum: the reduced optimum replays to the loaded one.
TEST(RowPass, ReplayKeepsTheOptimum) {
  const std::vector<tarvo_test::DenseMip> models = {
      // Forcing row: x0 + x1 + x2 <= 0 pins all three at their lower bounds.
      make_dense_mip(4, 0, 3, {{{1, 1, 1, 0}, 'L', 0}, {{1, 0, 1, 1}, 'G', 1}}, {-1, -1, 1, 2}),
      // A redundant row beside a binding one.
      make_dense_mip(3, 0, 6, {{{1, 1, 1}, 'L', 30}, {{1, 2, 1}, 'L', 7}, {{1, -1, 0}, 'G', -2}},
                     {-1, -2, -1}),
      // A singleton column x3 in a row.
      make_dense_mip(4, 0, 4, {{{1, 1, 1, 1}, 'L', 6}, {{1, -1, 1, 0}, 'G', 0}}, {-2, -1, 1, 3}),
  };
  for (size_t t = 0; t < models.size(); ++t) {
    SCOPED_TRACE(t);
    MipKernel k(models[t], std::vector<bool>(models[t].n, true), 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = mip_check_rows(&k.pd, &k.ps, 3070, 0, 0);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 2);
    EXPECT_EQ(r, 1);
    expect_replay(k, tarvo_test::oracle_optimum(models[t]));
  }
}

// Two singleton columns of a row that the duplicate check does not merge
// are left to the other reductions (only a variable-upper-bound equality
// of three columns is taken up); one singleton column alone is reduced.
TEST(RowPass, TwoUnmergedSingletonColumnsAreLeftAlone) {
  // x2 and x3 sit only in row 0, with costs that keep them apart.
  const auto d =
      make_dense_mip(4, 0, 4, {{{1, 1, 1, 1}, 'L', 6}, {{1, -1, 0, 0}, 'G', 0}}, {-2, -1, 1, -3});
  MipKernel k(d, std::vector<bool>(4, true), 16);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  EXPECT_EQ(mip_check_rows(&k.pd, &k.ps, 3070, 0, 0), 0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_TRUE(k.present(j)) << j;
    EXPECT_EQ(k.lb[j], 0.0) << j;
    EXPECT_EQ(k.ub[j], 4.0) << j;
  }
}

// A redundant row that leaves columns with one entry hands them to the
// singleton-column reduction at once, also when their other row came
// first: here x0 and x1 of cost 1 are pushed to 0 through row 0.
TEST(RowPass, ColumnsADeletedRowLeavesSingleAreReduced) {
  const auto d = make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 6}, {{1, 1}, 'L', 100}}, {1, 1});
  MipKernel k(d, {true, true}, 16);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  EXPECT_EQ(mip_check_rows(&k.pd, &k.ps, 3070, 0, 0), 1);
  EXPECT_FALSE(k.row_on(1));
  for (int j = 0; j < 2; ++j) EXPECT_TRUE(!k.present(j) || k.ub[j] == 0.0) << j;
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// A two-term equality outside the set-row classes gives up a column only
// when any class is allowed; random models with such rows keep their
// optimum through the substitution.
TEST(RowPass, DoubletonEqualitiesOfAnyClassLoseAColumn) {
  // x0 - 2 x1 = 0 over general integers, and a row that keeps both alive.
  const auto d = make_dense_mip(3, 0, 6, {{{1, -2, 0}, 'E', 0}, {{1, 1, 1}, 'L', 7}}, {-1, -1, -1});
  for (int any : {0, 1}) {
    SCOPED_TRACE(any);
    MipKernel k(d, {true, true, true}, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = mip_check_rows(&k.pd, &k.ps, 3070, 0, any);
    EXPECT_EQ(!k.row_on(0), any == 1) << r;
    EXPECT_EQ(k.present(0) && k.present(1), any == 0);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 4), bit(0, 2), pick(0, 4);
  int eliminated = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 5;
    std::vector<tarvo_test::DenseRow> rows;
    std::vector<double> eq(n, 0.0);
    const int a = pick(rng), b = (a + 1 + pick(rng) % 4) % n;
    eq[a] = coef(rng) ? coef(rng) : 1, eq[b] = coef(rng) ? coef(rng) : -1;
    rows.push_back({eq, 'E', static_cast<double>(rhs(rng))});
    for (int i = 0; i < 2; ++i) {
      tarvo_test::DenseRow r{std::vector<double>(n, 0.0), "LG"[bit(rng) % 2],
                             static_cast<double>(rhs(rng) + 2)};
      for (int j = 0; j < n; ++j)
        if (bit(rng)) r.coef[j] = coef(rng);
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = coef(rng);
    const auto dm = make_dense_mip(n, 0, 3, rows, cost);
    MipKernel k(dm, std::vector<bool>(n, true), 32);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const auto opt = tarvo_test::oracle_optimum(dm);
    const int r = mip_check_rows(&k.pd, &k.ps, 3070, 0, 1);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value()) << "model " << t << " reported infeasible";
      continue;
    }
    ASSERT_LE(r, 2) << "model " << t;
    eliminated += !k.present(a) || !k.present(b);
    expect_replay(k, opt);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(eliminated, 50);
}

}  // namespace
