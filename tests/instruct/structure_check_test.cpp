// The structure check: row kinds, malformed code, inline counts that must
// be refused before they index the work stack, and the number offset of
// appended code.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "instruct/instruct.h"

namespace {

constexpr int X = 0, Y = 1;  // variables
// The code is taken by value because CheckNonlinearRow may rewrite words in place, which would
// otherwise alter the caller's table.
int check(std::vector<int> code, int *kind, int nvars = 2, int offset = 0) {
  return CheckNonlinearRow(code.data(), 0, static_cast<int>(code.size()), nvars, offset, kind);
}

// Kind 0 still allows a product or quotient with a number, a function of a number and an IF whose
// condition is constant. A variable in the divisor or in the condition makes the row kind 1, even
// when the other operands are constants. A pushed parameter gives 2 and a sets row 3.
TEST(StructureCheck, RowKinds) {
  const struct {
    const char *what;
    std::vector<int> code;
    int kind;
  } cases[] = {
      {"x y *", {EP_PUSH_VAR, X, EP_PUSH_VAR, Y, EP_MULTIPLY}, 1},
      {"x 2 *", {EP_PUSH_VAR, X, EP_PUSH_NUM, 0, EP_MULTIPLY}, 0},
      {"x y /", {EP_PUSH_VAR, X, EP_PUSH_VAR, Y, EP_DIVIDE}, 1},
      {"2 x /", {EP_PUSH_NUM, 0, EP_PUSH_VAR, X, EP_DIVIDE}, 1},
      {"x 2 /", {EP_PUSH_VAR, X, EP_PUSH_NUM, 0, EP_DIVIDE}, 0},
      {"exp(2) + x", {EP_PUSH_NUM, 0, EP_EXP, EP_PUSH_VAR, X, EP_PLUS}, 0},
      {"exp(x)", {EP_PUSH_VAR, X, EP_EXP}, 1},
      {"if(1, x, y)", {EP_TRUE, EP_PUSH_VAR, X, EP_PUSH_VAR, Y, EP_IF}, 0},
      {"if(x, 1, 2)", {EP_PUSH_VAR, X, EP_TRUE, EP_FALSE, EP_IF}, 1},
      {"p x +", {EP_PUSH_SPAR, 0, EP_PUSH_VAR, X, EP_PLUS}, 2},
      {"sets", {EP_SETS, 1, 2, X, Y}, 3},
      {"vmult(x, 3)", {EP_PUSH_VAR, X, EP_PUSH_NUM, 0, EP_VMULT, 2}, 0},
      {"sum(x, y)", {EP_VPUSH_VAR, 2, X, Y, EP_SUM, 2}, 0},
      {"max()", {EP_MAX, 0}, 0},
      {"erased words", {0, EP_PUSH_VAR, X, 0}, 0},
  };
  for (const auto &c : cases) {
    // Starting from -1, which is no row kind, shows that the check stored a result.
    int kind = -1;
    EXPECT_EQ(check(c.code, &kind), 0) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
  }
}

// With two variables the valid indices are 0 and 1, so 2 is already refused. Counts must be tested
// one by one before they are multiplied: 65536 * 65536 is 2^32, too large for a 32-bit int, and -1
// * -1 gives a plausible 1. A count of 0 is refused for EP_SUM, though EP_MAX accepts it.
TEST(StructureCheck, MalformedAndOversizedCodeIsRefused) {
  const struct {
    const char *what;
    std::vector<int> code;
  } cases[] = {
      {"two values left", {EP_PUSH_VAR, X, EP_PUSH_VAR, Y}},
      {"only erased words", {0, 0}},
      {"variable index = count", {EP_PUSH_VAR, 2}},
      {"vector variable -8", {EP_VPUSH_VAR, 1, ZQ_NUMOP_ZERO}},
      {"missing operand word", {EP_PUSH_VAR}},
      {"underflow", {EP_PUSH_VAR, X, EP_PLUS}},
      {"opcode 1099", {EP_PUSH_VAR, X, 1099}},
      {"word 1000", {EP_PUSH_VAR, X, 1000}},
      {"negative word", {EP_PUSH_VAR, X, -5}},
      {"sum of 0", {EP_PUSH_VAR, X, EP_SUM, 0}},
      {"vlookup flag 2", {EP_PUSH_VAR, X, EP_PUSH_VAR, X, EP_PUSH_VAR, X, EP_VLOOKUP, 1, 2}},
      {"negative count", {EP_PUSH_VAR, X, EP_MAX, -1}},
      {"count beyond the stack", {EP_PUSH_VAR, X, EP_MAX, INT_MAX}},
      {"sumprod h*k overflowing", {EP_PUSH_VAR, X, EP_SUMPROD, 65536, 65536}},
      {"sumprod negative", {EP_PUSH_VAR, X, EP_SUMPROD, -1, -1}},
      {"quadprod huge", {EP_PUSH_VAR, X, EP_QUADPROD, INT_MAX}},
      {"sumif negative", {EP_PUSH_VAR, X, EP_SUMIF, -1}},
      {"vlookup negative", {EP_PUSH_VAR, X, EP_VLOOKUP, -1, 0}},
      {"logsumaexp huge", {EP_PUSH_VAR, X, EP_LOGSUMAEXP, INT_MAX}},
      {"negative parameter", {EP_PUSH_SPAR, -1}},
      {"vector push of 0", {EP_VPUSH_NUM, 0}},
      {"vector push past the end", {EP_VPUSH_NUM, 5, 0}},
      {"usrcod without tag", {EP_PUSH_VAR, X, EP_USRCOD}},
  };
  for (const auto &c : cases) {
    int kind = -1;
    EXPECT_EQ(check(c.code, &kind), ZQERR_INSTRUCTION_SYNTAX) << c.what;
  }
}

// With offset 5 the number operand 0 becomes 5, while the negative operand -8 stays as it is.
// EP_USRCOD and its tag are overwritten with zeros, not removed, so the row keeps its seven words
// and the positions of the words after them.
TEST(StructureCheck, AppendedCodeShiftsNumberOperands) {
  std::vector<int> code = {EP_USRCOD, 49152, EP_PUSH_NUM, 0, EP_PUSH_NUM, -8, EP_PLUS};
  int kind = -1;
  ASSERT_EQ(CheckNonlinearRow(code.data(), 0, 7, 1, 5, &kind), 0);
  EXPECT_EQ(code, (std::vector<int>{0, 0, EP_PUSH_NUM, 5, EP_PUSH_NUM, -8, EP_PLUS}));
}

}  // namespace
