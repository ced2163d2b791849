// Sparse matrix object of the sparse factorisation code: construction with
// checks, empty-row/column sub-matrix, one-triangle completion, sums, the
// pattern of A A' and the dense-column scan.
#include "linalg/xsf_spmat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linalg/xsf_kernels.h"

namespace {

// Builds a matrix record from 0-based compressed columns, derives its 1-based and row-wise copies,
// and rejects input it cannot use. xsf_spmat_new is the hub: the sums and the sub-matrix gather
// entries in vectors and hand them to it, so its checks apply to their results, while it calls
// them itself for input with empty rows and columns or with a single triangle. Failures are
// reported as codes through an optional status pointer, and zqi_map_xsf_err turns these into
// library errors. The A A' pattern and the dense-column scan work on a finished record, which
// xsf_spmat_dispose releases.
constexpr double kEps = 2.220446049250313e-16;

// A request for zero elements still allocates one, so a null result means out of memory and not an
// empty array. The contents are uninitialised.
template <class T>
T *alloc_n(long n) {
  return static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
}

// Zeroed memory makes the pointers null and the counters 0, which lets xsf_spmat_dispose release a
// record that was only partly filled.
xsf_spmat *new_record() { return static_cast<xsf_spmat *>(std::calloc(1, sizeof(xsf_spmat))); }

// Releases the arrays but not the record, the nested matrices, the model or the environment;
// xsf_spmat_dispose handles those. Any new array field has to be added here.
void free_arrays(xsf_spmat *a) {
  int **iarrays[] = {&a->col_beg1,      &a->row_beg1,      &a->col_end1,        &a->row_end1,
                     &a->row_ind1,      &a->col_ind1,      &a->col_ptr0,        &a->row_ind0,
                     &a->row_ptr0,      &a->col_ind0,      &a->cperm,           &a->rperm,
                     &a->to_parent_row, &a->to_parent_col, &a->from_parent_row, &a->from_parent_col,
                     &a->col_flags};
  for (int **p : iarrays) {
    std::free(*p);
    *p = nullptr;
  }
  std::free(a->values);
  std::free(a->row_values);
  a->values = a->row_values = nullptr;
}

void set_status(int *status, int code) {
  if (status) *status = code;
}

}  // namespace

// Two codes share a target: 10007 and 10010 both become ZQERR_LDL_INVALID_DIM. Anything not
// listed, including XSF_ERR_INTERNAL (10000), ends in the default.
int zqi_map_xsf_err(int code) {
  switch (code) {
    case 0:
      return 0;
    case 10001:
      return ZQERR_OUT_OF_MEMORY;
    case 10002:
      return ZQERR_LDL_FACTORIZATION;
    case 10003:
      return ZQERR_LDL_EMPTY_COLUMN;
    case 10004:
      return ZQERR_LDL_BAD_MATRIX_DATA;
    case 10005:
      return ZQERR_ILLEGAL_NULL_POINTER;
    case 10006:
      return ZQERR_CANNOT_OPEN_FILE;
    case 10007:
      return ZQERR_LDL_INVALID_DIM;
    case 10008:
      return ZQERR_LDL_EMPTY_MATRIX;
    case 10009:
      return ZQERR_LDL_MATRIX_NOTSYM;
    case 10010:
      return ZQERR_LDL_INVALID_DIM;
    case 10011:
      return ZQERR_LDL_ZERO_DIAG;
    case 10012:
      return ZQERR_LDL_INVALID_PERM;
    case 10013:
      return ZQERR_LDL_DUPELEM;
    case 10014:
      return ZQERR_LDL_RANK;
    case 10015:
      return ZQERR_ERROR_IN_INPUT;
    default:
      return ZQERR_INTERNAL_ERROR;
  }
}

// Needs n >= 1, since the total comes from end1[n - 1], and vectors stored one after another
// without gaps, since only the begins are converted. The last 1-based inclusive end equals the
// 0-based exclusive end, so it is copied without subtracting 1.
void xsf_spmat_make_zerobased(const int *beg1, const int *end1, const int *ind1, int n, int *ptr0,
                              int *ind0) {
  for (int i = 0; i < n; ++i) ptr0[i] = beg1[i] - 1;
  ptr0[n] = end1[n - 1];
  for (int k = 0; k < ptr0[n]; ++k) ind0[k] = ind1[k] - 1;
}

// Arrays already present are reused, so calling this again refreshes the row form from the column
// form. After a failure the arrays obtained so far stay in the record for xsf_spmat_dispose to
// release.
int xsf_spmat_build_rowwise(xsf_spmat *a) {
  const int m = a->nrows, n = a->ncols, nnz = a->nnz;
  if (!a->row_beg1) a->row_beg1 = alloc_n<int>(m + 1);
  if (!a->row_end1) a->row_end1 = alloc_n<int>(m);
  if (!a->col_ind1) a->col_ind1 = alloc_n<int>(nnz);
  if (!a->row_values) a->row_values = alloc_n<double>(nnz);
  if (!a->row_ptr0) a->row_ptr0 = alloc_n<int>(m + 1);
  if (!a->col_ind0) a->col_ind0 = alloc_n<int>(nnz);
  if (!a->row_beg1 || !a->row_end1 || !a->col_ind1 || !a->row_values || !a->row_ptr0 ||
      !a->col_ind0)
    return XSF_ERR_MEMORY;
  TransposeSparseRealMatrix(a->values, a->col_beg1, a->col_end1, a->row_ind1, a->row_values,
                            a->row_beg1, a->row_end1, a->col_ind1, &m, &n);
  xsf_spmat_make_zerobased(a->row_beg1, a->row_end1, a->col_ind1, m, a->row_ptr0, a->col_ind0);
  return 0;
}

// The inputs are copied, so the caller keeps its arrays. Row indices must lie in 0..nrows-1
// because they index the work array, and col_pointer must start at 0 because col_pointer[ncols] is
// taken as the number of entries.
xsf_spmat *xsf_spmat_new(int nrows, int ncols, const int *row_index, const int *col_pointer,
                         const double *values, int *status) {
  if (!row_index || !col_pointer || !values) {
    set_status(status, XSF_ERR_NULL);
    return nullptr;
  }
  if (nrows < 1 || ncols < 1) {
    set_status(status, XSF_ERR_DIMENSION);
    return nullptr;
  }
  // Used twice: first as one mark per row for the duplicate test, later as ncols column marks
  // followed by nrows row marks. Both uses rely on it being all zero at the start.
  int *work = static_cast<int *>(std::calloc(static_cast<size_t>(nrows) + ncols, sizeof(int)));
  if (!work) {
    set_status(status, XSF_ERR_MEMORY);
    return nullptr;
  }
  for (int j = 0; j < ncols; ++j) {
    int dup = 0;
    for (int k = col_pointer[j]; k < col_pointer[j + 1]; ++k) {
      if (work[row_index[k]]) dup = 1;
      work[row_index[k]] = 1;
    }
    // Clears just the rows this column touched, so the duplicate test costs time in proportion to
    // the entries and not to nrows * ncols.
    for (int k = col_pointer[j]; k < col_pointer[j + 1]; ++k) work[row_index[k]] = 0;
    if (dup) {
      std::free(work);
      set_status(status, XSF_ERR_DUPLICATE);
      return nullptr;
    }
  }
  xsf_spmat *a = new_record();
  // Common exit for failures once the record has been requested. It also works when a is null,
  // because xsf_spmat_dispose ignores a null record.
  auto fail = [&](int code) -> xsf_spmat * {
    std::free(work);
    xsf_spmat_dispose(&a);
    set_status(status, code);
    return nullptr;
  };
  if (!a) return fail(XSF_ERR_MEMORY);
  const int nnz = col_pointer[ncols];
  a->nrows = nrows;
  a->ncols = ncols;
  a->nnz = nnz;
  a->col_ptr0 = alloc_n<int>(ncols + 1);
  a->row_ind0 = alloc_n<int>(nnz);
  a->values = alloc_n<double>(nnz);
  a->col_beg1 = alloc_n<int>(ncols + 1);
  a->col_end1 = alloc_n<int>(ncols);
  a->row_ind1 = alloc_n<int>(nnz);
  a->col_flags = static_cast<int *>(std::calloc(static_cast<size_t>(ncols) + 1, sizeof(int)));
  if (!a->col_ptr0 || !a->row_ind0 || !a->values || !a->col_beg1 || !a->col_end1 || !a->row_ind1 ||
      !a->col_flags)
    return fail(XSF_ERR_MEMORY);
  std::memcpy(a->col_ptr0, col_pointer, sizeof(int) * (ncols + 1));
  if (nnz > 0) {
    std::memcpy(a->row_ind0, row_index, sizeof(int) * nnz);
    std::memcpy(a->values, values, sizeof(double) * nnz);
  }
  // A column at 0-based positions 3 to 5 has pointers 3 and 6 and becomes col_beg1 = 4, col_end1 =
  // 6. An empty column gets an end one below its begin.
  for (int j = 0; j <= ncols; ++j) a->col_beg1[j] = col_pointer[j] + 1;
  for (int j = 0; j < ncols; ++j) a->col_end1[j] = col_pointer[j + 1];
  for (int k = 0; k < nnz; ++k) a->row_ind1[k] = row_index[k] + 1;
  // Has to follow the loops above, because the transposition reads the 1-based column arrays.
  if (xsf_spmat_build_rowwise(a)) return fail(XSF_ERR_MEMORY);

  // From here work changes its role. The duplicate test left it zeroed, so -1 marks exactly the
  // empty columns and rows.
  int *col_mark = work, *row_mark = work + ncols;
  for (int j = 0; j < ncols; ++j) {
    if (col_pointer[j + 1] == col_pointer[j]) {
      a->n_empty_cols++;
      col_mark[j] = -1;
    }
    for (int k = col_pointer[j]; k < col_pointer[j + 1]; ++k) {
      if (row_index[k] < j)
        a->n_upper++;
      else if (row_index[k] > j)
        a->n_lower++;
      else
        a->n_diag++;
    }
  }
  for (int i = 0; i < nrows; ++i)
    if (a->row_ptr0[i + 1] == a->row_ptr0[i]) {
      a->n_empty_rows++;
      row_mark[i] = -1;
    }
  // Tested before the mismatch below, so a 3 x 2 matrix without entries is reported as empty and
  // not as a dimension error.
  if (a->n_empty_rows == nrows || a->n_empty_cols == ncols || nnz == 0) return fail(XSF_ERR_EMPTY);
  // Compares the numbers of empty rows and empty columns, not nrows with ncols: a 3 x 5 matrix
  // with nothing empty passes.
  if (a->n_empty_rows != a->n_empty_cols) return fail(XSF_ERR_DIM_MISMATCH);
  if (a->n_empty_rows > 0) {
    int st = 0;
    a->sub = xsf_spmat_new_sub(a, row_mark, col_mark, &st);
    if (st) return fail(st);
  }
  // True when exactly one strict triangle has entries. A diagonal matrix has both counts 0, so the
  // two sides are equal and it is left as it is.
  if (nrows == ncols && ((a->n_lower == 0) != (a->n_upper == 0))) {
    // The row-wise arrays of A, read as columns, are A'. The view borrows them, so it must be
    // released with xsf_spmat_dispose_ptr; xsf_spmat_dispose would free arrays that a still owns.
    xsf_spmat *view = xsf_spmat_new_ptr(nrows, ncols, nnz);
    if (!view) return fail(XSF_ERR_MEMORY);
    view->values = a->row_values;
    view->col_ptr0 = a->row_ptr0;
    view->row_ind0 = a->col_ind0;
    int st = 0;
    xsf_spmat *sum = xsf_spmat_add(a, view, &st);
    xsf_spmat_dispose_ptr(&view);
    if (!sum) return fail(st ? st : XSF_ERR_MEMORY);
    // A + A' holds each diagonal entry twice: 4 on the diagonal has become 8 and is halved back to
    // 4. Off-diagonal entries come from one side only and need no correction.
    for (int j = 0; j < sum->ncols; ++j)
      for (int k = sum->col_ptr0[j]; k < sum->col_ptr0[j + 1]; ++k)
        if (sum->row_ind0[k] == j) sum->values[k] *= 0.5;
    // The row-wise values are a separate copy, so the same halving is repeated there to keep both
    // forms equal.
    for (int i = 0; i < sum->nrows; ++i)
      for (int k = sum->row_ptr0[i]; k < sum->row_ptr0[i + 1]; ++k)
        if (sum->col_ind0[k] == i) sum->row_values[k] *= 0.5;
    // The completed matrix takes the place of the input record. The view that borrowed from a is
    // already gone, so a can be released in full.
    xsf_spmat_dispose(&a);
    a = sum;
  }
  std::free(work);
  set_status(status, 0);
  return a;
}

// Returns null only when the record itself cannot be allocated. The arrays are uninitialised and
// the caller fills them.
xsf_spmat *xsf_spmat_alloc(int nrows, int ncols, int nnz) {
  xsf_spmat *a = new_record();
  if (!a) return nullptr;
  a->nrows = nrows;
  a->ncols = ncols;
  a->nnz = nnz;
  // Allocated in field order; the first failure leaves the rest null.
  if (!(a->col_beg1 = alloc_n<int>(ncols + 1))) return a;
  if (!(a->row_beg1 = alloc_n<int>(nrows + 1))) return a;
  if (!(a->col_end1 = alloc_n<int>(ncols))) return a;
  if (!(a->row_end1 = alloc_n<int>(nrows))) return a;
  if (!(a->row_ind1 = alloc_n<int>(nnz))) return a;
  if (!(a->col_ind1 = alloc_n<int>(nnz))) return a;
  if (!(a->values = alloc_n<double>(nnz))) return a;
  if (!(a->row_values = alloc_n<double>(nnz))) return a;
  if (!(a->col_ptr0 = alloc_n<int>(ncols + 1))) return a;
  if (!(a->row_ind0 = alloc_n<int>(nnz))) return a;
  if (!(a->row_ptr0 = alloc_n<int>(nrows + 1))) return a;
  // Being last, this field tells whether everything succeeded: it is non-null only if all the
  // earlier allocations worked.
  a->col_ind0 = alloc_n<int>(nnz);
  return a;
}

// Makes a record without arrays, for a caller that attaches borrowed ones.
xsf_spmat *xsf_spmat_new_ptr(int nrows, int ncols, int nnz) {
  xsf_spmat *a = new_record();
  if (!a) return nullptr;
  a->nrows = nrows;
  a->ncols = ncols;
  a->nnz = nnz;
  return a;
}

void xsf_spmat_dispose_ptr(xsf_spmat **handle) {
  if (!handle || !*handle) return;
  std::free(*handle);
  *handle = nullptr;
}

// Follows the nested matrices recursively and clears the caller's pointer, so a second call
// through the same handle does nothing.
void xsf_spmat_dispose(xsf_spmat **handle) {
  if (!handle || !*handle) return;
  xsf_spmat *a = *handle;
  xsf_spmat_dispose(&a->sub);
  xsf_spmat_dispose(&a->dense_part);
  xsf_spmat_dispose(&a->sparse_part);
  free_arrays(a);
  // A matrix read from an MPS file owns the model and environment it was
  // read into.
  if (a->model) ZQdeleteModel(&a->model);
  if (a->env) ZQdeleteEnv(&a->env);
  std::free(a);
  *handle = nullptr;
}

// Drops empty rows and columns and keeps index maps in both directions. The row marker argument is
// not needed: a row that no entry reaches simply keeps its -1 in from_row.
xsf_spmat *xsf_spmat_new_sub(const xsf_spmat *matrix, const int *, const int *col_empty,
                             int *status) {
  const int m = matrix->nrows, n = matrix->ncols;
  std::vector<int> to_row, to_col, from_row(m, -1), from_col(n), rows, ptr(1, 0);
  std::vector<double> vals;
  try {
    for (int k = 0; k < n; ++k) {
      if (col_empty[k] == -1 || matrix->col_ptr0[k + 1] == matrix->col_ptr0[k]) {
        // An empty parent column k is stored as -1 - k, so column 0 gives -1 and column 3 gives
        // -4. The value stays negative and still tells which column it was.
        from_col[k] = -1 - k;
        continue;
      }
      from_col[k] = static_cast<int>(to_col.size());
      to_col.push_back(k);
      for (int p = matrix->col_ptr0[k]; p < matrix->col_ptr0[k + 1]; ++p) {
        const int r = matrix->row_ind0[p];
        // Rows are numbered in the order their first entry is met, while columns keep their
        // relative order. If the first kept column lists rows 2 and 0, parent row 2 becomes row 0
        // and parent row 0 becomes row 1.
        if (from_row[r] < 0) {
          from_row[r] = static_cast<int>(to_row.size());
          to_row.push_back(r);
        }
        rows.push_back(from_row[r]);
        vals.push_back(matrix->values[p]);
      }
      ptr.push_back(static_cast<int>(rows.size()));
    }
  } catch (...) {
    set_status(status, XSF_ERR_MEMORY);
    return nullptr;
  }
  int st = 0;
  // Every kept row and column has at least one entry, so this nested call finds nothing empty and
  // builds no further sub-matrix.
  xsf_spmat *s = xsf_spmat_new(static_cast<int>(to_row.size()), static_cast<int>(to_col.size()),
                               rows.data(), ptr.data(), vals.data(), &st);
  if (!s) {
    set_status(status, st);
    return nullptr;
  }
  // The maps are attached after construction and belong to s, which releases them with its other
  // arrays.
  s->to_parent_row = alloc_n<int>(static_cast<long>(to_row.size()));
  s->to_parent_col = alloc_n<int>(static_cast<long>(to_col.size()));
  s->from_parent_row = alloc_n<int>(m);
  s->from_parent_col = alloc_n<int>(n);
  if (!s->to_parent_row || !s->to_parent_col || !s->from_parent_row || !s->from_parent_col) {
    xsf_spmat_dispose(&s);
    set_status(status, XSF_ERR_MEMORY);
    return nullptr;
  }
  std::copy(to_row.begin(), to_row.end(), s->to_parent_row);
  std::copy(to_col.begin(), to_col.end(), s->to_parent_col);
  std::copy(from_row.begin(), from_row.end(), s->from_parent_row);
  std::copy(from_col.begin(), from_col.end(), s->from_parent_col);
  set_status(status, 0);
  return s;
}

// Copies the columns whose flag equals value into target. Only the 1-based column arrays, the
// values and the dimensions are written, so the row-wise and 0-based arrays of target do not
// follow. The target must already have room for the selected columns and entries, plus one extra
// col_beg1 slot.
void xsf_spmat_make_sub(const xsf_spmat *matrix, xsf_spmat *target, const int *flags, int value) {
  int nc = 0, pos = 1;
  for (int k = 0; k < matrix->ncols; ++k) {
    if (flags[k] != value) continue;
    target->col_beg1[nc] = pos;
    // Turns the 1-based inclusive range into a 0-based half-open one: begin 4 and end 6 visit p =
    // 3, 4, 5.
    for (int p = matrix->col_beg1[k] - 1; p < matrix->col_end1[k]; ++p) {
      target->row_ind1[pos - 1] = matrix->row_ind1[p];
      target->values[pos - 1] = matrix->values[p];
      ++pos;
    }
    target->col_end1[nc] = pos - 1;
    ++nc;
  }
  target->col_beg1[nc] = pos;
  target->nrows = matrix->nrows;
  target->ncols = nc;
  target->nnz = pos - 1;
}

// Copies ncols entries. A buffer from an earlier load is reused, so reloading cannot run out of
// memory.
int xsf_spmat_load_cperm(xsf_spmat *matrix, const int *perm) {
  if (!matrix->cperm && !(matrix->cperm = alloc_n<int>(matrix->ncols))) return XSF_ERR_MEMORY;
  std::memcpy(matrix->cperm, perm, sizeof(int) * matrix->ncols);
  return 0;
}

int xsf_spmat_load_rperm(xsf_spmat *matrix, const int *perm) {
  if (!matrix->rperm && !(matrix->rperm = alloc_n<int>(matrix->nrows))) return XSF_ERR_MEMORY;
  std::memcpy(matrix->rperm, perm, sizeof(int) * matrix->nrows);
  return 0;
}

void xsf_spmat_free_cperm(xsf_spmat *matrix) {
  std::free(matrix->cperm);
  matrix->cperm = nullptr;
}

// The three size queries accept null and answer 0; the triangle counts, mode and sub queries below
// need a valid matrix.
int xsf_spmat_nrows(const xsf_spmat *a) { return a ? a->nrows : 0; }
int xsf_spmat_ncols(const xsf_spmat *a) { return a ? a->ncols : 0; }
int xsf_spmat_nnonz(const xsf_spmat *a) { return a ? a->nnz : 0; }
int xsf_spmat_trilnz(const xsf_spmat *a) { return a->n_lower; }
int xsf_spmat_triunz(const xsf_spmat *a) { return a->n_upper; }
int xsf_spmat_tridnz(const xsf_spmat *a) { return a->n_diag; }
int xsf_spmat_mode(const xsf_spmat *a) { return a->mode; }
// The result still belongs to a and must not be disposed of separately.
xsf_spmat *xsf_spmat_sub(const xsf_spmat *a) { return a->sub; }
double *xsf_spmat_model_dblptr(const xsf_spmat *) { return nullptr; }
int *xsf_spmat_model_intptr(const xsf_spmat *) { return nullptr; }

// ---------------------------------------------------------------------------
// Sums

xsf_spmat *xsf_spmat_add(const xsf_spmat *a, const xsf_spmat *b, int *status) {
  if (a->nrows != b->nrows || a->ncols != b->ncols) {
    set_status(status, XSF_ERR_DIM_MISMATCH);
    return nullptr;
  }
  // Only the 0-based column form of the operands is read, which is why a view carrying just those
  // arrays is enough as an operand.
  return xsf_spmat_add_sub(a->nrows, a->ncols, a->row_ind0, a->col_ptr0, a->values, a->nnz,
                           b->nrows, b->ncols, b->row_ind0, b->col_ptr0, b->values, b->nnz, status);
}

// Adds column by column with a dense accumulator: acc holds the sums by row, mark tells which rows
// are in use and list names them, so only touched rows are visited and reset. With a = {2: 1.0, 0:
// 3.0} and b = {0: -3.0, 1: 4.0}, list is 2, 0, 1; row 0 cancels, and the column becomes {1: 4.0,
// 2: 1.0}.
xsf_spmat *xsf_spmat_add_sub(int nrows, int ncols, const int *a_row_ind0, const int *a_col_ptr0,
                             const double *a_values, int a_nnz, int, int, const int *b_row_ind0,
                             const int *b_col_ptr0, const double *b_values, int b_nnz,
                             int *status) {
  std::vector<double> acc, vals;
  std::vector<int> mark, list, rows, ptr;
  std::vector<std::pair<int, double>> col;
  try {
    acc.assign(nrows, 0.0);
    mark.assign(nrows, 0);
    list.reserve(nrows);
    rows.reserve(static_cast<size_t>(a_nnz) + b_nnz);
    vals.reserve(static_cast<size_t>(a_nnz) + b_nnz);
    ptr.assign(static_cast<size_t>(ncols) + 1, 0);
    for (int j = 0; j < ncols; ++j) {
      list.clear();
      for (int p = a_col_ptr0[j]; p < a_col_ptr0[j + 1]; ++p) {
        const int r = a_row_ind0[p];
        acc[r] += a_values[p];
        if (!mark[r]) {
          mark[r] = 1;
          list.push_back(r);
        }
      }
      for (int p = b_col_ptr0[j]; p < b_col_ptr0[j + 1]; ++p) {
        const int r = b_row_ind0[p];
        acc[r] += b_values[p];
        if (!mark[r]) {
          mark[r] = 1;
          list.push_back(r);
        }
      }
      col.clear();
      for (int r : list) {
        const double v = acc[r];
        // Sums no larger than kEps in magnitude are dropped, so cancelled entries leave the
        // pattern. The bound is absolute and not relative to the operands.
        if (v > kEps || v < -kEps) col.emplace_back(r, v);
        // Must be reset whether or not the entry was kept, since the next column expects a zero
        // accumulator.
        acc[r] = 0.0;
        mark[r] = 0;
      }
      std::sort(col.begin(), col.end(),
                [](const auto &x, const auto &y) { return x.first < y.first; });
      for (auto &e : col) {
        rows.push_back(e.first);
        vals.push_back(e.second);
      }
      ptr[j + 1] = static_cast<int>(rows.size());
    }
  } catch (...) {
    set_status(status, XSF_ERR_MEMORY);
    return nullptr;
  }
  // Gives the vectors storage so that their data pointers are not null. The pointers in ptr remain
  // 0, so xsf_spmat_new reports an empty matrix instead of a null argument.
  if (rows.empty()) {
    rows.push_back(0);
    vals.push_back(0.0);
  }
  // The checks and the one-triangle completion of xsf_spmat_new apply to the sum as well.
  return xsf_spmat_new(nrows, ncols, rows.data(), ptr.data(), vals.data(), status);
}

// Forms alpha * a + beta * b. On entry mark must be -1 for every row, and it is -1 again on
// return, so one array serves many calls. Rows must be distinct within each operand, and the
// output needs room for a_len + b_len entries.
void xsf_spvec_add(int, int *mark, int a_len, const int *a_rows, const double *a_values, int b_len,
                   double alpha, double beta, const int *b_rows, const double *b_values,
                   int *out_len, int *out_rows, double *out_values) {
  int n = 0;
  // For the rows of b, mark holds the position in b, which gives the matching value without a
  // search.
  for (int i = 0; i < b_len; ++i) mark[b_rows[i]] = i;
  for (int i = 0; i < a_len; ++i) {
    const int r = a_rows[i];
    double v = alpha * a_values[i];
    if (mark[r] >= 0) {
      v += beta * b_values[mark[r]];
      // Shows that this entry of b is used up, so the second loop appends only rows found in b
      // alone. Rows 3, 1 in a and 1, 5 in b come out as 3, 1, 5, not sorted.
      mark[r] = -1;
    }
    out_rows[n] = r;
    out_values[n++] = v;
  }
  for (int i = 0; i < b_len; ++i) {
    const int r = b_rows[i];
    if (mark[r] >= 0) {
      out_rows[n] = r;
      out_values[n++] = beta * b_values[i];
      mark[r] = -1;
    }
  }
  *out_len = n;
}

// Unlike xsf_spmat_add it keeps entries that cancel to zero, and rows within a column stay
// unsorted.
xsf_spmat *xsf_spmat_add_scaled(const xsf_spmat *a, const xsf_spmat *b, double alpha, double beta,
                                int *status) {
  if (a->nrows != b->nrows || a->ncols != b->ncols) {
    set_status(status, XSF_ERR_DIM_MISMATCH);
    return nullptr;
  }
  std::vector<int> mark, rows, ptr;
  std::vector<double> vals;
  try {
    mark.assign(a->nrows, -1);
    // A column yields at most the entries of both operands, so this total is enough for writing in
    // place. The extra element keeps the data pointers non-null when both operands have no
    // entries.
    rows.resize(static_cast<size_t>(a->nnz) + b->nnz + 1);
    vals.resize(rows.size());
    ptr.assign(static_cast<size_t>(a->ncols) + 1, 0);
  } catch (...) {
    set_status(status, XSF_ERR_MEMORY);
    return nullptr;
  }
  for (int j = 0; j < a->ncols; ++j) {
    int len = 0;
    const int pa = a->col_ptr0[j], pb = b->col_ptr0[j];
    xsf_spvec_add(a->nrows, mark.data(), a->col_ptr0[j + 1] - pa, a->row_ind0 + pa, a->values + pa,
                  b->col_ptr0[j + 1] - pb, alpha, beta, b->row_ind0 + pb, b->values + pb, &len,
                  rows.data() + ptr[j], vals.data() + ptr[j]);
    ptr[j + 1] = ptr[j] + len;
  }
  return xsf_spmat_new(a->nrows, a->ncols, rows.data(), ptr.data(), vals.data(), status);
}

// ---------------------------------------------------------------------------
// Pattern of A A'

xsf_spmat *xsf_spmat_make_aat(xsf_spmat *a, int *status) {
  // This may add the row-wise arrays to a, which is why a is not const.
  if (!a->row_values) {
    if (xsf_spmat_build_rowwise(a)) {
      set_status(status, XSF_ERR_MEMORY);
      return nullptr;
    }
  }
  xsf_spmat *h = new_record();
  if (!h) {
    set_status(status, XSF_ERR_MEMORY);
    return nullptr;
  }
  const int m = a->nrows;
  h->nrows = h->ncols = m;
  int nnzh = 0;
  // The first pass only counts entries, so that the index array can be sized before the second
  // pass fills it.
  if (FindNonzeroNormalEquations(a->col_beg1, a->col_end1, a->row_ind1, &a->nrows, &a->ncols,
                                 &a->nnz, &nnzh)) {
    set_status(status, XSF_ERR_MEMORY);
    // From here on a failure returns the partly built record with the status set. Callers must
    // check the status, not the pointer, and still dispose of the result.
    return h;
  }
  h->nnz = nnzh;
  h->col_beg1 = alloc_n<int>(m + 1);
  h->col_end1 = alloc_n<int>(m);
  h->row_ind1 = alloc_n<int>(nnzh);
  // Zeroed because only the pattern is computed; the sort below takes a value array along with the
  // indices.
  h->values = static_cast<double *>(std::calloc(nnzh > 0 ? nnzh : 1, sizeof(double)));
  if (!h->col_beg1 || !h->col_end1 || !h->row_ind1 || !h->values) {
    set_status(status, XSF_ERR_MEMORY);
    return h;
  }
  int flag = 0;
  if (FindStructureNormalEquations(a->col_beg1, a->col_end1, a->row_ind1, h->col_beg1, h->col_end1,
                                   h->row_ind1, &a->nrows, &a->ncols, &a->nnz, &nnzh, &flag)) {
    set_status(status, XSF_ERR_MEMORY);
    return h;
  }
  if (flag != 0) {
    set_status(status, XSF_ERR_FACTOR);
    return h;
  }
  SortColumnRealSparseMatrix(h->values, h->row_ind1, h->col_beg1, h->col_end1, &m, &m);
  // Fills the extra begin slot with the position after the last entry, as in the other 1-based
  // column forms. It reads column m - 1, so m must be at least 1.
  h->col_beg1[m] = h->col_end1[m - 1] + 1;
  set_status(status, 0);
  return h;
}

// ---------------------------------------------------------------------------
// Dense columns

int xsf_spmat_scan_dense(const xsf_spmat *a, int *dense_nnz, int *flags) {
  const int n = a->nrows, nc = a->ncols;
  if (dense_nnz) *dense_nnz = 0;
  const double f = n <= 500     ? 1.0
                   : n <= 2000  ? 0.1
                   : n <= 10000 ? 0.05
                   : n <= 20000 ? 0.01
                   : n <= 50000 ? 0.005
                                : 0.002;
  // With n = 1000 the factor is 0.1 and t = 101, so a column counts from 102 entries. With n <=
  // 500, t is n + 1, which no column with distinct rows can reach, so small matrices report no
  // dense columns.
  const int t = static_cast<int>(std::floor(n * f)) + 1;
  std::vector<int> len(nc);
  int count = 0;
  for (int j = 0; j < nc; ++j) {
    len[j] = a->col_ptr0[j + 1] - a->col_ptr0[j];
    if (len[j] - 1 >= t) ++count;
  }
  // Both early returns of 0 leave flags unwritten, so callers should read flags only after a
  // nonzero result.
  if (count == 0) return 0;
  std::vector<int> sorted = len;
  if (nc > 0) xsf_qsort_I(sorted.data(), 0, nc - 1);
  // Limiting by nc - 1 keeps sorted[i + 1] in bounds, and limiting by count means the cut falls at
  // a column that passed the length test.
  const int m = std::min({n / 10, 100, count, nc - 1});
  int pos = -1;
  // Looks for the first fivefold drop in the descending lengths. For 900, 800, 150, 3, 3 and n =
  // 1000, count and m are 3; 900 fails against 4000, 800 passes against 750, so r = 800 and the
  // two longest columns are dense with 1700 entries.
  for (int i = 0; i < m; ++i)
    if (sorted[i] >= 5 * sorted[i + 1]) {
      pos = i;
      break;
    }
  if (pos < 0) return 0;
  const int r = sorted[pos];
  int ndense = 0, total = 0;
  for (int j = 0; j < nc; ++j) {
    if (len[j] >= r) {
      flags[j] = 1;
      ++ndense;
      total += len[j];
    } else {
      flags[j] = 0;
    }
  }
  if (dense_nnz) *dense_nnz = total;
  return ndense;
}

void xsf_swap_I(int *keys, int i, int j) { std::swap(keys[i], keys[j]); }

// Sorts in descending order, and hi is included in the range. An empty or one-element range
// returns at once.
void xsf_qsort_I(int *keys, int lo, int hi) {
  if (lo >= hi) return;
  std::sort(keys + lo, keys + hi + 1, [](int x, int y) { return x > y; });
}

void xsf_swapID(int *keys, double *values, int i, int j) {
  std::swap(keys[i], keys[j]);
  std::swap(values[i], values[j]);
}

// Sorts ascending by key and moves the values along; hi is inclusive. Ties are broken by original
// position, so equal keys keep their order.
void xsf_qsort_DI(double *values, int *keys, int lo, int hi) {
  if (lo >= hi) return;
  const int n = hi - lo + 1;
  std::vector<int> idx(n);
  for (int i = 0; i < n; ++i) idx[i] = lo + i;
  std::sort(idx.begin(), idx.end(),
            [&](int a, int b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
  // The permuted entries go to temporaries first, because writing them straight back would
  // overwrite entries still to be read.
  std::vector<int> k2(n);
  std::vector<double> v2(n);
  for (int i = 0; i < n; ++i) {
    k2[i] = keys[idx[i]];
    v2[i] = values[idx[i]];
  }
  for (int i = 0; i < n; ++i) {
    keys[lo + i] = k2[i];
    values[lo + i] = v2[i];
  }
}
