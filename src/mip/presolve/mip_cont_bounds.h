// Implied bounds of the continuous columns in the simple stage of the MIP
// presolve (see mip_cont_bounds.cpp).
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

struct bt_state;

// Rounds over the live continuous columns: implied bounds that meet fix
// and remove the column, crossing ones prove infeasibility (-1), and a
// column in a variable-bound or link row keeps a moderate implied bound.
// 0 nothing, 1 changed, 3 a push failed.
int mip_cont_implied_bounds(predata *pd, presize *ps);

// The cheap bound tightening between full runs: rounds (at most 11, until
// one changes nothing) of the rounded implied bounds of the integer columns
// (a column whose bounds met is removed) and the continuous rule above over
// the columns whose tighter bound the last full run did not give back (all
// of them with st null); removed columns have the rows they left checked.
// The rounded bound tightening follows when a round moved something.
// 0 nothing, 1 changed, -1 infeasible, 3 a push failed, or a callee's
// stop status. work: grown to 2n + m doubles when shorter.
int bound_tighing_only_new(predata *pd, presize *ps, std::vector<double> &work,
                           const bt_state *st);
