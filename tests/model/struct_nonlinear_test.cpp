// Loading the nonlinear structure and the nonlinear objective columns.
#include <gtest/gtest.h>

#include <vector>

#include "model/model.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::Entries;
using model_test::ModelTest;

class Nonlinear : public ModelTest {
 protected:
  // The base SetUp runs first because load_small fills in the model it prepares. The tests rely on
  // the loaded shape: three rows, four columns and six matrix entries.
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }
};

TEST_F(Nonlinear, MissingPositionsAreInsertedAndPlacesRecorded) {
  // Column 0 has rows 0 and 2: row 1 is inserted between them; column 1
  // (rows 0, 1) gets a coefficient at row 1; column 3 has row 2 only.
  int beg[] = {0, 1, 2, 2}, cnt[] = {1, 1, 0, 2};
  // Each column takes cnt[j] entries of rows and coef from beg[j] on. Column 0 gets (1, 0.5),
  // column 1 gets (1, 7), column 2 gets none, and column 3 gets (2, 8) then (0, 9), deliberately
  // out of row order.
  int rows[] = {1, 1, 2, 0};
  double coef[] = {0.5, 7, 8, 9};
  int objcols[] = {3, 0};
  double objcoef[] = {1.5, 2.5};
  const int nnz = model_->nnz;
  ASSERT_EQ(ZQloadNLPData(model_, beg, cnt, coef, rows, 2, objcols, objcoef), 0);
  EXPECT_EQ(col(0), (Entries{{0, 1}, {1, 0.5}, {2, 5}}));
  EXPECT_EQ(col(1), (Entries{{0, 2}, {1, 7}}));
  EXPECT_EQ(col(3), (Entries{{0, 9}, {2, 8}}));
  // Of the four positions only row 1 of column 0 and row 0 of column 3 were absent, so the matrix
  // grows by two. The other two, row 1 of column 1 and row 2 of column 3, only have their values
  // overwritten.
  EXPECT_EQ(model_->nnz, nnz + 2);
  EXPECT_EQ(model_->nlp_pos[model_->nlp_beg[0]], 1);
  EXPECT_EQ(model_->nnlp_nnz, 4);
  // Row 1 is named by columns 0 and 1.
  EXPECT_EQ(model_->nlp_rowcnt[1], 2);
  // Columns 0, 1 and 3 count. Columns 0 and 3 are also objective columns but are counted once.
  EXPECT_EQ(model_->nnonlin_vars, 3);
  EXPECT_EQ(model_->nnonlin_rows, 4);  // three rows and the objective
  // Objective columns ascending with ranks from 1; costs set.
  EXPECT_EQ(model_->nlp_obj_col[0], 0);
  // The input order was 3, 0, so sorting gives column 3 rank 2. The costs move with their columns:
  // column 0 takes 2.5, the second value given.
  EXPECT_EQ(model_->nlp_obj_mark[3], 2);
  EXPECT_EQ(model_->cost[0], 2.5);

  std::vector<int> gbeg(5), gcnt(4), grows(8);
  std::vector<double> gcoef(8);
  int gnobj = 0, gobj[4];
  // The data comes back packed by column: index 0 is column 0, index 1 is column 1, and indices 2
  // and 3 are column 3. Its rows are now ascending, so coefficient 8 of row 2 has moved from index
  // 2 to index 3.
  ASSERT_EQ(ZQgetNLPData(model_, gbeg.data(), gcnt.data(), gcoef.data(), grows.data(), &gnobj, gobj,
                         nullptr, nullptr),
            0);
  EXPECT_EQ(gcnt, (std::vector<int>{1, 1, 0, 2}));
  EXPECT_EQ(grows[2], 0);  // column 3's places ascending: rows 0 then 2
  EXPECT_EQ(gcoef[3], 8.0);
  EXPECT_EQ(gnobj, 2);
}

TEST_F(Nonlinear, RefusedLoadsKeepTheModel) {
  // Both entries belong to column 0 in every case, so only the row and objective lists decide the
  // outcome.
  int beg[] = {0, 0, 0, 0}, cnt[] = {2, 0, 0, 0};
  // In order: row 3 is past the last row, row 1 appears twice, objective column 4 is past the last
  // column, and objective column 2 appears twice. The last two have valid rows, so the refusal
  // must come from the objective list.
  struct Case {
    std::vector<int> rows, obj;
    int code;
  } cases[] = {
      {{1, 3}, {}, ZQERR_INDEX_OUT_OF_RANGE},
      {{1, 1}, {}, ZQERR_INDEX_DUPLICATE},
      {{0, 1}, {4}, ZQERR_INDEX_OUT_OF_RANGE},
      {{0, 1}, {2, 2}, ZQERR_INDEX_DUPLICATE},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZQloadNLPData(model_, beg, cnt, nullptr, c.rows.data(),
                            static_cast<int>(c.obj.size()), c.obj.data(), nullptr),
              c.code);
    EXPECT_EQ(model_->nvars, 4) << "the model is kept";
    // In the last two cases row 1 of column 0 would have been inserted, so a count of 6 shows that
    // a bad objective list leaves no part of the matrix change behind.
    EXPECT_EQ(model_->nnz, 6);
    EXPECT_EQ(model_->nnlp_nnz, 0);
  }
  // Row -1 stands for the objective, so this loads a quadratic term on column 0. The structure
  // given afterwards is valid in itself and is refused because quadratic data is present.
  int r = -1, z = 0;
  double v = 1;
  ASSERT_EQ(ZQloadQCData(model_, 1, &r, &z, &z, &v), 0);
  int rows[] = {0, 1};
  EXPECT_EQ(ZQloadNLPData(model_, beg, cnt, nullptr, rows, 0, nullptr, nullptr),
            ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(model_->nvars, 4);
}

TEST_F(Nonlinear, ObjectiveColumnsAloneAndConesRefused) {
  // Column 3 is listed twice. Here the repeat is merged, giving two columns, whereas ZQloadNLPData
  // answers a repeated objective column with ZQERR_INDEX_DUPLICATE.
  int cols[] = {3, 1, 3};
  // Column 0 is valid and column 4 is not. The count staying at 0 shows that the valid one is not
  // kept either.
  EXPECT_EQ(ZQloadNLPObjectiveData(model_, 2, std::vector<int>{0, 4}.data(), nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->nnlp_obj_nnz, 0);
  ASSERT_EQ(ZQloadNLPObjectiveData(model_, 3, cols, nullptr), 0);
  EXPECT_EQ(model_->nnlp_obj_nnz, 2);
  EXPECT_EQ(model_->nlp_obj_col[0], 1);
  int cb[] = {0, 1}, cc[] = {2};
  // Nonlinear objective columns alone, without a nonlinear matrix entry, are enough to block
  // cones.
  EXPECT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, cb, cc), ZQERR_MODEL_ALREADY_LOADED);
  // Loading zero columns succeeds and empties the set.
  ASSERT_EQ(ZQloadNLPObjectiveData(model_, 0, nullptr, nullptr), 0);
  EXPECT_EQ(model_->nnlp_obj_nnz, 0);
}

TEST_F(Nonlinear, EntriesAndObjectiveColumnsAreAddedAndRemoved) {
  // Row lists must be strictly ascending. An equal neighbour and a descending one have separate
  // codes, and row 3 is refused even though row 0 before it is valid.
  int dup[] = {1, 1}, desc[] = {2, 1}, out[] = {0, 3};
  EXPECT_EQ(ZQaddNLPAj(model_, 0, 2, dup, nullptr), ZQERR_INDEX_DUPLICATE);
  EXPECT_EQ(ZQaddNLPAj(model_, 0, 2, desc, nullptr), 2063);
  EXPECT_EQ(ZQaddNLPAj(model_, 0, 2, out, nullptr), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->nnlp_nnz, 0);
  // Row 2 of column 0 exists; row 1 does not and is created with its value.
  int rows[] = {1, 2};
  double vals[] = {3, 4};
  ASSERT_EQ(ZQaddNLPAj(model_, 0, 2, rows, vals), 0);
  EXPECT_EQ(col(0), (Entries{{0, 1}, {1, 3}, {2, 4}}));
  EXPECT_EQ(model_->nnlp_nnz, 2);
  EXPECT_EQ(model_->nlp_len[0], 2);
  // Rows 0, 1 and 2 of column 0 are now all present, so the two nonlinear entries sit at places 1
  // and 2.
  EXPECT_EQ(model_->nlp_pos[model_->nlp_beg[0]], 1);
  EXPECT_EQ(model_->nlp_pos[model_->nlp_beg[0] + 1], 2);
  EXPECT_EQ(model_->nnonlin_vars, 1);
  // Again for one entry: only the value changes.
  int one = 1;
  double v = 9;
  ASSERT_EQ(ZQaddNLPAj(model_, 0, 1, &one, &v), 0);
  EXPECT_EQ(model_->nnlp_nnz, 2);
  EXPECT_EQ(col(0), (Entries{{0, 1}, {1, 9}, {2, 4}}));
  // A later column's entry; an insertion before the earlier places of
  // column 0 keeps them pointing at their rows.
  int r0 = 0;
  ASSERT_EQ(ZQaddNLPAj(model_, 3, 1, &r0, nullptr), 0);
  EXPECT_EQ(model_->nlp_rowcnt[0], 1);
  std::vector<int> gbeg(5), gcnt(4), grows(4);
  // Column 0 fills indices 0 and 1 with rows 1 and 2, and column 3 follows at index 2 with row 0.
  // Outputs passed as null are skipped.
  ASSERT_EQ(ZQgetNLPData(model_, gbeg.data(), gcnt.data(), nullptr, grows.data(), nullptr, nullptr,
                         nullptr, nullptr),
            0);
  EXPECT_EQ(gcnt, (std::vector<int>{2, 0, 0, 1}));
  EXPECT_EQ(grows[1], 2);
  EXPECT_EQ(grows[2], 0);

  int objs[] = {1, 3};
  double costs[] = {5, 6};
  ASSERT_EQ(ZQaddNLPobj(model_, 2, objs, costs), 0);
  // Column 1 is already in the set and is merged, leaving 0, 1, 3. Column 0 goes in front, so the
  // rank of column 3 rises from 2 to 3, and without costs the earlier 6 stays.
  int more[] = {0, 1};
  ASSERT_EQ(ZQaddNLPobj(model_, 2, more, nullptr), 0);
  EXPECT_EQ(model_->nnlp_obj_nnz, 3);
  EXPECT_EQ(model_->nlp_obj_mark[3], 3);
  EXPECT_EQ(model_->cost[3], 6.0);
  // Columns 0 and 3 count through their matrix entries, column 1 through the objective only.
  EXPECT_EQ(model_->nnonlin_vars, 3);
  int del[] = {1, 3};
  EXPECT_EQ(ZQdeleteNLPobj(model_, 1, std::vector<int>{4}.data()), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQdeleteNLPobj(model_, 2, del), 0);
  EXPECT_EQ(model_->nnlp_obj_nnz, 1);
  EXPECT_EQ(model_->nlp_obj_col[0], 0);
  // A mark of 0 means the column is not in the nonlinear objective, which is why ranks start at 1.
  EXPECT_EQ(model_->nlp_obj_mark[3], 0);
  EXPECT_EQ(model_->nnonlin_vars, 2);  // columns 0 and 3 keep entries
}

}  // namespace
