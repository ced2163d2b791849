// The relaxation driver's algebraic reformulation (bit 0x20 of the
// reformulation parameter): a row with a product of sums gets a copy that
// links back to it, its own code is expanded, the copy keeps the factored
// form; the driver runs it once; and the relaxation built on the
// reformulated rows still admits every feasible point of the box.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

class RelaxReform : public ListsTest {
 protected:
  // x0 (x1 + x2) - 1 <= 0 over [0, 1]^3, min x0 + x1 + x2.
  void load(int reform, int relax) {
    Lists l;
    l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {1, 1, 1};
    l.objective().x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS);
    l.constraint('L').x(0).x(1).x(2).op(EP_PLUS).op(EP_MULTIPLY).c(1).op(EP_MINUS);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, reform), 0);
    ASSERT_EQ(tarvo_test::load_relaxed(model_, l, relax), 0);
  }
  int info(int item) {
    int v = -1;
    EXPECT_EQ(ZQgetInfo(model_, item, &v), 0);
    return v;
  }
};

TEST_F(RelaxReform, ProductOfASumGetsALinkedCopy) {
  load(32, 1);
  const global_rows *g = global_rows_peek(model_);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->reform_mark, -1);  // one row before the copy
  EXPECT_EQ(g->added_row_boundary, -1);
  const Equation &con = model_->instr->con;
  ASSERT_GE(con.nrows, 2);
  EXPECT_EQ(con.type[1], 'L');
  EXPECT_EQ(con.marks[1], 2);              // built from row 0
  EXPECT_TRUE(con.flags[1] & 2) << con.flags[1];
  EXPECT_EQ(con.flags[0] & 2, 0);
  EXPECT_TRUE(con.flags[0] & 8) << con.flags[0];
}

TEST_F(RelaxReform, OffWithoutTheBitAndRunOnce) {
  for (int reform : {0, 16, 31}) {
    SCOPED_TRACE(reform);
    TearDown(), SetUp();
    load(reform, 1);
    const global_rows *g = global_rows_peek(model_);
    EXPECT_EQ(g ? g->reform_mark : 0, 0);
    const Equation &con = model_->instr->con;
    for (int r = 0; r < con.nrows; ++r) EXPECT_EQ(con.marks[r], 0) << r;  // no copies
  }
  // the box relaxation after the defining pass does not reformulate again
  TearDown(), SetUp();
  load(32, 1);
  const int rows = model_->instr->con.nrows;
  ASSERT_EQ(ZQconvexrelaxModel(model_, 3), 0);
  int copies = 0;
  for (int r = 0; r < model_->instr->con.nrows; ++r) copies += model_->instr->con.marks[r] == 2;
  EXPECT_EQ(copies, 1);
  EXPECT_LE(model_->instr->con.nrows, rows);
  EXPECT_EQ(global_rows_peek(model_)->reform_mark, -1);
}

// A relaxed child of a parent with a quadratic objective gets the product
// rows of the parent's linear rows with the objective's partners.
TEST_F(RelaxReform, ChildGetsTheProductRowsOfItsParentsRows) {
  // objective x y + x^2 over [0, 10]^3; rows x + y + z = 4 and x + y <= 5
  Lists l;
  l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {10, 10, 10};
  l.objective().x(0).x(1).op(EP_MULTIPLY).x(0).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS).c(4).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(5).op(EP_MINUS);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, 32), 0);
  ASSERT_EQ(l.load(model_), 0);
  for (int with_bit : {0, 1}) {
    SCOPED_TRACE(with_bit);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, with_bit ? 32 : 0), 0);
    ZQmodel *child = nullptr;
    ASSERT_EQ(setup_relax_model(&child, model_, 1), 0);
    const Equation &con = child->instr->con;
    int products = 0;
    for (int r = 0; r < con.nrows; ++r) products += (con.flags[r] & 64) != 0 && con.marks[r] >= 2;
    EXPECT_EQ(products > 0, with_bit == 1) << products;
    EXPECT_EQ(model_->parent, nullptr);  // the parent link is the child's only while it is built
    EXPECT_EQ(child->parent, nullptr);
    ZQdeleteModel(&child);
  }
}

// The relaxation on the expanded and the factored rows: at points of the
// box, fixed by linear rows, the relaxed model is feasible when the point
// meets x0 (x1 + x2) <= 1, and its objective can take the point's value.
TEST_F(RelaxReform, RelaxedModelAdmitsTheFeasiblePoints) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0, 1);
  int feasible = 0;
  for (int k = 0; k < 16; ++k) {
    std::vector<double> x = {u(gen), u(gen), u(gen)};
    if (k % 4 == 1) x = {1, 0.5 * (k % 3), 1 - 0.5 * (k % 3)};  // on the curve
    if (x[0] * (x[1] + x[2]) > 1) continue;
    ++feasible;
    SCOPED_TRACE(testing::Message() << x[0] << " " << x[1] << " " << x[2]);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {1, 1, 1};
    l.objective().x(0).x(1).x(2).op(EP_PLUS).op(EP_MULTIPLY);
    l.constraint('L').x(0).x(1).x(2).op(EP_PLUS).op(EP_MULTIPLY).c(1).op(EP_MINUS);
    for (int j = 0; j < 3; ++j) l.constraint('E').x(j).c(x[j]).op(EP_MINUS);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, 32), 0);
    ASSERT_EQ(tarvo_test::load_relaxed(model_, l, 2), 0);
    ASSERT_NE(global_rows_peek(model_)->reform_mark, 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL)
        << "the point is cut off: status " << status;
    double obj = NAN;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_LE(obj, x[0] * (x[1] + x[2]) + 1e-6);
  }
  EXPECT_GE(feasible, 8);
}

}  // namespace
