// The power relaxation: the interval each power hands to the bow cuts (by
// the sign of the base and the kind of exponent, trimmed where the power
// overflows), the convex-concave envelope of an odd power through zero, the
// branching request at a pole, the exp(y ln x) rewrite, the defining row of
// x^-1, integer results, the folds, a solved bound, and validity: with the
// envelope builders' own rows, every row holds at sampled points of the
// power's graph over its box.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "global/reform/global_rows.h"
#include "global/relax/relax_state.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;
using tarvo_test::load_relaxed;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

struct Call {
  int kind;  // 0 bow cuts, 1 convex-concave
  double lo, hi;
  int secant, convex;
};
std::vector<Call> g_calls;
int record_bow(ZQmodel *, int, int, int, int, int, double, double lo, double hi, int secant,
               int convex, int) {
  g_calls.push_back({0, lo, hi, secant, convex});
  return 0;
}
int record_cc(ZQmodel *, int, int, int, int, int, double lo, double hi, double, int, int shape,
              int) {
  g_calls.push_back({1, lo, hi, -1, shape});
  return 0;
}

class RelaxPower : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    g_calls.clear();
    saved_ = relax_hooks_table();
  }
  void TearDown() override {
    relax_hooks_table() = saved_;
    ListsTest::TearDown();
  }
  void record() {
    relax_hooks_table().bow_cuts = record_bow;
    relax_hooks_table().convexcave = record_cc;
  }
  // One constraint row over variables with bounds lb/ub.
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {},
            const char *types = nullptr) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    if (types) l.vartypes = types;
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
  relax_hooks saved_{};
};

// x0^a for the number a over [lo, up].
std::vector<int> power_of(int k) { return {V, 0, N, k, EP_POWER}; }

TEST_F(RelaxPower, EnvelopeIntervalsFollowTheSignsAndTheExponent) {
  struct Case {
    const char *name;
    double a, lo, up;
    int kind;  // 0 bow cuts, 1 convex-concave
    double blo, bhi;
    int secant, convex;
  };
  const std::vector<Case> cases = {
      {"square root from 0: trimmed, no secant", 0.5, 0, 4, 0, 2.5e-59, 4, 0, 0},
      {"cube below zero: concave with the secant", 3, -2, -1, 0, -2, -1, 1, 0},
      {"cube through zero", 3, -1, 2, 1, -1, 2, -1, 1},
      {"square", 2, -1, 3, 0, -1, 3, 1, 1},
      {"cube above zero", 3, 0.5, 4, 0, 0.5, 4, 1, 1},
      {"inverse above zero", -1, 0.5, 4, 0, 0.5, 4, 1, 1},
      {"inverse below zero: concave", -1, -4, -0.5, 0, -4, -0.5, 1, 0},
      {"fractional power of a base through zero", 1.5, -1, 4, 0, 0, 4, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    record();
    load(power_of(0), {c.lo}, {c.up}, {c.a});
    ASSERT_EQ(relax(2), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, c.kind);
    EXPECT_DOUBLE_EQ(g_calls[0].lo, c.blo);
    EXPECT_DOUBLE_EQ(g_calls[0].hi, c.bhi);
    EXPECT_EQ(g_calls[0].secant, c.secant);
    EXPECT_EQ(g_calls[0].convex, c.convex);
  }
}

TEST_F(RelaxPower, PoleInTheBoxAsksForABranchAndAddsNothing) {
  record();
  load(power_of(0), {-1}, {2}, {-2});
  const int rows = nrows();
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(nrows(), rows);
  EXPECT_TRUE(g_calls.empty());
  const relax_state *rs = relax_state_peek(model_);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->branch_code, 3);
  EXPECT_EQ(rs->branch_var, 0);
  EXPECT_EQ(rs->branch_point, 0.0);
}

// x^y over x in [1, e], y in [0, 2]: ln x, y ln x and exp(y ln x) each
// through a row of its own that the walk relaxes.
TEST_F(RelaxPower, VariableExponentGoesThroughTheLogarithm) {
  load({V, 0, V, 1, EP_POWER}, {1, 0}, {std::exp(1.0), 2});
  ASSERT_EQ(relax(2), 0);
  // w, then g1 = ln x in [0, 1], g2 = y g1 in [0, 2]
  ASSERT_GE(vars().count, 5);
  EXPECT_NEAR(vars().lb[3], 0, 1e-12);
  EXPECT_NEAR(vars().ub[3], 1, 1e-12);
  EXPECT_NEAR(vars().ub[4], 2, 1e-12);
  int defining = 0;
  for (int r = 1; r < nrows(); ++r) defining += model_->instr->con.type[r] == 'E';
  EXPECT_GE(defining, 3);
}

TEST_F(RelaxPower, NegativeBaseMakesTheExponentWhole) {
  load({V, 0, V, 1, EP_POWER}, {-3, 0.5}, {-1, 3.5});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(vars().types[1], 'I');
  EXPECT_EQ(vars().lb[1], 1);
  EXPECT_EQ(vars().ub[1], 3);
  TearDown(), SetUp();
  load({V, 0, V, 1, EP_POWER}, {-3, 0.5}, {-1, 1.4});  // one whole exponent: y is fixed to it
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(con_row(model_, nrows() - 1), "x1 1 -");
  EXPECT_EQ(vars().lb[1], 1);
  EXPECT_EQ(vars().ub[1], 1);
}

TEST_F(RelaxPower, DefiningRowsAndIntegerResults) {
  load(power_of(0), {0.5}, {2}, {-1});
  ASSERT_EQ(relax(1), 0);
  ASSERT_EQ(nrows(), 2);
  EXPECT_EQ(con_row(model_, 1), "1 x0 / x1 -");
  TearDown(), SetUp();
  load(power_of(0), {0}, {3}, {2}, "I");
  ASSERT_EQ(relax(1), 0);
  EXPECT_EQ(vars().types[1], 'I');
  EXPECT_EQ(vars().ub[1], 9);
}

TEST_F(RelaxPower, FoldsAndNarrowBoxes) {
  struct Case {
    const char *name;
    std::vector<int> code;
    double lo1, up1;
    int level;
    const char *after;
  };
  const std::vector<Case> cases = {
      {"1^y with y about 1 keeps the base", {N, -6, V, 1, EP_POWER}, 1, 1 + 1e-11, 2, "1"},
      {"x^0", {V, 0, N, -8, EP_POWER}, 0, 1, 2, "1"},
      {"x^y with x about 1", {V, 1, V, 0, EP_POWER}, 1, 1, 2, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, {0.5, c.lo1}, {2, c.up1});
    ASSERT_EQ(relax(c.level), 0);
    EXPECT_EQ(con_row(model_, 0), c.after);
    EXPECT_EQ(nrows(), 1);
  }
  TearDown(), SetUp();
  record();
  load(power_of(0), {1}, {1 + 1e-5}, {2});  // level 12: base narrower than the width tolerance
  ASSERT_EQ(relax(12), 0);
  EXPECT_TRUE(g_calls.empty());
}

// max x^2, x <= 1, x in [-1, 3]: the secant 2x + 3 bounds it by 5.
TEST_F(RelaxPower, SquareModelSolvesToTheSecantBound) {
  Lists l;
  l.nvars = 1, l.lb = {-1}, l.ub = {3}, l.nums = {2};
  l.objective(-1).x(0).words({N, 0, EP_POWER});
  l.constraint('L').x(0).c(1).op(EP_MINUS);
  ASSERT_EQ(load_relaxed(model_, l, 2), 0);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  double obj = NAN;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
  EXPECT_NEAR(obj, 5, 1e-6);
}

// The envelope builders' rows hold at points (x, x^a) of the box.
TEST_F(RelaxPower, EveryRowHoldsOnThePowerGraph) {
  struct Case {
    double a, lo, up;
  };
  const std::vector<Case> cases = {{2, -1, 3},  {2, -5, -2},  {3, -1, 2},     {3, -2, -1},
                                   {3, 0.5, 4}, {0.5, 0, 4},  {0.5, 2, 9},    {1.5, 0, 5},
                                   {-1, 0.5, 4}, {-1, -4, -0.5}, {-2, 0.2, 3}, {-2, -3, -0.2},
                                   {4, -2, 2},  {5, -1.5, 1}, {-3, -2, -0.5}, {2.5, 1, 3}};
  std::mt19937 gen(5);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x^" << c.a << " on [" << c.lo << ", " << c.up << "]");
    TearDown(), SetUp();
    load(power_of(0), {c.lo}, {c.up}, {c.a});
    ASSERT_EQ(relax(2), 0);
    ASSERT_GT(nrows(), 1);
    const int y = model_->instr->con.code[model_->instr->con.start[0] + 1];
    std::uniform_real_distribution<double> u(c.lo, c.up);
    for (int k = 0; k < 300; ++k) {
      const double t = k == 0 ? c.lo : k == 1 ? c.up : u(gen);
      std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
      x[0] = t, x[y] = std::pow(t, c.a);
      for (int r = 1; r < nrows(); ++r)
        EXPECT_TRUE(tarvo_test::row_holds(model_, r, x, 1e-7)) << con_row(model_, r) << " at " << t;
    }
  }
}

// c^y for a constant base: bow cuts of a convex function of y.
TEST_F(RelaxPower, EveryRowHoldsOnTheExponentialGraph) {
  struct Case {
    double c, lo, up;
  };
  std::mt19937 gen(9);
  for (const Case &c : {Case{2, -1, 3}, Case{0.5, -2, 4}, Case{10, 0, 5}}) {
    SCOPED_TRACE(testing::Message() << c.c << "^y on [" << c.lo << ", " << c.up << "]");
    TearDown(), SetUp();
    load({N, 0, V, 0, EP_POWER}, {c.lo}, {c.up}, {c.c});
    ASSERT_EQ(relax(2), 0);
    ASSERT_GT(nrows(), 1);
    const int y = model_->instr->con.code[model_->instr->con.start[0] + 1];
    std::uniform_real_distribution<double> u(c.lo, c.up);
    for (int k = 0; k < 300; ++k) {
      const double t = k == 0 ? c.lo : k == 1 ? c.up : u(gen);
      std::vector<double> x(vars().start.begin(), vars().start.begin() + vars().count);
      x[0] = t, x[y] = std::pow(c.c, t);
      for (int r = 1; r < nrows(); ++r)
        EXPECT_TRUE(tarvo_test::row_holds(model_, r, x, 1e-7)) << con_row(model_, r) << " at " << t;
    }
  }
}

}  // namespace
