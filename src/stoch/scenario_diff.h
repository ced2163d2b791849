// Scenario models of a stochastic model (see scenario_diff.cpp): built from
// the core, moved between scenarios by differences, solved and released.
#pragma once

#include "stoch/spdata.h"

// Scenario models: a null handle gets a new model of the scenario (an index,
// or -1 default, -2 average, -3 median, -4 the core as it stands); a set
// handle is moved to the scenario by differences.
int ZOV_buildScenarioModel(SPData *data, ZQmodel **model, int scenario, double *prob);
int ZOV_buildDiffByScenario(ScenarioDiff *diff, SPCore *core, SPEventTree *tree, int scenario,
                            double *prob);
int ZOV_buildDiffByNode(ScenarioDiff *diff, SPCore *core, SPEventTree *tree, int node, double *prob);
int ZOV_addDiffElem(ScenarioDiff *diff, SPCore *core, int stage, int block, int kind, int index,
                    double value);
int ZOV_applyDiff(ScenarioDiff *diff, SPCore *core, int scenario, ZQmodel *model);
int ZOV_solveScenarioModel(SPData *data, ZQmodel *model, int scenario, int method, int *status,
                           int *iterations, double *obj, double *pinfeas, double *x);
int ZOV_releaseScenarioModel(SPData *data, ZQmodel **model);
// True when the callers share the benchmark model as their scenario model.
bool sp_shared_workspace(const SPData *data);

// Is a status one that holds a solution (1, 2, 5, 8)?
inline bool sp_status_solved(int st) { return st == 1 || st == 2 || st == 5 || st == 8; }
