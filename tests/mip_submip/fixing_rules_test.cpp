// The fixing rules of the guess-and-fix dives, one call at a time on a
// loaded search record: fixings from the pump's partial point, the order
// of candidates by reduced cost, the reduced-cost sweeps and the threshold
// rule, the release after an infeasible neighbourhood, and the rounding of
// nearly integral basic columns. After every call the row activity bounds
// the record keeps agree with a recount over the current bounds.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class FixingRulesTest : public SearchRecordTest {
 protected:
  // Hands the record a pump point over (column, value) entries.
  void set_pump(const std::vector<std::pair<int, int>> &entries) {
    const int nint = b_.ip.nint;
    b_.fp_part_sol = static_cast<int *>(std::malloc(sizeof(int) * (2 * static_cast<size_t>(nint) + 1)));
    for (size_t t = 0; t < entries.size(); ++t) {
      b_.fp_part_sol[t] = entries[t].first;
      b_.fp_part_sol[static_cast<size_t>(nint) + t] = entries[t].second;
    }
    b_.fp_part_count = static_cast<int>(entries.size());
  }
  void set_x(const std::vector<double> &x) {
    for (size_t j = 0; j < x.size(); ++j) b_.relax.x[j] = x[j];
  }
  int pump_fix(const std::vector<double> &x, int *nfix) {
    return submip::use_part_mip_sol_for_fixing(&b_, saved_lb_.data(), saved_ub_.data(), nfix, x.data());
  }
};

DenseMip loose_binaries(int n) {
  return make_dense_mip(n, 0, 1, {{std::vector<double>(static_cast<size_t>(n), 1.0), 'L', static_cast<double>(n)}});
}

TEST_F(FixingRulesTest, PumpPointSkipsTheRareValue) {
  struct skip_case {
    std::string name;
    int ones, zeros;
    bool ones_fixed, zeros_fixed;
  };
  const std::vector<skip_case> cases = {
      {"3 ones among 200 zeros: the ones are skipped", 3, 200, false, true},
      {"100 of each: nothing is skipped", 100, 100, true, true},
  };
  for (const skip_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const int n = c.ones + c.zeros;
    load(loose_binaries(n), {RCLS_NONE});
    std::vector<std::pair<int, int>> entries;
    std::vector<double> x(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      const int v = j < c.ones ? 1 : 0;
      entries.push_back({j, v});
      x[static_cast<size_t>(j)] = v;
    }
    set_pump(entries);
    int nfix = 0;
    EXPECT_EQ(pump_fix(x, &nfix), 1);
    const std::map<int, int> f = fixed();
    EXPECT_EQ(f.count(0) == 1, c.ones_fixed);
    EXPECT_EQ(f.count(n - 1) == 1, c.zeros_fixed);
    EXPECT_EQ(nfix, static_cast<int>(f.size()));
    expect_activities_current();
  }
}

TEST_F(FixingRulesTest, PumpPointFixesWhereTheRelaxationAgreesAndTheRowsHold) {
  // x0 + x1 >= 1: the pump puts both at 0; the second fixing leaves the row
  // infeasible and is undone. x2 at 0.85 is too far from the pump's 1...
  // (but the ones are rare here and skipped anyway); x3 in [0, 5] takes the
  // pump's bound 5 without an agreement test.
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'G', 1}, {{0, 0, 1, 1}, 'L', 6}});
  d.ub[3] = 5;
  load(d, {RCLS_NONE, RCLS_NONE});
  set_pump({{0, 0}, {1, 0}, {2, 1}, {3, 5}});
  int nfix = 0;
  EXPECT_EQ(pump_fix({0, 0, 0.85, 1.2}, &nfix), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 0}, {3, 5}}));
  EXPECT_EQ(nfix, 2);
  expect_activities_current();
}

TEST_F(FixingRulesTest, PumpPointGivesBackAroundAFreePackingMember) {
  // x0 + x1 + x2 <= 1 and a loose x3: the pump fixes x1, x2 and x3 at 0 and
  // leaves x0 out, which fixes more than a third of the columns: the members
  // beside the free x0 go back, x3 stays fixed.
  const DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{0, 0, 0, 1}, 'L', 1}});
  load(d, {RCLS_SETPACK, RCLS_NONE});
  set_pump({{1, 0}, {2, 0}, {3, 0}});
  int nfix = 0;
  EXPECT_EQ(pump_fix({0.5, 0, 0, 0}, &nfix), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{3, 0}}));
  EXPECT_EQ(nfix, 1);
  expect_activities_current();
}

TEST_F(FixingRulesTest, ReducedCostOrderPutsTheFirstGroupInFront) {
  DenseMip d = make_dense_mip(4, 0, 5, {{{1, 1, 1, 1}, 'L', 20}});
  load(d, {RCLS_NONE});
  const std::vector<double> cost = {0, 2, 5, 0}, x = {2.3, 0, 0, -2.7};
  std::vector<int> order;
  int nfirst = 0, ntotal = 0;
  // Without marks the zero costs go first, by distance to an integer (0.3 both).
  submip::sort_reduced_cost(&b_, cost.data(), x.data(), &order, false, nullptr, &nfirst, &ntotal);
  EXPECT_EQ(nfirst, 2);
  EXPECT_EQ(ntotal, 4);
  EXPECT_EQ(std::vector<int>(order.begin() + 2, order.end()), (std::vector<int>{pos(2), pos(1)}));
  // With marks and no basic column, the order is by cost alone.
  const std::vector<int> nonbasic(4, -1);
  submip::sort_reduced_cost(&b_, cost.data(), nullptr, &order, true, nonbasic.data(), &nfirst, &ntotal);
  EXPECT_EQ(nfirst, 0);
  EXPECT_EQ(order[0], pos(2));
  EXPECT_EQ(order[1], pos(1));
  // All basic: by distance, most fractional first, equal distances with the
  // higher index in front, so that the walks from the group's end meet them
  // in index order.
  const std::vector<int> basic(4, 0);
  const std::vector<double> x2 = {0.3, 0, 1, 0.3};
  submip::sort_reduced_cost(&b_, cost.data(), x2.data(), &order, true, basic.data(), &nfirst, &ntotal);
  EXPECT_EQ(nfirst, 4);
  EXPECT_EQ(order, (std::vector<int>{pos(3), pos(0), pos(2), pos(1)}));
  // A fixed column is no candidate.
  fix(1, 0);
  submip::sort_reduced_cost(&b_, cost.data(), nullptr, &order, true, nonbasic.data(), &nfirst, &ntotal);
  EXPECT_EQ(ntotal, 3);
}

TEST_F(FixingRulesTest, SweepFixesAtTheBoundTheCostPrefers) {
  struct sweep_case {
    std::string name;
    double x, cost;
    int objsense;
    int fixed_at;  // -1: left free
  };
  const std::vector<sweep_case> cases = {
      {"too far from the bound", 3.00001, 1, 1, -1},
      {"at the bound, cost up", 3.0000005, 1, 1, 3},
      {"at the bound, cost down", 3.0000005, -1, 1, 7},
      {"maximising reverses the sign", 3.0000005, 1, -1, 7},
      {"no cost", 3, 0, 1, -1},
  };
  for (const sweep_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    DenseMip d = make_dense_mip(1, 3, 7, {{{1}, 'L', 10}}, {}, c.objsense);
    load(d, {RCLS_NONE});
    const std::vector<double> x = {c.x}, cost = {c.cost};
    int implied = 0;
    submip::fixe_all_nb(&b_, cost.data(), saved_lb_.data(), saved_ub_.data(), x.data(), nullptr, nullptr, 1, &implied);
    if (c.fixed_at < 0)
      EXPECT_TRUE(fixed().empty());
    else
      EXPECT_EQ(fixed(), (std::map<int, int>{{0, c.fixed_at}}));
  }
}

TEST_F(FixingRulesTest, SortedSweepTakesTheLargestCostsUpToTheTarget) {
  const DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 4}});
  load(d, {RCLS_NONE});
  const std::vector<double> x = {0, 1, 0, 0}, cost = {1, -4, 3, 2};
  const std::vector<int> nonbasic(4, -1);
  int stopped = 0, implied = 0;
  submip::fixe_all_nb_sort(&b_, cost.data(), saved_lb_.data(), saved_ub_.data(), nonbasic.data(), true, 0, &stopped,
                           x.data(), nullptr, 2, &implied);
  EXPECT_EQ(fixed(), (std::map<int, int>{{1, 1}, {2, 0}}));
  EXPECT_EQ(stopped, 1);  // stopped on the target at a real cost
  // Column 1 linked to column 2 is left to its link: the sweep takes the
  // next two costs.
  restore_all();
  std::vector<int> links(4, 0);
  links[1] = 3;
  b_.ivb_col = links.data();
  submip::fixe_all_nb_sort(&b_, cost.data(), saved_lb_.data(), saved_ub_.data(), nonbasic.data(),
                           true, 0, &stopped, x.data(), nullptr, 2, &implied);
  b_.ivb_col = nullptr;
  EXPECT_EQ(fixed(), (std::map<int, int>{{2, 0}, {3, 0}}));
}

TEST_F(FixingRulesTest, ThresholdRuleFixesLargeCostsFirstAndStopsAtItsTarget) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 4}});
  load(d, {RCLS_NONE});
  b_.lp.colclass[3] = 3;  // down-safe: fixed by the relaxation, not its cost
  const std::vector<double> x = {0, 0, 0, 0}, cost = {5, 4, 1, 0.5};
  submip::scan_nb_args a;
  a.x = x.data(), a.d = cost.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
  a.dmax = 5, a.gap = 3, a.e = 4, a.g = 1, a.target = 2;
  int implied = 0;
  submip::scan_nb_result r;
  submip::scan_nb_fixe(&b_, a, &implied, &r);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 0}, {1, 0}}));
  EXPECT_EQ(r.nfixed, 2);
  // With no largest cost only the zero-threshold pass runs: the down-safe
  // column alone is fixed.
  restore_all();
  a.dmax = 0;
  submip::scan_nb_fixe(&b_, a, &implied, &r);
  EXPECT_EQ(fixed(), (std::map<int, int>{{3, 0}}));
  expect_activities_current();
}

TEST_F(FixingRulesTest, ThresholdRuleHoldsOneSidedColumnsLateInTheWalk) {
  // Ten binaries, two fixed already; three one-sided columns among ten
  // integer columns: an up-safe column at 1 (column 5) and a down-safe one
  // at 0 (column 6) are met late in the walk. Neither is fixed down; the
  // up-safe one is fixed up only when a single row holds every integer
  // column.
  const std::vector<double> x = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  std::vector<double> cost(10, 0.0);
  cost[5] = -1, cost[6] = 1;
  for (const int allint : {1, 0}) {
    SCOPED_TRACE(allint);
    fresh();
    load(make_dense_mip(10, 0, 1, {{std::vector<double>(10, 1.0), 'L', 10}}), {RCLS_NONE});
    b_.n_knap_rows = allint;
    b_.lp.colclass[5] = 4, b_.lp.colclass[6] = 3;
    fix(0, 0), fix(1, 0);
    submip::scan_nb_args a;
    a.x = x.data(), a.d = cost.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    a.dmax = 1, a.gap = 3, a.e = 10, a.g = 1, a.c = 3, a.target = 10;
    int implied = 0;
    submip::scan_nb_result r;
    submip::scan_nb_fixe(&b_, a, &implied, &r);
    std::map<int, int> want = {{0, 0}, {1, 0}};
    if (allint) want[5] = 1;
    EXPECT_EQ(fixed(), want);
  }
}

TEST_F(FixingRulesTest, ThresholdRuleTightensTheBoundsAfterItsFirstScan) {
  // The scan fixes x0 at 0 by its cost (no row class, so no propagation);
  // the bound tightening after it then fixes x1 at 1 by x0 + x1 >= 1, and
  // counts it as implied. With x1 + x2 <= 0 beside that row the fixings
  // are contradictory, which the rule reports with the count it had.
  struct Case {
    std::string name;
    std::vector<DenseRow> rows;
    int infeasible;
    std::map<int, int> after;
  };
  const std::vector<Case> cases = {
      {"forced", {{{1, 1, 0, 0}, 'G', 1}}, 0, {{0, 0}, {1, 1}}},
      {"contradictory", {{{1, 1, 0, 0}, 'G', 1}, {{0, 1, 1, 0}, 'L', 0}}, 1, {{0, 0}}},
  };
  const std::vector<double> x = {0, 1, 0, 0}, cost = {5, 0, 0, 0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(make_dense_mip(4, 0, 1, c.rows), std::vector<int>(c.rows.size(), RCLS_NONE));
    submip::scan_nb_args a;
    a.x = x.data(), a.d = cost.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    a.dmax = 5, a.gap = 3, a.e = 4, a.g = 1, a.target = 3;
    int implied = 0;
    submip::scan_nb_result r;
    submip::scan_nb_fixe(&b_, a, &implied, &r);
    EXPECT_EQ(r.infeasible, c.infeasible);
    EXPECT_EQ(fixed(), c.after);
    if (c.infeasible) {
      EXPECT_EQ(r.nfixed_at_infeasible, 1);
    } else {
      EXPECT_EQ(r.nfixed, 2);
      EXPECT_EQ(implied, 1);
      expect_activities_current();
    }
  }
}

TEST_F(FixingRulesTest, ReleaseGivesBackTheSmallestCostsWithWhatTheyForced) {
  // x0 + x1 + x2 <= 1; x0 at 1 forced x1 and x2 to 0; x3, x4 fixed at 0.
  const DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1}, 'L', 2}});
  load(d, {RCLS_SETPACK, RCLS_NONE});
  const std::vector<double> cost = {0.5, 7, 8, 5, 6};
  // One fixing alone is never given back.
  fix(3, 0);
  EXPECT_EQ(submip::scan_nb_unfixe(&b_, cost.data(), saved_lb_.data(), saved_ub_.data(), false, nullptr, 8, 10), 0);
  fix(0, 1);
  ASSERT_EQ(submip::imply_bound_tight(&b_, 0, saved_lb_.data(), saved_ub_.data(), queue_.data()), 2);
  fix(4, 0);
  EXPECT_EQ(submip::scan_nb_unfixe(&b_, cost.data(), saved_lb_.data(), saved_ub_.data(), false, nullptr, 8, 10), 3);
  EXPECT_EQ(fixed(), (std::map<int, int>{{3, 0}, {4, 0}}));
  expect_activities_current();
}

// With a threshold, once more than ten columns are given back a costly
// column ends the walk even when it was fixed before the dive: the
// columns behind it (here the zero-cost group, walked last) stay fixed.
TEST_F(FixingRulesTest, ReleaseStopsAtACostlyColumnFixedBeforeTheDive) {
  constexpr int kN = 24;
  load(make_dense_mip(kN, 0, 1, {{std::vector<double>(kN, 1.0), 'L', kN}}), {RCLS_NONE});
  // Columns 0-10 cost 0.5, column 11 costs 5 and was fixed in the saved
  // bounds, columns 12-23 cost nothing.
  std::vector<double> cost(kN, 0.0);
  for (int j = 0; j < 11; ++j) cost[static_cast<size_t>(j)] = 0.5;
  cost[11] = 5;
  saved_ub_[static_cast<size_t>(pos(11))] = 0;
  for (int j = 0; j < kN; ++j) fix(j, 0);
  EXPECT_EQ(submip::scan_nb_unfixe(&b_, cost.data(), saved_lb_.data(), saved_ub_.data(), false,
                                   nullptr, 8, 1),
            11);
  std::map<int, int> want;
  for (int j = 11; j < kN; ++j) want[j] = 0;
  EXPECT_EQ(fixed(), want);
  expect_activities_current();
}

TEST_F(FixingRulesTest, FractionalFixingRoundsNearlyIntegralBasicColumns) {
  // Five binaries in two loose rows, all basic.
  const DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 5}, {{1, 1, 1, 1, 1}, 'G', 0}});
  const std::vector<int> basic = {0, 1, 2, 3, 4};
  const std::vector<double> cost(5, 0.0);
  submip::frac_args a;
  a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = 5;
  struct frac_case {
    std::string name;
    std::vector<double> x;
    int result;
    std::map<int, int> after;
  };
  const std::vector<frac_case> cases = {
      // Every basic column within 0.01 of a bound: rounded onto the bounds at once.
      {"plain rounding", {0.995, 0.005, 1, 0, 0.991}, 1, {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}}},
      // 0.98 is rounded in the first round; 0.7 (0.3 away) only in the second,
      // whose threshold grows to 1.1 times the smallest distance passed over.
      {"two rounds", {0.98, 0.7, 0.6, 0.55, 0.5}, 0, {{0, 1}, {1, 1}}},
  };
  for (const frac_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(d, {RCLS_NONE, RCLS_NONE});
    a.x = c.x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    submip::frac_result r;
    EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), c.result);
    EXPECT_EQ(fixed(), c.after);
    EXPECT_EQ(r.nfixed, static_cast<int>(c.after.size()));
    expect_activities_current();
  }
}

TEST_F(FixingRulesTest, FractionalFixingTightensTheBoundsAfterItsWalk) {
  // Four basic binaries at 0.4 (none nearly integral): the walk fixes
  // nothing, the bound tightening over the rows then fixes what they force
  // or proves them infeasible, which ends the dive's fixing.
  const std::vector<int> basic = {0, 1, 2, 3};
  const std::vector<double> cost(4, 0.0), x(4, 0.4);
  struct Case {
    std::string name;
    std::vector<DenseRow> rows;
    int infeasible;
    std::map<int, int> forced;  // fixings the rows force (a subset of the result)
  };
  const std::vector<Case> cases = {
      {"forced", {{{1, 1, 0, 0}, 'G', 2}}, 0, {{0, 1}, {1, 1}}},
      {"contradictory", {{{1, 1, 0, 0}, 'G', 2}, {{1, 1, 0, 0}, 'L', 1}}, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(make_dense_mip(4, 0, 1, c.rows), std::vector<int>(c.rows.size(), RCLS_NONE));
    submip::frac_args a;
    a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = 4;
    a.x = x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    submip::frac_result r;
    EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
    EXPECT_EQ(r.infeasible, c.infeasible);
    EXPECT_EQ(r.end, c.infeasible);
    EXPECT_EQ(r.infeasible_rounds, c.infeasible);
    const std::map<int, int> now = fixed();
    for (const auto &[j, v] : c.forced) {
      ASSERT_TRUE(now.count(j)) << "column " << j;
      EXPECT_EQ(now.at(j), v) << "column " << j;
    }
    // Only integer bounds moved: the continuous copies stay as loaded.
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(b_.lb[j], 0.0);
      EXPECT_EQ(b_.ub[j], 1.0);
    }
    if (!c.infeasible) expect_activities_current();
  }
}

TEST_F(FixingRulesTest, FractionalTighteningKeepsTheObjectiveWithinTheReference) {
  // Four basic binaries at 0.4 under a loose row, each of cost 1: nothing
  // is rounded, and the objective reference alone settles them. Minimising
  // below 0.5 holds every column at 0; maximising above 3.5 (the reference
  // -3.5 in minimisation sense) holds every column at 1.
  const std::vector<int> basic = {0, 1, 2, 3};
  const std::vector<double> cost(4, 0.0), x(4, 0.4);
  struct Case {
    std::string name;
    int objsense;
    double obj_ref;
    std::map<int, int> after;
  };
  const std::vector<Case> cases = {
      {"minimising", 1, 0.5, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"maximising", -1, -3.5, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 4}}, {1, 1, 1, 1}, c.objsense), {RCLS_NONE});
    submip::frac_args a;
    a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = 4;
    a.x = x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    a.obj_ref = c.obj_ref;
    submip::frac_result r;
    EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
    EXPECT_EQ(r.infeasible, 0);
    EXPECT_EQ(fixed(), c.after);
    expect_activities_current();
  }
}

TEST_F(FixingRulesTest, FractionalFixingSolvesTheRelaxationAgainWithItsFixings) {
  // Five basic binaries at (0.98, 0.8, 0.5, 0.5, 0.5): the walk rounds x0
  // to 1 and nothing else, and the relaxation is solved again with it.
  // Solved: the record's point, reduced costs and the basis statuses are
  // the new relaxation's (x0 nonbasic at 1), and the second round reads
  // them. Infeasible (x0 = 1 leaves x1 + x2 + x3 <= 1.4 against three rows
  // asking any two of them to sum to 1, which no single row shows): the
  // rule ends the dive's fixing, and the point stays. Either way the
  // working model's bounds are as before the call.
  const std::vector<double> x0 = {0.98, 0.8, 0.5, 0.5, 0.5};
  struct resolve_case {
    std::string name;
    DenseMip d;
    bool solved;
    std::vector<double> x_after;
  };
  const std::vector<resolve_case> cases = {
      {"solved",
       make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 2}, {{1, 1, 1, 1, 1}, 'G', 0}},
                      {-1, -3, -1, -1, -1}),
       true,
       {1, 1, 0, 0, 0}},
      {"infeasible",
       make_dense_mip(5, 0, 1,
                      {{{-1, 1, 1, 0, 0}, 'G', 0},
                       {{-1, 0, 1, 1, 0}, 'G', 0},
                       {{-1, 1, 0, 1, 0}, 'G', 0},
                       {{1.6, 1, 1, 1, 1}, 'L', 3}},
                      {-1, -1, -1, -1, -1}),
       false,
       x0},
  };
  for (const resolve_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(c.d, std::vector<int>(static_cast<size_t>(c.d.m), RCLS_NONE));
    set_x(x0);
    const std::vector<double> cost(5, 0.0);
    std::vector<int> cstat(6, 0), rstat(static_cast<size_t>(c.d.m) + 1, 0);
    cstat[5] = -1;
    submip::frac_args a;
    a.x = b_.relax.x, a.d = cost.data(), a.use_marks = true, a.marks = cstat.data();
    a.cstat = cstat.data(), a.rstat = rstat.data(), a.resolve = 1;
    a.threshold = 0.05, a.limit = 5;
    a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    submip::frac_result r;
    EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
    EXPECT_EQ(r.resolved, 1);
    EXPECT_EQ(r.end, c.solved ? 0 : 1);
    EXPECT_EQ(r.relax_infeasible, c.solved ? 0 : 1);
    EXPECT_EQ(r.infeasible, c.solved ? 0 : 1);
    for (int j = 0; j < 5; ++j) {
      EXPECT_NEAR(b_.relax.x[j], c.x_after[static_cast<size_t>(j)], 1e-9) << "column " << j;
      EXPECT_EQ(model_->lb[j], 0.0) << "column " << j;
      EXPECT_EQ(model_->ub[j], 1.0) << "column " << j;
    }
    EXPECT_EQ(fixed().count(0), 1u);
    if (c.solved) EXPECT_LT(cstat[0], 0);  // fixed at 1: no longer basic
    else EXPECT_EQ(cstat[0], 0);
    expect_activities_current();
  }
}

TEST_F(FixingRulesTest, InfeasibleResolveGivesBackWhatTheReleasedFixingForced) {
  // Column 0 (at 0.98, in the packing row with 1..3 at 0) is rounded to 1,
  // which forces 1..3 to 0; ten basic columns at 1 (4..13) are fixed there.
  // With column 0 at 1, rows 3 to 6 leave no room for 14..17 (any two sum
  // to 1, all four to 1.4): the re-solve is infeasible. Thirteen fixings
  // keep the old point, so the one that cuts it off (column 0) goes back;
  // with the packing release, so do the zeros it forced.
  constexpr int n = 24;
  auto row = [&](std::vector<std::pair<int, double>> terms, char sense, double rhs) {
    DenseRow r{std::vector<double>(n, 0.0), sense, rhs};
    for (const auto &[j, a] : terms) r.coef[static_cast<size_t>(j)] = a;
    return r;
  };
  std::vector<std::pair<int, double>> loose;
  for (int j = 4; j < 18; ++j) loose.push_back({j, 1});
  const DenseMip d = make_dense_mip(
      n, 0, 1,
      {row({{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1), row(loose, 'L', 14), row(loose, 'G', 0),
       row({{0, -1}, {14, 1}, {15, 1}}, 'G', 0), row({{0, -1}, {15, 1}, {16, 1}}, 'G', 0),
       row({{0, -1}, {14, 1}, {16, 1}}, 'G', 0),
       row({{0, 1.6}, {14, 1}, {15, 1}, {16, 1}, {17, 1}}, 'L', 3)});
  std::vector<double> x(n, 0.0);
  x[0] = 0.98;
  for (int j = 4; j < 14; ++j) x[static_cast<size_t>(j)] = 1;
  for (int j = 14; j < 18; ++j) x[static_cast<size_t>(j)] = 0.3;
  for (const int release : {0, 1}) {
    SCOPED_TRACE(release ? "packing release" : "no packing release");
    fresh();
    load(d, {RCLS_SETPACK, RCLS_NONE, RCLS_NONE, RCLS_NONE, RCLS_NONE, RCLS_NONE, RCLS_NONE});
    set_x(x);
    const std::vector<double> cost(n, 0.0);
    std::vector<int> cstat(n + 1, -1), rstat(static_cast<size_t>(d.m) + 1, 0);
    cstat[0] = 0;
    for (int j = 4; j < 18; ++j) cstat[static_cast<size_t>(j)] = j;
    submip::frac_args a;
    a.x = b_.relax.x, a.d = cost.data(), a.use_marks = true, a.marks = cstat.data();
    a.cstat = cstat.data(), a.rstat = rstat.data(), a.resolve = 1, a.no_share_stop = 1;
    a.threshold = 0.05, a.limit = 100, a.gub_release = release;
    a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    submip::frac_result r;
    EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
    EXPECT_EQ(r.resolved, 1);
    EXPECT_EQ(r.relax_infeasible, 1);
    EXPECT_EQ(r.end, 1);
    std::map<int, int> want;
    for (int j = 4; j < 14; ++j) want[j] = 1;
    if (!release)
      for (int j = 1; j < 4; ++j) want[j] = 0;
    EXPECT_EQ(fixed(), want);
    EXPECT_EQ(r.nfixed, static_cast<int>(want.size()));
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(model_->lb[j], 0.0) << "column " << j;
      EXPECT_EQ(model_->ub[j], 1.0) << "column " << j;
    }
    expect_activities_current();
  }
}

TEST_F(FixingRulesTest, FractionalFixingForcesAndWeighsColumnsByTheirKind) {
  // Ten binaries in two loose rows; column 9 is fixed already (no precheck,
  // no plain path) and column 0 alone is basic, so the walk sees it alone
  // and one round ends the call.
  const std::vector<double> ones(10, 1.0);
  const DenseMip d = make_dense_mip(10, 0, 1, {{ones, 'L', 10}, {ones, 'G', 0}});
  std::vector<int> basic(10, -1);
  basic[0] = 0;
  const std::vector<double> cost(10, 0.0);
  struct kind_case {
    std::string name;
    double x0;       // value of the basic column
    int fix_limit;   // the dive's fixing limit
    int allint;      // rows over every integer column
    int flags;       // column flags of column 0
    bool rounded;    // column 0 ends fixed at its rounding
    int link = 0;    // literal link of column 0 (1..10 a column, 11..20 a complement)
  };
  const std::vector<kind_case> cases = {
      {"too fractional", 0.7, 0, 1, 0, false},
      // One row holds every integer column: with the limit at -1 a column
      // that rounds to 1 (up to 0.4 below it) is forced there.
      {"forced by the all-integer row", 0.7, -1, 1, 0, true},
      {"no single all-integer row", 0.7, -1, 0, 0, false},
      {"forced but implied continuous", 0.7, -1, 1, COLF_IMPLINT, false},
      // A column of the nonlinear part counts at half its distance.
      {"linear at 0.92", 0.92, 0, 0, 0, false},
      {"nonlinear at 0.92", 0.92, 0, 0, COLF_NONLINEAR, true},
      {"implied continuous at 0.99", 0.99, 0, 0, COLF_IMPLINT, false},
      {"plain at 0.99", 0.99, 0, 0, 0, true},
      // A column linked to another column is left to its link; a link to
      // a complement does not hold it back.
      {"linked to column 3", 0.99, 0, 0, 0, false, 4},
      {"linked to the complement of column 3", 0.99, 0, 0, 0, true, 14},
  };
  for (const kind_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(d, {RCLS_NONE, RCLS_NONE});
    fix(9, 0);
    b_.n_knap_rows = c.allint;
    b_.lp.colflags[0] |= c.flags;
    std::vector<int> links(10, 0);
    links[0] = c.link;
    if (c.link) b_.ivb_col = links.data();
    std::vector<double> x(10, 0.0);
    x[0] = c.x0;
    submip::frac_args a;
    a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = 10;
    a.x = x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
    a.fix_limit = c.fix_limit;
    submip::frac_result r;
    EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
    std::map<int, int> want = {{9, 0}};
    if (c.rounded) want[0] = 1;
    EXPECT_EQ(fixed(), want);
    expect_activities_current();
    b_.ivb_col = nullptr;
  }
}

// A basic column that the walk leaves out as implied continuous still
// counts for the smallest distance passed over, so the second round's
// threshold grows from 0.2 (column 2) to 0.22 only and 0.7 stays free.
TEST_F(FixingRulesTest, FractionalWalkMeasuresTheBasicColumnsItLeavesOut) {
  load(make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 5}, {{1, 1, 1, 1, 1}, 'G', 0}}),
       {RCLS_NONE, RCLS_NONE});
  b_.lp.colflags[2] |= COLF_IMPLINT;
  const std::vector<int> basic = {0, 1, 2, 3, 4};
  const std::vector<double> cost(5, 0.0), x = {0.98, 0.7, 0.8, 0.55, 0.5};
  submip::frac_args a;
  a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = 5;
  a.x = x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
  submip::frac_result r;
  EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 1}}));
  EXPECT_EQ(r.nfixed, 1);
}

TEST_F(FixingRulesTest, FractionalWalkTestsItsStopsAtAColumnItLeaves) {
  // Column 9 is fixed already and the limit is one fixing: the walk meets
  // basic column 0, too fractional to round, and stops there on its limit.
  const std::vector<double> ones(10, 1.0);
  load(make_dense_mip(10, 0, 1, {{ones, 'L', 10}, {ones, 'G', 0}}), {RCLS_NONE, RCLS_NONE});
  fix(9, 0);
  std::vector<int> basic(10, -1);
  basic[0] = 0;
  const std::vector<double> cost(10, 0.0);
  std::vector<double> x(10, 0.0);
  x[0] = 0.7;
  submip::frac_args a;
  a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = 1;
  a.x = x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
  submip::frac_result r;
  EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
  EXPECT_EQ(r.stopped, 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{9, 0}}));
}

TEST_F(FixingRulesTest, ManyFixingsAskForTheSecondFractionalRound) {
  // 200 binaries, 101 of them fixed already; basic column 199 at 0.99 has
  // a single nonzero, which the first round leaves. Ten times one basic
  // column is below the integer count, so the first round asks for no
  // second one by its own tests, but 101 fixings do: the second round
  // rounds column 199 to 1.
  const int n = 200;
  std::vector<double> most(n, 1.0), last(n, 0.0);
  most[n - 1] = 0, last[n - 1] = 1;
  load(make_dense_mip(n, 0, 1, {{most, 'L', n}, {last, 'L', 1}}), {RCLS_NONE, RCLS_NONE});
  std::map<int, int> want;
  for (int j = 1; j <= 101; ++j) fix(j, 0), want[j] = 0;
  std::vector<int> basic(n, -1);
  basic[n - 1] = 0;
  const std::vector<double> cost(n, 0.0);
  std::vector<double> x(n, 0.0);
  x[n - 1] = 0.99;
  submip::frac_args a;
  a.d = cost.data(), a.use_marks = true, a.marks = basic.data(), a.threshold = 0.05, a.limit = n;
  a.x = x.data(), a.saved_lb = saved_lb_.data(), a.saved_ub = saved_ub_.data();
  a.no_share_stop = 1;
  submip::frac_result r;
  EXPECT_EQ(submip::fixe_fracs(&b_, a, &r), 0);
  want[n - 1] = 1;
  EXPECT_EQ(fixed(), want);
  EXPECT_EQ(r.nfixed, 102);
  expect_activities_current();
}

TEST_F(FixingRulesTest, FixingsThatCutOffAPointAreCountedAndGivenBack) {
  const DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 3}});
  load(d, {RCLS_NONE});
  EXPECT_EQ(submip::mip_diff_fix(&b_, nullptr, saved_lb_.data(), saved_ub_.data(), 1e-6), 0);
  const std::vector<double> inc = {1, 0, 1};
  fix(0, 0);  // cuts the point off
  fix(1, 0);  // agrees with it
  EXPECT_EQ(submip::mip_diff_fix(&b_, inc.data(), saved_lb_.data(), saved_ub_.data(), 1e-6), 1);
  EXPECT_EQ(submip::mip_diff_unfix(&b_, inc.data(), saved_lb_.data(), saved_ub_.data(), 1e-6), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{1, 0}}));
  expect_activities_current();
}

}  // namespace
}  // namespace tarvo_test
