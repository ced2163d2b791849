// The quotient relaxation: the defining pass's folds and the affine ratio
// r + K/v, the relaxing pass's corner planes, square-root cut and tangent
// plane for a denominator away from zero, the binary split of one through
// zero, and validity: every row holds at sampled points (u, v, u/v) of
// random boxes of every sign, for some choice of the split's binaries.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;
const std::vector<int> kXoverY = {V, 0, V, 1, EP_DIVIDE};

class RelaxQuotient : public ListsTest {
 protected:
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {}) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').words({}), l.cons.back() = code;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 1;
  }
  int relax(int level) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, 0, 0, 0, s, -1, level);
  }
  const VariableTable &vars() { return model_->instr->vars; }
  int nrows() { return model_->instr->con.nrows; }
};

TEST_F(RelaxQuotient, DefiningPassFoldsAndSplitsAffineRatios) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> nums;
    double lo, up;
    const char *after;
  };
  const std::vector<Case> cases = {
      {"(2x + 4) / (x + 2)", {N, 0, V, 0, EP_MULTIPLY, N, 1, EP_PLUS, V, 0, N, 0, EP_PLUS, EP_DIVIDE},
       {2, 4}, 0, 1, "2"},
      {"x / x", {V, 0, V, 0, EP_DIVIDE}, {}, 0.5, 3, "1"},
      {"zero denominator, positive numerator", {V, 0, V, 1, EP_DIVIDE}, {}, 1, 2, "1e+30"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, {c.lo, 0}, {c.up, 0}, c.nums);
    ASSERT_EQ(relax(1), 0);
    EXPECT_EQ(con_row(model_, 0), c.after);
  }
  // (x + 1) / (x + 2), x in [0, 1]: t = -1/v in [-1/2, -1/3], w = 1 + t
  TearDown(), SetUp();
  load({V, 0, N, 0, EP_PLUS, V, 0, N, 1, EP_PLUS, EP_DIVIDE}, {0, 0}, {1, 0}, {1, 2});
  ASSERT_EQ(relax(1), 0);
  const int n = vars().count;
  ASSERT_EQ(n, 5);  // x0, x1, v = x + 2, t, w
  EXPECT_DOUBLE_EQ(vars().lb[3], -0.5);
  EXPECT_DOUBLE_EQ(vars().ub[3], -1.0 / 3);
  EXPECT_DOUBLE_EQ(vars().lb[4], 0.5);
  EXPECT_DOUBLE_EQ(vars().ub[4], 2.0 / 3);
  EXPECT_EQ(con_row(model_, 0), "x4");
  EXPECT_EQ(con_row(model_, nrows() - 2), "-1 x2 / x3 -");
  EXPECT_EQ(con_row(model_, nrows() - 1), "1 x3 + x4 -");
}

TEST_F(RelaxQuotient, PositiveBoxGetsPlanesTheSquareRootCutAndATangent) {
  load(kXoverY, {1, 1}, {2, 4});
  ASSERT_EQ(relax(2), 0);
  // R4-R7 and R11-R14, the square-root cut, one tangent plane
  EXPECT_EQ(nrows() - 1, 10);
  EXPECT_EQ(vars().count, 3);
}

TEST_F(RelaxQuotient, DenominatorThroughZeroIsSplitByBinaries) {
  load(kXoverY, {1, -1}, {2, 2});
  ASSERT_EQ(relax(2), 0);
  ASSERT_EQ(vars().count, 5);
  EXPECT_EQ(vars().types[3], 'B');
  EXPECT_EQ(vars().types[4], 'B');
  EXPECT_EQ(nrows() - 1, 3);
  const double d = 1.1e-7;
  EXPECT_DOUBLE_EQ(vars().lb[2], -2 / d);
  EXPECT_DOUBLE_EQ(vars().ub[2], 2 / d);
}

TEST_F(RelaxQuotient, NarrowDenominatorGetsNoRows) {
  load(kXoverY, {1, 1}, {2, 1 + 1e-7});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(nrows(), 1);
}

// u/v over random boxes with the denominator away from zero (either sign)
// or through it, the numerator of any sign; a third of the numerators are
// a constant over a variable.
TEST_F(RelaxQuotient, EveryRowHoldsOnTheQuotientGraph) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> t01(0, 1), wid(0.5, 9);
  for (int box = 0; box < 240; ++box) {
    TearDown(), SetUp();
    const double lo1 = -6 + 12 * t01(gen), up1 = lo1 + wid(gen);
    double lo2 = 0.2 + 5 * t01(gen), up2 = lo2 + wid(gen);
    if (box % 3 == 1) std::swap(lo2, up2), lo2 = -lo2, up2 = -up2;
    if (box % 7 == 3) lo2 = -1 - 2 * t01(gen), up2 = 0.5 + 4 * t01(gen);  // through zero
    const bool constant = box % 3 == 2;
    SCOPED_TRACE(testing::Message() << "box " << box << " [" << lo1 << ", " << up1 << "] / [" << lo2 << ", " << up2 << "]");
    if (constant)
      load({N, 0, V, 1, EP_DIVIDE}, {0, lo2}, {1, up2}, {lo1});
    else
      load(kXoverY, {lo1, lo2}, {up1, up2});
    ASSERT_EQ(relax(2), 0);
    std::vector<int> bins;
    for (int j = 3; j < vars().count; ++j)
      if (vars().types[j] == 'B') bins.push_back(j);
    ASSERT_LE(bins.size(), 2u);
    if (!constant) {
      ASSERT_GT(nrows(), 2);
    }
    ASSERT_EQ(model_->instr->con.code[model_->instr->con.start[0]], EP_PUSH_VAR);
    const int w = model_->instr->con.code[model_->instr->con.start[0] + 1];
    for (int k = 0; k < 60; ++k) {
      const double u = constant ? lo1 : lo1 + t01(gen) * (up1 - lo1);
      const double v = lo2 + t01(gen) * (up2 - lo2);
      if (std::fabs(v) < 1.2e-7) continue;
      std::vector<double> pt(vars().start.begin(), vars().start.begin() + vars().count);
      pt[0] = u, pt[1] = v, pt[w] = u / v;
      bool some = false;
      for (int mask = 0; mask < (1 << bins.size()) && !some; ++mask) {
        for (size_t b = 0; b < bins.size(); ++b) pt[bins[b]] = (mask >> b) & 1;
        bool all = true;
        for (int r = 1; r < nrows() && all; ++r) all = tarvo_test::row_holds(model_, r, pt, 1e-7);
        some = all;
      }
      EXPECT_TRUE(some) << "box " << box << " [" << lo1 << ", " << up1 << "] / [" << lo2 << ", "
                        << up2 << "] at (" << u << ", " << v << ")";
    }
  }
}

}  // namespace
