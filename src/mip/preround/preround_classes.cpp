// The two set-up steps of the presolve rounding. Level marking flags the
// semi-free rows, promotes chain columns (a column locked in one direction by
// a single inequality, once that row is made redundant by a monotone column
// sitting at its safe value, behaves like a monotone column: classes 21 and
// 22, spreading through a list) and flags the rows that already hold with
// every column at its zero level (the bound nearest zero). The problem class
// sums up the row classes and the orientation of the columns in their GUB
// rows; the driver picks its rounding schemes by it.
#include <algorithm>
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround.h"

namespace {

constexpr int kRowZeroLevel = 0x400000;  // row holds at the zero level of its columns
constexpr double kInf = 1e28;            // bounds at or beyond this are infinite
constexpr double kLevelTolCap = 1e-6;    // largest tolerance of the level tests

bool row_nonlinear(const lpdata *lp, int i) { return lp->rowflags[i] & ROWF_NONLINEAR; }
bool row_removed(const lpdata *lp, int i) { return lp->rowflags[i] & ROWF_REMOVED; }
bool row_semifree(const lpdata *lp, int i) {
  return lp->rowflags[i] & (ROWF_SEMIFREE | ROWF_SEMIFREE_NEAR);
}
bool is_gub_class(int cls) { return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R; }

double zero_level(const round_ctx &c, int j) {
  const double l = c.lb[j], u = c.ub[j];
  if (l == u) return l;
  return l > 0 ? l : u < 0 ? u : 0.0;
}

// Lock counts over the one-sided rows: uplocks count rows an increase can
// violate.
void count_locks(const round_ctx &c, int *down, int *up) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  std::fill(down, down + c.n, 0);
  std::fill(up, up + c.n, 0);
  for (int j = 0; j < c.n; ++j)
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int r = A->indices[p];
      const double a = A->values[p];
      const int t = lp->rowtype[r], f = lp->rowflags[r];
      const bool one_sided =
          t == LPD_ROW_LE || t == LPD_ROW_GE || (f & (ROWF_ORIENT_LO | ROWF_ORIENT_UP));
      if (a == 0.0 || !one_sided) continue;
      const int tr = (t == LPD_ROW_GE || (f & ROWF_ORIENT_LO)) ? -1 : 1;
      (tr * a > 0 ? up : down)[j] += 1;
    }
}

// Whether inequality row r holds for every value of its other columns once
// column j (coefficient a) sits at h.
bool row_redundant_at(const round_ctx &c, int r, int j, double a, double h, double tol) {
  const lpdata *lp = c.lp;
  if (std::fabs(h) >= kInf) return true;
  const bool le = lp->rowtype[r] == LPD_ROW_LE;
  const double w = (le ? a > 0 : a < 0) ? c.ub[j] : c.lb[j];
  const bool finite = std::fabs(w) < kInf;
  const int cnt = (le ? lp->row_nmax[r] : lp->row_nmin[r]) + (finite ? 0 : 1);
  const double res = (le ? lp->row_maxres[r] : lp->row_minres[r]) + (finite ? a * w : 0.0) - a * h;
  if (cnt != lp->row_nnz[r] - 1) return false;
  return le ? res >= -tol : res <= tol;
}

// Promotes the two-way locked columns of row r that only r locks in one
// direction; appends them to list.
void promote_row(const round_ctx &c, int r, int j, const int *down, const int *up, int *list,
                 int *count) {
  lpdata *lp = c.lp;
  const lmat *R = lp->arow;
  for (int p = R->starts[r]; p < R->starts[r + 1]; ++p) {
    const int d = R->indices[p];
    const double a = R->values[p];
    const int cls = lp->colclass[d];
    if (d == j || a == 0.0 || (cls != 6 && cls != 16)) continue;
    if (down[d] + up[d] != round_col_len(lp, d)) continue;
    const double dir = a * lp->rowtype[r];
    if (dir > 0 && up[d] == 1)
      lp->colclass[d] = 22, list[(*count)++] = d;
    else if (dir < 0 && down[d] == 1)
      lp->colclass[d] = 21, list[(*count)++] = d;
  }
}

}  // namespace

int check_j_rows_for_chain_round(const round_ctx &c, double tol, const int *down, const int *up,
                                 int j, int *list, int *count) {
  lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  const int cls = lp->colclass[j], before = *count;
  const double h = (cls == 4 || cls == 22) ? c.ub[j] : c.lb[j];
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int r = A->indices[p];
    const double a = A->values[p];
    if (lp->rowflags[r] & ROWF_UNSAFE)
      lpdata_setup_rowbounds_irow(lp, c.rhs, c.lb, c.ub, c.ip->intmap, c.ip->ilb, c.ip->iub, r,
                                  nullptr);
    const int t = lp->rowtype[r];
    if (a == 0.0 || (t != LPD_ROW_LE && t != LPD_ROW_GE) || row_nonlinear(lp, r)) continue;
    if (row_redundant_at(c, r, j, a, h, tol)) promote_row(c, r, j, down, up, list, count);
  }
  return *count - before;
}

int find_level_round_vars_lp(round_ctx &c, int *iwork, int isize) {
  lpdata *lp = c.lp;
  if (lp->is_nonlinear) return 0;
  const double tol = std::min(kLevelTolCap, c.tol.feastol);
  lpdata_set_semi_free_row(nullptr, lp, lp->colclass, lp->rowclass, nullptr, c.lb, c.ub, c.cost);
  if (isize >= 3 * c.n) {
    int *down = iwork + c.n, *up = iwork + 2 * c.n, *list = iwork;
    count_locks(c, down, up);
    int count = 0;
    for (int j = 0; j < c.n; ++j) {
      const int cls = lp->colclass[j];
      if (c.lb[j] != c.ub[j] && (cls == 3 || cls == 4))
        check_j_rows_for_chain_round(c, tol, down, up, j, list, &count);
    }
    for (int q = 0; q < count; ++q)
      check_j_rows_for_chain_round(c, tol, down, up, list[q], list, &count);
  }
  const lmat *R = lp->arow;
  for (int i = 0; i < c.m; ++i) {
    const int t = lp->rowtype[i], cls = round_row_class(lp, i);
    if (t == LPD_ROW_FREE || row_removed(lp, i) || cls == RCLS_REMOVED || cls == RCLS_SINGLETON ||
        cls == RCLS_NONLINEAR)
      continue;
    double mval = c.rhs[i];
    for (int p = R->starts[i]; p < R->starts[i + 1]; ++p)
      mval -= R->values[p] * zero_level(c, R->indices[p]);
    const bool holds = t == LPD_ROW_EQ   ? std::fabs(mval) <= tol
                       : t == LPD_ROW_GE ? mval <= tol
                                         : mval >= -tol;
    if (holds) lp->rowflags[i] |= kRowZeroLevel;
  }
  return 1;
}

namespace {

struct row_counts {
  int iknap = 0, gub = 0, glb = 0, ginvar = 0, single = 0, other = 0;
  bool reached_end = true;
};

bool counted_row(const lpdata *lp, int i) {
  return lp->rowtype[i] != LPD_ROW_FREE && !row_removed(lp, i) &&
         round_row_class(lp, i) != RCLS_REMOVED;
}

row_counts count_rows(const lpdata *lp) {
  row_counts k;
  for (int i = 0; i < lp->m; ++i) {
    if (row_nonlinear(lp, i)) {
      k.reached_end = false;
      break;
    }
    if (!counted_row(lp, i)) continue;
    switch (round_row_class(lp, i)) {
      case RCLS_BIN_UNIT: ++k.iknap; break;
      case RCLS_SETPACK: case RCLS_SETPACK_R: ++k.gub; break;
      case RCLS_COVER: case RCLS_COVER_R: ++k.glb; break;
      case RCLS_INT_UNIT: ++k.ginvar; break;
      case RCLS_SINGLETON: ++k.single; break;
      default: ++k.other; break;
    }
  }
  return k;
}

double orientation(const lpdata *lp, int i) {
  return (round_row_class(lp, i) == RCLS_SETPACK_R || lp->rowtype[i] == LPD_ROW_GE) ? -1.0 : 1.0;
}

// The class from the orientation of the columns in rows of known classes.
int class_by_orientation(const round_ctx &c, const row_counts &k) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  int V = 0, W = 0, E1 = 0;
  for (int j = 0; j < c.n; ++j) {
    if (c.lb[j] == c.ub[j]) continue;
    ++V;
    int pos = 0, nonpos = 0, eq = 0;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      const double a = A->values[p];
      if (a == 0.0 || !counted_row(lp, i)) continue;
      (a * orientation(lp, i) > 0 ? pos : nonpos) += 1;
      eq += lp->rowtype[i] == LPD_ROW_EQ;
    }
    const bool uniform = pos == 0 || nonpos == 0;
    W += uniform && eq == 0;
    E1 += uniform && eq == 1;
  }
  const int mixed = V == W + E1 ? 8 : k.ginvar ? 4 : 3;
  if (!k.iknap && !k.gub && !k.ginvar && W == V) return 13;
  if (!k.iknap && !k.ginvar && !k.glb) return W == V ? 5 : mixed;
  if (!k.ginvar) return W == V ? 6 : mixed;
  return W == V ? 7 : mixed;
}

bool gub_row(const lpdata *lp, int i) {
  return counted_row(lp, i) && is_gub_class(round_row_class(lp, i));
}

// A column that sits in two or more GUB rows.
bool multi_gub_passes(const round_ctx &c, int j) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  int I = 0, H = 0, S = 0, Irow = -1, Hrow = -1, Srow = -1;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    const double a = A->values[p];
    const int t = lp->rowtype[i];
    if (a == 0.0 || t == LPD_ROW_FREE || row_removed(lp, i)) continue;
    if (t == LPD_ROW_EQ) {
      if (round_row_class(lp, i) == RCLS_SINGLETON) return true;
      ++I, Irow = i;
    } else if (a * t > 0) {
      ++H, Hrow = i;
    } else {
      ++S, Srow = i;
    }
    if (I >= 2 || (H >= 1 && S >= 1 && I >= 1) || (H >= 2 && S >= 2)) return false;
  }
  if (I == 1) return gub_row(lp, Irow);
  if (H == 1 && gub_row(lp, Hrow)) return true;
  if (S == 1) return H == 0 || gub_row(lp, Srow);
  return H == 0 || S == 0;
}

// A column in at most one GUB row: its other rows decide.
bool few_gub_passes(const round_ctx &c, int j, int ngub, const int *rowstate) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  int H = 0, S = 0;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    const double a = A->values[p];
    const int t = lp->rowtype[i];
    if (a == 0.0 || t == LPD_ROW_FREE || row_removed(lp, i) || gub_row(lp, i)) continue;
    if (t == LPD_ROW_EQ) return round_row_class(lp, i) == RCLS_SINGLETON;
    if (row_semifree(lp, i) || rowstate[i] > 0) continue;
    (a * t > 0 ? H : S) += 1;
  }
  if (ngub == 0) return !(H >= 1 && S >= 1);
  return !(H >= 2 && S >= 2);
}

bool gub_membership(const round_ctx &c, int *colstate, const int *rowstate) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  for (int j = 0; j < c.n; ++j) {
    if (c.lb[j] == c.ub[j]) continue;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
      if (A->values[p] != 0.0 && gub_row(lp, A->indices[p])) ++colstate[j];
  }
  bool all = true;
  for (int q = 0; q < c.ip->nint && all; ++q) {
    const int j = c.ip->intlist[q];
    if (c.lb[j] == c.ub[j]) continue;
    const int cls = lp->colclass[j];
    if (colstate[j] >= 2)
      all = multi_gub_passes(c, j);
    else if (colstate[j] == 0 && (cls == 3 || cls == 4))
      all = true;
    else
      all = few_gub_passes(c, j, colstate[j], rowstate);
  }
  std::fill(colstate, colstate + c.n, 0);
  return all;
}

}  // namespace

int mip_find_mip_prob_class(const round_ctx &c, int *colstate, int *rowstate) {
  const lpdata *lp = c.lp;
  if (c.m == 0) return 0;
  bool singles = false, monotone = true;
  for (int j = 0; j < c.n; ++j) {
    if (c.lb[j] == c.ub[j]) continue;
    const int cls = lp->colclass[j];
    if (cls != 3 && cls != 4) {
      monotone = false;
      break;
    }
    if (round_col_len(lp, j) == 1)
      ++rowstate[lp->acol->indices[lp->acol->starts[j]]], singles = true;
  }
  int cls = monotone ? 1 : 0;
  const row_counts k = count_rows(lp);
  if (k.reached_end && k.single == 0 && k.other == 0) cls = class_by_orientation(c, k);
  const bool member_test = k.gub > 0 && (cls == 0 || cls == 1 || cls == 3 || cls == 4);
  if (member_test && k.reached_end && gub_membership(c, colstate, rowstate)) cls = 9;
  if (singles) std::fill(rowstate, rowstate + c.m, 0);
  return cls;
}
