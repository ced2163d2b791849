// List rounding: monotone columns (class 3: only an increase can violate a
// row, safe at the lower bound; class 4 the mirror) start at their safe
// bound and the ones whose cost prefers the other bound are moved toward it,
// best gain first, as far as the rows allow. Below 10000 candidates that is
// one sort and one pass of partial moves; from 10000 on every candidate goes
// to its other bound at once and the violated rows are repaired afterwards,
// unless every cost is integral, when a counting sort orders them in linear
// time. The record orders and the counting sort live here too.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/heur/heur.h"
#include "mip/preround/preround.h"

namespace {

constexpr double kKeyTol = 1e-10;        // keys closer than this compare equal
constexpr int kSortOrRepair = 10000;     // candidates from which the repair variant may run
constexpr int kMaxRowMoves = 101;        // repair moves per violated row
constexpr double kInf = 1e28;            // bounds at or beyond this are infinite

int cmp_int(int a, int b) { return a > b ? 1 : a < b ? -1 : 0; }

int cmp_key(double a, double b) {
  if (a > b + kKeyTol) return 1;
  if (a < b - kKeyTol) return -1;
  return 0;
}

round_cand load(const void *p) {
  round_cand r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

// The row would be violated by a change d of a column with coefficient a.
bool would_violate(const round_ctx &c, int i, double a, double d) {
  return (c.resid[i] - a * d) * c.lp->rowtype[i] < -c.tol.feastol;
}

// Any row of column j violated by a change d.
bool any_violated(const round_ctx &c, int j, double d) {
  const lmat *A = c.lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (would_violate(c, A->indices[p], A->values[p], d)) return true;
  return false;
}

bool is_c3(const round_ctx &c, int j) { return round_col_class(c.lp, j) == 3; }

// Puts x[j] at v, counting v against resid and obj (its former value is
// not part of them).
void place(round_ctx &c, int j, double v, double *obj) {
  c.x[j] = v;
  if (v == 0.0) return;
  const lmat *A = c.lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) c.resid[A->indices[p]] -= A->values[p] * v;
  if (obj) *obj += c.cost[j] * v;
}

// The other bound a candidate heads for.
double target_bound(const round_ctx &c, int j) {
  if (is_c3(c, j))
    return c.ub[j] >= kInf ? kInf : round_is_int(c, j) ? round_int_ub(c, j) : c.ub[j];
  return c.lb[j] <= -kInf ? -kInf : round_is_int(c, j) ? round_int_lb(c, j) : c.lb[j];
}

// An integer target rounded toward the safe side (class 3 down, else up
// unless within feastol of its truncation) and clamped to the bounds.
double fit_target(const round_ctx &c, int j, double t) {
  if (!round_is_int(c, j)) return std::clamp(t, c.lb[j], c.ub[j]);
  double v;
  if (is_c3(c, j)) {
    v = std::floor(t);
  } else {
    const double f = std::floor(t);
    v = t - f <= c.tol.feastol ? f : std::ceil(t);
  }
  return std::clamp(v, round_int_lb(c, j), round_int_ub(c, j));
}

void partial_moves(round_ctx &c, const std::vector<round_cand> &recs, double *obj) {
  const lmat *A = c.lp->acol;
  for (const round_cand &r : recs) {
    const int j = r.index;
    const bool c3 = is_c3(c, j);
    double t = target_bound(c, j);
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      const double a = A->values[p];
      if (a == 0.0 || !would_violate(c, i, a, t - c.x[j])) continue;
      const double tight = (c.resid[i] + a * c.x[j]) / a;
      t = c3 ? std::min(t, tight) : std::max(t, tight);
    }
    const double v = fit_target(c, j, t);
    if (v != c.x[j]) round_move(c, j, v, obj);
  }
}

// The move of column k (class 3 or 4, coefficient a) that repairs row i, or
// false when it has none.
bool repair_move(const round_ctx &c, int k, double a, int i, double *t) {
  const int cls = round_col_class(c.lp, k);
  const double x = c.x[k], ft = c.tol.feastol;
  const double tight = (a * x + c.resid[i]) / a;
  if (cls == 4 && x < c.ub[k] - ft) {
    *t = std::min(std::max(tight, x), c.ub[k]);
    if (round_is_int(c, k)) *t = std::ceil(*t);
  } else if (cls == 3 && x > c.lb[k] + ft) {
    *t = std::max(std::min(tight, x), c.lb[k]);
    if (round_is_int(c, k)) *t = std::floor(*t);
  } else {
    return false;
  }
  return std::fabs(*t - x) > ft;
}

bool row_violated(const round_ctx &c, int i) {
  const int t = c.lp->rowtype[i];
  if (t == LPD_ROW_EQ) return std::fabs(c.resid[i]) > c.tol.feastol;
  if (t == LPD_ROW_FREE) return false;
  return t * c.resid[i] < -c.tol.feastol;
}

void mark_row_cols(round_ctx &c, int i, int step) {
  const lmat *R = c.lp->arow;
  for (int p = R->starts[i]; p < R->starts[i + 1]; ++p)
    if (R->values[p] != 0.0 && c.colmark[R->indices[p]] >= 0) c.colmark[R->indices[p]] += step;
}

// Repairs one L or G row by moves of its monotone columns; false when it
// stays violated.
bool repair_row(round_ctx &c, int i, double *obj) {
  const lmat *R = c.lp->arow;
  const double ft = c.tol.feastol;
  for (int moves = 0; moves < kMaxRowMoves && row_violated(c, i); ++moves) {
    int best = -1;
    double best_t = 0.0, best_g = 0.0;
    for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
      const int k = R->indices[p];
      const double a = R->values[p];
      double t;
      if (a == 0.0 || !repair_move(c, k, a, i, &t)) continue;
      const double g = c.s * c.cost[k] * (t - c.x[k]);
      if (best < 0 || g < best_g - ft ||
          (std::fabs(g - best_g) < ft && c.colmark[k] > c.colmark[best]))
        best = k, best_t = t, best_g = g;
    }
    if (best < 0) break;
    round_move(c, best, best_t, obj);
  }
  return !row_violated(c, i);
}

// Improving full moves after a successful repair.
void improve(round_ctx &c, const std::vector<round_cand> &listed, double *obj) {
  std::vector<round_cand> imp;
  const double zt = c.tol.ztol;
  for (const round_cand &r : listed) {
    const int j = r.index, cls = round_col_class(c.lp, j);
    if (c.colmark[j] != 0) continue;
    const double sc = c.s * c.cost[j];
    const bool up_side = cls == 4 && c.x[j] == c.ub[j] && sc > zt;
    const bool lo_side = cls == 3 && c.x[j] == c.lb[j] && sc < -zt;
    if (!(up_side || lo_side)) continue;
    if (any_violated(c, j, target_bound(c, j) - c.x[j])) continue;
    imp.push_back({j, round_col_len(c.lp, j), -std::fabs(c.cost[j])});
  }
  if (imp.size() > 1) std::qsort(imp.data(), imp.size(), sizeof(round_cand), compare_vec2_el);
  for (const round_cand &r : imp) {
    const int j = r.index;
    const double t = target_bound(c, j);
    if (any_violated(c, j, t - c.x[j])) continue;
    const double v = fit_target(c, j, t);
    if (v != c.x[j]) round_move(c, j, v, obj);
  }
}

// Every candidate at its other bound at once, then the violated rows
// repaired, smallest violation first. 1 done, 0 gave up.
int repair_variant(round_ctx &c, std::vector<round_cand> &recs, double *obj) {
  const std::vector<round_cand> listed = recs;
  for (const round_cand &r : recs) {
    const int j = r.index, cls = round_col_class(c.lp, j);
    // Integer candidates go to their integer bounds, so the point stays integral.
    if (cls == 3 && c.ub[j] < kInf)
      round_move(c, j, round_is_int(c, j) ? round_int_ub(c, j) : c.ub[j], obj);
    else if (cls == 4 && c.lb[j] > -kInf)
      round_move(c, j, round_is_int(c, j) ? round_int_lb(c, j) : c.lb[j], obj);
  }
  for (int j = 0; j < c.n; ++j)
    if (c.colmark[j] > 0) c.colmark[j] = 0;
  if (c.m == 0) return 0;
  std::vector<round_cand> bad;
  for (int i = 0; i < c.m; ++i) {
    if ((c.lp->rowflags[i] & ROWF_REMOVED) || !row_violated(c, i)) continue;
    const int len = c.lp->arow->starts[i + 1] - c.lp->arow->starts[i];
    bad.push_back({i, len, std::fabs(c.resid[i])});
    mark_row_cols(c, i, 1);
  }
  if (bad.empty()) return 0;
  if (bad.size() > 1) std::qsort(bad.data(), bad.size(), sizeof(round_cand), compare_vec3_el);
  for (const round_cand &b : bad) {
    const int i = b.index;
    if (c.lp->rowtype[i] == LPD_ROW_EQ) {
      if (row_violated(c, i)) return 0;
    } else if (!repair_row(c, i, obj)) {
      return 0;
    }
    mark_row_cols(c, i, -1);
  }
  improve(c, listed, obj);
  return 1;
}

bool integral_cost(double v, double zt) {
  return std::fabs(std::floor(std::fabs(v) + 0.5) - std::fabs(v)) < zt;
}

}  // namespace

int compare_vec3_el(const void *a, const void *b) {
  const round_cand x = load(a), y = load(b);
  if ((x.len < 0) != (y.len < 0)) return x.len < 0 ? -1 : 1;
  if (int k = cmp_key(x.key, y.key)) return k;
  return cmp_int(x.len, y.len);
}

int compare_vec2_el_setpar(const void *a, const void *b) {
  const round_cand x = load(a), y = load(b);
  if (int k = cmp_int(x.len, y.len)) return k;
  return cmp_key(x.key, y.key);
}

int sort_cols(const round_ctx &c, int count, round_cand *recs, std::vector<int> &sortidx) {
  double K = 0.0;
  for (int k = 0; k < count; ++k) {
    recs[k].key = std::floor(std::fabs(recs[k].key) + 0.5);
    K = std::max(K, recs[k].key);
  }
  const double cap_d = std::min(static_cast<double>(std::max(c.n, c.m) - 1), K);
  const int cap = std::max(0, static_cast<int>(cap_d));
  std::vector<int> start(static_cast<size_t>(cap) + 3, 0);  // buckets 0..cap, overflow
  auto bucket = [&](double key) { return key > cap ? cap + 1 : static_cast<int>(key); };
  for (int k = 0; k < count; ++k) ++start[bucket(recs[k].key) + 1];
  for (int b = 1; b < cap + 3; ++b) start[b] += start[b - 1];
  sortidx.assign(static_cast<size_t>(count), 0);
  for (int k = 0; k < count; ++k) sortidx[start[bucket(recs[k].key)]++] = recs[k].index;
  auto gain = [&](int j) { return is_c3(c, j) ? c.s * c.cost[j] : -c.s * c.cost[j]; };
  int w = 0;
  for (int k = count - 1; k >= 0; --k) {
    const int j = sortidx[k];
    if (gain(j) < 0) recs[w++] = {j, round_col_len(c.lp, j), gain(j)};
  }
  for (int k = 0; k < count; ++k) {
    const int j = sortidx[k];
    if (gain(j) >= 0) recs[w++] = {j, round_col_len(c.lp, j), gain(j)};
  }
  return 1;
}

int round_candidates(round_ctx &c, std::vector<round_cand> &recs, double *obj) {
  int nint_cost = 0;
  for (round_cand &r : recs) {
    const int j = r.index, len = round_col_len(c.lp, j);
    if (is_c3(c, j))
      r.len = -len, r.key = c.s * c.cost[j];
    else
      r.len = len, r.key = -c.s * c.cost[j];
    nint_cost += integral_cost(c.cost[j], c.tol.ztol);
  }
  const int N = static_cast<int>(recs.size());
  if (N < kSortOrRepair || nint_cost == N) {
    if (N > kSortOrRepair) {
      std::vector<int> idx;
      sort_cols(c, N, recs.data(), idx);
    } else if (N > 1) {
      std::qsort(recs.data(), recs.size(), sizeof(round_cand), compare_vec2_el);
    }
    partial_moves(c, recs, obj);
    return 1;
  }
  return repair_variant(c, recs, obj);
}

int round_list(round_ctx &c, std::vector<round_cand> &recs, double *obj) {
  std::fill(c.colmark, c.colmark + c.n, -1);
  int ndef = 0, w = 0;
  const double zt = c.tol.ztol;
  for (const round_cand &r : std::vector<round_cand>(recs)) {
    const int j = r.index;
    const double sc = c.s * c.cost[j];
    if (is_c3(c, j)) {
      if (c.lb[j] <= -kInf) {
        c.colmark[j] = 0;
        if (sc > zt) return -2;
        c.collist[ndef++] = j;
        continue;
      }
      place(c, j, round_is_int(c, j) ? round_int_lb(c, j) : c.lb[j], obj);
      c.colmark[j] = sc < -zt ? 0 : -2;
    } else {
      if (c.ub[j] >= kInf) {
        c.colmark[j] = 0;
        if (sc < -zt) return -2;
        c.collist[ndef++] = j;
        continue;
      }
      place(c, j, round_is_int(c, j) ? round_int_ub(c, j) : c.ub[j], obj);
      c.colmark[j] = sc > zt ? 0 : -2;
    }
    if (c.colmark[j] == 0) recs[w++] = r;
  }
  recs.resize(static_cast<size_t>(w));
  round_place_deferred(c, ndef, obj);
  return round_candidates(c, recs, obj);
}

void round_place_deferred(round_ctx &c, int ndef, double *obj) {
  const lmat *A = c.lp->acol;
  for (int q = 0; q < ndef; ++q) {
    const int j = c.collist[q];
    const bool c3 = is_c3(c, j);
    double v = std::min(c.ub[j], std::max(c.lb[j], 0.0));
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      const double a = A->values[p];
      if (a == 0.0 || !would_violate(c, i, a, v)) continue;
      v = c3 ? std::min(v, c.resid[i] / a) : std::max(v, c.resid[i] / a);
    }
    if (round_is_int(c, j)) v = c3 ? std::floor(v) : std::ceil(v);
    place(c, j, v, obj);
  }
}
