// Min/max bound tightening of a box: every selected variable is maximised
// and then minimised over the box's linear relaxation, and the optimal values
// become its new bounds in the model and the box. Integer variables go first,
// warm starts carry from one sub-solve to the next, and variables already at
// a bound in a known feasible point are not solved for. A sub-solve that gives
// no trustworthy point leaves the bound as it was; a new bound is moved out by
// the feasibility tolerance, so a point the LP solver's tolerances hide is
// never cut off. The box is marked for another round when it shrank enough.
#include <cmath>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "global/process/box_process.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

// Parameters saved on entry and restored on every exit.
struct SavedParams {
  // Needed again by the destructor, which writes the saved values back to this same model.
  ZQmodel *m;
  int scale = 0, restart = 0, itr = 0, tim = 0;
  double feas = 1e-6, opt = 1e-7;
  explicit SavedParams(ZQmodel *model) : m(model) {
    model_get_int_param(m, ZQ_IPARAM_LP_SCALE, &scale);
    model_get_int_param(m, ZQ_IPARAM_SOLVER_RESTART, &restart);
    model_get_int_param(m, ZQ_IPARAM_LP_ITRLMT, &itr);
    model_get_int_param(m, ZQ_IPARAM_SOLVER_TIMLMT, &tim);
    model_get_dou_param(m, ZQ_DPARAM_SOLVER_FEASTOL, &feas);
    model_get_dou_param(m, ZQ_DPARAM_SOLVER_OPTTOL, &opt);
  }
  ~SavedParams() {
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_SCALE, scale);
    ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_RESTART, restart);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_ITRLMT, itr);
    ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_TIMLMT, tim);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, feas);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_OPTTOL, opt);
  }
  // A copy would run the destructor a second time and write the saved values back at the wrong
  // moment.
  SavedParams(const SavedParams &) = delete;
  SavedParams &operator=(const SavedParams &) = delete;
};

// State shared by the sub-solves of one call. r is how close to a bound a point must be to count
// as on it, w the gap below which a variable is left alone, f the tolerance handed to calc_gap, L
// the LP iteration limit and t the feasibility tolerance. at_lo and at_up mark bounds already
// reached by a trusted point. The struct is filled by position in var_minmax, so the order of the
// fields matters.
struct Run {
  ZQmodel *m;
  Box *box;
  int n;
  const int *nlflag;
  const char *types;
  int niter, rounding, mip, use_ref, ref_flag;
  const double *ref;
  SolveCounts *cnt;
  double r, w, f, L, t, time_left;
  int lp_method;
  lt_time start;
  FILE *trace;
  std::vector<int> at_lo, at_up;
};

// Without a type array the variables all count as continuous.
bool is_cont(const Run &R, int j) { return !R.types || R.types[j] == 'C'; }

// A point is trusted when it passes the floating-point row test (and the
// interval test when asked for). Changing the objective of a model loaded
// from code detaches the code from it; the rows are then those the solver
// held the point to, and its status and infeasibility measures decide.
bool point_ok(Run &R, int selector) {
  if (!R.m->instr || !R.m->has_instructions) return true;
  int idx = -1;
  double viol = 0;
  if (!FP_feas_sol_test(R.m, selector, &idx, &viol)) return false;
  // Bit 4 of rounding asks for the interval test on top of the row test already passed.
  return !(R.rounding & 4) || IA_feas_sol_test(R.m, selector);
}

bool selected(const Run &R, int j, bool up) {
  // A trusted point already sits on this bound, so optimising towards it could not move it
  // inwards.
  if ((up ? R.at_up : R.at_lo)[j]) return false;
  // Integer variables not flagged in nlflag still qualify in the first rounds (niter below 2) or
  // when ref_flag is 0; continuous ones need the flag.
  if (!(R.nlflag[j] || (!is_cont(R, j) && (R.niter < 2 || R.ref_flag == 0)))) return false;
  const double lo = R.m->lb[j], hi = R.m->ub[j];
  if (std::fabs(calc_gap(2, hi, lo, R.f)) < R.w) return false;
  // sweep_one never moves a bound past the reference point, so a bound with zero gap to it has
  // nowhere to go.
  if (R.use_ref && std::fabs(up ? calc_gap(2, hi, R.ref[j], R.f) : calc_gap(2, R.ref[j], lo, R.f)) == 0)
    return false;
  return true;
}

void add_sol_counts(Run &R) {
  if (const ZQsol *s = R.m->sol) {
    R.cnt->sim += s->sim_iter, R.cnt->ipm += s->bar_iter, R.cnt->nlpit += s->nlp_iter;
    R.cnt->lu_ok += s->nfact_ok, R.cnt->lu_stb += s->nfact_stb, R.cnt->lu_tot += s->nfact;
  }
}

// Puts in a status that neither lp_solve nor mip_solve accepts, so a result left from the previous
// sub-solve cannot pass for a new optimum.
void mark_statuses(ZQmodel *m) {
  if (m->sol) m->sol->model_status = m->sol->primal_status = 12;
  if (m->mipsol) m->mipsol->MIPstatus = 12;
}

// One LP sub-solve of x_j towards `dir` (-1 maximise, +1 minimise). *got is
// set when a trusted optimal point was found; its value is in *v.
int lp_solve(Run &R, int j, int dir, bool *got, double *v) {
  *got = false;
  // The first attempt is repeated from scratch when its infeasibility exceeds 100; the second is
  // accepted up to 1000. With 500, for instance, the first result is thrown away, but the same
  // figure on the retry goes on to point_ok.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ZQsetModelDouParameter(R.m, ZQ_DPARAM_LP_ITRLMT, R.L);
    ZQsetModelIntParameter(R.m, ZQ_IPARAM_SOLVER_TIMLMT, 10);
    // Frees the solver's memory but not the solution, which is dropped just before a retry.
    ZQfreeSolverMemory(R.m);
    mark_statuses(R.m);
    int st = 0;
    R.cnt->lp += 1;
    const int rc = gopsub_zqoptimize(R.m, R.lp_method, &st);
    add_sol_counts(R);
    // An error that mult_slverr_ok does not tolerate ends the whole sweep. A tolerated one returns
    // 0 with *got false, which leaves this bound alone.
    if (rc && !mult_slverr_ok(rc)) return rc;
    const ZQsol *s = R.m->sol;
    if (rc || !s || !(s->model_status == 1 || s->model_status == 2 || s->model_status == 8))
      return 0;
    const double inf = std::fmax(s->pinfeas, s->dinfeas);
    if (attempt == 0 && inf > 100) {
      if (R.trace)
        std::fprintf(R.trace, "\n fff-%d niter=%d i=%d pfeas=%12.8e dfeas=%12.8e\n",
                     dir < 0 ? 0 : 1, R.niter, j, s->pinfeas, s->dinfeas);
      ZQfreeSolutionMemory(R.m);
      ZQfreeSolverMemory(R.m);
      continue;
    }
    if (inf > 1000 || !point_ok(R, 0)) return 0;
    *got = true, *v = s->x[j];
    // The optimum is a feasible point for all variables, not just x_j, so each bound it touches
    // saves a later sub-solve. With box_lb 2 and r 1e-4, a value of 2.00005 marks the lower bound
    // as reached.
    for (int k = 0; k < R.n; ++k) {
      if (s->x[k] <= R.box->box_lb[k] + R.r) R.at_lo[k] = 1;
      if (dir < 0 && s->x[k] >= R.box->box_ub[k] - R.r) R.at_up[k] = 1;
    }
    return 0;
  }
  return 0;
}

// The integer counterpart of lp_solve, with the same contract for *got and the return code. It
// makes a single attempt and does not update at_lo or at_up.
int mip_solve(Run &R, int dir, int j, bool *got, double *v) {
  *got = false;
  ZQsetModelDouParameter(R.m, ZQ_DPARAM_MIP_TIMLIM, 100);
  ZQfreeSolverMemory(R.m);
  mark_statuses(R.m);
  int st = 0;
  R.cnt->mip += 1;
  const int rc = gopsub_zqsolvemip(R.m, &st);
  // Counted before the return code is looked at, so the work of failed solves is included.
  if (const ZQmipsol *ms = R.m->mipsol) {
    R.cnt->sim += ms->sim_iter, R.cnt->ipm += ms->bar_iter, R.cnt->nlpit += ms->nlp_iter;
    R.cnt->branches += ms->branch_count;
    R.cnt->lu_ok += ms->nfact_ok, R.cnt->lu_stb += ms->nfact_stb, R.cnt->lu_tot += ms->nfact;
  }
  if (rc && !mult_slverr_ok(rc)) return rc;
  (void)dir;
  const ZQmipsol *ms = R.m->mipsol;
  if (rc || !ms || !ms->mip_x || !(ms->MIPstatus == 1 || ms->MIPstatus == 8) || !point_ok(R, 1))
    return 0;
  *got = true, *v = ms->mip_x[j];
  return 0;
}

// Sets the objective to `dir` x_j, solves, and moves one bound of x_j.
int sweep_one(Run &R, int j, int dir) {
  const bool up = dir < 0;
  ZQsetModelIntParameter(R.m, ZQ_IPARAM_LP_SCALE, 0);
  double c = dir;
  // Changes one cost and relies on the others being zero, which zero_objective sets up and the
  // reset at the end of this method maintains.
  int rc = ZQmodifyObjective(R.m, 1, &j, &c);
  if (rc) return rc;
  const double lo = R.m->lb[j], hi = R.m->ub[j];
  // The opposite bound limits the objective. For x_j in [2, 10], maximising minimises -x_j, which
  // cannot exceed -2; minimising x_j cannot exceed 10.
  const double bnd = up ? lo : hi;
  if (std::fabs(bnd) < 1e30)
    ZQsetModelDouParameter(R.m, R.mip ? ZQ_DPARAM_MIP_CUTOFFOBJ : ZQ_DPARAM_SOLVER_CUTOFFVAL,
                           up ? -bnd : bnd);
  bool got = false;
  double v = 0;
  rc = R.mip ? mip_solve(R, dir, j, &got, &v) : lp_solve(R, j, dir, &got, &v);
  if (rc) return rc;
  if (got) {
    const bool cont = is_cont(R, j);
    if (cont) {
      // Moves outwards relative to the size of the value, but by at least t. With t = 1e-6, a
      // maximum of 200 becomes 200.0002 and one of 0.5 becomes 0.500001.
      v += (up ? 1 : -1) * R.t * std::fmax(1.0, std::fabs(v));  // solver tolerance
    } else {
      // The tolerance goes in before rounding, or a maximum of 2.9999999 would drop to 2 and cut
      // off 3. With t = 1e-6 it gives 3, and 3.4 also gives 3.
      v = up ? std::floor(v + R.t) : std::ceil(v - R.t);  // the integers the value allows
    }
    // Keeps the reference point inside the new bound whatever the solver returned.
    if (R.use_ref) v = up ? std::fmax(v, R.ref[j]) : std::fmin(v, R.ref[j]);
    // The new bound stays between the old two: a value beyond the opposite bound fixes the
    // variable there, and one outside its own bound changes nothing. For [2, 10] and a maximum of
    // 12, the upper bound remains 10.
    double nb;
    if (up)
      nb = (v < lo || (cont && v <= lo)) ? lo : std::fmin(v, hi);
    else
      nb = (v > hi || (cont && v >= hi)) ? hi : std::fmax(v, lo);
    if (nb != (up ? hi : lo)) {
      // The model is changed first, so a failure leaves the box with its old bound.
      rc = up ? ZQmodifyUpperBounds(R.m, 1, &j, &nb) : ZQmodifyLowerBounds(R.m, 1, &j, &nb);
      if (rc) return rc;
      (up ? R.box->box_ub : R.box->box_lb)[j] = nb;
      if (up && R.m->instr && j < R.m->instr->vars.count) R.m->instr->vars.ub[j] = nb;
      if (R.trace)
        std::fprintf(R.trace, "vmm%d vndx=%d time=%6.2f sim_iter=%d lbn=%12.8e ubn=%12.8e %s\n",
                     __LINE__, j, get_time_used(R.start),
                     R.m->sol ? static_cast<int>(R.m->sol->sim_iter) : -1, R.box->box_lb[j],
                     R.box->box_ub[j], up ? "(*u)" : "(*l)");
    }
  }
  // Leaving here keeps the cost of x_j in the objective; minmax, the caller, restores its saved
  // objective whatever the return code.
  if ((rc = gop_plain_callback_check(R.m, R.start, R.time_left))) return rc;
  if (up) ZQsetModelIntParameter(R.m, ZQ_IPARAM_LP_PRELEVEL, 0);
  c = 0;
  if ((rc = ZQmodifyObjective(R.m, 1, &j, &c))) {
    if (R.trace) std::fprintf(R.trace, "vmm%d *** An error at the end of vmm errorcode=%d ***\n",
                              __LINE__, rc);
    return rc;  // the model's objective is no longer the one the sweep assumes
  }
  return 0;
}

int sweeps(Run &R) {
  for (int pass = 0; pass < 2; ++pass)
    for (int dir : {-1, 1})
      for (int j = 0; j < R.n; ++j) {
        // The test runs just before each solve, so it sees the bounds and the at_lo and at_up
        // marks left by earlier ones.
        if (is_cont(R, j) != (pass == 1) || !selected(R, j, dir < 0)) continue;
        if (int rc = sweep_one(R, j, dir)) return rc;
      }
  return 0;
}

// Mode 1 without integer variables in the store or mode 0: LP sub-solves.
void prepare_mode(Run &R, int mode) {
  if (mode == 1) {
    ZQfreeSolutionMemory(R.m);
    ZQfreeSolverMemory(R.m);
    Instruction *st = R.m->instr;
    // The model's columns become continuous and the sub-solves run as LPs. R.types is the caller's
    // own array and keeps its integers, so sweep_one still rounds their bounds.
    if (st && st->vars.nint > 0) {
      st->vars.nint = 0;
      if (R.m->vartype)
        for (int j = 0; j < R.m->nvars; ++j) R.m->vartype[j] = 'C';
      mode = 0;
    }
  } else if (mode == 0) {
    // A stored LP or MIP point is kept as a start when its row violation is at most t. Without
    // instructions to test it against, it is dropped.
    bool keep = false;
    for (int sel : {0, 1}) {
      const bool have = sel ? (R.m->mipsol && R.m->mipsol->mip_x) : (R.m->sol && R.m->sol->x);
      int idx = -1;
      double viol = 1e30;
      if (have && R.m->instr && R.m->has_instructions && FP_feas_sol_test(R.m, sel, &idx, &viol) && viol <= R.t) keep = true;
    }
    if (!keep) {
      if (R.trace && R.m->sol)
        std::fprintf(R.trace, "\nvmm set restart due to less feas Cm sol: pfeas=%12.8e\n",
                     R.m->sol->pinfeas);
      ZQfreeSolutionMemory(R.m);
      ZQfreeSolverMemory(R.m);
    }
  }
  R.mip = mode != 0;
}

bool has_nonlinear_part(const ZQmodel *m) {
  if (m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0) return true;
  const Instruction *st = m->instr;
  return st && (st->con_part.nl_nnz > 0 || st->obj_part.nl_nnz > 0 || !st->qterms.empty());
}

int zero_objective(ZQmodel *m) {
  std::vector<int> cols(m->nvars);
  std::vector<double> zero(m->nvars, 0.0);
  for (int j = 0; j < m->nvars; ++j) cols[j] = j;
  int rc = m->nvars ? ZQmodifyObjective(m, m->nvars, cols.data(), zero.data()) : 0;
  // With no constant and sense 1, the objective equals plus or minus x_j, so a bound of x_j can
  // serve directly as the cutoff.
  if (!rc) rc = ZQmodifyObjConstant(m, 0);
  if (!rc) rc = ZQsetModelIntParameter(m, ZQ_IPARAM_OBJSENSE, 1);
  return rc;
}

}  // namespace

double minmax_iter_limit(int ncols, int nrows, double own) {
  // For 3000 columns and 5000 rows the limit is 50000; an own limit of 20000 lowers it to 20000,
  // and a negative one is ignored. Without an own limit it is at least 10000.
  double L = 10.0 * std::fmax(1000.0, std::fmax(ncols, nrows));
  if (own >= 0) L = std::fmin(L, own);
  return L;
}

// Returns in *ratio the geometric mean of box width over stored width and, as a side effect,
// copies the box's bounds over the stored ones.
int calc_box_redR(ZQmodel *model, int n, const Box *box, double *ratio) {
  if (!model || !box) return ZQERR_ILLEGAL_NULL_POINTER;
  const double w = model->GOPPam_ ? model->GOPPam_->gop_boxtol : 1e-6;
  Instruction *st = model->instr;
  double P = 1;
  int count = 0;
  for (int j = 0; j < n && j < box->nvars; ++j) {
    double *slb = st && j < st->vars.count ? &st->vars.lb[j] : &model->lb[j];
    double *sub = st && j < st->vars.count ? &st->vars.ub[j] : &model->ub[j];
    const double sw = *sub - *slb, bw = box->box_ub[j] - box->box_lb[j];
    // Narrow variables would divide by a width near zero; they are left out of the mean and keep
    // their stored bounds.
    if (sw < w || bw < w) continue;
    P *= bw / sw;
    *slb = box->box_lb[j], *sub = box->box_ub[j];
    ++count;
  }
  // Stored widths 10 and 4 against box widths 5 and 4 give a product of 0.5 over two variables, so
  // about 0.707. With nothing counted the ratio is 1, meaning no shrinkage.
  if (ratio) *ratio = count ? std::pow(P, 1.0 / count) : 1.0;
  return 0;
}

int var_minmax(ZQmodel *model, Box *box, int *status, int n, const int *nlflag, const char *types,
               int niter, double time_left, int rounding, int mode, SolveCounts *cnt, int use_ref,
               const double *ref, int ref_flag, int trace_flags, FILE *trace) {
  if (!model || !box || !status || !nlflag || !cnt || (use_ref && !ref) || !model->GOPPam_)
    return ZQERR_ILLEGAL_NULL_POINTER;
  // n indexes the arrays of both the model and the box, so neither may be shorter.
  if (n > model->nvars || n > box->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  const GOPPam &g = *model->GOPPam_;
  const bool on = trace && (trace_flags & 0x4000) && !(trace_flags & 0x10000);
  Run R{model, box, n, nlflag, types, niter, rounding, 0, use_ref, ref_flag, ref, cnt,
        g.gop_relopttol, g.gop_boxtol, g.gop_flttol, 0, 1e-6, time_left, g.gop_lpsopt,
        lt_get_cputime(), on ? trace : nullptr, {}, {}};
  if (R.trace && time_left > -1) std::fprintf(R.trace, "total time left = %f\n", time_left);
  double own = -1;
  model_get_dou_param(model, ZQ_DPARAM_LP_ITRLMT, &own);
  R.L = minmax_iter_limit(model->nvars, model->ncons, own);
  *status = 0;
  // The sub-solves need a linear model; otherwise the call succeeds with the box untouched.
  if (has_nonlinear_part(model)) return 0;
  // Has to be known before prepare_mode, which compares row violations with it.
  if (model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &R.t)) R.t = 1e-6;
  int rc = 0;
  try {
    R.at_lo.assign(n, 0);
    R.at_up.assign(n, 0);
    prepare_mode(R, mode);
    // Must come before the parameter changes below. Its destructor also runs on the early returns
    // and before the handler for a failed allocation.
    SavedParams saved(model);
    ZQsetModelDouParameter(model, ZQ_DPARAM_LP_ITRLMT, R.L);
    ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_TIMLMT, 10);
    ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_OPTTOL, R.f);
    // For large models the ratio of rows to columns can override the LP method: 3000 rows and 2000
    // columns give 1.5 and turn method 2 into 1, while 800 rows give 0.4 and turn 1 into 2.
    if (model->nvars >= 2000 || model->ncons >= 2000) {
      const double q = static_cast<double>(model->ncons) / std::max(model->nvars, 1);
      if (q > 1.2 && R.lp_method == 2) R.lp_method = 1;
      if (q < 0.5 && R.lp_method == 1) R.lp_method = 2;
    }
    if ((rc = zero_objective(model))) return rc;
    if (const ZQsol *s = model->sol; s && s->x)
      for (int j = 0; j < n; ++j) {
        if (s->x[j] <= box->box_lb[j] + R.r) R.at_lo[j] = 1;
        if (s->x[j] >= box->box_ub[j] - R.r) R.at_up[j] = 1;
      }
    // On an error the bounds already moved stay in the model and the box, but box_flag is not
    // updated.
    if ((rc = sweeps(R))) return rc;
    set_point_in_box(box);
    double ratio = 1;
    calc_box_redR(model, n, box, &ratio);
    // Changes bit 0 alone. In mode 2, minmax reads this bit to decide whether another round is
    // worth running.
    box->box_flag[0] = ratio < 0.95 ? (box->box_flag[0] | 1) : (box->box_flag[0] & ~1);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (R.trace)
    std::fprintf(R.trace, "vmm%d end of var_minmax errorcode=%d CPUtime=%6.2f\n", __LINE__, rc,
                 get_time_used(R.start));
  return rc;
}
