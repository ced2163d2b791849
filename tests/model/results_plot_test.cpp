// Plot tables of a population of points.
#include <cstdio>
#include <cstring>
#include <string>

#include "results_fixture.h"

namespace results_test {
namespace {

using Plot = ResultsTest;

// Returns everything written to `fp` so far, read from the beginning. The stream is left at its
// end and stays open, so the caller closes it.
std::string written(FILE *fp) {
  // The buffered output has to reach the file and the position go back to 0 before the stream
  // changes from writing to reading.
  std::fflush(fp);
  std::rewind(fp);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
  return out;
}

TEST_F(Plot, HeaderAndRecords) {
  load_small();
  FILE *fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  double lb[] = {0, -1};
  // The 3, 1 and 20 come back as "Population #3", "isEval'd:1" and "Size:20", and the two values
  // of `lb` stand under columns 4 and 5.
  ASSERT_EQ(ZQprintGplotXSHead(model_, 2, 1, lb, nullptr, 3, fp, 1, 20), 0);
  double x[] = {1.5, -2}, s[] = {0.25};
  ASSERT_EQ(ZQprintGplotXS(model_, x, 2, s, 1, fp, 1, 2, 3, 0), 0);
  ASSERT_EQ(ZQprintGplotXS(model_, x, 2, s, 1, fp, 4, 5, 6, 0), 0);
  const std::string text = written(fp);
  std::fclose(fp);
  const std::string B(15, ' ');
  // Right-aligns `v` in 15 characters. `v` must not be longer than that, since the unsigned
  // subtraction would wrap; the longest text here has 13.
  auto f = [](const char *v) { return std::string(15 - std::strlen(v), ' ') + v; };
  // A record begins with a newline and does not end with one, so a blank line follows the header
  // and the text stops right after the last slack.
  const std::string expected =
      "#\n"
      "# Model:'unknown', objname:'unknown', isEval'd:1, Size:20\n"
      "# Population #3 sorted w.r.t p(x) values\n"
      "#\n"
      "# Gnuplot ready! (e.g. splot 'Tset0-0.txt' using 4:5:1 #plots x1-x2-f(x)\n"
      "#" +
      f("1") + " " + f("2") + " " + f("3") + " " + f("4") + " " + f("5") + " " + f("6") + "\n#" +
      B + " " + B + " " + B + " " + f("0") + " " + f("-1") + " " + B + "\n#" + B + " " + B + " " +
      B + " " + f("xxxxxxxxxxxxx") + " " + f("xxxxxxxxxxxxx") + " " + f("GGGGGGGGGGGGG") + "\n#" +
      f("f(x)") + " " + f("p(x)") + " " + f("i(x)") + " " + f("0") + " " + f("1") + " " + f("0") +
      "\n" + "\n " + f("1.000000e+00") + " " + f("2.000000e+00") + " " + f("3.000000e+00") + " " +
      f("1.500000e+00") + " " + f("-2.000000e+00") + " " + f("2.500000e-01") + "\n " +
      f("4.000000e+00") + " " + f("5.000000e+00") + " " + f("6.000000e+00") + " " +
      f("1.500000e+00") + " " + f("-2.000000e+00") + " " + f("2.500000e-01");
  EXPECT_EQ(text, expected);
}

TEST_F(Plot, NamesAndComputedSlacks) {
  load_small();
  char *rows[] = {const_cast<char *>("a"), const_cast<char *>("b"), const_cast<char *>("c")};
  char *cols[] = {const_cast<char *>("w"), const_cast<char *>("x"), const_cast<char *>("y"),
                  const_cast<char *>("z")};
  ASSERT_EQ(ZQloadNameData(model_, "tiny", "cost", nullptr, nullptr, nullptr, rows, cols, nullptr),
            0);
  FILE *fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(ZQprintGplotXSHead(model_, 4, 3, nullptr, nullptr, 0, fp, 0, 1), 0);
  double x[] = {1, 1, 1, 1}, s[3] = {};
  // The last argument 1 makes the call compute the slacks and store them in `s`; with 0, as in the
  // test above, the passed values are printed.
  ASSERT_EQ(ZQprintGplotXS(model_, x, 4, s, 3, fp, 0, 0, 0, 1), 0);
  const std::string text = written(fp);
  std::fclose(fp);
  EXPECT_NE(text.find("# Model:'tiny', objname:'cost', isEval'd:0, Size:1\n"), std::string::npos);
  // Slacks: 4 - 3, 1 - 7, 2 - 11.
  EXPECT_EQ(s[0], 1.0);
  EXPECT_EQ(s[1], -6.0);
  EXPECT_EQ(s[2], -9.0);
  // "-6.000000e+00" has 13 characters, so two of padding and one separator give the three spaces.
  EXPECT_NE(text.find("   -6.000000e+00   -9.000000e+00"), std::string::npos);
}

}  // namespace
}  // namespace results_test
