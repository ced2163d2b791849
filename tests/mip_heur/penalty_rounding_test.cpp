// Penalty rounding of binaries: the nearest-integer rounding of the listed
// columns, the penalty fill of equality rows, the incumbent margin, the
// final row test on recomputed slacks, and random penalty-shaped models
// whose every handed point is checked against the oracle.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// Runs the method the way the dispatcher does (work point at the head of
// dwork, slacks behind it); dlen < 0 takes the whole area.
int run_penalty(HeurModel &m, const std::vector<double> &x, const std::vector<int> &list,
                int *found, int dlen = -1) {
  HeurWork w(m);
  if (dlen < 0) dlen = static_cast<int>(w.dwork.size());
  EXPECT_TRUE(m.scratch_clear());
  int ret = 0;
  const int r = bnb_try_round_bin_mul_pen_prob(
      &m.h, x.data(), w.dwork.data(), static_cast<int>(list.size()), list.data(), found,
      w.iwork.data(), w.dwork.data() + m.d.n, static_cast<int>(w.iwork.size()), dlen - m.d.n, &ret);
  EXPECT_TRUE(m.scratch_clear());
  EXPECT_EQ(ret, 0);
  return r;
}

TEST(HeurPenalty, ListedColumnsGoToTheNearestIntegerHalvesAwayFromZero) {
  struct Case {
    double lb, ub, v, want;
  } cases[] = {{0, 5, 2.5, 3}, {-5, 0, -2.5, -3}, {-5, 5, -0.4, 0}, {-5, 5, 1.49, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.v);
    HeurModel m;
    m.d = make_dense_mip(1, c.lb, c.ub, {{{1}, 'L', 10}});
    m.build();
    int found = 0;
    EXPECT_EQ(run_penalty(m, {c.v}, {0}, &found), 1);
    ASSERT_EQ(m.handed.size(), 1u);
    EXPECT_EQ(m.handed[0][0], c.want);
    EXPECT_EQ(found, 1);
  }
  // Equal integer bounds win over the value.
  HeurModel m;
  m.d = make_dense_mip(1, 0, 5, {{{1}, 'L', 10}});
  m.build();
  m.ilb[0] = m.iub[0] = 4;
  int found = 0;
  run_penalty(m, {1.2}, {0}, &found);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0][0], 4);
}

// y + a p = 1 + 1.5 a with y listed at 0.6 (rounded to 1) and p a
// single-entry column: the rounding leaves a slack of 1.5 a.
void penalty_row(HeurModel &m, double a, char ptype) {
  m.d = make_dense_mip(2, 0, 10, {{{1, a}, 'E', 1 + 1.5 * a}});
  m.types = {'I', ptype};
  m.build();
}

TEST(HeurPenalty, PenaltyColumnTakesUpTheSlackOfItsEquality) {
  {  // continuous p: 1.5 zeroes the slack of 3
    HeurModel m;
    penalty_row(m, 2, 'C');
    int found = 0;
    EXPECT_EQ(run_penalty(m, {0.6, 0}, {0}, &found), 1);
    ASSERT_EQ(m.handed.size(), 1u);
    EXPECT_EQ(m.handed[0], (std::vector<double>{1, 1.5}));
  }
  {  // integer p: 2, the slack becomes -1 and only a repaired point may go
    HeurModel m;
    penalty_row(m, 2, 'I');
    int found = 0;
    run_penalty(m, {0.6, 0}, {0}, &found);
    m.expect_handed_feasible();
    for (const auto &x : m.handed) EXPECT_EQ(x[1], std::round(x[1]));
  }
}

TEST(HeurPenalty, CoefficientOfExactly1001IsNoPenaltyColumn) {
  // Work too short for the repair: only the fill can make the row hold.
  for (double a : {1.001, 1.0011}) {
    SCOPED_TRACE(a);
    HeurModel m;
    penalty_row(m, a, 'C');
    int found = 0;
    const int r = run_penalty(m, {0.6, 0}, {0}, &found, 2 * m.d.n + m.d.m);
    EXPECT_EQ(r, a > 1.001 ? 1 : 0);
    m.expect_handed_feasible();
  }
}

TEST(HeurPenalty, IncumbentMarginIsRelative) {
  for (double f : {99.999999, 99.99}) {
    SCOPED_TRACE(f);
    HeurModel m;
    m.d = make_dense_mip(1, 0, 1, {{{1}, 'L', 1}});
    m.d.objconst = f;
    m.build();
    m.h.mip_status = 3, m.h.incumbent_obj = 100;
    int found = 0;
    EXPECT_EQ(run_penalty(m, {0.3}, {0}, &found), f < 99.9999 ? 1 : 0);
    EXPECT_EQ(m.handed.size(), f < 99.9999 ? 1u : 0u);
  }
}

TEST(HeurPenalty, RowsAreTestedAtTheSearchToleranceBeforeTheHandOver) {
  // A continuous column leaves y + z <= 1 short by 5e-6, which the repair's
  // own 1e-5 tolerance accepts.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 2, {{{1, 1}, 'L', 1}});
  m.types = {'I', 'C'};
  m.build();
  int found = 0;
  EXPECT_EQ(run_penalty(m, {0.4, 1 + 5e-6}, {0}, &found), 0);
  EXPECT_TRUE(m.handed.empty());
  // Nonlinear models are left alone.
  m.h.is_nonlinear = 1;
  EXPECT_EQ(run_penalty(m, {0.4, 0.5}, {0}, &found), 0);
}

TEST(HeurPenalty, RandomPenaltyModelsHandOverOnlyOracleFeasiblePoints) {
  std::mt19937 rng(74);
  std::uniform_int_distribution<int> coef(-2, 3), coin(0, 2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int handed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int nb = 3 + trial % 3, m = 1 + trial % 3, n = nb + m;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), i == m - 1 && trial % 2 ? 'L' : 'E', 0.0};
      for (int j = 0; j < nb; ++j) r.coef[j] = coin(rng) ? coef(rng) : 0;
      r.coef[nb + i] = 2 + trial % 2;  // the penalty column of row i
      r.rhs = 2 + coef(rng);
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    HeurModel hm;
    hm.d = make_dense_mip(n, 0, 1, rows, cost);
    for (int j = nb; j < n; ++j) hm.d.lb[j] = -4, hm.d.ub[j] = 4;
    hm.build();
    hm.h.prob_class = 14;
    std::vector<double> x(n, 0.0);
    std::vector<int> list;
    for (int j = 0; j < nb; ++j) x[j] = unit(rng), list.push_back(j);
    int found = 0;
    run_penalty(hm, x, list, &found);
    ASSERT_NO_FATAL_FAILURE(hm.expect_handed_sound());
    handed += static_cast<int>(hm.handed.size());
  }
  EXPECT_GT(handed, 20);
}

}  // namespace
}  // namespace tarvo_test
