// Rounding levels of the root set-up. Three things the rounding heuristics
// and the bound tightening read before any rounding: chain classes (a column
// locked in one direction by a single inequality becomes free in the other
// once that row is made redundant by a column that sits at its preferred
// bound: classes 21 and 22, spreading along chains), the rows that already
// hold with every column at its bound nearest zero (row flag 0x400000), and
// the ranked list of GUB leaders. In a set-packing row whose single costed
// candidate leads (its cost pulls it up while the other members' costs pull
// them the other way), the others follow it: a leader's level is the cost
// that moves with it through chains of such rows. The list holds records
// {level, column} sorted by |level| descending (a level is negated when it
// belongs to the column's second side), and level_rank gives each listed
// column its place plus 2 (0 when absent).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_sort.h"
#include "mip/data/lpdata_activity.h"
#include "model/model.h"

namespace {

constexpr int kRowZeroPoint = 0x400000;  // row flag: holds at the point nearest zero

int row_class(const lpdata &lp, int i) { return static_cast<unsigned char>(lp.rowclass[i]); }

bool fixed_col(const bnbdata *bnb, int j) { return bnb->lb[j] == bnb->ub[j]; }

// The point of column j nearest zero.
double nearest_zero(const bnbdata *bnb, int j) {
  const double l = bnb->lb[j], u = bnb->ub[j];
  if (l == u) return l;
  return l > 0 ? l : u < 0 ? u : 0.0;
}

// Target bound of a column: where its class wants it.
double target_bound(const bnbdata *bnb, int j) {
  const int cls = bnb->lp.colclass[j];
  return (cls == 4 || cls == 22) ? bnb->ub[j] : bnb->lb[j];
}

// Whether inequality row i holds for every point once column j (coefficient
// a) sits at z.
bool redundant_at(const bnbdata *bnb, int i, int j, double a, double z, double t) {
  const lpdata &lp = bnb->lp;
  const bool le = lp.rowtype[i] == LPD_ROW_LE;
  // The bound of j inside the activity that decides redundancy.
  const double w = (le ? a > 0 : a < 0) ? bnb->ub[j] : bnb->lb[j];
  const bool finite = std::fabs(w) < 1e28;
  const int f = (le ? lp.row_nmax[i] : lp.row_nmin[i]) + (finite ? 0 : 1);
  const double res = (le ? lp.row_maxres[i] : lp.row_minres[i]) + (finite ? a * w : 0.0) - a * z;
  if (f != lp.row_nnz[i] - 1) return false;
  return le ? res >= -t : res <= t;
}

}  // namespace

int check_j_rows_for_chain_round(bnbdata *bnb, int j, int *queue, int *qlen, double t,
                                 double /*zero_tol*/) {
  lpdata &lp = bnb->lp;
  const double z = target_bound(bnb, j);
  int moved = 0;
  for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p) {
    const int i = lp.acol->indices[p];
    const int type = lp.rowtype[i];
    if ((type != LPD_ROW_LE && type != LPD_ROW_GE) || (lp.rowflags[i] & ROWF_NONLINEAR)) continue;
    if (lp.rowflags[i] & ROWF_UNSAFE)
      lpdata_setup_rowbounds_irow_prob(bnb->model, &lp, bnb->lb, bnb->ub, bnb->rhs, bnb->ip.intmap,
                                       bnb->ip.ilb, bnb->ip.iub, i);
    if (std::fabs(z) < 1e28 && !redundant_at(bnb, i, j, lp.acol->values[p], z, t)) continue;
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
      const int k = lp.arow->indices[q];
      const int cls = lp.colclass[k];
      if (k == j || (cls != 6 && cls != 16)) continue;
      const int down = lp.col_pair_lo[k], up = lp.col_pair_up[k];
      if (lp.acol->starts[k + 1] - lp.acol->starts[k] != down + up) continue;
      const double g = type * lp.arow->values[q];
      if (g > 0 && up == 1) lp.colclass[k] = 22;
      else if (g < 0 && down == 1) lp.colclass[k] = 21;
      else continue;
      queue[(*qlen)++] = k;
      ++moved;
    }
  }
  return moved;
}

namespace {

// Chains: every unfixed column of class 3 or 4, then every column a step
// reclassified (each column is reclassified at most once: 6/16 -> 21/22).
void mark_chain_classes(bnbdata *bnb, double t) {
  lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.colclass || !lp.col_pair_lo || !lp.row_nnz) return;
  std::vector<int> queue(static_cast<size_t>(lp.n) + 1);
  int qlen = 0;
  for (int j = 0; j < lp.n; ++j)
    if (!fixed_col(bnb, j) && (lp.colclass[j] == 3 || lp.colclass[j] == 4))
      check_j_rows_for_chain_round(bnb, j, queue.data(), &qlen, t, bnb->zero_tol);
  for (int h = 0; h < qlen; ++h)
    check_j_rows_for_chain_round(bnb, queue[h], queue.data(), &qlen, t, bnb->zero_tol);
}

// Rows that hold at the point nearest zero get their flag.
void mark_zero_point_rows(bnbdata *bnb, double t) {
  lpdata &lp = bnb->lp;
  for (int i = 0; i < lp.m; ++i) {
    const int type = lp.rowtype[i];
    if (type == LPD_ROW_FREE || row_class(lp, i) == 18) continue;
    double r = bnb->rhs[i];
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
      r -= lp.arow->values[p] * nearest_zero(bnb, lp.arow->indices[p]);
    const bool holds = (type == LPD_ROW_EQ && std::fabs(r) <= t) ||
                       (type == LPD_ROW_GE && r <= t) || (type == LPD_ROW_LE && r >= -t);
    if (holds) lp.rowflags[i] |= kRowZeroPoint;
  }
}

// Leader of one GUB row among the unfixed columns whose oriented pull
// a s d passes `floor`; -1 when there is not exactly one.
int gub_leader(const bnbdata *bnb, int i, double s, double floor, bool strict, int *count) {
  const lpdata &lp = bnb->lp;
  const double *c = bnb->model->cost, sense = bnb_sense(bnb);
  int leader = -1;
  double best = -1;
  *count = 0;
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
    const int j = lp.arow->indices[p];
    if (fixed_col(bnb, j)) continue;
    const double d = sense * c[j], pull = lp.arow->values[p] * s * d;
    if (strict ? !(std::fabs(d) > floor && pull > floor) : !(pull >= -floor)) continue;
    ++*count;
    if (std::fabs(d) > best) best = std::fabs(d), leader = j;
  }
  return *count == 1 ? leader : -1;
}

// Marks the followers of each GUB row's leader (mark A: oriented
// coefficient <= 0, mark B otherwise) with the leader's code.
bool mark_gub_followers(const bnbdata *bnb, std::vector<int> &A, std::vector<int> &B) {
  const lpdata &lp = bnb->lp;
  const double *c = bnb->model->cost, sense = bnb_sense(bnb), e = lp.tol > 0 ? lp.tol : 1e-9;
  const int n = lp.n;
  bool any = false;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = row_class(lp, i);
    if (cls != 3 && cls != 15) continue;
    const double s = cls == 15 ? -1.0 : 1.0;
    int ncand = 0, nfollow = 0;
    int k = gub_leader(bnb, i, s, e, true, &ncand);
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (!fixed_col(bnb, j) && lp.arow->values[p] * s * sense * c[j] < -e) ++nfollow;
    }
    if (ncand == 0 && nfollow == 0) continue;
    const bool second = ncand == 0;
    if (second) k = gub_leader(bnb, i, s, e, false, &ncand);
    if (k < 0) continue;
    double ak = 0;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
      if (lp.arow->indices[p] == k) ak = lp.arow->values[p];
    const int code = ak * s < 0 ? k + n + 1 : k + 1;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (j == k || fixed_col(bnb, j)) continue;
      const double as = lp.arow->values[p] * s, g = sense * c[j] * as;
      if (second ? !(g < -e) : !(g <= 0)) continue;
      (as <= 0 ? A : B)[j] = code;
      any = true;
    }
  }
  return any;
}

// Levels along the follower chains: each resolved follower hands its level
// plus its own |cost| to the column its mark names.
void resolve_levels(const bnbdata *bnb, const std::vector<int> *mark, std::vector<double> *L) {
  const int n = bnb->lp.n;
  const double *c = bnb->model->cost;
  std::vector<int> P[2] = {std::vector<int>(n, 0), std::vector<int>(n, 0)};
  std::vector<int> listed;
  auto named = [n](int code, int &side) {
    side = code - 1 < n ? 0 : 1;
    return side == 0 ? code - 1 : code - n - 1;
  };
  for (int j = 0; j < n; ++j) {
    if (!mark[0][j] && !mark[1][j]) continue;
    listed.push_back(j);
    for (int x = 0; x < 2; ++x) {
      if (!mark[x][j]) continue;
      int side;
      const int v = named(mark[x][j], side);
      ++P[side][v];
    }
  }
  for (bool resolved = true; resolved;) {
    resolved = false;
    for (int j : listed)
      for (int x = 0; x < 2; ++x) {
        if (P[x][j] != 0 || !mark[x][j]) continue;
        P[x][j] = -1;
        int u = j, X = x;
        while (true) {
          int Y;
          const int v = named(mark[X][u], Y);
          resolved = true;
          if (P[Y][v] < 0) break;
          --P[Y][v];
          L[Y][v] += L[X][u] + std::fabs(c[u]);
          if (!mark[Y][v] || P[Y][v] != 0) break;
          P[Y][v] = -1;
          u = v, X = Y;
        }
      }
  }
}

// The sorted level list and the rank of each listed column.
void store_levels(bnbdata *bnb, const std::vector<double> *L) {
  const int n = bnb->lp.n;
  std::vector<bnb_cost_el> rec;
  for (int j = 0; j < n; ++j)
    if (L[0][j] != 0 || L[1][j] != 0)
      rec.push_back({L[1][j] <= L[0][j] ? L[0][j] : -L[1][j], static_cast<int64_t>(j)});
  if (rec.empty()) return;
  std::stable_sort(rec.begin(), rec.end(), [](const bnb_cost_el &a, const bnb_cost_el &b) {
    return compare_mod_cost_sort(&a, &b) < 0;
  });
  struct level_el {
    double level;  // level, negated for the second side
    int column;    // its column
  };
  auto *list = static_cast<level_el *>(std::malloc(rec.size() * sizeof(level_el)));
  auto *rank = static_cast<int *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
  if (!list || !rank) {
    std::free(list), std::free(rank);
    return;
  }
  for (size_t p = 0; p < rec.size(); ++p) {
    list[p] = {rec[p].key, static_cast<int>(rec[p].w1)};
    rank[rec[p].w1] = static_cast<int>(p) + 2;
  }
  bnb->level_cols = list;
  bnb->level_rank = rank;
  bnb->n_level_cols = static_cast<int>(rec.size());
}

}  // namespace

void find_level_round_vars(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  std::free(bnb->level_cols), std::free(bnb->level_rank);
  bnb->level_cols = nullptr, bnb->level_rank = nullptr, bnb->n_level_cols = 0;
  if (!lp.arow || !lp.rowclass || !bnb->lb || !bnb->rhs) return;
  int heu_print = 0;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL, &heu_print);
  const bool talk = bnb->model->cb_log && heu_print > 3;
  if (talk) bnb_cb_log(bnb, "\nRunning rounding heuristics...");
  mark_chain_classes(bnb, std::fmin(bnb->feas_tol, 1e-6));
  mark_zero_point_rows(bnb, std::fmin(bnb->feas_tol, 1e-6));
  // The GUB leaders follow the costs; without an objective there are none.
  std::vector<int> mark[2] = {std::vector<int>(lp.n, 0), std::vector<int>(lp.n, 0)};
  if (bnb->model->cost && mark_gub_followers(bnb, mark[0], mark[1])) {
    std::vector<double> L[2] = {std::vector<double>(lp.n, 0.0), std::vector<double>(lp.n, 0.0)};
    resolve_levels(bnb, mark, L);
    store_levels(bnb, L);
  }
  if (talk) bnb_cb_log(bnb, " Done.");
}
