// Folding at load (ZQ_IPARAM_INSTRUCT_SUBOUT 1): the code a row is left
// with, its value at sample points against the same row loaded unfolded,
// and the number table afterwards.
#include <cmath>
#include <vector>

#include "global/atomize/fold.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"
#include "model/model_access.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// Holds the same lists in two models, one folded and one not, so the unfolded row serves as the
// reference for the values of the folded one.
class FoldingTest : public ListsTest {
 protected:
  // The second model is created in the fixture's environment, so it goes before the base class
  // tears down.
  void TearDown() override {
    if (plain_) ZQdeleteModel(&plain_);
    ListsTest::TearDown();
  }
  // Loads the lists folded into model_ and unfolded into plain_.
  void load_both(Lists l) {
    int rc = 0;
    plain_ = ZQcreateModel(env_, &rc);
    for (ZQmodel *m : {model_, plain_}) {
      ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_QUADCHK, 0);
      ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
      ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
      // The only setting that differs between the two models; any difference in value then comes
      // from the folding.
      ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, m == model_ ? 1 : 0);
      ASSERT_EQ(l.load(m), 0);
    }
  }
  // Copies the row's words from start up to, not including, end; opcodes and their operands lie
  // side by side in the result.
  std::vector<int> row_code(int row) {
    const Equation &con = model_->instr->con;
    return {con.code.begin() + con.start[static_cast<size_t>(row)],
            con.code.begin() + con.end[static_cast<size_t>(row)]};
  }
  // Resolves the operand of a number push through the folding code rather than by indexing the
  // table, since an operand may be negative.
  double number(int operand) { return fold_number(*model_->instr, operand); }
  static double value(ZQmodel *m, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(m, 1, 1, row, 0, 0, 0, x.data(), nullptr, nullptr, &f, nullptr,
                                nullptr, nullptr),
              0);
    return f;
  }
  void expect_same_values(int row, const std::vector<std::vector<double>> &points) {
    // The tolerance grows with the reference value: near 1000 it allows about 1e-9, near 0 it
    // stays at 1e-12.
    for (const auto &x : points) EXPECT_NEAR(value(model_, row, x), value(plain_, row, x), 1e-12 * (1 + std::fabs(value(plain_, row, x))));
  }
  ZQmodel *plain_ = nullptr;
};

TEST_F(FoldingTest, FixedVariableBecomesItsValueAndFolds) {
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY);
  l.constraint('L').x(0).op(EP_EXP).x(1).op(EP_MULTIPLY).c(3).op(EP_MINUS);
  // Equal bounds fix x0 at 2, which lets exp(x0) fold to a number.
  l.lb = {2, -5}, l.ub = {2, 5};
  load_both(l);
  const std::vector<int> code = row_code(0);
  // Three pushes of two words each plus two operators of one word make 8.
  ASSERT_EQ(code.size(), 8u);  // e^2 y * 3 -
  EXPECT_EQ(code[0], EP_PUSH_NUM);
  EXPECT_NEAR(number(code[1]), 7.38905609893065, 1e-14);
  EXPECT_EQ((std::vector<int>{code[2], code[3], code[4]}), (std::vector<int>{EP_PUSH_VAR, 1, EP_MULTIPLY}));
  // The start value of the fixed variable has moved to its bound as well.
  EXPECT_EQ(model_->instr->vars.start[0], 2.0);
  // Every point keeps x0 at 2, because the folded row no longer reads it while the unfolded one
  // still does.
  expect_same_values(0, {{2, 1.5}, {2, -4}});
}

TEST_F(FoldingTest, ScaledPowersSplitAndLikeTermsMerge) {
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY);
  // (2x)^3 - 1
  l.constraint('L').c(2).x(0).op(EP_MULTIPLY).c(3).op(EP_POWER).c(1).op(EP_MINUS);
  // 3x^2 + 4x^2
  l.constraint('L').c(3).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).c(4).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS);
  // 5 (2x)^3
  l.constraint('L').c(5).c(2).x(0).op(EP_MULTIPLY).c(3).op(EP_POWER).op(EP_MULTIPLY);
  // 3x^2 + 4x^3 stays two terms
  l.constraint('L').c(3).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).c(4).x(0).c(3).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS);
  l.lb = {-3, -3}, l.ub = {3, 3};
  load_both(l);
  std::vector<int> c0 = row_code(0);
  ASSERT_GE(c0.size(), 8u);
  // The scale leaves the power as 2^3 = 8, in front of x^3.
  EXPECT_EQ(number(c0[1]), 8.0);
  EXPECT_EQ((std::vector<int>{c0[2], c0[3], c0[4]}), (std::vector<int>{EP_PUSH_VAR, 0, EP_PUSH_NUM}));
  // The merged rows carry one power term with the summed coefficient.
  auto coefficients = [&](int row) {
    std::vector<double> cs;
    const std::vector<int> c = row_code(row);
    // A coefficient is a number push followed directly by a variable push. Exponents are not
    // collected, since an operator follows them.
    for (size_t k = 0; k + 3 < c.size(); ++k)
      if (c[k] == EP_PUSH_NUM && c[k + 2] == EP_PUSH_VAR) cs.push_back(number(c[k + 1]));
    return cs;
  };
  // Equal exponents merge, 3 + 4 = 7; in the next row the outer factor joins the split scale, 5 *
  // 2^3 = 40; exponents 2 and 3 keep their terms apart.
  EXPECT_EQ(coefficients(1), (std::vector<double>{7}));
  EXPECT_EQ(coefficients(2), (std::vector<double>{40}));
  EXPECT_EQ(coefficients(3), (std::vector<double>{3, 4}));
  for (int row = 0; row < 4; ++row) expect_same_values(row, {{0.7, 0}, {-2.5, 1}, {3, 0}});
}

TEST_F(FoldingTest, NegativeScaleOfAFractionalPowerIsNotSplit) {
  // (-2x)^0.5 is defined for x <= 0; (-2)^0.5 x^0.5 is defined nowhere.
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY);
  l.constraint('L').c(-2).x(0).op(EP_MULTIPLY).c(0.5).op(EP_POWER).c(1).op(EP_MINUS);
  l.constraint('L').c(3).c(-2).x(0).op(EP_MULTIPLY).c(0.5).op(EP_POWER).op(EP_MULTIPLY);
  // With x in [-4, 0] the base -2x stays within [0, 8], so the unfolded rows are defined at all
  // sample points. A split would take the root of -2 and give NaN, which fails the comparison.
  l.lb = {-4, -1}, l.ub = {0, 1};
  load_both(l);
  for (int row = 0; row < 2; ++row) expect_same_values(row, {{-1, 0}, {-4, 0}, {-0.25, 0}});
}

TEST_F(FoldingTest, ZerosVanishAndConstantsFold) {
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY);
  // 0 * sin(x) + y ; y - 0 ; 0 / y + pi * true
  l.constraint('L').c(0).x(0).op(EP_SIN).op(EP_MULTIPLY).x(1).op(EP_PLUS);
  l.constraint('L').x(1).x(1).op(EP_MULTIPLY).c(0).op(EP_MINUS);
  l.constraint('L').c(0).x(1).op(EP_DIVIDE).op(EP_PI).op(EP_TRUE).op(EP_MULTIPLY).op(EP_PLUS);
  // y stays in [1, 2], so 0 / y is defined wherever the rows are compared.
  l.lb = {-1, 1}, l.ub = {1, 2};
  load_both(l);
  EXPECT_EQ(row_code(0), (std::vector<int>{EP_PUSH_VAR, 1}));
  EXPECT_EQ(row_code(1), (std::vector<int>{EP_PUSH_VAR, 1, EP_PUSH_VAR, 1, EP_MULTIPLY}));
  const std::vector<int> c2 = row_code(2);
  // The whole row has become a single number push, with true counting as 1 in the product.
  ASSERT_EQ(c2.size(), 2u);
  EXPECT_DOUBLE_EQ(number(c2[1]), 3.141592653589793);
  for (int row = 0; row < 3; ++row) expect_same_values(row, {{0.3, 1.5}, {-1, 2}});
  // Every number left is used, and no operand points past the table.
  const Instruction &st = *model_->instr;
  std::vector<int> used(static_cast<size_t>(st.nums.count), 0);
  for (const Equation *eq : {&st.obj, &st.con})
    for (int pc = 0; pc < eq->code_len; pc += instruction_words(eq->code.data(), pc, eq->code_len))
      if (eq->code[static_cast<size_t>(pc)] == EP_PUSH_NUM) {
        const int k = eq->code[static_cast<size_t>(pc) + 1];
        ASSERT_LT(k, st.nums.count);
        // Negative operands do not index the table and mark nothing as used.
        if (k >= 0) used[static_cast<size_t>(k)] = 1;
      }
  for (int u : used) EXPECT_EQ(u, 1);
  // A value the parameter should not hold, so a getter that leaves it untouched cannot pass for 0.
  int subout = -9;
  ASSERT_EQ(model_get_int_param(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, &subout), 0);
  EXPECT_EQ(subout, 0);  // the folding runs once per load
}

}  // namespace
