// C source dumps of the stochastic data under the stochastic debug mask
// (see stoc_dumps.cpp): bit 0x1 the instruction-list program of an
// instruction core "addcore.c", bit 0x2 the time dump "addtime.c", bit 0x4 the stoc
// dump "addstoc.c" (numbered for sampled copies). All answer 0 when the mask
// does not ask for them; 2010 without data, 2002 when a dump file cannot be
// opened (a symbolic link in its place among the reasons).
#pragma once

#include <cstdio>

#include "stoch/spdata.h"

// Opens the dumps the mask asks for: writes the time dump, empties the stoc dump.
int ZOV_dumpSrc(SPData *data);
// The time dump into `name` (standard output when null).
int ZOV_srcDumpTime(SPData *data, const char *name);
// Appends the whole event list to the stoc dump: block events, independent
// discrete events, parametric events, explicit scenarios, chance sets.
int ZOV_srcDumpEventList(SPData *data);
// Appends the target correlation and the sample sizes (2015 for sampled data).
int ZOV_srcDumpSampleSizes(SPData *data, const int *sizes);
// Items as the adders add them, appended to the stoc dump first (2002 when
// it cannot be opened; the adder then fails with it).
int ZOV_srcDumpDiscreteIndepEvent(const SPCore *core, const SPEventTree *ev, int row, int col, int stv, int n,
                                  const double *probs, const double *values);
int ZOV_srcDumpParamDistIndepEvent(const SPCore *core, const SPEventTree *ev, int row, int col, int stv, int type,
                                   int nparams, const double *params);
int ZOV_srcDumpDiscreteBlockEvent(const SPCore *core, const SPEventTree *ev, int stage, int nreal,
                                  const double *probs, const int *starts, const int *rows, const int *cols,
                                  const int *stvs, const double *values);
int ZOV_srcDumpScenarioEvent(const SPCore *core, const SPEventTree *ev, int j, int parent, int stage, int n,
                             double prob, const int *rows, const int *cols, const int *stvs, const double *values);
int ZOV_srcDumpChanceSet(SPData *data, int sense, int nrows, const int *rows, double prob, double weight);
// A scenario given as one element list per stage (parameters at the lists'
// positions) into `fp` (standard output when null), left open: 0, 2015 for
// a matrix core, which it cannot name by parameter.
int ZOV_srcDumpScenarioRealz(const SPCore *core, FILE *fp, int j, int parent, int stage, double prob,
                             const SPBlockRealization *lists);
// The head of block event `number` as the list dump writes it: its scalars,
// probabilities and realization starts.
int sp_write_listed_block_head(FILE *fp, const SPData *d, int number);
