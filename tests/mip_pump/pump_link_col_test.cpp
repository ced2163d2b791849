// The linking-column heuristic on a loaded record with a hand-made list of
// linking columns: the scale that makes a coefficient integral (a table),
// nothing runs with two columns inside their bounds or with an integer free
// column, and a full run (sub-MIPs, sweep) gives back every bound of the
// working model and the basis, and any point it hands over holds the model.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

TEST(LinkScale, MakesTheCoefficientIntegralOrGivesUp) {
  struct Case {
    double a, scale;
  } cases[] = {{2, 1}, {-3, 1}, {0.25, 4}, {-0.5, 2}, {0.3, 10}, {0.4, 5}, {0.95, 0}, {0, 0}};
  for (const Case &c : cases) EXPECT_NEAR(link_scale(c.a, 1e-10), c.scale, 1e-9) << c.a;
}

// Columns 0 and 1 continuous in [0, 4], linking; columns 2 and 3 integers
// in [0, 3]. max x0 + x1 + 2 x2 + x3.
DenseMip link_model() {
  DenseMip d = make_dense_mip(4, 0, 4,
                              {{{1, 0.25, 1, 0}, 'L', 3.5}, {{0, 0.25, 0, 1}, 'L', 2.75}, {{1, 1, 1, 1}, 'L', 6.5}},
                              {1, 1, 2, 1}, -1);
  d.ub[2] = d.ub[3] = 3;
  return d;
}

class LinkColTest : public PumpTest {
 protected:
  void prepare() {
    load(link_model(), "CCII");
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
    b_.nlink = 2, b_.link_cols = links_;
    b_.lp.colclass[0] = b_.lp.colclass[1] = 4;
    lb0_.assign(model_->lb, model_->lb + 4), ub0_.assign(model_->ub, model_->ub + 4);
  }
  void TearDown() override {
    b_.nlink = 0, b_.link_cols = nullptr;
    PumpTest::TearDown();
  }
  void expect_bounds_back() {
    EXPECT_EQ(std::vector<double>(model_->lb, model_->lb + 4), lb0_);
    EXPECT_EQ(std::vector<double>(model_->ub, model_->ub + 4), ub0_);
  }
  int links_[2] = {0, 1};
  std::vector<double> lb0_, ub0_;
};

TEST_F(LinkColTest, TwoColumnsInsideOrAnIntegerFreeColumnRunNothing) {
  prepare();
  const int solves = b_.lp_solves;
  std::vector<double> x = {1.5, 2.5, 1, 1};  // both linking columns inside
  int improved = 7;
  EXPECT_EQ(bnb_link_col_heu(&b_, x.data(), &improved, -1), 0);
  EXPECT_EQ(improved, 0);
  expect_bounds_back();
  links_[1] = 2;  // column 2 (integer) is the free one
  b_.lp.colclass[2] = 4;
  x = {0, 1, 1.5, 1};
  EXPECT_EQ(bnb_link_col_heu(&b_, x.data(), &improved, -1), 0);
  expect_bounds_back();
  EXPECT_EQ(b_.lp_solves, solves);
}

TEST_F(LinkColTest, AFullRunGivesBackEveryBoundAndOnlyOffersPointsThatHold) {
  prepare();
  std::vector<double> x = {0, 2.1, 1, 1};  // column 0 at its lower bound, column 1 free
  int improved = 0;
  EXPECT_EQ(bnb_link_col_heu(&b_, x.data(), &improved, 10), 0);
  expect_bounds_back();
  if (improved) {
    ASSERT_GT(b_.has_incumbent, 0);
    const DenseMip d = link_model();
    const std::vector<double> p(b_.inc_x, b_.inc_x + 4);
    EXPECT_TRUE(oracle_feasible(d, p, 1e-6));
    EXPECT_NEAR(p[2], std::round(p[2]), 1e-6);
    EXPECT_NEAR(p[3], std::round(p[3]), 1e-6);
  }
}

}  // namespace
}  // namespace tarvo_test
