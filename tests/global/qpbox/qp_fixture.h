// A small quadratic model built from dense rows for the quadratic box tests:
// columns with types and bounds, linear rows, and quadratic terms (row -1 the
// objective; a square term (j, j, q) stands for q x_j^2 / 2).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {

struct QTerm {
  int row, i, j;
  double q;
};

struct QpData {
  std::string types;                     // one letter per column
  std::vector<double> lb, ub, cost;
  std::vector<std::vector<double>> rows;  // dense coefficients per row
  std::string sense;                      // one letter per row
  std::vector<double> rhs;
  std::vector<QTerm> terms;
  int objsense = ZQ_MIN;
  double objconst = 0;
};

struct QpModel {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  explicit QpModel(const QpData &s) {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    m = ZQcreateModel(env, &rc);
    const int n = static_cast<int>(s.types.size()), nr = static_cast<int>(s.rows.size());
    std::vector<int> beg, len, idx;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(static_cast<int>(val.size()));
      for (int r = 0; r < nr; ++r)
        if (s.rows[r][j] != 0) idx.push_back(r), val.push_back(s.rows[r][j]);
      len.push_back(static_cast<int>(val.size()) - beg.back());
    }
    beg.push_back(static_cast<int>(val.size()));
    std::vector<double> cost = s.cost;
    cost.resize(n, 0.0);
    EXPECT_EQ(ZQloadLPData(m, nr, n, s.objsense, s.objconst, cost.data(), s.rhs.data(), s.sense.data(),
                           static_cast<int>(val.size()), beg.data(), len.data(), val.data(),
                           idx.data(), s.lb.data(), s.ub.data()),
              0);
    EXPECT_EQ(ZQloadVarType(m, s.types.c_str()), 0);
    if (!s.terms.empty()) {
      std::vector<int> r, a, b;
      std::vector<double> q;
      for (const QTerm &t : s.terms) r.push_back(t.row), a.push_back(t.i), b.push_back(t.j), q.push_back(t.q);
      EXPECT_EQ(ZQloadQCData(m, static_cast<int>(q.size()), r.data(), a.data(), b.data(), q.data()), 0);
    }
  }
  ~QpModel() {
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
  QpModel(const QpModel &) = delete;
  QpModel &operator=(const QpModel &) = delete;
};

}  // namespace tarvo_test
