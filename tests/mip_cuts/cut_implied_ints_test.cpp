// Implied-integer detection on the small rows that show each rule, and the
// class-partitioned row list.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class ImpliedIntsTest : public CutTest {
 protected:
  void TearDown() override {
    class_rows_free(&cr_);
    CutTest::TearDown();
  }
  // Runs the detection; returns the columns found.
  int run() {
    const int n = b_.lp.n, m = b_.lp.m;
    marks_.assign(n + m, 0);
    row_work_.assign(2 * m + 1, 0);
    rhs_work_.assign(m + (2 * m + n) / 2 + 2, 0.0);
    return bnb_find_ints(&b_, &cr_, marks_.data(), row_work_.data(), rhs_work_.data(), b_.zero_tol);
  }
  class_rows cr_{};
  std::vector<int> marks_, row_work_;
  std::vector<double> rhs_work_;
};

TEST_F(ImpliedIntsTest, EqualityWithIntegralDataMarksItsContinuousColumn) {
  const struct {
    std::vector<double> row;
    double rhs;
    int found;
  } cases[] = {{{1, 2}, 4, 1}, {{1, 2}, 4.5, 0}, {{2, 1}, 4, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rhs);
    TearDown();
    SetUp();
    load(make_dense_mip(2, 0, 10, {{c.row, 'E', c.rhs}}), "CI");
    EXPECT_EQ(run(), c.found);
    EXPECT_EQ(marks_[0], c.found);
    EXPECT_EQ(marks_[1], 1);  // the integer column
    EXPECT_EQ(marks_[2], -1); // the equality's slack
  }
}

TEST_F(ImpliedIntsTest, IntegralInequalityMarksItsSlackAndBecomesClass25) {
  load(make_dense_mip(2, 0, 10, {{{2, 3}, 'L', 7}}));
  b_.lp.rowclass[0] = 9;
  EXPECT_EQ(run(), 0);  // the slack does not count
  EXPECT_EQ(marks_[2], 1);
  EXPECT_EQ(b_.lp.rowclass[0], 25);
}

TEST_F(ImpliedIntsTest, UnitCoefficientColumnsSharingRowsAreAllIntegral) {
  // x + z = 3, x + w = 2 over continuous columns in [0, inf) (and an
  // integer column in no row, so that the search keeps its integer data).
  DenseMip d = make_dense_mip(4, 0, 1e30, {{{1, 1, 0, 0}, 'E', 3}, {{1, 0, 1, 0}, 'E', 2}});
  d.ub[3] = 1;
  load(d, "CCCI");
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(marks_[0], 1);
  EXPECT_EQ(marks_[1], 1);
  EXPECT_EQ(marks_[2], 1);
}

TEST_F(ImpliedIntsTest, AFractionalBoundStopsTheUnitTest) {
  DenseMip d = make_dense_mip(4, 0, 1e30, {{{1, 1, 0, 0}, 'E', 3}, {{1, 0, 1, 0}, 'E', 2}});
  d.ub[0] = 0.5, d.ub[3] = 1;
  load(d, "CCCI");
  EXPECT_EQ(run(), 0);
}

TEST_F(ImpliedIntsTest, AModelWithoutIntegerColumnsFindsNothing) {
  load(make_dense_mip(2, 0, 10, {{{1, 1}, 'E', 3}}), "CC");
  EXPECT_EQ(run(), 0);
}

TEST_F(ImpliedIntsTest, RowListIsPartitionedByClassAndRebuiltOnEveryCall) {
  load(make_dense_mip(3, 0, 1,
                      {{{1, 1, 0}, 'E', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{1, 1, 1}, 'L', 2}}));
  b_.lp.rowclass[0] = 3, b_.lp.rowclass[1] = 15, b_.lp.rowclass[2] = 6, b_.lp.rowclass[3] = 1;
  run();
  EXPECT_EQ(cr_.full_int_row_count, 1);  // row 3: class 1 over all three integers
  EXPECT_EQ(cr_.gub_eq_row_count, 1);
  EXPECT_EQ(cr_.gub_row_count, 1);
  EXPECT_EQ(cr_.plant_row_count, 1);
  EXPECT_EQ(cr_.card_row_count, 0);
  EXPECT_EQ(cr_.rows[0], 3);
  EXPECT_EQ(cr_.rows[1], 0);
  EXPECT_EQ(cr_.rows[2], 1);
  EXPECT_EQ(cr_.rows[3], 2);
  int *list = cr_.rows;
  run();
  EXPECT_EQ(cr_.rows, list);
  EXPECT_EQ(cr_.gub_row_count, 1);
}

}  // namespace
}  // namespace tarvo_test
