// Growable string buffer.
#include "env/string_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Formats into the buffer at offset `at`, doubling a window that starts at
// 100 bytes until the text fits. Returns the formatted length, or -1 when
// the buffer lost its text.
int format_at(StringBuffer *sb, int at, const char *fmt, va_list ap) {
  int window = 100;
  for (;;) {
    StringBuffer_makeRoom(sb, at + window + 1);
    if (!sb->text) return -1;
    va_list aq;
    va_copy(aq, ap);
    int n = std::vsnprintf(sb->text + at, static_cast<size_t>(window), fmt, aq);
    va_end(aq);
    if (n >= 0 && n < window) return n;
    window *= 2;
  }
}

}  // namespace

int StringBuffer_makeRoom(StringBuffer *sb, int need) {
  if (!sb) return 0;
  if (!sb->text) {
    // After a failed growth: a fresh block of exactly the room needed.
    sb->text = static_cast<char *>(std::calloc(static_cast<size_t>(need) + 1, 1));
    sb->capacity = sb->text ? need : 0;
    sb->length = 0;
    return sb->capacity;
  }
  if (need < sb->capacity) return sb->capacity;
  int cap = 2 * sb->capacity;
  if (cap < need) cap = 2 * sb->capacity + need;
  char *p = static_cast<char *>(std::realloc(sb->text, static_cast<size_t>(cap) + 1));
  if (!p) {
    std::free(sb->text);
    sb->text = nullptr;
    sb->capacity = sb->length = 0;
    return 0;
  }
  sb->text = p;
  sb->capacity = cap;
  return cap;
}

StringBuffer *StringBuffer_new(const char *init) {
  auto *sb = static_cast<StringBuffer *>(std::malloc(sizeof(StringBuffer)));
  if (!sb) return nullptr;
  int len = init ? static_cast<int>(std::strlen(init)) : 0;
  sb->capacity = len + 1 > 1024 ? len + 1 : 1024;
  sb->text = static_cast<char *>(std::calloc(static_cast<size_t>(sb->capacity), 1));
  if (!sb->text) {
    std::free(sb);
    return nullptr;
  }
  if (len) std::memcpy(sb->text, init, static_cast<size_t>(len));
  sb->length = len;
  return sb;
}

void StringBuffer_delete(StringBuffer *sb) {
  if (!sb) return;
  std::free(sb->text);
  std::free(sb);
}

char *StringBuffer_deleteGet(StringBuffer *sb) {
  if (!sb) return nullptr;
  char *t = sb->text;
  std::free(sb);
  return t;
}

int StringBuffer_len(const StringBuffer *sb) { return sb ? sb->length : 0; }

const char *StringBuffer_getRef(const StringBuffer *sb) { return sb ? sb->text : nullptr; }

char *StringBuffer_getCopy(const StringBuffer *sb) {
  if (!sb || !sb->text) return nullptr;
  char *c = static_cast<char *>(std::malloc(static_cast<size_t>(sb->length) + 1));
  if (c) std::memcpy(c, sb->text, static_cast<size_t>(sb->length) + 1);
  return c;
}

char *StringBuffer_getBuffer(StringBuffer *sb) {
  if (!sb) return nullptr;
  char *t = sb->text;
  sb->text = static_cast<char *>(std::calloc(1024, 1));
  sb->capacity = sb->text ? 1024 : 0;
  sb->length = 0;
  return t;
}

void StringBuffer_prune(StringBuffer *sb) {
  if (!sb || !sb->text) return;
  sb->length = 0;
  sb->text[0] = '\0';
}

char *StringBuffer_addN(StringBuffer *sb, const char *s, int n) {
  if (!sb || !s || n < 0) return sb ? sb->text : nullptr;
  StringBuffer_makeRoom(sb, sb->length + n + 1);
  if (!sb->text) return nullptr;
  std::memcpy(sb->text + sb->length, s, static_cast<size_t>(n));
  sb->length += n;
  sb->text[sb->length] = '\0';
  return sb->text;
}

char *StringBuffer_add(StringBuffer *sb, const char *s) {
  return StringBuffer_addN(sb, s, s ? static_cast<int>(std::strlen(s)) : 0);
}

void StringBuffer_set(StringBuffer *sb, const char *s) {
  if (!sb) return;
  StringBuffer_prune(sb);
  StringBuffer_add(sb, s ? s : "");
}

void StringBuffer_addChar(StringBuffer *sb, int c) {
  char ch = static_cast<char>(c);
  StringBuffer_addN(sb, &ch, 1);
}

char *StringBuffer_addAll(StringBuffer *sb, int n, ...) {
  va_list ap;
  va_start(ap, n);
  char *r = sb ? sb->text : nullptr;
  for (int i = 0; i < n; i++) {
    r = StringBuffer_add(sb, va_arg(ap, const char *));
    if (!r) break;
  }
  va_end(ap);
  return r;
}

void StringBuffer_prepend(StringBuffer *sb, const char *s) {
  if (!sb || !s) return;
  int n = static_cast<int>(std::strlen(s));
  StringBuffer_makeRoom(sb, sb->length + n + 1);
  if (!sb->text) return;
  std::memmove(sb->text + n, sb->text, static_cast<size_t>(sb->length) + 1);
  std::memcpy(sb->text, s, static_cast<size_t>(n));
  sb->length += n;
}

int StringBuffer_printf(StringBuffer *sb, const char *fmt, ...) {
  if (!sb || !fmt) return 0;
  va_list ap;
  va_start(ap, fmt);
  int n = format_at(sb, 0, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  sb->length = n;
  return n;
}

int StringBuffer_addPrintf(StringBuffer *sb, const char *fmt, ...) {
  if (!sb || !fmt) return 0;
  if (!sb->text) StringBuffer_makeRoom(sb, 1);
  int at = sb->length;
  va_list ap;
  va_start(ap, fmt);
  int n = format_at(sb, at, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  sb->length = at + n;
  return sb->length;
}
