// Deletion of just-added slack cuts: which cuts go (slack, long enough, not
// clique or equality), the statistics by family and basis flag, and the
// stored cut references after the pool is renumbered, and the compacted
// basis marked as the next solve's start.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class SlackDeleteTest : public CutTest {
 protected:
  // Files a cut over the first len columns with unit coefficients.
  int file(int len, char sense, double rhs, const char *tag, int basis) {
    std::vector<int> ind(len);
    std::vector<double> val(len, 1.0);
    for (int j = 0; j < len; ++j) ind[j] = j;
    int filed = 0;
    return bnb_add_cut(&ctx_, 100, sense == 'G' ? -1 : (sense == 'L' ? 1 : 0), len, ind.data(),
                       val.data(), 1e-10, rhs, &filed, 0, nullptr, basis, tag);
  }
};

TEST_F(SlackDeleteTest, SlackCutsGoCliquesShortAndEqualityCutsStay) {
  // max sum x, 3 x0 + ... <= 7 over six binaries.
  DenseMip d = make_dense_mip(6, 0, 1, {{{3, 3, 3, 3, 3, 3}, 'L', 7}}, {1, 1, 1, 1, 1, 1}, -1);
  load(d);
  EXPECT_EQ(solve_relaxation(), 2);
  ASSERT_EQ(file(6, 'L', 50, "GMRY", 1), CUT_FILED);    // 0: slack, basis flag
  ASSERT_EQ(file(5, 'L', 40, "GMRY", 0), CUT_FILED);    // 1: slack
  ASSERT_EQ(file(5, 'L', 30, "CLIQUE", 0), CUT_FILED);  // 2: clique cuts stay
  ASSERT_EQ(file(4, 'L', 20, "GMRY", 0), CUT_FILED);    // 3: four terms stay
  ASSERT_EQ(file(6, 'L', 2.3, "GMRY", 0), CUT_FILED);   // 4: binding at the new point
  ASSERT_EQ(file(6, 'E', 2.3, "GMRY", 0), CUT_FILED);   // 5: equality cuts stay
  ASSERT_EQ(cp_num_cuts(model_), 6);
  EXPECT_EQ(solve_relaxation(), 2);
  b_.obj_cut_ref = 5;        // cut 4, renumbered to 2 + 1
  b_.objcut2_face_ref = -2;  // cut 1, deleted: becomes 0
  b_.objcut2_amin_ref = -6;  // cut 5 in negated form: -(3 + 1)
  b_.objcut2_amax_ref = 5;   // a second reference to cut 4: renumbered as well
  b_.objcut2_bmin_ref = 1;   // cut 0, deleted: becomes 0
  cut_stats st{};
  st.gomory_cuts = 5, st.mir_cuts = 5;
  const int count0 = ctx_.basis_cut_count;
  int njust = 0;
  b_.start_state = START_NONE;
  EXPECT_EQ(delete_just_added_slack_rcuts(&ctx_, 6, 1, &st, &njust), 2);
  EXPECT_EQ(njust, 2);
  EXPECT_EQ(b_.start_state, START_INSTALLED);  // the compacted basis starts the next solve
  EXPECT_EQ(cp_num_cuts(model_), 4);
  EXPECT_EQ(st.gomory_cuts, 4);  // the basis-flagged Gomory cut
  EXPECT_EQ(st.mir_cuts, 4);     // the other one
  EXPECT_EQ(ctx_.basis_cut_count, count0 - 1);
  EXPECT_EQ(b_.obj_cut_ref, 3);
  EXPECT_EQ(b_.objcut2_face_ref, 0);
  EXPECT_EQ(b_.objcut2_amin_ref, -4);
  EXPECT_EQ(b_.objcut2_amax_ref, 3);
  EXPECT_EQ(b_.objcut2_bmin_ref, 0);
  // The survivors keep their rows.
  const auto pool = pooled_cuts();
  ASSERT_EQ(pool.size(), 4u);
  EXPECT_DOUBLE_EQ(pool[0].rhs, 30);
  EXPECT_DOUBLE_EQ(pool[1].rhs, 20);
  EXPECT_EQ(pool[3].sense, 'E');
  // An empty round deletes nothing.
  EXPECT_EQ(delete_just_added_slack_rcuts(&ctx_, 0, 1, &st, &njust), 0);
  EXPECT_EQ(njust, 0);
}

}  // namespace
}  // namespace tarvo_test
