// The best bound reported after a search that stops at its branch limit:
// the bound of the presolved model's search must reach the loaded model's
// information items (finite, and on the right side of the optimum), with
// the MIP presolve on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tarvo.h"

namespace {

struct LimitCase {
  const char *file;
  double optimum;  // minimisation
};

class BranchLimitBound : public ::testing::TestWithParam<LimitCase> {};

TEST_P(BranchLimitBound, StoppedSearchReportsItsFiniteBound) {
  const LimitCase c = GetParam();
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/miplib3/" + c.file;
  if (!std::ifstream(path).good()) GTEST_FAIL() << "model folder lacks " << path;
  for (int prelevel : {-1, 0}) {
    SCOPED_TRACE(prelevel < 0 ? "presolve default" : "presolve off");
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_BRANCH_LIMIT, 3);
    if (prelevel == 0) ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ASSERT_EQ(ZQreadMPSFile(model, path.c_str(), 1), 0);
    int status = -1;
    const int solve_rc = ZQsolveMIP(model, &status);
    ASSERT_TRUE(solve_rc == 0 || solve_rc == ZQERR_BRANCH_LIMIT) << solve_rc;
    double bound = 0, obj = 1e30;
    ASSERT_EQ(ZQgetInfo(model, ZQ_DINFO_MIP_BESTBOUND, &bound), 0);
    if (ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj) != 0) obj = 1e30;  // no incumbent
    EXPECT_GT(bound, -1e20) << "status " << status;
    EXPECT_LE(bound, c.optimum + 1e-6 * std::fabs(c.optimum));
    if (obj < 1e20) {
      EXPECT_LE(bound, obj + 1e-6 * std::fabs(obj));
    }
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

INSTANTIATE_TEST_SUITE_P(Miplib, BranchLimitBound,
                         ::testing::Values(LimitCase{"p0548.mps.gz", 8691},
                                           LimitCase{"mas76.mps.gz", 40005.054},
                                           LimitCase{"vpm2.mps.gz", 13.75}),
                         [](const auto &info) {
                           std::string s = info.param.file;
                           return s.substr(0, s.find('.'));
                         });

}  // namespace
