// Dual values after a global solve: one local solve at the global point
// gives a continuous model its duals and leaves its proven status; an
// integer model whose block already has duals is left alone; a model
// without a solution block is not solved.
#include <cmath>

#include "global/entry/entry.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class GopDualsTest : public ListsTest {};

TEST_F(GopDualsTest, ContinuousModelGetsDualsAndKeepsItsStatus) {
  // min cosh(x - 1), x <= 0.5 (declared convex): optimum at the bound, dual sinh(-0.5).
  Lists l;
  l.objective().x(0).c(1).op(EP_MINUS).op(EP_COSH);
  l.constraint('L').x(0).c(0.5).op(EP_MINUS);
  l.lb = {-5}, l.ub = {5};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQsetConstraintProperty(model_, -1, 3), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  int prelevel = 2;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRELEVEL, prelevel);
  ASSERT_EQ(gop_calcDualSolution(model_), 0);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(model_->sol->x[0], 0.5, 1e-5);
  EXPECT_NEAR(std::fabs(model_->sol->y[0]), std::sinh(0.5), 1e-4);
  int after = 0;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_PRELEVEL, &after);
  EXPECT_EQ(after, prelevel);
}

TEST_F(GopDualsTest, NothingToDoWithoutABlockOrWithDualsPresent) {
  Lists l;
  l.objective().x(0).x(0).op(EP_MULTIPLY);
  l.constraint('G').x(0).c(1).op(EP_MINUS);
  l.lb = {0}, l.ub = {3};
  l.vartypes.assign(1, 'I');
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(gop_calcDualSolution(model_), 0);
  EXPECT_EQ(model_->mipsol, nullptr);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  double marker = 42;
  if (!model_->mipsol->mip_y)
    model_->mipsol->mip_y = static_cast<double *>(std::calloc(1, sizeof(double)));
  model_->mipsol->mip_y[0] = marker;
  EXPECT_EQ(gop_calcDualSolution(model_), 0);
  EXPECT_EQ(model_->mipsol->mip_y[0], marker);
}

}  // namespace
