// Transfer-variable improvement, second half: pair flips of binaries in the
// tight rows of one shared costed transfer column so that the column can move
// to a cheaper value (a worsening is undone), and moves of costed columns
// that sit in two rows, one tight and one with room, after zero-cost columns
// of the tight row made room. Also the helpers: row test of one column, best
// value of a column within its rows, largest step before a row gets tight.
#include <algorithm>
#include <cmath>

#include "mip/heur/heur_transfer.h"

namespace {

constexpr int kMaxRestarts = 1000;  // guard: every restart lowered the objective

// A negative row index or a sense below -1 means the entry is to be ignored, so callers test this
// before they read a slack or a transfer column.
bool live(const heur_ctx *h, int i) { return i >= 0 && h->row_sense[i] >= -1; }
double osign(const heur_ctx *h, int i) { return h->row_sense[i] == -1 ? -1.0 : 1.0; }
// The stored column number is one-based; after the shift, a negative result means the row has no
// transfer column.
int tcol(const heur_ctx *h, int i) { return h->row_transfer_col ? h->row_transfer_col[i] - 1 : -1; }
void flip(heur_ctx *h, double *x, double *s, double *obj, int k) {
  update_xj(k, h, x, s, obj, x[k] < 0.5 ? 1.0 : 0.0);
}
// Flip of binary k raises (+1) or lowers (-1) the oriented slack of row r.
int flip_effect(const heur_ctx *h, const double *x, int k, double a, int r) {
  // Raising k by one lowers the oriented slack by o, so a coefficient of 3 in a row of sense 1
  // gives -1 when k goes from 0 to 1 and +1 when it goes back.
  const double o = osign(h, r) * a;
  if (o == 0.0) return 0;
  const bool up = x[k] <= 0.5;  // the flip raises k
  return (up ? -o : o) > 0 ? 1 : -1;
}

// Holds pointers to the caller's arrays, not copies: each flip goes through update_xj on these, so
// later tests read the slacks the earlier flips left.
struct flips {
  heur_ctx *h;
  double *x, *obj, *s;
  double tol;
  int c, n_tr;
};

// Step 4.3: m of candidate T (smallest oriented slack of its other transfer
// rows after its flip); false rejects T.
bool t_margin(const flips &f, int T, int r, double *m) {
  // The margin can come out negative, since T is judged alone, before the loosening flip has
  // helped. A T with no other live transfer row is rejected too, because any stays false.
  const heur_ctx *h = f.h;
  bool any = false;
  *m = 1e300;
  const double d = (f.x[T] < 0.5 ? 1.0 : 0.0) - f.x[T];
  for (int q = h->col_start[T]; q < h->col_start[T] + heur_col_len(h, T); ++q) {
    const int i = h->col_row[q];
    if (!live(h, i) || i == r || tcol(h, i) < 0) continue;
    // An equality row has no slack to give, so the flip of T could not be absorbed there.
    if (h->row_sense[i] == 0) return false;
    any = true;
    *m = std::min(*m, osign(h, i) * (f.s[i] - h->col_val[q] * d));
  }
  return any;
}

// An equality row or an oriented slack below 1e-4 in a single row is enough to pin c, because
// find_best_xj then leaves the column where it is.
bool rows_of_c_loose(const flips &f) {
  const heur_ctx *h = f.h;
  for (int q = h->col_start[f.c]; q < h->col_start[f.c] + heur_col_len(h, f.c); ++q) {
    const int i = h->col_row[q];
    if (live(h, i) && (h->row_sense[i] == 0 || h->row_sense[i] * f.s[i] < 1e-4)) return false;
  }
  return true;
}

// Step 4.7: 1 restart, 0 next row, -1 end of step 4.
int accept(flips &f, double o0, int T, int L, double c0) {
  // Expects T and L already flipped and c still at c0. The comparison runs in minimisation sense
  // through obj_sign, and a worse objective puts all three columns back.
  heur_ctx *h = f.h;
  update_xj(f.c, h, f.x, f.s, f.obj, find_best_xj(f.c, h, f.x, f.s, f.tol));
  const double sg = h->obj_sign;
  if (sg * *f.obj > sg * o0) {
    flip(h, f.x, f.s, f.obj, T);
    flip(h, f.x, f.s, f.obj, L);
    update_xj(f.c, h, f.x, f.s, f.obj, c0);
    return -1;
  }
  // A restart needs a notable gain: from o0 = 100 the objective must drop by more than 0.0101. A
  // smaller gain or a tie keeps the flips but only moves on to the next row.
  return sg * *f.obj < sg * o0 - (std::fabs(o0) + 1) * 1e-4 ? 1 : 0;
}

// Step 4.5 with a replacement L'; result as accept.
int replace_loosening(flips &f, int r, int T, int L, double aT, double o0) {
  heur_ctx *h = f.h;
  // On entry both T and L are flipped; only L is taken back, so that T's flip stays in place while
  // another column is sought to pay for it.
  flip(h, f.x, f.s, f.obj, L);
  const double c0 = f.x[f.c];
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == L || !heur_is_binary(h, k)) continue;
    if (flip_effect(h, f.x, k, h->row_val[q], r) <= 0) continue;
    // This also shuts out T itself, whose flip back would now raise the slack of r: 0.99 times its
    // own coefficient cannot exceed that coefficient.
    if (!(0.99 * std::fabs(h->row_val[q]) - 1e-4 > std::fabs(aT))) continue;
    flip(h, f.x, f.s, f.obj, k);
    if (!rows_of_c_loose(f)) {
      flip(h, f.x, f.s, f.obj, k);
      continue;
    }
    // Only the first k that loosens all rows of c gets this far; if its rows or T's fail, both
    // flips are undone and step 4 ends.
    if (test_feas_xj(T, h, f.s, f.tol) && test_feas_xj(k, h, f.s, f.tol))
      return accept(f, o0, T, k, c0);
    flip(h, f.x, f.s, f.obj, T);
    flip(h, f.x, f.s, f.obj, k);
    return -1;
  }
  flip(h, f.x, f.s, f.obj, T);
  return -1;
}

// One tight transfer row r of c: 1 restart, 0 next row, -1 end of step 4.
int flip_row(flips &f, int r) {
  heur_ctx *h = f.h;
  int L = -1;
  double aL = 0.0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || !heur_is_binary(h, k) || flip_effect(h, f.x, k, h->row_val[q], r) <= 0) continue;
    // L is the largest coefficient among the flips that loosen r, which leaves the widest choice
    // of T below; ties keep the first one found.
    if (L < 0 || std::fabs(h->row_val[q]) > std::fabs(aL)) L = k, aL = h->row_val[q];
  }
  if (L < 0) return -1;
  int T = -1;
  double aT = 0.0, mT = 0.0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || !heur_is_binary(h, k) || flip_effect(h, f.x, k, h->row_val[q], r) >= 0) continue;
    const double ak = std::fabs(h->row_val[q]);
    double m;
    // As r is tight, T must take less than L gives: with |aL| = 10, a coefficient below 9.8999
    // qualifies and the pair leaves r with some slack.
    if (!(ak < 0.99 * std::fabs(aL) - 1e-4) || !t_margin(f, k, r, &m)) continue;
    const double la = std::fabs(aL);
    // A candidate scores the smaller of the slack left in r and its margin elsewhere. With la =
    // 10, a T of coefficient 4 and margin 3 scores 3; coefficient 8 with margin 5 scores 2 and
    // loses, coefficient 5 with margin 4 scores 4 and wins.
    if (T < 0 || (m > mT && (mT <= 0 || std::min(la - ak, m) > std::min(la - std::fabs(aT), mT))))
      T = k, aT = h->row_val[q], mT = m;
  }
  if (T < 0) return 0;
  const double o0 = *f.obj, c0 = f.x[f.c];
  // Nothing has been flipped yet, so this return needs no undo.
  if (mT <= 1e-4 && f.n_tr > 20) return 0;
  flip(h, f.x, f.s, f.obj, T);
  flip(h, f.x, f.s, f.obj, L);
  const bool ok = test_feas_xj(T, h, f.s, f.tol) && test_feas_xj(L, h, f.s, f.tol);
  if (ok) return accept(f, o0, T, L, c0);
  // With a real margin a replacement for L is not tried; it is kept for a T whose flip leaves
  // almost nothing in its other transfer rows.
  if (mT > 1e-4) {
    flip(h, f.x, f.s, f.obj, T);
    flip(h, f.x, f.s, f.obj, L);
    return -1;
  }
  return replace_loosening(f, r, T, L, aT, o0);
}

}  // namespace

int test_feas_xj(int j, const heur_ctx *h, const double *slack, double tol) {
  for (int q = h->col_start[j]; q < h->col_start[j] + heur_col_len(h, j); ++q) {
    const int i = h->col_row[q];
    if (live(h, i) && !heur_row_holds(h, i, slack[i], tol)) return 0;
  }
  return 1;
}

// Returns x[j] unchanged for a costless or empty column, and also when no row limits the cheaper
// direction: the column's own bound is then not used as a target.
double find_best_xj(int j, const heur_ctx *h, const double *x, const double *slack, double tol) {
  const double u = h->obj_sign * h->cost[j];
  if (std::fabs(u) <= h->zero_tol || heur_col_len(h, j) == 0) return x[j];
  bool any = false;
  double best = u > 0 ? -1e300 : 1e300;
  for (int q = h->col_start[j]; q < h->col_start[j] + heur_col_len(h, j); ++q) {
    const int i = h->col_row[q];
    if (!live(h, i)) continue;
    // One tight or equality row stops the move, even if its coefficient would let the column go
    // the cheaper way.
    if (h->row_sense[i] == 0 || h->row_sense[i] * slack[i] < tol) return x[j];
    const double o = osign(h, i) * h->col_val[q];
    if (o == 0.0) continue;
    // The value at which row i becomes tight: x = 5, o = -2 and oriented slack 6 give 2. It is
    // then held within the column's bound and the present value.
    const double l = (x[j] * o + osign(h, i) * slack[i]) / o;
    if (u > 0 && o < 0)
      best = std::max(best, std::min(std::max(h->col_lb[j], l), x[j])), any = true;
    if (u < 0 && o > 0)
      best = std::min(best, std::max(std::min(l, h->col_ub[j]), x[j])), any = true;
  }
  return any ? best : x[j];
}

// Column bounds are not looked at, so callers must clamp. The scan stops once the step is at or
// below limit, so a result that small may not be the exact minimum; 1e30 means no row limits the
// move.
double find_max_round(const heur_ctx *h, int j, int up, const double *slack, double limit) {
  double r = 1e30;
  for (int q = h->col_start[j]; q < h->col_start[j] + heur_col_len(h, j) && r > limit; ++q) {
    const int i = h->col_row[q];
    if (i < 0 || h->row_sense[i] < -1) continue;
    if (h->row_sense[i] == 0) return 0.0;
    const double c = h->row_sense[i] * h->col_val[q];
    if ((up && c > 0) || (!up && c < 0)) r = std::min(r, std::fabs(slack[i] / c));
  }
  return r;
}

void heur_transfer_flips(heur_ctx *h, int c, int n_tr, double *x, double *obj, double *slack,
                         double tol) {
  const int cl = h->col_class[c];
  if (!(std::fabs(h->obj_sign * h->cost[c]) > 1e-4) || (cl != 3 && cl != 4) ||
      !heur_in_block(h, c) || heur_col_len(h, c) == 0)
    return;
  flips f{h, x, obj, slack, tol, c, n_tr};
  for (int restarts = 0; restarts < kMaxRestarts; ++restarts) {
    int res = 0;
    // After a result of 1 the scan starts again from the first row, since the flips changed slacks
    // in rows already passed.
    for (int q = h->col_start[c]; q < h->col_start[c] + heur_col_len(h, c); ++q) {
      const int r = h->col_row[q];
      if (!live(h, r) || tcol(h, r) < 0 || std::fabs(slack[r]) > tol) continue;
      res = flip_row(f, r);
      if (res != 0) break;
    }
    if (res != 1) return;
  }
}

namespace {

bool has_room(const heur_ctx *h, int X, int row, double a, const double *slack) {
  // An integer column needs slack for one whole unit, a continuous one just more than 0.01.
  return h->col_int_index[X] >= 0 ? std::fabs(slack[row]) >= std::fabs(a)
                                  : std::fabs(slack[row]) > 0.01;
}
double cut_whole(const heur_ctx *h, int j, double step) {
  // Adding zero_tol before truncating keeps a step a hair below 3 from being cut to 2.
  return h->col_int_index[j] >= 0 ? std::trunc(step + h->zero_tol) : step;
}

// Steps 5.4.1 to 5.4.5 for column Y of the tight row T; true when Y moved.
bool make_room(heur_ctx *h, double *x, double *obj, double *slack, int Y, double aY, int T, int S,
               double kS, double kT) {
  if (heur_col_len(h, Y) != h->col_down_locks[Y] + h->col_up_locks[Y]) return false;
  if (!(std::fabs(h->cost[Y]) < h->zero_tol)) return false;
  // The direction is the one that raises T's oriented slack: down for a positive coefficient, up
  // for a negative one, given more than 1e-4 to the bound.
  const double a = osign(h, T) * aY;
  int up;
  if (a > 0 && x[Y] > h->col_lb[Y] + 1e-4) up = 0;
  else if (a < 0 && x[Y] < h->col_ub[Y] - 1e-4) up = 1;
  else return false;
  double step = cut_whole(h, Y, find_max_round(h, Y, up, slack, 1e-4));
  if (!(step > 1e-4)) return false;
  for (int q = h->col_start[Y]; q < h->col_start[Y] + heur_col_len(h, Y); ++q) {
    const int i = h->col_row[q];
    // Stops at the first row index not below S, so it relies on the column's rows being in
    // ascending order.
    if (i < S) continue;
    const double N = i == S ? osign(h, S) * h->col_val[q] : 0.0;
    if (i == S && (up ? N > 0 : N < 0)) {
      const double den = a * kS - N * kT;
      if (std::fabs(den) > h->zero_tol) {
        // Y frees T but uses up S, so the step ends where both rows allow X the same move. With a
        // = -1, N = 1, kS = kT = 1, T at 0 and S at 6, the limit is 3, leaving 3 in each.
        const double lim = (osign(h, T) * slack[T] * kS - osign(h, S) * slack[S] * kT) / den;
        step = cut_whole(h, Y, std::min(step, std::fabs(lim)));
      }
      if (!(step > 1e-4)) return false;
    }
    break;
  }
  update_xj(Y, h, x, slack, obj,
            up ? std::min(x[Y] + step, h->col_ub[Y]) : std::max(h->col_lb[Y], x[Y] - step));
  return true;
}

void two_row_column(heur_ctx *h, double *x, double *obj, double *slack, int X) {
  if (h->col_lb[X] == h->col_ub[X] || !heur_in_block(h, X) || heur_col_len(h, X) != 2) return;
  const int b = h->col_start[X], R1 = h->col_row[b], R2 = h->col_row[b + 1];
  if (!live(h, R1) || !live(h, R2) || (h->col_class[X] != 3 && h->col_class[X] != 4)) return;
  const double u = h->obj_sign * h->cost[X];
  if (!((u > 1e-4 && x[X] > h->col_lb[X] + 1e-4) || (u < -1e-4 && x[X] < h->col_ub[X] - 1e-4)))
    return;
  const double a1 = h->col_val[b], a2 = h->col_val[b + 1];
  int T, S;
  // Both rows can be within 1e-4 of tight; the roles then swap only for an integer X whose
  // coefficient in R1 is no larger than R1's slack.
  if (std::fabs(slack[R1]) < 1e-4) {
    if (has_room(h, X, R2, a2, slack)) T = R1, S = R2;
    else if (h->col_int_index[X] >= 0 && std::fabs(slack[R2]) < 1e-4 &&
             has_room(h, X, R1, a1, slack))
      T = R2, S = R1;
    else return;
  } else if (std::fabs(slack[R2]) < 1e-4 && has_room(h, X, R1, a1, slack)) {
    T = R2, S = R1;
  } else {
    return;
  }
  const double kS = osign(h, S) * (S == R1 ? a1 : a2), kT = osign(h, T) * (T == R1 ? a1 : a2);
  for (int q = h->row_start[T]; q < h->row_start[T + 1]; ++q) {
    const int Y = h->row_col[q];
    if (Y < 0 || Y == X || !make_room(h, x, obj, slack, Y, h->row_val[q], T, S, kS, kT)) continue;
    const double step =
        cut_whole(h, X, std::min(std::fabs(slack[S] / kS), std::fabs(slack[T] / kT)));
    // Y stays moved even when X cannot follow; the room it made remains in the slacks for the next
    // Y.
    if (!(step > 1e-4)) continue;
    update_xj(X, h, x, slack, obj,
              kT > 0 ? std::min(x[X] + step, h->col_ub[X]) : std::max(h->col_lb[X], x[X] - step));
  }
}

}  // namespace

void heur_two_row_columns(heur_ctx *h, double *x, double *obj, double *slack) {
  // Runs only when fewer than half of the columns carry a cost, for example at most 49 of 100, and
  // not for a single costed column.
  if (2 * h->nobj_cols >= h->ncols || h->nobj_cols == 1) return;
  for (int q = 0; q < h->nobj_cols; ++q) two_row_column(h, x, obj, slack, h->obj_cols[q]);
}
