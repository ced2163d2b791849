// The full bound-tightening driver of the MIP presolve. Implied bounds are
// propagated over continuous and integer columns together (a continuous
// column's tighter bound lets an integer column's bound follow), then the
// driver decides column by column which tighter bounds stay: integer
// columns keep all of them; a continuous column keeps a tighter bound only
// where it matters - it fixes the column, it turns a huge bound moderate,
// it gives a free column its sign, it belongs to an implied-integer
// candidate (moved out to the integer next to it) - and otherwise gets its
// old bound back, so the relaxation gains no artificial degenerate bounds.
// Bounds of variable-bound partners and of lone continuous singletons go
// back too: propagation can bring them within rounding of a limit that
// rows set, and rows made redundant only within the tolerances then went
// while the point used the difference (the simple stage's own implied-
// bound pass keeps partner bounds that moved by a clear step). Columns
// whose bounds met are removed.
#include "mip/presolve/mip_bound_drivers.h"

#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_tighten.h"
#include "model/model.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_round_bounds.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMaxInner = 11;        // inner propagation rounds
constexpr int kShortInner = 3;       // inner rounds unless the integer sweep keeps moving
constexpr double kHuge = 1e8;        // a finite bound beyond it is huge
constexpr double kModerate = 1e5;    // kept bounds of partners and candidates lie inside
constexpr int kListSweeps = 6;       // shrinking sweeps of the list pass
constexpr double kListTol = 1e-6;    // the list pass moves a bound by more than this
constexpr int kOuterRounds = 2;      // propagation rounds each followed by a rounded sweep

// The bounds as they were when the driver started; "keeping" a bound
// overwrites its saved copy with the current one.
struct saved_bounds {
  std::vector<double> lb, ub;
};

bool changed_lb(const predata *pd, const saved_bounds &s, int j) { return pd->lb[j] != s.lb[j]; }
bool changed_ub(const predata *pd, const saved_bounds &s, int j) { return pd->ub[j] != s.ub[j]; }

// A keep rule keeps a bound only when it moved by more than the relative
// step f: long chains of tiny improvements (bounds creeping toward a
// limit from one side) stay out of the model, where rows that the limit
// makes redundant only within the tolerances could be dropped for them.
double keep_step(const predata *pd, double old) {
  return std::max(pd->par.feastol, 1e-5) * std::max(1.0, std::fabs(old));
}
bool moved_lb(const predata *pd, const saved_bounds &s, int j) {
  return pd->lb[j] > s.lb[j] + keep_step(pd, s.lb[j]);
}
bool moved_ub(const predata *pd, const saved_bounds &s, int j) {
  return pd->ub[j] < s.ub[j] - keep_step(pd, s.ub[j]);
}

bool live_cont(const predata *pd, int j) {
  return pd->colcnt[j] >= 0 && !is_int(pd, j) && !col_nl(pd->lp, j);
}

void keep_lb(predata *pd, saved_bounds &s, int j) { s.lb[j] = pd->lb[j]; }
void keep_ub(predata *pd, saved_bounds &s, int j) { s.ub[j] = pd->ub[j]; }

// Keeps the changed bounds of continuous column j that lie inside
// (lo_min, up_max); 1 when one was kept.
int keep_inside(predata *pd, saved_bounds &s, int j, double lo_min, double up_max) {
  int kept = 0;
  if (moved_lb(pd, s, j) && pd->lb[j] > lo_min) keep_lb(pd, s, j), kept = 1;
  if (moved_ub(pd, s, j) && pd->ub[j] < up_max) keep_ub(pd, s, j), kept = 1;
  if (kept) mip_mark_rows_j(pd, j);
  return kept;
}

// Propagation rounds over continuous and integer columns. -1 infeasible,
// else 1 when the integer sweep moved a bound; *rounds: inner rounds run.
int propagate(predata *pd, presize *ps, int round, std::vector<double> &work, int *rounds) {
  lpdata *lp = pd->lp;
  ipdata *ip = pd->ip;
  double tol = pd->par.feastol;
  int int_moved = 0;
  *rounds = 0;
  for (int inner = 0; inner < kMaxInner; ++inner) {
    int moved = 0, ints = 0;
    ++*rounds;
    if (ps->nint < ps->nvars) {
      const int r = lpdata_lp_tighing(lp, pd->lb, pd->ub, pd->rhs, 0, ip->intmap, -1e30, 1e30, tol,
                                      pd->par.ztol, ip->ilb, ip->iub, 0, pd->colcnt, nullptr, 0,
                                      nullptr);
      if (r < 0) return -1;
      if (inner >= 3 && r != 0 && tol < 1e-5) tol *= 10;
      moved |= r > 0;
    }
    if (ip->nint > 0 && ip->intlist) {
      const int r = lpdata_ip_tighing(lp, ps->model, ip->nint, 0, ip->intlist, pd->par.inttol,
                                      -1e30, 1e30, ip->intmap, ip->ilb, ip->iub, pd->rhs, pd->lb,
                                      pd->ub, work.data(), pd->colcnt, nullptr, nullptr, 1, 0);
      if (r < 0) return -1;
      ints = r > 0;
      moved |= ints;
      int_moved |= ints;
    }
    if (!moved) break;
    if (inner + 1 >= kShortInner && !(round == 0 || ints)) break;
  }
  return int_moved;
}

// Gives back the bounds of continuous column j that were not kept (with
// the activity sums following). A free column keeps its sign; a new lower
// bound of exactly 0 stays. *flag is set when a tighter bound was given
// back; 1 when a bound stays changed.
int give_back(predata *pd, saved_bounds &s, int j, int *flag, bt_state *st) {
  if (!changed_lb(pd, s, j) && !changed_ub(pd, s, j)) return 0;
  *flag = 1;
  if (st) st->newbnd[j] = 1;
  int sign = 0;
  if (s.lb[j] <= -LPD_INF && s.ub[j] >= LPD_INF) {
    if (pd->lb[j] < 0 && pd->ub[j] <= 0) set_ub(pd, j, 0.0), s.ub[j] = 0.0, sign = 1;
    else if (pd->lb[j] >= 0) set_lb(pd, j, 0.0), s.lb[j] = 0.0, sign = 1;
  }
  if (changed_ub(pd, s, j) && pd->ub[j] < LPD_INF) set_ub(pd, j, s.ub[j]);
  if (changed_lb(pd, s, j) && pd->lb[j] > -LPD_INF && pd->lb[j] != 0.0) set_lb(pd, j, s.lb[j]);
  return changed_lb(pd, s, j) || changed_ub(pd, s, j) || sign ? 1 : 0;
}

// A bound of an implied-integer candidate kept in this run lies within the check's
// tolerance of an integer (check_imp_ints_bounds cleared the others): it
// moves out to that integer, so no later rounding reads a bound like
// -1e-16 as below 0.
void snap_candidate(predata *pd, saved_bounds &s, int j, double l0, double u0) {
  const double l = std::max(1e-6, pd->par.inttol);
  const double lb = pd->lb[j], ub = pd->ub[j];
  if (lb > -kHuge && lb != l0 && lb == s.lb[j]) {
    const double m = lb >= 0 ? std::floor(lb) : std::floor(lb + l);
    if (m < lb) set_lb(pd, j, m), s.lb[j] = m;
  }
  if (ub < kHuge && ub != u0 && ub == s.ub[j]) {
    const double m = std::floor(ub + l);
    const double v = ub <= m ? m : m + 1;
    if (v > ub) set_ub(pd, j, v), s.ub[j] = v;
  }
}

// Steps 8.1 to 8.3 for continuous column j. 1 kept or removed, 0 nothing,
// 3 a push failed.
int commit_cont(predata *pd, presize *ps, saved_bounds &s, const saved_bounds &orig, int j,
                int *flag, bt_state *st) {
  if (pd->ub[j] - pd->lb[j] <= pd->par.ztol) {
    mip_mark_rows_j(pd, j);
    return remove_fixe_cont(pd, &pd->prestate.stack, j, ps) ? 1 : PRESOLVE_PASS_NOMEM;
  }
  int kept = 0;
  const bool candidate = pd->impint && pd->impint[j];
  if (candidate && pd->colcnt[j] >= 1)
    kept |= keep_inside(pd, s, j, -kModerate, kModerate);
  if (candidate) snap_candidate(pd, s, j, orig.lb[j], orig.ub[j]);
  if (changed_ub(pd, s, j) && s.ub[j] < LPD_INF && s.ub[j] > kHuge && pd->ub[j] < kHuge)
    keep_ub(pd, s, j), kept = 1;
  if (changed_lb(pd, s, j) && s.lb[j] > -LPD_INF && s.lb[j] < -kHuge && pd->lb[j] > -kHuge)
    keep_lb(pd, s, j), kept = 1;
  return give_back(pd, s, j, flag, st) | kept;
}

// One sweep of the list pass over column j: its implied bounds, where
// tighter by more than kListTol, become its bounds. 1 moved, 0 not, -1
// crossing.
int list_column(predata *pd, int j) {
  const double l = pd->lb[j], u = pd->ub[j];
  if (u - l <= pd->par.ztol) return 0;
  int haslb = 0, hasub = 0, link = 0, onlycont = 0;
  double L = l, U = u;
  mip_find_imply_bounds_cont(pd, j, 0, &haslb, &hasub, &L, LPD_INF, &U, &link, &onlycont);
  if (!haslb || L < l) L = l;
  if (!hasub || U > u) U = u;
  if (L > -LPD_INF_TEST && U < LPD_INF_TEST && L > U + (std::fabs(U) + 1) * kListTol) return -1;
  int moved = 0;
  if (U < u - kListTol) set_ub(pd, j, U), moved = 1;
  if (L > l + kListTol) set_lb(pd, j, std::min(L, pd->ub[j])), moved = 1;
  if (moved) mip_mark_rows_j(pd, j);
  return moved;
}

// Propagation and the rounded bound tightening in at most two outer
// rounds: the rounded sweep runs after the first propagation and after one
// that needed more than one inner round, with the bound copies as its
// records (a row it deletes keeps the bounds it relies on), sweeping the
// columns the other way each time; a second round follows a sweep that
// changed something. -1 infeasible, 3 a push failed, else the larger
// answer of the rounded sweeps (2 when one removed matrix entries).
int propagate_and_round(predata *pd, presize *ps, int round, std::vector<double> &work,
                        saved_bounds &s) {
  int swept = 0, toggle = 0;
  for (int outer = 0; outer < kOuterRounds; ++outer) {
    int rounds = 0;
    if (propagate(pd, ps, round, work, &rounds) < 0) return PRESOLVE_PASS_INFEASIBLE;
    if (outer > 0 && rounds <= 1) break;
    const int r = round_bound_tighing(pd, ps, s.lb.data(), s.ub.data(), toggle);
    toggle = !toggle;
    if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
    if (r > PRESOLVE_PASS_COMPACT) return r;
    if (!r) break;
    swept = std::max(swept, r);
  }
  return swept;
}

// The coefficient step of a run in coefficient mode: coefficient reduction
// (a column it fixes counts as kept), then, unless a column is nearly
// fixed, the row rewrites; the matrix copies are compacted after a change.
// The rewrites' answer, else the reduction's; 3 a push failed, -1
// infeasible.
int coefficient_step(predata *pd, presize *ps, saved_bounds &s) {
  int r = 0, t = 0;
  PRESOLVE_TRY(r = try_coef_reduction(pd, ps, s.lb.data(), s.ub.data()));
  if (r) remove_zeros_a(pd->lp, pd->colcnt, 1, "coe");
  if (nearly_fixed_column(pd)) return r;
  PRESOLVE_TRY(t = zq_rows_tighting(pd, ps));
  if (t) remove_zeros_arow(pd->lp, pd->colcnt, 1, "coe");
  return t ? t : r;
}

}  // namespace

bool nearly_fixed_column(const predata *pd) {
  for (int j = 0; j < pd->lp->n; ++j)
    if (pd->colcnt[j] >= 0 && pd->ub[j] - pd->lb[j] < pd->par.ztol) return true;
  return false;
}

int list_bound_tighing(predata *pd, presize *ps, bt_state *st) {
  std::vector<int> list;
  for (int j = 0; j < pd->lp->n && j < static_cast<int>(st->newbnd.size()); ++j)
    if (st->newbnd[j] && live_cont(pd, j)) list.push_back(j);
  if (list.empty()) return 0;
  int any = 0;
  if (2 * static_cast<int>(list.size()) < ps->nvars) {
    for (int j : list) {
      const int r = list_column(pd, j);
      if (r < 0) return -1;
      any |= r;
    }
    if (!any) return 0;
  }
  for (int sweep = 0; sweep < kListSweeps && !list.empty(); ++sweep) {
    int moved = 0;
    for (size_t t = 0; t < list.size();) {
      const int j = list[t];
      const int r = list_column(pd, j);
      if (r < 0) return -1;
      moved |= r;
      if (r == 0 && pd->ub[j] - pd->lb[j] > pd->par.ztol) {
        list[t] = list.back(), list.pop_back();
        continue;
      }
      ++t;
    }
    any |= moved;
    if (!moved) break;
  }
  return any;
}

void check_imp_ints_bounds(predata *pd, const double *saved_lb, const double *saved_ub) {
  if (!pd->impint) return;
  const double h = std::max(1e-5, pd->par.feastol), l = std::max(1e-6, pd->par.inttol);
  for (int j = 0; j < pd->lp->n; ++j) {
    if (!pd->impint[j] || !live_cont(pd, j) || pd->lb[j] == pd->ub[j]) continue;
    const double lb = pd->lb[j], ub = pd->ub[j];
    if ((!saved_lb || lb != saved_lb[j]) && lb > -kHuge) {
      const double m = lb >= 0 ? std::floor(lb) : std::floor(lb + l);
      if (!(m <= lb && lb < m + h)) pd->impint[j] = 0;
    }
    if ((!saved_ub || ub != saved_ub[j]) && ub < kHuge) {
      const double m = std::floor(ub + l);
      if (m < ub && ub < m + 1 - h) pd->impint[j] = 0;
    }
  }
}

int bound_tighing(predata *pd, presize *ps, int round, std::vector<double> &work, int *bt_flag,
                  bt_state *st, int coef_mode) {
  lpdata *lp = pd->lp;
  const int n = lp->n;
  *bt_flag = 0;
  if (st && st->newbnd.size() < static_cast<size_t>(n)) st->newbnd.resize(static_cast<size_t>(n));
  saved_bounds s{std::vector<double>(pd->lb, pd->lb + n), std::vector<double>(pd->ub, pd->ub + n)};
  const saved_bounds orig = s;
  // The list pass works inside the run: what it moves is judged by the
  // keep rules below like every other tighter bound.
  if (st && st->done && list_bound_tighing(pd, ps, st) < 0) return PRESOLVE_PASS_INFEASIBLE;
  std::vector<int> ilb0(pd->ip->ilb, pd->ip->ilb + pd->ip->nint);
  std::vector<int> iub0(pd->ip->iub, pd->ip->iub + pd->ip->nint);
  for (int j = 0; j < n; ++j)
    if (pd->colcnt[j] >= 0 && pd->ub[j] + pd->par.feastol < pd->lb[j]) return -1;
  if (work.size() < 2 * static_cast<size_t>(n) + lp->m + 2) work.resize(2 * n + lp->m + 2);
  // The rounded sweep's answer counts as a change only when it removed
  // matrix entries; its other moves show in what follows: the integer
  // bounds, the columns and rows it removed, the continuous bounds that
  // the keep rules let stay. A continuous bound it tightened and the rules
  // give back changes nothing, and on gen nine of twelve runs reported a
  // change of a model left bit for bit as it was, each one a sweep more.
  const int nvars0 = ps->nvars, ncons0 = ps->ncons;
  const int nnz0 = ps->nnzA;
  // In coefficient mode one propagation is followed by the coefficient
  // step instead of the rounded sweeps.
  int rounded = 0, coef = 0;
  if (coef_mode) {
    int rounds = 0;
    if (propagate(pd, ps, round, work, &rounds) < 0) return PRESOLVE_PASS_INFEASIBLE;
    PRESOLVE_TRY(coef = coefficient_step(pd, ps, s));
  } else {
    PRESOLVE_TRY(rounded = propagate_and_round(pd, ps, round, work, s));
  }
  int changed = rounded == PRESOLVE_PASS_COMPACT || ps->nvars != nvars0 || ps->ncons != ncons0 ||
                ps->nnzA != nnz0;
  for (int i = 0; i < lp->m; ++i)
    if (row_live(lp, i) && !row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
  // Against the bounds of the call's start, not the records: the rounded
  // sweep writes into the records the bounds its deleted rows rely on, so
  // such a tightened bound would read as unchanged, keep its candidate mark
  // while fractional, and snap_candidate would round it down onto the
  // integer below, giving the deleted row's bound away.
  check_imp_ints_bounds(pd, orig.lb.data(), orig.ub.data());
  for (int t = 0; t < pd->ip->nint && !changed; ++t)
    changed = pd->ip->ilb[t] != ilb0[t] || pd->ip->iub[t] != iub0[t];
  poststack *stack = &pd->prestate.stack;
  for (int j = 0; j < n; ++j) {
    if (pd->colcnt[j] < 0 || col_nl(lp, j)) continue;
    if (st) st->newbnd[j] = 0;
    if (!is_int(pd, j)) {
      const int r = commit_cont(pd, ps, s, orig, j, bt_flag, st);
      PRESOLVE_TRY(r);
      changed |= r;
      continue;
    }
    if (pd->lb[j] - pd->par.feastol > pd->ub[j]) return PRESOLVE_PASS_INFEASIBLE;
    if (std::fabs(pd->ub[j] - pd->lb[j]) > pd->par.ztol) continue;
    mip_mark_rows_j(pd, j);
    if (!remove_fixe_int(pd, stack, j, ps, 1, "bounds")) return PRESOLVE_PASS_NOMEM;
    changed = 1;
  }
  if (st) st->done = 1;
  return std::min(coef + (changed ? 1 : 0), 2);
}
