// The stages of the MIP presolve after the "ini" row. Each sweep runs the
// stages whose level bit is set, reports every stage that changed the model
// as a row of the size table (whose time test may end the presolve), and
// sweeps again while something changed. The stages of a sweep are the rows
// of one table (kSweep) in the pass loop's order; a pass status outside
// 0 .. 2 ends the loop through PRESOLVE_TRY. The stages of the neighbouring
// subsystems that are not part of this library yet answer "nothing
// changed" by their absence here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_round_bounds.h"
#include "mip/presolve/mip_sc_bounds.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_pre_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/data/lpdata_tighten.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_bound_drivers.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_cont_bounds.h"
#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_dual_fixing.h"
#include "mip/presolve/mip_gub_fixing.h"
#include "mip/presolve/gub/gub_cgraph.h"
#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/gub/gub_tightning.h"
#include "mip/presolve/mip_onebin_rows.h"
#include "mip/presolve/mip_pass_wrappers.h"
#include "mip/presolve/mip_row_pass.h"
#include "mip/presolve/mip_semibin.h"
#include "mip/presolve/mip_simple_redu.h"
#include "mip/presolve/mip_slack_cols.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"
#include "simplex/poll.h"

namespace {

constexpr int kBitSimple = 2;   // simple reductions
constexpr int kBitRowAgg = 256;  // row aggregation: the second pass round
constexpr int kSmallChange = 10;  // rows or columns a stage removes for a change that is not small
constexpr int kMaxStalledSweeps = 20;  // sweeps in a row removing no row or column, without bit 1024
constexpr int kBitMaxPasses = 1024;
constexpr int kBitCoef = 8;          // bound and coefficient stages
constexpr int kMaxBoundRounds = 10;  // inner rounds of the integer bound sweep
constexpr int kBitProbing = 4;
constexpr int kBitDualInfo = 64;  // the slack round
constexpr int kBitElim = 16;      // the eliminator
constexpr int kBitDual = 32;      // dual reductions
constexpr int kBitBinRows = 128;  // binary-row reductions (GUB fixing)
constexpr int kMaxElimRuns = 4;   // eliminator runs a call has made for the mid-sweep run
constexpr int kElimBoundRounds = 4;  // bound rounds since the last eliminator run for the early run
constexpr int kElimTwoTermShare = 10;   // rows per two-term equality for the early run
constexpr int kMaxOnlyNewRounding = 3;  // rounded tightenings after the cheap bound step

}  // namespace

int mip_class_stage(predata *pd, presize *ps, std::vector<int> &colwork) {
  const int before = ps->nvars;
  // Rows whose sums a reduction left stale are recomputed here, against the
  // working right-hand sides: the classification would otherwise rebuild
  // them from the loaded model's right-hand sides, which no longer hold
  // once fixed or substituted columns have moved into them, and a forcing
  // or redundancy verdict taken on such sums is wrong.
  lpdata *lp = pd->lp;
  for (int i = 0; i < lp->m; ++i)
    if (mipred::row_live(lp, i) && !mipred::row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE))
      mipred::refresh_row(pd, i);
  int status = 0;
  if (mip_rowclass(pd, &pd->prestate.stack, &pd->par, ps, colwork.data(), nullptr, &status))
    return PRESOLVE_PASS_NOMEM;
  if (status < 0) return PRESOLVE_PASS_INFEASIBLE;
  mip_refresh_sclist(pd);
  return ps->nvars != before ? 1 : 0;
}

int mip_bound_stage(predata *pd, presize *ps, std::vector<double> &work, bt_state *bt) {
  int bt_flag = 0;
  return bound_tighing(pd, ps, 0, work, &bt_flag, bt);
}

namespace {

// The eliminator: columns substituted out through equality rows within the
// fill-in limit (reduced for models with nonlinear data). A continuous
// column bounded by a variable upper bound row is substituted only through
// a row of two entries: through a longer one (a flow balance) its other
// rows, the bound row among them, take in the whole row, and on khb05250
// the model grew from 2,598 to 4,827 entries, two rows of more than 1,100,
// the bound after the root cuts fell from 106.80M to 106.02M and the tree
// grew from 3 nodes to 5; no other miplib3 model's presolved size or node
// count moves but egout's (two rows and two columns more left, no nodes
// either way).
// Its own time verdict gives 4 or 5, an infeasible substitution -1. Pass
// status.
constexpr int kElimAllowVub = 0;
int elim_stage(predata *pd, presize *ps, int few_ints, int mode) {
  lpdata *lp = pd->lp;
  const BandBPam *bb = ps->model ? ps->model->BandBPam_ : nullptr;
  int fill = bb ? bb->mip_pre_elim_fill : 100;
  if (lp->is_nonlinear && fill > 100) fill = (fill - 100) / 10 + 100;
  int infeasible = 0, timestat = 0;
  const int r = mip_eliminator(pd, lp, pd->ip, pd->lb, pd->ub, pd->cost, pd->rhs, pd->colcnt,
                               nullptr, nullptr, &pd->par, &pd->prestate, ps, nullptr, pd->impint,
                               kElimAllowVub, mode, 0, fill, &infeasible, few_ints, &timestat);
  if (timestat) return timestat < 0 ? PRESOLVE_PASS_INTERRUPT : PRESOLVE_PASS_TIMELIMIT;
  if (infeasible) return PRESOLVE_PASS_INFEASIBLE;
  if (r == 3) return PRESOLVE_PASS_NOMEM;
  return r > 0 ? 1 : 0;
}

// An integer column whose whole range lies at or beyond 1e8 in magnitude
// is continuous for the presolve: it leaves the integer list (the last
// integer takes its place). The sums of its rows are refreshed.
void make_continuous(predata *pd, presize *ps, int j) {
  ipdata *ip = pd->ip;
  const int k = ip->intmap[j], last = ip->nint - 1;
  const int jl = ip->intlist[last];
  ip->intlist[k] = jl, ip->ilb[k] = ip->ilb[last], ip->iub[k] = ip->iub[last];
  ip->intmap[jl] = k;
  ip->intmap[j] = -1;
  --ip->nint, --ps->nint;
  if (pd->isbin && pd->isbin[j]) pd->isbin[j] = 0, --ps->nbin;
  const lmat *a = pd->lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->values[p] != 0.0 && mipred::row_live(pd->lp, a->indices[p]))
      mipred::refresh_row(pd, a->indices[p]);
}

// A cost so large that its column can only sit at its cheap bound: fixed
// there when that bound is 0, the model unbounded when it is infinite.
// 1 fixed, 0 left, -2 unbounded, 3 a push failed.
int infinite_cost(predata *pd, presize *ps, int j) {
  const double c = pd->lp->objsign * pd->cost[j];
  if (!(std::fabs(c) * 1e-8 >= PRESOLVE_INF)) return 0;
  const bool up = c < 0;  // the objective falls as the column rises
  const bool fin = up ? mipred::up_fin(pd, j) : mipred::lo_fin(pd, j);
  if (!fin) return PRESOLVE_PASS_UNBOUNDED;
  if ((up ? pd->ub[j] : pd->lb[j]) != 0.0) return 0;
  if (up)
    mipred::set_lb(pd, j, 0.0);
  else
    mipred::set_ub(pd, j, 0.0);
  mip_mark_rows_j(pd, j);
  poststack *st = &pd->prestate.stack;
  const int ok = mipred::is_int(pd, j) ? remove_fixe_int(pd, st, j, ps, 1, "cost")
                                       : remove_fixe_cont(pd, st, j, ps);
  return ok ? 1 : PRESOLVE_PASS_NOMEM;
}

// Removes column j whose bounds lie within the zero tolerance, at its
// lower bound. 1 done, 3 a push failed.
int fix_at_lower(predata *pd, presize *ps, int j) {
  poststack *st = &pd->prestate.stack;
  if (pd->ub[j] != pd->lb[j]) mipred::set_ub(pd, j, pd->lb[j]);
  const int ok = mipred::is_int(pd, j) ? remove_fixe_int(pd, st, j, ps, 1, "setup")
                                       : remove_fixe_cont(pd, st, j, ps);
  return ok ? 1 : PRESOLVE_PASS_NOMEM;
}

// The column set-up of the first call: columns whose bounds meet are
// removed, columns of huge integer range turn continuous, columns of
// infinite cost go to their cheap bound. Pass status.
int column_setup(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 0 || mipred::col_nl(lp, j)) continue;
    if (pd->lb[j] > pd->ub[j] + pd->par.feastol) return PRESOLVE_PASS_INFEASIBLE;
    if (pd->ub[j] - pd->lb[j] < pd->par.ztol) {
      PRESOLVE_TRY(fix_at_lower(pd, ps, j));
      changed = 1;
      continue;
    }
    if (mipred::is_int(pd, j) && (pd->lb[j] >= 1e8 || pd->ub[j] <= -1e8)) {
      make_continuous(pd, ps, j);
      changed = 1;
    }
    const int r = infinite_cost(pd, ps, j);
    PRESOLVE_TRY(r);
    changed |= r;
  }
  return changed;
}

// Whether the semi-binary stage may pay: at least one row of class 12 for
// every ten integer columns.
bool semibin_worth(const predata *pd) {
  const lpdata *lp = pd->lp;
  int n12 = 0;
  for (int i = 0; i < lp->m; ++i)
    n12 += mipred::row_live(lp, i) && static_cast<unsigned char>(lp->rowclass[i]) == RCLS_VARBOUND;
  return 10 * n12 >= pd->ip->nint;
}

// The semi-binary stage, reported under tag. Pass status.
int semibin_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                  const char *tag) {
  const int r = mip_dup_check_semibin_cols(pd, ps);
  if (r <= 0 || r > 2) return r;
  const int v = print_newsize(pd, ps, tag, 2, start, o->print_flag, o->time_limit);
  return v ? v : 1;
}

// The one-binary-row stage, reported as "sob2". Pass status.
int onebin_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start) {
  const int r = mip_dup_check_onebin_rows(pd, ps);
  if (r <= 0 || r > 2) return r;
  remove_zeros_a(pd->lp, pd->colcnt, 1, "sob2");
  const int v = print_newsize(pd, ps, "sob2", 2, start, o->print_flag, o->time_limit);
  return v ? v : 1;
}

// Whether some present column's bounds cross: the lattice alignment of the
// implied-integer scan moves both bounds of a column to the values its
// equality allows, and none may be left.
bool crossed_bounds(const predata *pd) {
  for (int j = 0; j < pd->lp->n; ++j)
    if (pd->colcnt[j] >= 0 && pd->lb[j] > pd->ub[j] + pd->par.feastol) return true;
  return false;
}

}  // namespace

namespace {

// What the stages of one mip_pre_loop call share.
struct sweep_ctx {
  predata *pd;
  presize *ps;
  const mip_pre_opts *o;
  lt_time start;
  bt_state *bt;
  std::vector<int> colwork;    // classification work (room for slack columns)
  std::vector<double> dwork;   // bound-stage work
  dup_stage_state dups;        // the duplicates stage's state across sweeps
  probe_state probes;          // the probing stage's state across sweeps
  int few_ints;                // 1 when integers are under a tenth of the columns
  bool semibin;                // the semi-binary stage may run (first call, dual bit)
  bool semibin_done = false;   // it ran in this call
  bool onebin_done = false;    // the one-binary stage ran in this call
  int elim_runs = 0;           // eliminator runs in this call
  int bound_rounds = 0;        // bound-tightening rounds since the last eliminator run
  int simple_bt_calls = 0;     // bound tightenings of the simple stage (the first call's counts)
  int simple_rounds = 0;       // rounds the simple stage has run in this call
  int bound_mode = 0;          // the last bound tightening gave a tighter continuous bound back
  bool elim_mid_ran = false;   // the mid-sweep eliminator ran in the current sweep
  bool elim_group_ran = false; // the late eliminator ran in the current group of sweeps
  bool elim_early_ran = false; // the early eliminator changed the model in the current sweep
  bool elim_rows_done = false; // the row pass before a later eliminator run was made in this call
  bool first_dupcol = false;   // the first call's duplicate passes are still to come
  bool first_duprow = false;
  bool dups_ran = false;       // the duplicate stage ran in the current sweep
  bool probe_ran = false;      // the probing stage ran in the current sweep
  bool probe_changed = false;  // probing changed the model in the current sweep
  int changed = 0;             // something changed in the current sweep
  bool restart = false;        // a change of the current sweep removed 10 rows or columns or more
  bool dup_small = false;      // a small change of the duplicate stage in the current sweep
  bool gub_stall = false;      // a knapsack-GUB fixing that asks for a restart at the sweep's end
  int stage = -1;              // code of the last stage that changed the model (-1: none yet)
  dual_fix_work dual{};        // the dual stage's work, kept across its rounds
  bool dual_settled = false;   // the dual stage made the last change
  int dual_row_passes = 0;     // row passes the dual stage made
  kgub::spg_loop_state spg{};  // the knapsack-GUB stage's runs
  kgub::sgc_loop_state sgc{};  // the conflict-graph stage's last run
  int sgc_last = -1;           // its status in the current sweep (-1: not run)
  kgub::tight_loop_state tight{};  // the GUB and GLB tightening stages' runs
  // The presolve's record that the model changed since the last GLB
  // tightening: set by the late eliminator and the doubleton rows, cleared
  // once the GLB stage has run; kept across the calls of one presolve.
  int *gub_retighten = nullptr;
  bool sg2_retightened = false;  // a GUB tightening ran on that record in this call
  int allow_general_int = 0;   // the doubleton rows take general integers
  bool cont_last = false;      // the continuous-column stage made the last change
  bool classes_stale = true;   // a change came after the last classification of the rows
  bool first_call = false;     // the first call of the presolve
  bool after_slacks = false;   // the call on the rows with slack columns: no GUB fixing
  bool quiet_sweep = false;    // a sweep ended without a restart (the GUB-tightening phase is on)
  bool reopened_quiet = false;    // the probed columns were re-opened when that phase began
  bool reopened_probing = false;  // and after probing first changed something
};

// One stage of a sweep, in the order of the pass loop. A stage runs when
// the level has every bit of `bits` (0: always) and `when` (null: always)
// agrees; a change it reports marks the sweep (and, with `counts`, the
// call) as changed and is reported under `tag` with `code` (no tag: the
// stage reports itself or not at all). Stages answer a pass status.
struct pass_row {
  int (*run)(sweep_ctx &);
  const char *tag;
  int code;
  int bits;
  bool (*when)(const sweep_ctx &);
  bool counts;
};

// The equality rows of two binaries (set rows of classes 3 and 15) before
// the GUB fixing of the simple stage: one or two are eliminated one by
// one (those whose activity sums are current), three or more together.
// 1 changed, 0 nothing, or a stop status.
int gub_doubletons(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  std::vector<int> rows;
  for (int i = 0; i < lp->m; ++i) {
    if (!mipred::row_live(lp, i) || mipred::row_nl(lp, i) || lp->rowtype[i] != LPD_ROW_EQ)
      continue;
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    if (mipred::struct_nnz(lp, i) == 2 && (cls == 15 || cls == 3)) rows.push_back(i);
  }
  if (rows.empty()) return 0;
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  poststack *st = &pd->prestate.stack;
  if (rows.size() < 3) {
    std::vector<int> work(2 * (n + m) + 64);
    int last = 0;
    for (const int i : rows) {
      if (!mipred::row_live(lp, i) || (lp->rowflags[i] & ROWF_UNSAFE)) continue;
      PRESOLVE_TRY(last = mip_eli_doubleton(pd, st, &pd->par, ps, i, nullptr, nullptr, work.data(),
                                            static_cast<int>(work.size()), 20, 0));
    }
    return last ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
  }
  std::vector<int> marks(2 * n + 2), work(2 * (n + 2 * m) + 4 * m + 64);
  const int r = mip_elim_doubleton_cons(pd, marks.data(), work.data(),
                                        static_cast<int>(work.size()), &pd->par, st, ps,
                                        rows.data(), static_cast<int>(rows.size()));
  if (r == 2) return PRESOLVE_PASS_NOMEM;
  return r ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}

// The GUB fixing pass of the simple stage. Merged GUB rows go behind the
// last row: the row-sized work grows along.
int gub_fix_run(sweep_ctx &c) {
  const int m0 = c.pd->lp->m;
  const int r = mip_gub_stage(c.pd, c.ps, c.o, c.start);
  const size_t more = c.pd->lp->m > m0 ? static_cast<size_t>(c.pd->lp->m - m0) : 0;
  c.colwork.resize(c.colwork.size() + more), c.dwork.resize(c.dwork.size() + more);
  return r;
}

// The stage codes the simple stage leaves: its row and column passes, its
// bound tightening or knapsack.
constexpr int kStageSimplePasses = 1;
constexpr int kStageSimpleBounds = 2;
constexpr int kFullBoundEvery = 10;  // every tenth bound tightening of a call is a full one
// The simple stage's bound tightening, unless it made the last change:
// the full driver on a call's first run (the first call's first-call
// stages made that one) and every tenth run after it, the cheap variant
// in between. Pass status.
int simple_bounds(sweep_ctx &c) {
  if (c.stage == kStageSimpleBounds) return PRESOLVE_PASS_NONE;
  int r = 0;
  if (c.simple_bt_calls % kFullBoundEvery != 0) {
    r = bound_tighing_only_new(c.pd, c.ps, c.dwork, c.bt);
    c.bound_mode = 0;
  } else {
    r = bound_tighing(c.pd, c.ps, c.simple_rounds, c.dwork, &c.bound_mode, c.bt);
  }
  ++c.simple_bt_calls;
  ++c.bound_rounds;
  return r;
}

// The simple reductions, in rounds: rows, empty and singleton columns (the
// right-hand sides tightened after a change there) and the classification
// ("sp1"), then the stage's bound tightening ("spb") or, when nothing else
// changed, the one-row knapsack ("spk"), whose change tightens the
// right-hand sides and asks for another round; simple dual fixing closes
// every round.
// The rows are classified again only after a change: by the round's own
// passes, or by a stage since the last classification. With the
// binary-row bit, a round that ends without asking for another gives the
// two-binary equalities (with the elimination bit) and the GUB fixing a
// last chance ("sgs"); a change there starts another round. The stage
// reports its own rows.
int simple_stage(sweep_ctx &c) {
  predata *pd = c.pd;
  presize *ps = c.ps;
  const int level = c.o->prelevel;
  int any = 0;
  for (;; ++c.simple_rounds) {
    int changed = 0, r = 0;
    PRESOLVE_TRY(r = mip_check_rows(pd, ps, level, 0, 1));
    changed |= r;
    int cand = 0;
    PRESOLVE_TRY(r = check_for_empty_and_singleton_cols(pd, ps, 1, &cand, level));
    changed |= r ? 1 : 0;
    if (changed) PRESOLVE_TRY(tighten_rhs(pd, ps, nullptr, 1, -1));
    if (changed || c.classes_stale) {
      PRESOLVE_TRY(r = mip_class_stage(pd, ps, c.colwork));
      changed |= r;
      c.classes_stale = false;
    }
    if (changed) {
      any = 1, c.stage = kStageSimplePasses;
      if (const int v = print_newsize(pd, ps, "sp1", 2, c.start, c.o->print_flag,
                                      c.o->time_limit))
        return v;
    }
    // The bound tightening ("spb"), else, after a round that changed
    // nothing, the one-row knapsack ("spk"); a change there asks for
    // another round.
    int b = 0;
    PRESOLVE_TRY(b = simple_bounds(c));
    const char *tag = "spb";
    if (!b && !changed) {
      PRESOLVE_TRY(b = mip_pre_one_row_knap(pd, ps));
      tag = "spk";
    }
    if (b) {
      any = 1, c.classes_stale = true, c.stage = kStageSimpleBounds;
      PRESOLVE_TRY(tighten_rhs(pd, ps, nullptr, 1, -1));
      if (const int v = print_newsize(pd, ps, tag, 2, c.start, c.o->print_flag, c.o->time_limit))
        return v;
    }
    // Simple dual fixing closes the round, on classes made current.
    if (level & kBitDual) {
      if (c.classes_stale) {
        PRESOLVE_TRY(mip_class_stage(pd, ps, c.colwork));
        c.classes_stale = false;
      }
      PRESOLVE_TRY(r = simple_dual_fix(pd, ps));
      if (r) any = 1, c.classes_stale = true;
    }
    if (b) continue;
    if (!(level & kBitBinRows)) break;
    int d = 0, g = 0;
    if (level & kBitElim) PRESOLVE_TRY(d = gub_doubletons(pd, ps));
    PRESOLVE_TRY(g = gub_fix_run(c));
    if (!d && !g) break;
    any = 1, c.classes_stale = true;
    if (const int v = print_newsize(pd, ps, "sgs", 128, c.start, c.o->print_flag,
                                    c.o->time_limit))
      return v;
  }
  return any ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}

// Dual fixing with its row passes, when no restart is pending, and not
// again until another stage changed the model.
bool dual_due(const sweep_ctx &c) { return !c.restart && !c.dual_settled; }
int dual_stage(sweep_ctx &c) {
  const int r = mip_dual_pre(c.pd, c.ps, c.o, c.start, c.dual, c.colwork, &c.dual_row_passes);
  if (r == PRESOLVE_PASS_CHANGED) c.dual_settled = true;
  return r;
}

bool semibin_due(const sweep_ctx &c) {
  return c.semibin && !c.restart && !c.semibin_done && semibin_worth(c.pd);
}
int semibin_first(sweep_ctx &c) {
  c.semibin_done = true;
  return semibin_stage(c.pd, c.ps, c.o, c.start, "sob1");
}

// The dual, semi-binary, knapsack-GUB, moved-bound, continuous-column,
// doubleton and probing stages wait for a sweep whose changes so far were
// all small (fewer than 10 rows and fewer than 10 columns removed by each
// stage): a larger change asks for the sweep to start over first.
bool no_restart(const sweep_ctx &c) { return !c.restart; }

// The knapsack-GUB stage ("spg", binary-row bit 128) when no restart is
// pending and the call is not the one on the rows with slack columns; it
// reports itself.
constexpr int kStageGubFix = 3;  // stage codes the knapsack-GUB gate reads
constexpr int kStageElim = 10;
bool spg_due(const sweep_ctx &c) {
  const int last = c.stage == kStageGubFix ? kgub::SPG_AFTER_SELF
                   : c.stage == kStageElim ? kgub::SPG_AFTER_ELIM
                                           : kgub::SPG_AFTER_OTHER;
  return !c.restart && !c.after_slacks && kgub::spg_due(c.spg, c.pd, c.o->prelevel, last);
}
// The dual reductions count as settled for the knapsack-GUB stage once the
// duplicate-column pass has run (from the start without level bit 32):
// from then on the stage runs without its first length limit and makes its
// final pass of deferred fixings and re-checks.
bool spg_settled(const sweep_ctx &c) {
  return !(c.o->prelevel & kBitDual) || c.dups.dupcol_runs > 0;
}
int spg_run(sweep_ctx &c) {
  const bool settled = spg_settled(c);
  if (!settled) c.spg.small_mark = c.spg.small_runs;
  if (c.stage == kStageElim) c.spg.after_elim = true;
  return kgub::spg_stage(c.pd, c.ps, c.o, c.start, c.spg, c.colwork.data(),
                         static_cast<int>(c.colwork.size()), c.dwork.data(),
                         static_cast<int>(c.dwork.size()), settled ? 1 : 0);
}

// Binary shifts of two-value integers, near the end of a sweep that starts
// over (a restart is pending, or a knapsack-GUB fixing asked for one at
// the sweep's end), also when a large change skips the stages before it;
// the shifted columns are seen by the next sweep's classification. With the
// simple bit, the rounded bound tightening follows a shift (up to three
// sweeps, alternating direction, until one changes nothing).
bool bins_due(const sweep_ctx &c) { return c.restart || c.gub_stall; }
int bins_run(sweep_ctx &c) {
  int r = check_for_bins(c.pd, c.ps);
  if (r <= 0 || presolve_stops(r)) return r;
  for (int pass = 0; (c.o->prelevel & kBitSimple) && pass < kMaxOnlyNewRounding; ++pass) {
    PRESOLVE_TRY(r = round_bound_tighing(c.pd, c.ps, nullptr, nullptr, pass % 2));
    if (!r) break;
  }
  return PRESOLVE_PASS_CHANGED;
}

// The eliminator runs at three points of a sweep. Early, right after the
// simple reductions, once per call and not in a sweep that the first
// call's duplicate passes began with: when the rows are mostly two-term
// equalities, or when a model of few integers has had more than four bound
// rounds; the duplicate stage then follows after the time test. In
// mid-sweep, after the continuous columns, once the duplicate stage has
// run (or the level has no dual bit), the model has integers and no
// restart is pending: up to five runs per call, and after the first only
// once probing has run (or the level has no probing bit), then in its
// light mode when it ran more than once. Late, after the right-hand sides,
// once the duplicate stage has run and with no restart pending, when the
// mid-sweep one did not run in the sweep: once per group of sweeps (every
// sweep with bit 1024).
int two_term_equalities(const predata *pd) {
  const lpdata *lp = pd->lp;
  int n = 0;
  for (int i = 0; i < lp->m; ++i)
    n += mipred::row_live(lp, i) && !mipred::row_nl(lp, i) && lp->rowtype[i] == 0 &&
         lp->row_nnz[i] == 2;
  return n;
}
bool first_dups_due(const sweep_ctx &c) { return c.first_dupcol || c.first_duprow; }
bool elim_early_due(const sweep_ctx &c) {
  // Not in a sweep that began with the first call's duplicate passes.
  if (c.elim_runs > 0 || c.dups_ran || first_dups_due(c)) return false;
  if (c.few_ints && c.bound_rounds > kElimBoundRounds) return true;
  return c.ps->ncons < kElimTwoTermShare * two_term_equalities(c.pd);
}
bool elim_settled(const sweep_ctx &c) {
  return !c.restart && (!(c.o->prelevel & kBitDual) || c.dups.dupcol_runs > 0);
}
bool probing_ran(const sweep_ctx &c) {
  return c.probes.rounds > 0 || !(c.o->prelevel & kBitProbing);
}
bool elim_mid_due(const sweep_ctx &c) {
  return elim_settled(c) && c.pd->ip->nint > 0 && c.elim_runs <= kMaxElimRuns &&
         (c.elim_runs == 0 || probing_ran(c));
}
bool elim_late_due(const sweep_ctx &c) {
  return elim_settled(c) && !c.elim_mid_ran &&
         (!c.elim_group_ran || (c.o->prelevel & kBitMaxPasses));
}
// The presolve's first eliminator call is a light one, whichever point of
// the sweep makes it; later calls take the mode their point asks for.
int elim_once(sweep_ctx &c, int mode) {
  ++c.elim_runs;
  c.bound_rounds = 0;
  if (c.pd->elim_calls++ == 0) mode = 1;
  return elim_stage(c.pd, c.ps, c.few_ints, mode);
}
// A change of the early run asks for the duplicate stage after the time
// test.
int elim_early(sweep_ctx &c) {
  const int r = elim_once(c, 0);
  if (r == PRESOLVE_PASS_CHANGED) c.elim_early_ran = true;
  return r;
}
// Before the mid-sweep and the late run, the row pass, once per call: the
// rows the sweep's stages left singleton, redundant or forcing go before
// the eliminator counts its candidates.
bool elim_rows_due(const sweep_ctx &c) { return !c.elim_rows_done; }
bool elim_mid_rows_due(const sweep_ctx &c) { return elim_rows_due(c) && elim_mid_due(c); }
bool elim_late_rows_due(const sweep_ctx &c) { return elim_rows_due(c) && elim_late_due(c); }
int elim_rows(sweep_ctx &c) {
  c.elim_rows_done = true;
  int r = 0;
  PRESOLVE_TRY(r = mip_check_rows(c.pd, c.ps, c.o->prelevel, 0, 0));
  if (!r) return PRESOLVE_PASS_NONE;
  PRESOLVE_TRY(mip_class_stage(c.pd, c.ps, c.colwork));
  return PRESOLVE_PASS_CHANGED;
}
int elim_mid(sweep_ctx &c) {
  c.elim_mid_ran = true;
  return elim_once(c, c.probes.rounds > 0 && c.elim_runs > 1 ? 1 : 0);
}
int elim_late(sweep_ctx &c) {
  c.elim_group_ran = true;
  return elim_once(c, 0);
}

// The coefficient stage ("coe"). While the last bound tightening gave a
// tighter bound of a continuous column back (bound mode), the full bound
// tightening runs in its coefficient mode: propagation, coefficient
// reduction and the row rewrites, then the keep rules; it does not run
// again right after its own change. Otherwise coefficient reduction, then
// the row rewrites alone. The matrices are compacted and the rows
// reclassified after a change.
constexpr int kStageCoef = 12;
bool coef_due(const sweep_ctx &c) { return !(c.stage == kStageCoef && c.bound_mode); }
int coef_run(sweep_ctx &c) {
  int r = 0, t = 0;
  if (c.bound_mode) {
    ++c.bound_rounds;
    PRESOLVE_TRY(r = bound_tighing(c.pd, c.ps, c.simple_rounds, c.dwork, &c.bound_mode, c.bt, 1));
  } else {
    PRESOLVE_TRY(r = try_coef_reduction(c.pd, c.ps, nullptr, nullptr));
    if (!nearly_fixed_column(c.pd)) PRESOLVE_TRY(t = zq_rows_tighting(c.pd, c.ps));
  }
  if (!r && !t) return PRESOLVE_PASS_NONE;
  remove_zeros_a(c.pd->lp, c.pd->colcnt, 1, "coe");
  PRESOLVE_TRY(mip_class_stage(c.pd, c.ps, c.colwork));
  return PRESOLVE_PASS_CHANGED;
}

// Right-hand sides inside the sweeps: after a restart in the full mode
// without the coefficient step; otherwise rounded, and divided with bit 8.
bool rhs_due(const sweep_ctx &c) {
  return c.restart || (c.o->prelevel & (kBitCoef | kBitElim)) != 0;
}
int rhs_run(sweep_ctx &c) {
  int r = 0;
  if (c.restart)
    PRESOLVE_TRY(r = tighten_rhs(c.pd, c.ps, nullptr, 1, 0));
  else
    PRESOLVE_TRY(r = tighten_rhs(c.pd, c.ps, nullptr, 0, (c.o->prelevel & kBitCoef) ? 1 : 0));
  return r;
}
// The conflict-graph reductions ("sgc") at the end of a sweep that changed
// nothing else, or when the graph grew by more than 1000 edge slots.
bool sgc_due(const sweep_ctx &c) { return !c.changed || kgub::cgraph_grew(c.pd, c.sgc); }
int sgc_run(sweep_ctx &c) { return c.sgc_last = kgub::cgraph_stage(c.pd, c.ps, 0, &c.sgc); }
// GUB and GLB tightening ("sg2", "sg3") right after the conflict-graph
// stage found nothing; they report themselves.
bool tight_due(const sweep_ctx &c) { return c.sgc_last == 0; }
// The merging mode of the GUB tightening follows the presolve's record:
// off while it is clear, restricted for the first run of this call on a
// changed model and unrestricted for every later one. The record clears
// once the GLB tightening has run (the GUB tightening was not tried or
// found nothing). When neither finds anything, the conflict-graph stage
// lifts GUB rows.
int tight_run(sweep_ctx &c) {
  const int runs0 = c.tight.sg2_changes;
  const bool sg2_tried = runs0 < 5;
  c.tight.dirty = *c.gub_retighten != 0;
  c.tight.first_in_state = !c.sg2_retightened;
  const int r = kgub::tight_stage(c.pd, c.ps, c.o, c.start, c.tight);
  if (sg2_tried && c.tight.dirty) c.sg2_retightened = true;
  if (r < 0 || presolve_stops(r) || r == PRESOLVE_PASS_NOMEM) return r;
  if (c.tight.sg2_changes == runs0) *c.gub_retighten = 0;
  if (r == 0) c.sgc.lifting = 1;
  return r;
}
// Integer equality rows in both orientations ("spe"), lower bounds moved
// to zero, and the doubleton rows ("sp3"; general integers in the rounds
// after the first call).
int inteq_run(sweep_ctx &c) {
  const int r = check_int_eq_rows(c.pd, c.ps, 1);
  return r ? r : check_int_eq_rows(c.pd, c.ps, -1);
}
int moves_run(sweep_ctx &c) { return check_move_bounds(c.pd, c.ps); }
int dblint_run(sweep_ctx &c) { return check_for_doubleton_int_cols(c.pd, c.ps); }
int dbl_run(sweep_ctx &c) {
  return check_for_doubleton_rows(c.pd, c.ps, c.o->prelevel, c.allow_general_int);
}
// The continuous-column reductions ("sp4") when no restart is pending, not
// twice in a row.
bool cont_due(const sweep_ctx &c) { return !c.restart && !c.cont_last; }
int cont_run(sweep_ctx &c) {
  const int r = cont_redu(c.pd, c.ps);
  if (r <= 0 || presolve_stops(r)) return r;
  c.cont_last = true;
  PRESOLVE_TRY(mip_class_stage(c.pd, c.ps, c.colwork));
  return PRESOLVE_PASS_CHANGED;
}
// Probing after the mid-sweep eliminator when no restart is pending, and a
// second chance near the end of a sweep in which it did not run, unless
// probing made the last change: at most once per sweep.
constexpr int kStageProbe = 11;
bool probe_due(const sweep_ctx &c) { return !c.restart && !c.probe_ran; }
bool probe_again_due(const sweep_ctx &c) { return c.stage != kStageProbe && probe_due(c); }
int probe_run(sweep_ctx &c) {
  c.probe_ran = true;
  return do_probe(c.pd, c.ps, c.o, c.start, &c.probes);
}
// The duplicate stage: in the first call at the start of the sweeps until
// both of its passes have run once, in a sweep in which the early
// eliminator ran right after it, and at the end of every sweep in which
// it has not run yet.
int dup_run(sweep_ctx &c) {
  c.dups_ran = true;
  c.dups.restart = c.restart;
  return dup_row_col(c.pd, c.ps, c.o, c.start, &c.dups);
}
int dup_first(sweep_ctx &c) {
  c.dups_ran = true;
  c.dups.restart = c.restart;
  return dup_row_col(c.pd, c.ps, c.o, c.start, &c.dups, &c.first_dupcol, &c.first_duprow);
}
// The time test between the sweep's parts: 5 at the time limit, 4 when
// interrupted. A change that is not small skips the stages after it up
// to the next time test (or to the end of the sweep).
int time_test(sweep_ctx &c) {
  ZQmodel *model = c.ps->model;
  if (!model) return PRESOLVE_PASS_NONE;
  const int r = timelapsed(model, c.start, model->presolve_running == 1 ? 12 : 5, 0,
                           c.o->time_limit);
  return r > 0 ? 5 : (r < 0 ? 4 : PRESOLVE_PASS_NONE);
}
bool is_dup_stage(const pass_row &p) { return p.run == dup_run || p.run == dup_first; }
bool dup_after_elim_due(const sweep_ctx &c) { return c.elim_early_ran && !c.dups_ran; }
bool dup_due(const sweep_ctx &c) { return !c.dups_ran; }

// The stages of one sweep in their order. A new stage is one row here.
const pass_row kSweep[] = {
    {simple_stage, nullptr, 0, kBitSimple, nullptr, true},
    {dup_first, nullptr, 0, 0, first_dups_due, true},
    {elim_early, "eli", 16, kBitElim, elim_early_due, true},
    {dual_stage, nullptr, 0, kBitDual, dual_due, true},
    {semibin_first, nullptr, 0, 0, semibin_due, true},
    {spg_run, nullptr, 0, kBitBinRows, spg_due, true},
    {inteq_run, "spe", 2, 0, nullptr, true},
    {time_test, nullptr, 0, 0, nullptr, false},
    {moves_run, nullptr, 0, kBitSimple, no_restart, false},
    {dup_run, nullptr, 0, 0, dup_after_elim_due, true},
    {cont_run, "sp4", 2, kBitSimple, cont_due, true},
    {elim_rows, "sp1", 2, kBitElim, elim_mid_rows_due, true},
    {elim_mid, "eli", 16, kBitElim, elim_mid_due, true},
    {time_test, nullptr, 0, 0, nullptr, false},
    {probe_run, nullptr, 0, kBitProbing, probe_due, true},
    {coef_run, "coe", 8, kBitCoef, coef_due, true},
    {sgc_run, "sgc", 128, kBitBinRows, sgc_due, true},
    {tight_run, nullptr, 0, kBitBinRows, tight_due, true},
    {rhs_run, nullptr, 0, 0, rhs_due, true},
    {elim_rows, "sp1", 2, kBitElim, elim_late_rows_due, true},
    {elim_late, "eli", 16, kBitElim, elim_late_due, true},
    {dblint_run, "sp5", 16, kBitElim | kBitSimple, no_restart, true},
    {dbl_run, "sp3", 256, kBitSimple, no_restart, true},
    {bins_run, nullptr, 0, 0, bins_due, false},
    {probe_run, nullptr, 0, kBitProbing, probe_again_due, true},
    {dup_run, nullptr, 0, 0, dup_due, true},
};

// In the first call, the columns probed without outcome are probed again
// at two moments: when the first sweep without a restart has ended, and
// at the first sweep after probing first changed something. The binaries
// are re-opened, every integer column once probing has changed something.
void reopen_probed(sweep_ctx &c) {
  if (!c.first_call) return;
  const bool probed = c.probes.stages > 0;
  const bool at_quiet = c.quiet_sweep && !c.reopened_quiet;
  const bool at_probing = probed && !c.reopened_probing;
  c.reopened_quiet |= c.quiet_sweep;
  c.reopened_probing |= probed;
  if ((!at_quiet && !at_probing) || c.probes.info.empty()) return;
  const predata *pd = c.pd;
  const ipdata *ip = pd->ip;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (static_cast<size_t>(j) >= c.probes.info.size() || pd->colcnt[j] < 0) continue;
    if (probed || (pd->isbin && pd->isbin[j])) c.probes.info[j].flags &= ~PROBE_DONE;
  }
}

// The code of the stage behind run as the knapsack-GUB gate reads it: 3
// GUB fixing, 4 integer equalities, 5 dual, 9 continuous columns, 10
// elimination, 11 probing, 12 bounds and coefficients, 13 conflict graph
// and GUB tightening, 14 doubleton rows, 15 doubleton integer columns; 0
// for the stages that leave the code alone.
int stage_code(int (*run)(sweep_ctx &)) {
  const std::pair<int (*)(sweep_ctx &), int> codes[] = {
      {spg_run, kStageGubFix}, {inteq_run, 4},           {dual_stage, 5},
      {cont_run, 9},           {elim_early, kStageElim}, {elim_mid, kStageElim},
      {elim_late, kStageElim}, {probe_run, kStageProbe}, {coef_run, kStageCoef},
      {sgc_run, 13},           {tight_run, 13},          {dbl_run, 14},
      {dblint_run, 15}};
  for (const auto &[f, code] : codes)
    if (f == run) return code;
  return 0;
}

// One sweep over kSweep: 0 when it is done (c.changed and *any tell what
// changed), else the status that ends the loop.
int sweep_once(sweep_ctx &c, int *any) {
  reopen_probed(c);
  c.changed = 0;
  c.restart = false;
  c.dup_small = false;
  c.gub_stall = false;
  c.sgc_last = -1;
  c.elim_mid_ran = false;
  c.elim_early_ran = false;
  c.dups_ran = false;
  c.probe_ran = false;
  c.probe_changed = false;
  bool skipping = false;  // a large change skips the stages up to the next time test
  for (const pass_row &p : kSweep) {
    if (p.run == time_test) {
      skipping = false;
      if (const int v = time_test(c)) return v;
      continue;
    }
    // The binary shifts run in a skipped sweep too: it starts over.
    if ((skipping && p.run != bins_run) || (c.o->prelevel & p.bits) != p.bits ||
        (p.when && !p.when(c)))
      continue;
    int r = 0;
    const int rows0 = c.ps->ncons, cols0 = c.ps->nvars;
    PRESOLVE_TRY(r = with_fix_conflict(c.pd, p.run(c)));
    if (!r) continue;
    if (p.run == probe_run) c.probe_changed = true;
    // The coefficient, continuous-column and row-pass stages classify the
    // rows after their change; after any other the classes are stale.
    c.classes_stale = !(p.run == coef_run || p.run == cont_run || p.run == elim_rows);
    // The simple stage runs its rounds to the end itself: however much it
    // removed, it asks for no restart.
    const bool stall = p.run == spg_run && c.spg.stall;
    const bool large = !stall && p.run != simple_stage &&
                       (rows0 - c.ps->ncons >= kSmallChange || cols0 - c.ps->nvars >= kSmallChange);
    c.gub_stall |= stall;
    const int marked = c.changed;
    c.changed = 1;
    c.restart |= large;
    if (const int code = stage_code(p.run)) c.stage = code;
    skipping |= large;
    if (!is_dup_stage(p)) c.dups.last_change = 0;
    // A small change of the duplicate stage does not mark the sweep: with
    // no restart pending, the stages after it run as the stages before it
    // left the sweep. The call has changed, and the loop sweeps once more.
    else if (!c.restart) c.changed = marked, c.dup_small = true;
    if (p.run != dual_stage) c.dual_settled = false;
    if (p.run != cont_run) c.cont_last = false;
    if (p.run == elim_late || p.run == dbl_run) *c.gub_retighten = 1;
    if (p.counts) *any = 1;
    if (p.tag)
      if (const int v = print_newsize(c.pd, c.ps, p.tag, p.code, c.start, c.o->print_flag,
                                      c.o->time_limit))
        return v;
  }
  // A knapsack-GUB fixing that did not restart the sweep restarts it now.
  if (c.gub_stall) c.restart = true;
  return 0;
}

// Implied integers ("spi"): the integer columns scaled again, then the
// marked continuous columns of integral bounds made integer. Status.
int implied_int_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start) {
  std::vector<int> rowcnt(static_cast<size_t>(pd->lp->m) + 1);
  int r = mip_find_ints_scale(pd, &pd->prestate.stack, &pd->par, ps, pd->impint, rowcnt.data(),
                              nullptr, 1);
  if (r == PRESOLVE_PASS_NOMEM) return r;
  if (r < 0 || crossed_bounds(pd)) return PRESOLVE_PASS_INFEASIBLE;
  PRESOLVE_TRY(r = check_imp_ints(pd, ps));
  if (!r) return PRESOLVE_PASS_NONE;
  const int v = print_newsize(pd, ps, "spi", 2, start, o->print_flag, o->time_limit);
  return v ? v : PRESOLVE_PASS_CHANGED;
}

// After the sweeps: implied integers (first call only) and the transfer
// rows ("sp3").
int final_structure_stages(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                           std::vector<int> &colwork, bool first_call) {
  int any = 0, r = 0;
  if (first_call) {
    PRESOLVE_TRY(r = implied_int_stage(pd, ps, o, start));
    any = r;
  }
  PRESOLVE_TRY(r = check_transfer_cons(pd, ps));
  if (!r) return any;
  remove_zeros_a(pd->lp, pd->colcnt, 1, "sp3");
  PRESOLVE_TRY(mip_class_stage(pd, ps, colwork));
  const int v = print_newsize(pd, ps, "sp3", 2, start, o->print_flag, o->time_limit);
  return v ? v : 1;
}

// Fingerprint of the working model after a sweep: sizes, bounds, costs,
// right-hand sides, integer bounds, row types and flags, both matrix
// copies, the column counts and the depth of the postsolve records. Each
// word enters by an exclusive or and a multiplication by an odd constant,
// both one-to-one, so a sweep that changed one word always changes the
// fingerprint (and several changed words leave it equal only by a 64-bit
// coincidence).
class model_print {
 public:
  void add(uint64_t v) { h_ = step(h_, v); }
  void add(double v) { add(word(v)); }
  void add(int v) { add(word(v)); }
  // An array goes through four chains of its own, word k into chain k mod
  // 4 (one chain waits on each multiplication in turn, four keep the
  // multiplier busy), and the chains then enter the fingerprint one after
  // the other: one changed word changes its chain and so the fingerprint.
  template <class T>
  void add(const T *v, int len) {
    if (!v || len <= 0) return;
    uint64_t c[4] = {h_, h_ + 1, h_ + 2, h_ + 3};
    int k = 0;
    for (; k + 4 <= len; k += 4) {
      c[0] = step(c[0], word(v[k])), c[1] = step(c[1], word(v[k + 1]));
      c[2] = step(c[2], word(v[k + 2])), c[3] = step(c[3], word(v[k + 3]));
    }
    for (; k < len; ++k) c[k & 3] = step(c[k & 3], word(v[k]));
    for (const uint64_t x : c) add(x);
  }
  void add(const lmat *a) {
    if (!a || a->maxnnz < 0) return;
    add(a->nvec);
    add(a->starts, a->nvec + 1);
    add(a->indices, a->starts[a->nvec]);
    add(a->values, a->starts[a->nvec]);
  }
  uint64_t value() const { return h_; }

 private:
  static uint64_t step(uint64_t h, uint64_t v) { return (h ^ v) * 0x9e3779b97f4a7c15ull; }
  static uint64_t word(uint64_t v) { return v; }
  static uint64_t word(double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
  }
  static uint64_t word(int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); }

  uint64_t h_ = 0xcbf29ce484222325ull;
};

uint64_t sweep_print(const predata *pd, const presize *ps) {
  const lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  model_print f;
  f.add(ps->ncons), f.add(ps->nvars), f.add(ps->nint), f.add(static_cast<uint64_t>(ps->nnzA));
  f.add(pd->lb, n), f.add(pd->ub, n), f.add(pd->cost, n), f.add(pd->rhs, m);
  f.add(pd->ip->ilb, pd->ip->nint), f.add(pd->ip->iub, pd->ip->nint);
  f.add(lp->rowtype, m), f.add(lp->rowflags, m), f.add(pd->colcnt, n);
  f.add(lp->acol), f.add(lp->arow);
  f.add(pd->prestate.stack.inuse), f.add(pd->prestate.stack.rinuse);
  return f.value();
}

// Whether the working model differs from the one after the previous sweep
// (none before the first); *last becomes the model's fingerprint.
bool sweep_moved_model(const predata *pd, const presize *ps, bool *have_last, uint64_t *last) {
  const uint64_t now = sweep_print(pd, ps);
  const bool moved = !*have_last || now != *last;
  *have_last = true, *last = now;
  return moved;
}

}  // namespace

namespace {

// The probing records that outlive one call of the loop (per column what
// the last visit learnt, the rows' lifting wants, whether probing stays
// on, the sweeps its ratio tests cut short) are lent to the call's probing
// stage and taken back when the call ends; the stage's own counters
// (rounds, productive stages) start afresh in every call.
class lent_probe_records {
 public:
  lent_probe_records(probe_state *keep, probe_state *call) : keep_(keep), call_(call) {
    if (keep_) swap_records();
  }
  ~lent_probe_records() {
    if (keep_) swap_records();
  }
  lent_probe_records(const lent_probe_records &) = delete;
  lent_probe_records &operator=(const lent_probe_records &) = delete;

 private:
  void swap_records() {
    keep_->info.swap(call_->info), keep_->rowlift.swap(call_->rowlift);
    std::swap(keep_->probeon, call_->probeon), std::swap(keep_->probestop, call_->probestop);
  }
  probe_state *keep_, *call_;
};

}  // namespace

int mip_pre_loop(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, bt_state *bt,
                 int call_no, probe_state *probes, bool after_slacks, int *gub_retighten) {
  pd->coef_rewrites = (o->prelevel & kBitCoef) ? 1 : 0;
  // Room for the slack columns the slack round may append.
  const size_t ncols = static_cast<size_t>(pd->lp->n) + pd->lp->ecap - pd->lp->eused;
  sweep_ctx c{pd, ps, o, start, bt, std::vector<int>(2 * ncols + pd->lp->m + 2),
              std::vector<double>(2 * ncols + pd->lp->m + 2), dup_stage_state{}, probe_state{},
              10 * pd->ip->nint < ps->nvars ? 1 : 0, call_no == 0 && (o->prelevel & kBitDual)};
  c.allow_general_int = call_no > 0 ? 1 : 0;
  c.first_call = call_no == 0;
  c.simple_bt_calls = c.first_call && (o->prelevel & kBitSimple) ? 1 : 0;
  c.after_slacks = after_slacks;
  int own_retighten = 1;
  c.gub_retighten = gub_retighten ? gub_retighten : &own_retighten;
  c.first_dupcol = c.first_duprow = c.first_call && (o->prelevel & kBitDual);
  const lent_probe_records lent(probes, &c.probes);
  int any = 0;
  {
    // Right-hand sides rounded once before the sweeps, whatever the level.
    int r = 0;
    PRESOLVE_TRY(r = tighten_rhs(pd, ps, nullptr, 1, -1));
    if (r) {
      any = 1;
      PRESOLVE_TRY(mip_class_stage(pd, ps, c.colwork));
    }
  }
  // Groups of sweeps follow one another while the zero-coefficient check
  // after a group removes coefficients, or the one-binary rows (run once)
  // changed the model.
  for (;;) {
    c.elim_group_ran = false;
    bool have_last = false;  // the working model after the previous sweep
    uint64_t last = 0;
    // Sweeps go on while they remove rows or columns; without bit 1024 the
    // group ends after more than 20 sweeps in a row that removed neither.
    int stalled = 0;
    for (;;) {
      const int rows0 = ps->ncons, cols0 = ps->nvars;
      const bool quiet_before = c.quiet_sweep;
      if (const int v = sweep_once(c, &any)) return v;
      // The first call seeks implied integers after every sweep that asks
      // for no restart by a knapsack-GUB fixing; a find asks for another
      // sweep.
      if (c.first_call && !c.gub_stall && (o->prelevel & kBitSimple)) {
        int r = 0;
        PRESOLVE_TRY(r = implied_int_stage(pd, ps, o, start));
        if (r) any = 1, c.changed = 1, c.restart = true, c.classes_stale = true;
      }
      if (!c.restart) c.quiet_sweep = true;
      // No restart pending, the duplicate columns have run, the GUB-tightening
      // phase did not switch on and probing changed nothing in this sweep:
      // the group of sweeps ends (outside the full round).
      if (c.changed && !c.restart && !c.gub_stall && c.dups.dupcol_runs > 0 &&
          !(c.quiet_sweep && !quiet_before) && !c.probe_changed && !(o->prelevel & kBitRowAgg))
        break;
      if (!c.changed && !c.dup_small) break;
      // A pass may report a change it gives back (the bound pass's rounded
      // moves that the keep rules return), and every sweep after it would
      // report it again: up to the sweep limit (bell5, gen, misc06, pk1,
      // vpm2: up to 19 such sweeps per call), or for ever without one. Once
      // a sweep leaves the model exactly as the one before it did, the next
      // one starts from the model that one started from and would only
      // repeat its work (on the miplib3 models no later sweep of the group
      // changed anything), and the sweeps end.
      if (!sweep_moved_model(pd, ps, &have_last, &last)) break;
      stalled = ps->ncons == rows0 && ps->nvars == cols0 ? stalled + 1 : 0;
      if (!(o->prelevel & kBitMaxPasses) && stalled > kMaxStalledSweeps) break;
    }
    // Coefficients the sweeps left negligible go; another group of sweeps
    // then works on the rows that lost them.
    if (any && check_for_zero_coefs(pd, ps)) {
      c.dups.last_change = 0;
      remove_zeros_a(pd->lp, pd->colcnt, 1, "zero");
      PRESOLVE_TRY(mip_class_stage(pd, ps, c.colwork));
      continue;
    }
    // Once per presolve, the one-binary rows; a change sweeps again.
    if (!c.semibin || !(o->prelevel & kBitSimple) || c.onebin_done) break;
    c.onebin_done = true;
    int r = 0;
    PRESOLVE_TRY(r = onebin_stage(pd, ps, o, start));
    if (!r) break;
    c.dups.last_change = 0;
    any = 1;
    PRESOLVE_TRY(mip_class_stage(pd, ps, c.colwork));
  }
  if (c.semibin && (o->prelevel & kBitSimple)) {
    int r = 0;
    PRESOLVE_TRY(r = semibin_stage(pd, ps, o, start, "sob3"));
    if (r) any = 1;
  }
  if (o->prelevel & kBitSimple) {
    int r = 0;
    PRESOLVE_TRY(r = final_structure_stages(pd, ps, o, start, c.colwork, call_no == 0));
    if (r) any = 1;
    PRESOLVE_TRY(r = tighten_rhs(pd, ps, nullptr, 1, (o->prelevel & kBitCoef) ? 1 : 0));
    if (r) any = 1;
  }
  return with_fix_conflict(pd, any);
}

namespace {

// Free linear rows bound nothing: they go before any stage can read their
// sense as a bound. 1 when one went.
int drop_free_rows(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  int dropped = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!mipred::row_live(lp, i) || mipred::row_nl(lp, i) || lp->rowtype[i] != LPD_ROW_FREE)
      continue;
    delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "free rows");
    dropped = 1;
  }
  return dropped;
}

}  // namespace

namespace {

// Rows and columns classified again between the rounds.
int mip_class_stage_alone(predata *pd, presize *ps) {
  std::vector<int> colwork(2 * (static_cast<size_t>(pd->lp->n) + pd->lp->ecap) + pd->lp->m + 2);
  return mip_class_stage(pd, ps, colwork);
}

// One pass round: the sweeps (call number *calls; swept is 1 when the
// first-call stages before them changed the model, which counts as the
// sweeps' change; set_up is 1 when the column set-up or the scaling did,
// which counts only in the status), then, when the sweeps changed the
// model and the level has bit 64, the slack round: the equality passes
// over the rows with slack columns, probing left out. *more is set when
// the slack round changed the model (it asks for another round).
// Variable-bound rows (class 12) take slacks only in a round that runs at
// the whole level (full_round).
int pre_round(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, bt_state *bt,
              probe_state *probes, int *gub_retighten, int swept, int set_up, int *calls,
              bool *more, bool full_round) {
  *more = false;
  int loop = mip_pre_loop(pd, ps, o, start, bt, (*calls)++, probes, false, gub_retighten);
  if (loop >= 0 && loop <= 2) loop = std::max(loop, swept);
  int status = loop;
  if (status >= 0 && status <= 2) status = std::max(status, set_up);
  if (loop < 1 || loop > 2 || !(o->prelevel & kBitDualInfo)) return status;
  const int first = pd->lp->n;
  if (!make_slacks_into_vars(pd, ps, full_round ? 1 : 0)) return status;
  PRESOLVE_TRY(mip_class_stage_alone(pd, ps));
  mip_pre_opts second = *o;
  second.prelevel &= ~kBitProbing;
  const int r2 = mip_pre_loop(pd, ps, &second, start, bt, (*calls)++, probes, true, gub_retighten);
  PRESOLVE_TRY(r2);
  if (r2 > status) status = r2;
  *more = r2 > 0;
  if (remove_slacks_vars(pd, ps, first) > 0) {
    const int v = print_newsize(pd, ps, "sp2", 2, start, o->print_flag, o->time_limit);
    if (v) return v;
  }
  return status;
}

}  // namespace

int mip_pre_round_level(const lpdata *lp, int level) {
  const int i = lp->ratio_row;
  if (i < 0 || i >= lp->m) return level;
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  if (cls == RCLS_VARBOUND || cls == RCLS_NONLINEAR || cls == RCLS_REMOVED) return level;
  // From 1e10 the round runs at the level of the simple stages and probing
  // alone, whatever the level asked for.
  if (lp->ratio_max >= 1e10) return kBitSimple | kBitProbing;
  if (lp->ratio_max >= 1e8) return level & ~kBitBinRows;
  return level;
}

namespace {

int pre_rounds(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start) {
  // The widest coefficient range over the rows as the classification at
  // entry recorded it sets the first round's level.
  const int level0 = mip_pre_round_level(pd->lp, o->prelevel & ~kBitRowAgg);
  const int setup = column_setup(pd, ps) | drop_free_rows(pd, ps);
  PRESOLVE_TRY(setup);
  if (setup) {
    const int v = print_newsize(pd, ps, "sp0", 2, start, o->print_flag, o->time_limit);
    if (v) return v;
  }
  int scaled = scale_mip_rows(pd, ps) | setup;
  if (scaled == PRESOLVE_PASS_NOMEM) return scaled;
  {
    // Integer columns scaled (and implied integers marked) once at the start.
    std::vector<int> rowcnt(static_cast<size_t>(pd->lp->m) + 1);
    const int r = mip_find_ints_scale(pd, &pd->prestate.stack, &pd->par, ps, pd->impint,
                                      rowcnt.data(), nullptr, 1);
    if (r == PRESOLVE_PASS_NOMEM) return r;
    if (r < 0 || crossed_bounds(pd)) return PRESOLVE_PASS_INFEASIBLE;
    if ((o->prelevel & kBitSimple) && r == 2) scaled |= 1;
  }
  if (scaled) {
    const int v = print_newsize(pd, ps, "sca", 2, start, o->print_flag, o->time_limit);
    if (v) return v;
  }
  int cleaned = 0;
  bt_state bt;
  // Round 0 runs without the row-aggregation bit when the level has it,
  // round 1 with the whole level; the first-call stages belong to round 0.
  mip_pre_opts first = *o;
  first.prelevel = level0;
  const int init = mip_pre_loop_init(pd, ps, &first, start, &cleaned, &bt);
  PRESOLVE_TRY(init);
  int status = 0, calls = 0, r = 0;
  bool more = false;
  probe_state probes;  // the probing records of the presolve, across its calls
  int gub_retighten = 1;  // the model changed since the last GLB tightening
  PRESOLVE_TRY(status =
                   pre_round(pd, ps, &first, start, &bt, &probes, &gub_retighten, cleaned ? 1 : 0,
                             scaled ? 1 : 0, &calls, &more, !(o->prelevel & kBitRowAgg)));
  if (!(o->prelevel & kBitRowAgg) && !more) return status;
  PRESOLVE_TRY(r = mip_class_stage_alone(pd, ps));
  if (r) status = std::max(status, 1);
  mip_pre_opts whole = *o;
  whole.prelevel = mip_pre_round_level(pd->lp, o->prelevel);
  PRESOLVE_TRY(r = pre_round(pd, ps, &whole, start, &bt, &probes, &gub_retighten, 0, 0, &calls,
                             &more, true));
  return std::max(status, r);
}

}  // namespace

int mip_pre_rounds(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start) {
  return with_fix_conflict(pd, pre_rounds(pd, ps, o, start));
}
