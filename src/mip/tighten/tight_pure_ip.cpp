// Exact elimination of the homogeneous all-integral equality rows of a small
// pure general-integer model (pure_IP_bound_tightening).
//
// After fraction-free Gauss-Jordan elimination every row reads
// p * x_p + q * z = 0 with x_p its pivot column and z the one column that is
// no pivot. x_p = -q z / p is integral exactly when p / gcd(p, q) divides z,
// so z must be a multiple of the least common multiple L of those quotients;
// a z bounded below by 1 is therefore at least L. The elimination works on
// doubles holding integers, divided by their gcd after every update.
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// Euclid on absolute values with floating-point remainders.
double gcd_d(double a, double b) {
  a = std::fabs(a), b = std::fabs(b);
  while (b > 1e-6) {
    const double r = std::fmod(a, b);
    a = b, b = r;
  }
  return a;
}

// Rows with right-hand side exactly 0 and integral coefficients, rounded.
// False when n of them exist (nothing is then derived).
bool collect_rows(bnbdata *b, std::vector<std::vector<double>> &rows) {
  const int n = b->lp.n;
  const double *rhs = b->model->rhs;
  for (int i = 0; i < b->lp.m; ++i) {
    if (b->lp.rowtype[i] != LPD_ROW_EQ || rhs[i] != 0.0) continue;
    const colview r = row(b->lp, i);
    std::vector<double> v(n, 0.0);
    bool integral = r.len > 0;
    for (int t = 0; t < r.len && integral; ++t) {
      const double a = r.vals[t], ra = std::round(a);
      if (std::fabs(a - ra) > b->inttol) integral = false;
      v[r.rows[t]] = ra;
    }
    if (!integral) continue;
    if (static_cast<int>(rows.size()) == n - 1) return false;
    rows.push_back(std::move(v));
  }
  return true;
}

// Fraction-free elimination; false when a row became all zero.
bool eliminate(std::vector<std::vector<double>> &rows, int *pivotrow, int n) {
  for (size_t r = 0; r < rows.size(); ++r) {
    int pc = -1;
    for (int j = 0; j < n && pc < 0; ++j)
      if (rows[r][j] != 0.0) pc = j;
    if (pc < 0) return false;
    pivotrow[pc] = static_cast<int>(r);
    const double p = rows[r][pc];
    for (size_t o = 0; o < rows.size(); ++o) {
      const double e = o == r ? 0.0 : rows[o][pc];
      if (e == 0.0) continue;
      double g = 0.0;
      for (int j = 0; j < n; ++j) {
        rows[o][j] = rows[o][j] * p - rows[r][j] * e;
        g = gcd_d(g, rows[o][j]);
      }
      if (g > 1.99999)
        for (int j = 0; j < n; ++j) rows[o][j] /= g;
    }
  }
  return true;
}

}  // namespace

int pure_IP_bound_tightening(bnbdata *bnb, int *pivotrow, int length) {
  const int n = bnb->lp.n;
  if (bnb->ip.nint != n || bnb->ip.nbin != 0 || n > 50 || n < 2 || !bnb->lp.arow ||
      bnb->lp.m <= 0 || !pivotrow || length < n)
    return 0;
  for (int j = 0; j < n; ++j) pivotrow[j] = -1;
  std::vector<std::vector<double>> rows;
  if (!collect_rows(bnb, rows) || rows.empty() || !eliminate(rows, pivotrow, n)) return 0;
  int c = -1, nfree = 0;
  for (int j = 0; j < n; ++j)
    if (pivotrow[j] < 0) c = j, ++nfree;
  // Only the one-free-column form p x_p + q z = 0 gives the multiple rule.
  if (nfree != 1) return 0;
  double L = 1.0;
  for (int j = 0; j < n; ++j) {
    if (pivotrow[j] < 0) continue;
    const std::vector<double> &r = rows[pivotrow[j]];
    for (int t = 0; t < n; ++t)
      if (t != j && t != c && r[t] != 0.0) return 0;  // not of the expected form
    const double p = r[j], q = r[c];
    const double o = q == 0.0 ? 1.0 : std::fabs(p) / gcd_d(p, q);
    L = o * L / gcd_d(L, o);
    if (L > 2147483645.0) return 0;
  }
  const int k = bnb->ip.intmap[c];
  if (k >= 0 && bnb->ip.ilb[k] >= 1 && L > bnb->ip.ilb[k]) {
    // Made three ways, like every bound change of the family: integer bound,
    // activity bounds and working model (and the working real bound).
    root_set_ilb(bnb, k, static_cast<int>(L));
    bnb->lb[c] = L;
  }
  return 0;
}
