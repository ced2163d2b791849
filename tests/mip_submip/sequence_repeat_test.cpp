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
  // Twelve binaries, at most 4.5 of them at 1, maximised with costs 1..12:
  // the relaxation takes the four dearest columns and half of the fifth
  // (46), the optimum the four (42); the incumbent is that optimum, or
  // with optimal unset four cheap columns (3 + 4 + 5 + 6).
  void load_model(bool optimal) {
    std::vector<double> cost(kN);
    for (int j = 0; j < kN; ++j) cost[static_cast<size_t>(j)] = 1 + j;
    DenseMip d = make_dense_mip(kN, 0, 1, {{std::vector<double>(kN, 1.0), 'L', 4.5}}, cost, -1);
    load(d, {RCLS_BIN_UNIT});
    // Each load is a search of its own, even within one millisecond at the
    // address of the record before.
    static int searches = 0;
    b_.solve_start.seconds += ++searches;
    x_.assign(kN, 0.0);
    for (int j = kN - 4; j < kN; ++j) x_[static_cast<size_t>(j)] = 1;
    x_[kN - 5] = 0.5;
    set_x(x_);
    b_.relax.obj = 46;  // model sense
    b_.best_bound = -46;
    std::vector<double> inc(kN, 0.0);
    for (int j = optimal ? kN - 4 : 2; j < (optimal ? kN : 6); ++j) inc[static_cast<size_t>(j)] = 1;
    if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(kN + 1, sizeof(double)));
    for (int j = 0; j < kN; ++j) b_.inc_x[j] = inc[static_cast<size_t>(j)];
    b_.has_incumbent = 1;
    b_.bnb_status = BNB_INCUMBENT;
    b_.best_obj = optimal ? 42 : 18;  // model sense; the cutoff minimises
    b_.cutoff = -b_.best_obj;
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
