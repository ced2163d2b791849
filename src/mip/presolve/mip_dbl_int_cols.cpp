// Doubleton integer columns. An integer column j with exactly two rows,
// one of them an equality of three terms j v + A e + B c = rhs, lets the
// pair (A, B) and j stand for each other:
//  - a row holding A and B in the proportion e : c gets the pair replaced
//    by -lambda v j (lambda = its A coefficient / e) and its right-hand
//    side lowered by lambda rhs: one entry less, same points;
//  - when the equality is a set-packing row and j's other row is a
//    packing row over the literals of A and B: with j's literal the same
//    in both rows the other row's further literals must be 0 and the row
//    goes (the equality implies what is left of it); with j's literal
//    complemented the other row forces j's literal of the equality to 1,
//    so A's and B's are 0 and the row keeps its further columns.
// A set-packing inequality of three members whose member j can always
// move so that the row is tight becomes an equality first.
// When the equality is a set-packing row and a further packing row over
// A and B (with their literals of the equality) exists, that row keeps
// j = 1 - A - B within [0, 1]: j is eliminated through the equality after
// the column walk (its other row takes -k/u times the pair in its place)
// unless more than twenty rows hold the pair.
#include <cmath>
#include <utility>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kPackEqTerms = 3;     // terms of the equality o
constexpr int kPackIneqTerms = 4;   // three members and the slack
constexpr int kMaxSwapTerms = 20;   // a packing equality p takes o's role up to this length

bool packing(const lpdata *lp, int i) {
  const int c = static_cast<unsigned char>(lp->rowclass[i]);
  return c == RCLS_SETPACK || c == RCLS_SETPACK_R;
}
int orient(const lpdata *lp, int i) {
  return static_cast<unsigned char>(lp->rowclass[i]) == RCLS_SETPACK_R ? -1 : 1;
}

double coef(const lpdata *lp, int i, int j) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j) return ar->values[q];
  return 0.0;
}

struct two_rows {
  int o = -1, p = -1;
  double a = 0, b = 0;
};

two_rows rows_of(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  two_rows t;
  for (int e = ac->starts[j]; e < ac->starts[j + 1]; ++e) {
    if (ac->values[e] == 0.0 || !row_live(lp, ac->indices[e])) continue;
    if (t.o < 0) t.o = ac->indices[e], t.a = ac->values[e];
    t.p = ac->indices[e], t.b = ac->values[e];
  }
  return t;
}

void make_equality(predata *pd, int i) {
  pd->lp->rowtype[i] = 0;
  flag_unsafe(pd->lp, i);
  refresh_row(pd, i);
}

// Step of the packing inequality: 1 when a row became an equality.
int packing_to_equality(predata *pd, int j, const two_rows &t) {
  lpdata *lp = pd->lp;
  const int so = lp->rowtype[t.o], sp = lp->rowtype[t.p];
  if (so == 0 || sp == 0 || (so != 1 && so != -1) || (sp != 1 && sp != -1)) return 0;
  const double w = pd->cost[j] * lp->objsign;
  const bool o_ok = lp->row_nnz[t.o] == kPackIneqTerms && packing(lp, t.o);
  if (o_ok &&
      ((w >= 0 && so * t.a < 0 && sp * t.b > 0) || (w <= 0 && so * t.a > 0 && sp * t.b < 0))) {
    make_equality(pd, t.o);
    return 1;
  }
  const bool p_ok = lp->row_nnz[t.p] == kPackIneqTerms && packing(lp, t.p);
  if (p_ok &&
      ((w <= 0 && so * t.a < 0 && sp * t.b > 0) || (w >= 0 && so * t.a > 0 && sp * t.b < 0))) {
    make_equality(pd, t.p);
    return 1;
  }
  return 0;
}

// Fixes binary column k where its literal in a packing row (coefficient
// times orientation g) takes the value lit. 0, or 3 when a push failed.
int fix_literal(predata *pd, presize *ps, int k, double g, int lit) {
  if (pd->colcnt[k] < 0) return 0;
  const double v = (g > 0) == (lit == 1) ? pd->ub[k] : pd->lb[k];
  if (v > pd->lb[k]) set_lb(pd, k, v);
  if (v < pd->ub[k]) set_ub(pd, k, v);
  mip_mark_rows_j(pd, k);
  return remove_fixe_int(pd, &pd->prestate.stack, k, ps, 1, "dblint") ? 0 : PRESOLVE_PASS_NOMEM;
}

constexpr int kMaxDeferRows = 20;   // rows over the pair beyond which j stays

// A column j whose elimination through its packing equality o waits for
// the end of the walk (P the packing row over the pair that keeps j in
// its range).
struct deferred {
  int j, o, P;
};

struct pass_state {
  std::vector<char> col_done, row_done;
  std::vector<deferred> later;
  int replaced = 0;  // pairs replaced by j (the row-wise matrix holds new entries)
  int fixed = 0;
};

// j's other row p is a packing row over A's and B's literals (of o's
// orientation). 1 changed, 3 push failed.
int packing_pair_row(predata *pd, presize *ps, int j, int o, int p, int A, int B, double v,
                     double S) {
  lpdata *lp = pd->lp;
  const double K = orient(lp, o), J = orient(lp, p);
  const bool same = S * v * K * J > 0;
  std::vector<std::pair<int, double>> others;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[p]; q < ar->starts[p + 1]; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[k] < 0 || k == j || k == A || k == B) continue;
    others.push_back({k, ar->values[q] * J});
  }
  if (same) {
    for (auto [k, g] : others) PRESOLVE_TRY(fix_literal(pd, ps, k, g, 0));
    delete_row(p, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "dblint");
    return 1;
  }
  // j's literal of o must be 1, so A's and B's are 0; p keeps the rest.
  const double eA = coef(lp, o, A) * K, cB = coef(lp, o, B) * K;
  PRESOLVE_TRY(fix_literal(pd, ps, j, v * K, 1));
  PRESOLVE_TRY(fix_literal(pd, ps, A, eA, 0));
  PRESOLVE_TRY(fix_literal(pd, ps, B, cB, 0));
  return 1;
}

// Row r takes j in place of the pair: r = r - lambda o.
void replace_pair(predata *pd, presize *ps, pass_state &st, int j, int o, int r, int A, int B,
                  double e, double v) {
  lpdata *lp = pd->lp;
  const double lambda = coef(lp, r, A) / e;
  const double old = coef(lp, r, j), nv = old - lambda * v;
  lmat *ar = lp->arow;
  int slot = -1;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == A || k == B) ar->values[q] = 0.0, slot = q;
  }
  const lmat *ac = lp->acol;
  for (int k : {A, B})
    for (int e2 = ac->starts[k]; e2 < ac->starts[k + 1]; ++e2)
      if (ac->indices[e2] == r) ac->values[e2] = 0.0;
  --pd->colcnt[A], --pd->colcnt[B], ps->nnzA -= 2;
  pd->rhs[r] -= lambda * pd->rhs[o];
  if (old != 0.0) {
    const bool cancels = std::fabs(nv) < pd->par.ztol;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (mipred::live_entry(ar, q, j)) ar->values[q] = cancels ? 0.0 : nv;
    for (int e2 = ac->starts[j]; e2 < ac->starts[j + 1]; ++e2)
      if (mipred::live_entry(ac, e2, r)) ac->values[e2] = cancels ? 0.0 : nv;
    if (cancels) --pd->colcnt[j], --ps->nnzA;
  } else {
    ar->indices[slot] = j, ar->values[slot] = nv;
    ++pd->colcnt[j], ++ps->nnzA;
    // Keep the row's columns ascending: j moves down to its place.
    for (int q = slot; q > ar->starts[r] && ar->indices[q - 1] > j; --q) {
      std::swap(ar->indices[q], ar->indices[q - 1]);
      std::swap(ar->values[q], ar->values[q - 1]);
    }
    for (int q = slot; q + 1 < ar->starts[r + 1] && ar->indices[q + 1] < j; ++q) {
      std::swap(ar->indices[q], ar->indices[q + 1]);
      std::swap(ar->values[q], ar->values[q + 1]);
    }
  }
  st.col_done[j] = 1, st.row_done[r] = 1, st.replaced = 1;
  flag_unsafe(lp, r);
  lp->rowclass[r] = RCLS_MIXED;
}

// Column j of the pass. Status: 0, 1 or 3.
int one_column(predata *pd, presize *ps, pass_state &st, int j) {
  lpdata *lp = pd->lp;
  two_rows t = rows_of(pd, j);
  if (t.o < 0 || t.o == t.p) return 0;
  int changed = packing_to_equality(pd, j, t);
  const int p0 = t.p;
  if (!row_nl(lp, p0) && lp->rowtype[p0] == 0) {
    const int np = lp->row_nnz[p0];
    const bool o_weak = lp->rowtype[t.o] != 0 || lp->row_nnz[t.o] > np || !packing(lp, t.o);
    if (np == kPackEqTerms || (np <= kMaxSwapTerms && packing(lp, p0) && o_weak))
      std::swap(t.o, t.p), std::swap(t.a, t.b);
  }
  const int o = t.o, p = t.p;
  if (lp->rowtype[o] != 0 || lp->row_nnz[o] != kPackEqTerms || row_nl(lp, o) || row_nl(lp, p))
    return changed;
  const double v = t.a, S = t.b;
  int A = -1, B = -1;
  double e = 0, c = 0;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == j || ar->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
    if (A < 0) A = k, e = ar->values[q];
    else if (B < 0) B = k, c = ar->values[q];
  }
  if (A < 0 || B < 0 || st.col_done[A] || st.col_done[B]) return changed;
  const bool o_pack = packing(lp, o);
  const double K = orient(lp, o);
  std::vector<int> counted;
  int matches = 0, P = -1;
  const lmat *ac = lp->acol;
  for (int ea = ac->starts[A]; ea < ac->starts[A + 1]; ++ea) {
    const int r = ac->indices[ea];
    const double I = ac->values[ea];
    if (r == o || I == 0.0 || !row_live(lp, r) || row_nl(lp, r) || st.row_done[r]) continue;
    const double IB = coef(lp, r, B);
    if (IB == 0.0) continue;
    const bool prop = std::fabs(IB - (I / e) * c) < pd->par.ztol;
    const double J = orient(lp, r);
    const bool pack_pair = o_pack && packing(lp, r) && I * J == e * K && IB * J == c * K;
    if (!pack_pair) {
      if (prop) counted.push_back(r);
      continue;
    }
    if (r == p) {
      PRESOLVE_TRY(packing_pair_row(pd, ps, j, o, p, A, B, v, S));
      st.fixed = 1, st.col_done[j] = st.col_done[A] = st.col_done[B] = 1;
      st.row_done[o] = st.row_done[p] = 1;
      return 1;
    }
    // A further packing row over the pair.
    ++matches, P = r;
  }
  if (matches > 0 && o_pack) {
    if (static_cast<int>(counted.size()) + matches <= kMaxDeferRows) {
      if (pd->colcnt[j] >= 0) st.later.push_back({j, o, P});
      return changed;
    }
  }
  for (int r : counted) {
    if (pd->colcnt[j] != 2 || pd->colcnt[A] < 0 || pd->colcnt[B] < 0) break;
    replace_pair(pd, ps, st, j, o, r, A, B, e, v);
    changed = 1;
  }
  return changed;
}

// ---- Deferred eliminations --------------------------------------------------

// The last live row of j other than o; -1 none.
int other_row(const predata *pd, int j, int o) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int q = -1;
  for (int e = ac->starts[j]; e < ac->starts[j + 1]; ++e)
    if (ac->indices[e] != o && ac->values[e] != 0.0 && row_live(lp, ac->indices[e]))
      q = ac->indices[e];
  return q;
}

// Column k's entry in row q of the column copy becomes entry + w; when k
// has none there, its entry of the deleted row o is taken over. The
// column copy's row order is restored by the rebuild after the pass.
void add_to_q(predata *pd, presize *ps, int k, int o, int q, double w) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol;
  int in_q = -1, in_o = -1;
  for (int e = ac->starts[k]; e < ac->starts[k + 1]; ++e) {
    if (ac->values[e] == 0.0) continue;
    if (ac->indices[e] == q) in_q = e;
    if (ac->indices[e] == o) in_o = e;
  }
  if (in_q >= 0) {
    const double nv = ac->values[in_q] + w;
    if (std::fabs(nv) >= pd->par.ztol) {
      ac->values[in_q] = nv;
      return;
    }
    ac->values[in_q] = 0.0;
    --pd->colcnt[k], --ps->nnzA, --lp->row_nnz[q];
    return;
  }
  ac->indices[in_o] = q, ac->values[in_o] = w;
  ++pd->colcnt[k], ++ps->nnzA, ++lp->row_nnz[q];
}

// Eliminates j through its packing equality o (j = (rhs - e A - c B) / u)
// into its other row q. 1 done, 0 skipped, 3 push failed.
int eliminate_deferred(predata *pd, presize *ps, pass_state &st, const deferred &d) {
  lpdata *lp = pd->lp;
  const int j = d.j, o = d.o, P = d.P;
  if (pd->colcnt[j] != 2 || st.col_done[j] || st.row_done[o] || st.row_done[P]) return 0;
  if (!row_live(lp, o) || !row_live(lp, P) || !packing(lp, P)) return 0;
  const int q = other_row(pd, j, o);
  if (q < 0) return 0;
  std::vector<std::pair<int, double>> pair;
  const lmat *ar = lp->arow;
  for (int t = ar->starts[o]; t < ar->starts[o + 1]; ++t)
    if (ar->indices[t] != j && ar->values[t] != 0.0 && pd->colcnt[ar->indices[t]] >= 0)
      pair.push_back({ar->indices[t], ar->values[t]});
  if (pair.size() != 2 || st.col_done[pair[0].first] || st.col_done[pair[1].first]) return 0;
  const double u = coef(lp, o, j), k = coef(lp, q, j);
  st.col_done[j] = st.col_done[pair[0].first] = st.col_done[pair[1].first] = 1;
  st.row_done[o] = st.row_done[q] = 1;
  if (pd->cost[j] != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst += pd->cost[j] * pd->rhs[o] / u;
  // Moves j's cost onto the pair and takes the pair's entries of o away.
  if (!store_elimination_row(pd, &pd->prestate.stack, lp, pd->lb, pd->ub, pd->cost, u, pd->rhs,
                             pd->colcnt, 1, o, j, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  lp->rowflags[o] |= ROWF_REMOVED;
  lp->rowclass[o] = RCLS_REMOVED;
  --ps->ncons, --ps->nvars, --ps->nint, ps->nnzA -= 2;
  if (pd->isbin && pd->isbin[j]) pd->isbin[j] = 0, --ps->nbin;
  pd->colcnt[j] = -1;
  pd->rhs[q] -= pd->rhs[o] * k / u;
  --lp->row_nnz[q];
  for (auto [c, a] : pair) add_to_q(pd, ps, c, o, q, -k * a / u);
  flag_unsafe(lp, q);
  lp->rowclass[q] = RCLS_MIXED;
  return 1;
}

}  // namespace

int check_for_doubleton_int_cols(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  pass_state st{std::vector<char>(lp->n, 0), std::vector<char>(lp->m, 0), {}};
  int changed = 0;
  const ipdata *ip = pd->ip;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (j < 0 || j >= lp->n || pd->colcnt[j] != 2 || col_nl(lp, j) || st.col_done[j]) continue;
    const int r = one_column(pd, ps, st, j);
    PRESOLVE_TRY(r);
    changed |= r;
  }
  // The walk wrote new entries into the row copy: both copies agree again
  // before the eliminations read the column copy.
  if (st.replaced) remove_zeros_arow(lp, pd->colcnt, 1, "sp5");
  bool eliminated = false;
  for (const deferred &d : st.later) {
    const int r = eliminate_deferred(pd, ps, st, d);
    PRESOLVE_TRY(r);
    if (r) eliminated = true, changed = 1;
  }
  // The eliminations wrote the column copy (rows out of order in a column):
  // compact it, rebuild the row copy, and rebuild the column copy from that.
  if (eliminated) {
    remove_zeros_both(lp, pd->colcnt, "sp5");
  } else if (st.fixed && !st.replaced) {
    remove_zeros_a(lp, pd->colcnt, 1, "sp5");
  }
  for (int i = 0; changed && i < lp->m; ++i)
    if (row_live(lp, i) && !row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
  return changed ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}
