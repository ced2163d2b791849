// Implied bounds of the fixings the heuristics make one column at a time in
// the search record's integer bounds: a fixed binary is followed through the
// conflict graph and through its set-packing, plant-location and covering
// rows (one level deep), a released binary gives back what its packing and
// plant-location rows had forced, and a column's rows are tested for
// infeasibility under the current activity bounds. No relaxation is solved;
// every bound change keeps the row activity bounds current.
//
// The rows followed hold binaries only. Each is read with a sign s (+1 for
// the row classes in their own orientation, -1 for the reversed ones and for
// a plant-location row of greater-or-equal type); the literal of a column
// with coefficient a is x when s*a > 0 and 1 - x otherwise.
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"

namespace submip {

namespace {

constexpr double kBigCoef = 1.5;  // the big column of a plant-location row has |a| above this

// How a fixing reads in one row.
enum class row_rule { none, packing, plant, covering };

row_rule rule_of(int cls) {
  switch (cls) {
    case RCLS_SETPACK:
    case RCLS_SETPACK_R: return row_rule::packing;
    case RCLS_SWITCHK:
    case RCLS_SWITCHK_R: return row_rule::plant;
    case RCLS_COVER:
    case RCLS_COVER_R: return row_rule::covering;
    default: return row_rule::none;
  }
}

double row_sign(const bnbdata *bnb, int r) {
  const int cls = bnb->lp.rowclass[r];
  if (cls == RCLS_SETPACK_R || cls == RCLS_COVER_R || cls == RCLS_SWITCHK_R) return -1;
  if (cls == RCLS_SWITCHK && bnb->lp.rowtype[r] == LPD_ROW_GE) return -1;
  return 1;
}

// Literal 1 of a column with coefficient a fixed at v under sign s.
bool literal_one(double s, double a, int v) {
  return (v == 1 && s * a > 0) || (v == 0 && s * a < 0);
}

bool is_fixed(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] == bnb->ip.iub[p]; }

// Conflict-graph closure of fixed column j: the count, negative on conflict.
int graph_count(bnbdata *bnb, int j, int *queue) {
  int n = 0;
  bnb_cgraph_fixing2(bnb, j, queue, &n);
  return n;
}

// Fixes free integer position p (column c, coefficient a) at literal lit and
// follows it through the conflict graph: 1 plus the graph's count, -1 on conflict.
int fix_literal(bnbdata *bnb, int c, int p, double s, double a, int lit, int *queue) {
  const bool up = (lit == 1) == (s * a > 0);
  fix_int_at(bnb, p, up ? bnb->ip.iub[p] : bnb->ip.ilb[p]);
  const int g = graph_count(bnb, c, queue);
  return g < 0 ? -1 : 1 + g;
}

// Every other integer column of row r at literal 0: the fixings, -1 when one
// of them already has literal 1 or its closure conflicts.
int zero_the_others(bnbdata *bnb, int r, int j, double s, int *queue) {
  const lmat *A = bnb->lp.arow;
  int count = 0;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int e = A->indices[t], p = bnb->ip.intmap[e];
    if (e == j || p < 0) continue;
    if (is_fixed(bnb, p)) {
      if (literal_one(s, A->values[t], bnb->ip.ilb[p])) return -1;
      continue;
    }
    const int n = fix_literal(bnb, e, p, s, A->values[t], 0, queue);
    if (n < 0) return -1;
    count += n;
  }
  return count;
}

// Position in row r of the first column other than j with a big coefficient, or -1.
int first_big(const bnbdata *bnb, int r, int j) {
  const lmat *A = bnb->lp.arow;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t)
    if (A->indices[t] != j && std::fabs(A->values[t]) > kBigCoef) return t;
  return -1;
}

// A small column of a plant-location row at literal 1 puts the big one at literal 0.
int force_big(bnbdata *bnb, int r, int j, double s, int *queue) {
  const lmat *A = bnb->lp.arow;
  const int t = first_big(bnb, r, j);
  if (t < 0) return 0;
  const int e = A->indices[t], p = bnb->ip.intmap[e];
  if (p < 0) return 0;
  if (is_fixed(bnb, p)) return literal_one(s, A->values[t], bnb->ip.ilb[p]) ? -1 : 0;
  return fix_literal(bnb, e, p, s, A->values[t], 0, queue);
}

// A covering row whose fixed literals are all 0 and which has one free
// integer column left puts that column at literal 1. A row that some fixed
// literal already satisfies forces nothing.
int cover_last(bnbdata *bnb, int r, int *queue) {
  const lmat *A = bnb->lp.arow;
  const double w = row_sign(bnb, r);
  int free_t = -1, nfree = 0;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int p = bnb->ip.intmap[A->indices[t]];
    if (p < 0) return 0;
    if (!is_fixed(bnb, p)) {
      free_t = t, ++nfree;
    } else if (literal_one(w, A->values[t], bnb->ip.ilb[p])) {
      return 0;
    }
  }
  if (nfree != 1) return 0;
  const int e = A->indices[free_t];
  return fix_literal(bnb, e, bnb->ip.intmap[e], w, A->values[free_t], 1, queue);
}

// Releases the column at row position t when it is integer, free in the
// saved bounds and fixed now.
int release_at(bnbdata *bnb, int t, const int *saved_lb, const int *saved_ub) {
  const int p = bnb->ip.intmap[bnb->lp.arow->indices[t]];
  if (p < 0 || saved_lb[p] == saved_ub[p] || !is_fixed(bnb, p)) return 0;
  set_int_bounds(bnb, p, saved_lb[p], saved_ub[p]);
  return 1;
}

bool saved_binary(int k, const int *saved_lb, const int *saved_ub) {
  return saved_lb[k] == 0 && saved_ub[k] == 1;
}

bool row_usable(const bnbdata *bnb, int r) {
  return bnb->lp.arow && r < bnb->lp.arow->nvec && bnb->lp.rowclass;
}

}  // namespace

std::vector<int> implied_queue(const bnbdata *bnb) {
  return std::vector<int>(4 * static_cast<size_t>(bnb->lp.n) + 4);
}

int imply_bound_tight(bnbdata *bnb, int j, const int *saved_lb, const int *saved_ub, int *queue) {
  const int k = bnb->ip.intmap[j];
  if (k < 0 || !is_fixed(bnb, k)) return 0;
  if (saved_lb && !saved_binary(k, saved_lb, saved_ub)) return 0;
  const int v = bnb->ip.ilb[k];
  int count = graph_count(bnb, j, queue);
  if (count < 0) return -1;
  const lmat *C = bnb->lp.acol;
  if (!C || j >= C->nvec) return count;
  for (int q = C->starts[j]; q < C->starts[j + 1]; ++q) {
    const int r = C->indices[q];
    if (!row_usable(bnb, r)) continue;
    const double s = row_sign(bnb, r), a = C->values[q];
    int n = 0;
    switch (rule_of(bnb->lp.rowclass[r])) {
      case row_rule::packing:
        if (literal_one(s, a, v)) n = zero_the_others(bnb, r, j, s, queue);
        break;
      case row_rule::plant:
        if (literal_one(s, a, v))
          n = std::fabs(a) > kBigCoef ? zero_the_others(bnb, r, j, s, queue)
                                      : force_big(bnb, r, j, s, queue);
        break;
      case row_rule::covering: n = cover_last(bnb, r, queue); break;
      case row_rule::none: break;
    }
    if (n < 0) return -1;
    count += n;
  }
  return count;
}

int imply_bound_untight(bnbdata *bnb, int j, int v, const int *saved_lb, const int *saved_ub) {
  const int k = bnb->ip.intmap[j];
  if (k < 0 || is_fixed(bnb, k) || !saved_lb || !saved_binary(k, saved_lb, saved_ub)) return 0;
  const lmat *C = bnb->lp.acol;
  if (!C || j >= C->nvec) return 0;
  int count = 0;
  for (int q = C->starts[j]; q < C->starts[j + 1]; ++q) {
    const int r = C->indices[q];
    if (!row_usable(bnb, r)) continue;
    const double s = row_sign(bnb, r), a = C->values[q];
    const row_rule rule = rule_of(bnb->lp.rowclass[r]);
    if ((rule != row_rule::packing && rule != row_rule::plant) || !literal_one(s, a, v)) continue;
    const lmat *A = bnb->lp.arow;
    if (rule == row_rule::plant && std::fabs(a) <= kBigCoef) {
      const int t = first_big(bnb, r, j);
      if (t >= 0) count += release_at(bnb, t, saved_lb, saved_ub);
      continue;
    }
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t)
      if (A->indices[t] != j) count += release_at(bnb, t, saved_lb, saved_ub);
  }
  return count;
}

int give_back_saved(bnbdata *bnb, int p, int v, const int *saved_lb, const int *saved_ub) {
  set_int_bounds(bnb, p, saved_lb[p], saved_ub[p]);
  return imply_bound_untight(bnb, bnb->ip.intlist[p], v, saved_lb, saved_ub);
}

int bnb_test_infeas_j(bnbdata *bnb, int j) {
  const lmat *C = bnb->lp.acol;
  lpdata *lp = &bnb->lp;
  if (!C || j >= C->nvec) return 0;
  for (int q = C->starts[j]; q < C->starts[j + 1]; ++q) {
    const int i = C->indices[q];
    if (i >= lp->m) continue;
    const int flags = lp->rowflags[i];
    if (flags & (ROWF_NONLINEAR | ROWF_REMOVED)) continue;
    if (flags & ROWF_UNSAFE)
      lpdata_setup_rowbounds_irow_prob(bnb->model, lp, bnb->lb, bnb->ub, bnb->rhs, bnb->ip.intmap,
                                       bnb->ip.ilb, bnb->ip.iub, i);
    const double tol = (std::fabs(bnb->rhs[i]) + 1) * bnb->feas_tol;
    const double umin = lp->row_minres[i], umax = lp->row_maxres[i];
    const int nt = lp->row_nnz[i];
    bool bad = false;
    switch (lp->rowtype[i]) {
      case LPD_ROW_EQ:
        bad = lp->row_nmin[i] == nt && lp->row_nmax[i] == nt &&
              (umin < umax - tol || umin < -tol || umax > tol);
        break;
      case LPD_ROW_LE:
        bad = lp->row_nmin[i] == nt &&
              (umin < -tol || (umax - tol > umin && lp->row_nmax[i] == nt - 1));
        break;
      case LPD_ROW_GE:
        bad = lp->row_nmax[i] == nt &&
              (umax > tol || (umax - tol > umin && lp->row_nmin[i] == nt - 1));
        break;
      default: break;
    }
    if (bad) return ~i;
  }
  return 0;
}

}  // namespace submip
