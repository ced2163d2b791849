// The reformulation before a relaxation: ZQReformModel with its option bits,
// the parenthesis check and expansion of products of sums, and the product
// rows of linear rows with variables (RLT and blending rows).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/reform/global_rows.h"
#include "global/reform/reform.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/prereform_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR;

std::string row_text(ZQmodel *m, int list, int row) {
  const Instruction &st = *m->instr;
  const Equation &eq = list ? st.con : st.obj;
  std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  return tarvo_test::render(eq.code.data(), eq.start[static_cast<size_t>(row)],
                            eq.end[static_cast<size_t>(row)], nums);
}

class ReformTest : public ListsTest {
 protected:
  // x0, x1 continuous on [-2, 3], x2 binary; objective x0 x1 *.
  void load(const std::vector<std::vector<int>> &rows, std::vector<double> nums = {3, 2}) {
    Lists l;
    l.nvars = 3;
    l.vartypes = "CCB";
    l.lb = {-2, -2, 0}, l.ub = {3, 3, 1};
    l.nums = nums;
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    for (const auto &r : rows) {
      l.constraint('L');
      l.cons.back() = r;
    }
    ASSERT_EQ(l.load(model_), 0);
  }
  double value(int row, const double *x) {
    double v = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, row, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    return v;
  }
};

TEST_F(ReformTest, OptionBitsChooseBetweenKeepingAndExpanding) {
  EXPECT_EQ(ZQReformModel(model_), ZQERR_INSTRUCT_NOT_LOADED);
  // b (x + y) - 3 and sin(b (x + y)).
  load({{V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY, EP_PUSH_NUM, 0, EP_MINUS},
        {V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY, EP_SIN}});
  const std::string before0 = row_text(model_, 1, 0), before1 = row_text(model_, 1, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, 0);
  ASSERT_EQ(ZQReformModel(model_), 0);
  EXPECT_EQ(row_text(model_, 1, 0), before0);
  EXPECT_EQ(row_text(model_, 1, 1), before1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, 6);
  ASSERT_EQ(ZQReformModel(model_), 0);
  EXPECT_EQ(row_text(model_, 1, 0), "x0 x2 * x1 x2 * + 3 -");
  EXPECT_EQ(row_text(model_, 1, 1), "x0 x2 * x1 x2 * + SIN");
  EXPECT_EQ(model_->instr->con.erased, 0);  // packed
  const double x[3] = {0.7, -1.3, 1};
  EXPECT_NEAR(value(0, x), 1 * (0.7 - 1.3) - 3, 1e-12);
}

TEST_F(ReformTest, RowsMarkedForRemovalBecomeZero) {
  load({{V, 0, V, 1, EP_MULTIPLY}, {V, 0, V, 0, EP_MULTIPLY}});
  model_->instr->con.flags[0] |= kZeroRowMark;
  ASSERT_EQ(ZQReformModel(model_), 0);
  EXPECT_EQ(row_text(model_, 1, 0), "0");
  EXPECT_EQ(row_text(model_, 1, 1), "x0 x0 *");
}

// Rows the relaxation appended without mark 64 are left to the common-term
// collection (kept as they are); rows with mark 64 are expanded.
TEST_F(ReformTest, AppendedRowsAreExpandedOnlyWithTheirMark) {
  load({{V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY}, {V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY},
        {V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY}});
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CR_ALG_REFORM, 6);
  global_rows_get(model_)->added_row_boundary = -1;
  model_->instr->con.flags[2] = kExpandMark;
  ASSERT_EQ(ZQReformModel(model_), 0);
  EXPECT_EQ(row_text(model_, 1, 0), "x0 x2 * x1 x2 * +");
  EXPECT_EQ(row_text(model_, 1, 1), "x2 x0 x1 + *");
  EXPECT_EQ(row_text(model_, 1, 2), "x0 x2 * x1 x2 * +");
}

struct Expansion {
  std::vector<int> row;
  int flags;
  const char *expected;
};

TEST_F(ReformTest, ExpansionKeepsTheValue) {
  const Expansion cases[] = {
      {{V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY}, 6, "x0 x2 * x1 x2 * +"},
      {{EP_PUSH_NUM, 0, V, 0, V, 1, EP_MINUS, EP_MINUS}, 6, "3 x0 - x1 +"},
      {{V, 0, V, 1, EP_PLUS, EP_NEGATE}, 6, "x0 -1 * x1 -"},
      {{V, 0, V, 1, EP_PLUS, V, 0, V, 1, EP_PLUS, EP_MULTIPLY}, 6,
       "x0 SQR x0 x1 * + x0 x1 * + x1 SQR +"},
      {{V, 0, V, 0, EP_MULTIPLY, V, 0, EP_MULTIPLY}, 6, "x0 3 ^"},
      {{V, 0, V, 1, EP_PLUS, V, 2, EP_MULTIPLY}, 0, "x0 x1 + x2 *"},
  };
  for (const Expansion &c : cases) {
    load({c.row});
    Instruction &st = *model_->instr;
    std::vector<int> code(st.con.code.begin(), st.con.code.begin() + st.con.code_len);
    ASSERT_EQ(ParenthXpand(0, c.flags, code, st.con, st.nums, st.reserved), 0);
    EXPECT_EQ(row_text(model_, 1, 0), c.expected);
    for (double a : {-2.0, 0.5, 3.0})
      for (double b : {-1.5, 2.0}) {
        const double x[3] = {a, b, 1};
        double expect = 0;
        ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, -1, 0, 0, static_cast<int>(c.row.size()), x,
                                    nullptr, nullptr, &expect, nullptr, nullptr, nullptr),
                  0);
        EXPECT_NEAR(value(0, x), expect, 1e-9) << c.expected;
      }
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
  }
}

TEST_F(ReformTest, ParenthesisCheck) {
  load({{V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY},
        {V, 0, V, 1, EP_PLUS, V, 0, V, 1, EP_PLUS, EP_MULTIPLY},
        {V, 0, EP_PUSH_NUM, 1, V, 1, EP_MULTIPLY, V, 2, EP_MULTIPLY, EP_PLUS}});
  const Instruction &st = *model_->instr;
  struct Case {
    int row, mode, flags;
  } cases[] = {{0, 1, 6}, {1, 1, 0}, {1, 0, 6}, {2, 0, 64}};
  for (const Case &c : cases) {
    int flags = -1;
    ASSERT_EQ(ParenthCheck(c.row, c.mode, st.con.code.data(), st.con, st.vars, &flags), 0);
    EXPECT_EQ(flags, c.flags) << c.row << " " << c.mode;
  }
  // An operator the check does not read ends it without flags, even after
  // an expandable product.
  Equation eq;
  eq.start = {0}, eq.end = {14};
  const int code[] = {V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY, V, 0, V, 1, EP_PBB, EP_PLUS};
  int flags = -1;
  ASSERT_EQ(ParenthCheck(0, 1, code, eq, st.vars, &flags), 0);
  EXPECT_EQ(flags, 0);
  const int late[] = {V, 0, V, 1, EP_PBB, V, 2, V, 0, V, 1, EP_PLUS, EP_MULTIPLY, EP_PLUS};
  ASSERT_EQ(ParenthCheck(0, 1, late, eq, st.vars, &flags), 0);
  EXPECT_EQ(flags, 0);
}

// The parent of a relaxation child: objective x y + x^2 over x, y in
// [lo, 10], rows R1: x + y + z = 4 and R2: x + y <= 5.
class RltTest : public ListsTest {
 protected:
  void build(bool square, double lo) {
    for (ZQmodel **m : {&parent_, &model_}) {
      if (*m != model_) {
        int rc = 0;
        *m = ZQcreateModel(env_, &rc);
        ZQsetModelIntParameter(*m, ZQ_IPARAM_NLP_LINEARZ, 1);
      }
      Lists l;
      l.nvars = 3;
      l.nums = {4, 5};
      l.lb = {lo, 0, 0}, l.ub = {10, 10, 10};
      l.objective().x(0).x(1).op(EP_MULTIPLY);
      if (square) l.x(0).x(0).op(EP_MULTIPLY).op(EP_PLUS);
      l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS).c(4).op(EP_MINUS);
      l.constraint('L').x(0).x(1).op(EP_PLUS).c(5).op(EP_MINUS);
      ASSERT_EQ(l.load(*m), 0);
    }
    model_->parent = parent_;
  }
  void TearDown() override {
    if (model_) model_->parent = nullptr;
    if (parent_) ZQdeleteModel(&parent_);
    ListsTest::TearDown();
  }
  ZQmodel *parent_ = nullptr;
};

TEST_F(RltTest, ProductRowsOfTheQuadraticPartners) {
  build(true, 0);
  ASSERT_EQ(AddRltQPCons(model_), 0);
  const Equation &con = model_->instr->con;
  ASSERT_EQ(con.nrows, 4);
  EXPECT_EQ(con.type[2], 'E');
  EXPECT_EQ(con.type[3], 'L');
  EXPECT_EQ(row_text(model_, 1, 2), "x0 x1 + x2 + 4 - x0 *");
  EXPECT_EQ(con.flags[2] & kExpandMark, kExpandMark);
  EXPECT_EQ(con.marks[3], 1 + 2);
  // The new rows hold wherever the parent's rows do.
  const double x[3] = {1, 1, 2};
  double v = 1;
  ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, 2, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_EQ(v, 0);
}

TEST_F(RltTest, NoRowsWithoutTwoPartnersOrAParent) {
  build(false, 0);  // x has the single partner y
  ASSERT_EQ(AddRltQPCons(model_), 0);
  EXPECT_EQ(model_->instr->con.nrows, 2);
  model_->parent = nullptr;
  EXPECT_EQ(AddRltQPCons(model_), 0);
  EXPECT_EQ(model_->instr->con.nrows, 2);
}

TEST_F(RltTest, VariablesOfBothSignsMultiplyOnlyEqualities) {
  build(true, -1);
  ASSERT_EQ(AddRltQPCons(model_), 0);
  const Equation &con = model_->instr->con;
  ASSERT_EQ(con.nrows, 3);
  EXPECT_EQ(con.type[2], 'E');
}

// Blending rows take the same sign rule: an inequality times a variable of
// both signs is no valid row, and is not written.
TEST_F(RltTest, BlendingRowsFollowTheSignRule) {
  for (double lo : {0.0, -1.0}) {
    build(true, lo);
    ASSERT_EQ(AddBlendQPCons(model_), 0);
    const Equation &con = model_->instr->con;
    // x's partners x and y both lie in R1 and R2; with x of both signs only
    // the equality R1 is multiplied.
    ASSERT_EQ(con.nrows, lo < 0 ? 3 : 4) << lo;
    EXPECT_EQ(con.type[2], 'E');
    if (lo == 0) {
      EXPECT_EQ(con.type[3], 'L');
    }
    model_->parent = nullptr;
    ZQdeleteModel(&parent_);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
  }
}

}  // namespace
