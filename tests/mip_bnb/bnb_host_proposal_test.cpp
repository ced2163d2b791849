// What the host proposes to a running search through its callbacks: a
// point placed in the MIP solution block and an objective value it vouches
// for, both taken at the search's next stopping test.
#include <cstdlib>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/search_codes.h"

namespace tarvo_test {
namespace {

class HostProposalTest : public BnbTest {
 protected:
  // A loaded record on a small integer model (maximise x + y, 2x + 2y <= 3).
  void open(int printlevel) {
    load(make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1));
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, printlevel,
                       0, now, nullptr, msg_),
              0);
  }
  void TearDown() override {
    bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  char msg_[1024];
};

// What the host proposes through its callbacks reaches the search at the
// next stopping test: a point in the MIP solution block that beats the
// incumbent is taken as an incumbent of the host's source; an objective
// value lowers the cutoff (a worse one changes nothing).
TEST_F(HostProposalTest, StoppingTestTakesWhatTheHostProposed) {
  open(0);
  const double s = bnb_sense(&b_);  // the model maximises: s = -1
  ASSERT_EQ(s, -1.0);
  ZQmipsol *ms = model_->mipsol;
  ASSERT_TRUE(ms && ms->mip_x);
  model_->work_dbl = static_cast<double *>(std::calloc(2, sizeof(double)));
  ms->mip_x[0] = 1, ms->mip_x[1] = 0;
  ms->mip_obj = 1;
  ms->MIPstatus = ZQ_STATUS_FEASIBLE;
  double gap = 0, left = 0;
  bnb_check_approx_opt(&b_, &gap, &left);
  EXPECT_EQ(b_.bnb_status, BNB_INCUMBENT);
  EXPECT_EQ(b_.best_obj, 1.0);
  EXPECT_EQ(ms->ltype, 13);
  EXPECT_LT(b_.cutoff, -1.0);

  const double cut1 = b_.cutoff;
  ms->ins_obj_status = ZQ_STATUS_FEASIBLE;
  ms->ins_obj_value = 0.5;  // worse than the incumbent
  bnb_check_approx_opt(&b_, &gap, &left);
  EXPECT_EQ(b_.cutoff, cut1);
  EXPECT_EQ(b_.best_obj, 1.0);
  ms->ins_obj_value = 4;  // the host knows a point of 4
  bnb_check_approx_opt(&b_, &gap, &left);
  EXPECT_EQ(b_.best_obj, 4.0);
  EXPECT_LT(b_.cutoff, -4.0);
  EXPECT_GT(b_.cutoff, -5.0);
}

}  // namespace
}  // namespace tarvo_test
