// Relaxations of the two parametrised operators x^a / (b - x) (XPOWDIVAB)
// and ln(a + b e^x) (LOGABEXPX). With constant a and b and x inside the
// domain the function has a known curvature: bow cuts where it is convex or
// concave throughout, the convex-concave envelope split at the inflection
// point otherwise, each enveloped piece noted in the model's convex-function
// records. Otherwise the defining pass lifts the operator into one
// elementary operator per row (a power and a quotient; an exponential, a
// product, a sum and a logarithm), which the later passes relax one by one;
// a later pass meeting the unlifted general form answers 2015.
#include <algorithm>
#include <cmath>

#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

struct Three {
  int s0, s1, s2;   // operand starts of x, a, b
  Operand x, a, b;  // after separation
};

double calc(int opcode, double x, double a, double b) {
  const double args[3] = {x, a, b};
  double r = 0;
  if (compute_function(opcode, args, &r)) return 0;  // undefined here: start at 0
  return r;
}

int separate_three(ZQmodel *model, int list, int row, int p, const RelaxStack &stack, int top,
                   Three &t) {
  t.s0 = stack.pos[static_cast<size_t>(top) - 2];
  t.s1 = stack.pos[static_cast<size_t>(top) - 1];
  t.s2 = stack.pos[static_cast<size_t>(top)];
  if (int rc = frame_separate(model, list, row, t.s0, t.s1, t.x, true)) return rc;
  if (int rc = frame_separate(model, list, row, t.s1, t.s2, t.a, true)) return rc;
  return frame_separate(model, list, row, t.s2, p, t.b, true);
}

// The range and point value of the whole occurrence; [-1e30, 1e30] when the
// interpreter cannot bound it.
void occurrence_range(ZQmodel *model, int list, int s0, int p, const Three &t, int opcode,
                      Result &r) {
  double v = 0;
  if (frame_range(model, list, s0, p + 1, &v, &r.lo, &r.hi)) r.lo = -1e30, r.hi = 1e30;
  r.value = calc(opcode, t.x.value, t.a.value, t.b.value);
}

// A point of (lo, hi) where x^a / (b - x) changes curvature, found by
// bisection on the sign of a difference quotient of the second derivative.
double xpowdivab_inflection_point(double a, double b, double lo, double hi) {
  auto f2 = [&](double x) {
    const double h = 1e-4 * std::max(1.0, std::fabs(x));
    const double fm = calc(EP_XPOWDIVAB, x - h, a, b), f0 = calc(EP_XPOWDIVAB, x, a, b);
    const double fp = calc(EP_XPOWDIVAB, x + h, a, b);
    return fm - 2 * f0 + fp;
  };
  double l = std::max(lo, 1e-9), u = std::min(hi, b) - 1e-9;
  if (!(u > l)) return 0.5 * (lo + hi);
  if ((f2(l) < 0) == (f2(u) < 0)) return 0.5 * (lo + hi);
  for (int k = 0; k < 100 && u - l > 1e-12; ++k) {
    const double m = 0.5 * (l + u);
    ((f2(m) < 0) == (f2(l) < 0) ? l : u) = m;
  }
  return 0.5 * (l + u);
}

// A new result variable with the occurrence's range and point value.
int new_result(ZQmodel *model, const Result &range, int *w) {
  VariableTable &v = model->instr->vars;
  if (int rc = AddVariable(v, 'C', w, range.lo, range.hi)) return rc;
  if (range.value >= range.lo && range.value <= range.hi) v.start[static_cast<size_t>(*w)] = range.value;
  return 0;
}

// The special form of XPOWDIVAB: a, b constant, 0 <= x <= b.
int xpow_special(ZQmodel *model, int list, int row, int p, int level, const Three &t, Result &y) {
  if (t.x.isconst) {
    y.value = calc(EP_XPOWDIVAB, t.x.value, t.a.value, t.b.value);
    return AddNumber(model->instr->nums, &y.num, y.value);
  }
  Instruction &st = *model->instr;
  const Equation &eq = list ? st.con : st.obj;
  int w = -1, atomic = 0;
  double lo = 0, hi = 0;
  look_up_rpkod(model, eq, st.con, st.vars, t.s0, p + 1, -1, &w, &lo, &hi, &atomic);
  y.atomic = atomic;
  if (w >= 0) {
    y.var = w, y.found = 1;
    if (level == kLevelDefine) return 0;
  } else {
    occurrence_range(model, list, t.s0, p, t, EP_XPOWDIVAB, y);
    if (int rc = new_result(model, y, &w)) return rc;
    y.var = w;
    if (level == kLevelDefine) return frame_define(model, list, t.s0, p + 1, w);
  }
  if (!wants_envelope(level)) return 0;
  const FrameTol tol = frame_tol(model, list, row);
  const double a = t.a.value, b = t.b.value;
  if (a <= 0 || a >= 1) {
    if (int rc = record_convex_func(model, row, p - t.s0 + 1, 1, w, t.x.var)) return rc;
    return relax_hooks_table().bow_cuts(model, w, list, t.x.var, t.s0, p + 1, tol.box, t.x.lo,
                                        t.x.hi, 1, 1, 1);
  }
  const double c = xpowdivab_inflection_point(a, b, t.x.lo, t.x.hi);
  return relax_hooks_table().convexcave(model, w, list, row, t.x.var, t.s0, t.x.lo, t.x.hi, c,
                                        p + 1, 1, 0);
}

// Appends "code..., push v, minus" = 0 for a new variable v in [lo, hi].
int lift_row(ZQmodel *model, const std::vector<int> &code, double lo, double hi, double start,
             int *v) {
  VariableTable &vars = model->instr->vars;
  ZQconfineINF(&lo), ZQconfineINF(&hi);
  if (int rc = AddVariable(vars, 'C', v, lo, hi)) return rc;
  if (start >= lo && start <= hi) vars.start[static_cast<size_t>(*v)] = start;
  std::vector<int> words = code;
  words.insert(words.end(), {EP_PUSH_VAR, *v, EP_MINUS});
  return frame_row(model, words, 'E');
}

// The two words an operand stands as after separation.
std::vector<int> operand_words(const ZQmodel *model, int list, int s) {
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  return {eq.code[static_cast<size_t>(s)], eq.code[static_cast<size_t>(s) + 1]};
}

// The general form in the defining pass: d = b - x, r = x^a (through the
// power relaxation), q = r / d.
int xpow_lift(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, const Three &t,
              Result &y) {
  Instruction &st = *model->instr;
  std::vector<int> code = operand_words(model, list, t.s2);
  const std::vector<int> xw = operand_words(model, list, t.s0);
  code.insert(code.end(), xw.begin(), xw.end());
  code.push_back(EP_MINUS);
  int d = -1;
  if (int rc = lift_row(model, code, t.b.lo - t.x.hi, t.b.hi - t.x.lo, t.b.value - t.x.value, &d))
    return rc;
  Equation &eq = list ? st.con : st.obj;
  eq.code[static_cast<size_t>(t.s2)] = EP_POWER;
  EraseExpression(eq, t.s2 + 1, p);
  *top -= 1;
  RelaxFn power = relax_hooks_table().power;
  int rc = power ? power(model, list, row, t.s2, stack, top, kLevelDefine)
                 : relax_frame_only(model, list, row, t.s2, t.s2, 2, stack, top, kLevelDefine);
  if (rc) return rc;
  Result range;
  occurrence_range(model, list, t.s0, p, t, EP_XPOWDIVAB, range);
  std::vector<int> q = operand_words(model, list, t.s0);
  q.insert(q.end(), {EP_PUSH_VAR, d, EP_DIVIDE});
  int w = -1;
  if ((rc = lift_row(model, q, range.lo, range.hi, range.value, &w))) return rc;
  y = Result{};
  y.var = w;
  return 0;
}

int DoXPOWDIVABRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                     int level) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  Three t;
  const int first = *top - 2;
  FrameSave save;
  frame_save(model, list, stack.pos[static_cast<size_t>(first)], p, save);
  auto fail = [&](int rc) {
    *top = first, stack.mark[static_cast<size_t>(first)] = 1;
    return frame_fail(model, save, rc);
  };
  if (int rc = separate_three(model, list, row, p, stack, *top, t)) return fail(rc);
  Result y;
  const bool special = t.a.isconst && t.b.isconst && t.x.hi <= t.b.value && t.x.lo >= 0;
  if (special) {
    *top = first;
    if (int rc = xpow_special(model, list, row, p, level, t, y)) return fail(rc);
  } else {
    if (level != kLevelDefine) return fail(ZQERR_INTERNAL_ERROR);
    if (int rc = xpow_lift(model, list, row, p, stack, top, t, y)) return fail(rc);
    *top = first;
  }
  frame_replace(model, list, row, t.s0, p, y, stack, first);
  return 0;
}

// ---- LOGABEXPX ------------------------------------------------------------------------------

int logab_constant(ZQmodel *model, int list, int row, int p, int level, const Three &t, Result &y) {
  Instruction &st = *model->instr;
  const FrameTol tol = frame_tol(model, list, row);
  const double a = t.a.value, b = t.b.value;
  if (t.x.isconst) {
    y.value = calc(EP_LOGABEXPX, t.x.value, a, b);
    return AddNumber(st.nums, &y.num, y.value);
  }
  if (std::fabs(b) < tol.flt) return AddNumber(st.nums, &y.num, std::log(a));
  if (std::fabs(a) < tol.flt) {
    std::vector<int> code = operand_words(model, list, t.s0);
    int n = 0;
    if (int rc = AddNumber(st.nums, &n, std::log(b))) return rc;
    code.insert(code.end(), {EP_PUSH_NUM, n, EP_PLUS});
    return lift_row(model, code, -1e30, 1e30, t.x.value + std::log(b), &y.var);
  }
  int w = -1, atomic = 0;
  double lo = 0, hi = 0;
  const Equation &eq = list ? st.con : st.obj;
  look_up_rpkod(model, eq, st.con, st.vars, t.s0, p + 1, -1, &w, &lo, &hi, &atomic);
  y.atomic = atomic;
  if (w >= 0) {
    y.var = w, y.found = 1;
    if (level == kLevelDefine) return 0;
  } else {
    occurrence_range(model, list, t.s0, p, t, EP_LOGABEXPX, y);
    if (int rc = new_result(model, y, &w)) return rc;
    y.var = w;
    if (level == kLevelDefine) return frame_define(model, list, t.s0, p + 1, w);
  }
  if (!wants_envelope(level) || a * b == 0) return 0;
  const int convex = a * b > 0 ? 1 : 0;
  if (int rc = record_convex_func(model, row, p - t.s0 + 1, convex, w, t.x.var)) return rc;
  return relax_hooks_table().bow_cuts(model, w, list, t.x.var, t.s0, p + 1, tol.box, t.x.lo,
                                      t.x.hi, 1, convex, 1);
}

// The general form in the defining pass, one operator per row: t = e^x,
// m = t b, u = m + a, w = ln u.
int logab_lift(ZQmodel *model, int list, const Three &t, Result &y) {
  const std::vector<int> xw = operand_words(model, list, t.s0);
  const std::vector<int> aw = operand_words(model, list, t.s1);
  const std::vector<int> bw = operand_words(model, list, t.s2);
  const double ex = std::exp(std::min(t.x.hi, 690.0));
  int e = -1, m = -1, u = -1, w = -1;
  std::vector<int> code = xw;
  code.push_back(EP_EXP);
  if (int rc = lift_row(model, code, 0, ex, std::exp(std::min(t.x.value, 690.0)), &e)) return rc;
  const double c[4] = {0 * t.b.lo, 0 * t.b.hi, ex * t.b.lo, ex * t.b.hi};
  code = {EP_PUSH_VAR, e};
  code.insert(code.end(), bw.begin(), bw.end());
  code.push_back(EP_MULTIPLY);
  if (int rc = lift_row(model, code, *std::min_element(c, c + 4), *std::max_element(c, c + 4), 0, &m))
    return rc;
  code = {EP_PUSH_VAR, m};
  code.insert(code.end(), aw.begin(), aw.end());
  code.push_back(EP_PLUS);
  if (int rc = lift_row(model, code, 0, 1e30, 0, &u)) return rc;
  code = {EP_PUSH_VAR, u, EP_LN};
  if (int rc = lift_row(model, code, -1e30, 1e30, calc(EP_LOGABEXPX, t.x.value, t.a.value, t.b.value),
                        &w))
    return rc;
  y = Result{};
  y.var = w;
  return 0;
}

int DoLOGABEXPXRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                     int level) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  Three t;
  const int first = *top - 2;
  FrameSave save;
  frame_save(model, list, stack.pos[static_cast<size_t>(first)], p, save);
  auto fail = [&](int rc) {
    *top = first, stack.mark[static_cast<size_t>(first)] = 1;
    return frame_fail(model, save, rc);
  };
  if (int rc = separate_three(model, list, row, p, stack, *top, t)) return fail(rc);
  *top = first;
  Result y;
  if (t.a.isconst && t.b.isconst) {
    if (int rc = logab_constant(model, list, row, p, level, t, y)) return fail(rc);
  } else {
    if (level != kLevelDefine) return fail(ZQERR_INTERNAL_ERROR);
    if (int rc = logab_lift(model, list, t, y)) return fail(rc);
  }
  frame_replace(model, list, row, t.s0, p, y, stack, first);
  return 0;
}

const relax_member kMembers[] = {
    {EP_XPOWDIVAB, nullptr, DoXPOWDIVABRelax, nullptr},
    {EP_LOGABEXPX, nullptr, DoLOGABEXPXRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_xpowdivab(int *count) {
  *count = 2;
  return kMembers;
}
