// Small fixtures of the continuous-presolve suites: linear and quadratic
// models given densely, and the record codes a presolve left on its stack.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace tarvo_test {

// One quadratic term: row (-1 the objective), its two columns, its value.
struct QTerm {
  int row, c1, c2;
  double q;
};

// A linear model given densely, row by row.
struct DenseLp {
  int sense = ZQ_MIN;
  std::vector<double> c;
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  std::string types;
  std::vector<double> lb, ub;
};

// The same with quadratic terms.
struct DenseQp {
  int sense = ZQ_MIN;
  std::vector<double> c;
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  std::string types;
  std::vector<double> lb, ub;
  std::vector<QTerm> quad;
};

template <typename Dense>
void load_linear_part(ZQmodel *model, const Dense &lp) {
  const int m = static_cast<int>(lp.b.size()), n = static_cast<int>(lp.c.size());
  std::vector<int> beg(n + 1, 0), len(n, 0), rows;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j) {
    beg[j] = static_cast<int>(rows.size());
    for (int i = 0; i < m; ++i)
      if (lp.a[i][j] != 0.0) rows.push_back(i), vals.push_back(lp.a[i][j]);
    len[j] = static_cast<int>(rows.size()) - beg[j];
  }
  beg[n] = static_cast<int>(rows.size());
  if (rows.empty()) rows.push_back(0), vals.push_back(0.0);
  ASSERT_EQ(
      ZQloadLPData(model, m, n, lp.sense, 0.0, lp.c.data(), lp.b.data(), lp.types.data(), beg[n],
                   beg.data(), len.data(), vals.data(), rows.data(), lp.lb.data(), lp.ub.data()),
      0);
}

inline void load_dense(ZQmodel *model, const DenseLp &lp) { load_linear_part(model, lp); }

inline void load_dense(ZQmodel *model, const DenseQp &qp) {
  load_linear_part(model, qp);
  if (::testing::Test::HasFatalFailure() || qp.quad.empty()) return;
  std::vector<int> r, c1, c2;
  std::vector<double> q;
  for (const QTerm &t : qp.quad)
    r.push_back(t.row), c1.push_back(t.c1), c2.push_back(t.c2), q.push_back(t.q);
  ASSERT_EQ(
      ZQloadQCData(model, static_cast<int>(q.size()), r.data(), c1.data(), c2.data(), q.data()), 0);
}

// The record codes on a presolve's stack, bottom to top; {-1} when a record
// of unknown layout is met.
inline std::vector<int> record_codes(const cont_poststack &ps) {
  std::vector<int> codes;
  const int *is = ps.st.istack;
  int top = ps.st.inuse;
  // Walk down by the layouts, then reverse.
  while (top > 0) {
    const int code = is[top - 1];
    codes.push_back(code);
    switch (code) {
      case CPRE_REC_DELROW:
        top -= 2;
        break;
      case CPRE_REC_ROWMAP:
      case CPRE_REC_COLMAP:
        top -= is[top - 2] + 2;
        break;
      case CPRE_REC_DUPCOL:
        top -= 3;
        break;
      case CPRE_REC_FORCEROW:
        top -= is[top - 4] + 4 + (is[top - 3] >= 0 ? is[top - 5] + 1 : 0);
        break;
      case CPRE_REC_DUPROW:
        top -= is[top - 5] + 5;
        break;
      case CPRE_REC_SLACK_ADD:
      case CPRE_REC_SLACK_DEL:
        top -= 4;
        break;
      case CPRE_REC_FIXCOL: {
        const int kk = is[top - 4];
        top -= (kk < 0 ? -kk - 1 : kk) + 6;
        break;
      }
      case CPRE_REC_ELIM: {
        const int p = is[top - 3];
        top -= is[top - 6] + is[top - 5] + 5 + (p >= 0 ? is[top - 7] : 0);
        break;
      }
      default:
        return {-1};
    }
  }
  std::reverse(codes.begin(), codes.end());
  return codes;
}

inline bool has(const std::vector<int> &v, int code) {
  return std::find(v.begin(), v.end(), code) != v.end();
}

// Solves lp through ZQoptimize at a presolve level and reads back what the
// solve left.
inline int capture_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

// What a solve leaves: status, objective, duals, reduced costs, basis count.
struct Outcome {
  int rc = -1, status = 0, basics = 0;
  bool reoptimized = false;  // the postsolved solution was not accepted
  double obj = 0, pinf = 0, dinf = 0;
  std::vector<double> x, y, dj;
};

// solves: 2 solves the model a second time from the basis the first left,
// so the presolve starts from a basis; the outcome is the last solve's.
inline Outcome solve_dense(ZQenv *env, const DenseLp &lp, int level, int solves = 1) {
  Outcome o;
  int err = 0;
  ZQmodel *model = ZQcreateModel(env, &err);
  EXPECT_NE(model, nullptr);
  if (!model) return o;
  load_dense(model, lp);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, level);
  std::string log;
  ZQsetModelLogfunc(model, capture_log, &log);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  for (int k = 0; k < solves; ++k) {
    if (k) ZQfreeSolverMemory(model);
    log.clear();
    o.rc = ZQoptimize(model, ZQ_METHOD_FREE, &o.status);
  }
  o.reoptimized = log.find("Performing postsolve reoptimization") != std::string::npos;
  const int n = static_cast<int>(lp.c.size()), m = static_cast<int>(lp.b.size());
  o.x.assign(n, 0);
  o.y.assign(m, 0);
  o.dj.assign(n, 0);
  if (o.status == ZQ_STATUS_BASIC_OPTIMAL || o.status == ZQ_STATUS_OPTIMAL) {
    ZQgetInfo(model, ZQ_DINFO_POBJ, &o.obj);
    ZQgetInfo(model, ZQ_DINFO_PINFEAS, &o.pinf);
    ZQgetInfo(model, ZQ_DINFO_DINFEAS, &o.dinf);
    ZQgetPrimalSolution(model, o.x.data());
    ZQgetDualSolution(model, o.y.data());
    ZQgetReducedCosts(model, o.dj.data());
    std::vector<int> cb(n), rb(std::max(m, 1));
    if (ZQgetBasis(model, cb.data(), rb.data()) == 0) {
      for (int j = 0; j < n; ++j) o.basics += cb[j] >= 0;
      for (int i = 0; i < m; ++i) o.basics += rb[i] >= 0;
    }
  }
  ZQdeleteModel(&model);
  return o;
}

}  // namespace tarvo_test
