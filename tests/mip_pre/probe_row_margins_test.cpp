// Row margins of the probing pass and the row test of a probe side that
// reads them. Covered: the margins of a table of rows (finite swings on
// either side, an infinite bound the row could make finite, two infinite
// terms, a negative coefficient); a side that moves a row less than its
// margin skips the row's implied-bound scan and one that moves it past
// the margin does not; and on random integer models each side ends with
// exactly the bounds it has without margins (the test only skips rows
// that cannot imply anything) while scanning no more entries; the work a
// side reports is the number of columns whose bounds it moved, however many
// entries it scanned to move them.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_probe.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

constexpr double kNone = 1e30;

TEST(ProbeRowMargins, EachRowGetsTheLeastMoveThatTightensAColumn) {
  // Two columns in [0, 2] unless a case widens one.
  struct Case {
    const char *name;
    DenseRow row;
    double lb1, ub1;
    double maxrise, mindrop;
  } cases[] = {
      // 10 - 0 minus the largest swing 2 * 2.
      {"L row", {{1, 2}, 'L', 10}, 0, 2, kNone, 6},
      // -(1 - 6) minus the largest swing 4.
      {"G row", {{1, 2}, 'G', 1}, 0, 2, 1, kNone},
      {"E row", {{1, 2}, 'E', 5}, 0, 2, 0, 1},
      // The swing of -2x1 counts by its size.
      {"negative coefficient", {{1, -2}, 'L', 3}, 0, 2, kNone, 3},
      // x1 without an upper bound: the row can give it one at once.
      {"infinite upper bound", {{1, 1}, 'L', 10}, 0, 1e30, kNone, 0},
      // Both columns free: neither side is finite without either of them.
      {"two infinite terms", {{1, 1}, 'E', 1}, -1e30, 1e30, kNone, kNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(2, 0, 2, {c.row}, {1, 1});
    d.lb[1] = c.lb1, d.ub[1] = c.ub1;
    if (c.lb1 < -1e29) d.lb[0] = -1e30, d.ub[0] = 1e30;
    MipKernel k(d, {false, false});
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    setup_chg_rb(&k.pd, &s);
    EXPECT_EQ(s.maxrise[0], c.maxrise);
    EXPECT_EQ(s.mindrop[0], c.mindrop);
  }
}

TEST(ProbeRowMargins, ASideScansOnlyTheRowsItMovesPastTheirMargin) {
  // Binary x0 and integers x1, x2 in [0, 3]. x0 + x1 + x2 <= b: the up
  // side takes 1 of the room b, which bounds x1 and x2 only once what is
  // left falls below their swing 3. With b = 10 (margin 7) the row is not
  // scanned: no entry scanned, nothing implied; with b = 3 (margin 0)
  // it is, and both fall to 2.
  struct Case {
    double b, want_ub;
    bool scanned;
  } cases[] = {{10, 3, false}, {3, 2, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.b);
    auto d = make_dense_mip(3, 0, 3, {{{1, 1, 1}, 'L', c.b}}, {1, 1, 1});
    d.ub[0] = 1;
    MipKernel k(d, {true, true, true});
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    setup_chg_rb(&k.pd, &s);
    ASSERT_EQ(probe_side(&k.pd, &s, 0, 1, 1, 1000), probe_side_result::feasible);
    EXPECT_EQ(s.scanned > 0, c.scanned);
    EXPECT_EQ(k.ub[1], c.want_ub);
    EXPECT_EQ(k.ub[2], c.want_ub);
    probe_side_restore(&k.pd, &s);
  }
}

TEST(ProbeRowMargins, ASideCountsTheColumnsItMovedAsItsWork) {
  // Binaries x0..x4 in the packing row x0 + ... + x4 <= 1, and x1..x4 each
  // also in a long row with ten free-standing columns in [0, 3], the last
  // one continuous (so that the row is read entry by entry rather than
  // passed over by its reach). The up side of x0 fixes x1..x4 at 0 and
  // scans their long rows without moving anything there: five columns
  // moved (x0 included), far more entries scanned. The down side moves x0
  // alone.
  const int n = 45;
  std::vector<DenseRow> rows;
  DenseRow pack{std::vector<double>(n, 0.0), 'L', 1};
  for (int j = 0; j < 5; ++j) pack.coef[j] = 1;
  rows.push_back(pack);
  for (int b = 1; b < 5; ++b) {
    DenseRow r{std::vector<double>(n, 0.0), 'L', 100};
    r.coef[b] = 1;
    for (int t = 0; t < 10; ++t) r.coef[5 + 10 * (b - 1) + t] = 1;
    rows.push_back(r);
  }
  auto d = make_dense_mip(n, 0, 3, rows, std::vector<double>(n, 0.0));
  for (int j = 0; j < 5; ++j) d.ub[j] = 1;
  std::vector<bool> integer(n, true);
  for (int b = 1; b < 5; ++b) integer[5 + 10 * (b - 1) + 9] = false;
  MipKernel k(d, integer);
  struct Side {
    double v;
    std::int64_t work;
  } sides[] = {{1, 5}, {0, 1}};
  for (const Side &c : sides) {
    SCOPED_TRACE(c.v);
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    ASSERT_EQ(probe_side(&k.pd, &s, 0, c.v, c.v, 1000), probe_side_result::feasible);
    EXPECT_EQ(s.work, c.work);
    if (c.v == 1) {
      for (int j = 1; j < 5; ++j) EXPECT_EQ(k.ub[j], 0.0) << j;
      EXPECT_GT(s.scanned, 4 * 10);
    }
    probe_side_restore(&k.pd, &s);
  }
}

tarvo_test::DenseMip random_int_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 4), rhs(-1, 9), keep(0, 2), sense(0, 4), ub(1, 5);
  const int n = 6, m = 4;
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), sense(rng) < 3 ? 'L' : sense(rng) < 4 ? 'G' : 'E',
               static_cast<double>(rhs(rng))};
    for (double &v : r.coef) v = keep(rng) ? coef(rng) : 0.0;
    rows.push_back(r);
  }
  auto d = make_dense_mip(n, 0, 1, rows, std::vector<double>(n, 0.0));
  for (int j = 1; j < n; ++j) d.ub[j] = ub(rng);
  return d;
}

// Bounds of every column after side [v, v] of column j, and the row
// entries the side scanned; the model is restored after.
struct side_outcome {
  probe_side_result r;
  std::vector<double> lb, ub;
  std::int64_t work;
};
side_outcome run_side(MipKernel &k, int j, double v, bool margins) {
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  if (margins) setup_chg_rb(&k.pd, &s);
  side_outcome o{probe_side(&k.pd, &s, j, v, v, 1000), k.lb, k.ub, s.scanned};
  probe_side_restore(&k.pd, &s);
  return o;
}

TEST(ProbeRowMargins, SidesEndAtTheSameBoundsWithFewerEntriesScanned) {
  std::mt19937 rng(1102);
  std::int64_t with = 0, without = 0;
  for (int t = 0; t < 300; ++t) {
    SCOPED_TRACE(t);
    const auto d = random_int_model(rng);
    MipKernel k(d, std::vector<bool>(d.n, true));
    for (int j = 0; j < d.n; ++j)
      for (const double v : {d.lb[j], d.ub[j]}) {
        const side_outcome a = run_side(k, j, v, true), b = run_side(k, j, v, false);
        ASSERT_EQ(a.r, b.r) << "column " << j << " at " << v;
        if (a.r == probe_side_result::infeasible) continue;
        EXPECT_EQ(a.lb, b.lb) << "column " << j << " at " << v;
        EXPECT_EQ(a.ub, b.ub) << "column " << j << " at " << v;
        EXPECT_LE(a.work, b.work);
        with += a.work, without += b.work;
      }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_LT(with, without);
}

}  // namespace
