// Shared set-up of the feasibility-pump tests: one environment and model, a
// small dense MIP loaded into it and a search record loaded on it (the
// record's integer data, bounds and matrices are what the pump's components
// read), released after each test; and the helpers of the random-model
// solve tests: a fresh model, rows built around a point of a box, and the
// random box model of six or seven binaries.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/mixed_box_model.h"
#include "mip/bnb/bnbdata.h"
#include "model/model.h"

namespace tarvo_test {

class PumpTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    keep_tree_search(env_), keep_tree_search(model_);
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  // Loads d (types: one letter per column, empty for all integer) and the
  // search record on it.
  void load(const DenseMip &d, const std::string &types = "") {
    ASSERT_EQ(load_dense_mip(model_, d, types.empty()), 0);
    if (!types.empty()) {
      ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    }
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_),
              0);
    loaded_ = true;
  }
  // Position of column j in the integer list.
  int pos(int j) const { return b_.ip.intmap[j]; }

  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024] = {};
};

// n binaries in one knapsack row sum(a_j x_j) <= cap.
// Solves the MIP loaded into model (M as loaded) and expects the optimum
// opt at a point that meets M's rows, bounds and integrality.
inline void expect_box_optimum(ZQmodel *model, const BoxModel &M, double opt) {
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  double obj = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, opt, 1e-6);
  std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);
  ASSERT_EQ(ZQgetMIPPrimalSolution(model, x.data()), 0);
  x.resize(static_cast<size_t>(M.d.n));
  EXPECT_EQ(box_point_breach(M, x), "");
}

inline DenseMip knapsack(const std::vector<double> &a, double cap, const std::vector<double> &cost) {
  const int n = static_cast<int>(a.size());
  return make_dense_mip(n, 0, 1, {{a, 'L', cap}}, cost, -1);
}

// Replaces *model by a fresh model of env.
inline void fresh_model(ZQenv *env, ZQmodel **model) {
  ZQdeleteModel(model);
  int rc = 0;
  *model = ZQcreateModel(env, &rc);
  ASSERT_NE(*model, nullptr);
}

// Appends m rows that point satisfies to d: an entry in [lo, hi] at about
// keep of ten columns; a sixth of the rows E, a half L and a third G, the
// inequalities with a room of 0 to 1.5 at point.
inline void add_rows_around(std::mt19937 &rng, DenseMip &d, const std::vector<double> &point, int m, int keep,
                            int lo, int hi) {
  auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const int n = d.n;
  for (int i = 0; i < m; ++i) {
    std::vector<double> row(n, 0.0);
    double act = 0;
    for (int j = 0; j < n; ++j) {
      if (pick(0, 9) < keep) row[j] = pick(lo, hi);
      act += row[j] * point[j];
    }
    const int kind = pick(0, 5);
    const char sense = kind == 0 ? 'E' : (kind < 4 ? 'L' : 'G');
    const double room = 0.5 * pick(0, 3);
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(sense == 'E' ? act : (sense == 'L' ? act + room : act - room));
    ++d.m;
  }
}

// Six or seven binaries, a general integer and one or two continuous
// columns, rows built around a point of the box.
inline BoxModel random_box_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nb = pick(6, 7), nc = pick(1, 2), n = nb + 1 + nc;
  BoxModel M{make_dense_mip(n, 0, 1, {}), std::string(nb, 'B') + "I" + std::string(nc, 'C')};
  DenseMip &d = M.d;
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) {
    if (M.types[j] == 'I') d.lb[j] = -pick(0, 1), d.ub[j] = d.lb[j] + 2;
    if (M.types[j] == 'C') d.lb[j] = -0.5 * pick(0, 2), d.ub[j] = d.lb[j] + 0.5 * pick(1, 6);
    const double step = M.types[j] == 'C' ? 0.5 : 1.0;
    point[j] = d.lb[j] + step * pick(0, static_cast<int>((d.ub[j] - d.lb[j]) / step));
  }
  add_rows_around(rng, d, point, pick(2, 4), 6, -3, 5);
  for (double &c : d.cost) c = 0.5 * pick(-10, 10);
  d.objsense = pick(0, 2) == 0 ? -1 : 1;
  return M;
}

}  // namespace tarvo_test
