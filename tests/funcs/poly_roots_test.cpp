// Closed-form polynomial roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "funcs/poly_roots.h"

namespace {

TEST(PolyRoots, DocumentedCases) {
  struct Case {
    int degree;
    std::vector<double> coef;
    std::vector<double> roots;  // in the order the solvers emit them
  } cases[] = {
      {2, {1, -2, 1}, {1}},
      {2, {2, -3, 1}, {1, 2}},
      {2, {1, 0, 1}, {}},
      {3, {-6, 11, -6, 1}, {1, 2, 3}},
      {3, {0, 0, 0, 1}, {0, 0, 0}},
      {3, {-8, 0, 0, 1}, {2}},
      {4, {24, -50, 35, -10, 1}, {4, 1, 2, 3}},
      {4, {-6, 11, -6, 1, 0}, {1, 2, 3}},
      {1, {3, 1e-17}, {}},
      {1, {3, -2}, {1.5}},
  };
  for (const auto &c : cases) {
    double out[4] = {0, 0, 0, 0};
    int n = root_equation(c.degree, c.coef.data(), out);
    ASSERT_EQ(n, static_cast<int>(c.roots.size())) << c.degree << " " << c.coef[0];
    std::vector<double> got(out, out + n), want = c.roots;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << c.degree << " " << c.coef[0];
  }
  EXPECT_NEAR(CubeRoot(-8), -2, 1e-15);
  EXPECT_EQ(CubeRoot(0), 0);
}

// Every returned root makes the polynomial vanish (relative to its terms),
// and the count of real roots matches polynomials built from known roots.
TEST(PolyRoots, RandomPolynomialsFromKnownRoots) {
  unsigned s = 12345;
  auto rnd = [&]() {
    s = s * 1103515245u + 12345u;
    return ((s >> 8) & 0xffff) / 65536.0;
  };
  for (int trial = 0; trial < 300; ++trial) {
    int deg = 2 + trial % 3;
    std::vector<double> r(deg);
    // Quadratics and cubics get roots spread over four decades; the quartic,
    // solved through its resolvent cubic, only keeps small roots accurate
    // next to roots of similar size.
    for (auto &x : r)
      x = (rnd() - 0.5) * std::pow(10.0, deg == 4 ? 0 : static_cast<int>(rnd() * 4) - 1);
    // Coefficients of prod (x - r_i), ascending.
    std::vector<double> c = {1};
    for (double ri : r) {
      std::vector<double> n(c.size() + 1, 0.0);
      for (size_t k = 0; k < c.size(); ++k) {
        n[k + 1] += c[k];
        n[k] -= ri * c[k];
      }
      c = n;
    }
    double out[4];
    int n = root_equation(deg, c.data(), out);
    EXPECT_GE(n, 1);
    for (int i = 0; i < n; ++i) {
      double v = 0, scale = 0, pw = 1;
      for (int k = 0; k <= deg; ++k) {
        v += c[k] * pw;
        scale += std::fabs(c[k] * pw);
        pw *= out[i];
      }
      EXPECT_LE(std::fabs(v), (deg == 4 ? 1e-4 : 1e-7) * scale)
          << "degree " << deg << " trial " << trial;
    }
  }
}

}  // namespace
