// Relaxations of the one-argument functions that are convex or concave over
// the whole domain used: EXP and SQR (convex, through the frame's
// one-argument protocol), LN and LOG (concave), x ln x, x log10 x and
// log-gamma (convex) and SQRT (concave), the last three with an argument
// handling of their own that keeps the argument inside the domain. At the
// envelope levels the result y is bounded against the argument a with bow
// cuts over an interval trimmed where the function would overflow or leave
// its domain; a secant row is asked for only when nothing was trimmed.
#include <cmath>

#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "model/model.h"

namespace {

// exp and the square stay below 1e29 over [-L, L] and [-S, S].
const double kExpLimit = std::log(1e29);
constexpr double kSqrLimit = 316227766016837.94;  // sqrt(1e29)
// Lower ends of the concave functions near zero, where the slope explodes.
constexpr double kLnLow = 1e-29;
const double kLogLow = 1e-29 / std::log(10.0);
constexpr double kSqrtLow = 5e-30 * 5e-30;
// The default bound limit, widened so the bow cuts reach past it.
constexpr double kBndLimit = 1e10, kBndLimitWide = 1.1e10;

// Bow cuts between y and a over [lo, hi].
int bow(ZQmodel *model, int list, const OneArg &o, int p, double lo, double hi, int secant,
        int convex) {
  const FrameTol tol = frame_tol(model, list, -1);
  return relax_hooks_table().bow_cuts(model, o.y.var, list, o.a.var, o.s, p + 1, tol.box, lo, hi,
                                      secant, convex, 1);
}

// [l, u] cut to [-limit, limit]; `cut` tells whether either end moved.
void cut_symmetric(double l, double u, double limit, double *lo, double *hi, bool *cut) {
  *hi = u > limit && limit > l ? limit : u;
  *lo = l < -limit && -limit < *hi ? -limit : l;
  *cut = *lo != l || *hi != u;
}

int DoEXPRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (o.y.var >= 0 && wants_envelope(level)) {
    double lo = 0, hi = 0;
    bool cut = false;
    cut_symmetric(o.a.lo, o.a.hi, kExpLimit, &lo, &hi, &cut);
    if (int rc = bow(model, list, o, p, lo, hi, cut ? 0 : 1, 1)) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

int DoSQRRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  OneArg o;
  if (int rc = frame_one_arg_begin(model, list, row, p, stack, *top, level, o)) return rc;
  if (o.done) return 0;
  if (!(level == kLevelDefine && o.y.found)) frame_int_result(model, o.a.var, o.y.var);
  if (o.y.var >= 0 && wants_envelope(level)) {
    double lo = 0, hi = 0;
    bool cut = false;
    cut_symmetric(o.a.lo, o.a.hi, kSqrLimit, &lo, &hi, &cut);
    if (int rc = bow(model, list, o, p, lo, hi, cut ? 0 : 1, 1)) return frame_fail(model, o.save, rc);
  }
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

// ---- LN, LOG, LNX, LOGX, LGM and SQRT ----------------------------------------------------

enum class Domain { ln, log, lnx, sqrt };

// The argument handling of the domain-bound functions: no row-dependent
// fold tolerance, the lower end raised to the float tolerance (LN, LNX),
// the exact ranges 0 and 1 of SQRT folded whole, no integer test.
int domain_argument(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int top,
                    Domain d, OneArg &o, bool *fixed) {
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  const FrameTol tol = frame_tol(model, list, row);
  const int s = o.s;
  double v = 0, l = 0, u = 0;
  if (int rc = frame_range(model, list, s, p, &v, &l, &u)) return rc;
  const bool raise = d == Domain::ln || d == Domain::log || d == Domain::lnx;
  if (raise && l < tol.flt && tol.flt <= u) l = tol.flt;
  if (d == Domain::sqrt && l == u && (l == 0 || l == 1)) {
    eq.code[static_cast<size_t>(s)] = EP_PUSH_NUM, eq.code[static_cast<size_t>(s) + 1] = l == 1 ? -6 : -8;
    EraseExpression(eq, s + 2, p + 1);
    stack.mark[static_cast<size_t>(top)] = 0;
    o.done = true;
    return 0;
  }
  o.a = Operand{};
  o.a.lo = l, o.a.hi = u, o.a.value = v;
  *fixed = frame_fixed(tol, l, u);
  if (*fixed) return 0;
  if (single_instruction(eq, s, p) && eq.code[static_cast<size_t>(s)] == EP_PUSH_VAR && u > l) {
    const int x = eq.code[static_cast<size_t>(s) + 1];
    o.a.var = x, o.a.lo = st.vars.lb[static_cast<size_t>(x)], o.a.hi = st.vars.ub[static_cast<size_t>(x)];
    if (raise && o.a.lo < tol.flt && tol.flt <= o.a.hi) o.a.lo = tol.flt;
    return 0;
  }
  int a = -1;
  double flo = 0, fhi = 0;
  look_up_rpkod(model, eq, st.con, st.vars, s, p, -1, &a, &flo, &fhi, nullptr);
  if (a < 0) {
    if (int rc = frame_range(model, list, s, p, &v, &l, &u)) return rc;
    if (int rc = AddVariable(st.vars, 'C', &a, l, u)) return rc;
    st.vars.start[static_cast<size_t>(a)] = v;
    if (int rc = frame_define(model, list, s, p, a)) return rc;
    o.a.lo = l, o.a.hi = u;
  } else {
    o.a.lo = flo, o.a.hi = fhi, o.a.found = 1;
  }
  Equation &eq2 = list ? st.con : st.obj;
  eq2.code[static_cast<size_t>(s)] = EP_PUSH_VAR, eq2.code[static_cast<size_t>(s) + 1] = a;
  EraseExpression(eq2, s + 2, p);
  o.a.var = a, o.a.lifted = 1;
  return 0;
}

// The rows at the envelope and bound levels: the domain row a >= 0 when the
// argument lies below zero, then the bow cuts over the trimmed range.
int domain_rows(ZQmodel *model, int list, int p, int level, Domain d, int opcode, OneArg &o) {
  const FrameTol tol = frame_tol(model, list, -1);
  double l = o.a.lo, u = o.a.hi;
  if (u < 0) return frame_row(model, {EP_PUSH_VAR, o.a.var}, 'G');
  if (l < 0) l = 0;
  if (!wants_envelope(level)) return 0;
  const double big = (1 + tol.flt) * tol.bndlim;
  if (tol.opt_mode == 2 && (std::fabs(l) >= big || std::fabs(u) >= big)) return 0;
  double lo = l, hi = u;
  int secant = 1, convex = 0;
  if (d == Domain::ln || d == Domain::log) {
    const double low = opcode == EP_LOG ? kLogLow : kLnLow;
    lo = l < low && low < u ? low : l;
    hi = u == kBndLimit ? kBndLimitWide : u;
    secant = lo == l;
  } else if (d == Domain::sqrt) {
    lo = l < kSqrtLow && kSqrtLow < u ? kSqrtLow : l;
    secant = lo == l;
  } else {
    convex = 1;
  }
  return bow(model, list, o, p, lo, hi, secant, convex);
}

int domain_relax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level,
                 Domain d) {
  OneArg o;
  o.s = stack.pos[static_cast<size_t>(*top)];
  if (level == kLevelNone) {
    stack.mark[static_cast<size_t>(*top)] = 1;
    return 0;
  }
  const int opcode = (list ? model->instr->con : model->instr->obj).code[static_cast<size_t>(p)];
  frame_save(model, list, o.s, p, o.save);
  bool fixed = false;
  if (int rc = domain_argument(model, list, row, p, stack, *top, d, o, &fixed))
    return frame_fail(model, o.save, rc);
  if (o.done) return 0;
  if (int rc = frame_result(model, list, row, o.s, p, o.y)) return frame_fail(model, o.save, rc);
  if (level != kLevelDefine && o.y.var >= 0 && !fixed)
    if (int rc = domain_rows(model, list, p, level, d, opcode, o)) return frame_fail(model, o.save, rc);
  return frame_one_arg_finish(model, list, row, p, stack, *top, level, o);
}

int DoLNRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return domain_relax(model, list, row, p, stack, top, level, Domain::ln);
}
int DoLNXRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return domain_relax(model, list, row, p, stack, top, level, Domain::lnx);
}
int DoSQRTRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  return domain_relax(model, list, row, p, stack, top, level, Domain::sqrt);
}

const relax_member kMembers[] = {
    {EP_EXP, nullptr, DoEXPRelax, nullptr},   {EP_SQR, nullptr, DoSQRRelax, nullptr},
    {EP_LN, nullptr, DoLNRelax, nullptr},     {EP_LOG, nullptr, DoLNRelax, nullptr},
    {EP_LNX, nullptr, DoLNXRelax, nullptr},   {EP_LOGX, nullptr, DoLNXRelax, nullptr},
    {EP_LGM, nullptr, DoLNXRelax, nullptr},   {EP_SQRT, nullptr, DoSQRTRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_convex1(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
