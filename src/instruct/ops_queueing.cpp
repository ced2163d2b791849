// The queueing and finance operators with closed forms or directional
// kernels: the present value of an annuity and of a lump sum, the Erlang
// loss and busy probabilities, the Poisson linear loss, the finite-source
// queue measure and the cyclic index WRAP. Negative operands of the
// queueing group are domain violations that let the run go on (1e30 is
// written and counted); a kernel failure ends the run.
#include <cmath>

#include "funcs/distributions.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "instruct/exec_ops.h"

namespace {

// Value and partials of a kernel with directional derivatives (mode 2).
using DirKern = int (*)(int mode, const double *a, const double *b, const double *ta,
                        const double *tb, double *value, double *d);

int erlang_los(int m, const double *a, const double *b, const double *ta, const double *tb,
               double *v, double *d) {
  return CalcErlngLos(m, a, b, ta, tb, v, d);
}
int erlang_bus(int m, const double *a, const double *b, const double *ta, const double *tb,
               double *v, double *d) {
  return CalcErlngBus(m, a, b, ta, tb, v, d);
}
int poisson_loss(int m, const double *a, const double *b, const double *ta, const double *tb,
                 double *v, double *d) {
  double cdf = 0, dc = 0;
  return CalcPoisDis(m, a, b, ta, tb, &cdf, v, &dc, d);
}

// A violation that writes 1e30 and counts, without ending the run.
int violation(PointResult &r) { return r.f = 1e30, r.domain = 1, r.flat = true, 0; }

int finite_source(ExecState &s, const double *x, int n, PointResult &r) {
  if (x[0] < 0 || x[1] < 1 || x[2] < 0) return violation(r);
  const double one = 1, zero = 0;
  double d = 0;
  if (int rc = CalcRFinSrc(1, &x[0], &x[1], &x[2], &zero, &zero, &zero, &r.f, &d)) return rc;
  for (int k = 0; k < n && s.kind >= kKindDeriv; ++k) {
    double v = 0;
    const double t[3] = {k == 0 ? one : zero, k == 1 ? one : zero, k == 2 ? one : zero};
    if (int rc = CalcRFinSrc(2, &x[0], &x[1], &x[2], &t[0], &t[1], &t[2], &v, &r.g[k])) return rc;
  }
  return 0;
}

void annuity(double a, double b, PointResult &r) {
  const double u = 1 + a;
  if (a != 0) {
    r.f = (1 - std::pow(u, -b)) / a;
    r.g[0] = r.f / -a + std::pow(u, -1 - b) * b / a, r.g[1] = std::log(u) / std::pow(u, b) / a;
  } else {
    // The limits at rate 0: n periods, slope by the rate -n(n+1)/2.
    r.f = b, r.g[0] = -b * (b + 1) / 2, r.g[1] = 1;
  }
}

// The Erlang and Poisson-loss kernels: value, and partials by unit directions.
int queue_kernel(ExecState &s, int op, double a, double b, PointResult &r) {
  const DirKern k = op == EP_PEL ? erlang_los : op == EP_PEB ? erlang_bus : poisson_loss;
  const double one = 1, zero = 0;
  double d = 0;
  if (int rc = k(1, &a, &b, &zero, &zero, &r.f, &d)) return rc == kKernelDomainError ? kInstDomainError : rc;
  if (s.kind >= kKindDeriv) {
    double v = 0;
    if (int rc = k(2, &a, &b, &one, &zero, &v, &r.g[0])) return rc;
    if (int rc = k(2, &a, &b, &zero, &one, &v, &r.g[1])) return rc;
  }
  return 0;
}

int rule_queue(ExecState &s, int op, const double *x, int n, PointResult &r) {
  const double a = x[0], b = x[1];
  if (op == EP_WRAP) {
    // A limit near 0 has no wrap; at a point a negative one wraps like a
    // positive one, while a folded constant limit must be positive.
    const double eps = s.st->reserved[4];
    if (s.kind == kKindForms ? b < eps : std::fabs(b) < eps) return violation(r);
    const double k = std::trunc((a - 1) / b);
    r.f = a - b * k, r.g[0] = 1, r.g[1] = -k, r.has_h = true;
    return 0;
  }
  if (op == EP_PFS) return finite_source(s, x, n, r);
  if (a < 0 || b < 0) return violation(r);
  if (op == EP_FPA) {
    annuity(a, b, r), r.h_by_diff = true;
  } else if (op == EP_FPL) {
    const double u = 1 + a;
    r.f = std::pow(u, -b), r.g[0] = -std::pow(u, -1 - b) * b, r.g[1] = -std::log(u) * r.f;
    r.h_by_diff = true;
  } else if (int rc = queue_kernel(s, op, a, b, r)) {
    return rc;
  }
  // A result below zero is a violation of its own (counted, 1e30 written).
  if (r.f <= -s.st->reserved[4]) return violation(r);
  return 0;
}

int range_queue(ExecState &s, int op, int p, int) {
  Instruction &st = *s.st;
  double *lo = &st.lower[p], *hi = &st.upper[p];
  const double al = *lo, ah = *hi, bl = st.lower[p + 1], bh = st.upper[p + 1];
  switch (op) {
    case EP_FPA: IntervalFpa(lo, hi, al, ah, bl, bh); break;
    case EP_FPL: IntervalFpl(lo, hi, al, ah, bl, bh); break;
    case EP_PEL: IntervalPel(lo, hi, al, ah, bl, bh); break;
    case EP_PEB: IntervalPeb(lo, hi, al, ah, bl, bh); break;
    case EP_WRAP: IntervalWrap(lo, hi, al, ah, bl, bh); break;
    default: *lo = -1e30, *hi = 1e30; break;
  }
  return 0;
}

}  // namespace

bool exec_queueing(ExecState &s, int op, int *rc) {
  switch (op) {
    case EP_FPA: case EP_FPL: case EP_PEL: case EP_PEB: case EP_PPL: case EP_WRAP:
      *rc = exec_fixed(s, op, 2, rule_queue, range_queue);
      return true;
    case EP_PFS:
      *rc = exec_fixed(s, op, 3, rule_queue, range_queue);
      return true;
    default:
      return false;
  }
}

// The Poisson cumulative probability's range (the other distribution
// members have none of their own).
void range_poisson_cdf(ExecState &s, int p) {
  Instruction &st = *s.st;
  IntervalPps(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[p + 1],
              st.upper[p + 1]);
}
