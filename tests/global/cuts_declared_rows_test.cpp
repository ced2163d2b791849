// Tangent planes of declared rows: the convex row x^2 + y^2 - 1 <= 0 at
// (1, 1) gets 2x + 2y <= 3; the convex objective x^2 with the epigraph z at
// x = 2, z = 1 gets 4x - z <= 4; a quasi-convex row gets the plane through
// the point without its value (sqrt(x) - 1 <= 0 at 4: x / 4 <= 1, which
// keeps (0, 1]); a convex 'G' row gets none; each plane is a cut-list entry
// of kind 1 holding its row, and a pending entry goes back into the model.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/cuts/cut_pass.h"
#include "global/cuts/inst_cutlist.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class DeclaredRows : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    int rc = 0;
    cmodel_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(cmodel_, nullptr);
    Lists c;  // the relaxation model: min z over three variables
    c.nvars = 3, c.lb = {0, 0, -100}, c.ub = {10, 10, 100};
    c.objective().x(2);
    c.constraint('L').x(0).op(EP_EXP).x(1).op(EP_PLUS).c(30).op(EP_MINUS);  // keeps the code
    ASSERT_EQ(c.load(cmodel_), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&cmodel_);
    ListsTest::TearDown();
  }
  // The operational model: objective x0^2; rows as given.
  void load(const std::vector<std::pair<char, std::vector<int>>> &rows, const std::vector<double> &nums) {
    Lists l;
    l.nvars = 3, l.lb = {0, 0, -100}, l.ub = {10, 10, 100}, l.nums = nums;
    l.objective().x(0).op(EP_SQR);
    for (const auto &[t, code] : rows) l.constraint(t).words({}), l.cons.back() = code;
    ASSERT_EQ(l.load(model_), 0);
  }
  int cuts(std::vector<double> pt, int add_deg = 0) {
    return AddSpeceqnTangentPlaneCut(cmodel_, model_, model_, pt.data(), add_deg);
  }
  ZQmodel *cmodel_ = nullptr;
};

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

TEST_F(DeclaredRows, ConvexRowAndConvexObjective) {
  load({{'L', {V, 0, EP_SQR, V, 1, EP_SQR, EP_PLUS, N, 0, EP_MINUS}}}, {1});
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 3), 0);
  ASSERT_EQ(ZQsetConstraintProperty(model_, -1, 3), 0);
  const int rows0 = cmodel_->ncons;
  ASSERT_EQ(cuts({1, 1, 0}), 0);  // the objective x^2 = 1 above z = 0 too
  ASSERT_EQ(cmodel_->ncons, rows0 + 2);
  const InstCutlist *l = inst_cutlist_peek(model_);
  ASSERT_EQ(l->count, 2);
  // 2x + 2y <= 3
  EXPECT_EQ(l->entries[0].kind, 1);
  EXPECT_EQ(l->entries[0].sense, 'L');
  EXPECT_NEAR(l->entries[0].rhs, 3, 1e-12);
  EXPECT_EQ(std::vector<double>(l->entries[0].coef, l->entries[0].coef + 2), (std::vector<double>{2, 2}));
  EXPECT_EQ(l->status[0], rows0);
  EXPECT_NEAR(cmodel_->rhs[rows0], 3, 1e-12);
  EXPECT_EQ(cmodel_->contype[rows0], 'L');
  // at x = 2, z = 1: 4x - z <= 4
  TearDown(), SetUp();
  load({{'L', {V, 0, EP_SQR, V, 1, EP_SQR, EP_PLUS, N, 0, EP_MINUS}}}, {1});
  ASSERT_EQ(ZQsetConstraintProperty(model_, -1, 3), 0);
  ASSERT_EQ(cuts({2, 0, 1}), 0);
  l = inst_cutlist_peek(model_);
  ASSERT_EQ(l->count, 1);
  ASSERT_EQ(l->entries[0].ncoef, 2);
  EXPECT_NEAR(l->entries[0].coef[0], 4, 1e-12);
  EXPECT_EQ(l->entries[0].coef[1], -1);
  EXPECT_NEAR(l->entries[0].rhs, 4, 1e-12);
}

TEST_F(DeclaredRows, QuasiConvexRowsKeepTheirFeasiblePoints) {
  // sqrt(x) - 1 <= 0 declared quasi-convex, at x = 4
  load({{'L', {V, 0, EP_SQRT, N, 0, EP_MINUS}}}, {1});
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 5), 0);
  ASSERT_EQ(ZQsetConstraintProperty(model_, -1, 5), 0);  // a quasi objective: none
  ASSERT_EQ(cuts({4, 0, 0}), 0);
  const InstCutlist *l = inst_cutlist_peek(model_);
  ASSERT_EQ(l->count, 1);
  const double a = l->entries[0].coef[0], b = l->entries[0].rhs;
  EXPECT_NEAR(a, 0.25, 1e-12);
  EXPECT_NEAR(b, 1, 1e-12);
  for (double x : {0.0, 0.5, 1.0}) EXPECT_LE(a * x, b) << x;
}

TEST_F(DeclaredRows, SidesThatDoNotQualifyAndSatisfiedPoints) {
  load({{'G', {V, 0, EP_SQR, N, 0, EP_MINUS}}, {'L', {V, 0, EP_SQR, N, 0, EP_MINUS}}}, {1});
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 3), 0);  // convex 'G': no plane
  ASSERT_EQ(ZQsetConstraintProperty(model_, 1, 3), 0);
  ASSERT_EQ(cuts({0.5, 0, 0}), 0);                      // row 1 holds at 0.5
  EXPECT_EQ(inst_cutlist_peek(model_)->count, 0);
  ASSERT_EQ(cuts({0.5, 0, 0}, 1), 0);                   // asked for anyway
  EXPECT_EQ(inst_cutlist_peek(model_)->count, 1);
}

TEST_F(DeclaredRows, APendingPlaneGoesBackIntoTheModel) {
  load({{'L', {V, 0, EP_SQR, V, 1, EP_SQR, EP_PLUS, N, 0, EP_MINUS}}}, {1});
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 3), 0);
  ASSERT_EQ(cuts({1, 1, 1}), 0);
  InstCutlist *l = inst_cutlist_get(model_);
  l->status[0] = 0;
  int row = -1;
  const int rows0 = cmodel_->ncons;
  ASSERT_EQ(put_back_declared_cut(cmodel_, model_, l->entries[0], &row), 0);
  EXPECT_EQ(row, rows0);
  EXPECT_NEAR(cmodel_->rhs[row], 3, 1e-12);
}

}  // namespace
