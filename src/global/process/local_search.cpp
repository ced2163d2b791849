// Local search in a box: the operational model, whose bounds are the box, is
// solved locally (MIP, NLP or LP) from the box's start point; when that finds
// nothing or looks poor, rescue re-optimisations run on relaxed child models
// (a thin box around the start point, a plain re-solve after numerical
// trouble, a nested search for a narrow solution, a nested search for a good
// solution). Every candidate is valued conservatively by interval
// arithmetic, polished once more in a narrow box around it, and installed as
// the worker's incumbent (its solution block and the box's point) only when
// it beats the incumbent and does not undercut the box bound; a small gain
// bought with a visible row violation does not replace an incumbent. Up to
// three retries with changed solver settings follow a pass that found
// nothing. Every setting the search changes on the operational model is put
// back on every exit, and no child model outlives the call.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <new>
#include <vector>

#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr double kSubSolveCap = 120;    // seconds per sub-solve unless the MIP cap says otherwise
constexpr double kHuge = 1e30;          // "no value" in minimisation form
constexpr double kNarrowBound = 1e6;    // magnitude limit of the narrow-solution search
constexpr double kCrashValue = 1e20;    // a start value this large asks for the crash procedure
// Bits of gop_prelevel. read_settings turns them into the flags that admit the rescues and the
// three retries.
constexpr int kPreRescues = 0x20, kPreDeriv = 0x80, kPreMipPre = 0x100, kPreNlpPre = 0x200;
// The first two are bits of gop_printlevel: 0x4000 alone traces, 0x14000 does not, because the off
// bit wins. The third is the bit new_child clears in a quiet child.
constexpr int kTraceOn = 0x4000, kTraceOff = 0x10000, kChildPrintOff = 0x2;
constexpr int kRigorousFeas = 0x4;      // RELBRNDMD bit: interval feasibility test after polishing
// Levels a presolve retry switches to when the level was 0. A nonzero level is switched to 0
// instead.
constexpr int kNlpPresolveOn = 126, kMipPresolveOn = 2046;

// The settings of the operational model the search changes, put back when
// the search ends, whatever path it ends on.
struct SavedSettings {
  // Not owned. The model has to outlive this object, because the destructor writes to it.
  ZQmodel *m;
  int mip_pre = 0, nlp_pre = 0, autoderiv = 0, crash = 0, use_cutoff = 0;
  double nlp_feas = 0, mip_cutoff = 0, cutoff = 0, timlmt = 0, mip_timlim = 0, nlp_itr = 0,
         mip_itr_nlp = 0;
  // Has to run before anything touches the model's settings, so gop_bnb_local_solve builds it
  // ahead of read_settings. The limits are read straight from the parameter blocks, the rest
  // through the parameter calls.
  explicit SavedSettings(ZQmodel *model) : m(model) {
    model_get_int_param(m, ZQ_IPARAM_MIP_PRELEVEL, &mip_pre);
    model_get_int_param(m, ZQ_IPARAM_NLP_PRELEVEL, &nlp_pre);
    model_get_int_param(m, ZQ_IPARAM_NLP_AUTODERIV, &autoderiv);
    model_get_int_param(m, ZQ_IPARAM_NLP_USE_TARVO_CRASH, &crash);
    model_get_int_param(m, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use_cutoff);
    model_get_dou_param(m, ZQ_DPARAM_NLP_FEASTOL, &nlp_feas);
    model_get_dou_param(m, ZQ_DPARAM_MIP_CUTOFFOBJ, &mip_cutoff);
    model_get_dou_param(m, ZQ_DPARAM_SOLVER_CUTOFFVAL, &cutoff);
    timlmt = m->SolverPam_->solver_timlmt, mip_timlim = m->BandBPam_->mip_timlim;
    nlp_itr = m->NLPPam_->nlp_itrlmt, mip_itr_nlp = m->BandBPam_->mip_itrlim_nlp;
  }
  // A presolve retry that finds a point ends the search with its changed level still set, and this
  // destructor is what puts that level back. The same holds for the crash switch, the cutoffs and
  // the limits of the last solve.
  ~SavedSettings() {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, mip_pre);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRELEVEL, nlp_pre);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_AUTODERIV, autoderiv);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_USE_TARVO_CRASH, crash);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_USECUTOFFOBJ, use_cutoff);
    ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_FEASTOL, nlp_feas);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_CUTOFFOBJ, mip_cutoff);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_CUTOFFVAL, cutoff);
    m->SolverPam_->solver_timlmt = timlmt, m->BandBPam_->mip_timlim = mip_timlim;
    m->NLPPam_->nlp_itrlmt = nlp_itr, m->BandBPam_->mip_itrlim_nlp = mip_itr_nlp;
  }
  // A copy would write the saved values back a second time, possibly after someone else had
  // changed them.
  SavedSettings(const SavedSettings &) = delete;
  SavedSettings &operator=(const SavedSettings &) = delete;
};

// All state of one call. The passes share one object: pass() resets what belongs to a single pass,
// while the incumbent, the counters and the flags of what was already tried carry over to the
// retries.
struct Search {
  explicit Search(const LocalSolveCall &a)
      : om(a.om), box(a.box), g(a.g), start(a.start), niter(a.niter), restore(a.restore),
        budget(a.iter_budget), iter_lim(a.iter_lim), T(a.time_lim), entry(a.entry),
        opt_mode(a.opt_mode), mip(a.mip), objvar(a.objvar), objrow(a.objrow),
        skip_narrow(a.skip_narrow), f16(a.flag16), f17(a.flag17), f18(a.flag18), f19(a.flag19),
        start_flag(a.start_flag), x0(a.x_start), nlf(a.nlflags), trace(a.trace) {}
  // arguments
  ZQmodel *om;
  Box *box;
  ZQgopsol *g;
  lt_time start;
  int niter, restore;
  double budget, iter_lim, T;
  int entry, opt_mode, mip, objvar, objrow, skip_narrow, f16, f17, f18, f19, start_flag;
  const double *x0;
  const int *nlf;
  FILE *trace;
  // settings read once
  double r = 1e-6, f = 1e-10, w = 1e-4, b = 1e-6, feas10 = 1e-5, nlp_itr0 = -1;
  // The defaults stand until read_settings runs. nint has to start at 0, because read_settings
  // adds to it.
  int t = 0, lim_mode = 0, lp_method = 0, nlp_method = 4, sense = 1, nint = 0, heu = 0, pre = 0;
  int relbrnd = 0;
  bool rescues = false, try_deriv = false, try_nlppre = false, try_mippre = false;
  // state of the call
  double z = kHuge, L = -kHuge, incfeas = 0, gb = 0, v = kHuge, p = 0, cap = kSubSolveCap;
  double epsl = 0.999;  // the closeness printed with a discarded candidate (trace only)
  // found tells whether the current pass holds a candidate. ever stays set once a pass has had
  // one, even if it was lost later, and the derivative retry depends on that difference.
  bool has_inc = false, inc_in_box = false, found = false, ever = false, new_inc = false;
  bool narrow_done = false, cand_is_inc = false;
  // For each retry, "ran" blocks a second attempt, while "on" says that the setting is changed
  // right now and has to be put back.
  bool deriv_on = false, deriv_ran = false, nlppre_on = false, nlppre_ran = false;
  bool mippre_on = false, mippre_ran = false, mip_restart = false;
  int status = 0, saved_autoderiv = 0, saved_nlppre = 0, saved_mippre = 0;
  double saved_feas = 0;
  ReoptCounts cnt;
  Box *wbox = nullptr;
  ZQmodel *rm = nullptr;      // the current relaxed child
  ZQmodel *holder = nullptr;  // the model holding the candidate (om or rm)

  // The attribute counts the hidden this pointer as argument 1, so the format is argument 3 and
  // its values start at 4.
  void tr(int line, const char *fmt, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  // The MIP limit line: "MIP solver Omodel reaches " and what was reached.
  void tr_bare(int line, const char *fmt, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  double elapsed() const { return get_time_used(start); }
  // Deletes the child and clears a holder that pointed to it, so no candidate pointer dangles. A
  // holder equal to om survives. It runs before each new child, after a pass and at the end of the
  // call, often with no child present.
  void drop_child() {
    if (rm) ZQdeleteModel(&rm);
    if (holder && holder != om) holder = nullptr;
  }
};

void Search::tr(int line, const char *fmt, ...) const {
  va_list ap;
  va_start(ap, fmt);
  gop_vtrace_line(trace, line, false, fmt, ap);
  va_end(ap);
}

// Writes the prefix and the message itself instead of going through gop_vtrace_line, and flushes
// so that the line is on file even if the solve that follows does not return.
void Search::tr_bare(int line, const char *fmt, ...) const {
  if (!trace) return;
  std::fprintf(trace, "Line %5d MIP solver Omodel reaches ", line);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(trace, fmt, ap);
  va_end(ap);
  std::fflush(trace);
}

// ---------------------------------------------------------------------------
// Small helpers.

int selector_of(const Search &S, const ZQmodel *m) { return S.mip && m->mipsol ? 1 : 0; }

// The pointer leads into the model's own solution block, so it dies with that block. Code that
// moves or replaces the block has to copy the point first, as install does.
const double *point_of(const Search &S, const ZQmodel *m) {
  if (S.mip && m->mipsol && m->mipsol->mip_x) return m->mipsol->mip_x;
  return m->sol ? m->sol->x : nullptr;
}

// sense x the model's objective, 1e30 without a solution block.
double model_objective(const Search &S, const ZQmodel *m) {
  // For a maximisation model sense is -1, so an objective of 50 reads as -50 and smaller is better
  // everywhere in the search.
  if (S.mip && m->mipsol) return S.sense * m->mipsol->mip_obj;
  if (m->sol) return S.sense * m->sol->pobj;
  return kHuge;
}

// The conservative value of the model's point: the worse end of the
// objective's enclosure. False when the enclosure cannot be had.
bool conservative_value(const Search &S, ZQmodel *m, double *val) {
  // With the enclosure [9.9, 10.1] a minimisation gives 10.1 and a maximisation -9.9, in both
  // cases the end that makes the point look worse. The point then cannot be credited with a value
  // that rounding alone produced.
  double hi = 0, lo = 0;
  if (!point_of(S, m) || IA_sol_obj_eval(m, &hi, &lo, selector_of(S, m), 1)) return false;
  *val = S.sense > 0 ? hi : -lo;
  // An infinite or NaN end fails the valuation. *val has been overwritten by then, so callers have
  // to drop the candidate when they get false.
  return std::isfinite(*val);
}

// Decides the route in standard_continuous: a model with none of these parts goes to the LP method
// and is counted as an LP, the others go to the NLP method.
bool has_nonlinear_part(const ZQmodel *m) {
  return m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0 || m->nqc_nnz > 0 ||
         (m->instr && (m->instr->obj.nrows > 0 || m->instr->con.nrows > 0));
}

// The sums do more than report: new_child subtracts them from the iteration budget, so a solve
// that is not added here would let later children overspend. They have to be taken before the
// block is freed or replaced.
void add_cont_counts(Search &S, const ZQsol *s) {
  if (!s) return;
  S.cnt.sim += s->sim_iter, S.cnt.ipm += s->bar_iter, S.cnt.nlpit += s->nlp_iter;
  S.cnt.lu_ok += s->nfact_ok, S.cnt.lu_stb += s->nfact_stb, S.cnt.lu_tot += s->nfact;
}

void add_mip_counts(Search &S, const ZQmipsol *m) {
  if (!m) return;
  S.cnt.sim += m->sim_iter, S.cnt.ipm += m->bar_iter, S.cnt.nlpit += m->nlp_iter;
  S.cnt.branches += m->branch_count;
  S.cnt.lu_ok += m->nfact_ok, S.cnt.lu_stb += m->nfact_stb, S.cnt.lu_tot += m->nfact;
}

// A fresh relaxed child with the limits of a sub-solve: its simplex limit
// from the iteration budget (with `no_budget_free`, -1 without a budget),
// and the time and iteration limits of the search, the MIP ones too with
// `mip_limits`.
int new_child(Search &S, int mode, bool quiet, bool mip_limits = false, bool no_budget_free = false) {
  // At most one child exists at a time. A candidate that lives in the old child is gone after
  // this, so callers load it into om first.
  S.drop_child();
  if (int rc = setup_relax_model(&S.rm, S.om, mode)) return rc;
  ZQmodel *rm = S.rm;
  ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_CONVEX, 0);
  // With a budget of 1000 and 300 simplex, 200 barrier and 100 NLP iterations spent, the child
  // gets 400. An overspent budget gives 0 and not a negative number, since -1 stands for no limit.
  if (S.budget > -1)
    ZQsetModelDouParameter(rm, ZQ_DPARAM_LP_ITRLMT,
                           std::fmax(0.0, S.budget - (S.cnt.sim + S.cnt.ipm + S.cnt.nlpit)));
  else if (no_budget_free)
    ZQsetModelDouParameter(rm, ZQ_DPARAM_LP_ITRLMT, -1);
  if (quiet && rm->GOPPam_) rm->GOPPam_->gop_printlevel &= ~kChildPrintOff;
  return gop_set_limit(rm, mip_limits ? 1 : 0, S.lim_mode, S.start, S.T, S.cap, S.iter_lim);
}

// One re-optimisation on the current child; `nested` marks the codes that
// run a nested global search, which answers 2029 for a model class it does
// not take: the rescue then finds nothing.
int reopt(Search &S, Box *box, int code, double *val, bool *got) {
  int fnd = 0;
  const int rc = reopt_local_sol(S.om, S.rm, box, &fnd, &S.cnt, val, S.mip, S.objvar, S.nint,
                                 S.nlp_method, S.lp_method, S.sense, code, S.trace);
  // Codes in use here: 3 and -3 from the start point, 0 after numerical trouble, -4 for the narrow
  // search, 2 for the good solution, 1 and -1 for polishing.
  const bool nested = code == 2 || code == 4 || code == -4 || code == 5;
  // With the other codes the same answer stays an error and ends the whole local search.
  if (rc == ZQERR_NOT_SUPPORTED && nested) {
    *got = false;
    return 0;
  }
  *got = fnd != 0;
  return rc;
}

// ---------------------------------------------------------------------------
// Steps 1 to 3: the time cap, the crash switch and the start point.

void mip_time_cap(Search &S) {
  // For a continuous model, or without bit 1 of the limit mode, the cap keeps its default of 120
  // seconds.
  if (!S.mip || !(S.lim_mode & 1)) return;
  double dist = 0, viol = 0;
  int k = 0;
  const ZQmodel *om = S.om;
  if (S.start_flag && S.x0) {
    // dist becomes the mean distance to the nearest integer over the integer columns whose start
    // value is not zero. Values 2.9, 0 and 1.5 give 0.1, nothing and 0.5, so dist = 0.6 / 2 = 0.3.
    // Zeros are left out because they would pull the mean down without saying anything about the
    // point.
    for (int j = 0; j < om->nvars; ++j) {
      if (!om->vartype || (om->vartype[j] != 'I' && om->vartype[j] != 'B')) continue;
      if (std::fabs(S.x0[j]) <= S.f) continue;
      const double a = std::fabs(S.x0[j]), fr = a - std::floor(a);
      dist += std::fmin(fr, 1 - fr), ++k;
    }
    // A copy, so that the caller's start point stays as it was.
    std::vector<double> x(S.x0, S.x0 + om->nvars);
    calc_pt_infeas(S.om, S.objvar, S.objrow, x.data(), &viol, nullptr, nullptr, nullptr);
  }
  // Without a start point dist and viol are both 0 and pass the tests below, so the gap, the
  // incumbent and the flags alone choose the cap.
  if (k) dist /= k;
  if (S.heu == 4) {
    // The longer cap needs either a nearly integral, not too infeasible start with no incumbent in
    // the box and a wide gap, or both flags. It is 30 seconds up to iteration 1 and 10 after that.
    // The other cases get 2 seconds.
    S.cap = 60;
  } else if ((!S.inc_in_box && dist < 0.1 && viol < 500 && S.gb > 0.5) || (S.f16 && S.f17)) {
    S.cap = S.niter <= 1 ? 30 : 10;
  } else {
    S.cap = 2;
  }
  S.tr(__LINE__, "bestin=%d, timlim=%6.2f cgap=%12.8e\n\t\t dtemp1=%12.8e, dtemp=%12.8e dtemp2=%12.8e\n",
       S.inc_in_box ? 1 : 0, S.cap, S.gb, dist, viol, S.gb);
}

void crash_switch(Search &S) {
  if (!S.entry) return;
  // Has to run before start_point, which may switch the crash procedure on for a huge start value.
  // In the reverse order this line could undo that.
  const int on = S.f18 == 0 && S.inc_in_box && S.f19 ? 1 : 0;
  ZQsetModelIntParameter(S.om, ZQ_IPARAM_NLP_USE_TARVO_CRASH, on);
}

// The objective at x in minimisation form (exact evaluation).
double objective_at(const Search &S, const double *x) {
  // When the evaluation fails, the caller gets 1e30, so a start that cannot be evaluated looks as
  // bad as possible instead of attractive.
  double val = 0;
  if (ZQexecuteInstruct(S.om, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &val, nullptr, nullptr,
                        nullptr))
    return kHuge;
  return S.sense * val;
}

// Step 3. *next: 5 or 6 for the standard solve, 7 when the rescue found a point.
int start_point(Search &S, int *next) {
  ZQmodel *om = S.om;
  *next = S.mip ? 5 : 6;
  // Without a start point the standard solve runs from whatever start the model already has.
  if (!S.start_flag || !S.x0) return 0;
  std::vector<double> x(S.x0, S.x0 + om->nvars);
  if (int rc = ZQloadVarStartPoint(om, x.data())) return rc;
  bool crash = false;
  // The instruction store keeps its own start values, so they are brought in line with the
  // model's. The table may be shorter or longer than nvars, hence the resize and the double loop
  // bound.
  if (om->instr) {
    VariableTable &vt = om->instr->vars;
    if (static_cast<int>(vt.start.size()) < vt.count) vt.start.resize(vt.count, 0.0);
    for (int j = 0; j < om->nvars && j < vt.count; ++j) vt.start[j] = x[j];
  }
  for (double u : x) crash = crash || std::fabs(u) >= kCrashValue;
  if (crash) ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_USE_TARVO_CRASH, 1);
  double avg = 0, maxv = 0, sub = 0, iinf = 0;
  int row = -1, col = -1;
  calc_pt_infeas(om, S.objvar, S.objrow, x.data(), &avg, &maxv, &row, &sub);
  calc_pt_int_inf(om, x.data(), &iinf, &col);
  S.tr(__LINE__, "Infeas of conv_sol: avg_inf=%12.8e, max_inf=%12.8e\n\t\t ax_ndx=%d, sub_obj=%12.8e, "
       "int_inf=%12.8e, int_ndx =%d\n", avg, maxv, row, sub, iinf, col);
  S.tr(__LINE__, "Tarvo Crash = %d\n", crash ? 1 : 0);
  const double s = objective_at(S, x.data());
  const double gap = calc_gap(S.t, S.z, s, S.f);
  // A start that is feasible and integral within ten times the tolerance needs no rescue unless
  // its value differs enough from the incumbent's. A MIP tests the signed gap against r, a
  // continuous model the absolute gap against w.
  if (maxv <= S.feas10 && iinf <= S.feas10) {
    if (S.mip && gap <= S.r) return 0;
    if (!S.mip && std::fabs(gap) <= S.w) return 0;
  }
  // The incumbent already meets the box bound within the tolerance, so an extra solve could gain
  // nothing here. The later rescues and the retries test the same thing.
  if (S.gb <= S.r) return 0;
  S.tr(__LINE__, "Start1 reopt by Rmodel with thin stpt box: CPUtime=%6.2f\n", S.elapsed());
  if (int rc = new_child(S, 0, false, S.mip != 0)) return rc;
  double val = S.z;
  bool got = false;
  if (int rc = reopt(S, S.wbox, S.r < gap ? 3 : -3, &val, &got)) return rc;
  if (got) {
    // The point goes into om because the later steps, the polishing box and model_objective among
    // them, read the operational model. The child may then be deleted.
    if (int rc = load_model2model_sol(S.rm, om, S.mip, S.objvar)) return rc;
    S.found = S.ever = true, S.holder = om;
  }
  S.tr(__LINE__, "Finish1 reopt by Rmodel with thin stpt box\n\t\t flg_nonc_sol=%d CPUtime=%6.2f\n",
       S.found ? 1 : 0, S.elapsed());
  // With 7 the pass runs neither standard solve and goes on with the point just loaded.
  if (S.found) *next = 7;
  return 0;
}

// ---------------------------------------------------------------------------
// Steps 5 and 6: the standard local solve of the operational model.

int standard_mip(Search &S) {
  ZQmodel *om = S.om;
  // The incumbent value is loosened by r and turned back to the model's own sense. A maximisation
  // with incumbent 50 has z = -50 and gets 49.999999 for r = 1e-6. Without an incumbent value z is
  // 1e30, the test below fails and no cutoff is written.
  const double c = S.sense * (S.z + S.r);
  if (std::fabs(c) < kHuge) ZQsetModelDouParameter(om, ZQ_DPARAM_MIP_CUTOFFOBJ, c);
  ZQsetModelIntParameter(om, ZQ_IPARAM_MIP_USECUTOFFOBJ, 0);
  if (int rc = gop_set_limit(om, 1, S.lim_mode, S.start, S.T, S.cap, S.iter_lim)) return rc;
  S.cnt.mip += 1;
  S.tr(__LINE__, "Call gopsub_zqsolvemip, time=%.2f\n\t\t timlim=%.2f, itrlim =%.0f\n", S.elapsed(),
       om->BandBPam_->mip_timlim, S.iter_lim);
  int st = 0;
  const int e = gopsub_zqsolvemip(om, &st);
  if (int rc = gop_plain_callback_check(om, S.start, S.T)) return rc;
  // Added before the error code is judged, so that a failed solve still counts against the budget.
  add_mip_counts(S, om->mipsol);
  const bool numeric = om->mipsol && om->mipsol->MIPstatus == 11;
  // These codes, and status 11 under any code, leave a block whose status can be read, so hitting
  // a limit does not end the search. A point found before the limit can still become the
  // candidate.
  if (e == 0 || e == 2015 || e == 2016 || e == 2017 || e == 2019 || e == 2037 || numeric) {
    if (int rc = model_get_info(om, ZQ_IINFO_MIP_STATUS, &S.status)) return rc;
    if (e == ZQERR_TIME_LIMIT)
      S.tr_bare(__LINE__, "time limit %.2f\n", om->BandBPam_->mip_timlim);
    else if (e == ZQERR_ITER_LIMIT)
      S.tr_bare(__LINE__, "iter limit %.0f\n", S.iter_lim);
    else if (e == ZQERR_BRANCH_LIMIT)
      S.tr_bare(__LINE__, "branch limit %d\n", om->BandBPam_->mip_branch_limit);
  } else if (mult_slverr_ok(e)) {
    // Other accepted ends: the status the solver left in the block.
    S.status = om->mipsol ? om->mipsol->MIPstatus : 0;
  } else {
    // Any other code is a real failure and ends the whole call, not just this pass.
    return e;
  }
  S.tr(__LINE__, "Standard local MIP opt errorcode=%d, s_status=%d\n", e, S.status);
  // Only these three statuses count as a usable point. With any other status the pass goes on to
  // the rescues empty-handed.
  S.found = S.status == 1 || S.status == 5 || S.status == 8;
  if (S.found) S.ever = true, S.holder = om;
  return 0;
}

int standard_continuous(Search &S) {
  ZQmodel *om = S.om;
  const double c = S.sense * (S.z + S.r);
  if (std::fabs(c) < kHuge) ZQsetModelDouParameter(om, ZQ_DPARAM_SOLVER_CUTOFFVAL, c);
  // Goes back to the limit read at entry, so that what an earlier solve left there does not carry
  // over. It has to come before gop_set_limit, which applies the limits of this call.
  if (S.restore) om->NLPPam_->nlp_itrlmt = S.nlp_itr0;
  if (int rc = gop_set_limit(om, 0, S.lim_mode, S.start, S.T, S.cap, S.iter_lim)) return rc;
  S.tr(__LINE__, "Call gopsub_zqoptimize, time=%.2f\n\t\t time_limit=%.2f, iter_limit=%.0f\n",
       S.elapsed(), om->SolverPam_->solver_timlmt, S.iter_lim);
  int st = 0, e = 0;
  if (!has_nonlinear_part(om)) {
    S.cnt.lp += 1;
    e = gopsub_zqoptimize(om, S.lp_method, &st);
  } else {
    // Huge bounds are widened just for the solve. No return may be placed between this call and
    // setback_conopt_bnd, or the model would keep the widened bounds.
    adjust_conopt_bnd(om);
    S.cnt.nlp += 1;
    e = gopsub_zqoptimize(om, S.nlp_method, &st);
    setback_conopt_bnd(om);
  }
  if (int rc = gop_plain_callback_check(om, S.start, S.T)) return rc;
  add_cont_counts(S, om->sol);
  const int ms = om->sol ? om->sol->model_status : 0;
  // These codes and either status field being 11 are folded into status 11 instead of ending the
  // call. That keeps numerical_rescue open in iterations after the first, where it accepts nothing
  // else.
  if (e == 2015 || e == 2019 || st == 11 || ms == 11)
    S.status = 11;
  else if (e && !mult_slverr_ok(e))
    return e;
  else
    S.status = ms;
  S.tr(__LINE__, "Standard local NLP opt errorcode=%d\n\t\t m_status=%d, s_status=%d\n", e, ms, st);
  if (S.trace)
    if (int rc = tst_result_printout(om, S.trace, 0, 0, 0)) return rc;
  S.found = gop_status_good(S.status);
  if (S.found) S.ever = true, S.holder = om;
  return 0;
}

// ---------------------------------------------------------------------------
// Steps 7 to 9: the rescues.

int numerical_rescue(Search &S) {
  // Needs a pass with nothing in hand: no candidate, no incumbent, and a gap still open. Equation
  // mode (opt_mode 0) is left out.
  if (S.heu == 4 || S.found || S.has_inc || S.opt_mode == 0 || S.gb <= S.r) return 0;
  // Up to iteration 1 any unsuccessful standard solve qualifies, later only one that ended with
  // status 11.
  if (S.status != 11 && S.niter > 1) return 0;
  S.tr(__LINE__, "Start1 reopt by Rmodel due to NumErr/Inf in Omodel\n\t\tflg_nonc_sol=%d CPUtime=%6.2f\n",
       0, S.elapsed());
  if (int rc = new_child(S, 0, false)) return rc;
  double val = S.z;
  bool got = false;
  if (int rc = reopt(S, nullptr, 0, &val, &got)) return rc;
  if (int rc = gop_plain_callback_check(S.om, S.start, S.T)) return rc;
  if (got) {
    if (int rc = load_model2model_sol(S.rm, S.om, S.mip, S.objvar)) return rc;
    S.found = S.ever = true, S.holder = S.om;
  }
  S.tr(__LINE__, "Finish1 reopt by Rmodel due to NumErr/Inf in Omodel\n\t\t flg_nonc_sol=%d, "
       "CPUtime=%6.2f\n", S.found ? 1 : 0, S.elapsed());
  return 0;
}

// A nested search of the child with the magnitude limit lim; its point
// replaces the result when it is not worse (or when there was none).
int narrow_search(Search &S, double lim) {
  ZQmodel *rm = S.rm;
  // The nested search gets the magnitude limit and loses the rescue bit. With the bit left on, its
  // own local solves could start nested searches in turn.
  if (rm->GOPPam_) {
    rm->GOPPam_->gop_bndlim = lim, rm->GOPPam_->gop_bndlim_mode = 1;
    rm->GOPPam_->gop_prelevel &= ~kPreRescues;
  }
  double val = kHuge;
  bool got = false;
  if (int rc = reopt(S, nullptr, -4, &val, &got)) return rc;
  if (!got) return 0;
  const double old = S.found ? model_objective(S, S.om) : kHuge;
  const double pf = rm->sol ? rm->sol->pinfeas : 0.0;
  S.tr(__LINE__, "Find sol with narrow sol:  flg_nonc_sol=%d\n\t\t objval=%12.8e, pfeas=%12.8e\n", 1,
       val, pf);
  const bool had = S.found;
  // With a candidate at 10, a nested result of 9.5 or 10 replaces it and 11 does not. Without a
  // candidate the result is taken only if there is no incumbent either.
  if ((had && calc_gap(S.t, val, old, S.f) <= S.r) || (!had && !S.has_inc)) {
    if (int rc = load_model2model_sol(rm, S.om, S.mip, S.objvar)) return rc;
    S.found = S.ever = true, S.holder = S.om;
    if (had)
      S.tr(__LINE__, "Find better sol with narrow sol, flg_nonc_sol=%d\n\t\t objval=%12.8e, "
           "pfeas=%12.8e\n\t\t old_flg_nonc_sol=%d, old_objval=%12.8e\n", 1, val, pf, 1, old);
  }
  return 0;
}

// The bound limit from the magnitude of the child's point.
double narrow_limit(const Search &S) {
  // Rounds the largest coordinate up to a power of ten: 250 gives floor(2.39) + 1 = 3, so 1000.
  // The result does not exceed the child's present limit.
  const ZQmodel *rm = S.rm;
  const double lim = rm->GOPPam_ ? rm->GOPPam_->gop_bndlim : kHuge;
  double m = 0;
  const ZQsol *s = rm->sol;
  const int st = s ? s->primal_status : 0;
  // The point is read only under these statuses. Otherwise m stays 0 and the limit becomes 1, as
  // for a point that is all zeros.
  if (s && s->x && (st == 1 || st == 2 || st == 3 || st == 5 || st == 7 || st == 8 || st == 9))
    for (int j = 0; j < rm->nvars; ++j) m = std::fmax(m, std::fabs(s->x[j]));
  if (m <= 0) return 1;
  // Handled apart because the formula would shrink the limit below 1 for small points: 0.05 would
  // give 0.1.
  if (m <= 1) return 10;
  if (m >= lim) return lim;
  return std::fmin(lim, std::pow(10.0, std::floor(std::log10(m)) + 1));
}

int narrow_rescue(Search &S) {
  if (!S.rescues || S.skip_narrow || S.niter > 1 || S.gb <= S.r || S.narrow_done) return 0;
  const bool have = S.found || S.has_inc;
  // With a point in hand the search pays off only if each column looked at, apart from nearly
  // fixed ones, reaches past the 1e6 limit and still overlaps the range inside it. A column [0,
  // 1e9] lets it go on; [0, 100] already lies inside and [2e6, 3e6] wholly outside, and either one
  // stops it.
  if (have) {
    const Box *bx = S.box;
    for (int j = 0; j < bx->nvars; ++j) {
      if (S.nlf && !S.nlf[j]) continue;
      const double lo = bx->box_lb[j], up = bx->box_ub[j];
      if (calc_gap(S.t, up, lo, S.f) < S.w) continue;
      if ((lo >= -kNarrowBound && up <= kNarrowBound) || up < -kNarrowBound || lo > kNarrowBound)
        return 0;
    }
  }
  // Set after the tests above, so the rescue runs once per call, but a pass that was turned away
  // leaves it open for a retry.
  S.narrow_done = true;
  S.tr(__LINE__, "Start1 reopt by Rmodel for narrow sol\n\t\t flg_nonc_sol=%d CPUtime=%6.2f\n",
       S.found ? 1 : 0, S.elapsed());
  if (int rc = new_child(S, 0, true)) return rc;
  int rc = 0;
  if (have) {
    rc = narrow_search(S, kNarrowBound);
  } else {
    ZQmodel *rm = S.rm;
    int pre = 0, st = 0;
    model_get_int_param(rm, ZQ_IPARAM_NLP_PRELEVEL, &pre);
    // Presolve is off for this one solve. The child's level comes back right after it, before a
    // nested search can run on the same child.
    ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_PRELEVEL, 0);
    S.tr(__LINE__, "call gopsub_zqoptimize, time = %6.2ftime_limit = %6.2f\n", S.elapsed(), S.T);
    S.cnt.nlp += 1;
    const int e = gopsub_zqoptimize(rm, S.nlp_method, &st);
    ZQsetModelIntParameter(rm, ZQ_IPARAM_NLP_PRELEVEL, pre);
    add_cont_counts(S, rm->sol);
    // The nested search follows when the plain solve failed, left no acceptable status or was too
    // infeasible. For a MIP it always follows, since a continuous solve does not settle
    // integrality.
    const bool bad = e || !rm->sol || !gop_status_accepted(rm->sol->model_status) ||
                     rm->sol->pinfeas > S.feas10 || S.mip;
    if (bad) {
      // Read before the nested search starts, because the limit is derived from the point the
      // plain solve has just left in the child.
      const double lim = narrow_limit(S);
      S.tr(__LINE__, "1Reopt for narrow sol, reset bndlim at %e from %e\n", lim,
           rm->GOPPam_ ? rm->GOPPam_->gop_bndlim : 0.0);
      rc = narrow_search(S, lim);
    } else {
      S.tr(__LINE__, "The no nlp_prep opt to find narrow solution.\n");
    }
  }
  S.tr(__LINE__, "Finish1 reopt by Rmodel for narrow sol: flg_nonc_sol=%d, CPUtime=%6.2f\n",
       S.found ? 1 : 0, S.elapsed());
  return rc;
}

// The polishing re-solve in a narrow box around the operational model's
// solution; the child then holds the candidate and *val its value.
int polish(Search &S, double *val, bool *got) {
  // The candidate has to be in om and wbox loaded around it before this is called: the new child
  // replaces the one that may have produced the candidate.
  if (int rc = new_child(S, 0, false)) return rc;
  *val = model_objective(S, S.om);
  // Code -1 is for a candidate whose value is already within 2 * r of the box bound, code 1 for
  // one that still has room to improve.
  const int code = calc_gap(S.t, *val, S.box->box_bnd[0], S.f) <= 2 * S.r ? -1 : 1;
  if (int rc = reopt(S, S.wbox, code, val, got)) return rc;
  if (int rc = gop_plain_callback_check(S.om, S.start, S.T)) return rc;
  if (*got && S.trace)
    if (int rc = tst_result_printout(S.rm, S.trace, 0, 0, S.mip)) return rc;
  // With the bit set, a polished point also has to pass the interval test. Failing it counts as
  // not found, not as an error.
  if (*got && (S.relbrnd & kRigorousFeas)) *got = IA_feas_sol_test(S.rm, selector_of(S, S.rm)) != 0;
  // From here on the candidate lives in the child, until the next drop_child or new_child.
  if (*got) S.holder = S.rm;
  return 0;
}

// Step 9. *skip: nothing was found, the valuation and check are skipped.
int good_rescue(Search &S, bool *skip) {
  *skip = false;
  // Runs only when the pass has nothing at all, up to iteration 1, and sits out while the MIP
  // presolve retry is on.
  if (!S.rescues || S.found || S.has_inc || S.mippre_on || S.opt_mode == 0 || S.niter > 1 ||
      S.gb <= S.r)
    return 0;
  S.tr(__LINE__, "Start1 reopt by Rmodel for good sol: flg_nonc_sol=%d, CPUtime=%6.2f\n", 0,
       S.elapsed());
  if (int rc = new_child(S, -2, true, false, true)) return rc;
  double val = kHuge;
  bool got = false;
  if (int rc = reopt(S, nullptr, 2, &val, &got)) return rc;
  if (int rc = gop_plain_callback_check(S.om, S.start, S.T)) return rc;
  S.tr(__LINE__, "Finish1 reopt by Rmodel for good sol flg_nonc_sol=%d, CPUtime=%6.2f\n",
       got ? 1 : 0, S.elapsed());
  if (got) {
    // Copied to om first, because polish deletes this child when it builds its own. The narrow box
    // is then laid around om's copy.
    if (int rc = load_model2model_sol(S.rm, S.om, S.mip, S.objvar)) return rc;
    // Set before polishing, so that a point lost in polishing still opens the derivative retry.
    S.ever = true;
    load_sol2alfbox(S.om, S.wbox, S.mip, 0, 10 * S.b);
    S.tr(__LINE__, "Re-eval1 Start Reopt local sol: flg_nonc_sol=%d CPUtime=%6.2f\n", 1, S.elapsed());
    if (int rc = polish(S, &val, &got)) return rc;
    S.tr(__LINE__, "Re-eval1 Finish Reopt local sol: flg_nonc_sol=%d, CPUtime=%6.2f\n", got ? 1 : 0,
         S.elapsed());
  }
  S.found = got;
  // With found false and the valuation skipped, the pass ends here and retry() decides what
  // follows.
  if (!got) {
    S.drop_child();
    *skip = true;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Steps 10 and 11: valuation, comparison and installation.

void valuation(Search &S) {
  S.cand_is_inc = false;
  // A candidate whose objective cannot be enclosed is dropped, however good the solver's own value
  // looked.
  if (S.found && S.holder && !conservative_value(S, S.holder, &S.v)) S.found = false;
  if (S.found && !S.holder) S.found = false;
  // The incumbent stands in when nothing was found but it lies in this box. That keeps found set,
  // so no retry starts, and cand_is_inc makes improvement_check leave at once.
  if (!S.found && S.has_inc && S.inc_in_box) S.v = S.z, S.found = true, S.cand_is_inc = true;
}

// The candidate of the child becomes the worker's incumbent.
int install(Search &S) {
  ZQmodel *om = S.om, *rm = S.rm;
  const double *src = point_of(S, rm);
  if (!src) return ZQERR_INTERNAL_ERROR;
  // A copy, because src points into the child's block, which is moved to om further down.
  std::vector<double> x(std::max(om->nvars, rm->nvars), 0.0);
  std::copy(src, src + rm->nvars, x.begin());
  // The operational model may carry the objective as one extra last column that the child lacks.
  // The two factors of sense cancel, so the column gets the objective in the model's own sense: 50
  // stays 50 in a maximisation.
  if (om->nvars == rm->nvars + 1 && S.objvar == rm->nvars) x[S.objvar] = S.sense * model_objective(S, rm);
  S.g->best_time = S.elapsed();
  // A negative first_time means that no solution has been recorded yet.
  if (S.g->first_time < 0) S.g->first_time = S.g->best_time;
  if (!S.g->gop_x)
    if (int rc = load_alloc_gopsol(S.g, om->nvars)) return rc;
  for (int j = 0; j < om->nvars; ++j) S.g->gop_x[j] = x[j];
  // The model's own block is replaced by the child's.
  const bool same = om->nvars == rm->nvars && om->ncons == rm->ncons;
  // Models of equal shape hand the block over without copying. The old block of om is freed first,
  // and the child's pointer is cleared so that deleting the child does not free the block a second
  // time.
  if (S.mip && rm->mipsol && same) {
    ZQmipdeleteSolution(&om->mipsol);
    om->mipsol = rm->mipsol, rm->mipsol = nullptr;
  } else if (!S.mip && rm->sol && same) {
    ZQdeleteSolution(&om->sol);
    om->sol = rm->sol, rm->sol = nullptr;
  } else if (int rc = load_model2model_sol(rm, om, S.mip, S.objvar)) {
    return rc;
  }
  Box *bx = S.box;
  int where = -1;
  // A polished point may end slightly outside the box. The box is widened to hold it, so that the
  // box's point lies inside its own bounds.
  if (!check_point_in_box(bx, x.data(), &where)) {
    relax_bnd_bestpt(bx, x.data());
    S.tr(__LINE__, "Relax bnd for new sol \n");
  }
  for (int j = 0; j < bx->nvars && j < static_cast<int>(x.size()); ++j) bx->box_pt[j] = x[j];
  // Status 4 marks a box that holds a point, which accept tests for. The stored value is the
  // conservative one in minimisation form.
  bx->box_obj[0] = S.v, bx->pt_stat[0] = 4, bx->pt_res[0] = 0;
  S.tr(__LINE__, "1New better solution in box\n\t\t new_obj=%12.8e, old_obj=%12.8e\n\t\t new_fes=%12.8e, "
       "old_fes=%12.8e\n", S.v, S.z, S.p, S.incfeas);
  // Updated last, since the trace above still prints the old incumbent.
  S.z = S.v, S.incfeas = S.p, S.new_inc = true, S.has_inc = true, S.inc_in_box = true;
  return 0;
}

// Final acceptance of the polished candidate held by the child.
int accept(Search &S, bool polished) {
  // A value below the box's lower bound contradicts the bound, so the point is not believed.
  // Clearing found lets a retry follow.
  if (S.v < S.box->box_bnd[0]) {
    S.found = false;
    S.tr(__LINE__, "final obj range check flg_nonc_sol=%d\n\t\t objval=%12.8e, curr_floorval=%12.8e\n",
         0, S.v, S.box->box_bnd[0]);
    return 0;
  }
  bool better = false;
  // install takes the point from the child, so only a candidate that was polished, and therefore
  // sits in the child, can get in. It also must not lie below the global bound.
  if (polished && S.rm && check_better_obj(S.om, S.z, S.v) && S.v >= S.L) {
    better = true;
    int idx = -1;
    double viol = 0;
    FP_feas_sol_test(S.rm, selector_of(S, S.rm), &idx, &viol);
    S.p = std::fabs(viol);
    const double gap = calc_gap(S.t, S.z, S.v, S.f);
    S.tr(__LINE__, "new pfeas=%e, obj_improv=%e\n", S.p, gap);
    S.tr(__LINE__, "epsl=%e\n", S.epsl);
    // A small improvement bought with a visible violation does not replace
    // an incumbent; without one, the point is taken with its violation.
    if (S.has_inc && gap < 10 * S.r && S.p > S.feas10) {
      const double *x = point_of(S, S.rm);
      const double dnorm = x && S.g->gop_x ? calc_norm_pts(S.om->nvars, S.g->gop_x, x) : 0.0;
      if (S.p >= std::fmax(S.incfeas, S.feas10) && gap < 0.01 && dnorm < 0.1)
        S.epsl = std::fmax(S.epsl, std::fmax(S.p, 100 * S.r));
      S.tr(__LINE__, "1Discard poor new sol: flg_nonc_sol=%d\n\t\t peas=%e, dnorm=%e, epsl=%e\n", 1,
           S.p, dnorm, S.epsl);
      better = false;
    }
  }
  S.tr(__LINE__, "flg_better_sol = %d\n", better ? 1 : 0);
  if (better) return install(S);
  // In equation mode a box without a point still receives the candidate from om, although the
  // incumbent stays as it is.
  if (S.opt_mode == 0 && S.box->pt_stat[0] != 4) {
    if (const double *x = point_of(S, S.om)) {
      for (int j = 0; j < S.box->nvars && j < S.om->nvars; ++j) S.box->box_pt[j] = x[j];
      S.box->pt_stat[0] = 4, S.box->box_obj[0] = S.v;
    }
  }
  return 0;
}

// The equation-mode final re-solve of a close candidate.
int equation_final(Search &S) {
  S.tr(__LINE__, "Re-eval1 Start final sol for eqnsolv, flg_nonc_sol=%d CPUtime=%6.2f\n", 1,
       S.elapsed());
  // The polished point has to reach om before the second polishing, whose new child replaces the
  // one holding it.
  if (int rc = load_model2model_sol(S.rm, S.om, S.mip, S.objvar)) return rc;
  double val = 0;
  bool got = false;
  if (int rc = polish(S, &val, &got)) return rc;
  // The new point needs its own valuation. If polishing or valuation fails, the candidate is given
  // up altogether; the earlier polished version does not come back.
  if (got && !conservative_value(S, S.rm, &S.v)) got = false;
  S.found = got;
  S.tr(__LINE__, "Re-eval1 Finish final sol for eqnsolv: flg_nonc_sol=%d CPUtime=%8.2f\n", got ? 1 : 0,
       S.elapsed());
  return 0;
}

int improvement_check(Search &S) {
  if (!S.found || S.cand_is_inc) return 0;
  bool polished = false;
  // A candidate that does not beat the incumbent is not polished. It then reaches accept
  // unpolished and cannot be installed.
  if (check_better_obj(S.om, S.z, S.v)) {
    load_sol2alfbox(S.om, S.wbox, S.mip, 0, 10 * S.b);
    const double bndlim = S.om->GOPPam_->gop_bndlim;
    // In equation mode with an objective column, a candidate whose objective exceeds the magnitude
    // limit is rejected before any work is spent on polishing.
    if (S.opt_mode == 0 && S.objvar >= 0 && bndlim < model_objective(S, S.om)) {
      S.found = false;
      S.tr(__LINE__, "Re-eval Rmodel, eqnsolv has too large ubn: flg_nonc_sol=%d \n", 0);
      return 0;
    }
    S.tr(__LINE__, "Re-eval2 Start Reopt local sol: flg_nonc_sol=%d, CPUtime=%6.2f\n", 1, S.elapsed());
    double val = 0;
    bool got = false;
    if (int rc = polish(S, &val, &got)) return rc;
    // From here v is the value of the polished point. The value from before polishing no longer
    // applies, because the point has moved.
    if (got && !conservative_value(S, S.rm, &S.v)) got = false;
    S.found = got, polished = got;
    S.tr(__LINE__, "Re-eval2 Finish Reopt local sol: flg_nonc_sol=%d, CPUtime=%6.2f\n", got ? 1 : 0,
         S.elapsed());
    // accept may take the box's point from om in equation mode, so om has to hold the polished
    // version.
    if (got && S.opt_mode == 0)
      if (int rc = load_model2model_sol(S.rm, S.om, S.mip, S.objvar)) return rc;
  }
  // In equation mode a candidate within r of the global bound is polished a second time before it
  // is accepted.
  if (S.found && S.opt_mode == 0 && S.rm && check_better_obj(S.om, S.z, S.v) &&
      calc_gap(S.t, S.v, S.L, S.f) < S.r) {
    if (int rc = equation_final(S)) return rc;
    polished = S.found;
  }
  if (!S.found) return 0;
  return accept(S, polished);
}

// ---------------------------------------------------------------------------
// Step 13: the retries. Returns true when a new pass starts.

void clear_model_results(ZQmodel *om) {
  // point_of prefers an existing MIP block, so a block left from the failed pass could be mistaken
  // for a result of the next one. Its counters have been added by then.
  ZQfreeSolverMemory(om);
  ZQfreeSolutionMemory(om);
  ZQmipdeleteSolution(&om->mipsol);
}

// Each retry sets its "ran" flag before it returns true, so at most three passes follow the first.
// A setting changed for one retry is put back here or, after a success, by SavedSettings.
bool retry(Search &S) {
  ZQmodel *om = S.om;
  S.mip_restart = false;
  if (S.deriv_on) {
    ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_AUTODERIV, S.saved_autoderiv);
    ZQsetModelDouParameter(om, ZQ_DPARAM_NLP_FEASTOL, S.saved_feas);
    S.deriv_on = false;
  }
  // Needs a pass that had a point and lost it again in valuation, polishing or the bound check.
  // When no point ever appeared, the presolve retries are the ones to try.
  if (S.try_deriv && S.ever && !S.found && !S.deriv_ran) {
    S.deriv_ran = true;
    if (S.gb > S.r) {
      model_get_int_param(om, ZQ_IPARAM_NLP_AUTODERIV, &S.saved_autoderiv);
      model_get_dou_param(om, ZQ_DPARAM_NLP_FEASTOL, &S.saved_feas);
      // Flips the setting: 0 becomes 2, anything else becomes 0. The feasibility tolerance drops
      // to gop_flttol for this pass, while feas10 keeps the value computed at entry.
      ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_AUTODERIV, S.saved_autoderiv == 0 ? 2 : 0);
      ZQsetModelDouParameter(om, ZQ_DPARAM_NLP_FEASTOL, S.f);
      S.deriv_on = true;
      S.tr(__LINE__, "Reopt1 with autodev for good sol\n");
      return true;
    }
  }
  if (S.try_nlppre && !S.found && !S.has_inc) {
    // The retry has been used without success: its level goes back and control falls through to
    // the MIP presolve retry.
    if (S.nlppre_ran) {
      if (S.nlppre_on) ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_PRELEVEL, S.saved_nlppre);
      S.nlppre_on = false;
    } else if (S.gb > S.r) {
      S.nlppre_ran = S.nlppre_on = true;
      model_get_int_param(om, ZQ_IPARAM_NLP_PRELEVEL, &S.saved_nlppre);
      ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_PRELEVEL, S.saved_nlppre == 0 ? kNlpPresolveOn : 0);
      S.tr(__LINE__, "Reopt1 with nlppres for good sol\n");
      return true;
    }
  }
  if (S.try_mippre && !S.found && !S.has_inc) {
    if (S.mippre_ran) {
      if (S.mippre_on) ZQsetModelIntParameter(om, ZQ_IPARAM_MIP_PRELEVEL, S.saved_mippre);
      S.mippre_on = false;
    } else if (S.niter <= 1 && S.gb > S.r) {
      S.mippre_ran = S.mippre_on = true;
      model_get_int_param(om, ZQ_IPARAM_MIP_PRELEVEL, &S.saved_mippre);
      ZQsetModelIntParameter(om, ZQ_IPARAM_MIP_PRELEVEL, S.saved_mippre == 0 ? kMipPresolveOn : 0);
      S.tr(__LINE__, "Reopt1 with mippres for good sol\n");
      S.mip_restart = true;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// One pass, steps 1 to 12.

int pass(Search &S) {
  // Only the state of a single pass is cleared. ever, narrow_done, the counters and the retry
  // flags have to survive, or the retries would not end.
  S.found = false, S.holder = nullptr, S.status = 0, S.v = kHuge, S.cand_is_inc = false;
  mip_time_cap(S);
  crash_switch(S);
  int next = 0;
  if (int rc = start_point(S, &next)) return rc;
  if (next == 5) {
    if (int rc = standard_mip(S)) return rc;
  } else if (next == 6) {
    if (int rc = standard_continuous(S)) return rc;
  }
  // The order matters: each rescue looks at found as the one before left it, so a point from the
  // numerical rescue keeps the good-solution rescue from running.
  if (int rc = numerical_rescue(S)) return rc;
  if (int rc = narrow_rescue(S)) return rc;
  bool skip = false;
  if (int rc = good_rescue(S, &skip)) return rc;
  if (!skip) {
    // A candidate already polished by the good-solution rescue is the child's.
    valuation(S);
    if (int rc = improvement_check(S)) return rc;
  }
  S.tr(__LINE__, "End of local search - flg_nonc_sol=%d\n", S.found ? 1 : 0);
  // An error return above skips this line; gop_bnb_local_solve drops the child in that case.
  S.drop_child();
  return 0;
}

void read_settings(Search &S) {
  ZQmodel *om = S.om;
  const GOPPam &p = *om->GOPPam_;
  S.sense = om->objsense == ZQ_MAX ? -1 : 1;
  S.r = p.gop_relopttol, S.f = p.gop_flttol, S.w = p.gop_widtol, S.b = p.gop_boxtol;
  S.t = p.gop_optchkmd, S.lim_mode = p.gop_lim_mode, S.lp_method = p.gop_lpsopt;
  S.nlp_method = p.gop_local_method, S.heu = p.gop_heu_mode, S.pre = p.gop_prelevel;
  S.relbrnd = p.gop_relbrndmd;
  double ft = 1e-6;
  model_get_dou_param(om, ZQ_DPARAM_NLP_FEASTOL, &ft);
  // Ten times the feasibility tolerance, for example 1e-5 for 1e-6. It is the threshold for a
  // visible violation throughout the search.
  S.feas10 = 10 * ft;
  S.epsl = std::fmin(10 * S.r, 0.999);
  S.nlp_itr0 = om->NLPPam_->nlp_itrlmt;
  S.rescues = (S.pre & kPreRescues) != 0;
  S.try_deriv = S.heu != 4 && (S.pre & kPreDeriv);
  S.try_nlppre = S.heu != 4 && (S.pre & kPreNlpPre);
  S.try_mippre = S.heu != 4 && (S.pre & kPreMipPre) && S.mip;
  if (om->vartype)
    for (int j = 0; j < om->nvars; ++j) S.nint += om->vartype[j] == 'I' || om->vartype[j] == 'B';
  const ZQgopsol &g = *S.g;
  // An incumbent needs both a good status and a point. One without the other counts as none.
  S.has_inc = gop_status_good(g.GOPstatus) && g.gop_x;
  // Infinite or NaN values become 1e30 or -1e30, so the later comparisons and gaps work on finite
  // numbers.
  S.z = S.sense * g.gop_obj;
  if (!std::isfinite(S.z)) S.z = kHuge;
  S.L = S.sense * g.gop_bestbound;
  if (!std::isfinite(S.L)) S.L = -kHuge;
  S.incfeas = g.measures[0];
  int where = -1;
  S.inc_in_box = S.has_inc && check_point_in_box(S.box, g.gop_x, &where);
  // Needs z and the tolerances, so it comes after them.
  S.gb = calc_gap(S.t, S.z, S.box->box_bnd[0], S.f);
  const int pf = p.gop_printlevel;
  // A null trace silences the result printouts here as well, since they test it before each call.
  if (!((pf & kTraceOn) && !(pf & kTraceOff))) S.trace = nullptr;
}

// Step 14: the counters and the new incumbent go to the solution block.
void record(Search &S) {
  ZQgopsol *g = S.g;
  const ReoptCounts &c = S.cnt;
  // Runs for every call, including failed ones and those without a new incumbent, so the work done
  // is always accounted for.
  gopsol_stats_accum(g, c.lu_ok, c.lu_stb, c.lu_tot, 0, c.mip, c.nlp, c.lp, c.sim, c.ipm, c.nlpit,
                     c.branches);
  if (!S.new_inc) return;
  g->best_iter = S.niter;
  g->new_sol = 1;
  const ZQmodel *om = S.om;
  int st = S.mip && om->mipsol ? om->mipsol->MIPstatus : (om->sol ? om->sol->model_status : 0);
  // The block must read as holding a solution: a polished point whose
  // block carries no usable status is a feasible one.
  g->GOPstatus = gop_status_good(st) ? st : ZQ_STATUS_FEASIBLE;
  // Back to the model's own sense: z = -50 in a maximisation is stored as 50. The stored figure is
  // the conservative value, which can be slightly worse than the solver's objective.
  g->gop_obj = S.sense * S.z;
  g->gop_bestbound = S.sense * S.L;
  g->measures[0] = S.p;
}

}  // namespace

int adjust_conopt_bnd(ZQmodel *model) {
  if (!model) return 0;
  for (int j = 0; j < model->nvars; ++j) {
    // An upper bound from 1e20 up to but not including 1e30 becomes 1e30, unless the lower bound
    // is above 1e10. So [0, 1e25] turns into [0, 1e30], while [5e10, 1e25] stays. Lower bounds are
    // treated as the mirror image.
    if (model->ub[j] >= 1e20 && model->lb[j] <= 1e10 && model->ub[j] < 1e30) {
      double u = 1e30;
      ZQmodifyUpperBounds(model, 1, &j, &u);
    }
    if (model->lb[j] <= -1e20 && model->ub[j] >= -1e10 && model->lb[j] > -1e30) {
      double l = -1e30;
      ZQmodifyLowerBounds(model, 1, &j, &l);
    }
  }
  return 0;
}

int setback_conopt_bnd(ZQmodel *model) {
  if (!model || !model->instr) return 0;
  const VariableTable &v = model->instr->vars;
  for (int j = 0; j < model->nvars && j < v.count; ++j) {
    // Takes the tighter of the model's bound and the one in the instruction store. An upper bound
    // widened from 1e25 to 1e30 returns to 1e25 if the store says so, and a model bound that is
    // already tighter stays.
    double l = std::fmax(model->lb[j], v.lb[j]), u = std::fmin(model->ub[j], v.ub[j]);
    if (l != model->lb[j]) ZQmodifyLowerBounds(model, 1, &j, &l);
    if (u != model->ub[j]) ZQmodifyUpperBounds(model, 1, &j, &u);
  }
  return 0;
}

int gop_bnb_local_solve(const LocalSolveCall &a) {
  // Bad input is turned away before any setting is read or changed.
  if (!a.om || !a.box || !a.g || !a.om->GOPPam_ || !a.om->NLPPam_ || a.box->nvars <= 0)
    return ZQERR_ILLEGAL_NULL_POINTER;
  Search S(a);
  const int nst = a.om->instr ? a.om->instr->vars.count : a.om->nvars;
  TempBox wb(nst);
  if (!wb.get()) return ZQERR_OUT_OF_MEMORY;
  S.wbox = wb.get();
  // Built last, so it is destroyed first and the settings are back before the work box goes.
  SavedSettings keep(a.om);
  int rc = 0;
  try {
    read_settings(S);
    S.tr(__LINE__, "Begin local search om_mip=%d, niter=%d, CPUtime=%6.2f\n", S.mip, S.niter, S.elapsed());
    for (;;) {
      // An error ends the loop at once. A failed pass is not retried.
      if ((rc = pass(S))) break;
      if (!retry(S)) break;
      // Done only between passes. After the last one the model keeps its blocks, because record
      // reads the status from them.
      clear_model_results(S.om);
      if (S.mip_restart)
        S.tr(__LINE__, "Begin local search om_mip=%d, niter=%d, CPUtime=%6.2f\n", S.mip, S.niter,
             S.elapsed());
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Reached on success, on error and after a failed allocation, so the child is freed in each
  // case. record then keeps an incumbent that was installed before the failure.
  S.drop_child();
  record(S);
  return rc;
}

// Packs the separate arguments into a LocalSolveCall and forwards it. The checks and the error
// codes are those of the other overload.
int gop_bnb_local_solve(ZQmodel *om, Box *box, ZQgopsol *g, lt_time start, int niter, int restore,
                        double iter_budget, double iter_lim, double time_lim, int entry,
                        int opt_mode, int mip, int objvar, int objrow, int skip_narrow, int flag16,
                        int flag17, int flag18, int flag19, int start_flag, const double *x_start,
                        const int *nlflags, FILE *trace) {
  LocalSolveCall a;
  a.om = om, a.box = box, a.g = g, a.start = start, a.niter = niter, a.restore = restore;
  a.iter_budget = iter_budget, a.iter_lim = iter_lim, a.time_lim = time_lim, a.entry = entry;
  a.opt_mode = opt_mode, a.mip = mip, a.objvar = objvar, a.objrow = objrow;
  a.skip_narrow = skip_narrow, a.flag16 = flag16, a.flag17 = flag17, a.flag18 = flag18;
  a.flag19 = flag19, a.start_flag = start_flag, a.x_start = x_start, a.nlflags = nlflags;
  a.trace = trace;
  return gop_bnb_local_solve(a);
}
