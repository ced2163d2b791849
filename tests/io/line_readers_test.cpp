// The line-by-line readers of plain files (LP format and text model format)
// against the whole-text readers: the same model from the same file, on
// hand-written fixtures, the LP sample and netlib models written as text
// model files, and the same answer (code, recorded line, unloaded model) on
// bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "algebraic_test_util.h"
#include "io/lp_reader.h"
#include "io/tvf_reader.h"
#include "io_test_util.h"

namespace {

using iotest::col_name;
using iotest::row_name;

// Identical models: sense, constant, names, costs, bounds, kinds, rows and
// the column-wise matrix entry by entry.
void expect_identical(ZQmodel *a, ZQmodel *b) {
  ASSERT_EQ(a->nvars, b->nvars);
  ASSERT_EQ(a->ncons, b->ncons);
  EXPECT_EQ(a->status, b->status);
  EXPECT_EQ(a->objsense, b->objsense);
  EXPECT_EQ(a->objconst, b->objconst);
  for (int j = 0; j < a->nvars; ++j) {
    SCOPED_TRACE("column " + std::to_string(j));
    EXPECT_EQ(col_name(a, j), col_name(b, j));
    EXPECT_EQ(a->cost[j], b->cost[j]);
    EXPECT_EQ(a->lb[j], b->lb[j]);
    EXPECT_EQ(a->ub[j], b->ub[j]);
    EXPECT_EQ(iotest::var_type(a, j), iotest::var_type(b, j));
    ASSERT_EQ(a->acol_len[j], b->acol_len[j]);
    for (int k = 0; k < a->acol_len[j]; ++k) {
      EXPECT_EQ(a->arow[a->acol_beg[j] + k], b->arow[b->acol_beg[j] + k]);
      EXPECT_EQ(a->acoef[a->acol_beg[j] + k], b->acoef[b->acol_beg[j] + k]);
    }
  }
  for (int i = 0; i < a->ncons; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(row_name(a, i), row_name(b, i));
    EXPECT_EQ(a->contype[i], b->contype[i]);
    EXPECT_EQ(a->rhs[i], b->rhs[i]);
  }
}

class LineReaders : public iotest::ModelFixture {
 protected:
  // LP text read whole (as ZQreadLPFile does) and line by line from a plain
  // file; both results are kept for comparison.
  void read_lp_both(const std::string &text, int *rc_whole, int *rc_lines) {
    whole_ = fresh();
    lines_ = fresh();
    *rc_whole = ZQreadLPStream(whole_, text.c_str(), static_cast<int>(text.size()));
    const std::string p = dir_.write("m.lp", text);
    *rc_lines = zqi_readLPFile(lines_, 0, p.c_str(), -1);
  }
  // Text model read through the buffered stream and through the C library.
  void read_tvf_both(const std::string &path, int *rc_whole, int *rc_lines) {
    whole_ = fresh();
    lines_ = fresh();
    *rc_whole = zqi_readTVFFile(whole_, 0, path.c_str(), -1);
    *rc_lines = zqi_readTVFFilePlain(lines_, 0, path.c_str(), -1);
  }
  // Both reads failed alike: same code and line, both models unloaded.
  void expect_same_failure(int rc_whole, int rc_lines) {
    EXPECT_NE(rc_whole, 0);
    EXPECT_EQ(rc_whole, rc_lines);
    int line_whole = -1, line_lines = -1;
    EXPECT_EQ(iotest::file_error_text(whole_, &line_whole),
              iotest::file_error_text(lines_, &line_lines));
    EXPECT_EQ(line_whole, line_lines);
    for (ZQmodel *m : {whole_, lines_}) {
      EXPECT_EQ(m->status, ZQ_STATUS_UNLOADED);
      EXPECT_EQ(m->nvars, 0);
      EXPECT_EQ(m->ncons, 0);
    }
  }
  iotest::ScratchDir dir_;
  ZQmodel *whole_ = nullptr;
  ZQmodel *lines_ = nullptr;
};

// Every section, comments, a row over two lines, a coefficient carried to
// the next line, Windows line ends and a last line without a line feed.
const char kLpFixture[] =
    "\\ a comment line\n"
    "Maximize obj: 3 x + 2 y\r\n"
    "  - z + 4\n"
    "Subject To c1: x + y <= 4\n"
    " c2: 2 x - z\n"
    "   >= -1 \\ trailing comment\n"
    " x + y + z = 2\n"
    " c4: 3\n"
    "   y - x >= -5\n"
    "Bounds\n"
    " -inf <= z <= 5\n"
    " 1 <= x <= 8\n"
    " ghost <= 3\n"
    "Binary\n y\n"
    "General\n x\n"
    "SOS\n s1: x:1 y:2\n"
    "End";

TEST_F(LineReaders, LpFileReadsAsTheWholeText) {
  int rc_whole = -1, rc_lines = -1;
  read_lp_both(kLpFixture, &rc_whole, &rc_lines);
  ASSERT_EQ(rc_whole, 0);
  ASSERT_EQ(rc_lines, 0);
  expect_identical(whole_, lines_);
  EXPECT_EQ(lines_->ncons, 4);
  EXPECT_EQ(iotest::var_type(lines_, 1), 'B');
  // The line reader records the file and takes its path as the title.
  const std::string p = dir_.path("m.lp");
  EXPECT_STREQ(lines_->title, p.c_str());
  EXPECT_STREQ(lines_->file_name, "m.lp");
}

TEST_F(LineReaders, LpSampleFile) {
  IOTEST_REQUIRE_DATA();
  const std::string text = iotest::read_file(iotest::data_path("sample/exmip1.lp"));
  ASSERT_FALSE(text.empty());
  int rc_whole = -1, rc_lines = -1;
  read_lp_both(text, &rc_whole, &rc_lines);
  ASSERT_EQ(rc_whole, 0);
  ASSERT_EQ(rc_lines, 0);
  expect_identical(whole_, lines_);
  // And as the public file entry reads it.
  ZQmodel *pub = fresh();
  ASSERT_EQ(ZQreadLPFile(pub, iotest::data_path("sample/exmip1.lp").c_str()), 0);
  expect_identical(pub, lines_);
}

// Longest lines taken by each format: the LP format takes 1024 characters
// and the line feed, the text model format one character less.
std::string line_of(const std::string &head, size_t total, const std::string &tail) {
  return head + std::string(total - head.size() - tail.size(), ' ') + tail;
}

TEST_F(LineReaders, LpBadInputAnswersAlike) {
  const std::string long_line = line_of("c: x", 1100, ">= 1\n");
  const struct {
    const char *what;
    std::string text;
  } kCases[] = {
      {"token before the objective", "x + y\nmin x\n"},
      {"two numbers in a row", "min 2 3 x\nst\nc: x >= 1\n"},
      {"term after the right-hand side", "min x\nst\nc: x + y >= 2 z\n"},
      {"unsigned infinity", "min x\nst\nc: x >= 1\nbounds\nx <= inf\nend\n"},
      {"over-long name", "min x\nst\nc: " + std::string(300, 'a') + " >= 1\n"},
      // A long line inside the file is refused where it stands, not read as
      // two lines.
      {"long line mid-file", "min x\nst\n" + long_line + "d: x <= 4\nend\n"},
      {"long last line without line feed", "min x\nst\n" + line_of("c: x", 1025, ">= 1")},
      {"duplicate row name", "min x\nst\nc: x >= 1\nc: x <= 4\nend\n"},
      {"no subject-to line", "min x + y\n"},
      {"empty file", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    int rc_whole = -1, rc_lines = -1;
    read_lp_both(c.text, &rc_whole, &rc_lines);
    expect_same_failure(rc_whole, rc_lines);
  }
  // The longest line is taken by both.
  int rc_whole = -1, rc_lines = -1;
  read_lp_both("min x\nst\n" + line_of("c: x", 1025, ">= 1\n"), &rc_whole, &rc_lines);
  EXPECT_EQ(rc_whole, 0);
  EXPECT_EQ(rc_lines, 0);
}

TEST_F(LineReaders, RefusedCallsLeaveTheModel) {
  EXPECT_EQ(zqi_readLPFile(nullptr, 0, "m.lp", -1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(zqi_readLPFile(model_, 0, nullptr, -1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(zqi_readTVFFilePlain(model_, 0, nullptr, -1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(zqi_readLPFile(model_, 0, "/nonexistent/m.lp", -1), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(zqi_readTVFFilePlain(model_, 0, "/nonexistent/m.tvf", -1), ZQERR_CANNOT_OPEN_FILE);
  const std::string p = dir_.write("m.lp", "min x\nst\nc: x >= 1\nend\n");
  ASSERT_EQ(zqi_readLPFile(model_, 0, p.c_str(), -1), 0);
  EXPECT_EQ(zqi_readLPFile(model_, 0, p.c_str(), -1), ZQERR_MODEL_ALREADY_LOADED);
  const std::string t = dir_.write("m.tvf", "MIN y\nST\ny >= 1\nEND\n");
  EXPECT_EQ(zqi_readTVFFilePlain(model_, 0, t.c_str(), -1), ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(col_name(model_, 0), "x");
  EXPECT_EQ(model_->nvars, 1);
  // Plain readers do not decompress: a compressed file is refused, never
  // half read.
  for (int fmt = 0; fmt < 2; ++fmt) {
    ZQmodel *m = fresh();
    const std::string gz =
        dir_.write(fmt ? "c.tvf.gz" : "c.lp.gz", fmt ? "MIN x\nST\nx >= 1\nEND\n" : "min x\nst\nc: x >= 1\nend\n");
    EXPECT_NE(fmt ? zqi_readTVFFilePlain(m, 0, gz.c_str(), -1) : zqi_readLPFile(m, 0, gz.c_str(), -1),
              0);
    EXPECT_EQ(m->status, ZQ_STATUS_UNLOADED);
    EXPECT_EQ(m->nvars, 0);
  }
}

const char kTvfFixture[] =
    "TITLE my little model ! a comment\n"
    "MAXIMIZE obj) 3 x + 2 y\r\n"
    "   - z + 4\n"
    "SUBJECT TO c1) x + y <= 4\n"
    "2 x - z >= -1\n"
    "c3) x + y + z\n"
    "   = 2 ! the rest is a comment\n"
    "END\n"
    "FREE z\n"
    "INT y\n"
    "GIN x\n"
    "SLB x 1\n"
    "SUB x 7.5\n"
    "FREE ghost\n"
    "w";

TEST_F(LineReaders, TvfFileReadsAsTheStreamReader) {
  const std::string p = dir_.write("m.tvf", kTvfFixture);
  int rc_whole = -1, rc_lines = -1;
  read_tvf_both(p, &rc_whole, &rc_lines);
  ASSERT_EQ(rc_whole, 0);
  ASSERT_EQ(rc_lines, 0);
  expect_identical(whole_, lines_);
  EXPECT_STREQ(lines_->title, "my little model");
  EXPECT_STREQ(lines_->file_name, "m.tvf");
  // Memory mode of the plain variant is the text reader.
  ZQmodel *mem = fresh();
  ASSERT_EQ(zqi_readTVFFilePlain(mem, 1, kTvfFixture, std::strlen(kTvfFixture)), 0);
  expect_identical(whole_, mem);
}

TEST_F(LineReaders, TvfNetlibModels) {
  IOTEST_REQUIRE_DATA();
  // LPs with ranges, free rows and an objective constant, and a MIP.
  for (const char *name : {"netlib/afiro", "netlib/sc50a", "netlib/e226", "netlib/boeing2",
                           "sample/p0033"}) {
    SCOPED_TRACE(name);
    const std::string gz = iotest::data_path(std::string(name) + ".mps.gz");
    const std::string plain = iotest::data_path(std::string(name) + ".mps");
    ZQmodel *orig = fresh();
    if (ZQreadMPSFile(orig, gz.c_str(), 0) != 0) {
      ASSERT_EQ(ZQreadMPSFile(orig, plain.c_str(), 0), 0);
    }
    const std::string out = dir_.path("model.tvf");
    ASSERT_EQ(ZQwriteTARVOFile(orig, out.c_str()), 0);
    int rc_whole = -1, rc_lines = -1;
    read_tvf_both(out, &rc_whole, &rc_lines);
    ASSERT_EQ(rc_whole, 0);
    ASSERT_EQ(rc_lines, 0);
    expect_identical(whole_, lines_);
  }
}

TEST_F(LineReaders, TvfBadInputAnswersAlike) {
  const struct {
    const char *what;
    std::string text;
  } kCases[] = {
      {"token before the objective", "x + y\n"},
      {"two names on an int line", "MIN x + y\nST\nx + y >= 1\nEND\nINT x y\n"},
      {"sub without a value", "MIN x\nST\nx >= 1\nEND\nSUB x\n"},
      {"two numbers in a row", "MIN 2 3 x\nST\nx >= 1\n"},
      {"long line mid-file", "MIN x\nST\n" + line_of("x", 1025, ">= 1\n") + "x <= 4\nEND\n"},
      {"long last line without line feed", "MIN x\nST\n" + line_of("x", 1025, ">= 1")},
      {"no column", "MIN\nST\n0 >= -1\nEND\n"},
      {"duplicate row name", "MIN x\nST\nc) x >= 1\nc) x <= 2\n"},
      {"empty file", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string p = dir_.write("bad.tvf", c.text);
    int rc_whole = -1, rc_lines = -1;
    read_tvf_both(p, &rc_whole, &rc_lines);
    expect_same_failure(rc_whole, rc_lines);
  }
  // The longest line of the format is taken by both.
  const std::string p = dir_.write("ok.tvf", "MIN x\nST\n" + line_of("x", 1024, ">= 1\n"));
  int rc_whole = -1, rc_lines = -1;
  read_tvf_both(p, &rc_whole, &rc_lines);
  EXPECT_EQ(rc_whole, 0);
  EXPECT_EQ(rc_lines, 0);
}

}  // namespace
