// Refinement of a box's relaxation after each solve: while the bound
// improves and the relaxation point moves, more tangent cuts are made at
// the new point and the relaxation is solved again (at most 20 rounds, up
// to 100 while a box holding the incumbent closes in on it); a relaxation
// solved as an LP may be solved once more as a MIP, and a discontinuous
// model once rebuilt from the operational model. When no refinement is
// left, the relaxation point is made consistent with the logical rows, and
// a point that satisfies the operational model is sharpened on a re-solve
// child. Every refinement is bounded: the round limit, the one MIP reset per
// build and the one rebuild per pass end the loop.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "global/cuts/cut_pass.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

bool has_nl_rows(const ZQmodel *m) { return m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0; }

int own_ints(const ZQmodel *m) {
  int k = 0;
  if (m->instr)
    for (char t : m->instr->vars.types) k += t != 'C';
  return k;
}

// The resets of a re-solve after a refinement.
void resolve_resets(BoxState &s) {
  s.x_tgc = s.x_cut;
  model_get_int_param(s.cm, ZQ_IPARAM_LP_PRELEVEL, &s.cm_lp_prelevel);
  s.flg_conv_sol = 0, s.unb_mark = 0, s.lp_method = s.lp_type;
  s.wide_retry = 1, s.first_mip_try = 1, s.unb_resolve = 1;
}

// Step B: a relaxation still unbounded in the unboundedness-check mode.
void unbounded(BoxState &s, Refine *next) {
  if (s.unb_resolve && !s.cm_mip && !has_nl_rows(s.cm)) {
    s.unb_resolve = 0, s.unb_mark = 0;
    s.lp_method = s.lp_method == 1 ? 2 : 1;
    ZQfreeSolverMemory(s.cm), ZQfreeSolutionMemory(s.cm);
    s.tr(__LINE__, "1Reopt LP relax due to unboundedness");
    *next = Refine::resolve;
    return;
  }
  s.tr(__LINE__, "Discard current box due to unbounded\n\t\t box_ndx=%d, gceil - cflr = %12.8e",
       s.c->box_ndx, s.gceil - s.bnd());
  if (s.bestpt_in_currbx) s.tr(__LINE__, "\t\t ***ERR: 888-14 miss a solution***"), s.dump_vars();
  s.c->g->GOPstatus = 4;
  s.finish(-2);
}

// Step C: whether another cut round is worth it.
bool want_round(BoxState &s) {
  const int na = std::min<int>(s.am->instr->vars.count, static_cast<int>(s.x_rlx.size()));
  for (int k = 0; k < na; ++k) s.x_cut[k] = s.x_rlx[k];
  double avg = 0, maxw = 0;
  calc_pts_dists(s.x_cut.data(), s.x_tgc.data(), na, &avg, &maxw);
  const double imp = calc_gap(s.gtype, s.bnd(), s.bnd_before, s.flt);
  const double lub = calc_gap(s.gtype, s.gceil, s.bnd(), s.flt);
  s.tr(__LINE__, "tgc_pt and cut_pt: avg_dis=%12.8ge, max_width=%12.8e\n\t\t gaps: "
       "imp_obj_gap=%12.8ge, lub_gap=%12.8e, flg_rebuild = %d\n\t\t cm_mip=%d, tgc_iter=%d, "
       "bestpt_in_currbx=%d", avg, maxw, imp, lub, s.flg_rebuild, s.cm_mip, s.tgc_iter,
       s.bestpt_in_currbx);
  const Box *b = s.box;
  if (maxw <= s.epsw || s.flg_rebuild) return false;
  if (b->pt_stat[0] == 4 && check_gap(s.gtype, s.gceil, s.bnd(), s.abs_eps, s.rel_eps, s.flt) &&
      check_gap(s.gtype, b->box_obj[0], s.bnd(), s.epsn, s.epsn, s.flt))
    return false;
  const bool closing = s.bestpt_in_currbx && lub <= s.epsw && imp >= 0.1 * s.rel_eps;
  bool round = false;
  if (!s.cm_mip)
    round = (s.tgc_iter == 1 && imp <= s.rel_eps) || imp >= s.epsw || closing;
  else
    round = imp >= 0.01;
  if (!round) return false;
  s.tr(__LINE__, "Reopt with adding cuts: tgc_iter=%d", s.tgc_iter);
  if (closing && s.tmx_tgc_iter < 100) {
    s.tmx_tgc_iter += 1;
    s.tr(__LINE__, "Small gap and increase tmx_tgc_iter to %d", s.tmx_tgc_iter);
  }
  return true;
}

// Step D: one cut round.
int cut_round(BoxState &s) {
  s.bnd_before = s.bnd();
  s.tgc_iter += 1;
  const int add_deg =
      s.tgc_iter == 2 && calc_gap(s.gtype, s.bnd(), s.pass_floor, s.flt) <= s.rel_eps ? 1 : 0;
  s.tr(__LINE__, "call add_recur_tgcuts, add_deg = %d", add_deg);
  const size_t na = std::max<size_t>(s.cm->nvars, s.am->instr->vars.count);
  if (s.x_cut.size() < na) s.x_cut.resize(na, 0.0);
  if (s.x_tgc.size() < na) s.x_tgc.resize(na, 0.0);
  if (int rc = add_recur_tgcuts(s.cm, s.am, s.om, s.x_cut.data(), s.x_tgc.data(), add_deg)) return rc;
  const int j = s.c->objvar;
  if (j >= 0 && j < s.cm->nvars && std::fabs(s.bnd()) < 1e30) {
    const double e = std::fmax(1.0, std::fabs(s.bnd())) * s.epsn;
    if (s.cm->objsense != ZQ_MAX) {
      double l = std::fmax(s.cm->lb[j], s.bnd() - e);
      if (l <= s.cm->ub[j])
        if (int rc = ZQmodifyLowerBounds(s.cm, 1, &j, &l)) return rc;
    } else {
      double u = std::fmin(s.cm->ub[j], e - s.bnd());
      if (u >= s.cm->lb[j])
        if (int rc = ZQmodifyUpperBounds(s.cm, 1, &j, &u)) return rc;
    }
  }
  s.read_mip_pt = 0;
  s.tr(__LINE__, "Add convex cuts on model: tgc_iter=%d\n\t\t nvars=%d, ncons=%d", s.tgc_iter,
       s.cm->nvars, s.cm->ncons);
  resolve_resets(s);
  return 0;
}

// Step E2: the relaxation solved again with its integer variables.
bool reset_to_mip(BoxState &s) {
  const BoxProcessCall &c = *s.c;
  const ZQmodel *cm = s.cm;
  const bool small = c.opt_model_mode != 2 &&
                     ((cm->nvars <= 300 && cm->ncons <= 1000 && own_ints(cm) <= 100) || !s.has_sol);
  return (s.p->gop_corelevel & 16) && s.flg_conv_sol && !s.flg_rebuild && s.first_mip_try &&
         !s.cm_mip && s.copy_rlx_pt &&
         ((!s.flg_impvd_lbnd && small) || c.flg_discont || s.imp_bnd) && own_ints(cm) > 0 &&
         s.tgc_iter <= s.tmx_tgc_iter && (!c.flg_entry_model || s.has_sol);
}

// Step H: the relaxation point re-optimised on a child of the relaxation.
int reopt_conv_sol(BoxState &s) {
  BoxProcessCall &c = *s.c;
  int imp = 0;
  s.tr(__LINE__, "reopt ConvSol, CPUtime=%6.2f, flg_imp_conv_sol=%d", get_time_used(c.start), imp);
  TempBox holder(s.cm->nvars);
  if (!holder.get()) return ZQERR_OUT_OF_MEMORY;
  Box &tmp = *holder.get();
  if (s.rm) ZQdeleteModel(&s.rm);
  {
    BoxProfTimer t(s.om, "GOP setup sub model");
    if (int rc = setup_relax_model(&s.rm, s.cm, 0)) return rc;
  }
  ZQmodel *rm = s.rm;
  ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_CONVEX, 0);
  std::vector<double> x0(s.x_rlx.begin(), s.x_rlx.begin() + std::min<size_t>(s.x_rlx.size(), rm->nvars));
  x0.resize(rm->nvars, 0.0);
  if (int rc = ZQloadVarStartPoint(rm, x0.data())) return rc;
  if (rm->instr)
    for (int k = 0; k < rm->nvars && k < rm->instr->vars.count; ++k) rm->instr->vars.start[k] = x0[k];
  if (int rc = gop_set_limit(rm, 0, s.p->gop_lim_mode, c.start, c.time_limit, 60, 1000)) return rc;
  if (c.iter_budget > -1) {
    double own = 0;
    model_get_dou_param(rm, ZQ_DPARAM_LP_ITRLMT, &own);
    const double left = c.iter_budget - s.cnt.sim - s.cnt.ipm - s.cnt.nlpit;
    ZQsetModelDouParameter(rm, ZQ_DPARAM_LP_ITRLMT, own >= 0 ? std::fmin(own, left) : left);
  }
  ZQsetModelDouParameter(rm, ZQ_DPARAM_SOLVER_FEASTOL, 10 * s.flt);
  if (s.lp_method == 2) s.lp_type = s.lp_method = 1;
  ReoptCounts rc_cnt;
  double v = s.relax_bound;
  const int rc = reopt_local_sol(s.om, rm, &tmp, &imp, &rc_cnt, &v, s.cm_mip, c.objvar, s.nint,
                                 s.p->gop_local_method, s.lp_method, s.sense, 6, s.trace);
  s.cnt.mip += rc_cnt.mip, s.cnt.sim += rc_cnt.sim, s.cnt.ipm += rc_cnt.ipm;
  s.cnt.nlpit += rc_cnt.nlpit, s.cnt.branches += rc_cnt.branches, s.cnt.lu_ok += rc_cnt.lu_ok;
  s.cnt.lu_stb += rc_cnt.lu_stb, s.cnt.lu_tot += rc_cnt.lu_tot, s.cnt.nlp += rc_cnt.nlp;
  s.cnt.lp += rc_cnt.lp;
  if (rc) return rc;
  if (imp && rm->sol && rm->sol->x) {
    for (int k = 0; k < rm->nvars && k < static_cast<int>(s.x_rlx.size()); ++k) s.x_rlx[k] = rm->sol->x[k];
    s.x_keep = s.x_rlx;
    // The re-solved point is a point of the relaxation, not of the box's
    // model: it serves as the box's point, its value never as a bound.
    for (int j = 0; j < s.n; ++j)
      s.box->box_pt[j] = std::fmin(std::fmax(s.x_keep[j], s.box->box_lb[j]), s.box->box_ub[j]);
    s.box->box_obj[0] = v, s.box->pt_stat[0] = 2;
    double avg = 0, mx = 0, obj = 0, ii = 0;
    int row = -1, col = -1;
    calc_pt_infeas(s.om, c.objvar, c.objrow, s.x_rlx.data(), &avg, &mx, &row, &obj);
    calc_pt_int_inf(s.cm, s.x_rlx.data(), &ii, &col);
    s.sharpened = mx <= s.flt && ii <= s.flt;
  } else if (!imp && s.flg_logfnc) {
    s.flg_conv_sol = 0;
  }
  s.tr(__LINE__, "Finish reopt ConvSol by Rmodel, CPUtime=%6.2f\n\t\t flg_imp_conv_sol=%d",
       get_time_used(c.start), imp);
  return 0;
}

// Step G: the sharpen step.
int sharpen(BoxState &s, bool measure) {
  BoxProcessCall &c = *s.c;
  double avg = 0, mx = 0, obj = 0;
  int row = -1;
  if (measure) {
    if (c.flg_logic) {
      calc_pt_infeas(s.om, c.objvar, c.objrow, s.x_rlx.data(), &avg, &mx, &row, &obj);
      if (mx > 0.001) adjust_rlxsol_logic(s.om, s.am, s.x_rlx.data());
    }
    double it = 0, rt = 0;
    model_get_dou_param(s.cm, ZQ_DPARAM_MIP_INTTOL, &it);
    model_get_dou_param(s.cm, ZQ_DPARAM_MIP_RELINTTOL, &rt);
    if (it > s.flt && rt > s.flt) {
      double ii = 0;
      int col = -1;
      calc_pt_infeas(s.om, c.objvar, c.objrow, s.x_rlx.data(), &avg, &mx, &row, &obj);
      calc_pt_int_inf(s.cm, s.x_rlx.data(), &ii, &col);
      s.tr(__LINE__, "Measure for sharpen step\n\t\t avg_inf=%12.8e, max_inf=%12.8e\n\t\t "
           "max_ndx=%d, sub_obj=%12.8e\n\t\t int_inf=%12.8e, int_ndx=%d", avg, mx, row, obj, ii, col);
      if (mx <= s.flt && ii <= s.flt) return s.sharpened = 1, 0;
    }
  }
  s.sharpened = 0;
  if (!s.flg_logfnc && !c.flg_logic) return 0;
  if (c.opt_model_mode == 2 || own_ints(s.cm) == 0) return 0;
  return reopt_conv_sol(s);
}

}  // namespace

int box_cut_rounds(BoxState &s, Refine *next) {
  *next = Refine::end;
  if (!s.cm || !(s.p->gop_corelevel & 2)) return 0;
  BoxProcessCall &c = *s.c;
  if (c.opt_model_mode == 2) {
    if (!s.flg_logfnc && s.flg_conv_sol && s.bnd() <= -1e30) return unbounded(s, next), 0;
  } else if (s.flg_conv_sol && s.tgc_iter <= s.tmx_tgc_iter && want_round(s)) {
    if (int rc = cut_round(s)) return rc;
    *next = Refine::resolve;
    return 0;
  }
  if (reset_to_mip(s)) {
    ZQfreeSolverMemory(s.cm), ZQfreeSolutionMemory(s.cm);
    std::vector<char> t(s.cm->instr->vars.types.begin(), s.cm->instr->vars.types.end());
    t.resize(s.cm->nvars, 'C');
    t.push_back('\0');
    if (int rc = ZQloadVarType(s.cm, t.data())) return rc;
    s.cm_mip = 1, s.copy_rlx_pt = 0;
    s.tr(__LINE__, "Reset cm_mip to improve LBN, time=%6.2f\n\t\t iter=%d, lb=%e, cm_mip=%d",
         get_time_used(c.start), c.niter, s.bnd(), 1);
    s.bnd_before = s.bnd();
    resolve_resets(s);
    *next = Refine::resolve;
    return 0;
  }
  if (c.flg_discont && !s.flg_rebuild && s.cm_mip && !s.copy_rlx_pt &&
      calc_gap(s.gtype, s.bnd(), s.pass_floor, s.flt) <= s.rel_eps && c.niter >= 2 &&
      !(s.speed && s.flg_logfnc)) {
    s.copy_rlx_pt = 0, s.cm_mip = 1, s.flg_rebuild = 1;
    s.tr(__LINE__, "Rebuild Cm Model");
    *next = Refine::rebuild;
    return 0;
  }
  if (!s.flg_conv_sol) return 0;
  return sharpen(s, s.cm_mip != 0);
}
