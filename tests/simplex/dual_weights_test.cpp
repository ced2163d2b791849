// Steepest-edge row weights of the dual that an update cannot carry: when
// the terms of the update nearly cancel, the row is listed and its weight is
// computed afresh from the factors of the new basis.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

// A pivot in position 0 with alpha_r = 2; row 1 has o_1 = a_1 / 2 and
// rho^2 = 4. The weight of row 1 after the update is
// w + o^2 * 4 - 2 * o * tau, from terms of size w + 4 o^2.
TEST(DualWeightsCancel, RowsWhoseUpdateCancelsAreListed) {
  pglp p;
  p.head = {0, 5, 6};
  p.colbeg = {0, 1};
  p.colind = {0};
  p.colval = {1.0};
  dual_work w;
  w.p = &p;
  w.m = 3;
  w.pivi = 0;
  w.dnormmode = DNORM_DSE;
  struct Case {
    double a1, w1, tau1;
    bool listed;
  } cases[] = {
      // o = 1000, terms 8e6: exact cancellation and a remainder of 0.01 (1e-9
      // of the terms) are both rounding noise.
      {2000.0, 4e6, 4e3, true},
      {2000.0, 4e6 + 1e-2, 4e3, true},
      // The same terms with a remainder of 1 are kept.
      {2000.0, 4e6 + 1.0, 4e3, false},
      // Small terms (0.66 here) are never listed, whatever is left of them.
      {0.4, 0.5, 1.65, false},
      // An ordinary update.
      {1.0, 5.0, 0.2, false},
  };
  for (const Case &k : cases) {
    w.aq = {2.0, k.a1, 0.0};
    w.aqind = {0, 1};
    w.aqtop = 2;
    w.tau = {0.0, k.tau1, 0.0};
    w.dnorm = {1.0, k.w1, 7.0};
    w.dnormfix.clear();
    dual_update_norms(w, 4.0);
    const bool listed = w.dnormfix.size() == 1 && w.dnormfix[0] == 1;
    EXPECT_EQ(listed, k.listed) << "a1 " << k.a1 << " w1 " << k.w1;
    EXPECT_LE(w.dnormfix.size(), 1u);
    EXPECT_GE(w.dnorm[1], 1e-8);
  }
  // Other rules keep no list.
  w.dnormmode = DNORM_MONOTONE;
  w.dnormfix.clear();
  w.aq = {2.0, 2000.0, 0.0};
  w.dnorm = {1.0, 4e6, 7.0};
  dual_update_norms(w, 4.0);
  EXPECT_TRUE(w.dnormfix.empty());
}

// Row 0 (equality): 2 x0 + 4 x1 + x2 = 5 with the singleton x1 crashed into
// position 0, row 1: x2 + x3 <= 4 on its logical. The exact weights are
// 1/16 and 1; listed positions get them back, others keep what they hold.
TEST(DualWeightsCancel, ListedRowsGetTheirExactWeights) {
  const double inf = 1e30;
  double c[] = {6, -1, 2, 1}, b[] = {5, 4}, lb[] = {0, 0, 0, 0}, ub[] = {inf, inf, inf, inf};
  double a[] = {2, 4, 1, 1, 1};
  int beg[] = {0, 1, 2, 4, 5}, len[] = {1, 1, 2, 1}, rows[] = {0, 0, 0, 1, 1};
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(ZQloadLPData(model, 2, 4, 1, 0.0, c, b, "EL", 5, beg, len, a, rows, lb, ub), 0);
  pglp *p = primal_lpini(model, &rc);
  ASSERT_NE(p, nullptr);
  dual_work w;
  w.p = p;
  ASSERT_EQ(dlpini(w, nullptr), 0);
  ASSERT_EQ(p->head[0], 1);
  ASSERT_EQ(primal_refactor(p), 0);

  struct Case {
    std::vector<int> listed;
    std::vector<double> after;
  } cases[] = {
      {{0}, {1.0 / 16, 9.0}},
      {{1}, {9.0, 1.0}},
      {{1, 0}, {1.0 / 16, 1.0}},
      {{}, {9.0, 9.0}},
  };
  for (const Case &k : cases) {
    w.dnorm = {9.0, 9.0};
    w.dnormfix = k.listed;
    dual_fix_norms(w);
    EXPECT_TRUE(w.dnormfix.empty());
    EXPECT_NEAR(w.dnorm[0], k.after[0], 1e-12);
    EXPECT_NEAR(w.dnorm[1], k.after[1], 1e-12);
    // The row of the inverse is left cleared for the next iteration.
    EXPECT_EQ(w.rhotop, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(w.rho[i], 0.0);
  }

  lu_free_svec(w.sv_a);
  lu_free_svec(w.sv_b);
  primal_freeglp(p);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// The monotone weights that the step's pass over the pivot column updates
// are those of dual_update_norms before the step, bit for bit, and the
// values and marks of the rows those of the step alone, in both scoring
// modes. Pivot row 2 (alpha_r = -0.75); row 0 gets a weight below the floor,
// row 1 keeps its own, row 3 takes rho^2 o^2, row 4 is off the column.
TEST(DualWeightsMonotone, StepCarriesTheWeightUpdateOfThePivotColumn) {
  const int m = 5;
  pglp p;
  p.head = {5, 6, 7, 8, 9};
  p.xb = {0.5, -3.0, 1.25, 2.0, 7.0};
  p.reps = 1e-7;
  dual_work base;
  base.p = &p;
  base.m = m;
  base.pivi = 2;
  base.dnormmode = DNORM_MONOTONE;
  base.lbw.assign(10, 0.0);
  base.ubw.assign(10, 1.0);
  for (int i = 0; i < m; ++i) base.bpos.push_back({0.0, 1.0});
  base.aq = {1e-6, 0.1, -0.75, 3.0, 0.0};
  base.aqind = {3, 0, 2, 1};
  base.aqtop = 4;
  base.dnorm = {1e-12, 9.0, 2.0, 0.5, 4.0};
  base.infeas.assign(m, 0.0);
  base.candpos.assign(m, -1);
  base.candlist.assign(m, 0);
  base.rowmark.assign(m, '1');
  const double rhonorm2 = 1.5, step = 0.375;
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    dual_work a = base, b = base;
    a.dpickrow = b.dpickrow = mode;
    const std::vector<double> xb0 = p.xb;
    dual_update_norms(a, rhonorm2);
    dual_step_mark_rows(a, a.aqind.data(), a.aqtop, a.aq.data(), step, a.pivi);
    const std::vector<double> xba = p.xb;
    p.xb = xb0;
    const dual_norm_step ns{b.aq[2], rhonorm2};
    dual_step_mark_rows(b, b.aqind.data(), b.aqtop, b.aq.data(), step, b.pivi, &ns);
    for (int i = 0; i < m; ++i) {
      EXPECT_EQ(bits(b.dnorm[i]), bits(a.dnorm[i])) << "row " << i;
      EXPECT_EQ(bits(p.xb[i]), bits(xba[i])) << "row " << i;
      EXPECT_EQ(bits(b.infeas[i]), bits(a.infeas[i])) << "row " << i;
      EXPECT_EQ(b.candpos[i], a.candpos[i]) << "row " << i;
      EXPECT_EQ(b.rowmark[i], a.rowmark[i]) << "row " << i;
    }
    EXPECT_EQ(b.ncinf, a.ncinf);
    EXPECT_EQ(b.cndleft, a.cndleft);
    // The cases the fixture is meant to reach.
    EXPECT_EQ(b.dnorm[0], 1.00000001);
    EXPECT_EQ(b.dnorm[1], 9.0);
    EXPECT_EQ(b.dnorm[2], std::max(1.0, rhonorm2 / (0.75 * 0.75)));
    EXPECT_EQ(b.dnorm[4], 4.0);
    EXPECT_EQ(p.xb[2], xb0[2]);
    p.xb = xb0;
  }
}

}  // namespace
