// Implied-integer marking for the pump: integer columns that need not be
// rounded because the rows they sit in make them integral once the other
// columns are. The pump leaves marked columns out of rounding, distances and
// flips. Marks per column: 0 rounded as usual, -1 implied integer, r + 1
// made integral by row r.
//
// When the root set-up flagged more than a quarter of the integer columns
// as implied integers (column flag 8), exactly those are marked. Otherwise,
// on all-integer models without an incumbent, equality rows of the set and
// integral classes choose, shortest row first, one column each that the
// row makes integral (the least fractional one on the relaxation's side,
// the least shared one on ties), and in mode 1 bounded class-28 rows choose
// a column that alone can use up their room; lock-free columns held only by
// GUB-like rows count as implied too, and so do costless binaries that only
// follow their partners in two-member GUB rows and class-6 rows. The result says how far the marks
// are to be trusted: 1 every mark, 2 only the -1 marks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata.h"
#include "mip/pump/pump_internal.h"

namespace {

constexpr double kSideLimit = 0.49;   // a column qualifies below this distance on the row's side
constexpr double kNearZero = 1e-6;    // fractions below it count as integral
constexpr double kSmallFrac = 1e-4;   // fractions below it count as nearly integral
constexpr double kLargeCoef = 1.5;    // coefficients beyond it lead a class-6 row

bool candidate_row(const bnbdata *bnb, int i, int *key, bool *c25) {
  const int t = bnb->lp.rowtype[i], f = pump_rowflags(bnb, i), cls = pump_rowclass(bnb, i);
  *c25 = false;
  if (t != 0 && !(f & 0x20)) return false;
  const pump_span r = pump_row(bnb, i);
  const int len = r.e - r.b;
  if (cls == 1 || cls == 3 || cls == 15 || cls == 28) return *key = len, true;
  if ((f & 0x1) && (cls == 2 || cls == 25 || cls == 36)) {
    *c25 = cls == 25 || cls == 36;
    return *key = bnb->lp.n + len, true;
  }
  return false;
}

int row_sign(const bnbdata *bnb, int i) {
  const int cls = pump_rowclass(bnb, i);
  if (cls == 3) return 1;
  if (cls == 15) return -1;
  return bnb->rhs[i] >= 0 ? 1 : -1;
}

// Whether candidate (f, c) replaces the choice (G, F).
bool better_choice(bool none, double f, int c, double G, int F) {
  if (none) return true;
  if (f <= kNearZero) return G <= kNearZero && c < F;
  if (G <= kNearZero) return true;
  if (G < kSmallFrac) return f > kSmallFrac || c < F || (G > f && c == F);
  return (f == G && c < F) || (G > f && c == F);
}

struct marking {
  bnbdata *bnb;
  int *marks;
  std::vector<int> counter;   // per column
  std::vector<double> frac;   // per column
  std::vector<int> chosen;    // per row: column + 1
  std::vector<int> flag;      // per row
  int choices = 0;
};

double side_distance(const marking &M, int i, int j, double a) {
  const double f = M.frac[static_cast<size_t>(j)];
  return row_sign(M.bnb, i) * a < 0 ? 1 - f : f;
}

void choose(marking &M, int i, int w) {
  M.marks[w] = i + 1;
  M.chosen[static_cast<size_t>(i)] = w + 1;
  ++M.choices;
  const pump_span r = pump_row(M.bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0) continue;
    int &c = M.counter[static_cast<size_t>(k)];
    c = c >= 0 ? -1 : c - 1;
  }
}

// The fallback of a row without a qualifying column: an already covered
// column none of whose rows chose another column competes by its cover count.
int covered_choice(marking &M, int i) {
  const bnbdata *bnb = M.bnb;
  const pump_span r = pump_row(bnb, i);
  std::vector<int> flagged;
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k >= 0 && M.marks[k] > 0)
      M.flag[static_cast<size_t>(M.marks[k] - 1)] = 1, flagged.push_back(M.marks[k] - 1);
  }
  int best = -1, F = 0;
  double G = 0;
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0 || bnb->ip.intmap[k] < 0 || M.marks[k] != 0 || M.counter[static_cast<size_t>(k)] >= 0)
      continue;
    const double d = side_distance(M, i, k, r.val[u]);
    if (!(d < kSideLimit) || !test_if_j_imp(k, bnb, M.flag.data())) continue;
    const int c = -M.counter[static_cast<size_t>(k)];
    if (better_choice(best < 0, d, c, G, F)) best = k, G = d, F = c;
  }
  for (int f : flagged) M.flag[static_cast<size_t>(f)] = 0;
  return best;
}

void choice_pass(marking &M, std::vector<std::pair<int, int>> &rows) {
  const bnbdata *bnb = M.bnb;
  std::stable_sort(rows.begin(), rows.end());
  for (const auto &kr : rows) {
    const int i = kr.second;
    const pump_span r = pump_row(bnb, i);
    int best = -1, F = 0;
    double G = 0;
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      if (k < 0 || bnb->ip.intmap[k] < 0 || M.counter[static_cast<size_t>(k)] <= 0) continue;
      const double d = side_distance(M, i, k, r.val[u]);
      if (!(d < kSideLimit)) continue;
      const int c = M.counter[static_cast<size_t>(k)];
      if (better_choice(best < 0, d, c, G, F)) best = k, G = d, F = c;
    }
    if (best < 0) best = covered_choice(M, i);
    if (best >= 0) choose(M, i, best);
  }
}

bool gub_like_class(int cls) {
  return cls == 15 || cls == 3 || cls == 6 || cls == 1 || cls == 28 || cls == 4 || cls == 22;
}

// A lock-free column held by GUB rows (and rows of unit coefficients of
// the set classes) is implied integral.
bool lock_free_implied(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  int R1 = 0, R2 = 0, R3 = 0, nnz = 0;
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0) continue;
    ++nnz;
    if (bnb->lp.rowtype[i] == -2) continue;
    const int cls = pump_rowclass(bnb, i);
    const bool flag1 = (pump_rowflags(bnb, i) & 0x1) && (cls == 25 || cls == 36 || cls == 2);
    const bool in_set = gub_like_class(cls) || flag1;
    R1 += in_set;
    R2 += cls == 15 || cls == 3 || cls == 6;
    R3 += std::fabs(c.val[t]) != 1.0 || !in_set;
  }
  return R2 > 0 && (R3 == 0 || (R1 == nnz && nnz < 10 * R2));
}

// Locks of column j: rows a rise tightens (up) and rows a fall tightens (down).
void locks(const bnbdata *bnb, int j, int *up, int *down) {
  *up = *down = 0;
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || c.val[t] == 0) continue;
    const int type = bnb->lp.rowtype[i];
    if (type == 0) ++*up, ++*down;
    else if (type != -2) (type * c.val[t] > 0 ? *up : *down) += 1;
  }
}

// The partner of column j in row i: the column with a large coefficient in
// a class-6 row, else the first other column.
int partner_in_row(const bnbdata *bnb, int i, int j) {
  const bool six = pump_rowclass(bnb, i) == 6;
  const pump_span r = pump_row(bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int k = r.idx[u];
    if (k < 0 || k == j) continue;
    if (!six || std::fabs(r.val[u]) > kLargeCoef) return k;
  }
  return -1;
}

// A costless inequality-only binary whose up-locks (or down-locks) all lie
// in two-member GUB rows and small-coefficient class-6 rows follows its
// partners there: it is implied, and its partners are kept from being
// marked. true when it was marked.
bool binary_follows_partners(marking &M, int j) {
  const bnbdata *bnb = M.bnb;
  const pump_span c = pump_col(bnb, j);
  int up = 0, down = 0;
  locks(bnb, j, &up, &down);
  if (c.e - c.b != up + down || M.counter[static_cast<size_t>(j)] != 0) return false;
  if (std::fabs(bnb->model->cost[j]) > bnb->zero_tol) return false;
  int P = 0, Q = 0;
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || bnb->lp.rowtype[i] == -2) continue;
    const int cls = pump_rowclass(bnb, i);
    const pump_span r = pump_row(bnb, i);
    const bool pair_gub = (cls == 3 || cls == 15) && r.e - r.b == 2;
    if (!pair_gub && !(cls == 6 && std::fabs(c.val[t]) < kLargeCoef)) continue;
    const int F = (bnb->lp.rowtype[i] < 0 || (pair_gub && cls == 15)) ? -1 : 1;
    (c.val[t] * F > 0 ? P : Q) += 1;
  }
  if (P != up && Q != down) return false;
  const bool take_up = P == up;
  std::vector<int> partners;
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || bnb->lp.rowtype[i] == -2) continue;
    const double at = c.val[t] * bnb->lp.rowtype[i];
    if (take_up ? !(at > 0) : !(at < 0)) continue;
    const int k = partner_in_row(bnb, i, j);
    if (k < 0) continue;
    if (M.marks[k] != 0) return false;
    partners.push_back(k);
  }
  M.counter[static_cast<size_t>(j)] = 1;
  M.marks[j] = -1;
  for (int k : partners)
    if (M.counter[static_cast<size_t>(k)] == 0) M.counter[static_cast<size_t>(k)] = 1;
  return true;
}

// Rows of class 28 without a chosen column whose terms are all bounded: a
// column that alone can use up the row's room (tight) is made integral by
// the row; the one with the fewest nonzeros wins, or, when every term is
// tight, the row's only negative (else only positive) column. The rows
// counted, and the choices made.
int class28_pass(marking &M) {
  const bnbdata *bnb = M.bnb;
  int counted = 0;
  for (int i = 0; i < bnb->lp.m; ++i) {
    if (pump_rowclass(bnb, i) != 28 || M.chosen[static_cast<size_t>(i)] != 0) continue;
    if (bnb->lp.rowtype[i] != 0 && !(pump_rowflags(bnb, i) & 0x20)) continue;
    const pump_span r = pump_row(bnb, i);
    double h = bnb->rhs[i];
    bool bounded = true;
    for (int u = r.b; u < r.e && bounded; ++u) {
      const int k = r.idx[u];
      if (k < 0) continue;
      const double l = bnb->lb[k], up = bnb->ub[k];
      if (!(std::fabs(l) < 1e30 && std::fabs(up) < 1e30)) bounded = false;
      h -= r.val[u] * l + (r.val[u] < 0 ? (up - l) * r.val[u] : 0.0);
    }
    if (!bounded) continue;
    int winner = -1, tight = 0, terms = 0, neg = 0, pos = 0, last_neg = -1, last_pos = -1;
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      if (k < 0) continue;
      ++terms;
      if (r.val[u] < 0) ++neg, last_neg = k;
      else ++pos, last_pos = k;
      const bool is_tight =
          std::fabs(h - (bnb->ub[k] - bnb->lb[k]) * std::fabs(r.val[u])) < kNearZero;
      if (!is_tight || M.marks[k] != 0) continue;
      ++tight;
      const pump_span wk = pump_col(bnb, k);
      if (winner < 0 || wk.e - wk.b < pump_col(bnb, winner).e - pump_col(bnb, winner).b) winner = k;
    }
    if (winner < 0) continue;
    ++counted;
    const pump_span wc = pump_col(bnb, winner);
    if (wc.e - wc.b > 1 && tight == terms) {
      if (neg == 1) winner = last_neg;
      else if (pos == 1) winner = last_pos;
    }
    choose(M, i, winner);
  }
  return counted;
}

}  // namespace

int test_if_j_imp(int j, const bnbdata *bnb, const int *row_flags) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0 && row_flags[c.idx[t]]) return 0;
  return 1;
}

int mark_int_which_is_imp_int(bnbdata *bnb, int *marks, const double *x, int *iscratch,
                              double *dscratch, int mode) {
  (void)iscratch, (void)dscratch;
  const ipdata &ip = bnb->ip;
  const int n = bnb->lp.n, m = bnb->lp.m, N = ip.nint;
  const int *flags = bnb->lp.colflags;
  marking M{bnb,
            marks,
            std::vector<int>(static_cast<size_t>(n), 0),
            std::vector<double>(static_cast<size_t>(n), 0.0),
            std::vector<int>(static_cast<size_t>(m), 0),
            std::vector<int>(static_cast<size_t>(m), 0)};
  for (int j = 0; j < n; ++j) marks[j] = 0;
  int flagged = 0;
  for (int p = 0; p < N; ++p) {
    const int j = ip.intlist[p];
    double whole = 0;
    M.frac[static_cast<size_t>(j)] = std::modf(x[j], &whole);
    flagged += flags && (flags[j] & COLF_IMPLINT) != 0;
  }
  if (flagged > 0 && N < 4 * flagged) {
    for (int p = 0; p < N; ++p)
      if (flags[ip.intlist[p]] & COLF_IMPLINT) marks[ip.intlist[p]] = -1;
    return flagged;
  }
  std::vector<std::pair<int, int>> rows;  // (key, row)
  int C25 = 0;
  for (int i = 0; i < m; ++i) {
    int key = 0;
    bool c25 = false;
    if (!candidate_row(bnb, i, &key, &c25)) continue;
    C25 += c25;
    rows.emplace_back(key, i);
    const pump_span r = pump_row(bnb, i);
    for (int u = r.b; u < r.e; ++u)
      if (r.idx[u] >= 0) ++M.counter[static_cast<size_t>(r.idx[u])];
  }
  const int cand = static_cast<int>(rows.size());
  int result = 0, J = 0;
  if ((N < 10 * cand || m < 10 * cand) && bnb->bnb_status != BNB_INCUMBENT && bnb->pure_int) {
    choice_pass(M, rows);
    if (!(N > 10 * M.choices)) J = M.choices, result = M.choices > 0 ? 1 : 0;
  }
  int K = 0, I = 0;
  if (mode == 1 && C25 > 0) {
    const int before = M.choices;
    I += class28_pass(M);
    J += M.choices - before;
  }
  for (int &c : M.counter)
    if (c < 0) c = 0;
  for (int p = 0; p < N; ++p) {
    const int j = ip.intlist[p];
    if (pump_lock_free(pump_colclass(bnb, j))) {
      ++K;
      if (lock_free_implied(bnb, j)) M.counter[static_cast<size_t>(j)] = -1, ++I;
    } else if (ip.ilb[p] == 0 && ip.iub[p] == 1 && binary_follows_partners(M, j)) {
      result = 1;
    }
  }
  if ((J > 0 && I > 0) || (N != K && N < 2 * I)) {
    if (result == 0 || N < 4 * I) result = 2;
    for (int j = 0; j < n; ++j) {
      if (M.counter[static_cast<size_t>(j)] < 0) marks[j] = -1;
      else if (result == 2 && marks[j] > 0) marks[j] = 0;
    }
  } else if (K > 0 && N != K && bnb->bnb_status != BNB_INCUMBENT && I > 0 && N < 10 * K) {
    result = 2;
    for (int j = 0; j < n; ++j)
      if (M.counter[static_cast<size_t>(j)] < 0) marks[j] = -1;
  }
  return result;
}
