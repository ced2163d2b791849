// The objective knapsack of the root set-up (bnb_bound_knap_obj).
//
// Over a pure 0-1 model, one row and the objective form a knapsack. An
// equality row holds at every feasible point, so the best objective its
// knapsack allows over the row's columns - plus the most the columns
// outside the row can add - bounds every feasible point: that value, half
// an objective step above, becomes the cutoff. When every row is an
// inequality, each row's knapsack answer votes for its columns; the votes
// give a point that, improved by single moves that keep every row, is
// offered as the first incumbent when it meets the whole model.
#include "mip/bnb/bnb_knap_obj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_sort.h"
#include "mip/small/knap.h"
#include "model/model.h"

namespace {

constexpr int kMaxCols = 1000;     // larger models are left to the search
constexpr int kKnapWork = 50000;   // knapsack store beyond the items

struct knap_obj_ctx {
  bnbdata *b;                        // the search record
  int n, m;                          // columns and rows
  double s;                          // objective sense (+1 minimise)
  double base;                       // min-sense objective bound of the columns outside any row
  std::unique_ptr<double[]> dblock;  // a, c, x of one row, activities, knapsack work
  std::unique_ptr<int[]> iblock;     // columns of one row, knapsack work
  long long dlen, ilen;              // block lengths
  std::vector<int> chosen;           // [n] times a row's knapsack chose the column
  int solved_ineq = 0;               // inequality rows solved
};

double cost(const bnbdata *b, int j) { return b->model->cost ? b->model->cost[j] : 0.0; }
bool is_fixed(const bnbdata *b, int j) { return b->lb[j] == b->ub[j]; }
int col_class(const lpdata &lp, int j) { return lp.colclass ? lp.colclass[j] : 0; }
bool prefers_zero(const lpdata &lp, int j) {
  const int c = col_class(lp, j);
  return c == 4 || c == 22;
}

bool applies(const bnbdata *b) {
  const lpdata &lp = b->lp;
  return b->knap_rows && b->n_knap_rows > 0 && !lp.is_nonlinear && !b->is_nlp && lp.arow &&
         lp.acol && b->lb && lp.n == b->ip.nbin && lp.n <= kMaxCols && b->cutoff >= 1e30 &&
         b->model && lp.n == b->model->nvars;
}

// Min-sense objective of the fixed columns and the most the free columns
// can add (each binary at 1 when its cost is positive).
double objective_base(const knap_obj_ctx &C) {
  double v = C.s * C.b->model->objconst;
  for (int j = 0; j < C.n; ++j)
    v += is_fixed(C.b, j) ? C.s * cost(C.b, j) * C.b->lb[j] : std::max(0.0, C.s * cost(C.b, j));
  return v;
}

// The knapsack of row i; returns its item count and fills a, c, cols, the
// reduced right-hand side and the outside bound of the row's columns.
int row_items(knap_obj_ctx &C, int i, bool eq, double *rhs, double *own_max) {
  const bnbdata *b = C.b;
  double *a = C.dblock.get(), *c = a + C.n;
  int *cols = C.iblock.get();
  int k = 0;
  *rhs = b->rhs[i];
  *own_max = 0;
  for (int q = b->lp.arow->starts[i]; q < b->lp.arow->starts[i + 1]; ++q) {
    const int j = b->lp.arow->indices[q];
    const double v = b->lp.arow->values[q];
    if (is_fixed(b, j)) {
      *rhs -= v * b->lb[j];
      continue;
    }
    const double sc = C.s * cost(b, j);
    *own_max += std::max(0.0, sc);
    a[k] = v, c[k] = eq ? -sc : sc, cols[k] = j;
    ++k;
  }
  return k;
}

// Solves the knapsack of row i; 0 or the solver's error.
int solve_row(knap_obj_ctx &C, int i) {
  bnbdata *b = C.b;
  const lpdata &lp = b->lp;
  const int type = lp.rowtype[i];
  const bool eq = type == LPD_ROW_EQ;
  double rhs = 0, own_max = 0;
  const int k = row_items(C, i, eq, &rhs, &own_max);
  double *a = C.dblock.get(), *c = a + C.n, *x = c + C.n;
  int dir = type == LPD_ROW_GE ? -1 : 1;
  if (eq) dir = std::any_of(a, a + k, [](double v) { return v > 0; }) ? 1 : -1;
  // The capacity takes the feasibility tolerance: a point that meets the row
  // within it (a right-hand side a few units in the last place below an
  // integer) stays a selection, and a looser knapsack only weakens the bound.
  rhs += dir * b->feas_tol * std::max(1.0, std::fabs(rhs));
  const long long dskip = 3LL * C.n + std::max(C.n, C.m), iskip = C.n;
  double V = 0;
  int st = 0;
  const double timlim = b->has_timlim ? b->timlim : -1.0;
  const int rc = bnb_simple_knap_solver(
      b->model, dir, k, a, c, nullptr, rhs, timlim, b->zero_tol, b->feas_tol, b->inttol, 0.0, x,
      a + dskip, C.iblock.get() + iskip, static_cast<int>(C.dlen - dskip),
      static_cast<int>(C.ilen - iskip), &V, &st, b->start_time, 0);
  if (rc != 0 || st != KNAP_SOLVED) return rc;
  if (eq) {
    // every feasible point keeps sense*obj at most this (V = -max over the row)
    const double cut = C.base - own_max - V + 0.5 * (b->obj_step_cut + 1e-4);
    if (b->usecutoffobj == 0 || cut < C.s * b->cutoffobj) {
      b->cutoffobj = C.s * cut, b->cutoff = cut, b->usecutoffobj = 1;
    }
  } else {
    for (int q = 0; q < k; ++q)
      if (x[q] > 0.5) ++C.chosen[C.iblock[q]];
    ++C.solved_ineq;
  }
  return 0;
}

double row_violation(const lpdata &lp, int i, double act, double rhs) {
  const int t = lp.rowtype[i];
  double v = 0;
  if (t == LPD_ROW_LE || t == LPD_ROW_EQ) v = std::max(v, act - rhs);
  if (t == LPD_ROW_GE || t == LPD_ROW_EQ) v = std::max(v, rhs - act);
  return v;
}

// Flips column j by delta when no row of it ends violated.
bool try_move(knap_obj_ctx &C, double *x, double *act, int j, double delta) {
  const bnbdata *b = C.b;
  const lmat &A = *b->lp.acol;
  for (int q = A.starts[j]; q < A.starts[j + 1]; ++q) {
    const int i = A.indices[q];
    if (row_violation(b->lp, i, act[i] + A.values[q] * delta, b->rhs[i]) > b->feas_tol)
      return false;
  }
  for (int q = A.starts[j]; q < A.starts[j + 1]; ++q) act[A.indices[q]] += A.values[q] * delta;
  x[j] += delta;
  return true;
}

// The point of the votes, improved by moves; offered as incumbent.
int vote_point(knap_obj_ctx &C, int *status) {
  bnbdata *b = C.b;
  const lpdata &lp = b->lp;
  double *x = C.dblock.get() + 2LL * C.n, *act = x + C.n;
  std::vector<bnb_if_el> moves;
  for (int j = 0; j < C.n; ++j) {
    const double rx = b->relax.x ? b->relax.x[j] : 0.0, sc = C.s * cost(b, j);
    if (is_fixed(b, j)) {
      x[j] = b->lb[j];
    } else if (prefers_zero(lp, j)) {
      x[j] = C.chosen[j] > 0 ? 1.0 : 0.0;
      if (x[j] > 0) moves.push_back({j, C.m - C.chosen[j], static_cast<float>(sc * (1 - rx))});
    } else {
      x[j] = C.chosen[j] == C.m ? 1.0 : 0.0;
      if (x[j] == 0) moves.push_back({j, C.chosen[j], static_cast<float>(sc * rx)});
    }
  }
  std::fill(act, act + C.m, 0.0);
  double viol = 0;
  for (int i = 0; i < C.m; ++i) {
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q)
      act[i] += lp.arow->values[q] * x[lp.arow->indices[q]];
    viol = std::max(viol, row_violation(lp, i, act[i], b->rhs[i]));
  }
  if (!(viol < b->feas_tol)) return 0;
  std::qsort(moves.data(), moves.size(), sizeof(bnb_if_el), compare_if_sort);
  for (const bnb_if_el &mv : moves)
    try_move(C, x, act, mv.index, prefers_zero(lp, mv.index) ? -1.0 : 1.0);
  // The point is checked against the loaded model itself before it is offered.
  const double obj = bnb_linear_objective(b, x);
  if (!(C.s * obj < b->cutoff) || bnb_point_violation(b, x, nullptr) > b->feas_tol) return 0;
  const double timlim = b->has_timlim ? b->timlim : -1.0;
  bnb_update_ipsol(b, x, -1, 1, 0, obj, timlim, status, 4);
  return *status;
}

}  // namespace

int bnb_bound_knap_obj(bnbdata *bnb, int *status) {
  *status = 0;
  if (!applies(bnb)) return 0;
  const lpdata &lp = bnb->lp;
  knap_obj_ctx C{bnb, lp.n, lp.m, bnb_sense(bnb), 0, nullptr, nullptr, 0, 0, {}, 0};
  int f = 0;
  for (int j = 0; j < C.n; ++j) {
    const int cls = col_class(lp, j);
    f += is_fixed(bnb, j) || cls == 3 || cls == 4 || cls == 21 || cls == 22;
  }
  C.dlen = 3LL * C.n + kKnapWork + std::max(C.n, C.m);
  C.ilen = 4LL * C.n + kKnapWork;
  C.dblock.reset(new (std::nothrow) double[static_cast<size_t>(C.dlen)]);
  C.iblock.reset(new (std::nothrow) int[static_cast<size_t>(C.ilen)]);
  if (!C.dblock || !C.iblock) return 0;
  C.chosen.assign(static_cast<size_t>(C.n), 0);
  C.base = objective_base(C);
  const bool all_rows = bnb->n_knap_rows == C.m;
  for (int q = 0; q < bnb->n_knap_rows; ++q) {
    const int i = bnb->knap_rows[q];
    if (i < 0 || i >= C.m || (lp.rowflags[i] & ROWF_REMOVED)) continue;
    const int cls = static_cast<unsigned char>(lp.rowclass[i]), type = lp.rowtype[i];
    if (type == LPD_ROW_FREE || (cls != 1 && cls != 2)) continue;
    if (type != LPD_ROW_EQ && !(all_rows && f == C.n)) continue;
    if (int rc = solve_row(C, i)) return rc;
  }
  if (C.solved_ineq == C.m && C.m > 0) return vote_point(C, status);
  return 0;
}
