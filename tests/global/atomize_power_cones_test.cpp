// Folding with cone rows: rational exponents, the rows that tie a concave
// power term to its new variable, and the terms that keep their power form.
#include <cmath>
#include <vector>

#include "global/atomize/fold.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

TEST(DecimalToRational, ContinuedFractionsWithinTheDenominatorLimit) {
  struct Case {
    double value;
    int n, d;
  };
  for (const Case &c : {Case{0.5, 1, 2}, Case{1.0 / 3, 1, 3}, Case{0.4, 2, 5}, Case{0.75, 3, 4},
                        Case{2.5, 5, 2}}) {
    int n = 0, d = 0;
    decimal2rational(&n, &d, c.value);
    EXPECT_EQ(n, c.n) << c.value;
    EXPECT_EQ(d, c.d) << c.value;
  }
  int n = 0, d = 0;
  decimal2rational(&n, &d, std::acos(-1.0) - 3);
  EXPECT_LE(d, 1024);
  EXPECT_NEAR(double(n) / d, std::acos(-1.0) - 3, 1e-5);
}

class PowerConesTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  double value(int list, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &f,
                                nullptr, nullptr, nullptr),
              0);
    return f;
  }
  bool objective_has(int op) {
    const Equation &obj = model_->instr->obj;
    for (int pc = obj.start[0]; pc < obj.end[0]; pc += instruction_words(obj.code.data(), pc, obj.end[0]))
      if (obj.code[static_cast<size_t>(pc)] == op) return true;
    return false;
  }
};

TEST_F(PowerConesTest, ConcaveTermBecomesAVariableBoundByConeRows) {
  // min -2 (1 + x)^(1/3) + y over x in [0, 7]: z^3 <= 1 + x through three rows.
  Lists l;
  l.nvars = 2;
  l.objective().c(-2).c(1).c(1).x(0).op(EP_MULTIPLY).op(EP_PLUS).c(1.0 / 3).op(EP_POWER).op(EP_MULTIPLY)
      .c(1).x(1).c(1).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(9).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {7, 5};
  ASSERT_EQ(l.load(model_), 0);
  const int rows = model_->instr->con.nrows, vars = model_->instr->vars.count;
  ASSERT_EQ(ZQsuboutModel2(model_), 0);
  const Instruction &st = *model_->instr;
  // y = 1 + x, z, and the two chain variables of z^4 <= o r, o^2 <= y, r^2 <= z.
  ASSERT_EQ(st.vars.count, vars + 4);
  ASSERT_EQ(st.con.nrows, rows + 4);
  const int y = vars, z = vars + 1;
  // At x = 7: y = 8, z = 2, o = sqrt(8), r = sqrt(2) satisfy every new row.
  std::vector<double> at(static_cast<size_t>(st.vars.count), 0.0);
  at[0] = 7, at[1] = 1, at[static_cast<size_t>(y)] = 8, at[static_cast<size_t>(z)] = 2;
  at[static_cast<size_t>(vars + 2)] = std::sqrt(8.0), at[static_cast<size_t>(vars + 3)] = std::sqrt(2.0);
  for (int r = rows; r < rows + 4; ++r) EXPECT_LE(value(1, r, at), 1e-12) << r;
  EXPECT_NEAR(value(1, rows, at), 0.0, 1e-12);  // y - 1 - x = 0
  // The objective reads -2 z + y's linear term.
  EXPECT_NEAR(value(0, 0, at), -2 * 2 + 1, 1e-12);
  // A z above the cube root of y breaks a chain row for any chain values.
  at[static_cast<size_t>(z)] = 2.1;
  bool broken = false;
  for (int r = rows + 1; r < rows + 4; ++r) broken = broken || value(1, r, at) > 1e-9;
  EXPECT_TRUE(broken);
}

TEST_F(PowerConesTest, ConvexTermsKeepTheirPowerForm) {
  // min 3 x^0.5 pushes z down, and min x^2 is convex: neither is written through cones.
  for (double c : {3.0, -1.0}) {
    SCOPED_TRACE(c);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 1;
    const double p = c > 0 ? 0.5 : 2.0;
    l.objective(c > 0 ? ZQ_MIN : ZQ_MAX).c(c).x(0).c(p).op(EP_POWER).op(EP_MULTIPLY);
    l.constraint('L').x(0).c(9).op(EP_MINUS);
    l.lb = {0}, l.ub = {4};
    ASSERT_EQ(l.load(model_), 0);
    const int vars = model_->instr->vars.count;
    ASSERT_EQ(ZQsuboutModel2(model_), 0);
    EXPECT_EQ(model_->instr->vars.count, vars);
    EXPECT_TRUE(objective_has(EP_POWER));
    EXPECT_NEAR(value(0, 0, {2.5}), c * std::pow(2.5, p), 1e-12);
  }
}

}  // namespace
