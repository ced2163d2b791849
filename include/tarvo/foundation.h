/* libtarvo64: timers and calendar dates. */
#ifndef TARVO_FOUNDATION_H
#define TARVO_FOUNDATION_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Processor time of the process in seconds. */
ZQ_API double ZQgetTic(void);

/* Calendar dates and times.
   A date is an int YYYYMMDD (0 stands for no date where a function says so);
   a time of day is a double HHMMSS.f whose fraction is the fraction of a
   second. Day numbers are Julian Day Numbers (20000101 is 2451545). Scalar
   seconds and hours count from midnight of the base date (19000101 unless
   changed by ZQdateSetBaseDate). Weekdays run from 0 (Sunday) to 6 (Saturday).
   Output pointers of ZQdateNow, ZQdateToday, ZQdateDiffSecs and ZQdateYmdhms
   may be null and are then skipped. */
ZQ_API int ZQdateMakeDate(int year, int month, int day);
ZQ_API double ZQdateMakeTime(int hour, int minute, double second);
ZQ_API int ZQdateYear(int date);
ZQ_API int ZQdateMonth(int date);
ZQ_API int ZQdateDay(int date);
ZQ_API int ZQdateHour(double time);
ZQ_API int ZQdateMinute(double time);
ZQ_API double ZQdateSecond(double time);
ZQ_API int ZQdateDateToDays(int date);
ZQ_API int ZQdateDaysToDate(int days);
ZQ_API int ZQdateJulianDay(int date);
ZQ_API double ZQdateTimeToSecs(double time);
ZQ_API double ZQdateSecsToTime(double secs);
ZQ_API int ZQdateDayOfWeek(int date);
ZQ_API int ZQdateDayOfYear(int date);
ZQ_API int ZQdateWeekOfYear(int date);
ZQ_API int ZQdateWeekOfMonth(int date);
ZQ_API int ZQdateQuarterOfYear(int date);
ZQ_API int ZQdateIsLeapYear(int year);
ZQ_API int ZQdateIsValidDate(int date);
ZQ_API int ZQdateIsValidTime(double time);
ZQ_API int ZQdateIsDateFuture(int date, double time);
ZQ_API int ZQdateIsDatePast(int date, double time);
ZQ_API int ZQdateNextWeekDay(int date);
ZQ_API int ZQdatePrevWeekDay(int date);
ZQ_API int ZQdateNextMonth(int date);
ZQ_API void ZQdateSetBaseDate(int year, int month, int day);
ZQ_API double ZQdateScalarSec(int date, double time);
ZQ_API double ZQdateScalarHour(int date, double time);
ZQ_API void ZQdateScalarSecInverse(double secs, int *date, double *time);
ZQ_API void ZQdateScalarHourInverse(double hours, int *date, double *time);
ZQ_API double ZQdateJulianSec(int date, double time);
ZQ_API double ZQdateJulianHour(int date, double time);
ZQ_API void ZQdateJulianSecInverse(double secs, int *date, double *time);
ZQ_API void ZQdateJulianHourInverse(double hours, int *date, double *time);
ZQ_API void ZQdateDiff(int date1, double time1, int date2, double time2, int *days,
                       double *secs);
/* Seconds from the first date-time to the second; 0, or 2024 when either lies
   beyond the range of scalar seconds. */
ZQ_API int ZQdateDiffSecs(int year1, int month1, int day1, int hour1, int minute1,
                          double second1, int year2, int month2, int day2, int hour2,
                          int minute2, double second2, double *secs);
/* Adds seconds to a date-time; 0, or 2024 when the start lies beyond the range
   of scalar seconds or the result would fall before the base date. */
ZQ_API int ZQdateYmdhms(double add_secs, int year, int month, int day, int hour, int minute,
                        double second, int *out_year, int *out_month, int *out_day,
                        int *out_hour, int *out_minute, double *out_second, int *out_weekday);
/* A date and time both 0 stand for now. */
ZQ_API void ZQdateFutureDate(int *date, double *time, int days, int secs);
ZQ_API void ZQdatePastDate(int *date, double *time, int days, double secs);
ZQ_API void ZQdateNow(int *date, double *time);
ZQ_API int ZQdateToday(int *year, int *month, int *day, int *hour, int *minute, double *second,
                       int *weekday);
/* Writes the local time as "%d %B %Y %I:%M:%S %p" into at most 40 bytes of buf. */
ZQ_API char *ZQdateLocalTimeStamp(char *buf);
ZQ_API int ZQdateDateNum(int date);
ZQ_API int ZQdateMakeDateNum(int year, int month, int day);

ZQ_EXTERN_C_END

#endif /* TARVO_FOUNDATION_H */
