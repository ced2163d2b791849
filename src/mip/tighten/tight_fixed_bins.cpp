// Removal of fixed binaries and GUB row reasoning (bnb_clean_A_fixed_binaries).
//
// Probing fixes many binaries for good at the root. Their entries leave the
// rows of the working model and of both matrix copies, their values moving
// into the right-hand sides; a GUB row in which a removed binary's literal
// was 1 gets class 1 (its other members are 0). The GUB rows that lost a
// member are then compared with the GUB rows sharing their columns: a row
// whose literals lie in another is freed, the literals outside an equality
// inside a larger row are fixed at 0, and a GUB inequality one literal away
// from a neighbour is lifted by a literal found through a third GUB row or a
// reduced-cost conflict. The lifted literals go through bnb_add_lift_coefs.
//
// Only binaries fixed in the working bounds and in the model, and nonbasic
// in its last basis, are removed, so the next relaxation solve starts from
// a basis that still fits.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "tarvo.h"

using namespace tight;

namespace {

constexpr double BIG_COEF = 1e8;       // a binary at 1 with a larger coefficient stays
constexpr int GUB_MIN = 2, GUB_MAX = 49;  // GUB rows of this many entries are reasoned over
constexpr double LP_SUM_MIN = 1e-5;    // lifted literals must carry some of the LP point
constexpr double RC_FACTOR_START = 0.9999;
constexpr double NL_FACTOR_DROP = 0.2;

bool gub_class(int c) { return c == 3 || c == 15; }
bool removed(const lpdata &lp, int i) { return lp.rowtype[i] == LPD_ROW_FREE; }
double orient(const lpdata &lp, int i) { return row_class(lp, i) == 15 ? -1.0 : 1.0; }
int literal(const lpdata &lp, int i, double a) { return orient(lp, i) * a > 0 ? 1 : -1; }
bool unfixed(const bnbdata *b, int j) { return b->lb[j] != b->ub[j]; }
int nnz_of(const lpdata &lp, int i) { return lp.arow->starts[i + 1] - lp.arow->starts[i]; }

struct clean_run {
  bnbdata *b;
  const double *x;
  std::vector<int> cstat, rstat;  // basis statuses (empty: none read)
  bool have_basis = false;
  double f = 0, G = 0;            // reduced-cost factor (0: test off) and gap
  std::vector<int> touched;       // GUB rows that lost a member, in order
  std::vector<char> is_touched, done;
  std::vector<int> colmark;       // literal marks of the current row
  std::vector<lift_el> pending;
  int capacity = 0;
  int removed_count = 0;
};

bool tight_row(const clean_run &R, int i) {
  return R.have_basis && i < static_cast<int>(R.rstat.size()) && R.rstat[i] < 0;
}
bool nonbasic(const clean_run &R, int j) {
  return !R.have_basis || R.cstat[j] < 0;
}

// Step 2: the factor of the reduced-cost conflict test.
void rc_factor(clean_run &R) {
  bnbdata *b = R.b;
  const bool convex = !b->lp.is_nonlinear || b->lp.nlp_convex;
  const double cut = has_incumbent(b) ? sense(b) * b->best_obj : INF;
  if (!convex || !(cut < INF) || !b->have_root_data || !b->root_dj) return;
  R.G = std::fabs(sense(b) * cut - b->root_obj);
  const double rel = R.G / (std::fabs(cut) + 1);
  double f = RC_FACTOR_START;
  if (b->obj_unit > 0) f = rel < 1e-4 ? 0.99 : rel < 1e-3 ? 0.999 : f;
  else f = rel < 1e-4 ? 0.9 : rel < 1e-3 ? 0.99 : rel < 0.01 ? 0.999 : f;
  if (b->lp.is_nonlinear && f > 0.3) f -= NL_FACTOR_DROP;
  R.f = std::min(f, b->redcostfix_cutoff);
}

// Fixes binary j with its literal at 0 (lit +1: x_j = 0, -1: x_j = 1).
void fix_literal_off(clean_run &R, int j, int lit) {
  bnbdata *b = R.b;
  const int k = ipos(b, j);
  if (k < 0 || !unfixed(b, j)) return;
  if (lit > 0) {
    root_set_iub(b, k, 0);
    b->ub[j] = 0;
  } else {
    root_set_ilb(b, k, 1);
    b->lb[j] = 1;
  }
  if (b->ip.ilb[k] == b->ip.iub[k]) ++b->nfixed, ++b->nfixed_top;
}

// Step 5 for one fixed binary j at value v: its entries leave the rows.
void remove_column(clean_run &R, int j, double v) {
  bnbdata *b = R.b;
  lpdata &lp = b->lp;
  std::vector<int> rows;
  std::vector<double> rhs;
  const colview c = column(lp, j);
  for (int t = 0; t < c.len; ++t) {
    const int i = c.rows[t];
    const double a = c.vals[t];
    if (i >= lp.m || a == 0 || (lp.rowflags[i] & ROWF_NONLINEAR) ||
        (v == 1 && !(std::fabs(a) < BIG_COEF)))
      continue;
    rows.push_back(i), rhs.push_back(b->rhs[i] - v * a);
  }
  if (rows.empty()) return;
  const int n = static_cast<int>(rows.size());
  std::vector<double> old(n);
  for (int t = 0; t < n; ++t) old[t] = b->rhs[rows[t]];
  if (v != 0 && ZQmodifyRHS(b->model, n, rows.data(), rhs.data())) return;
  if (bnb_ZQdeleteAj(b, j, n, rows.data())) {
    if (v != 0) ZQmodifyRHS(b->model, n, rows.data(), old.data());
    return;
  }
  for (int t = 0; t < n; ++t) {
    const int i = rows[t];
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
      if (lp.arow->indices[p] == j) {
        if (gub_class(row_class(lp, i)) && !removed(lp, i) &&
            (literal(lp, i, lp.arow->values[p]) > 0) == (v == 1))
          lp.rowclass[i] = 1;
        lp.arow->values[p] = 0.0;
      }
    b->rhs[i] = rhs[t];
    tight_clear_row_duals(b, i);
    if (gub_class(row_class(lp, i)) && !R.is_touched[i])
      R.is_touched[i] = 1, R.touched.push_back(i);
  }
  R.removed_count += n;
  if (tight_state *ts = tight_get(b)) ts->coef_deleted += n, ts->coef_changed += n;
}

bool removable(const clean_run &R, int j) {
  const bnbdata *b = R.b;
  const ZQmodel *m = b->model;
  if (ipos(b, j) < 0 || b->lb[j] != b->ub[j] || m->lb[j] != b->lb[j] || m->ub[j] != b->ub[j])
    return false;
  return (b->lb[j] == 0 || b->lb[j] == 1) && nonbasic(R, j);
}

// ---- GUB reasoning -----------------------------------------------------------

bool free_row(clean_run &R, int i) {
  if (removed(R.b->lp, i)) return false;
  make_irow2_free(R.b, i, 0);
  return removed(R.b->lp, i);
}

// Literal of column c in row t, 0 when absent.
int literal_in(const lpdata &lp, int t, int c) {
  for (int p = lp.arow->starts[t]; p < lp.arow->starts[t + 1]; ++p)
    if (lp.arow->indices[p] == c && lp.arow->values[p] != 0)
      return literal(lp, t, lp.arow->values[p]);
  return 0;
}

// Fixes every unfixed column of row `outer` not in row `inner` with its literal at 0.
void fix_outside(clean_run &R, int outer, int inner) {
  const lpdata &lp = R.b->lp;
  const colview r = row(lp, outer);
  for (int q = 0; q < r.len; ++q)
    if (r.vals[q] != 0 && unfixed(R.b, r.rows[q]) && literal_in(lp, inner, r.rows[q]) == 0)
      fix_literal_off(R, r.rows[q], literal(lp, outer, r.vals[q]));
}

bool may_be_eq(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
}

// Reduced-cost conflict of the literals (y, ly) and (z, lz).
bool rc_conflict(const clean_run &R, int y, int ly, int z, int lz) {
  if (!(R.f > 0)) return false;
  const bnbdata *b = R.b;
  const double s = sense(b), ry = s * b->root_dj[y], rz = s * b->root_dj[z];
  if (!((ry > 0 && ly > 0) || (ry < 0 && ly < 0)) || !((rz > 0 && lz > 0) || (rz < 0 && lz < 0)))
    return false;
  return (std::fabs(ry) + std::fabs(rz)) * R.f >= R.G;
}

// A third GUB row t (not p or q) holding (z, lz) and (y, ly).
bool common_row(const clean_run &R, int p, int q, int y, int ly, int z, int lz) {
  const lpdata &lp = R.b->lp;
  const colview cz = column(lp, z);
  for (int s = 0; s < cz.len; ++s) {
    const int t = cz.rows[s];
    if (t == p || t == q || t >= lp.m || cz.vals[s] == 0 || removed(lp, t)) continue;
    if ((lp.rowtype[t] != LPD_ROW_EQ && lp.rowtype[t] != LPD_ROW_LE) ||
        !gub_class(row_class(lp, t)))
      continue;
    if (literal(lp, t, cz.vals[s]) == lz && literal_in(lp, t, y) == ly) return true;
  }
  return false;
}

void pend(clean_run &R, int w, int p, int lit) {
  const double op = orient(R.b->lp, p);
  R.pending.push_back(lit > 0 ? lift_el{w, p, op, 0.0} : lift_el{w, p, -op, -op});
}

// q shares literals with p and holds two or more literals outside it; y is
// p's only literal outside q. True when literals were lifted into p.
bool lift_through_third(clean_run &R, int p, int q, int y, int ly) {
  const lpdata &lp = R.b->lp;
  const colview cy = column(lp, y);
  for (int s = 0; s < cy.len; ++s) {
    const int t = cy.rows[s];
    if (t == p || t == q || t >= lp.m || cy.vals[s] == 0 || removed(lp, t)) continue;
    if ((lp.rowtype[t] != LPD_ROW_EQ && lp.rowtype[t] != LPD_ROW_LE) ||
        !gub_class(row_class(lp, t)))
      continue;
    if (literal(lp, t, cy.vals[s]) != ly) continue;
    const size_t mark = R.pending.size();
    double sum = 0;
    const colview rt = row(lp, t);
    for (int v = 0; v < rt.len; ++v) {
      const int w = rt.rows[v];
      if (w == y || rt.vals[v] == 0 || !unfixed(R.b, w) || literal_in(lp, p, w) != 0) continue;
      const int lq = literal_in(lp, q, w), lt = literal(lp, t, rt.vals[v]);
      if (lq == 0 || lq != lt || static_cast<int>(R.pending.size()) >= R.capacity) continue;
      pend(R, w, p, lt);
      sum += lt > 0 ? R.x[w] : 1 - R.x[w];
    }
    if (sum > LP_SUM_MIN && R.pending.size() > mark) return true;
    R.pending.resize(mark);
  }
  return false;
}

// The lifting search of p over its listed neighbours.
void lift_row(clean_run &R, int p, const std::vector<int> &neigh, const std::vector<int> &shared) {
  bnbdata *b = R.b;
  lpdata &lp = b->lp;
  for (size_t k = 0; k < neigh.size() && lp.rowtype[p] != LPD_ROW_EQ && !R.done[p]; ++k) {
    const int q = neigh[k];
    if (removed(lp, q) || removed(lp, p) || shared[k] < 2 || nnz_of(lp, p) - shared[k] != 1)
      continue;
    int y = -1, ly = 0;
    bool same = true;
    const colview rp = row(lp, p);
    for (int s = 0; s < rp.len; ++s) {
      if (rp.vals[s] == 0) continue;
      const int c = rp.rows[s], lq = literal_in(lp, q, c), lpl = literal(lp, p, rp.vals[s]);
      if (lq == 0) y = c, ly = lpl;
      else if (lq != lpl) same = false;
    }
    if (!same || y < 0 || !unfixed(b, y)) continue;
    const int outside = nnz_of(lp, q) - shared[k];
    if (outside >= 2) {
      if (lift_through_third(R, p, q, y, ly)) R.done[p] = 1;
      continue;
    }
    int z = -1, lz = 0;
    const colview rq = row(lp, q);
    for (int s = 0; s < rq.len && z < 0; ++s)
      if (rq.vals[s] != 0 && literal_in(lp, p, rq.rows[s]) == 0)
        z = rq.rows[s], lz = literal(lp, q, rq.vals[s]);
    if (z < 0 || !unfixed(b, z)) continue;
    const bool a = rc_conflict(R, y, ly, z, lz);
    const bool c3 = !a && common_row(R, p, q, y, ly, z, lz);
    if (!a && !c3) continue;
    if ((a && lp.rowtype[q] == LPD_ROW_EQ) || (c3 && may_be_eq(lp, q))) {
      fix_literal_off(R, y, ly);
      free_row(R, p);
    } else if (static_cast<int>(R.pending.size()) < R.capacity) {
      pend(R, z, p, lz);
      R.done[p] = 1;
    }
  }
}

// Step 7 for one touched GUB row p.
void reason_row(clean_run &R, int p) {
  bnbdata *b = R.b;
  lpdata &lp = b->lp;
  std::vector<int> neigh, shared;  // rows sharing literals with p and their counts
  const colview rp = row(lp, p);
  for (int s = 0; s < rp.len && !removed(lp, p); ++s) {
    const int c = rp.rows[s];
    if (rp.vals[s] == 0) continue;
    const int lc = literal(lp, p, rp.vals[s]);
    const colview cc = column(lp, c);
    for (int v = 0; v < cc.len && !removed(lp, p); ++v) {
      const int q = cc.rows[v];
      if (q == p || q >= lp.m || cc.vals[v] == 0 || removed(lp, q) || !gub_class(row_class(lp, q)))
        continue;
      if (literal(lp, q, cc.vals[v]) != lc) continue;
      size_t k = 0;
      while (k < neigh.size() && neigh[k] != q) ++k;
      if (k == neigh.size()) neigh.push_back(q), shared.push_back(0);
      const int cnt = ++shared[k];
      if (cnt == nnz_of(lp, q)) {  // q inside p
        if (lp.rowtype[q] != LPD_ROW_EQ && tight_row(R, q)) {
          // a tight inequality is kept; the next test still applies
        } else if (lp.rowtype[q] != LPD_ROW_EQ && !(lp.rowflags[q] & ROWF_EQLIKE)) {
          free_row(R, q);
          continue;
        } else {
          fix_outside(R, p, q);
          if (!tight_row(R, p)) free_row(R, p);
          return;
        }
      }
      if (cnt == nnz_of(lp, p)) {  // p inside q
        if (!may_be_eq(lp, p)) {
          if (tight_row(R, p)) continue;
          free_row(R, p);
          return;
        }
        fix_outside(R, q, p);
        if (!tight_row(R, q)) free_row(R, q);
        shared[k] = 0;
      }
    }
  }
  if (R.capacity > 0 && !may_be_eq(lp, p) && (b->prelevel_tree & TIGHT_LIFT) && !neigh.empty())
    lift_row(R, p, neigh, shared);
}

}  // namespace

int bnb_clean_A_fixed_binaries(bnbdata *bnb, const double *x, lift_el *entries, int capacity,
                               int *iwork, double *dwork) {
  (void)iwork, (void)dwork;  // the work areas are the call's own vectors
  lpdata &lp = bnb->lp;
  if (!tight_coef_edits_allowed(bnb) || !lp.acol || !lp.arow || lp.is_nonlinear || !bnb->lb)
    return 0;
  clean_run R;
  R.b = bnb, R.x = x, R.capacity = entries && x ? capacity : 0;
  rc_factor(R);
  ZQmodel *m = bnb->model;
  if (bnb->start_state != START_NONE) {
    R.cstat.assign(static_cast<size_t>(m->nvars) + 1, 0);
    R.rstat.assign(static_cast<size_t>(m->ncons) + 1, 0);
    if (ZQgetBasis(m, R.cstat.data(), R.rstat.data())) return 0;
    R.have_basis = true;
  }
  bnb_test_infeas_rows(bnb, &lp, nullptr, bnb->lb, bnb->ub, 1, bnb->feas_tol, bnb->zero_tol);
  R.is_touched.assign(lp.m, 0);
  for (int j = 0; j < lp.n; ++j)
    if (removable(R, j)) remove_column(R, j, bnb->lb[j]);
  if (R.removed_count > 0) {
    lmat_compress_a(lp.arow);
    lp.acol->nvec = lp.n;
    lmat_transpose(lp.arow, lp.acol);
    for (int i = 0; i < lp.m; ++i)  // the removed terms leave the counts too
      if (!(lp.rowflags[i] & ROWF_UNSAFE)) tight_recount_row(bnb, i, nullptr, nullptr);
  }
  R.done.assign(lp.m, 0);
  for (int p : R.touched) {
    const int len = nnz_of(lp, p);
    if (len < GUB_MIN || len > GUB_MAX || R.done[p] || removed(lp, p) ||
        !gub_class(row_class(lp, p)))
      continue;
    reason_row(R, p);
  }
  std::vector<lift_el> keep;
  for (const lift_el &e : R.pending)
    if (unfixed(bnb, e.j) && !(lp.rowflags[e.i] & ROWF_EQLIKE) && !removed(lp, e.i))
      keep.push_back(e);
  int result = R.removed_count;
  if (!keep.empty() && (bnb->prelevel_tree & TIGHT_LIFT)) {
    const int k = std::min(static_cast<int>(keep.size()), capacity);
    std::copy(keep.begin(), keep.begin() + k, entries);
    std::vector<int> rowmark(lp.m + 1, 0), colmark(lp.n + 1, 0), rowcount(lp.m + 1, 0);
    if (bnb_add_lift_coefs(bnb, k, entries, rowmark.data(), colmark.data(), 1, rowcount.data()) > 0)
      result = 2;
  }
  return result;
}
