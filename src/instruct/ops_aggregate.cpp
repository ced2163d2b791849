// Counted operators (an inline count word n, n operands): mean, extremes,
// net present value, sample standard deviation, log-sum-exp with and
// without weights, and the product of a list. Each computes its value and
// its partials by every operand (second partials where the operator has
// them) and hands them to the common derivative work: forward tangent, one
// n-operand tape record, or the general second-order chain rule. Form
// analysis keeps sums linear: AVG is SUM divided by n, NPV with a constant
// rate is a weighted sum of its cash flows.
#include <algorithm>
#include <cmath>
#include <limits>

#include "funcs/interval.h"
#include "instruct/convexity.h"
#include "instruct/exec_ops.h"

namespace {

constexpr double kExpMax = 709.782712893384;  // e^x overflows above

// Partials of one counted operator, in the store's scratch.
struct Counted {
  double f = 0;             // value
  std::vector<double> &g;   // [n] first partials
  std::vector<double> &h;   // [n * n] second partials
  bool has_h = false;       // h holds the second partials
  int domain = 0;           // violations to count
};

int read_count(const int *code, int *pc, int end, int *n) {
  if (*pc + 1 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  *n = code[++*pc];
  return 0;
}

// Counts, derivative work and value of a counted result at p.
int finish(ExecState &s, int op, int p, int n, const Counted &c) {
  Instruction &st = *s.st;
  fold_counts(s, p, n, op);
  st.err[p] += c.domain;
  std::vector<int> &slots = st.dw.op_slots;
  slots.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) slots[static_cast<size_t>(k)] = p + k;
  if (int rc = apply_partials_n(s, slots.data(), n, c.f, c.g.data(),
                                c.has_h ? c.h.data() : nullptr, nullptr, c.domain != 0))
    return rc;
  st.value[p] = c.f;
  if (s.kind == kKindForms) st.conv[p] = kConvConstant;
  return 0;
}

void stdev(const double *x, int n, Counted &c) {
  double m = 0;
  for (int k = 0; k < n; ++k) m += x[k];
  m /= n;
  double ss = 0;
  for (int k = 0; k < n; ++k) ss += (x[k] - m) * (x[k] - m);
  const double sd = std::sqrt(ss / (n - 1));
  c.f = sd;
  if (sd == 0) return;  // a kink: zero slopes
  for (int k = 0; k < n; ++k) c.g[static_cast<size_t>(k)] = (x[k] - m) / ((n - 1) * sd);
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l)
      c.h[static_cast<size_t>(k) * n + l] =
          ((k == l) - 1.0 / n) / ((n - 1) * sd) - c.g[k] * c.g[l] / sd;
  c.has_h = true;
}

void npv(const double *x, int n, Counted &c) {
  const double u = 1 + x[0];
  double f = 0, fr = 0, frr = 0;
  for (int t = 1; t < n; ++t) {
    const double w = std::pow(u, -t);
    f += x[t] * w;
    fr += -t * x[t] * w / u;
    frr += t * (t + 1.0) * x[t] * w / (u * u);
    c.g[static_cast<size_t>(t)] = w;
    c.h[static_cast<size_t>(t)] = c.h[static_cast<size_t>(t) * n] = -t * w / u;
  }
  c.f = f, c.g[0] = fr, c.h[0] = frr, c.has_h = true;
}

// ln(sum a_i e^(x_i)) over (weights, arguments) or arguments alone.
void logsumexp(const double *x, int n, bool weighted, Counted &c) {
  const int k = weighted ? n / 2 : n;
  const double *a = weighted ? x : nullptr, *y = weighted ? x + k : x;
  double mx = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < k; ++i)
    if (!a || a[i] > 0) mx = std::max(mx, y[i]);
  double S = 0;
  for (int i = 0; i < k; ++i)
    if (!a || a[i] != 0) S += (a ? a[i] : 1.0) * std::exp(y[i] - mx);
  if (!(S > 0)) {
    c.f = -1e30, c.domain = 1;
    return;
  }
  // An exponent whose e^x overflows (unless its weight is 0) stands for the
  // largest double and is a violation: the value is that of the sum so made.
  double big = 0;
  for (int i = 0; i < k; ++i)
    if ((!a || a[i] != 0) && y[i] > kExpMax) c.domain = 1;
  if (c.domain) {
    for (int i = 0; i < k; ++i)
      if (!a || a[i] != 0)
        big += (a ? a[i] : 1.0) * (y[i] > kExpMax ? std::numeric_limits<double>::max() : std::exp(y[i]));
    c.f = std::log(big);
    return;
  }
  c.f = mx + std::log(S);
  const int off = weighted ? k : 0;
  for (int i = 0; i < k; ++i) {
    // A zero weight (a constant) silences its term in the partials as well.
    const double e = a && a[i] == 0 ? 0.0 : std::exp(y[i] - mx) / S, p = (a ? a[i] : 1.0) * e;
    c.g[static_cast<size_t>(off + i)] = p;
    if (a) c.g[static_cast<size_t>(i)] = e;
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) c.h[static_cast<size_t>(i) * n + j] = 0;
  for (int i = 0; i < k; ++i) {
    const double pi = c.g[static_cast<size_t>(off + i)];
    for (int j = 0; j < k; ++j) {
      const double pj = c.g[static_cast<size_t>(off + j)];
      c.h[static_cast<size_t>(off + i) * n + off + j] = (i == j ? pi : 0.0) - pi * pj;
      if (a) {
        // d2/da_i dx_j and d2/da_i da_j
        const double ei = c.g[static_cast<size_t>(i)], ej = c.g[static_cast<size_t>(j)];
        c.h[static_cast<size_t>(i) * n + off + j] = c.h[static_cast<size_t>(off + j) * n + i] =
            (i == j ? ei : 0.0) - ei * pj;
        c.h[static_cast<size_t>(i) * n + j] = -ei * ej;
      }
    }
  }
  c.has_h = true;
}

int point_rule(ExecState &s, int op, int p, int n, Counted &c) {
  const double *x = &s.st->value[p];
  switch (op) {
    case EP_AVG:
      for (int k = 0; k < n; ++k) c.f += x[k], c.g[static_cast<size_t>(k)] = 1.0 / n;
      c.f /= n, c.has_h = true;
      return 0;
    case EP_MIN:
    case EP_MAX: {
      int best = 0;
      for (int k = 1; k < n; ++k)
        if (op == EP_MIN ? x[k] < x[best] : x[k] > x[best]) best = k;
      c.f = x[best], c.g[static_cast<size_t>(best)] = 1.0, c.has_h = true;
      return 0;
    }
    case EP_NPV:
      return npv(x, n, c), 0;
    case EP_STDEV:
      return stdev(x, n, c), 0;
    case EP_LOGSUMEXP:
    case EP_LOGSUMAEXP:
      logsumexp(x, n, op == EP_LOGSUMAEXP, c);
      return 0;
    default:
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

// Range of ln(sum of e^xi) (weighted by the ai for LOGSUMAEXP): each
// exponent's range becomes that of e^xi, in its slot, times ai's range.
void log_sum_exp_range(double *l, double *h, int ops, bool weighted, double *lo, double *hi) {
  const int n = weighted ? ops / 2 : ops, x0 = weighted ? n : 0;
  for (int i = 0; i < n; ++i) {
    double *xl = l + x0 + i, *xh = h + x0 + i;
    IntervalExp(xl, xh, *xl, *xh);
    if (weighted) IntervalMultiply(l + i, h + i, l[i], h[i], *xl, *xh);
  }
  IntervalSum(l, h, n, lo, hi);
  IntervalLn(lo, hi, *lo, *hi);
}

int range_rule(ExecState &s, int op, int p, int n) {
  Instruction &st = *s.st;
  double lo = -1e30, hi = 1e30;
  double *l = &st.lower[p], *h = &st.upper[p];
  switch (op) {
    case EP_AVG: IntervalAvg(l, h, n, &lo, &hi); break;
    case EP_MIN: IntervalMin(l, h, n, &lo, &hi); break;
    case EP_MAX: IntervalMax(l, h, n, &lo, &hi); break;
    case EP_STDEV: IntervalStdev(l, h, n, &lo, &hi); break;
    case EP_LOGSUMEXP: log_sum_exp_range(l, h, n, false, &lo, &hi); break;
    case EP_LOGSUMAEXP: log_sum_exp_range(l, h, n, true, &lo, &hi); break;
    default: break;
  }
  st.lower[p] = lo, st.upper[p] = hi;
  return 0;
}

// AVG in form analysis: the sum of the forms, divided by n.
int avg_forms(ExecState &s, int n) {
  if (int rc = n <= 999 ? execute_sum_0(s, n) : execute_sum_1(s, n)) return rc;
  Instruction &st = *s.st;
  const int p = s.top;
  if (s.quadchk && s.quad && st.qf[p] >= 0) QCMult(st.qf[p], st.pool, 1.0 / n);
  for (int t = st.lf[p]; t >= 0; t = st.pool.next[t])
    if (st.pool.mark[t] == 0) st.pool.coef[t] /= n;
  st.value[p] /= n;
  return 0;
}

// NPV with a constant rate in form analysis: cash flow t weighted by
// (1 + r)^-t, then summed as SUM does.
int npv_forms(ExecState &s, int p, int n) {
  Instruction &st = *s.st;
  const double u = 1 + st.value[p];
  for (int t = 1; t < n; ++t) {
    const double w = std::pow(u, -t);
    const int q = p + t;
    for (int k = st.lf[q]; k >= 0; k = st.pool.next[k])
      if (st.pool.mark[k] == 0) st.pool.coef[k] *= w;
    if (s.quadchk && st.qf[q] >= 0) QCMult(st.qf[q], st.pool, w);
    st.value[q] *= w;
  }
  // The rate's slot drops out: its count and kind stay with the result.
  st.value[p] = 0.0;
  const int rc = n - 1 <= 999 ? execute_sum_0(s, n) : execute_sum_1(s, n);
  return rc;
}

int exec_counted(ExecState &s, int op, const int *code, int *pc, int end) {
  int n = 0;
  if (int rc = read_count(code, pc, end, &n)) return rc;
  const int ops = op == EP_LOGSUMAEXP ? 2 * n : n;
  if (n < 1 || (op == EP_STDEV && n < 2) || n > (1 << 28) || ops > s.top + 1)
    return ZQERR_INSTRUCTION_SYNTAX;
  const int p = s.top - ops + 1;
  Instruction &st = *s.st;
  if (op == EP_LOGSUMAEXP && s.kind == kKindForms) {
    // Weights are constants not below 0.
    if (any_form(s, p, n)) return ZQERR_INSTRUCTION_SYNTAX;
    for (int k = p; k < p + n; ++k)
      if (st.value[k] < 0) return ZQERR_INSTRUCTION_SYNTAX;
    // A zero weight drops its term: the argument's forms go back to the pool.
    for (int k = p; k < p + n; ++k) {
      if (st.value[k] != 0) continue;
      FreeLF(st.lf[k + n], st.pool), FreeQF(&st.qf[k + n], st.pool);
      st.lf[k + n] = -1, st.conv[k + n] = kConvConstant;
    }
  }
  if (s.kind == kKindForms && any_form(s, p, ops)) {
    if (op == EP_AVG) return avg_forms(s, n);
    if (op == EP_NPV && st.lf[p] < 0 && st.qf[p] < 0) {
      if (int rc = npv_forms(s, p, n)) return rc;
      st.conv[p] = kConvUnknown;
      return 0;
    }
    if ((op == EP_MIN || op == EP_MAX) && n == 1) return 0;
    // ln of a sum of exponentials of linear or convex arguments is convex.
    bool convex = op == EP_LOGSUMEXP || op == EP_LOGSUMAEXP;
    for (int k = ops - n; k < ops && convex; ++k)
      convex = st.conv[p + k] == kConvConstant || st.conv[p + k] == kConvLinear ||
               st.conv[p + k] == kConvConvex;
    s.top = p;
    if (int rc = classify_nonlinear(s, op, p, ops)) return rc;
    if (convex) st.conv[p] = kConvConvex;
    return 0;
  }
  if (s.kind >= 0) {
    std::vector<double> &gs = st.dw.op_g, &hs = st.dw.op_h;
    gs.assign(static_cast<size_t>(ops), 0.0);
    hs.assign(static_cast<size_t>(ops) * ops, 0.0);
    Counted c{0.0, gs, hs};
    if (int rc = point_rule(s, op, p, ops, c)) return rc;
    if (int rc = finish(s, op, p, ops, c)) return rc;
  }
  if (s.range >= 0) range_rule(s, op, p, ops);
  s.top = p;
  return 0;
}

// VMULT: the product as n - 1 multiplications of the top two entries.
int exec_vmult(ExecState &s, const int *code, int *pc, int end) {
  int n = 0;
  if (int rc = read_count(code, pc, end, &n)) return rc;
  if (n < 1 || n > s.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  for (int k = 1; k < n; ++k) {
    --s.top;
    if (int rc = execute_multiply(s, s.top, s.top + 1)) return rc;
  }
  return 0;
}

}  // namespace

bool exec_aggregate(ExecState &s, int op, const int *code, int *pc, int end, int *rc) {
  switch (op) {
    case EP_AVG: case EP_MIN: case EP_MAX: case EP_NPV: case EP_STDEV: case EP_LOGSUMEXP:
    case EP_LOGSUMAEXP:
      *rc = exec_counted(s, op, code, pc, end);
      return true;
    case EP_VMULT:
      *rc = exec_vmult(s, code, pc, end);
      return true;
    default:
      return false;
  }
}
