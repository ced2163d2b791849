// A second reduced-cost dive follows a first one whose neighbourhood was
// infeasible while the search has no point: with a fifth of the first
// dive's fixings as its target it leaves free the columns a point needs.
// The model: three binaries a, b, c in an odd cycle of equalities
// (a + b + D = 1, b + c + D = 1, a + c + D = 1, D the sum of five
// escape columns d1..d5 of costs 10..50). The relaxation takes a = b = c
// = 1/2 and every d at 0 with its cost as reduced cost; each point takes
// exactly one d at 1 (the optimum d1, 10). The first dive fixes every
// escape column at 0 -- no point is left -- and the second, fixing only
// the dearest, finds the optimum. Twelve idle columns (in no row, of no
// cost) make the first dive's fixings too few for its own give-back retry.
#include <cstdlib>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 20;  // the cycle's eight columns and twelve idle ones
constexpr int kSiteAfterRounds = 2;

class SequenceSecondDiveTest : public SearchRecordTest {
 protected:
  void load_cycle() {
    std::vector<double> cost = {0, 0, 0, 10, 20, 30, 40, 50};
    std::vector<double> ab = {1, 1, 0, 1, 1, 1, 1, 1}, bc = {0, 1, 1, 1, 1, 1, 1, 1},
                        ac = {1, 0, 1, 1, 1, 1, 1, 1};
    for (auto *v : {&cost, &ab, &bc, &ac}) v->resize(kN, 0.0);
    const DenseMip d = make_dense_mip(kN, 0, 1, {{ab, 'E', 1}, {bc, 'E', 1}, {ac, 'E', 1}}, cost, 1);
    load(d, {RCLS_NONE, RCLS_NONE, RCLS_NONE});
    static int searches = 0;
    b_.solve_start.seconds += ++searches;
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
    for (int j = 0; j < 3; ++j) ASSERT_NEAR(b_.relax.x[j], 0.5, 1e-9);
    b_.best_bound = b_.relax.obj;
  }
  // One run of the sequence after the cut rounds; the dives' sub-MIPs.
  int run(int *result) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int before = submip::runs().dive_solves;
    int ncuts = 0, err = 0, stop = 0;
    *result = submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 10, 1, 1, &err, &stop, 1,
                                           kSiteAfterRounds);
    EXPECT_EQ(err, 0);
    return submip::runs().dive_solves - before;
  }
};

TEST_F(SequenceSecondDiveTest, SmallerSecondDiveFindsWhatTheInfeasibleFirstLeftOut) {
  load_cycle();
  ASSERT_LE(b_.has_incumbent, 0);
  int res = 0;
  const int solves = run(&res);
  // The first dive (its neighbourhood, then the one of its give-back
  // retry, both empty) and the second; no closing dive after two dives.
  EXPECT_EQ(solves, 3);
  EXPECT_GE(res, 1);
  ASSERT_GT(b_.has_incumbent, 0);
  std::vector<double> x(b_.inc_x, b_.inc_x + kN);
  EXPECT_TRUE(oracle_feasible(d_, x));
  double obj = 0;
  for (int j = 0; j < kN; ++j) obj += d_.cost[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
  EXPECT_NEAR(b_.best_obj, obj, 1e-6);
  EXPECT_GE(obj, *oracle_optimum(d_) - 1e-6);
}

}  // namespace
}  // namespace tarvo_test
