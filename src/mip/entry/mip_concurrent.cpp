// Host strategies of the concurrent runs: ZQsetMIPCCStrategy registers, per
// thread index, the callback that configures that thread's model copy and
// a parameter file read into the copy before it. The slots belong to the
// model, cover the larger of its MIP and general thread counts, grow when
// those counts rise and keep what was registered before.
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "tarvo.h"

namespace {

// Makes room for n slots, keeping the registered ones and emptying the rest.
int cc_reserve_slots(ZQmodel *model, int n) {
  if (model->cc_slots && model->cc_nslots >= n) return 0;
  const int had = model->cc_slots ? model->cc_nslots : 0;
  if (had == 0)
    ZQlogmod(model, 1, "\nAllocating resources for concurrent run, nthreads:%d", n);
  else
    ZQlogmod(model, 1, "\nReAllocating resources for concurrent run, nthreads:%d", n);
  auto *grown = static_cast<cc_strategy_slot *>(
      std::realloc(model->cc_slots, sizeof(cc_strategy_slot) * static_cast<size_t>(n)));
  if (!grown) return ZQERR_OUT_OF_MEMORY;
  std::memset(grown + had, 0, sizeof(cc_strategy_slot) * static_cast<size_t>(n - had));
  model->cc_slots = grown;
  model->cc_nslots = n;
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQsetMIPCCStrategy(ZQmodel *model, ZQ_STRATEGY_FUNC callback, int thread,
                                         const char *param_file, void *user_data) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int mip_threads = 1, threads = 1;
  int rc = model_get_int_param(model, ZQ_IPARAM_MIP_NUM_THREADS, &mip_threads);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NUM_THREADS, &threads);
  if (rc) return rc;
  const int n = mip_threads > threads ? mip_threads : threads;
  // A path that does not fit its slot is refused before anything changes.
  if (param_file && std::strlen(param_file) >= static_cast<size_t>(kCcPathSlot)) {
    ZQlogmod(model, 1, "\nThe parameter file path of thread %d is longer than %d characters.",
             thread, kCcPathSlot - 1);
    return ZQERR_ERROR_IN_INPUT;
  }
  if (n >= 1 && (rc = cc_reserve_slots(model, n))) return rc;
  if (thread < 0 || thread >= n) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  ZQlogmod(model, 1, "\nReserving resources for thread %d (of %d)", thread, n);
  cc_strategy_slot &slot = model->cc_slots[thread];
  slot.cc_strategy = callback;
  model->cc_strategy_data = user_data;
  if (param_file) {
    std::memset(slot.cc_param_file, 0, sizeof slot.cc_param_file);
    std::memcpy(slot.cc_param_file, param_file, std::strlen(param_file));
  }
  return 0;
}
