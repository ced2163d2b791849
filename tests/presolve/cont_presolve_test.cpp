// Continuous presolve of linear models: each reduction's postsolve record is
// replayed through ZQoptimize and compared with the solve without presolve
// (objective, duals, reduced costs, m basic entries); infeasible and
// unbounded models found by the presolve; the trace lines; the driver's
// statuses and the replay's failure on a foreign record; a netlib subset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "model/model.h"
#include "presolve/cont_fixture.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

using tarvo_test::DenseLp;
using tarvo_test::has;
using tarvo_test::load_dense;
using tarvo_test::record_codes;

using tarvo_test::capture_log;
using tarvo_test::Outcome;
using tarvo_test::solve_dense;

// The presolved solve must agree with the plain one: same objective, same
// duals and reduced costs (the fixtures have unique dual solutions), and a
// basis of m entries.
void expect_same(ZQenv *env, const DenseLp &lp, int level, int solves) {
  const Outcome plain = solve_dense(env, lp, 0);
  const Outcome pre = solve_dense(env, lp, level, solves);
  ASSERT_EQ(plain.rc, 0);
  ASSERT_EQ(pre.rc, 0);
  ASSERT_EQ(plain.status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(pre.status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_FALSE(pre.reoptimized);
  EXPECT_NEAR(pre.obj, plain.obj, 1e-9 * std::max(1.0, std::fabs(plain.obj)));
  for (size_t i = 0; i < lp.b.size(); ++i) EXPECT_NEAR(pre.y[i], plain.y[i], 1e-9) << "row " << i;
  for (size_t j = 0; j < lp.c.size(); ++j)
    EXPECT_NEAR(pre.dj[j], plain.dj[j], 1e-9) << "column " << j;
  EXPECT_EQ(pre.basics, static_cast<int>(lp.b.size()));
  EXPECT_LE(pre.pinf, 1e-9);
  EXPECT_LE(pre.dinf, 1e-9);
}

class ContPresolve : public tarvo_test::EnvModelTest {};

// ---------------------------------------------------------------------------
// Each record kind, replayed through the LP route against the plain solve.

struct RecordCase {
  const char *what;
  int code;  // the record the fixture must produce
  DenseLp lp;
};

std::vector<RecordCase> record_cases() {
  std::vector<RecordCase> v;
  // Row deleted: a redundant <= row (its maximum activity is below b) and a
  // free row. The equality rows keep a unique dual.
  v.push_back({"row deleted (redundant and free rows)",
               CPRE_REC_DELROW,
               {ZQ_MIN,
                {1, 2, 3},
                {{1, 1, 1}, {1, 1, 0}, {1, -1, 2}, {0, 1, 1}},
                {10, 100, 0, 4},
                "LLNG",
                {0, 0, 0},
                {5, 6, 7}}});
  // Column fixed: bounds that meet, and an empty column with a cost.
  v.push_back({"column fixed (fixed bounds, empty column)",
               CPRE_REC_FIXCOL,
               {ZQ_MIN,
                {1, 2, 4, -1},
                {{1, 1, 1, 0}, {1, -1, 0, 0}},
                {8, -2},
                "GG",
                {0, 0, 2, 0},
                {kInf, kInf, 2, 3}}});
  // Singleton equality row fixing its column (record 3 with the marker).
  v.push_back({"singleton row",
               CPRE_REC_FIXCOL,
               {ZQ_MIN,
                {2, 3, 1},
                {{2, 0, 0}, {1, 1, 1}, {1, 2, 0}},
                {4, 10, 6},
                "EGG",
                {0, 0, 0},
                {kInf, kInf, kInf}}});
  // Implied free column singleton eliminated through its equality row.
  v.push_back({"implied free column singleton",
               CPRE_REC_ELIM,
               {ZQ_MIN,
                {1, 1, 3},
                {{1, 1, 1}, {1, -1, 0}, {2, 1, 0}},
                {6, 1, 3},
                "EGG",
                {0, 0, -kInf},
                {4, 4, kInf}}});
  // Doubleton equality row with a column singleton: elimination with a
  // partner column and bounds carried over to it.
  v.push_back({"doubleton row",
               CPRE_REC_ELIM,
               {ZQ_MAX,
                {3, 2, 4},
                {{1, -2, 0}, {0, 1, 1}, {0, 2, 1}},
                {0, 4, 6},
                "ELL",
                {0, 0, 0},
                {6, kInf, kInf}}});
  // Slack columns: made for every inequality and turned back.
  v.push_back(
      {"slack columns",
       CPRE_REC_SLACK_DEL,
       {ZQ_MAX, {3, 5}, {{1, 0}, {0, 2}, {3, 2}}, {4, 12, 18}, "LLL", {0, 0}, {kInf, kInf}}});
  // Zero-cost column singletons of equality rows as the rows' slacks: rows
  // 0 and 1 become "<=" and ">=" rows on the lower bounds of columns 2 and 3
  // (coefficients +1 and -1); row 2 implies column 4's lower bound and
  // becomes a ">=" row on its upper bound, where the optimum leaves it
  // (column 2 at zero, column 3 basic).
  v.push_back({"zero-cost column singletons",
               CPRE_REC_SLACK_DEL,
               {ZQ_MAX,
                {3, 1, 0, 0, 0},
                {{1, 1, 1, 0, 0}, {-1, 1, 0, -1, 0}, {-1, 0, 0, 0, 1}},
                {5, -2, 7},
                "EEE",
                {0, 0, 0, 0, 0},
                {kInf, kInf, kInf, kInf, 10}}});
  // Dual fixing: column 2 has a positive reduced cost over every dual the
  // free singleton allows and goes to its lower bound.
  v.push_back({"dual fixing",
               CPRE_REC_FIXCOL,
               {ZQ_MIN,
                {1, 2, 5, 0},
                {{1, 1, 1, 0}, {1, 0, 2, 1}},
                {2, 3},
                "GE",
                {0, 0, 0, -kInf},
                {kInf, kInf, 10, kInf}}});
  // Parallel columns with the same scaled cost are merged (columns 0 and 1,
  // bounds [0, 1] and [0, 2] give one column in [0, 3]).
  v.push_back({"duplicate columns merged",
               CPRE_REC_DUPCOL,
               {ZQ_MAX, {2, 2, 3}, {{1, 1, 1}, {2, 2, 1}}, {4, 7}, "LL", {0, 0, 0}, {1, 2, kInf}}});
  // Column 1 = 2 * column 0 costs more than twice column 0 and column 0 can
  // grow without limit: column 1 is fixed at its lower bound.
  v.push_back(
      {"dominated column",
       CPRE_REC_FIXCOL,
       {ZQ_MIN, {1, 3, 1}, {{1, 2, 1}, {1, 2, -1}}, {4, 1}, "GG", {0, 0, 0}, {kInf, 5, kInf}}});
  // Rows proportional outside their column singletons: an equality twice
  // over (row 1 = 2 * row 0) and a row whose one singleton (column 3) the
  // combination fixes.
  v.push_back({"duplicate rows",
               CPRE_REC_DUPROW,
               {ZQ_MIN,
                {1, 2, 3, 1},
                {{1, 1, 1, 0}, {2, 2, 2, 0}, {1, 2, 1, 1}, {3, 1, 0, 0}, {2, 4, 2, 0}},
                {4, 8, 9, 3, 8},
                "EEEGE",
                {0, 0, 0, 0},
                {kInf, kInf, kInf, kInf}}});
  // A row with two singleton columns rewritten into the combination.
  v.push_back({"row rewritten",
               CPRE_REC_DUPROW,
               {ZQ_MIN,
                {1, 2, 3, 1, 4},
                {{1, 2, 0, 0, 0}, {2, 4, 0, 1, 1}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}},
                {4, 10, 3, 2},
                "EEGG",
                {0, 0, 0, 0, 0},
                {kInf, kInf, kInf, 5, 5}}});
  // A forcing row: x0 + x1 + x2 <= 3 with every column at least 1 pins all
  // three at 1.
  v.push_back({"forcing row",
               CPRE_REC_FORCEROW,
               {ZQ_MIN,
                {1, 2, 3, 1},
                {{1, 1, 1, 0}, {1, 0, 2, 1}, {0, 1, 1, 2}},
                {3, 9, 7},
                "LGG",
                {1, 1, 1, 0},
                {4, 4, 4, kInf}}});
  // A two-entry equality row whose columns both lie in other rows: column 0
  // goes through it and hands its bounds to column 1.
  v.push_back({"two-entry row with long columns",
               CPRE_REC_ELIM,
               {ZQ_MIN,
                {1, 2, 1, 1},
                {{1, -2, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 1}},
                {1, 4, 2, 3},
                "EGGG",
                {0, 0, 0, 0},
                {10, 5, kInf, kInf}}});
  // Two inequalities with proportional left-hand sides, one slack column
  // each: the second row becomes the two-entry row of the two slacks.
  v.push_back({"proportional inequalities",
               CPRE_REC_DUPROW,
               {ZQ_MIN,
                {-1, -2, 1},
                {{1, 1, 1}, {2, 2, 2}, {1, -1, 0}},
                {4, 10, -2},
                "LLG",
                {0, 0, 0},
                {kInf, kInf, kInf}}});
  // A free column in two equality rows of three entries: eliminated through
  // one of them with fill-in in the other.
  v.push_back({"free column eliminated",
               CPRE_REC_ELIM,
               {ZQ_MIN,
                {1, 2, 3, 1, 2},
                {{1, 1, 2, 0, 0}, {2, 0, 1, 1, 0}, {0, 1, 0, 1, 1}, {0, 0, 1, 2, 1}},
                {4, 6, 5, 7},
                "EEGG",
                {-kInf, 0, 0, 0, 0},
                {kInf, kInf, kInf, kInf, kInf}}});
  return v;
}

TEST_F(ContPresolve, EveryRecordKindReplaysToThePlainSolve) {
  for (const RecordCase &rc : record_cases()) {
    SCOPED_TRACE(rc.what);
    // The fixture must produce the record it is meant to test.
    {
      int err = 0;
      ZQmodel *model = ZQcreateModel(env_, &err);
      load_dense(model, rc.lp);
      cont_poststack ps{};
      ZQmodel *child = nullptr;
      int status = 0;
      ASSERT_EQ(gen_pre(model, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
      EXPECT_TRUE(has(record_codes(ps), rc.code));
      if (child) ZQdeleteModel(&child);
      cont_poststack_free(&ps);
      ZQdeleteModel(&model);
    }
    {
      SCOPED_TRACE("without a starting basis");
      expect_same(env_, rc.lp, 254, 1);
    }
    {
      SCOPED_TRACE("from the basis of an earlier solve");
      expect_same(env_, rc.lp, 254, 2);
    }
  }
}

// ---------------------------------------------------------------------------
// Statuses found by the presolve.

TEST_F(ContPresolve, InfeasibleAndUnboundedModelsReportTheirStatus) {
  struct Case {
    const char *what;
    DenseLp lp;
    int gen_status, model_status;
    int settled;  // the status with IUSOL, which settles an undecided one
  } cases[] = {
      // x0 + x1 <= -1 with x >= 0: the row's minimum activity exceeds b.
      {"infeasible row",
       {ZQ_MIN, {1, 1}, {{1, 1}}, {-1}, "L", {0, 0}, {kInf, kInf}},
       -1,
       ZQ_STATUS_INFEASIBLE,
       ZQ_STATUS_INFEASIBLE},
      // 2 x = 3 with x in [0, 1]: the singleton row fixes x outside its bounds.
      {"singleton row outside the bounds",
       {ZQ_MIN, {1, 1}, {{2, 0}, {1, 1}}, {3, 5}, "EL", {0, 0}, {1, kInf}},
       -1,
       ZQ_STATUS_INFEASIBLE,
       ZQ_STATUS_INFEASIBLE},
      // An empty column whose cost drives it to an infinite bound. The proof
      // alone does not show a feasible point: infeasible or unbounded.
      {"unbounded empty column",
       {ZQ_MIN, {-1, 1}, {{0, 1}}, {1}, "G", {0, 0}, {kInf, kInf}},
       -2,
       ZQ_STATUS_INFORUNB,
       ZQ_STATUS_UNBOUNDED},
      // Two free singletons of one row ask for different duals.
      {"conflicting free singletons",
       {ZQ_MIN, {4, 3, 1}, {{2, 1, 1}}, {1}, "E", {-kInf, -kInf, 0}, {kInf, kInf, kInf}},
       -2,
       ZQ_STATUS_INFORUNB,
       ZQ_STATUS_UNBOUNDED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int err = 0;
    ZQmodel *model = ZQcreateModel(env_, &err);
    load_dense(model, c.lp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 0;
    ASSERT_EQ(gen_pre(model, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
    EXPECT_EQ(status, c.gen_status);
    EXPECT_EQ(child, nullptr);
    cont_poststack_free(&ps);
    int ms = 0;
    ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_FREE, &ms), 0);
    EXPECT_EQ(ms, c.model_status);
    int method = 0;
    ZQgetInfo(model, ZQ_IINFO_METHOD, &method);
    EXPECT_EQ(method, -2);  // the method field holds -1 (code + 1): no solver ran
    // With IUSOL the proof does not end the call: the model itself is solved
    // and its status settled.
    ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, 1);
    ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_FREE, &ms), 0);
    ZQgetInfo(model, ZQ_IINFO_METHOD, &method);
    EXPECT_GE(method, 0);
    EXPECT_EQ(ms, c.settled);
    ZQdeleteModel(&model);
  }
}

// ---------------------------------------------------------------------------
// Driver statuses and the replay of a model the presolve solved alone.

TEST_F(ContPresolve, LevelZeroDoesNothingAndAFullySolvedModelNeedsNoChild) {
  // x0 fixed by a singleton row, x1 an empty column: everything goes.
  DenseLp lp{ZQ_MIN, {1, 2}, {{2, 0}}, {6}, "E", {0, 1}, {10, 5}};
  load_dense(model_, lp);
  {
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 9;
    ASSERT_EQ(gen_pre(model_, &child, &ps, 0, 1000, 1, -1, &status, 2, 1, 1, 0, 1), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(ps.st.inuse, 0);
    cont_poststack_free(&ps);
  }
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(child, nullptr);
  EXPECT_DOUBLE_EQ(ps.objconst, 3 * 1 + 1 * 2);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ASSERT_EQ(genpre_postsolv_prob(nullptr, model_, &ps, 0), 0);
  const ZQsol *sol = model_->sol;
  EXPECT_DOUBLE_EQ(sol->x[0], 3);
  EXPECT_DOUBLE_EQ(sol->x[1], 1);
  EXPECT_DOUBLE_EQ(sol->pobj, 5);
  EXPECT_DOUBLE_EQ(sol->y[0], 0.5);  // the fixing row carries the column's cost
  EXPECT_EQ(sol->basic_status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(sol->rbas[0] >= 0, false);
  EXPECT_GE(sol->cbas[0], 0);  // x0 basic in place of the row
  EXPECT_EQ(sol->cbas[1], ZQ_BASTYPE_ATLO);
  cont_poststack_free(&ps);
}

// An empty column whose cost, below the zero tolerance, points at a missing
// bound: the column pass leaves it at its other bound, or at 0 when it has
// none. x0 is fixed by its singleton row, so the presolve solves the model.
TEST_F(ContPresolve, EmptyColumnWithATinyCostTakesItsOtherBound) {
  struct Case {
    const char *name;
    int sense;
    double cost, lb, ub, x1;
  };
  const Case cases[] = {{"pushed down, upper bound", ZQ_MIN, 1e-11, -kInf, 5, 5},
                        {"pushed down, no bound", ZQ_MIN, 1e-11, -kInf, kInf, 0},
                        {"pushed down, negative upper bound", ZQ_MIN, 1e-11, -kInf, -2, -2},
                        {"pushed up, lower bound", ZQ_MIN, -1e-11, -3, kInf, -3},
                        {"pushed up by a maximisation", ZQ_MAX, 1e-11, 4, kInf, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    DenseLp lp{c.sense, {1, c.cost}, {{2, 0}}, {6}, "E", {0, c.lb}, {10, c.ub}};
    load_dense(model_, lp);
    cont_poststack ps{};
    ZQmodel *child = nullptr;
    int status = 0;
    ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
    ASSERT_EQ(status, 2);
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    ASSERT_EQ(genpre_postsolv_prob(nullptr, model_, &ps, 0), 0);
    EXPECT_DOUBLE_EQ(model_->sol->x[0], 3);
    EXPECT_DOUBLE_EQ(model_->sol->x[1], c.x1);
    cont_poststack_free(&ps);
  }
}

// A starting basis reaches the child with the statuses its bounds allow:
// a free column at zero that a singleton row gave a lower bound sits at that
// bound in the child (the model refused the free status, logged an error
// and the warm start was lost), and a column kept at a bound stays there.
TEST_F(ContPresolve, StartingBasisFitsTheChildsBounds) {
  // x0 free, x0 >= 1 by a singleton row; x1, x2 in [0, 10].
  DenseLp lp{ZQ_MIN,
             {1, 1, 1},
             {{1, 1, 1}, {1, 2, -1}, {0, 1, -1}, {1, 0, 0}},
             {4, 6, -5, 1},
             "GLGG",
             {-kInf, 0, 0},
             {kInf, 10, 10}};
  load_dense(model_, lp);
  std::string log;
  ZQsetModelLogfunc(model_, capture_log, &log);
  const int cb[3] = {ZQ_BASTYPE_FNUL, ZQ_BASTYPE_ATLO, 0};
  const int rb[4] = {1, 2, 3, ZQ_BASTYPE_ATLO};
  ASSERT_EQ(ZQloadBasis(model_, cb, rb), 0);
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 0, 1, 1, 0, 1), 0);
  ASSERT_EQ(status, 1);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child->sol, nullptr);
  EXPECT_EQ(child->sol->basic_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(log.find("2042"), std::string::npos) << log;
  for (int j = 0; j < child->nvars; ++j) {
    const int st = child->sol->cbas[j];
    if (st == ZQ_BASTYPE_ATLO) EXPECT_GT(child->lb[j], -kInf) << j;
    if (st == ZQ_BASTYPE_ATUP) EXPECT_LT(child->ub[j], kInf) << j;
    if (st == ZQ_BASTYPE_FNUL) EXPECT_TRUE(child->lb[j] <= -kInf && child->ub[j] >= kInf) << j;
  }
  ZQdeleteModel(&child);
  cont_poststack_free(&ps);
}

TEST_F(ContPresolve, ModelWithARangeRowIsNotPresolved) {
  // Row 1 would be fixed away as a singleton row; with a range on row 0 the
  // whole model goes to the solve untouched.
  DenseLp lp{ZQ_MIN, {1, 2}, {{1, 1}, {0, 2}}, {4, 2}, "LE", {0, 0}, {kInf, kInf}};
  load_dense(model_, lp);
  model_->rng_val = static_cast<double *>(std::calloc(model_->ncons + 1, sizeof(double)));
  ASSERT_NE(model_->rng_val, nullptr);
  model_->rng_val[0] = 3;
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 9;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(ps.st.inuse, 0);
  cont_poststack_free(&ps);
}

TEST_F(ContPresolve, QuadraticEliminationRecordMovesTheTermIntoTheDual) {
  // x0 + 2 x1 = 4; x1 (cost 5) was eliminated through row 0 with the term
  // 3 x0 x1 moved to x0; the reduced model kept x0 alone, at 2.
  DenseLp lp{ZQ_MIN, {1, 5}, {{1, 2}}, {4}, "E", {0, 0}, {kInf, kInf}};
  load_dense(model_, lp);
  genpredata g;
  ASSERT_EQ(cpre_load_model(g, model_, 1), 0);
  cont_poststack ps{};
  ASSERT_EQ(allocate_poststack(&ps.st, 4), 1);
  ps.n = 2;
  ps.m = 1;
  ps.sense = 1;
  ASSERT_EQ(genpre_store_elimination_row_qp(g, &ps, 0, 1, 0, 3.0), 1);
  ASSERT_EQ(genpre_delete_row(0, g, &ps, nullptr, 1), 1);
  int *p = get_post_stack_ispace(&ps.st, 3 + 2);
  p[0] = 0, p[1] = 1, p[2] = CPRE_REC_COLMAP;  // reduced column 0 is x0
  p[3] = 0, p[4] = CPRE_REC_ROWMAP;            // no reduced rows
  const double xr[1] = {2}, dr[1] = {0};
  double x[2] = {-1, -1}, s[1], y[1] = {-1}, d[2];
  ASSERT_EQ(gen_undo_pre_stack(&ps, model_, x, s, y, d, nullptr, nullptr, xr, nullptr, nullptr, dr,
                               nullptr, nullptr),
            1);
  EXPECT_DOUBLE_EQ(x[0], 2);
  EXPECT_DOUBLE_EQ(x[1], 1);  // (4 - 2) / 2
  EXPECT_DOUBLE_EQ(y[0], (3 * 2 + 5) / 2.0);
  EXPECT_DOUBLE_EQ(s[0], 0);
  EXPECT_DOUBLE_EQ(d[1], 5 - 2 * y[0]);  // reduced costs come from the model's data
  cont_poststack_free(&ps);
}

TEST_F(ContPresolve, ReplayStopsAtAForeignRecord) {
  DenseLp lp{ZQ_MIN, {1, 2}, {{1, 1}}, {1}, "G", {0, 0}, {kInf, kInf}};
  load_dense(model_, lp);
  cont_poststack ps{};
  ASSERT_EQ(allocate_poststack(&ps.st, 8), 1);
  ps.n = 2;
  ps.m = 1;
  ps.sense = 1;
  ps.basis = 1;
  int *p = get_post_stack_ispace(&ps.st, 2);
  p[0] = 0;
  p[1] = 7;  // not a code of this presolve
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  EXPECT_EQ(genpre_postsolv_prob(nullptr, model_, &ps, 0), ZQERR_INTERNAL_ERROR);
  cont_poststack_free(&ps);
}

// ---------------------------------------------------------------------------
// Trace lines.

TEST_F(ContPresolve, TraceShowsTheHeaderAndOneLinePerPass) {
  DenseLp lp = record_cases()[5].lp;  // slack columns made and turned back
  load_dense(model_, lp);
  std::string log;
  ZQsetModelLogfunc(model_, capture_log, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NE(log.find("\n\ntpre       ncons      nvars         nnzA      time"), std::string::npos);
  // The start line after the slack columns: 3 rows, 2 + 3 columns, 4 + 3 nonzeros.
  EXPECT_NE(log.find("\n ini           3          5            7      0.00"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\n sp1 "), std::string::npos);
  EXPECT_NE(log.find("\n end "), std::string::npos) << log;
  // Without a log callback nothing is written but the progress fields move.
  log.clear();
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  ZQfreeSolverMemory(model_);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_GT(model_->rs_presolve_counts[0], 0);
}

int stop_in_presolve(ZQmodel *, int location, void *data) {
  static_cast<std::vector<int> *>(data)->push_back(location);
  return location == 12 ? 1 : 0;
}

TEST_F(ContPresolve, CallbackAskingToStopDuringThePresolveGivesInterrupt) {
  load_dense(model_, record_cases()[3].lp);
  std::vector<int> locations;
  ZQsetCallback(model_, stop_in_presolve, &locations);
  int status = 0;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), ZQERR_USER_INTERRUPT);
  ASSERT_FALSE(locations.empty());
  EXPECT_EQ(locations.front(), 12);
  EXPECT_EQ(model_->presolve_running, 0);
}

// ---------------------------------------------------------------------------
// Netlib subset: the presolved solve reaches the published optimum with a
// basis of m entries, without falling back on a reoptimization of the full
// model; a second solve starts the presolve from the basis the first left.

int count_basics(ZQmodel *model) {
  std::vector<int> cb(model->nvars), rb(model->ncons);
  if (ZQgetBasis(model, cb.data(), rb.data()) != 0) return -1;
  int basics = 0;
  for (int v : cb) basics += v >= 0;
  for (int v : rb) basics += v >= 0;
  return basics;
}

TEST_F(ContPresolve, NetlibSubsetReachesTheOptimaThroughThePostsolve) {
  const std::string dir = tarvo_test::netlib_dir();
  if (!std::filesystem::exists(dir + "optima.tsv")) GTEST_FAIL() << "model data not found: " << dir;
  const auto optima = tarvo_test::read_optima();
  for (const char *name :
       {"afiro", "sc50a", "sc105", "adlittle", "blend", "share2b", "kb2", "stocfor1", "recipe",
        "boeing2", "israel", "scagr7", "bore3d", "vtp-base"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name + ".mps.gz";
    if (!std::filesystem::exists(path) || !optima.count(name)) continue;
    int err = 0;
    ZQmodel *model = ZQcreateModel(env_, &err);
    ASSERT_EQ(ZQreadMPSFile(model, path.c_str(), 0), 0);
    ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 254);
    std::string log;
    ZQsetModelLogfunc(model, capture_log, &log);
    ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 1);
    const double ref = optima.at(name);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first solve" : "second solve");
      if (pass) ZQfreeSolverMemory(model);
      log.clear();
      int status = 0;
      ASSERT_EQ(ZQoptimize(model, ZQ_METHOD_FREE, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
      EXPECT_NE(log.find("\n ini "), std::string::npos);
      EXPECT_EQ(log.find("Performing postsolve reoptimization"), std::string::npos);
      double obj = 0;
      ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
      EXPECT_NEAR(obj, ref, 1e-6 * std::max(1.0, std::fabs(ref)));
      EXPECT_EQ(count_basics(model), model->ncons);
    }
    ZQdeleteModel(&model);
  }
}

// The reduced child and its postsolve record stay on the model and serve the
// next solve; a data change drops them, and the next solve presolves the
// changed model again.
TEST_F(ContPresolve, ResidentPresolveServesTheNextSolveUntilTheDataChange) {
  const std::string path = tarvo_test::netlib_dir() + "sc105.mps.gz";
  if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
  auto solve = [&](ZQmodel *model, std::string *log) {
    if (log) log->clear();
    int status = 0;
    EXPECT_EQ(ZQoptimize(model, ZQ_METHOD_FREE, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0;
    ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
    return obj;
  };
  int err = 0;
  ZQmodel *model = ZQcreateModel(env_, &err);
  ASSERT_EQ(ZQreadMPSFile(model, path.c_str(), 0), 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, 254);
  std::string log;
  ZQsetModelLogfunc(model, capture_log, &log);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  const double first = solve(model, &log);
  EXPECT_NE(log.find("\n ini "), std::string::npos);
  const void *held = model->prep_stack;
  ASSERT_NE(held, nullptr);
  EXPECT_NEAR(solve(model, &log), first, 1e-9 * std::max(1.0, std::fabs(first)));
  EXPECT_EQ(log.find("\n ini "), std::string::npos);
  EXPECT_EQ(model->prep_stack, held);
  EXPECT_EQ(count_basics(model), model->ncons);

  // Halve every right-hand side: the held reduction no longer applies.
  std::vector<int> rows(static_cast<size_t>(model->ncons));
  std::vector<double> rhs(rows.size());
  for (int i = 0; i < model->ncons; ++i) {
    rows[static_cast<size_t>(i)] = i;
    rhs[static_cast<size_t>(i)] = 0.5 * model->rhs[i];
  }
  ASSERT_EQ(ZQmodifyRHS(model, model->ncons, rows.data(), rhs.data()), 0);
  EXPECT_EQ(model->prep_stack, nullptr);
  const double changed = solve(model, &log);
  EXPECT_NE(log.find("\n ini "), std::string::npos);

  ZQmodel *plain = ZQcreateModel(env_, &err);
  ASSERT_EQ(ZQreadMPSFile(plain, path.c_str(), 0), 0);
  ASSERT_EQ(ZQmodifyRHS(plain, plain->ncons, rows.data(), rhs.data()), 0);
  ZQsetModelIntParameter(plain, ZQ_IPARAM_LP_PRELEVEL, 0);
  const double ref = solve(plain, nullptr);
  EXPECT_NEAR(changed, ref, 1e-7 * std::max(1.0, std::fabs(ref)));
  ZQdeleteModel(&plain);
  ZQdeleteModel(&model);
}

// min -x1 + 0.5 x2 subject to x0 + 3 x1 + 4 x2 >= -8, every box below zero:
// x0 in [-1, -0.5] (no cost, in this row only), x1 in [-2, -1.5], x2 in
// [-1, -0.5]. The optimum is 1.125 at (-0.5, -1.5, -0.75). With the
// presolve on, its first simple pass settles every column ("sp1" row of
// the trace: 0 rows, 0 columns), the log reports a primal infeasibility
// of 1, and the solve still ends basic optimal at 1 with x2 = -1, where
// the row's activity is -9; every method and the model without the
// presolve give 1.125. Found by a mixed-integer hunt, whose brute force
// solves such LPs for every assignment of the integer columns.
TEST_F(ContPresolve, ColumnSingletonWithABoxBelowZeroKeepsItsRow) {
  const double c[] = {0, -1, 0.5}, b[] = {-8}, lb[] = {-1, -2, -1}, ub[] = {-0.5, -1.5, -0.5};
  const double val[] = {1, 3, 4};
  const int beg[] = {0, 1, 2, 3}, row[] = {0, 0, 0};
  for (int level : {0, -1}) {
    SCOPED_TRACE(level);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQloadLPData(m, 1, 3, ZQ_MIN, 0.0, c, b, "G", 3, beg, nullptr, val, row, lb, ub), 0);
    if (level == 0) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_DSIMPLEX, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0, x[4] = {0, 0, 0, 0};
    ZQgetObjective(m, &obj);
    ZQgetPrimalSolution(m, x);
    EXPECT_NEAR(obj, 1.125, 1e-9);
    EXPECT_GE(x[0] + 3 * x[1] + 4 * x[2], -8 - 1e-9);
    ZQdeleteModel(&m);
  }
}

// min 0.5 x1 + 0.5 x2; -9 x0 + x3 <= 0, -x1 + x2 + x3 >= 6.5, x1 >= 3; x0
// fixed at 1, x1 in [3, 3.5], x2 in [0, 0.5], x3 in [8.5, 9]: an
// assignment of a fixed-charge model, every box non-negative. The optimum
// is 1.75; the presolved solve once reported 1.5, basic optimal, with the
// second row at 6. Found by the fixed-charge search hunt, whose oracle
// solves such LPs.
TEST_F(ContPresolve, FixedChargeAssignmentKeepsEveryRow) {
  const double c[] = {0, 0.5, 0.5, 0}, b[] = {0, 6.5, 3};
  const double lb[] = {1, 3, 0, 8.5}, ub[] = {1, 3.5, 0.5, 9};
  const double val[] = {-9, -1, 1, 1, 1, 1};
  const int beg[] = {0, 1, 3, 4, 6}, row[] = {0, 1, 2, 1, 0, 1};
  for (int level : {0, -1}) {
    SCOPED_TRACE(level);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQloadLPData(m, 3, 4, ZQ_MIN, 0.0, c, b, "LGG", 6, beg, nullptr, val, row, lb, ub),
              0);
    if (level == 0) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_DSIMPLEX, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0, x[5] = {0, 0, 0, 0, 0};
    ZQgetObjective(m, &obj);
    ZQgetPrimalSolution(m, x);
    EXPECT_NEAR(obj, 1.75, 1e-9);
    EXPECT_LE(-9 * x[0] + x[3], 1e-9);
    EXPECT_GE(-x[1] + x[2] + x[3], 6.5 - 1e-9);
    EXPECT_GE(x[1], 3 - 1e-9);
    ZQdeleteModel(&m);
  }
}

}  // namespace

namespace {

// The size-table tags in the order the trace shows them.
std::vector<std::string> trace_tags(const std::string &log) {
  std::vector<std::string> tags;
  for (size_t p = log.find("\n "); p != std::string::npos; p = log.find("\n ", p + 1)) {
    const size_t b = p + 2, e = log.find(' ', b);
    if (e != std::string::npos && e > b) tags.push_back(log.substr(b, e - b));
  }
  return tags;
}

}  // namespace

// The duplicate-column pass runs in the same iteration as a duplicate-row
// pass that reduced something, before the simple round that closes the
// iteration: the row pair goes (x and y are then singletons of the first
// row, which the closing simple round works on) and the column pair merges.
TEST_F(ContPresolve, DuplicateColumnsFollowDuplicateRowsInTheSameIteration) {
  DenseLp lp;
  lp.c = {1, 2, 3, 3, 1};
  lp.a = {{1, 1, 0, 0, 1}, {2, 2, 0, 0, 2}, {0, 0, 1, 1, 1}, {0, 0, 2, 2, -1}};
  lp.b = {4, 8, 5, 6};
  lp.types = "EEGG";
  lp.lb = {0, 0, 0, 0, 0};
  lp.ub = {10, 10, 10, 10, 10};
  load_dense(model_, lp);
  std::string log;
  ZQsetModelLogfunc(model_, capture_log, &log);
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(gen_pre(model_, &child, &ps, 2 | 32 | 64, 1000, 1, -1, &status, 2, 1, 1, 0, 1), 0);
  const std::vector<std::string> tags = trace_tags(log);
  std::string all;
  for (const std::string &t : tags) all += t + " ";
  const auto drp = std::find(tags.begin(), tags.end(), "drp");
  ASSERT_NE(drp, tags.end()) << all;
  ASSERT_NE(drp + 1, tags.end()) << all;
  EXPECT_EQ(*(drp + 1), "dcp") << all;
  if (child) ZQdeleteModel(&child);
  cont_poststack_free(&ps);
  // Solved through the presolve at that level, the model keeps its optimum
  // (its duals are not unique: the two rows share one).
  const Outcome plain = solve_dense(env_, lp, 0);
  const Outcome pre = solve_dense(env_, lp, 2 | 32 | 64);
  ASSERT_EQ(plain.status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(pre.status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pre.obj, plain.obj, 1e-9 * std::max(1.0, std::fabs(plain.obj)));
  EXPECT_LE(pre.pinf, 1e-9);
  EXPECT_LE(pre.dinf, 1e-9);
}
