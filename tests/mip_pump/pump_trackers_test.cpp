// The run's bookkeeping around a handled incumbent: the tracker that dates
// the last improvement (read by the steering stops and the general-integer
// loop) and the step gap that switches the objective weight off.
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump_run.h"
#include <gtest/gtest.h>

namespace tarvo_test {
namespace {

// F per iteration, with an incumbent handled in iteration 3: the tracker
// restarts from that iteration's F, so later improvements are dated again.
TEST(PumpTrackers, AfterAnIncumbentTheNextFRestartsTheImprovementDating) {
  pump_run R{};
  R.Ftrack = 9, R.last_impr = 0;
  struct Step {
    int k;
    double F;
    bool incumbent;
    int last_impr;  // expected after the iteration's measures
  } steps[] = {{1, 8, false, 1}, {2, 8.5, false, 1}, {3, 6, true, 3},
               {4, 7, false, 3}, {5, 6.5, false, 3}, {6, 5, false, 6}};
  for (const Step &s : steps) {
    R.k = s.k, R.F = s.F;
    if (s.incumbent) {
      pump_incumbent_trackers(R);
      EXPECT_EQ(R.last_impr, 0);
      EXPECT_EQ(R.Fmin, 0.0);
    }
    pump_track_improvement(R);
    EXPECT_EQ(R.last_impr, s.last_impr) << "iteration " << s.k;
  }
  EXPECT_EQ(R.Ftrack, 5.0);
}

// The gap after an incumbent is measured from the bound raised to the next
// attainable objective value: bound 10.2 with step 1 counts as 11.
TEST(PumpTrackers, TheStepGapAfterAnIncumbentStartsAtTheNextAttainableValue) {
  struct Case {
    double step, bound, cutoff;
    bool closing;
  } cases[] = {{1, 10.2, 15, true},  {1, 10.0, 15, false},    {1, 10.2, 15.5, false},
               {0, 10.2, 11, false}, {0.5, 10.2, 12.5, true}, {1, -3.5, 0.5, true}};
  for (const Case &c : cases) {
    bnbdata b{};
    b.obj_unit = c.step, b.best_bound = c.bound, b.cutoff = c.cutoff;
    b.lp.objsign = 1, b.inttol = 1e-6;
    EXPECT_EQ(pump_step_gap_closing(&b), c.closing) << c.step << " " << c.bound << " " << c.cutoff;
  }
}

}  // namespace
}  // namespace tarvo_test
