// A model built column by column in a test (sparse columns, row senses and
// column types as the loading calls take them), loaded and solved as a MIP
// through the public interface, and the check that a reported point is a
// point of the model with the reported objective.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tarvo.h"

namespace tarvo_test {

struct ColumnModel {
  int n = 0, m = 0, objsense = 1;
  std::vector<std::vector<std::pair<int, double>>> cols;  // (row, value) per column
  std::vector<double> cost, lb, ub, rhs;
  std::string sense, types;  // 'L', 'G', 'E' per row; 'I', 'C' per column
  double optimum = 0;        // known by construction
};

struct MipAnswer {
  int rc = -1, status = -1, branches = 0;
  double obj = 0, bound = 0;
  std::vector<double> x;
  std::string log;  // the search's log lines
};

inline int append_log_line(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

inline void load_column_model(ZQmodel *model, const ColumnModel &M) {
  std::vector<int> beg, len, idx;
  std::vector<double> val;
  for (const auto &col : M.cols) {
    beg.push_back(static_cast<int>(idx.size()));
    for (const auto &[i, v] : col) idx.push_back(i), val.push_back(v);
    len.push_back(static_cast<int>(col.size()));
  }
  beg.push_back(static_cast<int>(idx.size()));
  ASSERT_EQ(ZQloadLPData(model, M.m, M.n, M.objsense, 0.0, M.cost.data(), M.rhs.data(),
                         M.sense.c_str(), static_cast<int>(idx.size()), beg.data(), len.data(),
                         val.data(), idx.data(), M.lb.data(), M.ub.data()),
            0);
  ASSERT_EQ(ZQloadVarType(model, M.types.c_str()), 0);
}

// Solves the loaded model (print level 7, its log kept in the answer) and
// reads the status, objective, bound, branch count and point.
inline void solve_column_model(ZQmodel *model, int n, MipAnswer &a) {
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  ZQsetModelLogfunc(model, append_log_line, &a.log);
  a.rc = ZQsolveMIP(model, &a.status);
  ZQgetMIPSolutionStatus(model, &a.status);
  a.x.assign(static_cast<size_t>(n), 0);
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &a.obj);
  ZQgetInfo(model, ZQ_DINFO_MIP_BESTBOUND, &a.bound);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &a.branches);
  ZQgetMIPSolution(model, nullptr, a.x.data());
  ZQsetModelLogfunc(model, nullptr, nullptr);
}

// x meets every row and bound, its integer columns are integral, and its
// objective is the reported one.
inline void expect_point_of(const ColumnModel &M, const MipAnswer &a) {
  std::vector<double> act(static_cast<size_t>(M.m), 0);
  double obj = 0;
  for (int j = 0; j < M.n; ++j) {
    const double v = a.x[j];
    EXPECT_GE(v, M.lb[j] - 1e-6) << "column " << j;
    EXPECT_LE(v, M.ub[j] + 1e-6) << "column " << j;
    if (M.types[j] == 'I') {
      EXPECT_NEAR(v, std::round(v), 1e-6) << "column " << j;
    }
    for (const auto &[i, c] : M.cols[j]) act[i] += c * v;
    obj += M.cost[j] * v;
  }
  for (int i = 0; i < M.m; ++i) {
    const double tol = 1e-6 * (1 + std::fabs(M.rhs[i]));
    if (M.sense[i] != 'G') {
      EXPECT_LE(act[i], M.rhs[i] + tol) << "row " << i;
    }
    if (M.sense[i] != 'L') {
      EXPECT_GE(act[i], M.rhs[i] - tol) << "row " << i;
    }
  }
  EXPECT_NEAR(obj, a.obj, 1e-6 * (1 + std::fabs(obj)));
}

}  // namespace tarvo_test
