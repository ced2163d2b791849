// Block-structure files: both forms read back, the default names of a model
// without names, the refusals of the reader (with the failing line kept)
// and of the writer, and the path that does not fit its buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/block_fixtures.h"
#include "common/env_model_fixture.h"
#include "model/model.h"

namespace {

using blocks_test::load_pattern;

// A file that cannot be opened gives an empty string, so the searches in the tests fail instead of
// reading old text.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class BlockFileTest : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    // The test's name is part of the path, so tests running side by side do not write to the same
    // file.
    path_ = ::testing::TempDir() + "blocks_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tim";
  }
  void TearDown() override {
    // Tests that wrote nothing have no file here; the result of the removal is ignored for that
    // reason.
    std::remove(path_.c_str());
    EnvModelTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // reader opens the file.
  void write_text(const std::string &text) { std::ofstream(path_) << text; }
  std::vector<int> row_blocks(ZQmodel *m) {
    // One entry per row, sized from the model; the model must be loaded before the call.
    std::vector<int> r(m->ncons);
    int nb = 0;
    EXPECT_EQ(ZQgetBlockStructure(m, &nb, r.data(), nullptr, nullptr), 0);
    return r;
  }
  // A 4 x 4 model without names, two independent blocks.
  void load_two_blocks(ZQmodel *m) {
    // Entry (1, 0) ties rows 0-1 and columns 0-1 together and (3, 2) does the same for rows and
    // columns 2-3. No entry joins the two groups.
    ASSERT_EQ(load_pattern(m, 4, 4, {{0, 0}, {1, 1}, {1, 0}, {2, 2}, {3, 3}, {3, 2}}), 0);
  }
  // A 10 x 10 diagonal model with names r0..r9 and c0..c9.
  void load_named_diagonal(ZQmodel *m) {
    std::vector<std::pair<int, int>> nz;
    for (int i = 0; i < 10; ++i) nz.push_back({i, i});
    ASSERT_EQ(load_pattern(m, 10, 10, nz), 0);
    std::vector<std::string> rn, cn;
    for (int i = 0; i < 10; ++i) rn.push_back("r" + std::to_string(i)), cn.push_back("c" + std::to_string(i));
    // The pointers are taken only after both string vectors are full, as a later push_back could
    // move the strings and leave the pointers dangling. rn and cn must outlive the ZQloadNameData
    // call.
    std::vector<char *> rp, cp;
    for (auto &s : rn) rp.push_back(s.data());
    for (auto &s : cn) cp.push_back(s.data());
    ASSERT_EQ(ZQloadNameData(m, "diag", "obj", nullptr, nullptr, nullptr, rp.data(), cp.data(), nullptr), 0);
  }
  std::string path_;
  int rc_ = 0;
};

TEST_F(BlockFileTest, ExplicitFormRoundTripsWithDefaultNames) {
  load_two_blocks(model_);
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  const std::vector<int> want = row_blocks(model_);
  ASSERT_EQ(ZQwriteBlockStructure(model_, path_.c_str()), 0);
  const std::string text = slurp(path_);
  EXPECT_NE(text.find("PERIODS       EXPLICIT\n"), std::string::npos);
  // Default row and column names count from 0, and the period name carries the block number: row 3
  // lies in block 2, hence TIME0002.
  EXPECT_NE(text.find("    R0000003  TIME0002"), std::string::npos);
  EXPECT_NE(text.find("    C0000000  TIME0001"), std::string::npos);
  EXPECT_NE(text.find("TIME          NO_TITLE\n"), std::string::npos);

  ZQmodel *other = ZQcreateModel(env_, &rc_);
  // The second model has no names either, so the file's default names must be matched to its rows
  // and columns by the reader.
  load_two_blocks(other);
  ASSERT_EQ(ZQreadBlockStructure(other, path_.c_str()), 0);
  EXPECT_EQ(row_blocks(other), want);
  std::vector<int> cols(4);
  // Outputs that are not wanted may be null.
  ZQgetBlockStructure(other, nullptr, nullptr, cols.data(), nullptr);
  EXPECT_EQ(cols, (std::vector<int>{1, 1, 2, 2}));
  // Two independent blocks plus block 0 make three names. They share one buffer, and
  // blockname_off[2] is where the name of block 2 starts.
  EXPECT_EQ(other->nblocknames, 3);
  EXPECT_STREQ(other->blockname_buf + other->blockname_off[2], "TIME0002");
  // The period names are now the model's stage names: a second read fails.
  EXPECT_EQ(ZQreadBlockStructure(other, path_.c_str()), ZQERR_INTERNAL_ERROR);
  // The refused second read must leave the structure of the first one in place.
  EXPECT_EQ(row_blocks(other), want);
  ZQdeleteModel(&other);
}

TEST_F(BlockFileTest, LpFormSpreadsPeriodsOverRowRanges) {
  load_named_diagonal(model_);
  // Each line names only the first column and row of a period. The period runs up to the start of
  // the next: P0 covers rows 0-2, P1 rows 3-6 and P2 rows 7-9.
  write_text("TIME          DIAG\nPERIODS       LP\n"
             "    c0        r0                       P0\n"
             "    c3        r3                       P1\n"
             "    c7        r7                       P2\n"
             "ENDATA\n");
  ASSERT_EQ(ZQreadBlockStructure(model_, path_.c_str()), 0);
  EXPECT_EQ(row_blocks(model_), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2}));
  // The LP form is written back once the structure holds the stage starts.
  ZQmodel *other = ZQcreateModel(env_, &rc_);
  load_named_diagonal(other);
  // Three stages need four starts; the closing 10 marks the end of the last stage.
  const int rowbeg[] = {0, 3, 7, 10}, colbeg[] = {0, 3, 7, 10};
  ASSERT_EQ(ZQloadTemporalBlockStructure(other, 3, rowbeg, colbeg, 1), 0);
  ASSERT_EQ(ZQwriteBlockStructure(other, path_.c_str()), 0);
  const std::string text = slurp(path_);
  EXPECT_NE(text.find("PERIODS       LP\n"), std::string::npos);
  // The second stage starts at row 3 and column 3 and has block number 1, so it is written as
  // TIME0001.
  EXPECT_NE(text.find("    c3        r3                       TIME0001\n"), std::string::npos);
  ZQdeleteModel(&other);
}

TEST_F(BlockFileTest, ReaderRefusesBrokenFilesAndKeepsTheStructure) {
  load_named_diagonal(model_);
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  // This snapshot is what the structure must equal after each refused file.
  const std::vector<int> before = row_blocks(model_);
  std::string rows, cols;
  for (int i = 0; i < 10; ++i) rows += "    r" + std::to_string(i) + "  A\n";
  for (int j = 0; j < 10; ++j) cols += "    c" + std::to_string(j) + "  A\n";
  const std::string head = "TIME X\nPERIODS EXPLICIT\n    A\n";
  // Most cases differ from a valid file in one point. For the unknown period, substr drops the
  // closing "A\n" of the row list and "B\n" takes its place, so rows r0 to r8 are valid and only
  // r9 names a period that was not declared.
  struct Case {
    const char *what;
    std::string text;
    int code;
  } cases[] = {
      {"no ENDATA", head + "ROWS\n" + rows + "COLUMNS\n" + cols, ZQERR_SP_TIME_FILE_MODEL_ERROR},
      {"ROWS last", head + "COLUMNS\n" + cols + "ROWS\n" + rows + "ENDATA\n", ZQERR_SP_TIME_FILE_MODEL_ERROR},
      {"part of the rows", head + "ROWS\n    r0  A\nCOLUMNS\n" + cols + "ENDATA\n",
       ZQERR_SP_TIME_FILE_MODEL_ERROR},
      {"period twice", "TIME X\nPERIODS EXPLICIT\n    A\n    A\nROWS\n" + rows + "COLUMNS\n" + cols + "ENDATA\n",
       ZQERR_SP_TIME_FILE_MODEL_ERROR},
      {"unknown period in ROWS", head + "ROWS\n" + rows.substr(0, rows.size() - 2) + "B\nCOLUMNS\n" + cols +
                                     "ENDATA\n",
       ZQERR_INTERNAL_ERROR},
      {"ROWS in the LP form", "TIME X\nPERIODS LP\n    c0 r0 A\nROWS\n    r0 A\nENDATA\n",
       ZQERR_SP_TIME_FILE_MODEL_ERROR},
      {"unknown column", "TIME X\nPERIODS LP\n    cx r0 A\nENDATA\n", ZQERR_SP_TIME_FILE_MODEL_ERROR},
      {"no period", "TIME X\nPERIODS LP\nENDATA\n", ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID},
  };
  for (const Case &c : cases) {
    write_text(c.text);
    EXPECT_EQ(ZQreadBlockStructure(model_, path_.c_str()), c.code) << c.what;
    EXPECT_EQ(row_blocks(model_), before) << c.what;
    // No period name may stay behind either. A model that already has stage names refuses the next
    // read with ZQERR_INTERNAL_ERROR, and the later cases would then no longer test their own
    // fault.
    EXPECT_EQ(model_->nblocknames, 0) << c.what;
  }
  // The failing line of the file without ENDATA is the last one read.
  write_text(cases[0].text);
  ASSERT_EQ(ZQreadBlockStructure(model_, path_.c_str()), ZQERR_SP_TIME_FILE_MODEL_ERROR);
  int line = 0;
  char text[1024] = {0};
  ASSERT_EQ(ZQgetFileError(model_, &line, text), 0);
  EXPECT_EQ(line, 25);
  EXPECT_NE(std::string(text).find("c9"), std::string::npos);
  EXPECT_EQ(ZQreadBlockStructure(model_, (path_ + ".absent").c_str()), ZQERR_SP_UNABLE_OPEN_TIME_FILE);
  EXPECT_EQ(ZQreadBlockStructure(nullptr, path_.c_str()), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(BlockFileTest, WriterRefusalsAndLongPaths) {
  EXPECT_EQ(ZQwriteBlockStructure(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // A null model gets a different code here from a null path, and also from the one the reader
  // returns for a null model.
  EXPECT_EQ(ZQwriteBlockStructure(nullptr, path_.c_str()), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  load_two_blocks(model_);
  // Three states are told apart: no structure at all gives this code, an empty structure the one
  // below, and a filled structure is written.
  EXPECT_EQ(ZQwriteBlockStructure(model_, path_.c_str()), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQfindBlockStructure(model_, 2, 1), 0);  // an empty structure
  EXPECT_EQ(ZQwriteBlockStructure(model_, path_.c_str()), ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET);
  // A path longer than 254 characters is refused, never cut: the file the
  // cut name would address stays absent.
  ASSERT_EQ(ZQfindBlockStructure(model_, 0, 2), 0);
  const std::string dir = ::testing::TempDir();
  // The folder's length is taken off so that the whole path has exactly 260 characters. This
  // relies on the temp folder's own path being shorter than that.
  const std::string longp = dir + std::string(260 - dir.size(), 'x');
  const std::string cut = longp.substr(0, 254);
  EXPECT_EQ(ZQwriteBlockStructure(model_, longp.c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_FALSE(std::ifstream(cut).good());
  // Now a file does exist under the shortened name. A reader that cut the path would open it and
  // return some other code than "unable to open".
  std::ofstream(cut) << "TIME X\n";
  EXPECT_EQ(ZQreadBlockStructure(model_, longp.c_str()), ZQERR_SP_UNABLE_OPEN_TIME_FILE);
  // TearDown removes only path_, so this file has to be deleted here.
  std::remove(cut.c_str());
}

}  // namespace
