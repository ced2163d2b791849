// Life cycle of a model's stochastic data record: creation seeded from the
// model's stochastic settings, replacement, freeing with everything it owns,
// the name tables rebuilt on demand, the small sparse vector of the layer
// and the log line rule (model log function, the record's print level, its
// quiet bit).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

#include "env/param_items.h"
#include "funcs/sampler.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "stoch/spdata.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/nbd/nbd.h"
#include "stoch/sbd/sbd.h"
#include "tarvo.h"

namespace {

// Generator kind of the record's random generator: the environment's default.
constexpr int kDefaultGeneratorKind = -1;

template <typename T>
bool grow_array(T *&array, int capacity) {
  void *p = std::realloc(array, sizeof(T) * static_cast<size_t>(capacity));
  if (!p) return false;
  array = static_cast<T *>(p);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// SVector

SVector *ZOV_newSVector(int capacity, int *error) {
  if (error) *error = 0;
  if (capacity <= 0) return nullptr;
  auto *v = static_cast<SVector *>(std::calloc(1, sizeof(SVector)));
  if (!v) {
    if (error) *error = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  v->indices = static_cast<int *>(std::calloc(static_cast<size_t>(capacity), sizeof(int)));
  v->values = static_cast<double *>(std::calloc(static_cast<size_t>(capacity), sizeof(double)));
  if (!v->indices || !v->values) {
    if (error) *error = ZQERR_OUT_OF_MEMORY;
    return v;  // the caller frees the partly built vector
  }
  v->capacity = capacity;
  return v;
}

int ZOV_resizeSVector(SVector **vec, int capacity) {
  if (!vec || !*vec) return ZQERR_ILLEGAL_NULL_POINTER;
  if (capacity <= 0) return ZOV_deleteSVector(vec);
  SVector *v = *vec;
  v->length = 0;
  if (!grow_array(v->indices, capacity) || !grow_array(v->values, capacity))
    return ZQERR_OUT_OF_MEMORY;
  v->capacity = capacity;
  return 0;
}

void ZOV_resetSVector(SVector *vec) {
  if (vec) vec->length = 0;
}

int ZOV_deleteSVector(SVector **vec) {
  if (!vec || !*vec) return 0;
  std::free((*vec)->indices);
  std::free((*vec)->values);
  std::free(*vec);
  *vec = nullptr;
  return 0;
}

// ---------------------------------------------------------------------------
// Owned members of the sub-records.

SPSrow::~SPSrow() {
  for (SVector *&v : rowVec) ZOV_deleteSVector(&v);
}

SPCore::SPCore() : spar(new SPSpar()), srow(new SPSrow()) {}

SPCore::~SPCore() {
  ZQdeleteModel(&coreModel);
  ZQdeleteModel(&scenarioModel);
}

SPDiscreteDist::~SPDiscreteDist() { ZQsampDelete(&samp); }
SPParamDist::~SPParamDist() { ZQsampDelete(&samp); }
SPBlockDist::~SPBlockDist() { ZQsampDelete(&samp); }

SPData::~SPData() {
  // A chain of samples goes from the last one back.
  ZOV_deleteSPData(&sampled);
  ZQdeleteModel(&exprModel);
  ZQdeleteModel(&benchModel);
  ZOV_deleteALD(&aldData);
  ZOV_deleteNBD(&nbd);
  ZOV_deleteSBD(&sbd);
  std::free(spPam);
  ZQdisposeRG(&rg);
}

// ---------------------------------------------------------------------------
// Name lists

SPNameList::~SPNameList() { sp_names_reset_table(*this); }

void sp_names_reset_table(SPNameList &list) {
  if (list.built) HashTable_Delete(&list.table);
  std::free(list.names);
  std::free(list.tableText);
  list.names = nullptr;
  list.tableText = nullptr;
  ZQclearHashTable(&list.table);
  list.built = 0;
}

namespace {

// Builds the table from the list's names; a failed build leaves it unbuilt.
int build_name_table(SPNameList &list, int expected) {
  sp_names_reset_table(list);
  const int n = std::min(expected, list.count());
  if (int rc = HashTable_Initialize(&list.table, &list.names, &list.tableText,
                                    static_cast<unsigned>(std::max(n, 1))))
    return rc;
  list.built = 1;
  for (int i = 0; i < n; ++i) {
    const char *name = list.name(i);
    if (!name[0]) continue;
    const int before = static_cast<int>(list.table.count);
    const int got = HashTable_Insert(&list.table, name, i, &list.names, &list.tableText);
    // The loaders refuse repeated names; a list filled otherwise that holds
    // one is refused here. Any other answer is the table running out of memory.
    if (got != before) {
      sp_names_reset_table(list);
      return got == -1 ? ZQERR_SP_STOCHASTIC_INPUT_INVALID : ZQERR_OUT_OF_MEMORY;
    }
  }
  return 0;
}

}  // namespace

int sp_names_lookup(SPNameList &list, int expected, const char *name, int *index) {
  *index = -1;
  if (!name) return ZQERR_ILLEGAL_NULL_POINTER;
  if (std::strlen(name) > static_cast<size_t>(SP_MAX_NAME)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (!list.built)
    if (int rc = build_name_table(list, expected)) return rc;
  char key[SP_MAX_NAME + 1];
  std::snprintf(key, sizeof key, "%s", name);
  int value = -1;
  if (!key[0] || HashTable_Lookup(&list.table, key, &value) < 0) return ZQERR_INDEX_OUT_OF_RANGE;
  *index = value;
  return 0;
}

// ---------------------------------------------------------------------------
// Logging

int ZQV_LogSP(SPData *data, const char *text, void *) {
  ZQmodel *m = data ? data->model : nullptr;
  if (!m || !text || !m->cb_log) return 0;
  return m->cb_log(m, text, m->cb_log_data);
}

namespace {

bool sp_may_log(const SPData *data, int level) {
  return data && data->logFunc && data->model && data->model->cb_log && data->spPam &&
         data->spPam->stoc_print_level >= level && !(data->flags & SP_FLAG_QUIET);
}

}  // namespace

void sp_log(SPData *data, int level, const char *fmt, ...) {
  if (!sp_may_log(data, level)) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(data->msgBuffer, sizeof data->msgBuffer, fmt, ap);
  va_end(ap);
  data->logFunc(data, data->msgBuffer, data->logUserData);
}

int zqi_sp_log_line(ZQmodel *model, const char *text) {
  SPData *data = model ? model->spdata : nullptr;
  constexpr int kOrdinaryLine = 1;
  if (!text || !sp_may_log(data, kOrdinaryLine)) return ZQERR_INFO_NOT_AVAILABLE;
  data->logFunc(data, text, data->logUserData);
  return 0;
}

// ---------------------------------------------------------------------------
// Creation and freeing

SPData *ZOV_createSPData(ZQmodel *model, int *error) {
  int rc = 0;
  SPData *d = nullptr;
  auto fail = [&](int code) -> SPData * {
    ZOV_deleteSPData(&d);
    if (error) *error = code;
    return nullptr;
  };
  if (error) *error = 0;
  if (!model) return fail(ZQERR_ILLEGAL_NULL_POINTER);
  d = new (std::nothrow) SPData();
  if (!d) return fail(ZQERR_OUT_OF_MEMORY);
  d->model = model;
  d->logFunc = &ZQV_LogSP;
  d->logUserData = model->cb_log_data;
  if ((rc = ZQinitSPPam(&d->spPam))) return fail(rc);
  if (model->SPPam_) *d->spPam = *model->SPPam_;
  double feastol = 0;
  if ((rc = model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &feastol))) return fail(rc);
  d->spPam->feastol = feastol;
  // A missing generator is not an error: sampling reports it when it needs one.
  d->rg = ZQcreateRG(model->env, kDefaultGeneratorKind);
  return d;
}

int ZOV_deleteSPData(SPData **data) {
  if (!data || !*data) return 0;
  delete *data;
  *data = nullptr;
  return 0;
}

int ZQallocateSPData(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZOV_deleteSPData(&model->spdata);
  int rc = 0;
  try {
    model->spdata = ZOV_createSPData(model, &rc);
  } catch (const std::bad_alloc &) {
    model->spdata = nullptr;
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) return rc;
  if (!model->prof_regions) {
    if ((rc = ZQIprofNew(model))) {
      ZOV_deleteSPData(&model->spdata);
      return rc;
    }
  }
  return 0;
}

void ZOV_freeStageHashMemory(SPData *data) {
  if (data && data->model && data->model->stage_names)
    sp_names_reset_table(*data->model->stage_names);
}

int ZQfreeStocHashMemory(ZQmodel *model) {
  if (!model || !model->spdata) return 0;
  ZOV_freeStageHashMemory(model->spdata);
  sp_names_reset_table(model->spdata->scenNames);
  return 0;
}

int ZQfreeStocMemory(ZQmodel *model) {
  if (!model) return 0;
  ZQfreeStocHashMemory(model);
  ZOV_deleteSPData(&model->spdata);
  return 0;
}

void sp_free_stage_names(ZQmodel *model) {
  if (!model || !model->stage_names) return;
  sp_names_reset_table(*model->stage_names);
  delete model->stage_names;
  model->stage_names = nullptr;
}

SPData *sp_reading_data(ZQmodel *model) {
  SPData *d = model ? model->spdata : nullptr;
  return d && d->sampled ? d->sampled : d;
}

int sp_names_load(SPNameList &list, int n, const char *const *names) {
  if (n < 0) return ZQERR_ERROR_IN_INPUT;
  std::vector<char> text;
  std::vector<int> offsets;
  std::unordered_set<std::string_view> seen;
  for (int i = 0; i < n; ++i) {
    const char *name = names[i] ? names[i] : "";
    const size_t len = std::strlen(name);
    // Names are looked up by their text: a repeated name would answer for
    // one index only, and a name beyond the lookup buffer cannot be found.
    if (len > static_cast<size_t>(SP_MAX_NAME) || (len > 0 && !seen.insert(name).second))
      return ZQERR_SP_STOCHASTIC_INPUT_INVALID;
    offsets.push_back(static_cast<int>(text.size()));
    text.insert(text.end(), name, name + len + 1);
  }
  list.text.swap(text);
  list.offsets.swap(offsets);
  return 0;
}
