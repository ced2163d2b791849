// Shared fixtures of the local NLP suites: black-box models built from a
// row function, classic problems with known optima, and a log collector.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace nlp_test {

using RowFn = std::function<double(int row, const double *x)>;

struct BlackBox {
  RowFn f;  // row -1 is the objective
};

// Gets the fixture's `BlackBox` back through `data` and passes the row index on unchanged. A NaN
// or infinite result returns 1 instead of 0, so a log of zero is reported as a failed evaluation,
// though `*value` is still written.
inline int funcalc(ZQmodel *, void *data, int row, double *x, int, double, double *value, void *) {
  *value = static_cast<BlackBox *>(data)->f(row, x);
  return std::isfinite(*value) ? 0 : 1;
}

// A nonlinear model whose every row and the objective depend nonlinearly on
// every column.
struct NlpFixture {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  // The model is given this member's address as callback data, so the fixture must stay where it
  // was built and outlive each solve.
  BlackBox box;
  NlpFixture(int n, const std::vector<char> &types, const std::vector<double> &rhs,
             std::vector<double> lb, std::vector<double> ub, int sense, RowFn f) {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    model = ZQcreateModel(env, &err);
    const int m = static_cast<int>(types.size());
    // Column-wise layout with every row in every column: n = 2 and m = 2 give beg {0, 2, 4}, len
    // {2, 2} and rows {0, 1, 0, 1}.
    std::vector<int> beg(n + 1), len(n, m), rows;
    // The coefficients are zero because the values come from `funcalc`; the loaded pattern says
    // only where the nonlinear entries are.
    std::vector<double> coef(static_cast<size_t>(n) * m, 0.0), cost(n, 0.0);
    for (int j = 0; j < n; ++j) {
      beg[j] = j * m;
      for (int i = 0; i < m; ++i) rows.push_back(i);
    }
    beg[n] = n * m;
    // The copy adds a terminating zero, which also gives `data()` an element to point to when
    // there are no rows.
    std::vector<char> ct(types);
    ct.push_back('\0');
    EXPECT_EQ(0, ZQloadLPData(model, m, n, sense, 0.0, cost.data(), const_cast<double *>(rhs.data()),
                              ct.data(), n * m, beg.data(), len.data(), coef.data(), rows.data(),
                              lb.data(), ub.data()));
    std::vector<int> objcols(n);
    for (int j = 0; j < n; ++j) objcols[j] = j;
    std::vector<double> objcoef(n, 0.0);
    // Without rows there is no matrix pattern to mark, so only the objective's columns are
    // declared nonlinear.
    if (m == 0)
      EXPECT_EQ(0, ZQloadNLPObjectiveData(model, n, objcols.data(), objcoef.data()));
    else
      EXPECT_EQ(0, ZQloadNLPData(model, beg.data(), len.data(), coef.data(), rows.data(), n,
                                 objcols.data(), objcoef.data()));
    box.f = std::move(f);
    EXPECT_EQ(0, ZQsetFuncalc(model, funcalc, &box));
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  }
  ~NlpFixture() {
    // The model was created in the environment, so it goes first.
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
  std::vector<double> x() {
    std::vector<double> v(model->nvars);
    ZQgetPrimalSolution(model, v.data());
    return v;
  }
};

inline const double kInf = 1e30;

// `classics()` fills this by position, so the order of the fields matters. A `sense` of 1
// minimizes and -1 maximizes.
struct KnownOptimum {
  const char *name;
  int n;
  std::vector<char> types;
  std::vector<double> rhs, lb, ub, start, xopt;
  int sense;
  double obj;
  RowFn f;
};

inline std::vector<KnownOptimum> classics() {
  return {
      {"rosenbrock", 2, {}, {}, {-10, -10}, {10, 10}, {-1.2, 1}, {1, 1}, 1, 0.0,
       [](int, const double *x) {
         return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
       }},
      {"hs71", 4, {'G', 'E'}, {25, 40}, {1, 1, 1, 1}, {5, 5, 5, 5}, {1, 5, 5, 1},
       {1.0, 4.74299963, 3.82114998, 1.37940829}, 1, 17.0140173,
       [](int r, const double *x) {
         if (r == -1) return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
         if (r == 0) return x[0] * x[1] * x[2] * x[3];
         return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
       }},
      {"circle_max", 2, {'L'}, {1}, {-kInf, -kInf}, {kInf, kInf}, {0.1, 0.2},
       {std::sqrt(0.5), std::sqrt(0.5)}, -1, std::sqrt(2.0),
       [](int r, const double *x) { return r == -1 ? x[0] + x[1] : x[0] * x[0] + x[1] * x[1]; }},
      {"bounded_log", 2, {'E'}, {3}, {0.1, 0.1}, {1, 10}, {1, 1}, {1, 2}, 1,
       -std::log(2.0),
       [](int r, const double *x) {
         // On x0 + x1 = 3 the product would peak at 1.5 each, but x0 stops at its bound 1, giving
         // (1, 2) and -log 2.
         return r == -1 ? -std::log(x[0]) - std::log(x[1]) : x[0] + x[1];
       }},
  };
}


// Every line the model logs.
inline int collect_line(ZQmodel *, const char *line, void *data) {
  // Lines are joined exactly as received, with no separator added.
  static_cast<std::string *>(data)->append(line);
  return 0;
}
inline void collect_env_line(ZQenv *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
}

// Occurrences of `what` in `text`.
inline int count_of(const std::string &text, const std::string &what) {
  int k = 0;
  // Stepping by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
  return k;
}

}  // namespace nlp_test
