// Implied-integer propagation: a row whose open column is marked lets an
// earlier row be taken up again within the pass, and a <= or >= row with two
// open variables is read when the objective drives its single-row column
// into it.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class ImpliedIntRulesTest : public CutTest {
 protected:
  void TearDown() override {
    class_rows_free(&cr_);
    CutTest::TearDown();
  }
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

TEST_F(ImpliedIntRulesTest, MarkedColumnReopensAnEarlierRow) {
  // x0 + 3 x1 = 3 has two open columns until x1 + 2 y = 4 marks x1; the
  // unit-coefficient test would not take x0 (x1's coefficient is 3).
  load(make_dense_mip(3, 0, 10, {{{1, 3, 0}, 'E', 3}, {{0, 1, 2}, 'E', 4}}), "CCI");
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(marks_[0], 1);
  EXPECT_EQ(marks_[1], 1);
}

TEST_F(ImpliedIntRulesTest, ObjectiveDrivenColumnOfAnInequality) {
  // 2 y + 2 c <= 8, c continuous in [0, 10] in no other row: with its slack
  // the row has two open variables; it is read only when the objective
  // pushes c into the row (then c sits at (8 - 2 y) / 2).
  const struct {
    double cost;
    int objsense;
    int found;
  } cases[] = {{-1, 1, 1}, {1, 1, 0}, {1, -1, 1}, {0, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cost * c.objsense);
    TearDown();
    SetUp();
    load(make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 8}}, {0, c.cost}, c.objsense), "IC");
    EXPECT_EQ(run(), c.found);
    EXPECT_EQ(marks_[1], c.found);
  }
}

}  // namespace
}  // namespace tarvo_test
