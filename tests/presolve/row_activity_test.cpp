// Row activity bookkeeping for one element.
#include <gtest/gtest.h>

#include "presolve/presolve_data.h"
#include "presolve/row_activity.h"

namespace {

struct OneRow {
  int rownnz = 2, nfmin = 2, nfmax = 1, rowflag = 0;
  double rminr = 10, rmaxr = 4, rmax = 0;
  lpdata lp{};
  OneRow() {
    lp.rownnz = &rownnz;
    lp.nfmin = &nfmin;
    lp.nfmax = &nfmax;
    lp.rowflag = &rowflag;
    lp.rminr = &rminr;
    lp.rmaxr = &rmaxr;
    lp.rmax = &rmax;
  }
};

TEST(RowActivity, AddRemoveAndChange) {
  {
    OneRow r;  // a zero coefficient changes nothing
    add_el_rb(&r.lp, 0, 1, 1, 0.0, 1, 2);
    EXPECT_EQ(r.rownnz, 2);
    EXPECT_EQ(r.nfmin, 2);
    EXPECT_DOUBLE_EQ(r.rminr, 10);
  }
  {
    OneRow r;  // a = 2 on [0, inf): only the minimum side gains a finite term
    add_el_rb(&r.lp, 0, 1, 0, 2.0, 0, 1e30);
    EXPECT_EQ(r.rownnz, 3);
    EXPECT_EQ(r.nfmin, 3);
    EXPECT_EQ(r.nfmax, 1);
    EXPECT_DOUBLE_EQ(r.rminr, 10);
    EXPECT_DOUBLE_EQ(r.rmaxr, 4);
    remove_el_rb(&r.lp, 0, 1, 0, 2.0, 0, 1e30);
    EXPECT_EQ(r.rownnz, 2);
    EXPECT_EQ(r.nfmin, 2);
  }
  {
    OneRow r;  // a = -3 on [1, 2]: min gets -3*2, max gets -3*1
    add_el_rb(&r.lp, 0, 1, 1, -3.0, 1, 2);
    EXPECT_DOUBLE_EQ(r.rminr, 16);
    EXPECT_DOUBLE_EQ(r.rmaxr, 7);
    EXPECT_EQ(r.nfmin, 3);
    EXPECT_EQ(r.nfmax, 2);
  }
  {
    OneRow r;  // 3 -> -1 on [1, inf): the lower-bound term moves from min to max
    add_el_rb(&r.lp, 0, 1, 0, 3.0, 1, 1e30);
    change_el_rb(&r.lp, 0, 1, 0, 3.0, -1.0, 1, 1e30);
    EXPECT_EQ(r.rownnz, 3);
    EXPECT_EQ(r.nfmin, 2);
    EXPECT_EQ(r.nfmax, 2);
    EXPECT_DOUBLE_EQ(r.rminr, 10);
    EXPECT_DOUBLE_EQ(r.rmaxr, 5);
  }
  {
    OneRow r;  // 0 -> 5 behaves like an addition
    change_el_rb(&r.lp, 0, 1, 1, 0.0, 5.0, 1, 2);
    EXPECT_EQ(r.rownnz, 3);
    EXPECT_EQ(r.nfmin, 3);
    EXPECT_EQ(r.nfmax, 2);
    EXPECT_DOUBLE_EQ(r.rminr, 5);
    EXPECT_DOUBLE_EQ(r.rmaxr, -6);
    change_el_rb(&r.lp, 0, 1, 1, 5.0, 2.0, 1, 2);  // same sign, scaled
    EXPECT_EQ(r.rownnz, 3);
    EXPECT_DOUBLE_EQ(r.rminr, 8);
    EXPECT_DOUBLE_EQ(r.rmaxr, 0);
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
    r.rminr = c.sum + c.a * c.bound;  // after the update the sum is c.sum
    add_el_rb(&r.lp, 0, 1, 0, c.a, c.bound, 1e30);
    EXPECT_EQ((r.rowflag & ROWF_UNSAFE) != 0, c.unsafe) << c.a << " " << c.bound;
    EXPECT_EQ(r.lp.nunsafe, c.unsafe ? 1 : 0);
  }
  OneRow r;  // a flagged row is never counted twice
  add_el_rb(&r.lp, 0, 1, 0, 1e9, 1, 1e30);
  add_el_rb(&r.lp, 0, 1, 0, 1e9, 1, 1e30);
  EXPECT_EQ(r.lp.nunsafe, 1);
}

}  // namespace
