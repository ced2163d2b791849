// The explicit scenario tree numbered by stage, and the questions every
// scenario-wise consumer asks of a built event tree: the nodes a scenario
// passes through (leaf first), its probability, the next scenario sharing
// its node at a stage, and the scenario and stage it branches off from.
// Numbering lists the nodes of each stage depth first, children in the
// order their scenarios were added, and turns each node's summed
// probability into an unconditional one normalised over its stage.
#include <new>

#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

using Node = SPScenarioNode;

// One pass of the numbering, depth first in preorder: counting (no node
// arrays) adds each node's probability to its stage's total; placing puts
// it in the next slot of its stage and normalises it.
void ZOV_setScenarioPaths(std::vector<int> &count, std::vector<std::vector<Node *>> *nodes,
                          std::vector<double> &totals, int depth, Node *node) {
  const size_t d = static_cast<size_t>(depth);
  if (d >= count.size()) return;
  if (!nodes) {
    totals[d] += node->prob;
  } else {
    (*nodes)[d][static_cast<size_t>(count[d])] = node;
    if (totals[d] > 0) node->prob /= totals[d];
  }
  ++count[d];
  for (auto &child : node->children) ZOV_setScenarioPaths(count, nodes, totals, depth + 1, child.get());
}

int number_tree(SPScenarioTree &tree, int T) {
  const size_t N = static_cast<size_t>(T);
  std::vector<double> totals(N, 0.0);
  tree.stageNodeCount.assign(N, 0);
  if (tree.scenLeaf.empty()) return ZQERR_SP_SCENARIO_INDEX_OUT_SEQUENCE;
  // A multistage tree has one stage-0 node; a single-stage one a node per
  // scenario.
  for (auto &root : tree.roots) ZOV_setScenarioPaths(tree.stageNodeCount, nullptr, totals, 0, root.get());
  if (!tree.stageNodes.empty()) return ZQERR_SP_STOCHASTIC_MODEL_DATA_LOADED;
  std::vector<std::vector<Node *>> nodes(N);
  for (size_t d = 0; d < N; ++d) nodes[d].assign(static_cast<size_t>(tree.stageNodeCount[d]), nullptr);
  tree.stageNodeCount.assign(N, 0);
  for (auto &root : tree.roots) ZOV_setScenarioPaths(tree.stageNodeCount, &nodes, totals, 0, root.get());
  tree.stageNodes.swap(nodes);
  return 0;
}

int leaf_of(const SPEventTree &ev, int T, int scenario) {
  return ev.stageStart[static_cast<size_t>(T) - 1] + scenario;
}

// Node of stage j on a scenario's path (the path must hold T nodes).
int stage_node(SPData *d, int scenario, int j, int *node) {
  int len = 0;
  if (int rc = ZOV_getNodeListByScenario(&d->core, &d->stoc, scenario, nullptr, &len)) return rc;
  const int T = d->core.numStages;
  if (len != T) return ZQERR_INTERNAL_ERROR;
  *node = d->stoc.pathBuf[static_cast<size_t>(T - 1 - j)];
  return 0;
}

int scenario_count(SPData *d, int *n) {
  if (!sp_tree_counted(d)) return ZQERR_INFO_NOT_AVAILABLE;
  *n = sp_num_scenarios(d);
  return 0;
}

// The data a scenario query answers from, with its tree built on demand.
SPData *tree_data(ZQmodel *model, int *rc) {
  *rc = 0;
  if (!model) return *rc = ZQERR_ILLEGAL_NULL_POINTER, nullptr;
  SPData *d = sp_reading_data(model);
  if (!d) return *rc = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED, nullptr;
  if (!(d->flags & SP_FLAG_TREE_BUILT)) *rc = ZOV_buildEventTree(d);
  return *rc ? nullptr : d;
}

}  // namespace

int ZOV_buildScenarioTree(SPCore *core, SPEventTree *events) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  SPScenarioTree *tree = events->scenarios.get();
  if (!tree) return 0;
  if (!tree->stageNodeCount.empty()) return ZQERR_SP_STOCHASTIC_MODEL_DATA_LOADED;
  try {
    return number_tree(*tree, core->numStages);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZOV_getNodeListByScenario(const SPCore *core, SPEventTree *events, int scenario, int *nodes,
                              int *length) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  SPEventTree &ev = *events;
  const int T = core->numStages;
  if (scenario != ev.pathScen || ev.pathScen < 0) {
    if (ev.stageStart.empty() || ev.parent.empty() || T <= 0) return ZQERR_INFO_NOT_AVAILABLE;
    const int nScen = ev.stageStart[static_cast<size_t>(T)] - ev.stageStart[static_cast<size_t>(T) - 1];
    if (scenario < 0 || scenario >= nScen) return ZQERR_INDEX_OUT_OF_RANGE;
    if (ev.pathBuf.size() < static_cast<size_t>(T)) ev.pathBuf.assign(static_cast<size_t>(T), -1);
    int len = 0;
    for (int k = leaf_of(ev, T, scenario); k >= 0 && len < T; k = ev.parent[static_cast<size_t>(k)])
      ev.pathBuf[static_cast<size_t>(len++)] = k;
    ev.pathLen = len, ev.pathScen = scenario;
  }
  if (nodes) std::copy(ev.pathBuf.begin(), ev.pathBuf.begin() + ev.pathLen, nodes);
  if (length) *length = ev.pathLen;
  return 0;
}

int ZOV_getProbabilityByScenario(const SPCore *core, SPEventTree *events, int scenario,
                                 double *prob) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  SPEventTree &ev = *events;
  const int T = core->numStages;
  if (ev.stageStart.empty() || T <= 0) return ZQERR_INFO_NOT_AVAILABLE;
  const int nScen = ev.stageStart[static_cast<size_t>(T)] - ev.stageStart[static_cast<size_t>(T) - 1];
  if (scenario < 0 || scenario >= nScen) return ZQERR_INTERNAL_ERROR;
  const size_t s = static_cast<size_t>(scenario);
  if (s < ev.scenProb.size() && ev.scenProb[s] >= 0) {
    if (prob) *prob = ev.scenProb[s];
    return 0;
  }
  double p = 0;
  if (int rc = ZOV_getProbabilityByNode(core, events, leaf_of(ev, T, scenario), &p)) return rc;
  if (s < ev.scenProb.size()) ev.scenProb[s] = p;
  if (prob) *prob = p;
  return 0;
}

int ZOV_getSiblingScenario(SPData *data, int scenario, int stage, int *sibling) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (!sibling) return ZQERR_ILLEGAL_NULL_POINTER;
  int nScen = 0;
  if (int rc = scenario_count(data, &nScen)) return rc;
  const int T = data->core.numStages;
  if (scenario < 0 || scenario >= nScen || stage < 0 || stage >= T) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (stage == T - 1) return *sibling = scenario, 0;
  const int next = scenario + 1 < nScen ? scenario + 1 : 0;
  if (stage == 0) return *sibling = next, 0;
  int mine = 0, theirs = 0;
  if (int rc = stage_node(data, scenario, stage, &mine)) return rc;
  if (int rc = stage_node(data, next, stage, &theirs)) return rc;
  if (mine == theirs) return *sibling = next, 0;
  // The last of its group: the answer is the group's first scenario.
  int first = scenario;
  while (first > 0) {
    int n = 0;
    if (int rc = stage_node(data, first - 1, stage, &n)) return rc;
    if (n != mine) break;
    --first;
  }
  *sibling = first;
  return 0;
}

int ZOV_getParentScenario(SPData *data, int scenario, int *parent, int *stage) {
  if (!data) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  int nScen = 0;
  if (int rc = scenario_count(data, &nScen)) return rc;
  const SPEventTree &ev = data->stoc;
  const int T = data->core.numStages;
  if (scenario < 0 || scenario >= nScen) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (ev.parent.empty() || ev.childStart.empty()) return ZQERR_INFO_NOT_AVAILABLE;
  int node = leaf_of(ev, T, scenario), t = T, p = 0;
  for (;;) {
    p = ev.parent[static_cast<size_t>(node)];
    if (p < 0) {
      p = 0;
      break;
    }
    --t;
    if (node != ev.childStart[static_cast<size_t>(p)]) break;
    node = p;
  }
  const int last = ev.stageStart[static_cast<size_t>(T) - 1];
  while (p < last) p = ev.childStart[static_cast<size_t>(p)];
  int par = p - last;
  if (t == 1 && par == 0) par = -1;
  if (parent) *parent = par;
  if (stage) *stage = t;
  return 0;
}

extern "C" ZQ_API int ZQgetNodeListByScenario(ZQmodel *model, int scenario, int *nodes, int *length) {
  int rc = 0;
  SPData *d = tree_data(model, &rc);
  if (!d) return model ? model_fail(model, rc) : rc;
  if ((rc = ZOV_getNodeListByScenario(&d->core, &d->stoc, scenario, nodes, length)))
    return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQgetProbabilityByScenario(ZQmodel *model, int scenario, double *prob) {
  int rc = 0;
  SPData *d = tree_data(model, &rc);
  if (!d) return model ? model_fail(model, rc) : rc;
  if ((rc = ZOV_getProbabilityByScenario(&d->core, &d->stoc, scenario, prob)))
    return model_fail(model, rc);
  return 0;
}
