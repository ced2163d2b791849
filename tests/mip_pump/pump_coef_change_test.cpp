// The coefficient-change pump on a loaded record with its structure marks
// set by hand (variable-bound rows of class 12, one-sided binaries, links of
// the switched columns): it starts, finds an integral point that holds the
// model's own rows, and gives back every coefficient, right-hand side and
// the basis; a binary that is not one-sided, or missing links, leave it
// unstarted with nothing solved.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kLinkClass = 12;  // variable-bound rows
constexpr int kRisesFree = 4;   // column class of a binary that may rise without hurting a row

// Three facilities: y0..y2 binary (columns 0-2), x0..x2 integer in [0, 4]
// (columns 3-5), x_i - 4 y_i <= 0, x0 + x1 + x2 >= 5, minimised.
DenseMip facilities() {
  DenseMip d = make_dense_mip(6, 0, 4,
                              {{{-4, 0, 0, 1, 0, 0}, 'L', 0},
                               {{0, -4, 0, 0, 1, 0}, 'L', 0},
                               {{0, 0, -4, 0, 0, 1}, 'L', 0},
                               {{0, 0, 0, 1, 1, 1}, 'G', 5}},
                              {10, 12, 9, 1, 2, 3}, 1);
  for (int j = 0; j < 3; ++j) d.ub[j] = 1;
  return d;
}

class CoefChangeTest : public PumpTest {
 protected:
  // Marks the structure the root set-up would find; binary_class is the
  // column class given to the binaries.
  void prepare(int binary_class, bool links) {
    load(facilities());
    ASSERT_NE(b_.lp.rowclass, nullptr);
    ASSERT_NE(b_.lp.colclass, nullptr);
    for (int i = 0; i < 3; ++i) b_.lp.rowclass[i] = kLinkClass;
    for (int j = 0; j < 3; ++j) b_.lp.colclass[j] = static_cast<int16_t>(binary_class);
    if (links) {
      b_.ivb_col = static_cast<int *>(std::calloc(6, sizeof(int)));
      b_.ivb_len = 6;
      for (int i = 0; i < 3; ++i) b_.ivb_col[3 + i] = i + 1;  // x_i is switched by y_i
    }
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
  }
  struct matrix {
    std::vector<double> coef, rhs;
    bool operator==(const matrix &o) const { return coef == o.coef && rhs == o.rhs; }
  };
  matrix read() {
    matrix a;
    a.coef.resize(16), a.rhs.resize(4);
    std::vector<int> beg(7), len(6), rows(16);
    ZQgetLPData(model_, nullptr, nullptr, nullptr, a.rhs.data(), nullptr, beg.data(), len.data(), a.coef.data(),
                rows.data(), nullptr, nullptr);
    return a;
  }
};

TEST_F(CoefChangeTest, ItMovesTheBigMCoefficientsToAnIntegralPointAndGivesThemBack) {
  prepare(kRisesFree, true);
  const matrix before = read();
  std::vector<int> cb0(7), rb0(5), cb1(7), rb1(5);
  ASSERT_EQ(ZQgetBasis(model_, cb0.data(), rb0.data()), 0);
  const int solves = b_.lp_solves;
  int err = 3, started = 0;
  EXPECT_EQ(bnb_coef_change_fp_heu(&b_, &err, -1, &started), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(started, 1);
  EXPECT_GT(b_.lp_solves, solves);
  EXPECT_TRUE(read() == before) << "coefficients and right-hand sides are back";
  ASSERT_EQ(ZQgetBasis(model_, cb1.data(), rb1.data()), 0);
  EXPECT_EQ(cb1, cb0);
  EXPECT_EQ(rb1, rb0);
  ASSERT_EQ(b_.bnb_status, 3) << "the moved coefficients lead to an integral point";
  const double *x = b_.inc_x;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(x[i], std::round(x[i]));
    EXPECT_EQ(x[3 + i], std::round(x[3 + i]));
    EXPECT_LE(x[3 + i] - 4 * x[i], 1e-6) << i;
  }
  EXPECT_GE(x[3] + x[4] + x[5], 5 - 1e-6);
}

TEST_F(CoefChangeTest, AModelItDoesNotSuitIsLeftUnstartedWithNothingSolved) {
  struct Case {
    const char *what;
    int binary_class;
    bool links;
  } cases[] = {{"a binary that is not one-sided", 5, true}, {"no variable-bound links", kRisesFree, false}};
  for (const Case &k : cases) {
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    prepare(k.binary_class, k.links);
    const matrix before = read();
    const int solves = b_.lp_solves;
    int err = 3, started = 9;
    EXPECT_EQ(bnb_coef_change_fp_heu(&b_, &err, -1, &started), 0) << k.what;
    EXPECT_EQ(started, 0) << k.what;
    EXPECT_EQ(b_.lp_solves, solves) << k.what;
    EXPECT_TRUE(read() == before) << k.what;
  }
}

}  // namespace
}  // namespace tarvo_test
