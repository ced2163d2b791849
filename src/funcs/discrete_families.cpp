// Exact mass, cumulative and inverse functions of the discrete families.
#include <climits>
#include <cmath>
#include <vector>

#include "funcs/distrib_numeric.h"
#include "funcs/distributions.h"

namespace {

// Computes point masses, cumulative sums and quantiles of discrete distributions by a few routes.
// Binomial and hypergeometric calls build a cumulative table in a per-thread buffer and read one
// entry from it. Beta-binomial and Poisson calls walk weights outward from a central value by
// ratio recurrences and scale them by their total, while the others use closed forms, series or
// special functions. Several quantiles bracket the answer and hand the bracket to a shared
// bisection. Arguments are checked first; results go through out, and the return value carries a
// code with 0 for success.
constexpr int kLocalTable = 20000;

// The cumulative table of one call. Each thread keeps one buffer and reuses
// it (a call never nests inside another), so no call allocates: the builders
// write every slot they later read.
struct LocalTable {
  // Points into the thread's buffer without owning it, so a second LocalTable on the same thread
  // would overwrite the first one's table.
  double *t;
  LocalTable() {
    thread_local std::vector<double> buf(kLocalTable, 0.0);
    t = buf.data();
    // Sets the capacity that the builders read and clears the type code left by the previous call.
    ZQinitializeCdfArray(t, kLocalTable);
  }
  double *data() { return t; }
};

// A truncated code means that x fell outside the stored range; the reader has already written 0 or
// 1 by then, so single calls can report success.
inline int untrunc(int rc) { return rc == kDistTruncated ? 0 : rc; }

// Smallest k in (a, b] with F(k - 1) < u <= F(k); F(a) < u on entry.
template <typename F>
int bisect(F cdf, int a, int b, double u, int *out) {
  // F(a) < u holds throughout: a moves up to mid when F(mid) < u, and b drops to mid - 1 when
  // F(mid - 1) >= u. Once b is a + 1, b is the answer without another probe. With F = 0.2, 0.5,
  // 0.9, 1 at 1..4 and u = 0.7, the first mid is 2 and a becomes 2; the next mid is 3, where F(2)
  // < 0.7 <= F(3), so 3 is returned.
  for (;;) {
    if (a == b) {
      *out = a;
      return 0;
    }
    if (a == b - 1) {
      *out = b;
      return 0;
    }
    int mid = static_cast<int>((static_cast<long>(a) + b) / 2);
    double fm = 0, fm1 = 0;
    int rc = cdf(mid, &fm);
    // Truncation does not stop the search; another nonzero code ends it and leaves out unwritten.
    if (rc && rc != kDistTruncated) return rc;
    rc = cdf(mid - 1, &fm1);
    if (rc && rc != kDistTruncated) return rc;
    if (fm1 < u && u <= fm) {
      *out = mid;
      return 0;
    }
    if (fm1 < u)
      a = mid;
    else
      b = mid - 1;
  }
}

// Saturates at INT_MAX, since converting a double beyond the int range is undefined and the search
// bounds passed in can grow that large.
int ceil_int(double v) { return v >= 2147483647.0 ? INT_MAX : static_cast<int>(std::ceil(v)); }

}  // namespace

// ---- binomial ----------------------------------------------------------------------
int ZQcalcPdfBinomial(int x, int n, double *out, double p) {
  if (n < 0 || p < 0 || p > 1) return kDistParamsInvalid;
  if (x < 0 || x > n) {
    *out = 0;
    return 0;
  }
  LocalTable t;
  // The builder fails when the weights that matter do not fit into kLocalTable slots; its code
  // then goes to the caller as it is.
  if (int rc = ZQgetCdfTableBinomial(n, t.data(), p)) return rc;
  return untrunc(ZQI_calcDiscretePdf(x, t.data(), out));
}

int ZQcalcCdfBinomial(int x, int n, double *out, double p) {
  if (n < 0 || p < 0 || p > 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return 0;
  }
  // From n upward the answer is exactly 1, whereas the table's last entry carries rounding.
  if (x >= n) {
    *out = 1;
    return 0;
  }
  LocalTable t;
  if (int rc = ZQgetCdfTableBinomial(n, t.data(), p)) return rc;
  return untrunc(ZQI_calcDiscreteCdf(x, t.data(), out));
}

int ZQcalcCdfInverseBinomial(int n, int *out, double u, double p) {
  if (n < 0 || p < 0 || p > 1) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  LocalTable t;
  if (int rc = ZQgetCdfTableBinomial(n, t.data(), p)) return rc;
  int rc = ZQI_calcDiscreteCdfInverse(t.data(), out, u);
  if (rc) return rc;
  // The table drops far-tail weights, so its first and last values can lie inside 0..n. For u = 0
  // or u = 1 the reader returns those table ends, and the code tells the caller that the true end
  // of the support was not reached.
  if ((u == 1 && *out < n) || (u == 0 && *out > 0)) return kDistTruncated;
  return 0;
}

// ---- hypergeometric -------------------------------------------------------------------
int ZQcalcPdfHyperGeometric(int x, int N, int K, int n, double *out) {
  if (N < 0 || K < 0 || n < 0) return kDistParamsInvalid;
  // The support runs from max(0, K + n - N) to min(K, n); for N = 10, K = 7 and n = 5 that is 2 to
  // 5.
  long lo = static_cast<long>(K) + n - N;
  if (lo < 0) lo = 0;
  long hi = K < n ? K : n;
  if (x < lo || x > hi) {
    *out = 0;
    return 0;
  }
  LocalTable t;
  if (int rc = ZQgetCdfTableHyperGeometric(N, K, n, t.data())) return rc;
  return untrunc(ZQI_calcDiscretePdf(x, t.data(), out));
}

int ZQcalcCdfHyperGeometric(int x, int N, int K, int n, double *out) {
  if (N < 0 || K < 0 || n < 0) return kDistParamsInvalid;
  long lo = static_cast<long>(K) + n - N;
  if (lo < 0) lo = 0;
  long hi = K < n ? K : n;
  // Below the support the answer is 0 and above it 1, so the table is read just for x inside
  // lo..hi.
  if (x < lo) {
    *out = 0;
    return 0;
  }
  if (x > hi) {
    *out = 1;
    return 0;
  }
  LocalTable t;
  if (int rc = ZQgetCdfTableHyperGeometric(N, K, n, t.data())) return rc;
  return untrunc(ZQI_calcDiscreteCdf(x, t.data(), out));
}

int ZQcalcCdfInverseHyperGeometric(int N, int K, int n, int *out, double u) {
  if (N < 0 || K < 0 || n < 0) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  // The end of the support is known exactly here, while the table may stop short of it after the
  // tail cut. u = 0 has no such shortcut and gives the first tabulated value.
  if (u == 1) {
    *out = K < n ? K : n;
    return 0;
  }
  LocalTable t;
  if (int rc = ZQgetCdfTableHyperGeometric(N, K, n, t.data())) return rc;
  return untrunc(ZQI_calcDiscreteCdfInverse(t.data(), out, u));
}

// ---- beta-binomial -------------------------------------------------------------------
namespace {

// Walks weights outward from t, whose own weight is taken as 1, so no gamma functions are needed
// and the total serves as divisor. A walk ends at the first weight under 1e-13 and leaves that
// weight out. The visitor is not called for t, so callers must count its 1 themselves. With n = 2
// and a = b = 1, t is 1, both neighbours also weigh 1, and each value gets 1/3.
struct BetaBinomialWalk {
  int n;
  double a, b;
  int t;
  BetaBinomialWalk(int n_, double a_, double b_) : n(n_), a(a_), b(b_) {
    // Rounds the mean a * n / (a + b) up, but lets a fraction below about 1e-6 drop: 4.3 gives 5
    // while 4 stays 4. The clamp keeps t inside the support.
    t = static_cast<int>(std::floor(a * n / (a + b) + 0.999999));
    if (t > n) t = n;
  }
  double up(int k, double prev) const {
    // Multiplies by weight(k) / weight(k - 1), for k in 1..n. With n = 10, a = 2, b = 3 and k = 5
    // the factor is 6/5 * 6/8 = 0.9.
    return prev * ((n + 1.0 - k) / k) * (a - 1 + k) / (b + n - k);
  }
  double down(int k, double next) const {
    // Multiplies by weight(k) / weight(k + 1), the inverse of up(k + 1): the same numbers with k =
    // 4 give 5/6 * 8/6 = 1/0.9. k must stay below n, or n - k divides by zero.
    return next * ((k + 1.0) / (n - k)) * (b + n - 1 - k) / (a + k);
  }
  // Sum of kept upward weights (t excluded) and the value where the walk ended.
  template <typename Visit>
  double walk_up(Visit visit, int *end) const {
    double w = 1, s = 0;
    int k = t;
    while (k < n) {
      double nw = up(k + 1, w);
      // The weight is tested before it is added, so after a cut end is one past the last visited
      // value.
      if (nw < 1e-13) {
        *end = k + 1;
        return s;
      }
      ++k;
      w = nw;
      s += w;
      visit(k, w);
    }
    *end = n;
    return s;
  }
  template <typename Visit>
  double walk_down(Visit visit, int *end) const {
    // Mirrors walk_up below t, with end one below the last visited value after a cut. For t = 0 it
    // returns 0 without a visit.
    double w = 1, s = 0;
    int k = t;
    while (k > 0) {
      double nw = down(k - 1, w);
      if (nw < 1e-13) {
        *end = k - 1;
        return s;
      }
      --k;
      w = nw;
      s += w;
      visit(k, w);
    }
    *end = 0;
    return s;
  }
};

}  // namespace

int ZQcalcPdfBetaBinomial(int x, int n, double *out, double alpha, double beta) {
  if (n < 0 || alpha <= 0 || beta <= 0) return kDistParamsInvalid;
  if (x < 0 || x > n) {
    *out = 0;
    return 0;
  }
  BetaBinomialWalk w(n, alpha, beta);
  // Neither walk visits t, so its weight is preset here. If x lies past a cut, no visit matches
  // and the result is 0.
  double wx = x == w.t ? 1.0 : 0.0;
  int end;
  auto take = [&](int k, double v) {
    if (k == x) wx = v;
  };
  double D = w.walk_down(take, &end);
  // The 1 is the weight of t, which makes U + D the total of the kept weights.
  double U = 1 + w.walk_up(take, &end);
  *out = wx / (U + D);
  return 0;
}

int ZQcalcCdfBetaBinomial(int x, int n, double *out, double alpha, double beta) {
  if (n < 0 || alpha <= 0 || beta <= 0) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return 0;
  }
  if (x >= n) {
    *out = 1;
    return 0;
  }
  BetaBinomialWalk w(n, alpha, beta);
  // The weight of t counts once x has reached it, and the visitor adds the other weights up to x
  // from both walks. For n = 2, alpha = beta = 1 and x = 0, partial is 1 out of a total of 3.
  double partial = x >= w.t ? 1.0 : 0.0;
  int end;
  auto take = [&](int k, double v) {
    if (k <= x) partial += v;
  };
  double D = w.walk_down(take, &end);
  double U = 1 + w.walk_up(take, &end);
  // partial and U + D add weights in different orders, so rounding can lift the ratio just above
  // 1.
  double v = partial / (U + D);
  *out = v > 1 ? 1 : v;
  return 0;
}

int ZQcalcCdfInverseBetaBinomial(int n, int *out, double u, double alpha, double beta) {
  if (n < 0 || alpha <= 0 || beta <= 0) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistValueInvalid;
  if (u == 0) {
    *out = 0;
    return 0;
  }
  // Weights past the cut are missing from the sums, so a u this close to 1 cannot be placed by
  // them and gets the upper end of the support.
  if (std::fabs(u - 1) <= 1e-13) {
    *out = n;
    return 0;
  }
  BetaBinomialWalk w(n, alpha, beta);
  int end;
  auto none = [](int, double) {};
  double D = w.walk_down(none, &end);
  double U = 1 + w.walk_up(none, &end);
  double T = U + D;
  // D / T is F(t - 1), so this test tells whether the answer lies below t or at t and above.
  if (u < D / T) {
    // Walk down from t - 1: F(k - 1) = (T - upper)/T with upper the weights
    // of k and above.
    double upper = U, wt = 1;
    for (int k = w.t - 1; k >= 0; --k) {
      wt = w.down(k, wt);
      upper += wt;
      double Fkm1 = (T - upper) / T;
      // Larger k have been rejected already, so the first k whose F(k - 1) lies below u is the
      // smallest with F(k) >= u. The 1e-13 margin treats a u that equals F(k - 1) up to rounding
      // as reached, and the search goes on downward.
      if (u - Fkm1 > 1e-13) {
        *out = k;
        return 0;
      }
    }
    *out = 0;
    return 0;
  }
  // F starts as F(t) and takes in one weight at a time until it reaches u. With n = 2, alpha =
  // beta = 1 and u = 0.9 it goes from 2/3 to 1 and returns 2.
  double F = (D + 1) / T, wt = 1;
  int k = w.t;
  while (F < u - 1e-13 && k < n) {
    ++k;
    wt = w.up(k, wt);
    F += wt / T;
  }
  *out = k;
  return 0;
}

// ---- geometric ------------------------------------------------------------------------
int ZQcalcPdfGeometric(int x, double *out, double p) {
  // x counts failures before the first success, so the support starts at 0. For p = 1 and x = 0,
  // pow(0, 0) is 1 and the mass is 1.
  if (p <= 0 || p > 1) return kDistParamsInvalid;
  *out = x < 0 ? 0 : p * std::pow(1 - p, x);
  return 0;
}

int ZQcalcCdfGeometric(int x, double *out, double p) {
  // The exponent x + 1.0 is formed in double, so x = INT_MAX does not overflow.
  if (p <= 0 || p > 1) return kDistParamsInvalid;
  *out = x < 0 ? 0 : 1 - std::pow(1 - p, x + 1.0);
  return 0;
}

int ZQcalcCdfInverseGeometric(int *out, double u, double p) {
  if (p <= 0 || p > 1) return kDistParamsInvalid;
  if (u > 1) return kDistProbInvalid;
  // p = 1 puts all mass at 0; u = 1 lies beyond every finite value.
  if (u < p || p == 1) {
    *out = 0;
    return 0;
  }
  // Has to come before the logarithm below, where 1 - u would be 0.
  if (u == 1) {
    *out = INT_MAX;
    return 0;
  }
  // Solves 1 - (1 - p)^(k + 1) >= u for the smallest whole k. With p = 0.5 and u = 0.8 the
  // quotient is 2.32, its ceiling 3 and k = 2: F(1) = 0.75 falls short and F(2) = 0.875 reaches u.
  double k = std::ceil(std::log(1 - u) / std::log(1 - p)) - 1;
  *out = k >= 2147483647.0 ? INT_MAX : (k < 0 ? 0 : static_cast<int>(k));
  return 0;
}

// ---- logarithmic -----------------------------------------------------------------------
namespace {
// Needs x >= 1 and 0 < p < 1. log(1 - p) is negative, so the leading minus makes the mass
// positive.
double log_mass(int x, double p) { return -std::pow(p, x) / (x * std::log(1 - p)); }
}  // namespace

int ZQcalcPdfLogarithmic(int x, double *out, double p) {
  if (p <= 0 || p >= 1) return kDistParamsInvalid;
  *out = x < 1 ? 0 : log_mass(x, p);
  return 0;
}

int ZQcalcLimitingXLogarithmic(int *out, double p) {
  if (p <= 0 || p > 0.9999) return kDistParamsInvalid;
  // mu is the mean. The mass falls steadily with x, so a bisection between mu and 201 * mu can
  // find where it first drops below 1e-15; p = 0.5 gives the bracket 2..290. If the mass is still
  // higher at the far end, the search closes on b and returns it.
  double mu = -p / ((1 - p) * std::log(1 - p));
  int a = ceil_int(mu), b = ceil_int(mu + 200 * mu);
  for (;;) {
    if (a == b) {
      *out = a;
      return 0;
    }
    if (a == b - 1) {
      *out = b;
      return 0;
    }
    int mid = static_cast<int>((static_cast<long>(a) + b) / 2);
    double mm = log_mass(mid, p), mm1 = log_mass(mid - 1, p);
    if (mm < 1e-15 && 1e-15 <= mm1) {
      *out = mid;
      return 0;
    }
    if (mm < 1e-15)
      b = mid - 1;
    else
      a = mid;
  }
}

int ZQcalcCdfLogarithmic(int x, double *out, double p) {
  if (p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 1) {
    *out = 0;
    return 0;
  }
  // Adds p^k / k, each term computed through logarithms on its own. Stopping at terms below 1e-300
  // means that a huge x costs no more than the series needs.
  double S = 0, lp = std::log(p);
  for (int k = 1; k <= x; ++k) {
    double term = std::exp(k * lp - std::log(static_cast<double>(k)));
    S += term;
    if (term < 1e-300) break;
  }
  double F = -S / std::log(1 - p);
  // The limit search runs just for the upper tail, where x may lie past the limit and the answer
  // is then set to exactly 1.
  if (F > 0.9) {
    int L;
    if (int rc = ZQcalcLimitingXLogarithmic(&L, p)) return rc;
    if (x > L) {
      *out = 1;
      return 0;
    }
  }
  *out = F;
  return 0;
}

int ZQcalcCdfInverseLogarithmic(int *out, double u, double p) {
  if (p <= 0 || p > 0.9999) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  if (u == 0) {
    *out = 0;
    return 0;
  }
  int L;
  if (int rc = ZQcalcLimitingXLogarithmic(&L, p)) return rc;
  if (u >= 0.9999999999999) {
    *out = L;
    return 0;
  }
  double f1;
  // Settles the answer 1 first, because bisect needs F(a) < u at a = 1. The code can be ignored
  // since p has already passed a tighter check.
  ZQcalcCdfLogarithmic(1, &f1, p);
  if (u <= f1) {
    *out = 1;
    return 0;
  }
  // Each probe adds the series up again from k = 1, so the cost grows with both the limit and the
  // number of probes.
  auto cdf = [&](int k, double *v) { return ZQcalcCdfLogarithmic(k, v, p); };
  return untrunc(bisect(cdf, 1, L, u, out));
}

// ---- negative binomial --------------------------------------------------------------------
int ZQcalcPdfNegativeBinomial(int x, double *out, double r, double p) {
  if (r <= 0 || p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return 0;
  }
  double lg1, lg2;
  // r may be fractional, so the coefficient is gamma(r + x) / (gamma(r) x!). Staying in logarithms
  // until the final exp keeps large gammas and factorials from overflowing. The factorial helper
  // loops up to x, so the time grows with x.
  ZQI_calcLogGama(&lg1, r + x);
  ZQI_calcLogGama(&lg2, r);
  *out = std::exp(lg1 - lg2 + r * std::log(p) + x * std::log(1 - p) - ZQI_getLogOfFactorial(x));
  return 0;
}

int ZQcalcCdfNegativeBinomial(int x, double *out, double r, double p) {
  if (r <= 0 || p <= 0 || p >= 1) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return 0;
  }
  double v;
  // The sum of the masses up to x equals the regularised incomplete beta function at p with
  // parameters r and x + 1, so no terms are added here.
  int rc = ZQI_calcRegIncompleteBetaFunction(&v, p, r, x + 1.0);
  if (rc == kDistTruncated) return 0;
  if (rc) return rc;
  *out = v;
  return 0;
}

int ZQcalcLimitingXNegativeBinomial(int which, int *out, double r, double p) {
  if (r <= 0 || p <= 0 || p >= 1) return kDistParamsInvalid;
  double mu = (1 - p) * r / p;
  // M stretches the upper bracket: for p near 1 or small r the mean is small against the reach of
  // the tail, so a larger multiple of it is searched. r = 10 and p = 0.5 give mu = 10 and the
  // bracket 10..10010.
  double M = (p > 0.99 || r < 8) ? 100000 : 1000;
  auto mass = [&](int k) {
    double v = 0;
    ZQcalcPdfNegativeBinomial(k, &v, r, p);
    return v;
  };
  // Above the mean the mass falls, so this branch looks for the first value whose mass is below
  // 1e-13.
  if (which == 1) {
    int a = ceil_int(mu), b = ceil_int(mu + M * mu);
    for (;;) {
      if (a == b) {
        *out = a;
        return 0;
      }
      if (a == b - 1) {
        *out = b;
        return 0;
      }
      int mid = static_cast<int>((static_cast<long>(a) + b) / 2);
      double mm = mass(mid), mm1 = mass(mid - 1);
      if (mm < 1e-13 && 1e-13 <= mm1) {
        *out = mid;
        return 0;
      }
      if (mm < 1e-13)
        b = mid - 1;
      else
        a = mid;
    }
  }
  // Any other which asks for the lower limit, the first value whose mass reaches 1e-13. When two
  // candidates remain the lower one wins, so a mass that is large enough at 0 gives 0.
  int a = 0, b = ceil_int(mu);
  for (;;) {
    if (a == b || a == b - 1) {
      *out = a;
      return 0;
    }
    int mid = static_cast<int>((static_cast<long>(a) + b) / 2);
    double mm = mass(mid), mm1 = mass(mid - 1);
    if (mm1 < 1e-13 && 1e-13 <= mm) {
      *out = mid;
      return 0;
    }
    if (mm1 < 1e-13)
      a = mid;
    else
      b = mid - 1;
  }
}

int ZQcalcCdfInverseNegativeBinomial(int *out, double u, double r, double p) {
  if (r < 0.1 || p <= 0 || p > 0.9999) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  // The support has no largest value, so u = 0 and u = 1 are mapped to the limits where the mass
  // crosses 1e-13.
  if (u == 0) return ZQcalcLimitingXNegativeBinomial(2, out, r, p);
  if (u == 1) return ZQcalcLimitingXNegativeBinomial(1, out, r, p);
  double mu = (1 - p) * r / p;
  double M = (p > 0.99 || r < 8) ? 100000 : 1000;
  int a, b;
  if (u > 0.5) {
    int fl = static_cast<int>(std::floor(mu));
    a = fl == 0 ? 0 : fl - 1;
    b = ceil_int(mu + M * mu);
  } else {
    a = 0;
    b = ceil_int(mu);
  }
  auto cdf = [&](int k, double *v) { return ZQcalcCdfNegativeBinomial(k, v, r, p); };
  double fa = 0, fb = 0;
  if (int rc = cdf(a, &fa)) return untrunc(rc);
  // bisect requires F(a) < u on entry, so this case has to be answered first.
  if (u <= fa) {
    *out = a;
    return 0;
  }
  if (int rc = cdf(b, &fb)) return untrunc(rc);
  if (fb <= u) {
    *out = b;
    return 0;
  }
  return untrunc(bisect(cdf, a, b, u, out));
}

// ---- Poisson ---------------------------------------------------------------------------------
namespace {

// The normalised two-sided walk; calls final_pass(klo, khi, weight(k)) once
// the weights sum to 1.
struct PoissonWalk {
  double lambda;
  int klo = 0, khi = 0;
  // Weight of m = floor(lambda). normalise rescales it until it is the mass at m, and the other
  // weights follow from it.
  double s = 1;
  explicit PoissonWalk(double l) : lambda(l) {}
  double weight_at(int k) const {
    // weight relative to w(m) = s, recomputed on the way
    int m = static_cast<int>(std::floor(lambda));
    // Steps from m to k with the ratio j / lambda downward or lambda / (j + 1) upward, so the cost
    // is the distance from m. The values are masses once normalise has run.
    double w = s;
    if (k <= m) {
      for (int j = m; j > k; --j) w = w * j / lambda;
    } else {
      for (int j = m; j < k; ++j) w = w * lambda / (j + 1);
    }
    return w;
  }
  // One pass; returns the total T.
  double pass() {
    int m = static_cast<int>(std::floor(lambda));
    double w = s;
    int k = m;
    // Runs down just to find klo and its weight. The sum is then taken upward from klo, so that
    // small weights are added before large ones and less is lost to rounding.
    while (w >= 1e-13 && k > 0) {
      w = w * k / lambda;
      --k;
    }
    klo = k;
    double lower = 0;
    double wk = w;
    for (int j = klo; j <= m; ++j) {
      lower += wk;
      if (j < m) wk = wk * lambda / (j + 1);
    }
    // wk is w(m)
    double last = wk;
    k = m;
    if (last < 1e-13) {
      khi = m;
    } else {
      // khi becomes the first value whose weight is below the cut. Its weight stays out of the
      // total, while that of klo is included.
      while (last >= 1e-13) {
        last = last * lambda / (k + 1);
        ++k;
      }
      khi = k;
    }
    // The weights of m + 1 .. khi - 1, summed from the top down (smallest
    // first): w(k - 1) = w(k) k / lambda, starting from w(khi).
    double upper = 0;
    if (khi > m + 1) {
      double v = last;
      for (int j = khi; j > m + 1; --j) {
        v = v * j / lambda;
        upper += v;
      }
    }
    return lower + upper;
  }
  // Runs passes until normalised.
  void normalise() {
    // The 1e-13 cut is absolute, so rescaling s can change which values are kept, and another pass
    // must confirm the sum. For lambda = 1 the first total is about 2.718 and s becomes 0.368,
    // which is exp(-1). On success klo and khi match the final s, because the last step was a
    // pass.
    for (int i = 0; i < 60; ++i) {
      double T = pass();
      if (T >= 0.9999999999998 && T <= 1.0000000000002) return;
      s = s / T;
    }
  }
};

}  // namespace

int ZQcalcPdfPoisson(int x, double *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (lambda == 0 || x < 0) {
    *out = 0;
    return 0;
  }
  PoissonWalk w(lambda);
  // klo and khi are both 0 until this has run, so it must come before the range test.
  w.normalise();
  *out = (x < w.klo || x > w.khi) ? 0 : w.weight_at(x);
  return 0;
}

int ZQcalcCdfPoisson(int x, double *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (lambda == 0 || x < 0) {
    *out = 0;
    return 0;
  }
  PoissonWalk w(lambda);
  w.normalise();
  if (x < w.klo) {
    *out = 0;
    return 0;
  }
  if (x > w.khi) {
    *out = 1;
    return 0;
  }
  // Steps up from klo, adding the smallest weights of the lower tail first. For lambda = 1 and x =
  // 1 the sum is 0.368 + 0.368 = 0.736.
  double s = 0, wt = w.weight_at(w.klo);
  for (int k = w.klo; k <= x; ++k) {
    s += wt;
    wt = wt * lambda / (k + 1);
  }
  *out = s;
  return 0;
}

int ZQcalcLimitingXPoisson(int which, int *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (lambda == 0) {
    *out = 0;
    return 0;
  }
  PoissonWalk w(lambda);
  w.normalise();
  *out = which == 1 ? w.khi : w.klo;
  return 0;
}

int ZQcalcCdfInversePoisson(int *out, double u, double lambda) {
  if (lambda < 0.01) return kDistParamsInvalid;
  if (u < 0 || u > 1) return kDistProbInvalid;
  if (u == 0) return ZQcalcLimitingXPoisson(2, out, lambda);
  if (u == 1) return ZQcalcLimitingXPoisson(1, out, lambda);
  // Each probe builds and normalises a new walk, so a tight bracket matters here.
  auto cdf = [&](int k, double *v) { return ZQcalcCdfPoisson(k, v, lambda); };
  int a, b;
  if (u > 0.5) {
    ZQcalcLimitingXPoisson(1, &b, lambda);
    double fb;
    cdf(b, &fb);
    // The computed sum at khi can stay just under 1; a u above it cannot be bracketed and gets
    // khi.
    if (fb < u) {
      *out = b;
      return 0;
    }
    // The median of a Poisson distribution is at least floor(lambda), so for u > 0.5 no smaller
    // value can be the answer.
    a = static_cast<int>(std::floor(lambda));
  } else {
    ZQcalcLimitingXPoisson(2, &a, lambda);
    b = ceil_int(lambda);
  }
  double fa = 0, fb = 0;
  cdf(a, &fa);
  if (u <= fa) {
    *out = a;
    return 0;
  }
  cdf(b, &fb);
  if (u == fb) {
    *out = b;
    return 0;
  }
  return untrunc(bisect(cdf, a, b, u, out));
}

int ZQcalcPdfPoissonUsingLog(int x, double *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  // Unlike ZQcalcPdfPoisson, a negative x is reported as kDistValueInvalid, with 0 still written.
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  *out = lambda == 0 ? 0 : std::exp(x * std::log(lambda) - lambda - ZQI_getLogOfFactorial(x));
  return 0;
}

int ZQcalcCdfPoissonUsingGamma(int x, double *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  if (x < 0) {
    *out = 0;
    return kDistValueInvalid;
  }
  if (lambda == 0) {
    *out = 0;
    return 0;
  }
  // The cumulative value is 1 minus the regularised lower incomplete gamma function at lambda with
  // shape x + 1. lg is the logarithm of gamma(x + 1), which equals log(x!).
  double a = x + 1.0, lg = ZQI_getLogOfFactorial(x);
  int fault = 0;
  double v = gamain_(&lambda, &a, &lg, &fault);
  // A nonzero fault goes to the caller as it is, and out stays unwritten.
  if (fault) return fault;
  *out = 1 - v;
  return 0;
}

int ZQcalcLimitingXPoissonOld(int which, int *out, double lambda) {
  if (lambda < 0) return kDistParamsInvalid;
  // Evaluates each mass on its own instead of walking from a neighbour, so a probe at k costs a
  // loop of about k steps.
  auto mass = [&](int k) {
    double v = 0;
    ZQcalcPdfPoissonUsingLog(k, &v, lambda);
    return v;
  };
  if (which == 1) {
    double M = lambda >= 1 ? 15 : 1000;
    // lambda = 1 searches 1..16: the mids 8, 12, 14 and 15 all have masses above 1e-13, so a
    // climbs to 15 and 16 is returned, where exp(-1) / 16! is about 1.8e-14.
    int a = ceil_int(lambda), b = ceil_int(lambda + M * lambda);
    for (;;) {
      if (a == b) return *out = a, 0;
      if (a == b - 1) return *out = b, 0;
      int mid = (a + b) / 2;
      double mm = mass(mid), mm1 = mass(mid - 1);
      if (mm < 1e-13 && 1e-13 <= mm1) return *out = mid, 0;
      if (mm < 1e-13)
        b = mid - 1;
      else
        a = mid;
    }
  }
  int a = 0, b = ceil_int(lambda);
  for (;;) {
    if (a == b || a == b - 1) return *out = a, 0;
    int mid = (a + b) / 2;
    double mm = mass(mid), mm1 = mass(mid - 1);
    if (mm1 < 1e-13 && 1e-13 <= mm) return *out = mid, 0;
    if (mm1 < 1e-13)
      a = mid;
    else
      b = mid - 1;
  }
}
