#include <gtest/gtest.h>

#include "foundation/date_helpers.h"
#include "tarvo.h"

namespace {

TEST(DatePeriods, ApproximateDifferencesByPeriod) {
  struct Case {
    int d1;
    double t1;
    int d2;
    double t2;
    int period;
    int expected;
  } cases[] = {
      {20240101, 0, 20240131, 0, 86400, 30},        // days
      {20240101, 0, 20240131, 0, 604800, 4},        // weeks, truncated
      {20240101, 0, 20241231, 0, 2592000, 12},      // 30-day months
      {20240101, 0, 20241231, 0, 7776000, 4},       // quarters
      {20230101, 0, 20250101, 0, 31104000, 2},      // 360-day years
      {20240105, 93000, 20240105, 100000, 300, 6},  // 5-minute bars
      {20240131, 0, 20240101, 0, 86400, -30},       // reversed order
      {20240101, 0, 20240131, 0, 0, 0},             // no period
  };
  for (const auto &c : cases)
    EXPECT_EQ(zqi_date_approx_diff(c.d1, c.t1, c.d2, c.t2, c.period), c.expected)
        << c.d1 << " -> " << c.d2 << " by " << c.period;
}

TEST(DatePeriods, WorkingDaysSkipWeekends) {
  // 2024-01-01 is a Monday.
  EXPECT_EQ(zqi_date_working_days(20240101, 20240101), 0);
  EXPECT_EQ(zqi_date_working_days(20240101, 20240106), 5);  // Mon..Fri
  EXPECT_EQ(zqi_date_working_days(20240106, 20240108), 0);  // Sat, Sun
  EXPECT_EQ(zqi_date_working_days(20240101, 20240115), 10);
  EXPECT_EQ(zqi_date_working_days(20240103, 20240110), 5);  // Wed..Tue across a weekend
  EXPECT_EQ(zqi_date_working_days(20240110, 20240103), -5);
  // Across the leap day: Feb 26 (Mon) to Mar 4 (Mon) 2024.
  EXPECT_EQ(zqi_date_working_days(20240226, 20240304), 5);
}

TEST(DatePeriods, CurrentDateAndTimeIntoFields) {
  int today = 0;
  double now = -1;
  zqi_date_store_today(&today);
  zqi_date_store_time_now(&now);
  EXPECT_GE(today, 20000101);
  EXPECT_GE(now, 0.0);
  EXPECT_LT(now, 240000.0);
  zqi_date_store_today(nullptr);  // tolerated
  zqi_date_store_time_now(nullptr);
}

}  // namespace
