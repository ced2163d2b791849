// The line reader of the time, stoc and block-structure files: lines across
// a chunk boundary come out whole, comments and blank lines are passed over
// but counted, a carriage return reads as a blank and a last line without a
// newline is delivered; the splitters cut tokens in place; the pre-scan
// counts a file's sections and refuses ROWS in a file of the implicit form.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "io/time_file_lines.h"
#include "tarvo.h"

namespace {

class StageLinesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (fp_) std::fclose(fp_);
    std::remove(path_.c_str());
  }
  FILE *open(const std::string &text) {
    path_ = ::testing::TempDir() + "stage_lines_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(path_, std::ios::binary) << text;
    fp_ = std::fopen(path_.c_str(), "r");
    return fp_;
  }
  std::string path_;
  FILE *fp_ = nullptr;
  SPOwnedLineReader rd_;
  SPLine line_;
};

TEST_F(StageLinesTest, SkipsCommentsAndBlanksButCountsThem) {
  FILE *fp = open("* comment\n\n \t \nFIRST a b\r\n  * not a comment\nLAST x");
  ASSERT_NE(fp, nullptr);
  SPLineReader &r = rd_.reader;
  XSPIO_getLine(fp, &r, &line_);
  ASSERT_NE(r.cursor, nullptr);
  EXPECT_STREQ(line_.text, "FIRST a b ");  // the carriage return became a blank
  EXPECT_EQ(r.lineNumber, 4);
  XSPIO_getLine(fp, &r, &line_);
  EXPECT_STREQ(line_.text, "  * not a comment");
  XSPIO_getLine(fp, &r, &line_);
  EXPECT_STREQ(line_.text, "LAST x");  // no newline at the end of the file
  EXPECT_EQ(r.lineNumber, 6);
  XSPIO_getLine(fp, &r, &line_);
  EXPECT_EQ(r.cursor, nullptr);
}

// More than one chunk of lines: every line, including the one cut by the
// chunk's end, comes back whole and in order.
TEST_F(StageLinesTest, LinesAcrossChunkBoundariesComeBackWhole) {
  std::string text;
  const int n = 70000;  // about 3.4 MB: more than one chunk
  for (int k = 0; k < n; ++k) text += "    COLUMN" + std::to_string(k) + "   ROW" + std::to_string(k) + "    STAGE-PERIOD-NAME\n";
  ASSERT_GT(text.size(), SP_LINE_CHUNK);
  FILE *fp = open(text);
  ASSERT_NE(fp, nullptr);
  int k = 0;
  for (XSPIO_getLine(fp, &rd_.reader, &line_); rd_.reader.cursor; XSPIO_getLine(fp, &rd_.reader, &line_), ++k) {
    XSPIO_getStageTokens(&line_);
    ASSERT_STREQ(sp_token(line_, 0), ("COLUMN" + std::to_string(k)).c_str()) << "line " << k;
    ASSERT_STREQ(sp_token(line_, 1), ("ROW" + std::to_string(k)).c_str()) << "line " << k;
  }
  EXPECT_EQ(k, n);
  EXPECT_EQ(rd_.reader.lineNumber, n);
}

TEST_F(StageLinesTest, SplittersKeepTheirTokensAndCounts) {
  struct Case {
    const char *text;
    bool stoc;
    int count;
    const char *third;
  };
  const Case cases[] = {
      {"  a\tb  c d e f g", false, 2, "c"},  // three kept, the count stops at two
      {"  a", false, 1, nullptr},
      {"a b c d e f g", true, 5, "c"},      // six kept, the count stops at five
      {"   ", true, 0, nullptr},
  };
  for (const Case &c : cases) {
    SPLine line;
    std::snprintf(line.text, sizeof line.text, "%s", c.text);
    c.stoc ? XSPIO_getStocTokens(&line) : XSPIO_getStageTokens(&line);
    EXPECT_EQ(line.tokenCount, c.count) << c.text;
    EXPECT_STREQ(sp_token(line, 2), c.third ? c.third : "") << c.text;
    if (c.stoc && c.count == 5) {
      EXPECT_STREQ(line.tokens[5], "f");
    }
    if (!c.stoc) {
      EXPECT_EQ(line.tokens[3], nullptr);
    }
  }
}

TEST_F(StageLinesTest, OverLongLineIsMarked) {
  FILE *fp = open(std::string(300, 'x') + "\nshort" + std::string(400, ' ') + "\n");
  ASSERT_NE(fp, nullptr);
  XSPIO_getLine(fp, &rd_.reader, &line_);
  EXPECT_TRUE(line_.overLong);
  EXPECT_EQ(std::string(line_.text).size(), SP_LINE_TEXT);
  XSPIO_getLine(fp, &rd_.reader, &line_);
  EXPECT_FALSE(line_.overLong);  // trailing blanks do not count
}

TEST_F(StageLinesTest, PreScanCountsSectionsAndRewinds) {
  FILE *fp = open(
      "TIME t\nPERIODS EXPLICIT\n  P1\n  P2\nROWS\n  r1 P1\n  r2 P2\n  r3\nCOLUMNS\n  c1 P1\n"
      "SPARS\n  s1 P1 3\nENDATA\n");
  ASSERT_NE(fp, nullptr);
  SPTimeSizes s;
  ASSERT_EQ(XSPIO_getStageSize(fp, &rd_.reader, &line_, &s), 0);
  EXPECT_EQ(s.periods, 2);
  EXPECT_EQ(s.explicitForm, 1);
  EXPECT_EQ(s.rows, 2);  // a row line needs two tokens
  EXPECT_EQ(s.cols, 1);
  EXPECT_EQ(s.spars, 1);
  XSPIO_getLine(fp, &rd_.reader, &line_);  // rewound
  EXPECT_STREQ(line_.text, "TIME t");
  EXPECT_EQ(rd_.reader.lineNumber, 1);

  SPOwnedLineReader other;
  FILE *implicit_rows = std::freopen(path_.c_str(), "w", fp_);
  ASSERT_NE(implicit_rows, nullptr);
  std::fputs("TIME t\nPERIODS LP\n  c1 r1 P1\nROWS\n  r1 P1\nENDATA\n", implicit_rows);
  fp_ = std::freopen(path_.c_str(), "r", implicit_rows);
  ASSERT_NE(fp_, nullptr);
  EXPECT_EQ(XSPIO_getStageSize(fp_, &other.reader, &line_, &s), ZQERR_SP_TIME_FILE_MODEL_ERROR);
}

}  // namespace
