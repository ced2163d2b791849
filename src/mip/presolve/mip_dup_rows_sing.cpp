// Proportional pairs of the duplicate-row pass in which a row has a tail
// (entries in singleton columns). Each row's freedom is its tail length,
// plus one for an inequality. Two equalities with one tail entry between
// them fix that column; an equality without tail fixes the other row's
// core activity (the core leaves that row); with one freedom each the
// equality's tail column replaces the other row's core; two inequalities
// with one binary tail each relate the binaries through the conflict
// graph, fix one, or merge them (an edge of a cost argument marks its
// columns, COLI_DUALEDGE, and a pair with a marked column takes no cost
// argument).
#include <cmath>

#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace duprows {
namespace {

constexpr double kDualEdge1 = 1e-4;     // thresholds of the opposite-pair feasibility tests
constexpr double kDualEdge2 = 0.9999;
constexpr double kDualEdge3 = 1e-5;
constexpr double kDualEdge4 = 0.99999;

int freedom(const ctx &c, int i) { return c.tailcnt[i] + (sense(c, i) != LPD_ROW_EQ ? 1 : 0); }

// The single tail slot of row i, or -1 when its column is gone.
int tail_slot(const ctx &c, int i) {
  const int q = row_end(c, i) - 1;
  return c.tailcnt[i] == 1 && live_slot(c, q) ? q : -1;
}

int live_len(const ctx &c, int i) {
  int n = 0;
  for (int q = row_beg(c, i); q < row_end(c, i); ++q) n += live_slot(c, q);
  return n;
}

void zero_core(ctx &c, int i) {
  for (int q = row_beg(c, i); q < core_end(c, i); ++q)
    if (live_slot(c, q)) set_coef(c, i, q, 0.0);
}

// Both equalities, one tail entry: the tail column takes the value that
// makes the cores agree.
int fix_tail(ctx &c, int A, int B, double v, int *del) {
  predata *pd = c.pd;
  const int R = c.tailcnt[A] ? A : B;
  const int q = tail_slot(c, R);
  if (q < 0) return 0;
  const int s = slot_col(c, q);
  const double cf = slot_val(c, q);
  const double bA = pd->rhs[A], bB = pd->rhs[B];
  double x = R == A ? (bA - v * bB) / cf : (bB - bA / v) / cf;
  const double J = (std::fabs(x) + 1) * pd->par.feastol;
  if (x < pd->lb[s] - J || x > pd->ub[s] + J) return ~R;
  x = std::min(std::max(x, pd->lb[s]), pd->ub[s]);
  int r;
  if (is_int(pd, s)) {
    const double L = std::round(x);
    if (std::fabs(L - x) > pd->par.inttol) return ~s;
    r = fix_int(c, s, static_cast<int>(L), 1);
  } else {
    r = fix_cont(c, s, x);
  }
  if (r != 1) return r;
  *del = R;
  return 1;
}

// Row F's core is replaced by the tail column of equality E (x: E's core
// over F's).
int substitute_tail(ctx &c, int E, int F, double x, int *done) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int q = tail_slot(c, E);
  if (q < 0 || live_len(c, E) <= 2 || live_len(c, F) <= 2) return 0;
  const int s = slot_col(c, q);
  const double cE = slot_val(c, q), val = -cE / x;
  if (!make_room_col2(lp, pd->colcnt, s, 1, 1)) return 0;
  lmat *ac = lp->acol;
  int slot = -1;
  for (int p = ac->starts[s]; p < ac->starts[s + 1] && slot < 0; ++p)
    if (ac->values[p] == 0.0 || (lp->rowflags[ac->indices[p]] & ROWF_REMOVED)) slot = p;
  if (slot < 0) return 0;
  pd->rhs[F] -= pd->rhs[E] / x;
  zero_core(c, F);
  lmat *ar = lp->arow;
  const int f = row_beg(c, F);
  ar->indices[f] = s, ar->values[f] = val;
  ac->indices[slot] = F, ac->values[slot] = val;
  ++pd->colcnt[s], ++c.ps->nnzA, ++lp->row_nnz[F];
  mark_rewritten(c, F);
  *done = F;
  return 1;
}

struct binpair {
  int H, J, n;
  double tau, cA, cB, bA, bB, qH, qJ, g;
  int lit(int j, bool pos) const { return pos ? j : j + n; }
  int col(int l) const { return l < n ? l : l - n; }
};

// An edge the two rows imply: it holds at every point.
void edge(ctx &c, int a, int b) {
  if (c.pd->cg) cgraph_add_edge(c.pd->cg, a, b, 1, 0);
}

// An edge of a dual argument (a cost and a row that the other makes
// redundant): it holds for the optimum kept only, so its columns are
// marked for the later dual steps; without the marks it is not added.
void dual_edge(ctx &c, const binpair &b, int x, int y, bool *made = nullptr) {
  if (!c.pd->cg || b.n == 0 || !mark_dual_edge(c.pd, b.col(x), b.col(y))) return;
  if (cgraph_add_edge(c.pd->cg, x, y, 1, 0) && made) *made = true;
}

// Fixes binary j of row i at v (a tail of i).
int fix_tail_bin(ctx &c, int i, int j, int v) {
  const int r = fix_int(c, j, v, 0);
  if (r != 1) return r;
  --c.tailcnt[i];
  c.touched[i] |= 3;
  return 1;
}

// x_J = x_H: J is eliminated through H and B goes.
int merge_bins(ctx &c, const binpair &b, int B) {
  predata *pd = c.pd;
  const int ridx[1] = {b.H};
  const double rval[1] = {1.0};
  if (!store_elimination_row2(pd, c.st, pd->lb, pd->ub, ridx, rval, 1, b.J, 0.0, -1.0))
    return PRESOLVE_PASS_NOMEM;
  pd->cost[b.H] += pd->cost[b.J];
  pd->colcnt[b.J] = -1;
  if (pd->isbin) pd->isbin[b.J] = 0;
  --pd->lp->row_nnz[B];
  --c.ps->nvars, --c.ps->nbin, --c.ps->nint, --c.ps->nnzA;
  PRESOLVE_TRY(drop_row(c, B));
  return 1;
}

int same_side(ctx &c, const binpair &b, int A, int B) {
  const double t = b.tau, g = b.g;
  bool e1 = false, e2 = false;
  if (b.cA < 0 && b.qH >= 0) {
    if (b.bA >= t * b.bB - g) {
      if (b.cB < 0) dual_edge(c, b, b.lit(b.H, true), b.lit(b.J, false), &e1);
      else return fix_tail_bin(c, A, b.H, 0);
    } else if (b.bA >= t * (b.bB - b.cB) - g && b.cB > 0) {
      dual_edge(c, b, b.lit(b.H, true), b.lit(b.J, true));
    }
  } else if (b.cA > 0 && b.qH <= 0) {
    if (b.bA - b.cA >= t * b.bB - g) {
      if (b.cB < 0) dual_edge(c, b, b.lit(b.H, false), b.lit(b.J, false));
      else return fix_tail_bin(c, A, b.H, 1);
    } else if (b.bA - b.cA >= t * (b.bB - b.cB) - g) {
      if (b.cB <= 0) return fix_tail_bin(c, A, b.H, 1);
      dual_edge(c, b, b.lit(b.H, false), b.lit(b.J, true));
    }
  }
  if (b.cB < 0 && b.qJ >= 0) {
    if (b.bA <= t * b.bB + g) {
      if (b.cA >= 0) return fix_tail_bin(c, B, b.J, 0);
      dual_edge(c, b, b.lit(b.J, true), b.lit(b.H, false), &e2);
    } else if (t * b.bB - g >= b.bA - b.cA) {
      if (b.cA <= 0) return fix_tail_bin(c, B, b.J, 0);
      dual_edge(c, b, b.lit(b.J, true), b.lit(b.H, true));
    }
  } else if (b.cB > 0 && b.qJ <= 0) {
    if (t * (b.bB - b.cB) + g >= b.bA - b.cA) {
      if (b.cA <= 0) return fix_tail_bin(c, B, b.J, 1);
      dual_edge(c, b, b.lit(b.J, false), b.lit(b.H, true));
    } else if (b.bA <= t * (b.bB - b.cB) - g) {
      if (b.cA >= 0) return fix_tail_bin(c, B, b.J, 1);
      dual_edge(c, b, b.lit(b.J, false), b.lit(b.H, false));
    }
  }
  if (e1 && e2 && b.bA <= t * b.bB && b.cA >= t * b.cB) return merge_bins(c, b, B);
  return 0;
}

// A bounds the core from below and B from above: value pairs of the two
// binaries that leave no room; edges only.
void opposite_sides_implied(ctx &c, const binpair &b) {
  const double t = b.tau, X = t * b.cB, W = t * b.bB;
  const int H = b.H, J = b.J;
  auto L = [&](int j, bool pos) { return b.lit(j, pos); };
  if (X > 0 && (W - b.bA) / X > kDualEdge1) edge(c, L(H, false), L(J, false));
  if (X <= 0 && (W - b.bA) / X < kDualEdge2) edge(c, L(H, false), L(J, true));
  if (X > 0 && (W + b.cA - b.bA) / X > kDualEdge3) edge(c, L(H, true), L(J, false));
  if (X <= 0 && (W + b.cA - b.bA) / X < kDualEdge4) edge(c, L(H, true), L(J, true));
}

// The same pair: the dual arguments of the costs; edges only.
void opposite_sides_dual(ctx &c, const binpair &b) {
  const double t = b.tau, g = b.g, W = t * b.bB;
  const int H = b.H, J = b.J;
  auto L = [&](int j, bool pos) { return b.lit(j, pos); };
  if (b.cA < 0 && b.qH >= 0) {
    if (b.bA >= W - g && b.qJ > g) dual_edge(c, b, L(H, true), L(J, true));
    if (b.bA >= t * (b.bB - b.cB) - g && b.qJ < -g) dual_edge(c, b, L(H, true), L(J, false));
  }
  if (b.cA > 0 && b.qH <= 0) {
    if (b.bA - b.cA >= W - g && b.qJ > g) dual_edge(c, b, L(H, false), L(J, true));
    if (b.bA - b.cA >= t * (b.bB - b.cB) - g && b.qJ < -g)
      dual_edge(c, b, L(H, false), L(J, false));
  }
  if (b.cB < 0 && b.qJ >= 0) {
    if (b.bB >= b.bA / t - g && b.qH > g) dual_edge(c, b, L(J, true), L(H, true));
    if (b.bB >= (b.bA - b.cA) / t - g && b.qH < -g) dual_edge(c, b, L(J, true), L(H, false));
  }
  if (b.cB > 0 && b.qJ <= 0) {
    if (b.bB - b.cB >= b.bA / t - g && b.qH > g) dual_edge(c, b, L(J, false), L(H, true));
    if (b.bB - b.cB >= (b.bA - b.cA) / t - g && b.qH < -g)
      dual_edge(c, b, L(J, false), L(H, false));
  }
}

int binary_tails(ctx &c, int A, int B, double v) {
  const predata *pd = c.pd;
  const int qa = tail_slot(c, A), qb = tail_slot(c, B);
  if (qa < 0 || qb < 0) return 0;
  const int H = slot_col(c, qa), J = slot_col(c, qb);
  if (H == J || !is_binary(pd, H) || !is_binary(pd, J)) return 0;
  const int tA = sense(c, A), tB = sense(c, B);
  const double os = pd->lp->objsign;
  binpair b{H, J, pd->cg ? pd->cg->n : 0, v * tA * tB, tA * slot_val(c, qa), tB * slot_val(c, qb),
            tA * pd->rhs[A], tB * pd->rhs[B], os * pd->cost[H], os * pd->cost[J], pd->par.ztol};
  if (pd->cg && (H >= b.n || J >= b.n)) b.n = 0;
  if (!pd->cg || b.n == 0) {
    // Without a graph only the fixings of the same-side case can be used.
    if (b.tau < 0) return 0;
  }
  // A column with a one-optimum edge is bound by more than its rows show:
  // the dual arguments leave such a pair alone.
  const bool marked = col_dual_marked(pd, H) || col_dual_marked(pd, J);
  if (b.tau > 0) return marked ? 0 : same_side(c, b, A, B);
  opposite_sides_implied(c, b);
  if (!marked) opposite_sides_dual(c, b);
  return 0;
}

}  // namespace

int check_dup_rows_sing(ctx &c, int A, int B, double v, int *del, int *done) {
  *del = -1, *done = -1;
  const int fA = freedom(c, A), fB = freedom(c, B);
  const bool eA = sense(c, A) == LPD_ROW_EQ, eB = sense(c, B) == LPD_ROW_EQ;
  const predata *pd = c.pd;
  if (eA && eB && fA + fB == 1) return fix_tail(c, A, B, v, del);
  if (eB && c.tailcnt[B] == 0 && fA >= 2) {
    c.pd->rhs[A] -= v * pd->rhs[B];
    zero_core(c, A);
    mark_rewritten(c, A);
    *done = A;
    return 1;
  }
  if (eA && c.tailcnt[A] == 0 && fB >= 2) {
    c.pd->lp->rowflags[B] &= ~ROWF_EQLIKE;
    c.pd->rhs[B] -= pd->rhs[A] / v;
    zero_core(c, B);
    mark_rewritten(c, B);
    *done = B;
    return 1;
  }
  if (fA == 1 && fB == 1 && (eA || eB)) {
    const bool A_is_E = eA && c.tailcnt[A] == 1;
    const int E = A_is_E ? A : B, F = A_is_E ? B : A;
    if (sense(c, E) != LPD_ROW_EQ || c.tailcnt[E] != 1) return 0;
    return substitute_tail(c, E, F, A_is_E ? v : 1 / v, done);
  }
  if (!eA && !eB && c.tailcnt[A] == 1 && c.tailcnt[B] == 1) return binary_tails(c, A, B, v);
  return 0;
}

}  // namespace duprows
