// Distribution, queueing, finance and Poisson operators. Every distribution
// member is one row of a table: its operand count, the kernel of its value
// with the order in which the operands become kernel arguments, the kernel
// of the density that gives the analytic partial by the point (or by the
// probability of a quantile, as its reciprocal), and the clamps that bring
// constant operands into the kernel's domain when a row is folded. Other
// partials are difference quotients of the value kernel with the relative
// step 1e-7. A failing kernel ends the run with the domain status (1e30
// written). These members have no second-order rule: a Hessian of a row
// that uses them answers 2029.
#include <cmath>

#include "funcs/distributions.h"
#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"
#include "instruct/exec_ops.h"

namespace {

using Kern = int (*)(double *out, const double *a);

// Clamps of constant operands in form analysis.
enum Clamp : unsigned char { kNone, kUnit, kNeg0, kPos7 };

struct Member {
  int op;              // opcode
  int n;               // operands
  Kern value;          // value kernel over the permuted operands
  int perm[4];         // kernel argument i is operand perm[i]
  Kern dens;           // density (null: differences only)
  int dens_arg;        // operand whose partial comes from the density, -1 none
  bool quantile;       // the value is a quantile: partial by the probability is 1/density
  Clamp clamp[4];      // per operand
};

// Kernel wrappers in argument order (point or probability first).
#define K3(f) [](double *o, const double *a) { return f(o, a[0], a[1], a[2]); }
#define K2(f) [](double *o, const double *a) { return f(o, a[0], a[1]); }
#define K4(f) [](double *o, const double *a) { return f(o, a[0], a[1], a[2], a[3]); }
#define KI(f)                                 \
  [](double *o, const double *a) {            \
    int k = 0;                                \
    const int rc = f(&k, a[0], a[1]);         \
    *o = k;                                   \
    return rc;                                \
  }
#define KI3(f)                                \
  [](double *o, const double *a) {            \
    int k = 0;                                \
    const int rc = f(&k, a[0], a[1], a[2]);   \
    *o = k;                                   \
    return rc;                                \
  }

// The exponential quantile and density by the mean instead of the rate.
int expo_inv(double *o, const double *a) {
  return a[1] == 0 ? kInstDomainError : ZQcalcCdfInverseExponential(o, a[0], 1 / a[1]);
}
int expo_pdf(double *o, const double *a) {
  return a[1] == 0 ? kInstDomainError : ZQcalcPdfExponential(o, a[0], 1 / a[1]);
}

constexpr Clamp N = kNone, U = kUnit, Z = kNeg0, P = kPos7;

const Member kMembers[] = {
    // binomial
    {EP_PBN, 3, K3(ZQcalcCdfBinomialLI), {2, 1, 0}, nullptr, -1, false, {U, Z, Z}},
    {EP_PBNO, 3, K3(ZQcalcCdfBinomialLI), {2, 0, 1}, nullptr, -1, false, {Z, U, Z}},
    {EP_PBNINV, 3, K3(ZQcalcCdfInverseBinomialLI), {2, 0, 1}, nullptr, -1, false, {Z, U, U}},
    {EP_BNDENS, 3, K3(ZQcalcPdfBinomialLI), {2, 0, 1}, nullptr, -1, false, {Z, U, Z}},
    // F
    {EP_PFD, 3, K3(ZQcalcCdfFDist), {2, 0, 1}, K3(ZQcalcPdfFDist), 2, false, {P, P, Z}},
    {EP_PFDINV, 3, K3(ZQcalcCdfInverseFDist), {2, 0, 1}, K3(ZQcalcPdfFDist), 2, true, {P, P, U}},
    {EP_FDENS, 3, K3(ZQcalcPdfFDist), {2, 0, 1}, nullptr, -1, false, {P, P, Z}},
    // normal
    {EP_NRM, 3, K3(ZQcalcCdfNormal), {2, 0, 1}, K3(ZQcalcPdfNormal), 2, false, {N, Z, N}},
    {EP_NORMINV, 3, K3(ZQcalcCdfInverseNormal), {0, 1, 2}, K3(ZQcalcPdfNormal), 0, true, {U, N, Z}},
    {EP_NRMINV, 3, K3(ZQcalcCdfInverseNormal), {2, 0, 1}, K3(ZQcalcPdfNormal), 2, true, {N, Z, U}},
    {EP_NRMDENS, 3, K3(ZQcalcPdfNormal), {2, 0, 1}, nullptr, -1, false, {N, Z, N}},
    // uniform
    {EP_UNIFM, 3, K3(ZQcalcCdfUniform), {2, 0, 1}, K3(ZQcalcPdfUniform), 2, false, {N, N, N}},
    {EP_UNIFMINV, 3, K3(ZQcalcCdfInverseUniform), {2, 0, 1}, K3(ZQcalcPdfUniform), 2, true, {N, N, U}},
    {EP_UNIFINV, 3, K3(ZQcalcCdfInverseUniform), {0, 1, 2}, K3(ZQcalcPdfUniform), 0, true, {U, N, N}},
    {EP_UNIFDENS, 3, K3(ZQcalcPdfUniform), {2, 0, 1}, nullptr, -1, false, {N, N, N}},
    // beta
    {EP_PBT, 3, K3(ZQcalcCdfBeta), {2, 0, 1}, K3(ZQcalcPdfBeta), 2, false, {P, P, U}},
    {EP_PBTINV, 3, K3(ZQcalcCdfInverseBeta), {2, 0, 1}, K3(ZQcalcPdfBeta), 2, true, {P, P, U}},
    {EP_BTDENS, 3, K3(ZQcalcPdfBeta), {2, 0, 1}, nullptr, -1, false, {P, P, U}},
    // location-scale families
    {EP_PCC, 3, K3(ZQcalcCdfCauchy), {2, 0, 1}, K3(ZQcalcPdfCauchy), 2, false, {N, Z, N}},
    {EP_PCCINV, 3, K3(ZQcalcCdfInverseCauchy), {2, 0, 1}, K3(ZQcalcPdfCauchy), 2, true, {N, Z, U}},
    {EP_CCDENS, 3, K3(ZQcalcPdfCauchy), {2, 0, 1}, nullptr, -1, false, {N, Z, N}},
    {EP_PGU, 3, K3(ZQcalcCdfGumbel), {2, 0, 1}, K3(ZQcalcPdfGumbel), 2, false, {N, N, N}},
    {EP_PGUINV, 3, K3(ZQcalcCdfInverseGumbel), {2, 0, 1}, K3(ZQcalcPdfGumbel), 2, true, {N, N, N}},
    {EP_GUDENS, 3, K3(ZQcalcPdfGumbel), {2, 0, 1}, nullptr, -1, false, {N, N, N}},
    {EP_PLA, 3, K3(ZQcalcCdfLaplace), {2, 0, 1}, K3(ZQcalcPdfLaplace), 2, false, {N, Z, N}},
    {EP_PLAINV, 3, K3(ZQcalcCdfInverseLaplace), {2, 0, 1}, K3(ZQcalcPdfLaplace), 2, true, {N, Z, U}},
    {EP_LADENS, 3, K3(ZQcalcPdfLaplace), {2, 0, 1}, nullptr, -1, false, {N, Z, N}},
    {EP_LGT, 3, K3(ZQcalcCdfLogistic), {2, 0, 1}, K3(ZQcalcPdfLogistic), 2, false, {N, Z, N}},
    {EP_LGTINV, 3, K3(ZQcalcCdfInverseLogistic), {2, 0, 1}, K3(ZQcalcPdfLogistic), 2, true, {N, Z, U}},
    {EP_LGTDENS, 3, K3(ZQcalcPdfLogistic), {2, 0, 1}, nullptr, -1, false, {N, Z, N}},
    // gamma, lognormal
    {EP_PGA, 3, K3(ZQcalcCdfGamma), {2, 0, 1}, K3(ZQcalcPdfGamma), 2, false, {P, P, P}},
    {EP_PGAINV, 3, K3(ZQcalcCdfInverseGamma), {2, 0, 1}, K3(ZQcalcPdfGamma), 2, true, {P, P, U}},
    {EP_GADENS, 3, K3(ZQcalcPdfGamma), {2, 0, 1}, nullptr, -1, false, {P, P, P}},
    {EP_LGNM, 3, K3(ZQcalcCdfLogNormal), {2, 0, 1}, K3(ZQcalcPdfLogNormal), 2, false, {N, P, P}},
    {EP_LGNMINV, 3, K3(ZQcalcCdfInverseLogNormal), {2, 0, 1}, K3(ZQcalcPdfLogNormal), 2, true, {N, P, U}},
    {EP_LGNMDENS, 3, K3(ZQcalcPdfLogNormal), {2, 0, 1}, nullptr, -1, false, {N, P, P}},
    // negative binomial, Pareto, Weibull
    {EP_NGBN, 3, K3(ZQcalcCdfNegativeBinomialLI), {2, 0, 1}, nullptr, -1, false, {P, P, Z}},
    {EP_NGBNINV, 3, KI3(ZQcalcCdfInverseNegativeBinomial), {2, 0, 1}, nullptr, -1, false, {P, P, U}},
    {EP_NGBNDENS, 3, K3(ZQcalcPdfNegativeBinomialLI), {2, 0, 1}, nullptr, -1, false, {P, P, Z}},
    {EP_PPT, 3, K3(ZQcalcCdfPareto), {2, 0, 1}, K3(ZQcalcPdfPareto), 2, false, {P, P, N}},
    {EP_PPTINV, 3, K3(ZQcalcCdfInversePareto), {2, 0, 1}, K3(ZQcalcPdfPareto), 2, true, {P, P, U}},
    {EP_PTDENS, 3, K3(ZQcalcPdfPareto), {2, 0, 1}, nullptr, -1, false, {P, P, N}},
    {EP_PWB, 3, K3(ZQcalcCdfWeibull), {2, 0, 1}, K3(ZQcalcPdfWeibull), 2, false, {Z, P, N}},
    {EP_PWBINV, 3, K3(ZQcalcCdfInverseWeibull), {2, 0, 1}, K3(ZQcalcPdfWeibull), 2, true, {Z, P, U}},
    {EP_WBDENS, 3, K3(ZQcalcPdfWeibull), {2, 0, 1}, nullptr, -1, false, {Z, P, N}},
    // two-operand members (degrees of freedom or parameter first, then the point)
    {EP_PTD, 2, K2(ZQcalcCdfStudentsT), {1, 0}, K2(ZQcalcPdfStudentsT), 1, false, {P, N}},
    {EP_PTDINV, 2, K2(ZQcalcCdfInverseStudentsT), {1, 0}, K2(ZQcalcPdfStudentsT), 1, true, {P, U}},
    {EP_TDENS, 2, K2(ZQcalcPdfStudentsT), {1, 0}, nullptr, -1, false, {P, N}},
    {EP_PCX, 2, K2(ZQcalcCdfChiSquare), {1, 0}, K2(ZQcalcPdfChiSquare), 1, false, {P, P}},
    {EP_PCXINV, 2, K2(ZQcalcCdfInverseChiSquare), {1, 0}, K2(ZQcalcPdfChiSquare), 1, true, {P, U}},
    {EP_CXDENS, 2, K2(ZQcalcPdfChiSquare), {1, 0}, nullptr, -1, false, {P, P}},
    {EP_EXPN, 2, K2(ZQcalcCdfExponential), {1, 0}, K2(ZQcalcPdfExponential), 1, false, {P, Z}},
    {EP_EXPNINV, 2, K2(ZQcalcCdfInverseExponential), {1, 0}, K2(ZQcalcPdfExponential), 1, true, {P, U}},
    {EP_EXPOINV, 2, expo_inv, {0, 1}, expo_pdf, 0, true, {U, P}},
    {EP_EXPDENS, 2, K2(ZQcalcPdfExponential), {1, 0}, nullptr, -1, false, {P, Z}},
    {EP_PGE, 2, K2(ZQcalcCdfGeometricLI), {1, 0}, nullptr, -1, false, {P, Z}},
    {EP_PGEINV, 2, KI(ZQcalcCdfInverseGeometric), {1, 0}, nullptr, -1, false, {P, U}},
    {EP_GEDENS, 2, K2(ZQcalcPdfGeometricLI), {1, 0}, nullptr, -1, false, {P, Z}},
    {EP_PLG, 2, K2(ZQcalcCdfLogarithmicLI), {1, 0}, nullptr, -1, false, {P, P}},
    {EP_PLGINV, 2, KI(ZQcalcCdfInverseLogarithmic), {1, 0}, nullptr, -1, false, {P, U}},
    {EP_LGDENS, 2, K2(ZQcalcPdfLogarithmicLI), {1, 0}, nullptr, -1, false, {P, P}},
    {EP_PSS, 2, K2(ZQcalcCdfStableParetian), {1, 0}, K2(ZQcalcPdfStableParetian), 1, false, {P, N}},
    {EP_SSINV, 2, K2(ZQcalcCdfInverseStableParetian), {1, 0}, K2(ZQcalcPdfStableParetian), 1, true, {P, U}},
    {EP_SSDENS, 2, K2(ZQcalcPdfStableParetian), {1, 0}, nullptr, -1, false, {P, N}},
    {EP_PPS, 2, K2(ZQcalcCdfPoissonLI), {1, 0}, nullptr, -1, false, {P, Z}},
    {EP_PSDENS, 2, K2(ZQcalcPdfPoissonLI), {1, 0}, nullptr, -1, false, {P, Z}},
    {EP_PPSINV, 2, KI(ZQcalcCdfInversePoisson), {1, 0}, nullptr, -1, false, {P, U}},
    // four-operand members
    {EP_PHG, 4, K4(ZQcalcCdfHyperGeometricLI), {3, 0, 2, 1}, nullptr, -1, false, {Z, Z, Z, N}},
    {EP_PHGINV, 4, K4(ZQcalcCdfInverseHyperGeometricLI), {3, 0, 2, 1}, nullptr, -1, false, {Z, Z, Z, U}},
    {EP_HGDENS, 4, K4(ZQcalcPdfHyperGeometricLI), {3, 0, 2, 1}, nullptr, -1, false, {Z, Z, Z, N}},
    {EP_PBB, 4, K4(ZQcalcCdfBetaBinomialLI), {3, 0, 1, 2}, nullptr, -1, false, {Z, Z, Z, Z}},
    {EP_PBBINV, 4, K4(ZQcalcCdfInverseBetaBinomialLI), {3, 0, 1, 2}, nullptr, -1, false, {Z, Z, Z, U}},
    {EP_BBDENS, 4, K4(ZQcalcPdfBetaBinomialLI), {3, 0, 1, 2}, nullptr, -1, false, {Z, Z, Z, Z}},
    {EP_TRIAN, 4, K4(ZQcalcCdfTriangular), {3, 0, 1, 2}, K4(ZQcalcPdfTriangular), 3, false, {N, N, N, N}},
    {EP_TRIANINV, 4, K4(ZQcalcCdfInverseTriangular), {3, 0, 1, 2}, K4(ZQcalcPdfTriangular), 3, true, {N, N, N, U}},
    {EP_TRIAINV, 4, K4(ZQcalcCdfInverseTriangular), {0, 1, 3, 2}, K4(ZQcalcPdfTriangular), 0, true, {U, N, N, N}},
    {EP_TRIADENS, 4, K4(ZQcalcPdfTriangular), {3, 0, 1, 2}, nullptr, -1, false, {N, N, N, N}},
};

const Member *find_member(int op) {
  for (const Member &m : kMembers)
    if (m.op == op) return &m;
  return nullptr;
}

bool kernel_ok(int rc) { return rc == 0 || rc == 2353; }

double step_of(double u) { return std::fabs(u) >= 1e-8 ? 1e-7 * std::fabs(u) : 1e-7 * (std::fabs(u) + 1); }

double clamp(Clamp c, double v) {
  switch (c) {
    case kUnit: return v < 0 ? 0 : v > 1 ? 1 : v;
    case kNeg0: return v < 0 ? 0 : v;
    case kPos7: return v <= 0 ? 1e-7 : v;
    default: return v;
  }
}

int rule_member(ExecState &s, int op, const double *x, int n, PointResult &r) {
  const Member &m = *find_member(op);
  double y[4], args[4];
  for (int k = 0; k < n; ++k) y[k] = s.kind == kKindForms ? clamp(m.clamp[k], x[k]) : x[k];
  auto eval = [&](const double *ops, double *out) {
    for (int i = 0; i < n; ++i) args[i] = ops[m.perm[i]];
    return m.value(out, args);
  };
  if (!kernel_ok(eval(y, &r.f))) return kInstDomainError;
  if (!(s.kind == kKindDeriv || s.kind == kKindSecond)) return 0;
  for (int k = 0; k < n; ++k) {
    if (k == m.dens_arg && m.dens) {
      for (int i = 0; i < n; ++i) args[i] = y[m.perm[i]];
      if (m.quantile) args[0] = r.f;
      double f = 0;
      if (!kernel_ok(m.dens(&f, args))) return kInstDomainError;
      r.g[k] = m.quantile ? 1 / f : f;
      continue;
    }
    double z[4] = {y[0], y[1], y[2], y[3]}, v = 0;
    const double h = step_of(y[k]);
    z[k] += h;
    if (!kernel_ok(eval(z, &v))) return kInstDomainError;
    r.g[k] = (v - r.f) / h;
  }
  return 0;
}

// ---- queueing, finance, Poisson loss, finite source, WRAP -----------------------------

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

int rule_queue(ExecState &s, int op, const double *x, int n, PointResult &r) {
  const double a = x[0], b = x[1];
  if (op == EP_WRAP) {
    if (b < s.st->reserved[4]) return r.f = 1e30, r.domain = 1, r.flat = true, 0;
    const double k = std::trunc((a - 1) / b);
    r.f = a - b * k, r.g[0] = 1, r.g[1] = -k, r.has_h = true;
    return 0;
  }
  if (op == EP_PFS) {
    if (a < 0 || b < 1 || x[2] < 0) return r.f = 1e30, r.domain = 1, r.flat = true, 0;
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
  if (a < 0 || b < 0) return r.f = 1e30, r.domain = 1, r.flat = true, 0;
  r.h_by_diff = true;
  if (op == EP_FPA) {
    const double u = 1 + a;
    if (a != 0) {
      r.f = (1 - std::pow(u, -b)) / a;
      r.g[0] = r.f / -a + std::pow(u, -1 - b) * b / a, r.g[1] = std::log(u) / std::pow(u, b) / a;
    } else {
      r.f = b, r.g[0] = -b * (b + 1) / 2, r.g[1] = 1;
    }
    return 0;
  }
  if (op == EP_FPL) {
    const double u = 1 + a;
    r.f = std::pow(u, -b), r.g[0] = -std::pow(u, -1 - b) * b, r.g[1] = -std::log(u) * r.f;
    return 0;
  }
  const DirKern k = op == EP_PEL ? erlang_los : op == EP_PEB ? erlang_bus : poisson_loss;
  const double one = 1, zero = 0;
  double d = 0;
  if (int rc = k(1, &a, &b, &zero, &zero, &r.f, &d)) return rc == kKernelDomainError ? kInstDomainError : rc;
  if (s.kind >= kKindDeriv) {
    double v = 0;
    if (int rc = k(2, &a, &b, &one, &zero, &v, &r.g[0])) return rc;
    if (int rc = k(2, &a, &b, &zero, &one, &v, &r.g[1])) return rc;
  }
  r.h_by_diff = false;
  return 0;
}

int range_dist(ExecState &s, int op, int p, int) {
  Instruction &st = *s.st;
  double *lo = &st.lower[p], *hi = &st.upper[p];
  const double al = *lo, ah = *hi, bl = st.lower[p + 1], bh = st.upper[p + 1];
  switch (op) {
    case EP_FPA: IntervalFpa(lo, hi, al, ah, bl, bh); break;
    case EP_FPL: IntervalFpl(lo, hi, al, ah, bl, bh); break;
    case EP_PEL: IntervalPel(lo, hi, al, ah, bl, bh); break;
    case EP_PEB: IntervalPeb(lo, hi, al, ah, bl, bh); break;
    case EP_PPS: IntervalPps(lo, hi, al, ah, bl, bh); break;
    case EP_WRAP: IntervalWrap(lo, hi, al, ah, bl, bh); break;
    default: *lo = -1e30, *hi = 1e30; break;
  }
  return 0;
}

}  // namespace

bool exec_distribution(ExecState &s, int op, const int *, int *, int, int *rc) {
  switch (op) {
    case EP_FPA: case EP_FPL: case EP_PEL: case EP_PEB: case EP_PPL: case EP_WRAP:
      *rc = exec_fixed(s, op, 2, rule_queue, range_dist);
      return true;
    case EP_PFS:
      *rc = exec_fixed(s, op, 3, rule_queue, range_dist);
      return true;
    default:
      break;
  }
  const Member *m = find_member(op);
  if (!m) return false;
  *rc = exec_fixed(s, op, m->n, rule_member, range_dist);
  return true;
}
