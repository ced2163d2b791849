// The host's entry to the stochastic solve. It prepares the model's
// parameters for the solve (one MIP thread, no MIP pre-heuristics, no conic
// reformulation, an LP print level that follows the stochastic one, the
// stochastic thread count taken from the general one), runs the dispatcher
// on the stochastic data or on its sampled copy, falls back to sampling when
// the event tree is too large for an exact solve and sample sizes are
// given, and puts every parameter it changed back on every exit.
#include <cmath>
#include <new>
#include <vector>

#include "model/model.h"
#include "stoch/event_tree.h"
#include "stoch/sampling.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/stoc_info.h"
#include "env/env.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kNotRead = -99;
constexpr int kProfilerBit = 16;           // profiler level bit of the report
constexpr double kSizeCap = 2147483647.0;  // largest sample size of a stage

bool too_large(int rc) {
  return rc == ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS ||
         rc == ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
}

// Parameters saved on entry (each restored only when it was read).
struct saved_params {
  int mipThreads = kNotRead, preheu = kNotRead, conic = kNotRead, lpPrint = kNotRead;
  int stocThreads = kNotRead, envPreheu = kNotRead;
};

int prepare(ZQmodel *m, saved_params &s) {
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(m, &env)) return rc;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_MIP_NUM_THREADS, &s.mipThreads)) return rc;
  if (int rc = ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, 1)) return rc;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_MIP_PREHEU_LEVEL, &s.preheu)) return rc;
  if (int rc = ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREHEU_LEVEL, 0)) return rc;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_GOP_CONIC_REFORM, &s.conic)) return rc;
  if (int rc = ZQsetModelIntParameter(m, ZQ_IPARAM_GOP_CONIC_REFORM, 0)) return rc;
  if (int rc = env_get_int_param(env, ZQ_IPARAM_MIP_PREHEU_LEVEL, &s.envPreheu)) return rc;
  if (int rc = ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_PREHEU_LEVEL, 0)) return rc;
  int stocPrint = 2;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &s.lpPrint)) return rc;
  if (int rc = ZQgetModelStocIntParameter(m, ZQ_IPARAM_STOC_PRINT_LEVEL, &stocPrint)) return rc;
  if (s.lpPrint == 0 && stocPrint > 0)
    if (int rc = ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, stocPrint > 1 ? 1 : 0)) return rc;
  if (int rc = ZQgetModelStocIntParameter(m, ZQ_IPARAM_STOC_NUM_THREADS, &s.stocThreads)) return rc;
  if (s.stocThreads <= 1) {
    int threads = 0;
    if (int rc = model_get_int_param(m, ZQ_IPARAM_NUM_THREADS, &threads)) return rc;
    if (threads > 1)
      if (int rc = ZQsetModelStocIntParameter(m, ZQ_IPARAM_STOC_NUM_THREADS, threads)) return rc;
  }
  return 0;
}

void restore(ZQmodel *m, const saved_params &s) {
  ZQenv *env = nullptr;
  ZQgetModelEnv(m, &env);
  if (s.mipThreads != kNotRead) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, s.mipThreads);
  if (s.conic != kNotRead) ZQsetModelIntParameter(m, ZQ_IPARAM_GOP_CONIC_REFORM, s.conic);
  if (s.lpPrint != kNotRead) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, s.lpPrint);
  if (s.stocThreads != kNotRead) ZQsetModelStocIntParameter(m, ZQ_IPARAM_STOC_NUM_THREADS, s.stocThreads);
  if (s.preheu != kNotRead) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREHEU_LEVEL, s.preheu);
  if (s.envPreheu != kNotRead && env) ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_PREHEU_LEVEL, s.envPreheu);
}

int size_thread_load(SPData *d) {
  const size_t need = static_cast<size_t>(std::max(d->spPam->stoc_num_threads, 0)) + 1;
  try {
    if (d->threadLoad.size() < need) d->threadLoad.resize(need, 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int stage_of_spar(const SPCore &c, int k, int *stage) {
  return c.instruction() ? ZOV_getStageByIstv(&c, k, stage) : ZOV_getStageBySpar(&c, k, stage);
}

// The per-stage sample sizes of the fallback: 0, 2377 both defaults set,
// 2009 neither set, or a stage lookup error.
int fallback_sizes(SPData *d, std::vector<int> &sizes) {
  const int T = d->core.numStages;
  sizes.assign(static_cast<size_t>(std::max(T, 0)), 0);
  int n = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_NUM_SPARS, -1, &n)) return rc;
  const int per_spar = d->spPam->stoc_nsample_spar, per_stage = d->spPam->stoc_nsample_stage;
  if (per_spar > 0 && per_stage > 0) return ZQERR_SP_DEFAULT_SAMPLE_SIZES_PER_STOC_PARS;
  if (per_spar <= 0 && per_stage <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  for (int t = d->chance.numSets > 0 ? 0 : 1; t < T; ++t) {
    int &size = sizes[static_cast<size_t>(t)];
    if (per_spar <= 0) {
      size = per_stage;
      continue;
    }
    for (int k = 0; k < n; ++k) {
      int stage = 0;
      if (int rc = stage_of_spar(d->core, k, &stage)) return rc;
      if (stage != t) continue;
      const double product = size == 0 ? per_spar : static_cast<double>(size) * per_spar;
      if (product >= kSizeCap) {
        sp_log(d, 1, "\n***Warning: overflow in sample size is %g (max: %d)", product, 2147483647);
        size = 2147483647;
      } else {
        size = static_cast<int>(product);
      }
    }
  }
  return 0;
}

int solve_sampled(SPData *d, int *status) {
  if (d->spPam && d->sampled->spPam) *d->sampled->spPam = *d->spPam;
  return ZOV_solveSP(d->sampled, status);
}

// Returns the code; `report` tells whether the profiler report follows.
int run(ZQmodel *m, int *status, bool *report) {
  SPData *d = m->spdata;
  if (d->sampled) {
    const int rc = solve_sampled(d, status);
    *report = rc == 0;
    return rc;
  }
  const int first = ZOV_solveSP(d, status);
  if (!too_large(first)) return *report = true, first;
  std::vector<int> sizes;
  const int why = fallback_sizes(d, sizes);
  if (why == ZQERR_INFO_NOT_AVAILABLE) return *report = true, first;
  if (why) return why;
  if (int rc = ZOV_loadSampleSizes(d, sizes.data())) return rc;
  // Without a sampled copy nothing was solved: the size error stands.
  if (!d->sampled) return *report = true, first;
  const int rc = solve_sampled(d, status);
  *report = rc == 0;
  return rc;
}

int solve_sp(ZQmodel *m, int *status) {
  SPData *d = m->spdata;
  saved_params saved;
  int rc = prepare(m, saved);
  if (!rc) rc = size_thread_load(d);
  bool report = false;
  if (!rc) {
    m->sp_solving = 1;
    rc = run(m, status, &report);
  }
  int level = 0;
  if (report && model_get_int_param(m, ZQ_IPARAM_PROFILER_LEVEL, &level) == 0 && (level & kProfilerBit) &&
      m->prof_regions)
    ZQIprofDisplay(m, 0, MODEL_PROF_ROWS - 1);
  m->sp_solving = 0;
  restore(m, saved);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQsolveSP(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  if (!model->spdata) {
    model->sp_solving = 0;
    rc = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  } else {
    try {
      rc = solve_sp(model, status);
    } catch (const std::bad_alloc &) {
      model->sp_solving = 0;
      rc = ZQERR_OUT_OF_MEMORY;
    }
  }
  // The code is the model's last error, as the optimize entries leave theirs.
  model->err_optim = rc;
  return rc ? model_fail(model, rc) : 0;
}
