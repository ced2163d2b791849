// Transfer-variable improvement of an integer-feasible work point: GUB swaps
// whose effect on semi-free rows is absorbed by those rows' transfer columns,
// pair flips around one shared costed transfer column, and moves of costed
// two-row columns after zero-cost columns of the tight row made room. Every
// move keeps the point, its slacks and the running objective consistent;
// nothing is handed over. The position store (int_work2, nrows entries) and
// the swap marks (int_work) are cleared before the call ends.
#include <cmath>

#include "mip/heur/heur_transfer.h"

namespace {

// A negative row index or a sense below -1 makes the caller skip the entry.
bool live(const heur_ctx *h, int i) { return i >= 0 && h->row_sense[i] >= -1; }
// Multiplying a slack by this sign makes a violated row negative for either direction, so one test
// against -tol is enough.
double osign(const heur_ctx *h, int i) { return h->row_sense[i] == -1 ? -1.0 : 1.0; }
bool semi_free(const heur_ctx *h, int i) { return (h->row_flags[i] & 0x2000) != 0; }
// The array stores the column index plus one, so a stored 0 comes out as -1, the same answer as
// for a null array.
int tcol(const heur_ctx *h, int i) { return h->row_transfer_col ? h->row_transfer_col[i] - 1 : -1; }
bool swap_eligible(const heur_ctx *h, int j) {
  return heur_is_binary(h, j) && (h->col_flags[j] & 0x800000);
}
// Callers divide by this value for a transfer column, so that column needs a nonzero entry in row
// r.
double coef_of(const heur_ctx *h, int j, int r) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] == r) return h->col_val[t];
  return 0.0;
}

// Step 1: the position store and the shared column (-1 none, -2 several).
int positions(heur_ctx *h, int *n_tr) {
  int shared = -1;
  *n_tr = 0;
  for (int r = 0; r < h->nrows; ++r) {
    const int t = tcol(h, r);
    if (t < 0) continue;
    ++*n_tr;
    // Transfer columns 7, 7 give 7, while 7, 9 give -2, which then stays because no column index
    // equals it.
    if (shared == -1) shared = t;
    else if (shared != t) shared = -2;
    // The stored position counts from 1, which leaves its sign free to serve as a mark on the row.
    for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q)
      if (h->row_col[q] == t) h->int_work2[r] = q - h->row_start[r] + 1;
  }
  return shared;
}

// Steps 3.2 and 3.3: the swap row P and X's target; false rejects X.
bool swap_row(heur_ctx *h, const double *x, int X, int *P, double *target) {
  *P = -1;
  const int b = h->col_start[X], e = b + heur_col_len(h, X);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (!live(h, i)) continue;
    if (semi_free(h, i)) {
      const int tc = tcol(h, i);
      if (tc < 0 || heur_col_len(h, tc) > 1) return false;
      continue;
    }
    // X may touch just one live row that is not semi-free; a second one rejects it.
    if (*P >= 0) return false;
    *P = i;
  }
  if (*P < 0 || h->row_entries[*P] > 10) return false;
  const unsigned c = heur_row_class(h, *P);
  if (c != 3 && c != 15) return false;
  // Class 15 is read with its sign reversed. Either accepted move lowers X's signed contribution
  // to P, which a partner can then use.
  const double s = c == 15 ? -coef_of(h, X, *P) : coef_of(h, X, *P);
  if (s > 0 && x[X] > 0.5) *target = 0.0;
  else if (s < 0 && x[X] < 0.5) *target = 1.0;
  else return false;
  return true;
}

// Step 3.4: price of X's move with its transfer rows marked; false rejects.
bool price_swap(heur_ctx *h, const double *x, const double *slack, int X, double target,
                double tol, double *d) {
  *d = h->obj_sign * h->cost[X] * (target - x[X]);
  const int b = h->col_start[X], e = b + heur_col_len(h, X);
  for (int t = b; t < e; ++t) {
    const int r = h->col_row[t];
    if (!live(h, r) || !semi_free(h, r) || tcol(h, r) < 0) continue;
    // A negative position tells find_sumpen_j that X's move already touches this row. The mark
    // also survives a rejection, so the caller must undo it.
    if (h->int_work2[r] > 0) h->int_work2[r] = -h->int_work2[r];
    const double rem = slack[r] - h->col_val[t] * (target - x[X]);
    if (!(osign(h, r) * rem < -tol)) continue;
    const int tc = tcol(h, r);
    // The transfer column takes the whole violation: slack 0, coefficient 2 and a step of +1 leave
    // rem = -2, and a transfer coefficient of -1 raises that column by 2.
    const double v = x[tc] + rem / coef_of(h, tc, r);
    if (v < h->col_lb[tc] || v > h->col_ub[tc]) return false;
    *d += h->obj_sign * h->cost[tc] * (v - x[tc]);
  }
  return true;
}

void unmark_rows(heur_ctx *h, int X) {
  const int b = h->col_start[X], e = b + heur_col_len(h, X);
  for (int t = b; t < e; ++t) {
    const int r = h->col_row[t];
    if (live(h, r) && semi_free(h, r) && tcol(h, r) >= 0 && h->int_work2[r] < 0)
      h->int_work2[r] = -h->int_work2[r];
  }
}

// Step 3 for one column X.
void gub_swap(heur_ctx *h, double *x, double *obj, double *slack, double tol, int X) {
  int P;
  double target, d;
  if (!swap_row(h, x, X, &P, &target)) return;
  if (price_swap(h, x, slack, X, target, tol, &d)) {
    const double old = x[X];
    // X moves before partners are priced, so find_sumpen_j sees slacks that include its step; the
    // transfer columns stay put until a pair is chosen.
    update_xj(X, h, x, slack, obj, target);
    int partner = -1;
    double best = 0.0;
    for (int q = h->row_start[P]; q < h->row_start[P + 1]; ++q) {
      const int Z = h->row_col[q];
      if (Z < 0 || Z == X || !swap_eligible(h, Z)) continue;
      // Marked even if pricing fails, so improve_transfer_variables will not start a later swap
      // from this column.
      h->int_work[Z] = 1;
      double pz = 0.0;
      const double to = x[Z] < 0.5 ? 1.0 : 0.0;
      if (!find_sumpen_j(h, Z, x, slack, h->int_work2, &pz, x[Z], to, tol, P)) continue;
      // The partner must gain on its own and also outweigh X's price d; the lowest pz wins, and
      // the first one on ties.
      if (pz < -1e-4 && d + pz < -1e-4 && (partner < 0 || pz < best)) partner = Z, best = pz;
    }
    if (partner < 0) {
      update_xj(X, h, x, slack, obj, old);
    } else {
      update_xj(partner, h, x, slack, obj, x[partner] < 0.5 ? 1.0 : 0.0);
      // Both flips are already in the slacks, so each transfer column is set for their combined
      // effect.
      set_jpens(h, X, x, slack, obj, h->int_work2, tol);
      set_jpens(h, partner, x, slack, obj, h->int_work2, tol);
    }
  }
  unmark_rows(h, X);
}

}  // namespace

// Prices moving j between the two values, including the response of the transfer columns, without
// changing the point. Returns 0 with a zero price if a live row other than keep cannot absorb the
// move.
int find_sumpen_j(heur_ctx *h, int j, const double *x, const double *slack, const int *pos,
                  double *out, double from, double to, double tol, int keep) {
  double p = h->obj_sign * (to - from) * h->cost[j];
  *out = 0.0;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int q = b; q < e; ++q) {
    const int r = h->col_row[q];
    if (!live(h, r)) continue;
    const int t = tcol(h, r);
    if (!semi_free(h, r) || t < 0) {
      if (r == keep) continue;
      return 0;
    }
    if (heur_col_len(h, t) > 1) return 0;
    const double sg = osign(h, r), art = coef_of(h, t, r);
    double u = x[t], v = sg * slack[r];
    // X's price already paid for this repair, so pricing starts from the repaired transfer value
    // with zero slack and does not charge it twice.
    if (pos[r] < 0 && v < -tol) u = x[t] + slack[r] / art, v = 0.0;
    const double w = v - sg * (to - from) * h->col_val[q];
    double tp = u + sg * w / art;
    if (w < -tol) {
      if (tp < h->col_lb[t] || tp > h->col_ub[t]) return 0;
      p += h->obj_sign * h->cost[t] * (tp - u);
    } else if (w > tol) {
      // Spare slack is optional to use, so the transfer value is clamped to its bounds and counted
      // only when it lowers the cost.
      tp = std::fmin(std::fmax(tp, h->col_lb[t]), h->col_ub[t]);
      const double dc = h->obj_sign * h->cost[t] * (tp - u);
      if (dc < 0) p += dc;
    }
  }
  *out = p;
  return 1;
}

// Carries out the transfer moves that find_sumpen_j only priced, and turns the row marks positive
// again.
void set_jpens(heur_ctx *h, int j, double *x, double *slack, double *obj, int *pos, double tol) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int q = b; q < e; ++q) {
    const int r = h->col_row[q];
    if (!live(h, r) || !semi_free(h, r) || tcol(h, r) < 0) continue;
    if (pos[r] < 0) pos[r] = -pos[r];
    const int t = tcol(h, r);
    const double hs = osign(h, r) * slack[r];
    double v = x[t] + slack[r] / coef_of(h, t, r);
    v = std::fmin(std::fmax(v, h->col_lb[t]), h->col_ub[t]);
    // A violated row is repaired at whatever cost, but spare slack is used only when that improves
    // the objective.
    if (hs < -tol || (hs > tol && h->obj_sign * h->cost[t] * (v - x[t]) < 0))
      update_xj(t, h, x, slack, obj, v);
  }
}

void improve_transfer_variables(heur_ctx *h, double *x, double *obj, double *slack, double tol) {
  if (h->row_transfer_col) {
    int n_tr = 0;
    const int shared = positions(h, &n_tr);
    // One column shared by every transfer row goes to the flips; otherwise, including when no row
    // has one, single swaps are tried.
    if (shared >= 0) {
      heur_transfer_flips(h, shared, n_tr, x, obj, slack, tol);
    } else if (h->nint > 0) {
      for (int q = 0; q < h->nint; ++q) {
        const int X = h->int_cols[q];
        if (heur_in_block(h, X) && swap_eligible(h, X) && h->int_work[X] == 0)
          gub_swap(h, x, obj, slack, tol, X);
      }
      for (int q = 0; q < h->nint; ++q) h->int_work[h->int_cols[q]] = 0;
    }
    for (int r = 0; r < h->nrows; ++r) h->int_work2[r] = 0;
  }
  heur_two_row_columns(h, x, obj, slack);
}
