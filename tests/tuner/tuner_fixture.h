// An environment whose tuner log is collected, with a small LP to tune on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tarvo.h"

namespace tuner_test {

inline void collect(ZQenv *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
}

class TunerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    ZQsetEnvLogfunc(env_, collect, &log_);
    lp_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(lp_, nullptr);
    // max x + y: x + 2y <= 4, 3x + y <= 6, 0 <= x, y <= 10 (optimum 2.8).
    const double c[] = {1, 1}, b[] = {4, 6}, lb[] = {0, 0}, ub[] = {10, 10}, v[] = {1, 3, 2, 1};
    const int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(lp_, 2, 2, -1, 0.0, c, b, "LL", 4, beg, nullptr, v, rows, lb, ub), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&lp_);
    ZQdeleteEnv(&env_);
  }
  // A configuration on the small LP: LP_SCALE and the refactorisation
  // frequency drawn, three static groups of the feasibility tolerance.
  void configure(int max_parsets, int threads) {
    ASSERT_EQ(ZQresetTuner(env_), 0);
    ASSERT_EQ(ZQaddTunerModelInstance(env_, "small", lp_), 0);
    ASSERT_EQ(ZQaddTunerZDynamic(env_, ZQ_IPARAM_LP_SCALE), 0);
    ASSERT_EQ(ZQaddTunerZDynamic(env_, ZQ_IPARAM_SPLEX_REFACFRQ), 0);
    for (int g = 1; g <= 3; ++g)
      ASSERT_EQ(ZQaddTunerZStatic(env_, g, ZQ_DPARAM_SOLVER_FEASTOL, g == 1 ? 1e-7 : (g == 2 ? 1e-6 : 1e-5)), 0);
    if (max_parsets > 0) {
      ASSERT_EQ(ZQaddTunerOption(env_, "max_parsets", max_parsets), 0);
    }
    ASSERT_EQ(ZQaddTunerOption(env_, "nthreads", threads), 0);
    ASSERT_EQ(ZQaddTunerOption(env_, "seed", 77), 0);
  }
  double option(const char *name) {
    double v = -1;
    EXPECT_EQ(ZQgetTunerOption(env_, name, &v), 0);
    return v;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *lp_ = nullptr;
  std::string log_;
};

}  // namespace tuner_test
