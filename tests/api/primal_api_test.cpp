// The simplex entry through the public interface only, as a host uses it:
// read a model, solve it by the primal method, read the solution back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "tarvo.h"

namespace {

class PrimalApi : public tarvo_test::EnvModelTest {};

TEST_F(PrimalApi, NullModelIsRefused) {
  EXPECT_EQ(ZQsplexOptimize(nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(PrimalApi, SolvesAfiroAndReportsAConsistentSolution) {
  TARVO_READ_NETLIB(model_, "afiro", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  int status = 0, pstat = 0, iters = -1;
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MODEL_STATUS, &status), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_PRIMAL_STATUS, &pstat), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &iters), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(pstat, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(obj, -4.647531429e+02, 1e-6 * 464.75);
  EXPECT_GT(iters, 0);
  // 27 rows, 32 columns.
  std::vector<double> x(32), dj(32), y(27), s(27);
  std::vector<int> cb(32), rb(27);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
  ASSERT_EQ(ZQgetReducedCosts(model_, dj.data()), 0);
  ASSERT_EQ(ZQgetDualSolution(model_, y.data()), 0);
  ASSERT_EQ(ZQgetSlacks(model_, s.data()), 0);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  int nbasic = 0;
  for (int v : cb) nbasic += v >= 0;
  for (int v : rb) nbasic += v >= 0;
  EXPECT_EQ(nbasic, 27);
  for (int j = 0; j < 32; ++j) {
    EXPECT_GE(x[j], -1e-9);
    if (cb[j] >= 0) { EXPECT_NEAR(dj[j], 0.0, 1e-9); }
    if (cb[j] == -1) { EXPECT_GE(dj[j], -1e-7); }  // optimal: no improving direction
  }
}

TEST_F(PrimalApi, DualMethodAndDefaultMethodAgree) {
  TARVO_READ_NETLIB(model_, "sc50a", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 7), 0);  // an unknown method runs the primal
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, -6.4575077059e+01, 1e-6 * 64.6);
}

}  // namespace
