// Matrix files of the sparse factorisation code: the column-compressed matrix
// file with a column permutation, the entry list and the dense table.
#pragma once

#include "linalg/xsf_spmat.h"

xsf_spmat *xsf_spmat_read_umf(const char *dir, int k, int *status);
// Reads a model from an MPS file and returns its quadratic matrix (when one
// row holds quadratic terms) or the normal-equation matrix A A' of its
// constraint matrix. The result owns the model and environment it was read
// into; status receives 0, a library error code or an xsf status code.
xsf_spmat *xsf_spmat_read_qmat_mps(const char *path, int *status);
int xsf_spmat_write(const xsf_spmat *matrix, const char *path, char orientation);
void xsf_spmat_write_full(const xsf_spmat *matrix, const char *path, char separator);
// The symmetric n x n matrix of q quadratic terms (first column <= second
// column, one triangle): the terms are sorted by first and then second column
// before the column pointers are built, so their input order does not matter.
// The lower triangle is completed to the full matrix by the constructor.
xsf_spmat *xsf_spmat_from_qterms(int n, int q, const int *c1, const int *c2, const double *v,
                                 int *status);
void xsf_tarvo_log(ZQmodel *model, const char *text);
