// The one-GUB rounding program and its GUB member switches: fixed points
// are reported exactly when they hold, a fractional equality singleton ends
// the program, a GUB row holding a fixed member keeps the others off and two
// such members end it, an equality GUB row swaps to its cheaper member, the
// double switch is judged once in minimising form (a maximisation model is
// not pushed the wrong way) and undone when the slack column cannot absorb
// the row; on random GUB models every reported point is integral, holds
// every row and bound, and its slacks are rhs - A x.
#include <random>

#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround_moves.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

int run_onegub(RoundRecord &r) {
  round_ctx c = r.ctx();
  const int got = try_get_mip_sol_onegub_round_prg(c, r.colstate.data(), r.rowstate.data());
  EXPECT_TRUE(r.scratch_clear());
  return got;
}

std::vector<double> point(RoundRecord &r) {
  const round_ctx c = r.ctx();
  return std::vector<double>(c.x, c.x + r.k.n);
}

void expect_slacks_recomputed(RoundRecord &r) {
  const round_ctx c = r.ctx();
  for (int i = 0; i < r.k.m; ++i) {
    double act = 0;
    for (int j = 0; j < r.k.n; ++j) act += r.k.d.at(i, j) * c.x[j];
    EXPECT_NEAR(c.resid[i], r.k.rhs[i] - act, 1e-9) << "row " << i;
  }
}

void fix_col(RoundRecord &r, int j, double v) { r.k.lb[j] = r.k.ub[j] = v; }

TEST(PreroundOneGub, FixedPointsAndSingletonEqualities) {
  // Every column fixed: reported exactly when the rows hold there.
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}});
  RoundRecord r(d, {true, true});
  r.set_row_classes({RCLS_SETPACK});
  fix_col(r, 0, 1), fix_col(r, 1, 0);
  EXPECT_EQ(run_onegub(r), 1);
  EXPECT_EQ(point(r), (std::vector<double>{1, 0}));
  expect_slacks_recomputed(r);
  fix_col(r, 1, 1);
  EXPECT_EQ(run_onegub(r), 0);
  // 2x = 5 asks 2.5 of an integer column; 2x = 6 fixes it at 3.
  DenseMip s = make_dense_mip(2, 0, 5, {{{2, 0}, 'E', 5}, {{1, 1}, 'L', 6}});
  RoundRecord q(s, {true, true});
  q.set_row_classes({RCLS_SINGLETON, RCLS_MIXED});
  EXPECT_EQ(run_onegub(q), 0);
  q.k.rhs[0] = 6;
  ASSERT_EQ(run_onegub(q), 1);
  EXPECT_EQ(point(q)[0], 3.0);
  q.k.rhs[0] = 10;  // the upper bound itself is taken
  ASSERT_EQ(run_onegub(q), 1);
  EXPECT_EQ(point(q)[0], 5.0);
  q.k.rhs[0] = 12;  // beyond it: no point
  EXPECT_EQ(run_onegub(q), 0);
}

TEST(PreroundOneGub, FixedOccupantKeepsTheOtherMembersOff) {
  // x0 + x1 + x2 <= 1 with x0 fixed at 1; x1 and x2 would pay to be on.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}}, {0, -3, -2});
  RoundRecord r(d, {true, true, true});
  r.set_row_classes({RCLS_SETPACK});
  fix_col(r, 0, 1);
  ASSERT_EQ(run_onegub(r), 1);
  EXPECT_EQ(point(r), (std::vector<double>{1, 0, 0}));
  fix_col(r, 1, 1);  // a second occupant
  EXPECT_EQ(run_onegub(r), 0);
}

TEST(PreroundOneGub, EqualityGubSwapsToTheCheaperMemberInEitherSense) {
  // x0 + x1 = 1; the G row x0 >= 0 gives x0 a down-lock, so it is chosen
  // first; the swap then puts the cheaper x1 on. Maximising the negated
  // costs asks the same.
  for (int sense : {1, -1}) {
    DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'E', 1}, {{1, 0}, 'G', 0}},
                                {5.0 * sense, 2.0 * sense}, sense);
    RoundRecord r(d, {true, true});
    r.set_row_classes({RCLS_SETPACK, RCLS_MIXED});
    r.set_col_classes({6, 6});
    ASSERT_EQ(run_onegub(r), 1) << "sense " << sense;
    EXPECT_EQ(point(r), (std::vector<double>{0, 1})) << "sense " << sense;
    expect_slacks_recomputed(r);
  }
}

TEST(PreroundOneGub, DoubleSwitchIsJudgedOnceInMinimisingForm) {
  // Member 0 on, member 1 off in x0 + x1 <= 1; row 1: x1 - s <= 0 links the
  // slack column s (col 2, cost 0) that absorbs x1 going on.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, -1}, 'L', 0}}, {-5, -2, 0}, -1);
  RoundRecord r(d, {true, true, false});
  r.set_row_classes({RCLS_SETPACK, RCLS_MIXED});
  round_ctx c = r.ctx();
  const std::vector<double> lo = r.k.lb, up = r.k.ub;
  std::vector<int> slackcol{0, 3};
  // The maximising model's costs in minimising form: member 0 costs 5,
  // member 1 costs 2, so switching 0 off and 1 on saves 3.
  const std::vector<double> mincost{5, 2, 0};
  auto start = [&] {
    c.x[0] = 1, c.x[1] = 0, c.x[2] = 0;
    round_residuals(c, c.resid);
  };
  start();
  ASSERT_EQ(switch_gub_vars_set_feas(c, 0, 1, slackcol.data(), 1e-7, 1e-6, mincost.data(), lo.data(), up.data()),
            1);
  EXPECT_EQ(point(r), (std::vector<double>{0, 1, 1}));
  // Saving less than the minimum gain: undone.
  start();
  const std::vector<double> flat{2, 2, 0};
  EXPECT_EQ(switch_gub_vars_set_feas(c, 0, 1, slackcol.data(), 1e-7, 1e-6, flat.data(), lo.data(), up.data()), 0);
  EXPECT_EQ(point(r), (std::vector<double>{1, 0, 0}));
  // The slack column cannot move: undone, slacks as before.
  start();
  const std::vector<double> tight_up{1, 1, 0};
  EXPECT_EQ(switch_gub_vars_set_feas(c, 0, 1, slackcol.data(), 1e-7, 1e-6, mincost.data(), lo.data(),
                                     tight_up.data()),
            0);
  EXPECT_EQ(point(r), (std::vector<double>{1, 0, 0}));
  EXPECT_NEAR(c.resid[1], 0.0, 1e-12);
}

TEST(PreroundOneGub, MoveCountsAndFlipsOfOneMember) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}, {{1, 0}, 'L', 0.5}, {{1, 0}, 'G', 0.2}});
  RoundRecord r(d, {true, true});
  r.set_row_classes({RCLS_SETPACK, RCLS_MIXED, RCLS_MIXED});
  round_ctx c = r.ctx();
  c.x[0] = c.x[1] = 0;
  round_residuals(c, c.resid);
  double a = 0;
  EXPECT_EQ(look_slack_xj_feas_get_num(c, 1, -1, &a, 1.0, 1e-7), -1);  // breaks nothing
  EXPECT_EQ(look_slack_xj_feas_get_num(c, 0, -1, &a, 1.0, 1e-7), 1);   // only row 1
  EXPECT_EQ(a, 1.0);
  c.x[1] = 1;
  round_residuals(c, c.resid);
  EXPECT_EQ(look_slack_xj_feas_get_num(c, 0, -1, &a, 1.0, 1e-7), -2);  // rows 0 and 1
  // Flipping x1 on in a full GUB row takes x0 off in its place (partner).
  DenseMip g = make_dense_mip(2, 0, 1, {{{1, 1}, 'E', 1}}, {1, 1});
  RoundRecord q(g, {true, true});
  q.set_row_classes({RCLS_SETPACK});
  round_ctx cg = q.ctx();
  cg.x[0] = 1, cg.x[1] = 0;
  round_residuals(cg, cg.resid);
  std::vector<int> mark{1, 0};
  ASSERT_EQ(switch_xj_gub(cg, q.k.lb.data(), q.k.ub.data(), q.k.cost.data(), 1, 1e-7, mark.data()), 1);
  EXPECT_EQ(point(q), (std::vector<double>{0, 1}));
  EXPECT_EQ(mark, (std::vector<int>{0, 1}));
}

TEST(PreroundOneGub, ReportedPointsOfRandomGubModelsAreIntegralAndFeasible) {
  std::mt19937 g(104);
  std::uniform_int_distribution<int> coin(0, 1), cost(-5, 5), coef(1, 3), cap(1, 5);
  int reported = 0;
  for (int t = 0; t < 300; ++t) {
    // Two GUB rows over six binaries (one an equality), one knapsack-like
    // row and a continuous column linked by an L row.
    DenseMip d = make_dense_mip(7, 0, 1, {});
    auto row = [&](std::vector<double> a, char s, double b) {
      d.a.insert(d.a.end(), a.begin(), a.end()), d.sense.push_back(s), d.rhs.push_back(b), ++d.m;
    };
    row({1, 1, 1, 0, 0, 0, 0}, coin(g) ? 'E' : 'L', 1);
    row({0, 0, 0, 1, 1, 1, 0}, 'E', 1);
    row({double(coef(g)), 0, double(coef(g)), double(coef(g)), 0, double(coef(g)), 0}, 'L', cap(g));
    row({0, double(coef(g)), 0, 0, double(coef(g)), 0, -1}, 'L', 1);
    d.ub[6] = 4;
    for (double &c : d.cost) c = cost(g);
    d.objsense = coin(g) ? 1 : -1;
    RoundRecord r(d, {true, true, true, true, true, true, false});
    r.set_row_classes({RCLS_SETPACK, RCLS_SETPACK, RCLS_KNAPSACK, RCLS_MIXED});
    r.set_col_classes({6, 6, 6, 6, 6, 6, 4});
    if (run_onegub(r) != 1) continue;
    ++reported;
    const std::vector<double> x = point(r);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(x[j], std::round(x[j])) << "model " << t;
    EXPECT_TRUE(tarvo_test::oracle_feasible(d, x)) << "model " << t;
    expect_slacks_recomputed(r);
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace preround_test

namespace preround_test {
namespace {

TEST(PreroundOneGub, DriverSendsClassEightModelsToTheProgram) {
  // x0 + x1 = 1 (equality GUB row) and x1 + x2 <= 1 (cover class): class 8;
  // neither the GUB-row scheme nor the zero gate fits, the one-GUB program
  // finds the optimum x = (1, 0, 1).
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'E', 1}, {{0, 1, 1}, 'L', 1}}, {1, 2, -1});
  RoundRecord r(d, std::vector<bool>(3, true));
  r.set_row_classes({RCLS_SETPACK, RCLS_COVER});
  r.set_col_classes({6, 6, 6});
  round_ctx c = r.ctx();
  ASSERT_EQ(mip_find_mip_prob_class(c, r.colstate.data(), r.rowstate.data()), 8);
  std::vector<double> sol(3);
  mip_round_buffer out;
  out.x = sol.data();
  mip_round_call call = r.call();
  EXPECT_EQ(mip_try_get_round_mip_solution_ext(&call, &out), 0);
  ASSERT_EQ(out.found, 1);
  EXPECT_EQ(sol, (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(out.obj, 0.0);
  EXPECT_TRUE(r.scratch_clear());
}

}  // namespace
}  // namespace preround_test

namespace preround_test {
namespace {

TEST(PreroundOneGub, ColumnInNoRowStaysInsideItsBounds) {
  // x2 in [2, 4] sits in no row: it takes the bound nearest zero, not 0.
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}}, {1, 1, 1});
  d.lb[2] = 2, d.ub[2] = 4;
  RoundRecord r(d, std::vector<bool>(3, true));
  r.set_row_classes({RCLS_SETPACK});
  ASSERT_EQ(run_onegub(r), 1);
  EXPECT_EQ(point(r)[2], 2.0);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d, point(r)));
}

}  // namespace
}  // namespace preround_test
