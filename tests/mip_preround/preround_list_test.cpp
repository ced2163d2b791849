// The record orders and list rounding: key ties within 1e-10 fall back to
// the count, the counting sort puts improving columns first by decreasing
// magnitude, and the partial moves round integer targets toward the safe
// side (within feastol of the truncation it is taken).
#include <cstdlib>

#include "mip/heur/heur.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

TEST(PreroundOrders, KeysWithinTheToleranceTieAndOrderByCount) {
  round_cand a{0, 3, 1.00000000005}, b{1, 2, 1.0};
  EXPECT_EQ(compare_vec2_el(&a, &b), 1);  // equal keys: the larger count sorts later
  EXPECT_EQ(compare_vec2_el(&b, &a), -1);
  round_cand c{2, 2, 1.0 + 1e-9};
  EXPECT_EQ(compare_vec2_el(&b, &c), -1);  // beyond the tolerance the key decides
  round_cand neg{3, -3, 5.0}, pos{4, 0, -5.0};
  EXPECT_EQ(compare_vec3_el(&neg, &pos), -1);  // negative count first, whatever the keys
  EXPECT_EQ(compare_vec3_el(&pos, &neg), 1);
  round_cand shortrow{5, 1, 9.0}, longrow{6, 4, 0.0};
  EXPECT_EQ(compare_vec2_el_setpar(&shortrow, &longrow), -1);  // count first
  round_cand same{7, 1, 9.0 + 5e-11};
  EXPECT_EQ(compare_vec2_el_setpar(&shortrow, &same), 0);
}

TEST(PreroundOrders, CountingSortPutsImprovingColumnsFirstByMagnitude) {
  // Three class-3 columns of a minimisation with costs -3, -1, -7 (improving),
  // then two of costs 2 and 0 (not improving) for the mixed case.
  DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 3}});
  d.cost = {-3, -1, -7, 2, 0};
  RoundRecord r(d, std::vector<bool>(5, true));
  r.set_col_classes({3, 3, 3, 3, 3});
  round_ctx c = r.ctx();
  std::vector<round_cand> recs{{0, 0, -3}, {1, 0, -1}, {2, 0, -7}};
  std::vector<int> idx;
  ASSERT_EQ(sort_cols(c, 3, recs.data(), idx), 1);
  EXPECT_EQ(recs[0].index, 2);
  EXPECT_EQ(recs[1].index, 0);
  EXPECT_EQ(recs[2].index, 1);
  std::vector<round_cand> mixed{{3, 0, 2}, {0, 0, -3}, {4, 0, 0}, {2, 0, -7}};
  sort_cols(c, 4, mixed.data(), idx);
  const int want[] = {2, 0, 4, 3};  // improving by falling magnitude, then the rest rising
  for (int k = 0; k < 4; ++k) EXPECT_EQ(mixed[k].index, want[k]) << k;
}

// One integer column in [0, 10] with one row clipping its move.
struct Clip {
  const char *what;
  int colclass;
  double cost;
  char sense;
  double rhs;
  double expect;
};

TEST(PreroundList, PartialMovesRoundIntegerTargetsTowardTheSafeSide) {
  const Clip cases[] = {
      {"class 4 at 2.00000005 takes 2", 4, 1.0, 'G', 2.00000005, 2.0},
      {"class 4 at 2.3 takes 3", 4, 1.0, 'G', 2.3, 3.0},
      {"class 3 at 2.9 takes 2", 3, -1.0, 'L', 2.9, 2.0},
  };
  for (const Clip &cs : cases) {
    SCOPED_TRACE(cs.what);
    DenseMip d = make_dense_mip(1, 0, 10, {{{1}, cs.sense, cs.rhs}});
    d.cost = {cs.cost};
    RoundRecord r(d, {true});
    r.set_col_classes({cs.colclass});
    round_ctx c = r.ctx();
    std::copy(r.k.rhs.begin(), r.k.rhs.end(), c.resid);
    std::vector<round_cand> recs{{0, 0, 0.0}};
    double obj = 0.0;
    ASSERT_EQ(round_list(c, recs, &obj), 1);
    EXPECT_EQ(c.x[0], cs.expect);
    EXPECT_NEAR(c.resid[0], cs.rhs - cs.expect, 1e-12);
    EXPECT_DOUBLE_EQ(obj, cs.cost * cs.expect);
  }
}

TEST(PreroundList, UnboundedPullAndZeroCostAndDeferredColumns) {
  // A class-3 column with an infinite lower bound whose cost pulls it down.
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 2.3}});
  d.lb[0] = -1e30, d.cost = {1, 0};
  RoundRecord r(d, {false, true});
  r.set_col_classes({3, 3});
  round_ctx c = r.ctx();
  std::copy(r.k.rhs.begin(), r.k.rhs.end(), c.resid);
  std::vector<round_cand> recs{{0, 0, 0}, {1, 0, 0}};
  double obj = 0.0;
  EXPECT_EQ(round_list(c, recs, &obj), -2);
  // A zero-cost class-3 column is settled at its lower bound; a deferred
  // class-4 integer column limited to 2.3 by its row takes 3.
  DenseMip e = make_dense_mip(2, 0, 10, {{{1, 0}, 'L', 2.5}, {{0, 1}, 'G', 2.3}});
  e.ub[1] = 1e30, e.cost = {0, 1};
  RoundRecord q(e, {true, true});
  q.set_col_classes({3, 4});
  round_ctx c2 = q.ctx();
  std::copy(q.k.rhs.begin(), q.k.rhs.end(), c2.resid);
  std::vector<round_cand> both{{0, 0, 0}, {1, 0, 0}};
  ASSERT_EQ(round_list(c2, both, &obj), 1);
  EXPECT_EQ(c2.x[0], 0.0);
  EXPECT_EQ(c2.x[1], 3.0);
}

// 10000 candidates with fractional costs take the repair variant; its
// first move puts integer candidates on their integer bounds, so the
// result is integral, and the row is repaired by 50 single-unit moves.
TEST(PreroundList, RepairVariantKeepsIntegerCandidatesIntegral) {
  const int n = 10000;
  DenseMip d;
  d.n = n, d.m = 1;
  d.a.assign(n, 1.0);
  d.rhs = {n - 50.0}, d.sense = {'L'};
  d.lb.assign(n, 0.0), d.ub.assign(n, 1.0), d.cost.assign(n, -0.5);
  RoundRecord r(d, std::vector<bool>(n, true));
  r.set_col_classes(std::vector<int>(n, 3));
  // The integer upper bound sits inside a looser real bound.
  for (int j = 0; j < n; ++j) r.k.ub[j] = 1.5;
  round_ctx c = r.ctx();
  std::copy(r.k.rhs.begin(), r.k.rhs.end(), c.resid);
  std::vector<round_cand> recs;
  for (int j = 0; j < n; ++j) recs.push_back({j, 0, 0});
  double obj = 0.0;
  ASSERT_EQ(round_list(c, recs, &obj), 1);
  int ones = 0;
  for (int j = 0; j < n; ++j) {
    ASSERT_TRUE(c.x[j] == 0.0 || c.x[j] == 1.0) << j << " at " << c.x[j];
    ones += c.x[j] == 1.0;
  }
  EXPECT_EQ(ones, n - 50);
  EXPECT_GE(c.resid[0], -1e-7);
}

}  // namespace
}  // namespace preround_test
