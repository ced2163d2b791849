// Calendar helpers that complement the exported date functions.
#include "foundation/date_helpers.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "tarvo.h"

namespace {

const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char *const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Only three characters are compared, in upper case, so "JANUARY" matches "JAN" but "Jan" does
// not. A text shorter than three characters fails at its final zero.
int index_of_abbrev(const char *const *table, int count, const char *text) {
  if (!text) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strncmp(text, table[i], 3) == 0) return i;
  return -1;
}

}  // namespace

const char *zqi_date_month_abbrev(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : nullptr;
}

int zqi_date_month_from_abbrev(const char *text) {
  int i = index_of_abbrev(kMonths, 12, text);
  return i < 0 ? -1 : i + 1;
}

const char *zqi_date_day_abbrev(int weekday) {
  return weekday >= 0 && weekday <= 6 ? kDays[weekday] : nullptr;
}

int zqi_date_day_from_abbrev(const char *text) { return index_of_abbrev(kDays, 7, text); }

int zqi_date_complete_yymmdd(int date) {
  if (date < 0 || date >= 1000000) return date;
  const int yy = date / 10000;
  // 500101 becomes 20500101, while 510101 becomes 19510101.
  const int century = yy <= 50 ? 20 : 19;
  return (century * 100 + yy) * 10000 + date % 10000;
}

int zqi_date_local_to_gmt(int date, double time, int *gmt_date, double *gmt_time) {
  struct tm local {};
  local.tm_year = ZQdateYear(date) - 1900;
  local.tm_mon = ZQdateMonth(date) - 1;
  local.tm_mday = ZQdateDay(date);
  local.tm_hour = ZQdateHour(time);
  local.tm_min = ZQdateMinute(time);
  const double sec = ZQdateSecond(time);
  // The C library works in whole seconds, so the fraction is cut off here and added back to the
  // GMT time at the end.
  local.tm_sec = static_cast<int>(sec);
  local.tm_isdst = -1;  // let the C library decide on daylight saving
  const time_t t = std::mktime(&local);
  if (t == static_cast<time_t>(-1)) return -1;
  struct tm gmt {};
  if (!gmtime_r(&t, &gmt)) return -1;
  if (gmt_date) *gmt_date = ZQdateMakeDate(gmt.tm_year + 1900, gmt.tm_mon + 1, gmt.tm_mday);
  if (gmt_time)
    *gmt_time = ZQdateMakeTime(gmt.tm_hour, gmt.tm_min, gmt.tm_sec + (sec - std::trunc(sec)));
  return 0;
}

// The seven year bits cover 1980 to 2107. 20240315 gives 44 << 9 | 3 << 5 | 15 = 22639.
uint16_t zqi_date_dos_pack_date(int date) {
  return static_cast<uint16_t>(((ZQdateYear(date) - 1980) << 9) | (ZQdateMonth(date) << 5) |
                               ZQdateDay(date));
}

// Seconds are stored in steps of two, so 31 seconds come back from unpacking as 30.
uint16_t zqi_date_dos_pack_time(double time) {
  return static_cast<uint16_t>((ZQdateHour(time) << 11) | (ZQdateMinute(time) << 5) |
                               (static_cast<int>(ZQdateSecond(time)) / 2));
}

int zqi_date_dos_unpack_date(uint16_t packed) {
  return ZQdateMakeDate(1980 + (packed >> 9), (packed >> 5) & 0xf, packed & 0x1f);
}

double zqi_date_dos_unpack_time(uint16_t packed) {
  return ZQdateMakeTime(packed >> 11, (packed >> 5) & 0x3f, (packed & 0x1f) * 2.0);
}

double zqi_date_chart_seconds(int date, double time) {
  // 10101 is 0001-01-01 in YYYYMMDD form. One o'clock on the following day gives 86400 + 3600 =
  // 90000.
  return (static_cast<double>(ZQdateDateToDays(date)) - ZQdateDateToDays(10101)) * 86400.0 +
         ZQdateTimeToSecs(time);
}

const char *zqi_date_tz_offset_text() { return "+0000"; }

int zqi_date_millis(double seconds) {
  // floor keeps the fraction non-negative for negative input: -0.25 gives 750.
  const double frac = seconds - std::floor(seconds);
  int ms = static_cast<int>(frac * 1000.0);
  // For a tiny negative input the subtraction can round up to 1.0, which would give 1000.
  return ms > 999 ? 999 : ms;
}

int zqi_date_approx_diff(int date1, double time1, int date2, double time2, int period) {
  if (period <= 0) return 0;
  // The sign follows the order of the arguments: 36 hours in days give 1, and -1 when swapped.
  const double secs = zqi_date_chart_seconds(date2, time2) - zqi_date_chart_seconds(date1, time1);
  return static_cast<int>(secs / period);
}

int zqi_date_working_days(int date1, int date2) {
  int from = ZQdateDateToDays(date1), to = ZQdateDateToDays(date2);
  int sign = 1;
  if (to < from) {
    std::swap(from, to);
    sign = -1;
  }
  // Whole weeks hold five working days each; walk the remainder.
  const int span = to - from;
  int count = (span / 7) * 5;
  // Whole weeks do not change the weekday, so the remainder can be walked from the weekday of the
  // earlier date. From Friday 20240315 to 20240327 the span is 12: 5 for the week, then Friday to
  // Tuesday adds 3, giving 8.
  int wd = ZQdateDayOfWeek(date1 <= date2 ? date1 : date2);
  for (int i = 0; i < span % 7; ++i, wd = (wd + 1) % 7)
    if (wd != 0 && wd != 6) ++count;
  return sign * count;
}

// This and zqi_date_store_time_now each read the clock, so a pair stored by both can straddle
// midnight; one ZQdateNow call gives a matching pair.
void zqi_date_store_today(int *field) {
  if (!field) return;
  double time = 0;
  ZQdateNow(field, &time);
}

void zqi_date_store_time_now(double *field) {
  if (!field) return;
  int date = 0;
  ZQdateNow(&date, field);
}
