// The LP-format reader: the sample file, the row semantics (constants,
// repeated columns, signs), bounds and kind sections (also of columns that
// only the bounds name), the closing log line, and bad input, which must
// leave the model unloaded with the failing line recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "algebraic_test_util.h"
#include "io_test_util.h"

namespace {

using iotest::coef;
using iotest::col_name;
using iotest::row_name;

class LpReader : public iotest::ModelFixture {
 protected:
  int read(const std::string &text) {
    return ZQreadLPStream(model_, text.c_str(), static_cast<int>(text.size()));
  }
};

TEST_F(LpReader, ReadsTheSampleFile) {
  IOTEST_REQUIRE_DATA();
  ASSERT_EQ(ZQreadLPFile(model_, iotest::data_path("sample/exmip1.lp").c_str()), 0);
  EXPECT_EQ(model_->status, ZQ_STATUS_LOADED);
  ASSERT_EQ(model_->ncons, 5);
  ASSERT_EQ(model_->nvars, 10);
  EXPECT_EQ(col_name(model_, 0), "COL01");
  EXPECT_EQ(col_name(model_, 9), "RgROW05");
  EXPECT_EQ(row_name(model_, 3), "ROW04");
  EXPECT_EQ(model_->objsense, ZQ_MIN);
  EXPECT_DOUBLE_EQ(model_->cost[1], 2.0);  // COL05, second in the objective
  EXPECT_DOUBLE_EQ(model_->cost[2], -1.0);
  EXPECT_EQ(model_->contype[0], 'G');
  EXPECT_DOUBLE_EQ(model_->rhs[0], 2.5);
  EXPECT_DOUBLE_EQ(coef(model_, 1, 5), 1.1);  // ROW02: 1.1 COL03
  // Bounds, binaries and a free-standing lower bound.
  EXPECT_DOUBLE_EQ(model_->lb[0], 2.5);
  EXPECT_DOUBLE_EQ(model_->lb[9], -12.0);
  EXPECT_DOUBLE_EQ(model_->ub[9], 0.0);
  const int col03 = 5;
  EXPECT_EQ(col_name(model_, col03), "COL03");
  EXPECT_EQ(iotest::var_type(model_, col03), 'B');
  EXPECT_DOUBLE_EQ(model_->ub[col03], 1.0);
}

TEST_F(LpReader, RowSemantics) {
  ASSERT_EQ(read("\\ a comment line\n"
                 "maximize obj: 3 x + 2 y - - z\n"
                 "   + 2 x + 7\n"
                 "subject to c1: x + 1 <= 4\n"
                 " 1 x + 2 x - 1 y >= 2\n"
                 "c3: x - x + y = 1\n"
                 "c4: -3 + x + 2 - y <= 0\n"
                 "end\n"),
            0);
  ASSERT_EQ(model_->nvars, 3);
  ASSERT_EQ(model_->ncons, 4);
  EXPECT_EQ(model_->objsense, ZQ_MAX);
  // Repeated objective terms add up; "- -" is a plus; a trailing number is
  // the objective constant.
  EXPECT_DOUBLE_EQ(model_->cost[0], 5.0);
  EXPECT_DOUBLE_EQ(model_->cost[2], 1.0);
  EXPECT_DOUBLE_EQ(model_->objconst, 7.0);
  // A constant moves to the right-hand side.
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_DOUBLE_EQ(model_->rhs[0], 3.0);
  // An unnamed row gets a default name; its repeated column is merged.
  EXPECT_EQ(row_name(model_, 1), "R0000001");
  EXPECT_DOUBLE_EQ(coef(model_, 1, 0), 3.0);
  EXPECT_DOUBLE_EQ(coef(model_, 1, 1), -1.0);
  // A sum that cancels stays as a zero entry.
  EXPECT_EQ(model_->acol_len[0], 4);
  EXPECT_DOUBLE_EQ(coef(model_, 2, 0), 0.0);
  EXPECT_EQ(model_->contype[2], 'E');
  // Constants on both sides of a term.
  EXPECT_DOUBLE_EQ(model_->rhs[3], 1.0);
  // Entries of every column in increasing row order.
  for (int j = 0; j < model_->nvars; ++j)
    for (int k = model_->acol_beg[j] + 1; k < model_->acol_beg[j] + model_->acol_len[j]; ++k)
      EXPECT_LT(model_->arow[k - 1], model_->arow[k]);
  ASSERT_NE(model_->title, nullptr);
  EXPECT_EQ(std::string(model_->title).rfind("stream_", 0), 0u) << model_->title;
}

TEST_F(LpReader, BoundsAndKindSections) {
  ASSERT_EQ(read("min\n x + y + z + w + v\n st\n r: x + y + z + w + v >= 1\n"
                 "bounds\n -inf <= x <= 5\n y free\n 5 >= z\n w = 3\n ghost <= 4\n"
                 " -2 <= v\n"
                 "general\n x\n binaries\n y ghost\n"
                 "sos\n s1: x:1 y:2\n"
                 "end\n"),
            0);
  EXPECT_DOUBLE_EQ(model_->lb[0], -1e30);
  EXPECT_DOUBLE_EQ(model_->ub[0], 5.0);
  EXPECT_EQ(iotest::var_type(model_, 0), 'I');
  // The binaries section replaces the free bounds.
  EXPECT_EQ(iotest::var_type(model_, 1), 'B');
  EXPECT_DOUBLE_EQ(model_->lb[1], 0.0);
  EXPECT_DOUBLE_EQ(model_->ub[1], 1.0);
  EXPECT_DOUBLE_EQ(model_->ub[2], 5.0);
  EXPECT_DOUBLE_EQ(model_->lb[3], 3.0);
  EXPECT_DOUBLE_EQ(model_->ub[3], 3.0);
  EXPECT_DOUBLE_EQ(model_->lb[4], -2.0);
  EXPECT_DOUBLE_EQ(model_->ub[4], 1e30);
  // A column named first in the bounds is a column all the same: the
  // binaries section then finds it.
  ASSERT_EQ(model_->nvars, 6);
  EXPECT_EQ(col_name(model_, 5), "ghost");
  EXPECT_EQ(iotest::var_type(model_, 5), 'B');
  EXPECT_DOUBLE_EQ(model_->ub[5], 1.0);
}

// A column that only the bounds name keeps its place and its bounds, has no
// entries and no cost, and takes a later kind section; the solve sees it.
TEST_F(LpReader, ColumnNamedOnlyInTheBounds) {
  ASSERT_EQ(read("min x\nst\nc: x >= 1\nbounds\n y free\n -3 <= z <= 7\n w <= 4\n"
                 " 2 <= v\ngeneral\n w\nend\n"),
            0);
  ASSERT_EQ(model_->nvars, 5);
  ASSERT_EQ(model_->ncons, 1);
  const struct {
    const char *name;
    double lb, ub;
    char type;
  } kCols[] = {{"x", 0, 1e30, 'C'}, {"y", -1e30, 1e30, 'C'}, {"z", -3, 7, 'C'},
               {"w", 0, 4, 'I'},    {"v", 2, 1e30, 'C'}};
  for (int j = 0; j < 5; ++j) {
    SCOPED_TRACE(kCols[j].name);
    EXPECT_EQ(col_name(model_, j), kCols[j].name);
    EXPECT_DOUBLE_EQ(model_->lb[j], kCols[j].lb);
    EXPECT_DOUBLE_EQ(model_->ub[j], kCols[j].ub);
    EXPECT_EQ(iotest::var_type(model_, j), kCols[j].type);
    EXPECT_DOUBLE_EQ(model_->cost[j], 0.0 + (j == 0));
    if (j > 0) {
      EXPECT_EQ(model_->acol_len[j], 0);
    }
  }
}

// The reader's closing log line ends its line, so a host's next output
// starts on a line of its own.
TEST_F(LpReader, LogLineEndsWithANewline) {
  std::string log;
  ZQsetModelLogfunc(
      model_,
      [](ZQmodel *, const char *text, void *data) {
        *static_cast<std::string *>(data) += text;
        return 0;
      },
      &log);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(read("min x\nst\nc: x >= 1\nend\n"), 0);
  EXPECT_NE(log.find("\nProcessed 4 lines in LP format.\n"), std::string::npos) << log;
}

TEST_F(LpReader, LongestLineIsAccepted) {
  std::string line = "min x\nst\nc: x";
  line += std::string(1024 - 8, ' ') + ">= 1\n";  // 1024 characters and a line feed
  ASSERT_EQ(line.size() - line.find("c:"), 1025u);
  EXPECT_EQ(read(line), 0);
}

// Bad input: the code, the line recorded for ZQgetFileError, and a model
// left unloaded.
TEST_F(LpReader, BadInputLeavesTheModelUnloaded) {
  const std::string long_name(300, 'a');
  const struct {
    const char *what;
    std::string text;
    int code;
    int line;  // recorded line, -1 for none
  } kCases[] = {
      {"token before the objective", "x + y\nmin x\n", ZQERR_ERROR_IN_INPUT, 1},
      {"keyword with colon", "max: 3x\nst\nc: x <= 1\n", ZQERR_ERROR_IN_INPUT, 1},
      {"two numbers in a row", "min 2 3 x\nst\nc: x >= 1\n", ZQERR_ERROR_IN_INPUT, 1},
      {"two numbers over lines", "min x\nst\nc: 2\n 3 x >= 1\n", ZQERR_ERROR_IN_INPUT, 4},
      {"number glued to a name", "min x1 2\nst\nc: x1 >= 1\n", ZQERR_ERROR_IN_INPUT, 1},
      {"two names in a row", "min x\nst\nc: x y >= 2\n", ZQERR_ERROR_IN_INPUT, 3},
      {"two names in the objective", "min x y\nst\nc: x >= 2\n", ZQERR_ERROR_IN_INPUT, 1},
      {"term after the right-hand side", "min x\nst\nc: x + y >= 2 z\n", ZQERR_ERROR_IN_INPUT, 3},
      {"dangling minus", "min x\nst\nc: x - <= 2\n", ZQERR_ERROR_IN_INPUT, 3},
      {"unsigned infinity", "min x\nst\nc: x >= 1\nbounds\nx <= inf\nend\n",
       ZQERR_ERROR_IN_INPUT, 5},
      {"bound name without a bound", "min x\nst\nc: x >= 1\nbounds\ny\n", ZQERR_ERROR_IN_INPUT, 5},
      {"over-long name", "min x\nst\nc: " + long_name + " >= 1\n", ZQERR_ERROR_IN_INPUT, 3},
      {"over-long row name", "min x\nst\n" + long_name + ": x >= 1\n", ZQERR_ERROR_IN_INPUT, 3},
      {"line too long", "min x\nst\nc: x >= 1 " + std::string(1100, ' ') + "\n",
       ZQERR_BAD_MPS_FILE, 3},
      {"duplicate row name", "min x\nst\nc: x >= 1\nc: x <= 4\nend\n", ZQERR_BAD_MPS_FILE, -1},
      {"generated name given", "min x\nst\nx >= 1\nR0000000: x <= 4\n", ZQERR_BAD_MPS_FILE, -1},
      {"no subject-to line", "min x + y\n", ZQERR_BAD_MPS_FILE, -1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = fresh();
    EXPECT_EQ(ZQreadLPStream(m, c.text.c_str(), static_cast<int>(c.text.size())), c.code);
    EXPECT_EQ(m->status, ZQ_STATUS_UNLOADED);
    EXPECT_EQ(m->ncons, 0);
    EXPECT_EQ(m->nvars, 0);
    int line = 0;
    const std::string text = iotest::file_error_text(m, &line);
    if (c.line >= 0) {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(text, "Error at line " + std::to_string(c.line) + ".");
    }
    // The model takes a good read afterwards.
    const std::string good = "min x\nst\nc: x >= 1\nend\n";
    EXPECT_EQ(ZQreadLPStream(m, good.c_str(), static_cast<int>(good.size())), 0);
  }
}

TEST_F(LpReader, RefusedCallsChangeNothing) {
  EXPECT_EQ(ZQreadLPStream(nullptr, "min x", 5), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQreadLPStream(model_, nullptr, 5), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQreadLPStream(model_, "", 0), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(ZQreadLPFile(model_, "/nonexistent/model.lp"), ZQERR_CANNOT_OPEN_FILE);
  ASSERT_EQ(read("min x\nst\nc: x >= 1\nend\n"), 0);
  EXPECT_EQ(read("min y\nst\nd: y >= 1\nend\n"), ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(col_name(model_, 0), "x");
  // Named rows can be added to a model read from a file.
  char rname[] = "extra";
  char *names[] = {rname};
  const double rhs = 2, val = 1;
  const int beg[] = {0, 1}, col = 0;
  ASSERT_EQ(ZQaddConstraints(model_, 1, "L", names, beg, &val, &col, &rhs), 0);
  EXPECT_EQ(row_name(model_, 1), "extra");
}

TEST_F(LpReader, ReadsCompressedFiles) {
  iotest::ScratchDir dir;
  const std::string p = dir.write("m.lp.gz", "max\n 2 x + y\nst\n c: x + y <= 3\nint\n x\nend\n");
  ASSERT_EQ(ZQreadLPFile(model_, p.c_str()), 0);
  EXPECT_EQ(model_->nvars, 2);
  EXPECT_EQ(iotest::var_type(model_, 0), 'I');
}

}  // namespace
