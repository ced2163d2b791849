// Deleting every slack active cut for good after a disaggregation pass: which
// cuts go (any length, binding ones stay), the pair counts of the two-term
// cuts the pass filed, the counters, and the stored references, basis-cut
// counts and surviving rows after the pool is renumbered.
#include <cmath>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class SlackRcutsTest : public CutTest {
 protected:
  // Files sum over cols of x_j (sense) rhs with unit coefficients.
  int file(const std::vector<int> &cols, char sense, double rhs, const char *tag, int basis) {
    std::vector<double> val(cols.size(), 1.0);
    int filed = 0;
    return bnb_add_cut(&ctx_, 100, sense == 'G' ? -1 : (sense == 'L' ? 1 : 0),
                       static_cast<int>(cols.size()), cols.data(), val.data(), 1e-10, rhs, &filed, 0,
                       nullptr, basis, tag);
  }
};

TEST_F(SlackRcutsTest, SlackCutsGoAndTheirPairsReferencesAndCountersFollow) {
  // max sum x, 3 (x0 + ... + x5) <= 7 over six binaries: the relaxation
  // sits at sum x = 7/3, and at 2.3 once cut 2 is in.
  DenseMip d = make_dense_mip(6, 0, 1, {{{3, 3, 3, 3, 3, 3}, 'L', 7}}, {1, 1, 1, 1, 1, 1}, -1);
  load(d);
  ASSERT_EQ(solve_relaxation(), 2);
  const std::vector<int> all{0, 1, 2, 3, 4, 5};
  ASSERT_EQ(file(all, 'L', 50, "GMRY", 1), CUT_FILED);       // 0: slack, basis flag
  ASSERT_EQ(file({0, 1}, 'L', 5, "DISAGG", 0), CUT_FILED);   // 1: slack pair cut
  ASSERT_EQ(file(all, 'L', 2.3, "GMRY", 0), CUT_FILED);      // 2: binding at the new point
  ASSERT_EQ(file({2, 3}, 'L', 4, "DISAGG", 0), CUT_FILED);   // 3: slack pair cut
  ASSERT_EQ(file(all, 'L', 2.3 + 1e-9, "GMRY", 1), CUT_FILED);  // 4: binding within tolerance
  ASSERT_EQ(solve_relaxation(), 2);
  b_.obj_cut_ref = 3;        // cut 2: first survivor, becomes 0 + 1
  b_.objcut2_face_ref = -2;  // cut 1, deleted: becomes 0
  b_.objcut2_amin_ref = 5;   // cut 4: becomes 1 + 1
  const int count0 = ctx_.basis_cut_count, nnz0 = ctx_.basis_cut_nnz;
  // Per column (count, flag): x0 and x3 flagged; x2 is not.
  std::vector<int> pairs{2, 1, -1, 1, 3, 0, -2, 1, 0, 0, 0, 0};
  std::vector<cp_cut_slack> work(d.n + d.m + 8);
  std::vector<int> out(8, -1);
  int active = 10, deleted = 1;
  const int calls = b_.lp_call_count;
  const int gone = delete_slack_rcuts(&ctx_, out.data(), work.data(), &active, &deleted, b_.relax.x,
                                      b_.feas_tol, nullptr, pairs.data(), 1, 0);
  ASSERT_EQ(gone, 3);
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(active, 7);
  EXPECT_EQ(deleted, 4);
  // Cut 1 moves x0's count toward 0 (x1 is not looked at); cut 3 skips the
  // unflagged x2 and moves x3's.
  EXPECT_EQ(pairs, (std::vector<int>{1, 1, -1, 1, 3, 0, -1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(ctx_.basis_cut_count, count0 - 1);
  EXPECT_EQ(ctx_.basis_cut_nnz, nnz0 - 6);
  EXPECT_EQ(b_.obj_cut_ref, 1);
  EXPECT_EQ(b_.objcut2_face_ref, 0);
  EXPECT_EQ(b_.objcut2_amin_ref, 2);
  // The survivors keep their rows, and the relaxation was solved again.
  const auto pool = pooled_cuts();
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_DOUBLE_EQ(pool[0].rhs, 2.3);
  EXPECT_NEAR(pool[1].rhs, 2.3, 1e-8);
  EXPECT_EQ(pool[1].coef, std::vector<double>(6, 1.0));
  EXPECT_GT(b_.lp_call_count, calls);
  EXPECT_NEAR(std::fabs(b_.relax.obj), 2.3, 1e-7);  // the binding cut still holds it
  expect_pool_valid();
  // Nothing slack is left: nothing goes and nothing moves.
  EXPECT_EQ(delete_slack_rcuts(&ctx_, out.data(), work.data(), &active, &deleted, b_.relax.x,
                               b_.feas_tol, nullptr, pairs.data(), 0, 0),
            0);
  EXPECT_EQ(active, 7);
  EXPECT_EQ(pairs[0], 1);
}

}  // namespace
}  // namespace tarvo_test
