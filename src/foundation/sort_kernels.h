// Sorting, ranking and merging kernels over plain caller-owned arrays.
//
// Names spell their arrays in argument order: I is an int array, D an array of
// 8-byte elements (doubles; a payload of pointers stored in such an array is
// moved bit for bit). Payload arrays are permuted exactly as the key array.
// None of these kernels keeps state; those that need scratch memory take it
// from the C allocator and answer 0, ZQERR_OUT_OF_MEMORY (2001) or
// ZQERR_ILLEGAL_NULL_POINTER (2010).
#pragma once

#include <cstdio>
#include <cstdlib>

// Comparator over two index entries (their addresses) with user data:
// negative, 0 or positive for less, equal, greater.
typedef int (*ZOV_index_compare)(const int *a, const int *b, void *udata);

// Recursive quicksorts over the inclusive range [lo, hi], ascending, unstable.
void ZOV_qsort_II(int *p, int *key, int lo, int hi);
void ZOV_qsort_ID(int *p, double *key, int lo, int hi);
void ZOV_qsort_DI(double *p, int *key, int lo, int hi);
void ZOV_qsort_DD(double *p, double *key, int lo, int hi);
void ZOV_qsort_DII(double *p, int *k1, int *k2, int lo, int hi);
void ZOV_qsort_DIII(double *p, int *k1, int *k2, int *k3, int lo, int hi);
void ZOV_qindex(int *idx, int lo, int hi, ZOV_index_compare cmp, void *udata);

// Exchange positions i and j in every array given.
void ZOV_swapI(int *a, int i, int j);
void ZOV_swapII(int *a, int *b, int i, int j);
void ZOV_swapID(int *a, double *b, int i, int j);
void ZOV_swapDD(double *a, double *b, int i, int j);
void ZOV_swapIID(int *a, int *b, double *c, int i, int j);
void ZOV_swapIIID(int *a, int *b, int *c, double *d, int i, int j);

// Non-recursive quicksorts over positions 0..n-1 with a fixed stack of 300
// ranges (first element as pivot, smaller part first).
void ZOV_nqsort_I(int *a, int n);
void ZOV_nqsort_II(int *p, int *key, int n);
void ZOV_nqsort_ID(int *p, double *key, int n);
void ZOV_nqsort_DI(double *p, int *key, int n);
void ZOV_nqsort_DD(double *p, double *key, int n);
// Key is the first int array; p and q ride along.
void ZOV_nqsort_DII(double *p, int *key, int *q, int n);
// Sorts n vectors of length dim by componentwise order.
void ZOV_nqsort_Matrix(double **rows, int n, int dim);
// Fills idx with 0..n-1 and sorts it with the comparator.
void ZOV_nqindex(int *idx, int n, ZOV_index_compare cmp, void *udata);
// Fills idx with 1..n, sorts it with a comparator over 1-based entries, then
// makes the entries 0-based. 0, or 1 when its 32-range stack overflows (the
// entries are then left 1-based).
int ZOV_nqindex2(int *idx, int n, ZOV_index_compare cmp, void *udata);

// Heap sorts (unstable).
void ZOV_hsort_I(int *a, int n);
void ZOV_hsort_IIx(int *p, int *key, int n);
void ZOV_hsort_II(int *p, int *key, int n);
// Sinks position start within [start, end) of a max-heap on key.
void siftDown_II(int *p, int *key, int start, int end);
// idx := 1..n ordered so that key[idx-1] descends.
void ZOV_heapindex_II(int *idx, const int *key, int n);
void ZOV_heapindex_IF(int *idx, const float *key, int n);
void ZOV_heapindex_IS(int *idx, char *const *key, int n);
// Orders idx[0..n-1] so that key[idx[.]] ascends; m is not read.
void zqorth(int n, int m, int *idx, const double *key);
// Makes positions 1..n of idx a heap with the largest key on top; m not read.
void zqhepr(int n, int m, int *idx, const double *key);
// Moves the heap top to position n and restores the heap over 1..n-1.
void zqhpfr(int n, int m, int *idx, const double *key);

// Bucket sorts of int keys in 0..max (stable). 0, or 2001.
int ZOV_bucketsort(int max, int n, int *a);
int ZOV_bucketsort_II(int *p, int *key, int n, int max);
int ZOV_bucketindex(int max, int n, const int *key, int *idx);

// Ranks (0-based positions in ascending order) and percentiles.
// A max of INT_MIN makes ZOV_getRank_II and the percentiles use the largest
// value of src.
int ZOV_getRank_II(const int *src, int n, int *perm, int *rank, int max);
int ZOV_getRank_IIa(const int *key, int n, int *idx, int *rank);
int ZOV_getRank_DI(const double *src, int n, int *perm, int *rank);
int ZOV_getRank_DD(const double *src, int n, double *rank);
int ZOV_getPercentile_ID(const int *src, int n, double *pct, int max);
int ZOV_getPercentile_II(const int *src, int n, int *pct, int max);

// Unions of ascending lists, each value (pair) once; the output count is
// stored through the last argument.
void ZOV_mergeI1I1_no_dups(const int *a, int na, const int *b, int nb, int *out, int *nout);
void ZOV_mergeI2I2_no_dups(const int *akey, const int *aval, int na, const int *bkey,
                           const int *bval, int nb, int *okey, int *oval, int *nout);

// Comparators and predicates.
int ZOV_compareDoubles(const void *a, const void *b);          // for qsort/bsearch
int ZQI_CompAscend_I(const int *i, const int *j, void *key);   // int key, never 0
int ZQI_CompAscend_I1(const int *i, const int *j, void *key);  // 1-based entries
int ZQI_CompAscend_D(const int *i, const int *j, void *key);   // double key
int ZOV_isSorted(const int *a, int n, int ascending);
int ZOV_vector_GE(const double *a, const double *b, int len);
int ZOV_vector_LE(const double *a, const double *b, int len);

// Twelve-character number format chosen by magnitude (report files).
void ZOV_printFormattedDouble(FILE *fp, double x);
void ZOV_sprintFormatDou(char *buf, double x);

// Greatest common divisors and rational approximation.
int zqgcde(int a, int b);
double zqgcdf(double a, double b, double t);
void ZOV_frap(int maxden, int *num, int *den, double *err, double x);

// Sorts the n items of a short list into the order the library sort gives
// them with cmp. The library sort is a stable merge here, and so is an
// insertion sort by `less`: the same sequence whenever less is a strict
// order that agrees with cmp. The caller says when it may not be one
// (`unordered`, e.g. for a NaN key); such lists, and lists longer than 32,
// go to the library sort.
template <class T, class Less>
void sort_short_stable(T *a, int n, bool unordered, int (*cmp)(const void *, const void *),
                       Less less) {
  constexpr int kInsertMax = 32;
  if (unordered || n > kInsertMax) {
    std::qsort(a, static_cast<std::size_t>(n), sizeof(T), cmp);
    return;
  }
  for (int i = 1; i < n; ++i) {
    const T key = a[i];
    int j = i - 1;
    for (; j >= 0 && less(key, a[j]); --j) a[j + 1] = a[j];
    a[j + 1] = key;
  }
}
