// The bound-change pump on a loaded record: a model that fails its
// structure test (too many binaries, rows that do not hold at the zero
// point) is not touched and the caller's flags stay; a general-integer
// model with a single-signed column in a class-28 row starts, offers only
// integral points that hold every row, and gives back every upper bound and
// the basis; without such a column it starts nothing and solves nothing.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kZeroHolds = 0x400000;  // row flag: the row holds at the zero point
constexpr int kSignedClass = 28;      // row class whose single-signed columns are collected

// Four general integers in [0, 10], maximised; row 2 is x0 - x3 >= 0.
DenseMip general_model() {
  return make_dense_mip(4, 0, 10,
                        {{{1, 1, 1, 1}, 'L', 17.5}, {{2, 3, -1, 0}, 'L', 12.3}, {{1, 0, 0, -1}, 'G', 0}},
                        {3, 4, 2, 5}, -1);
}

class BoundChangeTest : public PumpTest {
 protected:
  // Loads d, marks every row as holding at the zero point and row `signed_row`
  // (if any) as class 28, and solves the root relaxation into the record.
  void prepare(const DenseMip &d, int signed_row) {
    load(d);
    ASSERT_NE(b_.lp.rowflags, nullptr);
    ASSERT_NE(b_.lp.rowclass, nullptr);
    for (int i = 0; i < b_.lp.m; ++i) {
      b_.lp.rowflags[i] |= kZeroHolds;
      if (b_.lp.rowclass[i] == kSignedClass) b_.lp.rowclass[i] = 0;
    }
    if (signed_row >= 0) b_.lp.rowclass[signed_row] = kSignedClass;
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
  }
  std::vector<double> upper() const {
    return std::vector<double>(model_->ub, model_->ub + model_->nvars);
  }
  std::vector<int> basis() {
    std::vector<int> c(static_cast<size_t>(model_->nvars) + 1), r(static_cast<size_t>(model_->ncons) + 1);
    EXPECT_EQ(ZQgetBasis(model_, c.data(), r.data()), 0);
    c.insert(c.end(), r.begin(), r.end());
    return c;
  }
};

TEST_F(BoundChangeTest, AModelWithAsManyBinariesIsNotTouched) {
  // Binaries only: the general integers do not outnumber them.
  prepare(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 2.5}, {{1, 0, 0, -1}, 'G', 0}}, {3, 4, 2, 5}, -1), 1);
  int err = 7, started = 7;
  const int solves = b_.lp_solves;
  EXPECT_EQ(bnb_gint_bound_change_fp_heu(&b_, &err, -1, &started), 0);
  EXPECT_EQ(err, 7);
  EXPECT_EQ(started, 7);
  EXPECT_EQ(b_.lp_solves, solves);
}

TEST_F(BoundChangeTest, AModelWhoseRowsDoNotHoldAtTheZeroPointIsNotTouched) {
  prepare(general_model(), 2);
  for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowflags[i] &= ~kZeroHolds;
  int err = 7, started = 7;
  const int solves = b_.lp_solves;
  EXPECT_EQ(bnb_gint_bound_change_fp_heu(&b_, &err, -1, &started), 0);
  EXPECT_EQ(started, 7);
  EXPECT_EQ(b_.lp_solves, solves);
}

TEST_F(BoundChangeTest, ItStartsFromTheSignedColumnAndGivesBackEveryBoundAndTheBasis) {
  prepare(general_model(), 2);
  const std::vector<double> ub0 = upper();
  const std::vector<int> bas0 = basis();
  const int solves = b_.lp_solves;
  int err = 0, started = 0;
  EXPECT_EQ(bnb_gint_bound_change_fp_heu(&b_, &err, -1, &started), 0);
  EXPECT_EQ(started, 1);
  EXPECT_GT(b_.lp_solves, solves);
  EXPECT_EQ(upper(), ub0);
  EXPECT_EQ(basis(), bas0);
  ASSERT_EQ(b_.bnb_status, 3) << "the lowered bounds lead to an integral point";
  {
    const double *x = b_.inc_x;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(x[j], std::round(x[j])) << j;
    EXPECT_LE(x[0] + x[1] + x[2] + x[3], 17.5 + 1e-6);
    EXPECT_LE(2 * x[0] + 3 * x[1] - x[2], 12.3 + 1e-6);
    EXPECT_GE(x[0] - x[3], -1e-6);
  }
}

TEST_F(BoundChangeTest, WithoutASignedColumnNothingStartsAndNothingIsSolved) {
  prepare(general_model(), -1);
  const std::vector<double> ub0 = upper();
  const int solves = b_.lp_solves;
  int err = 5, started = 0;
  EXPECT_EQ(bnb_gint_bound_change_fp_heu(&b_, &err, -1, &started), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(b_.lp_solves, solves);
  EXPECT_EQ(upper(), ub0);
}

}  // namespace
}  // namespace tarvo_test
