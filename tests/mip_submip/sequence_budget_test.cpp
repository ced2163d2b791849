// The budget of the top-of-tree sequence in deterministic mode: the work
// spent since the run's entry (the sub-MIPs' work included) against the
// fraction of the budget a dive group may start within. The reduced-cost
// dive starts only while less than two thirds are used, the closing dive
// while less than one and a half budgets are, and the knapsack pairs stop
// once the whole budget is spent.
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class SequenceBudgetTest : public SearchRecordTest {};

TEST_F(SequenceBudgetTest, DiveGroupsStartWithinTheirShareOfTheBudget) {
  std::vector<double> x;
  load_twelve_binary_knapsack(true, &x);
  b_.general_mode |= 2;  // deterministic: the budget counts work
  const submip::sequence_budget B = submip::make_sequence_budget(&b_, lt_get_realtime());
  ASSERT_TRUE(B.by_work);
  ASSERT_GT(B.limit, 0);
  const double work0 = b_.submip_work;
  struct row {
    double used;        // share of the budget spent since entry
    bool two_thirds;    // the reduced-cost dive may start
    bool whole;         // the knapsack pairs may go on
    bool one_and_half;  // the closing dive may start
  };
  const row table[] = {
      {0.0, true, true, true},    {0.5, true, true, true},     {0.7, false, true, true},
      {0.95, false, true, true},  {1.2, false, false, true},   {1.6, false, false, false},
  };
  for (const row &r : table) {
    b_.submip_work = work0 + r.used * B.limit;  // a child's work since entry
    EXPECT_EQ(submip::sequence_budget_within(&b_, B, 2, 3), r.two_thirds) << r.used;
    EXPECT_EQ(submip::sequence_budget_within(&b_, B, 1, 1), r.whole) << r.used;
    EXPECT_EQ(submip::sequence_budget_within(&b_, B, 3, 2), r.one_and_half) << r.used;
  }
}

// With a time limit the sequence keeps to two thirds of the time left,
// except in a light sub-MIP (a heuristic's child), whose own limits end it.
// The search that finishes the remaining problem (kind 2) is the whole
// search from there on, not a light one, and keeps to that share too.
TEST_F(SequenceBudgetTest, TimeLeftCapsTheBudgetOutsideALightSubMip) {
  std::vector<double> x;
  load_twelve_binary_knapsack(true, &x);
  b_.general_mode &= ~2;  // time-measured
  b_.has_timlim = 1;
  b_.timlim = 30;
  b_.start_time = lt_get_realtime();
  struct row {
    int nested, sub_kind;
    bool capped;
    const char *label;
  } rows[] = {{0, 0, true, "top-level search"},
              {1, 1, false, "heuristic's child"},
              {1, 0, false, "child of a model copy"},
              {1, 2, true, "search finishing the remaining problem"}};
  for (const row &r : rows) {
    b_.nested = r.nested;
    b_.sub_level = r.nested;
    b_.sub_kind = r.sub_kind;
    const submip::sequence_budget B = submip::make_sequence_budget(&b_, lt_get_realtime());
    ASSERT_FALSE(B.by_work);
    // The budget itself is 100 s on this model (its relaxations take no time).
    if (r.capped)
      EXPECT_NEAR(B.limit, 20, 0.5) << r.label;
    else
      EXPECT_DOUBLE_EQ(B.limit, 100) << r.label;
  }
}

}  // namespace
}  // namespace tarvo_test
