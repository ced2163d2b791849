// The benchmark and wait-and-see solves of a stochastic model (see
// wait_and_see.cpp), run by the dispatcher before the method.
#pragma once

#include "stoch/scenario_diff.h"

// Benchmark and wait-and-see solves.
int ZOV_solveBench(SPData *data, int code);
int ZOV_solveWS(SPData *data);
int ZOV_solveWS_MT(SPData *data);
int ZOV_getFirstStageSolution(SPData *data, int *cols, double *values, int *count);
int ZOV_getFirstStageBounds(SPData *data, double *scratch, double *lower, double *upper);
void ZOV_qsort_WSstat(SPData *data, int count, int unused);
