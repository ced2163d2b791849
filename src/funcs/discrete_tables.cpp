// Cumulative tables of discrete distributions: readers, builders and the
// cached-table operations, and small factorial helpers.
#include <cmath>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"

namespace {

// Builds and reads cumulative tables that live in a caller's array of doubles. A table holds its
// type code, capacity, first and last value and data offset, then the distribution's parameters,
// then the running sums. ZQinitializeCdfArray must set the capacity before a table is built. The
// ZQcalcMultiple calls compare the stored type and parameters with their arguments, rebuild on a
// mismatch and then read the mass, sum or quantile, so repeated calls with the same parameters can
// share one build. A failed build clears the type code, which forces a new one next time.
constexpr double kCut = 1e-13;

// Checks that the slots a reader will index, off to off + hi - lo, fit into the capacity: off = 7
// with the values 0..10 needs at least 18 slots.
bool table_consistent(const double *T) {
  int cap = static_cast<int>(T[1]);
  int lo = static_cast<int>(T[2]), hi = static_cast<int>(T[3]), off = static_cast<int>(T[4]);
  return off >= 5 && hi >= lo && cap >= off + (hi - lo) + 1;
}

// Fills T with the weights of a unimodal family around the start point m,
// normalised by repeated passes, then turns them into cumulative sums.
// down(C) is weight(C-1)/weight(C), up(C) is weight(C)/weight(C-1).
template <typename Down, typename Up>
int build_table(double *T, int type, int offset, const double *params, int nparams, int m,
                int low_support, long max_value, Down down, Up up) {
  int cap = static_cast<int>(T[1]);
  // Zeroing the type keeps a half-built table from being taken for a finished one. The capacity in
  // T[1] stays, so the array can be used again.
  auto clear = [&]() {
    T[0] = 0;
    for (int i = 0; i < nparams && 5 + i < cap; ++i) T[5 + i] = 0;
  };
  // At least two data slots are needed after offset. A smaller array may lack some header slots
  // too, hence the index checks before the writes.
  if (cap <= offset + 1) {
    if (cap > 0) T[0] = 0;
    for (int i = 0; i < nparams && 5 + i < cap; ++i) T[5 + i] = 0;
    return kDistArrayBounds;
  }
  T[0] = type;
  T[4] = offset;
  for (int i = 0; i < nparams; ++i) T[5 + i] = params[i];
  const int top = cap - 1;
  // Weight given to m in the current pass; it starts at 1 and ends as the mass at m.
  double w = 1;
  for (int pass = 0; pass < 60; ++pass) {
    // How many values lie below m is not known yet, so the downward weights are written from the
    // last slot towards the front and moved to offset afterwards.
    T[top] = w;
    long C = m;
    int slot = top;
    // At this C the slot index reaches offset, so the bound keeps the walk inside the data area as
    // well as inside the support.
    long bound = m - top + offset;
    if (bound < low_support) bound = low_support;
    while (C > bound) {
      double wt = T[slot] * down(C);
      --slot;
      T[slot] = wt;
      --C;
      // The first weight at or below the cut is already stored, so it stays in the table and its
      // value becomes klo.
      if (wt <= kCut) break;
    }
    long klo = C;
    // The lower side has used up the data area and leaves no slot for the upper weights.
    if (slot <= offset) {
      clear();
      return kDistArrayBounds;
    }
    int len = top - slot + 1;
    // The target lies below the source, so copying in rising order never overwrites a slot that is
    // still to be read.
    for (int i = 0; i < len; ++i) T[offset + i] = T[slot + i];
    for (int i = offset + len; i <= top; ++i) T[i] = -1;
    int idx = offset + len - 1;
    C = m;
    // A negative max_value means that the support has no upper end.
    while (idx < top && (max_value < 0 || C < max_value)) {
      ++C;
      double wt = T[idx] * up(C);
      ++idx;
      T[idx] = wt;
      if (wt <= kCut) break;
    }
    // Landing on the last slot counts as out of room, even if the walk had just finished there.
    if (idx == top) {
      clear();
      return kDistArrayBounds;
    }
    T[2] = static_cast<double>(klo);
    T[3] = static_cast<double>(C);
    // The cut is absolute, so rescaling w can change the kept range and another pass must confirm
    // the sum. Binomial n = 2, p = 0.5 first gives 0.5, 1, 0.5 with S = 2; with w = 0.5 the second
    // pass gives 0.25, 0.5, 0.25 with S = 1, stored as 0.25, 0.75, 1.
    double S = 0;
    for (int i = offset; i <= idx; ++i) S += T[i];
    w = w / S;
    if (S >= 0.9999999999999 && S <= 1.0000000000001) {
      double run = 0;
      for (int i = offset; i <= idx; ++i) {
        run += T[i];
        T[i] = run;
      }
      return 0;
    }
    for (int i = offset; i <= idx; ++i) T[i] = -1;
  }
  // Sixty passes without a total close enough to 1 are reported with the same code as a lack of
  // room.
  clear();
  return kDistArrayBounds;
}

// Parameters are stored as doubles, which hold 32-bit integers exactly, so the round trip loses
// nothing.
bool same_int(double slot, int v) { return static_cast<int>(slot) == v; }

}  // namespace

// Recovers the mass as the difference of neighbouring sums; the first entry has no predecessor and
// is the mass itself. With the sums 0.25, 0.75, 1 the middle value gets 0.5. Outside the table it
// writes 0 with kDistTruncated, since x may still belong to the support.
int ZQI_calcDiscretePdf(int x, const double *T, double *out) {
  if (!table_consistent(T)) return kDistArrayBounds;
  int lo = static_cast<int>(T[2]), hi = static_cast<int>(T[3]), off = static_cast<int>(T[4]);
  if (x < lo || x > hi) {
    *out = 0;
    return kDistTruncated;
  }
  *out = x == lo ? T[off] : T[off + x - lo] - T[off + x - lo - 1];
  return 0;
}

// Outside the table it writes 0 or 1 with kDistTruncated, so that callers can tell an assumed
// value from a stored sum.
int ZQI_calcDiscreteCdf(int x, const double *T, double *out) {
  if (!table_consistent(T)) return kDistArrayBounds;
  int lo = static_cast<int>(T[2]), hi = static_cast<int>(T[3]), off = static_cast<int>(T[4]);
  if (x < lo) {
    *out = 0;
    return kDistTruncated;
  }
  if (x > hi) {
    *out = 1;
    return kDistTruncated;
  }
  *out = T[off + x - lo];
  return 0;
}

// Finds the first slot whose sum reaches u by binary search and converts it back to a value. For a
// table of the values 0..2 with sums 0.25, 0.75, 1, u = 0.5 stops at the middle slot, as 0.25 <
// 0.5 <= 0.75, and returns 1.
int ZQI_calcDiscreteCdfInverse(const double *T, int *out, double u) {
  if (!table_consistent(T)) return kDistArrayBounds;
  int lo = static_cast<int>(T[2]), hi = static_cast<int>(T[3]), off = static_cast<int>(T[4]);
  if (u == 1) {
    *out = hi;
    return 0;
  }
  if (u == 0 || u <= T[off]) {
    *out = lo;
    return 0;
  }
  // Rounding can leave the last sum slightly under 1, so a u above it gets the last value.
  if (u > T[off + hi - lo]) {
    *out = hi;
    return 0;
  }
  int a = off, b = off + hi - lo;
  while (a <= b) {
    int mid = (a + b) / 2;
    if (u > T[mid]) {
      a = mid + 1;
    } else if (mid > off && u <= T[mid - 1]) {
      // The mid > off test keeps T[mid - 1] from reading a parameter slot as a sum.
      b = mid - 1;
    } else {
      *out = mid - off + lo;
      return 0;
    }
  }
  *out = hi;
  return 0;
}

// Slots 0 to 4 are the header and slot 5 the first parameter, hence the minimum of 6. Clearing the
// type makes the first lookup build a table. The other slots need no values yet, because lookups
// test the type before they read a parameter.
int ZQinitializeCdfArray(double *T, int capacity) {
  if (capacity < 6) return kDistArrayBounds;
  T[1] = capacity;
  T[0] = 0;
  return 0;
}

int ZQgetCdfTableBinomial(int n, double *T, double p) {
  double params[2] = {static_cast<double>(n), p};
  // Starting at ceil(n * p) puts p = 0 at 0 and p = 1 at n. The ratio that would divide by zero is
  // then not called, because there is no step below 0 or above n.
  int m = static_cast<int>(std::ceil(n * p));
  return build_table(
      T, 701, 7, params, 2, m, 0, n, [&](long C) { return ((1 - p) / p) * C / (n + 1.0 - C); },
      [&](long C) { return (p / (1 - p)) * (n + 1.0 - C) / C; });
}

int ZQgetCdfTableHyperGeometric(int N, int K, int n, double *T) {
  double params[3] = {static_cast<double>(N), static_cast<double>(K), static_cast<double>(n)};
  long o = static_cast<long>(K) + n - N;
  // This is (K + 1)(n + 1) / (N + 2) rounded down, the mode, multiplied out: N = 10, K = 7 and n =
  // 5 give 48 / 12 = 4. The clamps after it apply the ends of the support.
  int m = static_cast<int>((static_cast<long>(K) * n + K + n + 1) / (N + 2));
  long hi = K < n ? K : n;
  if (m > hi) m = static_cast<int>(hi);
  if (m < o) m = static_cast<int>(o);
  // o may be negative; the ratios need it as it is, while the support starts at the larger of o
  // and 0.
  return build_table(
      T, 708, 8, params, 3, m, o > 0 ? static_cast<int>(o) : 0, hi,
      [&](long C) { return static_cast<double>(C - o) * C / ((K + 1.0 - C) * (n + 1.0 - C)); },
      [&](long C) { return (K + 1.0 - C) * (n + 1.0 - C) / (static_cast<double>(C - o) * C); });
}

int ZQgetCdfTableNegativeBinomial(double *T, double r, double p) {
  double params[2] = {r, p};
  // For r > 1 this is the mode. With r <= 1 the masses fall from 0 onward, so the walk starts
  // there.
  int m = r > 1 ? static_cast<int>(std::floor((r - 1) * (1 - p) / p)) : 0;
  return build_table(
      T, 704, 7, params, 2, m, 0, -1, [&](long C) { return C / ((r - 1 + C) * (1 - p)); },
      [&](long C) { return (1 - p) * (r - 1 + C) / C; });
}

int ZQgetCdfTablePoisson(double *T, double lambda) {
  double params[1] = {lambda};
  // floor(lambda) is a mode, so the weights do not rise on either side and stopping at the first
  // small one is sound.
  int m = static_cast<int>(std::floor(lambda));
  return build_table(
      T, 706, 6, params, 1, m, 0, -1, [&](long C) { return C / lambda; },
      [&](long C) { return lambda / C; });
}

// The masses fall from 1 onward and the first has a closed form, so one forward pass does without
// a central start or rescaling. For p = 0.5 they begin 0.721, 0.180, 0.060. The last one stored is
// the first at or below the cut.
int ZQgetCdfTableLogarithmic(double *T, double p) {
  int cap = static_cast<int>(T[1]);
  const int top = cap - 1;
  auto fail = [&]() {
    if (cap > 0) T[0] = 0;
    if (cap > 5) T[5] = 0;
    return kDistArrayBounds;
  };
  if (cap <= 7) return fail();
  T[0] = 707;
  T[4] = 6;
  T[5] = p;
  double v = -p / std::log(1 - p);
  T[6] = v;
  int k = 1;
  while (v > kCut) {
    // k still names the previous value here, so 6 + k is the slot of the next one; value k itself
    // sits in slot 5 + k.
    int slot = 6 + k;
    if (slot >= top) return fail();
    ++k;
    v = v * p * (k - 1) / k;
    T[slot] = v;
  }
  T[2] = 1;
  T[3] = k;
  double run = 0;
  for (int i = 6; i <= 5 + k; ++i) {
    run += T[i];
    T[i] = run;
  }
  return 0;
}

// ---- cached-table operations -----------------------------------------------------
namespace {
// p is compared exactly, so a p that differs in its last bit builds a new table.
int ensure_binomial(double *T, int n, double p) {
  if (static_cast<int>(T[0]) == 701 && same_int(T[5], n) && T[6] == p) return 0;
  return ZQgetCdfTableBinomial(n, T, p);
}
// A parameter slot means something else for each type, so T[0] has to match before the other slots
// are compared.
int ensure_hyper(double *T, int N, int K, int n) {
  if (static_cast<int>(T[0]) == 708 && same_int(T[5], N) && same_int(T[6], K) && same_int(T[7], n))
    return 0;
  return ZQgetCdfTableHyperGeometric(N, K, n, T);
}
int ensure_log(double *T, double p) {
  if (static_cast<int>(T[0]) == 707 && T[5] == p) return 0;
  return ZQgetCdfTableLogarithmic(T, p);
}
int ensure_negbin(double *T, double r, double p) {
  if (static_cast<int>(T[0]) == 704 && T[5] == r && T[6] == p) return 0;
  return ZQgetCdfTableNegativeBinomial(T, r, p);
}
int ensure_poisson(double *T, double lambda) {
  if (static_cast<int>(T[0]) == 706 && T[5] == lambda) return 0;
  return ZQgetCdfTablePoisson(T, lambda);
}
}  // namespace

// Unlike ZQcalcPdfBinomial, this passes kDistTruncated on to the caller, also for an x above n.
int ZQcalcMultiplePdfBinomial(int x, int n, double *T, double *out, double p) {
  if (n < 0 || p < 0 || p > 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_binomial(T, n, p)) return rc;
  return ZQI_calcDiscretePdf(x, T, out);
}

int ZQcalcMultipleCdfBinomial(int x, int n, double *T, double *out, double p) {
  if (n < 0 || p < 0 || p > 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_binomial(T, n, p)) return rc;
  return ZQI_calcDiscreteCdf(x, T, out);
}

// u = 1 gives n without needing a table. u = 0 gives the table's first value, which can be above 0
// after the cut.
int ZQcalcMultipleCdfInverseBinomial(int n, double *T, int *out, double u, double p) {
  if (n < 0 || p < 0 || p > 1) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  if (u == 1) {
    *out = n;
    return 0;
  }
  if (int rc = ensure_binomial(T, n, p)) return rc;
  return ZQI_calcDiscreteCdfInverse(T, out, u);
}

namespace {
bool hyper_outside(int x, int N, int K, int n) {
  long lo = static_cast<long>(K) + n - N;
  if (lo < 0) lo = 0;
  long hi = K < n ? K : n;
  return x < lo || x > hi;
}
}  // namespace

int ZQcalcMultiplePdfHyperGeometric(int x, int N, int K, int n, double *T, double *out) {
  if (N < 0 || K < 0 || n < 0) return kDistParamsInvalid;
  if (hyper_outside(x, N, K, n)) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_hyper(T, N, K, n)) return rc;
  return ZQI_calcDiscretePdf(x, T, out);
}

// An x outside the support gives 0 and kDistValueInvalid on either side, while
// ZQcalcCdfHyperGeometric answers 0 below and 1 above with code 0.
int ZQcalcMultipleCdfHyperGeometric(int x, int N, int K, int n, double *T, double *out) {
  if (N < 0 || K < 0 || n < 0) return kDistParamsInvalid;
  if (hyper_outside(x, N, K, n)) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_hyper(T, N, K, n)) return rc;
  return ZQI_calcDiscreteCdf(x, T, out);
}

int ZQcalcMultipleCdfInverseHyperGeometric(int N, int K, int n, double *T, int *out, double u) {
  if (N < 0 || K < 0 || n < 0) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  if (u == 1) {
    *out = K < n ? K : n;
    return 0;
  }
  if (int rc = ensure_hyper(T, N, K, n)) return rc;
  return ZQI_calcDiscreteCdfInverse(T, out, u);
}

int ZQcalcMultiplePdfLogarithmic(int x, double *T, double *out, double p) {
  if (p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 1) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_log(T, p)) return rc;
  return ZQI_calcDiscretePdf(x, T, out);
}

int ZQcalcMultipleCdfLogarithmic(int x, double *T, double *out, double p) {
  if (p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 1) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_log(T, p)) return rc;
  return ZQI_calcDiscreteCdf(x, T, out);
}

// u = 1 is refused, as the support has no largest value. u = 0 gives 1, the first value in the
// table.
int ZQcalcMultipleCdfInverseLogarithmic(double *T, int *out, double u, double p) {
  if (p <= 0 || p >= 1) return kDistParamsInvalid;
  if (u < 0 || u >= 1) return kDistProbInvalid;
  if (int rc = ensure_log(T, p)) return rc;
  return ZQI_calcDiscreteCdfInverse(T, out, u);
}

int ZQcalcMultiplePdfNegativeBinomial(int x, double *T, double *out, double r, double p) {
  if (r <= 0 || p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_negbin(T, r, p)) return rc;
  return ZQI_calcDiscretePdf(x, T, out);
}

int ZQcalcMultipleCdfNegativeBinomial(int x, double *T, double *out, double r, double p) {
  if (r <= 0 || p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (int rc = ensure_negbin(T, r, p)) return rc;
  return ZQI_calcDiscreteCdf(x, T, out);
}

// u = 1 is accepted here and gives the last tabulated value, which depends on where the cut fell.
int ZQcalcMultipleCdfInverseNegativeBinomial(double *T, int *out, double u, double r, double p) {
  if (r <= 0 || p <= 0 || p >= 1) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  if (int rc = ensure_negbin(T, r, p)) return rc;
  return ZQI_calcDiscreteCdfInverse(T, out, u);
}

int ZQcalcMultiplePdfPoisson(int x, double *T, double *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  // Answered before the lookup, so T keeps the table it holds.
  if (lambda == 0) {
    *out = 0;
    return 0;
  }
  if (int rc = ensure_poisson(T, lambda)) return rc;
  return ZQI_calcDiscretePdf(x, T, out);
}

int ZQcalcMultipleCdfPoisson(int x, double *T, double *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (lambda == 0) {
    *out = 0;
    return 0;
  }
  if (int rc = ensure_poisson(T, lambda)) return rc;
  return ZQI_calcDiscreteCdf(x, T, out);
}

int ZQcalcMultipleCdfInversePoisson(double *T, int *out, double u, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  if (int rc = ensure_poisson(T, lambda)) return rc;
  return ZQI_calcDiscreteCdfInverse(T, out, u);
}

// Adds logarithms from 2 to n, so the time grows with n; n = 4 gives log 2 + log 3 + log 4 = log
// 24. Values below 2, negative ones included, give 0.
double ZQI_getLogOfFactorial(int n) {
  double s = 0;
  for (int i = 2; i <= n; ++i) s += std::log(static_cast<double>(i));
  return s;
}

// Exact up to 20!; beyond that the product wraps instead of overflowing.
int64_t ZQI_getFactorial(int n) {
  // Unsigned, because overflow in a signed product would be undefined behaviour.
  uint64_t f = 1;
  for (int i = 2; i <= n; ++i) f *= static_cast<uint64_t>(i);
  return static_cast<int64_t>(f);
}

int ZQI_isNumberInteger(double x) {
  // Exact whole values pass here. Others pass if they lie within a relative 1e-12 of the nearest
  // integer: 3.0000000000001 is off by 1e-13 against a tolerance of 3e-12.
  if (x == std::floor(x)) return 1;
  return std::fabs(x - std::floor(x + 0.5)) < x * 1e-12 ? 1 : 0;
}
