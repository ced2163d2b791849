// The genetic algorithm's log and reports (progress lines, the feasible
// front, the end-of-run summary and thread workload), the heuristic-search
// entry that runs the engine on a model (through the MIP presolve when the
// model has integers), and the installation of an individual as the
// model's LP or MIP solution. Log lines may come from several threads; they
// are formatted and delivered one at a time.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "env/subsystem_hooks.h"
#include "model/model_access.h"
#include "stoch/ga/ga.h"
#include "tarvo.h"

namespace {

// Runs the engine on a model and carries its result back. XSPGA_SolveModel calls native_solve
// directly or through ZQPreAlgMIP; solve_internal then creates the instance, sets its evaluation
// function, may inject a seed, runs the loop, prints the reports, installs individual 0 and frees
// the instance. XSPGA_GetIndivSolution is the bridge from genes to model columns that both the LP
// and the MIP installation use. This mutex serializes the delivery of the lines sent through
// XSPGA_Log.
std::mutex log_mutex;

// Feasible means an infeasibility of exactly zero here, whereas XSPGA_PrintStat compares with
// tolPfeas, so the two reports can differ for a tiny violation.
int feasible_count(const GAPopulation *pop) {
  int c = 0;
  for (const GAIndividual &x : pop->ind) c += x.infeas == 0;
  return c;
}

}  // namespace

// Text beyond 255 characters is cut off, and the length returned is that of the cut text. A zero
// flag or a null instance writes nothing and returns 0.
int XSPGA_Log(GAInstance *ga, int flag, const char *fmt, ...) {
  if (!flag || !ga) return 0;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // Formatting uses the thread's own buffer, so only delivery needs the lock. logFunc runs while
  // it is held and must not call XSPGA_Log itself, because the mutex is not recursive.
  std::lock_guard<std::mutex> lock(log_mutex);
  if (ga->logFunc) {
    ga->logFunc(ga->model ? ga->model : ga->logModel, text, ga->logData);
  } else if (ga->env) {
    env_log_host(ga->env, "%s", text);
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
  return static_cast<int>(std::strlen(text));
}

void XSPGA_PrintProgress(GAInstance *ga, GAPopulation *pop) {
  if (ga->printLevel <= 0) return;
  if (pop->generation % 25 == 0)
    XSPGA_Log(ga, 1, "\n\n%6s %16s %12s %16s %12s %12s", "GenIdx", "Best-obj", "Best-Inf", "Worst-obj", "Worst-Inf",
              "CRWD");
  // The population must not be empty, and must be ordered from best to worst for the column titles
  // to hold.
  const GAIndividual &a = pop->ind.front(), &b = pop->ind.back();
  // The logarithm of zero would be minus infinity, so a zero diversity is printed as it is.
  const double d = pop->diversity != 0 ? std::log(pop->diversity) : pop->diversity;
  XSPGA_Log(ga, 1, "\n%6d %16.7e %12.2e %16.7e %12.2e %12.2e", pop->generation, XSPGA_ObjVal(ga, &a, 0),
            XSPGA_SumInf(ga, &a), XSPGA_ObjVal(ga, &b, 0), XSPGA_SumInf(ga, &b), d);
}

int XSPGA_PrintPopulFeas(GAInstance *ga, GAPopulation *pop, FILE *) {
  if (ga->printLevel <= 2) return 0;
  for (size_t i = 0; i < pop->ind.size(); ++i) {
    const GAIndividual &x = pop->ind[i];
    // Only individuals with zero infeasibility in front 1 are listed, and i stays the position in
    // the whole population, so the printed numbers can have gaps.
    if (x.infeas != 0 || x.front != 1) continue;
    XSPGA_Log(ga, 1, "\nChromosome %d: obj (", static_cast<int>(i));
    // The last objective is left to the next call, which closes the bracket; with two objectives
    // this loop prints just the first.
    for (int k = 0; k + 1 < ga->nObjs; ++k) XSPGA_Log(ga, 1, "%12f,", XSPGA_ObjVal(ga, &x, k));
    XSPGA_Log(ga, 1, "%12f), sumpinf: %g", XSPGA_ObjVal(ga, &x, ga->nObjs - 1), x.infeas);
  }
  return 0;
}

int XSPGA_PrintStat(GAInstance *ga) {
  // Individual 0 is reported as the best, so the current population must already be ordered.
  const GAIndividual &x = ga->current->ind[0];
  for (int k = 0; k < ga->nObjs; ++k) {
    if (ga->tolPfeas > XSPGA_SumInf(ga, &x)) {
      XSPGA_Log(ga, 1, "\n Feasible solution found.");
      XSPGA_Log(ga, 1, "\n Best objective (#id:%d) : %g", k, XSPGA_ObjVal(ga, &x, k));
      XSPGA_Log(ga, 1, "\n Primal infeasibility   : %g", XSPGA_SumInf(ga, &x));
    } else {
      XSPGA_Log(ga, 1, "\n No feasible solution was found.");
      XSPGA_Log(ga, 1, "\n Smallest infeasibility : %g", XSPGA_SumInf(ga, &x));
    }
  }
  const GACounters &c = *ga->counters;
  if (ga->nCont > 0) {
    XSPGA_Log(ga, 1, "\n Number of continuous crossovers : %d", c.contCrossovers);
    XSPGA_Log(ga, 1, "\n Number of continuous mutations  : %d", c.contMutations);
  }
  if (ga->nInt > 0) {
    XSPGA_Log(ga, 1, "\n Number of integer crossovers    : %d", c.intCrossovers);
    XSPGA_Log(ga, 1, "\n Number of integer mutations     : %d", c.intMutations);
  }
  ZQmodel *m = ga->model;
  // The workload table needs at least two threads and an owner model, since it is written through
  // the model's own log and not through XSPGA_Log. busy must hold an entry for each thread.
  if (ga->numThreads < 2 || !m) return 0;
  double W = 0;
  for (int t = 0; t < ga->numThreads; ++t) W += ga->busy[static_cast<size_t>(t)];
  auto pass = [&](const char *text) {
    if (m->cb_log) m->cb_log(m, text, m->cb_log_data);
  };
  std::snprintf(ga->report, sizeof ga->report, "\n%s workload: %.2f secs\n  ", "GA", W);
  pass(ga->report);
  for (int i = 0; i < 10; ++i) ZQlogmod(m, 1, "  %d ", i);
  ZQlogmod(m, 1, "\n");
  std::snprintf(ga->report, sizeof ga->report, "%d:|", 0);
  pass(ga->report);
  for (int i = 0; i < ga->numThreads; ++i) {
    // Shares are relative to the summed time: busy times of 3 and 1 seconds print 75% and 25%. A
    // zero total prints 0 and avoids the division.
    std::snprintf(ga->report, sizeof ga->report, "%.0f%%|", W > 0 ? ga->busy[static_cast<size_t>(i)] * 100 / W : 0.0);
    pass(ga->report);
    // Each row holds ten threads and starts with its tens digit: after thread 9 the label is 1,
    // and after thread 99 it wraps to 0.
    if (i % 10 == 9) ZQlogmod(m, 1, "\n%d:|", (i / 10 + 1) % 10);
  }
  return 0;
}

int XSPGA_PopFeasCnt(const GAInstance *, const GAPopulation *pop) { return pop ? feasible_count(pop) : 0; }

// Decodes first, because crossover and mutation change only the bits and leave ints stale. point
// is indexed by model column, so it needs room for the whole model; a null rows skips the
// constraint values.
int XSPGA_GetIndivSolution(GAInstance *ga, GAIndividual *x, double *point, double *rows) {
  if (ga->nInt > 0)
    if (int rc = XSPGA_DecodeIndiv(ga, x)) return rc;
  for (int i = 0; i < ga->nCont; ++i) point[ga->contCol[static_cast<size_t>(i)]] = x->cont[static_cast<size_t>(i)];
  for (int i = 0; i < ga->nInt; ++i) point[ga->intCol[static_cast<size_t>(i)]] = x->ints[static_cast<size_t>(i)];
  if (rows) return ZQcalcConFunc(ga->model, -1, point, rows);
  return 0;
}

namespace {

int load_lp(GAInstance *ga, GAIndividual *x) {
  ZQmodel *m = ga->model;
  if (int rc = ZQallocateSolution(m)) return rc;
  const int status = x->infeas == 0 ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN, twelve = 12;
  // The engine has no dual solution, so the dual objective is set to a huge value whose sign
  // follows objDir, and the dual infeasibility to 1.
  const double obj = XSPGA_ObjVal(ga, x, 0), pinf = XSPGA_SumInf(ga, x), dobj = ga->objDir * -1e30, dinf = 1.0;
  const GACounters &c = *ga->counters;
  if (int rc = ZQloadSolutionInfo(m, &twelve, nullptr, &c.simIter, &c.barIter, &c.nlpIter, &status, &twelve, &twelve,
                                  &obj, &dobj, &pinf, &dinf))
    return rc;
  const int n = static_cast<int>(ga->colTypes.size());
  // An empty row buffer becomes a null pointer, which makes XSPGA_GetIndivSolution leave out the
  // row values.
  double *g = ga->rowBuf.empty() ? nullptr : ga->rowBuf.data();
  if (int rc = XSPGA_GetIndivSolution(ga, x, ga->pointBuf.data(), g)) return rc;
  (void)n;
  return ZQloadPrimalSolution(m, &status, &obj, ga->pointBuf.data(), g, &pinf);
}

int load_mip(GAInstance *ga, GAIndividual *x) {
  ZQmodel *m = ga->model;
  if (int rc = ZQmipallocateSolution(m)) return rc;
  const int status = x->infeas == 0 ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
  const double obj = XSPGA_ObjVal(ga, x, 0);
  const GACounters &c = *ga->counters;
  // The MIP call takes the iteration counts as doubles, so they are converted into locals whose
  // addresses can be passed.
  const double sim = c.simIter, bar = c.barIter, nlp = c.nlpIter;
  double *g = ga->rowBuf.empty() ? nullptr : ga->rowBuf.data();
  if (int rc = XSPGA_GetIndivSolution(ga, x, ga->pointBuf.data(), g)) return rc;
  return ZQloadMIPSolutionInfo(m, ga->pointBuf.data(), &status, &obj, nullptr, &sim, &bar, &nlp, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// A null pop means the current population and a negative index means the first individual. With
// integers the point is installed as it is; a purely continuous model also gets a local solve.
int XSPGA_LoadPopSolution(GAInstance *ga, GAPopulation *pop, int index) {
  if (!ga || !ga->model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!pop) pop = ga->current;
  if (!pop) return ZQERR_ILLEGAL_NULL_POINTER;
  if (index < 0) index = 0;
  if (index >= ga->popSize) return ZQERR_INDEX_OUT_OF_RANGE;
  const int feas = feasible_count(pop);
  if (feas > 0) XSPGA_Log(ga, 1, "\nFinal population has %d feasible individuals", feas);
  else XSPGA_Log(ga, 1, "\nFinal population has no feasible individuals");
  GAIndividual *x = &pop->ind[static_cast<size_t>(index)];
  if (ga->nInt > 0) return load_mip(ga, x);
  if (int rc = load_lp(ga, x)) return rc;
  // A local solve from the installed point; when it does not end with a
  // solution the GA point is installed again, so it is never lost.
  ZQmodel *m = ga->model;
  // load_lp has just written the individual into pointBuf, so the local solve starts from the
  // installed point.
  ZQloadVarStartPoint(m, ga->pointBuf.data());
  int status = 0;
  const int rc = ZQoptimize(m, 0, &status);
  XSPGA_Log(ga, 1, "\nLocal solve status: %d, error:%d", status, rc);
  // Statuses 3 and 4, which XSPGA_InitIndivOpt accepts, do not count as solved here. A failed
  // local solve is only logged, and the function still returns 0.
  const bool solved = !rc && (status == 1 || status == 2 || status == 5 || status == 8);
  if (!solved) load_lp(ga, x);
  return 0;
}

namespace {

int solve_internal(ZQmodel *model, int s, void *user) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  char name[256] = "ZQmodel";
  if (ZQgetNameData(model, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 || !*name)
    std::snprintf(name, sizeof name, "%s", "ZQmodel");
  int rc = 0;
  GAInstance *ga = XSPGA_NewModel(model, s, name, &rc);
  if (!ga) {
    // Without an instance XSPGA_Log would print nothing, so the message goes straight to the
    // model's callback.
    if (model->cb_log) model->cb_log(model, "\nTerminating..\n", model->cb_log_data);
    return rc ? rc : ZQERR_OUT_OF_MEMORY;
  }
  // XSPGA_NewModel can report an error and still return an instance, so from here each step tests
  // rc and control always reaches XSPGA_Free.
  if (!rc) {
    GAEvalFunc f = s == 0 ? GAeval_StdModel : s == 1 ? GAeval_ProjIntModel : s == 4 ? GAeval_LagrModel : nullptr;
    rc = f ? XSPGA_SetEvalFunc(ga, f, user) : ZQERR_NOT_SUPPORTED;
  }
  // The seed is optional: if building it fails, the run goes on without it. This must follow
  // XSPGA_SetEvalFunc, because loading a seed evaluates it, and precede the loop; nSeeds is raised
  // only once slot 0 is filled.
  if (!rc && ga->injectOpt > 0 && s == 0 && ga->nSeeds == 0)
    if (XSPGA_InitIndivOpt(ga, ga->seed, &ga->seed->ind[0], nullptr) == 0) ga->nSeeds = 1;
  if (!rc) rc = XSPGA_SolveLoop(ga);
  if (!rc) {
    XSPGA_PrintPopulFeas(ga, ga->current, ga->streams[2]);
    XSPGA_PrintStat(ga);
    rc = XSPGA_LoadPopSolution(ga, ga->current, 0);
  }
  XSPGA_Log(ga, 1, "\nTerminating..\n");
  XSPGA_Free(&ga);
  return rc;
}

int native_solve(ZQmodel *model, void *user, void *, int *status) {
  int s = 0;
  if (model_get_int_param(model, ZQ_IPARAM_GA_SSPACE, &s)) s = 0;
  if (s != 0 && s != 1 && s != 4) return ZQERR_NOT_SUPPORTED;
  const int rc = solve_internal(model, s, user);
  if (status) {
    int n = 0, nc = 0;
    model_get_info(model, ZQ_IINFO_NUM_VARS, &n);
    model_get_info(model, ZQ_IINFO_NUM_CONT, &nc);
    // With integer columns present the status comes from the MIP solution if there is one,
    // otherwise from the model. It is filled in even when the solve returned an error.
    if (nc < n && model->mipsol) *status = model->mipsol->MIPstatus;
    else model_get_info(model, ZQ_IINFO_MODEL_STATUS, status);
  }
  return rc;
}

}  // namespace

int XSPGA_SolveModel(ZQmodel *model, ZQmodel *, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int prelevel = 0, preprint = 0, gaprint = 0, ncont = 0, nvars = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_MIP_PRELEVEL, &prelevel)) return rc;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_MIP_PREPRINTLEVEL, &preprint)) return rc;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_GA_PRINTLEVEL, &gaprint)) return rc;
  // A presolve print level of 0 follows the genetic algorithm's: any positive level there turns it
  // on at 1.
  if (preprint == 0) preprint = gaprint > 0 ? 1 : 0;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &nvars)) return rc;
  // The presolve is used only if some column is not continuous. It calls native_solve on the model
  // it passes to the callback, which need not be the one given here.
  if (prelevel > 0 && ncont < nvars)
    return ZQPreAlgMIP(
        model, [](ZQmodel *m, void *user, void *aux, int *st) { return native_solve(m, user, aux, st); }, prelevel,
        preprint, nullptr, status);
  return native_solve(model, nullptr, nullptr, status);
}

// Installs individual k of the current population, under the index rules of XSPGA_LoadPopSolution;
// the model must still hold its instance.
int ga_load_solution(ZQmodel *model, int k) {
  if (!model || !model->ga_instance) return ZQERR_INFO_NOT_AVAILABLE;
  return XSPGA_LoadPopSolution(model->ga_instance, nullptr, k);
}
