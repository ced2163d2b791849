// The arity table of the instruction-list opcodes, read by the code walks
// that drive an operand stack (folding and substitution, the stochastic
// instruction parser). One lookup per opcode; the table is built when the
// library is compiled.
#include "instruct/operator_arity.h"

#include <array>

#include "tarvo.h"

namespace {

constexpr int kFirst = 1001, kLast = 1190;  // the opcode range of the table
constexpr int kLnPsnX = 1096, kLnCPsn = 1097;  // the log-normal operators without a name

constexpr std::array<signed char, kLast - kFirst + 1> build() {
  std::array<signed char, kLast - kFirst + 1> t{};
  for (auto &a : t) a = kArityNone;
  auto set = [&t](std::initializer_list<int> ops, int arity) {
    for (int op : ops) t[static_cast<size_t>(op - kFirst)] = static_cast<signed char>(arity);
  };
  set({EP_NOT, EP_PERCENT, EP_POSATE, EP_NEGATE, EP_ABS, EP_SQRT, EP_LOG, EP_LN, EP_SIN, EP_COS,
       EP_TAN, EP_ATAN, EP_ASIN, EP_ACOS, EP_EXP, EP_PSN, EP_PSL, EP_LGM, EP_SIGN, EP_FLOOR,
       EP_RAND, EP_NORMDENS, EP_SQR, EP_SINH, EP_COSH, EP_TANH, EP_ASINH, EP_ACOSH, EP_ATANH,
       EP_LOGX, EP_LNX, EP_NORMSINV, EP_INT, kLnPsnX, kLnCPsn, EP_RADIANS, EP_DEGREES, EP_ERF,
       EP_LOGIT, EP_EXPMODIV},
      1);
  set({EP_PLUS, EP_MINUS, EP_MULTIPLY, EP_DIVIDE, EP_POWER, EP_EQUAL, EP_NOT_EQUAL, EP_LTOREQ,
       EP_GTOREQ, EP_LTHAN, EP_GTHAN, EP_AND, EP_OR, EP_ATAN2, EP_MOD, EP_FPA, EP_FPL, EP_PEL,
       EP_PEB, EP_PPS, EP_PPL, EP_PTD, EP_PCX, EP_WRAP, EP_EXPOINV, EP_LOGB, EP_TRUNC, EP_XEXPNAX,
       EP_ROUND, EP_ROUNDUP, EP_ROUNDDOWN, EP_PSS, EP_LMTD, EP_RLMTD, EP_SIGNPOWER, EP_ATAN2R,
       EP_POWERUTILITY},
      2);
  set({EP_IF, EP_PBNO, EP_PFS, EP_PFD, EP_NORMINV, EP_UNIFINV, EP_NORMPDF, EP_NORMCDF, EP_PBN,
       EP_XPOWDIVAB, EP_LOGABEXPX},
      3);
  set({EP_PHG, EP_TRIAINV}, 4);
  set({EP_USRCOD}, kArityNoEffect);
  set({EP_PI, EP_FALSE, EP_TRUE}, kArityConstant);
  set({EP_PUSH_NUM, EP_PUSH_VAR, EP_PUSH_STR, EP_PUSH_SPAR}, kArityPush);
  set({EP_VPUSH_NUM, EP_VPUSH_VAR, EP_VPUSH_STR}, kArityVector);
  set({EP_USER, EP_SUM, EP_AVG, EP_MIN, EP_MAX, EP_NPV, EP_VAND, EP_VOR, EP_MULTINV, EP_SUMPROD,
       EP_SUMIF, EP_VLOOKUP, EP_VMULT, EP_STDEV, EP_LOGSUMEXP, EP_LOGSUMAEXP},
      kArityCounted);
  return t;
}

constexpr auto kArity = build();

}  // namespace

int operator_argument(int opcode) {
  if (opcode < kFirst || opcode > kLast) return opcode == 0 ? kArityNoEffect : kArityNone;
  return kArity[static_cast<size_t>(opcode - kFirst)];
}
