// Nested Benders decomposition (method 1) end to end: the newsvendor's
// optimum, its cut count and status in both objective senses and on two
// threads, the farmer and the three-stage sample read from SMPS files in
// their continuous and mixed-integer forms (the latter with the stored
// aggregation), an integer first stage, refusals, and the scenario
// solutions the node programs leave behind.
#include <iterator>
#include <string>
#include <vector>

#include "stoch/deteq_access.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

std::string data_path(const std::string &name) { return std::string(TARVO_TEST_DATA_DIR) + "/stoch/" + name; }

// x (stage 0, cost 1), y (stage 1, cost -3):
//   r0: x <= 10;  r1: y - x <= 0;  r2: y <= d, d in {1, 3} (or the given values).
DenseLp newsvendor(double sign) {
  DenseLp lp;
  lp.m = 3, lp.n = 2;
  lp.a = {1, 0, -1, 1, 0, 1};
  lp.rhs = {10, 0, 1};
  lp.types = "LLL";
  lp.cost = {sign * 1, sign * -3};
  lp.lb = {0, 0};
  lp.ub = {1e30, 1e30};
  return lp;
}

class Nbd : public StochTest {
 protected:
  void load_n(int sense = ZQ_MIN, double sign = 1, std::vector<double> d = {1, 3}, bool integer_x = false) {
    ASSERT_EQ(load(newsvendor(sign)), 0);
    if (sense != ZQ_MIN) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, sense), 0);
    }
    if (integer_x) {
      ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
    }
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
    std::vector<double> p = {0.5, 0.5};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
    method1();
  }
  void method1() { ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 1), 0); }
  void read(const std::string &stem, const char *stoc) {
    ASSERT_EQ(ZQreadSMPSFile(model_, data_path(stem + ".cor").c_str(), data_path(stem + ".time").c_str(),
                             data_path(stoc).c_str(), 0),
              0)
        << log_;
    method1();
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
  int solve(int *status) {
    *status = -1;
    return ZQsolveSP(model_, status);
  }
};

TEST_F(Nbd, NewsvendorOnOneAndTwoThreads) {
  for (int threads : {0, 2}) {
    TearDown();
    log_.clear();
    SetUp();
    load_n();
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, threads), 0);
    int status = 0;
    ASSERT_EQ(solve(&status), 0) << log_;
    EXPECT_EQ(status, 2) << threads;
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -3, 1e-7) << threads;
    EXPECT_GE(iinfo(ZQ_IINFO_STOC_NUM_NBO_CUTS), 1);
    EXPECT_EQ(iinfo(ZQ_IINFO_STOC_STATUS), 2);
    // The node programs leave the solution in the node-wise layout.
    double x[2] = {0, 0};
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 1, x, nullptr), 0);
    EXPECT_NEAR(x[0], 3, 1e-7);
    EXPECT_NEAR(x[1], 3, 1e-7);
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 0, x, nullptr), 0);
    EXPECT_NEAR(x[1], 1, 1e-7);
  }
}

TEST_F(Nbd, NewsvendorMaximisedWithNegatedCosts) {
  load_n(ZQ_MAX, -1);
  int status = 0;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 2);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 3, 1e-7);
}

TEST_F(Nbd, IntegerFirstStageSolvesTheRootAsAMip) {
  load_n(ZQ_MIN, 1, {1.5, 3.5}, true);
  int status = 0;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 1);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -3.75, 1e-7);
}

TEST_F(Nbd, QuadraticObjectiveIsRefused) {
  ASSERT_EQ(load(newsvendor(1)), 0);
  const int rows[] = {-1}, c1[] = {1}, c2[] = {1};
  const double q[] = {2};
  ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, q), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
  std::vector<double> p = {0.5, 0.5}, d = {1, 3};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
  method1();
  int status = 0;
  EXPECT_EQ(solve(&status), ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED);
}

TEST_F(Nbd, Farmer) {
  read("farmer", "farmer.sto");
  int status = 0;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 2);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -108390, 1e-3);
  for (int s = 0; s < 3; ++s) {
    double x[9] = {0};
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, s, x, nullptr), 0);
    EXPECT_NEAR(x[0], 170, 1e-5) << s;
    EXPECT_NEAR(x[1], 80, 1e-5) << s;
    EXPECT_NEAR(x[2], 250, 1e-5) << s;
  }
  // A second solve builds a fresh tree and reaches the same optimum.
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -108390, 1e-3);
}

TEST_F(Nbd, ThreeStageSampleContinuous) {
  read("app0110R", "app0110R.stoch");
  int status = 0;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 2);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 44.6666667, 1e-6);
}

TEST_F(Nbd, ThreeStageSampleMixedIntegerIsAggregated) {
  read("app0110", "app0110.stoch");
  int status = 0;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 1);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 44.6666667, 1e-6);
  int scheme[3] = {0, 0, 0}, n = 0;
  ASSERT_EQ(ZOV_getStageAggScheme(model_->spdata, scheme, &n), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(scheme[0], 2);
  EXPECT_EQ(scheme[1], 1);
}


// A three-stage staircase: x (stage 0), y <= x and y <= d1 (stage 1),
// z <= y and z <= d2 (stage 2), d1 and d2 in {1, 3}; min x - 2y - 2z.
// Every level layout, and two threads over three one-stage levels, reach
// the optimum of the equivalent.
TEST_F(Nbd, ThreeStageStaircaseUnderEveryLevelLayout) {
  struct Case {
    std::vector<int> scheme;
    int threads;
  } cases[] = {{{}, 0}, {{1, 2}, 0}, {{2, 1}, 0}, {{1, 1, 1}, 2}, {{3}, 0}};
  double reference = 0;
  for (int pass = -1; pass < static_cast<int>(std::size(cases)); ++pass) {
    TearDown();
    log_.clear();
    SetUp();
    DenseLp lp;
    lp.m = 5, lp.n = 3;
    lp.a = {1, 0, 0, -1, 1, 0, 0, 1, 0, 0, -1, 1, 0, 0, 1};
    lp.rhs = {10, 0, 1, 0, 1};
    lp.types = "LLLLL";
    lp.cost = {1, -2, -2};
    lp.lb = {0, 0, 0};
    lp.ub = {1e30, 1e30, 1e30};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(3, {0, 1, 1, 2, 2}, {0, 1, 2}), 0);
    std::vector<double> p = {0.5, 0.5}, d = {1, 3};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 4, -5, -1, 2, p.data(), d.data(), 0), 0);
    int status = 0;
    if (pass < 0) {
      ASSERT_EQ(solve(&status), 0) << log_;
      reference = dinfo(ZQ_DINFO_STOC_EVOBJ);
      continue;
    }
    const Case &k = cases[pass];
    method1();
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_AUTOAGGR, 0), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, k.threads), 0);
    if (!k.scheme.empty()) {
      ASSERT_EQ(ZOV_aggregateStages(model_->spdata, k.scheme.data(), static_cast<int>(k.scheme.size())), 0);
    }
    ASSERT_EQ(solve(&status), 0) << log_;
    EXPECT_EQ(status, 2) << pass;
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), reference, 1e-7) << pass;
    // Every scenario's point is in place: the objectives sum to the optimum.
    double ev = 0;
    for (int s = 0; s < 4; ++s) {
      double x[3] = {0, 0, 0}, obj = 0, ps = 0;
      ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, s, x, &obj), 0);
      ASSERT_EQ(ZQgetProbabilityByScenario(model_, s, &ps), 0);
      ev += ps * obj;
    }
    EXPECT_NEAR(ev, reference, 1e-6) << pass;
  }
}

// Explicit scenarios with unlike subtrees: the first stage-1 node has two
// children, the second one. A level spanning stages 1 and 2 cannot move
// one program between such nodes; each gets its own, and every layout
// reaches the equivalent's optimum.
TEST_F(Nbd, UnlikeSubtreesOfAMultiStageLevel) {
  double reference = 0;
  const std::vector<std::vector<int>> schemes = {{}, {1, 2}, {1, 1, 1}};
  for (int pass = -1; pass < static_cast<int>(schemes.size()); ++pass) {
    TearDown();
    log_.clear();
    SetUp();
    DenseLp lp;
    lp.m = 5, lp.n = 3;
    lp.a = {1, 0, 0, -1, 1, 0, 0, 1, 0, 0, -1, 1, 0, 0, 1};
    lp.rhs = {10, 0, 1, 0, 1};
    lp.types = "LLLLL";
    lp.cost = {1, -2, -2};
    lp.lb = {0, 0, 0};
    lp.ub = {1e30, 1e30, 1e30};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(3, {0, 1, 1, 2, 2}, {0, 1, 2}), 0);
    const int r01[] = {2, 4}, r1[] = {4}, c2[] = {-5, -5};
    const double v0[] = {1, 1}, v1[] = {3}, v2[] = {3, 1};
    ASSERT_EQ(ZQaddScenario(model_, 0, -1, 0, 0.25, 2, r01, c2, nullptr, v0, 0), 0);
    ASSERT_EQ(ZQaddScenario(model_, 1, 0, 2, 0.25, 1, r1, c2, nullptr, v1, 0), 0);
    ASSERT_EQ(ZQaddScenario(model_, 2, 0, 1, 0.5, 2, r01, c2, nullptr, v2, 0), 0);
    int status = 0;
    if (pass < 0) {
      ASSERT_EQ(solve(&status), 0) << log_;
      reference = dinfo(ZQ_DINFO_STOC_EVOBJ);
      continue;
    }
    method1();
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_AUTOAGGR, 0), 0);
    const std::vector<int> &k = schemes[static_cast<size_t>(pass)];
    if (!k.empty()) {
      ASSERT_EQ(ZOV_aggregateStages(model_->spdata, k.data(), static_cast<int>(k.size())), 0);
    }
    ASSERT_EQ(solve(&status), 0) << log_;
    EXPECT_EQ(status, 2) << pass;
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), reference, 1e-7) << pass;
  }
}

// y <= x and y >= d: a first stage below d leaves a scenario infeasible,
// which the root answers with feasibility cuts.
class NbdFeasibility : public Nbd {
 protected:
  void load_cover(std::vector<double> d) {
    DenseLp lp = newsvendor(1);
    lp.cost = {1, 0};
    lp.types = "LLG";
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 1}), 0);
    std::vector<double> p = {0.5, 0.5};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 2, -5, -1, 2, p.data(), d.data(), 0), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_CALC_EVPI, 0), 0);
    method1();
  }
};

TEST_F(NbdFeasibility, FeasibilityCutsLiftTheFirstStage) {
  load_cover({1, 3});
  int status = 0;
  ASSERT_EQ(solve(&status), 0) << log_;
  EXPECT_EQ(status, 2);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 3, 1e-7);
  EXPECT_GE(iinfo(ZQ_IINFO_STOC_NUM_NBF_CUTS), 1);
}

TEST_F(NbdFeasibility, AnInfeasibleRootEndsTheSolve) {
  load_cover({1, 12});  // x <= 10 cannot reach 12
  int status = 0;
  EXPECT_EQ(solve(&status), ZQERR_SP_NODE_MODEL_INFEASIBLE);
  EXPECT_EQ(status, 12);
}

}  // namespace
}  // namespace stoch_test
