// Structure marks of the root set-up, read from the search record after the
// root (a branch limit of 0 ends the search there): GUB numbering with the
// widest GUB row per binary and the disjointness flag, column-class counts,
// implied-integer columns with their rounded bounds, the integer-slack rows,
// and the node objective step, which must respect the objective of the
// columns the node fixes.
#include <cmath>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata.h"
#include "mip/mip_state.h"
#include "tarvo/structured.h"

namespace tarvo_test {
namespace {

class RootMarks : public BnbTest {
 protected:
  // Loads the record and runs the search up to the root set-up.
  void root(bnbdata &b) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);  // no probing at the root
    plain();
    // no enumeration before the tree
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    // The root must stay fractional.
    load_to_root(b);
  }
  // x0 + x1 <= 1e6 y over continuous x0, x1 and a binary switch y, with a
  // demand row that keeps y fractional at the root; searched as a tree.
  void load_bigm_switch() {
    DenseMip d =
        make_dense_mip(3, 0, 1e6, {{{1, 1, -1e6}, 'L', 0}, {{1, 1, 0}, 'G', 10.5}}, {1, 2, 100});
    d.ub[2] = 1;
    load(d);
    ASSERT_EQ(ZQloadVarType(model_, "CCB"), 0);
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  }
};

TEST_F(RootMarks, GubRowsAreNumberedAndEachBinaryNamesItsWidestGubRow) {
  // Rows 0 (4 members) and 2 (7 members) are set-packing rows sharing x0;
  // row 1 is a knapsack, row 3 a cover; the costs keep the root fractional.
  std::vector<DenseRow> rows = {
      {{1, 1, 1, 1, 0, 0, 0, 0, 0}, 'L', 1},
      {{3, 5, 4, 2, 6, 3, 2, 4, 5}, 'L', 11.5},
      {{1, 0, 0, 0, 1, 1, 1, 1, 1}, 'L', 1},
      {{0, 0, 0, 1, 0, 1, 1, 0, 0}, 'G', 1.5},
  };
  load(make_dense_mip(9, 0, 1, rows, {-5, -4, -6, -3, -7, -2, -5, -4, -6}));
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  ASSERT_NE(b.colrow_work, nullptr);
  EXPECT_EQ(b.n_gub, 2);
  EXPECT_EQ(b.row_work[0], 1);
  EXPECT_EQ(b.row_work[1], 0);
  EXPECT_EQ(b.row_work[2], 2);
  EXPECT_EQ(b.gub_rows[0], 0);
  EXPECT_EQ(b.gub_rows[1], 2);
  EXPECT_EQ(b.colrow_work[0], 3);  // the row of 6 members, positive orientation
  EXPECT_EQ(b.colrow_work[1], 1);
  EXPECT_EQ(b.colrow_work[4], 3);
  EXPECT_EQ(b.gub_disjoint, 0);    // x0 lies in both
  // The solve leaves the column classes off for now; the classifier itself
  // still fills its counts.
  ASSERT_EQ(bnb_classify_columns(&b), 0);
  int classified = 0;
  for (int g = 0; g < 10; ++g) classified += b.col_class_count[g];
  EXPECT_GT(classified, 0);
  EXPECT_EQ(b.int_cost_max, 7);
  EXPECT_EQ(b.int_cost_min, 2);
  EXPECT_EQ(b.pure_int, 1);
  // Set-packing rows and the integral knapsack have integral slacks.
  EXPECT_EQ(b.ip.intmap[9 + 0], 0);
  EXPECT_EQ(b.ip.intmap[9 + 2], 2);
  bnb_unload(&b);
}

TEST_F(RootMarks, ImpliedIntegerColumnGetsIntegralBounds) {
  // x3 = y0 + 2 y1 + y2 is integral at every integer point; its bounds
  // [0.3, 7.9999999] round to [1, 8] in the record, and the model gets its
  // bounds back when the search ends.
  std::vector<DenseRow> rows = {
      {{1, 2, 1, -1}, 'E', 0},
      {{2, 3, 4, 0}, 'L', 6.5},
  };
  DenseMip d = make_dense_mip(4, 0, 3, rows, {-1, -1, -1, 0.5});
  d.lb[3] = 0.3, d.ub[3] = 7.9999999;
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  const int j = 3;
  const char c = 'C';
  ASSERT_EQ(ZQmodifyVariableType(model_, 1, &j, &c), 0);
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  ASSERT_EQ(bnb_mark_implied_ints(&b), 0);  // a second pass finds the same marks
  EXPECT_TRUE(b.lp.colflags[3] & COLF_IMPLINT);
  EXPECT_EQ(b.lb[3], 1.0);
  EXPECT_EQ(b.ub[3], 8.0);
  EXPECT_EQ(b.ip.int_only_obj, 1);  // the costed continuous column is implied integer
  bnb_unload(&b);
  EXPECT_EQ(model_->lb[3], 0.3);
  EXPECT_EQ(model_->ub[3], 7.9999999);
}

TEST_F(RootMarks, ImpliedColumnKeepsItsPlaceInTheAllIntegerRowArguments) {
  // c + 2 y + 3 z = 4 with c continuous: c is implied integer and the row
  // joins the all-integer rows. The divisibility argument must not read c
  // as fixed at its lower bound (that made z even and lost z = 1, c = 1).
  std::vector<DenseRow> rows = {{{2, 3, 1}, 'E', 4}};
  DenseMip d = make_dense_mip(3, 0, 10, rows, {0, -1, 0});
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  const int j = 2;
  const char c = 'C';
  ASSERT_EQ(ZQmodifyVariableType(model_, 1, &j, &c), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  const bnb_run r = run();
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, -1.0, 1e-9);
  ASSERT_EQ(r.x.size(), 3u);
  EXPECT_NEAR(r.x[1], 1.0, 1e-9);
  EXPECT_NEAR(r.x[2], 1.0, 1e-9);
}

TEST_F(RootMarks, ZeroPointRowsAndGubLeadersGetTheirLevels) {
  // Row 0 is a set-packing row whose only costed candidate x0 leads x1 and
  // x2 (their costs pull the other way): x0's level is |-2| + |-3|. Row 1
  // holds with every column at 0, row 2 does not.
  std::vector<DenseRow> rows = {
      {{1, 1, 1, 0, 0}, 'L', 1},
      {{0, 0, 0, 2, 3}, 'L', 4},
      {{0, 0, 0, 2, 3}, 'G', 1},
  };
  load(make_dense_mip(5, 0, 1, rows, {5, -2, -3, -1, -1}));
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  constexpr int kZeroPoint = 0x400000;
  EXPECT_TRUE(b.lp.rowflags[1] & kZeroPoint);
  EXPECT_FALSE(b.lp.rowflags[2] & kZeroPoint);
  struct level_el {
    double level;
    int column;
  };
  ASSERT_EQ(b.n_level_cols, 1);
  const auto *list = static_cast<const level_el *>(b.level_cols);
  EXPECT_EQ(list[0].column, 0);
  EXPECT_EQ(list[0].level, 5.0);
  EXPECT_EQ(b.level_rank[0], 2);
  EXPECT_EQ(b.level_rank[1], 0);
  // With every costed member a follower, the zero-cost member leads.
  b.model->cost[0] = 0;
  find_level_round_vars(&b);
  ASSERT_EQ(b.n_level_cols, 1);
  list = static_cast<const level_el *>(b.level_cols);
  EXPECT_EQ(list[0].column, 0);
  EXPECT_EQ(list[0].level, 5.0);
  b.model->cost[0] = 5;
  // Without an objective array the rows still get their zero-point flags
  // (and no leader is ranked).
  b.lp.rowflags[1] &= ~kZeroPoint;
  double *cost = b.model->cost;
  b.model->cost = nullptr;
  find_level_round_vars(&b);
  b.model->cost = cost;
  EXPECT_TRUE(b.lp.rowflags[1] & kZeroPoint);
  EXPECT_EQ(b.n_level_cols, 0);
  bnb_unload(&b);
}

TEST_F(RootMarks, MixedRowWithAColumnFreeWithoutBoundIsSemiFree) {
  // Row 0: x0 + y1 + y2 <= 0.5 with x0 continuous of class 3 (free to go
  // down); row 1: the equality GUB y1 + y2 + y3 = 1, which y1 and y2 share.
  // With no lower bound on x0, lowering it meets row 0 whatever the binaries
  // do: the row is semi-free; with x0 >= 0 it is not (y1 alone breaks it).
  for (const double l0 : {-1e30, 0.0}) {
    SCOPED_TRACE(l0);
    DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 0.5}, {{0, 1, 1, 1}, 'E', 1}});
    d.lb[0] = l0, d.ub[0] = 10;
    load(d);
    ASSERT_EQ(ZQloadVarType(model_, "CBBB"), 0);
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(load_record(b));
    lpdata &lp = b.lp;
    ASSERT_NE(b.colrow_work, nullptr);
    lp.rowclass[0] = 9, lp.rowclass[1] = 3;
    lp.rowflags[0] &= ~ROWF_SEMIFREE, lp.rowflags[1] &= ~ROWF_SEMIFREE;
    lp.colclass[0] = 3;
    for (int j = 1; j < 4; ++j) b.colrow_work[j] = 2;  // members of the GUB of row 1
    test_if_round_except_eq_gub(&b);
    EXPECT_EQ((lp.rowflags[0] & ROWF_SEMIFREE) != 0, l0 < 0);
    bnb_unload(&b);
    TearDown();
    SetUp();
  }
}

TEST_F(RootMarks, InequalityRowsTakeTheirSlackBoundsWithoutTreeTightening) {
  // With the tree tightening and the cut rounds off, the set-up itself
  // bounds the slack of each inequality row by its activity range: 1 for
  // the set-packing row, 11.5 for the knapsack, 1.5 for the cover; the
  // equality keeps 0.
  std::vector<DenseRow> rows = {
      {{1, 1, 1, 1, 0, 0, 0, 0, 0}, 'L', 1},
      {{3, 5, 4, 2, 6, 3, 2, 4, 5}, 'L', 11.5},
      {{0, 0, 0, 1, 0, 1, 1, 0, 0}, 'G', 1.5},
      {{0, 0, 0, 0, 1, 1, 1, 1, 1}, 'E', 2},
  };
  load(make_dense_mip(9, 0, 1, rows, {-5, -4, -6, -3, -7, -2, -5, -4, -6}));
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  ASSERT_NE(b.row_slack_ub, nullptr);
  EXPECT_EQ(b.row_slack_ub[0], 1.0);
  EXPECT_EQ(b.row_slack_ub[1], 11.5);
  EXPECT_EQ(b.row_slack_ub[2], 1.5);
  EXPECT_EQ(b.row_slack_ub[3], 0.0);
  bnb_unload(&b);
}

TEST_F(RootMarks, BinaryThatDwarfsItsContinuousColumnsIsBigM) {
  // x0 + x1 <= 1e6 y: the switch's coefficient dwarfs the continuous ones
  // by more than the big-M ratio, here lowered to 1e5 (the first big-M
  // test); the demand row keeps y fractional at the root. With the ratio
  // at 1e7 y is no big-M column.
  ASSERT_NO_FATAL_FAILURE(load_bigm_switch());
  for (const double ratio : {1e5, 1e7}) {
    SCOPED_TRACE(ratio);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_BIGM_FOR_INTTOL, ratio);
    int flags = 0;
    const bnb_run r = run(0, false, nullptr, [&](bnbdata &b) { flags = b.lp.colflags[2]; });
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(r.obj, 110.5, 1e-6);
    EXPECT_EQ((flags & COLF_BIGM) != 0, ratio < 1e6);
    EXPECT_EQ(model_->mip->rs_mip_bigm_cols[0], ratio < 1e6 ? 1 : 0);
  }
}

TEST_F(RootMarks, RowStatisticsReportThisSolvesBigMCount) {
  // The same switch, solved once with the ratio at 1e5: the statistics
  // print the big-M column found by this solve (before, the report came
  // first and printed the block's count of an earlier solve, here none).
  ASSERT_NO_FATAL_FAILURE(load_bigm_switch());
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_BIGM_FOR_INTTOL, 1e5);
  const bnb_run r = run(3, true);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(r.log.find("\nVariables stat:\n bigM vars             :1\n"), std::string::npos)
      << r.log;
}

TEST_F(RootMarks, DecompositionWorkerHandsItsMasterTheLinkAndBigMCounts) {
  // The switch solved as the worker of a master model: the master's block
  // takes the worker's semi-continuous link count and its first big-M
  // count (1 with the ratio at 1e5); its row statistics stay its own.
  ASSERT_NO_FATAL_FAILURE(load_bigm_switch());
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_BIGM_FOR_INTTOL, 1e5);
  int rc = 0;
  ZQmodel *master = ZQcreateModel(env_, &rc);
  ASSERT_NE(master, nullptr);
  master->mip->rs_mip_sc_links = -7;
  master->mip->rs_mip_bigm_cols[0] = -7, master->mip->rs_mip_bigm_cols[1] = -7;
  model_->master_model = master;
  const bnb_run r = run();
  model_->master_model = nullptr;
  ASSERT_EQ(r.rc, 0);
  EXPECT_NEAR(r.obj, 110.5, 1e-6);
  EXPECT_EQ(model_->mip->rs_mip_bigm_cols[0], 1);
  EXPECT_EQ(master->mip->rs_mip_sc_links, model_->mip->rs_mip_sc_links);
  EXPECT_EQ(master->mip->rs_mip_bigm_cols[0], 1);
  EXPECT_EQ(master->mip->rs_mip_bigm_cols[1], -7);  // only the first count is handed over
  EXPECT_EQ(master->mip->rs_mip_row_classes[0], 0);
  ZQdeleteModel(&master);
}

TEST_F(RootMarks, ExactIntegerModelTakesTheZeroIntegerToleranceWhenAsked) {
  // An all-integer model with integral rows: with the switch on, the search
  // and the model take the integer tolerance 1e-9; without it they keep
  // their own.
  std::vector<DenseRow> rows = {{{3, 5, 4, 2}, 'L', 7}, {{1, 1, 1, 0}, 'G', 1}};
  for (const int on : {0, 1}) {
    SCOPED_TRACE(on);
    if (on) TearDown(), SetUp();
    load(make_dense_mip(4, 0, 1, rows, {-5, -4, -6, -3}));
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USE_INT_ZERO_TOL, on);
    double before = 0, after = 0, in_search = 0;
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &before);
    ASSERT_GT(before, 1e-9);
    bool lists = false;
    const bnb_run r = run(0, false, nullptr, [&](bnbdata &b) {
      in_search = b.inttol;
      lists = b.cpinfo != nullptr;
    });
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(r.obj, -11, 1e-9);
    EXPECT_TRUE(lists);  // the root set-up ran
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &after);
    EXPECT_EQ(in_search, on ? 1e-9 : before);
    EXPECT_EQ(after, on ? 1e-9 : before);
  }
}

TEST_F(RootMarks, NodeObjectiveStepFollowsTheFixedColumnsPart) {
  // Free costs 2 and 4 step by 2; a column of cost 3 fixed at 1 shifts the
  // node's values off the even grid, so the step must come down to 1.
  // (x3 keeps the row from holding every column, which would let the
  // root's objective knapsack find the incumbent first.)
  std::vector<DenseRow> rows = {{{1, 1, 1, 0}, 'G', 1.5}};
  load(make_dense_mip(4, 0, 1, rows, {2, 4, 3, 0}));
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  b.obj_unit = 1, b.obj_step_cut = 0.999, b.ip.int_only_obj = 1;
  double step = 0;
  const int k = b.ip.intmap[2];
  b.ip.ilb[k] = b.ip.iub[k] = 0;  // fixed at 0: no shift
  bnb_find_local_obj_step(&b, &step);
  EXPECT_EQ(step, 2);
  b.ip.ilb[k] = b.ip.iub[k] = 1;
  bnb_find_local_obj_step(&b, &step);
  EXPECT_EQ(step, 1);
  const int k0 = b.ip.intmap[0];  // with x0 fixed at 1 too the shift is 5: step 1 still
  b.ip.ilb[k0] = b.ip.iub[k0] = 1;
  bnb_find_local_obj_step(&b, &step);
  EXPECT_EQ(step, 1);
  bnb_unload(&b);
}

TEST_F(RootMarks, UserPrioritiesReachTheSearchAndDerivedOnesLiftBinaries) {
  // Three binaries and a general integer of range 100 in one knapsack.
  std::vector<DenseRow> rows = {{{3, 5, 4, 2}, 'L', 60.5}, {{1, 1, 1, 0}, 'G', 1.5}};
  load(make_dense_mip(4, 0, 1, rows, {-5, -4, -6, -1}));
  int g = 3;
  double hundred = 100;
  ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &g, &hundred), 0);
  {
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(root(b));
    EXPECT_EQ(b.prio, nullptr);  // no user priorities: none
    // The derivation puts the binaries above the general integer, which
    // dominates the range (100 > 5 x 3).
    std::vector<int> P(4, 0);
    bnb_derive_branch_priorities(&b, P.data());
    for (int j = 0; j < 3; ++j) EXPECT_GT(P[j], P[3]) << "column " << j;
    bnb_unload(&b);
  }
  const int pr[] = {0, 5, 1, 2};
  ASSERT_EQ(ZQloadVarPriorities(model_, pr), 0);
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(root(b));
  ASSERT_NE(b.prio, nullptr);
  EXPECT_EQ(b.prio_owned, 2);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(b.prio[j], pr[j]) << "column " << j;
  bnb_unload(&b);
  EXPECT_EQ(b.prio, nullptr);
}

}  // namespace
}  // namespace tarvo_test
