// The two-operand members held by their bounds alone: the digit-rounding
// operators and the two-argument arctangents, reached by the relaxation of
// a model loaded without one (the load would write them out as elementary
// code). Their results keep the operator's range over the box, which must
// hold the operator's value at every sampled point; folds give the value the
// operator has on the whole box.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::obj_row;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;
const double kPi = 3.14159265358979323846;

class RelaxMiscBounds : public tarvo_test::ListsTest {
 protected:
  // Loads min code over variables with bounds lb/ub (numbers `nums`).
  // Every load writes a digit rounding out as elementary code and ATAN2R
  // as ATAN2, so the operator `op` is loaded as ATAN2 and put in its place
  // in the store.
  void load(const std::vector<int> &code, const std::vector<double> &nums,
            const std::vector<double> &lb, const std::vector<double> &ub, int op) {
    TearDown(), SetUp();
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    l.objective().words({}), l.objs.back() = code;
    l.objs.back().back() = EP_ATAN2;
    l.constraint('L').x(0).c(1e6).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    Equation &obj = model_->instr->obj;
    ASSERT_EQ(obj.code[static_cast<size_t>(obj.end[0]) - 1], EP_ATAN2);
    obj.code[static_cast<size_t>(obj.end[0]) - 1] = op;
  }
  // The same, relaxed in `mode`.
  void relaxed(const std::vector<int> &code, const std::vector<double> &nums,
               const std::vector<double> &lb, const std::vector<double> &ub, int mode) {
    load(code, nums, lb, ub, code.back());
    ASSERT_EQ(ZQconvexrelaxModel(model_, mode), 0);
  }
  const VariableTable &vars() { return model_->instr->vars; }
  int ncons() { return model_->instr->con.nrows; }
};

TEST_F(RelaxMiscBounds, RoundingResultsKeepTheirRange) {
  relaxed({V, 0, N, 0, EP_TRUNC}, {0}, {1.2}, {3.7}, 2);
  ASSERT_EQ(vars().count, 2);
  EXPECT_NEAR(vars().lb[1], 1, 1e-9);
  EXPECT_NEAR(vars().ub[1], 3, 1e-9);
  EXPECT_LE(vars().lb[1], 1);
  EXPECT_GE(vars().ub[1], 3);
  EXPECT_EQ(ncons(), 1);
  EXPECT_EQ(obj_row(model_), "x1");
  relaxed({V, 0, N, 0, EP_TRUNC}, {2}, {1.2}, {3.7}, 1);  // level 1: the defining row
  EXPECT_EQ(vars().count, 2);
  EXPECT_EQ(ncons(), 2);
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub;
    double value;
  };
  const std::vector<Case> cases = {
      {"TRUNC(0, d)", {N, 0, V, 0, EP_TRUNC}, {0}, {3}, 0},
      {"TRUNC(x, 0) over [1.2, 1.8]", {V, 0, N, 0, EP_TRUNC}, {1.2}, {1.8}, 1},
      {"ROUND(x, 2) of a fixed x", {V, 0, N, 1, EP_ROUND}, {2.567}, {2.567}, 2.57},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    relaxed(c.code, {0, 2}, c.lb, c.ub, 2);
    EXPECT_EQ(vars().count, 1);
    EXPECT_EQ(obj_row(model_).find('x'), std::string::npos) << obj_row(model_);
    double v = NAN;
    ASSERT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, vars().start.data(), nullptr, nullptr, &v,
                                nullptr, nullptr, nullptr),
              0);
    EXPECT_NEAR(v, c.value, 1e-12);
  }
}

TEST_F(RelaxMiscBounds, ArctangentFoldsOnlyToAValueOfTheWholeBox) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub;
    double folded;  // NAN: a result variable
  };
  const std::vector<Case> cases = {
      {"abscissa 0, ordinate above 0", {N, -8, V, 0, EP_ATAN2}, {1}, {2}, kPi / 2},
      {"abscissa 0, ordinate below 0", {N, -8, V, 0, EP_ATAN2}, {-2}, {-1}, -kPi / 2},
      {"reversed: abscissa 0", {V, 0, N, -8, EP_ATAN2R}, {1}, {2}, kPi / 2},
      {"ordinate 0, abscissa below 0", {V, 0, N, -8, EP_ATAN2}, {-3}, {-1}, kPi},
      {"ordinate 0, abscissa above 0", {V, 0, N, -8, EP_ATAN2}, {1}, {3}, 0},
      {"one variable above 0", {V, 0, V, 0, EP_ATAN2}, {1}, {2}, kPi / 4},
      {"one variable below 0", {V, 0, V, 0, EP_ATAN2}, {-2}, {-1}, -3 * kPi / 4},
      {"one variable of both signs", {V, 0, V, 0, EP_ATAN2}, {-2}, {1}, NAN},
      {"abscissa 0, ordinate of both signs", {N, -8, V, 0, EP_ATAN2}, {-1}, {2}, NAN},
      {"two variables", {V, 0, V, 1, EP_ATAN2}, {1, -1}, {2, 1}, NAN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    relaxed(c.code, {}, c.lb, c.ub, 2);
    EXPECT_EQ(ncons(), 1);
    const int n0 = static_cast<int>(c.lb.size());
    if (std::isnan(c.folded)) {
      EXPECT_EQ(vars().count, n0 + 1);
      continue;
    }
    EXPECT_EQ(vars().count, n0);
    double v = NAN;
    ASSERT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, vars().start.data(), nullptr, nullptr, &v,
                                nullptr, nullptr, nullptr),
              0);
    EXPECT_DOUBLE_EQ(v, c.folded);
  }
  relaxed({V, 0, V, 1, EP_ATAN2}, {}, {1, -1}, {2, 1}, 1);
  EXPECT_EQ(ncons(), 2);
}

// The result's bounds hold the operator's value at sampled points of the box.
TEST_F(RelaxMiscBounds, ResultBoundsHoldTheOperatorsValues) {
  struct Case {
    int op;
    std::vector<double> lb, ub;
  };
  const std::vector<Case> cases = {
      {EP_ATAN2, {-2, -3}, {3, 1}},  {EP_ATAN2R, {-2, 0.5}, {3, 4}}, {EP_TRUNC, {-7.3, 0}, {9.1, 2}},
      {EP_ROUND, {-7.3, 0}, {9.1, 2}}, {EP_ROUNDUP, {-7.3, -1}, {9.1, 2}},
      {EP_ROUNDDOWN, {-7.3, 0}, {9.1, 2}},
  };
  std::mt19937 gen(3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    const bool digits = c.op != EP_ATAN2 && c.op != EP_ATAN2R;
    const std::vector<int> code = {V, 0, V, 1, c.op};
    relaxed(code, {}, c.lb, c.ub, 2);
    ASSERT_EQ(vars().count, 3);
    const double lo = vars().lb[2], up = vars().ub[2];
    // The operator's own value on a fresh copy of the model.
    load(code, {}, c.lb, c.ub, c.op);
    for (int k = 0; k < 40; ++k) {
      std::vector<double> x(2);
      for (int j = 0; j < 2; ++j) x[j] = std::uniform_real_distribution<double>(c.lb[j], c.ub[j])(gen);
      if (digits) x[1] = std::round(x[1]);
      double v = NAN;
      if (ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                            nullptr, nullptr) != 0)
        continue;
      EXPECT_LE(lo, v + 1e-12) << x[0] << " " << x[1];
      EXPECT_GE(up, v - 1e-12) << x[0] << " " << x[1];
    }
  }
}

}  // namespace
