// Copies of time structure and stochastic data: plain, as one stage for the
// chance-constrained copy, renumbered for the permuted copy, and refused
// with the model left as it was. Events are compared through the getters,
// as a host reads them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/stoc_data.h"
#include "model_fixture.h"

namespace model_test {
namespace {

// Every event of a model as text: scenarios, discrete events, blocks and
// parametric events, each with its elements as the getters give them.
std::string describe(ZQmodel *m) {
  // Every loop below counts an index up until its getter returns nonzero, so no event count is
  // read from the model. A model without events gives the empty string.
  std::ostringstream o;
  for (int j = 0;; ++j) {
    int parent = 0, stage = 0, n = 0;
    double prob = 0;
    // This first call asks for the scalars and the element count only, with null for the arrays.
    // The second call fills vectors sized from n.
    if (ZQgetScenario(m, j, &parent, &stage, &prob, &n, nullptr, nullptr, nullptr, nullptr, nullptr))
      break;
    std::vector<int> r(n), c(n);
    std::vector<double> v(n);
    ZQgetScenario(m, j, nullptr, nullptr, nullptr, nullptr, r.data(), c.data(), nullptr, v.data(),
                  nullptr);
    o << "S" << j << " p" << parent << " t" << stage << " " << prob << ":";
    for (int k = 0; k < n; ++k) o << " (" << r[k] << "," << c[k] << ")=" << v[k];
    o << "\n";
  }
  for (int k = 0;; ++k) {
    int stage = 0, row = 0, col = 0, n = 0;
    // The getter is not told the size of these buffers, so an event added to load_stoc may have at
    // most four outcomes. The ones there have two.
    double p[4], v[4];
    if (ZQgetDiscreteIndep(m, k, nullptr, &stage, &row, &col, nullptr, &n, p, v, nullptr)) break;
    // Only the first outcome goes into the text: probabilities 0.5, 0.5 over values 1, 2 print as
    // 0.5/1.
    o << "D t" << stage << " (" << row << "," << col << ") " << p[0] << "/" << v[0] << "\n";
  }
  for (int k = 0;; ++k) {
    int stage = 0, nreal = 0;
    double p[4];
    if (ZQgetDiscreteBlocks(m, k, nullptr, &stage, &nreal, p, nullptr)) break;
    o << "B t" << stage << ":";
    for (int r = 0; r < nreal; ++r) {
      int n = 0, rows[4], cols[4];
      double v[4];
      ZQgetDiscreteBlockOutcomes(m, k, r, &n, rows, cols, nullptr, v);
      o << " " << p[r];
      for (int e = 0; e < n; ++e) o << " (" << rows[e] << "," << cols[e] << ")=" << v[e];
    }
    o << "\n";
  }
  for (int k = 0;; ++k) {
    int kind = 0, stage = 0, row = 0, col = 0, np = 0;
    double par[3];
    if (ZQgetParamDistIndep(m, k, &kind, &stage, &row, &col, nullptr, &np, par, nullptr)) break;
    // np is the number of parameters. Their values are fetched into par but are not part of the
    // text.
    o << "P" << kind << " t" << stage << " (" << row << "," << col << ") " << np << "\n";
  }
  return o.str();
}

std::vector<int> row_stages(ZQmodel *m) {
  // The filler -9 makes an entry that the getter did not write stand out, where a 0 would pass for
  // stage 0.
  std::vector<int> s(static_cast<size_t>(m->ncons), -9);
  // A fatal ASSERT cannot be used in a function that returns a value, so a failure is recorded
  // here and the vector is returned anyway.
  EXPECT_EQ(ZQgetConstraintStages(m, s.data()), 0);
  return s;
}

std::vector<int> col_stages(ZQmodel *m) {
  std::vector<int> s(static_cast<size_t>(m->nvars), -9);
  EXPECT_EQ(ZQgetVariableStages(m, s.data()), 0);
  return s;
}

// Adds a second model, copy_, to the base fixture. TearDown releases only the copy held at the
// end, so a test that makes several must delete each one before it assigns the next.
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
  // Two stages (rows 0 | 1 2, columns 0 1 | 2 3), split; two scenarios and
  // one event of each other kind. Stochastic rows: 1 and 2.
  void load_stoc(ZQmodel *m) {
    const int rs[] = {0, 1, 1}, cs[] = {0, 0, 1, 1};
    ASSERT_EQ(ZQloadStageData(m, 2, rs, cs), 0);
    ASSERT_EQ(ZQloadStocParData(m, nullptr, nullptr), 0);
    // Negative entries are codes, not indices. An element with column code -5 still belongs to its
    // row, while one with row code -1 belongs to no row, so these scenarios make rows 1 and 2
    // stochastic.
    const int r0[] = {1, -1}, c0[] = {-5, 2}, r1[] = {2}, c1[] = {-5};
    const double v0[] = {3.0, 7.0}, v1[] = {9.0};
    ASSERT_EQ(ZQaddScenario(m, 0, -1, 0, 0.5, 2, r0, c0, nullptr, v0, 0), 0);
    // Scenario 1 has scenario 0 as its parent and branches at stage 1. Scenario 0 is a root, with
    // parent -1 and stage 0.
    ASSERT_EQ(ZQaddScenario(m, 1, 0, 1, 0.5, 1, r1, c1, nullptr, v1, 0), 0);
    const double half[] = {0.5, 0.5}, outs[] = {1.0, 2.0};
    // The stage is passed as -1 and worked out from the element: row 2 and column 3 both lie in
    // stage 1, and the getter later reports 1.
    ASSERT_EQ(ZQaddDiscreteIndep(m, 2, 3, -1, 2, half, outs, 0), 0);
    const double bp[] = {0.3, 0.7}, bv[] = {2.0, 4.0};
    // Outcome r owns the elements from starts[r] up to starts[r + 1]: outcome 0 sets (1,2) to 2
    // and outcome 1 sets (2,-5) to 4.
    const int starts[] = {0, 1, 2}, brow[] = {1, 2}, bcol[] = {2, -5};
    ASSERT_EQ(ZQaddDiscreteBlocks(m, 1, 2, bp, starts, brow, bcol, nullptr, bv, 0), 0);
    const double uni[] = {0.0, 1.0};
    ASSERT_EQ(ZQaddParamDistIndep(m, -3, 3, -1, 816, 2, uni, 0), 0);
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
  EXPECT_EQ(copy_->spdata, nullptr);  // a plain copy carries no stochastic data
  // The time structure has to come first, because it creates the stochastic data of the target.
  // ZQcopyStocData refuses a target that has none.
  ASSERT_EQ(ZQcopyTimeData(model_, copy_), 0);
  EXPECT_EQ(row_stages(copy_), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(col_stages(copy_), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_TRUE(copy_->spdata->core.flags & SPC_BUILT);
  EXPECT_EQ(describe(copy_), "");
  ASSERT_EQ(ZQcopyStocData(model_, copy_), 0);
  EXPECT_EQ(describe(copy_), describe(model_));
  // The literal text pins the source as well, so the comparison above cannot pass merely because
  // both descriptions are empty or equally wrong.
  EXPECT_EQ(describe(model_),
            "S0 p-1 t0 0.5: (1,-5)=3 (-1,2)=7\n"
            "S1 p0 t1 0.5: (2,-5)=9\n"
            "D t1 (2,3) 0.5/1\n"
            "B t1: 0.3 (1,2)=2 0.7 (2,-5)=4\n"
            "P816 t1 (-3,3) 2\n");
  // Row 1 comes from scenario 0 and the block, row 2 from scenario 1, the discrete event and the
  // block. Row 0 is in no event, and the row codes -1 and -3 do not count.
  EXPECT_EQ(sp_stochastic_rows(*copy_->spdata), (std::vector<int>{1, 2}));
  EXPECT_NE(log_.find("Copied time structure...\n"), std::string::npos);
  EXPECT_NE(log_.find("Copied stoc structure...\n"), std::string::npos);
}

TEST_F(StocCopy, SingleStageModeCopiesEverythingIntoStageZero) {
  load_stoc(model_);
  make_copy();
  // The mode is read from the source model, not from the target, so it is set on model_.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_COPY_MODE, 8), 0);
  ASSERT_EQ(ZQcopyTimeData(model_, copy_), 0);
  ASSERT_EQ(ZQcopyStocData(model_, copy_), 0);
  EXPECT_EQ(copy_->spdata->core.numStages, 1);
  EXPECT_EQ(row_stages(copy_), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(col_stages(copy_), (std::vector<int>{0, 0, 0, 0}));
  // Besides the stages, the parent of scenario 1 changes from 0 to -1: with a single stage there
  // is no later stage at which to branch. Elements and probabilities stay the same.
  EXPECT_EQ(describe(copy_),
            "S0 p-1 t0 0.5: (1,-5)=3 (-1,2)=7\n"
            "S1 p-1 t0 0.5: (2,-5)=9\n"
            "D t0 (2,3) 0.5/1\n"
            "B t0: 0.3 (1,2)=2 0.7 (2,-5)=4\n"
            "P816 t0 (-3,3) 2\n");
  // The source keeps its own stages.
  EXPECT_EQ(model_->spdata->core.numStages, 2);
}

TEST_F(StocCopy, RefusalsLeaveTheTargetAsItWas) {
  make_copy();
  // No stochastic data at all.
  EXPECT_EQ(ZQcopyTimeData(model_, copy_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(copy_->spdata, nullptr);
  EXPECT_EQ(ZQcopyTimeData(nullptr, copy_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcopyStocData(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // Models of different sizes.
  load_stoc(model_);
  const int last[] = {2};
  // The copy now has two rows against three in the source.
  ASSERT_EQ(ZQdeleteConstraints(copy_, 1, last), 0);
  EXPECT_EQ(ZQcopyTimeData(model_, copy_), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(copy_->spdata, nullptr);
  // Events go only into a model with stochastic data.
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // Events on a row the target does not have refuse the copy as a whole.
  const int rs[] = {0, 1}, cs[] = {0, 0, 1, 1};
  // With stages and stochastic data of its own, the copy gets past the previous refusal, and the
  // call now fails on the events themselves.
  ASSERT_EQ(ZQloadStageData(copy_, 2, rs, cs), 0);
  ASSERT_EQ(ZQloadStocParData(copy_, nullptr, nullptr), 0);
  EXPECT_EQ(ZQcopyStocData(model_, copy_), ZQERR_INDEX_OUT_OF_RANGE);
  // Scenario 0 names only row 1 and would fit, so a count of 0 shows that the leading events are
  // not kept when a later one is refused.
  EXPECT_EQ(copy_->spdata->stoc.numScenarios, 0);  // scenario 1 names row 2
  EXPECT_EQ(copy_->spdata->stoc.scenarios, nullptr);
  EXPECT_EQ(copy_->spdata->stoc.numEvents, 0);
}

TEST_F(StocCopy, ChanceConstrainedCopyHoldsTheStochasticRows) {
  int rc = -1;
  // Without stochastic rows the copy comes back with 2309.
  copy_ = ZQcopyStocModelAsCCP(model_, &rc, 0.9, 2.0);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // A copy returned together with an error code still belongs to the caller and must be deleted.
  // Only the null model below yields no copy.
  ZQdeleteModel(&copy_);
  EXPECT_EQ(ZQcopyStocModelAsCCP(nullptr, &rc, 0.9, 2.0), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);

  load_stoc(model_);
  copy_ = ZQcopyStocModelAsCCP(model_, &rc, 0.9, 2.0);
  ASSERT_NE(copy_, nullptr);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(copy_->spdata->core.numStages, 1);
  int sense = 0, n = 0, rows[3] = {};
  double prob = 0, weight = 0;
  ASSERT_EQ(ZQgetChanceConstraint(copy_, 0, &sense, &n, rows, &prob, &weight), 0);
  // Neither the sense nor the rows were passed in: the call picks 'G' and collects the stochastic
  // rows 1 and 2 into one set.
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(std::vector<int>(rows, rows + n), (std::vector<int>{1, 2}));
  EXPECT_DOUBLE_EQ(prob, 0.9);
  EXPECT_DOUBLE_EQ(weight, 2.0);
  EXPECT_EQ(copy_->spdata->stoc.numScenarios, 2);
  // A mode left behind on the source would turn later calls of ZQcopyTimeData on it into
  // single-stage copies.
  EXPECT_EQ(model_->SplexPam_->copy_mode, 0);  // restored
  EXPECT_EQ(model_->spdata->chance.numSets, 0);
  ZQdeleteModel(&copy_);
  // A bad probability: the copy still comes back, with the error.
  copy_ = ZQcopyStocModelAsCCP(model_, &rc, 1.5, 0.0);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(rc, ZQERR_SP_PROBABABILITY_VALUE_INVALID);
  EXPECT_EQ(copy_->spdata->chance.numSets, 0);
}

TEST_F(StocCopy, ChanceConstraintChecks) {
  const int rows[] = {0, 2};
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 2, rows, 0.5, 0),
            ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  // One stage is enough to hold chance sets; no events need to be loaded.
  ASSERT_EQ(ZQsetNumStages(model_, 1), 0);
  const int out[] = {3}, twice[] = {1, 1};
  // The row count is 3, so index 3 is the first one out of range and a set of 4 rows is too large.
  // That case passes an array of only two entries, so it relies on the count being refused before
  // the rows are read. The probability limit has no tolerance: 1.0000001 fails, while exactly 1.0
  // and 0.0 are accepted further down.
  struct Case {
    int sense, n;
    const int *rows;
    double prob;
    int expect;
  } cases[] = {
      {'E', 2, rows, 0.5, ZQERR_BAD_CONSTRAINT_TYPE},
      {'G', 2, rows, -0.1, ZQERR_SP_PROBABABILITY_VALUE_INVALID},
      {'G', 2, rows, 1.0000001, ZQERR_SP_PROBABABILITY_VALUE_INVALID},
      {'G', 4, rows, 0.5, ZQERR_PARAMETER_OUT_OF_RANGE},
      {'G', 0, rows, 0.5, ZQERR_PARAMETER_OUT_OF_RANGE},  // a set without rows
      {'L', 1, out, 0.5, ZQERR_ROW_INDEX_OUT_OF_RANGE},
      {'L', 2, twice, 0.5, ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT},
      {'G', 1, nullptr, 0.5, ZQERR_ILLEGAL_NULL_POINTER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ZQaddChanceConstraint(model_, c.sense, c.n, c.rows, c.prob, 0), c.expect);
    // A refusal must leave no trace, even when it comes midway: with rows {1, 1} the first 1 is
    // acceptable and only the second one fails.
    EXPECT_EQ(model_->spdata->chance.numSets, 0);
    EXPECT_TRUE(model_->spdata->chance.rowSet.empty());
  }
  int sense = 0, n = 0, got[2] = {};
  double prob = 0, weight = 0;
  EXPECT_EQ(ZQgetChanceConstraint(model_, 0, &sense, &n, got, &prob, &weight),
            ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQaddChanceConstraint(model_, 'L', 2, rows, 1.0, -0.5), 0);
  // Once a set exists, a bad index is out of range. With no sets at all, the same getter answered
  // "not available".
  EXPECT_EQ(ZQgetChanceConstraint(model_, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQgetChanceConstraint(model_, 0, &sense, &n, got, &prob, &weight), 0);
  EXPECT_EQ(sense, 'L');
  EXPECT_EQ(std::vector<int>(got, got + n), (std::vector<int>{0, 2}));
  EXPECT_EQ(prob, 1.0);
  EXPECT_EQ(weight, -0.5);
  // A row given twice is refused; the row alone is accepted afterwards.
  const int row1twice[] = {1, 1}, row1[] = {1}, again[] = {2};
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 2, row1twice, 0.0, 1e-17),
            ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT);
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, row1, 0.0, 1e-17), 0);
  // Row 2 is already in set 0, and a row may belong to one chance set only.
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, again, 0.5, 0),
            ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT);
  const SPChanceSets &cs = model_->spdata->chance;
  EXPECT_EQ(cs.numSets, 2);
  EXPECT_EQ(cs.numWeighted, 1);  // 1e-17 counts as no weight
  EXPECT_EQ(cs.numChanceRows, 3);
  // rowSet maps each row to its set: rows 0 and 2 to set 0, row 1 to set 1.
  EXPECT_EQ(cs.rowSet, (std::vector<int>{0, 1, 0}));
  // Positions run on across the sets: the two rows of set 0 come first, so the single row of set 1
  // gets position 2.
  EXPECT_EQ(cs.sets[1].allPos, (std::vector<int>{2}));
}

TEST_F(StocCopy, ChanceSetsNeedASingleStage) {
  load_stoc(model_);
  const int rows[] = {1};
  // load_stoc sets up two stages, which is enough for the refusal although row 1 itself is valid
  // and free.
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, rows, 0.5, 0),
            ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID);
}

TEST_F(StocCopy, PermutedCopyRenumbersStagesAndEvents) {
  load_stoc(model_);
  // Entry i names the old index that becomes new index i, so events have to be renumbered with the
  // inverse: old row 2 becomes row 0.
  const int rowperm[] = {2, 0, 1}, colperm[] = {3, 2, 1, 0};
  int rc = -1;
  copy_ = ZQcopyPermutedModel(model_, 1, rowperm, colperm, &rc, nullptr);
  ASSERT_NE(copy_, nullptr) << rc;
  ASSERT_NE(copy_->spdata, nullptr);
  EXPECT_EQ(row_stages(copy_), (std::vector<int>{1, 0, 1}));     // old rows 2, 0, 1
  EXPECT_EQ(col_stages(copy_), (std::vector<int>{1, 1, 0, 0}));  // old columns 3, 2, 1, 0
  // Old row r is new row (r + 1) % 3; old column j is new column 3 - j;
  // the codes of objective, bounds and right-hand side stay.
  EXPECT_EQ(describe(copy_),
            "S0 p-1 t0 0.5: (2,-5)=3 (-1,1)=7\n"
            "S1 p0 t1 0.5: (0,-5)=9\n"
            "D t1 (0,0) 0.5/1\n"
            "B t1: 0.3 (2,1)=2 0.7 (0,-5)=4\n"
            "P816 t1 (-3,0) 2\n");
  ZQdeleteModel(&copy_);
  // Without the flag, or without stochastic data, nothing is carried.
  copy_ = ZQcopyPermutedModel(model_, 0, rowperm, colperm, &rc, nullptr);
  ASSERT_NE(copy_, nullptr);
  EXPECT_EQ(copy_->spdata, nullptr);
  ZQdeleteModel(&copy_);
  ZQfreeStocMemory(model_);
  copy_ = ZQcopyPermutedModel(model_, 1, rowperm, colperm, &rc, nullptr);
  ASSERT_NE(copy_, nullptr);
  // Asking for stochastic data that the source does not have is no error here, unlike in
  // ZQcopyTimeData and ZQcopyStocData.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(copy_->spdata, nullptr);
}

}  // namespace
}  // namespace model_test
