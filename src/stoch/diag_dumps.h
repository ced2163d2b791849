// Plain-text diagnostic dumps of the stochastic layer (see diag_dumps.cpp).
// Nothing in the library calls them; they write to standard output unless
// a path is named.
#pragma once

#include <cstdio>

#include "stoch/spdata.h"

struct StoLPData;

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

// Instruction-list data (diag_dumps_instr.cpp): the model's store, the
// instruction core of the stochastic data (to `path`, standard output when
// null), the same core to standard output, the stochastic-variable record
// with its expressions (the stream becomes the trace file of `sp`), and one
// stage block of the core model (2357 without stage starts).
int ZOV_dumpCoreModelInstr(ZQmodel *model, const char *path);
int ZOV_dumpCoreInstr(const SPCore *core, const char *path);
int ZQI_DumpCoreInstrBlock(ZQmodel *model);
int ZOV_DumpStvsLPData(SPData *sp, const StoLPData *sto, FILE *fp);
int ZQI_DumpCoreBlock(ZQmodel *model, int r, int c);

// Events, scenarios and equivalents (diag_dumps_events.cpp). Elements are
// shown at their rows and columns as loaded; `by_coefficient` shows an
// instruction parameter once per linear coefficient it defines.
int sp_dump_usr_vector(FILE *fp, const SPCore &c, const char *title, const char *label, const int *block,
                       const int *pos, const signed char *kind, const double *values, int n, bool by_coefficient);
int ZOV_dumpUsrVector2(const SPCore *core, const char *title, const char *label, const int *block, const int *pos,
                       const signed char *kind, const double *values, int n);
int ZOV_dumpUsrVector(const SPCore *core, const char *title, const char *label, const int *block, const int *pos,
                      const signed char *kind, const double *values, int n);
int ZOV_dumpUsrEvent(const SPCore *core, const SPEvent *e, int number);
int ZOV_dumpUsrNode(const SPCore *core, const SPScenarioNode *node, int stage);
int ZOV_dumpStocData(const SPCore *core, const SPEventTree *ev);
// 2333 before the tree is built; the bases and primal values read the
// attached equivalents (2009 without them).
int ZOV_dumpDeteqSym(SPData *d);
int ZOV_dumpDeteqiBasis(SPData *d);
int ZOV_dumpDeteqeBasis(SPData *d);
int ZOV_dumpImplictPrimal(SPData *d);
// The core copy's stages as an explicit time file ("TIME%04d" stages).
int ZOV_dumpTimeExplicitCore(const SPCore *core, const char *path);
// Steps through the last-stage nodes with scenario 0 loaded; writes nothing.
int ZOV_dumpScenarioModel(SPData *d);
// Positions of the stochastic elements in the stage blocks, the parameter
// list and the stochastic rows.
int ZOV_dumpPosrData(const SPCore *core);
