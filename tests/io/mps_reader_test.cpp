// MPS reader: the public models, both layouts, every section and the error
// codes with the failing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "io/mps_data.h"
#include "io_test_util.h"
#include "tarvo/errors.h"

namespace {

using iotest::ScratchDir;

// Carries the outcome of one read: return code, model, error details and log lines. read_path
// fills it from a file on disk; read_text first writes its text to a scratch file and then goes
// through read_path, so the tests run the real file path. Expectations are either tabulated in a
// test or taken from a second read of the same file in another layout. The model is worth checking
// after a failure too, because it holds what was read before the failing line. Row indices count
// kept rows, so the objective has no index of its own.
struct Read {
  int rc;
  io_mps_data d;
  io_mps_read_result res;
  std::vector<std::string> log;
};

// The tests below show four layouts: 0 is free and 1 is fixed, while 2 and 3 are the same two with
// integer markers read as binary. objrow picks the objective by its position among the N rows,
// counting from 0.
Read read_path(const std::string &path, int layout, int objrow = 0, int keep_free = 0,
               int printlevel = 0) {
  Read r;
  io_mps_read_options o;
  o.layout = layout;
  o.objrow = objrow;
  o.keep_free_rows = keep_free;
  o.printlevel = printlevel;
  // The lambda captures nothing; the vector it appends to comes back through the data pointer.
  // That keeps the callback a plain function with a cast, and the cast must match the type whose
  // address is stored in o.log.data.
  o.log.fn = [](void *data, int, const char *text) {
    static_cast<std::vector<std::string> *>(data)->emplace_back(text);
  };
  // This is the address of a member of the local r, so the callback may run only while io_mps_read
  // is executing. o goes out of scope together with this function, after the last use of that
  // address.
  o.log.data = &r.log;
  r.rc = io_mps_read(path.c_str(), o, r.d, r.res);
  return r;
}

// The return expression is evaluated before dir is destroyed, so the scratch directory object
// lives through the whole read. The name parameter lets a caller choose the suffix, as the tests
// with .gz names do.
Read read_text(const std::string &text, int layout, const std::string &name = "m.mps") {
  ScratchDir dir;
  return read_path(dir.write(name, text), layout);
}

// A fixed-layout data line: fields at columns 2-3, 5-12, 15-22, 25-36
// (numbers right-aligned), 40-47 and 50-61.
std::string fx(const std::string &f1, const std::string &f2, const std::string &f3 = "",
               const std::string &f4 = "", const std::string &f5 = "", const std::string &f6 = "") {
  // Offsets below are zero-based, one less than the column numbers: field 2 in column 5 starts at
  // offset 4. The replacements overwrite as many blanks as they insert, so the line stays 61 long
  // as long as the texts fit their fields.
  std::string l(61, ' ');
  l.replace(1, f1.size(), f1);
  l.replace(4, f2.size(), f2);
  l.replace(14, f3.size(), f3);
  // Placing the text by its end makes the last digit land in column 36, which the fixed layout
  // requires. "1.0" takes offsets 33 to 35, columns 34 to 36. An empty f4 replaces nothing. A text
  // longer than 36 would wrap the unsigned offset and make replace throw.
  l.replace(36 - f4.size(), f4.size(), f4);
  l.replace(39, f5.size(), f5);
  // An empty f6 gives offset 61, equal to the length, which replace still accepts as a no-op.
  l.replace(61 - f6.size(), f6.size(), f6);
  while (!l.empty() && l.back() == ' ') l.pop_back();
  // With the trailing blanks gone, a line ends at its last used field: fx("MI", "BND", "X2") is 16
  // characters long, so lines without a number are short lines.
  return l + "\n";
}

// Matrix entry (row, col), or NAN when absent.
double entry(const io_mps_data &d, int row, int col) {
  // The column's extent comes from colbeg and collen, not from the next column's start, so an
  // empty column gives an empty loop.
  const int b = d.colbeg[static_cast<size_t>(col)];
  for (int k = b; k < b + d.collen[static_cast<size_t>(col)]; ++k)
    if (d.rowidx[static_cast<size_t>(k)] == row) return d.val[static_cast<size_t>(k)];
  // NAN compares unequal to everything, itself included, so an EXPECT_EQ on a missing entry fails
  // instead of passing by accident. Tests that expect absence must use std::isnan.
  return NAN;
}

TEST(MpsReaderModels, NetlibCountsMatchThePublishedTableInBothLayouts) {
  IOTEST_REQUIRE_DATA();
  std::ifstream tsv(iotest::data_path("netlib/optima.tsv"));
  ASSERT_TRUE(tsv.good());
  std::string line;
  // The first line of the table is read and thrown away before the loop starts on the models.
  std::getline(tsv, line);
  int models = 0;
  while (std::getline(tsv, line)) {
    std::istringstream ls(line);
    std::string name;
    int rows, cols, nnz;
    // A line that does not begin with a name and three integers is skipped, and further columns on
    // a good line are ignored.
    if (!(ls >> name >> rows >> cols >> nnz)) continue;
    SCOPED_TRACE(name);
    const std::string path = iotest::data_path("netlib/" + name + ".mps.gz");
    if (!std::ifstream(path).good()) continue;  // listed but not shipped
    Read fixed = read_path(path, 1);
    ASSERT_EQ(fixed.rc, 0);
    // The reader keeps objective coefficients in cost, outside the matrix, so the nonzero ones are
    // counted here and added to nnz() to compare with a table that includes them.
    int cost_nnz = 0;
    for (double c : fixed.d.cost) cost_nnz += c != 0.0;
    // The table counts the objective as a row and its coefficients as entries;
    // boeing1's file holds one row more than its table entry.
    EXPECT_EQ(fixed.d.nrows() + 1, rows + (name == "boeing1" ? 1 : 0));
    EXPECT_EQ(fixed.d.ncols(), cols);
    EXPECT_EQ(fixed.d.nnz() + cost_nnz, nnz);
    // forplan's row names contain blanks ("DEDO3 1R"), so only the fixed
    // layout reads it: the free layout takes the first word as the name and
    // stops at the first repeated one.
    if (name == "forplan") {
      Read free = read_path(path, 0);
      EXPECT_EQ(free.rc, ZQERR_BAD_MPS_FILE);
      EXPECT_EQ(free.res.err_line, 6);
      EXPECT_EQ(free.res.err_text, " E  DEDO3 2R ");  // the carriage return read as a blank
    } else {
      Read free = read_path(path, 0);
      ASSERT_EQ(free.rc, 0);
      // Names are left out of this comparison on purpose of the layouts: the fixed one keeps
      // padding, as in "X1      ", and the free one gives "X1". Counts and numeric vectors must
      // still agree exactly.
      EXPECT_EQ(free.d.nrows(), fixed.d.nrows());
      EXPECT_EQ(free.d.ncols(), fixed.d.ncols());
      EXPECT_EQ(free.d.nnz(), fixed.d.nnz());
      EXPECT_EQ(free.d.rhs, fixed.d.rhs);
      EXPECT_EQ(free.d.ub, fixed.d.ub);
    }
    ++models;
  }
  // Missing files are skipped above, so without this lower limit the test would pass with no model
  // read at all.
  EXPECT_GT(models, 80);
}

// Every miplib3 model reads in both layouts to the same model, with its
// integer columns; with binary markers (layout 3) the same columns are
// integer, those that come out binary with bounds [0, 1].
TEST(MpsReaderModels, Miplib3ModelsReadInBothLayouts) {
  IOTEST_REQUIRE_DATA();
  const std::filesystem::path dir = iotest::data_path("miplib3");
  int models = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    const std::string path = e.path().string();
    if (!path.ends_with(".mps.gz")) continue;
    SCOPED_TRACE(path);
    Read fixed = read_path(path, 1);
    ASSERT_EQ(fixed.rc, 0) << fixed.res.err_line << ": " << fixed.res.err_text;
    Read free = read_path(path, 0);
    ASSERT_EQ(free.rc, 0) << free.res.err_line << ": " << free.res.err_text;
    EXPECT_GT(fixed.d.nrows(), 0);
    EXPECT_EQ(free.d.nrows(), fixed.d.nrows());
    EXPECT_EQ(free.d.ncols(), fixed.d.ncols());
    EXPECT_EQ(free.d.nnz(), fixed.d.nnz());
    EXPECT_EQ(free.d.coltype, fixed.d.coltype);
    EXPECT_EQ(free.d.lb, fixed.d.lb);
    EXPECT_EQ(free.d.ub, fixed.d.ub);
    // 'C' marks a continuous column. Requiring fewer of them than columns means at least one
    // integer or binary column was recognized, so losing the markers in both layouts alike would
    // still be caught.
    const long conts = std::count(fixed.d.coltype.begin(), fixed.d.coltype.end(), 'C');
    EXPECT_LT(conts, fixed.d.ncols());
    Read bin = read_path(path, 3);
    ASSERT_EQ(bin.rc, 0);
    for (int j = 0; j < bin.d.ncols(); ++j) {
      const size_t c = static_cast<size_t>(j);
      // The comparison is between integer and continuous, not between the exact letters, because a
      // marker column that is 'I' under layout 1 may be 'B' under layout 3.
      EXPECT_EQ(bin.d.coltype[c] != 'C', fixed.d.coltype[c] != 'C') << j;
      if (bin.d.coltype[c] == 'B') {
        EXPECT_TRUE(bin.d.lb[c] == 0.0 && bin.d.ub[c] == 1.0) << j;
      }
    }
    ++models;
  }
  // A directory without matching files would leave the loop idle; this limit turns that into a
  // failure.
  EXPECT_GT(models, 25);
}

TEST(MpsReaderModels, SampleModels) {
  IOTEST_REQUIRE_DATA();
  // A zero err_line goes with a successful read. The two exmip1 rows show the effect of the layout
  // alone: the same 2 integer columns count as ints under layout 0 and as bins under layout 2.
  const struct {
    const char *file;
    int layout, rc, rows, cols, nnz, ints, bins, err_line;
  } cases[] = {
      {"afiro.mps", 1, 0, 27, 32, 83, 0, 0, 0},
      {"exmip1.mps", 0, 0, 5, 8, 14, 2, 0, 0},
      {"exmip1.mps", 2, 0, 5, 8, 14, 0, 2, 0},
      {"p0033.mps", 1, 0, 16, 33, 98, 33, 0, 0},
      // An INTORG marker without INTEND; BV bounds make the columns binary.
      {"tp3.mps", 1, 0, 3, 3, 5, 0, 3, 0},
      {"galenet.mps", 1, 0, 8, 8, 16, 0, 0, 0},
      // Core files of stochastic models are MPS files; their numbers are not
      // right-aligned in the fixed fields, so they read in the free layout.
      {"app0110.cor", 0, 0, 25, 60, 96, 4, 0, 0},
      {"app0110R.cor", 0, 0, 25, 60, 96, 0, 0, 0},
      // The LP part ends at the first ENDATA; the quadratic part after it is
      // another model in the same file.
      {"share2qp.mps", 1, 0, 96, 79, 694, 0, 0, 0},
      // MPS has no SOS section: sets are given by markers in COLUMNS.
      {"conic.mps", 0, ZQERR_BAD_MPS_FILE, 1, 15, 15, 1, 0, 32},
      {"uncommon_sections.mps", 0, ZQERR_BAD_MPS_FILE, 1, 15, 15, 1, 0, 39},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Read r = read_path(iotest::data_path(std::string("sample/") + c.file), c.layout);
    ASSERT_EQ(r.rc, c.rc);
    // The sizes are checked for failed reads as well. Both files that stop at their SOS header
    // must still show the 1 row and 15 columns read before it.
    EXPECT_EQ(r.d.nrows(), c.rows);
    EXPECT_EQ(r.d.ncols(), c.cols);
    EXPECT_EQ(r.d.nnz(), c.nnz);
    int ints = 0, bins = 0;
    for (char t : r.d.coltype) {
      ints += t == 'I';
      bins += t == 'B';
    }
    EXPECT_EQ(ints, c.ints);
    EXPECT_EQ(bins, c.bins);
    EXPECT_EQ(r.res.err_line, c.err_line);
    if (c.rc) {
      EXPECT_EQ(r.res.err_text, "SOS");
    }
  }
}

// The kept rows are LIM1, LIM2 and MYEQN with indices 0, 1 and 2, and COST becomes the objective.
// X1 then has entries in rows 0 and 1, X2 in rows 0 and 2, and X3 in row 2, five in total. Fields
// are placed by column and also separated by blanks, so the one text serves both layouts.
const std::string kSmall =
    "NAME          SMALL\n"
    "ROWS\n"
    " N  COST\n"
    " L  LIM1\n"
    " G  LIM2\n"
    " E  MYEQN\n"
    "COLUMNS\n" +
    fx("", "X1", "COST", "1.0", "LIM1", "1.0") + fx("", "X1", "LIM2", "1.0") +
    fx("", "X2", "COST", "2.0", "LIM1", "1.0") + fx("", "X2", "MYEQN", "-1.0") +
    fx("", "X3", "COST", "-1.0", "MYEQN", "1.0") + "RHS\n" + fx("", "RHS", "COST", "10.0") +
    fx("", "RHS", "LIM1", "4.0", "LIM2", "1.0") + fx("", "RHS", "MYEQN", "7.0") + "BOUNDS\n" +
    fx("UP", "BND", "X1", "4.0") + fx("MI", "BND", "X2") + fx("UP", "BND", "X2", "1.0") +
    fx("FX", "BND", "X3", "2.5") + "ENDATA\n";

TEST(MpsReaderSections, LinearModelInBothLayoutsPlainAndCompressed) {
  for (int layout : {1, 0}) {
    for (const char *name : {"small.mps", "small.mps.gz", "small.mps.GZ"}) {
      SCOPED_TRACE(std::string(name) + " layout " + std::to_string(layout));
      Read r = read_text(kSmall, layout, name);
      ASSERT_EQ(r.rc, 0);
      const io_mps_data &d = r.d;
      ASSERT_EQ(d.nrows(), 3);
      ASSERT_EQ(d.ncols(), 3);
      EXPECT_EQ(d.rowtype, (std::vector<char>{'L', 'G', 'E'}));
      EXPECT_EQ(d.rhs, (std::vector<double>{4, 1, 7}));
      EXPECT_EQ(d.cost, (std::vector<double>{1, 2, -1}));
      // A right-hand side on the objective row is the negated constant: the file gives 10 for
      // COST, so the constant is -10.
      EXPECT_EQ(d.objconst, -10.0);
      EXPECT_EQ(d.objsense, 1);
      // An infinite bound is stored as 1e30 or -1e30. X2 gets its lower bound from MI, and the UP
      // line after it changes only the upper one to 1.
      EXPECT_EQ(d.lb, (std::vector<double>{0, -1e30, 2.5}));
      EXPECT_EQ(d.ub, (std::vector<double>{4, 1, 2.5}));
      // colbeg has one element more than there are columns; the last, 5, is the end of the matrix.
      EXPECT_EQ(d.colbeg, (std::vector<int>{0, 2, 4, 5}));
      EXPECT_EQ(d.collen, (std::vector<int>{2, 2, 1}));
      EXPECT_EQ(entry(d, 2, 1), -1.0);
      // Fixed-layout names keep their 8 columns, trailing blanks included.
      const std::string x1 = layout == 1 ? "X1      " : "X1";
      EXPECT_EQ(d.colnames[0], x1);
      EXPECT_EQ(d.objname, layout == 1 ? "COST    " : "COST");
      EXPECT_EQ(d.title, layout == 1 ? "SMALL   " : "SMALL");
    }
  }
}

TEST(MpsReaderSections, ObjectiveSenseAndObjectiveRow) {
  const std::string body =
      "ROWS\n N  obj\n N  other\n L  c1\nCOLUMNS\n x obj 1 c1 1\n x other 5\nRHS\n rhs other 3 c1 "
      "2\nENDATA\n";
  Read r = read_text("NAME\n" + body, 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.objsense, 1);
  EXPECT_EQ(r.d.objname, "obj");
  EXPECT_EQ(r.d.nrows(), 1);  // the second N row is dropped with its entries
  EXPECT_EQ(r.d.cost[0], 1.0);

  r = read_text("NAME\nOBJSENSE\n    MAX\n" + body, 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.objsense, -1);
  r = read_text("NAME\nOBJSENSE MAX\n" + body, 0);  // the header's own words are ignored
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.objsense, 1);

  // The second N row as the objective; the first is then a free row.
  ScratchDir dir;
  // The read goes through read_path because objrow has to be passed, and dir stays alive because
  // the same file is read once more below.
  Read second = read_path(dir.write("m.mps", "NAME\n" + body), 0, /*objrow=*/1);
  ASSERT_EQ(second.rc, 0);
  EXPECT_EQ(second.d.objname, "other");
  EXPECT_EQ(second.d.cost[0], 5.0);
  // Objective and constant change together: the 3 that the RHS section gives for "other" is now
  // the negated constant, and its coefficient 5 becomes the cost of x.
  EXPECT_EQ(second.d.objconst, -3.0);
  // Free rows kept as rows of type N.
  Read kept = read_path(dir.path("m.mps"), 0, 0, /*keep_free=*/1);
  ASSERT_EQ(kept.rc, 0);
  EXPECT_EQ(kept.d.rowtype, (std::vector<char>{'N', 'L'}));
  // With "obj" as the objective, the other N row is kept ahead of c1 as row 0, so indices of later
  // rows shift by one compared with the default read.
  EXPECT_EQ(entry(kept.d, 0, 0), 5.0);
  // A kept free row stores its right-hand side as written, 3, without the sign change applied to
  // the objective.
  EXPECT_EQ(kept.d.rhs[0], 3.0);

  // Entries go to the objective by its exact name: names it starts or that
  // start it are other rows, and a row sharing its name takes them instead.
  Read near = read_text(
      "NAME\nROWS\n N  obj\n L  ob\n L  objx\nCOLUMNS\n x obj 4 ob 2\n x objx 3\n y ob 1 obj "
      "6\nRHS\nENDATA\n",
      0);
  ASSERT_EQ(near.rc, 0);
  // Columns are x and y; rows are ob (0) and objx (1). The objective appears first on one line and
  // second on another, so both pairs of a data line are tested for its name.
  EXPECT_EQ(near.d.cost, (std::vector<double>{4.0, 6.0}));
  EXPECT_EQ(entry(near.d, 0, 0), 2.0);
  EXPECT_EQ(entry(near.d, 1, 0), 3.0);
  EXPECT_EQ(entry(near.d, 0, 1), 1.0);
  Read shared = read_text(
      "NAME\nROWS\n N  obj\n E  obj\nCOLUMNS\n x obj 4\nRHS\n rhs obj 2\nENDATA\n", 0);
  ASSERT_EQ(shared.rc, 0);
  // Once a constraint carries the name "obj", the name refers to that row: the 4 becomes a matrix
  // entry, the 2 a right-hand side, and the cost stays 0.
  EXPECT_EQ(shared.d.cost[0], 0.0);
  EXPECT_EQ(entry(shared.d, 0, 0), 4.0);
  EXPECT_EQ(shared.d.rhs[0], 2.0);
}

TEST(MpsReaderSections, ObjectiveConstantWarnsAtPrintLevelOne) {
  ScratchDir dir;
  Read r = read_path(dir.write("m.mps", kSmall), 1, 0, 0, /*printlevel=*/1);
  ASSERT_EQ(r.rc, 0);
  // The searched text includes the line break right after -10, so a message with a longer number
  // such as -100 would not match. Other messages in the log do not matter.
  bool warned = false;
  for (const auto &l : r.log)
    warned |=
        l.find("MPS Warning: Objective function has a constant term of -10\n") != std::string::npos;
  EXPECT_TRUE(warned);
}

// The first set name seen in a section is the one in force. RHS2 is skipped, yet the later RHS1
// line for c2 still counts, so the set is matched by name on each line and does not end when
// another begins.
TEST(MpsReaderSections, RhsAndBoundSetsUseTheFirstNamedSet) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L c1\n L c2\nCOLUMNS\n x c1 1 c2 1\nRHS\n"
      " RHS1 c1 5\n RHS2 c1 9 c2 9\n RHS1 c2 6\nBOUNDS\n UP B1 x 3\n UP B2 x 8\nENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.rhs, (std::vector<double>{5, 6}));
  EXPECT_EQ(r.d.rhsname, "RHS1");
  EXPECT_EQ(r.d.ub[0], 3.0);
  EXPECT_EQ(r.d.bndname, "B1");
}

TEST(MpsReaderSections, BoundTypes) {
  const std::string head = "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\nBOUNDS\n";
  // An UP line changes the upper bound alone, even when negative: -5 leaves the lower bound at 0.
  // A bound of 1e29 is already stored as infinite. LI rounds down and UI rounds up, so 2.5 becomes
  // 2 or 3 and -1.5 becomes -2. An SC bound of 0 gives an ordinary column fixed at 0, and an
  // unknown type such as XX changes nothing.
  const struct {
    const char *bounds;
    double lb, ub;
    char type;
  } cases[] = {
      {" UP BND x -5\n", 0, -5, 'C'},    {" UP BND x 1e29\n", 0, 1e30, 'C'},
      {" LO BND x -2\n", -2, 1e30, 'C'}, {" FX BND x 3\n", 3, 3, 'C'},
      {" FR BND x\n", -1e30, 1e30, 'C'}, {" MI BND x\n UP BND x 4\n", -1e30, 4, 'C'},
      {" PL BND x\n", 0, 1e30, 'C'},     {" BV BND x\n", 0, 1, 'B'},
      {" LI BND x 2.5\n", 2, 1e30, 'I'}, {" UI BND x 2.5\n", 0, 3, 'I'},
      {" UI BND x 4\n", 0, 4, 'I'},      {" LI BND x -1.5\n", -2, 1e30, 'I'},
      {" SC BND x 0\n", 0, 0, 'C'},      {" XX BND x 7\n", 0, 1e30, 'C'},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bounds);
    Read r = read_text(head + c.bounds + "ENDATA\n", 0);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.d.lb[0], c.lb);
    EXPECT_EQ(r.d.ub[0], c.ub);
    EXPECT_EQ(r.d.coltype[0], c.type);
    // This also holds for the SC line with bound 0, which must not be recorded as a semicontinuous
    // column.
    EXPECT_TRUE(r.d.sc_col.empty());
  }
}

TEST(MpsReaderSections, SemicontinuousColumns) {
  const std::string head = "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\n y c1 1\nRHS\nBOUNDS\n";
  Read r = read_text(head + " LO BND y 3\n SC BND x 10\n SC BND y 20\n LO BND x 2\nENDATA\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.sc_col, (std::vector<int>{0, 1}));
  // sc_lower runs parallel to sc_col, so element 0 belongs to x and element 1 to y. The lower
  // value of x arrives after its SC line and that of y before it; both end up here, and lb is left
  // at 0.
  EXPECT_EQ(r.d.sc_lower, (std::vector<double>{2, 3}));  // y: its LO line, before SC
  EXPECT_EQ(r.d.ub, (std::vector<double>{10, 20}));
  EXPECT_EQ(r.d.lb, (std::vector<double>{0, 0}));
  // Once a column is semicontinuous, UP, BV and FR are refused, as is a negative lower value; a
  // negative SC bound is refused by itself.
  for (const char *bad :
       {" SC BND x 10\n UP BND x 3\n", " SC BND x -1\n", " SC BND x 10\n LO BND x -1\n",
        " SC BND x 10\n BV BND x\n", " SC BND x 10\n FR BND x\n"}) {
    Read e = read_text(head + bad + "ENDATA\n", 0);
    EXPECT_EQ(e.rc, ZQERR_BAD_MPS_FILE) << bad;
  }
}

// Each bound line with "SC BND x 5", once before it and once after it. The
// lower bound the file gives is the semicontinuous lower value in either
// order; types that may not follow SC are refused after it only.
TEST(MpsReaderSections, BoundTypesBeforeAndAfterSemicontinuous) {
  const std::string head = "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\nBOUNDS\n";
  const std::string sc = " SC BND x 5\n";
  // When rc is not 0 the other members are placeholders that are never compared, since the loop
  // moves on after checking the code.
  struct Outcome {
    int rc;
    double sc_lower, ub;
    char type;
  };
  constexpr int kBad = ZQERR_BAD_MPS_FILE;
  // When the other bound comes first, SC takes over the lower bound and overwrites the upper. FX 3
  // therefore leaves lower value 3 and upper bound 5, and UP 8 leaves 0 and 5. A lower value of 7
  // above the bound 5 is stored as given. UI and LI also make the column integer, and that type
  // survives a following SC line.
  const struct {
    const char *bound;
    Outcome before, after;
  } cases[] = {
      {" LO BND x 2\n", {0, 2, 5, 'C'}, {0, 2, 5, 'C'}},
      {" LO BND x 0\n", {0, 0, 5, 'C'}, {0, 0, 5, 'C'}},
      {" LO BND x 7\n", {0, 7, 5, 'C'}, {0, 7, 5, 'C'}},
      {" LO BND x -1\n", {kBad, 0, 0, 'C'}, {kBad, 0, 0, 'C'}},
      {" LI BND x 2.5\n", {0, 2, 5, 'I'}, {0, 2, 5, 'I'}},
      {" MI BND x\n", {kBad, 0, 0, 'C'}, {kBad, 0, 0, 'C'}},
      {" FR BND x\n", {kBad, 0, 0, 'C'}, {kBad, 0, 0, 'C'}},
      {" FX BND x 3\n", {0, 3, 5, 'C'}, {kBad, 0, 0, 'C'}},
      {" UP BND x 8\n", {0, 0, 5, 'C'}, {kBad, 0, 0, 'C'}},
      {" PL BND x\n", {0, 0, 5, 'C'}, {kBad, 0, 0, 'C'}},
      {" UI BND x 3\n", {0, 0, 5, 'I'}, {kBad, 0, 0, 'C'}},
      {" SC BND x 8\n", {0, 0, 5, 'C'}, {0, 0, 8, 'C'}},
  };
  for (const auto &c : cases) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(c.bound) + (first ? "before SC" : "after SC"));
      const Outcome &want = first ? c.before : c.after;
      // In both branches one operand is a std::string, so + builds a new string; joining two
      // literals of the table this way would not compile.
      Read r = read_text(head + (first ? c.bound + sc : sc + c.bound) + "ENDATA\n", 0);
      ASSERT_EQ(r.rc, want.rc);
      if (want.rc) continue;
      // This has to be an ASSERT: with no column recorded, reading sc_lower[0] on the next line
      // would go out of bounds.
      ASSERT_EQ(r.d.sc_col, (std::vector<int>{0}));
      EXPECT_EQ(r.d.sc_lower[0], want.sc_lower);
      EXPECT_EQ(r.d.lb[0], 0.0);
      EXPECT_EQ(r.d.ub[0], want.ub);
      EXPECT_EQ(r.d.coltype[0], want.type);
    }
  }
  // A second SC line keeps the lower value the first one took.
  Read r = read_text(head + " LO BND x 2\n" + sc + " SC BND x 9\nENDATA\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.sc_lower, (std::vector<double>{2}));
  // The upper bound does follow the second line: 9 replaces the 5.
  EXPECT_EQ(r.d.ub[0], 9);
}

// Bound types the reader skips are named once each in the log.
TEST(MpsReaderSections, IgnoredBoundTypesAreNamedInTheLog) {
  const std::string head =
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\n y c1 1\nRHS\nBOUNDS\n";
  // The head is nine lines long, so the SI lines are 10 and 11 and the XX line is 12. The message
  // names the first line of its type. It arrives although read_text leaves the print level at 0.
  Read r = read_text(head + " SI BND x 4\n SI BND y 4\n XX BND y 1\n UP BND y 3\nENDATA\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.ub[0], 1e30);
  // Ignoring an unknown type drops that line alone; the UP line after it still reaches y.
  EXPECT_EQ(r.d.ub[1], 3);
  EXPECT_TRUE(r.d.sc_col.empty());
  int si = 0, xx = 0;
  for (const auto &l : r.log) {
    si += l.find("line 10: bound type 'SI' is not supported and was ignored") != std::string::npos;
    xx += l.find("line 12: bound type 'XX' is not supported") != std::string::npos;
  }
  EXPECT_EQ(si, 1);
  EXPECT_EQ(xx, 1);
}

TEST(MpsReaderSections, IntegerMarkersDependOnTheLayout) {
  const std::string text =
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n"
      " M1 'MARKER' 'INTORG'\n a c1 1\n b c1 1\n c c1 1\n M2 'MARKER' 'INTEND'\n d c1 1\n"
      "RHS\nBOUNDS\n UP BND b 5\n LO BND c 0\nENDATA\n";
  Read gen = read_text(text, 0);
  ASSERT_EQ(gen.rc, 0);
  EXPECT_EQ(gen.d.coltype, (std::vector<char>{'I', 'I', 'I', 'C'}));
  // A general integer column from a marker keeps the default infinite upper bound; b is 5 through
  // its own UP line.
  EXPECT_EQ(gen.d.ub, (std::vector<double>{1e30, 5, 1e30, 1e30}));
  Read bin = read_text(text, 2);
  ASSERT_EQ(bin.rc, 0);
  // Binary until a bound line makes the column a general integer.
  EXPECT_EQ(bin.d.coltype, (std::vector<char>{'B', 'I', 'I', 'C'}));
  // c becomes a general integer through LO 0 although the value equals its default, and it keeps
  // the upper bound 1 it had as a binary column. The bound line itself changes the type, not a
  // change in value.
  EXPECT_EQ(bin.d.ub, (std::vector<double>{1, 5, 1, 1e30}));
}

TEST(MpsReaderSections, SetMarkers) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n"
      " S2 SET1 'MARKER' 'SOSORG'\n a c1 1\n b c1 1\n S2 SET1 'MARKER' 'SOSEND'\n"
      " c c1 1\n"
      " M 'MARKER' 'SOSORG'\n d c1 1\n M 'MARKER' 'SOSORG'\n e c1 1\n M 'MARKER' 'SOSEND'\n"
      "RHS\nENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  // The first set takes its type from the S2 in front of the marker. The second opener names no
  // type and gets 3 here; the same form gives 1 under layout 2 in the read below.
  EXPECT_EQ(r.d.set_type, (std::vector<int>{2, 3}));  // a nested opener is ignored
  // Members of set i are set_col from set_beg[i] up to set_beg[i + 1]. Column c, index 2, lies
  // between the two sets and belongs to neither, while d and e share one set.
  EXPECT_EQ(r.d.set_beg, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(r.d.set_col, (std::vector<int>{0, 1, 3, 4}));
  Read sos1 = read_text(
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n M 'MARKER' 'SOSORG'\n d c1 1\n M 'MARKER' "
      "'SOSEND'\nRHS\nENDATA\n",
      2);
  ASSERT_EQ(sos1.rc, 0);
  EXPECT_EQ(sos1.d.set_type, (std::vector<int>{1}));
}

TEST(MpsReaderSections, RangesKeepTheirCountsAndBecomeSlackColumns) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L l\n G g\n E ep\n E em\n L z\nCOLUMNS\n x l 1 g 1\n x ep 1 em 1\n x z "
      "1\n"
      "RHS\n rhs l 10 g 2\n rhs ep 5 em 5\nRANGES\n rng l -4 g 3\n rng ep 2 em -2\n rng z "
      "0\nENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  // Ranges are first stored per row as written, sign included, because for an equality row the
  // sign decides which side is opened.
  EXPECT_EQ(r.d.range, (std::vector<double>{-4, 3, 2, -2, 0}));
  EXPECT_EQ(r.d.range_count, (std::vector<int>{1, 1, 1, 1, 1}));
  // The call changes the model in place, so every check on the original ranges has to come before
  // it.
  io_mps_incorporate_ranges(r.d);
  // One column x plus one slack for each of the five rows with a range; row z gets a slack too,
  // although its range is 0.
  ASSERT_EQ(r.d.ncols(), 6);
  EXPECT_EQ(r.d.rowtype, (std::vector<char>{'E', 'E', 'E', 'E', 'E'}));
  EXPECT_EQ(r.d.colnames[1], "slk00000");
  EXPECT_EQ(r.d.colnames[5], "slk00004");
  // L: +s in [0, |R|]; G: -s; E with R > 0: -s in [0, R]; E with R < 0: +s in [0, -R].
  const double coef[] = {1, -1, -1, 1, 1};
  const double up[] = {4, 3, 2, 2, 0};
  for (int k = 0; k < 5; ++k) {
    // Column 0 is x, so the slack of row k is column k + 1.
    EXPECT_EQ(entry(r.d, k, k + 1), coef[k]) << k;
    EXPECT_EQ(r.d.ub[static_cast<size_t>(k) + 1], up[k]) << k;
  }
}

TEST(MpsReaderSections, DuplicateRowInAColumnKeepsTheFirstValue) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1 c1 7\n x c1 9\n y c1 2\nRHS\nENDATA\n", 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.collen, (std::vector<int>{1, 1}));
  // The dropped repeats leave no gap: y starts at position 1, directly after the single entry of
  // x. The repeat is dropped both within one line and on a later line of the same column.
  EXPECT_EQ(r.d.colbeg, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(entry(r.d, 0, 0), 1.0);
  EXPECT_EQ(entry(r.d, 0, 1), 2.0);
}

TEST(MpsReaderSections, BoundOnAnUnknownColumnAddsAnEmptyColumn) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\nBOUNDS\n UP BND y 4\nENDATA\n", 0);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.d.ncols(), 2);
  EXPECT_EQ(r.d.colnames[1], "y");
  // The added column has no matrix entries but otherwise takes the usual defaults, lower bound 0
  // and type 'C', before the bound of 4 is applied.
  EXPECT_EQ(r.d.collen[1], 0);
  EXPECT_EQ(r.d.ub[1], 4.0);
  EXPECT_EQ(r.d.coltype[1], 'C');
}

TEST(MpsReaderSections, QuadraticSections) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n N free\n L c1\nCOLUMNS\n x1 c1 1\n x2 c1 1\nRHS\nBOUNDS\n UP BND x1 4\n"
      "QMATRIX\n x1 x2 1.0\n x2 x1 1.0\n"
      "QCMATRIX c1\n x2 x2 3\n x3 x1 2\n"
      "QSECTION obj\n x1 x1 5\n"
      "QCMATRIX free\n x1 x1 9\n"
      "ENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.ncols(), 3);  // x3 added as an empty column
  EXPECT_EQ(r.d.ub[2], 1e30);
  // Row -1 stands for the objective, which both QMATRIX and QSECTION obj fill, and 0 is c1. The
  // sixth entry, for the N row "free", is missing because that row is not kept in the model.
  EXPECT_EQ(r.d.q_row, (std::vector<int>{-1, -1, 0, 0, -1}));
  // The larger column index is stored first, whichever way the line is written: "x1 x2" and "x2
  // x1" both become (1, 0). They stay two separate entries and are not added together.
  EXPECT_EQ(r.d.q_col1, (std::vector<int>{1, 1, 1, 2, 0}));
  EXPECT_EQ(r.d.q_col2, (std::vector<int>{0, 0, 1, 0, 0}));
  EXPECT_EQ(r.d.q_val, (std::vector<double>{1, 1, 3, 2, 5}));

  // Fixed layout: the row name of a QCMATRIX header in columns 15-22.
  Read f = read_text("NAME\nROWS\n N  obj\n L  c1\nCOLUMNS\n" + fx("", "x1", "c1", "1") + "RHS\n" +
                         "QCMATRIX      c1\n" + fx("", "x1", "x1", "4") + "ENDATA\n",
                     1);
  ASSERT_EQ(f.rc, 0);
  EXPECT_EQ(f.d.q_row, (std::vector<int>{0}));
  EXPECT_EQ(f.d.q_val, (std::vector<double>{4}));
}

TEST(MpsReaderSections, Cones) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n a c1 1\n b c1 1\n c c1 1\n d c1 1\nRHS\n"
      "CSECTION k1 0.0 QUAD\n a\n"
      "CSECTION k2 0.5 PPOW\n b\n c\n e\n"
      "BOUNDS\n UP BND a 1\nENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.d.cone_type, (std::vector<char>{'Q', 'P'}));
  EXPECT_EQ(r.d.cone_param, (std::vector<double>{0, 0.5}));
  // Cone i owns cone_col from cone_beg[i] up to cone_beg[i + 1]: a alone, then b, c and e.
  EXPECT_EQ(r.d.cone_beg, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(r.d.cone_col, (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(r.d.conenames, (std::vector<std::string>{"k1", "k2"}));
  // The member e occurs nowhere in COLUMNS, so it is added as an empty column with index 4, after
  // d.
  EXPECT_EQ(r.d.ncols(), 5);
}

TEST(MpsReaderSections, Indicators) {
  Read r = read_text(
      "NAME\nROWS\n N obj\n L c1\n L c2\nCOLUMNS\n x c1 1\n z c2 1\nRHS\nINDICATORS\n IF c1 z 1\n "
      "IF c2 z 0\n"
      "ENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  // The three vectors are parallel, one element per IF line. One column may control several rows
  // with different values: z equal to 1 switches c1 and z equal to 0 switches c2.
  EXPECT_EQ(r.d.ind_row, (std::vector<int>{0, 1}));
  EXPECT_EQ(r.d.ind_col, (std::vector<int>{1, 1}));
  EXPECT_EQ(r.d.ind_val, (std::vector<int>{1, 0}));
}

TEST(MpsReaderSections, ObjectivePoolSettingsAndFreeRowCoefficients) {
  Read r = read_text(
      "NAME\nROWS\n N obj 1 0.5 0.01 0.02 1\n L c1\n N o2 2 1.5 0.1 0.2 -1\n N o3\nCOLUMNS\n"
      " x obj 1 c1 1\n x o2 4\n x o3 8\n y o2 6\nRHS\nENDATA\n",
      0);
  ASSERT_EQ(r.rc, 0);
  // The model's own objective is part of the pool, at position 0, next to o2; this ASSERT guards
  // the two element accesses below.
  ASSERT_EQ(r.d.pool.size(), 2u);
  const auto &p0 = r.d.pool[0];
  EXPECT_TRUE(p0.is_model_objective);
  EXPECT_EQ(p0.rank, 1);
  EXPECT_EQ(p0.weight, 0.5);
  const auto &p1 = r.d.pool[1];
  EXPECT_FALSE(p1.is_model_objective);
  EXPECT_EQ(p1.objindex, 2);
  EXPECT_EQ(p1.sense, -1);
  EXPECT_EQ(p1.rank, 2);
  EXPECT_EQ(p1.abstol, 0.1);
  EXPECT_EQ(p1.reltol, 0.2);
  EXPECT_EQ(p1.cost, (std::vector<double>{4, 6}));  // o3 has no settings: dropped
}

TEST(MpsReaderErrors, CodesAndFailingLines) {
  const std::string rows = "NAME\nROWS\n N obj\n L c1\n";  // lines 1-4
  const std::string cols = "COLUMNS\n x c1 1\n";           // lines 5-6
  const struct {
    const char *what;
    std::string text;
    int layout, rc, line;
  } cases[] = {
      {"no NAME", "ROWS\n", 0, ZQERR_BAD_MPS_FILE, 1},
      {"missing ENDATA", rows + cols + "RHS\n", 0, ZQERR_BAD_MPS_FILE, 7},
      {"empty file", "", 0, ZQERR_BAD_MPS_FILE, 0},
      {"bad row type", "NAME\nROWS\n X c1\n", 0, ZQERR_BAD_MPS_FILE, 3},
      {"row twice", "NAME\nROWS\n L c1\n G c1\n", 0, ZQERR_BAD_MPS_FILE, 4},
      {"unknown row", rows + "COLUMNS\n x c9 1\n", 0, ZQERR_BAD_MPS_FILE, 6},
      {"split column", rows + cols + " y c1 1\n x c1 2\n", 0, ZQERR_BAD_MPS_FILE, 8},
      {"bad number", rows + "COLUMNS\n x c1 1x\n", 0, ZQERR_BAD_MPS_FILE, 6},
      {"unpaired entry", rows + "COLUMNS\n x c1 1 obj\n", 0, ZQERR_BAD_MPS_FILE, 6},
      {"unknown header", rows + cols + "FOO\n", 0, ZQERR_BAD_MPS_FILE, 7},
      {"rhs unknown row", rows + cols + "RHS\n rhs c9 1\n", 0, ZQERR_BAD_MPS_FILE, 8},
      {"range on objective", rows + cols + "RHS\nRANGES\n rng obj 1\n", 0, ZQERR_BAD_MPS_FILE, 9},
      {"SOSEND first", rows + "COLUMNS\n M 'MARKER' 'SOSEND'\n", 0, ZQERR_BAD_MPS_FILE, 6},
      {"second quadratic block",
       rows + cols + "QUADOBJ\n x x 1\nRHS\nBOUNDS\nQUADOBJ\n x x 1\nENDATA\n", 0,
       ZQERR_BAD_MPS_FILE, 11},
      {"QSECTION unknown row", rows + cols + "RHS\nQSECTION c9\n", 0, ZQERR_BAD_MPS_FILE, 8},
      {"QSECTION without row", rows + cols + "RHS\nQSECTION\n", 0, ZQERR_BAD_MPS_FILE, 8},
      {"PEXP cone of 2", rows + cols + "RHS\nCSECTION k 0 PEXP\n x\n y\nENDATA\n", 0,
       ZQERR_BAD_MPS_FILE, 11},
      {"RQUAD cone of 1", rows + cols + "RHS\nCSECTION k 0 RQUAD\n x\nCSECTION k2 0 QUAD\n", 0,
       ZQERR_BAD_MPS_FILE, 10},
      {"bad cone type", rows + cols + "RHS\nCSECTION k 0 CUBE\n", 0, ZQERR_BAD_MPS_FILE, 8},
      {"column in two cones",
       rows + cols + "RHS\nCSECTION k 0 QUAD\n x\nCSECTION k2 0 QUAD\n x\nENDATA\n", 0,
       ZQERR_BAD_MPS_FILE, 12},
      {"fixed-layout cone",
       "NAME\nROWS\n N  obj\n L  c1\nCOLUMNS\n" + fx("", "x", "c1", "1") + "RHS\nCSECTION      k\n",
       1, ZQERR_BAD_MPS_FILE, 8},
      {"indicator value", rows + cols + "RHS\nINDICATORS\n IF c1 x 0.5\n", 0, ZQERR_BAD_MPS_FILE,
       9},
      {"indicator twice", rows + cols + "RHS\nINDICATORS\n IF c1 x 1\n IF c1 x 0\n", 0,
       ZQERR_INDEX_DUPLICATE, 0},
      {"indicator column", rows + cols + "RHS\nINDICATORS\n IF c9 y 1\n", 0,
       ZQERR_COLUMN_INDEX_OUT_OF_RANGE, 0},
      {"indicator row", rows + cols + "RHS\nINDICATORS\n IF c9 x 1\n", 0,
       ZQERR_ROW_INDEX_OUT_OF_RANGE, 0},
      {"fixed number with trailing blank",
       "NAME\nROWS\n N  obj\n L  c1\nCOLUMNS\n    x         c1        1.0\n", 1, ZQERR_BAD_MPS_FILE,
       6},
      {"UP on semicontinuous", rows + cols + "RHS\nBOUNDS\n SC BND x 5\n UP BND x 3\n", 0,
       ZQERR_BAD_MPS_FILE, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read_text(c.text, c.layout);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.res.err_line, c.line);
  }
  Read r = read_text(rows + "COLUMNS\n x c9 1\n", 0);
  // err_text is the raw line with its leading blank, not the parsed fields.
  EXPECT_EQ(r.res.err_text, " x c9 1");
  EXPECT_EQ(r.res.err_reason, "unknown row 'c9'");
  ScratchDir dir;
  Read missing = read_path(dir.path("absent.mps"), 0);
  EXPECT_EQ(missing.rc, ZQERR_CANNOT_OPEN_FILE);
}

// A failed read says what is wrong with its line, in both layouts.
TEST(MpsReaderErrors, ReasonsNameWhatIsWrong) {
  const std::string rows = "NAME\nROWS\n N obj\n L c1\n";
  const std::string cols = "COLUMNS\n x c1 1\n";
  // Both N rows called "free" are dropped from the model, yet the second is still a duplicate
  // name, whereas the objective's name may be reused by a constraint. RANGES is a known section
  // but is refused after BOUNDS, since the order of sections counts. Column x is a duplicate
  // because y came in between.
  const struct {
    std::string text;
    int layout;
    const char *reason;
  } cases[] = {
      {rows + "COLUMNS\n x c9 1\n", 0, "unknown row 'c9'"},
      {rows + "COLUMNS\n" + fx("", "x", "c9", "1"), 1, "unknown row 'c9'"},
      {rows + cols + "RHS\n rhs c9 1\n", 0, "unknown row 'c9'"},
      {rows + cols + "RHS\nRANGES\n rng c9 1\n", 0, "unknown row 'c9'"},
      {"NAME\nROWS\n L c1\n G c1\n", 0, "duplicate row name 'c1'"},
      {"NAME\nROWS\n N obj\n N free\n N free\n", 0, "duplicate row name 'free'"},
      {rows + cols + " y c1 1\n x c1 2\n", 0, "duplicate column name 'x'"},
      {rows + "COLUMNS\n x c1 1x\n", 0, "bad number '1x'"},
      {rows + "COLUMNS\n" + fx("", "x", "c1", "1.5."), 1, "bad number '1.5.'"},
      {rows + cols + "RHS\n rhs c1 abc\n", 0, "bad number 'abc'"},
      {rows + cols + "RHS\nBOUNDS\n UP BND x 1e999\n", 0, "bad number '1e999'"},
      {rows + cols + "FOO\n", 0, "unknown or misplaced section 'FOO'"},
      {rows + cols + "RHS\nBOUNDS\nRANGES\n", 0, "unknown or misplaced section 'RANGES'"},
      {"NAME\nROWS\n X c1\n", 0, "unknown row type 'X'"},
      {rows + cols + "RHS\n", 0, "the file ends before its ENDATA line"},
      {rows + cols + "RHS\nBOUNDS\n SC BND x 5\n UP BND x 3\n", 0,
       "bound type not allowed on a semicontinuous column 'UP'"},
      {rows + "COLUMNS\n M 'MARKER' 'SOSEND'\n", 0, "'SOSEND' marker without an open set"},
      {rows + "COLUMNS\n x c1 1 obj\n", 0, "line does not fit the COLUMNS section"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read_text(c.text, c.layout);
    EXPECT_EQ(r.rc, ZQERR_BAD_MPS_FILE);
    EXPECT_EQ(r.res.err_reason, c.reason);
  }
}

// A '$' starting field 3 or field 5 of a fixed-layout line begins a comment.
TEST(MpsReaderSections, DollarCommentsInTheFixedLayout) {
  // If the text after '$' were read, the first line would add an entry in c2 and the third would
  // fail on "x" as a number, so both the successful read and the entries prove that it is skipped.
  const std::string text = "NAME          DOLLAR\nROWS\n N  obj\n L  c1\n L  c2\nCOLUMNS\n" +
                           fx("", "x", "obj", "1", "$ c2", "9") + fx("", "x", "c1", "2") +
                           fx("", "y", "c2", "3", "$", "x") + "RHS\n" +
                           fx("", "RHS", "c1", "4", "$comment") + "ENDATA\n";
  Read r = read_text(text, 1);
  ASSERT_EQ(r.rc, 0) << r.res.err_line << ": " << r.res.err_reason;
  ASSERT_EQ(r.d.ncols(), 2);
  EXPECT_EQ(r.d.cost[0], 1);
  EXPECT_EQ(entry(r.d, 0, 0), 2);
  EXPECT_TRUE(std::isnan(entry(r.d, 1, 0)));
  EXPECT_EQ(entry(r.d, 1, 1), 3);
  EXPECT_EQ(r.d.rhs[0], 4);
}

// Every number field is converted whole: a prefix that happens to parse is
// not a value. 'D' is an exponent letter; values beyond the double range are
// refused rather than read as infinity.
TEST(MpsReaderErrors, NumberFieldsParseWholeAndFinite) {
  const struct {
    const char *text;
    double value;  // NAN: refused with 2003
  } cases[] = {
      {"1.5D2", 150.0}, {"-2.5d-1", -0.25}, {"1e3", 1000.0}, {"+.5", 0.5},
      {"1.2.3", NAN},   {"-", NAN},         {"e", NAN},      {"1e400", NAN},
      {"-1D999", NAN},  {"1e", NAN},        {".", NAN},      {"1-2", NAN},
  };
  // The same number as a coefficient, a right-hand side, a range and a bound.
  const char *places[] = {"COLUMNS", "RHS", "RANGES", "BOUNDS"};
  for (const auto &c : cases) {
    for (const char *place : places) {
      SCOPED_TRACE(std::string(c.text) + " in " + place);
      const std::string v = c.text;
      const std::string p = place;
      // The tested text replaces the coefficient only for COLUMNS; in the other places the column
      // gets a plain 1, so the tested field is the sole possible cause of a refusal.
      std::string text = "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 " +
                         (p == "COLUMNS" ? v : std::string("1")) + "\nRHS\n";
      if (p == "RHS") text += " rhs c1 " + v + "\n";
      if (p == "RANGES") text += "RANGES\n rng c1 " + v + "\n";
      if (p == "BOUNDS") text += "BOUNDS\n UP bnd x " + v + "\n";
      text += "ENDATA\n";
      Read r = read_text(text, 0);
      if (std::isnan(c.value)) {
        EXPECT_EQ(r.rc, ZQERR_BAD_MPS_FILE);
        // The reported line must contain the tested text, which shows that the read stopped at
        // that field and not at some other line.
        EXPECT_NE(r.res.err_text.find(v), std::string::npos);
        continue;
      }
      ASSERT_EQ(r.rc, 0);
      const double got = p == "COLUMNS"  ? entry(r.d, 0, 0)
                         : p == "RHS"    ? r.d.rhs[0]
                         : p == "RANGES" ? r.d.range[0]
                                         : r.d.ub[0];
      EXPECT_DOUBLE_EQ(got, c.value);
    }
  }
}

// Coefficients are the doubles strtod gives for their text, to the bit, in
// every written form: integers, decimals, exponents with 'e' or 'D', signs,
// leading zeros, and digit counts on both sides of the exactly-convertible
// range (up to 22 digits, exponents to +-30).
TEST(MpsReaderSections, NumbersReadAsStrtodReadsThem) {
  // The seed is fixed and the raw generator output is used with %, without a library distribution.
  // The sequence of std::mt19937 is set by the standard, so the same 3000 texts arise on every
  // platform.
  std::mt19937 rng(20261218);
  std::vector<std::string> texts;
  for (int k = 0; k < 3000; ++k) {
    std::string t = rng() % 3 == 0 ? "-" : (rng() % 5 == 0 ? "+" : "");
    const int ndig = 1 + static_cast<int>(rng() % 22);
    // The result lies between -1 and ndig. Both ends give a number without a point, since the loop
    // never reaches d == ndig, and 0 gives a leading point as in ".123".
    const int dot = static_cast<int>(rng() % (ndig + 2)) - 1;  // -1: no point
    for (int d = 0; d < ndig; ++d) {
      if (d == dot) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 2) {
      t += "eEdD"[rng() % 4];
      // The cast has to come before the subtraction: in unsigned arithmetic a remainder below 30
      // would wrap to a huge value. The exponent then runs from -30 to 30.
      const int e = static_cast<int>(rng() % 61) - 30;
      t += std::to_string(e);
    }
    texts.push_back(t);
  }
  // Long mantissas at the ends of the range: subnormal, smallest normal,
  // largest finite, and a value that needs many digits to round right.
  for (const char *t : {"4.9406564584124654e-324", "2.2250738585072011e-308",
                        "1.7976931348623157e308", "123456789012345678901234567890e-340",
                        "+0.10000000000000000555111512312578270211815834045410156251"})
    texts.push_back(t);
  std::string text = "NAME\nROWS\n N obj\n";
  // Text i gets a row of its own, ri, and all of them sit in the single column x, so the row index
  // finds the text again and no entry is dropped as a repeat.
  for (size_t i = 0; i < texts.size(); ++i) text += " L r" + std::to_string(i) + "\n";
  text += "COLUMNS\n";
  for (size_t i = 0; i < texts.size(); ++i)
    text += " x r" + std::to_string(i) + " " + texts[i] + "\n";
  text += "RHS\nENDATA\n";
  Read r = read_text(text, 0);
  ASSERT_EQ(r.rc, 0) << r.res.err_text;
  for (size_t i = 0; i < texts.size(); ++i) {
    // strtod does not accept 'D' as an exponent letter and would stop in front of it, so the
    // reference value is taken from a copy with 'e'.
    std::string c = texts[i];
    for (char &ch : c)
      if (ch == 'd' || ch == 'D') ch = 'e';
    const double want = std::strtod(c.c_str(), nullptr);
    if (want == 0.0) continue;  // zero coefficients are not stored
    const double got = entry(r.d, static_cast<int>(i), 0);
    // Comparing the bytes makes a difference of one unit in the last place fail; EXPECT_DOUBLE_EQ
    // would let up to four pass.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << texts[i] << " read as " << got;
  }
}

// Free-layout lines longer than 256 characters are read whole: a value far
// to the right is not cut to its first digits.
TEST(MpsReaderSections, LongFreeLayoutLinesAreReadWhole) {
  const std::string pad(240, ' ');
  const std::string text = "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x" + pad + "c1 123456789\n" +
                           "RHS\n rhs c1" + pad + "987654321 $ " + std::string(300, '-') +
                           "\nENDATA\n";
  for (const char *name : {"long.mps", "long.mps.gz"}) {
    SCOPED_TRACE(name);
    Read r = read_text(text, 0, name);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(entry(r.d, 0, 0), 123456789.0);
    EXPECT_EQ(r.d.rhs[0], 987654321.0);
  }
}

TEST(MpsReaderErrors, ObjectivePositionMustNameAnNRow) {
  ScratchDir dir;
  const std::string path = dir.write(
      "m.mps", "NAME\nROWS\n N obj\n N other\n L c1\nCOLUMNS\n x obj 1 c1 1\nRHS\nENDATA\n");
  EXPECT_EQ(read_path(path, 0, 1).rc, 0);
  // Position 1 is the second N row and works; position 2 does not exist, because c1 is an L row
  // and is not counted.
  Read r = read_path(path, 0, 2);
  EXPECT_EQ(r.rc, ZQERR_INDEX_OUT_OF_RANGE);
  // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
  // The message about the position is expected to be the last one.
  ASSERT_FALSE(r.log.empty());
  EXPECT_NE(r.log.back().find("objective position 2"), std::string::npos);
  // A file without N rows read at position 0 is a model without objective.
  const std::string none = dir.write("n.mps", "NAME\nROWS\n L c1\nCOLUMNS\n x c1 1\nRHS\nENDATA\n");
  Read z = read_path(none, 0, 0);
  ASSERT_EQ(z.rc, 0);
  // The cost vector still has one element per column when there is no objective, filled with 0.
  EXPECT_EQ(z.d.cost[0], 0.0);
}

TEST(MpsReaderErrors, FixedLayoutNeedsRightAlignedNumbers) {
  const std::string head = "NAME\nROWS\n N  obj\n L  c1\nCOLUMNS\n";
  const std::string good = head + fx("", "x", "c1", "1.0") + "RHS\nENDATA\n";
  EXPECT_EQ(read_text(good, 1).rc, 0);
  EXPECT_EQ(read_text(good, 0).rc, 0);
  // The same number followed by blanks inside its field.
  std::string bad = fx("", "x", "c1", "1.0");
  // The first 14 characters, with the column name, are kept. "1.0" then takes columns 27 to 29 of
  // the field that ends in column 36, so the fixed layout refuses a line that differs from the
  // good one in the number's position alone.
  bad = bad.substr(0, 14) + "c1          1.0\n";
  Read r = read_text(head + bad + "RHS\nENDATA\n", 1);
  EXPECT_EQ(r.rc, ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(r.res.err_line, 6);
}

}  // namespace
