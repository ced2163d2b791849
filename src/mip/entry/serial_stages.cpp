// Stages of the serial MIP driver that stand on subsystems not built yet,
// in their neutral form, and the point check of a finished MIP
// (stand-in: with_out_obj_heu). The block decomposition stage,
// zqi_solvemip_decomp, lives with the block solvers (src/mip/small/).
//
// - No-objective heuristic: the heuristic that works on a presolved
//   zero-objective model is missing; its stage solves nothing.
// - Objective-pool pass: the lexicographic passes (kbest.h), whose result
//   replaces the solve's.
#include <algorithm>
#include <cmath>
#include <vector>

#include "env/param_records.h"
#include "mip/mip_state.h"
#include "mip/entry/kbest.h"
#include "mip/entry/mip_entry.h"
#include "tarvo.h"

int with_out_obj_heu(ZQmodel *model, ZQmodel *full, void *presolve, int prelevel, lt_time start,
                     int printlevel, int *interrupted) {
  (void)full, (void)presolve, (void)prelevel, (void)start;
  *interrupted = 0;
  if (model->ncones > 0 || model->nqcrows > 0 || model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0)
    return 0;
  if (model->mipsol && model->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE) return 0;
  if (printlevel > 0) {
    ZQlogmod(model, 1, "\nStarting heu with objective replaced off 0.0 \n");
    ZQlogmod(model, 1, "\nEnd of heu \n");
  }
  return 0;
}

int zqi_mip_pool_pass(ZQmodel *model, int solve_result) {
  (void)solve_result;  // the passes' result replaces the solve's
  return ZQsolveMIPPool(model);
}

int zqi_mip_check_point(ZQmodel *model) {
  const ZQmipsol *s = model->mipsol;
  if (!s || !s->mip_x) return ZQERR_INFO_NOT_AVAILABLE;
  const double *x = s->mip_x;
  double pinf = 0, iinf = 0;
  for (int j = 0; j < model->nvars; ++j) {
    pinf = std::max({pinf, model->lb[j] - x[j], x[j] - model->ub[j]});
    const char t = model->vartype ? model->vartype[j] : 'C';
    if (t == 'I' || t == 'B') iinf = std::max(iinf, std::fabs(x[j] - std::round(x[j])));
  }
  std::vector<double> act(static_cast<size_t>(model->ncons), 0.0);
  for (int j = 0; j < model->nvars; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k)
      act[static_cast<size_t>(model->arow[k])] += model->acoef[k] * x[j];
  for (int i = 0; i < model->ncons; ++i) {
    const double d = act[static_cast<size_t>(i)] - model->rhs[i];
    switch (model->contype[i]) {
      case 'L':
        pinf = std::max(pinf, d);
        break;
      case 'G':
        pinf = std::max(pinf, -d);
        break;
      case 'E':
        pinf = std::max(pinf, std::fabs(d));
        break;
      default:
        break;
    }
  }
  model->mip->rs_mip_pinf[0] = pinf;
  model->mip->rs_mip_intinf[0] = iinf;
  return 0;
}
