// MPS line reading and the fixed and free tokenizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/mps_tokens.h"
#include "io/stream.h"
#include "io_test_util.h"
#include "tarvo/errors.h"

namespace {

using iotest::ScratchDir;

// Reads all non-comment lines of a file through the block reader.
std::vector<std::string> read_lines(const std::string &path, bool gz, int *physical = nullptr) {
  std::vector<std::string> lines;
  ZQIBlockBuffer b;
  EXPECT_EQ(ZQI_InitBlockBuffer(&b, gz ? 1 : 0), 0);
  ZQILine line;
  FILE *fp = nullptr;
  zqstream *s = nullptr;
  if (gz)
    s = zqs_fopen(nullptr, path.c_str(), "r");
  else
    fp = std::fopen(path.c_str(), "r");
  for (;;) {
    if (gz)
      ZQI_GetLineGz(nullptr, s, &b, &line);
    else
      ZQI_GetLine(fp, &b, &line);
    // A null line_end after the call marks the end of the input, so it is tested before line.text
    // is used. The text is copied because the next call works on the same line and buffer.
    if (!b.line_end) break;
    lines.emplace_back(line.text);
  }
  // The count has to be taken before the buffer is freed. It includes the skipped lines.
  if (physical) *physical = b.lines_read;
  ZQI_FreeBlockBuffer(&b);
  if (gz)
    zqs_fclose(nullptr, s);
  else
    std::fclose(fp);
  return lines;
}

TEST(MpsLines, SkipsCommentsAndBlanksAndDeliversLastLineWithoutNewline) {
  ScratchDir dir;
  const std::string text = "NAME\n* comment\n \t \n\n *x not a comment\nROWS\r\nENDATA";
  for (const char *name : {"m.mps", "m.mps.gz"}) {
    SCOPED_TRACE(name);
    const bool gz = std::string(name).find(".gz") != std::string::npos;
    int physical = 0;
    auto lines = read_lines(dir.write(name, text), gz, &physical);
    // Of seven physical lines, the star line, the line of blanks and a tab, and the empty line are
    // dropped, which leaves four.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "NAME");
    // A star opens a comment only in the first column; after a blank it is ordinary text.
    EXPECT_EQ(lines[1], " *x not a comment");
    EXPECT_EQ(lines[2], "ROWS ");  // the carriage return became a blank
    EXPECT_EQ(lines[3], "ENDATA");
    EXPECT_EQ(physical, 7);
  }
}

TEST(MpsLines, LinesAcrossBlockBoundariesAndOverlongLines) {
  ScratchDir dir;
  // Enough lines to need two blocks, one of them longer than 256 characters
  // (kept whole).
  std::string text;
  int n = 0;
  // Going 5000 characters past one block makes a line fall across the block boundary.
  while (text.size() < static_cast<size_t>(ZQI_MPS_BLOCK) + 5000) {
    text += " X" + std::to_string(n++) + " R1 1.5\n";
    // The long line follows X0 to X99 and so has index 100. Each later X line moves up by one,
    // which puts X(n-1) at index n, and with ENDATA the total is n + 2.
    if (n == 100) text += std::string(300, 'L') + "\n";
  }
  text += "ENDATA\n";
  for (const char *name : {"big.mps", "big.mps.gz"}) {
    SCOPED_TRACE(name);
    auto lines =
        read_lines(dir.write(name, text), std::string(name).find(".gz") != std::string::npos);
    ASSERT_EQ(lines.size(), static_cast<size_t>(n) + 2);
    EXPECT_EQ(lines[100], std::string(300, 'L'));
    EXPECT_EQ(lines[static_cast<size_t>(n)], " X" + std::to_string(n - 1) + " R1 1.5");
    EXPECT_EQ(lines.back(), "ENDATA");
  }
}

// Reads all non-comment lines of a file held whole, twice (the second time
// after a rewind), and returns the lines of both readings with the physical
// line counts.
struct HeldRead {
  std::vector<std::string> first, second;
  int physical = 0, physical_again = 0;
};

HeldRead read_held(const std::string &path, bool gz) {
  HeldRead r;
  // Zeroed rather than set up with ZQI_InitBlockBuffer, because holding the input supplies the
  // buffer.
  ZQIBlockBuffer b{};
  ZQILine line;
  FILE *fp = nullptr;
  zqstream *s = nullptr;
  if (gz)
    s = zqs_fopen(nullptr, path.c_str(), "r");
  else
    fp = std::fopen(path.c_str(), "r");
  // 1 means the input is held; 0 means it was refused and the caller has to read by blocks.
  EXPECT_EQ(gz ? ZQI_HoldWholeStream(nullptr, s, &b) : ZQI_HoldWholeFile(fp, &b), 1);
  for (std::vector<std::string> *out : {&r.first, &r.second}) {
    for (;;) {
      if (gz)
        ZQI_GetLineGz(nullptr, s, &b, &line);
      else
        ZQI_GetLine(fp, &b, &line);
      if (!b.line_end) break;
      out->emplace_back(line.text);
    }
    (out == &r.first ? r.physical : r.physical_again) = b.lines_read;
    // The rewind must restart lines_read along with the position: the count is taken just before
    // it, and the second count is expected to equal the first, not double it.
    ZQI_RewindWhole(&b);
  }
  ZQI_FreeBlockBuffer(&b);
  if (gz)
    zqs_fclose(nullptr, s);
  else
    std::fclose(fp);
  return r;
}

// An input held whole gives the lines the block reads give, again after a
// rewind: comments, blanks, carriage returns, a last line without a
// newline, lines across block boundaries, and a line longer than a whole
// block, which ends the input there.
TEST(MpsLines, InputHeldWholeReadsAsTheBlocksDo) {
  ScratchDir dir;
  std::string across;
  for (int n = 0; across.size() < static_cast<size_t>(ZQI_MPS_BLOCK) + 5000; ++n)
    across += " X" + std::to_string(n) + " R1 1.5\n";
  // With its newline this line is one character longer than a block, while block.substr(1) and a
  // newline fill a block exactly.
  const std::string block(static_cast<size_t>(ZQI_MPS_BLOCK), 'L');
  const std::string texts[] = {
      "NAME\n* comment\n \t \n\n *x not a comment\nROWS\r\nENDATA",
      across + "ENDATA\n",
      "NAME\n" + block + "\nROWS\nENDATA\n",                   // too long: the input ends
      "NAME\n" + block.substr(1) + "\nROWS\nENDATA\n",         // just fits with its newline
      "NAME\n" + block.substr(1),                               // last line, no newline
      "NAME\n" + block,                                         // too long even at the end
  };
  int k = 0;
  for (const std::string &text : texts) {
    for (const char *ext : {".mps", ".mps.gz"}) {
      SCOPED_TRACE(std::to_string(k) + ext);
      const bool gz = std::string(ext) == ".mps.gz";
      const std::string path = dir.write("m" + std::to_string(k) + ext, text);
      int physical = 0;
      // The block reader is the reference: the held input must match its lines and its physical
      // count, both before and after the rewind.
      const auto blocks = read_lines(path, gz, &physical);
      const HeldRead held = read_held(path, gz);
      EXPECT_EQ(held.first, blocks);
      EXPECT_EQ(held.second, blocks);
      EXPECT_EQ(held.physical, physical);
      EXPECT_EQ(held.physical_again, physical);
    }
    ++k;
  }
  // The case that ends the input early really is cut short.
  EXPECT_EQ(read_held(dir.write("cut.mps", texts[2]), false).first.size(), 1u);
  // NAME, the long line, ROWS and ENDATA make four. The loop only compares the two readers with
  // each other, so fixed counts are needed to notice both stopping at the same wrong place.
  EXPECT_EQ(read_held(dir.write("fit.mps", texts[3]), false).first.size(), 4u);
}

// Inputs that cannot be held whole are left to the block reads.
TEST(MpsLines, EmptyAndUnmappableInputsAreNotHeld) {
  ScratchDir dir;
  // One buffer serves both attempts, so the first refusal has to leave it untouched for the
  // second. Nothing is attached to it, hence no free call.
  ZQIBlockBuffer b{};
  FILE *fp = std::fopen(dir.write("empty.mps", "").c_str(), "r");
  EXPECT_EQ(ZQI_HoldWholeFile(fp, &b), 0);
  EXPECT_EQ(b.buffer, nullptr);
  std::fclose(fp);
  // A pipe has no file size and cannot be mapped, and its stream must be closed with pclose(), not
  // fclose().
  FILE *pipe = popen("echo NAME", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(ZQI_HoldWholeFile(pipe, &b), 0);
  EXPECT_EQ(b.buffer, nullptr);
  pclose(pipe);
}

struct Fields {
  std::vector<std::string> f;  // "-" for an empty slot
  // The tokenizer's own count, which can differ from the number of filled slots: " N a b c d e f
  // g" fills seven slots and reports 6.
  int count;
};

// Runs one tokenizer on a text and copies the slots into strings, since the line they belong to
// ends with this call. The state matters to the free layout only.
Fields tokens_of(const std::string &text, int fixed, unsigned state, int *rc = nullptr) {
  ZQILine line{};
  ZQI_SetLineText(&line, text.data(), static_cast<int>(text.size()));
  int r = fixed ? ZQI_GetFormattedTokens(&line) : ZQI_GetUnformattedTokens(&line, state);
  if (rc) *rc = r;
  Fields out;
  for (int k = 0; k < 7; ++k) out.f.push_back(line.F[k] ? line.F[k] : "-");
  out.count = line.ntokens;
  return out;
}

TEST(MpsTokens, FixedLayoutFieldsKeepTheirBlanks) {
  auto f = tokens_of(" N  COST", 1, 0);
  // Columns 2-3 form the first field and columns 5-12 the second. The line ends after COST, so the
  // name is filled up with blanks to eight characters.
  EXPECT_EQ(f.f[0], "N ");
  EXPECT_EQ(f.f[1], "COST    ");
  EXPECT_EQ(f.count, 2);

  f = tokens_of("NAME          MYMODEL", 1, 0);
  EXPECT_EQ(f.f[0].substr(0, 4), "NAME");
  // The model name is delivered in slot 1 as well as slot 2 but counted once, which gives 2 with
  // the keyword.
  EXPECT_EQ(f.f[1], "MYMODEL ");
  EXPECT_EQ(f.f[2], "MYMODEL ");
  EXPECT_EQ(f.count, 2);

  f = tokens_of("QMATRIX", 1, 0);
  EXPECT_EQ(f.count, 1);
  EXPECT_EQ(f.f[1], "-");

  // Fields at columns 5-12, 15-22, 25-36, 40-47 and 50-61.
  std::string data(61, ' ');
  // replace() counts from 0, so offset 4 is column 5. Offset 33 puts 1.5 in columns 34-36, the
  // right end of its twelve-character field, and it comes back with nine leading blanks.
  data.replace(4, 2, "X1");
  data.replace(14, 5, "ROW 1");
  data.replace(33, 3, "1.5");
  data.replace(39, 4, "ROW2");
  data.replace(57, 4, "-2e3");
  f = tokens_of(data, 1, 0);
  EXPECT_EQ(f.f[0], "-");
  EXPECT_EQ(f.f[1], "X1      ");
  // The blank inside the name stays, because fields are cut by column and not at blanks.
  EXPECT_EQ(f.f[2], "ROW 1   ");
  EXPECT_EQ(f.f[3], "         1.5");
  EXPECT_EQ(f.f[4], "ROW2    ");
  EXPECT_EQ(f.f[5], "        -2e3");
  EXPECT_EQ(f.count, 5);
}

TEST(MpsTokens, FreeLayoutArrangesTokensIntoFixedSlots) {
  struct Case {
    const char *text;
    // The state selects the rule for placing tokens. In state 5 an even number of tokens leaves
    // slot 1 empty, as in " R1 5 R2 6", while " RHS R1 5" has a leading name that goes there.
    // State 7 does the same for a bound without a set name. A token starting with $ ends the line.
    unsigned state;
    std::vector<std::string> f;
    int count;
  } cases[] = {
      {" X1 R1 1.0 R2 2.0", 4, {"-", "X1", "R1", "1.0", "R2", "2.0", "-"}, 5},
      {" X1 R1 1.0 $R2 2.0", 4, {"-", "X1", "R1", "1.0", "-", "-", "-"}, 3},
      {" MARKER 'MARKER' 'INTORG'", 4, {"-", "MARKER", "'MARKER'", "-", "'INTORG'", "-", "-"}, 3},
      {" S1 SOS1 'MARKER' 'SOSORG'", 4, {"S1", "SOS1", "'MARKER'", "-", "'SOSORG'", "-", "-"}, 4},
      {" R1 5 R2 6", 5, {"-", "-", "R1", "5", "R2", "6", "-"}, 4},
      {" R1 5", 6, {"-", "-", "R1", "5", "-", "-", "-"}, 2},
      {" RHS R1 5", 5, {"-", "RHS", "R1", "5", "-", "-", "-"}, 3},
      {" UP X1 4", 7, {"UP", "-", "X1", "4", "-", "-", "-"}, 3},
      {" UP BND X1 4", 7, {"UP", "BND", "X1", "4", "-", "-", "-"}, 4},
      {" FR X1", 7, {"FR", "-", "X1", "-", "-", "-", "-"}, 2},
      {" MAX", 2, {"-", "MAX", "-", "-", "-", "-", "-"}, 1},
      {" N a b c d e f g", 3, {"N", "a", "b", "c", "d", "e", "f"}, 6},
      {" x1 x2 3", 9, {"-", "x1", "x2", "3", "-", "-", "-"}, 3},
      {" x8", 11, {"x8", "-", "-", "-", "-", "-", "-"}, 1},
      {" IF R1 X1 1", 26, {"-", "R1", "X1", "1", "-", "-", "-"}, 4},
      {"NAME MODEL", 0, {"NAME", "-", "MODEL", "-", "-", "-", "-"}, 2},
      {"CSECTION c1 0.0 QUAD", 11, {"CSECTION", "c1", "0.0", "QUAD", "-", "-", "-"}, 4},
      // Fields and blank runs longer than the scans' sixteen-byte steps,
      // tabs among the blanks, fields ending on and next to a step's edge.
      {"                                  COLUMN_NAME_OF_24_CHARS \t\t ROW_NAME_OF_SIXTEEN"
       "                  1.25",
       4,
       {"-", "COLUMN_NAME_OF_24_CHARS", "ROW_NAME_OF_SIXTEEN", "1.25", "-", "-", "-"},
       3},
      {"\t123456789012345 1234567890123456 12345678901234567\t", 4,
       {"-", "123456789012345", "1234567890123456", "12345678901234567", "-", "-", "-"}, 3},
      {" x                y", 5, {"-", "-", "x", "y", "-", "-", "-"}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1 keeps a result that was never set from passing as success.
    int rc = -1;
    Fields f = tokens_of(c.text, 0, c.state, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(f.f, c.f);
    EXPECT_EQ(f.count, c.count);
  }
}

// Free-layout fields of lines of every length around the 64- and 128-byte
// spans the tokenizer reads at once, fields straddling those boundaries,
// tabs, and more than seven fields: the kept fields are those a plain split
// at blanks gives.
TEST(MpsTokens, FreeLayoutFieldsMatchAPlainSplitAtEveryLength) {
  // A fixed seed gives the same 3000 lines on every run, so a failure can be repeated.
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after very short
    // cycles.
    return (seed >> 16) & 0x7fff;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    // Lengths run from 1 to 200, which covers lines below 64, between 64 and 128, and above 128
    // characters.
    const size_t len = 1 + next() % 200;
    std::string text(" ");
    while (text.size() < len) {
      const unsigned r = next() % 10;
      // Of the ten values, 0 to 2 give a blank, 3 a tab, and 4 to 9 the letters E to J. No quote
      // or $ can occur, so a plain split is a valid reference.
      text += r < 3 ? ' ' : (r == 3 ? '\t' : static_cast<char>('A' + r));
    }
    std::vector<std::string> want;
    size_t i = 0;
    // Splitting stops at seven fields, the number of slots; the rest of a longer line is ignored.
    while (want.size() < 7) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i == text.size()) break;
      size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
      want.push_back(text.substr(i, j - i));
      i = j;
    }
    ZQILine line{};
    ZQI_SetLineText(&line, text.data(), static_cast<int>(text.size()));
    // State 3 accepts any number of fields, even none, and fills the slots from 0 in order, so
    // slot k can be compared with field k directly.
    ASSERT_EQ(ZQI_GetUnformattedTokens(&line, 3), 0);
    for (size_t k = 0; k < 7; ++k) {
      if (k < want.size()) {
        ASSERT_NE(line.F[k], nullptr) << text;
        EXPECT_EQ(want[k], line.F[k]) << text;
      } else {
        // Unused slots must be null, not pointers to empty text.
        EXPECT_EQ(line.F[k], nullptr) << text;
      }
    }
    // The count stops at 6 although a seventh slot can be filled.
    EXPECT_EQ(line.ntokens, std::min<int>(static_cast<int>(want.size()), 6)) << text;
  }
}

TEST(MpsTokens, FreeLayoutRejectsLinesThatDoNotFitTheirSection) {
  const struct {
    const char *text;
    unsigned state;
    // A field count that does not suit the section is reported as a bad file, while states 12 and
    // 99 give an internal error even for a single token. " R1 X1 1" fails in state 26 because the
    // leading IF is absent.
    int rc;
  } cases[] = {
      {" X1 R1", 4, ZQERR_BAD_MPS_FILE},       {" X1 R1 1 R2", 4, ZQERR_BAD_MPS_FILE},
      {" a b c d", 4, ZQERR_BAD_MPS_FILE},     {" R1", 5, ZQERR_BAD_MPS_FILE},
      {" a b c d e f", 6, ZQERR_BAD_MPS_FILE}, {" a b c d", 9, ZQERR_BAD_MPS_FILE},
      {" a b", 11, ZQERR_BAD_MPS_FILE},        {" R1 X1 1", 26, ZQERR_BAD_MPS_FILE},
      {" x", 0, ZQERR_BAD_MPS_FILE},           {" x", 8, ZQERR_BAD_MPS_FILE},
      {" x", 12, ZQERR_INTERNAL_ERROR},        {" x", 99, ZQERR_INTERNAL_ERROR},
  };
  for (const auto &c : cases) {
    int rc = 0;
    tokens_of(c.text, 0, c.state, &rc);
    EXPECT_EQ(rc, c.rc) << c.text << " in state " << c.state;
  }
}

TEST(MpsTokens, IsNumberChecksCharactersOnly) {
  const struct {
    const char *text;
    // 0 means accepted. Leading blanks pass, as right-aligned fixed fields have them, but a
    // trailing blank does not. "1..e-" passes too, so acceptance does not mean that the text
    // converts to a value.
    int rc;
  } cases[] = {{"   -1.5e+3", 0},
               {"1.5 ", ZQERR_BAD_MPS_FILE},
               {"abc", ZQERR_BAD_MPS_FILE},
               {"", 0},
               {"1D5", 0},
               {"1..e-", 0},
               {"1,5", ZQERR_BAD_MPS_FILE}};
  for (const auto &c : cases) EXPECT_EQ(ZQI_IsNumber(c.text), c.rc) << "'" << c.text << "'";
  EXPECT_EQ(ZQI_IsNumber(nullptr), 0);
}

TEST(MpsTokens, TextUtilities) {
  // A null string sorts before any text here, and no characters are read through it.
  EXPECT_EQ(ZQstrcmp(nullptr, "a"), -1);
  EXPECT_EQ(ZQstrcmp("a", "b"), -1);
  EXPECT_EQ(ZQstrcmp("b", "a"), 1);
  EXPECT_EQ(ZQstrcmp("ab", "ab"), 0);
  // As a signed char, 0xe9 would be negative and sort before 'a'.
  EXPECT_EQ(ZQstrcmp("\xe9", "a"), 1);  // bytes compare unsigned
  EXPECT_EQ(ZQstrncmp("abc", "abd", 2), 0);
  EXPECT_EQ(ZQstrncmp("abc", nullptr, 2), -1);

  char aaa[] = "aaa";
  // Matches are taken from the left without overlap: the first two letters become b and the last a
  // remains, giving "ba". The result is a new allocation that the caller frees.
  char *r = ZQI_strrep(aaa, "aa", "b");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "ba");
  std::free(r);
  char x[] = "x.lp.lp";
  // Each occurrence is replaced, and the result may outgrow the input, here from 7 to 9
  // characters.
  r = ZQI_strrep(x, ".lp", ".mps");
  EXPECT_STREQ(r, "x.mps.mps");
  std::free(r);
  char same[] = "model";
  // When nothing is replaced the argument itself comes back. A caller must compare the pointers
  // before freeing, since this one is an array on the stack.
  EXPECT_EQ(ZQI_strrep(same, "zz", "y"), same);
  EXPECT_EQ(ZQI_strrep(same, "", "y"), same);
  // A null pattern gives null, unlike the empty pattern, which returns the input.
  EXPECT_EQ(ZQI_strrep(same, nullptr, "y"), nullptr);
}

}  // namespace
