// Two stages of the serial MIP driver and the point check of a finished
// MIP. The block decomposition stage, zqi_solvemip_decomp, lives with the
// block solvers (src/mip/small/).
//
// - No-objective heuristic (with_out_obj_heu): a copy of the model with its
//   objective replaced by 0 is searched; its first integer point ends that
//   search (every point is optimal there), so it is cheap where a feasible
//   point is the hard part. The point, checked against the model, becomes
//   the incumbent the real search starts from, with its objective as the
//   cutoff; a copy proven infeasible proves the model infeasible.
// - Objective-pool pass: the lexicographic passes (kbest.h), whose result
//   replaces the solve's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "env/param_records.h"
#include "mip/mip_state.h"
#include "mip/entry/kbest.h"
#include "mip/entry/mip_entry.h"
#include "mip/presolve/mip_feas_check.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

struct model_deleter {
  void operator()(ZQmodel *m) const { ZQdeleteModel(&m); }
};
using model_ptr = std::unique_ptr<ZQmodel, model_deleter>;

// The copy's point as the model's incumbent when it meets the model's rows,
// bounds and integrality: status feasible, its objective the cutoff in force.
bool install_point(ZQmodel *model, const double *x, int printlevel) {
  ZQmipsol *s = model->mipsol;
  if (!s || !s->mip_x) return false;
  std::vector<double> keep(s->mip_x, s->mip_x + model->nvars);
  const double keep_obj = s->mip_obj;
  const int keep_status = s->MIPstatus;
  std::memcpy(s->mip_x, x, sizeof(double) * static_cast<size_t>(model->nvars));
  int errs = 0;
  s->mip_obj = ZQcalObjective(model, s->mip_x, &errs);
  double pinf = 0, iinf = 0;
  const BandBPam *bp = model->BandBPam_;
  const bool ok = !errs && mip_check_feas_omodel(model, &pinf, &iinf, &errs, 0, 0, nullptr) &&
                  !errs && pinf <= (bp->mip_feastol > 0 ? bp->mip_feastol : 1e-7) &&
                  iinf <= (bp->mip_inttol > 0 ? bp->mip_inttol : 1e-6);
  if (!ok) {
    std::copy(keep.begin(), keep.end(), s->mip_x);
    s->mip_obj = keep_obj, s->MIPstatus = keep_status;
    return false;
  }
  s->MIPstatus = ZQ_STATUS_FEASIBLE;
  model->BandBPam_->mip_cutoffobj = s->mip_obj;
  model->BandBPam_->mip_usecutoffobj = 2;
  if (printlevel > 0) {
    ZQlogmod(model, 1, "\n\nObjvalue                         : %e  (current solution)",
             s->mip_obj * model->obj_print_mul);
    ZQlogmod(model, 1, "\nInfeasibility of solution        : %2.1e", pinf);
    ZQlogmod(model, 1, "\nInteger infeasibility of solution: %2.1e\n\n", iinf);
  }
  return true;
}

// The zero-objective copy searched: its MIP status, its point in x.
int search_copy(ZQmodel *model, std::vector<double> *x, int *status, int *err) {
  *status = ZQ_STATUS_UNKNOWN;
  model_ptr c(ZQcopyModel(model, err));
  if (!c || *err) return *err ? *err : ZQERR_OUT_OF_MEMORY;
  ZQsetModelLogfunc(c.get(), nullptr, nullptr);
  const std::vector<double> zero(static_cast<size_t>(model->nvars), 0.0);
  std::vector<int> cols(static_cast<size_t>(model->nvars));
  for (int j = 0; j < model->nvars; ++j) cols[static_cast<size_t>(j)] = j;
  if ((*err = ZQmodifyObjective(c.get(), model->nvars, cols.data(), zero.data()))) return *err;
  ZQmodifyObjConstant(c.get(), 0.0);
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_MIP_HEU_DROP_OBJ, 0);
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(c.get(), ZQ_IPARAM_MIP_USECUTOFFOBJ, 0);
  *err = ZQsolveMIPSerial(c.get(), status);
  const ZQmipsol *s = c->mipsol;
  if (s && s->mip_x && (*status == ZQ_STATUS_OPTIMAL || *status == ZQ_STATUS_FEASIBLE))
    x->assign(s->mip_x, s->mip_x + model->nvars);
  return *err == ZQERR_TIME_LIMIT ? 0 : *err;
}

}  // namespace

int with_out_obj_heu(ZQmodel *model, ZQmodel *full, void *presolve, int prelevel, lt_time start,
                     int printlevel, int *interrupted) {
  (void)full, (void)presolve, (void)prelevel, (void)start;
  *interrupted = 0;
  if (model->mipsol && model->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE) return 0;
  if (model->ncones > 0 || model->nqcrows > 0 || model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0) {
    // Said once: the heuristic searches linear models only.
    if (printlevel > 0)
      ZQlogmod(model, 1, "\nHeu with objective replaced off skipped: the model is not linear.\n");
    return 0;
  }
  if (printlevel > 0) {
    ZQlogmod(model, 1, "\nStarting heu with objective replaced off 0.0 \n");
    ZQlogmod(model, 1,
             "\n(Infeasible solution means problem is infeasible.\n Feasible solutions is "
             "converged to a solution for original problem )");
  }
  std::vector<double> x;
  int status = ZQ_STATUS_UNKNOWN, err = 0;
  const int rc = search_copy(model, &x, &status, &err);
  int result = 0;
  if (rc == ZQERR_USER_INTERRUPT) {
    *interrupted = ZQERR_USER_INTERRUPT;
  } else if (!rc && status == ZQ_STATUS_INFEASIBLE) {
    result = -1;
  } else if (!rc && !x.empty()) {
    install_point(model, x.data(), printlevel);
  }
  if (printlevel > 0) {
    ZQlogmod(model, 1, "\nEnd of heu \n");
    if (result < 0) ZQlogmod(model, 1, "\nProblem found infeasible");
  }
  return result;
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
  std::vector<double> slack(model->rhs, model->rhs + model->ncons);
  for (int j = 0; j < model->nvars; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k)
      slack[static_cast<size_t>(model->arow[k])] -= model->acoef[k] * x[j];
  pinf = std::max(pinf, do_slack_feas_rhs(model, slack.data(), nullptr));
  int cone_err = 0;
  const double cones = do_slack_feas_cones(model, x, &cone_err);
  if (!cone_err) pinf = std::max(pinf, cones);
  model->mip->rs_mip_pinf[0] = pinf;
  model->mip->rs_mip_intinf[0] = iinf;
  return 0;
}
