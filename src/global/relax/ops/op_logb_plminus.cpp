// Two relaxations of two-operand operators. LOGB (the logarithm of its first
// operand to the base of its second) gets a result variable bounded by the
// operator's range over the box and no envelope; an operand whose range lies
// wholly below zero gets the row "operand >= 0", which no point of the box
// meets, so the box's relaxation is infeasible as the function is there.
// PLMINUS serves the level -1 pass: a sum or difference of two
// variable-dependent operands that an earlier defining row already names is
// replaced by that row's variable; nothing is added.
#include "global/reform/global_rows.h"
#include "global/relax/ops/two_operand.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "model/model.h"

namespace {

// The row "operand >= 0" of an operand below zero: its variable, or its
// folded value as a new number.
int domain_row(ZQmodel *model, const Operand &a) {
  Instruction &st = *model->instr;
  if (a.isconst) {
    if (int rc = PushNumber(st.con, st.nums, a.value)) return rc;
    return AddConstraint(st.con, 'G');
  }
  return frame_row(model, {EP_PUSH_VAR, a.var}, 'G');
}

int DoLOGBRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  TwoOperandFrame f;
  if (!two_operand_begin(model, list, p, stack, top, level, 2, f)) return 0;
  const int i1 = f.i1, s1 = f.s1, s2 = f.s2;
  auto fail = [&](int rc) { return f.fail(model, stack, rc); };
  Operand a1, a2;
  if (int rc = frame_separate(model, list, row, s1, s2, a1, true)) return fail(rc);
  if (int rc = frame_separate(model, list, row, s2, p, a2, true)) return fail(rc);
  if (a1.isconst && a2.isconst) {
    stack.mark[static_cast<size_t>(i1)] = 0;
    return 0;
  }
  Result y;
  if (!a1.isconst && !a2.isconst && a1.var == a2.var) {
    y.num = -6;  // log_b b = 1
  } else if (int rc = frame_result(model, list, row, s1, p, y)) {
    return fail(rc);
  }
  if (y.var >= 0 && level == kLevelDefine && !y.found) {
    if (int rc = frame_define(model, list, s1, p + 1, y.var)) return fail(rc);
  } else if (y.var >= 0 && level != kLevelDefine) {
    if (a1.lo < 0 && a1.hi < 0) {
      if (int rc = domain_row(model, a1)) return fail(rc);
    } else if (a2.lo < 0 && a2.hi < 0) {
      if (int rc = domain_row(model, a2)) return fail(rc);
    }
  }
  frame_replace(model, list, row, s1, p, y, stack, i1);
  return 0;
}

int DoPLMINUSRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                   int level) {
  const int i1 = *top - 1;
  const int s1 = stack.pos[static_cast<size_t>(i1)];
  *top = i1;
  stack.mark[static_cast<size_t>(i1)] = 2;
  if (level == kLevelNone) return 0;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  int w = -1, atomic = 0;
  look_up_rpkod(model, eq, st.con, st.vars, s1, p + 1, list == 1 ? row : -1, &w, nullptr, nullptr,
                &atomic);
  if (level != kLevelSums || w < 0) return 0;
  Result r;
  r.var = w, r.atomic = atomic;
  frame_replace(model, list, row, s1, p, r, stack, i1);
  return 0;
}

const relax_member kMembers[] = {
    {EP_LOGB, nullptr, DoLOGBRelax, nullptr},
    {EP_PLUS, nullptr, DoPLMINUSRelax, nullptr},
    {EP_MINUS, nullptr, DoPLMINUSRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_logb_plminus(int *count) {
  *count = 3;
  return kMembers;
}
