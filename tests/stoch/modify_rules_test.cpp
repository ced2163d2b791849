// Modify rules: stored outcomes under add, subtract and multiply become the
// element's final values (each element against its own core value) and the
// rule 0, once; parametric events keep theirs.
#include <gtest/gtest.h>

#include <vector>

#include "stoch_fixture.h"

namespace stoch_test {
namespace {

class ModifyRules : public StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    ASSERT_EQ(load(two_stage_lp()), 0);
    ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  }
  int toggle() { return ZOV_toggleModifyRule(&core(), &events(), 0); }
  std::vector<double> discrete_values(int k) {
    double v[4];
    int n = 0;
    EXPECT_EQ(ZQgetDiscreteIndep(model_, k, nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr,
                                 v, nullptr),
              0);
    return {v, v + n};
  }
};

TEST_F(ModifyRules, OutcomesBecomeFinalValues) {
  const double p[] = {0.5, 0.5}, add[] = {1, -2}, seven[] = {7}, one[] = {1};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 2, p, add, SP_RULE_ADD), 0);  // rhs 10
  ASSERT_EQ(ZQaddDiscreteIndep(model_, -3, 0, -1, 1, one, seven, SP_RULE_SUB), 0);  // upper 5
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 1, one, seven, SP_RULE_REPLACE), 0);
  // A block changing a coefficient (core 3) and a cost (core 0.5) by 1 each.
  const int starts[] = {0, 2}, rows[] = {2, -1}, cols[] = {3, 2};
  const double bv[] = {1, 1};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, one, starts, rows, cols, nullptr, bv, SP_RULE_ADD), 0);
  const double uni[] = {0, 1};
  ASSERT_EQ(ZQaddParamDistIndep(model_, 2, -5, -1, 816, 2, uni, SP_RULE_ADD), 0);
  // Multiply comes only from files; it is applied when present.
  events().events[2].rule = SP_RULE_MULTIPLY;
  ASSERT_EQ(toggle(), 0);
  EXPECT_EQ(discrete_values(0), (std::vector<double>{11, 8}));
  EXPECT_EQ(discrete_values(1), (std::vector<double>{-2}));
  EXPECT_EQ(discrete_values(2), (std::vector<double>{21}));
  double v[2];
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 0, nullptr, nullptr, nullptr, nullptr, v), 0);
  EXPECT_EQ(v[0], 4.0);
  EXPECT_EQ(v[1], 1.5);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(events().events[k].rule, SP_RULE_REPLACE) << k;
  EXPECT_EQ(events().events[4].rule, SP_RULE_ADD);  // parametric: kept
  // A second pass changes nothing.
  ASSERT_EQ(toggle(), 0);
  EXPECT_EQ(discrete_values(0), (std::vector<double>{11, 8}));
}

TEST_F(ModifyRules, ScenarioTreeRuleReachesEveryNode) {
  const int r0[] = {0, 1}, c0[] = {-5, -5}, r1[] = {2}, c1[] = {-5};
  const double v0[] = {1, 1}, v1[] = {2};
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 0, 0.5, 2, r0, c0, nullptr, v0, SP_RULE_ADD), 0);
  ASSERT_EQ(ZQaddScenario(model_, 1, 0, 1, 0.5, 1, r1, c1, nullptr, v1, SP_RULE_REPLACE), 0);
  ASSERT_EQ(toggle(), 0);
  const SPScenarioNode &root = *events().scenarios->roots[0];
  EXPECT_EQ(root.values, (std::vector<double>{11}));          // rhs 10 + 1
  EXPECT_EQ(root.children[0]->values, (std::vector<double>{4}));  // rhs 3 + 1
  EXPECT_EQ(root.children[1]->values, (std::vector<double>{7}));  // rhs 5 + 2: the tree's rule
  EXPECT_EQ(events().scenarios->rule, SP_RULE_REPLACE);
}

TEST_F(ModifyRules, ReplaceChangesNothing) {
  const double p[] = {1}, v[] = {3};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 1, p, v, SP_RULE_REPLACE), 0);
  ASSERT_EQ(toggle(), 0);
  EXPECT_EQ(discrete_values(0), (std::vector<double>{3}));
  EXPECT_EQ(sp_apply_rule(SP_RULE_MULTIPLY, 2, 3), 6);
  EXPECT_EQ(sp_apply_rule(9, 2, 3), 3);
}

}  // namespace
}  // namespace stoch_test
