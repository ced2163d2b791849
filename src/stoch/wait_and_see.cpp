// Benchmark and wait-and-see solves of a stochastic model. Before the
// chosen method runs, the model of one benchmark scenario (the average by
// default) is solved and its point kept; then every scenario is solved as a
// model of its own. The probability-weighted scenario objectives give the
// wait-and-see value, and each scenario solved again with its first-stage
// columns fixed at the benchmark's values gives the expected objective of
// the benchmark decision; the dispatcher turns both into EVPI and EVMU.
// With one thread the benchmark model is the only scenario model and is
// moved from scenario to scenario by differences, passing bases along as
// warm starts; with several threads every scenario gets its own model and
// the shared results are written under one lock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "model/model.h"
#include "model/results.h"
#include "simplex/poll.h"
#include "stoch/event_tree.h"
#include "stoch/wait_and_see.h"
#include "stoch/stoc_info.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// Objective totals of this magnitude or more mean "no usable value": record_solved, serial_fixed,
// parallel_scenario and final_lines test for it and stop adding or averaging. It is multiplied by
// the objective sense, so a sense of -1 gives -1e30.
constexpr double kInf = 1e30;
// Stands for a restart setting that was never read, so that end_run knows there is nothing to put
// back.
constexpr int kNotRead = -99;
// Sources of a scenario's starting point. The parameter stoc_wsbas is compared with these numbers
// directly, so they must stay equal to its values; its -1 is resolved in warm_start_choice.
constexpr int kChoiceNone = 0, kChoiceBench = 1, kChoiceLast = 2;

// A null model polls as "not interrupted", which lets callers pass benchModel even when no
// benchmark was built.
int poll(SPData *d, ZQmodel *m, int location) {
  if (!m) return 0;
  return timelapsed(m, d->info.startStamp, location, 1, -1.0) ? ZQERR_USER_INTERRUPT : 0;
}

const char *bench_line(int code) {
  switch (code) {
    case -1: return "\nSolving root scenario as benchmark model...";
    case -2: return "\nSolving average model as benchmark model...";
    case -3: return "\nSolving median model as benchmark model...";
    default: return nullptr;
  }
}

// Takes the objective from info.benchObj, so the caller must have settled that field first.
void log_bench_result(SPData *d, int status, int iters, double secs) {
  if (sp_status_solved(status))
    sp_log(d, 1, "\nBenchmark model obj value: %g, iters: %d, time: %.2f secs, status: %d",
           d->info.benchObj, iters, secs, status);
  else if (status == ZQ_STATUS_INFEASIBLE)
    sp_log(d, 1, "\nBenchmark model is infeasible, iters: %d, time: %.2f secs, status: %d", iters, secs, status);
  else if (status == ZQ_STATUS_UNBOUNDED)
    sp_log(d, 1, "\nBenchmark model is unbounded , iters: %d, time: %.2f secs, status: %d", iters, secs, status);
  else
    sp_log(d, 1, "\nBenchmark model status is undetermined, iters: %d, time: %.2f secs, status: %d", iters,
           secs, status);
}

}  // namespace

// A solver failure is logged but not returned: the return value covers set-up, building and
// interruption only. Callers learn how the benchmark went from info.benchObj, which is left at
// sense * kInf unless the model was solved.
int ZOV_solveBench(SPData *d, int code) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  // This code skips the benchmark altogether, so the steps that follow have to cope with a null
  // benchModel.
  if (code == -5) {
    sp_log(d, 1, "\n");
    return 0;
  }
  if (!d->model) return ZQERR_INTERNAL_ERROR;
  if (int rc = poll(d, d->model, 24)) return rc;
  int cls = 0, n = 0;
  if (int rc = ZQI_get_model_type(d->model, &cls)) return rc;
  if (int rc = model_get_info(d->model, ZQ_IINFO_NUM_VARS, &n)) return rc;
  try {
    // Sized before the solve because the solver is handed a bare pointer into it; the zeros remain
    // if no point is written.
    d->benchSolution.assign(static_cast<size_t>(d->core.numCols), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (const char *line = bench_line(code)) sp_log(d, 1, "%s", line);
  // Every solve builds its benchmark model afresh: the one an earlier solve
  // left holds that solve's last scenario (and, after the augmented
  // Lagrangian method, its penalty terms).
  ZQdeleteModel(&d->benchModel);
  // first_stage reads this flag to decide on the fixed re-solves, so a mark left by an earlier
  // solve must not survive into this one.
  d->flags &= ~SP_FLAG_BENCH_SOLUTION;
  int rc = poll(d, d->model, 20);
  if (!rc) rc = ZOV_buildScenarioModel(d, &d->benchModel, code, nullptr);
  if (rc) return rc;
  const int sense = d->core.objSense;
  d->info.benchObj = sense * kInf;
  int status = ZQ_STATUS_UNKNOWN, iters = 0;
  const double t0 = ZQgetTic();
  const int solve = ZOV_solveScenarioModel(d, d->benchModel, -2, d->spPam->stoc_topopt, &status, &iters,
                                           &d->info.benchObj, &d->info.pInfeas, d->benchSolution.data());
  if (solve) sp_log(d, 1, "\nBenchmark model (%d) failed to solve (error %d) ...", code, solve);
  // The solve was given the address of benchObj and may have left a number there; without a solved
  // status that number must not pass for an objective.
  if (!sp_status_solved(status)) d->info.benchObj = sense * kInf;
  log_bench_result(d, status, iters, ZQgetTic() - t0);
  // Infeasible and unbounded outcomes are definite and keep their solution memory; only an
  // undetermined one is dropped.
  if (!sp_status_solved(status) && status != ZQ_STATUS_INFEASIBLE && status != ZQ_STATUS_UNBOUNDED) {
    ZQfreeSolutionMemory(d->benchModel);
    ZQfreeMIPSolutionMemory(d->benchModel);
  }
  rc = poll(d, d->model, 25);
  if (rc) sp_log(d, 1, "\nBenchmark model failed to solve (error %d) ...", rc);
  sp_log(d, 1, "\n");
  return rc;
}

// With stage offsets the first stage is the leading run of columns: offsets {0, 3, 8} give columns
// 0, 1, 2 and a count of 3. Without offsets the stage of each column is tested instead: stages {0,
// 1, 0} give columns 0 and 2 and a count of 2. The caller's arrays need room for numCols entries,
// since the count is known only at the end. Values are 0 when there is no benchmark point.
int ZOV_getFirstStageSolution(SPData *d, int *cols, double *values, int *count) {
  const SPCore &c = d->core;
  int k = 0;
  const int n1 = !c.colStageBeg.empty() && c.numStages > 1 ? c.colStageBeg[1] : c.numCols;
  for (int j = 0; j < (c.colStageBeg.empty() ? c.numCols : n1); ++j) {
    if (c.colStageBeg.empty() && c.colStage[static_cast<size_t>(j)] != 0) continue;
    cols[k] = j;
    values[k] = d->benchSolution.empty() ? 0.0 : d->benchSolution[static_cast<size_t>(j)];
    ++k;
  }
  *count = k;
  return 0;
}

// Reads the bounds of the whole benchmark model into scratch, which must hold 2 * numCols values:
// lower bounds first, upper bounds after them. Without stage offsets, or with a single stage,
// numCols entries are copied out, so both output arrays need that much room.
int ZOV_getFirstStageBounds(SPData *d, double *scratch, double *lower, double *upper) {
  const int n = d->core.numCols;
  double *lb = scratch, *ub = scratch + n;
  if (int rc = ZQgetLPData(d->benchModel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, lb, ub))
    return rc;
  const int n1 = d->core.colStageBeg.empty() || d->core.numStages < 2 ? n : d->core.colStageBeg[1];
  for (int j = 0; j < n1; ++j) lower[j] = lb[j], upper[j] = ub[j];
  return 0;
}

// Sorts by ascending objective whatever the objective sense. Afterwards a position in wsStats is
// no longer the scenario number, which must be taken from the entry's own field. The count is cut
// to the table's size, so a larger one is harmless.
void ZOV_qsort_WSstat(SPData *d, int count, int) {
  count = std::min(count, static_cast<int>(d->wsStats.size()));
  std::sort(d->wsStats.begin(), d->wsStats.begin() + count,
            [](const WSStat &a, const WSStat &b) { return a.obj < b.obj; });
  sp_log(d, 7, "\nSorted scenario objectives:");
  for (int k = 0; k < count; ++k) {
    const WSStat &w = d->wsStats[static_cast<size_t>(k)];
    sp_log(d, 7, "\nScen %-10d: Obj: %13g, Status: %2d, Prob()=%13g", w.scenario, w.obj, w.status, w.prob);
  }
}

// ---------------------------------------------------------------------------
// Wait-and-see: what both forms share

namespace {

// The run's settings, buffers and totals.
struct ws_run {
  // The parallel form shares one run among all its threads: what start_run fills in is then only
  // read, while the totals at the end are changed under the lock.
  SPData *d = nullptr;
  // Class 10 is warm-started from a basis and class 14 from a primal point; other classes get no
  // start from this code.
  int cls = 10, m = 0, n = 0, nScen = 0, method = 0, choice = kChoiceNone;
  // fixPass asks for the second solve with the first stage fixed; startAvailable says that basis
  // or primal now holds something a scenario can be started from.
  bool integer = false, fixPass = false, randomStage0 = false, startAvailable = false;
  int restoreRestart = kNotRead;
  std::vector<int> basis;          // [n + m] column then row statuses
  std::vector<double> primal;      // [n]
  std::vector<int> firstCols;      // first-stage columns
  std::vector<double> firstVals;   // their benchmark values
  std::vector<double> scratch, firstLower, firstUpper;
  int iters = 0, fixIters = 0;
  double secs = 0, fixSecs = 0, probSum = 0;
};

// The totals are fetched as doubles so that one beyond the int range can be seen and refused:
// 3,000,000,000 columns give the too-many-scenarios error, not a wrapped size. record_solved and
// harvest write at offsets of s * n and nScen * n + s * m, so the totals have to cover nScen * n
// columns and nScen * m rows.
int size_run(ws_run &r) {
  SPData *d = r.d;
  double rowsD = 0, colsD = 0;
  if (int rc = ZOV_getStocInfo(d, 13237, -1, &rowsD)) return rc;
  if (int rc = ZOV_getStocInfo(d, 13235, -1, &colsD)) return rc;
  if (rowsD >= 2147483647.0 || colsD >= 2147483647.0) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  const size_t C = static_cast<size_t>(colsD), R = static_cast<size_t>(rowsD);
  if (r.cls == 10) {
    d->wsBases.assign(C + R, 0);
    d->wsBasesSize = static_cast<int>(C + R);
    r.basis.assign(static_cast<size_t>(r.n + r.m), 0);
  }
  d->wsPrimal.assign(C, 0.0);
  d->wsPrimalCap = static_cast<int>(C);
  r.primal.assign(static_cast<size_t>(r.n), 0.0);
  return 0;
}

// Runs first, since the buffer sizes and the warm-start choice depend on the class and dimensions
// it reads.
int read_model(ws_run &r) {
  SPData *d = r.d;
  int ncont = 0;
  if (int rc = ZQI_get_model_type(d->model, &r.cls)) return rc;
  if (int rc = model_get_info(d->model, ZQ_IINFO_NUM_CONS, &r.m)) return rc;
  if (int rc = model_get_info(d->model, ZQ_IINFO_NUM_VARS, &r.n)) return rc;
  if (int rc = model_get_info(d->model, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  // A model counts as integer as soon as one column is not continuous: 10 columns with 9
  // continuous ones is enough.
  r.integer = ncont != r.n;
  r.nScen = sp_num_scenarios(d);
  r.method = d->spPam->stoc_topopt;
  return 0;
}

// The warm-start choice; reads the restart setting from the benchmark model.
int warm_start_choice(ws_run &r) {
  SPData *d = r.d;
  int restart = 0;
  if (int rc = model_get_int_param(d->model, ZQ_IPARAM_SOLVER_RESTART, &restart)) return rc;
  // Without a benchmark model (benchmark code -5) there is nothing to copy
  // the setting into and no benchmark start to take.
  if (d->benchModel) {
    // The benchmark model may serve as the scenario workspace, so it takes over the main model's
    // restart setting; the old value is kept for end_run.
    if (int rc = model_get_int_param(d->benchModel, ZQ_IPARAM_SOLVER_RESTART, &r.restoreRestart)) return rc;
    ZQsetModelIntParameter(d->benchModel, ZQ_IPARAM_SOLVER_RESTART, restart);
  }
  // A nonzero restart setting rules out any warm start. Otherwise -1 becomes "last scenario" for a
  // continuous model, and a benchmark start without a benchmark model falls back to the same. So
  // stoc_wsbas = 1 on a continuous model without benchmark ends as 2.
  int choice = restart ? kChoiceNone : d->spPam->stoc_wsbas;
  if (choice == -1) choice = r.integer ? kChoiceNone : kChoiceLast;
  // Overrides even an explicit request, so integer scenarios get no start from an earlier one.
  if (r.integer) choice = kChoiceNone;
  if (choice == kChoiceBench && !d->benchModel) choice = kChoiceLast;
  if (choice == kChoiceBench) {
    // Fetched once here and loaded into each scenario of the serial form. If it can't be had, the
    // choice becomes "last scenario", and the first scenario then starts cold because
    // startAvailable is still false.
    const bool got = r.cls == 10 ? ZQgetBasis(d->benchModel, r.basis.data(), r.basis.data() + r.n) == 0
                                 : ZQgetPrimalSolution(d->benchModel, r.primal.data()) == 0;
    if (got) r.startAvailable = true;
    else choice = kChoiceLast;
  }
  r.choice = choice;
  return 0;
}

// Without the benchmark-solution flag there are no values to fix, so the run has no second solves
// and the buffers stay empty.
int first_stage(ws_run &r) {
  SPData *d = r.d;
  r.fixPass = (d->flags & SP_FLAG_BENCH_SOLUTION) != 0;
  if (!r.fixPass) return 0;
  int lo = 0, up = 0;
  ZOV_getStocInfo(d, 13212, 0, &lo);
  ZOV_getStocInfo(d, 13213, 0, &up);
  // If stage 0 has random bounds, they may differ by scenario, and fixed_solve then reads them
  // from each scenario model instead of using one stored copy.
  r.randomStage0 = lo + up > 0;
  const size_t n = static_cast<size_t>(r.n);
  r.firstCols.assign(n, 0), r.firstVals.assign(n, 0.0);
  r.scratch.assign(2 * n, 0.0), r.firstLower.assign(n, 0.0), r.firstUpper.assign(n, 0.0);
  int count = 0;
  ZOV_getFirstStageSolution(d, r.firstCols.data(), r.firstVals.data(), &count);
  // Cross-checks the collected columns against the stage offsets: with offsets {0, 3, 8} exactly 3
  // must have been found.
  const int expected = d->core.colStageBeg.empty() || d->core.numStages < 2 ? count : d->core.colStageBeg[1];
  if (count != expected) return ZQERR_INTERNAL_ERROR;
  // Cuts the full-length buffers down, because fixed_solve takes the number of columns to fix from
  // the size of firstCols.
  r.firstCols.resize(static_cast<size_t>(count)), r.firstVals.resize(static_cast<size_t>(count));
  if (!r.randomStage0 && d->benchModel)
    return ZOV_getFirstStageBounds(d, r.scratch.data(), r.firstLower.data(), r.firstUpper.data());
  return 0;
}

// The order matters: read_model supplies the dimensions, size_run allocates the basis and primal
// buffers that warm_start_choice fills, and first_stage comes last. The statistics table and the
// two sums are reset only once all four have succeeded.
int start_run(ws_run &r) {
  SPData *d = r.d;
  if (int rc = read_model(r)) return rc;
  if (int rc = size_run(r)) return rc;
  if (int rc = warm_start_choice(r)) return rc;
  if (int rc = first_stage(r)) return rc;
  // Indexed by scenario number while the run lasts, so threads write separate entries; final_lines
  // sorts it at the end.
  d->wsStats.assign(static_cast<size_t>(r.nScen), WSStat());
  d->wsStatsCount = r.nScen;
  d->core.loadedScenario = -5;
  d->info.wsObj = 0;
  d->info.avgObj = 0;
  return 0;
}

// The solved-scenario effects shared by both forms.
void record_solved(SPData *d, int s, int status, double z, double p, const double *x, int n) {
  // Adds one solved scenario to the weighted sum: objectives 10 and 20 with probabilities 0.25 and
  // 0.75 make 17.5. Once the sum has reached kInf in size, further scenarios are ignored and their
  // points are not stored. The parallel form must hold the lock when calling this.
  SPInfo &f = d->info;
  if (std::fabs(f.wsObj) >= kInf) return;
  std::copy(x, x + n, d->wsPrimal.begin() + static_cast<std::ptrdiff_t>(s) * n);
  f.wsObj += z * p;
  f.bestBound = f.wsObj;
  // A merely feasible objective enters the weighted sum but not the reported range, as it need not
  // be the scenario's optimum.
  if (status != ZQ_STATUS_FEASIBLE) {
    f.wsMinObj = std::min(z, f.wsMinObj);
    f.wsMaxObj = std::max(f.wsMaxObj, z);
  }
}

// Fixes the first-stage columns at the benchmark's values and solves again;
// the bounds are put back afterwards. `z` and `status` receive the re-solve.
int fixed_solve(ws_run &r, ZQmodel *m, int s, int *status, double *z, int *iters) {
  SPData *d = r.d;
  const int k = static_cast<int>(r.firstCols.size());
  // Copies, not references: with random stage-0 bounds they are overwritten below, and in the
  // parallel form several threads use the run at once.
  std::vector<double> lower(r.firstLower), upper(r.firstUpper);
  if (r.randomStage0) {
    std::vector<double> scratch(2 * static_cast<size_t>(r.n));
    ZQgetLPData(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                scratch.data(), scratch.data() + r.n);
    // scratch is indexed by column number and the results by position in firstCols. With n = 5 and
    // firstCols[1] = 3, lower[1] comes from scratch[3] and upper[1] from scratch[8].
    for (int j = 0; j < k; ++j) lower[static_cast<size_t>(j)] = scratch[static_cast<size_t>(r.firstCols[static_cast<size_t>(j)])],
                                upper[static_cast<size_t>(j)] = scratch[static_cast<size_t>(r.n + r.firstCols[static_cast<size_t>(j)])];
  }
  // Setting both bounds to the benchmark's value leaves only the later-stage columns free to react
  // to the scenario.
  if (int rc = ZQmodifyUpperBounds(m, k, r.firstCols.data(), r.firstVals.data())) return rc;
  if (int rc = ZQmodifyLowerBounds(m, k, r.firstCols.data(), r.firstVals.data())) return rc;
  double pinf = 0;
  // No point is requested, so r.primal keeps the wait-and-see solution that may start the next
  // scenario.
  const int solve = ZOV_solveScenarioModel(d, m, s, r.method, status, iters, z, &pinf, nullptr);
  // The solver's error code goes no further than this: callers see an unsolved status, while the
  // return value reports trouble with the bounds only.
  if (solve) *status = ZQ_STATUS_UNKNOWN;
  // Done even after a failed solve, because a shared workspace moves on to the next scenario and
  // must not carry the fixed columns along.
  if (int rc = ZQmodifyUpperBounds(m, k, r.firstCols.data(), upper.data())) return rc;
  return ZQmodifyLowerBounds(m, k, r.firstCols.data(), lower.data());
}

// Errors that end the whole run. Any other solver error is logged and the scenario is then judged
// by its status.
bool fatal(int rc) {
  return rc == ZQERR_OUT_OF_MEMORY || rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT ||
         rc == ZQERR_USER_INTERRUPT;
}

void final_lines(ws_run &r, double t0) {
  SPData *d = r.d;
  SPInfo &f = d->info;
  // Scales by the probability actually covered. If scenarios of probability 0.2 and 0.3 gave 10
  // and 20, the sum 8 divided by 0.5 is 16. A zero probSum means no fixed re-solve counted, and
  // dividing would give no number.
  if (std::fabs(f.avgObj) < kInf && r.probSum != 0) f.avgObj /= r.probSum;
  ZOV_qsort_WSstat(d, d->wsStatsCount, 0);
  sp_log(d, 1, "\nWait-and-See obj value: %g, iters: %d, time: %.2f secs", f.wsObj, r.iters, r.secs);
  sp_log(d, 1, "\nWait-and-See obj range: %g to %g", f.wsMinObj, f.wsMaxObj);
  sp_log(d, 1, "\nWait-and-See status counts: #o:%d, #f:%d, #i:%d, #u:%d",
         f.wsStatusCount[1] + f.wsStatusCount[2], f.wsStatusCount[5], f.wsStatusCount[3], f.wsStatusCount[4]);
  sp_log(d, 1, "\nExpected Avr.obj value: %g, iters: %d, time: %.2f secs", f.avgObj, r.fixIters, r.fixSecs);
  sp_log(d, 1, "\nTotal time: %.2f secs", ZQgetTic() - t0);
}

// Reached after success and failure alike. An interrupt noticed here replaces whatever code the
// run had.
int end_run(ws_run &r, int rc, ZQmodel *workspace, bool restore) {
  SPData *d = r.d;
  if (restore && d->benchModel && r.restoreRestart != kNotRead)
    ZQsetModelIntParameter(d->benchModel, ZQ_IPARAM_SOLVER_RESTART, r.restoreRestart);
  if (rc) sp_log(d, 1, "\n***Warning: Wait-and-See computations failed (error: %d)\n", rc);
  sp_log(d, 1, "\n");
  if (poll(d, workspace ? workspace : d->benchModel, 23)) rc = ZQERR_USER_INTERRUPT;
  return rc;
}

// ---------------------------------------------------------------------------
// Serial form

void serial_status(SPData *d, int s, int status, double z) {
  // Unlike the parallel form, the serial one carries on with the remaining scenarios. Setting
  // avgObj to infinity makes serial_fixed skip the re-solve of this and later scenarios. Once an
  // infeasible or unbounded status has been recorded, later failures don't replace it or its
  // scenario number.
  SPInfo &f = d->info;
  const int sense = d->core.objSense;
  if (status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_UNBOUNDED) {
    sp_log(d, 1, status == ZQ_STATUS_INFEASIBLE ? "\nWait-See model is infeasible due to scenario %d..."
                                                 : "\nWait-See model is unbounded due to scenario %d...",
           s);
    f.avgObj = sense * kInf;
    f.wsObj = z;
    if (f.status == ZQ_STATUS_UNKNOWN) f.status = status, f.wsFailScenario = s;
  } else if (!sp_status_solved(status)) {
    sp_log(d, 1, "\nWait-See model status is undetermined due to scenario %d...", s);
    f.wsObj = f.avgObj = sense * kInf;
    if (f.status == ZQ_STATUS_UNKNOWN) f.wsFailScenario = s;
  }
}

void harvest(ws_run &r, ZQmodel *m, int s) {
  SPData *d = r.d;
  const size_t n = static_cast<size_t>(r.n), mm = static_cast<size_t>(r.m);
  if (r.cls == 10) {
    // Refreshes the start for the next scenario. With the benchmark choice r.basis is left alone,
    // so the benchmark's basis is what gets stored for the scenario below.
    if (r.choice == kChoiceLast) {
      const int rc = ZQgetBasis(m, r.basis.data(), r.basis.data() + r.n);
      if (!rc) r.startAvailable = true;
      else sp_log(d, 10, "\nScenario model (%d) didn't return a basis (error %d) ...", s, rc);
    }
    if (r.choice == kChoiceBench || r.choice == kChoiceLast) {
      // Column statuses of all scenarios come first, row statuses after them. With 3 scenarios, 4
      // columns and 2 rows, scenario 1 has its columns at 4 to 7 and its rows at 14 to 15.
      const size_t C = static_cast<size_t>(r.nScen) * n;
      std::copy(r.basis.begin(), r.basis.begin() + static_cast<std::ptrdiff_t>(n),
                d->wsBases.begin() + static_cast<std::ptrdiff_t>(s * n));
      std::copy(r.basis.begin() + static_cast<std::ptrdiff_t>(n), r.basis.end(),
                d->wsBases.begin() + static_cast<std::ptrdiff_t>(C + s * mm));
    }
  } else if (r.cls == 14 && r.choice == kChoiceLast) {
    // The solve has already written its point into r.primal, so only the flag is needed for the
    // next scenario to start from it.
    r.startAvailable = true;
    std::copy(r.primal.begin(), r.primal.end(), d->wsPrimal.begin() + static_cast<std::ptrdiff_t>(s * n));
  }
}

int serial_fixed(ws_run &r, ZQmodel *m, int s, double p) {
  SPInfo &f = r.d->info;
  // An infinite expected objective can't be repaired by later scenarios, so their second solves
  // are saved.
  if (!r.fixPass || std::fabs(f.avgObj) >= kInf) return 0;
  int status = ZQ_STATUS_UNKNOWN, iters = 0;
  double z = 0;
  const double t0 = ZQgetTic();
  if (int rc = fixed_solve(r, m, s, &status, &z, &iters)) return rc;
  if (sp_status_solved(status)) {
    f.avgObj += z * p;
    r.probSum += p;
    sp_log(r.d, 6, "\nWA[%d]: EVV=%13g, Prob()=%7.5f, Obj: %13g, Iter: %4d, WA-Status: %2d, Error: %d", s,
           f.avgObj, p, z, iters, status, 0);
  } else {
    // One unsolved re-solve makes the benchmark decision's expected objective infinite for the
    // rest of the run.
    f.avgObj = r.d->core.objSense * kInf;
    sp_log(r.d, 6, "\nWA[%d]: EVV=%13g, Prob()=%7.5f, Obj: %13e, Iter: %4d, WA-Status: %2d, Error: %d", s,
           f.avgObj, p, 1.0, iters, status, 0);
  }
  r.fixIters += iters;
  r.fixSecs += ZQgetTic() - t0;
  return 0;
}

// m is a reference to the caller's pointer because the builder may create the model or change an
// existing one in place. On an early error return the model is left to ZOV_solveWS, which deletes
// its own one.
int serial_scenario(ws_run &r, ZQmodel *&m, int s) {
  SPData *d = r.d;
  double p = 0;
  if (int rc = ZOV_buildScenarioModel(d, &m, s, &p)) return rc;
  if (int rc = poll(d, m, 20)) return rc;
  if (r.startAvailable) {
    if (r.cls == 10) ZQloadBasis(m, r.basis.data(), r.basis.data() + r.n);
    else if (r.cls == 14) ZQloadVarStartPoint(m, r.primal.data());
  }
  int status = ZQ_STATUS_UNKNOWN, iters = 0;
  double z = 0;
  const double t0 = ZQgetTic();
  const int solve = ZOV_solveScenarioModel(d, m, s, r.method, &status, &iters, &z, &d->info.pInfeas,
                                           r.primal.data());
  r.iters += iters;
  r.secs += ZQgetTic() - t0;
  // Stored before the error check, so a scenario that ends the run still has its entry.
  d->wsStats[static_cast<size_t>(s)] = {z, status, s, p};
  if (solve) {
    sp_log(d, 1, "\nWait-See model failed due to scenario %d (error %d) ...", s, solve);
    if (fatal(solve)) return solve;
  }
  // Keeps a status outside 0 to 49 from indexing beyond the counters.
  if (status >= 0 && status < 50) ++d->info.wsStatusCount[status];
  if (sp_status_solved(status)) record_solved(d, s, status, z, p, r.primal.data(), r.n);
  else serial_status(d, s, status, z);
  sp_log(d, 6, "\nWS[%d]: EVV=%13g, Prob()=%7.5f, Obj: %13g, Iter: %4d, WS-Status: %2d, Error: %d, SP-Status: %2d", s,
         d->info.wsObj, p, z, iters, status, 0, d->info.status);
  // Has to come before the fixed re-solve, which works on the same model and would replace the
  // basis read here.
  harvest(r, m, s);
  if (int rc = serial_fixed(r, m, s, p)) return rc;
  return ZOV_releaseScenarioModel(d, &m);
}

}  // namespace

// Solves the scenarios in index order, which is what lets each one start from its predecessor.
// Memory exhaustion becomes an error code, and end_run still restores the benchmark's restart
// setting.
int ZOV_solveWS(SPData *d) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!d->model) return ZQERR_ILLEGAL_NULL_POINTER;
  const double t0 = ZQgetTic();
  ws_run r;
  r.d = d;
  ZQmodel *workspace = nullptr;
  int rc = 0;
  try {
    rc = start_run(r);
    const bool shared = sp_shared_workspace(d);
    if (!rc && shared) {
      sp_log(d, 1, "\nUsing benchmark model's workspace ...");
      workspace = d->benchModel;
    }
    if (!rc) rc = poll(d, workspace ? workspace : d->benchModel, 22);
    if (!rc) sp_log(d, 1, "\nSolving wait-and-see model ...");
    for (int s = 0; !rc && s < r.nScen; ++s) {
      // The shared workspace is the benchmark model (made here by the first
      // scenario when no benchmark was solved); otherwise a model per scenario.
      ZQmodel *own = nullptr;
      // Binding to the pointer itself means that a model built into a null benchModel by the first
      // scenario stays there for the next ones. In this case own remains null and the delete below
      // leaves the workspace alone.
      ZQmodel *&m = shared ? d->benchModel : own;
      rc = serial_scenario(r, m, s);
      ZQdeleteModel(&own);
    }
    if (!rc) final_lines(r, t0);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return end_run(r, rc, workspace, true);
}

// ---------------------------------------------------------------------------
// Parallel form

namespace {

// How threads tell each other to quit. error keeps the first failure and becomes the run's result;
// stop only keeps further scenarios from starting, so a run stopped without an error still prints
// its final lines. Both are touched under the lock while threads run.
struct ws_shared {
  int error = 0;
  int stop = 0;
};

// Called with the lock held. The last failing thread to arrive determines the recorded scenario
// and status.
void parallel_status(SPData *d, int s, int status, double z, ws_shared &sh) {
  SPInfo &f = d->info;
  if (status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_UNBOUNDED) {
    f.wsObj = f.avgObj = z;
    f.wsFailScenario = s;
    f.status = status;
    // With chance constraints a scenario is allowed to fail, so the others are still solved; an
    // undetermined status below stops the run in either case.
    if (d->chance.numSets == 0) sh.stop = 1;
  } else {
    f.wsObj = f.avgObj = d->core.objSense * kInf;
    f.status = ZQ_STATUS_UNKNOWN;
    f.wsFailScenario = s;
    sh.stop = 1;
  }
}

// Solves outside the lock and adds to the totals inside it. An unsolved re-solve adds neither
// objective nor probability, so the final division averages over the solved ones.
void parallel_fixed(ws_run &r, ZQmodel *m, int s, double p, int *fixIters) {
  SPData *d = r.d;
  int status = ZQ_STATUS_UNKNOWN, iters = 0;
  double z = 0;
  int rc = fixed_solve(r, m, s, &status, &z, &iters);
#pragma omp critical
  {
    SPInfo &f = d->info;
    // Tested again because another thread may have made the sum infinite while this one was
    // solving.
    if (!rc && sp_status_solved(status) && std::fabs(f.avgObj) < kInf) {
      f.avgObj += z * p;
      r.probSum += p;
    }
    sp_log(d, 6, "\nWA[%d]: EVV=%13g, Prob()=%7.5f, Obj: %13g, Iter: %4d, Status: %2d, Error: %d", s, f.avgObj,
           p, sp_status_solved(status) ? z : 1.0, iters, status, 0);
    r.fixIters += iters;
  }
  *fixIters += iters;
}

void parallel_scenario(ws_run &r, int s, ws_shared &sh, std::vector<double> &primal) {
  SPData *d = r.d;
  ZQmodel *m = nullptr;
  double p = 0;
  int rc = 0;
#pragma omp critical
  // Building reads and changes the shared stochastic data, so one thread does it at a time.
  // Unnamed critical sections share a single lock, hence this also excludes threads that are
  // recording results.
  rc = ZOV_buildScenarioModel(d, &m, s, &p);
  if (rc) {
#pragma omp critical
    if (!sh.error) sh.error = rc;
    return;
  }
  if (poll(d, m, 20)) {
#pragma omp critical
    sh.stop = 1, sh.error = sh.error ? sh.error : ZQERR_USER_INTERRUPT;
  }
  // Scenarios have no fixed order here, so there is no previous one to start from: the benchmark's
  // point is used, or zeros without one.
  if (r.cls == 14) ZQloadVarStartPoint(m, d->benchSolution.empty() ? primal.data() : d->benchSolution.data());
  int status = ZQ_STATUS_UNKNOWN, iters = 0, fixIters = 0;
  double z = 0, pinf = 0;
  bool fix = false;
  const double t0 = ZQgetTic();
  const int solve = ZOV_solveScenarioModel(d, m, s, r.method, &status, &iters, &z, &pinf, primal.data());
#pragma omp critical
  {
    r.iters += iters;
    r.secs += ZQgetTic() - t0;
    // Each thread solves with its own pinf, and the largest one is kept.
    d->info.pInfeas = std::max(d->info.pInfeas, pinf);
    d->wsStats[static_cast<size_t>(s)] = {z, status, s, p};
    if (solve) {
      sp_log(d, 1, "\nWait-See model failed due to scenario %d (error %d) ...", s, solve);
      if (fatal(solve) && !sh.error) sh.error = solve;
    }
    if (status >= 0 && status < 50) ++d->info.wsStatusCount[status];
    if (sp_status_solved(status)) record_solved(d, s, status, z, p, primal.data(), r.n);
    else parallel_status(d, s, status, z, sh);
    sp_log(d, 6, "\nWS[%d]: EVV=%13g, Prob()=%7.5f, Obj: %13g, Iter: %4d, Status: %2d, Error: %d", s, d->info.wsObj,
           p, z, iters, status, 0);
    // Other threads add to the expected objective: read it under the lock.
    fix = r.fixPass && std::fabs(d->info.avgObj) < kInf;
  }
  // Must stay outside the block above: parallel_fixed enters the same unnamed critical section,
  // and nesting it would deadlock.
  if (fix) parallel_fixed(r, m, s, p, &fixIters);
  ZQdeleteModel(&m);
}

void load_table(SPData *d, double total) {
  if (!d->model || !d->model->cb_log) return;
  char line[128];
  std::snprintf(line, sizeof line, "\n%s workload: %.2f secs\n  ", "WS", total);
  d->model->cb_log(d->model, line, d->model->cb_log_data);
  for (int k = 0; k < 10; ++k) sp_log(d, 1, "  %d ", k);
  sp_log(d, 1, "\n");
  sp_log(d, 1, "%d:|", 0);
  // The table has one entry more than there are threads; the last one is not printed.
  const int threads = static_cast<int>(d->threadLoad.size()) - 1;
  for (int t = 0; t < threads; ++t) {
    // Share of the summed time: threads with 3 and 1 seconds show as 75% and 25%.
    sp_log(d, 1, "%.0f%%|", total > 0 ? d->threadLoad[static_cast<size_t>(t)] * 100.0 / total : 0.0);
    // Starts a new row after ten threads, labelled with the tens digit. Twelve threads give rows 0
    // and 1, while exactly ten give no empty second row.
    if ((t + 1) % 10 == 0 && t + 1 < threads) sp_log(d, 1, "\n%d:|", ((t + 1) / 10) % 10);
  }
}

}  // namespace

// Every scenario gets a model of its own, so memory grows with the thread count, but no solve has
// to wait for another. Results are merged under the lock, and the order in which scenarios are
// added depends on timing.
int ZOV_solveWS_MT(SPData *d) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!d->model) return ZQERR_ILLEGAL_NULL_POINTER;
  const double t0 = ZQgetTic();
  ws_run r;
  r.d = d;
  int rc = 0;
  try {
    rc = start_run(r);
    const int threads = std::max(1, d->spPam->stoc_num_threads);
    if (!rc) {
      sp_log(d, 1, "\nCreating benchmark model's workspace ...");
      sp_log(d, 1, "\nSolving wait-and-see model (%d threads) ...", threads);
      d->threadLoad.assign(static_cast<size_t>(threads) + 1, 0.0);
      ws_shared sh;
      const int nScen = r.nScen, n = r.n;
#pragma omp parallel for schedule(static) num_threads(threads)
      for (int s = 0; s < nScen; ++s) {
        int go = 0;
#pragma omp critical
        // An OpenMP loop can't be left early, so after a failure the remaining iterations run
        // through this test and do nothing.
        go = sh.error == 0 && sh.stop == 0;
        if (!go) continue;
        std::vector<double> primal(static_cast<size_t>(n), 0.0);
        const double tick = ZQgetTic();
        parallel_scenario(r, s, sh, primal);
#ifdef _OPENMP
        const int me = omp_get_thread_num();
#else
        const int me = 0;
#endif
#pragma omp critical
        // The time includes waiting for the lock, not just solving.
        d->threadLoad[static_cast<size_t>(me)] += ZQgetTic() - tick;
      }
      rc = sh.error;
      if (!rc) {
        final_lines(r, t0);
        double total = 0;
        for (double w : d->threadLoad) total += w;
        load_table(d, total);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return end_run(r, rc, nullptr, false);
}
