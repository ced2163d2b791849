// Relaxation of STDEV as a chain of auxiliary variables: the mean mu, the
// deviations x_k - mu, their squares, the variance (the sum of the squares
// over n - 1) and its square root. The linear links (mean, deviations,
// variance) keep their defining rows at every level; the squares and the
// root are held by their ranges except at level 1, where they get defining
// rows too. Every link is found again when the same code was defined
// before. A STDEV of one operand has no sample deviation and is refused as
// the interpreter refuses it.
#include <vector>

#include "global/relax/ops/op_common.h"

namespace {

int stdev_chain(ZQmodel *model, int list, int row, int s, int p, int n, const RelaxStack &stack,
                int first, int level, int *sigma) {
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  // The mean: the occurrence read as AVG of the same operands.
  eq.code[static_cast<size_t>(p) - 1] = EP_AVG;
  Result mu;
  int rc = member_result(model, list, row, s, p, mu, true, 'C');
  if (!rc && mu.var < 0) rc = AddVariable(st.vars, 'C', &mu.var, mu.lo, mu.hi);  // a narrow mean
  if (!rc && !mu.found) rc = frame_define(model, list, s, p + 1, mu.var);
  eq.code[static_cast<size_t>(p) - 1] = EP_STDEV;
  if (rc) return rc;
  std::vector<int> q(static_cast<size_t>(n), -1);
  const bool defining = level == kLevelDefine;
  for (int k = 0; k < n; ++k) {
    const int ks = stack.pos[static_cast<size_t>(first + k)];
    const int ke = k + 1 < n ? stack.pos[static_cast<size_t>(first + k + 1)] : p - 1;
    int dev = -1;
    auto deviation = [&](MemberRowWriter &r) {
      if (!r.rc) r.rc = PushExpression(list ? st.con : st.obj, st.con, ks, ke);
      r.var(mu.var).op(EP_MINUS);
    };
    if ((rc = member_link(model, deviation, true, true, &dev))) return rc;
    auto square = [&](MemberRowWriter &r) { r.var(dev).op(EP_SQR); };
    if ((rc = member_link(model, square, defining, true, &q[static_cast<size_t>(k)]))) return rc;
  }
  int nm1 = 0;
  if ((rc = AddNumber(st.nums, &nm1, n - 1))) return rc;
  int var = -1;
  auto variance = [&](MemberRowWriter &r) {
    for (int j : q) r.var(j);
    if (!r.rc) r.rc = PushInstKode(st.con, EP_SUM);
    if (!r.rc) r.rc = PushInstKode(st.con, n);
    r.opnd(nm1).op(EP_DIVIDE);
  };
  if ((rc = member_link(model, variance, true, true, &var))) return rc;
  auto root = [&](MemberRowWriter &r) { r.var(var).op(EP_SQRT); };
  return member_link(model, root, defining, true, sigma);
}

int DoStdevRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  Equation &eq = list ? model->instr->con : model->instr->obj;
  const int n = eq.code[static_cast<size_t>(p)];
  const int first = *top - n + 1, s = stack.pos[static_cast<size_t>(first)];
  *top = first;
  stack.mark[static_cast<size_t>(first)] = 1;
  if (n < 2) return ZQERR_INSTRUCTION_SYNTAX;
  FrameSave save;
  frame_save(model, list, s, p, save);
  Result res;
  if (int rc = stdev_chain(model, list, row, s, p, n, stack, first, level, &res.var))
    return frame_fail(model, save, rc);
  frame_replace(model, list, row, s, p, res, stack, first);
  return 0;
}

const relax_member kMembers[] = {{EP_STDEV, nullptr, DoStdevRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_stdev(int *count) {
  *count = 1;
  return kMembers;
}
