// Set-row fixing rules of the guess-and-fix dives: binaries are fixed by
// the structure of the set-packing, set-covering and plant-location rows,
// guided by the relaxation point. In a packing row the member of largest
// literal is fixed at literal 1 (or, when the relaxation is unsure, the
// members near 0 at literal 0); members at literal 0 in the relaxation are
// fixed there, most costly to raise first; a covering row is met by the
// column that covers most open rows; and after an infeasible dive step the
// weakest packing fixings, with what they forced, are given back. Each
// fixing goes into the search record's integer bounds with its row
// activity updates and is followed through its rows (implied bounds).
//
// A row is read with a sign s (-1 for the reversed classes and for a
// plant-location row of greater-or-equal type); the literal of a column
// with coefficient a is x when s*a > 0, else 1 - x.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr double kLeadFloor = 0.5;      // a leading literal below it is no guess
constexpr double kSure = 0.9;           // a literal this high is a confident guess
constexpr double kFairly = 0.8;
constexpr double kWeak = 0.6;
constexpr double kDrift = 0.55;         // sum of doubts that ends a walk
constexpr double kNearZero = 0.05;      // a literal this low is fixed at 0 in the second phase
constexpr double kPairSum = 0.995;      // two leading members holding the row between them
constexpr double kTinyWeight = 1e-5;    // a penalty below it ends the zero walk
constexpr double kAlmostZero = 0.99;    // one minus a literal this high: literal practically 0
constexpr double kCoverTiny = 1e-6;     // least literal of a covering candidate
constexpr double kCoverSure = 0.9;      // a covering literal this high weighs double
constexpr int kLongModel = 1999;        // integer columns of a model that may fix a third

bool is_packing(int c) { return c == RCLS_SETPACK || c == RCLS_SETPACK_R; }
bool is_cover(int c) { return c == RCLS_COVER || c == RCLS_COVER_R; }
bool is_plant(int c) { return c == RCLS_SWITCHK || c == RCLS_SWITCHK_R; }
bool is_fixed(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] == bnb->ip.iub[p]; }
int row_len(const lmat *A, int r) { return A->starts[r + 1] - A->starts[r]; }

double sign_of(const bnbdata *bnb, int r) {
  const int c = bnb->lp.rowclass[r];
  if (c == RCLS_SETPACK_R || c == RCLS_COVER_R || c == RCLS_SWITCHK_R) return -1;
  if (c == RCLS_SWITCHK && bnb->lp.rowtype[r] == LPD_ROW_GE) return -1;
  return 1;
}
double literal(double s, double a, double v) { return s * a > 0 ? v : 1 - v; }

// Rows of a kind, N rows left out.
template <class Pred>
std::vector<int> rows_of(const bnbdata *bnb, Pred pred) {
  std::vector<int> out;
  const lmat *A = bnb->lp.arow;
  for (int r = 0; A && r < bnb->lp.m && r < A->nvec; ++r)
    if (pred(bnb->lp.rowclass[r]) && bnb->lp.rowtype[r] != LPD_ROW_FREE) out.push_back(r);
  return out;
}

// Shared state of one rule call.
struct rule_ctx {
  bnbdata *bnb;
  const double *x;
  const int *saved_lb, *saved_ub;
  std::vector<int> queue;
};

// Gives position p its saved bounds back, with what its fixing forced.
void give_back(rule_ctx &C, int p) {
  give_back_saved(C.bnb, p, C.bnb->ip.ilb[p], C.saved_lb, C.saved_ub);
}

// Fixes column j (coefficient a in a row of sign s) with the given literal
// and follows it: -1 when the propagation proved it infeasible, else the
// columns it implied.
int fix_literal(rule_ctx &C, int j, double s, double a, int lit) {
  bnbdata *bnb = C.bnb;
  const int p = bnb->ip.intmap[j];
  const bool up = (lit == 1) == (s * a > 0);
  fix_int_at(bnb, p, up ? bnb->ip.iub[p] : bnb->ip.ilb[p]);
  return imply_bound_tight(bnb, j, C.saved_lb, C.saved_ub, C.queue.data());
}

// Fixes column j as fix_literal does and adds it and what it implied to
// nf; false, with the bounds of its position given back and nf as before,
// when the propagation proved it infeasible.
bool fix_counted(rule_ctx &C, int j, double s, double a, int lit, int &nf) {
  const int n = fix_literal(C, j, s, a, lit);
  if (n < 0) {
    give_back(C, C.bnb->ip.intmap[j]);
    return false;
  }
  nf += 1 + n;
  return true;
}

// Every free integer column of row r at literal 0, each counted and
// followed; the results (a contradiction included) only add to the count.
void zero_row(rule_ctx &C, int r, double s, int *nf, double at_most = 2) {
  const lmat *A = C.bnb->lp.arow;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int j = A->indices[t], p = C.bnb->ip.intmap[j];
    if (p < 0 || is_fixed(C.bnb, p) || literal(s, A->values[t], C.x[j]) > at_most) continue;
    *nf += 1 + fix_literal(C, j, s, A->values[t], 0);
  }
}

// The leading member of a packing row: the integer column of largest literal.
struct leader {
  int row = -1, t = -1;  // the row and the member's position in it
  double value = -1;     // its literal at x
};
leader lead_of(const bnbdata *bnb, const double *x, int r) {
  const lmat *A = bnb->lp.arow;
  const double s = sign_of(bnb, r);
  leader L;
  L.row = r;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int j = A->indices[t];
    if (bnb->ip.intmap[j] < 0) continue;
    const double v = literal(s, A->values[t], x[j]);
    if (v > L.value) L.value = v, L.t = t;
  }
  return L;
}

// Second phase of the leading-member rule over rows from k on.
void gub_second_phase(rule_ctx &C, const std::vector<leader> &rows, size_t k, bool many, int target,
                      int *nf) {
  bnbdata *bnb = C.bnb;
  const lmat *A = bnb->lp.arow;
  const int nint = bnb->ip.nint;
  if (many || nint < 3 * *nf) {
    if (!(3 * *nf < nint && bnb->gub_disjoint)) return;
    for (size_t i = k; i < rows.size(); ++i) {
      if (4 * *nf >= nint) continue;
      const int r = rows[i].row;
      const double s = sign_of(bnb, r);
      double v1 = -1, v2 = -1;
      int j1 = -1, j2 = -1;
      for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
        const int j = A->indices[t], p = bnb->ip.intmap[j];
        if (p < 0 || is_fixed(bnb, p) || bnb->ip.ilb[p] != 0 || bnb->ip.iub[p] != 1) continue;
        const double v = literal(s, A->values[t], C.x[j]);
        if (v > v1) v2 = v1, j2 = j1, v1 = v, j1 = j;
        else if (v > v2) v2 = v, j2 = j;
      }
      if (j2 >= 0 && v1 + v2 >= kPairSum) {
        // The two leaders hold the row: every other member at literal 0.
        for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
          const int j = A->indices[t], p = bnb->ip.intmap[j];
          if (p < 0 || j == j1 || j == j2 || is_fixed(bnb, p)) continue;
          *nf += 1 + fix_literal(C, j, s, A->values[t], 0);
        }
      }
      if (nint < 2 * *nf || *nf >= target) return;
    }
    return;
  }
  for (size_t i = k; i < rows.size(); ++i) {
    if (i > k && (nint < 3 * *nf || *nf >= target)) return;
    zero_row(C, rows[i].row, sign_of(bnb, rows[i].row), nf, kNearZero);
  }
}

// Penalty of raising the literal of column j (positive or complemented).
double raise_penalty(const bnbdata *bnb, int j, bool complemented) {
  if (complemented) return bnb->root_down ? std::fabs(bnb->root_down[j]) : 0;
  return bnb->root_up ? std::fabs(bnb->root_up[j]) : 0;
}

// Items at literal 0 first (weighted by the penalty of raising them when
// the root penalties are kept), each group by descending weight.
struct zero_item {
  int col;
  double s, a;
};
void order_zero_items(const bnbdata *bnb, std::vector<weight_item> &items,
                      const std::vector<zero_item> &info, int *nfront) {
  int front = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (std::fabs(items[i].weight - 1.0) > bnb->zero_tol + 1e-9) continue;
    const zero_item &z = info[static_cast<size_t>(items[i].index)];
    if (bnb->have_root_data)
      items[i].weight = static_cast<float>(raise_penalty(bnb, z.col, z.s * z.a < 0));
    std::swap(items[i], items[static_cast<size_t>(front)]);
    ++front;
  }
  if (front > 1)
    std::qsort(items.data(), static_cast<size_t>(front), sizeof(weight_item), compare_dsort);
  const size_t rest = items.size() - static_cast<size_t>(front);
  if (rest > 1) std::qsort(items.data() + front, rest, sizeof(weight_item), compare_dsort);
  *nfront = front;
}

}  // namespace

int look_at_gub_eq(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                   const int *saved_ub, int target, int gub_count, const double *ref,
                   double *last_value) {
  *last_value = 1;
  const lmat *A = bnb->lp.arow;
  const int nint = bnb->ip.nint, m = bnb->lp.m;
  std::vector<int> gub = rows_of(bnb, is_packing);
  if (gub.empty()) return 0;
  const bool all_gub = static_cast<int>(gub.size()) == m;
  if (!all_gub && 10 * static_cast<int>(gub.size()) < 9 * m && 10 * gub_count < 9 * nint)
    gub.erase(std::remove_if(gub.begin(), gub.end(),
                             [&](int r) { return bnb->lp.rowtype[r] != LPD_ROW_EQ; }),
              gub.end());
  std::vector<leader> cand;
  std::vector<weight_item> items;
  int v = 0;
  for (int r : gub) {
    if (row_len(A, r) <= 2) continue;
    v = std::max(v, row_len(A, r));
    const leader L = lead_of(bnb, x, r);
    if (L.t < 0 || is_fixed(bnb, bnb->ip.intmap[A->indices[L.t]])) continue;
    items.push_back({static_cast<int32_t>(cand.size()), static_cast<float>(L.value)});
    cand.push_back(L);
  }
  double best = -1;
  for (const weight_item &it : items) best = std::max(best, static_cast<double>(it.weight));
  if (items.empty() || best < kLeadFloor) return 0;
  if (items.size() > 1) std::qsort(items.data(), items.size(), sizeof(weight_item), compare_dsort);
  std::vector<leader> rows;
  for (const weight_item &it : items) rows.push_back(cand[static_cast<size_t>(it.index)]);
  const bool many = v > 5;
  double S = 0, X = 0;
  bool limit_met = false, share_stop = false;
  rule_ctx C{bnb, x, saved_lb, saved_ub, implied_queue(bnb)};
  int &nf = *nfixed;
  size_t k = 0;
  for (; k < rows.size(); ++k) {
    const leader &L = rows[k];
    const double H = L.value;
    if ((many || H < kFairly) && H < kSure && (nf > nint / 4 || (all_gub && nf > nint / 10))) {
      share_stop = true;
      break;
    }
    if (H < kLeadFloor) break;
    if (limit_met ? (X - S) + (1 - H) > kDrift && (many || H < kSure) : H < kSure && v <= 5) break;
    *last_value = H;
    const int r = L.row, j = A->indices[L.t], p = bnb->ip.intmap[j];
    const double s = sign_of(bnb, r), a = A->values[L.t];
    const bool agree = !ref || (s * a > 0 ? ref[j] >= 0.5 : ref[j] <= 0.5);
    if (!is_fixed(bnb, p) && agree) {
      if (!fix_counted(C, j, s, a, 1, nf)) break;
      S += H, X += 1;
    } else {
      zero_row(C, r, s, &nf);
    }
    const bool limit = (nint < 3 * nf && nint <= kLongModel && H < kFairly) || nint < 2 * nf ||
                       H < kWeak || (all_gub && nint / 10 < nf && H < kSure) || nf >= target;
    if (!limit) continue;
    if (X - S > kDrift && (many || H <= kFairly)) break;
    limit_met = true;
  }
  if (k < rows.size()) gub_second_phase(C, rows, k, many, target, &nf);
  return share_stop ? 2 : 1;
}

int look_at_gub_eq2(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                    const int *saved_ub, int target) {
  const std::vector<int> gub = rows_of(bnb, is_packing);
  if (gub.empty()) return 0;
  const lmat *A = bnb->lp.arow;
  const int nint = bnb->ip.nint;
  const bool all_gub = static_cast<int>(gub.size()) == bnb->lp.m;
  std::vector<char> marked(static_cast<size_t>(bnb->lp.n), 0);
  std::vector<weight_item> items;
  std::vector<zero_item> info;
  for (int r : gub) {
    if (row_len(A, r) <= 2) continue;
    const double s = sign_of(bnb, r);
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t];
      if (bnb->ip.intmap[j] < 0 || marked[static_cast<size_t>(j)]) continue;
      marked[static_cast<size_t>(j)] = 1;
      items.push_back({static_cast<int32_t>(info.size()),
                       static_cast<float>(1 - literal(s, A->values[t], x[j]))});
      info.push_back({j, s, A->values[t]});
    }
  }
  int front = 0;
  order_zero_items(bnb, items, info, &front);
  if (front == 0) return 1;
  rule_ctx C{bnb, x, saved_lb, saved_ub, implied_queue(bnb)};
  int &nf = *nfixed;
  for (int i = 0; i < front; ++i) {
    const zero_item &z = info[static_cast<size_t>(items[static_cast<size_t>(i)].index)];
    const double t = 1 - literal(z.s, z.a, x[z.col]);
    if (t < kAlmostZero && (nf > nint / 4 || (all_gub && nf > nint / 10))) return 2;
    if (t < kLeadFloor) break;
    const int p = bnb->ip.intmap[z.col];
    if (p < 0 || is_fixed(bnb, p)) continue;
    if (!fix_counted(C, z.col, z.s, z.a, 0, nf)) return 1;
    if (items[static_cast<size_t>(i)].weight < kTinyWeight ||
        (t < kAlmostZero && nf > nint / 3 && nint < 2000) || nint < 2 * nf || t < kSure ||
        (all_gub && t < kAlmostZero && nf > nint / 10) || nf >= target)
      break;
  }
  return 1;
}

int look_at_plantloc2(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                      const int *saved_ub, int target) {
  const std::vector<int> plant = rows_of(bnb, is_plant);
  if (plant.empty()) return 0;
  const lmat *A = bnb->lp.arow;
  const int nint = bnb->ip.nint;
  std::vector<char> marked(static_cast<size_t>(bnb->lp.n), 0);
  std::vector<weight_item> items;
  std::vector<zero_item> info;
  for (int r : plant) {
    if (row_len(A, r) <= 2) continue;
    const double s = sign_of(bnb, r);
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t], p = bnb->ip.intmap[j];
      if (p < 0 || is_fixed(bnb, p) || std::fabs(A->values[t]) != 1 ||
          marked[static_cast<size_t>(j)])
        continue;
      marked[static_cast<size_t>(j)] = 1;
      items.push_back({static_cast<int32_t>(info.size()),
                       static_cast<float>(1 - literal(s, A->values[t], x[j]))});
      info.push_back({j, s, A->values[t]});
      break;
    }
  }
  if (items.empty()) return 1;
  int front = 0;
  order_zero_items(bnb, items, info, &front);
  rule_ctx C{bnb, x, saved_lb, saved_ub, implied_queue(bnb)};
  int &nf = *nfixed;
  for (const weight_item &it : items) {
    const zero_item &z = info[static_cast<size_t>(it.index)];
    const double o = 1 - literal(z.s, z.a, x[z.col]);
    if (nf > nint / 4 && o < kSure) return 2;
    if (o < kFairly) return 1;
    const int p = bnb->ip.intmap[z.col];
    if (is_fixed(bnb, p)) continue;
    if (!fix_counted(C, z.col, z.s, z.a, 0, nf)) return 1;
    if (nint < 2 * nf || o < kLeadFloor || nf >= target) return 1;
  }
  return 1;
}

int look_at_glb(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                const int *saved_ub) {
  const std::vector<int> cover = rows_of(bnb, is_cover);
  if (cover.empty()) return 0;
  const lmat *A = bnb->lp.arow, *Cm = bnb->lp.acol;
  const int n = bnb->lp.n;
  std::vector<int> pos(static_cast<size_t>(n), 0), comp(static_cast<size_t>(n), 0);
  std::vector<char> done(static_cast<size_t>(bnb->lp.m), 0);
  auto free_in_model = [&](int j) { return bnb->lb[j] != bnb->ub[j]; };
  for (int r : cover) {
    const double s = sign_of(bnb, r);
    for (int t = A->starts[r]; t < A->starts[r + 1] && !done[static_cast<size_t>(r)]; ++t) {
      const int j = A->indices[t], p = bnb->ip.intmap[j];
      if (p >= 0 && is_fixed(bnb, p) && free_in_model(j) &&
          literal(s, A->values[t], bnb->ip.ilb[p]) == 1)
        done[static_cast<size_t>(r)] = 1;
    }
    if (done[static_cast<size_t>(r)]) continue;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t];
      if (free_in_model(j)) (s * A->values[t] > 0 ? pos : comp)[static_cast<size_t>(j)] += 1;
    }
  }
  std::vector<weight_item> items;
  for (int j = 0; j < n; ++j) {
    const int cp = pos[static_cast<size_t>(j)], cc = comp[static_cast<size_t>(j)];
    if (cp + cc == 0) continue;
    const double g = cc > cp ? 1 - x[j] : x[j];
    if (g <= kCoverTiny) continue;
    const double cost = bnb->model->cost ? std::fabs(bnb->model->cost[j]) : 0;
    double w = std::max(cp, cc) * std::pow(g / std::max(cost, 1.0), 2);
    if (g >= kCoverSure) w *= 2;
    items.push_back({j, static_cast<float>(w)});
  }
  if (items.empty()) return 0;
  if (items.size() > 1) std::qsort(items.data(), items.size(), sizeof(weight_item), compare_dsort);
  rule_ctx C{bnb, x, saved_lb, saved_ub, implied_queue(bnb)};
  const int goal = std::min(static_cast<int>(cover.size()) / 2, bnb->lp.m / 3);
  int satisfied = 0;
  for (const weight_item &it : items) {
    const int j = it.index, p = bnb->ip.intmap[j];
    int l = 0, mpos = 0;
    for (int k = Cm->starts[j]; k < Cm->starts[j + 1]; ++k) {
      const int r = Cm->indices[k];
      if (!is_cover(bnb->lp.rowclass[r]) || done[static_cast<size_t>(r)]) continue;
      (sign_of(bnb, r) * Cm->values[k] > 0 ? mpos : l) += 1;
    }
    const bool cmp = mpos < l;
    const double o = cmp ? 1 - x[j] : x[j];
    const int t = std::max(l, mpos);
    const double cost = bnb->model->cost ? bnb->model->cost[j] : 0;
    if (!((t > 2 || (t > 1 && o >= kCoverSure)) && (o > 0.5 || cost == 0) && p >= 0 &&
          !is_fixed(bnb, p)))
      continue;
    ++*nfixed;
    fix_int_at(bnb, p, cmp ? bnb->ip.ilb[p] : bnb->ip.iub[p]);
    const int nimp = imply_bound_tight(bnb, j, saved_lb, saved_ub, C.queue.data());
    if (nimp < 0) return satisfied;
    *nfixed += nimp;
    for (int k = Cm->starts[j]; k < Cm->starts[j + 1]; ++k) {
      const int r = Cm->indices[k];
      if (!is_cover(bnb->lp.rowclass[r]) || done[static_cast<size_t>(r)]) continue;
      if (literal(sign_of(bnb, r), Cm->values[k], bnb->ip.ilb[p]) == 1)
        done[static_cast<size_t>(r)] = 1, ++satisfied;
    }
    if (satisfied >= goal) return satisfied;
  }
  return satisfied;
}

int look_at_gub_inv_eq(bnbdata *bnb, const double *x, const int *saved_lb, const int *saved_ub) {
  const std::vector<int> gub = rows_of(bnb, is_packing);
  if (gub.empty()) return 0;
  const lmat *A = bnb->lp.arow;
  const int16_t *cls = bnb->lp.colclass;
  std::vector<char> hidden(static_cast<size_t>(bnb->lp.n), 0);
  struct chosen_row {
    int col;
    double value;
  };
  std::vector<chosen_row> chosen;
  std::vector<weight_item> items;
  int sum = 0;
  for (int r : gub) {
    const double s = sign_of(bnb, r);
    int best = -1;
    double best_v = 1;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int j = A->indices[t], p = bnb->ip.intmap[j];
      const bool live = cls && cls[j] > 0 && !hidden[static_cast<size_t>(j)];
      if (p < 0 || !live || saved_lb[p] == saved_ub[p]) continue;
      ++sum;
      if (!is_fixed(bnb, p) || literal(s, A->values[t], bnb->ip.ilb[p]) != 1) continue;
      const double v = literal(s, A->values[t], x[j]);
      if (v < best_v) best_v = v, best = j;
    }
    if (best < 0) continue;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t)
      hidden[static_cast<size_t>(A->indices[t])] = 1;
    items.push_back({static_cast<int32_t>(chosen.size()), static_cast<float>(best_v)});
    chosen.push_back({best, best_v});
  }
  if (items.size() > 1) std::qsort(items.data(), items.size(), sizeof(weight_item), compare_dsort);
  int total = 0, released = 0;
  for (size_t k = items.size(); k-- > 0;) {
    const chosen_row &c = chosen[static_cast<size_t>(items[k].index)];
    if (c.value >= kSure && total > 9 && released >= 2) break;
    const int p = bnb->ip.intmap[c.col];
    if (p < 0 || !is_fixed(bnb, p)) continue;
    const int back = give_back_saved(bnb, p, bnb->ip.ilb[p], saved_lb, saved_ub);
    total += 1 + back, ++released;
    if (total > sum / 4 || total > std::max(sum / 10, 1000)) break;
  }
  return total;
}

void undo_gubs(bnbdata *bnb, const int *saved_lb, const int *saved_ub, int j, int side,
               int *nfixed) {
  const lmat *A = bnb->lp.arow, *Cm = bnb->lp.acol;
  for (int k = Cm->starts[j]; k < Cm->starts[j + 1]; ++k) {
    const int r = Cm->indices[k], cls = bnb->lp.rowclass[r];
    if (!is_packing(cls)) continue;
    const double s = cls == RCLS_SETPACK ? 1 : -1, a = s * Cm->values[k];
    if (!((side == 0 && a > 0) || (side == 1 && a < 0))) continue;
    for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
      const int e = A->indices[t], p = bnb->ip.intmap[e];
      if (e == j || p < 0 || saved_lb[p] == saved_ub[p]) continue;
      if (bnb->ip.ilb[p] > saved_lb[p]) {
        set_int_bounds(bnb, p, saved_lb[p], bnb->ip.iub[p]);
        --*nfixed;
        undo_gubs(bnb, saved_lb, saved_ub, e, 0, nfixed);
      } else if (bnb->ip.iub[p] < saved_ub[p]) {
        set_int_bounds(bnb, p, bnb->ip.ilb[p], saved_ub[p]);
        --*nfixed;
        undo_gubs(bnb, saved_lb, saved_ub, e, 1, nfixed);
      }
    }
  }
}

}  // namespace submip
