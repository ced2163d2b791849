// The heuristic solve through ZQsolveHS, as a host calls it: the refused
// calls and their codes (thread counts kept), a run on a feasible MIP that
// installs an integral, row-feasible point and keeps the model's data and
// thread settings, a better solution already held that stays, the log lines
// of a run, and random small mixed models on which every installed point
// holds and is never better than the brute-force optimum.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pump/pump_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kTypeHeuMip = 3;   // ZQ_STRATEGY_HEUMIP
constexpr int kTypeGa = 12;      // ZQ_METHOD_GA

// Ten binaries in three knapsack rows, maximised: the root is fractional.
DenseMip multi_knapsack() {
  // Weights are whole and capacities end in .5, so a binary point clears or breaks each row by at
  // least 0.5, and a 1e-6 tolerance can't change whether it counts as feasible.
  return make_dense_mip(10, 0, 1,
                        {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2}, 'L', 19.5},
                         {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3}, 'L', 17.5},
                         {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4}, 'L', 16.5}},
                        {9, 8, 11, 7, 9, 8, 12, 8, 7, 5}, -1);
}

// The data pointer is the string itself; lines are appended as they arrive, so a test can search
// for text that spans line breaks.
int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

struct lp_image {
  int sense = 0;
  double objconst = 0;
  std::vector<double> cost, rhs, lb, ub, val;
  std::vector<char> types;
  std::vector<int> beg, len, rows;
  // Doubles are compared exactly on purpose: a run that scales or rewrites the model must give
  // back the same values, not merely close ones.
  bool operator==(const lp_image &o) const {
    return sense == o.sense && objconst == o.objconst && cost == o.cost && rhs == o.rhs && lb == o.lb &&
           ub == o.ub && val == o.val && types == o.types && beg == o.beg && len == o.len && rows == o.rows;
  }
};

lp_image read_lp(ZQmodel *m) {
  int n = 0, r = 0, nz = 0;
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
  ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &r);
  ZQgetInfo(m, ZQ_IINFO_NUM_NONZ, &nz);
  lp_image s;
  // One extra element in types, rows and val keeps those buffers non-empty for a model with no
  // rows or nonzeros. Being zero-filled, any slot the library leaves unwritten still compares
  // equal between two reads.
  s.cost.resize(n), s.lb.resize(n), s.ub.resize(n), s.rhs.resize(r), s.types.resize(r + 1);
  s.beg.resize(n + 1), s.len.resize(n), s.rows.resize(nz + 1), s.val.resize(nz + 1);
  ZQgetLPData(m, &s.sense, &s.objconst, s.cost.data(), s.rhs.data(), s.types.data(), s.beg.data(), s.len.data(),
              s.val.data(), s.rows.data(), s.lb.data(), s.ub.data());
  return s;
}

class HeuSolveTest : public EnvModelTest {
 protected:
  void load(const DenseMip &d, bool integer = true) {
    ASSERT_EQ(load_dense_mip(model_, d, integer), 0);
    // The log function holds the address of log_, so a test may clear the string between solves
    // without registering again.
    ZQsetModelLogfunc(model_, collect, &log_);
  }
  int param(int id) {
    // Starting from -1 keeps a read that writes nothing from passing as one of the expected
    // settings.
    int v = -1;
    ZQgetModelIntParameter(model_, id, &v);
    return v;
  }
  double mip_obj() {
    double v = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &v);
    return v;
  }
  std::vector<double> mip_x(int n) {
    std::vector<double> x(static_cast<size_t>(n));
    // A function that returns a value can't use the ASSERT macros, so a failed read is recorded
    // here and the test goes on with zeros.
    EXPECT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    return x;
  }
  std::string log_;
};

TEST_F(HeuSolveTest, RefusedCallsAnswerTheirCodesAndKeepTheThreadCounts) {
  // The sentinel -7 shows that a call refused for a null model leaves the status unwritten.
  int st = -7;
  EXPECT_EQ(ZQsolveHS(nullptr, kTypeHeuMip, &st), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(st, -7);
  // This check has to come before load, while the model still has no data.
  EXPECT_EQ(ZQsolveHS(model_, kTypeHeuMip, &st), ZQERR_MODEL_NOT_LOADED);
  load(multi_knapsack());
  // The two specific counts differ from the general one (1 against 4), so a refused call that
  // copied the general count over them would be noticed.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NUM_THREADS, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4);
  // The genetic search is refused in a search space it does not have.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_SSPACE, 2);
  struct refused {
    int type;
    int code;
  } cases[] = {{5, ZQERR_NOT_SUPPORTED}, {0, ZQERR_NOT_SUPPORTED}, {kTypeGa, ZQERR_NOT_SUPPORTED}};
  for (const refused &c : cases) {
    EXPECT_EQ(ZQsolveHS(model_, c.type, &st), c.code) << c.type;
    // A null status pointer must not change the answer on the refused path either; the last line
    // of the test checks the same for a run that succeeds.
    EXPECT_EQ(ZQsolveHS(model_, c.type, nullptr), c.code) << c.type;
    EXPECT_EQ(param(ZQ_IPARAM_GA_NUM_THREADS), 1) << c.type;
    EXPECT_EQ(param(ZQ_IPARAM_MIP_NUM_THREADS), 1) << c.type;
  }
  EXPECT_EQ(ZQsolveHS(model_, kTypeHeuMip, nullptr), 0);
}

TEST_F(HeuSolveTest, AFeasibleMipGetsAnIntegralRowFeasiblePointAndKeepsItsDataAndThreads) {
  const DenseMip d = multi_knapsack();
  load(d);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4);
  const lp_image before = read_lp(model_);
  int st = 0;
  ASSERT_EQ(ZQsolveHS(model_, kTypeHeuMip, &st), 0);
  EXPECT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_FEASIBLE) << st;
  const std::vector<double> x = mip_x(d.n);
  // Integrality is exact here: a value such as 0.9999999 fails, so the installed point has to be
  // rounded, not just near whole.
  for (double v : x) EXPECT_EQ(v, std::round(v));
  EXPECT_TRUE(oracle_feasible(d, x, 1e-6));
  // Recomputing the objective from x ties the reported value to the installed point.
  EXPECT_NEAR(mip_obj(), oracle_objective(d, x), 1e-9);
  const std::optional<double> opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  EXPECT_LE(mip_obj(), *opt + 1e-9);  // a maximisation: never above the optimum
  EXPECT_EQ(param(ZQ_IPARAM_MIP_NUM_THREADS), 1);
  EXPECT_TRUE(read_lp(model_) == before);
}

TEST_F(HeuSolveTest, ABetterSolutionAlreadyHeldStays) {
  const DenseMip d = multi_knapsack();
  load(d);
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  ASSERT_EQ(st, ZQ_STATUS_OPTIMAL);
  const double best = mip_obj();
  const std::vector<double> x = mip_x(d.n);
  // Printing is turned on and the log cleared only after the exact solve, so the text searched
  // below comes from the heuristic run alone.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
  log_.clear();
  ASSERT_EQ(ZQsolveHS(model_, kTypeHeuMip, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  // Exact equality is right because the held solution must be left alone, not replaced by an
  // equally good one with slightly different values.
  EXPECT_EQ(mip_obj(), best);
  EXPECT_EQ(mip_x(d.n), x);
  // The message speaks of this run only: it appears although the model still holds its optimal
  // solution.
  EXPECT_NE(log_.find("\nNo feasible solution is found\n"), std::string::npos) << log_;
}

TEST_F(HeuSolveTest, ARunLogsEveryHeuristicTheWinnerAndItsObjective) {
  load(multi_knapsack());
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 2);
  ASSERT_EQ(ZQsolveHS(model_, kTypeHeuMip, nullptr), 0);
  const char *labels[] = {"Feasibility Pump I objective = ", "Feasibility Pump II objective = ",
                          "PreRelax Level I objective = ", "PreRelax Level III objective = ",
                          "Try Get Round MIP Solution objective = ", "Try Round Solution objective = ",
                          "PreRelax Level II objective = "};
  // The leading colon and space match the end of a thread prefix, so with two threads a label may
  // come from either one. Just the first pump is pinned to thread 0 below.
  for (const char *l : labels) EXPECT_NE(log_.find(std::string(": ") + l), std::string::npos) << l << "\n" << log_;
  EXPECT_NE(log_.find("\nThread 0: Feasibility Pump I objective = "), std::string::npos) << log_;
  EXPECT_NE(log_.find("Heuristic found the best feasible solution"), std::string::npos) << log_;
  char objective[64];
  // Formatting the model's own objective with %f makes the logged figure and the installed one
  // agree to six decimals.
  std::snprintf(objective, sizeof objective, "\nObjective = %f\n", mip_obj());
  EXPECT_NE(log_.find(objective), std::string::npos) << log_;
  EXPECT_NE(log_.find("\nElapsed Time = "), std::string::npos) << log_;
  EXPECT_NE(log_.find("Thread workload: "), std::string::npos) << log_;
  EXPECT_EQ(param(ZQ_IPARAM_MIP_PRINTLEVEL), 1);
}

TEST_F(HeuSolveTest, RandomMixedModelsGetOnlyPointsThatHoldAndNeverBeatTheOptimum) {
  std::mt19937 rng(80331u);
  int found = 0;
  for (int t = 0; t < 25; ++t) {
    const BoxModel M = random_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    // A fatal failure inside a helper leaves only that helper, so this wrapper is what stops the
    // test when no fresh model could be made.
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    // Thread counts cycle through 1, 2, 3 while odd models use prelevel 0; the periods 3 and 2
    // give all six combinations within six models.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1 + t % 3);
    if (t % 2) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    int st = 0;
    ASSERT_EQ(ZQsolveHS(model_, kTypeHeuMip, &st), 0) << "model " << t << "\n" << describe(M);
    // Finding nothing is allowed, even on a feasible model; the count after the loop keeps the
    // test from passing on empty runs.
    if (st != ZQ_STATUS_OPTIMAL && st != ZQ_STATUS_FEASIBLE) continue;
    ASSERT_TRUE(opt.has_value()) << "a point on an infeasible model " << t << "\n" << describe(M);
    ++found;
    const std::vector<double> x = mip_x(M.d.n);
    EXPECT_EQ(box_point_breach(M, x), "") << "model " << t << "\n" << describe(M);
    const double s = M.d.objsense;
    // Multiplying by the sense turns both cases into a minimisation. When maximising with optimum
    // 20, a reported 18 gives -18 >= -20 and passes, while 21 gives -21 and fails.
    EXPECT_GE(s * mip_obj(), s * *opt - 1e-6) << "model " << t << "\n" << describe(M);
    EXPECT_NEAR(mip_obj(), oracle_objective(M.d, x), 1e-6) << "model " << t;
  }
  EXPECT_GT(found, 10);
}

}  // namespace
}  // namespace tarvo_test
