// The "spg" stage as the pass loop runs it: when the knapsack-GUB driver
// is tried, with which row-length limit, and what the loop does with its
// answer (the size-table row, the row-wise compaction after status 2, the
// count of runs that changed the model only a little, which narrows the
// limit of later runs).
#include <algorithm>

#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr int kBitCoef = 8;          // presolve level: bound and coefficient stages
constexpr int kBitDual = 32;         // dual reductions
constexpr int kBitMaxPasses = 1024;  // no pass limits
constexpr int kNoLimit = -1;
constexpr int kFirstLimit = 1000;    // row length limit of the first runs
constexpr int kSmallChange = 100;    // a run removing fewer rows and columns is small
constexpr int kManySmallRuns = 10;
constexpr int kStageCode = 128;
constexpr int kManyGubRows = 100;    // a model with more GUB rows may be GUB-dominated

int clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

struct gub_stats {
  int live = 0;          // live rows
  int gub = 0, glb = 0;  // live GUB rows and GLB rows
  long long terms = 0;   // entries of the GUB rows
};

gub_stats count_rows(const predata *pd) {
  const lpdata *lp = pd->lp;
  gub_stats s;
  for (int r = 0; r < lp->m; ++r) {
    if (!mipred::row_live(lp, r)) continue;
    ++s.live;
    const int c = lp->rowclass[r];
    if (c == RCLS_SETPACK || c == RCLS_SETPACK_R) ++s.gub, s.terms += mipred::struct_nnz(lp, r);
    else if (c == RCLS_COVER || c == RCLS_COVER_R) ++s.glb;
  }
  return s;
}

bool gub_dominated(const gub_stats &s, const presize *ps) {
  return s.gub > kManyGubRows && ps->ncons < 2 * s.gub && ps->nbin < 10 * s.gub;
}

}  // namespace

int gub_row_limit(const predata *pd, const presize *ps, int small_runs, int all_small_runs,
                  int final_stage, int optbits) {
  const bool max_passes = (optbits & kBitMaxPasses) != 0;
  int h;
  if (small_runs < 1) h = final_stage || max_passes ? kNoLimit : kFirstLimit;
  else if (max_passes) h = kNoLimit;
  else if (small_runs == 1) h = kFirstLimit;
  else if (all_small_runs >= kManySmallRuns && small_runs > 4) h = clamp(ps->nbin / 100, 5, 10);
  else h = clamp(ps->nbin / 10, 5, 100);
  // In a GUB-dominated model (more than 100 GUB rows, fewer than twice as
  // many rows and ten times as many binaries) whose GUB and GLB rows leave
  // more than ten other rows, the limit drawn from the GUB rows' length
  // replaces the one from the counts, smaller or larger.
  const gub_stats s = count_rows(pd);
  if (gub_dominated(s, ps) && s.gub + s.glb < ps->ncons - 10) {
    const int avg = static_cast<int>(s.terms / s.gub);
    int h2 = std::max(2, std::min(ps->nbin / 20, avg));
    if (ps->ncons < 2 * ps->nint) h2 *= 3;
    h = h2;
  }
  return h;
}

bool spg_due(const spg_loop_state &s, const predata *pd, int optbits, int last_stage) {
  const gub_stats g = count_rows(pd);
  const bool fewer = g.gub < g.live;
  // Right after its own change, only while some row is no GUB row; right
  // after an elimination, only the first time.
  if (last_stage == SPG_AFTER_SELF && !fewer) return false;
  if (last_stage == SPG_AFTER_ELIM && s.after_elim) return false;
  return fewer || (optbits & kBitMaxPasses) || s.changes < kManySmallRuns;
}

int spg_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, spg_loop_state &s,
              int *iwork, int c, double *dwork, int e, int dual_settled) {
  const int final_stage = !(o->prelevel & kBitDual) || dual_settled ? 1 : 0;
  const int h = gub_row_limit(pd, ps, s.small_runs - s.small_mark, s.small_runs, final_stage,
                              o->prelevel);
  const int rows = ps->ncons, cols = ps->nvars;
  const int r = mip_gub_fixing(pd, &pd->prestate.stack, &pd->par, ps, iwork, dwork, c, e, 1,
                               (o->prelevel & kBitCoef) ? 1 : 0, final_stage, h);
  if (r <= 0 || presolve_stops(r)) return r;
  const bool earlier = s.changes > 0;
  ++s.changes;
  if (rows - ps->ncons < kSmallChange && cols - ps->nvars < kSmallChange) ++s.small_runs;
  // After many small runs, or a run that removed nothing after an earlier
  // one, a fixing of fewer than 100 columns does not restart the sweep: it
  // asks for one more sweep at its end instead.
  const bool nothing = rows == ps->ncons && cols == ps->nvars;
  s.stall = (s.small_runs > 5 || (nothing && earlier)) && !(o->prelevel & kBitMaxPasses) &&
            cols - ps->nvars < kSmallChange;
  if (r == KG_ZEROED) remove_zeros_arow(pd->lp, pd->colcnt, 1, "spg");
  const int v = print_newsize(pd, ps, "spg", kStageCode, start, o->print_flag, o->time_limit);
  return v ? v : KG_CHANGED;
}

}  // namespace kgub
