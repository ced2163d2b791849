// Time stamps of whole seconds and milliseconds, and their arithmetic.
#pragma once

#include <cstdint>

// Holds a stamp or a span as two integers; differences keep milliseconds in 0..999 and let seconds
// go negative, so half a second less is -1 and 500.
struct lt_time {
  int32_t seconds;
  int32_t milliseconds;
};

lt_time lt_get_realtime();
lt_time lt_get_cputime();
lt_time lt_get_cputime2();
double lt_tic_cputime();

lt_time lt_diff_time(const lt_time *a, const lt_time *b);
lt_time lt_add_time(const lt_time *a, const lt_time *b);
lt_time lt_max_time(lt_time a, lt_time b);
void lt_set_time(lt_time *dst, const lt_time *src);

int lt_get_sec(lt_time t);
int32_t lt_get_hsec(lt_time t);
double lt_get_dsec(lt_time t);
