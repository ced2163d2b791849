// Objective-transfer row tightening at the root (obj_transfer_row_tighing).
//
// A row d*x_k + e*x_h + rest <= b whose only objective column is h, with
// d > 0 and e*c_h < 0 (minimisation sign), makes every unit of x_k push
// c_h*x_h up by R = -d*c_h/e: c_h*x_h >= R*x_k - O with O = -(b - min rest)*c_h/e.
// Summing such rows over distinct objective columns h and comparing with the
// room G between the incumbent and the least objective over the box bounds
// x_k from above: x_k <= (G + sum (O_h + F_h)) / sum R_h, F_h being the least
// value of c_h*x_h. Only points worse than the incumbent are cut off.
// The same transfers cut the big coefficient of a linking row
// P*(y_1 + ... + y_r) <= M*b: with b on, the transfers of the y's bound
// their sum, so M drops to |P| (G + sum (O + F)) / (least R).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// One transfer of a column through a row holding one objective column.
struct transfer {
  int h;        // the objective column
  double R;     // objective rise per unit of the column
  double O;     // offset
  double F;     // least value of s*c_h*x_h over the box
  double key;   // |O / R|
};

struct obj_rows {
  std::vector<int> count;   // [m] objective columns a row holds
  std::vector<int> first;   // [m] the first of them
  std::vector<double> coef; // [m] its coefficient in the row
};

double lo_of(const bnbdata *b, const double *lo, int j) {
  const int k = ipos(b, j);
  return k >= 0 ? dlo(b->ip.ilb[k]) : lo[j];
}
double up_of(const bnbdata *b, const double *up, int j) {
  const int k = ipos(b, j);
  return k >= 0 ? dup(b->ip.iub[k]) : up[j];
}
// Bound at which a*x_j takes its least value, and whether it is finite.
bool min_term(const bnbdata *b, const double *lo, const double *up, int j, double a, double *v) {
  const double x = a < 0 ? up_of(b, up, j) : lo_of(b, lo, j);
  *v = a * x;
  return std::fabs(x) < INF;
}

// Room between the upper limit U and the least objective over the box; false
// when that least objective is not finite.
bool upper_room(const bnbdata *b, double U, double *G) {
  const lpdata &lp = b->lp;
  if (sense(b) > 0) {
    if (lp.obj_nmin != lp.obj_nterm) return false;
    *G = lp.obj_minres + U - lp.objconst;
  } else {
    if (lp.obj_nmax != lp.obj_nterm) return false;
    *G = -(lp.obj_maxres + U - lp.objconst);
  }
  return true;
}

// Transfer of column k through row i (entry d of k); false when the row does
// not qualify.
bool row_transfer(bnbdata *b, const double *lo, const double *up, const obj_rows &o, int i, int k,
                  double d, transfer *t) {
  const lpdata &lp = b->lp;
  const int h = o.first[i], type = lp.rowtype[i];
  if (h == k || type == LPD_ROW_FREE) return false;
  const double e = o.coef[i], sch = sense(b) * cost(b)[h];
  const int q = e * sch > 0 ? -1 : 1;
  if (!(q > 0 && ((type == LPD_ROW_EQ && d * q > 0) || (type * q > 0 && type * d > 0))))
    return false;
  if (lp.rowflags[i] & ROWF_UNSAFE) refresh_row(b, i, lo, up, b->rhs);
  double vh = 0, vk = 0;
  const bool fh = min_term(b, lo, up, h, e, &vh), fk = min_term(b, lo, up, k, d, &vk);
  if (lp.row_nmin[i] - (fh ? 1 : 0) - (fk ? 1 : 0) != lp.row_nnz[i] - 2) return false;
  const double A = lp.row_minres[i] + (fh ? vh : 0.0) + (fk ? vk : 0.0);
  t->h = h;
  t->R = -d * sch / e;
  t->O = -A * sch / e;
  const double xh = sch > 0 ? lo_of(b, lo, h) : up_of(b, up, h);
  t->F = std::fabs(xh) < INF ? sch * xh : 0.0;
  t->key = std::fabs(t->O / t->R);
  return true;
}

// Upper bound of column k from its transfers (at most 50, one per objective
// column); false when fewer than two exist.
bool transfer_bound(bnbdata *b, const double *lo, const double *up, const obj_rows &o, int k,
                    double G, std::vector<int> &hmark, std::vector<transfer> &list, double *I) {
  list.clear();
  const colview col = column(b->lp, k);
  for (int t = 0; t < col.len && list.size() < 50; ++t) {
    const int i = col.rows[t];
    transfer tr{};
    if (o.count[i] != 1 || hmark[o.first[i]]) continue;
    if (!row_transfer(b, lo, up, o, i, k, col.vals[t], &tr)) continue;
    hmark[tr.h] = 1;
    list.push_back(tr);
  }
  for (const transfer &tr : list) hmark[tr.h] = 0;
  if (list.size() < 2) return false;
  std::sort(list.begin(), list.end(),
            [](const transfer &x, const transfer &y) { return x.key < y.key; });
  double num = G, den = 0;
  *I = INF;
  for (size_t p = 0; p < list.size(); ++p) {
    num += list[p].O + list[p].F, den += list[p].R;
    if (p >= 1) *I = std::min(*I, num / den);
  }
  return true;
}

// Applies x_k <= I; true when the bound moved.
bool apply_bound(bnbdata *b, int k, double I, const double *lo, double *up) {
  const double ti = std::max(10 * b->inttol, 1e-4);
  const double tf = std::min(std::max(b->feas_tol, 1e-6), 1e-4);
  const int p = ipos(b, k);
  if (p < 0) {
    // a bound below the lower one proves no better point; that is left to
    // the row tests rather than written as crossing bounds
    if (!(I < up[k] - tf) || I < lo[k] - tf) return false;
    lpdata_update_row_lp_ubound(&b->lp, k, up[k], I);
    up[k] = I;
    return true;
  }
  const int cur = b->ip.iub[p];
  if (!(I < dup(cur) - ti) || I >= 1e8) return false;
  double v = std::floor(I + 1e-5);
  if (I + ti > v + 1) v += 1;
  if (!(v < cur) || v < b->ip.ilb[p]) return false;
  root_set_iub(b, p, static_cast<int>(v));
  up[k] = v;
  return true;
}

// ---- Coefficient reduction in linking rows -----------------------------------

bool binary_box(const bnbdata *b, const double *lo, const double *up, int j) {
  return ipos(b, j) >= 0 && lo_of(b, lo, j) == 0 && up_of(b, up, j) == 1;
}

// A linking row: every fixed member at 0, unfixed members from 0, at most
// one binary (its coefficient *ab, column *bin) with the right-hand side 0
// or ab, the others sharing one coefficient *P. false when it does not pass.
bool linking_row(const bnbdata *b, const double *lo, const double *up, int i, int *bin, double *ab,
                 double *P) {
  const lpdata &lp = b->lp;
  const int cls = row_class(lp, i);
  if ((cls != 7 && cls != 19 && cls != 27) || lp.row_nnz[i] > 12 || lp.rowtype[i] == LPD_ROW_FREE)
    return false;
  *bin = -1, *ab = 0, *P = 0;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int j = r.rows[q];
    const double l = lo_of(b, lo, j), u = up_of(b, up, j), a = r.vals[q];
    if (a == 0) continue;
    if (l == u) {
      if (l != 0) return false;
      continue;
    }
    if (l != 0) return false;
    if (binary_box(b, lo, up, j)) {
      if (*bin >= 0) return false;
      *bin = j, *ab = a;
    } else if (*P == 0) {
      *P = a;
    } else if (std::fabs(a - *P) > b->zero_tol) {
      return false;
    }
  }
  if (*bin < 0 || *P == 0) return false;
  const double t = lp.rowtype[i], rhs = b->rhs[i];
  if (t * *ab < 0) return std::fabs(rhs) <= b->zero_tol;
  return std::fabs(rhs - *ab) <= b->zero_tol;
}

// Cuts the binary's coefficient of linking row i through the transfers of
// its members; true when it changed.
bool reduce_link(bnbdata *b, const double *lo, const double *up, const obj_rows &o, int i, double G,
                 std::vector<int> &hmark) {
  int bin = -1;
  double ab = 0, P = 0;
  if (!linking_row(b, lo, up, i, &bin, &ab, &P)) return false;
  const lpdata &lp = b->lp;
  const double t = lp.rowtype[i];
  if (!(t * ab < 0)) return false;
  const double ti = std::max(10 * b->inttol, 1e-4);
  const double tf = std::min(std::max(b->feas_tol, 1e-6), 1e-4);
  std::vector<transfer> chosen;
  bool every = true, all_general = true;
  const colview r = row(lp, i);
  for (int q = 0; q < r.len && every; ++q) {
    const int y = r.rows[q];
    if (y == bin || r.vals[q] == 0 || lo_of(b, lo, y) == up_of(b, up, y)) continue;
    if (ipos(b, y) < 0) all_general = false;
    transfer best{};
    bool found = false;
    const colview cy = column(lp, y);
    for (int s = 0; s < cy.len; ++s) {
      const int k = cy.rows[s];
      transfer tr{};
      if (k == i || o.count[k] != 1 || hmark[o.first[k]]) continue;
      if (!row_transfer(b, lo, up, o, k, y, cy.vals[s], &tr)) continue;
      if (!found || tr.key < best.key) best = tr, found = true;
    }
    if (!found) every = false;
    else hmark[best.h] = 1, chosen.push_back(best);
  }
  for (const transfer &tr : chosen) hmark[tr.h] = 0;
  if (!every || chosen.size() < 2) return false;
  double sum = G, Rmin = INF;
  for (const transfer &tr : chosen) sum += tr.O + tr.F, Rmin = std::min(Rmin, tr.R);
  double Z = std::fabs(P) * sum / Rmin;
  if (all_general && std::fabs(P - std::round(P)) <= b->zero_tol && Z > 0)
    Z = std::trunc(Z + std::min(std::fabs(Z) * (ti + tf), 0.001));
  if (!(Z > 0) || !(Z < std::fabs(ab) - tf)) return false;
  const double v = ab < 0 ? -Z : Z;
  if (!tight_keeps_integral(b, i, v, 0) || bnb_ZQmodifyAij(b, i, bin, v)) return false;
  tight_row_changed(b, i);
  b->lp.rowflags[i] |= ROWF_UNSAFE;
  b->lp.rowclass[i] = 27;
  if (tight_state *ts = tight_get(b)) ++ts->coef_changed;
  return true;
}

// Linking rows of column k (at most 50, each used once) reduced through the
// transfers of their members; true when one changed.
bool reduce_links_of(bnbdata *b, const double *lo, const double *up, const obj_rows &o, int k,
                     double G, std::vector<char> &link, std::vector<int> &hmark) {
  if (!tight_coef_edits_allowed(b)) return false;
  bool any = false;
  int seen = 0;
  const colview col = column(b->lp, k);
  for (int t = 0; t < col.len && seen < 50; ++t) {
    const int i = col.rows[t];
    if (link[i] != 1) continue;
    link[i] = 2, ++seen;
    if (reduce_link(b, lo, up, o, i, G, hmark)) any = true;
  }
  return any;
}

// k lies in a row whose one objective column is another column.
bool has_transfer_row(const bnbdata *b, const obj_rows &o, int k) {
  const colview col = column(b->lp, k);
  for (int t = 0; t < col.len; ++t)
    if (o.count[col.rows[t]] == 1 && o.first[col.rows[t]] != k) return true;
  return false;
}

}  // namespace

int obj_transfer_row_tighing(bnbdata *bnb, int *iwork, double *dwork, double *lo, double *up,
                             double U) {
  (void)iwork, (void)dwork;
  lpdata &lp = bnb->lp;
  const int n = lp.n, m = lp.m;
  if (U >= INF || lp.obj_nnz < 2 || n < 2 * lp.obj_nnz) return 0;
  refresh_obj_if_unsafe(bnb, lo, up);
  double G = 0;
  if (!upper_room(bnb, U, &G) || !has_incumbent(bnb)) return 0;
  obj_rows o{std::vector<int>(m, 0), std::vector<int>(m, -1), std::vector<double>(m, 0.0)};
  const double s = sense(bnb);
  for (int t = 0; t < lp.obj_nnz; ++t) {
    const int j = lp.obj_ind[t];
    if (lo_of(bnb, lo, j) >= up_of(bnb, up, j) || std::fabs(s * cost(bnb)[j]) <= bnb->zero_tol)
      continue;
    const colview col = column(lp, j);
    for (int q = 0; q < col.len; ++q) {
      const int i = col.rows[q];
      if (o.count[i]++ == 0) o.first[i] = j, o.coef[i] = col.vals[q];
    }
  }
  int kept = 0;
  for (int i = 0; i < m; ++i) kept += o.count[i] == 1;
  if (kept < 2) return 0;
  std::vector<int> visited(n, 0), hmark(n, 0);
  std::vector<char> link(m, 0);
  for (int i = 0; i < m; ++i) {
    int bin = -1;
    double ab = 0, P = 0;
    if (linking_row(bnb, lo, up, i, &bin, &ab, &P)) link[i] = 1;
  }
  std::vector<transfer> list;
  int result = 0;
  for (int i = 0; i < m; ++i) {
    if (o.count[i] != 1) continue;
    const colview r = row(lp, i);
    for (int q = 0; q < r.len; ++q) {
      const int k = r.rows[q];
      if (k == o.first[i] || visited[k] || lo_of(bnb, lo, k) >= up_of(bnb, up, k)) continue;
      visited[k] = 1;
      if (!has_transfer_row(bnb, o, k)) continue;
      if (reduce_links_of(bnb, lo, up, o, k, G, link, hmark)) result = 1;
      double I = INF;
      if (transfer_bound(bnb, lo, up, o, k, G, hmark, list, &I) && apply_bound(bnb, k, I, lo, up))
        result = 1;
    }
  }
  return result;
}
