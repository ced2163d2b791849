// Fixing and removing columns and deleting rows of the presolve working model.
#include <gtest/gtest.h>

#include "common/kernel_fixture.h"

namespace {

// Set-packing fixture: row 0: x0 + x1 + x2 <= 1 (class 3), row 1: x0 + 2 x3 >= 1.
KernelModel packing(bool third_binary = true) {
  KernelModel k(2, 4, {1, 1, 1, 0, 1, 0, 0, 2}, {0, 0, 0, 0}, {1, 1, 1, 5}, {1, 1}, {1, -1},
                {true, true, third_binary, false});
  k.rowclass[0] = 3;
  return k;
}

std::vector<double> replay(KernelModel &k, std::vector<double> x) {
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), nullptr, &status);
  EXPECT_EQ(status, 0);
  return x;
}

TEST(ColumnFixing, ContinuousColumnMovesIntoRhsAndObjective) {
  KernelModel k = packing();
  k.lb[3] = k.ub[3] = 2.5;
  k.cost[3] = 4;
  k.lp.obj_nterm = k.lp.obj_nmin = k.lp.obj_nmax = 1;
  ASSERT_EQ(remove_fixe_cont(&k.pd, k.stack(), 3, &k.ps), 1);
  EXPECT_EQ(k.colcnt[3], -1);
  EXPECT_DOUBLE_EQ(k.rhs[1], 1 - 2 * 2.5);
  EXPECT_DOUBLE_EQ(k.lp.objconst, 10);
  EXPECT_EQ(k.lp.obj_nterm, 0);
  EXPECT_EQ(k.row_nnz[1], 2);  // x0 and the slack
  EXPECT_EQ(k.ps.nvars, 3);
  EXPECT_EQ(k.ps.nnzA, 4);
  EXPECT_EQ(k.colflags[3] & COLF_TOUCHED, COLF_TOUCHED);
  EXPECT_EQ(k.stack()->istack[k.stack()->inuse - 1], 3);
  EXPECT_DOUBLE_EQ(replay(k, {0, 0, 0, 0})[3], 2.5);
}

TEST(ColumnFixing, IntegerColumnsWriteIntegerOrRealRecords) {
  KernelModel k(1, 2, {1, 1}, {3, 3e9}, {3, 3e9}, {10}, {1}, {true, true});
  k.ilb[1] = k.iub[1] = PRESOLVE_IINF_UP;  // beyond the integer range
  ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 0, "t"), 1);
  EXPECT_EQ(k.stack()->istack[k.stack()->inuse - 1], 4);
  ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 1, &k.ps, 0, "t"), 1);
  EXPECT_EQ(k.stack()->istack[k.stack()->inuse - 1], 3);
  EXPECT_EQ(k.ps.nint, 0);
  auto x = replay(k, {0, 0});
  EXPECT_DOUBLE_EQ(x[0], 3);
  EXPECT_DOUBLE_EQ(x[1], 3e9);
  // An already removed column: 1 and nothing changes.
  const int inuse = k.stack()->inuse;
  EXPECT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 1, "t"), 1);
  EXPECT_EQ(k.stack()->inuse, inuse);
  EXPECT_EQ(k.ps.nint, 0);
}

TEST(ColumnFixing, ConflictPropagationOnlyWithACost) {
  for (double cost : {0.0, 1.0}) {
    KernelModel k(1, 3, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}, {5}, {1}, {true, true, true});
    // Conflict x0 + x1 <= 1: literal 0 <-> literal 1.
    cgraph *g = cgraph_create(3, 1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(cgraph_add_edge(g, 0, 1, 0, 0), 1);
    k.pd.cg = g;
    k.cost[0] = cost;
    k.lb[0] = 1;
    k.ilb[0] = 1;
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 1, "t"), 1);
    EXPECT_EQ(k.colcnt[1] < 0, cost != 0) << cost;
    EXPECT_EQ(k.ub[1], cost != 0 ? 0.0 : 1.0);
    EXPECT_EQ(g->head[0], -1);  // vertex 0 left the graph
    EXPECT_EQ(g->head[1], -1);
    cgraph_destroy(&g);
  }
}

TEST(ColumnFixing, SetPackingRowFollowUp) {
  {
    KernelModel k = packing();
    k.lb[0] = 1;
    k.ilb[0] = 1;
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 1, "t"), 1);
    EXPECT_EQ(k.rowclass[0], 2);
    EXPECT_LT(k.colcnt[1], 0);
    EXPECT_LT(k.colcnt[2], 0);
    EXPECT_EQ(k.ub[1], 0);
    EXPECT_EQ(k.ps.nvars, 1);
    auto x = replay(k, {9, 9, 9, 9});
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(x[2], 0);
  }
  {
    KernelModel k = packing(false);  // a continuous column in the row
    k.lb[0] = 1;
    k.ilb[0] = 1;
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 1, "t"), 1);
    EXPECT_EQ(k.rowclass[0], 9);
    EXPECT_GE(k.colcnt[1], 0);
  }
  {
    KernelModel k = packing();  // without propagation the row is only marked
    k.lb[0] = 1;
    k.ilb[0] = 1;
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 0, "t"), 1);
    EXPECT_EQ(k.rowclass[0], 2);
    EXPECT_GE(k.colcnt[1], 0);
  }
}

// A fixing's propagation that meets a column already fixed against it
// records the conflict: the model has no point. Three binaries of cost 1
// (a free row holds them); literal j + 3 is the complement of x_j.
TEST(ColumnFixing, ConflictGraphWalkRecordsAColumnFixedAgainstIt) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> edges;
    int fixval;       // x0 is fixed at this value
    int pre, preval;  // a column fixed beforehand (still present), -1 none
    int propagate;
    int conflict;
    bool x2_zero;  // x2 ends removed at 0
  };
  const Case cases[] = {
      {"x0 + x1 <= 1, x1 fixed at 1", {{0, 1}}, 1, 1, 1, 1, 1, false},
      {"x0 + x1 <= 1, x1 fixed at 0", {{0, 1}}, 1, 1, 0, 1, 0, false},
      {"x0 <= x1, x1 fixed at 0", {{0, 1 + 3}}, 1, 1, 0, 1, 1, false},
      {"x0 + x1 >= 1, x0 at 0, x1 fixed at 0", {{0 + 3, 1 + 3}}, 0, 1, 0, 1, 1, false},
      {"x1 <= x0, x0 at 0, x1 fixed at 1", {{0 + 3, 1}}, 0, 1, 1, 1, 1, false},
      // x0 = 1 forces x1 = x2 = 0, and x1 = 0 forces x2 = 1.
      {"chain", {{0, 1}, {0, 2}, {1 + 3, 2 + 3}}, 1, -1, 0, 1, 1, false},
      // x0 = 1 forces x1 = 0, which forces x2 = 0: a point.
      {"chain with a point", {{0, 1}, {1 + 3, 2}}, 1, -1, 0, 1, 0, true},
      {"no propagation", {{0, 1}}, 1, 1, 1, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KernelModel k(1, 3, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {5}, {1}, {true, true, true});
    cgraph *g = cgraph_create(3, 4);
    ASSERT_NE(g, nullptr);
    for (auto [a, b] : c.edges) ASSERT_EQ(cgraph_add_edge(g, a, b, 0, 0), 1);
    k.pd.cg = g;
    k.cost = {1, 1, 1};
    if (c.pre >= 0) k.lb[c.pre] = k.ub[c.pre] = k.ilb[c.pre] = k.iub[c.pre] = c.preval;
    k.lb[0] = k.ub[0] = k.ilb[0] = k.iub[0] = c.fixval;
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, c.propagate, "t"), 1);
    EXPECT_EQ(k.pd.fixconflict, c.conflict);
    if (c.x2_zero) {
      EXPECT_LT(k.colcnt[2], 0);
      EXPECT_EQ(k.ub[2], 0.0);
    }
    cgraph_destroy(&g);
  }
}

// The same for the set-packing row a fixing consumes: x0 + x1 + x2 <= 1
// (class 3), or -x0 - x1 - x2 >= -1 (class 15), beside x0 + 2 x3 >= 1.
TEST(ColumnFixing, ConsumedSetPackingRowRecordsAColumnFixedAgainstIt) {
  struct Case {
    const char *what;
    double sign;
    int pre, preval;  // a column fixed beforehand (still present), -1 none
    bool chain;       // x1 = 0 forces x2 = 1 through the graph
    int conflict;
  };
  const Case cases[] = {
      {"x1 fixed at 1", 1, 1, 1, false, 1},
      {"x1 fixed at 1, negated row", -1, 1, 1, false, 1},
      {"x1 fixed at 0", 1, 1, 0, false, 0},
      {"x1 fixed at 0, negated row", -1, 1, 0, false, 0},
      // Forcing x1 to 0 takes x2 to 1 and removes it before the row's
      // loop comes to it.
      {"a fixing the forced column sets off", 1, -1, 0, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const double s = c.sign;
    KernelModel k(2, 4, {s, s, s, 0, 1, 0, 0, 2}, {0, 0, 0, 0}, {1, 1, 1, 5}, {s, 1},
                  {s > 0 ? 1 : -1, -1}, {true, true, true, false});
    k.rowclass[0] = s > 0 ? RCLS_SETPACK : RCLS_SETPACK_R;
    cgraph *g = cgraph_create(4, 4);
    ASSERT_NE(g, nullptr);
    if (c.chain) {
      ASSERT_EQ(cgraph_add_edge(g, 1 + 4, 2 + 4, 0, 0), 1);
    }
    k.pd.cg = g;
    k.cost = {0, 1, 1, 0};
    if (c.pre >= 0) k.lb[c.pre] = k.ub[c.pre] = k.ilb[c.pre] = k.iub[c.pre] = c.preval;
    k.lb[0] = k.ilb[0] = 1;
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 1, "t"), 1);
    EXPECT_EQ(k.pd.fixconflict, c.conflict);
    EXPECT_EQ(k.rowclass[0], RCLS_KNAPSACK);
    if (!c.conflict) {
      EXPECT_LT(k.colcnt[2], 0);
      EXPECT_EQ(k.ub[2], 0.0);
    }
    cgraph_destroy(&g);
  }
}

// A column whose fixing is under way counts at its value in a row a fixing
// it set off consumes: its rows do not hold it yet. x1 at 1 forces x0 to 1
// through the graph (x1 <= x0), and x0 consumes x0 - x1 <= 0, which x1 = 1
// still meets.
TEST(ColumnFixing, ColumnUnderFixingCountsAtItsValue) {
  KernelModel k(1, 2, {1, -1}, {0, 0}, {1, 1}, {0}, {1}, {true, true});
  k.rowclass[0] = RCLS_SETPACK;
  cgraph *g = cgraph_create(2, 2);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(cgraph_add_edge(g, 1, 0 + 2, 0, 0), 1);
  k.pd.cg = g;
  k.cost = {1, 1};
  k.lb[1] = k.ilb[1] = 1;
  ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 1, &k.ps, 1, "t"), 1);
  EXPECT_EQ(k.pd.fixconflict, 0);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_EQ(k.lb[0], 1.0);
  EXPECT_EQ(k.rowclass[0], RCLS_KNAPSACK);
  auto x = replay(k, {9, 9});
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 1);
  cgraph_destroy(&g);
}

TEST(ColumnFixing, DeletingARowUpdatesCountsAndColumnClasses) {
  // Row 0: x0 + x1 <= 4, row 1: x1 - x2 >= 0, row 2: x1 + x2 <= 3.
  KernelModel k(3, 3, {1, 1, 0, 0, 1, -1, 0, 1, 1}, {0, 0, 0}, {5, 5, 5}, {4, 0, 3}, {1, -1, 1});
  k.colclass[2] = 2;  // keeps its class
  ASSERT_EQ(delete_row(1, &k.pd, &k.ps, 0, 0, nullptr, nullptr, nullptr, 0, "t"), 0);
  EXPECT_EQ(k.rowclass[1], RCLS_REMOVED);
  EXPECT_TRUE(k.rowflags[1] & ROWF_REMOVED);
  EXPECT_EQ(k.ps.ncons, 2);
  EXPECT_EQ(k.ps.nnzA, 4);
  EXPECT_EQ(k.colcnt[1], 2);
  EXPECT_EQ(k.colcnt[2], 1);
  EXPECT_EQ(k.colclass[1], 3);  // only positive entries in <= rows remain
  EXPECT_EQ(k.colclass[2], 2);

  // With the check flag, a new singleton column is offered to the singleton
  // reduction (which keeps it here: its cost pushes it up against the row):
  // the status is passed on.
  k.cost[1] = -1;
  std::vector<int> list(3);
  int len = 0;
  EXPECT_EQ(delete_row(2, &k.pd, &k.ps, 1, 0, nullptr, &len, list.data(), 0, "t"), 0);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(k.colcnt[1], 1);
}

TEST(ColumnFixing, RowCountsStayConsistent) {
  KernelModel k = packing();
  EXPECT_EQ(check_arow_nnz(&k.pd, "fresh"), 0);
  k.lb[3] = k.ub[3] = 1;
  ASSERT_EQ(remove_fixe_cont(&k.pd, k.stack(), 3, &k.ps), 1);
  ASSERT_EQ(delete_row(0, &k.pd, &k.ps, 0, 0, nullptr, nullptr, nullptr, 0, "t"), 0);
  EXPECT_EQ(check_arow_nnz(&k.pd, "after fixing"), 0);
  --k.row_nnz[1];  // a miscount is reported
  EXPECT_EQ(check_arow_nnz(&k.pd, "broken"), 1);
}

TEST(ColumnFixing, SmallHelpers) {
  KernelModel k = packing();
  k.rowflags[0] |= ROWF_REMOVED;
  EXPECT_DOUBLE_EQ(get_acol_aijmin(&k.pd, 3), 2.0);
  EXPECT_DOUBLE_EQ(get_acol_aijmin(&k.pd, 1), 1.0);  // no present row
  mip_mark_rows_j(&k.pd, 0);
  EXPECT_EQ(k.rowmark[0] & ROWM_REEXAMINE, ROWM_REEXAMINE);
  EXPECT_EQ(k.rowmark[1] & ROWM_REEXAMINE, ROWM_REEXAMINE);
  EXPECT_EQ(mip_local_bound_tig(), 0);
}

TEST(ColumnFixing, EliminationAndBinaryInversionRecords) {
  // x2 eliminated through row 0 (x0 + x1 + x2 = 1) folds its cost into x0, x1.
  KernelModel k = packing();
  k.cost[2] = 3;
  ASSERT_EQ(store_elimination_row(&k.pd, k.stack(), &k.lp, k.lb.data(), k.ub.data(), k.cost.data(),
                                  1.0, k.rhs.data(), k.colcnt.data(), 1, 0, 2, &k.ps, 0),
            1);
  EXPECT_DOUBLE_EQ(k.cost[0], -3);
  EXPECT_EQ(k.colcnt[0], 1);
  EXPECT_EQ(k.ps.nnzA, 3);
  ASSERT_EQ(store_invbin_poststack(&k.pd, k.stack(), ~3, 1), 1);
  auto x = replay(k, {0.0, 0.0, 9, 9});
  EXPECT_DOUBLE_EQ(x[3], 0.0);  // x3 = x1
  EXPECT_DOUBLE_EQ(x[2], 1.0);
  EXPECT_EQ(k.colflags[2] & COLF_TOUCHED, COLF_TOUCHED);
}

}  // namespace
