// Global bound, gap and stopping tests of the search. The search keeps one
// global lower bound (best_bound, minimisation sense, never above the caller's
// outer_bound) and one incumbent; these functions raise the bound from the
// open nodes, report it with the counters to the model's MIP solution block,
// decide when the search may stop (optimal within the tolerances, within
// MIP_PEROPTTOL after MIP_AOPTTIMLIM seconds, the nested caller's approximate
// rule, the objective threshold, no new incumbent for MIP_LSOLTIMLIM seconds)
// and answer the time and interrupt poll for the whole search.
#include <atomic>
#include <cmath>
#include <cstring>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/cuts/cuts.h"
#include "model/model.h"
#include "model/model_access.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// Numbers of the traced bound updates and of the traced stop tests
// (printlevel bit 0x40), shared by every search of the process.
std::atomic<int> g_bound_lines{0};
std::atomic<int> g_check_lines{0};

constexpr int kSourceHost = 13;  // incumbent source of a point the host proposed

double rel_gap(double v, double b) {
  if (b >= v) return 0.0;
  return std::fabs(v - b) / std::fmax(std::fmax(std::fabs(v), std::fabs(b)), 1.0);
}

bool has_incumbent_status(const bnbdata *bnb) {
  return bnb->bnb_status == BNB_INCUMBENT || bnb->bnb_status == BNB_OPTIMAL ||
         bnb->bnb_status == BNB_TOL_MET;
}

// Bound against which the gap is measured (nested kinds take the parent's).
double ref_bound(const bnbdata *bnb) {
  if (bnb->sub_kind == 1) return bnb->parent_bound;
  if (bnb->sub_kind >= 2) return std::fmax(bnb->best_bound, bnb->parent_bound);
  return bnb->best_bound;
}

// Gap of the capped incumbent (or the cutoff objective standing in for it)
// against the plain global bound.
double capped_gap(const bnbdata *bnb) {
  const double sn = bnb_sense(bnb);
  double dv = sn * BNB_INF;
  if (has_incumbent_status(bnb)) {
    double w = sn * bnb->best_obj;
    if (bnb->usecutoffobj) w = std::fmin(w, sn * bnb->cutoffobj);
    dv = sn * w;
  } else if (bnb->usecutoffobj > 1) {
    dv = bnb->cutoffobj;
  } else if (bnb->usecutoffobj == 0) {
    dv = 0.0;
  }
  return rel_gap(sn * dv, bnb->best_bound);
}

// The caller's approximate rule: its gap is met, the tree is large enough
// (or the gap is close to the optimality tolerance and the tree is not tiny),
// the relaxation bounds can be trusted, and its time has come.
bool approx_rule_met(bnbdata *bnb) {
  if (bnb->approx_time < 0 || !(bnb->approx_gap > capped_gap(bnb))) return false;
  if (bnb->open_nodes <= 50) return false;
  if (bnb->open_nodes <= 500) {
    double r = bnb->relopttol;
    model_get_dou_param(bnb->model, ZQ_DPARAM_MIP_RELOPTTOL, &r);
    if (!(bnb->approx_gap < 3 * r)) return false;
  }
  if (bnb->lp.is_nonlinear && bnb->lp.nlp_convex != 1 &&
      !(bnb->cutoff > bnb->best_bound - (std::fabs(bnb->best_bound) + 1) * 1e-4))
    return false;
  return bnb_seconds_since(bnb->start_time) >= bnb->approx_time;
}

// What the host proposed through its callbacks since the last test. A point
// the poll placed in the MIP solution block that beats the incumbent is
// offered to the incumbent update (which checks it like any other); an
// objective value the host vouches for lowers the cutoff as an incumbent of
// that value would.
void take_host_proposals(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  ZQmipsol *s = m->mipsol;
  if (!s) return;
  const double sn = bnb_sense(bnb);
  if (s->MIPstatus == ZQ_STATUS_FEASIBLE && s->mip_x && m->work_dbl &&
      sn * s->mip_obj < sn * bnb->best_obj) {
    std::memcpy(m->work_dbl, s->mip_x, sizeof(double) * static_cast<size_t>(m->nvars));
    int st = 0;
    bnb_update_ipsol(bnb, m->work_dbl, -1, 1, 0, s->mip_obj, -1.0, &st, kSourceHost);
  }
  if (s->ins_obj_status == ZQ_STATUS_FEASIBLE && bnb->cutoff > sn * s->ins_obj_value) {
    bnb->best_obj = s->ins_obj_value;
    bnb_lower_cutoff(bnb, s->ins_obj_value);
  }
}

}  // namespace

void bnb_copy_counters(bnbdata *bnb) {
  ZQmipsol *s = bnb->model->mipsol;
  if (!s) return;
  s->lp_count = bnb->lp_solves;
  s->branch_count = bnb->branches;
  s->sim_iter = bnb->iter_sim;
  s->bar_iter = bnb->iter_ipm;
  s->nlp_iter = bnb->iter_nlp;
  s->active_nodes = bnb->open_nodes + bnb->parent_nodes;
  if (bnb->orig_model && bnb->orig_model->mipsol && bnb->orig_model != bnb->model) {
    ZQmipsol *o = bnb->orig_model->mipsol;
    o->lp_count = s->lp_count, o->branch_count = s->branch_count, o->sim_iter = s->sim_iter;
    o->bar_iter = s->bar_iter, o->nlp_iter = s->nlp_iter, o->active_nodes = s->active_nodes;
  }
}

void bnb_set_bestbound(bnbdata *bnb, double bound) {
  ZQmipsol *s = bnb->model->mipsol;
  if (!s || bnb->sub_kind == 1) return;
  const double sn = bnb_sense(bnb);
  s->mip_bestbound = bnb->sub_kind >= 2 ? bound : sn * std::fmin(sn * bound, bnb->outer_bound);
  if (bnb->orig_model && bnb->orig_model != bnb->model && bnb->orig_model->mipsol &&
      (bnb->sub_level == 0 || bnb->sub_kind > 1))
    bnb->orig_model->mipsol->mip_bestbound = s->mip_bestbound;
}

void bnb_mark_optimal(bnbdata *bnb) {
  bnb->bnb_status = BNB_OPTIMAL;
  if (ZQmipsol *s = bnb->model->mipsol) {
    s->MIPstatus = ZQ_STATUS_OPTIMAL;
    bnb_set_bestbound(bnb, s->mip_obj);
  }
}

int bnb_timelapsed(bnbdata *bnb, int location, int force, double timlim) {
  if (bnb->stop_flag || bnb->model->stop_flag) return -1;
  const int r = timelapsed(bnb->model, bnb->start_time, location, force, timlim);
  if (r < 0) bnb->stop_flag = bnb->model->stop_flag = 1;
  return r;
}

int bnb_update_global_bound(bnbdata *bnb, const double *x, int add_objcut, int event, int where,
                            double bound, double timlim) {
  (void)x;
  bound = bnb_block_bound_cap(bnb, bound);
  if (bound == bnb->best_bound && event == 0) return 0;
  bnb->best_bound = bound;
  const double sn = bnb_sense(bnb);
  if (bnb->sub_kind && bnb->bnb_status == BNB_INCUMBENT) {
    const double ref = bnb->sub_kind == 1 ? bnb->parent_bound : std::fmax(bound, bnb->parent_bound);
    if (sn * bnb->best_obj < ref) bnb->best_bound = sn * bnb->best_obj;
  }
  if (bnb->printlevel & 0x40)
    bnb_cb_log(bnb,
               "\nUpdating GLOBAL_BOUND, k12:%d, MIN(max_global_bound=%e,global_bound=%e)=%e, "
               "where:%d",
               g_bound_lines.fetch_add(1, std::memory_order_relaxed), bnb->outer_bound, bound,
               std::fmin(bnb->outer_bound, bound), where);
  bnb->best_bound = std::fmin(bnb->outer_bound, bnb->best_bound);
  double gap, left;
  bnb_check_approx_opt(bnb, &gap, &left);
  bnb_copy_counters(bnb);
  bnb_set_bestbound(bnb, sn * bnb->best_bound);
  ZQmodel *cbm = bnb->orig_model ? bnb->orig_model : bnb->model;
  if (cbm->mipsol) cbm->mipsol->new_ipsol = event ? 11 : 9;
  const int r = bnb_timelapsed(bnb, 5, 1, timlim);
  if (cbm->mipsol) cbm->mipsol->new_ipsol = 0;
  // The pooled objective-bound cut follows the new bound (an update only:
  // without a budget nothing is filed, so without a pooled cut nothing
  // happens at all).
  if (add_objcut && bnb->obj_cut_ref > 0) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb, 0);
    int moved = 0;
    bnb_add_objcut(&ctx, 0, 0, nullptr, nullptr, nullptr, nullptr, bnb->cutlevel_tree, 0, &moved);
  }
  return r < 0 ? ZQERR_USER_INTERRUPT : (r > 0 ? ZQERR_TIME_LIMIT : 0);
}

int update_globalbound(bnbdata *bnb) {
  const double b = bnb_open_min_bound(bnb);
  if (b >= BNB_INF) return 0;
  return bnb_update_global_bound(bnb, nullptr, 1, 0, 4, std::fmax(b, bnb->best_bound), -1.0);
}

int bnb_check_if_opt(bnbdata *bnb) {
  if (bnb->bnb_status != BNB_INCUMBENT && !bnb->usecutoffobj) return 0;
  const double sn = bnb_sense(bnb), r = bnb->relopttol, a = bnb->absopttol;
  const double mb = ref_bound(bnb);
  double c = sn * BNB_INF;
  if (bnb->no_report >= 2)
    c = bnb->approx_stop;
  else if (has_incumbent_status(bnb))
    c = bnb->best_obj;
  else if (bnb->usecutoffobj > 1)
    c = bnb->cutoffobj;
  const double v = rel_gap(sn * c, mb), w = capped_gap(bnb);
  int opt = v <= r || w < r;
  if (!opt && a > 0 && bnb->bnb_status == BNB_INCUMBENT && std::fabs(bnb->best_obj) < BNB_INF &&
      std::fabs(mb - sn * bnb->best_obj) < a)
    opt = 1;
  if (bnb->printlevel & 0x40)
    bnb_cb_log(bnb, "\nChecked exact opt. k12:%d, retval:%d, global_bound=%e, best_obj=%e ",
               g_check_lines.fetch_add(1, std::memory_order_relaxed), opt, bnb->best_bound,
               bnb->best_obj);
  return opt;
}

int bnb_check_approx_opt(bnbdata *bnb, double *gap, double *time_left) {
  *gap = BNB_INF;
  *time_left = -1;
  ZQmipsol *s = bnb->model->mipsol;
  take_host_proposals(bnb);
  if (bnb->no_report == 1) return 0;
  if (!(has_incumbent_status(bnb) || bnb->usecutoffobj == 2)) return 0;
  const double sn = bnb_sense(bnb);
  double v = has_incumbent_status(bnb) ? sn * bnb->best_obj : sn * bnb->cutoffobj;
  if (has_incumbent_status(bnb) && bnb->usecutoffobj) v = std::fmin(v, sn * bnb->cutoffobj);
  if (bnb->no_report >= 2) v = sn * bnb->approx_stop;
  *gap = rel_gap(v, ref_bound(bnb));
  int result = 0;
  if (bnb->aopttimlim < 0 && bnb->approx_time < 0) {
    result = bnb_check_if_opt(bnb);
  } else {
    if (bnb->aopttimlim > -1 && *gap < bnb->peropttol) {
      const double left = bnb->aopttimlim - bnb_seconds_since(bnb->start_time);
      *time_left = left <= 0 ? 0 : left;
      if (left <= 0) result = 1;
    }
    if (!result && bnb_check_if_opt(bnb)) result = 1;
    if (!result && approx_rule_met(bnb)) result = 2;
    if (!result && bnb->obj_threshold > -BNB_INF && s && s->MIPstatus == ZQ_STATUS_FEASIBLE &&
        bnb->relopttol >= sn * (s->mip_obj - bnb->obj_threshold))
      result = 2;
    if (!result && bnb->lastsol_timlim >= 0 && bnb->has_incumbent > 0 &&
        bnb_seconds_since(bnb->last_sol_time) >= bnb->lastsol_timlim)
      result = 3;
  }
  if (s) s->aopt_time_to_stop = *time_left;
  if (bnb->printlevel & 0x40)
    bnb_cb_log(bnb, "\nChecked apprx opt. k12:%d, retval:%d, global_bound=%e, prune_obj=%e ",
               g_check_lines.fetch_add(1, std::memory_order_relaxed), result, bnb->best_bound,
               bnb->cutoff);
  return result;
}

double bnb_cal_time_limit(bnbdata *bnb, double limit, double cap) {
  const double e = bnb_seconds_since(bnb->start_time);
  if (limit <= -1) return e + cap;
  // A sub-solve never runs past the search's own limit.
  return std::fmin(e + std::fmax(0.1, std::fmin(limit / 2, cap)), limit);
}

void bnb_get_best_obj(bnbdata *bnb, double *bound, double *obj) {
  const double sn = bnb_sense(bnb);
  if (bnb->bnb_status == BNB_INCUMBENT)
    *obj =
        bnb->usecutoffobj ? sn * std::fmin(sn * bnb->best_obj, sn * bnb->cutoffobj) : bnb->best_obj;
  else
    *obj = bnb->usecutoffobj ? bnb->cutoffobj : bnb->best_obj;
  *bound = bnb->sub_kind ? std::fmax(bnb->best_bound, bnb->parent_bound) : bnb->best_bound;
}

double bnb_get_globalbound_opt(bnbdata *bnb) { return bnb->best_bound; }
