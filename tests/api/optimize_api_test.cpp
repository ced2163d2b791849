// Through the public interface: ZQoptimize on models a host would load,
// netlib models against their published optima, and the explicit dual.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "tarvo.h"

namespace {

// Solves models through ZQoptimize and checks status and objective, from hand-sized problems to
// netlib files. The fixture supplies model_ for each test. A model accepts only one load, so the
// tests that loop over several problems call TearDown and SetUp by hand to get a new one per
// round.
class OptimizeApi : public tarvo_test::EnvModelTest {};

TEST_F(OptimizeApi, SolvesAMaximizingModelAndReportsInformation) {
  // max 40 a + 30 b + 60 c (as min of the negative) over machine and labour
  // hours: optimum -2050 at (40, 5, 5).
  double c[] = {-40, -30, -60}, b[] = {100, 60, 5, 15}, lb[] = {0, 0, 0}, ub[] = {40, 1e30, 1e30};
  // Stored by column, these give 2a + b + 3c <= 100, a + 2b + 2c <= 60, c >= 5 and b <= 15. At
  // (40, 5, 5) the first two rows are tight (80 + 5 + 15 and 40 + 10 + 10) and the cost is -1600 -
  // 150 - 300 = -2050.
  double a[] = {2, 1, 1, 2, 1, 3, 2, 1};
  int beg[] = {0, 2, 5, 8}, len[] = {2, 3, 3}, rows[] = {0, 1, 0, 1, 3, 0, 1, 2};
  ASSERT_EQ(ZQloadLPData(model_, 4, 3, ZQ_MIN, 0.0, c, b, "LLGL", 8, beg, len, a, rows, lb, ub), 0);
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0, x[3] = {0, 0, 0};
  int st = 0, method = -1;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MODEL_STATUS, &st), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_METHOD, &method), 0);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(obj, -2050, 1e-9);
  EXPECT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
  // The free choice is resolved during the solve: the item reports the method that ran, not the
  // one requested.
  EXPECT_EQ(method, ZQ_METHOD_DSIMPLEX);
  EXPECT_NEAR(x[0], 40, 1e-9);
  EXPECT_NEAR(x[1], 5, 1e-9);
  EXPECT_NEAR(x[2], 5, 1e-9);
  // A second call on the solved model gives the same answer.
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -2050, 1e-9);
}

TEST_F(OptimizeApi, RefusesNullAndUnloadedModels) {
  int status = -1;
  EXPECT_EQ(ZQoptimize(nullptr, ZQ_METHOD_FREE, &status), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(ZQgetDualModel(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(OptimizeApi, InfeasibleAndUnboundedModels) {
  struct Case {
    const char *what;
    double c0, rhs;
    const char *type;
    int status;
  } cases[] = {
      // x0 + x1 <= -1 with x >= 0 has no solution.
      {"infeasible", 1, -1, "L", ZQ_STATUS_INFEASIBLE},
      // min -x0 with x0 - x1 >= 0 and no upper bounds runs away.
      {"unbounded", -1, 0, "G", ZQ_STATUS_UNBOUNDED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already run SetUp once and will run TearDown after the body, so this pair
    // must stay in this order to keep the calls balanced.
    TearDown();
    SetUp();
    double cost[] = {c.c0, 0}, b[] = {c.rhs}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
    // The sign of the cost picks the row: x0 + x1 for the infeasible case, x0 - x1 for the
    // unbounded one. In the latter x0 = x1 = t stays feasible while the cost falls as -t.
    double a[] = {1, c.c0 < 0 ? -1.0 : 1.0};
    int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    ASSERT_EQ(
        ZQloadLPData(model_, 1, 2, ZQ_MIN, 0.0, cost, b, c.type, 2, beg, len, a, rows, lb, ub), 0);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    // The combined infeasible-or-unbounded status also passes, since a solver may stop before
    // telling the two apart.
    EXPECT_TRUE(status == c.status || status == ZQ_STATUS_INFORUNB) << status;
  }
}

TEST_F(OptimizeApi, NetlibModelsReachTheirPublishedOptima) {
  const std::string dir = tarvo_test::netlib_dir();
  // Missing data fails the test instead of skipping it.
  if (!std::filesystem::exists(dir + "optima.tsv")) GTEST_FAIL() << "model data not found: " << dir;
  const auto optima = tarvo_test::read_optima();
  for (const char *name : {"afiro", "sc50a", "sc50b", "adlittle", "blend", "share2b", "sc105",
                           "stocfor1", "kb2", "recipe", "boeing2", "e226"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name + ".mps.gz";
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(optima.count(name));
    TearDown();
    SetUp();
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    const double ref = optima.at(name);
    // The tolerance is relative for large optima and absolute below 1: a reference of -464.75
    // allows about 4.6e-4, one of 0.2 allows 1e-6.
    EXPECT_NEAR(obj, ref, 1e-6 * std::max(1.0, std::fabs(ref)));
  }
}

}  // namespace
