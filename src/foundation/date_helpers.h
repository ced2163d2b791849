// Small calendar helpers beside the exported date functions: month and day
// abbreviations, completion of two-digit years, conversion of a local
// date-time to GMT, 16-bit packed dates and times in the DOS layout, seconds
// since 0001-01-01 for chart time axes, and the milliseconds of a fraction.
#pragma once

#include <cstdint>

// "JAN".."DEC" for months 1..12, null otherwise; the inverse compares the
// first three characters exactly and answers 1..12, or -1.
const char *zqi_date_month_abbrev(int month);
int zqi_date_month_from_abbrev(const char *text);
// "SUN".."SAT" for weekdays 0..6, null otherwise; the inverse answers 0..6 or -1.
const char *zqi_date_day_abbrev(int weekday);
int zqi_date_day_from_abbrev(const char *text);
// Completes a YYMMDD value below 1000000 with the century 20 (years 00-50) or
// 19 (years 51-99); larger values are returned unchanged.
int zqi_date_complete_yymmdd(int date);
// Converts a local date and time (daylight saving unknown) to GMT through the
// C library; 0, or -1 when the C library cannot represent the date.
int zqi_date_local_to_gmt(int date, double time, int *gmt_date, double *gmt_time);
// DOS layout: date = (year - 1980) << 9 | month << 5 | day;
// time = hours << 11 | minutes << 5 | seconds / 2.
uint16_t zqi_date_dos_pack_date(int date);
uint16_t zqi_date_dos_pack_time(double time);
int zqi_date_dos_unpack_date(uint16_t packed);
double zqi_date_dos_unpack_time(uint16_t packed);
// Seconds from 0001-01-01 00:00 to the date-time.
double zqi_date_chart_seconds(int date, double time);
// Time-zone offset text of the library's stamps: always plus zero.
const char *zqi_date_tz_offset_text();
// Milliseconds of the fraction of a second (0..999).
int zqi_date_millis(double seconds);
// Approximate difference from (date1, time1) to (date2, time2) in units of a
// period given in seconds: days (86400), weeks (604800), months of 30 days
// (2592000), quarters (7776000), years of 360 days (31104000), or intraday
// bars of any other positive length. Truncated toward zero; 0 for a period
// that is not positive.
int zqi_date_approx_diff(int date1, double time1, int date2, double time2, int period);
// Working days (Monday to Friday) from date1 up to, not including, date2;
// negative when date2 comes first.
int zqi_date_working_days(int date1, int date2);
// The current date (YYYYMMDD) or time (HHMMSS.cc) stored into a caller's field.
void zqi_date_store_today(int *field);
void zqi_date_store_time_now(double *field);
