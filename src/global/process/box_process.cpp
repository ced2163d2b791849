// Per-box work of the global branch and bound. A call screens the box and
// tightens it by propagation, bounds it on its convex relaxation refined by
// cut rounds, searches it locally for a better incumbent, tightens it on the
// relaxation, and then fathoms it, keeps it, repeats it or splits it. The
// stages live in their own files and share the call's state (BoxState);
// this file holds the set-up, the pass loop and the exit, which on every
// path deletes the relaxation and re-solve models, adds the work counters to
// the task's solution block and puts back what the call detached.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "global/process/box_process.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

// Times the enclosing scope under the first row whose name matches. Without a table or a match
// row_ stays unset and the destructor records nothing.
BoxProfTimer::BoxProfTimer(ZQmodel *om, const char *region) {
  if (!om || !om->prof_regions) return;
  for (int k = 0; k < MODEL_PROF_ROWS; ++k)
    if (std::strcmp(om->prof_regions[k].name, region) == 0) {
      row_ = &om->prof_regions[k];
      t0_ = lt_tic_cputime();
      return;
    }
}

BoxProfTimer::~BoxProfTimer() {
  if (!row_) return;
  row_->t_total += lt_tic_cputime() - t0_;
  row_->ncalls += 1;
}

// The flag is a snapshot: it has to be refreshed after the box or the incumbent changes. It is
// cleared first so that having no incumbent reads as not in the box.
void BoxState::refresh_in_box() {
  bestpt_in_currbx = 0;
  if (!has_sol || !inc) return;
  int where = -1;
  bestpt_in_currbx = check_point_in_box(box, inc, &where) ? 1 : 0;
}

// Carries the box's bound over to the objective variable. Bounds are kept in minimization sense,
// so a maximization lowers the upper bound to -bnd(). The inner clamp keeps the interval from
// crossing: with [0, 5] and a bound of 7 the lower bound becomes 5, not 7.
void BoxState::sync_objvar_bound() {
  const int j = c->objvar;
  if (j < 0 || j >= box->nvars) return;
  if (sense > 0)
    box->box_lb[j] = std::fmax(box->box_lb[j], std::fmin(bnd(), box->box_ub[j]));
  else
    box->box_ub[j] = std::fmin(box->box_ub[j], std::fmax(-bnd(), box->box_lb[j]));
}

void BoxState::tr(int line, const char *fmt, ...) const {
  va_list ap;
  va_start(ap, fmt);
  gop_vtrace_line(trace, line, true, fmt, ap);
  va_end(ap);
}

void BoxState::dump_vars(bool general) const {
  if (!trace || !inc) return;
  for (int j = 0; j < box->nvars; ++j) {
    const char t = j < static_cast<int>(om_types.size()) ? om_types[j] : 'C';
    if (general)
      std::fprintf(trace, "\t\t X%d    %12.8e    %12.8g    %12.8g   %c\n", j, box->box_lb[j], inc[j],
                   box->box_ub[j], t);
    else
      std::fprintf(trace, "\t\t X%d    %12.8e    %12.8e    %12.8e   %c\n", j, box->box_lb[j], inc[j],
                   box->box_ub[j], t);
  }
  std::fflush(trace);
}

// Keeps a tightening step from losing the incumbent. A return of 0 does not mean the box survives,
// so callers must test *ended as well; a nonzero return is an error code from reloading the model.
int box_protect(BoxState &s, int infeas, bool was_in, ZQmodel *reload, const char *types,
                const char *discard_line, int miss_code, bool *ended) {
  *ended = false;
  // Integer bounds are rounded only while the box still counts as feasible; a nonzero result from
  // the rounding is treated as infeasibility too.
  if (!infeas && s.nint > 0 && round_int_var(s.box, s.am_types.data(), s.nint)) infeas = 1;
  if (infeas) {
    if (!s.bestpt_in_currbx) {
      s.tr(__LINE__, "%s", discard_line);
      s.finish(-1);
      *ended = true;
      return 0;
    }
    // The incumbent lies in this box, so the verdict of infeasibility is not accepted: the bounds
    // are widened around the point and the box goes on. A model given in reload must then take the
    // new bounds, or it would keep the tighter ones.
    relax_bnd_bestpt(s.box, s.inc);
    if (reload)
      if (int rc = load_box2model(reload, s.box, types, s.nint, 1)) return rc;
    return 0;
  }
  int where = -1;
  // was_in is the state before the tightening; a point that was outside already is no reason to
  // widen the box.
  if (s.has_sol && was_in && s.inc && !check_point_in_box(s.box, s.inc, &where)) {
    s.tr(__LINE__, "Relax bnd on sol\n\t\t blb=%12.8e, pt=%12.8e, bub=%12.8e", s.box->box_lb[where],
         s.inc[where], s.box->box_ub[where]);
    relax_bnd_bestpt(s.box, s.inc);
    if (reload)
      if (int rc = load_box2model(reload, s.box, types, s.nint, 1)) return rc;
    // Still outside after widening: the code is noted in miss, which finish_call turns into a
    // warning on the solution.
    if (!check_point_in_box(s.box, s.inc, &where) && miss_code) {
      s.c->miss = miss_code;
      s.dump_vars();
    }
  }
  return 0;
}

namespace {

// Flags the variables pushed in a nonlinear row of the atomic model; all
// of them when none is.
void nonlinear_flags(const ZQmodel *am, std::vector<int> &F) {
  const Equation &e = am->instr->con;
  const int n = static_cast<int>(F.size());
  for (int r = 0; r < e.nrows; ++r) {
    // Rows without a class entry, or with a zero one, are passed over.
    if (r >= static_cast<int>(e.cls.size()) || !e.cls[r]) continue;
    for (int p = e.start[r]; p + 1 < e.end[r]; ++p)
      if (e.code[p] == EP_PUSH_VAR && e.code[p + 1] >= 0 && e.code[p + 1] < n) F[e.code[p + 1]] = 1;
  }
  bool any = false;
  for (int f : F) any = any || f;
  // With no flag set, box_decision would measure the box's width on an all-zero selection.
  if (!any) std::fill(F.begin(), F.end(), 1);
}

// The caller's letters win over the model's own, and 'C' fills what neither covers. A given array
// must hold at least n letters.
std::vector<char> type_letters(const char *given, const ZQmodel *m, int n) {
  std::vector<char> t(n, 'C');
  const std::vector<char> &own = m->instr->vars.types;
  for (int j = 0; j < n; ++j)
    t[j] = given ? given[j] : (j < static_cast<int>(own.size()) ? own[j] : 'C');
  return t;
}

void setup(BoxState &s, BoxProcessCall &c) {
  const GOPPam &p = *c.om->GOPPam_;
  s.c = &c, s.om = c.om, s.am = c.am, s.box = c.box;
  // Saved before s.p is set, because finish_call takes a set s.p as the sign that there is a
  // tolerance to restore.
  model_get_dou_param(c.om, ZQ_DPARAM_NLP_FEASTOL, &s.nlp_feastol0);
  s.p = &p;
  // Multiplying by sense turns every objective value into minimization form: a maximization with
  // incumbent 12 gets gceil = -12.
  s.sense = c.om->objsense == ZQ_MAX ? -1 : 1;
  s.rel_eps = p.gop_relopttol, s.abs_eps = p.gop_absopttol, s.flt = p.gop_flttol;
  s.epsb = p.gop_boxtol, s.epsw = p.gop_widtol;
  s.epsn = std::fmin(10 * s.rel_eps, 0.999), s.bigtol = std::fmin(1000 * s.rel_eps, 0.999);
  // The looser ratio is capped: 0.5 gives 0.7, while 0.8 gives 0.95 rather than 1.12. box_decision
  // accepts it only when the bound improved and the gap is small.
  s.rep_rat = p.gop_box_ratio, s.rep_rat2 = std::fmin(1.4 * s.rep_rat, 0.95);
  s.gtype = p.gop_optchkmd, s.lp_type = p.gop_lpsopt;
  const int post = p.gop_postlevel;
  // Bit 8 counts only together with bit 4: 4 gives mode 1, 12 gives 2, and 8 alone gives 0.
  s.var_minmax_mode = !(post & 4) ? 0 : ((post & 8) ? 2 : 1);
  s.bestbounds_on = p.gop_heu_mode == 1 || (post & 2);
  s.n = c.box->nvars;
  const int na = std::max(c.am->instr->vars.count, s.n);
  s.am_types = type_letters(c.am_types, c.am, na);
  s.om_types = type_letters(c.om_types, c.om, std::max(c.om->instr->vars.count, s.n));
  for (char t : s.om_types) s.nint += t == 'I' || t == 'B';
  s.nlflags.assign(s.n, 0);
  if (c.nlflags)
    s.nlflags.assign(c.nlflags, c.nlflags + s.n);
  else
    nonlinear_flags(c.am, s.nlflags);
  s.has_sol = gop_status_good(c.g->GOPstatus) && c.g->gop_x ? 1 : 0;
  // With no incumbent the ceiling is 1e30, the value used here for infinity; a floor that is not
  // finite becomes -1e30 in the same way.
  s.gceil = s.has_sol ? s.sense * c.g->gop_obj : 1e30;
  s.glob_floorval = s.sense * c.g->gop_bestbound;
  if (!std::isfinite(s.glob_floorval)) s.glob_floorval = -1e30;
  // Borrowed from the solution block, not copied.
  s.inc = s.has_sol ? c.g->gop_x : nullptr;
  s.x_rlx.assign(na, 0.0), s.x_keep.assign(na, 0.0);
  s.mip_flag = c.mip_sol_flag;
  const int pf = c.print_flags >= 0 ? c.print_flags : p.gop_printlevel;
  s.trace = (pf & 0x4000) && !(pf & 0x10000) ? c.trace : nullptr;
}

// A stage ends the call by an error code or by setting done. When box_decision returns 0 without
// done it asks for a repeat, and the pass starts again at the screening with the state gathered so
// far.
int run(BoxState &s) {
  for (;;) {
    int rc = box_screen(s);
    if (rc || s.done) return rc;
    if ((rc = box_relax_stage(s)) || s.done) return rc;
    if ((rc = box_post_relax(s)) || s.done) return rc;
    if ((rc = box_decision(s)) || s.done) return rc;
  }
}

// Exit work of every path.
void finish_call(BoxState &s, int rc) {
  if (s.rm) ZQdeleteModel(&s.rm);
  if (s.cm) ZQdeleteModel(&s.cm);
  if (s.kept_mip) ZQmipdeleteSolution(&s.kept_mip);
  BoxProcessCall &c = *s.c;
  gopsol_stats_accum(c.g, s.cnt.lu_ok, s.cnt.lu_stb, s.cnt.lu_tot, s.nsol_boxes, s.cnt.mip,
                     s.cnt.nlp, s.cnt.lp, s.cnt.sim, s.cnt.ipm, s.cnt.nlpit, s.cnt.branches);
  // The solution now on the model came from this call's own solves and is deleted before the
  // caller's is put back; otherwise it would leak. Clearing om_sol leaves the model as the single
  // owner.
  if (s.om_sol) {
    ZQfreeSolutionMemory(s.om);
    if (s.om->sol) ZQdeleteSolution(&s.om->sol);
    s.om->sol = s.om_sol, s.om_sol = nullptr;
  }
  if (s.om_mipsol) {
    if (s.om->mipsol) ZQmipdeleteSolution(&s.om->mipsol);
    s.om->mipsol = s.om_mipsol, s.om_mipsol = nullptr;
  }
  if (s.p) ZQsetModelDouParameter(s.om, ZQ_DPARAM_NLP_FEASTOL, s.nlp_feastol0);
  if (c.miss) c.g->gop_warn = 1;
  s.tr(__LINE__, "End Box Process, CPUtime=%6.2f, errorcode = %d\n\t\t glob_ceilval=%12.8e, "
       "glob_floorval=%12.8e\n\t\t curr_floorval=%12.8e",
       get_time_used(c.start), rc, s.gceil, s.glob_floorval, s.box->box_bnd[0]);
}

}  // namespace

int gop_bnb_box_process(BoxProcessCall &call) {
  if (!call.om || !call.am || !call.box || !call.g || !call.om->GOPPam_ || !call.am->instr ||
      !call.om->instr || !call.am->GOPPam_)
    return ZQERR_ILLEGAL_NULL_POINTER;
  // Box variables index the atomic model's arrays directly, so the box may not have more of them.
  if (call.box->nvars > call.am->instr->vars.count) return ZQERR_INDEX_OUT_OF_RANGE;
  call.outcome = 0, call.miss = 0;
  BoxState s;
  int rc = 0;
  // Memory failure in the set-up or any stage becomes an error code here, so the exit work below
  // still runs.
  try {
    setup(s, call);
    rc = run(s);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // finish_call uses these three pointers without testing them.
  if (!s.c) s.c = &call, s.om = call.om, s.box = call.box;
  finish_call(s, rc);
  return rc;
}
