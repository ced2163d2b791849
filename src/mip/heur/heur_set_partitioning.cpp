// Set-partitioning rounding: rounds a fractional point of a partitioning
// model. Listed columns are set to one greedily by a net-cost score, the
// other columns of each row they cover go to zero, and rows left uncovered
// are filled with columns that lie wholly in uncovered rows. When every
// fractional column has the same cost, an exchange on their neighbourhood
// comes first: integral columns that block one-row-outside candidates are
// taken out and the neighbourhood is re-packed by a minimum-degree greedy;
// that point is offered on its own. The acceptance step here is shared with
// the set-covering rounding.
//
// A complemented column (class 4) is at "one" when its value is 0; every
// other column when its value is 1. Marks: int_work per column, int_work2
// per row, both zero again on every return. Lists: the listed rows as packed
// (row, value) records behind the work slacks, then the outside rows or the
// greedy scores; the chosen columns of the exchange as doubles behind
// 2 (ncols + nrows) values; candidate and item records as (column, count)
// int pairs at the head of iwork and a plain column list behind them. Every
// list is cut at the room its area has left.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr int kExchangeMin = 2;      // list sizes that run the exchange phase
constexpr int kExchangeMax = 100;
constexpr unsigned kPassedRow = 10;  // row class passed over by the counts
constexpr double kRowListed = 0.5;   // |x_rows| above this lists an untouched GUB row

struct part {
  heur_ctx *h;
  const double *x;
  double *p;
  double tol;
  int *cm, *rm;          // column and row marks
  double *rows;          // listed rows (packed pair_f) then outside rows / scores
  int S = 0;             // listed rows
  int room = 0;          // records behind the work slacks
  int *pairs = nullptr;            // (column, count) records
  int pair_cap = 0;
  int *plain = nullptr;            // plain column list
  int plain_cap = 0;
  double c0 = 0.0;
  bool mixed = false;
};

bool free_col(const heur_ctx *h, int j) { return h->col_lb[j] != h->col_ub[j]; }
bool comp(const heur_ctx *h, int j) { return h->col_class[j] == 4; }
double adj_cost(const heur_ctx *h, int j) { return comp(h, j) ? -h->cost[j] : h->cost[j]; }
double adj_val(const heur_ctx *h, const double *x, int j) { return comp(h, j) ? 1 - x[j] : x[j]; }
bool gub_row(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return c == 3 || c == 15;
}
bool counted(const heur_ctx *h, int i) { return heur_row_class(h, i) != kPassedRow; }
bool same_cost(const part &c, int j) {
  return std::fabs(adj_cost(c.h, j) - c.c0) <= c.h->zero_tol;
}
bool at_one_in_x(const part &c, int j) { return c.x[j] == (comp(c.h, j) ? 0.0 : 1.0); }


heur_pair_f get_rec(const double *a, int k) {
  heur_pair_f r;
  std::memcpy(&r, a + k, sizeof r);
  return r;
}
void put_rec(double *a, int k, int col, float key) {
  const heur_pair_f r{col, key};
  std::memcpy(a + k, &r, sizeof r);
}
int row_at(const part &c, int k) { return get_rec(c.rows, k).col; }

// Sets column j to its "one" or "zero" end; the running objective follows
// (the slacks are computed by the acceptance step).
void set_end(part &c, int j, bool one, double *obj) {
  const double v = one != comp(c.h, j) ? 1.0 : 0.0;
  if (c.p[j] == v) return;
  *obj += c.h->cost[j] * (v - c.p[j]);
  c.p[j] = v;
}

double contribution(const part &c, int j) {
  return c.mixed ? adj_val(c.h, c.x, j) * adj_cost(c.h, j) : adj_cost(c.h, j);
}

// Steps 2 to 5: list marks and the row list with its row values.
void build_rows(part &c, const double *x_rows, int nlist, const int *list) {
  heur_ctx *h = c.h;
  for (int k = 0; k < nlist; ++k)
    if (heur_in_block(h, list[k])) {
      c.cm[list[k]] = 1;
      if (std::fabs(adj_cost(h, list[k]) - c.c0) > h->zero_tol) c.mixed = true;
    }
  for (int k = 0; k < nlist; ++k) {
    const int j = list[k];
    if (!heur_in_block(h, j)) continue;
    c.cm[j] = -1;
    heur_for_col_rows(h, j, [&](int i) {
      if (!gub_row(h, i)) return;
      if (c.rm[i] == 0) {
        if (c.S >= c.room) return;
        put_rec(c.rows, c.S++, i, 0.0f);
        c.rm[i] = c.S;
      }
      heur_pair_f r = get_rec(c.rows, c.rm[i] - 1);
      put_rec(c.rows, c.rm[i] - 1, i, r.key + static_cast<float>(contribution(c, j)));
    });
  }
  if (!x_rows) return;
  for (int i = 0; i < h->nrows && c.S < c.room; ++i)
    if (gub_row(h, i) && c.rm[i] == 0 && std::fabs(x_rows[i]) > kRowListed) {
      put_rec(c.rows, c.S++, i, 0.0f);
      c.rm[i] = c.S;
    }
}

// ---- Exchange phase ---------------------------------------------------------------
struct exch {
  int ncand = 0, ninner = 0;
  int *oneout = nullptr;
  int noneout = 0;
  int *block = nullptr;
  int R = 0;
  double *outside = nullptr;  // outside rows (as doubles)
  int nout = 0, out_cap = 0;
  int nitems = 0;
  double *chosen = nullptr;
  int X = 0, chosen_cap = 0;
};

void count_candidates(part &c, exch &e, int i) {
  heur_ctx *h = c.h;
  heur_for_row_cols(h, i, [&](int k) {
    if (c.cm[k] < 0 || !free_col(h, k) || !same_cost(c, k)) return;
    if (c.cm[k] == 0) {
      if (e.ncand >= c.pair_cap) return;
      c.pairs[2 * e.ncand] = k, c.pairs[2 * e.ncand + 1] = 0, ++e.ncand;
    }
    ++c.cm[k];
  });
}

// Steps 6 and 7: inner columns at the front of the candidates, one-out
// columns in the plain list.
void inner_and_oneout(part &c, exch &e) {
  for (int k = 0; k < c.S; ++k) count_candidates(c, e, row_at(c, k));
  e.oneout = c.plain;
  for (int q = 0; q < e.ncand; ++q) {
    const int k = c.pairs[2 * q], len = heur_col_len(c.h, k);
    if (len == c.cm[k]) {
      c.cm[k] = -1;
      std::swap(c.pairs[2 * q], c.pairs[2 * e.ninner]);
      ++e.ninner;
    } else if (len == c.cm[k] + 1 && e.noneout < c.plain_cap) {
      e.oneout[e.noneout++] = k;
    } else {
      c.cm[k] = 0;
    }
  }
}

void add_outside(exch &e, int *rm, int i, int mark) {
  if (e.nout >= e.out_cap) return;
  e.outside[e.nout++] = i;
  rm[i] = mark;
}

// Steps 8 to 10: outside rows of the one-out columns and their blockers.
void outside_rows(part &c, exch &e) {
  heur_ctx *h = c.h;
  for (int q = 0; q < e.noneout; ++q) {
    const int k = e.oneout[q];
    c.cm[k] = 0;
    heur_for_col_rows(h, k, [&](int i) {
      if (c.rm[i] == 0 && counted(h, i)) add_outside(e, c.rm, i, -(e.nout + 1));
    });
  }
  e.block = e.oneout + e.noneout;
  const int block_cap = c.plain_cap - e.noneout;
  int stayed = 0;
  for (int q = 0; q < e.nout; ++q) {
    const int o = static_cast<int>(e.outside[q]);
    int w = -1;
    heur_for_row_cols(h, o, [&](int j) {
      if (w < 0 && c.cm[j] == 0 && free_col(h, j) && same_cost(c, j) && at_one_in_x(c, j)) w = j;
    });
    bool ok = w >= 0 && e.R < block_cap;
    if (ok) heur_for_col_rows(h, w, [&](int i) { ok = ok && c.rm[i] != 0; });
    if (!ok) {
      c.rm[o] = 0;
      continue;
    }
    c.rm[o] = 1;
    e.outside[stayed++] = o;
    c.cm[w] = -1;
    e.block[e.R++] = w;
  }
  e.nout = stayed;
  if (stayed == 0) return;
  for (int q = 0; q < e.R; ++q)
    heur_for_col_rows(h, e.block[q], [&](int i) {
      if (c.rm[i] == 0 && counted(h, i)) add_outside(e, c.rm, i, 1);
    });
}

// Step 11: further inner columns over the whole region.
void second_candidates(part &c, exch &e) {
  const int first = e.ninner;
  e.ncand = e.ninner;
  for (int k = 0; k < c.S; ++k) count_candidates(c, e, row_at(c, k));
  for (int q = 0; q < e.nout; ++q) count_candidates(c, e, static_cast<int>(e.outside[q]));
  for (int q = first; q < e.ncand; ++q) {
    const int k = c.pairs[2 * q];
    if (heur_col_len(c.h, k) == c.cm[k]) {
      c.cm[k] = -1;
      std::swap(c.pairs[2 * q], c.pairs[2 * e.ninner]);
      ++e.ninner;
    } else {
      c.cm[k] = 0;
    }
  }
}

void add_item(part &c, exch &e, int j) {
  if (e.nitems >= c.pair_cap) return;
  c.pairs[2 * e.nitems] = j, c.pairs[2 * e.nitems + 1] = 0, ++e.nitems;
}

// Marks the unvisited item neighbours of column j (sharing a counted row
// with row mark at least `min_rm`) as visited and counts them; `undo`
// restores the marks instead.
int visit_neighbours(part &c, int j, int min_rm, int lo_mark, bool undo) {
  heur_ctx *h = c.h;
  int n = 0;
  heur_for_col_rows(h, j, [&](int i) {
    if (!counted(h, i) || c.rm[i] < min_rm) return;
    heur_for_row_cols(h, i, [&](int q) {
      if (q == j || !free_col(h, q)) return;
      if (undo) {
        if (c.cm[q] <= -3) c.cm[q] = -c.cm[q] - 2;
      } else if (c.cm[q] >= lo_mark) {
        c.cm[q] = -c.cm[q] - 2;
        ++n;
      }
    });
  });
  return n;
}

// Steps 12 and 13: items with their degrees; item k gets mark k + 1.
void build_items(part &c, exch &e, int nlist, const int *list) {
  e.nitems = e.ninner;
  if (e.nout > 0)
    for (int q = 0; q < e.R; ++q) add_item(c, e, e.block[q]);
  for (int k = 0; k < nlist; ++k)
    if (heur_in_block(c.h, list[k])) add_item(c, e, list[k]);
  for (int q = 0; q < e.nitems; ++q) c.cm[c.pairs[2 * q]] = 1;
  for (int q = 0; q < e.nitems; ++q) {
    const int j = c.pairs[2 * q];
    c.pairs[2 * q + 1] = visit_neighbours(c, j, INT32_MIN, 1, false);
    visit_neighbours(c, j, INT32_MIN, 1, true);
  }
  for (int q = 0; q < e.nitems; ++q) c.cm[c.pairs[2 * q]] = q + 1;
}

// Step 14 choice: smallest degree, later ties only when clearly larger in x.
int min_degree_item(const part &c, const exch &e) {
  int best = -1;
  for (int q = 0; q < e.nitems; ++q) {
    const int j = c.pairs[2 * q];
    if (c.cm[j] <= 0) continue;
    if (best < 0 || c.pairs[2 * q + 1] < c.pairs[2 * best + 1] ||
        (c.pairs[2 * q + 1] == c.pairs[2 * best + 1] && c.x[j] > c.x[c.pairs[2 * best]] + c.tol))
      best = q;
  }
  return best;
}

// Lowers the degree of every unvisited item neighbour of eliminated e once.
void lower_degrees(part &c, int e) {
  heur_ctx *h = c.h;
  heur_for_col_rows(h, e, [&](int i) {
    if (!counted(h, i) || c.rm[i] < 0) return;
    heur_for_row_cols(h, i, [&](int q) {
      if (q == e || !free_col(h, q) || c.cm[q] < 1) return;
      --c.pairs[2 * (c.cm[q] - 1) + 1];
      c.cm[q] = -c.cm[q] - 2;
    });
  });
  visit_neighbours(c, e, 0, 1, true);
}

// Step 14: minimum-degree packing into the chosen list.
void pack(part &c, exch &e) {
  heur_ctx *h = c.h;
  for (;;) {
    const int q = min_degree_item(c, e);
    if (q < 0 || e.X >= e.chosen_cap) break;
    const int E = c.pairs[2 * q];
    c.cm[E] = -2;
    e.chosen[e.X++] = E;
    int *elim = c.plain + e.noneout + e.R;
    const int elim_cap = c.plain_cap - e.noneout - e.R;
    int nel = 0;
    heur_for_col_rows(h, E, [&](int i) {
      if (!counted(h, i)) return;
      c.rm[i] = -1;
      heur_for_row_cols(h, i, [&](int k) {
        if (k == E || !free_col(h, k) || c.cm[k] < 1) return;
        c.cm[k] = -1;
        if (nel < elim_cap) elim[nel++] = k;
      });
    });
    for (int t = 0; t < nel; ++t) lower_degrees(c, elim[t]);
    heur_for_col_rows(h, E, [&](int i) {
      if (counted(h, i)) c.rm[i] = 1;
    });
  }
}

// Step 16: the exchange point.
void exchange_point(part &c, exch &e, double obj, double *s, int *found, int *ret) {
  heur_ctx *h = c.h;
  double o = obj;
  // The acceptance step computes the slacks of the finished point.
  for (int q = 0; q < e.nitems; ++q) set_end(c, c.pairs[2 * q], false, &o);
  for (int q = 0; q < e.X; ++q) {
    const int E = static_cast<int>(e.chosen[q]);
    set_end(c, E, true, &o);
    heur_for_col_rows(h, E, [&](int i) {
      heur_for_row_cols(h, i, [&](int k) {
        if (k != E && free_col(h, k)) set_end(c, k, false, &o);
      });
    });
  }
  heur_set_accept(h, c.p, s, o, c.tol, found, ret);
  std::memcpy(c.p, c.x, sizeof(double) * static_cast<size_t>(h->ncols));
}

void exchange_phase(part &c, int nlist, const int *list, double obj, double *s, int *found,
                    int *ret) {
  heur_ctx *h = c.h;
  exch e;
  e.outside = c.rows + c.S;
  e.out_cap = h->ncols + h->nrows - c.S;
  e.chosen = c.p + 2 * (h->ncols + h->nrows);
  e.chosen_cap = h->nint;
  inner_and_oneout(c, e);
  outside_rows(c, e);
  if (e.nout > 0) second_candidates(c, e);
  build_items(c, e, nlist, list);
  pack(c, e);
  for (int k = 0; k < c.S; ++k) c.rm[row_at(c, k)] = 0;
  for (int q = 0; q < e.nout; ++q) c.rm[static_cast<int>(e.outside[q])] = 0;
  for (int q = 0; q < e.nitems; ++q) c.cm[c.pairs[2 * q]] = 0;
  // Candidates that became neither items nor reset keep no mark either.
  for (int q = 0; q < e.ncand; ++q) c.cm[c.pairs[2 * q]] = 0;
  for (int q = 0; q < e.noneout + e.R; ++q) c.cm[c.plain[q]] = 0;
  // Chosen list columns may have rows outside the region.
  for (int q = 0; q < e.X; ++q)
    heur_for_col_rows(h, static_cast<int>(e.chosen[q]), [&](int i) { c.rm[i] = 0; });
  if (e.X > 0 && e.X > e.R) exchange_point(c, e, obj, s, found, ret);
}

// ---- Greedy and repair phases -------------------------------------------------------
// Steps 17 to 19: greedy by net-cost score.
void greedy(part &c, int nlist, const int *list, double *obj) {
  heur_ctx *h = c.h;
  for (int k = 0; k < nlist; ++k)
    if (heur_in_block(h, list[k])) c.cm[list[k]] = 1;
  for (int k = 0; k < c.S; ++k) c.rm[row_at(c, k)] = k + 1;
  double *score = c.rows + c.S;
  const int cap = c.room - c.S;
  int n = 0;
  for (int k = 0; k < nlist && n < cap; ++k) {
    const int j = list[k];
    if (!heur_in_block(h, j)) continue;
    double v = adj_cost(h, j);
    heur_for_col_rows(h, j, [&](int i) {
      if (gub_row(h, i) && c.rm[i] > 0) v += contribution(c, j) - get_rec(c.rows, c.rm[i] - 1).key;
    });
    put_rec(score, n++, j, static_cast<float>(v));
  }
  if (n >= 2) std::qsort(score, static_cast<size_t>(n), sizeof(double), compare_f_sort2);
  for (int q = 0; q < n; ++q) {
    const int j = get_rec(score, q).col;
    if (c.cm[j] != 1) continue;
    set_end(c, j, true, obj);
    c.cm[j] = 2;
    heur_for_col_rows(h, j, [&](int i) {
      if (!gub_row(h, i)) return;
      c.rm[i] = -c.rm[i];
      heur_for_row_cols(h, i, [&](int k) {
        if (k == j || !free_col(h, k) || c.cm[k] != 1) return;
        set_end(c, k, false, obj);
        c.cm[k] = 3;
      });
    });
  }
}

int uncovered_rows(const part &c, int k) {
  int t = 0;
  heur_for_col_rows(c.h, k, [&](int i) { t += c.rm[i] > 0 ? 1 : 0; });
  return t;
}
int repair_score(const part &c, int k) {
  int v = 0;
  heur_for_col_rows(c.h, k, [&](int i) {
    if (c.rm[i] > 0) v += c.rm[i] - 2;
  });
  return v;
}

// Steps 21 and 22 filter: keeps candidates whose rows are all uncovered.
int keep_fitting(part &c, int *cand, int n) {
  int kept = 0;
  for (int q = 0; q < n; ++q) {
    const int k = cand[2 * q];
    if (c.cm[k] >= 0) continue;
    if (uncovered_rows(c, k) != heur_col_len(c.h, k)) {
      c.cm[k] = 0;
      continue;
    }
    cand[2 * kept] = k, cand[2 * kept + 1] = repair_score(c, k), ++kept;
  }
  return kept;
}

// Step 20: repair candidates of the uncovered rows; returns their number.
int repair_candidates(part &c, int *cand, int cap) {
  heur_ctx *h = c.h;
  int n = 0;
  for (int k = 0; k < c.S; ++k) {
    const int i = row_at(c, k);
    if (c.rm[i] <= 0) continue;
    int Q = 0;
    heur_for_row_cols(h, i, [&](int j) {
      if (!free_col(h, j)) return;
      const int m = c.cm[j];
      if (m == 3 || m == 0) {
        if (n >= cap) return;
        const int t = uncovered_rows(c, j);
        c.cm[j] = -t - 1;
        cand[2 * n] = j, cand[2 * n + 1] = 0, ++n;
        if (t == heur_col_len(h, j)) ++Q;
      } else if (m < 0 && -m - 1 == heur_col_len(h, j)) {
        ++Q;
      }
    });
    c.rm[i] = Q + 1;
  }
  return n;
}

// Steps 20 to 22: fill the uncovered rows.
void repair(part &c, double *obj, int *cand, int cap) {
  heur_ctx *h = c.h;
  const int total = repair_candidates(c, cand, cap);
  int n = keep_fitting(c, cand, total);
  while (n > 0) {
    int best = -1;
    for (int q = 0; q < n; ++q)
      if (c.cm[cand[2 * q]] < 0 && (best < 0 || cand[2 * q + 1] < cand[2 * best + 1])) best = q;
    if (best < 0) break;
    const int j = cand[2 * best];
    set_end(c, j, true, obj);
    c.cm[j] = 0;
    heur_for_col_rows(h, j, [&](int i) {
      if (!gub_row(h, i)) return;
      c.rm[i] = -c.rm[i];
      heur_for_row_cols(h, i, [&](int k) {
        if (k == j || !free_col(h, k) || c.cm[k] >= 0) return;
        set_end(c, k, false, obj);
        c.cm[k] = 0;
        heur_for_col_rows(h, k, [&](int r) {
          if (c.rm[r] > 0) --c.rm[r];
        });
      });
    });
    n = keep_fitting(c, cand, n);
  }
  for (int q = 0; q < total; ++q) c.cm[cand[2 * q]] = 0;
}

}  // namespace

void heur_set_accept(heur_ctx *h, double *p, double *s, double obj, double tol, int *found,
                     int *ret) {
  const double sg = h->obj_sign;
  if (!(h->nblocks != 0 && h->cur_block >= 0)) {
    if (h->mip_status != 0 && !(sg * h->incumbent_obj > sg * obj)) return;
    if (h->cutoff_set && !(sg * obj <= sg * h->cutoff_obj)) return;
  }
  if (heur_check_and_hand_over(h, p, s, tol, ret)) *found = 1;
}

int setpar_round_heu(heur_ctx *h, const double *x, const double *x_rows, int nlist, double obj,
                     double tol, const int *list, int *found, int *iwork, double *dwork,
                     int iwork_len, int dwork_len) {
  const int n = h->ncols, m = h->nrows;
  if (dwork_len < nlist + 2 * m + n || iwork_len < 3 * h->nint) return 0;
  if (nlist > 0 && !list) return 0;
  part c{h, x, dwork, tol, h->int_work, h->int_work2, dwork + n + m};
  c.room = dwork_len - n - m;
  c.pair_cap = iwork_len / 3;
  c.pairs = iwork, c.plain = iwork + 2 * c.pair_cap, c.plain_cap = iwork_len - 2 * c.pair_cap;
  std::memcpy(dwork, x, sizeof(double) * static_cast<size_t>(n));
  c.c0 = nlist > 0 ? adj_cost(h, list[0]) : 0.0;
  build_rows(c, x_rows, nlist, list);
  int ret = 0;
  double *s = dwork + n;
  if (!c.mixed && nlist >= kExchangeMin && nlist <= kExchangeMax &&
      dwork_len >= 2 * (m + n) + h->nint) {
    exchange_phase(c, nlist, list, obj, s, found, &ret);
  }
  double o = obj;
  greedy(c, nlist, list, &o);
  if (!(h->nblocks != 0 && h->cur_block >= 0)) repair(c, &o, c.pairs, c.pair_cap);
  for (int k = 0; k < nlist; ++k) c.cm[list[k]] = 0;
  for (int k = 0; k < c.S; ++k) c.rm[row_at(c, k)] = 0;
  heur_set_accept(h, dwork, s, o, tol, found, &ret);
  return ret;
}
