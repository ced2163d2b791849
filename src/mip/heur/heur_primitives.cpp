// Shared rounding primitives: the one column move that keeps work point,
// work slacks and running objective consistent (update_xj), the nine sort
// orders the methods hand to qsort, the largest row violation of a slack
// vector, and the three routines only the dispatcher calls: the preparation
// of cone rows, the choice of a repair column per row and the exact rounding
// of a model with a single equality row.
//
// Sort records are read field by field through memcpy, never through a cast
// of the record pointer to another type, so the packed int/float/double
// layouts stay free of aliasing faults.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

// Copies the bytes into a local record, so p needs no particular alignment; R must be trivially
// copyable.
template <class R>
R load(const void *p) {
  R r;
  std::memcpy(&r, p, sizeof(R));
  return r;
}

// Compares instead of subtracting, so integer keys cannot overflow. Swapping the arguments gives a
// descending order, which the comparators below rely on.
template <class T>
int cmp_inc(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Slacks are kept as right side minus activity, so a column rising from 1 to 3 with coefficient 2
// lowers its row's slack by 4. The objective uses the raw cost, without obj_sign. Bounds are not
// checked here; callers clamp v first.
void update_xj(int j, heur_ctx *h, double *p, double *s, double *obj, double v) {
  const double old = p[j];
  p[j] = v;
  const double delta = old - v;
  *obj += h->cost[j] * (v - old);
  if (delta == 0.0) return;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    // Entries with a negative row index are skipped, as they do not address a slack.
    if (i >= 0) s[i] += h->col_val[t] * delta;
  }
}

// ---- Comparators ---------------------------------------------------------------
int compare_f_sort2(const void *a, const void *b) {
  return cmp_inc(load<heur_pair_f>(a).key, load<heur_pair_f>(b).key);
}
// Largest key first; the single-equality rounding depends on this order to pick the columns it
// raises.
int compare_f_sort_ge(const void *a, const void *b) {
  return cmp_inc(load<heur_pair_f>(b).key, load<heur_pair_f>(a).key);
}
int compare_w_sort2(const void *a, const void *b) { return compare_f_sort2(a, b); }
// Descending by key, with ties broken by the larger key2.
int compare_if_rsort(const void *a, const void *b) {
  const heur_triple x = load<heur_triple>(a), y = load<heur_triple>(b);
  if (int c = cmp_inc(y.key, x.key)) return c;
  return cmp_inc(y.key2, x.key2);
}
// Descending by key2 alone; qsort leaves the order of ties unspecified.
int compare_if_keysort(const void *a, const void *b) {
  return cmp_inc(load<heur_triple>(b).key2, load<heur_triple>(a).key2);
}
int compare_if_keysort2(const void *a, const void *b) {
  const heur_triple x = load<heur_triple>(a), y = load<heur_triple>(b);
  if (x.key2 == y.key2) return 0;
  if (int c = cmp_inc(y.key, x.key)) return c;
  return cmp_inc(y.key2, x.key2);
}
int compare_int2(const void *a, const void *b) {
  return cmp_inc(load<heur_pair_i>(a).key, load<heur_pair_i>(b).key);
}
// Ascending, with keys within 1e-10 of each other counted as tied and decided by the smaller key2,
// so rounding noise in the key does not set the order.
int compare_vec2_el(const void *a, const void *b) {
  const heur_wide x = load<heur_wide>(a), y = load<heur_wide>(b);
  if (x.key > y.key + 1e-10) return 1;
  if (x.key < y.key - 1e-10) return -1;
  return cmp_inc(x.key2, y.key2);
}
// The priorities of compare_if_rsort exchanged: key2 descending first, then key descending.
int compare_si_sort(const void *a, const void *b) {
  const heur_triple x = load<heur_triple>(a), y = load<heur_triple>(b);
  if (int c = cmp_inc(y.key2, x.key2)) return c;
  return cmp_inc(y.key, x.key);
}

// Sense 1 needs a slack of at least zero, sense -1 at most zero, and sense 0 exactly zero; other
// senses add nothing. Starting from zero keeps the result nonnegative: a sense 1 row with slack
// -0.3 gives 0.3, with slack 0.3 it gives no violation.
double do_slack_feas(const heur_ctx *h, const double *s) {
  double worst = 0.0;
  for (int i = 0; i < h->nrows; ++i) {
    const int d = h->row_sense[i];
    double v = 0.0;
    if (d == 0)
      v = std::fabs(s[i]);
    else if (d == 1)
      v = -s[i];
    else if (d == -1)
      v = s[i];
    if (v > worst) worst = v;
  }
  return worst;
}

// ---- Cone rows -------------------------------------------------------------------
namespace {

// Allocates on first need, zeroed so that each row starts without a column. The extra element
// keeps the request nonzero for a model without rows, and the owned flag records that the array
// was allocated here.
bool ensure_cone_array(heur_ctx *h) {
  if (h->cone_row_col) return true;
  h->cone_row_col = static_cast<int *>(std::calloc(static_cast<size_t>(h->nrows) + 1, sizeof(int)));
  if (!h->cone_row_col) return false;
  h->cone_row_col_owned = 1;
  return true;
}

}  // namespace

// Picks for each row the single-entry continuous column of largest magnitude among those passing
// the flag and sign tests. The result counts the candidates, including those that lose their row
// to another, so it can exceed the number of rows filled. A failed allocation also returns 0.
int test_if_conic_round_vars(heur_ctx *h, const double *x) {
  if (h->ncone_members == 0) return 0;
  const double thr = 10 * h->feas_tol;
  // Choices from an earlier point must go first, or the magnitude comparison below would compete
  // with stale columns.
  if (h->cone_row_col) std::memset(h->cone_row_col, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  int count = 0;
  for (int j = 0; j < h->ncols; ++j) {
    const int f = h->col_flags[j];
    if (h->col_int_index[j] >= 0 || h->col_lb[j] == h->col_ub[j]) continue;
    if (!(f & 0x400) || (f & 0x200) || heur_col_len(h, j) != 1) continue;
    if (!(std::fabs(x[j]) > thr)) continue;
    const int t0 = h->col_start[j];
    const int r = h->col_row[t0];
    const double a = h->col_val[t0];
    if (r < 0) continue;
    const int sense = h->row_sense[r];
    const int sg = (sense < 0 || a < 0) ? -1 : 1;
    const int t = sg * a > 0 ? 1 : -1;
    // For a nonzero coefficient, sense 0 accepts either sign of x and a positive sense needs x >
    // 0. A negative sense needs x to have the sign of a: with a = 2, x = 3 passes and x = -3 does
    // not.
    const bool cand = (t * x[j] > 0 && sense >= 0) || (t * x[j] <= 0 && sense <= 0);
    if (!cand) {
      if (count > 0 && !ensure_cone_array(h)) return 0;
      continue;
    }
    ++count;
    if (!ensure_cone_array(h)) return 0;
    const int cur = h->cone_row_col[r];
    // On equal magnitudes the earlier column stays.
    if (cur != 0 && std::fabs(x[std::abs(cur) - 1]) >= std::fabs(x[j])) continue;
    // The shift by one frees 0 to mean no column, and the sign carries that of the coefficient:
    // column 4 with a = -2 is stored as -5.
    h->cone_row_col[r] = a > 0 ? j + 1 : -(j + 1);
  }
  return count;
}

// ---- Repair column per row ----------------------------------------------------------
namespace {

// An equality row qualifies only with one of the four flags; an inequality needs none of them.
bool listed_row_ok(const heur_ctx *h, int i) {
  const int f = h->row_flags[i];
  if ((f & 0x10) || h->row_sense[i] == -2) return false;
  return h->row_sense[i] != 0 || (f & (0x80 | 0x100 | 0x1000 | 0x40000));
}

// Room is measured in row units: x = 3, upper bound 5 and a = -2 give 4. An infinite bound gives
// 1e30 whatever the coefficient, so such columns tie and cost decides.
double room_up(const heur_ctx *h, const double *x, int j, double a) {
  return h->col_ub[j] >= 1e30 ? 1e30 : std::fabs(a) * (h->col_ub[j] - x[j]);
}
double room_dn(const heur_ctx *h, const double *x, int j, double a) {
  return h->col_lb[j] <= -1e30 ? 1e30 : std::fabs(a) * (x[j] - h->col_lb[j]);
}

}  // namespace

// Returns the column with the most room plus 1, or 0 when none qualifies. The direction of the
// move is not recorded.
int round_array_row(const heur_ctx *h, const double *x, int i) {
  if (!listed_row_ok(h, i)) return 0;
  const bool ineq = h->row_sense[i] != 0 || (h->row_flags[i] & (0x80 | 0x100));
  int best = -1;
  double best_room = 0.0;
  // Room of 1e-5 or less is ignored. Larger room wins, then the smaller absolute cost, then the
  // earlier entry.
  auto offer = [&](int j, double room) {
    if (!(room > 1e-5)) return;
    if (best < 0 || room > best_room ||
        (room == best_room && std::fabs(h->cost[j]) < std::fabs(h->cost[best]))) {
      best = j;
      best_room = room;
    }
  };
  const int b = h->row_start[i], e = h->row_start[i + 1];
  if (ineq) {
    // Only the one-direction columns (classes 3 and 4) of an inequality
    // row are offered; a column has one class.
    for (int t = b; t < e; ++t) {
      const int j = h->row_col[t];
      if (j < 0) continue;
      const auto c = h->col_class[j];
      if (c == 4)
        offer(j, room_up(h, x, j, h->row_val[t]));
      else if (c == 3)
        offer(j, room_dn(h, x, j, h->row_val[t]));
    }
    return best + 1;
  }
  for (int t = b; t < e; ++t) {
    const int j = h->row_col[t];
    if (j < 0) continue;
    const double a = h->row_val[t];
    const int m = heur_col_len(h, j);
    // Locks count inequality rows only, so this equality is the one entry outside them. If all
    // other entries are down locks, raising the column hurts no other row; the next test mirrors
    // this for lowering. A column with a single entry is offered both ways.
    if (m == h->col_down_locks[j] + 1 || m == 1) offer(j, room_up(h, x, j, a));
    if ((m > 1 && m == h->col_up_locks[j] + 1) || m == 1) offer(j, room_dn(h, x, j, a));
  }
  return best + 1;
}

void set_round_array(heur_ctx *h, const double *x, int *round_array) {
  if (h->nround_rows == 0) return;
  std::memset(round_array, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  for (int q = 0; q < h->nround_rows; ++q) {
    const int i = h->round_rows[q];
    if (const int v = round_array_row(h, x, i)) round_array[i] = v;
  }
}

// Marks the listed rows without choosing a column, so no point is needed; round_array_row makes
// the choice for one row.
void set_round_array_due(heur_ctx *h, int *round_array) {
  if (h->nround_rows == 0) return;
  std::memset(round_array, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  for (int q = 0; q < h->nround_rows; ++q) round_array[h->round_rows[q]] = kRoundRowDue;
}

// ---- One equality row -------------------------------------------------------------
int round_one_contraint_prob(heur_ctx *h, const double *x, double *p, int nlist, const int *list,
                             double *rec, int rec_len) {
  (void)list;
  // Returning 0 means no rounding was found. Later exits can leave p partly written, so p counts
  // only after a return of 1.
  if (rec_len < nlist || h->row_sense[0] != 0 || heur_row_class(h, 0) != 1) return 0;
  // g is the number of records still to be set to one, once the settled columns and the
  // complemented ones are accounted for.
  double g = h->row_rhs[0];
  const double near = std::fmin(1e-7, h->feas_tol);
  heur_pair_f *r = reinterpret_cast<heur_pair_f *>(rec);  // the record area is raw storage
  int n = 0;
  const int cap = rec_len;  // one 8-byte pair record per double of the area
  for (int t = h->row_start[0]; t < h->row_start[1]; ++t) {
    const int j = h->row_col[t];
    if (j < 0) continue;
    const double a = h->row_val[t];
    const double f = std::fmax(0.0, std::trunc(x[j]));
    if (std::fabs(x[j] - f) <= near) {
      p[j] = f;
      g -= a * f;
      continue;
    }
    if (n >= cap) return 0;
    heur_pair_f e;
    // A negative entry is replaced by its complement 1 - x, which turns -x into (1 - x) - 1 and so
    // raises the target by one. This arithmetic takes coefficients as +1 or -1. The stored ~j is
    // negative even for column 0, so the sign tells both kinds apart.
    if (a < 0) {
      e.col = ~j;
      e.key = static_cast<float>(1.0 - x[j]);
      g += 1.0;
    } else {
      e.col = j;
      e.key = static_cast<float>(x[j]);
    }
    std::memcpy(&r[n++], &e, sizeof e);
  }
  if (n >= 2) std::qsort(r, static_cast<size_t>(n), sizeof(heur_pair_f), compare_f_sort_ge);
  if (g <= 0.5) return 0;
  int k = 0;
  // Example: x0 + x1 - x2 = 1 at (0.8, 0.5, 0.3) gives g = 2 and keys 0.8, 0.5, 0.7. The two
  // largest set x0 = 1 and x2 = 0, the rest sets x1 = 0, and the row holds.
  for (; k < n && g >= 0.5; ++k) {
    heur_pair_f e;
    std::memcpy(&e, &r[k], sizeof e);
    if (e.col >= 0)
      p[e.col] = 1.0;
    else
      p[~e.col] = 0.0;
    g -= 1.0;
  }
  for (; k < n; ++k) {
    heur_pair_f e;
    std::memcpy(&e, &r[k], sizeof e);
    if (e.col >= 0)
      p[e.col] = 0.0;
    else
      p[~e.col] = 1.0;
  }
  // Nonzero g remains when the records ran out or the target was not whole, as with 1.3, which
  // stops at 0.3.
  return std::fabs(g) < h->zero_tol ? 1 : 0;
}

// Only integer columns of the current block are tested.
int heur_point_integral(const heur_ctx *h, const double *p) {
  const double tt = heur_tight_int_tol(h);
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    if (!heur_in_block(h, j)) continue;
    const double d = std::fabs(p[j] - std::floor(p[j] + 0.5));
    // Both tolerances hold, as in the search's own integrality test: a point
    // handed over as an incumbent is one the search would not branch on.
    if (!(d <= h->int_tol && d / (std::fabs(p[j]) + 1) <= h->rel_int_tol)) return 0;
    // Columns with this flag must also meet the tighter tolerance.
    if ((h->col_flags[j] & 0x800) && d > tt) return 0;
  }
  return 1;
}
