// The convexity check from property codes: a table of objectives and rows
// with their codes, types and senses, and the verdict for each.
#include <string>
#include <vector>

#include "env/param_records.h"
#include "global/atomize/reform.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// One row of the verdict table. The string types and the vectors codes and nonlinear run in
// parallel, one entry per row, so they must have equal length; an empty types gives a model with
// an objective only. The last field is the flag expected after the check, 1 for convex and 0 for
// not.
struct Case {
  const char *name;
  int sense, obj_code;
  std::string types;          // per row
  std::vector<int> codes;     // per row
  std::vector<bool> nonlinear;  // per row
  int convex;
};

class ConvexCheckTest : public ListsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ConvexCheckTest, Verdict) {
  const Case &c = GetParam();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  Lists l;
  l.nvars = 2;
  l.objective(c.sense).x(0).op(EP_EXP).x(1).op(EP_PLUS);
  for (size_t i = 0; i < c.types.size(); ++i) {
    l.constraint(c.types[i]).x(0).x(1).op(EP_PLUS);
    // The exponential is added whatever the row's code says, so a row coded 4 still holds exp(x0 +
    // x1) - 1: the verdict has to come from the codes, not from the expression.
    if (c.nonlinear[i]) l.op(EP_EXP);
    l.c(1).op(EP_MINUS);
  }
  l.lb = {-1, -1}, l.ub = {1, 1};
  ASSERT_EQ(l.load(model_), 0);
  // Row index -1 addresses the objective.
  ASSERT_EQ(ZQsetConstraintProperty(model_, -1, c.obj_code), 0);
  for (size_t i = 0; i < c.codes.size(); ++i)
    ASSERT_EQ(ZQsetConstraintProperty(model_, int(i), c.codes[i]), 0);
  // Starts the flag at the opposite of the expected verdict, so a check that never writes it fails
  // in both directions.
  model_->NLPPam_->nlp_convex_flag = 1 - c.convex;
  // The return value reports whether the check ran; a model that is not convex also returns 0.
  EXPECT_EQ(ZQmodelConvexCheck(model_), 0);
  EXPECT_EQ(model_->NLPPam_->nlp_convex_flag, c.convex);
}

// Code 5 passes on an L row in the first case but fails as a minimised objective.
INSTANTIATE_TEST_SUITE_P(
    Codes, ConvexCheckTest,
    ::testing::Values(
        Case{"MaxConcaveWithConvexUpperRows", ZQ_MAX, 4, "LL", {3, 5}, {true, true}, 1},
        Case{"ConvexEqualityRow", ZQ_MAX, 4, "LE", {3, 3}, {true, true}, 0},
        Case{"ConvexRowBoundedBelow", ZQ_MIN, 3, "G", {3}, {true}, 0},
        Case{"ConcaveRowsBoundedBelow", ZQ_MIN, 3, "GG", {4, 6}, {true, true}, 1},
        Case{"ConcaveRowBoundedAbove", ZQ_MIN, 3, "L", {4}, {true}, 0},
        Case{"QuasiConvexRowBoundedBelow", ZQ_MIN, 3, "G", {5}, {true}, 0},
        Case{"QuasiConcaveRowBoundedAbove", ZQ_MIN, 3, "L", {6}, {true}, 0},
        Case{"UnknownRowCode", ZQ_MIN, 3, "L", {0}, {true}, 0},
        Case{"LinearAndFreeRowsAreIgnored", ZQ_MIN, 1, "EN", {0, 4}, {false, true}, 1},
        Case{"UnknownObjective", ZQ_MIN, 0, "", {}, {}, 0},
        Case{"ConvexObjectiveMaximised", ZQ_MAX, 3, "", {}, {}, 0},
        Case{"ConcaveObjectiveMinimised", ZQ_MIN, 4, "", {}, {}, 0},
        Case{"QuasiConvexObjective", ZQ_MIN, 5, "", {}, {}, 0},
        Case{"LinearObjectiveMaximised", ZQ_MAX, 2, "", {}, {}, 1}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
