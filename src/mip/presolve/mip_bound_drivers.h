// The full bound-tightening driver of the MIP presolve and the implied-
// integer check of new continuous bounds (see mip_bound_drivers.cpp).
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

// What one full run leaves for the next: the run has happened, and which
// continuous columns got a tighter bound given back.
struct bt_state {
  int done = 0;               // a full run has finished
  std::vector<char> newbnd;   // [n] a tighter bound of the column was given back
};

// Whether some live column's bounds lie within the zero tolerance: the row
// rewrites then wait until the column is fixed and removed.
bool nearly_fixed_column(const predata *pd);

// Applies the implied bounds of the continuous columns marked in st (a
// first sweep while they are fewer than half of the columns, then up to 6
// sweeps over a list that drops the settled ones). 1 changed, 0 not, -1
// crossing bounds.
int list_bound_tighing(predata *pd, presize *ps, bt_state *st);

// Propagates implied bounds over continuous and integer columns (round 0
// lets the integer sweep run up to 11 rounds while it moves), keeps the
// tighter integer bounds and the continuous ones the keep rules name (a
// huge bound made moderate, the sign of a free column, the bounds of an
// implied-integer candidate that moved by a relative 1e-5, at an integer),
// gives the other continuous bounds back (setting *bt_flag and marking
// them in st) and removes columns whose bounds met. After a first run
// (st->done) a run starts with list_bound_tighing. st may be null. work:
// at least 2n + m doubles (grown when shorter). 0 nothing, 1 changed, -1
// infeasible, 3 a push failed. With coef_mode one propagation is followed by
// coefficient reduction and the row rewrites (skipped while a column is
// nearly fixed) in place of the rounded sweeps, before the keep rules; the
// answer then adds the rewrites' answer (at most 2).
int bound_tighing(predata *pd, presize *ps, int round, std::vector<double> &work, int *bt_flag,
                  bt_state *st, int coef_mode = 0);

// Withdraws the implied-integer mark (pd->impint) of continuous columns
// whose new bounds are fractional; a bound counts as new when it differs
// from its saved copy (every bound when no copies are given).
void check_imp_ints_bounds(predata *pd, const double *saved_lb, const double *saved_ub);
