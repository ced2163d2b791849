// Equality-GUB rounding: the admission of its members,
// the greedy order of the literals, the swap repair, the error slot of the
// hand-over, and random GUB-shaped models against the oracle.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// Equality GUB rows over binaries from sets of columns, all rows class 3.
void gub_model(HeurModel &m, int n, const std::vector<std::vector<int>> &sets,
               std::vector<double> cost, std::vector<DenseRow> extra = {}) {
  std::vector<DenseRow> rows;
  for (const auto &s : sets) {
    DenseRow r{std::vector<double>(n, 0.0), 'E', 1.0};
    for (int j : s) r.coef[j] = 1;
    rows.push_back(r);
  }
  rows.insert(rows.end(), extra.begin(), extra.end());
  m.d = make_dense_mip(n, 0, 1, rows, cost);
  m.build();
  for (size_t i = 0; i < sets.size(); ++i) m.rclass[i] = 3;
  m.h.eq_gub_round_ok = 1;  // admitted by the search's set-up
}

int run_eq(HeurModel &m, const std::vector<double> &x, int *ret) {
  HeurWork w(m);
  EXPECT_TRUE(m.scratch_clear());
  const int r = bnb_eq_gub_round_heu(&m.h, x.data(), static_cast<int>(w.iwork.size()),
                                     static_cast<int>(w.dwork.size()), w.iwork.data(),
                                     w.dwork.data(), ret);
  EXPECT_TRUE(m.scratch_clear()) << "equality-GUB rounding left marks";
  return r;
}

TEST(HeurEqGub, MembersThatDoNotFitEndTheAttempt) {
  int ret = 0;
  // An unfixed general integer outside the admitted classes.
  HeurModel g;
  gub_model(g, 3, {{0, 1}}, {1, 2, 3}, {{{0, 1, 1}, 'L', 4}});
  g.ub[2] = g.d.ub[2] = 4, g.iub[g.col_int[2]] = 4;
  g.h.col_ub = g.ub.data();
  EXPECT_EQ(run_eq(g, {0.6, 0.4, 1}, &ret), 0);
  EXPECT_TRUE(g.handed.empty());
  g.cclass[2] = 4;  // a one-direction general integer is left to the repair
  EXPECT_EQ(run_eq(g, {0.6, 0.4, 1}, &ret), 1);
  // +1 in one equality GUB row and -1 in another of the same class.
  HeurModel s;
  gub_model(s, 3, {{0, 1}, {2}}, {1, 1, 1});
  s.d.at(1, 0) = -1, s.d.rhs[1] = 0;
  s.build();
  s.rclass[0] = s.rclass[1] = 3;
  s.h.eq_gub_round_ok = 1;
  EXPECT_EQ(run_eq(s, {0.5, 0.5, 0.5}, &ret), 0);
  // A binary without an equality GUB row.
  HeurModel n;
  n.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}});
  n.build();
  n.h.eq_gub_round_ok = 1;
  EXPECT_EQ(run_eq(n, {0.5, 0.5}, &ret), 0);
  EXPECT_TRUE(s.handed.empty() && n.handed.empty());
}

TEST(HeurEqGub, NothingRunsWithoutTheStructureFlagOrRoom) {
  HeurModel m;
  gub_model(m, 3, {{0, 1, 2}}, {1, 2, 3});
  int ret = 0;
  m.h.eq_gub_round_ok = 0;
  EXPECT_EQ(run_eq(m, {0.2, 0.3, 0.5}, &ret), 0);
  m.h.eq_gub_round_ok = 1;
  HeurWork w(m);
  const std::vector<double> x{0.2, 0.3, 0.5};
  EXPECT_EQ(bnb_eq_gub_round_heu(&m.h, x.data(), m.d.m + 3 * m.h.nint - 1, 100, w.iwork.data(),
                                 w.dwork.data(), &ret),
            0);
  EXPECT_TRUE(m.handed.empty());
}

TEST(HeurEqGub, LargestLiteralIsPickedFirst) {
  HeurModel m;
  gub_model(m, 2, {{0, 1}}, {5, 1});
  int ret = 0;
  EXPECT_EQ(run_eq(m, {0.7, 0.3}, &ret), 1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{1, 0}));
}

TEST(HeurEqGub, APointHandedOverCountsWhateverTheUpdateMakesOfIt) {
  // The rounded point (objective 5) passes the pruning bound but not the
  // incumbent (1): outside block mode it still counts as handed over; in
  // block mode only a heuristic incumbent counts.
  for (const bool block : {false, true}) {
    SCOPED_TRACE(block);
    HeurModel m;
    gub_model(m, 2, {{0, 1}}, {5, 1});
    m.h.mip_status = 3, m.h.incumbent_obj = 1;
    if (block) m.h.nblocks = 1, m.h.cur_block = 0;
    int ret = 0;
    EXPECT_EQ(run_eq(m, {0.7, 0.3}, &ret), block ? 0 : 1);
    EXPECT_EQ(m.accepted, 0);
    if (!block) {
      EXPECT_EQ(m.handed.size(), 1u);
    }
  }
}

TEST(HeurEqGub, SwapRepairCoversARowTheGreedyLeftOpen) {
  // Rows {0, 1} and {1, 2}: columns 0 and 2 cover them one by one, or
  // column 1 (at 0.9) covers both at once; either way each row is covered
  // once.
  for (const std::vector<double> &x : {std::vector<double>{0.6, 0.3, 0.5},
                                       std::vector<double>{0.1, 0.9, 0.1}}) {
    HeurModel m;
    gub_model(m, 3, {{0, 1}, {1, 2}}, {1, 1, 1});
    int ret = 0;
    EXPECT_EQ(run_eq(m, x, &ret), 1);
    m.expect_handed_feasible();
  }
  // Rows {0,1}, {1,2}, {2,3} with x favouring 1 and 2, which clash on row
  // 1: the greedy takes 1 and leaves row {2,3} to column 3; any point that
  // comes out is a partition.
  HeurModel s;
  gub_model(s, 4, {{0, 1}, {1, 2}, {2, 3}}, {1, 1, 1, 1});
  int ret = 0;
  run_eq(s, {0.2, 0.8, 0.7, 0.3}, &ret);
  s.expect_handed_feasible();
}

TEST(HeurEqGub, ErrorOfTheUpdateReachesTheCaller) {
  for (int code : {2017, 2023, 2089}) {
    HeurModel m;
    gub_model(m, 2, {{0, 1}}, {5, 1});
    m.scripted_ret = code;
    int ret = 0;
    run_eq(m, {0.7, 0.3}, &ret);
    EXPECT_EQ(ret, code);
  }
}

TEST(HeurEqGub, RandomGubModelsHandOverOnlyOracleFeasiblePoints) {
  std::mt19937 rng(151);
  std::uniform_int_distribution<int> coin(0, 2), coef(-2, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int handed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 4 + trial % 5, ng = 1 + trial % 3;
    std::vector<std::vector<int>> sets(ng);
    for (int j = 0; j < n; ++j) sets[rng() % ng].push_back(j);
    for (auto &s : sets)
      if (s.empty()) s.push_back(static_cast<int>(rng() % n));
    std::vector<DenseRow> extra;
    if (trial % 2) {
      DenseRow r{std::vector<double>(n), 'L', 2.0 + coin(rng)};
      for (double &a : r.coef) a = coin(rng) ? 1 : 0;
      extra.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    HeurModel m;
    gub_model(m, n, sets, cost, extra);
    std::vector<double> x(n);
    for (double &v : x) v = unit(rng);
    int ret = 0;
    if (m.h.eq_gub_round_ok) run_eq(m, x, &ret);
    ASSERT_NO_FATAL_FAILURE(m.expect_handed_sound());
    handed += static_cast<int>(m.handed.size());
  }
  EXPECT_GT(handed, 30);
}

}  // namespace
}  // namespace tarvo_test
