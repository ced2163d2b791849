// Copies of time structure and stochastic data: plain, as one stage for the
// chance-constrained copy, renumbered for the permuted copy, and refused
// with the model left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "model/stoc_data.h"
#include "model_fixture.h"

namespace model_test {
namespace {

class StocCopy : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }
  void TearDown() override {
    if (copy_) ZQdeleteModel(&copy_);
    ModelTest::TearDown();
  }
  // Two stages; two stochastic parameters; one event of each kind.
  void load_stoc(ZQmodel *m) {
    const int rs[] = {0, 1, 1}, cs[] = {0, 0, 1, 1}, ss[] = {1, 1};
    const double sv[] = {5, 6};
    ASSERT_EQ(stoc_load_time(m, 2, rs, cs, 2, ss, sv), 0);
    ZQstocdata *d = m->stocdata;
    d->scenarios.push_back({-1, 1, 0.5, {{1, -1, -1, 3.0}, {-1, -1, 0, 7.0}}, 1});
    d->indeps.push_back({2, 3, -1, {0.5, 0.5}, {1.0, 2.0}, 0});
    d->blocks.push_back({1, {{0.3, {{0, 1, -1, 2.0}}}, {0.7, {{2, -1, -1, 4.0}}}}, 0});
    d->params.push_back({-1, 2, 1, 3, {0.0, 1.0}, 0});
  }
  void make_copy() {
    int rc = -1;
    copy_ = ZQcopyModel(model_, &rc);
    ASSERT_NE(copy_, nullptr) << rc;
  }
  ZQmodel *copy_ = nullptr;
};

TEST_F(StocCopy, TimeStructureAndEventsCopyAsTheyAre) {
  load_stoc(model_);
  make_copy();
  EXPECT_EQ(copy_->stocdata, nullptr);  // a plain copy carries no stochastic data
  ASSERT_EQ(ZQcopyTimeData(model_, copy_), 0);
  const ZQstocdata &s = *model_->stocdata, &t = *copy_->stocdata;
  EXPECT_EQ(t.nstages, 2);
  EXPECT_EQ(t.row_stage, s.row_stage);
  EXPECT_EQ(t.col_stage, s.col_stage);
  EXPECT_EQ(t.spar_stage, s.spar_stage);
  EXPECT_EQ(t.spar_value, s.spar_value);
  EXPECT_TRUE(t.scenarios.empty());
  ASSERT_EQ(ZQcopyStocData(model_, copy_), 0);
  EXPECT_EQ(t.scenarios, s.scenarios);
  EXPECT_EQ(t.indeps, s.indeps);
  EXPECT_EQ(t.blocks, s.blocks);
  EXPECT_EQ(t.params, s.params);
  EXPECT_EQ(t.stoc_rows(), (std::vector<int>{0, 1, 2}));
  EXPECT_NE(log_.find("Copied time structure...\n"), std::string::npos);
  EXPECT_NE(log_.find("Copied stoc structure...\n"), std::string::npos);
}

TEST_F(StocCopy, SingleStageModeCopiesEverythingIntoStageZero) {
  load_stoc(model_);
  make_copy();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_COPY_MODE, 8), 0);
  ASSERT_EQ(ZQcopyTimeData(model_, copy_), 0);
  ASSERT_EQ(ZQcopyStocData(model_, copy_), 0);
  const ZQstocdata &t = *copy_->stocdata;
  EXPECT_EQ(t.nstages, 1);
  EXPECT_EQ(t.row_stage, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(t.col_stage, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(t.spar_stage, (std::vector<int>{0, 0}));
  EXPECT_EQ(t.spar_value, (std::vector<double>{5, 6}));
  EXPECT_EQ(t.scenarios[0].stage, 0);
  EXPECT_EQ(t.blocks[0].stage, 0);
  // The source keeps its own stages.
  EXPECT_EQ(model_->stocdata->nstages, 2);
}

TEST_F(StocCopy, RefusalsLeaveTheTargetAsItWas) {
  make_copy();
  // No stochastic data at all.
  EXPECT_EQ(ZQcopyTimeData(model_, copy_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(copy_->stocdata, nullptr);
  EXPECT_EQ(ZQcopyTimeData(nullptr, copy_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcopyStocData(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // The target holds parameters the source lacks.
  load_stoc(copy_);
  const int rs[] = {0, 0, 0};
  ASSERT_EQ(stoc_load_time(model_, 1, rs, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(ZQcopyTimeData(model_, copy_), ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_CORE_FILE);
  EXPECT_EQ(copy_->stocdata->nstages, 2);
  // Models of different sizes.
  ZQfreeStocMemory(model_);
  load_stoc(model_);
  const int last[] = {2};
  ASSERT_EQ(ZQdeleteConstraints(copy_, 1, last), 0);
  const ZQstocdata before = *copy_->stocdata;
  EXPECT_EQ(ZQcopyTimeData(model_, copy_), ZQERR_INDEX_OUT_OF_RANGE);
  // Events that refer to a row the target does not have.
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_ROW_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(copy_->stocdata->scenarios, before.scenarios);
  EXPECT_EQ(copy_->stocdata->blocks.size(), before.blocks.size());
  // Events go only into a model with time structure.
  ZQdeleteModel(&copy_);
  make_copy();
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // A parameter the target does not have.
  const int ss[] = {0};
  const double sv[] = {1};
  ASSERT_EQ(stoc_load_time(copy_, 2, nullptr, nullptr, 1, ss, sv), 0);
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID);
  EXPECT_TRUE(copy_->stocdata->scenarios.empty());
  EXPECT_TRUE(copy_->stocdata->indeps.empty());
}

TEST_F(StocCopy, ChanceConstrainedCopyHoldsTheStochasticRows) {
  int rc = -1;
  // Without stochastic rows the copy comes back with 2309.
  copy_ = ZQcopyStocModelAsCCP(model_, &rc, 0.9, 2.0);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  ZQdeleteModel(&copy_);
  EXPECT_EQ(ZQcopyStocModelAsCCP(nullptr, &rc, 0.9, 2.0), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);

  load_stoc(model_);
  copy_ = ZQcopyStocModelAsCCP(model_, &rc, 0.9, 2.0);
  ASSERT_NE(copy_, nullptr);
  ASSERT_EQ(rc, 0);
  const ZQstocdata &t = *copy_->stocdata;
  EXPECT_EQ(t.nstages, 1);
  ASSERT_EQ(t.chances.size(), 1u);
  EXPECT_EQ(t.chances[0].sense, 'G');
  EXPECT_EQ(t.chances[0].rows, (std::vector<int>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(t.chances[0].prob, 0.9);
  EXPECT_DOUBLE_EQ(t.chances[0].weight, 2.0);
  EXPECT_EQ(t.scenarios.size(), 1u);
  EXPECT_EQ(model_->SplexPam_->copy_mode, 0);  // restored
  EXPECT_TRUE(model_->stocdata->chances.empty());
  ZQdeleteModel(&copy_);
  // A bad probability: the copy still comes back, with the error.
  copy_ = ZQcopyStocModelAsCCP(model_, &rc, 1.5, 0.0);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(rc, ZQERR_SP_PROBABABILITY_VALUE_INVALID);
  EXPECT_TRUE(copy_->stocdata->chances.empty());
}

TEST_F(StocCopy, ChanceConstraintChecks) {
  const int rows[] = {0, 2};
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 2, rows, 0.5, 0),
            ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  ASSERT_EQ(stoc_load_time(model_, 1, nullptr, nullptr, 0, nullptr, nullptr), 0);
  const int out[] = {3}, twice[] = {1, 1};
  struct Case {
    int sense, n;
    const int *rows;
    double prob;
    int expect;
  } cases[] = {
      {'E', 2, rows, 0.5, ZQERR_BAD_CONSTRAINT_TYPE},
      {'G', 2, rows, -0.1, ZQERR_SP_PROBABABILITY_VALUE_INVALID},
      {'G', 4, rows, 0.5, ZQERR_PARAMETER_OUT_OF_RANGE},
      {'L', 1, out, 0.5, ZQERR_ROW_INDEX_OUT_OF_RANGE},
      {'L', 2, twice, 0.5, ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT},
      {'G', 2, rows, 1.0000001, ZQERR_SP_PROBABABILITY_VALUE_INVALID},
      {'G', 0, rows, 0.5, ZQERR_PARAMETER_OUT_OF_RANGE},  // a set without rows
      {'G', 1, nullptr, 0.5, ZQERR_ILLEGAL_NULL_POINTER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ZQaddChanceConstraint(model_, c.sense, c.n, c.rows, c.prob, 0), c.expect);
    EXPECT_TRUE(model_->stocdata->chances.empty());
  }
  int sense = 0, n = 0, got[2] = {};
  double prob = 0, weight = 0;
  EXPECT_EQ(ZQgetChanceConstraint(model_, 0, &sense, &n, got, &prob, &weight),
            ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQaddChanceConstraint(model_, 'L', 2, rows, 1.0, -0.5), 0);
  EXPECT_EQ(ZQgetChanceConstraint(model_, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQgetChanceConstraint(model_, 0, &sense, &n, got, &prob, &weight), 0);
  EXPECT_EQ(sense, 'L');
  EXPECT_EQ(n, 2);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(prob, 1.0);
  EXPECT_EQ(weight, -0.5);
  const int row3twice[] = {1, 1}, row3[] = {1};
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 2, row3twice, 0.0, 0),
            ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT);
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, row3, 0.0, 0), 0);
  model_->stocdata->chances.pop_back();
  const int again[] = {2};
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, again, 0.5, 0),
            ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT);
  model_->stocdata->nstages = 2;
  const int free_row[] = {1};
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, free_row, 0.5, 0),
            ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID);
  EXPECT_EQ(model_->stocdata->chances.size(), 1u);
}

TEST_F(StocCopy, PermutedCopyRenumbersStagesAndEvents) {
  load_stoc(model_);
  const int rowperm[] = {2, 0, 1}, colperm[] = {3, 2, 1, 0};
  int rc = -1;
  copy_ = ZQcopyPermutedModel(model_, 1, rowperm, colperm, &rc, nullptr);
  ASSERT_NE(copy_, nullptr) << rc;
  ASSERT_NE(copy_->stocdata, nullptr);
  const ZQstocdata &t = *copy_->stocdata;
  EXPECT_EQ(t.nstages, 2);
  EXPECT_EQ(t.row_stage, (std::vector<int>{1, 0, 1}));     // old rows 2, 0, 1
  EXPECT_EQ(t.col_stage, (std::vector<int>{1, 1, 0, 0}));  // old columns 3, 2, 1, 0
  // Old row r is new row (r + 1) % 3; old column j is new column 3 - j;
  // the objective and right-hand side markers stay negative.
  EXPECT_EQ(t.scenarios[0].elems[0], (stoc_element{2, -1, -1, 3.0}));
  EXPECT_EQ(t.scenarios[0].elems[1], (stoc_element{-1, -1, 0, 7.0}));
  EXPECT_EQ(t.indeps[0].row, 0);
  EXPECT_EQ(t.indeps[0].col, 0);
  EXPECT_EQ(t.blocks[0].reals[0].elems[0], (stoc_element{1, 2, -1, 2.0}));
  EXPECT_EQ(t.params[0].col, 1);
  EXPECT_EQ(t.spar_value, model_->stocdata->spar_value);
  ZQdeleteModel(&copy_);
  // Without the flag, or without stochastic data, nothing is carried.
  copy_ = ZQcopyPermutedModel(model_, 0, rowperm, colperm, &rc, nullptr);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(copy_->stocdata, nullptr);
  ZQdeleteModel(&copy_);
  ZQfreeStocMemory(model_);
  copy_ = ZQcopyPermutedModel(model_, 1, rowperm, colperm, &rc, nullptr);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(copy_->stocdata, nullptr);
}

}  // namespace
}  // namespace model_test
