/*
 * Checks calendar arithmetic in which a date is an int such as 20261216 and a time is a double
 * such as 130507.25. Expected results come from worked examples, from a second day-number formula
 * and from the C library's own calendar. The day number is the common ground: the first test
 * proves its mapping both ways, and later tests use it to step through days or measure distances.
 * Scalar seconds also depend on a base date that stays set between calls, so tests that use it
 * must leave it at 1900-01-01. Clock tests assert order and ranges, since their results change
 * with each run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <string>

#include "tarvo.h"

namespace {

// Restores the default base date even when a test fails half way.
struct BaseDateGuard {
  // A base date of 2000-01-01 left behind would shift later scalar results by 2451545 - 2415021 =
  // 36524 days.
  ~BaseDateGuard() { ZQdateSetBaseDate(1900, 1, 1); }
};

TEST(Dates, DayNumbersAgreeAcrossFormulasAndRoundTrip) {
  EXPECT_EQ(ZQdateDateToDays(20000101), 2451545);
  EXPECT_EQ(ZQdateDaysToDate(2451545), 20000101);
  EXPECT_EQ(ZQdateJulianDay(20000101), 2451545);
  EXPECT_EQ(ZQdateDateToDays(19000101), 2415021);
  // Date 0 has month 0 and day 0, yet it has a day number, and ZQdateIsValidDate accepts it too.
  EXPECT_EQ(ZQdateDateToDays(0), 1721029);
  // Every day from year 1 to 2400: both formulas agree, the conversion round
  // trips, and consecutive dates have consecutive day numbers.
  int prev = ZQdateDateToDays(10101) - 1;
  for (int y = 1; y <= 2400; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        const int date = ZQdateMakeDate(y, m, d);
        // Skips combinations such as 30 February. A real day wrongly rejected here would still be
        // caught, because the next date would then be prev + 2.
        if (!ZQdateIsValidDate(date)) continue;
        const int dn = ZQdateDateToDays(date);
        ASSERT_EQ(dn, prev + 1) << date;
        ASSERT_EQ(ZQdateJulianDay(date), dn) << date;
        ASSERT_EQ(ZQdateDaysToDate(dn), date) << date;
        prev = dn;
      }
    }
  }
}

TEST(Dates, LeapYearsAndValidity) {
  struct Case {
    int year, leap;
  } years[] = {{2000, 1}, {1900, 0}, {2024, 1}, {2026, 0}, {2400, 1}, {2100, 0}, {-4, 1}};
  // 1900 and 2100 fail because they divide by 100 but not by 400, while 2000 and 2400 pass. Year
  // -4 shows that the rule also holds below zero.
  for (const auto &c : years) EXPECT_EQ(ZQdateIsLeapYear(c.year), c.leap) << c.year;

  struct DateCase {
    int date, valid;
  } dates[] = {{20000229, 1}, {19000229, 0}, {20010229, 0}, {0, 1},
               {20261232, 0}, {20261231, 1}, {20261301, 0}, {20260001, 0},
               {20260100, 0}, {20240229, 1}, {20260431, 0}, {20260430, 1}};
  for (const auto &c : dates) EXPECT_EQ(ZQdateIsValidDate(c.date), c.valid) << c.date;

  struct TimeCase {
    double time;
    int valid;
  } times[] = {{235959.99, 1}, {240000, 0}, {126000, 0}, {0, 1}, {125960, 0}, {95959.5, 1}};
  // 126000 has minute 60 and 125960 has second 60, so each pair of digits is checked and not just
  // the total. Seconds may carry a fraction.
  for (const auto &c : times) EXPECT_EQ(ZQdateIsValidTime(c.time), c.valid) << c.time;
}

TEST(Dates, WeekdaysWeeksAndQuarters) {
  // Weekdays count from Sunday as 0, so Wednesday is 3.
  EXPECT_EQ(ZQdateDayOfWeek(20261216), 3);
  EXPECT_EQ(ZQdateDayOfWeek(20000101), 6);
  EXPECT_EQ(ZQdateDayOfWeek(20010107), 0);
  // Weeks start on Sunday, and days before the first Sunday fall in week 0. In 2001 that Sunday is
  // 7 January, which opens week 1.
  EXPECT_EQ(ZQdateWeekOfYear(20010101), 0);
  EXPECT_EQ(ZQdateWeekOfYear(20010107), 1);
  EXPECT_EQ(ZQdateWeekOfYear(20060101), 1);  // a year starting on Sunday
  EXPECT_EQ(ZQdateWeekOfMonth(20261205), 0);
  EXPECT_EQ(ZQdateWeekOfMonth(20261206), 1);
  EXPECT_EQ(ZQdateWeekOfMonth(20261231), 4);
  EXPECT_EQ(ZQdateDayOfYear(20241231), 366);
  // 1 March is day 31 + 28 + 1 = 60 in a common year and 61 in a leap year.
  EXPECT_EQ(ZQdateDayOfYear(20250301), 60);
  EXPECT_EQ(ZQdateDayOfYear(20240301), 61);
  EXPECT_EQ(ZQdateQuarterOfYear(20260331), 1);
  EXPECT_EQ(ZQdateQuarterOfYear(20261001), 4);

  // The weekday and %U week number agree with the C library for a span of days.
  for (int dn = ZQdateDateToDays(20230101); dn < ZQdateDateToDays(20260101); ++dn) {
    const int date = ZQdateDaysToDate(dn);
    struct tm tm {};
    tm.tm_year = ZQdateYear(date) - 1900;
    tm.tm_mon = ZQdateMonth(date) - 1;
    tm.tm_mday = ZQdateDay(date);
    tm.tm_hour = 12;
    // Fills tm_wday and tm_yday from the other fields, so it must run before the comparison and
    // before strftime, which needs them for %U. It works in UTC, so no daylight saving change can
    // move the day.
    timegm(&tm);
    ASSERT_EQ(ZQdateDayOfWeek(date), tm.tm_wday) << date;
    char buf[8];
    strftime(buf, sizeof buf, "%U", &tm);
    ASSERT_EQ(ZQdateWeekOfYear(date), std::stoi(buf)) << date;
    ASSERT_EQ(ZQdateDayOfYear(date), tm.tm_yday + 1) << date;
  }
}

TEST(Dates, WorkingDaysAndMonths) {
  EXPECT_EQ(ZQdateNextWeekDay(20261218), 20261221);  // Friday -> Monday
  EXPECT_EQ(ZQdateNextWeekDay(20261219), 20261221);  // Saturday -> Monday
  EXPECT_EQ(ZQdateNextWeekDay(20261220), 20261221);  // Sunday -> Monday
  // Only weekends are skipped: 1 January 2027 is a Friday and is returned although it is a common
  // holiday.
  EXPECT_EQ(ZQdateNextWeekDay(20261231), 20270101);
  EXPECT_EQ(ZQdatePrevWeekDay(20261220), 20261218);  // Sunday -> Friday
  EXPECT_EQ(ZQdatePrevWeekDay(20261221), 20261218);  // Monday -> Friday
  EXPECT_EQ(ZQdatePrevWeekDay(20240301), 20240229);
  EXPECT_EQ(ZQdateNextMonth(20261215), 20270115);
  EXPECT_EQ(ZQdateNextMonth(20260131), 20260231);  // day kept, even if invalid
}

TEST(Dates, PartsAndTimes) {
  EXPECT_EQ(ZQdateMakeDate(2026, 12, 16), 20261216);
  EXPECT_EQ(ZQdateYear(20261216), 2026);
  EXPECT_EQ(ZQdateMonth(20261216), 12);
  EXPECT_EQ(ZQdateDay(20261216), 16);
  EXPECT_DOUBLE_EQ(ZQdateMakeTime(13, 5, 7.25), 130507.25);
  EXPECT_EQ(ZQdateHour(130507.25), 13);
  EXPECT_EQ(ZQdateMinute(130507.25), 5);
  EXPECT_DOUBLE_EQ(ZQdateSecond(130507.25), 7.25);
  // 13 * 3600 + 5 * 60 + 7.25 = 47107.25.
  EXPECT_DOUBLE_EQ(ZQdateTimeToSecs(130507.25), 47107.25);
  EXPECT_DOUBLE_EQ(ZQdateSecsToTime(47107.25), 130507.25);
  EXPECT_DOUBLE_EQ(ZQdateSecsToTime(0), 0);
  EXPECT_DOUBLE_EQ(ZQdateSecsToTime(86399.5), 235959.5);
  // This equals 2451545 - 1721029, the day number counted from that of date 0.
  EXPECT_EQ(ZQdateDateNum(20000101), 730516);
  EXPECT_EQ(ZQdateMakeDateNum(2000, 1, 2), 730517);
}

TEST(Dates, ScalarSecondsFromTheBaseDate) {
  BaseDateGuard guard;
  EXPECT_DOUBLE_EQ(ZQdateScalarSec(19000101, 0), 0);
  // One day of 86400 seconds plus twelve hours of 3600 gives 129600, which is 36 hours.
  EXPECT_DOUBLE_EQ(ZQdateScalarSec(19000102, 120000), 129600);
  EXPECT_DOUBLE_EQ(ZQdateScalarHour(19000102, 120000), 36);
  int date = 0;
  double time = -1;
  // Exactly one day before the base must give midnight of 31 December, not hour 24 of the day
  // before.
  ZQdateScalarSecInverse(-86400, &date, &time);
  EXPECT_EQ(date, 18991231);
  EXPECT_DOUBLE_EQ(time, 0);
  ZQdateScalarSecInverse(-1, &date, &time);  // remainder taken into [0, 86400)
  EXPECT_EQ(date, 18991231);
  EXPECT_DOUBLE_EQ(time, 235959);
  ZQdateScalarHourInverse(36, &date, &time);
  EXPECT_EQ(date, 19000102);
  EXPECT_DOUBLE_EQ(time, 120000);
  // Across the leap day of 2024.
  const double s = ZQdateScalarSec(20240228, 230000);
  ZQdateScalarSecInverse(s + 7200, &date, &time);
  EXPECT_EQ(date, 20240229);
  EXPECT_DOUBLE_EQ(time, 10000);
  ZQdateScalarSecInverse(s + 86400 + 7200, &date, &time);
  EXPECT_EQ(date, 20240301);

  // 2000 is a leap year, so its whole length from the new base is 366 days.
  ZQdateSetBaseDate(2000, 1, 1);
  EXPECT_DOUBLE_EQ(ZQdateScalarSec(20000101, 1), 1);
  EXPECT_DOUBLE_EQ(ZQdateScalarSec(20010101, 0), 366 * 86400.0);
  ZQdateScalarSecInverse(366 * 86400.0, &date, &time);
  EXPECT_EQ(date, 20010101);
}

TEST(Dates, JulianSeconds) {
  // This is 2451545 * 86400. Here the day starts at midnight, unlike the astronomical Julian day,
  // which starts at noon.
  EXPECT_DOUBLE_EQ(ZQdateJulianSec(20000101, 0), 211813488000.0);
  EXPECT_DOUBLE_EQ(ZQdateJulianHour(20000101, 60000), 2451545.0 * 24 + 6);
  int date = 0;
  double time = -1;
  ZQdateJulianSecInverse(211813488000.0 + 47107.25, &date, &time);
  EXPECT_EQ(date, 20000101);
  EXPECT_DOUBLE_EQ(time, 130507.25);
  ZQdateJulianHourInverse(ZQdateJulianHour(20240229, 230000), &date, &time);
  EXPECT_EQ(date, 20240229);
  EXPECT_NEAR(time, 230000, 1e-6);
}

TEST(Dates, Differences) {
  BaseDateGuard guard;
  int days = 0;
  double secs = 0;
  // The result is the first moment minus the second, with days and seconds subtracted separately.
  // 10:00 less 12:00 stays at -7200 and is not carried into the days.
  ZQdateDiff(20240301, 100000, 20240228, 120000, &days, &secs);
  EXPECT_EQ(days, 2);
  EXPECT_DOUBLE_EQ(secs, -7200);

  double d = 0;
  // The order is reversed here: the first moment is subtracted from the second, so a later second
  // moment gives a positive result.
  EXPECT_EQ(ZQdateDiffSecs(2024, 2, 28, 23, 0, 0, 2024, 3, 1, 1, 0, 0.5, &d), 0);
  EXPECT_DOUBLE_EQ(d, 26 * 3600 + 0.5);
  EXPECT_EQ(ZQdateDiffSecs(2024, 2, 28, 23, 0, 0, 2024, 3, 1, 1, 0, 0.5, nullptr), 0);
  // The marker value 42 shows that a refused year leaves the output untouched.
  d = 42;
  EXPECT_EQ(ZQdateDiffSecs(20000, 1, 1, 0, 0, 0, 2024, 3, 1, 1, 0, 0, &d),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(d, 42);
}

TEST(Dates, AddingSeconds) {
  BaseDateGuard guard;
  int y, mo, dd, h, mi, wd;
  double s;
  // 23:30:00 plus 3600.5 seconds is 00:30:00.5 on 29 February 2024, a Thursday, hence weekday 4.
  EXPECT_EQ(ZQdateYmdhms(3600.5, 2024, 2, 28, 23, 30, 0, &y, &mo, &dd, &h, &mi, &s, &wd), 0);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(dd, 29);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 30);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_EQ(wd, 4);
  EXPECT_EQ(ZQdateYmdhms(86400, 1999, 12, 31, 0, 0, 0, &y, nullptr, &dd, nullptr, nullptr, nullptr,
                         nullptr),
            0);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(dd, 1);
  y = 7;
  // Ending before the base date is refused and writes nothing.
  EXPECT_EQ(ZQdateYmdhms(-2, 1900, 1, 1, 0, 0, 1, &y, &mo, &dd, &h, &mi, &s, &wd),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(y, 7);
  // One second less than the refused case lands exactly on the base date, which is still accepted.
  EXPECT_EQ(ZQdateYmdhms(-1, 1900, 1, 1, 0, 0, 1, &y, &mo, &dd, &h, &mi, &s, &wd), 0);
  EXPECT_EQ(y, 1900);
}

TEST(Dates, FutureAndPastDates) {
  int date = 20261231;
  double time = 235959.50;
  ZQdateFutureDate(&date, &time, 0, 1);
  EXPECT_EQ(date, 20270101);
  EXPECT_DOUBLE_EQ(time, 0.5);

  date = 20240301;
  time = 1.25;
  // 1.25 - 2.5 is -1.25 seconds, which borrows a day and leaves 86398.75 seconds, or 23:59:58.75
  // on the leap day.
  ZQdatePastDate(&date, &time, 0, 2.5);
  EXPECT_EQ(date, 20240229);
  EXPECT_DOUBLE_EQ(time, 235958.75);

  date = 20240228;
  time = 120000;
  // The day count and the seconds add up: 1 + 3 days from 28 February 2024 reaches 3 March.
  ZQdateFutureDate(&date, &time, 1, 3 * 86400);
  EXPECT_EQ(date, 20240303);
  EXPECT_DOUBLE_EQ(time, 120000);
  ZQdatePastDate(&date, &time, 366, 0);
  EXPECT_EQ(date, 20230303);

  // Date and time 0 stand for now.
  int d0 = 0;
  double t0 = 0;
  ZQdateFutureDate(&d0, &t0, 1, 0);
  int today = 0;
  ZQdateNow(&today, nullptr);
  EXPECT_GT(d0, today);
  EXPECT_LE(ZQdateDateToDays(d0) - ZQdateDateToDays(today), 2);
  EXPECT_TRUE(ZQdateIsValidDate(d0));
}

TEST(Dates, ClockFunctions) {
  int date = 0;
  double time = -1;
  ZQdateNow(&date, &time);
  ZQdateNow(nullptr, nullptr);
  EXPECT_TRUE(ZQdateIsValidDate(date));
  EXPECT_GT(date, 20200101);
  EXPECT_TRUE(ZQdateIsValidTime(time));
  int y, m, d, h, mi, wd;
  double s;
  EXPECT_EQ(ZQdateToday(&y, &m, &d, &h, &mi, &s, &wd), 0);
  EXPECT_EQ(ZQdateToday(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The clock is read again after ZQdateNow, so midnight may have passed in between and equality
  // cannot be demanded.
  EXPECT_GE(ZQdateMakeDate(y, m, d), date);
  EXPECT_EQ(wd, ZQdateDayOfWeek(ZQdateMakeDate(y, m, d)));
  EXPECT_GE(s, 0);
  // The limit of 61 leaves room for a leap second.
  EXPECT_LT(s, 61);

  // Two weekdays ahead stays in the future even if midnight passes during the test.
  EXPECT_EQ(ZQdateIsDateFuture(ZQdateNextWeekDay(ZQdateNextWeekDay(date)), 0), 1);
  EXPECT_EQ(ZQdateIsDatePast(ZQdatePrevWeekDay(date), 235959), 1);
  EXPECT_EQ(ZQdateIsDateFuture(ZQdatePrevWeekDay(date), 0), 0);
  EXPECT_EQ(ZQdateIsDatePast(ZQdateNextWeekDay(date), 0), 0);

  char buf[64];
  // The filler makes a write to the byte just after the first 40 visible in the last check.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ZQdateLocalTimeStamp(buf), buf);
  const std::string stamp = buf;
  EXPECT_LT(stamp.size(), 40u);
  EXPECT_TRUE(stamp.find("AM") != std::string::npos || stamp.find("PM") != std::string::npos)
      << stamp;
  EXPECT_EQ(buf[39 + 1], 'x') << "wrote past 40 bytes";
}

}  // namespace

#include "foundation/date_helpers.h"

namespace {

TEST(DateHelpers, AbbreviationsAndInverses) {
  EXPECT_STREQ(zqi_date_month_abbrev(1), "JAN");
  EXPECT_STREQ(zqi_date_month_abbrev(12), "DEC");
  EXPECT_EQ(zqi_date_month_abbrev(0), nullptr);
  EXPECT_EQ(zqi_date_month_abbrev(13), nullptr);
  // The first three letters decide, so a full upper-case name matches, while text shorter than
  // three letters does not.
  EXPECT_EQ(zqi_date_month_from_abbrev("DECEMBER"), 12);
  EXPECT_EQ(zqi_date_month_from_abbrev("Dec"), -1);  // exact comparison
  EXPECT_EQ(zqi_date_month_from_abbrev("XY"), -1);
  EXPECT_STREQ(zqi_date_day_abbrev(0), "SUN");
  EXPECT_STREQ(zqi_date_day_abbrev(6), "SAT");
  EXPECT_EQ(zqi_date_day_abbrev(7), nullptr);
  EXPECT_EQ(zqi_date_day_from_abbrev("WED"), 3);
  EXPECT_EQ(zqi_date_day_from_abbrev("wed"), -1);
  EXPECT_EQ(zqi_date_day_from_abbrev(nullptr), -1);
}

TEST(DateHelpers, TwoDigitYearsDosLayoutAndChartSeconds) {
  // Two-digit years up to 50 become 20yy and later ones 19yy. 101 reads as year 00, so it gives
  // 2000, and a full date passes through unchanged.
  EXPECT_EQ(zqi_date_complete_yymmdd(501231), 20501231);
  EXPECT_EQ(zqi_date_complete_yymmdd(510101), 19510101);
  EXPECT_EQ(zqi_date_complete_yymmdd(101), 20000101);
  EXPECT_EQ(zqi_date_complete_yymmdd(20261216), 20261216);

  const uint16_t pd = zqi_date_dos_pack_date(20261216);
  EXPECT_EQ(pd, ((2026 - 1980) << 9) | (12 << 5) | 16);
  EXPECT_EQ(zqi_date_dos_unpack_date(pd), 20261216);
  const uint16_t pt = zqi_date_dos_pack_time(235959);
  // The seconds field has five bits and counts in steps of two: 59 is stored as 29 and unpacks as
  // 58.
  EXPECT_EQ(pt, (23 << 11) | (59 << 5) | 29);
  EXPECT_DOUBLE_EQ(zqi_date_dos_unpack_time(pt), 235958);

  EXPECT_DOUBLE_EQ(zqi_date_chart_seconds(10101, 0), 0);
  EXPECT_DOUBLE_EQ(zqi_date_chart_seconds(10102, 10), 86410);
  EXPECT_STREQ(zqi_date_tz_offset_text(), "+0000");
  EXPECT_EQ(zqi_date_millis(7.25), 250);
  EXPECT_EQ(zqi_date_millis(7.0), 0);
}

TEST(DateHelpers, LocalToGmtRoundTripsThroughTheCLibrary) {
  int gd = 0;
  double gt = -1;
  ASSERT_EQ(zqi_date_local_to_gmt(20260615, 120000.5, &gd, &gt), 0);
  struct tm local {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 12;
  // The expected result depends on the machine's time zone, so it is computed rather than written
  // down. -1 lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  struct tm g {};
  gmtime_r(&t, &g);
  EXPECT_EQ(gd, ZQdateMakeDate(g.tm_year + 1900, g.tm_mon + 1, g.tm_mday));
  EXPECT_DOUBLE_EQ(gt, ZQdateMakeTime(g.tm_hour, g.tm_min, g.tm_sec + 0.5));
}

}  // namespace

// Every date function takes any int and any double without undefined
// behaviour (the sanitizer build stops on an overflow or a bad conversion);
// dates of real calendars keep their exact values.
TEST(Dates, ExtremeArgumentsAreSafe) {
  const int ints[] = {INT_MIN, INT_MIN + 1, -99991231, -1, 0, 1, 20240229, 99991231, INT_MAX};
  const double reals[] = {-1e300,
                          -2147483649.0,
                          -1.0,
                          0.0,
                          235959.99,
                          2147483648.0,
                          1e300,
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  // Results are summed in 64 bits (the test itself must not overflow).
  long long sink = 0;
  auto add = [&sink](std::initializer_list<long long> v) {
    for (long long x : v) sink += x;
  };
  int d = 0, days = 0;
  double t = 0, secs = 0;
  for (int a : ints) {
    add({ZQdateMakeDate(a, a, a), ZQdateYear(a), ZQdateMonth(a), ZQdateDay(a), ZQdateDateToDays(a),
         ZQdateDaysToDate(a), ZQdateJulianDay(a), ZQdateDayOfWeek(a), ZQdateDayOfYear(a),
         ZQdateWeekOfYear(a), ZQdateWeekOfMonth(a), ZQdateQuarterOfYear(a), ZQdateIsLeapYear(a),
         ZQdateIsValidDate(a), ZQdateNextWeekDay(a), ZQdatePrevWeekDay(a), ZQdateNextMonth(a),
         ZQdateDateNum(a), ZQdateMakeDateNum(a, a, a)});
    for (double r : reals) {
      add({ZQdateHour(r), ZQdateMinute(r), ZQdateIsValidTime(r), ZQdateIsDateFuture(a, r),
           ZQdateIsDatePast(a, r)});
      // Comparing turns each double into 0 or 1, since converting 1e300 or NaN to an integer would
      // itself be undefined.
      add({ZQdateSecond(r) > 0, ZQdateTimeToSecs(r) > 0, ZQdateSecsToTime(r) > 0,
           ZQdateScalarSec(a, r) > 0, ZQdateJulianSec(a, r) > 0});
      ZQdateScalarSecInverse(r, &d, &t);
      ZQdateScalarHourInverse(r, &d, &t);
      ZQdateJulianSecInverse(r, &d, &t);
      ZQdateJulianHourInverse(r, &d, &t);
      // ~a gives a distant second date for any a, whereas -a would overflow for INT_MIN.
      ZQdateDiff(a, r, ~a, r, &days, &secs);
      double out = 0;
      add({ZQdateDiffSecs(a, a, a, a, a, r, 1, 1, 1, 0, 0, 0, &out),
           ZQdateYmdhms(r, a, 1, 1, a, a, r, &d, &d, &d, &d, &d, &t, &d)});
      // The date and time are changed in place, so the extreme inputs are loaded afresh before
      // each of the two calls.
      d = a, t = r;
      ZQdateFutureDate(&d, &t, a, a);
      d = a, t = r;
      ZQdatePastDate(&d, &t, a, r);
      add({d, days});
    }
  }
  ZQdateSetBaseDate(INT_MAX, INT_MAX, INT_MAX);
  // This test holds no BaseDateGuard, so it puts the default back itself.
  ZQdateSetBaseDate(1900, 1, 1);
  EXPECT_NE(sink, 0);
  // Real dates unchanged by the guards.
  EXPECT_EQ(ZQdateMakeDate(2024, 2, 29), 20240229);
  EXPECT_EQ(ZQdateDaysToDate(ZQdateDateToDays(99991231)), 99991231);
  EXPECT_EQ(ZQdateHour(235959.99), 23);
}
