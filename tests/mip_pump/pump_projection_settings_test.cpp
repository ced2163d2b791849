// The projection's solve settings. A projection runs with the pump's own
// method and optimality tolerance and hands the search back its node method,
// its tolerance and the interior-point cap of the model; later projections
// move to the dual simplex only when the setting leaves the method open, the
// root was solved by the dual simplex and the projection took at least the
// root's simplex iterations. A leak here would run every later node solve
// with the pump's method, or pin the pump to a method it was not given.
#include <string>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"
#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct MethodCase {
  const char *what;
  int fp_method;    // the pump's method setting before the projection
  int node_method;  // method of the root solve (1 primal, 2 dual, 3 barrier)
  int ref_iter;     // simplex iterations of the root solve (-1 barrier)
  int expect;       // the setting after the projection
};

TEST_F(PumpTest, AProjectionGivesTheSearchItsSettingsBackAndSwitchesMethodOnlyByItsRule) {
  // 2 x0 + 3 x1 + 4 x2 <= 6, x0 + x1 + x2 >= 1, binaries, maximise x0 + 2 x1 + 3 x2.
  load(make_dense_mip(3, 0, 1, {{{2, 3, 4}, 'L', 6}, {{1, 1, 1}, 'G', 1}}, {1, 2, 3}, -1), "BBB");
  ZQmodel *m = model_;
  int st = 0;
  bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
  ASSERT_TRUE(st == 1 || st == 2) << st;
  const int n = b_.lp.n;
  ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_IPM_MAX_ITERATIONS, 150), 0);
  const MethodCase cases[] = {
      {"open, dual root, a projection as long as the root", 0, 2, 0, 2},
      {"open, dual root, a projection shorter than the root", 0, 2, 1000000, 0},
      {"open, primal root", 0, 1, 0, 0},
      {"open, barrier root", 0, 3, -1, 0},
      {"the primal asked for", 1, 2, 0, 1},
      {"the barrier asked for", 3, 2, 0, 3},
  };
  std::vector<double> c(m->cost, m->cost + n), cost(static_cast<size_t>(n)),
      w(static_cast<size_t>(n), 1.0);
  std::vector<int> idx = {0, 1, 2};
  for (const MethodCase &k : cases) {
    solution sol{};
    ASSERT_EQ(solution_initialize(&sol, n, m->ncons, 0, 0), 0);
    for (int j = 0; j < n; ++j) sol.x[j] = b_.relax.x ? b_.relax.x[j] : 0.0;
    std::vector<double> xr(static_cast<size_t>(b_.ip.nint), 0.0);
    xr[static_cast<size_t>(pos(2))] = 1;
    b_.fp_opt_method = k.fp_method;
    b_.node_lp_method = k.node_method;
    b_.ref_iter_sim = k.ref_iter;
    b_.reopt = 2;
    b_.lp_opttol = 1e-5;
    proj_args a{};
    a.xr = xr.data(), a.c = c.data(), a.nu = 1, a.alpha = 0, a.delta = 1, a.time_left = -1;
    a.work_limit = -1, a.cost = cost.data(), a.w = w.data(), a.idx = idx.data(), a.recompute = 1;
    proj_out out{};
    ASSERT_EQ(compute_new_x_install_ncost(&b_, &sol, a, &out), 0) << k.what;
    EXPECT_GE(out.outcome, 0) << k.what;
    EXPECT_EQ(b_.fp_opt_method, k.expect) << k.what;
    EXPECT_EQ(b_.reopt, 2) << k.what;
    EXPECT_EQ(b_.lp_opttol, 1e-5) << k.what;
    int cap = 0;
    ASSERT_EQ(ZQgetModelIntParameter(m, ZQ_IPARAM_IPM_MAX_ITERATIONS, &cap), 0);
    EXPECT_EQ(cap, 150) << k.what;
    EXPECT_EQ(m->run_settings, nullptr) << k.what;
    solution_unload(&sol);
  }
  // The pump gives the model its objective back at the end of a run.
  modify_obj(&b_, c.data(), idx.data(), 0.0);
}

// A projection stops when its time is spent: with no time left it reports
// the limit without a simplex iteration and leaves the bounds as they were;
// without a limit, or with time to spare, it solves. Before it honoured its
// time, a projection ran on to the search's own limit.
TEST_F(PumpTest, AProjectionStopsWhenTheTimeItIsGivenIsSpent) {
  load(make_dense_mip(3, 0, 1, {{{2, 3, 4}, 'L', 6}, {{1, 1, 1}, 'G', 1}}, {1, 2, 3}, -1), "BBB");
  ZQmodel *m = model_;
  int st = 0;
  bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
  ASSERT_TRUE(st == 1 || st == 2) << st;
  const int n = b_.lp.n;
  std::vector<double> c(m->cost, m->cost + n), cost(static_cast<size_t>(n)),
      w(static_cast<size_t>(n), 1.0);
  std::vector<int> idx = {0, 1, 2};
  std::vector<double> xr(static_cast<size_t>(b_.ip.nint), 0.0);
  xr[static_cast<size_t>(pos(2))] = 1;
  const std::vector<double> lb(b_.lb, b_.lb + n), ub(b_.ub, b_.ub + n);
  const struct {
    double time_left;
    bool stopped;
  } cases[] = {{0.0, true}, {-1.0, false}, {60.0, false}};
  for (const auto &k : cases) {
    for (const bool fixed : {false, true}) {
      const std::string what = std::string(fixed ? "fixed" : "distance") + " projection, " +
                               std::to_string(k.time_left) + " s left";
      solution sol{};
      ASSERT_EQ(solution_initialize(&sol, n, m->ncons, 0, 0), 0);
      for (int j = 0; j < n; ++j) sol.x[j] = b_.relax.x ? b_.relax.x[j] : 0.0;
      const double sim0 = b_.iter_sim, solves0 = b_.lp_solves;
      proj_out out{};
      if (fixed) {
        ASSERT_EQ(compute_new_x_install_cost_fixe(&b_, &sol, xr.data(), c.data(), idx.data(),
                                                  k.time_left, &out),
                  0)
            << what;
      } else {
        proj_args a{};
        a.xr = xr.data(), a.c = c.data(), a.nu = 1, a.alpha = 0, a.delta = 1;
        a.time_left = k.time_left, a.work_limit = -1, a.cost = cost.data(), a.w = w.data();
        a.idx = idx.data(), a.recompute = 1;
        ASSERT_EQ(compute_new_x_install_ncost(&b_, &sol, a, &out), 0) << what;
      }
      EXPECT_GT(b_.lp_solves, solves0) << what;
      if (k.stopped) {
        EXPECT_EQ(out.outcome, PROJ_LIMIT) << what;
        EXPECT_EQ(b_.iter_sim, sim0) << what;
      } else {
        EXPECT_GE(out.outcome, PROJ_NOTHING) << what;
      }
      std::vector<double> mlb(static_cast<size_t>(n)), mub(static_cast<size_t>(n));
      ZQgetLPData(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, mlb.data(), mub.data());
      EXPECT_EQ(mlb, lb) << what;
      EXPECT_EQ(mub, ub) << what;
      solution_unload(&sol);
    }
  }
  modify_obj(&b_, c.data(), idx.data(), 0.0);
}

// A distance objective whose weights span more than twelve decades makes the
// solve's scaling mark the model's costs badly scaled. That objective is the
// pump's: the mark leaves the projection as it came, else every later node
// solve of the search would keep off the dual simplex for a model whose own
// costs are well scaled. A mark the model had before stays.
TEST_F(PumpTest, AProjectionLeavesTheModelsCostScalingMarkAsItFoundIt) {
  load(make_dense_mip(3, 0, 1, {{{2, 3, 4}, 'L', 6}, {{1, 1, 1}, 'G', 1}}, {1, 2, 3}, -1), "BBB");
  ZQmodel *m = model_;
  int st = 0;
  bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
  ASSERT_TRUE(st == 1 || st == 2) << st;
  ASSERT_NE(m->stats, nullptr);
  const int n = b_.lp.n;
  std::vector<double> c(m->cost, m->cost + n), w(static_cast<size_t>(n), 1.0);
  std::vector<int> idx = {0, 1, 2};
  std::vector<double> xr(static_cast<size_t>(b_.ip.nint), 0.0);
  xr[static_cast<size_t>(pos(2))] = 1;
  for (const int before : {0, 0x10, 0x01}) {
    m->stats->badscale = before;
    ZQfreeSolverMemory(m);  // the solve scales a fresh copy
    // Installed as it stands: a spread of 1e15 between the weights.
    std::vector<double> cost = {1e-15, 1.0, 1.0};
    solution sol{};
    ASSERT_EQ(solution_initialize(&sol, n, m->ncons, 0, 0), 0);
    for (int j = 0; j < n; ++j) sol.x[j] = b_.relax.x ? b_.relax.x[j] : 0.0;
    proj_args a{};
    a.xr = xr.data(), a.c = c.data(), a.nu = 1, a.alpha = 0, a.delta = 1, a.time_left = -1;
    a.work_limit = -1, a.cost = cost.data(), a.w = w.data(), a.idx = idx.data(), a.recompute = 0;
    proj_out out{};
    ASSERT_EQ(compute_new_x_install_ncost(&b_, &sol, a, &out), 0) << before;
    EXPECT_GE(out.outcome, 0) << before;
    EXPECT_EQ(m->stats->badscale & 0x10, before & 0x10) << before;
    EXPECT_EQ(m->stats->badscale & 0x01, before & 0x01) << before;
    solution_unload(&sol);
  }
  modify_obj(&b_, c.data(), idx.data(), 0.0);
}

}  // namespace
}  // namespace tarvo_test
