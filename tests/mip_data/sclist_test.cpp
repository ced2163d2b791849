// Semi-continuous links: pairing of lower and upper variable-bound rows, the
// single-row form of a costed switch, a column switched twice, the re-check
// of an entry after its bounds changed, and the integer steps of an
// all-integer equality row.
#include <gtest/gtest.h>

#include <vector>

#include "classify_fixture.h"
#include "mip/data/sclist.h"

namespace tarvo_test {
namespace {

class SCLinks : public ClassifyTest {
 protected:
  void TearDown() override {
    lpdata_delete_SClist(&list_);
    ClassifyTest::TearDown();
  }
  int setup(bool with_model = true) {
    classify_all();
    marks_.assign(lp_.n, -1);
    return lpdata_setup_SClist(with_model ? model_ : nullptr, &lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs,
                               &list_, marks_.data(), nullptr);
  }
  int check(int i) {
    return lpdata_check_SClist_i(i, &lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, &list_, nullptr);
  }
  SClist list_{};
  std::vector<int> marks_;
};

const Col B{'B', 0, 1};

TEST_F(SCLinks, LowerAndUpperRowsPairIntoOneEntry) {
  // r0: x <= 10 y, r1: x >= 2 y.
  build({{'C', 0, 10}, B}, {{{1, -10}, 'L', 0}, {{1, -2}, 'G', 0}});
  ASSERT_EQ(setup(), 1);
  const SClink &e = list_.entries[0];
  EXPECT_EQ(e.ycol, 1);
  EXPECT_EQ(e.xcol, 0);
  EXPECT_EQ(e.lrow, 1);
  EXPECT_EQ(e.urow, 0);
  EXPECT_DOUBLE_EQ(e.ratio, 2.0);
  EXPECT_TRUE(lp_.rowflags[0] & ROWF_SCLINK);
  EXPECT_TRUE(lp_.rowflags[1] & ROWF_SCLINK);
  EXPECT_EQ(list_.colpos[0], 1);
  EXPECT_EQ(list_.colpos[1], 1);
  EXPECT_EQ(marks_[0], 1);
  // The entry holds and its ratio is recomputed; a raised lower bound of x
  // breaks it; indices outside the list never pass.
  list_.entries[0].ratio = -5;
  EXPECT_EQ(check(0), 1);
  EXPECT_DOUBLE_EQ(list_.entries[0].ratio, 2.0);
  EXPECT_EQ(check(1), 0);
  EXPECT_EQ(check(-1), 0);
  lp_.lb[0] = 1.0;
  EXPECT_EQ(check(0), 0);
}

TEST_F(SCLinks, CostedSwitchOfItsOnlyRow) {
  // y binary with positive cost, only row x <= 5 y, x integer in [0, 5].
  build({{'I', 0, 5}, {'B', 0, 1, 1.0}}, {{{1, -5}, 'L', 0}});
  ASSERT_EQ(setup(), 1);
  const SClink &e = list_.entries[0];
  EXPECT_EQ(e.ycol, 1);
  EXPECT_EQ(e.xcol, 0);
  EXPECT_EQ(e.lrow, -1);
  EXPECT_EQ(e.urow, -1);
  EXPECT_DOUBLE_EQ(e.ratio, 1.0);
  EXPECT_FALSE(lp_.rowflags[0] & ROWF_SCLINK);
  EXPECT_EQ(check(0), 0);  // entries without linking rows never pass
  // Without a model the single-row form is not taken.
  EXPECT_EQ(setup(false), 0);
}

TEST_F(SCLinks, ASecondSwitchOfTheSameColumnAddsNothing) {
  build({{'C', 0, 10}, B, B},
        {{{1, -10, 0}, 'L', 0}, {{1, -2, 0}, 'G', 0}, {{1, 0, -8}, 'L', 0}, {{1, 0, -3}, 'G', 0}});
  ASSERT_EQ(setup(), 1);
  EXPECT_EQ(list_.entries[0].ycol, 1);
  EXPECT_EQ(list_.colpos[2], 0);
  // A rebuild reuses the arrays and gives the same list.
  ASSERT_EQ(setup(), 1);
  EXPECT_EQ(list_.count, 1);
}

TEST_F(SCLinks, IntegerStepsOfAnEqualityRow) {
  // 3x - 2y = 0 with x, y integer in [0, 5] holds at the lower bounds.
  build({{'I', 0, 5}, {'I', 0, 5}}, {{{3, -2}, 'E', 0}});
  classify_all();
  ASSERT_EQ(row_class(0), 25);
  std::vector<int> ilb(2, -9), iub(2, -9), marks(1, -9);
  EXPECT_EQ(lpdata_int_SC_lj(&lp_, &ip_, lp_.rhs, nullptr, ilb.data(), iub.data(), 1e-9,
                             marks.data(), nullptr),
            1);
  const int kx = ip_.intmap[0], ky = ip_.intmap[1];
  EXPECT_EQ(ilb[kx], 1);
  EXPECT_EQ(iub[kx], 1);
  EXPECT_EQ(ilb[ky], 2);
  EXPECT_EQ(iub[ky], 2);
  EXPECT_EQ(marks[0], 6);
  // The record's own integer bounds are untouched.
  EXPECT_EQ(ip_.ilb[kx], 0);
  EXPECT_EQ(ip_.iub[ky], 5);
  // A row that does not hold at the lower bounds gives nothing.
  build({{'I', 0, 5}, {'I', 0, 5}}, {{{3, -2}, 'E', 1}});
  classify_all();
  EXPECT_EQ(lpdata_int_SC_lj(&lp_, &ip_, lp_.rhs, nullptr, ilb.data(), iub.data(), 1e-9,
                             marks.data(), nullptr),
            0);
  EXPECT_EQ(ilb[ip_.intmap[0]], 0);
}

}  // namespace
}  // namespace tarvo_test
