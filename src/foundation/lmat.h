// lmat: the library's compressed sparse matrix, a set of sparse vectors stored
// back to back. The same record holds a matrix by columns (vectors are
// columns, indices row numbers) or by rows; nothing in it says which.
//
// Sparse form: vector j occupies positions starts[j] .. starts[j+1]-1 of
// indices/values; starts[nvec] is the number of entries in use. An index
// -(i+1) (that is ~i) marks entry i as complemented in matrices that use it.
// values is null in a pattern-only matrix.
//
// Dense forms (maxnnz < 0, no starts and no indices, nvec = n):
//   LMAT_DENSE_FULL   (-1): n*n values, entry i of vector j at j*n + i;
//   LMAT_DENSE_PACKED (-2): lower triangle, row r column c <= r at r(r+1)/2 + c.
//
// Whoever holds an lmat owns it and frees it with lmat_destroy.
#pragma once

struct lmat {
  int nvec;      // vectors in use
  int maxnvec;   // vector capacity (starts has maxnvec + 1 entries)
  int maxnnz;    // entry capacity; LMAT_DENSE_FULL / LMAT_DENSE_PACKED for dense forms
  int *starts;   // vector starts
  int *indices;  // index of each entry
  double *values;
};

constexpr int LMAT_DENSE_FULL = -1;
constexpr int LMAT_DENSE_PACKED = -2;

// Creation and capacity. Unless stated, 1 means success and 0 failure.
// A new matrix of nvec empty vectors with zero-filled arrays; a negative
// capacity selects a dense form (-1, -2) or a record without arrays (< -2).
// Null when nvec > maxnvec or memory runs out.
lmat *lmat_make(int nvec, int maxnvec, int maxnnz);
// As lmat_make without a value array (pattern only).
lmat *lmat_make_novals(int nvec, int maxnvec, int maxnnz);
// Frees the matrix and stores null in *a; a null pointer is accepted.
void lmat_destroy(lmat **a);
// Appends empty vectors or lowers nvec; fails outside 0..maxnvec.
int lmat_set_nvec(lmat *a, int nvec);
// Resizes starts to cap + 1; fails when cap < nvec.
int lmat_resize_maxnvec(lmat *a, int cap);
// Resizes indices (then values) to exactly cap entries; fails when cap is
// below the entries in use. A pattern-only matrix gains a value array of
// unspecified contents.
int lmat_resize_nnz(lmat *a, int cap);
// Drops entries whose value is exactly 0.0, keeping order, then shrinks the
// capacity to the entry count.
int lmat_compress_a(lmat *a);
// Gives vector j max(count[j], 0) extra entries (index 0, value 0.0) at its end.
int lmat_insert_emptyspaces_a(lmat *a, const int *count);

// Transformations.
// Writes the transpose of src into dst, whose nvec the caller sets to the
// index range of src beforehand. Complement marks are not carried over; every
// target vector lists its indices ascending. Returns 1, or 0 (with a
// diagnostic on standard output and dst untouched) when dst lacks capacity or
// an index is out of range.
int lmat_transpose(const lmat *src, lmat *dst);
// 1 when every index (complements read as their plain index) is below limit;
// otherwise prints a diagnostic naming label and returns 0.
int lmat_check_a(const lmat *a, int limit, const char *label);
// Prints the matrix as a dense table to standard output; 0 or 2001.
int lmat_dump(const lmat *a, const char *title);
