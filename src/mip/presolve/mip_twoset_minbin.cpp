// The binary minimum in a down two-set. A continuous j whose down
// two-set holds the pair rows j <= c (1 - x_kp) and j <= c_b x_b
// (binaries kp, b; c, c_b > 0), and a row r of j read as
// j + x_kp - x_b - ... >= lb_j + ... (the other terms negative, on
// columns from finite lower bounds): x_kp = 1 or x_b = 0 hold j at its
// lower bound, and otherwise r needs j >= lb_j + 1, so j - lb_j is 0 or
// 1 and j is marked implied integer (from a zero lower bound).
// When r is the equality j + x_kp - x_b - p = 0 (j and the continuous p
// moved to zero lower bounds first), p = x_kp (1 - x_b) at every point:
// p is integral (marked too), a bound row p <= u x_b or p <= u (1 - x_kp)
// holds p at 0, one p <= u (1 - x_b) or p <= u x_kp is implied when
// u >= 1 (and only then: at x_kp = 1, x_b = 0, p is 1), and the pair row
// j + p <= 1 says nothing more (at most one of the two is 1). A p left
// in r alone is eliminated through it, which keeps p >= 0 as
// j + x_kp - x_b >= 0 and drops p's upper bound, so p needs room up to
// 1, the most it takes. Then, with j cost-free in r and the two pair rows
// only and c, c_b >= 1, j is exactly the least of 1 - x_kp and x_b: its
// rows hold whatever the binaries do, and j leaves the model with them
// (the minimum is recorded for the replay).
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_disagg.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kSetSize = 3;         // kp, b and p: the two-set of a j that can leave
constexpr int kMinimumRows = 3;     // r and the pair rows on kp and b
constexpr double kFarLower = -1e8;  // members with lower bounds below this are not read

bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

const two_set_entry *entry_of(const std::vector<two_set_entry> &set, int k) {
  for (const two_set_entry &e : set)
    if (e.partner == k) return &e;
  return nullptr;
}

bool active(const predata *pd, int k) { return pd->colcnt[k] >= 0; }
bool marked(const predata *pd, int k) { return pd->impint && pd->impint[k]; }

// Row r of j read with j's coefficient +1 (a >= row, or an equality
// turned so); kp, b the binaries of the mark.
struct minimum_row {
  int r = -1;
  double K = 1.0;  // orientation: K a_j = 1
  int kp = -1, b = -1;
};

// ---- The mark ---------------------------------------------------------------
// r read as j + a x_kp + sum v_m x_m >= rhs with kp the one positive term
// (a binary whose pair row reads j <= c (1 - x_kp)), every other term
// negative on a column with a finite lower bound, rhs equal to
// lb_j + sum v_m lb_m, and among the negative terms a binary b with -1
// whose pair row reads j <= c_b x_b. With j' = j - lb_j and lb_j >= 0:
// x_kp = 1 or x_b = 0 put j <= 0, so j' = 0 (or no point at all when
// lb_j > 0); otherwise r gives j' >= x_b = 1 and j' <= ub_j - lb_j <= 1.
// A negative lb_j breaks it: at x_kp = 1 j may then lie anywhere in
// [lb_j, 0], which a mark would cut.
bool read_minimum_row(const predata *pd, int j, int r, const std::vector<two_set_entry> &set,
                      minimum_row *out) {
  const lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  if (!row_live(lp, r) || row_nl(lp, r) || lp->rowtype[r] == 1) return false;
  const double aj = row_entry(lp, r, j);
  const double K = lp->rowtype[r] == -1 ? 1.0 : (aj > 0 ? 1.0 : -1.0);
  if (!near(K * aj, 1.0, tol)) return false;
  const lmat *ar = lp->arow;
  int kp = -1, b = -1;
  double q = K * pd->rhs[r] - pd->lb[j];
  for (int t = ar->starts[r]; t < ar->starts[r + 1]; ++t) {
    const int m = ar->indices[t];
    const double v = K * ar->values[t];
    if (ar->values[t] == 0.0 || !active(pd, m) || m == j) continue;
    const two_set_entry *e = entry_of(set, m);
    if (v > 0) {
      if (kp >= 0 || !is_bin(pd, m) || !e || !(e->ratio > tol) || !near(e->ratio, e->bound, tol))
        return false;
      kp = m;
      continue;
    }
    if (pd->lb[m] < kFarLower) return false;
    q -= v * pd->lb[m];
    if (b < 0 && is_bin(pd, m) && near(v, -1.0, tol) && e && e->ratio <= 0.0 &&
        std::fabs(e->bound) <= tol)
      b = m;
  }
  if (kp < 0 || b < 0 || std::fabs(q) > tol) return false;
  *out = {r, K, kp, b};
  return true;
}

// Moves column k to a zero lower bound. 0 done, 3 push failed, else refused.
int shift_to_zero(predata *pd, int k) {
  if (pd->lb[k] == 0.0) return 0;
  return move_mul_j(pd, k, pd->lp, pd->ip, pd->rhs, pd->cost, pd->lb[k], 1.0, pd->lb, pd->ub,
                    pd->colcnt, &pd->par, &pd->prestate.stack);
}

// ---- p's variable-bound rows on a binary -------------------------------------
// A two-term inequality of p and the binary `target` read as an upper
// bound p <= ratio x_target (code +1) or p <= ratio (1 - x_target)
// (code -1); the first such row of p (the disaggregation's variable-bound
// test, kept to target). Code 0 when p has none.
struct bound_row {
  int row = -1;
  int code = 0;
  double ratio = 0.0;
};

bound_row vub_row_on(const predata *pd, int p, int target) {
  int lit = -1, row = -1;
  double ratio = 0.0;
  if (!test_if_sb_disagg_j(p, pd, &lit, &row, &ratio, pd->par.ztol, target)) return {};
  return {row, lit >= 0 ? 1 : -1, ratio};
}

// The one active column k (coefficient a) of row i besides p; false when
// there is none or more.
bool other_term(const predata *pd, int i, int p, int *k, double *a) {
  const lmat *ar = pd->lp->arow;
  *k = -1;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int c = ar->indices[q];
    if (c == p || ar->values[q] == 0.0 || !active(pd, c)) continue;
    if (*k >= 0) return false;
    *k = c, *a = ar->values[q];
  }
  return *k >= 0;
}

// ---- The equality j + x_kp - x_b - p = 0 -------------------------------------
struct equality_form {
  int p = -1;
  double ap = 0.0;  // p's coefficient in r as stored
};

// r an equality over exactly j, kp (+1), b and one continuous p (-1),
// unmarked, in the orientation of the mark.
bool read_equality(const predata *pd, int j, const minimum_row &m, equality_form *f) {
  const lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  if (lp->rowtype[m.r] != 0) return false;
  const lmat *ar = lp->arow;
  int members = 0;
  for (int t = ar->starts[m.r]; t < ar->starts[m.r + 1]; ++t) {
    const int k = ar->indices[t];
    const double v = m.K * ar->values[t];
    if (ar->values[t] == 0.0 || !active(pd, k) || k == j) continue;
    ++members;
    if (k == m.kp && !near(v, 1.0, tol)) return false;
    if (k == m.kp || k == m.b) continue;
    if (!near(v, -1.0, tol) || is_int(pd, k) || marked(pd, k) || col_nl(lp, k)) return false;
    *f = {k, ar->values[t]};
  }
  return members == kSetSize && f->p >= 0;
}

int fix_at_zero(predata *pd, presize *ps, int p) {
  set_ub(pd, p, 0.0);
  mip_mark_rows_j(pd, p);
  return remove_fixe_cont(pd, &pd->prestate.stack, p, ps) ? 1 : PRESOLVE_PASS_NOMEM;
}

// p's bound row on `target`: the code that holds p at 0 fixes it, the
// other goes when its ratio is at least 1. 1 changed, 0 not, 3 push failed.
int settle_bound_row(predata *pd, presize *ps, int p, int target, int zero_code) {
  const bound_row u = vub_row_on(pd, p, target);
  if (u.code == 0) return 0;
  if (u.code == zero_code) return fix_at_zero(pd, ps, p);
  if (u.ratio < 1.0 - pd->par.ztol) return 0;
  delete_row(u.row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "minbin");
  return 1;
}

// j + p <= 1 over j and p alone (both from zero).
bool is_pair_row_of_p(const predata *pd, int j, int p, int i) {
  const lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  const int s = lp->rowtype[i];
  if (!row_live(lp, i) || (s != 1 && s != -1)) return false;
  int k = -1;
  double a = 0.0;
  if (!other_term(pd, i, p, &k, &a) || k != j) return false;
  return near(s * a, 1.0, tol) && near(s * row_entry(lp, i, p), 1.0, tol) &&
         near(s * pd->rhs[i], 1.0, tol);
}

// p leaves through r: r keeps p >= 0. 0, or 3 when the push failed.
int eliminate_p(predata *pd, presize *ps, int r, const equality_form &f) {
  lpdata *lp = pd->lp;
  if (!store_elimination_row(pd, &pd->prestate.stack, lp, pd->lb, pd->ub, pd->cost, f.ap, pd->rhs,
                             pd->colcnt, 0, r, f.p, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  set_both(lp, r, f.p, 0.0);
  pd->colcnt[f.p] = -1;
  --ps->nvars, --ps->nnzA;
  // The others' sum is -a_p p: >= 0 for a_p < 0, <= 0 otherwise; the
  // slack takes p's place among the row's terms.
  lp->rowtype[r] = f.ap < 0 ? -1 : 1;
  lp->rowclass[r] = static_cast<char>(RCLS_MIXED);
  flag_unsafe(lp, r);
  refresh_row(pd, r);
  return 0;
}

// j's live rows are r and the pair rows on kp and b, nothing else.
bool rows_are(const predata *pd, int j, const int (&rows)[kMinimumRows]) {
  const lmat *ac = pd->lp->acol;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
    const int i = ac->indices[t];
    if (ac->values[t] == 0.0 || !row_live(pd->lp, i)) continue;
    if (i != rows[0] && i != rows[1] && i != rows[2]) return false;
  }
  return true;
}

// j = min(1 - x_kp, x_b) leaves with its rows when that value meets them:
// j cost-free from zero with room up to 1, c, c_b >= 1.
bool can_leave(const predata *pd, int j, const std::vector<two_set_entry> &set,
               const minimum_row &m) {
  const double tol = pd->par.ztol;
  const two_set_entry *ekp = entry_of(set, m.kp), *eb = entry_of(set, m.b);
  if (set.size() != kSetSize || pd->colcnt[j] != kMinimumRows || std::fabs(pd->cost[j]) > tol)
    return false;
  if (pd->lb[j] != 0.0 || pd->ub[j] < 1.0 - tol || ekp->ratio < 1.0 - tol || -eb->ratio < 1.0 - tol)
    return false;
  return rows_are(pd, j, {m.r, ekp->pair_row, eb->pair_row});
}

// 1, or 3 when the push failed.
int remove_as_minimum(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set,
                      const minimum_row &m) {
  std::vector<int> sign(pd->lp->n, 0);
  sign[m.b] = -1;  // a listed complement enters the minimum as its column's value
  const int cols[2] = {m.kp, m.b};
  if (!store_post_fixed_minbin(j, 0, 2, cols, sign.data(), &pd->prestate.stack))
    return PRESOLVE_PASS_NOMEM;
  for (int i : {m.r, entry_of(set, m.kp)->pair_row, entry_of(set, m.b)->pair_row})
    if (row_live(pd->lp, i)) delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "minbin");
  pd->colcnt[j] = -1;
  --ps->nvars;
  return 1;
}

// p's rows after the mark: its bound rows on b and kp, its pair row, and
// its elimination when r is left its only row (j leaving then when it
// can). 1 changed, 0 nothing, 3 a push failed.
int reduce_through_equality(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set,
                            const minimum_row &m) {
  equality_form f;
  if (!read_equality(pd, j, m, &f)) return 0;
  const int p = f.p;
  const int z = shift_to_zero(pd, p);
  if (z == PRESOLVE_PASS_NOMEM) return z;
  if (z != 0) return 0;
  if (pd->impint) pd->impint[p] = 1;
  PRESOLVE_TRY(settle_bound_row(pd, ps, p, m.b, 1));
  if (active(pd, p)) PRESOLVE_TRY(settle_bound_row(pd, ps, p, m.kp, -1));
  if (!active(pd, p)) return 1;
  const two_set_entry *ep = entry_of(set, p);
  if (ep && is_pair_row_of_p(pd, j, p, ep->pair_row))
    delete_row(ep->pair_row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "minbin");
  if (pd->colcnt[p] != 1 || pd->ub[p] < 1.0 - pd->par.ztol) return 1;
  PRESOLVE_TRY(eliminate_p(pd, ps, m.r, f));
  return can_leave(pd, j, set, m) ? remove_as_minimum(pd, ps, j, set, m) : 1;
}

std::vector<int> rows_of(const predata *pd, int j) {
  const lmat *ac = pd->lp->acol;
  std::vector<int> rows;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t)
    if (ac->values[t] != 0.0) rows.push_back(ac->indices[t]);
  return rows;
}

}  // namespace

int check_binary_minimum(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set) {
  const double tol = pd->par.ztol;
  if (is_int(pd, j) || col_nl(pd->lp, j) || marked(pd, j)) return 0;
  if (pd->lb[j] < 0.0 || pd->ub[j] - pd->lb[j] > 1 + tol) return 0;
  int changed = 0;
  for (int r : rows_of(pd, j)) {
    minimum_row m;
    if (!active(pd, j) || !read_minimum_row(pd, j, r, set, &m)) continue;
    const bool moved = pd->lb[j] != 0.0;
    const int z = shift_to_zero(pd, j);
    if (z == PRESOLVE_PASS_NOMEM) return z;
    if (z != 0) return changed;
    if (pd->impint) pd->impint[j] = 1, changed = 1;
    const int step = reduce_through_equality(pd, ps, j, set, m);
    if (step == PRESOLVE_PASS_NOMEM) return step;
    changed |= step | static_cast<int>(moved);
  }
  return changed;
}
