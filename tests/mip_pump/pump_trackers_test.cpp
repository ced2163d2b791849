// The run's bookkeeping around a handled incumbent: the tracker that dates
// the last improvement (read by the steering stops and the general-integer
// loop) and the implied-integer mask.
#include <vector>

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

}  // namespace
}  // namespace tarvo_test
