// Candidate scoring, the derived-bound list and the scaled violation.
#include <cstring>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

// The tests share one incumbent, best_, so each offer is judged against what earlier offers in the
// same test left there and the order of calls matters.
class BestCutTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    // Columns 0 to 2 are integer and column 3 is continuous, all within [0, 4]; the tests pick
    // columns by this split.
    load(make_dense_mip(4, 0, 4, {{{1, 1, 1, 1}, 'L', 6}}), "IIIC");
    // best_ only points at the fixture's arrays, so a kept cut has room for eight terms.
    best_.ind = ind_, best_.val = val_;
    x_ = {0.5, 0.5, 1.5, 0.5};
  }
  int offer(std::vector<int> ind, std::vector<double> val, double score, const char *tag,
            double rhs = 1, int sense = 1) {
    return compare_best_cut(&best_, sense, static_cast<int>(ind.size()), ind.data(), val.data(),
                            tag, rhs, score, 0.0, b_.zero_tol, b_.inttol, b_.lb, b_.ub, x_.data(),
                            nullptr, b_.lp.n, 1, &ctx_);
  }
  best_cut best_{};
  int ind_[8];
  double val_[8];
  std::vector<double> x_;
};

TEST_F(BestCutTest, AcceptanceFollowsRawAndWeightedScores) {
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.01, "FLOW"), 1);
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.04, "FLOW"), 1);   // 0.04 > 4 x 0.01: kept at once
  EXPECT_EQ(best_.score, 0.04);
  // 4 x 0.0099 = 0.0396 stays below the incumbent's 0.04, so the raw scores alone reject the
  // offer.
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.0099, "FLOW"), 0); // 4 s < U
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.04, "GMRY"), 1);   // same raw score, 1.4 beats 1/1.2
  EXPECT_STREQ(best_.tag, "GMRY");
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.04, "FLOW"), 0);
  // Equal weighted scores: more integer terms win, equal counts keep the old.
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.04, "GMRY"), 0);
}

TEST_F(BestCutTest, MoreIntegerTermsWinATie) {
  // x3 is continuous, so this cut has one integer term, yet its two free terms keep it from
  // becoming a bound.
  EXPECT_EQ(offer({0, 3}, {1, 1}, 0.2, "X"), 1);
  EXPECT_EQ(offer({0, 1}, {1, 1}, 0.2, "X"), 1);
  EXPECT_EQ(best_.nint, 2);
}

TEST_F(BestCutTest, OneIntegerTermBecomesABoundAndIsNotKept) {
  EXPECT_EQ(offer({0}, {2}, 0.5, "X", 5), 0);  // 2 x0 <= 5 -> x0 <= 2
  EXPECT_EQ(best_.sense, 0);
  ASSERT_EQ(best_.bounds.bound_count, 1);
  // An upper bound is keyed by the column j itself, a lower bound by ~j, so both can be listed for
  // one column.
  EXPECT_EQ(best_.bounds.key[0], 0);
  EXPECT_EQ(best_.bounds.value[0], 2.0);
  EXPECT_EQ(offer({3}, {2}, 0.5, "X", 5), 1);  // continuous: scored like any cut
  // A fixed column does not count: this is a one-term cut on x1.
  b_.lb[2] = b_.ub[2] = 1;
  EXPECT_EQ(offer({1, 2}, {-1, 1}, 0.5, "X", -1, 1), 0);
  // The continuous offer on x3 added no entry; only the two integer ones did.
  EXPECT_EQ(best_.bounds.bound_count, 2);
  EXPECT_EQ(best_.bounds.key[1], ~1);
  EXPECT_EQ(best_.bounds.value[1], 1.0);
}

TEST(BoundList, KeepsTheTightestValueAndDropsNewKeysWhenFull) {
  bound_list bl{};
  EXPECT_EQ(bound_list_put(&bl, 1, 3, 5.0), 1);
  // A looser value still returns 1, although the stored 5 stays.
  EXPECT_EQ(bound_list_put(&bl, 1, 3, 7.0), 1);
  EXPECT_EQ(bound_list_put(&bl, -1, 3, 1.0), 1);
  EXPECT_EQ(bound_list_put(&bl, -1, 3, 2.0), 1);
  ASSERT_EQ(bl.bound_count, 2);
  EXPECT_EQ(bl.value[0], 5.0);
  EXPECT_EQ(bl.value[1], 2.0);
  // Keys start at 10 to miss column 3; the loop ends only because each new key adds an entry.
  for (int j = 10; bl.bound_count < BOUND_LIST_MAX; ++j) bound_list_put(&bl, 1, j, 1.0);
  EXPECT_EQ(bound_list_put(&bl, 1, 5000, 1.0), 0);
  EXPECT_EQ(bound_list_put(&bl, 1, 3, 4.0), 1);
  EXPECT_EQ(bl.value[0], 4.0);
}

TEST_F(BestCutTest, RecordedBoundsRoundIntegerColumnsWithTheSharedTolerance) {
  cutgenar cg{};
  bound_list bl{};
  cg.bounds = &bl;
  cg.col_lb = b_.lb, cg.col_ub = b_.ub;
  bnb_insert_new_bound_ctr(&cg, 1, 0, &ctx_, 2.999995);  // within C = 1e-5: 3
  // 2.9999 is 1e-4 short of 3, outside the tolerance, so it rounds down.
  bnb_insert_new_bound_ctr(&cg, 1, 1, &ctx_, 2.9999);    // 2
  bnb_insert_new_bound_ctr(&cg, -1, 2, &ctx_, 0.2);      // ceil: 1
  bnb_insert_new_bound_ctr(&cg, 1, 3, &ctx_, 2.5);       // continuous keeps 2.5
  bnb_insert_new_bound_ctr(&cg, 1, 0, &ctx_, 9.0);       // not tighter than ub 4
  ASSERT_EQ(bl.bound_count, 4);
  EXPECT_EQ(bl.value[0], 3.0);
  EXPECT_EQ(bl.value[1], 2.0);
  EXPECT_EQ(bl.value[2], 1.0);
  EXPECT_EQ(bl.value[3], 2.5);
}

TEST(ScaledViolation, DividesByTheLargestMovableCoefficient) {
  const double lb[] = {0, 0}, ub[] = {1, 1}, x[] = {1, 0.5};
  const int ind[] = {0, 1};
  const double val[] = {4, -2};
  double out = 0;
  // Movable means able to lower the activity: x0 can fall from 1 and x1, with its negative
  // coefficient, can rise from 0.5. The violation 2 is divided by 4.
  zqcoff(2, 0, val, x, lb, ub, 1, ind, &out);  // 4 - 1 - 1 = 2; both movable, largest 4
  EXPECT_DOUBLE_EQ(out, 0.5);
  const double x2[] = {0, 1};
  const double val2[] = {4, -2};
  // x0 is at its lower bound and x1 at its upper, so the violation -2 + 3 = 1 has no coefficient
  // to divide by.
  zqcoff(2, 0, val2, x2, lb, ub, -3, ind, &out);  // nothing can move: unscaled 1
  EXPECT_DOUBLE_EQ(out, 1.0);
}

}  // namespace
}  // namespace tarvo_test
