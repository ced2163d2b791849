// Integer correction by slacks: takes a rounded work point with violated
// rows and satisfies as many as it can by moving one column at a time within
// the range its other rows allow - continuous columns of violated inequality
// rows, then integer columns by whole units and the columns of violated
// equality rows, then 0/1 columns chosen by how many violated rows they sit
// in, and last a single-row repair of every row still violated. It reports
// the rows still violated after that last pass. Also here: the range of one
// column (max_min_xj) and the column move that keeps only the slacks current
// (update_xj_2).
//
// Candidate records are triples packed in the caller's double area and read
// through memcpy; the column marks live in int_work and are cleared again.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/heur/heur.h"

namespace {

using lock_memo = heur_ctx::lock_memo;

struct corr {
  heur_ctx *h;
  double *p;
  double *s;
  double tol;
  lock_memo *memo = nullptr;  // null outside the last pass
  unsigned moved = 0;         // moves made through this record
};

// Every move of the correction goes through here; a move changes the
// point and slacks that the memo's findings rest on.
void move_to(corr &c, int j, double v) {
  if (c.memo) ++c.memo->moves;
  ++c.moved;
  update_xj_2(c.h, j, c.p, c.s, v);
}

bool violated(const heur_ctx *h, int i, double s, double tol) {
  const int d = h->row_sense[i];
  if (d == 0) return std::fabs(s) > tol;
  if (d == 1) return s < -tol;
  if (d == -1) return s > tol;
  return false;
}
bool flagged(const heur_ctx *h, int i) { return (h->row_flags[i] & 0x2200) != 0; }
bool fixed(const heur_ctx *h, int j) { return h->col_lb[j] == h->col_ub[j]; }
bool nonlinear(const heur_ctx *h, int j) { return (h->col_flags[j] & 0x10) != 0; }
bool lock_covered(const heur_ctx *h, int j) {
  return heur_col_len(h, j) == h->col_down_locks[j] + h->col_up_locks[j];
}
bool lock_covered_but_one(const heur_ctx *h, int j) {
  return heur_col_len(h, j) == h->col_down_locks[j] + h->col_up_locks[j] + 1;
}

double rnd_half(double v) { return std::trunc(v + 0.5); }

// How row i (coefficient a of the column, sense d, slack si) narrows the
// upper end u, or the lower end l, of a column's range about its value v:
// to the value the slack allows, never past v, and to v itself when the
// row has no slack to give.
inline double narrow_upper(double u, double v, double a, int d, double si, double tol) {
  return d * si > tol ? heur_fmax(v, heur_fmin((si + v * a) / a, u)) : v;
}
inline double narrow_lower(double l, double v, double a, int d, double si, double tol) {
  return d * si > tol ? heur_fmin(heur_fmax(l, (si + v * a) / a), v) : v;
}

// Walks the rows of column j's live entries (row index set): f(i, d, a)
// gets the row, its sense and the column's coefficient, and returns false
// to end the walk. Returns the entry the walk ended at, or the column's last
// entry when it went through.
template <class F>
[[gnu::always_inline]] inline int walk_col_rows(const heur_ctx *h, int j, F f) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0) continue;
    if (!f(i, h->row_sense[i], h->col_val[t])) return t;
  }
  return e - 1;
}

// The bit of row i in a set of rows kept as bits row % 64.
inline uint64_t row_bit(int i) { return uint64_t{1} << (i & 63); }

// The range of column j: from its bounds, each row (but leave_out, and
// the flagged rows when skip_flagged) narrows the end it bounds towards
// p[j]. An end that reaches p[j] stays there (each step keeps it between its
// value and p[j], or sets it to p[j]), so the scan stops once both sit there.
void scan_range(const heur_ctx *h, int j, const double *p, const double *s, double tol,
                int leave_out, bool skip_flagged, double *lo, double *hi) {
  double l = h->col_lb[j], u = h->col_ub[j];
  const double v = p[j];
  walk_col_rows(h, j, [&](int i, int d, double a) {
    if (i == leave_out || d == -2) return true;
    if (skip_flagged && (h->row_flags[i] & 0x2200)) return true;
    if (d == 0) {
      l = u = v;  // both ends held at v
      return false;
    }
    if (a * d > 0)
      u = narrow_upper(u, v, a, d, s[i], tol);
    else if (a * d < 0)
      l = narrow_lower(l, v, a, d, s[i], tol);
    return !(l == v && u == v);
  });
  *lo = l;
  *hi = u;
}

// One end of the range max_min_xj gives column j with row i left out and
// flagged rows skipped (the upper end when Up, else the lower), for a move
// that goes to that end or toward it. The rows narrow the end toward p[j]
// only, so once give_up holds for the end reached, and give_up holds for
// every end nearer p[j], the move cannot take place: the scan then ends
// and returns false. Otherwise *end is the end a full scan gives, with the
// same value as max_min_xj's whenever it leaves room for a move.
//
// With `last` set, the scan also tells the entry it ended at (*last) and
// whether it left out an entry of row i_out that it would have taken
// (*took_out): when it did not, every scan that leaves out another row,
// none of whose entries up to *last it would take, reads the same entries
// to the same end. With `taken` set, the rows of the entries it took are
// added to *taken (row_bit).
template <bool Up>
[[gnu::always_inline]] inline bool scan_takes(const heur_ctx *h, int i, int d, double a) {
  if (d != 0 && !(Up ? a * d > 0 : a * d < 0)) return false;
  return d != -2 && !(h->row_flags[i] & 0x2200);
}
template <bool Up, class GiveUp>
[[gnu::always_inline]] inline bool scan_end(const heur_ctx *h, int j, const double *p,
                                            const double *s, double tol, int i_out, double *end,
                                            GiveUp give_up, int *last = nullptr,
                                            bool *took_out = nullptr, uint64_t *taken = nullptr) {
  double l = h->col_lb[j], u = h->col_ub[j];
  const double v = p[j];
  bool gave_up = false;
  const int t_end = walk_col_rows(h, j, [&](int i, int d, double a) {
    if (d != 0 && !(Up ? a * d > 0 : a * d < 0)) return true;
    if (i == i_out) {
      if (took_out && scan_takes<Up>(h, i, d, a)) *took_out = true;
      return true;
    }
    if (d == -2 || (h->row_flags[i] & 0x2200)) return true;
    if (taken) *taken |= row_bit(i);
    if (d == 0) {
      l = u = v;  // both ends held at v
      return false;
    }
    double &x = Up ? u : l;
    x = Up ? narrow_upper(u, v, a, d, s[i], tol) : narrow_lower(l, v, a, d, s[i], tol);
    if (x == v) return false;
    gave_up = give_up(x);
    return !gave_up;
  });
  if (last) *last = t_end;
  if (gave_up) return false;
  *end = Up ? u : l;
  return true;
}

// The whole value an integer column's lock move takes at the lower end lo,
// and at the upper end hi, of its range; both rise with the end.
double int_target_down(double lo, double tol) {
  double r = rnd_half(lo);
  if (lo - tol > r) r += 1;
  return r;
}
double int_target_up(double hi, double tol) {
  double r = rnd_half(hi);
  if (r > hi + tol) r -= 1;
  return r;
}

// Whether a range scan of column j toward the end Up would take an entry
// of row i among the entries up to `last`.
template <bool Up>
bool scan_would_take(const heur_ctx *h, int j, int i, int last) {
  for (int t = h->col_start[j]; t <= last; ++t)
    if (h->col_row[t] == i && scan_takes<Up>(h, i, h->row_sense[i], h->col_val[t])) return true;
  return false;
}

// The lock move of an integer column takes one end of its range. In the
// last pass the rows of one column come up again and again with nothing
// moved in between: a scan that found no room without using its left-out
// row is kept, and it answers again for another left-out row that it would
// not have used either, as long as nothing has moved since.
//
// Whether the kept scan took row i is first looked up in the bits of the
// rows it took; only a set bit needs its entries read again.
template <bool Up>
[[gnu::always_inline]] inline bool memo_would_take(const heur_ctx *h, int j, int i,
                                                   const lock_memo::entry &k) {
  if (!(k.taken & row_bit(i))) return false;
  return scan_would_take<Up>(h, j, i, k.stop);
}

template <bool Up>
[[gnu::always_inline]] inline bool int_lock_known_no_room(const corr &c, int i, int j) {
  const lock_memo *m = c.memo;
  if (!m) return false;
  const lock_memo::entry &k = m->at[2 * static_cast<size_t>(j) + (Up ? 1 : 0)];
  return k.moves == m->moves + 1 && !memo_would_take<Up>(c.h, j, i, k);
}

template <bool Up, class NoRoom>
bool int_lock_scan(corr &c, int i, int j, double *end, NoRoom no_room) {
  lock_memo *m = c.memo;
  if (!m) return scan_end<Up>(c.h, j, c.p, c.s, c.tol, i, end, no_room) && !no_room(*end);
  int last = 0;
  bool took_out = false;
  uint64_t taken = 0;
  if (scan_end<Up>(c.h, j, c.p, c.s, c.tol, i, end, no_room, &last, &took_out, &taken) &&
      !no_room(*end))
    return true;
  if (!took_out) {
    lock_memo::entry &k = m->at[2 * static_cast<size_t>(j) + (Up ? 1 : 0)];
    k.moves = m->moves + 1, k.stop = last, k.taken = taken;
  }
  return false;
}

// The scan and move of int_lock_move, toward the lower end (Up false) or
// the upper end of column j's range.
template <bool Up>
[[gnu::always_inline]] inline void int_lock_scan_move_in_line(corr &c, int i, int j) {
  const double pj = c.p[j], tol = c.tol;
  if (!Up) {
    const auto no_room = [&](double lo) {
      return !(pj - tol > lo) || !(pj - tol > int_target_down(lo, tol));
    };
    double lo;
    if (int_lock_scan<false>(c, i, j, &lo, no_room)) move_to(c, j, int_target_down(lo, tol));
  } else {
    const auto no_room = [&](double hi) {
      return !(hi > pj + tol) || !(int_target_up(hi, tol) > pj + tol);
    };
    double hi;
    if (int_lock_scan<true>(c, i, j, &hi, no_room)) move_to(c, j, int_target_up(hi, tol));
  }
}

template <bool Up>
[[gnu::noinline]] void int_lock_scan_move(corr &c, int i, int j) {
  int_lock_scan_move_in_line<Up>(c, i, j);
}

// In the last pass most lock moves end before any scan (the column cannot
// move that way, or the pass already knows there is no room): those tests
// are made in line, the scan in a call of its own. The sweeps keep nothing
// and call the whole move, scan in line (sweep_int_lock_move).
[[gnu::always_inline]] inline void int_lock_move(corr &c, int i, int j, double a) {
  const heur_ctx *h = c.h;
  const int d = h->row_sense[i];
  if (!heur_range_may_move(h, j, c.p[j], -(a * d), c.tol)) return;  // a*d > 0 moves down
  if (a * d > 0) {
    if (!int_lock_known_no_room<false>(c, i, j)) int_lock_scan_move<false>(c, i, j);
  } else {
    if (!int_lock_known_no_room<true>(c, i, j)) int_lock_scan_move<true>(c, i, j);
  }
}

[[gnu::noinline]] void sweep_int_lock_move(corr &c, int i, int j, double a) {
  const heur_ctx *h = c.h;
  const int d = h->row_sense[i];
  if (!heur_range_may_move(h, j, c.p[j], -(a * d), c.tol)) return;  // a*d > 0 moves down
  if (a * d > 0)
    int_lock_scan_move_in_line<false>(c, i, j);
  else
    int_lock_scan_move_in_line<true>(c, i, j);
}

// The lock move of a continuous column goes to one end of its range.
void lock_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const int d = h->row_sense[i];
  const double pj = c.p[j];
  if (!((a * d > 0 && h->col_ub[j] - c.tol > pj) || (a * d < 0 && pj > h->col_lb[j] + c.tol)))
    return;
  const double tol = c.tol;
  double end;
  if (a * d > 0) {
    const auto no_room = [&](double lo) { return !(pj - tol > lo); };
    if (scan_end<false>(h, j, c.p, c.s, tol, i, &end, no_room) && !no_room(end)) move_to(c, j, end);
  } else if (a * d < 0) {
    const auto no_room = [&](double hi) { return !(hi > pj + tol); };
    if (scan_end<true>(h, j, c.p, c.s, tol, i, &end, no_room) && !no_room(end)) move_to(c, j, end);
  }
}

// Class move of a continuous column; falls back to the lock move at its bound.
void class_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const double pj = c.p[j], ts = (c.s[i] + a * pj) / a;
  const double t = heur_fmin(heur_fmax(ts, h->col_lb[j]), h->col_ub[j]);
  if (h->col_class[j] == 4 && h->col_ub[j] > pj) {
    if (t > pj) move_to(c, j, t);
  } else if (h->col_class[j] == 3 && pj > h->col_lb[j]) {
    if (t < pj) move_to(c, j, t);
  } else if (lock_covered(h, j)) {
    lock_move(c, i, j, a);
  }
}

void eq_move(corr &c, int i, int j, double a) {
  heur_ctx *h = c.h;
  const bool in = h->col_int_index[j] >= 0;
  const double pj = c.p[j], tol = c.tol, w = a * c.s[i], ts = (c.s[i] + a * pj) / a;
  if (!heur_range_may_move(h, j, pj, w, in ? 1.0 - tol : tol)) return;
  if (w > 0) {
    const auto no_room = [&](double hi) { return !(in ? hi > pj + 1 - tol : hi > pj + tol); };
    double hi;
    if (!scan_end<true>(h, j, c.p, c.s, tol, i, &hi, no_room) || no_room(hi)) return;
    const double v = heur_fmin(ts, hi);
    if (!(v > pj)) return;
    if (!in) return move_to(c, j, v);
    double r = rnd_half(v);
    if (r > v + tol) r -= 1;
    if (r > pj + tol) move_to(c, j, r);
  } else if (w < 0) {
    const auto no_room = [&](double lo) { return !(in ? lo < pj - 1 + tol : lo < pj - tol); };
    double lo;
    if (!scan_end<false>(h, j, c.p, c.s, tol, i, &lo, no_room) || no_room(lo)) return;
    const double v = heur_fmax(ts, lo);
    if (!(v < pj)) return;
    if (!in) return move_to(c, j, v);
    double r = rnd_half(v);
    if (r > pj) r -= 1;
    if (r < lo - tol) r += 1;
    if (r < pj - tol) move_to(c, j, r);
  }
}

// The tests of a row repair on column j's entry, as bits.
enum : unsigned char {
  kLive = 1,         // neither fixed nor nonlinear
  kCont = 2,         // continuous
  kOneDir = 4,       // class 3 or 4
  kCovered = 8,      // lock_covered
  kCoveredBut1 = 16  // lock_covered_but_one
};
[[gnu::always_inline]] inline unsigned char column_kind(const heur_ctx *h, int j) {
  unsigned char k = 0;
  if (!fixed(h, j) && !nonlinear(h, j)) k |= kLive;
  if (h->col_int_index[j] < 0) k |= kCont;
  if (h->col_class[j] == 3 || h->col_class[j] == 4) k |= kOneDir;
  if (lock_covered(h, j)) k |= kCovered;
  if (lock_covered_but_one(h, j)) k |= kCoveredBut1;
  return k;
}

// One phase-1/phase-2 sweep over the violated, unflagged rows.
// kind: the columns' kinds (column_kind).
void sweep(corr &c, bool phase2, const unsigned char *kind) {
  heur_ctx *h = c.h;
  for (int i = 0; i < h->nrows; ++i) {
    if (flagged(h, i) || !violated(h, i, c.s[i], c.tol)) continue;
    const bool eq = h->row_sense[i] == 0;
    if (eq && !phase2) continue;  // the first sweep moves nothing in an equality row
    for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
      const int j = h->row_col[t];
      if (j < 0) continue;
      const unsigned k = kind[j];
      if (!(k & kLive)) continue;
      const double a = h->row_val[t];
      if (eq) {
        if (phase2 && (k & kCoveredBut1)) eq_move(c, i, j, a);
      } else if (k & kCont) {
        if (k & kOneDir)
          class_move(c, i, j, a);
        else if (k & kCovered)
          lock_move(c, i, j, a);
      } else if (phase2 && (k & kCovered)) {
        sweep_int_lock_move(c, i, j, a);
      }
      if (!violated(h, i, c.s[i], c.tol)) break;
    }
  }
}

void count_violated(const corr &c, int *V, int *F) {
  *V = *F = 0;
  for (int i = 0; i < c.h->nrows; ++i)
    if (violated(c.h, i, c.s[i], c.tol)) ++*V, *F += flagged(c.h, i) ? 1 : 0;
}

}  // namespace

void max_min_xj(heur_ctx *h, int j, const double *p, const double *s, double *lo, double *hi,
                double tol, int leave_out, int flag) {
  scan_range(h, j, p, s, tol, leave_out, flag == 0, lo, hi);
}

void update_xj_2(heur_ctx *h, int j, double *p, double *s, double v) {
  const double delta = p[j] - v;
  p[j] = v;
  if (delta == 0.0) return;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i >= 0) s[i] += h->col_val[t] * delta;
  }
}

namespace {

// kind: the columns' kinds when known (column_kind of each), else null.
void make_row_feasible(heur_ctx *h, int i, double *p, double *s, double tol, lock_memo *memo,
                       const unsigned char *kind = nullptr) {
  corr c{h, p, s, tol, memo};
  const bool eq = h->row_sense[i] == 0;
  // The row's slack changes only with a move: whether it is still violated
  // is asked again only after one.
  unsigned seen = c.moved - 1;
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
    if (c.moved != seen) {
      if (!violated(h, i, s[i], tol)) return;
      seen = c.moved;
    }
    const int j = h->row_col[t];
    if (j < 0) continue;
    const unsigned k = kind ? kind[j] : column_kind(h, j);
    if (!(k & kLive)) continue;
    const double a = h->row_val[t];
    if (eq) {
      if (k & kCoveredBut1) eq_move(c, i, j, a);
    } else if (k & kCont) {
      if (k & kOneDir)
        class_move(c, i, j, a);
      else if (k & kCovered)
        lock_move(c, i, j, a);
    } else if (k & kCovered) {
      int_lock_move(c, i, j, a);
    }
  }
}

}  // namespace

void look_make_feas_slack_irow(heur_ctx *h, int i, double *p, double *s, int, double tol) {
  make_row_feasible(h, i, p, s, tol, nullptr);
}

void correct_ints_use_slacks_see_feas(heur_ctx *h, double *p, const double *x, double *s,
                                      double *rec, int *, int L, int, int *count, bool any_left) {
  if (2 * h->ncols >= L) return;
  *count = INT_MAX;
  corr c{h, p, s, std::fmin(std::fmax(h->feas_tol, 1e-5), 0.01)};
  // The column tests of the sweeps and of the last pass, taken once: they
  // read bounds, classes and locks only, which no move changes.
  lock_memo &memo = h->corr_lock_memo;
  memo.kind.resize(static_cast<size_t>(h->ncols));
  for (int j = 0; j < h->ncols; ++j) memo.kind[j] = column_kind(h, j);
  const unsigned char *kind = memo.kind.data();
  int V = 0, F = 0;
  sweep(c, false, kind);
  count_violated(c, &V, &F);
  if (V > 0 && V <= 50) {
    sweep(c, true, kind);
    count_violated(c, &V, &F);
  }
  if (V > 0 && V - F <= 30) heur_correction_flips(h, p, x, s, rec, L, c.tol, V);
  // The last pass counts every row it finds violated, also one its repair
  // then meets: 0 means the point met every row before the pass began.
  int n = 0;
  bool memo_ready = false;
  for (int i = 0; i < h->nrows; ++i) {
    if (!violated(h, i, s[i], c.tol)) continue;
    ++n;
    if (any_left) break;  // the verdict is known; the caller drops the point
    if (!memo_ready) {
      // A finding holds only while the move count stays where it was: one
      // more here leaves every finding of an earlier pass behind.
      const size_t need = 2 * static_cast<size_t>(h->ncols);
      if (memo.at.size() != need || memo.moves > UINT_MAX / 2) {
        memo.at.assign(need, lock_memo::entry{});
        memo.moves = 0;
      }
      ++memo.moves;
      memo_ready = true;
    }
    make_row_feasible(h, i, p, s, c.tol, &memo, kind);
  }
  *count = n;
}
