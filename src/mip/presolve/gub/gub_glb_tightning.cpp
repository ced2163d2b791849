// The GLB tightening stage ("sg3"). A GLB row says that at least one of
// its literals is 1. Each short GLB row p is compared with the GLB rows
// that share a column with it:
//  - a row holding all of p's literals is implied by p, and p is implied
//    by a row whose literals all lie in p: the implied row goes;
//  - p = A or l, o = A or not-l (at least three common literals): both
//    together say A, so p goes and o loses l;
//  - rows A or l_i (i = 1 .. t-1) with p = A or l_0: a literal of A is 1
//    or every l_i is 1, which t sum(A) + sum(l_i) >= t states exactly;
//  - (second pass) p = A or l and a row A or B, |B| = u: a literal of A
//    is 1, or l and one of B, which (u+1) sum(A) + u l + sum(B) >= u+1
//    states exactly.
// Rewritten rows leave the GLB classes (class 2). New entries go into the
// column-wise copy only; the stage rebuilds the row-wise copy from it at
// its end, before any other pass reads the rows again.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/gub/gub_tightning.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr int kMaxEntries = 20;      // longer GLB rows are not tried
constexpr int kMinCommonFlip = 3;    // common literals the sign-flip reduction needs

bool glb_row_class(int c) { return c == RCLS_COVER || c == RCLS_COVER_R; }

bool usable(const predata *pd, int r) {
  return mipred::row_live(pd->lp, r) && glb_row_class(pd->lp->rowclass[r]) &&
         glb_form(pd, r, glb_sigma(pd->lp, r));
}

struct cmp_counts {
  int J = 0, S = 0, D = 0;
  int jq = -1;  // the slot of o's (last) column without a sign mark
  int dq = -1;  // the slot of o's opposite column
};

cmp_counts compare(const predata *pd, const glb_marks &w, int o) {
  const lmat *ar = pd->lp->arow;
  const int sg = glb_sigma(pd->lp, o);
  cmp_counts c;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int s = w.sign[ar->indices[q]];
    if (!s) ++c.J, c.jq = q;
    else if (s == lit_sign(sg, ar->values[q])) ++c.S;
    else ++c.D, c.dq = q;
  }
  return c;
}

void drop(predata *pd, presize *ps, int r) {
  delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "sg3");
}

// Zeroes the entry at slot q of row o in both copies.
void drop_entry(predata *pd, presize *ps, int o, int q) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow, *ac = lp->acol;
  const int j = ar->indices[q];
  const double a = ar->values[q];
  if (glb_sigma(lp, o) * a < 0) pd->rhs[o] += glb_sigma(lp, o);
  ar->values[q] = 0.0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == o && ac->values[p] != 0.0) {
      ac->values[p] = 0.0;
      break;
    }
  --lp->row_nnz[o], --pd->colcnt[j];
  if (ps) --ps->nnzA;
  mipred::flag_unsafe(lp, o);
}

// Sets row r's existing entry of column j to v in both copies.
void set_entry(predata *pd, int r, int q, double v) {
  lmat *ar = pd->lp->arow, *ac = pd->lp->acol;
  const int j = ar->indices[q];
  ar->values[q] = v;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == r && ac->values[p] != 0.0) {
      ac->values[p] = v;
      break;
    }
}

// Row r becomes the ">=" row of class 2 over its own entries (weight by
// the column: wt(j, literal sign)) plus the added literals, each with
// weight aw; the right-hand side is v plus the negative coefficients.
template <class Weight>
void rewrite_ge(predata *pd, presize *ps, int r, Weight wt, double v,
                const std::vector<std::pair<int, int>> &added, double aw) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int sg = glb_sigma(lp, r);
  double rhs = v;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int s = lit_sign(sg, ar->values[q]);
    const double c = wt(ar->indices[q]) * s;
    set_entry(pd, r, q, c);
    if (c < 0) rhs += c;
  }
  for (auto [j, s] : added) {
    const double c = aw * s;
    col_put(pd, ps, j, r, c);
    ++lp->row_nnz[r];
    if (c < 0) rhs += c;
  }
  pd->rhs[r] = rhs;
  lp->rowtype[r] = LPD_ROW_GE;
  lp->rowclass[r] = RCLS_KNAPSACK;
  mipred::flag_unsafe(lp, r);
}

// Adds literals to a row rewritten by rewrite_ge (column copy only).
void add_literals(predata *pd, presize *ps, int r, const std::vector<std::pair<int, int>> &lits,
                  double w) {
  lpdata *lp = pd->lp;
  for (auto [j, s] : lits) {
    const double c = w * s;
    col_put(pd, ps, j, r, c);
    ++lp->row_nnz[r];
    if (c < 0) pd->rhs[r] += c;
  }
}

struct glb_call {
  predata *pd;
  presize *ps;
  const glb_marks &w;
  int p;
  int ncols = 0, nrows = 0;
  int *cols() const { return w.work; }
  int *rows() const { return w.work + pd->lp->n; }
  void clear() {
    for (int t = 0; t < ncols; ++t) w.sign[cols()[t]] = 0, w.count[cols()[t]] = 0;
    for (int t = 0; t < nrows; ++t) w.rowmark[rows()[t]] = 0;
  }
};

// A candidate b = A or E (E of e literals, none merged) that the merged
// row can absorb: b holds every column of A (counter t) with its literal
// and no merged literal. e, or 0 when b does not qualify.
int absorbable(const glb_call &g, int b, int t, int na) {
  const predata *pd = g.pd;
  const lmat *ar = pd->lp->arow;
  const int sg = glb_sigma(pd->lp, b);
  int in_a = 0, e = 0;
  for (int q = ar->starts[b]; q < ar->starts[b + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int j = ar->indices[q], s = lit_sign(sg, ar->values[q]);
    if (g.w.count[j] == t && g.w.sign[j] == s) ++in_a;
    else if (g.w.count[j] || g.w.sign[j]) return 0;
    else ++e;
  }
  return in_a == na ? e : 0;
}

// The merge of the rows A or l_i into p. 2 when p was rewritten.
int merge_group(glb_call &g, const std::vector<int> &group, const std::vector<int> &cands) {
  predata *pd = g.pd;
  const lmat *ar = pd->lp->arow;
  int t = 1;
  std::vector<std::pair<int, int>> added;
  for (int o : group) {
    if (!mipred::row_live(pd->lp, o)) continue;
    const int sg = glb_sigma(pd->lp, o);
    int P = 0, I = 0, lam = -1, ls = 0;
    bool skip = false;
    for (int q = ar->starts[o]; q < ar->starts[o + 1] && !skip; ++q) {
      if (!live_entry(pd, q)) continue;
      const int j = ar->indices[q], s = lit_sign(sg, ar->values[q]);
      if (g.w.count[j]) skip = g.w.count[j] != t;
      else if (g.w.sign[j] == s) ++P;
      else if (g.w.sign[j]) skip = true;
      else ++I, lam = j, ls = s;
    }
    if (skip) continue;
    if (P > 0) {
      if (I == 0) drop(pd, g.ps, o);  // repeats a merged row
      continue;
    }
    if (I != 1) continue;
    for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q)
      if (live_entry(pd, q) && g.w.count[ar->indices[q]]) ++g.w.count[ar->indices[q]];
    g.w.sign[lam] = ls;
    g.cols()[g.ncols++] = lam;
    added.emplace_back(lam, ls);
    drop(pd, g.ps, o);
    ++t;
  }
  if (t == 1) return 0;
  // The candidate A or E with the most literals E joins: a literal of A is
  // 1, or every l_i and one of E, which (t e + 1) sum(A) + e sum(l) +
  // sum(E) >= t e + 1 states exactly.
  int na = 0;
  for (int k = 0; k < g.ncols; ++k) na += g.w.count[g.cols()[k]] == t;
  int b = -1, e = 0;
  for (int o : cands) {
    if (!mipred::row_live(pd->lp, o)) continue;
    const int eo = absorbable(g, o, t, na);
    if (eo > e) b = o, e = eo;
  }
  if (b < 0) {
    rewrite_ge(pd, g.ps, g.p, [&](int j) { return g.w.count[j] == t ? double(t) : 1.0; }, t,
               added, 1.0);
    return 2;
  }
  const int sgb = glb_sigma(pd->lp, b);
  for (int q = ar->starts[b]; q < ar->starts[b + 1]; ++q)
    if (live_entry(pd, q) && !g.w.count[ar->indices[q]] && !g.w.sign[ar->indices[q]])
      added.emplace_back(ar->indices[q], lit_sign(sgb, ar->values[q]));
  drop(pd, g.ps, b);
  const double v = static_cast<double>(t) * e + 1, we = e;
  // The l_i and p's own outside literal get weight e, E weight 1.
  std::vector<std::pair<int, int>> lam(added.begin(), added.begin() + (t - 1));
  std::vector<std::pair<int, int>> ext(added.begin() + (t - 1), added.end());
  rewrite_ge(pd, g.ps, g.p, [&](int j) { return g.w.count[j] == t ? v : we; }, v, lam, we);
  add_literals(pd, g.ps, g.p, ext, 1.0);
  return 2;
}

// The second-pass rewrite of p and its best candidate b.
int single_candidate(glb_call &g, int b, int S) {
  predata *pd = g.pd;
  const lmat *ar = pd->lp->arow;
  const int cp = active_len(pd, g.p);
  const int K = cp == S + 1 ? b : g.p, Dl = K == b ? g.p : b;
  // The common literals: columns of p that b holds with p's literal.
  const int sgb = glb_sigma(pd->lp, b);
  for (int q = ar->starts[b]; q < ar->starts[b + 1]; ++q)
    if (live_entry(pd, q) && g.w.sign[ar->indices[q]] == lit_sign(sgb, ar->values[q]))
      g.w.count[ar->indices[q]] = 2;
  int lam = -1, ls = 0;
  const int sgd = glb_sigma(pd->lp, Dl);
  for (int q = ar->starts[Dl]; q < ar->starts[Dl + 1] && lam < 0; ++q)
    if (live_entry(pd, q) && g.w.count[ar->indices[q]] != 2)
      lam = ar->indices[q], ls = lit_sign(sgd, ar->values[q]);
  if (lam < 0) return 0;
  if (!g.w.sign[lam]) g.cols()[g.ncols++] = lam;
  const int u = active_len(pd, K) - S;
  drop(pd, g.ps, Dl);
  rewrite_ge(pd, g.ps, K, [&](int j) { return g.w.count[j] == 2 ? double(u + 1) : 1.0; }, u + 1,
             {{lam, ls}}, u);
  return 2;
}

}  // namespace

int kglb_tight(predata *pd, int p, presize *ps, const glb_marks &w, int mode) {
  const lpdata *lp = pd->lp;
  if (!usable(pd, p) || active_len(pd, p) < 2) return 0;
  glb_call g{pd, ps, w, p};
  const lmat *ar = lp->arow, *ac = lp->acol;
  const int sg = glb_sigma(lp, p);
  w.rowmark[p] = 2;
  g.rows()[g.nrows++] = p;
  for (int q = ar->starts[p]; q < ar->starts[p + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int j = ar->indices[q];
    w.sign[j] = lit_sign(sg, ar->values[q]), w.count[j] = 1;
    g.cols()[g.ncols++] = j;
    for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
      const int o = ac->indices[t];
      if (ac->values[t] == 0.0 || w.rowmark[o] || !mipred::row_live(lp, o) ||
          !glb_row_class(lp->rowclass[o]) || lp->rowtype[o] == LPD_ROW_EQ)
        continue;
      w.rowmark[o] = 1;
      g.rows()[g.nrows++] = o;
    }
  }
  const int cp = g.ncols;
  std::vector<int> group, cands;
  int best = -1, best_key = -1, best_S = 0, result = 0;
  for (int t = 1; t < g.nrows && !result; ++t) {
    const int o = g.rows()[t];
    if (w.rowmark[o] <= 0 || !usable(pd, o)) continue;
    const cmp_counts c = compare(pd, w, o);
    const int co = c.J + c.S + c.D;
    if (c.D) w.rowmark[o] = -1;
    if (c.D == 1 && c.J == 0 && c.S >= kMinCommonFlip && c.S + 1 == cp && co == cp) {
      drop(pd, ps, p);
      drop_entry(pd, ps, o, c.dq);
      result = 1;
    } else if (c.D == 0 && c.S == cp) {
      drop(pd, ps, o);
      result = 1;
    } else if (c.D == 0 && c.S == co) {
      drop(pd, ps, p);
      result = 1;
    } else if (c.D == 0 && c.S == cp - 1 && c.S == co - 1) {
      group.push_back(o);
    } else if (c.D == 0 && (c.S == cp - 1) != (c.S == co - 1)) {
      cands.push_back(o);
      const int key = std::max(cp, co) - 1;
      if (key > best_key) best = o, best_key = key, best_S = c.S;
    }
  }
  if (!result && !group.empty()) result = merge_group(g, group, cands);
  if (!result && mode == 1 && best >= 0) result = single_candidate(g, best, best_S);
  g.clear();
  return result;
}

int mip_glb_tightning(predata *pd, poststack *st, const prepar *par, presize *ps, int reclassify) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  try {
    if (reclassify) {
      std::vector<int> colwork(2 * static_cast<size_t>(n) + m + 2);
      int infeasible = 0;
      const int r = mip_rowclass(pd, st, par, ps, colwork.data(), nullptr, &infeasible);
      if (r > 2) return r;
      if (infeasible < 0) return KG_INFEASIBLE;
    }
    std::vector<int> list;
    for (int r = 0; r < m; ++r) {
      if (!mipred::row_live(lp, r)) lp->rowclass[r] = RCLS_REMOVED;
      else if (glb_row_class(lp->rowclass[r])) list.push_back(r);
    }
    if (list.empty()) return KG_NONE;
    // Appearance of each column in the GLB rows, counted once.
    std::vector<int> seen(n, 0);
    const lmat *ar = lp->arow;
    for (int r : list)
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (live_entry(pd, q) && std::fabs(ar->values[q]) == 1.0 && pd->lb[ar->indices[q]] == 0.0 &&
            pd->ub[ar->indices[q]] == 1.0)
          ++seen[ar->indices[q]];
    std::vector<int> marks(static_cast<size_t>(m) + 2 * n, 0), work(static_cast<size_t>(n) + m, 0);
    glb_marks w;
    w.sign = marks.data(), w.rowmark = marks.data() + n, w.count = marks.data() + n + m;
    w.work = work.data();
    std::vector<char> done(list.size(), 0);
    int changed = 0;
    for (int mode = 0; mode < 2 && !changed; ++mode)
      for (size_t t = 0; t < list.size(); ++t) {
        const int p = list[t];
        if (done[t] || !mipred::row_live(lp, p) || lp->row_nnz[p] > kMaxEntries ||
            !glb_row_class(lp->rowclass[p]))
          continue;
        int most = 0;
        for (int q = ar->starts[p]; q < ar->starts[p + 1]; ++q)
          if (live_entry(pd, q)) most = std::max(most, seen[ar->indices[q]]);
        if (most <= 1) continue;
        const int s = kglb_tight(pd, p, ps, w, mode);
        if (!s) continue;
        done[t] = 1, changed = 1;
      }
    if (!changed) return KG_NONE;
    // Both copies from the column-wise one, then the rewritten rows' sums.
    remove_zeros_both(lp, pd->colcnt, "sg3");
    for (int r = 0; r < m; ++r)
      if (mipred::row_live(lp, r) && (lp->rowflags[r] & ROWF_UNSAFE)) mipred::refresh_row(pd, r);
    return KG_ZEROED;
  } catch (const std::bad_alloc &) {
    return KG_NOMEM;
  }
}

}  // namespace kgub
