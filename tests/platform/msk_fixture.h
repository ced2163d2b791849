// Small helpers shared by the optimizer-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/msk/msk_api.h"

namespace msk_test {

// Stands for an absent bound: callers pass -kInf or kInf on the side that a bound key such as
// MSK_BK_UP or MSK_BK_LO leaves open.
constexpr double kInf = 1e30;

// An environment and one task, released at the end of the test.
class MskTask : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so tests use task without checking
  // it first.
  void SetUp() override {
    ASSERT_EQ(MSK_makeenv(&env, nullptr), MSK_RES_OK);
    ASSERT_EQ(MSK_maketask(env, 0, 0, &task), MSK_RES_OK);
  }
  // The task goes before the environment it was created in.
  void TearDown() override {
    MSK_deletetask(&task);
    MSK_deleteenv(&env);
  }

  // Loads min/max c'x over rows given densely (row-major, m x n).
  void load(int m, int n, const std::vector<double> &c, const std::vector<double> &a,
            const std::vector<int> &bkc, const std::vector<double> &blc,
            const std::vector<double> &buc, const std::vector<int> &bkx,
            const std::vector<double> &blx, const std::vector<double> &bux, double cfix = 0) {
    // Turns the dense rows into packed columns and drops zeros. For m = 3, n = 2 and a = {1, 0, 0,
    // 2, 3, 2}, sub becomes {0, 2, 1, 2}, val {1, 3, 2, 2}, ptrb {0, 2} and ptre {2, 4}.
    std::vector<int> ptrb(n), ptre(n), sub;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      ptrb[j] = static_cast<int>(sub.size());
      for (int i = 0; i < m; ++i)
        if (a[i * n + j] != 0.0) {
          sub.push_back(i);
          val.push_back(a[i * n + j]);
        }
      ptre[j] = static_cast<int>(sub.size());
    }
    ASSERT_EQ(MSK_inputdata(task, m, n, m, n, c.data(), cfix, ptrb.data(), ptre.data(), sub.data(),
                            val.data(), bkc.data(), blc.data(), buc.data(), bkx.data(), blx.data(),
                            bux.data()),
              MSK_RES_OK);
  }

  // Free variables, no rows.
  void load_free(int n, const std::vector<double> &c) {
    std::vector<int> bkx(n, MSK_BK_FR);
    std::vector<double> lo(n, -kInf), up(n, kInf);
    load(0, n, c, {}, {}, {}, {}, bkx, lo, up);
  }

  struct Sol {
    int prosta = -1, solsta = -1;
    std::vector<int> skc, skx;
    std::vector<double> xc, xx, y, slc, suc, slx, sux, snx;
    double pobj = 0, dobj = 0;
  };

  // Sizes come from the task, not from the last load call. The status check is an EXPECT because
  // ASSERT macros only compile in functions returning void.
  Sol solution(int which) {
    Sol s;
    int m = 0, n = 0;
    MSK_getnumcon(task, &m);
    MSK_getnumvar(task, &n);
    s.skc.resize(m);
    s.skx.resize(n);
    s.xc.resize(m);
    s.y.resize(m);
    s.slc.resize(m);
    s.suc.resize(m);
    s.xx.resize(n);
    s.slx.resize(n);
    s.sux.resize(n);
    s.snx.resize(n);
    EXPECT_EQ(MSK_getsolution(task, which, &s.prosta, &s.solsta, s.skc.data(), s.skx.data(),
                              nullptr, s.xc.data(), s.xx.data(), s.y.data(), s.slc.data(),
                              s.suc.data(), s.slx.data(), s.sux.data(), s.snx.data()),
              MSK_RES_OK);
    MSK_getprimalobj(task, which, &s.pobj);
    MSK_getdualobj(task, which, &s.dobj);
    return s;
  }

  MSKenv_t env = nullptr;
  MSKtask_t task = nullptr;
};

// Scales by max(1, |b|), so b is the reference and small references give an absolute error:
// rel_err(5.5, 5) and rel_err(0.3, 0.2) are both about 0.1.
inline double rel_err(double a, double b) {
  double d = a - b;
  if (d < 0) d = -d;
  double s = b < 0 ? -b : b;
  return d / (s > 1 ? s : 1);
}

}  // namespace msk_test
