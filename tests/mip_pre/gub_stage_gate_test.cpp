// When the pass loop tries the knapsack-GUB stage and with which row-length
// limit: right after its own change only while some row is no GUB row,
// right after an elimination only the first time, and in a GUB-dominated
// model the limit drawn from the GUB rows' length replaces a larger one
// from the run counts, or no limit.
#include <gtest/gtest.h>

#include <vector>

#include "gub_family_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// ngub set-packing rows of len binaries each (a sliding window over n
// columns) and nknap knapsack rows over every column, classified.
MipKernel window_model(int n, int ngub, int len, int nknap) {
  std::vector<DenseRow> rows;
  for (int r = 0; r < ngub; ++r) {
    std::vector<double> a(n, 0.0);
    for (int t = 0; t < len; ++t) a[(r + t) % n] = 1.0;
    rows.push_back({a, 'L', 1.0});
  }
  for (int r = 0; r < nknap; ++r) {
    std::vector<double> a(n, 0.0);
    for (int j = 0; j < n; ++j) a[j] = 2.0 + (j + r) % 5;
    rows.push_back({a, 'L', 40.0 + r});
  }
  MipKernel k(make_dense_mip(n, 0, 1, rows), std::vector<bool>(n, true));
  gubtest::classify(k);
  k.ps.ncons = k.m, k.ps.nvars = n, k.ps.nint = n, k.ps.nbin = n;
  return k;
}

TEST(GubStageGate, LastStageDecidesWhetherTheStageIsTried) {
  MipKernel all_gub = window_model(12, 6, 3, 0);
  MipKernel mixed = window_model(12, 6, 3, 1);
  for (int i = 0; i < all_gub.m; ++i)
    ASSERT_EQ(all_gub.rowclass[i], RCLS_SETPACK) << "row " << i;
  struct Case {
    MipKernel *k;
    int last;
    bool after_elim;
    int changes;
    bool due;
  } cases[] = {
      {&all_gub, kgub::SPG_AFTER_OTHER, false, 0, true},
      {&all_gub, kgub::SPG_AFTER_SELF, false, 0, false},  // every row is a GUB row
      {&mixed, kgub::SPG_AFTER_SELF, false, 0, true},
      {&mixed, kgub::SPG_AFTER_SELF, false, 12, true},
      {&all_gub, kgub::SPG_AFTER_ELIM, false, 0, true},
      {&all_gub, kgub::SPG_AFTER_ELIM, true, 0, false},  // a run followed an elimination
      {&mixed, kgub::SPG_AFTER_ELIM, true, 0, false},
      {&mixed, kgub::SPG_AFTER_OTHER, true, 0, true},
      {&all_gub, kgub::SPG_AFTER_OTHER, false, 10, false},  // ten runs changed something
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "last " << c.last << " after_elim " << c.after_elim
                                    << " changes " << c.changes << " rows " << c.k->m);
    kgub::spg_loop_state s;
    s.after_elim = c.after_elim, s.changes = c.changes;
    EXPECT_EQ(kgub::spg_due(s, &c.k->pd, 0, c.last), c.due);
  }
}

TEST(GubStageGate, GubDominatedModelTakesTheGubRowLimit) {
  // 120 GUB rows of 10 binaries over 130 columns and 12 knapsack rows:
  // more than 100 GUB rows, rows below twice and binaries below ten times
  // their number, more than ten other rows. The GUB limit is
  // min(130 / 20, 10) = 6, tripled (132 rows below twice 130 integers).
  MipKernel dom = window_model(130, 120, 10, 12);
  // 100 GUB rows are too few for a GUB-dominated model.
  MipKernel few = window_model(130, 100, 10, 12);
  struct Case {
    MipKernel *k;
    int small_runs, all_small, final_stage, bits, limit;
  } cases[] = {
      {&dom, 0, 0, 1, 0, 18},     // no limit from the counts
      {&dom, 0, 0, 0, 0, 18},     // 1000 from the counts
      {&dom, 3, 3, 0, 0, 18},     // 130 / 10 = 13 from the counts: replaced too
      {&dom, 5, 12, 0, 0, 18},    // many small runs: 5 from the counts, replaced
      {&dom, 3, 3, 0, 1024, 18},  // bit 1024: no limit from the counts
      {&dom, 1, 1, 0, 0, 18},     // 1000 from the counts
      {&few, 3, 3, 0, 0, 13},    {&few, 0, 0, 1, 0, -1}, {&few, 1, 1, 0, 0, 1000},
      {&few, 5, 12, 0, 0, 5},  // many small runs: 130 / 100 bounded to 5 .. 10
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.k->m << " small " << c.small_runs
                                    << " final " << c.final_stage << " bits " << c.bits);
    EXPECT_EQ(kgub::gub_row_limit(&c.k->pd, &c.k->ps, c.small_runs, c.all_small,
                                  c.final_stage, c.bits),
              c.limit);
  }
}

}  // namespace
