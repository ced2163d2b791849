// Feasibility verdict by propagation: a feasible and an infeasible linear
// model, and the model left as it came (bounds, no instruction list added).
#include <gtest/gtest.h>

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

}  // namespace
