// Start points, priorities, their text files, and basis loading with the
// raw basis file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::ModelTest;

// Drives the start-point, priority and basis calls on a small model of four columns and three
// rows, then reads the model's own arrays to see what was really stored. SetUp loads a fresh model
// for each test; tests that look columns or rows up by name call name_all first, since without
// names a start-point file is read by position. Input files are made with file(), which lists them
// in files_ so that TearDown can delete them. Most tests follow a good load with a bad one and
// check which old values survive.
class StartBasis : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    load_small();
  }
  // The fourth name has 13 characters so that the priority writer must widen its name column. A
  // failed ASSERT in here leaves only this helper; the calling test carries on.
  void name_all() {
    char *rows[] = {const_cast<char *>("r0"), const_cast<char *>("r1"), const_cast<char *>("r2")};
    char *cols[] = {const_cast<char *>("x0"), const_cast<char *>("x1"), const_cast<char *>("x2"),
                    const_cast<char *>("LONGNAME12345")};
    ASSERT_EQ(ZQloadNameData(model_, "t", nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr),
              0);
  }
  std::string file(const std::string &name, const std::string &text) {
    std::string p = ::testing::TempDir() + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader opens the path.
    std::ofstream(p) << text;
    files_.push_back(p);
    return p;
  }
  static std::string slurp(const std::string &p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void TearDown() override {
    // The result of remove is ignored, so a listed path that was never created does no harm.
    for (auto &p : files_) std::remove(p.c_str());
    ModelTest::TearDown();
  }
  // Paths to delete after the test. A test that lets the library create a file must add that path
  // itself.
  std::vector<std::string> files_;
};

TEST_F(StartBasis, FullAndPartialPointsRoundTrip) {
  std::vector<double> x{1, 2, 3, 4}, got(4);
  EXPECT_EQ(ZQgetVarStartPoint(model_, got.data()), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQloadVarStartPoint(model_, x.data()), 0);
  ASSERT_EQ(ZQgetVarStartPoint(model_, got.data()), 0);
  EXPECT_EQ(got, x);
  ASSERT_EQ(ZQloadVarStartPoint(model_, nullptr), 0);
  EXPECT_EQ(ZQgetVarStartPoint(model_, got.data()), ZQERR_INFO_NOT_AVAILABLE);

  // The list is deliberately not in column order and comes back as given: gc[0] is 3, and gv[1] is
  // 8, the value of column 1.
  int cols[] = {3, 1};
  double vals[] = {7, 8};
  ASSERT_EQ(ZQloadVarStartPointPartial(model_, 2, cols, vals), 0);
  // Valid columns are 0 to 3, so the first entry is good and the second is one too far. The whole
  // list is refused, not just the bad entry.
  int bad[] = {0, 4};
  EXPECT_EQ(ZQloadVarStartPointPartial(model_, 2, bad, vals), ZQERR_INDEX_OUT_OF_RANGE);
  int n = 0, gc[2];
  double gv[2];
  ASSERT_EQ(ZQgetVarStartPointPartial(model_, &n, gc, gv), 0) << "a refused load keeps the old";
  EXPECT_EQ(n, 2);
  EXPECT_EQ(gc[0], 3);
  EXPECT_EQ(gv[1], 8);
  int iv[] = {5, -2}, giv[2];
  ASSERT_EQ(ZQloadMIPVarStartPointPartial(model_, 2, cols, iv), 0);
  ASSERT_EQ(ZQgetMIPVarStartPointPartial(model_, &n, gc, giv), 0);
  EXPECT_EQ(giv[1], -2);
  // A count of zero withdraws the list, so the next get has nothing to return.
  ASSERT_EQ(ZQloadVarStartPointPartial(model_, 0, nullptr, nullptr), 0);
  EXPECT_EQ(ZQgetVarStartPointPartial(model_, &n, gc, gv), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(StartBasis, PrimalStartPointPicksTheLoaderByModelKind) {
  double x[] = {1.5, 2.5, 3.5, 4.5};
  // A full point needs every column.
  EXPECT_EQ(ZQloadPrimalStartPoint(model_, 3, nullptr, x), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQloadPrimalStartPoint(model_, 5, nullptr, x), ZQERR_ERROR_IN_INPUT);
  ASSERT_EQ(ZQloadPrimalStartPoint(model_, 4, nullptr, x), 0);
  EXPECT_EQ(model_->var_start[3], 4.5);
  // From here on the model has integer columns, and the same call fills the MIP start fields.
  ASSERT_EQ(ZQloadVarType(model_, "CICI"), 0);
  // A short list on a MIP: integer values of the listed columns.
  int cols[] = {2, 0};
  // Only the first two values are used: column 2 is paired with 1.5 and column 0 with 2.5. The
  // short form stores integers, so 2.5 is kept as 2.
  ASSERT_EQ(ZQloadPrimalStartPoint(model_, 2, cols, x), 0);
  EXPECT_EQ(model_->nmip_var_start_part, 2);
  EXPECT_EQ(model_->mip_var_start_part_val[1], 2.0);
  // A full list with columns is scattered into column order.
  int perm[] = {3, 2, 1, 0};
  // Here x[0] = 1.5 goes to column 3, x[2] = 3.5 to column 1 and x[3] = 4.5 to column 0. Unlike
  // the short list, the full point keeps its fractions, and it is stored in var_start as well.
  ASSERT_EQ(ZQloadPrimalStartPoint(model_, 4, perm, x), 0);
  EXPECT_EQ(model_->mip_var_start[0], 4.5);
  EXPECT_EQ(model_->mip_var_start[3], 1.5);
  EXPECT_EQ(model_->var_start[1], 3.5);
  int out[] = {0, 4};
  EXPECT_EQ(ZQloadPrimalStartPoint(model_, 2, out, x), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(StartBasis, StartPointFileByNameWithStatuses) {
  name_all();
  // The columns are listed out of order, so the values can only land correctly through their
  // names. The status is the fourth word of a line; x1 has none and r0 is not listed at all, which
  // is why both show default statuses below.
  const std::string p = file("start.sol",
                             "  * comment\n"
                             "x1 2.5\n"
                             "nosuch 9\n"
                             "x0 1.0 a ZQ_BASTYPE_BAS\n"
                             "x2 0 a ZQ_BASTYPE_ATLO\n"
                             "LONGNAME12345 3 a ZQ_BASTYPE_FNUL\n"
                             "\t!x2 7 a WHAT\n"
                             "r1 0 a ZQ_BASTYPE_ATLO\n");
  // Line 7 names no column: the tab keeps it from being a comment, and the
  // row part begins once every column has a value.
  ASSERT_EQ(ZQreadVarStartPoint(model_, p.c_str()), 0) << log_;
  EXPECT_NE(log_.find("Skipping unknown token nosuch"), std::string::npos);
  EXPECT_EQ(model_->var_start[0], 1.0);
  EXPECT_EQ(model_->var_start[1], 2.5);
  EXPECT_EQ(model_->var_start[3], 3.0);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->sol->cbas[0], 0);
  EXPECT_EQ(model_->sol->cbas[1], ZQ_BASTYPE_ATLO);  // default: at its finite lower bound
  EXPECT_EQ(model_->sol->cbas[3], ZQ_BASTYPE_FNUL);
  EXPECT_EQ(model_->sol->rbas[0], 0);  // default: slack basic
  EXPECT_EQ(model_->sol->rbas[1], ZQ_BASTYPE_ATLO);

  // A missing file changes nothing.
  std::vector<double> before(model_->var_start, model_->var_start + 4);
  // The values were copied, not the pointer, so an array overwritten in place would be noticed
  // too.
  EXPECT_EQ(ZQreadVarStartPoint(model_, "/nonexistent/x.sol"), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(std::vector<double>(model_->var_start, model_->var_start + 4), before);
}

TEST_F(StartBasis, StartPointFileByPositionAndUnknownStatus) {
  // The first four lines go to columns 0 to 3 and the last three to rows 0 to 2; the words a to g
  // are not looked up.
  const std::string p = file("pos.sol",
                             "a 1\nb 2\nc 3\nd 4 z ZQ_BASTYPE_ATLO\n"
                             "e 0\nf 0\ng 0 z\n");
  log_.clear();
  // No names: values by position; line 4 gives column 3 (free) a status at
  // its lower bound, which the bounds refuse.
  EXPECT_EQ(ZQreadVarStartPoint(model_, p.c_str()), ZQERR_BAD_VARIABLE_BASIS_STATUS);
  EXPECT_NE(log_.find("Failed loading the given basis in file."), std::string::npos);
  // The values are stored even though the basis from the same file is refused.
  EXPECT_EQ(model_->var_start[2], 3.0);
  const std::string q = file("unk.sol", "a 1\nb 2\nc 3\nd 4\ne 0 z HUH\n");
  log_.clear();
  // An unknown status word is only logged. The row then ends up at its lower bound, not with the
  // basic slack that a row without a status gets.
  EXPECT_EQ(ZQreadVarStartPoint(model_, q.c_str()), 0);
  EXPECT_NE(log_.find("Unknown row basis status HUH at line 5"), std::string::npos) << log_;
  EXPECT_EQ(model_->sol->rbas[0], ZQ_BASTYPE_ATLO);
}

// A directory or a binary file is not a start-point or priority file: the
// readers answer 2002 or 2003 and change nothing, where they used to read
// nothing and answer 0.
TEST_F(StartBasis, DirectoriesAndBinaryFilesAreRefused) {
  name_all();
  ASSERT_EQ(ZQloadVarPriorities(model_, std::vector<int>{4, 4, 4, 4}.data()), 0);
  const std::string dir = ::testing::TempDir();
  std::string bytes;
  // Runs through all 256 byte values and then 0 to 43 again, so the file holds zero bytes and
  // control characters.
  for (int k = 0; k < 300; ++k) bytes.push_back(static_cast<char>(k % 256));
  const std::string bin = file("garbage.bin", bytes);
  const double *start = model_->var_start;
  EXPECT_EQ(ZQreadVarStartPoint(model_, dir.c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadVarStartPoint(model_, bin.c_str()), ZQERR_BAD_MPS_FILE);
  // Compares the pointer itself, so a reader that put a new array in place before refusing the
  // file would fail here.
  EXPECT_EQ(model_->var_start, start);
  EXPECT_EQ(ZQreadVarPriorities(model_, dir.c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadVarPriorities(model_, bin.c_str()), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(model_->var_priority[0], 4);
  EXPECT_EQ(ZQreadModelParameter(model_, dir.c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadModelParameter(model_, bin.c_str()), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(ZQreadEnvParameter(env_, dir.c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadEnvParameter(env_, bin.c_str()), ZQERR_BAD_MPS_FILE);
}

TEST_F(StartBasis, PrioritiesLoadReadAndWrite) {
  name_all();
  int pr[] = {3, -1, 5, 0};
  ASSERT_EQ(ZQloadVarPriorities(model_, std::vector<int>{1, 1, 1, 1}.data()), 0);
  // This load is not all or nothing. The -1 for column 1 gives the error and that column keeps its
  // old 1, while the other columns take their new values.
  EXPECT_EQ(ZQloadVarPriorities(model_, pr), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->var_priority[0], 3);
  EXPECT_EQ(model_->var_priority[1], 1);
  EXPECT_EQ(model_->var_priority[2], 5);

  const std::string out = ::testing::TempDir() + "prio.pri";
  files_.push_back(out);
  ASSERT_EQ(ZQwriteVarPriorities(model_, out.c_str(), 0), 0);
  const std::string text = slurp(out);
  // Width 5 + 13 = 18 for the long name.
  auto line = [](std::string name, int prio) {
    // Each line is 2 blanks, the name padded to 18, 4 blanks and the number right-aligned in 12.
    // An int prints in at most 11 characters, so the unsigned subtraction below cannot wrap.
    name.resize(18, ' ');
    std::string num = std::to_string(prio);
    return "  " + name + "    " + std::string(12 - num.size(), ' ') + num + "\n";
  };
  EXPECT_EQ(text, line("x0", 3) + line("x1", 1) + line("x2", 5) + line("LONGNAME12345", 0));

  const std::string in = file("in.pri", "x2 7\n  garbage\nLONGNAME12345 0\nx0 2\n");
  // A line without a number is skipped without an error. Column x1 is not in the file and drops
  // from 1 to 0, so a read replaces the whole set and does not merge into it.
  ASSERT_EQ(ZQreadVarPriorities(model_, in.c_str()), 0);
  EXPECT_EQ(model_->var_priority[2], 7);
  EXPECT_EQ(model_->var_priority[0], 2);
  EXPECT_EQ(model_->var_priority[1], 0);
  EXPECT_EQ(ZQreadVarPriorities(model_, "/nonexistent/p.pri"), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(model_->var_priority[2], 7) << "a missing file keeps the priorities";
  const std::string unknown = file("unk.pri", "x1 4\nzz 3\nx2 9\n");
  // Reading fails at zz, but the line before it has already taken effect; there is no return to
  // the earlier priorities.
  EXPECT_EQ(ZQreadVarPriorities(model_, unknown.c_str()), ZQERR_COLUMN_TOKEN_NOT_FOUND);
  EXPECT_EQ(model_->var_priority[1], 4);

  // Without priorities: random forms repeat, a positive mode refuses.
  ASSERT_EQ(ZQloadVarPriorities(model_, nullptr), 0);
  EXPECT_EQ(ZQwriteVarPriorities(model_, out.c_str(), 1), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQwriteVarPriorities(model_, out.c_str(), 0), 0);
  const std::string a = slurp(out);
  ASSERT_EQ(ZQwriteVarPriorities(model_, out.c_str(), 0), 0);
  EXPECT_EQ(slurp(out), a);
  // With four columns, finding each of 1 to 4 at the end of a line means the generated priorities
  // are a permutation. The leading blank keeps 1 from matching the end of 11.
  for (const char *d : {" 1\n", " 2\n", " 3\n", " 4\n"}) EXPECT_NE(a.find(d), std::string::npos);
}

TEST_F(StartBasis, IISPrioritiesOfRowsAndColumnsAreSeparate) {
  int rows[] = {1, 2, 3}, cols[] = {4, 5, 6, 7};
  ASSERT_EQ(ZQloadIISPriorities(model_, rows, cols), 0);
  EXPECT_EQ(model_->iis_row_priority[2], 3);
  EXPECT_EQ(model_->iis_col_priority[3], 7);
  // A null array clears its own side; it does not mean "leave as it is".
  ASSERT_EQ(ZQloadIISPriorities(model_, nullptr, cols), 0);
  EXPECT_EQ(model_->iis_row_priority, nullptr);
  EXPECT_NE(model_->iis_col_priority, nullptr);
  ASSERT_EQ(ZQloadIISPriorities(model_, rows, nullptr), 0);
  EXPECT_NE(model_->iis_row_priority, nullptr);
  EXPECT_EQ(model_->iis_col_priority, nullptr);
}

// Reads the bytes unchanged, as the basis file holds raw ints and not text.
std::string iotext(const std::string &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(StartBasis, BasisIsCheckedBeforeItReplacesTheOldOne) {
  // Bounds: x0 [0,10], x1 [-1,5], x2 [0,inf], x3 free.
  int good_c[] = {0, ZQ_BASTYPE_ATUP, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_FNUL};
  // x0, r0 and r2 are basic, one for each of the three rows. The entries 1 and 2 must survive the
  // round trip below as they are, not merely as "basic".
  int good_r[] = {1, ZQ_BASTYPE_ATLO, 2};
  ASSERT_EQ(ZQloadBasis(model_, good_c, good_r), 0);
  // A known status that does not fit the column's bounds gives the variable code; a number that is
  // no column status, such as -5, gives the column code. In the third case x1 may be at upper,
  // having the bound 5, but x2 has none.
  struct Case {
    std::vector<int> c, r;
    int code;
  } cases[] = {
      {{0, -1, -1, -1}, {1, 2, 3}, ZQERR_BAD_VARIABLE_BASIS_STATUS},  // free at lower
      {{-3, -1, -1, 0}, {1, 2, 3}, ZQERR_BAD_VARIABLE_BASIS_STATUS},  // bounded at zero
      {{0, -2, -2, 0}, {1, 2, 3}, ZQERR_BAD_VARIABLE_BASIS_STATUS},   // no upper bound
      {{0, -5, -1, 0}, {1, 2, 3}, ZQERR_BAD_COLUMN_BASIS_STATUS},
      {{0, -1, -1, 0}, {1, -2, 3}, ZQERR_BAD_ROW_BASIS_STATUS},
      {{0, -1, -1, 0}, {1, 2, -9}, ZQERR_BAD_ROW_BASIS_STATUS},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZQloadBasis(model_, c.c.data(), c.r.data()), c.code);
    EXPECT_EQ(model_->sol->cbas[1], ZQ_BASTYPE_ATUP) << "the old basis stays";
    EXPECT_EQ(model_->sol->rbas[1], ZQ_BASTYPE_ATLO);
    EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  }

  // Format 1 round trip.
  const std::string p = ::testing::TempDir() + "basis.bas";
  files_.push_back(p);
  ASSERT_EQ(ZQwriteBasis(model_, p.c_str(), 1), 0);
  int other_c[] = {-1, -1, -1, -3}, other_r[] = {0, 1, 2};
  // Puts a different basis in place first, so a read that did nothing would fail the comparisons.
  ASSERT_EQ(ZQloadBasis(model_, other_c, other_r), 0);
  ASSERT_EQ(ZQreadBasis(model_, p.c_str(), 1), 0);
  EXPECT_EQ(std::vector<int>(model_->sol->cbas, model_->sol->cbas + 4),
            std::vector<int>(good_c, good_c + 4));
  EXPECT_EQ(std::vector<int>(model_->sol->rbas, model_->sol->rbas + 3),
            std::vector<int>(good_r, good_r + 3));
  EXPECT_EQ(ZQwriteBasis(model_, p.c_str(), 5), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQreadBasis(model_, p.c_str(), 2), ZQERR_PARAMETER_OUT_OF_RANGE);
  // Files of the wrong size are refused as damaged files; a directory
  // cannot be opened.
  const std::string shortf = file("short.bas", "xx");
  EXPECT_EQ(ZQreadBasis(model_, shortf.c_str(), 1), ZQERR_BAD_MPS_FILE);
  // One byte more than a correct file, to show that the size must match exactly and not just be
  // large enough.
  const std::string longf = file("long.bas", iotext(p) + "x");
  EXPECT_EQ(ZQreadBasis(model_, longf.c_str(), 1), ZQERR_BAD_MPS_FILE);
  EXPECT_EQ(ZQreadBasis(model_, ::testing::TempDir().c_str(), 1), ZQERR_CANNOT_OPEN_FILE);
  // A file with more basic entries than rows is no saved basis.
  const int all_basic[7] = {0, 0, 0, 0, 0, 0, 0};
  // Seven ints, for four columns and three rows, is the right size. The file therefore passes the
  // size check and is refused for its seven basic entries against three rows.
  const std::string wide =
      file("wide.bas", std::string(reinterpret_cast<const char *>(all_basic), sizeof all_basic));
  EXPECT_EQ(ZQreadBasis(model_, wide.c_str(), 1), ZQERR_INVALID_BASIS);
  EXPECT_EQ(model_->sol->cbas[1], ZQ_BASTYPE_ATUP) << "the read basis stays";
  EXPECT_EQ(ZQreadBasis(model_, "/nonexistent/b.bas", 1), ZQERR_CANNOT_OPEN_FILE);

  // Withdrawing the basis of a basic optimal solution.
  model_->sol->primal_status = ZQ_STATUS_BASIC_OPTIMAL;
  // A null column array alone withdraws the basis, although row statuses are given. The solution
  // stays optimal but can no longer be called basic, so its status is lowered.
  ASSERT_EQ(ZQloadBasis(model_, nullptr, good_r), 0);
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
}

}  // namespace
