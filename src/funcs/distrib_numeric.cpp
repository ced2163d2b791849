// Numerical routines of the probability distributions.
#include "funcs/distrib_numeric.h"

#include <cmath>
#include <cstdio>

// Logarithm of the gamma function for positive x. The asymptotic series is accurate only for large
// arguments, so a small x is first raised to at least 7 and the factors gained are taken off as a
// logarithm.
int ZQI_calcLogGama(double *result, double x) {
  double y = x, f = 0.0;
  if (y < 7.0) {
    double p = y;
    // For x = 5 the product is 5 * 6 = 30 and y ends at 7, so the result is log(720) - log(30) =
    // log(24).
    for (y = y + 1.0; y < 7.0; y += 1.0) p *= y;
    f = -std::log(p);
  }
  double z = 1.0 / (y * y);
  *result = f + (y - 0.5) * std::log(y) - y + 0.918938533204673 +
            (((-0.000595238095238 * z + 0.000793650793651) * z - 0.002777777777778) * z +
             0.083333333333333) /
                y;
  return 0;
}

// log B(a, b) from three log-gamma values. Working in logarithms avoids overflow of the gamma
// values for large a or b; both must be positive.
int ZQI_calcLogBetaFunction(double *result, double a, double b) {
  double la, lb, lab;
  ZQI_calcLogGama(&la, a);
  ZQI_calcLogGama(&lb, b);
  ZQI_calcLogGama(&lab, a + b);
  *result = la + lb - lab;
  return 0;
}

// Checks its arguments, supplies the log-beta constant that betain_ expects and writes *result
// only on success.
int ZQI_calcRegIncompleteBetaFunction(double *result, double x, double a, double b) {
  if (a <= 0 || b <= 0) return kDistParamsInvalid;
  if (x < 0 || x > 1) return kDistValueInvalid;
  double lb;
  ZQI_calcLogBetaFunction(&lb, a, b);
  int fault = 0;
  double v = betain_(&x, &a, &b, &lb, &fault);
  if (fault) return fault;
  *result = v;
  return 0;
}

// Applied Statistics AS 63.
double betain_(const double *px, const double *pp, const double *pq, const double *beta,
               int *fault) {
  const double acu = 1e-15;
  double x = *px, p = *pp, q = *pq;
  *fault = 0;
  if (p <= 0 || q <= 0) {
    *fault = 1;
    return x;
  }
  if (x < 0 || x > 1) {
    *fault = 2;
    return x;
  }
  // The end points are their own answers, and returning here keeps log(0) out of the final
  // formula.
  if (x == 0 || x == 1) return x;
  double psq = p + q, cx = 1 - x;
  bool swapped = false;
  double xx, pp2, qq;
  // When x is above the mean p / (p + q) the other tail is summed, using I_x(p, q) = 1 -
  // I_(1-x)(q, p), because the series converges faster there. x = 0.9 with p = q = 1 is summed at
  // 0.1 and turned back at the end.
  if (p < psq * x) {
    xx = cx, cx = x, pp2 = q, qq = p, swapped = true;
  } else {
    xx = x, pp2 = p, qq = q;
  }
  double term = 1, ai = 1, value = 1;
  // ns counts the terms that use the ratio xx / cx and a falling factor qq - ai. After that the
  // factor grows from psq and the ratio is xx alone.
  long ns = static_cast<long>(qq + cx * psq);
  double rx = xx / cx;
  double temp = qq - ai;
  if (ns == 0) rx = xx;
  for (;;) {
    term = term * temp * rx / (pp2 + ai);
    value += term;
    temp = std::fabs(term);
    // The term must be small both absolutely and relative to the sum, so small results keep their
    // accuracy. For x = 0.5 and p = q = 1 the first term is 0, the sum stays 1 and the result is
    // exp(log(0.5)) = 0.5.
    if (temp <= acu && temp <= acu * value) break;
    ai += 1;
    ns -= 1;
    if (ns >= 0) {
      temp = qq - ai;
      if (ns == 0) rx = xx;
    } else {
      temp = psq;
      psq += 1;
    }
  }
  value = value * std::exp(pp2 * std::log(xx) + (qq - 1) * std::log(cx) - *beta) / pp2;
  return swapped ? 1 - value : value;
}

// Applied Statistics AS 109 with the accuracy rule of remark AS R83.
double xinbta_(const double *pp, const double *pq, const double *beta, const double *palpha,
               int *fault) {
  double p = *pp, q = *pq, alpha = *palpha;
  *fault = 0;
  if (p <= 0 || q <= 0) {
    *fault = 1;
    return alpha;
  }
  if (alpha < 0 || alpha > 1) {
    *fault = 2;
    return alpha;
  }
  if (alpha == 0 || alpha == 1) return alpha;
  bool swapped = false;
  double a, ppp, qqq;
  // Always solves for a tail of at most 0.5, exchanging p and q if needed; each later return
  // undoes this with 1 - x.
  if (alpha > 0.5) {
    a = 1 - alpha, ppp = q, qqq = p, swapped = true;
  } else {
    a = alpha, ppp = p, qqq = q;
  }
  // y approximates the normal deviate with upper tail a. It feeds the starting guess only, so its
  // error costs iterations and not final accuracy.
  double r = std::sqrt(-std::log(a * a));
  double y = r - (2.30753 + 0.27061 * r) / (1 + (0.99229 + 0.04481 * r) * r);
  double x, s, t, h, w;
  if (ppp > 1 && qqq > 1) {
    r = (y * y - 3) / 6;
    s = 1 / (ppp + ppp - 1);
    t = 1 / (qqq + qqq - 1);
    h = 2 / (s + t);
    w = y * std::sqrt(h + r) / h - (t - s) * (r + 0.8333333333333334 - 2 / (3 * h));
    x = ppp / (ppp + qqq * std::exp(w + w));
  } else {
    r = qqq + qqq;
    t = 1 / (9 * qqq);
    t = r * std::pow(1 - t + y * std::sqrt(t), 3);
    if (t <= 0) {
      x = 1 - std::exp((std::log((1 - a) * qqq) + *beta) / qqq);
    } else {
      t = (4 * ppp + r - 2) / t;
      if (t <= 1)
        x = std::exp((std::log(a * ppp) + *beta) / ppp);
      else
        x = 1 - 2 / (t + 1);
    }
  }
  // Keeps log(x) finite in the loop below.
  if (x < 1e-30) x = 1e-30;
  if (x > 1) x = 1;
  const double fpu = 1e-37;
  // The tolerance tightens for small ppp or a, down to 1e-37. ppp = 2 and a = 0.5 give e = -1.25 -
  // 1.15 - 13 = -15.4, cut to -15, so acu = 1e-15.
  double e = -5 / (ppp * ppp) - 1 / std::pow(a, 0.2) - 13;
  if (e < -37) e = -37;
  int iex = static_cast<int>(e);
  double acu = std::pow(10.0, iex);
  double prev = 1, sq = 1, yprev = 0;
  r = 1 - ppp;
  t = 1 - qqq;
  for (;;) {
    int f = 0;
    y = betain_(&x, &ppp, &qqq, beta, &f);
    if (f) {
      *fault = 3;
      return swapped ? 1 - x : x;
    }
    // Dividing the error by the beta density turns y into the full Newton step. r and t are 1 -
    // ppp and 1 - qqq, the exponents of the inverse density.
    y = (y - a) * std::exp(*beta + r * std::log(x) + t * std::log(1 - x));
    // When the step changes sign, or on the first pass, prev takes the last squared step, so later
    // steps must be shorter than that one.
    if (y * yprev <= 0) prev = sq > fpu ? sq : fpu;
    double g = 1, tx;
    // Cuts the step to a third until it is shorter than the limit and lands inside the interval.
    // Exactly 0 or 1 is refused as a next point because the logarithms above would be infinite
    // there.
    for (;;) {
      double adj = g * y;
      sq = adj * adj;
      if (sq < prev) {
        tx = x - adj;
        if (tx >= 0 && tx <= 1) {
          if (prev <= acu || y * y <= acu) return swapped ? 1 - x : x;
          if (tx != 0 && tx != 1) break;
        }
      }
      g /= 3;
    }
    // The step no longer changes x at double precision, so further passes could not improve it.
    if (tx == x) return swapped ? 1 - x : x;
    x = tx;
    yprev = y;
  }
}

// Applied Statistics AS 32.
double gamain_(const double *px, const double *pp, const double *g, int *fault) {
  const double acu = 1e-16, oflo = 1e30;
  double x = *px, p = *pp;
  *fault = 0;
  if (x < 0) {
    *fault = 2;
    return 0;
  }
  if (p <= 0) {
    *fault = 1;
    return 0;
  }
  if (x == 0) return 0;
  double factor = std::exp(p * std::log(x) - x - *g);
  // Small x uses the power series and larger x a continued fraction for the upper tail. For p = 1
  // and x = 0.5 the series sums to about 1.2974, the factor is 0.3033 and the result is 0.3935,
  // which is 1 - exp(-0.5).
  if (x <= 1 || x < p) {
    double rn = p, term = 1, sum = 1;
    do {
      rn += 1;
      term = term * x / rn;
      sum += term;
    } while (term > acu);
    return sum * factor / p;
  }
  double a = 1 - p, b = a + x + 1, term = 0;
  // Successive numerators and denominators of the continued fraction, stored in pairs; pn[4] and
  // pn[5] are the newest, and the shift below moves each pair down one place.
  double pn[6] = {1, x, x + 1, x * b, 0, 0};
  double gin = pn[2] / pn[3];
  for (;;) {
    a += 1, b += 2, term += 1;
    double an = a * term;
    pn[4] = b * pn[2] - an * pn[0];
    pn[5] = b * pn[3] - an * pn[1];
    if (pn[5] != 0) {
      double rn = pn[4] / pn[5];
      double dif = std::fabs(gin - rn);
      if (dif <= acu && dif <= acu * rn) return 1 - factor * rn;
      gin = rn;
    }
    for (int i = 0; i < 4; ++i) pn[i] = pn[i + 2];
    // Numerator and denominator grow without limit, but only their ratio matters, so dividing all
    // four by the same number leaves the result unchanged.
    if (std::fabs(pn[4]) >= oflo)
      for (int i = 0; i < 4; ++i) pn[i] /= oflo;
  }
}

// Acklam's rational approximation of the standard normal quantile.
double ZQnormsinv(double p) {
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01, -1.328068155288572e+01};
  static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                             -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  // Values outside the open interval return 0, which is also the quantile of p = 0.5, so callers
  // need to test p beforehand.
  if (p <= 0 || p >= 1) return 0;
  const double plow = 0.02425, phigh = 1 - plow;
  if (p < plow) {
    double q = std::sqrt(-2 * std::log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  if (p <= phigh) {
    double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  // The upper tail mirrors the lower one: same coefficients on 1 - p, with the sign reversed.
  double q = std::sqrt(-2 * std::log(1 - p));
  return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
         ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
}

namespace {

// Single-precision tolerances widened to double.
constexpr double kE1 = 9.99999983775159e-18;
constexpr double kE2 = 9.9999998245167e-15;
constexpr double kE3 = 9.999999974752427e-07;

// View of the caller's four-element arrays; it owns nothing, so each change is visible to the
// caller. Slot 0 is the trial point, slots 1 and 2 hold kept points, and F[3] stores the search
// state.
struct RootArrays {
  double *P, *V, *S;
  int *F;
  void copy(int from, int to, bool flag) {
    P[to] = P[from], V[to] = V[from], S[to] = S[from];
    if (flag) F[to] = F[from];
  }
};

// Enters the bracketed state from two points with opposite signs, ordered so that P[1] is the
// lower end. The trial is where the line between them crosses zero: values -2 at 1 and 2 at 3 give
// 2.
void bracket(RootArrays &r) {
  double *P = r.P, *V = r.V;
  int *F = r.F;
  F[3] = 4;
  if (P[0] < P[1]) {
    double p1 = P[1], v1 = V[1];
    int f1 = F[1];
    P[1] = P[0], V[1] = V[0];
    P[2] = p1, V[2] = v1, F[2] = f1;
  } else {
    P[2] = P[0], V[2] = V[0], F[2] = F[0];
  }
  P[0] = (P[2] * V[1] - P[1] * V[2]) / (V[1] - V[2]);
  // Clears the previous sign, so the first bracketed trial is not mistaken for a second one on the
  // same side.
  F[1] = 0;
}

void shift(RootArrays &r, int k) {
  // k is the 1-based entry of the inside point.
  int out = 3 - k;  // 1-based entry of the outside point
  // The outside point is saved first, because the next copy may overwrite slot 1, where it can
  // still be.
  r.copy(out - 1, 2, true);
  r.F[2] = 0;
  r.copy(k - 1, 1, true);
  // Steps from the inside point away from the outside one by 1/128 of their distance: inside 10
  // and outside 138 give 9.
  r.P[0] = 1.0078125 * r.P[1] - 0.0078125 * r.P[2];
  r.F[3] = 2;
}

// Used when no residuals are available: extrapolates the distances S to zero, which aims at the
// edge of the valid range. Trial 12 with S = 2 and kept point 15 with S = 5 give 10.
double surrogate_step(RootArrays &r) {
  double *P = r.P, *S = r.S;
  if (S[0] == 0) {
    if (S[1] != 0) S[0] = std::copysign(kE3, S[1]);
  } else if (S[1] == 0) {
    S[1] = std::copysign(kE3, S[0]);
  }
  // Equal distances give no direction, so the search jumps to -4 times the trial, or to 16 from
  // zero.
  if (std::fabs(S[0] - S[1]) <= kE1) {
    double t = -4 * P[0];
    return t == 0 ? 16.0 : t;
  }
  double trial = (P[1] * S[0] - P[0] * S[1]) / (S[0] - S[1]);
  if (std::fabs(S[0]) < std::fabs(S[1])) r.copy(0, 1, true);
  return trial;
}

// Both residuals have the same sign, so the line through them is extended towards the root. The
// point with the smaller residual is kept in slot 1.
double same_side_step(RootArrays &r, bool full) {
  double *P = r.P, *V = r.V;
  double base = P[1];
  bool smaller = std::fabs(V[0]) < std::fabs(V[1]);
  if (full && smaller) {
    base = P[0];
    // Averaging flattens the line and lengthens the step, which helps to cross the root. Residual
    // 4 at 0 and 2 at 1 would give 2; with the average 3 the trial becomes 3, plus the small push.
    V[1] = (V[1] + V[0]) / 2;
  }
  if (std::fabs(V[0] - V[1]) <= kE1) return surrogate_step(r);
  double trial = (V[0] * P[1] - V[1] * P[0]) / (V[0] - V[1]);
  double push = full ? kE3 * std::fabs(base) : 0.0;
  if (!smaller) {
    trial += (P[1] > P[0]) ? push : -push;
  } else {
    trial += (P[1] > P[0]) ? -push : push;
    r.copy(0, 1, true);
  }
  return trial;
}

// The trial left the valid range: it is remembered in slot 2 and the next one goes three quarters
// of the way back. Inside point 10 and trial 14 give 11.
double retreat_step(RootArrays &r) {
  r.F[3] = 3;
  r.P[2] = r.P[0];
  r.S[2] = r.S[0];
  return 0.75 * r.P[1] + 0.25 * r.P[0];
}

void finish_step(RootArrays &r, double trial, bool began3) {
  double *P = r.P;
  if (began3) {
    // Compares with P[0], which still holds the previous trial, so P[0] may be overwritten only
    // after this test.
    if ((P[0] > P[2] && trial < P[1]) || (P[0] <= P[2] && trial > P[2])) trial = (P[1] + P[2]) / 2;
  }
  P[0] = trial;
}

}  // namespace

// One step of a root search in which the caller evaluates the function. F[3] must be 0 on the
// first call, with slots 0 and 1 filled; afterwards it carries the state, and 0 on return means
// that P[0] is the answer. Between calls the caller replaces only the slot 0 entries of V, S and
// F.
int rooter_(double *P, double *V, double *S, int *F) {
  RootArrays r{P, V, S, F};
  if (F[0] != 0 && std::fabs(V[0]) <= (std::fabs(P[0]) + 1) * kE1 && V[0] <= kE2) {
    F[3] = 0;
    return 0;
  }
  // 1 means the two points lie on the same side of the root, -1 that they enclose it, and 0 that
  // at least one has no residual.
  int prod = F[0] * F[1];
  V[3] = V[0];
  int state = F[3];
  // Taken before the switch, since F[3] may change within it.
  bool began3 = state == 3;
  switch (state) {
    case 0: {
      P[2] = P[1], V[2] = V[1], S[2] = S[1], F[2] = F[1];
      P[3] = P[1], V[3] = V[1], S[3] = S[1];
      if (F[1] != 0 && std::fabs(V[1]) <= kE1) {
        F[3] = 0;
        P[0] = P[1];
        return 0;
      }
      if (prod == 1) {
        F[3] = 3;
        finish_step(r, same_side_step(r, false), false);
      } else if (prod == -1) {
        bracket(r);
      } else if (F[1] != 0) {
        shift(r, 2);
      } else if (F[0] != 0) {
        shift(r, 1);
      } else {
        F[3] = 1;
        finish_step(r, surrogate_step(r), false);
      }
      return 0;
    }
    case 1:
      if (F[0] != 0)
        shift(r, 1);
      else
        finish_step(r, surrogate_step(r), false);
      return 0;
    case 2:
      if (prod == -1) {
        bracket(r);
      } else if (prod == 1) {
        F[3] = 3;
        finish_step(r, same_side_step(r, true), false);
      } else {
        finish_step(r, retreat_step(r), false);
      }
      return 0;
    case 3:
      if (prod == -1) {
        bracket(r);
      } else if (prod == 1) {
        finish_step(r, same_side_step(r, true), began3);
      } else if (std::fabs(S[0]) + kE1 >= std::fabs(S[2])) {
        finish_step(r, retreat_step(r), began3);
      } else {
        // Still outside the range but closer than the last outside point, so the two distances are
        // extrapolated to the edge.
        double trial = (P[2] * S[0] - P[0] * S[2]) / (S[0] - S[2]);
        P[2] = P[0], S[2] = S[0];
        P[0] = trial;
      }
      return 0;
    default: {
      // Bracketed: P[1] < P[2] are the ends, F[2] the sign at the upper end,
      // F[1] the sign of the previous trial point.
      double trial = 0;
      bool have = false;
      // Two trials in a row on the same side mean that one end is not moving. The next trial is
      // then halfway to the opposite end: with ends 0 and 10 and a second upper-side trial at 8,
      // it is 4.
      bool bisect = F[0] == F[1];
      if (bisect) {
        int k = (F[0] == F[2]) ? 1 : 2;
        if (std::isnan(V[0])) {
          V[k] /= 2;
          bisect = false;
        } else {
          trial = (P[0] + P[k]) / 2;
          have = true;
        }
      }
      if (!bisect) {
        int i = std::fabs(V[1]) <= std::fabs(V[2]) ? 1 : 2;
        if (V[i] != V[0]) {
          double t = (P[i] * V[0] - P[0] * V[i]) / (V[0] - V[i]);
          // A secant step is accepted only strictly inside the bracket, so the enclosure of the
          // root is not lost.
          if (t > P[1] && t < P[2]) trial = t, have = true;
        }
      }
      // The trial replaces the end with its own sign, which keeps opposite signs at the two ends.
      // This follows the step above because that step still needs the old ends.
      if (F[0] == F[2])
        P[2] = P[0], V[2] = V[0];
      else
        P[1] = P[0], V[1] = V[0];
      if (!have) trial = (P[2] * V[1] - P[1] * V[2]) / (V[1] - V[2]);
      P[0] = trial;
      if (std::fabs(trial) >= kE1) {
        F[1] = F[0];
        // Ends when the bracket is narrow relative to the trial, about 1e-14 of it. Near zero a
        // relative width means little, so an absolute distance to the upper end is used instead.
        if (std::fabs(trial) * kE2 >= std::fabs(P[1] - P[2])) F[3] = 0;
      } else if (std::fabs(trial - P[2]) <= kE1) {
        F[3] = 0;
      }
      return 0;
    }
  }
}

int ZQI_checkContDistrib(int type, const double *p, int n) {
  // Each case that reads p tests the count first, so p is not read beyond the n entries supplied.
  auto need = [&](int k) { return n == k; };
  switch (type) {
    case 701:
      if (!need(2)) return kDistParamCount;
      return (p[0] < 0 || p[1] < 0 || p[1] > 1) ? kDistParamsInvalid : 0;
    case 702:
    // These types are accepted without looking at p or n.
    case 813:
    case 818:
    case 711:
      return 0;
    case 704:
      if (!need(2)) return kDistParamCount;
      return (p[0] <= 0 || p[1] <= 0 || p[1] >= 1) ? kDistParamsInvalid : 0;
    case 705:
      if (!need(1)) return kDistParamCount;
      return (p[0] <= 0 || p[0] > 1) ? kDistParamsInvalid : 0;
    case 706:
      if (!need(1)) return kDistParamCount;
      return p[0] < 0 ? kDistParamsInvalid : 0;
    case 707:
      if (!need(1)) return kDistParamCount;
      return (p[0] <= 0 || p[0] >= 1) ? kDistParamsInvalid : 0;
    case 708:
      if (!need(3)) return kDistParamCount;
      return (p[0] < 0 || p[1] < 0 || p[2] < 0) ? kDistParamsInvalid : 0;
    case 801:
    case 805:
    case 806:
    case 812:
      if (!need(2)) return kDistParamCount;
      return (p[0] <= 0 || p[1] <= 0) ? kDistParamsInvalid : 0;
    case 802:
    case 807:
    case 808:
    case 810:
    case 811:
      if (!need(2)) return kDistParamCount;
      return p[1] < 0 ? kDistParamsInvalid : 0;
    case 803:
    case 804:
    case 814:
      if (!need(1)) return kDistParamCount;
      return p[0] <= 0 ? kDistParamsInvalid : 0;
    case 809:
      if (!need(2)) return kDistParamCount;
      return p[1] <= 0 ? kDistParamsInvalid : 0;
    case 815:
      if (!need(3)) return kDistParamCount;
      // The third parameter must lie between the first two, with equality allowed: {0, 4, 2}
      // passes and {0, 2, 4} is rejected.
      return (p[0] > p[1] || p[0] > p[2] || p[2] > p[1]) ? kDistParamsInvalid : 0;
    case 816:
      if (!need(2)) return kDistParamCount;
      return p[0] > p[1] ? kDistParamsInvalid : 0;
    case 817:
      if (!need(2)) return kDistParamCount;
      return (p[0] <= 0 || p[1] < 0) ? kDistParamsInvalid : 0;
    case 819:
      if (!need(3)) return kDistParamCount;
      return (p[0] <= 0 || p[1] <= 0 || p[2] <= 0) ? kDistParamsInvalid : 0;
    case 820:
      if (!need(1)) return kDistParamCount;
      return (p[0] <= 0.02 || p[0] > 2) ? kDistParamsInvalid : 0;
    default:
      return kDistTypeInvalid;
  }
}

void ZQI_writeToLogFile(const char *text) {
  // Appends to a file in the current working directory. If it cannot be opened the message is
  // dropped silently, and closing after each line flushes it at once.
  FILE *f = fopen("LogFile.csv", "a");
  if (!f) return;
  fprintf(f, "%s\n", text);
  fclose(f);
}
