// The solve through an external command-line program, against a stand-in
// script put first on the search path: arguments (one per option, no
// shell), the solution loaded by position, the working files and their
// private directory removed, and the refusals and failures (wrong value
// count, absent or failing program, a program that hangs, the input file).
// The log parsers are checked on the pieces the program prints.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "optimize/external_solve.h"

namespace {

// A file that does not exist gives an empty list, so callers check the size before they index into
// it.
std::vector<std::string> read_lines(const std::string &path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

// The entries "." and ".." are left out, so an empty folder counts 0; a folder that cannot be
// opened counts 0 too.
int count_entries(const std::string &dir) {
  int n = 0;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
  }
  return n;
}

// Every test gets its own folder with a bin part holding the script and a tmp part where the
// solver makes its working files. The script is steered through the FAKE_GRB variables, and a test
// changes the mode or the values between calls.
class ExternalSolveTest : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    // One directory per process: the same test may run in several builds at once.
    base_ = ::testing::TempDir() + "extsolve_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    bin_ = base_ + "/bin", tmp_ = base_ + "/tmp", args_ = base_ + "/args.txt";
    // The parent has to be made first, since mkdir makes one level only.
    mkdir(base_.c_str(), 0700), mkdir(bin_.c_str(), 0700), mkdir(tmp_.c_str(), 0700);
    const std::string fake = bin_ + "/gurobi_cl";
    std::ifstream src(std::string(TARVO_TEST_DATA_DIR) + "/fake_gurobi_cl.sh");
    std::ofstream(fake) << src.rdbuf();
    // A file written through a stream has no execute permission, and without it the search path
    // would pass the script over.
    chmod(fake.c_str(), 0700);
    // The old path is kept as a string because the pointer from getenv need not survive the setenv
    // below; an unset PATH becomes empty text.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder comes first so that it wins over an installed program of the same name,
    // and the old path stays behind it for other commands.
    setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
    // Working files then land in a folder that holds nothing else, so counting its entries shows
    // whether a solve cleaned up.
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("FAKE_GRB_ARGS", args_.c_str(), 1);
    setenv("FAKE_GRB_MODE", "lp", 1);
    // These values are the optimum of the model below, where both rows are tight: 1.6 + 2 * 1.2 =
    // 4 and 3 * 1.6 + 1.2 = 6.
    setenv("FAKE_GRB_VALUES", "1.6 1.2", 1);
    // A value left in the caller's environment would add an argument and shift the positions that
    // the tests check.
    unsetenv("ZQGRB_PARAM_FILE");
    // min -x - y: x + 2y <= 4, 3x + y <= 6, 0 <= x, y <= 10.
    const double c[] = {-1, -1}, b[] = {4, 6}, lb[] = {0, 0}, ub[] = {10, 10}, v[] = {1, 3, 2, 1};
    // The matrix is given by columns: entries 0 and 1 are column x with 1 and 3, entries 2 and 3
    // are column y with 2 and 1.
    const int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0.0, c, b, "LL", 4, beg, nullptr, v, rows, lb, ub), 0);
  }
  // The variables belong to the whole process, so the path is put back for later tests. rmdir
  // removes only empty folders, hence files first, then bin and tmp, and the base last.
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("TMPDIR");
    unsetenv("ZQGRB_PARAM_FILE");
    std::remove(args_.c_str());
    std::remove((bin_ + "/gurobi_cl").c_str());
    std::remove((base_ + "/params with blanks;rm -rf x.prm").c_str());
    rmdir(bin_.c_str()), rmdir(tmp_.c_str()), rmdir(base_.c_str());
    EnvModelTest::TearDown();
  }
  // The script writes the argument file, so its existence tells that the program was started. A
  // test that has already had a run must delete the file before asking again.
  bool program_ran() { return std::ifstream(args_).good(); }
  // The -1 entries lie below the variables' lower bounds and remain if the library writes nothing,
  // so an absent solution is not mistaken for a real one.
  std::vector<double> primal() {
    std::vector<double> x(2, -1);
    ZQgetPrimalSolution(model_, x.data());
    return x;
  }
  std::string base_, bin_, tmp_, args_, old_path_;
};

TEST_F(ExternalSolveTest, ContinuousModelIsSolvedAndItsFilesRemoved) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 0), 0);
  ASSERT_EQ(ZQsolveExternally(model_, 4, 2, 0), 0);
  const std::vector<std::string> args = read_lines(args_);
  ASSERT_GE(args.size(), 6u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(args[0].rfind("ResultFile=" + tmp_ + "/tarvo-grb-", 0), 0u) << args[0];
  EXPECT_EQ(args[1].rfind("OptimalityTol=", 0), 0u);
  EXPECT_EQ(args[2].rfind("FeasibilityTol=", 0), 0u);
  EXPECT_EQ(args[3], "Threads=1");  // 0 threads count as 1; no time or iteration limit
  // The model file follows the thread count directly, which is what shows that no limit was
  // passed.
  EXPECT_NE(args[4].find(".mps"), std::string::npos);
  EXPECT_EQ(args[5], "MODEL_PRESENT");
  EXPECT_EQ(primal(), (std::vector<double>{1.6, 1.2}));
  int status = 0;
  double pobj = 0;
  ZQgetInfo(model_, ZQ_IINFO_MODEL_STATUS, &status);
  ZQgetInfo(model_, ZQ_DINFO_POBJ, &pobj);
  EXPECT_EQ(status, 2);
  // The objective at the loaded point is -1.6 - 1.2 = -2.8.
  EXPECT_DOUBLE_EQ(pobj, -2.8);
  // The model file was named in the arguments but must be gone once the call returns.
  EXPECT_FALSE(std::ifstream(args[4]).good());
  EXPECT_EQ(count_entries(tmp_), 0);  // private directory gone with its files
}

TEST_F(ExternalSolveTest, LimitsAndInputFileBecomeSingleArguments) {
  // The blanks and the semicolon would split the name into several words and a second command if a
  // shell read it; it must arrive as one argument.
  const std::string input = base_ + "/params with blanks;rm -rf x.prm";
  std::ofstream(input) << "Method 1\n";
  setenv("ZQGRB_PARAM_FILE", input.c_str(), 1);
  // The limit reaches the program in whole seconds, cut and not rounded: 30.7 becomes 30.
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 30.7), 0);
  setenv("FAKE_GRB_MODE", "long", 1);
  std::string log;
  // The lambda captures nothing, so it converts to a plain function pointer; the string it appends
  // to comes in through the user pointer.
  ZQsetModelLogfunc(model_, [](ZQmodel *, const char *l, void *d) {
    static_cast<std::string *>(d)->append(l);
    return 0;
  }, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  ASSERT_EQ(ZQsolveExternally(model_, 4, 1, 0), 0);
  const std::vector<std::string> args = read_lines(args_);
  // The input file goes in front and moves the result file from the first place to the second.
  EXPECT_EQ(args[0], "InputFile=" + input);
  EXPECT_EQ(args[1].rfind("ResultFile=", 0), 0u);
  EXPECT_EQ(args[4], "TimeLimit=30");
  // A 300-character line arrives as three pieces, each echoed.
  size_t pieces = 0;
  // The search resumes one character after each hit, so every echoed piece is counted.
  for (size_t p = log.find("GRB: 000"); p != std::string::npos; p = log.find("GRB: 000", p + 1)) ++pieces;
  EXPECT_EQ(pieces, 3u);
  // A name that is not a readable regular file starts nothing.
  std::remove(args_.c_str());
  // A folder exists but is not a regular file. The argument file of the first run was deleted just
  // above, so the check below speaks for this call alone.
  setenv("ZQGRB_PARAM_FILE", base_.c_str(), 1);
  EXPECT_EQ(ZQsolveExternally(model_, 4, 1, 0), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_FALSE(program_ran());
  EXPECT_EQ(count_entries(tmp_), 0);
}

TEST_F(ExternalSolveTest, KindsAndMethodsThatStartNothing) {
  // Kind 4 is the one the other tests solve with. Its row here fails for the method: 3 is refused
  // for a continuous model, whereas the integer model further down is solved with the same number.
  struct Case {
    int kind, method, code;
  } cases[] = {{0, 0, ZQERR_EXTSOLVER_NOT_SUPPORTED},
               {5, 0, ZQERR_EXTSOLVER_NOT_SUPPORTED},
               {6, 0, ZQERR_NOT_SUPPORTED},
               {4, 3, ZQERR_NOT_SUPPORTED}};
  for (const Case &c : cases) {
    EXPECT_EQ(ZQsolveExternally(model_, c.kind, c.method, 0), c.code) << c.kind;
    EXPECT_FALSE(program_ran()) << c.kind;
  }
  EXPECT_EQ(ZQsolveExternally(nullptr, 4, 0, 0), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(count_entries(tmp_), 0);
}

TEST_F(ExternalSolveTest, FailuresAnswer2015AndLeaveNoFiles) {
  // Wrong number of values: nothing loaded.
  setenv("FAKE_GRB_VALUES", "7 8 9", 1);
  EXPECT_EQ(ZQsolveExternally(model_, 4, 0, 0), ZQERR_INTERNAL_ERROR);
  // Three values came back for two variables; the count has to be checked before anything is
  // stored, or the first two would show up here.
  EXPECT_NE(primal(), (std::vector<double>{7, 8}));
  setenv("FAKE_GRB_VALUES", "7", 1);
  EXPECT_EQ(ZQsolveExternally(model_, 4, 0, 0), ZQERR_INTERNAL_ERROR);
  // A program that ends abnormally, and one that is absent.
  setenv("FAKE_GRB_MODE", "fail", 1);
  EXPECT_EQ(ZQsolveExternally(model_, 4, 0, 0), ZQERR_INTERNAL_ERROR);
  // The path now names a folder that does not exist, so no program can be found. The argument file
  // left by the runs above is removed next, otherwise it would look as if one had started.
  setenv("PATH", (base_ + "/nowhere").c_str(), 1);
  std::remove(args_.c_str());
  EXPECT_EQ(ZQsolveExternally(model_, 4, 0, 0), ZQERR_INTERNAL_ERROR);
  EXPECT_FALSE(program_ran());
  EXPECT_EQ(count_entries(tmp_), 0);
  // A silent program: no outcome, nothing loaded, no error.
  setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
  setenv("FAKE_GRB_MODE", "silent", 1);
  // A program that ends normally without reporting an outcome is not treated as a failure.
  EXPECT_EQ(ZQsolveExternally(model_, 4, 0, 0), 0);
  EXPECT_EQ(count_entries(tmp_), 0);
}

// The script does not end by itself in this mode, so the call has to stop it, answer with the time
// limit code and still remove its files.
TEST_F(ExternalSolveTest, HangingProgramIsEndedAtTheTimeLimit) {
  setenv("FAKE_GRB_MODE", "hang", 1);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.5), 0);
  // The steady clock is not moved by changes to the system time, which could spoil the measured
  // span.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ZQsolveExternally(model_, 4, 0, 0), ZQERR_TIME_LIMIT);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The bound is far above the half second asked for, so a loaded machine does not fail the test
  // while a call that waits for the program does.
  EXPECT_LT(secs, 10.0);
  EXPECT_EQ(count_entries(tmp_), 0);
}

TEST_F(ExternalSolveTest, IntegerModelTakesTheMipPath) {
  // One integer column is enough to choose this path; the second stays continuous.
  ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
  setenv("FAKE_GRB_MODE", "mip", 1);
  setenv("FAKE_GRB_VALUES", "2 0", 1);
  ASSERT_EQ(ZQsolveExternally(model_, 4, 3, 0), 0);  // the method plays no part
  const std::vector<std::string> args = read_lines(args_);
  bool gap = false;
  // The gap option is looked for anywhere in the list, so the test does not depend on its
  // position.
  for (auto &a : args) gap = gap || a.rfind("MIPGap=", 0) == 0;
  EXPECT_TRUE(gap);
  int status = 0;
  double obj = 0;
  ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &status);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, 1);
  EXPECT_DOUBLE_EQ(obj, 2.0);
}

// The parsers on single pieces.
class LogParserTest : public tarvo_test::EnvModelTest {
 protected:
  // Nothing is solved here. The parsers write straight into the model's two solution records, so
  // both must be allocated before a piece is parsed.
  void SetUp() override {
    EnvModelTest::SetUp();
    const double c[] = {1}, b[] = {1}, lb[] = {0}, ub[] = {1}, v[] = {1};
    const int beg[] = {0, 1}, rows[] = {0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 1, 1, 0.0, c, b, "L", 1, beg, nullptr, v, rows, lb, ub), 0);
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    ASSERT_EQ(ZQallocateSolution(model_), 0);
  }
};

TEST_F(LogParserTest, NodeRowsAndSummaryLines) {
  // The first two numbers are nodes explored and nodes open, and their sum is the branch count: 5
  // + 2 = 7. The iteration column is an average per node, so 5.2 over 5 nodes gives 26. The second
  // row has no incumbent yet and gets another outcome, and the third starts with a star that must
  // not shift the columns.
  struct Case {
    const char *piece;
    int outcome, branches, active;
    double incumbent, bound, gap, iters;
  } cases[] = {
      {"     5     2 infeasible    3    6.00000    4.00000  33.3%   5.2    0s", 5, 7, 2, 6, 4, 0.333, 26},
      {"     0     1    1.00000    0    2          -    1.00000      -     -    0s", 12, 1, 1, -1e30, 1, 0, 0},
      {"*    3     1               2  -12.50000    1.50000  25.0%   1.0    0s", 5, 4, 1, -12.5, 1.5, 0.25, 3},
  };
  for (const Case &c : cases) {
    // The state is new for each row but the solution record is shared, so a row must overwrite
    // what the last one left: the incumbent 6 of the first row has to become -1e30 in the second.
    grb_run_state st;
    // With sense -1 a missing incumbent is -1e30, the worst value when maximizing. The table flag
    // makes the parser read the piece as a node row.
    st.integer = true, st.sense = -1, st.table = true;
    grb_parse_mip_piece(model_, &st, c.piece);
    ZQmipsol *ms = model_->mipsol;
    EXPECT_EQ(st.outcome, c.outcome) << c.piece;
    EXPECT_EQ(ms->branch_count, c.branches) << c.piece;
    EXPECT_EQ(ms->active_nodes, c.active) << c.piece;
    EXPECT_DOUBLE_EQ(ms->mip_obj, c.incumbent) << c.piece;
    EXPECT_DOUBLE_EQ(ms->mip_bestbound, c.bound) << c.piece;
    // The gap is printed as a percentage and stored as a fraction, and that conversion can differ
    // from the literal in the last bits.
    EXPECT_NEAR(ms->mip_rel_gap, c.gap, 1e-12) << c.piece;
    EXPECT_DOUBLE_EQ(ms->sim_iter, c.iters) << c.piece;
  }
  grb_run_state st;
  // With sense 1 the dash for a missing objective becomes +1e30 instead, while the bound on the
  // same line is still read.
  st.integer = true, st.sense = 1, st.final_mode = true;
  grb_parse_mip_piece(model_, &st, "Best objective -, best bound 4.000000000000e+00, gap -");
  EXPECT_DOUBLE_EQ(model_->mipsol->mip_obj, 1e30);
  EXPECT_DOUBLE_EQ(model_->mipsol->mip_bestbound, 4.0);
}

TEST_F(LogParserTest, SimplexRowsFollowTheMethod) {
  // The same row is read under both methods: its objective is primal under method 1 and dual under
  // method 2. The solution record carries over, so the second pass also shows that the other
  // objective is reset to 0 and does not keep -3.5.
  for (int method : {1, 2}) {
    grb_run_state st;
    st.method = method, st.table = true;
    grb_parse_lp_piece(model_, &st, "      12   -3.5000000e+00   1.000000e-01   2.000000e-01      0s");
    ZQsol *s = model_->sol;
    EXPECT_DOUBLE_EQ(s->pobj, method == 1 ? -3.5 : 0.0);
    EXPECT_DOUBLE_EQ(s->dobj, method == 1 ? 0.0 : -3.5);
    EXPECT_DOUBLE_EQ(s->pinfeas, 0.1);
    EXPECT_DOUBLE_EQ(s->dinfeas, 0.2);
    EXPECT_DOUBLE_EQ(s->sim_iter, 12);
  }
  grb_run_state st;
  // The state is left at its defaults, so this message is recognized outside the table and
  // whatever the method.
  grb_parse_lp_piece(model_, &st, "Infeasible model");
  EXPECT_EQ(st.model_status, 3);
  EXPECT_EQ(st.dual_status, 4);
}

}  // namespace
