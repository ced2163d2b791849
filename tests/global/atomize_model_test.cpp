// Atomization: quadratic rows split into shared product definitions and a
// linear row, operators replaced by defined variables shared between rows,
// quotients of linear functions of one variable rewritten, and the value
// of every row kept (checked at points that satisfy the new definitions).
#include <cmath>
#include <vector>

#include "global/atomize/atomize.h"
#include "global/atomize/quad_term_list.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class AtomizeTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  }
  Instruction &st() { return *model_->instr; }
  std::vector<int> code(int list, int row) {
    const Equation &eq = list ? st().con : st().obj;
    return {eq.code.begin() + eq.start[static_cast<size_t>(row)], eq.code.begin() + eq.end[static_cast<size_t>(row)]};
  }
  double value(int list, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &f,
                                nullptr, nullptr, nullptr),
              0);
    return f;
  }
  // Completes x with the values of the added variables, row by row: each
  // added row defines its last variable (expression - w = 0).
  std::vector<double> complete(std::vector<double> x, int first_row) {
    x.resize(static_cast<size_t>(st().vars.count), 0.0);
    for (int i = first_row; i < st().con.nrows; ++i) {
      const std::vector<int> c = code(1, i);
      const int w = c[c.size() - 2];
      x[static_cast<size_t>(w)] = 0;
      x[static_cast<size_t>(w)] = value(1, i, x);
    }
    return x;
  }
};

TEST_F(AtomizeTest, SquareBecomesAProductVariableAndALinearRow) {
  // 3 x x - 5 <= 0
  Lists l;
  l.nvars = 2;
  l.objective().x(1);
  l.constraint('L').c(3).x(0).op(EP_MULTIPLY).x(0).op(EP_MULTIPLY).c(5).op(EP_MINUS);
  l.lb = {-2, -1}, l.ub = {2, 1};
  ASSERT_EQ(l.load(model_), 0);
  const int rows = st().con.nrows, vars = st().vars.count;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  ASSERT_EQ(st().con.nrows, rows + 2);
  const int w = vars, z = vars + 1;
  EXPECT_EQ(code(1, rows), (std::vector<int>{EP_PUSH_VAR, 0, EP_SQR, EP_PUSH_VAR, w, EP_MINUS}));
  EXPECT_EQ(st().vars.lb[static_cast<size_t>(w)], 0.0);
  EXPECT_EQ(code(1, 0), (std::vector<int>{EP_PUSH_VAR, z}));
  for (double x : {1.5, -0.5}) {
    const std::vector<double> at = complete({x, 0}, rows);
    EXPECT_NEAR(value(1, 0, at), 3 * x * x - 5, 1e-12);
  }
  EXPECT_EQ(atomize_relaxed_rows(st(), 1), (std::vector<int>{0}));
}

TEST_F(AtomizeTest, ProductsInEitherOrderShareOneDefinition) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  l.constraint('L').x(1).x(0).op(EP_MULTIPLY).x(0).op(EP_PLUS).c(2).op(EP_MINUS);
  l.lb = {-2, -2}, l.ub = {2, 2};
  ASSERT_EQ(l.load(model_), 0);
  const int rows = st().con.nrows;
  model_->relax_mark = 1;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  // One product definition, one linear row per original row, and the
  // block {x, y} completed with the squares x^2 and y^2.
  EXPECT_EQ(st().con.nrows, rows + 5);
  ASSERT_NE(st().quad_terms.list, nullptr);
  EXPECT_EQ(st().quad_terms.list->nterms, 1);
  EXPECT_EQ(st().quad_terms.list->nblocks, 1);
  for (auto [x, y] : {std::pair{1.5, -0.5}, {-2.0, 2.0}}) {
    const std::vector<double> at = complete({x, y}, rows);
    EXPECT_NEAR(value(1, 0, at), x * y - 1, 1e-12);
    EXPECT_NEAR(value(1, 1, at), y * x + x - 2, 1e-12);
  }
}

TEST_F(AtomizeTest, QuotientOfLinearFunctionsOfOneVariable) {
  // (2u + 1)/(u + 3) - 1 <= 0 becomes 2 + z - 1 with y = 3 + u, z = -5/y.
  Lists l;
  l.nvars = 1;
  l.objective().x(0);
  l.constraint('L').c(2).x(0).op(EP_MULTIPLY).c(1).op(EP_PLUS).x(0).c(3).op(EP_PLUS).op(EP_DIVIDE).c(1).op(EP_MINUS);
  l.lb = {0}, l.ub = {5};
  ASSERT_EQ(l.load(model_), 0);
  const int rows = st().con.nrows, vars = st().vars.count;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  const std::vector<int> c = code(1, 0);
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(c[0], EP_PUSH_NUM);
  EXPECT_EQ(st().nums.values[static_cast<size_t>(c[1])], 2.0);
  EXPECT_EQ((std::vector<int>{c[2], c[3], c[4]}), (std::vector<int>{EP_PUSH_VAR, vars + 1, EP_PLUS}));
  for (double u : {0.0, 2.5, 5.0}) {
    const std::vector<double> at = complete({u}, rows);
    EXPECT_NEAR(at[static_cast<size_t>(vars)], 3 + u, 1e-12);
    EXPECT_NEAR(value(1, 0, at), (2 * u + 1) / (u + 3) - 1, 1e-12);
  }
}

TEST_F(AtomizeTest, RepeatedOperatorsShareTheirVariables) {
  // exp(x + y) in two rows: one variable for x + y and one for its exponential.
  Lists l;
  l.nvars = 2;
  l.objective().x(0);
  l.constraint('L').x(0).x(1).op(EP_PLUS).op(EP_EXP).c(4).op(EP_MINUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).op(EP_EXP).x(0).op(EP_MINUS);
  l.lb = {-1, -1}, l.ub = {1, 1};
  ASSERT_EQ(l.load(model_), 0);
  const int rows = st().con.nrows, vars = st().vars.count;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  EXPECT_EQ(st().vars.count, vars + 2);
  EXPECT_EQ(st().con.nrows, rows + 2);
  EXPECT_EQ(st().con.cls[static_cast<size_t>(rows)], kFormLinear);
  EXPECT_EQ(st().con.cls[static_cast<size_t>(rows) + 1], kFormOperator);
  const std::vector<double> at = complete({0.3, -0.6}, rows);
  EXPECT_NEAR(value(1, 0, at), std::exp(-0.3) - 4, 1e-12);
  EXPECT_NEAR(value(1, 1, at), std::exp(-0.3) - 0.3, 1e-12);
}

TEST_F(AtomizeTest, PowersAndConstants) {
  // x^1 + x^2 + 3^2 + sin(2) <= 20
  Lists l;
  l.nvars = 1;
  l.objective().x(0);
  l.constraint('L').x(0).c(1).op(EP_POWER).x(0).c(2).op(EP_POWER).op(EP_PLUS)
      .c(3).c(2).op(EP_POWER).op(EP_PLUS).c(2).op(EP_SIN).op(EP_PLUS).c(20).op(EP_MINUS);
  l.lb = {-3}, l.ub = {3};
  ASSERT_EQ(l.load(model_), 0);
  const int rows = st().con.nrows;
  ASSERT_EQ(ZQatomizeModel(model_), 0);
  for (double x : {-2.0, 0.5, 3.0}) {
    const std::vector<double> at = complete({x}, rows);
    EXPECT_NEAR(value(1, 0, at), x + x * x + 9 + std::sin(2.0) - 20, 1e-12);
  }
  // No operator other than the square is left to define: sin(2) became a number.
  for (int i = rows; i < st().con.nrows; ++i) EXPECT_NE(st().con.cls[static_cast<size_t>(i)], kFormOperator);
}

}  // namespace
