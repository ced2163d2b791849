// Convexity and monotonicity classification of the row analysis. The tables
// name the one-argument functions of known curvature and direction; the
// composition rule combines them with the argument's code.
#include "instruct/convexity.h"

#include <algorithm>
#include <cmath>

#include "tarvo.h"

int convexity_add(int a, int b) {
  if (a == kConvUnknown || b == kConvUnknown) return kConvUnknown;
  if ((a == kConvConvex && b == kConvConcave) || (a == kConvConcave && b == kConvConvex))
    return kConvUnknown;
  return std::max(a, b);
}

int operator_convexity(int opcode) {
  switch (opcode) {
    case EP_ABS:
    case EP_EXP:
    case EP_PSL:
    case EP_LGM:
    case EP_SQR:
    case EP_COSH:
    case EP_LOGX:
    case EP_LNX:
      return kConvConvex;
    case EP_SQRT:
    case EP_LOG:
    case EP_LN:
    case EP_ACOSH:
    case 1096:
    case 1097:
      return kConvConcave;
    default:
      return kConvUnknown;
  }
}

// ln Gamma is not monotone (it decreases on (0, 1.46)), so EP_LGM has no
// direction.
int operator_monotonicity(int opcode) {
  switch (opcode) {
    case EP_SQRT:
    case EP_LOG:
    case EP_LN:
    case EP_ATAN:
    case EP_ASIN:
    case EP_EXP:
    case EP_PSN:
    case EP_SINH:
    case EP_TANH:
    case EP_ASINH:
    case EP_ATANH:
    case 1096:
    case EP_ERF:
    case EP_LOGIT:
    case EP_EXPMODIV:
      return kMonoIncreasing;
    case EP_ACOS:
    case EP_PSL:
    case EP_NORMSINV:
    case 1097:
      return kMonoDecreasing;
    default:
      return 0;
  }
}

// A concave non-increasing function of a convex argument is concave, and a
// convex non-increasing function of a concave argument is convex.
int compose_convexity(int opcode, int w) {
  const int b = operator_convexity(opcode), m = operator_monotonicity(opcode);
  switch (w) {
    case kConvLinear:
      return b;
    case kConvConvex:
      if (b == kConvConvex && m == kMonoIncreasing) return kConvConvex;
      if (b == kConvConcave && m == kMonoDecreasing) return kConvConcave;
      return kConvUnknown;
    case kConvConcave:
      if (b == kConvConvex && m == kMonoDecreasing) return kConvConvex;
      if (b == kConvConcave && m == kMonoIncreasing) return kConvConcave;
      return kConvUnknown;
    default:
      return w;
  }
}

int convexity_negate(int code) {
  return code == kConvConvex ? kConvConcave : code == kConvConcave ? kConvConvex : code;
}

int power_convexity(int b, double p) {
  if (p == 0) return kConvConstant;
  double ip;
  const bool integral = std::modf(p, &ip) == 0.0;
  switch (b) {
    case kConvLinear:
      if (!integral) return p > 1 || p < 0 ? kConvConvex : kConvConcave;
      return std::fmod(std::fabs(p), 2.0) == 0.0 ? kConvConvex : kConvUnknown;
    case kConvConvex:
      return !integral && p > 1 ? kConvConvex : kConvUnknown;
    case kConvConcave:
      if (!integral && p < 0) return kConvConvex;
      return !integral && p > 0 && p < 1 ? kConvConcave : kConvUnknown;
    default:
      return b;
  }
}
