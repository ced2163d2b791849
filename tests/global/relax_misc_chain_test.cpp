// STDEV and POWERUTILITY written out as chains of auxiliary variables: the
// links and rows each level adds, their reuse by a second occurrence, the
// refused one-operand STDEV, the fixed base at or below zero that has no
// logarithm, and relaxed models that still admit the operators' values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "relax_logic_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::N;
using tarvo_test::V;

class RelaxChain : public tarvo_test::RelaxMember {
 protected:
  // Two constraint rows of the same code, searchable from the first added row.
  void load_twice(const std::vector<int> &code, const std::vector<double> &lb,
                  const std::vector<double> &ub, const std::vector<double> &nums = {}) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    l.objective().x(0).op(EP_EXP);
    for (int k = 0; k < 2; ++k) l.constraint('L').words({}), l.cons.back() = code;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 2;
  }
};

TEST_F(RelaxChain, StdevLinksByLevelAndTheirReuse) {
  const std::vector<int> code = {V, 0, V, 1, EP_STDEV, 2};
  for (int level : {2, 1}) {
    SCOPED_TRACE(level);
    TearDown(), SetUp();
    load_twice(code, {0, 1}, {4, 3});
    ASSERT_EQ(relax(level, 0), 0);
    EXPECT_EQ(nvars(), 2 + 7);
    EXPECT_EQ(nrows(), 2 + (level == 1 ? 7 : 4));
    EXPECT_EQ(row(0), "x8");
    const int rows = nrows(), vars = nvars();
    ASSERT_EQ(relax(level, 1), 0);
    if (level == 1) {  // every link is found again
      EXPECT_EQ(nvars(), vars);
      EXPECT_EQ(nrows(), rows);
      EXPECT_EQ(row(1), "x8");
    } else {  // squares have no rows to be found by
      EXPECT_EQ(nvars(), vars + 4);
      EXPECT_EQ(nrows(), rows + 1);
    }
  }
  // The variance divides by n - 1 = 1, the reserved number.
  TearDown(), SetUp();
  load(code, {0, 1}, {4, 3});
  ASSERT_EQ(relax(2), 0);
  const std::string variance = row(4);
  EXPECT_NE(variance.find("1 / x7 -"), std::string::npos) << variance;
}

TEST_F(RelaxChain, OneOperandStdevIsRefused) {
  TearDown(), SetUp();
  load({V, 0, V, 0, EP_STDEV, 2}, {0}, {4});
  model_->instr->con.code[4] = EP_STDEV, model_->instr->con.code[5] = 1;  // STDEV(x0) after x0
  model_->instr->con.code[0] = EP_PUSH_NUM, model_->instr->con.code[1] = -8;
  model_->instr->con.code[2] = EP_PUSH_VAR, model_->instr->con.code[3] = 0;
  // 0, STDEV(x0): a one-operand STDEV left on a stack of two entries
  RelaxStack s;
  relax_stack_init(s, 4);
  s.pos[0] = 0, s.mark[0] = 0, s.pos[1] = 2, s.mark[1] = 1;
  int top = 1;
  const relax_member *m = relax_member_of(EP_STDEV);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->relax(model_, 1, 0, 5, s, &top, 2), ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_EQ(nvars(), 1);
  EXPECT_EQ(nrows(), 1);
  EXPECT_EQ(model_->instr->con.code[4], EP_STDEV);
}

TEST_F(RelaxChain, PowerUtilityChains) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub;
    int added_vars, added_rows;
    const char *row0;  // "" when the result is a variable
  };
  const std::vector<Case> cases = {
      {"fixed operands (4, 0.5)", {V, 0, V, 1, EP_POWERUTILITY}, {4, 0.5}, {4, 0.5}, 0, 0, "2"},
      {"(x, 1)", {V, 0, N, 0, EP_POWERUTILITY}, {1}, {5}, 1, 1, ""},
      {"(x, 3)", {V, 0, N, 1, EP_POWERUTILITY}, {1}, {5}, 2, 2, ""},
      {"both variable", {V, 0, V, 1, EP_POWERUTILITY}, {1, 0}, {5, 2}, 5, 6, ""},
      {"fixed base, variable exponent", {V, 0, V, 1, EP_POWERUTILITY}, {3, 0}, {3, 2}, 3, 3, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.code, c.lb, c.ub, {1, 3});
    const int n0 = nvars();
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(nvars() - n0, c.added_vars);
    EXPECT_EQ(nrows() - 1, c.added_rows);
    if (*c.row0) {
      EXPECT_EQ(row(0), c.row0);
    }
  }
  TearDown(), SetUp();
  load({V, 0, N, 0, EP_POWERUTILITY}, {1}, {5}, {1});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(row(1), "x0 LN x1 -");
  TearDown(), SetUp();
  load({V, 0, N, 0, EP_POWERUTILITY}, {1}, {5}, {3});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(row(1), "x0 -2 ^ x1 -");
  EXPECT_EQ(row(2), "x1 1 - -2 / x2 -");
}

// A fixed base at or below zero has no logarithm: no NaN enters the number
// table and the occurrence is held by its range alone.
TEST_F(RelaxChain, PowerUtilityOfANonPositiveFixedBase) {
  for (double x0 : {0.0, -2.0}) {
    SCOPED_TRACE(x0);
    TearDown(), SetUp();
    load({V, 0, V, 1, EP_POWERUTILITY}, {x0, 0}, {x0, 2});
    ASSERT_EQ(relax(2), 0);
    const NumberTable &nums = model_->instr->nums;
    for (int k = 0; k < nums.count; ++k) EXPECT_FALSE(std::isnan(nums.values[k])) << k;
    EXPECT_EQ(nrows(), 1);
    EXPECT_LE(nvars(), 3);
  }
}

// The operator's own row beside the chain of two variable operands lets a
// second occurrence find the result.
TEST_F(RelaxChain, SecondPowerUtilityReusesTheFirst) {
  load_twice({V, 0, V, 1, EP_POWERUTILITY}, {1, 0}, {5, 2});
  ASSERT_EQ(relax(2, 0), 0);
  const int rows = nrows(), vars = nvars();
  ASSERT_EQ(relax(2, 1), 0);
  EXPECT_EQ(nrows(), rows);
  EXPECT_EQ(nvars(), vars);
  EXPECT_EQ(row(1), row(0));
}

// With the operands fixed by linear rows the relaxed models admit the
// operators' values.
TEST_F(RelaxChain, RelaxedModelsAdmitTheValues) {
  struct Case {
    std::vector<int> code;
    std::vector<double> lb, ub;
    std::vector<std::vector<double>> points;
    double (*f)(double, double);
  };
  const std::vector<Case> cases = {
      {{V, 0, V, 1, EP_STDEV, 2}, {0, 1}, {4, 3}, {{0, 3}, {2.5, 1.5}, {4, 1}},
       [](double a, double b) { return std::fabs(a - b) / std::sqrt(2.0); }},
      {{V, 0, V, 1, EP_POWERUTILITY}, {1, 0}, {5, 2}, {{2, 0.5}, {4, 1.5}, {1.5, 1}},
       [](double x, double r) {
         return std::fabs(1 - r) < 1e-12 ? std::log(x) : (std::pow(x, 1 - r) - 1) / (1 - r);
       }},
  };
  for (const Case &c : cases)
    for (const auto &x : c.points) {
      SCOPED_TRACE(testing::Message() << x[0] << " " << x[1]);
      double lo = NAN, hi = NAN;
      range_at(c.code, {}, c.lb, c.ub, nullptr, x, &lo, &hi);
      const double want = c.f(x[0], x[1]);
      EXPECT_LE(lo, want + 1e-6);
      EXPECT_GE(hi, want - 1e-6);
    }
}

}  // namespace
