// The simplex driver's presolve step: runs the simplex's own LP presolve
// when the model's simplex settings ask for it and leaves the basis mapped
// back from the presolved LP in the model's basis statuses, from which the
// driver's finishing solve on the full model starts.
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "presolve/lp/lp_presolve_driver.h"
#include "tarvo.h"

namespace {

// Bit of ZQ_IPARAM_LP_PRELEVEL that selects the simplex's own (low-memory)
// LP presolve instead of the continuous presolve.
constexpr int kLowMemoryPresolve = 8192;

// The mapped basis as the model's basis statuses, for a full solve of the
// caller that starts from it.
int store_basis(ZQmodel *model, const int *bas) {
  const int m = model->ncons, n = model->nvars;
  if (!model->sol || model->sol->ncols < n || model->sol->nrows < m)
    if (int rc = ZQallocateSolution(model)) return rc;
  ZQsol *sol = model->sol;
  std::memcpy(sol->cbas, bas, sizeof(int) * static_cast<size_t>(n));
  for (int i = 0; i < m; ++i) sol->rbas[i] = bas[n + i] >= 0 ? bas[n + i] : ZQ_BASTYPE_ATLO;
  sol->basic_status = ZQ_STATUS_LOADED;
  return 0;
}

}  // namespace

int zqi_lp_prelp(ZQmodel *model, int method, int *handled) {
  if (handled) *handled = 0;
  if (!model || !model->SplexPam_) return 0;
  SplexPam *sp = model->SplexPam_;
  prep_control ctl{sp->prelp, sp->prefill, sp->prefree, sp->predual, sp->prebnd};
  if (ctl.prelp == 0 && (run_lp_prelevel(model) & kLowMemoryPresolve)) ctl.prelp = 2;
  if (ctl.prelp == 0) return 0;
  int *bas = nullptr, done = 0, prestat = -1;
  double *x = nullptr;
  int rc = prepOptimize(model, method, &bas, &x, &done, &prestat, nullptr, &ctl);
  std::free(x);
  // A presolve the driver declines stays off until the dispatcher sets it
  // again.
  if (ctl.prelp == 0) sp->prelp = 0;
  if (rc || done) {
    std::free(bas);
    if (handled) *handled = 1;
    return rc;
  }
  if (!bas) return 0;  // declined: the caller solves the full model
  // The caller's full solve starts from the mapped basis.
  rc = store_basis(model, bas);
  std::free(bas);
  if (handled) *handled = rc ? 1 : 2;
  return rc;
}
