// Calendar dates and times over the proleptic Gregorian calendar.
//
// Dates are YYYYMMDD ints, times HHMMSS.f doubles; inside the module a time
// of day is also handled as HHMMSSCC hundredths or as day hundredths
// (hundredths since midnight). Day numbers are Julian Day Numbers: dates are
// converted by ACM Algorithm 199 (Tantzen), the Julian-day form follows
// Meeus and the Julian-second inverse Fliegel and Van Flandern; all agree for
// every date from year 1 on.
#include <sys/time.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "tarvo.h"

namespace {

// Base of scalar seconds: a process-wide setting changed only by
// ZQdateSetBaseDate.
int BASE_DDATE = 19000101;
int BASE_SDAY = 2415021;
double BASE_SSEC = 2415021.0 * 86400.0;

constexpr int kDayHundredths = 8640000;

struct Ymd {
  int y, m, d;
};

inline Ymd split_date(int date) { return {date / 10000, (date % 10000) / 100, date % 100}; }

// The arithmetic runs in 64 bits and the result is narrowed modulo 2^32, so
// that a year beyond what a YYYYMMDD int holds gives some date instead of
// undefined behaviour; every representable date comes out exact.
inline int make_date(long long y, long long m, long long d) {
  return static_cast<int>(static_cast<unsigned long long>(y * 10000 + m * 100 + d));
}

// A double as int, saturated at the int range (NaN gives 0): times far
// outside a day must not convert with undefined behaviour.
inline int to_int_saturated(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(x);
}

// A day or hundredth count as 64-bit int, limited to +-1e15 (NaN gives 0): far
// beyond any calendar, yet small enough for the day-number arithmetic.
inline long long to_count_limited(double x) {
  if (!(x == x)) return 0;
  if (x > 1e15) return 1000000000000000LL;
  if (x < -1e15) return -1000000000000000LL;
  return static_cast<long long>(x);
}

int leap_year(int y) { return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0; }

// Floor division and modulo for the weekday arithmetic of negative values.
inline long long floor_mod(long long a, long long b) { return ((a % b) + b) % b; }

// ACM Algorithm 199: date to day number.
int date_to_days(int date) {
  Ymd t = split_date(date);
  long long y = t.y, m = t.m, d = t.d;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  long long c = y / 100;
  long long ya = y - 100 * c;
  return static_cast<int>((146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + d + 1721119);
}

// ACM Algorithm 199: day number to date.
int days_to_date(int days) {
  long long j = static_cast<long long>(days) - 1721119;
  long long y = (4 * j - 1) / 146097;
  j = 4 * j - 1 - 146097 * y;
  long long d = j / 4;
  j = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * j;
  d = (d + 4) / 4;
  long long m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  y = 100 * y + j;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  return make_date(y, m, d);
}

// Meeus: Julian day number of a date (the day starting at midnight).
int zqi_date_julday(int date) {
  Ymd t = split_date(date);
  int y = t.y, m = t.m;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int a = y / 100;
  int b = 2 - a + a / 4;
  return static_cast<int>(std::floor(365.25 * (y + 4716))) +
         static_cast<int>(std::floor(30.6001 * (m + 1))) + t.d + b - 1524;
}

// Fliegel and Van Flandern: Julian day number to date.
int zqi_date_caldat(long long jd) {
  long long l = jd + 68569;
  long long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  long long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long long j = 80 * l / 2447;
  long long d = l - 2447 * j / 80;
  l = j / 11;
  long long m = j + 2 - 12 * l;
  long long y = 100 * (n - 49) + i + l;
  return make_date(y, m, d);
}

// Zeller's congruence, 0 = Sunday.
int day_of_week(int date) {
  Ymd t = split_date(date);
  long long y = t.y, m = t.m, q = t.d;
  if (m < 3) {
    m += 12;
    y -= 1;
  }
  long long k = floor_mod(y, 100);
  long long jc = (y - k) / 100;
  // jc / 4 with floor semantics so that negative centuries follow the same cycle.
  long long h = q + (13 * (m + 1)) / 5 + k + k / 4 + (jc >= 0 ? jc / 4 : -((-jc + 3) / 4)) + 5 * jc;
  return static_cast<int>(floor_mod(h + 6, 7));  // Zeller's 0 is Saturday
}

int day_of_year(int date) {
  return date_to_days(date) - date_to_days(make_date(split_date(date).y, 1, 1)) + 1;
}

int week_of_year(int date) {
  int jan1 = day_of_week(make_date(split_date(date).y, 1, 1));
  return (day_of_year(date) + (jan1 + 6) % 7) / 7;
}

int valid_date(int date) {
  static const int days_in_month[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date == 0) return 1;
  Ymd t = split_date(date);
  if (t.m < 1 || t.m > 12) return 0;
  if (t.d < 1 || t.d > days_in_month[t.m - 1]) return 0;
  if (t.m == 2 && t.d == 29 && !leap_year(t.y)) return 0;
  return 1;
}

// HHMMSSCC of a time, truncated to hundredths.
inline int time_hhmmsscc(double time) { return to_int_saturated(time * 100.0); }

int valid_time(double time) {
  int t = time_hhmmsscc(time);
  int hh = t / 1000000, mm = (t / 10000) % 100, ss = (t / 100) % 100;
  return (ss < 60 && mm < 60 && hh < 24) ? 1 : 0;
}

double time_to_secs(double time) {
  int whole = to_int_saturated(time);
  double frac = time - whole;
  int hh = whole / 10000, mm = (whole / 100) % 100, ss = whole % 100;
  return hh * 3600.0 + mm * 60.0 + ss + frac;
}

double secs_to_time(double secs) {
  int hh = to_int_saturated(secs / 3600.0);
  double rest = secs - hh * 3600.0;
  int mm = to_int_saturated(rest / 60.0);
  double ss = rest - mm * 60.0;
  return hh * 10000.0 + mm * 100.0 + ss;
}

// Day hundredths of a time and back to HHMMSSCC.
int time_to_csecs(double time) {
  int t = time_hhmmsscc(time);
  return (t / 1000000) * 360000 + ((t / 10000) % 100) * 6000 + ((t / 100) % 100) * 100 + t % 100;
}

int csecs_to_time(int cs) {
  int hh = cs / 360000;
  cs -= hh * 360000;
  int mm = cs / 6000;
  cs -= mm * 6000;
  int ss = cs / 100;
  return hh * 1000000 + mm * 10000 + ss * 100 + (cs - ss * 100);
}

int next_weekday(int date) {
  int wd = day_of_week(date);
  int step = wd == 5 ? 3 : (wd == 6 ? 2 : 1);
  return days_to_date(date_to_days(date) + step);
}

int prev_weekday(int date) {
  int wd = day_of_week(date);
  int step = wd == 1 ? 3 : (wd == 0 ? 2 : 1);
  return days_to_date(date_to_days(date) - step);
}

int zqi_date_incmonth(int date) {
  Ymd t = split_date(date);
  if (++t.m > 12) {
    t.m = 1;
    t.y += 1;
  }
  return make_date(t.y, t.m, t.d);
}

// The clock in local time: date, HHMMSSCC and the millisecond.
struct ClockNow {
  int date;
  int hhmmss;
  int millis;
  int weekday;
  struct tm tm;
};

ClockNow clock_now() {
  ClockNow c{};
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &c.tm);
  c.date = make_date(c.tm.tm_year + 1900, c.tm.tm_mon + 1, c.tm.tm_mday);
  c.hhmmss = c.tm.tm_hour * 10000 + c.tm.tm_min * 100 + c.tm.tm_sec;
  c.millis = static_cast<int>(tv.tv_usec / 1000);
  c.weekday = c.tm.tm_wday;
  return c;
}

int date_now() { return clock_now().date; }

// Current time as HHMMSSCC.
int time_now() {
  ClockNow c = clock_now();
  return c.hhmmss * 100 + c.millis / 10;
}

// Shared by the future and past forms: moves a date-time by days and
// hundredths, bringing the day hundredths back into [0, 8640000).
void shift_date_time(int *date, double *time, long long days, long long hundredths) {
  if (*date == 0 && *time == 0.0) {
    ClockNow c = clock_now();
    *date = c.date;
    *time = (c.hhmmss * 100 + c.millis / 10) / 100.0;
  }
  long long day = date_to_days(*date) + days;
  long long cs = time_to_csecs(*time) + hundredths;
  long long carry = cs >= 0 ? cs / kDayHundredths : -((-cs + kDayHundredths - 1) / kDayHundredths);
  cs -= carry * kDayHundredths;
  day += carry;
  *date = days_to_date(static_cast<int>(day));
  *time = csecs_to_time(static_cast<int>(cs)) / 100.0;
}

void scalar_inverse(double secs, int *date, double *time) {
  double days = std::floor(secs / 86400.0);
  double rem = secs - days * 86400.0;
  if (rem < 0) rem = 0;  // guards against rounding just below zero
  if (date) *date = days_to_date(to_int_saturated(days + BASE_SDAY));
  if (time) *time = secs_to_time(rem);
}

}  // namespace

extern "C" {

ZQ_API int ZQdateMakeDate(int year, int month, int day) { return make_date(year, month, day); }

ZQ_API double ZQdateMakeTime(int hour, int minute, double second) {
  double whole = std::trunc(second);
  return hour * 10000.0 + minute * 100.0 + whole + (second - whole);
}

ZQ_API int ZQdateYear(int date) { return split_date(date).y; }
ZQ_API int ZQdateMonth(int date) { return split_date(date).m; }
ZQ_API int ZQdateDay(int date) { return split_date(date).d; }
ZQ_API int ZQdateHour(double time) { return time_hhmmsscc(time) / 1000000; }
ZQ_API int ZQdateMinute(double time) { return (time_hhmmsscc(time) / 10000) % 100; }

ZQ_API double ZQdateSecond(double time) {
  int whole = to_int_saturated(time);
  return whole % 100 + (time - whole);
}

ZQ_API int ZQdateDateToDays(int date) { return date_to_days(date); }
ZQ_API int ZQdateDaysToDate(int days) { return days_to_date(days); }
ZQ_API int ZQdateJulianDay(int date) { return zqi_date_julday(date); }
ZQ_API double ZQdateTimeToSecs(double time) { return time_to_secs(time); }
ZQ_API double ZQdateSecsToTime(double secs) { return secs_to_time(secs); }
ZQ_API int ZQdateDayOfWeek(int date) { return day_of_week(date); }
ZQ_API int ZQdateDayOfYear(int date) { return day_of_year(date); }
ZQ_API int ZQdateWeekOfYear(int date) { return week_of_year(date); }

ZQ_API int ZQdateWeekOfMonth(int date) {
  Ymd t = split_date(date);
  int first_wd = day_of_week(make_date(t.y, t.m, 1));
  int first_sunday = 1 + (7 - first_wd) % 7;
  return t.d < first_sunday ? 0 : (t.d - first_sunday) / 7 + 1;
}

ZQ_API int ZQdateQuarterOfYear(int date) { return (split_date(date).m - 1) / 3 + 1; }
ZQ_API int ZQdateIsLeapYear(int year) { return leap_year(year); }
ZQ_API int ZQdateIsValidDate(int date) { return valid_date(date); }
ZQ_API int ZQdateIsValidTime(double time) { return valid_time(time); }

ZQ_API int ZQdateIsDateFuture(int date, double time) {
  int today = date_now();
  if (date > today) return 1;
  return (date == today && time_hhmmsscc(time) > time_now()) ? 1 : 0;
}

ZQ_API int ZQdateIsDatePast(int date, double time) {
  int today = date_now();
  if (date < today) return 1;
  return (date == today && time_hhmmsscc(time) < time_now()) ? 1 : 0;
}

ZQ_API int ZQdateNextWeekDay(int date) { return next_weekday(date); }
ZQ_API int ZQdatePrevWeekDay(int date) { return prev_weekday(date); }
ZQ_API int ZQdateNextMonth(int date) { return zqi_date_incmonth(date); }

ZQ_API void ZQdateSetBaseDate(int year, int month, int day) {
  BASE_DDATE = make_date(year, month, day);
  BASE_SDAY = date_to_days(BASE_DDATE);
  BASE_SSEC = BASE_SDAY * 86400.0;
}

ZQ_API double ZQdateScalarSec(int date, double time) {
  return (static_cast<double>(date_to_days(date)) - BASE_SDAY) * 86400.0 + time_to_secs(time);
}

ZQ_API double ZQdateScalarHour(int date, double time) {
  return ZQdateScalarSec(date, time) / 3600.0;
}

ZQ_API void ZQdateScalarSecInverse(double secs, int *date, double *time) {
  scalar_inverse(secs, date, time);
}

ZQ_API void ZQdateScalarHourInverse(double hours, int *date, double *time) {
  scalar_inverse(hours * 3600.0, date, time);
}

ZQ_API double ZQdateJulianSec(int date, double time) {
  return static_cast<double>(zqi_date_julday(date)) * 86400.0 + time_to_secs(time);
}

ZQ_API double ZQdateJulianHour(int date, double time) {
  return ZQdateJulianSec(date, time) / 3600.0;
}

ZQ_API void ZQdateJulianSecInverse(double secs, int *date, double *time) {
  double days = std::trunc(secs / 86400.0);
  double rem = secs - days * 86400.0;
  if (date) *date = zqi_date_caldat(to_count_limited(days));
  if (time) *time = secs_to_time(rem);
}

ZQ_API void ZQdateJulianHourInverse(double hours, int *date, double *time) {
  ZQdateJulianSecInverse(hours * 3600.0, date, time);
}

ZQ_API void ZQdateDiff(int date1, double time1, int date2, double time2, int *days, double *secs) {
  if (days) *days = date_to_days(date1) - date_to_days(date2);
  if (secs) *secs = time_to_secs(time1) - time_to_secs(time2);
}

ZQ_API int ZQdateDiffSecs(int year1, int month1, int day1, int hour1, int minute1, double second1,
                          int year2, int month2, int day2, int hour2, int minute2, double second2,
                          double *secs) {
  double e =
      ZQdateScalarSec(make_date(year1, month1, day1), ZQdateMakeTime(hour1, minute1, second1));
  double f =
      ZQdateScalarSec(make_date(year2, month2, day2), ZQdateMakeTime(hour2, minute2, second2));
  if (e > BASE_SSEC || f > BASE_SSEC) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (secs) *secs = f - e;
  return 0;
}

ZQ_API int ZQdateYmdhms(double add_secs, int year, int month, int day, int hour, int minute,
                        double second, int *out_year, int *out_month, int *out_day, int *out_hour,
                        int *out_minute, double *out_second, int *out_weekday) {
  double s = ZQdateScalarSec(make_date(year, month, day), ZQdateMakeTime(hour, minute, second));
  if (s > BASE_SSEC) return ZQERR_PARAMETER_OUT_OF_RANGE;
  s += add_secs;
  if (s < 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
  int date;
  double time;
  scalar_inverse(s, &date, &time);
  Ymd t = split_date(date);
  if (out_year) *out_year = t.y;
  if (out_month) *out_month = t.m;
  if (out_day) *out_day = t.d;
  if (out_hour) *out_hour = ZQdateHour(time);
  if (out_minute) *out_minute = ZQdateMinute(time);
  if (out_second) *out_second = ZQdateSecond(time);
  if (out_weekday) *out_weekday = day_of_week(date);
  return 0;
}

ZQ_API void ZQdateFutureDate(int *date, double *time, int days, int secs) {
  if (!date || !time) return;
  shift_date_time(date, time, days, static_cast<long long>(secs) * 100);
}

ZQ_API void ZQdatePastDate(int *date, double *time, int days, double secs) {
  if (!date || !time) return;
  shift_date_time(date, time, -static_cast<long long>(days), -to_count_limited(secs * 100.0));
}

ZQ_API void ZQdateNow(int *date, double *time) {
  ClockNow c = clock_now();
  if (date) *date = c.date;
  if (time) *time = c.hhmmss + c.millis / 1000.0;
}

ZQ_API int ZQdateToday(int *year, int *month, int *day, int *hour, int *minute, double *second,
                       int *weekday) {
  ClockNow c = clock_now();
  if (year) *year = c.tm.tm_year + 1900;
  if (month) *month = c.tm.tm_mon + 1;
  if (day) *day = c.tm.tm_mday;
  if (hour) *hour = c.tm.tm_hour;
  if (minute) *minute = c.tm.tm_min;
  if (second) *second = c.tm.tm_sec + c.millis / 1000.0;
  if (weekday) *weekday = c.weekday;
  return 0;
}

ZQ_API char *ZQdateLocalTimeStamp(char *buf) {
  if (!buf) return nullptr;
  ClockNow c = clock_now();
  if (std::strftime(buf, 40, "%d %B %Y %I:%M:%S %p", &c.tm) == 0) buf[0] = '\0';
  return buf;
}

ZQ_API int ZQdateDateNum(int date) { return date_to_days(date) - 1721029; }

ZQ_API int ZQdateMakeDateNum(int year, int month, int day) {
  return ZQdateDateNum(make_date(year, month, day));
}

}  // extern "C"
