// The rewriting copier and the row loader called directly on a loaded
// model, under the relaxation settings: squares written as proportional
// products, constant divisors, x log x, negated comparisons, fixed
// variables, rows that every point of the box satisfies, and the
// proportionality test of linear code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/reform/global_rows.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/prereform/prereform.h"
#include "instruct/prereform_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// A loaded model with x0, x1 on [0, 3] and x2 fixed at 2; its numbers are
// the test's constants. The relaxation settings are switched on afterwards.
class CopierTest : public ListsTest {
 protected:
  void load(const std::vector<double> &nums) {
    Lists l;
    l.nvars = 3;
    l.nums = nums;
    l.lb = {0, 0, 2}, l.ub = {3, 3, 2};
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    l.constraint('G').x(0).x(1).op(EP_MULTIPLY);
    ASSERT_EQ(l.load(model_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, 1);
    ASSERT_EQ(prereform_records_init(stack_, buffer_), 0);
  }
  // Copies `row` as constraint row 0 and renders what the copier wrote.
  std::string copied(const std::vector<int> &row) {
    const int rc = ExecPrereform(model_, 0, 1, row.data(), 0, static_cast<int>(row.size()),
                                 stack_, buffer_);
    if (rc) return "error " + std::to_string(rc);
    const Instruction &st = *model_->instr;
    std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
    return tarvo_test::render(st.con.code.data(), st.con.start[0], st.con.end[0], nums);
  }
  PrereformStack stack_;
  PrereformBuffer buffer_;
};

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

TEST_F(CopierTest, RewritesUnderTheRelaxationSettings) {
  load({2, 4});
  struct Case {
    std::vector<int> row;
    const char *expected;
  } cases[] = {
      // (x + y)(2x + 2y) is 2 (x + y)^2; (x + y)(x - y) stays a product
      {{V, 0, V, 1, EP_PLUS, N, 0, V, 0, EP_MULTIPLY, N, 0, V, 1, EP_MULTIPLY, EP_PLUS, EP_MULTIPLY},
       "x0 x1 + SQR 2 *"},
      {{V, 0, V, 1, EP_PLUS, V, 0, V, 1, EP_MINUS, EP_MULTIPLY}, "x0 x1 + x0 x1 - *"},
      {{V, 0, V, 1, EP_PLUS, V, 0, V, 1, EP_PLUS, EP_MULTIPLY}, "x0 x1 + SQR"},
      {{V, 0, V, 1, EP_PLUS, N, 1, EP_DIVIDE}, "x0 x1 + 0.25 *"},
      {{N, 1, V, 0, V, 1, EP_PLUS, EP_DIVIDE}, "4 x0 x1 + /"},
      {{V, 0, V, 0, EP_LN, EP_MULTIPLY}, "x0 LNX"},
      {{V, 0, EP_LN, V, 0, EP_MULTIPLY}, "x0 LNX"},
      {{V, 0, V, 1, EP_LTHAN, EP_NOT}, "x0 x1 >="},
      {{V, 0, EP_NOT, EP_NOT}, "x0"},
      {{V, 2, V, 0, EP_PLUS}, "2 x0 +"},
      {{N, -8, V, 0, EP_MINUS}, "x0 -1 *"},
      {{V, 0, EP_NEGATE}, "x0 -1 *"},
  };
  for (const Case &c : cases) EXPECT_EQ(copied(c.row), c.expected);
}

// A divisor that evaluates to 0 keeps the division (no infinite factor).
TEST_F(CopierTest, ZeroDivisorKeepsTheDivision) {
  load({0});
  EXPECT_EQ(copied({V, 0, V, 1, EP_PLUS, N, 0, EP_DIVIDE}), "x0 x1 + 0 /");
}

// atan(y/x) + quadrant term only where it equals atan2 over the box.
TEST_F(CopierTest, ArctangentFormOnlyWhereExact) {
  load({1, -1, 0});
  // x0 + 1 in [1, 4] > 0: rewritten; x0 in [0, 3] touches 0: kept.
  const std::string rewritten = copied({V, 0, N, 0, EP_PLUS, V, 1, EP_ATAN2});
  EXPECT_NE(rewritten.find("ATAN"), std::string::npos);
  EXPECT_EQ(rewritten.find("ATAN2"), std::string::npos);
  EXPECT_EQ(copied({V, 0, V, 1, EP_ATAN2}), "x0 x1 ATAN2");
  // x0 - 4 in [-4, -1] < 0 with y = x1 on [0, 3] touching 0: kept.
  EXPECT_EQ(copied({V, 0, N, 0, N, 0, EP_PLUS, N, 0, EP_PLUS, N, 0, EP_PLUS, N, 0, EP_PLUS,
                    EP_MINUS, V, 1, EP_ATAN2}).find("ATAN2") != std::string::npos,
            true);
}

// Every rewritten arctangent evaluates to atan2 on points of its box.
TEST_F(CopierTest, RewrittenArctangentMatchesAtan2) {
  load({1, 5});
  // ATAN2R(A, B) = atan2(A, B) with A = x1 - 5 in [-5, -2], B = -(x0 + 1) in [-4, -1]
  ASSERT_NE(copied({V, 1, N, 1, EP_MINUS, V, 0, N, 0, EP_PLUS, EP_NEGATE, EP_ATAN2R})
                .find("ATAN"),
            std::string::npos);
  for (double x0 : {0.0, 1.5, 3.0})
    for (double x1 : {0.0, 2.0, 3.0}) {
      const double x[3] = {x0, x1, 2};
      double v = 0;
      ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                                  nullptr, nullptr),
                0);
      EXPECT_NEAR(v, std::atan2(x1 - 5, -(x0 + 1)), 1e-12);
    }
}

// Under the relaxation a constraint row that the whole box satisfies is
// emptied: its words are erased and the row keeps no code.
TEST_F(CopierTest, AlwaysSatisfiedRowIsEmptied) {
  load({2, 1e-12, 0.5, 3, 1});
  struct Case {
    char type;
    std::vector<int> row;
    bool emptied;
  } cases[] = {
      {'G', {V, 0, N, 0, EP_PLUS}, true},             // [2, 5]
      {'G', {V, 0, N, 4, EP_MINUS}, false},           // [-1, 2]
      {'L', {V, 0, N, 3, EP_MINUS, N, 4, EP_MINUS}, true},  // [-4, -1]
      {'E', {N, 1, V, 2, EP_MULTIPLY, N, 1, V, 2, EP_MULTIPLY, EP_MINUS}, true},  // [0, 0]
      {'E', {N, 2}, false},                           // 0.5
  };
  Equation &con = model_->instr->con;
  for (const Case &c : cases) {
    con.type[0] = c.type;
    const int erased = con.erased;
    ASSERT_EQ(ZQloadInstRow(model_, 0, 1, c.row.data(), 0, static_cast<int>(c.row.size()),
                            stack_, buffer_),
              0);
    EXPECT_EQ(con.len[0] == 0, c.emptied) << c.type;
    EXPECT_EQ(con.erased > erased, c.emptied) << c.type;
  }
  // Objective rows stay whatever their range.
  const std::vector<int> row = {V, 0, N, 0, EP_PLUS};
  ASSERT_EQ(ZQloadInstRow(model_, 0, 0, row.data(), 0, 5, stack_, buffer_), 0);
  EXPECT_EQ(model_->instr->obj.len[0], 5);
}

// Rows of a model in atomic form are copied as they stand.
TEST_F(CopierTest, AtomicRowsAreCopiedWordForWord) {
  load({0});
  global_rows_get(model_)->atomic_rows = 1;
  const std::vector<int> row = {V, 0, V, 1, EP_SUMPROD, 1, 2};
  ASSERT_EQ(ZQloadInstRow(model_, 0, 1, row.data(), 0, 7, stack_, buffer_), 0);
  const Equation &con = model_->instr->con;
  EXPECT_EQ(std::vector<int>(con.code.begin() + con.start[0], con.code.begin() + con.end[0]), row);
}

TEST_F(CopierTest, ProportionalLinearCode) {
  load({2, 3, 6, 4});
  struct Case {
    std::vector<int> a, b;
    int same;
    double ratio;
  } cases[] = {
      {{V, 0, N, 0, V, 1, EP_MULTIPLY, EP_PLUS},
       {N, 1, V, 0, EP_MULTIPLY, N, 2, V, 1, EP_MULTIPLY, EP_PLUS}, 1, 3},  // x+2y, 3x+6y
      {{V, 0, V, 1, EP_PLUS}, {V, 0, N, 0, V, 1, EP_MULTIPLY, EP_PLUS}, 0, 0},
      {{N, 0, V, 0, EP_MULTIPLY, N, 3, EP_PLUS}, {V, 0, N, 0, EP_PLUS}, 1, 0.5},
      {{N, -8}, {V, 0, V, 1, EP_PLUS}, 1, 0},
      {{V, 0}, {V, 0, V, 1, EP_MULTIPLY}, 0, 0},
  };
  const Equation &con = model_->instr->con;
  const std::vector<int> before(con.code.begin(), con.code.begin() + con.code_len);
  for (const Case &c : cases) {
    double r = -99;
    EXPECT_EQ(compare_lnkod(model_, c.a.data(), c.b.data(), 0, static_cast<int>(c.a.size()), 0,
                            static_cast<int>(c.b.size()), &r),
              c.same);
    // The test evaluates copies: the list and the flag are as they were.
    EXPECT_EQ(std::vector<int>(con.code.begin(), con.code.begin() + con.code_len), before);
    EXPECT_EQ(model_->has_instructions, 1);
    if (c.same) {
      EXPECT_DOUBLE_EQ(r, c.ratio);
    }
  }
}

// The scan lets plain rows through and flags the rows the copier changes.
TEST_F(CopierTest, ScanFlagsOnlyWhatTheCopierChanges) {
  load({0});
  struct Case {
    std::vector<int> row;
    int relax, flag;
  } cases[] = {
      {{V, 0, N, -8, EP_PLUS}, 0, 0},
      {{V, 0, N, -8, EP_PLUS}, 1, 1},
      {{V, 0, V, 1, EP_EQUAL, EP_NOT}, 0, 1},
      {{V, 2}, 0, 0},
      {{V, 2}, 1, 1},
      {{EP_PBB, V, 0, V, 1, EP_SUMPROD, 1, 2}, 1, 0},
      {{V, 0, EP_NOT, EP_NOT, V, 1, EP_PBB}, 0, 1},
  };
  for (const Case &c : cases) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, c.relax);
    int flag = -1;
    ASSERT_EQ(PrereformCheck(model_, c.row.data(), 0, static_cast<int>(c.row.size()), stack_,
                             &flag),
              0);
    EXPECT_EQ(flag, c.flag);
  }
  // The copier refuses what the scan let through after a flagged word.
  EXPECT_EQ(copied({V, 0, EP_NOT, EP_NOT, V, 1, EP_PBB}), "error 2067");
}

}  // namespace
