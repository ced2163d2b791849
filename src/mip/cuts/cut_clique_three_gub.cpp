// Clique cuts hidden in three GUB rows that overlap at fractional binaries.
//
// Each GUB row says that at most one of its literals (x for a column that
// enters it positively, 1 - x otherwise) is 1. Of three GUB rows A, B and
// C, any two literals that each lie in at least two of them share a row,
// so all such literals form a clique: at most one of them is 1. The search
// takes each listed row A (a GUB row holding a binary between 0.1 and 0.9
// at the point), its most fractional-valued literal, a second row B
// through that literal whose shared value sum is nearest to 0.5, and a
// third row C through a literal of just one of A and B with the largest
// such sum (above 0.5); the clique of the literals in two or more of the
// three rows is filed as "CLIQUE" when the point violates it by at least
// the tolerance. A column that the three rows hold with both signs is left
// out. A fractional literal l of A that no other free GUB row holds, while
// some row D holds its complement, joins A and D: since l + (1 - l) = 1,
// the literals of A without l and of D without 1 - l again allow at most
// one at 1, and that merged set (up to ten rows) takes A's place. Without
// a join a fourth row may improve the cut (below). Rows of a filed cut are
// not used again in the call. Then tight
// all-binary cardinality rows take the first row's place (their literals
// at 1 set aside and added back, "GUB"). Runs at the root only (the
// caller's rule).
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kFracLo = 1e-5;      // a fractional binary lies in [kFracLo, 1 - kFracLo]
constexpr double kVeryLo = 0.1;       // a very fractional one in [kVeryLo, 1 - kVeryLo]
constexpr double kThirdSum = 0.5;     // the third row's shared sum must exceed it
constexpr int kStartTries = 3;        // start literals tried per row search

struct lit {
  int col;
  int pol;  // +1 the column, -1 its complement
};

struct search_counts;

struct three_call {
  cut_ctx *ctx;
  const cutgenar *cg;
  const double *x;
  std::vector<signed char> sign;  // per row: the GUB sign, 0 not a GUB row
  std::vector<int> state;         // per row: 0 not listed, 1 free, 2 tried as A, 3 in a cut
  std::vector<char> both;         // per column: GUB rows hold it with both signs
  search_counts *counts = nullptr;  // the searches' count storage
};

bool is_binary(const three_call &T, int j) {
  return T.ctx->view.ip->intmap[j] >= 0 && T.cg->col_lb[j] == 0 && T.cg->col_ub[j] == 1;
}

double value(const three_call &T, const lit &l) { return l.pol > 0 ? T.x[l.col] : 1 - T.x[l.col]; }
bool fractional(const three_call &T, int j) { return T.x[j] >= kFracLo && T.x[j] <= 1 - kFracLo; }

// Calls f with each literal of row r in row order.
template <class F>
void each_literal(const three_call &T, int r, F &&f) {
  const lmat *ar = T.ctx->view.lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (T.cg->col_lb[j] == T.cg->col_ub[j] || !is_binary(T, j)) continue;
    f(lit{j, T.sign[r] * ar->values[p] > 0 ? 1 : -1});
  }
}

std::vector<lit> literals(const three_call &T, int r) {
  const lmat *ar = T.ctx->view.lp->arow;
  std::vector<lit> out;
  out.reserve(ar->starts[r + 1] - ar->starts[r]);
  each_literal(T, r, [&](const lit &l) { out.push_back(l); });
  return out;
}

// (column, sign) -> rows holding it, in key order: a sorted array (the
// counts hold a few rows' literals, copied and looked up many times).
class lit_count {
 public:
  using key = std::pair<int, int>;
  using entry = std::pair<key, int>;
  using const_iterator = std::vector<entry>::const_iterator;
  int &operator[](const key &k) {
    auto it = std::lower_bound(e_.begin(), e_.end(), k,
                               [](const entry &a, const key &b) { return a.first < b; });
    if (it == e_.end() || it->first != k) it = e_.insert(it, entry{k, 0});
    return it->second;
  }
  const_iterator find(const key &k) const {
    auto it = std::lower_bound(e_.begin(), e_.end(), k,
                               [](const entry &a, const key &b) { return a.first < b; });
    return it != e_.end() && it->first == k ? it : e_.end();
  }
  size_t count(const key &k) const { return find(k) != e_.end() ? 1 : 0; }
  void clear() { e_.clear(); }
  const_iterator begin() const { return e_.begin(); }
  const_iterator end() const { return e_.end(); }

 private:
  std::vector<entry> e_;
};

// Counts of the first row, of it with the second and of all three: kept
// for the call so their storage is reused by each search (each search
// fills them afresh).
struct search_counts {
  lit_count first, two, all;
};

void count_row(const std::vector<lit> &ls, lit_count *cnt) {
  for (const lit &l : ls) ++(*cnt)[{l.col, l.pol}];
}

// count_row over the literals of row r.
void count_row_of(const three_call &T, int r, lit_count *cnt) {
  each_literal(T, r, [&](const lit &l) { ++(*cnt)[{l.col, l.pol}]; });
}

// Sum of the values of row r's fractional literals held exactly once in cnt.
double shared_sum(const three_call &T, int r, const lit_count &cnt) {
  double s = 0;
  each_literal(T, r, [&](const lit &l) {
    auto it = cnt.find({l.col, l.pol});
    if (it != cnt.end() && it->second == 1 && fractional(T, l.col)) s += value(T, l);
  });
  return s;
}

// Best free listed row through column j other than the excluded ones; mode
// 2 scores sums near 0.5, mode 3 the largest sum. -1 none.
int pick_row(const three_call &T, int j, int ex1, int ex2, const lit_count &cnt, int mode,
             double *sum) {
  const lmat *ac = T.ctx->view.lp->acol;
  int best = -1;
  double best_score = 0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int r = ac->indices[p];
    if (r == ex1 || r == ex2 || T.state[r] != 1) continue;
    const double s = shared_sum(T, r, cnt);
    const double score = mode == 2 ? (s > 0.5 ? 1 - s : s) : s;
    if (score > best_score) best_score = score, best = r, *sum = s;
  }
  return best;
}

// Literals of cnt held once, by value, largest first.
std::vector<lit> once_by_value(const three_call &T, const lit_count &cnt) {
  std::vector<lit> out;
  for (const auto &e : cnt)
    if (e.second == 1 && fractional(T, e.first.first))
      out.push_back({e.first.first, e.first.second});
  std::stable_sort(out.begin(), out.end(),
                   [&](const lit &a, const lit &b) { return value(T, a) > value(T, b); });
  return out;
}

struct clique_cut {
  std::vector<int> ind;
  std::vector<double> val;
  double rhs = 1, violation = 0;
};

clique_cut build_cut(const three_call &T, const lit_count &cnt) {
  clique_cut c;
  for (const auto &e : cnt) {
    if (e.second < 2) continue;
    const int j = e.first.first, s = e.first.second;
    const auto other = cnt.find({j, -s});
    if (other != cnt.end()) continue;  // the rows hold the column with both signs
    c.ind.push_back(j), c.val.push_back(s);
    if (s < 0) c.rhs -= 1;
  }
  double act = 0;
  for (size_t t = 0; t < c.ind.size(); ++t) act += c.val[t] * T.x[c.ind[t]];
  c.violation = act - c.rhs;
  return c;
}

// Fourth-row improvement: of the cut's three rows the one R whose
// fractional cut literals are worth nearest half the cut's fractional sum,
// and a fourth free row D through the largest fractional literal of just
// one of R and the cut; the literals in two or more of D, R and the cut
// (itself a clique) form a clique again. It replaces the cut when the
// point violates it more. Returns D, or -1 when the cut stays.
int improve_by_fourth_row(three_call &T, const std::vector<int> &rows, clique_cut *c) {
  constexpr double kNear = 1e-6;
  std::vector<lit> cut_lits;
  double S = 0;
  for (size_t k = 0; k < c->ind.size(); ++k) {
    const lit l{c->ind[k], c->val[k] > 0 ? 1 : -1};
    cut_lits.push_back(l);
    if (fractional(T, l.col)) S += value(T, l);
  }
  lit_count in_cut;
  count_row(cut_lits, &in_cut);
  const double h = std::max(0.5, S / 2);
  int R = -1, R_cnt = 0;
  double R_sum = 0;
  for (int r : rows) {
    double sr = 0;
    int cnt = 0;
    each_literal(T, r, [&](const lit &l) {
      if (fractional(T, l.col) && in_cut.count({l.col, l.pol})) sr += value(T, l), ++cnt;
    });
    const double d = std::fabs(sr - h), dR = std::fabs(R_sum - h);
    if (R < 0 || d < dR - kNear || (std::fabs(d - dR) <= kNear && cnt > R_cnt))
      R = r, R_sum = sr, R_cnt = cnt;
  }
  lit_count cr = in_cut;
  count_row_of(T, R, &cr);
  const std::vector<lit> once = once_by_value(T, cr);
  int D = -1;
  double sd = 0;
  for (int k = 0; k < kStartTries && k < static_cast<int>(once.size()) && D < 0; ++k)
    D = pick_row(T, once[k].col, R, -1, cr, 3, &sd);
  if (D < 0 || !(c->violation < R_sum + sd - 1)) return -1;
  lit_count all = cr;
  count_row_of(T, D, &all);
  clique_cut better = build_cut(T, all);
  if (better.ind.size() < 2 || !(better.violation > c->violation)) return -1;
  *c = better;
  return D;
}

constexpr int kMaxMerged = 10;        // rows of a merged first row
constexpr double kJoinValue = 0.1;    // least value of a literal that joins two rows

void mark_both_signs(three_call &T) {
  const int n = T.ctx->view.lp->n;
  std::vector<char> pos(n, 0), neg(n, 0);
  for (size_t r = 0; r < T.sign.size(); ++r)
    if (T.sign[r])
      each_literal(T, static_cast<int>(r),
                   [&](const lit &l) { (l.pol > 0 ? pos : neg)[l.col] = 1; });
  T.both.assign(n, 0);
  for (int j = 0; j < n; ++j) T.both[j] = pos[j] && neg[j];
}

struct first_row {
  std::vector<lit> lits;    // at most one of them is 1
  std::vector<int> joined;  // rows joined to A
};

// The row D to join through literal l of the merged set: none when a free
// GUB row holds l itself; else the shortest free GUB row holding its
// complement (the first on ties), -1 none.
int join_row(const three_call &T, const lit &l) {
  const lpdata &lp = *T.ctx->view.lp;
  int D = -1, D_len = 0;
  for (int p = lp.acol->starts[l.col]; p < lp.acol->starts[l.col + 1]; ++p) {
    const int r = lp.acol->indices[p];
    if (!T.sign[r] || T.state[r] != 1) continue;
    if ((T.sign[r] * lp.acol->values[p] > 0 ? 1 : -1) == l.pol) return -1;
    const int len = lp.arow->starts[r + 1] - lp.arow->starts[r];
    if (D < 0 || len < D_len) D = r, D_len = len;
  }
  return D;
}

// Row A with the rows joined to it through literals held with both signs.
first_row merge_first_row(three_call &T, int A) {
  first_row F;
  F.lits = literals(T, A);
  lit_count held;  // literal -> 1 in the merged set, 0 dropped
  for (const lit &l : F.lits) held[{l.col, l.pol}] = 1;
  for (size_t k = 0; k < F.lits.size() && 1 + static_cast<int>(F.joined.size()) < kMaxMerged; ++k) {
    const lit l = F.lits[k];
    if (held[{l.col, l.pol}] != 1 || !T.both[l.col] || !fractional(T, l.col) ||
        !(value(T, l) > kJoinValue))
      continue;
    const int D = join_row(T, l);
    if (D < 0) continue;
    held[{l.col, l.pol}] = 0;
    // D adds the literals of the columns the merged set does not hold yet
    // (in either sign); l's column stays out.
    for (const lit &d : literals(T, D)) {
      if (d.col == l.col ||
          std::any_of(F.lits.begin(), F.lits.end(), [&](const lit &e) { return e.col == d.col; }))
        continue;
      F.lits.push_back(d);
      held[{d.col, d.pol}] = 1;
    }
    T.state[D] = 2;
    F.joined.push_back(D);
  }
  if (F.joined.empty()) return F;
  std::vector<lit> kept;
  for (const lit &l : F.lits)
    if (held[{l.col, l.pol}] > 0) kept.push_back(l);
  F.lits = kept;
  return F;
}

// The three-row search from row A, merged with its joined rows into F;
// the funnel's result (0 no cut).
int search_from_merged(three_call &T, int A, const first_row &F, double t, int *counter,
                       int limit, std::vector<int> *member_mark) {
  const std::vector<lit> &la = F.lits;
  std::vector<lit> starts;
  for (const lit &l : la)
    if (fractional(T, l.col) && value(T, l) > 0) starts.push_back(l);
  std::stable_sort(starts.begin(), starts.end(),
                   [&](const lit &a, const lit &b) { return value(T, a) > value(T, b); });
  search_counts &S = *T.counts;
  lit_count &ca = S.first, &cab = S.two, &all = S.all;
  ca.clear();
  count_row(la, &ca);
  int B = -1;
  double sb = 0;
  for (int k = 0; k < kStartTries && k < static_cast<int>(starts.size()) && B < 0; ++k)
    B = pick_row(T, starts[k].col, A, -1, ca, 2, &sb);
  if (B < 0) return 0;
  cab = ca;
  count_row_of(T, B, &cab);
  int C = -1;
  double sc = 0;
  const std::vector<lit> once = once_by_value(T, cab);
  for (int k = 0; k < kStartTries && k < static_cast<int>(once.size()) && C < 0; ++k)
    C = pick_row(T, once[k].col, B, A, cab, 3, &sc);
  if (C < 0 || sc <= kThirdSum) return 0;
  all = cab;
  count_row_of(T, C, &all);
  clique_cut c = build_cut(T, all);
  int D = -1;
  if (c.violation > 0 && F.joined.empty()) D = improve_by_fourth_row(T, {A, B, C}, &c);
  if (c.ind.size() < 2 || c.violation < t) return 0;
  std::vector<std::pair<int, double>> terms;
  for (size_t k = 0; k < c.ind.size(); ++k) terms.push_back({c.ind[k], c.val[k]});
  std::sort(terms.begin(), terms.end());
  for (size_t k = 0; k < terms.size(); ++k) c.ind[k] = terms[k].first, c.val[k] = terms[k].second;
  const int got = bnb_add_cut(T.ctx, limit, 1, static_cast<int>(c.ind.size()), c.ind.data(),
                              c.val.data(), T.ctx->view.zero_tol, c.rhs, counter, 0, nullptr, 0,
                              "CLIQUE");
  if (got == CUT_FILED) {
    T.state[A] = T.state[B] = T.state[C] = 3;
    if (D >= 0) T.state[D] = 3;
    for (int j : c.ind) {
      (*member_mark)[j] = fractional(T, j) ? 2 : 1;
      if (T.ctx->col_pass) T.ctx->col_pass[j] |= CUT_MARK_CLIQUE;
    }
  }
  return got;
}

// The three-row search from row A; the funnel's result (0 no cut).
int search_from(three_call &T, int A, double t, int *counter, int limit,
                std::vector<int> *member_mark) {
  T.state[A] = 2;
  const first_row F = merge_first_row(T, A);
  const int got = search_from_merged(T, A, F, t, counter, limit, member_mark);
  for (int D : F.joined) T.state[D] = 1;
  return got;
}

// ---- Cardinality rows ----------------------------------------------------------------
// A tight all-binary row sum of literals <= b with some literals at 1 (set
// aside as ones, and a GUB group of the largest literal worth more than
// 0.75 counted as one more when b - ones is 2) allows at most one of the
// rest once b - ones is 1; it stands in for the first row of the
// three-row search, and the ones are added back into the cut.

constexpr double kOne = 0.9999;      // a literal above it is set aside as a one
constexpr double kGroupSum = 0.75;   // a GUB group worth more counts as one more one
constexpr double kFracSum = 0.9;     // least fractional sum of a searched row

struct card_row {
  std::vector<lit> ones;    // literals set aside
  std::vector<lit> marked;  // the other literals
  double deficit = 0;       // sum of (1 - value) over the set-aside units
  int nones = 0;            // units set aside (a group counts once)
  double b = 0;             // capacity over literals
};

bool read_card_row(const three_call &T, int r, double t, card_row *R) {
  const lpdata &lp = *T.ctx->view.lp;
  const int s = lp.rowtype[r] == LPD_ROW_GE ? -1 : 1;
  const int p0 = lp.arow->starts[r], p1 = lp.arow->starts[r + 1];
  // The row's form and tightness first: most rows are not tight, and only
  // a tight one has its literals sorted out.
  double act = 0;
  for (int p = p0; p < p1; ++p) {
    const int j = lp.arow->indices[p];
    const double a = s * lp.arow->values[p];
    if (T.cg->col_lb[j] == T.cg->col_ub[j]) continue;
    if (!is_binary(T, j) || (a != 1 && a != -1)) return false;
    act += a * T.x[j];
  }
  if (!(std::fabs(s * T.cg->row_rhs[r] - act) < t)) return false;
  R->b = s * T.cg->row_rhs[r];
  R->marked.reserve(p1 - p0);
  for (int p = p0; p < p1; ++p) {
    const int j = lp.arow->indices[p];
    const double a = s * lp.arow->values[p];
    if (T.cg->col_lb[j] == T.cg->col_ub[j]) continue;
    const lit l{j, a > 0 ? 1 : -1};
    if (a < 0) R->b += 1;
    if (value(T, l) > kOne) R->ones.push_back(l), R->deficit += 1 - value(T, l);
    else R->marked.push_back(l);
  }
  R->nones = static_cast<int>(R->ones.size());
  return true;
}

std::vector<lit> fractional_by_value(const three_call &T, const std::vector<lit> &ls) {
  std::vector<lit> out;
  for (const lit &l : ls)
    if (fractional(T, l.col)) out.push_back(l);
  std::stable_sort(out.begin(), out.end(),
                   [&](const lit &a, const lit &b) { return value(T, a) > value(T, b); });
  return out;
}

// The GUB group of the largest literal set aside when it is worth enough.
void reduce_card_row(const three_call &T, const std::vector<int> &col_gub, card_row *R) {
  const std::vector<lit> L = fractional_by_value(T, R->marked);
  if (L.size() < 3 || R->b - R->nones != 2) return;
  const lit top = L[0];
  const int g = col_gub[top.col];
  if (g == 0 || (g > 0 ? 1 : -1) * top.pol < 0) return;
  std::vector<lit> group, rest;
  double sum = 0;
  for (const lit &l : R->marked) {
    const int h = col_gub[l.col];
    if (std::abs(h) == std::abs(g) && (h > 0 ? 1 : -1) * l.pol > 0)
      group.push_back(l), sum += value(T, l);
    else rest.push_back(l);
  }
  if (!(sum > kGroupSum)) return;
  for (const lit &l : group) R->ones.push_back(l);
  R->deficit += 1 - sum;
  ++R->nones;
  R->marked = rest;
}

// The search with row r in the first row's place; the funnel's result.
int card_search(three_call &T, int r, const card_row &R, double t, int *counter, int limit,
                std::vector<int> *member_mark) {
  const std::vector<lit> L = fractional_by_value(T, R.marked);
  double F = 0;
  for (const lit &l : L) F += value(T, l);
  if (L.size() < 2 || R.b - R.nones != 1 || !(F > kFracSum)) return 0;
  search_counts &S = *T.counts;
  lit_count &cr = S.first, &crb = S.two, &all = S.all;
  cr.clear();
  count_row(R.marked, &cr);
  int B = -1;
  double sb = 0;
  for (int k = 0; k < kStartTries && k < static_cast<int>(L.size()) && B < 0; ++k)
    B = pick_row(T, L[k].col, r, -1, cr, 2, &sb);
  if (B < 0) return 0;
  crb = cr;
  count_row_of(T, B, &crb);
  int C = -1;
  double sc = 0;
  const std::vector<lit> once = once_by_value(T, crb);
  for (int k = 0; k < kStartTries && k < static_cast<int>(once.size()) && C < 0; ++k)
    C = pick_row(T, once[k].col, B, r, crb, 3, &sc);
  if (C < 0 || sc <= kThirdSum) return 0;
  all = crb;
  count_row_of(T, C, &all);
  clique_cut c = build_cut(T, all);
  if (c.ind.size() < 2 || c.violation < R.deficit + t) return 0;
  std::map<int, double> coef;
  for (size_t k = 0; k < c.ind.size(); ++k) coef[c.ind[k]] = c.val[k];
  for (const lit &l : R.ones) {
    coef[l.col] += l.pol;
    if (l.pol < 0) c.rhs -= 1;
  }
  c.rhs += R.nones;
  c.ind.clear(), c.val.clear();
  for (const auto &e : coef)
    if (e.second != 0) c.ind.push_back(e.first), c.val.push_back(e.second);
  const int got = bnb_add_cut(T.ctx, limit, 1, static_cast<int>(c.ind.size()), c.ind.data(),
                              c.val.data(), T.ctx->view.zero_tol, c.rhs, counter, 0, nullptr, 0,
                              "GUB");
  if (got == CUT_FILED)
    for (int j : c.ind) {
      (*member_mark)[j] = fractional(T, j) ? 2 : 1;
      if (T.ctx->col_pass) T.ctx->col_pass[j] |= CUT_MARK_CLIQUE;
    }
  return got;
}

int card_rows_search(three_call &T, double t, int *counter, int limit,
                     std::vector<int> *member_mark) {
  const lpdata &lp = *T.ctx->view.lp;
  for (int &st : T.state)
    if (st == 2) st = 1;
  std::vector<int> col_gub;
  build_col_gub(T.ctx, T.cg, &col_gub);
  int result = 0;
  for (int r = 0; r < lp.m; ++r) {
    if (lp.rowclass[r] != RCLS_BIN_UNIT) continue;
    card_row R;
    if (!read_card_row(T, r, t, &R)) continue;
    reduce_card_row(T, col_gub, &R);
    const int got = card_search(T, r, R, t, counter, limit, member_mark);
    if (got == CUT_FILED) result = 1;
    else if (got != 0) return got;
  }
  return result;
}

}  // namespace

void gub_row_signs(cut_ctx *ctx, const cutgenar *cg, std::vector<signed char> *sign) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  sign->assign(lp.m, 0);
  for (int i = 0; i < lp.m; ++i) {
    const int cls = lp.rowclass[i];
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) continue;
    const int t = lp.rowtype[i];
    for (int s : {1, -1}) {
      if ((s > 0 && t == LPD_ROW_GE) || (s < 0 && t == LPD_ROW_LE)) continue;
      bool ok = true;
      int neg = 0;
      for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1] && ok; ++p) {
        const int j = lp.arow->indices[p];
        if (cg->col_lb[j] == cg->col_ub[j]) continue;
        const double a = s * lp.arow->values[p];
        ok = sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1 &&
             (a == 1 || a == -1);
        neg += a < 0;
      }
      if (ok && s * cg->row_rhs[i] + neg <= 1 + 1e-9) {
        (*sign)[i] = static_cast<signed char>(s);
        break;
      }
    }
  }
}

int scan_for_3_gub_fracs_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double t,
                              const double *point, std::vector<int> *member_mark) {
  const lpdata &lp = *ctx->view.lp;
  if (!lp.arow || !lp.acol || !cg->row_rhs) return 0;
  three_call T{ctx, cg, point, {}, std::vector<int>(lp.m, 0), {}};
  search_counts counts;
  T.counts = &counts;
  gub_row_signs(ctx, cg, &T.sign);
  mark_both_signs(T);
  member_mark->assign(lp.n, 0);
  std::vector<int> listed;
  for (int p = 0; p < ctx->view.ip->nint; ++p) {
    const int j = ctx->view.ip->intlist[p];
    if (!is_binary(T, j) || point[j] < kVeryLo || point[j] > 1 - kVeryLo) continue;
    for (int q = lp.acol->starts[j]; q < lp.acol->starts[j + 1]; ++q) {
      const int r = lp.acol->indices[q];
      if (T.sign[r] && T.state[r] == 0) T.state[r] = 1, listed.push_back(r);
    }
  }
  if (listed.size() < 3) return 0;
  int result = 0;
  for (int A : listed) {
    if (T.state[A] != 1) continue;
    const int got = search_from(T, A, t, counter, limit, member_mark);
    if (got == CUT_FILED) result = 1;
    else if (got != 0) return got;
  }
  const int card = card_rows_search(T, t, counter, limit, member_mark);
  if (card != 0 && card != 1) return card;
  return result | card;
}
