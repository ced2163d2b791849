// Slack columns of the MIP presolve: temporary slacks that turn inequality
// rows into equalities for the slack round of the pass loop, their removal
// afterwards, and the permanent slacks of the rows that alone hold back a
// costed integer column.
#pragma once

#include "mip/presolve/presolve_data.h"

// Adds a slack column to every inequality row that qualifies (by its class
// or a continuous column; class 12 only with allow_class12), while the
// extra column room and the matrix room last. 1 when any was added.
int make_slacks_into_vars(predata *pd, presize *ps, int allow_class12);

// Takes out every slack column from first_slack on (one entry, cost 0, not
// touched by a postsolve record, row still an equality) whose lower or
// upper bound the rest of its row implies, and turns the row back into the
// inequality that the slack's other bound leaves (the implied one when the
// other is infinite, so a row never stays an equality without its slack).
// Returns the number removed.
int remove_slacks_vars(predata *pd, presize *ps, int first_slack);

// For each live linear integer column with a cost above 1e-6, finite
// unequal bounds and no equality (or equality-like, or nonlinear) row:
// when exactly one row holds it back in the direction its cost favours,
// that row is of a mixed or integer class (8 only from below, 9, 25, 33,
// 36), the side its sense bounds is not entirely finite and its
// coefficients span less than 1e6, the row gets a permanent slack (once;
// row_mark holds one int per row). Returns the number added.
int make_slacks_into_perm_vars(predata *pd, presize *ps, int *row_mark);
