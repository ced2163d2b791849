// The event tree: every node of every stage in one global numbering, with
// its parent, its range of children and its unconditional probability. The
// initialisation (once per record) numbers the explicit scenarios, sorts the
// events by stage, resolves their modify rules, collects the stochastic
// elements and counts the nodes of each stage; the build lays out parents,
// child ranges, sibling scenarios and scenario probabilities. Counts are
// carried in doubles beside the ints so that trees far beyond the integer
// range (continuous events) are recognised before anything per node is
// allocated; the int counts saturate at the largest int instead of
// overflowing.
#include <algorithm>
#include <climits>
#include <new>

#include "mip/entry/mip_profile.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_dumps.h"
#include "tarvo.h"

namespace {

int init_stage_arrays(SPCore *core, SPEventTree *events);  // below

constexpr double kUnboundedNodes = 1e30;  // node count of a stage after a continuous event
constexpr int kParentSentinel = -99;      // last entry of the parent array
constexpr int kBuildTreeRegion = 405;     // profiler row "SP build the event tree"

// Product and sum that stop at the largest int.
int sat_mul(int a, int b) {
  // The product is formed in 64 bits and then capped: 100000 times 100000 gives INT_MAX instead of
  // wrapping. Only the upper end is checked, as the operands are counts.
  const long long p = static_cast<long long>(a) * b;
  return p > INT_MAX ? INT_MAX : static_cast<int>(p);
}
int sat_add(int a, int b) {
  const long long s = static_cast<long long>(a) + b;
  return s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

// Outcomes of a discrete or block event; 0 for any other kind.
int outcomes(const SPEvent &e) {
  // An event whose kind and record do not match also yields 0, so callers can index the
  // probabilities once the result is positive.
  if (e.kind == SP_EVENT_DISCRETE && e.discrete) return e.discrete->n;
  if (e.kind == SP_EVENT_BLOCK && e.blockDist) return e.blockDist->nReal;
  return 0;
}

// Requires outcomes(e) > 0 and o below it. Any kind other than discrete is read as a block event,
// so a continuous event must be turned away before the call.
double outcome_prob(const SPEvent &e, int o) {
  if (e.kind == SP_EVENT_DISCRETE) return e.discrete->probs[static_cast<size_t>(o)];
  return e.blockDist->probs[static_cast<size_t>(o)];
}

// These two codes report a tree too large to lay out. They are still returned to the caller; only
// the log message is left out.
bool pass_silently(int rc) {
  return rc == ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE ||
         rc == ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS;
}

int log_error(SPData *d, int rc) {
  if (rc && !pass_silently(rc)) sp_log(d, 1, "\nError %d occured.\n", rc);
  return rc;
}

// Sequence numbers are taken from the current list order before sorting, so events of one stage
// stay in that order. sp_decompose_node depends on the stage order, because it stops at the first
// event of a later stage.
void sort_events(SPEventTree &ev) {
  for (int k = 0; k < ev.numEvents; ++k) ev.events[static_cast<size_t>(k)].seq = k;
  std::stable_sort(ev.events.begin(), ev.events.begin() + ev.numEvents,
                   [](const SPEvent &a, const SPEvent &b) { return ZOV_compareEventStages(&a, &b) < 0; });
}

// Without an explicit scenario tree the result is 1, which leaves the event count unchanged when
// multiplied.
int scenario_nodes(const SPEventTree &ev, int j) {
  const SPScenarioTree *tree = ev.scenarios.get();
  if (!tree || tree->stageNodeCount.empty()) return 1;
  return tree->stageNodeCount[static_cast<size_t>(j)];
}

int count_of(const std::vector<SPRealz> &v, size_t k) { return v.empty() ? 0 : v[k].count; }

// Step 6 of the count: the stage's stochastic parameters by kind.
int stage_parameters(SPData *d, int j) {
  const SPCore &c = d->core;
  const size_t s = static_cast<size_t>(j);
  int coef = 0;
  // Coefficients of stage j lie in blocks (j, 0) to (j, j), so stage 2 adds up three blocks.
  if (!c.coefRealz.empty())
    for (int col = 0; col <= j; ++col) coef += c.coefRealz[static_cast<size_t>(SPCore::block_of(j, col))].count;
  const int lb = count_of(c.lowerRealz, s), ub = count_of(c.upperRealz, s);
  const int rhs = count_of(c.rhsRealz, s);
  const int obj = count_of(c.costRealz, s) + count_of(c.objParRealz, s);
  const int a = coef + count_of(c.rowParRealz, s);
  sp_log(d, 3, "Stage %-4d %5d %5d %5d %5d %5d\n", j, lb, ub, rhs, obj, a);
  return lb + ub + rhs + obj + a;
}

// Explicit scenarios and independent or block events share one numbering
// only when no stage before the last has both several event outcomes and a
// scenario-tree node with several children.
int check_mixed_numbering(SPData *d) {
  const SPEventTree &ev = d->stoc;
  const SPScenarioTree *tree = ev.scenarios.get();
  if (!tree || tree->stageNodes.empty()) return 0;
  // The last stage is left out because its nodes have no children. The event-only counts read here
  // must have been copied already, before the scenario factors are multiplied in.
  for (int j = 0; j + 1 < d->core.numStages; ++j) {
    if (ev.stageEventNodes[static_cast<size_t>(j)] <= 1) continue;
    for (const SPScenarioNode *n : tree->stageNodes[static_cast<size_t>(j)])
      if (n->numChildren > 1) {
        sp_log(d, 1,
               "\n***Error: explicit scenarios branching at stage %d cannot be combined with "
               "events of earlier stages.\n",
               j + 1);
        return ZQERR_NOT_SUPPORTED;
      }
  }
  return 0;
}

// An event multiplies its own stage and every later one, since each later node also carries that
// outcome in its history. With 2 outcomes in stage 1 and 3 in stage 2, the counts become 1, 2, 6.
// At this point stageStart still holds counts, not starts.
void multiply_stages(SPData *d, int from, int n, bool bounded) {
  SPEventTree &ev = d->stoc;
  SPCore &c = d->core;
  for (int j = from; j < c.numStages; ++j) {
    const size_t s = static_cast<size_t>(j);
    if (bounded) {
      ev.stageStart[s] = sat_mul(ev.stageStart[s], n);
      ev.stageStartD[s] *= n;
    } else {
      // A continuous event has no finite count, so the int is pinned at its largest value and the
      // double is set high enough to fail any size test.
      ev.stageStart[s] = INT_MAX;
      ev.stageStartD[s] = kUnboundedNodes;
    }
    c.stageOutcomeProduct[s] = ev.stageStartD[s];
  }
}

// Only stage 0 may be without stochastic parameters; a later stage without them ends the
// initialisation with an error.
int count_stage_parameters(SPData *d) {
  SPEventTree &ev = d->stoc;
  const int T = d->core.numStages;
  sp_log(d, 2, "Loaded %d stochastic parameters.\n", d->info.numStocPars);
  sp_log(d, 3, "Stochastic parameters by stage and data type.\n");
  sp_log(d, 3, "%10s %5s %5s %5s %5s %5s\n", " ", "LB", "UB", "Rhs", "Obj", "A(*)");
  for (int j = 0; j < T; ++j) {
    const int total = stage_parameters(d, j);
    if (!ev.stageParCount.empty()) ev.stageParCount[static_cast<size_t>(j)] = total;
    if (total == 0 && j > 0) return ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_ASSIGNED_STAGES;
  }
  sp_log(d, 2, "\nLoaded %d events (indep=%d, block=%d, param=%d).\n", ev.numEvents, ev.numDiscrete,
         ev.numBlocks, ev.numParam);
  sp_log(d, 2, "Loaded %d explicit scenarios.\n", ev.numScenarios);
  return 0;
}

// Turns counts into starts in place, with the total in entry T: counts 1, 2, 6 become 0, 1, 3, 9.
// Each count is read before its entry is overwritten, and the initial value in entry T is ignored.
void running_starts(SPEventTree &ev, int T) {
  int sum = 0;
  double sumD = 0;
  for (int j = 0; j <= T; ++j) {
    const size_t s = static_cast<size_t>(j);
    const int n = j < T ? ev.stageStart[s] : 0;
    const double nD = j < T ? ev.stageStartD[s] : 0;
    ev.stageStart[s] = sum, ev.stageStartD[s] = sumD;
    sum = sat_add(sum, n), sumD += nD;
  }
}

// Only warns and never fails; build_tree returns the errors for the same conditions. With
// continuous events the scenario count says nothing, so it is not compared with the limit.
void warn_size(SPData *d) {
  SPEventTree &ev = d->stoc;
  const int T = d->core.numStages;
  if (ev.numParam > 0) {
    sp_log(d, 2, "\n***Warning: Continuous stochastic parameters exist.\n***Warning: Sampling is required...\n");
    d->flags |= SP_FLAG_CONTINUOUS;
    return;
  }
  // A negative limit, also used when there are no parameters, switches the comparison off.
  const int limit = d->spPam ? d->spPam->stoc_max_numscens : -1;
  const double scen = ev.stageStartD[static_cast<size_t>(T)] - ev.stageStartD[static_cast<size_t>(T) - 1];
  if (limit >= 0 && scen > limit)
    sp_log(d, 2, "\n***Warning: Total scenarios (%g) exceeds the default maximum of %g.\n", scen,
           static_cast<double>(limit));
}

// The same arrays pass through several meanings: they start at 1, are multiplied by the event
// outcomes, then by the scenario-tree nodes, and finally become starts. The steps cannot be
// swapped, because each reads what the previous one left.
int load_tree(SPData *d) {
  SPEventTree &ev = d->stoc;
  SPCore &c = d->core;
  const int T = c.numStages;
  const size_t N = static_cast<size_t>(T);
  sp_log(d, 2, "\nInitializing event tree ...\n");
  ev.stageStart.assign(N + 1, 1);
  ev.stageStartD.assign(N + 1, 1.0);
  ev.stageEventNodes.assign(N + 1, 0);
  ev.siblingScen.assign(N, {});
  ev.siblingScenInv.assign(N, {});
  c.stageOutcomeProduct.assign(N, 1.0);
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    const int n = outcomes(e);
    const bool bounded = e.kind == SP_EVENT_DISCRETE || e.kind == SP_EVENT_BLOCK;
    // A negative event stage is counted as stage 0.
    multiply_stages(d, std::max(e.stage, 0), n, bounded);
  }
  if (int rc = count_stage_parameters(d)) return rc;
  // Keeps the counts due to events alone, before the scenario tree is multiplied in. The check
  // below and child_ranges need them in this form.
  std::copy(ev.stageStart.begin(), ev.stageStart.begin() + T, ev.stageEventNodes.begin());
  if (int rc = check_mixed_numbering(d)) return rc;
  if (ev.scenarios)
    for (int j = 0; j < T; ++j) {
      const int m = scenario_nodes(ev, j);
      // Each scenario-tree node is paired with every event combination of its stage: 6
      // combinations and 2 tree nodes give 12 nodes.
      ev.stageStart[static_cast<size_t>(j)] = sat_mul(ev.stageStart[static_cast<size_t>(j)], m);
      ev.stageStartD[static_cast<size_t>(j)] *= m;
    }
  running_starts(ev, T);
  // Raised only when the starts are complete. While it is down, build_tree and
  // ZQgetProbabilityByNode run the initialisation first.
  d->flags |= SP_FLAG_TREE_LOADED;
  warn_size(d);
  return 0;
}

// Runs the steps in a fixed order: stage arrays, scenario numbering, sorting, modify rules,
// collection of the elements, their counts, and last the node counts. The first failing step ends
// it with its code.
int init_tree(SPData *d) {
  SPCore &c = d->core;
  SPEventTree &ev = d->stoc;
  if (d->flags & SP_FLAG_TREE_LOADED) return ZQERR_SP_STOCHASTIC_TREE_INITIALIZED;
  if (d->flags & SP_FLAG_CONTINUOUS) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  if (c.numStages <= 0) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  // Only the arrays: the loaders opened the source dumps already.
  if (int rc = init_stage_arrays(&c, &ev)) return rc;
  if (int rc = ZOV_buildScenarioTree(&c, &ev)) return rc;
  sort_events(ev);
  if (int rc = ZOV_toggleModifyRule(&c, &ev, 0)) return rc;
  if (ev.stageParCount.empty()) ev.stageParCount.assign(static_cast<size_t>(c.numStages), 0);
  // The code is held back until after the log line, so the number of parsed parameters is reported
  // even when the collection failed.
  const int rc = c.instruction() ? ZOV_saveStocParInstr(&c, &ev, &d->diff)
                                 : ZOV_saveStocParMat(&c, &ev, &d->diff);
  if (c.spar && c.spar->numSpars > 0)
    sp_log(d, 1, "\nParsed %d stochastic parameters into spar list.", c.spar->numSpars);
  if (rc) return rc;
  if (int e = ZOV_buildStageBeg(&c, 0)) return e;
  if (int e = ZOV_saveAsSrow(&c, c.spar.get(), c.srow.get())) return e;
  if (int e = ZOV_getStocParCounts(&c, &ev, &d->diff)) return e;
  return ZOV_LoadEventTree(d);
}

// Step 7 of the build: consecutive child ranges of the nodes of stage j.
void child_ranges(SPData *d, int j) {
  SPEventTree &ev = d->stoc;
  // Every node of stage j branches into all outcome combinations of the events of stage j + 1; two
  // events with 2 and 3 outcomes give m = 6.
  int m = 1;
  for (int k = 0; k < ev.numEvents; ++k) {
    const SPEvent &e = ev.events[static_cast<size_t>(k)];
    if (e.stage != j + 1) continue;
    if (e.kind == SP_EVENT_DISCRETE || e.kind == SP_EVENT_BLOCK)
      m = sat_mul(m, outcomes(e));
    else
      sp_log(d, 2, "\n***Warning: unexpected distribution type (%d).\n", e.kind);
  }
  const size_t s = static_cast<size_t>(j);
  const SPScenarioTree *tree = ev.scenarios.get();
  // Children are handed out consecutively from the first node of the next stage. With starts 0, 1,
  // 3, 9 and m = 3, node 1 begins at 3 and node 2 at 6.
  int c = ev.stageStart[s + 1];
  for (int k = ev.stageStart[s]; k < ev.stageStart[s + 1]; ++k) {
    ev.childStart[static_cast<size_t>(k)] = c;
    int step = m;
    if (tree && !tree->stageNodes.empty()) {
      // The scenario-tree node varies slowest within a stage. With 2 event combinations, offsets 0
      // and 1 belong to tree node 0, offsets 2 and 3 to tree node 1. The lower bound of 1 avoids a
      // division by zero.
      const int t = (k - ev.stageStart[s]) / std::max(ev.stageEventNodes[s], 1);
      step = sat_mul(m, tree->stageNodes[s][static_cast<size_t>(t)]->numChildren);
    }
    c = sat_add(c, step);
  }
}

// Inverts the child ranges. The range of node k ends where that of node k + 1 begins, so
// childStart must be filled for all stages first. The root belongs to no range and keeps -1.
void parents(SPEventTree &ev, int T, int total) {
  ev.parent.assign(static_cast<size_t>(total) + 1, -1);
  const int last = ev.stageStart[static_cast<size_t>(T) - 1];
  for (int k = 0; k < last; ++k)
    for (int c = ev.childStart[static_cast<size_t>(k)]; c < ev.childStart[static_cast<size_t>(k) + 1]; ++c)
      if (c < total) ev.parent[static_cast<size_t>(c)] = k;
  ev.parent[static_cast<size_t>(total)] = kParentSentinel;
}

int siblings_and_probabilities(SPData *d, int nScen) {
  SPEventTree &ev = d->stoc;
  SPCore &c = d->core;
  const int T = c.numStages;
  for (int j = 0; j < T; ++j) {
    std::vector<int> &sib = ev.siblingScen[static_cast<size_t>(j)];
    std::vector<int> &inv = ev.siblingScenInv[static_cast<size_t>(j)];
    sib.assign(static_cast<size_t>(nScen), 0);
    inv.assign(static_cast<size_t>(nScen), 0);
    for (int s = 0; s < nScen; ++s) {
      int to = s;
      if (int rc = ZOV_getSiblingScenario(d, s, j, &to)) return rc;
      sib[static_cast<size_t>(s)] = to;
      // When several scenarios share a sibling, the highest of them remains here, as s runs
      // upwards. A scenario that is nobody's sibling keeps 0.
      inv[static_cast<size_t>(to)] = s;
    }
  }
  // The entries are reset before the scenarios are queried one by one. The local p is dropped; the
  // loop at the end reads the probabilities from scenProb itself.
  ev.scenProb.assign(static_cast<size_t>(nScen), -1.0);
  for (int s = 0; s < nScen; ++s) {
    double p = 0;
    if (int rc = ZOV_getProbabilityByScenario(&c, &ev, s, &p)) return rc;
  }
  if (!c.instruction()) return 0;
  for (double p : ev.scenProb)
    if (int rc = ZOV_extendNumval(&c, p)) return rc;
  return 0;
}

// All size tests come before the first allocation per node, so a tree that is too large is turned
// away without using memory for it.
int build_tree(SPData *d) {
  if (!(d->flags & SP_FLAG_TREE_LOADED))
    if (int rc = ZOV_initEventTree(d)) return rc;
  SPEventTree &ev = d->stoc;
  const int T = d->core.numStages;
  const size_t N = static_cast<size_t>(T);
  if (ev.numParam > 0) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  if (ev.stageStart.empty()) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  // Compared as a double, because the int starts may have saturated and their difference would
  // then be too small.
  const double nScenD = ev.stageStartD[N] - ev.stageStartD[N - 1];
  const int limit = d->spPam ? d->spPam->stoc_max_numscens : -1;
  if (limit >= 0 && nScenD > limit) return ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS;
  // A tree whose nodes cannot be numbered in an int cannot be laid out.
  if (ev.stageStartD[N] >= static_cast<double>(INT_MAX))
    return ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS;
  sp_log(d, 2, "\nBuilding event tree ...\n");
  // The test above bounds the total below INT_MAX, so no count has saturated and the int starts
  // are exact from here on.
  const int total = ev.stageStart[N];
  const int nScen = total - ev.stageStart[N - 1];
  // Filling with the total gives the leaves empty ranges and also closes the range of the last
  // node before them, whose end is read from the first leaf's entry.
  ev.childStart.assign(static_cast<size_t>(total) + 1, total);
  for (int j = 0; j + 1 < T; ++j) child_ranges(d, j);
  parents(ev, T, total);
  ev.nodeMark.assign(static_cast<size_t>(total), -1);
  d->info.numTreeScenarios = nScen;
  ev.pathScen = -1;
  if (int rc = siblings_and_probabilities(d, nScen)) return rc;
  // Set last, so a failure in the sibling or probability step does not leave the tree marked as
  // built.
  d->flags |= SP_FLAG_TREE_BUILT;
  return 0;
}

}  // namespace

// The tree owns these models, so they end with the record; code that borrows one must not outlive
// it.
SPEventTree::~SPEventTree() {
  ZQdeleteModel(&deteqImplicit);
  ZQdeleteModel(&deteqExplicit);
  ZQdeleteModel(&deteqChance);
  ZQdeleteModel(&ccpDirect);
  ZQdeleteModel(&rccpModel);
}

// The vectors are owned here: the four single ones and one for each entry of columnDiff.
ScenarioDiff::~ScenarioDiff() {
  for (SVector **v : {&objDiff, &rhsDiff, &lowerDiff, &upperDiff}) ZOV_deleteSVector(v);
  for (SVector *&v : columnDiff) ZOV_deleteSVector(&v);
}

namespace {

// The per-stage arrays the loaders fill, each made only when missing.
int init_stage_arrays(SPCore *core, SPEventTree *events) {
  // Called from both ZOV_initStoc and init_tree. Arrays that already have entries are left alone,
  // so what was stored between the two calls survives. A negative stage count is treated as 0.
  const size_t N = static_cast<size_t>(std::max(core->numStages, 0));
  try {
    if (events->pathBuf.empty()) events->pathBuf.assign(N, -1);
    if (events->stageParamCount.empty()) events->stageParamCount.assign(N, 0);
    // Marks the final stage, for example 0, 0, 1 with three stages. The test on N keeps N - 1 from
    // wrapping around when there are no stages.
    if (events->lastStageMark.empty() && N > 0) {
      events->lastStageMark.assign(N, 0);
      events->lastStageMark[N - 1] = 1;
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace

int ZOV_initStoc(SPCore *core, SPEventTree *events) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = init_stage_arrays(core, events)) return rc;
  // The source dumps the debug mask asks for start here.
  return core->spData ? ZOV_dumpSrc(core->spData) : 0;
}

// Turns an allocation failure in any step into an error code, so that no exception reaches the
// callers.
int ZOV_initEventTree(SPData *data) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return init_tree(data);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_LoadEventTree(SPData *data) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return load_tree(data);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_buildEventTree(SPData *data) {
  if (!data) return ZQERR_ILLEGAL_NULL_POINTER;
  // Timed in the model's profiler when it keeps one.
  mip_prof_timer timer(data->model, kBuildTreeRegion);
  int rc = 0;
  try {
    rc = build_tree(data);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Logging sits outside the try block, so a failed allocation is reported like any other error.
  return log_error(data, rc);
}

bool sp_tree_counted(const SPData *data) {
  return data && !data->stoc.stageStart.empty() && data->core.numStages > 0;
}

// The difference of two neighbouring starts; entry T, the total, serves the last stage. An invalid
// stage gives 0, the same as a tree not yet counted.
double sp_stage_nodes_d(const SPData *data, int stage) {
  if (!sp_tree_counted(data) || stage < 0 || stage >= data->core.numStages) return 0;
  const size_t t = static_cast<size_t>(stage);
  return data->stoc.stageStartD[t + 1] - data->stoc.stageStartD[t];
}

// Goes through the double because two saturated int starts would differ by 0, while here a huge
// stage yields INT_MAX.
int sp_stage_nodes(const SPData *data, int stage) {
  const double n = sp_stage_nodes_d(data, stage);
  return n >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Each node of the last stage ends exactly one scenario, so its node count is the number of
// scenarios.
double sp_num_scenarios_d(const SPData *data) {
  return sp_tree_counted(data) ? sp_stage_nodes_d(data, data->core.numStages - 1) : 0;
}

int sp_num_scenarios(const SPData *data) {
  return sp_tree_counted(data) ? sp_stage_nodes(data, data->core.numStages - 1) : 0;
}

// Finds the first stage whose end lies beyond the node: with starts 0, 1, 3, 9, node 4 is in stage
// 2. A negative node is no error and gives stage -1; a node at or past the total is an internal
// error.
int ZOV_getStageByNode(const SPCore *core, const SPEventTree *events, int node, int *stage) {
  if (!core || !events || !stage) return ZQERR_ILLEGAL_NULL_POINTER;
  *stage = -1;
  if (node < 0) return 0;
  if (events->stageStart.empty()) return ZQERR_INFO_NOT_AVAILABLE;
  for (int j = 0; j < core->numStages; ++j)
    if (node < events->stageStart[static_cast<size_t>(j) + 1]) return *stage = j, 0;
  return ZQERR_INTERNAL_ERROR;
}

// Reads the node's offset within its stage as a number with one digit per event. With 2 outcomes
// in stage 1, 3 in stage 2 and starts 0, 1, 3, 9, node 7 has offset 4: the second event gets 4 % 3
// = 1, the first 1 % 2 = 1. The outcomes stay in the shared outcomeWork until the next call
// overwrites them.
int sp_decompose_node(const SPCore *core, SPEventTree *ev, int node, int *stage, int *count,
                      int *scen_node) {
  // Tested here because ZOV_getStageByNode accepts a negative node and would leave j at -1, which
  // is used as an index below.
  if (node < 0) return ZQERR_INDEX_OUT_OF_RANGE;
  int j = -1;
  if (int rc = ZOV_getStageByNode(core, ev, node, &j)) return rc;
  // The event count can grow after the work array was first sized.
  if (ev->outcomeWork.size() < static_cast<size_t>(ev->numEvents) + 1)
    ev->outcomeWork.assign(static_cast<size_t>(ev->numEvents) + 1, 0);
  int q = 0;
  while (q < ev->numEvents && ev->events[static_cast<size_t>(q)].stage <= j) ++q;
  int i = node - ev->stageStart[static_cast<size_t>(j)];
  // Runs backwards because the last event varies fastest, matching the consecutive children laid
  // out by child_ranges.
  for (int e = q - 1; e >= 0; --e) {
    const int n = outcomes(ev->events[static_cast<size_t>(e)]);
    // A continuous event has no digit, and its work entry is not updated; callers must check
    // outcomes before using it.
    if (n <= 0) continue;
    ev->outcomeWork[static_cast<size_t>(e)] = i % n;
    i /= n;
  }
  // What remains after all events are divided out is the index of the scenario-tree node, which
  // has to exist in that stage.
  const SPScenarioTree *tree = ev->scenarios.get();
  if (tree && !tree->stageNodes.empty() && i >= static_cast<int>(tree->stageNodes[static_cast<size_t>(j)].size()))
    return ZQERR_INTERNAL_ERROR;
  *stage = j, *count = q, *scen_node = i;
  return 0;
}

// Multiplies the probabilities of the node's outcomes over all stages up to its own, which gives
// the unconditional probability. A null prob returns 0 without doing anything.
int ZOV_getProbabilityByNode(const SPCore *core, SPEventTree *events, int node, double *prob) {
  if (!prob) return 0;
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  *prob = 1.0;
  int j = -1, q = 0, t = 0;
  if (int rc = sp_decompose_node(core, events, node, &j, &q, &t)) return rc;
  for (int e = 0; e < q; ++e) {
    const SPEvent &ev = events->events[static_cast<size_t>(e)];
    if (outcomes(ev) <= 0) return ZQERR_SP_NODE_PROBABILITY_CANNOT_COMPUTED_DUE_PRESENCE;
    *prob *= outcome_prob(ev, events->outcomeWork[static_cast<size_t>(e)]);
  }
  const SPScenarioTree *tree = events->scenarios.get();
  // Only the tree node of the final stage enters, once; its ancestors are not multiplied in.
  if (tree && !tree->stageNodes.empty())
    *prob *= tree->stageNodes[static_cast<size_t>(j)][static_cast<size_t>(t)]->prob;
  return 0;
}

// Needs the node counts but not the laid-out tree, so it initialises without building parents or
// child ranges. Failures after the null test are passed through model_fail.
extern "C" ZQ_API int ZQgetProbabilityByNode(ZQmodel *model, int node, double *prob) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = model->spdata;
  if (!d) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // The first query that needs the node counts initialises the tree.
  if (!(d->flags & SP_FLAG_TREE_LOADED))
    if (int rc = ZOV_initEventTree(d)) return model_fail(model, rc);
  if (int rc = ZOV_getProbabilityByNode(&d->core, &d->stoc, node, prob)) return model_fail(model, rc);
  return 0;
}
