// Cuts of SIN, COS and TAN in the cut pass: the stretch rules give one
// tangent of the right side on one curvature stretch, a tangent on a rising
// quarter of a mixed interval, none across a pole of TAN; and over a table
// of intervals and points on both sides of the graph every cut holds on the
// graph over the whole interval.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "global/cuts/cut_pass.h"
#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class TrigCuts : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    int rc = 0;
    cmodel_ = ZQcreateModel(env_, &rc);
  }
  void TearDown() override {
    ZQdeleteModel(&cmodel_);
    ListsTest::TearDown();
  }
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
    rows0_ = cmodel_->instr->con.nrows;
  }
  int pass(double x, double y, double from) {
    std::vector<double> tgc = {x, y}, cut = {from, 0};
    return add_recur_tgcuts(cmodel_, model_, nullptr, tgc.data(), cut.data(), 0);
  }
  int added() { return cmodel_->instr->con.nrows - rows0_; }
  char type(int k) { return cmodel_->instr->con.type[rows0_ + k]; }
  ZQmodel *cmodel_ = nullptr;
  int rows0_ = 0;
};

double fn(int op, double t) { return op == EP_SIN ? std::sin(t) : op == EP_COS ? std::cos(t) : std::tan(t); }

TEST_F(TrigCuts, StretchRulesPickTheSide) {
  struct Case {
    const char *name;
    int op;
    double lo, hi, x, y;
    int rows;
    char type;
  };
  const Case cases[] = {
      {"sin concave stretch", EP_SIN, 0.5, 2.5, 1, 2, 1, 'L'},
      {"sin convex stretch", EP_SIN, 3.5, 6, 4.5, -2, 1, 'G'},
      {"sin rising quarter of a mixed interval", EP_SIN, 0.2, 4, 0.5, 1, 1, 'L'},
      {"sin point on no quarter", EP_SIN, 1, 4, 2, 1, 0, ' '},
      {"tan convex branch", EP_TAN, 0.1, 1.2, 0.6, -1, 1, 'G'},
      {"tan concave branch", EP_TAN, -1.2, -0.1, -0.6, 1, 1, 'L'},
      {"tan across zero", EP_TAN, -0.5, 0.5, 0.2, 1, 0, ' '},
      {"tan across a pole", EP_TAN, 1, 2, 1.2, -5, 0, ' '},
      {"cos concave stretch", EP_COS, 0.1, 1.4, 1, 2, 1, 'L'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(c.op, c.lo, c.hi);
    ASSERT_EQ(pass(c.x, c.y, c.lo), 0);
    ASSERT_EQ(added(), c.rows);
    if (c.rows) {
      EXPECT_EQ(type(0), c.type);
    }
  }
}

TEST_F(TrigCuts, EveryCutHoldsOnTheGraphOverTheInterval) {
  std::mt19937 gen(31);
  int made = 0;
  for (int op : {EP_SIN, EP_COS, EP_TAN}) {
    for (int trial = 0; trial < 60; ++trial) {
      std::uniform_real_distribution<double> start(-8, 8), width(0.2, op == EP_TAN ? 1.4 : 7);
      const double lo = start(gen), hi = lo + width(gen);
      std::uniform_real_distribution<double> in(lo, hi);
      const double x = in(gen);
      for (double dy : {-1.5, 1.5}) {
        TearDown(), SetUp();
        load(op, lo, hi);
        ASSERT_EQ(pass(x, fn(op, x) + dy, lo), 0);
        made += added();
        for (int k = 0; k < added(); ++k)
          for (int j = 0; j <= 200; ++j) {
            const double t = lo + (hi - lo) * j / 200;
            const double f = fn(op, t);
            if (std::fabs(f) > 1e6) continue;  // at a pole
            ASSERT_TRUE(tarvo_test::row_holds(cmodel_, rows0_ + k, {t, f}, 1e-9))
                << op << " [" << lo << ", " << hi << "] at " << x << " row " << k << " t " << t;
          }
      }
    }
  }
  EXPECT_GT(made, 40);  // the table does make cuts
}

}  // namespace
