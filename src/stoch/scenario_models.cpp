// A host's access to the deterministic equivalents and to single scenario
// models of a stochastic model: the equivalent the stochastic data keep (by
// pointer) or a copy the host owns, a new model holding one scenario's
// instance of the core, scenario names and their indices, and the order in
// which wait-and-see results are sorted. When an equivalent would have too
// many scenarios, the default sample sizes are worked out for the sampler.
#include <cstdio>
#include <cstring>
#include <new>

#include "model/model.h"
#include "model/reform_lists.h"
#include "stoch/core_instances.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/sampling.h"
#include "stoch/scenario_models.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

bool too_large(int rc) {
  return rc == ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS ||
         rc == ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
}

int stage_of_spar(const SPCore &c, int k, int *stage) {
  return c.instruction() ? ZOV_getStageByIstv(&c, k, stage) : ZOV_getStageBySpar(&c, k, stage);
}

ZQmodel *fail(int *error, int code) {
  if (error) *error = code;
  return nullptr;
}

}  // namespace

int sp_default_sample_sizes(SPData *d, std::vector<int> &sizes) {
  const int T = d->core.numStages;
  sizes.assign(static_cast<size_t>(T), 0);
  int n = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_NUM_SPARS, -1, &n)) return rc;
  const int per_spar = d->spPam->stoc_nsample_spar, per_stage = d->spPam->stoc_nsample_stage;
  if (per_spar > 0 && per_stage > 0) return ZQERR_SP_DEFAULT_SAMPLE_SIZES_PER_STOC_PARS;
  if (per_spar <= 0 && per_stage <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  const int first = d->chance.numSets > 0 ? 0 : 1;
  for (int t = first; t < T; ++t) {
    if (per_stage > 0) {
      sizes[static_cast<size_t>(t)] = per_stage;
      continue;
    }
    long long size = 0;
    for (int k = 0; k < n; ++k) {
      int stage = 0;
      if (int rc = stage_of_spar(d->core, k, &stage)) return rc;
      if (stage != t) continue;
      size = size == 0 ? per_spar : size * per_spar;
      if (size > INT_MAX) size = INT_MAX;
    }
    sizes[static_cast<size_t>(t)] = static_cast<int>(size);
  }
  return 0;
}

ZQmodel *sp_deteq_model_ptr(ZQmodel *model, int type, int *error) {
  if (!model) return fail(error, ZQERR_ILLEGAL_NULL_POINTER);
  SPData *d = model->spdata;
  if (!d) return fail(error, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int rc = 0;
  if (d->sampled) {
    ZQmodel *m = ZOV_getDeteqModel(d->sampled, type, &rc);
    if (error) *error = rc;
    return m;
  }
  ZQmodel *m = ZOV_getDeteqModel(d, type, &rc);
  if (too_large(rc)) {
    // Too many scenarios for an exact equivalent: the data are sampled with
    // the default sample sizes and the equivalent of the sample is given;
    // without default sizes the size error stands.
    std::vector<int> sizes;
    const int why = sp_default_sample_sizes(d, sizes);
    if (why && why != ZQERR_INFO_NOT_AVAILABLE) rc = why;
    if (!why) {
      rc = ZOV_loadSampleSizes(d, sizes.data());
      if (!rc && d->sampled) {
        if (model->SPPam_ && d->sampled->spPam) *d->sampled->spPam = *model->SPPam_;
        m = ZOV_getDeteqModel(d->sampled, type, &rc);
      }
    }
  }
  if (error) *error = rc;
  return rc ? nullptr : m;
}

extern "C" ZQ_API ZQmodel *ZQgetDeteqModelPtr(ZQmodel *model, int type, int *error) {
  int rc = 0;
  ZQmodel *m = nullptr;
  try {
    m = sp_deteq_model_ptr(model, type, &rc);
  } catch (const std::bad_alloc &) {
    m = nullptr, rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc && model) model_fail(model, rc);
  if (error) *error = rc;
  return m;
}

extern "C" ZQ_API ZQmodel *ZQgetDeteqModel(ZQmodel *model, int type, int *error) {
  int rc = 0;
  ZQmodel *m = ZQgetDeteqModelPtr(model, type, &rc);
  if (!m) return fail(error, rc);
  ZQmodel *copy = ZQcopyModel(m, &rc);
  if (error) *error = rc;
  return copy;
}

extern "C" ZQ_API ZQmodel *ZQgetScenarioModel(ZQmodel *model, int scenario, int *error) {
  if (!model) return fail(error, ZQERR_ILLEGAL_NULL_POINTER);
  if (!model->spdata) return fail(error, model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED));
  ZQenv *env = nullptr;
  int rc = ZQgetModelEnv(model, &env);
  if (rc) return fail(error, rc);
  ZQmodel *made = ZQcreateModel(env, &rc);
  if (!made) return fail(error, model_fail(model, ZQERR_INTERNAL_ERROR));
  SPData *d = sp_reading_data(model);
  try {
    if (!(d->flags & SP_FLAG_TREE_BUILT)) rc = ZOV_buildEventTree(d);
    if (!rc) rc = ZOV_core2Model(d, made, scenario, 1, nullptr);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) model_fail(model, rc);
  if (error) *error = rc;
  return made;
}

extern "C" ZQ_API int ZQgetScenarioIndex(ZQmodel *model, const char *name, int *index) {
  if (index) *index = -1;
  if (!model || !model->spdata || model->spdata->scenNames.count() == 0 || model->cb_access < 0)
    return ZQERR_INFO_NOT_AVAILABLE;
  if (!name || !index) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = model->spdata;
  if (int rc = sp_names_lookup(d->scenNames, d->stoc.numScenarios, name, index)) return model_fail(model, rc);
  return 0;
}

int ZOV_getScenarioName(SPData *data, int scenario, char *name) {
  if (!name) return ZQERR_ILLEGAL_NULL_POINTER;
  name[0] = '\0';
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const SPNameList &names = data->scenNames;
  if (names.count() > 0) {
    if (scenario < 0 || scenario >= data->stoc.numScenarios || scenario >= names.count())
      return ZQERR_INDEX_OUT_OF_RANGE;
    // A scenario left without a name in a named set takes the default.
    if (names.name(scenario)[0]) {
      std::snprintf(name, SP_MAX_NAME + 1, "%s", names.name(scenario));
      return 0;
    }
  }
  std::snprintf(name, SP_MAX_NAME + 1, "_SC%06d", scenario);
  return 0;
}

extern "C" ZQ_API int ZQgetScenarioName(ZQmodel *model, int scenario, char *name) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZOV_getScenarioName(model->spdata, scenario, name)) return model_fail(model, rc);
  return 0;
}

int ZOV_compareWSstatsAscending(const void *a, const void *b) {
  double x = 0, y = 0;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x > y ? 1 : x < y ? -1 : 0;
}

int ZOV_compareWSstatsDescending(const void *a, const void *b) {
  return -ZOV_compareWSstatsAscending(a, b);
}

namespace {

// A list of the source given to the destination: three new arrays of the
// source's length, entry for entry.
int copy_list(const reform_subst_list &from, reform_subst_list &to) {
  if (from.count == 0) return 0;
  to.count = from.count;
  const size_t n = static_cast<size_t>(from.count);
  to.first.assign(from.first.begin(), from.first.begin() + static_cast<std::ptrdiff_t>(n));
  to.second.assign(from.second.begin(), from.second.begin() + static_cast<std::ptrdiff_t>(n));
  to.coef.assign(from.coef.begin(), from.coef.begin() + static_cast<std::ptrdiff_t>(n));
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQcopyRawIMData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!source->reform) return 0;
  try {
    if (!target->reform) target->reform = new reform_lists();
    const reform_lists &s = *source->reform;
    reform_lists &t = *target->reform;
    copy_list(s.primal1, t.primal1);
    copy_list(s.primal2, t.primal2);
    return copy_list(s.dual, t.dual);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
