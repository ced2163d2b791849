// Typed allocation helpers over the C allocator. A failed resize keeps the
// caller's block in place (the caller still owns it) and answers 2001.
#include "env/alloc.h"

#include <cstdlib>
#include <limits>

#include "tarvo/errors.h"

namespace {

// Divides the limit instead of multiplying first, so the test itself cannot wrap. With a 64-bit
// size_t and 8-byte elements, n = 2^61 is refused, because the product 2^64 would wrap to 0 and
// yield a tiny block.
bool byte_size(uint64_t n, size_t elem, size_t *bytes) {
  if (n > std::numeric_limits<size_t>::max() / elem) return false;
  *bytes = static_cast<size_t>(n) * elem;
  return true;
}

template <typename T>
int do_calloc(T **p, uint64_t n) {
  if (n == 0) {
    *p = nullptr;
    return 0;
  }
  size_t bytes;
  // Must come before the cast of n below, which could cut a 64-bit count where size_t is narrower.
  if (!byte_size(n, sizeof(T), &bytes)) {
    *p = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
  *p = static_cast<T *>(std::calloc(static_cast<size_t>(n), sizeof(T)));
  return *p ? 0 : ZQERR_OUT_OF_MEMORY;
}

// Contents are left uninitialized. The old value of *p is overwritten without being freed, so it
// must not be the only pointer to a live block.
template <typename T>
int do_malloc(T **p, uint64_t n) {
  if (n == 0) {
    *p = nullptr;
    return 0;
  }
  size_t bytes;
  if (!byte_size(n, sizeof(T), &bytes)) {
    *p = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
  *p = static_cast<T *>(std::malloc(bytes));
  return *p ? 0 : ZQERR_OUT_OF_MEMORY;
}

// Elements added by growth are uninitialized, even when the block came from a calloc form.
template <typename T>
int do_realloc(T **p, uint64_t n) {
  if (n == 0) {
    std::free(*p);
    *p = nullptr;
    return 0;
  }
  if (*p == nullptr) return do_malloc(p, n);
  size_t bytes;
  if (!byte_size(n, sizeof(T), &bytes)) return ZQERR_OUT_OF_MEMORY;
  // The result is held in q because realloc returns null on failure while the old block stays
  // allocated; storing it straight into *p would leak that block.
  void *q = std::realloc(*p, bytes);
  if (!q) return ZQERR_OUT_OF_MEMORY;
  *p = static_cast<T *>(q);
  return 0;
}

}  // namespace

// T is deduced from the out-pointer, so n counts elements, not bytes: char ** gives one-byte
// elements, char *** gives pointer-sized ones.
int CharCalloc(char **p, uint64_t n, const char *, int) { return do_calloc(p, n); }
int CharMalloc(char **p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int CharRealloc(char **p, uint64_t n, const char *, int) { return do_realloc(p, n); }
int CharPtrCalloc(char ***p, uint64_t n, const char *, int) { return do_calloc(p, n); }
int CharPtrMalloc(char ***p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int CharPtrRealloc(char ***p, uint64_t n, const char *, int) { return do_realloc(p, n); }
int CharPtrPtrMalloc(char ****p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int DoubleCalloc(double **p, uint64_t n, const char *, int) { return do_calloc(p, n); }
int DoubleMalloc(double **p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int DoubleRealloc(double **p, uint64_t n, const char *, int) { return do_realloc(p, n); }
int DoublePtrMalloc(double ***p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int DoublePtrRealloc(double ***p, uint64_t n, const char *, int) { return do_realloc(p, n); }
int DoublePtrPtrMalloc(double ****p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int IntCalloc(int **p, uint64_t n, const char *, int) { return do_calloc(p, n); }
int IntMalloc(int **p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int IntRealloc(int **p, uint64_t n, const char *, int) { return do_realloc(p, n); }
int IntPtrMalloc(int ***p, uint64_t n, const char *, int) { return do_malloc(p, n); }
int IntPtrRealloc(int ***p, uint64_t n, const char *, int) { return do_realloc(p, n); }
int IntPtrPtrMalloc(int ****p, uint64_t n, const char *, int) { return do_malloc(p, n); }
// Without location arguments, these three do not fit ZQ_CALLOC, which passes four.
int ZQIIntPtrCalloc(int ***p, uint64_t n) { return do_calloc(p, n); }
int ZQIIntPtrMalloc(int ***p, uint64_t n) { return do_malloc(p, n); }
int ZQIIntPtrRealloc(int ***p, uint64_t n) { return do_realloc(p, n); }

// Resizes an array of pointers into one character buffer that now starts at new_start. Old entries
// 1000, 1004, 1010 with new_start 5000 and new_n 4 become 5000, 5004, 5010, null.
int PACharPtrRealloc(char ***p, char *new_start, uint64_t old_n, uint64_t new_n, const char *file,
                     int line) {
  if (new_n == 0) {
    std::free(*p);
    *p = nullptr;
    return 0;
  }
  if (*p == nullptr) return CharPtrMalloc(p, new_n, file, line);
  char **fresh = nullptr;
  if (do_malloc(&fresh, new_n) != 0) return ZQERR_OUT_OF_MEMORY;
  char **old = *p;
  fresh[0] = new_start;
  uint64_t m = old_n < new_n ? old_n : new_n;
  // Only distances from entry 0 are used: the old block may be gone already.
  for (uint64_t i = 1; i < m; ++i) fresh[i] = new_start + (old[i] - old[0]);
  // Starts at 1 even when old_n is 0, so the entry 0 set above survives.
  for (uint64_t i = m > 0 ? m : 1; i < new_n; ++i) fresh[i] = nullptr;
  *p = fresh;
  // Freed only now, since the loop reads the old entries; the characters they point to are not
  // released here.
  std::free(old);
  return 0;
}
