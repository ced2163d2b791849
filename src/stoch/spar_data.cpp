// Stochastic parameters of instruction-list models: their stages, default
// values and names, read back and looked up by name; and the step that
// follows the stages of rows and columns: completing missing stages and
// building the core's stage structure (instruction core or matrix split),
// after which events can be added.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "instruct/store.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

// Mark of a row or column whose stage is still to be deduced.
constexpr int kStageDeduce = -1;

// Null selects the matrix path in load_and_build, also for a model that has instruction lists but
// no stochastic parameters.
StoLPData *stoch_record(ZQmodel *model) {
  return model->instr && model->instr->sto.count > 0 ? &model->instr->sto : nullptr;
}

// Completes the stages marked -1 from the deduced ones; a deduced stage
// that contradicts a given one is an internal error.
int complete_stages(ZQmodel *model, SPCore &c, const int *spar_stages) {
  // The deduction writes into copies, so the given stages survive for the comparison in merge.
  std::vector<int> rows = c.rowStage, cols = c.colStage;
  if (int rc = ZQdeduceStages(model, c.numStages, rows.data(), cols.data(), spar_stages)) return rc;
  // Fills the marked entries and adds them to the per-stage counts. With given {0, -1, 1} and
  // deduced {0, 1, 1}, entry 1 becomes 1 and count[1] rises by one; with deduced {0, 1, 0}, entry
  // 2 ends the merge with the error after entry 1 was filled. A deduced stage indexes count, so it
  // must lie in 0 to T-1.
  auto merge = [](std::vector<int> &given, const std::vector<int> &deduced, std::vector<int> &count) {
    for (size_t k = 0; k < given.size(); ++k) {
      if (given[k] == kStageDeduce) {
        given[k] = deduced[k];
        ++count[static_cast<size_t>(deduced[k])];
      } else if (given[k] != deduced[k]) {
        return ZQERR_INTERNAL_ERROR;
      }
    }
    return 0;
  };
  if (int rc = merge(c.rowStage, rows, c.stageRows)) return rc;
  return merge(c.colStage, cols, c.stageCols);
}

// Reads the per-stage counts, so it has to run after complete_stages, which still raises them. An
// empty count array is skipped. A stage without columns also sets a core flag, while one without
// rows is only logged.
void warn_empty_stages(SPCore &c) {
  for (int t = 0; t < c.numStages; ++t) {
    if (!c.stageCols.empty() && c.stageCols[static_cast<size_t>(t)] == 0) {
      sp_log(c.spData, 1, "\n***Warning: No columns were assigned to stage %d.\n", t);
      c.flags |= SPC_EMPTY_COL_STAGE;
    }
    if (!c.stageRows.empty() && c.stageRows[static_cast<size_t>(t)] == 0)
      sp_log(c.spData, 1, "\n***Warning: No rows were assigned to stage %d.\n", t);
  }
}

// The order matters: parameter stages are stored before the build, missing row and column stages
// are completed before the core is split by stage, and events are prepared last because they need
// the built core. Without a stochastic record the values are not used.
int load_and_build(ZQmodel *model, const int *stages, const double *values) {
  SPData *d = model->spdata;
  SPCore &c = d->core;
  StoLPData *stv = stoch_record(model);
  if (stv) {
    c.flags |= SPC_INSTRUCTION;
    if (int rc = ZOV_loadStocParData(stv, c.numStages, stages, values)) return rc;
  }
  if (c.flags & SPC_DEDUCE_STAGES)
    if (int rc = complete_stages(model, c, stages)) return rc;
  warn_empty_stages(c);
  const int rc = stv ? ZOV_buildCoreInst(&c, model) : ZOV_buildCoreMtrx(&c, model);
  if (rc) return rc;
  return sp_prepare_events(d);
}

}  // namespace

int ZOV_loadStocParData(StoLPData *stv, int T, const int *stages, const double *values) {
  if (!stv) return ZQERR_ILLEGAL_NULL_POINTER;
  if (stv->count <= 0) return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE;
  if (!stages) return ZQERR_ILLEGAL_NULL_POINTER;
  // Every stage is checked first, so that a refused load changes nothing.
  for (int k = 0; k < stv->count; ++k)
    if (stages[k] < 0 || stages[k] >= T) return ZQERR_SP_STAGE_INDEX_INVALID;
  for (int k = 0; k < stv->count; ++k) {
    StoEntry &e = stv->entries[static_cast<size_t>(k)];
    e.stage = stages[k];
    // Null values reset the default of each parameter to 0, replacing one loaded earlier.
    e.core_value = values ? values[k] : 0.0;
  }
  return 0;
}

int sp_prepare_events(SPData *data) { return ZOV_initStoc(&data->core, &data->stoc); }

extern "C" ZQ_API int ZQloadStocParNames(ZQmodel *model, int n, char **names) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata)
    if (int rc = ZQallocateSPData(model)) return model_fail(model, rc);
  // A null list still leaves the stochastic record allocated and keeps the names already loaded.
  if (!names) return 0;
  SPData *d = model->spdata;
  try {
    if (int rc = sp_names_load(d->parNames, n, names)) return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  // The lookup table follows the names now in force.
  sp_names_reset_table(d->parNames);
  return 0;
}

extern "C" ZQ_API int ZQloadStocParData(ZQmodel *model, const int *stages, const double *values) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata)
    if (int rc = ZQallocateSPData(model)) return model_fail(model, rc);
  int rc = 0;
  // The catch turns a failed allocation into an error code, so that this exception does not cross
  // the C interface.
  try {
    rc = load_and_build(model, stages, values);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}

// Stages may be null, values may not; the caller provides room for one entry per parameter.
extern "C" ZQ_API int ZQgetStocParData(ZQmodel *model, int *stages, double *values) {
  if (!model || !values) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // An instruction core answers with its parameters, a matrix core with the
  // stochastic elements collected for its event tree.
  if (const StoLPData *stv = d->core.stvs.get()) {
    for (int k = 0; k < stv->count; ++k) {
      const StoEntry &e = stv->entries[static_cast<size_t>(k)];
      if (stages) stages[k] = e.stage;
      values[k] = e.core_value;
    }
    return 0;
  }
  const SPSpar *sp = d->core.spar.get();
  if (!sp) return model_fail(model, ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE);
  for (int k = 0; k < sp->numSpars; ++k) {
    if (stages) stages[k] = sp->sparStage[static_cast<size_t>(k)];
    values[k] = sp->sparValue[static_cast<size_t>(k)];
  }
  return 0;
}

extern "C" ZQ_API int ZQgetStocParIndex(ZQmodel *model, const char *name, int *index) {
  // Set before any check, so a call refused early leaves -1 rather than an old index.
  if (index) *index = -1;
  if (!model || !model->spdata || model->spdata->parNames.count() == 0 || model->cb_access < 0)
    return ZQERR_INFO_NOT_AVAILABLE;
  const StoLPData *stv = stoch_record(model);
  if (!stv) return ZQERR_INFO_NOT_AVAILABLE;
  if (!name || !index) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = sp_names_lookup(model->spdata->parNames, stv->count, name, index))
    return model_fail(model, rc);
  return 0;
}

// The buffer must hold SP_MAX_NAME + 1 = 256 bytes, the limit given to both writes.
extern "C" ZQ_API int ZQgetStocParName(ZQmodel *model, int k, char *name) {
  if (!model || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const SPCore &c = d->core;
  // With neither record the count is 0, so every k is refused.
  const int count = c.stvs ? c.stvs->count : c.spar ? c.spar->numSpars : 0;
  if (k < 0 || k >= count) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  // A sampled record takes its names from the record it samples.
  const SPData *owner = d->sampledFrom ? d->sampledFrom : d;
  if (c.stvs && k < owner->parNames.count()) {
    std::snprintf(name, SP_MAX_NAME + 1, "%s", owner->parNames.name(k));
    return 0;
  }
  // Parameters without a loaded name get one from their zero-based index, padded to six digits: k
  // = 7 gives SP000007.
  std::snprintf(name, SP_MAX_NAME + 1, "SP%06d", k);
  return 0;
}
