// The feasibility form of a model that the "infeasible or unbounded"
// settlements of the LP route and of the MIP entry solve: a copy with a zero
// objective (which cannot be unbounded), no settlement of its own and a
// silent log.
#pragma once

#include "tarvo.h"

// A copy of model with every cost zero, ZQ_IPARAM_SOLVER_IUSOL 0 and the
// print parameter print_param at 0; null when the copy or one of its edits
// fails (the caller then leaves its answer open).
ZQmodel *feasibility_copy(ZQmodel *model, int print_param);
