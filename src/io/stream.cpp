// Buffered byte streams: one 8192-byte buffer per stream over a C library
// file, a zlib gzip file, a standard stream or the null device.
#include "io/stream.h"

#include "env/env.h"
#include "env/env_internal.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Each stream works in one direction, fixed by its open mode, and shares one cursor and count for
// both roles. On input the cursor is the next byte to deliver and pending the bytes left; on
// output the cursor is where the next byte goes and pending the bytes not yet written. Character
// and line reads go through zqs_fread and formatted text through zqs_fwrite, so only these, the
// flush and the close deal with the kind of handle. A failure leaves its text in the environment's
// slot, and the last output reaches the file at zqs_fclose.
constexpr int kErrTextSize = 1024;

// The stream-error text of calls made without an environment.
char g_null_env_errtext[kErrTextSize];

// zqs_errmsg cuts to the same length for either slot, so streamErrText must hold at least
// kErrTextSize bytes. Calls without an environment overwrite each other's text.
char *errtext_slot(ZQenv *env) { return env ? env->streamErrText : g_null_env_errtext; }

// Shared by all calls of zqs_strerror, so a result lasts only until the next one.
char g_strerror_text[kErrTextSize];

bool ends_with_gz(const char *path) {
  const char *dot = std::strrchr(path, '.');
  if (!dot) return false;
  // Only the last extension counts: "a.tar.GZ" matches and "a.gz.txt" does not. The tests run left
  // to right and stop at the terminator, so a short extension is not read past its end.
  return (dot[1] == 'g' || dot[1] == 'G') && (dot[2] == 'z' || dot[2] == 'Z') && dot[3] == '\0';
}

bool is_output_mode(ZQenv *env, const char *mode) {
  static const char *const kIn[] = {"r", "rb"};
  static const char *const kOut[] = {"w", "wb", "a", "ab"};
  if (mode) {
    for (const char *m : kIn)
      if (std::strcmp(mode, m) == 0) return false;
    for (const char *m : kOut)
      if (std::strcmp(mode, m) == 0) return true;
  }
  // A null mode or one outside the lists, such as "r+", ends here. No value is returned after this
  // call, so it must not come back.
  zqi_exit_onerror(env, "Error: invalid mode string\n");
}

// Records the failure text of a gzip handle: zlib's own text, or the C
// library's description when zlib reports a system error.
void record_gz_error(ZQenv *env, gzFile gz) {
  int zerr = 0;
  const char *msg = gzerror(gz, &zerr);
  if (zerr == Z_ERRNO || !msg)
    zqs_errmsg(env, zqs_strerror(errno));
  else
    zqs_errmsg(env, msg);
}

// Writes the whole of the pending output. Returns 0, or -1 after recording
// the failure.
int flush_pending(ZQenv *env, zqstream *s) {
  // Output to the null device is dropped here, which lets writers fill the buffer as for any other
  // stream.
  if (s->pending <= 0 || (s->flags & ZQS_NULLDEV)) {
    s->cursor = s->buffer;
    s->pending = 0;
    return 0;
  }
  int n = s->pending;
  int rc = 0;
  if (s->flags & ZQS_GZIP) {
    gzFile gz = static_cast<gzFile>(s->handle);
    int w = gzwrite(gz, s->buffer, static_cast<unsigned>(n));
    if (w != n) {
      s->flags |= ZQS_IOERR;
      record_gz_error(env, gz);
      rc = -1;
    }
  } else {
    FILE *fp = static_cast<FILE *>(s->handle);
    size_t w = std::fwrite(s->buffer, 1, static_cast<size_t>(n), fp);
    if (w != static_cast<size_t>(n)) {
      s->flags |= ZQS_IOERR;
      zqs_errmsg(env, zqs_strerror(errno));
      rc = -1;
    }
  }
  // The buffer is emptied after a failure too. The unwritten bytes are gone, but the cursor and
  // the count agree again and zqs_fwrite finds room.
  s->cursor = s->buffer;
  s->pending = 0;
  return rc;
}

}  // namespace

const char *io_stream_errtext(ZQenv *env) { return errtext_slot(env); }

void zqs_errmsg(ZQenv *env, const char *text) {
  if (!text) text = "";
  char *slot = errtext_slot(env);
  size_t len = std::strlen(text);
  if (len > kErrTextSize - 1) len = kErrTextSize - 1;
  // The text may be the slot itself, when a caller records an earlier message again, so the copy
  // has to allow overlap.
  std::memmove(slot, text, len);
  if (len > 0 && slot[len - 1] == '\n') --len;
  slot[len] = '\0';
}

const char *zqs_strerror(int errnum) {
  const char *desc = nullptr;
  // This glibc call returns null for a number it does not know, which leads to the numbered text
  // below.
  if (errnum >= 0) desc = strerrordesc_np(errnum);
  if (desc)
    std::snprintf(g_strerror_text, sizeof g_strerror_text, "%s", desc);
  else
    std::snprintf(g_strerror_text, sizeof g_strerror_text, "Unknown error: %d", errnum);
  return g_strerror_text;
}

zqstream *zqs_fopen(ZQenv *env, const char *path, const char *mode) {
  // The mode is checked before the path, so a bad mode ends the call even when the path is null.
  const bool output = is_output_mode(env, mode);
  if (!path) {
    zqs_errmsg(env, zqs_strerror(EINVAL));
    return nullptr;
  }
  int flags = output ? ZQS_OUTPUT : 0;
  void *handle = nullptr;
  if (std::strcmp(path, "/dev/null") == 0) {
    // The handle stays null for this device; reads, flushes, rewind and close all test for that
    // before using it.
    flags |= ZQS_NULLDEV;
  } else if (std::strcmp(path, "/dev/stdin") == 0) {
    flags |= ZQS_STDSTREAM;
    handle = stdin;
  } else if (std::strcmp(path, "/dev/stdout") == 0) {
    flags |= ZQS_STDSTREAM;
    handle = stdout;
  } else if (std::strcmp(path, "/dev/stderr") == 0) {
    flags |= ZQS_STDSTREAM;
    handle = stderr;
  } else if (ends_with_gz(path)) {
    const char *zmode = mode;
    if (std::strcmp(mode, "r") == 0)
      zmode = "rb";
    else if (std::strcmp(mode, "w") == 0)
      zmode = "wb";
    else if (std::strcmp(mode, "a") == 0)
      zmode = "ab";
    // gzopen can fail without setting errno, and clearing it keeps an older error from being
    // reported as the cause.
    errno = 0;
    gzFile gz = gzopen(path, zmode);
    if (!gz) {
      zqs_errmsg(env, zqs_strerror(errno));
      return nullptr;
    }
    flags |= ZQS_GZIP;
    handle = gz;
  } else {
    FILE *fp = std::fopen(path, mode);
    if (!fp) {
      zqs_errmsg(env, zqs_strerror(errno));
      return nullptr;
    }
    handle = fp;
  }

  auto *s = static_cast<zqstream *>(std::calloc(1, sizeof(zqstream)));
  auto *buf = static_cast<unsigned char *>(std::calloc(ZQS_BUFSIZE, 1));
  if (!s || !buf) {
    // Either allocation may have succeeded, and free accepts null for the other. The file opened
    // above is closed according to its kind, while standard streams are left open.
    std::free(s);
    std::free(buf);
    if (flags & ZQS_GZIP)
      gzclose(static_cast<gzFile>(handle));
    else if (handle && !(flags & ZQS_STDSTREAM))
      std::fclose(static_cast<FILE *>(handle));
    zqs_errmsg(env, zqs_strerror(ENOMEM));
    return nullptr;
  }
  s->buffer = buf;
  s->capacity = ZQS_BUFSIZE;
  s->cursor = buf;
  s->pending = 0;
  s->flags = flags;
  s->handle = handle;
  return s;
}

int zqs_fread(ZQenv *env, zqstream *s, void *dst, int n) {
  if (s->flags & ZQS_OUTPUT)
    zqi_exit_onerror(env, "zqs_read: attempt to read from output stream\n");
  if (n < 1) zqi_exit_onerror(env, "zqs_read: nnn = %d; invalid parameter\n", n);
  auto *out = static_cast<unsigned char *>(dst);
  int delivered = 0;
  while (delivered < n) {
    // The source is read only when the buffer is empty, so bytes already buffered are delivered
    // first and the order is kept.
    if (s->pending == 0) {
      if (s->flags & ZQS_NULLDEV) break;
      // Whole buffers' worth of a large request are read straight into the
      // caller's memory: the same bytes as through the buffer, one copy
      // fewer, and the buffer stays empty after them as it would.
      const int direct = (n - delivered) / s->capacity * s->capacity;
      // With an empty buffer of 8192 bytes, a request for 20000 reads 16384 straight into the
      // caller's memory, and the remaining 3616 come from a normal buffer fill.
      unsigned char *into = direct > 0 ? out + delivered : s->buffer;
      const int want = direct > 0 ? direct : s->capacity;
      int got = 0;
      if (s->flags & ZQS_GZIP) {
        gzFile gz = static_cast<gzFile>(s->handle);
        got = gzread(gz, into, static_cast<unsigned>(want));
        if (got < 0) {
          s->flags |= ZQS_IOERR;
          record_gz_error(env, gz);
          return -1;
        }
        // A truncated or damaged file ends with no data and an error state
        // (zlib's "unexpected end of file"), not with a clean end.
        int zerr = Z_OK;
        if (got == 0 && (gzerror(gz, &zerr), zerr != Z_OK && zerr != Z_STREAM_END)) {
          s->flags |= ZQS_IOERR;
          // Bytes delivered before the damage are still returned as a count, so a caller has to
          // ask zqs_ioerr to tell this from the normal end.
          record_gz_error(env, gz);
        }
      } else {
        FILE *fp = static_cast<FILE *>(s->handle);
        got = static_cast<int>(std::fread(into, 1, static_cast<size_t>(want), fp));
        if (std::ferror(fp)) {
          s->flags |= ZQS_IOERR;
          zqs_errmsg(env, zqs_strerror(errno));
          return -1;
        }
      }
      if (got == 0) break;
      if (direct > 0) {
        // A short read is the end of the input or damage; the next read
        // tells which, as it does after a short buffer fill.
        delivered += got;
        continue;
      }
      s->cursor = s->buffer;
      s->pending = got;
    }
    int take = n - delivered;
    if (take > s->pending) take = s->pending;
    std::memcpy(out + delivered, s->cursor, static_cast<size_t>(take));
    s->cursor += take;
    s->pending -= take;
    delivered += take;
  }
  // A short read does not set the flag; a call that delivers nothing does. Reading a 10-byte file
  // 10 bytes at a time sets it on the second call.
  if (delivered == 0) s->flags |= ZQS_EOF;
  return delivered;
}

int zqs_getc(ZQenv *env, zqstream *s) {
  if (s->flags & ZQS_OUTPUT)
    zqi_exit_onerror(env, "zqs_getc: attempt to read from output stream\n");
  unsigned char c = 0;
  // End of input and a read error both give -1. The byte is unsigned, so 0xFF comes back as 255
  // and is not mistaken for either.
  if (zqs_fread(env, s, &c, 1) != 1) return -1;
  return c;
}

char *zqs_fgets(ZQenv *env, char *dst, int size, zqstream *s) {
  if (size <= 1) {
    if (size == 1) dst[0] = '\0';
    return nullptr;
  }
  int stored = 0;
  while (stored < size - 1) {
    int c = zqs_getc(env, s);
    if (c < 0) break;
    dst[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  dst[stored] = '\0';
  // The result points at the terminator, not at the start, so the length is the result minus dst.
  // The newline is kept, and a line longer than size - 1 continues on the next call.
  return stored == 0 ? nullptr : dst + stored;
}

int zqs_feof(const zqstream *s) { return s->flags & ZQS_EOF; }

int zqs_ioerr(const zqstream *s) { return s->flags & ZQS_IOERR; }

int zqs_fwrite(ZQenv *env, zqstream *s, const void *src, int n) {
  if (!(s->flags & ZQS_OUTPUT))
    zqi_exit_onerror(env, "zqs_write: attempt to write to input stream\n");
  if (n < 1) zqi_exit_onerror(env, "zqs_write: nnn = %d; invalid parameter\n", n);
  const auto *in = static_cast<const unsigned char *>(src);
  int left = n;
  while (left > 0) {
    // Room is never 0 here, because a full buffer is flushed as soon as it fills. With 8000 bytes
    // pending, a write of 500 copies 192, flushes, and leaves 308 pending.
    int room = s->capacity - s->pending;
    int take = left < room ? left : room;
    std::memcpy(s->cursor, in, static_cast<size_t>(take));
    s->cursor += take;
    s->pending += take;
    in += take;
    left -= take;
    if (s->pending == s->capacity && flush_pending(env, s) != 0) return -1;
  }
  return n;
}

int zqs_vformat(ZQenv *env, zqstream *s, const char *fmt, va_list ap) {
  if (!(s->flags & ZQS_OUTPUT)) zqi_exit_onerror(env, "Attempt to write to input stream\n");
  // Format into a buffer of the size the text needs, never beyond it.
  char small[1024];
  va_list ap2;
  // The first vsnprintf uses up ap, and a long text has to be formatted a second time.
  va_copy(ap2, ap);
  int len = std::vsnprintf(small, sizeof small, fmt, ap);
  // Empty text has to stop here, since zqs_fwrite treats a length below 1 as an invalid call.
  if (len <= 0) {
    va_end(ap2);
    return 0;
  }
  int rc;
  // The length leaves out the terminator: 1023 characters still fit the local array, and 1024 go
  // to the heap with room for 1025. The terminator itself is not written to the stream.
  if (len < static_cast<int>(sizeof small)) {
    rc = zqs_fwrite(env, s, small, len);
  } else {
    std::string big(static_cast<size_t>(len) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    rc = zqs_fwrite(env, s, big.data(), len);
  }
  va_end(ap2);
  return rc;
}

int zqs_format(ZQenv *env, zqstream *s, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int rc = zqs_vformat(env, s, fmt, ap);
  va_end(ap);
  return rc;
}

void zqs_rewind(zqstream *s) {
  // Buffered input belongs to the old position and is dropped, so the next read fetches from the
  // start of the file.
  s->cursor = s->buffer;
  s->capacity = ZQS_BUFSIZE;
  s->pending = 0;
  if (!s->handle) return;
  if (s->flags & ZQS_GZIP)
    gzrewind(static_cast<gzFile>(s->handle));
  else
    std::rewind(static_cast<FILE *>(s->handle));
}

int zqs_fclose(ZQenv *env, zqstream *s) {
  if (!s) return 0;
  int rc = 0;
  // Pending output must go out before the handle is closed. If that fails, the checks on rc below
  // keep its message from being replaced by one from the close.
  if ((s->flags & ZQS_OUTPUT) && !(s->flags & ZQS_NULLDEV) && s->pending > 0)
    rc = flush_pending(env, s);
  if (!(s->flags & (ZQS_NULLDEV | ZQS_STDSTREAM))) {
    if (s->flags & ZQS_GZIP) {
      // The handle is gone after gzclose, so the failure text is made from the returned code and
      // not from gzerror.
      int zr = gzclose(static_cast<gzFile>(s->handle));
      if (zr != Z_OK && rc == 0) {
        if (zr == Z_ERRNO) {
          zqs_errmsg(env, zqs_strerror(errno));
        } else {
          char msg[64];
          std::snprintf(msg, sizeof msg, "gzclose returned %d", zr);
          zqs_errmsg(env, msg);
        }
        rc = -1;
      }
    } else {
      if (std::fclose(static_cast<FILE *>(s->handle)) != 0 && rc == 0) {
        zqs_errmsg(env, zqs_strerror(errno));
        rc = -1;
      }
    }
  } else if ((s->flags & ZQS_STDSTREAM) && (s->flags & ZQS_OUTPUT)) {
    // A standard stream stays open for the rest of the program, so the C library's own buffer is
    // flushed instead of closing it.
    std::fflush(static_cast<FILE *>(s->handle));
  }
  // Both blocks are released after a failed flush or close as well, so the stream must not be used
  // again whatever the result.
  std::free(s->buffer);
  std::free(s);
  return rc;
}
