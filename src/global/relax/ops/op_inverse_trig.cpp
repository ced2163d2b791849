// Relaxations of the inverse trigonometric and the hyperbolic functions.
// Each bounds its result y against the argument a over [l, u]: the part of
// the range outside the domain [-1, 1] of ASIN, ACOS and ATANH is cut off
// (a range wholly outside it gets the one row that no point of the box
// meets); a range on one side of 0 gets the bow cuts of that piece's
// curvature, a range across 0 the convex-concave envelope about the
// inflection point 0. COSH is convex throughout; its bow cuts stop where
// its value would pass 1e29. ACOSH is concave on its domain [1, inf) and
// handles its argument itself: an argument range below 1 gets the domain
// row only, and the argument variable is never made integer.
#include <algorithm>
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/ops/op_common.h"

namespace {

struct Shape {
  int opcode;
  bool unit_domain;  // [-1, 1]
  int right, left;   // convex flag for l >= 0 and for u <= 0
  int across;        // shape code of the envelope across 0
};
constexpr Shape kShapes[] = {
    {EP_ASIN, true, 1, 0, 1},   {EP_ATANH, true, 1, 0, 1},  {EP_ACOS, true, 0, 1, 2},
    {EP_ATAN, false, 0, 1, 0},  {EP_TANH, false, 0, 1, 0},  {EP_ASINH, false, 0, 1, 0},
    {EP_SINH, false, 1, 0, 1},
};

const Shape *shape_of(int op) {
  for (const Shape &s : kShapes)
    if (s.opcode == op) return &s;
  return nullptr;
}

// a - bound {type} 0, bound the reserved operand of 1 or -1.
int domain_row(ZQmodel *model, int a, int bound, char type) {
  MemberRowWriter r(model);
  r.var(a).opnd(bound).op(EP_MINUS).close(type);
  return r.rc;
}

int shaped_rows(ZQmodel *model, int list, int row, int s, int p, const OneArg &o, const Shape &sh) {
  const FrameTol tol = frame_tol(model, list, row);
  double l = o.a.lo, u = o.a.hi;
  const int y = o.y.var, a = o.a.var;
  if (sh.unit_domain) {
    if (u < -1) return domain_row(model, a, -7, 'G');
    l = std::max(l, -1.0);
    if (l > 1) return domain_row(model, a, -6, 'L');
    u = std::min(u, 1.0);
  }
  if (l >= 0) return BuildBowCuts(model, y, list, a, s, p + 1, tol.box, l, u, 1, sh.right, 1);
  if (u <= 0) return BuildBowCuts(model, y, list, a, s, p + 1, tol.box, l, u, 1, sh.left, 1);
  const int rc = BuildConvexcaveEnvlp(model, y, list, row, a, s, l, u, 0, p + 1, sh.across, 0);
  return rc == 11 || rc == ZQERR_NUMERIC_INSTABILITY ? 0 : rc;
}

int cosh_rows(ZQmodel *model, int list, int row, int s, int p, const OneArg &o) {
  const FrameTol tol = frame_tol(model, list, row);
  const double c = std::log(1e29);
  const double l = o.a.lo, u = o.a.hi, up = l < c && c < u ? c : u;
  return BuildBowCuts(model, o.y.var, list, o.a.var, s, p + 1, tol.box, l, up, up == u ? 1 : 0, 1, 1);
}

int DoInverseRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                   int level) {
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  const int op = eq.code[static_cast<size_t>(p)];
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var >= 0 && wants_envelope(level)) {
    const Shape *sh = shape_of(op);
    const int rc = sh ? shaped_rows(model, list, row, o.s, p, o, *sh) : cosh_rows(model, list, row, o.s, p, o);
    if (rc) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

// ACOSH's argument: a variable a with its range, or fixed (no variable).
int acosh_argument(ZQmodel *model, int list, int s, int p, Operand &a, bool *fixed) {
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, -1);
  Equation &eq = list ? st.con : st.obj;
  double v = 0, l = 0, u = 0;
  if (int rc = frame_range(model, list, s, p, &v, &l, &u)) return rc;
  a = Operand{}, a.lo = l, a.hi = u, a.value = v;
  *fixed = frame_fixed(tol, l, u);
  if (*fixed) return 0;
  if (single_instruction(eq, s, p) && eq.code[static_cast<size_t>(s)] == EP_PUSH_VAR && u > l) {
    a.var = eq.code[static_cast<size_t>(s) + 1];
    a.lo = st.vars.lb[static_cast<size_t>(a.var)], a.hi = st.vars.ub[static_cast<size_t>(a.var)];
    return 0;
  }
  int x = -1;
  double flo = l, fhi = u;
  look_up_rpkod(model, eq, st.con, st.vars, s, p, -1, &x, &flo, &fhi, nullptr);
  if (x < 0) {
    if (int rc = AddVariable(st.vars, 'C', &x, l, u)) return rc;
    st.vars.start[static_cast<size_t>(x)] = v;
    if (int rc = frame_define(model, list, s, p, x)) return rc;
  } else {
    a.lo = st.vars.lb[static_cast<size_t>(x)], a.hi = st.vars.ub[static_cast<size_t>(x)];
  }
  Equation &eq2 = list ? st.con : st.obj;
  eq2.code[static_cast<size_t>(s)] = EP_PUSH_VAR, eq2.code[static_cast<size_t>(s) + 1] = x;
  EraseExpression(eq2, s + 2, p);
  a.var = x;
  return 0;
}

int acosh_rows(ZQmodel *model, int list, int row, int s, int p, const Operand &a, int y,
               int level) {
  if (a.hi < 1) return domain_row(model, a.var, -6, 'G');
  if (reduced_level(level) == kLevelBoundsOnly) return 0;
  const FrameTol tol = frame_tol(model, list, row);
  const double l = std::max(a.lo, 1.0), u = a.hi;
  const double limit = (1 + tol.flt) * tol.bndlim;
  if (tol.opt_mode == 2 && (std::fabs(l) >= limit || std::fabs(u) >= limit)) return 0;
  return BuildBowCuts(model, y, list, a.var, s, p + 1, tol.box, l, u, 1, 0, 1);
}

int DoACOSHRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  const int s = stack.pos[static_cast<size_t>(*top)];
  FrameSave save;
  frame_save(model, list, s, p, save);
  Operand a;
  bool fixed = false;
  if (int rc = acosh_argument(model, list, s, p, a, &fixed)) return frame_fail(model, save, rc);
  Result res;
  if (fixed && a.lo == 1 && a.hi == 1) {
    res.num = -8;
    frame_replace(model, list, row, s, p, res, stack, *top);
    return 0;
  }
  if (int rc = member_result(model, list, row, s, p, res, false, 'C')) return frame_fail(model, save, rc);
  if (res.var >= 0 && !res.found) {
    double &lo = model->instr->vars.lb[static_cast<size_t>(res.var)];
    lo = std::max(lo, 0.0);
  }
  int rc = 0;
  if (level == kLevelDefine) {
    if (res.var >= 0 && !res.found) rc = frame_define(model, list, s, p + 1, res.var);
  } else if (res.var >= 0 && !fixed) {
    rc = acosh_rows(model, list, row, s, p, a, res.var, level);
  }
  if (rc) return frame_fail(model, save, rc);
  frame_replace(model, list, row, s, p, res, stack, *top);
  return 0;
}

const relax_member kMembers[] = {
    {EP_ASIN, nullptr, DoInverseRelax, nullptr},  {EP_ACOS, nullptr, DoInverseRelax, nullptr},
    {EP_ATAN, nullptr, DoInverseRelax, nullptr},  {EP_SINH, nullptr, DoInverseRelax, nullptr},
    {EP_COSH, nullptr, DoInverseRelax, nullptr},  {EP_TANH, nullptr, DoInverseRelax, nullptr},
    {EP_ASINH, nullptr, DoInverseRelax, nullptr}, {EP_ATANH, nullptr, DoInverseRelax, nullptr},
    {EP_ACOSH, nullptr, DoACOSHRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_inverse_trig(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
