// An environment and one model, loaded from dense row-major LP data: the
// small fixtures of the LP presolve suites.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tarvo.h"

namespace tarvo_test {

struct DenseModel {
  ZQenv *env = nullptr;
  ZQmodel *md = nullptr;
  DenseModel() {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    md = ZQcreateModel(env, &rc);
  }
  ~DenseModel() {
    if (md) ZQdeleteModel(&md);
    if (env) ZQdeleteEnv(&env);
  }
  DenseModel(const DenseModel &) = delete;
  DenseModel &operator=(const DenseModel &) = delete;
  // a holds m rows of n coefficients.
  void load(int m, int n, const std::vector<double> &a, std::vector<double> c,
            std::vector<double> b, const char *types, std::vector<double> l, std::vector<double> u,
            int sense = 1) {
    std::vector<int> beg{0}, len, idx;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i)
        if (a[i * n + j] != 0) idx.push_back(i), val.push_back(a[i * n + j]);
      beg.push_back(static_cast<int>(idx.size()));
      len.push_back(beg[j + 1] - beg[j]);
    }
    ASSERT_EQ(
        ZQloadLPData(md, m, n, sense, 0.0, c.data(), b.data(), types, static_cast<int>(idx.size()),
                     beg.data(), len.data(), val.data(), idx.data(), l.data(), u.data()),
        0);
  }
};

}  // namespace tarvo_test
