// Shared fixture of the presolved-solve suites: an environment and a model
// with a recording log, a compact loader (dense rows, per-column types and
// bounds) and an independent check of a point against the model as loaded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo.h"

namespace mippre_test {

// Published optima by model name from an optima table whose header names
// the columns; the value is read from the column headed "optimum" (the
// MIPLIB table has two columns, the netlib one five).
inline std::map<std::string, double> read_optima_table(const std::string &path) {
  std::map<std::string, double> opt;
  std::ifstream in(path);
  std::string line, word;
  if (!std::getline(in, line)) return opt;
  std::istringstream head(line);
  int col = -1;
  for (int k = 0; head >> word; ++k)
    if (word == "optimum") col = k;
  if (col < 1) return opt;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string name;
    if (!(ss >> name)) continue;
    for (int k = 1; k <= col && ss >> word; ++k)
      if (k == col) opt[name] = std::stod(word);
  }
  return opt;
}

// A small model: dense rows over n columns.
struct Spec {
  std::vector<std::vector<double>> rows;  // m rows of n coefficients
  std::string sense;                      // m letters
  std::vector<double> rhs;                // m
  std::vector<double> lb, ub, cost;       // n
  std::string types;                      // n letters: 'C', 'I' or 'B'
  int objsense = ZQ_MIN;
  double objconst = 0.0;
};

// A model of binaries only: every column in [0, 1].
inline Spec binaries(std::vector<std::vector<double>> rows, std::string sense, std::vector<double> rhs,
              std::vector<double> cost, int objsense) {
  Spec s;
  const size_t n = cost.size();
  s.rows = std::move(rows), s.sense = std::move(sense), s.rhs = std::move(rhs);
  s.cost = std::move(cost), s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.types.assign(n, 'B');
  s.objsense = objsense;
  return s;
}

// The linear data of a model as loaded, read back through the interface.
struct Loaded {
  int n = 0, m = 0, objsense = 1;
  double objconst = 0.0;
  std::vector<double> cost, rhs, lb, ub, val;
  std::vector<int> beg, len, row;
  std::vector<char> rtype, vtype;
};

inline Loaded read_loaded(ZQmodel *m) {
  Loaded d;
  int nnz = 0;
  EXPECT_EQ(ZQgetDimensions(m, &d.n, &d.m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            0);
  d.cost.resize(d.n + 1), d.lb.resize(d.n + 1), d.ub.resize(d.n + 1), d.beg.resize(d.n + 1);
  d.len.resize(d.n + 1), d.val.resize(nnz + 1), d.row.resize(nnz + 1), d.rhs.resize(d.m + 1);
  d.rtype.resize(d.m + 1), d.vtype.assign(d.n + 1, 'C');
  EXPECT_EQ(
      ZQgetLPData(m, &d.objsense, &d.objconst, d.cost.data(), d.rhs.data(), d.rtype.data(),
                  d.beg.data(), d.len.data(), d.val.data(), d.row.data(), d.lb.data(), d.ub.data()),
      0);
  if (d.n) ZQgetVarType(m, d.vtype.data());
  return d;
}

// Largest row or bound violation and largest integrality violation of x.
struct Violation {
  double rows_bounds = 0.0, integrality = 0.0;
};
inline Violation violation(const Loaded &d, const std::vector<double> &x) {
  Violation v;
  std::vector<double> act(d.m, 0.0);
  for (int j = 0; j < d.n; ++j) {
    v.rows_bounds = std::max({v.rows_bounds, d.lb[j] - x[j], x[j] - d.ub[j]});
    if (d.vtype[j] != 'C')
      v.integrality = std::max(v.integrality, std::fabs(x[j] - std::round(x[j])));
    for (int p = d.beg[j]; p < d.beg[j] + d.len[j]; ++p) act[d.row[p]] += d.val[p] * x[j];
  }
  for (int i = 0; i < d.m; ++i) {
    const double r = act[i] - d.rhs[i];
    if (d.rtype[i] == 'L') v.rows_bounds = std::max(v.rows_bounds, r);
    if (d.rtype[i] == 'G') v.rows_bounds = std::max(v.rows_bounds, -r);
    if (d.rtype[i] == 'E') v.rows_bounds = std::max(v.rows_bounds, std::fabs(r));
  }
  return v;
}

inline double objective(const Loaded &d, const std::vector<double> &x) {
  double g = d.objconst;
  for (int j = 0; j < d.n; ++j) g += d.cost[j] * x[j];
  return g;
}

class PresolvedSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    fresh_model();
  }
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  void fresh_model() {
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    log_.clear();
    ASSERT_EQ(ZQsetModelLogfunc(model_, &PresolvedSolve::record, this), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  }
  int load(const Spec &s) {
    const int n = static_cast<int>(s.cost.size()), m = static_cast<int>(s.rows.size());
    std::vector<int> beg(n + 1, 0), rows;
    std::vector<double> vals;
    for (int j = 0; j < n; ++j) {
      beg[j] = static_cast<int>(rows.size());
      for (int i = 0; i < m; ++i)
        if (s.rows[i][j] != 0.0) rows.push_back(i), vals.push_back(s.rows[i][j]);
    }
    beg[n] = static_cast<int>(rows.size());
    if (int rc = ZQloadLPData(model_, m, n, s.objsense, s.objconst, s.cost.data(), s.rhs.data(),
                              s.sense.c_str(), beg[n], beg.data(), nullptr, vals.data(),
                              rows.data(), s.lb.data(), s.ub.data()))
      return rc;
    return ZQloadVarType(model_, s.types.c_str());
  }
  int solve(int prelevel, int *status) {
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, prelevel), 0);
    return ZQsolveMIP(model_, status);
  }
  double mip_obj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &v), 0);
    return v;
  }
  std::vector<double> mip_x() {
    std::vector<double> x(static_cast<size_t>(read_loaded(model_).n) + 1, 0.0);
    EXPECT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    x.pop_back();
    return x;
  }
  // The model loaded afresh and solved at a presolve level: optimal at the
  // value opt (within tol), at a point that meets the loaded rows, bounds
  // and integrality (within vtol).
  void expect_optimum_at(const Spec &s, int level, double opt, double tol = 1e-6,
                         double vtol = 1e-6) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), opt, tol);
    const Violation v = violation(read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, vtol);
    EXPECT_LE(v.integrality, vtol);
  }

  // The model is infeasible at the presolve level.
  void expect_infeasible_at(const Spec &s, int level) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
  }

  static int record(ZQmodel *, const char *line, void *self) {
    static_cast<PresolvedSolve *>(self)->log_ += line;
    return 0;
  }

  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  std::string log_;
};

}  // namespace mippre_test
