// The row walk and the frame its members share, through direct calls on a
// loaded model: which operators are relaxed and which merged, folding of
// constant operands, exact and narrow result ranges, the fold of point
// ranges only, integrality passed on by a defining row, refused opcodes,
// and the rollback of a failed member.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

class RelaxWalk : public ListsTest {
 protected:
  // Relaxes constraint row r at `level` with a fresh stack.
  int relax(int r, int level) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, r, 0, 0, s, -1, level);
  }
  int nvars() { return model_->instr->vars.count; }
  int nrows() { return model_->instr->con.nrows; }
  // x0 in [lo0, up0], x1 in [lo1, up1]; objective x0; one row per code.
  void load(const std::vector<std::vector<int>> &rows, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {},
            const char *types = nullptr) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    if (types) l.vartypes = types;
    l.objective().x(0).op(EP_EXP);  // a nonlinear model keeps its rows' code
    for (const auto &r : rows) l.constraint('L').words({}), l.cons.back() = r;
    ASSERT_EQ(l.load(model_), 0);
  }
};

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

TEST_F(RelaxWalk, OperatorsRelaxedOrMergedByTheirOperandMarks) {
  struct Case {
    const char *name;
    std::vector<int> row;
    int level;
    const char *after;  // the relaxed row
    int new_vars, new_rows;
  };
  const std::vector<Case> cases = {
      {"exp of a variable at level 1", {V, 0, EP_EXP}, 1, "x2", 1, 1},
      {"exp at the bound-only level", {V, 0, EP_EXP}, 3, "x2", 1, 0},
      {"quotient by a number is merged", {V, 0, N, -6, EP_PLUS, N, 0, EP_DIVIDE}, 1, "x0 1 + 2 /", 0, 0},
      {"a product with a fixed factor keeps its operator", {V, 0, V, 1, EP_MULTIPLY}, 1, "x0 2 *", 0, 0},
      {"power with a constant exponent gives exactly 1", {V, 0, N, -8, EP_POWER}, 1, "1", 0, 0},
      {"a constant argument is folded, the operator stays",
       {V, 1, V, 1, EP_MINUS, N, 1, EP_PLUS, EP_EXP}, 1, "3 EXP", 0, 0},
      {"nothing at level 0", {V, 0, EP_EXP}, 0, "x0 EXP", 0, 0},
      {"level -1 leaves a lone sum alone", {V, 0, V, 1, EP_PLUS, EP_EXP}, -1, "x0 x1 + EXP", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({c.row}, {0, 2}, {1, 2}, {2, 3});
    const int n0 = nvars(), m0 = nrows();
    ASSERT_EQ(relax(0, c.level), 0);
    EXPECT_EQ(con_row(model_, 0), c.after);
    EXPECT_EQ(nvars() - n0, c.new_vars);
    EXPECT_EQ(nrows() - m0, c.new_rows);
  }
}

TEST_F(RelaxWalk, DefiningRowOfAnExponential) {
  load({{V, 0, EP_EXP}}, {0}, {1});
  ASSERT_EQ(relax(0, 1), 0);
  ASSERT_EQ(nrows(), 2);
  EXPECT_EQ(con_row(model_, 1), "x0 EXP x1 -");
  EXPECT_EQ(model_->instr->con.type[1], 'E');
  EXPECT_DOUBLE_EQ(model_->instr->vars.lb[1], 1);
  EXPECT_NEAR(model_->instr->vars.ub[1], std::exp(1.0), 1e-12);
}

TEST_F(RelaxWalk, ConstantConditionOfIfSelectsTheBranchMark) {
  // 0 selects the else branch, a number: the argument folds; 1 selects x0:
  // the argument (the whole IF) gets its variable, the exponential its own.
  for (int cond : {-8, -6}) {
    TearDown(), SetUp();
    load({{N, cond, V, 0, N, 0, EP_IF, EP_EXP}}, {0}, {1}, {3});
    ASSERT_EQ(relax(0, 1), 0);
    EXPECT_EQ(nvars(), cond == -6 ? 3 : 1) << cond;
  }
}

TEST_F(RelaxWalk, RowsWithoutCodeAndRefusedOpcodes) {
  load({{V, 0, EP_EXP}, {V, 0, EP_EXP}}, {0}, {1});
  Equation &con = model_->instr->con;
  EraseExpression(con, con.start[0], con.end[0]);
  con.code[con.start[1] + 2] = EP_PBT;  // distribution functions are never relaxed
  EXPECT_EQ(relax(0, 2), 0);
  EXPECT_EQ(relax(1, 1), ZQERR_INSTRUCTION_SYNTAX);
}

// An argument folds into a number only when its range is a point to the
// float tolerance: a range of relative width 5e-7 (below the box tolerance)
// keeps its variable whatever the substitution switch and the row's flag
// word say, since its point value would cut off the rest of the range.
TEST_F(RelaxWalk, OnlyAPointRangeFoldsWhateverTheRowFlagWord) {
  struct Case {
    int subout, flags;
    double width;
    bool folded;
  };
  for (const Case c : {Case{1, 0, 1e-6, false}, Case{0, 0, 1e-6, false}, Case{1, 2, 1e-6, false},
                       Case{1, 4, 1e-6, false}, Case{1, 0, 1e-11, true}, Case{0, 0, 1e-11, true}}) {
    TearDown(), SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_SUBOUT_MODE, c.subout);
    load({{V, 0, V, 1, EP_PLUS, EP_EXP}}, {1, 1}, {1 + c.width, 1});
    model_->instr->con.flags[0] = c.flags;
    ASSERT_EQ(relax(0, 2), 0);
    EXPECT_EQ(nvars() == 2, c.folded) << c.subout << " " << c.flags << " " << c.width;
  }
}

TEST_F(RelaxWalk, DefiningRowsPassIntegralityOn) {
  struct Case {
    const char *name;
    std::vector<int> row;  // over x0, x1 integer, x2 continuous
    double ub2;
    int found;
    char type;
  };
  const std::vector<Case> cases = {
      {"sum of integers", {V, 0, V, 1, EP_PLUS, V, 2, EP_MINUS}, 9, 1, 'I'},
      {"binary range", {V, 0, V, 1, EP_MINUS, V, 2, EP_MINUS}, 1, 1, 'B'},
      {"integer multiple", {N, 0, V, 0, EP_MULTIPLY, V, 2, EP_MINUS}, 9, 1, 'I'},
      {"fractional constant", {V, 0, N, 1, EP_PLUS, V, 2, EP_MINUS}, 9, 0, 'C'},
      {"two continuous", {V, 2, V, 3, EP_MINUS}, 9, 0, 'C'},
      {"nonlinear", {V, 0, EP_EXP, V, 2, EP_MINUS}, 9, 0, 'C'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 4, l.vartypes = "IICC", l.lb = {0, 0, 0, 0}, l.ub = {3, 3, c.ub2, 9}, l.nums = {3, 0.5};
    l.objective().x(0).op(EP_EXP);
    l.constraint('E').words({}), l.cons.back() = c.row;
    ASSERT_EQ(l.load(model_), 0);
    int var = -1;
    char type = 'C';
    ASSERT_EQ(find_intvar_lncons(model_, 0, &var, &type), c.found);
    if (c.found) {
      EXPECT_EQ(var, 2);
      EXPECT_EQ(type, c.type);
    }
  }
}

// x^0.5 / (2 - (x + y)) with x + y reaching 3 > 2 has no envelope form: a
// relaxing pass refuses it after the sum got its variable and row, and the
// model is left as it was.
TEST_F(RelaxWalk, FailedMemberLeavesTheModelAsItWas) {
  load({{V, 0, V, 1, EP_PLUS, N, 0, N, 1, EP_XPOWDIVAB, N, 2, EP_MINUS}}, {0, 0}, {1.5, 1.5},
       {0.5, 2, 1});
  global_rows_get(model_)->first_search_row = 1;
  const std::vector<int> code0(model_->instr->con.code.begin(),
                               model_->instr->con.code.begin() + model_->instr->con.code_len);
  const int erased0 = model_->instr->con.erased;
  const std::vector<double> x = {0.3, 0.4};
  const double before = tarvo_test::row_value(model_, 0, x);
  EXPECT_EQ(relax(0, 2), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(nvars(), 2);
  EXPECT_EQ(nrows(), 1);
  const Equation &con = model_->instr->con;
  EXPECT_EQ(std::vector<int>(con.code.begin(), con.code.begin() + con.code_len), code0);
  EXPECT_EQ(con.erased, erased0);
  EXPECT_DOUBLE_EQ(tarvo_test::row_value(model_, 0, x), before);
}

}  // namespace
