// Wall-clock and processor-time stamps. Time limits everywhere in the library
// are measured with lt_get_cputime, which deliberately reads the wall clock so
// that multi-threaded runs are limited by elapsed time.
#include "foundation/lt_time.h"

#include <sys/time.h>

#include <ctime>

#include "tarvo.h"

// Reads the wall and processor clocks into stamps of whole seconds plus milliseconds, and carries
// or borrows between the two fields so that inputs with milliseconds in 0..999 give results in
// that range.
lt_time lt_get_realtime() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return lt_time{static_cast<int32_t>(tv.tv_sec), static_cast<int32_t>(tv.tv_usec / 1000)};
}

lt_time lt_get_cputime() { return lt_get_realtime(); }

lt_time lt_get_cputime2() {
  // On POSIX, clock() counts in millionths of a second and sums the time of all threads, so it can
  // run ahead of elapsed time.
  double x = static_cast<double>(clock()) / 1000000.0;
  int32_t s = static_cast<int32_t>(x);
  int32_t ms = static_cast<int32_t>((x - s) * 1000.0);
  return lt_time{s, ms};
}

double lt_tic_cputime() { return static_cast<double>(clock()) / 1000000.0; }

lt_time lt_diff_time(const lt_time *a, const lt_time *b) {
  lt_time r{a->seconds - b->seconds, a->milliseconds - b->milliseconds};
  // Borrows a second: 5 s 200 ms minus 3 s 700 ms starts as 2 s and -500 ms and becomes 1 s 500
  // ms.
  if (a->milliseconds < b->milliseconds) {
    r.seconds -= 1;
    r.milliseconds += 1000;
  }
  return r;
}

lt_time lt_add_time(const lt_time *a, const lt_time *b) {
  lt_time r{a->seconds + b->seconds, a->milliseconds + b->milliseconds};
  // One carry is enough, since two values up to 999 add to at most 1998.
  if (r.milliseconds >= 1000) {
    r.seconds += 1;
    r.milliseconds -= 1000;
  }
  return r;
}

lt_time lt_max_time(lt_time a, lt_time b) {
  if (a.seconds > b.seconds) return a;
  if (a.seconds < b.seconds) return b;
  return a.milliseconds < b.milliseconds ? b : a;
}

void lt_set_time(lt_time *dst, const lt_time *src) {
  dst->seconds = src->seconds;
  dst->milliseconds = src->milliseconds;
}

int lt_get_sec(lt_time t) { return t.seconds; }

int32_t lt_get_hsec(lt_time t) { return t.seconds * 100 + t.milliseconds / 10; }

double lt_get_dsec(lt_time t) { return t.seconds + t.milliseconds / 1000.0; }

extern "C" ZQ_API double ZQgetTic(void) { return lt_tic_cputime(); }
