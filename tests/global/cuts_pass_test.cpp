// The cut pass at a box: exp(x) - y over x in [0, 2] at the point (1, 2)
// with the last cuts taken at x = 0 gets the tangent y >= e + e (x - 1) and
// the inverse tangent at x = ln 2, where the graph meets y = 2; a point on
// the right side of the graph, or a coordinate that did not move, gets no
// cut; an unknown opcode in a walked row is a syntax error; every cut holds
// on the graph over the box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/cuts/cut_pass.h"
#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class CutPass : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    int rc = 0;
    cmodel_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(cmodel_, nullptr);
  }
  void TearDown() override {
    ZQdeleteModel(&cmodel_);
    ListsTest::TearDown();
  }
  // Row 0: x + y <= 10 (the model's own row); row 1 (appended by the
  // relaxation): op(x) - y = 0.
  void load(int op, double lo, double hi) {
    for (ZQmodel *m : {model_, cmodel_}) {
      Lists l;
      l.nvars = 2, l.lb = {lo, -100}, l.ub = {hi, 100};
      l.objective().x(1);
      l.constraint('L').x(0).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
      l.constraint('E').x(0).op(op).x(1).op(EP_MINUS);
      ASSERT_EQ(l.load(m), 0);
    }
    global_rows_get(model_)->added_row_boundary = -1;
    rows0_ = cmodel_->instr->con.nrows, ncons0_ = cmodel_->ncons;
  }
  int pass(std::vector<double> tgc, std::vector<double> cut, int add_deg = 0) {
    tgc_ = tgc;
    return add_recur_tgcuts(cmodel_, model_, nullptr, tgc_.data(), cut.data(), add_deg);
  }
  int added() { return cmodel_->instr->con.nrows - rows0_; }
  // The value of added row k at (x, y).
  double value(int k, double x, double y) {
    return tarvo_test::row_value(cmodel_, rows0_ + k, {x, y});
  }
  ZQmodel *cmodel_ = nullptr;
  int rows0_ = 0, ncons0_ = 0;
  std::vector<double> tgc_;
};

TEST_F(CutPass, ExpGetsTheTangentAndTheInverseTangent) {
  load(EP_EXP, 0, 2);
  ASSERT_EQ(pass({1, 2}, {0, 0}), 0);
  ASSERT_EQ(added(), 2);
  EXPECT_EQ(cmodel_->ncons, ncons0_ + 2);  // in the linear data too
  const double e = std::exp(1.0);
  EXPECT_EQ(cmodel_->instr->con.type[rows0_], 'G');
  EXPECT_NEAR(value(0, 1, e), 0, 1e-12);            // y - e - e (x - 1)
  EXPECT_NEAR(value(0, 0, 0), 0, 1e-12);
  EXPECT_NEAR(value(1, std::log(2.0), 2), 0, 1e-12);  // touches at ln 2
  EXPECT_NEAR(value(1, 0, 0), -2 + 2 * std::log(2.0), 1e-12);
  for (double t = 0; t <= 2; t += 0.05)
    for (int k = 0; k < 2; ++k) EXPECT_GE(value(k, t, std::exp(t)), -1e-12) << t;
  EXPECT_EQ(tgc_, (std::vector<double>{1, 2}));  // the point is only read
}

TEST_F(CutPass, NoCutWhenTheGraphSideHoldsOrThePointDidNotMove) {
  struct Case {
    const char *name;
    std::vector<double> tgc, cut;
  };
  for (const Case &c : {Case{"above the graph", {1, 3}, {0, 0}}, Case{"unmoved", {1, 2}, {1, 0}}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(EP_EXP, 0, 2);
    ASSERT_EQ(pass(c.tgc, c.cut), 0);
    EXPECT_EQ(added(), 0);
  }
}

TEST_F(CutPass, ConcaveAndIntegerFamiliesHoldOnTheGraph) {
  struct Case {
    int op;
    double lo, hi, x, y;
    int deg;
  };
  for (const Case &c : {Case{EP_SQRT, 0.5, 9, 4, 3, 0}, Case{EP_LN, 1, 10, 3, 2, 1},
                        Case{EP_SQR, -2, 3, 1.5, 1, 1}}) {
    TearDown(), SetUp();
    load(c.op, c.lo, c.hi);
    ASSERT_EQ(pass({c.x, c.y}, {c.lo, 0}, c.deg), 0);
    EXPECT_GE(added(), 2) << c.op;
    for (double t = c.lo; t <= c.hi; t += (c.hi - c.lo) / 50) {
      const double f = c.op == EP_SQRT ? std::sqrt(t) : c.op == EP_LN ? std::log(t) : t * t;
      for (int k = 0; k < added(); ++k)
        EXPECT_TRUE(tarvo_test::row_holds(cmodel_, rows0_ + k, {t, f}, 1e-9)) << c.op << " " << t;
    }
  }
}

TEST_F(CutPass, UnknownOpcodeInAWalkedRowIsASyntaxError) {
  load(EP_EXP, 0, 2);
  Equation &con = model_->instr->con;
  con.code[con.start[1] + 2] = EP_SETS;
  std::vector<double> cut = {0, 0};
  EXPECT_EQ(pass({1, 2}, cut), ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_EQ(add_recur_tgcuts(nullptr, model_, nullptr, tgc_.data(), cut.data(), 0), 2033);
}

}  // namespace
