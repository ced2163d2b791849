// The arity classes of the instruction-list opcodes.
#include <gtest/gtest.h>

#include "instruct/operator_arity.h"
#include "tarvo.h"

namespace {

// Compares operator_argument with a table of opcodes: a plain number there is a fixed argument
// count, and the named constants mark the other classes.
TEST(OperatorArity, ClassesOfTheTable) {
  // kArityNone covers named operators such as EP_LSQ as well as codes like -3, so it does not by
  // itself show a code to be out of range.
  const struct {
    int op, want;
  } cases[] = {
      {0, kArityNoEffect},    {EP_USRCOD, kArityNoEffect}, {1099, kArityNone},
      {1191, kArityNone},     {-3, kArityNone},            {EP_SQR, 1},
      {EP_RADIANS, 1},        {EP_NEGATE, 1},              {1096, 1},
      {EP_POWERUTILITY, 2},   {EP_ATAN2R, 2},              {EP_IF, 3},
      {EP_LOGABEXPX, 3},      {EP_PHG, 4},                 {EP_TRIAINV, 4},
      {EP_PI, kArityConstant}, {EP_PUSH_VAR, kArityPush},  {EP_PUSH_SPAR, kArityPush},
      {EP_VPUSH_NUM, kArityVector}, {EP_SUMIF, kArityCounted}, {EP_LOGSUMAEXP, kArityCounted},
      {EP_QUADPROD, kArityNone}, {EP_LSQ, kArityNone},     {EP_POSD, kArityNone},
  };
  for (const auto &c : cases) EXPECT_EQ(operator_argument(c.op), c.want) << c.op;
}

}  // namespace
