// The top-of-tree sequence is not run again from the start of a run that
// found nothing: the same search, call site, relaxation point (to within a
// nanounit), integer bounds, cutoff and heuristic levels. Anything that
// moved since -- the point, a bound, the cutoff, the site, the level, the
// search itself -- runs it again, and a run that improved the incumbent
// is never taken as a reason to skip.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 12;
constexpr int kSiteRounds = 1, kSiteAfterRounds = 2;

class SequenceRepeatTest : public SearchRecordTest {
 protected:
  // The twelve-binary knapsack of the fixture (optimum 42, relaxation 46).
  void load_model(bool optimal) {
    load_twelve_binary_knapsack(optimal, &x_);
    b_.bisection_done = 1;  // its level cut would be a find of the run
  }
  void set_x(const std::vector<double> &x) {
    for (size_t j = 0; j < x.size(); ++j) b_.relax.x[j] = x[j];
  }
  // One run of the sequence from the point x_ (the dives leave the
  // relaxation of the working model behind); true when it was skipped as a
  // repeat.
  bool run(int site, int *result = nullptr) {
    set_x(x_);
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int before = submip::runs().sequences_repeated;
    int ncuts = 0, err = 0, stop = 0;
    const int res = submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 10, 1, 1, &err, &stop,
                                                 site == kSiteAfterRounds, site);
    EXPECT_EQ(err, 0);
    if (result) *result = res;
    return submip::runs().sequences_repeated > before;
  }
  std::vector<double> x_;
};

TEST_F(SequenceRepeatTest, RunThatFoundNothingIsNotRepeatedFromTheSameStart) {
  load_model(true);
  int res = -1;
  EXPECT_FALSE(run(kSiteAfterRounds, &res));
  ASSERT_EQ(res, 0) << "the optimal incumbent leaves nothing to find";
  EXPECT_DOUBLE_EQ(b_.cutoff, -42);
  EXPECT_TRUE(run(kSiteAfterRounds, &res));
  EXPECT_EQ(res, 0);
  // A re-solve that moves the vertex in its last bits is the same point.
  x_[0] = 1e-13;
  EXPECT_TRUE(run(kSiteAfterRounds));
}

TEST_F(SequenceRepeatTest, AnythingMovedSinceRunsTheSequenceAgain) {
  struct Case {
    const char *what;
    std::function<void()> change;
    int site;
  };
  const Case cases[] = {
      {"the point", [this] { x_[0] = 1e-6; }, kSiteAfterRounds},
      {"an integer bound", [this] { fix(0, 0); }, kSiteAfterRounds},
      {"the cutoff", [this] { b_.cutoff -= 0.5; }, kSiteAfterRounds},
      {"the call site", [] {}, kSiteRounds},
      {"the heuristic level", [this] { ++b_.heulevel; }, kSiteAfterRounds},
      {"the search", [this] { b_.solve_start.seconds += 1; }, kSiteAfterRounds},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    load_model(true);
    int res = -1;
    ASSERT_FALSE(run(kSiteAfterRounds, &res));
    ASSERT_EQ(res, 0);
    c.change();
    const double cutoff = b_.cutoff;
    EXPECT_FALSE(run(c.site, &res));
    // ... and the new start, where nothing was found either, is the one
    // remembered.
    EXPECT_EQ(res, 0);
    EXPECT_DOUBLE_EQ(b_.cutoff, cutoff);
    EXPECT_TRUE(run(c.site));
  }
}

TEST_F(SequenceRepeatTest, RunThatImprovedTheIncumbentIsRunAgain) {
  load_model(false);
  int res = -1;
  EXPECT_FALSE(run(kSiteAfterRounds, &res));
  ASSERT_LT(b_.cutoff, -18) << "the sequence improves the incumbent of 18";
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-6);
  // The cutoff moved, so the start differs; put it back to where the run
  // began: the run found something, so even that start is run again.
  const double found = b_.cutoff;
  b_.cutoff = -18;
  EXPECT_FALSE(run(kSiteAfterRounds));
  b_.cutoff = found;
}

}  // namespace
}  // namespace tarvo_test
