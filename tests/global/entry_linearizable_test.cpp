// The linearizable path of the global entry: models whose operators have an
// exact mixed-integer form are solved through their linearized child and get
// the child's solution, class 15 (integer linearization) or 10; a
// linearization proved infeasible gives status 3 everywhere with result 0; a
// model the linearization cannot make linear answers 2054 and keeps its
// blocks; the integer products of a MINLP are linearized too.
#include <string>

#include "global/entry/entry.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class EntryLinearizableTest : public ListsTest {
 protected:
  void solve_expect(double objective, int status = ZQ_STATUS_OPTIMAL) {
    int st = -1;
    ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
    EXPECT_EQ(st, status);
    ASSERT_NE(model_->gopsol, nullptr);
    EXPECT_EQ(model_->gopsol->GOPstatus, status);
    EXPECT_NEAR(model_->gopsol->gop_obj, objective, 1e-6);
    EXPECT_NEAR(model_->gopsol->gop_bestbound, objective, 1e-6);
  }
};

TEST_F(EntryLinearizableTest, NonsmoothModelsAreSolvedAsTheirLinearizedMilp) {
  struct Case {
    const char *name;
    void (*build)(Lists &);
    double objective;
    std::vector<double> x;
  };
  const Case cases[] = {
      {"max ABS(x) - 0.5x on [-4, 2]",
       [](Lists &l) {
         l.objective(ZQ_MAX).x(0).op(EP_ABS).c(0.5).x(0).op(EP_MULTIPLY).op(EP_MINUS);
         l.constraint('L').x(0).c(2).op(EP_MINUS);
         l.lb = {-4}, l.ub = {2};
       },
       6.0,
       {-4}},
      {"max MAX(x1, x2, x3) - 0.5x2 - x3",
       [](Lists &l) {
         l.nvars = 3;
         l.objective(ZQ_MAX)
             .x(0).x(1).x(2).words({EP_MAX, 3})
             .c(0.5).x(1).op(EP_MULTIPLY).op(EP_MINUS)
             .x(2).op(EP_MINUS);
         l.constraint('L').x(0).x(1).op(EP_PLUS).c(20).op(EP_MINUS);
         l.lb = {0, 2, -1}, l.ub = {3, 8, 1};
       },
       5.0,
       {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    Lists l;
    k.build(l);
    ASSERT_EQ(l.load(model_), 0);
    solve_expect(k.objective);
    EXPECT_EQ(model_->model_type_override, 15);
    for (size_t j = 0; j < k.x.size(); ++j) EXPECT_NEAR(model_->gopsol->gop_x[j], k.x[j], 1e-6);
    // The host's point comes back in its own columns only.
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
  }
}

TEST_F(EntryLinearizableTest, IntegerProductOfAMinlpIsLinearized) {
  // min x*y - 3x - 2y, x in {0..4} integer, y in [0, 4], x + y <= 4.5: -12 at (4, 0).
  Lists l;
  l.nvars = 2, l.vartypes = "IC";
  l.objective().x(0).x(1).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS)
      .c(2).x(1).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4.5).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {4, 4};
  ASSERT_EQ(l.load(model_), 0);
  solve_expect(-12.0);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 4, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[1], 0, 1e-6);
  ASSERT_NE(model_->mipsol, nullptr);
  EXPECT_NEAR(model_->mipsol->mip_obj, -12.0, 1e-6);
}

TEST_F(EntryLinearizableTest, InfeasibleLinearizationGivesStatusThreeEverywhere) {
  // ABS(x) + y with x + y >= 10 over [0, 3]^2: propagation empties the box.
  Lists l;
  l.nvars = 2;
  l.objective().x(0).op(EP_ABS).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {3, 3};
  ASSERT_EQ(l.load(model_), 0);
  int st = -1;
  ASSERT_EQ(ZQsolveGOP_LNZ(model_, &st, nullptr, 0), 0);
  EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_EQ(model_->gopsol->GOPstatus, ZQ_STATUS_INFEASIBLE);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_INFEASIBLE);
}

TEST_F(EntryLinearizableTest, ModelLeftNonlinearAnswers2054AndKeepsItsBlocks) {
  // sin(x) has no mixed-integer form.
  Lists l;
  l.objective().x(0).op(EP_SIN).x(0).op(EP_ABS).op(EP_PLUS);
  l.constraint('L').x(0).c(3).op(EP_MINUS);
  l.lb = {-3}, l.ub = {3};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_NLP, nullptr), 0);
  ASSERT_NE(model_->sol, nullptr);
  const ZQsol *before = model_->sol;
  const double obj = before->pobj;
  int st = -1;
  EXPECT_EQ(ZQsolveGOP_LNZ(model_, &st, nullptr, 0), kGopNotLinear);
  EXPECT_EQ(model_->sol, before);
  EXPECT_EQ(model_->sol->pobj, obj);
  EXPECT_EQ(model_->gopsol, nullptr);
}

TEST_F(EntryLinearizableTest, LinearizeSwitchDecidesWhetherThePathIsTried) {
  // max ABS(x) - 0.5x: with ZQ_IPARAM_GOP_LINEARZ 0 the path is skipped and
  // the model goes on to the general search.
  Lists l;
  l.objective(ZQ_MAX).x(0).op(EP_ABS).c(0.5).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).c(2).op(EP_MINUS);
  l.lb = {-4}, l.ub = {2};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_LINEARZ, 0), 0);
  int st = -1;
  const int rc = ZQsolveGOP(model_, &st);
  EXPECT_NE(model_->model_type_override, 15);
  if (rc == 0) {
    ASSERT_NE(model_->gopsol, nullptr);
    EXPECT_NEAR(model_->gopsol->gop_obj, 6.0, 1e-6);
  } else {
    EXPECT_EQ(rc, ZQERR_NOT_SUPPORTED);  // the box search is not part of this build
  }
}

}  // namespace
