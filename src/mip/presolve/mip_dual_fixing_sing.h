// Dual fixing from singleton continuous columns: a continuous column that
// sits in one row and can grow (or shrink) without limit prices that row,
// since any change of the row's activity can be bought through it at its
// cost ratio. The prices bound every row's dual value; a column whose
// reduced cost keeps one sign over those bounds is fixed where its cost
// sends it.
#pragma once

#include "mip/presolve/presolve_data.h"

// Runs the fixing once. gap_tol is the search's relative optimality
// tolerance; the sign tests use the smaller of it and the feasibility
// tolerance. 0 nothing changed, 1 columns fixed, 3 a postsolve push
// failed, -3 the row prices contradict each other or a column with a
// definite reduced cost has no bound on its improving side (unbounded
// when the model has a point at all).
int dual_fixing_sing(predata *pd, presize *ps, double gap_tol);
