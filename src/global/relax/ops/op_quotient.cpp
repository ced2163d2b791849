// Relaxation of a quotient n/d with a variable-dependent denominator. The
// defining pass separates both operands, folds trivial quotients and
// writes a ratio of two affine forms in one variable as r + K/d. The
// relaxing pass bounds w = u/v: bow cuts of c/v for a constant numerator;
// for a variable one, scaled copies of huge factors, a binary split of a
// denominator through zero, planes through the corners of the box chosen
// by the signs, square-root cuts from w·v = u, and tangent planes of the
// convex underestimator ((u + sqrt(lo hi)) / (sqrt lo + sqrt hi))^2 / v.
// Every row holds at every point of the box with w = u/v.
#include <algorithm>
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/relax/ops/product.h"
#include "global/relax/ops/two_operand.h"
#include "model/model_access.h"

namespace {

const double kTiny = std::nextafter(1e-30, 0.0);  // a denominator this small is zero
// The next double above 1e29, so the strict comparison in plane still admits 1e29 itself.
const double T29 = std::nextafter(1e29, 1e30);

// Working state of one quotient occurrence. In the postfix code the numerator is [s1, s2), the
// denominator is [s2, p) and the divide stands at p. The separation steps fill in u, v and the
// bounds. Later steps may narrow or rescale these in place, so each step must read them from here
// and not from the variable table.
struct Quot {
  ZQmodel *model;
  int list, row, s1, s2, p, level;
  FrameTol tol;
  // Fallback values: DoBDIVRelax replaces big, eps5 and F for each occurrence, and delta when the
  // model carries global-solver parameters.
  double delta = 1.1e-7, F = 1e7, big = 1e10, eps5 = 5e-15;
  bool single = false;  // both operands affine in the one variable `sv`
  int sv = -1;
  // Filled only for a quotient in one variable x: the denominator is gamma + eta·x and the
  // numerator is alpha + beta·x.
  double gamma = 0, eta = 1, alpha = 0, beta = 1;
  // Variable indices of numerator, denominator and result, -1 until known. u stays -1 when the
  // numerator is a number or keeps its code, so rows that mention u must not be built in those
  // cases.
  int u = -1, v = -1, w = -1;
  bool ncon = false, dcon = false;  // constant numerator, denominator
  double nval = 0, dval = 0;        // their values
  double lo_n = 0, hi_n = 0, lo_d = 0, hi_d = 0, lo_w = 0, hi_w = 0;
};

Equation &code_of(Quot &q) { return q.list ? q.model->instr->con : q.model->instr->obj; }
double inside_or_mid(double v, double lo, double hi) {
  return lo <= v && v <= hi ? v : 0.5 * (lo + hi);
}

// The one variable pushed in [s, e), or -1 when there are none or several.
int lone_var(const Equation &eq, int s, int e) {
  // Pushes are counted, not distinct variables: x + x counts two and gives -1, although only x
  // occurs.
  int var = -1, count = 0;
  for (int k = s; k < e; ++k)
    if (eq.code[static_cast<size_t>(k)] == EP_PUSH_VAR) var = eq.code[static_cast<size_t>(++k)], ++count;
  return count == 1 ? var : -1;
}

// Value of code [s, e) with variable j set to t (start value put back).
int value_at(Quot &q, int s, int e, int j, double t, double *out) {
  VariableTable &v = q.model->instr->vars;
  const double saved = v.start[static_cast<size_t>(j)];
  // The evaluation reads the shared start vector, so the trial value is planted there and taken
  // out again before rc is looked at. A failed evaluation therefore leaves the start point
  // unchanged too.
  v.start[static_cast<size_t>(j)] = t;
  const int rc = exec_instruct(q.model, 1, q.list, -1, 0, s, e, v.start.data(), v.lb.data(),
                               v.ub.data(), out, nullptr, nullptr, nullptr, false);
  v.start[static_cast<size_t>(j)] = saved;
  return rc;
}

// Intercept and slope of code [s, e) as an affine form of the variable.
int affine(Quot &q, int s, int e, double *icpt, double *slope) {
  // Two evaluations suffice for an affine form: 3 + 2x gives 3 at 0 and 5 at 1, hence intercept 3
  // and slope 2. For any other form the result would merely be the line through those two points.
  double f0 = 0, f1 = 0;
  if (int rc = value_at(q, s, e, q.sv, 0, &f0)) return rc;
  if (int rc = value_at(q, s, e, q.sv, 1, &f1)) return rc;
  *icpt = f0, *slope = f1 - f0;
  return 0;
}

// A lifted operand: the look-up's variable, or a new one with its defining row.
int lift(Quot &q, int s, int e, double lo, double hi, double value, int *var, double *vlo,
         double *vhi) {
  Instruction &st = *q.model->instr;
  Equation &eq = code_of(q);
  int x = -1;
  double flo = lo, fhi = hi;
  look_up_rpkod(q.model, eq, st.con, st.vars, s, e, -1, &x, &flo, &fhi, nullptr);
  if (x < 0) {
    if (int rc = AddVariable(st.vars, 'C', &x, lo, hi)) return rc;
    st.vars.start[static_cast<size_t>(x)] = value;
    // The defining row is built from the code in [s, e), so it has to be written before that code
    // is overwritten below.
    if (int rc = frame_define(q.model, q.list, s, e, x)) return rc;
    flo = lo, fhi = hi;
  }
  Equation &eq2 = code_of(q);
  // The operand shrinks to a push of x in its first two words. Callers go on using s1, s2 and p
  // unchanged, so the erasure must not shift the words behind it.
  eq2.code[static_cast<size_t>(s)] = EP_PUSH_VAR, eq2.code[static_cast<size_t>(s) + 1] = x;
  EraseExpression(eq2, s + 2, e);
  *var = x, *vlo = flo, *vhi = fhi;
  return 0;
}

bool simple_var(Quot &q, int s, int e, int *x) {
  Equation &eq = code_of(q);
  if (!single_instruction(eq, s, e) || eq.code[static_cast<size_t>(s)] != EP_PUSH_VAR) return false;
  *x = eq.code[static_cast<size_t>(s) + 1];
  return true;
}

// Runs before separate_numerator, which relies on dcon. A fixed denominator becomes a number, a
// bare variable is used as it stands with its bounds from the table, and anything else is lifted
// to a variable of its own.
int separate_denominator(Quot &q, double vd) {
  VariableTable &vars = q.model->instr->vars;
  if (frame_fixed(q.tol, q.lo_d, q.hi_d)) {
    q.dcon = true, q.dval = inside_or_mid(vd, q.lo_d, q.hi_d);
    return frame_fold(q.model, q.list, q.s2, q.p, q.dval);
  }
  int x = -1;
  if (simple_var(q, q.s2, q.p, &x)) {
    q.v = x, q.lo_d = vars.lb[static_cast<size_t>(x)], q.hi_d = vars.ub[static_cast<size_t>(x)];
    q.gamma = 0, q.eta = 1;
    return 0;
  }
  double lo = q.lo_d, hi = q.hi_d;
  // When both operands are on the same side of zero, a denominator end at or near zero is moved
  // out to the tolerance: numerator [1, 4] over denominator [0, 5] gives the range [tol.flt, 5].
  if (q.lo_n >= 0 && lo >= 0 && lo < q.tol.flt) lo = q.tol.flt;
  else if (q.hi_n <= 0 && hi <= 0) hi = std::min(hi, -q.tol.flt);
  // The affine form must be sampled before lift, which replaces the denominator's code by a push
  // of the new variable.
  if (q.single)
    if (int rc = affine(q, q.s2, q.p, &q.gamma, &q.eta)) return rc;
  return lift(q, q.s2, q.p, lo, hi, vd, &q.v, &q.lo_d, &q.hi_d);
}

int separate_numerator(Quot &q, double vn) {
  VariableTable &vars = q.model->instr->vars;
  // A numerator whose range is narrower than the tolerance is treated as a constant, taken at its
  // current value or, if that lies outside the range, at the midpoint.
  if (relax_calc_gap(2, q.hi_n, q.lo_n, q.tol.flt) < q.tol.flt) {
    q.ncon = true, q.nval = inside_or_mid(vn, q.lo_n, q.hi_n);
    return frame_fold(q.model, q.list, q.s1, q.s2, q.nval);
  }
  int x = -1;
  if (!q.single && simple_var(q, q.s1, q.s2, &x)) {
    q.u = x, q.lo_n = vars.lb[static_cast<size_t>(x)], q.hi_n = vars.ub[static_cast<size_t>(x)];
    return 0;
  }
  // For a ratio in one variable only alpha and beta are recorded. The numerator's code is left
  // alone and no u is created, because affine_ratio needs just the coefficients.
  if (q.single && !q.dcon) {
    if (simple_var(q, q.s1, q.s2, &x)) q.alpha = 0, q.beta = 1;
    else if (int rc = affine(q, q.s1, q.s2, &q.alpha, &q.beta)) return rc;
    return 0;
  }
  return lift(q, q.s1, q.s2, q.lo_n, q.hi_n, vn, &q.u, &q.lo_n, &q.hi_n);
}

// r + K/v for a ratio of affine forms: t = K/v, w = r + t.
int affine_ratio(Quot &q, Result &res) {
  // Dividing out the variable part: (3 + 2x)/(1 + x) has r = 2 and K = 3 - 1·2 = 1, so it equals 2
  // + 1/(1 + x); at x = 1 both sides are 2.5.
  const double r = q.beta / q.eta, K = q.alpha - q.gamma * r;
  Instruction &st = *q.model->instr;
  // Proportional forms reduce to a number: (2 + 2x)/(1 + x) gives r = 2 and K = 0.
  if (K == 0) return AddNumber(st.nums, &res.num, r);
  // K/v is monotone while v keeps one sign, so the two ends bound it: K = 1 and v in [2, 4] give
  // 0.5 and 0.25. Their order depends on the signs, hence the min and max below. If v can reach
  // zero, t is left practically free.
  const bool away = q.lo_d > 0 || q.hi_d < 0;
  const double a = away ? K / q.lo_d : -1e30, b = away ? K / q.hi_d : 1e30;
  int t = -1, w = -1;
  if (int rc = AddVariable(st.vars, 'C', &t, std::min(a, b), std::max(a, b))) return rc;
  // Division by this start value is possible because quotient_body has already moved it away from
  // zero.
  const double dv = st.vars.start[static_cast<size_t>(q.v)];
  st.vars.start[static_cast<size_t>(t)] = K / dv;
  RowWriter rw(q.model);
  // K/v - t = 0 is the only nonlinear row. Its numerator is constant, the form that
  // constant_numerator_rows handles; the row for w below is linear.
  if (rw.num(K).var(q.v).op(EP_DIVIDE).var(t).op(EP_MINUS).close('E')) return rw.rc;
  if (int rc = AddVariable(st.vars, 'C', &w, st.vars.lb[static_cast<size_t>(t)] + r,
                           st.vars.ub[static_cast<size_t>(t)] + r))
    return rc;
  st.vars.start[static_cast<size_t>(w)] = r + st.vars.start[static_cast<size_t>(t)];
  if (rw.num(r).var(t).op(EP_PLUS).var(w).op(EP_MINUS).close('E')) return rw.rc;
  res.var = w;
  return 0;
}

// v = [s]·v' for a new v' with the bounds divided by s.
int scaled_copy(Quot &q, int *var, double s, double *lo, double *hi) {
  // The factor s must be positive, or the divided bounds would change order. The index and bounds
  // are replaced in the caller's state, so rows written afterwards speak of the copy: [0, 2e10]
  // with s = 2 becomes [0, 1e10].
  int c = -1;
  if (int rc = AddVariable(q.model->instr->vars, 'C', &c, *lo / s, *hi / s)) return rc;
  RowWriter r(q.model);
  if (r.var(*var).num(s).var(c).op(EP_MULTIPLY).op(EP_MINUS).close('E')) return r.rc;
  *var = c, *lo /= s, *hi /= s;
  return 0;
}

// Brings operands that reach big or more back to a reach of big. Below big nothing happens; beyond
// big·F the quotient gets no rows at all, which is reported through skip.
int scale(Quot &q, bool *skip) {
  const double M = std::max({std::fabs(q.lo_n), std::fabs(q.hi_n), std::fabs(q.lo_d), std::fabs(q.hi_d)});
  if (M < q.big) return 0;
  if (M > q.big * q.F) return *skip = true, 0;
  double su = 1, sv = 1;
  if (std::max(std::fabs(q.lo_n), std::fabs(q.hi_n)) >= q.big) {
    su = std::max(std::fabs(q.lo_n), std::fabs(q.hi_n)) / q.big;
    if (int rc = scaled_copy(q, &q.u, su, &q.lo_n, &q.hi_n)) return rc;
  }
  if (std::max(std::fabs(q.lo_d), std::fabs(q.hi_d)) >= q.big) {
    sv = std::max(std::fabs(q.lo_d), std::fabs(q.hi_d)) / q.big;
    if (int rc = scaled_copy(q, &q.v, sv, &q.lo_d, &q.hi_d)) return rc;
  }
  // From u = su·u' and v = sv·v' follows w = (su/sv)·w', so w needs this factor for w' = u'/v' to
  // hold. With su = 4 and sv = 1, w = 4·w'. The occurrence itself is still replaced by the
  // unscaled w.
  return scaled_copy(q, &q.w, su / sv, &q.lo_w, &q.hi_w);
}

// A denominator through zero: binaries choose its side away from zero;
// returns true when that is all the quotient gets.
int zero_split(Quot &q, bool *done) {
  if (!(q.lo_d <= 0 && 0 <= q.hi_d)) return 0;
  // A split is worthwhile only if the range reaches at least delta on both sides of zero.
  if (q.lo_d <= -q.delta && q.hi_d >= q.delta) {
    *done = true;
    const double N = std::max(std::fabs(q.lo_n), std::fabs(q.hi_n));
    VariableTable &vars = q.model->instr->vars;
    // With |v| >= delta on either side, |w| cannot exceed N/delta.
    vars.lb[static_cast<size_t>(q.w)] = -N / q.delta, vars.ub[static_cast<size_t>(q.w)] = N / q.delta;
    int b1 = -1, b2 = -1;
    if (int rc = AddVariable(vars, 'B', &b1, 0, 1)) return rc;
    if (int rc = AddVariable(vars, 'B', &b2, 0, 1)) return rc;
    RowWriter r(q.model);
    if (r.var(b1).var(b2).op(EP_PLUS).opnd(kProdNumOne).op(EP_MINUS).close('E')) return r.rc;
    // Together the next two rows read lo_d·b2 + delta·b1 <= v <= hi_d·b1 - delta·b2. So b1 = 1
    // gives delta <= v <= hi_d, and b2 = 1 gives lo_d <= v <= -delta.
    r.var(q.v).var(b2).num(q.lo_d).op(EP_MULTIPLY).op(EP_MINUS);
    if (r.var(b1).num(q.delta).op(EP_MULTIPLY).op(EP_MINUS).close('G')) return r.rc;
    r.var(q.v).var(b2).num(-q.delta).op(EP_MULTIPLY).op(EP_MINUS);
    return r.var(b1).num(q.hi_d).op(EP_MULTIPLY).op(EP_MINUS).close('L');
  }
  // One side is shorter than delta and is dropped: [-5, 1e-9] becomes [-5, -delta]. Only the
  // working range changes, not the variable's own bounds, and the steps that follow can count on a
  // denominator of one sign.
  if (q.lo_d <= -q.delta) q.hi_d = -q.delta;
  else q.lo_d = q.delta;
  return 0;
}

// w - a·u + b·v - c {type} 0, when the tested magnitude and bound allow it.
int plane(Quot &q, char type, double a, double b, double c, double tested, double bound) {
  // NaN as the tested magnitude means an unconditional row, as for the midpoint tangents.
  // Otherwise a row with extreme coefficients, or one that divides by a bound closer to zero than
  // delta, is silently left out.
  if (!std::isnan(tested) && !(tested > 1e-29 && tested < T29 && std::fabs(bound) >= q.delta))
    return 0;
  RowWriter r(q.model);
  r.var(q.w).num(a).var(q.u).op(EP_MULTIPLY).op(EP_MINUS).num(b).var(q.v).op(EP_MULTIPLY).op(EP_PLUS);
  return r.num(c).op(EP_MINUS).close(type);
}

// Each row comes from w = h/v - (h - u)/v with h one end of the numerator. The first term is
// replaced by its chord or a tangent in v, the second by its value at one end of v. Which choice
// gives an upper or a lower bound depends on the signs of h and v.
int corner_planes(Quot &q) {
  const double ld = q.lo_d, hd = q.hi_d, ln = q.lo_n, hn = q.hi_n, m = 0.5 * (ld + hd);
  const double none = NAN;
  // After zero_split either ld > 0 or hd < 0, so exactly one of P1 and P2 (upper numerator end)
  // and one of P3 and P4 (lower end) is on.
  const bool P1 = (hd < 0 && hn >= 0) || (ld > 0 && hn < 0), P2 = (hd < 0 && hn < 0) || (ld > 0 && hn >= 0);
  const bool P3 = (hd < 0 && ln >= 0) || (ld > 0 && ln < 0), P4 = (hd < 0 && ln < 0) || (ld > 0 && ln >= 0);
  struct Row { bool on; char t; double a, b, c, q, bound; };
  // Each entry says w {t} a·u - b·v + c. For u in [2, 4] and v in [1, 2], the first P4 row has a =
  // 1, b = 2/(1·2) = 1 and c = 2/2 = 1, so w <= u - v + 1. It is exact at (2, 1), (2, 2) and (4,
  // 1), and gives 3 against a true 2 at (4, 2).
  const Row rows[] = {
      {P1 && std::fabs(hd) >= q.delta, 'L', 1 / hd, hn / (hd * hd), hn / hd, std::fabs(hn / hd), hd},
      {P1 && std::fabs(hd) >= q.delta, 'L', 1 / hd, hn / (ld * ld), 2 * hn / ld - hn / hd, std::fabs(hn * hd / (ld * ld)), hd},
      {P1 && std::fabs(hd) >= q.delta, 'G', 1 / ld, hn / (ld * hd), hn / hd, std::fabs(hn / hd), ld},
      {P2, 'L', 1 / hd, hn / (ld * hd), hn / ld, std::fabs(hn / ld), hd},
      {P2, 'G', 1 / ld, hn / (ld * ld), hn / ld, std::fabs(hn / ld), ld},
      {P2, 'G', 1 / ld, hn / (hd * hd), 2 * hn / hd - hn / ld, std::fabs(hn * ld / (hd * hd)), ld},
      {P2, 'G', 1 / ld, hn / (m * m), 2 * hn / m - hn / ld, none, none},
      {P3, 'L', 1 / ld, ln / (ld * ld), ln / ld, std::fabs(ln / ld), ld},
      {P3, 'L', 1 / ld, ln / (hd * hd), 2 * ln / hd - ln / ld, std::fabs(ln * ld / (hd * hd)), ld},
      {P3, 'G', 1 / hd, ln / (ld * hd), ln / ld, std::fabs(ln / ld), hd},
      {P4, 'L', 1 / ld, ln / (ld * hd), ln / hd, std::fabs(ln / hd), ld},
      {P4, 'G', 1 / hd, ln / (hd * hd), ln / hd, std::fabs(ln / hd), hd},
      {P4, 'G', 1 / hd, ln / (ld * ld), 2 * ln / ld - ln / hd, std::fabs(ln * hd / (ld * ld)), hd},
      {P4, 'G', 1 / hd, ln / (m * m), 2 * ln / m - ln / hd, none, none},
  };
  for (const Row &r : rows)
    if (r.on)
      if (int rc = plane(q, r.t, r.a, r.b, r.c, r.q, r.bound)) return rc;
  return 0;
}

// σ·(k·w ± v) - c1 ∓ c2·u >= 0 from k·w·v = k·u and 2 sqrt(t) over its chord.
int sqrt_cut(Quot &q, double k, bool minus_v, double sigma, double A, double B) {
  // For nonnegative factors, k·w + v >= 2·sqrt(k·w·v) = 2·sqrt(k·u). With minus_v the factors are
  // k·w and -v and the root is taken of -k·u. A negative sigma turns two nonpositive factors
  // positive.
  RowWriter r(q.model);
  r.num(k).var(q.w).op(EP_MULTIPLY).var(q.v).op(minus_v ? EP_MINUS : EP_PLUS);
  if (sigma < 0) r.op(EP_NEGATE);
  if (B - A >= q.tol.box) {
    // The root is concave, so its chord over [A, B] lies below it and keeps the row valid. With k
    // = 1 and u in [1, 4], c1 = 4/3 and c2 = 2/3: the right side is 2 at u = 1 and 4 at u = 4,
    // equal to 2·sqrt(u) at both ends.
    const double c1 = 2 * (B * std::sqrt(A) - A * std::sqrt(B)) / (B - A);
    const double c2 = 2 * k * (std::sqrt(B) - std::sqrt(A)) / (B - A);
    r.num(c1).op(EP_MINUS).num(c2).var(q.u).op(EP_MULTIPLY).op(minus_v ? EP_PLUS : EP_MINUS);
  } else {
    // Over a very narrow range the chord would divide by almost nothing; the root at the smaller
    // end is a valid constant bound instead.
    r.num(2 * std::sqrt(std::min(A, B))).op(EP_MINUS);
  }
  return r.close('G');
}

int sqrt_cuts(Quot &q) {
  double val = 0, lo = 0, hi = 0;
  if (int rc = frame_range(q.model, q.list, q.s1, q.p + 1, &val, &lo, &hi)) return rc;
  // Any positive k gives a valid cut. This one makes k·w about as wide as v: widths 10 for v and 2
  // for w give k = 5. The clamp keeps k finite when w has no width.
  const double k = std::min(1 / q.tol.box, std::max(q.tol.box, std::fabs(q.hi_d - q.lo_d) /
                                                                   std::fabs(q.hi_w - q.lo_w)));
  const double d = q.delta, flt = q.tol.flt;
  if (q.lo_n >= 0 && ((q.lo_w >= 0 && q.lo_d >= d) || (q.hi_w <= 0 && q.hi_d <= -d))) {
    const double sigma = q.hi_w <= 0 && q.hi_d <= 0 ? -1 : 1;
    if (int rc = sqrt_cut(q, k, false, sigma, k * q.lo_n, k * q.hi_n)) return rc;
  }
  if (q.hi_n <= 0 && ((q.lo_w >= 0 && q.hi_d <= -flt) || (q.hi_w <= 0 && q.hi_d >= flt))) {
    const double sigma = q.hi_w <= 0 && q.lo_d >= 0 ? -1 : 1;
    // Negating a nonpositive numerator swaps its ends, so -k·hi_n is the lower one and both
    // arguments of the root are nonnegative.
    if (int rc = sqrt_cut(q, k, true, sigma, -k * q.hi_n, -k * q.lo_n)) return rc;
  }
  return 0;
}

// Moves a start value strictly inside its range (the midpoint at or beyond a bound).
void strictly_inside(VariableTable &v, int j, double lo, double hi) {
  double &x = v.start[static_cast<size_t>(j)];
  if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
}

// Needs numerator and denominator both strictly on one side of zero. The start values of u and v
// are moved for the duration of the call, so every exit after that must go through restore.
int tangent_step(Quot &q) {
  const double ln = q.lo_n, hn = q.hi_n, ld = q.lo_d, hd = q.hi_d;
  if (!((ln > 0 || hn < 0) && (ld > 0 || hd < 0))) return 0;
  Instruction &st = *q.model->instr;
  VariableTable &vars = st.vars;
  const double su = vars.start[static_cast<size_t>(q.u)], sv = vars.start[static_cast<size_t>(q.v)];
  auto restore = [&] {
    vars.start[static_cast<size_t>(q.u)] = su, vars.start[static_cast<size_t>(q.v)] = sv;
  };
  strictly_inside(vars, q.u, ln, hn), strictly_inside(vars, q.v, ld, hd);
  if (vars.start[static_cast<size_t>(q.u)] == 0 || vars.start[static_cast<size_t>(q.v)] == 0)
    return restore(), 0;
  const double a = std::sqrt(std::fabs(ln)), b = std::sqrt(std::fabs(hn));
  // The function is written temporarily at the end of the constraint code because the cut builder
  // reads it as a code range. c0 and c1 mark its words, and c1 must be taken before the cuts
  // append theirs.
  const int c0 = st.con.code_len;
  RowWriter r(q.model);
  // For a positive numerator the squared term equals u at both ends and is convex between them, so
  // it never exceeds u there. For u in [1, 4] it is ((u + 2)/3)^2: 1 at 1, 4 at 4, and 2.25 at
  // 2.5.
  r.var(q.u).num(a * b).op(EP_PLUS).num(a + b).op(EP_DIVIDE).num(2).op(EP_POWER).var(q.v).op(EP_DIVIDE);
  if (hn <= 0) r.op(EP_NEGATE);
  if (r.rc) return restore(), r.rc;
  const int c1 = st.con.code_len;
  const int uv[2] = {q.u, q.v};
  const double lower[2] = {ln, ld}, upper[2] = {hn, hd};
  const int sense = (ln > 0 && ld > 0) || (hn < 0 && hd < 0) ? 1 : 0;
  int rc = BuildMultiDimTangentCuts(q.model, 1, c0, c1, vars.start.data(), q.w, 2, uv, lower, upper,
                                    sense);
  // The function's words stay as no-ops in front of the rows that follow.
  for (int k = c0; k < c1; ++k) st.con.code[static_cast<size_t>(k)] = 0;
  restore();
  // A code that envelope_missing accepts means that no cuts were built; the rows written earlier
  // stand and the relaxation goes on.
  return envelope_missing(rc) ? 0 : rc;
}

int final_step(Quot &q) {
  // tangent_step refuses a numerator range that touches zero, so a zero end is moved by 1e-10: [0,
  // 4] is treated as [1e-10, 4].
  if (q.lo_n == 0 && q.hi_n >= 1e-10) q.lo_n = 1e-10;
  if (q.hi_n == 0 && q.lo_n <= -1e-10) q.hi_n = -1e-10;
  // A numerator that is still wide gets tangent planes in u and v. A narrow one of known sign is
  // handled below as a curve in v alone.
  if (relax_calc_gap(2, q.hi_n, q.lo_n, q.tol.flt) >= q.tol.flt) return tangent_step(q);
  if (!(q.lo_n > 0 || q.hi_n < 0) || !(q.lo_d >= 0 || q.hi_d <= 0)) return tangent_step(q);
  VariableTable &vars = q.model->instr->vars;
  const double su = vars.start[static_cast<size_t>(q.u)], sv = vars.start[static_cast<size_t>(q.v)];
  strictly_inside(vars, q.u, q.lo_n, q.hi_n), strictly_inside(vars, q.v, q.lo_d, q.hi_d);
  // u/v is convex in v when both have the same sign and concave when the signs differ.
  const bool convex = (q.lo_n > 0 && q.lo_d >= 0) || (q.hi_n < 0 && q.hi_d <= 0);
  int rc = relax_hooks_table().bow_cuts(q.model, q.w, q.list, q.v, q.s1, q.p + 1, q.tol.box, q.lo_d,
                                        q.hi_d, 1, convex ? 1 : 0, 1);
  vars.start[static_cast<size_t>(q.u)] = su, vars.start[static_cast<size_t>(q.v)] = sv;
  return envelope_missing(rc) ? 0 : rc;
}

int constant_numerator_rows(Quot &q) {
  const double c = q.nval, ld = q.lo_d, hd = q.hi_d, F = q.F, d = q.delta;
  // No cuts when the denominator has zero inside its range or lies wholly beyond F in magnitude.
  if ((ld < 0 && 0 < hd) || ld > F || hd < -F) return 0;
  double lo = 0, hi = 0;
  bool secant = false, convex = false;
  // The curve is followed only for |v| between delta and F. The chord is requested only if this
  // clipping removed nothing, since a chord over part of the range need not bound the curve on the
  // rest. For v in [0, 10], lo becomes delta and secant is false.
  if (ld >= 0) lo = std::max(ld, d), hi = std::min(hd, F), secant = ld >= d && hd <= F, convex = c >= 0;
  else lo = std::max(ld, -F), hi = std::min(hd, -d), secant = ld >= -F && hd <= -d, convex = c < 0;
  const int rc = relax_hooks_table().bow_cuts(q.model, q.w, q.list, q.v, q.s1, q.p + 1, q.tol.box, lo,
                                              hi, secant ? 1 : 0, convex ? 1 : 0, 1);
  return envelope_missing(rc) ? 0 : rc;
}

// The order matters: scale replaces the variables, zero_split then fixes the denominator's sign,
// and the row builders rely on both. Nothing is written at the bounds-only level or for a
// denominator narrower than the box tolerance.
int relax_rows(Quot &q) {
  if (reduced_level(q.level) == 3 || !(q.hi_d - q.lo_d > q.tol.box)) return 0;
  VariableTable &vars = q.model->instr->vars;
  q.lo_w = vars.lb[static_cast<size_t>(q.w)], q.hi_w = vars.ub[static_cast<size_t>(q.w)];
  if ((q.lo_n == 0 && q.hi_n == 0) || (q.lo_w == 0 && q.hi_w == 0)) {
    vars.lb[static_cast<size_t>(q.w)] = vars.ub[static_cast<size_t>(q.w)] = 0;
    return 0;
  }
  // Must leave before scale, since a constant numerator has no variable u.
  if (q.ncon) return constant_numerator_rows(q);
  bool skip = false, done = false;
  if (int rc = scale(q, &skip)) return rc;
  if (skip) return 0;
  if (int rc = zero_split(q, &done)) return rc;
  if (done) return 0;
  if (int rc = corner_planes(q)) return rc;
  if (int rc = sqrt_cuts(q)) return rc;
  return final_step(q);
}

// The quotient's result after separation: a number, or w (with its rows).
int quotient_body(Quot &q, Result &res) {
  Instruction &st = *q.model->instr;
  if (q.dcon) {
    if (!q.ncon) return 1;  // a linear term: the quotient stays
    // Division by a practically zero constant gives 1e30 with the sign of the product, so 5 over 0
    // gives 1e30. Ordinary quotients are clamped to the same limits.
    double val = std::fabs(q.dval) < kTiny ? (q.dval * q.nval >= 0 ? 1e30 : -1e30) : q.nval / q.dval;
    return AddNumber(st.nums, &res.num, std::clamp(val, -1e30, 1e30));
  }
  double &sv = st.vars.start[static_cast<size_t>(q.v)];
  // Keeps later evaluations at the start point from dividing by zero. The change stays in the
  // variable table, and an exact zero goes to the negative side.
  if (std::fabs(sv) < q.eps5) sv = sv <= 0 ? -q.eps5 : q.eps5;
  if (!q.ncon && !q.single && q.u == q.v) return res.num = -6, 0;
  // Taken before frame_result, so no result variable is made for the quotient as a whole.
  if (q.single && !q.ncon && q.level == kLevelDefine) return affine_ratio(q, res);
  if (int rc = frame_result(q.model, q.list, q.row, q.s1, q.p, res)) return rc;
  if (res.var < 0) return 0;
  // A result variable that was found already has its defining row; writing another would duplicate
  // it.
  if (q.level == kLevelDefine) return res.found ? 0 : frame_define(q.model, q.list, q.s1, q.p + 1, res.var);
  if (q.single && !q.ncon) return 0;  // the numerator kept its code: no rows on it
  q.w = res.var;
  return relax_rows(q);
}

// Zero numerators and zero denominators: true when the result is decided.
int degenerate(Quot &q, Result &res, bool *decided) {
  *decided = true;
  // Tested before the denominator, so 0/0 is answered like 0/d.
  if (q.lo_n == 0 && q.hi_n == 0) return res.num = -8, 0;
  if (q.lo_d > -kTiny && q.hi_d < kTiny) {
    if (q.lo_n >= 0) return res.num = -3, 0;
    // A numerator such as [-2, 3] over zero can go either way, so the result is a new free
    // variable without a defining row.
    if (q.lo_n < 0 && 0 < q.hi_n) return AddVariable(q.model->instr->vars, 'C', &res.var, -1e30, 1e30);
    return AddNumber(q.model->instr->nums, &res.num, -1e30);
  }
  *decided = false;
  return 0;
}

int DoBDIVRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level) {
  TwoOperandFrame f;
  if (!two_operand_begin(model, list, p, stack, top, level, 2, f)) return 0;
  const int i1 = f.i1, s1 = f.s1, s2 = f.s2;
  auto fail = [&](int rc) { return f.fail(model, stack, rc); };
  Instruction &st = *model->instr;
  Quot q{model, list, row, s1, s2, p, level, frame_tol(model, list, row)};
  // Just above the bound limit, so a bound exactly at the limit is not yet scaled.
  q.big = (1 + q.tol.flt) * q.tol.bndlim;
  q.eps5 = nums_numval(st.nums, st.reserved, -5);
  double feastol = 1e-7;
  model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
  q.F = 1 / feastol;
  if (const GOPPam *g = model->GOPPam_) q.delta = 1.1 * g->gop_deltatol;
  // Looked at only in the defining pass and before separation, which rewrites the operands' code.
  if (level == kLevelDefine) {
    const int a = lone_var(code_of(q), s1, s2), b = lone_var(code_of(q), s2, p);
    q.single = a >= 0 && a == b, q.sv = a;
  }
  double vn = 0, vd = 0;
  // Both ranges are needed before either operand is separated, because separate_denominator uses
  // the numerator's sign.
  if (int rc = frame_range(model, list, s1, s2, &vn, &q.lo_n, &q.hi_n)) return fail(rc);
  if (int rc = frame_range(model, list, s2, p, &vd, &q.lo_d, &q.hi_d)) return fail(rc);
  Result res;
  bool decided = false;
  if (int rc = degenerate(q, res, &decided)) return fail(rc);
  if (!decided) {
    if (int rc = separate_denominator(q, vd)) return fail(rc);
    if (int rc = separate_numerator(q, vn)) return fail(rc);
    const int rc = quotient_body(q, res);
    // Here 1 is a signal, not an error. By now the denominator has been folded to a number, so the
    // term is marked on the stack and left in the row without a replacement.
    if (rc == 1) {  // the numerator over a number: a linear term stays in the row
      stack.mark[static_cast<size_t>(i1)] = 1;
      return 0;
    }
    if (rc) return fail(rc);
  }
  frame_replace(model, list, row, s1, p, res, stack, i1);
  return 0;
}

const relax_member kMembers[] = {{EP_DIVIDE, nullptr, DoBDIVRelax, nullptr}};

}  // namespace

const relax_member *relax_ops_quotient(int *count) {
  *count = 1;
  return kMembers;
}
