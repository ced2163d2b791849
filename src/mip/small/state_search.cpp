// zqlvdpa: exact dynamic programming over the integer columns of a small
// pure-integer model.
//
// The columns are taken one at a time in an order that keeps few rows open
// (zqprmte). A state holds, for each open row, its partial activity in the
// orientation in which the row reads "slot >= oriented rhs" (an equality
// takes two slots, the activity and its negation). Each column expands
// every state by each of its multiples; a state that can no longer reach a
// row's right-hand side, even with every later column at its most helpful
// bound, is dropped, and a value past the point where every completion
// satisfies the row is clamped there, so that states differing only in
// settled rows coincide and dominated states (zqbrute) go. The multiples
// are kept in a reference-counted decision tree (zqtreed releases it) from
// which the best state's point is rebuilt. Free rows put no condition on
// the columns and are not opened.
#include "mip/small/state_search.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "tarvo/errors.h"

namespace {

constexpr double kBigBound = 1e28;  // bounds beyond count as infinite
constexpr double kNoBound = 1e30;
constexpr int kMaxMultiple = 7;     // largest upper bound of an integer column
constexpr int kSlotBase = 16, kSlotFactorCap = 10;
constexpr int kLayerBase = 15000, kNodeBase = 25000;
constexpr int kBruteMax = 1000;     // dominance only while a layer is this small
constexpr int kDenseCols = 3, kDenseEntries = 5;  // at most 3h columns of 5h entries or more
constexpr int kDenseRows = 4, kDenseRowEntries = 12;  // at most 4h rows over 12h entries
constexpr int kOrderEntryCap = 5;   // columns with more entries go to the end of the order
constexpr int kTimeLocation = 5;
constexpr double kCheckTol = 1e-6;  // relative tolerance of the final point check

enum col_kind : char { COL_CONST, COL_INT, COL_SLACK };

// The model as the search sees it.
struct dp_model {
  int n = 0, m = 0;
  std::vector<char> kind;       // [n] col_kind
  std::vector<int> ubi;         // [n] integer upper bound of an integer column
  std::vector<int> order;       // integer columns in search order
  std::vector<int> pos;         // [n] 1-based place of an integer column in order, 0 none
  std::vector<int> slacks;      // slack columns
  std::vector<int> slack_row;   // [n] row of a slack column
  std::vector<double> slack_a;  // [n] its coefficient
  std::vector<double> slack_bnd;  // [n] its finite bound
  std::vector<int> mark;        // [m] orientation: 0 equality, > 0 reads <=, < 0 reads >=
  std::vector<int> rowcnt;      // [m] integer entries of the row
  std::vector<char> skip;       // [m] free row: no condition
};

struct entry_span {
  int b, e;
};
entry_span col_of(const bnbdata *b, int j) {
  return {b->lp.acol->starts[j], b->lp.acol->starts[j + 1]};
}
entry_span row_of(const bnbdata *b, int i) {
  return {b->lp.arow->starts[i], b->lp.arow->starts[i + 1]};
}
bool is_int(const bnbdata *b, int j) { return b->ip.intmap && b->ip.intmap[j] >= 0; }

// One column that is neither fixed nor integer: a zero-cost single-entry
// column of an equality row becomes its slack (the row turns into an
// inequality, the slack's finite bound leaving the right-hand side), an
// empty zero-cost column stays constant; anything else does not suit.
bool take_continuous(const bnbdata *b, int j, const double *lb, const double *ub, double *rhs,
                     const double *cost, dp_model &M) {
  const bool lo_fin = lb[j] > -kBigBound, up_fin = ub[j] < kBigBound;
  if (lo_fin && up_fin) return false;
  if (std::fabs(cost[j]) > b->zero_tol) return false;
  int row = -1, k = 0;
  double a = 0;
  const entry_span s = col_of(b, j);
  for (int t = s.b; t < s.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i >= M.m || b->lp.acol->values[t] == 0) continue;
    row = i, a = b->lp.acol->values[t], ++k;
  }
  if (k == 0) return true;  // empty: stays at a finite bound (or 0)
  if (k > 1 || b->lp.rowtype[row] != LPD_ROW_EQ || M.mark[row] != 0) return false;
  const double bnd = up_fin ? ub[j] : lb[j];
  rhs[row] -= a * bnd;
  const double oriented = up_fin ? -a : a;
  M.mark[row] = (oriented > 0 ? 1 : -1) * (M.n + j + 1);
  M.kind[j] = COL_SLACK;
  M.slack_row[j] = row, M.slack_a[j] = a, M.slack_bnd[j] = bnd;
  M.slacks.push_back(j);
  return true;
}

// Checks the model and lists its columns (is_prg_ok_enum): every unfixed
// integer column in 0..7, continuous columns only as slacks or empty, not
// too many dense columns or rows. h is 1 for a plain solve, 2 for a larger
// store.
bool is_prg_ok_enum(const bnbdata *b, const double *lb, const double *ub, double *rhs,
                    const double *cost, int h, dp_model &M) {
  for (int i = 0; i < M.m; ++i) {
    const int ty = b->lp.rowtype[i];
    M.skip[i] = ty == LPD_ROW_FREE;
    M.mark[i] = ty == LPD_ROW_EQ ? 0 : (i + 1) * ty;
  }
  int dense_cols = 0;
  for (int j = 0; j < M.n; ++j) {
    if (lb[j] == ub[j]) continue;
    if (!is_int(b, j)) {
      if (!take_continuous(b, j, lb, ub, rhs, cost, M)) return false;
      continue;
    }
    if (std::fabs(lb[j]) > 1e-9 || ub[j] > kMaxMultiple + 1e-9) return false;
    const int u = static_cast<int>(std::floor(ub[j] + 1e-9));
    if (u <= 0) continue;  // an integer column held at 0
    M.kind[j] = COL_INT, M.ubi[j] = u;
    M.order.push_back(j);
    int k = 0;
    const entry_span s = col_of(b, j);
    for (int t = s.b; t < s.e; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= M.m || b->lp.acol->values[t] == 0 || M.skip[i]) continue;
      ++M.rowcnt[i], ++k;
    }
    if (k >= kDenseEntries * h && ++dense_cols > kDenseCols * h) return false;
  }
  if (M.order.empty()) return false;
  int dense_rows = 0;
  for (int i = 0; i < M.m; ++i)
    if (M.rowcnt[i] > kDenseRowEntries * h) ++dense_rows;
  return dense_rows <= kDenseRows * h;
}

// Orders the integer columns (zqprmte): columns in set-packing rows and
// switched rows first, the rest by their least-used row, so that a row is
// closed soon after it opens; columns of more than five entries last.
void zqprmte(const bnbdata *b, dp_model &M) {
  struct keyed {
    long long key;
    int col;
    int group;  // 0 preferred, 1 plain, 2 dense (kept last, unsorted)
  };
  std::vector<keyed> keys;
  for (int j : M.order) {
    int p = 0, e = 0, k = 0, least = -1, key_row = -1;
    const entry_span s = col_of(b, j);
    for (int t = s.b; t < s.e; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= M.m || b->lp.acol->values[t] == 0 || M.skip[i]) continue;
      ++k;
      const int cls = b->lp.rowclass ? b->lp.rowclass[i] : static_cast<int>(RCLS_NONE);
      const double a = std::fabs(b->lp.acol->values[t]);
      if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R || (cls == RCLS_SWITCHK && a == 1)) ++p;
      if (least < 0 || M.rowcnt[i] < least || (M.rowcnt[i] == least && i < key_row))
        least = M.rowcnt[i], key_row = i;
    }
    for (int t = s.b; t < s.e; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= M.m || b->lp.acol->values[t] == 0 || M.skip[i]) continue;
      const int cls = b->lp.rowclass ? b->lp.rowclass[i] : static_cast<int>(RCLS_NONE);
      if (cls == RCLS_SWITCHK && std::fabs(b->lp.acol->values[t]) > 1) e += k - 1;
    }
    if (k > kOrderEntryCap) {
      keys.push_back({0, j, 2});
      continue;
    }
    long long key = 1LL * std::max(least, 0) * M.m + key_row + 1;
    if (p + e > 0) key -= p + e;
    keys.push_back({key, j, p + e > 0 ? 0 : 1});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const keyed &x, const keyed &y) {
    if (x.group != y.group) return x.group < y.group;
    return x.group < 2 && x.key < y.key;
  });
  for (size_t t = 0; t < keys.size(); ++t) {
    M.order[t] = keys[t].col;
    M.pos[static_cast<size_t>(keys[t].col)] = static_cast<int>(t) + 1;
  }
}

// The reference-counted decision tree: node 0 is the root (the empty
// choice); each other node records the multiple taken of one column.
struct dp_tree {
  std::vector<int> refs, parent, place, mult;
  int next = 1, free_head = 0, cap = 0;

  void init(int capacity) {
    cap = capacity;
    refs.assign(static_cast<size_t>(cap) + 1, 0), parent = refs, place = refs, mult = refs;
  }
  // A new node under par; -1 when none is left.
  int add(int par, int at, int times) {
    int v;
    if (free_head) {
      v = free_head, free_head = parent[static_cast<size_t>(v)];
    } else {
      if (next > cap) return -1;
      v = next++;
    }
    const size_t k = static_cast<size_t>(v);
    refs[k] = 1, parent[k] = par, place[k] = at, mult[k] = times;
    if (par) ++refs[static_cast<size_t>(par)];
    return v;
  }
  // zqtreed: one reference to v goes; freed nodes release their parents.
  void release(int v) {
    while (v) {
      const size_t k = static_cast<size_t>(v);
      if (--refs[k] > 0) return;
      const int up = parent[k];
      parent[k] = free_head, free_head = v;
      v = up;
    }
  }
};

// One layer of states: D slot values, an objective and a tree node each.
struct dp_layer {
  int D = 0, cap = 0, count = 0;
  std::vector<double> vals, obj;
  std::vector<int> node;
  std::vector<char> dead;

  double *at(int s) { return vals.data() + static_cast<size_t>(s) * D; }
};

// zqbrute: removes the states of the layer that another state dominates
// (objective and every slot at least as large); of two equal states the
// front one stays. vlen slots are compared. Survivors are compacted to the
// front; the released states' nodes are handed back to the tree.
void zqbrute(dp_layer &L, int vlen) {
  auto dominates = [&](int p, int q) {
    if (L.obj[static_cast<size_t>(p)] < L.obj[static_cast<size_t>(q)]) return false;
    const double *a = L.at(p), *c = L.at(q);
    for (int t = 0; t < vlen; ++t)
      if (a[t] < c[t]) return false;
    return true;
  };
  for (int p = 0; p < L.count; ++p) {
    if (L.dead[static_cast<size_t>(p)]) continue;
    for (int q = L.count - 1; q > p; --q) {
      if (L.dead[static_cast<size_t>(q)]) continue;
      if (dominates(p, q)) {
        L.dead[static_cast<size_t>(q)] = 1;
      } else if (dominates(q, p)) {
        L.dead[static_cast<size_t>(p)] = 1;
        break;
      }
    }
  }
}

// Drops the dead states, releasing their nodes.
void compact(dp_layer &L, dp_tree &T) {
  int k = 0;
  for (int s = 0; s < L.count; ++s) {
    const size_t u = static_cast<size_t>(s);
    if (L.dead[u]) {
      T.release(L.node[u]);
      continue;
    }
    if (k != s) {
      std::copy(L.at(s), L.at(s) + L.D, L.at(k));
      L.obj[static_cast<size_t>(k)] = L.obj[u], L.node[static_cast<size_t>(k)] = L.node[u];
    }
    L.dead[static_cast<size_t>(k)] = 0;
    ++k;
  }
  L.count = k;
}

// Slots of the open rows: up to two per row, each with the sign in which
// it holds the row's activity.
struct dp_slots {
  int D = 0, vlen = 0;
  std::vector<int> slot1, slot2;   // [m] slot numbers, -1 closed
  std::vector<char> used;          // [D]
  std::vector<double> lo, up, coef;  // [D] bounds of this column's step, its coefficients

  int take() {
    for (int t = 0; t < D; ++t)
      if (!used[static_cast<size_t>(t)]) {
        used[static_cast<size_t>(t)] = 1;
        vlen = std::max(vlen, t + 1);
        return t;
      }
    return -1;
  }
};

double sign_of_first(const dp_model &M, int i) { return M.mark[i] > 0 ? -1.0 : 1.0; }

// Opens the rows of column j; false when the slots run out.
bool open_rows(const bnbdata *b, int j, const dp_model &M, dp_slots &S) {
  const entry_span s = col_of(b, j);
  for (int t = s.b; t < s.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i >= M.m || b->lp.acol->values[t] == 0 || M.skip[i]) continue;
    if (S.slot1[static_cast<size_t>(i)] >= 0) continue;
    if ((S.slot1[static_cast<size_t>(i)] = S.take()) < 0) return false;
    if (M.mark[i] == 0 && (S.slot2[static_cast<size_t>(i)] = S.take()) < 0) return false;
  }
  return true;
}

// Bounds of every open slot for the step of the column at place K (0-based)
// and the rows this column completes.
void step_bounds(const bnbdata *b, int K, const double *rhs, const dp_model &M,
                 dp_slots &S, std::vector<int> *completed) {
  std::fill(S.lo.begin(), S.lo.end(), -kNoBound);
  std::fill(S.up.begin(), S.up.end(), kNoBound);
  completed->clear();
  for (int i = 0; i < M.m; ++i) {
    const int s1 = S.slot1[static_cast<size_t>(i)];
    if (s1 < 0) continue;
    const int s2 = S.slot2[static_cast<size_t>(i)];
    const double g1 = sign_of_first(M, i);
    double pos1 = 0, neg1 = 0;  // later contributions in the first slot's orientation
    bool later = false;
    const entry_span r = row_of(b, i);
    for (int t = r.b; t < r.e; ++t) {
      const int c = b->lp.arow->indices[t];
      if (M.pos[static_cast<size_t>(c)] <= K + 1) continue;
      later = true;
      const double v = g1 * b->lp.arow->values[t] * M.ubi[static_cast<size_t>(c)];
      (v > 0 ? pos1 : neg1) += v;
    }
    const double tol = b->feas_tol;
    S.lo[static_cast<size_t>(s1)] = g1 * rhs[i] - tol - pos1;
    S.up[static_cast<size_t>(s1)] = g1 * rhs[i] + tol - neg1;
    if (s2 >= 0) {  // the negated slot: the roles of the two sums swap
      S.lo[static_cast<size_t>(s2)] = -g1 * rhs[i] - tol + neg1;
      S.up[static_cast<size_t>(s2)] = -g1 * rhs[i] + tol + pos1;
    }
    if (!later) completed->push_back(i);
  }
}

// Column j's coefficient in each slot.
void step_coefs(const bnbdata *b, int j, const dp_model &M, dp_slots &S) {
  std::fill(S.coef.begin(), S.coef.end(), 0.0);
  const entry_span s = col_of(b, j);
  for (int t = s.b; t < s.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i >= M.m || M.skip[i]) continue;
    const double a = b->lp.acol->values[t], g1 = sign_of_first(M, i);
    S.coef[static_cast<size_t>(S.slot1[static_cast<size_t>(i)])] += g1 * a;
    const int s2 = S.slot2[static_cast<size_t>(i)];
    if (s2 >= 0) S.coef[static_cast<size_t>(s2)] -= g1 * a;
  }
}

// Bounds test of a state vector: false below a lower bound; values above
// an upper bound are clamped.
bool fits(double *v, const dp_slots &S) {
  for (int t = 0; t < S.vlen; ++t) {
    const size_t k = static_cast<size_t>(t);
    if (v[t] < S.lo[k]) return false;
    if (v[t] > S.up[k]) v[t] = S.up[k];
  }
  return true;
}

// One column's expansion of the layer; a DP_* status.
int expand(int K, int j, double objc, dp_layer &L, dp_tree &T,
           const dp_slots &S, const dp_model &M) {
  const int before = L.count;
  for (int s = before - 1; s >= 0; --s) {
    for (int x = 1; x <= M.ubi[static_cast<size_t>(j)]; ++x) {
      if (L.count >= L.cap) return DP_TOO_MANY_STATES;
      double *v = L.at(L.count);
      const double *o = L.at(s);
      for (int t = 0; t < S.vlen; ++t) v[t] = o[t] + x * S.coef[static_cast<size_t>(t)];
      for (int t = S.vlen; t < L.D; ++t) v[t] = 0;
      if (!fits(v, S)) continue;
      const int nd = T.add(L.node[static_cast<size_t>(s)], K + 1, x);
      if (nd < 0) return DP_NOT_SUITED;
      const size_t u = static_cast<size_t>(L.count);
      L.obj[u] = L.obj[static_cast<size_t>(s)] + x * objc, L.node[u] = nd, L.dead[u] = 0;
      ++L.count;
    }
    if (!fits(L.at(s), S)) L.dead[static_cast<size_t>(s)] = 1;
  }
  return DP_SOLVED;
}

// The rows completed by the column give their slots back.
void close_rows(const std::vector<int> &completed, dp_slots &S, dp_layer &L) {
  for (int i : completed) {
    for (int *slot : {&S.slot1[static_cast<size_t>(i)], &S.slot2[static_cast<size_t>(i)]}) {
      if (*slot < 0) continue;
      for (int s = 0; s < L.count; ++s) L.at(s)[*slot] = 0;
      S.used[static_cast<size_t>(*slot)] = 0;
      *slot = -1;
    }
  }
}

// Step 4: the best state's point; then every row and bound is checked.
bool rebuild(const bnbdata *b, const double *lb, const double *ub, const double *rhs,
             const double *rhs0, const dp_model &M, const dp_layer &L, const dp_tree &T,
             double *x) {
  int best = 0;
  for (int s = 1; s < L.count; ++s)
    if (L.obj[static_cast<size_t>(s)] > L.obj[static_cast<size_t>(best)]) best = s;
  for (int j = 0; j < M.n; ++j) {
    const bool fixed = lb[j] == ub[j];
    x[j] = fixed ? lb[j] : 0.0;
    if (!fixed && M.kind[static_cast<size_t>(j)] == COL_CONST && !is_int(b, j))
      x[j] = lb[j] > -kBigBound ? lb[j] : (ub[j] < kBigBound ? ub[j] : 0.0);
  }
  for (int v = L.node[static_cast<size_t>(best)]; v; v = T.parent[static_cast<size_t>(v)])
    x[M.order[static_cast<size_t>(T.place[static_cast<size_t>(v)] - 1)]] =
        T.mult[static_cast<size_t>(v)];
  for (int j : M.slacks) {
    const int i = M.slack_row[static_cast<size_t>(j)];
    double act = 0;
    const entry_span r = row_of(b, i);
    for (int t = r.b; t < r.e; ++t)
      if (M.kind[static_cast<size_t>(b->lp.arow->indices[t])] == COL_INT)
        act += b->lp.arow->values[t] * x[b->lp.arow->indices[t]];
    x[j] = (rhs[i] - act) / M.slack_a[static_cast<size_t>(j)] + M.slack_bnd[static_cast<size_t>(j)];
  }
  for (int j = 0; j < M.n; ++j) {
    const double t = kCheckTol * (1 + std::fabs(x[j]));
    if (x[j] < lb[j] - t || x[j] > ub[j] + t) return false;
  }
  // fixed columns' activity has left rhs0 already: they are not counted
  for (int i = 0; i < M.m; ++i) {
    if (M.skip[i]) continue;
    double act = 0;
    const entry_span r = row_of(b, i);
    for (int t = r.b; t < r.e; ++t) {
      const int c = b->lp.arow->indices[t];
      if (lb[c] != ub[c]) act += b->lp.arow->values[t] * x[c];
    }
    const double d = rhs0[i] - act, tol = kCheckTol * (1 + std::fabs(rhs0[i]));
    const int ty = b->lp.rowtype[i];
    if ((ty != LPD_ROW_GE && d < -tol) || (ty != LPD_ROW_LE && d > tol)) return false;
  }
  return true;
}

int time_check(bnbdata *b, double timlim) {
  const int r = bnb_timelapsed(b, kTimeLocation, 0, timlim);
  return r > 0 ? ZQERR_TIME_LIMIT : (r < 0 ? ZQERR_USER_INTERRUPT : 0);
}

// The layer loop over the integer columns; a DP_* status or an error.
int run_layers(bnbdata *b, double timlim, const double *rhs, const double *cost, const dp_model &M,
               dp_layer &L, dp_tree &T, dp_slots &S, int *status) {
  std::vector<int> completed;
  L.count = 1;
  std::fill(L.at(0), L.at(0) + L.D, 0.0);
  L.obj[0] = 0, L.node[0] = 0, L.dead[0] = 0;
  const double sense = b->lp.objsense;
  for (int K = 0; K < static_cast<int>(M.order.size()); ++K) {
    const int j = M.order[static_cast<size_t>(K)];
    if (!open_rows(b, j, M, S)) {
      *status = DP_TOO_MANY_ROWS;
      return 0;
    }
    step_coefs(b, j, M, S);
    step_bounds(b, K, rhs, M, S, &completed);
    if (int rc = time_check(b, timlim)) return rc;
    const double objc = -sense * cost[j];
    const int st = expand(K, j, objc, L, T, S, M);
    if (st != DP_SOLVED) {
      *status = st;
      return 0;
    }
    if (L.count <= kBruteMax) zqbrute(L, S.vlen);
    compact(L, T);
    close_rows(completed, S, L);
    if (L.count == 0) break;
  }
  *status = L.count == 0 ? DP_INFEASIBLE : DP_SOLVED;
  return 0;
}

}  // namespace

int zqlvdpa(double timlim, bnbdata *b, const double *lb, const double *ub, double *rhs,
            const double *cost, double *x, double *obj, int size_factor, int *status) {
  *status = DP_NOT_SUITED;
  *obj = 0;
  const int n = b->lp.n, m = b->lp.m;
  if (b->lp.nnlrow > 0 || b->lp.obj_nlin > 0 || !b->lp.acol || !b->lp.arow || n < 1) return 0;
  const int c = std::max(1, size_factor);
  const int h = c < 2 ? 1 : 2;
  dp_model M;
  dp_layer L;
  dp_tree T;
  dp_slots S;
  std::vector<double> rhs0;
  try {
    M.n = n, M.m = m;
    M.kind.assign(static_cast<size_t>(n), COL_CONST);
    M.ubi.assign(static_cast<size_t>(n), 0), M.pos = M.ubi, M.slack_row = M.ubi;
    M.slack_a.assign(static_cast<size_t>(n), 0.0), M.slack_bnd = M.slack_a;
    M.mark.assign(static_cast<size_t>(m), 0), M.rowcnt = M.mark;
    M.skip.assign(static_cast<size_t>(m), 0);
    rhs0.assign(rhs, rhs + m);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!is_prg_ok_enum(b, lb, ub, rhs, cost, h, M)) return 0;
  zqprmte(b, M);
  try {
    S.D = kSlotBase * std::min(std::max(c / 2, 1), kSlotFactorCap);
    S.slot1.assign(static_cast<size_t>(m), -1), S.slot2 = S.slot1;
    S.used.assign(static_cast<size_t>(S.D), 0);
    S.lo.assign(static_cast<size_t>(S.D), 0.0), S.up = S.lo, S.coef = S.lo;
    L.D = S.D, L.cap = c * kLayerBase;
    L.vals.assign(static_cast<size_t>(L.cap) * static_cast<size_t>(L.D), 0.0);
    L.obj.assign(static_cast<size_t>(L.cap), 0.0);
    L.node.assign(static_cast<size_t>(L.cap), 0);
    L.dead.assign(static_cast<size_t>(L.cap), 0);
    T.init(c * kNodeBase);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  int st = DP_SOLVED;
  if (int rc = run_layers(b, timlim, rhs, cost, M, L, T, S, &st)) {
    *status = DP_SOLVED;  // callers read the result first: x is incomplete
    return rc;
  }
  if (st != DP_SOLVED) {
    *status = st;
    return 0;
  }
  if (!rebuild(b, lb, ub, rhs, rhs0.data(), M, L, T, x)) return 0;  // DP_NOT_SUITED
  for (int j = 0; j < n; ++j) *obj += cost[j] * x[j];
  *status = DP_SOLVED;
  return 0;
}
