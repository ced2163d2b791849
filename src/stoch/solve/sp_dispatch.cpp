// One stochastic solve on a stochastic data record: the optional debug
// dump of the model, the event tree and size report, the benchmark and
// wait-and-see solves that EVPI and EVMU come from, the solution method
// chosen by the method parameter, and the bookkeeping that closes every
// solve (times, status, EVPI and EVMU, the result lines). EVPI and EVMU are
// derived only from a wait-and-see run of this very solve; results of an
// earlier solve never leak into them.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "env/env.h"
#include "model/model.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/core_instances.h"
#include "stoch/deteq/deteq.h"
#include "stoch/event_tree.h"
#include "stoch/linear_sp.h"
#include "stoch/nbd/nbd.h"
#include "stoch/sbd/sbd.h"
#include "model/results.h"
#include "stoch/wait_and_see.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/stoc_reports.h"
#include "stoch/sp_profile.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// Stands in for infinity; multiplied by the objective sense it gives the worst value, +1e30 when
// minimizing and -1e30 when maximizing.
constexpr double kInf = 1e30;
constexpr int kDumpBit = 8;  // debug-mask bit of the model dump

// True when the path names a symbolic link: the dump never writes through one.
bool is_link(const char *path) {
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A file that does not exist yet
  // makes lstat fail and counts as no link, so a first dump goes ahead.
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

void debug_dump(SPData *d) {
  if (!(d->spPam->stoc_debug_mask & kDumpBit)) return;
  // A sampled copy dumps under its own names, so solving it does not overwrite the dump of the
  // record it was sampled from.
  const bool slave = d->sampledFrom != nullptr;
  const char *names[3] = {slave ? "fooslave.core" : "foomaster.core", slave ? "fooslave.time" : "foomaster.time",
                          slave ? "fooslave.stoc" : "foomaster.stoc"};
  // All three names are checked before anything is written: one link skips the whole dump, never
  // leaving part of a set.
  for (const char *n : names)
    if (is_link(n)) {
      sp_log(d, 1, "\n***Warning: debug dump skipped, '%s' is a symbolic link.\n", n);
      return;
    }
  // The dump is a diagnostic: its result does not change the solve.
  if (d->core.instruction()) ZQwriteSMPIFile(d->model, names[0], names[1], names[2]);
  else ZQwriteSMPSFile(d->model, names[0], names[1], names[2], 0);
}

// The counters and results a solve starts from.
void begin_results(SPData *d) {
  SPInfo &f = d->info;
  f.solveTime = 0;
  f.methodStartCpu = ZQgetTic();
  f.solveStartCpu = f.methodStartCpu;
  f.status = SP_STATUS_UNKNOWN;
  f.evObj = d->core.objSense * kInf;
  f.evpi = f.evmu = 0;
  f.simIter = f.barIter = f.nlpIter = 0;
  f.lpCount = f.mipCount = f.mipLpCount = 0;
  f.wsFailScenario = -5;
  f.wsMinObj = kInf, f.wsMaxObj = -kInf;
  f.pInfeas = f.dInfeas = 0;
  std::memset(f.wsStatusCount, 0, sizeof f.wsStatusCount);
}

// Only running out of memory, a limit or a user interrupt ends the solve here. Other benchmark
// failures are passed over, since the method can still run without that result.
bool bench_fatal(int rc) {
  return rc == ZQERR_OUT_OF_MEMORY || rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT;
}

bool ws_fatal(int rc) {
  return bench_fatal(rc) || rc == ZQERR_ILLEGAL_NULL_POINTER || rc == ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED ||
         rc == ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
}

// Steps up to the method: 0 to go on, 1 to end with `rc` (status set).
int prepare(SPData *d, int *rc, int *status, bool *ws_ran) {
  // The comma returns store the code in *rc and hand back 1 in one expression. A return of 1 does
  // not imply an error: an infeasible wait-and-see run can end the solve with *rc at 0 and only
  // the status set.
  SPCore &c = d->core;
  debug_dump(d);
  if (d->chance.numSets > 0 && c.numStages != 1) return *rc = ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID, 1;
  model_get_int_param(d->model, ZQ_IPARAM_LP_PRINTLEVEL, &d->spPam->lp_print_level);
  model_get_int_param(d->model, ZQ_IPARAM_MIP_PRINTLEVEL, &d->spPam->mip_print_level);
  // A tree left by an earlier solve is reused; building it again is skipped while the flag is set.
  if (!(d->flags & SP_FLAG_TREE_BUILT))
    if ((*rc = ZOV_buildEventTree(d))) return 1;
  ZOV_dispStocStats(d);
  sp_log(d, 1, "\nSP solver is initializing.\n");
  d->info.methodStartCpu = ZQgetTic();
  for (int t = 0; t < c.numStages; ++t)
    if ((*rc = ZOV_setCoreToDefaultByStage(&c, t))) return 1;
  int bench = 0;
  {
    sp_prof_region timer(d->model, SP_PROF_BENCHMARK);
    bench = ZOV_solveBench(d, d->spPam->stoc_benchmark_scen);
  }
  if (bench_fatal(bench)) return *rc = bench, 1;
  // Leaving here keeps *ws_ran false, which makes finish() report EVPI and EVMU as 0.
  if (d->spPam->stoc_calc_evpi == 0) return 0;
  int ws = 0;
  {
    sp_prof_region timer(d->model, SP_PROF_WAIT_SEE);
    ws = d->spPam->stoc_num_threads > 1 ? ZOV_solveWS_MT(d) : ZOV_solveWS(d);
  }
  *ws_ran = true;
  // The marks of the loaded nodes and scenario are cleared after the wait-and-see run, so that
  // none of them outlives it.
  for (int &node : c.stageLoadedNode) node = -5;
  c.loadedScenario = -1;
  SPInfo &f = d->info;
  const int sense = c.objSense;
  if (f.status == ZQ_STATUS_INFEASIBLE || f.status == ZQ_STATUS_UNBOUNDED) {
    const bool inf = f.status == ZQ_STATUS_INFEASIBLE;
    // Infeasible gives the worst objective and unbounded the best: when minimizing +1e30 and
    // -1e30, when maximizing the reverse.
    f.evObj = f.wsObj = f.avgObj = (inf ? sense : -sense) * kInf;
    f.pInfeas = inf ? 1.0 : 0.0;
    f.dInfeas = inf ? 0.0 : 1.0;
    *status = f.status;
    // Without chance constraints one infeasible or unbounded outcome settles the whole model. With
    // them some scenarios may be violated, so the method still has to run.
    if (d->chance.numSets == 0) return *rc = ws, 1;
  }
  if (ws_fatal(ws)) return *rc = ws, 1;
  return 0;
}

int sp_solve_linear_copy(SPData *d, int (*method)(SPData *, int, int *), int mode, int *status);

int deteq_on_copy(SPData *l, int, int *status) { return ZOV_solveDeteq(l, status); }

// Chance-constraint sets restrict the choice: method 2 refuses them, method 4 requires them, and
// method 0 with an instruction-list core skips the matrix copy when they are present.
int run_method(SPData *d, int method, int *status) {
  const bool sets = d->chance.numSets > 0;
  switch (method) {
    case 0: {
      // The decomposition of the equivalent needs the matrix form of an
      // instruction-list core.
      if (d->spPam->stoc_deqopt == 10 && d->core.instruction() && !sets) {
        sp_prof_region timer(d->model, SP_PROF_SBD_SOLVE);
        return sp_solve_linear_copy(d, deteq_on_copy, 0, status);
      }
      if ((d->flags & SP_FLAG_BLOCK_DECOMP) && d->spPam->stoc_deqopt == 10) {
        sp_prof_region timer(d->model, SP_PROF_SBD_SOLVE);
        return ZOV_solveBenders(d, -1, status);
      }
      sp_prof_region timer(d->model, SP_PROF_DETEQ_SOLVE);
      return ZOV_solveDeteq(d, status);
    }
    case 1: return ZOV_solveBenders(d, 1, status);
    case 2: return sets ? ZQERR_BAD_SOLVER_TYPE : ZOV_solveALD(d, status);
    case 4: return sets ? ZOV_solveDS_CCP(d, status) : ZQERR_BAD_SOLVER_TYPE;
    default: return ZQERR_BAD_SOLVER_TYPE;
  }
}

// Runs once for every solve that passed the null checks, failed ones included, so times, status
// and error code are always filled in.
void finish(SPData *d, int rc, int status, bool ws_ran) {
  SPInfo &f = d->info;
  f.numThreads = d->spPam->stoc_num_threads;
  f.bucketSize = d->spPam->stoc_bucket_size;
  const double end = ZQgetTic();
  f.solveTime = end - f.solveStartCpu;
  f.totalTime = end - f.methodStartCpu;
  f.status = status;
  f.errorCode = rc;
  const int sense = d->core.objSense;
  if (sp_status_solved(status) && ws_ran) {
    // The sense makes both differences read as losses. Minimizing with wait-and-see 100, expected
    // 110 and mean-value 115 gives EVPI 10 and EVMU 5; maximizing with 120, 110 and 105 gives the
    // same.
    f.evpi = sense * (f.evObj - f.wsObj);
    f.evmu = sense * (f.avgObj - f.evObj);
  } else {
    f.evpi = f.evmu = 0;
  }
  if (!(d->flags & SP_FLAG_NO_DISPLAY)) ZOV_displayResult(d);
}

}  // namespace

int ZOV_solveSP(SPData *d, int *status) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!d->model || !d->spPam) return ZQERR_ILLEGAL_NULL_POINTER;
  begin_results(d);
  const double start = d->info.methodStartCpu;
  int rc = 0, st = SP_STATUS_UNKNOWN, method_read = -1;
  bool ws_ran = false;
  // An allocation failure in any step becomes an error code, and control still reaches finish().
  try {
    if (!prepare(d, &rc, &st, &ws_ran)) {
      method_read = d->spPam->stoc_method;
      // A setting of -1 leaves the choice open and resolves to method 0, the deterministic
      // equivalent.
      const int method = method_read == -1 ? 0 : method_read;
      d->spPam->stoc_method = method;
      rc = run_method(d, method, &st);
      // A method may succeed and leave its status only in the information record; it is picked up
      // from there before finish() overwrites that field.
      if (!rc && st == SP_STATUS_UNKNOWN && d->info.status != SP_STATUS_UNKNOWN) st = d->info.status;
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // prepare() restarted this clock after the event tree was built. Putting the entry time back
  // makes totalTime cover the tree as well.
  d->info.methodStartCpu = start;
  finish(d, rc, st, ws_ran);
  if (method_read != -1) d->spPam->stoc_method = method_read;
  if (status) *status = st;
  return rc;
}

namespace {

// Stage aggregation the nested Benders method asks for; 0 or 2332.
int auto_aggregate(SPData *d, int cls) {
  const SPCore &c = d->core;
  const int T = c.numStages;
  // Each pattern row has T + 1 entries, one per stage and a last one at index T that is tested as
  // a block count.
  if (c.blockPattern.empty() || c.blockPattern[0][static_cast<size_t>(T)] != 1)
    return ZQERR_SP_AGGREGATION_STRUCTURE_NOT_COMPATIBLE_MODEL_STAGE;
  bool regular = true;
  for (int s = 1; s < T; ++s) {
    const std::vector<int> &row = c.blockPattern[static_cast<size_t>(s)];
    // Regular means each later stage touches just itself and the stage before. With T = 3, row 2
    // as {0,1,1,2} passes; {1,0,1,2} and {1,1,1,3} do not.
    regular = regular && row[static_cast<size_t>(s)] && row[static_cast<size_t>(s) - 1] && row[static_cast<size_t>(T)] == 2;
  }
  const bool stored = !d->stoc.aggScheme.empty() && d->stoc.aggSchemeLen > 0;
  const bool threads = d->spPam->stoc_num_threads > 1;
  if (!regular && threads) return ZQERR_SP_AGGREGATION_STRUCTURE_NOT_COMPATIBLE_MODEL_STAGE;
  // A scheme already stored is kept, and a single stage has nothing to join.
  if (stored || T < 2) return 0;
  // Entries count the stages joined into each block: for T = 4, tail is {3,1} and head is {1,3}.
  const int tail[2] = {T - 1, 1}, head[2] = {1, T - 1};
  if (cls == 15) return ZOV_aggregateStages(d, tail, 2);
  if (!regular || threads) return ZOV_aggregateStages(d, head, 2);
  return 0;
}

int first_stage_integers(const SPData *d) {
  const SPCore &c = d->core;
  const SPEventTree &ev = d->stoc;
  // Without a scheme the first block is stage 0 alone. With scheme {2,1} and stage counts {3,4,5}
  // the result is 3 + 4 = 7.
  if (ev.aggScheme.empty() || ev.aggSchemeLen <= 0) return c.stageInts.empty() ? 0 : c.stageInts[0];
  int k = 0;
  for (int s = 0; s < ev.aggScheme[0] && s < static_cast<int>(c.stageInts.size()); ++s) k += c.stageInts[static_cast<size_t>(s)];
  return k;
}

int sp_solve_linear_copy(SPData *d, int (*method)(SPData *, int, int *), int mode, int *status) {
  int rc = 0;
  SPData *l = ZOV_createLinearSP(d, &rc);
  // A null copy without a code still returns an error, so the failure cannot pass for success.
  if (!l) return rc ? rc : ZQERR_INTERNAL_ERROR;
  // The copy starts from the source's counters and wait-and-see results, and the record comes back
  // whole, so finish() still finds them.
  l->info = d->info;
  rc = method(l, mode, status);
  d->info = l->info;
  // The node solution arrays come back in the implicit layout the source's
  // event tree shares with the copy's.
  d->nodePrimal.swap(l->nodePrimal), d->nodeDual.swap(l->nodeDual);
  // Capacities must move together with their arrays. Swapping leaves each array with one owner
  // when the copy is deleted.
  std::swap(d->nodePrimalCap, l->nodePrimalCap), std::swap(d->nodeDualCap, l->nodeDualCap);
  std::swap(d->nodeSlacks, l->nodeSlacks), std::swap(d->nodeReducedCosts, l->nodeReducedCosts);
  ZOV_deleteSPData(&l);
  return rc;
}

int benders_on_copy(SPData *l, int mode, int *status) { return ZOV_solveBenders(l, mode, status); }

}  // namespace

int ZOV_solveBenders(SPData *d, int mode, int *status) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (status) *status = SP_STATUS_UNKNOWN;
  int cls = 0;
  if (int rc = ZQI_get_model_type(d->model, &cls)) return rc;
  if (cls == 11 || cls == 14 || cls == 19 || d->core.numQRows > 0) return ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED;
  // An instruction-list core is solved through its matrix form.
  if (d->core.instruction()) return sp_solve_linear_copy(d, benders_on_copy, mode, status);
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  // -99 marks a parameter that could not be read; it is then neither changed nor restored.
  int pre = -99, iusol = -99;
  env_get_int_param(env, ZQ_IPARAM_LP_PRELEVEL, &pre);
  env_get_int_param(env, ZQ_IPARAM_SOLVER_IUSOL, &iusol);
  // From here the environment holds altered parameters, so later failures go through rc instead of
  // returning early past the restoring lines at the end.
  if (pre != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_LP_PRELEVEL, d->spPam->stoc_nodelp_prelevel);
  if (iusol != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_SOLVER_IUSOL, 1);
  int rc = 0, st = SP_STATUS_UNKNOWN;
  int nint = 0, nbin = 0;
  model_get_info(d->model, ZQ_IINFO_NUM_BIN, &nbin);
  model_get_info(d->model, ZQ_IINFO_NUM_INT, &nint);
  if (mode == 1 && d->spPam->stoc_autoaggr) rc = auto_aggregate(d, cls);
  if (!rc) {
    if (cls != 10 && cls != 12 && cls != 15 && cls != 16 && cls != 17) rc = ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED;
    else if (mode != 1 && mode != -1) rc = ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED;
  }
  if (!rc) {
    // Must follow auto_aggregate(), because a new scheme changes which stages count as first.
    const int first = first_stage_integers(d);
    // True when every integer variable lies in the first block. With 5 general and 3 binary
    // variables and 6 of them in the first block, the warning reports 2.
    const bool global = first == nint + nbin;
    if (!global) {
      sp_log(d, 1, "\n***Warning: slave models have %d integers.", nint + nbin - first);
      sp_log(d, 1, "\n***Warning: global feasibility cannot be guaranteed.\n");
    }
    if (mode == 1) {
      sp_prof_region timer(d->model, SP_PROF_NBD_SOLVE);
      rc = ZOV_solveNBDTree(d, &st);
    } else {
      rc = ZOV_solveSBDTree(d, &st);
    }
    // Integers in later stages make the recourse function nonconvex, so Benders cuts no longer
    // prove a result for the whole model and these two statuses are withdrawn.
    if (!global && (st == 1 || st == 2)) st = SP_STATUS_UNKNOWN;
  }
  if (status) *status = st;
  if (pre != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_LP_PRELEVEL, pre);
  if (iusol != -99) ZQsetEnvIntParameter(env, ZQ_IPARAM_SOLVER_IUSOL, iusol);
  return rc;
}

int ZOV_aggregateStages(SPData *d, const int *scheme, int n) {
  if (!d || !scheme) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n < 0) return ZQERR_ERROR_IN_INPUT;
  try {
    SPEventTree &ev = d->stoc;
    // Storage only grows, so aggSchemeLen, not the vector's size, tells how many entries count.
    // Passing n = 0 switches the scheme off, and a failed resize leaves the old one intact.
    if (ev.aggScheme.size() < static_cast<size_t>(n)) ev.aggScheme.resize(static_cast<size_t>(n));
    std::copy(scheme, scheme + n, ev.aggScheme.begin());
    ev.aggSchemeLen = n;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
