// Alternative optima: the entry test, the basic method on a unique optimum,
// and the edge method walking the optimal face over several calls.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "common/env_model_fixture.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/results.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

class AlternativeOptima : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    // The model record does not release its LP solution pool yet.
    if (model_) ZQfreeObjPool(model_);
    EnvModelTest::TearDown();
  }
  // min c0 x + c1 y + 2 with x + y <= 4 (type t, right-hand side b), 0 <= x, y <= 3.
  void load(double c0, double c1, const char *t, double b) {
    double c[] = {c0, c1}, rhs[] = {b}, lb[] = {0, 0}, ub[] = {3, 3}, a[] = {1, 1};
    int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 2.0, c, rhs, t, 2, beg, len, a, rows, lb, ub), 0);
  }
  void edge_method() { ASSERT_EQ(ZQsetModelIntParameter(model_, 1264, 2), 0); }
  std::pair<double, double> point() {
    double x[2] = {0, 0};
    EXPECT_EQ(ZQgetPrimalSolution(model_, x), 0);
    return {std::round(x[0] * 1e6) / 1e6, std::round(x[1] * 1e6) / 1e6};
  }
};

TEST_F(AlternativeOptima, EntryTestByStatus) {
  EXPECT_EQ(ZQgetNextBestSol(nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  load(-1, -1, "L", 4);
  int status = -7;
  // Not solved yet: no solution to start from.
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(status, ZQ_STATUS_UNKNOWN);
  TearDown();
  SetUp();
  load(-1, -1, "G", 7);  // x + y >= 7 with x, y <= 3: infeasible
  // The simplex, not the presolve, finds it infeasible and leaves the primal
  // status the entry test reads.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_INFEASIBLE);
  status = -7;
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
}

TEST_F(AlternativeOptima, BasicMethodOnAUniqueOptimum) {
  load(-1, -2, "L", 4);  // unique optimum (1, 3)
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  int status = -7;
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_NE(model_->kkt_objpool_lp, nullptr);
  EXPECT_EQ(model_->kkt_objpool_lp->count, 1);  // the resident optimum
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(status, -7);
  EXPECT_EQ(model_->SplexPam_->altOptFlags, 0);
}

TEST_F(AlternativeOptima, EdgeMethodFindsTheOtherVertexAndServesLaterCalls) {
  load(-1, -1, "L", 4);  // optimal edge from (1, 3) to (3, 1)
  edge_method();
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  const auto first = point();
  int status = -7;
  ASSERT_EQ(ZQgetNextBestSol(model_, &status), 0);
  const auto second = point();
  // The pool set up here takes no further objectives, and its cut is kept
  // in the pool, not in the model.
  double other[] = {1, 0};
  EXPECT_EQ(ZQaddObjPool(model_, other, 1, 1, 1e-9), ZQERR_SOLPOOL_FULL);
  ASSERT_NE(model_->kkt_objpool_lp, nullptr);
  EXPECT_EQ(static_cast<cutpool *>(model_->kkt_objpool_lp->objlist->cutpool)->ncuts, 1);
  EXPECT_EQ(model_->mip->cutpool, nullptr);
  EXPECT_NE(first, second);
  // Optimal within the cut's tolerance (relative 1e-6 of the optimum 4).
  EXPECT_NEAR(second.first + second.second, 4.0, 1e-5);
  EXPECT_NEAR(model_->sol->pobj, -2.0, 1e-5);  // -4 plus the constant 2
  // The model keeps its rows, objective and constant.
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_DOUBLE_EQ(model_->cost[0], -1.0);
  EXPECT_DOUBLE_EQ(model_->objconst, 2.0);
  // Later calls are served (no refusal because of the pool set up here); the
  // face has no third vertex.
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(model_->ncons, 1);
}

TEST_F(AlternativeOptima, EdgeMethodWithTheOptimumAtTheOriginDoesNotDivideByZero) {
  load(1, 1, "L", 4);  // unique optimum (0, 0)
  edge_method();
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  int status = -7;
  EXPECT_EQ(ZQgetNextBestSol(model_, &status), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_TRUE(std::isfinite(model_->cost[0]));
  EXPECT_DOUBLE_EQ(model_->cost[0], 1.0);
  const auto p = point();
  EXPECT_EQ(p, std::make_pair(0.0, 0.0));
}

TEST_F(AlternativeOptima, EdgeMethodNextToAHostObjectivePoolIsRefused) {
  load(-1, -1, "L", 4);
  edge_method();
  double other[] = {1, 0};
  ASSERT_EQ(ZQaddObjPool(model_, other, 1, 1, 1e-9), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, nullptr), 0);
  EXPECT_EQ(ZQgetNextBestSol(model_, nullptr), ZQERR_NOT_SUPPORTED);
  EXPECT_DOUBLE_EQ(model_->objconst, 2.0);
}

}  // namespace
