// Relaxed child models and the rows of their sets: what each mode makes of
// a parent, the time charged to the parent, the one-row child of a pending
// bound problem, and the rows special ordered, cardinality, semicontinuous
// and all-different data become.
#include <gtest/gtest.h>

#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR;

class RelaxChild : public ListsTest {
 protected:
  // max EXP(x0) + |x1 - 1|, x0 + x1 <= 2, x in [0, 2].
  void load_parent() {
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {2, 2};
    l.objective(-1).x(0).op(EP_EXP).x(1).c(1).op(EP_MINUS).op(EP_ABS).op(EP_PLUS);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(2).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&child_);
    ListsTest::TearDown();
  }
  ZQmodel *child_ = nullptr;
};

TEST_F(RelaxChild, EachModeMakesItsChild) {
  load_parent();
  struct Case {
    int mode;
    int nvars, ncons;
    int atomic_switch, search_switch;
  };
  const std::vector<Case> cases = {
      {1, 5, 4, 1, 0},   // x0, x1, EXP, x1 - 1, ABS: three defining rows
      {2, 8, 11, 0, 1},  // ABS's z, p, n and four rows; EXP's bow cuts
      {3, 5, 2, 0, 1},   // bounds only: the nonlinear defining rows give way to bounds
      {0, 2, 1, 0, 0},   // a copy
      {-6, 2, 1, 0, 0},  // as 0
      {-1, 3, 2, 0, 0},  // epigraph: t and its row
      {-2, 2, 1, 0, 0},  // zeroed
      {-3, 3, 1, 0, 0},  // zeroed, then elastic: the violation variable (no equality to split)
      {-4, 2, 1, 0, 0},
      {-5, 3, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    ZQdeleteModel(&child_);
    ASSERT_EQ(setup_relax_model(&child_, model_, c.mode), 0);
    ASSERT_NE(child_, nullptr);
    EXPECT_EQ(child_->instr->vars.count, c.nvars);
    EXPECT_EQ(child_->instr->con.nrows, c.ncons);
    const global_rows *g = global_rows_peek(child_);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->atomic_switch, c.atomic_switch);
    EXPECT_EQ(g->search_start_switch, c.search_switch);
    EXPECT_EQ(child_->relax_depth, 1);
    EXPECT_EQ(relax_state_peek(child_)->parent, model_);
    EXPECT_EQ(relax_root(child_), model_);
  }
}

TEST_F(RelaxChild, ModeMinusSixCopiesLikeModeZero) {
  load_parent();
  ZQmodel *zero = nullptr;
  ASSERT_EQ(setup_relax_model(&zero, model_, 0), 0);
  ASSERT_EQ(setup_relax_model(&child_, model_, -6), 0);
  EXPECT_EQ(tarvo_test::obj_row(zero), tarvo_test::obj_row(child_));
  EXPECT_EQ(con_row(zero, 0), con_row(child_, 0));
  ZQdeleteModel(&zero);
}

TEST_F(RelaxChild, TimeSpentIsChargedToTheParentsLimit) {
  load_parent();
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, -1), 0);
  ASSERT_EQ(setup_relax_model(&child_, model_, 0), 0);
  EXPECT_EQ(model_->SolverPam_->solver_timlmt, -1);
  EXPECT_EQ(child_->SolverPam_->solver_timlmt, -1);
  ZQdeleteModel(&child_);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 100), 0);
  ASSERT_EQ(setup_relax_model(&child_, model_, 0), 0);
  EXPECT_LE(model_->SolverPam_->solver_timlmt, 100);
  EXPECT_EQ(child_->SolverPam_->solver_timlmt, model_->SolverPam_->solver_timlmt);
}

// Pending words "x0, x1 EXP, x0 -" after the last row: objective x0, row
// EXP(x1) - x0 = 0.
TEST_F(RelaxChild, PendingBoundProblemBecomesAOneRowChild) {
  load_parent();
  Equation &con = model_->instr->con;
  for (int w : {V, 0, V, 1, EP_EXP, V, 0, EP_MINUS}) ASSERT_EQ(PushInstKode(con, w), 0);
  ASSERT_EQ(setup_relax_model(&child_, model_, -8), 0);
  EXPECT_EQ(tarvo_test::obj_row(child_), "x0");
  ASSERT_EQ(child_->instr->con.nrows, 1);
  EXPECT_EQ(con_row(child_, 0), "x1 EXP x0 -");
  EXPECT_EQ(child_->instr->con.type[0], 'E');
}

TEST_F(RelaxChild, AtomicParentSkipsTheDefiningPass) {
  load_parent();
  ZQmodel *atomic = nullptr;
  ASSERT_EQ(setup_relax_model(&atomic, model_, 1), 0);
  ASSERT_EQ(setup_relax_model(&child_, atomic, 2), 0);
  EXPECT_EQ(global_rows_peek(child_)->first_search_row, child_->instr->con.nrows);
  EXPECT_EQ(child_->instr->vars.count, 8);  // no second set of defining variables
  ZQdeleteModel(&child_);
  ZQdeleteModel(&atomic);
}

TEST_F(RelaxChild, BoxRelaxationTakesTheSemidefiniteBlocksOfAnAtomicParent) {
  load_parent();
  ZQmodel *atomic = nullptr;
  ASSERT_EQ(setup_relax_model(&atomic, model_, 1), 0);
  const int dims[1] = {2}, beg[2] = {0, 3}, rowpos[3] = {0, 1, 1}, colpos[3] = {0, 0, 1};
  const int vars[3] = {0, 1, 2};
  ASSERT_EQ(ZQloadPOSDData(atomic, 1, dims, beg, rowpos, colpos, vars), 0);
  ASSERT_EQ(setup_relax_model(&child_, atomic, 2), 0);
  ASSERT_EQ(child_->nPOSD, 1);
  EXPECT_EQ(child_->posd_blocks[0].dim, 2);
  ZQdeleteModel(&child_);
  ZQsetModelIntParameter(atomic, ZQ_IPARAM_NLP_USE_SDP, 0);
  ASSERT_EQ(setup_relax_model(&child_, atomic, 2), 0);
  EXPECT_EQ(child_->nPOSD, 0);
  ZQdeleteModel(&atomic);
}

// The parent's row flag words reach the child's rows: a copy keeps them, and
// a box relaxation relaxes the rows of a parent's copied objective (flag
// word 2) by their bounds only, as it relaxes everything in mode 3.
TEST_F(RelaxChild, ParentsRowFlagWordsGoToTheChild) {
  load_parent();
  Instruction &st = *model_->instr;
  ASSERT_EQ(relax_rows_ready(st.obj), 0);
  ASSERT_EQ(relax_rows_ready(st.con), 0);
  st.obj.flags[0] = 8, st.con.flags[0] = 4;
  ASSERT_EQ(setup_relax_model(&child_, model_, 0), 0);
  ASSERT_GE(child_->instr->obj.flags.size(), 1u);
  ASSERT_GE(child_->instr->con.flags.size(), 1u);
  EXPECT_EQ(child_->instr->obj.flags[0], 8);
  EXPECT_EQ(child_->instr->con.flags[0], 4);
  const relax_state *cs = relax_state_peek(child_);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->handover_obj_flags, nullptr);  // cleared by the load
  EXPECT_EQ(cs->handover_con_flags, nullptr);
  ZQdeleteModel(&child_);

  st.obj.flags[0] = 2, st.con.flags[0] = 0;
  ASSERT_EQ(setup_relax_model(&child_, model_, 2), 0);
  EXPECT_EQ(child_->instr->vars.count, 5);  // as in mode 3: no ABS split, no bow cuts
  EXPECT_EQ(child_->instr->con.nrows, 2);
  EXPECT_EQ(child_->instr->obj.flags[0], 2);
  // the parent keeps its words
  EXPECT_EQ(st.obj.flags[0], 2);
}

TEST_F(RelaxChild, RefusesAMissingParent) {
  EXPECT_EQ(setup_relax_model(&child_, nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(setup_relax_model(&child_, model_, 1), ZQERR_INSTRUCT_NOT_LOADED);
  EXPECT_EQ(child_, nullptr);
}

// ---- rows of the sets --------------------------------------------------------------------
class RelaxSets : public ListsTest {
 protected:
  // min EXP(x0) over n variables in [0, ub].
  void load(int n, double ub, const char *types = nullptr) {
    Lists l;
    l.nvars = n, l.lb.assign(n, 0), l.ub.assign(n, ub);
    if (types) l.vartypes = types;
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(100).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  int rows_added() { return model_->instr->con.nrows - 1; }
  int vars_added(int n) { return model_->instr->vars.count - n; }
};

TEST_F(RelaxSets, SetsBecomeBinaryRows) {
  struct Case {
    const char *name;
    char type;
    int card, n;
    int binaries, rows;
    const char *count_row;  // the last row
  };
  const std::vector<Case> cases = {
      {"ordered pairs over three members", 2, 0, 3, 2, 4, "-1 x3 + x4 +"},
      {"cardinality one of three", 4, 1, 3, 3, 7, "-1 x3 + x4 + x5 +"},
      {"cardinality not below the size", 4, 3, 3, 0, 0, ""},
      {"one of three", 1, 0, 3, 3, 7, "-1 x3 + x4 + x5 +"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load(3, 4);
    const char types[1] = {c.type};
    const int card[1] = {c.card}, beg[2] = {0, 3}, cols[3] = {0, 1, 2};
    ASSERT_EQ(ZQloadSETSData(model_, 1, types, card, beg, cols), 0);
    ASSERT_EQ(reformulate_sets(model_), 0);
    EXPECT_EQ(vars_added(3), c.binaries);
    EXPECT_EQ(rows_added(), c.rows);
    if (c.rows) {
      EXPECT_EQ(con_row(model_, c.rows), c.count_row);
    }
  }
}

TEST_F(RelaxSets, SemicontinuousBoundCappedByBigM) {
  load(2, 1e30);
  const int cols[1] = {1};
  const double lo[1] = {2}, up[1] = {1e30};
  ASSERT_EQ(ZQloadSemiContData(model_, 1, cols, lo, up), 0);
  ASSERT_EQ(reformulate_sets(model_), 0);
  ASSERT_EQ(rows_added(), 2);
  EXPECT_EQ(con_row(model_, 1), "x1 -2 x2 * +");
  EXPECT_EQ(con_row(model_, 2), "x1 -100000 x2 * +");
}

TEST_F(RelaxSets, AllDifferentFormulationFollowsTheValueRange) {
  struct Case {
    int n, lower, upper;
    int rows;
  };
  // 3 over 1..3: 16 x 3 >= 3, assignment (two rows per member, one per
  // value); 2 over 1..100: 32 < 100, sequencing (two rows per pair).
  for (const Case c : {Case{3, 1, 3, 9}, Case{2, 1, 100, 2}}) {
    TearDown(), SetUp();
    load(c.n, 200, c.n == 3 ? "III" : "II");
    std::vector<int> cols(c.n);
    for (int k = 0; k < c.n; ++k) cols[k] = k;
    const int size = c.n, beg[2] = {0, c.n};
    ASSERT_EQ(ZQloadALLDIFFData(model_, 1, &size, &c.lower, &c.upper, beg, cols.data()), 0);
    ASSERT_EQ(reformulate_sets(model_), 0);
    EXPECT_EQ(rows_added(), c.rows) << c.n;
  }
}

}  // namespace
