// Relaxation solves of the search: a continuous bound that the node asks for
// (in the record's lb/ub) but the working model does not hold yet is pushed
// to the model when the relaxation point violates it, and the relaxation is
// solved again within the same call; the model gets its bound back when the
// search ends.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

TEST_F(BnbTest, ContinuousNodeBoundMissingFromTheModelIsPushedAndSolvedAgain) {
  // min x + 2 y, x + y >= 1.5, x integer in [0, 5], y continuous in [0, 10]:
  // the root point is x = 1.5, y = 0.
  std::vector<DenseRow> rows = {{{1, 1}, 'G', 1.5}};
  DenseMip d = make_dense_mip(2, 0, 5, rows, {1, 2});
  d.ub[1] = 10;
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  const int y = 1;
  const char c = 'C';
  ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  plain();
  bnbdata b{};
  char msg[1024];
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg),
            0);
  ASSERT_EQ(bnb_solve(&b, 1), ZQERR_BRANCH_LIMIT);
  // The node's box says y >= 0.7; the working model still says y >= 0.
  b.lb[y] = 0.7;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(b.model->lb[y], 0.7);
  ASSERT_NE(b.model->sol, nullptr);
  EXPECT_NEAR(b.model->sol->x[y], 0.7, 1e-9);
  EXPECT_NEAR(b.model->sol->pobj, 0.8 + 1.4, 1e-9);
  // A bound the point already meets is left to the record.
  b.ub[y] = 9;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_EQ(b.model->ub[y], 10);
  bnb_unload(&b);
  EXPECT_EQ(model_->lb[y], 0);
  EXPECT_EQ(model_->ub[y], 10);
}

}  // namespace
}  // namespace tarvo_test
