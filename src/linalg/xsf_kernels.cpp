// Kernel layer of the sparse factorisation code.
#include "linalg/xsf_kernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "linalg/lapack.h"
#include "linalg/xsf_spmat.h"

namespace {
// The Fortran BLAS routines take every argument by address, so the unit stride needs storage of
// its own.
const int kOne = 1;
}

// Returns the sum of squares, not its root, by passing x as both operands.
double xsf_ddot_x2(const double *x, int n) {
  if (n <= 0) return 0.0;
  return ddot_(&n, x, &kOne, x, &kOne);
}

// Sums blocks of eight into two accumulators, even offsets in s0 and odd ones in s1. With n = 11,
// one block covers 0 to 7 and the tail loop adds 8 to 10 to s0. Regrouping the terms can change
// the last digits of the result, since floating-point addition is not associative.
double xsf_ddot_xy(const double *x, const double *y, int n) {
  if (n <= 0) return 0.0;
  double s0 = 0.0, s1 = 0.0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 += x[i] * y[i] + x[i + 2] * y[i + 2] + x[i + 4] * y[i + 4] + x[i + 6] * y[i + 6];
    s1 += x[i + 1] * y[i + 1] + x[i + 3] * y[i + 3] + x[i + 5] * y[i + 5] + x[i + 7] * y[i + 7];
  }
  for (; i < n; ++i) s0 += x[i] * y[i];
  return s0 + s1;
}

// Forms y = a*x by copying first and scaling the copy, so x keeps its values as long as the two
// arrays do not overlap.
void xsf_dscal_copy(double *y, const double *x, int n, double a) {
  if (n <= 0) return;
  dcopy_(&n, x, &kOne, y, &kOne);
  dscal_(&n, &a, y, &kOne);
}

void xsf_daxpy_add(double *y, const double *x, int n, double a) {
  if (n <= 0) return;
  daxpy_(&n, &a, x, &kOne, y, &kOne);
}

// Computes y -= a*x; daxpy can only add, so the sign goes into the factor.
void xsf_daxpy_neg(double *y, const double *x, int n, double a) {
  if (n <= 0) return;
  const double na = -a;
  daxpy_(&n, &na, x, &kOne, y, &kOne);
}

void xsf_dscal_self(double *x, int n, double a) {
  if (n <= 0) return;
  dscal_(&n, &a, x, &kOne);
}

// The length test must come first: idamax returns 0 for an empty vector, and the lookup below
// would then read x[-1].
double xsf_norm_inf(const double *x, int n) {
  if (n <= 0) return 0.0;
  // idamax gives a 1-based position, hence the k - 1 on the next line.
  const int k = idamax_(&n, x, &kOne);
  return std::fabs(x[k - 1]);
}

// The range is half open: lo = 3 and hi = 6 store 3, 4, 5, and nothing is written when hi <= lo.
void xsf_make_index(int *v, int lo, int hi) {
  for (int k = 0; lo + k < hi; ++k) v[k] = lo + k;
}

// n counts doubles even though the pointer is untyped, so a buffer of another type must have room
// for n * sizeof(double) bytes.
void xsf_make_zero(void *v, int n) {
  if (n > 0) std::memset(v, 0, sizeof(double) * static_cast<size_t>(n));
}

int CopyRealVectorxToy(const double *x, double *y, const int *n) {
  for (int i = 0; i < *n; ++i) y[i] = x[i];
  return 0;
}
int CopyIntegerVectorxToy(const int *x, int *y, const int *n) {
  for (int i = 0; i < *n; ++i) y[i] = x[i];
  return 0;
}
int NegateRealVector(double *x, const int *n) {
  for (int i = 0; i < *n; ++i) x[i] = -x[i];
  return 0;
}
int ZeroRealDenseVector(double *x, const int *n) {
  for (int i = 0; i < *n; ++i) x[i] = 0.0;
  return 0;
}
int ZeroIntegerDenseVector(int *x, const int *n) {
  for (int i = 0; i < *n; ++i) x[i] = 0;
  return 0;
}
// Clears only the marks named by the 1-based list, so the cost follows the list length rather than
// the size of marks. Entries not listed keep their value.
int ZeroIntegerSparseVector(int *marks, const int *, const int *list, const int *len) {
  for (int k = 0; k < *len; ++k) marks[list[k] - 1] = 0;
  return 0;
}
int DiagonalMatrixTimesDiagonalMatrix(const double *d, const double *x, double *z, const int *n) {
  for (int i = 0; i < *n; ++i) z[i] = d[i] * x[i];
  return 0;
}
int NormTwoSquareRealDenseVector(const double *x, const int *n, double *s) {
  *s = TwoNorm2(x, n);
  return 0;
}
// Despite the name, no root is taken: (3, 4) gives 25.
double TwoNorm2(const double *x, const int *n) {
  double s = 0.0;
  for (int i = 0; i < *n; ++i) s += x[i] * x[i];
  return s;
}
// Column bounds are 1-based and inclusive at both ends, which is why 1 is added. An empty column
// has colend = colbeg - 1 and contributes 0.
int FindNonzeroinaMatrix(const int *colbeg, const int *colend, const int *n, int *nnz) {
  int s = 0;
  for (int j = 0; j < *n; ++j) s += colend[j] - colbeg[j] + 1;
  *nnz = s;
  return 0;
}

int RealSparseMatrixVectorProduct(const double *val, const int *colbeg, const int *colend,
                                  const int *row, const double *x, double *y, const int *m,
                                  const int *n) {
  // y is cleared before x is read, so the two vectors must not share storage.
  for (int i = 0; i < *m; ++i) y[i] = 0.0;
  return RealSparseMatrixVectorProductPlusx(val, colbeg, colend, row, x, y, m, n);
}

int RealSparseMatrixVectorProductPlusx(const double *val, const int *colbeg, const int *colend,
                                       const int *row, const double *x, double *y, const int *,
                                       const int *n) {
  for (int j = 0; j < *n; ++j) {
    const double xj = x[j];
    // Starting at colbeg - 1 and stopping below colend turns the inclusive 1-based range into
    // 0-based positions: bounds 3 and 5 visit 2, 3 and 4.
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) y[row[k] - 1] += val[k] * xj;
  }
  return 0;
}

// Each y[j] is the dot product of column j with x, so the column storage serves the transpose
// without building a row form. Here x has one entry per row and y one per column.
int RealSparseMatrixTransposeVectorProduct(const double *val, const int *colbeg, const int *colend,
                                           const int *row, const double *x, double *y, const int *,
                                           const int *n) {
  for (int j = 0; j < *n; ++j) {
    double s = 0.0;
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) s += val[k] * x[row[k] - 1];
    y[j] = s;
  }
  return 0;
}

int RealSparseMatrixTransposeVectorProductPlusx(const double *val, const int *colbeg,
                                                const int *colend, const int *row, const double *x,
                                                double *y, const int *, const int *n) {
  for (int j = 0; j < *n; ++j) {
    double s = 0.0;
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) s += val[k] * x[row[k] - 1];
    y[j] += s;
  }
  return 0;
}

// Computes r = A*D*A'*x - b, with D the diagonal d, through three products and without ever
// forming A*D*A'.
int FindResidualSolutionofNormalEquations(const double *val, const int *row, const int *colbeg,
                                          const int *colend, const double *d, const double *x,
                                          const double *b, double *r, const int *m, const int *n) {
  // One block holds two vectors of length n: A'x in the first half and d times it in the second.
  // At least one element pair is requested because malloc(0) may return null, which would look
  // like a failure.
  double *t = static_cast<double *>(std::malloc(sizeof(double) * 2 * (*n > 0 ? *n : 1)));
  if (!t) return 0;
  RealSparseMatrixTransposeVectorProduct(val, colbeg, colend, row, x, t, m, n);
  DiagonalMatrixTimesDiagonalMatrix(d, t, t + *n, n);
  // r starts as -b, so the accumulating product below must be used; the plain one would clear it.
  for (int i = 0; i < *m; ++i) r[i] = -b[i];
  RealSparseMatrixVectorProductPlusx(val, colbeg, colend, row, t + *n, r, m, n);
  std::free(t);
  return 0;
}

void xsf_spmat_sax(const xsf_spmat *A, const double *x, double *y) {
  RealSparseMatrixVectorProduct(A->values, A->col_beg1, A->col_end1, A->row_ind1, x, y, &A->nrows,
                                &A->ncols);
}
void xsf_spmat_saxpb(const xsf_spmat *A, const double *x, double *y) {
  RealSparseMatrixVectorProductPlusx(A->values, A->col_beg1, A->col_end1, A->row_ind1, x, y,
                                     &A->nrows, &A->ncols);
}
void xsf_spmat_saxpy(const xsf_spmat *A, const double *x, double *y) { xsf_spmat_saxpb(A, x, y); }
// Adds A'x to y, so x has nrows entries and y has ncols.
void xsf_spmat_satypx(const xsf_spmat *A, const double *x, double *y) {
  RealSparseMatrixTransposeVectorProductPlusx(A->values, A->col_beg1, A->col_end1, A->row_ind1, x,
                                              y, &A->nrows, &A->ncols);
}

namespace {
// Counting sort by row; fills cursor-based row starts (0-based running) and
// the 1-based column index (and value) of every entry.
int transpose_count(const int *colbeg, const int *colend, const int *row, int m, int n,
                    int *count) {
  for (int i = 0; i < m; ++i) count[i] = 0;
  for (int j = 0; j < n; ++j)
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) count[row[k] - 1]++;
  // After the running sum, count[i] is both the 0-based start of row i + 1 and the 1-based
  // inclusive end of row i. Row counts 1, 0, 2 become 1, 1, 3, and the last one is the total.
  for (int i = 1; i < m; ++i) count[i] += count[i - 1];
  return m > 0 ? count[m - 1] : 0;
}
}  // namespace

int TransposeStructureSparseMatrix(const int *colbeg, const int *colend, const int *row,
                                   int *rowbeg, int *rowend, int *col, const int *m, const int *n) {
  // rowend doubles as the count array.
  transpose_count(colbeg, colend, row, *m, *n, rowend);
  // The starts advance as entries are placed, while rowend stays untouched so that the starts can
  // be rebuilt from it afterwards.
  for (int i = 0; i < *m; ++i) rowbeg[i] = i == 0 ? 0 : rowend[i - 1];  // cursor, 0-based
  // Columns are visited in ascending order, so the column indices within each row come out sorted.
  for (int j = 0; j < *n; ++j)
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) col[rowbeg[row[k] - 1]++] = j + 1;
  // The fill has moved each cursor to the end of its row, so the starts are derived again, now
  // 1-based. For row ends 1, 1, 3 they are 1, 2, 2; the empty second row gets start 2 and end 1.
  for (int i = 0; i < *m; ++i) rowbeg[i] = (i == 0 ? 0 : rowend[i - 1]) + 1;
  return 0;
}

int TransposeSparseRealMatrix(const double *val, const int *colbeg, const int *colend,
                              const int *row, double *tval, int *trowbeg, int *tcount, int *tcol,
                              const int *m, const int *n) {
  // On return tcount holds the inclusive row ends, not the number of entries per row.
  const int nnz = transpose_count(colbeg, colend, row, *m, *n, tcount);
  for (int i = 0; i < *m; ++i) trowbeg[i] = i == 0 ? 0 : tcount[i - 1];
  for (int j = 0; j < *n; ++j)
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) {
      const int p = trowbeg[row[k] - 1]++;
      tcol[p] = j + 1;
      tval[p] = val[k];
    }
  for (int i = 0; i < *m; ++i) trowbeg[i] = (i == 0 ? 0 : tcount[i - 1]) + 1;
  // trowbeg needs m + 1 entries; the extra one closes the last row.
  trowbeg[*m] = nnz + 1;
  return 0;
}

// Counts the pattern of the product of the matrix and its transpose, both triangles and diagonal
// included. Row i is the union of the rows found in every column that has an entry in row i, which
// is why both the column and the row form are needed.
int FindNonzeroHEqualAC(const int *colbeg, const int *colend, const int *row, const int *rowbeg,
                        const int *rowend, const int *col, const int *m, const int *, int *nnzH) {
  const int mm = *m;
  int *mark = static_cast<int *>(std::calloc(mm > 0 ? mm : 1, sizeof(int)));
  int *list = static_cast<int *>(std::malloc(sizeof(int) * (mm > 0 ? mm : 1)));
  if (!mark || !list) {
    std::free(mark);
    std::free(list);
    return 10001;
  }
  long total = 0;
  for (int i = 0; i < mm; ++i) {
    int len = 0;
    for (int p = rowbeg[i] - 1; p < rowend[i]; ++p) {
      const int k = col[p] - 1;
      for (int q = colbeg[k] - 1; q < colend[k]; ++q) {
        const int r = row[q] - 1;
        // The mark makes a row shared by several columns count once.
        if (!mark[r]) {
          mark[r] = 1;
          list[len++] = r;
        }
      }
    }
    total += len;
    // Only the marks set for this row are reset, which keeps the cost tied to its length instead
    // of m.
    for (int t = 0; t < len; ++t) mark[list[t]] = 0;
  }
  *nnzH = static_cast<int>(total);
  std::free(mark);
  std::free(list);
  return 0;
}

// Runs the same union as the counting routine but stores it. Running out of capacity still returns
// 0, so callers must test flag as well as the return value.
int FindStructureHEqualAC(const int *colbeg, const int *colend, const int *row, const int *rowbeg,
                          const int *rowend, const int *col, int *hbeg, int *hend, int *hrow,
                          const int *m, const int *, const int *capacity, int *flag) {
  const int mm = *m;
  int *mark = static_cast<int *>(std::calloc(mm > 0 ? mm : 1, sizeof(int)));
  int *list = static_cast<int *>(std::malloc(sizeof(int) * (mm > 0 ? mm : 1)));
  if (!mark || !list) {
    std::free(mark);
    std::free(list);
    return 10001;
  }
  *flag = 0;
  int stored = 0;
  for (int i = 0; i < mm; ++i) {
    int len = 0;
    for (int p = rowbeg[i] - 1; p < rowend[i]; ++p) {
      const int k = col[p] - 1;
      for (int q = colbeg[k] - 1; q < colend[k]; ++q) {
        const int r = row[q] - 1;
        if (!mark[r]) {
          mark[r] = 1;
          list[len++] = r;
        }
      }
    }
    for (int t = 0; t < len; ++t) mark[list[t]] = 0;
    // The test precedes any write for the row, so hrow never goes past capacity. With capacity 5,
    // 4 stored and a third row of length 2, flag becomes 2 and the first two rows remain usable.
    if (stored + len > *capacity) {
      // Report the rows completed; the first row not fitting is reported as
      // -1 so that it cannot be mistaken for success.
      *flag = i > 0 ? i : -1;
      break;
    }
    hbeg[i] = stored + 1;
    // Indices are stored in the order they were met, so a row of the result is not sorted in
    // general.
    for (int t = 0; t < len; ++t) hrow[stored++] = list[t] + 1;
    hend[i] = stored;
  }
  std::free(mark);
  std::free(list);
  return 0;
}

namespace {
// Owns the row-wise pattern of a column-stored matrix for the length of a scope. The destructor
// also covers a partly failed make, since free accepts null. It must not be copied, as both copies
// would free the same arrays.
struct RowForm {
  int *beg = nullptr, *end = nullptr, *col = nullptr;
  ~RowForm() {
    std::free(beg);
    std::free(end);
    std::free(col);
  }
  bool make(const int *colbeg, const int *colend, const int *row, int m, int n) {
    int nnz = 0;
    FindNonzeroinaMatrix(colbeg, colend, &n, &nnz);
    beg = static_cast<int *>(std::malloc(sizeof(int) * (m > 0 ? m : 1)));
    end = static_cast<int *>(std::malloc(sizeof(int) * (m > 0 ? m : 1)));
    col = static_cast<int *>(std::malloc(sizeof(int) * (nnz > 0 ? nnz : 1)));
    if (!beg || !end || !col) return false;
    TransposeStructureSparseMatrix(colbeg, colend, row, beg, end, col, &m, &n);
    return true;
  }
};
}  // namespace

int FindNonzeroNormalEquations(const int *colbeg, const int *colend, const int *row, const int *m,
                               const int *n, const int *, int *nnzH) {
  RowForm t;
  if (!t.make(colbeg, colend, row, *m, *n)) return 10001;
  return FindNonzeroHEqualAC(colbeg, colend, row, t.beg, t.end, t.col, m, n, nnzH);
}

int FindStructureNormalEquations(const int *colbeg, const int *colend, const int *row, int *hbeg,
                                 int *hend, int *hrow, const int *m, const int *n, const int *,
                                 const int *capacity, int *flag) {
  RowForm t;
  if (!t.make(colbeg, colend, row, *m, *n)) return 10001;
  return FindStructureHEqualAC(colbeg, colend, row, t.beg, t.end, t.col, hbeg, hend, hrow, m, n,
                               capacity, flag);
}

// Sorts the rows of each column in place by reading the matrix through its row form: rows are
// visited in ascending order, so each one appended to its columns lands in sorted position. Values
// follow in a second pass. Rows within a column must be distinct, because the value pass keeps one
// slot per row.
int SortColumnRealSparseMatrix(double *val, int *row, const int *colbeg, int *colend, const int *m,
                               const int *n) {
  const int mm = *m, nn = *n;
  int nnz = 0;
  FindNonzeroinaMatrix(colbeg, colend, n, &nnz);
  int *old = static_cast<int *>(std::malloc(sizeof(int) * (nnz > 0 ? nnz : 1)));
  double *dense = static_cast<double *>(std::malloc(sizeof(double) * (mm > 0 ? mm : 1)));
  RowForm t;
  if (!old || !dense || !t.make(colbeg, colend, row, mm, nn)) {
    std::free(old);
    std::free(dense);
    return 0;
  }
  // The old row order is saved because row is overwritten below while val still follows it. The
  // copy covers the first nnz positions, so the columns must be stored without gaps.
  std::memcpy(old, row, sizeof(int) * nnz);
  int *cursor = static_cast<int *>(std::malloc(sizeof(int) * (nn > 0 ? nn : 1)));
  if (!cursor) {
    std::free(old);
    std::free(dense);
    return 0;
  }
  for (int j = 0; j < nn; ++j) cursor[j] = colbeg[j];
  for (int i = 0; i < mm; ++i)
    for (int p = t.beg[i] - 1; p < t.end[i]; ++p) {
      const int j = t.col[p] - 1;
      row[cursor[j] - 1] = i + 1;
      cursor[j]++;
    }
  for (int j = 0; j < nn; ++j) {
    // The cursor stops one past the last entry, so this gives back the same inclusive end as
    // before.
    colend[j] = cursor[j] - 1;
    // Values are scattered by old row and gathered by new row. Rows 5, 2 with values 1.5, 4.0
    // become rows 2, 5 with 4.0, 1.5. The work array needs no clearing, since the gather reads
    // only slots this column has just written.
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) dense[old[k] - 1] = val[k];
    for (int k = colbeg[j] - 1; k < colend[j]; ++k) val[k] = dense[row[k] - 1];
  }
  std::free(cursor);
  std::free(old);
  std::free(dense);
  return 0;
}
