// The exit phase every run of the global search driver ends in: the
// solution list is reconciled with the incumbent, the floor and the gap are
// settled, the final status is decided (optimal only when the search
// completed without a limit and a solution box holds the incumbent, or when
// nothing was left to search), the statistics go into the global block, the
// searched region is left in the working bound copies, the incumbent is put
// into the model's solution block of its kind, the parameters are restored
// and every model, box and file the run made is released.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "global/driver/driver.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

void settle_floor_boxes(GopRun &r, int rc) {
  const GOPPam &p = *r.I->GOPPam_;
  Box *L = r.sol_list;
  const int nsol = L ? L->last_box + 1 : 0;
  if (nsol == 0) {
    if (r.om_feas && r.fin && !rc && !r.time_hit && !r.iter_hit && !r.branch_hit) r.floor = r.inc;
    return;
  }
  if (!rc) {
    if (r.mode != kModeEquations) {
      // The smallest bound of the solution boxes: every other box was
      // closed against the incumbent, so this bound holds for the whole region.
      double f = kInf;
      for (int k = 0; k < nsol; ++k) f = std::min(f, L->box_bnd[k]);
      r.floor = std::min(std::max(f, -kInf), r.inc);
    } else {
      r.floor = 0;
    }
  }
  if (r.mode == kModeEquations) {
    double f = kInf;
    for (int k = 0; k < nsol; ++k) f = std::min(f, L->box_bnd[k]);
    r.floor = f;
    if (r.floor > p.gop_relopttol) r.n_inc_sol = 0, r.floor = kInf, r.om_feas = false;
  }
}

// The floor, never above the bound of a narrow box the search gave up.
void settle_floor(GopRun &r, int rc) {
  settle_floor_boxes(r, rc);
  if (r.mode != kModeEquations) r.floor = std::min(r.floor, r.dropped_floor);
}

// A narrow box given up with a bound below the incumbent beyond the gap
// tolerances leaves the optimum unproven.
bool dropped_region_open(const GopRun &r) {
  if (!(r.dropped_floor < kInf) || !r.om_feas) return false;
  const GOPPam &p = *r.I->GOPPam_;
  return !check_gap(p.gop_optchkmd, r.inc, r.dropped_floor, p.gop_absopttol, p.gop_relopttol,
                    p.gop_flttol);
}

void settle_gap(GopRun &r) {
  const GOPPam &p = *r.I->GOPPam_;
  if (r.om_feas)
    r.gap = std::min(r.gap, std::fabs(calc_gap(p.gop_optchkmd, r.inc, r.floor, p.gop_flttol)));
  if (r.I->gopsol && r.I->gopsol->GOPstatus == ZQ_STATUS_UNBOUNDED) r.gap = kInf;
}

void decide_status(GopRun &r, int rc) {
  ZQgopsol *g = r.I->gopsol;
  if (!g) return;
  const int nsol = r.sol_list ? r.sol_list->last_box + 1 : 0;
  const bool limit = r.time_hit || r.iter_hit || r.branch_hit;
  const bool glob = nsol > 0 && r.om_feas && r.fin && !limit && !rc && !dropped_region_open(r);
  run_trace(r, __LINE__, "Final status glob %d nsol %d feas %d err %d fin %d limits %d %d %d",
            glob ? 1 : 0, r.n_inc_sol, r.om_feas ? 1 : 0, rc, r.fin ? 1 : 0, r.time_hit ? 1 : 0,
            r.iter_hit ? 1 : 0, r.branch_hit ? 1 : 0);
  if (glob) {
    g->GOPstatus = ZQ_STATUS_OPTIMAL;
  } else if ((!r.fin && rc) || g->GOPstatus == ZQ_STATUS_UNBOUNDED) {
    // an error stopped an unfinished search, or the model is unbounded: unchanged
  } else if (nsol > 0 || !r.fin || rc || limit) {
    if (!r.om_feas && !gop_status_good(g->GOPstatus) && g->GOPstatus != kStBounded)
      g->GOPstatus = ZQ_STATUS_UNKNOWN;
  } else if (r.om_feas && (g->GOPstatus == 1 || g->GOPstatus == 5 || g->GOPstatus == 8)) {
    g->GOPstatus = ZQ_STATUS_OPTIMAL;
  } else if (r.mode == kModeUnbounded1 && g->GOPstatus == kStBounded) {
    // a first unboundedness check whose workers bounded every box
  } else {
    g->GOPstatus = ZQ_STATUS_INFEASIBLE;
  }
  if (!r.om_feas && g->GOPstatus == ZQ_STATUS_INFEASIBLE) r.inc = kInf;
}

// The region the run leaves in the working bound copies.
void leave_region(GopRun &r) {
  Instruction &st = *r.I->instr;
  const int n = st.vars.count;
  st.work_lb.assign(st.vars.lb.begin(), st.vars.lb.begin() + n);
  st.work_ub.assign(st.vars.ub.begin(), st.vars.ub.begin() + n);
  if (r.om_feas && r.incbox && r.incbox->last_box >= 0) {
    const int k = std::min(n, r.incbox->nvars);
    std::copy(r.incbox->box_lb, r.incbox->box_lb + k, st.work_lb.begin());
    std::copy(r.incbox->box_ub, r.incbox->box_ub + k, st.work_ub.begin());
    return;
  }
  if (!r.fin && r.work && r.pool && r.work->last_box >= 0) {
    const int k = std::min(n, r.work->nvars);
    std::vector<double> lo(r.work->box_lb, r.work->box_lb + k), hi(r.work->box_ub, r.work->box_ub + k);
    for (int b = 0; b <= r.pool->last_box; ++b) {
      const double *bl = box_row(r.pool->box_lb, r.pool, b), *bu = box_row(r.pool->box_ub, r.pool, b);
      get_united_bnds(k, lo.data(), hi.data(), bl, bu, lo.data(), hi.data());
    }
    std::copy(lo.begin(), lo.end(), st.work_lb.begin());
    std::copy(hi.begin(), hi.end(), st.work_ub.begin());
  }
}

// The incumbent goes into the model's solution block of its kind.
int install_block(GopRun &r) {
  ZQmodel *m = r.I;
  ZQgopsol *g = m->gopsol;
  if (!g) return 0;
  const int n = m->nvars;
  if (r.integer) {
    ZQfreeMIPSolutionMemory(m);
    if (int rc = ZQmipallocateSolution(m)) return rc;
    ZQmipsol *s = m->mipsol;
    if (r.om_feas && g->gop_x) std::copy(g->gop_x, g->gop_x + n, s->mip_x);
    s->mip_obj = g->gop_obj, s->mip_bestbound = g->gop_bestbound, s->MIPstatus = g->GOPstatus;
    s->tot_time = get_ltime_used(r.t0);
    s->sim_iter = g->sim_iter, s->bar_iter = g->bar_iter, s->nlp_iter = g->nlp_iter;
    // A continuous block left by an earlier solve takes the search's status;
    // it must not offer that solve's point as the answer, so it gets the
    // incumbent, or is marked as holding no point.
    if (ZQsol *c = m->sol) {
      const bool point = r.om_feas && g->gop_x && mult_slvsol_ok(g->GOPstatus) &&
                         c->x && c->ncols_alloc >= n;
      if (point) std::copy(g->gop_x, g->gop_x + n, c->x), c->pobj = c->dobj = g->gop_obj;
      c->model_status = c->basic_status = g->GOPstatus;
      c->primal_status = point ? ZQ_STATUS_LOADED : ZQ_STATUS_UNLOADED;
      c->solve_time = s->tot_time;
    }
    return 0;
  }
  ZQfreeSolutionMemory(m);
  if (int rc = ZQallocateSolution(m)) return rc;
  ZQsol *s = m->sol;
  if (r.om_feas && g->gop_x) std::copy(g->gop_x, g->gop_x + n, s->x);
  s->pobj = s->dobj = g->gop_obj;
  s->model_status = s->basic_status = s->primal_status = g->GOPstatus;
  s->solve_time = get_ltime_used(r.t0);
  s->sim_iter = g->sim_iter, s->bar_iter = g->bar_iter, s->nlp_iter = g->nlp_iter;
  return 0;
}

void release(GopRun &r) {
  for (size_t t = 1; t < r.slots.size(); ++t) {
    WorkerSlot &s = r.slots[t];
    run_drop_child(&s.am);
    run_drop_child(&s.om);
    run_free_box(s.work);
    run_free_box(s.pool);
    if (s.g) ZQgopdeleteSolution(&s.g);
    if (s.trace) {
      std::fputs("Close log file\n", s.trace);
      std::fclose(s.trace);
    }
  }
  r.slots.clear();
  for (Box **b : {&r.init, &r.work, &r.incbox, &r.sol_list, &r.pool}) run_free_box(*b);
  run_drop_child(&r.R);
  run_drop_child(&r.A);
  run_drop_child(&r.O);
}

void trace_summary(GopRun &r, int rc, bool glob) {
  if (!r.trace) return;
  const ZQgopsol *g = r.I->gopsol;
  std::fputs("\n********************* final solution *********************\n", r.trace);
  std::fprintf(r.trace, "999 No. of iterations in GOP: %d \n", static_cast<int>(r.iter));
  if (g) {
    std::fprintf(r.trace, "999 No. of box nodes in GOP: %d \n", g->nbox);
    std::fprintf(r.trace, "999 No. of tree depth in GOP: %d \n", g->max_depth);
    if (glob)
      std::fprintf(r.trace, "\n\nGLOBAL OPTIMUM is found. Incumbent sol no.: %d\n", r.n_inc_sol);
    else
      std::fputs("\n\nCannot reach global.\n", r.trace);
    std::fprintf(r.trace, "\nCPU time used in global optimization: %8.2f sec\n", g->tot_time);
    std::fprintf(r.trace, "\nGOPstatus=%d\ngop_iter=%f\ngop_box=%d\nactive_boxes=%d\n", g->GOPstatus,
                 g->bb_iter, g->nbox, g->active_boxes);
    std::fprintf(r.trace, "bestobj  =%12.8f\nbestbound=%12.8f\nopt_gap=%f\n", g->gop_obj,
                 g->gop_bestbound, g->gop_abs_gap);
  }
  std::fprintf(r.trace, "\nExiting ZQsolveGOP_main: errorcode=%d\n", rc);
}

}  // namespace

int gop_driver_exit(GopRun &r, int rc) {
  ZQmodel *m = r.I;
  ZQgopsol *g = m->gopsol;
  if (r.sol_list && r.sol_list->last_box >= 0 && r.om_feas) {
    const GOPPam &p = *m->GOPPam_;
    int n = r.sol_list->last_box + 1;
    if (recon_sol_list(r.sol_list, &n, p.gop_optchkmd, r.inc, p.gop_relopttol, p.gop_internal_05,
                       p.gop_flttol) == 0)
      r.n_inc_sol = n;
  }
  if (r.saved_nlp_solver >= 0) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, r.saved_nlp_solver);
  settle_floor(r, rc);
  settle_gap(r);
  consol_log(m, r.pool ? r.pool->last_box + 1 : 0, static_cast<int>(r.iter), r.print, 0, 99999,
             r.sim + r.ipm + r.nlpit, get_time_used(r.t0), r.gceil, r.floor, 0, 1, r.sign);
  run_restore_params(r);
  ZQsetModelIntParameter(m, ZQ_IPARAM_GOP_NUM_THREADS, r.nthreads);
  decide_status(r, rc);
  const int nsol = r.sol_list ? r.sol_list->last_box + 1 : 0;
  const bool glob = nsol > 0 && r.om_feas && r.fin && !rc && !r.time_hit && !r.iter_hit && !r.branch_hit &&
                    !dropped_region_open(r);
  if (g) {
    run_store_stats(r);
    g->gop_abs_gap = r.gap;
    g->active_boxes = r.pool ? r.pool->last_box + 1 : 0;
    g->max_depth = r.pool ? r.pool->max_active : 0;
    if (r.pool) g->nbox = r.pool->box_count;
    g->new_sol = r.new_inc ? 1 : 0;
  }
  run_say(r, "\n\nTerminating global search ...\n\n");
  if (rc) run_say(r, "Error Return Code: %d\n\n", rc);
  if (rc != ZQERR_OUT_OF_MEMORY) leave_region(r);
  if (int e = install_block(r); e && !rc) rc = e;
  trace_summary(r, rc, glob);
  release(r);
  m->GOPPam_->inGOP = 0;
  if (r.status) *r.status = m->gopsol ? m->gopsol->GOPstatus : ZQ_STATUS_UNKNOWN;
  if (r.trace) std::fclose(r.trace);
  if (r.boxlog) std::fclose(r.boxlog);
  r.trace = r.boxlog = nullptr;
  return rc;
}
