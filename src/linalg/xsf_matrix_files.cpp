// Matrix files of the sparse factorisation code.
#include "linalg/xsf_matrix_files.h"

#include "linalg/xsf_factor.h"
#include "model/model_access.h"
#include "tarvo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <ldl.h>
}

// Loads sparse matrices from numbered text files, quadratic term lists and MPS models, and prints
// them as entry lists or dense tables. The loaders check or sort their input in temporary vectors,
// hand the arrays to xsf_spmat_new and report through a status pointer that may be null. For an
// MPS model, quadratic terms go to xsf_spmat_from_qterms, while a model without them goes through
// normal_matrix. A matrix loaded from MPS takes over the model and environment, which are
// otherwise deleted before returning.
xsf_spmat *xsf_spmat_read_umf(const char *dir, int k, int *status) {
  int dummy = 0;
  if (!status) status = &dummy;
  if (!dir) {
    *status = XSF_ERR_NULL;
    return nullptr;
  }
  char path[4096];
  // The file number is padded to two digits, so k = 3 opens A03 and k = 12 opens A12.
  std::snprintf(path, sizeof path, "%s/A%02d", dir, k);
  FILE *f = std::fopen(path, "r");
  if (!f) {
    *status = XSF_ERR_OPEN;
    return nullptr;
  }
  xsf_spmat *a = nullptr;
  *status = 0;
  char line[256];
  int n = 0, ignored = 0;
  // A field that cannot be read (truncated file or not a number) makes the
  // data invalid: nothing is built from values that were not read.
  if (!std::fgets(line, sizeof line, f) || std::fscanf(f, "%d %d", &n, &ignored) != 2) {
    *status = XSF_ERR_BAD_DATA;
  } else if (n <= 0) {
    *status = XSF_ERR_EMPTY;
  } else {
    std::vector<int> ptr, rows, perm, flag;
    std::vector<double> vals;
    try {
      ptr.resize(static_cast<size_t>(n) + 1);
      perm.resize(n);
      flag.resize(n);
    } catch (...) {
      *status = XSF_ERR_MEMORY;
    }
    bool ok = *status == 0;
    for (int j = 0; ok && j <= n; ++j) ok = std::fscanf(f, "%d", &ptr[j]) == 1;
    if (ok && (ptr[0] != 0 || ptr[n] < 0)) ok = false;
    if (ok) {
      // Together with ptr[0] == 0, non-decreasing pointers keep each column's range inside 0..nnz.
      // For n = 2, pointers 0 3 2 are refused because column 1 would end before it starts.
      for (int j = 0; ok && j < n; ++j) ok = ptr[j + 1] >= ptr[j];
    }
    const int nnz = ok ? ptr[n] : 0;
    if (ok) {
      try {
        rows.resize(nnz > 0 ? nnz : 1);
        vals.resize(nnz > 0 ? nnz : 1);
      } catch (...) {
        *status = XSF_ERR_MEMORY;
        ok = false;
      }
    }
    for (int k2 = 0; ok && k2 < nnz; ++k2) ok = std::fscanf(f, "%d", &rows[k2]) == 1;
    for (int k2 = 0; ok && k2 < nnz; ++k2) ok = std::fscanf(f, "%lf", &vals[k2]) == 1;
    for (int j = 0; ok && j < n; ++j) ok = std::fscanf(f, "%d", &perm[j]) == 1;
    // A failed allocation also clears ok, so its status is kept and only unreadable or
    // inconsistent numbers become XSF_ERR_BAD_DATA.
    if (*status == 0 && !ok) *status = XSF_ERR_BAD_DATA;
    // The reads above only checked that row indices are numbers; this call checks that they lie in
    // 0..n-1 before the matrix is built.
    if (*status == 0 && !ldl_valid_matrix(n, ptr.data(), rows.data())) *status = XSF_ERR_BAD_DATA;
    if (*status == 0) {
      a = xsf_spmat_new(n, n, rows.data(), ptr.data(), vals.data(), status);
      if (a) {
        *status = xsf_spmat_load_cperm(a, perm.data());
        a->mode = 0;
        if (*status == 0) {
          bool valid = true;
          // After this range check ldl_valid_perm looks for repeats, using flag as its work array.
          for (int j = 0; j < n; ++j)
            if (perm[j] < 0 || perm[j] >= n) valid = false;
          if (!valid || !ldl_valid_perm(n, perm.data(), flag.data())) *status = XSF_ERR_PERMUTATION;
        }
        if (*status != 0) xsf_spmat_dispose(&a);
      }
    }
  }
  std::fclose(f);
  return a;
}

// Writes one line per entry with zero-based indices. With 'T' or 't' the entries come row by row,
// which needs the row-wise arrays to be built; otherwise they come column by column with the
// column index first. A null path means stdout, which is flushed but left open.
int xsf_spmat_write(const xsf_spmat *matrix, const char *path, char orientation) {
  if (!matrix) return XSF_ERR_NULL;
  FILE *f = path ? std::fopen(path, "w") : stdout;
  if (!f) return XSF_ERR_OPEN;
  if (orientation == 'T' || orientation == 't') {
    for (int i = 0; i < matrix->nrows; ++i)
      for (int k = matrix->row_ptr0[i]; k < matrix->row_ptr0[i + 1]; ++k)
        std::fprintf(f, "%8d %8d %16g\n", i, matrix->col_ind0[k], matrix->row_values[k]);
  } else {
    for (int j = 0; j < matrix->ncols; ++j)
      for (int k = matrix->col_ptr0[j]; k < matrix->col_ptr0[j + 1]; ++k)
        std::fprintf(f, "%8d %8d %16g\n", j, matrix->row_ind0[k], matrix->values[k]);
  }
  std::fflush(f);
  if (path) std::fclose(f);
  return 0;
}

// Prints a square table in which each output line is one column of the matrix. With n = 3,
// separator ',' and a column holding 5 in row 0 and 7 in row 2, the line reads 5, 0, 7.
void xsf_spmat_write_full(const xsf_spmat *matrix, const char *path, char separator) {
  if (!matrix) return;
  const int n = matrix->ncols;
  FILE *f = stdout;
  if (path) {
    f = std::fopen(path, "w");
    if (!f) {
      std::printf("Error: failed to open file %s\n", path);
      f = stdout;
    }
  }
  double *row = static_cast<double *>(std::calloc(n > 0 ? n : 1, sizeof(double)));
  if (row) {
    for (int j = 0; j < n; ++j) {
      for (int k = matrix->col_ptr0[j]; k < matrix->col_ptr0[j + 1]; ++k) {
        // Only rows inside the square n x n table are shown.
        if (matrix->row_ind0[k] < n) row[matrix->row_ind0[k]] = matrix->values[k];
      }
      for (int i = 0; i + 1 < n; ++i) std::fprintf(f, "%.8g%c ", row[i], separator);
      std::fprintf(f, "%.8g \n", row[n - 1]);
      // Only the places just set are cleared, so the work row is all zeros again for the next
      // column without a pass over all n places.
      for (int k = matrix->col_ptr0[j]; k < matrix->col_ptr0[j + 1]; ++k)
        if (matrix->row_ind0[k] < n) row[matrix->row_ind0[k]] = 0.0;
    }
    std::free(row);
  }
  std::fflush(f);
  if (f != stdout) std::fclose(f);
}

xsf_spmat *xsf_spmat_from_qterms(int n, int q, const int *c1, const int *c2, const double *v,
                                 int *status) {
  int dummy = 0;
  if (!status) status = &dummy;
  if (!c1 || !c2 || !v) {
    *status = XSF_ERR_NULL;
    return nullptr;
  }
  if (n < 1 || q < 1) {
    *status = n < 1 ? XSF_ERR_DIMENSION : XSF_ERR_EMPTY;
    return nullptr;
  }
  std::vector<int> order(q), ptr(static_cast<size_t>(n) + 1, 0), rows(q);
  std::vector<double> vals(q);
  for (int t = 0; t < q; ++t) {
    if (c1[t] < 0 || c1[t] >= n || c2[t] < 0 || c2[t] >= n) {
      *status = XSF_ERR_BAD_DATA;
      return nullptr;
    }
    order[t] = t;
  }
  // std::sort is not stable, so the index comparison settles equal column pairs: repeated terms
  // keep their input order and are passed on as separate entries.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return c1[a] < c1[b] || (c1[a] == c1[b] && (c2[a] < c2[b] || (c2[a] == c2[b] && a < b)));
  });
  for (int t = 0; t < q; ++t) {
    const int k = order[t];
    // Counts go one place up so that the running sum below turns them into column starts. With n =
    // 3 and first columns 0, 0, 2, ptr becomes 0 2 0 1 and then 0 2 2 3, leaving column 1 empty.
    ptr[c1[k] + 1]++;
    rows[t] = c2[k];
    vals[t] = v[k];
  }
  for (int j = 0; j < n; ++j) ptr[j + 1] += ptr[j];
  return xsf_spmat_new(n, n, rows.data(), ptr.data(), vals.data(), status);
}

namespace {

int log_to_stdout(ZQmodel *model, const char *text, void *) {
  xsf_tarvo_log(model, text);
  return 0;
}

// A A' of a constraint matrix (with D = I), from the columns not marked
// dense when the scan finds dense columns.
xsf_spmat *normal_matrix(xsf_spmat *A, int *status) {
  int dense_nnz = 0;
  const int ndense = xsf_spmat_scan_dense(A, &dense_nnz, A->col_flags);
  xsf_spmat *src = A;
  if (ndense > 0) {
    // The two parts divide A's columns and entries: with 100 columns and 500 entries, of which 2
    // dense columns hold 160, the sparse part gets 98 columns and 340 entries.
    A->sparse_part = xsf_spmat_alloc(A->nrows, A->ncols - ndense, A->nnz - dense_nnz);
    A->dense_part = xsf_spmat_alloc(A->nrows, ndense, dense_nnz);
    if (!A->sparse_part || !A->dense_part || !A->sparse_part->col_ind0 ||
        !A->dense_part->col_ind0) {
      *status = XSF_ERR_MEMORY;
      return nullptr;
    }
    xsf_spmat_make_sub(A, A->sparse_part, A->col_flags, 0);
    xsf_spmat_make_sub(A, A->dense_part, A->col_flags, 1);
    xsf_spmat *sp = A->sparse_part;
    xsf_spmat_make_zerobased(sp->col_beg1, sp->col_end1, sp->row_ind1, sp->ncols, sp->col_ptr0,
                             sp->row_ind0);
    if ((*status = xsf_spmat_build_rowwise(sp))) return nullptr;
    src = sp;
  }
  // D is the identity with one weight per column of src, which has fewer columns than A once dense
  // ones are split off.
  std::vector<double> ones(src->ncols > 0 ? src->ncols : 1, 1.0);
  xsf_spmat *prod = xsf_ldlnp_make_adat(src, ones.data(), status);
  if (!prod) return nullptr;
  xsf_spmat *result =
      xsf_spmat_new(prod->nrows, prod->ncols, prod->row_ind0, prod->col_ptr0, prod->values, status);
  xsf_spmat_dispose(&prod);
  return result;
}

}  // namespace

xsf_spmat *xsf_spmat_read_qmat_mps(const char *path, int *status) {
  int dummy = 0;
  if (!status) status = &dummy;
  if (!path) {
    *status = XSF_ERR_NULL;
    return nullptr;
  }
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) {
    *status = rc ? rc : ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  ZQmodel *model = ZQcreateModel(env, &rc);
  xsf_spmat *result = nullptr;
  int n = 0, m = 0, nz = 0, q = 0, qrows = 0;
  std::vector<int> beg, rows, qr, c1, c2;
  std::vector<double> vals, qv;
  // The body runs once; a break leaves with the failure code in rc, so failures share the cleanup
  // below.
  do {
    if (!model) break;
    if ((rc = ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 2))) break;
    if ((rc = ZQsetModelLogfunc(model, log_to_stdout, nullptr))) break;
    if ((rc = ZQreadMPSFile(model, path, 0))) break;
    if ((rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &n)) ||
        (rc = model_get_info(model, ZQ_IINFO_NUM_CONS, &m)) ||
        (rc = model_get_info(model, ZQ_IINFO_NUM_NONZ, &nz)))
      break;
    try {
      beg.resize(static_cast<size_t>(n) + 1);
      rows.resize(nz > 0 ? nz : 1);
      vals.resize(nz > 0 ? nz : 1);
    } catch (...) {
      rc = XSF_ERR_MEMORY;
      break;
    }
    int sense = 0;
    double objconst = 0.0;
    std::vector<double> cost(n > 0 ? n : 1), rhs(m > 0 ? m : 1);
    if ((rc = ZQgetLPData(model, &sense, &objconst, cost.data(), rhs.data(), nullptr, beg.data(),
                          nullptr, vals.data(), rows.data(), nullptr, nullptr)))
      break;
    // 11005: the number of rows (objective included) holding quadratic terms.
    if ((rc = model_get_info(model, ZQ_IINFO_NUM_QC_NONZ, &q)) || (rc = model_get_info(model, 11005, &qrows)))
      break;
    if (q <= 0) {
      xsf_spmat *A = xsf_spmat_new(m, n, rows.data(), beg.data(), vals.data(), &rc);
      if (!A) break;
      result = normal_matrix(A, &rc);
      xsf_spmat_dispose(&A);
    } else {
      // The terms must all belong to one row, since the result is a single matrix and the row
      // numbers in qr are not used to separate them.
      if (qrows != 1) {
        rc = XSF_ERR_INTERNAL;
        break;
      }
      try {
        qr.resize(q);
        c1.resize(q);
        c2.resize(q);
        qv.resize(q);
      } catch (...) {
        rc = XSF_ERR_MEMORY;
        break;
      }
      if ((rc = ZQgetQCData(model, qr.data(), c1.data(), c2.data(), qv.data()))) break;
      result = xsf_spmat_from_qterms(n, q, c1.data(), c2.data(), qv.data(), &rc);
    }
  } while (false);
  *status = rc;
  if (result && rc == 0) {
    result->model = model;
    result->env = env;
    result->mode = 0;
  } else {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
  return result;
}

void xsf_tarvo_log(ZQmodel *, const char *text) {
  if (!text) return;
  std::fputs(text, stdout);
  // Flushing at each call makes solver messages appear at once even when stdout is buffered.
  std::fflush(stdout);
}
