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
