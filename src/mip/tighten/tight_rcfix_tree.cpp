// Reduced-cost fixing in the tree (bnb_rec_cost_fixing) and dual fixing of a
// node from a saved dual solution (bnb_try_fixe_on_tree_use_dual).
//
// After a node relaxation has been solved, its reduced costs measured against
// the incumbent show which integer columns cannot leave their relaxation side
// in any improving solution below the node. Each fixing or range cut is valid
// for the node's subtree only, so it is recorded as a node change on the
// node's path (folded into an existing change of that bound where one exists)
// and undone by the tree when the search leaves the subtree; at the root the
// changes are applied for good.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_ivb.h"
#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

// Tree fixing factor by the relative gap.
double tree_factor(const bnbdata *b, double gap, double ref) {
  const double T = b->redcostfix_cutoff_tree, r = gap / (std::fabs(ref) + 1);
  const bool dinf = b->lp_dual_infeas > 1e-7, step = b->obj_unit > 0;
  double v;
  if (r < 1e-6) v = dinf ? 0.01 : step ? 0.5 : 0.1;
  else if (r < 1e-5) v = dinf ? 0.05 : step ? 0.9 : 0.5;
  else if (r < 1e-4) v = dinf ? 0.85 : std::min(T, step ? 0.99 : 0.9);
  else if (r < 1e-3) v = dinf ? 0.9 : std::min(T, step ? 0.999 : 0.95);
  else if (r < 1e-2) v = dinf ? 0.95 : std::min(T, step ? 0.9999 : 0.99);
  else v = dinf || step ? T : std::min(T, 0.99);
  if (b->lp.is_nonlinear && v >= 0.3) v -= 0.2;
  return std::min({0.99999, v, T});
}

bool pool_pressure(const bnbdata *b) {
  return b->pool.free_count < 1000 && b->pool.capacity > std::max(500000, 10 * b->lp.n);
}

// Set rows of the pass: a binary held at the side where its literal in a set
// row is 1 is recorded with that row; moving another member of the row onto
// its literal forces the recorded one off, at its own reduced cost.
struct set_rows {
  int *col;      // [m] recorded column + 1 per row, 0 none (cleared at the first record)
  double *cost;  // [m] |reduced cost| of the recorded column
  int m;         // rows
  int count;     // records made
};

struct tree_pass {
  int node;
  bool root;
  int *lomark, *upmark;  // null without general integers or at the root
  double gap, a, M, f;
  bool linear;
  set_rows sr;
};

// Records, per set row, a binary whose literal the relaxation holds at 1
// (coefficient positive at its upper side, negative at its lower side); a
// later column of the same row replaces an earlier one.
void record_set_rows(const bnbdata *b, set_rows *sr) {
  const ipdata &ip = b->ip;
  const double s = sense(b);
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (ip.ilb[k] == ip.iub[k] || !b->colrow_work[j]) continue;
    const double X = s * b->relax.redcost[j];
    if (!(std::fabs(X) >= 1e-4)) continue;
    const colview c = column(b->lp, j);
    for (int t = 0; t < c.len; ++t) {
      const int r = c.rows[t], d = set_row_sign(b->lp, r);
      if (!d) continue;
      const double o = d * c.vals[t];
      if (!((o > 0 && X < 0) || (o < 0 && X >= 0))) continue;
      if (!sr->count++) std::fill(sr->col, sr->col + sr->m, 0);
      sr->col[r] = j + 1;
      sr->cost[r] = std::fabs(X);
    }
  }
}

// Adds to X (keeping its sign) the costs of the recorded columns that
// moving j off its side forces off theirs, each column once.
void add_forced_costs(const bnbdata *b, const set_rows &sr, int *counted, int j, bool at_up,
                      double *X) {
  const colview c = column(b->lp, j);
  double add = 0;
  int nq = 0;
  for (int t = 0; t < c.len; ++t) {
    const int r = c.rows[t];
    const int q = sr.col[r] - 1;
    if (q < 0 || q == j || counted[q]) continue;
    const int d = set_row_sign(b->lp, r);
    if (!d) continue;
    const double o = d * c.vals[t];
    if (!(at_up ? o < 0 : o > 0)) continue;
    counted[q] = 1;
    add += sr.cost[r];
    ++nq;
  }
  if (!nq) return;
  *X = *X < 0 ? *X - add : *X + add;
  for (int t = 0; t < c.len; ++t) {
    const int q = sr.col[c.rows[t]] - 1;
    if (q >= 0) counted[q] = 0;
  }
}

// A binary that switches a semi-continuous column on pays for the column's
// move to its level as well: at 0 it costs at least that move to turn on,
// at 1 the column's drop to 0 when it turns off.
void indicator_cost(const bnbdata *b, int j, double s, double *X, bool *at_up) {
  const SClist &sc = b->sclist;
  if (sc.count <= 0 || !sc.colpos || !sc.entries || !b->relax.x ||
      !(b->lp.colflags[j] & COLF_SWITCH))
    return;
  const int e = sc.colpos[j] - 1;
  if (e < 0 || e >= sc.count || sc.entries[e].ycol != j) return;
  const SClink &l = sc.entries[e];
  const double A = s * b->relax.redcost[l.xcol] * l.ratio, xj = b->relax.x[j];
  if (*X >= 0 && *X < A && xj < b->zero_tol) {
    *X = A;
  } else if (*X <= 0 && A < *X && xj > 1 - b->zero_tol) {
    *X = A;
    *at_up = true;
  }
}

// One integer column of the pass; 2001 on pool failure, else 0.
int fix_column(bnbdata *b, tight_state *t, const tree_pass &tp, int k, int *changes) {
  ipdata &ip = b->ip;
  const int j = ip.intlist[k];
  const int lb = ip.ilb[k], ub = ip.iub[k];
  const double s = sense(b);
  double X = s * b->relax.redcost[j];
  bool at_up = X < 0;
  indicator_cost(b, j, s, &X, &at_up);
  if (tp.sr.count > 0 && lb < ub && std::fabs(X) >= 1e-4 && b->colrow_work[j])
    add_forced_costs(b, tp.sr, t->rc_counted, j, at_up, &X);
  const double v = std::fabs(X);
  if (!(v > 1e-6) || lb >= ub || !((X > 0 && lb > ILO) || (X < 0 && ub < IUP))) return 0;
  if (!in_block(b, j)) return 0;
  const bool binary = lb == 0 && ub == 1;
  if (v * (double(ub) - lb) > tp.gap) {
    int nl = lb, nu = ub, setrow = 0;
    int N = bnb_ip_fix_j(b, j, at_up, &nl, &nu, &setrow);
    if (setrow) N = 0;
    const bool full = t->pool_full && !tp.root;
    int rc = 0;
    // with the pool nearly out of nodes, neither cheap fixings nor those
    // resting on a set-row bound are recorded
    auto fix = [&](int value) {
      if (full && (v > tp.M / 2 || setrow)) return;
      if (value < ip.iub[k]) rc = tree_record_int(b, tp.node, true, j, value, tp.lomark, tp.upmark);
      if (!rc && value > ip.ilb[k])
        rc = tree_record_int(b, tp.node, false, j, value, tp.lomark, tp.upmark);
      ++*changes;
      if (tp.root) ++b->nfixed_top;
    };
    auto range = [&](int l2, int u2) {
      if (full) return;
      if (l2 > ip.ilb[k]) rc = tree_record_int(b, tp.node, false, j, l2, tp.lomark, tp.upmark);
      if (!rc && u2 < ip.iub[k])
        rc = tree_record_int(b, tp.node, true, j, u2, tp.lomark, tp.upmark);
    };
    if (N == 1) {
      fix(at_up ? ub : lb);
    } else if (N == 2) {
      fix(nl);  // the single value the rows leave, for a general integer too
    } else if (N == 3) {
      range(nl, nu);
    } else if (N == 0) {
      if (tp.f > 0 && tp.f * v > tp.gap + 2 * tp.a && tp.linear) {
        fix(at_up ? ub : lb);
      } else if ((double(ub) - lb) * tp.f * v > tp.M) {
        const double U = tp.gap / (tp.f * v);
        int sN = static_cast<int>(std::min(std::trunc(U), 2147483645.0));
        if (sN > U - (std::fabs(U) + 1) * 1e-5) ++sN;
        sN = std::min(sN, ub - lb);
        if (sN < ub - lb) {
          int nl2 = at_up ? ub - sN : lb, nu2 = at_up ? ub : lb + sN;
          if (!level_adjust_range(b, j, at_up, lb, true, &nl2, &nu2)) {
            sc_adjust_range(b, j, lb, &nl2, &nu2);
            nu2 = std::max(nu2, lb);
          }
          range(nl2, nu2);
        }
      }
    }
    if (rc) return rc;
    if (binary && ip.ilb[k] == ip.iub[k] && b->cgraph && (b->prelevel_tree & TIGHT_CGRAPH)) {
      int cnt = 0;
      if (int e = bnb_cgraph_fixing(b, j, t->cg_queue, tp.node, &cnt, b->lb, b->ub, nullptr,
                                    nullptr, nullptr, nullptr))
        return e;
      if (cnt > 0) *changes += cnt;
    }
  }
  if (!tp.root && pool_pressure(b)) t->pool_full = 1;
  return 0;
}

// The binary of link code v when it is an unfixed binary at this node; -1
// otherwise.
int unfixed_link_binary(const bnbdata *b, int v, bool *complemented) {
  const int y = ivb_link_binary(v, b->lp.n, complemented);
  if (y < 0) return -1;
  const int k = ipos(b, y);
  return k >= 0 && b->ip.ilb[k] == 0 && b->ip.iub[k] == 1 ? y : -1;
}

// Continuous columns: a column whose two variable-upper-bound binaries are
// both off, and together cost more than the gap to switch on, stays at 0;
// implied-integer columns get their ranges cut (kinds 8 and 9); a column
// held at its upper side that cannot drop to 0 within the gap keeps its
// linked binaries on. 2001 on pool failure, else 0.
int continuous_pass(bnbdata *b, const tree_pass &tp) {
  const double s = sense(b);
  const int n = b->lp.n;
  const int *lk1 = b->ivb_col, *lk2 = b->ivb_col2;
  const bool links = lk1 && lk2;
  for (int j = 0; j < n; ++j) {
    if (ipos(b, j) >= 0 || !in_block(b, j)) continue;
    const double w = s * b->relax.redcost[j];
    if (std::fabs(w) <= 1e-5) continue;
    const bool implint = (b->lp.colflags[j] & COLF_IMPLINT) != 0;
    const bool excluded = b->ivb_ratio && b->ivb_ratio[j] != 0.0;
    if (!implint && !lk1) continue;
    double lb = b->tree.cur_lb ? b->tree.cur_lb[j] : b->model->lb[j];
    double ub = b->tree.cur_ub ? b->tree.cur_ub[j] : b->model->ub[j];
    if (links && lk1[j] && lk2[j] && !excluded && lb == 0.0 && ub > 0.0) {
      double sum = 0.0;
      for (const int v : {lk1[j], lk2[j]}) {
        bool comp = false;
        const int y = unfixed_link_binary(b, v, &comp);
        if (y < 0) continue;
        const double xv = b->relax.x ? b->relax.x[y] : (comp ? 0.0 : 1.0);
        if (comp ? xv >= 1 - b->inttol : xv <= b->inttol) sum += std::fabs(b->relax.redcost[y]);
      }
      if (tp.M < sum * tp.f) {
        tree_record_cont(b, tp.node, true, j, 0.0);
        continue;
      }
    }
    if (lb != ub && ((w < 0 && ub < INF) || (w > 0 && lb > -INF)) && implint &&
        tp.gap < (ub - lb) * tp.f * std::fabs(w)) {
      const double q = tp.gap / (tp.f * std::fabs(w));
      if (ub - 0.001 - lb > q && q < 1e6) {
        const double sN = std::floor(q + 0.001);
        if (w < 0 && lb + 0.5 < ub - sN) tree_record_cont(b, tp.node, false, j, lb = ub - sN);
        if (w > 0 && ub - 0.5 > lb + sN) tree_record_cont(b, tp.node, true, j, ub = lb + sN);
      }
    }
    if (!lk1 || !lk1[j] || w >= 0 || excluded || !(ub < INF)) continue;
    const double room = std::fabs(w) * tp.f * (ub - lb);
    if (!(tp.gap < room - tp.a)) continue;
    for (const int v : {lk1[j], lk2 ? lk2[j] : 0}) {
      bool comp = false;
      const int y = unfixed_link_binary(b, v, &comp);
      if (y < 0) continue;
      if (int rc = tree_record_int(b, tp.node, comp, y, comp ? 0 : 1, tp.lomark, tp.upmark))
        return rc;
      if (tp.root) ++b->nfixed_top;
    }
  }
  return 0;
}

// A dual fixing of integer j below node: a change of a bound some node of
// the path already changes is folded into that node; a binary that the
// working bounds leave free goes into the node's bin-node list (pushed at its
// head and applied); any other change is recorded as tree_record_int does.
// 0, or 2001 when the pool has no entry or node left.
int dual_fix_record(bnbdata *b, int node, bool root, bool up, int j, int value, const int *lomark,
                    const int *upmark) {
  const int k = ipos(b, j);
  const int *mark = up ? lomark : upmark;
  if (root || (mark && mark[k] > 0) || b->lb[j] != 0.0 || b->ub[j] != 1.0)
    return tree_record_int(b, node, !up, j, value, lomark, upmark);
  NodePool &p = b->pool;
  int be;
  if (node_get_freebinNode(&p, &be)) return ZQERR_OUT_OF_MEMORY;
  b->ip.iflags[k] |= IPF_TREE_CHANGED;
  p.bin_nodes[be].code = up ? j : ~j;
  p.bin_nodes[be].next = p.nodes[node].binhead;
  p.nodes[node].binhead = be;
  int inf = 0;
  apply_bin_node_modification(be, b, 1, 1, &inf);
  return 0;
}

}  // namespace

int bnb_rec_cost_fixing(bnbdata *bnb, int *changes, int node, int *iwork, double *dwork) {
  *changes = 0;
  const lpdata &lp = bnb->lp;
  const double T = bnb->redcostfix_cutoff_tree;
  if ((lp.is_nonlinear && !lp.nlp_convex) || T <= 0 || !bnb->relax.redcost) return 0;
  const bool inc = has_incumbent(bnb);
  // A split search measures the gap on the current block's part of the
  // objective against the block's incumbent part (both without the
  // objective constant); it then fixes that block's columns only.
  const bool split = bnb->ntrees > 0 && bnb->cur_tree >= 0 && bnb->cur_tree < bnb->ntrees &&
                     bnb->tree_status && bnb->tree_best_obj && bnb->tree_cols && bnb->relax.x;
  const bool block_inc = split && bnb->tree_status[bnb->cur_tree] == 3;
  if (!block_inc && !inc && !bnb->usecutoffobj && (lp.obj_nnz > 0 || lp.is_nonlinear)) return 0;
  tight_state *t = tight_get(bnb);
  if (!t) return 0;
  tree_pass tp{node, tree_at_root(bnb, node), nullptr, nullptr, 0, 0, 0, 0, !lp.is_nonlinear, {}};
  // Fixings at the root of a block's tree are global, but a block's gap is
  // measured against its incumbent part: they would keep only better parts
  // and cut that part off, while the blocks searched later are solved with
  // the block settled at it (and whatever is derived under the fixings, cuts
  // included, stays). Below the root they are recorded with the node.
  if (split && tp.root) return 0;
  if (tp.root) bnb_update_bounds_stack(bnb, nullptr);
  if (!tp.root && bnb->ip.nbin < bnb->ip.nint && iwork && bnb->iwork_len >= 2 * bnb->ip.nint) {
    tp.lomark = iwork, tp.upmark = iwork + bnb->ip.nint;
    if (bnb_setup_node_markers(bnb, node, tp.lomark, tp.upmark, nullptr, 0, 0, 0) < 0) return 0;
  }
  const double norm = t->obj_norm;
  double a = std::min(0.1, 1e-4 * std::sqrt(std::max(1.0, norm / (lp.n + 1))));
  const double s = sense(bnb);
  const bool empty_obj = lp.obj_nnz == 0 && !lp.is_nonlinear;
  double ref, value;
  if (split) {
    ref = empty_obj ? lp.objconst : bnb->tree_best_obj[bnb->cur_tree];
    value = bnb_ipt_objval(bnb, bnb->cur_tree, bnb->relax.x);
  } else {
    ref = inc ? (empty_obj ? lp.objconst : bnb->best_obj) : bnb->cutoffobj;
    value = bnb->relax.obj;
  }
  tp.gap = std::fabs(value - ref);
  tp.f = tree_factor(bnb, tp.gap, ref);
  a *= std::max(1.0, tp.gap);
  tp.a = a, tp.M = tp.gap + a;
  (void)s;
  t->pool_full = 0;
  // The set-row records live in the work areas behind the path markers.
  const int nint = bnb->ip.nint, m = lp.m;
  if (bnb->colrow_work && m > 0 && iwork && dwork && bnb->iwork_len >= 2 * nint + m &&
      bnb->dwork_len >= m) {
    tp.sr.col = iwork + 2 * nint, tp.sr.cost = dwork, tp.sr.m = m;
    record_set_rows(bnb, &tp.sr);
  }
  int rc = 0;
  for (int k = 0; k < nint && !rc; ++k) rc = fix_column(bnb, t, tp, k, changes);
  if (!rc) rc = continuous_pass(bnb, tp);
  // the recorded changes reach the working model before anything solves it
  bnb_update_bounds_stack(bnb, nullptr);
  return rc;
}

int bnb_try_fixe_on_tree_use_dual(bnbdata *bnb, const double *d, int node, int *lomark,
                                  int *upmark, double base) {
  if (dual_fixing_off(bnb)) return 0;
  const lpdata &lp = bnb->lp;
  const double T = bnb->redcostfix_cutoff_tree;
  const bool inc = has_incumbent(bnb);
  if (!d || T <= 0 || ((inc || bnb->usecutoffobj) && lp.is_nonlinear && !lp.nlp_convex)) return 0;
  if (!inc && !bnb->usecutoffobj && (lp.obj_nnz > 0 || lp.is_nonlinear)) return 0;
  tight_state *t = tight_get(bnb);
  if (!t) return 0;
  const bool root = tree_at_root(bnb, node);
  int nunb = 0;
  const double L = bnb_cal_var_dual_obj_tree(bnb, d, &nunb, base);
  if (nunb) return 0;
  const double s = sense(bnb);
  double c = lp.objconst;
  if (lp.obj_nnz > 0 || lp.is_nonlinear) {
    if (inc) c = s * (bnb->usecutoffobj ? std::min(bnb->cutoff, s * bnb->cutoffobj) : bnb->cutoff);
    else c = bnb->usecutoffobj ? bnb->cutoffobj : 0.0;
  }
  const double G = std::fabs(c - L);
  const double r = G / (std::fabs(c) + 1);
  double f = tight_gap_factor(r);
  if (lp.is_nonlinear && f > 0.3) f -= 0.2;
  f = std::min(f, T);
  const double R = tight_norm_tol(t->obj_norm, lp.n);
  const double M = G + std::max(1.0, G) * R;
  ipdata &ip = bnb->ip;
  int count = 0;
  t->pool_full = 0;
  // Semi-continuous columns' switches.
  const SClist &sc = bnb->sclist;
  for (int e = 0; e < sc.count && sc.entries && f > 0; ++e) {
    const int x = sc.entries[e].xcol, y = sc.entries[e].ycol, k = ipos(bnb, y);
    if (k < 0 || ip.ilb[k] != 0 || ip.iub[k] != 1) continue;
    // x's box as the dual bound took it: integer bounds for an integer x.
    const int kx = ipos(bnb, x);
    const double xlo = kx >= 0 ? dlo(ip.ilb[kx]) : bnb->lb[x];
    const double xup = kx >= 0 ? dup(ip.iub[kx]) : bnb->ub[x];
    if (xlo != 0.0) continue;
    const int side = sc_switch_fixing(sc.entries[e], s * d[x], f, M, 0.0, xup);
    if (side == 0) continue;
    const bool on = side > 0;
    if (dual_fix_record(bnb, node, root, on, y, on ? 1 : 0, lomark, upmark)) {
      bnb_update_bounds_stack(bnb, nullptr);
      return count;
    }
    ++count;
    if (root) ++bnb->nfixed_top, ++bnb->nfixed;
  }
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double w = s * d[j];
    if (w == 0.0 || ip.ilb[k] == ip.iub[k] || f <= 0) continue;
    if (!(f * std::fabs(w) > M || T * std::fabs(w) > bnb->obj_unit + M)) continue;
    if (!root && t->pool_full && std::fabs(w) > M / 2) continue;
    const bool up = w < 0;
    if ((up && ip.iub[k] >= IUP) || (!up && ip.ilb[k] <= ILO)) continue;
    const int value = up ? ip.iub[k] : ip.ilb[k];
    if (dual_fix_record(bnb, node, root, up, j, value, lomark, upmark)) {
      bnb_update_bounds_stack(bnb, nullptr);
      return count;
    }
    ++count;
    if (root) ++bnb->nfixed_top, ++bnb->nfixed;
    if (!root && pool_pressure(bnb)) t->pool_full = 1;
  }
  bnb_update_bounds_stack(bnb, nullptr);
  for (int k = 0; k < ip.nint; ++k)
    if (ip.iub[k] < ip.ilb[k]) return -1;
  return count;
}
