// The tuner's tasks: one task applies one parameter set to one instance
// model, solves it cold under the tuner's time limit, fills the run record
// and merges it into the instance's best record. Tasks run serially, or in
// one OpenMP region where every thread works on its own copy of each
// instance; a task whose thread copy could not be made runs after the region
// on the instance's own model, so no task ever solves a missing model.
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/model_access.h"
#include "optimize/tuner.h"

namespace {

// Takes each (instance, set) pair through the same path: load the parameters, clear old solutions,
// pick a solver by model class, store the figures and merge them into the best record. The serial
// and the parallel runner share this path and differ in who owns the model, scratch slice and log
// buffer. Baseline tasks are queued ahead of the alternatives. Shared counters, the trace file and
// best records are touched by parallel tasks inside unnamed critical sections, which all share one
// lock and so must not be nested.
constexpr int kClassLinear = 0x20, kClassConic = 0x40, kClassNonlinear = 0x80;
constexpr int kClassGlobal = 0x100, kClassMip = 0x200;

// Applies set j to the model; counts accepted and refused settings.
uint64_t load_parset(ZQmodel *model, const PamItem *set, int K, double *row, int *ok, int *bad) {
  *ok = *bad = 0;
  for (int k = 0; k < K; ++k) {
    const PamItem &it = set[k];
    // Values are held as doubles for both kinds, so integer parameters are cast back. A refused
    // setting is only counted, and the remaining ones are still applied.
    const int rc = it.xxx_type == ENV_INT_TYPE
                       ? ZQsetModelIntParameter(model, it.xxx_id, static_cast<int>(it.xxx_val))
                       : ZQsetModelDouParameter(model, it.xxx_id, it.xxx_val);
    ++(rc ? *bad : *ok);
  }
  // The hash comes from the set and not from the model, so it is the same even when the model
  // refused some settings.
  return zqtun_get_hashval(set, K, row);
}

void fill_record(ZQmodel *model, int cls, TunerResult *R) {
  auto dinfo = [&](int item) {
    double v = 0;
    model_get_info(model, item, &v);
    return v;
  };
  // Each solver class keeps its results under its own information items, so the class must be the
  // one zqtun_solve_wrap reported for this solve.
  if (cls == kClassGlobal) {
    R->obj = dinfo(ZQ_DINFO_GOP_OBJ), R->bestbound = dinfo(ZQ_DINFO_GOP_BESTBOUND);
    R->cputime = dinfo(11630), R->absgap = dinfo(11633), R->relgap = dinfo(11634);
  } else if (cls == kClassMip) {
    R->obj = dinfo(ZQ_DINFO_MIP_OBJ), R->bestbound = dinfo(ZQ_DINFO_MIP_BESTBOUND);
    R->cputime = dinfo(ZQ_DINFO_MIP_TOT_TIME), R->absgap = dinfo(11369), R->relgap = dinfo(11370);
  } else {
    // For continuous models the dual objective serves as the bound, and the time is an integer
    // number of seconds. Short runs can therefore tie on time.
    R->obj = dinfo(ZQ_DINFO_POBJ), R->bestbound = dinfo(ZQ_DINFO_DOBJ);
    int secs = 0;
    model_get_info(model, ZQ_IINFO_ELAPSED_TIME, &secs);
    R->cputime = secs;
    // Gaps never negative and never divided by a bound near 0.
    R->absgap = std::fabs(R->obj - R->bestbound);
    // With objective 10 and bound 8 the absolute gap is 2 and the relative gap 2 / 9, about 0.22.
    // With a bound of 0 the divisor is 1.
    R->relgap = R->absgap / (std::fabs(R->bestbound) + 1);
  }
}

void trace_line(ZQenv *env, ZQmodel *model, int i, uint64_t hash, std::string *buf) {
  TunerData *t = env->tuner;
  if (!t->tracelog_file) return;
  // 64 KiB each for the headings and values, held on the heap to spare the thread stacks.
  std::vector<char> head(65536), vals(65536);
  const int rc = ZQgetFormattedInfo(model, nullptr, head.data(), vals.data(), 16);
  if (rc) {
    ZQlogtun(env, buf, t->tuner_print_level > 0,
             "\nWarning: failed to get trace log for Instance #%d, (error:%d)", i, rc);
    return;
  }
  // The counters are equal until a first task is counted off, which is when the heading line
  // belongs in the file. In a serial run that is the first task.
  if (t->work_left == t->work_total) {
    std::fprintf(t->tracelog_file, "%s, %s\n", head.data(), "config");
    std::fflush(t->tracelog_file);
  }
  std::fprintf(t->tracelog_file, "%s, %llx\n", vals.data(), static_cast<unsigned long long>(hash));
  // Flushing after each line keeps finished tasks in the file even if a later solve ends the
  // process.
  std::fflush(t->tracelog_file);
}

void work_left_line(ZQenv *env, std::string *buf) {
  TunerData *t = env->tuner;
  // With 100 of 111 tasks left this prints 9.91%. The fallback divisor of 1 avoids dividing by a
  // total of zero.
  ZQlogtun(env, buf, t->tuner_print_level > 0, "\nWork left < %d (completed: %.2f%%)", t->work_left,
           100.0 - 100.0 * t->work_left / (t->work_total ? t->work_total : 1));
}

}  // namespace

int zqtun_solve_wrap(ZQmodel *model, int *status, int *cls, double tl) {
  int n = 0, m = 0, nz = 0, ncont = 0, nqc = 0, nnlp = 0, nnlpobj = 0, ncone = 0, special = 0;
  const int items[] = {ZQ_IINFO_NUM_VARS,        ZQ_IINFO_NUM_CONS,     ZQ_IINFO_NUM_NONZ,
                       ZQ_IINFO_NUM_CONT,        ZQ_IINFO_NUM_QC_NONZ,  ZQ_IINFO_NUM_NLP_NONZ,
                       ZQ_IINFO_NUM_NLPOBJ_NONZ, ZQ_IINFO_NUM_CONE_NONZ};
  // Must keep the order of items above, since the loop pairs the two arrays by position.
  int *outs[] = {&n, &m, &nz, &ncont, &nqc, &nnlp, &nnlpobj, &ncone};
  for (int k = 0; k < 8; ++k)
    if (int rc = model_get_info(model, items[k], outs[k])) return rc;
  for (int item = 11042; item <= 11046; ++item) {
    int v = 0;
    if (int rc = model_get_info(model, item, &v)) return rc;
    special += v;
  }
  // A model counts as mixed-integer when some variable isn't continuous, for example 8 continuous
  // out of 10, or when one of the five counts summed above is nonzero.
  const bool mip = ncont != n || special >= 1;
  // Solver memory and all three kinds of solution are dropped, because the same model is solved
  // again with the next set. Leftovers would give later sets a head start and distort the timing.
  ZQfreeSolverMemory(model);
  ZQdeleteSolution(&model->sol);
  ZQmipdeleteSolution(&model->mipsol);
  ZQgopdeleteSolution(&model->gopsol);
  int method = 0;
  // Read after the set was loaded, so a tuned solver method takes part in the choice below. The
  // value 0 is replaced by a default for the mixed-integer, nonlinear and conic classes.
  model_get_int_param(model, ZQ_IPARAM_SOLVER_METHOD, &method);
  int rc = 0;
  *status = ZQ_STATUS_UNKNOWN;
  if (mip && method != 7) {
    ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, tl);
    if (method == 0) ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_METHOD, 5);
    rc = ZQsolveMIP(model, status);
    *cls = kClassMip;
  } else if (mip || method == 7 || nqc > 0) {
    // The global solver is not part of this build.
    ZQsetModelDouParameter(model, ZQ_DPARAM_GOP_TIMLIM, tl);
    // Reached with method 7 or with quadratic terms in a continuous model. The error goes back
    // through zqtun_do_work and stops the run.
    rc = ZQERR_NOT_SUPPORTED;
    *cls = kClassGlobal;
  } else {
    ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_TIMLMT, tl);
    // Nonlinear terms are tested before cones, so a model with both is treated as nonlinear.
    if (nnlp + nnlpobj >= 1) {
      if (method == 0) ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_METHOD, 4);
      *cls = kClassNonlinear;
    } else if (ncone >= 1) {
      if (method == 0) ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_METHOD, 3);
      *cls = kClassConic;
    } else {
      *cls = kClassLinear;
    }
    // Only the linear class passes the method as an argument. For the other two it is held in the
    // model parameter set above.
    rc = ZQoptimize(model, *cls == kClassLinear ? method : 0, status);
  }
  return rc;
}

// j is the set, i the instance and h the thread slot. The caller must guarantee that no other
// thread uses the same model, slot or buffer meanwhile.
int zqtun_do_work(ZQenv *env, ZQmodel *model, int j, int i, int h, std::string *buf) {
  TunerData *t = env->tuner;
  const int P = t->tuner_options.max_parsets, K = t->nparxxx;
  const int lvl = t->tuner_print_level;
  const std::string &key = t->instances[static_cast<size_t>(i)].key;
  int ok = 0, bad = 0;
  // Thread h owns K consecutive values: with K = 5, thread 2 starts at offset 10. Threads can
  // therefore hash at the same time without a lock.
  double *row = &t->hash_buffers[static_cast<size_t>(h) * static_cast<size_t>(K > 0 ? K : 1)];
  const uint64_t hash = load_parset(model, t->parsets[static_cast<size_t>(j)], K, row, &ok, &bad);
  if (t->pavConfigHash[static_cast<size_t>(j)] == 0)
    t->pavConfigHash[static_cast<size_t>(j)] = hash;
#pragma omp critical
  {
    ZQlogtun(env, buf, lvl > 0, "\n\nStarting instance #%d '%s'", i, key.c_str());
    work_left_line(env, buf);
  }
  if (ok != K) ZQlogtun(env, buf, lvl > 0, "\nWarning: %d tuned parameters were refused", bad);
  // Each (i, j) pair is queued once, so the threads write to different records.
  TunerResult &R = t->results[static_cast<size_t>(i)][static_cast<size_t>(j)];
  zqtun_init_result(&R, i, j, 1, P);
  char label[64];
  std::snprintf(label, sizeof label, "config[%d]%c", j, j == P ? '*' : ' ');
  ZQlogtun(env, buf, lvl > 0, "\nInstance #%d is solving with %s (%llx) (#par.ok:%d, #par.err:%d)",
           i, label, static_cast<unsigned long long>(hash), ok, bad);
  zqtun_disp_parsets(env, t->parsets[static_cast<size_t>(j)], K, label, buf);
  if (lvl > 3) {
    char par[64];
    std::snprintf(par, sizeof par, "config%d_%llx.par", j, static_cast<unsigned long long>(hash));
    // A parameter file that cannot be written gives a warning only, and the solve goes ahead.
    if (const int w = ZQwriteModelParameter(model, par)) {
      char msg[1024] = {0};
      ZQgetErrorMessage(env, w, msg);
      ZQlogtun(env, buf, 1, "\nWarning: Instance #%d's working parameters cannot be saved as %s", i,
               par);
      ZQlogtun(env, buf, 1, "\nWarning: Error %d: %s", w, msg);
    } else {
      ZQlogtun(env, buf, 1, "\nInstance #%d's working parameters is saved as %s", i, par);
    }
  }
  int status = ZQ_STATUS_UNKNOWN, cls = 0;
  const int e = zqtun_solve_wrap(model, &status, &cls, t->tuner_options.time_limit);
#pragma omp critical
  // The lock covers the shared file and the counters that decide on the heading.
  trace_line(env, model, i, hash, buf);
  // Stored before the error check, so a failed run leaves its status and error code in the record.
  R.status = status, R.opterr = e;
  // Reaching the time limit is a normal outcome here and its figures are still recorded and
  // compared. Any other error is returned and ends the run.
  if (e != 0 && e != ZQERR_TIME_LIMIT) {
    ZQlogtun(env, buf, lvl > 0, "\nInstance failed to solve, status:%d, err:%d", status, e);
    return e;
  }
  fill_record(model, cls, &R);
  ZQlogtun(env, buf, lvl > 0, "\nInstance #%d, config[%d] run completed, status:%d (%.2f secs)", i,
           j, status, R.cputime);
#pragma omp critical
  {
    TunerResult &B = t->results[static_cast<size_t>(i)][static_cast<size_t>(P) + 1];
    // With status 11 to 14 there is nothing to compare, so the best record is left alone. The task
    // still counts as done.
    if (status >= 11 && status <= 14) {
      --t->work_left;
      work_left_line(env, buf);
      ZQlogtun(env, buf, lvl > 0, "\nWarning: cannot update best config[], model status was %d",
               status);
    } else {
      // Runs under the lock because it may also reset other records of this instance. The displays
      // follow so that "Best" already includes this run.
      zqtun_update_best_result(env, &B, &R, j, 1, buf);
      ZQlogtun(env, buf, lvl > 0, "\n");
      zqtun_disp_result(env, &R, t->tuner_options.criterion, "Current", buf);
      zqtun_disp_result(env, &B, t->tuner_options.criterion, "Best   ", buf);
      --t->work_left;
      work_left_line(env, buf);
    }
  }
  return 0;
}

int zqtun_run_serial(ZQenv *env, TunerData *t) {
  const int P = t->tuner_options.max_parsets;
  const int lvl = t->tuner_print_level;
  std::string buf;
  auto task = [&](int i, int j) {
    // The buffer is reused, so it is emptied first; otherwise the output of earlier tasks would be
    // printed again.
    buf.clear();
    const int rc = zqtun_do_work(env, t->instance_models[static_cast<size_t>(i)], j, i, 0, &buf);
    ZQlogtunstr(env, lvl > 0, buf.c_str());
    return rc;
  };
  const int I = static_cast<int>(t->instances.size());
  ZQlogtun(env, nullptr, lvl > 0, "\n\nSolving instances with default (baseline) settings");
  // All baselines run before any alternative, so every loaded instance has a baseline result to
  // measure against. The first error ends the run.
  for (int i = 0; i < I; ++i)
    if (t->instance_models[static_cast<size_t>(i)])
      if (int rc = task(i, P)) return rc;
  ZQlogtun(env, nullptr, lvl > 0, "\n\nSolving instances with alternative configurations");
  for (int i = 0; i < I; ++i)
    for (int j = 0; j < P && t->instance_models[static_cast<size_t>(i)]; ++j)
      if (int rc = task(i, j)) return rc;
  return 0;
}

int zqtun_run_cc(ZQenv *env, TunerData *t) {
  const int P = t->tuner_options.max_parsets, T = t->tuner_options.nthreads;
  const int I = static_cast<int>(t->instances.size());
  const int lvl = t->tuner_print_level;
  std::vector<std::pair<int, int>> tasks;  // (instance, set)
  for (int i = 0; i < I; ++i)
    if (t->instance_models[static_cast<size_t>(i)]) tasks.push_back({i, P});
  for (int i = 0; i < I; ++i)
    for (int j = 0; j < P && t->instance_models[static_cast<size_t>(i)]; ++j)
      tasks.push_back({i, j});
  const int ntasks = static_cast<int>(tasks.size());
  // A vector of char and not bool: threads may write different char elements at the same time,
  // whereas packed bits would share memory.
  std::vector<char> deferred(static_cast<size_t>(ntasks), 0);
  int error = 0;
#pragma omp parallel for num_threads(T) schedule(static)
  // An OpenMP loop cannot be left early by break or return, so after an error the remaining
  // iterations are skipped with continue.
  for (int q = 0; q < ntasks; ++q) {
    int err = 0;
#pragma omp atomic read
    err = error;
    if (err) continue;
    const int h = T < 2 ? 0 : omp_get_thread_num();
    const int i = tasks[static_cast<size_t>(q)].first;
    // The thread number selects the column, so two threads never solve on the same model object.
    ZQmodel *m = t->thread_models[static_cast<size_t>(i)][static_cast<size_t>(h)];
    if (!m) {
      deferred[static_cast<size_t>(q)] = 1;  // no copy for this thread: run it afterwards
      continue;
    }
    std::string &buf = t->thread_logs[static_cast<size_t>(h)];
    // The task has released its own critical sections by the time it returns. Entering the next
    // one here therefore cannot deadlock.
    const int rc = zqtun_do_work(env, m, tasks[static_cast<size_t>(q)].second, i, h, &buf);
#pragma omp critical
    {
      // Keeps the first error to arrive. Printing under the same lock holds the output of one task
      // together.
      if (rc && !error) error = rc;
      ZQlogtunstr(env, lvl > 0, buf.c_str());
      buf.clear();
    }
  }
  // Tasks without a thread copy, on the instance's own model, one at a time.
  for (int q = 0; q < ntasks && !error; ++q) {
    // Say thread 3 has no copy of an instance: its tasks for that instance were marked and are run
    // here. They are skipped if an error has already occurred.
    if (!deferred[static_cast<size_t>(q)]) continue;
    const int i = tasks[static_cast<size_t>(q)].first;
    std::string &buf = t->thread_logs[0];
    // The parallel region is over, so slot 0, its log and the instance's own model are free to
    // use. An error stored here ends the loop through its condition.
    error = zqtun_do_work(env, t->instance_models[static_cast<size_t>(i)],
                          tasks[static_cast<size_t>(q)].second, i, 0, &buf);
    ZQlogtunstr(env, lvl > 0, buf.c_str());
    buf.clear();
  }
  return error;
}
