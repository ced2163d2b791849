// Sampling of a model's events: the distinct stochastic elements the events
// change (in stage order of the events, the order in which correlations and
// sample slots count parameters), the sample points of each event and the
// next point handed out while the sampled stages are assembled.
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

// Events of the list in stage order (stable): their positions.
std::vector<int> sp_events_in_stage_order(const SPEventTree &ev);
// The elements of one event, in their order (a block: realization by
// realization).
std::vector<SPElemKey> sp_event_elements(const SPEvent &e);
// The distinct stochastic elements of the data's events.
std::vector<SPElemKey> sp_stochastic_elements(const SPData &d);
// Index of an element in that list, or -1.
int sp_element_index(const std::vector<SPElemKey> &elems, const SPElemKey &key);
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
