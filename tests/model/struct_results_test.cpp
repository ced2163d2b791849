// Installing results in the solution blocks, block structures, the task
// file name, range rows and evaluation at a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "mip/mip_state.h"
#include "model/structured_data.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::Entries;
using model_test::ModelTest;

class StructResults : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }
};

TEST_F(StructResults, StatusSettersAcceptOnlyTheirCodes) {
  // Status 8 is refused with a harmless error code, then a valid status is refused because of code
  // 2751. Both arguments are therefore checked.
  int st = 8, err = 0;
  EXPECT_EQ(ZQloadModelStatus(model_, &st, &err), ZQERR_ERROR_IN_INPUT);
  st = 1;
  err = 2751;
  EXPECT_EQ(ZQloadModelStatus(model_, &st, &err), ZQERR_ERROR_IN_INPUT);
  err = 2019;
  // The preset 7 shows that the accepted call overwrites the field.
  model_->err_optim = 7;
  ASSERT_EQ(ZQloadModelStatus(model_, &st, &err), 0);
  EXPECT_EQ(model_->err_optim, 2019);
  EXPECT_EQ(model_->sol->model_status, 1);

  double x[] = {1, 1, 0, 0};
  int bad = 9;
  // This marker tells the two outcomes apart: a refused load must leave it, and an accepted primal
  // load replaces the whole block and so clears it.
  model_->sol->dual_status = 5;
  EXPECT_EQ(ZQloadPrimalSolution(model_, &bad, nullptr, x, nullptr, nullptr), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(model_->sol->dual_status, 5) << "a refused status deletes nothing";
  int d = 7;
  double y[] = {0, 0, 0};
  EXPECT_EQ(ZQloadDualSolution(model_, &d, nullptr, y, nullptr, nullptr), ZQERR_ERROR_IN_INPUT);
  // 13 is accepted although 9 is not, so the valid codes are not one unbroken range.
  int unloaded = 13;
  ASSERT_EQ(ZQloadPrimalSolution(model_, &unloaded, nullptr, x, nullptr, nullptr), 0);
  EXPECT_EQ(model_->sol->primal_status, 13);
  EXPECT_EQ(model_->sol->dual_status, 0) << "the block was replaced";
}

TEST_F(StructResults, PrimalSolutionComputesSlacksObjectiveAndInfeasibility) {
  // x = (1, 1, 0, 0): row 0 (L, rhs 4): 3 -> slack 1; row 1 (G, rhs 1): 3 ->
  // slack -2; row 2 (E, rhs 2): 5 -> slack -3.
  double x[] = {1, 1, 0, 0};
  int st = 5;
  // With the objective and slacks passed as null, both are computed from x.
  ASSERT_EQ(ZQloadPrimalSolution(model_, &st, nullptr, x, nullptr, nullptr), 0);
  ZQsol *s = model_->sol;
  EXPECT_EQ(s->slack[0], 1.0);
  EXPECT_EQ(s->slack[1], -2.0);
  EXPECT_EQ(s->slack[2], -3.0);
  // The constant 0.5 plus costs 1 and -1 for the first two columns.
  EXPECT_DOUBLE_EQ(s->pobj, 0.5 + 1 - 1);
  // A slack is the right-hand side minus the row's value, so an L row needs it non-negative, a G
  // row non-positive and an E row zero. Slacks 1 and -2 are therefore fine, and -3 on the E row
  // counts with its size.
  EXPECT_DOUBLE_EQ(s->pinfeas, 3.0);  // only the E row violates
  // Given slacks: 0.5 on the G row, -0.5 on the L row, -0.5 on the E row.
  double sl[] = {-0.5, 0.5, -0.5}, obj = 42;
  // These slacks and this objective do not match x, which shows that given values are taken as
  // they are. Each slack now has the wrong sign for its row, and the three violations of 0.5 add
  // up to 1.5.
  ASSERT_EQ(ZQloadPrimalSolution(model_, &st, &obj, x, sl, nullptr), 0);
  EXPECT_DOUBLE_EQ(model_->sol->pinfeas, 1.5);
  EXPECT_EQ(model_->sol->pobj, 42.0);

  int ds = 1;
  double y[] = {1, 2, 3}, dj[] = {4, 5, 6, 7}, dobj = 9;
  // A dual load is refused while this field is set, so it has to be cleared before the same call
  // can succeed.
  model_->cb_access = 1;
  EXPECT_EQ(ZQloadDualSolution(model_, &ds, &dobj, y, dj, nullptr), ZQERR_INTERNAL_ERROR);
  model_->cb_access = 0;
  ASSERT_EQ(ZQloadDualSolution(model_, &ds, &dobj, y, dj, nullptr), 0);
  EXPECT_EQ(model_->sol->y[2], 3.0);
  EXPECT_EQ(model_->sol->dj[3], 7.0);
  EXPECT_EQ(model_->sol->dobj, 9.0);
  EXPECT_EQ(model_->sol->pobj, 42.0) << "dual loads leave the primal part";

  int method = 2, secs = 3, ps = 2;
  // The status passed here lands in model_status; arguments left null are not given.
  ASSERT_EQ(ZQloadSolutionInfo(model_, &method, &secs, nullptr, nullptr, nullptr, &ps, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(model_->sol->model_status, 2);
  EXPECT_EQ(model_->sol->solve_time.seconds, 3);
}

TEST_F(StructResults, MipInformationRoundTripsAndPoolsNeedTheirSource) {
  int st = 5;
  double obj = 7, bound = 6;
  // Only x varies between calls. The status, objective and bound are captured by reference, and
  // the remaining statistics are left out.
  auto load = [&](const double *x) {
    return ZQloadMIPSolutionInfo(model_, x, &st, &obj, &bound, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(load(nullptr), ZQERR_INFO_NOT_AVAILABLE);
  // The first load ran without x and before this allocation. From here on there is a solution
  // block for x to go into.
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  double x[] = {1, 0, 1, 0};
  ASSERT_EQ(load(x), 0);
  // No solve runs in this test, so the flag is set by hand before the information is read back.
  model_->mip->rs_mip_final_flag = 1;
  int gst = 0;
  double gobj = 0, gbound = 0;
  ASSERT_EQ(ZQgetCurrentMIPSolutionInfo(
                model_, &gst, &gobj, &gbound, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(gst, 5);
  EXPECT_EQ(gobj, 7.0);
  EXPECT_EQ(gbound, 6.0);
  EXPECT_EQ(model_->mipsol->mip_x[2], 1.0);
  // Nothing has produced multistart or GA solutions, so even index 0 is answered as not available.
  EXPECT_EQ(ZQloadMultiStartSolution(model_, 0), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQloadGASolution(model_, 0), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(StructResults, BlockStructuresAndTheirStages) {
  // Entry i names the block of row or column i. Block 0 has row 0 and columns 0 and 3, block 1 has
  // rows 1 and 2 and column 1, and block 2 has column 2 only.
  int rb[] = {0, 1, 1}, cb[] = {0, 1, 2, 0};
  // With three blocks the valid numbers are 0 to 2, so column 2 in block 3 is refused and the
  // failure is logged.
  EXPECT_EQ(ZQloadBlockStructure(model_, 3, rb, std::vector<int>{0, 1, 3, 0}.data(), 1),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_NE(log_.find("Failed to load block stage structure (error: 2012)"), std::string::npos);
  EXPECT_EQ(ZQloadBlockStructure(model_, 0, rb, cb, 1), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQloadBlockStructure(model_, 3, rb, cb, 7), ZQERR_ERROR_IN_INPUT);
  ASSERT_EQ(ZQloadBlockStructure(model_, 3, rb, cb, 2), 0);
  ZQblockinfo *b = model_->blockinfo;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->blk_nrows[1], 2);
  EXPECT_EQ(b->blk_ncols[0], 2);
  // Entries are counted by the block of their column alone: the entry of column 0 in row 2 counts
  // here although row 2 belongs to block 1.
  EXPECT_EQ(b->blk_nnz[0], 3);  // x0 two entries, x3 one
  EXPECT_EQ(b->blk_cols[0][1], 3);
  EXPECT_EQ(b->blk_rows[1][1], 2);

  // These are stage starts with one closing end. Stage 0 has row 0 and columns 0 and 1; stage 1
  // has rows 1 and 2 and columns 2 and 3.
  int rows[] = {0, 1, 3}, cols[] = {0, 2, 4};
  ASSERT_EQ(ZQloadTemporalBlockStructure(model_, 2, rows, cols, 0), 0);
  // The temporal load installs its own structure, so the pointer is read again.
  b = model_->blockinfo;
  EXPECT_EQ(b->row_block[0], 0);
  EXPECT_EQ(b->row_block[2], 1);
  EXPECT_EQ(b->col_block[1], 0);
  EXPECT_EQ(b->stage_row_beg[1], 1);
  // The closing end 4 exceeds the three rows. The ends must match the model exactly, since falling
  // short is refused as well.
  int beyond[] = {0, 1, 4};
  EXPECT_EQ(ZQloadTemporalBlockStructure(model_, 2, beyond, cols, 0), ZQERR_INDEX_OUT_OF_RANGE);
  int gap[] = {0, 1, 2};  // row 2 in no stage
  EXPECT_EQ(ZQloadTemporalBlockStructure(model_, 2, gap, cols, 0), ZQERR_INDEX_OUT_OF_RANGE);
  // A refused temporal load does not bring back the structure loaded before; the model is left
  // with none.
  EXPECT_EQ(model_->blockinfo, nullptr);
}

TEST_F(StructResults, TaskFileNamesAreBounded) {
  ASSERT_EQ(ZQsetTaskFile(model_, "task.opf"), 0);
  EXPECT_STREQ(model_->task_file, "task.opf");
  // A name of 1024 characters is already too long, and refusing it keeps the earlier name. Null is
  // valid and clears it.
  std::string longname(1024, 'a');
  EXPECT_EQ(ZQsetTaskFile(model_, longname.c_str()), ZQERR_ERROR_IN_INPUT);
  EXPECT_STREQ(model_->task_file, "task.opf");
  ASSERT_EQ(ZQsetTaskFile(model_, nullptr), 0);
  EXPECT_EQ(model_->task_file, nullptr);
}

TEST_F(StructResults, RangesBecomeSlackColumns) {
  // The missing ranges are reported before the null output matters.
  EXPECT_EQ(ZQgetRangeData(model_, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  // Without ranges and without flags there is nothing to convert, so no column is added.
  int none[] = {0, 0, 0};
  ASSERT_EQ(ZQincorporateRanges(model_, none), 0);
  EXPECT_EQ(model_->nvars, 4);
  // Ranges 4 on the L row and -3 on the E row; the G row is flagged.
  model_->rng_val = static_cast<double *>(std::calloc(model_->ncons_alloc + 1, sizeof(double)));
  model_->rng_val[0] = 4;
  model_->rng_val[2] = -3;
  // Row 1 has a range of zero and would look like a row without one; the flag makes it take part.
  int flags[] = {0, 1, 0};
  ASSERT_EQ(ZQincorporateRanges(model_, flags), 0);
  // One slack column is added per row, in row order, as columns 4 to 6. The test stops here on a
  // mismatch because the checks below index those columns.
  ASSERT_EQ(model_->nvars, 7);
  EXPECT_EQ(col(4), (Entries{{0, 1}}));
  // With right-hand side 4 and the slack at its bound of 4, the L row's own value is 0, the far
  // end of its range.
  EXPECT_EQ(model_->ub[4], 4.0);
  EXPECT_EQ(col(5), (Entries{{1, -1}}));
  // The G row's slack has coefficient -1, and its zero range leaves it no room above 0.
  EXPECT_EQ(model_->ub[5], 0.0);
  EXPECT_EQ(col(6), (Entries{{2, 1}}));
  // The bound is the size of the range, 3 for -3. With right-hand side 2 the row's own value then
  // reaches down to -1.
  EXPECT_EQ(model_->ub[6], 3.0);
  EXPECT_EQ(std::string(model_->contype, 3), "EEE");
  double r[3];
  // The ranges stay readable after the conversion, with their original sign.
  ASSERT_EQ(ZQgetRangeData(model_, r), 0);
  EXPECT_EQ(r[2], -3.0);
}

// Row callback whose result depends on both the row and x. It counts its calls through the user
// pointer.
int row_value(ZQmodel *, void *data, int row, double *x, int, double, double *value, void *) {
  ++*static_cast<int *>(data);
  *value = row * 10 + x[0];
  return 0;
}

// Gradient callback that adds the row to each column number, so a wrong row or column shows up in
// the result.
int grad(ZQmodel *, void *, int row, double *, double *, double *, int, int n, int *cols,
         double *g) {
  for (int k = 0; k < n; ++k) g[k] = row + cols[k];
  return 0;
}

TEST_F(StructResults, EvaluationChecksArgumentsBeforeWriting) {
  double x[] = {1, 2, 3, 4}, v = -1;
  EXPECT_EQ(ZQcalcObjFunc(model_, x, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcalcObjFunc(model_, nullptr, &v), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcalcConFunc(model_, 0, x, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcalcConFunc(model_, 3, x, &v), ZQERR_ROW_INDEX_OUT_OF_RANGE);
  // -1 asks for all rows, so -2 is the first negative row to be refused.
  EXPECT_EQ(ZQcalcConFunc(model_, -2, x, &v), ZQERR_ROW_INDEX_OUT_OF_RANGE);
  // A single row needs the callback, which is not set yet.
  EXPECT_EQ(ZQcalcConFunc(model_, 0, x, &v), ZQERR_INFO_NOT_AVAILABLE);
  // Column 4 is past the last one. That goes unreported while no gradient callback is set, because
  // its absence is noticed first.
  int cols[] = {0, 4};
  double g[2];
  EXPECT_EQ(ZQcalcConGrad(model_, 0, x, 2, cols, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcalcConGrad(model_, 3, x, 2, cols, g), ZQERR_ROW_INDEX_OUT_OF_RANGE);
  // A column count of 0 is refused with the row index code.
  EXPECT_EQ(ZQcalcObjGrad(model_, x, 0, cols, g), ZQERR_ROW_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQcalcObjGrad(model_, x, 2, cols, g), ZQERR_INFO_NOT_AVAILABLE);

  // Objective with the constant and a quadratic term (half the diagonal).
  int qr[] = {-1, -1}, qa[] = {0, 0}, qb[] = {0, 1};
  double qv[] = {2, 3};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, qa, qb, qv), 0);
  ASSERT_EQ(ZQcalcObjFunc(model_, x, &v), 0);
  // The constant 0.5, linear terms 1, -2 and 6, then half of 2 times 1 squared, and 3 times 1
  // times 2 taken in full: 12.5.
  EXPECT_DOUBLE_EQ(v, 0.5 + 1 - 2 + 6 + 1 + 6);
  double slacks[3];
  // Row -1 fills one slack per row and works without a callback. Row 0 has the value 1 + 2 * 2 = 5
  // against a right-hand side of 4.
  ASSERT_EQ(ZQcalcConFunc(model_, -1, x, slacks), 0);
  EXPECT_DOUBLE_EQ(slacks[0], 4 - 5);

  int calls = 0;
  ASSERT_EQ(ZQsetFuncalc(model_, row_value, &calls), 0);
  ASSERT_EQ(ZQcalcConFunc(model_, 2, x, &v), 0);
  // Row 2 gives 2 * 10 + 1, from exactly one callback call.
  EXPECT_EQ(v, 21.0);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(ZQsetGradcalc(model_, grad, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ZQcalcObjGrad(model_, x, 2, cols, g), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  // With the callback in place the bad column was reported, so it is replaced by a valid one. Row
  // 1 and column 3 then give 4.
  cols[1] = 3;
  ASSERT_EQ(ZQcalcConGrad(model_, 1, x, 2, cols, g), 0);
  EXPECT_EQ(g[1], 4.0);
}

TEST_F(StructResults, PrioritiesFromObjectiveLevels) {
  // Columns 0, 2, 3 integer with costs 1, 2, 0 -> set the last to 3.
  ASSERT_EQ(ZQloadVarType(model_, "ICII"), 0);
  int c3 = 3;
  double three = 3;
  ASSERT_EQ(ZQmodifyObjective(model_, 1, &c3, &three), 0);
  double big = 100;
  int cols[] = {0, 2, 3};
  // The integer columns get the same upper bound, so it does not set them apart; their costs 1, 2
  // and 3 do.
  for (int j : cols) ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &big), 0);
  ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &c3, std::vector<double>{0}.data()), 0);
  // Too few levels is not an error: the call succeeds and sets no priorities.
  ASSERT_EQ(ZQsetPriorityUseObjLevels(model_, 3), 0);
  EXPECT_EQ(model_->var_priority, nullptr) << "the smallest key reaches level 0";
  ASSERT_EQ(ZQsetPriorityUseObjLevels(model_, 4), 0);
  ASSERT_NE(model_->var_priority, nullptr);
  // Priorities rise with the cost, and the continuous column 1 stays at 0.
  EXPECT_EQ(model_->var_priority[0], 1);
  EXPECT_EQ(model_->var_priority[2], 2);
  EXPECT_EQ(model_->var_priority[3], 3);
  EXPECT_EQ(model_->var_priority[1], 0);
  // A call that yields no priorities also removes those set before.
  ASSERT_EQ(ZQsetPriorityUseObjLevels(model_, 1), 0);
  EXPECT_EQ(model_->var_priority, nullptr);
  EXPECT_EQ(zqi_dummy_create(5), 1);
  EXPECT_EQ(zqi_dummy_create(0), 2);
}

}  // namespace
