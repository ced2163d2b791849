// Backward projections: given the interval a result must lie in, narrow the
// operand intervals in place to the values that can produce it. Status 0, or
// 3 when no operand values can.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "funcs/scalar_kernels.h"

namespace {
constexpr int kEmpty = kIntervalEmpty;
constexpr double kBig = 1e300;
constexpr double kInf = 1e30;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

int meet(double *xl, double *xh, double l, double u) {
  return IntervalIntersect(xl, xh, *xl, *xh, l, u);
}

// x meets [l, u], except that both beyond +infinity (or both beyond
// -infinity) counts as consistent and leaves x as it is.
int meet_unb(double *xl, double *xh, double l, double u) {
  if (IntervalIntersect(nullptr, nullptr, *xl, *xh, l, u) == 0) return meet(xl, xh, l, u);
  if ((l >= kInf && *xh >= kInf) || (u <= -kInf && *xl <= -kInf)) return 0;
  return kEmpty;
}

bool is_true(double l, double h) { return l > 0 || h < 0; }
bool is_false(double l, double h) { return l == 0 && h == 0; }

// Two mirror branches: P = x meets [tl, th] when x_hi >= 0, N = x meets
// [-th, -tl] when x_lo <= 0; the hull of the non-empty ones.
int two_branches(double *xl, double *xh, double tl, double th, bool keep_inf, double rhi) {
  double pl = *xl, ph = *xh, nl = *xl, nh = *xh;
  bool P = *xh >= 0 && IntervalIntersect(&pl, &ph, *xl, *xh, tl, th) == 0;
  bool N = *xl <= 0 && IntervalIntersect(&nl, &nh, *xl, *xh, -th, -tl) == 0;
  if (P && N) {
    *xl = std::min(pl, nl), *xh = std::max(ph, nh);
  } else if (P) {
    *xl = pl;
    if (!(keep_inf && rhi == kInf && *xh == kInf)) *xh = ph;
  } else if (N) {
    *xh = nh;
    if (!(keep_inf && rhi == kInf && *xl == -kInf)) *xl = nl;
  } else {
    return kEmpty;
  }
  return 0;
}

// Snap tolerance of the integer-part kernels at v.
double snap(double v) {
  double k = std::fabs(v) > 2.220446049250313e-16 ? std::trunc(std::log10(std::fabs(v))) : 0;
  return 1.1 * std::pow(10.0, k - 14);
}
}  // namespace

// The result interval is first widened by one rounding step: an operand whose
// computed value lands on a bound of the result may lie just outside the
// exact preimage of that bound.
#define ZQ_WIDEN_RESULT()                                  \
  rl = std::fabs(rl) >= kInf ? rl : interval_round_lo(rl); \
  rh = std::fabs(rh) >= kInf ? rh : interval_round_hi(rh)

// ---- arithmetic ------------------------------------------------------------------------
int BackProjPlus(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  double l, h;
  IntervalMinus(&l, &h, rl, rh, *bl, *bh);
  if (meet(al, ah, l, h)) return kEmpty;
  IntervalMinus(&l, &h, rl, rh, *al, *ah);
  return meet(bl, bh, l, h);
}

int BackProjMinus(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  double l, h;
  IntervalPlus(&l, &h, rl, rh, *bl, *bh);
  if (meet(al, ah, l, h)) return kEmpty;
  IntervalMinus(&l, &h, *al, *ah, rl, rh);
  return meet(bl, bh, l, h);
}

int BackProjMultiply(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  double l, h;
  IntervalDivide(&l, &h, rl, rh, *bl, *bh);
  if (meet(al, ah, l, h)) return kEmpty;
  IntervalDivide(&l, &h, rl, rh, *al, *ah);
  return meet(bl, bh, l, h);
}

int BackProjDivide(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (*bl < 0 && 0 < *bh) return 0;
  double l, h;
  IntervalMultiply(&l, &h, rl, rh, *bl, *bh);
  if (meet(al, ah, l, h)) return kEmpty;
  IntervalDivide(&l, &h, *al, *ah, rl, rh);
  return meet(bl, bh, l, h);
}

// ---- powers, roots, logarithms ----------------------------------------------------------
int BackProjSqr(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, 0, kBig)) return kEmpty;
  double tl, th;
  IntervalSqrt(&tl, &th, rl, rh);
  return two_branches(xl, xh, tl, th, true, rh);
}

int BackProjSqrt(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, 0, kBig)) return kEmpty;
  if (meet(xl, xh, 0, kBig)) return kEmpty;
  double tl, th;
  IntervalPower(&tl, &th, rl, rh, 2, 2);
  return meet_unb(xl, xh, tl, th);
}

int BackProjExp(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (rh <= 0) return *xh < -690 ? 0 : kEmpty;
  double tl, th;
  IntervalLn(&tl, &th, std::max(0.0, rl), rh);
  return meet(xl, xh, tl, th);
}

int BackProjLn(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (meet(xl, xh, 0, kBig)) return kEmpty;
  double tl, th;
  IntervalExp(&tl, &th, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjLog(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (meet(xl, xh, 0, kBig)) return kEmpty;
  double tl, th;
  IntervalPower(&tl, &th, 10, 10, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjLogb(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double Al, Ah, Bl, Bh, Rl = rl, Rh = rh;
  IntervalLog(&Al, &Ah, *al, *ah);
  IntervalLog(&Bl, &Bh, *bl, *bh);
  if (BackProjDivide(&Al, &Ah, &Bl, &Bh, Rl, Rh)) return kEmpty;
  if (BackProjMultiply(&Rl, &Rh, &Bl, &Bh, Al, Ah)) return kEmpty;
  if (BackProjDivide(&Al, &Ah, &Rl, &Rh, Bl, Bh)) return kEmpty;
  if (BackProjLog(al, ah, Al, Ah)) return kEmpty;
  return BackProjLog(bl, bh, Bl, Bh);
}

namespace {
int xlogx_chain(double *xl, double *xh, double rl, double rh, bool natural) {
  auto enc = natural ? IntervalLn : IntervalLog;
  auto proj = natural ? BackProjLn : BackProjLog;
  double Ll, Lh, Rl = rl, Rh = rh;
  enc(&Ll, &Lh, *xl, *xh);
  if (BackProjMultiply(xl, xh, &Ll, &Lh, Rl, Rh)) return kEmpty;
  if (proj(xl, xh, Ll, Lh)) return kEmpty;
  if (BackProjDivide(&Rl, &Rh, &Ll, &Lh, *xl, *xh)) return kEmpty;
  if (proj(xl, xh, Ll, Lh)) return kEmpty;
  return BackProjDivide(&Rl, &Rh, xl, xh, Ll, Lh);
}
}  // namespace

int BackProjLnx(double *xl, double *xh, double rl, double rh) {
  return xlogx_chain(xl, xh, rl, rh, true);
}
int BackProjLogx(double *xl, double *xh, double rl, double rh) {
  return xlogx_chain(xl, xh, rl, rh, false);
}

int BackProjPowerXC(void *, double *xl, double *xh, double rl, double rh, double c) {
  ZQ_WIDEN_RESULT();
  double ip;
  bool integer = std::modf(c, &ip) == 0;
  double half;
  bool even = integer && std::modf(std::fabs(ip) / 2, &half) == 0;
  double inv = 1 / c, tl, th;
  if (int rc = IntervalPower(&tl, &th, rl, rh, inv, inv)) return rc;
  // 1/c is itself rounded: the root it gives can be off by more than one
  // rounding step, so the root interval is widened by a relative 1e-13.
  if (std::fabs(tl) < kBig) tl -= 1e-13 * std::fabs(tl);
  if (std::fabs(th) < kBig) th += 1e-13 * std::fabs(th);
  double ii;
  if (rl < 0 && std::modf(inv, &ii) != 0) tl = -kBig;
  if (even) return two_branches(xl, xh, tl, th, false, rh);
  if (tl > th) return (0 < c && c < 1) ? 0 : kEmpty;
  int rc = meet(xl, xh, tl, th);
  if (rc && 0 < c && c < 1) return meet_unb(xl, xh, tl, th);
  return rc;
}

int BackProjPowerCX(void *, double *xl, double *xh, double rl, double rh, double c) {
  ZQ_WIDEN_RESULT();
  if (c <= 0) return 0;
  double nl, nh, dl, dh, ql, qh;
  if (int rc = IntervalLn(&nl, &nh, rl, rh)) return rc;
  if (int rc = IntervalLn(&dl, &dh, c, c)) return rc;
  IntervalDivide(&ql, &qh, nl, nh, dl, dh);
  return meet(xl, xh, ql, qh);
}

// ---- absolute value and sign -------------------------------------------------------------
int BackProjAbs(double *xl, double *xh, double rl, double rh) {
  if (rl >= 0) {
    if (*xl >= 0) return meet(xl, xh, rl, rh);
    if (*xh <= 0) return meet(xl, xh, -rh, -rl);
    if (*xh == rl && *xl > -rl) return meet(xl, xh, rl, rl);
    if (*xl == -rl && rl > *xh) return meet(xl, xh, -rl, -rl);
    if (*xl > -rl && rl > *xh) return kEmpty;
    return meet(xl, xh, -rh, rh);
  }
  if (rh == 0) return meet(xl, xh, 0, 0);
  if (rh < 0) return kEmpty;
  return meet(xl, xh, -rh, rh);
}

int BackProjSign(double *xl, double *xh, double rl, double rh) {
  const double e = 2.220446049250313e-16;
  if (IntervalIntersect(&rl, &rh, rl, rh, -1, 1)) return kEmpty;
  if (rl > e) {
    if (!(*xh > e)) return kEmpty;
    return meet(xl, xh, 0, *xh);
  }
  if (rh < -e) {
    if (!(*xl < -e)) return kEmpty;
    return meet(xl, xh, *xl, 0);
  }
  if (rl == 0 && rh == 0) return meet(xl, xh, 0, 0);
  if (rl == 0 && rh > e) {
    if (*xh < 0) return kEmpty;
    return meet(xl, xh, 0, *xh);
  }
  if (rl < 0 && rh == 0) {
    if (*xl > 0) return kEmpty;
    return meet(xl, xh, *xl, 0);
  }
  return 0;
}

// ---- rounding ---------------------------------------------------------------------------------
// The integer-part kernels snap a value within a relative 1.1e-14 of the next
// integer to it, so the preimages are widened by that tolerance.
int BackProjFloor(double *xl, double *xh, double rl, double rh) {
  double il = std::trunc(rl), ih = std::trunc(rh), L, U;
  if (rl == 0)
    L = -1;
  else if (rl > 0 && rl > il)
    L = il + 1;
  else if (rl < 0)
    L = il - 1;
  else
    L = il;
  if (rh == 0)
    U = 1;
  else if (rh > 0)
    U = ih + 1;
  else if (rh < 0 && ih > rh)
    U = ih - 1;
  else
    U = ih;
  return meet(xl, xh, L - snap(L), U + snap(U));
}

int BackProjInt(double *xl, double *xh, double rl, double rh) {
  double L = std::trunc(rl);
  if (rl > 0 && rl != L) L += 1;
  double U = std::floor(rh) + 1;
  return meet(xl, xh, L - snap(L), U);
}

int BackProjTrunc(double *, double *, double *bl, double *bh, double, double) {
  double l = std::min(14.0, std::max(-14.0, *bl)), h = std::min(14.0, std::max(-14.0, *bh));
  CalcFloor(&l, &l, nullptr);
  CalcFloor(&h, &h, nullptr);
  // The digit count enters the kernels only through its integer part, taken
  // after a shift of 1e-8 away from zero; keep every count that maps inside.
  *bl = std::min(l, *bl);
  *bh = std::max(h, *bh);
  return 0;
}

// ---- aggregates
// -----------------------------------------------------------------------------------
int BackProjMax(int n, double *l, double *h, double, double rh) {
  for (int i = 0; i < n; ++i) {
    if (l[i] <= rh && h[i] > rh)
      h[i] = rh;
    else if (l[i] > rh)
      return kEmpty;
  }
  return 0;
}

int BackProjMin(int n, double *l, double *h, double rl, double) {
  for (int i = 0; i < n; ++i) {
    if (h[i] >= rl && l[i] < rl)
      l[i] = rl;
    else if (h[i] < rl)
      return kEmpty;
  }
  return 0;
}

int BackProjMod(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double m = std::max(std::fabs(*bl), std::fabs(*bh));
  if (IntervalIntersect(&rl, &rh, rl, rh, -m, m)) return kEmpty;
  double A[2] = {*al, *ah}, B[2] = {*bl, *bh}, Q[2], K[2], P[2], D[2];
  IntervalDivide(&Q[0], &Q[1], A[0], A[1], B[0], B[1]);
  IntervalInt(&K[0], &K[1], Q[0], Q[1]);
  IntervalMultiply(&P[0], &P[1], B[0], B[1], K[0], K[1]);
  IntervalMinus(&D[0], &D[1], A[0], A[1], P[0], P[1]);
  if (IntervalIntersect(&D[0], &D[1], D[0], D[1], rl, rh)) return kEmpty;
  for (int sweep = 0; sweep < 3; ++sweep) {
    if (BackProjMinus(&A[0], &A[1], &P[0], &P[1], D[0], D[1])) return kEmpty;
    if (BackProjMultiply(&B[0], &B[1], &K[0], &K[1], P[0], P[1])) return kEmpty;
    if (BackProjInt(&Q[0], &Q[1], K[0], K[1])) return kEmpty;
    if (BackProjDivide(&A[0], &A[1], &B[0], &B[1], Q[0], Q[1])) return kEmpty;
  }
  *al = A[0], *ah = A[1], *bl = B[0], *bh = B[1];
  return 0;
}

int BackProjWrap(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double A[2] = {*al, *ah}, B[2] = {*bl, *bh}, T[2], M[2], S[2], one[2] = {1, 1};
  IntervalMinus(&T[0], &T[1], A[0], A[1], 1, 1);
  IntervalMod(&M[0], &M[1], T[0], T[1], B[0], B[1]);
  IntervalPlus(&S[0], &S[1], M[0], M[1], 1, 1);
  if (IntervalIntersect(&S[0], &S[1], S[0], S[1], rl, rh)) return kEmpty;
  if (BackProjPlus(&M[0], &M[1], &one[0], &one[1], S[0], S[1])) return kEmpty;
  if (BackProjMod(&T[0], &T[1], &B[0], &B[1], M[0], M[1])) return kEmpty;
  one[0] = one[1] = 1;
  if (BackProjMinus(&A[0], &A[1], &one[0], &one[1], T[0], T[1])) return kEmpty;
  *al = A[0], *ah = A[1], *bl = B[0], *bh = B[1];
  return 0;
}

// ---- trigonometric
// --------------------------------------------------------------------------------
namespace {
// The values of x with sin x in r form, in every period, an interval on the
// rising branch [-pi/2, pi/2] and one on the falling branch [pi/2, 3pi/2];
// x is narrowed to the hull of those pieces that meet it. cos x is sin of
// x + pi/2. Pieces are widened by a small tolerance so that points whose
// computed value lands on a bound of r stay in.
int periodic(double *xl, double *xh, double rl, double rh, bool is_sin) {
  if (IntervalIntersect(&rl, &rh, rl, rh, -1, 1)) return kEmpty;
  if (*xh - *xl >= kTwoPi || (rl <= -1 && rh >= 1)) return 0;
  double shift = is_sin ? 0.0 : kHalfPi;  // work with y = x + shift, sin y in r
  double yl = *xl + shift, yh = *xh + shift;
  double a1 = std::asin(rl), a2 = std::asin(rh);
  double pieces[2][2] = {{a1, a2}, {kPi - a2, kPi - a1}};
  double lo = kBig, hi = -kBig;
  double k0 = std::floor((yl + kHalfPi) / kTwoPi) - 1;
  for (double k = k0; k <= k0 + 3; k += 1) {
    for (auto &pc : pieces) {
      double l = pc[0] + k * kTwoPi, h = pc[1] + k * kTwoPi;
      double tol = 1e-12 * (1 + std::max(std::fabs(l), std::fabs(h)));
      l -= tol, h += tol;
      if (h < yl || l > yh) continue;
      lo = std::min(lo, std::max(l, yl));
      hi = std::max(hi, std::min(h, yh));
    }
  }
  if (lo > hi) return kEmpty;
  double nl = lo <= yl ? *xl : lo - shift, nh = hi >= yh ? *xh : hi - shift;
  return meet(xl, xh, nl, nh);
}
}  // namespace

int BackProjSin(double *xl, double *xh, double rl, double rh) {
  return periodic(xl, xh, rl, rh, true);
}
int BackProjCos(double *xl, double *xh, double rl, double rh) {
  return periodic(xl, xh, rl, rh, false);
}

int BackProjTan(double *xl, double *xh, double rl, double rh) {
  if (*xh - *xl >= kPi) return 0;
  auto branch = [](double x) {
    double q = std::trunc(2 * x / kPi);
    if (std::fmod(std::fabs(q), 2.0) == 1) q += x >= 0 ? 1 : -1;
    return q;
  };
  double ql = branch(*xl), qh = branch(*xh);
  if (ql != qh) return 0;
  double l = std::atan(rl) + ql * kHalfPi, h = std::atan(rh) + ql * kHalfPi;
  return meet(xl, xh, l - 1e-12 * (1 + std::fabs(l)), h + 1e-12 * (1 + std::fabs(h)));
}

int BackProjASin(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, -kHalfPi, kHalfPi)) return kEmpty;
  if (meet(xl, xh, -1, 1)) return kEmpty;
  return meet(xl, xh, interval_round_lo(std::sin(rl)), interval_round_hi(std::sin(rh)));
}

int BackProjACos(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, 0, kPi)) return kEmpty;
  if (meet(xl, xh, -1, 1)) return kEmpty;
  return meet(xl, xh, interval_round_lo(std::cos(rh)), interval_round_hi(std::cos(rl)));
}

int BackProjATan(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, -kHalfPi, kHalfPi)) return kEmpty;
  rl -= 1e-14 * (1 + std::fabs(rl));
  rh += 1e-14 * (1 + std::fabs(rh));
  double l = rl <= -kHalfPi ? -kBig : std::tan(rl), h = rh >= kHalfPi ? kBig : std::tan(rh);
  return meet(xl, xh, interval_round_lo(l), interval_round_hi(h));
}

int BackProjATan2(double *ul, double *uh, double *vl, double *vh, double rl, double rh) {
  if (!(*ul > 0)) return 0;
  if (IntervalIntersect(&rl, &rh, rl, rh, -kHalfPi, kHalfPi)) return kEmpty;
  // The tangent magnifies the angle's last-bit error near +-pi/2: widen the
  // angle by a few rounding steps first.
  rl -= 1e-14 * (1 + std::fabs(rl));
  rh += 1e-14 * (1 + std::fabs(rh));
  double tl = rl <= -kHalfPi ? -kBig : interval_round_lo(std::tan(rl));
  double th = rh >= kHalfPi ? kBig : interval_round_hi(std::tan(rh));
  // v = u t: narrows v; u = v / t: narrows u.
  if (BackProjMultiply(ul, uh, &tl, &th, *vl, *vh)) return kEmpty;
  double l, h;
  IntervalMultiply(&l, &h, *ul, *uh, tl, th);
  if (meet(vl, vh, l, h)) return kEmpty;
  return BackProjDivide(vl, vh, &tl, &th, *ul, *uh);
}

// ---- hyperbolic
// ------------------------------------------------------------------------------------
int BackProjSinh(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  double tl, th;
  IntervalASinh(&tl, &th, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjTanh(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, -1, 1)) return kEmpty;
  double tl, th;
  IntervalATanh(&tl, &th, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjASinh(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  double tl, th;
  IntervalSinh(&tl, &th, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjACosh(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, 0, kBig)) return kEmpty;
  if (meet(xl, xh, 1, kBig)) return kEmpty;
  double tl, th;
  IntervalCosh(&tl, &th, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjATanh(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (meet(xl, xh, -1, 1)) return kEmpty;
  double tl, th;
  IntervalTanh(&tl, &th, rl, rh);
  return meet_unb(xl, xh, tl, th);
}

int BackProjCosh(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  if (IntervalIntersect(&rl, &rh, rl, rh, 1, kBig)) return kEmpty;
  double tl, th;
  IntervalACosh(&tl, &th, rl, rh);
  return two_branches(xl, xh, tl, th, false, rh);
}

// ---- comparisons
// ---------------------------------------------------------------------------------------
namespace {
int valid(double *al, double *ah, double *bl, double *bh) {
  return (*al > *ah || *bl > *bh) ? kEmpty : 0;
}
// a >= b forced (strict: fails when they can only touch); tol widens the
// narrowing by the point evaluation's comparison tolerance.
int force_ge(double *al, double *ah, double *bl, double *bh, bool strict) {
  if (strict ? *bl >= *ah : *bl > *ah) return kEmpty;
  *bh = std::min(*bh, *ah);
  *al = std::max(*al, *bl);
  return 0;
}
// The negation of a > b under the point evaluation's tolerance is
// a < b + 1.1 e(b): a may exceed b by that margin.
double gt_margin(double l, double h) {
  return 1.1 * interval_cmp_tol(std::max(std::fabs(l), std::fabs(h)));
}
}  // namespace

int BackProjGtoreq(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  if (is_true(rl, rh)) {
    if (force_ge(al, ah, bl, bh, false)) return kEmpty;
  } else if (is_false(rl, rh)) {
    if (force_ge(bl, bh, al, ah, true)) return kEmpty;
  }
  return valid(al, ah, bl, bh);
}

int BackProjLtoreq(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  return BackProjGtoreq(bl, bh, al, ah, rl, rh);
}

int BackProjGthan(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  if (is_true(rl, rh)) {
    if (force_ge(al, ah, bl, bh, true)) return kEmpty;
  } else if (is_false(rl, rh)) {
    double m = gt_margin(*bl, *bh);
    if (*al > *bh + m) return kEmpty;
    *ah = std::min(*ah, *bh + m);
    *bl = std::max(*bl, *al - m);
  }
  return valid(al, ah, bl, bh);
}

int BackProjLthan(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  return BackProjGthan(bl, bh, al, ah, rl, rh);
}

int BackProjEqual(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  if (is_true(rl, rh)) {
    // Values within the comparison tolerance count as equal.
    double m = gt_margin(std::min(*al, *bl), std::max(*ah, *bh));
    double ml, mh;
    if (IntervalIntersect(&ml, &mh, *al, *ah, *bl - m, *bh + m)) return kEmpty;
    double nl, nh;
    if (IntervalIntersect(&nl, &nh, *bl, *bh, *al - m, *ah + m)) return kEmpty;
    *al = ml, *ah = mh, *bl = nl, *bh = nh;
  } else if (is_false(rl, rh)) {
    if (*al == *ah && *ah == *bl && *bl == *bh) return kEmpty;
  }
  return valid(al, ah, bl, bh);
}

int BackProjNotequal(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  if (is_false(rl, rh)) {
    double ml, mh;
    if (IntervalIntersect(&ml, &mh, *al, *ah, *bl, *bh)) return kEmpty;
    *al = *bl = ml, *ah = *bh = mh;
  } else if (is_true(rl, rh)) {
    if (*al == *ah && *ah == *bl && *bl == *bh) return kEmpty;
  }
  return valid(al, ah, bl, bh);
}

// ---- logic
// ------------------------------------------------------------------------------------------------
int BackProjExtOr(int n, double *l, double *h, double rl, double rh) {
  int ntrue = 0, nfalse = 0, open = -1;
  for (int i = 0; i < n; ++i) {
    if (is_true(l[i], h[i]))
      ++ntrue;
    else if (is_false(l[i], h[i]))
      ++nfalse;
    else
      open = i;
  }
  bool single_open = open >= 0 && ntrue == 0 && nfalse == n - 1;
  if (is_true(rl, rh)) {
    if (nfalse == n) return kEmpty;
    if (single_open) return meet(&l[open], &h[open], 1, 1) ? kEmpty : 0;
  } else if (is_false(rl, rh)) {
    if (ntrue > 0) return kEmpty;
    if (single_open) return meet(&l[open], &h[open], 0, 0) ? kEmpty : 0;
  }
  return 0;
}

int BackProjExtAnd(int n, double *l, double *h, double rl, double rh) {
  int ntrue = 0, nfalse = 0, open = -1;
  for (int i = 0; i < n; ++i) {
    if (is_true(l[i], h[i]))
      ++ntrue;
    else if (is_false(l[i], h[i]))
      ++nfalse;
    else
      open = i;
  }
  bool single_open = open >= 0 && nfalse == 0 && ntrue == n - 1;
  if (is_true(rl, rh)) {
    if (nfalse > 0) return kEmpty;
    if (single_open) return meet(&l[open], &h[open], 1, 1) ? kEmpty : 0;
  } else if (is_false(rl, rh)) {
    if (ntrue == n) return kEmpty;
    if (single_open) return meet(&l[open], &h[open], 0, 0) ? kEmpty : 0;
  }
  return 0;
}

int BackProjOr(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double l[2] = {*al, *bl}, h[2] = {*ah, *bh};
  int rc = BackProjExtOr(2, l, h, rl, rh);
  *al = l[0], *bl = l[1], *ah = h[0], *bh = h[1];
  return rc;
}

int BackProjAnd(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double l[2] = {*al, *bl}, h[2] = {*ah, *bh};
  int rc = BackProjExtAnd(2, l, h, rl, rh);
  *al = l[0], *bl = l[1], *ah = h[0], *bh = h[1];
  return rc;
}

int BackProjNot(double *xl, double *xh, double rl, double rh) {
  if (is_false(rl, rh)) return IntervalExclude(xl, xh, *xl, *xh, 0, 0);
  if (is_true(rl, rh)) return meet(xl, xh, 0, 0);
  return 0;
}

int BackProjIf(const double *tol, char ctype, double *cl, double *ch, double *al, double *ah,
               double rl, double rh, double *bl, double *bh) {
  double t = tol ? *tol : 0.0;
  if (t < 2.220446049250313e-16) t = 2.220446049250313e-16;
  bool out_a = rl > *ah || *al > rh, out_b = rl > *bh || *bl > rh;
  if (out_a && out_b) return kEmpty;
  bool ma = IntervalIntersect(nullptr, nullptr, rl, rh, *al, *ah) == 0;
  bool mb = IntervalIntersect(nullptr, nullptr, rl, rh, *bl, *bh) == 0;
  if (ma && !mb) {
    if (ctype == 'B' && *cl == 0 && *ch == 0) return kEmpty;
    if (meet(al, ah, rl, rh)) return kEmpty;
    if (ctype == 'B') {
      if (meet(cl, ch, 1, 1)) return kEmpty;
    } else if (*cl >= -t) {
      if (meet(cl, ch, t, kBig)) return kEmpty;
    } else if (*ch <= t) {
      if (meet(cl, ch, -kBig, -t)) return kEmpty;
    }
  } else if (mb && !ma) {
    if (meet(bl, bh, rl, rh)) return kEmpty;
    if (meet(cl, ch, 0, 0)) return kEmpty;
  } else if (!ma && !mb) {
    return kEmpty;
  }
  if (*cl > 1e-10 || *ch < -1e-10) return meet(al, ah, rl, rh);
  if (-t <= *cl && *ch <= t) return meet(bl, bh, rl, rh);
  return 0;
}

// ---- probability and special functions
// -------------------------------------------------------------------
namespace {
double quantile(double p, bool *ok) {
  const double z0 = 0, one = 1;
  double v;
  *ok = CalcNormInv(1, &p, &z0, &one, nullptr, nullptr, nullptr, &v, nullptr) == 0;
  return v;
}
double widen_lo(double z) {
  if (z <= -kBig) return -kBig;
  if (z >= kBig) return kBig;
  if (z == 0) return 0;
  if (z > 0) {
    double t = z * 0.9999999999999996 - 1e-5;
    return t > 0 ? t : 0;
  }
  return z * 1.0000000000000004 - 1e-5;
}
double widen_hi(double z) {
  if (z <= -kBig) return -kBig;
  if (z >= kBig) return kBig;
  if (z == 0) return 0;
  if (z > 0) return z * 1.0000000000000004 + 1e-5;
  double t = z * 0.9999999999999996 + 1e-5;
  return t < 0 ? t : 0;
}

// Shared by the distribution function (range [0, 1]) and the error function
// (range [-1, 1]); inv maps a result value to its argument.
// sat is a point beyond which the kernel's value is within 1e-12 of the
// range ends: a result within 1e-15 of an end is reached only beyond it
// (the kernel saturates to the end itself well before +-infinity).
int inverse_monotone(double *xl, double *xh, double rl, double rh, double lo, double hi,
                     double (*inv)(double, bool *), double sat, double (*deriv)(double)) {
  // In the tails a last-bit error of the probability moves the argument by
  // that error over the density; the quantile kernel itself is good to
  // about 1e-8 of the argument.
  auto slack = [&](double z) {
    double d = deriv(z);
    double s = 1e-8 * std::fabs(z) + (d > 0 ? 8e-16 / d : kInf);
    return std::min(s, 1.0);
  };
  if (IntervalIntersect(nullptr, nullptr, rl, rh, lo, hi)) return kEmpty;
  bool ok;
  double L, U;
  if (rl <= lo)
    L = -kInf;
  else if (rl >= hi - 1e-15)
    L = sat;
  else {
    double z = inv(rl, &ok);
    L = ok ? widen_lo(z) - slack(z) : -kInf;
  }
  if (rh <= lo + 1e-15)
    U = -sat;
  else if (rh >= hi)
    U = kInf;
  else {
    double z = inv(rh, &ok);
    U = ok ? widen_hi(z) + slack(z) : kInf;
  }
  L = std::max(L, -kInf);
  U = std::min(U, kInf);
  return meet(xl, xh, std::min(L, U), std::max(L, U));
}
}  // namespace

int BackProjPsn(double *xl, double *xh, double rl, double rh) {
  return inverse_monotone(
      xl, xh, rl, rh, 0, 1, [](double p, bool *ok) { return quantile(p, ok); }, 7.0,
      [](double z) { return 0.3989422804014327 * std::exp(-z * z / 2); });
}

int BackProjErf(double *xl, double *xh, double rl, double rh) {
  return inverse_monotone(
      xl, xh, rl, rh, -1, 1,
      [](double y, bool *ok) { return quantile((1 + y) / 2, ok) / 1.4142135623730951; }, 4.9,
      [](double z) { return 1.1283791670955126 * std::exp(-z * z); });
}

int BackProjNormSDist(double *xl, double *xh, double rl, double rh) {
  double peak;
  double z0 = 0;
  CalcPSNrml(&z0, nullptr, &peak, nullptr);
  if (IntervalIntersect(&rl, &rh, rl, rh, 0, peak)) return kEmpty;
  // Inverted with the density's own peak constant (a rounder constant below
  // the peak would shrink the preimage and cut feasible points), and the
  // square roots widened by a few rounding steps.
  auto g = [&](double y) {
    if (y <= 0) return kBig;
    double a = -2 * std::log(y / peak);
    return a > 0 ? std::sqrt(a) : 0.0;
  };
  // Below 1e-300 the density is subnormal and has lost its relative
  // precision: no outer narrowing there.
  double gl = rl < 1e-300 ? kBig : g(rl);
  gl = gl >= kBig ? kBig : gl * (1 + 1e-12) + 1e-12;
  if (meet(xl, xh, -gl, gl)) return kEmpty;
  // A result bound that the density only reaches by underflow gives no
  // inner narrowing.
  if (rh < 1e-300) return 0;
  double w = std::max(0.0, g(rh) * (1 - 1e-12) - 1e-12);
  if (*xh < 0) return meet(xl, xh, *xl, -w);
  if (*xl > 0) return meet(xl, xh, w, *xh);
  return 0;
}

int BackProjNormSInv(double *xl, double *xh, double rl, double rh) {
  double cl, ch;
  CalcPSNrml(&rl, &cl, nullptr, nullptr);
  CalcPSNrml(&rh, &ch, nullptr, nullptr);
  // The quantile kernel of the point evaluation is good to about 1.5e-8 in
  // its argument: allow that much in the probability.
  return meet(xl, xh, std::max(0.0, cl - 1e-7), std::min(ch + 1e-7, 1.0));
}

int BackProjPsl(double *, double *, double, double rh) { return rh < 0 ? kEmpty : 0; }
int BackProjLgm(double *, double *, double, double) { return 0; }
int BackProjXEXPNAX(double *, double *, double *, double *, double, double) { return 0; }

int BackProjLogit(double *xl, double *xh, double rl, double rh) {
  ZQ_WIDEN_RESULT();
  double el, eh, dl, dh, ql, qh;
  IntervalExp(&el, &eh, -rh, -rl);
  IntervalPlus(&dl, &dh, 1, 1, el, eh);
  IntervalDivide(&ql, &qh, 1, 1, dl, dh);
  return meet(xl, xh, ql, qh);
}

namespace {
int clip_nonneg(double *al, double *ah, double *bl, double *bh, double rl, double rh, double rmax) {
  if (IntervalIntersect(nullptr, nullptr, rl, rh, 0, rmax)) return kEmpty;
  double A[2] = {*al, *ah}, B[2] = {*bl, *bh};
  if (meet(&A[0], &A[1], 0, kInf)) return kEmpty;
  if (meet(&B[0], &B[1], 0, kInf)) return kEmpty;
  *al = A[0], *ah = A[1], *bl = B[0], *bh = B[1];
  return 0;
}
}  // namespace

int BackProjPel(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  return clip_nonneg(al, ah, bl, bh, rl, rh, 1);
}
// A negative x gives the probability 0, which a result reaching down to 0
// admits: x is clipped at 0 only when the result must be positive.
int BackProjPps(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  if (IntervalIntersect(nullptr, nullptr, rl, rh, 0, 1)) return kEmpty;
  double A[2] = {*al, *ah}, B[2] = {*bl, *bh};
  if (meet(&A[0], &A[1], 0, kInf)) return kEmpty;
  if (rl > 0 && meet(&B[0], &B[1], 0, kInf)) return kEmpty;
  *al = A[0], *ah = A[1], *bl = B[0], *bh = B[1];
  return 0;
}

// Negative rates and periods have finite present values in the result's
// range as well, so the operands are not clipped; only the range is tested.
int BackProjFpl(double *, double *, double *, double *, double, double rh) {
  return rh < 0 ? kEmpty : 0;  // (1 + i)^-n is never negative
}
int BackProjFpa(double *, double *, double *, double *, double rl, double rh) {
  (void)rl, (void)rh;
  return 0;
}

// The busy probability is 1 whenever the load reaches the servers, so the
// load is held at or below the servers only when the result must stay below 1.
int BackProjPeb(double *al, double *ah, double *bl, double *bh, double rl, double rh) {
  double A[2] = {*al, *ah}, B[2] = {*bl, *bh};
  if (clip_nonneg(&A[0], &A[1], &B[0], &B[1], rl, rh, 1)) return kEmpty;
  if (rh < 1) {
    if (BackProjLtoreq(&A[0], &A[1], &B[0], &B[1], 1, 1)) return kEmpty;
  }
  *al = A[0], *ah = A[1], *bl = B[0], *bh = B[1];
  return 0;
}
