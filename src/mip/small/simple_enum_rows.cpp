// Row tests and structure test of the simple enumerator.
//
// A row reads sum a_ij x_j + s_i = b_i; the working copy keeps b_i minus the
// finite parts of its least and greatest activity (A and B) with the count
// of finite contributions, so whether a row can still be met, or is met
// whatever the unfixed columns do, is read in constant time. The structure
// test decides whether every column that is neither fixed nor binary-range
// can be computed at a leaf: alone among the unsettled columns of each of
// its rows, or determined by a linear equality once the columns before it
// are known.
#include "mip/small/simple_enum.h"

#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"

namespace {

enum row_verdict { ROW_OPEN, ROW_INFEASIBLE, ROW_REDUNDANT };

struct row_score {
  bool scored = false;
  double score = 0;
};

// Infeasibility, redundancy and score of row i (activity bounds current).
row_verdict judge_row(const lpdata *lp, int i, double tol, row_score *sc) {
  const int type = lp->rowtype[i], nnz = lp->row_nnz[i];
  const double A = lp->row_minres[i], B = lp->row_maxres[i];
  const bool min_fin = lp->row_nmin[i] == nnz, max_fin = lp->row_nmax[i] == nnz;
  const bool crossed = B - (std::fabs(B) + 1) * tol > A;
  sc->scored = false;
  if (type == LPD_ROW_EQ && min_fin && max_fin && (B - tol > A || A < -tol || B > tol))
    return ROW_INFEASIBLE;
  if (type == LPD_ROW_LE &&
      ((min_fin && A < -tol) || (crossed && min_fin && lp->row_nmax[i] == nnz - 1)))
    return ROW_INFEASIBLE;
  if (type == LPD_ROW_GE &&
      ((max_fin && B > tol) || (crossed && max_fin && lp->row_nmin[i] == nnz - 1)))
    return ROW_INFEASIBLE;
  if ((type == LPD_ROW_EQ || type == LPD_ROW_GE) && max_fin) sc->scored = true, sc->score = B;
  if ((type == LPD_ROW_EQ || type == LPD_ROW_LE) && min_fin) {
    if (!sc->scored || -A > sc->score) sc->score = -A;
    sc->scored = true;
  }
  if (type == LPD_ROW_LE && lp->row_nmax[i] == nnz - 1 && B > -tol / 10) return ROW_REDUNDANT;
  if (type == LPD_ROW_GE && lp->row_nmin[i] == nnz - 1 && A < tol / 10) return ROW_REDUNDANT;
  return ROW_OPEN;
}

bool row_skipped(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_FREE || (lp->rowflags[i] & ROWF_REMOVED) != 0;
}
bool row_nonlinear(const lpdata *lp, int i) { return (lp->rowflags[i] & ROWF_NONLINEAR) != 0; }

void refresh_if_unsafe(bnbdata *b, lpdata *lp, const double *rhs, const int *ilb, const int *iub,
                       int i) {
  if (lp->rowflags[i] & ROWF_UNSAFE)
    lpdata_setup_rowbounds_irow(lp, rhs, b->lb, b->ub, b->ip.intmap, ilb, iub, i, nullptr);
}

// Tightest-row bookkeeping: the first scored row, replaced only by a
// strictly larger score.
void offer(int i, const row_score &sc, double extra, int *pos, double *best) {
  if (!sc.scored) return;
  const double s = sc.score + extra;
  if (*pos < 0 || s > *best) *pos = i, *best = s;
}

}  // namespace

int all_test_infeas_rows(bnbdata *b, lpdata *lp, const double *rhs, const int *ilb, const int *iub,
                         int unused, double tol, int *pos) {
  (void)unused;
  *pos = -1;
  double best = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (row_skipped(lp, i) || row_nonlinear(lp, i)) continue;
    refresh_if_unsafe(b, lp, rhs, ilb, iub, i);
    row_score sc;
    if (judge_row(lp, i, tol, &sc) == ROW_INFEASIBLE) return -1 - i;
    offer(i, sc, 0, pos, &best);
  }
  return 0;
}

int test_infeas_rows_col(bnbdata *b, int col, const double *rhs, const int *ilb, const int *iub,
                         int *pos, double tol, double *best, const double *coefmax) {
  lpdata *lp = &b->lp;
  *pos = -1;
  *best = 0;
  int rows = 0, redundant = 0;
  for (int t = lp->acol->starts[col]; t < lp->acol->starts[col + 1]; ++t) {
    const int i = lp->acol->indices[t];
    if (i >= lp->m) continue;
    ++rows;
    if (row_skipped(lp, i)) {
      ++redundant;
      continue;
    }
    if (row_nonlinear(lp, i)) continue;
    refresh_if_unsafe(b, lp, rhs, ilb, iub, i);
    row_score sc;
    const row_verdict v = judge_row(lp, i, tol, &sc);
    if (v == ROW_INFEASIBLE) return -1 - i;
    if (v == ROW_REDUNDANT) ++redundant;
    offer(i, sc, coefmax ? coefmax[i] : 0, pos, best);
  }
  return redundant == rows ? rows + 1 : 0;
}

namespace {

enum col_kind { KIND_FIXED, KIND_BINRANGE, KIND_FREE };

col_kind kind_of(const bnbdata *b, int j) {
  const int k = b->ip.intmap ? b->ip.intmap[j] : -1;
  if (k < 0) return b->lb[j] == b->ub[j] ? KIND_FIXED : KIND_FREE;
  const long long range = static_cast<long long>(b->ip.iub[k]) - b->ip.ilb[k];
  return range == 0 ? KIND_FIXED : range == 1 ? KIND_BINRANGE : KIND_FREE;
}

struct col_rows {
  int b, e;
};
col_rows rows_of(const bnbdata *b, int j) {
  return {b->lp.acol->starts[j], b->lp.acol->starts[j + 1]};
}
int row_len(const bnbdata *b, int i) { return b->lp.arow->starts[i + 1] - b->lp.arow->starts[i]; }

// Every row of column j has at most one unsettled entry and is linear.
bool alone_in_rows(const bnbdata *b, int j, const int *rowcnt) {
  const col_rows r = rows_of(b, j);
  for (int t = r.b; t < r.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i >= b->lp.m) continue;
    if (row_nonlinear(&b->lp, i) || row_len(b, i) - rowcnt[i] > 1) return false;
  }
  return true;
}

void settle(const bnbdata *b, int j, int *rowcnt) {
  const col_rows r = rows_of(b, j);
  for (int t = r.b; t < r.e; ++t)
    if (b->lp.acol->indices[t] < b->lp.m) ++rowcnt[b->lp.acol->indices[t]];
}

// A linear equality of column j with exactly one unsettled entry.
bool determined(const bnbdata *b, int j, const int *rowcnt) {
  const col_rows r = rows_of(b, j);
  for (int t = r.b; t < r.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i < b->lp.m && b->lp.rowtype[i] == LPD_ROW_EQ && !row_nonlinear(&b->lp, i) &&
        row_len(b, i) - rowcnt[i] == 1)
      return true;
  }
  return false;
}

int entries(const bnbdata *b, int j) {
  int k = 0;
  const col_rows r = rows_of(b, j);
  for (int t = r.b; t < r.e; ++t) k += b->lp.acol->indices[t] < b->lp.m ? 1 : 0;
  return k;
}

bool col_nonlinear(const bnbdata *b, int j) { return (b->lp.colflags[j] & COLF_NONLINEAR) != 0; }

}  // namespace

int bnb_check_if_simple_enum(bnbdata *b, int *nfree, int *list, int *rowcnt) {
  const int n = b->lp.n, m = b->lp.m;
  *nfree = 0;
  for (int i = 0; i < m; ++i) rowcnt[i] = 0;
  int len = 0, multi = 0;
  for (int j = 0; j < n; ++j) {
    const col_kind k = kind_of(b, j);
    if (k != KIND_FREE) {
      settle(b, j, rowcnt);
      continue;
    }
    if (entries(b, j) == 1) {
      const int i = b->lp.acol->indices[rows_of(b, j).b];
      if (row_nonlinear(&b->lp, i) || col_nonlinear(b, j)) return 0;
      list[len++] = j;
    } else {
      list[len++] = -1 - j;
      ++multi;
    }
  }
  if (multi > 0) {
    // complemented entries to the front, in column order, singletons behind
    int front = 0;
    for (int q = 0; q < len; ++q)
      if (list[q] < 0) {
        const int v = list[q];
        for (int r = q; r > front; --r) list[r] = list[r - 1];
        list[front++] = -1 - v;
      }
    int placed = 0;
    for (bool moved = true; moved;) {
      moved = false;
      for (int q = placed; q < multi; ++q) {
        const int j = list[q];
        if (!determined(b, j, rowcnt)) continue;
        settle(b, j, rowcnt);
        list[q] = list[placed], list[placed++] = j;
        moved = true;
      }
    }
    for (int q = placed; q < multi; ++q)
      if (!alone_in_rows(b, list[q], rowcnt)) return 0;
  }
  for (int q = multi; q < len; ++q)
    if (!alone_in_rows(b, list[q], rowcnt)) return 0;
  if (b->lp.obj_flags & OBJF_NONLINEAR)
    for (int q = 0; q < len; ++q)
      if (col_nonlinear(b, list[q])) return 0;
  *nfree = len;
  return 1;
}
