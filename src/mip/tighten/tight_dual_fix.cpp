// Dual fixing from a saved dual solution: the Lagrangian bound of the dual
// over a box of column bounds is its constant plus every reduced cost times
// the bound that minimises its term; a column whose reduced cost times the
// fixing factor exceeds the remaining gap to the cutoff is fixed at that
// bound. At the top the fixings are permanent; locally they change only the
// caller's arrays; in the tree they become node modifications or bin-node
// entries. gub_fixing propagates a fixed binary through its set rows.
//
// Duals found inside the tree (a cut-off node's) prove a bound over any box,
// but the working bounds then are the node's: a bound over them holds only
// below the node, and fixings read from it would cut the rest of the tree.
// The tree form measures the duals over the box the model had at load and
// records its fixings for the whole tree.
#include <algorithm>
#include <cmath>

#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

double tight_gap_factor(double rel) {
  return rel < 1e-4 ? 0.85 : rel < 1e-3 ? 0.9 : rel < 1e-2 ? 0.95 : 0.99;
}

double tight_norm_tol(double norm, int n) {
  return std::min(0.1, 1e-5 * std::sqrt(std::max(1.0, norm / (n + 1))));
}

namespace {

struct dual_setting {
  bool open;
  double c;  // cutoff, model sense
};

dual_setting dual_gate(const bnbdata *b, double param) {
  const lpdata &lp = b->lp;
  const bool inc = has_incumbent(b);
  const bool objful = lp.obj_nnz > 0 || lp.is_nonlinear;
  dual_setting d{true, 0.0};
  if ((inc || b->usecutoffobj) && lp.is_nonlinear && !lp.nlp_convex) d.open = false;
  if (!inc && !b->usecutoffobj && objful) d.open = false;
  if (param <= 0) d.open = false;
  const double s = sense(b);
  if (objful) {
    if (inc) {
      double c = b->cutoff;
      if (b->usecutoffobj) c = std::min(c, s * b->cutoffobj);
      d.c = s * c;
    } else if (b->usecutoffobj) {
      d.c = b->cutoffobj;
    }
  } else {
    d.c = lp.objconst;
  }
  return d;
}

double dual_factor(const bnbdata *b, double G, double c, double param) {
  const double r = G / (std::fabs(c) + 1);
  double f = tight_gap_factor(r);
  if (b->lp.is_nonlinear && f > 0.3) f -= 0.2;
  return std::min(f, param);
}

double dual_margin(const bnbdata *b, double G) {
  const tight_state *t = const_cast<bnbdata *>(b) ? tight_get(const_cast<bnbdata *>(b)) : nullptr;
  const double norm = t ? t->obj_norm : 0.0;
  const double R = tight_norm_tol(norm, b->lp.n);
  return G + std::max(1.0, G) * R;
}

}  // namespace

double bnb_cal_var_dual_obj_local(bnbdata *bnb, const double *d, const int *ilb, const int *iub,
                                  const double *lb, const double *ub, double base, int *nunb) {
  const double s = sense(bnb), tiny = std::min(1e-7, 1e-7);
  double v = base;
  // The count is kept in a local and the column count and integer map read
  // once: a store through nunb could otherwise be taken to reach them.
  int unb = 0;
  const int n = bnb->lp.n;
  const int *intmap = bnb->ip.intmap;
  for (int j = 0; j < n; ++j) {
    if (std::fabs(d[j]) <= 1e-12) continue;
    const double w = s * d[j];
    const int k = intmap[j];
    if (k < 0) {
      // A reduced cost pointing at an infinite bound leaves the box's bound
      // at minus infinity, for a continuous column as for an integer one.
      if (w < 0) {
        if (ub[j] < INF) v += d[j] * ub[j];
        else if (std::fabs(w) > tiny)
          ++unb;
      } else if (lb[j] > -INF) {
        v += d[j] * lb[j];
      } else if (std::fabs(w) > tiny) {
        ++unb;
      }
      continue;
    }
    if (w < 0) {
      if (iub[k] < IUP) v += d[j] * iub[k];
      else if (std::fabs(w) > tiny)
        ++unb;
    } else {
      if (ilb[k] >= -2147483645) v += d[j] * ilb[k];
      else if (std::fabs(w) > tiny)
        ++unb;
    }
  }
  *nunb = unb;
  return v;
}

double bnb_cal_var_dual_obj_tree(bnbdata *bnb, const double *d, int *nunb, double base) {
  return bnb_cal_var_dual_obj_local(bnb, d, bnb->ip.ilb, bnb->ip.iub, bnb->lb, bnb->ub, base, nunb);
}

bool dual_fixing_off(const bnbdata *bnb) { return bnb->lp.obj_nlin > 0; }

int bnb_try_fixe_on_top_use_dual(bnbdata *bnb, const double *d, double base) {
  if (dual_fixing_off(bnb)) return 0;
  const dual_setting g = dual_gate(bnb, bnb->redcostfix_cutoff);
  if (!g.open || !d) return 0;
  const double s = sense(bnb);
  const double L = bnb_cal_dual_obj_top(bnb, d, base);
  const double G = (g.c - L) * s;
  if (G < -1e-4) return -1;
  const double f = dual_factor(bnb, std::max(G, 0.0), g.c, bnb->redcostfix_cutoff);
  const double M = dual_margin(bnb, std::max(G, 0.0));
  ipdata &ip = bnb->ip;
  int count = 0;
  bool infeasible = false;
  // Semi-continuous columns' switches.
  const SClist &sc = bnb->sclist;
  for (int e = 0; e < sc.count && sc.entries; ++e) {
    const int x = sc.entries[e].xcol, y = sc.entries[e].ycol, k = ipos(bnb, y);
    if (k < 0 || bnb->lb[x] != 0.0 || bnb->lb[y] != 0.0 || bnb->ub[y] != 1.0) continue;
    const int side = sc_switch_fixing(sc.entries[e], s * d[x], f, M, 0.0, bnb->ub[x]);
    if (side > 0) {
      bnb->lb[y] = 1.0;
      if (ip.ilb[k] < 1) root_set_ilb(bnb, k, 1);
    } else if (side < 0) {
      bnb->ub[y] = 0.0;
      if (ip.iub[k] > 0) root_set_iub(bnb, k, 0);
    } else {
      continue;
    }
    ++count;
    if (ip.ilb[k] > ip.iub[k]) infeasible = true;
  }
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double w = s * d[j];
    if (w == 0.0 || bnb->lb[j] == bnb->ub[j] || !(M < std::fabs(w) * f)) continue;
    if (w < 0) {
      if (bnb->ub[j] >= INF) continue;
      const int v = static_cast<int>(bnb->ub[j]);
      bnb->lb[j] = std::trunc(bnb->ub[j]);
      if (v > ip.ilb[k]) root_set_ilb(bnb, k, v), ++count;
    } else {
      if (bnb->lb[j] <= -INF) continue;
      const int v = static_cast<int>(bnb->lb[j]);
      bnb->ub[j] = std::trunc(bnb->lb[j]);
      if (v < ip.iub[k]) root_set_iub(bnb, k, v), ++count;
    }
    ++bnb->nfixed_top, ++bnb->nfixed;
    if (ip.ilb[k] > ip.iub[k]) infeasible = true;
  }
  return infeasible ? -1 : count;
}

namespace {

// Bounds of column j as the model had them at load (integer columns
// rounded inward).
void load_box(const bnbdata *b, int j, double *lo, double *up) {
  *lo = b->lb_at_load[j], *up = b->ub_at_load[j];
  if (ipos(b, j) >= 0) {
    if (*lo > -INF) *lo = std::ceil(*lo - 1e-9);
    if (*up < INF) *up = std::floor(*up + 1e-9);
  }
}

}  // namespace

int bnb_try_fixe_on_tree_use_dual(bnbdata *bnb, const double *d, double base) {
  if (dual_fixing_off(bnb)) return 0;
  const dual_setting g = dual_gate(bnb, bnb->redcostfix_cutoff);
  if (!g.open || !d || !bnb->bounds_saved || !bnb->lb_at_load || bnb->ntrees > 0) return 0;
  const double s = sense(bnb);
  double L = base;
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (d[j] == 0.0) continue;
    double lo, up;
    load_box(bnb, j, &lo, &up);
    const double bound = s * d[j] < 0 ? up : lo;
    if (std::fabs(bound) >= INF) {
      if (std::fabs(d[j]) > 1e-12) return 0;  // the duals bound nothing over this box
      continue;
    }
    L += d[j] * bound;
  }
  const double G = (g.c - L) * s;
  if (G < 0) return 0;  // nothing better than the cutoff: the tree decides that itself
  const double f = dual_factor(bnb, G, g.c, bnb->redcostfix_cutoff);
  const double M = dual_margin(bnb, G);
  ipdata &ip = bnb->ip;
  int count = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double w = s * d[j];
    if (w == 0.0 || !(M < std::fabs(w) * f)) continue;
    double lo, up;
    load_box(bnb, j, &lo, &up);
    // Moving one unit off the bound that the dual rests on costs more than the gap.
    const double at = w < 0 ? up : lo;
    if (std::fabs(at) >= INF) continue;
    const int v = static_cast<int>(at);
    if (v < ip.ilb[k] || v > ip.iub[k]) continue;  // outside the node's box: left alone
    const int new_lb = w < 0 ? v : ip.ilb[k], new_ub = w < 0 ? ip.iub[k] : v;
    if (new_lb == ip.ilb[k] && new_ub == ip.iub[k]) continue;
    const int r = change_int_bounds(bnb, j, new_lb, new_ub, nullptr, nullptr, -1, 0, -1);
    if (r < 0) return count;
    count += r;
  }
  return count;
}

int bnb_try_fixe_on_local_use_dual(bnbdata *bnb, const double *d, int *ilb, int *iub,
                                   const double *lb, const double *ub, double base) {
  if (dual_fixing_off(bnb)) return 0;
  const dual_setting g = dual_gate(bnb, bnb->redcostfix_cutoff);
  if (!g.open || !d || bnb->ntrees > 0) return 0;
  int nunb = 0;
  const double L = bnb_cal_var_dual_obj_local(bnb, d, ilb, iub, lb, ub, base, &nunb);
  if (nunb) return 0;
  const double s = sense(bnb);
  double G = (g.c - L) * s;
  if (G < -1e-4) return -1;
  G = std::max(G, 0.0);
  const double f = dual_factor(bnb, G, g.c, bnb->redcostfix_cutoff);
  if (f <= 0) return 0;
  const double M = dual_margin(bnb, G);
  int count = 0;
  // Semi-continuous columns, as at the top, against the given bounds of
  // their switches and columns: the dual bound rests on the given box, so a
  // column the box keeps off 0 costs nothing more when its switch turns on,
  // and one the box caps below its working bound saves only down to the cap.
  const SClist &sc = bnb->sclist;
  for (int e = 0; e < sc.count && sc.entries; ++e) {
    const int x = sc.entries[e].xcol, y = sc.entries[e].ycol, k = ipos(bnb, y);
    if (k < 0 || ilb[k] != 0 || iub[k] != 1) continue;
    const int kx = ipos(bnb, x);
    const double xlo = kx >= 0 ? dlo(ilb[kx]) : lb[x];
    const double xup = kx >= 0 ? dup(iub[kx]) : ub[x];
    if (xlo != 0.0) continue;
    const int side = sc_switch_fixing(sc.entries[e], s * d[x], f, M, 1e-5, xup);
    if (side > 0) {
      lpdata_update_row_lbound(&bnb->lp, y, 0, 1);
      ilb[k] = 1, ++count;
    } else if (side < 0) {
      lpdata_update_row_ubound(&bnb->lp, y, 1, 0);
      iub[k] = 0, ++count;
    }
  }
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    const double w = s * d[j];
    if (std::fabs(w) <= 1e-5 || ilb[k] == iub[k] || !(M < std::fabs(w) * f)) continue;
    if (w < 0 && iub[k] < IUP) {
      lpdata_update_row_lbound(&bnb->lp, j, ilb[k], iub[k]);
      ilb[k] = iub[k], ++count;
    } else if (w > 0 && ilb[k] > ILO) {
      lpdata_update_row_ubound(&bnb->lp, j, iub[k], ilb[k]);
      iub[k] = ilb[k], ++count;
    }
  }
  return count;
}

int gub_fixing(bnbdata *bnb, int j, int node, int *count) {
  *count = 0;
  const int k = ipos(bnb, j);
  ipdata &ip = bnb->ip;
  if (k < 0 || ip.ilb[k] != ip.iub[k]) return 0;
  const int e = ip.ilb[k];
  const bool at_node = node >= 0 && node != bnb->root_node;
  const lpdata &lp = bnb->lp;
  const colview c = column(lp, j);
  for (int t = 0; t < c.len; ++t) {
    const int i = c.rows[t], cls = row_class(lp, i);
    const double h = c.vals[t];
    const bool set = (cls == 3 || cls == 15) && std::fabs(h) == 1.0;
    const bool knap = (cls == 6 || cls == 26) && std::fabs(h) > 1.0;
    if (!set && !knap) continue;
    const int o = (lp.rowtype[i] == LPD_ROW_GE || cls == 15 || cls == 26) ? -1 : 1;
    if (!((e == 1 && h * o > 0) || (e == 0 && h * o < 0))) continue;
    const colview r = row(lp, i);
    for (int q = 0; q < r.len; ++q) {
      const int m = r.rows[q], km = ipos(bnb, m);
      if (m == j || km < 0 || ip.ilb[km] != 0 || ip.iub[km] != 1) continue;
      const bool to_one = o * r.vals[q] < 0;
      ++*count;
      if (at_node) {
        NodePool &p = bnb->pool;
        int be;
        if (node_get_freebinNode(&p, &be)) return ZQERR_OUT_OF_MEMORY;
        p.bin_nodes[be].code = to_one ? m : ~m;
        p.bin_nodes[be].next = p.nodes[node].binhead;
        p.nodes[node].binhead = be;
      }
      modification mod{};
      mod.kind = to_one ? MOD_INT_LB : MOD_INT_UB;
      mod.index = m;
      mod.old_value = to_one ? 0 : 1;
      mod.new_value = to_one ? 1 : 0;
      int inf = 0;
      if (to_one) lowerbound_apply(&mod, bnb, 1, 1, &inf);
      else upperbound_apply(&mod, bnb, 1, 1, &inf);
      if (!at_node) bnb->lb[m] = ip.ilb[km], bnb->ub[m] = ip.iub[km];
    }
  }
  return 0;
}
