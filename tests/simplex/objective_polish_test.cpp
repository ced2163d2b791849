// Objective handling for basis polishing: cost backup and restore, the
// auxiliary objectives, the objective cut and the objective row.
#include "simplex_fixture.h"

namespace spx_test {
namespace {

// Tests that need the objective row start from objrow_record; the auxiliary-objective test builds
// its record without that helper, so the objective row's parameter is not set there.
class Objective : public SimplexTest {
 protected:
  // Both parameters are set before build so that they are in force when the record is made. A
  // failed build comes back as null, so each caller asserts on the pointer before using it.
  glp *objrow_record() {
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 4), 0);
    glp *g = build(small_lp());
    if (g) ZQI_spx_set_biden(g, g->cbas, g->rbas);
    return g;
  }
};

TEST_F(Objective, SlackBasisKeepsTheObjectiveVariableInTheLastRow) {
  glp *g = objrow_record();
  ASSERT_NE(g, nullptr);
  // Columns 0 to 4 are the LP's own, 5 is the objective variable and the row slacks start at 6, so
  // 9 = 6 + 3 is the slack of row 3. A basic variable's cbas entry is its position in rbas, and a
  // negative entry is a nonbasic status.
  EXPECT_EQ(g->rbas[3], 5);
  EXPECT_EQ(g->cbas[5], 3);
  EXPECT_EQ(g->cbas[9], -1);
}

TEST_F(Objective, CutFixesTheObjectiveVariableAndIsUndone) {
  glp *g = objrow_record();
  ASSERT_NE(g, nullptr);
  g->objval = 7.5;
  g->objconst0 = 0.5;  // the backed-up constant counts while a backup exists
  ASSERT_EQ(zqi_objcut_actv(g, 1), 0);
  EXPECT_TRUE(g->state & GLP_STATE_OBJCUT);
  // Status -4 goes with equal bounds: the variable leaves the basis fixed at 0.
  EXPECT_EQ(g->cbas[5], -4);
  EXPECT_EQ(g->clb[5], 0);
  EXPECT_EQ(g->cub[5], 0);
  EXPECT_EQ(g->rbas[3], 9);  // the objective row's slack took the last position
  // The objective value moves to the right side without the constant: 7.5 - 0.5 = 7.0.
  EXPECT_EQ(g->rhs[3], 7.0);
  EXPECT_EQ(g->wfact, WFACT_INIT);
  ASSERT_EQ(zqi_objcut_actv(g, 0), 0);
  EXPECT_FALSE(g->state & GLP_STATE_OBJCUT);
  // Undoing the cut frees the variable again but does not make it basic: it stays nonbasic with
  // the free status -3.
  EXPECT_EQ(g->cbas[5], -3);
  EXPECT_EQ(g->clb[5], -1e30);
  EXPECT_EQ(g->rhs[3], 0);
  // Without the objective row switched on there is no cut.
  g->objrowon = 0;
  EXPECT_EQ(zqi_objcut_actv(g, 1), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Objective, AuxiliaryObjectivesAndRestore) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // Copied first, because the driver overwrites objv with the auxiliary costs.
  std::vector<double> orig(g->objv, g->objv + 5);
  // With neither flag set there is no backup to restore and no built cost to start from, so both
  // calls refuse.
  g->state &= ~(GLP_STATE_COST_BUILT | GLP_STATE_COSTBAK_BUILT);
  EXPECT_EQ(zqi_objv_restore_orig(g), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(zqi_objv_driver(g), ZQERR_INTERNAL_ERROR);
  g->state |= GLP_STATE_COST_BUILT;
  g->dynobjmode = 2;
  ASSERT_EQ(zqi_objv_driver(g), 0);
  EXPECT_EQ(g->objhook, &zqi_dynobj_fracmin);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(g->objv[j], 0);
  EXPECT_FALSE(g->state & GLP_STATE_COST_BUILT);
  ASSERT_EQ(zqi_objv_restore_orig(g), 0);
  EXPECT_EQ(std::vector<double>(g->objv, g->objv + 5), orig);
  EXPECT_EQ(g->objhook, nullptr);
  // A mode the driver does not know gives -2, distinct from the internal error above.
  g->dynobjmode = 7;
  EXPECT_EQ(zqi_objv_driver(g), -2);
  EXPECT_DOUBLE_EQ(zqi_calc_dfdx(g, 0.5, 0.25), -2.0);
  EXPECT_DOUBLE_EQ(zqi_calc_dfdx(g, 0.25, 0.75), 2 * 0.5 / (0.75 * 0.75));
}

TEST_F(Objective, RemovingAndAddingTheObjectiveRow) {
  glp *g = objrow_record();
  ASSERT_NE(g, nullptr);
  // Taken before the removal, since the calls edit the record in place.
  int len1 = g->col[1].len, nnz = g->nnz;
  ASSERT_EQ(zqi_remove_objrow(g, 2), 0);
  EXPECT_EQ(g->m, 3);
  EXPECT_EQ(g->nnz, nnz - 7);
  EXPECT_EQ(g->col[1].len, len1 - 1);
  // The objective variable keeps index 5, but its column is empty once its row is gone.
  EXPECT_EQ(g->col[5].len, 0);
  EXPECT_FALSE(g->state & GLP_STATE_OBJROW);
  EXPECT_NE(g->slu, nullptr);  // the engine is made again
  ASSERT_EQ(zqi_add_objrow(g), 0);
  EXPECT_EQ(g->m, 4);
  EXPECT_EQ(g->col[1].len, len1);
}

TEST_F(Objective, PolishAndForcedPivotRefuseWhatTheyCannotDo) {
  glp *g = objrow_record();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(zqi_polish_basis(g, model_), ZQERR_INFO_NOT_AVAILABLE);  // not optimal
  EXPECT_EQ(zqi_spx_ppivotin(g, 99), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  // Column 5 is already basic in position 3, so it cannot be pivoted in.
  EXPECT_EQ(zqi_spx_ppivotin(g, 5), ZQERR_BAD_COLUMN_BASIS_STATUS);
  // The method table is shared by the whole program. No fatal assertion stands between the swap
  // and the restore, so later tests get the real table back even when the check fails.
  spx_method_table saved = spx_methods;
  spx_methods = spx_method_table{};
  // Column 0 passes the range and status checks that stopped 99 and 5, so the call fails only at
  // the pivot itself.
  EXPECT_EQ(zqi_spx_ppivotin(g, 0), ZQERR_NUMERIC_INSTABILITY);
  spx_methods = saved;
  EXPECT_NE(log_.find("failed to pivot-in 0, basis remains unchanged!"), std::string::npos);
}

}  // namespace
}  // namespace spx_test
