// Stochastic solves of models read from SMPS triples, as a host runs them:
// the farmer's three yield scenarios (expected, wait-and-see, benchmark and
// fixed-decision values, EVMU, the scenario acreage) through both forms of
// the deterministic equivalent, and the nine-scenario three-stage sample in
// its continuous and mixed-integer versions.
#include <string>

#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

std::string data_path(const std::string &name) { return std::string(TARVO_TEST_DATA_DIR) + "/stoch/" + name; }

class SolveSmps : public StochTest {
 protected:
  // The arguments go in the order core, time, stochastic file, and data_path puts each under the
  // stoch test directory. An ASSERT needs a void function and leaves only this helper when it
  // fails, so the captured log is attached to explain a refused read.
  void read(const std::string &core, const std::string &time, const std::string &stoc) {
    ASSERT_EQ(ZQreadSMPSFile(model_, data_path(core).c_str(), data_path(time).c_str(), data_path(stoc).c_str(), 0),
              0)
        << log_;
  }
  // Starts from -12345, which no test here expects, so a query that fails without writing its
  // output cannot pass a later comparison. An ASSERT cannot be used in a function that returns a
  // value, hence EXPECT.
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
  // Status 1 and status 2 both count as solved. The start value -1 makes a solve that never writes
  // its status fail the check.
  void solve_ok() {
    int status = -1;
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
    EXPECT_TRUE(status == 1 || status == 2) << status;
  }
};

class Farmer : public SolveSmps, public ::testing::WithParamInterface<int> {};

TEST_P(Farmer, ValuesOfTheThreeYieldScenarios) {
  read("farmer.cor", "farmer.time", "farmer.sto");
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DETEQ_TYPE, GetParam()), 0);
  solve_ok();
  // Two of these follow from the others: EVMU is -107240 - (-108390) = 1150, and EVPI is -108390 -
  // (-115405.5556) = 7015.5556.
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -108390, 1e-3);
  EXPECT_NEAR(dinfo(13288), -115405.5556, 1e-3);
  EXPECT_NEAR(dinfo(13296), -118600, 1e-3);
  EXPECT_NEAR(dinfo(13289), -107240, 1e-3);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVMU), 1150, 1e-3);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVPI), 7015.5556, 1e-3);
  // The first three columns must read the same in each scenario, because they are decided before
  // the yield is known. They add up to 170 + 80 + 250 = 500.
  for (int s = 0; s < 3; ++s) {
    double x[9] = {0};
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, s, x, nullptr), 0);
    EXPECT_NEAR(x[0], 170, 1e-6) << s;
    EXPECT_NEAR(x[1], 80, 1e-6) << s;
    EXPECT_NEAR(x[2], 250, 1e-6) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, Farmer, ::testing::Values(0, 1));

TEST_F(SolveSmps, WarmStartOfTheNodeWiseFormFollowsTheRestartSetting) {
  read("farmer.cor", "farmer.time", "farmer.sto");
  solve_ok();
  EXPECT_NE(log_.find("Loaded advanced basis (deteqi)"), std::string::npos);
  // Drops the first solve's message; otherwise the check below that it is absent would find the
  // old text.
  log_.clear();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_RESTART, 1), 0);
  solve_ok();
  EXPECT_EQ(log_.find("Loaded advanced basis (deteqi)"), std::string::npos);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -108390, 1e-3);
}

TEST_F(SolveSmps, ThreeStageSampleContinuous) {
  read("app0110R.cor", "app0110R.time", "app0110R.stoch");
  solve_ok();
  EXPECT_EQ(iinfo(ZQ_IINFO_STOC_NUM_SCENARIOS), 9);
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 44.6666667, 1e-6);
  EXPECT_NEAR(dinfo(13288), 13, 1e-6);
  EXPECT_NEAR(dinfo(13296), 12, 1e-6);
  EXPECT_NEAR(dinfo(13289), 56.962963, 1e-6);
}

TEST_F(SolveSmps, ThreeStageSampleMixedInteger) {
  read("app0110.cor", "app0110.time", "app0110.stoch");
  solve_ok();
  // The same expected objective as in the continuous version of the sample.
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 44.6666667, 1e-6);
  EXPECT_EQ(iinfo(13304), 1);
}

}  // namespace
}  // namespace stoch_test
