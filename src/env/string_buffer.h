// A growable, zero-ended text buffer with append, prepend and printf-style
// operations. A growth that fails leaves the buffer without text (text null,
// capacity 0, length 0); the next operation that adds text starts afresh.
#pragma once

struct StringBuffer {
  char *text;
  int capacity;  // usable bytes of the text block
  int length;    // characters before the terminating zero
};

StringBuffer *StringBuffer_new(const char *init);
void StringBuffer_delete(StringBuffer *sb);
char *StringBuffer_deleteGet(StringBuffer *sb);
int StringBuffer_len(const StringBuffer *sb);
const char *StringBuffer_getRef(const StringBuffer *sb);
char *StringBuffer_getCopy(const StringBuffer *sb);
char *StringBuffer_getBuffer(StringBuffer *sb);
void StringBuffer_prune(StringBuffer *sb);
void StringBuffer_set(StringBuffer *sb, const char *s);
char *StringBuffer_add(StringBuffer *sb, const char *s);
char *StringBuffer_addN(StringBuffer *sb, const char *s, int n);
void StringBuffer_addChar(StringBuffer *sb, int c);
char *StringBuffer_addAll(StringBuffer *sb, int n, ...);
void StringBuffer_prepend(StringBuffer *sb, const char *s);
int StringBuffer_printf(StringBuffer *sb, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
int StringBuffer_addPrintf(StringBuffer *sb, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
int StringBuffer_makeRoom(StringBuffer *sb, int need);
