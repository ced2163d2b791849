// The optimize entry: the trivial optimizer, routing and its errors,
// parameter restore on every exit path, the orientation rule and the LP
// route's method choice.
#include <gtest/gtest.h>

#include <vector>

#include "common/env_model_fixture.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

// Stands for an absent bound. The unbounded cases below also expect exactly this value, with its
// sign, in x, pobj and dobj, so the load data and the expected figures change together.
constexpr double kInf = 1e30;

// The loaders fill the fixture's model_ and are called at most once per fresh model here. Their
// ASSERT macros return only from the loader itself: after a failed load the calling test still
// runs on, so later failures in the same test may just follow from the first one.
class OptimizeTest : public tarvo_test::EnvModelTest {
 protected:
  // Rows only: every right-hand side is a constant row.
  void load_rows_only(const std::vector<double> &b, const char *types) {
    // Column starts have one entry more than there are columns, so zero columns still need this
    // single 0. `types` must hold one character per entry of b.
    int beg[] = {0};
    ASSERT_EQ(ZQloadLPData(model_, static_cast<int>(b.size()), 0, 1, 0.0, nullptr, b.data(), types,
                           0, beg, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
  }
  // Columns only, with the given sense, costs and bounds; objective constant 4.
  void load_cols_only(int sense, const std::vector<double> &c, const std::vector<double> &lb,
                      const std::vector<double> &ub) {
    // All starts and lengths are zero, which makes every column empty. lb and ub must be as long
    // as c, since the column count is taken from c alone.
    std::vector<int> beg(c.size() + 1, 0), len(c.size(), 0);
    ASSERT_EQ(
        ZQloadLPData(model_, 0, static_cast<int>(c.size()), sense, 4.0, c.data(), nullptr, nullptr,
                     0, beg.data(), len.data(), nullptr, nullptr, lb.data(), ub.data()),
        0);
  }
  // min -3 x0 - 2 x1,  x0 + x1 <= 4,  x0 + 3 x1 <= 9,  0 <= x0 <= 3, x1 >= 0:
  // optimum -11 at (3, 1).
  void load_small_lp() {
    // At (3, 1) x0 sits at its upper bound and row 0 is tight (3 + 1 = 4), while row 1 has 3 to
    // spare (3 + 3 = 6 against 9): -9 - 2 = -11. The other end of row 0's edge, (1.5, 2.5), gives
    // only -9.5.
    double c[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, kInf};
    double a[] = {1, 1, 1, 3};
    // Entries are stored by column: column 0 owns a[0..1], column 1 owns a[2..3], both in rows 0
    // and 1. So the 3 in a[3] is x1's coefficient in row 1.
    int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  }
  // Returns a value, so it can use only EXPECT, not ASSERT. If the read fails without writing, the
  // odd start value keeps the result from passing as a real setting.
  int iparam(int id) {
    int v = -12345;
    EXPECT_EQ(ZQgetModelIntParameter(model_, id, &v), 0);
    return v;
  }
};

// ---------------------------------------------------------------------------
// Trivial optimizer.

TEST_F(OptimizeTest, NoColumnsChecksEachConstantRow) {
  // Each row reads 0 (type) b. In the third case 0 >= 5 is missed by 5 and 0 <= -7 by 7, and pinf
  // is the largest miss, 7, not the sum 12. In the first case the 1e-9 miss falls within the
  // tolerance and is reported as 0.
  struct Case {
    std::vector<double> b;
    const char *types;
    int status;
    double pinf;
  } cases[] = {
      {{1e-9}, "E", ZQ_STATUS_BASIC_OPTIMAL, 0},
      {{-1}, "E", ZQ_STATUS_INFEASIBLE, 1},
      {{5, -7}, "GL", ZQ_STATUS_INFEASIBLE, 7},
      {{-5, 7}, "GL", ZQ_STATUS_BASIC_OPTIMAL, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.types);
    // The framework has already set up a model, so it is dropped first and each case gets its own.
    // The last one is left for the framework's own TearDown.
    TearDown();
    SetUp();
    load_rows_only(c.b, c.types);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
    EXPECT_EQ(status, c.status);
    const ZQsol *s = model_->sol;
    EXPECT_DOUBLE_EQ(s->pinfeas, c.pinf);
    EXPECT_EQ(s->dual_status,
              c.status == ZQ_STATUS_INFEASIBLE ? ZQ_STATUS_UNBOUNDED : ZQ_STATUS_OPTIMAL);
    for (size_t i = 0; i < c.b.size(); ++i) {
      // With no columns every row's activity is 0: the basis lists the rows in order and each
      // slack equals its right-hand side, in infeasible cases too.
      EXPECT_EQ(s->rbas[i], static_cast<int>(i));
      EXPECT_DOUBLE_EQ(s->slack[i], c.b[i]);
    }
  }
}

TEST_F(OptimizeTest, NoRowsSendsColumnsToTheirBestBound) {
  // st holds the column's basis code: -1 at the lower bound, -2 at the upper, -3 free at zero.
  // With zero cost the bound nearer to zero wins: [-5, 3] goes to 3 and [-2, 3] to -2. The first
  // objective is the constant 4 plus 1 * 0 - 1 * 10 = -6. When unbounded, the objective is plain
  // -kInf or kInf, yet the other columns still go to their best bounds.
  struct Case {
    const char *what;
    int sense;
    std::vector<double> c, lb, ub, x;
    std::vector<int> st;
    int status;
    double obj;
  } cases[] = {
      {"min mixed costs", 1, {1, -1}, {0, 0}, {10, 10}, {0, 10}, {-1, -2}, 2, 4 - 10},
      {"max mixed costs", -1, {1, -1}, {0, 0}, {10, 10}, {10, 0}, {-2, -1}, 2, 4 + 10},
      {"zero cost ties",
       1,
       {0, 0, 0},
       {-5, -2, -kInf},
       {3, 3, kInf},
       {3, -2, 0},
       {-2, -1, -3},
       2,
       4},
      {"min unbounded", 1, {-1, 2}, {0, 1}, {kInf, 5}, {kInf, 1}, {-2, -1}, 4, -kInf},
      {"max unbounded", -1, {-1}, {-kInf}, {0}, {-kInf}, {-1}, 4, kInf},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    load_cols_only(c.sense, c.c, c.lb, c.ub);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
    EXPECT_EQ(status, c.status);
    const ZQsol *s = model_->sol;
    EXPECT_DOUBLE_EQ(s->pobj, c.obj);
    EXPECT_DOUBLE_EQ(s->dobj, c.obj);
    EXPECT_EQ(s->dual_status, c.status == 4 ? ZQ_STATUS_INFEASIBLE : ZQ_STATUS_OPTIMAL);
    for (size_t j = 0; j < c.c.size(); ++j) {
      EXPECT_DOUBLE_EQ(s->x[j], c.x[j]) << j;
      EXPECT_EQ(s->cbas[j], c.st[j]) << j;
      // Without rows there are no duals to subtract, so the reduced cost is the cost itself; its
      // sign is not turned for maximisation.
      EXPECT_DOUBLE_EQ(s->dj[j], c.c[j]) << j;
    }
  }
}

TEST_F(OptimizeTest, TrivialOptimizerRefusesAnUnknownSenseAfterResettingCounters) {
  load_cols_only(1, {1}, {0}, {1});
  // The optimizer is called directly here, and the counter can be preset only once a solution
  // block exists.
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->sim_iter = 7;
  // Written straight into the model to get a sense that is neither 1 nor -1. The counter going
  // from 7 to 0 shows that the reset comes before the sense is checked.
  model_->objsense = 0;
  EXPECT_EQ(ZQtrivialOptimizer(model_), ZQERR_BAD_OBJECTIVE_SENSE);
  EXPECT_EQ(model_->sol->sim_iter, 0);
}

// Records the order of the locations in the vector passed as user data. Returning 0 lets the solve
// go on.
int count_locations(ZQmodel *, int location, void *data) {
  auto *calls = static_cast<std::vector<int> *>(data);
  calls->push_back(location);
  return 0;
}

TEST_F(OptimizeTest, TrivialSolveCallsTheProgressCallbackTwiceThenAtTheEnd) {
  load_cols_only(1, {1}, {0}, {1});
  std::vector<int> calls;
  ASSERT_EQ(ZQsetCallback(model_, count_locations, &calls), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  EXPECT_EQ(calls, (std::vector<int>{0, 0, 11}));
}

// Answers 0 at the earlier calls, so the solve runs through to location 11 before the stop is
// asked for.
int stop_at_end(ZQmodel *, int location, void *) { return location == 11 ? 1 : 0; }

TEST_F(OptimizeTest, CallbackAskingToStopAtTheEndGivesInterrupt) {
  load_cols_only(1, {1}, {0}, {1});
  ASSERT_EQ(ZQsetCallback(model_, stop_at_end, nullptr), 0);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), ZQERR_USER_INTERRUPT);
}

// ---------------------------------------------------------------------------
// Entry checks and routing.

TEST_F(OptimizeTest, NullAndUnloadedModels) {
  // The start value -1 shows that a null model leaves the caller's status unwritten.
  int status = -1;
  EXPECT_EQ(ZQoptimize(nullptr, 0, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(status, -1);
  // An unloaded model: 2031, recorded as the model's error, no solution
  // block made, and the presolve level read back as set (the low-memory bit
  // had switched it off for the call).
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 8192 | 254), 0);
  EXPECT_EQ(ZQoptimize(model_, 0, &status), ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(model_->err_optim, ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(model_->sol, nullptr);
  EXPECT_EQ(iparam(ZQ_IPARAM_LP_PRELEVEL), 8192 | 254);
}

TEST_F(OptimizeTest, MethodsTheLinearRouteDoesNotTakeAnswer2006) {
  for (int method : {ZQ_METHOD_NLP, ZQ_METHOD_MIP, ZQ_METHOD_GOP, 99}) {
    SCOPED_TRACE(method);
    // The model needs both rows and columns: a columns-only one is solved by ydo_the_lp_opt
    // whatever the method, as a later test shows.
    load_small_lp();
    EXPECT_EQ(ZQoptimize(model_, method, nullptr), ZQERR_BAD_SOLVER_TYPE);
    EXPECT_EQ(model_->err_optim, ZQERR_BAD_SOLVER_TYPE);
    TearDown();
    SetUp();
  }
}

// The method is checked on every call: a model solved before (with the
// presolve that solved it, or its work record, still resident) refuses an
// unknown code as a fresh one does, and keeps its solution status.
TEST_F(OptimizeTest, UnknownMethodIsRefusedOnSolvedModels) {
  struct Case {
    const char *what;
    int prelevel;  // -1: the default
    bool solve_first;
  } cases[] = {{"fresh", -1, false},
               {"solved, presolve off", 0, true},
               {"solved, presolve level 1", 1, true},
               {"solved by the default presolve", -1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    load_small_lp();
    if (c.prelevel >= 0) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, c.prelevel), 0);
    }
    int before = ZQ_STATUS_UNKNOWN;
    if (c.solve_first) {
      ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &before), 0);
      ASSERT_EQ(before, ZQ_STATUS_BASIC_OPTIMAL);
    }
    for (int method : {99, -1, 13, ZQ_METHOD_NLP, ZQ_METHOD_MIP, ZQ_METHOD_GA}) {
      SCOPED_TRACE(method);
      // On a solved model the refused call still writes the status, that of the earlier solve,
      // over this -7. For the fresh model only the error code is checked.
      int status = -7;
      EXPECT_EQ(ZQoptimize(model_, method, &status), ZQERR_BAD_SOLVER_TYPE);
      if (c.solve_first) {
        EXPECT_EQ(status, before);
        EXPECT_NEAR(model_->sol->pobj, -11, 1e-9);
      }
    }
    TearDown();
    SetUp();
  }
}

TEST_F(OptimizeTest, MethodParameterReplacesTheFreeMethod) {
  // An explicit 1 gives the primal and 2 the dual; 5 and 0 both end in the dual on this model.
  struct Case {
    int param;
    int used;  // method recorded in the solution block
  } cases[] = {{1, ZQ_METHOD_PSIMPLEX},
               {2, ZQ_METHOD_DSIMPLEX},
               {5, ZQ_METHOD_DSIMPLEX},
               {0, ZQ_METHOD_DSIMPLEX}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.param);
    load_small_lp();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_METHOD, c.param), 0);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(model_->sol->pobj, -11, 1e-9);
    // The solution block stores the method code plus one.
    EXPECT_EQ(model_->sol->method, c.used + 1);
    TearDown();
    SetUp();
  }
}

// Every exit path gives back the parameters the call changed.
TEST_F(OptimizeTest, ParametersAreRestoredOnEveryExitPath) {
  // The first two cases solve and the others are refused, so the restore is checked on both kinds
  // of exit. With 4 threads the refusal depends on how mode, decomposition and method combine; the
  // last case fails on its method alone.
  struct Case {
    const char *what;
    int threads, mode, decomposition, method;
    int expected;
  } cases[] = {
      {"solved", 1, -1, 1, ZQ_METHOD_DSIMPLEX, 0},
      {"solved by the concurrent run", 4, -1, 1, ZQ_METHOD_PSIMPLEX, 0},
      {"parallel-only without total decomposition", 4, 2, 1, ZQ_METHOD_PSIMPLEX, 2029},
      {"concurrent-only with the barrier", 4, 4, 1, ZQ_METHOD_BARRIER, 2029},
      {"mode other than parallel with total decomposition", 4, 3, 2, ZQ_METHOD_DSIMPLEX, 2029},
      {"unknown method", 1, -1, 1, ZQ_METHOD_NLP, 2006},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    load_small_lp();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, c.threads), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, c.mode), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, c.decomposition), 0);
    // The values set here should differ from what a call may leave behind, or a missed restore
    // would go unseen: the 8192 bit makes the call switch presolve off, and the barrier thread
    // count 2 matches neither 1 nor 4 from the table.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 8192 | 6), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_IPM_NUM_THREADS, 2), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, 0), 0);
    EXPECT_EQ(ZQoptimize(model_, c.method, nullptr), c.expected);
    EXPECT_EQ(model_->err_optim, c.expected);
    EXPECT_EQ(iparam(ZQ_IPARAM_LP_PRELEVEL), 8192 | 6);
    EXPECT_EQ(iparam(ZQ_IPARAM_IPM_NUM_THREADS), 2);
    EXPECT_EQ(iparam(ZQ_IPARAM_SOLVER_IUSOL), 0);
    EXPECT_EQ(iparam(ZQ_IPARAM_MULTITHREAD_MODE), c.mode);
    if (c.expected == 0) {
      EXPECT_NEAR(model_->sol->pobj, -11, 1e-9);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(OptimizeTest, NestedCallSkipsTheThreadSettlement) {
  // Parallel-only mode without total decomposition is refused in the host's
  // own call but not in a nested one.
  load_small_lp();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, 2), 0);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, nullptr), ZQERR_NOT_SUPPORTED);
  // The flag alone marks the call as nested: model, method and parameters are those just refused,
  // and now they solve. It is cleared again so that the model does not stay marked.
  model_->SplexPam_->inMultistart = 1;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, nullptr), 0);
  model_->SplexPam_->inMultistart = 0;
  EXPECT_NEAR(model_->sol->pobj, -11, 1e-9);
}

// ---------------------------------------------------------------------------
// Orientation rule.

TEST_F(OptimizeTest, ChooseOrientFollowsTheProblemParameterAndTheShape) {
  load_small_lp();
  struct Case {
    // Problem parameter 2 asks for the dual (1), but the barrier still gets 0. Parameter 1 forces
    // 0, while 0 leaves the choice to the shape, and this 2 by 2 model stays primal.
    int prob, method, expected;
  } forced[] = {{2, ZQ_METHOD_FREE, 1},
                {2, ZQ_METHOD_PSIMPLEX, 1},
                {2, ZQ_METHOD_BARRIER, 0},
                {1, ZQ_METHOD_FREE, 0},
                {0, ZQ_METHOD_FREE, 0}};
  for (const Case &c : forced) {
    model_->SplexPam_->prob_to_solve = c.prob;
    EXPECT_EQ(ZQI_choose_orient(model_, c.method), c.expected) << c.prob << " " << c.method;
  }
  model_->SplexPam_->prob_to_solve = 0;

  // 10000 rows, 2000 columns, each row one entry: many more rows than
  // columns, so the dual is chosen.
  TearDown();
  SetUp();
  const int m = 10000, n = 2000;
  std::vector<int> beg(n + 1), len(n), rows(m);
  std::vector<double> a(m, 1.0), c(n, 1.0), b(m, 1.0), lb(n, 0.0), ub(n, kInf);
  int k = 0;
  for (int j = 0; j < n; ++j) {
    beg[j] = k;
    // Row i lands in column i mod 2000, so each column gets 5 entries; column 0 has rows 0, 2000,
    // 4000, 6000 and 8000. k ends at 10000, the entry count passed to the load.
    for (int i = j; i < m; i += n) rows[k++] = i;
    len[j] = k - beg[j];
  }
  beg[n] = k;
  std::string types(m, 'G');
  ASSERT_EQ(ZQloadLPData(model_, m, n, 1, 0.0, c.data(), b.data(), types.c_str(), m, beg.data(),
                         len.data(), a.data(), rows.data(), lb.data(), ub.data()),
            0);
  EXPECT_EQ(ZQI_choose_orient(model_, ZQ_METHOD_FREE), 1);
  // The barrier keeps 0 even for the shape that has just given 1.
  EXPECT_EQ(ZQI_choose_orient(model_, ZQ_METHOD_BARRIER), 0);
}

// Needs no model. The arguments are pointers to int ranks, as a qsort comparator takes them, and
// the results are checked as exactly -1, 1 and 0.
TEST(OptimizeObjRank, ComparatorSortsByRankAscending) {
  int a = 3, b = 5;
  EXPECT_EQ(fn_compare_objrank(&a, &b), -1);
  EXPECT_EQ(fn_compare_objrank(&b, &a), 1);
  EXPECT_EQ(fn_compare_objrank(&a, &a), 0);
}

// ---------------------------------------------------------------------------
// LP route pieces.

TEST_F(OptimizeTest, PickMethodForFirstAttemptAndRetries) {
  load_small_lp();
  int chosen = -1;
  // Event -1 marks the first attempt: the free method becomes the dual, and an explicit method is
  // kept. In the retries below the event or the solution figures decide, and each one ends in the
  // method that was not passed in.
  ASSERT_EQ(pick_imethod_lp(model_, -1, ZQ_METHOD_FREE, &chosen), 0);
  EXPECT_EQ(chosen, ZQ_METHOD_DSIMPLEX);
  ASSERT_EQ(pick_imethod_lp(model_, -1, ZQ_METHOD_PSIMPLEX, &chosen), 0);
  EXPECT_EQ(chosen, ZQ_METHOD_PSIMPLEX);
  // Retry events without a solution block: primal for event 4, dual otherwise.
  ASSERT_EQ(pick_imethod_lp(model_, 4, ZQ_METHOD_DSIMPLEX, &chosen), 0);
  EXPECT_EQ(chosen, ZQ_METHOD_PSIMPLEX);
  ASSERT_EQ(pick_imethod_lp(model_, 3, ZQ_METHOD_PSIMPLEX, &chosen), 0);
  EXPECT_EQ(chosen, ZQ_METHOD_DSIMPLEX);
  // With one: primal infeasible and dual feasible goes to the dual.
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->pinfeas = 1;
  model_->sol->dinfeas = 0;
  ASSERT_EQ(pick_imethod_lp(model_, 3, ZQ_METHOD_PSIMPLEX, &chosen), 0);
  EXPECT_EQ(chosen, ZQ_METHOD_DSIMPLEX);
  // Now both sides are infeasible, and event 3, which chose the dual twice above, goes to the
  // primal.
  model_->sol->dinfeas = 1;
  ASSERT_EQ(pick_imethod_lp(model_, 3, ZQ_METHOD_DSIMPLEX, &chosen), 0);
  EXPECT_EQ(chosen, ZQ_METHOD_PSIMPLEX);
}

TEST_F(OptimizeTest, LpSolveOfTrivialModelAndUnknownMethod) {
  // Cost 2 at the lower bound 1, plus the constant 4, gives 6.
  load_cols_only(1, {2}, {1}, {3});
  EXPECT_EQ(ydo_the_lp_opt(model_, ZQ_METHOD_NLP), 0);  // trivial whatever the method
  EXPECT_DOUBLE_EQ(model_->sol->pobj, 4 + 2);
  TearDown();
  SetUp();
  load_small_lp();
  EXPECT_EQ(ydo_the_lp_opt(model_, ZQ_METHOD_NLP), ZQERR_BAD_SOLVER_TYPE);
}

TEST_F(OptimizeTest, AcceptanceTestsWithoutAWorkRecordUseTheSolutionFigures) {
  load_small_lp();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  // Read from the model so that the factor 5 stays inside the tenfold margin if the default
  // tolerance changes. The 1e-2 used below has to stay outside that margin.
  const double feastol = model_->SplexPam_->solver_feastol;
  model_->sol->pinfeas = feastol * 5;  // within ten times the tolerance
  EXPECT_EQ(zqi_accept_priminf(model_), 1);
  model_->sol->pinfeas = 1e-2;
  EXPECT_EQ(zqi_accept_priminf(model_), 0);
  model_->sol->dinfeas = 1e-2;
  model_->sol->pobj = 1;
  EXPECT_EQ(zqi_accept_dualinf(model_), 0);
  model_->sol->dinfeas = 0;
  EXPECT_EQ(zqi_accept_dualinf(model_), 1);
  // No solve has run, so there is no work record to examine: the basis check then answers 1 and
  // the event check 0, even for a numeric instability code.
  EXPECT_EQ(check_basis_glp(model_), 1);
  EXPECT_EQ(do_the_event_check(model_, ZQERR_NUMERIC_INSTABILITY, nullptr), 0);
}

}  // namespace
