// Problem classes and rounding levels: set packing is class 5, set
// partitioning class 8, a row that holds with every column at its zero
// level gets the zero-level flag.
#include "mip/data/lpdata_classify.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

constexpr int kZeroLevel = 0x400000;

int problem_class(RoundRecord &r) {
  round_ctx c = r.ctx();
  const int cls = mip_find_mip_prob_class(c, r.colstate.data(), r.rowstate.data());
  EXPECT_TRUE(r.scratch_clear());
  return cls;
}

TEST(PreroundClasses, SetPackingAndSetPartitioning) {
  // Packing: two GUB rows, columns uniformly oriented, no equality.
  DenseMip pack = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}});
  RoundRecord p(pack, std::vector<bool>(3, true));
  p.set_row_classes({RCLS_SETPACK, RCLS_SETPACK});
  p.set_col_classes({3, 3, 3});
  EXPECT_EQ(problem_class(p), 5);
  // Partitioning: every column in exactly one equality GUB row.
  DenseMip part = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'E', 1}, {{0, 0, 1, 1}, 'E', 1}});
  RoundRecord q(part, std::vector<bool>(4, true));
  q.set_row_classes({RCLS_SETPACK, RCLS_SETPACK});
  q.set_col_classes({7, 7, 7, 7});
  EXPECT_EQ(problem_class(q), 8);
  // A row of another class makes the class 0 (not monotone, not analysed).
  q.set_row_classes({RCLS_SETPACK, RCLS_MIXED});
  EXPECT_EQ(problem_class(q), 0);
  // No rows: class 0.
  DenseMip none = make_dense_mip(2, 0, 1, {});
  RoundRecord z(none, {true, true});
  EXPECT_EQ(problem_class(z), 0);
}

TEST(PreroundClasses, ZeroLevelFlag) {
  // 2x + y <= 3 with x fixed at 1 and y in [0, 1]: 2 at the zero level.
  DenseMip d = make_dense_mip(2, 0, 1, {{{2, 1}, 'L', 3}, {{1, 1}, 'G', 2.5}});
  d.lb[0] = 1;
  RoundRecord r(d, {true, true});
  r.set_row_classes({RCLS_KNAPSACK, RCLS_KNAPSACK});
  round_ctx c = r.ctx();
  ASSERT_EQ(find_level_round_vars_lp(c, r.iwork.data(), static_cast<int>(r.iwork.size())), 1);
  EXPECT_TRUE(r.k.rowflags[0] & kZeroLevel);
  EXPECT_FALSE(r.k.rowflags[1] & kZeroLevel);  // 1 + 0 < 2.5
}

}  // namespace
}  // namespace preround_test

namespace preround_test {
namespace {

TEST(PreroundClasses, ChainPromotionSpreadsThroughTheList) {
  // x0 (class 3) at its safe value 0 makes 2 x0 + x1 <= 2 redundant, so x1,
  // locked upward only there, becomes 22; x1 at its upper bound then makes
  // x1 + x2 >= 1 redundant, and x2, locked downward only there, becomes 21.
  // x2 + x3 <= 1 stays a live row.
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{2, 1, 0, 0}, 'L', 2}, {{0, 1, 1, 0}, 'G', 1}, {{0, 0, 1, 1}, 'L', 1}});
  RoundRecord r(d, std::vector<bool>(4, true));
  r.set_row_classes({RCLS_MIXED, RCLS_MIXED, RCLS_MIXED});
  r.set_col_classes({3, 6, 6, 9});
  for (int i = 0; i < 3; ++i) r.k.lp.rowflags[i] |= ROWF_UNSAFE;  // activity data from scratch
  round_ctx c = r.ctx();
  ASSERT_EQ(find_level_round_vars_lp(c, r.iwork.data(), static_cast<int>(r.iwork.size())), 1);
  EXPECT_EQ(r.k.colclass[0], 3);
  EXPECT_EQ(r.k.colclass[1], 22);
  EXPECT_EQ(r.k.colclass[2], 21);
  EXPECT_EQ(r.k.colclass[3], 9);
}

}  // namespace
}  // namespace preround_test
