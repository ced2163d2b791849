// The event tree of an instruction-list core: its parameters are the
// stochastic elements (objective and row parameters counted apart), every
// outcome value and scenario probability is in the core's number list, and
// a scenario's instance is an instruction-list model whose parameter holds
// the scenario's value.
#include <gtest/gtest.h>

#include <vector>

#include "instruct/store.h"
#include "stoch/event_tree.h"
#include "stoch_fixture.h"

namespace stoch_test {
namespace {

constexpr int P0 = 0, P1 = 1;

class InstructionTree : public StochTest {
 protected:
  // min x1 p0  s.t.  x0 <= 4 (stage 0),  x0 + x1 - p1 >= 0 (stage 1).
  void SetUp() override {
    StochTest::SetUp();
    tarvo_test::Lists l;
    l.nvars = 2;
    l.objective().x(1).words({EP_PUSH_SPAR, P0}).op(EP_MULTIPLY);
    l.constraint('L').x(0).c(4).op(EP_MINUS);
    l.constraint('G').x(0).x(1).op(EP_PLUS).words({EP_PUSH_SPAR, P1}).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(ZQloadStageData(model_, 2, std::vector<int>{0, 1}.data(), std::vector<int>{0, 1}.data()), 0);
    const int stages[] = {1, 1};
    const double values[] = {3, 2};
    ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
  }
  bool has_number(double x) {
    for (int i = 0; i < core().numNumbers + core().numExt; ++i)
      if (core().numbers[static_cast<size_t>(i)] == x) return true;
    return false;
  }
};

TEST_F(InstructionTree, ParametersAreTheStochasticElements) {
  const double p[] = {0.25, 0.75}, v[] = {5, 7};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, -8, P1, 2, p, v, 0), 0);
  ASSERT_EQ(ZOV_buildEventTree(model_->spdata), 0);
  const SPSpar &sp = *core().spar;
  ASSERT_EQ(sp.numSpars, 2);
  EXPECT_EQ(sp.sparCode[0], SP_ADDR_SPAR);
  EXPECT_EQ(sp.sparBlock[0], SP_INSTR_BLOCK);
  EXPECT_EQ(sp.sparPos[0], P0);
  EXPECT_EQ(sp.sparPos[1], P1);
  const SPInfo &info = model_->spdata->info;
  EXPECT_EQ(info.numObjInstrPars, 1);
  EXPECT_EQ(info.numRowInstrPars, 1);
  // p1 sits in row 1, which is then a stochastic row.
  EXPECT_EQ(core().srow->numSrows, 1);
  EXPECT_EQ(core().srow->srowList[0], 1);
  int n = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_INSTR_PARS, 1, &n), 0);
  EXPECT_EQ(n, 2);
  // Outcome values and probabilities are numbers of the core.
  for (double x : {5.0, 7.0, 0.25, 0.75}) EXPECT_TRUE(has_number(x)) << x;
  // Scenario 1's instance holds p1 = 7: x = (0, 0) violates its row by 7.
  int rc = 0;
  ZQmodel *m = ZQgetScenarioModel(model_, 1, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(m, nullptr);
  int nvars = 0, ncons = 0;
  ASSERT_EQ(ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &nvars), 0);
  ASSERT_EQ(ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &ncons), 0);
  EXPECT_EQ(nvars, 2);
  EXPECT_EQ(ncons, 2);
  double values[2] = {};
  double prob = 0;
  ASSERT_EQ(ZQgetStocParOutcomes(model_, 1, values, &prob), 0);
  EXPECT_EQ(values[0], 3.0);
  EXPECT_EQ(values[1], 7.0);
  EXPECT_DOUBLE_EQ(prob, 0.75);
  ZQdeleteModel(&m);
}

}  // namespace
}  // namespace stoch_test
