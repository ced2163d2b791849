// Lines of a model file for the algebraic readers, from one of three
// sources: a text already in memory, a file read through the library's
// buffered stream (gzip files decompressed as they are read), or a plain
// file read through the C library's buffered input (no decompression). The
// readers see the same lines from each source, so a model reads alike
// whichever way its text arrives.
#pragma once

#include <cstdio>

#include "tarvo/base.h"

struct zqstream;

struct LineSource {
  // Source (exactly one is set).
  const char *text = nullptr;  // text in memory
  long long length = 0;        // its length in characters
  long long consumed = 0;      // characters handed out so far
  zqstream *stream = nullptr;  // buffered stream of the library
  ZQenv *env = nullptr;        // environment of the stream
  std::FILE *plain = nullptr;  // C library stream

  // Next line (at most 1025 characters, its line feed included) in `buf` of
  // ZQI_LP_LINE_BUF bytes; null at the end of the input. A line that fills
  // 1025 characters without a line feed ends the input with *too_long set;
  // the rest of it is never handed out as a line of its own.
  char *next(char *buf, bool *too_long);
};
