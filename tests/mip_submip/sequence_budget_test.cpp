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

}  // namespace
}  // namespace tarvo_test
