// Rewriting special ordered sets, cardinality sets, semicontinuous columns,
// all-different groups and indicator constraints into ordinary rows and
// binary columns, and taking the rewrite back.
//
// The branch and bound only knows linear rows and integer columns, so a MIP
// solve (and a file writer or a rounding pass that wants the plain linear
// form) brackets its work with bnb_add_sets_prob / bnb_del_sets_prob. The
// appended rows and columns are always the last ones of the model; their
// counts are kept in the model so that the deletion removes exactly them.
#pragma once

#include "model/model.h"

// Appends the rows and binaries of every active structure. `vector` is null
// or the address of a malloc'ed array of one value per column; on return it
// holds a new array over the new column count (old values first, derived
// values of the new binaries behind them). Returns 0 or an error code; after
// an error the caller still runs bnb_del_sets_prob.
int bnb_add_sets_prob(ZQmodel *model, double **vector);

// Removes what bnb_add_sets_prob appended and undoes the indicator rewrite.
void bnb_del_sets_prob(ZQmodel *model);

// Pair order of the assignment form: by column position, then by group
// position; never reports equality (qsort comparator over int[2]).
int sort_assign_var(const void *a, const void *b);

// Column bounds implied by the rows and integrality (either output may be
// null); the internal form of ZQgetBestBounds.
int mip_best_bounds(ZQmodel *model, double *lower, double *upper);
