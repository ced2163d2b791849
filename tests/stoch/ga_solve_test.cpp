// The genetic search behind the heuristic solve: search spaces that do not
// fit the model, the population size rounded to the threads and kept by
// the model after the run, an LP finished by the local solve, a binary
// knapsack on one and on four threads (a feasible point, never reported
// optimal), and the engine's pieces: integer bit counts from the working
// bounds, decoding, bound parameters live on the instance, the penalty
// objective's sense, a seed solve that gives the integer bounds back, and
// failed initialisations that leave no instance behind.
#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "stoch/ga/ga.h"

namespace {

class GaSolve : public tarvo_test::EnvModelTest {
 protected:
  // min -x - y  s.t.  x + 2y <= 4,  3x + y <= 6,  x, y >= 0.
  void load_lp() {
    const double cost[] = {-1, -1}, rhs[] = {4, 6}, val[] = {1, 3, 2, 1}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
    const int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, ZQ_MIN, 0, cost, rhs, "LL", 4, beg, nullptr, val, rows, lb, ub), 0);
  }
  // max 5a + 4b + 3c  s.t.  2a + 3b + c <= 5, binary.
  void load_knapsack() {
    const double cost[] = {5, 4, 3}, rhs[] = {5}, val[] = {2, 3, 1}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1};
    const int beg[] = {0, 1, 2, 3}, rows[] = {0, 0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 3, ZQ_MAX, 0, cost, rhs, "L", 3, beg, nullptr, val, rows, lb, ub), 0);
    ASSERT_EQ(ZQloadVarType(model_, "BBB"), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0), 0);
  }
  void small_run(int threads = 1) {
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NGEN, 40), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_POPSIZE, 40), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NUM_THREADS, threads), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  }
  int iparam(int id) {
    int v = -1;
    EXPECT_EQ(ZQgetModelIntParameter(model_, id, &v), 0);
    return v;
  }
};

TEST_F(GaSolve, SearchSpacesThatDoNotFit) {
  struct Case {
    bool mip;
    int space;
  };
  for (Case c : {Case{false, 2}, Case{false, 1}, Case{true, 4}}) {
    SCOPED_TRACE(c.space);
    TearDown();
    SetUp();
    if (c.mip) load_knapsack();
    else load_lp();
    small_run();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_SSPACE, c.space), 0);
    int st = -1;
    EXPECT_EQ(ZQsolveHS(model_, ZQ_METHOD_GA, &st), ZQERR_NOT_SUPPORTED);
    EXPECT_EQ(model_->ga_instance, nullptr);
  }
}

TEST_F(GaSolve, PopulationRoundedToThreadsAndKeptByTheModel) {
  struct Case {
    int pop, threads, after;
  };
  for (Case c : {Case{10, 3, 12}, Case{1, 1, 4}}) {
    TearDown();
    SetUp();
    load_lp();
    small_run(c.threads);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NGEN, 3), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_POPSIZE, c.pop), 0);
    int st = -1;
    ASSERT_EQ(ZQsolveHS(model_, ZQ_METHOD_GA, &st), 0);
    EXPECT_EQ(iparam(ZQ_IPARAM_GA_POPSIZE), c.after);
    EXPECT_EQ(ZQloadGASolution(model_, 0), ZQERR_INFO_NOT_AVAILABLE);
  }
}

TEST_F(GaSolve, LpEndsAtTheLocalOptimum) {
  load_lp();
  small_run();
  int st = -1;
  ASSERT_EQ(ZQsolveHS(model_, ZQ_METHOD_GA, &st), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -2.8, 1e-6);
}

TEST_F(GaSolve, KnapsackGivesAFeasiblePointOnOneAndFourThreads) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TearDown();
    SetUp();
    load_knapsack();
    small_run(threads);
    int st = -1;
    ASSERT_EQ(ZQsolveHS(model_, ZQ_METHOD_GA, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_FEASIBLE);
    ASSERT_NE(model_->mipsol, nullptr);
    EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_FEASIBLE);
    const double *x = model_->mipsol->mip_x;
    const double value = 5 * x[0] + 4 * x[1] + 3 * x[2];
    EXPECT_LE(value, 9 + 1e-9);
    EXPECT_LE(2 * x[0] + 3 * x[1] + x[2], 5 + 1e-9);
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(x[j] == 0 || x[j] == 1) << j;
  }
}

TEST_F(GaSolve, CrossoverMethods) {
  struct Case {
    bool mip;
    int id, method, rc;
  };
  for (Case c : {Case{false, ZQ_IPARAM_GA_CXOVER_METHOD, ZQ_GA_CROSS_BLXA, 0},
                 Case{false, ZQ_IPARAM_GA_CXOVER_METHOD, ZQ_GA_CROSS_BLXAB, 0},
                 Case{false, ZQ_IPARAM_GA_CXOVER_METHOD, 999, ZQERR_NOT_SUPPORTED},
                 Case{true, ZQ_IPARAM_GA_IXOVER_METHOD, ZQ_GA_CROSS_ONEPOINT, ZQERR_NOT_SUPPORTED}}) {
    SCOPED_TRACE(c.method);
    TearDown();
    SetUp();
    if (c.mip) load_knapsack();
    else load_lp();
    small_run();
    ASSERT_EQ(ZQsetModelIntParameter(model_, c.id, c.method), 0);
    int st = -1;
    EXPECT_EQ(ZQsolveHS(model_, ZQ_METHOD_GA, &st), c.rc);
    if (c.rc == 0) {
      double obj = 0;
      ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
      EXPECT_NEAR(obj, -2.8, 1e-6);
    }
  }
}

// An instance on a model with the given columns, loaded in the standard space.
GAInstance *instance(ZQmodel *m, int *rc) { return XSPGA_NewModel(m, 0, "T", rc); }

TEST_F(GaSolve, IntegerBitsComeFromTheWorkingBounds) {
  // Columns: [0, inf) integer, [0, 5] integer, [2, 2] integer, [0.5, 3.2] integer, x >= 1 continuous.
  const double cost[] = {1, 1, 1, 1, 1}, rhs[] = {-100}, val[] = {1, 1, 1, 1, 1};
  const double lb[] = {0, 0, 2, 0.5, 1}, ub[] = {1e30, 5, 2, 3.2, 1e30};
  const int beg[] = {0, 1, 2, 3, 4, 5}, rows[] = {0, 0, 0, 0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 5, ZQ_MIN, 0, cost, rhs, "G", 5, beg, nullptr, val, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "IIIIC"), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  int rc = -1;
  // The penalty space takes continuous models only: the error and no instance.
  GAInstance *ga = XSPGA_NewModel(model_, 4, "T", &rc);
  EXPECT_EQ(ga, nullptr);
  EXPECT_EQ(rc, ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(model_->ga_instance, nullptr);
  ga = instance(model_, &rc);
  ASSERT_EQ(rc, 0);
  // The bounds as loaded (the standard loader tightens by the best bounds,
  // which the single 'G' row leaves alone here).
  EXPECT_EQ(ga->intUb[0], 1e8);
  EXPECT_EQ(ga->bitCount[0], 27);
  EXPECT_EQ(ga->bitCount[1], 3);
  EXPECT_EQ(ga->bitCount[2], 0);
  EXPECT_EQ(ga->intLb[3], 0);
  EXPECT_EQ(ga->intUb[3], 4);
  EXPECT_EQ(ga->bitCount[3], 3);
  EXPECT_EQ(ga->contUb[0], 1e8);
  // [0, 5] decodes up to 7: 6 and 7 are bound violations.
  std::vector<std::vector<int>> bits = {std::vector<int>(27, 0), {1, 1, 1}, {0}, {0, 0, 0}};
  std::vector<int *> ptr;
  for (auto &b : bits) ptr.push_back(b.data());
  std::vector<double> v(4);
  ASSERT_EQ(XSPGA_DecodeBinaryGenes(ga, ptr.data(), v.data()), 0);
  EXPECT_EQ(v[1], 7);
  EXPECT_EQ(v[2], 2);
  // The model's parameter reads and writes the live instance, and keeps the
  // instance's last value after the release.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NGEN, 17), 0);
  EXPECT_EQ(ga->nGen, 17);
  ga->nGen = 23;
  XSPGA_Free(&ga);
  EXPECT_EQ(model_->ga_instance, nullptr);
  EXPECT_EQ(iparam(ZQ_IPARAM_GA_NGEN), 23);
}

TEST_F(GaSolve, SeedSolveGivesTheIntegerBoundsBack) {
  load_knapsack();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_POPSIZE, 4), 0);
  int rc = -1;
  GAInstance *ga = instance(model_, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(XSPGA_SetEvalFunc(ga, GAeval_StdModel, nullptr), 0);
  std::vector<std::vector<int>> bits = {{1}, {0}, {1}};
  std::vector<int *> ptr;
  for (auto &b : bits) ptr.push_back(b.data());
  ASSERT_EQ(XSPGA_InitIndivOpt(ga, ga->seed, &ga->seed->ind[0], ptr.data()), 0);
  EXPECT_EQ(ga->seed->ind[0].ints[0], 1);
  EXPECT_EQ(ga->seed->ind[0].ints[2], 1);
  EXPECT_EQ(bits[0][0], 0);  // the caller's genes are cleared
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(model_->lb[j], 0) << j;
    EXPECT_EQ(model_->ub[j], 1) << j;
  }
  XSPGA_Free(&ga);
}

TEST_F(GaSolve, SeedSolveKeepsAnInfiniteIntegerBound) {
  // min x + y, x integer in [0, inf), y continuous, x + y >= 1.5.
  const double cost[] = {1, 1}, rhs[] = {1.5}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0, cost, rhs, "G", 2, beg, nullptr, val, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_POPSIZE, 4), 0);
  int rc = -1;
  GAInstance *ga = instance(model_, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(XSPGA_SetEvalFunc(ga, GAeval_StdModel, nullptr), 0);
  ASSERT_EQ(XSPGA_InitIndivOpt(ga, ga->seed, &ga->seed->ind[0], nullptr), 0);
  EXPECT_NEAR(ga->seed->ind[0].cont[0], 1.5, 1e-9);  // x fixed at 0, y = 1.5
  EXPECT_EQ(model_->lb[0], 0);
  EXPECT_EQ(model_->ub[0], 1e30);
  XSPGA_Free(&ga);
}

TEST_F(GaSolve, ThreadSeedsStayInTheSeedRange) {
  load_lp();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_SEED, 2000000000), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_NUM_THREADS, 2), 0);
  int rc = -1;
  GAInstance *ga = instance(model_, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(ga->threadRg.size(), 2u);
  EXPECT_EQ(ZQgetInitSeed(ga->threadRg[0]), 2000000000);
  EXPECT_EQ(ZQgetInitSeed(ga->threadRg[1]), static_cast<int>(4000000000LL % 2147483647LL));
  XSPGA_Free(&ga);
}

TEST_F(GaSolve, PenaltyObjectiveFollowsTheSense) {
  // max x  s.t.  x <= 1: the penalty search minimises -x plus the penalty.
  const double cost[] = {1}, rhs[] = {1}, val[] = {1}, lb[] = {0}, ub[] = {10};
  const int beg[] = {0, 1}, rows[] = {0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 1, ZQ_MAX, 0, cost, rhs, "L", 1, beg, nullptr, val, rows, lb, ub), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  int rc = -1;
  GAInstance *ga = XSPGA_NewModel(model_, 4, "T", &rc);
  ASSERT_EQ(rc, 0);
  double obj_lo = 0, obj_hi = 0, x = 0.2;
  ASSERT_EQ(GAeval_LagrModel(ga, &x, nullptr, nullptr, &obj_lo, nullptr, nullptr), 0);
  x = 0.9;
  ASSERT_EQ(GAeval_LagrModel(ga, &x, nullptr, nullptr, &obj_hi, nullptr, nullptr), 0);
  EXPECT_LT(obj_hi, obj_lo);  // nearer the maximum is better
  XSPGA_Free(&ga);
}

TEST_F(GaSolve, EqualityResidualEntersThePenaltyBySize) {
  double s_neg = 0, s_pos = 0;
  const char types[] = {'E'};
  const double x[] = {0}, lb[] = {-1e30}, ub[] = {1e30};
  double g[] = {-3};
  calc_pox(nullptr, 1, 1, types, x, g, 200.0, lb, ub, &s_neg, nullptr);
  g[0] = 3;
  calc_pox(nullptr, 1, 1, types, x, g, 200.0, lb, ub, &s_pos, nullptr);
  EXPECT_DOUBLE_EQ(s_neg, s_pos);
}

TEST_F(GaSolve, FailedInitialisationsAndSizeChecks) {
  load_lp();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GA_PRINTLEVEL, 0), 0);
  int rc = -1;
  GAInstance *ga = instance(model_, &rc);
  ASSERT_EQ(rc, 0);
  // A second load of the same instance.
  const double lb[] = {0}, ub[] = {1};
  EXPECT_EQ(XSPGA_LoadDataInternal(ga, 1, 1, 0, 1, "C", "", lb, ub), ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(XSPGA_CheckSizes(ga, 0, 0, 1, 0, nullptr), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(XSPGA_CheckSizes(ga, 1, 0, 0, 0, nullptr), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(XSPGA_CheckSizes(ga, 1, 0, 0, 1, nullptr), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(XSPGA_CheckSizes(ga, 1, 0, 1, 0, nullptr), 0);
  XSPGA_Free(&ga);
  EXPECT_EQ(ga, nullptr);
  // No evaluation function: the loop refuses to start.
  ga = instance(model_, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(XSPGA_SolveLoop(ga), ZQERR_USER_FUNCTION_NOT_SET);
  XSPGA_Free(&ga);
}

}  // namespace
