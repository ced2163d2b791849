// The linearized re-solve: the base model receives the working model's
// objective derivatives at its point, its result and its work counters.
#include <gtest/gtest.h>

#include "global/bnb/gop.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

class LinearizedResolve : public tarvo_test::ListsTest {
 protected:
  // min x0^2 + x1 s.t. x0 * x1 >= 1, x in [0.5, 4].
  void load(ZQmodel *m) {
    tarvo_test::Lists l;
    l.nvars = 2, l.lb = {0.5, 0.5}, l.ub = {4, 4}, l.start = {1, 1};
    l.objective().x(0).op(EP_SQR).x(1).op(EP_PLUS);
    l.constraint('G').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
    ASSERT_EQ(l.load(m), 0);
    ASSERT_EQ(ZQparseModel(m), 0);  // the rows' linear and nonlinear structure
  }
};

TEST_F(LinearizedResolve, BaseReceivesDerivativesAndCounters) {
  int rc = 0;
  ZQmodel *base = ZQcreateModel(env_, &rc);
  ASSERT_NE(base, nullptr);
  ZQsetModelIntParameter(base, ZQ_IPARAM_NLP_LINEARZ, 1);
  ZQsetModelIntParameter(base, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
  ZQsetModelIntParameter(base, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  load(model_);
  load(base);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  ASSERT_NE(model_->sol, nullptr);
  const double x0 = model_->sol->x[0];
  ASSERT_EQ(ZQgopallocateSolution(base), 0);
  double sim = 0, bar = 0, nlp = 0;
  int ok = 0, stb = 0, tot = 0;
  ASSERT_EQ(loadupdate_anl2anl(model_, base, &sim, &bar, &nlp, &ok, &stb, &tot), 0);
  EXPECT_NEAR(base->cost[0], 2 * x0, 1e-6);
  // An instruction-list model keeps its nonlinear entries out of the
  // matrix; the linear entries travel unchanged.
  EXPECT_EQ(base->cost[1], 1.0);
  EXPECT_EQ(base->gopsol->nlp_iter, nlp);
  ZQdeleteModel(&base);
}

TEST_F(LinearizedResolve, ModelsOfDifferentSizeAreLeftAlone) {
  int rc = 0;
  ZQmodel *base = ZQcreateModel(env_, &rc);
  load(model_);
  tarvo_test::Lists l;
  l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {1, 1, 1};
  l.objective().x(0).x(2).op(EP_MULTIPLY);
  ASSERT_EQ(l.load(base), 0);
  double s = 0, b = 0, n = 0;
  int o = 0, st = 0, t = 0;
  const double cost = base->cost[0];
  EXPECT_EQ(loadupdate_anl2anl(model_, base, &s, &b, &n, &o, &st, &t), 0);
  EXPECT_EQ(base->cost[0], cost);
  ZQdeleteModel(&base);
}

}  // namespace
