// Relaxation of the digit-rounding operators TRUNC, ROUND, ROUNDUP and
// ROUNDDOWN (x rounded to d digits). The result is held by the operator's
// range over the box alone; a fixed x of 0 rounds to 0 whatever d is.
#include "global/relax/ops/op_common.h"

namespace {

bool fold_zero(const ZQmodel *, int, const Operand &x, const Operand &, double *value) {
  if (!(x.isconst && x.value == 0)) return false;
  *value = 0;
  return true;
}

int DoTRUNCRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return member_bounds_two(model, list, row, p, stack, top, level, fold_zero);
}

const relax_member kMembers[] = {
    {EP_TRUNC, nullptr, DoTRUNCRelax, nullptr},
    {EP_ROUND, nullptr, DoTRUNCRelax, nullptr},
    {EP_ROUNDUP, nullptr, DoTRUNCRelax, nullptr},
    {EP_ROUNDDOWN, nullptr, DoTRUNCRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_rounding(int *count) {
  *count = 4;
  return kMembers;
}
