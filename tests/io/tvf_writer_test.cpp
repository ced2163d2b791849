// Writer of the text model format: the layout of a small model with every
// kind of row, column and bound, name cleaning and default names, refused
// calls, and the round trip of every netlib and sample model through a file
// (both readers), with solves of a few.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "algebraic_test_util.h"
#include "io_test_util.h"

namespace {

using iotest::col_name;
using iotest::read_file;
using iotest::row_name;

// Every write() goes to the same out.tvf in the fixture's scratch directory, so a later write
// replaces the earlier text and a test has to read a file back before it writes the next model.
class TvfWriter : public iotest::ModelFixture {
 protected:
  // Rows r1 (L), an unnamed G row and a free row n; columns "x y" in
  // [-inf, 5], binary "a-b", integer k in [0, 5], free f.
  void load_small(ZQmodel *m, const char *names[4]) {
    const double cost[] = {1, 0, 2.5, 1.234567890123e-9};
    const double rhs[] = {4, 0, 0};
    // The matrix is given by columns: x y has entries in rows 0 and 2, a-b in row 0, k and f in
    // row 1. The free row n therefore holds x y alone.
    const int beg[] = {0, 2, 3, 4, 5};
    const int idx[] = {0, 2, 0, 1, 1};
    const double val[] = {1, 1, 2, -1, 1};
    // Bounds of 1e30 in size stand for infinity: column 0 has an upper bound only, column 3 has
    // neither bound.
    const double lb[] = {-1e30, 0, 0, -1e30}, ub[] = {5, 1, 5, 1e30};
    // A failed ASSERT in this helper returns from the helper only, and the calling test goes on
    // with whatever was loaded by then.
    ASSERT_EQ(ZQloadLPData(m, 3, 4, ZQ_MIN, 3.0, cost, rhs, "LGN", 5, beg, nullptr, val, idx, lb,
                           ub),
              0);
    ASSERT_EQ(ZQloadVarType(m, "CBIC"), 0);
    // The name load takes writable char pointers, so the names are copied into local arrays and
    // strings instead of passing literals. The empty r2 is what makes row 1 unnamed.
    char r1[] = "r1", r2[] = "", r3[] = "n";
    char *rn[] = {r1, r2, r3};
    std::vector<std::string> cn(names, names + 4);
    char *cp[] = {cn[0].data(), cn[1].data(), cn[2].data(), cn[3].data()};
    ASSERT_EQ(ZQloadNameData(m, "small", nullptr, nullptr, nullptr, nullptr, rn, cp, nullptr), 0);
  }
  std::string write(ZQmodel *m) {
    const std::string p = dir_.path("out.tvf");
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ZQwriteTARVOFile(m, p.c_str()), 0);
    return read_file(p);
  }
  iotest::ScratchDir dir_;
};

TEST_F(TvfWriter, WritesTheLayout) {
  const char *names[] = {"x y", "a-b", "k", "f"};
  load_small(model_, names);
  char tiny[64];
  // Seventeen significant digits are enough to restore a double exactly, which the exact
  // comparison of cost[3] after reading back depends on.
  std::snprintf(tiny, sizeof tiny, "%+.17g", 1.234567890123e-9);
  // The zero cost of a_b is still written, so the objective names all four columns in index order.
  // Lower bounds of 0 get no line, x_y gets SLB with the exact decimal value of the double -1e30,
  // and f, unbounded on both sides, gets FREE in place of SLB and SUB.
  const std::string expected = std::string(
                                   "MINIMIZE\n"
                                   "   +1. x_y\n"
                                   "   +0. a_b\n"
                                   "   +2.5 k\n"
                                   "   ") +
                               tiny +
                               " f\n"
                               "   +3.0000000000000000\n"
                               "\nSUBJECT TO\n"
                               "r1)   +1. x_y\n"
                               "   +2. a_b\n"
                               "   < +4. \n"
                               "R0000001)   -1. k\n"
                               "   +1. f\n"
                               "   > +0. \n"
                               "!n)!   +1. x_y\n"
                               "!   ~ +0. \n"
                               "\nEND\n"
                               "INT       a_b\n"
                               "GIN         k\n"
                               "SLB        x_y -1000000000000000019884624838656.\n"
                               "SUB   x_y +5.\n"
                               "SUB   a_b +1.\n"
                               "SUB   k +5.\n"
                               "FREE        f\n";
  EXPECT_EQ(write(model_), expected);

  // Read back: same columns in order, the constant, the tiny cost; the free
  // row stays a comment.
  ZQmodel *back = fresh();
  ASSERT_EQ(ZQreadTARVOFile(back, dir_.path("out.tvf").c_str()), 0);
  ASSERT_EQ(back->nvars, 4);
  EXPECT_EQ(back->ncons, 2);
  EXPECT_EQ(col_name(back, 1), "a_b");
  EXPECT_EQ(back->cost[3], 1.234567890123e-9);
  EXPECT_EQ(back->objconst, 3.0);
  EXPECT_EQ(iotest::var_type(back, 1), 'B');
  EXPECT_EQ(iotest::var_type(back, 2), 'I');
  EXPECT_EQ(back->lb[0], -1e30);
  EXPECT_EQ(back->ub[3], 1e30);
}

TEST_F(TvfWriter, NamesTheReaderCannotTakeBackBecomeDefaults) {
  // A default name is a letter for the column type (C, B or I) and the index in seven digits. A
  // name that is merely unreadable is replaced alone, as 2x and .y are while k and f stay. A clash
  // replaces all four: a-b cleans to a_b, which column 1 already has, and the unnamed column 3
  // would need C0000003, which column 0 already has.
  const struct {
    const char *what;
    std::vector<const char *> names;
    std::vector<std::string> written;
  } kCases[] = {
      {"names merged by cleaning", {"a-b", "a_b", "k", "f"},
       {"C0000000", "B0000001", "I0000002", "C0000003"}},
      {"leading digit and point", {"2x", ".y", "k", "f"}, {"C0000000", "B0000001", "k", "f"}},
      {"default name taken", {"C0000003", "b", "k", ""}, {"C0000000", "B0000001", "I0000002", "C0000003"}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = fresh();
    const char *names[4] = {c.names[0], c.names[1], c.names[2], c.names[3]};
    load_small(m, names);
    write(m);
    ZQmodel *back = fresh();
    ASSERT_EQ(ZQreadTARVOFile(back, dir_.path("out.tvf").c_str()), 0);
    // Columns are compared by index, so this also shows that the replaced names did not change the
    // column order.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(col_name(back, j), c.written[static_cast<size_t>(j)]);
  }
  // Without name data every name is a default one.
  const char *names[] = {"x", "b", "k", "f"};
  ZQmodel *m = fresh();
  load_small(m, names);
  // The names stay loaded in the model; the parameter alone makes the writer pass over them, for
  // the column x as well as for the row r1.
  ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_USE_NAMEDATA, 0), 0);
  const std::string text = write(m);
  EXPECT_NE(text.find("   +1. C0000000\n"), std::string::npos);
  EXPECT_NE(text.find("R0000000)"), std::string::npos);
}

TEST_F(TvfWriter, FixedBinaryStaysFixed) {
  const double cost[] = {1, 1}, rhs[] = {1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {1, 1};
  const int beg[] = {0, 1, 2}, idx[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0, cost, rhs, "G", 2, beg, nullptr, val, idx, lb, ub),
            0);
  ASSERT_EQ(ZQloadVarType(model_, "BB"), 0);
  const int col = 0;
  const double one = 1.0;
  // The lower bound is raised after the type load, which gives a column that is binary and has the
  // box [1, 1]. Column 1 keeps [0, 1] for comparison.
  ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &col, &one), 0);
  write(model_);
  ZQmodel *back = fresh();
  ASSERT_EQ(ZQreadTARVOFile(back, dir_.path("out.tvf").c_str()), 0);
  EXPECT_EQ(back->lb[0], 1.0);
  EXPECT_EQ(back->ub[0], 1.0);
  EXPECT_EQ(back->lb[1], 0.0);
  EXPECT_EQ(iotest::var_type(back, 1), 'B');
}

// Binary columns fixed at either value, or free in [0, 1], come back with
// their bounds through both readers. The line reader keeps the binary type;
// the grammar reader leaves the bounds to the type load, which keeps a
// fixed binary as a continuous column.
TEST_F(TvfWriter, FixedBinariesRoundTripThroughBothReaders) {
  // Each box is applied to column 0 and goes through both readers, six round trips in all;
  // grammar_type is the type expected from the grammar reader, while the line reader has to give B
  // for every box.
  const struct {
    double lb, ub;
    char grammar_type;
  } boxes[] = {{1, 1, 'C'}, {0, 0, 'C'}, {0, 1, 'B'}};
  for (const auto &box : boxes) {
    for (bool grammar : {false, true}) {
      SCOPED_TRACE(std::to_string(box.lb) + " " + std::to_string(box.ub) +
                   (grammar ? " grammar reader" : " line reader"));
      ZQmodel *m = fresh();
      const double cost[] = {1, 1}, rhs[] = {1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {1, 1};
      const int beg[] = {0, 1, 2}, idx[] = {0, 0};
      ASSERT_EQ(ZQloadLPData(m, 1, 2, ZQ_MIN, 0, cost, rhs, "G", 2, beg, nullptr, val, idx, lb, ub),
                0);
      ASSERT_EQ(ZQloadVarType(m, "BB"), 0);
      const int col = 0;
      ASSERT_EQ(ZQmodifyLowerBounds(m, 1, &col, &box.lb), 0);
      ASSERT_EQ(ZQmodifyUpperBounds(m, 1, &col, &box.ub), 0);
      // The column must still be binary after the bound changes; otherwise a C read back could
      // come from the source model and would say nothing about the reader.
      ASSERT_EQ(iotest::var_type(m, 0), 'B');
      const std::string path = dir_.path(grammar ? "box_g.tvf" : "box_l.tvf");
      // The two file names are used again for every box, so the old file is removed first and a
      // stale one cannot be read back as the result of this write.
      std::filesystem::remove(path);
      ASSERT_EQ(ZQwriteTARVOFile(m, path.c_str()), 0);
      ZQmodel *back = fresh();
      ASSERT_EQ(grammar ? ZQreadTARVOFileX(back, path.c_str()) : ZQreadTARVOFile(back, path.c_str()),
                0);
      EXPECT_EQ(back->lb[0], box.lb);
      EXPECT_EQ(back->ub[0], box.ub);
      EXPECT_EQ(iotest::var_type(back, 0), grammar ? box.grammar_type : 'B');
      // The untouched column 1 has to come back as a binary in [0, 1], so the box of column 0 has
      // not spread to its neighbour.
      EXPECT_EQ(back->lb[1], 0.0);
      EXPECT_EQ(back->ub[1], 1.0);
      EXPECT_EQ(iotest::var_type(back, 1), 'B');
    }
  }
}

TEST_F(TvfWriter, RefusedCalls) {
  EXPECT_EQ(ZQwriteTARVOFile(nullptr, "x.tvf"), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteTARVOFile(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // This check and the next need a model that exists but holds no data, so they have to stay ahead
  // of load_small.
  EXPECT_EQ(ZQwriteTARVOFile(model_, dir_.path("x.tvf").c_str()), ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(ZQwriteDualTARVOFile(model_, dir_.path("x.tvf").c_str(), 1), ZQERR_INFO_NOT_AVAILABLE);
  const char *names[] = {"x", "b", "k", "f"};
  load_small(model_, names);
  EXPECT_EQ(ZQwriteTARVOFile(model_, "/nonexistent/dir/x.tvf"), ZQERR_CANNOT_OPEN_FILE);
  // The path grows by 9 characters at a time to at least 300, through directories that were never
  // created. The call has to report the failed open and leave no file behind.
  std::string long_path = dir_.path("");
  while (long_path.size() < 300) long_path += "abcdefgh/";
  long_path += "x.tvf";
  EXPECT_EQ(ZQwriteTARVOFile(model_, long_path.c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_FALSE(std::filesystem::exists(long_path));
}

// ---------------------------------------------------------------------------
// Round trips over the test models.

int read_mps(ZQmodel *m, const std::string &path) {
  int rc = ZQreadMPSFile(m, path.c_str(), 0);
  return rc;
}

// If the table cannot be opened the map is empty, and the round trip test then takes its reference
// value from solving the original model.
std::map<std::string, double> netlib_optima() {
  std::map<std::string, double> opt;
  FILE *f = std::fopen(iotest::data_path("netlib/optima.tsv").c_str(), "r");
  if (!f) return opt;
  char name[256];
  int r, c, z;
  double v;
  char line[512];
  // A line counts only when all five fields convert, so headings and incomplete lines are passed
  // over. The three integers are read just to reach the value, and the width 255 keeps the name
  // inside its buffer of 256.
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "%255s %d %d %d %lf", name, &r, &c, &z, &v) == 5) opt[name] = v;
  std::fclose(f);
  return opt;
}

// Same columns in order, rows, matrix, bounds, integer kinds and constant.
void expect_same_model(ZQmodel *a, ZQmodel *b) {
  // The counts are fatal checks because the loops below index the arrays of b with positions taken
  // from a.
  ASSERT_EQ(a->nvars, b->nvars);
  // Here a is the model that was written and b the one read back. Free rows are written as
  // comments, so b lacks them: 3 rows with one of type N must come back as 2.
  int free_rows = 0;
  for (int i = 0; i < a->ncons; ++i) free_rows += a->contype[i] == 'N';
  ASSERT_EQ(a->ncons - free_rows, b->ncons);
  EXPECT_EQ(a->objsense, b->objsense);
  EXPECT_EQ(a->objconst, b->objconst);
  for (int j = 0; j < a->nvars; ++j) {
    // Costs and bounds are compared without a tolerance, so the text has to carry enough digits to
    // restore each double.
    EXPECT_EQ(a->cost[j], b->cost[j]) << j;
    EXPECT_EQ(a->lb[j], b->lb[j]) << j;
    EXPECT_EQ(a->ub[j], b->ub[j]) << j;
    EXPECT_EQ(iotest::int_kind(a, j), iotest::int_kind(b, j)) << j;
  }
  // Row i of a is row map[i] of b, and -1 marks a free row. Types L, N, G give 0, -1, 1.
  std::vector<int> map(static_cast<size_t>(a->ncons), -1);
  for (int i = 0, k = 0; i < a->ncons; ++i)
    if (a->contype[i] != 'N') {
      map[static_cast<size_t>(i)] = k;
      EXPECT_EQ(a->contype[i], b->contype[k]);
      EXPECT_EQ(a->rhs[i], b->rhs[k]);
      ++k;
    }
  for (int j = 0; j < a->nvars; ++j)
    for (int k = a->acol_beg[j]; k < a->acol_beg[j] + a->acol_len[j]; ++k) {
      // Entries are looked up in b by row and column and not by position, so their order inside a
      // column may differ. Those in free rows have no counterpart and are left out.
      const int r = map[static_cast<size_t>(a->arow[k])];
      if (r >= 0) {
        EXPECT_EQ(a->acoef[k], iotest::coef(b, r, j)) << j;
      }
    }
}

double solve(ZQmodel *m) {
  int status = 0;
  EXPECT_EQ(ZQoptimize(m, ZQ_METHOD_FREE, &status), 0);
  // Either of the two optimal statuses will do, since the callers compare the objective value
  // only.
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
  double obj = 0;
  ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  return obj;
}

TEST_F(TvfWriter, SharedModelsRoundTrip) {
  IOTEST_REQUIRE_DATA();
  const auto optima = netlib_optima();
  // Small LPs that are also solved from the files read back; e226 has an
  // objective constant.
  const std::vector<std::string> solved = {"afiro", "sc50a", "adlittle", "blend", "e226",
                                           "share2b"};
  int checked = 0, grammar_read = 0;
  std::vector<std::filesystem::path> files;
  for (const char *dir : {"netlib", "sample"})
    for (const auto &e : std::filesystem::directory_iterator(iotest::data_path(dir)))
      if (e.path().string().find(".mps") != std::string::npos) files.push_back(e.path());
  // Directory iteration has no defined order; sorting makes the models run in the same order each
  // time.
  std::sort(files.begin(), files.end());
  for (const auto &f : files) {
    std::string name = f.filename().string();
    // Cutting at the first dot turns afiro.mps.gz into afiro, the form used by the solved list and
    // the table of optima.
    name = name.substr(0, name.find('.'));
    SCOPED_TRACE(name);
    ZQmodel *orig = fresh();
    // A model that cannot be read is skipped and not counted; the lower limit on checked after the
    // loop keeps such skips from emptying the test.
    if (read_mps(orig, f.string()) != 0) continue;
    const std::string out = dir_.path(name + ".tvf");
    ASSERT_EQ(ZQwriteTARVOFile(orig, out.c_str()), 0);
    ZQmodel *back = fresh();
    ASSERT_EQ(ZQreadTARVOFile(back, out.c_str()), 0);
    expect_same_model(orig, back);
    ++checked;
    ZQmodel *gram = fresh();
    // The grammar reader may refuse a file without failing the test, but a file it accepts must
    // give the same model. At least one has to be accepted in the whole run.
    if (ZQreadTARVOFileX(gram, out.c_str()) == 0) {
      expect_same_model(orig, gram);
      ++grammar_read;
    }
    if (std::find(solved.begin(), solved.end(), name) != solved.end()) {
      const double want = optima.count(name) ? optima.at(name) : solve(orig);
      // The tolerance is relative for large values and absolute near zero: an optimum of 1000
      // allows about 0.001.
      EXPECT_NEAR(solve(back), want, 1e-6 * (1 + std::fabs(want)));
      // The dual, as a minimisation, reaches minus the primal optimum
      // (without the primal's objective constant).
      const std::string dual = dir_.path(name + "_dual.tvf");
      ASSERT_EQ(ZQwriteDualTARVOFile(orig, dual.c_str(), 1), 0);
      ZQmodel *d = fresh();
      ASSERT_EQ(ZQreadTARVOFile(d, dual.c_str()), 0);
      EXPECT_EQ(d->objsense, ZQ_MIN);
      // With an objective constant of 3 and an optimum of 10, the linear part reaches 7, so the
      // dual written as a minimisation ends at -7, which is 3 - 10.
      EXPECT_NEAR(solve(d), orig->objconst - want, 1e-6 * (1 + std::fabs(want)));
    }
    ZQdeleteModel(&orig);
    ZQdeleteModel(&back);
    ZQdeleteModel(&gram);
    extra_.erase(extra_.end() - 3, extra_.end());
  }
  EXPECT_GE(checked, 90);
  EXPECT_GT(grammar_read, 0);
  std::printf("round trip: %d models, %d read by the grammar reader too\n", checked, grammar_read);
}

}  // namespace
