// Bounds implied by one tableau row of a basic integer column j.
//
// The row reads r x_j + sum_k a_k x_k + sum_i y_i s_i = beta over the
// columns and the row slacks. The greatest and least activities of the
// other entries, over the whole tree's bounds and over the node's, bound
// r x_j from both sides:
//  - beta - Amax <= r x_j <= beta - Amin gives j tree-wide bounds (only when
//    no cut of the row holds in part of the tree), and beta - Nmax gives a
//    node lower bound;
//  - when nothing moves j and j is a 0/1 column, the pairs (j, k) of 0/1
//    columns the row rules out become conflict-graph edges;
//  - the same activities with j at its far bound bound every other entry,
//    recorded for the whole tree or at the scan-back node.
// Partners whose value a 0/1 j forces (relation codes) take part of the
// greatest or least activity away for j at 0 or at 1 (D0, D1); these
// corrections hold only for j at that value, so a bound of j drawn with
// them is capped at the other value, and the residuals that bound the other
// entries (which read j at its far bound) leave them out.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pool/cgraph.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"

namespace {

constexpr double kInfBound = 1e6;    // bounds from this magnitude on are infinite
constexpr double kUsable = 1e8;      // derived values are used below this magnitude
constexpr double kPivotTol = 1e-6;   // the pivot r must lie this close to 1
constexpr double kEdgeLow = 1e-4;    // lower-side edge margin
constexpr double kEdgeHigh = 0.9999; // upper-side edge margin
constexpr double kEdgeReach = 0.001; // lower-side edges need r h + bmax above this share of r
constexpr double kMinCoef = 0.1;     // other entries are bounded through larger coefficients only
constexpr double kBigCoef = 0.5;
constexpr double kIntCoef = 0.99;    // an integer coefficient this large opens the gate
constexpr int kExtraEdges = 1000;    // edge room of a graph made here
constexpr int kCutFree = 0x08;       // cut flag: the slack is unbounded

struct act {
  double max = 0, min = 0;    // tree-wide
  double nmax = 0, nmin = 0;  // node
  bool max_inf = false, min_inf = false;
  bool both_inf() const { return max_inf && min_inf; }
};

struct corr {
  double d0 = 0, d1 = 0, d0n = 0, d1n = 0;
};

struct brow {
  bnbdata *b;
  int j, n, m;
  int ncol;
  const int *cols;
  const double *a;  // by column
  int nslack;
  double beta;
  const int *srow;
  const double *sval;
  double *lb, *ub;
  const int *colrel, *rowrel;
  int T;
  int *counter;
  int J;
  const int *lb_nodes, *ub_nodes;
  int *scan, *child, *single;
  int *err;
  double tolf, tolr, ztol;
  double r = 0;
  int nfree = 0, npos = 0;
  double amax = 0, bmax = 0;
  act A;
  corr D;
};

double up(const brow &R, double v) {
  const double f = std::floor(v);
  return v - R.tolr > f ? f + 1 : f;
}
double down(const brow &R, double v) {
  const double f = std::floor(v);
  return v + R.tolr > f + 1 ? f + 1 : f;
}
double pos(double v) { return v > 0 ? v : 0; }

bool is_int(const brow &R, int k) { return R.b->ip.intmap[k] >= 0; }
int &L(const brow &R, int k) { return R.b->ip.ilb[R.b->ip.intmap[k]]; }
int &U(const brow &R, int k) { return R.b->ip.iub[R.b->ip.intmap[k]]; }
bool zero_one(const brow &R, int k) { return R.lb[k] == 0.0 && R.ub[k] == 1.0; }
double node_lb(const brow &R, int k) { return is_int(R, k) ? L(R, k) : R.lb[k]; }
double node_ub(const brow &R, int k) { return is_int(R, k) ? U(R, k) : R.ub[k]; }

// Adds a x over [lo, hi] (tree) and [nlo, nhi] (node); abs_tests reads both
// finiteness tests by magnitude.
void add_activity(act &A, double a, double lo, double hi, double nlo, double nhi,
                  bool abs_tests) {
  if (a > 0) {
    if ((abs_tests ? std::fabs(hi) : hi) < kInfBound) A.max += a * hi, A.nmax += a * nhi;
    else A.max_inf = true;
    if ((abs_tests ? std::fabs(lo) : lo) > -kInfBound && (!abs_tests || std::fabs(lo) < kInfBound))
      A.min += a * lo, A.nmin += a * nlo;
    else A.min_inf = true;
  } else {
    if (std::fabs(hi) < kInfBound) A.min += a * hi, A.nmin += a * nhi;
    else A.min_inf = true;
    if (std::fabs(lo) < kInfBound) A.max += a * lo, A.nmax += a * nlo;
    else A.max_inf = true;
  }
}

// The correction of a partner with code c and coefficient a.
void add_corr(double &d0, double &d1, double a, int c) {
  if ((a > 0 && c == 2) || (a < 0 && c == -2)) d0 += std::fabs(a);
  if ((a > 0 && c == -1) || (a < 0 && c == 1)) d1 += std::fabs(a);
}

// The column pass; the column fixed at the node, when it is the only one.
void column_pass(brow &R) {
  int tightened = 0, fixed_bin = -1;
  for (int t = 0; t < R.ncol && !R.A.both_inf(); ++t) {
    const int k = R.cols[t];
    if (k < 0 || k >= R.n) continue;
    const double a = R.a[k];
    if (!(std::fabs(a) > R.ztol)) continue;
    if (k == R.j) {
      R.r = a;
      continue;
    }
    if (is_int(R, k)) {
      if (L(R, k) == U(R, k) && zero_one(R, k)) ++tightened, fixed_bin = k;
      else if (L(R, k) - 0.5 > R.lb[k] || R.ub[k] > U(R, k) + 0.5) ++tightened, fixed_bin = -1;
    }
    if (node_lb(R, k) != node_ub(R, k)) {
      ++R.nfree, R.npos += a > 0;
      if (is_int(R, k)) R.amax = std::max(R.amax, std::fabs(a));
    }
    if (is_int(R, k) && zero_one(R, k)) R.bmax = std::max(R.bmax, std::fabs(a));
    add_activity(R.A, a, R.lb[k], R.ub[k], node_lb(R, k), node_ub(R, k), false);
    const int c = R.colrel ? R.colrel[k] : 0;
    if (c == 0) continue;
    if (zero_one(R, k)) add_corr(R.D.d0, R.D.d1, a, c);
    const bool node01 = is_int(R, k) ? L(R, k) == 0 && U(R, k) == 1 : zero_one(R, k);
    if (node01) add_corr(R.D.d0n, R.D.d1n, a, c);
  }
  *R.single = tightened == 1 && R.T == 1 ? fixed_bin : -1;
}

// Slack bounds and sign of a model row (i < m) or pooled cut.
void slack_bounds(const brow &R, int i, double *lo, double *hi, int *sign) {
  *lo = *hi = 0, *sign = 0;
  if (i < R.m) {
    const int t = R.b->lp.rowtype[i];
    if (t == 0 || (R.b->lp.rowflags[i] & ROWF_EQLIKE)) return;
    const double S = R.b->row_slack_ub ? R.b->row_slack_ub[i] : 1e30;
    if (t == -1) *lo = -S, *sign = -1;
    if (t == 1) *hi = S, *sign = 1;
    return;
  }
  const int c = i - R.m;
  char st = 0, sense = 0, cls = 0, flag = 0;
  int nnz = 0;
  int *cc = nullptr;
  double *cv = nullptr, rhs = 0;
  ZQgetCutPrt(R.b->model, c, &st, &sense, &cls, &nnz, &cc, &cv, &rhs);
  ZQgetCutsFlag(R.b->model, 1, &c, &flag);
  const double S = (flag & kCutFree) ? 1e30 : cp_get_slack_bound(R.b->model, c);
  if (sense == 'G') *lo = -S, *sign = -1;
  if (sense == 'L') *hi = S, *sign = 1;
}

void slack_pass(brow &R) {
  for (int t = 0; t < R.nslack && !R.A.both_inf(); ++t) {
    const int i = R.srow[t];
    const double y = R.sval[t];
    if (!(std::fabs(y) > R.ztol)) continue;
    double lo, hi;
    int sign;
    slack_bounds(R, i, &lo, &hi, &sign);
    if (lo != hi) ++R.nfree, R.npos += sign * y > 0;
    add_activity(R.A, y, lo, hi, lo, hi, true);
    const int c = R.rowrel && i < R.m ? R.rowrel[i] : 0;
    if (c != 0 && lo == 0 && hi == 1) {
      add_corr(R.D.d0, R.D.d1, y, c);
      add_corr(R.D.d0n, R.D.d1n, y, c);
    }
  }
}

// The search's conflict graph, made on first use; a graph made here is the
// search's own and goes with its tightening state (without that state no
// graph is made, as nothing would free it).
cgraph *graph(brow &R) { return search_conflict_graph(R.b); }

// Conflict edges of j with the 0/1 columns of the row; false when the
// graph cannot be made. upper: the pairs j at 1 rules out (margin v = r w),
// else those j at 0 rules out (v = r h).
bool add_edges(brow &R, double v, bool upper) {
  const int n = R.n;
  for (int t = 0; t < R.ncol; ++t) {
    const int k = R.cols[t];
    if (k < 0 || k >= n || k == R.j) continue;
    const double a = R.a[k];
    if (!(std::fabs(a) > R.ztol) || !is_int(R, k) || !zero_one(R, k)) continue;
    const int c = R.colrel ? R.colrel[k] : 0;
    if (upper ? (c == 1 || c == -1) : (c == 2 || c == -2)) continue;
    int lj = -1, lk = -1;
    if (!upper && a < 0 && (v - a) / R.r > kEdgeLow) lj = R.j + n, lk = k;
    if (!upper && a > 0 && (v + a) / R.r > kEdgeLow) lj = R.j + n, lk = k + n;
    if (upper && a < 0 && (v + a) / R.r < kEdgeHigh) lj = R.j, lk = k + n;
    if (upper && a > 0 && (v - a) / R.r < kEdgeHigh) lj = R.j, lk = k;
    if (lj < 0) continue;
    cgraph *g = graph(R);
    if (!g) return false;
    cgraph_add_edge(g, lj, lk, 1, 0);
  }
  return true;
}

bool gate(const brow &R) { return R.amax >= kIntCoef || R.npos <= 1 || R.npos >= R.nfree - 1; }

// Records an integer bound change; false (and *err) when it could not be
// recorded.
bool record(brow &R, int k, int lo, int hi, int node) {
  const int got = change_int_bounds(R.b, k, lo, hi, R.lb_nodes, R.ub_nodes, node, 0, *R.single);
  if (got < 0) {
    *R.err = ZQERR_OUT_OF_MEMORY;
    return false;
  }
  if (got > 0) ++*R.counter;
  return true;
}

int scan_node(brow &R) {
  if (*R.scan == -2) *R.scan = find_scan_back_node(R.b, R.ncol, R.cols, R.a, R.ztol, R.J, R.child);
  return *R.scan;
}

enum class step { ok, infeasible, stop };

// Tree-wide change of k: raise (lower-bound case) or lower its bound to v.
// *moved gets the working-bound change.
step tree_step(brow &R, int k, double v, bool raise, bool count_cont, double *moved) {
  *moved = 0;
  if (raise) {
    if (!(v > R.lb[k] + R.tolf) || !(std::fabs(v) < kUsable)) return step::ok;
    if (v > R.ub[k] + R.tolf) return step::infeasible;
    const double bnd = up(R, v), old = R.lb[k];
    if (!(bnd > old + 0.5)) return step::ok;
    if (is_int(R, k) && L(R, k) < bnd) {
      if (!record(R, k, static_cast<int>(bnd), U(R, k), -1)) return step::stop;
    } else if (is_int(R, k) || !count_cont) {
      R.lb[k] = bnd;
    } else {
      lpdata_update_row_lp_lbound(&R.b->lp, k, old, bnd);
      R.lb[k] = bnd;
      ++*R.counter;
      if (bnd > R.b->model->lb[k]) bnb_ZQmodifyLowerBounds(R.b, 1, &k, &bnd);
    }
    *moved = R.lb[k] - old;
    return step::ok;
  }
  if (!(v < R.ub[k] - R.tolf) || !(std::fabs(v) < kUsable)) return step::ok;
  if (v < R.lb[k] - R.tolf) return step::infeasible;
  const double bnd = down(R, v), old = R.ub[k];
  if (!(bnd < old - 0.5)) return step::ok;
  if (is_int(R, k) && U(R, k) > bnd) {
    if (!record(R, k, L(R, k), static_cast<int>(bnd), -1)) return step::stop;
  } else if (is_int(R, k) || !count_cont) {
    R.ub[k] = bnd;
  } else {
    lpdata_update_row_lp_ubound(&R.b->lp, k, old, bnd);
    R.ub[k] = bnd;
    ++*R.counter;
    if (bnd < R.b->model->ub[k]) bnb_ZQmodifyUpperBounds(R.b, 1, &k, &bnd);
  }
  *moved = R.ub[k] - old;
  return step::ok;
}

// Node change of integer column k to v; *moved the node-bound change.
step node_step(brow &R, int k, double v, bool raise, double *moved) {
  *moved = 0;
  if (L(R, k) == U(R, k)) return step::ok;
  const int lo = L(R, k), hi = U(R, k);
  if (!(std::fabs(v) < kUsable)) return step::ok;
  if (raise) {
    if (!(v > lo + R.tolf)) return step::ok;
    if (v > hi + R.tolf) return step::infeasible;
    const double bnd = up(R, v);
    if (!(bnd > lo)) return step::ok;
    if (!record(R, k, static_cast<int>(bnd), hi, scan_node(R))) return step::stop;
  } else {
    if (!(v < hi - R.tolf)) return step::ok;
    if (v < lo - R.tolf) return step::infeasible;
    const double bnd = down(R, v);
    if (!(bnd < hi)) return step::ok;
    if (!record(R, k, lo, static_cast<int>(bnd), scan_node(R))) return step::stop;
  }
  *moved = raise ? L(R, k) - lo : U(R, k) - hi;
  return step::ok;
}

// The other entries bounded through the residuals (res: tree-wide, resn:
// node) with j at its far bound; lower: the side of the greatest activity.
step other_columns(brow &R, double res, double resn, bool lower) {
  for (int t = 0; t < R.ncol; ++t) {
    const int k = R.cols[t];
    if (k < 0 || k >= R.n || k == R.j) continue;
    const double a = R.a[k];
    if (!(std::fabs(a) > kMinCoef)) continue;
    if (!(std::fabs(a) > kBigCoef || R.npos <= 1 || R.npos >= R.nfree - (lower ? 0 : 1))) continue;
    if (!is_int(R, k) && !(R.b->lp.colflags[k] & COLF_IMPLINT)) continue;
    const bool raise = lower ? a > 0 : a < 0;
    double moved = 0, nmoved = 0;
    if (R.T == 1 && R.lb[k] != R.ub[k]) {
      const double v = ((raise ? a * R.ub[k] : a * R.lb[k]) + res) / a;
      const int oldL = is_int(R, k) ? L(R, k) : 0, oldU = is_int(R, k) ? U(R, k) : 0;
      const step s = tree_step(R, k, v, raise, lower, &moved);
      if (s != step::ok) return s;
      if (is_int(R, k)) nmoved = raise ? L(R, k) - oldL : U(R, k) - oldU;
      if (lower && moved != 0) {
        R.A.min += a * moved, R.A.nmin += a * nmoved;
        if (R.colrel && R.colrel[k] == -1 && R.lb[k] == 1 && R.ub[k] == 1) {
          R.D.d1 -= a;
          if (is_int(R, k)) R.D.d1n -= a;
        }
        if (R.colrel && R.colrel[k] == 1 && R.lb[k] == 0 && R.ub[k] == 0) {
          R.D.d1 += a;
          if (is_int(R, k)) R.D.d1n += a;
        }
      }
    }
    if (!is_int(R, k) || L(R, k) == U(R, k)) continue;
    const double v = ((raise ? a * U(R, k) : a * L(R, k)) + resn) / a;
    const step s = node_step(R, k, v, raise, &nmoved);
    if (s != step::ok) return s;
    if (lower && nmoved != 0) {
      R.A.nmin += a * nmoved;
      if (R.colrel && R.colrel[k] == -1 && L(R, k) == 1) R.D.d1n -= a;
      if (R.colrel && R.colrel[k] == 1 && U(R, k) == 0) R.D.d1n += a;
    }
  }
  return step::ok;
}

// j at 0 only: a bound of a 0/1 j drawn with a correction is at most 1.
double cap_low(const brow &R, double h, double d) {
  return d > 0 && zero_one(R, R.j) ? std::min(h, 1.0) : h;
}
double cap_high(const brow &R, double w, double d) {
  return d > 0 && zero_one(R, R.j) ? std::max(w, 0.0) : w;
}

// Greatest-activity side; -1 infeasible, -2 stop, else 0.
int lower_side(brow &R, int *glb, int *nlb, int *result) {
  const double r = R.r;
  const int j = R.j;
  if (R.T == 1) {
    const double h = cap_low(R, (R.beta - R.A.max + pos(R.D.d0)) / r, pos(R.D.d0));
    if (std::fabs(h) < kUsable && h > R.lb[j] + R.tolf) {
      *glb = static_cast<int>(up(R, h));
    } else if (zero_one(R, j) && r * h + R.bmax > kEdgeReach * r) {
      if (!add_edges(R, r * h, false)) return -2;
    }
  }
  const double g0 = (R.beta - R.A.nmax) / r;
  const double g = cap_low(R, g0 + pos(R.D.d0n) / r, pos(R.D.d0n));
  const int Lj = L(R, j), Uj = U(R, j);
  if (std::fabs(g) < kUsable && g > Lj + R.tolf) {
    if (g0 > Uj + (std::abs(Uj) + 1) * R.tolf) return -1;
    *nlb = static_cast<int>(up(R, g));
    if (*nlb > Lj) *result = 1;
  }
  if (!gate(R)) return 0;
  const double res = (R.beta - R.A.max) - r * R.ub[j];
  const double resn = (R.beta - R.A.nmax) - r * Uj;
  const step s = other_columns(R, res, resn, true);
  return s == step::infeasible ? -1 : s == step::stop ? -2 : 0;
}

int upper_side(brow &R, int *gub) {
  const double r = R.r;
  const int j = R.j;
  if (R.T == 1) {
    const double w = cap_high(R, (R.beta - R.A.min - pos(R.D.d1)) / r, pos(R.D.d1));
    if (std::fabs(w) < kUsable && w < R.ub[j] - R.tolf) {
      *gub = static_cast<int>(down(R, w));
    } else if (zero_one(R, j) && kEdgeHigh * r > r * w - R.bmax) {
      if (!add_edges(R, r * w, true)) return -2;
    }
  }
  const double z0 = (R.beta - R.A.nmin) / r;
  const int Lj = L(R, j), Uj = U(R, j);
  if (z0 < Uj - R.tolf && z0 < Lj - (std::abs(Lj) + 1) * R.tolf) return -1;
  if (!gate(R)) return 0;
  const double res = (R.beta - R.A.min) - r * R.lb[j];
  const double resn = (R.beta - R.A.nmin) - r * Lj;
  const step s = other_columns(R, res, resn, false);
  return s == step::infeasible ? -1 : s == step::stop ? -2 : 0;
}

int start_bound(double v, bool lower) {
  if (lower) return v > -INT_MAX ? static_cast<int>(std::trunc(v)) : -INT_MAX;
  return v < INT_MAX ? static_cast<int>(std::trunc(v)) : INT_MAX;
}

}  // namespace

int gen_bounds_jb_from_basis_row(bnbdata *bnb, int j, int ncol, const int *cols,
                                 const double *rowval, int nslack, double beta,
                                 const int *slack_rows, const double *slack_vals, double *lb,
                                 double *ub, int *nlb, int *nub, int *glb, int *gub,
                                 const int *colrel, const int *rowrel, int T, int *counter, int J,
                                 const int *lb_nodes, const int *ub_nodes, int *scan_node_out,
                                 int *child, int *single_bin, int *err) {
  *err = 0;
  const int k = bnb->ip.intmap[j];
  *nlb = bnb->ip.ilb[k], *nub = bnb->ip.iub[k];
  *glb = start_bound(lb[j], true), *gub = start_bound(ub[j], false);
  *scan_node_out = -2, *single_bin = -1;
  brow R{bnb, j, bnb->lp.n, bnb->lp.m, ncol, cols, rowval, nslack, beta, slack_rows, slack_vals,
         lb, ub, colrel, rowrel, T, counter, J, lb_nodes, ub_nodes, scan_node_out, child,
         single_bin, err, std::fmax(1e-6, bnb->feas_tol), std::fmax(1e-4, 10 * bnb->inttol),
         bnb->zero_tol, 0, 0, 0, 0, 0, act{}, corr{}};
  column_pass(R);
  if (!R.A.both_inf()) slack_pass(R);
  if (R.r == 0 || !(std::fabs(R.r - 1) < kPivotTol) || R.A.both_inf()) return 0;
  int result = 0;
  if (!R.A.max_inf) {
    const int got = lower_side(R, glb, nlb, &result);
    if (got == -1) return -1;
    if (got == -2) return 0;
  }
  if (R.A.min_inf) return result;
  const int got = upper_side(R, gub);
  if (got == -1) return -1;
  if (got == -2) return 0;
  return result;
}

cgraph *search_conflict_graph(bnbdata *bnb) {
  if (!bnb->cgraph) {
    tight_state *t = tight_get(bnb);
    if (!t) return nullptr;
    const int n = bnb->lp.n;
    cgraph *g = cgraph_create(n, n + kExtraEdges);
    if (!g) return nullptr;
    bnb->cgraph = g;
    t->own_graph = g;
  }
  return static_cast<cgraph *>(bnb->cgraph);
}
