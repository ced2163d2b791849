// The block-structure finder: argument and state errors, total
// decomposition of independent and connected matrices, the partition forms
// on netlib models (block counts, the linking rule, fixed seed).
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "blocks/block_fixtures.h"
#include "common/env_model_fixture.h"
#include "model/model.h"

namespace {

using blocks_test::load_pattern;

class BlockFinderTest : public tarvo_test::EnvModelTest {
 protected:
  // Two independent 2 x 2 blocks: rows 0-1 with columns 0-1, rows 2-3 with 2-3.
  void load_two_blocks() {
    ASSERT_EQ(load_pattern(model_, 4, 4, {{0, 0}, {1, 0}, {1, 1}, {2, 2}, {3, 3}, {2, 3}}), 0);
  }
  struct Structure {
    // The -1 values cannot be mistaken for a real result if the query fails.
    int nblocks = -1, type = -1;
    std::vector<int> rows, cols;
  };
  Structure structure() {
    Structure s;
    // The row and column lists are sized from the model, which must be loaded by then.
    s.rows.resize(model_->ncons), s.cols.resize(model_->nvars);
    EXPECT_EQ(ZQgetBlockStructure(model_, &s.nblocks, s.rows.data(), s.cols.data(), &s.type), 0);
    return s;
  }
  int rc_ = 0;
};

TEST_F(BlockFinderTest, RefusesBadArgumentsAndStates) {
  EXPECT_EQ(ZQfindBlockStructure(nullptr, 2, 0), ZQERR_ILLEGAL_NULL_POINTER);
  // The model of the fixture exists but holds no LP yet.
  EXPECT_EQ(ZQfindBlockStructure(model_, 2, 0), ZQERR_MODEL_NOT_LOADED);
  load_two_blocks();
  // A structure in place before the checks stays untouched by them.
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  // A type outside the known range is refused whatever the block count. One block for type 3 and
  // none for type 0 are refused too, while type 2 accepts a count of 0.
  struct Case {
    int nblock, type, code;
  } cases[] = {{2, 7, ZQERR_BAD_DECOMPOSITION_TYPE},
               {2, -1, ZQERR_BAD_DECOMPOSITION_TYPE},
               {1, 3, ZQERR_ERROR_IN_INPUT},
               {0, 0, ZQERR_ERROR_IN_INPUT}};
  for (const Case &c : cases) {
    EXPECT_EQ(ZQfindBlockStructure(model_, c.nblock, c.type), c.code) << c.type;
    // The count includes block 0, so two independent blocks read as 3.
    EXPECT_EQ(structure().nblocks, 3) << c.type;
  }
  // The field is set by hand to pass the model off as an extracted block, and cleared again so
  // that the calls below get beyond this check.
  model_->parent_block = 1;
  EXPECT_EQ(ZQfindBlockStructure(model_, 2, 3), ZQERR_ALREADY_A_BLOCK);
  model_->parent_block = 0;
  // Failures after the checks leave an empty structure.
  EXPECT_EQ(ZQfindBlockStructure(model_, 2, 5), ZQERR_INFO_NOT_AVAILABLE);
  // The earlier structure of 3 blocks is gone: unlike a refused argument, a failure at this point
  // does not bring it back.
  EXPECT_EQ(structure().nblocks, 0);
  EXPECT_EQ(ZQfindBlockStructure(model_, 5, 3), ZQERR_INTERNAL_ERROR);  // more parts than rows
  EXPECT_EQ(structure().nblocks, 0);
}

TEST_F(BlockFinderTest, TotalDecompositionOfIndependentBlocks) {
  load_two_blocks();
  for (int type : {0, 2}) {
    // Type 0 is called with 2 and type 2 with 0. Both give the same blocks because the matrix
    // already falls apart by itself, and the stored type is the one asked for.
    ASSERT_EQ(ZQfindBlockStructure(model_, 0 + (type == 0 ? 2 : 0), type), 0);
    Structure s = structure();
    EXPECT_EQ(s.nblocks, 3);
    EXPECT_EQ(s.type, type);
    EXPECT_EQ(s.rows, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(s.cols, (std::vector<int>{1, 1, 2, 2}));
  }
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 1), 0);
  // Type 1 reports success on this matrix and yet leaves no blocks, so a return code of 0 does not
  // prove that a structure was found.
  EXPECT_EQ(structure().nblocks, 0);
}

TEST_F(BlockFinderTest, EmptyElementsGoToBlockZero) {
  // Row 2 and column 2 hold no nonzero.
  ASSERT_EQ(load_pattern(model_, 4, 4, {{0, 0}, {1, 1}, {3, 3}}), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  Structure s = structure();
  EXPECT_EQ(s.nblocks, 4);
  // Blocks are numbered in row order and the empty row takes no number: rows 0, 1 and 3 become
  // blocks 1, 2 and 3. With block 0 that makes 4.
  EXPECT_EQ(s.rows, (std::vector<int>{1, 2, 0, 3}));
  EXPECT_EQ(s.cols, (std::vector<int>{1, 2, 0, 3}));
}

TEST_F(BlockFinderTest, ConnectedMatrixIsOneBlockAndEmptyMatrixFails) {
  // The entries form a chain, row 0 - column 1 - row 1 - column 2 - row 2, so everything hangs
  // together. The result is a single block numbered 0, not block 0 plus one more.
  ASSERT_EQ(load_pattern(model_, 3, 3, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  Structure s = structure();
  EXPECT_EQ(s.nblocks, 1);
  EXPECT_EQ(s.rows, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(s.cols, (std::vector<int>{0, 0, 0}));

  ZQmodel *empty = ZQcreateModel(env_, &rc_);
  ASSERT_EQ(load_pattern(empty, 2, 2, {}), 0);
  // Without any nonzero the call fails; it does not put all elements in block 0 as it does with
  // single empty rows.
  EXPECT_EQ(ZQfindBlockStructure(empty, 0, 2), ZQERR_ERROR_IN_INPUT);
  ZQdeleteModel(&empty);
}

TEST_F(BlockFinderTest, FreeFormPartitionsAConnectedSquareMatrixInTwo) {
  // A 100 x 100 band matrix: connected, so type 0 partitions it with k = 2.
  std::vector<std::pair<int, int>> nz;
  for (int i = 0; i < 100; ++i) {
    nz.push_back({i, i});
    // The entry right of the diagonal links row i to column i + 1 and so to row i + 1, which makes
    // the band one connected piece.
    if (i + 1 < 100) nz.push_back({i, i + 1});
  }
  ASSERT_EQ(load_pattern(model_, 100, 100, nz), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 0), 0);
  Structure s = structure();
  // The two parts plus block 0, which takes the columns that link them.
  EXPECT_EQ(s.nblocks, 3);
  EXPECT_EQ(s.type, 0);
  // A band splits with few linking columns.
  int linking = 0;
  for (int b : s.cols) linking += b == 0;
  // The test sets an upper bound, not an exact count, so a different but still good split passes.
  EXPECT_LE(linking, 10);
}

TEST_F(BlockFinderTest, MessagesFollowThePrintLevel) {
  load_two_blocks();
  std::string log;
  ZQsetModelLogfunc(model_, blocks_test::collect_log, &log);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 3), 0);
  // This has to be checked before the level is raised, since the log is never cleared and later
  // messages are added to it.
  EXPECT_EQ(log.find("Decomposition"), std::string::npos) << log;
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 3), 0);
  for (const char *text : {"\nDecomposition is dual angular type ...", "\nDecomposing model into 2 blocks ...",
                           "\nBlock 1 has ", "\nDecomposed model has 4 rows, 4 columns in total",
                           "\nDecomposition completed...\n"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  // Nine parts cannot be made from four rows; the failure must be logged as well as returned.
  EXPECT_EQ(ZQfindBlockStructure(model_, 9, 3), ZQERR_INTERNAL_ERROR);
  EXPECT_NE(log.find("\nDecomposition failed. Error code: 2015\n"), std::string::npos);
}

TEST_F(BlockFinderTest, ColumnWithoutPinsLandsInBlockOneWhenDualAngular) {
  ASSERT_EQ(load_pattern(model_, 4, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}), 0);
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 3), 0);
  // Column 2 has no entry and so links nothing. Type 3 puts it in block 1, whereas the total
  // decomposition puts an empty column in block 0.
  EXPECT_EQ(structure().cols[2], 1);
}

// Partition forms on netlib models: counts, the linking rule and the seed.
class BlockPartitionNetlib : public BlockFinderTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(BlockPartitionNetlib, FormsLoadKPlusOneBlocksReproducibly) {
  // Absent data counts as a failure and not as a skip, so the test cannot drop out unnoticed.
  if (!blocks_test::have_netlib()) GTEST_FAIL() << "netlib models are absent";
  ASSERT_EQ(ZQreadMPSFile(model_, tarvo_test::netlib_path(GetParam()).c_str(), 0), 0);
  const int k = 3;
  for (int type : {3, 4, 6}) {
    ASSERT_EQ(ZQfindBlockStructure(model_, k, type), 0) << type;
    Structure s = structure();
    // Types 3 and 4 add the linking block 0 to the k parts; type 6 has no such extra block.
    EXPECT_EQ(s.nblocks, type == 6 ? k : k + 1) << type;
    EXPECT_EQ(s.type, type);
    // Linking rule: a column (type 3) or row (type 4) outside block 0 has
    // every nonzero inside its own block.
    if (type != 6) {
      int nnz = 0;
      ZQgetInfo(model_, ZQ_IINFO_NUM_NONZ, &nnz);
      // beg needs one entry more than there are columns, because beg[j + 1] closes column j.
      std::vector<int> beg(model_->nvars + 1), idx(nnz + 1);
      ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, beg.data(), nullptr, nullptr,
                  idx.data(), nullptr, nullptr);
      for (int j = 0; j < model_->nvars; ++j)
        for (int q = beg[j]; q < beg[j + 1]; ++q) {
          const int rb = s.rows[idx[q]], cb = s.cols[j];
          // A column outside block 0 may not touch rows of another block, nor rows of block 0.
          // Columns in block 0 are free to touch any row.
          if (type == 3 && cb != 0) {
            EXPECT_EQ(rb, cb);
          }
          if (type == 4 && rb != 0) {
            EXPECT_EQ(cb, rb);
          }
        }
    }
    for (int b : s.rows) EXPECT_TRUE(b >= 0 && b < s.nblocks);
    // The same call is made again, and the blocks must match element by element, not just in
    // number.
    ASSERT_EQ(ZQfindBlockStructure(model_, k, type), 0);
    Structure again = structure();
    EXPECT_EQ(again.rows, s.rows);
    EXPECT_EQ(again.cols, s.cols);
  }
}

INSTANTIATE_TEST_SUITE_P(Netlib, BlockPartitionNetlib, ::testing::Values("afiro", "adlittle", "sc105"));

}  // namespace
