// The dual presolve stage of the sweeps: dual fixing alternates with the
// row pass while each round's row pass still finds something, and the
// stage reports itself as "spd". It is the sweeps' counterpart of the
// first-call stage of the same name: reductions of other stages (merged
// columns, fixed binaries, rows made equalities) give the dual argument
// new columns to decide.
#include "mip/presolve/mip_dual_fixing.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_pre_stages.h"
#include "mip/presolve/mip_row_pass.h"

namespace {

constexpr int kBitSimple = 2;  // the row pass runs between dual-fixing rounds
constexpr int kStageCode = 32;
// Dual fixing gives no equality conversions of singleton tails up here.
constexpr int kFixMode = 0;

// The rounds of dual fixing and row passes: 1 something changed, 0
// nothing, else a status that ends the stage.
int dual_loop(predata *pd, presize *ps, int prelevel, dual_fix_work &w, int *row_passes) {
  int any = 0;
  for (;;) {
    const int d = mip_dual_fixing(pd, ps, w, kFixMode);
    if (d != 1) return d == 0 ? any : d;
    any = 1;
    if (!(prelevel & kBitSimple)) return 1;
    const int r = mip_check_rows(pd, ps, prelevel, 0, 1);
    ++*row_passes;
    if (r == 0) return 1;
    if (r != 1 && r != 2) return r;
  }
}

}  // namespace

int mip_dual_pre(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                 dual_fix_work &w, std::vector<int> &colwork, int *row_passes) {
  const int r = dual_loop(pd, ps, o->prelevel, w, row_passes);
  if (r <= 0 || r == PRESOLVE_PASS_NOMEM || r > PRESOLVE_PASS_COMPACT) return r;
  if (const int v = print_newsize(pd, ps, "spd", kStageCode, start, o->print_flag, o->time_limit))
    return v;
  const int c = mip_class_stage(pd, ps, colwork);
  return presolve_stops(c) ? c : PRESOLVE_PASS_CHANGED;
}
