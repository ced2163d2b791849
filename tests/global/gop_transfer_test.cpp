// Transfers between the continuous, MIP and global solution blocks: what a
// copy carries, how a single solution is marked in a global block, sizing
// without shrinking, and the model-level loaders.
#include <gtest/gtest.h>

#include <cstdlib>

#include "global/bnb/gop.h"
#include "instruct/lists_fixture.h"

namespace {

class Transfers : public tarvo_test::ListsTest {
 protected:
  // Builds the smallest model that has n columns: the objective is x0 and the one row is x0 - 1 <=
  // 0, so columns past the first appear in no list. An ASSERT here ends only this helper, and the
  // calling test goes on.
  void load(ZQmodel *m, int n) {
    tarvo_test::Lists l;
    l.nvars = n;
    l.objective().x(0);
    l.constraint('L').x(0).c(1).op(EP_MINUS);
    ASSERT_EQ(l.load(m), 0);
  }
};

TEST_F(Transfers, SingleSolutionIntoAGlobalBlock) {
  load(model_, 3);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ASSERT_EQ(ZQgopallocateSolution(model_), 0);
  ZQsol *s = model_->sol;
  // Values are set before the transfer so that each rule shows: column 1 gets a value of its own
  // to trace into gop_x.
  s->pobj = 7, s->model_status = 1, s->x[1] = 4, s->sim_iter = 11;
  ZQgopsol *g = model_->gopsol;
  // Both fields start nonzero to tell a reset from a sum: nbox must fall from 9 to 0, while
  // sim_iter must become 1 + 11 = 12.
  g->nbox = 9, g->sim_iter = 1;
  ASSERT_EQ(gop_load_gopsol(model_, 0, nullptr), 0);
  EXPECT_EQ(g->gop_obj, 7);
  EXPECT_EQ(g->gop_bestbound, 7);
  EXPECT_EQ(g->gop_abs_gap, 0);
  EXPECT_EQ(g->nsols, 1);
  EXPECT_EQ(g->new_sol, 1);
  EXPECT_EQ(g->loaded, 1);
  EXPECT_EQ(g->nbox, 0);
  EXPECT_EQ(g->gop_x[1], 4);
  EXPECT_EQ(g->sim_iter, 12);  // counters are added
  ZQmipsol *m = model_->mipsol;
  m->mip_obj = 10, m->mip_bestbound = 8, m->MIPstatus = 5;
  // Second argument 1 takes the MIP block instead of the continuous one. Its objective and bound
  // differ, so the gap is no longer 0 but |10 - 8| = 2, and the status 5 arrives unchanged.
  ASSERT_EQ(gop_load_gopsol(model_, 1, nullptr), 0);
  EXPECT_EQ(g->gop_abs_gap, 2);
  EXPECT_EQ(g->GOPstatus, 5);
}

TEST_F(Transfers, CopiesOverTheSmallerColumnCount) {
  ZQsol src{}, dst{};
  ASSERT_EQ(load_alloc_sol(&src, 2, 5), 0);
  for (int j = 0; j < 5; ++j) src.x[j] = j + 1;
  src.pobj = 3, src.model_status = 1;
  // Five source columns go into a target of three, so x[2] = 3 is the last value that may be
  // carried over.
  ASSERT_EQ(load_sol2sol(&src, &dst, 5, 3, 2, 2), 0);
  EXPECT_EQ(dst.ncols, 3);
  EXPECT_EQ(dst.x[2], 3);
  EXPECT_EQ(dst.basic_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(dst.model_status, 1);
  // A block large enough keeps its arrays and only takes the statuses.
  double *x = dst.x;
  ASSERT_EQ(load_alloc_sol(&dst, 1, 2), 0);
  EXPECT_EQ(dst.x, x);
  EXPECT_EQ(dst.model_status, ZQ_STATUS_UNKNOWN);
  EXPECT_EQ(dst.primal_status, ZQ_STATUS_UNKNOWN);
  EXPECT_EQ(dst.x[2], 3);  // nothing shrinks
  // MIP: status 2 becomes 1, a loaded solution counts as new.
  ZQmipsol mip{};
  src.model_status = 2;
  // The target has four columns here, one fewer than the source, which makes mip_x[3] = 4 the last
  // entry copied.
  ASSERT_EQ(load_sol2mipsol(&src, &mip, 5, 4), 0);
  EXPECT_EQ(mip.MIPstatus, 1);
  EXPECT_EQ(mip.new_ipsol, 1);
  EXPECT_EQ(mip.mip_x[3], 4);
  std::free(mip.mip_x);
  std::free(src.cbas), std::free(src.rbas), std::free(src.slack), std::free(src.dj);
  std::free(dst.cbas), std::free(dst.rbas), std::free(dst.slack), std::free(dst.dj);
}

TEST_F(Transfers, GlobalBlockOfAChildLeavesTheSearchCountsAtZero) {
  load(model_, 2);
  int rc = 0;
  ZQmodel *child = ZQcreateModel(env_, &rc);
  ASSERT_NE(child, nullptr);
  load(child, 2);
  ASSERT_EQ(ZQallocateSolution(child), 0);
  ASSERT_EQ(ZQgopallocateSolution(child), 0);
  ZQgopsol *g = child->gopsol;
  // Each count gets a different number, so a value landing in the wrong field fails the test. The
  // four search counts must come out as 0 in the parent, while the objective and the three
  // iteration counts are kept.
  g->gop_obj = 4, g->lp_count = 5, g->nlp_count = 6, g->mip_count = 7, g->mip_branch = 8;
  g->sim_iter = 9, g->bar_iter = 10, g->nlp_iter = 11, g->nvals = 0;
  // The parent gets no ZQgopallocateSolution call in this test, so the transfer itself has to
  // leave it with a block.
  ASSERT_EQ(gop_load_sol(model_, child, 0), 0);
  const ZQgopsol *d = model_->gopsol;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->gop_obj, 4);
  EXPECT_EQ(d->lp_count, 0);
  EXPECT_EQ(d->nlp_count, 0);
  EXPECT_EQ(d->mip_count, 0);
  EXPECT_EQ(d->mip_branch, 0);
  EXPECT_EQ(d->sim_iter, 9);
  EXPECT_EQ(d->bar_iter, 10);
  EXPECT_EQ(d->nlp_iter, 11);
  ZQdeleteModel(&child);
}

TEST(TransferStats, OutputsAreWrittenOnlyWhenGiven) {
  ZQgopsol g{};
  // The arguments are the numbers 1 to 11, so a value read back names the position it was set
  // from. The setter and the getter use different orders: the solution count is fourth here but
  // last in the getter, and lp is seventh here but third there.
  gopsol_set_stats(&g, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  gopsol_get_stats(&g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  double lp = 0, br = 0;
  int nsol = 0;
  gopsol_get_stats(&g, nullptr, nullptr, &lp, nullptr, nullptr, nullptr, &br, nullptr, nullptr,
                   nullptr, &nsol);
  EXPECT_EQ(lp, 7);
  EXPECT_EQ(br, 11);
  EXPECT_EQ(nsol, 4);
  // Adding 1 to every statistic must raise the stored values, 4 to 5 and 11 to 12, not replace
  // them.
  gopsol_stats_accum(&g, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(g.nsols, 5);
  EXPECT_EQ(g.mip_branch, 12);
}

}  // namespace
