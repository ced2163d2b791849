// The shared oracle of the MIP suites: a small model given as dense arrays,
// the enumeration of its integer points, the brute-force optimum, and the
// checks that a cut, a bound fixing or a reduction loses no feasible point
// (an objective cut: no feasible point better than the incumbent).
// Every column must be integer with finite bounds (the boxes are small), so
// the feasible set is a finite list that can be compared exactly.
//
// load_dense_mip() loads the same model into a ZQmodel through the public
// interface, so a suite can run the library on it and compare with the
// oracle.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tarvo.h"

namespace tarvo_test {

// A small all-integer model: rows a_i x (sense_i) rhs_i, bounds lb <= x <= ub.
struct DenseMip {
  int n = 0;                 // columns
  int m = 0;                 // rows
  std::vector<double> a;     // m x n, row-major
  std::vector<double> rhs;   // m
  std::vector<char> sense;   // m: 'L', 'G', 'E' or 'N'
  std::vector<double> lb;    // n, finite
  std::vector<double> ub;    // n, finite
  std::vector<double> cost;  // n
  int objsense = 1;          // 1 minimise, -1 maximise
  double objconst = 0.0;

  double &at(int i, int j) { return a[static_cast<size_t>(i) * n + j]; }
  double at(int i, int j) const { return a[static_cast<size_t>(i) * n + j]; }
};

// Builds a model with n columns in [lb, ub] and the given rows (each a dense
// coefficient vector, sense and rhs).
struct DenseRow {
  std::vector<double> coef;  // n coefficients
  char sense;                // 'L', 'G', 'E' or 'N'
  double rhs;
};
inline DenseMip make_dense_mip(int n, double lb, double ub, const std::vector<DenseRow> &rows,
                               std::vector<double> cost = {}, int objsense = 1) {
  DenseMip d;
  d.n = n;
  d.m = static_cast<int>(rows.size());
  d.lb.assign(n, lb);
  d.ub.assign(n, ub);
  d.cost = cost.empty() ? std::vector<double>(n, 0.0) : cost;
  d.objsense = objsense;
  for (const DenseRow &r : rows) {
    d.a.insert(d.a.end(), r.coef.begin(), r.coef.end());
    d.sense.push_back(r.sense);
    d.rhs.push_back(r.rhs);
  }
  return d;
}

// Three random rows over n columns for the small general-integer models of
// the search tests: two 'L' rows at about 30% of their absolute activity
// and one 'G' row at minus a fifth of it, each right-hand side half a unit
// off the grid. Coefficients are drawn row by row from coef.
template <class Rng>
std::vector<DenseRow> three_random_rows(Rng &gen, int n, std::uniform_int_distribution<int> &coef) {
  std::vector<DenseRow> rows;
  for (int r = 0; r < 3; ++r) {
    DenseRow k;
    double act = 0;
    for (int j = 0; j < n; ++j) k.coef.push_back(coef(gen)), act += std::fabs(k.coef.back());
    k.sense = r == 2 ? 'G' : 'L';
    k.rhs = r == 2 ? -std::floor(act / 5) - 0.5 : std::floor(act * 0.3) + 0.5;
    rows.push_back(k);
  }
  return rows;
}

constexpr double kOracleTol = 1e-9;  // feasibility slack of the row tests

// 1 when the integer point x satisfies every row and bound of d.
inline bool oracle_feasible(const DenseMip &d, const std::vector<double> &x,
                            double tol = kOracleTol) {
  for (int j = 0; j < d.n; ++j)
    if (x[j] < d.lb[j] - tol || x[j] > d.ub[j] + tol) return false;
  for (int i = 0; i < d.m; ++i) {
    double act = 0.0;
    for (int j = 0; j < d.n; ++j) act += d.at(i, j) * x[j];
    const double b = d.rhs[i];
    const double slack = tol * (1.0 + std::fabs(b));
    switch (d.sense[i]) {
      case 'L': if (act > b + slack) return false; break;
      case 'G': if (act < b - slack) return false; break;
      case 'E': if (std::fabs(act - b) > slack) return false; break;
      default: break;
    }
  }
  return true;
}

inline double oracle_objective(const DenseMip &d, const std::vector<double> &x) {
  double v = d.objconst;
  for (int j = 0; j < d.n; ++j) v += d.cost[j] * x[j];
  return v;
}

// Calls visit(x) for every feasible integer point of d, in lexicographic
// order of the box. Stops early when visit returns false. Returns the
// number of points visited; the box must hold at most max_box points.
inline int64_t oracle_enumerate(const DenseMip &d,
                                const std::function<bool(const std::vector<double> &)> &visit,
                                int64_t max_box = 5000000) {
  std::vector<double> lo(d.n), hi(d.n), x(d.n);
  double box = 1.0;
  for (int j = 0; j < d.n; ++j) {
    lo[j] = std::ceil(d.lb[j] - 1e-9);
    hi[j] = std::floor(d.ub[j] + 1e-9);
    if (hi[j] < lo[j]) return 0;
    box *= hi[j] - lo[j] + 1.0;
  }
  if (box > static_cast<double>(max_box)) return -1;  // too large to enumerate
  x = lo;
  int64_t seen = 0;
  for (;;) {
    if (oracle_feasible(d, x)) {
      ++seen;
      if (!visit(x)) return seen;
    }
    int j = d.n - 1;
    while (j >= 0 && x[j] >= hi[j]) x[j] = lo[j], --j;
    if (j < 0) break;
    x[j] += 1.0;
  }
  return seen;
}

inline std::vector<std::vector<double>> oracle_points(const DenseMip &d) {
  std::vector<std::vector<double>> pts;
  oracle_enumerate(d, [&](const std::vector<double> &x) {
    pts.push_back(x);
    return true;
  });
  return pts;
}

// Brute-force optimum in the model's own sense; nullopt when infeasible.
// The optimal point goes to *best when given (first in enumeration order).
inline std::optional<double> oracle_optimum(const DenseMip &d,
                                            std::vector<double> *best = nullptr) {
  std::optional<double> opt;
  oracle_enumerate(d, [&](const std::vector<double> &x) {
    const double v = oracle_objective(d, x);
    if (!opt || d.objsense * v < d.objsense * *opt - 1e-12) {
      opt = v;
      if (best) *best = x;
    }
    return true;
  });
  return opt;
}

// The feasible points of d that keep() rejects: a cut, a fixing or a reduced
// model is valid when this list is empty. Points are described as text so a
// failing assertion shows them.
inline std::vector<std::string> oracle_lost_points(
    const DenseMip &d, const std::function<bool(const std::vector<double> &)> &keep) {
  std::vector<std::string> lost;
  oracle_enumerate(d, [&](const std::vector<double> &x) {
    if (!keep(x)) {
      std::string s = "(";
      for (int j = 0; j < d.n; ++j) {
        if (j) s += ',';
        s += std::to_string(static_cast<long long>(x[j]));
      }
      lost.push_back(s + ")");
    }
    return true;
  });
  return lost;
}

// Keep-tests for the common reductions.
inline std::function<bool(const std::vector<double> &)> oracle_keeps_bounds(
    const std::vector<double> &lb, const std::vector<double> &ub, double tol = 1e-9) {
  return [lb, ub, tol](const std::vector<double> &x) {
    for (size_t j = 0; j < x.size(); ++j)
      if (x[j] < lb[j] - tol || x[j] > ub[j] + tol) return false;
    return true;
  };
}
inline std::function<bool(const std::vector<double> &)> oracle_keeps_cut(
    const std::vector<double> &coef, char sense, double rhs, double tol = 1e-9) {
  return [coef, sense, rhs, tol](const std::vector<double> &x) {
    double act = 0.0;
    for (size_t j = 0; j < x.size(); ++j) act += coef[j] * x[j];
    if (sense == 'L') return act <= rhs + tol;
    if (sense == 'G') return act >= rhs - tol;
    return std::fabs(act - rhs) <= tol;
  };
}

// The keep-test of an objective cut, which only has to hold at the points
// strictly better than the incumbent (objective incumbent_obj in d's own
// sense): a point no better than the incumbent counts as kept either way.
inline std::function<bool(const std::vector<double> &)> oracle_keeps_objective_cut(
    const DenseMip &d, const std::vector<double> &coef, char sense, double rhs, double incumbent_obj,
    double tol = 1e-9) {
  const auto cut = oracle_keeps_cut(coef, sense, rhs, tol);
  return [&d, cut, incumbent_obj](const std::vector<double> &x) {
    if (cut(x)) return true;
    return d.objsense * oracle_objective(d, x) >= d.objsense * incumbent_obj - 1e-9;
  };
}

// Loads d into model as an all-integer model; returns the library's code.
inline int load_dense_mip(ZQmodel *model, const DenseMip &d, bool integer = true) {
  std::vector<int> beg(d.n + 1, 0), len(d.n, 0), rows;
  std::vector<double> vals;
  for (int j = 0; j < d.n; ++j) {
    beg[j] = static_cast<int>(rows.size());
    for (int i = 0; i < d.m; ++i)
      if (d.at(i, j) != 0.0) {
        rows.push_back(i);
        vals.push_back(d.at(i, j));
      }
    len[j] = static_cast<int>(rows.size()) - beg[j];
  }
  beg[d.n] = static_cast<int>(rows.size());
  std::string types(d.sense.begin(), d.sense.end());
  int rc = ZQloadLPData(model, d.m, d.n, d.objsense, d.objconst, d.cost.data(), d.rhs.data(),
                        types.c_str(), static_cast<int>(rows.size()), beg.data(), len.data(),
                        vals.data(), rows.data(), d.lb.data(), d.ub.data());
  if (rc || !integer) return rc;
  std::string vt(d.n, 'I');
  return ZQloadVarType(model, vt.c_str());
}

}  // namespace tarvo_test
