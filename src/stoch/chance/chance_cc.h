// The chance-constrained equivalent ("deteqc") of a single-stage stochastic
// model with chance-constraint sets: its builders (matrix and
// instruction-list cores), the slack report after its MIP solve, and the
// mapping of a scenario onto the indicator and rows of its realization that
// the report and the chance-set information items share.
#pragma once

#include "stoch/spdata.h"

constexpr double SP_CC_EPS = 2.220446049250313e-16;  // weights at or below count as 0

// The equivalent, built once and kept in the chance slot: 0, 2010 no data,
// 2383 no sets, 2005 random objective data, 2386 random rows outside every
// set, 2330 sizes past the int range, 2015, 2001, 2023, 2320 (list form).
ZQmodel *ZOV_getDeteqChanceModel(SPData *data, int *error);
// Scenario s loaded into the core; the value of every stochastic parameter
// (values may be null) and the scenario's probability (may be null).
int ZOV_getStocParOutcomes(SPData *data, int s, double *values, double *prob);

// The realization trees' callbacks.
int fn_comp_sparlist(const void *a, const void *b);
const void *fn_get_sparlist_ptr(const void *item);
void *fn_make_sparlist(const void *item);
void *fn_copy_sparlist(void *dest, const void *item);
void fn_free_item(void *item);
void *fn_malloc(size_t size);
void fn_free(void *mem);

// Shared parts of both builders (deteqc.cpp).
int sp_cc_prepare_sets(SPData *d);
// The key of set j with the core at a scenario, in the scratch key.
int sp_cc_make_key(SPData *d, int j, const double *values);
// Finds the scratch key in the set's tree or inserts it with `start` and
// probability p; *item the tree's item, *fresh true when inserted.
int sp_cc_record_key(SPData *d, int j, int start, double p, SparList **item, bool *fresh);
// Ranks of every set's realizations in tree order and the scenario map.
int sp_cc_rank_realizations(SPData *d, const std::vector<std::vector<SparList *>> &scenItem);

// The instruction-list form (deteqc_ilist.cpp), built into the empty model m.
int sp_cc_build_ilist(SPData *d, ZQmodel *m, bool names, std::vector<std::vector<SparList *>> &scenItem);

// Indicator column of set j in scenario s and its first row (-1 when the
// core rows carry it); -1 column when the equivalent was not built.
int sp_cc_indicator(const SPData *d, int j, int s, int *first_row);

// After the MIP solve of the equivalent: the rounded point, indicators that
// relax nothing reset, the slack buffer and the per-set report.
int XSPGA_CalcCCPSlacks(SPData *d, ZQmodel *C, int S);

// Method 4: the genetic search over the equivalent (standard form) or over
// one relaxation gene per set and scenario (projected form, 6645 = 1).
int ZOV_solveDS_CCP(SPData *data, int *status);
int ZOV_buildCCPDirectModel(SPData *data);
