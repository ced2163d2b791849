// Knapsack covers of rows the separation may give up before its search.
// It gives a row up before its relaxation when no item is fractional as the
// classification reads it (its distance from 1 after complementation within
// a tenth of the feasibility tolerance of 0 or 1), so an item just outside
// that band, in either orientation and sense, must still give its cover.
// It also gives a row up, without writing the relaxation out, when the
// fractional coefficients provably sum below the cover threshold R (the
// room left by the items at 1, plus a margin of 1 for integral
// coefficients): a row whose sum reaches R exactly must still give its
// cover, in either orientation and sense.
#include <cmath>

#include "mip/cuts/cut_cover.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CoverGateTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    load(make_dense_mip(3, 0, 1, {{{3, 3, 3}, 'L', 5}}));
    cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
    ind_.assign(b_.lp.n + 8, 0), val_.assign(b_.lp.n + 8, 0.0);
    best_.ind = ind_.data(), best_.val = val_.data();
  }
  // Separates a0 x0 + a1 x1 + a2 x2 (sense > 0 <=, < 0 >=) rhs at x; the
  // kept candidate's sense, 0 when none.
  int separate(std::vector<double> a, double rhs, int sense, const std::vector<double> &x) {
    std::vector<int> ind{0, 1, 2};
    const int L = 3;
    std::vector<int> iw(L + 100, 0);
    std::vector<double> d1(5 * L, 0.0), d2(2 * L, 0.0), d3(L, 0.0), cc(L, 0.0);
    best_.sense = 0, best_.nnz = 0;
    EXPECT_EQ(gen_knapsack_cover_sep(&ctx_, &cg_, x.data(), L, sense, ind.data(), rhs, 1e-6, 1e-6,
                                     a.data(), cc.data(), iw.data(), d1.data(), d2.data(),
                                     d3.data(), L + 100, 5 * L, 2 * L, L, &best_, 0, -1),
              0);
    return best_.sense;
  }
  cutgenar cg_{};
  best_cut best_{};
  std::vector<int> ind_;
  std::vector<double> val_;
};

TEST_F(CoverGateTest, ItemsNextToTheirBoundsGiveACoverOnlyOutsideTheBand) {
  // The band is a tenth of max(1e-5, the feasibility tolerance) wide.
  const double band = std::max(1e-5, b_.feas_tol) / 10;
  struct row_case {
    const char *what;
    std::vector<double> a;
    double rhs;
    int sense;
    bool complemented;  // x1 enters complemented (its value is its distance from 1)
  };
  const row_case rows[] = {
      {"<= row", {3, 3, 3}, 5, 1, false},
      {">= row", {-3, -3, -3}, -5, -1, false},
      {"<= row, x1 complemented", {3, -3, 3}, 2, 1, true},
      {">= row, x1 complemented", {-3, 3, -3}, -2, -1, true},
  };
  for (const row_case &r : rows) {
    // x0 at 1 leaves room 2 for x1 (coefficient 3): x0 + x1 <= 1 (or its
    // complemented form) is violated by nearly 1 while x1 is short of 1.
    for (const double off : {0.5 * band, 2 * band, 0.25}) {
      const double x1 = r.complemented ? off : 1 - off;
      const bool outside = off > band;
      EXPECT_EQ(separate(r.a, r.rhs, r.sense, {1, x1, 0}) != 0, outside)
          << r.what << ", x1 " << off << " from its bound";
      if (outside) {
        EXPECT_GT(best_.score, 0.5) << r.what;
        EXPECT_EQ(best_.nnz, 2) << r.what;
      }
    }
  }
}

TEST_F(CoverGateTest, RowsAtTheThresholdKeepTheirCovers) {
  struct row_case {
    const char *what;
    std::vector<double> a;
    double rhs;
    int sense;
    std::vector<double> x;
    bool cover;  // whether x0 + x1 <= 1 (or its complemented form) is found
  };
  const row_case rows[] = {
      // x0 at 1 leaves room 2, so R = 3: x1's coefficient reaches it exactly.
      // With x2's coefficient 1 no fractional item overflows the row
      // together with the smallest item, so the sums alone decide.
      {"sum at R", {3, 3, 1}, 5, 1, {1, 0.9, 0}, true},
      {"sum at R, >= row", {-3, -3, -1}, -5, -1, {1, 0.9, 0}, true},
      {"sum at R, x1 complemented", {3, -3, 1}, 2, 1, {1, 0.1, 0}, true},
      {"sum at R, pairs overflowing", {3, 3, 3}, 5, 1, {1, 0.9, 0}, true},
      // Two fractional items, no item at 1: R = 5 + 1 against 3 + 3.
      {"two fractional items at R", {3, 3, 1}, 5, 1, {0.9, 0.9, 0}, true},
      {"two fractional items at R, x0 complemented", {-3, 3, 1}, 2, 1, {0.1, 0.9, 0}, true},
      // Room 3 gives R = 4 above x1's 3; no pair of items overflows either.
      {"sum below R", {3, 3, 1}, 6, 1, {1, 0.9, 0}, false},
      {"sum below R, >= row", {-3, -3, -1}, -6, -1, {1, 0.9, 0}, false},
  };
  for (const row_case &r : rows) {
    const int sense = separate(r.a, r.rhs, r.sense, r.x);
    EXPECT_EQ(sense != 0, r.cover) << r.what;
    if (r.cover && sense != 0) {
      EXPECT_EQ(best_.nnz, 2) << r.what;
      EXPECT_GT(best_.score, 0.5) << r.what;
    }
  }
}

}  // namespace
}  // namespace tarvo_test
