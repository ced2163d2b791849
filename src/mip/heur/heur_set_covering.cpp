// Set-covering rounding: turns a fractional point of a covering model into a
// cover and improves it. Columns that already cover a listed row are snapped
// to one; the rest of the rows are covered greedily (the row with the fewest
// candidates first, the candidate covering most uncovered rows); every other
// free column nearer one than zero in its orientation is taken over;
// redundant columns are dropped; then up to ten rounds of exchanges bring one
// column in and take at least two out (one pass at most takes one or more
// out). The point goes through the acceptance step shared with the
// set-partitioning rounding.
//
// Marks: int_work per column (the phase's meaning is given at each step),
// int_work2 per row (from the coverage step on, the number of selected
// columns covering it). Both are zero again on every return. Lists: the
// listed rows as doubles behind the work slacks, the items and snapped
// columns as (column, count) int pairs in iwork followed by the exchange
// candidates, the selected columns as doubles behind 2 (ncols + nrows) values
// of dwork, followed by the exchange work list (one packed pair record per
// double). Every list is cut at the room its area has left.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxListChanged = 100;   // cover phase limit with changed right-hand sides
constexpr int kMaxList = 1000;         // cover phase limit otherwise
constexpr int kMaxRounds = 10;         // exchange rounds
constexpr unsigned kPassedRow = 10;    // row class that no coverage count looks at
constexpr double kHalf = 0.5;          // snap threshold of the orientation

struct cov {
  heur_ctx *h;
  const double *x;
  double *p;
  double tol;
  int *cm;            // column marks (int_work)
  int *rm;            // row marks (int_work2)
  double *rows;       // listed rows
  int nrows_list = 0;
  int *items = nullptr;         // (column, count) pairs in iwork
  int nitems = 0, nsnap = 0, item_cap = 0;
  double *sel = nullptr;        // selected columns
  int nsel = 0, sel_cap = 0;
  double *work = nullptr;       // exchange work list (packed pairs)
  int work_cap = 0;
  double c0 = 0.0;
};

bool free_col(const heur_ctx *h, int j) { return h->col_lb[j] != h->col_ub[j]; }
double adj_cost(const heur_ctx *h, int j) {
  return h->col_class[j] == 3 ? -h->cost[j] : h->cost[j];
}
bool cover_row(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return c == 4 || c == 22;
}
bool counted_row(const heur_ctx *h, int i) { return i >= 0 && heur_row_class(h, i) != kPassedRow; }
int sel_col(const cov &c, int k) { return static_cast<int>(c.sel[k]); }
int item_col(const cov &c, int k) { return c.items[2 * k]; }
int &item_count(cov &c, int k) { return c.items[2 * k + 1]; }


// Value of column j at "one" (on) or "zero": the upper or the lower end of
// its box (a two-valued column need not sit in [0, 1]); class 3 columns are
// complemented.
double end_value(const heur_ctx *h, int j, bool on) {
  const bool comp = h->col_class[j] == 3;
  return on != comp ? h->col_ub[j] : h->col_lb[j];
}

int rows_with_mark(const cov &c, int j, int mark) {
  int n = 0;
  heur_for_col_rows(c.h, j, [&](int i) { n += counted_row(c.h, i) && c.rm[i] == mark ? 1 : 0; });
  return n;
}
void add_coverage(cov &c, int j, int d) {
  heur_for_col_rows(c.h, j, [&](int i) {
    if (counted_row(c.h, i)) c.rm[i] += d;
  });
}
bool has_unique_row(const cov &c, int j) { return rows_with_mark(c, j, 1) > 0; }

void clear_rows(cov &c) {
  for (int k = 0; k < c.nrows_list; ++k) c.rm[static_cast<int>(c.rows[k])] = 0;
}
void clear_all(cov &c, int nlist, const int *list) {
  for (int k = 0; k < c.nitems + c.nsnap; ++k) c.cm[item_col(c, k)] = 0;
  for (int k = 0; k < c.nsel; ++k) c.cm[sel_col(c, k)] = 0;
  for (int k = 0; k < nlist; ++k) c.cm[list[k]] = 0;
  clear_rows(c);
}

// Steps 4 and 5: listed cover rows of the list columns, less the covered ones.
void list_rows(cov &c, int nlist, const int *list) {
  heur_ctx *h = c.h;
  for (int k = 0; k < nlist; ++k) {
    const int j = list[k];
    if (!heur_in_block(h, j)) continue;
    c.cm[j] = -1;
    heur_for_col_rows(h, j, [&](int i) {
      if (!cover_row(h, i) || c.rm[i] != 0) return;
      c.rows[c.nrows_list++] = i;
      c.rm[i] = c.nrows_list;
    });
  }
  const double t = 1 - std::fmax(std::fmin(0.5, 10 * h->int_tol), std::fmax(h->feas_tol, 1e-6));
  int kept = 0;
  for (int k = 0; k < c.nrows_list; ++k) {
    const int i = static_cast<int>(c.rows[k]);
    bool covered = false;
    for (int q = h->row_start[i]; q < h->row_start[i + 1] && !covered; ++q) {
      const int j = h->row_col[q];
      if (j < 0 || !free_col(h, j) || c.cm[j] < 0) continue;
      const double up = c.p[j] - h->col_lb[j];  // the distance from the box's lower end
      if (h->col_class[j] == 4 && up >= t) c.p[j] = h->col_ub[j], covered = true;
      if (h->col_class[j] == 3 && up <= 1 - t) c.p[j] = h->col_lb[j], covered = true;
    }
    if (covered) {
      c.rm[i] = 0;
    } else {
      c.rows[kept++] = i;
      c.rm[i] = kept;
    }
  }
  c.nrows_list = kept;
}

void add_item(cov &c, int j) {
  if (c.nitems >= c.item_cap) return;
  c.items[2 * c.nitems] = j;
  c.items[2 * c.nitems + 1] = 0;
  ++c.nitems;
  c.cm[j] = 1;
}

// Steps 6 and 7: items with their counts of uncovered rows.
void build_items(cov &c, int nlist, const int *list) {
  heur_ctx *h = c.h;
  for (int k = 0; k < c.nrows_list; ++k)
    heur_for_row_cols(h, static_cast<int>(c.rows[k]), [&](int j) {
      if (free_col(h, j) && c.cm[j] >= 0 && c.cm[j] != 1 &&
          std::fabs(adj_cost(h, j) - c.c0) <= h->zero_tol)
        add_item(c, j);
    });
  for (int k = 0; k < nlist; ++k)
    if (heur_in_block(h, list[k]) && c.cm[list[k]] == -1) add_item(c, list[k]);
  for (int k = 0; k < c.nrows_list; ++k) c.rm[static_cast<int>(c.rows[k])] = 1;
  for (int k = 0; k < c.nitems; ++k) {
    int n = 0;
    heur_for_col_rows(h, item_col(c, k), [&](int i) {
      if (c.rm[i] > 0) ++n, ++c.rm[i];
    });
    item_count(c, k) = n;
  }
  for (int k = 0; k < c.nitems; ++k) c.cm[item_col(c, k)] = k + 1;
}

void add_selected(cov &c, int j) {
  if (c.nsel < c.sel_cap) c.sel[c.nsel++] = j;
}

// Step 8.2: the item of row i with the largest count, or -1.
int best_item(const cov &c, int i) {
  const heur_ctx *h = c.h;
  int best = -1, cnt = 0;
  heur_for_row_cols(h, i, [&](int j) {
    if (!free_col(h, j) || c.cm[j] <= 0) return;
    const int n = c.items[2 * (c.cm[j] - 1) + 1];
    if (best < 0 || n > cnt || (n == cnt && c.x[j] > c.x[best] + c.tol)) best = j, cnt = n;
  });
  return best >= 0 && cnt > 0 ? best : -1;
}

// Step 8: greedy cover; returns the number of columns it chose.
int greedy_cover(cov &c) {
  heur_ctx *h = c.h;
  int chosen = 0;
  for (;;) {
    int row = -1;
    for (int k = 0; k < c.nrows_list; ++k) {
      const int i = static_cast<int>(c.rows[k]);
      if (c.rm[i] >= 0 && (row < 0 || c.rm[i] < c.rm[row])) row = i;
    }
    if (row < 0) break;
    const int e = best_item(c, row);
    if (e < 0 || c.nsel >= c.sel_cap) break;
    add_selected(c, e);
    ++chosen;
    c.cm[e] = -2;
    heur_for_col_rows(h, e, [&](int i) {
      if (!counted_row(h, i) || c.rm[i] <= 0) return;
      c.rm[i] = -1;
      heur_for_row_cols(h, i, [&](int j) {
        if (j == e || !free_col(h, j) || c.cm[j] <= 0) return;
        int &n = c.items[2 * (c.cm[j] - 1) + 1];
        if (--n <= 0) c.cm[j] = -1;
      });
    });
  }
  return chosen;
}

// Steps 9 and 10: coverage counts and the snap of the other free columns.
void coverage_and_snap(cov &c) {
  heur_ctx *h = c.h;
  for (int k = 0; k < c.nitems; ++k) c.cm[item_col(c, k)] = 0;
  clear_rows(c);
  for (int k = 0; k < c.nsel; ++k) add_coverage(c, sel_col(c, k), 1);
  for (int k = 0; k < c.nitems; ++k) c.cm[item_col(c, k)] = 1;
  for (int j = 0; j < h->ncols; ++j) {
    if (c.cm[j] != 0 || !free_col(h, j)) continue;
    const int cl = h->col_class[j];
    if (!((cl == 4 && c.p[j] > kHalf) || (cl == 3 && c.p[j] < kHalf))) continue;
    if (c.nsel >= c.sel_cap || c.nitems + c.nsnap >= c.item_cap) break;
    c.p[j] = cl == 4 ? 1.0 : 0.0;
    add_selected(c, j);
    c.cm[j] = c.nsel;
    c.items[2 * (c.nitems + c.nsnap)] = j;
    c.items[2 * (c.nitems + c.nsnap) + 1] = 0;
    ++c.nsnap;
    add_coverage(c, j, 1);
  }
  for (int k = 0; k < c.nitems; ++k) c.cm[item_col(c, k)] = 0;
}

void drop(cov &c, int j) {
  c.cm[j] = -1;
  add_coverage(c, j, -1);
}

// Steps 11 to 13: drop redundant snapped columns, fewest entries first.
void drop_redundant(cov &c) {
  heur_ctx *h = c.h;
  int *snap = c.items + 2 * c.nitems;
  for (int k = 0; k < c.nsnap; ++k) {
    int n = 0;
    heur_for_col_rows(h, snap[2 * k],
                      [&](int i) { n += counted_row(h, i) && c.rm[i] <= 1 ? 1 : 0; });
    snap[2 * k + 1] = n;
  }
  if (c.nsnap >= 2) std::qsort(snap, static_cast<size_t>(c.nsnap), 2 * sizeof(int), compare_int2);
  int run = 0;
  while (run < c.nsnap && snap[2 * run + 1] == snap[1]) ++run;
  if (c.nsnap > 0 && snap[1] == 0) {
    for (int done = 0; done < run; ++done) {
      int pick = -1;
      for (int k = done; k < run; ++k) {
        const int j = snap[2 * k];
        if (c.cm[j] >= 0 && (pick < 0 || heur_col_len(h, j) < heur_col_len(h, snap[2 * pick])))
          pick = k;
      }
      if (pick < 0) break;
      std::swap(snap[2 * pick], snap[2 * done]);
      std::swap(snap[2 * pick + 1], snap[2 * done + 1]);
      if (!has_unique_row(c, snap[2 * done])) drop(c, snap[2 * done]);
    }
  }
  for (int k = 0; k < c.nsel; ++k)
    if (c.cm[sel_col(c, k)] >= 0) c.cm[sel_col(c, k)] = 1;
}

// Step 14: exchange candidates as (column, -freed) pairs behind the snapped
// columns; returns their number.
int exchange_candidates(cov &c, int *cand, int cap) {
  heur_ctx *h = c.h;
  int n = 0;
  for (int j = 0; j < h->ncols && n < cap; ++j) {
    // A candidate is set to one at the hand-over, so it must be free and
    // of the block being rounded.
    if (c.cm[j] != 0 || heur_col_len(h, j) == 0 || !free_col(h, j) || !heur_in_block(h, j))
      continue;
    const int a = rows_with_mark(c, j, 1), len = heur_col_len(h, j);
    if (!(len > 2 * a ? a > 3 : a > 1)) continue;
    add_coverage(c, j, 1);
    int b = 0;
    for (int k = 0; k < c.nsel; ++k) {
      const int q = sel_col(c, k);
      if (c.cm[q] >= 0 && !has_unique_row(c, q)) ++b;
    }
    add_coverage(c, j, -1);
    if (b > 1) cand[2 * n] = j, cand[2 * n + 1] = -b, ++n;
  }
  if (n >= 2) std::qsort(cand, static_cast<size_t>(n), 2 * sizeof(int), compare_int2);
  return n;
}

void put_work(cov &c, int k, int col, int num) {
  const heur_pair_i r{col, num};
  std::memcpy(c.work + k, &r, sizeof r);
}
heur_pair_i get_work(const cov &c, int k) {
  heur_pair_i r;
  std::memcpy(&r, c.work + k, sizeof r);
  return r;
}

// Lists the selected columns (not dropped) left without a unique row, with
// their rows of coverage 2; `below` > 0 keeps only those with fewer.
int redundant_list(cov &c, int below) {
  int n = 0;
  for (int k = 0; k < c.nsel && n < c.work_cap; ++k) {
    const int q = sel_col(c, k);
    if (c.cm[q] < 0 || has_unique_row(c, q)) continue;
    const int two = rows_with_mark(c, q, 2);
    if (below > 0 && two >= below) continue;
    put_work(c, n++, q, two);
  }
  return n;
}

// Moves the unprocessed entry with the smallest number to position `done`.
int take_smallest(cov &c, int done, int n) {
  int pick = done;
  for (int k = done + 1; k < n; ++k)
    if (get_work(c, k).key < get_work(c, pick).key) pick = k;
  const heur_pair_i a = get_work(c, pick), b = get_work(c, done);
  put_work(c, done, a.col, a.key);
  put_work(c, pick, b.col, b.key);
  return a.col;
}

void undo_drops(cov &c, int ndropped) {
  for (int k = 0; k < ndropped; ++k) {
    const int q = get_work(c, k).col;
    c.cm[q] = 1;
    add_coverage(c, q, 1);
  }
}

// Pass A for candidate j: true when it entered and freed two or more.
bool pass_a(cov &c, int j) {
  if (rows_with_mark(c, j, 1) <= 1 || c.nsel >= c.sel_cap) return false;
  add_coverage(c, j, 1);
  const int n = redundant_list(c, 0);
  int dropped = 0;
  for (int k = 0; n >= 2 && k < n; ++k) {
    const int q = take_smallest(c, k, n);
    if (has_unique_row(c, q)) continue;
    drop(c, q);
    // Keep the dropped ones at the front so a refusal can restore them.
    const heur_pair_i a = get_work(c, k), b = get_work(c, dropped);
    put_work(c, dropped, a.col, a.key), put_work(c, k, b.col, b.key);
    ++dropped;
  }
  if (dropped >= 2) {
    add_selected(c, j);
    c.cm[j] = 1;
    return true;
  }
  undo_drops(c, dropped);
  add_coverage(c, j, -1);
  return false;
}

// Pass B for candidate j: true when it entered and freed at least one.
bool pass_b(cov &c, int j) {
  if (rows_with_mark(c, j, 1) <= 1 || c.nsel >= c.sel_cap) return false;
  add_coverage(c, j, 1);
  int d = rows_with_mark(c, j, 2);
  const int n = redundant_list(c, d);
  int dropped = 0;
  for (int k = 0; k < n && d >= 2; ++k) {
    const int q = take_smallest(c, k, n);
    const int two = rows_with_mark(c, q, 2);
    if (has_unique_row(c, q) || two >= d) continue;
    drop(c, q);
    d -= two;
    ++dropped;
  }
  if (dropped > 0) {
    add_selected(c, j);
    c.cm[j] = 1;
    return true;
  }
  add_coverage(c, j, -1);
  return false;
}

// Steps 14 to 18; returns the number of columns the exchanges added.
int exchanges(cov &c) {
  int added = 0;
  bool b_spent = false;
  int *cand = c.items + 2 * (c.nitems + c.nsnap);
  const int cap = c.item_cap - c.nitems - c.nsnap;
  for (int round = 0; round < kMaxRounds; ++round) {
    const int n = exchange_candidates(c, cand, cap);
    if (n == 0) break;
    bool accepted = false;
    for (int k = 0; k < n; ++k)
      if (pass_a(c, cand[2 * k])) accepted = true, ++added;
    if (accepted) continue;
    if (b_spent) break;
    b_spent = true;
    for (int k = 0; k < n; ++k)
      if (pass_b(c, cand[2 * k])) accepted = true, ++added;
    if (!accepted) break;
    for (int k = 0; k < c.nsel; ++k) {
      const int q = sel_col(c, k);
      if (c.cm[q] >= 0 && !has_unique_row(c, q)) drop(c, q);
    }
  }
  return added;
}

// Step 20: the cover as a point, through the shared acceptance step.
void hand_over(cov &c, double obj, double *s, int *found, int *ret) {
  heur_ctx *h = c.h;
  double o = obj;
  for (int k = 0; k < c.nitems + c.nsnap; ++k) {
    const int j = item_col(c, k);
    const double v = end_value(h, j, false);
    if (c.p[j] != v) update_xj(j, h, c.p, s, &o, v);
  }
  for (int k = 0; k < c.nsel; ++k) {
    const int j = sel_col(c, k);
    if (c.cm[j] < 0) continue;
    const double v = end_value(h, j, true);
    if (c.p[j] != v) update_xj(j, h, c.p, s, &o, v);
  }
  heur_set_accept(h, c.p, s, o, c.tol, found, ret);
}

}  // namespace

int setcov_round_heu(heur_ctx *h, const double *x, int nlist, double obj, double tol,
                     const int *list, int *found, int *iwork, double *dwork, int iwork_len,
                     int dwork_len) {
  const int n = h->ncols, m = h->nrows;
  if (dwork_len < nlist + 2 * m + n || iwork_len < 3 * h->nint) return 0;
  if (nlist > 0 && !list) return 0;
  cov c{h, x, dwork, tol, h->int_work, h->int_work2, dwork + n + m};
  std::memcpy(dwork, x, sizeof(double) * static_cast<size_t>(n));
  c.c0 = n > 0 ? adj_cost(h, nlist > 0 ? list[0] : 0) : 0.0;
  for (int k = 0; k < nlist; ++k)
    if (heur_in_block(h, list[k]) && std::fabs(adj_cost(h, list[k]) - c.c0) > h->zero_tol) return 0;
  c.items = iwork, c.item_cap = iwork_len / 2;
  list_rows(c, nlist, list);
  const int room = dwork_len - 2 * (n + m);
  const bool cover = nlist <= (h->rhs_changed ? kMaxListChanged : kMaxList) &&
                     dwork_len - m - n >= m + n + h->nint;
  int ret = 0;
  if (cover) {
    c.sel = dwork + 2 * (n + m), c.sel_cap = room - room / 2;
    c.work = c.sel + c.sel_cap, c.work_cap = room / 2;
    build_items(c, nlist, list);
    const int chosen = greedy_cover(c);
    coverage_and_snap(c);
    drop_redundant(c);
    const int added = exchanges(c);
    for (int i = 0; i < m; ++i) c.rm[i] = 0;
    if (chosen > 0 || added > 0) {
      hand_over(c, obj, dwork + n, found, &ret);
      std::memcpy(dwork, x, sizeof(double) * static_cast<size_t>(n));
    }
  }
  clear_all(c, nlist, list);
  return ret;
}
