// Set-covering and set-partitioning rounding: the greedy cover and its
// exchanges, the snap threshold, the partitioning greedy with its repair and
// the exchange phase's list-size gate, and random covering and partitioning
// models whose every handed point is checked against the oracle.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

// Rows over 0/1 columns from sets of column indices.
std::vector<DenseRow> set_rows(int n, const std::vector<std::vector<int>> &sets, char sense) {
  std::vector<DenseRow> rows;
  for (const auto &s : sets) {
    DenseRow r{std::vector<double>(n, 0.0), sense, 1.0};
    for (int j : s) r.coef[j] = 1;
    rows.push_back(r);
  }
  return rows;
}

void covering(HeurModel &m, int n, const std::vector<std::vector<int>> &sets,
              std::vector<double> cost) {
  m.d = make_dense_mip(n, 0, 1, set_rows(n, sets, 'G'), cost);
  m.build();
  for (auto &c : m.rclass) c = 4;
  for (auto &c : m.cclass) c = 4;
  m.h.prob_class = 13;
}

void partitioning(HeurModel &m, int n, const std::vector<std::vector<int>> &sets,
                  std::vector<double> cost) {
  m.d = make_dense_mip(n, 0, 1, set_rows(n, sets, 'E'), cost);
  m.build();
  for (auto &c : m.rclass) c = 3;
  m.h.prob_class = 5;
}

double objective(const HeurModel &m, const std::vector<double> &x) {
  double f = m.d.objconst;
  for (int j = 0; j < m.d.n; ++j) f += m.d.cost[j] * x[j];
  return f;
}

std::vector<int> fractional(const std::vector<double> &x) {
  std::vector<int> l;
  for (int j = 0; j < static_cast<int>(x.size()); ++j)
    if (x[j] != std::round(x[j])) l.push_back(j);
  return l;
}

int run_cover(HeurModel &m, const std::vector<double> &x, const std::vector<int> &list, int *found,
              int extra = 0) {
  HeurWork w(m, extra);
  EXPECT_TRUE(m.scratch_clear());
  const int r = setcov_round_heu(&m.h, x.data(), static_cast<int>(list.size()), objective(m, x),
                                 m.h.feas_tol, list.empty() ? nullptr : list.data(), found,
                                 w.iwork.data(), w.dwork.data(), static_cast<int>(w.iwork.size()),
                                 static_cast<int>(w.dwork.size()));
  EXPECT_TRUE(m.scratch_clear()) << "covering left marks";
  return r;
}

int run_part(HeurModel &m, const std::vector<double> &x, const std::vector<int> &list, int *found,
             const double *x_rows = nullptr) {
  HeurWork w(m);
  EXPECT_TRUE(m.scratch_clear());
  const int r = setpar_round_heu(&m.h, x.data(), x_rows, static_cast<int>(list.size()),
                                 objective(m, x), m.h.feas_tol, list.data(), found, w.iwork.data(),
                                 w.dwork.data(), static_cast<int>(w.iwork.size()),
                                 static_cast<int>(w.dwork.size()));
  EXPECT_TRUE(m.scratch_clear()) << "partitioning left marks";
  return r;
}

TEST(HeurSetCovering, TriangleIsCoveredByTwoColumns) {
  HeurModel m;
  covering(m, 3, {{0, 1}, {1, 2}, {0, 2}}, {1, 1, 1});
  int found = 0;
  EXPECT_EQ(run_cover(m, {0.5, 0.5, 0.5}, {0, 1, 2}, &found), 0);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_DOUBLE_EQ(m.handed_obj[0], 2.0);
  m.expect_handed_feasible();
}

TEST(HeurSetCovering, RefusalsLeaveEverythingUntouched) {
  HeurModel m;
  covering(m, 3, {{0, 1}, {1, 2}, {0, 2}}, {1, 2, 1});
  int found = 0;
  // Fractional columns of different costs.
  EXPECT_EQ(run_cover(m, {0.5, 0.5, 0.5}, {0, 1, 2}, &found), 0);
  // Work too short.
  HeurWork w(m);
  const std::vector<double> x{0.5, 0.5, 0.5};
  const int list[] = {0, 2};
  EXPECT_EQ(setcov_round_heu(&m.h, x.data(), 2, 1.0, 1e-7, list, &found, w.iwork.data(),
                             w.dwork.data(), 3 * m.h.nint - 1, 100),
            0);
  EXPECT_TRUE(m.handed.empty());
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(m.scratch_clear());
}

TEST(HeurSetCovering, SnapTakesColumnsStrictlyAboveOneHalf) {
  // Column 2 lies in no listed row: the snap alone decides whether it is
  // part of the cover handed over.
  for (double v : {0.5, 0.5000001}) {
    SCOPED_TRACE(v);
    HeurModel m;
    covering(m, 3, {{0, 1}, {2}}, {1, 1, 1});
    int found = 0;
    // Row 1 is covered only by column 2; list just column 0.
    run_cover(m, {0.5, 0.5, v}, {0}, &found);
    if (v > 0.5) {
      ASSERT_EQ(m.handed.size(), 1u);
      EXPECT_EQ(m.handed[0][2], 1.0);
    } else {
      for (const auto &x : m.handed) EXPECT_NE(x[2], 0.5);
    }
    m.expect_handed_feasible();
  }
}

TEST(HeurSetCovering, ImprovementOfAnIntegralCoverDropsRedundantColumnsOnlyWithAnExchange) {
  // Incumbent {0, 1, 2}: column 3 covers all three rows, so the exchange
  // brings it in and takes the three others out.
  HeurModel m;
  covering(m, 4, {{0, 3}, {1, 3}, {2, 3}}, {1, 1, 1, 1});
  int found = 0;
  run_cover(m, {1, 1, 1, 0}, {}, &found);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{0, 0, 0, 1}));
  // A cover with one redundant column and no exchange: nothing handed over.
  HeurModel r;
  covering(r, 3, {{0, 1}, {1, 2}}, {1, 1, 1});
  run_cover(r, {1, 1, 1}, {}, &found);
  EXPECT_TRUE(r.handed.empty());
}

TEST(HeurSetPartitioning, AFailedRoundingGoesOnWithTheGeneralPath) {
  // {1,2}:3, {3}:1, {1}:1, {2,3}:2 over elements 1..3 (rows), optimum 3.
  // The greedy takes {1} and {3} and no column fits the uncovered element
  // 2, so the method itself hands nothing over; the dispatcher goes on.
  HeurModel m;
  partitioning(m, 4, {{0, 2}, {0, 3}, {1, 3}}, {3, 1, 1, 2});
  const std::vector<double> x{0.5, 0.5, 0.5, 0.5};
  int found = 0;
  EXPECT_EQ(run_part(m, x, {0, 1, 2, 3}, &found), 0);
  EXPECT_TRUE(m.handed.empty());
  HeurWork w(m);
  const std::vector<int> list{0, 1, 2, 3};
  heur_try_round_solution(&m.h, x.data(), nullptr, 4, 0, objective(m, x), 0, list.data(), &found,
                          w.iwork.data(), w.dwork.data(), static_cast<int>(w.iwork.size()),
                          static_cast<int>(w.dwork.size()), 100, -1);
  EXPECT_TRUE(m.scratch_clear());
  m.expect_handed_feasible();
  for (double f : m.handed_obj) EXPECT_GE(f, 3.0 - 1e-9);
}

TEST(HeurSetPartitioning, ExchangeRunsUpToOneHundredListColumns) {
  // Pairs of columns sharing a row, all at one half. In block mode both the
  // exchange point and the greedy point are offered (no objective test), so
  // 100 list columns offer two points and 101 only the greedy one.
  for (int nl : {100, 101}) {
    SCOPED_TRACE(nl);
    const int n = nl + (nl % 2);
    std::vector<std::vector<int>> sets;
    for (int j = 0; j + 1 < n; j += 2) sets.push_back({j, j + 1});
    HeurModel m;
    partitioning(m, n, sets, std::vector<double>(n, 1.0));
    m.h.nblocks = 1, m.h.cur_block = 0;
    std::vector<double> x(n, 0.5);
    std::vector<int> list;
    for (int j = 0; j < nl; ++j) list.push_back(j);
    if (n > nl) x[n - 1] = 0;
    int found = 0;
    run_part(m, x, list, &found);
    m.expect_handed_feasible();
    EXPECT_EQ(m.handed.size(), nl == 100 ? 2u : 1u);
    EXPECT_EQ(found, 1);
  }
}

TEST(HeurSetPartitioning, RowsListedThroughTheirSlacksAboveOneHalf) {
  // Row 1 holds no list column; it is listed (and filled by the repair) only
  // when its slack exceeds one half.
  for (double s : {0.5, 0.5000001}) {
    SCOPED_TRACE(s);
    HeurModel m;
    partitioning(m, 3, {{0, 1}, {2}}, {1, 1, 1});
    const double xr[] = {0.0, s};
    int found = 0;
    run_part(m, {0.5, 0.5, 0}, {0, 1}, &found, xr);
    m.expect_handed_feasible();
    EXPECT_EQ(m.handed.size(), s > 0.5 ? 1u : 0u);
  }
}

// Random covering and partitioning models: whatever is handed over is an
// integral, oracle-feasible point no better than the optimum.
template <class Shape>
void random_sets(Shape shape, unsigned seed, int *handed_total) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coin(0, 2), cost(1, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 4 + trial % 5, mrows = 2 + trial % 4;
    std::vector<std::vector<int>> sets(mrows);
    for (auto &s : sets) {
      for (int j = 0; j < n; ++j)
        if (coin(rng) == 0) s.push_back(j);
      if (s.empty()) s.push_back(static_cast<int>(rng() % n));
    }
    std::vector<double> c(n, 1.0);
    if (trial % 3 == 0)
      for (double &v : c) v = cost(rng);
    HeurModel m;
    shape(m, n, sets, c);
    std::vector<double> x(n);
    for (double &v : x) v = coin(rng) == 0 ? std::round(unit(rng)) : unit(rng);
    int found = 0;
    HeurWork w(m);
    int ilen = static_cast<int>(w.iwork.size()), dlen = static_cast<int>(w.dwork.size());
    heur_try_round_solution(&m.h, x.data(), nullptr, static_cast<int>(fractional(x).size()), 0,
                            objective(m, x), 0, fractional(x).data(), &found, w.iwork.data(),
                            w.dwork.data(), ilen, dlen, 100, -1);
    EXPECT_TRUE(m.scratch_clear());
    ASSERT_NO_FATAL_FAILURE(m.expect_handed_sound());
    *handed_total += static_cast<int>(m.handed.size());
  }
}

TEST(HeurSetCovering, RandomCoveringModelsAgainstTheOracle) {
  int handed = 0;
  random_sets(covering, 13, &handed);
  EXPECT_GT(handed, 30);
}

TEST(HeurSetPartitioning, RandomPartitioningModelsAgainstTheOracle) {
  int handed = 0;
  random_sets(partitioning, 5, &handed);
  EXPECT_GT(handed, 10);
}

}  // namespace
}  // namespace tarvo_test
