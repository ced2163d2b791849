// The bounds one probe side takes from a row, at the edges where the row's
// implied bound lies exactly on the column's bound, within the integer
// rounding tolerance of it, or within the least move a continuous bound
// must make: such a side leaves the bound as it was, and a bound clearly
// inside is taken (an integer one rounded, a continuous one widened by its
// small margin). Rows of both senses, coefficients of both signs and an
// equality; each side is then undone exactly.
#include <gtest/gtest.h>

#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_probe.h"

namespace {

using tarvo_test::make_dense_mip;

struct side_case {
  const char *what;
  bool x_int;
  double ax, ay;  // the row: ax x + ay y (sense) rhs, y the probed binary
  char sense;
  double rhs;
  double xl, xu;  // x's bounds before the side
  double y;       // the side: y fixed at this value
  double el, eu;  // x's bounds the side leaves
};

// Expected bounds that a side leaves unchanged are compared exactly; the
// continuous ones it moves carry the side's small margin.
void expect_bound(double got, double want, double before, bool x_int, const char *what) {
  if (x_int || want == before)
    EXPECT_EQ(got, want) << what;
  else
    EXPECT_NEAR(got, want, 1e-5) << what;
}

TEST(ProbeSideBounds, RowBoundsAtTheColumnsEdgesTable) {
  const std::vector<side_case> cases = {
      {"integer, implied bound on the upper bound", true, 1, 2, 'L', 7, 0, 5, 1, 0, 5},
      {"integer, within the rounding tolerance", true, 1, 2, 'L', 6.99995, 0, 5, 1, 0, 5},
      {"integer, clearly inside", true, 1, 2, 'L', 6.9, 0, 5, 1, 0, 4},
      {"continuous, on the upper bound", false, 1, 2, 'L', 7, 0, 5, 1, 0, 5},
      {"continuous, a move below the least one", false, 1, 2, 'L', 6.999, 0, 5, 1, 0, 5},
      {"continuous, clearly inside", false, 1, 2, 'L', 6, 0, 5, 1, 0, 4},
      {"negative coefficient raises the lower bound", true, -1, 2, 'L', -3, 0, 9, 1, 5, 9},
      {"negative coefficient, other side", true, -1, 2, 'L', -3, 0, 9, 0, 3, 9},
      {"negative coefficient, on the lower bound", true, -1, 2, 'L', -3, 5, 9, 1, 5, 9},
      {"greater-equal row raises the lower bound", true, 1, 2, 'G', 4, 0, 5, 0, 4, 5},
      {"greater-equal row, on the lower bound", true, 1, 2, 'G', 4, 4, 5, 0, 4, 5},
      {"greater-equal row, other side", true, 1, 2, 'G', 4, 0, 5, 1, 2, 5},
      {"greater-equal row, negative coefficient", false, -1, -2, 'G', -6, 0, 5, 1, 0, 4},
      {"greater-equal row, negative coefficient, outside", false, -1, -2, 'G', -6, 0, 5, 0, 0, 5},
      {"equality fixes", true, 1, 2, 'E', 5, 0, 5, 1, 3, 3},
      {"equality, other side", true, 1, 2, 'E', 5, 0, 5, 0, 5, 5},
  };
  for (const side_case &c : cases) {
    auto d = make_dense_mip(2, 0, 1, {{{c.ax, c.ay}, c.sense, c.rhs}});
    d.lb[0] = c.xl, d.ub[0] = c.xu;
    MipKernel k(d, {c.x_int, true});
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    ASSERT_EQ(probe_side(&k.pd, &s, 1, c.y, c.y, 1000), probe_side_result::feasible) << c.what;
    expect_bound(k.lb[0], c.el, c.xl, c.x_int, c.what);
    expect_bound(k.ub[0], c.eu, c.xu, c.x_int, c.what);
    probe_side_restore(&k.pd, &s);
    EXPECT_EQ(k.lb[0], c.xl) << c.what;
    EXPECT_EQ(k.ub[0], c.xu) << c.what;
    const int nmin = k.lp.row_nmin[0], nmax = k.lp.row_nmax[0];
    const double mn = k.lp.row_minres[0], mx = k.lp.row_maxres[0];
    k.refresh(0);
    EXPECT_EQ(k.lp.row_nmin[0], nmin) << c.what;
    EXPECT_EQ(k.lp.row_nmax[0], nmax) << c.what;
    EXPECT_EQ(k.lp.row_minres[0], mn) << c.what;
    EXPECT_EQ(k.lp.row_maxres[0], mx) << c.what;
  }
}

}  // namespace

namespace {

// A side's undo leaves every row it touched as a set-up from scratch would:
// the same sums and counts, no unsafe or inexact mark, no update counted,
// and the count of unsafe rows as it was (a row outside the side stays
// marked). Continuous columns in several rows, an integer one beside them,
// and a bound so large that going back to it is a jump.
struct restore_case {
  const char *what;
  double x0u;  // x0's upper bound
  double y;    // the probed binary's side
  bool jump;   // the restore of x0 is a jump: the unsafe count is not compared
};

TEST(ProbeSideBounds, UndoLeavesTouchedRowsFreshTable) {
  const std::vector<restore_case> cases = {
      {"continuous columns moved by the side", 5, 1, false},
      {"the other side", 5, 0, false},
      {"a bound far off", 1e15, 1, true},
  };
  for (const restore_case &c : cases) {
    // x0, x1 continuous, x2 integer in [0, 6], y binary, x4 alone in the last row
    auto d = make_dense_mip(5, 0, 5,
                            {{{1, 1, 0, 2, 0}, 'L', 4},
                             {{1, -1, 0, 0, 0}, 'L', 3},
                             {{0, 1, 1, 5, 0}, 'G', 1},
                             {{0, 0, 1, -3, 0}, 'L', 4},
                             {{0, 0, 0, 0, 1}, 'L', 4}});
    d.ub[0] = c.x0u, d.ub[2] = 6, d.ub[3] = 1;
    MipKernel k(d, {false, false, true, true, false});
    k.lp.rowflags[4] |= ROWF_UNSAFE, k.lp.nunsafe = 1;
    const std::vector<double> lb0 = k.lb, ub0 = k.ub;
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    ASSERT_EQ(probe_side(&k.pd, &s, 3, c.y, c.y, 1000), probe_side_result::feasible) << c.what;
    ASSERT_FALSE(s.stack.empty()) << c.what;
    EXPECT_LT(k.ub[0], c.x0u) << c.what;  // the continuous x0 is on the side's stack
    probe_side_restore(&k.pd, &s);
    EXPECT_EQ(k.lb, lb0) << c.what;
    EXPECT_EQ(k.ub, ub0) << c.what;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(k.lp.rowflags[i] & (ROWF_UNSAFE | ROWF_INEXACT), 0) << c.what << " row " << i;
      EXPECT_EQ(k.lp.row_nupd[i], 0) << c.what << " row " << i;
      const int nmin = k.lp.row_nmin[i], nmax = k.lp.row_nmax[i];
      const double mn = k.lp.row_minres[i], mx = k.lp.row_maxres[i];
      k.refresh(i);
      EXPECT_EQ(k.lp.row_nmin[i], nmin) << c.what << " row " << i;
      EXPECT_EQ(k.lp.row_nmax[i], nmax) << c.what << " row " << i;
      EXPECT_EQ(k.lp.row_minres[i], mn) << c.what << " row " << i;
      EXPECT_EQ(k.lp.row_maxres[i], mx) << c.what << " row " << i;
    }
    EXPECT_NE(k.lp.rowflags[4] & ROWF_UNSAFE, 0) << c.what;
    if (!c.jump) {
      EXPECT_EQ(k.lp.nunsafe, 1) << c.what;
    }
  }
}

}  // namespace

namespace {

// A row is passed over on a side only by what that side's own bounds let
// it reach. Row 0, 4 z + x <= 4.5, reaches little on the side y = 1 (z is
// fixed there by row 1, only x's swing of 1 is left); on the side y = 0
// row 2 fixes x at 1 and row 0 must still fix z, whose swing of 4 is free
// again. A reach kept from the side before would pass row 0 over.
struct reach_case {
  const char *what;
  std::vector<double> sides;  // the values y takes, one side each, restored between
  double zu;                  // z's upper bound on the last side
  double xl;                  // x's lower bound on the last side
};

TEST(ProbeSideBounds, RowReachTakenAgainOnEachSideTable) {
  const std::vector<reach_case> cases = {
      {"the side alone", {0}, 0, 1},
      {"after the side that reaches little", {1, 0}, 0, 1},
      {"back on the side that reaches little", {0, 1}, 0, 0},
      {"three sides", {1, 0, 1, 0}, 0, 1},
  };
  for (const reach_case &c : cases) {
    // z binary, x integer in [0, 1], y the probed binary
    auto d =
        make_dense_mip(3, 0, 3, {{{4, 1, 0}, 'L', 4.5}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'G', 1}});
    d.ub[0] = d.ub[1] = d.ub[2] = 1;
    MipKernel k(d, {true, true, true});
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    for (size_t t = 0; t < c.sides.size(); ++t) {
      const double y = c.sides[t];
      ASSERT_EQ(probe_side(&k.pd, &s, 2, y, y, 1000), probe_side_result::feasible) << c.what;
      if (t + 1 < c.sides.size()) probe_side_restore(&k.pd, &s);
    }
    EXPECT_EQ(k.ub[0], c.zu) << c.what;
    EXPECT_EQ(k.lb[1], c.xl) << c.what;
    probe_side_restore(&k.pd, &s);
    EXPECT_EQ(k.ub[0], 1) << c.what;
    EXPECT_EQ(k.lb[1], 0) << c.what;
  }
}

}  // namespace
