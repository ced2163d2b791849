// Sparse matrix object of the sparse factorisation code. One real matrix is
// held at once column-wise and row-wise, each with 1-based begin/end arrays
// and with 0-based pointers. Operations report the status codes below.
#pragma once

#include "tarvo.h"

// Defines the status codes and the matrix record shared by the construction, sum, product-pattern
// and dense-column routines. A record usually starts in xsf_spmat_new, which checks the input and
// fills both the column and the row form; xsf_spmat_alloc and xsf_spmat_new_ptr give bare records
// for callers that fill them. Records that own their arrays end in xsf_spmat_dispose, those with
// borrowed arrays in xsf_spmat_dispose_ptr.
enum {
  XSF_OK = 0,
  XSF_ERR_INTERNAL = 10000,
  XSF_ERR_MEMORY = 10001,
  XSF_ERR_FACTOR = 10002,
  XSF_ERR_EMPTY_COLUMN = 10003,
  XSF_ERR_BAD_DATA = 10004,
  XSF_ERR_NULL = 10005,
  XSF_ERR_OPEN = 10006,
  XSF_ERR_DIMENSION = 10007,
  XSF_ERR_EMPTY = 10008,
  XSF_ERR_NOT_SYMMETRIC = 10009,
  XSF_ERR_DIM_MISMATCH = 10010,
  XSF_ERR_ZERO_DIAGONAL = 10011,
  XSF_ERR_PERMUTATION = 10012,
  XSF_ERR_DUPLICATE = 10013,
  XSF_ERR_ZERO_PIVOT = 10014,
  XSF_ERR_INPUT = 10015
};

struct xsf_spmat {
  // The matrix without its empty rows and columns, owned by this record; null when nothing is
  // empty.
  xsf_spmat *sub;
  int nrows, ncols, nnz;
  // Column j occupies the 1-based positions col_beg1[j] to col_end1[j], both included. The begin
  // array has one slot more than the end array.
  int *col_beg1;
  int *row_beg1;
  int *col_end1;
  int *row_end1;
  int *row_ind1;
  int *col_ind1;
  double *values;
  // A second copy of the numbers in row order, so a change to values has to be repeated here.
  double *row_values;
  // Column j is the half-open range col_ptr0[j] to col_ptr0[j + 1] and indexes the same values
  // array as the 1-based form.
  int *col_ptr0;
  int *row_ind0;
  int *row_ptr0;
  int *col_ind0;
  // Both permutations stay null until they are loaded.
  int *cperm;
  int *rperm;
  ZQmodel *model;
  ZQenv *env;
  int *to_parent_row, *to_parent_col;
  // Sized by the parent's dimensions, whereas the to_parent arrays have the sub-matrix's own.
  int *from_parent_row, *from_parent_col;
  int n_empty_cols, n_empty_rows;
  // Counted by xsf_spmat_new only; they are 0 in records made by xsf_spmat_alloc,
  // xsf_spmat_new_ptr or xsf_spmat_make_aat.
  int n_upper, n_lower, n_diag;
  int mode;
  int *col_flags;
  // Owned, and released recursively with the record.
  xsf_spmat *sparse_part, *dense_part;
};

xsf_spmat *xsf_spmat_new(int nrows, int ncols, const int *row_index, const int *col_pointer,
                         const double *values, int *status);
xsf_spmat *xsf_spmat_alloc(int nrows, int ncols, int nnz);
xsf_spmat *xsf_spmat_new_ptr(int nrows, int ncols, int nnz);
void xsf_spmat_dispose_ptr(xsf_spmat **handle);
void xsf_spmat_dispose(xsf_spmat **handle);
xsf_spmat *xsf_spmat_new_sub(const xsf_spmat *matrix, const int *row_empty, const int *col_empty,
                             int *status);
void xsf_spmat_make_sub(const xsf_spmat *matrix, xsf_spmat *target, const int *flags, int value);
void xsf_spmat_make_zerobased(const int *beg1, const int *end1, const int *ind1, int n, int *ptr0,
                              int *ind0);
int xsf_spmat_load_cperm(xsf_spmat *matrix, const int *perm);
int xsf_spmat_load_rperm(xsf_spmat *matrix, const int *perm);
void xsf_spmat_free_cperm(xsf_spmat *matrix);

int xsf_spmat_nrows(const xsf_spmat *a);
int xsf_spmat_ncols(const xsf_spmat *a);
int xsf_spmat_nnonz(const xsf_spmat *a);
int xsf_spmat_trilnz(const xsf_spmat *a);
int xsf_spmat_triunz(const xsf_spmat *a);
int xsf_spmat_tridnz(const xsf_spmat *a);
int xsf_spmat_mode(const xsf_spmat *a);
xsf_spmat *xsf_spmat_sub(const xsf_spmat *a);
double *xsf_spmat_model_dblptr(const xsf_spmat *a);
int *xsf_spmat_model_intptr(const xsf_spmat *a);

// Sums, product pattern and dense columns.
xsf_spmat *xsf_spmat_add(const xsf_spmat *a, const xsf_spmat *b, int *status);
xsf_spmat *xsf_spmat_add_sub(int nrows, int ncols, const int *a_row_ind0, const int *a_col_ptr0,
                             const double *a_values, int a_nnz, int b_nrows, int b_ncols,
                             const int *b_row_ind0, const int *b_col_ptr0, const double *b_values,
                             int b_nnz, int *status);
xsf_spmat *xsf_spmat_add_scaled(const xsf_spmat *a, const xsf_spmat *b, double alpha, double beta,
                                int *status);
void xsf_spvec_add(int nrows, int *mark, int a_len, const int *a_rows, const double *a_values,
                   int b_len, double alpha, double beta, const int *b_rows, const double *b_values,
                   int *out_len, int *out_rows, double *out_values);
xsf_spmat *xsf_spmat_make_aat(xsf_spmat *a, int *status);
int xsf_spmat_scan_dense(const xsf_spmat *a, int *dense_nnz, int *flags);
void xsf_qsort_I(int *keys, int lo, int hi);
void xsf_swap_I(int *keys, int i, int j);
void xsf_qsort_DI(double *values, int *keys, int lo, int hi);
void xsf_swapID(int *keys, double *values, int i, int j);

// Builds the row-wise arrays (1-based and 0-based) from the 1-based column
// form; 0 or 10001.
int xsf_spmat_build_rowwise(xsf_spmat *a);

// Map of an xsf status code to the library's error code.
int zqi_map_xsf_err(int code);
