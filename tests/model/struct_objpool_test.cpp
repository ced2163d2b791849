// The objective pool: objectives with their attributes, routing to the LP or
// MIP pool, removal, names, and counting pooled solutions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "model/results.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::ModelTest;

class ObjPool : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }

  // Reads one attribute of objective k. A failed read is reported with its index and key but does
  // not stop the test; the preset -99 then differs from every value the tests expect.
  double get(int k, int key) {
    double v = -99;
    EXPECT_EQ(ZQgetObjPoolParam(model_, k, key, &v), 0) << k << " " << key;
    return v;
  }
};

TEST_F(ObjPool, FirstObjectiveBringsTheModelsOwnAndCostsFollowTheSense) {
  double c[] = {4, 0, 0.25, 1};
  // Each call has one bad argument: 0 where the value read back under 11073 must be positive,
  // sense 2 instead of 1 or -1, and a relative tolerance of 1. None of them may create the pool.
  EXPECT_EQ(ZQaddObjPool(model_, c, 1, 0, 0.1), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddObjPool(model_, c, 2, 1, 0.1), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQaddObjPool(model_, c, 1, 1, 1.0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
  ASSERT_EQ(ZQaddObjPool(model_, c, -1, 3, -1), 0);
  ASSERT_NE(model_->kkt_objpool_lp, nullptr);
  int nobj = 0;
  ASSERT_EQ(ZQgetInfo(model_, 11064, &nobj), 0);
  // The model's own objective becomes number 0 and the added one number 1.
  EXPECT_EQ(nobj, 2);
  EXPECT_EQ(get(0, 11073), -1.0);
  EXPECT_EQ(get(1, 11073), 3.0);
  EXPECT_EQ(get(1, 11075), -1.0);
  EXPECT_DOUBLE_EQ(get(1, 11076), 1e-6);  // -1 takes the MIP relative tolerance
  KKT_objlist *l = model_->kkt_objpool_lp->objlist;
  // This pointer is used again after the sense changes, so the later checks also require the costs
  // to be re-signed in place, not in a new array.
  const double *stored = static_cast<double *>(l->entries[1].aux2);
  EXPECT_EQ(stored[0], -4.0) << "a maximising objective is stored negated";
  EXPECT_EQ(static_cast<double *>(l->entries[0].aux2)[1], -1.0);  // the model's own costs

  // Changing the sense re-signs the stored costs.
  ASSERT_EQ(ZQsetObjPoolParam(model_, 1, 11075, 1), 0);
  EXPECT_EQ(stored[0], 4.0);
  // A sense must be 1 or -1, and a refused value must not touch the stored costs.
  EXPECT_EQ(ZQsetObjPoolParam(model_, 1, 11075, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(stored[0], 4.0);

  // A tolerance of zero is accepted but replaced by the machine epsilon of a double.
  ASSERT_EQ(ZQsetObjPoolParam(model_, 1, 11076, 0), 0);
  EXPECT_DOUBLE_EQ(get(1, 11076), 2.220446049250313e-16);
  EXPECT_EQ(ZQsetObjPoolParam(model_, 1, 11077, -1), ZQERR_PARAMETER_OUT_OF_RANGE);
  // Writing to objective 0 passes through to the model's own parameter.
  ASSERT_EQ(ZQsetObjPoolInfo(model_, 0, 11077, 0.5), 0);
  double abstol = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, &abstol), 0);
  EXPECT_EQ(abstol, 0.5) << "objective 0 carries the model's tolerances";
  EXPECT_EQ(ZQsetObjPoolParam(model_, 1, 999, 1), ZQERR_PARAMETER_OUT_OF_RANGE);
  double v = 0;
  // Key 11078 can be set, as the next test does, but this getter refuses it.
  EXPECT_EQ(ZQgetObjPoolParam(model_, 1, 11078, &v), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetObjPoolParam(model_, 2, 11073, &v), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(ObjPool, RemovalMovesLaterObjectivesWithTheirAttributes) {
  double a[] = {1, 1, 1, 1}, b[] = {2, 2, 2, 2};
  ASSERT_EQ(ZQaddObjPool(model_, a, 1, 1, 0.1), 0);
  // Objective 1 now holds costs a and objective 2 holds costs b. The loop adds eleven more, which
  // with the model's own makes 14.
  ASSERT_EQ(ZQaddObjPool(model_, b, 1, 2, 0.1), 0);
  // Many objectives grow the room past its first ten.
  for (int r = 3; r < 14; ++r) ASSERT_EQ(ZQaddObjPool(model_, a, 1, r, 0.1), 0);
  ASSERT_EQ(ZQsetObjPoolParam(model_, 2, 11074, 7.5), 0);
  ASSERT_EQ(ZQsetObjPoolParam(model_, 2, 11078, 3.0), 0);
  ASSERT_EQ(ZQsetObjPoolName(model_, 2, "second"), 0);
  // The name just set fits, while one of 33 characters is refused.
  EXPECT_EQ(ZQsetObjPoolName(model_, 2, std::string(33, 'n').c_str()), 2061);
  // Everything after objective 1 moves down a place, so the costs, both values read below and the
  // 11073 value of old objective 2 must now be found at index 1.
  ASSERT_EQ(ZQremObjPool(model_, 1), 0);
  EXPECT_EQ(get(1, 11073), 2.0);
  EXPECT_EQ(get(1, 11074), 7.5);
  KKT_objlist *l = model_->kkt_objpool_lp->objlist;
  EXPECT_EQ(static_cast<double *>(l->entries[1].aux2)[0], 2.0);
  int nobj = 0;
  ASSERT_EQ(ZQgetInfo(model_, 11064, &nobj), 0);
  EXPECT_EQ(nobj, 13);
  int cnt = -1;
  // The preset -1 shows that the zero was really written.
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, 1, &cnt), 0);
  EXPECT_EQ(cnt, 0);
  // Thirteen objectives are left, so 12 is the last index.
  EXPECT_EQ(ZQgetObjPoolNumSol(model_, 13, &cnt), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQloadSolutionAt(model_, 1, 0), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQfreeObjPool(model_), 0);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
  // With the pool gone even index 0 gives the missing-pool code, not an index error.
  EXPECT_EQ(ZQremObjPool(model_, 0), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetObjPoolNumSol(model_, 0, &cnt), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(ObjPool, IntegerModelsUseTheMipPoolAndOtherDataIsRefused) {
  // One integer column, here column 1, is enough to route objectives to the MIP pool.
  ASSERT_EQ(ZQloadVarType(model_, "CICC"), 0);
  double a[] = {1, 2, 3, 4};
  ASSERT_EQ(ZQaddObjPool(model_, a, 1, 1, 0.1), 0);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
  ASSERT_NE(model_->kkt_objpool_mip, nullptr);
  double abstol = -1;
  // ZQaddObjPool takes no absolute tolerance, so a new objective inherits the model's.
  ASSERT_EQ(ZQgetObjPoolParam(model_, 1, 11077, &abstol), 0);
  double want = 0;
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, &want), 0);
  EXPECT_EQ(abstol, want);

  int r = -1;
  double v = 1;
  // -1 is allowed as the row, where it means the objective, but not as a column. Only the columns
  // differ in the accepted call below.
  ASSERT_EQ(ZQloadQCData(model_, 1, &r, &r, &r, &v), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  int c0 = 0;
  ASSERT_EQ(ZQloadQCData(model_, 1, &r, &c0, &c0, &v), 0);
  // The pool already exists, yet quadratic data still blocks another objective.
  EXPECT_EQ(ZQaddObjPool(model_, a, 1, 2, 0.1), ZQERR_NOT_SUPPORTED);
}

}  // namespace
