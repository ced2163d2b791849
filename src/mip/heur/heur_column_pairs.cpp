// Phase 2 of the column moves, for models whose objective lies on a grid and
// whose rows all belong to the first integer-row category: binaries whose
// flip improves the objective (list A, most costly levels first) are flipped
// one by one; the rows a flip breaks are repaired by at most 20 flips of
// binaries in their free direction (list B, cheapest levels first), chosen
// by how many violated rows they fix. A repair that does not restore every
// row is undone, and more than two unrepaired list-A flips are undone too.
// Lists live in int_work (A from the front, B from entry ncols - 1 down,
// used B entries complemented) and are cleared at the end.
#include <cmath>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxRepair = 20;  // list-B flips per list-A entry
constexpr int kMaxPending = 2;  // list-A flips kept pending

double cmin(const heur_ctx *h, int j) { return h->obj_sign * h->cost[j]; }

void flip(heur_ctx *h, double *p, double *s, double *obj, int k) {
  update_xj(k, h, p, s, obj, 1 - p[k]);
}

struct pairs {
  heur_ctx *h;
  double *p, *s, *obj;
  double tol, os;
  int *A;
  int na;
  int *B;  // B[-q] for q = 0 .. nb-1 (downward from entry ncols - 1)
  int nb;
};

// One repair step: the best list-B entry, or -1.
int best_repair(pairs &w, double T, double C, double q0, double *dbest) {
  heur_ctx *h = w.h;
  int best = -1, fb = 0;
  double pb = 0.0, db = 0.0;
  for (int q = 0; q < w.nb; ++q) {
    const int k = w.B[-q];
    if (k < 0) continue;
    const double d = cmin(h, k) * (1 - 2 * w.p[k]);
    if (C + d > -(T + w.os)) break;
    int m = 0, f = 0;
    double pk = 0.0;
    const int b = h->col_start[k], e = b + heur_col_len(h, k);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || (h->row_sense[i] != 1 && h->row_sense[i] != -1)) continue;
      const double v = h->row_sense[i] * w.s[i];
      const double after = v - h->row_sense[i] * (1 - 2 * w.p[k]) * h->col_val[t];
      if (v < -w.tol) {
        ++m;
        if (after >= -w.tol) {
          ++f;
          continue;
        }
      }
      pk += std::fabs(h->col_val[t] * (1 - 2 * w.p[k]));
    }
    if (f == 0) continue;
    const bool take = best < 0 || f == m || (f > fb && d < db + db / 10) ||
                      (f == fb && f < m && pk > w.tol + pb && db / pb > d / pk &&
                       T - w.os > C + 1.5 * d + q0);
    if (!take) continue;
    best = q, fb = f, pb = pk, db = d;
    if (f == m) break;
  }
  *dbest = db;
  return best;
}

// Repair after a list-A flip; true when every row holds afterwards.
bool repair(pairs &w, double T, double *q0) {
  heur_ctx *h = w.h;
  int done[kMaxRepair];
  int nd = 0;
  double C = 0.0;
  while (nd < kMaxRepair && !(do_slack_feas(h, w.s) < w.tol)) {
    double d = 0.0;
    const int q = best_repair(w, T, C, *q0, &d);
    if (q < 0) break;
    if (*q0 == 0.0) *q0 = d;
    const int k = w.B[-q];
    flip(h, w.p, w.s, w.obj, k);
    w.B[-q] = ~k;
    done[nd++] = q;
    C += d;
  }
  if (do_slack_feas(h, w.s) <= w.tol) return true;
  for (int u = nd - 1; u >= 0; --u) {
    const int k = ~w.B[-done[u]];
    flip(h, w.p, w.s, w.obj, k);
    w.B[-done[u]] = k;
  }
  return false;
}

}  // namespace

void heur_column_pairs(heur_ctx *h, double *p, double *s, double *obj, double tol) {
  pairs w{h, p, s, obj, tol, 0.0, h->int_work, 0, h->int_work + h->ncols - 1, 0};
  w.os = (std::fabs(*obj) + 1) * 1e-6;
  if (h->prune_bound < 1e30)
    w.os = std::fmin(w.os, (std::fabs(h->obj_sign * *obj - h->prune_bound) + 1) * 1e-6);
  for (int q = h->ncols - 1; q >= 0; --q) {
    const int j = h->cost_level_order[q];
    if (!heur_is_binary(h, j) || !heur_in_block(h, j)) continue;
    const double c = cmin(h, j);
    const int cl = h->col_class[j];
    if ((cl == 3 && p[j] == 0.0 && c < -h->zero_tol) || (cl == 4 && p[j] == 1.0 && c > h->zero_tol))
      w.A[w.na++] = j;
  }
  for (int q = 0; q < h->ncols && w.na > 0; ++q) {
    const int j = h->cost_level_order[q];
    if (!heur_is_binary(h, j) || !heur_in_block(h, j)) continue;
    const double c = cmin(h, j);
    const int cl = h->col_class[j];
    if ((cl == 3 && p[j] == 1.0 && c < -h->zero_tol) || (cl == 4 && p[j] == 0.0 && c > h->zero_tol))
      w.B[-(w.nb++)] = j;
  }
  double T = 0.0, q0 = 0.0;
  int committed = 0;
  for (int a = 0; a < w.na && w.nb > 0; ++a) {
    const int j = w.A[a];
    T += cmin(h, j) * (1 - 2 * p[j]);
    flip(h, p, s, obj, j);
    if (do_slack_feas(h, s) <= tol || repair(w, T, &q0)) {
      T = 0.0, committed = a + 1;
      continue;
    }
    if (a + 1 - committed > kMaxPending) {
      for (int u = a; u >= committed; --u) flip(h, p, s, obj, w.A[u]);
      T = 0.0, committed = a + 1;
    }
  }
  if (w.nb > 0)
    for (int u = w.na - 1; u >= committed; --u) flip(h, p, s, obj, w.A[u]);
  for (int q = 0; q < h->ncols; ++q) h->int_work[q] = 0;
}
