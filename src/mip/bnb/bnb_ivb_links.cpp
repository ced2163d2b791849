// Finding the variable-upper-bound links of the root set-up (setup_ivbndup).
//
// Rows of a few classes tie a column x to a binary y so that x is zero while
// the binary literal is off: two-column link rows (class 12), rows of one
// binary and its disaggregated columns (classes 7, 19, 20, 27), two-column
// integer bounds (class 17, a ratio link to a general integer), and the
// partner of the dominant column of a knapsack equality. Each column keeps
// a primary and a secondary link (the binary closer to 0 at the root point
// is primary); links pass on through zero-sum rows whose other columns
// follow the linked one. The links are stored in the search record; general
// integers that only link rows bind are marked, and the rows are marked by
// the second half of the set-up (bnb_ivb_rows.cpp).
//
// Every link kept here means: with the binary literal at 0 the column is at
// most 0. The readers (GUB covers, branching) rely on that, so a row whose
// other columns could still move a linked column away from 0 gives no link.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_ivb.h"
#include "mip/bnb/bnb_ivb_work.h"
#include "mip/pool/cgraph.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"

namespace {

constexpr double kInf28 = 1e28;   // bounds at or beyond are infinite
constexpr double kBig = 1e8;      // link bounds and ratios beyond are too loose to use
constexpr int kGraphSlack = 1000; // edge slots of a graph created here, beyond n

// ---- Rule L: offer link v with closeness w to column x --------------------
void offer(ivb_work &W, int x, int v, double w) {
  if (W.lk1[x] == v || W.lk2[x] == v) return;
  ++W.nlk[x];
  if (W.lk1[x] < 1 || W.ratio[x] != 0.0) {
    W.lk1[x] = v;
    W.ratio[x] = 0.0;
  } else if (ivb_closeness(W, W.lk1[x]) <= w) {
    if (W.lk2[x] == 0) W.lk2[x] = v;
  } else {
    W.lk2[x] = W.lk1[x];
    W.lk1[x] = v;
  }
}

// ---- Knapsack equality with one dominant column ----------------------------
using knap_item = ivb_knap_item;

// The conflict graph of the search, created once when absent.
cgraph *search_graph(ivb_work &W) {
  bnbdata *b = W.b;
  if (!b->cgraph && !W.graph_tried) {
    W.graph_tried = true;
    cgraph *g = cgraph_create(W.n, W.n + kGraphSlack);
    if (g) {
      b->cgraph = g;
      if (tight_state *t = tight_get(b)) t->own_graph = g;
    }
  }
  return static_cast<cgraph *>(b->cgraph);
}

// Partner x of the dominant column k through its two-column link row.
void dominant_partner(ivb_work &W, int i, const knap_item &k) {
  bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  const int s = lp.acol->starts[k.col];
  if (lp.acol->starts[k.col + 1] - s != 2) return;
  const int t = lp.acol->indices[s] == i ? lp.acol->indices[s + 1] : lp.acol->indices[s];
  if (ivb_row_class(lp, t) != 12 || lp.arow->starts[t + 1] - lp.arow->starts[t] != 2) return;
  int bin = -1, x = -1;
  double bc = 0, xc = 0, rest = 0;
  if (!get_sb_row(t, b, &bin, &x, &bc, &xc, &rest) || bin != k.col || bc == 0.0) return;
  const bool integral = b->ip.intmap[x] >= 0 || (lp.colflags[x] & COLF_IMPLINT);
  // xc > 0: with the literal off the row holds x at or below 0
  if (b->lb[x] < 0 || !integral || xc <= 0 || std::fabs(xc / bc) <= 1 - W.ztol) return;
  int v = 0;
  if (!k.comp && std::fabs(rest) <= W.ztol) v = k.col + 1;
  if (k.comp && std::fabs(rest - bc) <= W.ztol) v = W.n + k.col + 1;
  if (v == 0) return;
  W.lk1[x] = v;
  W.ratio[x] = 0.0;
  W.nlk[x] = std::max(W.nlk[x], 1);
}

// Items of a knapsack equality whose columns are each free one way; false
// when the row does not qualify. r receives the right-hand side left.
bool knapsack_items(ivb_work &W, int i, std::vector<knap_item> &items, double *r) {
  bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  *r = b->rhs[i];
  items.clear();
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int j = lp.arow->indices[q];
    double a = lp.arow->values[q];
    if (b->lb[j] == b->ub[j]) {
      *r -= a * b->lb[j];
      continue;
    }
    if (!ivb_is_binary(b, j)) return false;
    const int len = lp.acol->starts[j + 1] - lp.acol->starts[j];
    const double c = W.s * ivb_cost(b, j);
    const bool down = len - 1 == lp.col_pair_lo[j] && c <= 0;
    const bool up = len - 1 == lp.col_pair_up[j] && c >= 0;
    if (!down && !up) return false;
    const bool comp = down && (len > 1 || c < 0);
    if (comp) *r -= a, a = -a;
    items.push_back({j, a, comp});
  }
  return !items.empty();
}

void knapsack_equality(ivb_work &W, int i, int *prio) {
  bnbdata *b = W.b;
  std::vector<knap_item> &items = W.items;
  double r = 0;
  if (!knapsack_items(W, i, items, &r)) return;
  int k = -1, hits = 0, P = 0;
  for (size_t q = 0; q < items.size(); ++q) {
    if (prio) P = std::max(P, prio[items[q].col]);
    if (std::fabs(items[q].a - r) <= W.ztol) k = static_cast<int>(q), ++hits;
  }
  if (hits != 1) return;
  b->lp.rowflags[i] |= IVB_ROW_DOMINANT;
  const knap_item dom = items[k];
  if (prio) {
    for (const knap_item &it : items)
      if (it.col != dom.col && prio[it.col] == P) prio[it.col] = P - 1;
    prio[dom.col] = P;
  }
  // The conflict graph is created for the row even when it gets no edge.
  // With the dominant literal on, the rest of the row must sum to zero; that
  // puts every other literal off only when all weights share its sign.
  cgraph *g = search_graph(W);
  bool same_sign = true;
  for (const knap_item &it : items) same_sign = same_sign && it.a * dom.a > 0;
  if (g && same_sign) {
    const int lk = dom.comp ? dom.col + W.n : dom.col;
    for (const knap_item &it : items)
      if (it.col != dom.col) cgraph_add_edge(g, lk, it.comp ? it.col + W.n : it.col, 1, 0);
  }
  dominant_partner(W, i, dom);
}

// ---- Two-column link rows (class 12) ---------------------------------------
// Binary y with one row of the link's sign only: it controls x alone.
void dedicated_binary(ivb_work &W, int y, int x, bool comp) {
  const bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  const double cy = W.s * ivb_cost(b, y);
  if (!(lp.colflags[y] & COLF_ONEDIR) || b->ip.intmap[x] < 0) return;
  if (!((cy < 0 && comp) || (cy >= 0 && !comp) || ivb_cost(b, y) == 0.0)) return;
  int match = 0;
  for (int q = lp.acol->starts[y]; q < lp.acol->starts[y + 1]; ++q) {
    const int t = lp.acol->indices[q], type = lp.rowtype[t];
    if (type == LPD_ROW_FREE) continue;
    if (type == LPD_ROW_EQ) return;
    const double ta = type * lp.acol->values[q];
    match += comp ? ta > 0 : ta <= 0;
  }
  if (match != 1) return;
  W.ratio[x] = 0.0;
  W.lk1[y] = comp ? -(x + 2 * W.n + 1) : x + 2 * W.n + 1;
}

void vub_row(ivb_work &W, int i) {
  const bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  const int type = lp.rowtype[i];
  if (type != LPD_ROW_LE && type != LPD_ROW_GE) return;
  const double sr = type == LPD_ROW_GE ? -1.0 : 1.0, r = b->rhs[i];
  int y = -1, x = -1;
  double ay = 0, ax = 0;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int j = lp.arow->indices[q];
    if (ivb_is_binary(b, j)) {
      if (y >= 0) return;
      y = j, ay = lp.arow->values[q];
    } else {
      x = j, ax = lp.arow->values[q];
    }
  }
  if (y < 0 || x < 0 || sr * ax <= 0) return;
  const double bb = sr * ay;
  const bool ok = (std::fabs(r) <= W.ztol && bb < 0) || (bb > 0 && std::fabs(r - ay) < W.ztol);
  if (!ok || b->ub[x] >= kInf28) return;
  W.rowvub[i] = x + 1;
  const bool comp = bb > 0;
  const double w = comp ? 1 - ivb_rx(W, y) : ivb_rx(W, y);
  dedicated_binary(W, y, x, comp);
  offer(W, x, comp ? W.n + y + 1 : y + 1, w);
}

// ---- Two-column integer bounds (class 17) -----------------------------------
void int_bound_row(ivb_work &W, int i) {
  const bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  const int s = lp.arow->starts[i];
  if (lp.arow->starts[i + 1] - s != 2 || lp.rowtype[i] == LPD_ROW_FREE) return;
  if (std::fabs(b->rhs[i]) > W.ztol) return;
  const double sr = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  int x = lp.arow->indices[s], z = lp.arow->indices[s + 1];
  double ax = lp.arow->values[s], az = lp.arow->values[s + 1];
  if (b->ip.intmap[x] >= 0) std::swap(x, z), std::swap(ax, az);
  if (b->ip.intmap[x] >= 0 || b->ip.intmap[z] < 0) return;
  if (b->lb[x] == b->ub[x] || b->lb[z] == b->ub[z] || sr * az >= 0 || sr * ax <= 0) return;
  const double U = std::fabs(az / ax);
  if (U >= kBig) return;
  // A ratio link is a bound through a general integer, not a binary link:
  // it leaves the count of links (nlk) as it stands.
  if (W.lk1[x] == 0 || (W.ratio[x] != 0.0 && U < W.ratio[x])) {
    W.lk1[x] = z + 1;
    W.ratio[x] = U;
  }
}

// ---- Rows of one binary and its disaggregated columns -----------------------
void disaggregated_row(ivb_work &W, int i) {
  const bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  const int type = lp.rowtype[i];
  if (type != LPD_ROW_LE && type != LPD_ROW_GE) return;
  const double sr = type == LPD_ROW_GE ? -1.0 : 1.0, r = b->rhs[i];
  int y = -1;
  double a = 0;
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1] && y < 0; ++q)
    if (ivb_is_binary(b, lp.arow->indices[q])) y = lp.arow->indices[q], a = lp.arow->values[q];
  if (y < 0) return;
  const double bb = sr * a;
  if (!((bb <= 0 && std::fabs(r) < W.ztol) || (bb > 0 && std::fabs(r - a) < W.ztol))) return;
  // every other column must be pushed to 0 when the literal is off
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int j = lp.arow->indices[q];
    if (j != y && b->lb[j] != b->ub[j] && (sr * lp.arow->values[q] <= 0 || b->lb[j] < 0)) return;
  }
  W.rowvub[i] = -1 - y;
  const bool comp = bb > 0;
  const double w = comp ? 1 - ivb_rx(W, y) : ivb_rx(W, y);
  for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
    const int x = lp.arow->indices[q];
    if (x != y && b->lb[x] != b->ub[x] && b->ub[x] < kBig)
      offer(W, x, comp ? W.n + y + 1 : y + 1, w);
  }
}

// ---- Propagation through zero-sum rows --------------------------------------
void inherit(ivb_work &W, int x, int j) {
  if (W.lk1[x] == 0) {
    W.lk1[x] = W.lk1[j], W.lk2[x] = W.lk2[j], W.ratio[x] = 0.0;
    W.nlk[x] += W.lk2[j] != 0 ? 2 : 1;
    return;
  }
  for (int v : {W.lk1[j], W.lk2[j]}) {
    if (v == 0 || v == W.lk1[x] || v == W.lk2[x]) continue;
    if (W.lk2[x] == 0) W.lk2[x] = v;
    ++W.nlk[x];
  }
}

// Row t follows column j: the others start at 0 and only take room j gives.
bool follows(const ivb_work &W, int t, int j) {
  const bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  const int type = lp.rowtype[t];
  for (int q = lp.arow->starts[t]; q < lp.arow->starts[t + 1]; ++q) {
    const int x = lp.arow->indices[q];
    if (x == j) continue;
    if (b->lb[x] != 0.0 || !(type * lp.arow->values[q] >= 0 || b->ub[x] == 0.0)) return false;
  }
  return true;
}

void propagate(ivb_work &W) {
  const bnbdata *b = W.b;
  const lpdata &lp = b->lp;
  std::vector<char> done(static_cast<size_t>(W.m), 0);
  for (int j = 0; j < W.n; ++j) {
    bool comp;
    if (ivb_link_binary(W.lk1[j], W.n, &comp) < 0 || W.lk1[j] < 0 || W.ratio[j] != 0.0) continue;
    for (int q = lp.acol->starts[j]; q < lp.acol->starts[j + 1]; ++q) {
      const int t = lp.acol->indices[q], type = lp.rowtype[t];
      if (done[t] || (type != LPD_ROW_LE && type != LPD_ROW_GE)) continue;
      if (!(type * lp.acol->values[q] < 0) || std::fabs(b->rhs[t]) >= W.ztol) continue;
      done[t] = 1;
      if (!follows(W, t, j)) continue;
      for (int p = lp.arow->starts[t]; p < lp.arow->starts[t + 1]; ++p) {
        const int x = lp.arow->indices[p];
        if (x == j || b->lb[x] == b->ub[x]) continue;
        if (b->ip.intmap[x] < 0 || b->ub[x] - b->lb[x] > 1.5) inherit(W, x, j);
      }
    }
  }
}

// ---- Storing the links -----------------------------------------------------
bool store(ivb_work &W) {
  bnbdata *b = W.b;
  const int n = W.n;
  int L = 0, R = 0, S = 0, M = 0;
  for (int x = 0; x < n; ++x) {
    if (W.lk1[x] == 0) continue;
    ++L;
    R += W.ratio[x] != 0.0;
    S += W.nlk[x] == 1;
    M += W.nlk[x] > 1;
  }
  if (L == 0) return false;
  const bool two = !(M < 11 && 2 * M <= L);
  b->ivb_col = static_cast<int *>(std::calloc(static_cast<size_t>(two ? 2 * n : n), sizeof(int)));
  if (!b->ivb_col) return false;
  b->ivb_len = two ? 2 * n : n;
  b->ivb_col2 = two ? b->ivb_col + n : nullptr;
  if (R > 0) {
    b->ivb_ratio = static_cast<double *>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    if (!b->ivb_ratio) {
      std::free(b->ivb_col);
      b->ivb_col = b->ivb_col2 = nullptr, b->ivb_len = 0;
      return false;
    }
  }
  for (int x = 0; x < n; ++x) {
    int v = W.lk1[x];
    bool comp;
    const int y = W.ratio[x] == 0.0 ? ivb_link_binary(v, n, &comp) : -1;
    if (y >= 0 && v > 0) b->lp.colflags[y] |= IVB_COL_CONTROLS;
    if (b->ivb_ratio) b->ivb_ratio[x] = W.ratio[x];
    b->ivb_col[x] = W.nlk[x] > 1 ? -v : v;
    if (b->ivb_col2) b->ivb_col2[x] = W.nlk[x] > 2 ? -W.lk2[x] : W.lk2[x];
  }
  b->ivb_single = S == L ? 1 : 0;
  return true;
}

// ---- General integers bound only by link rows -------------------------------
void mark_general_ints(ivb_work &W) {
  bnbdata *b = W.b;
  lpdata &lp = b->lp;
  for (int k = 0; k < b->ip.nint; ++k) {
    const int j = b->ip.intlist[k];
    const int cls = lp.colclass ? lp.colclass[j] : 0;
    if (b->ip.ilb[k] + 1 >= b->ip.iub[k] || W.lk1[j] == 0 || (cls != 6 && cls != 14 && cls != 15))
      continue;
    bool ok = true, noted = false;
    for (int q = lp.acol->starts[j]; q < lp.acol->starts[j + 1] && ok; ++q) {
      const int t = lp.acol->indices[q], type = lp.rowtype[t];
      if (type == LPD_ROW_FREE) continue;
      if (type == LPD_ROW_EQ) ok = false;
      else if (type * lp.acol->values[q] > 0) {
        if (W.rowvub[t] == 0) ok = false;
        const int c = ivb_row_class(lp, t);
        noted = noted || c == 7 || c == 20 || c == 27;
      }
    }
    if (!ok || !lp.colclass) continue;
    if (cls == 6) {
      if (!noted) lp.colflags[j] |= IVB_COL_VUBINT;
    } else if (noted) {
      lp.colclass[j] = 24;
    } else {
      lp.colclass[j] = 23;
      lp.colflags[j] |= IVB_COL_VUBINT;
    }
  }
}

// Whether every unfixed column is a binary-range integer (nothing to link).
bool all_binary_range(const bnbdata *b) {
  int fixed = 0, binrange = 0;
  for (int k = 0; k < b->ip.nint; ++k) {
    fixed += b->ip.ilb[k] == b->ip.iub[k];
    binrange += b->ip.iub[k] == b->ip.ilb[k] + 1;
  }
  return binrange == b->lp.n - fixed;
}

}  // namespace

void setup_ivbndup(bnbdata *bnb, int *prio) {
  lpdata &lp = bnb->lp;
  if (!lp.arow || !lp.acol || !lp.rowclass || !bnb->lb || !bnb->ip.intmap || bnb->ivb_col) return;
  if (!lp.col_pair_lo || all_binary_range(bnb)) return;
  ivb_work W(bnb);
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowflags[i] & ROWF_REMOVED) continue;
    switch (ivb_row_class(lp, i)) {
      case 2:
        if (lp.rowtype[i] == LPD_ROW_EQ && (lp.rowflags[i] & ROWF_INTCOEF))
          knapsack_equality(W, i, prio);
        break;
      case 12: vub_row(W, i); break;
      case 17: int_bound_row(W, i); break;
      case 7: case 19: case 20: case 27: disaggregated_row(W, i); break;
      default: break;
    }
  }
  bool any = false;
  for (int x = 0; x < W.n && !any; ++x) any = W.lk1[x] > 0;
  if (any) propagate(W);
  if (!store(W)) return;
  if (bnb->ip.nint > bnb->ip.nbin) mark_general_ints(W);
  ivb_mark_rows(W);
}

void bnb_setup_vub_links(bnbdata *bnb) {
  setup_ivbndup(bnb, bnb->prio);
  look_for_gub_cover_rows(bnb);
}

void bnb_release_ivb_links(bnbdata *bnb) {
  std::free(bnb->ivb_col);
  std::free(bnb->ivb_ratio);
  std::free(bnb->ivb_pairs);
  bnb->ivb_col = bnb->ivb_col2 = bnb->ivb_pairs = nullptr;
  bnb->ivb_ratio = nullptr;
  bnb->ivb_len = bnb->n_ivb_pairs = bnb->ivb_single = 0;
}
