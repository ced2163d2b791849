// Objective-pool passes: further objectives are optimised in rank order over
// the optimal face of the earlier ones, and the model ends with its own
// objective, constant and top-level optimum.
#include <gtest/gtest.h>

#include <vector>

#include "common/env_model_fixture.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/results.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

class ObjectivePoolPasses : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    // The model record does not release its LP solution pool yet.
    if (model_) ZQfreeObjPool(model_);
    EnvModelTest::TearDown();
  }
  // min -x - y + 5 with x + y <= 4, 0 <= x, y <= 3: every point of the edge
  // x + y = 4, 1 <= x <= 3 is optimal (objective 1).
  void load_face() {
    double c[] = {-1, -1}, b[] = {4}, lb[] = {0, 0}, ub[] = {3, 3}, a[] = {1, 1};
    int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 5.0, c, b, "L", 2, beg, len, a, rows, lb, ub), 0);
  }
};

TEST_F(ObjectivePoolPasses, SecondObjectiveIsOptimisedOverTheFirstOnesFace) {
  load_face();
  double second[] = {1, 0};  // rank 1: smallest x
  double third[] = {0, -1};  // rank 2: largest y, already at 3 on the face
  ASSERT_EQ(ZQaddObjPool(model_, third, 1, 2, 1e-9), 0);
  ASSERT_EQ(ZQaddObjPool(model_, second, 1, 1, 1e-9), 0);
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  // The model keeps its objective, its constant, its rows and the level-0 optimum.
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_DOUBLE_EQ(model_->objconst, 5.0);
  EXPECT_DOUBLE_EQ(model_->cost[0], -1.0);
  EXPECT_DOUBLE_EQ(model_->cost[1], -1.0);
  EXPECT_NEAR(model_->sol->pobj, 1.0, 1e-9);
  // Rank order: own objective, then x, then -y.
  for (int k = 0; k < 3; ++k) {
    int count = 0;
    ASSERT_EQ(ZQgetObjPoolNumSol(model_, k, &count), 0);
    EXPECT_GE(count, 1) << k;
  }
  double rank = 0;
  ASSERT_EQ(ZQgetObjPoolParam(model_, 1, 11073, &rank), 0);
  EXPECT_EQ(rank, 1);
  ASSERT_EQ(ZQloadSolutionAt(model_, 1, 0), 0);
  double x[2] = {0, 0};
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-7);
  EXPECT_NEAR(x[1], 3.0, 1e-7);
  // The objective cuts stay in the pool's cut pool, one per optimised level;
  // the model's matrix is its own again.
  const cutpool *cuts = static_cast<const cutpool *>(model_->kkt_objpool_lp->objlist->cutpool);
  ASSERT_NE(cuts, nullptr);
  EXPECT_EQ(cuts->ncuts, 2);
  EXPECT_EQ(model_->mip->cuts_in_use, 0);
  EXPECT_EQ(model_->nnz, 2);
  EXPECT_EQ(model_->mip->cutpool, nullptr);
}

// A second solve builds its hierarchy afresh: the cuts of the first run hold
// that run's optima and would cut off the new ones.
TEST_F(ObjectivePoolPasses, SecondSolveOnAChangedModelUsesFreshCuts) {
  load_face();
  double second[] = {1, 0};  // smallest x on the face
  ASSERT_EQ(ZQaddObjPool(model_, second, 1, 1, 1e-9), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  // Now x + y <= 3: the face is x + y = 3, 0 <= x <= 3, objective 2; the
  // first run's cut x + y >= 4 would leave nothing.
  const int row[] = {0};
  const double rhs[] = {3};
  ASSERT_EQ(ZQmodifyRHS(model_, 1, row, rhs), 0);
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(model_->sol->pobj, 2.0, 1e-9);
  int count = 0;
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, 1, &count), 0);
  ASSERT_GE(count, 1);
  ASSERT_EQ(ZQloadSolutionAt(model_, 1, count - 1), 0);
  double x[2] = {0, 0};
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 0.0, 1e-7);
  EXPECT_NEAR(x[1], 3.0, 1e-7);
}

TEST_F(ObjectivePoolPasses, PreconditionsOfThePasses) {
  EXPECT_EQ(ZQoptimizePool(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  load_face();
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  EXPECT_EQ(ZQoptimizePool(model_), ZQERR_ILLEGAL_NULL_POINTER);  // no LP solution pool
  double second[] = {1, 0};
  ASSERT_EQ(ZQaddObjPool(model_, second, 1, 1, 1e-9), 0);
  model_->sol->primal_status = ZQ_STATUS_INFEASIBLE;
  EXPECT_EQ(ZQoptimizePool(model_), ZQERR_INFO_NOT_AVAILABLE);
  // The iteration limit is already used up.
  model_->sol->primal_status = ZQ_STATUS_BASIC_OPTIMAL;
  model_->sol->sim_iter = 5;
  ASSERT_EQ(ZQsetModelIntParameter(model_, 4030, 3), 0);
  EXPECT_EQ(ZQoptimizePool(model_), ZQERR_ITER_LIMIT);
}

}  // namespace

namespace {

// Cost vectors are filed with the columns of their time: after a column is
// added the pool no longer fits the model and is refused, never read past
// its end.
TEST_F(ObjectivePoolPasses, PoolFiledForOtherColumnsIsRefused) {
  load_face();
  double second[] = {1, 0};
  ASSERT_EQ(ZQaddObjPool(model_, second, 1, 1, 1e-9), 0);
  const double c[] = {0}, lb[] = {0}, ub[] = {1}, a[] = {1};
  const int beg[] = {0, 1}, rows[] = {0};
  ASSERT_EQ(ZQaddVariables(model_, 1, "C", nullptr, beg, nullptr, a, rows, c, lb, ub), 0);
  double third[] = {1, 0, 0};
  EXPECT_EQ(ZQaddObjPool(model_, third, 1, 2, 1e-9), ZQERR_BAD_MODEL);
  int nobj = 0;
  ASSERT_EQ(ZQgetInfo(model_, 11064, &nobj), 0);
  EXPECT_EQ(nobj, 2);
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), ZQERR_BAD_MODEL);
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_DOUBLE_EQ(model_->cost[0], -1.0);
}

}  // namespace
