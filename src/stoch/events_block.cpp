// Block events: a joint discrete distribution of several elements, each
// realization a probability and a list of elements with their values, drawn
// together. The event is assembled apart and enters the event list only once
// every element of every realization has been placed, so a refused element
// leaves no half-filled event behind.
#include <new>
#include <vector>

#include "instruct/store.h"
#include "stoch/stoc_dumps.h"
#include "stoch/event_place.h"
#include "tarvo.h"

namespace {

// Realization starts: n + 1 non-decreasing entries from 0.
bool starts_ok(const int *starts, int n) {
  // The first start may be above 0; the elements before it then belong to no realization. Equal
  // neighbours are allowed and give an empty realization: {2, 5, 5} means elements 2 to 4 for the
  // first and none for the second.
  if (starts[0] < 0) return false;
  for (int i = 0; i < n; ++i)
    if (starts[i + 1] < starts[i]) return false;
  return true;
}

// Places the elements b to e - 1 of the caller's arrays into one realization. It returns at the
// first refusal with r partly filled, which is harmless because r still belongs to a record
// outside the event list.
int fill_realization(SPCore *core, int stage, int b, int e, const int *rows, const int *cols,
                     const int *stvs, const double *values, SPBlockRealization &r) {
  r.n = e - b;
  r.block.resize(static_cast<size_t>(r.n));
  r.pos.resize(static_cast<size_t>(r.n));
  r.kind.resize(static_cast<size_t>(r.n));
  r.values.assign(values + b, values + e);
  for (int k = b; k < e; ++k) {
    sp_placed at;
    // An array the caller left out gives -1. sp_place_element ignores stv on a matrix core and row
    // and col on an instruction core, so the filler is not read as an address in the mode that
    // allows the array to be missing.
    const int row = rows ? rows[k] : -1, col = cols ? cols[k] : -1, stv = stvs ? stvs[k] : -1;
    if (int rc = sp_place_element(core, row, col, stv, stage, &at)) return rc;
    // On an instruction core each outcome value must also be in the core's number list, as for a
    // discrete event of a single parameter.
    if (core->instruction())
      if (int rc = ZOV_extendNumval(core, values[k])) return rc;
    // The caller's arrays run over all realizations, while the record counts from 0: with b = 4
    // and e = 7, element 5 goes to slot 1.
    const size_t i = static_cast<size_t>(k - b);
    r.block[i] = at.block, r.pos[i] = at.pos, r.kind[i] = static_cast<signed char>(at.kind);
  }
  return 0;
}

// Checks the arrays before anything is read through them. The order matters: starts must be known
// to be present and non-decreasing before starts[nreal] can tell whether there are elements.
int check_block_arrays(const SPCore *core, int nreal, const double *probs, const int *starts,
                       const int *rows, const int *cols, const int *stvs, const double *values) {
  if (!probs || !starts) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!starts_ok(starts, nreal)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  // Without elements, as with starts {0, 0, 0}, the element arrays may be null.
  if (starts[nreal] == starts[0]) return 0;
  // Instruction cores and mapped cores name elements by parameter and need stvs; other cores need
  // both rows and cols.
  const bool by_param = core->instruction() || sp_transcribes(*core);
  if (!values || (by_param ? !stvs : (!rows || !cols))) return ZQERR_ILLEGAL_NULL_POINTER;
  return 0;
}

// A block over mapped parameters: realization i holds every matrix element
// of its parameters, each at slope times value plus base.
int transcribe_block(SPCore *core, SPEventTree *ev, int stage, int nreal, const double *probs,
                     const int *starts, const int *stvs, const double *values, int rule) {
  // The new starts are built from 0 because each parameter can expand to several elements. Two
  // realizations that each hold one parameter with two elements and one with a single element give
  // {0, 3, 6}, whatever the caller's starts were.
  std::vector<int> next(1, 0), rows, cols;
  std::vector<double> vals;
  for (int i = 0; i < nreal; ++i) {
    for (int j = starts[i]; j < starts[i + 1]; ++j) {
      const SPLPElemList *l = nullptr;
      if (int rc = sp_map_list(core, stvs[j], &l)) {
        sp_log(core->spData, 1, "\nFailed to transcribe stochastic instructions into LP matrix...");
        return rc;
      }
      for (int e = 0; e < l->elCount; ++e) {
        const size_t at = static_cast<size_t>(e);
        rows.push_back(l->elRow[at]), cols.push_back(l->elCol[at]);
        // With slope 2, base 1 and value 3, the matrix element gets 7. Each outcome is thus a full
        // element value, not a change to be added later.
        vals.push_back(l->elSlope[at] * values[j] + l->elBase[at]);
      }
      sp_log(core->spData, 5, "\nAppended BLOCK data for stoc param %d as %d matrix elements...",
             stvs[j], l->elCount);
    }
    next.push_back(static_cast<int>(rows.size()));
  }
  // The nested call passes matrix addresses and a null stvs, so it must run as a plain matrix
  // block. If sp_transcribes still held there, check_block_arrays would refuse it for the missing
  // stvs.
  sp_transcribing_scope scope(*core->spar);
  return ZOV_addDiscreteBlocks(core, ev, stage, nreal, probs, next.data(), rows.data(), cols.data(),
                               nullptr, vals.data(), rule);
}

}  // namespace

// Checks the arguments, then either rewrites a mapped block as matrix elements and calls itself
// through transcribe_block, or places each realization and appends one event.
int ZOV_addDiscreteBlocks(SPCore *core, SPEventTree *ev, int stage, int nreal, const double *probs,
                          const int *starts, const int *rows, const int *cols, const int *stvs,
                          const double *values, int rule) {
  if (!core || !ev) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!sp_rule_ok(rule) || nreal <= 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
  // A valid stage is never negative, so sp_place_element takes it for each element in place of the
  // element's own stage. The whole block therefore sits in one stage.
  if (stage < 0 || stage >= core->numStages) return ZQERR_INDEX_OUT_OF_RANGE;
  if (int rc = check_block_arrays(core, nreal, probs, starts, rows, cols, stvs, values)) return rc;
  if (int rc = ZOV_srcDumpDiscreteBlockEvent(core, ev, stage, nreal, probs, starts, rows, cols, stvs, values))
    return rc;
  double sum = 0;
  if (!sp_probabilities_ok(probs, nreal, &sum)) {
    sp_log(core->spData, 1, "\nBLOCK probability (%g) is invalid...\n", sum);
    return ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF;
  }
  if (sp_transcribes(*core)) {
    if (starts[nreal] > starts[0] && (!stvs || !values)) return ZQERR_ILLEGAL_NULL_POINTER;
    return transcribe_block(core, ev, stage, nreal, probs, starts, stvs, values, rule);
  }
  auto d = std::make_unique<SPBlockDist>();
  d->nReal = nreal;
  // The probabilities are kept as given and not scaled to sum to exactly 1.
  d->probs.assign(probs, probs + nreal);
  d->reals.resize(static_cast<size_t>(nreal));
  for (int i = 0; i < nreal; ++i)
    if (int rc = fill_realization(core, stage, starts[i], starts[i + 1], rows, cols, stvs, values,
                                  d->reals[static_cast<size_t>(i)]))
      return rc;
  SPEvent *e = sp_next_event(ev, SP_EVENT_GROWTH_BLOCK);
  if (!e) return ZQERR_OUT_OF_MEMORY;
  e->kind = SP_EVENT_BLOCK, e->rule = rule, e->stage = stage;
  e->blockDist = std::move(d);
  // sp_next_event hands out a slot without counting it. Raising both counts last makes the event
  // visible to the getters only when it is complete.
  ++ev->numEvents, ++ev->numBlocks;
  return 0;
}

namespace {

// Finds the k-th block, counted among blocks alone: in a list of discrete, block, discrete, block,
// k = 1 is the last event. An empty list gives ZQERR_INFO_NOT_AVAILABLE, but a list with events
// and no block gives ZQERR_INDEX_OUT_OF_RANGE for k = 0.
int kth_block(const SPCore *core, const SPEventTree *ev, int k, const SPEvent **out) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ev->numEvents == 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (k < 0 || k >= ev->numBlocks) return ZQERR_INDEX_OUT_OF_RANGE;
  *out = sp_kth_event(ev, k, [](const SPEvent &x) { return x.blockDist != nullptr; });
  // k was within numBlocks, so finding no event means that the count and the list disagree.
  return *out ? 0 : ZQERR_INTERNAL_ERROR;
}

}  // namespace

int ZOV_getDiscreteBlocks(const SPCore *core, const SPEventTree *ev, int k, int *kind, int *stage,
                          int *nreal, double *probs, int *rule) {
  const SPEvent *e = nullptr;
  if (int rc = kth_block(core, ev, k, &e)) return rc;
  const SPBlockDist &d = *e->blockDist;
  if (rule) *rule = e->rule;
  if (nreal) *nreal = d.nReal;
  if (kind) *kind = e->kind;
  if (stage) *stage = e->stage;
  // The caller's array must hold nReal numbers; passing null and reading nreal first gives that
  // size.
  if (probs) std::copy(d.probs.begin(), d.probs.end(), probs);
  return 0;
}

int ZOV_getDiscreteBlockOutcomes(const SPCore *core, const SPEventTree *ev, int k, int real,
                                 int *n, int *rows, int *cols, int *stvs, double *values) {
  const SPEvent *e = nullptr;
  if (int rc = kth_block(core, ev, k, &e)) return rc;
  const SPBlockDist &d = *e->blockDist;
  if (real < 0 || real >= d.nReal) return ZQERR_INDEX_OUT_OF_RANGE;
  const SPBlockRealization &r = d.reals[static_cast<size_t>(real)];
  if (n) *n = r.n;
  // Stored positions are turned back into addresses one element at a time. On a failure the
  // entries before it, and n, have already been written.
  for (int l = 0; l < r.n; ++l) {
    const size_t i = static_cast<size_t>(l);
    if (int rc = sp_element_address(core, r.block[i], r.pos[i], r.kind[i], rows ? rows + l : nullptr,
                                    cols ? cols + l : nullptr, stvs ? stvs + l : nullptr))
      return rc;
    if (values) values[l] = r.values[i];
  }
  return 0;
}
