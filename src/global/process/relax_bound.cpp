// Relaxation bound of a box: the relaxation model (a linear or mixed-integer
// linear relaxation of the atomic model over the box) is built, its first
// tangent cuts are added, it is solved as an LP or as a MIP, and the box
// bound is raised by an interval enclosure of the relaxation's objective
// over its bounds and by an enclosure of its optimum at the relaxation
// point. Only a solver's proof of infeasibility, or of an optimum above the
// incumbent's cutoff, discards the box; numerical trouble of any kind (an
// iteration limit, an implausible optimum, a badly scaled "infeasible")
// leaves the bound as it was, so the bound stays a valid lower bound.
#include <cmath>
#include <new>
#include <vector>

#include "env/env.h"
#include "global/cuts/cut_pass.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "mip/data/ipdata.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// True when the model has nonlinear entries in its constraints or its objective. The answer picks
// the NLP solver over the LP solver in solve_lp and also switches off the steps that hold for
// linear relaxations only, such as the re-solve in classify_lp and the second try on
// unboundedness.
bool has_nl_rows(const ZQmodel *m) { return m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0; }

int count_ints(const ZQmodel *m) {
  int k = 0;
  // A model without a vartype array has no integer columns; with one, any type other than 'C' is
  // counted.
  if (m->vartype)
    for (int j = 0; j < m->nvars; ++j) k += m->vartype[j] != 'C';
  return k;
}

// The relaxation written out for a look at an unexpected infeasibility.
void dump_models(BoxState &s) {
  if (!s.trace) return;
  char base[64];
  // The iteration is padded to four digits: niter 7 with tgc_iter 2 gives cmodel_0007_2. The
  // atomic model goes under the plain base name amodel instead.
  std::snprintf(base, sizeof base, "cmodel_%04d_%d", s.c->niter, s.tgc_iter);
  ZQmodel *cm = s.cm, *am = s.am;
  const int t = s.c->thread;
  box_write_dump(base, t, ".mpi", [cm](const char *f) { return ZQwriteMPIFile(cm, f); });
  box_write_dump(base, t, ".mps", [cm](const char *f) { return ZQwriteMPSFile(cm, f, 0); });
  box_write_dump(base, t, ".par", [cm](const char *f) { return ZQwriteModelParameter(cm, f); });
  box_write_dump("amodel", t, ".mpi", [am](const char *f) { return ZQwriteMPIFile(am, f); });
}

// Step C: whether the relaxation keeps its integer variables.
void choose_cm_mip(BoxState &s) {
  BoxProcessCall &c = *s.c;
  // A forced MIP skips the choice further down, but opt_model_mode 2 still takes it back at the
  // end.
  if (c.relax_mip_mode == 2) s.cm_mip = 1;
  const relax_state *rs = relax_state_peek(s.cm);
  // One operator code that mult_lgnlpf_ok refuses is enough to clear flg_logfnc. An empty list, or
  // a model without relaxation state, leaves the flag as it was.
  if (rs && !rs->convf.empty()) {
    bool all = true;
    for (int op : rs->convf) all = all && mult_lgnlpf_ok(op);
    s.flg_logfnc = all ? 1 : 0;
  }
  const int bil = s.am->blt_data ? 1 : 0;
  int am_lin = 0;
  model_get_int_param(s.am, ZQ_IPARAM_NLP_LINEARITY, &am_lin);
  // Without integer columns, or in mode 0, the choice follows blt_data alone. Otherwise flg_logfnc
  // or a linear atomic model asks for a MIP, and pure_lp does so only while flg_logic is 0.
  if (!s.cm_mip) {
    if (c.opt_model_mode == 0 || count_ints(s.cm) < 1)
      s.cm_mip = bil;
    else if (s.flg_logfnc || am_lin)
      s.cm_mip = 1;
    else if (s.pure_lp)
      s.cm_mip = c.flg_logic == 0 ? 1 : bil;
    else
      s.cm_mip = bil;
  }
  // Mode 2 needs an LP, since unboundedness is only classified by classify_lp. This has to come
  // before speed is computed, because speed depends on the final cm_mip.
  if (c.opt_model_mode == 2) s.cm_mip = 0;
  s.speed = s.cm_mip && c.box_ndx == -1 && s.flg_logfnc;
  if (c.opt_model_mode == 2 || (c.opt_model_mode == 0 && !s.am->blt_data)) s.speed = 0;
}

// Step D: tolerances of a narrow box or a linear atomic model.
void set_tolerances(BoxState &s) {
  double w = 0;
  int at = -1;
  calc_box_maxrelwidth_NL(s.box, s.nlflags.data(), &w, &at);
  s.tr(__LINE__, "curr box NL maxwidth=%12.8e, dir=%d", w, at);
  // Tolerances are only loosened here: a value already at or above epsw stays, and so does one
  // that cannot be read.
  auto raise = [&](ZQmodel *m, int id) {
    double v = 0;
    if (!model_get_dou_param(m, id, &v) && v < s.epsw) ZQsetModelDouParameter(m, id, s.epsw);
  };
  if (w <= s.epsb) raise(s.cm, ZQ_DPARAM_SOLVER_FEASTOL), raise(s.om, ZQ_DPARAM_NLP_FEASTOL);
  int am_lin = 0;
  model_get_int_param(s.am, ZQ_IPARAM_NLP_LINEARITY, &am_lin);
  if (am_lin) raise(s.cm, ZQ_DPARAM_SOLVER_FEASTOL), raise(s.om, ZQ_DPARAM_SOLVER_FEASTOL);
  if (s.c->flg_entry_model && !s.has_sol && !s.cm_mip && !s.speed)
    ZQsetModelIntParameter(s.cm, ZQ_IPARAM_LP_PRELEVEL, 0);
}

// Step E: the first tangent cuts.
int first_cuts(BoxState &s) {
  const size_t na = std::max<size_t>(s.cm->nvars, s.am->instr->vars.count);
  // Both points are grown together on a test of x_cut alone, so their lengths have to be kept in
  // step wherever either one is resized.
  if (s.x_cut.size() < na) s.x_cut.resize(na, 0.0), s.x_tgc.resize(na, 0.0);
  // When the incumbent lies outside this box, the cut point takes its coordinates where they fit
  // and the middle of the range where they don't. On a range [0, 4] an incumbent value of 3 is
  // kept, while 7 becomes 2.
  if (s.has_sol && s.inc && !s.bestpt_in_currbx) {
    for (int j = 0; j < s.n; ++j) {
      const double l = s.box->box_lb[j], u = s.box->box_ub[j];
      s.x_cut[j] = s.inc[j] < l || s.inc[j] > u ? (l + u) / 2 : s.inc[j];
    }
    ajdust_pt2amodel(s.am, s.om->ncons, s.x_cut.data());
  }
  // On a rebuild the relaxation was set up from om instead of am, so the tangent cuts taken from
  // the atomic model are left out.
  if (!s.flg_rebuild) {
    s.tr(__LINE__, "call add_recur_tgcuts, add_deg = 0");
    if (int rc = add_recur_tgcuts(s.cm, s.am, s.om, s.x_cut.data(), s.x_tgc.data(), 0)) return rc;
  }
  s.bnd_before = s.bnd();
  // The copy comes after the cuts because add_recur_tgcuts is handed x_cut together with the
  // former x_tgc.
  s.x_tgc = s.x_cut;
  model_get_int_param(s.cm, ZQ_IPARAM_LP_PRELEVEL, &s.cm_lp_prelevel);
  // first_mip_try, wide_retry and unb_resolve each allow one repeat of the solve in
  // box_relax_solve and are cleared when used, which is what ends its loop. They are set again
  // only here, so a build with first = false keeps the tries already spent.
  s.flg_conv_sol = 0, s.first_mip_try = 1, s.wide_retry = 1, s.unb_resolve = 1, s.copy_rlx_pt = 1;
  s.lp_method = s.lp_type;
  return 0;
}

}  // namespace

// Replaces s.cm by a new relaxation. A return of 0 does not mean that a relaxation is ready: the
// box may have been finished on the way, so callers test s.done along with the return code.
int box_relax_build(BoxState &s, bool first) {
  BoxProcessCall &c = *s.c;
  s.tr(__LINE__, "Begin convex relax  CPUtime=%6.2f", get_time_used(c.start));
  if (s.cm) ZQdeleteModel(&s.cm);
  const bool subout_off = c.flg_entry_model && !s.speed && (!s.has_sol || s.narrow_rep);
  // gop_subout_mode is zeroed only while setup_relax_model runs. Both saved values are put back
  // before its return code is looked at, so that an error return cannot leave the models changed.
  const int am_sub = s.am->GOPPam_->gop_subout_mode, om_sub = s.om->GOPPam_->gop_subout_mode;
  if (subout_off || s.flg_rebuild) s.om->GOPPam_->gop_subout_mode = 0;
  if (subout_off) s.am->GOPPam_->gop_subout_mode = 0;
  int rc = 0;
  {
    BoxProfTimer t(s.om, "GOP setup sub model");
    rc = setup_relax_model(&s.cm, s.flg_rebuild ? s.om : s.am, 2);
  }
  s.am->GOPPam_->gop_subout_mode = am_sub, s.om->GOPPam_->gop_subout_mode = om_sub;
  if (rc == ZQERR_NUMERIC_INSTABILITY) {
    s.tr(__LINE__, "Discard box due to num err during relaxing model");
    if (s.bestpt_in_currbx) s.c->miss = 17;
    s.finish(-1);
    return 0;
  }
  if (rc) return rc;
  if (!s.cm) return ZQERR_INTERNAL_ERROR;
  if (subout_off) ZQsetModelDouParameter(s.cm, ZQ_DPARAM_SOLVER_FEASTOL, s.epsw);
  // A budget of -1 means no limit. Otherwise the simplex, interior-point and NLP iterations
  // already spent on the box are taken off: a budget of 500 with 300, 100 and 150 spent would give
  // -50 and is held at 0.
  if (c.iter_budget > -1)
    ZQsetModelDouParameter(s.cm, ZQ_DPARAM_LP_ITRLMT,
                           std::fmax(0.0, c.iter_budget - s.cnt.sim - s.cnt.ipm - s.cnt.nlpit));
  if ((rc = gop_set_limit(s.cm, 0, 1, c.start, c.time_limit, -1, 0))) return rc;
  if (s.trace) {
    s.tr(__LINE__, "Models stat");
    const char *names[3] = {"Operation model", "Atomic model", "Relaxed model"};
    ZQmodel *ms[3] = {s.om, s.am, s.cm};
    for (int k = 0; k < 3; ++k) {
      int l = 0;
      model_get_int_param(ms[k], ZQ_IPARAM_NLP_LINEARITY, &l);
      if (l)
        std::fprintf(s.trace, "\t\t %s for GOP is LINEAR\n\t\t nvars=%d, ncons=%d, INT_vars=%d\n",
                     names[k], ms[k]->nvars, ms[k]->ncons, count_ints(ms[k]));
      else
        std::fprintf(s.trace, "\t\t %s for GOP is NONLINEAR\n\t\t nvars=%d, ncons=%d, "
                     "INT_vars=%d, NL_vars=%d\n", names[k], ms[k]->nvars, ms[k]->ncons,
                     count_ints(ms[k]), ms[k]->nnonlin_vars);
    }
    std::fflush(s.trace);
  }
  // The default of 1 treats a relaxation whose linearity cannot be read as linear. One marked
  // nonlinear is refused only if it really holds nonlinear entries.
  int lin = 1;
  model_get_int_param(s.cm, ZQ_IPARAM_NLP_LINEARITY, &lin);
  if (!lin && has_nl_rows(s.cm)) return ZQERR_GOP_FUNC_NOT_SUPPORTED;
  // The rows are added only when objvar is -1, since with an objective variable the same limits
  // can sit on its bounds. With sense 1, gceil 10 and a tolerance of 1e-6 the upper row reads
  // objective <= 10.000001; with sense -1 it becomes objective >= -10.000001.
  if (c.opt_model_mode != 0 && !s.flg_rebuild)
    if ((rc = add_objcuts2cmdl(s.cm, s.sense, c.objvar, s.gceil, s.glob_floorval))) return rc;
  if (s.rm) ZQdeleteModel(&s.rm);
  // set_tolerances reads cm_mip and speed, so the choice of LP or MIP has to be made first.
  choose_cm_mip(s);
  set_tolerances(s);
  return first ? first_cuts(s) : 0;
}

namespace {

// Step F6: the interval enclosure of the relaxation's objective over its
// bounds.
void raise_by_interval(BoxState &s) {
  ZQmodel *m = s.cm;
  Instruction *st = m->instr;
  if (!st || !m->has_instructions || st->obj.nrows < 1) return;
  double lo = -1e30, hi = 1e30, val = 0;
  // The evaluation gets a raw pointer to the start point, so the vector must cover all variables
  // before data() is taken.
  if (st->vars.start.size() < static_cast<size_t>(st->vars.count)) st->vars.start.resize(st->vars.count, 0.0);
  if (ZQexecuteInstruct(m, 3, 0, 0, 0, 0, 0, st->vars.start.data(), st->vars.lb.data(),
                        st->vars.ub.data(), &val, nullptr, &lo, &hi))
    return;
  // Box bounds are held in the sense of minimization. For a maximization whose objective is
  // enclosed in [2, 9] the bound is therefore -9, the negated upper end.
  const double b = m->objsense == ZQ_MAX ? -hi : lo;
  // The bound may only rise: an infinite or weaker enclosure is dropped. An accepted one is passed
  // on to the objective variable.
  if (std::isfinite(b) && b > s.bnd() && b < 1e30) {
    s.bnd() = b;
    s.sync_objvar_bound();
  }
}

// Step G: the status of an LP relaxation; its class through *cls.
int classify_lp(BoxState &s, int e, int *cls) {
  ZQmodel *cm = s.cm;
  const ZQsol *sol = cm->sol;
  const int mode = s.c->opt_model_mode;
  const bool C = s.p->gop_corelevel & 2;
  // A solve that leaves no solution record is treated as status 12.
  const int sm = sol ? sol->model_status : 12;
  int &st = s.optstat;
  // In mode 2 with bit 2 of gop_corelevel set and no finite bound yet, a failed solve is read as
  // status 4, unbounded; in other cases the given status stands.
  auto unb = [&](int v) { return mode == 2 && C && s.bnd() <= -1e30 ? 4 : v; };
  if (sm == 11 || e == 2016 || e == ZQERR_NUMERIC_INSTABILITY) {
    st = unb(11);
  } else if (e) {
    // Errors that mult_slverr_ok does not accept go back to the caller and end the work on the
    // box; accepted ones only shape the status.
    if (!mult_slverr_ok(e)) return e;
    st = unb(sm);
  } else {
    st = sm;
    // An optimum is doubted if its residuals exceed 100 on a linear relaxation. Status 6 then
    // sends it to the re-solve further down instead of letting it raise the bound.
    if (st == 1 || st == 2 || st == 8) {
      if (mode == 2 && s.sense * sol->pobj <= -1e30)
        st = 4;
      else if (!has_nl_rows(cm) && (sol->pinfeas > 100 || sol->dinfeas > 100))
        st = 6;
    } else if (st == 11 || st == 12) {
      st = 6;
    } else if (st == 3 && ZQI_LoadBaseStats(cm) == 0 && cm->stats && cm->stats->badscale0) {
      // Infeasibility reported on a badly scaled basis is no proof. Left at status 3 it would
      // become class 2 and discard the box.
      st = 6;
    }
  }
  const bool m2 = s.om->GOPPam_->gop_opt_mode == -2;
  // unb_mark is set once an unbounded answer has been solved again by the other method, so an
  // unclear second result is settled as unbounded here.
  if (st == 6) {
    st = s.unb_mark ? 4 : (m2 ? 14 : 6);
  } else if (m2 && (st == 12 || s.unb_mark)) {
    st = 14;
  }
  // The doubtful linear relaxation gets one more solve. If r comes back as 6, the status falls
  // through to class 0 and the bound stays as it is.
  if (st == 6 && !has_nl_rows(cm)) {
    int r = 6;
    if (int rc = gop_bnb_LP_reoptimize(cm, nullptr, s.om, s.box, nullptr, &r, s.c->time_limit,
                                       mode, s.lp_method, s.c->start, s.trace))
      return rc;
    st = r;
  }
  s.tr(__LINE__, "ttt-0 optstat=%d", st);
  // The class steers box_relax_solve: 1 lets the relaxation raise the bound, 2 closes the box as
  // infeasible, 4 stands for unbounded, and 0 means nothing was learned, so only the interval
  // bound and the floor value count.
  switch (st) {
    case 1: case 2: case 8: *cls = 1; break;
    case 3: case 10: *cls = 2; break;
    case 11: case 12: *cls = m2 ? 2 : 0; break;
    case 4: *cls = mode == 2 ? 4 : (m2 ? 2 : 0); break;
    default: *cls = 0; break;
  }
  return 0;
}

void add_counts(BoxState &s, const ZQsol *sol) {
  if (!sol) return;
  // The iteration sums are what box_relax_build takes off the iteration budget, so LP and MIP
  // solves both have to be added here or in add_mip_counts.
  s.cnt.sim += sol->sim_iter, s.cnt.ipm += sol->bar_iter, s.cnt.nlpit += sol->nlp_iter;
  s.cnt.lu_ok += sol->nfact_ok, s.cnt.lu_stb += sol->nfact_stb, s.cnt.lu_tot += sol->nfact;
}

// Step F8: the LP (or NLP) relaxation.
int solve_lp(BoxState &s, int *cls) {
  BoxProcessCall &c = *s.c;
  ZQmodel *cm = s.cm;
  // The cutoff lies just above the incumbent, by the smaller of the relative and absolute margins.
  // With gceil 200, rel_eps 1e-6 and abs_eps 1e-3 it is 200.0002. Without an incumbent gceil is
  // 1e30 and no cutoff is set.
  const double cut = s.gceil + std::fmin(std::fabs(s.gceil) * s.rel_eps, s.abs_eps);
  if (std::fabs(cut) < 1e30)
    ZQsetModelDouParameter(cm, ZQ_DPARAM_SOLVER_CUTOFFVAL, cut * (cm->objsense == ZQ_MAX ? -1 : 1));
  const int lm = s.p->gop_lim_mode;
  if (int rc = gop_set_limit(cm, 0, lm, c.start, c.time_limit, 60, 1000)) return rc;
  // This overrides the larger LP limit that solve_settings put in earlier, so it has to stay after
  // that call.
  if (lm & 2) ZQsetModelDouParameter(cm, ZQ_DPARAM_LP_ITRLMT, 1000);
  int st = 0, e = 0;
  if (!has_nl_rows(cm)) {
    s.cnt.lp += 1;
    BoxProfTimer t(s.om, "GOP sub LP solver");
    e = gopsub_zqoptimize(cm, cm->nPOSD > 0 ? 3 : s.lp_method, &st);
  } else {
    s.cnt.nlp += 1;
    BoxProfTimer t(s.om, "GOP sub NLP solver");
    e = gopsub_zqoptimize(cm, s.p->gop_local_method, &st);
  }
  if (cm->sol)
    s.tr(__LINE__, "After gopsub_zqoptimize, CPUtime=%6.2f, errorcod=%d\n\t\t m_status=%d, "
         "objval=%12.8e", get_time_used(c.start), e, cm->sol->model_status, cm->sol->pobj);
  // A stop asked for by the callback check is returned before the result is counted or classified.
  if (int rc = gop_plain_callback_check(s.om, c.start, c.time_limit)) return rc;
  add_counts(s, cm->sol);
  return classify_lp(s, e, cls);
}

void add_mip_counts(BoxState &s, const ZQmipsol *ms) {
  if (!ms) return;
  s.cnt.sim += ms->sim_iter, s.cnt.ipm += ms->bar_iter, s.cnt.nlpit += ms->nlp_iter;
  s.cnt.branches += ms->branch_count;
  s.cnt.lu_ok += ms->nfact_ok, s.cnt.lu_stb += ms->nfact_stb, s.cnt.lu_tot += ms->nfact;
}

// Step K: the MIP relaxation. *again asks for another solve (as an LP).
int solve_mip(BoxState &s, int *cls, bool *again) {
  BoxProcessCall &c = *s.c;
  ZQmodel *cm = s.cm;
  *again = false;
  // gceil is in minimization sense and the solver wants the model's own: for a maximization with
  // gceil -50 and rel_eps 1e-6 the cutoff becomes 49.999999.
  if (std::fabs(s.gceil) < 1e30)
    ZQsetModelDouParameter(cm, ZQ_DPARAM_MIP_CUTOFFOBJ, (s.gceil + s.rel_eps) * s.sense);
  const int lm = s.p->gop_lim_mode;
  // With blt_data the search runs without the 60 and 1000 limits used in the other branch, and
  // with printing, cuts and heuristics turned off.
  if (s.am->blt_data) {
    if (int rc = gop_set_limit(cm, 1, lm, c.start, c.time_limit, -1, -1)) return rc;
    for (int id : {ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                   ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_FP_MODE})
      ZQsetModelIntParameter(cm, id, 0);
  } else {
    if (int rc = gop_set_limit(cm, 1, lm, c.start, c.time_limit, 60, 1000)) return rc;
    if (lm & 2) ZQsetModelDouParameter(cm, ZQ_DPARAM_MIP_ITRLIM, 1000);
  }
  s.cnt.mip += 1;
  int st = 0;
  int e = 0;
  {
    BoxProfTimer t(s.om, "GOP sub MIP solver");
    e = gopsub_zqsolvemip(cm, &st);
  }
  if (int rc = gop_plain_callback_check(s.om, c.start, c.time_limit)) return rc;
  const ZQmipsol *ms = cm->mipsol;
  add_mip_counts(s, ms);
  const int ms_st = ms ? ms->MIPstatus : 12;
  const bool limit = e == 2015 || e == 2016 || e == 2017 || e == 2019 || e == 2037;
  // The first MIP try gives way to an LP after a limit, after one of the statuses 4, 11 or 12, or
  // when it claims infeasibility although the box holds the incumbent. The last case is a
  // contradiction unless flg_logfnc is set, so the LP decides.
  if (s.first_mip_try && (limit || (!e && (ms_st == 4 || ms_st == 11 || ms_st == 12)) ||
                          (ms_st == 3 && s.bestpt_in_currbx && !s.flg_logfnc))) {
    s.tr(__LINE__, "Reopt LG global search due to %s",
         e == 2017 ? "timlim" : (e == 2016 ? "itrlim" : (e == 2037 ? "brchlim" : "mip infea")));
    // The search's best bound is a proof only when the search itself ran
    // without numerical trouble.
    if (ms && ms_st != 3 && ms_st != 12 && ms_st != 11 && e != 2019 && e != 2015) {
      // The best bound is turned to minimization sense and lowered by flt, so rounding in the
      // search cannot push it above the true value.
      const double v = ms->mip_bestbound * (cm->objsense == ZQ_MAX ? -1 : 1) - s.flt;
      if (v > s.bnd() && v < 1e30) {
        s.bnd() = v, s.flg_impvd_lbnd = 1;
        adjust_objvar_bnd(s.box, s.om, s.am, s.cm, c.objvar, s.sense, s.gceil, s.bnd(), 1e-4);
        s.tr(__LINE__, "MIP bestbound value=%12.8e", v);
      }
      if (s.pure_lp_sticky && c.box_ndx == -1 && calc_gap(2, v, s.bnd(), s.flt) <= 0.05)
        s.pure_lp_sticky = 0;
      if (s.flg_logfnc && mult_slvsol_ok(ms_st) &&
          check_better_obj(cm, s.gceil, ms->mip_obj * (cm->objsense == ZQ_MAX ? -1 : 1)))
        s.read_mip_pt = 1;
    }
    if (ms && gop_status_accepted(ms_st)) {
      // Ownership of the MIP solution moves from the model to kept_mip. The model's pointer is
      // cleared so that deleting the model cannot free it too, and an earlier kept solution is
      // freed first.
      if (s.kept_mip) ZQmipdeleteSolution(&s.kept_mip);
      s.kept_mip = cm->mipsol, cm->mipsol = nullptr;
    }
    // With cm_mip at 0 the next pass of box_relax_solve makes the columns continuous and calls
    // solve_lp.
    s.cm_mip = 0, s.first_mip_try = 0;
    *again = true;
    return 0;
  }
  if (s.wide_retry && !e && ms_st == 3 && s.flg_logfnc) {
    // Wide nonlinear variables: the relaxation is rebuilt over a box cut to
    // a magnitude limit the incumbent respects.
    double red = 0;
    // The wide-variable routines walk the box variables inside the atomic model, so the count is
    // held to the shorter of the two.
    const int k = std::min(s.n, s.am->instr->vars.count);
    if (chk_logfnc_Am_wid_bnd(s.am, k, s.has_sol, s.nlflags.data(), s.inc, &red)) {
      s.wide_retry = 0;
      adj_logfnc_Am_wid_bnd(s.am, k, s.nlflags.data(), red);
      // The relaxation is built from the atomic model, so the reduced bounds must be carried
      // through it before setup_relax_model runs.
      if (int rc = eval_amodel_bnd(s.am, s.n, 0)) return rc;
      ZQdeleteModel(&s.cm);
      BoxProfTimer t(s.om, "GOP setup sub model");
      if (int rc = setup_relax_model(&s.cm, s.am, 2)) return rc;
      s.tr(__LINE__, "MIP finds Cm infeas with wide nl vars\n\t\t re-opt with smaller box: "
           "red_bnd=%12.8e", red);
      *again = true;
      return 0;
    }
  }
  if (s.speed && !e && mult_glbsol_ok(ms_st)) {
    s.speed = 0, s.speed_off = 1;
    s.tr(__LINE__, "Turn off lgfnc speedy mode\n\t\t niter=%d, MIPstatus=%d", c.niter, ms_st);
  }
  // Numerical trouble gives status 11, which ends as class 0: the box is kept and its bound is not
  // raised by this solve.
  if (e == 2015 || e == ZQERR_NUMERIC_INSTABILITY || e == 11) {
    s.optstat = 11;
  } else if (e) {
    // In speed mode a search stopped by the time limit still yields its best bound, which is used
    // if it improves on the present one.
    if (s.speed && e == 2017 && ms) {
      const double v = ms->mip_bestbound * (cm->objsense == ZQ_MAX ? -1 : 1);
      if (v > s.bnd() && v < 1e30) s.bnd() = v, s.sync_objvar_bound();
    }
    if (!mult_slverr_ok(e)) {
      if (s.speed && s.flg_logfnc) s.bnd() = s.glob_floorval;
      return e;
    }
    s.optstat = 12;
  } else {
    s.optstat = ms_st;
    if (s.trace) tst_result_printout(cm, s.trace, s.sense, s.n, 1);
  }
  *cls = s.optstat == 1 || s.optstat == 8 ? 1 : (s.optstat == 3 ? 2 : 0);
  return 0;
}

// Step I: an infeasible relaxation.
void infeasible_relaxation(BoxState &s) {
  // The incumbent is a feasible point of this box, so an infeasible relaxation contradicts it.
  // Rather than being discarded, the box is closed as solved, with the incumbent's value as its
  // bound and the incumbent as its point. In mode 0 with gceil above epsb this does not apply.
  if (!has_nl_rows(s.cm) && s.bestpt_in_currbx &&
      !(s.c->opt_model_mode == 0 && s.gceil > s.epsb)) {
    dump_models(s);
    s.tr(__LINE__, "Current box has the best sol but infeas cm\n\t\t glob_objval=%12.8e", s.gceil);
    Box *b = s.box;
    s.bnd() = s.gceil, b->box_obj[0] = s.gceil, b->pt_stat[0] = 4, b->pt_res[0] = 0;
    for (int j = 0; j < s.n; ++j) b->box_pt[j] = s.inc[j];
    s.nsol_boxes += 1;
    s.finish(1);
    return;
  }
  s.tr(__LINE__, "Discard current box due to infeasible relaxed model");
  if (s.bestpt_in_currbx) s.c->miss = 5;
  s.finish(-1);
}

// Step M: a usable relaxation raises the bound.
int usable_relaxation(BoxState &s) {
  ZQmodel *cm = s.cm;
  // Selects whose point the tests and the objective enclosure below read: 1 the MIP solution, 0
  // the LP or NLP one.
  const int sel = s.cm_mip ? 1 : 0;
  s.flg_conv_sol = 1;
  int row = -1;
  double viol = 0;
  // The feasibility test of the point is run only while the gap is still above bigtol; closer than
  // that the point is accepted without it.
  if (calc_gap(s.gtype, s.gceil, s.bnd(), s.flt) > s.bigtol)
    s.flg_conv_sol = !cm->has_instructions || FP_feas_sol_test(cm, sel, &row, &viol) ? 1 : 0;
  // Bit 4 of gop_relbrndmd adds an interval test, which can withdraw the acceptance but never
  // grant it.
  if ((s.p->gop_relbrndmd & 4) && cm->has_instructions && !IA_feas_sol_test(cm, sel)) s.flg_conv_sol = 0;
  s.tr(__LINE__, "End of convex relax\n\t\t flg_conv_sol=%d, inf_row=%d, infeas=%e", s.flg_conv_sol,
       row, viol);
  bool have_bound = false;
  if (s.flg_conv_sol) {
    double hi = 0, lo = 0, v = 0;
    const int j = s.c->objvar;
    if (cm->has_instructions && !IA_sol_obj_eval(cm, &hi, &lo, sel, 1)) {
      // The end of the enclosure that keeps the bound valid is taken: for a maximization enclosed
      // in [7.9, 8.1] that is 8.1, giving -8.1. Clamping to the objective column's bounds comes
      // before the sign change because those bounds are in the model's own sense.
      v = cm->objsense == ZQ_MAX ? hi : lo;
      if (j >= 0 && j < cm->nvars) v = std::fmin(std::fmax(v, cm->lb[j]), cm->ub[j]);
      v *= cm->objsense == ZQ_MAX ? -1 : 1;
      have_bound = true;
    } else if (!cm->has_instructions && cm->sol) {
      v = (cm->objsense == ZQ_MAX ? -1 : 1) * cm->sol->pobj;
      have_bound = true;
    } else {
      s.flg_conv_sol = 0;
    }
    if (have_bound) {
      // The solver's optimality tolerance: the LP optimum may lie this far
      // above the true one.
      double tol = 1e-7;
      model_get_dou_param(cm, ZQ_DPARAM_SOLVER_OPTTOL, &tol);
      // The margin grows with the value: v = -200 with a tolerance of 1e-7 is lowered by 2e-5 to
      // -200.00002. The floors of 1e-9 and 1.0 keep it above zero for tiny tolerances and values
      // near 0.
      v -= std::fmax(tol, 1e-9) * std::fmax(1.0, std::fabs(v));
      s.relax_bound = v;
    }
  }
  Box *b = s.box;
  if (s.flg_conv_sol && b->pt_stat[0] == 4 &&
      check_gap(s.gtype, s.gceil, s.bnd(), s.abs_eps, s.rel_eps, s.flt) &&
      check_gap(s.gtype, b->box_obj[0], s.bnd(), s.epsn, s.epsn, s.flt))
    s.conv_inc = 1;
  if (have_bound && s.relax_bound > s.bnd()) {
    s.bnd() = s.relax_bound, s.flg_impvd_lbnd = 1;
    adjust_objvar_bnd(b, s.om, s.am, s.cm, s.c->objvar, s.sense, s.gceil, s.bnd(), 1e-4);
    s.sync_objvar_bound();
  }
  double w = 0;
  int at = -1;
  calc_box_maxrelwidth_NL(b, s.nlflags.data(), &w, &at);
  const int r = gop_check_optimality(s.gtype, s.c->opt_model_mode, s.has_sol, s.bestpt_in_currbx,
                                     s.p->gop_maxwidmd, s.gceil, s.bnd(), s.abs_eps, s.rel_eps,
                                     s.flt, w, s.epsw);
  // Global optimality closes the box either way: as a solution box if it holds the incumbent,
  // otherwise as discarded, since it cannot give anything better.
  if (r == 1) {
    s.tr(__LINE__, "Current box reaches global optimality\n\t\t gceil - cflr = %12.8e,  boxpttyp=%d",
         s.gceil - s.bnd(), b->pt_stat[0]);
    if (s.bestpt_in_currbx) s.nsol_boxes += 1;
    s.finish(s.bestpt_in_currbx ? 1 : -1);
    return 0;
  }
  if (r == -1) {
    s.tr(__LINE__, "Discard current box\n\t\t box_ndx=%d, gceil - cflr = %12.8e", s.c->box_ndx,
         s.gceil - s.bnd());
    // miss records that a box holding the incumbent was discarded; each place that does so stores
    // its own number.
    if (s.bestpt_in_currbx) s.c->miss = 6;
    s.finish(-1);
    return 0;
  }
  const size_t na = std::max<size_t>(cm->nvars, s.am->instr->vars.count);
  if (s.x_rlx.size() < na) s.x_rlx.resize(na, 0.0), s.x_keep.resize(na, 0.0);
  // The MIP point is also read after an LP solve if read_mip_pt is set. With no solution at hand x
  // is null and x_rlx keeps its former values.
  const double *x = (s.cm_mip || s.read_mip_pt) && cm->mipsol ? cm->mipsol->mip_x
                                                                : (cm->sol ? cm->sol->x : nullptr);
  if (x)
    for (int k = 0; k < cm->nvars; ++k) s.x_rlx[k] = x[k];
  if (s.copy_rlx_pt) s.x_keep = s.x_rlx;
  if (s.flg_conv_sol) {
    // The box point comes from x_keep, not x_rlx: when copy_rlx_pt is 0, the point kept earlier is
    // written again with the new bound.
    for (int j = 0; j < s.n; ++j) b->box_pt[j] = s.x_keep[j];
    b->box_obj[0] = s.relax_bound, b->pt_stat[0] = 2;
  }
  if (s.p->gop_maxwidmd == 1 && s.conv_inc) {
    // With gop_maxwidmd 1 a closed gap is not enough; the box must also be no wider than epsw in
    // its nonlinear variables.
    double mw = 0;
    calc_box_maxwidth_NL(b, s.nlflags.data(), &mw, &at);
    s.conv_inc = mw <= s.epsw;
  }
  return 0;
}

// Step L: the floor value and an integer objective variable.
void close_stage(BoxState &s) {
  s.bnd() = std::fmax(s.bnd(), s.glob_floorval);
  s.tr(__LINE__, "niter=%d, Updated curr floor=%12.8e", s.c->niter, s.bnd());
  const int j = s.c->objvar;
  // Rounding applies only to an objective variable of integer type. A state whose om_types are all
  // 'C', as gop_box_relax_bound sets them, leaves here.
  if (j < 0 || j >= static_cast<int>(s.om_types.size()) || s.om_types[j] == 'C') return;
  double r = s.bnd(), u = s.gceil;
  // A nonzero result discards the box; otherwise the rounded lower end replaces the bound only
  // where it is higher.
  if (round_int_intvl(&r, nullptr, s.om_types[j], s.bnd(), s.gceil)) {
    s.bnd() = r;
    s.tr(__LINE__, "Discard current box\n\t\t box_ndx=%d, gceil=%12.8e, cflr=%12.8e", s.c->box_ndx,
         s.gceil, s.bnd());
    if (s.bestpt_in_currbx) s.c->miss = 19;
    s.finish(-1);
    return;
  }
  (void)u;
  if (r > s.bnd()) s.bnd() = r, s.sync_objvar_bound();
}

// The MIP settings of the speed mode: the local-solution time limit and
// optimality tolerances no finer than the search's own.
void speed_settings(BoxState &s) {
  ZQmodel *cm = s.cm;
  double own = 0, env = 0;
  if (!model_get_dou_param(s.om, ZQ_DPARAM_MIP_LSOLTIMLIM, &own)) {
    if (s.om->env) env_get_dou_param(s.om->env, ZQ_DPARAM_MIP_LSOLTIMLIM, &env);
    // A time limit that differs from the environment's is taken over; one equal to it is replaced
    // by 300. With 50 in the environment, a model value of 20 stays 20 and 50 becomes 300.
    ZQsetModelDouParameter(cm, ZQ_DPARAM_MIP_LSOLTIMLIM, own != env ? own : 300);
  }
  double envrel = s.rel_eps;
  if (s.om->env) env_get_dou_param(s.om->env, ZQ_DPARAM_GOP_RELOPTTOL, &envrel);
  if (s.rel_eps > envrel)
    for (int id : {ZQ_DPARAM_MIP_ABSOPTTOL, ZQ_DPARAM_MIP_RELOPTTOL}) {
      double v = 0;
      if (!model_get_dou_param(cm, id, &v) && v < s.rel_eps) ZQsetModelDouParameter(cm, id, s.rel_eps);
    }
}

// Step F1 to F5: the settings of one solve.
void solve_settings(BoxState &s) {
  ZQmodel *cm = s.cm;
  double t = 0;
  int bl = 0;
  if (!model_get_dou_param(s.am, ZQ_DPARAM_MIP_TIMLIM, &t)) ZQsetModelDouParameter(cm, ZQ_DPARAM_MIP_TIMLIM, t);
  if (!model_get_int_param(s.am, ZQ_IPARAM_MIP_BRANCH_LIMIT, &bl))
    ZQsetModelIntParameter(cm, ZQ_IPARAM_MIP_BRANCH_LIMIT, bl);
  if (!s.cm_mip) {
    if (count_ints(cm) > 0) {
      // Loading 'C' for all columns drops integrality. This only enlarges the feasible set, so the
      // LP optimum is still a valid lower bound.
      std::vector<char> c(cm->nvars, 'C');
      ZQloadVarType(cm, c.data());
    }
    // For 4 variables the cap is 400 and from 10 on it is 1000, or less if the model's own limit
    // is smaller. A negative own limit is ignored.
    double cap = std::fmin(100.0 * s.om->nvars, 1000.0), own = 0;
    if (!model_get_dou_param(s.om, ZQ_DPARAM_NLP_ITRLMT, &own) && own >= 0) cap = std::fmin(cap, own);
    ZQsetModelDouParameter(cm, ZQ_DPARAM_NLP_ITRLMT, cap);
    // The limit grows with the larger dimension but is at least 10000: 3 columns and 8 rows give
    // 10000, 40 rows give 40000.
    ZQsetModelDouParameter(cm, ZQ_DPARAM_LP_ITRLMT,
                           1000.0 * std::max(10, std::max(cm->nvars, cm->ncons)));
  } else if (s.flg_logfnc && s.c->opt_model_mode == 0) {
    if (!model_get_dou_param(s.om, ZQ_DPARAM_MIP_TIMLIM, &t)) ZQsetModelDouParameter(cm, ZQ_DPARAM_MIP_TIMLIM, t);
  } else if (!s.am->blt_data) {
    ZQsetModelIntParameter(cm, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1000000);
    const int j = s.c->objvar;
    if (s.speed && s.flg_logfnc && s.c->niter >= 1) speed_settings(s);
    if (s.speed && s.flg_logfnc && s.c->niter >= 1 && std::fabs(s.gceil) < 1e30 && j >= 0 &&
        j < cm->nvars) {
      // Speed mode looks only for points better than the incumbent by at least m. With gceil 200
      // and rel_eps 1e-6 the objective column gets the upper bound 199.9998; for a maximization
      // with gceil -200 it gets the lower bound 200.0002. The comparison with the opposite bound
      // keeps the two from crossing.
      const double m = std::fmax(1.0, std::fabs(s.gceil)) * s.rel_eps;
      if (cm->objsense != ZQ_MAX) {
        double u = std::fmax(cm->lb[j], s.gceil - m);
        ZQmodifyUpperBounds(cm, 1, &j, &u);
      } else {
        double l = std::fmin(cm->ub[j], m - s.gceil);
        ZQmodifyLowerBounds(cm, 1, &j, &l);
      }
      s.tr(__LINE__, "Use lgfnc speedy mode, inf branch limit");
    }
  }
}

}  // namespace

int box_relax_solve(BoxState &s) {
  BoxProcessCall &c = *s.c;
  for (;;) {
    s.relax_class = 0;
    // Settings are renewed on each pass because a repeat may have changed cm_mip or replaced the
    // relaxation.
    solve_settings(s);
    s.tr(__LINE__, "Begin global lower opt: CPUtime=%6.2f\n\t\t cm_mip=%d, niter=%d",
         get_time_used(c.start), s.cm_mip, c.niter);
    raise_by_interval(s);
    // In mode 2 a finite lower bound already answers the question of unboundedness, so the box is
    // finished without a solve.
    if (c.opt_model_mode == 2 && (s.p->gop_corelevel & 2) && s.bnd() > -1e29) {
      s.tr(__LINE__, "model is not unbounded\n\t\t curr_box->floorval=%12.8e\n\t\t obj_lbn=%12.8e, "
           "obj_unb=%12.8e", s.bnd(), s.obj_lbn, s.obj_ubn);
      c.g->GOPstatus = 15;
      s.finish(-1);
      return 0;
    }
    int cls = 0;
    if (s.cm_mip) {
      bool again = false;
      if (int rc = solve_mip(s, &cls, &again)) return rc;
      if (again) continue;
    } else if (int rc = solve_lp(s, &cls)) {
      return rc;
    }
    if (cls == 4) {
      // One unbounded answer is not believed: the solver's memory is dropped and the other LP
      // method tried. Only a second such answer, or one from a nonlinear relaxation, is reported
      // through GOPstatus 4.
      if (s.unb_resolve && !has_nl_rows(s.cm)) {
        s.unb_resolve = 0, s.unb_mark = 1;
        s.lp_method = s.lp_method == 1 ? 3 : 1;
        ZQfreeSolverMemory(s.cm), ZQfreeSolutionMemory(s.cm);
        s.tr(__LINE__, "0Reopt LP relax due to unboundedness");
        continue;
      }
      c.g->GOPstatus = 4;
      s.finish(-2);
      return 0;
    }
    s.relax_class = cls;
    if (cls == 2) {
      infeasible_relaxation(s);
      return 0;
    }
    if (cls == 1)
      if (int rc = usable_relaxation(s); rc || s.done) return rc;
    // Reached for class 0 and for a usable relaxation that did not finish the box, so the floor
    // value is applied in both cases.
    close_stage(s);
    return 0;
  }
}

int box_relax_stage(BoxState &s) {
  if (s.cm) ZQfreeSolverMemory(s.cm), ZQfreeSolutionMemory(s.cm);
  // Without bit 2 of gop_corelevel no relaxation is built, and the bound comes from the floor
  // value and rounding alone.
  if (!(s.p->gop_corelevel & 2)) {
    close_stage(s);
    return 0;
  }
  // The outer loop builds a new relaxation; the inner one solves the same one again after
  // box_cut_rounds has worked on it. Any answer but end or rebuild means another solve.
  for (;;) {
    if (int rc = box_relax_build(s, true); rc || s.done) return rc;
    for (;;) {
      if (int rc = box_relax_solve(s); rc || s.done) return rc;
      Refine next = Refine::end;
      if (int rc = box_cut_rounds(s, &next); rc || s.done) return rc;
      if (next == Refine::end) return 0;
      if (next == Refine::rebuild) break;
    }
  }
}

// The relaxation bound of a box alone (no cut rounds, no searches).
int gop_box_relax_bound(BoxBoundTask &t) {
  if (!t.om || !t.am || !t.box || !t.am->instr || !t.am->GOPPam_ || !t.om->GOPPam_ || !t.om->instr)
    return ZQERR_ILLEGAL_NULL_POINTER;
  // Results are reset before the first step that can fail, so an early error leaves no values of a
  // former call in the task.
  t.outcome = 0, t.flg_conv_sol = 0, t.relax_bound = -1e30, t.optstat = 0, t.relax_solved = 0;
  // box_relax_solve writes GOPstatus through the call record, so a local solution object stands in
  // for the search's own.
  ZQgopsol g{};
  g.gop_obj = t.gceil, g.gop_bestbound = t.glob_floorval;
  BoxProcessCall c;
  c.om = t.om, c.am = t.am, c.box = t.box, c.g = &g, c.start = t.start, c.time_limit = t.time_limit;
  BoxState s;
  s.c = &c, s.om = t.om, s.am = t.am, s.box = t.box, s.p = t.am->GOPPam_;
  s.sense = t.om->objsense == ZQ_MAX ? -1 : 1;
  s.rel_eps = t.rel_eps, s.abs_eps = t.abs_eps, s.flt = s.p->gop_flttol, s.epsb = s.p->gop_boxtol;
  // epsn and bigtol are coarser multiples of rel_eps, held below 1: with rel_eps 1e-6 they are
  // 1e-5 and 1e-3.
  s.epsw = s.p->gop_widtol, s.epsn = std::fmin(10 * s.rel_eps, 0.999);
  s.bigtol = std::fmin(1000 * s.rel_eps, 0.999);
  s.gtype = s.p->gop_optchkmd, s.lp_type = s.lp_method = t.lp_method, s.n = t.box->nvars;
  s.gceil = t.gceil, s.glob_floorval = t.glob_floorval, s.has_sol = t.gceil < 1e30;
  s.bestpt_in_currbx = t.bestpt_in_currbx;
  const int na = std::max(t.am->instr->vars.count, s.n);
  int rc = 0;
  try {
    s.am_types.assign(na, 'C'), s.om_types.assign(na, 'C'), s.nlflags.assign(s.n, 1);
    s.x_rlx.assign(na, 0.0), s.x_keep.assign(na, 0.0);
    // The order matters: the box is loaded into the atomic model, its bounds are carried through,
    // and only then is the start point read as the first cut point.
    if ((rc = load_box2model(t.am, t.box, nullptr, -1, 0))) return rc;
    if ((rc = eval_amodel_bnd(t.am, t.box->nvars, 0))) return rc;
    s.x_tgc.assign(t.am->instr->vars.start.begin(), t.am->instr->vars.start.end());
    s.x_tgc.resize(na, 0.0);
    s.x_cut = s.x_tgc;
    if (!(s.p->gop_corelevel & 2)) {
      close_stage(s);
    } else if (!(rc = box_relax_build(s, true)) && !s.done) {
      // Set before the solve, so it tells that a relaxation was built and tried, not that the
      // solve succeeded.
      t.relax_solved = 1;
      rc = box_relax_solve(s);
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Cleanup comes after the try block so that it also runs after an error or a failed allocation.
  if (s.cm) ZQdeleteModel(&s.cm);
  if (s.kept_mip) ZQmipdeleteSolution(&s.kept_mip);
  t.cnt = s.cnt;
  t.outcome = s.done ? c.outcome : 0;
  t.optstat = s.optstat, t.flg_conv_sol = s.flg_conv_sol, t.relax_bound = s.relax_bound;
  // The relaxation point is handed out only if it was accepted; otherwise the task's x_rlx is not
  // touched.
  if (s.flg_conv_sol) t.x_rlx = s.x_rlx;
  return rc;
}
