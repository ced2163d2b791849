// Cuts in compressed sparse row form, each with a sense, a right-hand side,
// two integer tags and an optional name: the container in which the
// decomposition solvers collect cuts and into which the stochastic layer
// hands the equality rows of a model (see sparse_cut_pool.cpp).
#pragma once

#include <string>
#include <vector>

#include "stoch/spdata.h"

struct SparseCutPool {
  std::vector<int> rowStart;      // [cutCapacity + 1] cut i owns rowStart[i] .. rowStart[i+1]-1
  std::vector<int> colIndex;      // [nzCapacity] column of each nonzero
  std::vector<double> coef;       // [nzCapacity] coefficient of each nonzero
  std::vector<double> rhs;        // [cutCapacity] right-hand side
  std::vector<char> sense;        // [cutCapacity] 'L', 'G' or 'E'
  std::vector<int> child;         // [cutCapacity] child of an optimality cut, negative feasibility, -99 objective
  std::vector<int> flags;         // [cutCapacity] flags of the producing cut
  std::vector<std::string> name;  // [cutCapacity] optional names, empty unless set
  int nCuts = 0, nNonzeros = 0;   // in use
  int cutCapacity = 0, nzCapacity = 0;
};

// A pool with room for `nz` nonzeros and `cuts` cuts: null with 2025 for a
// capacity below 1 (the error output may be null).
SparseCutPool *ZOV_newSparseCutPool(int nz, int cuts, int *error);
void ZOV_deleteSparseCutPool(SparseCutPool **pool);
void ZOV_clearSparseCutPool(SparseCutPool *pool);
// Capacities only grow: 0, 2025 a capacity below 1, 2001.
int ZOV_resizeSparseCutPool(SparseCutPool *pool, int nz, int cuts);
// Appends every cut of `source` to `dest`: 0, 2010, 2025, 2001, 2015 when
// the source's row starts do not span its nonzeros (counts unchanged).
int ZOV_addSBDSparseCut2SparseCutPool(SPData *data, SparseCutPool *dest, const SparseCutPool *source);
// The equality rows among `rows` of `model` as cuts of sense 'L' with
// negated coefficients and right-hand side, named from `names` when given:
// 0 (also for a null pool), 2010, and the codes of the row reader and the
// append.
int ZOV_appendEQRows2Cutpool(SPData *data, SparseCutPool *pool, ZQmodel *model, const int *rows, int count,
                             char **names);
