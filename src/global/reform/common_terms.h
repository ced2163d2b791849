// Common-term collection of one row: the row is read into signed terms of
// factors, factors shared by the two terms of a sum are pulled out
// (x y + x z = x (y + z)), univariate polynomial runs are rewritten as
// shifted powers, and repeated variable factors are written as powers. The
// check mode only reports whether the row has a common term.
#pragma once

#include <vector>

#include "instruct/store.h"

// A factor: items in writing order. An item of 0 or more is the position of
// one instruction of the working code; -1001, -1002, -1003 write EP_PLUS,
// EP_MINUS, EP_MULTIPLY; -1062 is followed by a number operand and writes
// EP_PUSH_NUM of it.
struct CtFactor {
  std::vector<int> items;
};
struct CtTerm {
  int sign = 0;  // 0 plus, 1 minus
  std::vector<CtFactor> factors;
};

// Rewrites (mode 0) or checks (mode 1) row `row` of the model's list `list`.
// *found (may be null): a factor was collected, or in check mode a variable
// is shared by two terms of a sum. Code that cannot be read leaves the row's
// words as they were and answers 0.
int CommTermCollect(ZQmodel *model, int list, int row, int mode, int *found);
// The same with the row's words read from `words` (a copy of the list's code
// that the row's start and end index).
int CommTermCollectFrom(ZQmodel *model, int list, int row, int mode,
                        const std::vector<int> &words, int *found);
// Marks (4) the nonlinear rows of both lists whose expanded form has common
// terms; *found (may be null) tells whether one was marked. 2033 without
// lists.
int CollectCheck(ZQmodel *model, int *found);

// The run of one-variable terms c x^k at the start of `terms`, rewritten as
// shifted powers into `out` (*done 1, *next the index after the run), or
// nothing (*done 0) when the run has fewer than two terms or degree below 2.
int transform_poly_lump(const std::vector<int> &code, const std::vector<CtTerm> &terms,
                        NumberTable &nums, const double *reserved, std::vector<int> &out,
                        int *done, size_t *next);
