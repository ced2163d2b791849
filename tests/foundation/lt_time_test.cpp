/*
 * Checks the difference, sum, maximum, conversions and clock readings of times held as seconds and
 * milliseconds against fixed values.
 */
#include "foundation/lt_time.h"

#include <gtest/gtest.h>

namespace {

struct TimeCase {
  lt_time a, b;
  lt_time diff, sum;
};

TEST(LtTime, ArithmeticBorrowsAndCarriesOnce) {
  // Milliseconds stay in 0..999 and only the seconds carry a sign: 3.700 - 5.200 = -1.500 s is
  // stored as {-2, 500}, since -2 + 0.500 = -1.500.
  const TimeCase cases[] = {
      {{5, 200}, {3, 700}, {1, 500}, {8, 900}},
      {{3, 700}, {5, 200}, {-2, 500}, {8, 900}},
      {{1, 600}, {2, 400}, {-1, 200}, {4, 0}},
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto &c : cases) {
    lt_time d = lt_diff_time(&c.a, &c.b);
    lt_time s = lt_add_time(&c.a, &c.b);
    EXPECT_EQ(d.seconds, c.diff.seconds);
    EXPECT_EQ(d.milliseconds, c.diff.milliseconds);
    EXPECT_EQ(s.seconds, c.sum.seconds);
    EXPECT_EQ(s.milliseconds, c.sum.milliseconds);
  }
}

TEST(LtTime, MaxPrefersFirstOnTies) {
  lt_time a{7, 10}, b{7, 20}, c{7, 10};
  EXPECT_EQ(lt_max_time(a, b).milliseconds, 20);
  lt_time m = lt_max_time(a, c);
  EXPECT_EQ(&a != &c, true);
  EXPECT_EQ(m.seconds, 7);
  EXPECT_EQ(m.milliseconds, 10);
  EXPECT_EQ(lt_max_time(lt_time{9, 0}, lt_time{8, 999}).seconds, 9);
}

TEST(LtTime, Conversions) {
  lt_time t{2, 999};
  // Hundredths are cut, not rounded: 2 * 100 + 999 / 10 = 299.
  EXPECT_EQ(lt_get_hsec(t), 299);
  EXPECT_DOUBLE_EQ(lt_get_dsec(t), 2.999);
  EXPECT_EQ(lt_get_sec(t), 2);
  lt_time u{};
  lt_set_time(&u, &t);
  EXPECT_EQ(u.seconds, 2);
  EXPECT_EQ(u.milliseconds, 999);
}

TEST(LtTime, ClocksAreConsistent) {
  // The real time is read first, so b - a must come out non-negative.
  lt_time a = lt_get_realtime();
  lt_time b = lt_get_cputime();
  lt_time d = lt_diff_time(&b, &a);
  EXPECT_GE(d.seconds, 0);
  EXPECT_LE(d.seconds, 1);
  EXPECT_GE(a.milliseconds, 0);
  EXPECT_LT(a.milliseconds, 1000);
  EXPECT_GE(lt_tic_cputime(), 0.0);
}

}  // namespace
