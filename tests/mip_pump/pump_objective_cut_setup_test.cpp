// The objective cuts a pump run files at its set-up: with an objective step
// a plain cut at the cutoff, and for an objective of a single term also the
// cut a tenth of the gap below the cutoff, which the run then keeps lowering
// by that fixed share and which caps the run at 100 iterations.
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_run.h"
#include "mip_pump/pump_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

int pooled_cuts(ZQmodel *m) {
  int n = 0;
  ZQgetCutsInfo(m, &n, nullptr);
  return n;
}

class PumpObjectiveCutTest : public PumpTest {
 protected:
  // Minimise cost.x subject to x0 + x1 + x2 >= 1 over binaries with an
  // objective step of 2, cutoff 2 and bound 0; the run's set-up of its
  // objective cut must file `cuts` cuts.
  void expect_setup(const std::vector<double> &cost, int cuts, bool fixed_offset, int itlim) {
    load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 1}}, cost));
    b_.obj_unit = 2, b_.cutoff = 2, b_.best_bound = 0;
    const int before = pooled_cuts(model_);
    pump_run R{};
    R.bnb = &b_, R.m = model_, R.n = 3, R.nrows = 1, R.nint = 3;
    R.pass = 1, R.itlim = -1, R.oc = {-1, 1e30, 0};
    R.c = cost;
    ASSERT_EQ(pump_setup_obj_cut(R), 0);
    EXPECT_EQ(pooled_cuts(model_) - before, cuts);
    EXPECT_EQ(R.fixed_offset, fixed_offset);  // later updates lower by the fixed share
    EXPECT_EQ(R.itlim, itlim);
    EXPECT_EQ(R.oc.index, pooled_cuts(model_) - 1);  // the handle holds the newest
  }
};

TEST_F(PumpObjectiveCutTest, AOneTermObjectiveGetsItsRelativeCutAfterThePlainOne) {
  expect_setup({2, 0, 0}, 2, true, 100);
}

TEST_F(PumpObjectiveCutTest, AnObjectiveOfTwoTermsGetsThePlainCutAlone) {
  expect_setup({2, 2, 0}, 1, false, -1);
}

}  // namespace
}  // namespace tarvo_test
