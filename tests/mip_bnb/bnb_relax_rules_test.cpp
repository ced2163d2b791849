// Rules of one relaxation-solve call: the approximate-optimality time is
// renewed at the entry of every call.
#include <cmath>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "mip/mip_state.h"

namespace tarvo_test {
namespace {

class RelaxRules : public BnbTest {
 protected:
  // min x + 2 y, x + y >= 1.5, x - y <= 4, x integer in [0, 5], y
  // continuous in [0, 5]: loaded and taken to the root by a branch limit of 0.
  void root(bnbdata &b) {
    std::vector<DenseRow> rows = {{{1, 1}, 'G', 1.5}, {{1, -1}, 'L', 4}};
    ASSERT_EQ(load_dense_mip(model_, make_dense_mip(2, 0, 5, rows, {1, 2})), 0);
    const int y = 1;
    const char c = 'C';
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    load_to_root(b);
  }
};

TEST_F(RelaxRules, EveryCallRenewsTheApproximateOptimalityTime) {
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  ZQmipsol *ms = model_->mipsol;
  ASSERT_NE(ms, nullptr);
  // An incumbent at the global bound: the gap is closed, so the rule of the
  // approximate-optimality time applies and leaves its time to the block.
  b.bnb_status = BNB_INCUMBENT, b.best_obj = 1.5, b.best_bound = 1.5;
  b.aopttimlim = 1000, b.peropttol = 0.5;
  ms->aopt_time_to_stop = -1;
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_GT(ms->aopt_time_to_stop, 900);
  EXPECT_LE(ms->aopt_time_to_stop, 1000);
  // Without the rule a stale time is cleared, not kept as a deadline.
  b.aopttimlim = -1;
  ms->aopt_time_to_stop = 5;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  EXPECT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  EXPECT_EQ(ms->aopt_time_to_stop, -1);
  b.bnb_status = 0, b.best_bound = -1e30;
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test
