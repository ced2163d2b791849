// Scenario and node solutions read back from where the stochastic solve
// left them (see solutions.cpp). Scenario vectors are in core order until
// `ZOV_permColSolution` / `ZOV_permRowSolution` carry them to loaded order.
#pragma once

#include "stoch/spdata.h"

int ZOV_getScenarioPrimalSolution(SPData *d, int scenario, double *x, double *obj);
int ZOV_getScenarioSlacks(SPData *d, int scenario, double *s);
int ZOV_getScenarioDualSolution(SPData *d, int scenario, double *y);
int ZOV_getScenarioReducedCost(SPData *d, int scenario, double *dj);
int ZOV_getNodePrimalSolution(SPData *d, int scenario, int stage, double *x);
int ZOV_getNodeDualSolution(SPData *d, int scenario, int stage, double *y);
int ZOV_getNodeReducedCost(SPData *d, int scenario, int stage, double *dj);
int ZOV_getNodeSlacks(SPData *d, int scenario, int stage, double *s);
int ZOV_getStocParOutcomesOrdered(SPData *d, int scenario, double *values, double *prob);
int ZOV_permColSolution(SPData *d, double *x, int count);
int ZOV_permRowSolution(SPData *d, double *y, int count);
