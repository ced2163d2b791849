// Trilinear envelope facets: the rows of a nonnegative box exactly, the
// factor order the vertex sums choose, reflected factors, the zero-width
// factor without its two width-divided rows, mixed-sign terms left alone,
// and validity: over random one-signed boxes every row holds at the eight
// vertices of the box with w = f1·f2·f3, with equality at four of them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "global/multilinear/multilinear.h"
#include "model/side_records.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

class TltFacets : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    Lists l;
    l.nvars = 4, l.lb = {-1e3, -1e3, -1e3, -1e9}, l.ub = {1e3, 1e3, 1e3, 1e9};
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').x(0);
    ASSERT_EQ(l.load(model_), 0);
  }
  int nrows() { return model_->instr->con.nrows; }
  // Rows r0.. as "ca cb cc d type" over x0, x1, x2 and w = x3 (coefficients
  // read back from the row's value at unit points).
  std::vector<double> plane(int r) {
    std::vector<double> pt(4, 0.0);
    const double c0 = tarvo_test::row_value(model_, r, pt);
    std::vector<double> out;
    for (int j = 0; j < 4; ++j) {
      pt.assign(4, 0.0), pt[j] = 1;
      out.push_back(tarvo_test::row_value(model_, r, pt) - c0);
    }
    out.push_back(c0);
    return out;  // row value = a0 x0 + a1 x1 + a2 x2 + a3 w + c
  }
};

TEST_F(TltFacets, NonnegativeBoxGetsItsTwelveFacets) {
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, 1, 2, 3, 5, 7, 11), 0);
  ASSERT_EQ(nrows(), 13);
  // ca, cb, cc, d of w >= (<=) ca x + cb y + cc z - d
  const double want[12][4] = {{21, 7, 3, 42},    {55, 22, 10, 220}, {33, 11, 6, 99},
                              {35, 14, 5, 105},  {39, 14, 6, 120},  {29, 11, 5, 84},
                              {21, 14, 10, 112}, {35, 7, 10, 105},  {21, 22, 6, 108},
                              {55, 7, 5, 90},    {33, 22, 3, 99},   {55, 11, 3, 88}};
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    const std::vector<double> p = plane(1 + k);  // code: ca x + cb y + cc z - w - d
    EXPECT_NEAR(p[0], want[k][0], 1e-9);
    EXPECT_NEAR(p[1], want[k][1], 1e-9);
    EXPECT_NEAR(p[2], want[k][2], 1e-9);
    EXPECT_NEAR(p[3], -1, 1e-12);
    EXPECT_NEAR(p[4], -want[k][3], 1e-9);
    EXPECT_EQ(model_->instr->con.type[1 + k], k < 6 ? 'L' : 'G');
    EXPECT_EQ(model_->instr->con.end[1 + k] - model_->instr->con.start[1 + k], 23);  // 15 words, 8 operands
  }
}

TEST_F(TltFacets, ExchangedFactorsAndReflectionsKeepTheRows) {
  ASSERT_EQ(TLT_add_1_term(model_, 3, 1, 0, 2, 3, 5, 1, 2, 7, 11), 0);  // f1 = x1 in [3, 5]
  std::vector<double> p = plane(1);
  EXPECT_NEAR(p[0], 21, 1e-9);  // x0 is still the factor in [1, 2]
  EXPECT_NEAR(p[1], 7, 1e-9);
  TearDown(), SetUp();
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, -2, -1, 3, 5, 7, 11), 0);  // x0 reflected
  p = plane(1);
  EXPECT_NEAR(p[0], -21, 1e-9);
  EXPECT_NEAR(p[3], 1, 1e-12);  // w pushed with a plus: -w is the reflected product
  TearDown(), SetUp();
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, -2, -1, -5, -3, 7, 11), 0);  // two reflected
  p = plane(1);
  EXPECT_NEAR(p[3], -1, 1e-12);
}

TEST_F(TltFacets, ZeroWidthAndMixedSignFactors) {
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, 0, 0, 3, 5, 7, 11), 0);  // x fixed at 0
  EXPECT_EQ(nrows(), 1 + 10);
  TearDown(), SetUp();
}

// Three mixed factors: the sets chosen by the vertex sums and their rows.
TEST_F(TltFacets, ThreeMixedFactorsChooseTheirSets) {
  struct Case {
    const char *name;
    double b[6];
    int rows;
    int row;           // a row to check
    double a[3], d;    // its coefficients on (x0, x1, x2) and constant of w >= (<=) ... - d
  };
  const std::vector<Case> cases = {
      {"unit box: sets A and D", {-1, 1, -1, 1, -1, 1}, 10, 0, {-1, 1, -1}, 2},
      {"[-3, 1]^3: set B first row", {-3, 1, -3, 1, -3, 1}, 11, 3, {5, 1, 1}, 6},
      {"x and z exchanged", {-2, 3, -1, 2, -3, 1}, 0, 0, {-6, 6, -4}, 24},
      {"x and y exchanged", {-2, 3, -3, 1, -1, 2}, 0, 0, {3, -3, -9}, 18},
      {"set C without exchange", {-3, 1, -2, 3, -1, 2}, 0, 3, {9.0 / 4, -1, -2}, 17.0 / 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]), 0);
    if (c.rows) {
      EXPECT_EQ(nrows() - 1, c.rows);
    }
    const std::vector<double> p = plane(1 + c.row);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p[j], c.a[j], 1e-9) << j;
    EXPECT_NEAR(p[4], -c.d, 1e-9);
  }
}

// One mixed factor f1 in [-1, 2] beside [3, 5] and [7, 11]: x = f3, y = f2, z = f1.
TEST_F(TltFacets, OneMixedFactorTakesTheLastRole) {
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, -1, 2, 3, 5, 7, 11), 0);
  ASSERT_EQ(nrows(), 13);
  // coefficients on (f1, f2, f3) and the constant of the row's code
  struct Want {
    int row;
    double a1, a2, a3, c;
  };
  for (const Want &w : {Want{0, 55, 22, 10, -220}, Want{5, 149.0 / 3, 14, 6, -424.0 / 3},
                        Want{11, 157.0 / 3, -7, -3, 220.0 / 3}}) {
    SCOPED_TRACE(w.row);
    const std::vector<double> p = plane(1 + w.row);
    EXPECT_NEAR(p[0], w.a1, 1e-9);
    EXPECT_NEAR(p[1], w.a2, 1e-9);
    EXPECT_NEAR(p[2], w.a3, 1e-9);
    EXPECT_NEAR(p[4], w.c, 1e-9);
  }
}

// Two mixed factors: the exchange and the concave set follow the vertex sums.
TEST_F(TltFacets, TwoMixedFactorsChooseTheirOrderAndConcaveSet) {
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, 1, 2, -1, 3, -2, 5), 0);
  EXPECT_EQ(nrows(), 1 + 11);
  const int n = nrows();
  TearDown(), SetUp();
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 2, 1, 1, 2, -1, 3, -2, 5), 0);  // exchanged lists: same rows
  ASSERT_EQ(nrows(), n);
  std::vector<std::vector<double>> a;
  for (int r = 1; r < nrows(); ++r) a.push_back(plane(r));
  TearDown(), SetUp();
  ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, 1, 2, -1, 3, -2, 5), 0);
  for (int r = 1; r < nrows(); ++r) {
    const std::vector<double> b = plane(r);
    EXPECT_NEAR(b[0], a[r - 1][0], 1e-9);
    EXPECT_NEAR(b[1], a[r - 1][2], 1e-9);  // the variables changed places
    EXPECT_NEAR(b[2], a[r - 1][1], 1e-9);
    EXPECT_NEAR(b[4], a[r - 1][4], 1e-9);
  }
}

TEST_F(TltFacets, TermListRowsComeFromTheSourceBounds) {
  auto *d = static_cast<TLTData *>(std::calloc(1, sizeof(TLTData)));
  auto one = [](int v) {
    int *a = static_cast<int *>(std::malloc(sizeof(int)));
    *a = v;
    return a;
  };
  d->nTerm = 1, d->termVar = one(3), d->fac1Var = one(0), d->fac2Var = one(1), d->fac3Var = one(2);
  model_->tlt_data = d;
  VariableTable &v = model_->instr->vars;
  v.lb[0] = 1, v.ub[0] = 2, v.lb[1] = 3, v.ub[1] = 5, v.lb[2] = 7, v.ub[2] = 11;
  ASSERT_EQ(TLT_add_terms(model_, model_), 0);
  EXPECT_EQ(nrows(), 13);
}

TEST_F(TltFacets, EveryFacetHoldsAtTheVerticesAndTouchesFour) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(0, 1);
  Equation &con = model_->instr->con;
  const int r0 = con.nrows, c0 = con.code_len;
  for (int box = 0; box < 10000; ++box) {
    double L[3], U[3];
    for (int i = 0; i < 3; ++i) {
      const double a = 0.01 + 5 * u(gen), b = a + 0.01 + 5 * u(gen);
      const bool negative = (box >> i) & 1;
      L[i] = negative ? -b : a, U[i] = negative ? -a : b;
      // one, two or three factors of mixed sign in most boxes
      if (((box / 8) % 4 == 1 && i == box % 3) || ((box / 8) % 4 == 2 && i != box % 3) ||
          (box / 8) % 4 == 3)
        L[i] = -a, U[i] = b;
      if (box % 50 == 7 && i == 1) (negative ? U[i] : L[i]) = 0;  // a bound at zero
    }
    con.nrows = r0, con.code_len = c0;  // drop the previous box's rows
    ASSERT_EQ(TLT_add_1_term(model_, 3, 0, 1, 2, L[0], U[0], L[1], U[1], L[2], U[2]), 0);
    ASSERT_GE(con.nrows, r0 + 10);  // ten to twelve facets
    for (int r = r0; r < con.nrows; ++r) {
      int tight = 0;
      for (int v = 0; v < 8; ++v) {
        const std::vector<double> pt = {v & 1 ? U[0] : L[0], v & 2 ? U[1] : L[1],
                                        v & 4 ? U[2] : L[2], 0};
        std::vector<double> p4 = pt;
        p4[3] = pt[0] * pt[1] * pt[2];
        const double val = tarvo_test::row_value(model_, r, p4);
        const double scale = 1 + std::fabs(p4[3]) * 10;
        const char t = con.type[r];
        ASSERT_TRUE(t == 'L' ? val <= 1e-9 * scale : val >= -1e-9 * scale)
            << "box " << box << " row " << r - r0 << " vertex " << v << " value " << val;
        tight += std::fabs(val) <= 1e-9 * scale;
      }
      ASSERT_GE(tight, 4) << "box " << box << " row " << r - r0;
    }
  }
}

}  // namespace
