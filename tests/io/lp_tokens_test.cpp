// Token routines of the algebraic formats (keywords with optional parts,
// relations, numbers, row names, normalisation) and the whole-file reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "io/lp_tokens.h"
#include "io_test_util.h"
#include "tarvo.h"

namespace {

// Matching ignores case and a bracketed part may be cut short, so MAXIM takes five letters. The
// word must then end: maxima fails on its last a, and bin[ary] fails on binaries, where i meets y.
// A following colon also prevents a match; <= does not.
TEST(LpTokens, KeywordsWithOptionalParts) {
  const struct {
    const char *text;
    const char *keyword;
    int consumed;  // -1 for no match
  } kCases[] = {
      {"max", "max[imize]", 3},         {"MAXIM x", "max[imize]", 5},
      {"maximize", "max[imize]", 8},    {"max: 3x", "max[imize]", -1},
      {"maxima", "max[imize]", -1},     {"max<=", "max[imize]", 3},
      {"subject to", "s[ubject][   ]t[o]", 10}, {"st", "s[ubject][   ]t[o]", 2},
      {"s.t.", "s[.][    ]t[.]", 4},    {"such that x", "s[uch][    ]t[hat]", 9},
      {"stock", "s[ubject][   ]t[o]", -1}, {"binaries", "bin[aries]", 8},
      {"binaries", "bin[ary]", -1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.keyword);
    const char *cur = c.text;
    const bool hit = zqi_isKeyword(&cur, c.keyword);
    EXPECT_EQ(hit, c.consumed >= 0);
    // A miss must leave the cursor where it was.
    EXPECT_EQ(cur - c.text, c.consumed >= 0 ? c.consumed : 0);
  }
}

// A blank after a relation is consumed with it, so <= 1 takes three characters. A sign without
// digits reads as 1 or -1 with digits false, and 1e x reads as 1, skipping the empty exponent.
TEST(LpTokens, RelationsNumbersAndInfinities) {
  const struct {
    const char *text;
    char rel;
    int consumed;
  } kRelations[] = {{"< 1", '<', 2}, {"<= 1", '<', 3}, {"=<1", '<', 2}, {"= 1", '=', 2},
                    {">=1", '>', 2}, {"=> 1", '>', 3}, {">1", '>', 1}};
  for (const auto &c : kRelations) {
    const char *cur = c.text;
    EXPECT_EQ(zqi_readSense(&cur), c.rel) << c.text;
    EXPECT_EQ(cur - c.text, c.consumed) << c.text;
  }
  const struct {
    const char *text;
    double value;
    bool digits;
    int consumed;
  } kNumbers[] = {{"-", -1, false, 1},        {"+ x", 1, false, 2}, {".", 1, false, 1},
                  {"2.5e-3x", 0.0025, true, 6}, {"-3.", -3, true, 3}, {"1e x", 1, true, 3},
                  {"+1.25E+2 ", 125, true, 9}};
  for (const auto &c : kNumbers) {
    const char *cur = c.text;
    double v = 0;
    bool digits = false;
    ASSERT_TRUE(zqi_readValue(&cur, &v, &digits)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(digits, c.digits) << c.text;
    EXPECT_EQ(cur - c.text, c.consumed) << c.text;
  }
  const std::string huge = "1" + std::string(300, '0');
  const char *cur = huge.c_str();
  double v = 0;
  EXPECT_FALSE(zqi_readValue(&cur, &v, nullptr));
  EXPECT_EQ(cur, huge.c_str());

  // Without its sign the word is not taken as an infinity.
  EXPECT_TRUE(zqi_isInfinity("-INF"));
  EXPECT_FALSE(zqi_isInfinity("inf"));
  const char *inf = "-infinity<=x";
  EXPECT_EQ(zqi_readInfinity(&inf), -1e30);
  EXPECT_STREQ(inf, "<=x");
}

TEST(LpTokens, RowNamesAndNormalisation) {
  char name[ZQI_LP_TOKEN_MAX + 1];
  bool too_long = false;
  // The name is the last word before the colon, and the cursor moves past the colon even when the
  // name is empty and the call returns false.
  const char *line = "drop this c1: x + y";
  EXPECT_TRUE(zqi_isRowname(&line, ':', name, nullptr, &too_long));
  EXPECT_STREQ(name, "c1");
  EXPECT_STREQ(line, " x + y");
  line = "   : x";
  EXPECT_FALSE(zqi_isRowname(&line, ':', name, nullptr, &too_long));
  EXPECT_STREQ(line, " x");
  const std::string long_line = std::string(300, 'r') + ": x";
  line = long_line.c_str();
  EXPECT_FALSE(zqi_isRowname(&line, ':', name, nullptr, &too_long));
  EXPECT_TRUE(too_long);

  const struct {
    const char *in;
    bool strict;
    const char *out;
    bool ok;
  } kLines[] = {
      {"3 x + - - 2 y >= .5", true, "3 x+2 y>=.5", true},
      {"x - 2 .5 y", false, "x-2.5 y", true},
      {"2 3 x", true, "23 x", false},
      {"x1 2", true, "x12", false},
      {"x .5 <= 1", true, "x.5<=1", false},
      {"- 3 x <= 4", true, "-3 x<=4", true},
  };
  for (const auto &c : kLines) {
    // The text shrinks in place while the string keeps its old size, so the result is read up to
    // the new terminator. Signs fold, + - - into one plus. Strict mode still joins 2 3 into 23 but
    // returns false.
    std::string s = c.in;
    EXPECT_EQ(zqi_normalize(s.data(), false, c.strict), c.ok) << c.in;
    EXPECT_EQ(std::string(s.c_str()), c.out) << c.in;
  }
  // With the second argument true, signs still fold but the blanks stay.
  std::string raw = "x  -+- 5";
  zqi_normalize(raw.data(), true, false);
  EXPECT_EQ(std::string(raw.c_str()), "x  + 5");
}

TEST(LpTokens, WholeFileReader) {
  iotest::ScratchDir dir;
  const std::string text(100000, 'x');
  for (const char *name : {"t.lp", "t.lp.gz"}) {
    SCOPED_TRACE(name);
    const std::string p = dir.write(name, text);
    char *out = nullptr;
    long long len = 0;
    ASSERT_EQ(zqi_file2str(nullptr, p.c_str(), &out, &len, 1 << 30), 0);
    // The length is that of the unpacked text, the same for both files.
    EXPECT_EQ(len, 100000);
    EXPECT_EQ(out[len], '\0');
    std::free(out);
    // A text beyond the caller's limit is refused, never cut.
    EXPECT_EQ(zqi_file2str(nullptr, p.c_str(), &out, &len, 99999), ZQERR_OUT_OF_MEMORY);
    // Before the refused call out still held the address of the freed buffer, so null here shows
    // that the reader resets it.
    EXPECT_EQ(out, nullptr);
  }
  char *out = nullptr;
  long long len = 0;
  EXPECT_EQ(zqi_file2str(nullptr, dir.path("missing.lp").c_str(), &out, &len, 100),
            ZQERR_CANNOT_OPEN_FILE);
}

}  // namespace
