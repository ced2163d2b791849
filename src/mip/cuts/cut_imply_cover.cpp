// Implied cover cuts ("WH", sense >=).
//
// A binary whose cost makes it strictly worse to have on, and which helps
// only one row r (every other row it sits in it burdens, none is an
// equality), is off in every optimal solution in which the other columns
// already satisfy r: switching it off keeps every row and lowers the
// objective. With r read as sum w l >= g over literals l (x, or 1 - x for a
// negative coefficient) and a cover C of other literals whose weights reach
// g with every non-binary column at its smallest contribution, every optimum
// keeps
//   sum_{k in C} (1 - l_k) >= l_p + sum_{m in M} l_m
// for the pivot p of the group of such binaries in r, lifted with the group
// members M whose weight reaches the heaviest cover weight F when p's weight
// reaches F less the cover's surplus (each swap of a cover member for p or a
// member of M keeps a cover). The pivot is the group's binary with the
// largest value; the cover is the literals at one plus the cheapest
// fractional ones by a covering knapsack.
//
// The root cut round hands the groups on from the dominance pass; the cheap
// tree pass collects the binaries a node fixed against their cost and makes
// the cuts over the bounds of the whole model, so that they hold outside the
// node's subtree too.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata.h"
#include "mip/small/knap.h"
#include "model/model.h"

namespace {

constexpr double kAtOne = 0.9999;      // a literal this high counts as on
constexpr double kBigUp = 1e8;         // an upper bound beyond it is unusable
constexpr double kBigLo = 1e28;        // a lower bound below minus it is unusable
constexpr double kRetryValue = 0.5;    // a pivot above it is dropped and the group retried
constexpr int kKnapWorkPerItem = 64;   // knapsack work entries per item
constexpr int kKnapWorkBase = 1024;
constexpr double kTreeOnLow = 0.01;    // tree pairs: the binary of a >= row must be above it,
constexpr double kTreeOnHigh = 0.99;   // that of a <= row below it
constexpr int kKnapsackClass = 2;      // the row class the tree pass takes

struct literal {
  int col;
  double w;     // weight (>= 0 after complementing)
  double v;     // value of the literal at the point
  bool comp;    // the literal is 1 - x
  bool group;
};

// The oriented binaries of row r and its right-hand side g; false when a
// non-binary column has no usable bound or the row is no inequality.
bool gather(const bnbdata *bnb, const imply_cover_view &V, int r, const double *x,
            std::vector<literal> &lits, double &g) {
  const lpdata &lp = bnb->lp;
  const int type = lp.rowtype[r];
  if (type != LPD_ROW_LE && type != LPD_ROW_GE) return false;
  const double m = type == LPD_ROW_LE ? -1.0 : 1.0;
  g = m * V.rhs[r];
  lits.clear();
  for (int p = lp.arow->starts[r]; p < lp.arow->starts[r + 1]; ++p) {
    const int k = lp.arow->indices[p];
    const double a = m * lp.arow->values[p];
    if (V.lb[k] == V.ub[k] || a == 0) continue;
    if (bnb->ip.intmap[k] >= 0 && V.lb[k] == 0 && V.ub[k] == 1) {
      literal L{k, a, x[k], false, V.mark[k] == -1};
      if (a < 0) L.w = -a, L.v = 1 - x[k], L.comp = true, g -= a;
      lits.push_back(L);
      continue;
    }
    // The cover must satisfy the row whatever the other columns do: their
    // smallest contribution goes to the right-hand side.
    if (a > 0 && !(V.lb[k] > -kBigLo)) return false;
    if (a < 0 && !(V.ub[k] < kBigUp)) return false;
    g -= a > 0 ? a * V.lb[k] : a * V.ub[k];
  }
  return true;
}

// The group's pivot: the largest value, ties to the lighter literal.
int pick_pivot(const std::vector<literal> &lits, double ctol) {
  int best = -1;
  for (int t = 0; t < static_cast<int>(lits.size()); ++t) {
    if (!lits[t].group) continue;
    if (best < 0 || lits[t].v > lits[best].v + ctol ||
        (std::fabs(lits[t].v - lits[best].v) <= ctol && lits[t].w < lits[best].w))
      best = t;
  }
  return best;
}

struct cover_result {
  bool found = false;
  bool failed = false;        // the knapsack solver failed
  std::vector<char> in;       // per literal: in the cover
  double g = 0, E = 0, F = 0;  // demand left, cover value, heaviest weight
};

// A cover of g by the literals other than the pivot: the ones at one, then
// the cheapest fractional ones (profit 1 - value).
cover_result find_cover(const bnbdata *bnb, const std::vector<literal> &lits, int piv, double g,
                        double tol) {
  cover_result R;
  R.in.assign(lits.size(), 0);
  std::vector<int> items;
  for (int t = 0; t < static_cast<int>(lits.size()); ++t) {
    if (t == piv) continue;
    if (lits[t].v >= kAtOne) {
      R.in[t] = 1, g -= lits[t].w, R.E += 1 - lits[t].v, R.F = std::max(R.F, lits[t].w);
    } else if (lits[t].v > tol) {
      items.push_back(t);
    }
  }
  auto take = [&](int t) {
    R.in[t] = 1, g -= lits[t].w, R.E += 1 - lits[t].v, R.F = std::max(R.F, lits[t].w);
  };
  if (g > 0) {
    if (items.empty()) return R;
    if (items.size() == 1) {
      if (!(g - lits[items[0]].w <= bnb->zero_tol)) return R;
      take(items[0]);
    } else {
      const int n = static_cast<int>(items.size());
      std::vector<double> a(n), c(n), sel(n);
      for (int i = 0; i < n; ++i) a[i] = lits[items[i]].w, c[i] = 1 - lits[items[i]].v;
      const int cap = kKnapWorkPerItem * n + kKnapWorkBase;
      std::vector<double> dwork(cap);
      std::vector<int> iwork(cap);
      double obj = 0;
      int status = 0;
      const int rc = bnb_simple_knap_solver(bnb->model, -1, n, a.data(), c.data(), nullptr, g, -2.0,
                                            bnb->zero_tol, bnb->feas_tol, bnb->inttol, 0.0,
                                            sel.data(), dwork.data(), iwork.data(), cap, cap, &obj,
                                            &status, bnb->start_time, 0);
      if (rc != 0) {
        R.failed = true;
        return R;
      }
      if (status != KNAP_SOLVED) return R;
      for (int i = 0; i < n; ++i)
        if (sel[i] > 0.5) take(items[i]);
    }
  }
  // Within the zero tolerance a cover is exact; above it the row is short.
  if (g > bnb->zero_tol) return R;
  R.g = std::min(g, 0.0);
  R.found = true;
  return R;
}

// Files sum_{C} (1 - l) - l_p - sum_{M} l >= 0 on the columns.
int file_cut(cut_ctx *ctx, const std::vector<literal> &lits, int piv, const cover_result &R,
             int limit, int *counter) {
  const bnbdata *bnb = ctx->bnb;
  std::vector<char> in = R.in;
  double g = R.g;
  // Literals at one that the surplus can spare leave the cover.
  for (int t = 0; t < static_cast<int>(lits.size()); ++t)
    if (in[t] && t != piv && lits[t].v >= kAtOne && lits[t].w <= -g) in[t] = 0, g += lits[t].w;
  const double L = std::min(g, 0.0) + R.F;
  const bool lift = lits[piv].w >= L;
  std::vector<int> ind;
  std::vector<double> val;
  double rhs = 0;
  auto put = [&](const literal &l, double gamma) {  // gamma on the literal
    if (l.comp) {
      ind.push_back(l.col), val.push_back(-gamma), rhs -= gamma;
    } else {
      ind.push_back(l.col), val.push_back(gamma);
    }
  };
  for (int t = 0; t < static_cast<int>(lits.size()); ++t) {
    const literal &l = lits[t];
    if (in[t]) {
      rhs -= 1;  // 1 - l moves its constant over
      put(l, -1);
    } else if (t == piv || (lift && l.group && l.w >= R.F)) {
      put(l, -1);
    }
  }
  const int got = bnb_add_cut(ctx, limit, -1, static_cast<int>(ind.size()), ind.data(), val.data(),
                              bnb->zero_tol, rhs, counter, 0, nullptr, 0, "WH");
  return got == CUT_FILED ? 1 : -1;
}

}  // namespace

int check_for_imply_cover_cut(cut_ctx *ctx, int r, const imply_cover_view &V, const double *x,
                              int limit, int *counter, double tol, int *row_done) {
  const bnbdata *bnb = ctx->bnb;
  if (!bnb->lp.arow) return 0;
  std::vector<literal> lits;
  double g0 = 0;
  if (!gather(bnb, V, r, x, lits, g0)) return 0;
  for (;;) {
    const int piv = pick_pivot(lits, bnb->zero_tol);
    if (piv < 0) return 0;
    const cover_result R = find_cover(bnb, lits, piv, g0, tol);
    if (R.failed) return -1;
    if (R.found && lits[piv].v - R.E >= tol) {
      if (file_cut(ctx, lits, piv, R, limit, counter) < 0) return -1;
      if (row_done) row_done[r] = 1;
      return 1;
    }
    const double pv = lits[piv].v;
    if (!(pv > kRetryValue)) return 0;
    for (literal &l : lits)
      if (l.group && l.v >= pv) l.group = false;
  }
}

namespace {

// Cost of column j in minimisation form. The objective's columns are
// ascending: one search finds it (the callers ask for every binary in turn).
double min_cost(const search_view &sv, int j) {
  const lpdata &lp = *sv.lp;
  if (lp.obj_nnz <= 0) return 0;
  const int *end = lp.obj_ind + lp.obj_nnz;
  const int *at = std::lower_bound(static_cast<const int *>(lp.obj_ind), end, j);
  return at != end && *at == j ? search_sense(sv) * lp.obj_val[at - lp.obj_ind] : 0;
}

}  // namespace

int imply_cover_row(const search_view &sv, const double *lb, const double *ub, int j) {
  const lpdata &lp = *sv.lp;
  const double c = min_cost(sv, j);
  // Costly columns are lowered, attractive ones raised: the row that move
  // hurts is the only one allowed.
  const int dir = c > sv.zero_tol ? 1 : (c < -sv.zero_tol ? -1 : 0);
  if (dir == 0 || lb[j] == ub[j]) return -1;
  if (sv.sclist->colpos && sv.sclist->colpos[j] > 0) return -1;
  const lmat *ac = lp.acol;
  int row = -1, hurt = 0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    if (lp.rowtype[i] == LPD_ROW_FREE || ac->values[p] == 0) continue;
    if (lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE)) return -1;
    const double oriented = lp.rowtype[i] * ac->values[p];  // read as <=
    if ((dir > 0 && oriented <= 0) || (dir < 0 && oriented > 0)) row = i, ++hurt;
  }
  return hurt == 1 ? row : -1;
}

int bnb_check_cut_cols_in_tree(bnbdata *bnb, int *added, int limit, const double *x, double tol,
                               int branch_col) {
  const lpdata &lp = bnb->lp;
  const ZQmodel *m = bnb->model;
  if (!lp.arow || !lp.acol || bnb->is_nlp || !m || m->nsets > 0 || m->nqc_nnz > 0) return 0;
  // The bounds of the whole model: the cut must hold beyond this node.
  const double *lb = bnb->bounds_saved && bnb->lb_at_load ? bnb->lb_at_load : m->lb;
  const double *ub = bnb->bounds_saved && bnb->ub_at_load ? bnb->ub_at_load : m->ub;
  std::vector<double> rhs(bnb->rhs, bnb->rhs + lp.m);
  for (int j = 0; j < lp.n; ++j) {
    if (lb[j] != ub[j] || lb[j] == 0) continue;
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
      rhs[lp.acol->indices[p]] -= lb[j] * lp.acol->values[p];
  }
  // Pairs (row, column) of binaries the node fixed against their cost: a
  // binary of the search's bounds whose node bounds hold it at the value its
  // cost rejects (on with a positive cost, off with a negative one).
  std::vector<std::pair<int, int>> pairs;
  const search_view sv = search_view_of(bnb);
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (branch_col >= 0 && j != branch_col) continue;
    if (lb[j] != 0 || ub[j] != 1 || bnb->lb[j] != 0 || bnb->ub[j] != 1) continue;
    if (bnb->ip.ilb[k] != bnb->ip.iub[k]) continue;
    const double c = min_cost(sv, j);
    if (!(bnb->ip.ilb[k] == 1 ? c > bnb->zero_tol : c < -bnb->zero_tol)) continue;
    const int r = imply_cover_row(sv, lb, ub, j);
    if (r < 0 || !lp.rowclass || lp.rowclass[r] != kKnapsackClass) continue;
    // A >= row takes the column above kTreeOnLow, a <= row below kTreeOnHigh.
    if (lp.rowtype[r] == LPD_ROW_GE ? !(x[j] > kTreeOnLow) : !(x[j] < kTreeOnHigh)) continue;
    pairs.push_back({r, j});
  }
  if (pairs.empty()) return 0;
  std::sort(pairs.begin(), pairs.end());
  cut_ctx ctx{};
  cut_ctx_init(&ctx, bnb, std::max(bnb->own_rhs, 1));
  std::vector<int> mark(lp.n, 0);
  const imply_cover_view V{lb, ub, rhs.data(), mark.data()};
  int rows = 0;
  for (size_t s = 0; s < pairs.size();) {
    size_t e = s;
    while (e < pairs.size() && pairs[e].first == pairs[s].first) mark[pairs[e++].second] = -1;
    const int got =
        check_for_imply_cover_cut(&ctx, pairs[s].first, V, x, limit, added, tol, nullptr);
    for (size_t t = s; t < e; ++t) mark[pairs[t].second] = 0;
    if (got < 0) break;
    rows += got;
    s = e;
  }
  return rows;
}
