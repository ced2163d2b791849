// Vector, matrix and factor records: life cycle, transposes, products, dumps.
#include "linalg/containers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/alloc.h"
#include "tarvo.h"

namespace {

template <class T>
void free_array(T *&p) {
  // free accepts null, so arrays that were never allocated pass through; the pointer is cleared
  // through the reference, which lets a record be deleted twice.
  std::free(p);
  p = nullptr;
}

// The array pointer is passed by reference because the block may move when it is resized.
int realloc_int(int *&p, long n) { return ZQ_CALLOC(IntRealloc, &p, n); }
int realloc_dbl(double *&p, long n) { return ZQ_CALLOC(DoubleRealloc, &p, n); }

// Counting-sort transpose of a column-compressed pattern (values optional).
// The rows of every output column rise.
int transpose_csc(int nrow, int ncol, const int *colbeg, const int *rowind, const double *val,
                  int *tbeg, int *tind, double *tval) {
  // The entry count is taken from the last column pointer, not from a record's nnz field. The
  // output arrays must not overlap the input, since tbeg is cleared while the input is still
  // needed.
  const int nnz = colbeg[ncol];
  for (int i = 0; i <= nrow; ++i) tbeg[i] = 0;
  // Row i is counted one place further on, in tbeg[i + 1], so that the running sum turns the
  // counts into start positions. With two rows and row indices 0, 1, 1 the counts are 0, 1, 2 and
  // the starts become 0, 1, 3.
  for (int k = 0; k < nnz; ++k) tbeg[rowind[k] + 1]++;
  for (int i = 0; i < nrow; ++i) tbeg[i + 1] += tbeg[i];
  int *next = nullptr;
  if (ZQ_CALLOC(IntMalloc, &next, nrow + 1)) return ZQERR_OUT_OF_MEMORY;
  // The fill advances a copy of the starts, because tbeg has to keep the column pointers of the
  // result.
  std::memcpy(next, tbeg, sizeof(int) * (nrow + 1));
  // Columns are visited in rising order and each entry goes to the next free place of its row,
  // which is why the rows of an output column rise whatever the order of the input. Repeated
  // entries are kept, side by side.
  for (int j = 0; j < ncol; ++j)
    for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) {
      const int p = next[rowind[k]]++;
      tind[p] = j;
      if (tval) tval[p] = val[k];
    }
  std::free(next);
  return 0;
}

// In-place transpose of a square factor pattern, values when withvalues.
int factor_self_transpose(SparseFactor *f, bool withvalues) {
  // A square pattern keeps n + 1 column pointers when transposed, so the result can be copied back
  // into the factor's own arrays. These keep their capacity, which may exceed the entry count.
  const int n = f->n, nnz = f->colbeg[n];
  int *tbeg = nullptr, *tind = nullptr;
  double *tval = nullptr;
  if (ZQ_CALLOC(IntMalloc, &tbeg, n + 1) || ZQ_CALLOC(IntMalloc, &tind, nnz) ||
      (withvalues && ZQ_CALLOC(DoubleMalloc, &tval, nnz))) {
    std::free(tbeg);
    std::free(tind);
    return ZQERR_OUT_OF_MEMORY;
  }
  int rc =
      transpose_csc(n, n, f->colbeg, f->rowind, withvalues ? f->val : nullptr, tbeg, tind, tval);
  // The factor is overwritten only after the whole transpose has succeeded; on failure it is still
  // in its old state.
  if (rc == 0) {
    std::memcpy(f->colbeg, tbeg, sizeof(int) * (n + 1));
    std::memcpy(f->rowind, tind, sizeof(int) * nnz);
    if (withvalues) std::memcpy(f->val, tval, sizeof(double) * nnz);
  }
  std::free(tbeg);
  std::free(tind);
  std::free(tval);
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle
int DenseVector_Initialize(DenseVector *v) {
  // Sets the fields without freeing anything: meant for a raw record or one whose array has
  // already been released. Resize reads n and val, so this has to come first.
  v->n = 0;
  v->nreserved = 0;
  v->val = nullptr;
  return 0;
}

// On failure the vector is left empty rather than at its old size, so the caller loses the old
// contents as well.
int DenseVector_Resize(DenseVector *v, int n) {
  if (n != v->n) {
    if (int rc = realloc_dbl(v->val, n)) {
      DenseVector_Delete(v);
      return rc;
    }
  }
  v->n = n;
  return 0;
}

void DenseVector_Delete(DenseVector *v) {
  free_array(v->val);
  DenseVector_Initialize(v);
}

int SparseVector_Initialize(SparseVector *v) {
  v->maxnz = v->nz = 0;
  v->idx = nullptr;
  v->val = nullptr;
  return 0;
}

// Sets the capacity only. The number of entries in use, nz, is left to the caller, also when the
// arrays shrink.
int SparseVector_Resize(SparseVector *v, int m) {
  if (m != v->maxnz) {
    if (realloc_dbl(v->val, m) || realloc_int(v->idx, m)) {
      SparseVector_Delete(v);
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  v->maxnz = m;
  return 0;
}

void SparseVector_Delete(SparseVector *v) {
  free_array(v->idx);
  free_array(v->val);
  SparseVector_Initialize(v);
}

// Releases the arrays and the record itself, so the record must come from malloc or calloc; one on
// the stack or inside another record takes Delete instead. A null argument or a null record is
// accepted, and the caller's pointer is cleared.
int SparseVector_Free(SparseVector **v) {
  if (v && *v) {
    SparseVector_Delete(*v);
    std::free(*v);
    *v = nullptr;
  }
  return 0;
}

int SparseMatrix_Initialize(SparseMatrix *a) {
  a->maxcol = a->maxnz = a->nrow = a->ncol = a->nnz = 0;
  a->colbeg = a->rowind = nullptr;
  a->val = nullptr;
  return 0;
}

// Gives the matrix room for nz entries, or dense storage when nz is negative. In the compressed
// case neither nnz nor the contents of colbeg are set, so the caller fills both. If an allocation
// fails the matrix is emptied.
int SparseMatrix_Resize(SparseMatrix *a, int nrow, int ncol, int nz) {
  if (nz < 0) {
    const long total = static_cast<long>(nrow) * ncol;
    if (realloc_dbl(a->val, total)) {
      SparseMatrix_Delete(a);
      return ZQERR_OUT_OF_MEMORY;
    }
    // The negative nz is stored as nnz and from then on marks the matrix as dense: Dump reads -1
    // as full columns and other negative values as a packed upper triangle. Room for all nrow x
    // ncol values is taken in either case, and colbeg and rowind are left alone.
    a->nnz = nz;
    a->maxnz = static_cast<int>(total);
    a->nrow = nrow;
    a->ncol = ncol;
    return 0;
  }
  if (realloc_int(a->colbeg, static_cast<long>(ncol) + 1)) {
    SparseMatrix_Delete(a);
    return ZQERR_OUT_OF_MEMORY;
  }
  if (nz != a->maxnz) {
    if (realloc_dbl(a->val, nz) || realloc_int(a->rowind, nz)) {
      SparseMatrix_Delete(a);
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  a->maxnz = nz;
  // Here maxcol is the length of colbeg, one more than the number of columns; in
  // SparseFactor_Resize it is the number of columns itself.
  a->maxcol = ncol + 1;
  a->nrow = nrow;
  a->ncol = ncol;
  return 0;
}

void SparseMatrix_Delete(SparseMatrix *a) {
  free_array(a->colbeg);
  free_array(a->rowind);
  free_array(a->val);
  SparseMatrix_Initialize(a);
}

int SparseMatrix_Free(SparseMatrix **a) {
  if (a && *a) {
    SparseMatrix_Delete(*a);
    std::free(*a);
    *a = nullptr;
  }
  return 0;
}

// firstdense starts at -1, so memory cleared by calloc is not yet an initialized factor.
int SparseFactor_Initialize(SparseFactor *f) {
  f->maxcol = f->maxnz = f->n = f->nnz = 0;
  f->firstdense = -1;
  f->colbeg = f->rowind = nullptr;
  f->val = nullptr;
  f->tiny = f->perm = f->iperm = nullptr;
  f->work = nullptr;
  f->iwork = nullptr;
  return 0;
}

// Sizes a factor for n columns and nz entries, or for dense storage when nz is -1 (full square) or
// -2 (packed triangle). For n = 4 these take 16 and 10 values. In the compressed case n itself is
// not stored, and work and iwork are not allocated in either case, so the caller provides them.
int SparseFactor_Resize(SparseFactor *f, int withvalues, int n, int nz) {
  if (nz < 0) {
    long total;
    if (nz == -1)
      total = static_cast<long>(n) * n;
    else if (nz == -2)
      total = static_cast<long>(n) * (n + 1) / 2;
    else {
      // Other negative sizes have no storage layout; the factor is emptied before the error is
      // returned.
      SparseFactor_Delete(f);
      return ZQERR_INTERNAL_ERROR;
    }
    if (realloc_dbl(f->val, total)) {
      SparseFactor_Delete(f);
      return ZQERR_OUT_OF_MEMORY;
    }
    f->nnz = nz;
    f->n = n;
    f->maxnz = static_cast<int>(total);
    return 0;
  }
  // The arrays with one place per column are touched only when the column count changes, so a
  // resize for nz alone keeps the permutations and the tiny marks.
  if (n != f->maxcol) {
    if (realloc_int(f->colbeg, static_cast<long>(n) + 1) || realloc_int(f->perm, n) ||
        realloc_int(f->iperm, n) || realloc_int(f->tiny, n)) {
      SparseFactor_Delete(f);
      return ZQERR_OUT_OF_MEMORY;
    }
    if (n > 0) std::memset(f->tiny, 0, sizeof(int) * n);
  }
  if (nz == 0) {
    free_array(f->rowind);
    free_array(f->val);
    f->maxnz = f->nnz = 0;
  } else if (nz != f->maxnz) {
    if (realloc_int(f->rowind, nz) || (withvalues && realloc_dbl(f->val, nz))) {
      SparseFactor_Delete(f);
      return ZQERR_OUT_OF_MEMORY;
    }
    // When the arrays shrink, the count of entries in use is cut to the new capacity.
    if (f->nnz > nz) f->nnz = nz;
  } else if (withvalues && !f->val) {
    if (ZQ_CALLOC(DoubleMalloc, &f->val, nz)) {
      SparseFactor_Delete(f);
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  f->maxnz = nz;
  f->maxcol = n;
  return 0;
}

void SparseFactor_Delete(SparseFactor *f) {
  free_array(f->colbeg);
  free_array(f->rowind);
  free_array(f->val);
  free_array(f->tiny);
  free_array(f->perm);
  free_array(f->iperm);
  free_array(f->work);
  free_array(f->iwork);
  SparseFactor_Initialize(f);
}

int SparseFactor_Free(SparseFactor **f) {
  if (f && *f) {
    SparseFactor_Delete(*f);
    std::free(*f);
    *f = nullptr;
  }
  return 0;
}

int SparseQMatrix_Initialize(SparseQMatrix *q) {
  q->maxnz = q->dim = q->nnz = 0;
  q->row = q->col = nullptr;
  q->val = nullptr;
  return 0;
}

int SparseQMatrix_Resize(SparseQMatrix *q, int m) {
  // The first allocation uses the zeroing allocators, later ones resize the existing arrays; new
  // places should not be relied on to be zero after a regrowth.
  if (q->maxnz == 0) {
    if (ZQ_CALLOC(DoubleCalloc, &q->val, m) || ZQ_CALLOC(IntCalloc, &q->row, m) ||
        ZQ_CALLOC(IntCalloc, &q->col, m)) {
      SparseQMatrix_Delete(q);
      return ZQERR_OUT_OF_MEMORY;
    }
  } else if (m != q->maxnz) {
    if (realloc_dbl(q->val, m) || realloc_int(q->row, m) || realloc_int(q->col, m)) {
      SparseQMatrix_Delete(q);
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  q->maxnz = m;
  return 0;
}

int SparseQMatrix_Delete(SparseQMatrix *q) {
  if (!q) return 0;
  free_array(q->row);
  free_array(q->col);
  free_array(q->val);
  SparseQMatrix_Initialize(q);
  return 0;
}

int SparseQMatrix_Free(SparseQMatrix **q) {
  if (q && *q) {
    SparseQMatrix_Delete(*q);
    std::free(*q);
    *q = nullptr;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Transposes
int SparseMatrix_Transpose(const SparseMatrix *a, SparseMatrix *t) {
  // An empty matrix returns success with t untouched, so t then still has its earlier contents and
  // shape.
  if (a->nnz == 0) return 0;
  // The arrays of t are sized by a->nnz, while the transpose writes colbeg[ncol] entries; the two
  // must agree.
  if (int rc = SparseMatrix_Resize(t, a->ncol, a->nrow, a->nnz)) return rc;
  if (int rc = transpose_csc(a->nrow, a->ncol, a->colbeg, a->rowind, a->val, t->colbeg, t->rowind,
                             t->val)) {
    SparseMatrix_Delete(t);
    return rc;
  }
  t->nrow = a->ncol;
  t->ncol = a->nrow;
  t->nnz = a->nnz;
  return 0;
}

int SparseMatrix_SelfTranspose(SparseMatrix *a) {
  if (a->nnz <= 0) return 0;
  const int nnz = a->colbeg[a->ncol];
  int *tbeg = nullptr, *tind = nullptr;
  double *tval = nullptr;
  if (ZQ_CALLOC(IntMalloc, &tbeg, a->nrow + 1) || ZQ_CALLOC(IntMalloc, &tind, nnz) ||
      ZQ_CALLOC(DoubleMalloc, &tval, nnz)) {
    std::free(tbeg);
    std::free(tind);
    return ZQERR_OUT_OF_MEMORY;
  }
  if (transpose_csc(a->nrow, a->ncol, a->colbeg, a->rowind, a->val, tbeg, tind, tval)) {
    std::free(tbeg);
    std::free(tind);
    std::free(tval);
    return ZQERR_OUT_OF_MEMORY;
  }
  // colbeg is replaced, not copied into, because its length changes from ncol + 1 to nrow + 1. The
  // other two arrays keep their length and their spare capacity, so the results are copied back
  // into them.
  std::free(a->colbeg);
  a->colbeg = tbeg;
  std::memcpy(a->rowind, tind, sizeof(int) * nnz);
  std::memcpy(a->val, tval, sizeof(double) * nnz);
  std::free(tind);
  std::free(tval);
  const int r = a->nrow;
  a->nrow = a->ncol;
  a->ncol = r;
  a->maxcol = a->ncol + 1;
  return 0;
}

// Only the pattern is transposed. The values stay in their old places and no longer belong to the
// row indices beside them, so they have to be computed anew.
int SparseFactor_SelfTransposeStructure(SparseFactor *f) {
  if (f->nnz == 0) return 0;
  return factor_self_transpose(f, false);
}

int SparseFactor_SelfTranspose(SparseFactor *f) {
  if (f->nnz == 0) return 0;
  return factor_self_transpose(f, true);
}

// Returns a new factor owned by the caller, to be released with SparseFactor_Free. Null stands
// both for an empty factor and for lack of memory. The result carries no permutation, and for a
// lower triangular factor the diagonal comes last in each column, so the products below, which
// expect it first and use perm, do not apply to it.
SparseFactor *SparseFactor_Transpose(const SparseFactor *f) {
  if (f->nnz == 0) return nullptr;
  SparseFactor *t = static_cast<SparseFactor *>(std::calloc(1, sizeof(SparseFactor)));
  if (!t) return nullptr;
  SparseFactor_Initialize(t);
  const int n = f->n, nnz = f->colbeg[n];
  if (ZQ_CALLOC(IntMalloc, &t->colbeg, n + 1) || ZQ_CALLOC(IntMalloc, &t->rowind, nnz) ||
      ZQ_CALLOC(DoubleMalloc, &t->val, nnz) ||
      transpose_csc(n, n, f->colbeg, f->rowind, f->val, t->colbeg, t->rowind, t->val)) {
    SparseFactor_Free(&t);
    return nullptr;
  }
  t->n = f->n;
  t->nnz = f->nnz;
  t->maxnz = f->maxnz;
  t->maxcol = f->maxcol;
  return t;
}

// ---------------------------------------------------------------------------
// Products
int SparseMatrix_TimesDensearray(const SparseMatrix *a, const double *x, double *y) {
  // y is cleared before x is read, so the two arrays must not overlap.
  for (int i = 0; i < a->nrow; ++i) y[i] = 0.0;
  for (int j = 0; j < a->ncol; ++j) {
    const double xj = x[j];
    for (int k = a->colbeg[j]; k < a->colbeg[j + 1]; ++k) y[a->rowind[k]] += a->val[k] * xj;
  }
  return 0;
}

int SparseMatrix_TransposeTimesDensearray(const SparseMatrix *a, const double *x, double *y) {
  for (int j = 0; j < a->ncol; ++j) {
    double s = 0.0;
    // Each column gives one inner product, so y has ncol entries and x has nrow.
    for (int k = a->colbeg[j]; k < a->colbeg[j + 1]; ++k) s += a->val[k] * x[a->rowind[k]];
    y[j] = s;
  }
  return 0;
}

int SparseMatrix_TimesSparseVector(const SparseMatrix *a, const SparseVector *v, double *y) {
  for (int i = 0; i < a->nrow; ++i) y[i] = 0.0;
  // Only the columns named in v are visited; an index listed twice contributes twice.
  for (int e = 0; e < v->nz; ++e) {
    const int j = v->idx[e];
    const double vj = v->val[e];
    for (int k = a->colbeg[j]; k < a->colbeg[j + 1]; ++k) y[a->rowind[k]] += a->val[k] * vj;
  }
  return 0;
}

// Builds the product column by column: column j of the result is the sum of the columns k of a,
// each scaled by b(k, j), gathered in the dense array acc. Needs a->ncol to match b->nrow. The
// caller owns the result; null means that memory ran out.
SparseMatrix *SparseMatrix_TimesSparseMatrix(const SparseMatrix *a, const SparseMatrix *b) {
  SparseMatrix *c = static_cast<SparseMatrix *>(std::calloc(1, sizeof(SparseMatrix)));
  if (!c) return nullptr;
  SparseMatrix_Initialize(c);
  const int grow = a->nnz + b->nnz;
  int room = 2 * grow;
  double *acc = nullptr;
  if (SparseMatrix_Resize(c, a->nrow, b->ncol, room) || ZQ_CALLOC(DoubleCalloc, &acc, a->nrow)) {
    SparseMatrix_Free(&c);
    return nullptr;
  }
  int nz = 0;
  c->colbeg[0] = 0;
  for (int j = 0; j < b->ncol; ++j) {
    // Upper bound on the entries of this column: columns of a with 3 and 5 entries give 8,
    // although shared rows may leave fewer. Room is made for the bound, so the store below needs
    // no check.
    long need = 0;
    for (int e = b->colbeg[j]; e < b->colbeg[j + 1]; ++e) {
      const int k = b->rowind[e];
      const double bkj = b->val[e];
      need += a->colbeg[k + 1] - a->colbeg[k];
      for (int p = a->colbeg[k]; p < a->colbeg[k + 1]; ++p) acc[a->rowind[p]] += a->val[p] * bkj;
    }
    while (nz + need > room) {
      // The step is at least 1, otherwise the loop could not end.
      room += grow > 0 ? grow : 1;
      if (realloc_int(c->rowind, room) || realloc_dbl(c->val, room)) {
        std::free(acc);
        SparseMatrix_Free(&c);
        return nullptr;
      }
      c->maxnz = room;
    }
    // Scanning all rows costs nrow steps per column but yields rising row indices, and it resets
    // acc to zero for the next column. Sums that cancel to exactly zero are dropped.
    for (int i = 0; i < a->nrow; ++i) {
      if (acc[i] != 0.0 || std::isnan(acc[i])) {
        c->rowind[nz] = i;
        c->val[nz++] = acc[i];
        acc[i] = 0.0;
      }
    }
    c->colbeg[j + 1] = nz;
  }
  std::free(acc);
  c->nnz = nz;
  if (nz > 0 && nz != c->maxnz) {
    if (realloc_int(c->rowind, nz) || realloc_dbl(c->val, nz)) {
      SparseMatrix_Free(&c);
      return nullptr;
    }
    c->maxnz = nz;
  }
  return c;
}

// The first entry of each column is its pivot D, the others are the entries of a unit lower
// triangular L, so this computes L sqrt(D) x with the rows put back in their original places by
// perm. With pivot 4 and x[k] = 3, t is 6, and an entry 0.5 below it adds 3. Pivots must not be
// negative, and x and y must not overlap.
int SparseFactor_TimesDensearray(const SparseFactor *f, const double *x, double *y) {
  const int n = f->n;
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  for (int k = 0; k < n; ++k) {
    const int p = f->colbeg[k];
    const double t = std::sqrt(f->val[p]) * x[k];
    y[f->perm[k]] += t;
    for (int q = p + 1; q < f->colbeg[k + 1]; ++q) y[f->perm[f->rowind[q]]] += f->val[q] * t;
  }
  return 0;
}

int SparseFactor_TimesDensearray2(SparseFactor *f, const double *x, double *y) {
  const int n = f->n;
  // Brings x from the original order into pivot order. work must already hold n places. As x is
  // fully copied before y is written, both may be the same array here.
  for (int k = 0; k < n; ++k) f->work[k] = x[f->perm[k]];
  return SparseFactor_TimesDensearray(f, f->work, y);
}

// Forms the lower triangle, diagonal included, of L D L' in pivot order; perm is not applied.
// Column j of the transpose t lists the nonzeros of row j of L, that is, the columns k of f that
// contribute to column j of the product.
SparseMatrix *SparseFactor_TimesSelfTranspose(const SparseFactor *f) {
  const int n = f->n;
  SparseFactor *t = SparseFactor_Transpose(f);
  if (!t) return nullptr;
  SparseMatrix *c = static_cast<SparseMatrix *>(std::calloc(1, sizeof(SparseMatrix)));
  double *acc = nullptr;
  if (!c) {
    SparseFactor_Free(&t);
    return nullptr;
  }
  SparseMatrix_Initialize(c);
  const int nnzf = f->colbeg[n];
  int room = 4 * nnzf;
  if (SparseMatrix_Resize(c, n, n, room) || ZQ_CALLOC(DoubleCalloc, &acc, n)) {
    SparseFactor_Free(&t);
    SparseMatrix_Free(&c);
    return nullptr;
  }
  int nz = 0;
  c->colbeg[0] = 0;
  for (int j = 0; j < n; ++j) {
    long need = 0;
    for (int e = t->colbeg[j]; e < t->colbeg[j + 1]; ++e) {
      const int k = t->rowind[e];
      need += f->colbeg[k + 1] - f->colbeg[k];
    }
    while (nz + need > room) {
      room += 2 * nnzf;
      if (realloc_int(c->rowind, room) || realloc_dbl(c->val, room)) {
        std::free(acc);
        SparseFactor_Free(&t);
        SparseMatrix_Free(&c);
        return nullptr;
      }
      c->maxnz = room;
    }
    for (int e = t->colbeg[j]; e < t->colbeg[j + 1]; ++e) {
      const int k = t->rowind[e];
      const int p = f->colbeg[k];
      // The pivot is stored where the unit diagonal of L would be, so it is read apart and the
      // loops over the entries below it start at p + 1.
      const double dk = f->val[p];
      // In column j itself the diagonal of L is 1, so the entries are scaled by the pivot alone;
      // an earlier column k also needs the factor L(j, k). With pivot 4 and L(j, k) = 0.5, column
      // k adds 0.5 * 4 * 0.5 = 1 to the diagonal.
      if (k == j) {
        const double sd = std::sqrt(dk);
        acc[j] += sd * sd;
        for (int q = p + 1; q < f->colbeg[k + 1]; ++q) acc[f->rowind[q]] += f->val[q] * dk;
      } else {
        const double ljk = t->val[e];
        for (int q = p + 1; q < f->colbeg[k + 1]; ++q)
          if (f->rowind[q] >= j) acc[f->rowind[q]] += f->val[q] * dk * ljk;
      }
    }
    // Nothing above row j has been added to acc, so starting at j is enough to clear it for the
    // next column.
    for (int i = j; i < n; ++i)
      if (acc[i] != 0.0 || std::isnan(acc[i])) {
        c->rowind[nz] = i;
        c->val[nz++] = acc[i];
        acc[i] = 0.0;
      }
    c->colbeg[j + 1] = nz;
  }
  std::free(acc);
  SparseFactor_Free(&t);
  c->nnz = nz;
  return c;
}

// ---------------------------------------------------------------------------
// Inner products and column access
int InnerProductDensearrays(const double *a, const double *b, int n, double *s) {
  double r = 0.0;
  for (int i = 0; i < n; ++i) r += a[i] * b[i];
  *s = r;
  return 0;
}

int InnerProductSparseVectorDenseArray(const SparseVector *v, const double *x, double *s) {
  double r = 0.0;
  for (int k = 0; k < v->nz; ++k) r += v->val[k] * x[v->idx[k]];
  *s = r;
  return 0;
}

// Here x is packed like v: its k-th value pairs with the k-th entry. For indices 2 and 5 this
// reads x[0] and x[1], where the dense version reads x[2] and x[5].
int InnerProductSparseVectorCompactArray(const SparseVector *v, const double *x, double *s) {
  double r = 0.0;
  for (int k = 0; k < v->nz; ++k) r += v->val[k] * x[k];
  *s = r;
  return 0;
}

// Gives access to column j without copying and returns its entry count. The pointers lead into the
// matrix's own arrays, so they hold only until it is resized, transposed in place or deleted, and
// writing through them changes the matrix.
int SparseMatrix_datacol(void *owner, int j, int **ind, double **val) {
  SparseMatrix *a = static_cast<SparseMatrix *>(owner);
  const int p = a->colbeg[j];
  *ind = a->rowind + p;
  *val = a->val + p;
  return a->colbeg[j + 1] - p;
}

// ---------------------------------------------------------------------------
// Dumps
namespace {
int print_image(const char *title, int nrow, int ncol, const double *img) {
  std::printf("%s\n", title ? title : "");
  std::fflush(stdout);
  for (int i = 0; i < nrow; ++i) {
    // The image is stored by rows, unlike the column order of the records.
    for (int j = 0; j < ncol; ++j) std::printf("%15.7f ", img[static_cast<long>(i) * ncol + j]);
    std::printf("\n");
  }
  std::fflush(stdout);
  return 0;
}
}  // namespace

// Expands the matrix into a dense image and prints it. A repeated entry shows its last value,
// whereas the products add repeats up.
int SparseMatrix_Dump(const SparseMatrix *a, const char *title) {
  double *img = nullptr;
  const long total = static_cast<long>(a->nrow) * a->ncol;
  if (total > 0 && ZQ_CALLOC(DoubleCalloc, &img, total)) return ZQERR_OUT_OF_MEMORY;
  if (a->nnz >= 0) {
    for (int j = 0; j < a->ncol; ++j)
      for (int k = a->colbeg[j]; k < a->colbeg[j + 1]; ++k)
        img[static_cast<long>(a->rowind[k]) * a->ncol + j] = a->val[k];
  } else {
    for (int j = 0; j < a->ncol; ++j)
      for (int i = 0; i <= j && i < a->nrow; ++i) {
        // For row 1 of column 2 in a matrix of 3 columns, full storage gives position 1 + 2 * 3 =
        // 7 and packed storage 1 + 3 = 4. Only the upper triangle is read; the rest prints as
        // zero.
        const long pos = a->nnz == -1 ? i + static_cast<long>(j) * a->ncol
                                      : i + static_cast<long>(j) * (j + 1) / 2;
        img[static_cast<long>(i) * a->ncol + j] = a->val[pos];
      }
  }
  print_image(title, a->nrow, a->ncol, img);
  std::free(img);
  return 0;
}

// Prints a compressed factor as L sqrt(D) in pivot order: a pivot of 4 appears as 2 and an entry
// 0.5 below it as 1. Dense storage is printed as it stands, upper triangle only.
int SparseFactor_Dump(const SparseFactor *f, const char *title) {
  const int n = f->n;
  double *img = nullptr;
  if (n > 0 && ZQ_CALLOC(DoubleCalloc, &img, static_cast<long>(n) * n)) return ZQERR_OUT_OF_MEMORY;
  if (f->nnz >= 0) {
    for (int j = 0; j < n; ++j) {
      const int p = f->colbeg[j];
      const double sd = std::sqrt(f->val[p]);
      img[static_cast<long>(j) * n + j] = sd;
      for (int q = p + 1; q < f->colbeg[j + 1]; ++q)
        img[static_cast<long>(f->rowind[q]) * n + j] = f->val[q] * sd;
    }
  } else {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) {
        const long pos =
            f->nnz == -1 ? i + static_cast<long>(j) * n : i + static_cast<long>(j) * (j + 1) / 2;
        img[static_cast<long>(i) * n + j] = f->val[pos];
      }
  }
  print_image(title, n, n, img);
  std::free(img);
  return 0;
}
