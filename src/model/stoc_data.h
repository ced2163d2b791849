// The copies of a model's time structure and stochastic data into another
// model (plain, as one stage for the chance-constrained copy, and renumbered
// for the permuted copy); the record itself is stoch/spdata.h.
#pragma once

#include <vector>

#include "stoch/spdata.h"

// Time and stochastic data of `source` into `target` in one pass, rows and
// columns renumbered by the permutations (entry i: the old index of new
// position i; both null: unchanged). 0, 2010, 2009 when the source has no
// stages or no stochastic rows, 2012 when the sizes differ, 2052 / 2049 for
// a permutation entry out of range, the loaders' codes, 2001.
int ZQcopyStocTimeData(ZQmodel *source, ZQmodel *target, const int *rowperm, const int *colperm);

// The rows (as loaded) that hold stochastic elements, ascending.
std::vector<int> sp_stochastic_rows(const SPData &data);
