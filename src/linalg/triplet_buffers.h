// Growable triplet buffers and the triplet-to-column conversion shared by the
// builders of triplet models (the QP reformulation and relaxations, the
// global QP model, the convex MINLP master).
//
// Each *_realloc grows one group of arrays that share one capacity: when
// cur + add no longer fits below the capacity, the capacity doubles until it
// exceeds cur + add and every array of the group is resized to it. Contents
// survive the growth. The capacity passed in must be positive.
#pragma once

// Columns: costs, lower and upper bounds, and the start values when *start
// is not null (start may itself be null).
int nvars_realloc(int cur, int add, int *cap, double **cost, double **lb, double **ub,
                  double **start);
// Rows: right-hand sides and row type letters.
int ncons_realloc(int cur, int add, int *cap, double **rhs, char **type);
// Linear triplets: row, column, value.
int Annz_realloc(int cur, int add, int *cap, int **row, int **col, double **val);
// Quadratic triplets: row, first column, second column, coefficient.
int QCnnz_realloc(int cur, int add, int *cap, int **row, int **col1, int **col2, double **val);
// Cones: block begins (one more than the count fits) and block types.
int ncone_realloc(int cur, int add, int *cap, int **beg, char **type);

// Compresses nnz triplets (row, col, val) into column form: beg[ncols + 1],
// ind[], cnt[ncols] (zero on entry), out[]. Within a column entries keep
// their input order; a row met again in the same column is added to its
// first entry (a zero sum stays explicit). *nnz becomes the number of
// distinct pairs. Rows and columns must lie in range (asserted). Returns 0,
// or 2001 with the unmerged form in the outputs and *nnz unchanged.
int triplet2CCS(int nrows, int ncols, int *nnz, const int *row, const int *col,
                const double *val, int *beg, int *ind, int *cnt, double *out);
