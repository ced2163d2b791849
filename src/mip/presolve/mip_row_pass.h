// The row pass of the MIP presolve (see mip_row_pass.cpp).
#pragma once

#include "mip/presolve/presolve_data.h"

// Walks the rows once (from the last with reverse): infeasible rows end the
// pass (-1); empty, redundant, singleton and forcing rows are reduced by
// the kernel's row reductions, and a row's singleton
// columns by the singleton-column reduction, then by the binary-split
// elimination and the disaggregation of a variable upper bound
// (mip_disagg.h). With level bit 16 a two-term
// equality (of a set-row class, any class with any_class) loses one column
// by substitution, and when nothing changed the two-term set equalities
// are aggregated. 0 nothing,
// 1 changed, -1 infeasible, 3 a push failed, or a kernel status outside
// 0 .. 2. Nonlinear rows are left alone.
int mip_check_rows(predata *pd, presize *ps, int prelevel, int reverse, int any_class);
