// The GUB fixing pass of the MIP presolve: the binary-row reductions on
// rows that let at most one (or exactly one) of a set of binary literals be
// 1 and on knapsack rows over the same binaries, run in a fixed order:
//   1. reclassification (on request), rows with nothing to enforce deleted;
//   2. cost dominance inside GUB rows;
//   3. knapsack rows: tightening, fixing and reformulation, switch rows
//      against the GUB rows of their switch;
//   4. binary screening sweeps, with the three-member substitution and the
//      binary doubletons between sweeps;
//   5.-7. four- and three-member GUB equations, binaries in three rows;
//   8.-9. two-member merging and lifting by column probing;
//   10. substitution of GUB equations into rows (unless rows are locked);
//   11. one-GUB columns.
// Every change goes through the presolve kernel, so postsolve can undo it.
// Also here: the two room helpers that give columns spare slots.
#include "mip/presolve/mip_gub_fixing.h"

#include <algorithm>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMaxKnapRepeats = 50;  // gknap_check calls per row in one pass
constexpr int kMaxSweeps = 20;       // binary screening sweeps per pass
constexpr int kMaxEqRounds = 100;    // rounds of the four-member step per pass
constexpr int kFreeSlotsWanted = 1000;  // the room helper grows the storage below this
constexpr int kBinSpare = 3;         // spare slots per binary of the second room helper
constexpr int kMaxPassBit = 1024;    // level bit: maximum pass, no work-ratio stops

// What the steps of one pass share.
struct pass_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *iwork, *dwork;
  int iworklen, dworklen;
  int *rowtag;
  int changed = 0;
  int invariant = 0;  // binaries counted by the last screening sweep for step 7
  int maxpass = 0;    // the level's maximum-pass bit
};

int mark_changed(pass_ctx &c, int r) {
  if (r == 1 || r == 2) c.changed = 1;
  return r;
}

// Integer columns whose bounds met go first: the steps read every live
// entry as a free binary.
int fix_met_columns(pass_ctx &c) {
  predata *pd = c.pd;
  for (int j = 0; j < pd->lp->n; ++j)
    if (pd->colcnt[j] >= 0 && is_int(pd, j) && pd->lb[j] == pd->ub[j]) {
      if (!remove_fixe_int(pd, c.st, j, c.ps, 0, "gub met")) return PRESOLVE_PASS_NOMEM;
      c.changed = 1;
    }
  return 0;
}

int reclassify_rows(pass_ctx &c) {
  lpdata *lp = c.pd->lp;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i)) continue;
    const int cls = reclass_row(c.pd, c.par, c.ps, i);
    if (cls < 0) return cls;
    if (cls == RCLS_REMOVED) c.changed = 1;
  }
  return 0;
}

int knapsack_rows(pass_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int n = lp->n;
  int *list = c.iwork + lp->m + n;
  int *work = c.dwork;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    const int cls = lp->rowclass[i];
    if (cls == RCLS_BIN_1NU) {
      mark_changed(c, knap_check_none(pd, i, c.st, c.par, c.ps, nullptr));
    } else if (cls == RCLS_KNAPSACK) {
      for (int k = 0; k < kMaxKnapRepeats && row_live(lp, i); ++k) {
        const int r = gknap_check(pd, i, c.st, c.par, c.ps, list, work, c.dworklen);
        PRESOLVE_TRY(r);
        if (!mark_changed(c, r)) break;
      }
    } else if (cls == RCLS_SWITCHK) {
      const int r = knap_check_plant(pd, i, c.st, c.par, c.ps, list, c.iworklen - lp->m - n);
      PRESOLVE_TRY(r);
      mark_changed(c, r);
    }
  }
  return 0;
}

// Step 4: screening sweeps with the three-member substitution and the
// binary doubletons between them.
int screening(pass_ctx &c) {
  predata *pd = c.pd;
  const int m = pd->lp->m, n = pd->lp->n;
  int *fixed = c.iwork + m + n;
  const int fixedlen = c.iworklen - m - n;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    gub_screen_out out;
    int r = mip_gub_screen_sweep(pd, c.st, c.par, c.ps, sweep, fixed, fixedlen, c.dwork, n,
                                 c.dwork + n, c.dworklen - n, pd->gubflag, &out);
    PRESOLVE_TRY(r);
    mark_changed(c, r);
    c.invariant = out.invariant;
    if (out.ncand3 > 0) {
      int status = 0;
      const int subs = check_list3(out.ncand3, c.dwork, pd, c.st, c.par, c.ps, c.iwork,
                                   c.iworklen, &status);
      PRESOLVE_TRY(status);
      if (subs > 0) {
        c.changed = 1;
        return 0;
      }
    }
    int d = 0;
    if (!r) {
      PRESOLVE_TRY(d = check_bin_doubletons(pd, c.st, c.par, c.ps, c.iwork, c.iworklen));
      mark_changed(c, d);
    }
    if (!r && !d) return 0;
  }
  return 0;
}

// Steps 5 to 7: the GUB equations.
int gub_equations(pass_ctx &c) {
  predata *pd = c.pd;
  presize *ps = c.ps;
  for (int k = 0; k < kMaxEqRounds; ++k) {
    const int r = check_gub4_eq(pd, c.st, c.par, ps, c.rowtag, c.iwork, c.iworklen, c.dwork,
                                c.dworklen);
    PRESOLVE_TRY(r);
    if (!mark_changed(c, r)) break;
  }
  // The three-member step stops once a round leaves the size where this
  // round or the one before found it. Nothing else changes the model
  // between its rounds, so they share a memo of the quiet visits.
  int saved[2][2] = {{-1, -1}, {-1, -1}};
  gub3_memo memo;
  for (int k = 0; k < kMaxEqRounds; ++k) {
    int *now = saved[k & 1];
    const int *prev = saved[(k + 1) & 1];
    now[0] = ps->nnzA, now[1] = ps->nvars;
    const int r = check_gub3_eq(pd, c.st, c.par, ps, c.rowtag, c.iwork, c.iworklen, c.dwork,
                                c.dworklen, &memo);
    PRESOLVE_TRY(r);
    if (r == 0) break;
    const bool stalled = (ps->nnzA == now[0] && ps->nvars == now[1]) ||
                         (ps->nnzA == prev[0] && ps->nvars == prev[1]);
    if (stalled) break;
    c.changed = 1;
  }
  if (c.invariant > 0) {
    const int r = check_invar_gub3_eq(pd, c.st, c.par, ps, c.rowtag, c.iwork, c.iworklen, c.dwork,
                                      c.dworklen);
    PRESOLVE_TRY(r);
    mark_changed(c, r);
  }
  return 0;
}



int run_steps(pass_ctx &c, int reclassify) {
  predata *pd = c.pd;
  PRESOLVE_TRY(fix_met_columns(c));
  if (reclassify) PRESOLVE_TRY(reclassify_rows(c));
  const int m = pd->lp->m, n = pd->lp->n;
  int r = 0;
  PRESOLVE_TRY(r = mip_gub_cost_dominance(pd, c.st, c.par, c.ps, c.iwork, c.iwork + m + n,
                                          c.iworklen - m - n, c.dwork, c.dworklen));
  mark_changed(c, r);
  PRESOLVE_TRY(knapsack_rows(c));
  PRESOLVE_TRY(screening(c));
  PRESOLVE_TRY(gub_equations(c));
  PRESOLVE_TRY(mark_changed(c, mip_gub_merge_and_lift(pd, c.st, c.par, c.ps, c.iwork, c.dwork,
                                                        c.iworklen, c.dworklen, c.maxpass)));
  if (pd->lp->rowlock == 0) {
    PRESOLVE_TRY(r = mip_gub_subst_eqs(pd, c.st, c.par, c.ps, c.rowtag, c.iwork, c.iworklen));
    mark_changed(c, r);
  }
  PRESOLVE_TRY(r = mip_use_one_gub_cols(pd, c.st, c.par, c.ps, c.rowtag, c.iwork, c.iworklen));
  mark_changed(c, r);
  return 0;
}

}  // namespace

int insert_empty_spaces_acol_list2(predata *pd, int count, const int *list, int *work, int want,
                                   int allbin) {
  lpdata *lp = pd->lp;
  lmat *a = lp->acol;
  const int n = a->nvec;
  std::fill(work, work + n, 0);
  auto spare_of = [&](int j) { return a->starts[j + 1] - a->starts[j] - pd->colcnt[j]; };
  for (int k = 0; k < count; ++k) {
    const int j = list[k] < 0 ? ~list[k] : list[k];
    if (pd->colcnt[j] >= 0 && is_int(pd, j) && spare_of(j) <= want) work[j] = want;
  }
  if (allbin)
    for (int j = 0; j < n; ++j)
      if (pd->colcnt[j] >= 0 && work[j] == 0 && is_int(pd, j) && ilb(pd, j) == 0 && iub(pd, j) == 1)
        work[j] = want;
  const int ok = lmat_insert_emptyspaces_a(a, work);
  std::fill(work, work + n, 0);
  if (!ok) return 0;
  if (a->maxnnz - a->starts[n] >= kFreeSlotsWanted) return 1;
  return lmat_resize_nnz(a, a->maxnnz + n) ? 1 : 0;
}

int insert_empty_spaces_acol_bin(predata *pd, int *work) {
  lmat *a = pd->lp->acol;
  const int n = a->nvec;
  std::fill(work, work + n, 0);
  for (int j = 0; j < n; ++j) {
    if (pd->colcnt[j] < 0 || !is_int(pd, j) || ilb(pd, j) != 0 || iub(pd, j) != 1) continue;
    const int spare = a->starts[j + 1] - a->starts[j] - pd->colcnt[j];
    if (spare < kBinSpare) work[j] = kBinSpare - spare;
  }
  const int ok = lmat_insert_emptyspaces_a(a, work);
  std::fill(work, work + n, 0);
  return ok;
}

int mip_gub_fixing_simple(predata *pd, poststack *st, const prepar *par, presize *ps, int *iwork,
                          int *dwork, int iworklen, int dworklen, int reclassify,
                          int /*knapdone*/, int maxpass) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  if (m == 0 || n == 0 || !pd->colmarks) return 0;
  if (iworklen < 3 * (m + n) + 2 || dworklen < 4 * n + 3 * m + 2) return 0;
  std::vector<int> own_tags;
  int *rowtag = pd->rowtag;
  if (!rowtag) {
    own_tags.assign(m, 0);
    rowtag = own_tags.data();
  }
  pass_ctx c{pd, st, par, ps, iwork, dwork, iworklen, dworklen, rowtag};
  c.maxpass = maxpass;
  const int r = run_steps(c, reclassify);
  pd->gubflag = 0;
  if (presolve_stops(r)) return r;
  return c.changed;
}

int mip_gub_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time /*start*/) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  std::vector<int> iwork(3 * (static_cast<size_t>(m) + n) + 2);
  std::vector<int> dwork(4 * static_cast<size_t>(n) + 3 * static_cast<size_t>(m) + 2);
  // The pass classifies rows its own way; when it changes nothing the
  // classes the other stages read are put back.
  const std::vector<char> classes(lp->rowclass, lp->rowclass + m);
  const int r = mip_gub_fixing_simple(pd, &pd->prestate.stack, &pd->par, ps, iwork.data(),
                                      dwork.data(), static_cast<int>(iwork.size()),
                                      static_cast<int>(dwork.size()), 1, 0,
                                      (o->prelevel & kMaxPassBit) ? 1 : 0);
  if (r == 0) std::copy(classes.begin(), classes.end(), lp->rowclass);
  return r;
}
