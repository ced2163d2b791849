// The integer-variable rounding program: fewer than nine tenths easy rows
// leave x untouched; in a remaining GUB row the member that tightens the
// fewest zero-level rows goes to 1 in the partial point; no path reports a
// point, and the scratch arrays are zero on every return. The presolve
// rounding driver does not offer the program: a model that only its partial
// point would solve gets no point from the driver.
#include <cmath>
#include <memory>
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
  EXPECT_EQ(run_invar(r), 0);  // the point holds every row, still not reported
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
  // x2 fixed at 1 fills the packing row; the pick among the free members
  // (x1) still goes to 1 in the partial point.
  RoundRecord r(gub_model({{1, 1, 1, 0}, 'L', 1}), {true, true, true, true});
  std::vector<int> cls(11, RCLS_MIXED);
  cls[0] = RCLS_SETPACK;
  r.set_row_classes(cls);
  mark_zero_level(r, 1);
  r.k.lb[2] = 1;
  EXPECT_EQ(run_invar(r), 0);
  EXPECT_EQ(r.ctx().x[1], 1.0);
  EXPECT_EQ(r.ctx().x[2], 1.0);
}

// The zero program gives up on this model (x1 is marked as a column whose
// rise relaxes every row, so it goes to its upper bound and breaks row 1 for
// good) while the integer-variable program's partial point holds every row:
// the driver still ends without a point in both modes.
TEST(PreroundInvar, DriverDoesNotOfferTheProgram) {
  std::vector<DenseRow> rows{{{1, 1, 1, 1, 1}, 'E', 1}, {{-2, 2, 1, 0, 0}, 'L', 0},
                             {{1, 0, 0, 0, 0}, 'G', 0}, {{-1, 0, 0, 0, 0}, 'G', 0},
                             {{0, 0, 0, 2, 0}, 'G', 0}, {{-2, 0, 0, 0, 2}, 'G', 0}};
  for (int k = 0; k < 5; ++k) rows.push_back({{0, 0, 0, 0, 0}, k % 2 ? 'L' : 'G', 0});
  const DenseMip d = make_dense_mip(5, 0, 1, rows, {0, 0, 0, 0, 0});
  auto record = [&] {
    auto r = std::make_unique<RoundRecord>(d, std::vector<bool>(5, true));
    std::vector<int> cls(11, RCLS_MIXED);
    cls[0] = RCLS_SETPACK;
    r->set_row_classes(cls);
    r->set_col_classes({6, 4, 6, 6, 6});
    return r;
  };
  {  // what the schemes give on their own
    auto r = record();
    round_ctx c = r->ctx();
    std::fill(c.x, c.x + 5, 0.0);
    find_level_round_vars_lp(c, r->iwork.data(), static_cast<int>(r->iwork.size()));
    ASSERT_EQ(mip_find_mip_prob_class(c, r->colstate.data(), r->rowstate.data()), 0);
    ASSERT_EQ(try_get_mip_sol_zero_round_prg(c, r->colstate.data(), r->rowstate.data()), 0);
    EXPECT_EQ(try_get_mip_sol_invar_round_prg(c, r->colstate.data(), r->rowstate.data()), 0);
    // The partial point holds every row: the program built a solution.
    for (int i = 0; i < d.m; ++i) {
      double act = 0;
      for (int j = 0; j < 5; ++j) act += d.at(i, j) * c.x[j];
      const double sl = d.rhs[i] - act;
      EXPECT_TRUE(d.sense[i] == 'L'   ? sl >= 0
                  : d.sense[i] == 'G' ? sl <= 0
                                      : sl == 0)
          << "row " << i;
    }
  }
  {
    auto r = record();
    std::vector<double> sol(5, -1.0);
    mip_round_buffer out;
    out.x = sol.data();
    mip_round_call call = r->call();
    EXPECT_EQ(mip_try_get_round_mip_solution_ext(&call, &out), 0);
    EXPECT_EQ(out.found, 0);
    EXPECT_TRUE(r->scratch_clear());
  }
  {
    auto r = record();
    LoadedModel lm(d);
    mip_round_call call = r->call(lm.model);
    EXPECT_EQ(mip_try_get_round_mip_solution(&call), 0);
    EXPECT_FALSE(lm.model->mipsol && lm.model->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE);
    EXPECT_EQ(r->use_cutoff, 0);
  }
}

// Random rows marked zero-level whether they hold at zero or not, a random
// packing or partitioning row and random fixings: the program never
// reports a point, keeps fixed columns at their bound and leaves an
// integral partial point.
TEST(PreroundInvar, RandomModelsGetNoReportedPoint) {
  std::mt19937 g(8120);
  std::uniform_int_distribution<int> coef(-2, 2), rhs(-1, 3), bit(0, 1), fix(0, 5);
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
    ASSERT_EQ(run_invar(r), 0) << "model " << t;
    const round_ctx c = r.ctx();
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(c.x[j], std::round(c.x[j])) << "model " << t;
      if (r.k.lb[j] == r.k.ub[j]) EXPECT_EQ(c.x[j], r.k.lb[j]) << "model " << t;
    }
  }
}

}  // namespace
}  // namespace preround_test
