// Relaxation of POWERUTILITY(x, r) = (x^(1 - r) - 1) / (1 - r), ln x at
// r = 1. The operator is written out as a chain of elementary operators,
// u = ln x * EXPMODIV((1 - r) ln x), each link an auxiliary variable with
// its defining row; the driver's later passes relax the logarithm, power,
// quotient, product and EXPMODIV rows. A fixed x at or below 0 has no
// logarithm: the occurrence is then held by its own range.
#include <cmath>

#include "funcs/scalar_kernels.h"
#include "global/relax/ops/op_common.h"

namespace {

struct PuArg {
  Operand o;
};

// x fixed at x0 > 0, r variable: c (1 - r), EXPMODIV of it, times c.
int fixed_base(ZQmodel *model, double x0, int r, int *y) {
  const double c = std::log(x0);
  int t1 = -1, t2 = -1;
  auto w1 = [&](MemberRowWriter &w) { w.num(c).opnd(-6).var(r).op(EP_MINUS).op(EP_MULTIPLY); };
  if (int rc = member_link(model, w1, true, false, &t1)) return rc;
  auto w2 = [&](MemberRowWriter &w) { w.var(t1).op(EP_EXPMODIV); };
  if (int rc = member_link(model, w2, true, false, &t2)) return rc;
  auto w3 = [&](MemberRowWriter &w) { w.num(c).var(t2).op(EP_MULTIPLY); };
  return member_link(model, w3, true, false, y);
}

// r fixed at r0, x variable: ln x at r0 = 1, else (x^(1 - r0) - 1) / (1 - r0).
int fixed_exponent(ZQmodel *model, int x, double r0, double flt, int *y) {
  if (std::fabs(1 - r0) < flt) {
    auto w = [&](MemberRowWriter &r) { r.var(x).op(EP_LN); };
    return member_link(model, w, true, false, y);
  }
  const double c = 1 - r0;
  int t1 = -1;
  auto w1 = [&](MemberRowWriter &r) { r.var(x).num(c).op(EP_POWER); };
  if (int rc = member_link(model, w1, true, false, &t1)) return rc;
  auto w2 = [&](MemberRowWriter &r) { r.var(t1).opnd(-6).op(EP_MINUS).num(c).op(EP_DIVIDE); };
  return member_link(model, w2, true, false, y);
}

// Both variable: t0 = 1 - r, t1 = ln x, t2 = t0 t1, t3 = EXPMODIV(t2),
// y = t3 t1, and the operator's own row beside its decomposition.
int both_variable(ZQmodel *model, int list, int s, int p, int x, int r, const Result &range,
                  int *y) {
  int t0 = -1, t1 = -1, t2 = -1, t3 = -1;
  auto w0 = [&](MemberRowWriter &w) { w.opnd(-6).var(r).op(EP_MINUS); };
  auto w1 = [&](MemberRowWriter &w) { w.var(x).op(EP_LN); };
  if (int rc = member_link(model, w0, true, false, &t0)) return rc;
  if (int rc = member_link(model, w1, true, false, &t1)) return rc;
  auto w2 = [&](MemberRowWriter &w) { w.var(t0).var(t1).op(EP_MULTIPLY); };
  if (int rc = member_link(model, w2, true, false, &t2)) return rc;
  auto w3 = [&](MemberRowWriter &w) { w.var(t2).op(EP_EXPMODIV); };
  if (int rc = member_link(model, w3, true, false, &t3)) return rc;
  auto w4 = [&](MemberRowWriter &w) { w.var(t3).var(t1).op(EP_MULTIPLY); };
  LinkRange lr;
  lr.given = true, lr.lo = range.lo, lr.hi = range.hi;
  if (int rc = member_link(model, w4, true, false, y, lr)) return rc;
  return frame_define(model, list, s, p + 1, *y);
}

int DoPowerUtilityRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                        int level) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  const int first = *top - 1;
  const int s1 = stack.pos[static_cast<size_t>(first)], s2 = stack.pos[static_cast<size_t>(*top)];
  *top = first;
  FrameSave save;
  frame_save(model, list, s1, p, save);
  Operand x, r;
  int rc = frame_separate(model, list, row, s1, s2, x, true);
  if (!rc) rc = frame_separate(model, list, row, s2, p, r, true);
  if (rc) return stack.mark[static_cast<size_t>(first)] = 0, frame_fail(model, save, rc);
  Instruction &st = *model->instr;
  Result res;
  double lo = 0, hi = 0;
  look_up_rpkod(model, list ? st.con : st.obj, st.con, st.vars, s1, p + 1, -1, &res.var, &lo, &hi,
                &res.atomic);
  if (res.var >= 0) {
    frame_replace(model, list, row, s1, p, res, stack, first);
    return 0;
  }
  res.atomic = 0;
  if (x.isconst && r.isconst) {
    const double u = CalcPowerUtility(x.value, r.value);
    if (!std::isfinite(u)) {
      stack.mark[static_cast<size_t>(first)] = 0;  // the operator stays over two numbers
      return 0;
    }
    if ((rc = AddNumber(st.nums, &res.num, u))) return frame_fail(model, save, rc);
    frame_replace(model, list, row, s1, p, res, stack, first);
    return 0;
  }
  if (x.isconst && x.value <= 0) {
    // No logarithm of the fixed base: the occurrence keeps its range alone.
    if ((rc = member_result(model, list, row, s1, p, res, false, 'C'))) return frame_fail(model, save, rc);
    if (level == kLevelDefine && res.var >= 0)
      if ((rc = frame_define(model, list, s1, p + 1, res.var))) return frame_fail(model, save, rc);
    frame_replace(model, list, row, s1, p, res, stack, first);
    return 0;
  }
  const FrameTol tol = frame_tol(model, list, row);
  int y = -1;
  if (!x.isconst && !r.isconst) {
    double v = 0;
    if (frame_range(model, list, s1, p + 1, &v, &res.lo, &res.hi)) res.lo = -1e30, res.hi = 1e30;
  }
  if (x.isconst) rc = fixed_base(model, x.value, r.var, &y);
  else if (r.isconst) rc = fixed_exponent(model, x.var, r.value, tol.flt, &y);
  else rc = both_variable(model, list, s1, p, x.var, r.var, res, &y);
  if (rc) return stack.mark[static_cast<size_t>(first)] = 0, frame_fail(model, save, rc);
  Result out;
  out.var = y;
  frame_replace(model, list, row, s1, p, out, stack, first);
  return 0;
}

const relax_member kMembers[] = {{EP_POWERUTILITY, nullptr, DoPowerUtilityRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_power_utility(int *count) {
  *count = 1;
  return kMembers;
}
