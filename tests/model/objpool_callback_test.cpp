// The LP objective pool's solution callback: it files the point of the
// resident simplex work record, once, under objective 0 or under each
// evaluated objective with that objective's value; and a pool marked full
// takes no further objectives.
#include <gtest/gtest.h>

#include <vector>

#include "model/results.h"
#include "model/structured_data.h"
#include "model_fixture.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

using model_test::ModelTest;

class ObjPoolCallback : public ModelTest {
 protected:
  // min -x - y + 2 with x + y <= 4, 0 <= x, y <= 3, and a work record whose
  // basis is the vertex (1, 3): y at its upper bound, x basic in the row.
  void SetUp() override {
    ModelTest::SetUp();
    double c[] = {-1, -1}, b[] = {4}, lb[] = {0, 0}, ub[] = {3, 3}, a[] = {1, 1};
    int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 2.0, c, b, "L", 2, beg, len, a, rows, lb, ub), 0);
    ASSERT_EQ(ZQallocateSolution(model_), 0);
  }
  void TearDown() override {
    if (model_ && model_->glp_) {
      freeglp(model_->glp_);
      model_->glp_ = nullptr;
    }
    ModelTest::TearDown();
  }
  void make_record() {
    int rc = 0;
    glp *g = spx_lpini_model(model_, &rc);
    ASSERT_NE(g, nullptr) << rc;
    ZQI_spx_set_biden(g, g->cbas, g->rbas);
    g->cbas[1] = -2;
    ASSERT_EQ(zqi_spx_baschg(g, 0, 2, -1, nullptr), 0);  // x enters for the slack
    g->wfact = WFACT_INIT;
    ASSERT_EQ(ZQI_spx_refactor(g), 0);
    model_->glp_ = g;
    // The simplex hands its points to the pool while alternative optima are
    // being collected.
    model_->SplexPam_->altOptFlags |= 1 << 27;
  }
};

TEST_F(ObjPoolCallback, WithoutARecordOrPoolNothingIsFiled) {
  int added = -1;
  EXPECT_EQ(cbObjPoolLoadSol(model_, 0, 0.0, &added), 0);
  EXPECT_EQ(added, 0);
  make_record();
  added = -1;
  EXPECT_EQ(cbObjPoolLoadSol(model_, 0, 0.0, &added), 0);  // no pool
  EXPECT_EQ(added, 0);
  // The MIP pool's callback only clears the flag.
  added = -1;
  EXPECT_EQ(cbObjPoolLoadMipSol(model_, 0, 0.0, &added), 0);
  EXPECT_EQ(added, 0);
}

TEST_F(ObjPoolCallback, FilesTheRecordsPointOnceUnderObjectiveZero) {
  int rc = 0;
  model_->kkt_objpool_lp = KKT_create_pool(model_, 1, &rc);
  ASSERT_EQ(rc, 0);
  KKT *pool = model_->kkt_objpool_lp;
  EXPECT_EQ(pool->sol_cb, &cbObjPoolLoadSol);
  make_record();
  model_->glp_->iter = 7;
  int added = 0;
  ASSERT_EQ(pool->sol_cb(model_, 0, 0.0, &added), 0);
  EXPECT_EQ(added, 1);
  ASSERT_EQ(pool->count, 1);
  const ZQsol *s = pool->lp_blocks[0];
  EXPECT_NEAR(s->x[0], 1.0, 1e-12);
  EXPECT_NEAR(s->x[1], 3.0, 1e-12);
  EXPECT_NEAR(s->slack[0], 0.0, 1e-12);
  EXPECT_NEAR(s->pobj, -2.0, 1e-12);                // -4 plus the constant
  EXPECT_EQ(s->primal_status, ZQ_STATUS_FEASIBLE);  // the pool is not marked optimal
  EXPECT_GE(s->cbas[0], 0);
  EXPECT_EQ(s->cbas[1], ZQ_BASTYPE_ATUP);
  EXPECT_LT(s->rbas[0], 0);
  EXPECT_EQ(model_->sol->sim_iter, 7);
  // The same point again is not new.
  ASSERT_EQ(pool->sol_cb(model_, 0, 0.0, &added), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(pool->count, 1);
}

TEST_F(ObjPoolCallback, FilesUnderEachEvaluatedObjectiveWithItsValue) {
  double second[] = {1, 0};  // x
  double third[] = {0, 2};   // 2 y
  ASSERT_EQ(ZQaddObjPool(model_, second, 1, 1, 1e-9), 0);
  ASSERT_EQ(ZQaddObjPool(model_, third, 1, 2, 1e-9), 0);
  KKT *pool = model_->kkt_objpool_lp;
  ASSERT_NE(pool, nullptr);
  pool->flags |= KKT_FLAG_OPTIMAL;
  pool->objlist->nlevels = 2;  // the own objective and x
  make_record();
  int added = 0;
  ASSERT_EQ(pool->sol_cb(model_, 0, 0.0, &added), 0);
  EXPECT_EQ(added, 1);
  int n0 = -1, n1 = -1, n2 = -1;
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, 0, &n0), 0);
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, 1, &n1), 0);
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, 2, &n2), 0);
  EXPECT_EQ(n0, 1);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 0);
  // The block left behind carries the last level's objective value (x = 1,
  // without the model's constant) and the optimal statuses.
  EXPECT_NEAR(model_->sol->pobj, 1.0, 1e-12);
  EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_EQ(ZQloadSolutionAt(model_, 1, 0), 0);
  double x[2] = {0, 0};
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 3.0, 1e-12);
}

TEST_F(ObjPoolCallback, APoolMarkedFullTakesNoFurtherObjectives) {
  double second[] = {1, 0};
  ASSERT_EQ(ZQaddObjPool(model_, second, 1, 1, 1e-9), 0);
  model_->kkt_objpool_lp->flags |= KKT_FLAG_FULL;
  EXPECT_EQ(ZQaddObjPool(model_, second, 1, 2, 1e-9), ZQERR_SOLPOOL_FULL);
  int nobj = 0;
  ASSERT_EQ(ZQgetInfo(model_, 11064, &nobj), 0);
  EXPECT_EQ(nobj, 2);
}

}  // namespace
