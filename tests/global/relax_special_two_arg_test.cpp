// The two-operand envelopes of XEXPNAX, LMTD and RLMTD: every row holds at
// sampled points of the graph over the box (with both operands variable,
// one fixed, and boxes where the corner diagonal matters), the operator
// whose second operand crosses zero gets its variable only, and the
// operand values are put back after the corner planes.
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

class RelaxTwoArg : public ListsTest {
 protected:
  // Start values lie 0.7 of the way up each range, 3.1 for [1, 4]. Being off the corners, they
  // would show a corner value left behind in the operands.
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {}) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    l.start.clear();
    for (size_t j = 0; j < lb.size(); ++j) l.start.push_back(0.3 * lb[j] + 0.7 * ub[j]);
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').words({}), l.cons.back() = code;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 1;
    rows0_ = model_->instr->con.nrows, vars0_ = model_->instr->vars.count;
  }
  int relax(int level) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, 0, 0, 0, s, -1, level);
  }
  int added() { return model_->instr->con.nrows - rows0_; }
  // Valid only after relax, when row 0 starts with a push of the result variable; the word after
  // the push is its index.
  int result_var() {
    const Equation &c = model_->instr->con;
    EXPECT_EQ(c.code[c.start[0]], V);
    return c.code[c.start[0] + 1];
  }
  int rows0_ = 0, vars0_ = 0;
};

struct Box2 {
  const char *name;
  int op;
  double alo, ahi, blo, bhi;
};

TEST_F(RelaxTwoArg, RowsHoldOnTheGraphOverTheBox) {
  // Each XEXPNAX box keeps the second operand on one side of zero, because a range across zero
  // gets no rows. The LMTD and RLMTD boxes keep both operands positive, and some contain points
  // where the two are equal.
  const Box2 boxes[] = {
      {"xexpnax convex", EP_XEXPNAX, 0.5, 2, 0.5, 3},
      {"xexpnax negative load", EP_XEXPNAX, -1, 1, 0.2, 2},
      {"xexpnax concave", EP_XEXPNAX, -1, 1, -3, -0.5},
      {"lmtd", EP_LMTD, 1, 4, 2, 9},
      {"lmtd wide", EP_LMTD, 0.5, 20, 1, 3},
      {"rlmtd", EP_RLMTD, 1, 4, 2, 9},
      {"rlmtd wide", EP_RLMTD, 0.2, 10, 5, 30},
  };
  for (const Box2 &b : boxes) {
    SCOPED_TRACE(b.name);
    TearDown(), SetUp();
    load({V, 0, V, 1, b.op}, {b.alo, b.blo}, {b.ahi, b.bhi});
    // Copied before the relaxation and compared exactly afterwards, without a tolerance, so the
    // operands must come back bit for bit.
    const std::vector<double> before(model_->instr->vars.start.begin(),
                                     model_->instr->vars.start.begin() + 2);
    ASSERT_EQ(relax(2), 0);
    EXPECT_GE(added(), 6);  // point and corner tangents, two corner planes
    EXPECT_EQ(std::vector<double>(model_->instr->vars.start.begin(),
                                  model_->instr->vars.start.begin() + 2),
              before);
    const int w = result_var();
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(b.alo, b.ahi), v(b.blo, b.bhi);
    for (int k = 0; k < 400; ++k) {
      // Sized by the variable count after the relaxation, so that x has an entry for the new
      // result variable w.
      std::vector<double> x(model_->instr->vars.start.begin(),
                            model_->instr->vars.start.begin() + model_->instr->vars.count);
      // The first four points are the corners, where a plane over the wrong diagonal would fail;
      // random points might miss them.
      x[0] = k < 4 ? (k < 2 ? b.alo : b.ahi) : u(gen);
      x[1] = k < 4 ? (k % 2 ? b.bhi : b.blo) : v(gen);
      const double args[2] = {x[0], x[1]};
      ASSERT_EQ(compute_function(b.op, args, &x[w]), 0);
      for (int r = rows0_; r < model_->instr->con.nrows; ++r)
        ASSERT_TRUE(tarvo_test::row_holds(model_, r, x, 1e-7))
            << con_row(model_, r) << " at " << x[0] << ", " << x[1];
    }
  }
}

TEST_F(RelaxTwoArg, OneFixedOperandGivesBowCutsOfItsCurvature) {
  // LMTD(3, y): concave in y, tangents 'L' and the secant 'G'
  load({N, 0, V, 0, EP_LMTD}, {1}, {5}, {3});
  ASSERT_EQ(relax(2), 0);
  const int w = result_var();
  int g = 0, l = 0;
  // Any type other than 'G' counts as a tangent here. A concave curve lies below its tangents and
  // above its chord, so one 'G' row is enough while several 'L' rows tighten the other side.
  for (int r = rows0_; r < model_->instr->con.nrows; ++r)
    (model_->instr->con.type[r] == 'G' ? g : l) += 1;
  EXPECT_EQ(g, 1);
  EXPECT_GT(l, 1);
  // Steps of 0.25 are exact in binary, so the 17 points include both ends and t = 3, where the two
  // operands are equal.
  for (double t = 1; t <= 5; t += 0.25) {
    std::vector<double> x(model_->instr->vars.start.begin(),
                          model_->instr->vars.start.begin() + model_->instr->vars.count);
    const double args[2] = {3, t};
    x[0] = t;
    ASSERT_EQ(compute_function(EP_LMTD, args, &x[w]), 0);
    for (int r = rows0_; r < model_->instr->con.nrows; ++r)
      EXPECT_TRUE(tarvo_test::row_holds(model_, r, x)) << con_row(model_, r) << " at " << t;
  }
}

TEST_F(RelaxTwoArg, LevelsAndTheSecondOperandAcrossZero) {
  struct Case {
    const char *name;
    int level;
    double blo, bhi;
    int rows;
  };
  // Crossing zero takes away the rows even at level 2, the level that gives envelopes elsewhere.
  // Level 13 must behave like level 3, and level 1 adds one row.
  for (const Case &c : {Case{"across zero", 2, -1, 2, 0}, Case{"bounds only", 3, 0.5, 2, 0},
                        Case{"reduced bounds only", 13, 0.5, 2, 0}, Case{"lifted", 1, 0.5, 2, 1}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({V, 0, V, 1, EP_XEXPNAX}, {0.5, c.blo}, {2, c.bhi});
    ASSERT_EQ(relax(c.level), 0);
    EXPECT_EQ(added(), c.rows);
    EXPECT_EQ(model_->instr->vars.count, vars0_ + 1);
    // New variables go at the end, so the result's index equals the count before the relaxation: 2
    // for these two operands.
    EXPECT_EQ(result_var(), vars0_);
  }
}

}  // namespace
