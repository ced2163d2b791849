// Validity oracle for small models that mix integer and continuous columns.
//
// The integer columns are enumerated over their (small, finite) boxes; for
// each integer assignment the continuous part is a polytope, and the oracle
// answers questions about it with one LP solved through the public
// interface (a fresh model per question, integer columns fixed): the least
// objective of the assignment, or the largest (smallest) value a cut's
// left-hand side takes on it. A <= cut is valid when that largest value
// never exceeds its right-hand side over the assignments that are feasible.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dense_lp.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {

class MixedOracle {
 public:
  // types: 'C' continuous, anything else integer (one letter per column).
  MixedOracle(ZQenv *env, const DenseMip &d, const std::string &types)
      : env_(env), d_(d), types_(types) {
    for (int j = 0; j < d.n; ++j)
      if (types[j] != 'C') ints_.push_back(j);
  }

  // Calls visit(lb, ub) with the column boxes of every integer assignment.
  void for_each_assignment(
      const std::function<void(const std::vector<double> &, const std::vector<double> &)> &visit)
      const {
    std::vector<double> lb = d_.lb, ub = d_.ub;
    std::function<void(size_t)> rec = [&](size_t p) {
      if (p == ints_.size()) return visit(lb, ub);
      const int j = ints_[p];
      for (double v = d_.lb[j]; v <= d_.ub[j] + 1e-9; v += 1) {
        lb[j] = ub[j] = v;
        rec(p + 1);
      }
    };
    rec(0);
  }

  // Optimum of sense * obj over the box with the model's rows; nullopt
  // when infeasible. Reports the value in the given sense.
  // With a level, only the points whose objective (model sense) is at least
  // as good as the level count.
  std::optional<double> lp(const std::vector<double> &lb, const std::vector<double> &ub,
                           const std::vector<double> &obj, int sense,
                           std::optional<double> level = std::nullopt) const {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    std::vector<std::vector<double>> rows;
    std::string senses;
    std::vector<double> rhs = d_.rhs;
    for (int i = 0; i < d_.m; ++i) {
      rows.emplace_back(d_.a.begin() + static_cast<long>(i) * d_.n,
                        d_.a.begin() + static_cast<long>(i + 1) * d_.n);
      senses += d_.sense[i];
    }
    if (level) {
      rows.push_back(d_.cost);
      senses += d_.objsense > 0 ? 'L' : 'G';
      rhs.push_back(*level);
    }
    std::optional<double> out;
    if (load_dense_lp(m, sense, obj, rows, senses.c_str(), rhs, lb, ub) == 0) {
      // The LP presolve stays off: the oracle must not share the reductions
      // of the solver it checks.
      ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
      int st = 0;
      if (ZQoptimize(m, ZQ_METHOD_FREE, &st) == 0 &&
          (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL)) {
        double v = 0;
        ZQgetInfo(m, ZQ_DINFO_POBJ, &v);
        out = v;
      }
    }
    ZQdeleteModel(&m);
    return out;
  }

  // Brute-force optimum in the model's sense; nullopt when infeasible.
  std::optional<double> optimum() const {
    std::optional<double> best;
    for_each_assignment([&](const std::vector<double> &lb, const std::vector<double> &ub) {
      const auto v = lp(lb, ub, d_.cost, d_.objsense);
      if (v && (!best || d_.objsense * *v < d_.objsense * *best)) best = v;
    });
    return best;
  }

  // Number of integer assignments on which the cut (dense coefficients,
  // sense 'L', 'G' or 'E') cuts off a point of the continuous part.
  // With a level, only the points at least as good as the level count (a
  // search that holds an incumbent may cut off what cannot beat it).
  int violated_assignments(const std::vector<double> &coef, char sense, double rhs, double tol,
                           std::optional<double> level = std::nullopt) const {
    int bad = 0;
    const double slack = tol * (1 + std::fabs(rhs));
    for_each_assignment([&](const std::vector<double> &lb, const std::vector<double> &ub) {
      if (sense != 'G') {
        const auto hi = lp(lb, ub, coef, -1, level);
        if (hi && *hi > rhs + slack) ++bad;
      }
      if (sense != 'L') {
        const auto lo = lp(lb, ub, coef, 1, level);
        if (lo && *lo < rhs - slack) ++bad;
      }
    });
    return bad;
  }

 private:
  ZQenv *env_;
  DenseMip d_;
  std::string types_;
  std::vector<int> ints_;
};

}  // namespace tarvo_test
