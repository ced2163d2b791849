// Continuous presolve of linear models with and without dual information:
// the primal pass chosen by the working record (forcing rows, forcing
// columns, bound tightening), the rows a fixing shortens, the pinned pair of
// the duplicate-row doubleton case, and the slack columns the records name.
// Each fixture has a unique optimum; the child is solved and postsolved and
// the result compared with the plain solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "presolve/cont_fixture.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

using tarvo_test::DenseLp;
using tarvo_test::has;
using tarvo_test::load_dense;

struct Plain {
  double obj = 0;
  std::vector<double> x, y, dj;
};

class ContPrimal : public tarvo_test::EnvModelTest {
 protected:
  Plain plain_solve(const DenseLp &lp) {
    Plain p;
    int err = 0;
    ZQmodel *m = ZQcreateModel(env_, &err);
    EXPECT_NE(m, nullptr);
    load_dense(m, lp);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    int st = 0;
    EXPECT_EQ(ZQoptimize(m, ZQ_METHOD_FREE, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
    p.x.resize(lp.c.size());
    p.dj.resize(lp.c.size());
    p.y.resize(lp.b.size());
    ZQgetInfo(m, ZQ_DINFO_POBJ, &p.obj);
    ZQgetPrimalSolution(m, p.x.data());
    ZQgetDualSolution(m, p.y.data());
    ZQgetReducedCosts(m, p.dj.data());
    ZQdeleteModel(&m);
    return p;
  }

  // Presolves model_ (loaded with lp), solves the child, postsolves, and
  // compares with the plain solve: the point always, duals and reduced
  // costs when dual information was kept.
  void presolve_solve_compare(const DenseLp &lp, int level, int basis_mode, int protect_nl,
                              cont_poststack &ps, ZQmodel **child_out) {
    const Plain plain = plain_solve(lp);
    ZQmodel *child = nullptr;
    int status = 0;
    ASSERT_EQ(
        gen_pre(model_, &child, &ps, level, 1000, 0, -1, &status, basis_mode, 1, protect_nl, 0, 1),
        0);
    ASSERT_TRUE(status == 1 || status == 2) << status;
    if (status == 1) {
      ASSERT_NE(child, nullptr);
      ZQsetModelIntParameter(child, ZQ_IPARAM_LP_PRELEVEL, 0);
      int st = 0;
      ASSERT_EQ(ZQoptimize(child, ZQ_METHOD_FREE, &st), 0);
      ASSERT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
    }
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    ASSERT_EQ(genpre_postsolv_prob(child, model_, &ps, 0), 0);
    const ZQsol *sol = model_->sol;
    for (size_t j = 0; j < lp.c.size(); ++j)
      EXPECT_NEAR(sol->x[j], plain.x[j], 1e-9) << "col " << j;
    EXPECT_NEAR(sol->pobj, plain.obj, 1e-9);
    EXPECT_LE(sol->pinfeas, 1e-9);
    // The fixtures pin columns at bounds, so their duals need not be
    // unique: the rebuilt ones must be dual feasible and price the point.
    if (basis_mode != 1) {
      EXPECT_LE(sol->dinfeas, 1e-9);
      EXPECT_NEAR(sol->dobj, plain.obj, 1e-9);
    }
    *child_out = child;
  }
};

// Row 0 (x0 + x1 = 2, both in [0, 1]) holds both columns at their upper
// bounds. x2 carries a huge finite upper bound that row 2 cuts down to 11.
// Optimum x = (1, 1, 1.5, 0.5).
DenseLp forcing_fixture() {
  return {ZQ_MIN,         {0, 0, 1, 2}, {{1, 1, 0, 0}, {1, 0, 1, 1}, {0, 1, 1, -1}},
          {2, 3, 2},      "EGL",        {0, 0, 0, 0},
          {1, 1, 1e9, 10}};
}

// The working record picks the primal pass: forcing rows with dual
// information, forcing columns without it (nonlinear columns protected),
// bound tightening without either. All three reach the optimum.
TEST_F(ContPrimal, PrimalPassFollowsTheDualInformationAndProtectionFlags) {
  struct Case {
    const char *name;
    int basis_mode, protect_nl;
    int code;  // record that shows which pass fixed x0
  };
  const Case cases[] = {{"forcing rows, duals kept", 2, 1, CPRE_REC_FORCEROW},
                        {"forcing columns, primal only", 1, 1, CPRE_REC_FIXCOL},
                        {"bound tightening, primal only", 1, 0, CPRE_REC_FIXCOL}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const DenseLp lp = forcing_fixture();
    load_dense(model_, lp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    presolve_solve_compare(lp, 2 | 4, cs.basis_mode, cs.protect_nl, ps, &child);
    if (HasFatalFailure()) return;
    const std::vector<int> codes = tarvo_test::record_codes(ps);
    EXPECT_TRUE(has(codes, cs.code));
    if (cs.code == CPRE_REC_FIXCOL) {
      EXPECT_FALSE(has(codes, CPRE_REC_FORCEROW));
    }
    // x0 and x1 fixed; x2 and x3 left.
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->nvars, 2);
    if (cs.protect_nl == 0) {
      EXPECT_DOUBLE_EQ(child->ub[0], 11);  // 1e9 cut down and kept
    } else {
      EXPECT_DOUBLE_EQ(child->ub[0], 1e9);
    }
    ZQdeleteModel(&child);
    cont_poststack_free(&ps);
  }
}

// The fixing of one column leaves row 1 with two entries, one a column
// singleton: the follow-up of the forcing row eliminates it at once.
TEST_F(ContPrimal, SingletonAndDoubletonRowsAfterAForcingRowGoAtOnce) {
  genpredata g;
  const DenseLp lp{ZQ_MIN,        {1, 1, 1},   {{1, 1, 0}, {1, 2, 1}}, {2, 6}, "EE",
                   {0, 0, -kInf}, {1, 1, kInf}};
  load_dense(model_, lp);
  ASSERT_EQ(cpre_load_model(g, model_, 2), 0);
  cont_poststack ps{};
  ASSERT_EQ(allocate_poststack(&ps.st, 64), 1);
  ps.n = 3, ps.m = 2, ps.sense = 1;
  genpre_size sz{};
  sz.rows = 2, sz.cols = 3, sz.nnz = 5;
  // Fix x0 at 1 by hand: row 1 becomes 2 x1 + x2 = 5 (x2 a free singleton),
  // row 0 the singleton x1 = 1.
  g.lb[0] = g.ub[0] = 1;
  ASSERT_EQ(genpre_remove_fixe(g, &ps, 0, &sz, -1, -1, 0, 1, 0, -1), 1);
  // Row 0 first: x1 = 1 from the singleton row, which leaves row 1 the
  // singleton x2 = 3. Row 1 first: x2 goes through the doubleton row and
  // x1, left alone in row 0, is then tested and removed.
  std::vector<int> fixed, follow;
  std::vector<char> mark;
  ASSERT_EQ(genpre_check_sing_rows(g, &ps, &sz, {0, 1}, fixed, mark, follow), 1);
  EXPECT_EQ(fixed, std::vector<int>({1, 2}));
  EXPECT_DOUBLE_EQ(g.lb[1], 1);
  EXPECT_DOUBLE_EQ(g.lb[2], 3);
  EXPECT_FALSE(cpre_live_row(g, 0));
  EXPECT_FALSE(cpre_live_row(g, 1));

  genpredata g2;
  ASSERT_EQ(cpre_load_model(g2, model_, 2), 0);
  g2.lb[0] = g2.ub[0] = 1;
  ASSERT_EQ(genpre_remove_fixe(g2, &ps, 0, &sz, -1, -1, 0, 1, 0, -1), 1);
  fixed.clear(), follow.clear(), mark.clear();
  ASSERT_EQ(genpre_check_sing_rows(g2, &ps, &sz, {1, 0}, fixed, mark, follow), 1);
  EXPECT_FALSE(cpre_live_col(g2, 2));  // eliminated through row 1
  EXPECT_EQ(fixed, std::vector<int>({1}));
  EXPECT_TRUE(follow.empty());
  EXPECT_FALSE(cpre_live_row(g2, 0));
  EXPECT_FALSE(cpre_live_row(g2, 1));
  // A singleton row whose value lies outside the column's bounds.
  genpredata h;
  ASSERT_EQ(cpre_load_model(h, model_, 2), 0);
  h.rhs[0] = 5;
  h.colcnt[1] = -1;  // row 0 is now 1 x0 = 5 with x0 in [0, 1]
  h.rowlen[0] = 1;
  fixed.clear();
  EXPECT_EQ(genpre_check_sing_rows(h, &ps, &sz, {0}, fixed, mark, follow), -1);
  cont_poststack_free(&ps);
}

// Implied bounds of one column: the tightest over its rows, with the rows
// that gave them; huge implied bounds of a column without own bound count
// only through small coefficients.
TEST_F(ContPrimal, ImpliedBoundsOfAColumnComeFromItsTightestRows) {
  // r0: x0 + x1 <= 4, r1: x1 + x2 <= 1.5, r2: x0 - x2 >= -2e8.
  const DenseLp lp{ZQ_MIN,         {1, 1, 1}, {{1, 1, 0}, {0, 1, 1}, {1, 0, -1}},
                   {4, 1.5, -2e8}, "LLG",     {-3e8, 0, 0},
                   {0.5, 3, 1}};
  load_dense(model_, lp);
  genpredata g;
  ASSERT_EQ(cpre_load_model(g, model_, 1), 0);
  double up, lo;
  int hu, hl, lr, ur, stale;
  // x0: r0 gives x0 <= 4, looser than 0.5; r2 gives x0 >= -2e8, beyond
  // -1e8 but x0 has a finite own lower bound: taken.
  EXPECT_EQ(genpre_get_bbounds(0, g, &up, &lo, &hu, &hl, &lr, &ur, &stale, 1), 1);
  EXPECT_EQ(hu, 0);
  EXPECT_DOUBLE_EQ(up, 0.5);
  EXPECT_DOUBLE_EQ(lo, -2e8);
  EXPECT_EQ(lr, 2);
  // x1: upper 1.5 from r1 (r0 allows 4 + 3e8); no lower beyond 0.
  EXPECT_EQ(genpre_get_bbounds(1, g, &up, &lo, &hu, &hl, &lr, &ur, &stale, 1), 1);
  EXPECT_DOUBLE_EQ(up, 1.5);
  EXPECT_EQ(ur, 1);
  EXPECT_EQ(hl, 0);
  EXPECT_DOUBLE_EQ(lo, 0);
  // Without an own lower bound the huge implied one is refused.
  g.lb[0] = -kInf;
  EXPECT_EQ(genpre_get_bbounds(0, g, &up, &lo, &hu, &hl, &lr, &ur, &stale, 1), 0);
  EXPECT_EQ(hl, 0);
  EXPECT_EQ(lr, -1);
}

// Rows A: x + y + s = 4 and B: x + y + t = 4 with s in [0, 2], t in [2, 5]:
// B becomes s - t = 0, which pins s = t = 2 on their bounds; the pair is
// fixed with a forcing-row record and B goes. With and without duals.
TEST_F(ContPrimal, DuplicateRowDoubletonPinsThePairOnTheirBounds) {
  for (int basis_mode : {2, 1}) {
    SCOPED_TRACE(basis_mode);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    const DenseLp lp{ZQ_MIN,       {1, 2, 0, 0},  {{1, 1, 1, 0}, {1, 1, 0, 1}}, {4, 4}, "EE",
                     {0, 0, 0, 2}, {10, 10, 2, 5}};
    load_dense(model_, lp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    presolve_solve_compare(lp, 2 | 64, basis_mode, 1, ps, &child);
    if (HasFatalFailure()) return;
    const std::vector<int> codes = tarvo_test::record_codes(ps);
    EXPECT_TRUE(has(codes, CPRE_REC_DUPROW));
    EXPECT_TRUE(has(codes, CPRE_REC_FORCEROW));
    if (child) ZQdeleteModel(&child);
    cont_poststack_free(&ps);
  }
}

// A slack column fixed by the presolve is named by its record.
TEST_F(ContPrimal, UsedExtraColumnsMarksTheSlacksRecordsName) {
  // x0 + x1 <= 0 with x >= 0: row 0 forces x0, x1 and its slack to 0; row 1
  // keeps its untouched slack.
  const DenseLp lp{ZQ_MIN, {1, 1, 1}, {{1, 1, 0}, {0, 1, 1}}, {0, 1}, "LG", {0, 0, 0}, {5, 5, 5}};
  load_dense(model_, lp);
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 2 | 4, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
  ASSERT_GE(ps.nextra, 1);
  genpredata g;
  std::vector<char> mark;
  ASSERT_EQ(used_extra_cols(&ps, g, mark), 1);
  ASSERT_EQ(mark.size(), static_cast<size_t>(ps.nextra));
  EXPECT_EQ(mark[0], 1);  // the slack of row 0 (column 3) was fixed
  // A foreign code stops the walk.
  int *p = get_post_stack_ispace(&ps.st, 2);
  ASSERT_NE(p, nullptr);
  p[0] = 0, p[1] = 7;
  EXPECT_EQ(used_extra_cols(&ps, g, mark), 0);
  if (child) ZQdeleteModel(&child);
  cont_poststack_free(&ps);
}

}  // namespace

// x0 - x1 = 3 and x0 + x2 = 2 (all in [0, 10]) are feasible one by one but
// ask x0 >= 3 and x0 <= 2 together; x3 holds no entry and its cost drives
// it to +infinity. The column pass meets the unbounded x3 first: with the
// primal pass on, that pass still runs and its infeasibility proof is the
// answer; without it the model is reported unbounded. (The forcing-row
// pass reads rows at their activity limits only and finds no proof here.)
TEST_F(ContPrimal, PrimalPassProofOutranksAnUnboundedEmptyColumn) {
  struct Case {
    const char *name;
    int level, basis_mode, protect_nl;
    int status;
  };
  const Case cases[] = {{"no primal pass", 2, 2, 1, -2},
                        {"forcing rows", 2 | 4, 2, 1, -2},
                        {"forcing columns", 2 | 4, 1, 1, -1},
                        {"bound tightening", 2 | 4, 1, 0, -1}};
  const DenseLp lp{ZQ_MIN,       {0, 0, 0, -1},     {{1, -1, 0, 0}, {1, 0, 1, 0}}, {3, 2}, "EE",
                   {0, 0, 0, 0}, {10, 10, 10, kInf}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load_dense(model_, lp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 0;
    EXPECT_EQ(gen_pre(model_, &child, &ps, cs.level, 1000, 0, -1, &status, cs.basis_mode, 1,
                      cs.protect_nl, 0, 1),
              0);
    EXPECT_EQ(status, cs.status);
    EXPECT_EQ(child, nullptr);
    cont_poststack_free(&ps);
  }
}
