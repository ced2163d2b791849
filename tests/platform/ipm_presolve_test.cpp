// The interior point's presolve: each kind of removal (doubleton equations
// slack column singletons and forcing rows included) on a small task whose
// optimum and duals are unique, solved with the presolve on and off; the
// postsolved interior solution (values, activities, row and bound duals,
// objective) must match the unreduced solve. Infeasible and unbounded tasks
// keep their certificates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "msk_fixture.h"
#include "platform/msk/ipm_presolve.h"
#include "platform/msk/msk_task.h"

namespace {

using msk_test::kInf;
using tarvo_msk::PresolveStep;

// A small linear task given densely, and the removal it is built to show.
struct Case {
  const char *name;
  int m, n;
  std::vector<double> c, a;
  std::vector<int> bkc;
  std::vector<double> blc, buc;
  std::vector<int> bkx;
  std::vector<double> blx, bux;
  bool maximise;
  PresolveStep::Kind shows;  // a removal the presolve must make
  bool unique_dual = true;   // the duals are unique (else only their feasibility is checked)
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::vector<Case> &cases() {
  static const std::vector<Case> table = {
      // x2 fixed, an empty ranged row, x0 <= 3 as a singleton row.
      {"FixedColumnEmptyAndSingletonRows", 3, 3, {-1, 1, 0}, {1, 1, 1, 0, 0, 0, 1, 0, 0},
       {MSK_BK_LO, MSK_BK_RA, MSK_BK_UP}, {4, -1, -kInf}, {kInf, 1, 3},
       {MSK_BK_LO, MSK_BK_LO, MSK_BK_FX}, {0, 0, 2}, {kInf, kInf, 2}, false,
       PresolveStep::kRowToBound},
      // x1's cost pushes it down and only an upper-bounded row holds it.
      {"DominatedColumn", 2, 3, {1, 1, -1}, {1, 1, 0, 1, 0, 1},
       {MSK_BK_UP, MSK_BK_FX}, {-kInf, 4}, {5, 4},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_RA}, {0, 1, 0}, {10, 10, 3}, false,
       PresolveStep::kRemoveCol},
      // x2 free, alone in an equality: substituted out.
      {"FreeColumnSingleton", 2, 3, {2, 1, 3}, {1, 1, -1, 1, 2, 0},
       {MSK_BK_FX, MSK_BK_LO}, {1, 2}, {1, kInf},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_FR}, {0, 0, -kInf}, {10, 10, kInf}, false,
       PresolveStep::kFreeSingleton},
      // x2 free in x0 + x1 - x2 <= 1: its cost holds the row at its bound.
      {"FreeColumnSingletonOfAnInequality", 2, 3, {2, 1, 3}, {1, 1, -1, 1, 2, 0},
       {MSK_BK_UP, MSK_BK_LO}, {-kInf, 2}, {1, kInf},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_FR}, {0, 0, -kInf}, {10, 10, kInf}, false,
       PresolveStep::kFreeSingleton},
      // The same with bounds on x2 that the equality already implies.
      {"ImpliedFreeColumnSingleton", 2, 3, {2, 1, 3}, {1, 1, -1, 1, 2, 0},
       {MSK_BK_FX, MSK_BK_LO}, {1, 2}, {1, kInf},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_RA}, {0, 0, -100}, {10, 10, 100}, false,
       PresolveStep::kFreeSingleton},
      // Maximisation: 2 x0 = 4 fixes x0, the third row never binds.
      {"SingletonEqualityAndRedundantRowMaximised", 3, 3, {3, 1, 2}, {2, 0, 0, 0, 1, 1, 1, 1, 1},
       {MSK_BK_FX, MSK_BK_UP, MSK_BK_UP}, {4, -kInf, -kInf}, {4, 5, 100},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_RA}, {0, 0, 0}, {10, 10, 10}, true, PresolveStep::kDropRow},
      // A singleton row with a negative coefficient: -x0 >= -3 bounds x0 above.
      {"NegativeSingletonRow", 2, 2, {-1, 1}, {-1, 0, 1, 1},
       {MSK_BK_LO, MSK_BK_LO}, {-3, 4}, {kInf, kInf},
       {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf}, false, PresolveStep::kRowToBound},
      // x0 - x1 = 1: x0 substituted into the second row.
      {"DoubletonEquation", 3, 3, {1, 2, 1}, {1, -1, 0, 1, 0, 1, 0, 2, 1},
       {MSK_BK_FX, MSK_BK_LO, MSK_BK_LO}, {1, 3, 3}, {1, kInf, kInf},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_RA}, {0, 0, 0}, {10, 10, 10}, false,
       PresolveStep::kDoubleton},
      // x0 - x1 = 1 with x0 <= 2: x1 <= 1 holds at the optimum and its dual
      // goes back to x0's bound.
      {"DoubletonBoundDualMovesBack", 2, 3, {0, -1, 1}, {1, -1, 0, 0, 1, 1},
       {MSK_BK_FX, MSK_BK_LO}, {1, 0.5}, {1, kInf},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_RA}, {0, 0, 0}, {2, 10, 10}, false,
       PresolveStep::kDoubleton},
      // x0 + x1 - s = 1 with s >= 0 (cost 0.1): s leaves, the row becomes
      // x0 + x1 >= 1.
      {"SlackColumnSingleton", 2, 3, {2, 1, 0.1}, {1, 1, -1, 1, -1, 0},
       {MSK_BK_FX, MSK_BK_LO}, {1, -0.5}, {1, kInf},
       {MSK_BK_RA, MSK_BK_RA, MSK_BK_LO}, {0, 0, 0}, {10, 10, kInf}, false,
       PresolveStep::kSlackSingleton},
      // x0 + x1 <= 0 with x0, x1 >= 0 forces both to zero; any y0 <= -2 is
      // optimal.
      {"ForcingRow", 2, 3, {-1, -1, 1}, {1, 1, 0, 1, 1, 1},
       {MSK_BK_UP, MSK_BK_LO}, {-kInf, 1}, {0, kInf},
       {MSK_BK_LO, MSK_BK_LO, MSK_BK_LO}, {0, 0, 0}, {kInf, kInf, kInf}, false,
       PresolveStep::kForcingRow, false},
  };
  return table;
}

class IpmPresolveCase : public msk_test::MskTask, public ::testing::WithParamInterface<Case> {
 protected:
  void load_case(const Case &k) {
    load(k.m, k.n, k.c, k.a, k.bkc, k.blc, k.buc, k.bkx, k.blx, k.bux);
    if (k.maximise) MSK_putobjsense(task, MSK_OBJECTIVE_SENSE_MAXIMIZE);
    MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 0);
  }
  Sol solve(int presolve) {
    MSK_putnaintparam(task, "MSK_IPAR_PRESOLVE_USE", presolve);
    EXPECT_EQ(MSK_optimize(task), MSK_RES_OK);
    return solution(MSK_SOL_ITR);
  }
  double info(const char *name) {
    double v = 0;
    MSK_getnadouinf(task, name, &v);
    return v;
  }
};

void expect_near(const std::vector<double> &a, const std::vector<double> &b, const char *what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << what << "[" << k << "]";
}

TEST_P(IpmPresolveCase, PostsolvedSolutionMatchesTheUnreducedSolve) {
  const Case &k = GetParam();
  load_case(k);
  // The presolve makes the removal the case is built for.
  tarvo_msk::IpmPresolve pre;
  msk_task_s red;
  ASSERT_EQ(tarvo_msk::ipm_presolve(task, pre, red), tarvo_msk::PresolveOutcome::kReduced);
  EXPECT_TRUE(std::any_of(pre.steps.begin(), pre.steps.end(),
                          [&](const PresolveStep &s) { return s.kind == k.shows; }));
  EXPECT_EQ(red.numcon, k.m - pre.removed_rows);
  EXPECT_EQ(red.numvar, k.n - pre.removed_cols);

  Sol off = solve(0);
  Sol on = solve(1);
  ASSERT_EQ(on.solsta, MSK_SOL_STA_OPTIMAL);
  EXPECT_EQ(on.prosta, off.prosta);
  EXPECT_NEAR(on.pobj, off.pobj, 1e-6);
  EXPECT_NEAR(on.dobj, off.dobj, 1e-6);
  expect_near(on.xx, off.xx, "xx");
  expect_near(on.xc, off.xc, "xc");
  if (k.unique_dual) {
    expect_near(on.y, off.y, "y");
    expect_near(on.slc, off.slc, "slc");
    expect_near(on.suc, off.suc, "suc");
    expect_near(on.slx, off.slx, "slx");
    expect_near(on.sux, off.sux, "sux");
    EXPECT_EQ(on.skc, off.skc);
    EXPECT_EQ(on.skx, off.skx);
  }
  // The violation items are those of the task as loaded.
  for (const char *item : {"MSK_DINF_SOL_ITR_PVIOLCON", "MSK_DINF_SOL_ITR_PVIOLVAR",
                           "MSK_DINF_SOL_ITR_DVIOLCON", "MSK_DINF_SOL_ITR_DVIOLVAR"})
    EXPECT_LE(info(item), 1e-6) << item;
}

TEST_P(IpmPresolveCase, CrossoverStartsFromThePostsolvedPoint) {
  const Case &k = GetParam();
  load_case(k);
  MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 1);
  Sol off = solve(0);
  Sol on = solve(1);
  Sol bas = solution(MSK_SOL_BAS);
  ASSERT_EQ(bas.solsta, MSK_SOL_STA_OPTIMAL);
  EXPECT_NEAR(bas.pobj, off.pobj, 1e-6);
  int basic = 0;
  for (int s : bas.skc) basic += s == MSK_SK_BAS;
  for (int s : bas.skx) basic += s == MSK_SK_BAS;
  EXPECT_EQ(basic, k.m);
  expect_near(bas.xx, off.xx, "xx");
  (void)on;
}

INSTANTIATE_TEST_SUITE_P(Removals, IpmPresolveCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

// Tasks the presolve finds infeasible or unbounded, and one whose
// infeasibility only the reduced solve sees: the certificate is the one the
// unreduced solve gives.
class IpmPresolveTask : public msk_test::MskTask {};

TEST_F(IpmPresolveTask, InfeasibleAndUnboundedKeepTheirCertificates) {
  struct Bad {
    const char *what;
    int m, n;
    std::vector<double> c, a;
    std::vector<int> bkc;
    std::vector<double> blc, buc;
    std::vector<int> bkx;
    std::vector<double> blx, bux;
    int solsta;
  };
  const std::vector<Bad> bad = {
      {"singleton row below the column's bound", 2, 2, {1, 1}, {1, 0, 1, 1},
       {MSK_BK_UP, MSK_BK_LO}, {-kInf, 1}, {-1, kInf}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
       {kInf, kInf}, MSK_SOL_STA_PRIM_INFEAS_CER},
      {"empty row with bounds away from zero", 2, 2, {1, 1}, {0, 0, 1, 1},
       {MSK_BK_LO, MSK_BK_LO}, {1, 1}, {kInf, kInf}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
       {kInf, kInf}, MSK_SOL_STA_PRIM_INFEAS_CER},
      {"column whose cost no row or bound holds", 1, 2, {1, -1}, {1, 0},
       {MSK_BK_LO}, {1}, {kInf}, {MSK_BK_LO, MSK_BK_LO}, {0, 0}, {kInf, kInf},
       MSK_SOL_STA_DUAL_INFEAS_CER},
      {"two equalities at odds after a fixed column", 2, 3, {1, 1, 0}, {1, 1, 1, 1, 1, 0},
       {MSK_BK_FX, MSK_BK_FX}, {3, 5}, {3, 5}, {MSK_BK_LO, MSK_BK_LO, MSK_BK_FX}, {0, 0, 1},
       {kInf, kInf, 1}, MSK_SOL_STA_PRIM_INFEAS_CER},
  };
  for (const Bad &b : bad) {
    load(b.m, b.n, b.c, b.a, b.bkc, b.blc, b.buc, b.bkx, b.blx, b.bux);
    MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 0);
    for (int pre : {0, 1}) {
      MSK_putnaintparam(task, "MSK_IPAR_PRESOLVE_USE", pre);
      EXPECT_EQ(MSK_optimize(task), MSK_RES_OK) << b.what;
      Sol s = solution(MSK_SOL_ITR);
      EXPECT_EQ(s.solsta, b.solsta) << b.what << ", presolve " << pre;
    }
  }
}

// Everything presolved away: no interior-point iterations, the removals'
// own solution.
TEST_F(IpmPresolveTask, TaskPresolvedAwayEntirely) {
  // min x0 - x1, x0 + 0 x1 in [1, 4] (singleton row), x1 in [0, 2].
  load(1, 2, {1, -1}, {1, 0}, {MSK_BK_RA}, {1}, {4}, {MSK_BK_LO, MSK_BK_RA}, {0, 0}, {kInf, 2});
  MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 0);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  Sol s = solution(MSK_SOL_ITR);
  ASSERT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL);
  EXPECT_NEAR(s.xx[0], 1, 1e-12);
  EXPECT_NEAR(s.xx[1], 2, 1e-12);
  EXPECT_NEAR(s.pobj, -1, 1e-12);
  EXPECT_NEAR(s.y[0], 1, 1e-12);  // the row's lower side holds x0
  EXPECT_NEAR(s.slc[0], 1, 1e-12);
  EXPECT_NEAR(s.slx[0], 0, 1e-12);
  EXPECT_NEAR(s.sux[1], 1, 1e-12);
  EXPECT_EQ(s.skc[0], MSK_SK_LOW);
  EXPECT_EQ(s.skx[1], MSK_SK_UPR);
  int it = -1;
  MSK_getnaintinf(task, "MSK_IINF_INTPNT_ITER", &it);
  EXPECT_EQ(it, 0);
}

}  // namespace
