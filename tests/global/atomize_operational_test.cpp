// The operational model: auxiliary variables defined by appended rows are
// written out through their definitions (nested ones too), the defining
// rows and variables disappear, and definitions that refer back to their
// own variable stay ordinary rows.
#include <vector>

#include "global/atomize/reform.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class OperationalTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  void TearDown() override {
    if (op_) ZQdeleteModel(&op_);
    ListsTest::TearDown();
  }
  static double value(ZQmodel *m, int list, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(m, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &f, nullptr,
                                nullptr, nullptr),
              0);
    return f;
  }
  ZQmodel *op_ = nullptr;
};

TEST_F(OperationalTest, DefinedVariablesAreWrittenOut) {
  // Variables x, w, y, u: w = x*y, u = w*x (appended rows 1 and 2).
  Lists l;
  l.nvars = 4;
  l.objective().x(3).x(0).op(EP_PLUS);                                       // u + x
  l.constraint('L').x(1).x(2).op(EP_PLUS).c(5).op(EP_MINUS);                 // w + y <= 5
  l.constraint('E').x(0).x(2).op(EP_MULTIPLY).x(1).op(EP_MINUS);             // x*y - w
  l.constraint('E').x(1).x(0).op(EP_MULTIPLY).x(3).op(EP_MINUS);             // w*x - u
  l.lb = {-2, -10, -2, -10}, l.ub = {2, 10, 2, 10};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(setup_operational_model_from(&op_, model_, 1), 0);
  ASSERT_NE(op_, nullptr);
  EXPECT_EQ(op_->ncons, 1);
  EXPECT_EQ(op_->nvars, 2);  // x and y, y moved down to index 1
  for (auto [x, y] : {std::pair{0.5, 1.5}, std::pair{-1.0, 2.0}}) {
    const double w = x * y, u = w * x;
    EXPECT_DOUBLE_EQ(value(op_, 1, 0, {x, y}), value(model_, 1, 0, {x, w, y, u}));
    EXPECT_DOUBLE_EQ(value(op_, 0, 0, {x, y}), value(model_, 0, 0, {x, w, y, u}));
  }
  EXPECT_DOUBLE_EQ(op_->lb[1], -2);
}

TEST_F(OperationalTest, RowsBeforeTheAppendedOnesStayAsTheyAre) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('E').x(0).x(0).op(EP_MULTIPLY).x(1).op(EP_MINUS);  // looks like a definition
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(setup_operational_model_from(&op_, model_, 1), 0);
  EXPECT_EQ(op_->ncons, 1);
  EXPECT_EQ(op_->nvars, 2);
  EXPECT_DOUBLE_EQ(value(op_, 1, 0, {3, 4}), 5);
}

TEST_F(OperationalTest, SelfReferringDefinitionStaysARow) {
  // v = 2v - 1 + x refers to v itself; it must not be expanded.
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(0).op(EP_MULTIPLY);
  l.constraint('E').c(2).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS).x(0).op(EP_PLUS).x(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(setup_operational_model_from(&op_, model_, 0), 0);
  EXPECT_EQ(op_->ncons, 1);
  EXPECT_EQ(op_->nvars, 2);
  EXPECT_DOUBLE_EQ(value(op_, 1, 0, {0.5, 3}), value(model_, 1, 0, {0.5, 3}));
}

}  // namespace
