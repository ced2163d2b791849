// The reverse sweep over hand-built tapes (deferred operands resumed at the
// right record, constants dropped, non-finite multipliers reported), the
// record pusher's refusal, and second-order vectors of a single row read
// through the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "instruct/deriv.h"
#include "instruct/lists_fixture.h"

namespace {

// A tape of records, each a list of (link, partial) operand entries.
struct Tape {
  Instruction st;
  int top = -1;
  explicit Tape(int nvars) {
    st.vars.count = nvars;
    st.value.assign(4, 0.0), st.qf.assign(4, 0);
  }
  void record(std::initializer_list<std::pair<int, double>> entries) {
    for (auto [link, d] : entries) {
      ++top;
      add_dou_stack(st.deriv, top, d), add_int_stack(st.lf, top, link);
    }
    ++top;
    add_dou_stack(st.deriv, top, 0.0), add_int_stack(st.lf, top, int(entries.size()));
  }
  std::vector<double> sweep(int *rc) {
    std::vector<double> g(static_cast<size_t>(st.vars.count), -1.0);
    *rc = calc_bkward_dev(st, top, g.data());
    return g;
  }
};

TEST(ReverseSweep, DeferredOperandResumesBelowTheSecondOperandsRecords) {
  // (x0 + x1) * (x0 - x1) at x = (3, 2): records of the sum, the difference, the product.
  Tape t(2);
  t.record({{0, 1.0}, {1, 1.0}});
  t.record({{0, 1.0}, {1, -1.0}});
  t.record({{-1, 1.0}, {-1, 5.0}});  // partials: (x0 - x1) = 1, (x0 + x1) = 5
  int rc = -1;
  EXPECT_EQ(t.sweep(&rc), (std::vector<double>{6.0, -4.0}));
  EXPECT_EQ(rc, 0);
}

TEST(ReverseSweep, EmptyTapeConstantsAndNonFiniteMultipliers) {
  Tape empty(3);
  int rc = -1;
  EXPECT_EQ(empty.sweep(&rc), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(rc, 0);
  Tape constants(2);
  constants.record({{-2, 4.0}, {1, 2.0}});  // 4 c + 2 x1: the constant contributes nothing
  EXPECT_EQ(constants.sweep(&rc), (std::vector<double>{0, 2.0}));
  Tape bad(2);
  bad.record({{0, std::numeric_limits<double>::infinity()}, {1, 3.0}});
  const auto g = bad.sweep(&rc);
  EXPECT_EQ(rc, kInstDomainError);
  EXPECT_EQ(g[1], 3.0);  // the other path is still accumulated
}

TEST(ReverseSweep, RecordPusherRefusesThreeOperands) {
  Instruction st;
  st.qf.assign(4, 0);
  ExecState s{nullptr, &st, -2, 0, kKindDeriv, -1, 1, 0, 0, nullptr, nullptr, nullptr};
  EXPECT_EQ(load_bkdev_stack_m2(s, 3, 0, 1, 1), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(s.tape_top, -1);
  ASSERT_EQ(load_bkdev_stack_m2(s, 2, 0, 1, 1), 0);
  EXPECT_EQ(s.tape_top, 2);
  EXPECT_EQ(st.qf[0], -1);
}

class SecondOrderTest : public tarvo_test::ListsTest {};

TEST_F(SecondOrderTest, RowVectorHoldsGradientAndPackedHessian) {
  tarvo_test::Lists l;
  l.nvars = 3;
  // x0 x2 + sqr(x2) + 5 x1: nonlinear variables x0, x2 (positions 0, 1).
  l.objective().x(0).x(2).op(EP_MULTIPLY).x(2).op(EP_SQR).op(EP_PLUS).c(5).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(0).op(EP_EXP).x(1).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  const double x[3] = {2, 7, 0.5};
  double v = 0;
  ASSERT_EQ(ZQexecuteInstruct(model_, 4, 0, 0, 1, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  const DerivWork &dw = model_->instr->dw;
  ASSERT_EQ(dw.nrowvars, 2);
  EXPECT_EQ(dw.rowvars[0], 0);
  EXPECT_EQ(dw.rowvars[1], 2);
  // Level 1: value and gradient (x2, x0 + 2 x2) over the positions.
  EXPECT_DOUBLE_EQ(v, 1 + 0.25 + 35);
  EXPECT_DOUBLE_EQ(dw.row_hes[2], 0.5);
  EXPECT_DOUBLE_EQ(dw.row_hes[3], 3);
  // Level 2: the quadratic row's cached Hessian (0; 1, 2) packed after the gradient.
  ASSERT_EQ(ZQexecuteInstruct(model_, 4, 0, 0, 2, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_EQ(std::vector<double>(dw.row_hes.begin() + 4, dw.row_hes.begin() + 7),
            (std::vector<double>{0, 1, 2}));
  // A negative level changes only the kind; level 3 of a table operator works.
  ASSERT_EQ(ZQexecuteInstruct(model_, 4, 1, 0, 3, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_DOUBLE_EQ(dw.row_hes[2 + 1 + 0 + 1], std::exp(2.0));  // third derivative of exp at x0
}

}  // namespace
