// Variable-upper-bound link checks at a node (check_ivbndup_use_x_add_coef).
//
// A column x_j linked to a binary y by a row x_j <= U y may take a value at
// the node's relaxation point well above what y allows with x_j's current
// upper bound E. When E is 0 the column's bound becomes 0. Otherwise the
// linking row gets y's coefficient -E (in the row's own form) as a node
// modification, so that the row reads x_j <= E y below the node; the tree
// undoes it when the search leaves the subtree. The new coefficient is
// acol * E exactly and the modification keeps the old one, so x_j = E with
// y on stays feasible and undoing restores the row. improve_uj_use_bcovers
// lowers E through equality rows the set-up marked, find_ivup_row finds the
// linking row.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_ivb.h"
#include "mip/mip_state.h"
#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

constexpr double VIOLATION = 0.155625;  // a link is looked at when broken by this much
constexpr double BOUND_STEP = 1e-4;     // a bound must drop by more than this
constexpr double BIG = 1e8;             // values beyond abandon a bound derivation

double col_lo(const bnbdata *b, int j) { return std::max(b->lb[j], b->model->lb[j]); }
double col_up(const bnbdata *b, int j) { return std::min(b->model->ub[j], b->ub[j]); }

// Least value of s * a_im * x_m over the bounds; false when too large to use.
bool least_term(const bnbdata *b, int m, double sa, double *v) {
  if (sa > 0) {
    double lo = col_lo(b, m);
    if (b->sclist.colpos && b->sclist.count > 0) {
      const int e = b->sclist.colpos[m] - 1;
      if (e >= 0 && e < b->sclist.count && b->sclist.entries[e].ratio > 0) {
        const int y = b->sclist.entries[e].ycol, k = ipos(b, y);
        if (k >= 0 && b->ip.ilb[k] > 0) lo = std::max(lo, b->sclist.entries[e].ratio);
      }
    }
    if (lo < -BIG) return false;
    *v = sa * lo;
    return true;
  }
  const double up = col_up(b, m);
  if (up > BIG) return false;
  *v = sa * up;
  return true;
}

// Node record of the current node, or null.
Node *node_record(bnbdata *b, int node) {
  if (node < 0 || !b->pool.nodes || node >= b->pool.capacity) return nullptr;
  return &b->pool.nodes[node];
}

// Whether the nearest upper-bound change of y on the path lies in the top
// node.
bool nearest_y_change_at_top(bnbdata *b, int node, int y) {
  const bool integer = ipos(b, y) >= 0;
  for (int p = node; p >= 0; p = b->pool.nodes[p].parent) {
    const modification &m = b->pool.nodes[p].mod;
    const bool bound = integer ? m.kind == MOD_INT_UB : m.kind == MOD_CONT_UB;
    if (bound && m.index == y) return tree_at_root(b, p) && p != node;
  }
  return false;
}

// A modification node above `node` carrying mod, applied at once; false
// when no node can be had.
bool insert_mod_node(bnbdata *b, int node, const modification &mod) {
  NodePool &p = b->pool;
  int N;
  if (node_get_freeNode(&p, &N)) return false;
  node_initialize(&p, N, node, p.nodes[node].depth);
  Node &n = p.nodes[N];
  n.basis = -1;
  n.flags |= NODE_SIDE;
  n.frac = 0.5f;
  n.mod = mod;
  node_insert_parent(node, N, b, 0);
  apply_modification(N, b, 1, 0, 0);
  if (tight_state *t = tight_get(b)) t->last_inserted = N;
  return true;
}

// Step 4: the column's upper bound becomes 0.
bool bound_to_zero(bnbdata *b, int j, int node) {
  const int k = ipos(b, j);
  if (node < 0 || !node_record(b, node)) {
    if (k >= 0) {
      root_set_iub(b, k, 0);
    } else {
      lpdata_update_row_lp_ubound(&b->lp, j, b->ub[j], 0.0);
      model_upper(b, j, 0.0);
    }
    b->ub[j] = 0.0;
    return true;
  }
  if (k >= 0) return tree_record_int(b, node, true, j, 0, nullptr, nullptr) == 0;
  return tree_record_cont(b, node, true, j, 0.0) == 0;
}

double model_coef(const ZQmodel *m, int j, int r) {
  for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
    if (m->arow[p] == r) return m->acoef[p];
  return 0.0;
}

// Step 5: the linking row of j gets y's coefficient -acol * E as a node
// modification; 1 acted on, 0 nothing, -1 no node could be had.
int link_coefficient(bnbdata *b, int j, int y, bool comp, double E, double up, int node) {
  double acol = 0, abin = 0;
  const int r = find_ivup_row(b, j, y, comp ? 1 : 0, &acol, &abin);
  if (r < 0 || comp || node < 0 || !node_record(b, node)) return 0;
  if (E == up && nearest_y_change_at_top(b, node, y)) return 0;
  lpdata &lp = b->lp;
  const int type = lp.rowtype[r];
  modification mod{};
  mod.kind = type == LPD_ROW_LE ? MOD_COEF_GE : MOD_COEF_LE;
  mod.index = y;
  mod.extra = (lp.rowflags[r] & ROWF_COEFCHG) ? r : ~r;
  mod.old_value = mod_setd(model_coef(b->model, y, r));
  mod.new_value = mod_setd(-acol * E * type);
  if (!insert_mod_node(b, node, mod)) return -1;
  lp.rowflags[r] |= ROWF_VUBCOEF;
  if (tight_state *t = tight_get(b)) ++t->coef_node_mods;
  solution &s = b->relax;
  if (s.rowdual && r < s.nrows) s.rowdual[r] = 0.0;
  if (s.ipmdual && r < s.nrows) s.ipmdual[r] = 0.0;
  return 1;
}

}  // namespace

void improve_uj_use_bcovers(bnbdata *bnb, int col, double *ub) {
  const lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.arow) return;
  const colview c = column(lp, col);
  for (int t = 0; t < c.len; ++t) {
    const int i = c.rows[t];
    if (i >= lp.m || !(lp.rowflags[i] & ROWF_BINCOVER) || lp.rowtype[i] != LPD_ROW_EQ ||
        c.vals[t] == 0)
      continue;
    const double a = c.vals[t], s = a < 0 ? -1.0 : 1.0;
    double sum = 0;
    bool ok = true;
    const colview r = row(lp, i);
    for (int q = 0; q < r.len && ok; ++q) {
      if (r.rows[q] == col || r.vals[q] == 0) continue;
      double v = 0;
      ok = least_term(bnb, r.rows[q], s * r.vals[q], &v);
      sum += v;
    }
    if (!ok) continue;
    double B = (s * bnb->rhs[i] - sum) / (s * a);
    if (*ub - BOUND_STEP > B) {
      if (B > 0 && (lp.colflags[col] & COLF_IMPLINT)) B = std::floor(B + BOUND_STEP);
      *ub = B;
    }
  }
}

int find_ivup_row(bnbdata *bnb, int col, int bin, int complemented, double *acol, double *abin) {
  const lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.arow) return -1;
  const colview c = column(lp, col);
  for (int t = 0; t < c.len; ++t) {
    const int r = c.rows[t];
    if (r >= lp.m || row_class(lp, r) != 12) continue;
    const double type = lp.rowtype[r];
    if ((type != 1 && type != -1) || !(c.vals[t] * type > 0)) continue;
    double ay = 0;
    const colview rr = row(lp, r);
    for (int q = 0; q < rr.len; ++q)
      if (rr.rows[q] == bin) ay = rr.vals[q];
    if (ay == 0) continue;
    const double b = bnb->rhs[r];
    const bool ok = complemented ? std::fabs(b - ay) < bnb->zero_tol && ay * type > 0
                                 : std::fabs(b) < bnb->zero_tol && ay * type != 0;
    if (!ok) continue;
    *acol = c.vals[t] * type, *abin = ay * type;
    return r;
  }
  return -1;
}

int check_ivbndup_use_x_add_coef(bnbdata *bnb, const double *x, int node) {
  if (!bnb->ivb_col || !x || !bnb->lb || !bnb->lp.acol) return 0;
  if (tree_at_root(bnb, node)) node = -1;
  const int n = bnb->lp.n;
  int acted = 0;
  for (int j = 0; j < n; ++j) {
    // the tests that need no bound first: most columns have no link
    const int L = std::abs(bnb->ivb_col[j]);
    if (L < 1 || L > 2 * n || bnb->lb[j] != 0 || !(x[j] > VIOLATION)) continue;
    if (bnb->ivb_ratio && bnb->ivb_ratio[j] != 0) continue;
    const int k = ipos(bnb, j);
    if (k < 0 && !(bnb->lp.colflags[j] & COLF_IMPLINT)) continue;
    const double lo = k >= 0 ? dlo(bnb->ip.ilb[k]) : col_lo(bnb, j);
    const double up = k >= 0 ? dup(bnb->ip.iub[k]) : col_up(bnb, j);
    if (lo == up || up == 1) continue;
    const bool comp = L - 1 >= n;
    const int y = comp ? L - 1 - n : L - 1;
    const double c = comp ? 1 - x[y] : x[y];
    double E = up;
    if (k < 0) improve_uj_use_bcovers(bnb, j, &E);
    if (E == 0) {
      if (bound_to_zero(bnb, j, node)) ++acted;
      continue;
    }
    if (!(x[j] - c * E > VIOLATION * std::max(E, 1.0))) continue;
    const int r = link_coefficient(bnb, j, y, comp, E, up, node);
    if (r < 0) return -1;
    acted += r;
  }
  return acted;
}
