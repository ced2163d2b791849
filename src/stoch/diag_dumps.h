// Plain-text diagnostic dumps of the stochastic layer (see diag_dumps.cpp).
// Nothing in the library calls them; they write to standard output unless
// a path is named.
#pragma once

#include "stoch/spdata.h"

// Stage block (r, c), c <= r, of the split core: 0, 2010, 2015 for a block
// outside the layout or an off-diagonal block holding diagonal data.
int ZOV_dumpBlockMatrices(const SPCore *core, int r, int c);
// The event tree by parent and by child, and the children of node `node`
// (and of the next nodes while `recurse` is set, up to the first without
// children): 0, 2333 before the tree is built.
int ZOV_dumpEventTree(SPData *data);
int ZOV_dumpChildrenByNode(SPData *data, int node, int recurse);
// Scenario blocks of `values` (`per_scenario` each): every scenario for
// scenario -1 under `title` ("Scenario solutions" when null), else one.
int ZOV_dumpScenSol(const SPData *data, const double *values, int scenario, int per_scenario, const char *title);
// A change vector (nothing for null) and a plain vector.
int ZOV_dumpDiff(const SVector *v, const char *label);
int ZOV_dumpDoubleVector(const double *x, int n);
// The model's stages as an explicit time file (the model's names and stage
// names, "TIME%04d" without them): 0, 2309, the name getters' codes.
int ZOV_dumpTimeExplicit(ZQmodel *model, const char *path);
