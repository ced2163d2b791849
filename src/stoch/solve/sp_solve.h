// The stochastic solve: the entry the host calls (sp_solve_entry.cpp), the
// method dispatcher (sp_dispatch.cpp), the closing result lines
// (sp_result_display.cpp) and the augmented Lagrangian decomposition
// (ald.cpp).
#pragma once

#include "stoch/spdata.h"

// Runs one stochastic solve on the record; status (may be null) receives
// the final status. Returns an error code.
int ZOV_solveSP(SPData *data, int *status);
// The two Benders-type methods (1 nested Benders, -1 SBD); not part of the
// library yet, they answer 2029.
int ZOV_solveBenders(SPData *data, int mode, int *status);
// Stores a stage aggregation scheme of n entries: 0, 2010, 2025, 2001.
int ZOV_aggregateStages(SPData *data, const int *scheme, int n);
// Writes the closing lines of a solve; returns the last query's code.
int ZOV_displayResult(SPData *data);

// Method 2: augmented Lagrangian decomposition over the scenario models.
int ZOV_solveALD(SPData *data, int *status);
// Frees the augmented Lagrangian record and clears the handle (none is fine).
void ZOV_deleteALD(ALDData **ald);
