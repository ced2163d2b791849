// Kernel layer of the sparse factorisation code: dense vector operations over
// BLAS, small vector utilities, and sparse routines on the 1-based begin/end
// column layout (colbeg[j] .. colend[j] inclusive, 1-based rows).
#pragma once

// Declares the numeric kernels the factorisation code calls, in two calling styles. Lower-case
// functions take lengths by value, while the mixed-case ones take dimensions through const int
// pointers. Array results go into storage the caller supplies, since the outputs are plain
// pointers that cannot hand back new memory. The xsf_spmat forms need just a pointer to the
// matrix, so the forward declaration is enough for them.
struct xsf_spmat;

double xsf_ddot_x2(const double *x, int n);
// xsf_ldlnp_wl_dense fills its small symmetric matrix with these products, and xsf_ldlnp_xsolve
// uses them for the right-hand side of the small system.
double xsf_ddot_xy(const double *x, const double *y, int n);
void xsf_dscal_copy(double *y, const double *x, int n, double a);
void xsf_daxpy_add(double *y, const double *x, int n, double a);
// xsf_ldlnp_xsolve applies its dense-column correction with this, so the sign matters: y = 5, x =
// 2 and a = 1.5 must leave 2 in y.
void xsf_daxpy_neg(double *y, const double *x, int n, double a);
void xsf_dscal_self(double *x, int n, double a);
// factor_numeric passes n = 0 for a column with nothing below its diagonal, so a zero length must
// be accepted without reading x.
double xsf_norm_inf(const double *x, int n);
void xsf_make_index(int *v, int lo, int hi);
void xsf_make_zero(void *v, int n);

int CopyRealVectorxToy(const double *x, double *y, const int *n);
int CopyIntegerVectorxToy(const int *x, int *y, const int *n);
int NegateRealVector(double *x, const int *n);
int ZeroRealDenseVector(double *x, const int *n);
int ZeroIntegerDenseVector(int *x, const int *n);
int ZeroIntegerSparseVector(int *marks, const int *n, const int *list, const int *len);
int DiagonalMatrixTimesDiagonalMatrix(const double *d, const double *x, double *z, const int *n);
int NormTwoSquareRealDenseVector(const double *x, const int *n, double *s);
double TwoNorm2(const double *x, const int *n);
int FindNonzeroinaMatrix(const int *colbeg, const int *colend, const int *n, int *nnz);

// Both column bounds are inclusive and 1-based: colbeg = 4 and colend = 6 mean three entries at C
// offsets 3 to 5, and colend = colbeg - 1 means an empty column.
int RealSparseMatrixVectorProduct(const double *val, const int *colbeg, const int *colend,
                                  const int *row, const double *x, double *y, const int *m,
                                  const int *n);
int RealSparseMatrixVectorProductPlusx(const double *val, const int *colbeg, const int *colend,
                                       const int *row, const double *x, double *y, const int *m,
                                       const int *n);
// For an m by n matrix the vector lengths swap against the plain product: x has m entries and y
// has n.
int RealSparseMatrixTransposeVectorProduct(const double *val, const int *colbeg, const int *colend,
                                           const int *row, const double *x, double *y, const int *m,
                                           const int *n);
int RealSparseMatrixTransposeVectorProductPlusx(const double *val, const int *colbeg,
                                                const int *colend, const int *row, const double *x,
                                                double *y, const int *m, const int *n);
int FindResidualSolutionofNormalEquations(const double *val, const int *row, const int *colbeg,
                                          const int *colend, const double *d, const double *x,
                                          const double *b, double *r, const int *m, const int *n);

void xsf_spmat_sax(const xsf_spmat *A, const double *x, double *y);
void xsf_spmat_saxpb(const xsf_spmat *A, const double *x, double *y);
void xsf_spmat_saxpy(const xsf_spmat *A, const double *x, double *y);
void xsf_spmat_satypx(const xsf_spmat *A, const double *x, double *y);

int TransposeStructureSparseMatrix(const int *colbeg, const int *colend, const int *row,
                                   int *rowbeg, int *rowend, int *col, const int *m, const int *n);
int TransposeSparseRealMatrix(const double *val, const int *colbeg, const int *colend,
                              const int *row, double *tval, int *trowbeg, int *tcount, int *tcol,
                              const int *m, const int *n);
int FindNonzeroNormalEquations(const int *colbeg, const int *colend, const int *row, const int *m,
                               const int *n, const int *nnzA, int *nnzH);
int FindNonzeroHEqualAC(const int *colbeg, const int *colend, const int *row, const int *rowbeg,
                        const int *rowend, const int *col, const int *m, const int *n, int *nnzH);
int FindStructureNormalEquations(const int *colbeg, const int *colend, const int *row, int *hbeg,
                                 int *hend, int *hrow, const int *m, const int *n, const int *nnzA,
                                 const int *capacity, int *flag);
int FindStructureHEqualAC(const int *colbeg, const int *colend, const int *row, const int *rowbeg,
                          const int *rowend, const int *col, int *hbeg, int *hend, int *hrow,
                          const int *m, const int *n, const int *capacity, int *flag);
// colend is not const although colbeg is, so reread the column ends after a call. An array kept
// parallel to val and row may no longer match them.
int SortColumnRealSparseMatrix(double *val, int *row, const int *colbeg, int *colend, const int *m,
                               const int *n);
