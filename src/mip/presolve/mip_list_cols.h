// Singleton columns that share one row, looked at together: in a
// set-packing row at most one of their literals is set, and since they
// meet no other row, any point that sets one can set the cheapest instead.
#pragma once

#include "mip/presolve/presolve_data.h"

// list[0 .. count-1]: columns lying in the row of list[0], a live
// singleton column. In a set-packing row the member with the cheapest
// literal stays and every other live binary singleton member goes to the
// bound that clears its literal; other rows are left alone. 0 nothing, 1
// changed, 3 a postsolve push failed.
int check_list_cols(predata *pd, poststack *st, presize *ps, int count, const int *list);
