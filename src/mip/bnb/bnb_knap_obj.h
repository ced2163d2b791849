// The objective knapsack of the root set-up (bnb_bound_knap_obj).
//
// For a small pure 0-1 model without an incumbent, single rows solved as
// knapsacks against the objective give either a cutoff (an equality row
// bounds what the objective can reach over its columns) or, when every row
// is an inequality, a candidate point assembled from the rows' knapsack
// answers that becomes the first incumbent when it meets every row.
#pragma once

#include "mip/bnb/bnbdata.h"

// Runs over the rows of bnb->knap_rows. *status is set to 0. Returns 0, or
// the error of the knapsack solver (2017, 2023) or of the incumbent update.
int bnb_bound_knap_obj(bnbdata *bnb, int *status);
