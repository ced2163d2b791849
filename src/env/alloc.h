// Typed allocation helpers. Every heap array of the library is obtained
// through these: each stores the new block through an out-pointer and answers
// 0, or ZQERR_OUT_OF_MEMORY (2001) when the request cannot be met. A count of
// zero stores a null pointer. Blocks are plain malloc blocks: free() them.
#pragma once

#include <cstddef>
#include <cstdint>

// The source path and line are accepted for call-site compatibility only.
int CharCalloc(char **p, uint64_t n, const char *file, int line);
int CharMalloc(char **p, uint64_t n, const char *file, int line);
int CharRealloc(char **p, uint64_t n, const char *file, int line);
int CharPtrCalloc(char ***p, uint64_t n, const char *file, int line);
int CharPtrMalloc(char ***p, uint64_t n, const char *file, int line);
int CharPtrRealloc(char ***p, uint64_t n, const char *file, int line);
int CharPtrPtrMalloc(char ****p, uint64_t n, const char *file, int line);
int PACharPtrRealloc(char ***p, char *new_start, uint64_t old_n, uint64_t new_n, const char *file,
                     int line);
int DoubleCalloc(double **p, uint64_t n, const char *file, int line);
int DoubleMalloc(double **p, uint64_t n, const char *file, int line);
int DoubleRealloc(double **p, uint64_t n, const char *file, int line);
int DoublePtrMalloc(double ***p, uint64_t n, const char *file, int line);
int DoublePtrRealloc(double ***p, uint64_t n, const char *file, int line);
int DoublePtrPtrMalloc(double ****p, uint64_t n, const char *file, int line);
int IntCalloc(int **p, uint64_t n, const char *file, int line);
int IntMalloc(int **p, uint64_t n, const char *file, int line);
int IntRealloc(int **p, uint64_t n, const char *file, int line);
int IntPtrMalloc(int ***p, uint64_t n, const char *file, int line);
int IntPtrRealloc(int ***p, uint64_t n, const char *file, int line);
int IntPtrPtrMalloc(int ****p, uint64_t n, const char *file, int line);
int ZQIIntPtrCalloc(int ***p, uint64_t n);
int ZQIIntPtrMalloc(int ***p, uint64_t n);
int ZQIIntPtrRealloc(int ***p, uint64_t n);

// Convenience forms that fill in the call site.
#define ZQ_CALLOC(fn, p, n) fn((p), static_cast<uint64_t>(n), __FILE__, __LINE__)
