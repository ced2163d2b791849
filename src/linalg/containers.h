// Vector, matrix and factor records that the numerical services exchange
// with their callers, with their life-cycle operations, transposes, products
// and text dumps. Counts and indices are 32-bit and count from 0.
#pragma once

struct DenseVector {
  int n;
  int nreserved;
  double *val;
};

struct SparseVector {
  int maxnz;
  int nz;
  int *idx;
  double *val;
};

// Compressed by columns; nnz < 0 marks dense storage in val (-1 full column
// after column, -2 packed upper triangle).
struct SparseMatrix {
  int maxcol;
  int maxnz;
  int nrow;
  int ncol;
  int nnz;
  int *colbeg;
  int *rowind;
  double *val;
};

// Triangular factor: in sparse storage the L D L' factor in pivot order
// (pivot first in every column, multipliers below); in dense storage
// (nnz -1 or -2) the upper triangular U with A = U'U.
struct SparseFactor {
  int maxcol;
  int maxnz;
  int n;
  int nnz;
  int firstdense;
  int *colbeg;
  int *rowind;
  double *val;
  int *tiny;
  int *perm;
  int *iperm;
  double *work;
  int *iwork;
};

struct SparseQMatrix {
  int maxnz;
  int dim;
  int nnz;
  int *row;
  int *col;
  double *val;
};

int DenseVector_Initialize(DenseVector *v);
int DenseVector_Resize(DenseVector *v, int n);
void DenseVector_Delete(DenseVector *v);

int SparseVector_Initialize(SparseVector *v);
int SparseVector_Resize(SparseVector *v, int m);
void SparseVector_Delete(SparseVector *v);
int SparseVector_Free(SparseVector **v);

int SparseMatrix_Initialize(SparseMatrix *a);
int SparseMatrix_Resize(SparseMatrix *a, int nrow, int ncol, int nz);
void SparseMatrix_Delete(SparseMatrix *a);
int SparseMatrix_Free(SparseMatrix **a);

int SparseFactor_Initialize(SparseFactor *f);
int SparseFactor_Resize(SparseFactor *f, int withvalues, int n, int nz);
void SparseFactor_Delete(SparseFactor *f);
int SparseFactor_Free(SparseFactor **f);

int SparseQMatrix_Initialize(SparseQMatrix *q);
int SparseQMatrix_Resize(SparseQMatrix *q, int m);
int SparseQMatrix_Delete(SparseQMatrix *q);
int SparseQMatrix_Free(SparseQMatrix **q);

int SparseMatrix_Transpose(const SparseMatrix *a, SparseMatrix *t);
int SparseMatrix_SelfTranspose(SparseMatrix *a);
int SparseFactor_SelfTransposeStructure(SparseFactor *f);
int SparseFactor_SelfTranspose(SparseFactor *f);
SparseFactor *SparseFactor_Transpose(const SparseFactor *f);

int SparseMatrix_TimesDensearray(const SparseMatrix *a, const double *x, double *y);
int SparseMatrix_TransposeTimesDensearray(const SparseMatrix *a, const double *x, double *y);
int SparseMatrix_TimesSparseVector(const SparseMatrix *a, const SparseVector *v, double *y);
SparseMatrix *SparseMatrix_TimesSparseMatrix(const SparseMatrix *a, const SparseMatrix *b);
int SparseFactor_TimesDensearray(const SparseFactor *f, const double *x, double *y);
int SparseFactor_TimesDensearray2(SparseFactor *f, const double *x, double *y);
SparseMatrix *SparseFactor_TimesSelfTranspose(const SparseFactor *f);

int InnerProductDensearrays(const double *a, const double *b, int n, double *s);
int InnerProductSparseVectorDenseArray(const SparseVector *v, const double *x, double *s);
int InnerProductSparseVectorCompactArray(const SparseVector *v, const double *x, double *s);

int SparseMatrix_datacol(void *a, int j, int **ind, double **val);

int SparseMatrix_Dump(const SparseMatrix *a, const char *title);
int SparseFactor_Dump(const SparseFactor *f, const char *title);
