// Independent events: a discrete distribution of one element (outcome values
// with probabilities), a parametric distribution of one element (a
// distribution type and its parameters, with its sampler), and a user
// distribution whose points come from a host function. All live in the
// event list of the stochastic data; an event is complete before it is
// counted, so a refused one leaves the list and every count as they were.
// Also the shared element placement of the adders.
#include <cmath>
#include <new>
#include <vector>

#include "funcs/distrib_numeric.h"
#include "instruct/store.h"
#include "stoch/stoc_dumps.h"
#include "stoch/event_place.h"
#include "stoch/linear_sp.h"
#include "tarvo.h"

namespace {

constexpr double kProbSumLow = 0.999;   // probabilities must sum above this
constexpr double kProbSumHigh = 1.001;  // and below this
constexpr int kMaxDistParams = 3;       // parameters a parametric event keeps

// A matrix-core address that names no element: both parts negative, an
// index beyond the core, a row code given as column or a column code as row.
bool bad_matrix_address(const SPCore &c, int row, int col) {
  // From here on at most one part is negative, so the later tests can treat a negative part as a
  // code and the other as a real index.
  if (row < 0 && col < 0) return true;
  // Indexes count from 0: in a core with 3 rows, row 3 is already refused.
  if (row >= c.numRows || col >= c.numCols) return true;
  if (col < 0 && col != SP_ADDR_RHS) return true;
  if (row < 0 && (row < SP_ADDR_BOTH)) return true;
  return false;
}

// Expects core indexes, so it runs after sp_to_core. A right-hand side takes the stage of its row,
// an address with a row code that of its column, and an ordinary matrix element that of its row.
int stage_of_matrix_element(const SPCore &c, int row, int col) {
  if (col == SP_ADDR_RHS) return ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW);
  if (row < 0) return ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL);
  return ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW);
}

}  // namespace

// Turns an address into a stage, a block and a position within it. An instruction core uses stv
// and ignores row and col; a matrix core does the opposite. A stage_given of 0 or more replaces
// the element's own stage, and -1 keeps it. The contents of out are to be used only after a return
// of 0, since the stage is written before the position is looked up.
int sp_place_element(SPCore *core, int row, int col, int stv, int stage_given, sp_placed *out) {
  SPCore &c = *core;
  // Elements are placed in the stage blocks: the core must be split first.
  if (!(c.flags & SPC_BUILT)) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  int stage = -1;
  if (c.instruction()) {
    if (!c.stvs) return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE;
    if (stv < 0 || stv >= c.stvs->count) return ZQERR_INDEX_OUT_OF_RANGE;
    if (int rc = ZOV_getStageByIstv(&c, stv, &stage)) return rc;
    // The parameter index travels as the row, with SP_ADDR_SPAR in the column marking it as a
    // parameter for the position lookup.
    row = stv, col = SP_ADDR_SPAR;
  } else {
    if (bad_matrix_address(c, row, col)) return ZQERR_INDEX_OUT_OF_RANGE;
    // Rewrites row and col in place from the caller's numbering to the core's. The address check
    // comes before it and the stage lookup after it, and sp_to_loaded undoes it when an address is
    // read back.
    sp_to_core(&c, &row, &col);
    stage = stage_of_matrix_element(c, row, col);
  }
  // This tests the element's own stage, so an element without one is refused even when the caller
  // supplies a stage.
  if (stage < 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (stage_given >= 0) stage = stage_given;
  out->stage = stage;
  return ZOV_getSparCorePos(&c, stage, row, col, &out->block, &out->pos, &out->kind, nullptr);
}

// Tests only the sum, with both bounds excluded: three times 0.3333 passes at 0.9999, three times
// 0.33 fails at 0.99. A NaN among the probabilities makes both comparisons false and is refused.
// The sum is handed back for the caller's message.
bool sp_probabilities_ok(const double *probs, int n, double *sum) {
  *sum = 0;
  for (int i = 0; i < n; ++i) *sum += probs[i];
  return *sum > kProbSumLow && *sum < kProbSumHigh;
}

// Returns the first uncounted slot, reset to an empty event, or null when memory runs out. The
// caller fills it and then raises numEvents; until that happens the next call returns the same
// slot and wipes it.
SPEvent *sp_next_event(SPEventTree *ev, int growth) {
  try {
    if (ev->numEvents == ev->capacity) {
      // The first allocation has a fixed size, and growth applies from the second on.
      ev->capacity = ev->capacity == 0 ? SP_EVENT_GROWTH : ev->capacity + growth;
      // Growing may move the events, so a pointer to an event obtained earlier must not be used
      // after this call.
      ev->events.resize(static_cast<size_t>(ev->capacity));
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  SPEvent &e = ev->events[static_cast<size_t>(ev->numEvents)];
  e = SPEvent();
  return &e;
}

// Reverse of sp_place_element, shared by the getters. It works on local indexes and writes the
// outputs only after the lookup succeeded, so a failure leaves them untouched.
int sp_element_address(const SPCore *core, int block, int pos, int kind, int *row, int *col,
                       int *stv) {
  int r = 0, j = 0;
  if (int rc = ZOV_getOriginalIndex(core, block, pos, kind, -1, &r, &j)) return rc;
  if (kind == SP_ADDR_SPAR) {
    // The parameter index comes back in j and must be copied out before j is overwritten with the
    // column code on the next step.
    if (stv) *stv = j;
    j = SP_ADDR_SPAR;
  } else {
    sp_to_loaded(core, &r, &j);
    // A matrix element reports no parameter, even when its event was made from a mapped one.
    if (stv) *stv = SP_STV_NONE;
  }
  if (row) *row = r;
  if (col) *col = j;
  return 0;
}

// Gives the matrix elements that parameter stv moves. The list stays owned by the core; the caller
// gets a pointer into it and must not free it.
int sp_map_list(const SPCore *core, int stv, const SPLPElemList **list) {
  if (!core->stvs) return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE;
  if (stv < 0 || stv >= core->spar->numElemLists) return ZQERR_INDEX_OUT_OF_RANGE;
  *list = &core->spar->elemLists[static_cast<size_t>(stv)];
  return 0;
}

// ---------------------------------------------------------------------------
// Discrete

namespace {

// A discrete distribution of a mapped parameter: one joint block over all
// the matrix elements the parameter moves.
int transcribe_discrete(SPCore *core, SPEventTree *ev, int stv, int n, const double *probs,
                        const double *values, int rule) {
  const SPLPElemList *l = nullptr;
  if (int rc = sp_map_list(core, stv, &l)) return rc;
  int stage = -1;
  if (int rc = ZOV_getStageByIstv(core, stv, &stage)) return rc;
  // The plain path of ZOV_addDiscreteIndep has this same test, but mapped parameters branch off
  // before reaching it.
  if (n > 0 && (!probs || !values)) return ZQERR_ILLEGAL_NULL_POINTER;
  std::vector<int> starts(1, 0), rows, cols;
  std::vector<double> vals;
  // Every outcome repeats the full element list, since a block realization names its own elements.
  // Two outcomes of a parameter that moves three elements give six entries and starts {0, 3, 6}.
  // All elements then change together, as one parameter requires.
  for (int i = 0; i < n; ++i) {
    for (int e = 0; e < l->elCount; ++e) {
      const size_t at = static_cast<size_t>(e);
      rows.push_back(l->elRow[at]), cols.push_back(l->elCol[at]);
      // Element value is slope times outcome plus base: slope -1, base 10 and outcome 4 give 6.
      vals.push_back(l->elSlope[at] * values[i] + l->elBase[at]);
    }
    starts.push_back(static_cast<int>(rows.size()));
  }
  // While this scope lives, the nested call is to treat its input as matrix addresses; it receives
  // no stvs. With n of 0 or less that call returns ZQERR_PARAMETER_OUT_OF_RANGE, not the
  // probability error of the plain path.
  sp_transcribing_scope scope(*core->spar);
  return ZOV_addDiscreteBlocks(core, ev, stage, n, probs, starts.data(), rows.data(), cols.data(),
                               nullptr, vals.data(), rule);
}

}  // namespace

int ZOV_addDiscreteIndep(SPCore *core, SPEventTree *ev, int row, int col, int stv, int n,
                         const double *probs, const double *values, int rule) {
  if (!core || !ev) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!sp_rule_ok(rule)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  // Mapped parameters leave here before any check on row and col, which mean nothing for them.
  if (sp_transcribes(*core)) return transcribe_discrete(core, ev, stv, n, probs, values, rule);
  if (n > 0 && (!probs || !values)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZOV_srcDumpDiscreteIndepEvent(core, ev, row, col, stv, n, probs, values)) return rc;
  double sum = 0;
  // The test on n comes first because probs may be null when n is 0. sum then keeps its 0, and the
  // message prints 0.
  if (n <= 0 || !sp_probabilities_ok(probs, n, &sum)) {
    sp_log(core->spData, 1, "\nINDEP probability (%g) is invalid...\n", n > 0 ? sum : 0.0);
    return ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF;
  }
  sp_placed at;
  // The -1 lets the element keep its own stage; a single-element event has no stage argument to
  // override it.
  if (int rc = sp_place_element(core, row, col, stv, -1, &at)) return rc;
  auto d = std::make_unique<SPDiscreteDist>();
  d->block = at.block, d->pos = at.pos, d->kind = static_cast<signed char>(at.kind);
  d->n = n;
  d->values.assign(values, values + n);
  d->probs.assign(probs, probs + n);
  // Outcomes of an instruction parameter are written into the code as number
  // operands, so each must be in the core's number list.
  if (core->instruction())
    for (int i = 0; i < n; ++i)
      if (int rc = ZOV_extendNumval(core, values[i])) return rc;
  // The slot is asked for last, after each step that can refuse the input, so filling it and
  // raising the counts cannot be interrupted by a bad argument.
  SPEvent *e = sp_next_event(ev, SP_EVENT_GROWTH);
  if (!e) return ZQERR_OUT_OF_MEMORY;
  e->kind = SP_EVENT_DISCRETE, e->rule = rule, e->stage = at.stage;
  e->discrete = std::move(d);
  ++ev->numEvents, ++ev->numDiscrete;
  return 0;
}

// ---------------------------------------------------------------------------
// Parametric and user distributions

namespace {

// Discrete and block types have their own adders and are refused here. The limit on nparams also
// protects add_param_event, which copies the parameters without checking the count again.
int check_param_type(int type, int nparams, const double *params) {
  if (type == SP_EVENT_DISCRETE || type == SP_EVENT_BLOCK)
    return ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED;
  if (nparams < 0 || nparams > kMaxDistParams) return ZQERR_ERROR_IN_INPUT;
  if (nparams > 0 && !params) return ZQERR_ILLEGAL_NULL_POINTER;
  // NaN is looked for separately because comparisons with it are false, so a range test written as
  // a comparison could let it through.
  for (int i = 0; i < nparams; ++i)
    if (std::isnan(params[i])) return ZQERR_SP_PARAMETERS_INVALID_DISTRIBUTION;
  return ZQI_checkContDistrib(type, params, nparams);
}

// Adds a parametric-list event whose sampler `samp` is already set up.
int add_param_event(SPEventTree *ev, int kind, int rule, const sp_placed &at, int stv,
                    int nparams, const double *params, ZQsamp *samp) {
  auto p = std::make_unique<SPParamDist>();
  p->samp = samp;
  p->block = at.block, p->pos = at.pos, p->kind = static_cast<signed char>(at.kind);
  // For an element of an instruction core the stored position already identifies the parameter.
  // For a matrix element stv is kept as passed in, which is how the events made from one mapped
  // parameter remember their common origin.
  p->stv = at.kind == SP_ADDR_SPAR ? SP_STV_NONE : stv;
  p->nParams = nparams;
  for (int i = 0; i < nparams; ++i) p->params[i] = params[i];
  SPEvent *e = sp_next_event(ev, SP_EVENT_GROWTH);
  if (!e) return ZQERR_OUT_OF_MEMORY;  // the record frees the sampler
  e->kind = kind, e->rule = rule, e->stage = at.stage;
  e->param = std::move(p);
  ++ev->numEvents, ++ev->numParam;
  // Per-stage counts are kept only for stages the vector covers. at.stage is not negative, as
  // sp_place_element refuses such stages, so the cast is sound.
  if (at.stage < static_cast<int>(ev->stageParamCount.size()))
    ++ev->stageParamCount[static_cast<size_t>(at.stage)];
  return 0;
}

// Gives null when the core is not tied to a model, so the result is to be passed on and not
// dereferenced.
ZQenv *env_of(const SPCore *core) {
  return core->spData && core->spData->model ? core->spData->model->env : nullptr;
}

// Creates a sampler of the given type and sets its parameters in order, stopping at the first
// error. On failure it is deleted here and out stays unchanged; on success the caller owns it.
int make_sampler(const SPCore *core, int type, int nparams, const double *params, ZQsamp **out) {
  int rc = 0;
  ZQsamp *s = ZQsampCreate(env_of(core), type, &rc);
  // A null sampler without an error code is reported as out of memory, so a failure cannot look
  // like success.
  if (!s) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  for (int i = 0; i < nparams && !rc; ++i) rc = ZQsampSetDistrParam(s, i, params[i]);
  if (rc) {
    ZQsampDelete(&s);
    return rc;
  }
  *out = s;
  return 0;
}

}  // namespace

namespace {

// A parametric distribution of a mapped parameter: one event per matrix
// element it moves, each carrying the parameter (sampling gives them the
// same points).
int transcribe_param(SPCore *core, SPEventTree *ev, int stv, int type, int nparams,
                     const double *params, int rule) {
  const SPLPElemList *l = nullptr;
  if (int rc = sp_map_list(core, stv, &l)) return rc;
  int stage = -1;
  if (int rc = ZOV_getStageByIstv(core, stv, &stage)) return rc;
  // The warning is given only when the parameter moves more than one element, the case in which
  // one distribution turns into several events.
  if (l->elCount > 1) ZOV_warnOnIListBasedMatrixModel(core->spData, core->spar.get(), stv);
  // The calls below go back to ZOV_addParamDistIndep, which would come straight back here if the
  // core still counted as transcribing.
  sp_transcribing_scope scope(*core->spar);
  // Unlike the discrete case, slope and base are not applied here: each event keeps the
  // parameter's own distribution together with its stv. A parameter that moves no element adds no
  // event and returns 0.
  for (int e = 0; e < l->elCount; ++e)
    if (int rc = ZOV_addParamDistIndep(core, ev, l->elRow[static_cast<size_t>(e)],
                                       l->elCol[static_cast<size_t>(e)], stv, type, nparams, params, rule))
      return rc;
  return 0;
}

}  // namespace

int ZOV_addParamDistIndep(SPCore *core, SPEventTree *ev, int row, int col, int stv, int type,
                          int nparams, const double *params, int rule) {
  if (!core || !ev) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!sp_rule_ok(rule)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (sp_transcribes(*core)) return transcribe_param(core, ev, stv, type, nparams, params, rule);
  if (int rc = check_param_type(type, nparams, params)) return rc;
  if (int rc = ZOV_srcDumpParamDistIndepEvent(core, ev, row, col, stv, type, nparams, params)) return rc;
  // Placement comes before the sampler is made, so a refused address has nothing to free.
  sp_placed at;
  if (int rc = sp_place_element(core, row, col, stv, -1, &at)) return rc;
  ZQsamp *s = nullptr;
  if (int rc = make_sampler(core, type, nparams, params, &s)) return rc;
  return add_param_event(ev, type, rule, at, stv, nparams, params, s);
}

// Same path as a parametric event, but the sampler gets a host function and argument samplers in
// place of numeric parameters.
int ZOV_addUserDist(SPCore *core, SPEventTree *ev, int row, int col, int stv,
                     ZQsampUserFunc func, int nargs, ZQsamp **args, void *user, int rule) {
  if (!core || !ev) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!sp_rule_ok(rule)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (!func || (nargs > 0 && !args)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nargs < 0) return ZQERR_ERROR_IN_INPUT;
  // A mapped parameter's elements take parametric events only; a host
  // function has no matrix-element form.
  if (sp_transcribes(*core)) {
    sp_log(core->spData, 1, "\nA user distribution cannot be given to a parameter mapped onto matrix elements.\n");
    return ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED;
  }
  sp_placed at;
  if (int rc = sp_place_element(core, row, col, stv, -1, &at)) return rc;
  ZQsamp *s = nullptr;
  // With a count of 0 the parameter loop in make_sampler does not run, so the null array is not
  // read.
  if (int rc = make_sampler(core, SP_EVENT_USER, 0, nullptr, &s)) return rc;
  int rc = ZQsampSetUserDistr(s, func, user);
  // Arguments are attached in the order given until one fails. The sampler still belongs to this
  // function at that point and is deleted here; after the handover below it no longer does.
  for (int i = 0; i < nargs && !rc; ++i) rc = ZQsampAddUserFuncArg(s, args[i]);
  if (rc) {
    ZQsampDelete(&s);
    return rc;
  }
  return add_param_event(ev, SP_EVENT_USER, rule, at, stv, 0, nullptr, s);
}

// ---------------------------------------------------------------------------
// Getters

int ZOV_getDiscreteIndep(const SPCore *core, const SPEventTree *ev, int k, int *kind, int *stage,
                         int *row, int *col, int *stv, int *n, double *probs, double *values,
                         int *rule) {
  // A missing core or event list is a null pointer error in the getters, while the adders report
  // it as stochastic data not loaded.
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ev->numEvents == 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (k < 0 || k >= ev->numDiscrete) return ZQERR_INDEX_OUT_OF_RANGE;
  const SPEvent *e = sp_kth_event(ev, k, [](const SPEvent &x) { return x.discrete != nullptr; });
  if (!e) return ZQERR_INTERNAL_ERROR;
  const SPDiscreteDist &d = *e->discrete;
  if (kind) *kind = e->kind;
  if (stage) *stage = e->stage;
  if (rule) *rule = e->rule;
  if (n) *n = d.n;
  // The caller's arrays need room for n numbers each. No size is passed in, so the host must know
  // n from an earlier call.
  if (probs) std::copy(d.probs.begin(), d.probs.end(), probs);
  if (values) std::copy(d.values.begin(), d.values.end(), values);
  // The address comes last, so if its lookup fails, the outputs above have already been written
  // and the return code tells whether row, col and stv are valid.
  return sp_element_address(core, d.block, d.pos, d.kind, row, col, stv);
}

int ZOV_getParamDistIndep(const SPCore *core, const SPEventTree *ev, int k, int *kind, int *stage,
                          int *row, int *col, int *stv, int *nparams, double *params,
                          int *rule) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ev->numEvents == 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (k < 0 || k >= ev->numParam) return ZQERR_INDEX_OUT_OF_RANGE;
  // Matches parametric and user events alike, in the order they were added; kind tells them apart.
  // A user event returns nparams 0 and leaves params untouched.
  const SPEvent *e = sp_kth_event(ev, k, [](const SPEvent &x) { return x.param != nullptr; });
  if (!e) return ZQERR_INTERNAL_ERROR;
  const SPParamDist &p = *e->param;
  if (kind) *kind = e->kind;
  if (stage) *stage = e->stage;
  if (rule) *rule = e->rule;
  if (nparams) *nparams = p.nParams;
  // At most three numbers are copied, since the adder refuses more, so an array of three doubles
  // is enough for any event.
  if (params) std::copy(p.params, p.params + p.nParams, params);
  return sp_element_address(core, p.block, p.pos, p.kind, row, col, stv);
}
