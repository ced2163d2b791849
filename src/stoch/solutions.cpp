// Scenario and node solutions of a solved stochastic model. The answer
// lives where the method that ran left it: in one of the deterministic
// equivalents (chance-constrained, node-wise, scenario-wise), in the node
// arrays of the decomposition or in the wait-and-see arrays. These getters
// read the first source that holds the quantity asked for: a scenario's
// primal values, slacks, duals and reduced costs (root to leaf, returned in
// the order the host loaded rows and columns), one node's (core order), the
// scenario objective and the outcome of every stochastic parameter under a
// scenario. Nothing here solves.
#include <algorithm>
#include <cstring>
#include <new>

#include "model/model_access.h"
#include "nlp/nlp.h"
#include "stoch/core_instances.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/solutions.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

// Returned when the event tree has not been built or when no source holds the requested quantity.
constexpr int kNA = ZQERR_INFO_NOT_AVAILABLE;

// The best primal vector of a model: global, then MIP, then continuous.
const double *best_primal(const ZQmodel *m, double *obj) {
  if (!m) return nullptr;
  // An array counts only together with a known status, so an allocated vector without a result
  // falls through to the next source. The returned pointer is borrowed from the model, and obj is
  // left untouched when nullptr is returned.
  if (m->gopsol && m->gopsol->gop_x && m->gopsol->GOPstatus != ZQ_STATUS_UNKNOWN) {
    if (obj) *obj = m->gopsol->gop_obj;
    return m->gopsol->gop_x;
  }
  if (m->mipsol && m->mipsol->mip_x && m->mipsol->MIPstatus != ZQ_STATUS_UNKNOWN) {
    if (obj) *obj = m->mipsol->mip_obj;
    return m->mipsol->mip_x;
  }
  if (m->sol && m->sol->x && m->sol->model_status != ZQ_STATUS_UNKNOWN) {
    if (obj) *obj = m->sol->pobj;
    return m->sol->x;
  }
  return nullptr;
}

// Tells the slack getters that the equivalent has an integer solution, whose slacks have to be
// computed at that point instead of being taken from the continuous solution.
bool has_mip_point(const ZQmodel *m) {
  return m && m->mipsol && m->mipsol->mip_x && m->mipsol->MIPstatus != ZQ_STATUS_UNKNOWN;
}

// Continuous-solution arrays: slacks, duals, reduced costs.
const double *sol_array(const ZQmodel *m, char which) {
  if (!m || !m->sol || m->sol->model_status == ZQ_STATUS_UNKNOWN) return nullptr;
  switch (which) {
    case 's': return m->sol->slack;
    case 'y': return m->sol->y;
    // Takes every other letter as reduced costs; 'x' must not come here, and node_values sends it
    // to best_primal instead.
    default: return m->sol->dj;
  }
}

// Only grows the shared buffer: with 8 entries, a request for 5 changes nothing and one for 12
// resizes. Growth can move the storage, so pointers taken from scratch before this call must not
// be used after it.
int grow_scratch(SPData *d, int n) {
  try {
    if (static_cast<int>(d->scratch.size()) < n) d->scratch.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  d->scratchCap = static_cast<int>(d->scratch.size());
  return 0;
}

// One node of a path with its stage, widths and offsets.
struct path_node {
  // The offsets give the node's first column and row in a vector that holds every node once. Both
  // the node-wise equivalent and the decomposition's node arrays are read with them.
  int node, stage, cols, rows, colOff, rowOff;
};

// Lists the nodes a scenario passes through, with everything needed to cut its values out of a
// node-wise vector. The output is complete only when 0 is returned.
int open_path(SPData *d, int scenario, std::vector<path_node> &out) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!(d->flags & SP_FLAG_TREE_BUILT)) return kNA;
  int len = 0;
  // With a null list the call reports just the length here, and the nodes themselves are taken
  // from the tree's pathBuf.
  if (int rc = ZOV_getNodeListByScenario(&d->core, &d->stoc, scenario, nullptr, &len)) return rc;
  // Copied because pathBuf is shared storage of the tree, and the loop below calls further tree
  // functions while it still needs the list.
  const std::vector<int> nodes(d->stoc.pathBuf.begin(), d->stoc.pathBuf.begin() + len);
  out.clear();
  // The buffer runs from leaf to root, so {5, 2, 0} becomes the path 0, 2, 5. node_values depends
  // on this order when it indexes the path by stage.
  for (int k = len - 1; k >= 0; --k) {  // root to leaf
    path_node p{nodes[static_cast<size_t>(k)], -1, 0, 0, 0, 0};
    if (int rc = ZOV_getStageByNode(&d->core, &d->stoc, p.node, &p.stage)) return rc;
    p.cols = d->core.stageCols[static_cast<size_t>(p.stage)];
    p.rows = d->core.stageRows[static_cast<size_t>(p.stage)];
    if (int rc = ZOV_getDeqColOffsetByNode(d, p.node, &p.colOff)) return rc;
    if (int rc = ZOV_getDeqRowOffsetByNode(d, p.node, &p.rowOff)) return rc;
    out.push_back(p);
  }
  return 0;
}

// Copies each node's block (width by `rows`) from `src` at its offset, one
// stage after the other; a null source writes zeros when `zeros` is set.
void walk_copy(const std::vector<path_node> &path, const double *src, bool rows, double *to) {
  // Position in the output, which is packed without gaps while the source blocks may lie far
  // apart. Widths 2 and 3 with offsets 0 and 8 copy source entries 0-1 to 0-1 and 8-10 to 2-4.
  int at = 0;
  for (const path_node &p : path) {
    const int n = rows ? p.rows : p.cols, off = rows ? p.rowOff : p.colOff;
    if (src) std::memcpy(to + at, src + off, sizeof(double) * static_cast<size_t>(n));
    else std::memset(to + at, 0, sizeof(double) * static_cast<size_t>(n));
    at += n;
  }
}

// An instruction core's objective is evaluated on the instance of the
// scenario the core holds.
int instruction_objective(SPData *d, const double *x, double *obj) {
  // Builds a temporary model in the same environment, evaluates the objective at x and deletes the
  // model again on success and on failure alike.
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  rc = ZOV_core2Model(d, m, SP_SCEN_PROBE, 0, nullptr);
  int errors = 0;
  // The constant is taken off so that the result agrees with the linear cases of
  // scenario_objective, which sum only cost times value.
  if (!rc) *obj = ZQcalObjective(m, x, &errors) - d->core.objConst;
  ZQdeleteModel(&m);
  return rc ? rc : errors ? ZQERR_INTERNAL_ERROR : 0;
}

// The scenario objective of values x in core order (no probability weight,
// no constant).
int scenario_objective(SPData *d, const double *x, double *obj) {
  // The costs are read from the core as it stands, so ZOV_modifyCoreByScenario must have run for
  // the wanted scenario first; otherwise the sum uses the costs of whichever scenario was applied
  // last.
  const SPCore &c = d->core;
  *obj = 0;
  if (c.instruction()) return instruction_objective(d, x, obj);
  if (!c.colStageBeg.empty()) {
    for (int t = 0; t < c.numStages; ++t) {
      // The diagonal block of stage t carries that stage's costs, numbered from 0 within the
      // stage. If stage 1 begins at column 3, its cost[2] is multiplied by x[5].
      const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, t))];
      const int c0 = c.colStageBeg[static_cast<size_t>(t)];
      for (int k = 0; k < b.nCols; ++k) *obj += x[c0 + k] * b.cost[static_cast<size_t>(k)];
    }
    return 0;
  }
  // A core without stage offsets is treated as one list of columns, with the costs taken from the
  // core model.
  if (!c.colStage.empty() && c.coreModel)
    for (int j = 0; j < c.numCols; ++j) *obj += x[j] * c.coreModel->cost[j];
  return 0;
}

// Tries the sources in a fixed order and fills x in core order. It sets obj only for the
// chance-constrained equivalent and signals this through whole; in the other cases the caller has
// to compute the objective from x.
int primal_values(SPData *d, int scenario, double *x, double *obj, bool *whole) {
  const SPEventTree &ev = d->stoc;
  const int n = d->core.numCols;
  *whole = false;
  // One point serves all scenarios here, so the scenario number is not used, and the solver's
  // objective is that of the entire equivalent.
  if (ev.deteqChance) {
    double o = 0;
    const double *v = best_primal(ev.deteqChance, &o);
    if (!v) return kNA;
    std::memcpy(x, v, sizeof(double) * static_cast<size_t>(n));
    *obj = o, *whole = true;
    return 0;
  }
  // Needed for the node-wise sources, but opened for the scenario-wise ones too, so that a path
  // error ends the call before the number is used in an offset.
  std::vector<path_node> path;
  if (int rc = open_path(d, scenario, path)) return rc;
  if (ev.deteqImplicit) {
    const double *v = best_primal(ev.deteqImplicit, nullptr);
    if (!v) return kNA;
    walk_copy(path, v, false, x);
    return 0;
  }
  // The decomposition's node array has the same layout as the node-wise equivalent, so the same
  // path offsets apply.
  if (!d->nodePrimal.empty()) return walk_copy(path, d->nodePrimal.data(), false, x), 0;
  // Scenario-wise vectors hold one block of n values per scenario: with n = 5, scenario 2 occupies
  // entries 10 to 14.
  const size_t at = static_cast<size_t>(scenario) * static_cast<size_t>(n);
  if (ev.deteqExplicit) {
    const double *v = best_primal(ev.deteqExplicit, nullptr);
    if (!v) return kNA;
    std::memcpy(x, v + at, sizeof(double) * static_cast<size_t>(n));
    return 0;
  }
  // The array is compared with the end of the block because it may be empty or shorter than the
  // scenario needs. The augmented Lagrangian method keeps its reference points at the front of
  // this array and reads them back through here.
  if (at + static_cast<size_t>(n) <= d->wsPrimal.size()) {
    std::memcpy(x, d->wsPrimal.data() + at, sizeof(double) * static_cast<size_t>(n));
    return 0;
  }
  return kNA;
}

// Writes obj even on failure, and accepts null for either output.
int scenario_primal(SPData *d, int scenario, double *x, double *obj) {
  if (obj) *obj = 0;
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!(d->flags & SP_FLAG_TREE_BUILT)) return kNA;
  // A caller that wants only the objective passes null; the values are still needed to compute it,
  // so they go to the shared scratch buffer.
  if (!x) {
    if (int rc = grow_scratch(d, d->core.numCols)) return rc;
    x = d->scratch.data();
  }
  double o = 0;
  bool whole = false;
  int rc = primal_values(d, scenario, x, &o, &whole);
  if (!rc && !whole) {
    // The core may hold another scenario's data at this point, so it is moved to this one before
    // its costs are applied to x. This changes the shared core and is not undone here.
    rc = ZOV_modifyCoreByScenario(&d->core, &d->stoc, scenario, nullptr);
    if (!rc) rc = scenario_objective(d, x, &o);
  }
  if (obj) *obj = o;
  return rc;
}

// Slacks of the scenario's instance at x (core order).
int instance_slacks(SPData *d, int scenario, const double *x, double *s) {
  // Builds the scenario's own model for a moment and evaluates its rows at x, which works for
  // points that came without slacks. The cost is one model build per call.
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  rc = ZOV_core2Model(d, m, scenario, 0, nullptr);
  int errors = 0;
  // Evaluation errors are counted separately from the build's return code; any such error is
  // reported as an internal error after the model has been deleted.
  if (!rc) ZQcalSlacks(m, x, s, &errors, 0, 0);
  ZQdeleteModel(&m);
  return rc ? rc : errors ? ZQERR_INTERNAL_ERROR : 0;
}

// Slacks of a whole equivalent at its MIP point, computed once per solve:
// a cache of the other equivalent, or of another point (the equivalent was
// solved again), is computed anew.
int deteq_slacks(SPData *d, ZQmodel *m, int bit, const double **out) {
  // Requires a MIP point; the callers test has_mip_point first, because mipsol is dereferenced
  // without a check.
  const double *x = m->mipsol->mip_x;
  const size_t n = static_cast<size_t>(m->nvars);
  // The flag alone says which equivalent the cache belongs to, not at which point it was computed,
  // so the stored point is compared entry by entry as well.
  const bool same_point = d->deteqSlacksAt.size() == n && std::equal(x, x + n, d->deteqSlacksAt.begin());
  if (!(d->flags & bit) || !same_point) {
    try {
      d->deteqSlacks.assign(static_cast<size_t>(m->ncons), 0.0);
      d->deteqSlacksAt.assign(x, x + n);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    int errors = 0;
    ZQcalSlacks(m, m->mipsol->mip_x, d->deteqSlacks.data(), &errors, 0, 0);
    if (errors) return ZQERR_INTERNAL_ERROR;
    // Both equivalents share one slack buffer, so filling it for one drops the mark of the other
    // before the new mark is set.
    d->flags &= ~(SP_FLAG_SLACKS_IMPLICIT | SP_FLAG_SLACKS_EXPLICIT);
    d->flags |= bit;
  }
  *out = d->deteqSlacks.data();
  return 0;
}

int scenario_slacks(SPData *d, int scenario, double *s) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!(d->flags & SP_FLAG_TREE_BUILT)) return kNA;
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPEventTree &ev = d->stoc;
  if (ev.deteqChance) {
    const double *x = best_primal(ev.deteqChance, nullptr);
    // Unlike the primal point, slacks do depend on the scenario, because each scenario puts its
    // own data into the rows. A negative number is therefore refused here.
    if (scenario < 0 || !x) return kNA;
    return instance_slacks(d, scenario, x, s);
  }
  const int m = d->core.numRows;
  if (ev.deteqImplicit) {
    std::vector<path_node> path;
    if (int rc = open_path(d, scenario, path)) return rc;
    const double *src = sol_array(ev.deteqImplicit, 's');
    // For an integer solution the computed slacks replace the pointer to the continuous ones. If
    // neither exists, src stays null and walk_copy writes zeros.
    if (has_mip_point(ev.deteqImplicit))
      if (int rc = deteq_slacks(d, ev.deteqImplicit, SP_FLAG_SLACKS_IMPLICIT, &src)) return rc;
    walk_copy(path, src, true, s);
    return 0;
  }
  // The array serves only as a sign that the decomposition ran; the slacks are computed afresh
  // from the scenario's primal values on its own model.
  if (d->nodeSlacks) {
    std::vector<double> x(static_cast<size_t>(d->core.numCols));
    if (int rc = scenario_primal(d, scenario, x.data(), nullptr)) return rc;
    return instance_slacks(d, scenario, x.data(), s);
  }
  if (ev.deteqExplicit) {
    std::vector<path_node> path;
    if (int rc = open_path(d, scenario, path)) return rc;
    const double *src = sol_array(ev.deteqExplicit, 's');
    if (has_mip_point(ev.deteqExplicit))
      if (int rc = deteq_slacks(d, ev.deteqExplicit, SP_FLAG_SLACKS_EXPLICIT, &src)) return rc;
    // Rows are stacked scenario by scenario, as the columns are in the primal vector: with 4 rows,
    // scenario 3 starts at entry 12.
    const size_t at = static_cast<size_t>(scenario) * static_cast<size_t>(m);
    if (src) std::memcpy(s, src + at, sizeof(double) * static_cast<size_t>(m));
    else std::memset(s, 0, sizeof(double) * static_cast<size_t>(m));
    return 0;
  }
  return kNA;
}

// Duals ('y') or reduced costs ('d') of a scenario.
int scenario_dual_side(SPData *d, int scenario, double *out, char which) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!(d->flags & SP_FLAG_TREE_BUILT)) return kNA;
  if (!out) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPEventTree &ev = d->stoc;
  // The equivalent has one set of rows and columns for all scenarios, and no per-scenario duals or
  // reduced costs are derived from it.
  if (ev.deteqChance) return kNA;
  const bool rows = which == 'y';
  std::vector<path_node> path;
  // True when a node-wise source exists for the requested side: the equivalent, or the matching
  // array of the decomposition. Duals and reduced costs are tested separately, since one can be
  // present without the other.
  if (ev.deteqImplicit || (rows ? !d->nodeDual.empty() : d->nodeReducedCosts != nullptr)) {
    if (int rc = open_path(d, scenario, path)) return rc;
    const double *src = ev.deteqImplicit ? sol_array(ev.deteqImplicit, which)
                        : rows           ? d->nodeDual.data()
                                         : d->nodeReducedCosts;
    // Missing duals are returned as zeros by walk_copy, while missing reduced costs are reported
    // as not available.
    if (!src && !rows) return kNA;
    walk_copy(path, src, rows, out);
    return 0;
  }
  if (ev.deteqExplicit) {
    const int n = rows ? d->core.numRows : d->core.numCols;
    const double *src = sol_array(ev.deteqExplicit, which);
    // This branch does not open a path, so the scenario number is checked here before it becomes
    // an offset into the stacked vector.
    if (scenario < 0 || scenario >= sp_num_scenarios(d)) return ZQERR_INDEX_OUT_OF_RANGE;
    const size_t at = static_cast<size_t>(scenario) * static_cast<size_t>(n);
    if (src) std::memcpy(out, src + at, sizeof(double) * static_cast<size_t>(n));
    else std::memset(out, 0, sizeof(double) * static_cast<size_t>(n));
    return 0;
  }
  return kNA;
}

// One node's values: 'x' primal, 'y' duals, 'd' reduced costs, 's' slacks.
int node_values(SPData *d, int scenario, int stage, double *out, char which) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!(d->flags & SP_FLAG_TREE_BUILT)) return kNA;
  if (!out) return ZQERR_ILLEGAL_NULL_POINTER;
  // Must precede the indexing of path, which holds one entry per stage, the root being stage 0.
  if (stage < 0 || stage >= d->core.numStages) return ZQERR_INDEX_OUT_OF_RANGE;
  std::vector<path_node> path;
  if (int rc = open_path(d, scenario, path)) return rc;
  const path_node &p = path[static_cast<size_t>(stage)];
  const bool rows = which == 'y' || which == 's';
  const int n = rows ? p.rows : p.cols, off = rows ? p.rowOff : p.colOff;
  const double *src = nullptr;
  if (ZQmodel *I = d->stoc.deteqImplicit) {
    // Primal values come from the best available point, whereas the other three kinds come from
    // the continuous solution arrays.
    src = which == 'x' ? best_primal(I, nullptr) : sol_array(I, which);
    if (!src) return kNA;
  } else if (which == 'x' && !d->nodePrimal.empty()) {
    src = d->nodePrimal.data();
  } else if (which == 'y' && !d->nodeDual.empty()) {
    src = d->nodeDual.data();
  }
  if (!src) return kNA;
  std::memcpy(out, src + off, sizeof(double) * static_cast<size_t>(n));
  return 0;
}

int outcomes_ordered(SPData *d, int scenario, double *values, double *prob) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  // The outcomes are read through the core's stochastic parameters, so a core without them cannot
  // answer.
  if (!d->core.spar) return ZQERR_INTERNAL_ERROR;
  double p = 0;
  // Run even when values is null, since it also yields the probability; as a side effect the core
  // is left holding this scenario.
  if (int rc = ZOV_modifyCoreByScenario(&d->core, &d->stoc, scenario, &p)) return rc;
  int nScen = 0;
  if (int rc = ZOV_getStocInfo(d, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &nScen)) return rc;
  if (values)
    if (int rc = ZOV_getStocParOutcomesInternal(d, scenario, values, nullptr)) return rc;
  if (prob) *prob = p;
  return 0;
}

// Carries a vector from core order to loaded order in place, for columns or rows. With perm {2, 0,
// 1}, the values 10, 20, 30 become 20, 30, 10, because core entry i moves to position perm[i].
int permute(SPData *d, double *a, int count, bool cols) {
  // The count is tested before the pointer, so an empty vector is an error even when a is null.
  if (count == 0) return ZQERR_ERROR_IN_INPUT;
  // Lets ZQgetScenarioPrimalSolution pass on a null x when the caller asked only for the
  // objective.
  if (!a) return 0;
  // A sample keeps no order of its own for this purpose: the order in which the host loaded the
  // model is recorded in the data it was drawn from.
  const SPCore &c = d->sampledFrom ? d->sampledFrom->core : d->core;
  if (!c.permuted()) return 0;
  const std::vector<int> &perm = cols ? c.colPerm : c.rowPerm;
  if (static_cast<int>(perm.size()) < count) return ZQERR_INTERNAL_ERROR;
  if (int rc = grow_scratch(d, count)) return rc;
  // A copy is needed because writing a[perm[i]] directly would overwrite entries that have not
  // been moved yet.
  std::memcpy(d->scratch.data(), a, sizeof(double) * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) a[perm[static_cast<size_t>(i)]] = d->scratch[static_cast<size_t>(i)];
  return 0;
}

// The exported getters: check the model, read from the sample when drawn.
template <typename Get>
int exported(ZQmodel *model, Get get) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = sp_reading_data(model);
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int rc = 0;
  try {
    rc = get(d);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}

}  // namespace

// The ZOV_ functions work on the stochastic data and return core order, so internal callers such
// as the scenario report and the augmented Lagrangian method must permute for themselves where
// loaded order matters.
int ZOV_getScenarioPrimalSolution(SPData *d, int scenario, double *x, double *obj) {
  return scenario_primal(d, scenario, x, obj);
}
int ZOV_getScenarioSlacks(SPData *d, int scenario, double *s) { return scenario_slacks(d, scenario, s); }
int ZOV_getScenarioDualSolution(SPData *d, int scenario, double *y) {
  return scenario_dual_side(d, scenario, y, 'y');
}
int ZOV_getScenarioReducedCost(SPData *d, int scenario, double *dj) {
  return scenario_dual_side(d, scenario, dj, 'd');
}
int ZOV_getNodePrimalSolution(SPData *d, int s, int t, double *x) { return node_values(d, s, t, x, 'x'); }
int ZOV_getNodeDualSolution(SPData *d, int s, int t, double *y) { return node_values(d, s, t, y, 'y'); }
int ZOV_getNodeReducedCost(SPData *d, int s, int t, double *dj) { return node_values(d, s, t, dj, 'd'); }
int ZOV_getNodeSlacks(SPData *d, int s, int t, double *sl) { return node_values(d, s, t, sl, 's'); }
int ZOV_getStocParOutcomesOrdered(SPData *d, int scenario, double *values, double *prob) {
  return outcomes_ordered(d, scenario, values, prob);
}
// count must be the full number of columns, not the width of one stage, since the permutation
// spans all of them.
int ZOV_permColSolution(SPData *d, double *x, int count) { return permute(d, x, count, true); }
int ZOV_permRowSolution(SPData *d, double *y, int count) { return permute(d, y, count, false); }

extern "C" ZQ_API int ZQgetScenarioPrimalSolution(ZQmodel *model, int scenario, double *x, double *obj) {
  return exported(model, [&](SPData *d) {
    if (int rc = ZOV_getScenarioPrimalSolution(d, scenario, x, obj)) return rc;
    // The values and their count come from the data being read, while the order comes from the
    // model's own data. If the getter fails, the permutation is skipped.
    return ZOV_permColSolution(model->spdata, x, d->core.numCols);
  });
}

extern "C" ZQ_API int ZQgetScenarioObjective(ZQmodel *model, int scenario, double *obj) {
  // The null vector sends the values to the scratch buffer, and no permutation is needed because
  // none of them is returned.
  return exported(model, [&](SPData *d) { return ZOV_getScenarioPrimalSolution(d, scenario, nullptr, obj); });
}

extern "C" ZQ_API int ZQgetScenarioSlacks(ZQmodel *model, int scenario, double *s) {
  return exported(model, [&](SPData *d) {
    if (int rc = ZOV_getScenarioSlacks(d, scenario, s)) return rc;
    return ZOV_permRowSolution(model->spdata, s, d->core.numRows);
  });
}

extern "C" ZQ_API int ZQgetScenarioDualSolution(ZQmodel *model, int scenario, double *y) {
  // Rows have their own permutation, so duals and slacks go through the row version, and reduced
  // costs, like primal values, through the column version.
  return exported(model, [&](SPData *d) {
    if (int rc = ZOV_getScenarioDualSolution(d, scenario, y)) return rc;
    return ZOV_permRowSolution(model->spdata, y, d->core.numRows);
  });
}

extern "C" ZQ_API int ZQgetScenarioReducedCost(ZQmodel *model, int scenario, double *dj) {
  return exported(model, [&](SPData *d) {
    if (int rc = ZOV_getScenarioReducedCost(d, scenario, dj)) return rc;
    return ZOV_permColSolution(model->spdata, dj, d->core.numCols);
  });
}

// Node values stay in the stage's core order: entry k is the k-th column of the stage, not the
// k-th loaded column. The node report resolves the names through the permutation for this reason,
// and the other node getters follow the same rule.
extern "C" ZQ_API int ZQgetNodePrimalSolution(ZQmodel *model, int scenario, int stage, double *x) {
  return exported(model, [&](SPData *d) { return ZOV_getNodePrimalSolution(d, scenario, stage, x); });
}

extern "C" ZQ_API int ZQgetNodeDualSolution(ZQmodel *model, int scenario, int stage, double *y) {
  return exported(model, [&](SPData *d) { return ZOV_getNodeDualSolution(d, scenario, stage, y); });
}

extern "C" ZQ_API int ZQgetNodeReducedCost(ZQmodel *model, int scenario, int stage, double *dj) {
  return exported(model, [&](SPData *d) { return ZOV_getNodeReducedCost(d, scenario, stage, dj); });
}

extern "C" ZQ_API int ZQgetNodeSlacks(ZQmodel *model, int scenario, int stage, double *s) {
  return exported(model, [&](SPData *d) { return ZOV_getNodeSlacks(d, scenario, stage, s); });
}

// Either output may be null. The values are numbered by stochastic parameter, not by column or
// row, so no permutation applies.
extern "C" ZQ_API int ZQgetStocParOutcomes(ZQmodel *model, int scenario, double *values, double *prob) {
  return exported(model, [&](SPData *d) { return ZOV_getStocParOutcomesOrdered(d, scenario, values, prob); });
}
