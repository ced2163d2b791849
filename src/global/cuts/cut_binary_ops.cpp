// Cuts of binary operators in the cut pass: a power with one constant
// operand (x^p by the exponent's kind and the base's sign, a^x for a > 0),
// a constant numerator over a variable divisor that keeps one sign (with the
// second tangent where the quotient equals the current y), PEB below full
// load (the tangent in the load, the unit secant in an integer server
// count, at the lowest load when both vary), and XEXPNAX,
// LMTD and RLMTD (tangent in the variable operand, or the tangent plane in
// both). Each operand is a constant, a plain variable, or composite (no
// cut); a variable that did not move, a row that is not op(u, v) - y, or a
// point on the bounding side gets no cut.
#include "global/cuts/cut_binary_ops.h"

#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

struct Arg {
  bool constant = false, variable = false;
  int var = -1;
  double lo = 0, hi = 0, mid = 0;
};

int analyse(const BinaryCut &c, int s, int e, Arg &a) {
  Instruction &st = *c.a->instr;
  VariableTable &v = st.vars;
  const Equation &eq = c.list ? st.con : st.obj;
  const FrameTol tol = frame_tol(c.a, c.list, -1);
  double val = 0;
  if (int rc = exec_instruct(c.a, 3, c.list, -1, 0, s, e, v.start.data(), v.lb.data(), v.ub.data(),
                             &val, nullptr, &a.lo, &a.hi, false))
    return rc;
  a.mid = 0.5 * (a.lo + a.hi);
  if (relax_calc_gap(2, a.hi, a.lo, tol.flt) < 10 * tol.flt) return a.constant = true, 0;
  if (single_instruction(eq, s, e) && eq.code[static_cast<size_t>(s)] == EP_PUSH_VAR && a.hi > a.lo) {
    a.variable = true, a.var = eq.code[static_cast<size_t>(s) + 1];
    a.lo = v.lb[static_cast<size_t>(a.var)], a.hi = v.ub[static_cast<size_t>(a.var)];
    a.mid = 0.5 * (a.lo + a.hi);
  }
  return 0;
}

bool moved(const BinaryCut &c, const Arg &a) {
  const FrameTol tol = frame_tol(c.a, c.list, -1);
  return a.variable && std::fabs(relax_calc_gap(2, c.tgc[a.var], c.cut[a.var], tol.flt)) >= tol.box;
}

// y of a row that ends op(...) - y right after the operator, or -1.
int defined_var(const BinaryCut &c) {
  const Instruction &st = *c.a->instr;
  const Equation &eq = c.list ? st.con : st.obj;
  const int e = eq.end[static_cast<size_t>(c.row)];
  auto w = [&](int q) { return q < e ? eq.code[static_cast<size_t>(q)] : -1; };
  int q = c.p + 1;
  while (q < e && w(q) == 0) ++q;
  if (w(q) != EP_PUSH_VAR) return -1;
  const int y = w(q + 1);
  q += 2;
  while (q < e && w(q) == 0) ++q;
  if (w(q) != EP_MINUS) return -1;
  for (int k = q + 1; k < e; ++k)
    if (w(k) != 0) return -1;
  return y >= 0 && y < st.vars.count ? y : -1;
}

double value_at(const BinaryCut &c, bool *ok) {
  double f = 0;
  *ok = exec_instruct(c.a, 1, c.list, -1, 0, c.s1, c.p + 1, c.tgc, nullptr, nullptr, &f, nullptr,
                      nullptr, nullptr, false) == 0;
  return f;
}

// The tangent in x (and the spread set when asked) unless the point holds.
int tangent_in(const BinaryCut &c, const Arg &x, int y, int sense, bool spread) {
  bool ok = false;
  const double f = value_at(c, &ok);
  if (ok && (sense == 1 ? c.tgc[y] >= f : c.tgc[y] <= f)) return 0;
  if (int rc = AddTangCuts(c.cm, c.a, c.list, c.s1, c.p + 1, c.tgc, x.lo, x.hi, y, x.var, sense))
    return rc;
  if (spread && c.add_deg > 0) {
    const int rc = BuildTangentBnds(c.a, c.cm, y, c.list, x.var, c.s1, x.lo, x.mid, x.hi, c.p + 1,
                                    sense == 1 ? 'G' : 'L', 3, 1);
    if (rc && !envelope_missing(rc)) return rc;
  }
  return 0;
}

bool is_int(double v) { return v == std::floor(v); }
bool is_odd(double v) { return is_int(v) && std::fmod(std::fabs(v), 2.0) == 1.0; }

int power_cut(const BinaryCut &c, const Arg &b, const Arg &e, int y) {
  if (b.variable && e.constant) {
    const double p = e.mid;
    const bool concave = (!is_int(p) && p > 0 && p < 1) || (is_odd(p) && b.hi <= 0);
    if (concave) return tangent_in(c, b, y, 0, true);
    const bool sign_ok = p > 0 || (p < 0 && (b.lo >= 0 || b.hi <= 0));
    const bool convex = sign_ok && ((is_int(p) && !is_odd(p) && p != 0) || (is_odd(p) && b.lo >= 0) ||
                                    (!is_int(p) && !(p > 0 && p < 1) && b.lo >= 0));
    return convex ? tangent_in(c, b, y, 1, true) : 0;
  }
  if (b.constant && e.variable && b.lo > 0) return tangent_in(c, e, y, 1, true);
  return 0;
}

// n / d with both variable and positive: the tangent plane at the point of
// the convex envelope ((n + sqrt(n_lo n_hi)) / (sqrt(n_lo) + sqrt(n_hi)))^2 / d,
// written as a temporary stretch of the atomic model's constraint list and
// taken away again. Other sign cases get no cut (the envelope expression
// holds for positive ranges).
int quotient_plane(const BinaryCut &c, const Arg &n, const Arg &d, int y) {
  if (!(n.lo > 0 && d.lo > 0) || c.tgc[n.var] == 0 || c.tgc[d.var] == 0) return 0;
  if (c.cm == c.a) return 0;  // the cut rows would land behind the temporary stretch
  const double a = std::sqrt(n.lo) * std::sqrt(n.hi), b = std::sqrt(n.lo) + std::sqrt(n.hi);
  const double e = std::pow((c.tgc[n.var] + a) / b, 2) / c.tgc[d.var];
  if (!(e >= c.tgc[y])) return 0;
  Instruction &st = *c.a->instr;
  Equation &con = st.con;
  const int len0 = con.code_len, nums0 = st.nums.count;
  int rc = PushInstruction(con, EP_PUSH_VAR, n.var);
  if (!rc) rc = PushNumber(con, st.nums, a);
  if (!rc) rc = PushInstKode(con, EP_PLUS);
  if (!rc) rc = PushNumber(con, st.nums, b);
  if (!rc) rc = PushInstKode(con, EP_DIVIDE);
  if (!rc) rc = PushNumber(con, st.nums, 2);
  if (!rc) rc = PushInstKode(con, EP_POWER);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, d.var);
  if (!rc) rc = PushInstKode(con, EP_DIVIDE);
  if (!rc) {
    const int vars[2] = {n.var, d.var};
    const double lo[2] = {n.lo, d.lo}, hi[2] = {n.hi, d.hi};
    rc = AddMultiDimTangCuts(c.cm, c.a, 1, len0, con.code_len, c.tgc, y, 2, vars, lo, hi, 1);
  }
  for (int q = len0; q < con.code_len; ++q) con.code[static_cast<size_t>(q)] = 0;
  con.code_len = len0, st.nums.count = nums0;
  return rc;
}

// n / d with a constant numerator of one sign and a divisor of one sign.
int divide_cut(const BinaryCut &c, const Arg &n, const Arg &d, int y) {
  if (n.variable) return quotient_plane(c, n, d, y);
  if (!n.constant || !(n.lo > 0 || n.hi < 0) || !(d.lo >= 0 || d.hi <= 0)) return 0;
  const int sense = (n.lo > 0 && d.lo >= 0) || (n.hi < 0 && d.hi <= 0) ? 1 : 0;
  const double q = n.mid / c.tgc[d.var];
  if (!(sense == 1 ? q >= c.tgc[y] : q <= c.tgc[y])) return 0;
  if (int rc = AddTangCuts(c.cm, c.a, c.list, c.s1, c.p + 1, c.tgc, d.lo, d.hi, y, d.var, sense))
    return rc;
  const double at = c.tgc[y] != 0 ? n.mid / c.tgc[y] : NAN;
  if (at > d.lo && at < d.hi) {
    const double saved = c.tgc[d.var];
    c.tgc[d.var] = at;
    const int rc = AddTangCuts(c.cm, c.a, c.list, c.s1, c.p + 1, c.tgc, d.lo, d.hi, y, d.var, sense);
    c.tgc[d.var] = saved;
    if (rc) return rc;
  }
  if (c.add_deg > 0) {
    const int rc = BuildTangentBnds(c.a, c.cm, y, c.list, d.var, c.s1, d.lo, d.mid, d.hi, c.p + 1,
                                    sense == 1 ? 'G' : 'L', 3, 1);
    if (rc && !envelope_missing(rc)) return rc;
  }
  return 0;
}

int two_arg_cut(const BinaryCut &c, const Arg &u, const Arg &v, int y) {
  int sense = 0;
  if (c.op == EP_LMTD) sense = 0;
  else if (c.op == EP_RLMTD) sense = 1;
  else if (v.lo < 0 && v.hi > 0) return 0;
  else sense = v.lo >= 0 ? 1 : 0;
  bool ok = false;
  const double f = value_at(c, &ok);
  if (ok && (sense == 1 ? c.tgc[y] >= f : c.tgc[y] <= f)) return 0;
  if (u.constant) return AddTangCuts(c.cm, c.a, c.list, c.s1, c.p + 1, c.tgc, v.lo, v.hi, y, v.var, sense);
  if (v.constant) return AddTangCuts(c.cm, c.a, c.list, c.s1, c.p + 1, c.tgc, u.lo, u.hi, y, u.var, sense);
  const int vars[2] = {u.var, v.var};
  const double lo[2] = {u.lo, v.lo}, hi[2] = {u.hi, v.hi};
  return AddMultiDimTangCuts(c.cm, c.a, c.list, c.s1, c.p + 1, c.tgc, y, 2, vars, lo, hi, sense);
}

// PEB: convex in the load and in an integer server count, and 1 from
// A >= 0.99999 X on, so cuts are made only when the whole box lies below
// full load; the unit secant in the servers holds at integer counts only
// (between them the function lies below it), so it needs an integer count.
constexpr double kFullLoad = 0.99999;

int peb_secant(const BinaryCut &c, const Arg &s, int y) {
  const FrameTol tol = frame_tol(c.a, c.list, -1);
  const double saved = c.tgc[s.var];
  const double k = std::floor(saved + tol.flt);
  double f0 = 0, f1 = 0;
  c.tgc[s.var] = k;
  int rc = exec_instruct(c.a, 1, c.list, -1, 0, c.s1, c.p + 1, c.tgc, nullptr, nullptr, &f0, nullptr,
                         nullptr, nullptr, false);
  c.tgc[s.var] = k + 1;
  if (!rc)
    rc = exec_instruct(c.a, 1, c.list, -1, 0, c.s1, c.p + 1, c.tgc, nullptr, nullptr, &f1, nullptr,
                       nullptr, nullptr, false);
  c.tgc[s.var] = saved;
  if (rc) return envelope_missing(rc) ? 0 : rc;
  const double sec = (saved - k) * f1 + (k + 1 - saved) * f0;
  if (!(relax_calc_gap(2, sec, c.tgc[y], tol.flt) > tol.box)) return 0;
  // the secant as a row of the relaxation model's lists and of its linear data
  Instruction &st = *c.cm->instr;
  if (int r = BuildTangentCons(st.con, st.nums, y, s.var, 'G', tol.flt, k, f0, f1 - f0)) return r;
  return AddTangentCons(c.cm, y, s.var, 'G', tol.flt, k, f0, f1 - f0);
}

int peb_cut(const BinaryCut &c, const Arg &a, const Arg &s, int y) {
  if (!(a.hi <= kFullLoad * s.lo)) return 0;
  const VariableTable &v = c.a->instr->vars;
  const bool integer = s.variable && int_type_ok(v.types[static_cast<size_t>(s.var)]);
  if (s.constant) {
    if (!moved(c, a) || c.tgc[a.var] > s.hi) return 0;
    return tangent_in(c, a, y, 1, true);
  }
  const double at = c.tgc[s.var];
  if (!integer || !moved(c, s) || !(s.lo + 1 < at && at < s.hi - 1)) return 0;
  if (a.constant) return at >= a.hi ? peb_secant(c, s, y) : 0;
  if (!(at >= a.lo)) return 0;
  // the load held at its lowest value: the function only falls with it
  VariableTable &vv = c.a->instr->vars;
  const size_t j = static_cast<size_t>(a.var);
  const double sl = vv.lb[j], su = vv.ub[j], sx = vv.start[j], st = c.tgc[a.var];
  vv.lb[j] = vv.ub[j] = vv.start[j] = c.tgc[a.var] = a.lo;
  const int rc = peb_secant(c, s, y);
  vv.lb[j] = sl, vv.ub[j] = su, vv.start[j] = sx, c.tgc[a.var] = st;
  return rc;
}

}  // namespace

int binary_cut(const BinaryCut &c) {
  if (c.list != 0 && c.list != 1) return ZQERR_INTERNAL_ERROR;
  Arg u, v;
  if (int rc = analyse(c, c.s1, c.s2, u)) return rc;
  if (int rc = analyse(c, c.s2, c.p, v)) return rc;
  const bool ok_u = u.constant || u.variable, ok_v = v.constant || v.variable;
  if (!ok_u || !ok_v || (u.constant && v.constant)) return 0;
  if (c.op != EP_PEB && !moved(c, u) && !moved(c, v)) return 0;
  const int y = defined_var(c);
  if (y < 0) return 0;
  switch (c.op) {
    case EP_POWER: return power_cut(c, u, v, y);
    case EP_DIVIDE: return v.variable ? divide_cut(c, u, v, y) : 0;
    case EP_XEXPNAX: case EP_LMTD: case EP_RLMTD: return two_arg_cut(c, u, v, y);
    case EP_PEB: return peb_cut(c, u, v, y);
    default: return 0;
  }
}
