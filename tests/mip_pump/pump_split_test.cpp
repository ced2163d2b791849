// Split columns of the general-integer pump: a general integer whose target
// lies strictly inside its bounds gets a split column (its lower bound raised
// to the target), a target at a bound parks the column and gives the lower
// bound back, moving inside again re-uses the same column, and the loop's
// clean-up deletes every column. A projection onto an inside target measures
// the distance exactly, so the projected point sits on the target; random
// general-integer models solved with the pump forced on meet the brute-force
// optimum and read back as loaded.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/mixed_box_model.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"
#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

double model_lb(ZQmodel *m, int j) { return m->lb[j]; }
double model_ub(ZQmodel *m, int j) { return m->ub[j]; }

TEST_F(PumpTest, ASplitColumnIsAddedParkedAndReusedAndTheLoopDeletesIt) {
  // Two general integers in [0, 6] and a continuous column: x0 + x1 + x2 <= 20.
  load(make_dense_mip(3, 0, 6, {{{1, 1, 1}, 'L', 20}}, {1, 1, 1}, 1), "IIC");
  const int n = b_.lp.n;
  gint_split split{};
  gint_split_init(&split, b_.ip.nint);
  const int p0 = pos(0), p1 = pos(1);
  std::vector<double> xr(static_cast<size_t>(b_.ip.nint));
  xr[p0] = 3, xr[p1] = 6;
  ASSERT_EQ(split_gint_vars(&b_, &split, xr.data(), nullptr), 1);
  EXPECT_EQ(split.count, 1);  // x1 sits at its upper bound: no column
  EXPECT_EQ(model_->nvars, n + 1);
  EXPECT_EQ(split.state[p0], 1);
  EXPECT_EQ(split.state[p1], 0);
  const int col = split.entry[p0].col;
  EXPECT_EQ(col, n);
  EXPECT_EQ(model_lb(model_, 0), 3);
  EXPECT_EQ(model_ub(model_, col), 3);
  // The split column carries the negated entries of x0.
  EXPECT_EQ(model_->acol_len[col], 1);
  EXPECT_EQ(model_->acoef[model_->acol_beg[col]], -1.0);

  xr[p0] = 0;  // to its lower bound: parked
  ASSERT_EQ(split_gint_vars(&b_, &split, xr.data(), nullptr), 1);
  EXPECT_EQ(split.state[p0], -1);
  EXPECT_EQ(model_lb(model_, 0), 0);
  EXPECT_EQ(model_ub(model_, col), 0);

  xr[p0] = 5, xr[p1] = 2;  // back inside: the same column; x1 gets its own
  ASSERT_EQ(split_gint_vars(&b_, &split, xr.data(), nullptr), 1);
  EXPECT_EQ(split.count, 2);
  EXPECT_EQ(split.state[p0], 1);
  EXPECT_EQ(split.entry[p0].col, col);
  EXPECT_EQ(model_ub(model_, col), 5);
  EXPECT_EQ(model_lb(model_, 0), 5);
  EXPECT_EQ(model_lb(model_, 1), 2);

  split_delete_columns(&b_, &split);
  EXPECT_EQ(model_->nvars, n);
  EXPECT_EQ(model_lb(model_, 0), 0);
  EXPECT_EQ(model_lb(model_, 1), 0);
}

TEST_F(PumpTest, AProjectionOntoAnInsideTargetLandsOnIt) {
  // 2 x0 + x1 >= 7 with x0 general in [0, 10], x1 binary, minimised: the
  // relaxation sits at x0 = 3 (x1 = 1) or 3.5. Targets 5 and 7 are reached
  // exactly; the model keeps the split column until the loop ends, with the
  // integer column's lower bound given back after the solve.
  load(make_dense_mip(2, 0, 10, {{{2, 1}, 'G', 7}}, {1, 1}, 1), "IB");
  ZQmodel *m = model_;
  m->ub[1] = 1, b_.ub[1] = 1, b_.ip.iub[pos(1)] = 1;
  int st = 0;
  bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
  ASSERT_TRUE(st == 1 || st == 2) << st;
  const int n = b_.lp.n;
  solution sol{};
  ASSERT_EQ(solution_initialize(&sol, n, m->ncons, 0, 0), 0);
  gint_split split{};
  gint_split_init(&split, b_.ip.nint);
  fp_obj_cut oc{-1, 1e30, 0};
  std::vector<double> c(m->cost, m->cost + n), cost(static_cast<size_t>(n)), w(static_cast<size_t>(n), 1.0);
  std::vector<int> idx = {0, 1};
  for (double target : {5.0, 7.0}) {
    std::vector<double> xr(static_cast<size_t>(b_.ip.nint));
    xr[pos(0)] = target, xr[pos(1)] = 1;
    proj_args a{};
    a.xr = xr.data(), a.c = c.data(), a.nu = 1, a.alpha = 0, a.delta = 1, a.time_left = -1, a.work_limit = -1;
    a.cost = cost.data(), a.w = w.data(), a.gint = 1, a.idx = idx.data(), a.split = &split, a.objcut = &oc;
    proj_out out{};
    ASSERT_EQ(compute_new_x_install_ncost(&b_, &sol, a, &out), 0);
    EXPECT_GE(out.outcome, 0);
    EXPECT_NEAR(sol.x[0], target, 1e-7) << target;
    EXPECT_NEAR(sol.x[1], 1, 1e-7) << target;
    EXPECT_EQ(m->lb[0], 0) << target;
    EXPECT_EQ(m->nvars, n + 1) << target;
  }
  split_delete_columns(&b_, &split);
  EXPECT_EQ(m->nvars, n);
  solution_unload(&sol);
}

// Five or six general integers over three or four values, at most one
// binary and a continuous column: the pump (which needs six integer
// columns) runs its general-integer loop.
BoxModel general_box_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int ng = pick(5, 6), nb = 6 - ng + pick(0, 1), nc = 1, n = ng + nb + nc;
  BoxModel M{make_dense_mip(n, 0, 1, {}), std::string(ng, 'I') + std::string(nb, 'B') + std::string(nc, 'C')};
  DenseMip &d = M.d;
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) {
    if (M.types[j] == 'I') d.lb[j] = -pick(0, 2), d.ub[j] = d.lb[j] + pick(2, 3);
    if (M.types[j] == 'C') d.lb[j] = -1, d.ub[j] = 0.5 * pick(1, 6);
    const double step = M.types[j] == 'C' ? 0.5 : 1.0;
    point[j] = d.lb[j] + step * pick(0, static_cast<int>((d.ub[j] - d.lb[j]) / step));
  }
  add_rows_around(rng, d, point, pick(2, 3), 7, -3, 4);
  for (double &c : d.cost) c = 0.5 * pick(-8, 8);
  d.objsense = pick(0, 1) == 0 ? -1 : 1;
  return M;
}

TEST_F(EnvModelTest, RandomGeneralIntegerModelsWithThePumpForcedOnMeetTheBruteForceOptimum) {
  std::mt19937 rng(79001u);
  int feasible = 0;
  for (int t = 0; t < 30; ++t) {
    const BoxModel M = general_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    int status = 0, nvars = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t << "\n" << describe(M);
    ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &nvars);
    EXPECT_EQ(nvars, M.d.n) << "model " << t;
    for (int j = 0; j < M.d.n; ++j) {
      EXPECT_EQ(model_->lb[j], M.d.lb[j]) << "model " << t << " column " << j;
      EXPECT_EQ(model_->ub[j], M.d.ub[j]) << "model " << t << " column " << j;
    }
    feasible += opt.has_value();
    if (!opt) {
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << "model " << t << "\n" << describe(M);
      continue;
    }
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << "model " << t << "\n" << describe(M);
    EXPECT_NEAR(obj, *opt, 1e-6 * std::fmax(1.0, std::fabs(*opt))) << "model " << t << "\n" << describe(M);
    std::vector<double> x(static_cast<size_t>(M.d.n));
    ZQgetMIPPrimalSolution(model_, x.data());
    EXPECT_EQ(box_point_breach(M, x), "") << "model " << t << "\n" << describe(M);
  }
  EXPECT_GT(feasible, 15);
}

}  // namespace
}  // namespace tarvo_test
