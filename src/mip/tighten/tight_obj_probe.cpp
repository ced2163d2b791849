// Objective probing of binaries at the root (probe_fix_j_imply_cost and the
// two walks of bound_tighing over the cost list).
//
// Setting a binary to a value may force, through set rows, other binaries to
// theirs; each forced move that goes against its column's cost raises the
// least objective over the box. When the rise passes the room between the
// objective limit and that least objective, the literal is impossible in any
// point within the limit, and the binary can be fixed the other way.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

// Entry of the driver's cost list.
struct level_entry {
  double level;  // list value
  int column;    // its column
};

const level_entry *cost_list(const bnbdata *b) {
  return b->n_level_cols > 0 ? static_cast<const level_entry *>(b->level_cols) : nullptr;
}

bool on_cost_list(const bnbdata *b, int k) {
  const level_entry *l = cost_list(b);
  if (!l || !b->level_rank) return false;
  const int r = b->level_rank[k] - 2;  // the list place plus 2; 0 when absent
  return r >= 0 && r < b->n_level_cols && l[r].column == k;
}

double lo_of(const bnbdata *b, const double *lo, int j) {
  const int k = ipos(b, j);
  return k >= 0 ? dlo(b->ip.ilb[k]) : lo[j];
}
double up_of(const bnbdata *b, const double *up, int j) {
  const int k = ipos(b, j);
  return k >= 0 ? dup(b->ip.iub[k]) : up[j];
}
bool unfixed_binary(const bnbdata *b, const double *lo, const double *up, int k) {
  const int p = ipos(b, k);
  return p >= 0 && lo[k] != up[k] && b->ip.ilb[p] == 0 && b->ip.iub[p] == 1;
}

// Room between the limit and the least (upper side) or largest (lower side)
// objective over the box; false when that objective is not finite.
bool room(const bnbdata *b, bool upperside, double limit, double *G) {
  const lpdata &lp = b->lp;
  const bool plus = sense(b) > 0, use_min = upperside == plus;
  if ((use_min ? lp.obj_nmin : lp.obj_nmax) != lp.obj_nterm) return false;
  const double F = use_min ? lp.obj_minres : lp.obj_maxres;
  *G = plus ? F + limit - lp.objconst : -(F + limit - lp.objconst);
  return true;
}

}  // namespace

int probe_fix_j_imply_cost(int j, int up, bnbdata *bnb, double *lo, double *upb, int upperside,
                           double limit, int *list, int *colmark, int *rowmark) {
  const lpdata &lp = bnb->lp;
  refresh_obj_if_unsafe(bnb, lo, upb);
  double G = 0;
  if (!room(bnb, upperside != 0, limit, &G)) return 0;
  std::vector<int> own_list, own_col, own_row;
  if (!list) own_list.resize(lp.n + lp.m + 1), list = own_list.data();
  if (!colmark) own_col.assign(lp.n, 0), colmark = own_col.data();
  if (!rowmark) own_row.assign(lp.m, 0), rowmark = own_row.data();
  int *rows = list + lp.n;
  const double s = sense(bnb), w = s * cost(bnb)[j], range = up_of(bnb, upb, j) - lo_of(bnb, lo, j);
  double S = 0;
  if (upperside && ((w > 0 && up) || (w < 0 && !up))) S = range * std::fabs(w);
  if (!upperside && ((w < 0 && up) || (w > 0 && !up))) S = -range * std::fabs(w);
  const double zt = bnb->zero_tol;
  // Upper side: the objective cannot stay below the incumbent (a tie is no
  // better point). Lower side: it falls strictly below the global bound; a
  // point at the bound itself may be the optimum and is kept.
  auto crossed = [&] { return upperside ? G - zt <= S : S < G - zt; };
  int head = 0, tail = 0, nrows = 0;
  list[tail++] = 2 * j + (up ? 1 : 0);
  colmark[j] = 1;
  bool cross = crossed();
  while (!cross && head < tail) {
    const int lit = list[head++], k = lit >> 1, val = lit & 1;
    if (unfixed_binary(bnb, lo, upb, k) && on_cost_list(bnb, k)) {
      const colview col = column(lp, k);
      for (int t = 0; t < col.len; ++t) {
        const int i = col.rows[t], cls = row_class(lp, i);
        const int r = cls == 3 ? 1 : cls == 15 ? -1 : 0;
        if (!r || rowmark[i] || !(val ? r * col.vals[t] > 0 : r * col.vals[t] < 0)) continue;
        rowmark[i] = 1, rows[nrows++] = i;
        const colview rw = row(lp, i);
        for (int q = 0; q < rw.len; ++q) {
          const int k2 = rw.rows[q];
          if (colmark[k2] || ipos(bnb, k2) < 0 || lo_of(bnb, lo, k2) >= up_of(bnb, upb, k2))
            continue;
          const int forced = r * rw.vals[q] > 0 ? 0 : 1;
          if (tail < lp.n) list[tail++] = 2 * k2 + forced;
          colmark[k2] = 1;
          const double w2 = s * cost(bnb)[k2];
          if (upperside && ((w2 > 0 && forced) || (w2 < 0 && !forced))) S += std::fabs(w2);
          if (!upperside && ((w2 < 0 && forced) || (w2 > 0 && !forced))) S -= std::fabs(w2);
        }
      }
    }
    cross = crossed();
  }
  for (int p = 0; p < tail; ++p) colmark[list[p] >> 1] = 0;
  // columns marked after the queue filled up
  if (tail >= lp.n) std::fill(colmark, colmark + lp.n, 0);
  for (int p = 0; p < nrows; ++p) rowmark[rows[p]] = 0;
  return cross ? -1 : 0;
}

namespace tight {

// Fixes binary j against the probed value d (d = 1 proved impossible: j to 0).
void obj_probe_fix(bnbdata *b, int j, int d, double *lo, double *up) {
  const int k = ipos(b, j);
  if (d) {
    lpdata_update_row_ubound(&b->lp, j, b->ip.iub[k], b->ip.iub[k] - 1);
    --b->ip.iub[k], up[j] -= 1;
  } else {
    lpdata_update_row_lbound(&b->lp, j, b->ip.ilb[k], b->ip.ilb[k] + 1);
    ++b->ip.ilb[k], lo[j] += 1;
  }
}

int objective_probing(bnbdata *b, double *lo, double *up, double U, double L) {
  const level_entry *l = cost_list(b);
  if (!l) return 0;
  const double s = sense(b);
  const double *c = cost(b);
  int changed = 0;
  double G = 0;
  if (s * U < INF && (refresh_obj_if_unsafe(b, lo, up), room(b, true, U, &G)) && G > 0) {
    int chosen = -1;
    for (int p = 0; p < b->n_level_cols; ++p) {
      const int j = l[p].column;
      if (!unfixed_binary(b, lo, up, j)) continue;
      const double v = l[p].level, q = v > 0 ? v + s * c[j] : v - s * c[j];
      if (!(q > G)) break;
      chosen = p;
    }
    if (chosen >= 0) {
      const int j = l[chosen].column, d = l[chosen].level >= 0 ? 1 : 0;
      if (probe_fix_j_imply_cost(j, d, b, lo, up, 1, U, nullptr, nullptr, nullptr) < 0)
        obj_probe_fix(b, j, d, lo, up), changed = 1;
    }
  }
  double e = 0;
  if (s * L > -INF && (refresh_obj_if_unsafe(b, lo, up), room(b, false, L, &e)) && e <= 0) {
    for (int p = 0; p < b->n_level_cols; ++p) {
      const int j = l[p].column;
      if (!unfixed_binary(b, lo, up, j)) continue;
      e += l[p].level > 0 ? s * c[j] : -s * c[j];
      if (!(e > 0.5)) continue;
      const int d = l[p].level < 0 ? 1 : 0;
      if (probe_fix_j_imply_cost(j, d, b, lo, up, 0, L, nullptr, nullptr, nullptr) < 0)
        obj_probe_fix(b, j, d, lo, up), changed = 1;
      break;
    }
  }
  return changed;
}

}  // namespace tight
