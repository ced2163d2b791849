// Model reduction and solution restore: when nothing is built, what each
// elimination does to the reduced model, infeasibility proved from the
// rows, and the values and duals that the restore computes back. Reduced
// models are given a point by hand, so the mapping is checked exactly.
#include <cmath>

#include "global/reduce_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ReduceTest;

// min y^2 + x*x over two rows with only linear entries besides.
Lists fixed_pair_model() {
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY).x(0).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('E').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);  // x + y = 3
  l.lb = {1, -10}, l.ub = {1, 10};
  return l;
}

TEST_F(ReduceTest, NullModelIsRefused) {
  EXPECT_EQ(ZQmodelReduction(&child_, nullptr, &status_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQrestoreSolution(nullptr, model_), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(ReduceTest, ModelsWithoutNonlinearCodeAreReturnedThemselves) {
  // A linear instruction-list model.
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  EXPECT_EQ(status_, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(child_, model_);
  // A model without instruction store, and one with cones.
  for (bool cones : {false, true}) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    const double c[] = {1, 0, 0}, b[] = {1}, a[] = {1, 1, 1}, lo[] = {0, -1e30, -1e30},
                 up[] = {1e30, 1e30, 1e30};
    const int beg[] = {0, 1, 2, 3}, rows[] = {0, 0, 0};
    ASSERT_EQ(ZQloadLPData(m, 1, 3, 1, 0, c, b, "E", 3, beg, nullptr, a, rows, lo, up), 0);
    if (cones) {
      const int cbeg[] = {0, 3}, ccols[] = {0, 1, 2};
      ASSERT_EQ(ZQloadConeData(m, 1, "Q", nullptr, cbeg, ccols), 0);
    }
    ZQmodel *out = nullptr;
    ASSERT_EQ(ZQmodelReduction(&out, m, &status_), 0);
    EXPECT_EQ(status_, ZQ_STATUS_UNLOADED);
    EXPECT_EQ(out, m);
    ZQdeleteModel(&m);
  }
}

TEST_F(ReduceTest, NothingToEliminateStillGivesAReducedCopy) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {10, 10};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  EXPECT_EQ(status_, ZQ_STATUS_LOADED);
  ASSERT_NE(child_, nullptr);
  EXPECT_NE(child_, model_);
  EXPECT_EQ(list_count(model_, ElimList::fixed), 0);
  EXPECT_EQ(list_count(model_, ElimList::substitution), 0);
  const std::vector<double> x{0.3, 2.5};
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, x), value(model_, 1, 0, x));
  EXPECT_DOUBLE_EQ(value(child_, 0, 0, x), value(model_, 0, 0, x));
}

TEST_F(ReduceTest, FractionalSingletonOfAnIntegerIsInfeasible) {
  Lists l;
  l.nvars = 2;
  l.vartypes = "IC";
  l.objective().x(1).x(1).op(EP_MULTIPLY).x(0).op(EP_PLUS);
  l.constraint('G').x(1).x(1).op(EP_MULTIPLY).x(0).op(EP_PLUS);
  l.constraint('E').c(2).x(0).op(EP_MULTIPLY).c(3).op(EP_MINUS);  // 2x = 3
  l.lb = {-10, -10}, l.ub = {10, 10};
  ASSERT_EQ(l.load(model_), 0);
  // The handle holds a model of the caller's: it is cleared, not deleted.
  int rc = 0;
  ZQmodel *other = ZQcreateModel(env_, &rc);
  child_ = other;
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  EXPECT_EQ(status_, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(child_, nullptr);
  ASSERT_NE(model_->mipsol, nullptr);
  EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_INFEASIBLE);
  ASSERT_NE(model_->iisinfo, nullptr);
  ASSERT_EQ(model_->iisinfo->niis_rows, 1);
  EXPECT_EQ(model_->iisinfo->rows[0], 1);
  EXPECT_EQ(ZQdeleteModel(&other), 0);
}

TEST_F(ReduceTest, ConflictingFixingsNameBothRows) {
  // y fixed at 2 by y = 2, then x + y = 3 fixes x = 1, and x = 4 contradicts.
  Lists l;
  l.nvars = 3;
  l.objective().x(2).x(2).op(EP_MULTIPLY);
  l.constraint('E').x(1).c(2).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
  l.constraint('E').x(0).c(4).op(EP_MINUS);
  l.lb = {-10, -10, -10}, l.ub = {10, 10, 10};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  EXPECT_EQ(status_, ZQ_STATUS_INFEASIBLE);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_INFEASIBLE);
  ASSERT_GE(model_->iisinfo->niis_rows, 2);
  std::vector<int> rows(model_->iisinfo->rows, model_->iisinfo->rows + model_->iisinfo->niis_rows);
  EXPECT_NE(std::find(rows.begin(), rows.end(), 2), rows.end());
}

TEST_F(ReduceTest, OnlyLinearEntriesFixOrBoundTheirVariable) {
  // x + x^2 = 2 and x + x^2 <= 2 have x = 1 and x in [-2, 1]: neither may
  // fix x at 2 or bound it by 0.
  for (char type : {'E', 'L'}) {
    SCOPED_TRACE(type);
    ZQmodel *m = nullptr;
    int rc = 0;
    m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_QUADCHK, 0);
    Lists l;
    l.nvars = 2;
    l.objective().x(1).x(1).op(EP_MULTIPLY);
    l.constraint(type).x(0).x(0).x(0).op(EP_MULTIPLY).op(EP_PLUS).c(2).op(EP_MINUS);
    l.lb = {-10, -10}, l.ub = {10, 10};
    ASSERT_EQ(l.load(m), 0);
    ZQmodel *out = nullptr;
    ASSERT_EQ(ZQmodelReduction(&out, m, &status_), 0);
    ASSERT_EQ(status_, ZQ_STATUS_LOADED);
    EXPECT_EQ(out->lb[0], -10);
    EXPECT_EQ(out->ub[0], 10);
    for (double x : {1.0, -2.0, 0.5})
      EXPECT_DOUBLE_EQ(value(out, 1, 0, {x, 0}), value(m, 1, 0, {x, 0}));
    ZQdeleteModel(&out);
    ZQdeleteModel(&m);
  }
}

// Reduce, give the reduced model a point, restore: the full point.
TEST_F(ReduceTest, FixingsComeBackInTheFullSolution) {
  Lists l = fixed_pair_model();
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  EXPECT_DOUBLE_EQ(child_->lb[1], 2.0);
  EXPECT_DOUBLE_EQ(child_->ub[1], 2.0);
  EXPECT_EQ(list_count(model_, ElimList::fixed), 2);
  // The row that fixed y is the constant 0 in the reduced code.
  EXPECT_EQ(value(child_, 1, 0, {7, 7}), 0.0);
  give_solution(child_, {1, 2}, {0});
  ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
  EXPECT_DOUBLE_EQ(model_->sol->x[0], 1.0);
  EXPECT_DOUBLE_EQ(model_->sol->x[1], 2.0);
}

TEST_F(ReduceTest, NearlyEqualBoundsFixAtTheirMidpoint) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(9).op(EP_MINUS);
  l.lb = {2, -5}, l.ub = {2 + 1e-12, 5};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  const double mid = 2 + 5e-13;
  EXPECT_DOUBLE_EQ(child_->lb[0], mid);
  EXPECT_DOUBLE_EQ(child_->ub[0], mid);
  // x is a number in the reduced rows: its value in the point no longer counts.
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, {0, 3}), mid * 3 - 9);
  EXPECT_DOUBLE_EQ(value(child_, 0, 0, {-7, 3}), mid * 3);
}

TEST_F(ReduceTest, SlackOfAnEqualityIsComputedBack) {
  // min (x - 3)^2 s.t. x^2 - 4 + s = 0, s >= 0 a zero-cost slack.
  Lists l;
  l.nvars = 2;
  l.objective().x(0).c(3).op(EP_MINUS).x(0).c(3).op(EP_MINUS).op(EP_MULTIPLY);
  l.constraint('E').x(0).x(0).op(EP_MULTIPLY).c(4).op(EP_MINUS).x(1).op(EP_PLUS);
  l.lb = {-10, 0}, l.ub = {10, 1e30};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  EXPECT_EQ(child_->contype[0], 'L');
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, {1.5, 100}), 1.5 * 1.5 - 4);
  give_solution(child_, {1.5, 0}, {0});
  ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
  EXPECT_DOUBLE_EQ(model_->sol->x[1], 4 - 1.5 * 1.5);
  EXPECT_NEAR(value(model_, 1, 0, {model_->sol->x[0], model_->sol->x[1]}), 0.0, 1e-12);
}

TEST_F(ReduceTest, DualOfTheRowThatFixedAVariable) {
  // y = 1 by its bounds; 2x + 3y = 7 then fixes x = 2. min 5x + z^2 with
  // the row x + z >= 0 carrying the dual 0.7.
  for (int sense : {ZQ_MIN, ZQ_MAX}) {
    SCOPED_TRACE(sense);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_QUADCHK, 0);
    Lists l;
    l.nvars = 3;
    l.objective(sense).c(5).x(0).op(EP_MULTIPLY).x(2).x(2).op(EP_MULTIPLY).op(EP_PLUS);
    l.constraint('E').c(2).x(0).op(EP_MULTIPLY).c(3).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(7).op(EP_MINUS);
    l.constraint('G').x(0).x(2).op(EP_PLUS);
    l.lb = {-10, 1, -10}, l.ub = {10, 1, 10};
    ASSERT_EQ(l.load(m), 0);
    ZQmodel *out = nullptr;
    ASSERT_EQ(ZQmodelReduction(&out, m, &status_), 0);
    ASSERT_EQ(status_, ZQ_STATUS_LOADED);
    EXPECT_DOUBLE_EQ(out->lb[0], 2.0);
    give_solution(out, {2, 1, -1}, {0, 0.7});
    ASSERT_EQ(ZQrestoreSolution(out, m), 0);
    EXPECT_DOUBLE_EQ(m->sol->y[0], (sense * 5.0 - 0.7 * 1.0) / 2);
    EXPECT_DOUBLE_EQ(m->sol->y[1], 0.7);
    ZQdeleteModel(&out);
    ZQdeleteModel(&m);
  }
}

TEST_F(ReduceTest, RestoringAModelOntoItselfChangesNothing) {
  Lists l = fixed_pair_model();
  ASSERT_EQ(l.load(model_), 0);
  give_solution(model_, {1, 2}, {0.25});
  ASSERT_EQ(ZQrestoreSolution(model_, model_), 0);
  EXPECT_EQ(model_->sol->x[0], 1.0);
  EXPECT_EQ(model_->sol->x[1], 2.0);
  EXPECT_EQ(model_->sol->y[0], 0.25);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_LOCAL_OPTIMAL);
}

TEST_F(ReduceTest, TwoVariableEqualityExpressesOneThroughTheOther) {
  // x - 2y = 1 defines x (free, linear); x + z^2 <= 10 keeps it in a second row.
  Lists l;
  l.nvars = 3;
  l.objective().x(1).c(1).op(EP_MINUS).x(1).c(1).op(EP_MINUS).op(EP_MULTIPLY);
  l.constraint('E').x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(1).op(EP_MINUS);
  l.constraint('L').x(0).x(2).x(2).op(EP_MULTIPLY).op(EP_PLUS).c(10).op(EP_MINUS);
  l.lb = {-1e30, -10, -10}, l.ub = {1e30, 10, 10};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  ASSERT_EQ(list_count(model_, ElimList::substitution), 1);
  // In the reduced row x reads 1 + 2y, whatever the point says.
  EXPECT_DOUBLE_EQ(value(child_, 1, 1, {-50, 0.5, 1}), 2 + 1 - 10);
  EXPECT_EQ(value(child_, 1, 0, {-50, 0.5, 1}), 0.0);
  give_solution(child_, {0, 0.5, 1}, {0, 0});
  ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
  EXPECT_DOUBLE_EQ(model_->sol->x[0], 2.0);
}

TEST_F(ReduceTest, SubstitutionCycleKeepsOneVariableAndItsRow) {
  // x = y, y = z, z + x = 2: the chain of substitutions closes a cycle.
  Lists l;
  l.nvars = 4;
  l.objective().x(3).x(3).op(EP_MULTIPLY).x(0).op(EP_PLUS);
  l.constraint('E').x(0).x(1).op(EP_MINUS);
  l.constraint('E').x(1).x(2).op(EP_MINUS);
  l.constraint('E').x(2).x(0).op(EP_PLUS).c(2).op(EP_MINUS);
  l.lb = {-1e30, -1e30, -1e30, -1}, l.ub = {1e30, 1e30, 1e30, 1};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  ASSERT_EQ(list_count(model_, ElimList::substitution), 2);
  // The kept variable's value 1 (whichever it is) must restore a point
  // that satisfies every row of the full model.
  give_solution(child_, {1, 1, 1, 0}, {0, 0, 0});
  ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
  std::vector<double> x(model_->sol->x, model_->sol->x + 4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(value(model_, 1, i, x), 0.0, 1e-12) << i;
  // The reduced model still holds the cycle's last row.
  int kept_rows = 0;
  for (int i = 0; i < 3; ++i) kept_rows += value(child_, 1, i, {0, 0, 0, 0}) != 0.0;
  EXPECT_EQ(kept_rows, 1);
}

}  // namespace

namespace {

TEST_F(ReduceTest, QuadraticRowsKeepTheirVariablesInThePattern) {
  // Loaded with quadratic recognition, x + y^2 = 2 has only x in its
  // matrix row; y must still count, so x is neither fixed nor substituted.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 1);
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY);
  l.constraint('E').x(0).x(1).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(2).op(EP_MINUS);
  l.lb = {-10, -10}, l.ub = {10, 10};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  EXPECT_EQ(child_->lb[0], -10);
  EXPECT_EQ(child_->ub[0], 10);
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, {0.5, 1.5}), value(model_, 1, 0, {0.5, 1.5}));
}

}  // namespace

namespace {

TEST_F(ReduceTest, SemicontinuousVariableIsNotFixedByItsRow) {
  // x semicontinuous: x = 3 does not fix it, and the row stays.
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(1).op(EP_MULTIPLY).x(0).op(EP_PLUS);
  l.constraint('E').x(0).c(3).op(EP_MINUS);
  l.lb = {0, -10}, l.ub = {5, 10};
  ASSERT_EQ(l.load(model_), 0);
  const int cols[] = {0};
  const double lo[] = {2}, up[] = {5};
  ASSERT_EQ(ZQloadSemiContData(model_, 1, cols, lo, up), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  EXPECT_EQ(list_count(model_, ElimList::fixed), 0);
  EXPECT_NE(child_->lb[0], child_->ub[0]);
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, {1, 0}), -2);
  EXPECT_EQ(child_->nsc, 1);
}

TEST_F(ReduceTest, IntegerModelGetsItsValuesInTheMipBlock) {
  // y integer; x - 2y = 1 defines the free x, restored into the MIP block.
  Lists l;
  l.nvars = 3;
  l.vartypes = "CIC";
  l.objective().x(1).x(2).op(EP_MULTIPLY);
  l.constraint('E').x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(1).op(EP_MINUS);
  l.constraint('L').x(0).x(2).x(2).op(EP_MULTIPLY).op(EP_PLUS).c(10).op(EP_MINUS);
  l.lb = {-1e30, -5, -5}, l.ub = {1e30, 5, 5};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmodelReduction(&child_, model_, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  ASSERT_EQ(ZQmipallocateSolution(child_), 0);
  const double point[] = {0, 2, 1};
  std::copy(point, point + 3, child_->mipsol->mip_x);
  child_->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
  ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
  ASSERT_NE(model_->mipsol, nullptr);
  EXPECT_EQ(model_->mipsol->MIPstatus, ZQ_STATUS_OPTIMAL);
  EXPECT_DOUBLE_EQ(model_->mipsol->mip_x[0], 5.0);
  EXPECT_DOUBLE_EQ(model_->mipsol->mip_x[1], 2.0);
}

}  // namespace
