// Column classification: the class table on one model, implied-slack rows
// and their marks, switch detection (paired variable bounds and a single
// costed switch), set-packing orientation masks, the column and row
// post-passes, and binaries whose integrality is implied by a cover row.
#include <gtest/gtest.h>

#include <vector>

#include "classify_fixture.h"

namespace tarvo_test {
namespace {

class ColClass : public ClassifyTest {
 protected:
  // The reduced pass for linear models gives the same codes.
  void expect_reduced_pass_agrees() {
    std::vector<char> reduced(lp_.n, 0);
    ASSERT_EQ(lpdata_colcla_no_nlp(&lp_, reduced.data(), lp_.rowclass, ip_.intmap, nullptr, lp_.lb,
                                   lp_.ub),
              0);
    for (int j = 0; j < lp_.n; ++j) EXPECT_EQ(reduced[j], colclass_[j]) << j;
  }
};

const Col B{'B', 0, 1};
const Col C3{'C', 0, 3};
const Col Cinf{'C', 0, 1e30};

TEST_F(ColClass, ClassTable) {
  //            x0  x1    x2    x3  x4  x5  x6           x7  x8  x9  x10
  build({C3, Cinf, Cinf, C3, C3, C3, {'C', 1, 1}, C3, C3, C3, C3},
        {{{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 'L', 5},
         {{2, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0}, 'L', 5},
         {{0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0}, 'E', 4},
         {{0, 0, -1, 1, 0, 1, 0, 0, 0, 1, 0}, 'E', 1},
         {{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, 'L', 5},
         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 'G', 1}});
  classify_all();
  struct Want { int col, cls; const char *why; };
  for (Want w : {Want{0, 3, "only tightening entries"}, Want{1, 11, "one equality, ub infinite, a > 0"},
                 Want{2, 10, "one equality, ub infinite, a < 0"}, Want{3, 9, "one equality, finite box"},
                 Want{4, 7, "equality and inequality rows"}, Want{5, 7, "equality and inequality rows"},
                 Want{6, 1, "fixed"}, Want{7, 8, "no row"}, Want{8, 6, "both directions"},
                 Want{9, 5, "two equality rows"}, Want{10, 4, "only loosening entries"}})
    EXPECT_EQ(colclass_[w.col], w.cls) << w.why << " (x" << w.col << ")";
  const int n = lp_.n;
  EXPECT_EQ(colout_[n + 1], 2);  // x1's implied-slack row
  EXPECT_TRUE(lp_.colflags[1] & COLF_SLACKROW);
  EXPECT_TRUE(lp_.rowmark[2] & (ROWM_SLACK_NEG | ROWM_SLACK_POS));
  EXPECT_TRUE(lp_.colflags[8] & COLF_ONEDIR);  // one entry in each direction
  EXPECT_FALSE(lp_.colflags[0] & COLF_ONEDIR);
  EXPECT_EQ(colout_[n + 0], -1);
  for (int j = 0; j < n; ++j) EXPECT_EQ(colout_[j], 0) << j;  // no implied integrality
  expect_reduced_pass_agrees();
}

TEST_F(ColClass, PairedVariableBoundsMakeASemiContinuousColumn) {
  // x <= 10 y and x >= 2 y, x continuous in [0, 10], y binary.
  build({{'C', 0, 10}, B}, {{{1, -10}, 'L', 0}, {{1, -2}, 'G', 0}});
  classify_all();
  EXPECT_EQ(row_class(0), 12);
  EXPECT_EQ(row_class(1), 12);
  EXPECT_TRUE(lp_.colflags[0] & COLF_SEMICONT);
  EXPECT_TRUE(lp_.colflags[1] & COLF_SWITCH);
  // A second pass starts from cleared marks and finds the same.
  classify_all();
  EXPECT_TRUE(lp_.colflags[0] & COLF_SEMICONT);
  // Without the lower link there is no pair.
  build({{'C', 0, 10}, B, C3}, {{{1, -10, 0}, 'L', 0}, {{0, 1, 1}, 'L', 4}});
  classify_all();
  EXPECT_FALSE(lp_.colflags[0] & COLF_SEMICONT);
  EXPECT_FALSE(lp_.colflags[1] & COLF_SWITCH);
}

TEST_F(ColClass, CostedSwitchOfItsOnlyRow) {
  // y binary with positive cost whose only row is x <= 5 y, x integer in [0, 5].
  build({{'I', 0, 5}, {'B', 0, 1, 1.0}}, {{{1, -5}, 'L', 0}});
  classify_all();
  EXPECT_EQ(colclass_[1], 4);
  EXPECT_TRUE(lp_.colflags[0] & COLF_SEMICONT);
  EXPECT_TRUE(lp_.colflags[1] & COLF_SWITCH);
}

TEST_F(ColClass, SetPackingRowsOfBothOrientations) {
  // x0 + x1 + x2 <= 1 and -x0 + x3 + x4 <= 0 (both class 3).
  build({B, B, B, B, B}, {{{1, 1, 1, 0, 0}, 'L', 1}, {{-1, 0, 0, 1, 1}, 'L', 0}});
  classify_all(0, 1);
  EXPECT_EQ(row_class(0), 3);
  EXPECT_EQ(row_class(1), 3);
  EXPECT_EQ(colclass_[0], 16);
  EXPECT_TRUE(lp_.colflags[0] & COLF_BOTHGUB);
  EXPECT_FALSE(lp_.colflags[1] & COLF_BOTHGUB);
  for (int j = 0; j < 5; ++j) EXPECT_TRUE(lp_.colflags[j] & COLF_GUBPART) << j;
}

TEST_F(ColClass, PostPasses) {
  // g + x <= 5, -g + 5 y <= 0, x >= 1: g loosens only a switch row whose
  // other column is dual-fixed, so it becomes class 12.
  build({{'I', 0, 5}, C3, B}, {{{1, 1, 0}, 'L', 5}, {{-1, 0, 5}, 'L', 0}, {{0, 1, 0}, 'G', 1}});
  classify_all();
  EXPECT_EQ(row_class(1), 12);
  EXPECT_EQ(colclass_[2], 3);
  EXPECT_EQ(colclass_[1], 6);
  EXPECT_EQ(colclass_[0], 12);
  expect_reduced_pass_agrees();
  // Rows whose other columns are singletons: x0 + x1 = 4 is flagged,
  // x2 + x3 = 3 is not (x3 also sits in x3 + x4 = 2).
  build({C3, C3, C3, C3, C3}, {{{1, 1, 0, 0, 0}, 'E', 4}, {{0, 0, 1, 1, 0}, 'E', 3},
                               {{0, 0, 0, 1, 1}, 'E', 2}});
  classify_all();
  EXPECT_TRUE(lp_.rowflags[0] & ROWF_SLACKCOLS);
  EXPECT_FALSE(lp_.rowflags[1] & ROWF_SLACKCOLS);
}

TEST_F(ColClass, IntegralityImpliedByACoverAndItsPairs) {
  // y + x1 + x2 >= 1, y + x1 <= 1, y + x2 <= 1: y = 1 - max(x1, x2).
  build({B, B, B}, {{{1, 1, 1}, 'G', 1}, {{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}});
  classify_all();
  EXPECT_EQ(colout_[0], 3);
  EXPECT_TRUE(lp_.colflags[0] & COLF_IMPLINT);
  EXPECT_EQ(colout_[1], 0);
  EXPECT_EQ(find_imply_conts(model_, &lp_, colclass_.data(), lp_.rowclass, ip_.intmap, nullptr,
                             lp_.lb, lp_.ub, nullptr, nullptr, colout_.data(), 0, 0),
            1);
  // Without the pair row of x2 nothing is implied.
  build({B, B, B}, {{{1, 1, 1}, 'G', 1}, {{1, 1, 0}, 'L', 1}});
  classify_all();
  EXPECT_EQ(colout_[0], 0);
  EXPECT_FALSE(lp_.colflags[0] & COLF_IMPLINT);
}

}  // namespace
}  // namespace tarvo_test
