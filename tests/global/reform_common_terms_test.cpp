// Common-term collection of single rows: shared factors pulled out of sums,
// numbers never shared, univariate runs written as shifted powers, repeated
// factors as powers, the check mode, unreadable rows left alone, and the
// marks CollectCheck sets. Every rewritten row keeps its value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/reform/common_terms.h"
#include "global/reform/reform.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/prereform_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

class CollectTest : public ListsTest {
 protected:
  void load(const std::vector<int> &row, std::vector<double> nums = {2, 3}) {
    if (loaded_) {
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
    }
    Lists l;
    l.nvars = 3;
    l.nums = nums;
    l.lb = {-3, -3, -3}, l.ub = {3, 3, 3};
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    l.constraint('L');
    l.cons.back() = row;
    ASSERT_EQ(l.load(model_), 0);
    loaded_ = true;
    row_ = row;
  }
  std::string text() {
    const Instruction &st = *model_->instr;
    std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
    return tarvo_test::render(st.con.code.data(), st.con.start[0], st.con.end[0], nums);
  }
  // The row after the collection has the value of the code it was loaded with.
  void expect_same_value() {
    Instruction &st = *model_->instr;
    Equation &con = st.con;
    const int b = con.code_len;
    for (int w : row_) PushInstKode(con, w);
    const int e = con.code_len;
    for (double a : {-2.5, -1.0, 0.0, 0.7, 2.0})
      for (double c : {-1.5, 0.5, 3.0}) {
        const double x[3] = {a, c, a - c};
        double want = 0, got = 0;
        ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, -1, 0, b, e, x, nullptr, nullptr, &want, nullptr,
                                    nullptr, nullptr),
                  0);
        ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &got, nullptr,
                                    nullptr, nullptr),
                  0);
        EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << text();
      }
    con.code_len = b;
  }
  int collect(int mode) {
    int found = -1;
    EXPECT_EQ(CommTermCollect(model_, 1, 0, mode, &found), 0);
    return found;
  }
  bool loaded_ = false;
  std::vector<int> row_;
};

TEST_F(CollectTest, SharedFactorsArePulledOut) {
  load({V, 0, V, 1, EP_MULTIPLY, V, 0, V, 2, EP_MULTIPLY, EP_PLUS});
  const std::string before = text();
  EXPECT_EQ(collect(1), 1);  // the check mode finds it and changes nothing
  EXPECT_EQ(text(), before);
  EXPECT_EQ(collect(0), 1);
  EXPECT_EQ(text(), "x0 x1 x2 + *");
  expect_same_value();
  load({V, 0, V, 0, EP_MULTIPLY, N, 1, V, 0, EP_MULTIPLY, EP_PLUS});  // x x + 3 x
  EXPECT_EQ(collect(0), 1);
  EXPECT_EQ(text(), "x0 x0 3 + *");
  expect_same_value();
}

TEST_F(CollectTest, NumbersAreNeverShared) {
  load({N, 0, V, 0, EP_MULTIPLY, N, 1, V, 1, EP_MULTIPLY, EP_PLUS});  // 2x + 3y
  EXPECT_EQ(collect(1), 0);
  EXPECT_EQ(collect(0), 0);
  expect_same_value();
}

TEST_F(CollectTest, UnivariateRunsBecomeShiftedPowers) {
  load({V, 0, N, 0, EP_POWER, N, 1, V, 0, EP_MULTIPLY, EP_PLUS});  // x^2 + 3x
  EXPECT_EQ(collect(0), 0);
  const std::string t = text();
  EXPECT_NE(t.find("x0 1.5 + 2 ^"), std::string::npos) << t;
  EXPECT_NE(t.find("2.25 -"), std::string::npos) << t;
  expect_same_value();
  // The exponent may be any constant code: x^(2 * 1) + 3x.
  load({V, 0, N, 0, N, -6, EP_MULTIPLY, EP_POWER, N, 1, V, 0, EP_MULTIPLY, EP_PLUS});
  collect(0);
  EXPECT_NE(text().find("x0 1.5 + 2 ^"), std::string::npos) << text();
  expect_same_value();
  // x^3 + 3x^2 + 3x takes the paired squares; the value is kept.
  load({V, 0, N, 1, EP_POWER, N, 1, V, 0, N, 0, EP_POWER, EP_MULTIPLY, EP_PLUS, N, 1, V, 0,
        EP_MULTIPLY, EP_PLUS});
  collect(0);
  EXPECT_NE(text().find("1.5"), std::string::npos) << text();
  expect_same_value();
  // x^4 + 4x^3 + 6x^2 - x + 2 and a run with a second variable after it.
  load({V, 0, N, 0, N, 0, EP_MULTIPLY, EP_POWER, N, 2, V, 0, N, 1, EP_POWER, EP_MULTIPLY,
        EP_PLUS, N, 3, V, 0, N, 0, EP_POWER, EP_MULTIPLY, EP_PLUS, V, 0, EP_MINUS, N, 0, EP_PLUS,
        V, 1, EP_PLUS},
       {2, 3, 4, 6});
  collect(0);
  expect_same_value();
}

// (x + y)^2 + 3 (x + y): the base is named while the row is worked on, the
// run s s + 3 s becomes a shifted square, and x + y is written back once.
TEST_F(CollectTest, CompoundPowerBasesAreWorkedOnAsOneVariable) {
  load({V, 0, V, 1, EP_PLUS, N, 0, EP_POWER, N, 1, V, 0, V, 1, EP_PLUS, EP_MULTIPLY, EP_PLUS});
  collect(0);
  const std::string t = text();
  EXPECT_EQ(t.find("x0"), t.rfind("x0")) << t;
  EXPECT_NE(t.find("1.5"), std::string::npos) << t;
  expect_same_value();
}

TEST_F(CollectTest, RepeatedFactorsAndUnreadableRows) {
  load({V, 0, V, 0, EP_MULTIPLY});
  collect(0);
  EXPECT_EQ(text(), "x0 SQR");
  load({V, 0, V, 0, EP_MULTIPLY, V, 0, EP_MULTIPLY});
  collect(0);
  EXPECT_EQ(text(), "x0 x0 SQR *");
  expect_same_value();
  load({V, 0, V, 1, EP_ATAN2, V, 0, V, 1, EP_MULTIPLY, EP_PLUS});
  Equation &con = model_->instr->con;
  con.code[static_cast<size_t>(con.start[0]) + 4] = EP_ATAN2R;  // not read by the collection
  const std::string before = text();
  EXPECT_EQ(collect(0), 0);
  EXPECT_EQ(text(), before);
}

TEST_F(CollectTest, CollectCheckMarksRowsWithCommonTerms) {
  load({V, 0, V, 1, EP_MULTIPLY, V, 0, V, 2, EP_MULTIPLY, EP_PLUS});
  Equation &con = model_->instr->con;
  int found = -1;
  ASSERT_EQ(CollectCheck(model_, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(con.flags[0] & kCommonTermsMark, kCommonTermsMark);
  con.cls[0] = 0;  // a linear row loses the mark
  ASSERT_EQ(CollectCheck(model_, &found), 0);
  EXPECT_EQ(con.flags[0] & kCommonTermsMark, 0);
  ZQmodel *none = nullptr;
  EXPECT_EQ(CollectCheck(none, nullptr), ZQERR_INSTRUCT_NOT_LOADED);
}

}  // namespace
