// GUB covers of the root set-up (look_for_gub_cover_rows).
//
// A column linked to a binary is at most 0 while the binary's literal is
// off. When the columns of one side of a row are linked to distinct
// binaries of one GUB (at most one of them is on) and the row needs that
// side to be positive, exactly one literal is on and its column alone must
// carry the row: with y on, x >= r'/a_x. Such thresholds join the record's
// link list (the node tightening raises x once y is fixed at 1), and the
// rows are flagged for the GUB-cover tightening and the cut families:
// IVB_ROW_SHAREGUB on mixed rows with two linked columns in one GUB,
// IVB_ROW_GUBCOVER on knapsack and GLB rows with a side inside one GUB.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/bnb/bnb_ivb_work.h"

namespace {

constexpr double kInf28 = 1e28;   // lower bounds at or below are infinite
constexpr double kBig = 1e8;      // bounds beyond count as infinite in the GUB count
constexpr double kMinRhs = 1e-4;  // least right-hand side a cover must carry
constexpr int kGrow = 1000;       // growth step of the link list

struct cover_ctx {
  bnbdata *b;
  int n;
  std::vector<int> gubcount;   // [m] columns per GUB (GUBs are named by their row)
  std::vector<int> touched;    // GUBs counted in the current pass
  std::vector<char> marked;    // [n] columns already given an entry
  std::vector<SClink> found;   // entries of this call
};

// Controlling binary of x and whether the link is complemented (x itself,
// plain, when unlinked; -1 for a ratio link or no binary).
int controlling_binary(const bnbdata *b, int x, bool *comp) {
  *comp = false;
  const int v = b->ivb_col ? b->ivb_col[x] : 0;
  if (v != 0 && std::abs(v) <= 2 * b->lp.n) {
    if (b->ivb_ratio && b->ivb_ratio[x] != 0.0) return -1;
    return ivb_link_binary(v, b->lp.n, comp);
  }
  return ivb_is_binary(b, x) ? x : -1;
}

// The GUB (its row) of column x through its binary, -1 none.
int gub_of(const bnbdata *b, int x) {
  bool comp = false;
  const int y = controlling_binary(b, x, &comp);
  if (y < 0) return -1;
  const int c = b->colrow_work[y];
  if (!comp && c > 0) return c - 1;
  if (comp && c < 0) return -c - 1;
  return -1;
}

bool linked_to_binary(const bnbdata *b, int x) {
  const int v = b->ivb_col[x];
  if (v == 0 || std::abs(v) > 2 * b->lp.n) return false;
  return !(b->ivb_ratio && b->ivb_ratio[x] != 0.0);
}

// Per side counts of a mixed row.
struct side_counts {
  int cnt[2] = {0, 0};      // unfixed columns: [0] a > 0, [1] a <= 0
  int linked[2] = {0, 0};   // of them linked to a binary
  int binary[2] = {0, 0};   // of them binary
  bool unbounded = false;   // some column with l < -1e28
  bool neg_lb[2] = {false, false};  // some column of the side with l < 0
  double r = 0;             // right-hand side less the fixed columns
};

side_counts count_sides(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  side_counts sc;
  sc.r = b->rhs[i];
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int x = lp.arow->indices[q];
    const double a = lp.arow->values[q];
    if (b->lb[x] == b->ub[x]) {
      sc.r -= a * b->lb[x];
      continue;
    }
    if (a == 0.0) continue;
    const int side = a > 0 ? 0 : 1;
    ++sc.cnt[side];
    sc.linked[side] += linked_to_binary(b, x);
    sc.binary[side] += ivb_is_binary(b, x);
    sc.unbounded = sc.unbounded || b->lb[x] < -kInf28;
    sc.neg_lb[side] = sc.neg_lb[side] || (b->lb[x] < 0 && a != 0.0);
  }
  return sc;
}

// Shared-GUB count over the columns with d a > 0: the largest number of
// them in one GUB, 0 when an unbounded column ends the count.
int shared_gub_count(cover_ctx &C, int i, int d) {
  const bnbdata *b = C.b;
  const lpdata &lp = b->lp;
  int best = 0;
  bool stop = false;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1] && !stop; ++q) {
    const int x = lp.arow->indices[q];
    const double da = d * lp.arow->values[q];
    if (b->lb[x] == b->ub[x]) continue;
    if (da < 0 && b->lb[x] < -kBig) stop = true;
    if (da <= 0 || stop) continue;
    if (!linked_to_binary(b, x) && b->ub[x] > kBig) {
      stop = true;
      continue;
    }
    const int g = gub_of(b, x);
    if (g < 0) continue;
    if (C.gubcount[g]++ == 0) C.touched.push_back(g);
    best = std::max(best, C.gubcount[g]);
  }
  for (int g : C.touched) C.gubcount[g] = 0;
  C.touched.clear();
  return stop ? 0 : best;
}

void shared_gub(cover_ctx &C, int i, const side_counts &sc) {
  lpdata &lp = C.b->lp;
  const int type = lp.rowtype[i];
  if (!((sc.linked[0] > 1 && type <= 0) || (sc.linked[1] > 1 && type >= 0))) return;
  const int d = (type == LPD_ROW_GE || (type == LPD_ROW_EQ && sc.linked[0] > 1)) ? 1 : -1;
  int best = shared_gub_count(C, i, d);
  if (best < 2 && d == 1 && type == LPD_ROW_EQ && sc.linked[1] > 1)
    best = shared_gub_count(C, i, -1);
  if (best < 2) return;
  lp.rowflags[i] |= IVB_ROW_SHAREGUB;
  C.b->ip.gub_cover_max = std::max(C.b->ip.gub_cover_max, best);
}

// Threshold entries of one side (side 0: a > 0 of a >= row, side 1: a <= 0
// of a <= row) when its columns' binaries are distinct members of one GUB.
void cover_side(cover_ctx &C, int i, const side_counts &sc, int side) {
  const bnbdata *b = C.b;
  const lpdata &lp = b->lp;
  const int type = lp.rowtype[i];
  const int P = sc.cnt[side];
  if (P < 2 || sc.linked[side] + sc.binary[side] < P) return;
  if (side == 0 && (sc.r <= kMinRhs || type == LPD_ROW_LE || type == LPD_ROW_FREE)) return;
  if (side == 1 && (-sc.r <= kMinRhs || type == LPD_ROW_GE || type == LPD_ROW_FREE || sc.unbounded))
    return;
  // the other side must not help: its columns are non-negative
  if (sc.neg_lb[1 - side]) return;
  std::vector<int> bins;
  int g0 = -1;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int x = lp.arow->indices[q];
    const double a = lp.arow->values[q];
    if (b->lb[x] == b->ub[x] || a == 0.0 || (a > 0 ? 0 : 1) != side) continue;
    bool comp = false;
    const int y = controlling_binary(b, x, &comp), g = gub_of(b, x);
    if (y < 0 || g < 0 || (g0 >= 0 && g != g0)) return;
    g0 = g;
    bins.push_back(y);
  }
  std::sort(bins.begin(), bins.end());
  if (std::unique(bins.begin(), bins.end()) != bins.end()) return;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int x = lp.arow->indices[q];
    const double a = lp.arow->values[q];
    if (b->lb[x] == b->ub[x] || a == 0.0 || (a > 0 ? 0 : 1) != side) continue;
    bool comp = false;
    const int y = controlling_binary(b, x, &comp);
    // a plain binary of another column; a binary member carries no threshold
    if (comp || y == x || C.marked[x] || C.marked[y]) continue;
    C.marked[x] = C.marked[y] = 1;
    double t = sc.r / a;
    if (b->ip.intmap[x] >= 0) t = std::trunc(t + 0.99);
    C.found.push_back({y, x, -1, -1, t});
  }
}

// Knapsack and GLB rows: flag when one side lies in one GUB.
bool knapsack_side_gub(const bnbdata *b, int i, double s) {
  const lpdata &lp = b->lp;
  for (int side = 0; side < 2; ++side) {
    int count = 0, g0 = -1;
    bool common = true;
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1] && common; ++q) {
      const int x = lp.arow->indices[q];
      const double sa = s * lp.arow->values[q];
      if (b->lb[x] == b->ub[x] || (sa > 0 ? 1 : 0) != side) continue;
      const int c = b->colrow_work[x];
      if (c <= 0 || (g0 >= 0 && c - 1 != g0)) common = false;
      g0 = c - 1;
      ++count;
    }
    if (common && count >= 2) return true;
  }
  return false;
}

// Joins the entries into the record's link list.
void merge(cover_ctx &C) {
  bnbdata *b = C.b;
  SClist &L = b->sclist;
  if (C.found.empty()) return;
  if (!L.colpos) {
    const size_t npos = static_cast<size_t>(C.n + b->lp.ecap - b->lp.eused) + 1;
    L.colpos = static_cast<int *>(std::calloc(npos, sizeof(int)));
    if (!L.colpos) return;
  }
  if (L.count == 0) std::memset(L.colpos, 0, static_cast<size_t>(C.n) * sizeof(int));
  for (const SClink &e : C.found) {
    if (L.colpos[e.xcol] != 0 || L.colpos[e.ycol] != 0) continue;
    if (L.count >= L.capacity) {
      const int cap = L.capacity + std::min(kGrow, std::max(1, static_cast<int>(C.found.size())));
      void *p = std::realloc(L.entries, static_cast<size_t>(cap) * sizeof(SClink));
      if (!p) return;
      L.entries = static_cast<SClink *>(p);
      L.capacity = cap;
    }
    L.entries[L.count++] = e;
    L.colpos[e.xcol] = L.colpos[e.ycol] = L.count;
  }
}

}  // namespace

int look_for_gub_cover_rows(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (!bnb->colrow_work || bnb->n_gub <= 0 || !lp.arow || !lp.rowclass || !bnb->lb) return 0;
  cover_ctx C{bnb, lp.n, std::vector<int>(static_cast<size_t>(lp.m), 0), {},
              std::vector<char>(static_cast<size_t>(lp.n), 0), {}};
  int flagged = 0;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowflags[i] & ROWF_REMOVED) continue;
    const int c = ivb_row_class(lp, i), type = lp.rowtype[i];
    const bool mixed =
        c == 8 || c == 9 || c == 16 || c == 24 || c == 25 || c == 28 || c == 33 || c == 36;
    if (mixed && bnb->ivb_col) {
      const side_counts sc = count_sides(bnb, i);
      shared_gub(C, i, sc);
      cover_side(C, i, sc, 0);
      cover_side(C, i, sc, 1);
    } else if (c == 1 || c == 2 || c == 4 || c == 22) {
      const double s = type == LPD_ROW_GE ? -1.0 : 1.0;
      bool hit = knapsack_side_gub(bnb, i, s);
      if (!hit && type == LPD_ROW_EQ) hit = knapsack_side_gub(bnb, i, -s);
      if (hit) bnb->lp.rowflags[i] |= IVB_ROW_GUBCOVER, ++flagged;
    }
  }
  merge(C);
  return flagged;
}
