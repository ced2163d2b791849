// The integer-variable rounding program: fewer than nine tenths easy rows
// leave x untouched; in a remaining GUB row the member that tightens the
// fewest zero-level rows goes to 1 and the point is reported when it holds;
// a partial point that breaks a row is not reported; the scratch arrays are
// zero on every return.
#include <cmath>
#include <random>

#include "mip/data/lpdata_classify.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

constexpr int kZeroLevel = 0x400000;

int run_invar(RoundRecord &r) {
  round_ctx c = r.ctx();
  std::fill(r.colstate.begin(), r.colstate.end(), 7);  // the program clears them on return
  std::fill(r.rowstate.begin(), r.rowstate.end(), 7);
  const int got = try_get_mip_sol_invar_round_prg(c, r.colstate.data(), r.rowstate.data());
  EXPECT_TRUE(r.scratch_clear());
  return got;
}

// Row 0 is the given remaining row over x0..x2; rows 1..10 are zero-level
// rows x0 + x3 <= 1 (x0 tightens every one of them), so 10 of 11 rows are
// easy.
DenseMip gub_model(DenseRow first) {
  std::vector<DenseRow> rows{first};
  for (int k = 0; k < 10; ++k) rows.push_back({{1, 0, 0, 1}, 'L', 1});
  return make_dense_mip(4, 0, 1, rows, {1, 1, 1, 0});
}

void mark_zero_level(RoundRecord &r, int from) {
  for (int i = from; i < r.k.m; ++i) r.k.rowflags[i] |= kZeroLevel;
}

TEST(PreroundInvar, TooFewEasyRowsLeaveThePointUntouched) {
  RoundRecord r(gub_model({{1, 1, 1, 0}, 'E', 1}), {true, true, true, true});
  r.set_row_classes(std::vector<int>(11, RCLS_MIXED));
  mark_zero_level(r, 2);  // 9 of 11 easy: not more than nine tenths
  r.k.rowflags[1] &= ~kZeroLevel;
  round_ctx c = r.ctx();
  std::fill(c.x, c.x + r.k.n, 5.0);
  EXPECT_EQ(run_invar(r), 0);
  for (int j = 0; j < r.k.n; ++j) EXPECT_EQ(r.ctx().x[j], 5.0) << "column " << j;
}

TEST(PreroundInvar, GubMemberTighteningFewestZeroRowsGoesToOne) {
  RoundRecord r(gub_model({{1, 1, 1, 0}, 'E', 1}), {true, true, true, true});
  std::vector<int> cls(11, RCLS_MIXED);
  cls[0] = RCLS_SETPACK;
  r.set_row_classes(cls);
  mark_zero_level(r, 1);
  ASSERT_EQ(run_invar(r), 1);
  const round_ctx c = r.ctx();
  // x0 tightens ten zero-level rows; x1 and x2 none, x1 comes first.
  EXPECT_EQ(c.x[0], 0.0);
  EXPECT_EQ(c.x[1], 1.0);
  EXPECT_EQ(c.x[2], 0.0);
  EXPECT_EQ(c.x[3], 0.0);
  for (int i = 0; i < r.k.m; ++i) {
    double act = 0;
    for (int j = 0; j < r.k.n; ++j) act += r.k.d.at(i, j) * c.x[j];
    EXPECT_NEAR(c.resid[i], r.k.rhs[i] - act, 1e-12) << "row " << i;
  }
}

TEST(PreroundInvar, PointThatBreaksARowIsNotReported) {
  // A reversed-orientation class on a row of positive coefficients moves
  // nothing, and the remaining equality is then left at 0 = 1.
  RoundRecord r(gub_model({{1, 1, 1, 0}, 'E', 1}), {true, true, true, true});
  std::vector<int> cls(11, RCLS_MIXED);
  cls[0] = RCLS_SETPACK_R;
  r.set_row_classes(cls);
  mark_zero_level(r, 1);
  EXPECT_EQ(run_invar(r), 0);
  // A mixed remaining row is no GUB row either.
  r.set_row_classes(std::vector<int>(11, RCLS_MIXED));
  EXPECT_EQ(run_invar(r), 0);
}

TEST(PreroundInvar, FixedColumnsStayAtTheirBound) {
  // x2 fixed at 1 fills the packing row, yet the pick among the free
  // members (x1) still goes to 1 and breaks it: refused, x2 kept at 1.
  RoundRecord r(gub_model({{1, 1, 1, 0}, 'L', 1}), {true, true, true, true});
  std::vector<int> cls(11, RCLS_MIXED);
  cls[0] = RCLS_SETPACK;
  r.set_row_classes(cls);
  mark_zero_level(r, 1);
  r.k.lb[2] = 1;
  EXPECT_EQ(run_invar(r), 0);
  EXPECT_EQ(r.ctx().x[2], 1.0);
  // Free again: the pick x1 alone holds the packing row.
  r.k.lb[2] = 0;
  EXPECT_EQ(run_invar(r), 1);
  EXPECT_EQ(r.ctx().x[1], 1.0);
}

// Random rows marked zero-level whether they hold at zero or not, a random
// packing or partitioning row and random fixings: every reported point is
// integral, inside its bounds and meets every row.
TEST(PreroundInvar, ReportedPointsOfRandomModelsAreIntegralAndFeasible) {
  std::mt19937 g(8120);
  std::uniform_int_distribution<int> coef(-2, 2), rhs(-1, 3), bit(0, 1), fix(0, 5);
  int reported = 0, refused = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 5;
    DenseMip d = make_dense_mip(n, 0, 1, {});
    for (int j = 0; j < n; ++j) d.a.push_back(j < 3 || bit(g) ? 1 : 0);
    d.sense.push_back(bit(g) ? 'E' : 'L'), d.rhs.push_back(1), ++d.m;
    for (int i = 1; i < 11; ++i) {
      for (int j = 0; j < n; ++j) d.a.push_back(bit(g) ? coef(g) : 0);
      d.sense.push_back(bit(g) ? 'L' : 'G'), d.rhs.push_back(rhs(g)), ++d.m;
    }
    RoundRecord r(d, std::vector<bool>(n, true));
    std::vector<int> cls(11, RCLS_MIXED);
    cls[0] = RCLS_SETPACK;
    r.set_row_classes(cls);
    mark_zero_level(r, 1);
    for (int j = 0; j < n; ++j)
      if (fix(g) == 0) r.k.lb[j] = r.k.ub[j] = bit(g);
    if (run_invar(r) != 1) {
      ++refused;
      continue;
    }
    ++reported;
    const round_ctx c = r.ctx();
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(c.x[j], std::round(c.x[j])) << "model " << t;
      EXPECT_GE(c.x[j], r.k.lb[j]) << "model " << t;
      EXPECT_LE(c.x[j], r.k.ub[j]) << "model " << t;
    }
    for (int i = 0; i < d.m; ++i) {
      double act = 0;
      for (int j = 0; j < n; ++j) act += d.at(i, j) * c.x[j];
      const double sl = d.rhs[i] - act;
      const bool ok = d.sense[i] == 'L' ? sl >= -1e-7 : d.sense[i] == 'G' ? sl <= 1e-7 : std::fabs(sl) <= 1e-7;
      EXPECT_TRUE(ok) << "model " << t << " row " << i;
    }
  }
  EXPECT_GT(reported, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace preround_test
