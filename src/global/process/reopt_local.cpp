// Re-optimisation of a local solution on a re-solve child: a narrow box is
// built around the solution (load_sol2alfbox) and installed in the child,
// which is solved as an LP, an NLP, a MIP or a nested global solve; when the
// first attempt fails, a ladder of box widths and tolerance changes follows.
// A point found is valued conservatively (the worse end of its interval
// enclosure), so a re-optimised value never flatters the incumbent.
//
// Load codes: 0 one solve in the given box; 1 and -1 a start-point re-solve
// around the operational model's solution with tolerance steps (-1 adds a
// retry with automatic derivatives); 2, 4, -4 and 5 a nested global solve;
// 3 and -3 the width ladder around the child's own solution (from step 0 or
// step 3); 6 one continuous solve with the integers fixed.
#include <cmath>
#include <new>
#include <vector>

#include "env/env.h"
#include "global/process/box_process.h"
#include "global/relax/relax_state.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

double round_away(double x, double tol) {
  const double a = std::fabs(x), t = std::trunc(a), f = a - t;
  const double r = f < tol ? std::trunc(a + tol) : (f > 0.5 ? t + 1 : t);
  return x < 0 ? -r : r;
}

// Takes the wider of the absolute and the relative band. With w = 0.01, x = 100 gives [99, 101],
// and x = 0 still gives [-0.01, 0.01].
void band(double x, double w, double *lo, double *up) {
  *lo = std::fmin(x - w, x - w * std::fabs(x));
  *up = std::fmax(x + w, x + w * std::fabs(x));
}

}  // namespace

// Fills the box and its point from a model's solution; mode picks the source and the shape of each
// interval, and w matters only in modes 1, 3 and 4. In a MIP, non-continuous columns collapse to
// their rounded value in every mode, before the mode is looked at.
void load_sol2alfbox(ZQmodel *model, Box *box, int mip, int mode, double w) {
  if (!model || !box) return;
  ZQmodel *m = model;
  // Mode 6 reads bounds, types and values from the parent, preferring the one recorded in the
  // relaxation state, and falls back to the model itself.
  if (mode == 6) {
    const relax_state *rs = relax_state_peek(model);
    m = rs && rs->parent ? rs->parent : (model->parent ? model->parent : model);
  }
  const int nst = m->instr ? m->instr->vars.count : m->nvars;
  const int n = std::min(nst, std::min(box->nvars, m->nvars));
  const double tol = m->GOPPam_ ? m->GOPPam_->gop_flttol : 1e-10;
  const double *src = mip ? (m->mipsol ? m->mipsol->mip_x : nullptr) : (m->sol ? m->sol->x : nullptr);
  // When present, these start values override the solution in modes 4 to 6.
  const double *ref = (mode >= 4 && mode <= 6 && m->instr && !m->instr->vars.start.empty())
                          ? m->instr->vars.start.data()
                          : nullptr;
  for (int j = 0; j < n; ++j) {
    const double lo = m->lb[j], up = m->ub[j];
    // Without a solution the midpoint of the bounds stands in, so [-1e30, 1e30] gives 0.
    double x = src ? src[j] : (lo + up) / 2;
    if (ref) x = ref[j];
    if (lo == up) x = lo;
    const char ct = m->vartype ? m->vartype[j] : 'C';
    const char st = m->instr && j < static_cast<int>(m->instr->vars.types.size()) ? m->instr->vars.types[j] : ct;
    double &bl = box->box_lb[j], &bu = box->box_ub[j];
    if (mip && ct != 'C') {
      x = round_away(x, tol);
      bl = bu = x;
    } else {
      switch (mode) {
        case 1: case 4: {
          double l = 0, u = 0;
          band(x, w, &l, &u);
          // Clips only when x lies within the bounds. For x = 12, w = 0.01 and bounds [0, 10] the
          // band is [11.88, 12.12], and clipping it would leave lower 11.88 above upper 10.
          if (x >= lo && x <= up) l = std::fmax(lo, l), u = std::fmin(up, u);
          bl = l, bu = u;
          break;
        }
        // Mode 2 leaves the caller's interval alone and only sets the point below.
        case 2: break;
        case 3: {
          if (mip && st != 'C') x = round_int_val(x);
          // Intersects with the interval already in the box, so mode 3 can narrow it but not widen
          // it; an x outside leaves it unchanged.
          if (bl <= x && x <= bu) {
            double l = 0, u = 0;
            band(x, w, &l, &u);
            bl = std::fmax(bl, l), bu = std::fmin(bu, u);
          }
          break;
        }
        case 5: case 6:
          // Continuous variables get their full range while the rest are pinned to a rounded
          // value, which leaves a purely continuous problem.
          if (st == 'C')
            bl = lo, bu = up;
          else
            bl = bu = round_int_val(x);
          break;
        default: bl = lo, bu = up; break;
      }
    }
    if (mode == 0 || mode == 1 || mode == 7) {
      const double l = std::fmax(bl, lo), u = std::fmin(bu, up);
      // An empty intersection is dropped, so a band lying wholly outside the bounds stays as
      // built.
      if (l <= u) bl = l, bu = u;
    }
    // The point must lie in the box up to tol; otherwise the middle of the interval replaces it.
    box->box_pt[j] = x >= bl - tol && x <= bu + tol ? x : (bl + bu) / 2;
  }
  box->pt_stat[0] = 0;
}

namespace {

// State of one reopt_local_sol call, shared by all its attempts. The step and the retry flags
// outlive a single attempt, which is what makes each retry happen at most once per call.
struct Reopt {
  ZQmodel *om, *rm;
  Box *box;
  int *found;
  ReoptCounts *cnt;
  double *objval;
  int mip, objvar, nint, nlp_method, lp_method, sense, code;
  FILE *trace;
  double tol = 1e-10, boxtol = 1e-6, widtol = 1e-4, T = -1, om_time = -1, om_miptime = -1;
  double env_feas = 1e-6, om_feas = 1e-6, rm_feas0 = 1e-6, rm_sfeas0 = 1e-6, rm_opt0 = 1e-7;
  double sim = 0, ipm = 0, nlpit = 0;
  int lp_pre0 = 0, nlp_pre0 = 0, step = 0, lim_mode = 0;
  bool tol_retry = false, pre_retry = false, deriv_retry = false, continuous_only = false;
  lt_time entry = lt_get_cputime();
  double elapsed() const { return static_cast<double>(lt_get_sec(get_ltime_used(entry))); }
  // A limit of -1 or less means none and is passed on as -1. An overrun is floored at 0, since a
  // limit of 10 with 12 used would otherwise give -2 and read as no limit.
  double left() const { return T <= -1 ? -1 : std::fmax(0.0, T - elapsed()); }
};

// The 1e30 for a missing value pushes the computed cutoff to 1e30 or beyond, and the callers then
// set no cutoff.
double y_value(const Reopt &R) { return R.objval ? *R.objval : 1e30; }

// Value of the child's point (selector sel); found cleared on failure.
void value_point(Reopt &R, int sel) {
  double hi = 0, lo = 0;
  if (IA_sol_obj_eval(R.rm, &hi, &lo, sel, 1)) {
    *R.found = 0;
    return;
  }
  *R.found = 1;
  // The value is kept in minimisation form. An enclosure [4.9, 5.1] is stored as 5.1 when
  // minimising and as -4.9 when maximising; the cutoff code multiplies by sense to return to the
  // model's own direction.
  if (R.objval) *R.objval = R.sense > 0 ? hi : -lo;
}

// Load codes without a case here keep the caller's box, apart from the widening of the objective
// variable at the end.
int rebuild_box(Reopt &R) {
  if (!R.box) return 0;
  const int c = R.code;
  // Built on step 0 only: the later steps of codes 1 and -1 reuse this box and vary the
  // feasibility tolerance instead.
  if ((c == 1 || c == -1) && R.step == 0) load_sol2alfbox(R.om, R.box, R.mip, 1, R.tol * R.tol);
  if (c == 6 && R.step == 0) load_sol2alfbox(R.rm, R.box, R.mip, 5, R.boxtol), R.continuous_only = true;
  if (c == 3 || c == -3) {
    static const int mode[] = {4, 4, 4, 6, 5};
    // With tol 1e-10 and boxtol 1e-6 the bands on steps 0 to 2 are 1e-20, 1e-10 and 1e-6. Modes 6
    // and 5 on steps 3 and 4 ignore the width, and step 5 keeps the box of step 4.
    const double w[] = {R.tol * R.tol, R.tol, R.boxtol, R.boxtol, R.boxtol};
    if (R.step <= 4) load_sol2alfbox(R.rm, R.box, R.mip, mode[R.step], w[R.step]);
    if (R.step == 4) R.continuous_only = true;
  }
  const int j = R.objvar;
  // Opens the continuous objective variable to at least its full bounds; a narrow interval on it
  // would hold the objective near its old value and leave no room for improvement.
  if (j >= 0 && j < R.box->nvars && c != 2 && R.om->instr && j < R.om->instr->vars.count &&
      R.om->instr->vars.types[j] == 'C') {
    R.box->box_lb[j] = std::fmin(R.box->box_lb[j], R.om->instr->vars.lb[j]);
    R.box->box_ub[j] = std::fmax(R.box->box_ub[j], R.om->instr->vars.ub[j]);
  }
  return 0;
}

bool nested(int c) { return c == 2 || c == 4 || c == -4 || c == 5; }

// Iterations gather in R and reach the caller's counters only at the end of reopt_local_sol, while
// factorisation counts go there directly.
void add_sol_counts(Reopt &R, const ZQsol *s) {
  if (!s) return;
  R.sim += s->sim_iter, R.ipm += s->bar_iter, R.nlpit += s->nlp_iter;
  R.cnt->lu_ok += s->nfact_ok, R.cnt->lu_stb += s->nfact_stb, R.cnt->lu_tot += s->nfact;
}

// A nested global solve of the child.
int global_path(Reopt &R, bool mip_path) {
  ZQmodel *rm = R.rm;
  GOPPam *g = rm->GOPPam_;
  if (!g) return 0;
  const double cap = mip_path ? 60 : 300;
  const double t = R.left();
  // With bit 1 of the limit mode, the cap also applies when no time limit is set: no limit gives
  // 300 on the continuous path, and 40 left stays 40.
  g->gop_timlim = (R.lim_mode & 1) ? (t <= -1 ? cap : std::fmin(t, cap)) : t;
  g->gop_subout_mode = 0, g->gop_heu_mode = 3;
  if (R.code == 4 || R.code == -4) g->gop_opt_mode = 1;
  if (R.code == -4 || (mip_path && R.code == 4)) g->gop_subout_mode = 1, g->gop_branch_limit = 100;
  if (R.code == 5)
    g->gop_prelevel = 924, g->gop_corelevel = mip_path ? 38 : 6, g->gop_postlevel = 0,
    g->gop_branch_limit = 1;
  if (R.code == 2) g->gop_opt_mode = 0;
  if (!mip_path) {
    const double v = R.om->GOPPam_ ? 1 : 1;
    // The branch limit grows with the average NLP iterations per solve in the caller's counters,
    // held between 1 and 100. Four solves with 2,000,000 iterations average 500,000 and give a
    // limit of 2.
    const double brn = std::fmin(100.0, std::fmax(1.0, v * (R.cnt->nlpit / std::fmax(1.0, R.cnt->nlp)) / 250000));
    if (R.code != 5 && R.code != -4) g->gop_branch_limit = brn;
  }
  // The larger value goes into the child before the solve and comes back afterwards, so neither
  // model's value ever drops.
  if (R.om->GOPPam_) g->gop_internal_32 = std::max(g->gop_internal_32, R.om->GOPPam_->gop_internal_32);
  int st = 0;
  const int e = gopsub_zqsolvegop(rm, &st);
  if (R.om->GOPPam_) R.om->GOPPam_->gop_internal_32 = std::max(g->gop_internal_32, R.om->GOPPam_->gop_internal_32);
  g->gop_internal_31 = 1;
  // Tolerated codes fall through to the status test, because a stopped solve may still have left a
  // usable point.
  if (e && e != 2015 && e != 2016 && e != 2017 && e != 2019 && e != 2037 && !mult_slverr_ok(e)) return e;
  const int s = mip_path && rm->mipsol ? rm->mipsol->MIPstatus : (rm->sol ? rm->sol->model_status : 0);
  if (gop_status_good(s)) value_point(R, mip_path && rm->mipsol ? 1 : 0);
  return 0;
}

// Solves at most three times: once, again for a poor primal residual, and again with the other NLP
// presolve setting. Both repeats are guarded by flags in R, so later steps of the same call do not
// get them anew.
int continuous_path(Reopt &R) {
  ZQmodel *rm = R.rm;
  for (;;) {
    if (int rc = gop_plain_callback_check(R.om, R.entry, R.T)) return rc;
    // Lets the solver stop at values worse than the known one by more than the width tolerance.
    // Minimising with y = 100 and widtol 1e-4 gives a cutoff of 100.01.
    const double y = y_value(R), c = R.sense * (y + std::fmax(R.widtol, R.widtol * std::fabs(y)));
    if ((R.code == 1 || R.code == -1) && std::fabs(c) < 1e30)
      ZQsetModelDouParameter(rm, ZQ_DPARAM_SOLVER_CUTOFFVAL, c);
    if (nested(R.code)) return global_path(R, false);
    const bool lp = rm->nnlp_nnz == 0 && rm->nnlp_obj_nnz == 0 && rm->nqc_nnz == 0;
    const double t = R.left();
    // LPs and load code 0 get all the remaining time; other solves get the smaller of it and the
    // operational model's limit. If no overall limit is set and that limit is 30, the solve gets
    // 30.
    ZQsetModelDouParameter(rm, ZQ_DPARAM_SOLVER_TIMLMT,
                           lp || R.code == 0 || R.om_time <= -1 ? t
                                                               : (t <= -1 ? R.om_time : std::fmin(t, R.om_time)));
    int st = 0, e = 0;
    if (lp) {
      R.cnt->lp += 1;
      e = gopsub_zqoptimize(rm, R.lp_method, &st);
    } else {
      R.cnt->nlp += 1;
      e = gopsub_zqoptimize(rm, R.nlp_method, &st);
    }
    add_sol_counts(R, rm->sol);
    int status = 0;
    // Numerical trouble becomes status 11 instead of an error, so the presolve retry below still
    // gets its chance.
    if (e == ZQERR_NUMERIC_INSTABILITY || e == 11)
      status = 11;
    else if (e && e != 2015 && !mult_slverr_ok(e))
      return e;
    else
      status = rm->sol ? rm->sol->model_status : 0;
    if (R.trace) std::fprintf(R.trace, "*Line %5d, optstat = %d \n", __LINE__, status), std::fflush(R.trace);
    if (gop_status_good(status)) {
      // A good status is not enough when the residual is large: with om_feas 1e-6 the threshold is
      // 0.005, so 0.01 triggers one re-solve with LP presolve flipped. The second answer is taken
      // whatever its residual.
      if ((R.code == 1 || R.code == -1) && !R.tol_retry && rm->sol &&
          rm->sol->pinfeas > std::fmax(0.005, R.om_feas)) {
        R.tol_retry = true;
        ZQsetModelIntParameter(rm, ZQ_IPARAM_LP_PRELEVEL, R.lp_pre0 ? 0 : 1);
        ZQfreeSolverMemory(rm);
        continue;
      }
      value_point(R, 0);
      // For a MIP the point is also copied into the MIP solution, allocated here if absent, so the
      // caller finds it there whichever path produced it.
      if (*R.found && R.mip) {
        if (!rm->mipsol)
          if (int rc = ZQmipallocateSolution(rm)) return rc;
        if (int rc = load_sol2mipsol(rm->sol, rm->mipsol, rm->nvars, rm->nvars)) return rc;
      }
      return 0;
    }
    if (!R.pre_retry && R.code != 2) {
      R.pre_retry = true;
      ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_PRELEVEL, R.nlp_pre0 == 0 ? 126 : 0);
      ZQfreeSolverMemory(rm);
      continue;
    }
    *R.found = 0;
    return 0;
  }
}

int mip_path(Reopt &R) {
  ZQmodel *rm = R.rm;
  if (int rc = gop_plain_callback_check(R.om, R.entry, R.T)) return rc;
  if (nested(R.code)) return global_path(R, true);
  const double t = R.left();
  ZQsetModelDouParameter(rm, ZQ_DPARAM_MIP_TIMLIM,
                         R.code == 0 || R.om_miptime <= -1 ? t
                                                          : (t <= -1 ? R.om_miptime : std::fmin(t, R.om_miptime)));
  R.cnt->mip += 1;
  int st = 0;
  const int e = gopsub_zqsolvemip(rm, &st);
  if (int rc = gop_plain_callback_check(R.om, R.entry, R.T)) return rc;
  if (const ZQmipsol *ms = rm->mipsol) {
    R.sim += ms->sim_iter, R.ipm += ms->bar_iter, R.nlpit += ms->nlp_iter;
    R.cnt->branches += ms->branch_count;
    R.cnt->lu_ok += ms->nfact_ok, R.cnt->lu_stb += ms->nfact_stb, R.cnt->lu_tot += ms->nfact;
  }
  int status = 0;
  if (e == 0 || e == 2017 || e == 2037) {
    status = rm->mipsol ? rm->mipsol->MIPstatus : 12;
    int where = -1;
    // The point must also satisfy the operational model, not just the child it was solved on;
    // failing that, status 12 discards it.
    if (!rm->mipsol || !rm->mipsol->mip_x || !check_point_in_model(R.om, rm->nvars, rm->mipsol->mip_x, &where))
      status = 12;
  } else if (e == 11 || e == 2015 || e == ZQERR_NUMERIC_INSTABILITY) {
    status = 11;
  } else if (!mult_slverr_ok(e)) {
    return e;
  }
  if (gop_status_good(status))
    value_point(R, 1);
  else
    *R.found = 0;
  return 0;
}

int attempt(Reopt &R) {
  ZQmodel *rm = R.rm;
  const bool proven = R.om->mipsol && gop_status_proven(R.om->mipsol->MIPstatus);
  if (int rc = rebuild_box(R)) return rc;
  for (int id : {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL,
                 ZQ_IPARAM_MIP_PREPRINTLEVEL})
    ZQsetModelIntParameter(rm, id, 0);
  if (R.code == 1 || R.code == -1) {
    double f = 0;
    model_get_dou_param(rm, ZQ_DPARAM_NLP_FEASTOL, &f);
    // Step 2 tightens the child's NLP tolerance to tol, and the other steps raise it to at least
    // the environment's. With tol 1e-10 and both tolerances at 1e-6, step 2 runs at 1e-10 and step
    // 3 returns to 1e-6.
    if (R.step == 2 && f >= R.tol) ZQsetModelDouParameter(rm, ZQ_DPARAM_NLP_FEASTOL, R.tol);
    if (R.step != 2 && f < R.env_feas) ZQsetModelDouParameter(rm, ZQ_DPARAM_NLP_FEASTOL, R.env_feas);
  }
  if (!nested(R.code) && R.box)
    if (int rc = load_box2model(rm, R.box, nullptr, R.nint, 2)) return rc;
  bool mip = false;
  if (R.mip && (R.code == 1 || R.code == -1)) {
    const double y = y_value(R), c = R.sense * (y + std::fmax(R.widtol, R.widtol * std::fabs(y)));
    // Codes 1 and -1 run a MIP solve only when the operational model's MIP status is proven;
    // otherwise the continuous path solves inside the box.
    if (proven && !R.continuous_only) {
      if (std::fabs(c) < 1e30) ZQsetModelDouParameter(rm, ZQ_DPARAM_MIP_CUTOFFOBJ, c);
      mip = true;
    } else {
      // The residual retry in continuous_path may have flipped LP presolve on an earlier step, so
      // the entry value is put back.
      ZQsetModelIntParameter(rm, ZQ_IPARAM_LP_PRELEVEL, R.lp_pre0);
    }
  } else if (R.mip) {
    mip = !R.continuous_only;
  } else if (R.code == 1 || R.code == -1) {
    ZQsetModelIntParameter(rm, ZQ_IPARAM_LP_PRELEVEL, R.lp_pre0);
  }
  return mip ? mip_path(R) : continuous_path(R);
}

int run(Reopt &R) {
  ZQmodel *rm = R.rm;
  if (R.code == -3) R.step = 3;
  for (;;) {
    if (int rc = attempt(R)) return rc;
    bool next = false;
    if (R.code == 1 || R.code == -1) {
      // Repeats the same step once, with automatic derivatives and the child's entry tolerances.
      // Its conditions are already settled after the first attempt, so it follows step 0 or does
      // not happen.
      if (R.code == -1 && R.rm_feas0 >= R.tol && !R.deriv_retry && !*R.found) {
        R.deriv_retry = true;
        ZQfreeSolverMemory(rm);
        ZQsetModelDouParameter(rm, ZQ_DPARAM_NLP_FEASTOL, R.rm_feas0);
        ZQsetModelDouParameter(rm, ZQ_DPARAM_SOLVER_FEASTOL, R.rm_sfeas0);
        ZQsetModelDouParameter(rm, ZQ_DPARAM_SOLVER_OPTTOL, R.rm_opt0);
        ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_AUTODERIV, 1);
        continue;
      }
      next = !*R.found && R.step < 4;
    } else if (R.code == 3 || R.code == -3) {
      // With integers the ladder runs to step 5 even after a point is found; without them it stops
      // at the first point or after step 3. Code -3 starts at step 3, which leaves a single
      // attempt in the continuous case.
      next = R.mip ? R.step < 5 : (!*R.found && R.step < 3);
    }
    if (!next) return 0;
    ZQfreeSolverMemory(rm);
    // Clears the old statuses, so a next attempt that stops early cannot pass off this step's
    // answer as its own.
    if (rm->sol) rm->sol->model_status = rm->sol->primal_status = 12;
    if (rm->mipsol) rm->mipsol->MIPstatus = 12;
    R.step += 1;
    if (R.trace)
      std::fprintf(R.trace, "*Line %5d, Inside Reopt, reopt with diff width\n\t\t flg_load_sol=%d, "
                   "flg_soln_rsolv=%d\n", __LINE__, R.code, R.step), std::fflush(R.trace);
  }
}

}  // namespace

// A return of 0 does not mean that a point exists: limit and infeasibility-type stops are also
// returned as 0, so callers must test found.
int reopt_local_sol(ZQmodel *om, ZQmodel *rm, Box *box, int *found, ReoptCounts *cnt,
                    double *objval, int mip, int objvar, int nint, int nlp_method, int lp_method,
                    int sense, int load_code, FILE *trace) {
  if (!om || !rm || !found || !cnt || !om->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  *found = 0;
  // The initialiser is positional and must follow the field order of Reopt up to trace; the
  // remaining fields take their defaults.
  Reopt R{om, rm, box, found, cnt, objval, mip, objvar, nint, nlp_method, lp_method,
          sense < 0 ? -1 : 1, load_code, nullptr};
  const GOPPam &g = *om->GOPPam_;
  const int pf = g.gop_printlevel;
  R.trace = (pf & 0x4000) && !(pf & 0x10000) ? trace : nullptr;
  R.tol = g.gop_flttol, R.boxtol = g.gop_boxtol, R.widtol = g.gop_widtol, R.lim_mode = g.gop_lim_mode;
  model_get_dou_param(om, ZQ_DPARAM_NLP_FEASTOL, &R.om_feas);
  model_get_dou_param(om, ZQ_DPARAM_SOLVER_TIMLMT, &R.om_time);
  model_get_dou_param(om, ZQ_DPARAM_MIP_TIMLIM, &R.om_miptime);
  if (om->env) env_get_dou_param(om->env, ZQ_DPARAM_NLP_FEASTOL, &R.env_feas);
  model_get_dou_param(rm, mip ? ZQ_DPARAM_MIP_TIMLIM : ZQ_DPARAM_SOLVER_TIMLMT, &R.T);
  // The child's settings are saved before the attempts change them, since the retries go back to
  // these values or flip them. The NLP presolve level in particular must be read before codes 1
  // and -1 zero it below.
  model_get_dou_param(rm, ZQ_DPARAM_NLP_FEASTOL, &R.rm_feas0);
  model_get_dou_param(rm, ZQ_DPARAM_SOLVER_FEASTOL, &R.rm_sfeas0);
  model_get_dou_param(rm, ZQ_DPARAM_SOLVER_OPTTOL, &R.rm_opt0);
  model_get_int_param(rm, ZQ_IPARAM_LP_PRELEVEL, &R.lp_pre0);
  model_get_int_param(rm, ZQ_IPARAM_NLP_PRELEVEL, &R.nlp_pre0);
  if (R.trace)
    std::fprintf(R.trace, "*Line %5d, In reopt_local_sol\n\t\t flg_load_sol = %d\n", __LINE__,
                 load_code), std::fflush(R.trace);
  if (load_code == 1 || load_code == -1) ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_PRELEVEL, 0);
  int rc = 0;
  try {
    rc = run(R);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Runs on every outcome of run, so work done before an error or a stop is still counted.
  cnt->sim += R.sim, cnt->ipm += R.ipm, cnt->nlpit += R.nlpit;
  if (rc == 11 || rc == 2015 || rc == 2016 || rc == 2017 || rc == 2019 || rc == 2037) rc = 0;
  return rc;
}
