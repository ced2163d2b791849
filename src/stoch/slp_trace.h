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
// A diagnostic build of the linear form of the block events of an
// instruction-list record, traced into "slpbuild.c" under bit 0x10 (no
// symbolic link followed; untraced when the file cannot be made): a new
// record on the core model's matrix with one block event per block event
// of `sp`, its coefficients evaluated realization by realization. Null with
// 2010, 2368 explicit scenarios, 2364 no events, 2015 not an instruction
// core with listed coefficients and consistent stages; once made, the
// record is returned also when a later step failed (its code in `error`).
// The caller deletes it with ZOV_deleteSPData.
SPData *ZOV_dbgEventsBySLP(SPData *sp, int *error);
