// Stages and the split of a matrix core: loading and reading stages, their
// refusals, stage lookups and names, and the stage blocks of a two-stage
// core loaded in and out of stage order, with the refusals of a core that
// is not block lower triangular or has a stage without rows or columns.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "stoch_fixture.h"

namespace stoch_test {
namespace {

using Stages = std::vector<int>;

// The -9 fill is no valid stage, so an entry the getter leaves unwritten shows up in the
// comparison. A failed getter only records a failure here, and the caller still gets the vector
// back.
Stages row_stages(ZQmodel *m) {
  Stages s(static_cast<size_t>(m->ncons), -9);
  EXPECT_EQ(ZQgetConstraintStages(m, s.data()), 0);
  return s;
}

// Sized by the model's column count, so the answer can be compared entry by entry with the array a
// test loaded, including columns whose stage was deduced.
Stages col_stages(ZQmodel *m) {
  Stages s(static_cast<size_t>(m->nvars), -9);
  EXPECT_EQ(ZQgetVariableStages(m, s.data()), 0);
  return s;
}

// Block (t, s) as (row, column, value) triples relative to the block.
std::vector<std::vector<double>> triples(const SPStageBlock &b) {
  std::vector<std::vector<double>> out;
  // Entries keep their storage order, so comparing two results with == also pins the order in
  // which the split writes a block. The indices become doubles to share a vector with the value.
  for (int k = 0; k < b.nnz; ++k)
    out.push_back({double(b.nzRow[k]), double(b.nzCol[k]), b.nzVal[k]});
  return out;
}

// The alias above already takes the plain name in this namespace, so the fixture needs a different
// one.
class Stages_ : public StochTest {};

TEST_F(Stages_, GettersWithoutStochasticDataAnswer2309) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  int out[8] = {};
  double d[8] = {};
  char name[256];
  const int kNoData = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  EXPECT_EQ(ZQgetConstraintStages(model_, out), kNoData);
  EXPECT_EQ(ZQgetVariableStages(model_, out), kNoData);
  EXPECT_EQ(ZQgetStocRowIndices(model_, out), kNoData);
  EXPECT_EQ(ZQgetStocParData(model_, out, d), kNoData);
  EXPECT_EQ(ZQgetStocParName(model_, 0, name), kNoData);
  EXPECT_EQ(ZQgetDiscreteIndep(model_, 0, out, out, out, out, out, out, d, d, out), kNoData);
  EXPECT_EQ(ZQgetParamDistIndep(model_, 0, out, out, out, out, out, out, d, out), kNoData);
  EXPECT_EQ(ZQgetDiscreteBlocks(model_, 0, out, out, out, d, out), kNoData);
  EXPECT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 0, out, out, out, out, d), kNoData);
  EXPECT_EQ(ZQgetScenario(model_, 0, out, out, d, out, out, out, out, d, out), kNoData);
  EXPECT_EQ(ZQgetChanceConstraint(model_, 0, out, out, out, d, d), kNoData);
  EXPECT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 1, d, d, 0), kNoData);
  // Neither the refused getters nor the refused add may create the stochastic record as a side
  // effect, unlike ZQsetNumStages, which creates it even when it refuses the count.
  EXPECT_EQ(model_->spdata, nullptr);
  EXPECT_EQ(ZQsetNumStages(nullptr, 2), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Stages_, StageCountsAndStageArrays) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  // A refused count leaves the new record in place, without stages.
  EXPECT_EQ(ZQsetNumStages(model_, 0), ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID);
  ASSERT_NE(model_->spdata, nullptr);
  const int three[] = {0, 1, 2};
  // The stage count has to come before the stage arrays, because without it there is no range to
  // check entries against. The refused load stores nothing, so the array stays empty.
  EXPECT_EQ(ZQloadConstraintStages(model_, three), ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET);
  EXPECT_TRUE(core().rowStage.empty());
  ASSERT_EQ(ZQsetNumStages(model_, 3), 0);
  EXPECT_EQ(model_->nstages, 3);
  int out[4];
  EXPECT_EQ(ZQgetConstraintStages(model_, out), ZQERR_INFO_NOT_AVAILABLE);  // none loaded
  // With 3 stages the valid entries are 0 to 2, so the 3 in the middle stops the load. The last 0
  // is never reached, which is why stage 0 counts one row below and not two.
  const int bad[] = {0, 3, 0};
  EXPECT_EQ(ZQloadConstraintStages(model_, bad), ZQERR_SP_STAGE_INDEX_INVALID);
  EXPECT_EQ(core().stageRows, (Stages{1, 0, 0}));  // counted up to the bad entry
  EXPECT_EQ(ZQloadConstraintStages(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // The -1 leaves the stage of x3 to be deduced. It is not counted yet: the three given columns
  // make one per stage, and the flag records that a deduction is still due.
  const int deduce[] = {0, 1, 2, -1};
  ASSERT_EQ(ZQloadVariableStages(model_, deduce), 0);
  EXPECT_EQ(core().stageCols, (Stages{1, 1, 1}));
  EXPECT_TRUE(core().flags & SPC_DEDUCE_STAGES);
  // The equality x1 + 3 x3 = 5 of stage 2 gives x3 stage 2; row 0 of stage
  // 0 then reads x1 of stage 1, so the split refuses the core and nothing is built.
  ASSERT_EQ(ZQloadConstraintStages(model_, three), 0);
  EXPECT_EQ(ZQloadStocParData(model_, nullptr, nullptr), ZQERR_TOTAL_NONZERO_COUNT);
  EXPECT_FALSE(core().flags & SPC_BUILT);
  // The refusal comes after the deduction, so the getters still answer: the -1 loaded for x3 now
  // reads as stage 2.
  EXPECT_EQ(row_stages(model_), (Stages{0, 1, 2}));
  EXPECT_EQ(col_stages(model_), (Stages{0, 1, 2, 2}));
}

TEST_F(Stages_, StageLookupsByIndex) {
  SPCore c;
  c.numStages = 2;
  // Begins are half open: rows 0 and 1 belong to stage 0, rows 2 to 4 to stage 1. Row 4 is
  // therefore the last valid index, and 5, the end of the last stage, already answers -1.
  c.rowStageBeg = {0, 2, 5};
  EXPECT_EQ(ZOV_getStageByRCIndex(&c, 1, SP_STAGE_OF_ROW), 0);
  EXPECT_EQ(ZOV_getStageByRCIndex(&c, 4, SP_STAGE_OF_ROW), 1);
  EXPECT_EQ(ZOV_getStageByRCIndex(&c, 5, SP_STAGE_OF_ROW), -1);
  EXPECT_EQ(ZOV_getStageByRCIndex(&c, -1, SP_STAGE_OF_ROW), -1);
  c.colStage = {1, 0};  // no begins: the stage array answers
  EXPECT_EQ(ZOV_getStageByRCIndex(&c, 0, SP_STAGE_OF_COL), 1);
  EXPECT_EQ(ZOV_getStageByRCIndex(&c, 2, SP_STAGE_OF_COL), -1);
  int s = -9;
  // The two lookups refuse the same bare core with different codes, so a caller cannot test for
  // just one of them.
  EXPECT_EQ(ZOV_getStageBySpar(&c, 0, &s), ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID);
  EXPECT_EQ(ZOV_getStageByIstv(&c, 0, &s), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Stages_, StageNamesAndIndices) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  // Starting from 7 shows that a failed lookup overwrites the output with -1 and does not leave
  // the old value standing.
  int stage = 7;
  char name[256];
  EXPECT_EQ(ZQgetStageIndex(model_, "TIME1", &stage), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(stage, -1);
  // Setting the count does not create names, so both directions of the lookup still refuse until
  // names are set.
  ASSERT_EQ(ZQsetNumStages(model_, 2), 0);
  EXPECT_EQ(ZQgetStageName(model_, 0, name), ZQERR_INFO_NOT_AVAILABLE);
  stage = 7;
  EXPECT_EQ(ZQgetStageIndex(model_, "TIME1", &stage), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(stage, -1);
  // Names are unique and of bounded length, and fit the stage count.
  const char *dup[] = {"FIRST", "FIRST"};
  EXPECT_EQ(sp_set_stage_names(model_, 2, dup), ZQERR_SP_STOCHASTIC_INPUT_INVALID);
  // 256 characters need 257 bytes with the terminator, one more than the name buffers of this test
  // hold.
  const std::string longer(256, 'x');
  const char *too_long[] = {"FIRST", longer.c_str()};
  EXPECT_EQ(sp_set_stage_names(model_, 2, too_long), ZQERR_SP_STOCHASTIC_INPUT_INVALID);
  const char *three[] = {"A", "B", "C"};
  EXPECT_EQ(sp_set_stage_names(model_, 3, three), ZQERR_INDEX_OUT_OF_RANGE);
  const char *names[] = {"FIRST", "SECOND"};
  ASSERT_EQ(sp_set_stage_names(model_, 2, names), 0);
  ASSERT_EQ(ZQgetStageName(model_, 1, name), 0);
  EXPECT_STREQ(name, "SECOND");
  EXPECT_EQ(ZQgetStageName(model_, 2, name), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetStageName(model_, -1, name), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQgetStageIndex(model_, "SECOND", &stage), 0);
  EXPECT_EQ(stage, 1);
  // A well-formed name that no stage has and a name that is too long give different codes, but
  // both reset the output to -1.
  EXPECT_EQ(ZQgetStageIndex(model_, "THIRD", &stage), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(stage, -1);
  EXPECT_EQ(ZQgetStageIndex(model_, longer.c_str(), &stage), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(stage, -1);
  // The table follows renamed stages once the name tables are dropped.
  const char *renamed[] = {"ONE", "TWO"};
  ASSERT_EQ(sp_set_stage_names(model_, 2, renamed), 0);
  ZQfreeStocHashMemory(model_);
  ASSERT_EQ(ZQgetStageIndex(model_, "TWO", &stage), 0);
  EXPECT_EQ(stage, 1);
}

TEST_F(Stages_, DefaultNamesOfRowsAndColumns) {
  // Thirteen columns give an index of two digits, which shows the zero padding: index 12 becomes C
  // and seven digits. The number is the zero-based index itself, not a count from one.
  DenseLp lp = two_stage_lp();
  lp.n = 13;
  // The matrix is a flat array of rows, each lp.n wide, so a new width means rebuilding it whole.
  // Cost and bounds must grow to 13 entries with it.
  lp.a.clear();
  for (int i = 0; i < lp.m; ++i)
    for (int j = 0; j < lp.n; ++j) lp.a.push_back(j == i ? 1 : 0);
  lp.cost.assign(13, 0), lp.lb.assign(13, 0), lp.ub.assign(13, 1);
  ASSERT_EQ(load(lp), 0);
  char name[256];
  ASSERT_EQ(ZQI_getVariableNamej(model_, 12, name), 0);
  EXPECT_STREQ(name, "C0000012");
  ASSERT_EQ(ZQI_getConstraintNamei(model_, 2, name), 0);
  EXPECT_STREQ(name, "R0000002");
  // Negative indices stand for special names, and their meaning depends on the row flag: -5 is
  // valid for a column and refused for a row, while -1 is the reverse. Column 13 is the first
  // index past the end.
  struct Case {
    bool row;
    int index, rc;
    const char *name;
  } cases[] = {
      {false, -5, 0, "RHS1"}, {false, -1, ZQERR_COLUMN_INDEX_OUT_OF_RANGE, ""},
      {true, -1, 0, "OBJ1"},  {true, -3, 0, "BND1"},
      {true, -5, ZQERR_ROW_INDEX_OUT_OF_RANGE, ""}, {false, 13, ZQERR_INDEX_OUT_OF_RANGE, ""},
  };
  for (const Case &c : cases) {
    // Clearing the buffer keeps the name of an earlier case from passing for the answer of this
    // one.
    name[0] = 0;
    const int rc = c.row ? ZQI_getConstraintNamei(model_, c.index, name)
                         : ZQI_getVariableNamej(model_, c.index, name);
    EXPECT_EQ(rc, c.rc) << c.index;
    if (!rc) {
      EXPECT_STREQ(name, c.name);
    }
  }
}

class CoreSplit : public StochTest {};

TEST_F(CoreSplit, TwoStageCoreInStageOrder) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  const SPCore &c = core();
  EXPECT_TRUE(c.flags & SPC_BUILT);
  EXPECT_FALSE(c.flags & SPC_INSTRUCTION);
  // Two stages make 2 * 3 / 2 = 3 blocks on and below the diagonal, stored row by row: (0,0),
  // (1,0), (1,1).
  EXPECT_EQ(c.numBlocks, 3);
  EXPECT_EQ(c.rowStageBeg, (Stages{0, 1, 3}));
  EXPECT_EQ(c.colStageBeg, (Stages{0, 2, 4}));
  EXPECT_EQ(c.rowPerm, (Stages{0, 1, 2}));
  // Block (0, 0): row 0 with x0, x1; (1, 0): 2 x0 in row 1, x1 in row 2;
  // (1, 1): x2 in row 1, 3 x3 in row 2.
  using T = std::vector<std::vector<double>>;
  EXPECT_EQ(triples(c.blocks[0]), (T{{0, 0, 1}, {0, 1, 1}}));
  EXPECT_EQ(triples(c.blocks[1]), (T{{0, 0, 2}, {1, 1, 1}}));
  // Indices count from the start of the block's stage: x3 is core column 3 and stage 1 begins at
  // column 2, so it becomes 1. Core row 2 likewise becomes 2 - 1 = 1.
  EXPECT_EQ(triples(c.blocks[2]), (T{{0, 0, 1}, {1, 1, 3}}));
  EXPECT_EQ(c.blocks[2].rhs, (std::vector<double>{3, 5}));
  EXPECT_EQ(c.blocks[2].cost, (std::vector<double>{0.5, 4}));
  EXPECT_EQ(c.blocks[2].upper, (std::vector<double>{7, 8}));
  EXPECT_EQ(std::string(c.blocks[2].rowTypes.begin(), c.blocks[2].rowTypes.end()), "GE");
  // Nonzeros are counted by the stage of their row, so stage 1 gets the entries of both its
  // blocks, 2 + 2 = 4.
  EXPECT_EQ(c.stageNonzeros, (Stages{2, 4}));
  EXPECT_EQ(c.blockPattern[1], (Stages{1, 1, 2}));
  ASSERT_NE(c.coreModel, nullptr);
  EXPECT_NE(log_.find("Core model (MPS) has 2 time stages, 3 blocks, 3 of which are nzs."),
            std::string::npos);
  // A second split changes nothing.
  ZQmodel *copy = c.coreModel;
  EXPECT_EQ(ZOV_buildCoreMtrx(&core(), model_), 0);
  EXPECT_EQ(core().coreModel, copy);
}

// The same core loaded with rows (r1, r0, r2) and columns (x2, x0, x3, x1):
// the split orders both by stage, keeping the loaded order within a stage.
TEST_F(CoreSplit, OutOfOrderCoreIsReorderedAndReadBackAsLoaded) {
  const DenseLp base = two_stage_lp();
  DenseLp lp = base;
  const int rows[] = {1, 0, 2}, cols[] = {2, 0, 3, 1};
  for (int i = 0; i < 3; ++i) {
    // rows[i] is the base row placed at position i, so the host's row 0 is r1. The stage arrays
    // passed below follow this shuffled order too.
    lp.rhs[i] = base.rhs[rows[i]];
    lp.types[i] = base.types[rows[i]];
    for (int j = 0; j < 4; ++j) lp.a[i * 4 + j] = base.a[rows[i] * 4 + cols[j]];
  }
  for (int j = 0; j < 4; ++j)
    lp.cost[j] = base.cost[cols[j]], lp.lb[j] = base.lb[cols[j]], lp.ub[j] = base.ub[cols[j]];
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(2, {1, 0, 1}, {1, 0, 1, 0}), 0);
  const SPCore &c = core();
  EXPECT_TRUE(c.flags & SPC_PERMUTED);
  // The permutation swaps two rows and is its own inverse, so rows alone cannot tell rowPerm from
  // rowPos; the columns below can.
  EXPECT_EQ(c.rowPerm, (Stages{1, 0, 2}));
  EXPECT_EQ(c.rowPos, (Stages{1, 0, 2}));
  EXPECT_EQ(c.rowStage, (Stages{0, 1, 1}));
  // colPerm goes from split position to loaded index: x0 was loaded at 1, x1 at 3, x2 at 0, x3 at
  // 2. colPos is the inverse: loaded column 0 (x2) sits at position 2. Swapping the two would mix
  // up columns without any index going out of range.
  EXPECT_EQ(c.colPerm, (Stages{1, 3, 0, 2}));
  EXPECT_EQ(c.colPos, (Stages{2, 0, 3, 1}));
  EXPECT_NE(log_.find("\nTemporal-ordering rows..."), std::string::npos);
  // The blocks are those of the core in stage order.
  using T = std::vector<std::vector<double>>;
  EXPECT_EQ(triples(c.blocks[1]), (T{{0, 0, 2}, {1, 1, 1}}));
  EXPECT_EQ(triples(c.blocks[2]), (T{{0, 0, 1}, {1, 1, 3}}));
  // Getters answer in the order the host loaded.
  EXPECT_EQ(row_stages(model_), (Stages{1, 0, 1}));
  EXPECT_EQ(col_stages(model_), (Stages{1, 0, 1, 0}));
}

TEST_F(CoreSplit, RefusedCores) {
  struct Case {
    const char *what;
    Stages rows, cols;
    int order_flag, rc;
    const char *line;
  } cases[] = {
      // Row 0 (stage 0) holds x1, put in stage 1.
      {"entry above the diagonal", {0, 1, 1}, {0, 1, 1, 1}, 1, ZQERR_TOTAL_NONZERO_COUNT,
       "\n*** Warning: Block angularity of core matrix is violated by A(0,1), (rstg,cstg):(0,1)."},
      {"stage 1 without rows", {0, 0, 0}, {0, 0, 1, 1}, 1, ZQERR_SP_NO_ROWS_WERE_ASSIGNED_STAGES,
       "\n***Warning: No rows were assigned to stage 1.\n"},
      {"stage 1 without columns", {0, 1, 1}, {0, 0, 0, 0}, 1,
       ZQERR_SP_NO_COLUMNS_WERE_ASSIGNED_STAGES, "\n***Warning: No columns were assigned to stage 1.\n"},
      {"reordering off", {0, 1, 1}, {0, 0, 1, 1}, 0, ZQERR_SP_UNDERLYING_MODEL_INVALID_TEMPORAL_ORDER,
       ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Each case needs a fresh model, since stages and flags of the previous one would carry over.
    // The framework's own TearDown then ends the last case.
    TearDown();
    SetUp();
    log_.clear();
    ASSERT_EQ(load(two_stage_lp()), 0);
    // Set before the stages are loaded, because the split reads it. With it off, even a core
    // already in stage order is refused, as the last case shows.
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_CORE_ORDER_BY_STAGE, k.order_flag), 0);
    EXPECT_EQ(staged(2, k.rows, k.cols), k.rc);
    // A refused split must not look finished: the built flag stays off and no core model is left
    // behind.
    EXPECT_FALSE(core().flags & SPC_BUILT);
    EXPECT_EQ(core().coreModel, nullptr);
    EXPECT_NE(log_.find(k.line), std::string::npos) << log_;
  }
}

TEST_F(CoreSplit, StageZeroWithoutRowsIsOnlyAWarning) {
  DenseLp lp = two_stage_lp();
  lp.a = {0, 0, 0, 0, 2, 0, 1, 0, 0, 1, 0, 3};  // row 0 empty
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(staged(2, {1, 1, 1}, {0, 0, 1, 1}), 0);
  EXPECT_NE(log_.find("No rows were assigned to stage 0"), std::string::npos);
  // Equal begins mark the empty stage 0, and all three rows fall in stage 1. Only a later stage
  // without rows is refused.
  EXPECT_EQ(core().rowStageBeg, (Stages{0, 0, 3}));
}

TEST_F(CoreSplit, QuadraticObjectiveTermLandsInItsStageBlock) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  // Row -1 stands for the objective. Both columns, x3 and x2, are in stage 1, so the term belongs
  // to block (1,1).
  const int qrow[] = {-1}, q1[] = {3}, q2[] = {2};
  const double qv[] = {1.5};
  ASSERT_EQ(ZQloadQCData(model_, 1, qrow, q1, q2, qv), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  const SPStageBlock &b = core().blocks[2];
  ASSERT_EQ(b.qCount, 1);
  // The objective marker is kept as it is and not shifted to a row of the block.
  EXPECT_EQ(b.qRow[0], -1);
  EXPECT_EQ(b.qVal[0], 1.5);
  EXPECT_EQ(core().stageQTerms, (Stages{0, 1}));
  // The flag stays off because the only quadratic term is in the objective, not in a constraint
  // row.
  EXPECT_FALSE(core().flags & SPC_QC_ROWS);
}

// Cones take the stage of their members; a cone across stages stops the split.
TEST_F(CoreSplit, ConesBelongToOneStage) {
  DenseLp lp = two_stage_lp();
  lp.lb = {0, 0, -1e30, -1e30};
  lp.ub = {5, 6, 1e30, 1e30};
  ASSERT_EQ(load(lp), 0);
  const int beg[] = {0, 2}, in_stage[] = {2, 3};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, beg, in_stage), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  EXPECT_EQ(core().coneStage, (Stages{1}));
  const SPStageBlock &d = core().blocks[2];
  EXPECT_EQ(d.nCones, 1);
  // Cone members are renumbered within the block like matrix columns: core columns 2 and 3 less
  // the stage begin 2 give 0 and 1.
  EXPECT_EQ(d.coneCols, (Stages{0, 1}));
  EXPECT_EQ(d.coneBeg, (Stages{0, 2}));
  EXPECT_EQ(core().blocks[0].nCones, 0);

  TearDown();
  SetUp();
  ASSERT_EQ(load(lp), 0);
  // x1 is in stage 0 and x2 in stage 1, so no single stage can own this cone.
  const int across[] = {1, 2};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, beg, across), 0);
  EXPECT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), ZQERR_NOT_SUPPORTED);
  EXPECT_FALSE(core().flags & SPC_BUILT);
}

}  // namespace
}  // namespace stoch_test
