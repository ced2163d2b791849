// The zlib routines the file streams call, each forwarding to the routine
// of the system library, which is opened on the first call. Most runs read
// plain files, so a program that links ours no longer loads zlib at every
// start. zlib.h may rename some routines for large-file builds (gzopen to
// gzopen64); the forwarders and the names they look up follow the header.
#include <zlib.h>

#include "linalg/library_loader.h"

#define TARVO_ZNAME_(x) #x
#define TARVO_ZNAME(x) TARVO_ZNAME_(x)

namespace {

constexpr char kZlibFile[] = "libz.so.1", kZlibName[] = "zlib";
using zlib = lazy_library<kZlibFile, kZlibName>;

}  // namespace

extern "C" {

gzFile gzopen(const char *path, const char *mode) {
  static const auto f = zlib::bound<decltype(&gzopen)>(TARVO_ZNAME(gzopen));
  return f(path, mode);
}

int gzread(gzFile file, voidp buf, unsigned len) {
  static const auto f = zlib::bound<decltype(&gzread)>(TARVO_ZNAME(gzread));
  return f(file, buf, len);
}

int gzwrite(gzFile file, voidpc buf, unsigned len) {
  static const auto f = zlib::bound<decltype(&gzwrite)>(TARVO_ZNAME(gzwrite));
  return f(file, buf, len);
}

int gzrewind(gzFile file) {
  static const auto f = zlib::bound<decltype(&gzrewind)>(TARVO_ZNAME(gzrewind));
  return f(file);
}

int gzclose(gzFile file) {
  static const auto f = zlib::bound<decltype(&gzclose)>(TARVO_ZNAME(gzclose));
  return f(file);
}

const char *gzerror(gzFile file, int *errnum) {
  static const auto f = zlib::bound<decltype(&gzerror)>(TARVO_ZNAME(gzerror));
  return f(file, errnum);
}

}  // extern "C"
