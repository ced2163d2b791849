// Block sparse L D L' factorisation without pivoting: multiple minimum degree
// ordering, supernodal structure expanded per column, and a left-looking
// numeric phase whose small pivots are skipped (D = 0) or raised, with the
// inertia class of the matrix.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "linalg/xsf_factor.h"
#include "linalg/xsf_kernels.h"
#include "linalg/xsf_supernodal.h"

namespace {

// Factors a permuted sparse symmetric matrix as L D L' and solves with the result.
// xsf_ldlblk_symfact orders the matrix and builds the structure of L, xsf_ldlblk_numfact fills in
// the values, D and the pivot lists, and the solves read them, so they must run in that order. The
// skip and raise lists use 0-based positions in the factor order, not the caller's. The backward
// and full single-vector solves share np->work, so one record cannot serve two of them at once.
template <class T>
T *alloc_n(long n) {
  return static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
}

// 1-based adjacency without the diagonal from 0-based column arrays.
void adjacency0(int n, const int *colstart, const int *rowidx, std::vector<int> &xadj,
                std::vector<int> &adj) {
  xadj.assign(static_cast<size_t>(n) + 2, 1);
  adj.clear();
  for (int j = 0; j < n; ++j) {
    for (int k = colstart[j]; k < colstart[j + 1]; ++k)
      if (rowidx[k] != j) adj.push_back(rowidx[k] + 1);
    xadj[j + 1] = static_cast<int>(adj.size()) + 1;
  }
  // This padding lies outside the last column's range and keeps the array nonempty for a diagonal
  // matrix.
  adj.push_back(0);
}

// Pivots changed during one factorisation. skip_idx pairs with skip_piv and add_idx with add_amt,
// in ascending factor order. A column is either skipped or raised, not both, and nnull + nneg
// equals the number skipped.
struct PivotLists {
  std::vector<int> skip_idx, add_idx;
  std::vector<double> skip_piv, add_amt;
  int nnull = 0;  // skipped pivots of a zero column (semidefinite)
  int nneg = 0;   // skipped pivots that show a negative direction
};

// Left-looking L D L' with the skip-and-raise rule, on sign * A.
// lnz receives L (per-column layout), d the diagonal.
int factor_numeric(const xsf_factor *rec, const double *v, double sign, double *lnz, double *d,
                   PivotLists &pl) {
  const int n = rec->n;
  const xsf_np *np = rec->np;
  const int *xlnz = np->xlnz, *lindx = np->lindx;
  const xsf_spmat *a = rec->matrix;
  // w is a dense scatter vector that must be zero again after each column. It is indexed by
  // original rows while loading and by factor rows while eliminating.
  std::vector<double> w(n, 0.0), thr(n);
  // head[r] starts a linked list of finished columns whose next unused entry, at next[k], is in
  // row r, so column r finds its updates without a search.
  std::vector<int> head(n, -1), link(n, -1), next(n, 0);
  std::vector<char> skipped(n, 0);
  // Load the permuted matrix into the structure of L.
  for (int i = 0; i < n; ++i) {
    const int c = rec->perm0[i];
    for (int k = a->col_ptr0[c]; k < a->col_ptr0[c + 1]; ++k)
      w[a->row_ind0[k]] = sign * a->values[k];
    // Fill positions read 0 from w. A lower entry of the permuted matrix may be an upper one in
    // the original, so both triangles have to be stored.
    for (int k = xlnz[i]; k < xlnz[i + 1]; ++k) lnz[k] = w[rec->perm0[lindx[k]]];
    for (int k = a->col_ptr0[c]; k < a->col_ptr0[c + 1]; ++k) w[a->row_ind0[k]] = 0.0;
  }
  double wmax = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dg = lnz[xlnz[i]];
    wmax = std::max(wmax, dg);
    const double base = v ? v[rec->perm0[i]] : dg;
    // v, when given, is in the caller's order and replaces the diagonal as the scale. A diagonal
    // of 4 with rel_tol 1e-12 gives 4e-12, while a zero or negative one falls back to abs_floor.
    thr[i] = std::max(base * rec->rel_tol, rec->abs_floor);
  }
  // Pivots at or above this are not raised; growth = 500 and wmax = 1000 give 0.004.
  const double small = wmax / (rec->growth * rec->growth);
  for (int j = 0; j < n; ++j) {
    const int beg = xlnz[j], end = xlnz[j + 1];
    for (int p = beg; p < end; ++p) w[lindx[p]] = lnz[p];
    // Updates from finished columns whose next entry lies in row j.
    for (int k = head[j]; k >= 0;) {
      // Saved first because relinking column k below overwrites link[k].
      const int nk = link[k];
      const int p = next[k];
      const double ljk = lnz[p];
      const double h = d[k] * ljk;
      // Starts at p itself, so the first step subtracts d[k] * ljk * ljk from the pivot and the
      // others update the rows below.
      for (int q = p; q < xlnz[k + 1]; ++q) w[lindx[q]] -= lnz[q] * h;
      // Column k moves to the list of its next row, which needs ascending row indices within a
      // column. After its last entry it leaves the lists.
      if (p + 1 < xlnz[k + 1]) {
        next[k] = p + 1;
        const int r = lindx[p + 1];
        link[k] = head[r];
        head[r] = k;
      }
      k = nk;
    }
    head[j] = -1;
    double u = w[j];
    for (int p = beg + 1; p < end; ++p) lnz[p] = w[lindx[p]];
    for (int p = beg; p < end; ++p) w[lindx[p]] = 0.0;
    const double below = xsf_norm_inf(lnz + beg + 1, end - beg - 1);
    if (u <= thr[j]) {
      skipped[j] = 1;
      // A skipped column is not linked into a list, so it updates no later column. Its raw pivot
      // stays in lnz[beg] until the loop is over.
      d[j] = 0.0;
      lnz[beg] = u;
      pl.skip_idx.push_back(j);
      pl.skip_piv.push_back(u);
      // A positive semidefinite matrix can only have a zero pivot on a zero
      // column; anything else shows a negative direction.
      const double coltol = std::sqrt(thr[j] * wmax) + 1e-14 * wmax;
      // In a semidefinite matrix an entry is bounded by the root of the product of its two
      // diagonals, hence coltol. With thr = 1e-12 and wmax = 1, coltol is about 1e-6, so a zero
      // pivot above an entry of 0.5 counts as negative.
      if (u >= -thr[j] && below <= coltol)
        pl.nnull++;
      else
        pl.nneg++;
      continue;
    }
    if (u < small) {
      // Raising caps this column's multipliers at growth. For growth = 500, wmax = 1000, u = 0.001
      // and below = 2, r is 0.004, so 0.003 is recorded and the largest multiplier has magnitude
      // 500.
      const double r = below / rec->growth;
      if (u < r) {
        pl.add_idx.push_back(j);
        pl.add_amt.push_back(r - u);
        u = r;
      }
    }
    d[j] = u;
    lnz[beg] = 1.0;
    const double inv = 1.0 / u;
    for (int p = beg + 1; p < end; ++p) lnz[p] *= inv;
    if (end - beg > 1) {
      next[j] = beg + 1;
      const int r = lindx[beg + 1];
      link[j] = head[r];
      head[r] = j;
    }
  }
  // Skipped columns become unit columns.
  for (int j : pl.skip_idx)
    for (int p = xlnz[j] + 1; p < xlnz[j + 1]; ++p) lnz[p] = 0.0;
  for (int j : pl.skip_idx) lnz[xlnz[j]] = 1.0;
  return 0;
}

// Turns the pivot counts into a class: 2 when no pivot was changed, 4 when some were but none
// showed a negative direction, otherwise 1. If no pivot survived unchanged, the caller is also
// asked to test the negation: n = 3 with two skipped and one raised gives 2 == 3 - 1.
int classify(const PivotLists &pl, int n, bool *needs_negated_check) {
  const int nskip = static_cast<int>(pl.skip_idx.size());
  const int nadd = static_cast<int>(pl.add_idx.size());
  *needs_negated_check = false;
  if (pl.nneg == 0) return (pl.nnull == 0 && nadd == 0) ? 2 : 4;
  if (nskip == n || nskip == n - nadd) *needs_negated_check = true;
  return 1;
}

}  // namespace

// Writes 1-based permutations into perm1 and invp1. ordmmd_ overwrites the adjacency, so it gets
// local arrays and symfact builds its own afterwards.
int xsf_ldlblk_ordmmd(int n, const int *colstart, const int *rowidx, int *perm1, int *invp1) {
  if (n <= 0) return XSF_ERR_INTERNAL;
  if (!colstart || !rowidx) return XSF_ERR_NULL;
  try {
    std::vector<int> xadj, adj, work(4 * static_cast<size_t>(n));
    adjacency0(n, colstart, rowidx, xadj, adj);
    int nofsub = 0, iflag = 0, iwsiz = 4 * n;
    ordmmd_(&n, xadj.data(), adj.data(), invp1, perm1, &iwsiz, work.data(), &nofsub, &iflag);
    return iflag ? XSF_ERR_INTERNAL : 0;
  } catch (const std::bad_alloc &) {
    return XSF_ERR_MEMORY;
  }
}

// The second argument is ignored; the cache size comes from rec->cache_kb. A repeated call
// replaces the earlier structure, after which numfact must run again.
int xsf_ldlblk_symfact(xsf_factor *rec, int) {
  if (!rec || !rec->matrix || !rec->np) return XSF_ERR_NULL;
  const int n = rec->n;
  if (n < 1) return XSF_ERR_DIMENSION;
  xsf_np *np = rec->np;
  const xsf_spmat *a = rec->matrix;
  if (int rc = xsf_ldlblk_ordmmd(n, a->col_ptr0, a->row_ind0, rec->perm1, rec->invp1)) return rc;
  try {
    std::vector<int> xadj, adj;
    adjacency0(n, a->col_ptr0, a->row_ind0, xadj, adj);
    // Derives the inverse again from perm1 so that the two agree: perm1 = 3, 1, 2 gives invp1 = 2,
    // 3, 1.
    for (int k = 0; k < n; ++k) rec->invp1[rec->perm1[k] - 1] = k + 1;
    std::vector<int> colcnt(n), iwork(7 * static_cast<size_t>(n) + 3);
    int nnzl = 0, nsub = 0, nsuper = 0, iflag = 0, iwsiz = 7 * n + 3;
    const int nnza = static_cast<int>(adj.size());
    sfinit_(&n, &nnza, xadj.data(), adj.data(), rec->perm1, rec->invp1, colcnt.data(), &nnzl, &nsub,
            &nsuper, np->snode, np->xsuper1, &iwsiz, iwork.data(), &iflag);
    if (iflag) return XSF_ERR_MEMORY;
    std::vector<int> sub(nsub > 0 ? nsub : 1), xlnz1(static_cast<size_t>(n) + 1);
    iwork.assign(static_cast<size_t>(nsuper) + 2 * n + 1, 0);
    iwsiz = static_cast<int>(iwork.size());
    symfct_(&n, &nnza, xadj.data(), adj.data(), rec->perm1, rec->invp1, colcnt.data(), &nsuper,
            np->xsuper1, np->snode, &nsub, np->xlindx, sub.data(), xlnz1.data(), &iwsiz,
            iwork.data(), &iflag);
    if (iflag == -1) return XSF_ERR_MEMORY;
    if (iflag != 0) return XSF_ERR_INTERNAL;
    int cache = rec->cache_kb > 0 ? rec->cache_kb : 512;
    bfinit_(&n, &nsuper, np->xsuper1, np->snode, np->xlindx, sub.data(), &cache, &np->tmpsiz,
            np->split);
    // Per-column layout, 0-based: column j of a supernode holds the
    // supernode's rows from j on.
    int *lindx = alloc_n<int>(nnzl);
    double *lnz = alloc_n<double>(nnzl);
    int *xlnz0 = alloc_n<int>(n + 1);
    if (!lindx || !lnz || !xlnz0) {
      std::free(lindx);
      std::free(lnz);
      std::free(xlnz0);
      return XSF_ERR_MEMORY;
    }
    for (int j = 0; j <= n; ++j) xlnz0[j] = xlnz1[j] - 1;
    for (int s = 0; s < nsuper; ++s) {
      const int f = np->xsuper1[s] - 1, l = np->xsuper1[s + 1] - 1;
      const int rb = np->xlindx[s] - 1, re = np->xlindx[s + 1] - 1;
      for (int j = f; j < l; ++j) {
        int p = xlnz0[j];
        // Columns 0 and 1 sharing rows 0, 1, 4 become 0, 1, 4 and 1, 4. Each column thus starts
        // with its diagonal, which the numeric phase and the solves assume.
        for (int t = rb + (j - f); t < re; ++t) lindx[p++] = sub[t] - 1;
      }
    }
    // Placeholders until numfact loads real values.
    for (int k = 0; k < nnzl; ++k) lnz[k] = 1.0;
    std::free(np->lindx);
    std::free(np->lnz);
    std::free(np->xlnz);
    np->lindx = lindx;
    np->lnz = lnz;
    np->xlnz = xlnz0;
    np->nsuper = nsuper;
    np->nsub = nsub;
    rec->nnzl = nnzl;
    std::free(np->tmp);
    np->tmp = alloc_n<double>(np->tmpsiz);
    if (!np->xsuper0) np->xsuper0 = alloc_n<int>(n + 1);
    if (!rec->perm0) rec->perm0 = alloc_n<int>(n);
    if (!rec->invp0) rec->invp0 = alloc_n<int>(n);
    if (!np->tmp || !np->xsuper0 || !rec->perm0 || !rec->invp0) return XSF_ERR_MEMORY;
    // The 0-based copies are taken last, after the symbolic routines have had perm1 and invp1.
    for (int s = 0; s <= nsuper; ++s) np->xsuper0[s] = np->xsuper1[s] - 1;
    for (int k = 0; k < n; ++k) {
      rec->perm0[k] = rec->perm1[k] - 1;
      rec->invp0[k] = rec->invp1[k] - 1;
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return XSF_ERR_MEMORY;
  }
}

// Stores L, D and the pivot lists in rec and the class in type, which stays 1 on failure. perm0
// and xsuper0 exist only after symfact, so the null tests also catch a call made too early.
int xsf_ldlblk_numfact(xsf_factor *rec, const double *v, int *type) {
  if (type) *type = 1;
  if (!rec || !rec->matrix || !rec->perm0 || !rec->np || !rec->np->xlnz || !rec->np->lindx ||
      !rec->np->lnz || !rec->np->xsuper0)
    return XSF_ERR_NULL;
  const int n = rec->n;
  if (n < rec->np->nsuper) return XSF_ERR_DIM_MISMATCH;
  if (rec->np->tmpsiz < 0) return XSF_ERR_INTERNAL;
  try {
    PivotLists pl;
    factor_numeric(rec, v, 1.0, rec->np->lnz, rec->d_sparse, pl);
    bool check_negated = false;
    int cls = classify(pl, n, &check_negated);
    if (check_negated) {
      // Every pivot was dropped: the sign of the matrix is decided by the
      // factorisation of its negation.
      std::vector<double> lnz2(rec->nnzl), d2(n);
      PivotLists pn;
      // Uses scratch arrays so the stored factor stays that of the matrix itself. Without v the
      // thresholds come from the negated diagonal.
      factor_numeric(rec, nullptr, -1.0, lnz2.data(), d2.data(), pn);
      bool again = false;
      const int c2 = classify(pn, n, &again);
      // For minus the identity each pivot is skipped in the first pass, the negation gives 2, and
      // the result is 3.
      cls = c2 == 2 ? 3 : c2 == 4 ? 5 : 1;
    }
    const int ns = static_cast<int>(pl.skip_idx.size()), na = static_cast<int>(pl.add_idx.size());
    int *si = alloc_n<int>(ns), *ai = alloc_n<int>(na);
    double *sp = alloc_n<double>(ns), *aa = alloc_n<double>(na);
    // alloc_n requests at least one element, so null means failure even for an empty list.
    if (!si || !ai || !sp || !aa) {
      std::free(si);
      std::free(ai);
      std::free(sp);
      std::free(aa);
      return XSF_ERR_MEMORY;
    }
    std::copy(pl.skip_idx.begin(), pl.skip_idx.end(), si);
    std::copy(pl.skip_piv.begin(), pl.skip_piv.end(), sp);
    std::copy(pl.add_idx.begin(), pl.add_idx.end(), ai);
    std::copy(pl.add_amt.begin(), pl.add_amt.end(), aa);
    std::free(rec->skip_idx);
    std::free(rec->skip_piv);
    std::free(rec->add_idx);
    std::free(rec->add_amt);
    rec->skip_idx = si;
    rec->skip_piv = sp;
    rec->add_idx = ai;
    rec->add_amt = aa;
    rec->skip_cnt = ns;
    rec->add_cnt = na;
    if (type) *type = cls;
    return 0;
  } catch (const std::bad_alloc &) {
    return XSF_ERR_MEMORY;
  }
}

// Solves L x = b in place, pushing each finished x[j] down its column. The inner loop starts after
// xlnz[j] because the unit diagonal needs no division. The last argument is unused.
void xsf_ldlblk_fsolve_wrap(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int nsuper, double *) {
  for (int s = 0; s < nsuper; ++s)
    for (int j = xsuper0[s]; j < xsuper0[s + 1]; ++j) {
      const double xj = x[j];
      if (xj == 0.0) continue;
      for (int p = xlnz[j] + 1; p < xlnz[j + 1]; ++p) x[lindx[p]] -= lnz[p] * xj;
    }
}

// Solves L' x = b in place from the last column up: each x[j] subtracts the product of its column
// with entries that are already final.
void xsf_ldlblk_bsolve_wrap(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int nsuper, double *) {
  for (int s = nsuper - 1; s >= 0; --s)
    for (int j = xsuper0[s + 1] - 1; j >= xsuper0[s]; --j) {
      double t = x[j];
      for (int p = xlnz[j] + 1; p < xlnz[j + 1]; ++p) t -= lnz[p] * x[lindx[p]];
      x[j] = t;
    }
}

int xsf_ldlblk_fsolve(xsf_factor *rec, const double *b, double *y) {
  if (!rec) return XSF_ERR_NULL;
  const xsf_np *np = rec->np;
  // b is gathered through perm0 while y is written, so the two must be different arrays.
  for (int i = 0; i < rec->n; ++i) y[i] = b[rec->perm0[i]];
  xsf_ldlblk_fsolve_wrap(y, np->xlnz, np->lindx, np->lnz, np->xsuper0, np->nsuper, np->work);
  return 0;
}

int xsf_ldlblk_dsolve(xsf_factor *rec, const double *y, double *z) {
  if (!rec) return XSF_ERR_NULL;
  for (int i = 0; i < rec->n; ++i) {
    const double di = rec->d_sparse[i];
    // Skipped pivots have D = 0; dividing by 1e100 instead makes their part practically vanish, so
    // 5 becomes 5e-100. y and z may be the same array.
    z[i] = di > rec->abs_floor ? y[i] / di : y[i] / 1e100;
  }
  return 0;
}

int xsf_ldlblk_bsolve(xsf_factor *rec, const double *y, double *x) {
  if (!rec) return XSF_ERR_NULL;
  xsf_np *np = rec->np;
  double *w = np->work;
  std::memcpy(w, y, sizeof(double) * rec->n);
  xsf_ldlblk_bsolve_wrap(w, np->xlnz, np->lindx, np->lnz, np->xsuper0, np->nsuper, nullptr);
  for (int i = 0; i < rec->n; ++i) x[rec->perm0[i]] = w[i];
  return 0;
}

// Chains the permutation, forward, diagonal and backward steps in np->work. b is read completely
// before x is written, so they may be one array.
int xsf_ldlblk_solve(xsf_factor *rec, const double *b, double *x) {
  if (!rec) return XSF_ERR_NULL;
  xsf_np *np = rec->np;
  double *w = np->work;
  for (int i = 0; i < rec->n; ++i) w[i] = b[rec->perm0[i]];
  xsf_ldlblk_fsolve_wrap(w, np->xlnz, np->lindx, np->lnz, np->xsuper0, np->nsuper, nullptr);
  xsf_ldlblk_dsolve(rec, w, w);
  xsf_ldlblk_bsolve_wrap(w, np->xlnz, np->lindx, np->lnz, np->xsuper0, np->nsuper, nullptr);
  for (int i = 0; i < rec->n; ++i) x[rec->perm0[i]] = w[i];
  return 0;
}

// Forward solve restricted to the positions in cols, which must be ascending and, from a listed
// column on, contain the rest of its supernode. For columns 4 to 6 and c = 5, columns 5 and 6 are
// done and t moves on by 2.
void xsf_ldlblk_fsolve_self(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int, const int *snode, const int *cols, int ncols) {
  for (int t = 0; t < ncols;) {
    const int c = cols[t];
    const int last = xsuper0[snode[c] + 1];
    for (int j = c; j < last; ++j) {
      const double xj = x[j];
      if (xj != 0.0)
        for (int p = xlnz[j] + 1; p < xlnz[j + 1]; ++p) x[lindx[p]] -= lnz[p] * xj;
    }
    t += last - c;
  }
}

// Mirror of the forward case: cols is read from its end, and the columns from c down to the first
// of its supernode must be listed. With columns 4 to 6 and c = 6, three entries are consumed.
void xsf_ldlblk_bsolve_self(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int, const int *snode, const int *cols, int ncols) {
  for (int t = ncols - 1; t >= 0;) {
    const int c = cols[t];
    const int first = xsuper0[snode[c]];
    for (int j = c; j >= first; --j) {
      double s = x[j];
      for (int p = xlnz[j] + 1; p < xlnz[j + 1]; ++p) s -= lnz[p] * x[lindx[p]];
      x[j] = s;
    }
    t -= c - first + 1;
  }
}

namespace {
// Supernode of every column, from the 0-based partition.
std::vector<int> column_supernodes(const xsf_np *np, int n) {
  std::vector<int> sn(n);
  for (int s = 0; s < np->nsuper; ++s)
    for (int j = np->xsuper0[s]; j < np->xsuper0[s + 1]; ++j) sn[j] = s;
  return sn;
}

int solve_mat(xsf_factor *rec, bool forward, int mode, int nrhs, const double *b, const int *bstart,
              const int *bidx, const int *ostart, const int *oidx, double *out) {
  if (!rec) return XSF_ERR_NULL;
  const int n = rec->n;
  xsf_np *np = rec->np;
  try {
    std::vector<double> w(n, 0.0);
    // A negative mode means dense right-hand sides of length n stored one after another; otherwise
    // input and output are sparse, described by bstart/bidx and ostart/oidx.
    if (mode < 0) {
      for (int r = 0; r < nrhs; ++r) {
        const double *br = b + static_cast<size_t>(r) * n;
        double *orow = out + static_cast<size_t>(r) * n;
        if (forward) {
          for (int j = 0; j < n; ++j) w[j] = br[rec->perm0[j]];
          xsf_ldlblk_fsolve_wrap(w.data(), np->xlnz, np->lindx, np->lnz, np->xsuper0, np->nsuper,
                                 nullptr);
          std::copy(w.begin(), w.end(), orow);
        } else {
          std::copy(br, br + n, w.begin());
          xsf_ldlblk_bsolve_wrap(w.data(), np->xlnz, np->lindx, np->lnz, np->xsuper0, np->nsuper,
                                 nullptr);
          for (int j = 0; j < n; ++j) orow[rec->perm0[j]] = w[j];
        }
      }
      return 0;
    }
    const std::vector<int> sn = column_supernodes(np, n);
    for (int r = 0; r < nrhs; ++r) {
      const int *pat = oidx + ostart[r];
      const int plen = ostart[r + 1] - ostart[r];
      for (int t = 0; t < plen; ++t) w[pat[t]] = 0.0;
      // Forward input indices are in the caller's order and pass through invp0; backward ones are
      // factor positions already. The pattern must cover the input and each position the solve
      // reaches, or values would leak into the next right-hand side.
      for (int k = bstart[r]; k < bstart[r + 1]; ++k)
        w[forward ? rec->invp0[bidx[k]] : bidx[k]] = b[k];
      if (forward)
        xsf_ldlblk_fsolve_self(w.data(), np->xlnz, np->lindx, np->lnz, np->xsuper0, n, sn.data(),
                               pat, plen);
      else
        xsf_ldlblk_bsolve_self(w.data(), np->xlnz, np->lindx, np->lnz, np->xsuper0, n, sn.data(),
                               pat, plen);
      for (int t = 0; t < plen; ++t) {
        // Results follow the order of the pattern, in factor positions, without a permutation
        // back.
        out[ostart[r] + t] = w[pat[t]];
        w[pat[t]] = 0.0;
      }
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return XSF_ERR_MEMORY;
  }
}
}  // namespace

int xsf_ldlblk_fsolve_mat(xsf_factor *rec, int mode, int nrhs, const double *b, const int *bstart,
                          const int *bidx, const int *ostart, const int *oidx, double *out) {
  return solve_mat(rec, true, mode, nrhs, b, bstart, bidx, ostart, oidx, out);
}

int xsf_ldlblk_bsolve_mat(xsf_factor *rec, int mode, int nrhs, const double *b, const int *bstart,
                          const int *bidx, const int *ostart, const int *oidx, double *out) {
  return solve_mat(rec, false, mode, nrhs, b, bstart, bidx, ostart, oidx, out);
}

double *xsf_ldlblk_ds_ptr(xsf_factor *rec) { return rec ? rec->d_sparse : nullptr; }
double *xsf_ldlblk_dd_ptr(xsf_factor *rec) { return rec ? rec->d_dense : nullptr; }
int *xsf_ldlblk_lk_ptr(xsf_factor *) { return nullptr; }
int *xsf_ldlblk_li_ptr(xsf_factor *) { return nullptr; }
double *xsf_ldlblk_lx_ptr(xsf_factor *) { return nullptr; }
// -1 marks a null record, as 0 is a valid count.
int xsf_ldlblk_skip_cnt(xsf_factor *rec) { return rec ? rec->skip_cnt : -1; }
int xsf_ldlblk_add_cnt(xsf_factor *rec) { return rec ? rec->add_cnt : -1; }
// Borrowed pointer: a successful numfact frees this list and the three below, so fetch them again
// afterwards.
double *xsf_ldlblk_skip_ptr(xsf_factor *rec) { return rec ? rec->skip_piv : nullptr; }
int *xsf_ldlblk_iskip_ptr(xsf_factor *rec) { return rec ? rec->skip_idx : nullptr; }
double *xsf_ldlblk_add_ptr(xsf_factor *rec) { return rec ? rec->add_amt : nullptr; }
int *xsf_ldlblk_iadd_ptr(xsf_factor *rec) { return rec ? rec->add_idx : nullptr; }
