// Solution pools: admission, re-hits, filing under an objective, loading
// back and deletion.
#include <cmath>

#include "results_fixture.h"

namespace results_test {
namespace {

class Pools : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    solve_lp();
    ASSERT_EQ(ZQsetModelDouParameter(model_, 2539, 1e-6), 0);  // distance threshold
  }
  void TearDown() override {
    KKT_delete(pool_, -1);
    KKT_delete(model_->kkt_objpool_lp, -1);
    KKT_delete(model_->kkt_objpool_mip, -1);
    model_->kkt_objpool_lp = model_->kkt_objpool_mip = nullptr;
    ResultsTest::TearDown();
  }
  KKT *make(int kind) {
    int rc = -1;
    pool_ = KKT_create_pool(model_, kind, &rc);
    EXPECT_EQ(rc, 0);
    return pool_;
  }
  // Moves the model's solution to a distinct point with objective `obj`.
  void shift(double by, double obj) {
    for (int j = 0; j < model_->nvars; ++j) model_->sol->x[j] += by;
    model_->sol->pobj = obj;
  }
  KKT *pool_ = nullptr;
};

TEST(PoolDistance, Norms) {
  const double x[] = {1, 2}, y[] = {0, 0};
  EXPECT_NEAR(KKT_dist(3, x, y, 2), std::cbrt(9.0), 1e-12);
  EXPECT_NEAR(KKT_dist(3, x, y, 2), 2.0801, 1e-4);
  EXPECT_EQ(KKT_dist(-1, x, y, 2), 2.0);
  EXPECT_EQ(KKT_dist(0, x, y, 2), 2.0);
  EXPECT_EQ(KKT_dist(1, x, y, 2), 3.0);
  EXPECT_DOUBLE_EQ(KKT_dist(2, x, nullptr, 2), std::sqrt(5.0));
  for (int p : {-1, 1, 2, 3}) EXPECT_EQ(KKT_dist(p, x, y, 0), 0.0);
  EXPECT_EQ(KKT_dist(2, nullptr, nullptr, 2), -1.0);
}

TEST_F(Pools, GrowsByTenAndCopiesTheSolution) {
  KKT *p = make(1);
  ASSERT_NE(p->objlist, nullptr);
  EXPECT_EQ(KKT_getSize(p), 0);
  EXPECT_EQ(KKT_getObjAt(p, -1), 1e30);
  int hit = -5;
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), 0);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(p->capacity, 10);
  EXPECT_EQ(p->lp_blocks[0]->x[3], 13);
  EXPECT_EQ(p->lp_blocks[0]->y[2], 22);
  EXPECT_EQ(p->lp_blocks[0]->rbas[0], 2);  // pools with an objective list keep the basis
  for (int k = 1; k <= 10; ++k) {
    shift(1.0, 7.5 + k);
    ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), 0);
    EXPECT_EQ(hit, k);
  }
  EXPECT_EQ(KKT_getSize(p), 11);
  EXPECT_EQ(p->capacity, 20);
  EXPECT_EQ(KKT_getObjAt(p, 4), 11.5);
  // Load pooled solution 4 back into the model.
  ASSERT_EQ(KKT_load_kkt2sol(model_, p, 4), 0);
  std::vector<double> x(4);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
  EXPECT_EQ(x[0], 14);
  EXPECT_EQ(KKT_load_kkt2sol(model_, p, 11), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(KKT_load_kkt2sol(model_, p, -1), ZQERR_INDEX_OUT_OF_RANGE);
  // Emptying keeps the pool; the next admission goes to slot 0.
  KKT_delete(p, -2);
  EXPECT_EQ(KKT_getSize(p), 0);
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), 0);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(p->lp_blocks[0]->x[0], 14);  // the model holds solution 4 again
}

TEST_F(Pools, EqualCandidatesAndTheAlternativeOptimaFlag) {
  KKT *p = make(1);
  int hit = -1;
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), 0);
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), 0);
  EXPECT_EQ(KKT_getSize(p), 2);  // admitted again
  model_->SplexPam_->altOptFlags = 1;
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), 0);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(KKT_getSize(p), 2);
  model_->SplexPam_->altOptFlags = 0;
  // Unusable or missing candidates.
  model_->sol->model_status = ZQ_STATUS_INFEASIBLE;
  EXPECT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 0, 0, &hit), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(hit, -1);
  EXPECT_EQ(KKT_load_sol2kkt(model_, nullptr, p, 0, 0, &hit), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(KKT_load_sol2kkt(nullptr, model_->sol, p, 0, 0, &hit), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Pools, MultistartCountsHitsAndStopsAtTheCutoff) {
  KKT *p = make(6);
  ASSERT_NE(p->msw, nullptr);
  EXPECT_EQ(p->msw->best, -1);
  // The local solve started from the origin.
  std::vector<double> start{0, 0, 0, 0};
  model_->var_start = start.data();
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 1, 0, nullptr), 0);
  EXPECT_EQ(p->msw->hits[0], 1);
  EXPECT_EQ(p->msw->best, 0);
  int norm = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, 2533, &norm), 0);
  EXPECT_DOUBLE_EQ(p->msw->radius[0], KKT_dist(norm, model_->sol->x, nullptr, 4));
  EXPECT_EQ(p->msw->start[0][0], 0.0);
  // The same point again, without a hit pointer: counted as a hit and pooled.
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 2, 0, nullptr), 0);
  EXPECT_EQ(p->msw->hits[0], 2);
  EXPECT_EQ(KKT_getSize(p), 2);
  EXPECT_EQ(p->msw->most_hits, 2);
  // An improving solution under an active cutoff is pooled, then stops the search.
  ASSERT_EQ(ZQsetModelIntParameter(model_, 2554, 1), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, 2553, 10.0), 0);
  shift(5.0, 12.0);  // worse than the best 7.5: no stop
  EXPECT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 3, 0, nullptr), 0);
  EXPECT_EQ(p->msw->best, 0);
  shift(5.0, 6.0);  // improves on 7.5 and is below the cutoff 10
  EXPECT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 4, 0, nullptr), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(KKT_getSize(p), 4);
  EXPECT_EQ(p->msw->best, 3);
  EXPECT_EQ(p->msw->best_pass, 3);
  EXPECT_EQ(model_->sol->msw_pobj, 6.0);
  // Emptied, the pool forgets its best and the start points of its slots.
  KKT_delete(p, -2);
  EXPECT_EQ(p->msw->best, -1);
  EXPECT_EQ(p->msw->start[0], nullptr);
  model_->var_start = nullptr;
  ASSERT_EQ(ZQsetModelIntParameter(model_, 2554, 0), 0);
  ASSERT_EQ(KKT_load_sol2kkt(model_, model_->sol, p, 5, 0, nullptr), 0);
  EXPECT_EQ(p->msw->best, 0);
  EXPECT_EQ(p->msw->start[0], nullptr);
}

TEST_F(Pools, MipPoolAdmitsEveryCandidateByDefault) {
  solve_mip(ZQ_STATUS_OPTIMAL);
  KKT *p = make(5);
  int hit = -1;
  ASSERT_EQ(KKT_load_mipsol2kkt(model_, model_->mipsol, p, 0, &hit), 0);
  ASSERT_EQ(KKT_load_mipsol2kkt(model_, model_->mipsol, p, 0, &hit), 0);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(KKT_getSize(p), 2);
  EXPECT_EQ(KKT_getObjAt(p, 1), 11.0);
  EXPECT_EQ(p->mip_blocks[1]->mip_x[3], 4);
  // Within a non-negative threshold the pooled copy is re-hit.
  ASSERT_EQ(ZQsetModelDouParameter(model_, 5412, 0.0), 0);
  ASSERT_EQ(KKT_load_mipsol2kkt(model_, model_->mipsol, p, 0, &hit), 0);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(KKT_getSize(p), 2);
  // Loading back into a model without a MIP block creates it.
  ZQmipdeleteSolution(&model_->mipsol);
  ASSERT_EQ(KKT_load_kkt2mipsol(model_, p, 1), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetMIPObjective(model_, &obj), 0);
  EXPECT_EQ(obj, 11.0);
}

TEST_F(Pools, FilingUnderAnObjective) {
  KKT_objlist list{};
  KKT_objlist_entry entries[2] = {};
  list.entries = entries;
  list.nentries = 2;
  int added = -7;
  ASSERT_EQ(KKT_add_sol2pool(model_, 1, model_->sol, &list, &added), 0);
  EXPECT_EQ(added, 1);
  ASSERT_NE(model_->kkt_objpool_lp, nullptr);
  EXPECT_EQ(entries[1].count, 1);
  EXPECT_EQ(entries[1].capacity, 10);
  EXPECT_EQ(entries[1].slots[0], 0);
  // The same solution again under the same objective: found, not filed twice.
  model_->SplexPam_->altOptFlags = 1;
  ASSERT_EQ(KKT_add_sol2pool(model_, 1, model_->sol, &list, &added), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(entries[1].count, 1);
  model_->SplexPam_->altOptFlags = 0;
  EXPECT_EQ(KKT_add_sol2pool(model_, 2, model_->sol, &list, &added), ZQERR_INDEX_OUT_OF_RANGE);
  free(entries[1].refs);
  free(entries[1].slots);
  // Without a list the count decides.
  shift(1.0, 8.0);
  ASSERT_EQ(KKT_add_sol2pool(model_, 0, model_->sol, nullptr, &added), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(KKT_getSize(model_->kkt_objpool_lp), 2);
  // Information items read the pools.
  EXPECT_EQ(info_int(11065), 2);
}

TEST_F(Pools, ObjectiveOfAnEmptyPoolFollowsTheSense) {
  model_->objsense = -1;
  KKT *p = make(1);
  EXPECT_EQ(KKT_getObjAt(p, -1), -1e30);
  EXPECT_EQ(KKT_getCompositeIterCnt(p, 6), 0);
  p->aggregate_iter_total[0] = 5;
  p->aggregate_iter_total[2] = 2.9;
  EXPECT_EQ(KKT_getCompositeIterCnt(p, 6), 7);
  EXPECT_EQ(KKT_getCompositeIterCnt(nullptr, 6), 0);
  int rc = 0;
  EXPECT_EQ(KKT_create_pool(nullptr, 1, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
}  // namespace results_test
