// Model data queries: row scans, availability gates and structured data.
#include <climits>
#include <cstring>

#include "model_fixture.h"

namespace model_test {
namespace {

using Queries = ModelTest;

// Rows are read in rising, falling and mixed order, and each must give the same entries whatever
// row was read before it. A reader that keeps its position between calls has to find its way again
// after a step back or a jump.
TEST_F(Queries, RowsReadTheSameForwardBackwardAndAfterJumps) {
  load_small();
  // Pairs are (column, coefficient), so the first list is the row x0 + 2 x1.
  const std::vector<Entries> expected = {
      {{0, 1.0}, {1, 2.0}}, {{1, 3.0}, {2, 4.0}}, {{0, 5.0}, {3, 6.0}}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i), expected[i]) << i;
  for (int i = 2; i >= 0; --i) EXPECT_EQ(row(i), expected[i]) << i;
  // The sequence repeats row 1, steps back to 0, jumps over 1 to 2 and then returns.
  for (int i : {1, 1, 0, 2, 0}) EXPECT_EQ(row(i), expected[i]) << i;
  char t = 0;
  double b = 0;
  int cnt = 0;
  // Null index and value pointers leave out the entries, while type, right-hand side and count are
  // still delivered.
  ASSERT_EQ(ZQgetLPConstraintDatai(model_, 1, &t, &b, &cnt, nullptr, nullptr), 0);
  EXPECT_EQ(t, 'G');
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(ZQgetLPConstraintDatai(model_, 3, &t, &b, &cnt, nullptr, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(Queries, RowsOfAModelWithoutColumnsAreEmpty) {
  const int beg[] = {0};
  const double b[] = {1, 2};
  // With no columns the start array holds just its closing 0 and the column arrays may be null;
  // the two rows still exist and can be read.
  ASSERT_EQ(ZQloadLPData(model_, 2, 0, ZQ_MIN, 0, nullptr, b, "LE", 0, beg, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            0);
  EXPECT_TRUE(row(1).empty());
}

TEST_F(Queries, GatesRefuseWhileDataMayNotBeRead) {
  load_small();
  double v = 0;
  model_->cb_access = -1;
  EXPECT_EQ(ZQgetLowerBoundj(model_, 0, &v), ZQERR_INFO_NOT_AVAILABLE);
  char name[8];
  EXPECT_EQ(ZQgetVariableNamej(model_, 0, name), ZQERR_INFO_NOT_AVAILABLE);
  model_->cb_access = 3;  // rows from k - 2 on are hidden from the callback
  char t;
  // With k = 3 hiding starts at row 3 - 2 = 1, so row 0 is answered and row 1 refused.
  EXPECT_EQ(ZQgetConstraintDatai(model_, 0, &t, nullptr, nullptr), 0);
  EXPECT_EQ(ZQgetConstraintDatai(model_, 1, &t, nullptr, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  model_->cb_access = 0;
  model_->msw_worker = 1;
  EXPECT_EQ(ZQgetObjectivej(model_, 0, &v), ZQERR_INFO_NOT_AVAILABLE);
  int nc;
  EXPECT_EQ(ZQgetVarTypeCount(model_, &nc, nullptr, nullptr), 0);  // not refused on workers
  model_->msw_worker = 0;
  // The worker flag is cleared first, otherwise the gate would answer before the index check.
  // Columns run from 0 to 3, so 4 is the first bad index.
  EXPECT_EQ(ZQgetUpperBoundj(model_, 4, &v), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetUpperBoundj(nullptr, 0, &v), ZQERR_ILLEGAL_NULL_POINTER);
  // Without names, name queries answer "not available".
  EXPECT_EQ(ZQgetVariableNamej(model_, 0, name), ZQERR_INFO_NOT_AVAILABLE);
  // The start value 5 shows that a refused lookup still writes -1.
  int idx = 5;
  EXPECT_EQ(ZQgetVariableIndex(model_, "x", &idx), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(idx, -1);
  char *rp[3];
  char text[16];
  EXPECT_EQ(ZQgetNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, rp, text, nullptr,
                          nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Queries, VariableTypeCountsAddSetMembersAndSemicontinuousToBinaries) {
  SmallLp lp;
  lp.lb = {0, 0, 0, 0};
  lp.ub = {1, 1, 5, 9};
  ASSERT_EQ(load(lp), 0);
  // Column 1 is the declared binary and column 2, an 'I' on [0, 5], stays a general integer.
  ASSERT_EQ(ZQloadVarType(model_, "IBIS"), 0);
  int c = 0, b = 0, i = 0;
  ASSERT_EQ(ZQgetVarTypeCount(model_, &c, &b, &i), 0);
  // Column 0 is 'I' on [0, 1]: a binary. Column 3 is semicontinuous.
  EXPECT_EQ(b, 2 + 1);
  EXPECT_EQ(i, 1);
  // Column 3 counts as continuous as well as among the binaries, so the three counts add up to 5
  // for four columns.
  EXPECT_EQ(c, 1);
}

TEST_F(Queries, StructuredDataComeBackInTheirLayout) {
  load_small();
  // Two sets: an SOS1 {0, 2} and a cardinality set {1, 3} of cardinality 1.
  model_->nsets = 2;
  model_->set_type = static_cast<char *>(std::malloc(2));
  model_->set_type[0] = 1;
  model_->set_type[1] = 4;
  model_->set_card = static_cast<int *>(std::malloc(2 * sizeof(int)));
  // Entry 0 is left unset on purpose of the layout: the cardinality 1 expected for the SOS1 set
  // must follow from its type.
  model_->set_card[1] = 1;
  model_->set_cnt = static_cast<int *>(std::malloc(2 * sizeof(int)));
  model_->set_cnt[0] = model_->set_cnt[1] = 2;
  model_->set_beg = static_cast<int *>(std::malloc(3 * sizeof(int)));
  // There is one more offset than sets: set k owns members set_beg[k] up to set_beg[k + 1] - 1, so
  // set 1 holds columns 1 and 3.
  model_->set_beg[0] = 0, model_->set_beg[1] = 2, model_->set_beg[2] = 4;
  model_->set_col = static_cast<int *>(std::malloc(4 * sizeof(int)));
  const int members[] = {0, 2, 1, 3};
  std::memcpy(model_->set_col, members, sizeof members);
  int ns, nnz, card[2], cnt[2], beg[2], cols[4];
  char types[2];
  ASSERT_EQ(ZQgetSETSData(model_, &ns, &nnz, types, card, cnt, beg, cols), 0);
  EXPECT_EQ(ns, 2);
  EXPECT_EQ(nnz, 4);
  EXPECT_EQ(card[0], 1);
  EXPECT_EQ(card[1], 1);
  EXPECT_EQ(beg[1], 2);
  char one[2] = {'x', 'y'};
  ASSERT_EQ(ZQgetSETSDatai(model_, 1, one, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(one[0], 4);
  EXPECT_EQ(one[1], 'y');  // exactly one type character is written
  EXPECT_EQ(ZQgetSETSDatai(model_, 2, one, nullptr, nullptr, nullptr), ZQERR_INDEX_OUT_OF_RANGE);
  // A 2x2 semidefinite block with its (1, 0) entry absent.
  model_->nPOSD = 1;
  model_->posd_blocks = static_cast<ZQposd_block *>(std::calloc(1, sizeof(ZQposd_block)));
  model_->posd_blocks[0].dim = 2;
  model_->posd_blocks[0].ntri = 3;
  model_->posd_blocks[0].var = static_cast<int *>(std::malloc(3 * sizeof(int)));
  // The triangle is stored row by row as (0,0), (1,0), (1,1), with -1 for an absent entry.
  const int tri[] = {0, -1, 3};
  std::memcpy(model_->posd_blocks[0].var, tri, sizeof tri);
  int nb, dims[1], pnnz[1], pbeg[2], rp[3], cp[3], vars[3];
  ASSERT_EQ(ZQgetPOSDData(model_, &nb, dims, pnnz, pbeg, rp, cp, vars), 0);
  // The absent entry is dropped, so the second triple returned is (1, 1) with variable 3.
  EXPECT_EQ(pnnz[0], 2);
  EXPECT_EQ(pbeg[1], 2);
  EXPECT_EQ(rp[1], 1);
  EXPECT_EQ(cp[1], 1);
  EXPECT_EQ(vars[1], 3);
}

TEST_F(Queries, QuadraticRowsAreFoundInAnyOrder) {
  load_small();
  // Blocks for the objective (-1) and rows 0 and 2.
  ASSERT_EQ(ZQsetProbAllocSizes(model_, -1, -1, 3, -1, 4, -1), 0);
  // Block k covers terms bbeg[k] to bbeg[k] + bcnt[k] - 1: row 0 has terms 1 and 2, row 2 has term
  // 3.
  const int brow[] = {-1, 0, 2}, bcnt[] = {1, 2, 1}, bbeg[] = {0, 1, 3};
  for (int k = 0; k < 3; ++k) {
    model_->qc_row[k] = brow[k];
    model_->qc_cnt[k] = bcnt[k];
    model_->qc_beg[k] = bbeg[k];
  }
  model_->nqcrows = 3;
  for (int t = 0; t < 4; ++t) {
    // The first column equals the term number, so it tells which term a query returned.
    model_->qc_col1[t] = t;
    model_->qc_col2[t] = 3;
    model_->qc_val[t] = 10.0 + t;
  }
  model_->nqc_nnz = 4;
  // Row 1 exists but has no block, which is a success with zero terms.
  for (int r : {2, 0, -1, 1, 2}) {
    int cnt = -1, c1[2];
    ASSERT_EQ(ZQgetQCDatai(model_, r, &cnt, c1, nullptr, nullptr), 0);
    if (r == 1) {
      EXPECT_EQ(cnt, 0);
    } else {
      EXPECT_EQ(cnt, r == 0 ? 2 : 1) << r;
      EXPECT_EQ(c1[0], r == -1 ? 0 : (r == 0 ? 1 : 3)) << r;
    }
  }
  int rows[4];
  double v[4];
  ASSERT_EQ(ZQgetQCData(model_, rows, nullptr, nullptr, v), 0);
  // Rows come back one per term, here -1, 0, 0, 2.
  EXPECT_EQ(rows[2], 0);
  EXPECT_EQ(v[3], 13.0);
  // Rows that do not exist are refused, not answered with no terms.
  for (int r : {-2, model_->ncons, INT_MIN}) {
    // Starting from -1 shows that a refusal also sets the count to 0.
    int cnt = -1;
    EXPECT_EQ(ZQgetQCDatai(model_, r, &cnt, nullptr, nullptr, nullptr),
              ZQERR_ROW_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(cnt, 0);
  }
}

}  // namespace
}  // namespace model_test
