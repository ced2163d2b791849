// Coefficient reduction of a probed column while one side of its probe is
// in force: the side is built by the probe's own propagation, then the
// reduction runs and the side is undone. Covered: the up-side tightening
// and the case where the implied bound is too weak, the test mode that only
// marks the column, the limit on a huge shrinking step, the gcd rounding of
// integer rows on the down side, the semicontinuous form, and random small models with switched
// continuous columns whose enumerated optimum survives the pass with
// coefficient reduction on. After each change both matrix copies agree and
// the row sums equal a recount.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pre_fixture.h"
#include "probe_check.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_probe.h"

namespace {

using probe_check::expect_same_optimum;

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// Coefficient of column j in row i, read from both copies (they must agree).
double coef(MipKernel &k, int i, int j) {
  double c = 0.0, r = 0.0;
  for (int p = k.lp.acol->starts[j]; p < k.lp.acol->starts[j + 1]; ++p)
    if (k.lp.acol->indices[p] == i) c = k.lp.acol->values[p];
  for (int p = k.lp.arow->starts[i]; p < k.lp.arow->starts[i + 1]; ++p)
    if (k.lp.arow->indices[p] == j) r = k.lp.arow->values[p];
  EXPECT_EQ(c, r) << "row " << i << " column " << j;
  return c;
}

// The row sums and column counts equal a recount from the matrix.
void expect_recount(MipKernel &k) {
  int nnz = 0;
  for (int j = 0; j < k.n; ++j) {
    int live = 0;
    for (int p = k.lp.acol->starts[j]; p < k.lp.acol->starts[j + 1]; ++p)
      live += k.lp.acol->values[p] != 0.0;
    if (k.present(j)) {
      EXPECT_EQ(k.colcnt[j], live) << "column " << j;
    }
    nnz += live;
  }
  EXPECT_EQ(k.ps.nnzA, nnz);
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.lp.row_nmin[i], nmax = k.lp.row_nmax[i], nt = k.lp.row_nnz[i];
    const double mn = k.lp.row_minres[i], mx = k.lp.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(k.lp.row_nmin[i], nmin) << "row " << i;
    EXPECT_EQ(k.lp.row_nmax[i], nmax) << "row " << i;
    EXPECT_EQ(k.lp.row_nnz[i], nt) << "row " << i;
    EXPECT_NEAR(k.lp.row_minres[i], mn, 1e-9) << "row " << i;
    EXPECT_NEAR(k.lp.row_maxres[i], mx, 1e-9) << "row " << i;
  }
}

// Propagates the side of column j at value v, reduces j's coefficients
// with the reference bounds [0, 1] from the side's exact bounds, as the
// probe does, and undoes the side.
int reduce_on_side(MipKernel &k, int j, bool up_side, int coefred, int *flags) {
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  const double v = up_side ? 1.0 : 0.0;
  EXPECT_EQ(probe_side(&k.pd, &s, j, v, v, 1000), probe_side_result::feasible);
  const bool sc_ok = k.pd.sclist != nullptr;
  probe_side_exact_bounds(&k.pd, &s);
  const int r = probe_coef_reduction(&k.pd, &k.ps, j, 0, 1, up_side, coefred, flags, sc_ok);
  probe_side_widened_bounds(&k.pd, &s);
  probe_side_restore(&k.pd, &s);
  return r;
}

TEST(ProbeCoefReduction, UpSideTightensToTheImpliedBound) {
  // Row 0: 5x + y <= 10 with continuous y in [0, 10]. Row 1 implies y <= 2
  // (first case) or only y <= 5 (second) when x = 1. With y <= 2 the row
  // becomes 8x + y <= 10 (worked from the implied bound without its small
  // continuous margin); with y <= 5 the row already is as tight as it can be.
  struct Case {
    double other, coef0;
    int result;
  } cases[] = {{8, 8.0, 2}, {5, 5.0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.other);
    auto d = make_dense_mip(2, 0, 1, {{{5, 1}, 'L', 10}, {{c.other, 1}, 'L', 10}}, {-1, -1});
    d.ub[1] = 10;
    MipKernel k(d, {true, false});
    int flags = 0;
    EXPECT_EQ(reduce_on_side(k, 0, true, 1, &flags), c.result);
    EXPECT_EQ(coef(k, 0, 0), c.coef0);
    EXPECT_EQ(k.rhs[0], 10.0);
    EXPECT_EQ(flags, 0);
    expect_recount(k);
  }
}

TEST(ProbeCoefReduction, RowsWithLiftingRoomChangeInBothCopies) {
  // The case above with the binary as column 1 (y + 5x <= 10, y + 8x <=
  // 10) after the rows got empty entries for lifting at the end of their
  // slots, as the pass reserves them before its sweeps: the reduced
  // coefficient must reach the row-wise copy too, whose slot is no longer
  // sorted to its end.
  auto d = make_dense_mip(2, 0, 1, {{{1, 5}, 'L', 10}, {{1, 8}, 'L', 10}}, {-1, -1});
  d.ub[0] = 10;
  MipKernel k(d, {false, true});
  probe_state st;
  st.info.resize(2);
  st.rowlift.assign(2, 3);
  ASSERT_EQ(probe_insert_empty_spaces_a(&k.pd, &st, {0}, 4), 1);
  ASSERT_GT(k.lp.arow->starts[1] - k.lp.arow->starts[0], 2);  // the room is there
  int flags = 0;
  EXPECT_EQ(reduce_on_side(k, 1, true, 1, &flags), 2);
  EXPECT_EQ(coef(k, 0, 1), 8.0);
  EXPECT_EQ(probe_check::row_of(k, 0), (std::vector<std::pair<int, double>>{{0, 1.0}, {1, 8.0}}));
  expect_recount(k);
}

TEST(ProbeCoefReduction, WorksFromTheSideBoundsWithoutTheirMargin) {
  // Binary x (column 0), continuous y in [0, 1], integer z in [0, 2]:
  // 3y - z + 3x >= 3 and -2y + 2x <= 0. The down side x = 0 implies
  // y >= 1, which the side keeps widened to 0.9999999. From the exact
  // bound the second row becomes -2y + 0x <= -2; from the widened one it
  // would keep x with a residue of 2e-7 and a right-hand side of
  // -1.9999998, and once y is fixed at 0.9999999 that residue alone would
  // fix x at 0.
  auto d = make_dense_mip(3, 0, 1, {{{3, 3, -1}, 'G', 3}, {{2, -2, 0}, 'L', 0}}, {-3, 2.5, -3});
  d.ub[2] = 2;
  MipKernel k(d, {true, false, true});
  int flags = 0;
  EXPECT_EQ(reduce_on_side(k, 0, false, 1, &flags), 2);
  EXPECT_EQ(coef(k, 1, 0), 0.0);
  EXPECT_EQ(k.rhs[1], -2.0);
  EXPECT_EQ(coef(k, 0, 0), 3.0);
  EXPECT_EQ(k.pd.lb[1], 0.0);  // the side is undone with its bounds
  expect_recount(k);
}

TEST(ProbeCoefReduction, SideBoundsWithoutMarginsComeFromEachOther) {
  // Binary x (column 0), continuous y and z in [0, 10]: y + 6x <= 6,
  // y - z <= 0 and z - 10x <= 0. The down side x = 0 implies z <= 0, kept
  // widened to 1e-7, and through it y <= 0. Taken from z's widened bound,
  // y's bound without its own margin was 1e-7 and the first row was left
  // as it stood; from z's bound without its margin it is 0, and the row
  // becomes y <= 0, as it reads at x = 1.
  auto d = make_dense_mip(3, 0, 1, {{{6, 1, 0}, 'L', 6}, {{0, 1, -1}, 'L', 0},
                                    {{-10, 0, 1}, 'L', 0}}, {-1, -1, 0});
  d.ub[1] = d.ub[2] = 10;
  MipKernel k(d, {true, false, false});
  int flags = 0;
  EXPECT_EQ(reduce_on_side(k, 0, false, 1, &flags), 2);
  EXPECT_EQ(coef(k, 0, 0), 0.0);
  EXPECT_EQ(k.rhs[0], 0.0);
  EXPECT_EQ(k.pd.ub[1], 10.0);  // the side is undone with its bounds
  expect_recount(k);
}

TEST(ProbeCoefReduction, TestModeOnlyMarksTheColumn) {
  auto d = make_dense_mip(2, 0, 1, {{{5, 1}, 'L', 10}, {{8, 1}, 'L', 10}}, {-1, -1});
  d.ub[1] = 10;
  MipKernel k(d, {true, false});
  const std::vector<double> vals(k.lp.acol->values, k.lp.acol->values + k.lp.acol->starts[2]);
  int flags = 0;
  EXPECT_EQ(reduce_on_side(k, 0, true, 0, &flags), 0);
  EXPECT_EQ(flags, PROBE_LIFT_DENIED);
  EXPECT_EQ(std::vector<double>(k.lp.acol->values, k.lp.acol->values + k.lp.acol->starts[2]), vals);
  EXPECT_EQ(k.rhs[0], 10.0);
  expect_recount(k);
}

TEST(ProbeCoefReduction, HugeShrinkingStepIsLimited) {
  // 5e6 x + y <= 5e6 with y <= 0.5 at x = 0 (row 1): the down side would
  // shrink the coefficient to about 0.5; the step stops at 50, the smaller
  // of 50 max(0.5, 1) and 5e6 - 1e6, and the right-hand side follows the
  // row at x = 1: 50x + y <= 50.
  auto d = make_dense_mip(2, 0, 1, {{{5e6, 1}, 'L', 5e6}, {{-5e6, 1}, 'L', 0.5}}, {-1, -1});
  d.ub[1] = 5e6;
  MipKernel k(d, {true, false});
  int flags = 0;
  EXPECT_EQ(reduce_on_side(k, 0, false, 1, &flags), 2);
  EXPECT_EQ(coef(k, 0, 0), 50.0);
  EXPECT_EQ(k.rhs[0], 50.0);
  EXPECT_EQ(k.lp.rowclass[0], RCLS_KNAPSACK);
  expect_recount(k);
}

TEST(ProbeCoefReduction, IntegerRowResidualRoundsToTheGcd) {
  // 4x + 3y1 + 3y2 (+ 3y3) + 2z <= 9 over binaries with z fixed at 1, on
  // the down side of x: the 7 left for the 3-coefficient columns rounds
  // down to 6, so the row becomes 3x + 3y... + 2z <= 8. With two y columns
  // the main reduction already gives it; with three only the gcd does.
  for (const int ny : {2, 3}) {
    SCOPED_TRACE(ny);
    std::vector<double> row{4};
    for (int t = 0; t < ny; ++t) row.push_back(3);
    row.push_back(2);
    const int n = ny + 2, z = n - 1;
    auto d = make_dense_mip(n, 0, 1, {{row, 'L', 9}}, std::vector<double>(n, -1.0));
    d.lb[z] = 1;
    MipKernel k(d, std::vector<bool>(n, true));
    k.lp.rowclass[0] = RCLS_KNAPSACK;
    int flags = 0;
    EXPECT_GE(reduce_on_side(k, 0, false, 1, &flags), 1);
    EXPECT_EQ(coef(k, 0, 0), 3.0);
    EXPECT_EQ(k.rhs[0], 8.0);
    for (int t = 1; t <= ny; ++t) EXPECT_EQ(coef(k, 0, t), 3.0);
    expect_recount(k);
  }
}

TEST(ProbeCoefReduction, SemicontinuousCoefficientShrinksAtItsThreshold) {
  // y (column 0) switches x in {0} or [3, 10] through x <= 10y and
  // x >= 3y; w + 8y <= 10 leaves w <= 2 when y = 1. On the up side the row
  // -4x + w <= 0 becomes -(2/3)x + w <= 0: unchanged at x = 0, and at
  // x >= 3 it still allows w = 2. Without the upper link (x need not be 0
  // when y is) the row stays.
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked);
    auto d = make_dense_mip(3, 0, 1,
                            {{{-10, 1, 0}, 'L', 0},
                             {{-3, 1, 0}, 'G', 0},
                             {{0, -4, 1}, 'L', 0},
                             {{8, 0, 1}, 'L', 10}},
                            {-1, 1, -1});
    d.ub[1] = d.ub[2] = 10;
    MipKernel k(d, {true, false, false});
    SClink link{0, 1, 1, linked ? 0 : -1, 3.0};
    std::vector<int> colpos{1, 1, 0};
    SClist sc{&link, colpos.data(), 1, 1};
    k.pd.sclist = &sc;
    EXPECT_EQ(probe_sc_link_holds(&k.pd, 0), linked);
    int flags = 0;
    EXPECT_EQ(reduce_on_side(k, 0, true, 1, &flags), linked ? 2 : 0);
    EXPECT_NEAR(coef(k, 2, 1), linked ? -2.0 / 3.0 : -4.0, 1e-6);
    EXPECT_EQ(k.rhs[2], 0.0);
    expect_recount(k);
    k.pd.sclist = nullptr;
  }
}

// Binaries x0..x2 switch continuous y3, y4 in [0, 6] through rows
// y <= u x and share random knapsack and cover rows, so sides imply
// bounds on the continuous columns that the rows can be tightened to.
tarvo_test::DenseMip switched_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-2, 5), rhs(0, 8), keep(0, 2), cap(1, 6), c(-6, 4),
      pick(0, 2), sense(0, 3);
  const int n = 5;
  std::vector<DenseRow> rows;
  for (int y = 3; y < n; ++y) {
    DenseRow r{std::vector<double>(n), 'L', 0.0};
    r.coef[y] = 1, r.coef[pick(rng)] = -cap(rng);
    rows.push_back(r);
  }
  for (int t = 0; t < 3; ++t) {
    DenseRow r{std::vector<double>(n), sense(rng) ? 'L' : 'G', static_cast<double>(rhs(rng))};
    for (double &v : r.coef) v = keep(rng) ? coef(rng) : 0.0;
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, keep(rng) ? 1 : -1);
  d.ub[3] = d.ub[4] = 6;
  return d;
}

class ProbeCoefReductionSolve : public probe_check::SolveTest {};

// Random switched models probed with coefficient reduction on, with and
// without the maximum pass (which has no row checks after its sweep): the
// checks that follow a visit whose changes left a column with one entry or
// a row with one term keep the optimum.
TEST_F(ProbeCoefReductionSolve, ChecksAfterAVisitKeepTheOptimum) {
  std::mt19937 rng(4242);
  const std::string types = "BBBCC";
  int followups = 0;
  for (int t = 0; t < 400; ++t) {
    const auto d = switched_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, {true, true, true, false, false});
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    probe_state st;
    probe_args a;
    a.coef_mode = 1, a.level = 3070, a.max_pass = t % 2;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    followups += r.followups > 0;
    expect_recount(k);
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(followups, 50);
}

TEST_F(ProbeCoefReductionSolve, RandomSwitchedModelsKeepTheirOptimum) {
  std::mt19937 rng(107);
  const std::string types = "BBBCC";
  int changed = 0;
  for (int t = 0; t < 300; ++t) {
    const auto d = switched_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, {true, true, true, false, false});
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    const std::vector<double> vals(k.lp.acol->values, k.lp.acol->values + k.lp.acol->starts[d.n]);
    probe_state st;
    probe_args a;
    a.coef_mode = 1, a.level = 3070;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    changed += std::vector<double>(k.lp.acol->values, k.lp.acol->values + k.lp.acol->starts[d.n]) != vals;
    expect_recount(k);
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(changed, 20);
}

// A model of a random hunt: x7 repeats x2's column and cost, and probing x7
// ties x4 to 2 x7 and shrinks x7's coefficients in rows 0 and 1 from the
// continuous x3's side bounds. Coefficients worked out from x3's widened
// side bounds left residues (2.0000003 and 2e-7 where the exact values are
// 2 and 0) that later fixed x3 at 0.9999999 and x7 at 0, and the presolve
// returned infeasible. The optimum is 14.5 with the presolve and without.
class ProbeCoefReductionModel : public mippre_test::PresolvedSolve {};

TEST_F(ProbeCoefReductionModel, SideMarginLeavesNoResidueThatMakesTheModelInfeasible) {
  mippre_test::Spec s;
  s.rows = {{0, 0, 3, 3, -1, -1, 0, 3}, {2, 0, 4, -2, 0, 0, -2, 4}, {0, 2, 0, 3, 0, -1, -1, 0}};
  s.sense = "GLG";
  s.rhs = {4, 4, 2};
  s.lb = {0, 0, 0, 0, 0, -1, -2, 0};
  s.ub = {1, 4, 1, 1, 2, 3, -1, 1};
  s.cost = {-2, 2, 3, -2.5, 3, -0.5, 0.5, 3};
  s.types = "BIBCICCB";
  s.objsense = ZQ_MAX;
  for (const int level : {0, 3070}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, 0.0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, 0.0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), 14.5, 1e-6);
    const mippre_test::Violation v = mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, 1e-6);
  }
}

}  // namespace

namespace {

// A model of a random hunt (it is maximised; x6 ends at its upper bound 0.5
// in every feasible point). After the complement and the doubleton steps
// x6's upper bound sits one rounding step below 0.5, so the side of the
// probed binary that implies x6 >= 0.5 has exact bounds crossing by 1e-16.
// The coefficient reduction then fell back to the side's widened bound
// 0.4999999 and rewrote -z + 2x6 >= 0 as -2e-7 z + 2x6 >= 0.9999998; the
// row tightening fixed x6 at 0.4999999, an equality was left asking
// 0.9999997 of a binary, and the presolve answered infeasible at the
// default level for the optimum -0.5.
class ProbeCoefReductionCrossing : public mippre_test::PresolvedSolve {};

TEST_F(ProbeCoefReductionCrossing, ExactSideBoundsCrossingByNoisePinTheColumn) {
  mippre_test::Spec s;
  s.rows = {{1, 1, 4, 1, -1, 0, -3, 5}, {5, 0, 1, 0, -2, 0, 0, 3}, {0, 0, 0, 1, 0, 0, 2, 1},
            {0, 0, -2, 0, 0, -1, 0, -1}};
  s.sense = "ELGE";
  s.rhs = {16.5, 8.5, 5, -5};
  s.lb = {0, 0, 0, 0, 0, -1, 0, 0};
  s.ub = {1, 1, 1, 1, 3, 2, 0.5, 4};
  s.cost = {0, -0.5, 5, -4, 1, 4.5, 5, -2.5};
  s.types = "BBBIIICC";
  s.objsense = ZQ_MAX;
  // 62 is the least level that made the fault: the simple, probing,
  // coefficient, elimination and dual stages together.
  for (const int level : {0, 62, 3070}) expect_optimum_at(s, level, -0.5);
}

}  // namespace

namespace {

// The first call of the pass runs coefficient reduction in its test mode:
// 5x + y <= 10 could become 8x + y <= 10 (the second row bounds y by 2
// when x = 1), and x is only marked. The repeat call (mode 11) counts the
// marked column as not probed and makes the change; visiting only columns
// whose rows were touched since, it left the row as it was.
TEST(ProbeCoefReduction, RepeatCallProbesAColumnTheTestModeMarked) {
  auto d = make_dense_mip(2, 0, 1, {{{5, 1}, 'L', 10}, {{8, 1}, 'L', 10}}, {-1, -1});
  d.ub[1] = 10;
  MipKernel k(d, {true, false});
  probe_state st;
  probe_args a;
  a.level = 3070;
  EXPECT_GT(mip_probe_ints(&k.pd, &st, a, &k.ps).probes, 0);
  EXPECT_EQ(coef(k, 0, 0), 5.0);
  ASSERT_NE(st.info[0].flags & PROBE_LIFT_DENIED, 0);
  a.pass = 1, a.coef_mode = 11;
  EXPECT_GT(mip_probe_ints(&k.pd, &st, a, &k.ps).probes, 0);
  EXPECT_EQ(coef(k, 0, 0), 8.0);
  EXPECT_EQ(st.info[0].flags & PROBE_LIFT_DENIED, 0);
  expect_recount(k);
}

}  // namespace

namespace {

// The up side of binary x (row 1: 4x + y + z <= 5 holds y and z at 1)
// takes x out of row 0, -5x + y + z <= 2, which then holds at every x.
// x is left with the one entry of row 1, where its cost only pushes it
// down: the singleton-column check right after the visit fixes it at 0.
// The maximum pass has no row checks after its sweep, so nothing else
// would look at x again in the call.
TEST(ProbeCoefReduction, AColumnLeftWithOneEntryIsCheckedAfterTheVisit) {
  auto d = make_dense_mip(3, 0, 1, {{{-5, 1, 1}, 'L', 2}, {{4, 1, 1}, 'L', 5}}, {1, -1, -1});
  d.ub[1] = d.ub[2] = 10;
  MipKernel k(d, {true, false, false});
  probe_state st;
  probe_args a;
  a.level = 3070, a.coef_mode = 1, a.max_pass = 1;
  const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(coef(k, 0, 0), 0.0);
  EXPECT_FALSE(k.present(0));
  EXPECT_EQ(k.lb[0], 0.0);
  expect_recount(k);
}

// The up side of binary x (row 1: 4x + y <= 5 holds y at 1) takes x out
// of row 0, -5x + y <= 1, which is left as y <= 1 with y already bounded
// by 1 from both sides: the row checks right after the visit drop it.
TEST(ProbeCoefReduction, ARowLeftWithOneTermIsCheckedAfterTheVisit) {
  auto d = make_dense_mip(2, 0, 1, {{{-5, 1}, 'L', 1}, {{4, 1}, 'L', 5}}, {-1, -1});
  d.ub[1] = 10;
  MipKernel k(d, {true, false});
  probe_state st;
  probe_args a;
  a.level = 3070, a.coef_mode = 1, a.max_pass = 1;
  const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(k.ub[1], 1.0);
  EXPECT_FALSE(k.row_on(0));
  expect_recount(k);
}

}  // namespace

namespace {

// 4x + 3y1 + 3y2 + 3y3 + 2z <= 9 over binaries x, y and a continuous z
// in [0, 1] with x + z >= 1: the down side of x sets z at 1, and only the
// gcd step changes the first row (3x + 3y1 + 3y2 + 3y3 + 2z <= 8), which
// keeps every term. The pass, and the probing stage above it, must
// still report the change: the call is marked by the sign, the sweep
// counts as changed, the column is to be probed again, and the stage
// reports a change and counts it.
tarvo_test::DenseMip gcd_only_model() {
  return make_dense_mip(5, 0, 1, {{{4, 3, 3, 3, 2}, 'L', 9}, {{1, 0, 0, 0, 1}, 'G', 1}},
                        {-1, -1, -1, -1, 1});
}

TEST(ProbeCoefReduction, GcdChangesAloneAreReported) {
  {
    MipKernel k(gcd_only_model(), {true, true, true, true, false});
    k.lp.rowclass[0] = RCLS_KNAPSACK;
    probe_state st;
    probe_args a;
    a.level = 3070, a.coef_mode = 1, a.max_pass = 1;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    ASSERT_EQ(coef(k, 0, 0), 3.0);
    EXPECT_EQ(k.rhs[0], 8.0);
    EXPECT_EQ(r.sign, 1);
    EXPECT_NE(st.info[0].flags & PROBE_AGAIN, 0);
    expect_recount(k);
  }
  // The stage (maximum passes): its first call runs the pass in test
  // mode, the all-binary repeat call with coefficient mode 11 makes the
  // change.
  MipKernel k(gcd_only_model(), {true, true, true, true, false});
  k.lp.rowclass[0] = RCLS_KNAPSACK;
  probe_state st;
  const mip_pre_opts o{3070 | 1024, 0, 1, -1.0};
  EXPECT_EQ(do_probe(&k.pd, &k.ps, &o, lt_get_realtime(), &st), PRESOLVE_PASS_CHANGED);
  EXPECT_EQ(coef(k, 0, 0), 3.0);
  EXPECT_EQ(st.stages, 1);
}

}  // namespace
