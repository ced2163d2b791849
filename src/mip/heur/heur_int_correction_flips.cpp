// The 0/1 stage of the integer correction by slacks: equality moves and lock
// moves along the violated rows collect the 0/1 columns of those rows as
// candidates (with the number of violated rows each sits in and its
// distance from the relaxation point), and the candidates are flipped in
// that order when a flip leaves no row violated that was not violated and
// improved (first round) or at least lowers the number of violated rows
// (second round). A candidate whose flip would break exactly one other row
// first tries a single-violation repair of that row. Candidate records are
// triples in the caller's double area, read through memcpy; the marks live
// in int_work and are cleared at the end of each round.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "mip/heur/heur.h"

namespace {

struct flips {
  heur_ctx *h;
  double *p;
  double *s;
  const double *x;
  double tol;
  char *rec;  // triple records
  int nrec;
  int cap;
  int S;      // running count of violated rows
  // Per row: its sense, or -2 where the row is free or flagged (a sense no
  // violation test holds for), so that the scans read one byte per row.
  std::vector<signed char> &kind;
  // The same tests as the bounds a slack must keep within: row i is
  // violated at slack s when s < lo[i] or s > hi[i] (-tol and tol for an
  // equality, one side infinite for an inequality, both for a row of kind
  // -2), the very answers of violated_sense.
  std::vector<double> &lo, &hi;
  // The record scans' memory of rejected flips: each move inside the scans
  // stamps the rows of the moved column with a new version; a record whose
  // rejection saw version seen[r] and whose rows carry no later stamp would
  // be rejected again (its column and all its slacks are as they were).
  unsigned &ver;
  std::vector<unsigned> &stamp;  // [nrows]
  std::vector<unsigned> &seen;   // [records]; 0 none
  // For a first-round rejection the count cut short: two rows of the column
  // the flip would leave violated, one of them without improving it. While
  // neither moves the rejection holds whatever the column's other rows do,
  // so the record needs no look at them; -1 where there is no such pair.
  std::vector<std::pair<int, int>> &wit;  // [records]
};

// update_xj_2 for a move inside the record scans.
void move(flips &f, int j, double v) {
  heur_ctx *h = f.h;
  update_xj_2(h, j, f.p, f.s, v);
  const unsigned ver = ++f.ver;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] >= 0) f.stamp[h->col_row[t]] = ver;
}

// True when neither row of witness w has moved since version v.
bool witness_holds(const flips &f, const std::pair<int, int> &w, unsigned v) {
  return w.first >= 0 && f.stamp[w.first] <= v && f.stamp[w.second] <= v;
}

// True when no row of column q has moved since version v.
bool rows_unchanged(const flips &f, int q, unsigned v) {
  const heur_ctx *h = f.h;
  const int b = h->col_start[q], e = b + heur_col_len(h, q);
  const unsigned *stamp = f.stamp.data();
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i >= 0 && stamp[i] > v) return false;
  }
  return true;
}

// Violation of a row of sense d (0 'E', 1 'G', -1 'L', -2 free) at slack s.
bool violated_sense(int d, double s, double tol) {
  if (d == 0) return std::fabs(s) > tol;
  if (d == 1) return s < -tol;
  if (d == -1) return s > tol;
  return false;
}
bool violated(const heur_ctx *h, int i, double s, double tol) {
  return violated_sense(h->row_sense[i], s, tol);
}
bool flagged(const heur_ctx *h, int i) { return (h->row_flags[i] & 0x2200) != 0; }
bool zero_one(const heur_ctx *h, int j) {
  return h->col_int_index[j] >= 0 && h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0;
}
int nent(const heur_ctx *h, int j) { return heur_col_len(h, j); }

heur_triple get(const flips &f, int q) {
  heur_triple t;
  std::memcpy(&t, f.rec + q * sizeof(heur_triple), sizeof t);
  return t;
}
void put(flips &f, int q, const heur_triple &t) {
  std::memcpy(f.rec + q * sizeof(heur_triple), &t, sizeof t);
}

// Range moves of the row scan (the same rules as the correction's own).
void range_move(flips &f, int i, int j, double a, bool eq) {
  heur_ctx *h = f.h;
  const double pj = f.p[j], tol = f.tol;
  const bool in = h->col_int_index[j] >= 0;
  // Skip the range scan where the column's bounds already rule out a move.
  const double dir = eq ? a * f.s[i] : -(a * h->row_sense[i]);
  if (!heur_range_may_move(h, j, pj, dir, eq && in ? 1.0 - tol : tol)) return;
  double lo, hi;
  max_min_xj(h, j, f.p, f.s, &lo, &hi, f.tol, i, 0);
  if (eq) {
    const double w = a * f.s[i], ts = (f.s[i] + a * pj) / a;
    if (w > 0 && (in ? hi > pj + 1 - tol : hi > pj + tol)) {
      const double v = std::fmin(ts, hi);
      if (!(v > pj)) return;
      double r = in ? std::trunc(v + 0.5) : v;
      if (in && r > v + tol) r -= 1;
      if (!in || r > pj + tol) update_xj_2(h, j, f.p, f.s, r);
    } else if (w < 0 && (in ? lo < pj - 1 + tol : lo < pj - tol)) {
      const double v = std::fmax(ts, lo);
      if (!(v < pj)) return;
      double r = in ? std::trunc(v + 0.5) : v;
      if (in && r > pj) r -= 1;
      if (in && r < lo - tol) r += 1;
      if (!in || r < pj - tol) update_xj_2(h, j, f.p, f.s, r);
    }
    return;
  }
  const int d = h->row_sense[i];
  if (in) {
    if (a * d > 0 && pj - tol > lo) {
      double r = std::trunc(lo + 0.5);
      if (lo - tol > r) r += 1;
      if (pj - tol > r) update_xj_2(h, j, f.p, f.s, r);
    } else if (a * d < 0 && hi > pj + tol) {
      double r = std::trunc(hi + 0.5);
      if (r > hi + tol) r -= 1;
      if (r > pj + tol) update_xj_2(h, j, f.p, f.s, r);
    }
    return;
  }
  if (a * d > 0 && h->col_ub[j] - tol > pj && pj - tol > lo) update_xj_2(h, j, f.p, f.s, lo);
  else if (a * d < 0 && pj > h->col_lb[j] + tol && hi > pj + tol) update_xj_2(h, j, f.p, f.s, hi);
}

void add_candidate(flips &f, int j) {
  int *mark = f.h->int_work;
  if (mark[j] > 0) {
    heur_triple t = get(f, mark[j] - 1);
    ++t.key2;
    put(f, mark[j] - 1, t);
    return;
  }
  if (mark[j] != 0 || f.nrec >= f.cap) return;
  double fr = std::fabs(f.x[j] - f.p[j]);
  if (fr > 0.5) fr = 1 - fr;
  put(f, f.nrec, heur_triple{j, 1, static_cast<float>(fr)});
  mark[j] = ++f.nrec;
}

// Step 4a: the row scan.
void row_scan(flips &f) {
  heur_ctx *h = f.h;
  const signed char *kind = f.kind.data();
  for (int i = 0; i < h->nrows; ++i) {
    if (!violated_sense(kind[i], f.s[i], f.tol)) continue;
    const bool eq = h->row_sense[i] == 0;
    for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
      const int j = h->row_col[t];
      if (j < 0 || (h->col_flags[j] & 0x10)) continue;
      const double a = h->row_val[t];
      const bool fx = h->col_lb[j] == h->col_ub[j];
      const int cover = h->col_down_locks[j] + h->col_up_locks[j];
      if (eq && !fx && nent(h, j) == cover + 1) {
        range_move(f, i, j, a, true);
        if (!violated(h, i, f.s[i], f.tol)) break;
      }
      if (zero_one(h, j)) {
        if (!fx) add_candidate(f, j);
      } else if (nent(h, j) == cover && !fx) {
        range_move(f, i, j, a, false);
      }
    }
    if (!violated(h, i, f.s[i], f.tol)) --f.S;
  }
}

// Single-violation repair of row o for candidate q; true on success.
bool single_repair(flips &f, int q, int o) {
  heur_ctx *h = f.h;
  const double pq = f.p[q];
  move(f, q, 1 - pq);
  bool ok = false;
  const int dir_o = h->row_sense[o];  // read once: the row scan below is the hot loop
  for (int t = h->row_start[o]; t < h->row_start[o + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0 || (h->col_flags[k] & 0x10)) continue;
    const double a = h->row_val[t], pk = f.p[k];
    if (h->col_int_index[k] < 0 && h->col_lb[k] != h->col_ub[k]) {
      const double w = a * f.s[o], tt = (f.s[o] + a * pk) / a;
      if (!heur_range_may_move(h, k, pk, w, f.tol)) continue;
      double lo, hi;
      max_min_xj(h, k, f.p, f.s, &lo, &hi, f.tol, o, 0);
      bool moved = false;
      if (w > 0 && hi > pk + f.tol) {
        const double v = std::fmin(tt, hi);
        if (v > pk && tt <= hi) move(f, k, v), moved = true;
      } else if (w < 0 && lo < pk - f.tol) {
        const double v = std::fmax(tt, lo);
        if (v < pk && tt >= lo) move(f, k, v), moved = true;
      }
      if (moved && std::fabs(f.s[o]) <= f.tol) {
        ok = true;
        break;
      }
    } else if (k != q && !violated_sense(dir_o, a * (pk - (1 - pk)) + f.s[o], f.tol) &&
               zero_one(h, k) && h->col_lb[k] != h->col_ub[k]) {
      // The cheap test on row o comes first: most flips of a dense row fail it.
      const double fl = pk - (1 - pk);
      bool all = true;
      const int b = h->col_start[k], e = b + nent(h, k);
      for (int u = b; u < e && all; ++u) {
        const int i = h->col_row[u];
        if (i < 0) continue;
        all = !violated_sense(f.kind[i], h->col_val[u] * fl + f.s[i], f.tol);
      }
      if (all) move(f, k, 1 - pk), ok = true;
    }
  }
  move(f, q, pq);
  return ok;
}

// What flipping q would do to its rows: J rows violated now, N violated
// after, G of those N violated now and improved; o the last of the N.
struct flip_counts {
  int J = 0, N = 0, G = 0, o = -1;
  int o1 = -1;  // the first of the N rows, where the count was cut short
};

// In the first round the count stops at the second row the flip would leave
// violated without improving one: N - G never falls, so neither N == G nor
// the single-violation repair (N == 1) can follow, and evaluate_flip turns
// the flip down whatever the remaining rows hold.
__attribute__((always_inline)) inline flip_counts count_flip(const flips &f, int q, int round) {
  const heur_ctx *h = f.h;
  int J = 0, N = 0, G = 0, o = -1, o1 = -1;
  const double d = f.p[q] - (1 - f.p[q]);
  const int b = h->col_start[q], e = b + nent(h, q);
  const int *col_row = h->col_row;
  const double *col_val = h->col_val, *s = f.s;
  const double *lo = f.lo.data(), *hi = f.hi.data();
  for (int u = b; u < e; ++u) {
    const int i = col_row[u];
    if (i < 0) continue;
    const double si = s[i], n = col_val[u] * d + si, l = lo[i], g = hi[i];
    const bool now = si < l || si > g;
    J += now;
    if (n < l || n > g) {
      if (N == 0) o1 = i;
      ++N, o = i;
      if (now && std::fabs(n) < std::fabs(si)) ++G;
      if (round == 1 && N >= 2 && N > G) return flip_counts{J, N, G, o, o1};
    }
  }
  return flip_counts{J, N, G, o, -1};
}

// The witness pair of counts c (see flips::wit).
std::pair<int, int> witness(const flip_counts &c) { return {c.o1, c.o}; }

// Whether counts c lead evaluate_flip to the single-violation repair.
bool tries_repair(const flip_counts &c) { return c.N == 1 && c.J >= 2 && c.G == 0; }

// Whether evaluate_flip rejects a record with counts c without the repair,
// so without moving anything.
bool rejects_untouched(const flip_counts &c, int round) {
  if (tries_repair(c)) return false;
  if (c.J == 0) return true;
  if (c.N == 0 || c.N == c.G) return false;
  return c.N >= c.J || round == 1;
}

// Step 4c for one record: 1 when q was flipped.
// *pure: a rejection that did not try the single-violation repair (and so
// read only column q and the slacks of its rows).
int evaluate_flip(flips &f, int q, int round, bool *pure, flip_counts *counts) {
  heur_ctx *h = f.h;
  const flip_counts c = *counts = count_flip(f, q, round);
  int J = c.J, N = c.N, G = c.G;
  const int o = c.o;
  *pure = !tries_repair(c);
  if (!*pure && single_repair(f, q, o)) N = G = 0;
  if (J == 0) return 0;
  if (N == 0 || N == G) {
    move(f, q, 1 - f.p[q]);
    h->int_work[q] = -h->int_work[q];
    f.S += G - J;
    return 1;
  }
  if (N >= J || round == 1) return 0;
  move(f, q, 1 - f.p[q]);
  f.S += N - J;
  return 1;
}

// The records by falling count of violated rows, then by falling distance
// (compare_si_sort); records that compare equal keep their order, as the
// library's merge sort keeps them. A record without a distance (not a
// number) compares equal to every other, which no strict order can mirror:
// such a list goes through the library sort itself.
void sort_records(flips &f) {
  std::vector<heur_triple> &r = f.h->corr_flips.sorted;
  r.resize(static_cast<size_t>(f.nrec));
  std::memcpy(r.data(), f.rec, r.size() * sizeof(heur_triple));
  for (const heur_triple &t : r)
    if (std::isnan(t.key)) {
      std::qsort(f.rec, r.size(), sizeof(heur_triple), compare_si_sort);
      return;
    }
  std::stable_sort(r.begin(), r.end(), [](const heur_triple &a, const heur_triple &b) {
    return a.key2 != b.key2 ? a.key2 > b.key2 : a.key > b.key;
  });
  std::memcpy(f.rec, r.data(), r.size() * sizeof(heur_triple));
}

// Steps 4c and 4d: the record scans of one round (f.seen set up).
void record_scans(flips &f, int round) {
  const int max_scans = 4 * f.nrec + 8;  // every flip lowers the violation; a guard only
  for (int scan = 0; scan < max_scans; ++scan) {
    int nflip = 0;
    bool restart = false, stop = false;
    for (int r = 0; r < f.nrec; ++r) {
      const int q = get(f, r).col;
      if (f.h->int_work[q] <= 0) continue;
      unsigned &seen = f.seen[r];
      std::pair<int, int> &wit = f.wit[r];
      if (seen && (witness_holds(f, wit, seen) || rows_unchanged(f, q, seen))) continue;
      bool pure = false;
      flip_counts c;
      const unsigned v = f.ver;
      if (!evaluate_flip(f, q, round, &pure, &c)) {
        seen = pure ? v : 0;
        wit = witness(c);
        continue;
      }
      seen = 0;
      ++nflip;
      if (f.S <= 0) {
        (f.S < 0 && nflip > 1) ? restart = true : stop = true;
        break;
      }
    }
    if (stop || (!restart && nflip == 0)) return;
  }
}

}  // namespace

void heur_correction_flips(heur_ctx *h, double *p, const double *x, double *s, double *rec, int L,
                           double tol, int V) {
  heur_ctx::flip_scratch &w = h->corr_flips;
  const size_t rows = static_cast<size_t>(h->nrows);
  if (w.stamp.size() != rows || w.ver > 0x7fffffffu) {
    w.stamp.assign(rows, 0);
    w.ver = 0;
  }
  ++w.ver;  // past every stamp left by an earlier call
  flips f{h,    p,     s,       x,      tol,  reinterpret_cast<char *>(rec), 0, 0, V, w.kind, w.lo,
          w.hi, w.ver, w.stamp, w.seen, w.wit};
  const long room = static_cast<long>(L) * static_cast<long>(sizeof(double)) / sizeof(heur_triple);
  f.cap = static_cast<int>(room < h->ncols ? room : h->ncols);
  f.kind.resize(rows);
  f.lo.resize(rows);
  f.hi.resize(rows);
  for (int i = 0; i < h->nrows; ++i) {
    const int d = h->row_sense[i];
    const int k = flagged(h, i) || d < -1 || d > 1 ? -2 : d;
    f.kind[i] = static_cast<signed char>(k);
    f.lo[i] = k == 0 || k == 1 ? -tol : -HUGE_VAL;
    f.hi[i] = k == 0 || k == -1 ? tol : HUGE_VAL;
  }
  for (int round = 1; round <= 2; ++round) {
    f.nrec = 0;
    row_scan(f);
    // A first look at the records in the order the row scan found them:
    // while each is rejected without a move nothing changes, so when all of
    // them are, the sorted scans would reject them all as well and neither
    // the sort nor the scans are needed. Otherwise the ones looked at count
    // as rejected at this version, as the scans' own memory would have it.
    const unsigned v0 = f.ver;
    int r0 = 0;
    w.first_wit.clear();
    for (; r0 < f.nrec; ++r0) {
      const flip_counts c = count_flip(f, get(f, r0).col, round);
      if (!rejects_untouched(c, round)) break;
      w.first_wit.push_back(witness(c));
    }
    if (r0 < f.nrec) {
      if (f.nrec > 1) sort_records(f);
      f.seen.assign(static_cast<size_t>(f.nrec), 0);
      f.wit.assign(static_cast<size_t>(f.nrec), std::pair<int, int>{-1, -1});
      for (int r = 0; r < f.nrec; ++r) {
        const int q = get(f, r).col;
        const int r_found = h->int_work[q] - 1;
        if (r_found < r0) {
          f.seen[static_cast<size_t>(r)] = v0;
          f.wit[static_cast<size_t>(r)] = w.first_wit[static_cast<size_t>(r_found)];
        }
        h->int_work[q] = r + 1;  // marks follow the sort
      }
      record_scans(f, round);
    }
    for (int r = 0; r < f.nrec; ++r) h->int_work[get(f, r).col] = 0;
    if (f.S == 0) return;
  }
}
