// Cuts of powers, quotients and two-argument functions in the cut pass: a
// table of operators and intervals with the rows each gets (convex 'G',
// concave 'L', none where the curvature changes or the divisor crosses
// zero), every row checked on the graph over the box.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "global/cuts/cut_pass.h"
#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// Runs one cut pass per table case and checks how many rows it adds, their type, and that none of
// them cuts off the operator's graph. The fixture loads the same problem into two models: the pass
// walks the rows of model_ and appends its cuts to cmodel_. Each case rebuilds both models, loads
// its code, runs the pass at one point, then evaluates the new rows on a grid over the box. The
// row count stored by load must be taken before the pass, since it locates the cuts.
constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

class BinaryCuts : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    int rc = 0;
    cmodel_ = ZQcreateModel(env_, &rc);
  }
  void TearDown() override {
    // cmodel_ was created in the base fixture's env_, so it goes before the base teardown.
    ZQdeleteModel(&cmodel_);
    ListsTest::TearDown();
  }
  // Variables x0, x1 (the operands) and y = x2; row 1: code - y = 0.
  void load(const std::vector<int> &code, std::vector<double> lb, std::vector<double> ub,
            const std::vector<double> &nums, const char *types = nullptr) {
    lb.push_back(-1e3), ub.push_back(1e3);
    for (ZQmodel *m : {model_, cmodel_}) {
      Lists l;
      l.nvars = 3, l.lb = lb, l.ub = ub, l.nums = nums;
      if (types) l.vartypes = types;
      l.objective().x(2);
      l.constraint('L').x(0).x(1).op(EP_PLUS).c(100).op(EP_MINUS);
      // words({}) opens an empty row, which the assignment then fills with the case's postfix
      // code.
      l.constraint('E').words({}), l.cons.back() = code;
      l.cons.back().insert(l.cons.back().end(), {V, 2, EP_MINUS});
      ASSERT_EQ(l.load(m), 0);
    }
    global_rows_get(model_)->added_row_boundary = -1;
    // Also the index of the first cut: added row k is rows0_ + k.
    rows0_ = cmodel_->instr->con.nrows;
  }
  // Counts instruction rows only; the linear rows are counted by ncons.
  int added() { return cmodel_->instr->con.nrows - rows0_; }
  ZQmodel *cmodel_ = nullptr;
  int rows0_ = 0;
};

struct Case {
  const char *name;
  std::vector<int> code;
  std::vector<double> lb, ub, nums, point;  // point: x0, x1, y
  int rows;
  char type;
  // Null where rows is 0: the grid loop then never runs, so the empty function is never called.
  std::function<double(double, double)> f;
};

TEST_F(BinaryCuts, CurvatureDecidesAndEveryRowHoldsOnTheGraph) {
  // The y of the point matters too. 3/d is 2 at d = 1.5, above y = 1.8, and meets 1.8 at d = 1.67
  // inside [1, 2], hence a second tangent. sqrt(x) would meet y = 3 only at x = 9, outside [0, 4],
  // hence one row.
  const Case cases[] = {
      {"x^2", {V, 0, N, 0, EP_POWER}, {-2, 0}, {3, 1}, {2}, {1, 0, -1}, 1, 'G',
       [](double x, double) { return x * x; }},
      {"x^3 negative", {V, 0, N, 0, EP_POWER}, {-2, 0}, {-1, 1}, {3}, {-1.5, 0, 0}, 1, 'L',
       [](double x, double) { return x * x * x; }},
      {"x^3 across zero", {V, 0, N, 0, EP_POWER}, {-1, 0}, {2, 1}, {3}, {1, 0, -5}, 0, ' ', nullptr},
      {"x^0.5", {V, 0, N, 0, EP_POWER}, {0, 0}, {4, 1}, {0.5}, {1, 0, 3}, 1, 'L',
       [](double x, double) { return std::sqrt(x); }},
      {"x^-1 across zero", {V, 0, N, 0, EP_POWER}, {-1, 0}, {1, 1}, {-1}, {0.5, 0, -5}, 0, ' ', nullptr},
      {"2^x", {N, 0, V, 0, EP_POWER}, {-1, 0}, {3, 1}, {2}, {1, 0, 0}, 1, 'G',
       [](double x, double) { return std::pow(2.0, x); }},
      {"(-2)^x", {N, 0, V, 0, EP_POWER}, {-1, 0}, {3, 1}, {-2}, {1, 0, 0}, 0, ' ', nullptr},
      {"3/d with the second tangent", {N, 0, V, 0, EP_DIVIDE}, {1, 0}, {2, 1}, {3}, {1.5, 0, 1.8}, 2,
       'G', [](double d, double) { return 3 / d; }},
      {"x/d plane", {V, 0, V, 1, EP_DIVIDE}, {1, 1}, {4, 2}, {}, {2, 1.5, 0}, 1, 'G',
       [](double x, double d) { return x / d; }},
      {"x/d negative numerator", {V, 0, V, 1, EP_DIVIDE}, {-4, 1}, {-1, 2}, {}, {-2, 1.5, -5}, 0, ' ',
       nullptr},
      {"3/d across zero", {N, 0, V, 0, EP_DIVIDE}, {-1, 0}, {2, 1}, {3}, {1.5, 0, 1}, 0, ' ', nullptr},
      {"xexpnax across zero", {V, 0, V, 1, EP_XEXPNAX}, {0.5, -1}, {2, 1}, {}, {1, 0.5, -5}, 0, ' ',
       nullptr},
      {"lmtd plane", {V, 0, V, 1, EP_LMTD}, {1, 2}, {4, 9}, {}, {2, 5, 10}, 1, 'L',
       [](double x, double y) { return (x - y) / (std::log(x) - std::log(y)); }},
      {"rlmtd plane", {V, 0, V, 1, EP_RLMTD}, {1, 2}, {4, 9}, {}, {2, 5, 0}, 1, 'G',
       [](double x, double y) { return (std::log(x) - std::log(y)) / (x - y); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already called SetUp once, so this order keeps the calls paired and gives each
    // case fresh models.
    TearDown(), SetUp();
    load(c.code, c.lb, c.ub, c.nums);
    // The last cut point starts at the lower bounds. An operand that has not moved from it gets no
    // cut, so each case's point lies off the lower bound in the operands it uses.
    std::vector<double> tgc = c.point, cut = {c.lb[0], c.lb[1], 0};
    ASSERT_EQ(add_recur_tgcuts(cmodel_, model_, nullptr, tgc.data(), cut.data(), 0), 0);
    ASSERT_EQ(added(), c.rows);
    for (int k = 0; k < c.rows; ++k) {
      EXPECT_EQ(cmodel_->instr->con.type[rows0_ + k], c.type);
      for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
          const double a = c.lb[0] + (c.ub[0] - c.lb[0]) * i / 20, b = c.lb[1] + (c.ub[1] - c.lb[1]) * j / 20;
          // Each push takes two words, so code[4] is the operator. The log means are 0/0 at x = y,
          // which the grid reaches: i = 9 and j = 1 both give 2.35. The tolerance covers rounding
          // in a and b.
          if (std::fabs(a - b) < 1e-9 && c.code.size() > 4 && c.code[4] != EP_POWER &&
              c.code[4] != EP_DIVIDE)
            continue;  // the log means at x = y
          const double f = c.f(a, b);
          if (!std::isfinite(f)) continue;
          ASSERT_TRUE(tarvo_test::row_holds(cmodel_, rows0_ + k, {a, b, f}, 1e-9)) << a << " " << b;
        }
    }
  }
}

// PEB: the tangent in the load, the unit secant in an integer server count
// (also a linear row of the relaxation model), none for a continuous count
// or a box that reaches full load; the rows hold at the graph's points
// (integer counts).
TEST_F(BinaryCuts, ErlangWaitingCutsBelowFullLoad) {
  struct PebCase {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub, nums, point;
    const char *types;
    int rows;
  };
  // In the integer cases the server count of the point is fractional, such as 6.5, so it lies
  // between two counts.
  const PebCase cases[] = {
      {"servers fixed", {V, 0, N, 0, EP_PEB}, {1, 0}, {4, 1}, {6}, {2, 0, 0}, "CCC", 1},
      {"load fixed, integer servers", {N, 0, V, 1, EP_PEB}, {0, 3}, {1, 12}, {2.5}, {0, 6.5, 0}, "CIC", 1},
      {"both, integer servers", {V, 0, V, 1, EP_PEB}, {2, 5}, {4, 12}, {}, {3, 7.5, 0}, "CIC", 1},
      {"continuous servers", {N, 0, V, 1, EP_PEB}, {0, 3}, {1, 12}, {2.5}, {0, 6.5, 0}, "CCC", 0},
      {"reaching full load", {V, 0, N, 0, EP_PEB}, {1, 0}, {7, 1}, {6}, {2, 0, 0}, "CCC", 0},
  };
  for (const PebCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, c.lb, c.ub, c.nums, c.types);
    const int ncons0 = cmodel_->ncons;
    std::vector<double> tgc = c.point, cut = {c.lb[0], c.lb[1], 0};
    ASSERT_EQ(add_recur_tgcuts(cmodel_, model_, nullptr, tgc.data(), cut.data(), 0), 0);
    ASSERT_EQ(added(), c.rows);
    EXPECT_EQ(cmodel_->ncons, ncons0 + c.rows);
    for (int k = 0; k < c.rows; ++k) {
      EXPECT_EQ(cmodel_->instr->con.type[rows0_ + k], 'G');
      // Servers step by whole counts because a secant of a convex curve lies above it between its
      // two end points; a finer grid would reject a valid cut.
      for (int i = 0; i <= 20; ++i)
        for (int j = int(c.lb[1]); j <= int(c.ub[1]); ++j) {
          // A constant operand also fills the place of its unused variable, such as 2.5 for x0 in
          // [0, 1]. This relies on the cut having no term in that variable.
          const double a = c.code[0] == N ? c.nums[0] : c.lb[0] + (c.ub[0] - c.lb[0]) * i / 20;
          const double b = c.code[2] == N ? c.nums.back() : j;
          const double args[2] = {a, b};
          double f = 0;
          // The graph value comes from the library's own evaluator, so the cuts are checked
          // against it and not against a separate formula.
          ASSERT_EQ(compute_function(EP_PEB, args, &f), 0);
          ASSERT_TRUE(tarvo_test::row_holds(cmodel_, rows0_ + k, {a, b, f}, 1e-9)) << a << " " << b;
        }
    }
  }
}

}  // namespace
