// Screening of a box at the start of every pass: the box bound is aligned
// with the objective variable, the incumbent is captured when it lies in
// the box, the box is fathomed at once when the incumbent already proves it,
// the unboundedness-check mode settles what it can, and the box is
// tightened by propagation over the operational model's linear rows and the
// atomic model's defining rows. A propagation may never lose the incumbent:
// a box it empties is widened back around the incumbent when the incumbent
// lay in it, and discarded only otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "global/process/box_process.h"
#include "global/propagate/propagate.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

// The worker number goes between base and extension: "gop" with ".log" gives gop.log for worker 0
// and gop_2.log for worker 2. The caller owns the returned stream and must close it.
FILE *box_open_dump(const char *base, int thread, const char *ext) {
  std::string name = base;
  if (thread > 0) name += "_" + std::to_string(thread);
  name += ext;
  // Replaced on every write and never followed through a link: one file per
  // worker in the working directory.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, "w");
  // Only a successful fdopen hands the descriptor over to the stream, so on failure it is still
  // ours to close.
  if (!f) ::close(fd);
  return f;
}

int box_write_dump(const char *base, int thread, const char *ext,
                   const std::function<int(const char *)> &write) {
  std::string name = base;
  if (thread > 0) name += "_" + std::to_string(thread);
  name += ext;
  // Written into a fresh private file, then moved into place: a link at the
  // final name is replaced, never followed.
  std::string tmp = name + ".XXXXXX";
  // mkstemp replaces the X letters in `tmp` in place, so from here `tmp` holds the real name. The
  // descriptor is not needed, because `write` opens the file by its path.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return ZQERR_CANNOT_OPEN_FILE;
  ::close(fd);
  int rc = write(tmp.c_str());
  // The move happens only after the writer succeeded, so a failed dump leaves the previous file
  // under the final name untouched. Both names lie in the same directory, as rename cannot cross
  // file systems.
  if (!rc && ::rename(tmp.c_str(), name.c_str()) != 0) rc = ZQERR_CANNOT_OPEN_FILE;
  if (rc) ::unlink(tmp.c_str());
  return rc;
}

namespace {

// Resets what belongs to a single pass. Fields that must outlive a repeat, such as narrow_rep,
// bx_redrt and pure_lp_sticky, are left alone on purpose: later steps of the screening read what
// earlier passes stored there.
void pass_init(BoxState &s) {
  s.tgc_iter = 1, s.tmx_tgc_iter = 20, s.flg_conv_sol = 0, s.flg_impvd_lbnd = 0;
  s.flg_rebuild = 0, s.lp_method = s.lp_type, s.first_mip_try = 1, s.wide_retry = 1;
  s.unb_resolve = 1, s.copy_rlx_pt = 1, s.speed_off = 0, s.sharpened = 0, s.imp_bnd = 0;
  s.relax_class = 0, s.conv_inc = 0, s.unb_mark = 0, s.read_mip_pt = 0;
  s.cm_mip = s.c->cm_mip_init, s.mip_flag = s.c->mip_sol_flag;
}

// Steps 1 to 4: objective variable, incumbent, width, first optimality check.
void first_checks(BoxState &s) {
  Box *b = s.box;
  const int j = s.c->objvar;
  if (j >= 0 && j < s.n) {
    // The box bound and the objective variable's bound are raised to the stronger of the two.
    // Minimising with bound 2 and range [5, 9], the bound becomes 5; with bound 7, the range
    // becomes [7, 9]. With bound 12 the lower end stops at 9, so the range never inverts here.
    // Maximising mirrors this on the negated upper bound: bound -6 and range [0, 8] give [0, 6].
    if (s.sense > 0)
      s.bnd() = std::fmax(s.bnd(), b->box_lb[j]), b->box_lb[j] = std::fmin(s.bnd(), b->box_ub[j]);
    else
      s.bnd() = std::fmax(s.bnd(), -b->box_ub[j]), b->box_ub[j] = std::fmax(-s.bnd(), b->box_lb[j]);
  }
  // Refreshed only now, because the step above may have cut the objective variable's range and the
  // old flag would describe the wider box.
  s.refresh_in_box();
  if (s.bestpt_in_currbx) {
    for (int k = 0; k < s.n; ++k) b->box_pt[k] = s.inc[k];
    b->box_obj[0] = s.gceil, b->pt_stat[0] = 4, b->pt_res[0] = 0;
  }
  // The width is the longest side of the box, not a sum or a volume. The optimality check receives
  // it together with its tolerance epsw.
  s.width = 0;
  for (int k = 0; k < s.n; ++k) s.width = std::fmax(s.width, b->box_ub[k] - b->box_lb[k]);
  const int r = gop_check_optimality(s.gtype, s.c->opt_model_mode, s.has_sol, s.bestpt_in_currbx,
                                     s.p->gop_maxwidmd, s.gceil, s.bnd(), s.abs_eps, s.rel_eps,
                                     s.flt, s.width, s.epsw);
  // A result of 1 closes the box as a solution box if it holds the incumbent and discards it
  // otherwise. Results -1 and -2 both discard, the latter silently; with other values the pass
  // goes on.
  if (r == 1) {
    s.tr(__LINE__, "Current box reaches global optimality\n\t\t gceil - cflr = %12.8e,  boxpttyp=%d",
         s.gceil - s.bnd(), b->pt_stat[0]);
    if (s.bestpt_in_currbx) s.nsol_boxes += 1;
    s.finish(s.bestpt_in_currbx ? 1 : -1);
  } else if (r == -1) {
    s.tr(__LINE__, "Discard current box, gceil-cflr=%12.8e", s.gceil - s.bnd());
    if (s.bestpt_in_currbx) s.c->miss = 3, s.tr(__LINE__, "\t\t*** ERR: 888-0 miss a solution ***");
    s.finish(-1);
  } else if (r == -2) {
    s.finish(-1);
  }
}

// Step 5: the unboundedness checks.
void unbounded_checks(BoxState &s) {
  const bool C = s.p->gop_corelevel & 2, M = s.om->GOPPam_->gop_opt_mode == -2;
  // Shared ending of the checks that find a finite lower bound: such a bound rules out
  // unboundedness, so the status is set and the box needs no further work.
  auto bounded = [&](const char *tag) {
    s.tr(__LINE__, "%s Check current model to be not unbounded\n\t\t curr_box->floorval[0]=%12.8e",
         tag, s.bnd());
    s.c->g->GOPstatus = 15;
    s.finish(-1);
  };
  if (s.c->opt_model_mode == 2) {
    if (C && s.bnd() > -1e29) return bounded("888-24");
    // This threshold reaches further down than the one above: a bound of -5e29 passes the first
    // test but ends the box here when the parameter block asks for the check as well.
    if (M && C && s.bnd() > -9.999e29) return bounded("888-28");
    const int j = s.c->objvar;
    if (j >= 0 && j < s.n && s.c->niter > 1) {
      // The global bound is in minimisation form while the box bounds are in the model's own
      // sense, so it is converted back: for a maximisation, a floor of -8 becomes 8. The gap's
      // arguments swap sides for the same reason.
      const double F = s.glob_floorval * s.sense, lo = s.box->box_lb[j], up = s.box->box_ub[j];
      s.obj_lbn = lo, s.obj_ubn = up;
      const double gap = s.sense > 0 ? calc_gap(s.gtype, F, lo, s.flt) : calc_gap(s.gtype, up, F, s.flt);
      if (gap > s.flt) {
        s.tr(__LINE__, "888-21 Check current model to be not unbounded\n\t\t glob_floorval=%12.8e\n\t\t "
             "obj_lbn=%12.8e, obj_unb=%12.8e", s.glob_floorval, lo, up);
        s.c->g->GOPstatus = 15;
        s.finish(-1);
        return;
      }
      // Reached only when the gap did not exceed the tolerance. With narrow_rep set, that is taken
      // as the sign of an unbounded model and the call ends with -2.
      if (s.narrow_rep) {
        s.tr(__LINE__, "888-30 Check current model to be unbounded\n\t\t glob_floorval=%12.8e\n\t\t "
             "obj_lbn=%12.8e, obj_unb=%12.8e", s.glob_floorval, lo, up);
        s.c->g->GOPstatus = 4;
        s.finish(-2);
      }
    }
  } else if (M && C && s.bnd() > -9.999e29) {
    bounded("888-28");
  }
}

// Step 6: the debug file of the pass.
void write_gop_log(BoxState &s) {
  const int pf = s.c->print_flags >= 0 ? s.c->print_flags : s.p->gop_printlevel;
  // Both conditions must hold: bit 0x8000 set and bit 0x10000 clear. The file is truncated on
  // opening, so it describes the worker's latest logged pass, and a failure to open it is ignored.
  if (!(pf & 0x8000) || (pf & 0x10000)) return;
  FILE *f = box_open_dump("gop", s.c->thread, ".log");
  if (!f) return;
  std::fprintf(f, "\niter. no.= %d, node no. = %d, CPUtime=%8.2f\n", s.c->niter, s.box->box_id[0],
               get_time_used(s.c->start));
  std::fprintf(f, "glob_objval=%20.15g glob_floorval=%20.15g mptype=%d\n", s.gceil, s.glob_floorval,
               s.box->pt_stat[0]);
  std::fprintf(f, "flg_entry_model=%d\n", s.c->flg_entry_model);
  std::fprintf(f, "  opt_model_mode=%d Imodel->GOPPam->opt_model_mode=%d\n", s.c->opt_model_mode,
               s.om->GOPPam_->gop_opt_mode);
  std::fclose(f);
}

// Step 7: propagation over the operational model's linear rows.
int second_propagation(BoxState &s) {
  BoxProcessCall &c = *s.c;
  // Besides the mode switch, the step is skipped on the first box when the root bounds were saved
  // and a solution is already known.
  if (c.cons_prop_LP_mode < 2 || (c.root_flag && s.has_sol && c.niter <= 1)) return 0;
  s.tr(__LINE__, "Begin constraint propogation 2, CPUtime=%6.2f", get_time_used(c.start));
  if (int rc = gop_set_limit(s.om, 0, 1, c.start, c.time_limit, -1, 0)) return rc;
  // Taken before the propagation changes the box: box_protect needs to know whether the incumbent
  // lay in it beforehand to choose between widening and discarding.
  const bool was_in = s.bestpt_in_currbx;
  int infeas = 0;
  {
    // The inner block ends the timer's life right after the propagation, so the protection step is
    // not counted in this profiler row.
    BoxProfTimer t(s.om, "GOP LP based cons_prop");
    if (int rc = cons_prob(s.om, s.box, s.sense, &s.gceil, &infeas, c.niter == 1 ? 1 : 0, s.epsb))
      return rc;
  }
  bool ended = false;
  if (int rc = box_protect(s, infeas, was_in, s.am, s.am_types.data(),
                           "888-7 Discard current box after 2nd cons_prob", 0, &ended))
    return rc;
  if (ended) return 0;
  // Still infeasible but not ended means the box was widened back around the incumbent. The
  // auxiliary variables' bounds must then be derived again from the wider box.
  if (infeas)
    if (int rc = eval_amodel_bnd(s.am, s.n, 0)) return rc;
  s.tr(__LINE__, "Exit constraint propogation 2, CPUtime=%6.2f", get_time_used(c.start));
  return 0;
}

// Steps 8 and 9: the box goes into both models.
int load_box(BoxState &s) {
  BoxProcessCall &c = *s.c;
  // The order matters: the objective variable's bounds are adjusted in the box first, then the box
  // is copied to both models, and only then are the auxiliary bounds evaluated, since they depend
  // on the loaded variable bounds.
  if (int rc = adjust_objvar_bnd(s.box, s.om, s.am, s.cm, c.objvar, s.sense, s.gceil, s.bnd(), 1e-4))
    return rc;
  if (int rc = load_box2model(s.om, s.box, s.om_types.data(), s.nint, 1)) return rc;
  if (int rc = load_box2model(s.am, s.box, s.am_types.data(), s.nint, 1)) return rc;
  s.tr(__LINE__, "Box loaded to Om and Am, CPUtime=%6.2f", get_time_used(c.start));
  if (int rc = eval_amodel_bnd(s.am, s.n, c.flg_entry_model && c.niter == 1 ? 1 : 0)) return rc;
  const std::vector<double> &v = s.am->instr->vars.start;
  // Both points must be long enough for the start values and for the relaxation point. With 5
  // start values and a relaxation point of 8, they get 8 entries, the last 3 zero.
  const size_t na = std::max(v.size(), s.x_rlx.size());
  s.x_tgc.assign(na, 0.0), s.x_cut.assign(na, 0.0);
  for (size_t k = 0; k < v.size(); ++k) s.x_tgc[k] = s.x_cut[k] = v[k];
  return 0;
}

bool has_periodic(const ZQmodel *m) {
  for (const Equation *e : {&m->instr->obj, &m->instr->con})
    for (int p = 0; p < e->code_len; ++p)
      if (period_func_ok(e->code[p])) return true;
  return false;
}

// Step 10: propagation over the atomic model's defining rows.
int nl_propagation(BoxState &s) {
  BoxProcessCall &c = *s.c;
  int lin = 0;
  model_get_int_param(s.am, ZQ_IPARAM_NLP_LINEARITY, &lin);
  // Defining rows are propagated only when the bit is set in the operational model's presolve
  // level and the atomic model is not reported as linear.
  if (!(s.om->GOPPam_->gop_prelevel & 16) || lin) return 0;
  s.tr(__LINE__, "Begin NL constraint propogation, CPUtime=%6.2f", get_time_used(c.start));
  int f = 0;
  // The periodic reduction and the flag `f` are confined to the first box outside the
  // unboundedness check; on other boxes `f` stays 0.
  if (c.niter == 1 && c.opt_model_mode != 2) {
    if (s.p->gop_maxwidmd == 0 && has_periodic(s.om)) {
      int changed = 0;
      if (int rc = periodic_range_reduction(s.am, s.box, s.n, &changed)) return rc;
    }
    f = c.flg_logic == 0 || c.flg_gnnlp;
  }
  if (int rc = gop_set_limit(s.am, 0, 1, c.start, c.time_limit, -1, 0)) return rc;
  const bool was_in = s.bestpt_in_currbx;
  int infeas = 0;
  {
    BoxProfTimer t(s.om, "GOP NLP based cons_prop");
    if (int rc = cons_prob_NL(s.am, s.box, s.n, s.sense, &s.gceil, &infeas, s.epsb, f)) return rc;
  }
  s.tr(__LINE__, "after cons_prop_NLP, CPUtime=%6.2f", get_time_used(c.start));
  if (int rc = gop_plain_callback_check(s.om, c.start, c.time_limit)) return rc;
  int where = -1;
  const int in_after = s.has_sol && s.inc && check_point_in_box(s.box, s.inc, &where);
  bool ended = false;
  if (int rc = box_protect(s, infeas, was_in, s.am, s.am_types.data(),
                           "Discard box after NL cons_prop", 0, &ended))
    return rc;
  if (ended) return 0;
  if (infeas)
    if (int rc = eval_amodel_bnd(s.am, s.n, 0)) return rc;
  // Must precede the reload below: the operational model still holds the bounds from load_box, and
  // after the reload there would be no older bounds to measure the reduction against.
  calc_box_redR_NL(s.om, s.box, s.nlflags.data(), &s.bx_redrt);
  s.tr(__LINE__, "box reduced ratio from Om\n\t\t bx_redrt=%e, rep_rat=%e", s.bx_redrt, s.rep_rat);
  if (int rc = load_box2model(s.om, s.box, s.om_types.data(), s.nint, 1)) return rc;
  s.bestpt_in_currbx = in_after;
  s.tr(__LINE__, "Exit NL constraint propogation  CPUtime=%6.2f", get_time_used(c.start));
  return 0;
}

// Step 11: the objective variable's bounds on the first box of the
// unboundedness check.
void record_objective_bounds(BoxState &s) {
  const int j = s.c->objvar;
  if (s.c->opt_model_mode != 2 || j < 0 || j >= s.n || s.c->niter != 1) return;
  // Recorded after both propagations, so these are the tightened bounds.
  s.obj_lbn = s.box->box_lb[j], s.obj_ubn = s.box->box_ub[j];
  s.tr(__LINE__, "Set obj bnd for unbnd check\n\t\t obj_lbn=%12.8e, obj_ubn=%12.8e", s.obj_lbn,
       s.obj_ubn);
}

// Step 12: integer variables that only occur in linear rows.
void pure_lp_integers(BoxState &s) {
  if (s.nint <= 0) return;
  if (!s.pure_lp_sticky) {
    // Assumes the property and looks for a counterexample: a single integer variable that is
    // flagged nonlinear, or is pushed in a row with a nonzero class, clears it and stops all the
    // loops.
    int flag = 1;
    const Equation &e = s.om->instr->con;
    for (int j = 0; j < s.n && flag; ++j) {
      if (s.am_types[j] == 'C') continue;
      if (s.nlflags[j]) flag = 0;
      for (int r = 0; r < e.nrows && flag; ++r) {
        if (r >= static_cast<int>(e.cls.size()) || !e.cls[r]) continue;
        // The variable index sits in the word after the push opcode, so the scan stops one word
        // early to keep that read inside the row.
        for (int q = e.start[r]; q + 1 < e.end[r]; ++q)
          if (e.code[q] == EP_PUSH_VAR && e.code[q + 1] == j) flag = 0;
      }
    }
    // Once found true, the answer is kept and later passes skip the scan; a negative answer is
    // worked out again on each pass.
    s.pure_lp_sticky = std::max(s.pure_lp_sticky, flag);
  }
  s.pure_lp = s.pure_lp_sticky;
  if (s.pure_lp) s.tr(__LINE__, "PURE LP integer variables.");
  // From the second iteration on, a box whose bound differs from the global floor by more than
  // epsw gives up the pure LP treatment for this pass only. The sticky flag stays set, so the next
  // pass decides anew.
  if (s.pure_lp && s.c->niter >= 2 && calc_gap(s.gtype, s.bnd(), s.glob_floorval, s.flt) > s.epsw) {
    s.pure_lp = 0, s.imp_bnd = 1;
    s.tr(__LINE__, "Skip PURE LP int vari for niter > 1, apply imp bnd");
  }
}

}  // namespace

// Every step may decide the box, so `done` is tested along with the error code. A decided box
// returns 0 and the caller must look at `done`, not at the return value.
int box_screen(BoxState &s) {
  BoxProcessCall &c = *s.c;
  s.tr(__LINE__, "Box Process, CPUtime=%6.2f\n\t\t iter=%d, node=%d, thread=%d\n\t\t "
       "glob_ceilval=%12.8e, glob_floorval=%12.8e",
       get_time_used(c.start), c.niter, s.box->box_id[0], c.thread, s.gceil, s.glob_floorval);
  pass_init(s);
  first_checks(s);
  if (s.done) return 0;
  // Saved after the first checks may have raised the bound and before propagation, so it is the
  // pass's starting level.
  s.pass_floor = s.bnd();
  if (c.flg_entry_model) ZQsetModelIntParameter(s.om, ZQ_IPARAM_NLP_USE_TARVO_CRASH, 0);
  ZQsetModelDouParameter(s.om, ZQ_DPARAM_NLP_FEASTOL, s.nlp_feastol0);
  unbounded_checks(s);
  if (s.done) return 0;
  write_gop_log(s);
  int rc = second_propagation(s);
  if (rc || s.done) return rc;
  if ((rc = load_box(s))) return rc;
  if ((rc = nl_propagation(s)) || s.done) return rc;
  record_objective_bounds(s);
  pure_lp_integers(s);
  return 0;
}
