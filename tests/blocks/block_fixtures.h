// Small models for the block-structure suites: an LP given by the pattern of
// its matrix, netlib models read from the test data folder, and the
// block-diagonal union of two loaded LPs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

namespace blocks_test {

// Loads a minimisation LP whose matrix has a 1 at every (row, col) pair;
// rows are "<= 10", columns in [0, 1], costs -1.
inline int load_pattern(ZQmodel *model, int m, int n, const std::vector<std::pair<int, int>> &nz) {
  std::vector<std::vector<int>> cols(static_cast<size_t>(n));
  for (auto [i, j] : nz) cols[static_cast<size_t>(j)].push_back(i);
  std::vector<int> beg{0}, rows;
  std::vector<double> vals;
  for (auto &c : cols) {
    for (int i : c) rows.push_back(i), vals.push_back(1.0);
    beg.push_back(static_cast<int>(rows.size()));
  }
  rows.push_back(0), vals.push_back(0.0);
  std::vector<double> cost(static_cast<size_t>(n), -1.0), rhs(static_cast<size_t>(m), 10.0),
      lb(static_cast<size_t>(n), 0.0), ub(static_cast<size_t>(n), 1.0);
  std::string types(static_cast<size_t>(m), 'L');
  return ZQloadLPData(model, m, n, 1, 0.0, cost.data(), rhs.data(), types.c_str(), beg.back(),
                      beg.data(), nullptr, vals.data(), rows.data(), lb.data(), ub.data());
}

inline bool have_netlib() { return std::ifstream(tarvo_test::netlib_path("afiro")).good(); }

// The linear data of a loaded model.
struct LpData {
  int m = 0, n = 0, sense = 1;
  double objconst = 0;
  std::vector<double> c, b, lb, ub, vals;
  std::vector<int> beg, rows;
  std::string types;
};

inline LpData get_lp(ZQmodel *model) {
  LpData d;
  ZQgetInfo(model, ZQ_IINFO_NUM_CONS, &d.m);
  ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &d.n);
  int nnz = 0;
  ZQgetInfo(model, ZQ_IINFO_NUM_NONZ, &nnz);
  d.c.resize(d.n), d.b.resize(d.m), d.lb.resize(d.n), d.ub.resize(d.n);
  d.vals.resize(nnz + 1), d.rows.resize(nnz + 1), d.beg.resize(d.n + 1);
  d.types.assign(d.m, ' ');
  ZQgetLPData(model, &d.sense, &d.objconst, d.c.data(), d.b.data(), d.types.data(), d.beg.data(),
              nullptr, d.vals.data(), d.rows.data(), d.lb.data(), d.ub.data());
  return d;
}

// Loads the block-diagonal union of two minimisation LPs: rows and columns
// of the first, then those of the second.
inline int load_union(ZQmodel *model, const LpData &a, const LpData &b) {
  LpData u;
  u.m = a.m + b.m, u.n = a.n + b.n;
  for (const LpData *p : {&a, &b}) {
    const int roff = p == &a ? 0 : a.m;
    for (int j = 0; j < p->n; ++j) {
      u.beg.push_back(static_cast<int>(u.rows.size()));
      for (int q = p->beg[j]; q < p->beg[j + 1]; ++q)
        u.rows.push_back(p->rows[q] + roff), u.vals.push_back(p->vals[q]);
      u.c.push_back(p->c[j]), u.lb.push_back(p->lb[j]), u.ub.push_back(p->ub[j]);
    }
    for (int i = 0; i < p->m; ++i) u.b.push_back(p->b[i]), u.types.push_back(p->types[i]);
  }
  u.beg.push_back(static_cast<int>(u.rows.size()));
  u.rows.push_back(0), u.vals.push_back(0.0);
  return ZQloadLPData(model, u.m, u.n, 1, a.objconst + b.objconst, u.c.data(), u.b.data(),
                      u.types.c_str(), u.beg.back(), u.beg.data(), nullptr, u.vals.data(),
                      u.rows.data(), u.lb.data(), u.ub.data());
}

// Collects every line a model logs.
inline int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

}  // namespace blocks_test
