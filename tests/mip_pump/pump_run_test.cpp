// Whole pump runs: on a loaded record the model's cut count, objective and
// basis after a run equal those before it on every way out (normal end, the
// run's own time limit, an interrupt), and so does every bound the reduced-
// cost fixing after an incumbent did not tighten for the whole search; a model left without
// two binary-range columns still gets its incumbent through the
// general-integer loop; a model quadratic in its objective alone is left
// alone, one with a convex quadratic row is pumped; through the search
// a progress callback that stops during the pump ends the solve with 2023,
// and the pump's incumbents carry source 12.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump.h"
#include "mip_pump/pump_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// Ten binaries in three knapsack rows, maximised: the root is fractional.
DenseMip multi_knapsack() {
  return make_dense_mip(10, 0, 1,
                        {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2}, 'L', 19.5},
                         {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3}, 'L', 17.5},
                         {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4}, 'L', 16.5}},
                        {9, 8, 11, 7, 9, 8, 12, 8, 7, 5}, -1);
}

struct snapshot {
  int ncuts = 0;
  std::vector<double> lb, ub, cost, mlb, mub;
  std::vector<int> ilb, iub, cbas, rbas;
  double objconst = 0;
  int basis_rc = -1;
};

snapshot take(ZQmodel *m, const bnbdata &b) {
  snapshot s;
  const int n = b.lp.n;
  ZQgetCutsInfo(m, &s.ncuts, nullptr);
  s.lb.assign(b.lb, b.lb + n), s.ub.assign(b.ub, b.ub + n);
  s.ilb.assign(b.ip.ilb, b.ip.ilb + b.ip.nint), s.iub.assign(b.ip.iub, b.ip.iub + b.ip.nint);
  s.cost.resize(static_cast<size_t>(n)), s.mlb.resize(static_cast<size_t>(n)), s.mub.resize(static_cast<size_t>(n));
  ZQgetLPData(m, nullptr, &s.objconst, s.cost.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              s.mlb.data(), s.mub.data());
  s.cbas.resize(static_cast<size_t>(n) + 1), s.rbas.resize(static_cast<size_t>(m->ncons) + 1);
  s.basis_rc = ZQgetBasis(m, s.cbas.data(), s.rbas.data());
  return s;
}

// A bound after the run is the bound before it, or a tightening that the
// reduced-cost fixing after an incumbent made for the whole search: then the
// record's bound and the model's agree on it.
void expect_same_or_fixed(const std::vector<double> &before, const std::vector<double> &after,
                          const std::vector<double> &model_after, bool lower, const char *what) {
  ASSERT_EQ(before.size(), after.size()) << what;
  for (size_t j = 0; j < before.size(); ++j) {
    if (after[j] == before[j]) continue;
    EXPECT_TRUE(lower ? after[j] > before[j] : after[j] < before[j]) << what << " column " << j;
    EXPECT_EQ(after[j], model_after[j]) << what << " column " << j;
  }
}

void expect_same_or_fixed(const std::vector<int> &before, const std::vector<int> &after, bool lower,
                          const char *what) {
  ASSERT_EQ(before.size(), after.size()) << what << ": integer positions moved";
  for (size_t p = 0; p < before.size(); ++p)
    EXPECT_TRUE(after[p] == before[p] || (lower ? after[p] > before[p] : after[p] < before[p])) << what << " " << p;
}

void expect_same(const snapshot &a, const snapshot &b, const char *what) {
  EXPECT_EQ(a.ncuts, b.ncuts) << what;
  expect_same_or_fixed(a.lb, b.lb, b.mlb, true, what);
  expect_same_or_fixed(a.ub, b.ub, b.mub, false, what);
  expect_same_or_fixed(a.ilb, b.ilb, true, what);
  expect_same_or_fixed(a.iub, b.iub, false, what);
  expect_same_or_fixed(a.mlb, b.mlb, b.lb, true, what);
  expect_same_or_fixed(a.mub, b.mub, b.ub, false, what);
  EXPECT_EQ(a.cost, b.cost) << what;
  EXPECT_EQ(a.objconst, b.objconst) << what;
  EXPECT_EQ(a.basis_rc, b.basis_rc) << what;
  EXPECT_EQ(a.cbas, b.cbas) << what;
  EXPECT_EQ(a.rbas, b.rbas) << what;
}

int stop_always(ZQmodel *, int, void *) { return 1; }

class PumpRunTest : public PumpTest {
 protected:
  // Solves the root relaxation of the loaded record; its point.
  std::vector<double> root() {
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    EXPECT_TRUE(st == 1 || st == 2) << st;
    std::vector<double> x(static_cast<size_t>(b_.lp.n));
    ZQgetPrimalSolution(model_, x.data());
    return x;
  }
  int pump(const std::vector<double> &x, double time_limit) {
    int st = 0;
    return bnb_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, time_limit, -1, -1, -1, 0, 0, nullptr, 0, nullptr);
  }
};

TEST_F(PumpRunTest, ARunGivesBackCutsBoundsObjectiveAndBasisOnEveryWayOut) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  load(multi_knapsack());
  const std::vector<double> x = root();
  const snapshot before = take(model_, b_);
  ASSERT_EQ(before.basis_rc, 0);
  EXPECT_EQ(pump(x, -1), 0);
  expect_same(before, take(model_, b_), "normal end");
  EXPECT_EQ(b_.bnb_status, 3);  // the pump found an incumbent
  EXPECT_EQ(b_.fp_active, 0);
  EXPECT_EQ(pump(x, 0.0), 0);
  expect_same(before, take(model_, b_), "own time limit");
  ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  ZQsetCallback(model_, stop_always, nullptr);
  b_.stop_flag = 0, model_->stop_flag = 0;
  EXPECT_EQ(pump(x, -1), ZQERR_USER_INTERRUPT);
  ZQsetCallback(model_, nullptr, nullptr);
  expect_same(before, take(model_, b_), "interrupt");
}

// With a row list the run cuts off each point it finds and goes on; the
// cuts go again at its end and every incumbent holds every row.
TEST_F(PumpRunTest, ARunWithARowListCutsOffItsPointsAndStillGivesEverythingBack) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  load(multi_knapsack());
  const std::vector<double> x = root();
  const snapshot before = take(model_, b_);
  const int rows[] = {0, 1, 2};
  int st = 0;
  EXPECT_EQ(bnb_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, -1, -1, -1, -1, 0, 3, rows, 0, nullptr), 0);
  expect_same(before, take(model_, b_), "row list");
  ASSERT_EQ(b_.bnb_status, 3);
  const DenseMip d = multi_knapsack();
  for (int i = 0; i < d.m; ++i) {
    double act = 0;
    for (int j = 0; j < d.n; ++j) act += d.a[static_cast<size_t>(i * d.n + j)] * b_.inc_x[j];
    EXPECT_LE(act, d.rhs[static_cast<size_t>(i)] + 1e-6) << i;
  }
}

TEST_F(PumpRunTest, WithoutTwoBinaryColumnsTheGeneralIntegerLoopFindsThePoint) {
  // General integers only: 3 x0 + 5 x1 + 4 x2 <= 17.5, maximised.
  load(make_dense_mip(3, 0, 6, {{{3, 5, 4}, 'L', 17.5}}, {4, 7, 5}, -1));
  const std::vector<double> x = root();
  const snapshot before = take(model_, b_);
  EXPECT_EQ(pump(x, -1), 0);
  expect_same(before, take(model_, b_), "general loop");
  ASSERT_EQ(b_.bnb_status, 3);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(b_.inc_x[j], std::round(b_.inc_x[j]));
  EXPECT_LE(3 * b_.inc_x[0] + 5 * b_.inc_x[1] + 4 * b_.inc_x[2], 17.5);
}

TEST_F(PumpRunTest, AQuadraticModelIsLeftAlone) {
  DenseMip d = multi_knapsack();
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  const int rows[] = {-1}, c1[] = {0}, c2[] = {0};
  const double v[] = {1.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, v), 0);
  const lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_), 0);
  loaded_ = true;
  std::vector<double> x(10, 0.5), cost(10);
  int before_cuts = 0, after_cuts = 0;
  ZQgetCutsInfo(model_, &before_cuts, nullptr);
  int st = 0;
  EXPECT_EQ(bnb_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, -1, -1, -1, -1, 0, 0, nullptr, 0, nullptr), 0);
  ZQgetCutsInfo(model_, &after_cuts, nullptr);
  EXPECT_EQ(after_cuts, before_cuts);
  EXPECT_EQ(b_.lp_solves, 0);
  EXPECT_EQ(b_.bnb_status, 0);
}

// A convex quadratic row or a cone makes the run a conic one: the
// relaxations are solved with the row or cone in place, the point the pump
// hands over holds it, and the run gives the model back its objective and
// cuts; so also with a concave quadratic objective on top (maximised), which
// stays on the model while the distance is added to its linear part. The
// three knapsacks with x0^2 + ... + x9^2 <= 4.5 on top (as a row, or as the
// cone ||x|| <= t with t <= sqrt(4.5)), maximised: the root is fractional,
// and an integer point holds the row only with at most four ones. The pump
// once returned at once on every model with a quadratic or conic part, and
// gave a point the objective of its linear part alone.
TEST_F(PumpRunTest, AConvexQuadraticRowOrConeIsPumpedAndItsPointHoldsIt) {
  enum kind { row, row_and_objective, cone };
  for (const kind k : {row, row_and_objective, cone}) {
    SCOPED_TRACE(k == row ? "quadratic row" : k == cone ? "cone" : "quadratic row and objective");
    if (loaded_) {
      bnb_unload(&b_), b_ = bnbdata{}, loaded_ = false;
      fresh_model(env_, &model_);
    }
    const DenseMip knap = multi_knapsack();
    const int n = k == cone ? 11 : 10;  // the cone's t last
    DenseMip d = make_dense_mip(n, 0, 1, {}, std::vector<double>(static_cast<size_t>(n), 0.0), -1);
    for (int i = 0; i < knap.m; ++i) {
      for (int j = 0; j < n; ++j) d.a.push_back(j < 10 ? knap.at(i, j) : 0.0);
      d.sense.push_back(knap.sense[static_cast<size_t>(i)]), d.rhs.push_back(knap.rhs[static_cast<size_t>(i)]);
      ++d.m;
    }
    for (int j = 0; j < 10; ++j) d.cost[static_cast<size_t>(j)] = knap.cost[static_cast<size_t>(j)];
    if (k == cone) {
      d.ub[10] = std::sqrt(4.5);
    } else {
      d.a.insert(d.a.end(), 10, 0.0), d.sense.push_back('L'), d.rhs.push_back(4.5), ++d.m;
    }
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, (std::string(10, 'B') + std::string(n - 10, 'C')).c_str()), 0);
    std::vector<int> rows, cols;
    std::vector<double> q;
    for (int j = 0; j < 10 && k != cone; ++j) rows.push_back(3), cols.push_back(j), q.push_back(2.0);
    for (int j = 0; j < 10 && k == row_and_objective; ++j)
      rows.push_back(-1), cols.push_back(j), q.push_back(-1.0);  // - x'x / 2 in the objective
    if (!q.empty()) {                                            // 1/2 x'Qx with Q = 2 I in the row
      ASSERT_EQ(ZQloadQCData(model_, static_cast<int>(q.size()), rows.data(), cols.data(), cols.data(),
                             q.data()),
                0);
    }
    if (k == cone) {
      const double alpha[1] = {0};
      const int beg[2] = {0, 11}, members[11] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
      ASSERT_EQ(ZQloadConeData(model_, 1, "Q", alpha, beg, members), 0);
    }
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEX, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_),
              0);
    loaded_ = true;
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    std::vector<double> x(static_cast<size_t>(n));
    ZQgetPrimalSolution(model_, x.data());
    double sq = 0;
    int frac = 0;
    for (int j = 0; j < 10; ++j) {
      const double v = x[static_cast<size_t>(j)];
      sq += v * v, frac += std::fabs(v - std::round(v)) > 1e-6;
    }
    ASSERT_LE(sq, 4.5 + 1e-5) << "the root holds the quadratic row";
    ASSERT_GT(frac, 0) << "the root is fractional";
    int before_cuts = 0, after_cuts = 0;
    ZQgetCutsInfo(model_, &before_cuts, nullptr);
    std::vector<double> cost0(static_cast<size_t>(n)), cost1(static_cast<size_t>(n));
    double c00 = 0, c01 = 0;
    ZQgetLPData(model_, nullptr, &c00, cost0.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    const int solves0 = b_.lp_solves;
    EXPECT_EQ(bnb_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, -1, -1, -1, -1, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_GT(b_.lp_solves, solves0);
    ZQgetCutsInfo(model_, &after_cuts, nullptr);
    EXPECT_EQ(after_cuts, before_cuts);
    ZQgetLPData(model_, nullptr, &c01, cost1.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    EXPECT_EQ(cost1, cost0);
    EXPECT_EQ(c01, c00);
    ASSERT_EQ(b_.bnb_status, BNB_INCUMBENT);
    double s2 = 0, lin = 0;
    for (int j = 0; j < 10; ++j) {
      EXPECT_EQ(b_.inc_x[j], std::round(b_.inc_x[j])) << j;
      s2 += b_.inc_x[j] * b_.inc_x[j];
      lin += d.cost[static_cast<size_t>(j)] * b_.inc_x[j];
    }
    EXPECT_LE(s2, 4.5);
    if (k == cone) {
      EXPECT_LE(std::sqrt(s2), b_.inc_x[10] + 1e-6);
    }
    for (int i = 0; i < 3; ++i) {
      double act = 0;
      for (int j = 0; j < 10; ++j) act += d.at(i, j) * b_.inc_x[j];
      EXPECT_LE(act, d.rhs[static_cast<size_t>(i)] + 1e-9) << "row " << i;
    }
    // The incumbent's objective is the model's, quadratic part included
    // (in the model's own sense).
    const double obj = lin - (k == row_and_objective ? s2 / 2 : 0.0);
    EXPECT_NEAR(b_.best_obj, obj, 1e-6);
  }
}

bnbdata *g_search = nullptr;  // the search the progress callback watches

int stop_in_pump(ZQmodel *, int, void *seen) {
  if (!g_search || !g_search->fp_active) return 0;
  ++*static_cast<int *>(seen);
  return 1;
}

TEST_F(PumpTest, AProgressCallbackStoppingDuringThePumpEndsTheSearchWith2023) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  load(multi_knapsack());
  int seen = 0;
  g_search = &b_;
  ZQsetCallback(model_, stop_in_pump, &seen);
  EXPECT_EQ(bnb_solve(&b_, 1), ZQERR_USER_INTERRUPT);
  EXPECT_GE(seen, 1);
  EXPECT_EQ(b_.stop_reason, 2u);
  g_search = nullptr;
  ZQsetCallback(model_, nullptr, nullptr);
}

// The host's stop that arrives while a projection runs (armed from the
// third relaxation of the run on: the first after the two warm-up ones) and
// is heard at the next search poll; the simplex's own polls are answered
// after a short pause, so that the run's stall time has passed by then.
struct late_stop {
  int base = 0;        // relaxations solved before the run
  bool armed = false;
  int heard = 0;       // stops answered
};
late_stop *g_late = nullptr;

int stop_after_warmup(ZQmodel *, int location, void *) {
  if (!g_late || !g_search || !g_search->fp_active) return 0;
  if (location == 0 || location == 1) {
    if (g_search->lp_solves - g_late->base >= 3) g_late->armed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
  }
  if (location != 5 || !g_late->armed) return 0;
  ++g_late->heard;
  return 1;
}

// A stop the host asks for is an interrupt even when the stall time has
// run out too: the run ends with 2023 and the search keeps the stop. A
// stall test that only read the clock ended such a run quietly, and the
// search went on.
TEST_F(PumpRunTest, AStopPendingWhenTheStallTimeRunsOutEndsTheRunWith2023) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  // Six binaries summing to 2.5: every relaxation is feasible, no rounding is.
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'E', 2.5}, {{1, 2, 3, 1, 2, 3}, 'L', 7.5}},
                      {1, 2, 3, 4, 5, 6}, -1));
  const std::vector<double> x = root();
  const snapshot before = take(model_, b_);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  late_stop ls;
  ls.base = b_.lp_solves;
  g_late = &ls, g_search = &b_;
  ZQsetCallback(model_, stop_after_warmup, nullptr);
  int st = 0;
  const int rc =
      bnb_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, -1, 0.001, -1, -1, 0, 0, nullptr, 0, nullptr);
  ZQsetCallback(model_, nullptr, nullptr);
  g_late = nullptr, g_search = nullptr;
  EXPECT_TRUE(ls.armed);
  EXPECT_EQ(rc, ZQERR_USER_INTERRUPT);
  EXPECT_GE(ls.heard, 1);
  EXPECT_NE(b_.stop_flag, 0);
  EXPECT_EQ(b_.bnb_status, 0);
  b_.stop_flag = 0, model_->stop_flag = 0;
  expect_same(before, take(model_, b_), "stop after the stall time");
}

// Without time events (the default mode) a run's stalls are counted in
// work: a run that has not changed the incumbent ends once its stall work is
// spent, while with time events the same stall work is not read. The stall
// test once read the wrong mode bit, so a default run had no stall limit.
TEST_F(PumpRunTest, StallsAreCountedInWorkWithoutTimeEventsAndInTimeWithThem) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'E', 2.5}, {{1, 2, 3, 1, 2, 3}, 'L', 7.5}},
                      {1, 2, 3, 4, 5, 6}, -1));
  const std::vector<double> x = root();
  const struct {
    int general_mode;
    bool short_run;
  } cases[] = {{0x2, true}, {0x0, false}};
  for (const auto &k : cases) {
    b_.general_mode = k.general_mode;
    const int solves0 = b_.lp_solves;
    int st = 0;
    EXPECT_EQ(bnb_heu_feas_pump(&b_, &st, x.data(), 0, 1, 0, -1, -1, -1, 1e-12, 0, 0, nullptr, 0,
                                nullptr),
              0);
    const int solves = b_.lp_solves - solves0;
    if (k.short_run) EXPECT_LE(solves, 4) << k.general_mode;  // warm-ups, one iteration
    else EXPECT_GT(solves, 10) << k.general_mode;
  }
}

// With an incumbent, a run from a point of the caller's is a tight start:
// it ends after its tenth iteration unless it finds a point first, while a
// run from the search's relaxation point with the cutoff far from the bound
// goes on. The rows hold no integer point (six binaries summing to 2.5),
// so no run finds one; the incumbent is the search's mark alone.
TEST_F(PumpRunTest, ARunFromAGivenPointWithAnIncumbentEndsAfterTenIterations) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'E', 2.5}, {{1, 2, 3, 1, 2, 3}, 'L', 7.5}},
                      {1, 2, 3, 4, 5, 6}, -1));
  const std::vector<double> x = root();
  for (int j = 0; j < b_.lp.n; ++j) b_.relax.x[j] = x[static_cast<size_t>(j)];
  b_.general_mode = 0;  // stalls in time, and no stall time given
  b_.bnb_status = BNB_INCUMBENT;
  b_.cutoff = -1;        // an incumbent of objective 1 (maximised)
  b_.best_bound = -100;  // far from it: no tight start by the gap
  const struct {
    bool given;
    bool short_run;
  } cases[] = {{true, true}, {false, false}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.given ? "start given" : "relaxation point");
    const int solves0 = b_.lp_solves;
    int st = 0;
    EXPECT_EQ(bnb_heu_feas_pump(&b_, &st, k.given ? x.data() : nullptr, 0, 1, 0, -1, -1, -1, -1,
                                0, 0, nullptr, 0, nullptr),
              0);
    EXPECT_EQ(b_.cutoff, -1);
    const int solves = b_.lp_solves - solves0;
    // Ten iterations with their warm-ups and extra projections (28 solves),
    // against 118 for the run that goes on.
    if (k.short_run) EXPECT_LE(solves, 40);
    else EXPECT_GT(solves, 40);
  }
}

// Relaxations the root's pumps solve, counted once each.
struct pump_solves {
  int last = -1;
  int count = 0;
};

int count_pump_solves(ZQmodel *, int, void *data) {
  auto *c = static_cast<pump_solves *>(data);
  if (g_search && g_search->fp_active && g_search->lp_solves != c->last)
    c->last = g_search->lp_solves, ++c->count;
  return 0;
}

// The root's pumps get the pump time setting as their work budget (time
// events off by default: its share of the MIP time limit, none set here).
// With no budget at all each run ends after its first projection (the
// replaced-objective heuristic's relaxation and pump, the second pump);
// with the
// budget left out the pump went on projecting a model whose every rounding
// fails until its own stall rules stopped it.
TEST_F(PumpTest, TheRootPumpsStopWhenTheirWorkBudgetIsSpent) {
  int counts[2] = {0, 0};
  const double budgets[2] = {1800, 0};
  for (int t = 0; t < 2; ++t) {
    if (loaded_) {
      bnb_unload(&b_), b_ = bnbdata{}, loaded_ = false;
      fresh_model(env_, &model_);
    }
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_FP_TIMLIM, budgets[t]);
    // Twelve binaries summing to 5.5: every relaxation is feasible, no rounding is.
    load(make_dense_mip(12, 0, 1,
                        {{std::vector<double>(12, 1.0), 'E', 5.5},
                         {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 'L', 13.5}},
                        std::vector<double>(12, 0.0), 1));
    pump_solves ps;
    g_search = &b_;
    ZQsetCallback(model_, count_pump_solves, &ps);
    bnb_solve(&b_, 1);
    ZQsetCallback(model_, nullptr, nullptr);
    g_search = nullptr;
    EXPECT_NE(b_.bnb_status, 3) << budgets[t];
    counts[t] = ps.count;
  }
  EXPECT_GT(counts[0], 50);
  EXPECT_LE(counts[1], 4);
}

}  // namespace
}  // namespace tarvo_test
