// Branching-priority lists for the concurrent and parallel MIP solves: one
// ranks the integer columns by how fractional the relaxation leaves them,
// the other shuffles them with a fixed seed. Both switch the model's search
// to the loaded priorities only, so that copies given different lists
// explore the tree in different orders.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/random_generators.h"
#include "mip/entry/mip_concurrent.h"
#include "tarvo.h"

namespace {

constexpr int kUseLoadedPriorities = 2;  // ZQ_IPARAM_MIP_BRANCH_PRIO: the loaded list only
constexpr int kMersenneTwister = -1;     // generator kind
constexpr int kPrioritySeed = 1001;      // fixed, so every call repeats its list
constexpr double kMidpoint = 0.5;

bool is_integer_column(const ZQmodel *m, int j) {
  return m->vartype && (m->vartype[j] == 'B' || m->vartype[j] == 'I');
}

std::vector<int> integer_columns(const ZQmodel *m) {
  std::vector<int> cols;
  for (int j = 0; j < m->nvars; ++j)
    if (is_integer_column(m, j)) cols.push_back(j);
  return cols;
}

struct ScoredColumn {
  int column;
  double score;
};

// Three-way comparison of two scored columns by their scores.
int SortElement(const ScoredColumn &a, const ScoredColumn &b) {
  if (a.score > b.score) return 1;
  if (a.score < b.score) return -1;
  return 0;
}

}  // namespace

int ZQparaPriorityMostFrac(ZQmodel *model, int direction) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_BRANCH_PRIO, kUseLoadedPriorities))
    return rc;
  const std::vector<int> cols = integer_columns(model);
  const int m = static_cast<int>(cols.size());
  std::vector<int> priority(model->nvars, 0);
  if (int rc = ZQoptimize(model, ZQ_METHOD_BARRIER, nullptr)) return rc;
  int status = ZQ_STATUS_UNKNOWN;
  model_get_info(model, ZQ_IINFO_PRIMAL_STATUS, &status);
  if (status != ZQ_STATUS_OPTIMAL && status != ZQ_STATUS_BASIC_OPTIMAL) {
    if (model->cb_log_dispatch)
      model->cb_log_dispatch(model, "\nProblem is infeasible\n", model->cb_log_data);
    return 0;
  }
  std::vector<double> x(model->nvars, 0.0);
  if (int rc = ZQgetPrimalSolution(model, x.data())) return rc;
  std::vector<ScoredColumn> pairs;
  for (int j : cols) pairs.push_back({j, std::fabs(x[j] - kMidpoint)});
  std::stable_sort(pairs.begin(), pairs.end(), [](const ScoredColumn &a, const ScoredColumn &b) {
    return SortElement(a, b) < 0;
  });
  for (int k = 0; k < m; ++k) priority[pairs[k].column] = direction == 1 ? m - k + 1 : k + 1;
  return ZQloadVarPriorities(model, priority.data());
}

int ZQparaPriorityRandom(ZQmodel *model, int direction) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_BRANCH_PRIO, kUseLoadedPriorities))
    return rc;
  RG *rg = ZQcreateRG(model->env, kMersenneTwister);
  if (!rg) return ZQERR_OUT_OF_MEMORY;
  zqi_set_rg_seed(rg, kPrioritySeed);
  const std::vector<int> cols = integer_columns(model);
  const int m = static_cast<int>(cols.size());
  std::vector<int> priority(model->nvars, 0), p(m);
  for (int k = 0; k < m; ++k) p[k] = k;
  for (int j = 0; j < m; ++j) {
    const int last = m - j - 1;
    std::swap(p[ZQgetInt32RV(rg, 0, last)], p[last]);
  }
  ZQdisposeRG(&rg);
  for (int k = 0; k < m; ++k) priority[cols[k]] = direction == 1 ? p[k] + 1 : m - p[k] + 1;
  return ZQloadVarPriorities(model, priority.data());
}
