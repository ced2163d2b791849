// Print levels as one set, parameter bit updates and the read-out of a
// finished solve.
#include "simplex_fixture.h"
#include "tarvo/simplex.h"

namespace spx_test {
namespace {

using Accessors = SimplexTest;

TEST_F(Accessors, PrintLevelsSaveOverrideRestore) {
  // Two different values, so that a restore mixing up the parameters would show.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_BNP_PRINT_LEVEL, 4), 0);
  ASSERT_EQ(ZQI_sav_printlevel(model_, 0), 0);
  EXPECT_EQ(ZQI_max_printlevel(model_), 0);
  int v = -1;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, &v), 0);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(ZQI_restore_printlevel(model_), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, &v), 0);
  EXPECT_EQ(v, 3);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_BNP_PRINT_LEVEL, &v), 0);
  EXPECT_EQ(v, 4);
  // This level was not set by the test: 2 is what the model held before the save.
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 2);
  // The marker saves without overriding.
  ASSERT_EQ(ZQI_sav_printlevel(model_, static_cast<int>(0x80000000u)), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 2);
  // Only the IIS level positive: no logging asked for.
  ASSERT_EQ(ZQI_sav_printlevel(model_, 0), 0);
  // The IIS level is left out of the maximum, so 2 here still yields 0, and the NLP level of 1
  // below yields 1, not 2.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 2), 0);
  EXPECT_EQ(ZQI_max_printlevel(model_), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 1), 0);
  EXPECT_EQ(ZQI_max_printlevel(model_), 1);
  ZQI_restore_printlevel(model_);
}

TEST_F(Accessors, BitmaskUpdates) {
  int v = -1;
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 0x1), 0);
  EXPECT_EQ(ZQupdate_bitmask_on(model_, ZQ_IPARAM_LP_XMODE, 0x10), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, &v), 0);
  EXPECT_EQ(v, 0x11);
  EXPECT_EQ(ZQupdate_bitmask_off(model_, ZQ_IPARAM_LP_XMODE, 0x1), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, &v), 0);
  EXPECT_EQ(v, 0x10);
  // An empty mask clears nothing and is no error.
  EXPECT_EQ(ZQupdate_bitmask_off(model_, ZQ_IPARAM_LP_XMODE, 0), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, &v), 0);
  EXPECT_EQ(v, 0x10);
  EXPECT_EQ(ZQupdate_bitmask_on(nullptr, ZQ_IPARAM_LP_XMODE, 1), ZQERR_ILLEGAL_NULL_POINTER);
  // For an unknown parameter number just a nonzero code is required, not a particular one.
  EXPECT_NE(ZQupdate_bitmask_on(model_, 999999, 1), 0);
}

TEST_F(Accessors, FinishedSolveReadOut) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  double obj = 0;
  svec *a = spx_new_svec(g->m + 1, true), *b = spx_new_svec(g->m + 1, true);
  // Before a solve has finished, each of these read-outs answers 1.
  EXPECT_EQ(computeFtran(g, a, b), 1);  // no solve yet
  EXPECT_EQ(getObjective(g, &obj), 1);
  std::vector<int> stat(g->n + g->m);
  EXPECT_EQ(getBasis(g, stat.data()), 1);
  // From here a finished solve is imitated by writing the basis, status and objective straight
  // into the problem; no simplex run takes place.
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  g->cbas[3] = -1;  // flipped column at its (internal) lower bound
  g->xstat = XSTAT_OPT;
  g->objval = 12.5;
  ASSERT_EQ(getObjective(g, &obj), 0);
  EXPECT_EQ(obj, 12.5);
  ASSERT_EQ(getBasis(g, stat.data()), 0);
  // A flipped column is held with its bounds swapped, so the internal -1 (at lower) must be
  // reported as -2 (at upper).
  EXPECT_EQ(stat[3], -2);
  EXPECT_EQ(stat[5], 0);
  g->xstat = XSTAT_UNBND;
  ASSERT_EQ(getObjective(g, &obj), 0);
  // An unbounded status overrides the stored objective, which is still 12.5.
  EXPECT_EQ(obj, -1e30);
  double it = -1;
  // The iteration count can be read without an optimal status. it starts at -1, so the 0 shows
  // that it was written.
  g->xstat = XSTAT_CONT;
  EXPECT_EQ(getNumberIteration(g, &it), 0);
  EXPECT_EQ(it, 0);
  freesparsv(a);
  freesparsv(b);
}

}  // namespace
}  // namespace spx_test
