// Scalar kernels of probability and queueing functions.
#include <cmath>

#include "funcs/scalar_kernels.h"

// Floors x, but a value within 1e-10 below the next integer goes up, so 2.99999999995 gives 3.
// Large values saturate at the largest int, and NaN takes the same exit because the comparison is
// negated.
int funcs_int_trans(double x) {
  if (!(x < 2147483647.0)) return 2147483647;
  double n = std::floor(x);
  if (x - n >= 1 - 1e-10) n += 1;
  if (n >= 2147483647.0) return 2147483647;
  return static_cast<int>(n);
}

// Rational Chebyshev approximations of erf and erfc (W. J. Cody).
double ZQerf(double x) {
  static const double a[5] = {3.16112374387056560e00, 1.13864154151050156e02,
                              3.77485237685302021e02, 3.20937758913846947e03,
                              1.85777706184603153e-1};
  static const double b[4] = {2.36012909523441209e01, 2.44024637934444173e02,
                              1.28261652607737228e03, 2.84423683343917062e03};
  static const double c[9] = {
      5.64188496988670089e-1, 8.88314979438837594e00, 6.61191906371416295e01,
      2.98635138197400131e02, 8.81952221241769090e02, 1.71204761263407058e03,
      2.05107837782607147e03, 1.23033935479799725e03, 2.15311535474403846e-8};
  static const double d[8] = {1.57449261107098347e01, 1.17693950891312499e02,
                              5.37181101862009858e02, 1.62138957456669019e03,
                              3.29079923573345963e03, 4.36261909014324716e03,
                              3.43936767414372164e03, 1.23033935480374942e03};
  static const double p[6] = {3.05326634961232344e-1, 3.60344899949804439e-1,
                              1.25781726111229246e-1, 1.60837851487422766e-2,
                              6.58749161529837803e-4, 1.63153871373020978e-2};
  static const double q[5] = {2.56852019228982242e00, 1.87295284992346725e00,
                              5.27905102951428412e-1, 6.05183413124413191e-2,
                              2.33520497626869185e-3};
  double y = std::fabs(x);
  // This fit is odd in x, so the sign needs no handling and x = 0 gives 0. The other two ranges
  // work on |x| and restore the sign at the end.
  if (y <= 0.46875) {
    double ysq = y * y;
    double xnum = a[4] * ysq, xden = ysq;
    for (int i = 0; i < 3; ++i) {
      xnum = (xnum + a[i]) * ysq;
      xden = (xden + b[i]) * ysq;
    }
    return x * (xnum + a[3]) / (xden + b[3]);
  }
  double R;
  if (y <= 4.0) {
    double xnum = c[8] * y, xden = y;
    for (int i = 0; i < 7; ++i) {
      xnum = (xnum + c[i]) * y;
      xden = (xden + d[i]) * y;
    }
    R = (xnum + c[7]) / (xden + d[7]);
  } else {
    double w = 1 / (y * y);
    double xnum = p[5] * w, xden = w;
    for (int i = 0; i < 4; ++i) {
      xnum = (xnum + p[i]) * w;
      xden = (xden + q[i]) * w;
    }
    R = (0.5641895835477563 - w * (xnum + p[4]) / (xden + q[4])) / y;
  }
  double s = std::floor(y * 1e16) / 1e16;
  double erfc = std::exp(-s * s) * std::exp(-(y - s) * (y + s)) * R;
  double e = 1 - erfc;
  return x < 0 ? -e : e;
}

// Log-gamma, and in mode 2 its derivative times *tx. A null tx counts as 1 here, while CalcNormInv
// reads a null tangent as 0. Arguments up to 8e-8 give fixed numbers with kKernelDomainError.
int CalcLogGama(int mode, const double *px, const double *tx, double *value, double *d) {
  double x = *px;
  // The cap keeps the eighth power in the derivative finite: 1e31 gives 1e248, still within the
  // range of a double.
  double g = x < 1e31 ? x : 1e31;
  if (g <= 8e-8) {
    if (value) *value = 16.63555;
    if (d) *d = -12500000;
    return kKernelDomainError;
  }
  double h = 0, S = 0;
  if (g < 7) {
    double prod = 1;
    // Stirling's series needs a large argument, so g climbs to at least 7 by gamma(g + 1) = g *
    // gamma(g). prod gathers the factors to take off the logarithm, S the matching derivative
    // terms. From 4.5 the factors are 4.5, 5.5 and 6.5.
    while (g < 7) {
      prod *= g;
      S -= 1 / g;
      g += 1;
    }
    h = -std::log(prod);
  }
  double w = 1 / (g * g);
  double v = 0.918938533204673 - g + h +
             (((-0.000595238095238 * w + 0.000793650793651) * w - 0.002777777777778) * w +
              0.083333333333333) /
                 g +
             (g - 0.5) * std::log(g);
  if (mode == 2 && d) {
    // Digamma series over the common denominator g^8; S undoes the shift made above.
    double g2 = g * g, g4 = g2 * g2, g6 = g4 * g2, g7 = g6 * g, g8 = g4 * g4;
    double t = tx ? *tx : 1;
    *d = (S + std::log(g) +
          (0.004166666666666 - 0.003968253968255 * g2 + 0.008333333333333 * g4 -
           0.083333333333333 * g6 - 0.5 * g7) /
              g8) *
         t;
  }
  // Rational fits near the zeros at 1 and 2.
  double t = x - 1;
  if (std::fabs(t) < 0.001) {
    // The series subtracts nearly equal terms this close to a zero. The leading factor t makes the
    // result exactly 0 at x = 1. The derivative stays as computed above.
    v = t * (2.081626518866269 * (t - 1.001741928234951) * (t + 1.736483920992288) /
                 ((t + 1.2433006018858752) * (t + 5.045627410027401)) +
             t * t * t * t * t *
                 ((((0.03141928755021455 * t - 0.0259402739872502) * t + 0.01931961413960498) * t -
                   0.01192457083645441) *
                      t +
                  0.004785324257581753));
  } else if (std::fabs(t = x - 2) < 0.001) {
    v = t *
        (2.853379987657819 * (t + 1.0008958347866692) * (t + 4.209376735287755) /
             ((t + 2.618851904903217) * (t + 10.857665599009835)) +
         t * t * t * t * t *
             ((((4.0722092786795e-05 * t - 6.93271800931282e-05) * t + 0.0001067287169183665) * t -
               0.0001365435269792533) *
                  t +
              0.0001139406357036744));
  }
  *value = v;
  return 0;
}

// Standard normal distribution, density and loss E[max(N - z, 0)]. Since e = -erf(z / sqrt(2)), (1
// - e) / 2 is the distribution and (1 + e) / 2 the upper tail. z = 0 gives 0.5, 0.3989 and 0.3989.
int CalcPSNrml(const double *pz, double *cdf, double *pdf, double *loss) {
  double z = *pz;
  double e = ZQerf(-z / 1.4142135623730951);
  double phi = std::exp(-z * z / 2) * 0.3989422804014327;
  if (cdf) *cdf = (1 - e) / 2;
  if (pdf) *pdf = phi;
  if (loss) {
    // For large z the two parts nearly cancel; the floor keeps the loss positive.
    double l = phi - z * (1 + e) / 2;
    *loss = l < 4.450147717014403e-308 ? 4.450147717014403e-308 : l;
  }
  return 0;
}

// Normal quantile: a rational fit in m = sqrt(-2 ln h), with h the smaller tail, is scaled by *sd
// and shifted by *mean. tp, tmean and tsd are derivatives of the inputs along one direction, and
// in mode 2 d receives that of the result.
int CalcNormInv(int mode, const double *pp, const double *mean, const double *sd, const double *tp,
                const double *tmean, const double *tsd, double *value, double *d) {
  static const double P[5] = {-0.322232431088, -1.0, -0.342242088547, -0.0204231210245,
                              -0.453642210148e-4};
  static const double Q[5] = {0.0993484626060, 0.588581570495, 0.531103462366, 0.103537752850,
                              0.38560700634e-2};
  double p = *pp;
  if (mode == 2 && d) *d = 0;
  double h = p <= 0.5 ? p : 1 - p;
  double z, dz = 0;
  if (h > 1e-18) {
    double m = std::sqrt(-std::log(h * h));
    double num = (((P[4] * m + P[3]) * m + P[2]) * m + P[1]) * m + P[0];
    double den = (((Q[4] * m + Q[3]) * m + Q[2]) * m + Q[1]) * m + Q[0];
    z = m + num / den;
    if (mode == 2) {
      double dnum = ((4 * P[4] * m + 3 * P[3]) * m + 2 * P[2]) * m + P[1];
      double dden = ((4 * Q[4] * m + 3 * Q[3]) * m + 2 * Q[2]) * m + Q[1];
      double dzdm = 1 + (dnum * den - num * dden) / (den * den);
      dz = -(tp ? *tp : 0) / (m * h) * dzdm;
    }
  } else {
    // A tail this thin, or p outside 0 to 1, gets a huge finite z, and dz stays 0.
    z = 1e30;
  }
  if (p < 0.5) z = -z;
  // Needed on both halves: below 0.5 it follows the sign change of z, and above it h = 1 - p falls
  // as p rises.
  if (mode == 2) dz = -dz;
  *value = z * *sd + *mean;
  if (mode == 2 && d) *d = z * (tsd ? *tsd : 0) + (tmean ? *tmean : 0) + dz * *sd;
  return 0;
}

// Poisson distribution function at x, interpolated linearly between integers, and the expected
// excess E[max(N - x, 0)]. The starting values c = 0 and l = lam - x are already the answer for an
// x below all the mass.
int CalcPoisDis(int mode, const double *pmean, const double *px, const double *ptl,
                const double *ptx, double *cdf, double *loss, double *dcdf, double *dloss) {
  double lam = *pmean, x = *px;
  double tl = (mode == 2 && ptl) ? *ptl : 0, tx = (mode == 2 && ptx) ? *ptx : 0;
  double c = 0, l = lam - x, dc = 0, dl = 0;
  auto out = [&]() {
    if (cdf) *cdf = c;
    if (loss) *loss = l;
    if (mode == 2) {
      if (dcdf) *dcdf = dc;
      if (dloss) *dloss = dl;
    }
    return 0;
  };
  if (lam < 0) {
    // A negative mean still returns status 0, with both results on a falling line: lam = -1 gives
    // -1000.5.
    c = l = 1000 * lam - 0.5;
    dc = dl = 1000 * tl;
    return out();
  }
  if (lam == 0) {
    if (x >= 0) c = 1, l = 0;
    return out();
  }
  if (x < 0) return out();
  double sl = std::sqrt(lam);
  double z = (x - lam) / sl;
  // A small mean has a skewed tail that still matters six deviations out, hence the extra test on
  // lam.
  if (z >= 6 && lam > 6) {
    c = 1, l = 0;
    return out();
  }
  if (z <= -5) return out();
  if (lam + 6 * sl > 1048576) {
    // Normal approximation with mean and variance lambda. The standardised
    // loss is scaled back by the standard deviation sqrt(lambda).
    double Phi, phi;
    CalcPSNrml(&z, &Phi, &phi, nullptr);
    double dz = (tx - tl) / sl - (x - lam) * tl / (2 * lam * sl);
    double G = phi - (1 - Phi) * z;
    c = Phi;
    l = sl * G;
    dc = phi * dz;
    dl = tl / (2 * sl) * G - sl * (1 - Phi) * dz;
    return out();
  }
  int nl = funcs_int_trans(lam);
  int nhi = funcs_int_trans(lam + 6 * sl);
  int nx = funcs_int_trans(x);
  // Weights are relative to the term at int(lam), which is set to 1, so exp(-lam) is never formed;
  // dividing by T normalises. For lam = 2, x = 2 the weights at 0, 1, 2 are 0.5, 1, 1 and T is
  // about 3.694, so c = 2.5 / 3.694 = 0.677.
  double T = 0, C = 0, K = 0, L = 0, dT = 0, dC = 0, dL = 0, dK = 0;
  auto add = [&](int k, double t, double dt) {
    T += t, dT += dt;
    if (k <= nx) {
      C += t, dC += dt;
      L += (x - k) * t;
      dL += (x - k) * dt + t * tx;
    } else if (k == nx + 1) {
      // The first term past nx is kept apart; frac * K later adds its share for a fractional x.
      K = t, dK = dt;
    }
  };
  double t = 1, dt = 0;
  add(nl, t, dt);
  // Apart from rounding, terms shrink in both directions from int(lam), so stopping at 1e-11 drops
  // only smaller ones.
  for (int k = nl; k >= 1 && t > 1e-11; --k) {
    double nt = t * k / lam;
    double ndt = dt * k / lam - t * k * tl / (lam * lam);
    t = nt, dt = ndt;
    add(k - 1, t, dt);
  }
  t = 1, dt = 0;
  for (int k = nl + 1; k <= nhi && t > 1e-11; ++k) {
    double nt = t * lam / k;
    double ndt = dt * lam / k + t * tl / k;
    t = nt, dt = ndt;
    add(k, t, dt);
  }
  (void)dK;
  double frac = x - nx;
  c = (C + frac * K) / T;
  // L / T is the expected shortfall E[max(x - N, 0)], and adding lam - x turns it into the excess.
  // In the example above L = 2, so l = 2 / 3.694 = 0.541.
  l = lam - x + L / T;
  if (l < 0) l = 0;
  if (mode == 2) {
    dl = tl - tx + (dL * T - L * dT) / (T * T);
    dc = (dC * T - (C + frac * K) * dT) / (T * T) + K * tx / T;
  }
  return out();
}

namespace {

// Terms of the Erlang chain scaled to the state r = min(int(a), m).
struct ErlangTerms {
  double T = 0, dT = 0, tm = 0, dtm = 0, last = 0, dlast = 0;
  int m = 0;
  // Set when the forward walk stops before m. The tail and backward sums are then skipped; last is
  // at most 1e-14 while T is at least 1.
  bool early = false;
};

// Sums the weights a^k / k! relative to state r, walking up to m and then down to 0. For a = 2, c
// = 3: r = 2 has weight 1, state 3 has 2/3, states 1 and 0 have 1 and 0.5, so T = 3.1667. extra
// and dextra must be valid when tail is given.
ErlangTerms erlang_forward(double a, double c, double ta, double tc, bool with_backward_if_full,
                           double *extra, double *dextra,
                           double (*tail)(double, double, double, double, double, double,
                                          double *)) {
  ErlangTerms e;
  int na = funcs_int_trans(a), m = funcs_int_trans(c);
  e.m = m;
  int r = na < m ? na : m;
  double t = 1, dt = 0;
  e.T = 1;
  for (int k = r + 1; k <= m; ++k) {
    double nt = t * a / k;
    // Quotient rule on a / k with k moving at the rate tc; the backward loop follows the same
    // convention.
    double ndt = dt * a / k + t * (ta * k - tc * a) / (static_cast<double>(k) * k);
    t = nt, dt = ndt;
    e.T += t, e.dT += dt;
    if (t <= 1e-14 && k < m) {
      e.early = true;
      break;
    }
  }
  e.tm = t, e.dtm = dt, e.last = t, e.dlast = dt;
  if (!e.early) {
    if (tail) {
      double E, dE;
      E = tail(a, c, ta, tc, e.tm, e.dtm, &dE);
      *extra = E, *dextra = dE;
      e.T += E, e.dT += dE;
    }
    if (with_backward_if_full) {
      double bt = 1, bdt = 0;
      for (int k = r; k >= 1 && bt > 1e-14; --k) {
        double nt = bt * k / a;
        double ndt = bdt * k / a + bt * (tc * a - ta * k) / (a * a);
        bt = nt, bdt = ndt;
        e.T += bt, e.dT += bdt;
      }
    }
  }
  return e;
}

// Weights beyond c fall by the factor a / c, so they sum to tm * a / (c - a). This needs a < c,
// which CalcErlngBus ensures by returning early. For a = 2, c = 3, tm = 2/3 the sum is 4/3.
double erlang_c_tail(double a, double c, double ta, double tc, double tm, double dtm, double *dE) {
  double E = tm * (a / c) / (1 - a / c);
  *dE = dtm * a / (c - a) + tm * (ta * c - a * tc) / ((c - a) * (c - a));
  return E;
}

}  // namespace

// Probability that an arrival finds all servers busy and is lost (Erlang B), for offered load a
// and a possibly fractional c. Negative input gives 0 with kKernelDomainError.
int CalcErlngLos(int mode, const double *pa, const double *pc, const double *pta, const double *ptc,
                 double *value, double *d) {
  double a = *pa, c = *pc;
  double ta = (mode == 2 && pta) ? *pta : 0, tc = (mode == 2 && ptc) ? *ptc : 0;
  double v = 0, dv = 0;
  auto out = [&](int status) {
    if (value) *value = v;
    if (d) *d = mode == 2 ? dv : 0;
    return status;
  };
  if (c < 0 || a < 0) return out(kKernelDomainError);
  if (a == 0) return out(0);
  if (c == 0) {
    v = 1;
    return out(0);
  }
  double z = 0;
  // The test on a is needed too, because the branch for huge arguments below reads z.
  if (c > 6 || a >= 2147483646) {
    z = (c - a) / std::sqrt(a);
    if (z >= 6) return out(0);
  }
  if (c >= 2147483646 || a >= 2147483646) {
    double Phi, phi;
    CalcPSNrml(&z, &Phi, &phi, nullptr);
    // The quotient below divides by Phi; when that vanishes, the load is far above c and the loss
    // is set to 1.
    if (Phi <= 1e-14) {
      v = 1;
      return out(0);
    }
    double sa = std::sqrt(a);
    v = phi / (sa * Phi);
    double dz = (tc - ta) / sa - (c - a) * ta / (2 * a * sa);
    double dphi = -z * phi * dz, dPhi = phi * dz, dsa = ta / (2 * sa);
    dv = (dphi * sa * Phi - phi * (dsa * Phi + sa * dPhi)) / (sa * Phi * sa * Phi);
    return out(0);
  }
  ErlangTerms e = erlang_forward(a, c, ta, tc, true, nullptr, nullptr, nullptr);
  int m = e.m;
  double T = e.T, dT = e.dT, tm = e.tm, dtm = e.dtm;
  double tp = tm * a / (m + 1);
  double dtp = dtm * a / (m + 1) + tm * (ta * (m + 1) - tc * a) / ((m + 1.0) * (m + 1.0));
  // tm / T is the loss at m servers and tp / (T + tp) that at m + 1, weighted by where c lies
  // between them. For a = 2, c = 3.5: 0.5 * 0.2105 + 0.5 * 0.0952 = 0.1529.
  v = tm * ((m + 1) - c) / T + tp * (c - m) / (T + tp);
  dv = ((m + 1) - c) * (dtm * T - tm * dT) / (T * T) +
       (c - m) * (dtp * (T + tp) - tp * (dT + dtp)) / ((T + tp) * (T + tp));
  return out(0);
}

// Probability that an arrival has to wait (Erlang C). It is 1 once a reaches 0.99999 * c, which
// also keeps the geometric tail from diverging.
int CalcErlngBus(int mode, const double *pa, const double *pc, const double *pta, const double *ptc,
                 double *value, double *d) {
  double a = *pa, c = *pc;
  double ta = (mode == 2 && pta) ? *pta : 0, tc = (mode == 2 && ptc) ? *ptc : 0;
  double v = 0, dv = 0;
  auto out = [&](int status) {
    if (value) *value = v;
    if (d) *d = mode == 2 ? dv : 0;
    return status;
  };
  if (c < 0 || a < 0) return out(kKernelDomainError);
  if (a == 0) return out(0);
  if (c == 0 || a >= 0.99999 * c) {
    v = 1;
    return out(0);
  }
  double z = 0;
  if (c > 6 || a >= 2147483646) {
    z = (c - a) / std::sqrt(a);
    if (z >= 6) return out(0);
  }
  if (c >= 2147483646 || a >= 2147483646) {
    double Phi, phi;
    CalcPSNrml(&z, &Phi, &phi, nullptr);
    if (Phi <= 1e-14) {
      v = 1;
      return out(0);
    }
    double sa = std::sqrt(a);
    double t = 1 / (1 - a / c);
    double q = sa * Phi / phi;
    v = t / (t + q);
    double dz = (tc - ta) / sa - (c - a) * ta / (2 * a * sa);
    double dt = (c * ta - a * tc) / ((c - a) * (c - a));
    double dq = ta / (2 * sa) * Phi / phi + sa * dz * (1 + z * Phi / phi);
    dv = (dt * q - t * dq) / ((t + q) * (t + q));
    return out(0);
  }
  double E = 0, dE = 0;
  ErlangTerms e = erlang_forward(a, c, ta, tc, true, &E, &dE, erlang_c_tail);
  int m = e.m;
  double T = e.T, dT = e.dT;
  if (!e.early) {
    // E covers the states beyond m, and tm the state m itself, whose share fades as c nears m + 1.
    // For a = 2, c = 3: (4/3 + 2/3) / 4.5 = 0.4444.
    v = (E + e.tm * ((m + 1) - c)) / T;
    dv = ((m + 1) - c) * (e.dtm * T - e.tm * dT) / (T * T) + (dE * T - E * dT) / (T * T);
  } else {
    v = e.last * ((m + 1) - c) / T;
    dv = ((m + 1) - c) * (e.dlast * T - e.last * dT) / (T * T);
  }
  return out(0);
}

// Mean number in system for K customers and S servers, from state weights relative to the start
// state r. For K = 2, S = 1, e = 1 the weights of 0, 1, 2 are 1, 1, 0.5, so the mean is 2 / 2.5 =
// 0.8. d covers the change of e only.
int CalcIFinSrc(int mode, int S, int r, double *value, double *d, double e, double K, double te) {
  if (S <= 0) {
    // Without servers every customer ends up in the system.
    if (value) *value = K;
    if (d) *d = 0;
    return 0;
  }
  int nK = funcs_int_trans(K);
  int rp = r < nK ? r : nK;
  double sp = 1, snp = rp, sdp = 0, sndp = 0;
  double p = 1, dp = 0;
  if (K > rp) {
    // The upward ratio is zero from state K on, so the last step starts at K - 1; a large K is cut
    // at 32766.
    int top = K >= 32767 ? 32766 : funcs_int_trans(K - 1);
    for (int n = rp; n <= top; ++n) {
      double ratio = (1 - n / K) * e / (n + 1 < S ? n + 1 : S);
      double np = p * ratio;
      double ndp = dp * ratio + (e != 0 ? np / e * te : 0);
      p = np, dp = ndp;
      sp += p, snp += (n + 1) * p, sdp += dp, sndp += (n + 1) * dp;
      if (p < 1e-11) break;
    }
  }
  p = 1, dp = 0;
  for (int n = rp; n >= 1; --n) {
    // Inverse of the upward ratio, so e must be nonzero. With a nonnegative S, CalcRFinSrc returns
    // before this when e is 0, since m is then 0.
    double ratio = (n < S ? n : S) / ((1 - (n - 1) / K) * e);
    double np = p * ratio;
    double ndp = dp * ratio - np * te / e;
    p = np, dp = ndp;
    sp += p, snp += (n - 1) * p, sdp += dp, sndp += (n - 1) * dp;
    if (p < 1e-11) break;
  }
  if (value) *value = snp / sp;
  if (mode == 2 && d) *d = (sndp * sp - sdp * snp) / (sp * sp);
  return 0;
}

int CalcRFinSrc(int mode, const double *pe, const double *pS, const double *pK, const double *pte,
                const double *ptS, const double *ptK, double *value, double *d) {
  double e = *pe, S = *pS, K = *pK;
  double te = (mode == 2 && pte) ? *pte : 0, tS = (mode == 2 && ptS) ? *ptS : 0,
         tK = (mode == 2 && ptK) ? *ptK : 0;
  double m = e * K / (e + K);
  double dm = (K * K * te + e * e * tK) / ((e + K) * (e + K));
  auto out = [&](double v, double dv) {
    if (value) *value = v;
    if (mode == 2 && d) *d = dv;
    return 0;
  };
  if (S >= K) return out(m, dm);
  double u = 0, du = 0;
  if (e > 0) {
    // With all servers busy, arrivals (K - n) * e / K balance S, which gives n = K * (1 - S / e).
    // The larger estimate wins: e = 20, K = 20, S = 4 gives m = 10 and u = 16.
    u = K * (1 - S / e);
    du = K * (S * te / (e * e) - tS / e) + (1 - S / e) * tK;
  }
  if (u > m) m = u, dm = du;
  if (S >= m + 4 * std::sqrt(m) || (S < m && m > S + 25 && e * (1 / S - 1 / K) > 15) || S > 32700)
    return out(m, dm);
  int S0 = funcs_int_trans(S);
  double B = S - S0;
  double K0, A;
  if (K <= 32700) {
    K0 = funcs_int_trans(K);
    A = K - K0;
  } else {
    K0 = K;
    A = 0;
  }
  int ref = funcs_int_trans(m) + 1;
  double w00 = 0, w10 = 0, w01 = 0, w11 = 0, d00 = 0, d10 = 0, d01 = 0, d11 = 0;
  bool all = mode == 2;
  // Picks the triangle of the unit square that holds (B, A), so outside mode 2 three corner solves
  // are enough. A = 0.5, B = 0.25 weights w00, w01, w11 by 0.5, 0.25, 0.25.
  bool upper = A > B;
  CalcIFinSrc(mode, S0, ref, &w00, &d00, e, K0, te);
  if (all || !upper) CalcIFinSrc(mode, S0 + 1, ref, &w10, &d10, e, K0, te);
  if (all || upper) CalcIFinSrc(mode, S0, ref, &w01, &d01, e, K0 + 1, te);
  CalcIFinSrc(mode, S0 + 1, ref, &w11, &d11, e, K0 + 1, te);
  double v, dv;
  if (upper) {
    v = w00 + A * (w01 - w00) + B * (w11 - w01);
    dv = d00 + A * (d01 - d00) + B * (d11 - d01);
  } else {
    v = w00 + B * (w10 - w00) + A * (w11 - w10);
    dv = d00 + B * (d10 - d00) + A * (d11 - d10);
  }
  if (A != 0 || B != 0) {
    if (upper)
      dv += tS * (w11 - w01) + tK * (w01 - w00);
    else
      dv += tS * (w10 - w00) + tK * (w11 - w10);
  }
  return out(v, dv);
}
