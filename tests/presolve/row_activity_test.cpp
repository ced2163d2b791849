// Row activity bookkeeping for one element.
#include <gtest/gtest.h>

#include "mip/presolve/presolve_data.h"
#include "mip/presolve/row_activity.h"

namespace {

struct OneRow {
  int row_nnz = 2, row_nmin = 2, row_nmax = 1, rowflags = 0;
  double row_minres = 10, row_maxres = 4, row_amax = 0;
  lpdata lp{};
  OneRow() {
    lp.row_nnz = &row_nnz;
    lp.row_nmin = &row_nmin;
    lp.row_nmax = &row_nmax;
    lp.rowflags = &rowflags;
    lp.row_minres = &row_minres;
    lp.row_maxres = &row_maxres;
    lp.row_amax = &row_amax;
  }
};

TEST(RowActivity, AddRemoveAndChange) {
  {
    OneRow r;  // a zero coefficient changes nothing
    add_el_rb(&r.lp, 0, 1, 1, 0.0, 1, 2);
    EXPECT_EQ(r.row_nnz, 2);
    EXPECT_EQ(r.row_nmin, 2);
    EXPECT_DOUBLE_EQ(r.row_minres, 10);
  }
  {
    OneRow r;  // a = 2 on [0, inf): only the minimum side gains a finite term
    add_el_rb(&r.lp, 0, 1, 0, 2.0, 0, 1e30);
    EXPECT_EQ(r.row_nnz, 3);
    EXPECT_EQ(r.row_nmin, 3);
    EXPECT_EQ(r.row_nmax, 1);
    EXPECT_DOUBLE_EQ(r.row_minres, 10);
    EXPECT_DOUBLE_EQ(r.row_maxres, 4);
    remove_el_rb(&r.lp, 0, 1, 0, 2.0, 0, 1e30);
    EXPECT_EQ(r.row_nnz, 2);
    EXPECT_EQ(r.row_nmin, 2);
  }
  {
    OneRow r;  // a = -3 on [1, 2]: min gets -3*2, max gets -3*1
    add_el_rb(&r.lp, 0, 1, 1, -3.0, 1, 2);
    EXPECT_DOUBLE_EQ(r.row_minres, 16);
    EXPECT_DOUBLE_EQ(r.row_maxres, 7);
    EXPECT_EQ(r.row_nmin, 3);
    EXPECT_EQ(r.row_nmax, 2);
  }
  {
    OneRow r;  // 3 -> -1 on [1, inf): the lower-bound term moves from min to max
    add_el_rb(&r.lp, 0, 1, 0, 3.0, 1, 1e30);
    change_el_rb(&r.lp, 0, 1, 0, 3.0, -1.0, 1, 1e30);
    EXPECT_EQ(r.row_nnz, 3);
    EXPECT_EQ(r.row_nmin, 2);
    EXPECT_EQ(r.row_nmax, 2);
    EXPECT_DOUBLE_EQ(r.row_minres, 10);
    EXPECT_DOUBLE_EQ(r.row_maxres, 5);
  }
  {
    OneRow r;  // 0 -> 5 behaves like an addition
    change_el_rb(&r.lp, 0, 1, 1, 0.0, 5.0, 1, 2);
    EXPECT_EQ(r.row_nnz, 3);
    EXPECT_EQ(r.row_nmin, 3);
    EXPECT_EQ(r.row_nmax, 2);
    EXPECT_DOUBLE_EQ(r.row_minres, 5);
    EXPECT_DOUBLE_EQ(r.row_maxres, -6);
    change_el_rb(&r.lp, 0, 1, 1, 5.0, 2.0, 1, 2);  // same sign, scaled
    EXPECT_EQ(r.row_nnz, 3);
    EXPECT_DOUBLE_EQ(r.row_minres, 8);
    EXPECT_DOUBLE_EQ(r.row_maxres, 0);
  }
}

TEST(RowActivity, SafetyTest) {
  struct Case {
    double a, bound, sum;
    bool unsafe;
  } cases[] = {
      {1e9, 1, 1e6, true},     // large term, small bound, 100 t > S
      {1e3, 1e6, 1e6, false},  // t = 1e9 with a bound of 1e6: only the second rule, not met
      {1e12, 1, 1e15, false},  // 100 t <= S
      {1e3, 1e9, 0, true},     // t = 1e12 > 1e11 * max(S, 1)
  };
  for (const auto &c : cases) {
    OneRow r;
    r.row_minres = c.sum + c.a * c.bound;  // after the update the sum is c.sum
    add_el_rb(&r.lp, 0, 1, 0, c.a, c.bound, 1e30);
    EXPECT_EQ((r.rowflags & ROWF_UNSAFE) != 0, c.unsafe) << c.a << " " << c.bound;
    EXPECT_EQ(r.lp.nunsafe, c.unsafe ? 1 : 0);
  }
  OneRow r;  // a flagged row is never counted twice
  add_el_rb(&r.lp, 0, 1, 0, 1e9, 1, 1e30);
  add_el_rb(&r.lp, 0, 1, 0, 1e9, 1, 1e30);
  EXPECT_EQ(r.lp.nunsafe, 1);
}

}  // namespace
