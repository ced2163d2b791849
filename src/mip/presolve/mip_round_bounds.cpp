// The rounded bound tightening: one sweep over the columns of the working
// copy. A column whose bounds met goes; a singleton column goes to the
// singleton reduction; a column whose rows all prefer one direction while
// the objective does not prefer the other (column classes 3 and 4) has the
// bound on the far side brought as close as its rows allow whatever the
// other columns do, rows that argument proves redundant go; every other
// column goes to the general column stage. The integer gap stage and a
// sweep over the rows that deletes the redundant ones close the call.
// Bound moves follow the activity bounds at once, so every later test of
// the sweep reads current sums; fixed columns go through the kernel.
#include "mip/presolve/mip_round_bounds.h"

#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kContInf = 1e28;      // a continuous bound at or beyond it is infinite here
constexpr double kLimitInf = 1e30;     // no limit yet
constexpr double kRoundRange = 1e5;    // class-3/4 limits beyond it are not applied
constexpr int kClassUp = 3;            // every row of the column is an up-lock
constexpr int kClassDown = 4;          // every row of the column is a down-lock

bool row_ineq(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_LE || lp->rowtype[i] == LPD_ROW_GE;
}

// Removes one lock of every column of row i, so the counts stay those of
// the live rows while the sweep deletes rows.
void unlock_row(rbt_ctx &c, int i) {
  const lpdata *lp = c.pd->lp;
  const lmat *ar = lp->arow;
  if (!row_ineq(lp, i)) return;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || c.pd->colcnt[k] < 0) continue;
    int &n = a * lp->rowtype[i] > 0 ? c.up_locks[k] : c.dn_locks[k];
    if (n > 0) --n;
  }
}

// Whether row i is redundant (upper: on its L side) with the bounds of the
// records, which are at most as tight as the current ones: the row then
// needs no bound kept.
bool redundant_on_records(const rbt_ctx &c, int i, bool upper) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  double act = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[k] < 0) continue;
    const double v = upper == (a > 0) ? c.ub_rec[k] : c.lb_rec[k];
    if (!(std::fabs(v) < kContInf)) return false;
    act += a * v;
  }
  return upper ? act <= pd->rhs[i] : act >= pd->rhs[i];
}

// Writes into the bound records the bounds at which row i's binding
// activity is attained (upper: the L side, the largest activity); false
// (nothing written) when one of them is infinite. A row redundant on the
// recorded bounds already writes nothing: a bound kept only for it could
// be one that the propagation brought within rounding of a limit, and
// later stages that read such a sliver of a range as fixed lose the row's
// exactness.
bool record_binding(rbt_ctx &c, int i, bool upper) {
  predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[k] < 0) continue;
    if (!(upper == (a > 0) ? rbt::hi_finite(pd, k) : rbt::lo_finite(pd, k))) return false;
  }
  if (!c.lb_rec || redundant_on_records(c, i, upper)) return true;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[k] < 0) continue;
    if (upper == (a > 0)) c.ub_rec[k] = pd->ub[k];
    else c.lb_rec[k] = pd->lb[k];
  }
  return true;
}

// Deletes row i (the singleton columns it leaves are reduced). Kernel status.
int drop_row(rbt_ctx &c, int i, const char *tag) {
  unlock_row(c, i);
  const int r = delete_row2(i, c.pd, c.ps, 1, static_cast<int>(c.list.size()), c.list.data(),
                            nullptr, nullptr, 0, c.lb_rec, c.ub_rec, tag);
  c.changed = c.rows_deleted = 1;
  return r;
}

// The rows a class-3/4 sweep recorded as redundant whatever the other
// columns do (i for a G-side record, ~i for an L-side one): each still
// live inequality whose binding bounds are finite goes. Kernel status.
int drop_recorded(rbt_ctx &c, const std::vector<int> &rows, int tag_no) {
  const char *tag = tag_no == 13 ? "round up" : "round down";
  for (int e : rows) {
    const int i = e < 0 ? ~e : e;
    if (!row_live(c.pd->lp, i) || !row_ineq(c.pd->lp, i)) continue;
    if (!record_binding(c, i, e < 0)) continue;
    PRESOLVE_TRY(drop_row(c, i, tag));
  }
  return 0;
}

// What the row sweep of a class-3 or class-4 column found.
struct one_sided {
  double limit;            // the bound the rows allow
  bool complete = true;    // every row was read
  std::vector<int> rows;   // rows proved redundant
};

// The room of row i for column j with coefficient a (up: raising j), the
// slack partner used where the objective pays for it; false when the row
// stops the sweep.
bool one_sided_row(rbt_ctx &c, int j, int i, double a, bool up, double &budget, one_sided &o) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int sense = lp->rowtype[i];
  if (row_nl(lp, i) || !row_ineq(lp, i) || (up ? sense * a < 0 : sense * a > 0)) return false;
  if (!rbt::fresh_row(pd, i)) return false;
  double g = 0.0;
  const int s = rbt::partner(c, i, j, &g);
  const bool fin = up ? rbt::hi_finite(pd, j) : rbt::lo_finite(pd, j);
  const double own = up ? rbt::hi(pd, j) : rbt::lo(pd, j);
  // a > 0 reads the maximum side when raising (L row), the minimum side when
  // lowering (G row); a < 0 the other one.
  const bool max_side = (a > 0) == up;
  const int nfin = max_side ? lp->row_nmax[i] : lp->row_nmin[i];
  if (lp->row_nnz[i] - 1 != nfin - (fin ? 1 : 0) + 1) return false;
  double r = (max_side ? lp->row_maxres[i] : lp->row_minres[i]) + (fin ? a * own : 0.0);
  bool used = false;
  if (s >= 0) {
    const double q = lp->objsign * a * pd->cost[s] / g;
    const bool pays = up ? budget - q <= 0 : budget - q >= 0;
    const bool room = a > 0 ? a * o.limit < r : a * o.limit <= r;
    if (pays && room) {
      used = true;
      // Loosening the row: an L row wants g * s smaller, a G row larger.
      const bool to_lb = (sense == LPD_ROW_LE) == (g > 0);
      const bool far_fin = to_lb ? pd->lb[s] > -kContInf : pd->ub[s] < kContInf;
      const bool loosen_up = sense == LPD_ROW_LE;  // r grows for an L row
      if (far_fin)
        r += (loosen_up ? 1 : -1) * (pd->ub[s] - pd->lb[s]) * std::fabs(g);
      else
        r = a * own;
      if (up ? q < 0 : q > 0) budget -= q;
    }
  }
  r /= a;
  o.limit = up ? std::min(o.limit, r) : std::max(o.limit, r);
  const double far = up ? rbt::hi(pd, j) : rbt::lo(pd, j);
  if (!used && (up ? far <= r : far >= r)) o.rows.push_back(sense == LPD_ROW_LE ? ~i : i);
  return true;
}

// Steps 8 and 9: the bound of a class-3 column (up) or class-4 column
// (down) on the far side, moved to what its rows allow. Pass status.
int one_sided_column(rbt_ctx &c, int j, bool up) {
  predata *pd = c.pd;
  const lmat *ac = pd->lp->acol;
  double budget = rbt::dir_cost(pd, j);
  one_sided o{up ? kLimitInf : -kLimitInf, true, {}};
  for (int p = ac->starts[j]; p < ac->starts[j + 1] && o.complete; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !row_live(pd->lp, i)) continue;
    o.complete = one_sided_row(c, j, i, a, up, budget, o);
  }
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j);
  double limit = o.limit;
  const bool integer = is_int(pd, j);
  if (up) {
    if (integer && std::fabs(limit) < kRoundRange && limit > lb + c.min_gain) {
      const double t = std::trunc(limit + c.inttol);
      limit = limit < t ? t - 1 : t;
    }
    if (o.complete && limit > lb + c.min_gain && std::fabs(limit) < kRoundRange) {
      rbt::move_lb(c, j, std::min(limit, ub));
      if (!integer && pd->ub[j] - pd->lb[j] <= c.ztol) rbt::move_ub(c, j, pd->lb[j]);
      return rbt::remove_if_fixed(c, j, false) == 3 ? PRESOLVE_PASS_NOMEM : 0;
    }
    return drop_recorded(c, o.rows, 13);
  }
  if (integer && std::fabs(limit) < kRoundRange && limit < ub - c.min_gain) {
    double t = std::trunc(limit + 0.5);
    if (limit > t) t += 1;
    limit = t;
  }
  if (o.complete && ub - c.min_gain > limit && std::fabs(limit) < kRoundRange) {
    rbt::move_ub(c, j, std::max(limit, lb));
    if (!integer && pd->ub[j] - pd->lb[j] <= c.ztol) rbt::move_ub(c, j, pd->lb[j]);
    return rbt::remove_if_fixed(c, j, false) == 3 ? PRESOLVE_PASS_NOMEM : 0;
  }
  if (c.lb_rec) return 0;
  return drop_recorded(c, o.rows, 14);
}

// Step 4: a column whose bounds met goes. 1 removed, 0 not, 3 a push failed.
int drop_fixed(rbt_ctx &c, int j) {
  predata *pd = c.pd;
  if (std::fabs(pd->ub[j] - pd->lb[j]) > c.ztol) return 0;
  poststack *st = &pd->prestate.stack;
  int ok = 1;
  if (is_int(pd, j)) {
    mip_mark_rows_j(pd, j);
    ok = remove_fixe_int(pd, st, j, c.ps, 1, "round fixed");
  } else {
    ok = remove_fixe_cont(pd, st, j, c.ps);
    mip_mark_rows_j(pd, j);
  }
  if (!ok) return PRESOLVE_PASS_NOMEM;
  c.changed = 1;
  if (c.lb_rec) c.lb_rec[j] = pd->lb[j], c.ub_rec[j] = pd->ub[j];
  return 1;
}

// The singleton reduction for column j (step 2 with the kernel's list,
// step 7 without). Kernel status.
int singleton(rbt_ctx &c, int j, bool with_list) {
  predata *pd = c.pd;
  const int r = with_list
                    ? mip_check_singleton_col(pd, &pd->prestate.stack, &pd->par, c.ps, 0, j, 1,
                                              static_cast<int>(c.list.size()), c.list.data(),
                                              c.lb_rec, c.ub_rec)
                    : mip_check_singleton_col(pd, &pd->prestate.stack, &pd->par, c.ps, 0, j, 0, 0,
                                              nullptr, c.lb_rec, c.ub_rec);
  if (r > 0 && r <= 2) c.changed = 1;
  return r;
}

// One column of the sweep (steps 2 to 7). Pass status.
int sweep_column(rbt_ctx &c, int j) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  if (pd->colcnt[j] == 1 && std::fabs(pd->ub[j] - pd->lb[j]) > c.ztol)
    PRESOLVE_TRY(singleton(c, j, true));
  if (pd->colcnt[j] < 0) return 0;
  const int f = drop_fixed(c, j);
  if (f) return f == 1 ? 0 : f;
  if (pd->lb[j] == pd->ub[j] || pd->colcnt[j] < 1 || col_nl(lp, j)) return 0;
  const int cls = lp->colclass ? lp->colclass[j] : 0;
  const double h = rbt::dir_cost(pd, j);
  bool next = false;
  if (cls == kClassUp && h <= 0) {
    PRESOLVE_TRY(one_sided_column(c, j, true));
  } else if (cls == kClassDown && h >= 0) {
    PRESOLVE_TRY(one_sided_column(c, j, false));
  } else if (cls != kClassUp && cls != kClassDown && pd->colcnt[j] > 1) {
    if (is_int(pd, j) && rbt::hi(pd, j) - rbt::lo(pd, j) <= 1) return 0;
    PRESOLVE_TRY(rbt::general_column(c, j, &next));
  }
  if (next || pd->colcnt[j] != 1 || pd->lb[j] == pd->ub[j]) return 0;
  const int r = singleton(c, j, false);
  return presolve_stops(r) ? r : 0;
}

// Step 10: rows the activity bounds prove infeasible end the call; rows
// they prove redundant go when the bounds they rely on are finite.
int row_sweep(rbt_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_EQ ||
        lp->rowtype[i] == LPD_ROW_FREE)
      continue;
    int t = mip_test_infeas_row(lp, i, c.feastol, c.ztol);
    if (t < 0) {
      refresh_row(pd, i);
      t = mip_test_infeas_row(lp, i, c.feastol, c.ztol);
      if (t < 0) return PRESOLVE_PASS_INFEASIBLE;
    }
    if (t <= 0) continue;
    if (!record_binding(c, i, lp->rowtype[i] == LPD_ROW_LE)) continue;
    PRESOLVE_TRY(drop_row(c, i, "round rows"));
  }
  return 0;
}

}  // namespace

namespace rbt {

double lo(const predata *pd, int j) {
  return is_int(pd, j) ? pd->ip->ilb[intpos(pd, j)] : pd->lb[j];
}
double hi(const predata *pd, int j) {
  return is_int(pd, j) ? pd->ip->iub[intpos(pd, j)] : pd->ub[j];
}
bool lo_finite(const predata *pd, int j) {
  return is_int(pd, j) ? pd->ip->ilb[intpos(pd, j)] > LPD_IINF_LO : pd->lb[j] > -kContInf;
}
bool hi_finite(const predata *pd, int j) {
  return is_int(pd, j) ? pd->ip->iub[intpos(pd, j)] < LPD_IINF_UP : pd->ub[j] < kContInf;
}
double dir_cost(const predata *pd, int j) { return pd->lp->objsign * pd->cost[j]; }
bool int_or_marked(const predata *pd, int j) {
  return is_int(pd, j) || (pd->impint && pd->impint[j]);
}

bool fresh_row(predata *pd, int i) {
  if (pd->lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  return !(pd->lp->rowflags[i] & ROWF_UNSAFE);
}

double coef_in_row(const predata *pd, int i, int j) {
  const lmat *ac = pd->lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i) return ac->values[p];
  return 0.0;
}

int partner(const rbt_ctx &c, int i, int j, double *g) {
  const predata *pd = c.pd;
  const int s = c.slack_col[i] - 1;
  if (s < 0 || s == j || pd->colcnt[s] != 1 || is_int(pd, s)) return -1;
  *g = coef_in_row(pd, i, s);
  return *g != 0.0 ? s : -1;
}

void move_lb(rbt_ctx &c, int j, double v) {
  predata *pd = c.pd;
  if (is_int(pd, j)) {
    const int nv = static_cast<int>(v);
    lpdata_update_row_lbound(pd->lp, j, ilb(pd, j), nv);
    ilb(pd, j) = nv;
  } else {
    lpdata_update_row_lp_lbound(pd->lp, j, pd->lb[j], v);
  }
  pd->lb[j] = v;
  c.changed = 1;
}

void move_ub(rbt_ctx &c, int j, double v) {
  predata *pd = c.pd;
  if (is_int(pd, j)) {
    const int nv = static_cast<int>(v);
    lpdata_update_row_ubound(pd->lp, j, iub(pd, j), nv);
    iub(pd, j) = nv;
  } else {
    lpdata_update_row_lp_ubound(pd->lp, j, pd->ub[j], v);
  }
  pd->ub[j] = v;
  c.changed = 1;
}

int remove_if_fixed(rbt_ctx &c, int j, bool mark) {
  predata *pd = c.pd;
  poststack *st = &pd->prestate.stack;
  if (pd->colcnt[j] < 0) return 0;
  if (is_int(pd, j)) {
    if (ilb(pd, j) != iub(pd, j)) return 0;
    pd->lb[j] = pd->ub[j] = ilb(pd, j);
    if (mark) mip_mark_rows_j(pd, j);
    return remove_fixe_int(pd, st, j, c.ps, 1, "round bounds") ? 1 : PRESOLVE_PASS_NOMEM;
  }
  if (std::fabs(pd->ub[j] - pd->lb[j]) > c.ztol) return 0;
  if (!remove_fixe_cont(pd, st, j, c.ps)) return PRESOLVE_PASS_NOMEM;
  mip_mark_rows_j(pd, j);
  return 1;
}

}  // namespace rbt

void set_round_up_dn_array(const predata *pd, int *dn_locks, int *up_locks, int *slack,
                           double ztol) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol, *ar = lp->arow;
  for (int j = 0; j < lp->n; ++j) {
    dn_locks[j] = up_locks[j] = 0;
    if (pd->colcnt[j] < 0 || col_nl(lp, j)) continue;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      const double a = ac->values[p];
      if (a == 0.0 || !row_live(lp, i) || !row_ineq(lp, i)) continue;
      ++(a * lp->rowtype[i] > 0 ? up_locks[j] : dn_locks[j]);
    }
  }
  if (!slack) return;
  for (int i = 0; i < lp->m; ++i) {
    slack[i] = 0;
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    int first = -1;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int k = ar->indices[q];
      if (ar->values[q] == 0.0 || pd->colcnt[k] != 1 || col_nl(lp, k) || is_int(pd, k)) continue;
      if (std::fabs(pd->cost[k]) <= ztol) {
        first = k;
        break;
      }
      if (first < 0) first = k;
    }
    slack[i] = first + 1;
  }
}

int round_bound_tighing(predata *pd, presize *ps, double *lb_rec, double *ub_rec, int backward) {
  const lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  rbt_ctx c{pd, ps, lb_rec, ub_rec, pd->par.ztol, pd->par.feastol, pd->par.inttol, 0, 0, 0, {},
            {}, {}, {}, {}};
  c.min_gain = std::max(c.feastol, 1e-7);
  c.round_tol = std::max(c.inttol, 1e-5);
  c.step_tol = std::max(10 * c.feastol, 1e-5);
  scratch_size(c.dn_locks, n), scratch_size(c.up_locks, n), scratch_size(c.slack_col, m);
  c.marks.assign(n, 0), c.list.assign(static_cast<size_t>(m) + n + 1, 0);
  set_round_up_dn_array(pd, c.dn_locks.data(), c.up_locks.data(), c.slack_col.data(), c.ztol);
  for (int t = 0; t < n; ++t) {
    const int j = backward ? n - 1 - t : t;
    PRESOLVE_TRY(sweep_column(c, j));
  }
  const int gap = rbt::int_gap_stage(c);
  PRESOLVE_TRY(gap);
  c.changed = std::max(c.changed, gap);
  PRESOLVE_TRY(row_sweep(c));
  return std::min(c.changed + c.rows_deleted, 2);
}
