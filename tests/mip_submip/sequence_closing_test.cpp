// The closing dive of the top-of-tree sequence runs when the dives before
// it found nothing; once a dive of the same run has improved the incumbent
// it is left out (it would only try to prove that point optimal under its
// node limit), and the point the run found stays feasible and optimal.
#include <cstdlib>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 12;
constexpr int kSiteAfterRounds = 2;

class SequenceClosingTest : public SearchRecordTest {
 protected:
  // The twelve-binary knapsack of the fixture (optimum 42, relaxation 46).
  void load_model(bool optimal) { load_twelve_binary_knapsack(optimal, &x_); }
  // One run of the sequence after the rounds with no room for cuts (a dive
  // that improves the incumbent then files none and returns 1, so the
  // sequence goes on); the sub-MIPs its dives solved.
  int dive_solves(int *result) {
    for (int j = 0; j < kN; ++j) b_.relax.x[j] = x_[static_cast<size_t>(j)];
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int before = submip::runs().dive_solves;
    int ncuts = 0, err = 0, stop = 0;
    *result = submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 0, 1, 1, &err, &stop, 1,
                                           kSiteAfterRounds);
    EXPECT_EQ(err, 0);
    return submip::runs().dive_solves - before;
  }
  std::vector<double> x_;
};

TEST_F(SequenceClosingTest, ClosingDiveRunsOnlyWhenTheDivesBeforeFoundNothing) {
  // Nothing to find: the reduced-cost dive and then the closing dive solve.
  load_model(true);
  int res = -1;
  const int idle = dive_solves(&res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(idle, 2) << "the reduced-cost dive and the closing dive";
  EXPECT_DOUBLE_EQ(b_.cutoff, -42);

  // The reduced-cost dive improves the incumbent of 18: no closing dive,
  // and the point found is the optimum.
  fresh();
  load_model(false);
  const int found = dive_solves(&res);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(found, 1) << "only the dive that improved the incumbent";
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, *oracle_optimum(d_), 1e-6);
  std::vector<double> x(b_.inc_x, b_.inc_x + kN);
  EXPECT_TRUE(oracle_feasible(d_, x));
}

}  // namespace
}  // namespace tarvo_test
