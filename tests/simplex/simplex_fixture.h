// Shared fixture of the simplex suites: an environment, a model with a
// recording log, LP loading and work-record building helpers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace spx_test {

// An LP given by columns (entries in column order).
struct Lp {
  int objsense = 1;
  double objconst = 0;
  std::vector<double> c;
  std::vector<double> b;
  std::string types;
  std::vector<int> beg;
  std::vector<int> rows;
  std::vector<double> vals;
  std::vector<double> lb, ub;
  int m() const { return static_cast<int>(b.size()); }
  int n() const { return static_cast<int>(c.size()); }
};

// min -x0 - 2 x1 - x2 with x0 + x1 <= 4, x1 + x2 <= 3, 0 <= x <= 10: x0
// and x1 basic at the optimum, x2 at its lower bound.
inline Lp two_row_lp() {
  Lp lp;
  lp.c = {-1, -2, -1};
  lp.b = {4, 3};
  lp.types = "LL";
  lp.beg = {0, 1, 3, 4};
  lp.rows = {0, 0, 1, 1};
  lp.vals = {1, 1, 1, 1};
  lp.lb = {0, 0, 0};
  lp.ub = {10, 10, 10};
  return lp;
}

// A bounded random LP: rows x'a <= b with positive entries (each column in
// its own row j % m and in any other with probability `density`), boxed
// columns and costs mostly negative, so that the optimum has a fair number
// of basic structurals and a re-solve after a bound or matrix edit needs
// pivots.
inline Lp random_boxed_lp(unsigned seed, int m, int n, double density) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Lp lp;
  for (int j = 0; j < n; ++j) {
    lp.c.push_back(-5 + 6 * u(rng));
    lp.lb.push_back(0);
    lp.ub.push_back(2 + 4 * u(rng));
  }
  for (int i = 0; i < m; ++i) lp.b.push_back(5 + 10 * u(rng));
  lp.types.assign(static_cast<size_t>(m), 'L');
  lp.beg.push_back(0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i)
      if (u(rng) < density || i == j % m) {
        lp.rows.push_back(i);
        lp.vals.push_back(0.5 + 2.5 * u(rng));
      }
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
  }
  return lp;
}

// Sets the space for records built in its lifetime, then puts the previous
// one back.
class ScopedSpace {
 public:
  explicit ScopedSpace(bool scaled) : kept_(glp_bridge_scaled()) { glp_bridge_set_scaled(scaled); }
  ~ScopedSpace() { glp_bridge_set_scaled(kept_); }
  ScopedSpace(const ScopedSpace &) = delete;
  ScopedSpace &operator=(const ScopedSpace &) = delete;

 private:
  bool kept_;
};

// lp with its rows multiplied by rf and its columns by cf: column j of the
// new LP is x_j / cf_j of the old one. Factors far from powers of two leave
// the scaler factors other than 1.
inline Lp skewed(Lp lp, const std::vector<double> &rf, const std::vector<double> &cf) {
  for (int j = 0; j < lp.n(); ++j) {
    for (int k = lp.beg[j]; k < lp.beg[j + 1]; ++k) lp.vals[k] *= rf[lp.rows[k]] * cf[j];
    lp.c[j] *= cf[j];
    if (lp.lb[j] > -1e30) lp.lb[j] /= cf[j];
    if (lp.ub[j] < 1e30) lp.ub[j] /= cf[j];
  }
  for (int i = 0; i < lp.m(); ++i) lp.b[i] *= rf[i];
  return lp;
}

// 3 rows, 5 columns, 9 entries; column 3 has only an upper bound (flipped),
// column 4 is free.
//   row 0 (L): x0 + 2 x1 +   x3        <= 8
//   row 1 (G): x0 +          x3 + 4 x4 >= 1
//   row 2 (E):      3 x1 + 2 x2 + x3 + x4 = 5
inline Lp small_lp() {
  Lp lp;
  lp.c = {1, -2, 3, 0.5, 0};
  lp.b = {8, 1, 5};
  lp.types = "LGE";
  lp.beg = {0, 2, 4, 5, 8, 9};
  lp.rows = {0, 1, 0, 2, 2, 0, 1, 2, 1};
  lp.vals = {1, 1, 2, 3, 2, 1, 1, 1, 4};
  lp.lb = {0, 0, 1, -1e30, -1e30};
  lp.ub = {4, 1e30, 1, 6, 1e30};
  return lp;
}

class SimplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(ZQsetModelLogfunc(model_, &SimplexTest::record, this), 0);
  }
  void TearDown() override {
    freeglp(glp_);
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }

  // A fresh model in place of the current one (a model loads only once).
  void renew() {
    freeglp(glp_);
    glp_ = nullptr;
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(ZQsetModelLogfunc(model_, &SimplexTest::record, this), 0);
    log_.clear();
  }

  int load(const Lp &lp) {
    std::vector<int> len;
    for (int j = 0; j < lp.n(); ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
    return ZQloadLPData(model_, lp.m(), lp.n(), lp.objsense, lp.objconst, lp.c.data(), lp.b.data(),
                        lp.types.data(), lp.beg[lp.n()], lp.beg.data(), len.data(), lp.vals.data(),
                        lp.rows.data(), lp.lb.data(), lp.ub.data());
  }
  // Loads the LP and builds a work record from the model's data.
  glp *build(const Lp &lp) {
    EXPECT_EQ(load(lp), 0);
    int rc = -1;
    freeglp(glp_);
    glp_ = spx_lpini_model(model_, &rc);
    EXPECT_EQ(rc == 0 || glp_ != nullptr, true) << rc;
    return glp_;
  }

  static int record(ZQmodel *, const char *line, void *self) {
    static_cast<SimplexTest *>(self)->log_ += line;
    return 0;
  }

  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  glp *glp_ = nullptr;
  std::string log_;
};

// A test with a second model of the same environment beside the first (the
// cold reference a warm solve is compared against).
class TwoModelTest : public SimplexTest {
 protected:
  void TearDown() override {
    if (other_) ZQdeleteModel(&other_);
    SimplexTest::TearDown();
  }
  ZQmodel *second() {
    int rc = 0;
    other_ = ZQcreateModel(env_, &rc);
    EXPECT_NE(other_, nullptr) << rc;
    return other_;
  }
  ZQmodel *other_ = nullptr;
};

// Row activities a_i x of a model LP at x.
inline std::vector<double> activities(const Lp &lp, const std::vector<double> &x) {
  std::vector<double> act(lp.m(), 0.0);
  for (int j = 0; j < lp.n(); ++j)
    for (int k = lp.beg[j]; k < lp.beg[j + 1]; ++k) act[lp.rows[k]] += lp.vals[k] * x[j];
  return act;
}

// The two-row LP whose only way to feasibility runs along a column with a
// tiny coefficient: min x0 + x1 s.t. a x1 - x2 >= 1 and x0 + x2 <= 4,
// 0 <= x0 <= 4, 0 <= x1 <= u1, 0 <= x2 <= 1; the optimum is x1 = 1 / a
// (x0 = x2 = 0).
inline Lp tiny_coef_lp(double a, double u1) {
  Lp lp;
  lp.c = {1, 1, 0};
  lp.b = {1, 4};
  lp.types = "GL";
  lp.beg = {0, 1, 2, 4};
  lp.rows = {1, 0, 0, 1};
  lp.vals = {1, a, -1, 1};
  lp.lb = {0, 0, 0};
  lp.ub = {4, u1, 1};
  return lp;
}

}  // namespace spx_test
