// Row lifting while one side of a probe of integer column j is in force.
// The side's implied bounds tell how much slack a row of the side still
// has; j's coefficient absorbs it (j joins the row when it is not in it),
// so that the row is exactly as before at j's other value and tight on the
// side. x + y <= 4 over binaries with x = 1 implying y = 0 becomes
// x + y + 3x_j <= 4 on the up side of j (the slack 3 moves into j's
// coefficient). A row that the side only satisfies by pushing columns to
// their other bound, and that is redundant at j's other value, is rewritten
// into the short implication row: x_a + x_b - x_j >= 0 whose up side pushes
// x_a to 1 becomes x_a - x_j >= 0. New entries of j are queued and inserted
// together, once both matrix copies have room for all of them. A first call
// for a column only counts the new entries it would want (nlift, rowlift),
// and in test mode (lifting level 0) a change that would be made marks the
// column instead. Every change keeps the rows' feasible points with j
// integral, so no postsolve record is made; the probe sets the touched
// rows' sums up again when it restores the side.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/presolve/row_activity.h"

namespace {

// Slack below this (or the feasibility tolerance) is not lifted.
constexpr double kMinSlack = 1e-5;
// A new entry must change the row by at least max(kMinNewEntry, 100 feastol).
constexpr double kMinNewEntry = 1e-5;
constexpr double kNewEntryFtolScale = 100.0;
// Coefficients beyond this magnitude are not written.
constexpr double kMaxCoef = 1e8;
// A change of an entry below min(kRelChange |t|, kAbsChange) is ignored.
constexpr double kRelChange = 1e-6;
constexpr double kAbsChange = 1e-4;
// Queued new entries per call at most.
constexpr int kQueueCap = 100;
// nlift keeps at most this (1 + the entries still wanted).
constexpr int kMaxNlift = 126;
constexpr int kWantCap = 125;
// Rows of at most this many terms are set up again before their slack is read.
constexpr int kRecomputeLen = 20;
// Pushed columns of the rewrite need saved bounds below kMaxSavedBound
// and a saved range below kMaxPushRange.
constexpr double kMaxSavedBound = 1e30;
constexpr double kMaxPushRange = 1e6;
// The continuous form of the rewrite widens j's coefficient by this factor.
constexpr double kContWiden = 1.01;
// Bounds beyond this magnitude count as infinite.
constexpr double kFiniteBound = 1e28;

bool in(int cls, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), cls) != set.end();
}

// Rows that lifting of a non-binary column leaves alone, and that every
// lifting examines as they are.
bool plain_class(int cls) {
  return in(cls, {RCLS_BIN_UNIT, RCLS_KNAPSACK, RCLS_SETPACK, RCLS_COVER, RCLS_SWITCHK, RCLS_VUB,
                  RCLS_SETPACK_R, RCLS_VUB_EXACT, RCLS_COVER_R, RCLS_SWITCHK_R, RCLS_VUB_LOOSE});
}
// Variable-bound rows: never lifted.
bool vub_class(int cls) {
  return in(cls, {RCLS_VUB, RCLS_VARBOUND, RCLS_VUB_EXACT, RCLS_VUB_LOOSE});
}

struct lift_ctx {
  predata *pd;
  presize *ps;
  probe_scratch *s;
  int j, lo, hi;
  bool up;           // up side [lo + 1, hi] in force, else [lo, hi - 1]
  int liftlvl;       // 0 test mode
  probe_col_info *info;
  bool counting;     // first call for the column: new entries are only counted
  int count = 0;     // new entries counted
  std::vector<probe_lift_entry> queue;
  double eps, S;
};

double saved_lb(const lift_ctx &c, int k) { return probe_saved_lb(c.pd, c.s, k); }
double saved_ub(const lift_ctx &c, int k) { return probe_saved_ub(c.pd, c.s, k); }

int row_pos(const lpdata *lp, int r, int k) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (ar->indices[p] == k && ar->values[p] != 0.0) return p;
  return -1;
}
int col_pos(const lpdata *lp, int k, int r) {
  const lmat *a = lp->acol;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (a->indices[p] == r && a->values[p] != 0.0) return p;
  return -1;
}

bool active_entry(const predata *pd, int k, double v) {
  return v != 0.0 && k >= 0 && pd->colcnt[k] >= 0;
}

void set_value(lpdata *lp, int r, int k, double v) {
  const int pr = row_pos(lp, r, k), pc = col_pos(lp, k, r);
  if (pr >= 0) lp->arow->values[pr] = v;
  if (pc >= 0) lp->acol->values[pc] = v;
}

void shift_rhs(predata *pd, int r, double rho) {
  pd->rhs[r] += rho;
  pd->lp->row_minres[r] += rho, pd->lp->row_maxres[r] += rho;
}

void mark_denied(lift_ctx &c) { c.info->flags |= PROBE_LIFT_DENIED; }

// Change of j's coefficient in row r by delta and of its right-hand side
// by rho; a new entry when j is not in r (counted, queued or, in test
// mode, only marked). 1 the coefficient changed, 2 the entry left the
// row, -2 a new entry was counted, 0 otherwise.
int update_aij(lift_ctx &c, int r, double delta, double rho) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (mipred::struct_nnz(lp, r) < 2) return 0;
  const int cls = lp->rowclass[r];
  const int pr = row_pos(lp, r, c.j);
  if (pr >= 0) {
    const double t = lp->arow->values[pr], nt = t + delta;
    if (in(cls, {RCLS_SETPACK, RCLS_COVER, RCLS_SETPACK_R, RCLS_COVER_R}) ||
        (cls == RCLS_VARBOUND && rho != 0.0) || std::fabs(nt) > kMaxCoef)
      return 0;
    if (!c.liftlvl) return mark_denied(c), 0;
    if (std::fabs(delta) < std::min(kRelChange * std::fabs(t), kAbsChange)) return 0;
    const int lf = mipred::lo_fin(pd, c.j), uf = mipred::up_fin(pd, c.j);
    int result = 1;
    if (std::fabs(nt) < c.eps) {
      remove_el_rb(lp, r, lf, uf, t, pd->lb[c.j], pd->ub[c.j]);
      set_value(lp, r, c.j, 0.0);
      --pd->colcnt[c.j];
      if (c.ps) --c.ps->nnzA;
      c.s->followup |= probe_note_drop(lp, pd->colcnt, r, c.j);
      result = 2;
    } else {
      change_el_rb(lp, r, lf, uf, t, nt, pd->lb[c.j], pd->ub[c.j]);
      set_value(lp, r, c.j, nt);
    }
    shift_rhs(pd, r, rho);
    if (cls != RCLS_KNAPSACK && cls != RCLS_VARBOUND) lp->rowclass[r] = RCLS_MIXED;
    return result;
  }
  if (vub_class(cls)) return 0;
  const double h = std::max(kMinNewEntry, kNewEntryFtolScale * pd->par.feastol);
  if (!(std::fabs(delta) >= h && std::fabs(delta) <= kMaxCoef)) return 0;
  if (!c.liftlvl) mark_denied(c);
  if (c.counting) return ++c.count, -2;
  if (c.liftlvl) c.queue.push_back({c.j, r, delta, rho});
  return 0;
}

// The row class after j joined it with coefficient a (right-hand side
// moved by rho).
int class_after_insert(const lift_ctx &c, int cls, double a, double rho) {
  if ((cls == RCLS_BIN_UNIT || cls == RCLS_PRECEDENCE) && std::fabs(a) == 1.0) return cls;
  if (cls == RCLS_COVER && a == 1.0 && rho == 0.0) return cls;
  if (cls == RCLS_COVER_R && a == -1.0 && rho == 0.0) return cls;
  if (cls == RCLS_SWITCHK && c.lo == 0 && c.hi == 1) return RCLS_KNAPSACK;
  if (cls == RCLS_KNAPSACK || cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) return cls;
  return RCLS_MIXED;
}

int free_slots(const lmat *a) { return a->maxnnz - a->starts[a->nvec]; }

// Inserts the queued entries of j into both copies: all or none. Room is
// made first (moving storage changes no value); without a free slot for
// every entry nothing is inserted.
bool addnew_aij_list(lift_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int q = static_cast<int>(c.queue.size()), e = c.j;
  if (free_slots(lp->acol) < q || free_slots(lp->arow) < q) return false;
  if (!make_room_col2(lp, pd->colcnt, e, q, q)) return false;
  for (const probe_lift_entry &x : c.queue)
    if (!make_room_row(lp, pd->colcnt, x.row, 1) || probe_row_free(pd, x.row) < 1) return false;
  if (probe_col_free(pd, e) < q) return false;
  const int lf = mipred::lo_fin(pd, e), uf = mipred::up_fin(pd, e);
  for (const probe_lift_entry &x : c.queue) {
    shift_rhs(pd, x.row, x.rho);
    addnew_aij(pd, c.ps, e, x.row, lf, uf, x.coef, pd->lb, pd->ub);
    const int cls = lp->rowclass[x.row];
    if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) lp->rowflags[x.row] |= ROWF_GUB_GAINED;
    lp->rowclass[x.row] = static_cast<char>(class_after_insert(c, cls, x.coef, x.rho));
  }
  return true;
}

// Whether the row cannot be violated at j's other value (lo on the up
// side, hi on the down side) under the bounds before the probe.
bool redundant_at_other(const lift_ctx &c, int r, double *aj) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const bool ge = lp->rowtype[r] == LPD_ROW_GE;
  const double ref = c.up ? c.lo : c.hi;
  double act = 0.0;
  *aj = 0.0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (!active_entry(pd, k, v)) continue;
    if (k == c.j) {
      *aj = v, act += v * ref;
      continue;
    }
    const double b = (v > 0) == ge ? saved_lb(c, k) : saved_ub(c, k);
    if (!(std::fabs(b) < kFiniteBound)) return false;
    act += v * b;
  }
  return ge ? pd->rhs[r] - act <= c.eps : act - pd->rhs[r] <= c.eps;
}

struct pushed_col {
  int k;
  double a;       // coefficient in the row
  double to;      // the saved bound the side pushed it to
  double range;   // saved range
  bool up;        // pushed to its upper bound
};

// The redundancy rewrite of row r (an inequality that j's other value
// makes redundant and that the side satisfies only by pushing columns to
// their other bound). True when the row was rewritten.
bool redundancy_rewrite(lift_ctx &c, int r) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const bool ge = lp->rowtype[r] == LPD_ROW_GE;
  const int nt = lp->row_nnz[r];
  if (c.hi - c.lo != 1) return false;
  if (ge ? !(nt == lp->row_nmin[r] + 1 && lp->row_minres[r] <= c.eps)
         : !(nt == lp->row_nmax[r] + 1 && lp->row_maxres[r] >= -c.eps))
    return false;
  double aj = 0.0;
  if (!redundant_at_other(c, r, &aj) || aj == 0.0) return false;
  std::vector<int> untouched;
  std::vector<pushed_col> pushed;
  const lmat *ar = lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (!active_entry(pd, k, v) || k == c.j) continue;
    const double sl = saved_lb(c, k), su = saved_ub(c, k);
    const bool low_side = (v > 0) == ge;  // the bound that can violate the row
    if (low_side ? pd->lb[k] == sl : pd->ub[k] == su) {
      untouched.push_back(k);
      continue;
    }
    const bool to_up = low_side;
    const bool all_way =
        to_up ? std::fabs(pd->lb[k] - su) <= c.eps : std::fabs(pd->ub[k] - sl) <= c.eps;
    if (!all_way || !(std::fabs(sl) < kMaxSavedBound && std::fabs(su) < kMaxSavedBound) ||
        !(su - sl < kMaxPushRange))
      return false;
    pushed.push_back({k, v, to_up ? su : sl, su - sl, to_up});
  }
  if (untouched.empty() || pushed.empty()) return false;
  for (int k : untouched) {
    set_value(lp, r, k, 0.0);
    --lp->row_nnz[r], --pd->colcnt[k];
    if (c.ps) --c.ps->nnzA;
  }
  const bool all_int = std::all_of(pushed.begin(), pushed.end(),
                                   [&](const pushed_col &x) { return mipred::is_int(pd, x.k); });
  double R = 0.0, P = 0.0;
  if (all_int) {
    for (pushed_col &x : pushed) {
      x.a = (x.up == ge) ? 1.0 : -1.0;
      set_value(lp, r, x.k, x.a);
      R += x.range, P += x.a * x.to;
    }
  } else {
    for (const pushed_col &x : pushed) R += std::fabs(x.a) * x.range, P += x.a * x.to;
    R *= kContWiden;
  }
  // G up: -R, P - hi R; G down: R, P + lo R; L up: R, P + hi R; L down: -R, P - lo R.
  const double coef = (ge == c.up) ? -R : R;
  const double rhs = c.up ? (ge ? P - c.hi * R : P + c.hi * R) : (ge ? P + c.lo * R : P - c.lo * R);
  set_value(lp, r, c.j, coef);
  pd->rhs[r] = rhs;
  if (all_int) {
    int unit = 0;
    for (const pushed_col &x : pushed) unit += saved_lb(c, x.k) == 0.0 && saved_ub(c, x.k) == 1.0;
    int cls = RCLS_INT_GEN;
    if (c.lo == 0 && c.hi == 1 && mipred::struct_nnz(lp, r) == unit + 1) {
      cls = RCLS_KNAPSACK;
      if (std::fabs(coef) == 1.0) {
        double pos = coef > 0 ? coef : 0.0, neg = coef < 0 ? coef : 0.0;
        for (const pushed_col &x : pushed) (x.a > 0 ? pos : neg) += x.a;
        if (ge && pos - rhs == 1.0) cls = RCLS_SETPACK_R;
        if (!ge && rhs - neg == 1.0) cls = RCLS_SETPACK;
      }
    }
    lp->rowclass[r] = static_cast<char>(cls);
  } else {
    lp->rowclass[r] = RCLS_MIXED;
  }
  mipred::refresh_row(pd, r);
  return true;
}

// Whether the side moved a bound of a continuous column of row r. Such
// bounds come from the side's propagation with a safety margin and from
// cost arguments, so a slack read from them is not exact enough to lift.
bool moved_continuous(const lift_ctx &c, int r) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    if (!active_entry(pd, k, ar->values[p]) || mipred::is_int(pd, k)) continue;
    if (pd->lb[k] != saved_lb(c, k) || pd->ub[k] != saved_ub(c, k)) return true;
  }
  return false;
}

bool sums_inexact(const lpdata *lp, int r) {
  return (lp->rowflags[r] & (ROWF_UNSAFE | ROWF_INEXACT)) || lp->row_nnz[r] <= kRecomputeLen;
}

// Row lifting of one row of the side. -2 a new entry was counted; 0
// nothing changed (a queued entry counts as nothing); 1 j's coefficient
// changed; 2 j left the row or the row was rewritten.
int check_lift_row(lift_ctx &c, int r) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int cls = lp->rowclass[r];
  const int type = lp->rowtype[r];
  if (!mipred::row_live(lp, r) || mipred::row_nl(lp, r) ||
      (type != LPD_ROW_LE && type != LPD_ROW_GE))
    return 0;
  if (plain_class(cls) && !(c.lo == 0 && c.hi == 1)) return 0;
  if (lp->rowflags[r] & ROWF_UNSAFE) mipred::refresh_row(pd, r);
  const bool ge = type == LPD_ROW_GE;
  auto slack_ok = [&] {
    const int nt = lp->row_nnz[r];
    return ge ? lp->row_minres[r] < -c.S && lp->row_nmin[r] == nt - 1
              : lp->row_maxres[r] > c.S && lp->row_nmax[r] == nt - 1;
  };
  if (slack_ok() && sums_inexact(lp, r)) mipred::refresh_row(pd, r);
  const size_t q0 = c.queue.size();
  int result = redundancy_rewrite(c, r) ? 2 : 0;
  const bool attempted = slack_ok() && !moved_continuous(c, r);
  if (attempted) {
    const double d = c.hi - c.lo;
    const double slack = ge ? lp->row_minres[r] : lp->row_maxres[r];
    const double delta = (c.up ? slack : -slack) / d;
    const int u = update_aij(c, r, delta, delta * (c.up ? c.lo : c.hi));
    if (u < 0) return u;
    result = std::max(result, u);
  }
  if (result || !(c.lo == 0 && c.hi == 1)) return result;
  if (c.queue.size() == q0 && probe_gub_substitution(pd, c.ps, c.s, c.j, c.up, r)) return 1;
  if (attempted && probe_gub_merge(pd, c.ps, c.s, c.j, r)) {
    c.queue.resize(q0);  // the deleted row takes no entry
    return 1;
  }
  return 0;
}

void clamp_nlift(probe_col_info *info, int v) {
  info->nlift = static_cast<signed char>(std::clamp(v, 1, kMaxNlift));
}

}  // namespace

int probe_row_free(const predata *pd, int r) {
  const lmat *a = pd->lp->arow;
  int f = 0;
  for (int p = a->starts[r]; p < a->starts[r + 1]; ++p)
    f += a->values[p] == 0.0 || a->indices[p] < 0 || pd->colcnt[a->indices[p]] < 0;
  return f;
}
int probe_col_free(const predata *pd, int c) {
  const lmat *a = pd->lp->acol;
  int f = 0;
  for (int p = a->starts[c]; p < a->starts[c + 1]; ++p)
    f += a->values[p] == 0.0 || !mipred::row_live(pd->lp, a->indices[p]);
  return f;
}

int probe_row_lifting(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int hi,
                      bool up_side) {
  probe_col_info *info = s->jinfo;
  if (!info || (info->nlift && 2 * s->liftroom < info->nlift - 1)) return 0;
  lift_ctx c{pd, ps, s, j, lo, hi, up_side, s->liftlvl, info, info->nlift == 0, 0, {},
             pd->par.ztol, std::max(kMinSlack, pd->par.feastol)};
  s->stackpos.resize(pd->lp->n, -1);
  for (size_t t = 0; t < s->stack.size(); ++t) s->stackpos[s->stack[t].j] = static_cast<int>(t);
  const lpdata *lp = pd->lp;
  short *rowlift = s->rowlift;
  int result = 0;
  // Nothing below adds a row to the side's touched list.
  for (int r : s->rowq) {
    if (!mipred::row_live(lp, r) || (lp->rowflags[r] & ROWF_SCLINK) || vub_class(lp->rowclass[r]))
      continue;
    const int nt0 = lp->row_nnz[r];
    const int J = check_lift_row(c, r);
    if (static_cast<int>(c.queue.size()) > kQueueCap) c.queue.pop_back();
    if (rowlift && r < s->rowlift_n) {
      if (J != 0 && !mipred::row_live(lp, r)) rowlift[r] = 0;
      else if (J < 0 && rowlift[r] < SHRT_MAX) ++rowlift[r];
      else if (rowlift[r] > 0 && lp->row_nnz[r] > nt0) --rowlift[r];
    }
    result = std::max(result, J);
    if (!c.counting && !c.liftlvl && (info->flags & PROBE_LIFT_DENIED)) break;
  }
  for (const probe_saved_bound &b : s->stack) s->stackpos[b.j] = -1;
  if (c.counting)
    info->nlift = static_cast<signed char>(c.count >= kWantCap ? kMaxNlift : c.count + 1);
  const int q = static_cast<int>(c.queue.size());
  if (q) {
    const lmat *a = lp->acol;
    const int G = a->starts[j + 1] - a->starts[j] - pd->colcnt[j] - s->liftroom;
    const int allowed = G < 0 ? s->liftroom : s->liftroom + G;
    if (q > allowed || !addnew_aij_list(c)) {
      clamp_nlift(info, q + 1);
      return result;
    }
    clamp_nlift(info, info->nlift - q);
    if (rowlift)
      for (const probe_lift_entry &x : c.queue)
        if (x.row < s->rowlift_n && rowlift[x.row] > 0) --rowlift[x.row];
    return 2;
  }
  if (c.liftlvl) info->nlift = 1;
  return result;
}
