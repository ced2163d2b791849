// The successive-LP iteration of the warm start: points are measured by an
// exact-penalty merit (weighted summed violation plus the signed
// objective; a point where a function fails gets the merit B), repaired by
// single-column moves, and linear programs linearised at the point are
// solved over boxes inside the column bounds that widen from stage to
// stage. A linear program acts through its status, the stage decisions and
// the penalty-weight update; the point itself changes only by the shifts,
// pushes and repairs, and the caller places it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_tighten.h"
#include "model/model_access.h"
#include "nlp/warm.h"
#include "tarvo.h"

namespace {

constexpr double kLinearDoubled = 1e-5;   // linear violations above this count twice
constexpr double kSmallInf = 0.01;
constexpr int kRepairPasses = 4;
constexpr double kBigMerit = 1e7, kHugeMerit = 1e10;
constexpr double kFreeBox = 1e16;
constexpr double kFreeLo = 1.567, kFreeHi = 234.56;
// With these values d0 runs 0.25, 2.5e-3, 2.5e-5, 2.5e-7, 2.5e-9 and then 2.5e-11, which is below
// kDeltaEnd, so the stage over the full bounds is the sixth one at the latest.
constexpr double kDeltaStart = 0.25, kDeltaShrink = 100.0, kDeltaEnd = 1e-10;
constexpr int kInteriorStages = 6;
constexpr double kWeightDoubleAt = 1000.0;
constexpr double kTinyX = 1e-10, kTinyXReplace = 0.001;
constexpr int kTightenRounds = 10;
constexpr double kFiniteRange = 1e28;       // bounds inside this are finite for the shifts
constexpr double kShiftBase = 1.2345678, kShiftSlope = 0.012345;        // with rows
constexpr double kShiftBaseNoRows = 3.45678, kShiftSlopeNoRows = 1.2345;  // without rows
constexpr double kMaxShiftBase = 10.0;
constexpr double kCostForWeight = 1e4;     // larger costs set the penalty weight
constexpr double kZeroCost = 1e-8;
constexpr double kWideStep = 0.45, kWideStepBase = 10.23;  // columns without entries
constexpr double kFailStep = 0.1;          // step after an evaluation failure
constexpr int kLpOptimal = 1, kLpBasicOptimal = 2, kLpNearOptimal = 7, kLpLoaded = 14;
constexpr double kStallInf = 0.2, kStallChange = 10.0, kStallCap = 1e6;
constexpr int kStallPass = 2, kStallZeroPass = 4, kStallTakePass = 5;
constexpr double kTightenTolFloor = 1e-8;

// The penalty columns sit at the end of the model, so the model's own columns are the first nvars
// - k. Loops over points stop there when the penalty columns must not count.
int own_cols(const WarmCtx &c) { return c.model->nvars - c.k; }

bool nonlinear_row(const ZQmodel *m, int i) { return m->nlp_rowcnt && m->nlp_rowcnt[i] > 0; }

// v is activity minus right-hand side. An activity of 5 against a right-hand side of 3 gives v =
// 2: a violation of 2 for 'E' and 'L', and 0 for the fall-through case, which is treated as a 'G'
// row.
double violation(char t, double v) {
  if (t == 'E') return std::fabs(v);
  if (t == 'L') return std::max(v, 0.0);
  if (t == 'N') return 0.0;
  return std::max(-v, 0.0);
}

// One function (base 1: 0 the objective, row i as i + 1).
bool eval1(ZQmodel *m, int fn, const double *x, int *newpt, double *v) {
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  if (!fde) return false;
  int nfail = 0;
  *v = 0.0;
  // *newpt is 1 for the first call at a point and is cleared after it, so the calls for the
  // remaining functions tell the callback that x has not changed.
  fde(m, m->cb_fde_data, 1, fn, 1, const_cast<double *>(x), *newpt, nullptr, 0, v, nullptr, &nfail);
  *newpt = 0;
  // A value that is infinite or NaN counts as a failure even when the callback reports none;
  // otherwise it would spread into the residuals and the merit.
  return nfail == 0 && std::isfinite(*v);
}

// Row entries come out as right-hand side minus activity, the reverse of what violation() expects;
// residuals() turns the sign. Nonlinear elements are summed too, so the value of a nonlinear row
// is provisional until the evaluated function replaces it. Penalty columns are left out, so the
// result shows the violation they would otherwise absorb.
void linear_residuals(WarmCtx &c, const double *x) {
  ZQmodel *m = c.model;
  std::vector<double> &r = c.r;
  r[0] = m->objconst;
  for (int i = 0; i < m->ncons; ++i) r[i + 1] = m->rhs[i];
  for (int j = 0; j < own_cols(c); ++j) {
    r[0] += m->cost[j] * x[j];
    for (int e = m->acol_beg[j]; e < m->acol_beg[j] + m->acol_len[j]; ++e)
      r[m->arow[e] + 1] -= m->acoef[e] * x[j];
  }
}

// Residuals at x; with `all` every function is evaluated and failures are
// flagged, otherwise the first failure ends the work. Returns the failure
// position (1 + base-1 index) of the first failure, 0 none.
int residuals(WarmCtx &c, const double *x, bool all, int *nfailed) {
  ZQmodel *m = c.model;
  linear_residuals(c, x);
  std::fill(c.flags.begin(), c.flags.end(), 0.0);
  int newpt = 1, first = 0;
  *nfailed = 0;
  auto failed = [&](int fn, double v) {
    ++*nfailed;
    // The 1e-6 keeps the flag of a failed function above zero even when its value is 0, because
    // 0.0 in this array means no failure. A value that is not finite is flagged with about 1e6.
    c.flags[fn] = std::fabs(std::isfinite(v) ? v : 1e6) + 1e-6;
    // The objective is fn 0 and gives 1, and row i gives i + 2, which leaves 0 free to mean that
    // nothing failed.
    if (!first) first = fn + 1;
    return !all;
  };
  // The callback returns the whole function, linear terms included, so its value replaces the sum
  // from linear_residuals() and the constant has to be added again.
  if (m->nnlp_obj_nnz > 0) {
    double v = 0.0;
    if (eval1(m, 0, x, &newpt, &v)) c.r[0] = v + m->objconst;
    else if (failed(0, v)) return first;
  }
  for (int i = 0; i < m->ncons; ++i) {
    // From here the entry is activity minus right-hand side, matching the value v - rhs stored for
    // nonlinear rows.
    c.r[i + 1] = -c.r[i + 1];
    if (!nonlinear_row(m, i)) continue;
    double v = 0.0;
    if (eval1(m, i + 1, x, &newpt, &v)) c.r[i + 1] = v - m->rhs[i];
    else if (failed(i + 1, v)) return first;
  }
  return first;
}

double summed_violation(const WarmCtx &c) {
  const ZQmodel *m = c.model;
  double inf = 0.0, lin = 0.0;
  for (int i = 0; i < m->ncons; ++i) {
    const double v = violation(m->contype[i], c.r[i + 1]);
    inf += v;
    if (!nonlinear_row(m, i)) lin += v;
  }
  // The threshold is tested on the sum over the linear rows, not on single rows. Linear violations
  // of 0.5 in total and nonlinear ones of 2 give 3.0, while a linear total of 1e-6 is counted
  // once.
  return lin > kLinearDoubled ? inf + lin : inf;
}

// Evaluates every function even after a failure, so c.flags is complete when repair_failures()
// hands it to cmekkilr(); warm_merit() stops at the first failure. The sense factor turns a
// maximised objective around, so a smaller merit is better in both cases. Returns the number of
// failed functions, while out->fail holds a position.
int merit_all(WarmCtx &c, const double *x, WarmMerit *out) {
  int nfailed = 0;
  out->fail = residuals(c, x, true, &nfailed);
  out->inf = summed_violation(c);
  out->merit = out->fail ? c.B : std::fabs(c.W) * out->inf + c.sense() * c.r[0];
  return nfailed;
}

// Repairs evaluation failures of x, twice when the first round reduced
// them without removing them.
int repair_failures(WarmCtx &c, double *x, const double *l, const double *u, WarmMerit *mer,
                    bool twice) {
  ZQmodel *m = c.model;
  const int size = m->ncons + 1;
  int before = merit_all(c, x, mer);
  for (int round = 0; round < (twice ? 2 : 1) && mer->fail; ++round) {
    int remaining = 0;
    if (int rc = cmekkilr(m, c.k, x, l, u, kRepairPasses, &remaining, c.flags.data(), c.r.data(),
                          size, c.marks))
      return rc;
    merit_all(c, x, mer);
    // A second round is worth its cost only when the first one made progress: going from 5
    // failures to 2 repeats, while 5 to 5 or 5 to 0 ends here.
    if (remaining == 0 || remaining >= before) break;
    before = remaining;
  }
  return 0;
}

int reduce_violations(WarmCtx &c, double *x, const double *l, const double *u, WarmMerit *mer) {
  ZQmodel *m = c.model;
  double total = 0.0;
  const int size = 2 * m->ncons + 2;
  // Residuals are passed from row 0 on, past the objective's slot r[0]. The repair moves x, so the
  // merit is measured again afterwards to keep *mer and c.r in step with the point.
  if (int rc = cmekkil_infeas(m, c.k, x, l, u, size, c.r.data() + 1, &total, c.marks, c.pass))
    return rc;
  warm_merit(c, x, mer);
  return 0;
}

// ---- the all-nonlinear branch of the LP step -----------------------------------

void shift_point(WarmCtx &c, double *x, const double *x0, const double *l, const double *u,
                 double beta, double slope) {
  // Each column gets its own step because of the slope term, so columns that start equal end up
  // apart. With finite bounds the step is at most a tenth of the range, which keeps l + step and u
  // - step inside the bounds; a fixed column gets step 0 and stays put.
  for (int j = 0; j < own_cols(c); ++j) {
    double step = j * slope + beta;
    if (u[j] < kFiniteRange && l[j] > -kFiniteRange) step = std::min(step, (u[j] - l[j]) / 10);
    double v = x0[j] + step;
    if (v <= l[j]) v = l[j] + step;
    if (v >= u[j]) v = u[j] - step;
    // A column whose range reaches below zero and above it loses its start value here: with bounds
    // -5 and 10 and beta 1.2345678 it is set to min(5, 1.2345678) = 1.2345678, whatever x0 was.
    if ((v <= 0 || l[j] < 0) && u[j] > 0) v = std::min(0.5 * u[j], beta);
    x[j] = v;
  }
}

// C starts at 0, so negative costs do not count. While no cost exceeds 1e4, the weight doubles, or
// triples once the violation reaches 1e4 (256 becomes 512 or 768). Above that, the largest cost
// replaces the weight and the sign of c.W is kept.
void raise_weight_all_nonlinear(WarmCtx &c, const WarmMerit &mer) {
  ZQmodel *m = c.model;
  double C = 0.0;
  for (int j = 0; j < own_cols(c); ++j)
    if (!(c.marks[j] & MARK_NL_OBJ)) C = std::max(C, m->cost[j]);
  if (C <= kCostForWeight) {
    c.W *= 2;
    if (mer.inf >= kCostForWeight) c.W *= 1.5;
  } else {
    c.W = std::copysign(C, c.W);
  }
}

// Moves the point without solving a linear program: there is no linear row to hold it, so trial
// shifts are measured by the merit instead. The new weight has to go into the model's penalty
// costs as well, or they would disagree with c.W.
int all_nonlinear_step(WarmCtx &c, double *x, const double *l, const double *u, WarmMerit *mer) {
  ZQmodel *m = c.model;
  const bool rows = m->ncons > 0;
  if (rows) {
    raise_weight_all_nonlinear(c, *mer);
    if (int rc = modify_penalties(m, c.k, c.W)) return rc;
  }
  // Every trial starts from this copy, so the shifts do not add up from one beta to the next.
  const std::vector<double> x0(x, x + m->nvars);
  const double slope = rows ? kShiftSlope : kShiftSlopeNoRows;
  for (double beta = rows ? kShiftBase : kShiftBaseNoRows;; beta += 1) {
    shift_point(c, x, x0.data(), l, u, beta, slope);
    warm_merit(c, x, mer);
    if (mer->inf > 1 && !mer->fail)
      if (int rc = reduce_violations(c, x, l, u, mer)) return rc;
    // Another trial is made only while the merit is above 1e7 and the next base stays within 10.
    // With rows the bases run from 1.2345678 to at most 9.2345678, which is nine trials; without
    // rows it is seven.
    if (!(mer->merit > kBigMerit && beta + 1 <= kMaxShiftBase)) break;
  }
  if (!mer->fail) return 0;
  if (int rc = repair_failures(c, x, l, u, mer, true)) return rc;
  if (!mer->fail) return reduce_violations(c, x, l, u, mer);
  return 0;
}

// ---- the stages of the LP step -------------------------------------------------

int lp_stage(WarmCtx &c, double *x, const std::vector<double> &lo, const std::vector<double> &hi,
             double perturb, bool solved_before, int *lp_status, int *status) {
  // The box replaces the model's bounds for this one solve. The bounds are copied first because
  // modify_bounds() overwrites them and they are put back at the end.
  ZQmodel *m = c.model;
  const std::vector<double> l0(m->lb, m->lb + m->nvars), u0(m->ub, m->ub + m->nvars);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_RESTART, 1);
  int rc = modify_bounds(m, lo.data(), hi.data(), 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_SOLVER_RESTART, 0);
  if (!rc && perturb != 0) rc = perturb_rhs(m, perturb);
  if (!rc) {
    // On later passes, once a stage has been solved, the elements from that solve are used again;
    // otherwise the nonlinear elements are linearised at x before the solve.
    const int mode = c.pass > 0 && solved_before ? 0 : 1;
    std::vector<int> cols(static_cast<size_t>(m->nvars) + 1);
    std::vector<double> partials(static_cast<size_t>(m->nvars + m->ncons) + 1);
    rc = TLPoptimize(m, lp_status, mode, c.k, x, cols.data(), partials.data(), m->nvars,
                     m->nvars + m->ncons, c.feas_phase);
    // The mapping comes before the error is dropped, so numeric instability still shows as
    // WARM_NOT_OPTIMAL in *status while the stages carry on.
    set_old_solstatus(*lp_status, rc, status);
    if (rc == ZQERR_NUMERIC_INSTABILITY) rc = 0;
  }
  if (perturb != 0) perturb_rhs(m, -perturb);
  // Clamping is off here so that the saved bounds return exactly as they were, very large values
  // included.
  modify_bounds(m, l0.data(), u0.data(), 0);
  return rc;
}

// The model's bounds tightened by the activity bounds of its linear rows
// (nonlinear rows take no part), into lo and hi; they keep the model's
// bounds when the working copy cannot be built.
void tightened_bounds(ZQmodel *m, std::vector<double> &lo, std::vector<double> &hi) {
  lo.assign(m->lb, m->lb + m->nvars), hi.assign(m->ub, m->ub + m->nvars);
  double feastol = 1e-7;
  model_get_dou_param(m, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
  const double tol = std::max(kTightenTolFloor, feastol);
  lpdata lp{};
  ipdata ip{};
  if (lpdata_allocate(m, 1, 1, &lp, 0, 0, WARM_COEF_ZERO_TOL, 0, 0, 0)) return;
  if (ipdata_allocate(m, &lp, 0, 0, 0, &ip, 1e-6, 1e-6, 1, nullptr)) {
    lpdata_delete(&lp);
    return;
  }
  std::vector<double> work(2 * static_cast<size_t>(lp.n) + static_cast<size_t>(lp.m) + 1);
  lpdata_setup_rowbounds(&lp, m, work.data(), 0, ip.intmap, ip.ilb, ip.iub);
  bool infeasible = false;
  // A result of 1 asks for another round, up to ten; any other value stops. A negative one means
  // the rows contradict the bounds, and the tightened bounds are then dropped in favour of the
  // model's own.
  for (int round = 0; round < kTightenRounds; ++round) {
    int count = 0;
    const int r = lpdata_lp_tighing(&lp, lp.lb, lp.ub, lp.rhs, 0, ip.intmap, -1e30, 1e30, tol, tol,
                                    ip.ilb, ip.iub, 0, nullptr, nullptr, 0, &count);
    if (r < 0) infeasible = true;
    if (r != 1) break;
  }
  if (!infeasible) lo.assign(lp.lb, lp.lb + lp.n), hi.assign(lp.ub, lp.ub + lp.n);
  ipdata_delete(&ip);
  lpdata_delete(&lp);
}

enum class StageNext { kReturn, kNextStage };

// The decisions after a stage's linear program.
int after_stage(WarmCtx &c, double *x, const double *l, const double *u, bool full, bool failed_before,
                int lp_status, WarmMerit *mer, StageNext *next) {
  ZQmodel *m = c.model;
  *next = StageNext::kNextStage;
  // Without an optimal or feasible-type result the next, wider box is tried, but in the
  // zero-objective phase the stages end at once. The point is left as it was in both cases.
  if (!(lp_status == kLpOptimal || lp_status == kLpBasicOptimal || lp_status == kLpNearOptimal)) {
    if (c.feas_phase) *next = StageNext::kReturn;
    return 0;
  }
  warm_merit(c, x, mer);
  if (mer->inf > 1 && !mer->fail) {
    const double before = mer->inf;
    if (int rc = reduce_violations(c, x, l, u, mer)) return rc;
    // A second repair follows only when the first cut the violation more than tenfold: from 50 to
    // 4 it is repeated, from 50 to 6 it is not.
    if (mer->inf < before / 10)
      if (int rc = reduce_violations(c, x, l, u, mer)) return rc;
  }
  if (mer->fail) {
    // A failing point is left to the next stage, which then uses the narrower failure step and
    // tightened bounds. Only the last stage, with no successor, repairs it here.
    if (!full) return 0;
    *next = StageNext::kReturn;
    return repair_failures(c, x, l, u, mer, true);
  }
  if (mer->merit > kHugeMerit && !failed_before && !full) return 0;
  *next = StageNext::kReturn;
  // The merit depends on the weight, so it is measured again after doubling, and the model's
  // penalty costs are updated for the next linear program.
  if (mer->inf >= kWeightDoubleAt) {
    c.W *= 2;
    warm_merit(c, x, mer);
    return modify_penalties(m, c.k, c.W);
  }
  return 0;
}

}  // namespace

double WarmCtx::sense() const { return model->objsense == ZQ_MAX ? -1.0 : 1.0; }

// The box of the interior stage with initial step d0 (after_fail: the last
// point failed to evaluate).
void warm_interior_box(const WarmCtx &c, const double *l, const double *u, double d0, bool after_fail,
                  std::vector<double> &lo, std::vector<double> &hi, double *last_delta) {
  const ZQmodel *m = c.model;
  lo.assign(l, l + m->nvars), hi.assign(u, u + m->nvars);
  for (int j = 0; j < own_cols(c); ++j) {
    // Columns that do not enter any nonlinear function keep their full bounds, since their
    // linearisation is exact everywhere.
    if (!c.marks[j]) continue;
    double d = d0;
    // Nothing in the rows limits such a column, so its step is much larger: for column 0 with
    // bounds 0 and 10 it is min(4.5, 11.23) = 4.5, giving the box 4.5 to 5.5.
    if (m->acol_len[j] == 0 && ((c.marks[j] & MARK_NL_OBJ) || std::fabs(m->cost[j]) < kZeroCost))
      d = std::min(kWideStep * (u[j] - l[j]), (j + 1) + kWideStepBase);
    if (after_fail) d = std::min(kFailStep * (u[j] - l[j]), kFailStep);
    *last_delta = d;
    if (l[j] < -kFreeBox && u[j] > kFreeBox && !after_fail) {
      lo[j] = kFreeLo, hi[j] = kFreeHi;
      continue;
    }
    // Steps too long for the range fall back to quarter points. Bounds 0 and 10 with d = 0.25 give
    // 0.25 to 9.75; bounds 0 and 0.2 give a = 0.25 above u, so a becomes 0.05 and b becomes 0.15.
    double a = l[j] + d, b = u[j] - d;
    if (a > u[j]) a = 0.75 * l[j] + 0.25 * u[j];
    if (b < a) b = 0.25 * l[j] + 0.75 * u[j];
    lo[j] = a, hi[j] = b;
  }
}


int warm_merit(WarmCtx &c, const double *x, WarmMerit *out) {
  int nfailed = 0;
  out->fail = residuals(c, x, false, &nfailed);
  out->inf = summed_violation(c);
  out->merit = out->fail ? c.B : std::fabs(c.W) * out->inf + c.sense() * c.r[0];
  return 0;
}

int mektinx(WarmCtx &c, double *x, const double *l, const double *u, int *status, WarmMerit *mer,
            int dou_size, int int_size) {
  ZQmodel *m = c.model;
  const int n = m->nvars, rows = m->ncons;
  if (dou_size < 2 * rows + 5 * n + 1 || int_size < n + std::max(n, rows)) return ZQERR_OUT_OF_MEMORY;
  // Stays true when the model has no rows at all, so such a model takes the shifting branch too.
  bool all_nl = true;
  for (int i = 0; i < rows; ++i) all_nl = all_nl && nonlinear_row(m, i);
  if (all_nl) return all_nonlinear_step(c, x, l, u, mer);
  // Boxes are built from the model's bounds, whereas repairs in after_stage() work within the
  // caller's l and u.
  const std::vector<double> lm(m->lb, m->lb + n), um(m->ub, m->ub + n);
  bool solved = false;
  double d0 = kDeltaStart;
  for (int stage = 0; stage <= kInteriorStages; ++stage) {
    const bool full = stage == kInteriorStages || d0 <= kDeltaEnd;
    const bool failed_before = mer->fail != 0;
    std::vector<double> lo, hi;
    double delta = 0.0;
    if (full) {
      lo = lm, hi = um;
    } else {
      std::vector<double> tl = lm, tu = um;
      if (failed_before) tightened_bounds(m, tl, tu);
      warm_interior_box(c, tl.data(), tu.data(), d0, failed_before, lo, hi, &delta);
    }
    int lp_status = kLpLoaded;
    // The step of the last marked column also serves as the shift of the linear right-hand sides.
    // It stays 0 when no column is marked, and the full stage leaves the right-hand sides alone.
    if (int rc = lp_stage(c, x, lo, hi, full ? 0.0 : delta, solved, &lp_status, status)) return rc;
    solved = true;
    StageNext next = StageNext::kNextStage;
    if (int rc = after_stage(c, x, l, u, full, failed_before, lp_status, mer, &next)) return rc;
    if (next == StageNext::kReturn || full) return 0;
    d0 /= kDeltaShrink;
  }
  return 0;
}

namespace {

// Step 5.1's move of a stalled point on later passes.
void stalled_move(WarmCtx &c, double *x, double *xp, const double *l, const double *u) {
  // Entries of size below 1 are moved by one, so 0.3 becomes 1.3 in xp. On pass kStallZeroPass
  // they start from a bound instead: l + 1, else u - 1, else 1 when both bounds are beyond 1e6. x
  // itself is only brought back within its bounds.
  for (int j = 0; j < c.model->nvars; ++j) {
    double v = x[j];
    if (std::fabs(v) < 1) {
      if (c.pass == kStallZeroPass) v = l[j] > -kStallCap ? l[j] + 1 : u[j] < kStallCap ? u[j] - 1 : 1;
      else v = x[j] + 1;
    }
    xp[j] = v;
    if (x[j] < l[j]) x[j] = u[j] - l[j] > kStallCap ? l[j] + 1 : l[j] != 0 ? l[j] : u[j];
    x[j] = std::min(x[j], u[j]);
  }
}

// A point that is zero in every own column is not accepted as a start unless the model carries
// penalty columns.
bool some_nonzero(const WarmCtx &c, const double *x) {
  for (int j = 0; j < own_cols(c); ++j)
    if (std::fabs(x[j]) > WARM_COEF_ZERO_TOL) return true;
  return c.k > 0;
}

void take(WarmCtx &c, double *x, const double *xp, WarmMerit *mer, const WarmMerit &mp) {
  std::copy(xp, xp + c.model->nvars, x);
  *mer = mp;
}

// Step 3: the zero point on the first pass.
void maybe_zero_point(WarmCtx &c, double *x, double *xp, WarmMerit *mer) {
  WarmMerit mp;
  warm_merit(c, xp, &mp);
  // fail is a position and not a count, but 0 is below any failure, so a point that evaluates
  // beats one that does not. With equal fail the violation must halve: 2 against 0.9 switches, 2
  // against 1.5 does not. When x is kept it is measured again, because c.r holds the residuals of
  // xp at this stage.
  if ((mp.fail < mer->fail && (mer->inf > kSmallInf || mer->inf > mp.inf)) ||
      (mp.fail == mer->fail && mer->inf > kSmallInf && mp.inf < 0.5 * mer->inf))
    take(c, x, xp, mer, mp);
  else
    warm_merit(c, x, mer);
}

// Step 6 after the LP step on xp.
void after_lp_step(WarmCtx &c, double *x, double *xp, const double *l, const double *u,
                   WarmMerit *mer, const WarmMerit &before, const WarmMerit &mp, int status) {
  const int n = c.model->nvars;
  if (mp.fail || (status != 0 && status != WARM_USABLE)) {
    if (mp.fail < before.fail && mp.inf < before.inf) take(c, x, xp, mer, mp);
    for (int j = 0; j < n; ++j)
      if (std::fabs(x[j]) < kTinyX) x[j] = kTinyXReplace;
    return;
  }
  // Later passes accept the new point outright. Passes 1 and 2 demand a tenfold drop in violation;
  // otherwise x is kept and its columns at a bound are pushed inward by sigma, at most half the
  // range. With bounds 0 and 10, a value of 0 becomes 5.
  if (c.pass != 1 && c.pass != 2) return take(c, x, xp, mer, mp);
  if (mp.inf < before.inf / 10) return take(c, x, xp, mer, mp);
  const double sigma = c.pass == 1 ? 1000.0 : 10000.0;
  for (int j = 0; j < n; ++j) {
    if (std::fabs(x[j] - l[j]) < 1e-5)
      x[j] = u[j] > 1e16 ? x[j] + sigma : std::min(x[j] + sigma, x[j] + (u[j] - l[j]) / 2);
    else if (std::fabs(x[j] - u[j]) < 1e-5)
      x[j] = l[j] < -1e16 ? x[j] - sigma : std::max(x[j] - sigma, x[j] - (u[j] - l[j]) / 2);
  }
}

}  // namespace

int cmekslp(WarmCtx &c, int *status, double *x, double *xp, const double *l, const double *u) {
  ZQmodel *m = c.model;
  const int n = m->nvars;
  if (c.k > 0)
    if (int rc = modify_penalties(m, c.k, c.W)) return rc;
  c.W = std::fabs(c.W) * c.sense();
  WarmMerit mer;
  warm_merit(c, x, &mer);
  if (mer.fail) {
    if (int rc = repair_failures(c, x, l, u, &mer, false)) return rc;
    if (mer.fail)
      if (int rc = reduce_violations(c, x, l, u, &mer)) return rc;
  }
  if (c.pass == 0) maybe_zero_point(c, x, xp, &mer);
  if (!mer.fail) {
    const double inf_before = mer.inf;
    if (mer.inf > kSmallInf) {
      if (int rc = reduce_violations(c, x, l, u, &mer)) return rc;
      // The repair hardly changed a violation that is still large, so repeating it would gain
      // little. From pass 3 on a moved copy is tried and is taken when its violation is below 1e6,
      // or in any case on pass kStallTakePass.
      if (mer.inf > kStallInf && std::fabs(inf_before - mer.inf) < kStallChange && c.pass > kStallPass) {
        stalled_move(c, x, xp, l, u);
        WarmMerit mp;
        warm_merit(c, xp, &mp);
        if (mp.inf < kStallCap || c.pass == kStallTakePass) take(c, x, xp, &mer, mp);
      }
    }
    // The first pass needs a violation below 1. Later ones also accept one below 10, or a tenfold
    // drop from the value before the repair, so 300 down to 25 is enough. An accepted point skips
    // the linear programs.
    const bool close = mer.inf < 1 || (c.pass > 0 && (mer.inf < 10 || mer.inf < inf_before / 10));
    if (!mer.fail && close && some_nonzero(c, x)) {
      *status = WARM_USABLE;
      return 0;
    }
  }
  // The LP step works on xp, so x stays intact and after_lp_step() can still choose between the
  // two points.
  std::copy(x, x + n, xp);
  const WarmMerit before = mer;
  WarmMerit mp = mer;
  const int dsize = 2 * m->ncons + 5 * n + 1, isize = n + std::max(n, m->ncons);
  if (int rc = mektinx(c, xp, l, u, status, &mp, dsize, isize)) return rc;
  after_lp_step(c, x, xp, l, u, &mer, before, mp, *status);
  return 0;
}
