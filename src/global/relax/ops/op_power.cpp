// Relaxation of x^y. Constant powers and the trivial results 0 and 1 fold;
// base and exponent are separated into numbers or variables; the result
// becomes integer where the operands make it so; the defining pass writes
// x^-1 as 1/x. In the relaxing pass the signs of the ranges and the kind of
// exponent choose the rows: bow cuts over an interval trimmed where the
// power overflows (convex or concave), the convex-concave envelope of an
// odd power through zero, c^y as a convex function of y, x^y rewritten as
// exp(y ln x) through rows the walk relaxes again, integrality of a
// variable exponent of a negative base, and a branching request where the
// power has a pole in the box.
#include <algorithm>
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/ops/product.h"
#include "global/relax/relax_state.h"

namespace {

const double T29 = std::nextafter(1e29, 1e30);  // the overflow bound of trimmed intervals
constexpr double kConstGap = 2.220446049250313e-15;
constexpr int kBranchPower = 3;  // branching request: split the base at a point

enum class Kind { variable, constant, tiny };

struct Side {
  Kind kind = Kind::variable;
  int var = -1;
  double lo = 0, hi = 0, value = 0;  // range, and the point value or constant
};

struct Power {
  ZQmodel *model;
  int list, row, s1, s2, p, level;
  FrameTol tol;
  double eps5, widtol;
  Side b, e;  // base and exponent
};

Equation &code_of(Power &w) { return w.list ? w.model->instr->con : w.model->instr->obj; }

bool about(double t, double lo, double hi, double flt) {
  return (lo == t && hi == t) || (lo <= t && t <= hi && hi - lo <= 20 * flt);
}

double inside_or_mid(double v, double lo, double hi) {
  return lo <= v && v <= hi ? v : 0.5 * (lo + hi);
}

// Base (exponent = false) or exponent separation over [s, e).
int separate(Power &w, int s, int e, bool exponent, Side &out) {
  double v = 0, lo = 0, hi = 0;
  if (int rc = frame_range(w.model, w.list, s, e, &v, &lo, &hi)) return rc;
  out.lo = lo, out.hi = hi, out.value = v;
  const double g = relax_calc_gap(2, hi, lo, w.tol.flt);
  const bool fixed = exponent ? g < w.tol.fold
                              : g <= kConstGap || (w.tol.subout != 0 && g < w.tol.fold);
  if (fixed) {
    out.kind = Kind::constant, out.value = inside_or_mid(v, lo, hi);
    return frame_fold(w.model, w.list, s, e, out.value);
  }
  Equation &eq = code_of(w);
  VariableTable &vars = w.model->instr->vars;
  if (single_instruction(eq, s, e) && eq.code[static_cast<size_t>(s)] == EP_PUSH_VAR) {
    const int x = eq.code[static_cast<size_t>(s) + 1];
    out.var = x, out.lo = vars.lb[static_cast<size_t>(x)], out.hi = vars.ub[static_cast<size_t>(x)];
    out.value = inside_or_mid(v, out.lo, out.hi);
    if (out.lo < out.hi) return 0;
  }
  if ((lo >= 0 && hi <= w.eps5) || (lo >= -w.eps5 && hi <= 0)) {
    out.kind = Kind::tiny, out.var = -1;
    return 0;
  }
  Operand a;
  if (int rc = frame_separate(w.model, w.list, w.row, s, e, a, false)) return rc;
  out.var = a.var, out.lo = a.lo, out.hi = a.hi;
  if (a.isconst) out.kind = Kind::constant, out.value = a.value;
  return 0;
}

bool is_int_var(const Power &w, const Side &s) {
  return s.kind == Kind::variable && int_type_ok(w.model->instr->vars.types[static_cast<size_t>(s.var)]);
}
bool whole(double v) { return std::floor(v) == v; }

// The result: the look-up, else the range (an evaluation error gives the
// whole line), constants for exact and narrow ranges, else a new variable.
int power_result(Power &w, Result &res) {
  Instruction &st = *w.model->instr;
  res = Result{};
  int v = -1, atomic = 0;
  double lo = 0, hi = 0;
  look_up_rpkod(w.model, code_of(w), st.con, st.vars, w.s1, w.p + 1, -1, &v, &lo, &hi, &atomic);
  if (v >= 0) {
    res.var = v, res.found = 1, res.atomic = atomic, res.lo = lo, res.hi = hi;
    return 0;
  }
  double val = 0;
  const bool ok = frame_range(w.model, w.list, w.s1, w.p + 1, &val, &lo, &hi) == 0;
  if (!ok) lo = -1e30, hi = 1e30;
  res.lo = lo, res.hi = hi;
  if (lo == hi && (lo == 0 || lo == 1 || lo == -1)) {
    res.num = lo == 0 ? -8 : lo == 1 ? -6 : -7;
    return 0;
  }
  if (relax_calc_gap(2, hi, lo, w.tol.flt) < w.tol.flt) return AddNumber(st.nums, &res.num, 0.5 * (lo + hi));
  if (int rc = AddVariable(st.vars, 'C', &res.var, lo, hi)) return rc;
  if (ok) st.vars.start[static_cast<size_t>(res.var)] = val;
  return 0;
}

void integer_result(Power &w, int y) {
  const bool i_b = is_int_var(w, w.b), i_e = is_int_var(w, w.e);
  const bool c_b = w.b.kind == Kind::constant, c_e = w.e.kind == Kind::constant;
  if (!(w.e.lo >= 0 && ((i_b && i_e) || (i_b && c_e && whole(w.e.value)) ||
                        (i_e && c_b && whole(w.b.value)))))
    return;
  VariableTable &vars = w.model->instr->vars;
  if (int_type_ok(vars.types[static_cast<size_t>(y)])) return;
  double &lo = vars.lb[static_cast<size_t>(y)], &up = vars.ub[static_cast<size_t>(y)];
  if (std::fabs(lo) < 1e15) lo = std::ceil(lo - 1e-9);
  if (std::fabs(up) < 1e15) up = std::floor(up + 1e-9);
  frame_set_type(vars, y, lo == 0 && up == 1 ? 'B' : 'I');
}

void request_branch(ZQmodel *model, int var) {
  if (relax_state *rs = relax_state_get(model))
    rs->branch_code = kBranchPower, rs->branch_var = var, rs->branch_point = 0.0;
}

void clamp_start(VariableTable &v, int j) {
  double &x = v.start[static_cast<size_t>(j)];
  x = inside_or_mid(x, v.lb[static_cast<size_t>(j)], v.ub[static_cast<size_t>(j)]);
}

int bow(Power &w, int y, int x, double lo, double hi, bool secant, bool convex) {
  const int rc = relax_hooks_table().bow_cuts(w.model, y, w.list, x, w.s1, w.p + 1, w.tol.box, lo,
                                              hi, secant ? 1 : 0, convex ? 1 : 0, 1);
  return envelope_missing(rc) ? 0 : rc;
}

// t when it lies strictly inside (lo, hi), else `other`.
double strictly(double t, double lo, double hi, double other) { return lo < t && t < hi ? t : other; }

// A row "code - v = 0" for a new variable v bounded by the code's range,
// then relaxed by the walk.
int defined_row(Power &w, std::initializer_list<int> words, int *v, RelaxStack &stack, int top,
                int level) {
  Instruction &st = *w.model->instr;
  const int c0 = st.con.code_len;
  for (int word : words)
    if (int rc = PushInstKode(st.con, word)) return rc;
  double val = 0, lo = -1e30, hi = 1e30;
  if (frame_range(w.model, 1, c0, st.con.code_len, &val, &lo, &hi)) val = 0, lo = -1e30, hi = 1e30;
  lo = std::max(lo, -1e30), hi = std::min(hi, 1e30);
  if (int rc = AddVariable(st.vars, 'C', v, lo, hi)) return rc;
  st.vars.start[static_cast<size_t>(*v)] = val;
  RowWriter r(w.model);
  if (r.var(*v).op(EP_MINUS).close('E')) return r.rc;
  return ZQconvexrelaxEquation(w.model, 1, st.con.nrows - 1, 0, 0, stack, top, level);
}

// A variable exponent y of a negative base: y must be a whole number.
int negative_base(Power &w, int y) {
  VariableTable &vars = w.model->instr->vars;
  const double lo = w.e.lo, hi = w.e.hi, t1 = std::trunc(lo), t2 = std::trunc(hi);
  RowWriter r(w.model);
  auto fix_to = [&](double t) {
    vars.lb[static_cast<size_t>(y)] = vars.ub[static_cast<size_t>(y)] = t;
    vars.start[static_cast<size_t>(y)] = t;
    return r.var(y).num(t).op(EP_MINUS).close('E');
  };
  if (hi - lo < 1) {
    if (lo <= t1 && t1 <= hi) return fix_to(t1);
    if (lo <= t2 && t2 <= hi) return fix_to(t2);
    // No whole exponent in range: a row no point meets.
    if (w.b.kind != Kind::variable || w.b.lo == w.b.hi) return r.var(y).num(t1).op(EP_MINUS).close('E');
    vars.lb[static_cast<size_t>(w.b.var)] = 0;
    clamp_start(vars, w.b.var);
    return r.var(w.b.var).close('G');
  }
  double nlo = t1 < lo || t1 > hi ? t1 + 1 : t1;
  double nhi = t2 < nlo || t2 > hi ? t2 - 1 : t2;
  vars.lb[static_cast<size_t>(y)] = nlo, vars.ub[static_cast<size_t>(y)] = nhi;
  clamp_start(vars, y);
  frame_set_type(vars, y, 'I');
  return 0;
}

int variable_exponent(Power &w, int res, RelaxStack &stack, int top, int m) {
  VariableTable &vars = w.model->instr->vars;
  const double L = w.b.lo, U = w.b.hi;
  const int y = w.e.var;
  if (w.b.kind == Kind::constant) {
    if (L > 0) {
      const double ystar = std::log(T29) / std::log(w.b.value);
      const double up = w.e.lo < ystar && ystar < w.e.hi ? ystar : w.e.hi;
      return bow(w, res, y, w.e.lo, up, up == w.e.hi, true);
    }
    if (std::fabs(L) <= w.eps5) {
      if (w.e.lo > 0) return 0;
      RowWriter r(w.model);
      if (r.var(y).close('G')) return r.rc;
      if (w.e.hi >= 0) vars.lb[static_cast<size_t>(y)] = 0, clamp_start(vars, y);
      return 0;
    }
    if (U >= 0) return request_branch(w.model, -1), 0;
    return negative_base(w, y);
  }
  if (L >= 0) {  // x^y = exp(y ln x)
    int g1 = -1, g2 = -1;
    if (int rc = defined_row(w, {EP_PUSH_VAR, w.b.var, EP_LN}, &g1, stack, top, m)) return rc;
    if (int rc = defined_row(w, {EP_PUSH_VAR, y, EP_PUSH_VAR, g1, EP_MULTIPLY}, &g2, stack, top, m))
      return rc;
    Instruction &st = *w.model->instr;
    RowWriter r(w.model);
    if (r.var(g2).op(EP_EXP).var(res).op(EP_MINUS).close('E')) return r.rc;
    return ZQconvexrelaxEquation(w.model, 1, st.con.nrows - 1, 0, 0, stack, top, m);
  }
  if (U >= 0) return request_branch(w.model, w.b.var), 0;
  return negative_base(w, y);
}

// Trimmed ends of negative powers below zero: h1 where |x^a| reaches the
// bound, then where the slope does.
void negative_below_zero(double a, double L, double U, double *lo, double *hi) {
  const double h1 = strictly(-std::pow(T29, 1 / a), L, U, U);
  *hi = strictly(-std::pow(-T29 / a, 1 / (a - 1)), L, h1, h1);
  *lo = L;
}

int constant_exponent(Power &w, int res) {
  const double a = w.e.value;
  double L = w.b.lo, U = w.b.hi;
  const int x = w.b.var;
  const bool integral = whole(a), even = integral && whole(std::fabs(a) / 2), odd = integral && !even;
  if (!integral && L < 0) {
    if (U < 0) {
      RowWriter r(w.model);
      return r.var(x).close('G');
    }
    L = 0;
  }
  const double big = (1 + w.tol.flt) * w.tol.bndlim;
  double lo = L, hi = U;
  if ((odd && U <= 0) || (!integral && a > 0 && a < 1)) {  // concave
    if (a > 0 && a < 1) {
      if (std::fabs(L) >= big) return 0;
      lo = strictly(std::pow(T29 / a, 1 / (a - 1)), L, U, L);
      hi = strictly(std::pow(w.tol.flt / a, 1 / (a - 1)), lo, U, U);
    } else if (a > 1) {
      lo = strictly(-std::pow(T29, 1 / a), L, U, L);
    } else if (a < -1) {
      negative_below_zero(a, L, U, &lo, &hi);
    }
    return bow(w, res, x, lo, hi, lo == L && hi == U, false);
  }
  if (!(odd && L < 0) && (a > 0 || L >= 0 || U <= 0)) {  // convex
    if (a < 0 && L < 0) {
      negative_below_zero(a, L, U, &lo, &hi);
    } else if (a < 0) {
      const double l1 = strictly(std::pow(T29, 1 / a), L, U, L);
      lo = strictly(std::pow(-T29 / a, 1 / (a - 1)), l1, U, l1);
    } else if (a > 1) {
      hi = strictly(std::pow(T29, 1 / a), L, U, U);
    }
    return bow(w, res, x, lo, hi, lo == L && hi == U, true);
  }
  // An odd power through zero: concave below, convex above.
  const int rc = relax_hooks_table().convexcave(w.model, res, w.list, w.row, x, w.s1, L, U, 0.0,
                                                w.p + 1, 1, 0);
  return envelope_missing(rc) ? 0 : rc;
}

int relax_rows(Power &w, int res, RelaxStack &stack, int top) {
  if (w.b.kind == Kind::tiny || w.e.kind == Kind::tiny) return 0;
  const double L = w.b.lo, U = w.b.hi;
  if (w.e.kind == Kind::constant && w.e.value < 0 && L <= 0 && 0 <= U)
    return request_branch(w.model, w.b.var), 0;
  double v = 0, elo = -1e30, ehi = 1e30;
  if (frame_range(w.model, w.list, w.s1, w.p + 1, &v, &elo, &ehi)) elo = -1e30, ehi = 1e30;
  const double big = (1 + w.tol.flt) * w.tol.bndlim;
  if (!(std::fabs(elo) < 100 * big && std::fabs(ehi) < 100 * big)) return 0;
  int m = w.level;
  if (w.level >= 12) {
    if (relax_calc_gap(2, U, L, w.tol.flt) < w.widtol &&
        relax_calc_gap(2, w.e.hi, w.e.lo, w.tol.flt) < w.widtol)
      return 0;
    m = w.level - 10;
  }
  if (m == 3 || m == 5) return 0;
  for (double b : {L, U, w.e.lo, w.e.hi})
    if (std::fabs(b) >= big) return 0;
  if (w.e.kind == Kind::variable) return variable_exponent(w, res, stack, top, m);
  return constant_exponent(w, res);
}

// The base is the number 1 and the exponent about 1: the power goes, the
// base stays.
bool drop_unit_power(Power &w, double elo, double ehi) {
  Equation &eq = code_of(w);
  if (w.level <= 1 || w.s2 != w.s1 + 2 || eq.code[static_cast<size_t>(w.s1)] != EP_PUSH_NUM ||
      eq.code[static_cast<size_t>(w.s1) + 1] != -6 || !about(1, elo, ehi, w.tol.flt))
    return false;
  EraseExpression(eq, w.s2, w.p + 1);
  return true;
}

int define_power(Power &w, int y) {
  if (w.b.kind == Kind::variable && w.e.kind == Kind::constant &&
      (w.e.value == -1 || (relax_calc_gap(2, w.e.hi, -1, w.tol.flt) <= w.tol.flt &&
                           relax_calc_gap(2, -1, w.e.lo, w.tol.flt) <= w.tol.flt))) {
    RowWriter r(w.model);
    return r.opnd(-6).var(w.b.var).op(EP_DIVIDE).var(y).op(EP_MINUS).close('E');
  }
  return frame_define(w.model, w.list, w.s1, w.p + 1, y);
}

// Both operands constant: the power's value (or its range's larger end).
int constant_power(Power &w, Result &res) {
  VariableTable &v = w.model->instr->vars;
  double val = 0;
  int rc = exec_instruct(w.model, 1, w.list, -1, 0, w.s1, w.p + 1, v.start.data(), v.lb.data(),
                         v.ub.data(), &val, nullptr, nullptr, nullptr, false);
  if (envelope_missing(rc)) {
    double lo = 0, hi = 0;
    if ((rc = frame_range(w.model, w.list, w.s1, w.p + 1, &val, &lo, &hi))) return rc;
    val = std::clamp(std::fabs(lo) > std::fabs(hi) ? lo : hi, -1e30, 1e30);
  } else if (rc) {
    return rc;
  }
  return AddNumber(w.model->instr->nums, &res.num, val);
}

int power_body(Power &w, Result &res, RelaxStack &stack, int top, bool *keep) {
  double v = 0, elo = 0, ehi = 0, blo = 0, bhi = 0;
  if (int rc = frame_range(w.model, w.list, w.s2, w.p, &v, &elo, &ehi)) return rc;
  if (drop_unit_power(w, elo, ehi)) return *keep = true, 0;
  if (int rc = frame_range(w.model, w.list, w.s1, w.s2, &v, &blo, &bhi)) return rc;
  if (about(1, blo, bhi, w.tol.flt) || about(0, elo, ehi, w.tol.flt)) return res.num = -6, 0;
  if (about(0, blo, bhi, w.tol.flt)) return res.num = -8, 0;
  if (int rc = separate(w, w.s1, w.s2, false, w.b)) return rc;
  if (int rc = separate(w, w.s2, w.p, true, w.e)) return rc;
  if (w.b.kind == Kind::constant && w.e.kind == Kind::constant) return constant_power(w, res);
  if (w.e.kind == Kind::constant && w.e.value == 0) return res.num = -6, 0;
  if (int rc = power_result(w, res)) return rc;
  if (res.var < 0 || (w.level == kLevelDefine && res.found)) return 0;
  integer_result(w, res.var);
  if (w.level == kLevelDefine) return res.found ? 0 : define_power(w, res.var);
  return relax_rows(w, res.var, stack, top);
}

}  // namespace

int DoPOWERRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  const int i1 = *top - 1;
  const int s1 = stack.pos[static_cast<size_t>(i1)], s2 = stack.pos[static_cast<size_t>(*top)];
  *top = i1;
  if (level == kLevelNone) {
    stack.mark[static_cast<size_t>(i1)] = 2;
    return 0;
  }
  FrameSave save;
  frame_save(model, list, s1, p, save);
  Instruction &st = *model->instr;
  Power w{model, list, row, s1, s2, p, level, frame_tol(model, list, row),
          nums_numval(st.nums, st.reserved, -5), 1e-4, Side{}, Side{}};
  if (const GOPPam *g = model->GOPPam_) w.widtol = g->gop_widtol;
  Result res;
  res.num = -8;
  bool keep = false;
  if (int rc = power_body(w, res, stack, i1, &keep)) {
    stack.mark[static_cast<size_t>(i1)] = 1;
    return frame_fail(model, save, rc);
  }
  if (keep) return 0;  // the base's mark stays
  // Nested walks may have grown the stack: frame_replace reads it afresh.
  frame_replace(model, list, row, s1, p, res, stack, i1);
  return 0;
}
