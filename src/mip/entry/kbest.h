// Internal services of the k-best MIP search and the lexicographic
// objective-pool passes: the zero-half strengthening of no-good rows, the
// callback that files each k-best solution in the MIP solution pool, and the
// pool passes run after a MIP solve.
#pragma once

#include <cstddef>

#include "model/model.h"

// Outcome bits of a k-best search, kept in ZQmodel::rs_kbest_flags.
enum {
  KBEST_NO_SOLUTION = 2,  // a re-solve ended without a solution
  KBEST_NO_BINARY = 4,    // the model has no binary column (or no type array)
};

// Allocator of the next-best step's work arrays (std::calloc; a test swaps
// it to reach the out-of-memory answer).
extern void *(*g_kbest_calloc)(size_t count, size_t size);

// Longest file root the k-best search takes (the written names add at most
// "_4294967295.sol").
constexpr int kKbestMaxRoot = 240;

// Combines the newest of the last *nadded rows (no-good rows of the search)
// with each earlier one of equal length whose right-hand sides sum to an odd
// integer part, and appends the zero-half rows; *nadded grows by the rows
// appended. iwork and dwork hold at least three entries per column. 0, 2015
// when two rows list their columns in different orders, or the data
// interface's error.
int addZeroHalfCuts(ZQmodel *model, int *nadded, int *iwork, double *dwork, int use_gop);

// K-best callback of the objective-pool passes: files the resident MIP
// solution in the pool under the list's current objective.
int cbAdd2MIPPool(ZQmodel *model, void *objlist, double objective, double *x);

// Lexicographic passes over the model's MIP objective pool after a solve.
int ZQsolveMIPPool(ZQmodel *model);
