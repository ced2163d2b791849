// Doubleton equations a_H x_H + a_G x_G = b: x_H is eliminated, its bounds
// become bounds on x_G, its cost moves onto x_G and, when x_H sits in one
// other row V, that row receives x_G in its place (both matrices stay
// sorted). Integer H is eliminated only when the substitution keeps it
// integral; otherwise G's integer range may still shrink to the values
// that keep H integral.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

int test_new_el(int len, double x, double amax, double tol, double tol2, double ratio) {
  const double ax = std::fabs(x);
  if (ax < tol * std::min(1.0, std::sqrt(tol) * amax)) return 2;
  if (ax < tol2 * std::min(1.0, amax)) return 0;
  if (ax >= ratio * std::max(amax, 10.0) && (len > 3 || ax > 1e8)) return 0;
  return 1;
}

namespace {

struct dpair {
  int H = -1, G = -1;      // eliminated and kept column
  double aH = 0, aG = 0;   // their coefficients in the row
  double b = 0;            // right-hand side
  bool has_h = false, has_o = false;
  double h = 0, o = 0;     // implied lower / upper bound of G
};

bool near_int(double v, double tol) { return std::fabs(v - std::floor(v + 0.5)) <= tol; }

// Picks H and G among the row's qualifying entries; false when none fits.
bool choose_columns(const predata *pd, int r, dpair &d) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  int c2 = -1;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[k] < 0 || col_nl(lp, k)) continue;
    if (pd->colcnt[k] == 2 && c2 < 0) c2 = k;
    if (pd->colcnt[k] == 1 && d.H < 0) d.H = k, d.aH = a;
    else d.G = k, d.aG = a;
  }
  if (d.H < 0 && c2 >= 0) {
    d.G = -1;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
      const int k = ar->indices[q];
      const double a = ar->values[q];
      if (a == 0.0 || pd->colcnt[k] < 0 || col_nl(lp, k)) continue;
      if (pd->colcnt[k] == 2 && d.H < 0) d.H = k, d.aH = a;
      else d.G = k, d.aG = a;
    }
  }
  return d.H >= 0 && d.G >= 0;
}

// Shrinks G's integer range to values v with v*M integral (within itol2).
// 1 moved, 0 not, -1 empty range.
int shrink_to_lattice(predata *pd, int G, double M, double itol2) {
  auto ok = [&](int v) { return near_int(v * M, itol2); };
  int moved = 0;
  if (ilb(pd, G) >= 1) {
    if (iub(pd, G) < ilb(pd, G)) return -1;
    int v = ilb(pd, G);
    while (v <= iub(pd, G) && !ok(v)) ++v;
    if (v > iub(pd, G)) return -1;
    if (v > ilb(pd, G)) set_lb(pd, G, v), moved = 1;
  }
  if (iub(pd, G) > 0 && iub(pd, G) < 1000) {
    int v = iub(pd, G);
    while (v > 0 && v >= ilb(pd, G) && !ok(v)) --v;
    if (v < ilb(pd, G)) return -1;
    if (v < iub(pd, G)) set_ub(pd, G, v), moved = 1;
  }
  return moved;
}

// Implied bounds of G from H's bounds.
void implied_bounds(const predata *pd, dpair &d) {
  const bool lfin = pd->lb[d.H] > -LPD_INF, ufin = pd->ub[d.H] < LPD_INF;
  const double vl = (d.b - d.aH * pd->lb[d.H]) / d.aG, vu = (d.b - d.aH * pd->ub[d.H]) / d.aG;
  // The end of H's range giving the larger x_G bounds G from above.
  const bool lower_gives_up = d.aH / d.aG > 0;
  if (lower_gives_up) {
    d.has_o = lfin, d.o = vl, d.has_h = ufin, d.h = vu;
  } else {
    d.has_o = ufin, d.o = vu, d.has_h = lfin, d.h = vl;
  }
}

// H's other row V, its coefficient there and G's coefficient t in V.
struct vrow {
  int V = -1;
  double aVH = 0, t = 0, X = 0;
};

vrow second_row(const predata *pd, int r, const dpair &d) {
  const lpdata *lp = pd->lp;
  vrow v;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[d.H]; p < ac->starts[d.H + 1]; ++p) {
    const int i = ac->indices[p];
    if (i == r || ac->values[p] == 0.0 || !row_live(lp, i)) continue;
    v.V = i, v.aVH = ac->values[p];
    break;
  }
  if (v.V < 0) return v;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[v.V]; q < ar->starts[v.V + 1]; ++q)
    if (mipred::live_entry(ar, q, d.G)) v.t = ar->values[q];
  return v;
}

// Refusal tests of the second row and of the bounds G would get.
bool second_row_ok(const predata *pd, const prepar *par, const dpair &d, vrow &v) {
  const lpdata *lp = pd->lp;
  if (row_nl(lp, v.V)) return false;
  const int cls = lp->rowclass[v.V];
  if ((cls == RCLS_SWITCHK || cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE) &&
      (std::fabs(d.b) > par->ztol || d.aG * d.aH > 0))
    return false;
  v.X = v.t - d.aG * v.aVH / d.aH;
  if (std::fabs(v.X) < par->ztol) v.X = 0.0;
  double amax = 0.0;
  const lmat *ar = lp->arow;
  const int len = ar->starts[v.V + 1] - ar->starts[v.V];
  if (len > 5000) {
    amax = std::max(std::fabs(v.t), is_int(pd, d.H) ? 0.5 : 1.0);
  } else {
    for (int q = ar->starts[v.V]; q < ar->starts[v.V + 1]; ++q)
      if (pd->colcnt[ar->indices[q]] > 0) amax = std::max(amax, std::fabs(ar->values[q]));
  }
  if (test_new_el(lp->row_nnz[v.V], v.X, amax, par->ztol, 1000 * par->ztol, 100) == 0) return false;
  const double lG = pd->lb[d.G], uG = pd->ub[d.G];
  const double nl = d.has_h ? std::max(d.h, lG) : lG, nu = d.has_o ? std::min(d.o, uG) : uG;
  const bool nlf = d.has_h || lG > -LPD_INF_TEST, nuf = d.has_o || uG < LPD_INF_TEST;
  if (nlf && nuf) {
    if (nu - nl > 1000 && (nl < std::max(lG, 10 * pd->lb[d.H]) ||
                           nu > std::min(uG, 10 * pd->ub[d.H]) || nu - nl > 1e6))
      return false;
  } else if (!(lG > -LPD_INF_TEST) && d.has_h && !nuf) {
    if (d.h < -1000) return false;
  } else if (!nlf && !(uG < LPD_INF_TEST)) {
    if (d.has_o && d.o > 1000) return false;
  }
  return true;
}

// Moves G's bounds to the implied ones.
void tighten_kept(predata *pd, const prepar *par, const dpair &d, double itol2, double *savlb,
                  double *savub) {
  const int G = d.G;
  if (!is_int(pd, G)) {
    if (d.has_h && d.h > pd->lb[G]) set_lb(pd, G, d.h);
    if (d.has_o && d.o < pd->ub[G]) set_ub(pd, G, d.o);
  } else {
    if (d.has_h) {
      double m;
      if (d.h >= -0.5) {
        m = std::trunc(std::fabs(d.h) + par->inttol);
        if (d.h - itol2 > m) m += 1.0;
      } else {
        m = -std::trunc(std::fabs(d.h) + par->inttol);
      }
      if (m > ilb(pd, G)) set_lb(pd, G, m);
    }
    if (d.has_o) {
      const double m = std::floor(d.o + par->inttol);
      if (m < iub(pd, G)) set_ub(pd, G, m);
    }
  }
  if (savlb) savlb[G] = pd->lb[G], savub[G] = pd->ub[G];
}

// Sorted placement of entry p of a slot [b, e) after its index changed.
void resort_slot(lmat *a, int b, int e, int p) {
  while (p > b && a->indices[p - 1] > a->indices[p]) {
    std::swap(a->indices[p - 1], a->indices[p]);
    std::swap(a->values[p - 1], a->values[p]);
    --p;
  }
  while (p + 1 < e && a->indices[p + 1] < a->indices[p]) {
    std::swap(a->indices[p + 1], a->indices[p]);
    std::swap(a->values[p + 1], a->values[p]);
    ++p;
  }
}

bool bfin_lo(const predata *pd, int j) { return lo_fin(pd, j); }
bool bfin_up(const predata *pd, int j) { return up_fin(pd, j); }

// Row V receives G in H's place. -1 when the row, with G's tightened
// bounds, can no longer be met; else 0.
int substitute_into(predata *pd, const prepar *par, presize *ps, int r, const dpair &d,
                     const vrow &v) {
  lpdata *lp = pd->lp;
  const int V = v.V, H = d.H, G = d.G;
  const double dd = d.b * v.aVH / d.aH;
  pd->rhs[V] -= dd, lp->row_maxres[V] -= dd, lp->row_minres[V] -= dd;
  remove_el_rb(lp, V, bfin_lo(pd, H), bfin_up(pd, H), v.aVH, pd->lb[H], pd->ub[H]);
  if (v.t != 0.0) remove_el_rb(lp, V, bfin_lo(pd, G), bfin_up(pd, G), v.t, pd->lb[G], pd->ub[G]);
  lp->rowflags[V] &= ~ROWF_INTCOEF;
  if (std::fabs(d.aH) < 1e-4) flag_unsafe(lp, V);
  lp->rowclass[V] = RCLS_MIXED;
  lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[H]; p < ac->starts[H + 1]; ++p)
    if (ac->indices[p] == V) ac->values[p] = 0.0;
  const int rb = ar->starts[V], re = ar->starts[V + 1];
  // Only nonzero entries are coefficients (see mipred::live_entry).
  if (v.t == 0.0) {
    for (int q = rb; q < re; ++q)
      if (ar->indices[q] == H) {
        ar->values[q] = v.X;
        if (v.X != 0.0) ar->indices[q] = G, resort_slot(ar, rb, re, q);
        break;
      }
    if (v.X != 0.0) {
      const int cb = ac->starts[G], ce = ac->starts[G + 1];
      for (int p = cb; p < ce; ++p)
        if (ac->indices[p] == r) {
          ac->indices[p] = V, ac->values[p] = v.X;
          resort_slot(ac, cb, ce, p);
          break;
        }
      ++pd->colcnt[G];
      add_el_rb(lp, V, bfin_lo(pd, G), bfin_up(pd, G), v.X, pd->lb[G], pd->ub[G]);
    } else if (ps) {
      --ps->nnzA;
    }
  } else {
    if (ps) --ps->nnzA;
    for (int q = rb; q < re; ++q) {
      if (ar->values[q] == 0.0) continue;
      if (ar->indices[q] == H) ar->values[q] = 0.0;
      if (ar->indices[q] == G) ar->values[q] = v.X;
    }
    for (int p = ac->starts[G]; p < ac->starts[G + 1]; ++p)
      if (mipred::live_entry(ac, p, V)) ac->values[p] = v.X;
    if (v.X != 0.0) {
      add_el_rb(lp, V, bfin_lo(pd, G), bfin_up(pd, G), v.X, pd->lb[G], pd->ub[G]);
    } else {
      --pd->colcnt[G];
      if (ps) --ps->nnzA;
    }
  }
  // The sums of V were updated term by term; recompute them before a
  // verdict is taken on the row.
  refresh_row(pd, V);
  if (mip_test_infeas_row(lp, V, par->feastol, par->ztol) < 0) return -1;
  if (lp->row_nnz[V] < 1000) {
    int inf = 0, fl = 0;
    lp->rowclass[V] = static_cast<char>(mip_rowclass_irow(pd, par, &inf, &fl, V));
    if (inf < 0) return -1;
    if (lp->rowclass[V] == RCLS_REMOVED)
      delete_row(V, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "doubleton");
  }
  return 0;
}

// Pushes the elimination of H and removes row r and H. 1 done, 0 push failed.
int eliminate_h(predata *pd, poststack *st, presize *ps, int r, const dpair &d, double *savlb,
                double *savub) {
  lpdata *lp = pd->lp;
  const int H = d.H;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, d.aH, pd->rhs, pd->colcnt, 0,
                             r, H, ps, 0))
    return 0;
  delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "doubleton");
  cgraph_delete_vertex(pd->cg, H, 1);
  if (ps) --ps->nvars;
  if (is_int(pd, H)) {
    if (ps) --ps->nint;
    if (pd->isbin && pd->isbin[H]) {
      pd->isbin[H] = 0;
      if (ps) --ps->nbin;
    }
  }
  if (savlb) savlb[H] = pd->lb[H], savub[H] = pd->ub[H];
  const double y = -pd->cost[H] / d.aH;
  if (y != 0.0) lp->obj_flags |= 2;
  pd->colcnt[H] = -1;
  lp->objconst -= y * d.b;
  return 1;
}

// Step after the elimination: crossed or met bounds of G.
int finish_kept(predata *pd, poststack *st, const prepar *par, presize *ps, int G, int *list,
                int cap, double *savlb, double *savub) {
  if (pd->lb[G] > pd->ub[G] + par->feastol) return -1;
  const bool fixed = is_int(pd, G) ? ilb(pd, G) == iub(pd, G)
                                   : std::fabs(pd->lb[G] - pd->ub[G]) < par->ztol;
  if (fixed) {
    const int ok = is_int(pd, G) ? remove_fixe_int(pd, st, G, ps, 0, "doubleton")
                                 : remove_fixe_cont(pd, st, G, ps);
    return ok ? 2 : 3;
  }
  if (pd->colcnt[G] > 1) {
    if (!list) return 2;
    const int s = mip_check_j_dup_row2(pd, G, st, par, ps, savlb, savub, list, cap, nullptr,
                                       nullptr);
    if (s < 0) return -1;
    if (s > 2) return s;
  }
  if (pd->colcnt[G] == 1 && list) {
    const int s = mip_check_singleton_col(pd, st, par, ps, 0, G, 1, cap, list, savlb, savub);
    PRESOLVE_TRY(s);
  }
  return 2;
}

}  // namespace

int mip_eli_doubleton(predata *pd, poststack *st, const prepar *par, presize *ps, int r,
                      double *savlb, double *savub, int *list, int cap, int /*ignored*/,
                      int dupcheck) {
  lpdata *lp = pd->lp;
  if (lp->row_nnz[r] != 2 || !row_live(lp, r) || row_nl(lp, r)) return 0;
  const double itol2 = std::max(10 * par->inttol, 1e-5);
  dpair d;
  d.b = pd->rhs[r];
  const bool found = choose_columns(pd, r, d);
  if (lp->rowtype[r] != LPD_ROW_EQ) {
    if (!dupcheck || d.G < 0) return 0;
    const int j = d.H >= 0 && pd->colcnt[d.H] > pd->colcnt[d.G] ? d.H : d.G;
    const int s = mip_check_j_dup_row2(pd, j, st, par, ps, savlb, savub, list, cap, nullptr,
                                       nullptr);
    return s < 0 ? -1 : s > 2 ? s : 0;
  }
  if (!found) {
    const int cls = lp->rowclass[r];
    if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R)
      return mip_doubleton_sparse(pd, st, par, ps, r, savlb, savub, list, cap);
    return 0;
  }
  if (std::fabs(d.aG) > 5 * std::fabs(d.aH) + 1) return 0;
  if (is_int(pd, d.H)) {
    if (!is_int(pd, d.G)) return 0;
    const double M = std::fabs(d.aG / d.aH), N = std::fabs(d.b / d.aH);
    if (M > 1e8 || N > 1e8) return 0;
    if (!(near_int(M, par->ztol) && near_int(N, par->ztol))) {
      if (!near_int(N, par->ztol)) return 0;
      return shrink_to_lattice(pd, d.G, M, itol2);
    }
  }
  implied_bounds(pd, d);
  if (col_nl(lp, d.G) && lp->ncone > 0 &&
      ((d.has_h ? d.h : 0.0) > pd->lb[d.G] || (d.has_o ? d.o : 0.0) < pd->ub[d.G]))
    return 0;
  if (is_int(pd, d.G) && ((d.has_o && d.o > 1e8) || (d.has_h && d.h < -1e8))) return 0;
  vrow v;
  if (pd->colcnt[d.H] == 2) {
    v = second_row(pd, r, d);
    if (v.V < 0 || !second_row_ok(pd, par, d, v)) return 0;
  }
  if ((d.has_h && pd->lb[d.G] < d.h && d.h <= -1e8) ||
      (d.has_o && 1e8 <= d.o && d.o < pd->ub[d.G]))
    return 0;
  tighten_kept(pd, par, d, itol2, savlb, savub);
  if (!eliminate_h(pd, st, ps, r, d, savlb, savub)) return 3;
  if (v.V >= 0 && substitute_into(pd, par, ps, r, d, v) < 0) return -1;
  return finish_kept(pd, st, par, ps, d.G, list, cap, savlb, savub);
}
