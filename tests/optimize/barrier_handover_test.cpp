// A barrier solve that stops short hands the model to the simplex: netlib
// greenbea stalls in the interior point (and so gets no basis from the
// crossover), and the optimize call must still end optimal at the published
// optimum instead of answering an internal error. Skipped when the shared
// netlib data are absent.
#include <gtest/gtest.h>

#include <cmath>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "tarvo.h"

namespace {

class BarrierHandover : public tarvo_test::EnvModelTest {};

TEST_F(BarrierHandover, StalledInteriorPointEndsOptimalThroughTheSimplex) {
  TARVO_READ_NETLIB(model_, "greenbea", 1);  // free MPS
  const double optimum = tarvo_test::read_optima().at("greenbea");
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetObjective(model_, &obj), 0);
  EXPECT_NEAR(obj, optimum, 1e-6 * std::fabs(optimum));
  // The interior point's iterations are counted with the simplex's.
  int sim = 0, bar = 0, nlp = 0;
  ASSERT_EQ(ZQgetIterCount(model_, &sim, &bar, &nlp), 0);
  EXPECT_GT(bar, 0);
  EXPECT_GT(sim, 0);
}

}  // namespace
