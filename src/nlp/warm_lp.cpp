// Linear programs on a nonlinear model, as the successive-LP warm start
// solves them: the model's nonlinear elements hold partials at a point (or
// cleaned values), the solve goes through the ordinary optimize entry with
// the nonlinear model taken as the LP its coefficients describe, and every
// setting changed for it is put back. Penalty columns make nonlinear rows
// elastic while the warm start runs; bounds and right-hand sides are
// changed for one solve and restored by the caller.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/model_access.h"
#include "nlp/nlp.h"
#include "nlp/warm.h"
#include "tarvo.h"

namespace {

constexpr double kTinyElement = 1e-10;    // elements below this are cleaned to 0
constexpr double kTinyStep = 1e-6;        // ... in mode 1 when |x a| is below this too
constexpr double kHugeElement = 1e11;     // elements and costs are capped here
constexpr double kClampHuge = 1e16;       // bounds beyond this become infinite when clamped
constexpr double kInfinite = 1e30;
constexpr int kMethodBarrier = 3;
constexpr int kMipPrelevel = 126;
constexpr double kRetryTolScale = 1e5;
constexpr int kStNearOptimal = 7, kStFeasible = 5, kStLoaded = 14;
constexpr int kStInfeasible = 3, kStUnbounded = 4, kStInfOrUnbounded = 6;
constexpr int kCrashSecondMode = 2;

double cap(double v) { return std::fabs(v) > kHugeElement ? std::copysign(kHugeElement, v) : v; }

// Every nonlinear element of the model's own columns (the first n - k).
template <class F>
void for_each_nl_element(ZQmodel *m, int k, F f) {
  // nlp_pos counts from the start of its column, so acol_beg[j] is added to reach the entry in
  // acoef. A model without these arrays has no nonlinear elements to visit.
  if (!m->nlp_beg || !m->nlp_len || !m->nlp_pos) return;
  for (int j = 0; j < m->nvars - k; ++j)
    for (int q = 0; q < m->nlp_len[j]; ++q) f(j, m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + q]);
}

// Only costs of columns in the nonlinear objective are capped; penalty columns keep theirs, since
// a weight must not be altered here.
bool cap_objective(ZQmodel *m, int k) {
  bool changed = false;
  for (int p = 0; m->nlp_obj_col && p < m->nnlp_obj_nnz; ++p) {
    const int j = m->nlp_obj_col[p];
    if (j >= m->nvars - k) continue;
    const double c = cap(m->cost[j]);
    changed = changed || c != m->cost[j];
    m->cost[j] = c;
  }
  return changed;
}

void prepare_coefficients(ZQmodel *m, int mode, int k, const double *x, int *cols,
                          double *partials, int int_size, int dou_size) {
  if (!m->cb_fde || mode == 0) return;
  bool changed = false;
  // When x is missing or the work arrays are too short, the linearisation is skipped and the
  // elements already in the model are cleaned as they are.
  if (mode == 1 && x && int_size >= m->nvars && dou_size >= m->nvars + m->ncons) {
    int errors = 0;
    ZQupdateNLPelements(m, x, nullptr, &errors, partials, cols, nullptr, nullptr);
  }
  for_each_nl_element(m, k, [&](int j, int e) {
    double a = m->acoef[e];
    // In mode 1 a tiny partial survives if the variable is large: 1e-11 at x = 1e6 contributes
    // 1e-5 and is kept, while at x = 100 it contributes 1e-9 and becomes 0.
    const bool tiny = std::fabs(a) < kTinyElement &&
                      (mode == -1 || !x || std::fabs(x[j] * a) < kTinyStep);
    a = tiny ? 0.0 : cap(a);
    changed = changed || a != m->acoef[e];
    m->acoef[e] = a;
  });
  changed = cap_objective(m, k) || changed;
  if (changed) ZQfreeLPSolverMemory(m);
}

// The settings one linear solve changes, read at entry and put back.
struct SavedSettings {
  double timlmt = -1, cutoff = 0, feastol = 0, opttol = 0;  // timlmt: the one in force
  int cutoff_ok = 1, use_cutoff = 0, lp_print = 0, iusol = 0;
  void read(ZQmodel *m) {
    timlmt = run_solver_timlmt(m);
    model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &lp_print);
    // Reading the cutoff can fail; cutoff_ok records that, so restore_settings() does not write
    // back a value that was never read.
    cutoff_ok = model_get_dou_param(m, ZQ_DPARAM_SOLVER_CUTOFFVAL, &cutoff) == 0;
    model_get_int_param(m, ZQ_IPARAM_SOLVER_USECUTOFFVAL, &use_cutoff);
    model_get_dou_param(m, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
    model_get_dou_param(m, ZQ_DPARAM_SOLVER_OPTTOL, &opttol);
    model_get_int_param(m, ZQ_IPARAM_SOLVER_IUSOL, &iusol);
  }
};

// One call of the optimize entry within the remaining time. Its time limit
// and, inside a MIP solve, its presolve level are handed to the call; the
// model's parameters stay as they are.
int solve_once(ZQmodel *m, const SavedSettings &s, int method) {
  const bool in_mip = m->SplexPam_ && m->SplexPam_->inMIP;
  lp_run_settings once;
  if (in_mip) once.lp_prelevel = kMipPrelevel;
  // The start stamp is kept and put back after the solve, so the time used by several solves is
  // measured from the same start.
  const lt_time stamp = m->sol ? m->sol->solve_time : lt_time{};
  int rc = 0;
  bool solved = true;
  if (s.timlmt >= 0) {
    const lt_time now = lt_get_realtime();
    // A negative limit means none. With a limit of 100 seconds and 30 already used, the call gets
    // 70; with nothing left it returns ZQERR_TIME_LIMIT without solving.
    const double left = s.timlmt - (m->sol ? lt_get_dsec(lt_diff_time(&now, &stamp)) : 0.0);
    if (left <= 0) rc = ZQERR_TIME_LIMIT, solved = false;
    else once.solver_timlmt = left;
  }
  if (solved) {
    // The settings hold as long as this object lives, so it must stay in the same block as the
    // optimize call.
    const run_settings_scope scope(m, once);
    int st = 0;
    rc = ZQoptimize(m, method, &st);
    if (m->sol) m->sol->solve_time = stamp;
  }
  return rc;
}

int read_status(ZQmodel *m) {
  int st = kStLoaded;
  model_get_info(m, ZQ_IINFO_MODEL_STATUS, &st);
  return st == kStNearOptimal ? kStFeasible : st;
}

// The second barrier solve with looser tolerances of the second crash mode.
int retry_loose(ZQmodel *m, const SavedSettings &s, int method, int *status) {
  // Tolerances are loosened only for a status of infeasible or unbounded; the undecided status 6
  // is solved again at the same ones. With the factor 1e5, a feasibility tolerance of 1e-8 becomes
  // 1e-3.
  const bool loosen = *status == kStInfeasible || *status == kStUnbounded;
  if (loosen) {
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, m->NLPPam_->nlp_feastol * kRetryTolScale);
    ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_OPTTOL, s.opttol * kRetryTolScale);
  }
  ZQfreeSolverMemory(m);
  const int rc = solve_once(m, s, method);
  // This returns to the tolerance TLPoptimize() set for its solve; the caller's own value comes
  // back later in restore_settings(). The optimality tolerance is fully restored here, which is
  // why restore_settings() does not mention it.
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, m->NLPPam_->nlp_feastol);
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_OPTTOL, s.opttol);
  *status = read_status(m);
  return rc;
}

void restore_settings(ZQmodel *m, const SavedSettings &s) {
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVE_AS_LP, 0);
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, s.feastol);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_IUSOL, s.iusol);
  if (s.cutoff_ok) ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_CUTOFFVAL, s.cutoff);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_USECUTOFFVAL, s.use_cutoff);
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, s.lp_print);
}

// The sign of W is ignored and follows the objective instead: a weight of 256 costs 256 when
// minimising and -256 when maximising, so using a penalty column makes the objective worse in both
// cases.
double penalty_cost(const ZQmodel *m, double W) {
  return std::fabs(W) * (m->objsense == ZQ_MAX ? -1.0 : 1.0);
}

// The penalty coefficient a row gets without slacks (+1 first for 'E').
void penalties_of(char t, const double *slack, std::vector<double> &coefs) {
  // The columns are nonnegative, so the coefficient fixes the direction: -1 lowers the activity of
  // an 'L' row, +1 raises that of a 'G' row, and an 'E' row needs both. Other row types get none.
  coefs.clear();
  if (!slack) {
    if (t == 'E') coefs = {1.0, -1.0};
    else if (t == 'L') coefs = {-1.0};
    else if (t == 'G') coefs = {1.0};
    return;
  }
  // A negative slack means the activity is too high and a positive one too low, so only the column
  // that works against the violation is added. A slack of 0 adds nothing.
  const double s = *slack;
  if (t == 'E' && s < 0) coefs = {-1.0};
  else if (t == 'E' && s > 0) coefs = {1.0};
  else if (t == 'L' && s < 0) coefs = {-1.0};
  else if (t == 'G' && s > 0) coefs = {1.0};
}

bool row_is_nonlinear(const ZQmodel *m, int i) { return m->nlp_rowcnt && m->nlp_rowcnt[i] > 0; }

}  // namespace

int ZQsetNLPelementsOne(ZQmodel *m) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  // Models with quadratic constraint entries are left unchanged and still return success.
  if (m->nqc_nnz > 0) return 0;
  for_each_nl_element(m, 0, [&](int, int e) { m->acoef[e] = 1.0; });
  ZQfreeLPSolverMemory(m);
  return 0;
}

// Every setting is read before the first change, and no early return lies between the changes and
// restore_settings(), so the caller's settings come back after a failed solve as well. The
// solution of the linear program stays in m->sol for the caller.
int TLPoptimize(ZQmodel *m, int *status, int mode, int k, const double *x, int *cols,
                double *partials, int int_size, int dou_size, int zero_obj) {
  *status = kStLoaded;
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  // Barrier and simplex iterations of this solve are added to the earlier counts further down,
  // whereas the nonlinear count is simply set back.
  const double iters[3] = {m->sol->bar_iter, m->sol->sim_iter, m->sol->nlp_iter};
  const int last_error = m->err_optim;
  SavedSettings s;
  s.read(m);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 0);
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_FEASTOL, m->NLPPam_->nlp_feastol);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVE_AS_LP, 1);
  prepare_coefficients(m, mode, k, x, cols, partials, int_size, dou_size);
  const int own = m->nvars - k;
  std::vector<double> saved_cost;
  // Only the own columns lose their cost. The penalty columns keep theirs, so the solve looks for
  // the least weighted violation of the elastic rows.
  if (zero_obj) {
    saved_cost.assign(m->cost, m->cost + own);
    std::fill(m->cost, m->cost + own, 0.0);
    ZQfreeLPSolverMemory(m);
  }
  const int method = m->NLPPam_->nlp_subsolver ? m->NLPPam_->nlp_subsolver : kMethodBarrier;
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_IUSOL, method == kMethodBarrier ? 0 : 1);
  if (method == kMethodBarrier) ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_IPMSOL, 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_RESTART, 1);
  int rc = solve_once(m, s, method);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_RESTART, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_IPMSOL, 0);
  if (zero_obj) std::copy(saved_cost.begin(), saved_cost.end(), m->cost);
  // Solver memory built from the zeroed costs or the changed settings must not be reused by a
  // later solve.
  ZQfreeLPSolverMemory(m);
  // Numeric instability and too small a step are not treated as errors, as the solve may still
  // have left a status; that status decides what happens next. Other errors leave *status at
  // kStLoaded.
  if (rc == 0 || rc == ZQERR_NUMERIC_INSTABILITY || rc == ZQERR_STEP_TOO_SMALL) {
    rc = 0;
    *status = read_status(m);
    if (method == kMethodBarrier && m->NLPPam_->nlp_use_tarvo_crash == kCrashSecondMode &&
        (*status == kStInfeasible || *status == kStUnbounded || *status == kStInfOrUnbounded))
      rc = retry_loose(m, s, method, status);
  }
  restore_settings(m, s);
  if (m->sol) {
    m->sol->bar_iter += iters[0], m->sol->sim_iter += iters[1];
    m->sol->nlp_iter = iters[2];
  }
  ZQfreePresolvMemory(m);
  // An error of this inner solve must not show up as the model's own last error.
  m->err_optim = last_error;
  return rc;
}

int add_penalties_prob(ZQmodel *m, int *k, int flags, const double *slacks, double W) {
  *k = 0;
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->ncons <= 0) return 0;
  std::vector<int> beg{0}, rows, len;
  std::vector<double> coef, cost, c;
  for (int i = 0; i < m->ncons; ++i) {
    // Without bit 1 the linear rows stay rigid and only nonlinear rows become elastic.
    if (!(flags & 1) && !row_is_nonlinear(m, i)) continue;
    penalties_of(m->contype[i], slacks ? &slacks[i] : nullptr, c);
    for (double a : c) {
      rows.push_back(i), coef.push_back(a), len.push_back(1), cost.push_back(penalty_cost(m, W));
      beg.push_back(static_cast<int>(rows.size()));
    }
  }
  const int added = static_cast<int>(rows.size());
  if (added == 0) return 0;
  std::vector<double> lb(static_cast<size_t>(added), 0.0),
      ub(static_cast<size_t>(added), kInfinite);
  std::string types(static_cast<size_t>(added), 'C');
  // The nonlinear row matrix and the MIP solution are set aside while columns are added and put
  // back afterwards, so the call finds null pointers in their place. The pointers return on
  // failure too.
  lmat *rowmat = m->nlp_rowmat;
  ZQmipsol *mipsol = m->mipsol;
  m->nlp_rowmat = nullptr, m->mipsol = nullptr;
  const int rc = ZQaddVariables(m, added, m->vartype ? types.c_str() : nullptr, nullptr,
                                beg.data(), len.data(), coef.data(), rows.data(), cost.data(),
                                lb.data(), ub.data());
  m->nlp_rowmat = rowmat, m->mipsol = mipsol;
  // *k stays 0 unless the columns were added, so a later modify_penalties() or delete_penalties()
  // with it does nothing.
  if (!rc) *k = added;
  return rc;
}

// Finds the penalty columns by position alone, as the last k, so no other column may be appended
// while they are in the model.
int modify_penalties(ZQmodel *m, int k, double W) {
  if (k <= 0) return 0;
  std::vector<int> cols(static_cast<size_t>(k));
  std::vector<double> cost(static_cast<size_t>(k), penalty_cost(m, W));
  for (int t = 0; t < k; ++t) cols[t] = m->nvars - k + t;
  return ZQmodifyObjective(m, k, cols.data(), cost.data());
}

int delete_penalties(ZQmodel *m, int k) {
  if (k <= 0) return 0;
  // The columns go even when the index list cannot be had: they are the
  // last k, deleted one at a time from the end.
  std::vector<int> cols;
  bool listed = true;
  try {
    cols.resize(static_cast<size_t>(k));
  } catch (const std::bad_alloc &) {
    listed = false;
  }
  double *start = m->var_start;
  lmat *rowmat = m->nlp_rowmat;
  ZQmipsol *mipsol = m->mipsol;
  m->var_start = nullptr, m->nlp_rowmat = nullptr, m->mipsol = nullptr;
  int rc = 0;
  if (listed) {
    for (int t = 0; t < k; ++t) cols[t] = m->nvars - k + t;
    rc = ZQdeleteVariables(m, k, cols.data());
  } else {
    // nvars shrinks with each deletion, so the last index is read anew every time. The first error
    // ends the loop.
    for (int t = 0; t < k && !rc; ++t) {
      int last = m->nvars - 1;
      rc = ZQdeleteVariables(m, 1, &last);
    }
  }
  m->var_start = start, m->nlp_rowmat = rowmat, m->mipsol = mipsol;
  return rc;
}

// Only bounds that differ are written. With clamp, lower bounds below -1e16 become -1e30 and
// others are held at -1e11 or above, so -1e20 turns into -1e30 and -1e12 into -1e11. The extra
// test on the model's bound makes oversized ones pass through the clamp even when they are equal.
// Upper bounds mirror this.
int modify_bounds(ZQmodel *m, const double *lower, const double *upper, int clamp) {
  for (int e = 0; e < m->nvars; ++e) {
    if (lower[e] != m->lb[e] || (clamp && m->lb[e] < -kHugeElement)) {
      double v = lower[e];
      if (clamp) v = v < -kClampHuge ? -kInfinite : std::max(v, -kHugeElement);
      if (int rc = ZQmodifyLowerBounds(m, 1, &e, &v)) return rc;
    }
    if (upper[e] != m->ub[e] || (clamp && m->ub[e] > kHugeElement)) {
      double v = upper[e];
      if (clamp) v = v > kClampHuge ? kInfinite : std::min(v, kHugeElement);
      if (int rc = ZQmodifyUpperBounds(m, 1, &e, &v)) return rc;
    }
  }
  return 0;
}

// Subtracts d from the right-hand side of linear 'L' and 'G' rows, which tightens an 'L' row and
// loosens a 'G' row. Calling it again with -d adds the amount back. 'E' rows and nonlinear rows
// stay as they are.
int perturb_rhs(ZQmodel *m, double d) {
  for (int i = 0; i < m->ncons; ++i) {
    const char t = m->contype[i];
    if (row_is_nonlinear(m, i) || (t != 'L' && t != 'G')) continue;
    const double b = m->rhs[i] - d;
    if (int rc = ZQmodifyRHS(m, 1, &i, &b)) return rc;
  }
  return 0;
}

void set_old_solstatus(int model_status, int error, int *status) {
  // An error outranks the model status, which is looked at only when the error is 0.
  switch (error) {
    case 0: break;
    case ZQERR_NUMERIC_INSTABILITY:
    case ZQERR_STEP_TOO_SMALL: *status = WARM_NOT_OPTIMAL; return;
    case ZQERR_ITER_LIMIT: *status = WARM_ITER_LIMIT; return;
    case ZQERR_OUT_OF_MEMORY: *status = WARM_MEMORY; return;
    case ZQERR_USER_INTERRUPT: *status = WARM_INTERRUPT; return;
    case ZQERR_TIME_LIMIT: *status = WARM_TIME_LIMIT; return;
    default: *status = WARM_FAILED; return;
  }
  switch (model_status) {
    // TLPoptimize() reports 7 as 5, so a near-optimal result from there lands in the next case as
    // WARM_NOT_OPTIMAL.
    case 1: case 2: case 7: *status = WARM_USABLE; break;
    case 5: case 12: case 14: *status = WARM_NOT_OPTIMAL; break;
    case 4: *status = WARM_UNBOUNDED; break;
    case 3: case 6: case 10: *status = WARM_INFEASIBLE; break;
    default: *status = WARM_FAILED; break;
  }
}
