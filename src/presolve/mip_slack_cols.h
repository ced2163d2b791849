// Slack columns of the MIP presolve: temporary slacks that turn inequality
// rows into equalities for the slack round of the pass loop, and their
// removal afterwards.
#pragma once

#include "presolve/presolve_data.h"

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
