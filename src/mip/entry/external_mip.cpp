// The external MIP back end: a solver installed on the environment through
// its relay table solves the model's external task, and its result is loaded
// into the model's MIP solution block. Back ends 1, 2 and 5 serve continuous
// solves only; for them the library's own MIP solver runs. With a MIP
// presolve level the back end gets the model the library's presolve reduced
// (all back ends but 12, which presolves on its own).
#include <algorithm>
#include <cmath>

#include "env/param_records.h"
#include "mip/mip_state.h"
#include "mip/entry/mip_entry.h"
#include "model/external_solver.h"
#include "tarvo.h"

namespace {

constexpr int kOwnPresolveVendor = 12;  // a back end that presolves the model itself

bool any_solve_mark(const ZQmodel *m) { return model_in_any_solve_mode(m); }

// The block's gaps from its objective and bound.
void set_gaps(ZQmipsol *s) {
  const double obj = s->mip_obj, bound = s->mip_bestbound;
  s->mip_abs_gap = std::fabs(bound - obj);
  s->mip_rel_gap = s->mip_abs_gap / std::max(1.0, std::max(std::fabs(obj), std::fabs(bound)));
}

void log_check(ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  if (m->BandBPam_->mip_printlevel <= 0 || !m->cb_log) return;
  ZQlogmod(m, 1, "\nFOUND MIP solution ,  Original Objvalue  : %e  (*P)\n", s->mip_obj);
  ZQlogmod(m, 1, "\nInfeasibility of solution: %2.1e", m->mip->rs_mip_pinf[0]);
  ZQlogmod(m, 1, "\nInteger infeasibility of solution: %2.1e\n\n", m->mip->rs_mip_intinf[0]);
}

}  // namespace

int zqi_xsolve_get_mip_vendor(ZQmodel *model) {
  int v = model->BandBPam_ ? model->BandBPam_->mip_xsolver : 0;
  if (v == 0 && model->SplexPam_) v = model->SplexPam_->splex_use_external;
  return v == 1 || v == 2 || v == 5 ? 0 : v;
}

int setup_external_task(ZQmodel *model, void *) {
  if (model->ext_model) return 0;
  ZQxsolver *xs = model_xsolver(model);
  if (!xs || !xs->create_model || !xs->load_lp) return ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED;
  const int level = std::max(model->BandBPam_->mip_printlevel, model->SplexPam_->lp_printlevel);
  if (level > 2) ZQlogmod(model, 1, "\nSetting up external model, caller:%d", 1);
  int rc = 0;
  void *task = xs->create_model(model, xs->ext_env, &rc);
  if (!task) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  model->ext_model = task;
  rc = xs->load_lp(model, task, model->ncons, model->nvars, model->objsense, model->objconst,
                   model->cost, model->rhs, model->contype, model->nnz, model->acol_beg,
                   model->acol_len, model->acoef, model->arow, model->lb, model->ub);
  if (!rc && model->vartype && xs->load_vartype) rc = xs->load_vartype(model, task, model->vartype);
  if (rc) model_release_ext_model(model);
  return rc;
}

int zqi_relay_premip(ZQmodel *model, void *, void *, int *status) {
  ZQxsolver *xs = model_xsolver(model);
  ZQmipsol *s = model->mipsol;
  // A failed solve is the result; the solution getter's 0 must not hide it.
  if (int rc = xs->solve_mip(model, model->ext_model, status)) return rc;
  int result = ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED;
  if (xs->get_solution)
    result = xs->get_solution(model, model->ext_model, &s->MIPstatus, nullptr, nullptr, s->mip_x,
                              nullptr, nullptr, nullptr, &s->mip_obj, nullptr);
  int st = ZQ_STATUS_UNKNOWN, branches = 0, nodes = 0;
  double obj = 1e30, bound = 1e30, sim = 0, bar = 0, pfeas = 0, intfeas = 0;
  if (xs->get_info) {
    auto *t = model->ext_model;
    xs->get_info(model, t, ZQ_IINFO_MIP_STATUS, &st);
    xs->get_info(model, t, ZQ_DINFO_MIP_OBJ, &obj);
    xs->get_info(model, t, ZQ_DINFO_MIP_BESTBOUND, &bound);
    xs->get_info(model, t, 11362, &sim);
    xs->get_info(model, t, 11363, &bar);
    xs->get_info(model, t, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
    xs->get_info(model, t, ZQ_IINFO_MIP_ACTIVENODES, &nodes);
    xs->get_info(model, t, ZQ_DINFO_MIP_PFEAS, &pfeas);
    xs->get_info(model, t, ZQ_DINFO_MIP_INTPFEAS, &intfeas);
  }
  const int zero = 0;
  const double nlp = 0;
  ZQloadMIPSolutionInfo(model, nullptr, &st, &obj, &bound, &sim, &bar, &nlp, &zero, &branches,
                        &nodes, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero,
                        &zero, &zero, &zero, &zero, &zero, &zero, &zero);
  model->mip->rs_mip_pinf[0] = pfeas;
  model->mip->rs_mip_intinf[0] = intfeas;
  if (s->MIPstatus == ZQ_STATUS_BASIC_OPTIMAL) s->MIPstatus = ZQ_STATUS_OPTIMAL;
  if (status) *status = s->MIPstatus;
  return result;
}

int zqi_xsolve_mip(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmipdeleteSolution(&model->mipsol);
  if (int rc = ZQmipallocateSolution(model)) return rc;
  const lt_time start = lt_get_realtime();
  model->mipsol->tot_time = start;
  SplexPam *sp = model->SplexPam_;
  sp->inMIP = 1;
  if (int rc = setup_external_task(model, nullptr)) {
    sp->inMIP = 0;
    return rc;
  }
  ZQxsolver *xs = model_xsolver(model);
  if (xs->set_int_param) xs->set_int_param(model, model->ext_model, ZQ_IPARAM_NUM_THREADS, 1);
  int result = 0;
  if (!xs->solve_mip) {
    result = ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED;
  } else if (model->BandBPam_->mip_prelevel != 0 &&
             zqi_xsolve_get_mip_vendor(model) != kOwnPresolveVendor) {
    // The library's MIP presolve first; the back end solves the reduced
    // model and the result is mapped back to the model as loaded.
    result = ZQPreAlgMIP(model, zqi_relay_premip, model->BandBPam_->mip_prelevel,
                         model->BandBPam_->mip_printlevel, nullptr, status);
  } else {
    // The back end solves the model as it stands.
    result = zqi_relay_premip(model, nullptr, nullptr, status);
    if (result == 0) {
      set_gaps(model->mipsol);
      if (zqi_mip_check_point(model) != 0) log_check(model);
    }
  }
  const lt_time end = lt_get_realtime();
  model->err_optim = result;
  sp->inMIP = 0;
  if (result) return model_fail(model, result);
  model->mipsol->tot_time = lt_diff_time(&end, &start);
  if (!any_solve_mark(model) && !model->has_instructions) return ZQI_DispSolStatsMIP(model);
  return 0;
}
