// Explicit scenarios. Each scenario after the first branches from an earlier
// one at a stage: it shares its parent's values before that stage and gives,
// for its own stages, the elements it changes. The scenarios form one tree
// with a node per scenario and stage from the branching stage on; a node's
// probability is the sum of the scenarios through it. A scenario is checked
// and its elements placed before the tree is touched, so a refused one
// leaves the tree as it was.
#include <new>

#include "instruct/store.h"
#include "stoch/stoc_dumps.h"
#include "stoch/event_place.h"
#include "tarvo.h"

namespace {

using Node = SPScenarioNode;
using Staging = std::vector<SPStagingList>;

int check_scenario(const SPCore &c, const SPEventTree &ev, int j, int parent, int stage, int nelems,
                   double prob, int rule) {
  if (j != ev.numScenarios) return ZQERR_SP_SCENARIO_INDEX_OUT_SEQUENCE;
  if (parent >= j || parent < -1) return ZQERR_INDEX_OUT_OF_RANGE;
  if (!sp_rule_ok(rule) || nelems < 0) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (stage < 0 || stage >= c.numStages) return ZQERR_INDEX_OUT_OF_RANGE;
  if (!(prob >= 0.0 && prob <= 1.0)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (ev.numScenarios > 0 && parent == -1 && stage < ev.scenarios->rootStage)
    return ZQERR_INTERNAL_ERROR;
  // A multistage tree has one root: a later scenario branching at stage 0
  // would start a second one. In a single-stage model every scenario is a
  // stage-0 node of its own.
  if (ev.numScenarios > 0 && stage == 0 && c.numStages > 1) return ZQERR_PARAMETER_OUT_OF_RANGE;
  return 0;
}

void stage_element(SPStagingList &l, const sp_placed &at, double value) {
  l.block.push_back(at.block);
  l.pos.push_back(at.pos);
  l.kind.push_back(static_cast<signed char>(at.kind));
  l.values.push_back(value);
  l.n = static_cast<int>(l.values.size());
  l.cap = l.n;
}

// The matrix element of a mapped parameter, which must move exactly one.
int mapped_element(const SPCore *core, int stv, double given, int *row, int *col, double *value) {
  const SPLPElemList *l = nullptr;
  if (int rc = sp_map_list(core, stv, &l)) return rc;
  if (l->elCount != 1) return ZQERR_SP_MAPPING_STOCHASTIC_INSTRUCTIONS_LEADS_MULTIPLE_OCCURRENCES;
  const double slope = l->elSlope[0] == 0 ? 1 : l->elSlope[0];
  *row = l->elRow[0], *col = l->elCol[0], *value = slope * given + l->elBase[0];
  return 0;
}

int stage_elements(SPCore *core, int stage, int nelems, const int *rows, const int *cols,
                   const int *stvs, const double *values, Staging &staging) {
  const bool mapped = sp_transcribes(*core);
  const bool by_param = core->instruction() || mapped;
  if (nelems > 0 && (!values || (by_param ? !stvs : (!rows || !cols))))
    return ZQERR_ILLEGAL_NULL_POINTER;
  for (int k = 0; k < nelems; ++k) {
    int row = rows && !mapped ? rows[k] : -1, col = cols && !mapped ? cols[k] : -1;
    double value = values[k];
    if (mapped)
      if (int rc = mapped_element(core, stvs[k], values[k], &row, &col, &value)) return rc;
    sp_placed at;
    if (int rc = sp_place_element(core, row, col, stvs ? stvs[k] : -1, -1, &at)) return rc;
    if (core->instruction())
      if (int rc = ZOV_extendNumval(core, value)) return rc;
    stage_element(staging[static_cast<size_t>(at.stage)], at, value);
  }
  // Elements before the branching stage belong to the parent's path.
  for (int s = 0; s < stage; ++s)
    if (staging[static_cast<size_t>(s)].n > 0) return ZQERR_INTERNAL_ERROR;
  return 0;
}

void take_staging(Node &node, SPStagingList &l) {
  node.block.swap(l.block);
  node.pos.swap(l.pos);
  node.kind.swap(l.kind);
  node.values.swap(l.values);
  node.n = node.cap = l.n;
}

Node *attach(Node *parent, std::unique_ptr<Node> child) {
  child->parentNode = parent;
  Node *raw = child.get();
  parent->children.push_back(std::move(child));
  parent->numChildren = static_cast<int>(parent->children.size());
  return raw;
}

// The chain of the new scenario from the last stage up to its branching
// stage b, hung under the parent's path (or as the root for the first).
Node *build_chain(SPScenarioTree &tree, int T, int b, int parent_scen, double prob, Staging &staging) {
  auto leaf = std::make_unique<Node>();
  leaf->prob = prob;
  Node *leaf_raw = leaf.get();
  std::unique_ptr<Node> cur = std::move(leaf);
  for (int s = T - 1;; --s) {
    take_staging(*cur, staging[static_cast<size_t>(s)]);
    if (s == 0) {
      tree.roots.push_back(std::move(cur));
      return leaf_raw;
    }
    if (s > b) {
      auto up = std::make_unique<Node>();
      up->prob = prob;
      Node *up_raw = up.get();
      attach(up_raw, std::move(cur));
      cur = std::move(up);
      continue;
    }
    Node *p = tree.scenLeaf[static_cast<size_t>(parent_scen)];
    for (int k = 0; k < T - b; ++k) p = p->parentNode;
    attach(p, std::move(cur));
    for (; p; p = p->parentNode) p->prob += prob;
    return leaf_raw;
  }
}

}  // namespace

int ZOV_addScenario(SPCore *core, SPEventTree *ev, int j, int parent, int stage, int nelems,
                    double prob, const int *rows, const int *cols, const int *stvs,
                    const double *values, int rule) {
  if (!core || !ev) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (int rc = check_scenario(*core, *ev, j, parent, stage, nelems, prob, rule)) return rc;
  if (int rc = ZOV_srcDumpScenarioEvent(core, ev, j, parent, stage, nelems, prob, rows, cols, stvs, values))
    return rc;
  const int T = core->numStages;
  try {
    Staging staging(static_cast<size_t>(T));
    if (int rc = stage_elements(core, stage, nelems, rows, cols, stvs, values, staging)) return rc;
    if (!ev->scenarios) {
      ev->scenarios = std::make_unique<SPScenarioTree>();
      ev->scenarios->rule = rule;
      ev->scenarios->rootStage = stage;
      ev->scenarios->staging.resize(static_cast<size_t>(T));
    }
    SPScenarioTree &tree = *ev->scenarios;
    const bool first = ev->numScenarios == 0;
    const int b = first ? 0 : stage;
    const int from = parent < 0 ? 0 : parent;
    tree.scenLeaf.reserve(static_cast<size_t>(j) + 1);
    Node *leaf = build_chain(tree, T, b, from, prob, staging);
    tree.scenLeaf.push_back(leaf);
    ev->scenLeafCap = static_cast<int>(tree.scenLeaf.capacity());
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  ++ev->numScenarios;
  return 0;
}

namespace {

bool first_child(const Node *n) {
  return n->parentNode && n->parentNode->children.front().get() == n;
}

const Node *down_first(const Node *n) {
  while (!n->children.empty()) n = n->children.front().get();
  return n;
}

int scenario_of_leaf(const SPScenarioTree &tree, const Node *leaf) {
  for (size_t s = 0; s < tree.scenLeaf.size(); ++s)
    if (tree.scenLeaf[s] == leaf) return static_cast<int>(s);
  return -1;
}

}  // namespace

int ZOV_getScenario(const SPCore *core, const SPEventTree *ev, int j, int *parent, int *stage,
                    double *prob, int *nelems, int *rows, int *cols, int *stvs, double *values,
                    int *rule) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  if (j < 0 || j >= ev->numScenarios) return ZQERR_INDEX_OUT_OF_RANGE;
  const SPScenarioTree &tree = *ev->scenarios;
  const Node *leaf = tree.scenLeaf[static_cast<size_t>(j)];
  const Node *top = leaf;
  int b = core->numStages - 1;
  while (first_child(top)) top = top->parentNode, --b;
  int par = -1;
  if (b > tree.rootStage && top->parentNode)
    par = scenario_of_leaf(tree, down_first(top->parentNode));
  if (parent) *parent = par;
  if (stage) *stage = j == 0 ? tree.rootStage : b;
  if (prob) *prob = leaf->prob;
  if (rule) *rule = SP_RULE_REPLACE;
  int count = 0;
  for (const Node *n = top;; n = n->children.front().get()) {
    for (int l = 0; l < n->n; ++l, ++count) {
      const size_t i = static_cast<size_t>(l);
      if (core->instruction()) {
        if (stvs) stvs[count] = n->pos[i];
      } else {
        int r = 0, c = 0;
        if (int rc = ZOV_getOriginalIndex(core, n->block[i], n->pos[i], n->kind[i], -1, &r, &c))
          return rc;
        sp_to_loaded(core, &r, &c);
        if (rows) rows[count] = r;
        if (cols) cols[count] = c;
      }
      if (values) values[count] = n->values[i];
    }
    if (n == leaf) break;
  }
  if (nelems) *nelems = count;
  return 0;
}
