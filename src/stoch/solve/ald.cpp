// Augmented Lagrangian decomposition of a continuous stochastic model
// (method 2). Non-anticipativity is relaxed: the scenarios that share an
// event-tree node are linked in a cycle, each link (a scenario and the next
// one through the node) carries multipliers and a quadratic penalty on the
// stage's columns. An inner Jacobi loop solves every scenario subproblem
// against fixed reference points and moves the references towards the new
// points until they settle; the outer loop then moves the multipliers by
// the remaining disagreement of linked scenarios until it is below the
// tolerance. The method starts from the wait-and-see points. Subproblems
// are scenario models; with one thread they are all the benchmark model,
// moved by differences, with the penalty loaded once.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/random_generators.h"
#include "model/model.h"
#include "model/results.h"
#include "simplex/poll.h"
#include "stoch/event_tree.h"
#include "stoch/scenario_diff.h"
#include "stoch/solutions.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/stoc_info.h"
#include "model/model_access.h"
#include "tarvo.h"

struct ALDData {
  double *xTilde = nullptr;          // first block of wsSolutions: reference points
  double *xNew = nullptr;            // third block: subproblem points, then link residuals
  double *multipliers = nullptr;     // second block: link multipliers at the link's first scenario
  std::vector<int> colIndex;         // [n] 0 .. n - 1
  std::vector<double> objBuffer;     // [2n] subproblem objective, then the model's own
  int nQuad = 0;                     // columns with a penalty (all but the last stage's)
  std::vector<double> quadCoef;      // [n] 2 rho
  std::vector<int> quadRow;          // [n] -1
  std::vector<int> quadCol1, quadCol2;  // [n] i, i
};

void ZOV_deleteALD(ALDData **ald) {
  if (!ald) return;
  delete *ald;
  *ald = nullptr;
}

namespace {

constexpr double kNoValue = 1e20;  // a wait-and-see value from here on is missing

struct ald_ctx {
  SPData *d;
  ALDData *a;
  int n = 0, S = 0;
  double rho = 0.9, tau = 0.5;
};

// Visits every link (s, next of s) of every stage but the last, with the
// stage's first column and width.
template <typename F>
void for_links(const SPCore &c, const SPEventTree &ev, int S, F f) {
  for (int t = 0; t + 1 < c.numStages; ++t)
    for (int s = 0; s < S; ++s) {
      const int nx = ev.siblingScen[static_cast<size_t>(t)][static_cast<size_t>(s)];
      if (nx != s) f(s, nx, c.colStageBeg[static_cast<size_t>(t)], c.stageCols[static_cast<size_t>(t)]);
    }
}

int setup(ald_ctx &x) {
  SPData *d = x.d;
  ZOV_deleteALD(&d->aldData);
  d->aldData = new ALDData();
  x.a = d->aldData;
  if (!d->rg) return ZQERR_SP_RANDOM_NUMBER_GENERATOR_NOT_SET;
  if (ZQgetInitSeed(d->rg) == 0) zqi_set_rg_seed(d->rg, d->spPam->stoc_rg_seed);
  if (!d->benchModel || d->info.wsObj >= kNoValue) return ZQERR_INTERNAL_ERROR;
  int N = 0;
  if (int rc = ZOV_getStocInfo(d, 13234, -1, &N)) return rc;
  x.n = d->core.numCols, x.S = sp_num_scenarios(d);
  const int T = d->core.numStages;
  int lastCols = 0;
  if (int rc = ZOV_getStocInfo(d, 13242, T - 1, &lastCols)) return rc;
  const size_t NN = static_cast<size_t>(N);
  if (d->wsPrimal.size() < 3 * NN) d->wsPrimal.resize(3 * NN, 0.0);
  d->wsPrimalCap = static_cast<int>(d->wsPrimal.size());
  ALDData &a = *x.a;
  a.xTilde = d->wsPrimal.data(), a.multipliers = a.xTilde + NN, a.xNew = a.multipliers + NN;
  std::fill(a.multipliers, a.multipliers + 2 * NN, 0.0);
  const size_t n = static_cast<size_t>(x.n);
  a.colIndex.resize(n), a.objBuffer.assign(2 * n, 0.0);
  for (size_t j = 0; j < n; ++j) a.colIndex[j] = static_cast<int>(j);
  a.nQuad = x.n - lastCols;
  a.quadCoef.assign(n, 2 * x.rho), a.quadRow.assign(n, -1), a.quadCol1 = a.colIndex, a.quadCol2 = a.colIndex;
  sp_log(d, 1, "\nSolving with ALD method ...\n");
  if (sp_shared_workspace(d) && a.nQuad > 0)
    if (int rc = ZQloadQCData(d->benchModel, a.nQuad, a.quadRow.data(), a.quadCol1.data(), a.quadCol2.data(),
                              a.quadCoef.data()))
      return rc;
  sp_log(d, 1, "\n%6s %8s %8s %13s %9s", "Round", "Subp", "Iter", "Obj", "Err");
  return 0;
}

// One subproblem: the scenario's objective moved by the multipliers and the
// penalty around the linked scenarios' references. A status other than a
// solution (1, 2, or 8, which the continuous solve gives a convex
// quadratic model) comes back in `status` and ends the method.
int solve_subproblem(ald_ctx &x, int s, ZQmodel *m, double p, double *z, int *status) {
  SPData *d = x.d;
  ALDData &a = *x.a;
  const SPCore &c = d->core;
  const SPEventTree &ev = d->stoc;
  if (c.colStageBeg.empty()) return ZQERR_SP_UNDERLYING_MODEL_INVALID_TEMPORAL_ORDER;
  int ncont = 0;
  model_get_info(m, ZQ_IINFO_NUM_CONT, &ncont);
  double *dj = a.objBuffer.data(), *cost = dj + x.n;
  if (int rc = ZQgetLPData(m, nullptr, nullptr, cost, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr))
    return rc;
  for (int j = 0; j < x.n; ++j) dj[j] = p * cost[j];
  for (int t = 0; t + 1 < c.numStages; ++t) {
    const int nx = ev.siblingScen[static_cast<size_t>(t)][static_cast<size_t>(s)];
    const int pv = ev.siblingScenInv[static_cast<size_t>(t)][static_cast<size_t>(s)];
    const int c0 = c.colStageBeg[static_cast<size_t>(t)], w = c.stageCols[static_cast<size_t>(t)];
    for (int j = c0; j < c0 + w; ++j)
      dj[j] = p * cost[j] - x.rho * a.xTilde[static_cast<size_t>(nx) * x.n + j] -
              x.rho * a.xTilde[static_cast<size_t>(pv) * x.n + j] + a.multipliers[static_cast<size_t>(s) * x.n + j] -
              a.multipliers[static_cast<size_t>(pv) * x.n + j];
  }
  if (int rc = ZQmodifyObjective(m, x.n, a.colIndex.data(), dj)) return rc;
  if (!sp_shared_workspace(d) && a.nQuad > 0)
    if (int rc = ZQloadQCData(m, a.nQuad, a.quadRow.data(), a.quadCol1.data(), a.quadCol2.data(), a.quadCoef.data()))
      return rc;
  int st = ZQ_STATUS_UNKNOWN, solve = 0, it[3] = {0, 0, 0};
  double *xs = a.xNew + static_cast<size_t>(s) * x.n;
  if (ncont == x.n) {
    solve = ZQoptimize(m, 0, &st);
    if (!solve && (st == 1 || st == 2 || st == 8)) {
      model_get_info(m, ZQ_DINFO_POBJ, z);
      model_get_info(m, ZQ_IINFO_SIM_ITER, &it[0]), model_get_info(m, ZQ_IINFO_BAR_ITER, &it[1]), model_get_info(m, ZQ_IINFO_NLP_ITER, &it[2]);
      if (int rc = ZQgetPrimalSolution(m, xs)) return rc;
      ++d->info.lpCount;
    }
  } else {
    solve = ZQsolveMIP(m, &st);
    model_get_info(m, ZQ_DINFO_POBJ, z);
    model_get_info(m, ZQ_IINFO_MIP_SIM_ITER, &it[0]), model_get_info(m, ZQ_IINFO_MIP_BAR_ITER, &it[1]), model_get_info(m, ZQ_IINFO_MIP_NLP_ITER, &it[2]);
    if (int rc = ZQgetMIPPrimalSolution(m, xs)) return rc;
    ++d->info.mipCount;
  }
  d->info.simIter += it[0], d->info.barIter += it[1], d->info.nlpIter += it[2];
  sp_log(d, 10, "\nALD[%d]: P()=%7.5f, Obj: %13g, Iter: %8d, Status: %2d, Error: %d ...", s, p, *z,
         it[0] + it[1] + it[2], st, solve);
  *status = st;
  if (int rc = ZQmodifyObjective(m, x.n, a.colIndex.data(), cost)) return rc;
  return solve;
}

bool settled(int st) { return st == 1 || st == 2 || st == 8; }

double largest_change(ald_ctx &x) {
  double big = -1;
  const ALDData &a = *x.a;
  for_links(x.d->core, x.d->stoc, x.S, [&](int s, int, int c0, int w) {
    for (int j = c0; j < c0 + w; ++j) {
      const size_t at = static_cast<size_t>(s) * x.n + j;
      big = std::max(big, std::fabs(a.xTilde[at] - a.xNew[at]));
    }
  });
  return big;
}

// One sweep over the scenarios; `sub` receives a subproblem status that
// ends the method (0 when every subproblem settled).
int sweep(ald_ctx &x, double *obj, int *sub) {
  SPData *d = x.d;
  *obj = 0, *sub = 0;
  for (int s = 0; s < x.S; ++s) {
    ZQmodel *own = nullptr;
    ZQmodel *&m = sp_shared_workspace(d) ? d->benchModel : own;
    double p = 0, z = 0;
    int st = 0;
    int rc = ZOV_buildScenarioModel(d, &m, s, &p);
    if (!rc) rc = solve_subproblem(x, s, m, p, &z, &st);
    const int rel = ZOV_releaseScenarioModel(d, &m);
    ZQdeleteModel(&own);
    if (rc) return rc;
    if (rel) return rel;
    if (!settled(st)) return *sub = st > 0 ? st : ZQ_STATUS_UNKNOWN, 0;
    *obj += p * z;
  }
  return 0;
}

// The inner loop; `failed` receives the status of a subproblem that ended
// without a solution (0 when none did).
int jacobi(ald_ctx &x, int *status, double *obj, int *failed) {
  SPData *d = x.d;
  *status = ZQ_STATUS_UNKNOWN, *obj = 0, *failed = 0;
  const int limit = d->spPam->stoc_ald_inner_iter_lim;
  for (int k = 0; k < limit; ++k) {
    if (int rc = sweep(x, obj, failed)) return rc;
    if (*failed) return *status = *failed, 0;
    if (timelapsed(d->model, d->info.startStamp, 16, 0, -1.0) < 0) return ZQERR_USER_INTERRUPT;
    const double big = largest_change(x);
    if (big < 0) return ZQERR_INTERNAL_ERROR;
    if (big < d->spPam->stoc_ald_primal_feastol) return *status = 1, 0;
    const size_t N = static_cast<size_t>(x.S) * x.n;
    for (size_t i = 0; i < N; ++i) x.a->xTilde[i] = (1 - x.tau) * x.a->xTilde[i] + x.tau * x.a->xNew[i];
  }
  return 0;
}

// Link residuals into xNew and the largest of them.
double residuals(ald_ctx &x) {
  double big = -1;
  ALDData &a = *x.a;
  for_links(x.d->core, x.d->stoc, x.S, [&](int s, int nx, int c0, int w) {
    for (int j = c0; j < c0 + w; ++j) {
      const double r = a.xTilde[static_cast<size_t>(s) * x.n + j] - a.xTilde[static_cast<size_t>(nx) * x.n + j];
      a.xNew[static_cast<size_t>(s) * x.n + j] = r;
      big = std::max(big, std::fabs(r));
    }
  });
  return big;
}

void update_pi(ald_ctx &x) {
  ALDData &a = *x.a;
  for_links(x.d->core, x.d->stoc, x.S, [&](int s, int, int c0, int w) {
    for (int j = c0; j < c0 + w; ++j) a.multipliers[static_cast<size_t>(s) * x.n + j] += x.rho * a.xNew[static_cast<size_t>(s) * x.n + j];
  });
}

int expected_objective(ald_ctx &x) {
  SPData *d = x.d;
  double ev = 0;
  std::vector<double> pt(static_cast<size_t>(x.n));
  for (int s = 0; s < x.S; ++s) {
    double p = 0, z = 0;
    if (int rc = ZOV_getProbabilityByScenario(&d->core, &d->stoc, s, &p)) return rc;
    if (int rc = ZOV_getScenarioPrimalSolution(d, s, pt.data(), &z)) return rc;
    ev += p * z;
  }
  d->info.evObj = d->info.bestBound = d->info.bestObj = ev;
  return 0;
}

int outer(ald_ctx &x, int *status) {
  SPData *d = x.d;
  const int limit = d->spPam->stoc_ald_outer_iter_lim;
  int st = ZQ_STATUS_UNKNOWN;
  for (int k = 0; k < limit; ++k) {
    double obj = 0;
    int failed = 0;
    if (int rc = jacobi(x, &st, &obj, &failed)) return rc;
    if (failed) return *status = failed, 0;
    if (d->core.colStageBeg.empty()) return ZQERR_SP_CORE_FILE_MODEL_NOT_TEMPORAL_ORDER;
    const double big = residuals(x);
    if (d->spPam->stoc_ald_dual_feastol > big) {
      sp_log(d, 1, "\nALD method converged in %d major steps...\n", k);
      *status = 1;
      return expected_objective(x);
    }
    update_pi(x);
    const SPInfo &f = d->info;
    sp_log(d, 1, "\n%6d %8d %8d %13.5f %9.2e", k + 1, f.lpCount + f.mipLpCount + f.mipCount,
           f.simIter + f.barIter + f.nlpIter, obj, big);
  }
  *status = st;
  const int rc = expected_objective(x);
  return rc ? rc : ZQERR_ITER_LIMIT;
}

}  // namespace

int ZOV_solveALD(SPData *d, int *status) {
  if (status) *status = ZQ_STATUS_UNKNOWN;
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!d->model) return ZQERR_INTERNAL_ERROR;
  int cls = 0;
  if (int rc = ZQI_get_model_type(d->model, &cls)) return rc;
  if (cls == 15 || cls == 16 || cls == 19) return ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED;
  ald_ctx x{d, nullptr};
  x.rho = d->spPam->stoc_ald_dual_steplen, x.tau = d->spPam->stoc_ald_primal_steplen;
  int st = ZQ_STATUS_UNKNOWN, rc = 0;
  try {
    rc = setup(x);
    if (!rc) rc = outer(x, &st);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (status) *status = st;
  return rc;
}
