// Progress, final and callback items of a model whose stochastic solve is
// under way or over. A progress request about a work model that belongs to
// the stochastic data is answered by the model-level request with the links
// back to the data cleared for its length (so it cannot come back here),
// then adjusted by what the stochastic solve has summed so far; the final
// items come from the built equivalent, and the callback items from the
// equivalent the solve runs on.
#include "model/model.h"
#include "model/model_access.h"
#include "model/results.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr int kLocStochastic = 16;  // location whose iteration count starts from 0

// The model the stochastic solve works on: the chance-constrained, explicit
// or implicit equivalent, else the last scenario model.
ZQmodel *working_model(SPData *d) {
  const SPEventTree &ev = d->stoc;
  if (ev.deteqChance) return ev.deteqChance;
  if (ev.deteqExplicit) return ev.deteqExplicit;
  if (ev.deteqImplicit) return ev.deteqImplicit;
  return d->core.scenarioModel;
}

// Clears the links of two models back to the data and marks the forwarded
// request for the length of a scope.
class Forwarding {
 public:
  Forwarding(SPData *d, ZQmodel *a, ZQmodel *b) : d_(d), a_(a), b_(b) {
    saved_a_ = a_ ? a_->sp_link : nullptr, saved_b_ = b_ ? b_->sp_link : nullptr;
    if (a_) a_->sp_link = nullptr;
    if (b_) b_->sp_link = nullptr;
    d_->info.quickBackActive = 1;
  }
  ~Forwarding() {
    if (a_) a_->sp_link = saved_a_;
    if (b_) b_->sp_link = saved_b_;
    d_->info.quickBackActive = 0;
  }
  Forwarding(const Forwarding &) = delete;
  Forwarding &operator=(const Forwarding &) = delete;

 private:
  SPData *d_;
  ZQmodel *a_, *b_;
  SPData *saved_a_ = nullptr, *saved_b_ = nullptr;
};

void adjust(const SPData &d, int item, void *buffer) {
  const SPInfo &f = d.info;
  if (item == ZQ_IINFO_CUR_ITER) *static_cast<int *>(buffer) += f.simIter + f.barIter + f.nlpIter;
  if (item == ZQ_IINFO_CUR_STATUS && !d.stoc.deteqExplicit && !d.stoc.deteqImplicit)
    *static_cast<int *>(buffer) = f.status;
  // The objective and bound of the decomposition solvers replace the work
  // model's once those solvers keep their records here.
}

}  // namespace

int ZOV_getStocFinalInfo(SPData *data, int, int item, void *buffer) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *W = data->stoc.deteqExplicit ? data->stoc.deteqExplicit : data->stoc.deteqImplicit;
  if (!W) return ZQERR_ILLEGAL_NULL_POINTER;
  if (item == ZQ_DINFO_CUR_BEST_BOUND) {
    int n = 0, cont = 0;
    if (!model_get_info(W, ZQ_IINFO_NUM_VARS, &n) && !model_get_info(W, ZQ_IINFO_NUM_CONT, &cont) && n == cont)
      return ZOV_getStocInfo(data, ZQ_DINFO_STOC_WS_OBJ, -1, buffer);
  }
  return ZQgetFinalInfo(W, item, buffer);
}

int ZOV_getStocQuickBackInfo(SPData *data, ZQmodel *requester, int location, int item, void *buffer) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!buffer) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *W = working_model(data);
  if (!W) return ZQERR_INFO_NOT_AVAILABLE;
  if (!W->sp_solving) return ZOV_getStocFinalInfo(data, location, item, buffer);
  int rc = 0;
  if (item == ZQ_IINFO_CUR_ITER && location == kLocStochastic) {
    *static_cast<int *>(buffer) = 0;
  } else {
    Forwarding scope(data, W, requester);
    rc = ZQgetQuickbackInfo(requester, location, item, buffer);
  }
  adjust(*data, item, buffer);
  return rc;
}

int ZOV_getStocCallbackInfo(SPData *data, int location, int item, void *buffer) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!data->model || !data->model->sp_solving) return ZOV_getStocFinalInfo(data, location, item, buffer);
  ZQmodel *W = data->stoc.deteqImplicit ? data->stoc.deteqImplicit : data->stoc.deteqExplicit;
  if (!W) return ZQERR_INFO_NOT_AVAILABLE;
  return ZQgetQuickbackInfo(W->prep_model ? W->prep_model : W, location, item, buffer);
}
