// What a host sees of the MIP presolve through ZQsolveMIP, beyond the
// ordinary solves: the presolve statistics answer only while the presolve
// runs, nothing is printed without a log callback, the loaded model and the
// host's integer tolerances read as loaded after every way a solve can end,
// a nonlinear row whose evaluator fails is never taken for an infeasible
// row, and the replay and the forward map agree on a stack that mixes the
// elimination, binary, pair-aggregation and bound records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip_pre_fixture.h"
#include "mip/presolve/mip_pre.h"
#include "presolve/poststack.h"

namespace mippre_test {
namespace {

// min -x0 - 2x1 + x2, x0 integer on [0.5, 10] (the presolve rounds the
// bound to 1 in the loaded model and records its restore), x1 integer on
// [0, 10], x2 continuous; the relaxation is fractional, so a search runs.
// Optimum -13 at (3, 5, 0).
Spec rounded_bound_model() {
  Spec s;
  s.rows = {{1, 1, 1e-13}, {1, -1, 1}, {0, 1, 1}};
  s.sense = "LGL";
  s.rhs = {8.5, -3, 9};
  s.lb = {0.5, 0, 0}, s.ub = {10, 10, 10};
  s.cost = {-1, -2, 1};
  s.types = "IIC";
  return s;
}

// What the progress callback saw of the statistics items 11900 .. 11905.
struct StatsSeen {
  int presolve_calls = 0, presolve_bad = 0;  // calls at location 12, items not answered there
  int search_calls = 0, search_answered = 0;  // calls at the search location, items answered
};

int watch_stats(ZQmodel *m, int location, void *data) {
  auto *s = static_cast<StatsSeen *>(data);
  int v = 0;
  for (int item = 11900; item <= 11905; ++item) {
    const int rc = ZQgetCallbackInfo(m, location, item, &v);
    if (location == ZQLOC_MIP_PRESOLVE) s->presolve_bad += rc != 0;
    if (location == ZQLOC_MIP) s->search_answered += rc != ZQERR_INFO_NOT_AVAILABLE;
  }
  s->presolve_calls += location == ZQLOC_MIP_PRESOLVE;
  s->search_calls += location == ZQLOC_MIP;
  return 0;
}

TEST_F(PresolvedSolve, PresolveStatisticsAnswerOnlyWhileThePresolveRuns) {
  ASSERT_EQ(load(rounded_bound_model()), 0);
  StatsSeen s;
  ASSERT_EQ(ZQsetCallback(model_, &watch_stats, &s), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), -13.0, 1e-9);
  ASSERT_GT(s.presolve_calls, 0);
  EXPECT_EQ(s.presolve_bad, 0);
  ASSERT_GT(s.search_calls, 0) << "the search never called the progress callback";
  EXPECT_EQ(s.search_answered, 0) << "statistics answered outside the presolve";
}

TEST_F(PresolvedSolve, NoLogCallbackPrintsNothing) {
  ASSERT_EQ(load(rounded_bound_model()), 0);
  ASSERT_EQ(ZQsetModelLogfunc(model_, nullptr, nullptr), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = 0;
  const int rc = solve(3070, &status);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(out.find("tpre"), std::string::npos) << out;
  EXPECT_EQ(err.find("tpre"), std::string::npos) << err;
}

// Ways a solve can end; each must leave the loaded model and the host's
// integer tolerances as they were.
enum class Exit { kPlain, kStopInPresolve, kStopInSearch, kStopAtIncumbent, kTimeLimit };

int stop_at(ZQmodel *, int location, void *data) {
  return location == *static_cast<int *>(data) ? 1 : 0;
}
int stop_at_incumbent(ZQmodel *, void *, double, double *) { return 1; }

TEST_F(PresolvedSolve, LoadedModelAndTolerancesReadAsLoadedAfterEveryExit) {
  struct Case {
    const char *what;
    Exit exit;
    int prelevel;
    int rc;
  } cases[] = {
      {"plain, full presolve", Exit::kPlain, 3070, 0},
      {"plain, bound rounding only", Exit::kPlain, 2, 0},
      {"stopped at the presolve location", Exit::kStopInPresolve, 3070, ZQERR_USER_INTERRUPT},
      {"stopped in the search", Exit::kStopInSearch, 3070, ZQERR_USER_INTERRUPT},
      {"stopped by the incumbent callback", Exit::kStopAtIncumbent, 3070, ZQERR_USER_INTERRUPT},
      {"stopped by the incumbent callback, bound rounding only", Exit::kStopAtIncumbent, 2,
       ZQERR_USER_INTERRUPT},
      {"time limit reached", Exit::kTimeLimit, 3070, ZQERR_TIME_LIMIT},
  };
  const Spec s = rounded_bound_model();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    const Loaded loaded = read_loaded(model_);
    // The model qualifies for the exact integer tolerance only through its
    // integral rows; ask for it so a tolerance left behind would show.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_INT_ZERO_TOL, 1), 0);
    double inttol = 0, relinttol = 0;
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &inttol), 0);
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELINTTOL, &relinttol), 0);
    int where = c.exit == Exit::kStopInPresolve ? ZQLOC_MIP_PRESOLVE : ZQLOC_MIP;
    if (c.exit == Exit::kStopInPresolve || c.exit == Exit::kStopInSearch) {
      ASSERT_EQ(ZQsetCallback(model_, &stop_at, &where), 0);
      ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
    }
    if (c.exit == Exit::kStopAtIncumbent) {
      ASSERT_EQ(ZQsetMIPCallback(model_, &stop_at_incumbent, nullptr), 0);
    }
    if (c.exit == Exit::kTimeLimit) {
      ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 1e-12), 0);
    }
    int status = 0;
    const int rc = solve(c.prelevel, &status);
    // A search that proves the optimum at the root before its first time
    // check ends normally; the model must come back either way.
    if (c.exit == Exit::kTimeLimit && rc == 0)
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    else
      EXPECT_EQ(rc, c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), -13.0, 1e-9);
    }
    const Loaded back = read_loaded(model_);
    EXPECT_EQ(back.lb, loaded.lb);
    EXPECT_EQ(back.ub, loaded.ub);
    EXPECT_EQ(back.rhs, loaded.rhs);
    EXPECT_EQ(back.rtype, loaded.rtype);
    EXPECT_EQ(back.vtype, loaded.vtype);
    EXPECT_EQ(back.val, loaded.val);
    double after = 0;
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &after), 0);
    EXPECT_EQ(after, inttol);
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELINTTOL, &after), 0);
    EXPECT_EQ(after, relinttol);
  }
}

// Models with twin columns (equal coefficients in every row and equal
// costs) over integer columns, each checked against enumeration. Shows: with
// simple presolving, elimination and dual reductions on together (level
// bits 2, 16 and 32; 3070 and 50 go wrong, 48, 34, 18 and 0 are right), the
// presolve merges the twins ("dcp") and then calls a feasible model
// infeasible or returns a point that breaks a row as optimal. Loading the merged model by
// hand (one column on [0, 2]) solves right.
TEST_F(PresolvedSolve, MergedTwinColumnsKeepTheOptimum) {
  struct Case {
    const char *what;
    Spec s;
    double optimum;
  };
  auto twins = [](std::vector<std::vector<double>> rows, std::string sense, std::vector<double> rhs,
                  std::vector<double> lb, std::vector<double> ub, std::vector<double> cost) {
    Spec s;
    s.rows = rows, s.sense = sense, s.rhs = rhs, s.lb = lb, s.ub = ub, s.cost = cost;
    s.types = std::string(cost.size(), 'I');
    s.objsense = ZQ_MAX;
    return s;
  };
  const Case cases[] = {
      // x0, x1 twins; feasible points (1, 0, 1) and (0, 1, 1).
      {"called infeasible, costed twins",
       twins({{1, 1, 1}, {1, 1, 4}, {1, 1, -1}}, "EGE", {2, 1.5, 0}, {0, 0, 0}, {1, 1, 1},
             {2.5, 2.5, 0}),
       2.5},
      // x0, x1 twins without cost; (0, 1, 0, 0) is feasible.
      {"called infeasible, free twins",
       twins({{-1, -1, 1, 1}, {4, 4, 3, 4}, {-1, -1, 1, 0}}, "LEE", {1, 4, -1}, {0, 0, 0, 0},
             {1, 1, 1, 1}, {0, 0, 0, 0}),
       0.0},
      // x2, x3 twins, x1 on [-1, 0]; (0, 0, 1, 0) reaches -1, the presolve
      // reports -2 "optimal" with (0, -1, 1, 1), which breaks the first row.
      {"worse point outside the model called optimal",
       twins({{1, 0, -1, -1}, {-4, -1, -1, -1}, {1, -3, -4, -4}}, "ELG", {-1, 0.5, -6.5},
             {0, -1, 0, 0}, {1, 0, 1, 1}, {0, 0, -1, -1}),
       -1.0},
      // x0, x1 twins; the optimum -4 is at (0, 1, 1, 0, 0); the presolve
      // reports -2 "optimal" with a point that breaks the last row.
      {"point outside the model called optimal",
       twins({{1, 1, 0, -1, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, -3, 0}, {0, 0, -4, 1, -4}}, "EEGE",
             {1, -1, -1, -4}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {-1, -1, -3, 0, 0}),
       -4.0},
  };
  for (const Case &c : cases)
    for (int level : {3070, 2 | 16 | 32, 2 | 16, 0}) {
      SCOPED_TRACE(testing::Message() << c.what << ", level " << level);
      fresh_model();
      ASSERT_EQ(load(c.s), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      if (status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), c.optimum, 1e-9);
      EXPECT_LE(violation(read_loaded(model_), mip_x()).rows_bounds, 1e-7);
    }
}

// x0 integer on [0, 1], x1 continuous on [0, 0.5]; -3 x0 = 0 fixes x0 at
// 0, and 4 x0 - x1 = 0.5 then asks x1 = -0.5, below its bound: the model
// is infeasible at every presolve level (simple presolving once ended it
// "optimal" with x1 = -0.5).
TEST_F(PresolvedSolve, SingletonRowBelowAContinuousBoundIsInfeasible) {
  Spec s;
  s.rows = {{4, -1}, {-3, 0}};
  s.sense = "EE";
  s.rhs = {0.5, 0};
  s.lb = {0, 0}, s.ub = {1, 0.5};
  s.cost = {0, 0};
  s.types = "IC";
  for (int level : {3070, 2, 0}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
    if (status == ZQ_STATUS_OPTIMAL) {
      EXPECT_LE(violation(read_loaded(model_), mip_x()).rows_bounds, 1e-7);
    }
  }
}

// An evaluator that always fails, counting its calls.
int failing_fde(ZQmodel *, void *ud, int, int, int, double *, int, int *, int, double *value,
                double *, int *nfail) {
  ++*static_cast<int *>(ud);
  if (value) *value = 0.0;
  if (nfail) ++*nfail;
  return 1;
}

// Row 0 is x0^2 + x1 + x2 <= 7 with its nonlinear part in the fixed column
// x0 (lb = ub = 2); its evaluator fails. The presolve may leave the row
// nonlinear or end with an error, but never call the model infeasible.
TEST(MipPreNonlinear, FailingEvaluatorOfAFixedNonlinearRowIsNotInfeasibility) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  ASSERT_NE(m, nullptr);
  const double c[] = {0, -1, -1}, b[] = {7, -3}, lb[] = {2, 0, 0}, ub[] = {2, 10, 10};
  const int beg[] = {0, 1, 3, 5}, rows[] = {0, 0, 1, 0, 1};
  const double vals[] = {4, 1, 1, 1, -1};
  ASSERT_EQ(ZQloadLPData(m, 2, 3, ZQ_MIN, 0.0, c, b, "LG", 5, beg, nullptr, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(m, "CII"), 0);
  const int nbeg[] = {0, 1, 1, 1}, ncnt[] = {1, 0, 0}, nrows[] = {0};
  const double ncoef[] = {0.0};
  ASSERT_EQ(ZQloadNLPData(m, nbeg, ncnt, ncoef, nrows, 0, nullptr, nullptr), 0);
  int calls = 0;
  ASSERT_EQ(ZQsetFDECallback(m, &failing_fde, &calls), 0);
  for (int level : {3070, 2}) {
    SCOPED_TRACE(level);
    poststack st{};
    ZQmodel *red = nullptr;
    int outcome = -9;
    const mip_pre_opts o{level, 0, 1, -1.0};
    const int rc = mip_pre(m, &st, &o, &red, &outcome);
    if (rc == 0) {
      EXPECT_NE(outcome, MIPPRE_INFEASIBLE) << "evaluator calls: " << calls;
    }
    if (red) ZQdeleteModel(&red);
    deallocate_poststack(&st);
  }
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

// A stack of raw records over a loaded model of 12 columns.
struct RawStack {
  poststack st{};
  RawStack(int norig, int nred) {
    EXPECT_EQ(allocate_poststack(&st, 16), 1);
    st.norig = norig, st.nred = nred;
  }
  ~RawStack() { deallocate_poststack(&st); }
  void push(std::vector<int> ints, std::vector<double> dbl) {
    int *ip = get_post_stack_ispace(&st, static_cast<int>(ints.size()));
    ASSERT_NE(ip, nullptr);
    for (size_t t = 0; t < ints.size(); ++t) ip[t] = ints[t];
    if (dbl.empty()) return;
    double *rp = get_post_stack_rspace(&st, static_cast<int>(dbl.size()));
    ASSERT_NE(rp, nullptr);
    for (size_t t = 0; t < dbl.size(); ++t) rp[t] = dbl[t];
  }
};

// The records that the forward map leaves alone (an eliminated column, a
// binary tied to another, a binary minimum, a bound restore, a marker) and
// a pair aggregation of unit weights, under the renumbering record: a
// loaded point that meets every record is carried into the reduced space
// and replayed back to itself, and the bound record reaches the model.
TEST(MipReplayRoundTrip, MixedRecordStackGivesBackTheLoadedPoint) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  std::vector<double> zero(12, 0.0), lb(12, 0.0), ub(12, 10.0);
  std::vector<int> beg(13, 0);
  ASSERT_EQ(ZQloadLPData(m, 0, 12, ZQ_MIN, 0.0, zero.data(), nullptr, nullptr, 0, beg.data(),
                         nullptr, nullptr, nullptr, lb.data(), ub.data()),
            0);
  const int col4 = 4;
  const double moved = 1.0;
  ASSERT_EQ(ZQmodifyLowerBounds(m, 1, &col4, &moved), 0);  // what record 7 puts back to 0

  // Loaded point: x5 = 10 - 2 x0 - x1; x6 = 1 - x2; x7 = min(1 - x3); x4 fixed at 6;
  // pairs (x10 continuous, x11 binary) on top and (x8, x9) below, x10 = 3
  // at its pair bound 3, x8 = 2, x11 = 1, x9 = 0.
  const std::vector<double> full{2, 3, 1, 0, 6, 3, 0, 1, 2, 0, 3, 1};
  RawStack s(12, 6);
  s.push({4, 3}, {6.0});  // x4 fixed at 6
  s.push({2}, {});
  s.push({4, 7}, {0.0});  // lower bound of x4 back to 0
  s.push({0, 1, 2, 0, 5, 5}, {2.0, 1.0, 1.0, 10.0, 0.0, 10.0});
  s.push({2, 6, 13}, {});
  s.push({3, 1, 7, 15}, {});
  s.push({8, 9 + 1, 10, 11 + 1, 2, 14}, {1.0, 5.0, 1.0, 3.0});
  s.push({0, 1, 2, 3, 10, 11, 6, 6}, {});  // reduced i -> loaded o_i

  std::vector<double> red(6, -99.0), dwork(12);
  std::vector<int> iwork((s.st.inuse + 2) / 2 + 1);
  ASSERT_EQ(mip_use_pre_stack_red_x(&s.st, red.data(), full.data(), iwork.data(),
                                    static_cast<int>(iwork.size()), dwork.data(), 0),
            1);
  // The pair aggregate holds x8 + x10 = 5 and x9 + x11 = 1.
  EXPECT_EQ(red, (std::vector<double>{2, 3, 1, 0, 5, 1}));

  std::vector<double> back(12, -77.0);
  int status = -1;
  mip_undo_pre_stack(&s.st, m, back.data(), red.data(), &status);
  ASSERT_EQ(status, 0);
  for (int j = 0; j < 12; ++j) EXPECT_DOUBLE_EQ(back[j], full[j]) << "column " << j;
  EXPECT_EQ(read_loaded(m).lb[4], 0.0);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

// Equalities over a continuous column whose box lies below zero and
// integer columns, found by the mixed random hunt. All three models are
// feasible (the first at (1, 0, -0.5), the second at (0, -1, -1, 0.5,
// -0.5), the third at (1, 1, 1, -1.5)). The implied-integer scan shifts
// the continuous column by a fractional amount and scales it by a
// reciprocal factor; the bound it leaves (-1.0000000000000002 for -1) made
// the search round the column's box past its only feasible value, so simple
// presolving (level bit 2) or bit 8 alone called them infeasible.
TEST_F(PresolvedSolve, ContinuousBoxBelowZeroInAnEqualityStaysFeasible) {
  auto spec = [](std::vector<std::vector<double>> rows, std::string sense, std::vector<double> rhs,
                 std::vector<double> lb, std::vector<double> ub, std::string types) {
    Spec s;
    s.rows = rows, s.sense = sense, s.rhs = rhs, s.lb = lb, s.ub = ub, s.types = types;
    s.cost.assign(types.size(), 0.0);
    return s;
  };
  const Spec cases[] = {
      spec({{-4, 4, -3}}, "E", {-2.5}, {0, -1, -1}, {1, 1, -0.5}, "BIC"),
      spec({{0, 1, 2, 2, -3}, {-3, 0, 4, 1, 0}}, "EE", {-0.5, -3.5}, {0, -1, -1, -0.5, -1},
           {1, -1, 0, 0.5, -0.5}, "BIICC"),
      spec({{-3, 3, -1, 3}, {-1, -1, -1, 0}}, "EL", {-5.5, -3}, {0, 0, 0, -2}, {1, 1, 2, -1.5},
           "BBIC"),
  };
  for (const Spec &s : cases)
    for (int level : {3070, 2, 8, 0}) {
      SCOPED_TRACE(testing::Message() << s.types << ", level " << level);
      fresh_model();
      ASSERT_EQ(load(s), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      if (status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), 0.0, 1e-9);
      EXPECT_LE(violation(read_loaded(model_), mip_x()).rows_bounds, 1e-7);
    }
}

// min 0.5 x0 - x1 with x0 integer on [0, 1] and x1 continuous on
// [-0.5, 0.5]; an empty row 0 <= 1 and -x0 + 5 x1 <= -2.5. The optimum is
// 0.5 at (0, -0.5). The empty row's removal opens the slack round (level
// bits 2 and 64), where x1, scaled onto [-2.9999999999999996, -2], is made
// integer; truncating that lower bound to -2 fixed x1 and left only x0 = 1
// (0.8). Found by the mixed random hunt (with x0 on [-1, 0]).
TEST_F(PresolvedSolve, EmptyRowBesideASlackRowKeepsTheOptimum) {
  Spec s;
  s.rows = {{0, 0}, {-1, 5}};
  s.sense = "LL";
  s.rhs = {1, -2.5};
  s.lb = {0, -0.5}, s.ub = {1, 0.5};
  s.cost = {0.5, -1};
  s.types = "IC";
  for (int level : {3070, 2 | 64, 0}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), 0.5, 1e-9);
  }
}

// min 4 x1 + 3.5 x2; 3 x1 + x2 <= -8, x0 + 2 x1 + x2 + x3 = -6.5,
// -x2 + 3 x3 = 0.5; x0 binary, x1 integer on [-3, -2], x2 integer on
// [-2, -1], x3 continuous on [-0.5, 0.5]. The only feasible point is
// (0, -2, -2, -0.5), objective -15. Simple presolving with the eliminator
// (level bits 2 and 16) substitutes x3 and shifts x1, x2 onto [0, 1]; the
// reduced row x0 + 2 x1 + 4/3 x2 = 2 came out with right-hand side
// 1.9999999999999996, which the search's objective knapsack reads as
// excluding x1 = 1, and the model was called infeasible. Found by the
// mixed random hunt.
TEST_F(PresolvedSolve, EliminationThroughTwoEqualitiesKeepsTheOnlyPoint) {
  Spec s;
  s.rows = {{0, 3, 1, 0}, {1, 2, 1, 1}, {0, 0, -1, 3}};
  s.sense = "LEE";
  s.rhs = {-8, -6.5, 0.5};
  s.lb = {0, -3, -2, -0.5}, s.ub = {1, -2, -1, 0.5};
  s.cost = {0, 4, 3.5, 0};
  s.types = "BIIC";
  for (int level : {3070, 2 | 16, 0}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    if (status != ZQ_STATUS_OPTIMAL) continue;
    EXPECT_NEAR(mip_obj(), -15.0, 1e-9);
    EXPECT_LE(violation(read_loaded(model_), mip_x()).rows_bounds, 1e-7);
  }
}

// min 4.5 x0 + 3 x1 - 5 x2 + 5 x3; 5 x0 - x2 - x3 = 5.5, -2 x3 = 1.5,
// 3 x1 + 3 x3 >= -0.5; x0 binary, x1 integer on [-1, 1], x2 integer on
// [0, 3], x3 continuous on [-1, -0.5]. The second row puts x3 at -0.75,
// the first then asks 5 x0 - x2 = 4.75 of integers: infeasible. The bound
// stage alone (level bit 8, or the eliminator's bit 16) fixes every column
// and leaves the second row empty with right-hand side 0.5; with no column
// left, the presolve must still find that row broken rather than hand back
// its fixings as the optimum. Found by the mixed-box hunt (seed 30002).
TEST_F(PresolvedSolve, EveryColumnFixedStillChecksTheEmptiedRows) {
  Spec s;
  s.rows = {{5, 0, -1, -1}, {0, 0, 0, -2}, {0, 3, 0, 3}};
  s.sense = "EEG";
  s.rhs = {5.5, 1.5, -0.5};
  s.lb = {0, -1, 0, -1}, s.ub = {1, 1, 3, -0.5};
  s.cost = {4.5, 3, -5, 5};
  s.types = "BIIC";
  for (int level : {8, 16, 3070, 0}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
  }
}

}  // namespace
}  // namespace mippre_test
