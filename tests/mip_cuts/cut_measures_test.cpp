// Fractionality measure of the columns and the inputs of the basis Gomory
// generator.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class MeasuresTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(MeasuresTest, IntegerFixedAndFreeColumns) {
  // Three integer columns, one fixed, one continuous with infinite bounds,
  // one continuous with the upper link on the complement of column 0.
  DenseMip d = make_dense_mip(6, -5, 5, {{{1, 1, 1, 1, 1, 1}, 'L', 100}});
  d.lb[3] = d.ub[3] = 2;
  d.lb[4] = -1e30, d.ub[4] = 1e30;
  d.lb[0] = 0, d.ub[0] = 1, d.lb[5] = 0, d.ub[5] = 4;
  load(d, "IIIICC");
  cg_.bounds = &bl_;
  ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 5), 1);
  cg_.ivub_link[5] = 6 + 0 + 1;  // 4 (1 - x0)
  const std::vector<double> x{0.3, 0.7, -0.2, 2, 1.5, 1};
  setup_frac_mea(&ctx_, &cg_, x.data());
  EXPECT_NEAR(cg_.col_frac[0], 0.3, 1e-12);
  EXPECT_NEAR(cg_.col_frac[1], 0.3, 1e-12);
  EXPECT_NEAR(cg_.col_frac[2], 0.2, 1e-12);
  EXPECT_EQ(cg_.col_frac[3], 0.0);
  EXPECT_EQ(cg_.col_frac[4], 1e30);
  EXPECT_NEAR(cg_.col_frac[5], 0.3, 1e-12);  // the complement's 0.7 lies 0.3 from 1
}

TEST_F(MeasuresTest, FractionalPartsOfBasicIntegerColumns) {
  load(make_dense_mip(3, -5, 5, {{{1, 1, 1}, 'L', 10}}));
  const std::vector<double> x{-2.25, 3.0, 1.5};
  const std::vector<int> status{0, 0, -1};
  std::vector<float> frac(3, 9.f);
  setup_frac_vals(&ctx_, x.data(), nullptr, nullptr, frac.data(), status.data());
  EXPECT_FLOAT_EQ(frac[0], -0.25f);
  EXPECT_FLOAT_EQ(frac[1], 0.0f);
  EXPECT_FLOAT_EQ(frac[2], 0.0f);  // non-basic
}

TEST_F(MeasuresTest, GubRowScoresFromReducedCosts) {
  // Row 0 a GUB row with one fractional column; row 1 of another class.
  load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}, {{1, 1, 0}, 'L', 1}}));
  b_.lp.rowclass[0] = 3, b_.lp.rowclass[1] = 7;
  const std::vector<double> x{0.5, 0, 0}, rc{1, 2, 4};
  std::vector<double> score(2, -1);
  cal_gub_row_score(&ctx_, x.data(), rc.data(), score.data());
  // f = 1, count = 2, sum = 6, s = 2: f + s <= 5 -> 6 / (2 - 2 + 1).
  EXPECT_DOUBLE_EQ(score[0], 6.0);
  EXPECT_EQ(score[1], 0.0);
  b_.lb[0] = b_.ub[0] = 0, b_.lb[1] = b_.ub[1] = 0, b_.lb[2] = b_.ub[2] = 0;
  cal_gub_row_score(&ctx_, x.data(), rc.data(), score.data());
  EXPECT_EQ(score[0], 0.0);  // every column fixed: 0 / 1
}

TEST_F(MeasuresTest, GubScoreOfAColumnSumsItsGubRows) {
  // Rows 0 and 2 GUB rows (classes 3 and 15), row 1 of another class.
  load(make_dense_mip(3, 0, 1,
                      {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{1, 1, 1}, 'G', 2}}));
  b_.lp.rowclass[0] = 3, b_.lp.rowclass[1] = 7, b_.lp.rowclass[2] = 15;
  const std::vector<double> score{2.5, 100, 0.75};
  struct Case { int col; double want; } cases[] = {{0, 3.25}, {1, 3.25}, {2, 0.75}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(find_gub_score_col_j(&b_, c.col, score.data()), c.want) << c.col;
  // Without the column-wise matrix the model's columns are read.
  lmat *acol = b_.lp.acol;
  b_.lp.acol = nullptr;
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(find_gub_score_col_j(&b_, c.col, score.data()), c.want) << c.col;
  b_.lp.acol = acol;
}

}  // namespace
}  // namespace tarvo_test
