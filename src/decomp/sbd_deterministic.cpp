// SBD for block-structured deterministic models: the model becomes a
// stochastic model with a single scenario whose stages are its blocks
// (given by the host, taken from its block structure, or split by column
// types for a mixed-integer model), each stage from 1 on gets a dummy
// event of probability 1, and the stochastic solve runs with the
// equivalent handed to the SBD method. The single scenario's solution goes
// back into the model's own solution block. Thread and heuristic settings
// changed for the call, and the stochastic settings, are put back on every
// path.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "env/env.h"
#include "model/model.h"
#include "model/model_access.h"
#include "stoch/solve/sp_solve.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

struct saved_param {
  ZQmodel *m;
  ZQenv *env;
  int id, value = -99;
  bool stoc;
  void save_set(int v) {
    int rc = env ? env_get_int_param(env, id, &value)
                 : stoc ? ZQgetModelStocIntParameter(m, id, &value) : model_get_int_param(m, id, &value);
    if (rc) {
      value = -99;
      return;
    }
    if (env) ZQsetEnvIntParameter(env, id, v);
    else if (stoc) ZQsetModelStocIntParameter(m, id, v);
    else ZQsetModelIntParameter(m, id, v);
  }
  void restore() {
    if (value == -99) return;
    if (env) ZQsetEnvIntParameter(env, id, value);
    else if (stoc) ZQsetModelStocIntParameter(m, id, value);
    else ZQsetModelIntParameter(m, id, value);
  }
};

int geti(ZQmodel *m, int id) {
  int v = 0;
  model_get_info(m, id, &v);
  return v;
}

// A block of n doubles (at least one) for a MIP solution block, which
// frees its arrays with free().
double *mip_array(const std::vector<double> &v) {
  double *a = static_cast<double *>(std::calloc(std::max<size_t>(v.size(), 1), sizeof(double)));
  if (a && !v.empty()) std::copy(v.begin(), v.end(), a);
  return a;
}

// The single scenario's point as the MIP solution of a mixed-integer
// model: its duals and reduced costs are those of the slaves (the master's
// are 0), and the block's fixed-integer caches are these, so that no
// getter solves a fixed LP for them.
int load_mip_solution(ZQmodel *m, int status, const std::vector<double> &x, const std::vector<double> &y,
                      const std::vector<double> &dj) {
  const SPData *d = m->spdata;
  if (int rc = ZQmipallocateSolution(m)) return rc;
  ZQmipsol *s = m->mipsol;
  std::free(s->mip_y), std::free(s->mip_dj), std::free(s->mip_rbas), std::free(s->mip_cbas);
  s->mip_y = mip_array(y), s->mip_dj = mip_array(dj);
  const size_t rows = static_cast<size_t>(std::max(m->ncons, 1)), cols = static_cast<size_t>(std::max(m->nvars, 1));
  s->mip_rbas = static_cast<int *>(std::calloc(rows, sizeof(int)));
  s->mip_cbas = static_cast<int *>(std::calloc(cols, sizeof(int)));
  if (!s->mip_y || !s->mip_dj || !s->mip_rbas || !s->mip_cbas) {
    ZQmipdeleteSolution(&m->mipsol);
    return ZQERR_OUT_OF_MEMORY;
  }
  for (size_t j = 0; j < x.size(); ++j) s->mip_x[j] = x[j];
  s->MIPstatus = status;
  s->mip_obj = d->info.evObj;
  s->mip_bestbound = std::fabs(d->info.bestBound) < 1e30 ? d->info.bestBound : d->info.evObj;
  s->mip_abs_gap = std::fabs(s->mip_bestbound - s->mip_obj);
  s->mip_rel_gap = s->mip_abs_gap / std::max({1.0, std::fabs(s->mip_obj), std::fabs(s->mip_bestbound)});
  s->sim_iter = d->info.simIter, s->bar_iter = d->info.barIter;
  return 0;
}

// The single scenario's point, slacks, duals and reduced costs as the
// model's continuous solution, and for a mixed-integer model also as its
// MIP solution.
int load_solution(ZQmodel *m, int status) {
  SPData *d = m->spdata;
  const int n = m->nvars, r = m->ncons;
  std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(r), 0.0), dj(static_cast<size_t>(n), 0.0);
  double obj = 0;
  if (int rc = ZQgetScenarioPrimalSolution(m, 0, x.data(), &obj)) return rc;
  ZQgetScenarioDualSolution(m, 0, y.data());
  ZQgetScenarioReducedCost(m, 0, dj.data());
  ZQdeleteSolution(&m->sol);
  if (int rc = ZQallocateSolution(m)) return rc;
  ZQsol *s = m->sol;
  for (int j = 0; j < n; ++j) s->x[j] = x[static_cast<size_t>(j)], s->dj[j] = dj[static_cast<size_t>(j)];
  for (int i = 0; i < r; ++i) s->y[i] = y[static_cast<size_t>(i)], s->slack[i] = 0;
  ZQgetScenarioSlacks(m, 0, s->slack);
  const int st = status == 2 ? 1 : status;
  s->model_status = s->primal_status = st;
  s->dual_status = status == 3 ? 6 : status == 4 ? 3 : 12;
  s->basic_status = 12;
  s->pobj = s->dobj = d->info.evObj;
  s->sim_iter = d->info.simIter, s->bar_iter = d->info.barIter;
  if (geti(m, ZQ_IINFO_NUM_CONT) < n) return load_mip_solution(m, status, x, y, dj);
  return 0;
}

int dummy_event(ZQmodel *m, int stage, int row) {
  double rhs = 0;
  char type = 'E', nlp = 0;
  if (row < 0) return ZQERR_INDEX_OUT_OF_RANGE;
  if (int rc = ZQgetConstraintDatai(m, row, &type, &nlp, &rhs)) return rc;
  const double prob = 1.0;
  const int starts[2] = {0, 1}, rows[1] = {row}, cols[1] = {-5}, stvs[1] = {-1};
  return ZQaddDiscreteBlocks(m, stage, 1, &prob, starts, rows, cols, stvs, &rhs, 0);
}

int solve_staged(ZQmodel *m, int T, const int *rowStages, const int *colStages, int *status) {
  std::vector<int> first(static_cast<size_t>(T), -1), par(static_cast<size_t>(T));
  for (int i = m->ncons - 1; i >= 0; --i)
    if (rowStages[i] >= 0 && rowStages[i] < T) first[static_cast<size_t>(rowStages[i])] = i;
  for (int k = 0; k < T; ++k) par[static_cast<size_t>(k)] = k;
  if (int rc = ZQloadStageData(m, T, rowStages, colStages)) return rc;
  if (int rc = ZQloadStocParData(m, par.data(), nullptr)) return rc;
  for (int k = 1; k < T; ++k)
    if (int rc = dummy_event(m, k, first[static_cast<size_t>(k)])) return rc;
  saved_param p[4] = {{m, nullptr, ZQ_IPARAM_STOC_CALC_EVPI, -99, true},
                      {m, nullptr, ZQ_IPARAM_STOC_AUTOAGGR, -99, true},
                      {m, nullptr, ZQ_IPARAM_STOC_BENCHMARK_SCEN, -99, true},
                      {m, nullptr, ZQ_IPARAM_STOC_DEQOPT, -99, true}};
  const int v[4] = {0, 0, -5, 10};
  for (int k = 0; k < 4; ++k) p[k].save_set(v[k]);
  SPData *d = m->spdata;
  d->flags |= SP_FLAG_QUIET | SP_FLAG_BLOCK_DECOMP | SP_FLAG_NO_DISPLAY;
  int rc = ZOV_solveSP(d, status);
  d->flags &= ~(SP_FLAG_QUIET | SP_FLAG_BLOCK_DECOMP | SP_FLAG_NO_DISPLAY);
  if (!rc && (*status == 1 || *status == 2)) rc = load_solution(m, *status);
  for (auto &q : p) q.restore();
  return rc;
}

// The stochastic settings of the mixed-integer path (objective cut from the
// relaxation, untruncated master bounds), put back by ZQsolveSBD.
struct saved_stoc {
  ZQmodel *m;
  int flag = -99;
  double value = 0, infbnd = 0;
  bool have_value = false, have_infbnd = false;
  void save() {
    if (ZQgetModelStocIntParameter(m, ZQ_IPARAM_STOC_SBD_OBJCUTFLAG, &flag)) flag = -99;
    have_value = ZQgetModelStocDouParameter(m, ZQ_DPARAM_STOC_SBD_OBJCUTVAL, &value) == 0;
    have_infbnd = ZQgetModelStocDouParameter(m, ZQ_DPARAM_STOC_INFBND, &infbnd) == 0;
  }
  void restore() {
    if (flag != -99) ZQsetModelStocIntParameter(m, ZQ_IPARAM_STOC_SBD_OBJCUTFLAG, flag);
    if (have_value) ZQsetModelStocDouParameter(m, ZQ_DPARAM_STOC_SBD_OBJCUTVAL, value);
    if (have_infbnd) ZQsetModelStocDouParameter(m, ZQ_DPARAM_STOC_INFBND, infbnd);
  }
};

// The continuous relaxation's optimum bounds the master's objective: it
// becomes the objective cut's right-hand side.
void relaxation_bound(ZQmodel *m) {
  ZQsetModelStocDouParameter(m, ZQ_DPARAM_STOC_INFBND, 1e30);
  saved_param p[2] = {{m, nullptr, ZQ_IPARAM_LP_PRINTLEVEL, -99, false}, {m, nullptr, ZQ_IPARAM_NLP_PRINTLEVEL, -99, false}};
  p[0].save_set(0), p[1].save_set(0);
  int st = 0;
  const int rc = ZQoptimize(m, 0, &st);
  for (auto &q : p) q.restore();
  double obj = 0;
  if (rc || (st != 1 && st != 2) || model_get_info(m, ZQ_DINFO_POBJ, &obj)) return;
  ZQsetModelStocIntParameter(m, ZQ_IPARAM_STOC_SBD_OBJCUTFLAG, 1);
  ZQsetModelStocDouParameter(m, ZQ_DPARAM_STOC_SBD_OBJCUTVAL, obj);
}

// Two stages by column types: integers master, continuous slaves.
int solve_mixed_integer(ZQmodel *m, int *status) {
  const int n = m->nvars, r = m->ncons;
  std::vector<char> types(static_cast<size_t>(n) + 1, 'C');
  ZQgetVarType(m, types.data());
  std::vector<int> cs(static_cast<size_t>(n)), rs(static_cast<size_t>(r), 0), beg(static_cast<size_t>(n) + 1);
  const int nnz = geti(m, ZQ_IINFO_NUM_NONZ);
  std::vector<int> rows(static_cast<size_t>(nnz) + 1);
  std::vector<double> vals(static_cast<size_t>(nnz) + 1);
  if (int rc = ZQgetLPData(m, nullptr, nullptr, nullptr, nullptr, nullptr, beg.data(), nullptr, vals.data(),
                           rows.data(), nullptr, nullptr))
    return rc;
  int cont = 0;
  for (int j = 0; j < n; ++j) {
    cs[static_cast<size_t>(j)] = types[static_cast<size_t>(j)] == 'C' ? 1 : 0;
    cont += cs[static_cast<size_t>(j)];
    if (cs[static_cast<size_t>(j)])
      for (int e = beg[static_cast<size_t>(j)]; e < beg[static_cast<size_t>(j) + 1]; ++e) rs[static_cast<size_t>(rows[static_cast<size_t>(e)])] = 1;
  }
  ZQlogmod(m, 1, "%s", "\nWarning: SBD solver is defaulting to 2 stages for MILPs.");
  if (cont == n) {
    ZQlogmod(m, 1, "%s", "\nWarning: Model does not have any integer variables in stage-0");
    return ZQERR_BAD_DECOMPOSITION_STRUCTURE;
  }
  if (cont == 0) {
    ZQlogmod(m, 1, "%s", "\nWarning: Model does not have any continuous variables in stage-1");
    return ZQERR_BAD_DECOMPOSITION_STRUCTURE;
  }
  relaxation_bound(m);
  return solve_staged(m, 2, rs.data(), cs.data(), status);
}

int solve_by_structure(ZQmodel *m, int *status) {
  int nb = 0, type = 0;
  std::vector<int> rb(static_cast<size_t>(m->ncons) + 1), cb(static_cast<size_t>(m->nvars) + 1);
  if (ZQgetBlockStructure(m, &nb, rb.data(), cb.data(), &type) != 0) {
    int dt = 0;
    model_get_int_param(m, ZQ_IPARAM_DECOMPOSITION_TYPE, &dt);
    if (dt != 6) return ZQERR_BAD_DECOMPOSITION_TYPE;
    if (int rc = ZQfindBlockStructure(m, 2, 6)) return rc;
    if (int rc = ZQgetBlockStructure(m, &nb, rb.data(), cb.data(), &type)) return rc;
  }
  if (nb <= 1) return ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID;
  if (type != 6) return ZQERR_BAD_DECOMPOSITION_TYPE;
  return solve_staged(m, nb, rb.data(), cb.data(), status);
}

int run(ZQmodel *m, int T, const int *rowStages, const int *colStages, int *status) {
  ZQlogmod(m, 1, "%s", "\nSBD solver is initializing.\n");
  if (geti(m, ZQ_IINFO_NUM_NLP_VARS) > geti(m, 11009)) {
    ZQlogmod(m, 1, "%s", "\nWarning: Nonlinear models are currently not supported with SBD solver.");
    return ZQERR_BAD_DECOMPOSITION_STRUCTURE;
  }
  if (rowStages && colStages) return solve_staged(m, T, rowStages, colStages, status);
  if (rowStages || colStages) return ZQERR_ERROR_IN_INPUT;
  const bool continuous = geti(m, ZQ_IINFO_NUM_CONT) >= m->nvars;
  if (continuous) return solve_by_structure(m, status);
  return solve_mixed_integer(m, status);
}

}  // namespace

extern "C" ZQ_API int ZQsolveSBD(ZQmodel *model, int nStages, const int *rowStages, const int *colStages, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (status) *status = SP_STATUS_UNKNOWN;
  ZQenv *env = nullptr;
  ZQgetModelEnv(model, &env);
  int threads = 1, sbdThreads = 1;
  model_get_int_param(model, ZQ_IPARAM_NUM_THREADS, &threads);
  model_get_int_param(model, ZQ_IPARAM_SBD_NUM_THREADS, &sbdThreads);
  saved_param p[4] = {{model, nullptr, ZQ_IPARAM_SBD_NUM_THREADS, -99, false},
                      {model, nullptr, ZQ_IPARAM_IPM_NUM_THREADS, -99, false},
                      {model, nullptr, ZQ_IPARAM_MIP_NUM_THREADS, -99, false},
                      {model, env, ZQ_IPARAM_MIP_PREHEU_LEVEL, -99, false}};
  if (sbdThreads <= 1 && threads > 1) p[0].save_set(threads);
  p[1].save_set(1), p[2].save_set(1), p[3].save_set(0);
  saved_stoc stoc{model};
  stoc.save();
  int st = SP_STATUS_UNKNOWN, rc = 0;
  try {
    rc = run(model, nStages, rowStages, colStages, &st);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  stoc.restore();
  for (auto &q : p) q.restore();
  if (status) *status = st;
  if (rc) model_fail(model, rc);
  return rc;
}
