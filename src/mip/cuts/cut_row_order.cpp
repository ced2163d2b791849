// The order in which the per-row dispatcher visits the rows.
//
// The set-up of the link tables gives every row a kind: 2 for rows of
// integer structure the row families work on, 1 for rows with continuous
// columns, 3 for one-binary variable-bound rows, -1 for two-term
// variable-bound rows and 0 for empty, free and nonlinear rows. The order
// puts three blocks first: the kind-2 rows by ascending score (the number of
// their fractional columns, a column far from integral counting twice) with
// the all-integer rows of classes 25 and 28 at the end, then the kind-1 rows
// and then the kind-3 rows, each sorted by a key that prefers short rows
// with a large dual (binding rows) and puts slack rows last. The rows of
// kinds 0 and -1 follow. While it walks, the order also counts for every
// row with continuous columns how many of its columns have a link usable in
// each direction (entries n.. of the two link tables).
//
// A refresh between the re-solves of a round keeps the membership of the
// blocks and re-sorts each one by fresh scores and keys. The pairs of the
// build live in a scratch of their own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"

namespace {

struct row_pair {
  int row;
  int score;  // the kind while the pairs are built, then the score
};

struct row_key {
  int row;
  int score;
  float key;
};

// Ascending score, ties by ascending row (a row appears once: the order is
// total).
bool pair_before(const row_pair &x, const row_pair &y) {
  return x.score != y.score ? x.score < y.score : x.row < y.row;
}

bool unfixed(const cutgenar *cg, int j) { return cg->col_lb[j] != cg->col_ub[j]; }

bool all_integer_class(int cls) { return cls == 25 || cls == 28; }

// Score of a kind-2 row: its columns away from integral, far ones twice.
int kind2_score(const bnbdata *bnb, const cutgenar *cg, int i) {
  const lmat *ar = bnb->lp.arow;
  int s = 0;
  // Which columns count follows no pattern: each term adds its count
  // times whether it counts, without a branch.
  const double tol = bnb->inttol;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double f = cg->col_frac[j];
    const bool counts = unfixed(cg, j) & (f > tol);
    s += counts * (1 + (f > 0.1));
  }
  return s;
}

// Score of a kind-1 or kind-3 row: continuous columns count once, integer
// ones by how far they are from integral.
int mixed_score(const bnbdata *bnb, const cutgenar *cg, int i) {
  const lmat *ar = bnb->lp.arow;
  int s = 0;
  const double tol = bnb->inttol;
  const int *intmap = bnb->ip.intmap;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double f = cg->col_frac[j];
    const bool counts = unfixed(cg, j) & (f > tol);
    const bool integer = intmap[j] >= 0;
    s += counts * (1 + integer * ((f > 0.01) + (f > 0.25)));
  }
  return s;
}

// Usable links of a row with continuous columns, by direction.
void count_row_links(const bnbdata *bnb, cutgenar *cg, int i) {
  const lmat *ar = bnb->lp.arow;
  const int n = bnb->lp.n, type = bnb->lp.rowtype[i];
  const bool ge_side = type == LPD_ROW_EQ || type == LPD_ROW_GE;
  const bool le_side = type == LPD_ROW_EQ || type == LPD_ROW_LE;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(cg, j)) continue;
    const double a = ar->values[p];
    const bool up = cg->ivub_link[j] != 0, lo = cg->ivlb_link[j] != 0;
    if (ge_side && ((up && a > 0) || (lo && a < 0))) ++cg->ivlb_link[n + i];
    if (le_side && ((up && a < 0) || (lo && a > 0))) ++cg->ivub_link[n + i];
  }
}

// Sort key of a kind-1 or kind-3 row: short rows first, binding rows (a
// large dual) before slack ones.
float row_key_of(const bnbdata *bnb, const cutgenar *cg, const double *x, int i, int score) {
  const lmat *ar = bnb->lp.arow;
  const int nnz = ar->starts[i + 1] - ar->starts[i];
  double key = static_cast<double>(score / 10 + nnz) / std::max(bnb->lp.n, 1);
  const double dual = bnb->relax.rowdual ? bnb->relax.rowdual[i] : 0.0;
  if (std::fabs(dual) > std::fmax(1e-5, bnb->feas_tol)) {
    key -= 0.1 * std::fabs(dual) / cg->dual_norm;
  } else {
    key += 1;
    if (x) {
      double act = 0;
      for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
        act += ar->values[p] * x[ar->indices[p]];
      key += 0.5 * std::fabs(act);
    }
  }
  return static_cast<float>(key);
}

// Ascending key; equal keys: the higher score first. Rows equal in both
// keep their order (the sort is stable).
bool key_before(const row_key &x, const row_key &y) {
  if (x.key != y.key) return x.key < y.key;
  return x.score > y.score;
}

// Sorts rows[0 .. len) of a kind-1 or kind-3 block by fresh keys.
void sort_keyed_block(const bnbdata *bnb, const cutgenar *cg, const double *x, int *rows, int len) {
  if (len < 2) return;
  std::vector<row_key> rec(len);
  for (int t = 0; t < len; ++t) {
    const int i = rows[t];
    const int s = mixed_score(bnb, cg, i);
    rec[t] = row_key{i, s, row_key_of(bnb, cg, x, i, s)};
  }
  std::stable_sort(rec.begin(), rec.end(), key_before);
  for (int t = 0; t < len; ++t) rows[t] = rec[t].row;
}

// Moves the rows of classes 25 and 28 to the end of rows[0 .. len), both
// parts keeping their order.
void all_integer_rows_last(const bnbdata *bnb, int *rows, int len) {
  std::stable_partition(rows, rows + len,
                        [bnb](int i) { return !all_integer_class(bnb->lp.rowclass[i]); });
}

// Pulls the pairs of one kind from position `from` on to the front of that
// range by swaps; each pulled pair gets its score. Returns the block length.
template <class Score>
int pull_kind(std::vector<row_pair> &pairs, int from, int kind, Score score) {
  int next = from;
  for (int w = from; w < static_cast<int>(pairs.size()); ++w) {
    if (pairs[w].score != kind) continue;
    const int i = pairs[w].row;
    std::swap(pairs[w], pairs[next]);
    pairs[next].score = score(i);
    ++next;
  }
  return next - from;
}

}  // namespace

void build_row_order(cut_ctx *ctx, cutgenar *cg, const double *x, const signed char *kind) {
  const bnbdata *bnb = ctx->bnb;
  const int m = bnb->lp.m, n = bnb->lp.n;
  for (int i = 0; i < m; ++i) cg->ivlb_link[n + i] = cg->ivub_link[n + i] = 0;
  cg->n_order_kind2 = cg->n_order_kind1 = cg->n_order_kind3 = 0;
  if (m == 0 || !bnb->lp.arow) return;
  std::vector<row_pair> pairs(m);
  for (int i = 0; i < m; ++i) pairs[i] = row_pair{i, kind[i]};
  // Link counts of the rows with continuous columns (and of the all-integer
  // rows of the kind-2 block).
  for (int i = 0; i < m; ++i)
    if (kind[i] == 1 || (kind[i] == 2 && all_integer_class(bnb->lp.rowclass[i])))
      count_row_links(bnb, cg, i);
  const int k2 = pull_kind(pairs, 0, 2, [&](int i) { return kind2_score(bnb, cg, i); });
  if (k2 >= 2) std::sort(pairs.begin(), pairs.begin() + k2, pair_before);
  const int k1 = pull_kind(pairs, k2, 1, [&](int i) { return mixed_score(bnb, cg, i); });
  const int k3 = pull_kind(pairs, k2 + k1, 3, [&](int i) { return mixed_score(bnb, cg, i); });
  for (int w = 0; w < m; ++w) cg->row_order[w] = pairs[w].row;
  sort_keyed_block(bnb, cg, x, cg->row_order + k2, k1);
  sort_keyed_block(bnb, cg, x, cg->row_order + k2 + k1, k3);
  all_integer_rows_last(bnb, cg->row_order, k2);
  cg->n_order_kind2 = k2, cg->n_order_kind1 = k1, cg->n_order_kind3 = k3;
}

void refresh_row_order(cut_ctx *ctx, cutgenar *cg, const double *x) {
  const bnbdata *bnb = ctx->bnb;
  const int k2 = cg->n_order_kind2, k1 = cg->n_order_kind1, k3 = cg->n_order_kind3;
  if (!bnb->lp.arow) return;
  if (k2 >= 2) {
    std::vector<row_pair> pairs(k2);
    for (int t = 0; t < k2; ++t) {
      const int i = cg->row_order[t];
      const bool free_row = bnb->lp.rowtype[i] == LPD_ROW_FREE;
      pairs[t] = row_pair{i, free_row ? 0 : kind2_score(bnb, cg, i)};
    }
    std::sort(pairs.begin(), pairs.end(), pair_before);
    for (int t = 0; t < k2; ++t) cg->row_order[t] = pairs[t].row;
    all_integer_rows_last(bnb, cg->row_order, k2);
  }
  sort_keyed_block(bnb, cg, x, cg->row_order + k2, k1);
  sort_keyed_block(bnb, cg, x, cg->row_order + k2 + k1, k3);
}
