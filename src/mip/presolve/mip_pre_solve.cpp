// The presolve front end of the MIP solve paths and the presolve stage of
// the serial MIP driver.
//
// The front end logs the size before presolve, runs mip_pre at the top
// level, logs the verdict and settles what presolve decided. The loaded
// model is never left changed by it: when presolve wrote tightened bounds
// into the loaded model instead of building a reduced model, the bound
// records are replayed at once and the model is solved as loaded (the
// branch and bound tightens its root bounds itself). A presolve that found
// an unbounded direction without knowing feasibility leaves the verdict to
// the search on the loaded model.
//
// The serial stage solves a reduced model with the serial driver itself
// (presolve off for that nested solve); the reduced model's relay callbacks
// report its incumbents to the host in the loaded space, and the final
// point is mapped back and checked against the loaded model.
#include "mip/presolve/mip_pre_solve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/entry/mip_entry.h"
#include "mip/entry/mip_profile.h"
#include "model/model.h"
#include "nlp/nlp.h"
#include "mip/mip_state.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_round.h"
#include "mip/presolve/mip_relay.h"
#include "tarvo.h"

namespace {

template <class... A>
void logl(ZQmodel *m, int printlevel, const char *fmt, A... args) {
  if (printlevel > 0 && m->cb_log) ZQlogmod(m, 1, fmt, args...);
}

int count_ints(const ZQmodel *m) {
  int k = 0;
  for (int j = 0; m->vartype && j < m->nvars; ++j)
    k += m->vartype[j] == 'I' || m->vartype[j] == 'B';
  return k;
}

// Data the presolve carries into the reduced model: linear, quadratic,
// conic, semidefinite and evaluator-valued nonlinear data.
bool presolvable(const ZQmodel *m) {
  return m->nsets == 0 && m->nsc == 0 && m->nind == 0 && !m->has_instructions;
}

bool linear_only(const ZQmodel *m) {
  return m->nqc_nnz == 0 && m->ncones == 0 && m->nnlp_nnz == 0 && m->nnlp_obj_nnz == 0 &&
         m->nPOSD == 0;
}

// Replays the records of a stack without a reduced model, with the model,
// so bound records put the loaded bounds back. 0 or 2015.
int restore_loaded(ZQmodel *model, const poststack *st) {
  if (!st->istack || st->inuse == 0) return 0;
  std::vector<double> x(static_cast<size_t>(st->norig) + 1, 0.0);
  int status = 0;
  mip_undo_pre_stack(st, model, x.data(), nullptr, &status);
  return status;
}

void set_gaps(ZQmipsol *s) {
  s->mip_abs_gap = std::fabs(s->mip_bestbound - s->mip_obj);
  s->mip_rel_gap =
      s->mip_abs_gap / std::max({std::fabs(s->mip_obj), std::fabs(s->mip_bestbound), 1.0});
}

// Measures the point of the loaded block into the model's result fields.
// The measure writes the linear objective into the block; a model with
// more than linear data gets its whole objective back.
void check_point(ZQmodel *model) {
  double pinf = 0.0, iinf = 0.0;
  int errs = 0;
  if (mip_check_feas_omodel(model, &pinf, &iinf, &errs, 0, 0, nullptr))
    model->mip->rs_mip_pinf[0] = pinf, model->mip->rs_mip_intinf[0] = iinf;
  ZQmipsol *s = model->mipsol;
  if (s && s->mip_x && !linear_only(model)) s->mip_obj = mip_relay_objective(model, s->mip_x);
}

// Presolve fixed every column: the replayed point is optimal. *stopped is
// set when the MIP callback answers the point with a stop.
int install_decided(ZQmodel *model, const poststack *st, int printlevel, int *stopped) {
  ZQmipsol *s = model->mipsol;
  // The host has heard of an incumbent the presolve's rounding installed;
  // the replayed optimum is news only when it is better.
  const bool held = s->MIPstatus == ZQ_STATUS_FEASIBLE;
  const double held_obj = s->mip_obj;
  std::fill(s->mip_x, s->mip_x + model->nvars, 0.0);
  int status = 0;
  mip_undo_pre_stack(st, nullptr, s->mip_x, nullptr, &status);
  if (status) return status;
  s->mip_obj = mip_relay_objective(model, s->mip_x);
  s->mip_bestbound = s->mip_obj;
  s->MIPstatus = ZQ_STATUS_OPTIMAL;
  set_gaps(s);
  check_point(model);
  const double sense = model->objsense == ZQ_MAX ? -1.0 : 1.0;
  if (model->cb_mip && (!held || sense * s->mip_obj < sense * held_obj)) {
    auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(model->cb_mip);
    *stopped = cb(model, model->cb_mip_data, s->mip_obj, s->mip_x) != 0;
  }
  logl(model, printlevel, "Optimal obj value found in MIP presolve=%f \n\n",
       s->mip_obj * model->obj_print_mul);
  return 0;
}

void log_new_size(ZQmodel *red, int printlevel, ZQmodel *model) {
  logl(model, printlevel, "New  size (m, n, nz,  nip): %6u, %6u, %8u,  %6d\n",
       static_cast<unsigned>(red->ncons), static_cast<unsigned>(red->nvars),
       static_cast<unsigned>(red->nnz), count_ints(red));
}

// Verdict lines and statuses after mip_pre; f->decided set when settled.
int settle(ZQmodel *model, int printlevel, mippre_front *f) {
  ZQmipsol *s = model->mipsol;
  switch (f->outcome) {
    case MIPPRE_REDUCED: {
      const ZQmodel *r = f->reduced;
      log_new_size(f->reduced, printlevel, model);
      const int dims[4] = {r->ncons, r->nvars, r->nnz, count_ints(r)};
      std::memcpy(model->mip->rs_mip_red_dims, dims, sizeof dims);
      break;
    }
    case MIPPRE_INFEASIBLE:
      logl(model, printlevel, "\n");
      logl(model, printlevel, "Problem found infeasible in MIP presolving.\n");
      s->MIPstatus = ZQ_STATUS_INFEASIBLE;
      f->decided = 1;
      return 0;
    case MIPPRE_UNBOUNDED:
      // An objective that falls without end proves the MIP unbounded only
      // when the MIP has an integer point, which the presolve has not
      // shown. The model is searched as loaded: its root step tells
      // unbounded from "infeasible or unbounded" as without presolve.
      logl(model, printlevel, "\n");
      logl(model, printlevel, "Problem found unbounded in MIP presolving.\n");
      return 0;
    case MIPPRE_DECIDED:
      logl(model, printlevel, "\n");
      logl(model, printlevel, "Model solved to optimality in MIP presolve.\n");
      f->decided = 1;
      break;
    default:  // nothing to hand over: the model is solved as loaded
      if (int rc = restore_loaded(model, &f->st)) return rc;
      deallocate_poststack(&f->st);
      f->outcome = MIPPRE_RAN;
      logl(model, printlevel, "\n");
      logl(model, printlevel, "Model not changed.\n");
      break;
  }
  logl(model, printlevel, "\nTime Consumed in probing: %.2f (sec.)\n", f->secs);
  logl(model, printlevel, "\n");
  if (f->outcome != MIPPRE_DECIDED) return 0;
  std::memset(model->mip->rs_mip_red_dims, 0, sizeof model->mip->rs_mip_red_dims);
  return install_decided(model, &f->st, printlevel, &f->stopped);
}

}  // namespace

void mippre_apply_exact_ints(const mippre_front *f, ZQmodel *m) {
  if (!f->exact_ints || !m->BandBPam_) return;
  m->BandBPam_->mip_inttol = 1e-9;
  m->BandBPam_->mip_relinttol = 1e-9;
}

void mippre_front_free(mippre_front *f) {
  if (f->reduced) ZQdeleteModel(&f->reduced);
  cgraph_destroy(&f->cg);
  deallocate_poststack(&f->st);
  std::memset(&f->st, 0, sizeof f->st);
  f->reduced = nullptr;
}

int mippre_front_run(ZQmodel *model, int prelevel, int printlevel, int preprint, int top_level,
                     lt_time start, mippre_front *f, int run_rounding) {
  std::memset(f, 0, sizeof *f);
  const int nip = count_ints(model);
  const int dims[4] = {model->ncons, model->nvars, model->nnz, nip};
  std::memcpy(model->mip->rs_mip_red_dims, dims, sizeof dims);
  logl(model, printlevel, "\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", model->ncons,
       model->nvars, model->nnz, static_cast<unsigned>(nip));
  if (prelevel == 0 || !presolvable(model)) {
    logl(model, printlevel, "\n");
    if (prelevel != 0) logl(model, printlevel, "Model not changed.\n\n");
    return 0;
  }
  if (!model->mipsol)
    if (int rc = ZQmipallocateSolution(model)) return rc;
  const double tl = model->BandBPam_->mip_timlim;
  mip_pre_opts o{prelevel, preprint, top_level, tl > 0 ? tl / 2 : tl, &f->exact_ints};
  o.cg_out = &f->cg;
  // The rounding heuristics value points by the linear objective and the
  // rows alone: on a model with more than linear data they would install
  // incumbents whose value is wrong and cut the search off with it.
  if (!linear_only(model)) run_rounding = 0;
  o.run_rounding = run_rounding;
  o.mip_print = model->BandBPam_->mip_printlevel;
  ZQmipsol *s = model->mipsol;
  if (s) s->new_ipsol = 10;
  const lt_time t0 = lt_get_realtime();
  int rc = mip_pre(model, &f->st, &o, &f->reduced, &f->outcome);
  const lt_time t1 = lt_get_realtime();
  model->mip->rs_mip_times[1] = lt_diff_time(&t1, &t0);
  f->secs = lt_get_dsec(model->mip->rs_mip_times[1]);
  if (s) s->new_ipsol = 0;
  (void)start;
  if (rc == 0 && f->outcome == MIPPRE_REDUCED && !f->reduced) rc = ZQERR_INTERNAL_ERROR;
  if (rc == 0 && run_rounding && f->outcome == MIPPRE_REDUCED)
    rc = run_round_reduced_model(f->reduced, model, &f->st, o.time_limit, nullptr);
  if (rc == 0) rc = settle(model, printlevel, f);
  if (rc) {
    if (!f->reduced) restore_loaded(model, &f->st);
    mippre_front_free(f);
  }
  return rc;
}

int mippre_map_back(ZQmodel *model, ZQmodel *reduced, const poststack *st) {
  ZQmipsol *s = model->mipsol, *r = reduced->mipsol;
  if (!s || !r) return 0;
  int status = r->MIPstatus;
  int rc = 0;
  // The presolve's rounding installed an incumbent whose objective cut the
  // reduced search off: a search that finds no better point proves it
  // optimal, it does not make the model infeasible.
  const bool held = s->MIPstatus == ZQ_STATUS_FEASIBLE;
  if (held && status == ZQ_STATUS_INFEASIBLE) {
    s->MIPstatus = ZQ_STATUS_OPTIMAL;
    s->mip_bestbound = s->mip_obj;
    set_gaps(s);
    s->lp_count = r->lp_count, s->branch_count = r->branch_count;
    return 0;
  }
  if ((status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_FEASIBLE ||
       status == ZQ_STATUS_LOCAL_OPTIMAL) &&
      r->mip_x && s->mip_x) {
    mip_undo_pre_stack(st, nullptr, s->mip_x, r->mip_x, &rc);
    s->mip_obj = r->mip_obj;
    check_point(model);
  }
  // The reduced search's bound and gaps hold for the loaded model also when
  // it stopped without a point (a branch or time limit).
  s->mip_bestbound = r->mip_bestbound;
  s->mip_abs_gap = r->mip_abs_gap, s->mip_rel_gap = r->mip_rel_gap;
  s->MIPstatus = status;
  s->lp_count = r->lp_count, s->branch_count = r->branch_count;
  s->active_nodes = r->active_nodes, s->ncutoff_nodes = r->ncutoff_nodes;
  s->sim_iter = r->sim_iter, s->bar_iter = r->bar_iter, s->nlp_iter = r->nlp_iter;
  s->heu_time = r->heu_time;
  std::memcpy(s->cut_counts, r->cut_counts, sizeof s->cut_counts);
  model->mip->rs_mip_sol_count = reduced->mip->rs_mip_sol_count;
  return rc;
}

int mip_pre_serial_stage(ZQmodel *model, lt_time start, int printlevel, int *done) {
  *done = 0;
  const BandBPam *bp = model->BandBPam_;
  mippre_front f;
  mip_prof_timer pre(model, MIP_PROF_PREPROCESSING);
  int rc =
      mippre_front_run(model, bp->mip_prelevel, printlevel, bp->mip_preprintlevel, 1, start, &f, 1);
  pre.stop();
  if (rc) {
    *done = 1;
    return rc;
  }
  if (f.decided || f.reduced) *done = 1;
  // The graph goes with the model searched next; its solve destroys it.
  if (!f.decided && f.cg) {
    ZQmodel *next = f.reduced ? f.reduced : model;
    cgraph *old = static_cast<cgraph *>(next->mip->presolve_cgraph);
    cgraph_destroy(&old);
    next->mip->presolve_cgraph = f.cg;
    f.cg = nullptr;
  }
  // The driver restores the model's parameter records after the solve; a
  // reduced model is deleted with its own.
  if (!f.decided) mippre_apply_exact_ints(&f, f.reduced ? f.reduced : model);
  if (f.reduced) {
    ZQmodel *red = f.reduced;
    red->BandBPam_->mip_prelevel = 0;  // presolved already
    // The loaded model's total decomposition was tried before the presolve
    // (a model it settles never gets here): not again on the reduced one.
    ZQsetModelIntParameter(red, ZQ_IPARAM_DECOMPOSITION_TYPE, ZQ_LINK_BLOCKS_FREE);
    int status = 0;
    // The reduced model's search times itself in the loaded model's profiler.
    rc = model->prof_regions ? ZQIprofHook(red, model) : 0;
    if (!rc) rc = ZQsolveMIP2(red, &status, start, 0);
    // A solve that ended before its search leaves the graph behind.
    cgraph *left = static_cast<cgraph *>(red->mip->presolve_cgraph);
    cgraph_destroy(&left);
    red->mip->presolve_cgraph = nullptr;
    if (const int mrc = mippre_map_back(model, red, &f.st)) rc = mrc;
  }
  // A stop asked on the point the presolve settled ends the solve as a stop
  // asked in the search does.
  if (f.stopped) rc = ZQERR_USER_INTERRUPT;
  mippre_front_free(&f);
  return rc;
}
