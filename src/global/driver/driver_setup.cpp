// Set-up of a run of the global search driver: the entry and its quick
// paths for linear and mixed-integer linear models, the parameter overrides
// (saved on the input model and put back by the exit phase), the
// optimisation mode, the trace file, the global solution block, and the
// shared helpers of the phase files (log lines, trace lines, child models,
// the incumbent install). `ZQsolveGOP_main` runs the phases in their order;
// every phase that fails or settles the outcome goes straight to the exit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "global/driver/driver.h"
#include "global/relax/relax_frame.h"
#include "env/env.h"
#include "instruct/instruct.h"
#include "instruct/load_state.h"
#include "instruct/store.h"
#include "mip/data/ipdata.h"
#include "model/model_access.h"
#include "tarvo.h"

// The status of the read is dropped and v starts at 0, so a caller cannot tell a failed read from
// a stored zero.
int run_get_int(ZQmodel *m, int id) {
  int v = 0;
  model_get_int_param(m, id, &v);
  return v;
}

double run_get_dou(ZQmodel *m, int id) {
  double v = 0;
  model_get_dou_param(m, id, &v);
  return v;
}

namespace {

// Null means the id has not been saved yet. A returned pointer points into r.saved and goes stale
// at the next push_back.
SavedParam *find_saved(GopRun &r, int id) {
  for (SavedParam &s : r.saved)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

// The old value is saved on the first override of an id and must be read before the new one is
// set. A value of 0 overridden with 1 and later with 5 therefore goes back to 0, not to 1.
void run_override_int(GopRun &r, int id, int value) {
  if (!find_saved(r, id)) r.saved.push_back({id, false, run_get_int(r.I, id), 0});
  ZQsetModelIntParameter(r.I, id, value);
}

void run_override_dou(GopRun &r, int id, double value) {
  if (!find_saved(r, id)) r.saved.push_back({id, true, 0, run_get_dou(r.I, id)});
  ZQsetModelDouParameter(r.I, id, value);
}

// Puts back what went through the two override helpers; a parameter set directly on the model is
// not in this list. Entries with a negative id are skipped, and the dou flag tells which of the
// two value slots is in use.
void run_restore_params(GopRun &r) {
  for (auto it = r.saved.rbegin(); it != r.saved.rend(); ++it) {
    if (it->id < 0) continue;
    if (it->dou)
      ZQsetModelDouParameter(r.I, it->id, it->dval);
    else
      ZQsetModelIntParameter(r.I, it->id, it->ival);
  }
  // Emptying the list makes a second call do nothing and lets a later override save a fresh value.
  r.saved.clear();
}

// Needs both the log bit in r.print and a callback on the input model. Text longer than 255
// characters is cut by the fixed buffer.
void run_say(const GopRun &r, const char *fmt, ...) {
  if (!(r.print & kDrvPrintLog) || !r.I->cb_log_dispatch) return;
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  r.I->cb_log_dispatch(r.I, line, r.I->cb_log_data);
}

void run_trace(const GopRun &r, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  gop_vtrace_line(r.trace, line, true, fmt, ap);
  va_end(ap);
}

// k is a row index and last_box is the last valid one, so k equal to last_box is still printed.
// The flush keeps the file current should the run stop abruptly.
void run_box_log(const GopRun &r, const char *heading, const Box *box, int k) {
  if (!r.boxlog || !box || k < 0 || k > box->last_box) return;
  std::fputs(heading, r.boxlog);
  print_log_bound(r.boxlog, box->nvars, box_row(box->box_lb, box, k), box_row(box->box_ub, box, k));
  std::fflush(r.boxlog);
}

FILE *run_open_file(const char *name) {
  // A trace file is plain output in the working directory: created or
  // truncated, and a link in its place is refused rather than followed.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, "w");
  // On success the stream owns the descriptor and closes it; when fdopen fails the descriptor is
  // still held here and would leak.
  if (!f) ::close(fd);
  return f;
}

// A negative limit means no limit and gives infinity. An overrun is held at 0: with a limit of 60
// and 75 used, the raw difference of -15 would read as "no limit" once handed on to a child.
double run_time_left(const GopRun &r) {
  if (r.time_limit < 0) return kInf;
  return std::max(0.0, r.time_limit - get_time_used(r.t0));
}

double run_gap(const GopRun &r, double a, double b) {
  const GOPPam &p = *r.I->GOPPam_;
  return calc_gap(p.gop_optchkmd, a, b, p.gop_flttol);
}

// The run minimises internally, and r.sign turns values back to the model's own sense: with sign
// -1 an internal incumbent of -42 is stored as 42.
void run_store_stats(GopRun &r) {
  ZQgopsol *g = r.I->gopsol;
  if (!g) return;
  g->gop_obj = r.sign * r.inc;
  g->gop_bestbound = r.sign * r.floor;
  g->lp_count = r.lp_count, g->nlp_count = r.nlp_count, g->mip_count = r.mip_count;
  g->sim_iter = r.sim, g->bar_iter = r.ipm, g->nlp_iter = r.nlpit, g->mip_branch = r.branches;
  g->nfact_ok = r.lu_ok, g->nfact_stb = r.lu_stb, g->nfact = r.lu_tot;
  g->bb_iter = r.iter;
  g->tot_time = std::round(get_time_used(r.t0) * 100.0) / 100.0;
}

// The array is resized and zeroed before the copy, so x must not point into gop_x itself. Entries
// from n up to the needed length stay zero. r.O is still null when the pre-search installs a
// point, hence the test.
int run_install_point(GopRun &r, const double *x, int n, double value, int status) {
  ZQgopsol *g = r.I->gopsol;
  const int need = std::max({n, r.I->nvars, r.O ? r.O->instr->vars.count : 0});
  if (int rc = load_realloc_gopsol(g, need)) return rc;
  std::fill(g->gop_x, g->gop_x + need, 0.0);
  std::copy(x, x + n, g->gop_x);
  r.inc_len = n;
  r.inc = std::min(r.inc, value);
  r.gceil = std::min(r.gceil, r.inc);
  g->gop_obj = r.sign * r.inc;
  // An optimum reported by a sub-solve is recorded as local, since the box search has not yet
  // proved it for the whole model.
  g->GOPstatus = status == ZQ_STATUS_OPTIMAL || status == 2 ? ZQ_STATUS_LOCAL_OPTIMAL : status;
  g->nsols += 1, g->new_sol = 1;
  g->best_time = get_time_used(r.t0);
  // A negative or infinite first_time counts as unset, and a new block starts with infinity, so
  // the first point fixes it and later ones leave it alone.
  if (g->first_time < 0 || g->first_time >= kInf) g->first_time = g->best_time;
  r.om_feas = true;
  if (r.I->cb_gop) {
    // The callback comes after the block is filled, so it sees the new point, count and times,
    // with the objective in the model's own sense.
    const auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(r.I->cb_gop);
    cb(r.I, r.I->cb_gop_data, g->gop_obj, g->gop_x);
  }
  return 0;
}

int run_child(GopRun &r, ZQmodel **child, ZQmodel *parent, int mode) {
  {
    RegionTimer timer(r.I, kProfSetupModel);
    if (int rc = setup_relax_model(child, parent, mode)) return rc;
  }
  ZQmodel *c = *child;
  c->GOPPam_->gop_printlevel &= ~kDrvPrintLog;
  // Marks the child as being inside a global run, so that a driver run on it counts as nested: it
  // opens no trace files and leaves the log bit off.
  c->GOPPam_->inGOP = 1;
  if (r.time_limit >= 0) c->SolverPam_->solver_timlmt = run_time_left(r);
  return 0;
}

void run_drop_child(ZQmodel **child) {
  if (*child) ZQdeleteModel(child);
}

namespace {

bool has_nonlinear(const ZQmodel *m) {
  return m->nnonlin_rows > 0 || m->nnlp_obj_nnz > 0 || m->nnlp_nnz > 0 || m->nqc_nnz > 0;
}

bool integer_model(ZQmodel *m) { return ipdata_count_ints(m) > 0 || m->nsets > 0 || m->nsc > 0; }

// A model without nonlinear and quadratic terms: one LP or MIP solve under
// the global limits.
int quick_linear(ZQmodel *m, int *status) {
  const GOPPam &p = *m->GOPPam_;
  const bool logs = p.gop_printlevel > 0 && m->cb_log_dispatch;
  int rc = 0;
  if (!integer_model(m)) {
    if (logs) m->cb_log_dispatch(m, "\nThe problem is LP\n", m->cb_log_data);
    // The old limit has to be read before it is overwritten; it is put back after the solve
    // whether or not the solve failed.
    const double old = run_get_dou(m, ZQ_DPARAM_SOLVER_TIMLMT);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, p.gop_timlim);
    ZQfreeSolutionMemory(m);
    {
      RegionTimer timer(m, kProfSubLp);
      rc = ZQoptimize(m, ZQ_METHOD_FREE, nullptr);
    }
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, old);
    ZQgopdeleteSolution(&m->gopsol);
    if (m->sol) {
      if (int e = ZQgopallocateSolution(m)) return e;
      load_sol2gop(m->sol, m->gopsol, m->nvars);
    }
  } else {
    if (logs) m->cb_log_dispatch(m, "\nThe problem is a MILP\n", m->cb_log_data);
    const double old_t = run_get_dou(m, ZQ_DPARAM_MIP_TIMLIM);
    const int old_b = run_get_int(m, ZQ_IPARAM_MIP_BRANCH_LIMIT);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, p.gop_timlim);
    // The branch limit is a double, and converting one beyond the int range is undefined, so it is
    // capped first: 1e10 becomes 2147483647.
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT,
                           static_cast<int>(std::min(p.gop_branch_limit, 2147483647.0)));
    ZQfreeMIPSolutionMemory(m);
    if (m->cb_gop) m->cb_mip = m->cb_gop, m->cb_mip_data = m->cb_gop_data;
    {
      RegionTimer timer(m, kProfSubMip);
      rc = ZQsolveMIP(m, nullptr);
    }
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, old_t);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, old_b);
    ZQgopdeleteSolution(&m->gopsol);
    if (m->mipsol) {
      if (int e = ZQgopallocateSolution(m)) return e;
      load_mipsol2gop(m->mipsol, m->gopsol, m->nvars);
    }
  }
  // The status is written even when rc reports an error, and a solve that left no block gives
  // "unknown".
  if (status) *status = m->gopsol ? m->gopsol->GOPstatus : ZQ_STATUS_UNKNOWN;
  return rc;
}

// Thread counts forced to 1 for everything below the driver.
constexpr int kThreadParams[] = {ZQ_IPARAM_NUM_THREADS,        ZQ_IPARAM_IPM_NUM_THREADS,
                                 ZQ_IPARAM_SBD_NUM_THREADS,    ZQ_IPARAM_NLP_MSW_NUM_THREADS,
                                 ZQ_IPARAM_MIP_NUM_THREADS,    ZQ_IPARAM_BNP_NUM_THREADS,
                                 ZQ_IPARAM_IIS_NUM_THREADS,    ZQ_IPARAM_STOC_NUM_THREADS,
                                 ZQ_IPARAM_SAMP_NUM_THREADS,   ZQ_IPARAM_GA_NUM_THREADS};
constexpr int kQuietParams[] = {ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_MIP_PREPRINTLEVEL,
                                ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL,
                                ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL};

// Parameters set directly here are not recorded in r.saved, while those passed through the
// override helpers are. A new setting that run_restore_params has to undo must use the helpers.
void apply_overrides(GopRun &r) {
  ZQmodel *m = r.I;
  GOPPam &p = *m->GOPPam_;
  for (int id : kThreadParams) ZQsetModelIntParameter(m, id, 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MULTITHREAD_MODE, 0);
  for (int id : kQuietParams) ZQsetModelIntParameter(m, id, 0);
  // Adding 32 sets that bit because the test has just shown it clear: 5 becomes 37. A value of 0
  // stays 0. gop_build_family may take the 32 off again for some modes, and the value saved here
  // is still the one restored.
  if (r.entry && p.gop_algreformmd != 0 && !(p.gop_algreformmd & 32))
    run_override_int(r, ZQ_IPARAM_GOP_ALGREFORMMD, p.gop_algreformmd + 32);
  run_override_int(r, ZQ_IPARAM_NLP_LINEARZ, 1);
  run_override_int(r, ZQ_IPARAM_NLP_CONIC_REFORM, 0);
  run_override_int(r, ZQ_IPARAM_NLP_QUADCHK, 0);
  const double relint = run_get_dou(m, ZQ_DPARAM_MIP_RELINTTOL);
  double env_relint = relint;
  env_get_dou_param(m->env, ZQ_DPARAM_MIP_RELINTTOL, &env_relint);
  // The tolerance is tightened when the model's value agrees with the environment's within
  // gop_boxtol; a value set apart from it is kept. The min ensures that this never loosens it.
  if (std::fabs(calc_gap(2, relint, env_relint, p.gop_flttol)) <= p.gop_boxtol)
    run_override_dou(r, ZQ_DPARAM_MIP_RELINTTOL, std::min(relint, p.gop_boxtol));
  if (p.gop_heu_mode == 3) {
    run_override_int(r, ZQ_IPARAM_NLP_AUTODERIV, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRELEVEL, 126);
  } else {
    // Overriding the parameter with its current value changes nothing but saves it, which is
    // needed because logical_flags later sets it directly.
    run_override_int(r, ZQ_IPARAM_NLP_AUTODERIV, run_get_int(m, ZQ_IPARAM_NLP_AUTODERIV));
  }
  if (r.entry) {
    run_override_int(r, ZQ_IPARAM_NLP_USE_TARVO_CRASH, 0);
    double env_delta = p.gop_deltatol;
    env_get_dou_param(m->env, ZQ_DPARAM_GOP_DELTATOL, &env_delta);
    if (p.gop_deltatol == env_delta) run_override_dou(r, ZQ_DPARAM_GOP_DELTATOL, 1e-5);
  }
  run_override_dou(r, ZQ_DPARAM_SOLVER_TIMLMT, p.gop_timlim >= 0 ? p.gop_timlim : -1);
  if (run_get_int(m, ZQ_IPARAM_NLP_SOLVER) == ZQ_NMETHOD_MSW_GRG) {
    // Remembered apart from r.saved; operational_settings tests it for a non-negative value to
    // give the operational model the same replacement solver.
    r.saved_nlp_solver = ZQ_NMETHOD_MSW_GRG;
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, ZQ_NMETHOD_CONOPT);
  }
}

// The objective's range over the store's bounds; false when it cannot be had.
bool objective_range(ZQmodel *m, double *lo, double *hi) {
  const VariableTable &v = m->instr->vars;
  if (m->instr->obj.nrows < 1) return false;
  double val = 0;
  return ZQexecuteInstruct(m, 3, 0, 0, 0, 0, 0, v.start.data(), v.lb.data(), v.ub.data(), &val,
                           nullptr, lo, hi) == 0;
}

void open_trace(GopRun &r) {
  if (r.entry && (r.print & kDrvPrintBoxLog)) r.boxlog = run_open_file("gopbox.log");
  // A nested run writes into its caller's files only: it opens none of its own.
  if (!r.entry || !(r.print & kDrvPrintTrace) || (r.print & kDrvPrintBoxLog)) return;
  char seq[16], name[64];
  // The run number keeps the files of different runs apart: run 3 in optimising mode writes
  // gopopt_3.log. The name depends on r.mode, so the mode must be final before this function is
  // called.
  std::snprintf(seq, sizeof seq, "%d", r.seq);
  const int core = r.I->GOPPam_->gop_corelevel;
  const char *form = r.mode == kModeOptimise        ? "gopopt_%s.log"
                     : r.mode == kModeUnbounded1     ? (core & 2 ? "gopubn0_%s.log" : "gopubn1_%s.log")
                     : r.mode == kModeReducedBound  ? "gopred_%s.log"
                                                    : "gopeqn_%s.log";
  std::snprintf(name, sizeof name, form, seq);
  r.trace_name = name;
  r.trace = run_open_file(name);
  if (r.trace)
    std::fprintf(r.trace, "run %d entry %d mode %d/%d lp %d threads %d\n", r.seq, r.entry ? 1 : 0,
                 r.mode, r.opt_param, r.I->GOPPam_->gop_lpsopt, r.nthreads);
}

// Mode, trace file, objective limits and the global block.
int mode_and_blocks(GopRun &r) {
  ZQmodel *m = r.I;
  GOPPam &p = *m->GOPPam_;
  // Equation mode needs a range that is both narrow and close to zero. With a gop_boxtol below 5,
  // a constant objective of 5 fails the size test and the mode stays as it was. If equation mode
  // was asked for but not confirmed, the floor drops to minus infinity.
  if (r.mode != kModeUnbounded1) {
    double lo = 0, hi = 0;
    if (objective_range(m, &lo, &hi) && calc_gap(2, hi, lo, p.gop_flttol) <= p.gop_flttol &&
        std::max(std::fabs(lo), std::fabs(hi)) <= p.gop_boxtol)
      r.mode = kModeEquations, r.floor = 0;
    else if (r.mode == kModeEquations)
      r.floor = -kInf;
  }
  open_trace(r);
  r.sign = m->instr->obj.nrows > 0 && m->instr->obj.type[0] == 'G' ? -1 : 1;
  // beats_threshold asks for an objective above the threshold when the sign is -1, so an unset
  // minus infinity would be beaten by any finite point and end the run early. Plus infinity cannot
  // be beaten.
  if (r.sign == -1 && p.gop_obj_threshold <= -kInf) p.gop_obj_threshold = kInf;
  if (m->objsense != ZQ_MAX) {
    r.inc = std::min(r.inc, p.gop_upper_limit), r.gceil = r.inc;
    r.floor = std::max(r.floor, p.gop_lower_limit);
  } else {
    // For maximisation the limits swap roles and change sign: limits of 10 and 50 give an
    // incumbent cutoff of -10 and a floor of -50.
    r.inc = std::min(r.inc, -p.gop_lower_limit), r.gceil = r.inc;
    r.floor = std::max(r.floor, -p.gop_upper_limit);
  }
  if (!m->gopsol) {
    if (int rc = ZQgopallocateSolution(m)) return rc;
    m->gopsol->gop_obj = r.sign * r.inc, m->gopsol->gop_bestbound = r.sign * r.floor;
    m->gopsol->GOPstatus = ZQ_STATUS_UNKNOWN;
    m->gopsol->first_time = kInf;
  }
  ZQgopsol *g = m->gopsol;
  // Reallocated when missing or too short for this run's threads; calloc starts the loads at zero,
  // and gop_threads is raised after the allocation has succeeded.
  if (!g->thread_load || g->gop_threads < r.nthreads) {
    std::free(g->thread_load);
    g->thread_load = static_cast<double *>(std::calloc(r.nthreads, sizeof(double)));
    if (!g->thread_load) return ZQERR_OUT_OF_MEMORY;
    g->gop_threads = r.nthreads;
  }
  r.om_feas = gop_status_good(g->GOPstatus) && g->gop_x;
  if (r.om_feas) r.inc = r.gceil = std::min(r.inc, r.sign * g->gop_obj);
  // A stored bound can raise the floor but not past the incumbent: with an incumbent of 10 and a
  // stored bound of 12, the stored bound counts as 10.
  r.floor = std::max(r.floor, std::min(r.sign * g->gop_bestbound, r.inc));
  if (!r.om_feas) r.floor = std::max(r.floor, -kInf);
  // A nested run takes its iteration counts from the parent model's block when there is one,
  // otherwise from its own.
  const ZQgopsol *top = r.entry ? g : (m->parent && m->parent->gopsol ? m->parent->gopsol : g);
  r.lp_count = g->lp_count, r.nlp_count = g->nlp_count, r.mip_count = g->mip_count;
  r.sim = top->sim_iter, r.ipm = top->bar_iter, r.nlpit = top->nlp_iter;
  r.branches = g->mip_branch;
  return 0;
}

void start_messages(GopRun &r) {
  run_say(r, "\nStarting global optimization ...\n");
  run_say(r, "\nNumber of Threads: %d\n", r.nthreads);
  if (const instr_load_state *ls = r.I->instr_load; ls && ls->nlfunc_count > 0) {
    run_say(r, "\nNumber of nonlinear functions/operators:  %d\n", ls->nlfunc_count);
    std::string line;
    for (int k = 0; k < ls->nlfunc_count; ++k) {
      fnc_printout(line, ls->nlfunc_list[k]);
      // A line is sent after five names or at the end of the list, so seven functions give lines
      // of five and two.
      if (k % 5 == 4 || k + 1 == ls->nlfunc_count) {
        run_say(r, "%s\n", line.c_str());
        line.clear();
      }
    }
  }
  run_say(r, "\nStarting GOP presolve ...\n");
}

// Entry steps 1 and 3 to 6; *done with the quick paths' answer in *rc.
int enter(GopRun &r) {
  ZQmodel *m = r.I;
  GOPPam &p = *m->GOPPam_;
  r.entry = p.inGOP == 0;
  r.print = p.gop_printlevel;
  if (r.entry) {
    // The work bounds are filled by the outermost run alone. reduced_bound copies them into the
    // model's bounds after its nested run, so a nested run must not reset them here.
    Instruction &st = *m->instr;
    st.work_lb.assign(st.vars.lb.begin(), st.vars.lb.begin() + st.vars.count);
    st.work_ub.assign(st.vars.ub.begin(), st.vars.ub.begin() + st.vars.count);
    reset_sol_counts(m);
    if (r.print > 0) r.print |= kDrvPrintLog;
  }
  p.inGOP = 1;
  r.seq = ++p.gop_internal_32;
  // The thread count has to be read before apply_overrides forces ZQ_IPARAM_NUM_THREADS to 1. With
  // both counts then at 1, a nested run on this model works with one thread.
  r.nthreads = p.gop_num_threads >= 2 ? p.gop_num_threads
                                      : std::max(1, run_get_int(m, ZQ_IPARAM_NUM_THREADS));
  ZQsetModelIntParameter(m, ZQ_IPARAM_GOP_NUM_THREADS, 1);
  r.opt_param = p.gop_opt_mode;
  // r.mode folds the second unboundedness mode into the first and drops the sign, while
  // r.opt_param keeps the value as given for later tests.
  r.mode = std::abs(p.gop_opt_mode);
  if (p.gop_opt_mode == kModeUnbounded2) r.mode = kModeUnbounded1;
  r.integer = integer_model(m);
  apply_overrides(r);
  r.t0 = lt_get_cputime();
  r.time_limit = p.gop_timlim >= 0 ? p.gop_timlim : -1;
  return 0;
}

// The order matters: mode_and_blocks provides the solution block that the pre-search reads, and
// the box search needs the models built by gop_build_family. A zero return with done set means the
// outcome is already settled.
int run_phases(GopRun &r) {
  if (int rc = mode_and_blocks(r)) return rc;
  start_messages(r);
  bool done = false;
  if (int rc = gop_presearch(r, &done)) return rc;
  if (done) return 0;
  if (int rc = gop_build_family(r)) return rc;
  if (int rc = gop_presolve(r, &done)) return rc;
  if (done) return 0;
  return gop_box_search(r);
}

int solve_main(ZQmodel *model, int *status) {
  if (!has_nonlinear(model)) return quick_linear(model, status);
  if (!model->instr || !model->has_instructions) {
    if (int rc = ZQloadData2Inst(model)) return model_fail(model, rc);
    if (!model->instr) return model_fail(model, ZQERR_INSTRUCT_NOT_LOADED);
  }
  GopRun r;
  r.I = model, r.status = status;
  enter(r);
  int rc = 0;
  // Running out of memory in a phase becomes an error code here, so control still reaches
  // gop_driver_exit.
  try {
    rc = run_phases(r);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return gop_driver_exit(r, rc);
}

}  // namespace

// Also called by nested_run on the same model while an outer run is active; inGOP, set by then, is
// what tells the two apart. The outer catch covers allocations made outside the phases.
int ZQsolveGOP_main(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return solve_main(model, status);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
