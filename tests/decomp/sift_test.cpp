// The sifting solve of MPS files: a small LP end to end with its solution
// file, the format errors of the column-wise reader with their error lines,
// infeasible files, bounds in any order and columns that must enter, the
// argument checks, the solution reader's refusals, and netlib models solved
// by sifting against their published optima.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace {

namespace fs = std::filesystem;

// min -x - 2y s.t. x + y <= 4, x >= 1: x = 1, y = 3, objective -7.
const char *kSmall =
    "NAME SMALL\n"
    "ROWS\n"
    " N OBJ\n"
    " L R1\n"
    " G R2\n"
    "COLUMNS\n"
    "    X OBJ -1 R1 1\n"
    "    X R2 1\n"
    "    Y OBJ -2 R1 1\n"
    "RHS\n"
    "    RHS R1 4 R2 1\n"
    "ENDATA\n";

class SiftTest : public tarvo_test::EnvModelTest {
 protected:
  // The base class sets up first because env_ and model_, which fresh_model() and solve() use,
  // come from it. A test body can therefore start with solve() on a new model.
  void SetUp() override {
    EnvModelTest::SetUp();
    // The directory name joins the process id and the running test's name, so two test processes,
    // or two tests of one process, do not overwrite each other's files. current_test_info() is
    // null outside a running test, which is why this is done here and not in a constructor of
    // static data.
    dir_ = fs::temp_directory_path() /
           ("tarvo_sift_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    sol_ = (dir_ / "out.sol").string();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EnvModelTest::TearDown();
  }
  // Stores text byte for byte and returns its full path. The stream is a temporary that closes at
  // the end of its statement, so the data is on disk before the path is handed to a reader. A
  // second call with the same name replaces the earlier file, so a test that needs two files at
  // once must pass a name.
  std::string write(const std::string &text, const std::string &name = "in.mps") {
    const std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The start values are ones the solver is not expected to return: -7 means an output was left
  // unwritten. This matters for eline, where -1 is a real answer ("no line"), so a check for -1
  // proves that the solver stored it.
  struct Run {
    int rc = -1, status = -7, nr = -7;
    long long nc = -7, eline = -7;
  };
  // Runs one sifting solve on model_ and sends the solution to sol_. Leaving set_size at 0 lets
  // the solver size its column sets from the file, and kept is the number of columns kept per set.
  // The outputs are returned together with rc, also after a refusal, so that tests can check what
  // a failed call reports.
  Run solve(const std::string &path, int set_size = 0, int kept = 0) {
    Run r;
    r.rc = ZQsolveFileLP(model_, path.c_str(), sol_.c_str(), set_size, kept, 0, &r.status, &r.nr,
                         &r.nc, &r.eline);
    return r;
  }
  // A model that has been solved from a file refuses a second file with
  // ZQERR_MODEL_ALREADY_LOADED, so loops that solve repeatedly call this before each solve.
  void fresh_model() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
  }
  struct Sol {
    int rc = -1, status = -7, nr = 0, nsub = 0, passes = 0;
    long long nc = 0;
    double obj = 0, secs = 0;
    std::vector<double> x, y;
  };
  // Reads columns first to last, both included and counted from 0, plus the duals of m rows. x[0]
  // holds column first, not column 0. Both buffers get at least one entry, so a reversed range
  // such as 1 to 0 (length 0) still passes a usable address and the refusal comes from the reader.
  // The -9 fill shows entries that were left unwritten.
  Sol read(long long first, long long last, int m) {
    Sol s;
    s.x.assign(static_cast<size_t>(last - first + 1 > 0 ? last - first + 1 : 1), -9.0);
    s.y.assign(static_cast<size_t>(m > 0 ? m : 1), -9.0);
    s.rc = ZQreadSolutionFileLP(sol_.c_str(), 0, first, last, &s.status, &s.obj, &s.nr, &s.nc,
                                &s.nsub, &s.passes, &s.secs, s.x.data(), s.y.data());
    return s;
  }
  fs::path dir_;
  std::string sol_;
};

TEST_F(SiftTest, SmallFileEndToEnd) {
  for (int set_size : {0, 1}) {
    SCOPED_TRACE(set_size);
    fresh_model();
    // Without this the second pass could read the first pass's solution and succeed even if
    // nothing had been written.
    fs::remove(sol_);
    const Run r = solve(write(kSmall), set_size, 1);
    ASSERT_EQ(r.rc, 0);
    EXPECT_TRUE(r.status == 1 || r.status == 2);
    EXPECT_EQ(r.nr, 2);
    EXPECT_EQ(r.nc, 2);
    EXPECT_EQ(r.eline, -1);
    // The exact size pins the binary layout for two rows and two columns. A field that is added,
    // dropped or changed in width shows up here before any value is compared.
    EXPECT_EQ(fs::file_size(sol_), 76u);
    const Sol s = read(0, 1, 2);
    ASSERT_EQ(s.rc, 0);
    EXPECT_NEAR(s.x[0], 1.0, 1e-9);
    EXPECT_NEAR(s.x[1], 3.0, 1e-9);
    EXPECT_NEAR(s.obj, -7.0, 1e-9);
    EXPECT_EQ(s.nr, 2);
    EXPECT_EQ(s.nc, 2);
    // One-column slices and every dual.
    const Sol last = read(1, 1, 2);
    ASSERT_EQ(last.rc, 0);
    // The slice starts at column 1, so Y's value 3 lands in x[0], while the duals come back in
    // full and must match the first read.
    EXPECT_NEAR(last.x[0], 3.0, 1e-9);
    EXPECT_NEAR(last.y[0], s.y[0], 1e-12);
    EXPECT_NEAR(last.y[1], s.y[1], 1e-12);
    int lp_print = -1;
    ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &lp_print), 0);
    EXPECT_EQ(lp_print, 2);  // the host's level is back
  }
}

// Each case breaks one thing in an otherwise small valid file, so the code and line can be tied to
// that one fault. Lines are counted from 0: NAME is 0, ROWS 1, the N row 2, and a bad fourth line
// gives 3.
TEST_F(SiftTest, FormatErrorsGiveTheirCodesAndLines) {
  struct Case {
    const char *what;
    std::string text;
    int rc;
    long long eline;  // -1: not set
  };
  const std::string head = "NAME T\nROWS\n N OBJ\n L R1\nCOLUMNS\n";
  // Its first 14 characters are the RHS header (4) and its one entry (10), so substr(0, 14) drops
  // ENDATA and lets a case add a further section. Changing this text means changing that length
  // too.
  const std::string tail = "RHS\n RHS R1 4\nENDATA\n";
  const std::string cols = " X OBJ -1 R1 1\n";
  const std::string longname(30, 'A');
  const std::vector<Case> cases = {
      {"no ROWS", "NAME T\nCOLUMNS\nRHS\nENDATA\n", ZQERR_MISSING_ROWS_TAG, -1},
      {"no COLUMNS", "NAME T\nROWS\n N OBJ\nRHS\nENDATA\n", ZQERR_MISSING_COLUMNS_TAG, -1},
      {"no RHS", head + cols + "ENDATA\n", ZQERR_MISSING_RHS_TAG, -1},
      {"no ENDATA", head + cols + "RHS\n", ZQERR_MISSING_ENDATA_TAG, -1},
      {"row without name", "NAME T\nROWS\n N OBJ\n L\nCOLUMNS\n" + cols + tail,
       ZQERR_MISSING_VALUE_ROWS, 3},
      {"row with a tab", "NAME T\nROWS\n N OBJ\n L\tR1\nCOLUMNS\n" + cols + tail,
       ZQERR_MISSING_VALUE_ROWS, 3},
      {"row with extra field", "NAME T\nROWS\n N OBJ\n L R1 R2\nCOLUMNS\n" + cols + tail,
       ZQERR_EXTRA_VALUE_ROWS, 3},
      {"second N row", "NAME T\nROWS\n N OBJ\n N OBJ2\nCOLUMNS\n" + cols + tail,
       ZQERR_MULTIPLE_OBJECTIVE_ROWS, -1},
      {"column without value", head + " X OBJ 2 R1\n" + tail, ZQERR_MISSING_VALUE_COLUMNS, 5},
      {"column with sixth field", head + " X OBJ 2 R1 3 9\n" + tail, ZQERR_EXTRA_VALUE_COLUMNS,
       5},
      {"unknown row in COLUMNS", head + cols + " Y R9 1\n" + tail, ZQERR_MISSING_VALUE_COLUMNS,
       6},
      {"column name too long", head + " " + longname + " R1 1\n" + tail,
       ZQERR_EXTRA_VALUE_COLUMNS, 5},
      {"RHS1 header is read as a column line", head + cols + "RHS1\n RHS R1 4\nENDATA\n",
       ZQERR_MISSING_VALUE_COLUMNS, 6},
      {"RHS without value", head + cols + "RHS\n RHS R1\nENDATA\n", ZQERR_MISSING_VALUE_RHS, 7},
      {"RHS with sixth field", head + cols + "RHS\n RHS R1 4 R1 4 5\nENDATA\n",
       ZQERR_EXTRA_VALUE_RHS, 7},
      {"RANGES section", head + cols + tail.substr(0, 14) + "RANGES\n RNG R1 2\nENDATA\n",
       ZQERR_MISSING_VALUE_RHS, 8},
      {"UP without value", head + cols + tail.substr(0, 14) + "BOUNDS\n UP BND X\nENDATA\n",
       ZQERR_MISSING_VALUE_BOUNDS, 9},
      {"FR with value", head + cols + tail.substr(0, 14) + "BOUNDS\n FR BND X 1\nENDATA\n",
       ZQERR_EXTRA_VALUE_BOUNDS, 9},
      {"integer bound", head + cols + tail.substr(0, 14) + "BOUNDS\n UI BND X 1\nENDATA\n",
       ZQERR_INTEGER_VARS_IN_MPS, 9},
      {"binary bound", head + cols + tail.substr(0, 14) + "BOUNDS\n BV BND X\nENDATA\n",
       ZQERR_BINARY_VARS_IN_MPS, 9},
      {"semicontinuous bound", head + cols + tail.substr(0, 14) + "BOUNDS\n SC BND X 1\nENDATA\n",
       ZQERR_SEMICONT_VARS_IN_MPS, 9},
      {"unknown bound", head + cols + tail.substr(0, 14) + "BOUNDS\n XX BND X 1\nENDATA\n",
       ZQERR_UNKNOWN_BOUND_TAG, 9},
      {"over-long line tail", head + " X OBJ -1 R1 1" + std::string(300, ' ') + "\n" + tail,
       ZQERR_EXTRA_VALUE_COLUMNS, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    // The last check of the loop is that no solution file exists, so a file left from an earlier
    // case must not be there to confuse it.
    fs::remove(sol_);
    const Run r = solve(write(c.text));
    EXPECT_EQ(r.rc, c.rc);
    // Missing sections and a second N row expect -1 here. As Run starts at -7, this also proves
    // that the solver resets the line number when it has no line to give.
    EXPECT_EQ(r.eline, c.eline);
    // The status is written on a refused file as well, with the same value for each format error,
    // so a caller that looks at the status alone does not see a stale one.
    EXPECT_EQ(r.status, 14);
    EXPECT_FALSE(fs::exists(sol_));
  }
}

TEST_F(SiftTest, InfeasibleFileWritesNoSolution) {
  // x <= 1 and x >= 2 with a free-standing artificial cost: status 3.
  const Run r = solve(write("NAME T\nROWS\n N OBJ\n L R1\n G R2\nCOLUMNS\n X OBJ 1 R1 1\n X R2 1\n"
                            "RHS\n RHS R1 1 R2 2\nENDATA\n"),
                      1, 1);
  // Infeasibility is a result and not an error: rc stays 0, the row and column counts are filled
  // in, and the status alone tells the caller that there is no solution file to read.
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.nr, 2);
  EXPECT_EQ(r.nc, 1);
  EXPECT_FALSE(fs::exists(sol_));
}

TEST_F(SiftTest, RowsFeasibleAtZeroGoStraightToPhaseTwo) {
  // Every artificial is zero in the first sub-LP (x = 0 is feasible), yet
  // the optimum needs x: min -x, x <= 5.
  const Run r = solve(write("NAME T\nROWS\n N OBJ\n L R1\nCOLUMNS\n X OBJ -1 R1 1\n"
                            "RHS\n RHS R1 5\nENDATA\n"));
  ASSERT_EQ(r.rc, 0);
  ASSERT_TRUE(r.status == 1 || r.status == 2);
  const Sol s = read(0, 0, 1);
  ASSERT_EQ(s.rc, 0);
  // The objective is -x with x at its limit 5. A solve that stopped once the artificials were zero
  // would report 0 instead. Set size and kept count are both 0 here and X still enters, unlike the
  // next test, where set size 1 with nothing kept leaves the unmarked columns out.
  EXPECT_NEAR(s.obj, -5.0, 1e-9);
}

TEST_F(SiftTest, BoundsInAnyOrderAndMandatoryColumns) {
  // BOUNDS lists Z before X; X has a non-zero lower bound and a cost that
  // never prices it in, so only its mandatory mark brings it.
  const std::string text =
      "NAME T\nROWS\n N OBJ\n L R1\nCOLUMNS\n X OBJ 1 R1 1\n Y OBJ -1 R1 1\n Z OBJ -3 R1 1\n"
      "RHS\n RHS R1 10\nBOUNDS\n UP BND Z 2\n LO BND X 1.5\n UP BND X 4\nENDATA\n";
  // With one column kept per set, X sits at its lower bound 1.5, Z at its upper bound 2, and Y
  // takes the remaining 10 - 1.5 - 2 = 6.5, so the objective is 1.5 - 6.5 - 6 = -11. With none
  // kept, Y and Z stay at 0 and the objective is X's cost of 1.5.
  for (int kept : {0, 1}) {
    SCOPED_TRACE(kept);
    fresh_model();
    const Run r = solve(write(text), 1, kept);
    ASSERT_EQ(r.rc, 0);
    const Sol s = read(0, 2, 1);
    ASSERT_EQ(s.rc, 0);
    // X would be 0 if its lower bound were lost, and 0 or 2 if the bounds were matched to columns
    // by their order in the file instead of by name.
    EXPECT_NEAR(s.x[0], 1.5, 1e-9);
    // With nothing kept per set only the mandatory column enters.
    EXPECT_NEAR(s.x[2], kept ? 2.0 : 0.0, 1e-9);
    EXPECT_NEAR(s.obj, kept ? 1.5 - 6.5 - 6.0 : 1.5, 1e-9);
  }
}

TEST_F(SiftTest, RefusedArguments) {
  const std::string path = write(kSmall);
  Run r;
  EXPECT_EQ(ZQsolveFileLP(nullptr, path.c_str(), sol_.c_str(), 0, 0, 0, &r.status, &r.nr, &r.nc,
                          &r.eline),
            ZQERR_ILLEGAL_NULL_POINTER);
  // The refused calls share one model. Each must still give its own error and not
  // ZQERR_MODEL_ALREADY_LOADED, which shows that a refusal does not leave the model marked as
  // loaded.
  EXPECT_EQ(solve(path, -1, 1).rc, ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(solve(path, 2, -1).rc, ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(solve((dir_ / "missing.mps").string()).rc, ZQERR_CANNOT_OPEN_FILE);
  // A file with no nonzero cannot size its column sets by itself.
  EXPECT_EQ(solve(write("NAME T\nROWS\n N OBJ\n L R1\nCOLUMNS\n X OBJ 1\nRHS\nENDATA\n",
                        "empty.mps"))
                .rc,
            ZQERR_ERROR_IN_INPUT);
  fresh_model();
  ASSERT_EQ(solve(path).rc, 0);
  int m = 0;
  // The row count is taken before the second solve and compared after it, so the check needs no
  // assumption about what a sifting solve leaves in the model, just that the refused call changes
  // nothing.
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m);
  EXPECT_EQ(solve(path).rc, ZQERR_MODEL_ALREADY_LOADED);
  int m_after = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m_after);
  EXPECT_EQ(m_after, m);
}

TEST_F(SiftTest, SolutionReaderRefusals) {
  ASSERT_EQ(solve(write(kSmall)).rc, 0);
  // The model has columns 0 and 1, so a last column of 2 is one too many. The two calls after it
  // cover a negative start and a reversed range, and all three give the same code as a damaged
  // file.
  EXPECT_EQ(read(0, 2, 2).rc, ZQERR_CANNOT_READ_BINARY_SOLFILE);   // past the last column
  EXPECT_EQ(read(-1, 0, 2).rc, ZQERR_CANNOT_READ_BINARY_SOLFILE);
  EXPECT_EQ(read(1, 0, 2).rc, ZQERR_CANNOT_READ_BINARY_SOLFILE);
  std::string bytes;
  {
    std::ifstream in(sol_, std::ios::binary);
    // The whole valid file is kept in memory first, because both damaged versions are written over
    // it and are made from this copy.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // 60 of the 76 bytes remain, so the header can be read and the failure comes later, when the
  // values run out. A reader that checked just the header would wrongly succeed.
  std::ofstream(sol_, std::ios::binary) << bytes.substr(0, 60);  // cut inside the primal section
  EXPECT_EQ(read(0, 1, 2).rc, ZQERR_CANNOT_READ_BINARY_SOLFILE);
  std::string other = bytes;
  // The length stays right and just the first byte differs, so the refusal must come from the
  // format check and not from a short read.
  other[0] = 1;  // another format word
  std::ofstream(sol_, std::ios::binary) << other;
  EXPECT_EQ(read(0, 1, 2).rc, ZQERR_CANNOT_READ_BINARY_SOLFILE);
  fs::remove(sol_);
  EXPECT_EQ(read(0, 1, 2).rc, ZQERR_CANNOT_OPEN_FILE);
}

// netlib models the reader accepts, unpacked to a scratch file.
bool gunzip(const std::string &from, const std::string &to) {
  // zlib passes a file that is not compressed through unchanged, so a plain MPS file under the
  // same name also works.
  gzFile in = gzopen(from.c_str(), "rb");
  if (!in) return false;
  std::ofstream out(to, std::ios::binary);
  char buf[65536];
  int got = 0;
  while ((got = gzread(in, buf, sizeof buf)) > 0) out.write(buf, got);
  gzclose(in);
  // got holds the last answer of gzread: 0 at a regular end of the data, negative on a read error.
  // A damaged archive thus returns false even though part of it has already been written to the
  // target.
  return got == 0;
}

TEST_F(SiftTest, NetlibModelsReachTheirOptima) {
  const auto optima = tarvo_test::read_optima_file(tarvo_test::netlib_dir() + "optima.tsv");
  // Missing data fails the test instead of letting it pass with nothing solved.
  if (optima.empty()) GTEST_FAIL() << "no netlib models in " << tarvo_test::netlib_dir();
  int solved = 0;
  for (const char *name : {"afiro", "sc50a", "sc50b", "sc105", "adlittle", "blend", "share2b",
                           "kb2", "scagr7", "stocfor1", "recipe", "israel", "scsd8"}) {
    const std::string mps = (dir_ / (std::string(name) + ".mps")).string();
    // A model that cannot be unpacked is passed over. The count checked at the end makes sure that
    // at least one was really solved.
    if (!gunzip(tarvo_test::netlib_path(name), mps)) continue;
    for (int set_size : {0, 7}) {
      SCOPED_TRACE(std::string(name) + " set size " + std::to_string(set_size));
      fresh_model();
      fs::remove(sol_);
      const Run r = solve(mps, set_size, 3);
      // A file outside the format the reader takes is skipped and not counted as a failure. The
      // test is a range, so it relies on the numeric order of the error codes between these two.
      // It leaves the inner loop because the second set size would meet the same refusal.
      if (r.rc >= ZQERR_MISSING_ROWS_TAG && r.rc <= ZQERR_MULTIPLE_OBJECTIVE_ROWS) break;
      ASSERT_EQ(r.rc, 0);
      // One column is enough since just the objective is compared, but the dual buffer must still
      // have room for each row, hence r.nr.
      const Sol s = read(0, 0, r.nr);
      ASSERT_EQ(s.rc, 0);
      const double opt = optima.at(name);
      // The tolerance is relative for large optima and absolute for small ones: an optimum of -500
      // allows 5e-4, one of 0.2 allows 1e-6.
      EXPECT_NEAR(s.obj, opt, 1e-6 * std::max(1.0, std::fabs(opt)));
      ++solved;
    }
  }
  EXPECT_GT(solved, 0);
}

}  // namespace
