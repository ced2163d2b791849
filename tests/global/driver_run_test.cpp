// The driver entry on a model of its own (no global entry around it): the
// quick paths of linear and mixed-integer linear models, the worker count
// and the thread parameters it leaves, a maximised objective, a constant
// objective (equation solving), and a second run that starts from the
// first run's incumbent.
#include <gtest/gtest.h>

#include <cmath>

#include "global/driver/driver.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;

class DriverRun : public tarvo_test::ListsTest {
 protected:
  int get_int(int id) {
    int v = -1;
    ZQgetModelIntParameter(model_, id, &v);
    return v;
  }
};

TEST_F(DriverRun, LinearModelsTakeOneLpOrMipSolve) {
  struct Case {
    const char *types;
    double objective;
  } cases[] = {{"CC", -3.5}, {"IC", -3.0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.types);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    // min -x - y, x + y <= 3.5, x <= 2.5, y <= 1 (integer x: 2 + 1).
    Lists l;
    l.nvars = 2, l.vartypes = k.types, l.lb = {0, 0}, l.ub = {2.5, 1};
    l.objective().x(0).op(EP_NEGATE).x(1).op(EP_MINUS);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(3.5).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveGOP_main(model_, &status), 0);
    ASSERT_NE(model_->gopsol, nullptr);
    EXPECT_NEAR(model_->gopsol->gop_obj, k.objective, 1e-7);
    EXPECT_EQ(status, model_->gopsol->GOPstatus);
    EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == 2) << status;
  }
}

TEST_F(DriverRun, ThreadCountFallsBackOnTheModelsAndIsLeftForTheSearch) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.start = {0};
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP_main(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(model_->gopsol->gop_threads, 4);
  EXPECT_EQ(get_int(ZQ_IPARAM_GOP_NUM_THREADS), 4);
  EXPECT_EQ(get_int(ZQ_IPARAM_NUM_THREADS), 1);
  EXPECT_EQ(model_->GOPPam_->inGOP, 0);
  EXPECT_NEAR(model_->gopsol->gop_obj, -0.533765, 1e-6);
  // The searched region is left in the working bound copies.
  ASSERT_GE(model_->instr->work_lb.size(), 1u);
  EXPECT_LE(model_->instr->work_lb[0], model_->gopsol->gop_x[0]);
  EXPECT_GE(model_->instr->work_ub[0], model_->gopsol->gop_x[0]);

  // A second run starts from the first run's incumbent and keeps it.
  ASSERT_EQ(ZQsolveGOP_main(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(model_->gopsol->gop_obj, -0.533765, 1e-6);
}

TEST_F(DriverRun, MaximisedObjectiveKeepsItsSense) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.start = {0};
  l.objective(-1).x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    ZQgopdeleteSolution(&model_->gopsol);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, threads);
    int status = -1;
    ASSERT_EQ(ZQsolveGOP_main(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(model_->gopsol->gop_obj, 1.790402, 1e-6);
    EXPECT_GE(model_->gopsol->gop_bestbound, 1.790402 - 1e-6);  // a bound from above
    EXPECT_NEAR(model_->gopsol->gop_x[0], 7.954, 1e-3);
  }
}

TEST_F(DriverRun, ConstantObjectiveSolvesTheEquations) {
  // Objective 0; x^2 + y^2 = 4, x - y = 0 on [0, 3]^2: (sqrt 2, sqrt 2).
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {3, 3}, l.start = {1, 0.5};
  l.objective().c(0);
  l.constraint('E').x(0).c(2).op(EP_POWER).x(1).c(2).op(EP_POWER).op(EP_PLUS).c(4).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP_main(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_x[0], std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(model_->gopsol->gop_x[1], std::sqrt(2.0), 1e-5);
}

}  // namespace
