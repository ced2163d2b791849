// Inverse trigonometric and hyperbolic relaxations: the domain rows of a
// range outside [-1, 1] or below 1, the piece or envelope each range gets,
// COSH's cut-off where its value passes 1e29, ACOSH's own argument steps,
// and every row holding at sampled points of the graph.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "relax_logic_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::V;

class RelaxInverse : public tarvo_test::RelaxMember {
 protected:
  void relaxed(int op, double lo, double up, int level = 2) {
    TearDown(), SetUp();
    load({V, 0, op}, {lo}, {up});
    ASSERT_EQ(relax(level), 0);
  }
  std::string types() {
    std::string t;
    for (int r = 1; r < nrows(); ++r) t.push_back(type(r));
    return t;
  }
};

double fn(int op, double t) {
  switch (op) {
    case EP_ASIN: return std::asin(t);
    case EP_ACOS: return std::acos(t);
    case EP_ATAN: return std::atan(t);
    case EP_SINH: return std::sinh(t);
    case EP_COSH: return std::cosh(t);
    case EP_TANH: return std::tanh(t);
    case EP_ASINH: return std::asinh(t);
    case EP_ACOSH: return std::acosh(t);
    default: return std::atanh(t);
  }
}

TEST_F(RelaxInverse, DomainRows) {
  // Wholly outside [-1, 1] the result's range is one point: a number, no row.
  for (int op : {EP_ASIN, EP_ATANH}) {
    relaxed(op, -3, -2);
    EXPECT_EQ(nrows(), 1);
    EXPECT_EQ(nvars(), 1);
  }
  // A result found from a wider box (its defining row made at level 1) gets
  // the one row no point of the box meets, and no envelope.
  for (int level : {2, 3}) {
    TearDown(), SetUp();
    Lists l;
    l.nvars = 1, l.lb = {-1}, l.ub = {1};
    l.objective().x(0).op(EP_EXP);
    for (int k = 0; k < 2; ++k) l.constraint('L').x(0).op(EP_ASIN);
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = 2;
    ASSERT_EQ(relax(1, 0), 0);
    ASSERT_EQ(nrows(), 3);
    model_->instr->vars.lb[0] = -3, model_->instr->vars.ub[0] = -2;
    ASSERT_EQ(relax(level, 1), 0);
    EXPECT_EQ(row(1), "x1");
    ASSERT_EQ(nrows(), level == 2 ? 4 : 3) << level;
    if (level == 2) {
      EXPECT_EQ(row(3), "x0 -1 -");
      EXPECT_EQ(type(3), 'G');
    }
  }
  for (int level : {2, 3}) {
    relaxed(EP_ACOSH, 0.2, 0.9, level);
    ASSERT_EQ(nrows(), 2) << level;
    EXPECT_EQ(row(1), "x0 1 -");
    EXPECT_EQ(type(1), 'G');
  }
}

TEST_F(RelaxInverse, PiecesCutOffsAndAcoshSteps) {
  relaxed(EP_COSH, -10, 100);  // tangents up to ln 1e29, no secant
  ASSERT_GT(nrows(), 1);
  EXPECT_EQ(types().find('L'), std::string::npos) << types();
  for (int r = 1; r < nrows(); ++r) {  // a tangent's slope sinh t0 places t0 in the range
    const double c0 = tarvo_test::row_value(model_, r, {0, 0});
    const double slope = -(tarvo_test::row_value(model_, r, {1, 0}) - c0) /
                         (tarvo_test::row_value(model_, r, {0, 1}) - c0);
    EXPECT_GE(std::asinh(slope), -10 - 1e-6);
    EXPECT_LE(std::asinh(slope), std::log(1e29) + 1e-6);
  }
  relaxed(EP_COSH, 2, 8);
  EXPECT_NE(types().find('L'), std::string::npos) << types();
  relaxed(EP_ATAN, 0, 5);  // concave: tangents above, the secant below
  EXPECT_NE(types().find('L'), std::string::npos);
  EXPECT_EQ(types().back(), 'G');
  relaxed(EP_ACOSH, 1, 1);
  EXPECT_EQ(row(0), "0");
  EXPECT_EQ(nvars(), 1);
  for (int mode : {1, 2}) {
    TearDown(), SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_OPT_MODE, mode);
    load({V, 0, EP_ACOSH}, {1}, {2e10});
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(nvars(), 2) << mode;
    EXPECT_EQ(nrows() > 1, mode == 1) << mode;
  }
  // A sub-expression argument keeps a continuous variable, even when its
  // defining row makes it integral.
  TearDown(), SetUp();
  load({V, 0, tarvo_test::N, -6, EP_PLUS, EP_ACOSH}, {1}, {5}, {}, "I");
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(vars().types[1], 'C');
}

TEST_F(RelaxInverse, EveryRowHoldsOnTheGraph) {
  struct Range {
    double lo, up;
  };
  const std::vector<int> ops = {EP_ASIN, EP_ACOS, EP_ATAN, EP_SINH, EP_COSH,
                                EP_TANH, EP_ASINH, EP_ACOSH, EP_ATANH};
  const std::vector<Range> ranges = {{-0.9, 0.95}, {-2, 0.5}, {0.1, 0.99}, {-0.99, -0.2},
                                     {-5, 4},      {0, 5},    {-6, 0},     {1, 30},
                                     {1.5, 3},     {-40, 60}, {-10, 100}};
  int with_rows = 0;
  for (int op : ops)
    for (const Range &g : ranges) {
      SCOPED_TRACE(testing::Message() << op << " [" << g.lo << ", " << g.up << "]");
      relaxed(op, g.lo, g.up);
      if (nrows() > 1) ++with_rows;
      for (int i = 0; i <= 300; ++i) {
        const double t = g.lo + (g.up - g.lo) * i / 300.0;
        const double y = fn(op, t);
        if (!std::isfinite(y) || std::fabs(y) > 1e12) continue;  // outside the domain
        for (int r = 1; r < nrows(); ++r)
          ASSERT_TRUE(line_holds(r, t, y))
              << "row " << r << " " << row(r) << " at " << t;
      }
    }
  EXPECT_GT(with_rows, 60);
}

}  // namespace
