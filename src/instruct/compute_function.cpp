// ZQcomputeFunction: one instruction-list operator evaluated at argument
// values given in an array, with no model, store or stack. Callers such as the
// bound computations of reformulations need the operator's value at chosen
// points; unlike the interpreter, which counts domain violations and goes on,
// this service refuses an argument outside the operator's domain and reports
// which one (its index as the result, status 2025). The elementary and
// special operators are evaluated in a switch; the probability operators run
// from a table of argument checks, kernel and kernel argument order.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "funcs/distributions.h"
#include "funcs/scalar_kernels.h"
#include "instruct/instruct.h"

namespace {

// A refused argument: status 2025 with the argument's index as the result.
struct Outcome {
  int status;    // 0, or the ZQERR code
  double value;  // the value, or the refused index for 2025
};
Outcome ok(double v) { return {0, v}; }
// The index counts from 0 in the operator's own argument order, not the kernel's. It travels in
// the value field, so a caller must look at the status first: a value of 1 with status 2025 means
// the second argument was refused, not a result of 1.
Outcome refuse(int index) { return {ZQERR_ERROR_IN_INPUT, static_cast<double>(index)}; }

// ---- probability operators ---------------------------------------------------

// Domain tests of one argument (true refuses it).
enum Check : unsigned char {
  kNone,      // accepted
  kNeg,       // x < 0
  kNonPos,    // x <= 0
  kBelow1,    // x < 1
  kAtMost1,   // x <= 1
  kNotUnit,   // x outside [0, 1]
  kNotOpen,   // x <= 0 or x >= 1
  kNotHalf,   // x <= 0 or x > 1
  kNotStable  // x <= 0 or x > 2
};

// The half-open tests decide which ends reach a kernel: kNotHalf accepts 1 and refuses 0,
// kNotStable accepts 2, kNotOpen refuses both 0 and 1, and kNotUnit lets both ends through.
bool refused(Check c, double x) {
  switch (c) {
    case kNone: return false;
    case kNeg: return x < 0;
    case kNonPos: return x <= 0;
    case kBelow1: return x < 1;
    case kAtMost1: return x <= 1;
    case kNotUnit: return x < 0 || x > 1;
    case kNotOpen: return x <= 0 || x >= 1;
    case kNotHalf: return x <= 0 || x > 1;
    case kNotStable: return x <= 0 || x > 2;
  }
  // Reached only by a value outside the enumeration. A new enumerator needs its own case above,
  // otherwise its test would accept whatever it is given.
  return false;
}

using Kernel = int (*)(double *out, const double *a);  // a: arguments in kernel order
// The wrappers give kernels of different arity one signature. The kernel name is pasted into the
// lambda body, so nothing is captured and the lambda converts to a plain function pointer. The
// digit must agree with nk in the same table row: K3 reads a[0] to a[2], and eval_prob fills just
// nk slots.
#define K2(f) [](double *o, const double *a) { return f(o, a[0], a[1]); }
#define K3(f) [](double *o, const double *a) { return f(o, a[0], a[1], a[2]); }
#define K4(f) [](double *o, const double *a) { return f(o, a[0], a[1], a[2], a[3]); }
// For kernels that write an int result: the value goes through a local int and is widened to
// double. It starts at 0, so a kernel that fails without writing yields 0 rather than an
// indeterminate value.
#define KI(f)                                      \
  [](double *o, const double *a) {                 \
    int v = 0;                                     \
    const int rc = f(&v, a[0], a[1]);              \
    *o = static_cast<double>(v);                   \
    return rc;                                     \
  }
// The three-argument form of KI.
#define KI3(f)                                     \
  [](double *o, const double *a) {                 \
    int v = 0;                                     \
    const int rc = f(&v, a[0], a[1], a[2]);        \
    *o = static_cast<double>(v);                   \
    return rc;                                     \
  }

// One table row per operator. The checks are indexed by operator argument, while ord is indexed by
// kernel argument, so the two lists must not be read side by side.
struct ProbOp {
  int opcode;           // the operator
  Check check[4];       // per argument, tested in argument order
  int nk;               // kernel arguments
  // With {2, 0, 1} the kernel receives a[2], a[0], a[1]: the operator's last argument comes first
  // and the other two follow. Entries from nk on are not read.
  signed char ord[4];   // argument index of each kernel argument
  Kernel kernel;        // the kernel
  bool keep_truncated;  // status 2353 is passed on; other failures are 2019
};

// Shorthand that keeps the check columns of the table short.
constexpr Check N = kNone;

// Two operators may share a kernel and differ only in argument order. EP_NORMINV has its
// probability at index 0 and order {0, 1, 2}; EP_NRMINV has it at index 2 and order {2, 0, 1};
// both end in ZQcalcCdfInverseNormal with the probability first. When a row changes, the checks,
// the order and the wrapper have to change together.
const ProbOp kProb[] = {
    {EP_PPS, {N, N, N, N}, 2, {1, 0}, K2(ZQcalcCdfPoissonLI), true},
    {EP_PTD, {kNeg, N, N, N}, 2, {1, 0}, K2(ZQcalcCdfStudentsT), true},
    {EP_PCX, {kNeg, kNeg, N, N}, 2, {1, 0}, K2(ZQcalcCdfChiSquare), true},
    {EP_PFD, {kBelow1, kBelow1, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcCdfFDist), true},
    {EP_PHG, {kNeg, kBelow1, kNeg, N}, 4, {3, 0, 1, 2}, K4(ZQcalcCdfHyperGeometricLI), true},
    {EP_NORMINV, {kNotUnit, N, kNeg, N}, 3, {0, 1, 2}, K3(ZQcalcCdfInverseNormal), true},
    {EP_UNIFINV, {kNotUnit, N, N, N}, 3, {0, 1, 2}, K3(ZQcalcCdfInverseUniform), false},
    {EP_PBT, {kNonPos, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfBeta), false},
    {EP_PBTINV, {kNonPos, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseBeta), false},
    {EP_PBNINV, {kNonPos, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseBinomialLI), true},
    {EP_PCC, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfCauchy), true},
    {EP_PCCINV, {N, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseCauchy), true},
    {EP_PCXINV, {kNonPos, kNotUnit, N, N}, 2, {1, 0}, K2(ZQcalcCdfInverseChiSquare), true},
    // The exponential operators take A0 as the rate, as the interpreter does.
    {EP_EXPN, {kNonPos, N, N, N}, 2, {1, 0}, K2(ZQcalcCdfExponential), true},
    {EP_PFDINV, {kAtMost1, kAtMost1, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseFDist), true},
    {EP_PGA, {kNonPos, kNonPos, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcCdfGamma), true},
    {EP_PGAINV, {kNonPos, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseGamma), true},
    {EP_PGE, {kNotHalf, kNeg, N, N}, 2, {1, 0}, K2(ZQcalcCdfGeometricLI), false},
    {EP_PGEINV, {kNotHalf, kNotUnit, N, N}, 2, {1, 0}, KI(ZQcalcCdfInverseGeometric), false},
    {EP_PGU, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfGumbel), true},
    {EP_PGUINV, {N, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseGumbel), true},
    {EP_PHGINV, {kNeg, kNeg, kNeg, kNotUnit}, 4, {3, 0, 2, 1}, K4(ZQcalcCdfInverseHyperGeometricLI), true},
    {EP_PLA, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfLaplace), true},
    {EP_PLAINV, {N, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseLaplace), true},
    {EP_PLG, {kNotOpen, kBelow1, N, N}, 2, {1, 0}, K2(ZQcalcCdfLogarithmicLI), true},
    {EP_PLGINV, {kNotOpen, kNotUnit, N, N}, 2, {1, 0}, KI(ZQcalcCdfInverseLogarithmic), true},
    {EP_LGT, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfLogistic), true},
    {EP_LGTINV, {N, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseLogistic), true},
    {EP_LGNM, {N, kNonPos, kNonPos, N}, 3, {2, 0, 1}, K3(ZQcalcCdfLogNormal), true},
    {EP_LGNMINV, {N, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseLogNormal), true},
    {EP_NGBN, {kNonPos, kNotOpen, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcCdfNegativeBinomialLI), true},
    {EP_NGBNINV, {kNonPos, kNotOpen, kNotUnit, N}, 3, {2, 0, 1}, KI3(ZQcalcCdfInverseNegativeBinomial), true},
    {EP_NRM, {N, kNeg, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfNormal), true},
    {EP_PPT, {kNonPos, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfPareto), true},
    {EP_PPTINV, {kNonPos, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInversePareto), true},
    {EP_PPSINV, {N, kNotUnit, N, N}, 2, {1, 0}, KI(ZQcalcCdfInversePoisson), true},
    {EP_PTDINV, {kNeg, kNotUnit, N, N}, 2, {1, 0}, K2(ZQcalcCdfInverseStudentsT), true},
    {EP_UNIFM, {N, N, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfUniform), false},
    {EP_PWB, {kNonPos, kNonPos, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcCdfWeibull), true},
    {EP_PWBINV, {kNonPos, kNonPos, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseWeibull), true},
    {EP_NRMINV, {N, kNeg, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseNormal), true},
    {EP_TRIANINV, {N, N, N, kNotUnit}, 4, {3, 0, 1, 2}, K4(ZQcalcCdfInverseTriangular), false},
    {EP_EXPNINV, {kNonPos, kNotUnit, N, N}, 2, {1, 0}, K2(ZQcalcCdfInverseExponential), true},
    {EP_UNIFMINV, {N, N, kNotUnit, N}, 3, {2, 0, 1}, K3(ZQcalcCdfInverseUniform), false},
    {EP_BTDENS, {kNonPos, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfBeta), false},
    {EP_BNDENS, {kNeg, kNeg, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfBinomialLI), true},
    {EP_CCDENS, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfCauchy), true},
    {EP_CXDENS, {kNeg, kNeg, N, N}, 2, {1, 0}, K2(ZQcalcPdfChiSquare), true},
    {EP_EXPDENS, {kNonPos, N, N, N}, 2, {1, 0}, K2(ZQcalcPdfExponential), true},
    {EP_FDENS, {kBelow1, kBelow1, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcPdfFDist), true},
    {EP_GADENS, {kNonPos, kNonPos, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcPdfGamma), true},
    {EP_GEDENS, {kNotHalf, kNeg, N, N}, 2, {1, 0}, K2(ZQcalcPdfGeometricLI), false},
    {EP_GUDENS, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfGumbel), true},
    {EP_HGDENS, {kNeg, kBelow1, kNeg, N}, 4, {3, 0, 1, 2}, K4(ZQcalcPdfHyperGeometricLI), true},
    {EP_LADENS, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfLaplace), true},
    {EP_LGDENS, {kNotOpen, kBelow1, N, N}, 2, {1, 0}, K2(ZQcalcPdfLogarithmicLI), true},
    {EP_LGTDENS, {N, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfLogistic), true},
    {EP_LGNMDENS, {N, kNonPos, kNonPos, N}, 3, {2, 0, 1}, K3(ZQcalcPdfLogNormal), true},
    {EP_NGBNDENS, {kNonPos, kNotOpen, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcPdfNegativeBinomialLI), true},
    {EP_NRMDENS, {N, kNeg, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfNormal), true},
    {EP_PTDENS, {kNonPos, kNonPos, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfPareto), true},
    {EP_PSDENS, {N, N, N, N}, 2, {1, 0}, K2(ZQcalcPdfPoissonLI), true},
    {EP_TDENS, {kNeg, N, N, N}, 2, {1, 0}, K2(ZQcalcPdfStudentsT), true},
    {EP_UNIFDENS, {N, N, N, N}, 3, {2, 0, 1}, K3(ZQcalcPdfUniform), false},
    {EP_WBDENS, {kNonPos, kNonPos, kNeg, N}, 3, {2, 0, 1}, K3(ZQcalcPdfWeibull), true},
    {EP_PBN, {kNeg, kNeg, N, N}, 3, {2, 0, 1}, K3(ZQcalcCdfBinomialLI), true},
    {EP_PBB, {kNeg, kNeg, kNeg, N}, 4, {3, 0, 1, 2}, K4(ZQcalcCdfBetaBinomialLI), true},
    {EP_PBBINV, {kNotUnit, kNeg, kNeg, N}, 4, {3, 0, 1, 2}, K4(ZQcalcCdfInverseBetaBinomialLI), true},
    {EP_BBDENS, {kNeg, kNeg, kNeg, N}, 4, {3, 0, 1, 2}, K4(ZQcalcPdfBetaBinomialLI), true},
    {EP_PSS, {kNotStable, N, N, N}, 2, {1, 0}, K2(ZQcalcCdfStableParetian), true},
    {EP_SSDENS, {kNotStable, N, N, N}, 2, {1, 0}, K2(ZQcalcPdfStableParetian), true},
    {EP_SSINV, {kNotStable, kNotUnit, N, N}, 2, {1, 0}, K2(ZQcalcCdfInverseStableParetian), true},
};

// Linear search that returns the first row with the opcode, so a second row for the same opcode
// would have no effect. Null means the operator is not in the table.
const ProbOp *find_prob(int opcode) {
  for (const ProbOp &p : kProb)
    if (p.opcode == opcode) return &p;
  return nullptr;
}

// Checks that compare arguments with each other, or test out of index order;
// -1 when the arguments pass.
int cross_check(int op, const double *a) {
  // The operators here have no row in kProb, so these are the only argument tests they get before
  // their kernel call.
  switch (op) {
    case EP_PBNO:
      // Index 1 is tested before index 0, so with both negative the answer is 1. The EP_PBN row
      // uses the same kernel and argument order but reports 0 in that case, because the table
      // tests in index order.
      if (a[1] < 0) return 1;
      return a[0] < 0 ? 0 : -1;
    case EP_TRIAINV:
      // Here a[0] is the probability, a[1] and a[3] are the lower and upper ends, and a[2] is the
      // point between them. For {0.5, 0, 5, 3} the ends are in order but 5 > 3, so index 2 is
      // refused.
      if (a[0] < 0 || a[0] > 1) return 0;
      if (a[1] > a[3]) return 1;
      return a[2] < a[1] || a[2] > a[3] ? 2 : -1;
    case EP_EXPOINV:
      if (a[0] < 0 || a[0] > 1) return 0;
      return a[1] <= 0 ? 1 : -1;
    case EP_TRIAN:
    case EP_TRIADENS:
      // The ends are a[0] and a[1], and the inner point is a[2], which may coincide with either
      // end. Ends in the wrong order are blamed on index 1; {0, 4, 6, 1} has ordered ends but 6 >
      // 4, so the answer is 2.
      if (a[0] > a[1]) return 1;
      return a[2] < a[0] || a[2] > a[1] ? 2 : -1;
    default: return -1;
  }
}

// Translates a kernel's return code into this service's status. The value is handed on in the
// failing cases too, so a caller that accepts status 2353 still gets the truncated number.
Outcome kernel_status(int rc, double v, bool keep_truncated) {
  if (rc == 0) return ok(v);
  // Without keep_truncated, status 2353 falls through and becomes 2019 like the other kernel
  // failures.
  if (keep_truncated && rc == ZQERR_SP_DISTRIBUTION_FUNCTION_VALUE_TRUNCATED_DURING_CALCULATIONS)
    return {rc, v};
  return {ZQERR_NUMERIC_INSTABILITY, v};
}

// The outcome of a kernel call that wrote *v (the call is made before *v is read).
Outcome finish(int rc, const double *v, bool keep_truncated) {
  return kernel_status(rc, *v, keep_truncated);
}

// Probability operators with checks of their own and kernel calls that do
// not fit the table.
bool eval_prob_special(int op, const double *a, Outcome *out) {
  double v = 0;
  // For an opcode outside the five cases this yields -1 without reading an argument, so calling it
  // before the switch is harmless for table operators.
  const int bad = cross_check(op, a);
  switch (op) {
    case EP_PBNO:
      if (bad >= 0) return *out = refuse(bad), true;
      return *out = finish(ZQcalcCdfBinomialLI(&v, a[2], a[0], a[1]), &v, true), true;
    case EP_TRIAINV:
      if (bad >= 0) return *out = refuse(bad), true;
      // The kernel takes both ends before the inner point, hence a[3] ahead of a[2].
      return *out = finish(ZQcalcCdfInverseTriangular(&v, a[0], a[1], a[3], a[2]), &v, false), true;
    case EP_EXPOINV:
      if (bad >= 0) return *out = refuse(bad), true;
      // The kernel takes a rate, as the EP_EXPNINV row shows, while this operator's a[1] is the
      // reciprocal of it: a[1] = 4 is passed as 0.25. The check above has already refused a[1] <=
      // 0, so the division is defined.
      return *out = finish(ZQcalcCdfInverseExponential(&v, a[0], 1 / a[1]), &v, true), true;
    case EP_TRIAN:
      if (bad >= 0) return *out = refuse(bad), true;
      return *out = finish(ZQcalcCdfTriangular(&v, a[3], a[0], a[1], a[2]), &v, false), true;
    case EP_TRIADENS:
      if (bad >= 0) return *out = refuse(bad), true;
      return *out = finish(ZQcalcPdfTriangular(&v, a[3], a[0], a[1], a[2]), &v, false), true;
    default: return false;
  }
}

bool eval_prob(int op, const double *a, Outcome *out) {
  // The special operators must be tried first: they are absent from the table, and find_prob would
  // report them as unknown.
  if (eval_prob_special(op, a, out)) return true;
  const ProbOp *p = find_prob(op);
  if (!p) return false;
  // The kNone test comes first so that a[k] is not read for an unchecked slot. A caller's array
  // may therefore be shorter than four when the operator has fewer arguments. Example for EP_PFD:
  // {5, 0, 2} passes index 0, then 0 < 1 refuses index 1, giving result 1 and status 2025.
  for (int k = 0; k < 4; ++k)
    if (p->check[k] != kNone && refused(p->check[k], a[k])) return *out = refuse(k), true;
  double args[4] = {0, 0, 0, 0};
  // Reordering happens after the checks, so a refused index refers to the caller's order.
  for (int k = 0; k < p->nk; ++k) args[k] = a[p->ord[k]];
  double v = 0;
  const int rc = p->kernel(&v, args);
  *out = kernel_status(rc, v, p->keep_truncated);
  return true;
}

// ---- n-ary operators (count in A0) --------------------------------------------

// The count in A0 as an int; -1 when it is not a finite whole number >= 1 of
// a sane size.
long long count_of(double a0) {
  // The finite test rejects NaN and infinities before the cast to an integer. The limit of 1e8
  // also keeps n * n in EP_QUADPROD at 1e16 or less, well inside long long.
  if (!std::isfinite(a0) || a0 < 1 || a0 != std::floor(a0) || a0 > 1e8) return -1;
  return static_cast<long long>(a0);
}

// The count governs how far the array is read, so it is validated before another element is
// touched. The caller must supply as many values as the operator's layout implies; the array
// length cannot be checked here.
Outcome eval_counted(int op, const double *a, double previous) {
  const long long n = count_of(a[0]);
  if (n < 0) return refuse(0);
  switch (op) {
    case EP_NPV: {
      double sum = 0;
      // The count includes the rate in a[1], so the payments are a[2] to a[n] and the first is
      // already discounted by one period. With n = 3, rate 0.1 and payments 110 and 121 the sum is
      // 110 / 1.1 + 121 / 1.21 = 200. With n = 1 there are no payments and the result is 0.
      for (long long k = 2; k <= n; ++k) sum += a[k] / std::pow(1 + a[1], static_cast<double>(k - 1));
      return ok(sum);
    }
    case EP_MULTINV: {
      // The count covers one probability plus h weights and h values, so it must be odd; the
      // minimum of 5 means at least two pairs.
      if (n % 2 == 0 || n < 5) return refuse(0);
      const double p = a[1];
      // A probability outside [0, 1] is not refused: it gives 1e30 with status 0.
      if (p < 0 || p > 1) return ok(1e30);
      const long long h = (n - 1) / 2;
      double acc = 0, v = previous;
      // Finds the first value whose accumulated weight reaches p. With n = 5, h is 2, the weights
      // are a[2], a[3] and the values a[4], a[5]. For p = 0.5 and weights 0.3, 0.7 the sum is 0.3
      // after one step and 1.0 after two, so a[5] is returned. If rounding keeps the sum below p,
      // the last value stands.
      for (long long k = 1; k <= h; ++k) {
        v = a[h + 1 + k];
        acc += a[1 + k];
        if (acc >= p) break;
      }
      return ok(v);
    }
    case EP_QUADPROD: {
      double sum = 0;
      // Here n is the dimension, not the number of arguments: n * n matrix entries stored row by
      // row start at a[1], and the n vector entries follow. For n = 2 the vector starts at a[5].
      const double *q = a + 1, *x = a + 1 + n * n;
      for (long long i = 0; i < n; ++i) {
        sum += q[i * n + i] * x[i] * x[i];
        // Both entries of a mirrored pair are added, so the matrix need not be symmetric. With
        // rows (1, 2), (3, 4) and x = (1, 1) the sum is 1 + (2 + 3) + 4 = 10.
        for (long long j = i + 1; j < n; ++j) sum += (q[i * n + j] + q[j * n + i]) * x[i] * x[j];
      }
      return ok(sum);
    }
    case EP_LOGSUMEXP: {
      // Shifted by the largest term so that large arguments do not overflow.
      const double top = *std::max_element(a + 1, a + 1 + n);
      // With an infinite largest term the shift below would compute infinity minus infinity, so
      // that term is returned directly.
      if (!std::isfinite(top)) return ok(top);
      double sum = 0;
      // After the shift no exponent is above 0 and the largest term contributes exactly 1, so the
      // sum is at least 1 and its logarithm is defined. For two terms of 1000 the sum is 2 and the
      // result 1000 + ln 2, although exp(1000) itself overflows.
      for (long long k = 1; k <= n; ++k) sum += std::exp(a[k] - top);
      return ok(top + std::log(sum));
    }
    // The factors are a[1] to a[n] and the exponents a[n + 1] to a[2n]; {1, 2, 0} gives ln(2 *
    // exp(0)) = ln 2. An opcode added to is_counted without a case of its own would land here.
    default: {  // EP_LOGSUMAEXP
      double sum = 0;
      for (long long k = 1; k <= n; ++k) sum += a[k] * std::exp(a[n + k]);
      return ok(std::log(sum));
    }
  }
}

// ---- elementary and special operators ------------------------------------------

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double normal_pdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); }

// These kernels work on arrays, so one evaluation passes a count of 1 and the address of each
// argument. Outputs other than v are required by the calls but dropped. Only EP_PFS tests its
// arguments here; for the others a kernel failure shows up as status 2019, not as a refused index.
bool eval_queue(int op, const double *a, Outcome *out) {
  double v = 0, d = 0, cdf = 0, dc = 0;
  const double zero = 0;
  int rc = 0;
  switch (op) {
    case EP_PEL: rc = CalcErlngLos(1, &a[0], &a[1], &zero, &zero, &v, &d); break;
    case EP_PEB: rc = CalcErlngBus(1, &a[0], &a[1], &zero, &zero, &v, &d); break;
    // This kernel writes its first output to cdf and the one this operator returns to v;
    // exchanging the two would still compile.
    case EP_PPL: rc = CalcPoisDis(1, &a[0], &a[1], &zero, &zero, &cdf, &v, &dc, &d); break;
    case EP_PFS:
      if (a[0] < 0) return *out = refuse(0), true;
      if (a[1] < 1) return *out = refuse(1), true;
      if (a[2] < 0) return *out = refuse(2), true;
      rc = CalcRFinSrc(1, &a[0], &a[1], &a[2], &zero, &zero, &zero, &v, &d);
      break;
    default: return false;
  }
  *out = rc ? Outcome{ZQERR_NUMERIC_INSTABILITY, v} : ok(v);
  return true;
}

// One CalcPSNrml call delivers three quantities, and EP_PSN and EP_PSL differ only in which one
// they return.
bool eval_normal(int op, const double *a, Outcome *out) {
  const double x = a[0];
  double cdf = 0, pdf = 0, loss = 0, v = 0;
  switch (op) {
    case EP_PSN: CalcPSNrml(&x, &cdf, &pdf, &loss); return *out = ok(cdf), true;
    case EP_PSL: CalcPSNrml(&x, &cdf, &pdf, &loss); return *out = ok(loss), true;
    case EP_NORMDENS: return *out = ok(normal_pdf(x)), true;
    case EP_NORMSINV: {
      if (x < 0 || x > 1) return *out = refuse(0), true;
      const double mean = 0, sd = 1, zero = 0;
      double d = 0;
      const int rc = CalcNormInv(1, &x, &mean, &sd, &zero, &zero, &zero, &v, &d);
      return *out = rc ? Outcome{ZQERR_NUMERIC_INSTABILITY, v} : ok(v), true;
    }
    case EP_NORMPDF:
      // The spread a[2] is a divisor, so zero is refused along with negative values.
      if (a[2] <= 0) return *out = refuse(2), true;
      // The extra division by a[2] rescales the standard density so that it still integrates to 1;
      // the distribution function below needs no such factor.
      return *out = ok(normal_pdf((a[0] - a[1]) / a[2]) / a[2]), true;
    case EP_NORMCDF:
      if (a[2] <= 0) return *out = refuse(2), true;
      return *out = ok(normal_cdf((a[0] - a[1]) / a[2])), true;
    case 1096: return *out = ok(std::log(normal_cdf(x))), true;
    // The upper tail is taken as the distribution function at -x, which avoids the cancellation of
    // computing 1 minus a number close to 1. At x = 0 this case and the previous one both give ln
    // 0.5.
    case 1097: return *out = ok(std::log(normal_cdf(-x))), true;
    case EP_ERF: return *out = ok(ZQerf(x)), true;
    default: return false;
  }
}

bool eval_elementary(int op, const double *a, Outcome *out) {
  const double x = a[0];
  switch (op) {
    case EP_NOT: return *out = ok(x == 0 ? 1 : 0), true;
    case EP_ABS: return *out = ok(std::fabs(x)), true;
    case EP_SQRT: return *out = x < 0 ? refuse(0) : ok(std::sqrt(x)), true;
    // EP_LOG is the base 10 logarithm and EP_LN the natural one; the same split holds for EP_LOGX
    // and EP_LNX below.
    case EP_LOG: return *out = x <= 0 ? refuse(0) : ok(std::log10(x)), true;
    case EP_LN: return *out = x <= 0 ? refuse(0) : ok(std::log(x)), true;
    case EP_SIN: return *out = ok(std::sin(x)), true;
    case EP_COS: return *out = ok(std::cos(x)), true;
    case EP_TAN: return *out = ok(std::tan(x)), true;
    case EP_ATAN: return *out = ok(std::atan(x)), true;
    case EP_ASIN: return *out = std::fabs(x) > 1 ? refuse(0) : ok(std::asin(x)), true;
    case EP_ACOS: return *out = std::fabs(x) > 1 ? refuse(0) : ok(std::acos(x)), true;
    // The limit is the natural logarithm of the largest double; beyond it the exponential would
    // overflow to infinity.
    case EP_EXP: return *out = x > 709.782712893384 ? refuse(0) : ok(std::exp(x)), true;
    case EP_SIGN: return *out = ok(x > 0 ? 1 : x < 0 ? -1 : 0), true;
    case EP_SINH: return *out = ok(std::sinh(x)), true;
    case EP_COSH: return *out = ok(std::cosh(x)), true;
    case EP_TANH: return *out = ok(std::tanh(x)), true;
    case EP_ASINH: return *out = ok(std::asinh(x)), true;
    case EP_ACOSH: return *out = x < 1 ? refuse(0) : ok(std::acosh(x)), true;
    case EP_ATANH: return *out = std::fabs(x) > 1 ? refuse(0) : ok(std::atanh(x)), true;
    // Zero is accepted and gives the limit value 0; evaluating 0 * log10(0) directly would give
    // NaN.
    case EP_LOGX: return *out = x < 0 ? refuse(0) : ok(x == 0 ? 0 : x * std::log10(x)), true;
    case EP_LNX: return *out = x < 0 ? refuse(0) : ok(x == 0 ? 0 : x * std::log(x)), true;
    case EP_LOGIT:
      return *out = x <= 0 || x >= 1 ? refuse(0) : ok(std::log(x) - std::log(1 - x)), true;
    default: return false;
  }
}

bool eval_special(int op, const double *a, Outcome *out) {
  double v = 0, flag = 0;
  switch (op) {
    case EP_LGM: {
      const double one = 1;
      double d = 0;
      const int rc = CalcLogGama(1, &a[0], &one, &v, &d);
      return *out = rc ? Outcome{ZQERR_NUMERIC_INSTABILITY, v} : ok(v), true;
    }
    case EP_FLOOR: CalcFloor(&a[0], &v, &flag); return *out = ok(v), true;
    case EP_INT: CalcInt(&a[0], &v, &flag); return *out = ok(v), true;
    case EP_RAND: {
      // The generator takes a pointer to a modifiable seed, so it gets a local copy and the
      // caller's const array stays unchanged.
      double seed = a[0];
      CalcRand(1, &seed, &v);
      return *out = ok(v), true;
    }
    case EP_FPA:
      if (a[0] < 0) return *out = refuse(0), true;
      if (a[1] < 0) return *out = refuse(1), true;
      // At rate 0 the formula would be 0 / 0, so its limit, the number of periods a[1], is
      // returned. For rate 0.1 and 2 periods the result is (1 - 1 / 1.21) / 0.1, about 1.7355.
      return *out = ok(a[0] == 0 ? a[1] : (1 - std::pow(1 + a[0], -a[1])) / a[0]), true;
    case EP_FPL:
      if (a[0] < 0) return *out = refuse(0), true;
      if (a[1] < 0) return *out = refuse(1), true;
      return *out = ok(a[0] == 0 || a[1] == 0 ? 1 : std::pow(1 + a[0], -a[1])), true;
    case EP_XEXPNAX: return *out = ok(a[1] * std::exp(-a[0] / a[1])), true;
    case EP_LMTD:
    case EP_RLMTD:
      // The product test demands two nonzero arguments of equal sign. Index 0 is reported
      // whichever of the two is the cause.
      if (a[0] * a[1] <= 0) return *out = refuse(0), true;
      return *out = ok(op == EP_LMTD ? CalcLMTD(a[0], a[1]) : CalcRLMTD(a[0], a[1])), true;
    case EP_SIGNPOWER: return *out = ok(CalcSignPower(a[0], a[1])), true;
    case EP_XPOWDIVAB:
      return *out = a[0] < 0 ? refuse(0) : ok(CalcXPOWDIVAB(a[0], a[1], a[2])), true;
    case EP_LOGABEXPX: return *out = ok(CalcLOGABEXPX(a[0], a[1], a[2])), true;
    case EP_EXPMODIV: return *out = ok(CalcEXPMODIV(a[0])), true;
    case EP_POWERUTILITY:
      return *out = a[0] <= 0 ? refuse(0) : ok(CalcPowerUtility(a[0], a[1])), true;
    default: return false;
  }
}

// Decides which operators read a[0] as a count; the rest have a fixed number of arguments and go
// through the chain of evaluators.
bool is_counted(int op) {
  return op == EP_NPV || op == EP_MULTINV || op == EP_QUADPROD || op == EP_LOGSUMEXP ||
         op == EP_LOGSUMAEXP;
}

}  // namespace

int compute_function(int opcode, const double *args, double *result) {
  if (!result) return ZQERR_ILLEGAL_NULL_POINTER;
  // The test relies on the numeric order of the opcodes. Opcodes inside the range that no
  // evaluator handles get the same status further down, and in both cases *result is left as the
  // caller had it.
  if (opcode < EP_NOT || opcode > EP_POWERUTILITY) return ZQERR_NOT_SUPPORTED;
  // The same answer as a refusal of argument 0.
  if (!args) return *result = 0, ZQERR_ERROR_IN_INPUT;
  Outcome out{0, 0};
  if (is_counted(opcode))
    out = eval_counted(opcode, args, *result);
  else if (!eval_elementary(opcode, args, &out) && !eval_normal(opcode, args, &out) &&
           !eval_special(opcode, args, &out) && !eval_queue(opcode, args, &out) &&
           !eval_prob(opcode, args, &out))
    return ZQERR_NOT_SUPPORTED;
  *result = out.value;
  // *result has been written for a nonzero status as well: it then holds the refused index for
  // 2025, or whatever value the kernel left for 2019 and 2353.
  return out.status;
}

int ZQcomputeFunction(int opcode, const double *args, double *result) {
  return compute_function(opcode, args, result);
}
