// Storage capacity, free slots in columns, compression and the sparse
// matrices read from a model.
#include "foundation/lmat.h"
#include "model/model_lmat.h"
#include "model_fixture.h"

namespace model_test {
namespace {

using Storage = ModelTest;

TEST_F(Storage, CapacityRequestsGrowTrimAndIgnoreNegatives) {
  load_small();
  const int nv = model_->nvars_alloc, nc = model_->ncons_alloc;
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(model_->nvars_alloc, nv);
  EXPECT_EQ(model_->ncons_alloc, nc);
  ASSERT_EQ(ZQsetProbAllocSizes(model_, 40, 30, -1, 100, -1, -1), 0);
  EXPECT_EQ(model_->nvars_alloc, 40);
  EXPECT_EQ(model_->ncons_alloc, 30);
  EXPECT_EQ(model_->ub[39], 1e30);  // new columns start with an infinite upper bound
  // A column request below nvars trims to exactly nvars; 0 changes nothing.
  ASSERT_EQ(ZQsetProbAllocSizes(model_, 2, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(model_->nvars_alloc, 4);
  ASSERT_EQ(ZQsetProbAllocSizes(model_, 0, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(model_->nvars_alloc, 4);
  // An entry request not above the capacity trims to what is in use plus one.
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, -1, 3, -1, -1), 0);
  EXPECT_EQ(model_->nnz_alloc, 8);
  EXPECT_EQ(col(3), (Entries{{2, 6.0}}));
  EXPECT_EQ(ZQsetProbAllocSizes(nullptr, 1, 1, 1, 1, 1, 1), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Storage, RowArraysKeepTheirExtraEntryThroughGrowthAndCompression) {
  load_small();
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, 50, -1, -1, -1, -1), 0);
  model_->rhs[50] = 1;  // the entry past the capacity exists
  model_->contype[50] = 'N';
  ZQcompressModel(model_);
  EXPECT_EQ(model_->ncons_alloc, 3);
  model_->rhs[3] = 2;  // and still exists after shrinking to the row count
  model_->contype[3] = 'N';
  if (model_->rng_val) model_->rng_val[3] = 0;
  EXPECT_EQ(row(2), (Entries{{0, 5.0}, {3, 6.0}}));
}

TEST_F(Storage, CompressionClosesGapsAndKeepsEveryColumn) {
  load_small();
  const int extra[] = {0, 0, 3, 0};
  ASSERT_EQ(ZQaddEmptySpacesAcolumns(model_, extra), 0);
  EXPECT_GE(model_->acol_beg[3] - model_->acol_beg[2] - model_->acol_len[2], 3);
  EXPECT_EQ(model_->acol_beg[0], 0);
  ZQcompressModel(model_);
  EXPECT_EQ(model_->acol_beg[2], 4);
  EXPECT_EQ(model_->acol_beg[4], 6);
  EXPECT_EQ(model_->nnz_alloc, 6);
  EXPECT_EQ(col(0), (Entries{{0, 1.0}, {2, 5.0}}));
  EXPECT_EQ(col(1), (Entries{{0, 2.0}, {1, 3.0}}));
  EXPECT_EQ(col(2), (Entries{{1, 4.0}}));
  EXPECT_EQ(col(3), (Entries{{2, 6.0}}));
}

TEST_F(Storage, EmptySpaceRequestsMoveOnlyWhatTheyMust) {
  load_small();
  // Column 1 already offers one free slot: nothing moves.
  const int one[] = {0, 1, 0, 0};
  std::vector<int> before(model_->acol_beg, model_->acol_beg + 5);
  ASSERT_EQ(ZQaddEmptySpacesAcolumns(model_, one), 0);
  EXPECT_EQ(std::vector<int>(model_->acol_beg, model_->acol_beg + 5), before);
  // Column 0 asks for two: every later column moves right by two.
  const int two[] = {2, 0, 0, 0};
  ASSERT_EQ(ZQaddEmptySpacesAcolumns(model_, two), 0);
  EXPECT_EQ(model_->acol_beg[0], 0);
  EXPECT_EQ(model_->acol_beg[1], 4);
  EXPECT_EQ(model_->acol_beg[4], 9);
  EXPECT_EQ(col(1), (Entries{{0, 2.0}, {1, 3.0}}));
  EXPECT_EQ(col(3), (Entries{{2, 6.0}}));
  EXPECT_EQ(ZQaddEmptySpacesAcolumns(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Storage, NameStoreRequestsOnlyGrow) {
  load_small();
  ASSERT_EQ(ZQsetProbNameAllocSizes(model_, 100, 50), 0);
  EXPECT_EQ(model_->colname_size, 100);
  ASSERT_EQ(ZQsetProbNameAllocSizes(model_, 10, 10), 0);
  EXPECT_EQ(model_->colname_size, 100);
  EXPECT_EQ(model_->rowname_size, 50);
}

TEST_F(Storage, RowMatrixDropsSmallEntriesOnRequest) {
  const double c[] = {1}, b[] = {0, 0, 0};
  const int beg[] = {0, 2}, rows[] = {0, 2};
  const double vals[] = {1.5, 0.0};
  ASSERT_EQ(ZQloadLPData(model_, 3, 1, ZQ_MIN, 0, c, b, "LLL", 2, beg, nullptr, vals, rows, nullptr,
                         nullptr),
            0);
  lmat *a = lmat_get_arow_model(model_, 5, 10, 1, 0, 0.0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->maxnvec, 8);
  EXPECT_EQ(a->maxnnz, 12);
  EXPECT_EQ((std::vector<int>(a->starts, a->starts + 4)), (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(a->values[1], 0.0);
  lmat_destroy(&a);
  a = lmat_get_arow_model(model_, 0, 0, 1, 1, 1e-12);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->starts[3], 1);
  EXPECT_EQ(a->starts[2], 1);
  lmat_destroy(&a);
  int dropped = -1;
  a = lmat_get_acol_model(model_, 0, 0, 0, 1, &dropped, 1e-12);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(a->starts[1], 1);
  lmat_destroy(&a);
  // A nonlinear occurrence in row 2 survives the drop, shown as 1.0.
  model_->nlp_beg = static_cast<int *>(std::calloc(2, sizeof(int)));
  model_->nlp_len = static_cast<int *>(std::calloc(1, sizeof(int)));
  model_->nlp_pos = static_cast<int *>(std::calloc(1, sizeof(int)));
  model_->nlp_len[0] = 1;
  model_->nlp_pos[0] = 1;  // second entry of the column: row 2
  model_->nlp_beg[1] = 1;
  model_->nnlp_nnz = 1;
  a = lmat_get_acol_model(model_, 0, 0, 1, 1, &dropped, 1e-12);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(a->indices[1], 2);
  EXPECT_EQ(a->values[1], 1.0);
  lmat_destroy(&a);
  a = lmat_get_arow_model_nlp(model_, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((std::vector<int>(a->starts, a->starts + 4)), (std::vector<int>{0, 0, 0, 1}));
  lmat_destroy(&a);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST_F(Storage, QuadraticCapacityIsKeptWhileBlocksExistAndReleasedOtherwise) {
  load_small();
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, 4, -1, 8, -1), 0);
  EXPECT_EQ(model_->nqcrows_alloc, 4);
  EXPECT_EQ(model_->nqc_nnz_alloc, 8);
  EXPECT_NE(model_->qc_rowmap, nullptr);
  model_->nqcrows = 2;
  model_->nqc_nnz = 3;
  // A request of 0 is raised to the blocks in use.
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, 0, -1, 0, -1), 0);
  EXPECT_EQ(model_->nqcrows_alloc, 2);
  EXPECT_EQ(model_->nqc_nnz_alloc, 3);
  // Without blocks in use the same request releases every quadratic array.
  model_->nqcrows = 0;
  model_->nqc_nnz = 0;
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, 0, -1, -1, -1), 0);
  EXPECT_EQ(model_->nqcrows_alloc, 0);
  EXPECT_EQ(model_->qc_row, nullptr);
  EXPECT_EQ(model_->qc_val, nullptr);
}

TEST_F(Storage, NonlinearEntrySlotsGrowPerColumnKeepingOrder) {
  load_small();
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, -1, -1, -1, 2), 0);
  ASSERT_NE(model_->nlp_pos, nullptr);
  // Column 0 has one nonlinear entry (its second matrix entry), column 3 one.
  model_->nlp_len[0] = 1, model_->nlp_pos[0] = 1;
  model_->nlp_beg[1] = model_->nlp_beg[2] = model_->nlp_beg[3] = 1;
  model_->nlp_len[3] = 1, model_->nlp_pos[1] = 0;
  model_->nlp_beg[4] = 2;
  model_->nnlp_nnz = 2;
  const int extra[] = {2, 0, 0, 0};
  ASSERT_EQ(ZQaddEmptySpacesNLPAcolumns(model_, extra), 0);
  EXPECT_EQ(model_->nlp_beg[0], 0);
  EXPECT_GE(model_->nlp_beg[1] - model_->nlp_beg[0], 3);
  EXPECT_EQ(model_->nlp_pos[model_->nlp_beg[3]], 0);
  EXPECT_EQ(model_->nlp_pos[0], 1);
  int cnt = 0, rows[2];
  double v[2];
  ASSERT_EQ(ZQgetNLPVariableDataj(model_, 3, &cnt, rows, v), 0);
  EXPECT_EQ(cnt, 1);
  EXPECT_EQ(rows[0], 2);
  EXPECT_EQ(v[0], 6.0);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST_F(Storage, QuadraticCompressionDropsEmptyBlocksAndClosesGaps) {
  load_small();
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, 3, -1, 8, -1), 0);
  // Blocks of 2, 0 and 3 terms with a gap between them.
  const int rows[] = {-1, 0, 2}, cnt[] = {2, 0, 3}, beg[] = {0, 2, 5};
  for (int k = 0; k < 3; ++k) {
    model_->qc_row[k] = rows[k];
    model_->qc_cnt[k] = cnt[k];
    model_->qc_beg[k] = beg[k];
  }
  for (int t = 0; t < 8; ++t) model_->qc_val[t] = t;
  model_->nqcrows = 3;
  model_->nqc_nnz = 5;
  compressQC(model_);
  EXPECT_EQ(model_->nqcrows, 2);
  EXPECT_EQ(model_->qc_beg[0], 0);
  EXPECT_EQ(model_->qc_beg[1], 2);
  EXPECT_EQ(model_->qc_row[1], 2);
  EXPECT_EQ(model_->nqc_nnz, 5);
  EXPECT_EQ(model_->qc_val[2], 5.0);
  EXPECT_EQ(model_->qc_val[4], 7.0);
}

}  // namespace
}  // namespace model_test
