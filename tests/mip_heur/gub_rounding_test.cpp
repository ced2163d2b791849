// GUB rounding with semi-free repair and its pieces: admission and give-ups,
// the improvement of an integral point, the absorption by single columns of
// equality rows (never a fractional integer), the member tests and switch
// prices, the semi-free repair, the size limit of double switches, and
// random GUB models through the dispatcher against the oracle.
#include <random>

#include "mip/heur/heur_gub_round.h"
#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// GUB rows (class 3, 'E' or 'L' with rhs 1) over the given sets plus extra rows.
void gub_rows(HeurModel &m, int n, const std::vector<std::vector<int>> &sets, char sense,
              std::vector<double> cost, std::vector<DenseRow> extra = {}) {
  std::vector<DenseRow> rows;
  for (const auto &s : sets) {
    DenseRow r{std::vector<double>(n, 0.0), sense, 1.0};
    for (int j : s) r.coef[j] = 1;
    rows.push_back(r);
  }
  rows.insert(rows.end(), extra.begin(), extra.end());
  m.d = make_dense_mip(n, 0, 1, rows, cost);
  m.build();
  for (size_t i = 0; i < sets.size(); ++i) m.rclass[i] = 3;
  m.h.gub_disjoint = 1;
}

int run_gub(HeurModel &m, const std::vector<double> &x, const std::vector<int> &list, int mode,
            int *found, int *ret, int dlen = -1) {
  HeurWork w(m);
  if (dlen < 0) dlen = static_cast<int>(w.dwork.size());
  double obj = m.d.objconst;
  for (int j = 0; j < m.d.n; ++j) obj += m.d.cost[j] * x[j];
  EXPECT_TRUE(m.scratch_clear());
  const int r = try_gub_semi_round(&m.h, x.data(), nullptr, static_cast<int>(list.size()), obj,
                                   m.h.feas_tol, list.empty() ? nullptr : list.data(), found,
                                   w.iwork.data(), static_cast<int>(w.iwork.size()), w.dwork.data(),
                                   dlen, ret, mode);
  EXPECT_TRUE(m.scratch_clear()) << "GUB rounding left marks";
  return r;
}

TEST(HeurGubRound, RoundsOneMemberPerRow) {
  HeurModel m;
  gub_rows(m, 4, {{0, 1}, {2, 3}}, 'E', {3, 1, 2, 5});
  int found = 0, ret = 0;
  EXPECT_EQ(run_gub(m, {0.5, 0.5, 0.4, 0.6}, {0, 1, 2, 3}, 0, &found, &ret), 1);
  EXPECT_EQ(found, 1);
  m.expect_handed_feasible();
}

TEST(HeurGubRound, AdmissionAndGiveUps) {
  HeurModel m;
  gub_rows(m, 3, {{0, 1}, {0, 2}}, 'E', {1, 1, 1});
  int found = 0, ret = 0;
  // Column 0 lies in two GUB rows.
  EXPECT_EQ(run_gub(m, {0.5, 0.5, 0.5}, {0, 1, 2}, 0, &found, &ret), 0);
  // Work exactly ncols + 2 nlist + nrows long: nothing runs.
  HeurModel a;
  gub_rows(a, 2, {{0, 1}}, 'E', {1, 2});
  EXPECT_EQ(run_gub(a, {0.5, 0.5}, {0, 1}, 0, &found, &ret, 2 + 4 + 1), 0);
  EXPECT_TRUE(a.handed.empty());
  // Mode 1: a column in an equality outside its GUB row gives up.
  HeurModel b;
  gub_rows(b, 3, {{0, 1}}, 'L', {1, 2, 1}, {{{1, 0, 1}, 'E', 1}});
  EXPECT_EQ(run_gub(b, {0.5, 0.5, 0.5}, {0, 1}, 1, &found, &ret), 0);
  EXPECT_EQ(found, 0);
}

TEST(HeurGubRound, IntegralPointIsImprovedAndHandedOverWithoutIncumbentTest) {
  // x0 + x1 <= 1 with costs -1, -3: with an empty list the integral point
  // goes straight to the tail and is handed over without a comparison with
  // the (better) incumbent; the update itself then judges it.
  HeurModel m;
  gub_rows(m, 2, {{0, 1}}, 'L', {-1, -3});
  m.h.mip_status = 3, m.h.incumbent_obj = -100;
  int found = 0, ret = 0;
  run_gub(m, {1, 0}, {}, 0, &found, &ret);
  ASSERT_EQ(m.handed.size(), 1u);
  m.expect_handed_feasible();
}

TEST(HeurGubRound, AbsorberTakesOnlyAFeasibleWholeValue) {
  // x0 + x1 = 1 (GUB) and x0 + 2 x1 + y = c with y single in that row.
  struct Case {
    char ytype;
    double rhs;
    bool handed;
  } cases[] = {
      {'C', 2.5, true},   // y = 1.5 (continuous, unrounded)
      {'I', 2.5, false},  // y would be 1.5: no fractional integer is handed over
      {'I', 3, true},     // y = 2
      {'C', 7, false},    // y = 6 beyond its bound 5
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.ytype << " " << c.rhs);
    HeurModel m;
    m.d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'E', 1}, {{1, 2, 1}, 'E', c.rhs}}, {1, 0, 0});
    m.d.ub[2] = 5;
    m.types = {'I', 'I', c.ytype};
    m.build();
    m.rclass[0] = 3;
    m.h.gub_disjoint = 1;
    int found = 0, ret = 0;
    run_gub(m, {0.5, 0.5, 1.0}, {0, 1}, 0, &found, &ret);
    EXPECT_EQ(!m.handed.empty(), c.handed);
    m.expect_handed_feasible();
  }
}

TEST(HeurGubRound, MemberTestsAndSwitchPrices) {
  HeurModel m;
  gub_rows(m, 3, {{0, 1, 2}}, 'E', {1, 2, 3});
  for (int j = 0; j < 3; ++j) m.cflags[j] |= 0x2;
  std::vector<double> p{0.0, 0.5, 0.5};
  std::vector<double> s = m.slacks_of(p);
  // A literal of exactly one half passes the test and is never a partner.
  EXPECT_EQ(test_if_round_up_gub_eq(&m.h, 1, p.data(), s.data(), 1e-7), 1);
  EXPECT_EQ(heur_gub_partner(&m.h, 0, 0, p.data()), -1);
  // Switch pricing leaves point and objective as found.
  std::vector<double> q{0.0, 1.0, 0.0};
  s = m.slacks_of(q);
  double obj = 2.0;
  const double price = cal_cost_go_swith_to_j(&m.h, 0, q.data(), s.data(), &obj, 1e-7);
  EXPECT_DOUBLE_EQ(price, 1.0 - 2.0);
  EXPECT_EQ(q, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(obj, 2.0);
  EXPECT_EQ(go_swith_to_j(&m.h, 0, q.data(), s.data(), &obj, 1e-7), 1);
  EXPECT_EQ(q, (std::vector<double>{1, 0, 0}));
  EXPECT_DOUBLE_EQ(obj, 1.0);
  // A GUB inequality or another equality forbids the move to one.
  HeurModel l;
  gub_rows(l, 2, {{0, 1}}, 'L', {1, 1});
  std::vector<double> z{0, 0};
  auto sz = l.slacks_of(z);
  EXPECT_EQ(test_if_round_up_gub_eq(&l.h, 0, z.data(), sz.data(), 1e-7), 0);
}

TEST(HeurGubRound, OnePerRowSelectionImprovesAroundTheListedColumns) {
  // GUB row x0 + x1 <= 1 and the semi-free row x0 + x2 + x3 <= 1; every
  // column decreases freely. With both literals at zero the improvement
  // lowers x3 (cost +1), and along the row it loosened it raises x2, not
  // the listed x0: the selection then sets x1 (larger in x) to one and the
  // point meets both rows.
  HeurModel m;
  gub_rows(m, 4, {{0, 1}}, 'L', {-1, 0, -1, 1}, {{{1, 0, 1, 1}, 'L', 1}});
  m.rflags[1] |= 0x2000;
  for (int j = 0; j < 4; ++j) m.cclass[j] = 3;
  int found = 0, ret = 0;
  EXPECT_EQ(run_gub(m, {0.4, 0.6, 0, 1}, {0, 1}, 0, &found, &ret), 1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{0, 1, 1, 0}));
}

TEST(HeurGubRound, SemiFreeRepairRefusesAViolatedEquality) {
  HeurModel m;
  m.d = make_dense_mip(2, 0, 3, {{{1, 1}, 'E', 2}});
  m.build();
  m.cclass[0] = 4;
  std::vector<double> p{0, 0};
  auto s = m.slacks_of(p);
  double obj = 0;
  EXPECT_EQ(set_semi_free_rows(&m.h, &obj, p.data(), s.data(), 1e-7), 0);
  // The same shortfall in an inequality is repaired by the class-4 column.
  HeurModel g;
  g.d = make_dense_mip(2, 0, 3, {{{1, 1}, 'G', 2}});
  g.build();
  g.cclass[0] = 4;
  auto sg = g.slacks_of(p);
  EXPECT_EQ(set_semi_free_rows(&g.h, &obj, p.data(), sg.data(), 1e-7), 1);
  EXPECT_EQ(p[0], 2);
}

TEST(HeurGubRound, DoubleSwitchesOnlyInRowsOfAtMostFiveMembers) {
  // GUB row over n members at equality, the member at one is expensive; a
  // semi-free row holds a slack column so the switch is priced.
  for (int n : {5, 6}) {
    SCOPED_TRACE(n);
    std::vector<int> set;
    for (int j = 0; j < n; ++j) set.push_back(j);
    std::vector<double> cost(n + 1, 1.0);
    cost[0] = 10;
    std::vector<DenseRow> extra{{std::vector<double>(n + 1, 0.0), 'L', 5}};
    extra[0].coef[0] = 1, extra[0].coef[n] = 1;
    HeurModel m;
    gub_rows(m, n + 1, {set}, 'E', cost, extra);
    m.d.ub[n] = 5;
    m.build();
    m.rclass[0] = 3;
    m.rflags[1] |= 0x2000;
    m.h.gub_disjoint = 1;
    std::vector<double> p(n + 1, 0.0);
    p[0] = 1;
    auto s = m.slacks_of(p);
    double obj = 10;
    std::vector<unsigned char> cand(64 * sizeof(heur_triple));
    const int r = try_improve_obj_use_gubs(&m.h, p.data(), s.data(), &obj, m.h.int_work,
                                           m.h.int_work2, 0.1, 1e-7, cand.data(), 64);
    EXPECT_EQ(r, n <= 5 ? 1 : 0);
    EXPECT_TRUE(m.scratch_clear());
  }
}

TEST(HeurGubRound, RandomGubModelsThroughTheDispatcher) {
  // Each model runs twice: with the GUB row of every binary listed by the
  // set-up and with the dispatcher reading it from the row classes; both
  // must hand over the same points.
  std::mt19937 rng(111);
  std::uniform_int_distribution<int> coin(0, 2), coef(-2, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int handed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 4 + trial % 5, ng = 1 + trial % 3;
    std::vector<std::vector<int>> sets(ng);
    for (int j = 0; j < n; ++j) sets[rng() % ng].push_back(j);
    std::vector<DenseRow> extra;
    for (int e = 0; e < trial % 3; ++e) {
      DenseRow r{std::vector<double>(n), "LG"[coin(rng) % 2], 1.0 + coin(rng)};
      for (double &a : r.coef) a = coin(rng) ? 1 : 0;
      extra.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    std::vector<int> flagged(n);
    for (int j = 0; j < n; ++j) flagged[j] = coin(rng) == 0;
    std::vector<double> x(n);
    std::vector<int> list;
    for (int j = 0; j < n; ++j) {
      x[j] = coin(rng) == 0 ? 0.0 : unit(rng);
      if (x[j] != 0.0) list.push_back(j);
    }
    double obj = 0;
    for (int j = 0; j < n; ++j) obj += cost[j] * x[j];
    std::vector<std::vector<std::vector<double>>> handed_by_way;
    for (const bool listed : {true, false}) {
      HeurModel m;
      gub_rows(m, n, sets, trial % 2 ? 'E' : 'L', cost, extra);
      if (listed) {
        m.col_gub.assign(n + m.d.m, 0);
        for (int g = 0; g < ng; ++g)
          for (int j : sets[g]) m.col_gub[j] = g + 1;
      }
      for (int j = 0; j < n; ++j)
        if (flagged[j]) m.cflags[j] |= 0x2;
      m.fill();
      m.h.gub_disjoint = 1;
      HeurWork w(m);
      int found = 0;
      heur_try_round_solution(&m.h, x.data(), nullptr, static_cast<int>(list.size()), 0, obj, 0,
                              list.data(), &found, w.iwork.data(), w.dwork.data(),
                              static_cast<int>(w.iwork.size()), static_cast<int>(w.dwork.size()),
                              100, -1);
      EXPECT_TRUE(m.scratch_clear());
      ASSERT_NO_FATAL_FAILURE(m.expect_handed_sound());
      handed_by_way.push_back(m.handed);
      if (listed) handed += static_cast<int>(m.handed.size());
    }
    EXPECT_EQ(handed_by_way[0], handed_by_way[1]);
  }
  EXPECT_GT(handed, 30);
}

}  // namespace
}  // namespace tarvo_test
