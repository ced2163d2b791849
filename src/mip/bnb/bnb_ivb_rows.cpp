// Row marks of the variable-upper-bound set-up, once the links are stored.
//
// Two marks over the mixed rows (classes 8, 9, 16, 24, 25, 28, 33, 36):
// - pairs: a row whose positive side is made of columns linked to one binary
//   y, and a disaggregated row of y that holds the same columns, form an
//   (aggregated, disaggregated) pair in ivb_pairs; the disaggregation cuts
//   read them;
// - linked rows: a row whose counted columns are all linked on one side,
//   with the other side's singleton columns bounded, gets IVB_ROW_LINKED.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_ivb_work.h"

namespace {

constexpr double kBig = 1e8;    // bounds beyond count as infinite here
constexpr double kInf = 1e30;   // an unbounded running activity

bool mixed_class(int c) {
  return c == 8 || c == 9 || c == 16 || c == 24 || c == 25 || c == 28 || c == 33 || c == 36;
}

// The binary behind column x's stored primary link (ratio links excluded).
int stored_binary(const bnbdata *b, int x, bool *comp) {
  if (b->ivb_ratio && b->ivb_ratio[x] != 0.0) return -1;
  return ivb_link_binary(b->ivb_col[x], b->lp.n, comp);
}

// ---- Pairs of aggregated and disaggregated rows -----------------------------
struct pair_scan {
  std::vector<int> count;   // [n] signed count per binary (+ plain, - complemented)
  std::vector<int> mark;    // [m] rows of the binary under test
  std::vector<int> held;    // [m] positive-side columns each marked row holds
  std::vector<int> colside; // [n] 1 for the positive-side columns of the current row
  bool failed = false;      // the pair list could not grow
};

void record_pair(bnbdata *b, pair_scan &ps, int row, int other) {
  if (ps.failed) return;
  if (!b->ivb_pairs) {
    b->ivb_pairs =
        static_cast<int *>(std::calloc(static_cast<size_t>(2 * b->lp.m + 2), sizeof(int)));
    if (!b->ivb_pairs) {
      ps.failed = true;
      return;
    }
  }
  if (b->n_ivb_pairs >= b->lp.m) return;
  b->ivb_pairs[2 * b->n_ivb_pairs] = row;
  b->ivb_pairs[2 * b->n_ivb_pairs + 1] = other;
  ++b->n_ivb_pairs;
}

// Disaggregated rows of y holding every positive-side column of row i.
void pair_binary(bnbdata *b, pair_scan &ps, int i, int y) {
  const lpdata &lp = b->lp;
  std::vector<int> rows;
  for (int q = lp.acol->starts[y]; q < lp.acol->starts[y + 1]; ++q) {
    const int t = lp.acol->indices[q], c = ivb_row_class(lp, t);
    if (t != i && (c == 7 || c == 19 || c == 27) && !ps.mark[t]) ps.mark[t] = 1, rows.push_back(t);
  }
  bool paired = false;
  for (int t : rows) {
    for (int q = lp.arow->starts[t]; q < lp.arow->starts[t + 1]; ++q)
      ps.held[t] += ps.colside[lp.arow->indices[q]];
    const int len = lp.arow->starts[t + 1] - lp.arow->starts[t];
    if (!paired && ps.held[t] == len - 1) record_pair(b, ps, i, t), paired = true;
  }
  for (int t : rows) ps.mark[t] = 0, ps.held[t] = 0;
}

void pair_row(bnbdata *b, pair_scan &ps, int i) {
  const lpdata &lp = b->lp;
  int s = lp.rowtype[i];
  if (s == LPD_ROW_FREE) return;
  if (s == LPD_ROW_EQ) {
    int pos = 0, neg = 0;
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q)
      if (b->lb[lp.arow->indices[q]] != b->ub[lp.arow->indices[q]])
        (lp.arow->values[q] > 0 ? pos : neg)++;
    s = pos >= neg ? 1 : -1;
  }
  int P = 0, N = 0;
  bool ok = true;
  std::vector<int> bins;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1] && ok; ++q) {
    const int x = lp.arow->indices[q];
    if (b->lb[x] == b->ub[x]) continue;
    if (s * lp.arow->values[q] <= 0) {
      ++N;
      continue;
    }
    ++P;
    bool comp = false;
    const int y = stored_binary(b, x, &comp);
    if (y < 0) {
      ok = false;
      break;
    }
    ps.colside[x] = 1;
    const int d = comp ? -1 : 1;
    if (ps.count[y] == 0) bins.push_back(y);
    if (ps.count[y] * d < 0) ok = false;  // one binary met in both orientations
    ps.count[y] += d;
  }
  if (ok)
    for (int y : bins)
      if (N < P && std::abs(ps.count[y]) == P) pair_binary(b, ps, i, y);
  for (int y : bins) ps.count[y] = 0;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q)
    ps.colside[lp.arow->indices[q]] = 0;
}

// ---- Rows of linked columns -----------------------------------------------
// Running value v lowered by a * bound (infinite once the bound is).
void lower(double *v, double a, double bound, bool infinite) {
  if (*v >= kInf) return;
  *v = infinite ? kInf : *v - a * bound;
}

}  // namespace

void ivb_mark_linked_row(bnbdata *b, int i) {
  lpdata &lp = b->lp;
  const int n = lp.n;
  double up = b->rhs[i], dn = b->rhs[i];
  int pos = 0, neg = 0, pos_linked = 0, neg_linked = 0;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int x = lp.arow->indices[q];
    const double a = lp.arow->values[q], l = b->lb[x], u = b->ub[x];
    if (l == u) continue;
    const int v = b->ivb_col[x];
    const bool linked = v != 0 && std::abs(v) <= 2 * n;
    const int len = lp.acol->starts[x + 1] - lp.acol->starts[x];
    if (!linked && len == 1) {
      if (a <= 0) lower(&up, a, l, l < -kBig), lower(&dn, a, u, u > kBig);
      else lower(&dn, a, l, l < -kBig), lower(&up, a, u, u > kBig);
      continue;
    }
    const bool no_ratio = !b->ivb_ratio || b->ivb_ratio[x] == 0.0;
    if (a > 0) ++pos, pos_linked += linked && no_ratio;
    else ++neg, neg_linked += linked && no_ratio;
  }
  const int type = lp.rowtype[i];
  if (pos + neg < 2) return;
  const bool plus =
      neg == 0 && pos_linked == pos && (type == LPD_ROW_EQ || type == LPD_ROW_GE) && dn < kInf;
  const bool minus =
      pos == 0 && neg_linked == neg && (type == LPD_ROW_EQ || type == LPD_ROW_LE) && up < kInf;
  if (plus || minus) lp.rowflags[i] |= IVB_ROW_LINKED;
}

void ivb_mark_rows(ivb_work &W) {
  bnbdata *b = W.b;
  if (!b->ivb_col) return;
  const lpdata &lp = b->lp;
  pair_scan ps;
  ps.count.assign(static_cast<size_t>(W.n), 0);
  ps.colside.assign(static_cast<size_t>(W.n), 0);
  ps.mark.assign(static_cast<size_t>(W.m), 0);
  ps.held.assign(static_cast<size_t>(W.m), 0);
  for (int i = 0; i < lp.m; ++i) {
    const int c = ivb_row_class(lp, i);
    if (!mixed_class(c) || (lp.rowflags[i] & ROWF_REMOVED)) continue;
    if (c != 28) pair_row(b, ps, i);
    if (c != 8) ivb_mark_linked_row(b, i);
  }
  if (b->ivb_pairs && b->n_ivb_pairs > 0) {
    void *p = std::realloc(b->ivb_pairs, static_cast<size_t>(2 * b->n_ivb_pairs) * sizeof(int));
    if (p) b->ivb_pairs = static_cast<int *>(p);
  }
}
