// The packed form of the dual's row copy across builds: a build that finds
// too many distinct values leaves the copy in its general form, and the
// builds after it (in the same thread, large or small) still pack exactly
// the values of their own matrix.
#include <gtest/gtest.h>

#include <vector>

#include "dual_work_fixture.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

class DualRowPack : public dual_test::DualWorkTest {
 protected:
  // One <= row over n columns in [0, 1]; column j has the coefficient
  // first + (j % kinds), so the row holds min(n, kinds) distinct values
  // besides the slack's 1.
  void build(int n, int kinds, double first) {
    make_model();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<double> c(n, 1.0), a(n), lb(n, 0.0), ub(n, 1.0);
    std::vector<int> beg(n + 1), len(n, 1), rows(n, 0);
    for (int j = 0; j < n; ++j) {
      a[j] = first + j % kinds;
      beg[j] = j;
    }
    beg[n] = n;
    const double b[] = {1e9};
    start(1, n, c.data(), b, "L", n, beg.data(), len.data(), a.data(), rows.data(), lb.data(),
          ub.data());
  }

  // Every row position holds the variable and the value of the column
  // entry it is linked with.
  void expect_entries_of_the_columns() {
    const int nz = p_->colbeg[w_.N];
    std::vector<int> colof(nz);
    for (int j = 0; j < w_.N; ++j)
      for (int k = p_->colbeg[j]; k < p_->colbeg[j + 1]; ++k) colof[k] = j;
    for (int pos = 0; pos < nz; ++pos) {
      const int k = w_.rent[pos];
      ASSERT_EQ(dual_row_col(w_, pos), colof[k]) << pos;
      ASSERT_EQ(dual_row_val(w_, pos), p_->colval[k]) << pos;
    }
  }
};

TEST_F(DualRowPack, EachBuildPacksTheValuesOfItsOwnMatrix) {
  struct Case {
    int n, kinds;
    double first;
    bool packed;
  };
  // 1,023 distinct coefficients and the slack's 1 fill the value list;
  // one more value leaves the copy unpacked. Small and large builds
  // alternate with the unpacked ones, on values the others never had; the
  // unpacked builds, each stopped with a full list, are enough to fill the
  // table had they left their slots taken.
  const Case cases[] = {
      {1024, 1024, 2.0, false},  {30, 3, 5.0, true},       {1023, 1023, 7.5, true},
      {1200, 1200, 0.25, false}, {1023, 1023, 3.0, true},  {5, 5, 1.0, true},
      {2000, 1500, 9.0, false},  {1100, 1100, 4.5, false}, {1500, 1500, 6.0, false},
      {40, 40, 2.0, true},       {1023, 1023, 11.0, true}};
  for (const Case &t : cases) {
    build(t.n, t.kinds, t.first);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(w_.rcolbits != 0, t.packed) << t.n << " columns, " << t.kinds << " values";
    if (t.packed) {
      const int distinct = (t.kinds < t.n ? t.kinds : t.n) + (t.first > 1.0 ? 1 : 0);
      EXPECT_EQ(static_cast<int>(w_.rvals.size()), distinct) << t.n;
    }
    expect_entries_of_the_columns();
    ASSERT_FALSE(HasFatalFailure()) << t.n << " columns, " << t.kinds << " values";
    TearDown();
  }
}

}  // namespace
