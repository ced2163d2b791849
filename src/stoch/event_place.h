// Shared steps of the event adders: checking an element address and placing
// it at its core position in its stage, the probability check of discrete
// outcomes, the event list's growth, and turning a stored element back into
// the address the host gave.
#pragma once

#include "stoch/spdata.h"

// An element at its core position, with the stage it belongs to.
struct sp_placed {
  int stage = -1;
  int block = 0, pos = 0, kind = 0;
};

// Places the element (row, col) of a matrix core, or stochastic parameter
// `stv` of an instruction core. With `stage_given` >= 0 the element must lie
// in that stage; otherwise its own stage is used. 0, 2309 before the core
// is split, 2012, 2315, 2024 for an element in no stage, and the codes of
// the element map.
int sp_place_element(SPCore *core, int row, int col, int stv, int stage_given, sp_placed *out);

// The probabilities sum to 1 within the tolerance of the adders.
bool sp_probabilities_ok(const double *probs, int n, double *sum);

// The next free entry of the list (grown by `growth` when full); null when
// memory runs out. The entry is reset, and counted only by the caller.
SPEvent *sp_next_event(SPEventTree *ev, int growth);
constexpr int SP_EVENT_GROWTH = 100;       // growth of the event list
constexpr int SP_EVENT_GROWTH_BLOCK = 1;   // growth by a block event

// The address of a stored element as the host gave it: (row, col) with the
// stochastic parameter output -99 for a matrix core, the parameter and
// column -8 for an instruction core.
int sp_element_address(const SPCore *core, int block, int pos, int kind, int *row, int *col,
                       int *stv);

// Valid modify rules of the adders.
inline bool sp_rule_ok(int rule) { return rule >= SP_RULE_REPLACE && rule <= SP_RULE_SUB; }

// The k-th event of the list that carries the record chosen by `has`.
template <typename Has>
const SPEvent *sp_kth_event(const SPEventTree *ev, int k, Has has) {
  for (int i = 0; i < ev->numEvents; ++i) {
    const SPEvent &e = ev->events[static_cast<size_t>(i)];
    if (has(e) && k-- == 0) return &e;
  }
  return nullptr;
}

// Marks the record's map as transcribing for the life of the guard, so that
// the adders it calls place matrix elements instead of transcribing again.
struct sp_transcribing_scope {
  SPSpar &spar;
  explicit sp_transcribing_scope(SPSpar &s) : spar(s) { spar.transcribing = 1; }
  ~sp_transcribing_scope() { spar.transcribing = 0; }
};

// The map list of stochastic parameter `stv`: 0, 2315 without parameters,
// 2012 for an index outside them.
int sp_map_list(const SPCore *core, int stv, const SPLPElemList **list);
