// The general column stage of the rounded bound tightening: a column that
// is neither one-sided class has its rows scanned; with inequality rows
// only, the objective's preferred direction lets the bound on the other
// side come to the greatest down limit (or least up limit) of its rows,
// since pushing the column there keeps every row and costs nothing; integer
// columns are rounded outward, continuous ones kept a margin away from the
// other bound. Columns with slack-partnered equality rows go to the
// equality stages, columns with one row locking them in the preferred
// direction to the single-row dominance stage, and the two-row or step
// stage follows.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr int kMaxEqTerms = 100;    // an equality row longer than this is left to the slack stage
constexpr double kLow = -1000;      // new upper bounds stay above it
constexpr double kHigh = 1000;      // new lower bounds stay below it
constexpr double kFar = 1e6;        // and within it on the other side
constexpr double kRoundMax = 1e8;   // integer limits beyond it are not rounded
constexpr double kContGain = 1e-6;  // a continuous upper bound moves by more than this
constexpr double kNone = 1e30;

// Step 1: the rows of j counted; false when the column is left (a
// nonlinear row, or an equality row after a pure equality row).
bool scan_rows(rbt_ctx &c, int j, rbt::col_scan &s) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !row_live(lp, i)) continue;
    if (row_nl(lp, i)) return false;
    const int sense = lp->rowtype[i];
    if (sense == LPD_ROW_EQ) {
      if (s.n_pure_eq > 0) return false;
      s.last_eq = i, s.eq_coef = a;
      if (c.slack_col[i] != 0) {
        ++s.n_slack_eq;
        continue;
      }
      ++s.n_pure_eq, ++s.n_up, ++s.n_dn;
      s.sum_up_terms += lp->row_nnz[i], s.sum_dn_terms += lp->row_nnz[i];
      continue;
    }
    if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) continue;
    if (sense * a > 0) ++s.n_up, s.sum_up_terms += lp->row_nnz[i] - 1, s.last_up = i;
    else ++s.n_dn, s.sum_dn_terms += lp->row_nnz[i] - 1, s.last_dn = i;
  }
  return true;
}

bool unmarked_cont(const predata *pd, int j) { return !rbt::int_or_marked(pd, j); }

// Step 4: the upper bound from D. Pass status.
int upper_from_D(rbt_ctx &c, int j, double D, const rbt::col_scan &s) {
  predata *pd = c.pd;
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j), h = rbt::dir_cost(pd, j);
  const bool integer = is_int(pd, j);
  if (unmarked_cont(pd, j) && h >= 0 && kLow < D && D < ub - c.step_tol) {
    const double gap = std::fabs(lb - D);
    if (c.ztol < gap && gap < (std::fabs(D) + 1) * c.step_tol) D += D < kHigh ? 1.0 : D / 1000;
  }
  if (D > -kNone) D = std::max(lb, D);
  if (integer && kLow < D && D < ub - c.min_gain && D < kRoundMax) {
    double t = std::trunc(D + c.round_tol);
    if (D - c.ztol > t) t += 1;
    D = t;
  }
  const bool in_range = kLow < D && D < ub - c.min_gain && D < kFar;
  if (h >= 0 && in_range) {
    if (integer ? std::trunc(D) < rbt::hi(pd, j) : D < ub - kContGain) rbt::move_ub(c, j, D);
    return 0;
  }
  if (h < 0 && s.n_up == 1 && in_range)
    return c.plain = false, rbt::single_row_upper(c, j, s.last_up, D);
  return 0;
}

// Step 5: the lower bound from U. Pass status.
int lower_from_U(rbt_ctx &c, int j, double U, const rbt::col_scan &s) {
  predata *pd = c.pd;
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j), h = rbt::dir_cost(pd, j);
  const bool integer = is_int(pd, j);
  if (unmarked_cont(pd, j) && h <= 0 && U < kHigh && U > lb + c.step_tol) {
    const double gap = std::fabs(ub - U);
    if (c.ztol < gap && gap < (std::fabs(U) + 1) * c.step_tol)
      U -= U > kLow ? 1.0 : std::fabs(U) / 1000;
  }
  if (U < kNone) U = std::min(ub, U);
  if (integer && U < kNone) {
    double t = std::trunc(U + c.round_tol);
    if (t > U + c.ztol) t -= 1;
    U = t;
  }
  if (h <= 0 && U < kHigh && U > lb + c.min_gain && U > -kFar) {
    if (integer && !(std::trunc(U) > rbt::lo(pd, j))) return 0;
    rbt::move_lb(c, j, U);
    const int r = rbt::remove_if_fixed(c, j, true);
    return r == PRESOLVE_PASS_NOMEM ? r : 0;
  }
  if (h > 0 && s.n_dn == 1 && lb + c.min_gain < U && U < kHigh && U > -kFar)
    return c.plain = false, rbt::single_row_lower(c, j, s.last_dn, U);
  return 0;
}

// Steps 3 to 5 and the two-row or step stage. Pass status.
int dual_bounds(rbt_ctx &c, int j, const rbt::col_scan &s) {
  predata *pd = c.pd;
  const double h = rbt::dir_cost(pd, j);
  const bool want_D = h >= 0 || s.n_up == 1;
  const bool want_U = h <= 0 || s.n_dn == 1;
  const double D = want_D ? rbt::find_max_ub_j(c, j) : kNone;
  const double U = want_U ? rbt::find_min_lb_j(c, j) : -kNone;
  if (want_D) PRESOLVE_TRY(upper_from_D(c, j, D, s));
  if (pd->colcnt[j] < 0) return 0;
  if (want_U) PRESOLVE_TRY(lower_from_U(c, j, U, s));
  if (pd->colcnt[j] < 0) return 0;
  bool ran = false;
  if (is_int(pd, j) && pd->colcnt[j] == 2) {
    c.plain = false;
    PRESOLVE_TRY(rbt::two_row_stage(c, j, &ran));
  }
  if (ran) return 0;
  return rbt::step_stage(c, j, s);
}

// The kind of column j as the stage reads it: integer, marked implied integer.
int kind_of(const predata *pd, int j) {
  return (is_int(pd, j) ? 1 : 0) | (pd->impint && pd->impint[j] ? 2 : 0);
}

// The entry record of row i (coefficient a) of column j as the plain path
// reads it now.
rbt_memo::entry entry_now(const rbt_ctx &c, int j, int i, double a) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  rbt_memo::entry e;
  e.a = a, e.i = i;
  if (a == 0.0) return e;
  e.flags = lp->rowflags[i], e.type = lp->rowtype[i], e.nnz = lp->row_nnz[i];
  e.minres = lp->row_minres[i], e.maxres = lp->row_maxres[i];
  e.nmin = lp->row_nmin[i], e.nmax = lp->row_nmax[i];
  e.slack = c.slack_col[i];
  const int s = e.slack - 1;
  if (s < 0 || s == j) return e;
  e.scnt = pd->colcnt[s], e.sint = is_int(pd, s) ? 1 : 0;
  if (e.scnt != 1 || e.sint) return e;
  e.g = rbt::coef_in_row(pd, i, s);
  e.scost = pd->cost[s], e.slb = pd->lb[s], e.sub = pd->ub[s];
  return e;
}

// Whether row i (coefficient a) of column j reads now as entry x recorded.
[[gnu::always_inline]] inline bool reads_as(const rbt_ctx &c, int j, int i, double a,
                                            const rbt_memo::entry &x) {
  if (x.i != i || !same_bits(x.a, a)) return false;
  if (a == 0.0) return true;
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  if (x.flags != lp->rowflags[i] || x.type != lp->rowtype[i] || x.nnz != lp->row_nnz[i] ||
      x.nmin != lp->row_nmin[i] || x.nmax != lp->row_nmax[i] || x.slack != c.slack_col[i] ||
      !same_bits(x.minres, lp->row_minres[i]) || !same_bits(x.maxres, lp->row_maxres[i]))
    return false;
  const int s = x.slack - 1;
  if (s < 0 || s == j) return true;
  if (x.scnt != pd->colcnt[s] || x.sint != (is_int(pd, s) ? 1 : 0)) return false;
  if (x.scnt != 1 || x.sint) return true;
  return same_bits(x.scost, pd->cost[s]) && same_bits(x.slb, pd->lb[s]) &&
         same_bits(x.sub, pd->ub[s]) && same_bits(x.g, rbt::coef_in_row(pd, i, s));
}

bool same_column(const rbt_memo::col &r, const predata *pd, int j) {
  return r.held && same_bits(r.lb, pd->lb[j]) && same_bits(r.ub, pd->ub[j]) &&
         same_bits(r.lo, rbt::lo(pd, j)) && same_bits(r.hi, rbt::hi(pd, j)) &&
         same_bits(r.cost, pd->cost[j]) && r.cnt == pd->colcnt[j] && r.kind == kind_of(pd, j);
}

// The memo, emptied when what every kept column depends on changed or when
// it outgrew the model. Its tables take their room once: the column table
// for every column the model may come to have (the extra columns included),
// the entries for one full reading of the matrix and some more, which is
// about what a presolve comes to; growing them by doubling would touch
// several times as many fresh pages.
rbt_memo &memo_of(rbt_ctx &c) {
  predata *pd = c.pd;
  rbt_memo &k = pd->rmemo;
  const lpdata *lp = pd->lp;
  if (!same_bits(k.ztol, c.ztol) || !same_bits(k.feastol, c.feastol) ||
      !same_bits(k.inttol, c.inttol) || !same_bits(k.objsign, lp->objsign) ||
      k.ent.size() > 2 * static_cast<size_t>(lp->acol->starts[lp->n]) + 1024) {
    k.cols.clear(), k.ent.clear();
    k.ztol = c.ztol, k.feastol = c.feastol, k.inttol = c.inttol, k.objsign = lp->objsign;
  }
  if (k.cols.size() < static_cast<size_t>(lp->n)) {
    if (k.cols.empty()) {
      const int extra = std::max(lp->ecap - lp->eused, 0);
      k.cols.reserve(static_cast<size_t>(lp->n) + static_cast<size_t>(extra));
      k.ent.reserve(static_cast<size_t>(lp->acol->starts[lp->n]) + 1024);
    }
    k.cols.resize(static_cast<size_t>(lp->n));
  }
  return k;
}

int general_column_run(rbt_ctx &c, int j, bool *next) {
  predata *pd = c.pd;
  *next = false;
  if (is_int(pd, j) && rbt::hi(pd, j) - rbt::lo(pd, j) <= 1) return *next = true, 0;
  rbt::col_scan s;
  if (!scan_rows(c, j, s)) return *next = true, 0;
  const int n_eq = s.n_pure_eq + s.n_slack_eq;
  if (n_eq == 1 && s.n_slack_eq == 1 && pd->lp->row_nnz[s.last_eq] <= kMaxEqTerms &&
      (s.n_up == 0 || s.n_dn == 0))
    return c.plain = false, rbt::eq_row_stage(c, j, s);
  if (s.n_pure_eq == 0 && s.n_slack_eq >= 1) {
    if (pd->lp->objsign > 0) return c.plain = false, rbt::slack_eq_stage(c, j, s);
    return *next = true, 0;
  }
  if (s.n_pure_eq > 0) return *next = true, 0;
  if (s.n_up + s.n_dn == 0) return 0;
  return dual_bounds(c, j, s);
}

}  // namespace

namespace rbt {

// A column whose inputs read as they did when the plain path last left it
// unchanged is left again: nothing the path reads moved, and it writes
// nothing when it changes nothing. Rows with stale sums are refreshed by
// the path, so a column with one is neither kept nor skipped.
int general_column(rbt_ctx &c, int j, bool *next) {
  predata *pd = c.pd;
  const lmat *ac = pd->lp->acol;
  const int beg = ac->starts[j], len = ac->starts[j + 1] - beg;
  rbt_memo &k = memo_of(c);
  rbt_memo::col &r = k.cols[j];
  if (r.len == len && same_column(r, pd, j)) {
    const rbt_memo::entry *e = k.ent.data() + r.at;
    bool same = true;
    for (int q = 0; q < len && same; ++q)
      same = reads_as(c, j, ac->indices[beg + q], ac->values[beg + q], e[q]);
    if (same) return *next = r.next, 0;
  }
  r.held = false;
  bool stale = false;
  for (int q = 0; q < len && !stale; ++q)
    stale = ac->values[beg + q] != 0.0 && (pd->lp->rowflags[ac->indices[beg + q]] & ROWF_UNSAFE);
  const int changed = c.changed, rows_deleted = c.rows_deleted;
  c.changed = c.rows_deleted = 0, c.plain = true;
  const int st = general_column_run(c, j, next);
  const bool kept = st == 0 && c.plain && !stale && !c.changed && !c.rows_deleted;
  c.changed |= changed, c.rows_deleted |= rows_deleted;
  if (!kept) return st;
  rbt_memo::entry *e = memo_room(r, k.ent, len);
  for (int q = 0; q < len; ++q) e[q] = entry_now(c, j, ac->indices[beg + q], ac->values[beg + q]);
  r.lb = pd->lb[j], r.ub = pd->ub[j], r.lo = lo(pd, j), r.hi = hi(pd, j), r.cost = pd->cost[j];
  r.cnt = pd->colcnt[j], r.kind = kind_of(pd, j), r.len = len, r.next = *next, r.held = true;
  return st;
}

}  // namespace rbt
