// A dual run's records on a small LP: the environment, the model, the solver
// record and the dual's work block, released after each test.
#pragma once

#include <gtest/gtest.h>

#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace dual_test {

class DualWorkTest : public ::testing::Test {
 protected:
  // A fresh environment and an empty model (a test may install its log
  // function before loading).
  void make_model() {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
  }
  // Loads the LP (columns as ZQloadLPData takes them), builds the solver
  // record and starts the dual's work block on it; `pord` >= 0 sets the
  // method marker before the start.
  void start(int m, int n, const double *c, const double *b, const char *types, int nz,
             const int *beg, const int *len, const double *a, const int *rows, const double *lb,
             const double *ub, int pord = -1) {
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(ZQloadLPData(model_, m, n, 1, 0.0, c, b, types, nz, beg, len, a, rows, lb, ub), 0);
    int err = 0;
    p_ = primal_lpini(model_, &err);
    ASSERT_NE(p_, nullptr) << err;
    if (pord >= 0) p_->pord = pord;
    w_.p = p_;
    ASSERT_EQ(dlpini(w_, nullptr), 0);
  }
  void TearDown() override {
    lu_free_svec(w_.sv_a);
    lu_free_svec(w_.sv_b);
    if (p_) primal_freeglp(p_);
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
    // Left empty, so a test may start over with SetUp.
    p_ = nullptr;
    model_ = nullptr;
    env_ = nullptr;
    w_ = dual_work();
  }

  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  pglp *p_ = nullptr;
  dual_work w_;
};

}  // namespace dual_test
