// Relaxation of the two-argument arctangents ATAN2 (the angle of the point
// (first, second)) and ATAN2R (the angle of (second, first)). The result is
// held by the operator's range over the box alone. An occurrence whose angle
// is one value over the whole box is folded to it: the abscissa fixed at 0
// with an ordinate of one sign, the ordinate fixed at 0 with an abscissa of
// one sign, or one variable in both places with a range of one sign; where
// the sign of the free operand is not fixed no single value exists and the
// occurrence keeps its result variable.
#include <cmath>

#include "global/relax/ops/op_common.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// -1, 1 by the sign every point of the range has, else 0.
int sign_of(const Operand &a) { return a.lo > 0 ? 1 : a.hi < 0 ? -1 : 0; }

bool fold_angle(const ZQmodel *, int op, const Operand &first, const Operand &second,
                double *value) {
  const Operand &ax = op == EP_ATAN2R ? second : first;  // abscissa
  const Operand &ay = op == EP_ATAN2R ? first : second;  // ordinate
  if (ax.isconst && ax.value == 0 && !ay.isconst && sign_of(ay) != 0) {
    *value = sign_of(ay) * kPi / 2;
    return true;
  }
  if (ay.isconst && ay.value == 0 && !ax.isconst && sign_of(ax) != 0) {
    *value = sign_of(ax) > 0 ? 0 : kPi;
    return true;
  }
  if (!ax.isconst && !ay.isconst && ax.var == ay.var && sign_of(ax) != 0) {
    *value = sign_of(ax) > 0 ? kPi / 4 : -3 * kPi / 4;
    return true;
  }
  return false;
}

int DoATAN2Relax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return member_bounds_two(model, list, row, p, stack, top, level, fold_angle);
}

const relax_member kMembers[] = {
    {EP_ATAN2, nullptr, DoATAN2Relax, nullptr},
    {EP_ATAN2R, nullptr, DoATAN2Relax, nullptr},
};

}  // namespace

const relax_member *relax_ops_atan2(int *count) {
  *count = 2;
  return kMembers;
}
