// Validity check of a cut against one mixed-integer row with box bounds.
//
// The integer columns are enumerated over their (small) boxes; for each
// integer assignment the least value of the cut's left-hand side over the
// continuous columns is found among the vertices of the continuous box cut
// by the row (box corners that satisfy the row, and points where the row is
// tight with every other continuous column at a bound). A >= cut is valid
// when that least value never falls below its right-hand side (a <= cut is
// checked as its negation).
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tarvo_test {

struct MixedRow {
  std::vector<double> coef;  // row coefficients
  char sense;                // 'L', 'G' or 'E'
  double rhs;
  std::vector<double> lb, ub;  // finite boxes
  std::string types;           // 'I' or 'C' per column
};

inline bool mixed_row_holds(const MixedRow &r, const std::vector<double> &x, double tol) {
  double act = 0;
  for (size_t j = 0; j < x.size(); ++j) act += r.coef[j] * x[j];
  const double s = tol * (1 + std::fabs(r.rhs));
  if (r.sense == 'L') return act <= r.rhs + s;
  if (r.sense == 'G') return act >= r.rhs - s;
  return std::fabs(act - r.rhs) <= s;
}

// Calls visit(x) for every vertex candidate of the mixed set.
inline void mixed_row_vertices(const MixedRow &r,
                               const std::function<void(const std::vector<double> &)> &visit) {
  const int n = static_cast<int>(r.coef.size());
  std::vector<int> ints, conts;
  for (int j = 0; j < n; ++j) (r.types[j] == 'C' ? conts : ints).push_back(j);
  std::vector<double> x(n);
  const int k = static_cast<int>(conts.size());
  std::function<void(size_t)> rec = [&](size_t p) {
    if (p < ints.size()) {
      for (double v = r.lb[ints[p]]; v <= r.ub[ints[p]] + 1e-9; v += 1) {
        x[ints[p]] = v;
        rec(p + 1);
      }
      return;
    }
    for (int f = -1; f < k; ++f) {
      const int others = f < 0 ? k : k - 1;
      for (int mask = 0; mask < (1 << others); ++mask) {
        int bit = 0;
        double act = 0;
        for (int q = 0; q < k; ++q) {
          if (q == f) continue;
          const int j = conts[q];
          x[j] = (mask >> bit++) & 1 ? r.ub[j] : r.lb[j];
          act += r.coef[j] * x[j];
        }
        for (int j : ints) act += r.coef[j] * x[j];
        if (f >= 0) {
          const int j = conts[f];
          if (std::fabs(r.coef[j]) < 1e-12) continue;
          x[j] = (r.rhs - act) / r.coef[j];
          if (x[j] < r.lb[j] - 1e-9 || x[j] > r.ub[j] + 1e-9) continue;
        }
        if (mixed_row_holds(r, x, 1e-9)) visit(x);
      }
    }
  };
  rec(0);
}

// Number of feasible points of the row that the cut (dense, sense +1 <=,
// -1 >=) removes by more than tol.
inline int mixed_row_lost(const MixedRow &r, const std::vector<double> &cut, int sense, double rhs,
                          double tol) {
  int lost = 0;
  mixed_row_vertices(r, [&](const std::vector<double> &x) {
    double act = 0;
    for (size_t j = 0; j < x.size(); ++j) act += cut[j] * x[j];
    const double s = tol * (1 + std::fabs(rhs));
    if (sense > 0 ? act > rhs + s : act < rhs - s) ++lost;
  });
  return lost;
}

}  // namespace tarvo_test
