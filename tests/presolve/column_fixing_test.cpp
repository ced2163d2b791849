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
