// Feasibility verdict by propagation: a feasible and an infeasible linear
// model, and the model left as it came (bounds, no instruction list added).
#include <gtest/gtest.h>

#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"
#include "tarvo/global.h"

using tarvo_test::QpModel;
using tarvo_test::QpData;

namespace {

TEST(BoundPropagation, VerdictWithoutChangingTheModel) {
  struct Case {
    const char *name;
    double lbx;
    int status;
  } cases[] = {{"x + y <= 1 on [0, 10]^2", 0, 14}, {"lower bound of x at 5", 5, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(QpData{"CC", {c.lbx, 0}, {10, 10}, {1, 1}, {{1, 1}}, "L", {1}, {}});
    int status = -1;
    ASSERT_EQ(ZQboundPropagation(q.m, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(q.m->lb[0], c.lbx);
    EXPECT_EQ(q.m->ub[0], 10);
    EXPECT_EQ(q.m->ub[1], 10);
    EXPECT_EQ(q.m->instr, nullptr);
    EXPECT_EQ(q.m->ncons, 1);
  }
  int status = 0;
  EXPECT_EQ(ZQboundPropagation(nullptr, &status), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(BoundPropagation, InternalFormHandsBackTheTightenedBounds) {
  // x + 2y <= 2 on [0, 10]^2: x <= 2, y <= 1; the model keeps [0, 10]^2.
  QpModel q(QpData{"CC", {0, 0}, {10, 10}, {1, 1}, {{1, 2}}, "L", {2}, {}});
  double lb[2] = {-7, -7}, ub[2] = {-7, -7};
  int status = -1;
  ASSERT_EQ(qp_bound_propagation(q.m, &status, lb, ub), 0);
  EXPECT_EQ(status, 14);
  EXPECT_EQ(lb[0], 0);
  EXPECT_EQ(lb[1], 0);
  EXPECT_NEAR(ub[0], 2, 1e-6);
  EXPECT_NEAR(ub[1], 1, 1e-6);
  EXPECT_GE(ub[0], 2);  // rounded outward, never inside the feasible range
  EXPECT_GE(ub[1], 1);
  EXPECT_EQ(q.m->ub[0], 10);
  EXPECT_EQ(q.m->ub[1], 10);
  // An infeasible model leaves the output arrays alone.
  QpModel bad(QpData{"CC", {5, 0}, {10, 10}, {1, 1}, {{1, 1}}, "L", {1}, {}});
  ASSERT_EQ(qp_bound_propagation(bad.m, &status, lb, ub), 0);
  EXPECT_EQ(status, 3);
  EXPECT_NEAR(ub[0], 2, 1e-6);
}

}  // namespace
