// Internal services of the concurrent and parallel MIP solves: the race of
// serial MIP solves over model copies (ZQsolveMIPCC's run), its built-in
// strategies, the branching-priority lists they load, the exchange of the
// MIP solution blocks, and the parallel priority-list and node-split solves.
#pragma once

#include "model/model.h"

struct ccdata;
struct ccthread;

// The concurrent MIP run. mode 0 uses the registered strategies or the
// standard defaults, mode 1 the registered strategies or the priority-list
// defaults. status (may be null) receives the caller's MIP status.
int ZQI_solveMIPGenericCC(ZQmodel *model, int *status, int mode);

// Built-in strategy of thread i: branching, node-selection and heuristic
// variants (threads 1 to 9), or a priority list (threads 1 to 4). 2010 for
// a null model, else 0 (a failing priority list returns its error).
int ZQI_Default_CCMIP_Strategy_Thread_cb(ZQmodel *model, int i, ccdata *run);
int ZQI_Default_CCMIP_Strategy_Thread_cb_Pri(ZQmodel *model, int i, ccdata *run);

// Loads branching priorities (and makes the search use only them). Most
// fractional: the relaxation is solved and the integer column nearest 0.5
// gets m + 1 with direction 1 (1 with direction 0), and so on; nothing is
// loaded when the relaxation has no optimum. Random: a fixed-seed shuffle,
// 1..m on the integer columns, 0 on the continuous ones; every call on the
// same model gives the same list.
int ZQparaPriorityMostFrac(ZQmodel *model, int direction);
int ZQparaPriorityRandom(ZQmodel *model, int direction);

// Exchanges the MIP solution blocks of a and b with the search figures the
// result readers answer from, and gives b a's last-solve error code.
void ZQI_swap_mipsol(ZQmodel *a, ZQmodel *b);

// New-incumbent and solution-insertion callbacks of every model of a run
// (user data: that model's ccthread).
int fnMipCallback(ZQmodel *model, void *record, double objective, double *x);
int fnMipInsSolCallback(ZQmodel *model, void *record, double *x, double bound);

// Parallel solves beside the concurrent run: copies differing in their
// branching priorities race (registered strategies, or the four priority
// lists and a plain solve), or the model is split into a power-of-two
// number of subproblems by branching and those are solved in parallel.
// The third solves serially with every solver thread count at 1.
int ZQsolveParaPriorityMIP(ZQmodel *model);
int ZQsolveParaNodeMIP(ZQmodel *model);
int ZQsolveParaNodeMIP2(ZQmodel *model);
