// Reduction of a model to the rows its reference columns reach, and the
// restore of the variables that equality rows define.
#include <gtest/gtest.h>

#include <vector>

#include "global/bnb/gop.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class CmodelReduction : public ListsTest {
 protected:
  // min x0; x0 + x1 >= 1; x2 * x3 <= 5 (reached by nothing); x1 - x0 <= 3.
  void load_three_rows() {
    Lists L;
    L.nvars = 4;
    L.lb = {0, 0, 0, 0}, L.ub = {10, 10, 10, 10};
    L.objective().x(0);
    L.constraint('G').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
    L.constraint('L').x(2).x(3).op(EP_MULTIPLY).c(5).op(EP_MINUS);
    L.constraint('L').x(1).x(0).op(EP_MINUS).c(3).op(EP_MINUS);
    ASSERT_EQ(L.load(model_), 0);
  }
  ZQmodel *other(int nvars, const std::vector<double> &fixed) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr);
    std::vector<double> cost(nvars, 0.0);
    std::vector<int> beg(nvars + 1, 0);
    std::vector<double> lb = fixed, ub = fixed;
    EXPECT_EQ(ZQloadLPData(m, 0, nvars, 1, 0, cost.data(), nullptr, nullptr, 0, beg.data(), nullptr,
                           nullptr, nullptr, lb.data(), ub.data()),
              0);
    return m;
  }
};

TEST_F(CmodelReduction, RowsOutsideTheReachedGraphAreDeletedAndMarked) {
  load_three_rows();
  ASSERT_EQ(model_->ncons, 3);
  ZQmodel *ref = other(1, {0});
  int nkept = -1;
  std::vector<int> kept(4, -1);
  ASSERT_EQ(Cmodel_reduction(model_, 0, ref, &nkept, kept.data()), 0);
  EXPECT_EQ(model_->ncons, 2);
  EXPECT_EQ(nkept, 2);
  EXPECT_EQ(kept[0], 0);
  EXPECT_EQ(kept[1], 1);
  EXPECT_GE(model_->instr->con.cls[1], 128);
  EXPECT_LT(model_->instr->con.cls[0], 128);
  EXPECT_LT(model_->instr->con.cls[2], 128);
  // A second call finds the row counts apart and leaves the model alone.
  ASSERT_EQ(Cmodel_reduction(model_, 0, ref, &nkept, kept.data()), 0);
  EXPECT_EQ(nkept, 0);
  EXPECT_EQ(model_->ncons, 2);
  ZQdeleteModel(&ref);
  EXPECT_EQ(Cmodel_reduction(nullptr, 0, model_, &nkept, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(CmodelReduction, RestoreValuesDefinedVariablesInAsManyPassesAsTheChainNeeds) {
  // x3 = x2 * x2 comes before x2 = 2 x0 + 1, so the first pass can value
  // only x2; x1 has no defining row and stays as the source gave it.
  Lists L;
  L.nvars = 4;
  L.lb = {0, -5, 0, 0}, L.ub = {10, 5, 100, 1000};
  L.objective().x(0).x(1).op(EP_PLUS);
  L.constraint('E').x(2).x(2).op(EP_MULTIPLY).x(3).op(EP_MINUS);
  L.constraint('E').x(0).c(2).op(EP_MULTIPLY).c(1).op(EP_PLUS).x(2).op(EP_MINUS);
  ASSERT_EQ(L.load(model_), 0);
  ZQmodel *src = other(4, {1.5, -2, 0, 0});
  int st = 0;
  ASSERT_EQ(ZQoptimize(src, ZQ_METHOD_FREE, &st), 0);
  ASSERT_NE(src->sol, nullptr);
  const int freed[] = {3, 2, 1};
  ASSERT_EQ(Cmodel_restore(model_, src, 3, freed), 0);
  EXPECT_DOUBLE_EQ(src->sol->x[0], 1.5);
  EXPECT_DOUBLE_EQ(src->sol->x[1], -2);
  EXPECT_DOUBLE_EQ(src->sol->x[2], 4);
  EXPECT_DOUBLE_EQ(src->sol->x[3], 16);
  const int bad[] = {7};
  EXPECT_EQ(Cmodel_restore(model_, src, 1, bad), ZQERR_INDEX_OUT_OF_RANGE);
  ZQdeleteModel(&src);
}

}  // namespace
