// The first-call stages of the MIP presolve pass loop. Before the first
// sweep the model is cleaned by the cheap passes in a fixed order, so the
// sweeps start from rows and columns that the row pass, the column pass,
// a full bound tightening and dual fixing have already reduced:
//   1. row pass and empty / singleton columns, reported as "sp1";
//   2. bound tightening of the integer columns, then of the continuous
//      ones, then zero coefficients, reported as "spb";
//   3. with level bit 128, the conflict-graph reductions ("sgc");
//   4. the passes of step 1 again ("sp1");
//   5. with level bit 32, dual fixing repeated while each round's row pass
//      still changes something, reported as "spd".
// Every report runs the time and interrupt test; the classes are
// refreshed after each stage that changed the model.
#include <cstddef>
#include <vector>

#include "mip/presolve/gub/gub_cgraph.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_cont_bounds.h"
#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_dual_fixing.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_pre_stages.h"
#include "mip/presolve/mip_row_pass.h"
#include "mip/presolve/mip_simple_redu.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

constexpr int kBitSimple = 2;
constexpr int kBitDual = 32;
constexpr int kBitBinRows = 128;
constexpr int kBitRowAgg = 256;
constexpr int kMaxDualRounds = 20;

struct init_ctx {
  predata *pd;
  presize *ps;
  const mip_pre_opts *o;
  lt_time start;
  std::vector<int> colwork;
  std::vector<double> dwork;
  bt_state *bt;  // state of the bound tightening across its runs
  dual_fix_work dual;
};

// Reports a stage that changed the model and refreshes the classes.
int report(init_ctx &c, const char *tag, int code) {
  if (const int v = print_newsize(c.pd, c.ps, tag, code, c.start, c.o->print_flag,
                                  c.o->time_limit))
    return v;
  const int r = mip_class_stage(c.pd, c.ps, c.colwork);
  return presolve_stops(r) ? r : PRESOLVE_PASS_NONE;
}

// Row pass, then empty and singleton columns. Pass status.
int rows_and_columns(init_ctx &c) {
  int r = mip_check_rows(c.pd, c.ps, c.o->prelevel, 0, 1);
  PRESOLVE_TRY(r);
  int cand = 0;
  const int s = check_for_empty_and_singleton_cols(c.pd, c.ps, 1, &cand, c.o->prelevel);
  PRESOLVE_TRY(s);
  return r || s ? 1 : 0;
}

// Integer bounds (rounded), then the continuous columns' implied bounds,
// then zero and negligible coefficients (the matrices compacted when some
// went).
int bounds(init_ctx &c) {
  const int r = mip_bound_stage(c.pd, c.ps, c.dwork, c.bt);
  PRESOLVE_TRY(r);
  const int s = mip_cont_implied_bounds(c.pd, c.ps);
  PRESOLVE_TRY(s);
  const int z = check_for_zero_coefs(c.pd, c.ps);
  if (z) remove_zeros_a(c.pd->lp, c.pd->colcnt, 1, "spb");
  return r || s || z ? 1 : 0;
}

// The conflict-graph reductions with the rows reclassified first.
int cgraph_first(init_ctx &c) { return kgub::cgraph_stage(c.pd, c.ps, 1, nullptr); }

// Dual fixing, each fixing round followed by a row pass; the rounds go on
// while the row pass changes something.
int dual_rounds(init_ctx &c) {
  int any = 0;
  for (int round = 0; round < kMaxDualRounds; ++round) {
    const int d = mip_dual_fixing(c.pd, c.ps, c.dual, 0);
    PRESOLVE_TRY(d);
    if (d == 0) break;
    any = 1;
    const int r = mip_check_rows(c.pd, c.ps, c.o->prelevel, 0, 1);
    PRESOLVE_TRY(r);
    if (r == 0) break;
  }
  return any;
}

// The doubleton rows once, without the row-aggregation bit.
int doubletons_first(init_ctx &c) {
  return check_for_doubleton_rows(c.pd, c.ps, c.o->prelevel & ~kBitRowAgg, 0);
}

}  // namespace

int mip_pre_loop_init(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                      int *changed, bt_state *bt) {
  if (!(o->prelevel & kBitSimple)) return 0;
  const size_t ncols = static_cast<size_t>(pd->lp->n) + pd->lp->ecap - pd->lp->eused;
  init_ctx c{pd, ps, o, start, std::vector<int>(2 * ncols + pd->lp->m + 2),
             std::vector<double>(2 * ncols + pd->lp->m + 2), bt, {}};
  struct step {
    int (*run)(init_ctx &);
    const char *tag;
    int code;
    int bit;
  } const steps[] = {{rows_and_columns, "sp1", 2, kBitSimple},
                     {bounds, "spb", 2, kBitSimple},
                     {cgraph_first, "sgc", kBitBinRows, kBitBinRows},
                     {rows_and_columns, "sp1", 2, kBitSimple},
                     {dual_rounds, "spd", kBitDual, kBitDual},
                     {doubletons_first, "sp3", kBitRowAgg, kBitSimple}};
  for (const step &s : steps) {
    if (!(o->prelevel & s.bit)) continue;
    const int r = s.run(c);
    PRESOLVE_TRY(r);
    if (!r) continue;
    *changed = 1;
    if (const int v = report(c, s.tag, s.code)) return v;
  }
  return 0;
}
