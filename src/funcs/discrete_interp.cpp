// Interpolated variants of the discrete families for real arguments: the
// integer-valued arguments are floored, the exact function is evaluated at
// the neighbouring integers and the results are interpolated multilinearly.
#include <climits>
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"

namespace {

// Floor to int (not truncation: -0.5 belongs between -1 and 0).
int floor_int(double v) {
  double f = std::floor(v);
  // The clamp stops one short of INT_MAX so that interpolate can add 1 for the upper neighbour
  // without overflow.
  if (f >= 2147483646.0) return 2147483646;
  if (f <= -2147483647.0) return -2147483647;
  return static_cast<int>(f);
}

// Decides what becomes of a kDistTruncated code from a corner. KeepLast carries on and returns the
// code of the last corner, ZeroOnTrunc turns a final kDistTruncated into 0, and StopOnNonZero ends
// at the first nonzero code.
enum class Tail { KeepLast, ZeroOnTrunc, StopOnNonZero };

// Visits the 2^k corners of the k interpolated arguments in lexicographic
// order (last argument fastest, lower neighbour first). eval(corner ints,
// double*) returns a code.
template <int K, typename Eval>
int interpolate(const double (&args)[K], Eval eval, Tail tail, double *out) {
  // Each weight is a product of distances to the opposite neighbour. For {2.25, 10.5} the corners
  // (2,10), (2,11), (3,10) and (3,11) get 0.375, 0.375, 0.125 and 0.125. Whole arguments still
  // have their upper corners evaluated: those weigh 0, but an error code from one of them ends the
  // call.
  int lo[K];
  for (int i = 0; i < K; ++i) lo[i] = floor_int(args[i]);
  double sum = 0;
  int code = 0;
  for (int mask = 0; mask < (1 << K); ++mask) {
    int corner[K];
    double weight = 1;
    for (int i = 0; i < K; ++i) {
      // Argument 0 reads the highest bit, so counting mask upward changes the last argument first:
      // for K = 2, mask 1 raises argument 1 alone.
      bool upper = (mask >> (K - 1 - i)) & 1;
      corner[i] = lo[i] + (upper ? 1 : 0);
      weight *= upper ? (args[i] - lo[i]) : (lo[i] + 1 - args[i]);
    }
    double v = 0;
    // code is overwritten at each corner, so a truncation at an earlier corner is forgotten. out
    // is written after the loop and keeps its old value if a corner ends the call.
    code = eval(corner, &v);
    if (tail == Tail::StopOnNonZero ? code != 0 : (code != 0 && code != kDistTruncated))
      return code;
    sum += weight * v;
  }
  *out = sum;
  if (tail == Tail::ZeroOnTrunc && code == kDistTruncated) return 0;
  return code;
}

}  // namespace

int ZQcalcPdfBinomialLI(double *out, double x, double n, double p) {
  // p goes through unchanged. An n between -1 and 0 has a corner at n = -1, which the exact
  // function rejects.
  double a[2] = {x, n};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcPdfBinomial(c[0], c[1], v, p); },
      Tail::KeepLast, out);
}

int ZQcalcCdfBinomialLI(double *out, double x, double n, double p) {
  double a[2] = {x, n};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcCdfBinomial(c[0], c[1], v, p); },
      Tail::KeepLast, out);
}

int ZQcalcCdfInverseBinomialLI(double *out, double u, double n, double p) {
  // Averages the quantiles of the two neighbouring n, so the result can be fractional: n = 2.5, p
  // = 0.5 and u = 0.6 give quantiles 1 and 2 and a result of 1.5.
  double a[1] = {n};
  return interpolate(
      a,
      [&](const int *c, double *v) {
        int q = 0;
        // At u = 0 or u = 1 this can report kDistTruncated along with a quantile; under KeepLast
        // just the code of the n + 1 corner reaches the caller.
        int rc = ZQcalcCdfInverseBinomial(c[0], &q, u, p);
        *v = q;
        return rc;
      },
      Tail::KeepLast, out);
}

int ZQcalcPdfBetaBinomialLI(double *out, double x, double n, double alpha, double beta) {
  // Below 0 the exact mass is 0, so with a whole n an x of -0.25 yields 0.75 of the mass at 0.
  double a[2] = {x, n};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcPdfBetaBinomial(c[0], c[1], v, alpha, beta); },
      Tail::KeepLast, out);
}

int ZQcalcCdfBetaBinomialLI(double *out, double x, double n, double alpha, double beta) {
  double a[2] = {x, n};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcCdfBetaBinomial(c[0], c[1], v, alpha, beta); },
      Tail::KeepLast, out);
}

int ZQcalcCdfInverseBetaBinomialLI(double *out, double u, double n, double alpha, double beta) {
  // alpha and beta are real in the exact function already, so n alone needs neighbours.
  double a[1] = {n};
  return interpolate(
      a,
      [&](const int *c, double *v) {
        int q = 0;
        int rc = ZQcalcCdfInverseBetaBinomial(c[0], &q, u, alpha, beta);
        *v = q;
        return rc;
      },
      Tail::KeepLast, out);
}

int ZQcalcPdfHyperGeometricLI(double *out, double x, double N, double K, double n) {
  // Four arguments give 16 corners, and a corner inside the support builds a table of its own. The
  // order here must match c[0] to c[3] below.
  double a[4] = {x, N, K, n};
  return interpolate(
      a,
      [&](const int *c, double *v) { return ZQcalcPdfHyperGeometric(c[0], c[1], c[2], c[3], v); },
      Tail::StopOnNonZero, out);
}

int ZQcalcCdfHyperGeometricLI(double *out, double x, double N, double K, double n) {
  // The exact function has already turned truncation into 0, so a nonzero code is a real failure
  // and ends the call.
  double a[4] = {x, N, K, n};
  return interpolate(
      a,
      [&](const int *c, double *v) { return ZQcalcCdfHyperGeometric(c[0], c[1], c[2], c[3], v); },
      Tail::StopOnNonZero, out);
}

int ZQcalcCdfInverseHyperGeometricLI(double *out, double u, double N, double K, double n) {
  // u is not interpolated, which leaves 8 corners. For u = 1 each corner contributes min(K, n) of
  // its own arguments.
  double a[3] = {N, K, n};
  return interpolate(
      a,
      [&](const int *c, double *v) {
        int q = 0;
        int rc = ZQcalcCdfInverseHyperGeometric(c[0], c[1], c[2], &q, u);
        *v = q;
        return rc;
      },
      Tail::StopOnNonZero, out);
}

int ZQcalcPdfGeometricLI(double *out, double x, double p) {
  // Linear between whole x: x = 0.5 and p = 0.5 average 0.5 and 0.25 to 0.375.
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcPdfGeometric(c[0], v, p); }, Tail::KeepLast,
      out);
}

int ZQcalcCdfGeometricLI(double *out, double x, double p) {
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcCdfGeometric(c[0], v, p); }, Tail::KeepLast,
      out);
}

int ZQcalcPdfLogarithmicLI(double *out, double x, double p) {
  // The support starts at 1, so x = 0.5 gives half of the mass at 1.
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcPdfLogarithmic(c[0], v, p); }, Tail::KeepLast,
      out);
}

int ZQcalcCdfLogarithmicLI(double *out, double x, double p) {
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcCdfLogarithmic(c[0], v, p); }, Tail::KeepLast,
      out);
}

int ZQcalcPdfNegativeBinomialLI(double *out, double x, double r, double p) {
  // r is real in the exact function, so x alone is floored.
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcPdfNegativeBinomial(c[0], v, r, p); },
      Tail::KeepLast, out);
}

int ZQcalcCdfNegativeBinomialLI(double *out, double x, double r, double p) {
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcCdfNegativeBinomial(c[0], v, r, p); },
      Tail::KeepLast, out);
}

int ZQcalcPdfPoissonLI(double *out, double x, double lambda) {
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcPdfPoisson(c[0], v, lambda); },
      Tail::ZeroOnTrunc, out);
}

int ZQcalcCdfPoissonLI(double *out, double x, double lambda) {
  // For lambda = 1, x = 0.5 lies halfway between 0.368 and 0.736 and gives 0.552. Each corner
  // normalises its own walk.
  double a[1] = {x};
  return interpolate(
      a, [&](const int *c, double *v) { return ZQcalcCdfPoisson(c[0], v, lambda); },
      Tail::ZeroOnTrunc, out);
}
