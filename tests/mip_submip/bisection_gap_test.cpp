// The objective bisection after the root cut rounds runs only while the
// relative gap is above 1%: p0548 reaches the root with an incumbent 0.06%
// above the bound, where the levels only cost time, and mod008 with one 4%
// above it, where the bisection closes the levels below by its objective
// cut. Both must still be solved to their published optimum.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "common/netlib_data.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

TEST(BisectionGap, RunsOnlyAboveTheGapAndKeepsTheOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  struct Case {
    const char *name;
    bool bisects;
  };
  const Case cases[] = {{"p0548", false}, {"mod008", true}};
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  for (const Case &c : cases) {
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr) << rc;
    ASSERT_EQ(ZQreadMPSFile(model, (dir + "/" + c.name + ".mps.gz").c_str(), 0), 0) << c.name;
    const int before = submip::runs().bisection;
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model, &status), 0) << c.name;
    EXPECT_EQ(submip::runs().bisection > before, c.bisects) << c.name;
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << c.name;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj), 0) << c.name;
    const double opt = optima.at(c.name);
    EXPECT_NEAR(obj, opt, 1e-6 * (std::fabs(opt) + 1)) << c.name;
    ZQdeleteModel(&model);
  }
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace tarvo_test
