// Singleton columns that share one row, looked at together: since they
// meet no other row, a point that sets one member's literal can set a
// cheaper member's instead wherever the row keeps its room.
#pragma once

#include "mip/presolve/presolve_data.h"

// list[0 .. count-1]: columns lying in the row of list[0], a live
// singleton column. In a set-packing row the member with the cheapest
// literal stays and every other live binary singleton member goes to the
// bound that clears its literal. In another inequality row with a finite
// least activity, members whose literal never pays or that a lighter,
// no dearer member excludes are cleared, and conflict-graph edges join the
// kept members to the row's other directed binaries they cannot be set
// with. Plain +-1 rows, covers, precedence rows and equalities are left
// alone. 0 nothing, 1 changed, 3 a postsolve push failed.
int check_list_cols(predata *pd, poststack *st, presize *ps, int count, const int *list);
