// Sampling of a model's events: the index of a stochastic element in the
// parameter list the event tree collects (the one numbering that sample
// slots, target correlations and queries by parameter index share), the
// sample points of each event and the next point handed out while the
// sampled stages are assembled.
#pragma once

#include <vector>

#include "stoch/spdata.h"

// A stochastic element: its core position. An instruction parameter is
// told apart by its number alone.
struct SPElemKey {
  int block = 0, pos = 0, kind = 0;
  bool operator==(const SPElemKey &o) const {
    if (kind == SP_ADDR_SPAR || o.kind == SP_ADDR_SPAR) return kind == o.kind && pos == o.pos;
    return block == o.block && pos == o.pos && kind == o.kind;
  }
};

// The elements of one event, in their order (a block: realization by
// realization).
std::vector<SPElemKey> sp_event_elements(const SPEvent &e);
// Index of an element in the parameter list of the core: for an instruction
// parameter the first entry of its number, else the first of the same
// position, block and code. 0, 2010 without the list or output, 2015 (and
// index -1) when the element is not in the list.
int ZOV_getSparIndex(const SPCore *core, int pos, int code, int block, int *index);
// The parameter index of an event element: an element on both bounds counts
// as its lower bound, the first of the two entries it was collected into.
int sp_element_spar(const SPCore &core, const SPElemKey &key, int *index);
// Does the element answer to parameter index `param`? (both entries of an
// element on both bounds do)
bool sp_element_is_spar(const SPCore &core, const SPElemKey &key, int param);
// Number of stochastic parameters of the data: the length of the parameter
// list, collected by initialising the event tree when that has not run yet
// (its error is returned).
int sp_num_spars(SPData *d, int *count);
// The sampler of an event (discrete, block or parametric record), or null.
ZQsamp *sp_event_sampler(const SPEvent &e);

// Points handed out during one build, per event of the source list.
struct SPSampleCursor {
  std::vector<int> next;           // [events] points handed out
  std::vector<ZQsamp *> copied;    // samplers whose points were copied from another
};

// Generates the n sample points of event k (2370 when it already has its
// own, 2015 without sizes).
int ZOV_generateSampleOutcomes(SPData *d, int k, int n, SPSampleCursor &cur);
// Next point of event k: an outcome or realization index for discrete and
// block events, the value for parametric ones (2369 no sampler, 2367 the
// stage's points are used up).
int ZOV_getNextSamplePoint(SPData *d, int k, int n, SPSampleCursor &cur, double *point);

// Sample sizes per stage and the sampled record they start (0, 2358 no
// valid size, 2362 no stages, 2363 sampled data given, 2024 a size of 0,
// and the codes of the build); the build attaches the sample only when it
// succeeds.
int ZOV_loadSampleSizes(SPData *d, const int *sizes);
int ZOV_buildSampledStoc(SPData *d);
int ZOV_getSampleSizes(const SPData *d, int *sizes);

// What the correlation comparison of the sampling services reads of a
// model's own stochastic data: the target triplets (2009 without a target,
// 2309 without stochastic data) and the sampler of every stochastic
// parameter in parameter order (2009 when a parameter has none).
int zqi_sp_target_correlation(ZQmodel *model, int *n, int *nz, const int **rows, const int **cols,
                              const double **vals);
int zqi_sp_samplers(ZQmodel *model, std::vector<ZQsamp *> *samplers);
