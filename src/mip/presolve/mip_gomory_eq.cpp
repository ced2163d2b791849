// Divisor test of all-integer equalities. For sum p_k y_k = h over shifted
// integer columns y_k >= 0 and a divisor d, sum ceil(p_k / d) y_k >= h / d
// holds for every point, and sum floor(p_k / d') y_k <= h / d' for d'.
// When both round to one equality sum q_k y_k = t (q_k = ceil(p_k / d) =
// floor(p_k / d') for every column), a column whose weight is more than
// h / t per unit of q, or whose q alone fills t while its weight leaves a
// remainder, cannot be non-zero; such columns are fixed at their shift
// bounds.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_row_tight.h"

using namespace mipred;
using namespace rowtight;

namespace {

constexpr double kMinWeight = 1e-5;     // smaller weights say nothing
constexpr double kHugeRatio = 1e8;      // h over the smallest weight beyond it says nothing
constexpr double kMaxAllow = 0.001;     // rounding allowance cap
constexpr double kMinWidth = 0.002;     // the divisor window's least width
constexpr double kWideCap = 0.01;       // width cap for very spread rows
constexpr double kWideRatio = 1e6;      // rows spread beyond it use the wide cap

// x rounded up unless within the allowance a above an integer; values at
// or beyond 1e8 in magnitude stay as they are.
double round_up(double x, double a) {
  if (std::fabs(x) >= kHugeRatio) return x;
  return x >= 0 ? std::trunc(x + 1 - a) : -std::trunc(std::fabs(x) + a);
}

struct divisors {
  double t;    // the new right-hand side
  double A2;   // divisor of the rounding up
  double B;    // divisor of the rounding down
};

// Steps 1 to 3: the window of divisors. false when there is none.
bool find_divisors(const predata *pd, const std::vector<tight_col> &cols, double h, divisors *dv) {
  const double zt = pd->par.ztol;
  double pmin = 1e300, pmax = 0.0;
  bool frac = false;
  for (size_t k = 0; k < cols.size(); ++k) {
    const double p = cols[k].p;
    pmin = std::min(pmin, p), pmax = std::max(pmax, p);
    if (k > 0 && (p < 1 - zt || std::fabs(p - std::trunc(p + 0.5)) > (p + 1) * zt)) frac = true;
  }
  if (pmin < kMinWeight || h / pmin > kHugeRatio || pmin == 1.0) return false;
  const double tol5 = std::max(1e-5, pd->par.feastol);
  auto allow = [&](double ratio) { return std::min(kMaxAllow, std::max(1.0, ratio) * tol5); };
  const double t = round_up(h / pmin, allow(pmax / pmin));
  const double v = std::max(h, pmax);
  double w0;
  if (frac) w0 = allow(std::fabs(v) / pmin);
  else if (v / pmin > kWideRatio) w0 = std::min(kWideCap, std::max(1.0, v / pmin) * tol5 / 10);
  else w0 = std::min(kMaxAllow, std::max(1.0, v / pmin) * tol5 / 100);
  const double A = std::max(kMinWidth, 2 * w0), B = h / (t + 1 - A);
  if (B > pmin) return false;
  const double A2 = h / (t - 1 + A);
  const double E1 = round_up(h / A2, allow(pmax / A2)), E2 = round_up(-h / B, allow(pmax / B));
  const double f1 = E1 - h / A2, f2 = E2 + h / B;
  if (E1 != -E2 || !(w0 < f1 && f1 < 1 - w0) || !(w0 < f2 && f2 < 1 - w0)) return false;
  *dv = {t, A2, B};
  return true;
}

// Step 4: the rounded weights; false unless both roundings agree.
bool rounded_weights(const predata *pd, const std::vector<tight_col> &cols, const divisors &dv,
                     std::vector<double> *q) {
  const double s = std::min(pd->par.ztol, pd->par.feastol);
  q->clear();
  for (const tight_col &c : cols) {
    double up = std::trunc(c.p / dv.A2);
    if (c.p / dv.A2 - up > s) up += 1;
    const double dn = std::trunc(c.p / dv.B + s);
    if (std::fabs(up - dn) > pd->par.ztol) return false;
    q->push_back(up);
  }
  return true;
}

}  // namespace

int cal_gomory_eq_cut(predata *pd, presize *ps, std::vector<tight_col> &cols, double h) {
  divisors dv;
  std::vector<double> q;
  if (!find_divisors(pd, cols, h, &dv) || !rounded_weights(pd, cols, dv, &q)) return 0;
  const double tol5 = std::max(1e-5, pd->par.feastol), t = dv.t, per = h / t;
  const int n = static_cast<int>(cols.size());
  std::vector<char> fix(n, 0);
  double g = 1e300;
  for (int k = 0; k < n; ++k) g = std::min(g, cols[k].p / q[k]);
  if (g >= per) {
    for (int k = 0; k < n; ++k) fix[k] = cols[k].p - per * q[k] > tol5;
  } else {
    const double qlim = t - std::min(pd->par.feastol, 1e-7), tlim = t - tol5 * (t + 1);
    double S = 0.0;
    for (int k = 0; k < n; ++k) {
      if (q[k] < qlim) S += q[k] * cols[k].range;
      else if (cols[k].p < h - (1 + h) * tol5) fix[k] = 1, q[k] = 0.0;
    }
    if (S < tlim)
      for (int k = 0; k < n; ++k)
        if (q[k] != 0.0 && q[k] < tlim) fix[k] = 1;
  }
  int nfix = 0;
  for (int k = 0; k < n; ++k) {
    if (!fix[k]) continue;
    ++nfix;
    if (!fix_at_shift(pd, ps, cols[k])) return PRESOLVE_PASS_NOMEM;
  }
  if (nfix == n) return PRESOLVE_PASS_INFEASIBLE;
  return nfix > 0 ? 1 : 0;
}
