// Branching variable selection on small hand-built boxes: ties go to the
// lower index, top-priority variables win, live special arguments of power
// and IF operators are the only candidates and are split at their critical
// value, and a box with no wide variable gives no choice.
#include <gtest/gtest.h>

#include <vector>

#include "box_fixture.h"
#include "global/process/box_process.h"
#include "instruct/lists_fixture.h"

namespace tarvo_test {
namespace {

class BranchSelectTest : public ListsTest {
 protected:
  // Chooses on the model itself (Omodel and atomic model alike), rule `mode`.
  int choose(std::vector<double> lb, std::vector<double> ub, int mode, int *stype = nullptr,
             double *spt = nullptr, int branch_int = 0) {
    const int n = static_cast<int>(lb.size());
    BoxPtr w(1, n), ref(1, n);
    std::vector<double> pt(n);
    for (int j = 0; j < n; ++j) pt[j] = (lb[j] + ub[j]) / 2;
    fill_box(w, lb, ub, pt);
    fill_box(ref, lb, ub, pt);
    std::vector<int> F(n, 1);
    int var = -7, t = 0;
    double p = -99;
    EXPECT_EQ(get_branch_direct(w, mode, ref, pt.data(), F.data(), model_, 1e30, model_,
                                pt.data(), &var, &t, &p, branch_int, 0),
              0);
    if (stype) *stype = t;
    if (spt) *spt = p;
    return var;
  }
};

TEST_F(BranchSelectTest, EqualScoresPickTheLowerIndexAndPriorityWins) {
  Lists l;
  l.nvars = 3;
  l.objective().x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  for (int mode : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(choose({0, 0, 0}, {2, 2, 2}, mode), 0) << mode;
  // Rule 0 and the separation rules without distances score by width; the
  // relative rules see the same ratio for every variable here.
  for (int mode : {0, 4}) EXPECT_EQ(choose({0, 0, 0}, {1, 3, 3}, mode), 1) << mode;
  EXPECT_EQ(choose({0, 0, 0}, {1, 3, 3}, 1), 0);
  // Priority 100 on the narrowest wide variable: it is taken before any other.
  ASSERT_EQ(ZQsetGOPVariablePriority(model_, 2, 100), 0);
  EXPECT_EQ(choose({0, 0, 0}, {4, 4, 0.5}, 0), 2);
  // ... but not once its width is below the box tolerance.
  EXPECT_EQ(choose({0, 0, 0}, {4, 3, 1e-8}, 0), 0);
  // Bottom priority excludes a variable, any other priority scales its score.
  ASSERT_EQ(ZQsetGOPVariablePriority(model_, 2, 0), 0);
  ASSERT_EQ(ZQsetGOPVariablePriority(model_, 0, -100), 0);
  ASSERT_EQ(ZQsetGOPVariablePriority(model_, 1, 2), 0);
  EXPECT_EQ(choose({0, 0, 0}, {9, 1, 3}, 0), 1);  // 1 x 2^2 > 3, x0 never
}

TEST_F(BranchSelectTest, AllWidthsBelowTheBoxToleranceGiveNoVariable) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  ASSERT_EQ(l.load(model_), 0);
  for (int mode : {-2, 0, 1, 2, 3, 4, 5}) {
    int t = 0;
    EXPECT_EQ(choose({1, 2}, {1 + 1e-8, 2}, mode, &t), -1) << mode;
    EXPECT_EQ(t, 0);
  }
}

TEST_F(BranchSelectTest, LiveSpecialArgumentsAreSplitAtTheirCriticalValue) {
  // x0 ^ x1 - x2 = 0 and IF(x3, x0, x1) - x4 = 0: x1 is a power exponent and
  // x3 an IF condition.
  Lists l2;
  l2.nvars = 5;
  l2.objective().x(2).x(4).op(EP_PLUS);
  l2.constraint('E').x(0).x(1).op(EP_POWER).x(2).op(EP_MINUS);
  l2.constraint('E').x(3).x(0).x(1).op(EP_IF).x(4).op(EP_MINUS);
  ASSERT_EQ(l2.load(model_), 0);
  AmVects v;
  ASSERT_EQ(fill_am_vects(model_, &v), 0);
  EXPECT_EQ(v.def_op[1], EP_POWER);
  EXPECT_EQ(v.def_op[3], EP_IF);
  EXPECT_EQ(v.def_row[2], 0);
  EXPECT_EQ(v.use_count[0], 2);

  int t = 0;
  double p = 0;
  // Exponent in [-1, 2] straddles 0: the only candidate, split at 0.
  EXPECT_EQ(choose({1, -1, 0, 2, 0}, {9, 2, 50, 3, 50}, 0, &t, &p), 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(p, 0);
  // Exponent in [0.5, 3] straddles only 1.
  EXPECT_EQ(choose({1, 0.5, 0, 2, 0}, {9, 3, 50, 3, 50}, 0, &t, &p), 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(p, 1);
  // Condition in [-2, 3], exponent settled: the condition, type 5 at 0.
  t = 0;
  EXPECT_EQ(choose({1, 2, 0, -2, 0}, {9, 3, 50, 3, 50}, 5, &t, &p), 3);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(p, 0);
  // No live special argument: the plain widest variable, no split written.
  t = 0, p = -99;
  EXPECT_EQ(choose({1, 2, 0, 1, 0}, {9, 3, 50, 3, 60}, 0, &t, &p), 4);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(p, -99);
  // A negative mode splits at 0 when the reference box straddles it,
  // otherwise at the reference middle.
  // (Equal relative widths: the lower index.)
  EXPECT_EQ(choose({-4, 2, 0, 1, 0}, {9, 3, 50, 3, 8}, -2, &t, &p), 0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(choose({1, 2, 0, 1, 0}, {9, 3, 50, 3, 8}, -2, &t, &p), 0);
  EXPECT_EQ(p, 5);
}

TEST_F(BranchSelectTest, SeparationRulesPreferTheVariablesOfViolatedRows) {
  // x0 * x1 - x4 = 0 and x2 * x3 - x5 = 0; at the point only the second row is
  // violated, so rule 4 takes x2 or x3 although x0 is the widest.
  Lists l;
  l.nvars = 6;
  l.objective().x(4).x(5).op(EP_PLUS);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(4).op(EP_MINUS);
  l.constraint('E').x(2).x(3).op(EP_MULTIPLY).x(5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  BoxPtr w(1, 6), ref(1, 6);
  std::vector<double> lb{0, 0, 0, 0, -9, -9}, ub{10, 1, 2, 1, 9, 9};
  std::vector<double> x{1, 1, 1, 1, 1, -3};  // row 0 holds, row 1 is off by 4
  fill_box(w, lb, ub, x);
  fill_box(ref, lb, ub, x);
  std::vector<int> F{1, 1, 1, 1, 0, 0};
  int var = -7, t = 0;
  double p = 0;
  ASSERT_EQ(get_branch_direct(w, 4, ref, x.data(), F.data(), model_, 1e30, model_, x.data(), &var,
                              &t, &p, 0, 0),
            0);
  EXPECT_EQ(var, 2);
  // Rule 0 on the same box takes the widest.
  ASSERT_EQ(get_branch_direct(w, 0, ref, x.data(), F.data(), model_, 1e30, model_, x.data(), &var,
                              &t, &p, 0, 0),
            0);
  EXPECT_EQ(var, 0);
}

TEST_F(BranchSelectTest, ABoxWiderThanTheAtomicModelIsRefused) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  ASSERT_EQ(l.load(model_), 0);
  BoxPtr w(1, 3);
  fill_box(w, {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  std::vector<double> pt(3, 0.5);
  std::vector<int> F(3, 1);
  int var = -7, t = 0;
  double p = 0;
  EXPECT_EQ(get_branch_direct(w, 0, w, pt.data(), F.data(), model_, 1e30, model_, pt.data(), &var,
                              &t, &p, 0, 0),
            ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(var, -7);
}

}  // namespace
}  // namespace tarvo_test
