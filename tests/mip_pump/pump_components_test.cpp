// The pump's components on a loaded search record: rounding at a half, the
// flip threshold, the stored-solution pool (matching and growth), the
// objective cut's right-hand side on an objective grid, plant-location cuts,
// the rounding of incumbent values, the comparators, the propagation and
// repair targets.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/pump/pump.h"
#include "mip/pool/cutpool.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

// At a 0.9 chance about 1800 ups are expected with a standard deviation near 13, so the limits
// 1700 and 1900 lie some seven deviations away and chance failures are negligible.
constexpr int kDraws = 2000;

TEST_F(PumpTest, AValueAtAHalfRoundsUpNineTimesInTenInNearestModeAndAsToldOtherwise) {
  load(knapsack({1, 1, 1}, 2, {1, 1, 1}));
  std::vector<double> x(3, 0.5), xr(3, 0.0);
  int ups = 0;
  for (int t = 0; t < kDraws; ++t) {
    bnb_round_x(&b_, x.data(), xr.data(), 0, ROUND_NEAREST, PUMP_HALF_START, nullptr, nullptr);
    ups += xr[0] == 1.0;
  }
  EXPECT_GT(ups, kDraws * 85 / 100);
  EXPECT_LT(ups, kDraws * 95 / 100);
  // In the fixed modes the result may not depend on a draw, so one wrong value in fifty repeats is
  // a failure.
  for (int t = 0; t < 50; ++t) {
    bnb_round_x(&b_, x.data(), xr.data(), 0, ROUND_UP, PUMP_HALF_START, nullptr, nullptr);
    EXPECT_EQ(xr[0], 1.0);
    bnb_round_x(&b_, x.data(), xr.data(), 0, ROUND_DOWN, PUMP_HALF_START, nullptr, nullptr);
    EXPECT_EQ(xr[0], 0.0);
  }
}

TEST_F(PumpTest, FlipMostFracFlipsNothingWhenEveryDistanceIsWithinTheThreshold) {
  load(knapsack({1, 1, 1, 1}, 2, {1, 1, 1, 1}));
  // The rounded values differ from x by 0.0015, 0.001, 0 and 0.002, so even the largest of these
  // has to count as within the threshold.
  std::vector<double> x = {0.0015, 0.999, 1.0, 0.002}, xr = {0, 1, 1, 0}, w(4, 1.0);
  std::vector<int> list(4), mark(4), status(4);
  rowmarks rm{0, list.data(), mark.data()};
  std::vector<heur_pair_f> buf(4);
  EXPECT_EQ(flip_most_frac(&b_, xr.data(), x.data(), w.data(), &rm, buf.data(), status.data(), 10, 0, 1), 0);
  EXPECT_EQ(xr, (std::vector<double>{0, 1, 1, 0}));
  // One position clearly away is flipped (the draw rarely blocks it; the
  // second pass flips it without a draw).
  x[1] = 0.3;
  // Column 1 is now 0.7 away from its rounded value 1. The point x is indexed by column and xr by
  // integer position, hence pos() in the next check.
  EXPECT_GE(flip_most_frac(&b_, xr.data(), x.data(), w.data(), &rm, buf.data(), status.data(), 10, 0, 1), 1);
  EXPECT_EQ(xr[static_cast<size_t>(pos(1))], 0.0);
  EXPECT_EQ(rm.count, 0);
}

TEST_F(PumpTest, ThePoolFindsARepeatedPointAndGrowsByAQuarterPlusAThousand) {
  load(knapsack({1, 1, 1, 1, 1, 1, 1}, 3, {1, 1, 1, 1, 1, 1, 1}));
  store_sols pool;
  // Seven entries for each of 100 slots are enough for any set of 100 binary points here, so the
  // slots are what run out first.
  ASSERT_EQ(create_store_sols(&pool, 100, 700), 1);
  std::vector<int> work(14);
  std::vector<double> xr = {1, 0, 1, 0, 0, 0, 0};
  double f = -1, s = -1;
  EXPECT_EQ(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0.5, 3.0, 0), 0);
  EXPECT_EQ(f, 0.0);
  // A match returns 1 and hands back the values filed with the first copy (0.5 and 3.0), not the
  // 0.25 and 7.0 passed now; the hit count rises to 2.
  EXPECT_EQ(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0.25, 7.0, 0), 1);
  EXPECT_EQ(f, 0.5);
  EXPECT_EQ(s, 3.0);
  EXPECT_EQ(pool.hits[0], 2);
  // The all-at-lower-bound point is a slot without entries of its own.
  std::vector<double> zero(7, 0.0);
  EXPECT_EQ(store_solution(&b_, &pool, zero.data(), &f, &s, work.data(), 0, 0, 0), 0);
  EXPECT_EQ(pool.start[2] - pool.start[1], 0);
  // Distinct points up to 100 fill the slots; the 101st grows them.
  for (int v = 2; pool.count < 100; ++v) {
    for (int p = 0; p < 7; ++p) xr[static_cast<size_t>(p)] = (v >> p) & 1;
    // The bits of v form the point, and v = 5 repeats the one already stored, so a return of 1 is
    // accepted and the loop runs on the pool's count. It ends at v = 100, which leaves the
    // all-ones point (127) new for the growth step.
    ASSERT_GE(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0, 0, 0), 0);
  }
  EXPECT_EQ(pool.slot_cap, 100);
  for (int p = 0; p < 7; ++p) xr[static_cast<size_t>(p)] = 1;
  ASSERT_EQ(store_solution(&b_, &pool, xr.data(), &f, &s, work.data(), 0, 0, 0), 0);
  EXPECT_EQ(pool.count, 101);
  // The full pool grows from 100 to 100 + 25 + 1000 slots when the 101st point arrives, not when
  // the 100th fills it.
  EXPECT_EQ(pool.slot_cap, 1125);
  delete_store_sols(&pool);
  EXPECT_EQ(pool.slot_cap, 0);
}

TEST_F(PumpTest, AGeneralIntegerMatchesAwayFromItsLowerBoundUnlessStrict) {
  DenseMip d = make_dense_mip(2, 0, 5, {{{1, 1}, 'L', 8}}, {1, 1});
  load(d);
  store_sols pool;
  ASSERT_EQ(create_store_sols(&pool, 10, 20), 1);
  std::vector<int> work(4);
  std::vector<double> a = {2, 0}, c = {3, 0};
  double f = 0, s = 0;
  ASSERT_EQ(store_solution(&b_, &pool, a.data(), &f, &s, work.data(), 0, 0, 0), 0);
  // Values 2 and 3 both lie above the lower bound 0, so the points match although they differ.
  // With the last argument at 1 the values themselves count and the same point is filed as new.
  EXPECT_EQ(store_solution(&b_, &pool, c.data(), &f, &s, work.data(), 0, 0, 0), 1);
  EXPECT_EQ(store_solution(&b_, &pool, c.data(), &f, &s, work.data(), 0, 0, 1), 0);
  delete_store_sols(&pool);
}

struct obj_cut_case {
  double step;      // objective grid (0 none)
  double cutoff;    // cutoff, minimisation form
  double expected;  // right-hand side of the cut
};

TEST_F(PumpTest, TheObjectiveCutTakesTheLargestGridValueNotAboveTheCutoff) {
  load(knapsack({1, 1, 1}, 2, {1, 2, 3}));
  // Worked through: 7.3 / 0.5 = 14.6 goes down to 14, giving 7.0; -14.6 goes down to -15, giving
  // -7.5, where truncation would give -7.0, above the cutoff. The cutoffs 7.3 on step 0.0005 and
  // 7.0 on step 1 are grid values already and stay.
  const obj_cut_case cases[] = {{0.5, 7.3, 7.0}, {0.0005, 7.3, 7.3}, {0.5, -7.3, -7.5}, {1.0, 7.0, 7.0}};
  for (const obj_cut_case &tc : cases) {
    b_.obj_unit = tc.step;
    b_.cutoff = tc.cutoff;
    b_.best_bound = -1e30;
    b_.lp.objconst = 0;
    int before = 0, after = 0, cut = -1;
    // Cuts from earlier cases remain in the model, so each case counts from its own starting
    // number, and the new cut is the last one.
    ZQgetCutsInfo(model_, &before, nullptr);
    std::vector<int> cols(4);
    std::vector<double> vals(4), c = {1, 2, 3};
    double rhs = 0;
    EXPECT_EQ(bnb_add_mip_obj_cut(&b_, &cut, &rhs, c.data(), cols.data(), vals.data(), 0.0, 0, 0), 0);
    ZQgetCutsInfo(model_, &after, nullptr);
    ASSERT_EQ(after, before + 1) << tc.step;
    EXPECT_EQ(cut, after - 1);
    EXPECT_NEAR(rhs, tc.expected, 1e-12) << "step " << tc.step << " cutoff " << tc.cutoff;
  }
}

// Facility y (column 2) serves customers 0 and 1: x0 + x1 - 2 y <= 0.
void plant_model(DenseMip &d) { d = make_dense_mip(3, 0, 1, {{{1, 1, -2}, 'L', 0}}, {1, 1, 5}); }

TEST_F(PumpTest, APlantLocationCutIsFiledOnlyBeyondTheViolationThreshold) {
  DenseMip d;
  plant_model(d);
  load(d);
  // The row class is set by hand so that the check takes this row for a plant-location row.
  b_.lp.rowclass[0] = 6;
  struct pl_case {
    double x0, y;
    int cuts;
  };
  // The facility's share is 1 - y (it enters the row negatively).
  const pl_case cases[] = {{0.7, 0.4, 1}, {0.7, 0.5, 0}};
  for (const pl_case &tc : cases) {
    int before = 0, after = 0, err = -1;
    ZQgetCutsInfo(model_, &before, nullptr);
    std::vector<double> x = {tc.x0, 0.0, tc.y};
    EXPECT_EQ(check_for_adding_plant_loc_cuts(&b_, x.data(), &err, 0.25), tc.cuts);
    EXPECT_EQ(err, 0);
    ZQgetCutsInfo(model_, &after, nullptr);
    ASSERT_EQ(after - before, tc.cuts);
    if (!tc.cuts) continue;
    int nnz = 0, cols[3];
    double vals[3], rhs = 0;
    char st, fl, cl, se;
    ZQgetCut(model_, after - 1, &st, &fl, &cl, &se, &nnz, cols, vals, &rhs);
    // The count is asserted before the arrays are read, since entries past it would be
    // uninitialised.
    ASSERT_EQ(nnz, 2);
    EXPECT_EQ(cols[0], 0);
    EXPECT_EQ(cols[1], 2);
    EXPECT_EQ(vals[0], 1.0);
    EXPECT_EQ(vals[1], -1.0);
    EXPECT_EQ(rhs, 0.0);  // x0 <= y
    EXPECT_EQ(se, 'L');
  }
}

TEST_F(PumpTest, AOneTermContraCutStaysARowAndLeavesTheBoundsAlone) {
  load(knapsack({1, 1, 1}, 2, {1, 1, 1}));
  // These are copies taken before the call, because the record's arrays are live and would
  // otherwise be compared with themselves.
  const std::vector<double> lb(b_.lb, b_.lb + 3), ub(b_.ub, b_.ub + 3);
  const std::vector<int> ilb(b_.ip.ilb, b_.ip.ilb + 3), iub(b_.ip.iub, b_.ip.iub + 3);
  // Only column 0 agrees with the relaxation: the cut is (1 - x0) >= 1.
  std::vector<double> x = {1.0, 0.4, 0.6}, xr(3, 0.0);
  xr[static_cast<size_t>(pos(0))] = 1;
  xr[static_cast<size_t>(pos(1))] = 0;
  xr[static_cast<size_t>(pos(2))] = 1;
  int a = 0, work = 0, cut = -1, before = 0;
  ZQgetCutsInfo(model_, &before, nullptr);
  // At tolerance 0.1 column 0 agrees exactly while columns 1 and 2 are each 0.4 off. The one-term
  // cut amounts to x0 <= 0, which could equally be written as a bound; the checks below demand
  // that it is not.
  ASSERT_EQ(fp_add_contra_cut(&b_, xr.data(), x.data(), 0.1, -1, &a, &work, &cut, 0, 1), 1);
  EXPECT_EQ(cut, before);
  EXPECT_EQ(work, 0);
  EXPECT_EQ(std::vector<double>(b_.lb, b_.lb + 3), lb);
  EXPECT_EQ(std::vector<double>(b_.ub, b_.ub + 3), ub);
  EXPECT_EQ(std::vector<int>(b_.ip.ilb, b_.ip.ilb + 3), ilb);
  EXPECT_EQ(std::vector<int>(b_.ip.iub, b_.ip.iub + 3), iub);
  std::vector<double> mlb(3), mub(3);
  // The model keeps bounds apart from the record's copies, so they are read back as well.
  ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              mlb.data(), mub.data());
  EXPECT_EQ(mub[0], 1.0);
}

TEST(PumpRules, IncumbentValuesRoundToTheNearestWholeValueAndAHalfTowardsZero) {
  const double v[] = {2.5, -2.5, 2.6, -2.6, 2.4, -2.4, 0.0, 3.0};
  // Halves set this rule apart from the usual ones: std::round would give 3 and -3 for the first
  // two values, and floor(v + 0.5) would give 3 for 2.5.
  const int r[] = {2, -2, 3, -3, 2, -2, 0, 3};
  for (size_t t = 0; t < sizeof v / sizeof *v; ++t) EXPECT_EQ(fixe_round_value(v[t]), r[t]) << v[t];
}

TEST(PumpRules, TheComparatorsOrderByTheirKeys) {
  // The first comparator puts a before b on the middle key (5 over 4) despite b's larger float,
  // and settles equal middle keys by the larger float. The second puts b ahead of a, so the middle
  // key does not lead there.
  heur_triple a{0, 5, 0.1f}, b{1, 4, 9.0f}, c{2, 5, 0.3f};
  EXPECT_LT(compare_si_sort(&a, &b), 0);
  EXPECT_LT(compare_si_sort(&c, &a), 0);
  EXPECT_EQ(compare_si_sort(&a, &a), 0);
  EXPECT_LT(compare_eq_sort(&b, &a), 0);
  EXPECT_LT(compare_eq_sort(&c, &a), 0);
}

TEST(PumpRules, PropagationTargetsStayOnTheRelaxationsSideInsideTheBounds) {
  struct tcase {
    int lb, ub;
    double h, x;
    int target;
  };
  // Each expected target is x rounded to the nearest whole value and then clipped to the bounds,
  // whatever h is: 12.2 becomes 10, -7.4 becomes -5, and -2.6 becomes -3, where truncation would
  // give -2.
  const tcase cases[] = {
      {3, 4, 4, 3.2, 3}, {3, 4, 4, 3.6, 4}, {3, 4, 3, 3.9, 4}, {0, 1, 1, 0.2, 0}, {0, 1, 0, 0.4, 0},
      {0, 10, 7, 3.6, 4}, {0, 10, 7, 12.2, 10}, {-5, 5, 0, -7.4, -5}, {-5, 5, 0, -2.6, -3},
  };
  for (const tcase &t : cases)
    EXPECT_EQ(pump_propagation_target(t.lb, t.ub, t.h, t.x), t.target) << t.lb << " " << t.ub << " " << t.x;
}

TEST(PumpRules, RepairTargetsRoundIntoTheirRangeForNegativeValuesToo) {
  const double tau = 1e-7;
  EXPECT_EQ(pump_round_down_target(-1.3, tau), -2.0);
  EXPECT_EQ(pump_round_up_target(-1.3, tau), -1.0);
  EXPECT_EQ(pump_round_down_target(2.7, tau), 2.0);
  EXPECT_EQ(pump_round_up_target(2.3, tau), 3.0);
  // A value within tau of a whole number counts as that number: 2.99999999 is 1e-8 short of 3, so
  // rounding down keeps 3 instead of dropping to 2. The next line mirrors this for rounding up.
  EXPECT_EQ(pump_round_down_target(2.99999999, tau), 3.0);
  EXPECT_EQ(pump_round_up_target(-2.00000001, tau), -2.0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// x0 + x1 <= -1.3 and -x0 <= 2 on integers in [-5, 5], minimising x0 + x1:
// the rounded point (0, 0) breaks the first row. Moving x0 down to the
// lowest value the second row allows (-2, a whole value) repairs it; the
// improvement then takes x1 to -5. Rounding -2 towards zero would leave the
// row broken.
TEST_F(PumpTest, TheSlackRepairMovesNegativeIntegersToWholeValuesInsideTheirRange) {
  load(make_dense_mip(2, -5, 5, {{{1, 1}, 'L', -1.3}, {{-1, 0}, 'L', 2}}, {1, 1}));
  std::vector<double> x = {0.0, 0.0}, xr = {0.0, 0.0}, cost = {1, 1};
  std::vector<double> slacks(4), r(4);
  int accepted = -1, min_out = 0;
  EXPECT_EQ(correct_ints_use_slacks_see_feas(&b_, x.data(), xr.data(), slacks.data(), r.data(), 100,
                                             cost.data(), nullptr, &accepted, &min_out, 0, nullptr),
            0);
  ASSERT_EQ(accepted, 2);
  // The expected value is the largest 32-bit int.
  EXPECT_EQ(min_out, 2147483647);
  EXPECT_EQ(xr[static_cast<size_t>(pos(0))], -2.0);
  // Column 1 appears in the first row only, where falling helps, so nothing but its own lower
  // bound stops it; column 0 was stopped earlier, at -2, by the second row.
  EXPECT_EQ(xr[static_cast<size_t>(pos(1))], -5.0);
  ASSERT_EQ(b_.bnb_status, 3);
  // The incumbent is indexed by column, unlike xr, so no pos() is needed; its objective is -2 + -5
  // = -7.
  EXPECT_EQ(b_.inc_x[0], -2.0);
  EXPECT_EQ(b_.inc_x[1], -5.0);
  EXPECT_DOUBLE_EQ(b_.best_obj, -7.0);
}

}  // namespace
}  // namespace tarvo_test
