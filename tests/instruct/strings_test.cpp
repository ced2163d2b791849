// String operands: values by byte order, the table's states and their
// refusals, and strings in rows.
#include <gtest/gtest.h>

#include <string>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// The value of a string is its place in byte order, counted from 1, and equal strings share one:
// both "b" entries give 4, since "A", "a" and "ab" come before them. sort_pos counts from 0 and
// gives duplicates separate places, so the two "b" entries hold 3 and 4.
TEST_F(ListsTest, ValuesFollowByteOrder) {
  char b[] = "b", a[] = "a", a2[] = "A", ab[] = "ab";
  char *texts[] = {b, a, b, a2, ab};
  ASSERT_EQ(ZQloadStringData(model_, 5, texts), 0);
  const double want[] = {4, 2, 4, 1, 3};  // A < a < ab < b
  for (int i = 0; i < 5; ++i) {
    double v = 0;
    ASSERT_EQ(ZQgetStringValue(model_, i, &v), 0);
    EXPECT_EQ(v, want[i]) << i;
  }
  const StringTable &t = model_->instr->strs;
  EXPECT_EQ(t.sort_pos[3], 0);
  EXPECT_EQ(t.sort_pos[1], 1);
  EXPECT_EQ(t.sort_pos[0] + t.sort_pos[2], 7);  // 3 and 4 in either order
  double v;
  // Five strings use the indices 0 to 4, so 5 is the first one out of range.
  EXPECT_EQ(ZQgetStringValue(model_, 5, &v), ZQERR_INFO_NOT_AVAILABLE);
  // A built table is closed: loading, rebuilding and appending all return the same refusal.
  EXPECT_EQ(ZQloadStringData(model_, 5, texts), ZQERR_STRING_ALREADY_LOADED);
  EXPECT_EQ(ZQbuildStringData(model_), ZQERR_STRING_ALREADY_LOADED);
  EXPECT_EQ(ZQloadString(model_, "c"), ZQERR_STRING_ALREADY_LOADED);
}

TEST_F(ListsTest, StatesAndLengths) {
  double v;
  EXPECT_EQ(ZQgetStringValue(model_, 0, &v), ZQERR_STRING_NOT_LOADED);
  EXPECT_EQ(ZQdeleteString(model_), ZQERR_STRING_NOT_LOADED);
  // Twenty characters is the longest text accepted; the empty text and one of 21 are both refused
  // with 2061.
  const std::string limit(20, 'x'), over(21, 'x');
  EXPECT_EQ(ZQloadString(model_, ""), 2061);
  EXPECT_EQ(ZQloadString(model_, over.c_str()), 2061);
  ASSERT_EQ(ZQloadString(model_, limit.c_str()), 0);
  ASSERT_EQ(ZQloadString(model_, "b"), 0);
  ASSERT_EQ(ZQloadString(model_, "a"), 0);
  EXPECT_EQ(model_->instr->strs.cap, 4);
  EXPECT_EQ(ZQgetStringValue(model_, 0, &v), ZQERR_STRING_NOT_LOADED);  // appended, not built
  ASSERT_EQ(ZQbuildStringData(model_), 0);
  // Index 2 is the third string appended, "a", the lowest in byte order; the twenty x's at index 0
  // come after "b" and get 3.
  ASSERT_EQ(ZQgetStringValue(model_, 2, &v), 0);
  EXPECT_EQ(v, 1.0);
  ASSERT_EQ(ZQdeleteStringData(model_), 0);
  ASSERT_EQ(ZQgetStringValue(model_, 0, &v), 0);  // values stay
  EXPECT_EQ(v, 3.0);
  ASSERT_EQ(ZQdeleteString(model_), 0);
  EXPECT_EQ(ZQgetStringValue(model_, 0, &v), ZQERR_STRING_NOT_LOADED);
  char c[] = "c";
  char *texts[] = {c};
  EXPECT_EQ(ZQloadStringData(model_, 1, texts), 0);  // a fresh table
  EXPECT_EQ(ZQloadStringData(nullptr, 1, texts), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(ListsTest, StringsInRows) {
  ASSERT_EQ(ZQloadString(model_, "b"), 0);
  ASSERT_EQ(ZQloadString(model_, "a"), 0);
  Lists l;
  l.nvars = 1;
  l.objective().x(0);
  l.constraint('E').x(0);
  l.constraint('E').words({EP_PUSH_STR, 1, EP_PUSH_VAR, 0, EP_PLUS});
  ASSERT_EQ(l.load(model_), ZQERR_BAD_STRING_OPERATION);  // string arithmetic in row 1
  // The start value -9 makes a call that stores nothing fail the test. The reported index counts
  // constraints from 0, without the objective.
  int row = -9;
  ZQgetErrorRowIndex(model_, &row);
  EXPECT_EQ(row, 1);

  int rc = 0;
  ZQmodel *m = ZQcreateModel(env_, &rc);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
  ASSERT_EQ(ZQloadString(m, "b"), 0);
  ASSERT_EQ(ZQloadString(m, "a"), 0);
  Lists k;
  k.nvars = 1;
  k.objective().x(0);
  k.constraint('E').x(0).c(3).op(EP_MINUS);
  ASSERT_EQ(k.load(m), 0);  // the load builds the strings and keeps the code
  EXPECT_EQ(m->has_instructions, 1);
  // ZQbuildStringData was not called on this model, so the state 1 comes from the load.
  EXPECT_EQ(m->string_state, 1);
  // A string pushed alone evaluates to its value.
  m->instr->con.code[m->instr->con.start[0]] = EP_PUSH_STR;
  m->instr->con.code[m->instr->con.start[0] + 1] = 0;
  double x = 0, v = 0;
  // The range covers just the two overwritten words, so the rest of the row (3 and the minus) is
  // not run.
  const int b = m->instr->con.start[0], e = b + 2;
  EXPECT_EQ(
      ZQexecuteInstruct(m, 1, 1, -1, 0, b, e, &x, nullptr, nullptr, &v, nullptr, nullptr, nullptr),
      ZQERR_BAD_STRING_OPERATION);  // a string result is not a number
  // The value is stored although the call returns an error: string 0 is "b", which ranks after
  // "a".
  EXPECT_EQ(v, 2.0);
  // Deleting the table takes its values away, so the same code now fails for want of a table.
  ZQdeleteString(m);
  EXPECT_EQ(
      ZQexecuteInstruct(m, 1, 1, -1, 0, b, e, &x, nullptr, nullptr, &v, nullptr, nullptr, nullptr),
      ZQERR_STRING_NOT_LOADED);
  ZQdeleteModel(&m);
}

// The row has two reasons to fail, and the load must report the string operand, not the failed
// kernel.
TEST_F(ListsTest, StringOperandOutweighsAFailingKernel) {
  ASSERT_EQ(ZQloadString(model_, "b"), 0);
  ASSERT_EQ(ZQloadString(model_, "a"), 0);
  Lists l;
  l.nvars = 1;
  l.objective().x(0);
  // TRIAN(1.5, 2, 1, "b") fails (lower end above the mode) and has a string operand.
  l.constraint('E').c(1.5).c(2).c(1).words({EP_PUSH_STR, 0, EP_TRIAN}).x(0).op(EP_PLUS);
  EXPECT_EQ(l.load(model_), ZQERR_BAD_STRING_OPERATION);
}

// Two 1s pass for a comparison but not for EP_PLUS, a 1 beside a 0 is refused even for EP_EQUAL,
// and a -1 on the left gives -1 again, so an earlier refusal is not lost.
TEST(DecideStrStk, Table) {
  const struct {
    int l, r, op, want;
  } cases[] = {{1, 1, EP_LTOREQ, 0},
               {1, 1, EP_PLUS, -1},
               {1, 0, EP_EQUAL, -1},
               {0, 0, EP_PLUS, 0},
               {-1, 0, EP_PLUS, -1}};
  for (auto c : cases) EXPECT_EQ(DecideStrStk(c.l, c.r, c.op), c.want) << c.l << c.r << c.op;
}

}  // namespace
