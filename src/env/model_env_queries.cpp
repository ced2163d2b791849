// Environment-level questions about its models: the first model with a log
// function, and the release of a model's names.
#include "env/env.h"
#include "model/model.h"

extern "C" ZQ_API ZQmodel *ZQgetEnvLogModel(ZQenv *pEnv) {
  if (!pEnv) return nullptr;
  env_lock(pEnv);
  ZQmodel *found = nullptr;
  for (ZQenvModelNode *n = pEnv->modelList; n && !found; n = n->next)
    if (n->model && n->model->cb_log) found = n->model;
  env_unlock(pEnv);
  return found;
}

extern "C" ZQ_API int ZQfreeNameData(ZQmodel *pModel) {
  if (!pModel) return ZQERR_ILLEGAL_NULL_POINTER;
  // The name lookups point into the name stores: drop them first.
  ZQfreeHashMemory(pModel);
  model_free_names(pModel);
  return 0;
}
