// CROSS cuts over three-literal clause rows.
//
// A clause row says that at least one of its three literals is true (x for
// a +1 coefficient of its >= form, 1 - x for a -1). When a set L of k
// literals is such that every pair of them shares a clause row whose third
// literal o lies outside L, then with t literals of L false at least
// t(t-1)/2 of those third literals are true, and for every integer g
//   g * sum_L l + sum o >= g k - g(g+1)/2,
// since g t - t(t-1)/2 never exceeds g(g+1)/2. The scan finds the clause
// rows, grows a structure from each seed column through the rows sharing
// its literals, and files the cut with g the integer part of the false
// weight of L at the point (or the reduced form g = 1 over the literals
// that pay) as "GLB", sense >=.
//
// A structure is accepted only when every accepted row holds exactly two
// literals of L and every pair of L's literals has an accepted row: the
// count test alone (every literal in v rows, k = v + 1) lets two rows on
// one pair stand in for a missing pair, which the cut does not survive.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/data/lpdata_classify.h"

namespace {

struct cross_state {
  const search_view *sv;
  const cutgenar *cg;
  const double *x;
  double thr;
  int n, m;
  std::vector<int> mark;      // per row: 0 no, 1 free, > 2m in the structure, -1 used up
  std::vector<int> poscnt;    // per column: occurrences as a positive literal
  std::vector<int> negcnt;    // per column: occurrences as a negative literal
  std::vector<int> occ;       // per column: occurrences of its L literal in accepted rows
  std::vector<int> lpos;      // per column: 1-based position in L, 0 none
  std::vector<int> lits;      // L: +(j+1) positive literal, -(j+1) negative
  std::vector<int> accepted;  // rows accepted in this attempt
  double private_sum = 0;     // point values of the rows' literals outside L
};

bool is_binary(const search_view &sv, const cutgenar *cg, int j) {
  const bool integral = sv.ip->intmap[j] >= 0 || (sv.lp->colflags[j] & COLF_IMPLINT);
  return integral && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}

int col_len(const lpdata &lp, int j) { return lp.acol->starts[j + 1] - lp.acol->starts[j]; }

// Sign that turns the stored row into its >= form.
int ge_sign(const lpdata &lp, int i) { return -lp.rowtype[i]; }

bool qualifying(const search_view &sv, const cutgenar *cg, int i) {
  const lpdata &lp = *sv.lp;
  const int cls = lp.rowclass[i];
  if (cls != RCLS_COVER && cls != RCLS_MIXED && cls != RCLS_COVER_R && cls != RCLS_INT_2CONT)
    return false;
  if (lp.rowtype[i] != LPD_ROW_LE && lp.rowtype[i] != LPD_ROW_GE) return false;
  if (!(lp.rowflags[i] & ROWF_INTCOEF)) return false;
  const lmat *ar = lp.arow;
  if (ar->starts[i + 1] - ar->starts[i] != 3) return false;
  const int s = ge_sign(lp, i);
  int neg = 0, singles = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = s * ar->values[p];
    if (!is_binary(sv, cg, j) || (a != 1.0 && a != -1.0)) return false;
    if (a < 0) ++neg;
    if (col_len(lp, j) == 1) ++singles;
  }
  return singles == 1 && std::fabs(s * cg->row_rhs[i] + neg - 1) <= sv.zero_tol;
}

double lit_value(const double *x, int j, double a) { return a > 0 ? x[j] : 1 - x[j]; }

bool shared(const cross_state &S, int j, double a) {
  return (a > 0 ? S.poscnt[j] : S.negcnt[j]) > 1;
}

// Whether the entry keeps row acceptance: a shared literal whose column is
// not in L with the other sign, or (first rows) the private column, (later
// rows) a literal seen at most once either way.
bool entry_ok(const cross_state &S, int j, double a, bool later) {
  if (shared(S, j, a)) {
    const int p = S.lpos[j];
    return p == 0 || (S.lits[p - 1] > 0) == (a > 0);
  }
  if (later) return S.poscnt[j] <= 1 && S.negcnt[j] <= 1;
  return S.poscnt[j] == 0 && S.negcnt[j] == 0;
}

bool row_ok(const cross_state &S, int i, bool later) {
  const lmat *ar = S.sv->lp->arow;
  const int s = ge_sign(*S.sv->lp, i);
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (!entry_ok(S, ar->indices[p], s * ar->values[p], later)) return false;
  return true;
}

void add_to_L(cross_state &S, int j, double a) {
  if (S.lpos[j]) return;
  S.lits.push_back(a > 0 ? j + 1 : -(j + 1));
  S.lpos[j] = static_cast<int>(S.lits.size());
}

void accept_row(cross_state &S, int i) {
  const lmat *ar = S.sv->lp->arow;
  const int s = ge_sign(*S.sv->lp, i);
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = s * ar->values[p];
    if (shared(S, j, a)) {
      ++S.occ[j];
      add_to_L(S, j, a);
    } else {
      S.private_sum += lit_value(S.x, j, a);
    }
  }
  S.mark[i] += 2 * S.m;
  S.accepted.push_back(i);
}

// Rows of column j that are free (first) or free and unused (later).
void take_rows_of(cross_state &S, int j, bool later) {
  const lmat *ac = S.sv->lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const int mk = S.mark[i];
    if (mk < 1 || mk > 2 * S.m || !row_ok(S, i, later)) continue;
    if (!later && S.lits.empty()) add_to_L(S, j, ge_sign(*S.sv->lp, i) * ac->values[p]);
    accept_row(S, i);
  }
}

// Every accepted row holds two literals of L, and every pair of L has one.
bool pairs_covered(const cross_state &S) {
  const size_t k = S.lits.size();
  std::vector<char> cover(k * k, 0);
  const lmat *ar = S.sv->lp->arow;
  for (int i : S.accepted) {
    if (S.mark[i] < 1) continue;
    int in[3], c = 0;
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int q = S.lpos[ar->indices[p]];
      if (q) in[c++] = q - 1;
    }
    if (c != 2) return false;
    cover[in[0] * k + in[1]] = cover[in[1] * k + in[0]] = 1;
  }
  for (size_t a = 0; a < k; ++a)
    for (size_t b = a + 1; b < k; ++b)
      if (!cover[a * k + b]) return false;
  return true;
}

struct cut_rec {
  std::vector<int> ind;
  std::vector<double> val;
  double rhs = 0;
};

// The cut g sum_L l + sum o >= g k - g(g+1)/2 over the rows still marked.
bool make_cut(cross_state &S, int g, cut_rec *c) {
  std::vector<double> coef(S.n, 0.0);
  std::vector<int> cols;
  double rhs = -(static_cast<double>(g) * g + g) / 2;
  for (int l : S.lits) {
    const int j = std::abs(l) - 1;
    if (!S.lpos[j]) continue;
    coef[j] = l > 0 ? g : -g;
    if (l > 0) rhs += g;
    cols.push_back(j);
  }
  const lmat *ar = S.sv->lp->arow;
  for (int i : S.accepted) {
    if (S.mark[i] < 1) continue;
    const int s = ge_sign(*S.sv->lp, i);
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int j = ar->indices[p];
      if (S.lpos[j]) continue;
      if (coef[j] == 0) cols.push_back(j);
      const double a = s * ar->values[p];
      coef[j] += a > 0 ? 1 : -1;
      if (a < 0) rhs -= 1;
    }
  }
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  double act = 0;
  c->ind.clear(), c->val.clear();
  for (int j : cols) {
    if (coef[j] == 0) continue;
    c->ind.push_back(j), c->val.push_back(coef[j]);
    act += coef[j] * S.x[j];
  }
  c->rhs = rhs;
  return (rhs - act) / g > S.thr;
}

// Drops the literals whose rows' outside literals outweigh them; true when
// the reduced structure still pays.
bool reduce(cross_state &S, double *w) {
  const lmat *ac = S.sv->lp->acol, *ar = S.sv->lp->arow;
  int left = 0;
  for (int l : S.lits) {
    const int j = std::abs(l) - 1;
    double out = 0;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      if (S.mark[i] <= 2 * S.m) continue;
      const int s = ge_sign(*S.sv->lp, i);
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
        if (!S.lpos[ar->indices[q]])
          out += lit_value(S.x, ar->indices[q], s * ar->values[q]);
    }
    const double own = lit_value(S.x, j, l > 0 ? 1 : -1);
    if (out > own) {
      S.lpos[j] = 0;
      for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
        if (S.mark[ac->indices[p]] > 2 * S.m) S.mark[ac->indices[p]] = -1;
      *w -= own;
      S.private_sum -= out;
    } else {
      ++left;
    }
  }
  return left > 1 && S.private_sum < *w - S.thr;
}

// One structure from seed s; true with a cut in c.
bool grow(cross_state &S, int seed, cut_rec *c) {
  S.lits.clear(), S.accepted.clear();
  S.private_sum = 0;
  take_rows_of(S, seed, false);
  bool found = false;
  if (S.accepted.size() >= 2) {
    for (size_t t = 1; t < S.lits.size(); ++t) take_rows_of(S, std::abs(S.lits[t]) - 1, true);
    const int v = S.occ[std::abs(S.lits[0]) - 1];
    bool same = static_cast<int>(S.lits.size()) == v + 1;
    for (int l : S.lits) same = same && S.occ[std::abs(l) - 1] == v;
    if (same && pairs_covered(S)) {
      double w = 0;
      for (int l : S.lits) w += 1 - lit_value(S.x, std::abs(l) - 1, l > 0 ? 1 : -1);
      const int g = static_cast<int>(std::floor(w));
      double d = w - g;
      if (d > 0.5) d = 1 - d;
      if (g > 0 && d / g > S.thr) found = make_cut(S, g, c);
      if (!found && reduce(S, &w)) found = make_cut(S, 1, c);
    }
  }
  for (int i : S.accepted) S.mark[i] = -1;
  for (int l : S.lits) S.lpos[std::abs(l) - 1] = 0;
  return found;
}

}  // namespace

int bnb_check_for_CROSS_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double x,
                             const double *point) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.arow || !lp.acol || !cg->row_rhs) return 0;
  cross_state S{&sv, cg, point, x, lp.n, lp.m, std::vector<int>(lp.m, 0),
                std::vector<int>(lp.n, 0), std::vector<int>(lp.n, 0), std::vector<int>(lp.n, 0),
                std::vector<int>(lp.n, 0), {}, {}, 0};
  std::vector<int> rows;
  for (int i = 0; i < lp.m; ++i) {
    if (!qualifying(sv, cg, i)) continue;
    const int s = ge_sign(lp, i);
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (col_len(lp, j) == 1) continue;
      ++(s * lp.arow->values[p] > 0 ? S.poscnt[j] : S.negcnt[j]);
    }
    S.mark[i] = 1;
    rows.push_back(i);
  }
  int filed = 0;
  if (rows.size() <= 2) return 0;
  cut_rec c;
  for (int j = 0; j < lp.n; ++j) {
    if (S.occ[j] != 0 || (S.poscnt[j] <= 1 && S.negcnt[j] <= 1)) continue;
    if (!grow(S, j, &c)) continue;
    for (int i : S.accepted)
      if (cg->row_used) cg->row_used[i] = 1;
    const int got = bnb_add_cut(ctx, limit, -1, static_cast<int>(c.ind.size()), c.ind.data(),
                                c.val.data(), sv.zero_tol, c.rhs, counter, 0, nullptr, 0, "GLB");
    if (got != CUT_FILED) break;
    ++filed;
  }
  return filed;
}
