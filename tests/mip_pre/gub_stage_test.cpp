// The knapsack-GUB driver as the pass loop calls it: when it has nothing to
// do, the order of its GUB pass, an infeasible classification, and, on
// random small models of GUB, GLB, switch, cardinality and knapsack rows,
// that no integer point is lost and postsolved points meet the loaded rows.
#include <gtest/gtest.h>

#include <random>

#include "gub_family_fixture.h"
#include "foundation/lt_time.h"
#include "mip/presolve/gub/gub_driver.h"
#include "tarvo.h"

namespace {

using gubtest::Index;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// The driver with work arrays of the loop's sizes, no row-length limit.
int run_driver(MipKernel &k, int reclassify = 1, int h = -1) {
  std::vector<int> iwork(2 * (k.n + k.m) + 8);
  std::vector<double> dwork(2 * (k.n + k.m) + 8);
  return kgub::mip_gub_fixing(&k.pd, k.stack(), &k.par, &k.ps, iwork.data(), dwork.data(),
                              static_cast<int>(iwork.size()), static_cast<int>(dwork.size()),
                              reclassify, 0, 1, h);
}

TEST(GubStage, NothingToDoWithoutSetRows) {
  // No GUB, GLB-free: a knapsack row only. The driver answers 0 without
  // touching its (absent) work arrays.
  auto d = make_dense_mip(3, 0, 1, {{{2, 3, 4}, 'L', 5}});
  MipKernel k(d, std::vector<bool>(3, true));
  gubtest::classify(k);
  EXPECT_EQ(kgub::mip_gub_fixing(&k.pd, k.stack(), &k.par, &k.ps, nullptr, nullptr, 0, 0, 0, 0,
                                 1, -1),
            0);
  // A GUB row that was removed is no set row either.
  auto d2 = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{2, 3, 4}, 'L', 5}});
  MipKernel k2(d2, std::vector<bool>(3, true));
  gubtest::classify(k2);
  delete_row(0, &k2.pd, &k2.ps, 0, 0, nullptr, nullptr, nullptr, 0, "test");
  k2.rowclass[0] = RCLS_SETPACK;
  EXPECT_EQ(kgub::mip_gub_fixing(&k2.pd, k2.stack(), &k2.par, &k2.ps, nullptr, nullptr, 0, 0, 0,
                                 0, 1, -1),
            0);
  EXPECT_EQ(k2.rowclass[0], RCLS_REMOVED);
}

TEST(GubStage, ShortWorkArraysSkipTheStage) {
  auto d = make_dense_mip(3, 0, 1, {{{3, 3, 5}, 'L', 9}, {{1, 1, 0}, 'E', 1}});
  MipKernel k(d, std::vector<bool>(3, true));
  gubtest::classify(k);
  std::vector<int> iwork(3);
  std::vector<double> dwork(3);
  EXPECT_EQ(kgub::mip_gub_fixing(&k.pd, k.stack(), &k.par, &k.ps, iwork.data(), dwork.data(), 3,
                                 3, 0, 0, 1, -1),
            0);
  EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{3, 3, 5}));
}

TEST(GubStage, InfeasibleClassificationEndsTheStage) {
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 1, 1}, 'G', 4}});
  MipKernel k(d, std::vector<bool>(3, true));
  EXPECT_EQ(run_driver(k), -1);
}

TEST(GubStage, GubPassVisitsLongEqualitiesFirstThenShortRows) {
  // Rows: inequality of 5, equality of 10, inequality of 3, inequality of 3.
  std::vector<double> r5(12, 0.0), r10(12, 0.0), r3a(12, 0.0), r3b(12, 0.0);
  for (int j = 0; j < 5; ++j) r5[j] = 1;
  for (int j = 0; j < 10; ++j) r10[j + 2] = 1;
  for (int j = 0; j < 2; ++j) r3a[j] = 1, r3b[j + 5] = 1;
  auto d = make_dense_mip(12, 0, 1,
                          {{r5, 'L', 1}, {r10, 'E', 1}, {r3a, 'L', 1}, {r3b, 'L', 1}});
  MipKernel k(d, std::vector<bool>(12, true));
  gubtest::classify(k);
  Index ix(k);
  std::vector<int> order(ix.g.nsets);
  ASSERT_EQ(kgub::gub_pass_order(&k.pd, ix.g, order.data()), 4);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
}

TEST(GubStage, ReducesThroughTheKernelAndKeepsTheOptimum) {
  // 3 x0 + 3 x1 + 5 y <= 9 with x0 + x1 = 1 becomes 5 y <= 6: y's row is
  // then a bound and goes.
  auto d = make_dense_mip(3, 0, 1, {{{3, 3, 5}, 'L', 9}, {{1, 1, 0}, 'E', 1}}, {-1, -2, -3});
  MipKernel k(d, std::vector<bool>(3, true));
  const int s = run_driver(k);
  EXPECT_GE(s, 1);
  EXPECT_LE(s, 2);
  EXPECT_FALSE(k.row_on(0));
  gubtest::expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

// The time service's callback: the first call spends `burn` CPU seconds
// (so a short time limit is reached at the next check), a later call asks
// to stop when `interrupt` is set.
struct Stopper {
  int calls = 0;
  double burn = 0.0;
  bool interrupt = false;
  static int call(ZQmodel *, int, void *self) {
    auto *s = static_cast<Stopper *>(self);
    if (++s->calls == 1) {
      const lt_time t0 = lt_get_cputime();
      volatile long spins = 0;  // keeps the busy loop from being optimised away
      for (;;) {
        spins = spins + 1;
        lt_time now = lt_get_cputime();
        if (lt_get_dsec(lt_diff_time(&now, &t0)) >= s->burn) break;
      }
      return 0;
    }
    return s->interrupt ? 1 : 0;
  }
};

// 160 pairs of rows: a knapsack row 3 a + 3 b + 5 y <= 9 (even rows) and
// its equality set a + b = 1. Every knapsack row changes; the time is
// checked at rows 0 and 300.
TEST(GubStage, TimeLimitKeepsTheChangesAndInterruptStops) {
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "interrupt" : "time limit");
    const int pairs = 160, n = 3 * pairs;
    std::vector<DenseRow> rows;
    for (int i = 0; i < pairs; ++i) {
      std::vector<double> knap(n, 0.0), set(n, 0.0);
      knap[3 * i] = knap[3 * i + 1] = 3, knap[3 * i + 2] = 5;
      set[3 * i] = set[3 * i + 1] = 1;
      rows.push_back({knap, 'L', 9});
      rows.push_back({set, 'E', 1});
    }
    auto d = make_dense_mip(n, 0, 1, rows);
    MipKernel k(d, std::vector<bool>(n, true));
    int rc = 0;
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    ZQmodel *model = ZQcreateModel(env, &rc);
    Stopper stop;
    stop.burn = interrupt ? 0.0 : 0.05;
    stop.interrupt = interrupt;
    ASSERT_EQ(ZQsetCallback(model, &Stopper::call, &stop), 0);
    ASSERT_EQ(ZQsetModelDouParameter(model, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
    // Classified here: the whole-model classification with a model at hand
    // reads row-slack entries of the integer map that the fixture lacks.
    gubtest::classify(k);
    k.ps.model = model;
    k.pd.tstart = lt_get_cputime();
    k.pd.tlimit = interrupt ? -1.0 : 0.02;
    const int s = run_driver(k, 0);
    EXPECT_EQ(stop.calls, 2);
    if (interrupt) {
      EXPECT_EQ(s, kgub::KG_INTERRUPT);
    } else {
      EXPECT_GE(s, 1);
      EXPECT_LE(s, 2);
    }
    // Row 298 was reduced, row 300 was not reached.
    EXPECT_EQ(gubtest::row_coefs(k, 298)[3 * 149], 0.0);
    EXPECT_EQ(gubtest::row_coefs(k, 300)[3 * 150], 3.0);
    gubtest::expect_consistent(k);
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
}

// A random row of one of the family's shapes over n binaries.
DenseRow random_row(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> kind(0, 5), col(0, n - 1), coef(2, 7), len(2, 5);
  std::vector<double> a(n, 0.0);
  const int k = len(rng);
  for (int t = 0; t < k; ++t) a[col(rng)] = (rng() % 4 == 0) ? -1 : 1;
  int cnt = 0;
  for (double v : a) cnt += v != 0.0;
  double neg = 0;
  for (double v : a) neg += v < 0;
  switch (kind(rng)) {
    case 0: return {a, 'L', 1 - neg};                       // GUB row
    case 1: return {a, 'E', 1 - neg};                       // equality GUB row
    case 2: return {a, 'G', 1 - neg};                       // GLB row
    case 3: return {a, rng() % 2 ? 'L' : 'E', 2 - neg};     // cardinality row
    case 4: {                                               // switch row K y + sum x <= K
      int y = col(rng);
      for (double &v : a) v = std::fabs(v);
      a[y] = std::max(2, cnt - 1);
      return {a, 'L', a[y]};
    }
    default: {                                              // knapsack row
      double sum = 0;
      for (double &v : a)
        if (v != 0.0) v *= coef(rng), sum += std::fabs(v);
      return {a, 'L', std::floor(sum / 2)};
    }
  }
}

// A random model of the family's row shapes; its costs in [-5, 5].
tarvo_test::DenseMip random_model(std::mt19937 &rng, int n) {
  std::vector<DenseRow> rows;
  const int m = 3 + static_cast<int>(rng() % 4);
  for (int i = 0; i < m; ++i) rows.push_back(random_row(rng, n));
  std::vector<double> cost(n);
  for (double &c : cost) c = static_cast<double>(static_cast<int>(rng() % 11) - 5);
  return make_dense_mip(n, 0, 1, rows, cost);
}

// Every point of d meets the reduced rows of k, with its fixed columns at
// their values (a column eliminated with a row, its bounds apart, takes
// any value: the postsolve restores it from the others). A row deleted as
// redundant goes with the kernel's singleton follow-up, which may fix a
// column its rows and cost push to one bound (a dual fixing): that keeps
// the optimum, not every point. A point missed so is accepted when the
// same point with the fixed columns moved to their values is kept and, as
// it is or with the eliminated columns the postsolve gives it (a column
// substituted out through a row follows the moved one: x1 = 1 - x3 when
// x3 goes to 0), is a point of d no worse in cost.
void expect_no_point_lost(MipKernel &k, const tarvo_test::DenseMip &d) {
  const auto reduced = k.reduced();
  auto kept = [&](const std::vector<double> &x) {
    std::vector<double> y = x;
    for (int j = 0; j < d.n; ++j)
      if (!k.present(j)) {
        if (k.lb[j] == k.ub[j] && x[j] != k.lb[j]) return false;
        y[j] = 0.0;
      }
    return tarvo_test::oracle_feasible(reduced, y);
  };
  auto cost = [&](const std::vector<double> &x) {
    double c = 0.0;
    for (int j = 0; j < d.n; ++j) c += d.cost[j] * x[j];
    return d.objsense * c;
  };
  const auto lost = tarvo_test::oracle_lost_points(d, [&](const std::vector<double> &x) {
    if (kept(x)) return true;
    std::vector<double> y = x;
    bool moved = false;
    for (int j = 0; j < d.n; ++j)
      if (!k.present(j) && k.lb[j] == k.ub[j] && y[j] != k.lb[j]) y[j] = k.lb[j], moved = true;
    if (!moved || !kept(y)) return false;
    if (tarvo_test::oracle_feasible(d, y) && cost(y) <= cost(x) + 1e-9) return true;
    std::vector<double> yr(d.n, 0.0), z(d.n, 0.0);
    for (int j = 0; j < d.n; ++j)
      if (k.present(j)) yr[j] = y[j];
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, z.data(), yr.data(), &status);
    return status == 0 && tarvo_test::oracle_feasible(d, z) && cost(z) <= cost(x) + 1e-9;
  });
  EXPECT_TRUE(lost.empty()) << "first lost point " << lost.front();
}

// Every edge of cg holds at every point of d.
void expect_edges_hold(cgraph *cg, const tarvo_test::DenseMip &d) {
  const int n = d.n;
  for (const auto &x : tarvo_test::oracle_points(d))
    for (int u = 0; u < 2 * n; ++u) {
      int cnt = 0;
      cgraph_get_adj_edges(cg, u, &cnt, nullptr);
      std::vector<int> adj(cnt);
      cgraph_get_adj_edges(cg, u, &cnt, adj.data());
      const double lu = u < n ? x[u] : 1 - x[u - n];
      for (int v : adj) {
        const double lv = v < n ? x[v] : 1 - x[v - n];
        EXPECT_LT(lu + lv, 1.5) << "edge " << u << "-" << v;
      }
    }
}

// Each knapsack and plant-location row once, against one index. The
// status of the first infeasible row, else the number of rows changed.
int reduce_rows_once(MipKernel &k, Index &ix, gubtest::Work &w) {
  int changed = 0;
  for (int r = 0; r < k.m; ++r) {
    if (!k.row_on(r)) continue;
    int s = 0;
    if (k.rowclass[r] == RCLS_SWITCHK) {
      s = kgub::kgub_pre_plant(&k.pd, r, ix.g, k.stack(), &k.ps, &k.par, w.group.data(),
                               w.chg.data(), &w.nchg, w.hits.data(), w.touched.data());
    } else if (k.rowclass[r] != RCLS_SETPACK && k.rowclass[r] != RCLS_SETPACK_R) {
      s = kgub::kgub_pre(&k.pd, r, w.args(k, ix));
    }
    if (s < 0) return s;
    EXPECT_LE(s, 2);
    changed += s > 0;
    w.expect_cleared();
    gubtest::expect_consistent(k);
  }
  return changed;
}

// The row reductions on their own (the driver's kernel clean-up also makes
// dual fixings, which keep the optimum but not every point).
TEST(GubStage, RowReductionsLoseNoIntegerPoint) {
  std::mt19937 rng(64);
  int changed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const auto d = random_model(rng, 8);
    MipKernel k(d, std::vector<bool>(8, true));
    gubtest::classify(k);
    cgraph *cg = cgraph_create(8, 200);
    k.pd.cg = cg;
    Index ix(k);
    gubtest::Work w(k, ix);
    const int s = reduce_rows_once(k, ix, w);
    changed += std::max(s, 0);
    expect_no_point_lost(k, d);
    expect_edges_hold(cg, d);
    cgraph_destroy(&cg);
  }
  EXPECT_GT(changed, 20);
}

// 2 x0 + 2 x1 + 2 x3 + 2 x5 <= 4 is redundant beside x0 = x5 = 0 (the
// neighbour-row bound) and goes with its singleton follow-up: x3 is left
// in x3 <= x4 only, so a cost of x3 at or above 0 fixes it at 0 (the
// point x3 = x4 = 1 is lost, the optimum kept); a negative cost leaves it.
TEST(GubStage, RedundantRowGoesWithItsSingletonsDualFixings) {
  for (double c3 : {4.0, -4.0}) {
    SCOPED_TRACE(c3);
    const auto d = make_dense_mip(8, 0, 1,
                                  {{{-1, 0, 0, 0, 0, -1, 0, 0}, 'E', 0},
                                   {{0, 0, 0, 4, -3, 0, 0, 0}, 'L', 3},
                                   {{0, 0, 0, 0, 1, 1, 0, 2}, 'L', 2},
                                   {{2, 2, 0, 2, 0, 2, 0, 0}, 'L', 4}},
                                  {4, 3, 1, c3, -2, -4, 0, 4});
    MipKernel k(d, std::vector<bool>(8, true));
    gubtest::classify(k);
    cgraph *cg = cgraph_create(8, 200);
    k.pd.cg = cg;
    Index ix(k);
    gubtest::Work w(k, ix);
    EXPECT_GT(reduce_rows_once(k, ix, w), 0);
    EXPECT_FALSE(k.row_on(3));
    if (c3 > 0) {
      EXPECT_FALSE(k.present(3));
      EXPECT_EQ(k.ub[3], 0.0);
    } else {
      EXPECT_TRUE(k.present(3) || k.lb[3] == 1.0);
    }
    expect_no_point_lost(k, d);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    cgraph_destroy(&cg);
  }
}

// x1 + x3 + x4 - x5 = 1 needs one literal from each of the sets
// (1 - x1) + (1 - x3) <= 1 and x0 + (1 - x4) + x5 = 1: x0 goes to 0, the
// first set row becomes x1 + x3 = 1 and the row goes. Its follow-up
// substitutes x1 = 1 - x3 out through that row, and x3, now with x1's
// cost folded in and only a <= row left, goes to 0: the points with x3 = 1
// are lost, each for the point with x1 = 1 instead, which costs less.
TEST(GubStage, ForcedSetRowFollowUpSubstitutesAndFixesByCost) {
  const auto d = make_dense_mip(8, 0, 1,
                                {{{7, 0, 4, 0, 0, 0, 6, 0}, 'L', 8},
                                 {{0, 0, 1, 0, 1, 1, 0, 1}, 'L', 2},
                                 {{1, 0, 1, 1, 1, 0, 0, 3}, 'L', 3},
                                 {{1, 0, 0, 0, -1, 1, 0, 1}, 'E', 0},
                                 {{0, -1, 0, -1, 0, 0, 0, 0}, 'L', -1},
                                 {{0, 1, 0, 1, 1, -1, 0, 0}, 'E', 1}},
                                {0, -2, 1, 5, -3, 2, 5, 5});
  MipKernel k(d, std::vector<bool>(8, true));
  gubtest::classify(k);
  cgraph *cg = cgraph_create(8, 200);
  k.pd.cg = cg;
  Index ix(k);
  gubtest::Work w(k, ix);
  EXPECT_GT(reduce_rows_once(k, ix, w), 0);
  EXPECT_FALSE(k.row_on(5));
  expect_no_point_lost(k, d);
  expect_edges_hold(cg, d);
  expect_replay(k, tarvo_test::oracle_optimum(d));
  cgraph_destroy(&cg);
}

// The plant row 2 x3 + x4 + x5 <= 2 is read against the sets of x3. One
// came from -x3 + x4 + x7 >= 1 (x3 + (1 - x4) + (1 - x7) <= 1), which the
// knapsack row before it leaves as -x3 + x4 = 1 (x7 = 0), no GUB row any
// more. Read with the orientation of its new class, (1 - x3) + x4 <= 1,
// it seemed to forbid x4 beside the plant's literal and x4 was fixed at 0,
// where every point has x4 = 1.
TEST(GubStage, PlantRowReadsOnlySetsThatAreStillGubRows) {
  const auto d = make_dense_mip(8, 0, 1,
                                {{{0, 1, -1, -1, 0, 0, 1, 0}, 'L', 0},
                                 {{0, 0, 0, 2, 1, 1, 0, 0}, 'L', 2},
                                 {{1, 0, 0, 1, 0, 0, 0, 0}, 'G', 1},
                                 {{0, 1, -1, 1, 0, 0, 0, 1}, 'E', 0},
                                 {{0, -1, 1, 1, 0, 0, 1, 1}, 'L', 0},
                                 {{0, 0, 0, -1, 1, 0, 0, 1}, 'E', 1}},
                                {-5, -4, -2, -3, -1, 4, 2, 0});
  MipKernel k(d, std::vector<bool>(8, true));
  gubtest::classify(k);
  cgraph *cg = cgraph_create(8, 200);
  k.pd.cg = cg;
  Index ix(k);
  gubtest::Work w(k, ix);
  EXPECT_GE(reduce_rows_once(k, ix, w), 0);
  expect_no_point_lost(k, d);
  expect_edges_hold(cg, d);
  expect_replay(k, tarvo_test::oracle_optimum(d));
  cgraph_destroy(&cg);
}

// x1 + x2 + x3 + x5 = 2 with x2 + x3 = x1 + x5 + 1 has no integer point
// (2 x1 + 2 x5 = 1 once the set is substituted). The row, still classed as
// one of unit binaries, was read as a cardinality row over the set x1 + x5
// = 1 and deleted, and the reduced model had points.
TEST(GubStage, WeightedRowLeftByASubstitutionIsNoCardinalityRow) {
  auto d = make_dense_mip(8, 0, 1,
                          {{{0, 1, 0, -1, 1, 0, -1, 0}, 'E', -1},
                           {{0, 1, -1, -1, 0, 1, 0, 0}, 'E', -1},
                           {{1, 0, 1, 1, 0, 0, 0, 0}, 'G', 1},
                           {{0, 0, 0, 0, 0, 1, 0, 1}, 'L', 1},
                           {{0, 1, 1, 1, 0, 1, 0, 0}, 'E', 2}},
                          {1, -4, 4, 0, 1, -4, -5, -2});
  ASSERT_FALSE(tarvo_test::oracle_optimum(d).has_value());
  MipKernel k(d, std::vector<bool>(8, true));
  cgraph *cg = cgraph_create(8, 200);
  k.pd.cg = cg;
  const int s = run_driver(k);
  if (s >= 0) {
    EXPECT_FALSE(tarvo_test::oracle_optimum(k.reduced()).has_value());
  }
  cgraph_destroy(&cg);
}

// x2 + x6 + x7 = 2 is the set (1 - x2) + (1 - x6) + (1 - x7) = 1 of the
// knapsack 4 x1 + 5 x2 + 4 x6 + 4 x7 <= 8, which x2 = 1 overfills: the set
// check fixes x6 = x7 = 1, and what is left of the row, 4 x1 + 5 x2 <= 0,
// still holds x1 and x2 at 0 (with x7 <= x1 the model has no point). The
// set x7 + (1 - x1) <= 1 of x1 - x7 >= 0 has lost its 1 to x7; read from
// the class the kernel gave the row after that fixing, it seemed to have
// room for 1 - x1, the row was deleted while x1 and x2 were free, and the
// reduced model had points.
TEST(GubStage, KnapsackRowLeftBySetFixingsStillBindsItsFreeColumns) {
  auto d = make_dense_mip(8, 0, 1,
                          {{{0, -1, 0, 1, 0, 1, 0, 0}, 'E', 1},
                           {{0, 0, 1, 0, 0, 0, 1, 1}, 'E', 2},
                           {{1, 0, 0, 1, 0, 0, 0, 0}, 'E', 1},
                           {{0, 4, 5, 0, 0, 0, 4, 4}, 'L', 8},
                           {{0, 1, 0, 0, 0, 0, 0, -1}, 'G', 0}},
                          {1, 1, 1, 1, 1, 1, 1, 1});
  ASSERT_FALSE(tarvo_test::oracle_optimum(d).has_value());
  MipKernel k(d, std::vector<bool>(8, true));
  cgraph *cg = cgraph_create(8, 200);
  k.pd.cg = cg;
  const int s = run_driver(k);
  if (s >= 0) {
    EXPECT_FALSE(tarvo_test::oracle_optimum(k.reduced()).has_value());
  }
  cgraph_destroy(&cg);
}

// The whole driver: the reduced model keeps the optimum and postsolved
// points meet the loaded rows, for several objectives per model.
TEST(GubStage, DriverKeepsTheOptimumOfRandomModels) {
  std::mt19937 rng(65);
  int changed = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    auto d = random_model(rng, 8);
    for (int obj = 0; obj < 3; ++obj) {
      for (double &c : d.cost) c = static_cast<double>(static_cast<int>(rng() % 11) - 5);
      MipKernel k(d, std::vector<bool>(8, true));
      cgraph *cg = cgraph_create(8, 200);
      k.pd.cg = cg;
      const int s = run_driver(k);
      if (s < 0) {
        EXPECT_FALSE(tarvo_test::oracle_optimum(d).has_value());
      } else {
        ASSERT_LE(s, 2);
        changed += s > 0;
        gubtest::expect_consistent(k);
        expect_edges_hold(cg, d);
        expect_replay(k, tarvo_test::oracle_optimum(d));
      }
      cgraph_destroy(&cg);
    }
  }
  EXPECT_GT(changed, 50);
}

}  // namespace
