// The dual-fixing pass of the MIP presolve: columns whose value the cost
// and the direction their rows restrict them decide are fixed, inequality
// rows that some optimum keeps tight become equalities, and continuous
// singleton columns get the bound their row implies. The first-call stage
// "spd" runs it in turn with the row pass.
#pragma once

#include <vector>

#include "mip/presolve/mip_pre.h"
#include "mip/presolve/presolve_data.h"

// Work of one call, sized by the pass itself on first use and kept by the
// caller between calls so that the rounds allocate nothing.
struct dual_fix_work {
  std::vector<int> marks;     // per row / column, zero between uses
  std::vector<int> list;      // growing column list of the cascades
  std::vector<int> scratch;   // list area handed to the singleton-row check
  std::vector<int> cla_out;   // output of the column classification (2n)
  std::vector<double> rowval; // per row: largest cost ratio of a semi-free row
  std::vector<int> touched_rows;     // rows a plant-location merge touches, in touch order
  std::vector<double> touched_vals;  // their merged coefficients
};

// Runs the pass once. no_equalities forbids the equality conversions of the
// singleton tails. 0 nothing changed, 1 changed, 3 a postsolve push failed,
// -3 a costed column can move without limit in its improving direction
// (unbounded when the model has a point at all), or a status outside 0..2
// of the singleton-row or singleton-column checks.
int mip_dual_fixing(predata *pd, presize *ps, dual_fix_work &w, int no_equalities);

// The dual stage of the sweeps: dual fixing and the row pass in turn
// while both find something (the row pass only with level bit 2), the
// stage reported as "spd" and the classes refreshed after a change.
// 1 changed, 0 nothing, or a status that ends the presolve (3, 4, 5 or a
// model status); *row_passes counts the row passes made.
int mip_dual_pre(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                 dual_fix_work &w, std::vector<int> &colwork, int *row_passes);
