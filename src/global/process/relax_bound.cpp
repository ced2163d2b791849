// Relaxation bound of a box: the box is installed in the atomic model, the
// auxiliary variables get the ranges of their defining rows over it, the
// linear relaxation is built and solved, and the box bound is raised by an
// enclosure of the relaxation's optimum. Only a solver's proof of
// infeasibility, or of an optimum above the incumbent's cutoff, discards
// the box; numerical trouble of any kind (a build
// failure, an iteration limit, an implausible optimum) leaves the bound as
// it was, so the bound stays a valid lower bound of the objective.
#include <cmath>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

int raise_by_interval(BoxBoundTask &t, ZQmodel *m) {
  const Instruction *st = m->instr;
  if (!st || !m->has_instructions || st->obj.nrows < 1) return 0;
  double lo = -1e30, hi = 1e30, val = 0;
  if (ZQexecuteInstruct(m, -1, 0, 0, 0, 0, 0, st->vars.lb.data(), st->vars.lb.data(),
                        st->vars.ub.data(), &val, nullptr, &lo, &hi))
    return 0;
  const double b = m->objsense == ZQ_MAX ? -hi : lo;
  if (std::isfinite(b) && b > t.box->box_bnd[0]) t.box->box_bnd[0] = b;
  return 0;
}

// Status of the relaxation solve; its class: 1 usable, 2 infeasible or cut
// off by the incumbent, 0 neither.
int classify(BoxBoundTask &t, ZQmodel *cm, int rc, int *optstat) {
  const ZQsol *s = cm->sol;
  if (rc == 2016 || rc == 2019 || (s && s->model_status == 11)) return *optstat = 11, 0;
  if (rc && !mult_slverr_ok(rc)) return -rc;
  *optstat = s ? s->model_status : 12;
  if (rc) return 0;
  const bool opt = *optstat == 1 || *optstat == 2 || *optstat == 8;
  if (opt && (s->pinfeas > 100 || s->dinfeas > 100)) *optstat = 6;
  if (*optstat == 11 || *optstat == 12) *optstat = 6;
  if (*optstat == 6) {
    int st = 6;
    if (int e = gop_bnb_LP_reoptimize(cm, nullptr, t.om, t.box, nullptr, &st, t.time_limit, 0,
                                      t.lp_method, t.start, nullptr))
      return -e;
    *optstat = st;
    for (double v : {cm->sol ? cm->sol->pinfeas : 0.0, cm->sol ? cm->sol->dinfeas : 0.0})
      if (v > 100 && (st == 1 || st == 2 || st == 8)) *optstat = 11;
  }
  if (*optstat == 1 || *optstat == 2 || *optstat == 8) return 1;
  // A cutoff is the solver's proof (checked dual feasible) that nothing in
  // the box beats the incumbent: it ends the box as infeasibility does.
  if (*optstat == 3 || *optstat == ZQ_STATUS_CUTOFF) return 2;
  return 0;
}

// Raises the box bound by the objective enclosed at the relaxation point,
// moved down by the solver's optimality tolerance.
void raise_by_relaxation(BoxBoundTask &t, ZQmodel *cm) {
  int idx = -1;
  double viol = 0;
  t.flg_conv_sol = !cm->has_instructions || FP_feas_sol_test(cm, 0, &idx, &viol);
  if (!t.flg_conv_sol) return;
  double hi = 0, lo = 0;
  double v = 0;
  if (cm->has_instructions) {
    if (IA_sol_obj_eval(cm, &hi, &lo, 0, 1)) {
      t.flg_conv_sol = 0;
      return;
    }
    v = cm->objsense == ZQ_MAX ? -hi : lo;
  } else {
    v = (cm->objsense == ZQ_MAX ? -1 : 1) * cm->sol->pobj;
  }
  double tol = 1e-7;
  model_get_dou_param(cm, ZQ_DPARAM_SOLVER_OPTTOL, &tol);
  v -= std::fmax(tol, 1e-9) * std::fmax(1.0, std::fabs(v));
  t.relax_bound = v;
  if (v > t.box->box_bnd[0]) t.box->box_bnd[0] = v;
  t.x_rlx.assign(cm->sol->x, cm->sol->x + cm->nvars);
}

}  // namespace

int gop_box_relax_bound(BoxBoundTask &t) {
  if (!t.om || !t.am || !t.box || !t.am->instr || !t.am->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  t.outcome = 0, t.flg_conv_sol = 0, t.relax_bound = -1e30, t.optstat = 0;
  if (int rc = load_box2model(t.am, t.box, nullptr, -1, 0)) return rc;
  if (int rc = eval_amodel_bnd(t.am, t.box->nvars, 0)) return rc;
  raise_by_interval(t, t.am);
  if (!(t.am->GOPPam_->gop_corelevel & 2)) return 0;  // relaxation switched off
  ZQmodel *cm = nullptr;
  int rc = setup_relax_model(&cm, t.am, 2);
  struct Del {
    ZQmodel **m;
    ~Del() {
      if (*m) ZQdeleteModel(m);
    }
  } del{&cm};
  if (rc == ZQERR_NUMERIC_INSTABILITY) return 0;  // no proof either way: the box stays
  if (rc) return rc;
  if (!cm) return 0;
  t.relax_solved = 1;
  if (std::fabs(t.gceil) < 1e30) {
    const double c = t.gceil + std::fmin(std::fabs(t.gceil) * t.rel_eps, t.abs_eps);
    ZQsetModelDouParameter(cm, ZQ_DPARAM_SOLVER_CUTOFFVAL, c * (cm->objsense == ZQ_MAX ? -1 : 1));
  }
  if ((rc = gop_set_limit(cm, 0, t.am->GOPPam_->gop_lim_mode, t.start, t.time_limit, 60, 1000)))
    return rc;
  int st = 0;
  t.cnt.lp += 1;
  const int e = gopsub_zqoptimize(cm, t.lp_method, &st);
  if (const ZQsol *s = cm->sol)
    t.cnt.sim += s->sim_iter, t.cnt.ipm += s->bar_iter, t.cnt.nlpit += s->nlp_iter,
        t.cnt.lu_ok += s->nfact_ok, t.cnt.lu_stb += s->nfact_stb, t.cnt.lu_tot += s->nfact;
  const int cls = classify(t, cm, e, &t.optstat);
  if (cls < 0) return -cls;
  if (cls == 1) {
    raise_by_relaxation(t, cm);
  } else if (cls == 2) {
    if (t.bestpt_in_currbx && std::fabs(t.gceil) < 1e30) {
      // The incumbent lies in the box: the box is a solution box.
      t.box->box_bnd[0] = t.gceil, t.box->box_obj[0] = t.gceil;
      t.box->pt_stat[0] = 4, t.box->pt_res[0] = 0;
      t.outcome = 1;
    } else {
      t.outcome = -1;
    }
    return 0;
  }
  t.box->box_bnd[0] = std::fmax(t.box->box_bnd[0], t.glob_floorval);
  return 0;
}
