// The counter arrays the doubleton-row passes borrow per column: every
// loan finds the array at zero whatever the loan before it raised, an
// array shorter than asked grows, and a loan taken while the thread's
// array is out gets one of its own and leaves the outer loan's counts
// alone.
#include <gtest/gtest.h>

#include "mip/presolve/mip_zero_marks.h"

namespace {

using mipred::lent_zero_marks;
using mipred::zero_marks_store;

bool all_zero(const int *v, int n) {
  for (int k = 0; k < n; ++k)
    if (v[k] != 0) return false;
  return true;
}

TEST(ZeroMarks, EveryLoanStartsAtZero) {
  zero_marks_store store;
  {
    lent_zero_marks a(store, 8);
    int *v = a.data();
    ASSERT_TRUE(all_zero(v, 8));
    for (int k : {1, 5, 7}) a.touch(k), v[k] = k + 3;
    a.touch(5), v[5] += 2;  // touched twice
    a.touch(2);             // touched, left at zero
  }
  {
    lent_zero_marks b(store, 12);  // longer: the array grows
    EXPECT_TRUE(all_zero(b.data(), 12));
    b.touch(11), b.data()[11] = -4;
  }
  EXPECT_TRUE(store.touched.empty());  // a loan's list goes with it
  lent_zero_marks c(store, 4);  // shorter: the tail stays at zero too
  EXPECT_TRUE(all_zero(c.data(), 4));
  EXPECT_EQ(store.v.size(), 12u);
  EXPECT_TRUE(all_zero(store.v.data(), 12));
}

TEST(ZeroMarks, NestedLoanHasItsOwnArray) {
  zero_marks_store store;
  lent_zero_marks outer(store, 6);
  outer.touch(3), outer.data()[3] = 9;
  {
    lent_zero_marks inner(store, 6);
    ASSERT_NE(inner.data(), outer.data());
    EXPECT_TRUE(all_zero(inner.data(), 6));
    inner.touch(3), inner.data()[3] = 1;
  }
  EXPECT_EQ(outer.data()[3], 9);
  EXPECT_TRUE(store.lent);
}

}  // namespace
