// Binary flips of the slack repair and the partial point the projection
// keeps. On a cycle of four equality rows over four binaries, where every
// column sits in two equalities (so no column may move by the slack rules),
// the all-zero rounding is repaired only by flipping the binaries that settle
// two rows each. The partial integer point leaves the fractional columns out,
// clamps the others into their integer bounds and is only replaced by a
// projection with no more fractional columns.
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/mixed_box_model.h"

#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

TEST_F(PumpTest, TheRepairFlipsBinariesThatSettleTwoEqualityRowsEach) {
  // a + b = 1, a + c = 1, b + d = 1, c + d = 1, minimising 2a + 3b + 3c + d.
  load(make_dense_mip(4, 0, 1,
                      {{{1, 1, 0, 0}, 'E', 1}, {{1, 0, 1, 0}, 'E', 1}, {{0, 1, 0, 1}, 'E', 1},
                       {{0, 0, 1, 1}, 'E', 1}},
                      {2, 3, 3, 1}));
  std::vector<double> x = {0.4, 0.3, 0.3, 0.6}, xr(4, 0.0), cost = {2, 3, 3, 1};
  std::vector<double> slacks(16), r(16);
  int accepted = -1, min_out = 0;
  EXPECT_EQ(correct_ints_use_slacks_see_feas(&b_, x.data(), xr.data(), slacks.data(), r.data(), 100, cost.data(),
                                             nullptr, &accepted, &min_out, 0, nullptr),
            0);
  ASSERT_EQ(accepted, 2);
  const std::vector<double> want = {1, 0, 0, 1};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(xr[static_cast<size_t>(pos(j))], want[static_cast<size_t>(j)]) << j;
  ASSERT_EQ(b_.bnb_status, 3);
  EXPECT_DOUBLE_EQ(b_.best_obj, 3.0);
  EXPECT_EQ(b_.fp_solutions, 1);
}

TEST_F(PumpTest, ThePartialPointComesFromTheLeastFractionalProjection) {
  load(make_dense_mip(4, -2, 3, {{{1, 1, 1, 1}, 'L', 20}}, {1, 1, 1, 1}));
  const std::vector<double> first = {0.5, 2.0, -2.4, 7.0};  // column 0 fractional, column 3 clamped
  int frac0[] = {0};
  pump_keep_partial_point(&b_, first.data(), frac0, 1);
  ASSERT_EQ(b_.fp_part_count, 3);
  ASSERT_EQ(b_.fp_part_nfrac, 1);
  const int *cols = b_.fp_part_sol, *vals = b_.fp_part_sol + b_.ip.nint;
  std::vector<int> by_col(4, 99);
  for (int k = 0; k < b_.fp_part_count; ++k) by_col[static_cast<size_t>(cols[k])] = vals[k];
  EXPECT_EQ(by_col, (std::vector<int>{99, 2, -2, 3}));
  // More fractional columns: the kept point stays; as many: replaced.
  const std::vector<double> second = {1.0, 1.5, 0.5, 0.0};
  int frac2[] = {1, 2};
  pump_keep_partial_point(&b_, second.data(), frac2, 2);
  EXPECT_EQ(b_.fp_part_nfrac, 1);
  EXPECT_EQ(b_.fp_part_count, 3);
  int frac1[] = {1};
  pump_keep_partial_point(&b_, second.data(), frac1, 1);
  EXPECT_EQ(b_.fp_part_count, 3);
  EXPECT_EQ(b_.fp_part_sol[0], 0);
  EXPECT_EQ(b_.fp_part_sol[b_.ip.nint], 1);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Two set-partitioning rows x0 + x1 + x2 = 1 and x2 + x3 = 1 (and a fifth
// binary outside them): the GUB rounding of x takes x1 (0.7) for the first
// row and x3 (0.6) for the second, x2 off. A rounding that differs there has
// those weights raised tenfold and xr left as it was; one that agrees changes
// nothing.
TEST_F(PumpTest, TheGubRoundingRaisesTheWeightsOfTheMembersItPicksDifferently) {
  load(make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'E', 1}, {{0, 0, 1, 1, 0}, 'E', 1}}, {1, 2, 3, 1, 1}));
  b_.lp.rowclass[0] = b_.lp.rowclass[1] = 3;  // the search's classes of set-partitioning rows
  EXPECT_EQ(check_if_use_non_zero_rows(&b_), 0);  // no GUB structure set up
  int gub_block[2] = {0, 1};
  b_.gub_rows = gub_block, b_.n_gub = 2;
  EXPECT_EQ(check_if_use_non_zero_rows(&b_), 2);
  b_.gub_rows = nullptr, b_.n_gub = 0;
  const std::vector<double> x = {0.2, 0.7, 0.1, 0.6, 0.5};
  std::vector<double> xr(5, 0.0), w(5, 1.0);
  EXPECT_EQ(set_round_for_non_zero_rows(&b_, x.data(), xr.data(), w.data()), 2);
  EXPECT_EQ(w, (std::vector<double>{1, 10, 1, 10, 1}));
  EXPECT_EQ(xr, std::vector<double>(5, 0.0));
  std::vector<double> agree(5, 0.0);
  agree[static_cast<size_t>(pos(1))] = agree[static_cast<size_t>(pos(3))] = 1;
  std::vector<double> w2(5, 1.0);
  EXPECT_EQ(set_round_for_non_zero_rows(&b_, x.data(), agree.data(), w2.data()), 0);
  EXPECT_EQ(w2, std::vector<double>(5, 1.0));
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// x0 + x1 + x2 <= 2 over binaries, y >= 0.5, minimising -x0 - 2 x1 + 3 x2 + y,
// with x0, x1 free to rise (class 3) and x2 free to fall (class 4). From the
// incumbent (0, 0, 1, 0.5) the step flips x2 (the largest reduced cost); the
// estimate pass then finds that x0 and x1 may rise too, applies both moves to
// the relaxation point and offers the optimum (1, 1, 0, 0.5) after one flip,
// so the flip loop ends after two relaxation solves instead of four.
TEST_F(PumpTest, AfterAGoodFlipTheLockFreeMovesAreAppliedBeforeThePointIsOffered) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 2}, {{0, 0, 0, 1}, 'G', 0.5}}, {-1, -2, 3, 1});
  d.ub[3] = 10;
  load(d, "BBBC");
  b_.lp.colclass[0] = b_.lp.colclass[1] = 3;
  b_.lp.colclass[2] = 4;
  std::vector<double> inc = {0, 0, 1, 0.5};
  int st = 0;
  bnb_update_ipsol(&b_, inc.data(), -1, 1, 0, 3.5, -1, &st, 12);
  ASSERT_EQ(b_.bnb_status, 3);
  int rst = 0;
  bnb_optimizeLP(&b_, &rst, 2, -BNB_INF, 0);
  const int solves0 = b_.lp_solves;
  int flag = -1;
  EXPECT_EQ(bnb_fixe_ints_opt(&b_, 1, &flag, b_.iwork, b_.dwork, b_.iwork_len, -1, 0, -1, b_.dwork_len), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_DOUBLE_EQ(b_.best_obj, -2.5);
  EXPECT_EQ(b_.inc_x[0], 1);
  EXPECT_EQ(b_.inc_x[1], 1);
  EXPECT_EQ(b_.inc_x[2], 0);
  EXPECT_EQ(b_.lp_solves - solves0, 2);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(model_->lb[j], 0) << j;  // the search's bounds are back
    EXPECT_EQ(model_->ub[j], 1) << j;
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The rounding pass with propagation from the relaxation's point x over the
// rounded point xr and the weights w; the pass must not fail. Returns its
// result.
int propagate(bnbdata *b, const std::vector<double> &x, std::vector<double> &xr,
              std::vector<double> &w) {
  int err = 0;
  const int res = bound_tigh_use_xround_and_xx(b, x.data(), xr.data(), w.data(), 1, &err);
  EXPECT_EQ(err, 0);
  return res;
}

// x0 + x1 = 5 over general integers in [0, 5] (an implied-bound row class):
// fixing x0 at 2 (nearest to the relaxation's 2.2) implies x1 = 3, so the
// pass ends with a complete consistent assignment (2, 3) although the
// relaxation points x1 to 2; no weight is raised.
TEST_F(PumpTest, PropagationTakesTheBoundsTheRowsImplyForGeneralIntegers) {
  load(make_dense_mip(2, 0, 5, {{{1, 1}, 'E', 5}}, {1, 1}));
  b_.lp.rowclass[0] = 2;
  const std::vector<double> x = {2.2, 2.4};
  std::vector<double> xr(2), w(2, 1.0);
  xr[pos(0)] = 2, xr[pos(1)] = 2;
  const int res = propagate(&b_, x, xr, w);
  EXPECT_LT(res, 0);
  EXPECT_EQ(xr[pos(0)], 2);
  EXPECT_EQ(xr[pos(1)], 3);
  EXPECT_EQ(w, (std::vector<double>{1, 1}));
  EXPECT_EQ(b_.ip.ilb[pos(1)], 0);  // the record's bounds stay
  EXPECT_EQ(b_.ip.iub[pos(1)], 5);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// x0 + x1 >= 3 (listed) and x0 <= 5 with x0 continuous and free to rise
// (class 4), x1 binary, minimising x0 + x1: the point (1, 1) breaks the listed
// row by 1; the repair raises x0 to 2 and the point is accepted. A listed row
// without a lock-free column is left broken, and the point refused.
TEST_F(PumpTest, TheRowListRepairMovesLockFreeColumnsInTheirFreeDirection) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 3}, {{1, 0}, 'L', 5}}, {1, 1});
  d.ub[0] = 10;
  load(d, "CB");
  b_.lp.colclass[0] = 4;
  solution sol{};
  ASSERT_EQ(solution_initialize(&sol, 2, 2, 0, 0), 0);
  sol.x[0] = 1, sol.x[1] = 1;
  std::vector<double> s(2);
  const int rows[] = {0};
  EXPECT_EQ(set_feas_use_list(&b_, &sol, 1, rows, s.data(), 1e-7), 1);
  EXPECT_DOUBLE_EQ(sol.x[0], 2.0);
  EXPECT_DOUBLE_EQ(sol.x[1], 1.0);
  EXPECT_DOUBLE_EQ(sol.obj, 3.0);
  b_.lp.colclass[0] = 0;  // no column may move
  sol.x[0] = 1;
  EXPECT_EQ(set_feas_use_list(&b_, &sol, 1, rows, s.data(), 1e-7), 0);
  EXPECT_DOUBLE_EQ(sol.x[0], 1.0);
  solution_unload(&sol);
}

TEST(PumpRules, PropagationRecordsPutFailedColumnsFirstThenCloserThenMoreEqualities) {
  const heur_pair_f2 failed{-3, 0.4f, 0.0f}, near{2, 0.1f, 0.0f}, near_eq{5, 0.1f, -2.0f}, far{1, 0.3f, -5.0f};
  EXPECT_LT(compare_if2_sort(&failed, &near), 0);
  EXPECT_LT(compare_if2_sort(&near, &far), 0);
  EXPECT_LT(compare_if2_sort(&near_eq, &near), 0);
  EXPECT_GT(compare_if2_sort(&far, &near_eq), 0);
  EXPECT_EQ(compare_if2_sort(&near, &near), 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Knapsack rounding runs only on models whose rows are all knapsack rows
// and whose unfixed columns are lock-free integers. With a search time
// limit long passed, a run ends with the knapsack solver's time-limit
// status; a refused model answers 0 without solving: another row class, a
// free continuous column, more than 100 rows.
class KnapRoundTest : public PumpTest {
 protected:
  int run_expired() {
    b_.has_timlim = 1, b_.timlim = 1e-9, b_.start_time = lt_time{};
    int err = -1;
    const int rc = bnb_round_knap_heu(&b_, &err);
    EXPECT_EQ(err, 0);
    return rc;
  }
  void lock_free_knapsack_rows() {
    for (int j = 0; j < b_.lp.n; ++j) b_.lp.colclass[j] = 3;
    for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowclass[i] = 2;
  }
};

TEST_F(KnapRoundTest, ItRunsOnKnapsackRowsOnly) {
  load(knapsack({3, 5, 7, 2}, 9.5, {-4, -6, -9, -2}), "IIII");
  lock_free_knapsack_rows();
  EXPECT_EQ(run_expired(), ZQERR_TIME_LIMIT);
  b_.lp.rowclass[0] = 6;
  EXPECT_EQ(run_expired(), 0);
}

TEST_F(KnapRoundTest, AFreeContinuousColumnRefusesIt) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1.5}}, {-1, -1}), "IC");
  lock_free_knapsack_rows();
  EXPECT_EQ(run_expired(), 0);
}

TEST_F(KnapRoundTest, MoreThanAHundredRowsRefuseIt) {
  std::vector<DenseRow> rows(101, DenseRow{{1.0, 1.0}, 'L', 1.5});
  load(make_dense_mip(2, 0, 1, rows, {-1, -1}), "II");
  lock_free_knapsack_rows();
  EXPECT_EQ(run_expired(), 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// x0 + x1 + x2 = 1 as a set-partitioning row on an all-integer model at
// x = (0.3, 0.6, 0.1): the row makes its least fractional member on its side
// (x2) integral, marked row + 1, and the result trusts every mark. With an
// incumbent the choice pass does not run. Columns flagged implied integer
// by the root set-up, when more than a quarter, are exactly the ones marked.
TEST_F(PumpTest, ImpliedIntegerMarkingChoosesOneColumnPerSetRow) {
  load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}}, {1, 2, 3}));
  b_.lp.rowclass[0] = 3;
  b_.pure_int = 1;
  const std::vector<double> x = {0.3, 0.6, 0.1};
  std::vector<int> marks(3, 7), iscr(16);
  std::vector<double> dscr(16);
  EXPECT_EQ(mark_int_which_is_imp_int(&b_, marks.data(), x.data(), iscr.data(), dscr.data(), 0), 1);
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 1}));
  b_.bnb_status = 3;
  EXPECT_EQ(mark_int_which_is_imp_int(&b_, marks.data(), x.data(), iscr.data(), dscr.data(), 0), 0);
  b_.bnb_status = 0;
  b_.lp.colflags[1] |= COLF_IMPLINT;
  EXPECT_EQ(mark_int_which_is_imp_int(&b_, marks.data(), x.data(), iscr.data(), dscr.data(), 0), 1);
  EXPECT_EQ(marks, (std::vector<int>{0, -1, 0}));
  b_.lp.colflags[1] &= ~COLF_IMPLINT;
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The bound rounding of rounding against zero on the search's integer
// bounds: a column sitting at exactly 0 gets upper bound 0 even when nothing
// is fractional; fractional general integers get their floor as upper bound.
// GUB members at or above one half are fixed at 1 when there are at least
// two candidates, nothing when there is one.
TEST_F(PumpTest, RoundingAgainstZeroTightensTheBoundsTheRelaxationSuggests) {
  load(make_dense_mip(4, 0, 5, {{{1, 1, 0, 0}, 'L', 1}, {{0, 0, 1, 1}, 'L', 7}}, {1, 1, 1, 1}));
  std::vector<double> x = {0.0, 1.0, 2.4, 3.0};
  EXPECT_EQ(round_bounds_for_all_frac_gints(&b_, x.data(), nullptr, 0, nullptr), 1);  // x0 at 0
  EXPECT_EQ(b_.ip.iub[pos(0)], 0);
  EXPECT_EQ(b_.ip.iub[pos(2)], 5);  // a lone fractional candidate is not bounded
  b_.ip.iub[pos(0)] = 5;
  x = {0.5, 0.5, 2.4, 3.6};
  EXPECT_EQ(round_bounds_for_all_frac_gints(&b_, x.data(), nullptr, 0, nullptr), 4);
  EXPECT_EQ(b_.ip.iub[pos(2)], 2);
  EXPECT_EQ(b_.ip.iub[pos(3)], 3);
  for (int j = 0; j < 4; ++j) b_.ip.iub[pos(j)] = 5;

  b_.lp.rowclass[0] = 3;
  int gub_block[1] = {0};
  b_.gub_rows = gub_block, b_.n_gub = 1;
  for (int j = 0; j < 2; ++j) b_.ip.iub[pos(j)] = 1;
  x = {0.5, 0.5, 0, 0};
  EXPECT_EQ(round_bounds_for_gub_vars(&b_, x.data(), nullptr, 0, nullptr), 2);
  EXPECT_EQ(b_.ip.ilb[pos(0)], 1);
  EXPECT_EQ(b_.ip.ilb[pos(1)], 1);
  b_.ip.ilb[pos(0)] = b_.ip.ilb[pos(1)] = 0;
  x = {0.7, 0.0, 0, 0};  // x1 is not strictly inside its bounds
  EXPECT_EQ(round_bounds_for_gub_vars(&b_, x.data(), nullptr, 0, nullptr), 0);
  EXPECT_EQ(b_.ip.ilb[pos(0)], 0);
  b_.gub_rows = nullptr, b_.n_gub = 0;
}

// Whole runs on random mixed models: whatever the heuristic offers holds
// every row and bound, and the search's and the model's bounds are back.
TEST_F(EnvModelTest, RoundingAgainstZeroOffersOnlyFeasiblePointsAndGivesTheBoundsBack) {
  std::mt19937 rng(79113u);
  int offered = 0;
  for (int t = 0; t < 25; ++t) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int n = 7;
    BoxModel M{make_dense_mip(n, 0, 1, {}), "BBBBIIC"};
    DenseMip &d = M.d;
    d.ub[4] = d.ub[5] = 4, d.ub[6] = 3;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> row(n);
      for (double &v : row) v = pick(0, 9) < 7 ? pick(-2, 5) : 0;
      d.a.insert(d.a.end(), row.begin(), row.end());
      d.sense.push_back(pick(0, 2) == 0 ? 'G' : 'L');
      d.rhs.push_back(pick(1, 8) + 0.5);
      ++d.m;
    }
    for (double &c : d.cost) c = pick(-6, 6);
    d.objsense = -1;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    bnbdata b{};
    char msg[1024] = {};
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg), 0);
    int st = 0;
    bnb_optimizeLP(&b, &st, 2, -BNB_INF, 1);
    if (st == 1 || st == 2) {
      solution_load(&b.relax, &b, 0, nullptr);
      const std::vector<int> ilb(b.ip.ilb, b.ip.ilb + b.ip.nint), iub(b.ip.iub, b.ip.iub + b.ip.nint);
      const std::vector<double> mlb(model_->lb, model_->lb + n), mub(model_->ub, model_->ub + n);
      EXPECT_EQ(bnb_round_against_zero_heu(&b), 0) << "model " << t;
      EXPECT_EQ(std::vector<int>(b.ip.ilb, b.ip.ilb + b.ip.nint), ilb) << "model " << t;
      EXPECT_EQ(std::vector<int>(b.ip.iub, b.ip.iub + b.ip.nint), iub) << "model " << t;
      EXPECT_EQ(std::vector<double>(model_->lb, model_->lb + n), mlb) << "model " << t;
      EXPECT_EQ(std::vector<double>(model_->ub, model_->ub + n), mub) << "model " << t;
      if (b.bnb_status == 3) {
        ++offered;
        EXPECT_EQ(box_point_breach(M, std::vector<double>(b.inc_x, b.inc_x + n)), "") << "model " << t << "\n"
                                                                                     << describe(M);
      }
    }
    bnb_unload(&b);
  }
  EXPECT_GT(offered, 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// x0 + x1 <= 1 as a two-member GUB row with x0 costless: x0 only follows
// its partner (x1 at 1 pushes it to 0, else it is free to take either
// value), so x0 is implied and x1 is kept from being marked.
TEST_F(PumpTest, ACostlessBinaryThatFollowsItsGubPartnerIsImplied) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}}, {0, 1}));
  b_.lp.rowclass[0] = 3;
  const std::vector<double> x = {0.4, 0.6};
  std::vector<int> marks(2, 7), iscr(8);
  std::vector<double> dscr(8);
  EXPECT_EQ(mark_int_which_is_imp_int(&b_, marks.data(), x.data(), iscr.data(), dscr.data(), 0), 1);
  EXPECT_EQ(marks, (std::vector<int>{-1, 0}));
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// The model of the test above with a fifth binary x4, boxed at [1, 1] by the
// search (the model's box is [0, 1]), of class 4 and cost 10 in its own row x4 <= 3: its reduced cost
// makes it the favourite flip, but its box holds no other value. The step
// leaves it alone and reaches the optimum (1, 1, 0, 0.5, 1) after the same two
// relaxation solves; flipping it "to" the value it has solved the same
// relaxation once per round.
TEST_F(PumpTest, TheFlipLoopLeavesAColumnWhoseSearchBoxHoldsOneValue) {
  DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'L', 2}, {{0, 0, 0, 1, 0}, 'G', 0.5}, {{0, 0, 0, 0, 1}, 'L', 3}},
                              {-1, -2, 3, 1, 10});
  d.ub[3] = 10;
  load(d, "BBBCB");
  b_.lp.colclass[0] = b_.lp.colclass[1] = 3;
  b_.lp.colclass[2] = b_.lp.colclass[4] = 4;
  b_.ip.ilb[pos(4)] = 1;  // as a node's bounds or a root fixing leave it
  const double one = 1;
  const int j4 = 4;
  bnb_ZQmodifyLowerBounds(&b_, 1, &j4, &one);
  std::vector<double> inc = {0, 0, 1, 0.5, 1};
  int st = 0;
  bnb_update_ipsol(&b_, inc.data(), -1, 1, 0, 13.5, -1, &st, 12);
  ASSERT_EQ(b_.bnb_status, 3);
  int rst = 0;
  bnb_optimizeLP(&b_, &rst, 2, -BNB_INF, 0);
  const int solves0 = b_.lp_solves;
  int flag = -1;
  EXPECT_EQ(bnb_fixe_ints_opt(&b_, 1, &flag, b_.iwork, b_.dwork, b_.iwork_len, -1, 0, -1, b_.dwork_len), 0);
  EXPECT_DOUBLE_EQ(b_.best_obj, 7.5);
  EXPECT_EQ(b_.lp_solves - solves0, 2);
  EXPECT_EQ(model_->lb[4], 1);
  EXPECT_EQ(model_->ub[4], 1);
}

// A find of the mixed-box hunt (seed 2997, model 10048, MIP presolve level
// 130): the step that improves the pump's incumbent with the integers fixed
// flipped a binary fixed by the search's bounds, and each relaxation came
// out a tolerance below the incumbent while the point it gave did not beat
// it; the loop solved that relaxation without end (the time limit stopped
// it: 2017). The search now ends at once, proven optimal. The time limit
// keeps a return of the fault from hanging the suite.
class FixedIntegerFlipSearch : public EnvModelTest {};

TEST_F(FixedIntegerFlipSearch, EndsWhenTheFlipsCannotImproveTheIncumbent) {
  const char *text =
      "  min -5x0 +1.5x1 +5x2 +1x3 -1x4 -3x5 -4x6 +0.5x7 -2x8\n"
      "   +1x0 -1x1 -1x4 +2x6 G 1\n"
      "   +3x0 +5x2 +3x3 +1x4 -1x7 +2x8 E 11\n"
      "   -2x0 -1x1 -1x5 G -0.5\n"
      "   -1x3 -2x4 +3x6 -4x8 E -0.5\n"
      "  bounds B[0,1] B[0,1] B[0,1] I[0,2] I[0,2] I[-2,-1] C[-0,2] C[-0.5,2.5] C[-0.5,2]\n";
  BoxModel M;
  ASSERT_TRUE(parse_box_model(text, &M));
  const std::optional<double> opt = box_brute_force(env_, M);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, -7.125, 1e-9);
  ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 130);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 10);
  expect_box_optimum(model_, M, *opt);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Rows the propagation meets more than once: x0 + x1 + x2 <= 4 and
// x0 + x1 >= 3 over general integers in [0, 3] (implied-bound rows). Fixing
// x0 at 1 implies nothing through the first row but x1 >= 2 through the
// second, and then x2 <= 1 through the first. x2, which the relaxation points
// to 3, cannot take 3 and ends at 0; x1 takes 2. A pass that trusted what it
// found on the first row before x1 moved would leave x2 free, keep it at 3
// and end at a point that breaks the first row. The rows scaled by a half
// (sums no longer whole) must give the same answer.
class PumpRowScaleTest : public PumpTest, public testing::WithParamInterface<double> {};

TEST_P(PumpRowScaleTest, PropagationRetestsARowAfterAnotherRowMovedItsColumns) {
  const double f = GetParam();
  load(make_dense_mip(3, 0, 3, {{{f, f, f}, 'L', 4 * f}, {{f, f, 0}, 'G', 3 * f}}, {1, 1, 1}));
  b_.lp.rowclass[0] = b_.lp.rowclass[1] = 2;
  const std::vector<double> x = {1.1, 2.4, 2.8};
  std::vector<double> xr(3), w(3, 1.0);
  xr[pos(0)] = 1, xr[pos(1)] = 2, xr[pos(2)] = 3;
  const int res = propagate(&b_, x, xr, w);
  EXPECT_LT(res, 0);
  EXPECT_EQ(xr[pos(0)], 1);
  EXPECT_EQ(xr[pos(1)], 2);
  EXPECT_EQ(xr[pos(2)], 0);
  EXPECT_EQ(w, (std::vector<double>{1, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(WholeAndHalf, PumpRowScaleTest, testing::Values(1.0, 0.5));

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// x0 + x1 + y <= 3 (scaled) over integers x0, x1 in [0, 3] and a continuous
// y >= d (an implied-bound row), the relaxation at (0.05, 2.9, d): fixing x0
// at 0 leaves x1 the room 3 - d, which caps x1 at 2 once d goes beyond the
// integrality tolerance, and x1 then takes 2. Without the cap x1 is tried at
// 3, which breaks the row whenever d exceeds the row tolerance, and falls
// to 0. Rooms just short of x1's range must not be passed over as if they
// held it.
class PumpRoomTest : public PumpTest,
                     public testing::WithParamInterface<std::pair<double, double>> {};

TEST_P(PumpRoomTest, PropagationCapsAnIntegerWhenItsRoomFallsShortOfItsRange) {
  const auto [scale, part] = GetParam();
  load(make_dense_mip(3, 0, 3, {{{scale, scale, scale}, 'L', 3 * scale}}, {1, 1, 0}), "IIC");
  const double room = part * b_.inttol;
  b_.lb[2] = room;
  b_.lp.rowclass[0] = 2;
  const std::vector<double> x = {0.05, 2.9, room};
  std::vector<double> xr(3), w(3, 1.0);
  xr[pos(0)] = 0, xr[pos(1)] = 3;
  propagate(&b_, x, xr, w);
  EXPECT_EQ(xr[pos(0)], 0);
  EXPECT_EQ(xr[pos(1)], part == 0 ? 3 : part > 1 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndRooms, PumpRoomTest,
                         testing::Values(std::pair{1.0, 0.0}, std::pair{1.0, 0.5},
                                         std::pair{1.0, 2.0}, std::pair{1.0, 1e3},
                                         std::pair{1e3, 0.0}, std::pair{1e3, 2.0}));

}  // namespace
}  // namespace tarvo_test
