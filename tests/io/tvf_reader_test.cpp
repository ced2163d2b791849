// Readers of the text model format: the hand-written reader (memory, plain
// and compressed files) and the grammar reader, their sections and entries,
// and bad input.
#include <gtest/gtest.h>

#include <string>

#include "algebraic_test_util.h"
#include "io_test_util.h"

namespace {

using iotest::coef;
using iotest::col_name;
using iotest::row_name;
using iotest::var_type;

// Feeds model texts to two readers and checks the resulting model field by field. One helper
// passes the text from memory to the hand-written, line-based reader; the other stores it as a
// file first and calls the grammar reader with the path. Both readers number columns by first
// appearance and leave a failed model unloaded with no variables. Their languages differ: the
// grammar takes several sections on one line but refuses a constant in the objective, which the
// line reader accepts. Cases run in a loop take a fresh model each, so nothing carries over from
// one text to the next.
class TvfReader : public iotest::ModelFixture {
 protected:
  int read(ZQmodel *m, const std::string &text) {
    return ZQreadTARVOStream(m, text.c_str(), static_cast<int>(text.size()));
  }
  int read_grammar(ZQmodel *m, const std::string &text) {
    // The file name is the same for each call, so a later text replaces the earlier one; the title
    // check in the grammar test relies on this name.
    const std::string p = dir_.write("g.tvf", text);
    return ZQreadTARVOFileX(m, p.c_str());
  }
  iotest::ScratchDir dir_;
};

TEST_F(TvfReader, ReadsSectionsAndEntries) {
  // The objective and c3 both run over two lines, and the second row has no label. Columns are x =
  // 0, y = 1 and z = 2. The constant 4 goes to objconst, not to a right-hand side.
  ASSERT_EQ(read(model_,
                 "TITLE my little model ! a comment\n"
                 "MAXIMIZE obj) 3 x + 2 y\n"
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
                 "w\n"),
            0);
  EXPECT_EQ(model_->status, ZQ_STATUS_LOADED);
  // Still three: ghost and w occur only after END, and names there do not create columns.
  ASSERT_EQ(model_->nvars, 3);
  ASSERT_EQ(model_->ncons, 3);
  EXPECT_EQ(model_->objsense, ZQ_MAX);
  EXPECT_DOUBLE_EQ(model_->cost[2], -1.0);
  EXPECT_DOUBLE_EQ(model_->objconst, 4.0);
  EXPECT_EQ(row_name(model_, 0), "c1");
  // An unlabelled row gets a name made from its position, counted from 0, so the second row is
  // R0000001.
  EXPECT_EQ(row_name(model_, 1), "R0000001");
  EXPECT_DOUBLE_EQ(coef(model_, 1, 0), 2.0);
  EXPECT_DOUBLE_EQ(model_->rhs[1], -1.0);
  EXPECT_EQ(model_->contype[2], 'E');
  // The title ends before the exclamation mark and loses the blank in front of it.
  EXPECT_STREQ(model_->title, "my little model");
  EXPECT_DOUBLE_EQ(model_->lb[2], -1e30);
  // INT makes y a 0/1 variable, which also sets its upper bound to 1. GIN makes x a general
  // integer, whose bounds come from the SLB and SUB lines.
  EXPECT_EQ(var_type(model_, 1), 'B');
  EXPECT_DOUBLE_EQ(model_->ub[1], 1.0);
  EXPECT_EQ(var_type(model_, 0), 'I');
  EXPECT_DOUBLE_EQ(model_->lb[0], 1.0);
  EXPECT_DOUBLE_EQ(model_->ub[0], 7.5);
}

TEST_F(TvfReader, ReadsFilesPlainAndCompressed) {
  const std::string text = "MIN x + y\nST\nc) x + y >= 1\nEND\n";
  for (const char *name : {"m.tvf", "m.tvf.gz"}) {
    SCOPED_TRACE(name);
    ZQmodel *m = fresh();
    const std::string p = dir_.write(name, text);
    ASSERT_EQ(ZQreadTARVOFile(m, p.c_str()), 0);
    EXPECT_EQ(m->nvars, 2);
    // Without a TITLE line the title is the whole path as given, while file_name keeps just its
    // last part.
    EXPECT_STREQ(m->title, p.c_str());
    EXPECT_STREQ(m->file_name, name);
  }
}

TEST_F(TvfReader, BadInputLeavesTheModelUnloaded) {
  // Each case gives the expected code and the reported line, counted from 1. In the long-line case
  // "x >= 1" has 6 characters, so 1018 blanks and the line feed bring it to 1025.
  const struct {
    const char *what;
    std::string text;
    int code;
    int line;
  } kCases[] = {
      {"token before the objective", "x + y\n", ZQERR_ERROR_IN_INPUT, 1},
      {"two names on an int line", "MIN x + y\nST\nx + y >= 1\nEND\nINT x y\n",
       ZQERR_ERROR_IN_INPUT, 5},
      {"entry line without keyword", "MIN x\nST\nx >= 1\nEND\nINT x\nx\n", ZQERR_ERROR_IN_INPUT,
       6},
      {"name starting with a colon", "MIN :x\nST\n:x >= 1\n", ZQERR_ERROR_IN_INPUT, 1},
      {"sub without a value", "MIN x\nST\nx >= 1\nEND\nSUB x\n", ZQERR_ERROR_IN_INPUT, 5},
      {"two numbers in a row", "MIN 2 3 x\nST\nx >= 1\n", ZQERR_ERROR_IN_INPUT, 1},
      {"term after the right-hand side", "MIN x\nST\nx + y >= 2 z\n", ZQERR_ERROR_IN_INPUT, 3},
      {"line of 1025 characters", "MIN x\nST\nx >= 1" + std::string(1018, ' ') + "\n",
       ZQERR_BAD_MPS_FILE, 3},
      {"no column", "MIN\nST\n0 >= -1\nEND\n", ZQERR_BAD_MPS_FILE, 4},
      {"duplicate row name", "MIN x\nST\nc) x >= 1\nc) x <= 2\n", ZQERR_BAD_MPS_FILE, 4},
      {"no subject-to line", "MIN x\n", ZQERR_BAD_MPS_FILE, 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = fresh();
    EXPECT_EQ(read(m, c.text), c.code);
    EXPECT_EQ(m->status, ZQ_STATUS_UNLOADED);
    EXPECT_EQ(m->nvars, 0);
    // No line has the number -1, so a call that leaves the variable untouched is noticed.
    int line = -1;
    EXPECT_EQ(iotest::file_error_text(m, &line), "Error at line " + std::to_string(c.line) + ".");
    EXPECT_EQ(line, c.line);
  }
  // The longest line that is taken: 1023 characters and the line feed.
  EXPECT_EQ(read(fresh(), "MIN x\nST\nx >= 1" + std::string(1017, ' ') + "\n"), 0);
  // Empty text counts as a bad model, whereas a missing file and a null model have codes of their
  // own.
  EXPECT_EQ(read(model_, ""), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(ZQreadTARVOFile(model_, "/nonexistent/m.tvf"), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadTARVOStream(nullptr, "MIN x", 5), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(TvfReader, UnknownVariablesInEntries) {
  // After an unknown free variable, a line holding only a name is another
  // free entry; unknown int and gin entries end the entry.
  ASSERT_EQ(read(model_, "MIN x + y\nST\nx + y >= 1\nEND\nFREE ghost\ny\nINT ghost\nGIN x\n"), 0);
  EXPECT_DOUBLE_EQ(model_->lb[1], -1e30);
  // GIN x took effect, so the unknown name after INT did not swallow the line that follows it.
  EXPECT_EQ(var_type(model_, 0), 'I');
  // A keyword at the start of a constraint line is taken as the keyword.
  EXPECT_EQ(read(fresh(), "MIN x + free\nST\nfree + x >= 1\n"), ZQERR_ERROR_IN_INPUT);
}

TEST_F(TvfReader, GrammarReaderLanguage) {
  // Objective, ST, row and END share one line, and 2x needs no blank between coefficient and name.
  ASSERT_EQ(read_grammar(model_, "TITLE dropped\nMAX 2x + 3y ST c1) x + y <= 4 END"), 0);
  ASSERT_EQ(model_->nvars, 2);
  EXPECT_EQ(model_->objsense, ZQ_MAX);
  EXPECT_DOUBLE_EQ(model_->cost[1], 3.0);
  EXPECT_EQ(row_name(model_, 0), "c1");
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_DOUBLE_EQ(model_->rhs[0], 4.0);
  // The TITLE text is not kept and the path stands in its place. Only the last five characters are
  // compared, since the scratch directory in front of them varies.
  EXPECT_EQ(std::string(model_->title).substr(std::string(model_->title).size() - 5), "g.tvf");

  // Signs: "-2 y" clears the sign flag, a "- 3" right-hand side is -3, and
  // the constraint clears the flag again.
  ZQmodel *m = fresh();
  // The number on the right-hand side ends a constraint, so rows need no separator: after the 5,
  // 1.5e-3 already opens the third row. The unknown name after FREE is passed over without an
  // error.
  ASSERT_EQ(read_grammar(m, "min x - y st x - 2 y >= - 3 x + y <= 5 1.5e-3 z = 1\n"
                            "SUB x - 5 SUB y - + 5 INT 2 INT z GIN 3 FREE nobody"),
            0);
  EXPECT_DOUBLE_EQ(m->cost[1], -1.0);
  EXPECT_DOUBLE_EQ(coef(m, 0, 1), -2.0);
  EXPECT_DOUBLE_EQ(m->rhs[0], -3.0);
  EXPECT_DOUBLE_EQ(m->rhs[1], 5.0);
  EXPECT_DOUBLE_EQ(coef(m, 2, 2), 0.0015);
  EXPECT_EQ(m->ncons, 3);
  // Unlabelled rows have no names at all.
  EXPECT_EQ(m->rowname_buf, nullptr);
  // The minus applies to x and gives -5; in "- + 5" the plus clears it again, so y gets 5.
  EXPECT_DOUBLE_EQ(m->ub[0], -5.0);
  EXPECT_DOUBLE_EQ(m->ub[1], 5.0);
  // A number after INT or GIN counts leading columns, a name picks a single one. x is reached
  // through the counts alone; z is named by INT and is still 'B' after GIN 3.
  EXPECT_EQ(var_type(m, 0), 'I');
  EXPECT_EQ(var_type(m, 2), 'B');
}

TEST_F(TvfReader, GrammarReaderErrors) {
  // Text that breaks the grammar gives ZQERR_BAD_MPS_FILE. A count that reads as a number but does
  // not fit gives ZQERR_ERROR_IN_INPUT, as 3e9 is above 2147483647. QCP is recognised and refused
  // as unsupported.
  const struct {
    const char *what;
    std::string text;
    int code;
  } kCases[] = {
      {"constant term", "MIN x + 3 ST x >= 1", ZQERR_BAD_MPS_FILE},
      {"two names", "MIN x y ST x >= 1", ZQERR_BAD_MPS_FILE},
      {"name on the right-hand side", "MIN x ST x >= y", ZQERR_BAD_MPS_FILE},
      {"no term", "MIN ST x >= 1", ZQERR_BAD_MPS_FILE},
      {"two blanks in subject to", "MIN x SUBJECT  TO x >= 1", ZQERR_BAD_MPS_FILE},
      {"no constraint", "MIN x ST END", ZQERR_BAD_MPS_FILE},
      {"second end", "MIN x ST x >= 1 END END", ZQERR_BAD_MPS_FILE},
      {"label with a point", "MIN x ST c.1) x >= 1", ZQERR_BAD_MPS_FILE},
      {"quadratic declaration", "MIN x ST x >= 1 END QCP FREE x", ZQERR_NOT_SUPPORTED},
      {"over-long name", "MIN " + std::string(200, 'a') + " ST x >= 1", ZQERR_BAD_MPS_FILE},
      {"over-long label", "MIN x ST " + std::string(199, 'c') + ") x >= 1", ZQERR_BAD_MPS_FILE},
      // Counts of leading integer columns that an int cannot hold.
      {"count of 20 digits", "MIN x ST x >= 1 END INT 99999999999999999999", ZQERR_ERROR_IN_INPUT},
      {"count above INT_MAX", "MIN x ST x >= 1 END INT 3e9", ZQERR_ERROR_IN_INPUT},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = fresh();
    EXPECT_EQ(read_grammar(m, c.text), c.code);
    // Some of these texts fail only after complete rows have been read, so this also checks that
    // no half-built model is left behind.
    EXPECT_EQ(m->status, ZQ_STATUS_UNLOADED);
    EXPECT_EQ(m->nvars, 0);
  }
  // The line reader refuses the same count with the same code.
  EXPECT_EQ(read(fresh(), "MIN x\nST\nx >= 1\nEND\nINT 99999999999999999999\n"),
            ZQERR_ERROR_IN_INPUT);
  // Stray characters are skipped; "$" ends the input.
  EXPECT_EQ(read_grammar(fresh(), "MIN x, ST x >= 1 $ this is not read"), 0);
  EXPECT_EQ(ZQreadTARVOFileX(fresh(), "/nonexistent/g.tvf"), ZQERR_CANNOT_OPEN_FILE);
  // The selector: bit 0x400 of the copy mode reads through the grammar.
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_COPY_MODE, 0x400), 0);
  // The constant 3 tells the readers apart: the grammar refuses it and the line reader takes it.
  // The same file therefore fails on the model with the bit set and loads on a fresh one.
  const std::string p = dir_.write("c.tvf", "MIN x + 3\nST\nx >= 1\n");
  EXPECT_EQ(ZQreadTARVOFile(m, p.c_str()), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(ZQreadTARVOFile(fresh(), p.c_str()), 0);
}

}  // namespace
