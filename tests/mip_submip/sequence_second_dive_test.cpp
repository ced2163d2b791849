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
// Twenty columns over three rows are too narrow for the set-row rules: the
// first dive leaves them out, and its infeasible neighbourhood, while no
// point is known, opens them again for one more dive at the share rules'
// depth before the second.
#include <cstdlib>
#include <string>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 20;  // the cycle's eight columns and twelve idle ones
constexpr int kSiteAfterRounds = 2;

class SequenceSecondDiveTest : public SearchRecordTest {
 protected:
  // types: B/I/C per column (null: all binary).
  void load_cycle(const char *types = nullptr) {
    std::vector<double> cost = {0, 0, 0, 10, 20, 30, 40, 50};
    std::vector<double> ab = {1, 1, 0, 1, 1, 1, 1, 1}, bc = {0, 1, 1, 1, 1, 1, 1, 1},
                        ac = {1, 0, 1, 1, 1, 1, 1, 1};
    for (auto *v : {&cost, &ab, &bc, &ac}) v->resize(kN, 0.0);
    const DenseMip d = make_dense_mip(kN, 0, 1, {{ab, 'E', 1}, {bc, 'E', 1}, {ac, 'E', 1}}, cost, 1);
    load(d, {RCLS_NONE, RCLS_NONE, RCLS_NONE}, types);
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
  // The first dive without the set-row rules and the one that opens them
  // again (each its neighbourhood, empty: the fractional rule, ahead of the
  // cost rules, rounds the columns at a bound -- the escape columns first --
  // up to a third of the integer columns, too few for a give-back retry),
  // then the second; no closing dive after them.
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

// The fractional rule comes ahead of the cost rules: on the cycle no basic
// column lies near an integer, so it rounds the columns at a bound, the
// dearest first, until a third of the integer columns is fixed (six:
// every escape column and one idle column), and that ends the fixing. The
// one sweep over the nonbasic columns, run first, would fix every
// nonbasic column at its bound.
TEST_F(SequenceSecondDiveTest, FractionalRuleFixesAheadOfTheCostRules) {
  load_cycle();
  submip::dive_settings set{0, 0, 0, 1, 1};
  set.depth = 0;
  submip::dive_outputs out;
  int ncuts = 0, target = 0, err = 0;
  submip::do_name_guess_branching(&b_, nullptr, nullptr, set, &ncuts, &target, &out, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(out.nfixed, 6);
}

// A dive with the set-row rules whose first pass fixes few columns runs
// a second one. Five triangles of packing rows (a + b <= 1, b + c <= 1,
// a + c <= 1, every column of cost -1) leave fifteen binaries at 1/2;
// three more of cost 1 sit at 0, the first switching a continuous column
// of no cost. The link rule fixes that one, so the fractional rule walks
// the basic columns (none near an integer) and the sweep fixes the other
// two: three of eighteen fixed, short of the target, and the pass runs
// again. Without the set-row rules one pass ends the fixing.
TEST_F(SequenceSecondDiveTest, FewFixingsWithTheSetRowRulesRunASecondPass) {
  for (const int nb_pass : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "nb_pass " << nb_pass);
    fresh();
    constexpr int kTri = 5, kBin = 3 * kTri + 3, kCols = kBin + 1;
    std::vector<DenseRow> rows;
    for (int t = 0; t < kTri; ++t)
      for (const auto &pair : {std::pair<int, int>{0, 1}, {1, 2}, {0, 2}}) {
        std::vector<double> r(kCols, 0.0);
        r[static_cast<size_t>(3 * t + pair.first)] = r[static_cast<size_t>(3 * t + pair.second)] = 1;
        rows.push_back({r, 'L', 1});
      }
    std::vector<double> cost(kCols, -1.0);
    for (int j = 3 * kTri; j < kCols; ++j) cost[static_cast<size_t>(j)] = j < kBin ? 1 : 0;
    std::string types(kCols, 'B');
    types[kBin] = 'C';
    load(make_dense_mip(kCols, 0, 1, rows, cost), std::vector<int>(rows.size(), RCLS_NONE),
         types.c_str());
    int st = 0;
    bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
    ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
    for (int j = 0; j < 3 * kTri; ++j) ASSERT_NEAR(b_.relax.x[j], 0.5, 1e-9);
    b_.best_bound = b_.relax.obj;
    lpdata_delete_SClist(&b_.sclist);
    b_.sclist.entries = static_cast<SClink *>(std::malloc(sizeof(SClink)));
    b_.sclist.entries[0] = {3 * kTri, kBin, -1, -1, 1};
    b_.sclist.count = b_.sclist.capacity = 1;
    submip::dive_settings set{0, 0, 0, 1, 1};
    set.depth = 0;
    set.nb_pass = nb_pass;
    submip::dive_outputs out;
    int ncuts = 0, target = 0, err = 0;
    const int passes = submip::runs().second_fix_passes;
    submip::do_name_guess_branching(&b_, nullptr, nullptr, set, &ncuts, &target, &out, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(out.nfixed, 3);
    EXPECT_EQ(submip::runs().second_fix_passes - passes, nb_pass);
  }
}

// In a light sub-MIP (the share rules at depth 2) a model with a
// continuous part takes the continuous-first dive in place of the
// reduced-cost dive; an all-integer one does not.
TEST_F(SequenceSecondDiveTest, LightSubMipWithAContinuousPartDivesContinuousFirst) {
  for (const bool continuous : {true, false}) {
    fresh();
    std::string types(kN, continuous ? 'C' : 'B');
    for (int j = 0; j < 8; ++j) types[static_cast<size_t>(j)] = 'B';
    load_cycle(types.c_str());
    b_.nested = 1;
    const int first0 = submip::runs().continuous_first;
    int res = 0;
    run(&res);
    EXPECT_EQ(submip::runs().continuous_first - first0, continuous ? 1 : 0) << continuous;
  }
}

}  // namespace
}  // namespace tarvo_test
