// Factor record life cycle and the supernodal Cholesky path: ordering and
// symbolic factorisation, numeric factorisation with a selectable unrolling
// level, solves, the dense-column correction and the product A D A'.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linalg/xsf_factor.h"
#include "linalg/xsf_kernels.h"
#include "linalg/xsf_supernodal.h"

namespace {

// Creates and destroys the factor record and runs the Cholesky path on it. xsf_ldlnp_symfact
// orders the matrix and sizes L, xsf_ldlnp_numfact loads the values and factors them in place, and
// the solves then permute, sweep and permute back. Dense columns stay out of the sparse factor:
// xsf_ldlnp_wl_dense prepares a small dense system after numfact, and xsf_ldlnp_xsolve uses it to
// correct the solution. The backward and full solves share np->work, so one record cannot run two
// of them at once.
template <class T>
T *alloc_n(long n) {
  return static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
}
template <class T>
T *calloc_n(long n) {
  return static_cast<T *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
}
// Nulling the pointer keeps a later dispose from freeing it twice when the work after the release
// fails.
template <class T>
void release(T *&p) {
  std::free(p);
  p = nullptr;
}

// 1-based adjacency of a symmetric matrix without its diagonal, from the
// 1-based begin/end column form. 10003 for an empty column.
int build_adjacency(const xsf_spmat *a, std::vector<int> &xadj, std::vector<int> &adj) {
  const int n = a->ncols;
  xadj.assign(static_cast<size_t>(n) + 2, 0);
  adj.clear();
  adj.reserve(a->nnz > n ? a->nnz - n : 1);
  xadj[0] = 1;
  for (int j = 0; j < n; ++j) {
    // Bounds are inclusive, so an empty column has its end one below its begin.
    if (a->col_end1[j] < a->col_beg1[j]) return XSF_ERR_EMPTY_COLUMN;
    for (int k = a->col_beg1[j] - 1; k < a->col_end1[j]; ++k)
      if (a->row_ind1[k] != j + 1) adj.push_back(a->row_ind1[k]);
    xadj[j + 1] = static_cast<int>(adj.size()) + 1;
  }
  if (adj.empty()) adj.push_back(0);
  return 0;
}

}  // namespace

// lindx, lnz, tmp and xsuper0 stay null from calloc until a symbolic phase knows their sizes. A
// partly built structure can be disposed because free accepts null.
xsf_np *xsf_ldlnp_alloc_np(int n) {
  xsf_np *np = static_cast<xsf_np *>(std::calloc(1, sizeof(xsf_np)));
  if (!np) return nullptr;
  np->xsuper1 = alloc_n<int>(n + 1);
  np->snode = alloc_n<int>(n);
  np->xlindx = alloc_n<int>(n + 1);
  np->xlnz = alloc_n<int>(n + 2);
  np->split = alloc_n<int>(n);
  np->work = calloc_n<double>(n);
  if (!np->xsuper1 || !np->snode || !np->xlindx || !np->xlnz || !np->split || !np->work) {
    xsf_ldlnp_dispose_np(np);
    return nullptr;
  }
  return np;
}

void xsf_ldlnp_dispose_np(xsf_np *np) {
  if (!np) return;
  std::free(np->xsuper1);
  std::free(np->xsuper0);
  std::free(np->snode);
  std::free(np->xlindx);
  std::free(np->lindx);
  std::free(np->xlnz);
  std::free(np->lnz);
  std::free(np->split);
  std::free(np->tmp);
  std::free(np->work);
  std::free(np);
}

// Mode 1 factors A A', other modes a matrix built from A's own arrays. Rejected input returns
// null, while a later failure returns the record with *err set, and the caller then has to dispose
// it.
xsf_factor *xsf_ldlnp_new(xsf_spmat *A, int ndense, int ntotal, int mode, int *err) {
  int dummy = 0;
  if (!err) err = &dummy;
  if (!A) {
    *err = XSF_ERR_NULL;
    return nullptr;
  }
  if (A->n_empty_cols > 0 || A->n_empty_rows > 0) {
    *err = XSF_ERR_EMPTY_COLUMN;
    return nullptr;
  }
  if (mode != 0 && (A->n_upper == 0 || A->n_lower == 0)) {
    *err = XSF_ERR_NOT_SYMMETRIC;
    return nullptr;
  }
  if (mode != 1 && A->n_diag < A->ncols) {
    *err = XSF_ERR_ZERO_DIAGONAL;
    return nullptr;
  }
  xsf_factor *r = static_cast<xsf_factor *>(std::calloc(1, sizeof(xsf_factor)));
  if (!r) {
    *err = XSF_ERR_MEMORY;
    return nullptr;
  }
  *err = 0;
  if (mode == 1) {
    r->matrix = xsf_spmat_make_aat(A, err);
    if (*err) return r;
  } else {
    r->matrix = xsf_spmat_new(A->nrows, A->ncols, A->row_ind0, A->col_ptr0, A->values, err);
    if (!r->matrix) return r;
  }
  // Written to the caller's matrix, not to the record's own.
  A->mode = mode;
  const int n = r->matrix->ncols;
  r->n = n;
  if (ndense < 0) ndense = 0;
  r->ndense = ndense;
  const int nd1 = ndense > 0 ? ndense : 1, n1 = n > 0 ? n : 1;
  r->perm1 = alloc_n<int>(n);
  r->invp1 = alloc_n<int>(n);
  r->kind = calloc_n<int>(ntotal);
  r->dense_vec = alloc_n<double *>(nd1);
  r->schur = alloc_n<double *>(nd1);
  r->np = xsf_ldlnp_alloc_np(n);
  r->d_dense = calloc_n<double>(ndense);
  r->d_sparse = calloc_n<double>(ntotal - ndense);
  // One zeroed block carries the rows of dense_vec and another those of schur; row i starts at i *
  // n1 or i * nd1.
  double *vec_block = calloc_n<double>(static_cast<long>(nd1) * n1);
  double *schur_block = calloc_n<double>(static_cast<long>(nd1) * nd1);
  if (r->dense_vec && vec_block)
    for (int i = 0; i < nd1; ++i) r->dense_vec[i] = vec_block + static_cast<size_t>(i) * n1;
  else
    std::free(vec_block);
  if (r->schur && schur_block)
    for (int i = 0; i < nd1; ++i) r->schur[i] = schur_block + static_cast<size_t>(i) * nd1;
  else
    std::free(schur_block);
  // These defaults steer factor_numeric: a column with scale 1 has its pivot skipped at or below
  // 1e-12, and abs_floor takes over for scales near zero.
  r->rel_tol = 1e-12;
  r->growth = 500.0;
  r->abs_floor = 1e-20;
  r->amalgamate = 1;
  r->pivot_tol = xsf_pivot_rule{}.tol;
  if (!r->perm1 || !r->invp1 || !r->kind || !r->dense_vec || !vec_block || !r->schur ||
      !schur_block || !r->np || !r->d_dense || !r->d_sparse)
    *err = XSF_ERR_MEMORY;
  return r;
}

xsf_factor *xsf_ldlblk_new(xsf_spmat *A, int n, int *err) { return xsf_ldlnp_new(A, 0, n, 0, err); }

void xsf_ldlnp_dispose(xsf_factor **handle) {
  if (!handle || !*handle) return;
  xsf_factor *r = *handle;
  // This is the matrix made in xsf_ldlnp_new; the caller's A is not disposed here.
  xsf_spmat_dispose(&r->matrix);
  xsf_ldlnp_dispose_np(r->np);
  std::free(r->perm1);
  std::free(r->invp1);
  std::free(r->perm0);
  std::free(r->invp0);
  std::free(r->kind);
  // Row 0 is the start of the block, so this frees the rows together.
  if (r->dense_vec) std::free(r->dense_vec[0]);
  std::free(r->dense_vec);
  if (r->schur) std::free(r->schur[0]);
  std::free(r->schur);
  std::free(r->d_sparse);
  std::free(r->d_dense);
  std::free(r->skip_idx);
  std::free(r->skip_piv);
  std::free(r->add_idx);
  std::free(r->add_amt);
  std::free(r);
  *handle = nullptr;
}

void xsf_ldlblk_dispose(xsf_factor **rec) { xsf_ldlnp_dispose(rec); }

// ---------------------------------------------------------------------------
// Supernodal Cholesky path

int xsf_ldlnp_symfact(xsf_factor *rec, int cache_kb) {
  if (!rec || !rec->matrix || !rec->np) return XSF_ERR_NULL;
  xsf_np *np = rec->np;
  const xsf_spmat *a = rec->matrix;
  const int n = rec->n;
  std::vector<int> xadj, adj;
  try {
    if (int rc = build_adjacency(a, xadj, adj)) return rc;
    // The ordering destroys its input: give it a copy in xlindx / lindx.
    std::vector<int> oxadj(xadj), oadj(adj);
    std::vector<int> iwork(7 * static_cast<size_t>(n) + 3);
    int nofsub = 0, iflag = 0, iwsiz = 4 * n;
    ordmmd_(&n, oxadj.data(), oadj.data(), rec->invp1, rec->perm1, &iwsiz, iwork.data(), &nofsub,
            &iflag);
    if (iflag == -1) return XSF_ERR_FACTOR;
    std::vector<int> colcnt(n);
    int nnzl = 0, nsub = 0, nsuper = 0;
    iwsiz = 7 * n + 3;
    const int nnza = static_cast<int>(adj.size());
    sfinit_(&n, &nnza, xadj.data(), adj.data(), rec->perm1, rec->invp1, colcnt.data(), &nnzl, &nsub,
            &nsuper, np->snode, np->xsuper1, &iwsiz, iwork.data(), &iflag, &rec->amalgamate);
    if (iflag == -1) return XSF_ERR_FACTOR;
    release(np->lnz);
    release(np->lindx);
    np->lnz = alloc_n<double>(nnzl);
    // Columns of a supernode share one subscript list, so lindx has nsub entries against nnzl
    // values. xsf_ldlblk_symfact stores one index per value instead, and the two layouts cannot be
    // mixed.
    np->lindx = alloc_n<int>(nsub);
    if (!np->lnz || !np->lindx) return XSF_ERR_MEMORY;
    iwork.resize(static_cast<size_t>(nsuper) + 2 * n + 1);
    iwsiz = static_cast<int>(iwork.size());
    symfct_(&n, &nnza, xadj.data(), adj.data(), rec->perm1, rec->invp1, colcnt.data(), &nsuper,
            np->xsuper1, np->snode, &nofsub, np->xlindx, np->lindx, np->xlnz, &iwsiz, iwork.data(),
            &iflag);
    if (iflag != 0) return XSF_ERR_FACTOR;
    rec->cache_kb = cache_kb > 0 ? cache_kb : 512;
    bfinit_(&n, &nsuper, np->xsuper1, np->snode, np->xlindx, np->lindx, &rec->cache_kb, &np->tmpsiz,
            np->split);
    release(np->tmp);
    np->tmp = alloc_n<double>(np->tmpsiz);
    if (!np->tmp) return XSF_ERR_MEMORY;
    np->nsuper = nsuper;
    np->nsub = nsub;
    rec->nnzl = nnzl;
    return 0;
  } catch (...) {
    return XSF_ERR_MEMORY;
  }
}

// Places the matrix values in permuted order into lnz, overwriting an earlier factor. The
// structure from symfact must exist.
int xsf_ldlnp_load_data(xsf_factor *rec) {
  xsf_np *np = rec->np;
  const int n = rec->n;
  int *offset = alloc_n<int>(np->nsuper + 2 * n + 1);
  if (!offset) return XSF_ERR_MEMORY;
  inpnv_(&n, rec->matrix->col_beg1, rec->matrix->row_ind1, rec->matrix->values, rec->perm1,
         rec->invp1, &np->nsuper, np->xsuper1, np->xlindx, np->lindx, np->xlnz, np->lnz, offset);
  std::free(offset);
  return 0;
}

// Picks the matching pair of update kernels for an unrolling level of 1, 2, 4 or 8 and hands them
// to blkfct_. Other levels set iflag to -99 and leave the factor values untouched.
void blklvl_(const int *neqns, const int *nsuper, const int *super_start, const int *col_super,
             const int *block_split, const int *sub_start, const int *sub_index,
             const int *value_start, double *factor_values, const int *iwsiz, int *iwork,
             const int *temp_size, double *temp_values, int *iflag, const int *level,
             xsf_pivot_rule *rule) {
  xsf_mmpy_fn mm;
  xsf_smxpy_fn sm;
  switch (*level) {
    case 1:
      mm = mmpy1_;
      sm = smxpy1_;
      break;
    case 2:
      mm = mmpy2_;
      sm = smxpy2_;
      break;
    case 4:
      mm = mmpy4_;
      sm = smxpy4_;
      break;
    case 8:
      mm = mmpy8_;
      sm = smxpy8_;
      break;
    default:
      *iflag = -99;
      return;
  }
  blkfct_(neqns, nsuper, super_start, col_super, block_split, sub_start, sub_index, value_start,
          factor_values, iwsiz, iwork, temp_size, temp_values, iflag, mm, sm, rule);
}

// Needs symfact first. The factorisation runs in place in np->lnz, so the matrix values are loaded
// again on each call. An unroll of 0 or less means level 4.
int xsf_ldlnp_numfact(xsf_factor *rec) {
  if (!rec || !rec->np || !rec->np->lnz) return XSF_ERR_NULL;
  xsf_np *np = rec->np;
  if (int rc = xsf_ldlnp_load_data(rec)) return rc;
  const int level = rec->unroll > 0 ? rec->unroll : 4;
  const int n = rec->n;
  const int iwsiz = 2 * (n + np->nsuper);
  int *iwork = alloc_n<int>(iwsiz);
  if (!iwork) return XSF_ERR_MEMORY;
  int iflag = 0;
  xsf_pivot_rule rule;
  rule.relative = rec->pivot_relative;
  rule.tol = rec->pivot_tol;
  blklvl_(&n, &np->nsuper, np->xsuper1, np->snode, np->split, np->xlindx, np->lindx, np->xlnz,
          np->lnz, &iwsiz, iwork, &np->tmpsiz, np->tmp, &iflag, &level, &rule);
  std::free(iwork);
  std::fflush(stdout);
  rec->pivot_replaced = rule.replaced;
  if (iflag == -4) return XSF_ERR_MEMORY;
  if (iflag == -2 || iflag == -3) return XSF_ERR_FACTOR;
  if (iflag == -99) return XSF_ERR_INPUT;
  return 0;
}

int xsf_ldlnp_fsolve(xsf_factor *rec, const double *b, double *y) {
  if (!rec) return XSF_ERR_NULL;
  const xsf_np *np = rec->np;
  // Position i of the factor order takes entry perm1[i] of b; y and b must be different arrays.
  for (int i = 0; i < rec->n; ++i) y[i] = b[rec->perm1[i] - 1];
  blkslf_(&np->nsuper, np->xsuper1, np->xlindx, np->lindx, np->xlnz, np->lnz, y);
  return 0;
}

int xsf_ldlnp_bsolve(xsf_factor *rec, const double *y, double *x) {
  if (!rec) return XSF_ERR_NULL;
  xsf_np *np = rec->np;
  double *w = np->work;
  std::memcpy(w, y, sizeof(double) * rec->n);
  blkslb_(&np->nsuper, np->xsuper1, np->xlindx, np->lindx, np->xlnz, np->lnz, w);
  // Undoes the permutation: with perm1 = 3, 1, 2 and invp1 = 2, 3, 1, x[0] takes w[1], the
  // position that belongs to b[0].
  for (int i = 0; i < rec->n; ++i) x[i] = w[rec->invp1[i] - 1];
  return 0;
}

// Both sweeps run in np->work, so b and x may be the same array. There is no separate diagonal
// step, as the Cholesky factor contains it.
int xsf_ldlnp_solve(xsf_factor *rec, const double *b, double *x) {
  if (!rec) return XSF_ERR_NULL;
  xsf_np *np = rec->np;
  double *w = np->work;
  for (int i = 0; i < rec->n; ++i) w[i] = b[rec->perm1[i] - 1];
  blkslv_(&np->nsuper, np->xsuper1, np->xlindx, np->lindx, np->xlnz, np->lnz, w);
  for (int i = 0; i < rec->n; ++i) x[i] = w[rec->invp1[i] - 1];
  return 0;
}

// Nothing is scaled here: entries whose kind equals flag are packed in order. v = 5, 6, 7 with
// kind = 0, 1, 0 and flag 0 gives 5, 7.
void xsf_proj_scale(const double *v, double *out, const int *kind, int count, int flag) {
  int k = 0;
  for (int j = 0; j < count; ++j)
    if (kind[j] == flag) out[k++] = v[j];
}

// Flag 1 fills d_dense and other flags d_sparse; without dense columns nothing happens.
void xsf_ldlnp_proj_scale(xsf_factor *rec, const double *v, int flag) {
  if (!rec || rec->ndense <= 0) return;
  const int total = rec->n + rec->ndense;
  xsf_proj_scale(v, flag == 1 ? rec->d_dense : rec->d_sparse, rec->kind, total, flag);
}

// Prepares the correction for dense columns. Each column a_i is permuted and forward solved into
// V_i = L^-1 P a_i, then S = D^-1 + V'V is formed and Cholesky factored. numfact must have run,
// and the d_dense entries must be nonzero.
int xsf_ldlnp_wl_dense(xsf_factor *rec, const double *s, int count) {
  if (!rec) return XSF_ERR_NULL;
  const int nd = rec->ndense, n = rec->n;
  if (nd <= 0) return 0;
  if (!rec->dense_matrix) return XSF_ERR_NULL;
  xsf_proj_scale(s, rec->d_dense, rec->kind, count, 1);
  const xsf_spmat *dm = rec->dense_matrix;
  double *v = calloc_n<double>(dm->nrows > n ? dm->nrows : n);
  if (!v) return XSF_ERR_MEMORY;
  for (int i = 0; i < nd; ++i) {
    // Wipes the previous column, since the loop below writes stored rows only.
    std::memset(v, 0, sizeof(double) * dm->nrows);
    for (int k = dm->col_beg1[i] - 1; k < dm->col_end1[i]; ++k)
      v[dm->row_ind1[k] - 1] = dm->values[k];
    xsf_ldlnp_fsolve(rec, v, rec->dense_vec[i]);
  }
  std::free(v);
  double **S = rec->schur;
  for (int i = 0; i < nd; ++i)
    for (int j = 0; j <= i; ++j)
      S[i][j] = S[j][i] = xsf_ddot_xy(rec->dense_vec[i], rec->dense_vec[j], n);
  for (int i = 0; i < nd; ++i) S[i][i] += 1.0 / rec->d_dense[i];
  std::vector<double> rj(nd);
  for (int j = 0; j < nd; ++j)
    for (int k = j; k < nd; ++k) {
      // Reads the untouched upper half and writes results to the lower half. S with rows 4, 2 and
      // 2, 5 gives S[1][0] = 1 and t = 4 for both pivots, so both diagonals end as 2.
      double t = S[j][k];
      for (int l = 0; l < j; ++l) t -= S[k][l] * S[j][l];
      if (k == j) {
        // Written as a negation so that NaN fails too.
        if (!(t > 0.0)) return XSF_ERR_FACTOR;
        rj[j] = 1.0 / std::sqrt(t);
      } else {
        S[k][j] = t * rj[j];
      }
    }
  for (int j = 0; j < nd; ++j) S[j][j] = 1.0 / rj[j];
  return 0;
}

// Solves with the sparse factor plus the dense columns by the Woodbury formula: y = L^-1 P b, then
// S t = V'y, then y - V t goes through the backward solve. With dense columns, wl_dense must have
// run since the last numfact.
int xsf_ldlnp_xsolve(xsf_factor *rec, const double *b, double *x) {
  if (!rec) return XSF_ERR_NULL;
  const int n = rec->n, nd = rec->ndense;
  // A separate buffer, because bsolve uses np->work itself.
  double *y = alloc_n<double>(n);
  if (!y) return XSF_ERR_MEMORY;
  xsf_ldlnp_fsolve(rec, b, y);
  if (nd > 0) {
    double **S = rec->schur;
    std::vector<double> t(nd);
    for (int i = 0; i < nd; ++i) t[i] = xsf_ddot_xy(rec->dense_vec[i], y, n);
    for (int i = 0; i < nd; ++i) {
      for (int j = 0; j < i; ++j) t[i] -= S[i][j] * t[j];
      t[i] /= S[i][i];
    }
    for (int i = nd - 1; i >= 0; --i) {
      for (int j = i + 1; j < nd; ++j) t[i] -= S[j][i] * t[j];
      t[i] /= S[i][i];
    }
    for (int i = 0; i < nd; ++i) xsf_daxpy_neg(y, rec->dense_vec[i], n, t[i]);
  }
  xsf_ldlnp_bsolve(rec, y, x);
  std::free(y);
  return 0;
}

// Returns a new matrix the caller must dispose, or null with *err set. A null d leaves the plain
// product A A'; otherwise the values are recomputed column by column on its pattern.
xsf_spmat *xsf_ldlnp_make_adat(xsf_spmat *A, const double *d, int *err) {
  int dummy = 0;
  if (!err) err = &dummy;
  xsf_spmat *h = xsf_spmat_make_aat(A, err);
  if (*err) {
    xsf_spmat_dispose(&h);
    return nullptr;
  }
  const int m = A->nrows;
  if (d) {
    double *s = calloc_n<double>(m);
    if (!s) {
      xsf_spmat_dispose(&h);
      *err = XSF_ERR_MEMORY;
      return nullptr;
    }
    for (int j = 0; j < m; ++j) {
      // Column j of the result is the sum over k of a_jk * d_k times column k of A, so the row and
      // column forms of A must hold the same values. a_jk = 2 and d_k = 3 give q = 6.
      for (int p = A->row_beg1[j] - 1; p < A->row_end1[j]; ++p) {
        const int k = A->col_ind1[p] - 1;
        const double q = A->row_values[p] * d[k];
        for (int t = A->col_beg1[k] - 1; t < A->col_end1[k]; ++t)
          s[A->row_ind1[t] - 1] += A->values[t] * q;
      }
      for (int t = h->col_beg1[j] - 1; t < h->col_end1[j]; ++t) {
        const int r = h->row_ind1[t] - 1;
        h->values[t] = s[r];
        // Clearing during the gather leaves s zero for the next column, as the pattern of A A'
        // covers each row touched.
        s[r] = 0.0;
      }
    }
    std::free(s);
  }
  if (!h->col_ptr0) h->col_ptr0 = alloc_n<int>(m + 1);
  if (!h->row_ind0) h->row_ind0 = alloc_n<int>(h->nnz);
  if (!h->col_ptr0 || !h->row_ind0) {
    xsf_spmat_dispose(&h);
    *err = XSF_ERR_MEMORY;
    return nullptr;
  }
  xsf_spmat_make_zerobased(h->col_beg1, h->col_end1, h->row_ind1, m, h->col_ptr0, h->row_ind0);
  *err = 0;
  return h;
}

double *xsf_ldlnp_ds_ptr(xsf_factor *rec) { return rec ? rec->d_sparse : nullptr; }
double *xsf_ldlnp_dd_ptr(xsf_factor *rec) { return rec ? rec->d_dense : nullptr; }
// This and the two below take no record and return null, so L is not exposed through them.
int *xsf_ldlnp_lk_ptr() { return nullptr; }
int *xsf_ldlnp_li_ptr() { return nullptr; }
double *xsf_ldlnp_lx_ptr() { return nullptr; }
