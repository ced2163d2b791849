// Buffered byte streams over plain files, gzip files, the standard streams
// and the null device. Every model reader opens its input through here.
#pragma once

#include <cstdarg>

#include "tarvo/base.h"

// Stream flag bits.
enum : int {
  ZQS_NULLDEV = 0x01,    // no handle: reads see the end at once, writes vanish
  ZQS_STDSTREAM = 0x02,  // process standard stream, never closed here
  ZQS_GZIP = 0x04,       // handle is a zlib gzFile
  ZQS_OUTPUT = 0x08,     // opened for writing
  ZQS_EOF = 0x10,        // a read delivered nothing
  ZQS_IOERR = 0x20,      // the handle failed a read or write
};

constexpr int ZQS_BUFSIZE = 8192;

struct zqstream {
  unsigned char *buffer;  // ZQS_BUFSIZE bytes, owned
  int capacity;
  unsigned char *cursor;  // next byte to hand out or to fill
  int pending;            // input: unread bytes; output: bytes waiting
  int flags;
  void *handle;  // FILE* or gzFile; null for the null device
};

zqstream *zqs_fopen(ZQenv *env, const char *path, const char *mode);
int zqs_fread(ZQenv *env, zqstream *s, void *dst, int n);
int zqs_getc(ZQenv *env, zqstream *s);
char *zqs_fgets(ZQenv *env, char *dst, int size, zqstream *s);
int zqs_feof(const zqstream *s);
int zqs_ioerr(const zqstream *s);
int zqs_fwrite(ZQenv *env, zqstream *s, const void *src, int n);
int zqs_format(ZQenv *env, zqstream *s, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int zqs_vformat(ZQenv *env, zqstream *s, const char *fmt, va_list ap);
void zqs_rewind(zqstream *s);
int zqs_fclose(ZQenv *env, zqstream *s);
const char *zqs_strerror(int errnum);
void zqs_errmsg(ZQenv *env, const char *text);

// The stream-error text last recorded for an environment (empty when none).
// A null environment has a text of its own, shared by all callers.
const char *io_stream_errtext(ZQenv *env);
