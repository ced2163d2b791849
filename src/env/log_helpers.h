// printf-style diagnostic helpers with a verbosity flag. Each returns 0 when
// it wrote nothing, else the length of the formatted text (cut to its buffer).
#pragma once

#include <cstdio>

// Caller's buffer receives "Thread%02d:" and the text (at most 255 chars).
int ZQdsprintf(char *buf, int flag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Writes "\nThread%02d:" and the text to the file, then flushes it.
int ZQdfprintf(FILE *fp, int flag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Writes the text to standard output and flushes it.
int ZQdprintf(int flag, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes one time-stamped "ZQdebug|..." line to the file, then flushes it.
int ZQprintlog(FILE *fp, int flag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
