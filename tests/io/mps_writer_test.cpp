// MPS writer: number texts, file lines, and round trips through the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/mps_data.h"
#include "io_test_util.h"
#include "tarvo/errors.h"

namespace {

using iotest::ScratchDir;

// Reads one file through the reader under test and hands back its return code, which the tests
// compare with 0. The layout number goes straight into the read options: the tests use 0 for free,
// 1 for fixed and 3 for fixed with binary markers. The result record is dropped, so a failing read
// shows just its code.
int read_file_into(const std::string &path, int layout, io_mps_data &d) {
  io_mps_read_options o;
  o.layout = layout;
  io_mps_read_result res;
  return io_mps_read(path.c_str(), o, d, res);
}

// getline strips the line feed, and a line feed at the very end of the text adds no empty last
// line.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Compares whole lines, blanks included. A text that merely occurs inside a longer line does not
// count, so a trailing blank in an expected line matters, and "OBJSENSE" does not match "*OBJSENSE
// ".
bool has_line(const std::string &text, const std::string &line) {
  for (const auto &l : lines_of(text))
    if (l == line) return true;
  return false;
}

// A fixed-layout line: code in columns 2-3, names left-aligned at columns 5
// and 15, the number right-aligned to column 36.
std::string fl(const std::string &code, const std::string &n1, const std::string &n2 = "",
               const std::string &num = "") {
  // One blank plus the code padded to three characters puts n1 at column 5. The pad count is
  // unsigned, so a code longer than three characters would wrap to a huge length.
  std::string l = " " + code + std::string(3 - code.size(), ' ') + n1;
  if (n2.empty() && num.empty()) return l;
  // n1 may run to column 14, at most 10 characters, for the same unsigned reason. The returns
  // before and after this step leave no trailing blanks, which has_line would see as a difference.
  l += std::string(14 - l.size(), ' ') + n2;
  if (num.empty()) return l;
  // For x1, c1 and 1 the line is 16 characters long here, so 36 - 1 - 16 = 19 blanks go in and the
  // digit lands in column 36.
  l += std::string(36 - num.size() - l.size(), ' ') + num;
  return l;
}

// Every piece of model data the reader fills, compared field by field.
void expect_same_model(const io_mps_data &a, const io_mps_data &b, bool names = true) {
  // EXPECT rather than ASSERT lets one run report every differing field. Doubles are compared
  // exactly, so a digit lost in the written text shows up here. The name of the right-hand side
  // vector, rhsname, is not compared, even with names set.
  EXPECT_EQ(a.objsense, b.objsense);
  EXPECT_EQ(a.objconst, b.objconst);
  EXPECT_EQ(a.rowtype, b.rowtype);
  EXPECT_EQ(a.rhs, b.rhs);
  EXPECT_EQ(a.colbeg, b.colbeg);
  EXPECT_EQ(a.collen, b.collen);
  EXPECT_EQ(a.rowidx, b.rowidx);
  EXPECT_EQ(a.val, b.val);
  EXPECT_EQ(a.cost, b.cost);
  EXPECT_EQ(a.lb, b.lb);
  EXPECT_EQ(a.ub, b.ub);
  EXPECT_EQ(a.coltype, b.coltype);
  EXPECT_EQ(a.set_type, b.set_type);
  EXPECT_EQ(a.set_beg, b.set_beg);
  EXPECT_EQ(a.set_col, b.set_col);
  EXPECT_EQ(a.sc_col, b.sc_col);
  EXPECT_EQ(a.sc_lower, b.sc_lower);
  EXPECT_EQ(a.q_row, b.q_row);
  EXPECT_EQ(a.q_col1, b.q_col1);
  EXPECT_EQ(a.q_col2, b.q_col2);
  EXPECT_EQ(a.q_val, b.q_val);
  EXPECT_EQ(a.cone_type, b.cone_type);
  EXPECT_EQ(a.cone_param, b.cone_param);
  EXPECT_EQ(a.cone_beg, b.cone_beg);
  EXPECT_EQ(a.cone_col, b.cone_col);
  EXPECT_EQ(a.ind_row, b.ind_row);
  EXPECT_EQ(a.ind_col, b.ind_col);
  EXPECT_EQ(a.ind_val, b.ind_val);
  // Callers pass false when the two models come from different layouts: the fixed one keeps names
  // padded to 8 columns, so "x1" and "x1      " would differ although the model is the same.
  if (names) {
    EXPECT_EQ(a.rownames, b.rownames);
    EXPECT_EQ(a.colnames, b.colnames);
    EXPECT_EQ(a.conenames, b.conenames);
    EXPECT_EQ(a.objname, b.objname);
  }
}

TEST(MpsWriterNumbers, FreeFormatTexts) {
  // A width of 0 or less asks for the shortest exact text. A positive width limits the length and
  // may round: 123456789012345 in 12 characters becomes 1.2345679E14, which reads back as another
  // number. Small values in E form fill the width with zeros, as in 1.5000000E-5.
  const struct {
    int width;
    double value;
    const char *text;
  } cases[] = {
      {12, 0.00001, "1.0000000E-5"},
      {12, 0.1, "0.1"},
      // The free layout: the shortest text that reads back as the same double.
      {-1, 0.1, "0.1"},
      {0, 0.1, "0.1"},
      {-1, 0.301, "0.301"},
      {-1, 1e30, "1e+30"},
      {-1, 1.0 / 3, "0.3333333333333333"},
      {-1, -2.2250738585072014e-308, "-2.2250738585072014e-308"},
      {-1, 0.0, "0"},
      {12, 1e30, "1E30"},
      {12, 0.0, "0"},
      {12, -2.5, "-2.5"},
      {12, 123456789012345.0, "1.2345679E14"},
      {12, 1.5e-5, "1.5000000E-5"},
      {22, 1e-300, "1.000000000000000E-300"},
      {12, 0.002, "0.002"},
  };
  for (const auto &c : cases) {
    char buf[64];
    // A null result means no text was produced, so the comparison of buf below must not run;
    // ASSERT stops the test first.
    ASSERT_NE(free_fmt(c.width, buf, c.value), nullptr) << c.value;
    EXPECT_STREQ(buf, c.text) << c.width << " " << c.value;
  }
  char buf[64];
  // Random doubles of every magnitude read back exactly.
  std::mt19937_64 gen(7);
  for (int k = 0; k < 2000; ++k) {
    double v;
    do {
      // Using the random bits as a double spreads the values over the whole exponent range, with
      // both signs and subnormals, which a uniform distribution would hardly reach. The loop draws
      // again on infinities and NaN; a NaN would fail the equality below even if its text were
      // right. The fixed seed gives the same values on every run.
      const uint64_t bits = gen();
      std::memcpy(&v, &bits, sizeof v);
    } while (!std::isfinite(v));
    ASSERT_NE(free_fmt(-1, buf, v), nullptr);
    EXPECT_EQ(std::strtod(buf, nullptr), v) << buf;
  }
  // The text "1" would fit in five characters, so this null comes from the width itself and not
  // from the length of the value.
  EXPECT_EQ(free_fmt(5, buf, 1.0), nullptr);
  EXPECT_EQ(free_fmt(12, buf, -1e-100), nullptr);  // no precision fits 12 characters
}

TEST(MpsWriterRoundTrip, NetlibModelsReadBackUnchanged) {
  IOTEST_REQUIRE_DATA();
  ScratchDir dir;
  const char *models[] = {"afiro",   "adlittle", "boeing1", "e226",
                          "forplan", "pilot4",   "bore3d",  "scfxm1"};
  for (const char *name : models) {
    const std::string src = iotest::data_path(std::string("netlib/") + name + ".mps.gz");
    // A model absent from the data directory is skipped without a failure, so a partial data set
    // tests fewer models.
    if (!std::ifstream(src).good()) continue;
    for (int fixed : {1, 0}) {
      // In the free layout blanks separate fields, so a name containing one would be split in two.
      if (!fixed && std::string(name) == "forplan") continue;  // names with blanks
      SCOPED_TRACE(std::string(name) + (fixed ? " fixed" : " free"));
      io_mps_data a;
      ASSERT_EQ(read_file_into(src, fixed ? 1 : 0, a), 0);
      // Ranges are folded into the model before writing. Only a goes through this step; b is
      // compared just as read, so the file itself has to carry the folded form.
      io_mps_incorporate_ranges(a);
      io_mps_write_options wo;
      wo.fixed = fixed;
      // The layout is part of the file name because the writer keeps an existing file and writes
      // beside it. With one shared name the second pass would read back the first pass's file.
      const std::string out = dir.path(std::string(name) + (fixed ? ".fixed.mps" : ".free.mps"));
      ASSERT_EQ(io_mps_write(out.c_str(), a, wo), 0);
      io_mps_data b;
      ASSERT_EQ(read_file_into(out, fixed ? 1 : 0, b), 0);
      expect_same_model(a, b);
    }
  }
}

// A model with every section the writer emits.
const char *kFull =
    "NAME FULL\n"
    "ROWS\n N obj\n L c1\n G c2\n E c3\n L c4\n"
    "COLUMNS\n"
    " x1 obj 1 c1 1\n x1 c2 2 c3 3\n"
    " M1 'MARKER' 'INTORG'\n i1 obj 2 c1 1\n i2 c2 1\n M2 'MARKER' 'INTEND'\n"
    " S1 SOS1 'MARKER' 'SOSORG'\n s1 c1 1\n s2 c1 1\n S1 SOS1 'MARKER' 'SOSEND'\n"
    " S2 SOS2 'MARKER' 'SOSORG'\n t1 c2 1\n t2 c2 1\n t3 c2 1\n S2 SOS2 'MARKER' 'SOSEND'\n"
    " b1 c4 1\n sc c4 1\n e obj 0\n"
    " q1 c1 1\n q2 c1 1\n q3 c1 1\n k1 c2 1\n k2 c2 1\n k3 c2 1\n"
    "RHS\n rhs obj -3.5 c1 4\n rhs c2 1 c3 2\n"
    "RANGES\n rng c4 2.5\n"
    "BOUNDS\n"
    " UP bnd x1 1e29\n MI bnd i1\n UP bnd i1 10\n BV bnd b1\n SC bnd sc 8\n LO bnd sc 2\n"
    " FR bnd q1\n LO bnd q2 -1e30\n UP bnd q2 3\n FX bnd e 1.5\n"
    "INDICATORS\n IF c4 b1 1\n"
    "QUADOBJ\n x1 x1 2\n x1 i1 1\n i1 x1 1\n"
    "QCMATRIX c1\n q1 q1 1\n q2 q1 -1\n"
    "ENDATA\n";

// Column e is missing from COLUMNS: it first appears as a member of cone k2 and later gets a
// bound, so the reader has to create it from the cone section.
const char *kCones =
    "NAME CONES\nROWS\n N obj\n L c1\nCOLUMNS\n a c1 1\n b c1 1\n c c1 1\n d obj 1\nRHS\n"
    "CSECTION k1 0 QUAD\n a\n b\nCSECTION k2 0.3 PPOW\n c\n d\n e\n"
    "RANGES\n rng c1 4\nBOUNDS\n UP bnd e 2\nENDATA\n";

TEST(MpsWriterRoundTrip, EverySectionInTheFreeLayout) {
  ScratchDir dir;
  int round = 0;
  for (const char *text : {kFull, kCones}) {
    io_mps_data a;
    ASSERT_EQ(read_file_into(dir.write("in" + std::to_string(round) + ".mps", text), 0, a), 0);
    io_mps_incorporate_ranges(a);
    // Both texts are minimisation models, so neither style may change a sign and the same
    // comparison holds for both.
    for (int style : {1, 2}) {
      io_mps_write_options wo;
      wo.fixed = 0;
      wo.writestyle = style;
      // Round and style together give a fresh name for each write, so that no output is diverted
      // beside an earlier one.
      const std::string out =
          dir.path("out" + std::to_string(round) + std::to_string(style) + ".mps");
      ASSERT_EQ(io_mps_write(out.c_str(), a, wo), 0);
      io_mps_data b;
      ASSERT_EQ(read_file_into(out, 0, b), 0) << iotest::read_file(out);
      expect_same_model(a, b);
    }
    ++round;
  }
  // Without cones the fixed layout reads back as well; names then keep their
  // 8 columns.
  io_mps_data a;
  ASSERT_EQ(read_file_into(dir.write("full.mps", kFull), 0, a), 0);
  io_mps_incorporate_ranges(a);
  io_mps_write_options wo;
  wo.fixed = 1;
  ASSERT_EQ(io_mps_write(dir.path("full_fixed.mps").c_str(), a, wo), 0);
  io_mps_data b;
  ASSERT_EQ(read_file_into(dir.path("full_fixed.mps"), 1, b), 0)
      << iotest::read_file(dir.path("full_fixed.mps"));
  expect_same_model(a, b, /*names=*/false);
  EXPECT_EQ(b.colnames[0], "x1      ");
  // Layout 3: binary markers, and the writer's LO 0 keeps integers general.
  io_mps_data c;
  ASSERT_EQ(read_file_into(dir.path("full_fixed.mps"), 3, c), 0);
  EXPECT_EQ(c.coltype, b.coltype);
  // A fixed-layout header cannot carry a cone: a model with cones asked for
  // in the fixed layout is written in the free one and reads back whole.
  io_mps_data k;
  ASSERT_EQ(read_file_into(dir.write("cones.mps", kCones), 0, k), 0);
  io_mps_incorporate_ranges(k);
  // wo still asks for the fixed layout here, yet the result is read with layout 0.
  ASSERT_EQ(io_mps_write(dir.path("cones_fixed.mps").c_str(), k, wo), 0);
  io_mps_data kb;
  ASSERT_EQ(read_file_into(dir.path("cones_fixed.mps"), 0, kb), 0)
      << iotest::read_file(dir.path("cones_fixed.mps"));
  // Names are compared too: the free layout does not pad them.
  expect_same_model(k, kb);
}

TEST(MpsWriterLines, ColumnsBoundsAndMarkers) {
  ScratchDir dir;
  io_mps_data a;
  ASSERT_EQ(read_file_into(dir.write("in.mps", kFull), 0, a), 0);
  io_mps_write_options wo;
  wo.fixed = 1;
  ASSERT_EQ(io_mps_write(dir.path("o.mps").c_str(), a, wo), 0);
  const std::string t = iotest::read_file(dir.path("o.mps"));
  // Three entries in the fixed layout: one line of two, one line of one.
  EXPECT_TRUE(has_line(t, fl("", "x1", "c1", "1") + "   c2                   2")) << t;
  EXPECT_TRUE(has_line(t, fl("", "x1", "c3", "3")));
  // A column without entries is listed with a zero coefficient.
  EXPECT_TRUE(has_line(t, fl("", "e", "obj", "0")));
  // Marker names are generated, not taken from the input, where this block was called M1 and M2.
  EXPECT_TRUE(has_line(t, "    INT0001B  'MARKER'                 'INTORG'"));
  EXPECT_TRUE(has_line(t, "    INT0001E  'MARKER'                 'INTEND'"));
  // The set type stands in the code field of the opening line and is blank on the closing one.
  // Numbering runs on across the types, so the SOS2 set after this one is SET0002.
  EXPECT_TRUE(has_line(t, " S1 SET0001   'MARKER'                 'SOSORG'"));
  EXPECT_TRUE(has_line(t, "    SET0001   'MARKER'                 'SOSEND'"));
  EXPECT_TRUE(has_line(t, " S2 SET0002   'MARKER'                 'SOSORG'"));
  // Integer with [0, inf): LO 0; continuous [0, inf): no line; binary: BV.
  EXPECT_TRUE(has_line(t, fl("LO", "bnd     ", "i2", "0")));
  EXPECT_TRUE(has_line(t, fl("BV", "bnd     ", "b1")));
  // A semicontinuous column needs two lines: SC carries the upper limit 8 and a separate LO the
  // lower limit 2.
  EXPECT_TRUE(has_line(t, fl("SC", "bnd     ", "sc", "8")));
  EXPECT_TRUE(has_line(t, fl("LO", "bnd     ", "sc", "2")));
  EXPECT_TRUE(has_line(t, fl("FX", "bnd     ", "e", "1.5")));
  EXPECT_TRUE(has_line(t, fl("FR", "bnd     ", "q1")));
  // q2 had a lower bound of -1e30, which counts as infinite and therefore comes out as MI instead
  // of an LO line with a number.
  EXPECT_TRUE(has_line(t, fl("MI", "bnd     ", "q2")));
  EXPECT_TRUE(has_line(t, fl("MI", "bnd     ", "i1")));
  EXPECT_TRUE(has_line(t, fl("UP", "bnd     ", "i1", "10")));
  EXPECT_TRUE(has_line(t, fl("IF", "c4      ", "b1", "1")));
  // The input gave these terms under QUADOBJ; the writer puts them in a QSECTION named after the
  // objective.
  EXPECT_TRUE(has_line(t, "QSECTION      obj"));
  // The objective's right-hand side is the negated constant, so -3.5 in the file stands for a
  // constant of +3.5.
  EXPECT_TRUE(has_line(t, fl("", "rhs     ", "obj", "-3.5")));
  EXPECT_TRUE(has_line(t, "RANGES") == false);  // ranges of L/G/E rows are not 'R' rows
  // UP 1e29 was read as infinite: x1 has no bound line at all.
  int x1_bounds = 0;
  // Bound lines have their code in column 2, while column and quadratic lines start with four
  // blanks, so testing the second character leaves the latter out. The find comes first and fails
  // on an empty line, which keeps the indexing in range.
  for (const auto &l : lines_of(t))
    x1_bounds += l.find(" x1") != std::string::npos && l[0] == ' ' && l[1] != ' ';
  EXPECT_EQ(x1_bounds, 0);
}

// A fixed-layout file without vector names gives names of blanks. The
// fixed layout writes them back as they are; the free layout, where a blank
// name would make other readers take the row name for the vector name, uses
// the default names.
TEST(MpsWriterLines, BlankVectorNamesInTheFreeLayout) {
  ScratchDir dir;
  const std::string in =
      dir.write("blank.mps", "NAME          BLANK\nROWS\n N  obj\n L  lim\nCOLUMNS\n" +
                                 fl("", "x", "obj", "1") + "\n" + fl("", "x", "lim", "2") +
                                 "\nRHS\n" + fl("", "", "lim", "4") + "\nBOUNDS\n" +
                                 fl("UP", "", "x", "3") + "\nENDATA\n");
  io_mps_data a;
  ASSERT_EQ(read_file_into(in, 1, a), 0);
  // Eight blanks, not an empty string: the fixed reader takes the name field as it stands. The
  // rest of the test depends on this.
  ASSERT_EQ(a.rhsname, "        ");
  for (int fixed : {0, 1}) {
    SCOPED_TRACE(fixed);
    io_mps_write_options wo;
    wo.fixed = fixed;
    const std::string out = dir.path("out" + std::to_string(fixed) + ".mps");
    ASSERT_EQ(io_mps_write(out.c_str(), a, wo), 0);
    const std::string text = iotest::read_file(out);
    // The default names must appear in the free output and be absent from the fixed one, so one
    // comparison with !fixed covers both directions.
    EXPECT_EQ(text.find("RHS1") != std::string::npos, !fixed) << text;
    EXPECT_EQ(text.find("BND1") != std::string::npos, !fixed) << text;
    EXPECT_TRUE(has_line(
        text, fixed ? "              lim                  4" : "    RHS1      lim       4"))
        << text;
    io_mps_data b;
    // The writer's flag doubles as the reader's layout number, since 1 is fixed and 0 is free in
    // both.
    ASSERT_EQ(read_file_into(out, fixed, b), 0) << text;
    expect_same_model(a, b, /*names=*/false);
  }
}

TEST(MpsWriterLines, SetsBringTheirMembersAndOverlappingSetsWriteNoMarkers) {
  ScratchDir dir;
  io_mps_data d;
  d.rowtype = {'L'};
  d.rhs = {1};
  d.rownames = {"c"};
  for (int j = 0; j < 4; ++j) {
    d.colnames.push_back("x" + std::to_string(j));
    d.colbeg.push_back(j);
    d.collen.push_back(1);
    d.rowidx.push_back(0);
    d.val.push_back(1);
    d.cost.push_back(0);
    d.lb.push_back(0);
    d.ub.push_back(1e30);
  }
  // colbeg has one entry more than there are columns; the last is the total number of
  // coefficients, here 4.
  d.colbeg.push_back(4);
  d.set_type = {2};
  // Set k owns the entries of set_col from set_beg[k] up to but not including set_beg[k + 1], so
  // this is one set of two members.
  d.set_beg = {0, 2};
  d.set_col = {3, 1};  // members in the set's own order
  io_mps_write_options wo;
  wo.fixed = 0;
  ASSERT_EQ(io_mps_write(dir.path("s.mps").c_str(), d, wo), 0);
  std::vector<std::string> cols;
  bool in_cols = false;
  for (const auto &l : lines_of(iotest::read_file(dir.path("s.mps")))) {
    if (l == "COLUMNS")
      in_cols = true;
    else if (l == "RHS")
      in_cols = false;
    else if (in_cols)
      cols.push_back(l);
  }
  // x0 is in no set and comes first. Reaching x1 brings out its whole set at once, in the set's
  // order x3, x1. Then x2 follows, and x3 is not written a second time.
  EXPECT_EQ(cols, (std::vector<std::string>{
                      "    x0  c  1", " S2 SET0001   'MARKER'                 'SOSORG'",
                      "    x3  c  1", "    x1  c  1",
                      "    SET0001   'MARKER'                 'SOSEND'", "    x2  c  1"}));
  // A set whose members are written last closes COLUMNS with its SOSEND.
  {
    io_mps_data e = d;
    // x0 and x1 come first, then x2 pulls in x3 and x2. No column is left to trigger the closing
    // marker, so it has to be written after the last one.
    e.set_col = {3, 2};
    ASSERT_EQ(io_mps_write(dir.path("last.mps").c_str(), e, wo), 0);
    const std::string t = iotest::read_file(dir.path("last.mps"));
    EXPECT_NE(t.find("    x2  c  1\n    SET0001   'MARKER'                 'SOSEND'\nRHS\n"),
              std::string::npos)
        << t;
  }
  // A cardinality set, or a column in two sets: no set markers at all.
  for (auto variant : {0, 1}) {
    io_mps_data e = d;
    if (variant == 0) {
      e.set_type = {4};
    } else {
      e.set_type = {1, 1};
      e.set_beg = {0, 2, 4};
      e.set_col = {0, 1, 1, 2};
    }
    ASSERT_EQ(io_mps_write(dir.path("n.mps").c_str(), e, wo), 0);
    const std::string t = iotest::read_file(dir.path("n.mps.w~"));
    EXPECT_EQ(t.find("SET0"), std::string::npos);
  }
}

TEST(MpsWriterLines, MaximisationStyles) {
  ScratchDir dir;
  io_mps_data a;
  ASSERT_EQ(
      read_file_into(dir.write("in.mps",
                               "NAME\nOBJSENSE\n MAX\nROWS\n N obj\n L c\nCOLUMNS\n"
                               " x obj 3 c 1\nRHS\n rhs obj 2 c 1\nQUADOBJ\n x x 4\nENDATA\n"),
                     0, a),
      0);
  ASSERT_EQ(a.objsense, -1);
  // card means a real OBJSENSE section with MAX, flipped means negated coefficients announced by a
  // comment line, and note means a commented-out OBJSENSE line.
  struct {
    int style;
    bool card, flipped, note;
  } cases[] = {{2, false, true, false},
               {1, true, false, false},
               {3, true, false, false},
               {0, false, false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.style);
    io_mps_write_options wo;
    wo.fixed = 0;
    wo.writestyle = c.style;
    const std::string out = dir.path("max" + std::to_string(c.style) + ".mps");
    ASSERT_EQ(io_mps_write(out.c_str(), a, wo), 0);
    const std::string t = iotest::read_file(out);
    EXPECT_TRUE(has_line(t, "* a maximization type problem."));
    EXPECT_EQ(has_line(t, "OBJSENSE") && has_line(t, "    MAX"), c.card);
    EXPECT_EQ(has_line(t, "*OBJSENSE     "), c.note);
    EXPECT_EQ(has_line(t, "* The objective coefficients have flipped signs. "), c.flipped);
    io_mps_data b;
    ASSERT_EQ(read_file_into(out, 0, b), 0);
    // With style 2 the model reads back as a minimisation with cost -3, constant 2 and quadratic
    // term -4. With style 0 the coefficients keep their signs and the sense survives just in
    // comment lines, so the reader reports a minimisation there as well.
    const double s = c.flipped ? -1.0 : 1.0;
    EXPECT_EQ(b.objsense, c.card ? -1 : 1);
    EXPECT_EQ(b.cost[0], 3 * s);
    EXPECT_EQ(b.objconst, -2 * s);
    EXPECT_EQ(b.q_val[0], 4 * s);
  }
}

TEST(MpsWriterFiles, ExistingFileIsKeptAndTheWriteGoesBesideIt) {
  ScratchDir dir;
  io_mps_data a;
  ASSERT_EQ(
      read_file_into(
          dir.write("in.mps", "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRHS\nENDATA\n"), 0, a),
      0);
  const std::string target = dir.write("model.mps", "keep me");
  io_mps_write_options wo;
  std::string written;
  // The last argument receives the path actually written, which a caller needs because it can
  // differ from the one asked for.
  ASSERT_EQ(io_mps_write(target.c_str(), a, wo, &written), 0);
  EXPECT_EQ(written, target + ".w~");
  EXPECT_EQ(iotest::read_file(target), "keep me");
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the next write replaces it.
  std::ofstream(target + ".w~") << "old second file";
  ASSERT_EQ(io_mps_write(target.c_str(), a, wo, &written), 0);
  EXPECT_EQ(iotest::read_file(target + ".w~").substr(0, 4), "NAME");
  EXPECT_EQ(io_mps_write("/nonexistent/dir/x.mps", a, wo), ZQERR_CANNOT_OPEN_FILE);
}

TEST(MpsWriterFiles, DefaultNamesAndBadRowType) {
  ScratchDir dir;
  io_mps_data d;
  d.rowtype = {'L', 'G'};
  d.rhs = {1, 2};
  // The third column is empty: it begins and ends at 2 and has length 0.
  d.colbeg = {0, 1, 2, 2};
  d.collen = {1, 1, 0};
  d.rowidx = {0, 1};
  d.val = {1, 1};
  d.cost = {0, 0, 0};
  d.lb = {0, 0, 0};
  d.ub = {1e30, 1, 1e30};
  d.coltype = {'C', 'B', 'I'};
  io_mps_write_options wo;
  wo.fixed = 1;
  ASSERT_EQ(io_mps_write(dir.path("d.mps").c_str(), d, wo), 0);
  const std::string t = iotest::read_file(dir.path("d.mps"));
  EXPECT_TRUE(has_line(t, "NAME           NO_TITLE"));
  EXPECT_TRUE(has_line(t, " N  OBJ"));
  EXPECT_TRUE(has_line(t, " L  R0000000"));
  // Default column names take their first letter from the column type, C, B or I, followed by the
  // index from 0 in seven digits. That makes 8 characters, exactly the width of a fixed name
  // field.
  EXPECT_TRUE(has_line(t, fl("", "C0000000", "R0000000", "1")));
  EXPECT_TRUE(has_line(t, fl("", "B0000001", "R0000001", "1")));
  EXPECT_TRUE(has_line(t, fl("", "I0000002", "OBJ", "0")));
  EXPECT_TRUE(has_line(t, fl("", "RHS1    ", "R0000000", "1")));
  io_mps_data back;
  ASSERT_EQ(read_file_into(dir.path("d.mps"), 1, back), 0);
  EXPECT_EQ(back.coltype, d.coltype);
  EXPECT_EQ(back.ub, d.ub);

  // Row 0 stays valid, so the writer has already put out the NAME line when it meets the bad type.
  d.rowtype[1] = 'X';
  EXPECT_EQ(io_mps_write(dir.path("bad.mps").c_str(), d, wo), ZQERR_BAD_CONSTRAINT_TYPE);
  // The part written so far stays.
  EXPECT_EQ(iotest::read_file(dir.path("bad.mps")).substr(0, 4), "NAME");
}

}  // namespace
