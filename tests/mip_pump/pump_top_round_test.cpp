// Top-of-tree rounding on a loaded record after the root relaxation: a
// knapsack point rounds into the incumbent, an equality no integral point
// can meet is never offered, the shared row-wise matrix is read back as it
// was, a column's vote is cast again once a fix moves its rows, a repair
// pass that mends one row while breaking another earns the next pass, and on
// random small mixed models every point it hands over holds the model as
// loaded and is no better than the brute-force optimum.
#include <cmath>
#include <random>
#include <vector>

#include "common/mixed_box_model.h"
#include "foundation/lmat.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip/tree/solution.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

class TopRoundTest : public PumpTest {
 protected:
  void prepare(const DenseMip &d, const std::string &types = "") {
    load(d, types);
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 0, nullptr), 0);
  }
  int run() {
    return bnb_lgheur(&b_, b_.lp.m, 1e-7, b_.lb, b_.ub, b_.relax.x, b_.relax.redcost);
  }
  std::vector<double> incumbent() const { return std::vector<double>(b_.inc_x, b_.inc_x + b_.lp.n); }
  // The shared row-wise matrix: starts, columns and values.
  std::vector<double> rows() const {
    const lmat *a = b_.lp.arow;
    std::vector<double> v;
    for (int i = 0; i < b_.lp.m; ++i)
      for (int t = a->starts[i]; t < a->starts[i + 1]; ++t) v.push_back(a->indices[t]), v.push_back(a->values[t]);
    return v;
  }
};

TEST_F(TopRoundTest, AFractionalKnapsackPointRoundsIntoTheIncumbentAndLeavesTheRowsAsTheyWere) {
  // max 5x0 + 4x1 + 3x2 + x3, 2x0 + 3x1 + x2 + 2x3 <= 4: the relaxation
  // leaves x1 fractional.
  const DenseMip d = knapsack({2, 3, 1, 2}, 4, {5, 4, 3, 1});
  prepare(d);
  const std::vector<double> before = rows();
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(rows(), before);
  ASSERT_GT(b_.has_incumbent, 0);
  const std::vector<double> x = incumbent();
  EXPECT_TRUE(oracle_feasible(d, x));
  EXPECT_NEAR(b_.best_obj, oracle_objective(d, x), 1e-9);
  EXPECT_LE(b_.best_obj, *oracle_optimum(d) + 1e-9);
}

TEST_F(TopRoundTest, AnEqualityNoIntegralPointMeetsIsNeverOffered) {
  // x0 + x1 + x2 = 1.5 over binaries: every rounding misses the row by 0.5.
  prepare(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1.5}, {{1, -1, 0}, 'L', 0.5}}, {1, 2, 3}, 1));
  EXPECT_EQ(run(), 0);
  EXPECT_LE(b_.has_incumbent, 0);
}

TEST_F(TopRoundTest, AColumnThatVotedNoneVotesAgainOnceAFixMovesItsRows) {
  // The dive's first votes leave some columns undecided; the fixes that
  // follow narrow the slack ranges of their rows, and the votes cast after
  // them carry the dive to a point that holds every row. A column that kept
  // its first answer past a fix would leave nothing to offer here.
  BoxModel M;
  ASSERT_TRUE(
      parse_box_model("  max +5x0 +0x1 -2.5x2 -5x3 -4.5x4 +1x5 -4x6\n"
                      "   -3x1 +1x2 +2x3 +4x4 -3x5 +1x6 L 1.5\n"
                      "   -2x0 +3x3 -3x4 L 3\n"
                      "   +2x0 -3x1 -1x2 -1x3 +1x5 -3x6 L -7.5\n"
                      "   +2x0 +2x1 -3x2 L -0.5\n"
                      "   +5x0 -1x1 -3x2 +1x5 +5x6 E 1\n"
                      "   +3x0 -2x3 +3x4 -1x5 G -2\n"
                      "  bounds B[0,1] B[0,1] I[-1,2] I[0,3] B[0,1] C[0,3] C[0,1.5]",
                      &M));
  prepare(M.d, M.types);
  ASSERT_EQ(run(), 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_EQ(box_point_breach(M, incumbent()), "");
}

// Four or five integers (binary or general) and one or two continuous
// columns; rows built around a point of the box so that most models hold.
BoxModel top_box_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int ni = pick(4, 5), nc = pick(1, 2), n = ni + nc;
  BoxModel M{make_dense_mip(n, 0, 1, {}), ""};
  for (int j = 0; j < n; ++j) M.types += j < ni ? (pick(0, 2) == 0 ? 'I' : 'B') : 'C';
  DenseMip &d = M.d;
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) {
    if (M.types[j] == 'I') d.lb[j] = -pick(0, 1), d.ub[j] = d.lb[j] + 3;
    if (M.types[j] == 'C') d.ub[j] = 0.5 * pick(1, 6);
    point[j] = M.types[j] == 'C' ? 0.5 * pick(0, static_cast<int>(2 * d.ub[j])) : d.lb[j] + pick(0, static_cast<int>(d.ub[j] - d.lb[j]));
  }
  add_rows_around(rng, d, point, pick(2, 4), 6, -3, 5);
  for (double &c : d.cost) c = 0.5 * pick(-10, 10);
  d.objsense = pick(0, 2) == 0 ? -1 : 1;
  return M;
}

class TopRoundRandomTest : public EnvModelTest {};

TEST_F(TopRoundRandomTest, EveryPointItOffersHoldsTheModelAndNoneBeatsTheOptimum) {
  std::mt19937 rng(80115u);
  int offered = 0;
  for (int t = 0; t < 60; ++t) {
    const BoxModel M = top_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    bnbdata b{};
    char msg[1024] = {};
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg), 0);
    int st = 0;
    bnb_optimizeLP(&b, &st, 2, -BNB_INF, 1);
    if ((st == 1 || st == 2) && solution_load(&b.relax, &b, 0, nullptr) == 0 &&
        bnb_lgheur(&b, b.lp.m, 1e-7, b.lb, b.ub, b.relax.x, b.relax.redcost) == 1) {
      ++offered;
      ASSERT_TRUE(opt.has_value()) << "model " << t << "\n" << describe(M);
      if (b.has_incumbent > 0) {
        const std::vector<double> x(b.inc_x, b.inc_x + M.d.n);
        EXPECT_EQ(box_point_breach(M, x), "") << "model " << t << "\n" << describe(M);
        EXPECT_LE(M.d.objsense * *opt, M.d.objsense * b.best_obj + 1e-6) << "model " << t << "\n" << describe(M);
      }
    }
    bnb_unload(&b);
  }
  EXPECT_GT(offered, 10);  // the sample must exercise points that pass the final test
}

TEST_F(TopRoundRandomTest, ARepairPassThatMendsOneRowAndBreaksAnotherStillEarnsTheNextPass) {
  // In each model a repair move of the first pass brings one violated row
  // back while it breaks another row of the same column. That is progress,
  // and the next pass mends the row the move broke; a pass judged by the
  // count of violated rows would end the repair there with nothing to offer.
  const char *models[] = {
      "  max +1x0 +2.5x1 +1.5x2 -0.5x3\n"
      "   +2x0 +4x1 -1x3 L -1\n"
      "   -2x1 +3x3 L 3.5\n"
      "  bounds B[0,1] B[0,1] B[0,1] C[0,2]",
      "  min -1.5x0 -3.5x1 -1x2 +0.5x3\n"
      "   +1x0 +2x1 -2x2 L 0\n"
      "   +2x0 +4x2 L -2\n"
      "   +4x0 +2x1 +5x3 G 8.5\n"
      "   +5x3 L 13.5\n"
      "  bounds I[-1,2] I[-1,2] B[0,1] C[0,3]",
      "  min +0x0 +5x1 +0x2 -4.5x3\n"
      "   -1x2 -1x3 G -1.5\n"
      "   +3x0 -3x2 G 8\n"
      "   +5x3 G 5\n"
      "   -1x1 -1x2 +2x3 E 2\n"
      "   +5x0 -3x1 +3x3 L 19\n"
      "  bounds I[0,3] B[0,1] B[0,1] C[0,3]",
  };
  for (const char *text : models) {
    SCOPED_TRACE(text);
    BoxModel M;
    ASSERT_TRUE(parse_box_model(text, &M));
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    bnbdata b{};
    char msg[1024] = {};
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0);
    int st = 0;
    bnb_optimizeLP(&b, &st, 2, -BNB_INF, 1);
    ASSERT_TRUE(st == 1 || st == 2) << st;
    ASSERT_EQ(solution_load(&b.relax, &b, 0, nullptr), 0);
    EXPECT_EQ(bnb_lgheur(&b, b.lp.m, 1e-7, b.lb, b.ub, b.relax.x, b.relax.redcost), 1);
    EXPECT_GT(b.has_incumbent, 0);
    if (b.has_incumbent > 0)
      EXPECT_EQ(box_point_breach(M, std::vector<double>(b.inc_x, b.inc_x + M.d.n)), "");
    bnb_unload(&b);
  }
}

}  // namespace
}  // namespace tarvo_test
