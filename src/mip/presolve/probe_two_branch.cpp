// Two-branch lifting while side u of a probe of binary j is in force. In a
// set row of j (at most one literal x or 1 - x is 1; in a class-6 row only
// the big member excludes the others) whose literal of j is 0 on side u,
// j's literal is 1 on the other side, so every other literal there is 0.
//
// Fixing: a binary that side u fixes with its literal 0 in such a row is
// 0 in that literal on both sides, so it is fixed for good; a fixing that
// makes a literal 1 in another set row fixes that row's other members the
// same way.
//
// Lifting: for a member k of such a row its value on the other side is
// known. In another inequality row of k, the slack side u leaves with k
// at that value moves onto j and k: with x_j + x_k <= 1 and the down side,
// 3x_k + 2x5 + x6 <= 5 becomes x_k + 2x5 + x6 - 2x_j <= 3. The row is
// unchanged at (j at the other side, k at its other-side value) and at
// (j = u, k at its other value), tightened by what side u proves at (j =
// u, k at its other-side value), and the fourth point is excluded by the
// set row.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/presolve/row_activity.h"

namespace {

// A class-6 coefficient above this is the big member.
constexpr double kBigCoef = 1.5;
// Set rows of more terms than this are not used for lifting.
constexpr int kMaxSetRowLen = 99;
// New coefficients within (eps, tol2] that shrink are refused.
constexpr double kTol2Floor = 1e-5;
constexpr double kTol2FtolScale = 100.0;
// Ignored changes: below min(kRelChange |a|, kAbsChange).
constexpr double kRelChange = 1e-6;
constexpr double kAbsChange = 1e-4;
// New entries keep this many spare slots in the column-wise copy, and
// stop once the nonzeros grew by kMaxGrowth over the pass's start.
constexpr int kColSpare = 4;
constexpr double kMaxGrowth = 1.25;

bool set_class(int cls) {
  return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R || cls == RCLS_SWITCHK;
}
double orient(const lpdata *lp, int r) {
  return lp->rowclass[r] == RCLS_SETPACK_R || lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
}
// Whether a member with coefficient a has literal 0 when fixed at v.
bool literal_zero(double s, double a, double v) { return s * a > 0 ? v == 0.0 : v == 1.0; }

struct tb_ctx {
  predata *pd;
  presize *ps;
  probe_scratch *s;
  int j, u, liftlvl;
  double eps, tol2, feastol;
  int result = 0;
  int reduced = 0;
  // [m] j's set rows where j's literal is 0 on side u: 1, 2 small j in
  // class 6; the scratch's, zero between calls (marked lists them)
  std::vector<int> &rowmark;
  std::vector<int> &marked;
};

int row_pos(const lpdata *lp, int r, int k) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (ar->indices[p] == k && ar->values[p] != 0.0) return p;
  return -1;
}
void set_col_value(lpdata *lp, int k, int r, double v) {
  const lmat *a = lp->acol;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (a->indices[p] == r && a->values[p] != 0.0) a->values[p] = v;
}

bool ref_binary(const tb_ctx &c, int k) {
  return mipred::is_int(c.pd, k) && probe_saved_lb(c.pd, c.s, k) == 0.0 &&
         probe_saved_ub(c.pd, c.s, k) == 1.0;
}

// Fixes k for good at its side value: the saved bounds on the stack take
// it, so the side's restore leaves k fixed. False when the postsolve
// record failed.
bool fix_for_good(tb_ctx &c, int k) {
  const int p = c.s->stackpos[k];
  const double v = c.pd->lb[k];
  if (p >= 0) {
    probe_saved_bound &b = c.s->stack[p];
    b.lb = b.ub = v, b.ilb = b.iub = static_cast<int>(v);
  }
  return remove_fixe_int(c.pd, &c.pd->prestate.stack, k, c.ps, 0, "probe two-branch") != 0;
}

struct set_entry {
  int row, cls;
  double a;
};

// Fixes l for good, then what that settles in l's set rows (read before
// the fixing, which may reclassify them): a row where l's literal is 1
// has every other literal 0, and those members are fixed for good in
// turn (a class-6 row only through its big member). l is appended to
// s->fixed after the columns it settled. False when a record failed.
bool fix_and_settle(tb_ctx &c, int l) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol, *ar = lp->arow;
  std::vector<set_entry> rows;
  for (int p = a->starts[l]; p < a->starts[l + 1]; ++p) {
    const int e = a->indices[p];
    if (a->values[p] != 0.0 && mipred::row_live(lp, e) && set_class(lp->rowclass[e]))
      rows.push_back({e, lp->rowclass[e], a->values[p]});
  }
  if (!fix_for_good(c, l)) return false;
  const double x = pd->lb[l];
  for (const set_entry &se : rows) {
    const int e = se.row;
    if (!mipred::row_live(lp, e)) continue;
    const bool six = se.cls == RCLS_SWITCHK;
    const double s =
        six ? (lp->rowtype[e] == LPD_ROW_GE ? -1.0 : 1.0) : (se.cls == RCLS_SETPACK ? 1.0 : -1.0);
    if (literal_zero(s, se.a, x)) continue;  // l's literal is 1 there
    lp->rowclass[e] = six ? RCLS_KNAPSACK : RCLS_BIN_UNIT;
    if (six && !(std::fabs(se.a) > kBigCoef)) continue;
    for (int q = ar->starts[e]; q < ar->starts[e + 1]; ++q) {
      const int v = ar->indices[q];
      const double w = ar->values[q];
      if (w == 0.0 || v < 0 || v == c.j || pd->colcnt[v] < 0 || !ref_binary(c, v)) continue;
      if (pd->lb[v] != pd->ub[v] || !literal_zero(s, w, pd->lb[v])) continue;
      if (!fix_and_settle(c, v)) return false;
    }
  }
  c.s->fixed.push_back(l);
  return true;
}

// Marks j's set rows whose literal of j is 0 on side u.
void mark_rows(tb_ctx &c) {
  const lpdata *lp = c.pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[c.j]; p < a->starts[c.j + 1]; ++p) {
    const int r = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !mipred::row_live(lp, r) || !set_class(lp->rowclass[r])) continue;
    const double s = orient(lp, r);
    if ((c.u == 0 && s * v > 0) || (c.u == 1 && s * v < 0)) {
      if (!c.rowmark[r]) c.marked.push_back(r);
      c.rowmark[r] = lp->rowclass[r] == RCLS_SWITCHK && std::fabs(v) == 1.0 ? 2 : 1;
    }
  }
}

// Columns the side fixed with their literal 0 in a marked row: fixed for
// good. False when a postsolve record failed.
bool fix_columns(tb_ctx &c) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (size_t t = 0; t < c.s->stack.size(); ++t) {
    const int l = c.s->stack[t].j;
    if (l == c.j || pd->colcnt[l] < 0 || !ref_binary(c, l) || pd->lb[l] != pd->ub[l]) continue;
    for (int p = a->starts[l]; p < a->starts[l + 1]; ++p) {
      const int w = a->indices[p];
      const double d = a->values[p];
      if (d == 0.0 || c.rowmark[w] <= 0 || !mipred::row_live(lp, w) || !set_class(lp->rowclass[w]))
        continue;
      if (c.rowmark[w] == 2 && !(std::fabs(d) > kBigCoef)) continue;
      if (!literal_zero(orient(lp, w), d, pd->lb[l])) continue;
      if (!fix_and_settle(c, l)) return false;
      c.result = std::max(c.result, 1);
      break;
    }
  }
  return true;
}

int finite_lo(const predata *pd, int k) { return mipred::lo_fin(pd, k) ? 1 : 0; }
int finite_up(const predata *pd, int k) { return mipred::up_fin(pd, k) ? 1 : 0; }

// Removes k's term from row l (both copies, sums, counts). row_left: the
// row keeps what it has left (no term replaces k's), so a row left with one
// term asks for the row checks.
void drop_term(tb_ctx &c, int l, int k, double ak, bool row_left) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  change_el_rb(lp, l, finite_lo(pd, k), finite_up(pd, k), ak, 0.0, pd->lb[k], pd->ub[k]);
  const int pr = row_pos(lp, l, k);
  if (pr >= 0) lp->arow->values[pr] = 0.0;
  set_col_value(lp, k, l, 0.0);
  --pd->colcnt[k];
  if (c.ps) --c.ps->nnzA;
  c.s->followup |= probe_note_drop(lp, pd->colcnt, l, k) &
                   (row_left ? PROBE_FOLLOW_ROWS | PROBE_FOLLOW_COLS : PROBE_FOLLOW_COLS);
  c.reduced = 1;
}

void shift_rhs(predata *pd, int l, double d) {
  pd->rhs[l] += d, pd->lp->row_maxres[l] += d, pd->lp->row_minres[l] += d;
}

// Adds dk to k's and dj to j's coefficient in row l (j inserted when it
// is absent) and drhs to its right-hand side. 0 refused, 1 in place, 2 j
// inserted.
int update_aij_aij2(tb_ctx &c, int k, int l, double dk, double dj, double drhs) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (mipred::struct_nnz(lp, l) < 2) return 0;
  const int pk = row_pos(lp, l, k), pj = row_pos(lp, l, c.j);
  if (pk < 0) return 0;
  const double ak = lp->arow->values[pk];
  const double aj = pj >= 0 ? lp->arow->values[pj] : 0.0;
  auto tiny = [](double d, double a) {
    return std::fabs(d) < std::min(kRelChange * std::fabs(a), kAbsChange);
  };
  if ((pj >= 0 && tiny(dj, aj)) || tiny(dk, ak)) return 0;
  const double nk = ak + dk, nj = aj + dj;
  const lmat *acol = lp->acol;
  if (pj < 0) {
    const bool vanishes = std::fabs(nk) <= c.eps;
    if (acol->maxnnz - acol->starts[acol->nvec] < kColSpare || !(std::fabs(dj) > c.tol2)) return 0;
    if (!vanishes) {
      const lmat *ar = lp->arow;
      const int cls = lp->rowclass[l];
      const bool budget = c.ps && c.s->nnzstart > 0 && c.ps->nnzA < kMaxGrowth * c.s->nnzstart;
      if (ar->maxnnz - ar->starts[ar->nvec] < 1 || !budget || !(std::fabs(nk) > c.tol2) ||
          cls == RCLS_VUB || cls == RCLS_VARBOUND || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE)
        return 0;
    }
    // Room first (moving storage changes no value).
    if (!make_room_row(lp, pd->colcnt, l, 1) ||
        !make_room_col2(lp, pd->colcnt, c.j, 1, kColSpare) || probe_col_free(pd, c.j) < 1)
      return 0;
    if (vanishes) {
      drop_term(c, l, k, ak, false);  // j takes its place
    } else {
      change_el_rb(lp, l, finite_lo(pd, k), finite_up(pd, k), ak, nk, pd->lb[k], pd->ub[k]);
      lp->arow->values[row_pos(lp, l, k)] = nk;
      set_col_value(lp, k, l, nk);
      const int cls = lp->rowclass[l];
      lp->rowclass[l] = cls == RCLS_SWITCHK || cls == RCLS_KNAPSACK ? RCLS_KNAPSACK : RCLS_MIXED;
    }
    if (probe_row_free(pd, l) < 1) return 0;  // cannot happen after make_room_row
    shift_rhs(pd, l, drhs);
    addnew_aij(pd, c.ps, c.j, l, finite_lo(pd, c.j), finite_up(pd, c.j), dj, pd->lb, pd->ub);
    return 2;
  }
  auto in_band = [&](double nv, double ov) {
    return std::fabs(nv) > c.eps && std::fabs(nv) <= c.tol2 && std::fabs(nv) < std::fabs(ov);
  };
  if (in_band(nk, ak) || in_band(nj, aj)) return 0;
  for (const auto &[col, ov, nv] : {std::tuple<int, double, double>{k, ak, nk}, {c.j, aj, nj}}) {
    if (std::fabs(nv) < c.eps) {
      drop_term(c, l, col, ov, true);
      continue;
    }
    change_el_rb(lp, l, finite_lo(pd, col), finite_up(pd, col), ov, nv, pd->lb[col], pd->ub[col]);
    lp->arow->values[row_pos(lp, l, col)] = nv;
    set_col_value(lp, col, l, nv);
  }
  shift_rhs(pd, l, drhs);
  const int cls = lp->rowclass[l];
  if (cls != RCLS_KNAPSACK && cls != RCLS_VARBOUND) lp->rowclass[l] = RCLS_MIXED;
  return 1;
}

// Lifts j into the inequality rows of member k other than r0: f is k's
// value on the other side of j. The largest update result, 0 in test mode
// (where the first lifting found marks j and ends the search).
int scan_col_lift2(tb_ctx &c, int k, int r0, int f) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  int result = 0;
  std::vector<int> &rows = c.s->tbkrows;
  rows.clear();
  const lmat *a = lp->acol;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (a->values[p] != 0.0) rows.push_back(a->indices[p]);
  std::sort(rows.begin(), rows.end());
  for (int l : rows) {
    if (l == r0 || !mipred::row_live(lp, l) || mipred::row_nl(lp, l)) continue;
    const int type = lp->rowtype[l];
    if (type != LPD_ROW_LE && type != LPD_ROW_GE) continue;
    const int pk = row_pos(lp, l, k);
    if (pk < 0) continue;
    const double m = lp->arow->values[pk];
    if (f == 0 ? !(type * m > 0) : !(type * m < 0)) continue;
    if (lp->rowflags[l] & (ROWF_UNSAFE | ROWF_INEXACT)) mipred::refresh_row(pd, l);
    const int nt = lp->row_nnz[l];
    const bool le = type == LPD_ROW_LE;
    if (le ? !(nt == lp->row_nmax[l] + 1 && lp->row_maxres[l] <= c.feastol)
           : !(nt == lp->row_nmin[l] + 1 && lp->row_minres[l] >= -c.feastol))
      continue;
    // k at its other-side value, every other column at side u's bounds.
    double Rp = lp->row_maxres[l] + (m > 0 ? m : 0.0), Rm = lp->row_minres[l] + (m < 0 ? m : 0.0);
    if (f == 1) Rp -= m, Rm -= m;
    double delta;
    if (le && Rp > c.feastol) delta = Rp;
    else if (!le && Rm < -c.feastol) delta = Rm;
    else continue;
    if (!c.liftlvl) {
      if (c.s->jinfo) c.s->jinfo->flags |= PROBE_LIFT_DENIED;
      return 0;
    }
    const double dk = f == 1 ? delta : -delta;
    const double dj = c.u == 1 ? delta : -delta;
    const double drhs = (f == 0 ? -delta : 0.0) + (c.u == 1 ? delta : 0.0);
    result = std::max(result, update_aij_aij2(c, k, l, dk, dj, drhs));
  }
  return result;
}

bool denied(const tb_ctx &c) {
  return !c.liftlvl && c.s->jinfo && (c.s->jinfo->flags & PROBE_LIFT_DENIED);
}

// Lifting over the marked set rows of j.
void lift_members(tb_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  // [n] members already lifted, the scratch's (zero between uses)
  std::vector<char> &seen = c.s->tbseen;
  seen.resize(lp->n, 0);
  std::vector<int> &seenlist = c.s->tbseenlist;
  seenlist.clear();
  std::vector<int> &jrows = c.s->tbjrows;
  jrows.clear();
  const lmat *a = lp->acol;
  for (int p = a->starts[c.j]; p < a->starts[c.j + 1]; ++p)
    if (a->values[p] != 0.0) jrows.push_back(a->indices[p]);
  std::sort(jrows.begin(), jrows.end());
  for (int r : jrows) {
    if (!c.rowmark[r]) continue;
    c.rowmark[r] = 0;
    const int pj = row_pos(lp, r, c.j);
    if (pj < 0 || !mipred::row_live(lp, r) || !set_class(lp->rowclass[r]) ||
        lp->row_nnz[r] > kMaxSetRowLen)
      continue;
    const double aj = lp->arow->values[pj];
    const double s = orient(lp, r);
    if (!((c.u == 0 && s * aj > 0) || (c.u == 1 && s * aj < 0))) continue;
    std::vector<std::pair<int, double>> &members = c.s->tbmembers;
    members.clear();
    const lmat *ar = lp->arow;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (ar->values[q] != 0.0 && ar->indices[q] >= 0)
        members.push_back({ar->indices[q], ar->values[q]});
    for (const auto &[k, b] : members) {
      if (k == c.j || seen[k] || pd->colcnt[k] < 0 || pd->lb[k] == pd->ub[k]) continue;
      if (lp->rowclass[r] == RCLS_SWITCHK && std::fabs(aj) == 1.0 && !(std::fabs(b) > kBigCoef))
        continue;
      seen[k] = 1;
      seenlist.push_back(k);
      const int f = s * b < 0 ? 1 : 0;
      if (scan_col_lift2(c, k, r, f)) {
        if (static_cast<size_t>(k) < c.s->info_n && c.s->info) c.s->info[k].flags &= ~PROBE_DONE;
        c.result = 2;
      }
      if (denied(c)) break;
    }
    if (denied(c)) break;
  }
  for (int k : seenlist) seen[k] = 0;
  seenlist.clear();
}

}  // namespace

int probe_two_branch_lifting(predata *pd, presize *ps, probe_scratch *s, int j, bool up,
                             int *reduced) {
  lpdata *lp = pd->lp;
  tb_ctx c{pd,
           ps,
           s,
           j,
           up ? 1 : 0,
           s->liftlvl,
           pd->par.ztol,
           std::max(kTol2FtolScale * pd->par.feastol, kTol2Floor),
           pd->par.feastol,
           0,
           0,
           s->tbmark,
           s->tbmarked};
  s->tbmark.resize(lp->m, 0);
  s->tbmarked.clear();
  s->stackpos.resize(lp->n, -1);
  for (size_t t = 0; t < s->stack.size(); ++t) s->stackpos[s->stack[t].j] = static_cast<int>(t);
  mark_rows(c);
  int status = 0;
  if (!fix_columns(c)) status = 3;
  else if (!denied(c)) lift_members(c);
  for (const probe_saved_bound &b : s->stack) s->stackpos[b.j] = -1;
  for (int r : s->tbmarked) s->tbmark[r] = 0;
  s->tbmarked.clear();
  if (reduced) *reduced = c.reduced;
  return status ? status : c.result;
}
