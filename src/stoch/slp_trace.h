// Traces of the linear form of an instruction-list stochastic model and a
// consistency check of the stochastic settings (see slp_trace.cpp). The
// writers write to the stochastic data's trace file (`linearSpDump`) and
// nothing without one; nothing in the library calls the check.
#pragma once

#include <vector>

#include "stoch/spdata.h"

// Coefficient k with its row and column stages, a "-" when neither is the
// stage of the traced parameter (`linearSpParam`), and its expression.
void ZOV_dbgWriteWijList(SPData *sp, int k);
// Parameter s with its stage.
void ZOV_dbgWriteIstvList(SPData *sp, int s);
// Every coefficient with the parameters of its list (`lists[k]`): 0, or -1
// without a trace file.
int ZOV_dbgWriteIstv(SPData *sp, const std::vector<std::vector<int>> &lists);
// 1 when a > b (operator 1), a < b (operator -1), |a - b| <= 2^-52 (any other).
int ZOV_dbgCheckOp(int op, double a, double b);
// Compares 45 stochastic settings of the record with its model's and
// reports on standard error from the first pair that differs: 0, 2010.
int ZOV_dbgCheckStocParams(SPData *sp);
