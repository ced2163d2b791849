// The binary minimum in a down two-set. A continuous j in [0, 1] whose
// two-set holds exactly the pair rows j <= c (1 - x_kp), j <= c_b x_b
// (binaries kp, b; c, c_b > 0) and j + p <= 1 (continuous p from zero),
// and whose one other row is the equality j + x_kp - x_b - p = 0 (p in no
// other row): p = j + x_kp - x_b is eliminated through the equality,
// which keeps p >= 0 as j + x_kp - x_b >= 0. Then j can only be 0 or 1:
// x_kp = 1 or x_b = 0 hold it at 0, and otherwise p >= 0 needs j = 1. So
// j is marked implied integer, and p's pair row says nothing more (it
// goes). When j is cost-free and c, c_b >= 1, j is exactly the least of
// 1 - x_kp and x_b: its rows then hold whatever the binaries do, and j
// leaves the model with them (the minimum is recorded for the replay).
// p's upper bound must be at least 1, the most p = j + x_kp - x_b takes.
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kSetSize = 3;  // kp, b and p

struct structure {
  int r = -1;                     // the equality
  int kp = -1, b = -1, p = -1;    // its members
  const two_set_entry *ekp = nullptr, *eb = nullptr, *ep = nullptr;
  double ap = 0.0;                // p's coefficient in r
};

bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

const two_set_entry *entry_of(const std::vector<two_set_entry> &set, int k) {
  for (const two_set_entry &e : set)
    if (e.partner == k) return &e;
  return nullptr;
}

// j's one row that is no pair row of the set; -1 when there is none or more.
int other_row(const predata *pd, int j, const std::vector<two_set_entry> &set) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int r = -1;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int i = ac->indices[q];
    if (ac->values[q] == 0.0 || !row_live(lp, i)) continue;
    bool pair = false;
    for (const two_set_entry &e : set) pair = pair || e.pair_row == i;
    if (pair) continue;
    if (r >= 0) return -1;
    r = i;
  }
  return r;
}

// Reads r as j + x_kp - x_b - p = 0 (up to its sign). False otherwise.
bool read_equality(const predata *pd, int j, const std::vector<two_set_entry> &set, structure *s) {
  const lpdata *lp = pd->lp;
  const int r = s->r;
  const double tol = pd->par.ztol;
  if (r < 0 || lp->rowtype[r] != 0 || row_nl(lp, r) || std::fabs(pd->rhs[r]) > tol) return false;
  const double sg = row_entry(lp, r, j) > 0 ? 1.0 : -1.0;
  if (!near(sg * row_entry(lp, r, j), 1.0, tol)) return false;
  const lmat *ar = lp->arow;
  int n = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = sg * ar->values[q];
    if (ar->values[q] == 0.0 || pd->colcnt[k] < 0 || k == j) continue;
    ++n;
    if (near(a, 1.0, tol) && is_bin(pd, k)) s->kp = k;
    else if (near(a, -1.0, tol) && is_bin(pd, k) && s->b < 0) s->b = k;
    else if (near(a, -1.0, tol) && !is_int(pd, k)) s->p = k, s->ap = ar->values[q];
    else return false;
  }
  if (n != 3 || s->kp < 0 || s->b < 0 || s->p < 0) return false;
  s->ekp = entry_of(set, s->kp), s->eb = entry_of(set, s->b), s->ep = entry_of(set, s->p);
  return s->ekp && s->eb && s->ep;
}

// The pair rows read j <= c (1 - x_kp), j <= c_b x_b, j + p <= 1; p from
// zero with room up to 1, in r and its pair row only.
bool pair_rows_fit(const predata *pd, const structure &s) {
  const double tol = pd->par.ztol;
  const int p = s.p;
  if (!(s.ekp->ratio > tol) || !near(s.ekp->ratio, s.ekp->bound, tol)) return false;
  if (!(s.eb->ratio < -tol) || std::fabs(s.eb->bound) > tol) return false;
  if (!near(s.ep->ratio, 1.0, tol) || !near(s.ep->bound, 1.0, tol)) return false;
  if (col_nl(pd->lp, p) || pd->colcnt[p] != 2 || pd->lb[p] != 0.0 || pd->ub[p] < 1.0) return false;
  return !(pd->impint && pd->impint[p]);
}

// p leaves through r: r keeps p >= 0. 0, or 3 when the push failed.
int eliminate_p(predata *pd, presize *ps, const structure &s) {
  lpdata *lp = pd->lp;
  delete_row(s.ep->pair_row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "minbin");
  if (!store_elimination_row(pd, &pd->prestate.stack, lp, pd->lb, pd->ub, pd->cost, s.ap, pd->rhs,
                             pd->colcnt, 0, s.r, s.p, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  set_both(lp, s.r, s.p, 0.0);
  pd->colcnt[s.p] = -1;
  --ps->nvars, --ps->nnzA;
  // The others' sum is -a_p p: >= 0 for a_p < 0, <= 0 otherwise; the
  // slack takes p's place among the row's terms.
  lp->rowtype[s.r] = s.ap < 0 ? -1 : 1;
  lp->rowclass[s.r] = static_cast<char>(RCLS_MIXED);
  flag_unsafe(lp, s.r);
  refresh_row(pd, s.r);
  return 0;
}

// j = min(1 - x_kp, x_b) leaves with its rows. 1, or 3 when the push failed.
int remove_as_minimum(predata *pd, presize *ps, int j, const structure &s) {
  std::vector<int> sign(pd->lp->n, 0);
  sign[s.b] = -1;  // a listed complement enters the minimum as its column's value
  const int cols[2] = {s.kp, s.b};
  if (!store_post_fixed_minbin(j, 0, 2, cols, sign.data(), &pd->prestate.stack))
    return PRESOLVE_PASS_NOMEM;
  for (int i : {s.r, s.ekp->pair_row, s.eb->pair_row})
    if (row_live(pd->lp, i)) delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "minbin");
  pd->colcnt[j] = -1;
  --ps->nvars;
  return 1;
}

// ---- The mark in its general form ------------------------------------------
// A row r of j, read as j + a x_kp + sum v_m x_m >= rhs (a >= row, or an
// equality oriented so that j has +1), with kp the one positive term
// (a binary whose pair row reads j <= c (1 - x_kp)), every other term
// negative on a column with a finite lower bound, rhs equal to
// lb_j + sum v_m lb_m, and among the negative terms a binary b with -1
// whose pair row reads j <= c_b x_b. With j' = j - lb_j and lb_j >= 0:
// x_kp = 1 or x_b = 0 put j <= 0, so j' = 0 (or no point at all when
// lb_j > 0); otherwise r gives j' >= x_b = 1 and j' <= ub_j - lb_j <= 1.
// So j' is 0 or 1 at every point. A negative lb_j breaks it: at x_kp = 1
// j may then lie anywhere in [lb_j, 0], which a mark would cut.
constexpr double kFarLower = -1e8;  // members with lower bounds below this are not read

bool marks_minimum(const predata *pd, int j, int r, const std::vector<two_set_entry> &set) {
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
    if (ar->values[t] == 0.0 || pd->colcnt[m] < 0 || m == j) continue;
    if (v > 0) {
      const two_set_entry *e = entry_of(set, m);
      if (kp >= 0 || !is_bin(pd, m) || !e || !(e->ratio > tol) || !near(e->ratio, e->bound, tol))
        return false;
      kp = m;
      continue;
    }
    if (pd->lb[m] < kFarLower) return false;
    q -= v * pd->lb[m];
    const two_set_entry *e = entry_of(set, m);
    if (b < 0 && is_bin(pd, m) && near(v, -1.0, tol) && pd->lb[m] == 0.0 && pd->ub[m] == 1.0 &&
        e && e->ratio <= 0.0 && std::fabs(e->bound) <= tol)
      b = m;
  }
  return kp >= 0 && b >= 0 && pd->lb[kp] == 0.0 && pd->ub[kp] == 1.0 && std::fabs(q) <= tol;
}

// Marks j implied integer when one of its rows has the form above,
// moving j to a zero lower bound first. 1 marked, 0 not, 3 push failed.
int mark_general_minimum(predata *pd, int j, const std::vector<two_set_entry> &set) {
  const double tol = pd->par.ztol;
  if (!pd->impint || pd->lb[j] < 0.0 || pd->ub[j] - pd->lb[j] > 1 + tol) return 0;
  const lmat *ac = pd->lp->acol;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
    const int r = ac->indices[t];
    if (ac->values[t] == 0.0 || !marks_minimum(pd, j, r, set)) continue;
    if (pd->lb[j] != 0.0) {
      const int z = move_mul_j(pd, j, pd->lp, pd->ip, pd->rhs, pd->cost, pd->lb[j], 1.0, pd->lb,
                               pd->ub, pd->colcnt, &pd->par, &pd->prestate.stack);
      if (z == 3) return PRESOLVE_PASS_NOMEM;
      if (z != 0) return 0;
    }
    pd->impint[j] = 1;
    return 1;
  }
  return 0;
}

}  // namespace

int check_binary_minimum(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set) {
  const double tol = pd->par.ztol;
  if (is_int(pd, j) || col_nl(pd->lp, j) || (pd->impint && pd->impint[j])) return 0;
  structure s;
  s.r = other_row(pd, j, set);
  const bool exact = set.size() == kSetSize && pd->colcnt[j] == kSetSize + 1 &&
                     pd->lb[j] == 0.0 && pd->ub[j] == 1.0 && read_equality(pd, j, set, &s) &&
                     pair_rows_fit(pd, s);
  if (!exact) return mark_general_minimum(pd, j, set);
  PRESOLVE_TRY(eliminate_p(pd, ps, s));
  if (pd->impint) pd->impint[j] = 1;
  const bool wide = s.ekp->ratio >= 1 - tol && -s.eb->ratio >= 1 - tol;
  if (std::fabs(pd->cost[j]) > tol || !wide) return 1;
  return remove_as_minimum(pd, ps, j, s);
}
