// The code builders and predicates shared by every rewrite: number operands,
// instruction shapes, added variables, code growth, packing of erased words
// and emptied rows, the substitution writer's powers, integer parts, the
// opcode and status predicates and the weaker of two statuses.
#include <gtest/gtest.h>

#include <vector>

#include "global/reform/global_rows.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/opcode_classes.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

std::vector<int> words(const Equation &eq, int b, int e) {
  return std::vector<int>(eq.code.begin() + b, eq.code.begin() + e);
}

TEST(CodeBuilder, NumbersInstructionsAndVariables) {
  NumberTable nums;
  int k = 0;
  // 1.0 and a zero of either sign map to reserved operands and leave the table empty.
  ASSERT_EQ(AddNumber(nums, &k, 1.0), 0);
  EXPECT_EQ(k, -6);
  ASSERT_EQ(AddNumber(nums, &k, -0.0), 0);
  EXPECT_EQ(k, -8);
  EXPECT_EQ(nums.count, 0);
  // With no index to return, even a reserved value gets a table entry: 1.0 takes place 0, so 2.5
  // comes next at 1.
  ASSERT_EQ(AddNumber(nums, nullptr, 1.0), 0);
  ASSERT_EQ(AddNumber(nums, &k, 2.5), 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(nums.count, 2);
  EXPECT_EQ(nums.added, 2);

  Equation eq;
  // A push writes its opcode and operand, while EP_PLUS has no operand and the 7 is dropped.
  // EP_SUMPROD with a single operand is refused, yet its opcode word is already in the code by
  // then.
  EXPECT_EQ(PushInstruction(eq, EP_PUSH_VAR, 5), 0);
  EXPECT_EQ(PushInstruction(eq, EP_PLUS, 7), 0);
  EXPECT_EQ(PushInstruction(eq, EP_SUMPROD, 2), ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_EQ(words(eq, 0, eq.code_len), (std::vector<int>{EP_PUSH_VAR, 5, EP_PLUS, EP_SUMPROD}));
  const int vl[] = {EP_VLOOKUP, 2, 0};
  ASSERT_EQ(PushInstructionM(eq, vl, 0), 0);
  EXPECT_EQ(eq.code_len, 7);

  VariableTable v;
  int j = -1;
  ASSERT_EQ(AddVariable(v, 'C', &j, 2, 6), 0);
  ASSERT_EQ(AddVariable(v, 'B', &j, 0, 1), 0);
  EXPECT_EQ(j, 1);
  // A tag is -(index + 1). The start is the middle of the bounds, (2 + 6) / 2 = 4, for the
  // continuous variable, but 0 for the binary one.
  EXPECT_EQ(v.tags[0], -1);
  EXPECT_EQ(v.tags[1], -2);
  EXPECT_EQ(v.start[0], 4.0);
  EXPECT_EQ(v.start[1], 0.0);
  EXPECT_EQ(v.nint, 1);
}

TEST(CodeBuilder, LongCodeGrowsByATenth) {
  Equation eq;
  eq.code.assign(100000, 0);
  // With length equal to capacity the next push has to grow the code, here by 10000 words.
  eq.code_cap = eq.code_len = 100000;
  ASSERT_EQ(PushInstKode(eq, EP_PLUS), 0);
  EXPECT_EQ(eq.code_cap, 110000);
  EXPECT_EQ(eq.code[100000], EP_PLUS);
}

TEST(CodeBuilder, WordCountsAndIntegerParts) {
  const int sets[] = {EP_SETS, 1, 3, 0, 1, 2};
  const int lsq[] = {EP_LSQ, 1, 2, 0, 0, 0, 0, 0};
  const int alldiff[] = {EP_ALLDIFF, 2, 1, 3, 0, 1};
  const int vpush[] = {EP_VPUSH_VAR, 3, 0, 1, 2};
  EXPECT_EQ(argument_count(sets, 0), 6);
  // The count includes the opcode: least squares with 1 data variable and 2 points takes 3 + 1 + 2
  // * 2 = 8 words.
  EXPECT_EQ(argument_count(lsq, 0), 8);
  EXPECT_EQ(argument_count(alldiff, 0), 6);
  EXPECT_EQ(argument_count(vpush, 0), 5);
  EXPECT_EQ(int_trans(2.99999999999), 3);
  EXPECT_EQ(int_trans(3e9), 2147483647);
  EXPECT_EQ(int_trans(-3e9), 2147483647);
  // Cuts toward zero unless the value lies within the tolerance of an integer: -2.99999999999 is
  // 1e-11 away from -3, while -2.5 is not close to one.
  EXPECT_EQ(int_part(-2.99999999999, 1e-10), -3);
  EXPECT_EQ(int_part(-2.5, 1e-10), -2);
  double a = 1e31, b = -5e30, c = 7;
  ZQconfineINF(&a), ZQconfineINF(&b), ZQconfineINF(&c), ZQconfineINF(nullptr);
  EXPECT_EQ(a, 1e30);
  EXPECT_EQ(b, -1e30);
  EXPECT_EQ(c, 7);
}

// A defining row "x x * x * - v" writes back as x 3 POWER; two factors as SQR;
// an auxiliary variable inside is expanded in turn.
TEST(CodeBuilder, SubstitutionWritesPowers) {
  Equation src, dst;
  NumberTable nums;
  // Variables 0 and 1 are original. def_row sends 2 and 3 to the rows that define them: variable 2
  // is x0 cubed, and variable 3 is the square of variable 2 plus x1.
  src.norig_vars = 2;
  src.def_row = {-1, -1, 0, 1};
  src.start.assign(1, 0);
  for (int w : {EP_PUSH_VAR, 0, EP_PUSH_VAR, 0, EP_MULTIPLY, EP_PUSH_VAR, 0, EP_MULTIPLY,
                EP_PUSH_VAR, 2, EP_MINUS})
    PushInstKode(src, w);
  AddConstraint(src, 'E');
  for (int w : {EP_PUSH_VAR, 2, EP_PUSH_VAR, 2, EP_MULTIPLY, EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_VAR,
                3, EP_MINUS})
    PushInstKode(src, w);
  AddConstraint(src, 'E');
  ASSERT_EQ(PushSubVarExp(src, dst, nums, 2, 0), 0);
  ASSERT_EQ(nums.count, 1);
  EXPECT_EQ(nums.values[0], 3.0);
  EXPECT_EQ(words(dst, 0, dst.code_len),
            (std::vector<int>{EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_POWER}));
  // Resets the code but not nums, so the second exponent 3 gets a new entry at index 1 although
  // 3.0 already stands at 0.
  dst.code_len = 0;
  ASSERT_EQ(PushSubVarExp(src, dst, nums, 3, 0), 0);
  EXPECT_EQ(words(dst, 0, dst.code_len),
            (std::vector<int>{EP_PUSH_VAR, 0, EP_PUSH_NUM, 1, EP_POWER, EP_SQR, EP_PUSH_VAR, 1,
                              EP_PLUS}));
  EXPECT_EQ(PushSubVarExp(src, dst, nums, 1, 2), ZQERR_INTERNAL_ERROR);
  src.def_row[3] = -1;
  // The operand before the closing EP_MINUS, at end - 2, names the variable a row defines. With
  // def_row cleared as well, nothing leads to variable 3.
  src.code[static_cast<size_t>(src.end[1]) - 2] = 9;  // row 1 no longer defines 3
  EXPECT_EQ(PushSubVarExp(src, dst, nums, 3, 0), ZQERR_INTERNAL_ERROR);
}

class PackTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    Lists l;
    l.nvars = 2;
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    l.constraint('L').x(0).x(0).op(EP_MULTIPLY);
    l.constraint('G').x(1).x(1).op(EP_MULTIPLY);
    l.constraint('E').x(0).x(1).op(EP_PLUS).words({EP_USRCOD, 4});
    ASSERT_EQ(l.load(model_), 0);
  }
  // Erases the words of the row but leaves the row itself in the list until ZQpackInstruct runs.
  void erase_row(int r) {
    Equation &con = model_->instr->con;
    EraseExpression(con, con.start[r], con.end[r]);
  }
};

TEST_F(PackTest, DropsErasedWordsEmptyRowsAndUserCode) {
  Equation &con = model_->instr->con;
  erase_row(0);
  global_rows *gr = global_rows_get(model_);
  // Both values are positions in the row list, so dropping row 0 must lower each by one, to 1 and
  // 2.
  gr->first_search_row = 2, gr->atomic_rows = 3;
  // Flag 1 drops emptied rows and flag 2 drops user code; 3 asks for both. The last row thus
  // shrinks from 7 words to 5.
  ASSERT_EQ(ZQpackInstruct(model_, 3), 0);
  ASSERT_EQ(con.nrows, 2);
  EXPECT_EQ(con.type[0], 'G');
  EXPECT_EQ(words(con, con.start[1], con.end[1]),
            (std::vector<int>{EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS}));
  EXPECT_EQ(con.erased, 0);
  EXPECT_EQ(gr->first_search_row, 1);
  EXPECT_EQ(gr->atomic_rows, 2);
}

TEST_F(PackTest, EmptyRowsStayWithoutTheFlagAndAnEmptyListKeepsZero) {
  Equation &con = model_->instr->con;
  erase_row(1);
  ASSERT_EQ(ZQpackInstruct(model_, 0), 0);
  EXPECT_EQ(con.nrows, 3);
  EXPECT_EQ(con.len[1], 0);
  EXPECT_EQ(con.len[2], 7);  // user code kept without flag 2
  for (int r = 0; r < 3; ++r) erase_row(r);
  // With no row left to keep, the list still ends up with one: type E holding the constant 0, an
  // equation true at any point.
  ASSERT_EQ(ZQpackInstruct(model_, 1), 0);
  ASSERT_EQ(con.nrows, 1);
  EXPECT_EQ(con.type[0], 'E');
  EXPECT_EQ(words(con, con.start[0], con.end[0]), (std::vector<int>{EP_PUSH_NUM, -8}));
  ZQmodel *empty = nullptr;
  EXPECT_EQ(ZQpackInstruct(empty, 0), ZQERR_INSTRUCT_NOT_LOADED);
}

TEST(OpcodeClasses, PredicatesAndWeakerStatus) {
  // The weaker status does not follow the numbers: 8 wins over 2, but 2 wins over 16. Status 0
  // gives way to 7 and to 9, whichever side it is on.
  struct Pair {
    int a, b, weaker;
  } pairs[] = {{1, 5, 5}, {8, 2, 8}, {3, 4, 3}, {0, 7, 7}, {9, 0, 9}, {16, 2, 2}, {12, 10, 10}};
  for (const Pair &p : pairs) EXPECT_EQ(high_status(p.a, p.b), p.weaker) << p.a << " " << p.b;
  EXPECT_TRUE(mult_slverr_ok(0));
  EXPECT_TRUE(mult_slverr_ok(2039));
  EXPECT_FALSE(mult_slverr_ok(2020));
  EXPECT_FALSE(mult_slverr_ok(2001));
  EXPECT_FALSE(mult_slvsol_ok(64));
  EXPECT_FALSE(mult_slvsol_ok(-1));
  EXPECT_TRUE(mult_slvsol_ok(7));
  EXPECT_FALSE(mult_optsol_ok(5));
  EXPECT_TRUE(mult_detsol_ok(9));
  EXPECT_FALSE(mult_glbsol_ok(8));
  EXPECT_TRUE(mult_lgnlpf_ok(-1003));
  EXPECT_FALSE(mult_lgnlpf_ok(1003));
  EXPECT_FALSE(mult_gnnlpf_ok(1001));
  EXPECT_FALSE(mult_gnnlpf_ok(1002));
  EXPECT_TRUE(mult_gnnlpf_ok(1003));
  EXPECT_FALSE(mult_gnnlpf_ok(EP_EXP));
  EXPECT_TRUE(mult_gnnlpf_ok(EP_LOG));
  EXPECT_FALSE(mult_gnnlpf_ok(EP_SETS));
  EXPECT_TRUE(comp1_arg_ok(EP_QUADPROD));
  EXPECT_FALSE(comp1_arg_ok(EP_SUMPROD));
  EXPECT_TRUE(comp2_arg_ok(EP_VLOOKUP));
  EXPECT_TRUE(many_arg_ok(EP_ALLDIFF));
  EXPECT_TRUE(mult_iqnlpf_ok(EP_ATAN2R));
  EXPECT_TRUE(mult_fdnlpf_ok(EP_PSDENS));
  EXPECT_TRUE(period_func_ok(EP_WRAP));
}

}  // namespace
