// Point services beside the local solve: the linearisation that writes the
// tangent into the stored coefficients, the dual objective's bound term,
// and the row-violation measure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nlp/nlp.h"
#include "nlp/nlp_fixture.h"
#include "tarvo.h"

namespace {

using namespace nlp_test;

double coef(const ZQmodel *m, int row, int col) {
  for (int k = m->acol_beg[col]; k < m->acol_beg[col] + m->acol_len[col]; ++k)
    if (m->arow[k] == row) return m->acoef[k];
  return NAN;
}

TEST(NlpLinearize, WritesTheTangentIntoObjectiveAndNonlinearElements) {
  const auto c = classics()[1];  // HS71: every entry nonlinear
  NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
  ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
  const double x[4] = {1, 2, 3, 4};
  std::vector<double> d(4);
  std::vector<int> cols(4);
  int errors = -1, count = 0;
  double largest = 0;
  ASSERT_EQ(0, ZQupdateNLPelements(fx.model, x, nullptr, &errors, d.data(), cols.data(),
                                   &largest, &count));
  EXPECT_EQ(0, errors);
  const double obj[4] = {28, 4, 5, 6}, row0[4] = {24, 12, 8, 6}, row1[4] = {2, 4, 6, 8};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(obj[j], fx.model->cost[j], 1e-6) << j;
    EXPECT_NEAR(row0[j], coef(fx.model, 0, j), 1e-6) << j;
    EXPECT_NEAR(row1[j], coef(fx.model, 1, j), 1e-6) << j;
  }
  EXPECT_NEAR(28.0, largest, 1e-6);
  EXPECT_EQ(12, count);
  EXPECT_EQ(count, count_zero_direc(fx.model, x, &errors));
}

TEST(NlpLinearize, QuadraticModelsAreLeftAlone) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  double cost[2] = {1, 1}, rhs[1] = {1}, a[2] = {1, 1}, lb[2] = {0, 0}, ub[2] = {5, 5};
  int beg[3] = {0, 1, 2}, len[2] = {1, 1}, rows[2] = {0, 0};
  char type[2] = "G";
  ASSERT_EQ(0, ZQloadLPData(m, 1, 2, 1, 0, cost, rhs, type, 2, beg, len, a, rows, lb, ub));
  int qr[1] = {-1}, q1[1] = {0}, q2[1] = {0};
  double qv[1] = {2};
  ASSERT_EQ(0, ZQloadQCData(m, 1, qr, q1, q2, qv));
  double x[2] = {3, 3}, d[2];
  int c[2], errors = 0;
  EXPECT_EQ(0, ZQupdateNLPelements(m, x, nullptr, &errors, d, c, nullptr, nullptr));
  EXPECT_EQ(1.0, m->cost[0]);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

// Every finite bound enters the dual objective: min x with x >= 1 and the
// reduced cost 1 at x = 1 gives 1 (and the maximisation mirror at the upper
// bound gives -1).
TEST(NlpDualObjective, EveryFiniteBoundCounts) {
  struct Case {
    int sense;
    double lb, ub, d, want;
  } cases[] = {{1, 1, 1e30, 1, 1}, {-1, -1e30, -1, 1, -1}, {1, 1, 10, -1, -10},
               {1, 1, 10, 0, 0}};
  for (const Case &k : cases) {
    int err = 0;
    ZQenv *env = ZQcreateEnv(&err, nullptr);
    ZQmodel *m = ZQcreateModel(env, &err);
    double cost[1] = {1}, lb[1] = {k.lb}, ub[1] = {k.ub};
    int beg[2] = {0, 0}, len[1] = {0};
    ASSERT_EQ(0, ZQloadLPData(m, 0, 1, k.sense, 0, cost, nullptr, nullptr, 0, beg, len, nullptr,
                              nullptr, lb, ub));
    double x[1] = {0}, d[1] = {k.d};
    int errors = 0;
    EXPECT_DOUBLE_EQ(k.want, ZQcalDualObjective(m, x, nullptr, d, &errors)) << k.lb;
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
}

TEST(NlpViolation, LargestViolationAndCountBySense) {
  const auto c = classics()[1];
  NlpFixture fx(c.n, {'E', 'L', 'G', 'N'}, {0, 0, 0, 0}, c.lb, c.ub, 1, c.f);
  ZQsetModelDouParameter(fx.model, ZQ_DPARAM_NLP_FEASTOL, 1e-3);
  struct Case {
    std::vector<double> slacks;
    double largest;
    int count;
  } cases[] = {{{-2e-3, 0.5, -0.5, -9}, 2e-3, 1},   // E by |s|; L, G satisfied; N skipped
               {{0, -0.25, 0.75, 9}, 0.75, 2},      // L by -s, G by s
               {{5e-4, -5e-4, 5e-4, 0}, 5e-4, 0}};  // within the tolerance
  for (const Case &k : cases) {
    int count = -1;
    EXPECT_DOUBLE_EQ(k.largest, do_slack_feas2(fx.model, k.slacks.data(), &count));
    EXPECT_EQ(k.count, count);
  }
}

// Quadratic rows and objective (one triangle stored): the row with the
// single entry (1, 1, 2) at x1 = 5 loses 25 from b - a'x; the objective entry
// (0, 1, 1) at x = (2, 5) adds 10; without an evaluation callback nothing
// else is asked.
TEST(NlpPointEval, QuadraticRowsAndObjective) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  double cost[2] = {1, 1}, rhs[2] = {20, 7}, a[2] = {1, 2}, lb[2] = {-9, -9}, ub[2] = {9, 9};
  int beg[3] = {0, 1, 2}, len[2] = {1, 1}, rows[2] = {0, 1};
  char type[3] = "LL";
  ASSERT_EQ(0, ZQloadLPData(m, 2, 2, 1, 0.5, cost, rhs, type, 2, beg, len, a, rows, lb, ub));
  int qr[2] = {-1, 1}, q1[2] = {0, 1}, q2[2] = {1, 1};
  double qv[2] = {1, 2};
  ASSERT_EQ(0, ZQloadQCData(m, 2, qr, q1, q2, qv));
  const double x[2] = {2, 5};
  double s[2];
  int errors = -1;
  ZQcalSlacks(m, x, s, &errors, 0, 0);
  EXPECT_EQ(0, errors);
  EXPECT_DOUBLE_EQ(20 - 2, s[0]);
  EXPECT_DOUBLE_EQ(7 - 10 - 25, s[1]);
  EXPECT_DOUBLE_EQ(0.5 + 7 + 10, ZQcalObjective(m, x, &errors));
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

}  // namespace
