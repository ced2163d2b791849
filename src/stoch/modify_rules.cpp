// Modify rules of given outcomes. Events and scenarios keep the numbers the
// host gave together with a rule (replace, add to, subtract from or multiply
// the element's core value); once, when the event tree is initialised, the
// numbers under a non-replacing rule become final values and the rule 0, so
// every later reader treats stored numbers as replacement values.
#include "stoch/spdata.h"

double sp_apply_rule(int rule, double c, double x) {
  switch (rule) {
    case SP_RULE_ADD: return c + x;
    case SP_RULE_SUB: return c - x;
    case SP_RULE_MULTIPLY: return c * x;
    default: return x;  // replace, and any other value leaves the number
  }
}

namespace {

int rewrite_discrete(const SPCore *core, SPEvent &e) {
  SPDiscreteDist &d = *e.discrete;
  double c = 0;
  if (int rc = sp_core_value(core, d.block, d.pos, d.kind, &c)) return rc;
  for (double &x : d.values) x = sp_apply_rule(e.rule, c, x);
  return 0;
}

int rewrite_block(const SPCore *core, SPEvent &e) {
  for (SPBlockRealization &r : e.blockDist->reals)
    for (int l = 0; l < r.n; ++l) {
      const size_t at = static_cast<size_t>(l);
      double c = 0;
      if (int rc = sp_core_value(core, r.block[at], r.pos[at], r.kind[at], &c)) return rc;
      r.values[at] = sp_apply_rule(e.rule, c, r.values[at]);
    }
  return 0;
}

}  // namespace

int ZOV_toggleModifyRuleSc(SPCore *core, SPScenarioNode *node, int depth, int rule) {
  if (!core || !node) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int l = 0; l < node->n; ++l) {
    const size_t at = static_cast<size_t>(l);
    double c = 0;
    if (int rc = sp_core_value(core, node->block[at], node->pos[at], node->kind[at], &c)) return rc;
    node->values[at] = sp_apply_rule(rule, c, node->values[at]);
  }
  for (auto &child : node->children)
    if (int rc = ZOV_toggleModifyRuleSc(core, child.get(), depth + 1, rule)) return rc;
  return 0;
}

int ZOV_toggleModifyRule(SPCore *core, SPEventTree *events, int) {
  if (!core || !events) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int k = 0; k < events->numEvents; ++k) {
    SPEvent &e = events->events[static_cast<size_t>(k)];
    if (e.rule == SP_RULE_REPLACE) continue;
    // Parametric and user distributions keep their parameters and rule.
    int rc = 0;
    if (e.kind == SP_EVENT_DISCRETE && e.discrete)
      rc = rewrite_discrete(core, e);
    else if (e.kind == SP_EVENT_BLOCK && e.blockDist)
      rc = rewrite_block(core, e);
    else
      continue;
    if (rc) return rc;
    e.rule = SP_RULE_REPLACE;
  }
  SPScenarioTree *tree = events->scenarios.get();
  if (tree && tree->rule != SP_RULE_REPLACE) {
    for (auto &root : tree->roots)
      if (int rc = ZOV_toggleModifyRuleSc(core, root.get(), 0, tree->rule)) return rc;
    tree->rule = SP_RULE_REPLACE;
  }
  return 0;
}
