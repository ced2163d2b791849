// Propagation of a node's bound changes without an LP (bnb_bound_tighting):
// after a branch, a probe or a fixing, the loop rounds integer bounds to
// their step data, runs the integer column sweep and, when that finds
// nothing, the row-wise pass over all-integer equality rows, raises
// semi-continuous levels, tests every row for infeasibility and follows the
// conflict graph from binaries that became fixed. It changes the integer
// bounds and the row activity bounds only; callers that must undo it keep
// copies of the integer bounds (bnb_restore_int_bounds).
#include <cmath>

#include "mip/data/lpdata_tighten.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

struct node_marks {
  int *col;  // [n] 0 untouched, 1 fixed through the conflict graph, -1 excluded; or null
  int *row;  // [m] 1 redundant; or null
};

node_marks set_up_marks(bnbdata *b, int *work, int worklen) {
  const int nint = b->ip.nint, n = b->lp.n, m = b->lp.m;
  node_marks mk{nullptr, nullptr};
  if (work && worklen >= nint + n) {
    mk.col = work + nint;
    for (int j = 0; j < n; ++j) mk.col[j] = 0;
    if (b->ntrees > 0 && b->cur_tree >= 0 && b->col_tree)
      for (int k = 0; k < nint; ++k) {
        const int j = b->ip.intlist[k];
        if (b->col_tree[j] != b->cur_tree + 1) mk.col[j] = -1;
      }
  }
  if (work && worklen >= nint + n + m) mk.row = work + nint + n;
  return mk;
}

bool cgraph_on(const bnbdata *b) { return b->cgraph && (b->prelevel_tree & TIGHT_CGRAPH); }

// Step rounding of every column with step data: 1 changed, 0 none, -1 crossing.
int step_round_all(bnbdata *b, const tight_state *t, const int *colmark) {
  if (!t || !t->step_a) return 0;
  ipdata &ip = b->ip;
  int changed = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const int a = t->step_a[j];
    if (a <= 0 || (colmark && colmark[j] == -1)) continue;
    if (ip.ilb[k] > ILO) {
      int v = ip.ilb[k];
      bnb_improve_bound_use_frac(b, j, a, t->step_d[j], &v, nullptr);
      if (v > ip.ilb[k]) {
        lpdata_update_row_lbound(&b->lp, j, ip.ilb[k], v);
        ip.ilb[k] = v;
        changed = 1;
        if (v > ip.iub[k]) return -1;
      }
    }
    if (ip.iub[k] < IUP) {
      int v = ip.iub[k];
      bnb_improve_bound_use_frac(b, j, a, t->step_d[j], nullptr, &v);
      if (v < ip.iub[k]) {
        lpdata_update_row_ubound(&b->lp, j, ip.iub[k], v);
        ip.iub[k] = v;
        changed = 1;
        // A lowered upper bound below the lower one is a crossing as well.
        if (v < ip.ilb[k]) return -1;
      }
    }
  }
  return changed;
}

// Semi-continuous minimum levels from the link list: number of raises.
int sc_levels(bnbdata *b, const int *colmark) {
  int c = 0;
  ipdata &ip = b->ip;
  for (int e = 0; e < b->sclist.count; ++e) {
    const SClink &l = b->sclist.entries[e];
    const int ky = ipos(b, l.ycol), kx = ipos(b, l.xcol);
    if (ky < 0 || kx < 0 || ip.ilb[ky] <= 0 || (colmark && colmark[l.xcol] != 0)) continue;
    const double lev = std::trunc(l.ratio);
    if (lev > ip.ilb[kx] && lev < IUP) {
      const int v = static_cast<int>(lev);
      lpdata_update_row_lbound(&b->lp, l.xcol, ip.ilb[kx], v);
      ip.ilb[kx] = v;
      ++c;
    }
  }
  return c;
}

// Conflict-graph fixings from binaries that became fixed in this call.
int follow_new_fixings(bnbdata *b, const int *oldlb, const int *oldub, int *colmark, int *nfixed) {
  ipdata &ip = b->ip;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (oldlb[k] != 0 || oldub[k] != 1 || ip.ilb[k] != ip.iub[k] || (colmark && colmark[j] != 0))
      continue;
    int cnt = 0;
    bnb_cgraph_fixing2(b, j, nullptr, &cnt);
    if (cnt < 0) return cnt;
    *nfixed += cnt;
    if (colmark) colmark[j] = 1;
  }
  return 0;
}

}  // namespace

int bnb_bound_tighting(bnbdata *bnb, int *nfixed, int *work, int worklen, int jfixed, int *oldlb,
                       int *oldub, double *collo, double *colup) {
  *nfixed = 0;
  const node_marks mk = set_up_marks(bnb, work, worklen);
  const double s = sense(bnb);
  double U = INF * s, L = -INF * s;
  int objflag = 0;
  if (has_incumbent(bnb)) {
    U = bnb->best_obj, objflag = 1;
  } else if (bnb->usecutoffobj) {
    U = bnb->cutoffobj, objflag = 1;
  }
  if (!bnb->lp.is_nonlinear) L = bnb->best_bound * s;
  int result = 0;
  const bool cg = cgraph_on(bnb) && worklen >= bnb->ip.nint;
  if (jfixed != -1 && cg) {
    int cnt = 0;
    bnb_cgraph_fixing2(bnb, jfixed, nullptr, &cnt);
    if (cnt < 0) return cnt;
    *nfixed += cnt;
    if (cnt > 0) result = 1;
    if (ipos(bnb, jfixed) >= 0 && mk.col) mk.col[jfixed] = 1;
  }
  tight_state *t = tight_get(bnb);
  ipdata &ip = bnb->ip;
  int rowcharge = 0;
  for (int pass = 1; pass <= 11; ++pass) {
    const int sr = step_round_all(bnb, t, mk.col);
    if (sr < 0) return -1;
    if (sr > 0) result = 1;
    int fx = 0;
    int c = lpdata_ip_tighing(&bnb->lp, bnb->model, ip.nint, objflag, ip.intlist, bnb->inttol, L, U,
                              ip.intmap, ip.ilb, ip.iub, bnb->rhs, collo, colup, bnb->dwork, mk.col,
                              nullptr, &fx, 0, 0);
    *nfixed += fx;
    if (c < 0) return c;
    c += sc_levels(bnb, mk.col);
    if (c == 0) {
      if (rowcharge >= 2) break;
      int rfx = 0;
      const int r = lpdata_ip_row_tighing(&bnb->lp, bnb->model, ip.intmap, ip.ilb, ip.iub,
                                          bnb->inttol, bnb->rhs, collo, colup, bnb->dwork, mk.col,
                                          nullptr, &rfx, 0, 0);
      if (r < 0) return r;
      rowcharge += r == 0 ? 2 : 1;
      c = r;
      if (c == 0) break;
    }
    result = 1;
    const int rt = bnb_test_infeas_rows(bnb, &bnb->lp, mk.row, collo, colup, 0, bnb->feas_tol,
                                        bnb->zero_tol);
    if (rt < 0) return rt;
    if (oldlb && oldub && cg)
      if (int r = follow_new_fixings(bnb, oldlb, oldub, mk.col, nfixed)) return r;
  }
  return result;
}
