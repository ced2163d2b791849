// Stages of a stochastic model: the number of stages, the stage of every row
// and column (loaded, read back in the order they were loaded), stage
// lookups by index and by stochastic parameter, stage names and indices by
// name, and the names of core rows and columns with the defaults the
// stochastic layer uses when a model has none.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "instruct/store.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

// Stage assignments enter here, are checked against the number of stages and kept in the
// stochastic record's core, from which lookups and read-backs answer. The exported functions
// create the record if it is missing, hand the work to the internal ZOV functions and report their
// error codes through model_fail. The number of stages has to be set before rows or columns are
// loaded, because the loader refuses without it. It is held both in the core and in the model, and
// the stage name functions use the model's copy.
constexpr int kStageDeduce = -1;  // a stage to be deduced from the matrix

// The model's record, created when missing.
int ensure_data(ZQmodel *model) {
  return model->spdata ? 0 : ZQallocateSPData(model);
}

// Loads one kind of stages (rows or columns) into `stage` and `count`.
int load_stages(SPCore *core, int n, const int *stages, std::vector<int> &stage,
                std::vector<int> &count) {
  if (!core || !stages) return ZQERR_ILLEGAL_NULL_POINTER;
  // The tallies are sized by the number of stages, so that number has to be known first.
  if (core->numStages <= 0) return ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET;
  try {
    stage.assign(static_cast<size_t>(n), 0);
    count.assign(static_cast<size_t>(core->numStages), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = 0; k < n; ++k) {
    const int s = stages[k];
    // Accepted values run from -1 to numStages - 1, so with three stages 3 is refused. The test
    // comes before the tally is indexed with s.
    if (s < kStageDeduce || s >= core->numStages) return ZQERR_SP_STAGE_INDEX_INVALID;
    stage[static_cast<size_t>(k)] = s;
    // A stage to be deduced raises the flag and is left out of the tallies. With three stages, {0,
    // -1, 2, 2} gives the tallies {1, 0, 2} and sets the flag.
    if (s == kStageDeduce)
      core->flags |= SPC_DEDUCE_STAGES;
    else
      ++count[static_cast<size_t>(s)];
  }
  return 0;
}

// Stages as loaded: after a reordering split the record keeps them in core
// order, and position k holds the stage of row or column perm[k].
int copy_stages_as_loaded(const SPCore &core, const std::vector<int> &stage,
                          const std::vector<int> &perm, int n, int *out) {
  if (core.numStages <= 0) return ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET;
  if (stage.empty()) return ZQERR_INFO_NOT_AVAILABLE;
  // The permutation is applied only when it covers all n positions; otherwise the copy is
  // straight. With perm {2, 0, 1} and kept stages {0, 0, 1}, out becomes {0, 1, 0}.
  const bool moved = core.permuted() && static_cast<int>(perm.size()) == n;
  for (int k = 0; k < n; ++k) out[moved ? perm[static_cast<size_t>(k)] : k] = stage[static_cast<size_t>(k)];
  return 0;
}

// Both name queries go through this test, so an absent list, an empty list and a negative
// cb_access look the same to their callers.
bool has_stage_names(const ZQmodel *model) {
  return model->stage_names && model->stage_names->count() > 0 && model->cb_access >= 0;
}

// Name of a model row or column, or the default form when it has no names.
int model_name_or_default(int rc, const char *format, int index, char *name) {
  // Only the "not available" code leads to a default name. Success and every other error pass
  // through unchanged. Index 12 with "C%07d" gives "C0000012".
  if (rc != ZQERR_INFO_NOT_AVAILABLE) return rc;
  std::snprintf(name, SP_MAX_NAME + 1, format, index);
  return 0;
}

// Writes at most SP_MAX_NAME characters and the terminator, so a longer name is cut and the
// caller's buffer needs SP_MAX_NAME + 1 bytes.
void copy_name(const char *given, const char *fallback, char *name) {
  std::snprintf(name, SP_MAX_NAME + 1, "%s", given ? given : fallback);
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal

int ZOV_setNumStages(SPCore *core, int n) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n < 1) return ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID;
  // Only the number changes here; the tallies per stage take their size from it when stages are
  // loaded.
  core->numStages = n;
  return 0;
}

// The array must hold nrows entries, one for each row in the order of the model.
int ZOV_loadConstraintStages(SPCore *core, int nrows, const int *stages) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  core->numRows = nrows;
  return load_stages(core, nrows, stages, core->rowStage, core->stageRows);
}

int ZOV_loadVariableStages(SPCore *core, int ncols, const int *stages) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  core->numCols = ncols;
  return load_stages(core, ncols, stages, core->colStage, core->stageCols);
}

// Uses the stage begin positions when the core has them, and otherwise the stages as kept. Any
// kind other than SP_STAGE_OF_ROW is taken as a column.
int ZOV_getStageByRCIndex(const SPCore *core, int index, int kind) {
  if (!core || index < 0) return -1;
  const bool row = kind == SP_STAGE_OF_ROW;
  const std::vector<int> &beg = row ? core->rowStageBeg : core->colStageBeg;
  const std::vector<int> &stage = row ? core->rowStage : core->colStage;
  if (!beg.empty()) {
    // The first stage whose end lies beyond the index holds it, which also passes over empty
    // stages. With begins {0, 2, 2, 5}, index 2 is in stage 2, and index 5 belongs to no stage.
    for (int s = 0; s < core->numStages; ++s)
      if (beg[static_cast<size_t>(s) + 1] > index) return s;
    return -1;
  }
  // A kept stage may itself be -1 when it is still to be deduced, so a caller cannot tell that
  // answer from an index out of range.
  if (index < static_cast<int>(stage.size())) return stage[static_cast<size_t>(index)];
  return -1;
}

int ZOV_getStageBySpar(const SPCore *core, int k, int *stage) {
  if (!core || !core->spar || !stage) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= core->spar->numSpars) return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  *stage = core->spar->sparStage[static_cast<size_t>(k)];
  return 0;
}

// The counterpart for the parameters in stvs. On a refusal *stage is not written, so a caller that
// ignores the code must preset it.
int ZOV_getStageByIstv(const SPCore *core, int k, int *stage) {
  if (!core || !core->stvs || !stage) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= core->stvs->count) return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  *stage = core->stvs->entries[static_cast<size_t>(k)].stage;
  return 0;
}

int ZQI_getVariableNamej(ZQmodel *model, int j, char *name) {
  if (!model || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  // The special address is handled first, so that the range checks below see ordinary column
  // indices only.
  if (j == SP_ADDR_RHS) return copy_name(model->rhsname, "RHS1", name), 0;
  if (j < 0) return ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
  // Checked here too: without names the model's getter answers before its
  // range test, and a column that does not exist gets no default name.
  if (j >= model->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  return model_name_or_default(ZQgetVariableNamej(model, j, name), "C%07d", j, name);
}

int ZQI_getConstraintNamei(ZQmodel *model, int i, char *name) {
  if (!model || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  // All codes from SP_ADDR_BOTH to SP_ADDR_LOWER share the name of the bound set.
  if (i <= SP_ADDR_LOWER && i >= SP_ADDR_BOTH) return copy_name(model->bndname, "BND1", name), 0;
  if (i == SP_ADDR_OBJ) return copy_name(model->objname, "OBJ1", name), 0;
  if (i < 0) return ZQERR_ROW_INDEX_OUT_OF_RANGE;
  if (i >= model->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  return model_name_or_default(ZQgetConstraintNamei(model, i, name), "R%07d", i, name);
}

int sp_set_stage_names(ZQmodel *model, int n, const char *const *names) {
  if (!model || !names) return ZQERR_ILLEGAL_NULL_POINTER;
  // Fewer names than stages are accepted, but not more, so the number of stages has to be set
  // before the names.
  if (n < 0 || n > model->nstages) return ZQERR_INDEX_OUT_OF_RANGE;
  try {
    if (!model->stage_names) model->stage_names = new SPNameList();
    // A reload rebuilds the lookup table from the new names.
    sp_names_reset_table(*model->stage_names);
    return sp_names_load(*model->stage_names, n, names);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// ---------------------------------------------------------------------------
// Exported

extern "C" ZQ_API int ZQsetNumStages(ZQmodel *model, int n) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ensure_data(model)) return model_fail(model, rc);
  if (int rc = ZOV_setNumStages(&model->spdata->core, n)) return model_fail(model, rc);
  // Copied to the model only after the core accepted n, so a refused number leaves both as they
  // were.
  model->nstages = n;
  return 0;
}

extern "C" ZQ_API int ZQloadConstraintStages(ZQmodel *model, const int *stages) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ensure_data(model)) return model_fail(model, rc);
  if (int rc = ZOV_loadConstraintStages(&model->spdata->core, model->ncons, stages))
    return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQloadVariableStages(ZQmodel *model, const int *stages) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ensure_data(model)) return model_fail(model, rc);
  if (int rc = ZOV_loadVariableStages(&model->spdata->core, model->nvars, stages))
    return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQloadStageData(ZQmodel *model, int nstages, const int *row_stages,
                                      const int *col_stages) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ensure_data(model)) return model_fail(model, rc);
  SPCore *core = &model->spdata->core;
  // The number of stages goes first because both loads below depend on it. Each step takes effect
  // as it succeeds, columns before rows.
  if (int rc = ZOV_setNumStages(core, nstages)) return model_fail(model, rc);
  model->nstages = nstages;
  if (int rc = ZOV_loadVariableStages(core, model->nvars, col_stages)) return model_fail(model, rc);
  if (int rc = ZOV_loadConstraintStages(core, model->ncons, row_stages))
    return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQgetConstraintStages(ZQmodel *model, int *stages) {
  if (!model || !stages) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const SPCore &c = d->core;
  // The output must have room for as many entries as stages were loaded for rows.
  if (int rc = copy_stages_as_loaded(c, c.rowStage, c.rowPerm, static_cast<int>(c.rowStage.size()),
                                     stages))
    return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQgetVariableStages(ZQmodel *model, int *stages) {
  if (!model || !stages) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const SPCore &c = d->core;
  if (int rc = copy_stages_as_loaded(c, c.colStage, c.colPerm, static_cast<int>(c.colStage.size()),
                                     stages))
    return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQgetStocRowIndices(ZQmodel *model, int *rows) {
  if (!model || !rows) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const SPSrow *s = d->core.srow.get();
  if (!s || s->numSrows <= 0) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // The list must really hold numSrows entries, since the copy below reads that many.
  if (static_cast<int>(s->srowList.size()) < s->numSrows)
    return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  std::copy(s->srowList.begin(), s->srowList.begin() + s->numSrows, rows);
  return 0;
}

extern "C" ZQ_API int ZQgetStageName(ZQmodel *model, int stage, char *name) {
  if (!model || !has_stage_names(model)) return ZQERR_INFO_NOT_AVAILABLE;
  if (!name) return ZQERR_ILLEGAL_NULL_POINTER;
  if (stage < 0 || stage >= model->nstages) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  const SPNameList &list = *model->stage_names;
  // A stage that exists but lies beyond the loaded names gets an empty name and success: with four
  // stages and two names, stage 3 answers "".
  copy_name(stage < list.count() ? list.name(stage) : "", "", name);
  return 0;
}

extern "C" ZQ_API int ZQgetStageIndex(ZQmodel *model, const char *name, int *stage) {
  // Set before any check, so that every early refusal leaves -1 rather than an old value.
  if (stage) *stage = -1;
  if (!model || !model->spdata || !has_stage_names(model)) return ZQERR_INFO_NOT_AVAILABLE;
  if (!name || !stage) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = sp_names_lookup(*model->stage_names, model->nstages, name, stage))
    return model_fail(model, rc);
  return 0;
}
