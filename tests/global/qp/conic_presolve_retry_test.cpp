// The retry of a conic barrier solve on a presolved copy, with the first
// solve made to fail through the test seam: it runs only under presolve bit
// 0x80, refuses cones with quadratic terms, resolves cones with fixed
// members into bounds (proving infeasibility where they conflict) and maps
// the copy's solution back, removed columns and dropped rows included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model.h"
#include "optimize/conic_presolve_retry.h"
#include "tarvo.h"

namespace {

int g_first_calls = 0;
int fail_first(ZQmodel *, int, int) {
  ++g_first_calls;
  return ZQERR_NUMERIC_INSTABILITY;
}

struct Seam {
  Seam() {
    g_first_calls = 0;
    conic_first_solve_seam = fail_first;
  }
  ~Seam() { conic_first_solve_seam = nullptr; }
};

class ConicRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    m_ = ZQcreateModel(env_, &rc);
  }
  void TearDown() override {
    ZQdeleteModel(&m_);
    ZQdeleteEnv(&env_);
  }
  // columns u, x, y, w: min u + w, x + y = 2 (row 0), w = 3 (row 1),
  // cone u >= |(x, y)|; y and w fixed by their bounds.
  void load_cone(double ylo, double yhi, bool quadratic = false) {
    const double c[4] = {1, 0, 0, 1}, lb[4] = {0, -10, ylo, 3}, ub[4] = {100, 10, yhi, 3};
    const double rhs[2] = {2, 3};
    const int beg[5] = {0, 0, 1, 2, 3}, len[4] = {0, 1, 1, 1}, rows[3] = {0, 0, 1};
    const double v[3] = {1, 1, 1};
    ASSERT_EQ(0, ZQloadLPData(m_, 2, 4, 1, 0, c, rhs, "EE", 3, beg, len, v, rows, lb, ub));
    if (quadratic) {  // objective term x^2
      const int qr[1] = {-1}, q[1] = {1};
      const double qv[1] = {2};
      ASSERT_EQ(0, ZQloadQCData(m_, 1, qr, q, q, qv));
    }
    const int cb[2] = {0, 3}, cc[3] = {0, 1, 2};
    ASSERT_EQ(0, ZQloadConeData(m_, 1, "Q", nullptr, cb, cc));
  }
  ZQenv *env_ = nullptr;
  ZQmodel *m_ = nullptr;
};

TEST_F(ConicRetry, SolvedOnThePresolvedCopyUnderBit0x80) {
  Seam seam;
  load_cone(1, 1);
  ASSERT_EQ(0, ZQsetModelIntParameter(m_, ZQ_IPARAM_LP_PRELEVEL, 254));
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(m_, ZQ_METHOD_BARRIER, &status));
  EXPECT_EQ(1, g_first_calls);
  ASSERT_NE(nullptr, m_->sol);
  const double *x = m_->sol->x;
  EXPECT_NEAR(std::sqrt(2.0), x[0], 1e-5);
  EXPECT_NEAR(1, x[1], 1e-5);
  EXPECT_NEAR(1, x[2], 1e-9);
  EXPECT_DOUBLE_EQ(3, x[3]);  // removed column at its fixed value
  // the row of w alone is dropped: its slack reads b - a x = 0, its dual 0,
  // and w's reduced cost is c - A'y = 1
  EXPECT_NEAR(0, m_->sol->slack[1], 1e-12);
  EXPECT_DOUBLE_EQ(0, m_->sol->y[1]);
  EXPECT_NEAR(1, m_->sol->dj[3], 1e-9);
}

TEST_F(ConicRetry, NoRetryWithoutTheBitOrWithQuadraticTerms) {
  {
    Seam seam;
    load_cone(1, 1);
    ASSERT_EQ(0, ZQsetModelIntParameter(m_, ZQ_IPARAM_LP_PRELEVEL, 254 & ~0x80));
    int status = 0;
    EXPECT_EQ(ZQERR_NUMERIC_INSTABILITY, ZQoptimize(m_, ZQ_METHOD_BARRIER, &status));
  }
  TearDown();
  SetUp();
  {  // cones with a quadratic objective: refused by the set-up
    load_cone(1, 1, true);
    std::vector<double> fixed(4);
    std::vector<int> kc(4), kr(2), kk(1), pos(4);
    ZQmodel *copy = nullptr;
    int status = 0;
    EXPECT_EQ(ZQERR_NOT_SUPPORTED, MOSEKoptimize_pre_setup(&copy, m_, fixed.data(), kc.data(),
                                                           kr.data(), kk.data(), pos.data(), &status));
    EXPECT_EQ(nullptr, copy);
  }
}

TEST_F(ConicRetry, FixedConeMembersBecomeBounds) {
  // columns x1, x2, x3 (and a free t with cost 1 so the objective is not empty)
  struct Case {
    const char *what;
    char type;
    std::vector<double> lb, ub;
    int status;      // model status after the retry
    double x1_min;   // lower bound on x1 the cone implies (checked at the optimum of min x1)
  };
  const std::vector<Case> cases = {
      {"exp: x2 = 1, x3 = 0 gives x1 >= 1", 'E', {0, 1, 0}, {10, 1, 0}, 1, 1.0},
      {"exp: x1 <= 0.5 conflicts", 'E', {0, 1, 0}, {0.5, 1, 0}, 3, 0},
      {"exp closure: x2 = 0, x3 = -1 gives x1 >= 0", 'E', {0, 0, -1}, {10, 0, -1}, 1, 0.0},
      {"quadratic head fixed at 0 fixes the members", 'Q', {0, -5, -5}, {0, 5, 5}, 1, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Seam seam;
    const double cost[3] = {1, 0, 0}, rhs[1] = {0};
    const int beg[4] = {0, 0, 0, 0}, len[3] = {0, 0, 0}, rows[1] = {0};
    const double v[1] = {0};
    ASSERT_EQ(0, ZQloadLPData(m_, 0, 3, 1, 0, cost, rhs, "", 0, beg, len, v, rows, c.lb.data(),
                              c.ub.data()));
    const int cb[2] = {0, 3}, cc[3] = {0, 1, 2};
    const char t[2] = {c.type, 0};
    ASSERT_EQ(0, ZQloadConeData(m_, 1, t, nullptr, cb, cc));
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(m_, ZQ_METHOD_BARRIER, &status));
    ASSERT_NE(nullptr, m_->sol);
    const int st = m_->sol->model_status;
    if (c.status == 3) {
      EXPECT_EQ(ZQ_STATUS_INFEASIBLE, st);
    } else {
      EXPECT_TRUE(st == ZQ_STATUS_OPTIMAL || st == 2) << st;
      EXPECT_NEAR(c.x1_min, m_->sol->x[0], 1e-6);
    }
  }
}

TEST_F(ConicRetry, QuadraticHeadFixedAtZeroProvesInfeasibility) {
  // u fixed at 0 forces x = y = 0, which x + y = 2 forbids
  Seam seam;
  const double c[3] = {0, 0, 0}, lb[3] = {0, -10, -10}, ub[3] = {0, 10, 10}, rhs[1] = {2};
  const int beg[4] = {0, 0, 1, 2}, len[3] = {0, 1, 1}, rows[2] = {0, 0};
  const double v[2] = {1, 1};
  ASSERT_EQ(0, ZQloadLPData(m_, 1, 3, 1, 0, c, rhs, "E", 2, beg, len, v, rows, lb, ub));
  const int cb[2] = {0, 3}, cc[3] = {0, 1, 2};
  ASSERT_EQ(0, ZQloadConeData(m_, 1, "Q", nullptr, cb, cc));
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(m_, ZQ_METHOD_BARRIER, &status));
  EXPECT_EQ(ZQ_STATUS_INFEASIBLE, m_->sol->model_status);
}

}  // namespace
