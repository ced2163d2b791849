// Exported entry points of the stochastic parameter blocks: the
// environment's block (models made later start from it), the model's block
// and the blocks of its stochastic data and of their sampled data. The
// checks live in the core accessors of the environment layer; this file
// routes and keeps the model's blocks in step.
#include "stoch/stoc_params.h"

#include "env/env.h"
#include "model/model.h"
#include "stoch/spdata.h"
#include "tarvo/errors.h"
#include "tarvo/stoch.h"

int stoc_set_model_param(ZQmodel *model, int id, const void *value) {
  if (!model || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  // The model's block checks first: a refused value stops here, and the
  // data's block, which checks alike, is never reached.
  if (int rc = env_stoc_param_set(model->SPPam_, id, value)) return rc;
  for (SPData *data = model->spdata; data; data = data->sampled)
    if (data->spPam)
      if (int rc = env_stoc_param_set(data->spPam, id, value)) return rc;
  return 0;
}

extern "C" ZQ_API int ZQsetEnvStocParameter(ZQenv *env, int id, void *value) {
  if (!env || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  return env_stoc_param_set(env->spPam, id, value);
}

extern "C" ZQ_API int ZQgetEnvStocParameter(ZQenv *env, int id, void *value) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  return env_stoc_param_get(env->spPam, id, value);
}

extern "C" ZQ_API int ZQsetModelStocParameter(ZQmodel *model, int id, void *value) {
  return stoc_set_model_param(model, id, value);
}

extern "C" ZQ_API int ZQgetModelStocParameter(ZQmodel *model, int id, void *value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return env_stoc_param_get(model->SPPam_, id, value);
}

extern "C" ZQ_API int ZQsetModelStocIntParameter(ZQmodel *model, int id, int value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!int_sp_par_ok(id)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  return stoc_set_model_param(model, id, &value);
}

extern "C" ZQ_API int ZQsetModelStocDouParameter(ZQmodel *model, int id, double value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dou_sp_par_ok(id)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  return stoc_set_model_param(model, id, &value);
}

extern "C" ZQ_API int ZQgetModelStocIntParameter(ZQmodel *model, int id, int *value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!int_sp_par_ok(id)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  return ZQgetModelStocParameter(model, id, value);
}

extern "C" ZQ_API int ZQgetModelStocDouParameter(ZQmodel *model, int id, double *value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dou_sp_par_ok(id)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  return ZQgetModelStocParameter(model, id, value);
}
