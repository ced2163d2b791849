// Local searches and post-relaxation tightening of a box: once the
// relaxation is settled, the box is searched locally for a better incumbent
// (a MIP point kept from the relaxation first, then the local search),
// checked again against the incumbent, and tightened three ways on the
// relaxation: the relaxation's best provable bounds, min/max bound
// tightening of its variables, and a third propagation over the operational
// model and the relaxation. A tightening never loses the incumbent: it is
// widened back around it, and an emptied box without it is discarded.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "global/process/box_process.h"
#include "global/propagate/propagate.h"
#include "global/relax/relax_frame.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// Step A2: the operational model's objective variable capped at the incumbent.
void cap_objective(BoxState &s) {
  const int j = s.c->objvar;
  if (j < 0 || j >= s.om->nvars || s.c->opt_model_mode == 0 || s.p->gop_maxwidmd != 0 ||
      s.gceil >= 1e30)
    return;
  const double v = (s.gceil - 0.99 * s.rel_eps) * s.sense;
  Instruction *st = s.om->instr;
  if (s.sense > 0) {
    double u = std::fmin(v, s.om->ub[j]);
    if (u >= s.om->lb[j]) {
      ZQmodifyUpperBounds(s.om, 1, &j, &u);
      if (j < st->vars.count) st->vars.ub[j] = u;
    }
  } else {
    double l = std::fmax(v, s.om->lb[j]);
    if (l <= s.om->ub[j]) {
      ZQmodifyLowerBounds(s.om, 1, &j, &l);
      if (j < st->vars.count) st->vars.lb[j] = l;
    }
  }
}

// Step B: local searches.
int local_searches(BoxState &s) {
  BoxProcessCall &c = *s.c;
  if (!s.p->gop_use_nlpsolve || !(s.p->gop_corelevel & 4) || (s.conv_inc && s.bestpt_in_currbx))
    return 0;
  if (!s.flg_conv_sol)
    for (int k = 0; k < s.om->nvars && k < static_cast<int>(s.x_rlx.size()); ++k)
      s.x_rlx[k] = (s.om->lb[k] + s.om->ub[k]) / 2;
  ZQgopsol *g = c.g;
  const int before = g->new_sol;
  g->new_sol = 0;
  if (c.mip_sol_flag && s.kept_mip)
    if (int rc = gop_bnb_local_mip(s.om, s.kept_mip, g, c.start, c.niter, c.objvar, 4000,
                                   c.time_limit))
      return rc;
  // A model with integer columns is searched on the MIP path even when the
  // caller did not flag it: a continuous solve would ignore the integrality
  // and could install a point that is no solution as the incumbent.
  const int mip = s.mip_flag || s.nint > 0 ? 1 : 0;
  if (!g->new_sol)
    if (int rc = gop_bnb_local_solve(s.om, s.box, g, c.start, c.niter, s.conv_inc, c.iter_budget,
                                     4000, c.time_limit, c.flg_entry_model, c.opt_model_mode, mip,
                                     c.objvar, c.objrow, c.flg_discont, s.speed, s.flg_logfnc,
                                     s.sharpened, s.flg_impvd_lbnd, s.flg_conv_sol, s.x_rlx.data(),
                                     s.nlflags.data(), s.trace))
      return rc;
  const int got = g->new_sol;
  if (!got) {
    g->new_sol = before;
    return 0;
  }
  s.has_sol = 1, s.new_NLP = 1, s.inc = g->gop_x;
  s.refresh_in_box();
  // The block of the newest incumbent is the one kept for the exit; one
  // kept by an earlier pass of the call is superseded.
  if (mip && s.om->mipsol) {
    if (s.om_mipsol) ZQmipdeleteSolution(&s.om_mipsol);
    s.om_mipsol = s.om->mipsol, s.om->mipsol = nullptr;
  } else if (!mip && s.om->sol) {
    if (s.om_sol) ZQdeleteSolution(&s.om_sol);
    s.om_sol = s.om->sol, s.om->sol = nullptr;
  }
  s.gceil = s.sense * g->gop_obj;
  const double fl = s.sense * g->gop_bestbound;
  if (std::isfinite(fl)) s.glob_floorval = fl;
  adjust_objvar_bnd(s.box, s.om, s.am, s.cm, c.objvar, s.sense, s.gceil, s.bnd(), 1e-4);
  if (c.opt_model_mode != 0 && s.cm)
    if (int rc = add_objcuts2cmdl(s.cm, s.sense, c.objvar, s.gceil, s.glob_floorval)) return rc;
  return 0;
}

// Step C: the optimality check after the searches.
void optimality_check(BoxState &s) {
  BoxProcessCall &c = *s.c;
  s.tr(__LINE__, "Optimality check  CPUtime=%6.2f", get_time_used(c.start));
  const int r = gop_check_optimality(s.gtype, c.opt_model_mode, s.has_sol, s.bestpt_in_currbx,
                                     s.p->gop_maxwidmd, s.gceil, s.bnd(), s.abs_eps, s.rel_eps,
                                     s.flt, s.width, s.epsw);
  if (r == 1) {
    s.tr(__LINE__, "Current box reaches global optimality\n\t\t gceil - cflr=%12.8e, boxpttyp=%d",
         s.gceil - s.bnd(), s.box->pt_stat[0]);
    if (s.bestpt_in_currbx) {
      Box *b = s.box;
      for (int j = 0; j < s.n; ++j) b->box_pt[j] = s.inc[j];
      b->box_obj[0] = s.gceil, b->pt_stat[0] = 4, b->pt_res[0] = 0;
      s.nsol_boxes += 1;
    }
    s.finish(s.bestpt_in_currbx ? 1 : -1);
    return;
  }
  if (r == -1 || r == -2) {
    if (r == -1) s.tr(__LINE__, "Discard current box, gceil-cflr=%12.8ef", s.gceil - s.bnd());
    if (r == -1 && s.bestpt_in_currbx) {
      s.c->miss = 3;
      s.tr(__LINE__, "\t\t *** ERR: 888-0 miss a solution ***");
      s.dump_vars();
    }
    s.finish(-1);
    return;
  }
  const int j = c.objvar;
  if (j >= 0 && j < s.n)
    s.bnd() = std::fmax(s.bnd(), s.sense > 0 ? s.box->box_lb[j] : -s.box->box_ub[j]);
  if (s.om->GOPPam_->gop_opt_mode == -2 && (s.p->gop_corelevel & 2) && s.bnd() > -9.999e29) {
    s.tr(__LINE__, "888-29 Check current model to be not unbounded\n\t\t curr_box->floorval[0]=%12.8e, "
         "obj_lbn=%12.8e, obj_unb=%12.8e", s.bnd(), s.obj_lbn, s.obj_ubn);
    c.g->GOPstatus = 15;
    s.finish(-1);
  }
}

// Discards a box a tightening emptied; true when it did. `err` is the line
// written when the box held the incumbent.
bool emptied(BoxState &s, int infeas, const char *line, const char *err, int miss) {
  if (!infeas && !(s.nint > 0 && round_int_var(s.box, s.am_types.data(), s.nint))) return false;
  s.tr(__LINE__, "%s", line);
  if (s.bestpt_in_currbx) {
    s.c->miss = miss;
    s.tr(__LINE__, "%s", err);
    s.dump_vars();
  }
  s.finish(-1);
  return true;
}

// The trace lines of the protection steps (tag 8 best bounds, 9 min/max,
// 10 and 11 the two halves of the third propagation): the widening line with
// the offending variable's lower bound, incumbent value and upper bound, and
// the line of an incumbent still outside with its index.
void relax_line(const BoxState &s, int tag, int k) {
  if (k < 0 || k >= s.box->nvars) return;
  const double l = s.box->box_lb[k], x = s.inc[k], u = s.box->box_ub[k];
  switch (tag) {
    case 8:
      s.tr(__LINE__, "8 Relax bnd on sol for ZQgetBestBounds detect infea\n\t\t blb=%12.8e, pt=%12.8e, "
           "bub=%12.8e", l, x, u);
      break;
    case 9:
      s.tr(__LINE__, "***Relax bnd on sol for var_minmax detect infeas\n\t\t 9blb=%12.8e, pt=%12.8e, "
           "bub=%12.8e", l, x, u);
      break;
    case 10:
      s.tr(__LINE__, "***10 Relax bnd on sol for cons_prop_LP_mode>=3 detect infeas\t\t 10blb=%12.8e, "
           "pt=%12.8e, bub=%12.8e", l, x, u);
      break;
    default:
      s.tr(__LINE__, "***11 Relax bnd on sol for cons_prop_LP_mode>=3 detect infeas\n\t\t 11blb=%12.8e, "
           "pt=%12.8e, bub=%12.8e", l, x, u);
      break;
  }
}

void miss_line(const BoxState &s, int tag, int k) {
  switch (tag) {
    case 8: s.tr(__LINE__, "***ERR: bestbond miss a solution in var%d ***", k); break;
    case 9: s.tr(__LINE__, "*** ERR: minmax miss a solution in var%d ***", k); break;
    case 10: s.tr(__LINE__, "*** ERR: constprop3 miss a solution in var%d ***", k); break;
    default: s.tr(__LINE__, "*** ERR: constprop1 miss a solution in var%d ***", k); break;
  }
}

// Widens the box back around an incumbent a tightening cut off, reloading
// `reload` with mode `mode`. *lost: the incumbent is still outside after
// the widening (the miss code is set).
int protect(BoxState &s, bool was_in, ZQmodel *reload, const char *types, int mode, int tag,
            int miss, bool *lost = nullptr) {
  if (lost) *lost = false;
  int where = -1;
  if (!s.has_sol || !was_in || check_point_in_box(s.box, s.inc, &where)) {
    s.refresh_in_box();
    return 0;
  }
  relax_line(s, tag, where);
  relax_bnd_bestpt(s.box, s.inc);
  if (reload)
    if (int rc = load_box2model(reload, s.box, types, s.nint, mode)) return rc;
  if (!check_point_in_box(s.box, s.inc, &where)) {
    s.c->miss = miss;
    miss_line(s, tag, where);
    s.dump_vars(tag == 8);
    if (lost) *lost = true;
  }
  s.refresh_in_box();
  return 0;
}

// Step D: the relaxation's best provable bounds.
int best_bounds(BoxState &s) {
  s.refresh_in_box();
  if (!(s.bestbounds_on || (s.speed && s.flg_logfnc))) return 0;
  ZQmodel *cm = s.cm;
  std::vector<double> lo(cm->lb, cm->lb + cm->nvars), up(cm->ub, cm->ub + cm->nvars);
  if (ZQgetBestBounds(cm, lo.data(), up.data())) return 0;
  lo.resize(std::max<size_t>(lo.size(), s.n), -1e30), up.resize(lo.size(), 1e30);
  if (adjust_box_bound(s.box, s.bestpt_in_currbx, s.inc, lo.data(), up.data(), s.epsb, 0) ||
      (s.nint > 0 && round_int_var(s.box, s.am_types.data(), s.nint))) {
    s.tr(__LINE__, "888-8 Detected infeasible from BestBounds");
    if (s.bestpt_in_currbx) {
      s.c->miss = 8;
      s.tr(__LINE__, "\t\t*** ERR: 888-8 miss a solution ***");
      s.dump_vars();
    }
    s.finish(-1);
    return 0;
  }
  set_point_in_box(s.box);
  if (int rc = load_box2model(s.om, s.box, s.om_types.data(), s.nint, 1)) return rc;
  return protect(s, s.bestpt_in_currbx, s.cm, s.am_types.data(), 1, 8, 9);
}

// The objective of a model, put back by restore().
struct SavedObjective {
  ZQmodel *m;
  std::vector<int> cols;
  std::vector<double> cost;
  double constant = 0;
  int sense = 1;
  explicit SavedObjective(ZQmodel *model) : m(model) {
    for (int j = 0; j < m->nvars; ++j) cols.push_back(j), cost.push_back(m->cost ? m->cost[j] : 0);
    constant = m->objconst;
    model_get_int_param(m, ZQ_IPARAM_OBJSENSE, &sense);
  }
  int restore() {
    const int n = std::min<int>(m->nvars, static_cast<int>(cols.size()));
    int rc = n ? ZQmodifyObjective(m, n, cols.data(), cost.data()) : 0;
    if (!rc) rc = ZQmodifyObjConstant(m, constant);
    if (!rc) rc = ZQsetModelIntParameter(m, ZQ_IPARAM_OBJSENSE, sense);
    return rc;
  }
};

// Step E: min/max tightening over the relaxation.
int minmax(BoxState &s) {
  BoxProcessCall &c = *s.c;
  const int mode = s.var_minmax_mode;
  const bool flag = mode == 1 ||
                    (mode == 2 && (c.niter < 2 || s.new_NLP || (s.box->box_flag[0] & 1))) ||
                    (s.flg_impvd_lbnd && c.flg_logic && !c.flg_gnnlp);
  const bool early = c.niter < 2 && c.flg_entry_model && c.flg_discont;
  s.tr(__LINE__, "var_minmax_flag = %d, var_minmax_mode = %d\n\t new_NLP = %d, box_flag = %d, flag =%d",
       flag ? 1 : 0, mode, s.new_NLP, s.box->box_flag[0],
       s.flg_impvd_lbnd && c.flg_logic && !c.flg_gnnlp ? 1 : 0);
  if (!flag || s.conv_inc || !(c.opt_model_mode != 0 || early) ||
      !(s.has_sol || s.nint > 0 || early))
    return 0;
  if (!s.rep_mark && calc_gap(s.gtype, s.gceil, s.bnd(), s.flt) <= s.rel_eps / 10 &&
      calc_gap(s.gtype, s.bnd(), s.pass_floor, s.flt) <= s.rel_eps / 10)
    return 0;
  if (s.tgc_iter >= 2 && !s.cm_mip && s.cm->sol && s.cm->sol->sim_iter > 50000) {
    s.tr(__LINE__, "Too larger sim_iter, Rebuild Cm simplex_iter=%f", double(s.cm->sol->sim_iter));
    ZQdeleteModel(&s.cm);
    BoxProfTimer t(s.om, "GOP setup sub model");
    if (int rc = setup_relax_model(&s.cm, s.am, 2)) return rc;
  }
  ZQsetModelIntParameter(s.cm, ZQ_IPARAM_LP_PRELEVEL, s.cm_lp_prelevel);
  s.tr(__LINE__, "no presolv for vmm.");
  s.tr(__LINE__, "\n\t\t Box entering var_minmax: (mptype=%d)", s.box->pt_stat[0]);
  double left = -1;
  if (c.time_limit > -1) {
    left = c.time_limit - get_time_used(c.start);
    if (left < 0) return ZQERR_TIME_LIMIT;
  }
  ZQIprofHook(s.cm, s.om);
  int infeas = 0;
  const int pf = c.print_flags >= 0 ? c.print_flags : s.p->gop_printlevel;
  int rc = 0;
  {
    // The sweeps replace the relaxation's objective; the later steps (the
    // third propagation's objective cut above all) need it back.
    SavedObjective keep(s.cm);
    BoxProfTimer t(s.om, "GOP re-optimize variable bound");
    rc = var_minmax(s.cm, s.box, &infeas, std::min(s.om->nvars, s.n), s.nlflags.data(),
                    s.om_types.data(), c.niter, left, s.p->gop_relbrndmd & 0xff, s.cm_mip, &s.cnt,
                    s.bestpt_in_currbx, s.inc, s.pure_lp, pf, s.trace);
    if (int e = keep.restore(); e && !rc) rc = e;
  }
  if (rc) return rc;
  if (int rc = gop_plain_callback_check(s.om, c.start, c.time_limit)) return rc;
  char line[128];
  std::snprintf(line, sizeof line, "888-10 Discard current box after var_minmax\n\t\t infeas=%d, n_intvar=%d",
                infeas, s.nint);
  if (emptied(s, infeas, line, "\t\t *** ERR: 888-10 miss a solution ***", 10)) return 0;
  if (int rc = protect(s, s.bestpt_in_currbx, s.cm, s.am_types.data(), 0, 9, 11)) return rc;
  s.tr(__LINE__, "box exiting var_minmax: (mptype=%d)", s.box->pt_stat[0]);
  return 0;
}

// Step F: the third propagation.
int third_propagation(BoxState &s) {
  BoxProcessCall &c = *s.c;
  if (c.cons_prop_LP_mode < 3) return 0;
  if (int rc = gop_set_limit(s.om, 0, 1, c.start, c.time_limit, -1, 0)) return rc;
  int infeas = 0;
  {
    BoxProfTimer t(s.om, "GOP LP based cons_prop");
    if (int rc = cons_prob(s.om, s.box, s.sense, &s.gceil, &infeas, c.niter == 1 ? 1 : 0, s.epsb))
      return rc;
  }
  if (emptied(s, infeas, "888-10 Discard current box after 3rd constraint propogation ",
              "*** ERR: 888-10 discard a solution ***", 16))
    return 0;
  if (int rc = protect(s, s.bestpt_in_currbx, s.om, s.om_types.data(), 1, 10, 12)) return rc;
  const bool in3 = s.bestpt_in_currbx;
  TempBox holder(s.cm->nvars);
  if (!holder.get()) return ZQERR_OUT_OF_MEMORY;
  Box &tmp = *holder.get();
  int rc = load_model2box(s.cm, &tmp);
  if (!rc) rc = load_box2box(s.box, &tmp);
  if (!rc) rc = gop_set_limit(s.cm, 0, 1, c.start, c.time_limit, -1, 0);
  if (!rc) {
    BoxProfTimer t(s.om, "GOP LP based cons_prop");
    rc = cons_prob(s.cm, &tmp, s.sense, &s.gceil, &infeas, c.niter == 1 ? 1 : 0, s.epsb);
  }
  if (rc) return rc;
  for (int j = 0; j < s.n && j < s.cm->nvars && !infeas; ++j) {
    if (s.box->box_ub[j] - s.box->box_lb[j] < s.epsb) continue;
    s.box->box_lb[j] = std::fmax(s.box->box_lb[j], tmp.box_lb[j] - s.flt);
    s.box->box_ub[j] = std::fmin(s.box->box_ub[j], tmp.box_ub[j] + s.flt);
    double l = s.box->box_lb[j], u = s.box->box_ub[j];
    if (l > u) {
      infeas = 1;
      break;
    }
    ZQmodifyLowerBounds(s.cm, 1, &j, &l), ZQmodifyUpperBounds(s.cm, 1, &j, &u);
  }
  s.bestpt_in_currbx = in3;
  if (emptied(s, infeas, "888-11 Discard current box after 3rd constraint propogation",
              "*** ERR: 888-11 discard a solution ***", 16))
    return 0;
  bool lost = false;
  if ((rc = protect(s, in3, s.cm, s.am_types.data(), 1, 11, 13, &lost))) return rc;
  if (lost) s.finish(-1);
  return 0;
}

}  // namespace

int box_post_relax(BoxState &s) {
  BoxProcessCall &c = *s.c;
  if (s.rm) ZQdeleteModel(&s.rm);
  cap_objective(s);
  if (s.nint == 0) s.mip_flag = 0;
  if (int rc = local_searches(s)) return rc;
  optimality_check(s);
  if (s.done) return 0;
  s.tr(__LINE__, "Begin postprocessing  CPUtime=%6.2f", get_time_used(c.start));
  if (s.relax_class == 1 && c.opt_model_mode != 2 && s.cm) {
    int rc = best_bounds(s);
    if (rc || s.done) return rc;
    if ((rc = minmax(s)) || s.done) return rc;
    if ((rc = third_propagation(s)) || s.done) return rc;
  }
  adjust_objvar_bnd(s.box, s.om, s.am, s.cm, c.objvar, s.sense, s.gceil, s.bnd(), 1e-4);
  const int j = c.objvar;
  if (j >= 0 && j < s.n)
    s.bnd() = std::fmax(s.bnd(), s.sense > 0 ? s.box->box_lb[j] : -s.box->box_ub[j]);
  return 0;
}
