// Selection and list operators built on the counted-operator scheme:
// conditional sum (SUMIF), table lookup (VLOOKUP), the inverse of a
// discrete distribution given by weights and values (MULTINV, MLTNMINV),
// the sum of products (SUMPROD), the application's user function (USER)
// and the seeded random number (RAND). Each computes its value and partials
// over all its operands in one place, so the forward, reverse and
// second-order kinds see one consistent function; the comparisons inside
// SUMIF are differentiated through EQUAL's smooth substitute, a lookup by
// its selected result only, an inverse by the slope of the piecewise-linear
// curve through its cumulative weights. Ranges of SUMIF and VLOOKUP follow
// the comparisons, selections, products and sums they are made of.
#include <cmath>
#include <vector>

#include "env/param_records.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "instruct/convexity.h"
#include "instruct/exec_ops.h"
#include "instruct/smooth.h"

namespace {

// Partials of one list operator over n operands (store scratch).
struct ListResult {
  double f = 0;
  std::vector<double> &g;  // [n]
  std::vector<double> &h;  // [n * n]
  bool has_h = true;       // second partials known (zero unless set)
  int domain = 0;          // violations to count
};

int read_word(const int *code, int *pc, int end, int *w) {
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  *w = code[++*pc];
  return 0;
}

// Ranges of the composed operators, as their comparisons, selections,
// products and sums give them. SUMIF: the sum of [ai = c] * bi.
void sumif_range(Instruction &st, int p, int h, double *lo, double *hi) {
  double sl = 0, sh = 0;
  for (int i = 1; i <= h; ++i) {
    double el, eh, ml, mh;
    IntervalEqual(&el, &eh, st.lower[p + i], st.upper[p + i], st.lower[p], st.upper[p]);
    IntervalMultiply(&ml, &mh, el, eh, st.lower[p + h + i], st.upper[p + h + i]);
    IntervalPlus(&sl, &sh, sl, sh, ml, mh);
  }
  *lo = sl, *hi = sh;
}

// VLOOKUP: the chain of selections from the last key down to the first,
// the not-found value 1e30 where the chain ends without a match.
void vlookup_range(ExecState &s, int p, int h, int mode, double *lo, double *hi) {
  const Instruction &st = *s.st;
  const double tol = s.model->GOPPam_ ? s.model->GOPPam_->gop_deltatol : 1e-30;
  const double *l = st.lower.data(), *u = st.upper.data();
  const int x = p, r0 = p + h;  // result i at r0 + i
  double rl = 0, rh = 0;        // R(i + 1)
  for (int i = h; i >= 1; --i) {
    double cl, ch, tl, th, fl, fh;
    if (mode == 1) {
      IntervalLthan(&cl, &ch, l[x], u[x], l[p + i], u[p + i]);
      tl = i > 1 ? l[r0 + i - 1] : 1e30, th = i > 1 ? u[r0 + i - 1] : 1e30;
      fl = i == h ? l[r0 + h] : rl, fh = i == h ? u[r0 + h] : rh;
    } else {
      IntervalEqual(&cl, &ch, l[x], u[x], l[p + i], u[p + i]);
      tl = l[r0 + i], th = u[r0 + i];
      fl = i == h ? 1e30 : rl, fh = i == h ? 1e30 : rh;
    }
    IntervalIf(&tol, &rl, &rh, cl, ch, tl, th, fl, fh);
  }
  *lo = rl, *hi = rh;
}

// Counts, derivative work and value of a list result at p over n operands.
int finish_list(ExecState &s, int op, int p, int n, ListResult &r) {
  Instruction &st = *s.st;
  fold_counts(s, p, n, op);
  st.err[p] += r.domain;
  std::vector<int> &slots = st.dw.op_slots;
  slots.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) slots[static_cast<size_t>(k)] = p + k;
  if (int rc = apply_partials_n(s, slots.data(), n, r.f, r.g.data(),
                                r.has_h ? r.h.data() : nullptr, nullptr, r.domain != 0))
    return rc;
  st.value[p] = r.f;
  if (s.kind == kKindForms) st.conv[p] = kConvConstant;
  if (s.range >= 0) st.lower[p] = -1e30, st.upper[p] = 1e30;
  s.top = p;
  return 0;
}

ListResult scratch(Instruction &st, int n) {
  st.dw.op_g.assign(static_cast<size_t>(n), 0.0);
  st.dw.op_h.assign(static_cast<size_t>(n) * n, 0.0);
  return ListResult{0.0, st.dw.op_g, st.dw.op_h};
}

// Keeps slot `keep`'s forms in p as the result; frees every other slot's.
void select_forms(ExecState &s, int p, int n, int keep) {
  Instruction &st = *s.st;
  const int lf = st.lf[keep], qf = st.qf[keep], conv = st.conv[keep];
  const double v = st.value[keep];
  st.lf[keep] = st.qf[keep] = -1;
  for (int k = p; k < p + n; ++k) {
    FreeLF(st.lf[k], st.pool), FreeQF(&st.qf[k], st.pool);
    st.lf[k] = -1;
  }
  fold_counts(s, p, n, EP_IF);
  st.lf[p] = lf, st.qf[p] = qf, st.conv[p] = conv, st.value[p] = v;
  s.top = p;
}

// ---- SUMIF -------------------------------------------------------------------------
int exec_sumif(ExecState &s, const int *code, int *pc, int end) {
  int h = 0;
  if (int rc = read_word(code, pc, end, &h)) return rc;
  if (h < 1 || 2 * h + 1 > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int n = 2 * h + 1, p = s.top - n + 1;
  const double eps = st.reserved[4];
  if (s.kind == kKindForms && any_form(s, p, n)) {
    if (any_form(s, p, h + 1)) return s.top = p, classify_nonlinear(s, EP_SUMIF, p, n);
    // Constant comparisons: the selected weights are summed as SUM does.
    for (int i = 1; i <= h; ++i) {
      const int b = p + h + i;
      if (!compare_values(EP_EQUAL, st.value[p + i], st.value[p], eps)) {
        FreeLF(st.lf[b], st.pool), FreeQF(&st.qf[b], st.pool);
        st.lf[b] = -1, st.value[b] = 0.0, st.conv[b] = kConvConstant;
      }
      st.value[p + i] = 0.0;
    }
    st.value[p] = 0.0;
    return n <= 999 ? execute_sum_0(s, n) : execute_sum_1(s, n);
  }
  double rlo = -1e30, rhi = 1e30;
  if (s.range >= 0) sumif_range(st, p, h, &rlo, &rhi);
  if (s.kind < 0) {
    if (s.range >= 0) st.lower[p] = rlo, st.upper[p] = rhi;
    return s.top = p, 0;
  }
  ListResult r = scratch(st, n);
  const double c = st.value[p];
  for (int i = 1; i <= h; ++i) {
    const double a = st.value[p + i], b = st.value[p + h + i];
    double sm[3];
    bump_smooth(a - c, sm);
    const double e = compare_values(EP_EQUAL, a, c, eps);
    r.f += e * b;
    const int ia = i, ib = h + i;
    r.g[ia] = b * sm[0], r.g[ib] = e, r.g[0] -= b * sm[0];
    r.h[ia * n + ia] = b * sm[1], r.h[0] += b * sm[1];
    r.h[ia * n] = r.h[ia] = -b * sm[1];
    r.h[ia * n + ib] = r.h[ib * n + ia] = sm[0];
    r.h[ib] = r.h[ib * n] = -sm[0];
  }
  const int rc = finish_list(s, EP_SUMIF, p, n, r);
  if (s.range >= 0) st.lower[p] = rlo, st.upper[p] = rhi;
  return rc;
}

// ---- VLOOKUP -----------------------------------------------------------------------
// The result's slot among x, keys, results; -1 when nothing is found.
int lookup(const Instruction &st, int p, int h, int mode) {
  const double x = st.value[p], eps = st.reserved[4];
  if (mode == 0) {
    for (int i = 1; i <= h; ++i)
      if (compare_values(EP_EQUAL, x, st.value[p + i], eps)) return p + h + i;
    return -1;
  }
  if (h == 0 || compare_values(EP_LTHAN, x, st.value[p + 1], eps)) return -1;
  for (int i = 2; i <= h; ++i)
    if (compare_values(EP_LTHAN, x, st.value[p + i], eps)) return p + h + i - 1;
  return p + 2 * h;
}

int exec_vlookup(ExecState &s, const int *code, int *pc, int end) {
  int h = 0, mode = 0;
  if (int rc = read_word(code, pc, end, &h)) return rc;
  if (int rc = read_word(code, pc, end, &mode)) return rc;
  if (h < 0 || (mode != 0 && mode != 1) || 2 * h + 1 > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int n = 2 * h + 1, p = s.top - n + 1;
  if (h == 0) return 0;
  if (s.kind == kKindForms && any_form(s, p, n)) {
    if (any_form(s, p, h + 1)) return s.top = p, classify_nonlinear(s, EP_VLOOKUP, p, n);
    const int k = lookup(st, p, h, mode);
    if (k >= 0) return select_forms(s, p, n, k), 0;
    select_forms(s, p, n, p + 1);  // keys are constants: nothing of a form is kept
    st.value[p] = 1e30;
    return 0;
  }
  double rlo = -1e30, rhi = 1e30;
  if (s.range >= 0) vlookup_range(s, p, h, mode, &rlo, &rhi);
  if (s.kind < 0) {
    if (s.range >= 0) st.lower[p] = rlo, st.upper[p] = rhi;
    return s.top = p, 0;
  }
  ListResult r = scratch(st, n);
  const int k = lookup(st, p, h, mode);
  if (k < 0) {
    r.f = 1e30;
    r.domain = s.kind == kKindValue && s.range < 0 ? 1 : 0;
  } else {
    r.f = st.value[k], r.g[static_cast<size_t>(k - p)] = 1.0;
  }
  const int rc = finish_list(s, EP_VLOOKUP, p, n, r);
  if (s.range >= 0) st.lower[p] = rlo, st.upper[p] = rhi;
  return rc;
}

// ---- MULTINV and MLTNMINV ------------------------------------------------------------
int exec_multinv(ExecState &s, int op, const int *code, int *pc, int end) {
  int n = 0;
  if (int rc = read_word(code, pc, end, &n)) return rc;
  if (n < 5 || n % 2 == 0 || n > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int m = (n - 1) / 2, p = s.top - n + 1;
  if (s.kind == kKindForms && any_form(s, p, n)) return s.top = p, classify_nonlinear(s, op, p, n);
  if (s.kind < 0) {
    if (s.range >= 0) st.lower[p] = -1e30, st.upper[p] = 1e30;
    return s.top = p, 0;
  }
  const int ip = op == EP_MULTINV ? 0 : n - 1, w0 = op == EP_MULTINV ? 1 : 0, y0 = w0 + m;
  const double prob = st.value[p + ip];
  ListResult r = scratch(st, n);
  if (prob < 0 || prob > 1) {
    r.f = 1e30, r.domain = 1, r.g[ip] = 1e30;
    return finish_list(s, op, p, n, r);
  }
  auto w = [&](int k) { return st.value[p + w0 + k]; };
  auto y = [&](int k) { return st.value[p + y0 + k]; };
  // p = 0 takes the first value, with the slope of the first step.
  double cum = 0, slope = (y(1) - y(0)) / w(1), cand = y(0);
  for (int k = 0; k < m && prob > cum; ++k) {
    cum += w(k), cand = y(k);
    slope = k == 0 ? (y(1) - y(0)) / w(1) : (y(k) - y(k - 1)) / w(k);
  }
  r.f = cand, r.g[ip] = slope;
  return finish_list(s, op, p, n, r);
}

// ---- SUMPROD -----------------------------------------------------------------------
// One stack slot as form analysis sees it.
struct SlotCopy {
  double value, lower, upper;  // constant part and range
  int err, strk, lf, qf, conv; // counts, string kind, forms, convexity
};

SlotCopy copy_slot(const Instruction &st, int i) {
  return {st.value[i], st.lower[i], st.upper[i], st.err[i], st.strk[i], st.lf[i], st.qf[i], st.conv[i]};
}

void put_slot(Instruction &st, int i, const SlotCopy &c) {
  st.value[i] = c.value, st.lower[i] = c.lower, st.upper[i] = c.upper, st.err[i] = c.err;
  st.strk[i] = c.strk, st.lf[i] = c.lf, st.qf[i] = c.qf, st.conv[i] = c.conv;
}

// Form analysis of SUMPROD over k vectors of length h: the factors of each
// position are brought together and multiplied by MULTIPLY's rules (so two
// linear factors make a quadratic term), from the last position down so that
// every slot not yet worked on lies below the top; the h products are then
// summed as SUM does.
int sumprod_forms(ExecState &s, int p, int h, int k) {
  Instruction &st = *s.st;
  const int n = h * k;
  std::vector<SlotCopy> tmp;
  try {
    tmp.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < n; ++i) tmp[static_cast<size_t>(i)] = copy_slot(st, p + i);
  for (int j = 0; j < h; ++j)
    for (int v = 0; v < k; ++v) put_slot(st, p + j * k + v, tmp[static_cast<size_t>(j + v * h)]);
  for (int j = h - 1; j >= 0; --j) {
    s.top = p + j * k + k - 1;
    for (int v = 1; v < k; ++v) {
      --s.top;
      if (int rc = execute_multiply(s, s.top, s.top + 1)) return rc;
    }
  }
  // Product j sits at p + j k; moving them up in order never overwrites one
  // not yet moved.
  for (int j = 1; j < h; ++j) put_slot(st, p + j, copy_slot(st, p + j * k));
  s.top = p + h - 1;
  return h <= 999 ? execute_sum_0(s, h) : execute_sum_1(s, h);
}

int exec_sumprod(ExecState &s, const int *code, int *pc, int end) {
  int h = 0, k = 0;
  if (int rc = read_word(code, pc, end, &h)) return rc;
  if (int rc = read_word(code, pc, end, &k)) return rc;
  if (h < 1 || k < 1 || static_cast<long long>(h) * k > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  const int n = h * k, p = s.top - n + 1;
  if (s.kind == kKindForms && any_form(s, p, n)) return sumprod_forms(s, p, h, k);
  if (s.kind < 0) {
    if (s.range >= 0) st.lower[p] = -1e30, st.upper[p] = 1e30;
    return s.top = p, 0;
  }
  ListResult r = scratch(st, n);
  for (int j = 0; j < h; ++j) {
    double prod = 1;
    for (int v = 0; v < k; ++v) prod *= st.value[p + j + v * h];
    r.f += prod;
    for (int a = 0; a < k; ++a) {
      const int ia = j + a * h;
      double ga = 1;
      for (int v = 0; v < k; ++v)
        if (v != a) ga *= st.value[p + j + v * h];
      r.g[static_cast<size_t>(ia)] = ga;
      for (int b = 0; b < k; ++b) {
        if (b == a) continue;
        double gab = 1;
        for (int v = 0; v < k; ++v)
          if (v != a && v != b) gab *= st.value[p + j + v * h];
        r.h[static_cast<size_t>(ia) * n + j + b * h] = gab;
      }
    }
  }
  return finish_list(s, EP_SUMPROD, p, n, r);
}

// ---- USER --------------------------------------------------------------------------
// The user function on a copy of its arguments; 1e30 and a count on failure.
int exec_user(ExecState &s, const int *code, int *pc, int end) {
  auto fn = reinterpret_cast<ZQ_USER_FUNC>(s.model->cb_userinstruct);
  int n = 0;
  if (int rc = read_word(code, pc, end, &n)) return rc;
  if (n < 0 || n > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  if (n == 0) {
    // No operand: the result is pushed as a new entry.
    const double zero = 0.0;
    if (int rc = execute_pushnum(s, 1, nullptr, nullptr, 0, &zero)) return rc;
    n = 1;
  }
  Instruction &st = *s.st;
  const int p = s.top - n + 1;
  const bool pushed = code[*pc] == 0;
  // Classifying a row needs no function; computing a value does.
  if (s.kind == kKindForms && any_form(s, p, n)) {
    // The result keeps the first argument's count and is a number.
    const int own = st.err[p];
    s.top = p;
    if (int rc = classify_nonlinear(s, EP_USER, p, n)) return rc;
    st.err[p] = own, st.strk[p] = 0;
    return 0;
  }
  if (!fn) return ZQERR_USER_FUNCTION_NOT_SET;
  if (s.kind < 0) {
    if (s.range >= 0) st.lower[p] = -1e30, st.upper[p] = 1e30;
    return s.top = p, 0;
  }
  std::vector<double> args(st.value.begin() + p, st.value.begin() + p + n);
  const int nargs = pushed ? 0 : n;
  ListResult r = scratch(st, n);
  double f0 = 0;
  const int s0 = fn(s.model, nargs, args.data(), s.model->cb_userinstruct_data, &f0);
  if (s0 != 0) {
    r.f = 1e30, r.domain = 1;
  } else {
    r.f = f0;
  }
  if (s0 == 0 && (s.kind == kKindDeriv || s.kind == kKindSecond)) {
    double step = 5e-7;
    if (s.model->NLPPam_) step = s.model->NLPPam_->nlp_pstep_finitediff;
    for (int k = 0; k < nargs; ++k) {
      if (is_forward(s) && st.deriv[p + k] == 0.0) continue;
      const double keep = args[static_cast<size_t>(k)];
      double fp = 0, fm = 0;
      args[static_cast<size_t>(k)] = keep + step;
      const int sp = fn(s.model, nargs, args.data(), s.model->cb_userinstruct_data, &fp);
      args[static_cast<size_t>(k)] = keep - step;
      const int sm = fn(s.model, nargs, args.data(), s.model->cb_userinstruct_data, &fm);
      args[static_cast<size_t>(k)] = keep;
      r.g[static_cast<size_t>(k)] = sp == 0 && sm == 0 ? (fp - fm) * 0.5 / step
                                    : sp == 0          ? (fp - f0) / step
                                    : sm == 0          ? (f0 - fm) / step
                                                       : 0.0;
    }
  }
  r.has_h = false;
  const int rc = finish_list(s, EP_USER, p, n, r);
  if (s0 != 0) st.err[p] = 1;  // the failure alone counts, whatever the arguments carried
  st.strk[p] = 0;
  return rc;
}

int rule_rand(ExecState &s, int, const double *x, int, PointResult &r) {
  double seed = x[0];
  if (int rc = CalcRand(s.kind, &seed, &r.f)) return rc;
  r.flat = true;  // a constant: no derivative in any kind
  return 0;
}

int range_open(ExecState &s, int, int p, int) {
  s.st->lower[p] = -1e30, s.st->upper[p] = 1e30;
  return 0;
}

}  // namespace

bool exec_lookup(ExecState &s, int op, const int *code, int *pc, int end, int *rc) {
  switch (op) {
    case EP_SUMIF: *rc = exec_sumif(s, code, pc, end); return true;
    case EP_VLOOKUP: *rc = exec_vlookup(s, code, pc, end); return true;
    case EP_MULTINV:
    case EP_MLTNMINV: *rc = exec_multinv(s, op, code, pc, end); return true;
    case EP_SUMPROD: *rc = exec_sumprod(s, code, pc, end); return true;
    case EP_USER: *rc = exec_user(s, code, pc, end); return true;
    case EP_RAND: *rc = exec_fixed(s, op, 1, rule_rand, range_open); return true;
    default: return false;
  }
}
