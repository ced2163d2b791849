// Small stages of the MIP presolve pass loop: integer columns of range one
// shifted to binaries, the row scaling of the first call, and the duplicate
// stage that runs the duplicate-row pass.
#pragma once

#include "foundation/lt_time.h"
#include "mip/presolve/presolve_data.h"

struct mip_pre_opts;

// Every integer column on [L, L + 1] with L != 0 (not nonlinear) moves
// onto [0, 1]: a bound-move record, right-hand sides lowered by L times
// the coefficients, L times the cost into the objective constant. 1 when a
// column moved, 0 none, 3 a push failed.
int check_for_bins(predata *pd, presize *ps);

// Continuous columns with a lower bound above 1000 whose row terms stay
// small are shifted to start at zero; rows with |rhs| below 100 whose
// coefficients fall below 1e-8 are multiplied by a power of two that lifts
// them; coefficients below 1e-14, and at or below the zero tolerance on
// unfixed columns, are dropped where the change stays far inside the
// feasibility tolerance. 0 nothing, 1 changed, 2 coefficients dropped,
// 3 a push failed.
int scale_mip_rows(predata *pd, presize *ps);

// Run counts of the duplicate stage over one call of the pass loop, and
// what the loop tells it about the sweep.
struct dup_stage_state {
  int dupcol_runs = 0;   // duplicate-column passes made
  int dupcol_limit = 3;  // passes allowed without level bit 1024
  int duprow_runs = 0;   // duplicate-row passes made
  int duprow_limit = 3;  // passes allowed without level bit 1024
  // Which duplicate pass made the model's last change: 6 the column pass,
  // 7 the row pass, 0 another stage (or none yet). The loop clears it when
  // another stage changes the model.
  int last_change = 0;
  bool restart = false;  // in: a change of the current sweep asks for it to start over
};

// The duplicate stage (level bit 32): the duplicate-column pass ("dcp"),
// then the duplicate-row pass, a second time at once when the first asks
// for it ("drp"), each within its run limit (raised while passes remove
// many columns or rows). 0 nothing, 1 changed, -1 infeasible, 3 a push
// failed, or the verdict of a size report (4, 5). The column pass is left
// out on a model without integer columns and while the duplicate passes
// made the model's last change; when it is left out with a restart of the
// sweep pending, the rows wait for the restart too. The row pass waits
// until the column pass has run in this call, is left out while the row
// pass made the model's last change, and a column pass that removed 10
// rows or columns or more ends the stage before it. With the first-call
// flags (first_col, first_row; both or neither), a pass whose flag is
// already cleared is skipped, and a pass that runs clears its flag.
int dup_row_col(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                dup_stage_state *state, bool *first_col = nullptr, bool *first_row = nullptr);
