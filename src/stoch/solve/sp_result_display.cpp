// The closing lines of a stochastic solve: expected objective, EVPI, EVMU,
// status, iteration and node counts and times when the solve found a
// solution, else the status and the time. Values come from the information
// items, of the sampled copy when one exists.
#include "stoch/solve/sp_solve.h"
#include "stoch/scenario_diff.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

int ZOV_displayResult(SPData *data) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  SPData *d = data->sampled ? data->sampled : data;
  double ev = 0, evpi = 0, evmu = 0, pinf = 0, dinf = 0, total = 0, solve = 0;
  int status = 0, sim = 0, bar = 0, nlp = 0, lp = 0, mipLp = 0, mip = 0;
  ZOV_getStocInfo(d, ZQ_DINFO_STOC_EVOBJ, -1, &ev);
  ZOV_getStocInfo(d, ZQ_DINFO_STOC_EVPI, -1, &evpi);
  if (ZOV_getStocInfo(d, ZQ_DINFO_STOC_EVMU, -1, &evmu)) evmu = 0;
  ZOV_getStocInfo(d, ZQ_DINFO_STOC_PINFEAS, -1, &pinf);
  ZOV_getStocInfo(d, ZQ_DINFO_STOC_DINFEAS, -1, &dinf);
  ZOV_getStocInfo(d, ZQ_IINFO_STOC_STATUS, -1, &status);
  ZOV_getStocInfo(d, ZQ_IINFO_STOC_SIM_ITER, -1, &sim);
  ZOV_getStocInfo(d, ZQ_IINFO_STOC_BAR_ITER, -1, &bar);
  ZOV_getStocInfo(d, ZQ_IINFO_STOC_NLP_ITER, -1, &nlp);
  ZOV_getStocInfo(d, ZQ_DINFO_STOC_TOTAL_TIME, -1, &total);
  ZOV_getStocInfo(d, 13305, -1, &solve);
  ZOV_getStocInfo(d, 13302, -1, &lp);
  ZOV_getStocInfo(d, 13303, -1, &mipLp);
  const int rc = ZOV_getStocInfo(d, 13304, -1, &mip);
  if (!d->model || !d->model->cb_log) return rc;
  if (sp_status_solved(status)) {
    sp_log(d, 1, "\n");
    sp_log(d, 1, "\nSP solver is terminating.\n");
    sp_log(d, 1,
           "\nEVOBJ           : %-22.16g\nEVPI            : %-22.16g\nEVMU            : %-22.16g\nStatus          : "
           "%d\nSimplex iters   : %d\nBarrier iters   : %d\nNonlinear iters : %d\nLP nodes        : %d\nMILP nodes      "
           ": %d\nTime            : %.2f (%.2f)\n",
           ev, evpi, evmu, status, sim, bar, nlp, lp, mip, total, solve);
  } else {
    sp_log(d, 1, "\nSP solver is terminating.\n");
    sp_log(d, 1, "\nStatus          : %d\nTime            : %.2f\n", status, total);
  }
  return rc;
}
