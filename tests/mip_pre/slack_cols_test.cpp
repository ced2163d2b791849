// Slack columns of the MIP presolve on a small working record with extra
// column room: which rows get a slack, and when a slack comes out again and
// what inequality its row returns to.
#include <gtest/gtest.h>

#include "common/kernel_fixture.h"
#include "mip/presolve/mip_slack_cols.h"

namespace {

// One row over two columns (x0 continuous, x1 integer) with room for
// `room` slack columns.
struct SlackModel {
  KernelModel k;
  SlackModel(double lo, double hi, int sense, double rhs, int room)
      : k(1, 2 + room, row(room), bounds(lo, room, 0.0), bounds(hi, room, 1e30), {rhs}, {sense},
          integer(room), 4) {
    k.lp.n = 2, k.lp.acol->nvec = 2, k.lp.ecap = room;
    k.ps.nvars = 2;
    for (int j = 2; j < 2 + room; ++j) k.colcnt[j] = -1;
    k.setup_row(0);
  }
  static std::vector<double> row(int room) {
    std::vector<double> a{1, 1};
    a.resize(2 + room, 0.0);
    return a;
  }
  static std::vector<double> bounds(double v, int room, double extra) {
    std::vector<double> b{v, v};
    b.resize(2 + room, extra);
    return b;
  }
  static std::vector<bool> integer(int room) {
    std::vector<bool> t{false, true};
    t.resize(2 + room, false);
    return t;
  }
  predata *pd() { return &k.pd; }
  presize *ps() { return &k.ps; }
};

TEST(SlackColumns, InequalityRowsGetASlackAndBecomeEqualities) {
  for (int sense : {LPD_ROW_LE, LPD_ROW_GE}) {
    SCOPED_TRACE(sense);
    SlackModel s(0, 10, sense, 4, 1);
    ASSERT_EQ(make_slacks_into_vars(s.pd(), s.ps(), 1), 1);
    EXPECT_EQ(s.k.lp.n, 3);
    EXPECT_EQ(s.k.ps.nvars, 3);
    EXPECT_EQ(s.k.lp.rowtype[0], LPD_ROW_EQ);
    EXPECT_EQ(s.k.colcnt[2], 1);
    EXPECT_EQ(s.k.lb[2], 0.0);
    EXPECT_EQ(s.k.ub[2], 1e30);
    const lmat *a = s.k.lp.acol;
    ASSERT_EQ(a->starts[3] - a->starts[2], 1);
    EXPECT_EQ(a->indices[a->starts[2]], 0);
    EXPECT_EQ(a->values[a->starts[2]], sense == LPD_ROW_LE ? 1.0 : -1.0);
  }
}

TEST(SlackColumns, NoRoomNoSlack) {
  SlackModel s(0, 10, LPD_ROW_LE, 4, 0);
  EXPECT_EQ(make_slacks_into_vars(s.pd(), s.ps(), 1), 0);
  EXPECT_EQ(s.k.lp.n, 2);
  EXPECT_EQ(s.k.lp.rowtype[0], LPD_ROW_LE);
}

// x0 + x1 + s = 4 after the slack went in; what remove_slacks_vars does
// for the slack's bounds and the other columns' range.
TEST(SlackColumns, RemovalRestoresTheInequalityTheBoundsLeave) {
  struct Case {
    const char *what;
    double hi;        // upper bound of x0 and x1
    double slack_ub;  // upper bound of the slack after the round
    bool touched, costed;
    int removed;
    int sense;   // row sense afterwards
    double rhs;  // right-hand side afterwards
  } cases[] = {
      // s in [2, 4] by the row: its lower bound 0 is implied, the upper is
      // infinite. The row goes back to x0 + x1 <= 4, never stays x0 + x1 = 4.
      {"lower implied, upper infinite", 1, 1e30, false, false, 1, LPD_ROW_LE, 4},
      // s <= 3 is not implied: the row keeps it as x0 + x1 >= 1.
      {"lower implied, upper finite", 1, 3, false, false, 1, LPD_ROW_GE, 1},
      // s in [-16, 4]: neither bound implied, the slack stays.
      {"nothing implied", 10, 1e30, false, false, 0, LPD_ROW_EQ, 4},
      {"touched by a record", 1, 1e30, true, false, 0, LPD_ROW_EQ, 4},
      {"with a cost", 1, 1e30, false, true, 0, LPD_ROW_EQ, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SlackModel s(0, c.hi, LPD_ROW_LE, 4, 1);
    ASSERT_EQ(make_slacks_into_vars(s.pd(), s.ps(), 1), 1);
    s.k.ub[2] = c.slack_ub;
    if (c.touched) s.k.colflags[2] |= COLF_TOUCHED;
    if (c.costed) s.k.cost[2] = 1.0;
    s.k.setup_row(0);
    EXPECT_EQ(remove_slacks_vars(s.pd(), s.ps(), 2), c.removed);
    EXPECT_EQ(s.k.lp.rowtype[0], c.sense);
    EXPECT_EQ(s.k.rhs[0], c.rhs);
    EXPECT_EQ(s.k.colcnt[2], c.removed ? -1 : 1);
    EXPECT_EQ(s.k.ps.nvars, c.removed ? 2 : 3);
  }
}

}  // namespace

namespace {

// Permanent slacks: x1 integer on [0, 10] with cost -1 (it wants to rise),
// held back only by x0 + x1 <= 4 with x0 continuous and unbounded below.
struct PermCase {
  const char *what;
  double x1_cost, x0_lo, x0_coef;
  int rowclass;
  bool slack;
};

TEST(SlackColumns, PermanentSlackForTheOneRowHoldingBackACostedInteger) {
  const PermCase cases[] = {
      {"held back by a mixed row", -1, -1e30, 1, 9, true},
      {"its cost pulls it down, away from the row", 1, -1e30, 1, 9, false},
      {"the row's minimum is finite", -1, 0, 1, 9, false},
      {"coefficients spread over 1e6", -1, -1e30, 1e-7, 9, false},
      {"a row class without slacks", -1, -1e30, 1, 17, false},
  };
  for (const PermCase &c : cases) {
    SCOPED_TRACE(c.what);
    SlackModel s(0, 10, LPD_ROW_LE, 4, 1);
    std::vector<int> intlist{1};
    s.k.ip.intlist = intlist.data();
    s.k.ip.nint = 1;
    s.k.cost[1] = c.x1_cost;
    s.k.lb[0] = c.x0_lo;
    s.k.lp.acol->values[0] = c.x0_coef;
    s.k.lp.arow->values[0] = c.x0_coef;
    s.k.rowclass[0] = static_cast<char>(c.rowclass);
    s.k.setup_row(0);
    std::vector<int> mark(1);
    EXPECT_EQ(make_slacks_into_perm_vars(s.pd(), s.ps(), mark.data()), c.slack ? 1 : 0);
    EXPECT_EQ(s.k.lp.rowtype[0], c.slack ? LPD_ROW_EQ : LPD_ROW_LE);
    EXPECT_EQ(s.k.lp.n, c.slack ? 3 : 2);
  }
}

}  // namespace
