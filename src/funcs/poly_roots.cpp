// Closed-form real roots of polynomials up to degree four, written to keep
// small roots accurate next to large ones.
#include "funcs/poly_roots.h"

#include <algorithm>
#include <cmath>

namespace {
// Four machine epsilons. CubicRoots takes a difference as zero when it is no larger than this
// fraction of the terms that formed it.
constexpr double kEps = 8.881784197001252e-16;
constexpr double kLinTol = 2.220446049250313e-16;
constexpr double kDiscTol = 4.440892098500626e-16;
// Zero counts as positive. QuadraticRoots relies on that: with a1 == 0, q would otherwise vanish
// and 2 * a0 / q would divide by zero.
inline double sgn(double x) { return x < 0 ? -1.0 : 1.0; }
}  // namespace

// Takes the root of the magnitude and puts the sign back: -8 gives -exp(2.0794 / 3) = -2. Zero
// leaves first because log(0) is minus infinity.
double CubeRoot(double x) {
  if (x == 0) return 0;
  return sgn(x) * std::exp(std::log(std::fabs(x)) / 3);
}

int LinearRoot(double *out, double a0, double a1) {
  if (std::fabs(a1) < kLinTol) return 0;
  *out = -a0 / a1;
  return 1;
}

// Returns the number of real roots. A negative discriminant returns 0 but still leaves the
// conjugate pair in re and im, which the higher solvers use. A double root counts once and fills
// only slot 0.
int QuadraticRoots(double *re, double *im, double a0, double a1, double a2) {
  if (a0 == 0) {
    re[0] = 0;
    im[0] = 0;
    im[1] = 0;
    return 1 + LinearRoot(re + 1, a1, a2);
  }
  if (a2 == 0) {
    im[0] = 0;
    return LinearRoot(re, a0, a1);
  }
  double D = a1 * a1 - 4 * a0 * a2;
  if (std::fabs(D) <= kDiscTol * a2 * a2) {
    re[0] = -a1 / (2 * a2);
    im[0] = 0;
    return 1;
  }
  if (D < 0) {
    re[0] = re[1] = -a1 / (2 * a2);
    im[0] = -std::fabs(std::sqrt(-D) / (2 * a2));
    im[1] = -im[0];
    return 0;
  }
  // Both terms have the same sign, so nothing cancels, and the smaller root follows from the
  // product a0 / a2. For x^2 - 3x + 2, q = 4 and the roots are 4 / 4 = 1 and 4 / 2 = 2.
  double q = -(a1 + sgn(a1) * std::sqrt(D));
  re[0] = 2 * a0 / q;
  re[1] = q / (2 * a2);
  im[0] = im[1] = 0;
  return 2;
}

// Divides a known nonzero root r out of the cubic and solves the remaining quadratic, scaled by -r
// so that a2 is not needed. Roots 100, 1, 2 (a0 = -200, a1 = 302, a3 = 1) leave -200 + 300x -
// 100x^2.
int OneLargeTwoSmall(double *re, double *im, double a0, double a1, double a3, double r) {
  re[0] = r;
  im[0] = 0;
  return 1 + QuadraticRoots(re + 1, im + 1, a0, a1 + a0 / r, -a3 * r);
}

int CubicRoots(double *re, double *im, double a0, double a1, double a2, double a3) {
  if (a0 == 0) {
    re[0] = 0;
    im[0] = 0;
    return 1 + QuadraticRoots(re + 1, im + 1, a1, a2, a3);
  }
  if (a3 == 0) return QuadraticRoots(re, im, a0, a1, a2);
  // Substituting x = y - l removes the square term and leaves y^3 + p y + q = 0. For x^3 - 6x^2 +
  // 11x - 6: l = -2, p = -1, t = -3, u = -6, q = 0.
  double l = a2 / (3 * a3);
  double pn = a1 - a2 * l;
  double p = std::fabs(pn) <= kEps * std::fabs(a1) ? 0 : pn / a3;
  double t = 2 * l * l - a1 / a3;
  if (std::fabs(t) <= kEps * std::fabs(a1 / a3)) t = 0;
  double u = a0 / a3;
  double q = l * t + u;
  for (int i = 0; i < 3; ++i) im[i] = 0;
  if (std::fabs(q) <= kEps * std::fabs(u)) {
    if (p >= 0) {
      re[0] = -l;
      re[1] = re[2] = -l;
      im[1] = std::sqrt(p);
      im[2] = -im[1];
      return 1;
    }
    if (l != 0) {
      // s takes the sign of l so that B adds magnitudes, and C comes from the product of the
      // roots. The example above gives B = 3 and C = 1, hence 1, 2, 3.
      double s = sgn(l) * std::sqrt(-p);
      double B = -(s + l);
      double C = 3 * a0 / (a2 * B);
      if (std::fabs(C) < std::fabs(l)) {
        re[0] = C, re[1] = -l, re[2] = B;
      } else {
        re[0] = -l, re[1] = C, re[2] = B;
      }
    } else {
      re[0] = 0, re[1] = std::sqrt(-p), re[2] = -std::sqrt(-p);
    }
    return 3;
  }
  double S = std::max({std::fabs(a0), std::fabs(a1), std::fabs(a2)});
  double D = (a0 / S) * (a0 / S) / 4;
  double G = (a2 / (3 * S)) * (a0 / S) * t / 2;
  double br = a1 / a3 - 2.25 * l * l;
  if (std::fabs(br) <= kEps * std::fabs(a1 / a3)) br = 0;
  double R = (a1 / S) * (a1 / S) * br / 27;
  double delta;
  if (G >= 0) {
    delta = (D + G) + R;
    if (std::fabs(delta) <= kEps * (D + G)) delta = 0;
  } else {
    delta = G + (D + R);
    if (std::fabs(delta) <= kEps * (D + R)) delta = 0;
  }
  // delta was formed scaled by (a3/S)^2; y is the root of the true one.
  double y = std::sqrt(std::fabs(delta)) * S / std::fabs(a3);
  if (delta < 0) {
    double theta = std::atan2(y, -q / 2) / 3;
    double h = std::sqrt(-p / 3);
    double y1 = 2 * h * std::cos(theta);
    double y2 = -h * (1.7320508075689 * std::sin(theta) + std::cos(theta));
    double y3 = -q / (y1 * y2);
    double r[3] = {y1 - l, y2 - l, y3 - l};
    // Subtracting l costs small roots their digits. Two small ones are therefore solved again from
    // the coefficients, and a single one follows from the product of the roots, -u.
    std::sort(r, r + 3, [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    if (std::fabs(r[1]) < 0.1 * std::fabs(r[2])) return OneLargeTwoSmall(re, im, a0, a1, a3, r[2]);
    if (std::fabs(r[0]) < 0.1 * std::fabs(r[1])) r[0] = -u / (r[1] * r[2]);
    re[0] = r[0], re[1] = r[1], re[2] = r[2];
    return 3;
  }
  // q is nonzero here and y joins it with the same sign, so c1 cannot vanish. For x^3 - 8: q = -8,
  // y = 4, c1 = 2, c2 = 0, hence M = 2 and w = -1.
  double c1 = CubeRoot(-q / 2 - sgn(q) * y);
  double c2 = -p / (3 * c1);
  double M, w;
  if (std::fabs(c1 + c2) > kEps * std::fabs(c1)) {
    M = c1 + c2 - l;
    w = -(c1 + c2) / 2 - l;
    if (std::fabs(w) <= kEps * std::fabs(l)) w = 0;
  } else {
    M = -l;
    w = -l;
  }
  if (std::fabs(c1 - c2) <= kEps * std::fabs(c1)) {
    if (std::fabs(w) < std::fabs(M) && std::fabs(w) < 0.1 * std::fabs(M))
      return OneLargeTwoSmall(re, im, a0, a1, a3, M);
    if (std::fabs(w) < std::fabs(M)) {
      re[0] = w, re[1] = w, re[2] = M;
    } else {
      if (std::fabs(M) < 0.1 * std::fabs(w)) M = -u / (w * w);
      re[0] = M, re[1] = w, re[2] = w;
    }
    return 3;
  }
  double A = 0.86602540378445 * std::fabs(c1 - c2);
  double L = std::max(std::fabs(w), std::fabs(A));
  double Rr = std::min(std::fabs(w), std::fabs(A)) / L;
  // L * L * (1 + Rr * Rr) is the pair's squared modulus w * w + A * A. A comparatively small M is
  // recovered from the root product -u instead of a cancelling sum.
  if (0.1 * (1 + Rr * Rr) > (M / L) * (M / L)) M = -u / (L * L * (1 + Rr * Rr));
  if (0.1 * std::fabs(M) > L) return OneLargeTwoSmall(re, im, a0, a1, a3, M);
  re[0] = M;
  re[1] = re[2] = w;
  im[1] = A;
  im[2] = -A;
  return 1;
}

int QuarticRoots(double *re, double *im, double a0, double a1, double a2, double a3, double a4) {
  if (a4 == 0) return CubicRoots(re, im, a0, a1, a2, a3);
  if (a0 == 0) {
    re[0] = 0;
    im[0] = 0;
    return 1 + CubicRoots(re + 1, im + 1, a1, a2, a3, a4);
  }
  // x = y - h removes the cubic term and leaves y^4 + 2 P2 y^2 + Q y + R0. Its roots are signed
  // sums of the square roots of the three resolvent roots.
  double h = a3 / (4 * a4), m = h * h;
  double Q = a1 / a4 - 2 * h * (a2 / a4 - 4 * m);
  double P2 = (a2 / a4 - 6 * m) / 2;
  double R0 = m * (a2 / a4 - 3 * m) - (a1 / a4) * h + a0 / a4;
  double zr[3], zi[3];
  int nr = CubicRoots(zr, zi, -Q * Q / 64, (P2 * P2 - R0) / 4, P2, 1);
  for (int i = 0; i < 4; ++i) im[i] = 0;
  if (nr == 1) {
    double z0 = zr[0], w = zr[1], v = zi[1];
    if (z0 < 0 && std::fabs(z0) > std::fabs(w) + std::fabs(v)) {
      double s = std::sqrt(std::fabs(z0));
      re[0] = re[1] = re[2] = re[3] = -h;
      im[0] = s, im[1] = -s, im[2] = s, im[3] = -s;
      return 0;
    }
    double A = z0 > 0 ? std::sqrt(z0) : 0;
    // The product of the three square roots must equal -Q / 8, which fixes this sign.
    if (Q > 0) A = -A;
    double B = std::sqrt(w * w + v * v);
    double C = std::sqrt(2 * (w + B));
    double r1 = A - h + C, r2 = A - h - C;
    double Dl = std::fabs(r1) >= std::fabs(r2) ? r1 : r2;
    double F = std::fabs(r1) >= std::fabs(r2) ? r2 : r1;
    double E = (h + A) * (h + A) + v * v * 2 * (B - w);
    if (0.1 * std::min(E, Dl * Dl) > F * F) F = (a0 / a4) / (E * Dl);
    re[0] = F, re[1] = Dl;
    double ci = std::fabs(v) * std::sqrt(2 * (B - w));
    re[2] = re[3] = -(h + A);
    im[2] = ci, im[3] = -ci;
    return 2;
  }
  double z[3] = {zr[0], zr[1], zr[2]};
  std::sort(z, z + 3);
  double b = z[2] > 0 ? std::sqrt(z[2]) : 0;
  double d = std::sqrt(std::fabs(z[0]));
  if (z[1] <= 0) {
    // Two of the square roots are imaginary here and multiply to a negative number, so b takes the
    // sign of Q, not the opposite one.
    double bp = Q < 0 ? -b : b;
    double sm = std::sqrt(std::fabs(z[1]));
    re[0] = re[1] = -(bp + h);
    im[0] = d - sm, im[1] = -(d - sm);
    re[2] = re[3] = bp - h;
    im[2] = d + sm, im[3] = -(d + sm);
    return 0;
  }
  if (z[0] < 0 && z[1] < std::fabs(z[0])) {
    re[0] = re[1] = -(h + b);
    im[0] = d, im[1] = -d;
    re[2] = re[3] = b - h;
    im[2] = d, im[3] = -d;
    return 0;
  }
  double e = z[0] < 0 ? 0 : std::sqrt(z[0]);
  if (Q > 0) e = -e;
  double a = std::sqrt(z[1]);
  // An even number of square roots is negated in each line, which keeps their product. For roots 1
  // to 4: h = -2.5, b = 1, a = 0.5, e = 0, giving 4, 3, 1, 2.
  re[0] = b + e - h + a;
  re[1] = b - h - e - a;
  re[2] = e - h - b - a;
  re[3] = -b - h - e + a;
  return 4;
}

// Coefficients come in descending order here and are turned round for the solver. Only the n real
// roots are copied, so complex pairs are dropped.
int root_equation_quadratic(double *out, double a2, double a1, double a0) {
  double re[2], im[2];
  int n = QuadraticRoots(re, im, a0, a1, a2);
  for (int i = 0; i < n; ++i) out[i] = re[i];
  return n;
}

int root_equation_cubic(double *out, double a3, double a2, double a1, double a0) {
  double re[3], im[3];
  int n = CubicRoots(re, im, a0, a1, a2, a3);
  for (int i = 0; i < n; ++i) out[i] = re[i];
  return n;
}

int root_equation_quartic(double *out, double a4, double a3, double a2, double a1, double a0) {
  double re[4], im[4];
  int n = QuarticRoots(re, im, a0, a1, a2, a3, a4);
  for (int i = 0; i < n; ++i) out[i] = re[i];
  return n;
}

int root_equation(int degree, const double *a, double *out) {
  switch (degree) {
    case 1:
      return std::fabs(a[1]) > kLinTol ? LinearRoot(out, a[0], a[1]) : 0;
    case 2:
      return root_equation_quadratic(out, a[2], a[1], a[0]);
    case 3:
      return root_equation_cubic(out, a[3], a[2], a[1], a[0]);
    case 4:
      return root_equation_quartic(out, a[4], a[3], a[2], a[1], a[0]);
    default:
      return 0;
  }
}
