// The queueing, Poisson and present-value members: every row holds at
// sampled points of the graph over the box, PEB included where the load
// reaches 0.99999 times the servers (it is 1 there) and at the corner
// (3, 4) of [1, 3] x [4, 6] that a plane over the wrong diagonal cuts off;
// the exact-value shortcuts; the domain row of an operand negative over the
// whole box; the bounds-only levels 3 and 4; the lump sum with both
// operands variable keeping its bounds only.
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

// The row code is postfix: V is followed by a variable index, N by a number operand, and the
// operator comes after both operands, so {V, 0, N, 0, EP_PEB} reads PEB(x0, nums[0]).
constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

// Tests call load, then relax, then look at row 0, where the result has taken the place of the
// function, and at the rows appended behind it. The order matters: the counts stored by load are
// what tells new rows from old ones.
class RelaxQueue : public ListsTest {
 protected:
  // Builds a model with a single constraint whose words are replaced by code as given. Start
  // values lie 0.6 of the way up each range, 2.2 for [1, 3], so they are neither an end nor the
  // middle unless the range is one point.
  void load(const std::vector<int> &code, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {},
            const char *types = nullptr) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    if (types) l.vartypes = types;
    l.start.clear();
    for (size_t j = 0; j < lb.size(); ++j) l.start.push_back(0.4 * lb[j] + 0.6 * ub[j]);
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
  const Equation &con() { return model_->instr->con; }
  // Rows at (a, b, f(a, b)) over the box; a fixed operand passes its value
  // as both ends.
  void sample(int op, double alo, double ahi, double blo, double bhi, int a_var, int b_var,
              bool b_integer = false) {
    // Row 0 must now begin with a push of the result variable, whose index w is the next word; a
    // result written as a number stops the sampling here.
    ASSERT_EQ(con().code[con().start[0]], V);
    const int w = con().code[con().start[0] + 1];
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> u(alo, ahi), v(blo, bhi);
    // The first four points are the corners (alo, blo), (alo, bhi), (ahi, blo) and (ahi, bhi), the
    // other 496 are random. The fixed seed makes a failure repeatable.
    for (int k = 0; k < 500; ++k) {
      std::vector<double> x(model_->instr->vars.start.begin(),
                            model_->instr->vars.start.begin() + model_->instr->vars.count);
      const double a = k < 4 ? (k < 2 ? alo : ahi) : u(gen);
      double b = k < 4 ? (k % 2 ? bhi : blo) : v(gen);
      // The boxes sampled with this flag have whole-number ends, so rounding cannot leave them:
      // 3.2 in [3, 12] becomes 3.
      if (b_integer) b = std::round(b);
      // A fixed operand has index -1 and no entry in x; it reaches the function through args
      // alone.
      if (a_var >= 0) x[a_var] = a;
      if (b_var >= 0) x[b_var] = b;
      const double args[2] = {a, b};
      // Writing the exact function value into the result's entry puts the point on the graph, so
      // an added row that fails below cuts off a true point.
      ASSERT_EQ(compute_function(op, args, &x[w]), 0);
      for (int r = rows0_; r < con().nrows; ++r)
        ASSERT_TRUE(tarvo_test::row_holds(model_, r, x, 1e-7))
            << con_row(model_, r) << " at " << a << ", " << b << " f " << x[w];
    }
  }
  int rows0_ = 0, vars0_ = 0;
};

struct Box {
  const char *name;
  int op;
  double alo, ahi, blo, bhi;
  bool a_fixed, b_fixed;
  // Zero asks for no rows at all; a positive value is only a lower limit.
  int min_rows;
};

TEST_F(RelaxQueue, RowsHoldOnTheGraphOverTheBox) {
  // For PEB the largest load over the fewest servers decides: 3.5 on 4 is 0.875 and must give
  // rows, while 5 on 4 passes full load and must give none.
  const Box boxes[] = {
      {"peb both", EP_PEB, 1, 3, 4, 6, false, false, 4},
      {"peb both wide", EP_PEB, 0.5, 6, 7, 15, false, false, 4},
      {"peb reaching full load", EP_PEB, 1, 5, 4, 6, false, false, 0},
      {"peb servers fixed", EP_PEB, 0.5, 3.5, 4, 4, false, true, 2},
      {"peb servers fixed, full load inside", EP_PEB, 0.5, 5, 4, 4, false, true, 0},
      {"peb load fixed, continuous servers", EP_PEB, 2.5, 2.5, 3, 12, true, false, 0},
      {"pel both", EP_PEL, 1, 6, 2, 9, false, false, 2},
      {"pel load fixed", EP_PEL, 3, 3, 1, 10, true, false, 1},
      {"pel servers fixed", EP_PEL, 1, 6, 4, 4, false, true, 0},
      {"pps count convex", EP_PPS, 4, 4, 0, 2, true, false, 1},
      {"pps count concave", EP_PPS, 4, 4, 3, 9, true, false, 1},
      {"pps count across", EP_PPS, 4, 4, 1, 6, true, false, 1},
      {"pps fractional mean", EP_PPS, 4.5, 4.5, 0.5, 8.5, true, false, 1},
      {"fpa rate", EP_FPA, 0.01, 0.2, 10, 10, false, true, 2},
      {"fpa periods", EP_FPA, 0.05, 0.05, 1, 30, true, false, 2},
      {"fpl rate", EP_FPL, 0.01, 0.2, 10, 10, false, true, 2},
      {"fpl periods", EP_FPL, 0.05, 0.05, 1, 30, true, false, 2},
      {"fpl both", EP_FPL, 0.05, 0.1, 5, 10, false, false, 0},
  };
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.name);
    TearDown(), SetUp();
    std::vector<int> code;
    std::vector<double> lb, ub, nums;
    // Only operands that are not fixed become variables, numbered in operand order. With the load
    // fixed, the servers are therefore x0 and a_var stays -1.
    int nv = 0, a_var = -1, b_var = -1;
    if (b.a_fixed) nums.push_back(b.alo), code.insert(code.end(), {N, 0});
    else a_var = nv++, lb.push_back(b.alo), ub.push_back(b.ahi), code.insert(code.end(), {V, a_var});
    if (b.b_fixed) nums.push_back(b.blo), code.insert(code.end(), {N, int(nums.size()) - 1});
    else b_var = nv++, lb.push_back(b.blo), ub.push_back(b.bhi), code.insert(code.end(), {V, b_var});
    code.push_back(b.op);
    load(code, lb, ub, nums);
    ASSERT_EQ(relax(2), 0);
    // The result variable is expected even where the box gets no rows.
    EXPECT_EQ(model_->instr->vars.count, vars0_ + 1);
    EXPECT_GE(added(), b.min_rows);
    if (b.min_rows == 0) {
      EXPECT_EQ(added(), 0);
    }
    sample(b.op, b.alo, b.ahi, b.blo, b.bhi, a_var, b_var);
  }
}

TEST_F(RelaxQueue, IntegerServerCountsGetUnitCuts) {
  for (bool load_fixed : {false, true}) {
    TearDown(), SetUp();
    // Type letters follow variable order: "I" makes the servers x0 integer, "CI" leaves the load
    // continuous and makes the servers x1 integer.
    if (load_fixed) load({N, 0, V, 0, EP_PEB}, {3}, {12}, {2.5}, "I");
    else load({V, 0, V, 1, EP_PEB}, {1, 4}, {3, 9}, {}, "CI");
    ASSERT_EQ(relax(2), 0);
    // With the load fixed at 2.5 and continuous servers in [3, 12] the table above expects no
    // rows; integrality alone brings these. They need to hold at whole server counts only, hence
    // the rounding in sample.
    EXPECT_GT(added(), 2);
    if (load_fixed) sample(EP_PEB, 2.5, 2.5, 3, 12, -1, 0, true);
    else sample(EP_PEB, 1, 3, 4, 9, 0, 1, true);
  }
}

TEST_F(RelaxQueue, ExactValuesDomainRowsAndBoundsOnlyLevels) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub, nums;
    int level;
    int rows;        // added rows
    int result;      // the number operand written, or 0 for a variable
  };
  // With the same variable as load and servers the ratio is 1 at every point, so the result is a
  // constant although x0 ranges over [1, 4]. Level 14 is expected to act like level 4, giving a
  // variable and no rows.
  const Case cases[] = {
      {"peb no servers", {V, 0, N, 0, EP_PEB}, {1}, {2}, {0}, 2, 0, -6},
      {"peb no load", {N, 0, V, 0, EP_PEB}, {1}, {4}, {0}, 2, 0, -8},
      {"peb same variable", {V, 0, V, 0, EP_PEB}, {1}, {4}, {}, 2, 0, -6},
      {"pps no mean", {N, 0, V, 0, EP_PPS}, {1}, {4}, {0}, 2, 0, -8},
      {"fpl no periods", {V, 0, N, 0, EP_FPL}, {0.01}, {0.1}, {0}, 2, 0, -6},
      {"fpa negative rate", {V, 0, N, 0, EP_FPA}, {-0.05}, {-0.01}, {10}, 2, 1, 0},
      {"peb bounds only", {V, 0, V, 1, EP_PEB}, {1, 4}, {3, 6}, {}, 3, 0, 0},
      {"peb reduced 4", {V, 0, V, 1, EP_PEB}, {1, 4}, {3, 6}, {}, 14, 0, 0},
      {"pel lifted", {V, 0, V, 1, EP_PEL}, {1, 4}, {3, 6}, {}, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, c.lb, c.ub, c.nums);
    ASSERT_EQ(relax(c.level), 0);
    EXPECT_EQ(added(), c.rows);
    const int s = con().start[0];
    // A constant result is written straight into row 0 and must not create a variable.
    if (c.result) {
      EXPECT_EQ(con().code[s], N);
      EXPECT_EQ(con().code[s + 1], c.result);
      EXPECT_EQ(model_->instr->vars.count, vars0_);
    } else {
      EXPECT_EQ(con().code[s], V);
      EXPECT_EQ(model_->instr->vars.count, vars0_ + 1);
    }
  }
  // the domain row of the negative rate: rate >= 0
  const int r = rows0_;
  // The model left by the loop is that of the last case, PEL at level 1, so that case has to stay
  // last. Its single added row reads PEL(x0, x1) - x2, where x2 is the result variable appended
  // after the two operands.
  EXPECT_EQ(std::vector<int>(con().code.begin() + con().start[r], con().code.begin() + con().end[r]),
            (std::vector<int>{V, 0, V, 1, EP_PEL, V, 2, EP_MINUS}));
}

}  // namespace
