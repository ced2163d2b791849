// The small pass-loop stages on a working record: integer columns of range
// one becoming binaries, the row scaling of the first call, and the order
// of the duplicate stage's column and row passes.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_pass_wrappers.h"
#include "mip/presolve/mip_pre.h"

namespace {

using tarvo_test::make_dense_mip;

double entry(const lmat *a, int vec, int idx) {
  for (int p = a->starts[vec]; p < a->starts[vec + 1]; ++p)
    if (a->indices[p] == idx) return a->values[p];
  return 0.0;
}

TEST(CheckForBins, RangeOneIntegersMoveOntoZeroOne) {
  // x0 on [3, 4] (moves), x1 on [0, 1] (already binary), x2 on [2, 4] (range 2).
  auto d = make_dense_mip(3, 0, 1, {{{2, 1, 1}, 'L', 20}, {{-1, 0, 1}, 'G', -10}}, {5, 1, 1});
  d.lb[0] = 3, d.ub[0] = 4, d.lb[2] = 2, d.ub[2] = 4;
  MipKernel k(d, {true, true, true});
  k.lp.objconst = 0.5;
  ASSERT_EQ(check_for_bins(&k.pd, &k.ps), 1);
  EXPECT_EQ(k.lb[0], 0.0);
  EXPECT_EQ(k.ub[0], 1.0);
  EXPECT_EQ(k.rhs[0], 20 - 2 * 3);
  EXPECT_EQ(k.rhs[1], -10 + 3);
  EXPECT_EQ(k.lp.objconst, 0.5 + 5 * 3);
  EXPECT_EQ(k.lb[2], 2.0);  // range two: left alone
  EXPECT_EQ(k.ps.nbin, 2);
  // The replay puts the shift back.
  std::vector<double> x{1, 0, 3};
  int status = 0;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), nullptr, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(x[0], 4.0);
  EXPECT_EQ(check_for_bins(&k.pd, &k.ps), 0);  // nothing left to move
}

TEST(ScaleRows, TinyCoefficientRowIsScaledByAPowerOfTwo) {
  // 1e-9 x + 0.5 y <= 2: e = max(100 / 2, 100 / 0.5) = 200, scaled by 256.
  auto d = make_dense_mip(2, 0, 10, {{{1e-9, 0.5}, 'L', 2}});
  MipKernel k(d, {false, false});
  ASSERT_EQ(scale_mip_rows(&k.pd, &k.ps), 1);
  EXPECT_EQ(k.rhs[0], 512.0);
  EXPECT_EQ(entry(k.lp.arow, 0, 0), 1e-9 * 256);
  EXPECT_EQ(entry(k.lp.arow, 0, 1), 128.0);
  EXPECT_EQ(entry(k.lp.acol, 1, 0), 128.0);  // both copies agree
}

TEST(ScaleRows, NegligibleCoefficientsGoOnlyWhereTheRowCannotNotice) {
  struct Case {
    const char *what;
    double coef, lb, ub;
    bool dropped;
  } cases[] = {
      {"noise on a fixed column", 1e-15, 3, 3, true},
      {"below the zero tolerance, unfixed", 1e-11, 0, 10, true},
      {"below the zero tolerance, fixed", 1e-11, 3, 3, false},
      {"below the zero tolerance, wide range", 1e-11, 0, 1e6, false},
      {"above the zero tolerance", 1e-9, 0, 10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A row of ordinary size (|rhs| >= 100, so no scaling) with the entry.
    auto d = make_dense_mip(2, 0, 10, {{{c.coef, 1}, 'L', 500}});
    d.lb[0] = c.lb, d.ub[0] = c.ub;
    MipKernel k(d, {false, false});
    const int r = scale_mip_rows(&k.pd, &k.ps);
    EXPECT_EQ(r, c.dropped ? 2 : 0);
    EXPECT_EQ(entry(k.lp.arow, 0, 0) == 0.0, c.dropped);
    EXPECT_EQ(entry(k.lp.acol, 0, 0) == 0.0, c.dropped);
    EXPECT_EQ(k.colcnt[0], c.dropped ? 0 : 1);
  }
}

TEST(ScaleRows, LargeLowerBoundsOfContinuousColumnsStartAtZero) {
  // x0 in [2000, 5000] with a small coefficient: shifted; x1 in [2000, ..]
  // with coefficient 3 (term 6000 above its bound): left alone.
  auto d = make_dense_mip(2, 0, 5000, {{{0.5, 3}, 'L', 1e6}});
  d.lb[0] = d.lb[1] = 2000;
  MipKernel k(d, {false, false});
  ASSERT_EQ(scale_mip_rows(&k.pd, &k.ps), 1);
  EXPECT_EQ(k.lb[0], 0.0);
  EXPECT_EQ(k.ub[0], 3000.0);
  EXPECT_EQ(k.lb[1], 2000.0);
  EXPECT_EQ(k.rhs[0], 1e6 - 0.5 * 2000);
  std::vector<double> x{10, 2500};
  int status = 0;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), nullptr, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(x[0], 2010.0);
}

// Pairs of integer twin columns on [0, 4] (pair p has coefficients 1,
// p + 1, p + 1) and one plain column, over rows 0..2 of which rows 1 and 2
// are the same: the column pass merges the pairs, the row pass drops row 2.
tarvo_test::DenseMip twins_and_twin_rows(int pairs) {
  const int n = 2 * pairs + 1;
  std::vector<double> r0(n, 1.0), r1(n, 1.0), cost(n, -1.0);
  for (int p = 0; p < pairs; ++p) r1[2 * p] = r1[2 * p + 1] = p + 1;
  r1[n - 1] = pairs + 3;
  cost[n - 1] = -2;
  return make_dense_mip(n, 0, 4, {{r0, 'L', 3.0 * n}, {r1, 'L', 7.0 * n}, {r1, 'L', 7.0 * n}},
                        cost);
}

const mip_pre_opts kDupOpts{32, 0, 0, -1.0};

TEST(DuplicateStage, ALargeColumnMergeEndsTheStageBeforeTheRowPass) {
  struct Case {
    int pairs;
    bool rows_in_same_call;  // the row pass follows the column pass at once
  } cases[] = {{2, true}, {9, true}, {10, false}, {12, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pairs);
    const auto d = twins_and_twin_rows(c.pairs);
    MipKernel k(d, std::vector<bool>(d.n, true));
    const int rows0 = k.ps.ncons, cols0 = k.ps.nvars;
    dup_stage_state state;
    ASSERT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 1);
    EXPECT_EQ(cols0 - k.ps.nvars, c.pairs);
    EXPECT_EQ(state.dupcol_runs, 1);
    EXPECT_EQ(rows0 - k.ps.ncons, c.rows_in_same_call ? 1 : 0);
    EXPECT_EQ(state.duprow_runs, c.rows_in_same_call ? 1 : 0);
    // The next stage finds no columns to merge and compares the rows.
    ASSERT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state),
              c.rows_in_same_call ? 0 : 1);
    EXPECT_EQ(rows0 - k.ps.ncons, 1);
  }
}

TEST(DuplicateStage, RowsWaitForTheColumnPassOfTheCall) {
  const auto d = twins_and_twin_rows(1);
  MipKernel k(d, std::vector<bool>(d.n, true));
  const int rows0 = k.ps.ncons;
  dup_stage_state state;
  // First-call flags with the column pass marked as made, though it has
  // not run in this call: the row pass waits and keeps its flag.
  bool first_col = false, first_row = true;
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state, &first_col,
                        &first_row),
            0);
  EXPECT_EQ(k.ps.ncons, rows0);
  EXPECT_EQ(state.duprow_runs, 0);
  EXPECT_TRUE(first_row);
  // Once the column pass has run, the rows are compared.
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 1);
  EXPECT_EQ(state.dupcol_runs, 1);
  EXPECT_EQ(rows0 - k.ps.ncons, 1);
  first_col = false, first_row = true;
  state.last_change = 0;  // another stage changed the model since
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state, &first_col,
                        &first_row),
            0);
  EXPECT_FALSE(first_row);  // the row pass ran and found nothing
}

}  // namespace

namespace {

// When the column pass runs, by the model and by what the sweep tells the
// stage: never on a model without integer columns, not again while the
// duplicate passes made the model's last change, and with a restart
// pending a stage that leaves the column pass out compares no rows either.
TEST(DuplicateStage, ColumnPassWaitsForIntegersAndForAnotherStagesChange) {
  // Continuous twins over two twin rows: nothing merges without integers.
  {
    const auto d = twins_and_twin_rows(2);
    MipKernel k(d, std::vector<bool>(d.n, false));
    ASSERT_EQ(k.ps.nint, 0);
    const int cols0 = k.ps.nvars;
    dup_stage_state state;
    EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 0);
    EXPECT_EQ(state.dupcol_runs, 0);
    EXPECT_EQ(k.ps.nvars, cols0);
  }
  // Integer twins: after the stage changed the model, the next stage makes
  // no pass until another stage has changed it.
  const auto d = twins_and_twin_rows(2);
  MipKernel k(d, std::vector<bool>(d.n, true));
  dup_stage_state state;
  ASSERT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 1);
  EXPECT_EQ(state.last_change, 7);
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 0);
  EXPECT_EQ(state.dupcol_runs, 1);
  EXPECT_EQ(state.duprow_runs, 1);
  state.last_change = 0;  // another stage changed the model
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 0);
  EXPECT_EQ(state.dupcol_runs, 2);
  EXPECT_EQ(state.duprow_runs, 2);
}

TEST(DuplicateStage, AfterALargeMergeOnlyTheRowsAreComparedAndNotBeforeARestart) {
  const auto d = twins_and_twin_rows(10);
  MipKernel k(d, std::vector<bool>(d.n, true));
  const int rows0 = k.ps.ncons;
  dup_stage_state state;
  ASSERT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 1);
  EXPECT_EQ(state.last_change, 6);
  EXPECT_EQ(state.duprow_runs, 0);
  // The merge asked for a restart: the stage waits for it.
  state.restart = true;
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 0);
  EXPECT_EQ(state.dupcol_runs, 1);
  EXPECT_EQ(state.duprow_runs, 0);
  EXPECT_EQ(k.ps.ncons, rows0);
  // In the sweep after it the column pass stays out and the rows go.
  state.restart = false;
  EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 1);
  EXPECT_EQ(state.dupcol_runs, 1);
  EXPECT_EQ(state.duprow_runs, 1);
  EXPECT_EQ(rows0 - k.ps.ncons, 1);
}

}  // namespace

namespace {

// Columns b0, b1 (binaries), x, y in [0, 10]. Row 0 is an implied GUB row
// (its largest binary coefficient is its capacity, no two binaries fit)
// that bounds x and y more tightly than row 1 does: the first row pass
// strips row 1's binaries and asks for another, in which row 1, now
// 4x + 4y <= 10, is the twin of row 2 (2x + 2y <= 5).
tarvo_test::DenseMip stripped_twin() {
  tarvo_test::DenseMip d = make_dense_mip(
      4, 0, 10, {{{5, 5, 1, 1}, 'L', 5}, {{3, 3, 4, 4}, 'L', 10}, {{0, 0, 2, 2}, 'L', 5}},
      {-1, -1, -1, -1});
  d.ub[0] = d.ub[1] = 1;
  return d;
}

TEST(DuplicateStage, SecondRowPassFollowsAtTheRunLimit) {
  // With one run left before the limit, as with many, the stage makes the
  // second run the first asks for; the limit grows with each run that
  // changed the model while it is below 4.
  struct Case {
    int runs_before, limit_before, limit_after;
  } cases[] = {{0, 3, 4}, {2, 3, 4}, {1, 2, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.runs_before << " of " << c.limit_before);
    const auto d = stripped_twin();
    MipKernel k(d, {true, true, false, false});
    std::vector<int> colwork(4 * (d.n + d.m) + 8);
    int status = 0;
    ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &status), 0);
    const int rows0 = k.ps.ncons;
    dup_stage_state state;
    state.dupcol_runs = 1, state.dupcol_limit = 1;  // the column pass has run
    state.duprow_runs = c.runs_before, state.duprow_limit = c.limit_before;
    EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 1);
    EXPECT_EQ(entry(k.lp.acol, 0, 1), 0.0);  // row 1 lost its binaries
    EXPECT_EQ(rows0 - k.ps.ncons, 1);        // and then went as row 2's twin
    EXPECT_EQ(state.duprow_runs, c.runs_before + 2);
    EXPECT_EQ(state.duprow_limit, c.limit_after);
    // At the limit the stage compares no rows.
    state.last_change = 0;
    const int rows1 = k.ps.ncons;
    state.duprow_runs = state.duprow_limit;
    EXPECT_EQ(dup_row_col(&k.pd, &k.ps, &kDupOpts, lt_get_cputime(), &state), 0);
    EXPECT_EQ(state.duprow_runs, state.duprow_limit);
    EXPECT_EQ(k.ps.ncons, rows1);
  }
}

}  // namespace
