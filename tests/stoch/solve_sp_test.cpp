// The stochastic solve through the host's entry: argument and data errors,
// parameters put back after every call, the newsvendor's expected,
// wait-and-see, benchmark and fixed-decision values with EVPI and EVMU in
// both objective senses and with several threads, and the two deterministic
// equivalents the solve builds (sizes, costs, the non-anticipativity row,
// names, kept models).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "stoch/deteq_access.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/spdata.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// x (stage 0, cost 1), y (stage 1, cost -3):
//   r0: x <= 10 (stage 0);  r1: y - x <= 0;  r2: y <= d (stage 1), d in {1, 3}.
DenseLp newsvendor(double sign = 1) {
  DenseLp lp;
  lp.m = 3, lp.n = 2;
  lp.a = {1, 0,  //
          -1, 1,  //
          0, 1};
  // The 1 for r2 is only the core value; the tests attach the demand outcomes to this row.
  lp.rhs = {10, 0, 1};
  lp.types = "LLL";
  // With sign -1 both costs change sign, so maximising gives the same x and y as minimising the
  // plain model, and objective values come out negated.
  lp.cost = {sign * 1, sign * -3};
  lp.lb = {0, 0};
  lp.ub = {1e30, 1e30};
  return lp;
}

class SolveSP : public StochTest {
 protected:
  // Loads N (objective sense, cost sign, demand values) with two stages.
  void load_n(int sense = ZQ_MIN, double sign = 1, std::vector<double> d = {1, 3}, bool integer_x = false) {
    // The LP is loaded first, because the sense, the variable types, the stages and the outcomes
    // of row 2 all attach to the loaded model.
    DenseLp lp = newsvendor(sign);
    ASSERT_EQ(load(lp), 0);
    if (sense != ZQ_MIN) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, sense), 0);
    }
    if (integer_x) {
      ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
    }
    // Rows r1 and r2 and column y belong to stage 1, r0 and x to stage 0. So x is chosen before
    // the demand is known and y after it.
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
    // The probabilities and the count passed below are fixed at two outcomes, so d must hold two
    // values.
    std::vector<double> p = {0.5, 0.5};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
  }
  double dinfo(int id) {
    double v = -12345;
    EXPECT_EQ(ZQgetStocInfo(model_, id, -1, &v), 0) << id;
    return v;
  }
  int iinfo(int id) {
    int v = -12345;
    EXPECT_EQ(ZQgetStocInfo(model_, id, -1, &v), 0) << id;
    return v;
  }
  // Returns the error code instead of asserting on it, so the same helper serves tests that expect
  // a refusal. The status stays -1 if the solve never writes it.
  int solve(int *status = nullptr) {
    int st = -1;
    const int rc = ZQsolveSP(model_, &st);
    if (status) *status = st;
    return rc;
  }
  // With d in {1, 3}, stocking x = 3 costs 3 - 3 * (1 + 3) / 2 = -3, the best expected value.
  // Knowing d first gives -2 and -6, mean -4. At the mean demand 2 the optimum is x = 2 with -4,
  // and keeping x = 2 for both outcomes gives 2 - 3 * (1 + 2) / 2 = -2.5. EVPI is -3 + 4 = 1 and
  // EVMU is -2.5 + 3 = 0.5. Only the objective values take the sign; these two differences stay
  // positive when maximising.
  void expect_n_values(double sign) {
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), sign * -3, 1e-7);
    EXPECT_NEAR(dinfo(13288), sign * -4, 1e-7);
    EXPECT_NEAR(dinfo(13296), sign * -4, 1e-7);
    EXPECT_NEAR(dinfo(13289), sign * -2.5, 1e-7);
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVPI), 1, 1e-7);
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVMU), 0.5, 1e-7);
  }
};

TEST_F(SolveSP, ArgumentAndDataErrors) {
  EXPECT_EQ(ZQsolveSP(nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(load(newsvendor()), 0);
  // The LP is loaded but has no stages or outcomes. The null status pointer does not change the
  // result: the missing data is what gets reported.
  EXPECT_EQ(ZQsolveSP(model_, nullptr), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  EXPECT_NE(log_.find("Error 2309"), std::string::npos);
  int last = 0;
  // The code just returned must also be readable from the model afterwards.
  ASSERT_EQ(ZQgetInfo(model_, 11999, &last), 0);
  EXPECT_EQ(last, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
}

TEST_F(SolveSP, BothDefaultSampleSizesConflictWhenTheTreeIsTooLarge) {
  load_n();
  // The tree has two scenarios, so a limit of 1 makes it too large and the solve turns to the
  // sample sizes. With both the per-parameter and the per-stage size set, it reports a conflict
  // instead of picking one.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAX_NUMSCENS, 1), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NSAMPLE_SPAR, 2), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NSAMPLE_STAGE, 2), 0);
  EXPECT_EQ(solve(), ZQERR_SP_DEFAULT_SAMPLE_SIZES_PER_STOC_PARS);
}

TEST_F(SolveSP, TooManyScenariosFallsBackOnASample) {
  ASSERT_EQ(load(newsvendor()), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
  // Four equally likely demands give four scenarios, one more than the limit of 3 set below.
  std::vector<double> p = {0.25, 0.25, 0.25, 0.25}, d = {1, 2, 3, 4};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 4, p.data(), d.data(), 0), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_MAX_NUMSCENS, 3), 0);
  // No sample size has been set yet, so the solve has nothing to fall back on: it fails and must
  // leave no sample behind.
  EXPECT_EQ(solve(), ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS);
  EXPECT_EQ(model_->spdata->sampled, nullptr);
  // Two sampled outcomes fit the limit of three scenarios.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NSAMPLE_STAGE, 2), 0);
  int status = -1;
  // Prints only the last 3000 characters of the log if the solve fails; a shorter log is printed
  // whole.
  ASSERT_EQ(solve(&status), 0) << log_.substr(log_.size() > 3000 ? log_.size() - 3000 : 0);
  ASSERT_NE(model_->spdata->sampled, nullptr);
  EXPECT_EQ(iinfo(ZQ_IINFO_STOC_NUM_SCENARIOS), 2);
  EXPECT_TRUE(status == 1 || status == 2) << status;
  // A second solve goes straight to the sample.
  const SPData *sample = model_->spdata->sampled;
  // Comparing the pointers, not the contents, shows that the existing sample is kept and not drawn
  // again.
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(model_->spdata->sampled, sample);
}

TEST_F(SolveSP, UnknownAndUnfitMethods) {
  load_n();
  // The setter refuses some of these values, so they go straight into the
  // block the solve reads.
  for (int method : {5, 4, 3}) {
    model_->spdata->spPam->stoc_method = method;
    EXPECT_EQ(solve(), ZQERR_BAD_SOLVER_TYPE) << method;
    // A refused solve must leave the method setting as it found it.
    EXPECT_EQ(model_->spdata->spPam->stoc_method, method);
  }
}

TEST_F(SolveSP, ParametersReadTheirOldValuesAfterTheCall) {
  load_n();
  ZQenv *env = nullptr;
  ASSERT_EQ(ZQgetModelEnv(model_, &env), 0);
  // These values are set so that a parameter the solve overrides and fails to put back shows up as
  // a difference.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_CONIC_REFORM, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 3), 0);
  // The same parameter is 2 in the model and 1 in the environment, so a restore that wrote to the
  // wrong one of the two would be noticed.
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_PREHEU_LEVEL, 1), 0);
  int before[5], env_before = 0;
  const int ids[5] = {ZQ_IPARAM_MIP_NUM_THREADS, ZQ_IPARAM_MIP_PREHEU_LEVEL, ZQ_IPARAM_GOP_CONIC_REFORM,
                      ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NUM_THREADS};
  for (int k = 0; k < 5; ++k) ASSERT_EQ(ZQgetModelIntParameter(model_, ids[k], &before[k]), 0);
  ASSERT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_MIP_PREHEU_LEVEL, &env_before), 0);
  // Set after the snapshot, so the loop below compares only the first four parameters and leaves
  // the general thread count out.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  // Method 0 solves the model and method 5 is refused, so both the normal and the error exit have
  // to restore the parameters. The result of solve is ignored for that reason.
  for (int method : {0, 5}) {
    model_->spdata->spPam->stoc_method = method;
    solve();
    for (int k = 0; k < 4; ++k) {
      int now = -1;
      ASSERT_EQ(ZQgetModelIntParameter(model_, ids[k], &now), 0);
      EXPECT_EQ(now, before[k]) << ids[k] << " after method " << method;
    }
    int threads = -1, env_now = -1;
    // The stochastic thread count was never set here and must still read 0, even though the solve
    // ran with four threads taken from the general setting.
    ASSERT_EQ(ZQgetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, &threads), 0);
    EXPECT_EQ(threads, 0);
    ASSERT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_MIP_PREHEU_LEVEL, &env_now), 0);
    EXPECT_EQ(env_now, env_before);
  }
  // The thread count the solve ran with came from the general one.
  EXPECT_EQ(iinfo(ZQ_IINFO_STOC_THREADS), 4);
}

TEST_F(SolveSP, NewsvendorValues) {
  load_n();
  int status = -1;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_TRUE(status == 1 || status == 2) << status;
  expect_n_values(1);
  EXPECT_EQ(iinfo(ZQ_IINFO_STOC_STATUS), status);
  // The scenario solutions come from the node-wise equivalent.
  double x[2] = {0, 0}, obj = 0;
  // Scenario 1 has demand 3, so y can use the whole stock x = 3. In scenario 0 the same x would
  // leave y at 1.
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 1, x, &obj), 0);
  EXPECT_NEAR(x[0], 3, 1e-7);
  EXPECT_NEAR(x[1], 3, 1e-7);
  EXPECT_NE(log_.find("SP solver is terminating."), std::string::npos);
  EXPECT_NE(log_.find("EVOBJ           : -3"), std::string::npos);
}

TEST_F(SolveSP, NewsvendorMaximisedWithNegatedCosts) {
  // Reversing the sense and negating the costs cancel out in the decisions, so the objective
  // values are the minimising ones with the opposite sign, for example 3 instead of -3.
  load_n(ZQ_MAX, -1);
  int status = -1;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_TRUE(status == 1 || status == 2) << status;
  expect_n_values(-1);
}

TEST_F(SolveSP, NewsvendorWithFourThreads) {
  load_n();
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, 4), 0);
  ASSERT_EQ(solve(), 0);
  expect_n_values(1);
  // This log line shows that the scenario solves were shared out among threads; the values alone
  // would be the same with one thread.
  EXPECT_NE(log_.find("WS workload:"), std::string::npos);
}

TEST_F(SolveSP, ScenarioWiseEquivalentGivesTheSameValues) {
  load_n();
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DETEQ_TYPE, 1), 0);
  ASSERT_EQ(solve(), 0);
  expect_n_values(1);
}

TEST_F(SolveSP, ASecondSolveAfterTheAugmentedLagrangianGivesTheSameValues) {
  load_n();
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 2), 0);
  ASSERT_EQ(solve(), 0);
  // Switches the same model back from method 2, so data left by the first solve must not disturb
  // the values of the second.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 0), 0);
  ASSERT_EQ(solve(), 0);
  expect_n_values(1);
}

TEST_F(SolveSP, StageAggregationScheme) {
  load_n();
  SPData *d = model_->spdata;
  // One entry per stage; the length passed below must match the array.
  const int scheme[] = {1, 1};
  EXPECT_EQ(ZOV_aggregateStages(nullptr, scheme, 2), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZOV_aggregateStages(d, scheme, -1), ZQERR_ERROR_IN_INPUT);
  ASSERT_EQ(ZOV_aggregateStages(d, scheme, 2), 0);
  int got[2] = {0, 0}, n = 0;
  ASSERT_EQ(ZOV_getStageAggScheme(d, got, &n), 0);
  EXPECT_EQ(n, 2);
  // Reads the scheme back through the getter, which writes the entries and their number.
  EXPECT_EQ(got[1], 1);
}

TEST_F(SolveSP, NoWaitAndSeeLeavesEvpiAndEvmuAtZero) {
  load_n();
  // This first solve leaves EVPI at 1 and EVMU at 0.5, so the zeros checked below prove that the
  // second solve clears old results and does not just skip the computation.
  ASSERT_EQ(solve(), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_CALC_EVPI, 0), 0);
  ASSERT_EQ(solve(), 0);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -3, 1e-7);
  EXPECT_EQ(dinfo(ZQ_DINFO_STOC_EVPI), 0);
  EXPECT_EQ(dinfo(ZQ_DINFO_STOC_EVMU), 0);
}

TEST_F(SolveSP, WaitAndSeeRunsWithoutABenchmarkModel) {
  load_n();
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_BENCHMARK_SCEN, -5), 0);
  ASSERT_EQ(solve(), 0);
  // The wait-and-see mean, (-2 - 6) / 2 = -4, comes from the scenarios alone, so EVPI is still -3
  // + 4 = 1.
  EXPECT_NEAR(dinfo(13288), -4, 1e-7);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVPI), 1, 1e-7);
}

TEST_F(SolveSP, DebugDumpDoesNotWriteThroughASymbolicLink) {
  load_n();
  // A writable array, because mkdtemp replaces the XXXXXX in place with the name it creates.
  char dir[] = "/tmp/sp_dump_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The dump goes to the current directory, so the test moves into its own directory and must
  // return before removing it, as later tests share this process.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  {
    std::ofstream("target.txt") << "keep";
  }
  ASSERT_EQ(symlink("target.txt", "foomaster.core"), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 8), 0);
  // The refused dump is only logged; the solve itself still succeeds.
  EXPECT_EQ(solve(), 0);
  std::ifstream in("target.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep");
  EXPECT_NE(log_.find("symbolic link"), std::string::npos);
  // Without the link the three files are written.
  unlink("foomaster.core");
  EXPECT_EQ(solve(), 0);
  EXPECT_EQ(access("foomaster.core", F_OK), 0);
  EXPECT_EQ(access("foomaster.stoc", F_OK), 0);
  // rmdir removes only an empty directory, so the dumped files and the target go first.
  for (const char *f : {"foomaster.core", "foomaster.time", "foomaster.stoc", "target.txt"}) unlink(f);
  ASSERT_EQ(chdir(here), 0);
  rmdir(dir);
}

TEST_F(SolveSP, QuadraticObjectiveInBothForms) {
  // N with y^2 added to the objective: min x - 3y + y^2.
  for (int type : {0, 1}) {
    // Runs the fixture's own hooks between the two forms, so the second one starts from a newly
    // set up model and an empty log, not from the results of the first.
    TearDown();
    log_.clear();
    SetUp();
    ASSERT_EQ(load(newsvendor()), 0);
    // Row -1 addresses the objective. The entry 2 on (y, y) stands for y^2, as the quadratic term
    // is taken with a factor of one half.
    const int rows[] = {-1}, c1[] = {1}, c2[] = {1};
    const double q[] = {2};
    ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, q), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
    std::vector<double> p = {0.5, 0.5}, d = {1, 3};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DETEQ_TYPE, type), 0);
    int status = -1;
    ASSERT_EQ(solve(&status), 0) << type;
    // y = min(x, d, 1.5); on [1, 1.5] the expected cost 0.5 x^2 - 0.5 x - 1
    // grows, below 1 it is x^2 - 2x: x = y = 1 and -1.
    EXPECT_NEAR(model_->spdata->info.evObj, -1, 1e-6) << type << " status " << status;
    double x[2] = {0, 0};
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 1, x, nullptr), 0);
    EXPECT_NEAR(x[0], 1, 1e-4) << type;
  }
}

TEST_F(SolveSP, IntegerFirstStage) {
  // x must be whole. With demands 1.5 and 3.5, x = 3 gives 3 - 3 * (1.5 + 3) / 2 = -3.75, while x
  // = 4 gives 4 - 3 * (1.5 + 3.5) / 2 = -3.5. A continuous x would reach -4 at 3.5, so -3.75 shows
  // that the integer type was kept.
  load_n(ZQ_MIN, 1, {1.5, 3.5}, true);
  ASSERT_EQ(solve(), 0);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -3.75, 1e-7);
  EXPECT_NEAR(dinfo(13294), -3.75, 1e-7);
  EXPECT_NEAR(dinfo(13295), -3.75, 1e-7);
  EXPECT_EQ(iinfo(13304), 1);
}

// ---------------------------------------------------------------------------
// Augmented Lagrangian decomposition (method 2)

TEST_F(SolveSP, AugmentedLagrangianOnTheNewsvendor) {
  load_n();
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 2), 0);
  int status = -1;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 1);
  // The decomposition approaches the optimum by iterating, so the tolerance is 1e-3 where the
  // equivalents are held to 1e-7.
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -3, 1e-3);
  EXPECT_NE(log_.find("ALD method converged"), std::string::npos);
  // The reference points agree on the first-stage column.
  double x0[2] = {0, 0}, x1[2] = {0, 0};
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 0, x0, nullptr), 0);
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 1, x1, nullptr), 0);
  EXPECT_NEAR(x0[0], x1[0], 1e-3);
}

TEST_F(SolveSP, AugmentedLagrangianRefusals) {
  // Each case changes one thing from a solvable set-up: the outer iteration limit, the type of x,
  // or the number of outcomes.
  struct Case {
    const char *what;
    bool integer;
    std::vector<double> probs;
    int outer;
    int rc;
  } cases[] = {
      {"no outer iteration", false, {0.5, 0.5}, 0, ZQERR_ITER_LIMIT},
      {"mixed-integer model", true, {0.5, 0.5}, 200, ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED},
      {"one scenario, no link", false, {1.0}, 200, ZQERR_INTERNAL_ERROR},
  };
  for (const Case &c : cases) {
    TearDown();
    log_.clear();
    SetUp();
    DenseLp lp = newsvendor();
    ASSERT_EQ(load(lp), 0);
    if (c.integer) {
      ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
    }
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
    std::vector<double> d = {1, 3};
    // The count follows the probabilities, so the case with one probability uses only the demand
    // 1. A single scenario leaves no second copy of x to tie it to.
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, static_cast<int>(c.probs.size()), c.probs.data(), d.data(), 0),
              0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 2), 0);
    // The setter refuses an outer limit of 0: it goes into the block directly.
    model_->spdata->spPam->stoc_ald_outer_iter_lim = c.outer;
    EXPECT_EQ(solve(), c.rc) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The equivalents themselves

class Deteq : public SolveSP {
 protected:
  // Without rc_out the build is expected to succeed and is checked here; with it, the code goes to
  // the caller, which expects a refusal.
  ZQmodel *deteq(int type, int *rc_out = nullptr) {
    int rc = -1;
    ZQmodel *m = ZQgetDeteqModelPtr(model_, type, &rc);
    if (rc_out) *rc_out = rc;
    else EXPECT_EQ(rc, 0) << type;
    return m;
  }
  // The array is sized from the equivalent's own column count before the costs are copied into it;
  // the other outputs are passed as null.
  std::vector<double> costs(ZQmodel *m) {
    int n = 0;
    ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
    std::vector<double> c(static_cast<size_t>(n));
    EXPECT_EQ(ZQgetLPData(m, nullptr, nullptr, c.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
              0);
    return c;
  }
  static int count(ZQmodel *m, int id) {
    int v = -1;
    ZQgetInfo(m, id, &v);
    return v;
  }
};

TEST_F(Deteq, NodeWiseAndScenarioWiseForms) {
  load_n();
  ZQmodel *i = deteq(0);
  ASSERT_NE(i, nullptr);
  // One x shared by both scenarios and one y for each make 3 columns. r0 appears once, r1 and r2
  // once per scenario: 1 + 2 * 2 = 5 rows.
  EXPECT_EQ(count(i, ZQ_IINFO_NUM_VARS), 3);
  EXPECT_EQ(count(i, ZQ_IINFO_NUM_CONS), 5);
  // Each y carries its cost times its probability, -3 * 0.5 = -1.5, while the shared x keeps its
  // full cost of 1.
  EXPECT_EQ(costs(i), (std::vector<double>{1, -1.5, -1.5}));
  ZQmodel *e = deteq(1);
  ASSERT_NE(e, nullptr);
  // Here each scenario has its own x and y, so 2 * 2 = 4 columns and 2 * 3 = 6 rows, plus one row
  // that ties the two copies of x together.
  EXPECT_EQ(count(e, ZQ_IINFO_NUM_VARS), 4);
  EXPECT_EQ(count(e, ZQ_IINFO_NUM_CONS), 7);
  // Both copies of x carry half the cost; as they are forced equal, the total is still 1 per unit
  // of x.
  EXPECT_EQ(costs(e), (std::vector<double>{0.5, -1.5, 0.5, -1.5}));
  char type = 0;
  double rhs = -1;
  int nnz = 0, cols[4] = {0, 0, 0, 0};
  double vals[4] = {0, 0, 0, 0};
  // Row 6 follows the six scenario rows and reads x(scenario 0) - x(scenario 1) = 0. The columns
  // are 0 and 2, because each scenario takes two.
  ASSERT_EQ(ZQgetLPConstraintDatai(e, 6, &type, &rhs, &nnz, cols, vals), 0);
  EXPECT_EQ(type, 'E');
  EXPECT_EQ(rhs, 0);
  ASSERT_EQ(nnz, 2);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(vals[0], 1);
  EXPECT_EQ(cols[1], 2);
  EXPECT_EQ(vals[1], -1);
  // Asked again, the kept models come back.
  EXPECT_EQ(deteq(0), i);
  EXPECT_EQ(deteq(1), e);
}

TEST_F(Deteq, NamesOfTheScenarioWiseForm) {
  DenseLp lp = newsvendor();
  ASSERT_EQ(load(lp), 0);
  char r0[] = "R0", r1[] = "R1", r2[] = "R2", cx[] = "x", cy[] = "y";
  char *rows[] = {r0, r1, r2}, *cols[] = {cx, cy};
  ASSERT_EQ(ZQloadNameData(model_, "M", nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
  std::vector<double> p = {0.5, 0.5}, d = {1, 3};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
  // The naming level has to be set before the equivalent is requested, as the names are created
  // with it.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NAMEDATA_LEVEL, 3), 0);
  ZQmodel *e = deteq(1);
  ASSERT_NE(e, nullptr);
  char name[256];
  // Column 2 is the first column of scenario 1, so its name is the core name x with the scenario's
  // suffix.
  ASSERT_EQ(ZQgetVariableNamej(e, 2, name), 0);
  EXPECT_STREQ(name, "x_SC000001");
  // The tying row has no counterpart in the core model, so it gets a generated name and not one
  // derived from R0 to R2.
  ASSERT_EQ(ZQgetConstraintNamei(e, 6, name), 0);
  EXPECT_STREQ(name, "NAC00000000");
  char title[256], objn[256], rhsn[256], rngn[256], bndn[256];
  ASSERT_EQ(ZQgetNameData(e, title, objn, rhsn, rngn, bndn, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(title, "M_DETEQ");
}

TEST_F(Deteq, ChanceSetsRefuseTheOtherFormsAndMethod2) {
  DenseLp lp = newsvendor();
  ASSERT_EQ(load(lp), 0);
  // Everything is placed in one stage, with the random right-hand side on r2, the row that the
  // chance constraint below covers.
  ASSERT_EQ(staged(1, {0, 0, 0}, {0, 0}), 0);
  std::vector<double> p = {0.5, 0.5}, d = {1, 3};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
  const int rows[] = {2};
  ASSERT_EQ(ZQaddChanceConstraint(model_, 'L', 1, rows, 0.5, 0), 0);
  for (int type : {0, 1}) {
    int rc = 0;
    EXPECT_EQ(deteq(type, &rc), nullptr);
    EXPECT_EQ(rc, ZQERR_PARAMETER_OUT_OF_RANGE) << type;
  }
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 2), 0);
  EXPECT_EQ(solve(), ZQERR_BAD_SOLVER_TYPE);
}

// Returns non-zero, a request to stop, at location 18 only, so the build is under way when it is
// interrupted.
int stop_at_blocks(ZQmodel *, int location, void *) { return location == 18 ? 1 : 0; }

TEST_F(Deteq, AStopRequestDuringTheBuildKeepsNoEquivalent) {
  load_n();
  ASSERT_EQ(ZQsetCallback(model_, stop_at_blocks, nullptr), 0);
  int rc = 0;
  EXPECT_EQ(deteq(1, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_USER_INTERRUPT);
  // A partly built equivalent must not be kept, or the next request would hand it out as if it
  // were complete.
  EXPECT_EQ(model_->spdata->stoc.deteqExplicit, nullptr);
  // With the callback removed, the same request succeeds, so the interrupted build left the model
  // usable.
  ASSERT_EQ(ZQsetCallback(model_, nullptr, nullptr), 0);
  EXPECT_NE(deteq(1), nullptr);
}

TEST_F(Deteq, TypeRefusals) {
  load_n();
  int rc = 0;
  // One value above and one below the accepted types; both must give a null pointer together with
  // the error code.
  EXPECT_EQ(deteq(3, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(deteq(-2, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_PARAMETER_OUT_OF_RANGE);
}

}  // namespace
}  // namespace stoch_test
