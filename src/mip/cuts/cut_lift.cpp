// Lifted cover cuts of sliced rows.
//
// bnb_lift_cut keeps the binary terms of a row in normal form as a 0-1
// knapsack (other terms relaxed to their worst case), finds a minimal cover
// that the relaxation point violates, and lifts it sequentially: items after
// the cover are lifted up, items at one are lifted down, the rest up against
// the final right-hand side. The lifting table holds, for each lifted
// left-hand side r, the least knapsack weight that reaches it. Items with a
// negative coefficient are complemented during the lifting and given back
// before the call returns.
#include <cmath>

#include "foundation/sort_kernels.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kInf = 1e30;

struct lift_row {
  const search_view *sv;
  int n;
  const int *ind;
  double *a;          // <= form during the call
  const double *u;
  const double *x;
  const double *slack;
  const double *lb;
  int ncols;
};

bool is_item(const lift_row &r, int j) {
  if (r.u[j] != 1.0) return false;
  const int k = r.ind[j];
  const ipdata &ip = *r.sv->ip;
  if (k < ip.map_cap && ip.intmap[k] >= 0) return true;
  return k < r.ncols && r.sv->lp->colflags && (r.sv->lp->colflags[k] & 8);
}

double shifted(const lift_row &r, int j) {
  const int k = r.ind[j];
  if (k < r.ncols) return r.x[k] - r.lb[k];
  return r.slack ? std::fabs(r.slack[k - r.ncols]) : 0.0;
}

// Items and the relaxed right-hand side; returns the item count (0 when the
// items cannot exceed it).
int zqimk1(const lift_row &r, int *items, double rhs, double *brel) {
  double b = rhs, pos = 0, neg = 0;
  int K = 0;
  for (int j = 0; j < r.n; ++j) {
    const double a = r.a[j];
    if (is_item(r, j)) {
      items[K++] = j;
      if (a >= 0) pos += a;
      else neg += -a;
    } else if (a < 0 && std::fabs(b) < kInf) {
      b = r.u[j] >= 1e8 ? kInf : b + r.u[j] * -a;
    }
  }
  if (std::fabs(b) < kInf) {
    const double c = b + neg;
    if (c >= 1) {
      const double g = std::fmin(1e4, c) * 1e-4;
      double s = 0;
      for (int t = 0; t < K; ++t)
        if (std::fabs(r.a[items[t]]) < g) s += std::fabs(r.a[items[t]]);
      if (s < 5 * g * c) {
        int k2 = 0;
        for (int t = 0; t < K; ++t) {
          const double a = r.a[items[t]];
          if (std::fabs(a) >= g) items[k2++] = items[t];
          else if (a < 0) b += -a;
        }
        K = k2;
      }
    }
  }
  *brel = b;
  return std::fabs(b) < kInf && b - pos < 0 ? K : 0;
}

// Largest r in 0..top with table[r] <= cap, or -1.
int largest_within(const double *table, int top, double cap) {
  for (int r = top; r >= 0; --r)
    if (table[r] <= cap) return r;
  return -1;
}

// Adds an item of weight a and lifted value q to the table of top w.
bool grow_table(double *table, int T, int *w, int q, double a) {
  if (q <= 0) return true;
  const int top = *w + q;
  if (top >= T) return false;
  for (int r = *w + 1; r <= top; ++r) table[r] = a + table[r - q];
  for (int r = *w; r >= q; --r) table[r] = std::fmin(table[r], a + table[r - q]);
  *w = top;
  return true;
}

struct lift_out {
  double rhs;
  double viol;
};

// Whether the items surely have no cover, read before their ranking. After
// complementing, the cover search adds up every item with a value of tol
// or more (coefficients nonnegative, so the largest excess is that of the
// whole list) and finds a cover when that weight less the relaxed
// right-hand side brel' exceeds (|brel'| + 1) tol / 10, itself at least
// the rounded tol / 10. The same difference in item order here differs from
// the one the search sums in its order by less than err, a bound on the
// rounding of both; a difference below the threshold by more than err
// gives no cover in either order. False (the full search) for a value that
// is not a number or a tolerance of 0.5 or more, where the at-one items and
// the cover items do not split the list this way.
bool surely_uncovered(const lift_row &r, const int *items, int K, double brel, double tol) {
  if (!(tol > 0 && tol < 0.5)) return false;
  double weight = 0, comp = 0, mass = std::fabs(brel);
  for (int t = 0; t < K; ++t) {
    const int j = items[t];
    const double v = shifted(r, j), a = r.a[j];
    const double z = a < 0 ? 1 - v : v;
    if (z != z) return false;
    mass += std::fabs(a);
    if (a < 0) comp += -a;
    if (z >= tol) weight += std::fabs(a);
  }
  const double err = (K + 4) * 1e-15 * mass;
  return weight - (brel + comp) + err < tol / 10;
}

// Cover and lifting over the sorted items (coefficients positive after
// complementation, values in z). False when there is no cut.
bool zqlift(const lift_row &r, int K, int *items, double *z, double bprime, double min_score,
            double tol, double *c, double *table, int T, lift_out &out) {
  // Descending z.
  for (int p = 0; p < K; ++p)
    for (int q = p + 1; q < K; ++q)
      if (z[q] > z[p]) std::swap(z[p], z[q]), std::swap(items[p], items[q]);
  int p = 0;
  double cap = bprime;
  while (p < K && z[p] >= 1 - tol) cap -= r.a[items[p++]];
  const int at_one = p;
  int cover_end = p;
  double weight = 0;
  bool covered = false;
  while (cover_end < K && z[cover_end] >= tol) {
    weight += r.a[items[cover_end++]];
    if (weight - cap > (std::fabs(bprime) + 1) * tol / 10) {
      covered = true;
      break;
    }
  }
  if (!covered) return false;
  // Minimal cover: drop items (all but the last added) while the excess stays.
  double excess = weight - cap;
  int csize = cover_end - at_one;
  for (int q = cover_end - 2; q >= at_one; --q) {
    const double a = r.a[items[q]];
    if (excess - a > (a + 1) * tol / 10) {
      excess -= a;
      c[items[q]] = -1;  // dropped from the cover (placed among the later items)
      --csize;
    }
  }
  const int R = csize - 1;
  if (T < R + 2) return false;
  // Table: prefix sums of the cover weights in ascending order.
  table[0] = 0;
  {
    int placed = 0;
    double last = -1;
    int last_pos = -1;
    while (placed <= R) {
      int best = -1;
      for (int q = at_one; q < cover_end; ++q) {
        if (c[items[q]] != 0) continue;  // dropped or already placed
        const double a = r.a[items[q]];
        if (best < 0 || a < r.a[items[best]]) best = q;
      }
      if (best < 0) break;
      c[items[best]] = 2;  // placed
      last = r.a[items[best]], last_pos = best;
      table[placed + 1] = table[placed] + last;
      ++placed;
    }
    (void)last_pos;
  }
  int w = R + 1;
  double lhs_val = 0;
  for (int q = at_one; q < cover_end; ++q) {
    if (c[items[q]] == 2) c[items[q]] = 1, lhs_val += z[q];
    else c[items[q]] = 0;
  }
  // Up-lifting of the dropped cover items and the later items with a value.
  for (int q = at_one; q < K; ++q) {
    const int j = items[q];
    if (q < cover_end && c[j] != 0) continue;
    if (q >= cover_end && z[q] < tol) break;
    const double a = r.a[j];
    const int rr = largest_within(table, R, cap - a + tol);
    const int lifted = rr < 0 ? R : R - rr;
    c[j] = lifted;
    lhs_val += lifted * z[q];
    if (!grow_table(table, T, &w, lifted, a)) return false;
  }
  const double viol = lhs_val - R;
  if (viol < std::fmax(0.05, min_score)) return false;
  // Down-lifting of the items at one.
  double rhs = R;
  for (int q = 0; q < at_one; ++q) {
    const int j = items[q];
    const double a = r.a[j];
    cap += a;
    const int rr = largest_within(table, w, cap + tol);
    const int lifted = rr < 0 ? 0 : static_cast<int>(std::fmax(0.0, rr - rhs));
    c[j] = lifted;
    if (!grow_table(table, T, &w, lifted, a)) return false;
    rhs += lifted;
  }
  // The rest: up against the final right-hand side and the full capacity.
  const int Rf = static_cast<int>(rhs);
  for (int q = at_one; q < K; ++q) {
    const int j = items[q];
    if (q < cover_end || z[q] >= tol) continue;
    const double a = r.a[j];
    const int rr = largest_within(table, std::min(Rf, w), bprime - a + tol);
    const int lifted = rr < 0 ? Rf : Rf - rr;
    c[j] = lifted;
    for (int t = std::min(Rf, w); t >= lifted && lifted > 0; --t)
      table[t] = std::fmin(table[t], a + table[t - lifted]);
  }
  out.rhs = rhs;
  out.viol = viol;
  return true;
}

}  // namespace

int bnb_lift_cut(const search_view &sv, int n, const int *ind, double *a, double *c, double *crhs,
                 double rhs, double tol, double min_score, int *sense, const double *x,
                 const double *slack, const double *lb, const double *u, double *viol,
                 double *first_ws, double *second_ws, int L, int sgn, int ncols, int *iwork) {
  *viol = 0;
  *sense = 0;
  const int h = (n + 1) / 2;
  if (sgn == 0 || n == 0 || L < h) return 0;
  if (sgn < 0) {
    for (int j = 0; j < n; ++j) a[j] = -a[j];
    rhs = -rhs;
  }
  lift_row r{&sv, n, ind, a, u, x, slack, lb, ncols};
  int *items = iwork;
  double brel = 0;
  const int K = zqimk1(r, items, rhs, &brel);
  for (int j = 0; j < n; ++j) c[j] = 0;
  auto undo = [&]() {
    if (sgn < 0)
      for (int j = 0; j < n; ++j) a[j] = -a[j];
  };
  if (K == 0 || K + 11 >= L - h) {
    undo();
    return 0;
  }
  // Most rows here have no cover at the point: they end before the ranking.
  if (surely_uncovered(r, items, K, brel, tol)) {
    undo();
    return 1;
  }
  // Ranking keys, then the items by ascending key.
  double *key = second_ws + h;
  int *perm = iwork + n;
  for (int t = 0; t < K; ++t) {
    const int j = items[t];
    const double v = shifted(r, j), aj = a[j];
    key[t] = aj > 0 ? (1 - v) / aj : (aj < 0 ? v / -aj : 1e30);
    perm[t] = t;
  }
  zqorth(K, 0, perm, key);
  for (int t = 0; t < K; ++t) perm[t] = items[perm[t]];
  for (int t = 0; t < K; ++t) items[t] = perm[t];
  // Complement negative items; values in first_ws.
  double *z = first_ws;
  for (int t = 0; t < K; ++t) {
    const int j = items[t];
    z[t] = shifted(r, j);
    if (a[j] < 0) a[j] = -a[j], z[t] = 1 - z[t], brel += a[j], perm[t] = 1;
    else perm[t] = 0;
  }
  // perm now marks complemented items by list position; keep it with the item.
  for (int t = 0; t < K; ++t) items[t] = perm[t] ? ~items[t] : items[t];
  int *plain = perm;
  for (int t = 0; t < K; ++t) plain[t] = items[t] < 0 ? ~items[t] : items[t];
  const int T = std::min(2 * K + 20, L - h);
  lift_out out{0, 0};
  const bool ok = zqlift(r, K, plain, z, brel, min_score, tol, c, second_ws + h, T, out);
  // Give the complemented items their coefficients back (the marks follow the column).
  for (int t = 0; t < K; ++t) {
    if (items[t] >= 0) continue;
    const int j = ~items[t];
    a[j] = -a[j];
    if (ok) out.rhs -= c[j], c[j] = -c[j];
  }
  undo();
  if (!ok) {
    for (int j = 0; j < n; ++j) c[j] = 0;
    return 1;
  }
  *viol = out.viol;
  *crhs = out.rhs;
  *sense = 1;
  if (sgn < 0) {
    for (int j = 0; j < n; ++j) c[j] = -c[j];
    *crhs = -*crhs;
    *sense = -1;
  }
  return 1;
}
