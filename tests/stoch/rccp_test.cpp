// Robust chance-constrained models: the refusals of a host without
// stochastic data, without chance rows or without an instruction list, and
// an instruction-list host aggregated into a model with the same sets.
#include <vector>

#include "model/model.h"
#include "stoch/spdata.h"
#include "stoch_fixture.h"

namespace stoch_test {
namespace {

// Small models are put through ZQgetRCCPModel and ZQsolveRCCPWB, and the tests check either the
// refusal code or the resulting model. load_list builds the instruction-list host, with the chance
// set optional so that its absence can be tested alone; matrix hosts are built inline. A model
// from ZQgetRCCPModel is deleted by the test, while a solve keeps its own in spdata.
constexpr int kD = 0;

class Rccp : public StochTest {
 protected:
  // min x + y  s.t.  x - d >= 0 (a chance row),  y - x = 0; d in {1, 2}.
  void load_list(bool with_set) {
    tarvo_test::Lists l;
    l.nvars = 2;
    l.ub = {1e30, 1e30};
    l.objective().x(0).x(1).op(EP_PLUS);
    // Postfix order: x is pushed, then parameter kD, and the minus leaves x - d. The event added
    // below must name the same index kD.
    l.constraint('G').x(0).words({EP_PUSH_SPAR, kD}).op(EP_MINUS);
    l.constraint('E').x(1).x(0).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(ZQloadStageData(model_, 1, std::vector<int>{0, 0}.data(), std::vector<int>{0, 0}.data()), 0);
    const int stages[] = {0};
    const double values[] = {1};
    ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
    const double v[] = {1, 2}, p[] = {0.5, 0.5};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, -8, kD, 2, p, v, 0), 0);
    if (with_set) {
      const int rows[] = {0};
      // Row 0 is x - d >= 0; with d equally likely 1 or 2, x = 1 already meets it with probability
      // 0.5.
      ASSERT_EQ(ZQaddChanceConstraint(model_, 'G', 1, rows, 0.5, 0), 0);
    }
  }
};

TEST_F(Rccp, Refusals) {
  DenseLp lp;
  lp.m = 1, lp.n = 1;
  lp.a = {1};
  lp.rhs = {1};
  lp.types.assign(1, 'G');
  lp.cost = {1};
  lp.lb = {0};
  lp.ub = {1e30};
  ASSERT_EQ(load(lp), 0);
  int rc = 0;
  EXPECT_EQ(ZQgetRCCPModel(model_, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // load_list needs a fresh model, so the fixture is restarted in mid-test.
  TearDown();
  SetUp();
  load_list(false);
  EXPECT_EQ(ZQgetRCCPModel(model_, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED);
  EXPECT_EQ(ZQsolveRCCPWB(model_, nullptr), ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED);
  EXPECT_EQ(model_->spdata->stoc.rccpModel, nullptr);
}

// Stages, an event and a chance set are all present, leaving the absent instruction list as the
// reason for refusal.
TEST_F(Rccp, MatrixHostIsRefused) {
  DenseLp lp;
  lp.m = 1, lp.n = 1;
  lp.a = {1};
  lp.rhs = {1};
  lp.types.assign(1, 'G');
  lp.cost = {1};
  lp.lb = {0};
  lp.ub = {1e30};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(1, {0}, {0}), 0);
  const double p[] = {0.5, 0.5}, d[] = {1, 2};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 2, p, d, 0), 0);
  const int rows[] = {0};
  ASSERT_EQ(ZQaddChanceConstraint(model_, 'G', 1, rows, 0.5, 0), 0);
  int rc = 0;
  EXPECT_EQ(ZQgetRCCPModel(model_, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_INSTRUCT_NOT_LOADED);
}

TEST_F(Rccp, ListHostGivesAModelWithTheSameSets) {
  load_list(true);
  int rc = -1;
  ZQmodel *m = ZQgetRCCPModel(model_, &rc);
  ASSERT_EQ(rc, 0) << log_;
  ASSERT_NE(m, nullptr);
  int sense = 0, n = 0, rows[4] = {-1, -1, -1, -1};
  // Starting weight at -1 shows that the 0 expected below was really written.
  double prob = 0, weight = -1;
  EXPECT_EQ(ZQgetChanceConstraint(m, 0, &sense, &n, rows, &prob, &weight), 0);
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(n, 1);
  EXPECT_EQ(prob, 0.5);
  EXPECT_EQ(weight, 0);
  ZQdeleteModel(&m);
}

TEST_F(Rccp, SecondSolveReplacesTheKeptModel) {
  load_list(true);
  int st = -1;
  ASSERT_EQ(ZQsolveRCCPWB(model_, &st), 0) << log_;
  ZQmodel *kept = model_->spdata->stoc.rccpModel;
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(ZQsolveRCCPWB(model_, &st), 0);
  // Only presence is checked, since a new model may reuse the old address.
  EXPECT_NE(model_->spdata->stoc.rccpModel, nullptr);
}

}  // namespace
}  // namespace stoch_test
