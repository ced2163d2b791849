// Services around the deterministic equivalents and the work models of the
// stochastic layer: parameter and callback copies between models, the row
// differences an instruction parameter makes, node offsets and sizes in
// the equivalents, and the equivalents themselves as the stochastic data
// keep them.
#pragma once

#include "stoch/spdata.h"

// Equivalent types: -1 the builder chooses, 0 node-wise, 1 scenario-wise,
// 2 chance-constrained.
constexpr int SP_DETEQ_ANY = -1, SP_DETEQ_IMPLICIT = 0, SP_DETEQ_EXPLICIT = 1,
              SP_DETEQ_CHANCE = 2;

// The equivalent of `type` the data keep (null with 2009 when none is
// attached; 2330 and 2360 when the tree is too large to build).
ZQmodel *ZOV_getDeteqModel(SPData *data, int type, int *error);
// Drops the equivalents the data keep and the slacks read from them.
void sp_drop_equivalents(SPData *data);

void ZOV_memCopyPam(ZQmodel *dst, ZQmodel *src);
void ZOV_memCopyCback(ZQmodel *dst, ZQmodel *src);
int ZOV_getRowDiffs(SPCore *core, int param, ZQmodel *first, ZQmodel *second, int row,
                    SPLPElemList *list, double *work1, int *work2);
int ZOV_getDeqRowOffsetByNode(SPData *data, int node, int *offset);
int ZOV_getDeqColOffsetByNode(SPData *data, int node, int *offset);
int ZOV_getNumNAC(SPData *data, int *count);
int ZOV_getStageAggScheme(SPData *data, int *map, int *length);
int ZOV_getDsModelColCnt(SPData *data, int set, int e, int g);
