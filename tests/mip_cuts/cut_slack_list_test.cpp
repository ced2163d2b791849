// Deleting the slack cuts of a list: with a tolerance only the cuts the pool
// confirms slack go, with none every listed cut goes; the counters, the
// stored references and the basis follow, and the relaxation is solved again.
#include <cmath>

#include "mip/submip/submip.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class SlackListTest : public CutTest {
 protected:
  // Files sum x_j <= rhs over all six columns.
  int file(double rhs) {
    std::vector<int> ind{0, 1, 2, 3, 4, 5};
    std::vector<double> val(6, 1.0);
    int filed = 0;
    return bnb_add_cut(&ctx_, 100, 1, 6, ind.data(), val.data(), 1e-10, rhs, &filed, 0, nullptr, 0,
                       "GMRY");
  }

  // max sum x, 3 (x0 + ... + x5) <= 7 over six binaries: the relaxation sits
  // at sum x = 7/3, and at 2.3 with cut 1 in; cuts 0 and 2 are slack.
  void build() {
    load(make_dense_mip(6, 0, 1, {{{3, 3, 3, 3, 3, 3}, 'L', 7}}, {1, 1, 1, 1, 1, 1}, -1));
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_EQ(file(50), CUT_FILED);
    ASSERT_EQ(file(2.3), CUT_FILED);
    ASSERT_EQ(file(40), CUT_FILED);
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_NEAR(std::fabs(b_.relax.obj), 2.3, 1e-7);
  }
};

TEST_F(SlackListTest, ConfirmedSlackCutsGoCountersFollowAndTheRelaxationIsSolvedAgain) {
  build();
  b_.obj_cut_ref = -2;  // cut 1 in negated form: becomes -(0 + 1)
  int cuts = 10, deleted = 1;
  const int calls = b_.lp_call_count;
  const std::vector<int> list{0, 1, 2};
  EXPECT_EQ(
      submip::delete_slack_rcuts_in_list(&ctx_, list, b_.feas_tol, b_.relax.x, &cuts, &deleted), 2);
  EXPECT_EQ(cuts, 8);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(b_.obj_cut_ref, -1);
  EXPECT_EQ(b_.lp_call_count, calls + 1);
  const auto pool = pooled_cuts();
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_DOUBLE_EQ(pool[0].rhs, 2.3);
  ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
  EXPECT_NEAR(std::fabs(b_.relax.obj), 2.3, 1e-7);  // the binding cut still holds it
  expect_pool_valid();
}

TEST_F(SlackListTest, WithoutToleranceEveryListedCutGoes) {
  build();
  int cuts = 3, deleted = 0;
  const int calls = b_.lp_call_count;
  // The binding cut goes as well, and the solve after it is back at 7/3.
  EXPECT_EQ(submip::delete_slack_rcuts_in_list(&ctx_, {1, 2}, 0, b_.relax.x, &cuts, &deleted), 2);
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(b_.lp_call_count, calls + 1);
  const auto pool = pooled_cuts();
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_DOUBLE_EQ(pool[0].rhs, 50);
  ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
  EXPECT_NEAR(std::fabs(b_.relax.obj), 7.0 / 3, 1e-7);
  // Nothing listed, or nothing confirmed: nothing goes and nothing is solved.
  EXPECT_EQ(submip::delete_slack_rcuts_in_list(&ctx_, {}, 0, b_.relax.x, &cuts, &deleted), 0);
  EXPECT_EQ(submip::delete_slack_rcuts_in_list(&ctx_, {5}, 0, b_.relax.x, &cuts, &deleted), 0);
  EXPECT_EQ(b_.lp_call_count, calls + 1);
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace tarvo_test
