// Solution reports and plain solution files of a model with a solution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/solution_files.h"
#include "io_test_util.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

using iotest::ScratchDir;

// Substring check, so a test can pin single report lines without fixing the whole text.
bool contains(const std::string &text, const std::string &piece) {
  return text.find(piece) != std::string::npos;
}

// A line of the variable or constraint section: two blanks, the name in
// `w` columns, then the value fields.
std::string row_line(const std::string &name, int w, double a, double b,
                     const char *basis = nullptr) {
  // The width is passed through the '*' of the format. With a null basis the third field is left
  // out altogether, as in reports without a basis column.
  char buf[256];
  if (basis)
    std::snprintf(buf, sizeof buf, "  %-*s %22.9f   %22.9f   %22s\n", w, name.c_str(), a, b, basis);
  else
    std::snprintf(buf, sizeof buf, "  %-*s %22.9f   %22.9f\n", w, name.c_str(), a, b);
  return buf;
}

// Builds a small named LP and fills its solution block by hand, so most tests depend on the writer
// alone and not on a solver run.
class SolutionFiles : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &err);
    ASSERT_NE(model_, nullptr);
    // min x + 2y  s.t.  x + y >= 1 (row "cap"), x <= 4
    const double cost[] = {1, 2}, rhs[] = {1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {4, 1e30};
    // Column-wise matrix: column j owns the entries beg[j] to beg[j + 1] - 1, here one entry each,
    // both in row 0.
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 2, 1, 0, cost, rhs, "G", 2, beg, nullptr, val, rows, lb, ub),
              0);
    // The loader takes non-const char pointers, hence the casts. The names are string literals and
    // must not be written to.
    char *rn[] = {const_cast<char *>("cap")};
    char *cn[] = {const_cast<char *>("x"), const_cast<char *>("a_much_longer_name")};
    ASSERT_EQ(ZQloadNameData(model_, "toy", nullptr, nullptr, nullptr, nullptr, rn, cn, nullptr),
              0);
    // The arrays of the block must exist before the values below are stored in them.
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    ZQsol *s = model_->sol;
    s->model_status = ZQ_STATUS_BASIC_OPTIMAL;
    s->basic_status = 0;
    s->pobj = 1.0;
    s->sim_iter = 3;
    s->x[0] = 1.0;
    s->x[1] = 0.0;
    // Consistent with the row's dual value 1: the second cost 2 minus 1 * 1 leaves 1, while x has
    // 1 - 1 * 1 = 0.
    s->dj[1] = 1.0;
    s->slack[0] = 0.0;
    s->y[0] = 1.0;
    // Basis codes as the report shows them: 0 prints as BAS, -1 as ATLO and the row's -3 as FNUL.
    s->cbas[0] = 0;
    s->cbas[1] = -1;
    s->rbas[0] = -3;
  }
  void TearDown() override {
    // The model goes first, as it was created inside the environment.
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  ScratchDir dir_;
};

TEST_F(SolutionFiles, ContinuousReportWithBasis) {
  const std::string p = dir_.path("lp.sol");
  ASSERT_EQ(ZQwriteSolution(model_, p.c_str()), 0);
  const std::string t = iotest::read_file(p);
  // rfind with position 0 can match at the start of the text alone, so this is a prefix test.
  EXPECT_EQ(t.rfind("* -----------------------------------------------------------------\n*        "
                    "            SOLUTION REPORT",
                    0),
            0u);
  EXPECT_TRUE(contains(t, "* PROBLEM NAME     toy\n* \n"));
  EXPECT_TRUE(contains(t, "*   LP GLOBAL OPTIMUM FOUND\n* \n"));
  EXPECT_TRUE(contains(t, "*   ITERATIONS BY SIMPLEX METHOD =           3\n"));
  EXPECT_TRUE(contains(t, "*    1)                 1.000000000\n* \n")) << t;
  // Name width: the longest name (18) plus 5.
  char head[256];
  std::snprintf(head, sizeof head, "* %-23s %22s   %22s  %22s\n\n", "VARIABLES", "VALUE",
                "REDUCED COST", "BASIS STATUS");
  EXPECT_TRUE(contains(t, head));
  // The blank after BAS pads the label to the 15 characters of ZQ_BASTYPE_ATLO, which keeps the
  // right-aligned column even.
  EXPECT_TRUE(contains(t, row_line("x", 23, 1, 0, "ZQ_BASTYPE_BAS ")));
  EXPECT_TRUE(contains(t, row_line("a_much_longer_name", 23, 0, 1, "ZQ_BASTYPE_ATLO")));
  EXPECT_TRUE(contains(t, row_line("cap", 23, 0, 1, "ZQ_BASTYPE_FNUL")));
  EXPECT_TRUE(t.ends_with("\n* END OF REPORT\n"));

  // The interior-point kind has no basis column and its own label.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IPMSOL, 1), 0);
  const std::string q = dir_.path("ipm.sol");
  // Kind 2 asks for the interior-point solution, after the parameter above has been switched on.
  ASSERT_EQ(ZQwriteSolutionOfType(model_, q.c_str(), 2), 0);
  const std::string u = iotest::read_file(q);
  EXPECT_TRUE(contains(u, "*   LP_IPM GLOBAL OPTIMUM FOUND"));
  EXPECT_FALSE(contains(u, "BASIS STATUS"));
}

TEST_F(SolutionFiles, LargeValuesUseExponentForm) {
  model_->sol->x[0] = 1e11;
  // Just below 1e11, so it keeps nine decimals, while exactly 1e11 in x[0] already takes the
  // exponent form. The objective -2e12 shows that the size counts and not the sign.
  model_->sol->x[1] = 99999999999.5;
  model_->sol->pobj = -2e12;
  const std::string p = dir_.path("big.sol");
  ASSERT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 0), 0);
  const std::string t = iotest::read_file(p);
  EXPECT_TRUE(contains(t, "  1.00000000000000e+11")) << t;
  EXPECT_TRUE(contains(t, "99999999999.500000000"));
  EXPECT_TRUE(contains(t, "*    1)       -2.00000000000000e+12\n"));
}

TEST_F(SolutionFiles, StatusesWithoutASolutionEndTheReport) {
  model_->sol->model_status = 6;  // infeasible or unbounded
  const std::string p = dir_.path("bad.sol");
  // The call reports the error but still leaves a complete file, with the title, a line naming the
  // error and the closing line.
  EXPECT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 0), 2321);
  const std::string t = iotest::read_file(p);
  EXPECT_TRUE(contains(t, "SOLUTION REPORT"));
  EXPECT_TRUE(contains(t, "*  Error 2321 occurred while writing solution report.\n"));
  EXPECT_TRUE(t.ends_with("\n* END OF REPORT\n"));

  // Status 5 prints the counters without a headline.
  model_->sol->model_status = 5;
  ASSERT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 0), 0);
  const std::string f = iotest::read_file(p);
  EXPECT_FALSE(contains(f, "OPTIMUM FOUND"));
  EXPECT_TRUE(contains(f, "ITERATIONS BY SIMPLEX METHOD"));

  EXPECT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 1), ZQERR_INFO_NOT_AVAILABLE);  // no MIP block
  EXPECT_EQ(ZQwriteSolutionOfType(model_, dir_.path("seven.sol").c_str(), 7),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  // The kind is checked before the file is opened, so a bad kind leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.path("seven.sol")));
  EXPECT_EQ(ZQwriteSolutionOfType(nullptr, p.c_str(), 0), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOL_REPORT_STYLE, 1), 0);
  EXPECT_EQ(ZQwriteSolution(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(SolutionFiles, PlainSolutionFile) {
  // Style 1 makes ZQwriteSolution produce the plain file in place of the report.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOL_REPORT_STYLE, 1), 0);
  model_->sol->x[0] = 4.0;   // at the upper bound
  model_->sol->x[1] = 1e-9;  // at the lower bound within the tolerance
  const std::string p = dir_.path("plain.sol");
  ASSERT_EQ(ZQwriteSolution(model_, p.c_str()), 0);
  const std::string t = iotest::read_file(p);
  // The objective stays at 1 although x is now 4: the writer prints the stored pobj and does not
  // recompute it. The second name is cut to 12 characters, and 1e-9 still counts as being at the
  // lower bound 0 (LL).
  EXPECT_EQ(t,
            "SOLUTION LP (OPTIMAL)\n"
            "PROBLEM NAME        toy\n"
            "OBJECTIVE VALUE     1.0000000000e+00\n"
            "\n\nNUMBER  ......COLUMNS...... AT ...ACTIVITY...\n"
            "     1  x                   UL   4.0000000000e+00\n"
            "     2  a_much_longe        LL   1.0000000000e-09\n");
  // With the status back at loaded, kind 3 has no solution to print. Kind 4 needs a MIP block,
  // which this test never allocates.
  model_->sol->model_status = ZQ_STATUS_LOADED;
  EXPECT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 3), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 4), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(SolutionFiles, MipReportAndPlainFile) {
  // One letter per column: x is integer, the second variable continuous.
  const char types[] = "IC";
  ASSERT_EQ(ZQloadVarType(model_, types), 0);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ZQmipsol *s = model_->mipsol;
  s->MIPstatus = 1;
  s->mip_obj = 1.0;
  model_->mip->rs_mip_final_flag = 1;  // the block holds the final solution
  s->mip_x[0] = 1.0;
  s->branch_count = 2;
  // Slot 5 is printed as the Gomory count. It is the one cut counter set here, so the total must
  // also be 4.
  s->cut_counts[5] = 4;
  const std::string p = dir_.path("mip.sol");
  ASSERT_EQ(ZQwriteSolution(model_, p.c_str()), 0);
  const std::string t = iotest::read_file(p);
  EXPECT_TRUE(contains(t, "*  PROBLEM NAME     toy\n"));
  EXPECT_TRUE(contains(t, "*   MILP GLOBAL OPTIMUM FOUND\n"));
  EXPECT_TRUE(contains(t, "*   TOTAL BRANCHES CREATED          =           2\n"));
  EXPECT_TRUE(contains(t, "*   NUMBER OF GOMORY CUTS           =           4\n"));
  EXPECT_TRUE(contains(t, "*   TOTAL NUMBER OF CUTS GENERATED  =           4\n"));
  EXPECT_TRUE(contains(t, "*    1)                 1.000000000\n* \n")) << t;
  EXPECT_TRUE(contains(t, row_line("x", 23, 1, 0))) << t;
  EXPECT_TRUE(contains(t, "SLACK OR SURPLUS"));

  // Infeasible: no counters.
  s->MIPstatus = 3;
  ASSERT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 1), 0);
  const std::string inf = iotest::read_file(p);
  EXPECT_TRUE(contains(inf, "*   MILP SOLUTION INFEASIBLE\n"));
  EXPECT_FALSE(contains(inf, "TOTAL BRANCHES"));

  s->MIPstatus = 1;
  ASSERT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 4), 0);
  const std::string plain = iotest::read_file(p);
  // x = 1 lies strictly between its bounds 0 and 4, and the integer column is nevertheless marked
  // EQ.
  EXPECT_TRUE(contains(plain, "     1  x                   EQ   1.0000000000e+00\n")) << plain;
}

TEST_F(SolutionFiles, DefaultNamesWhenTheModelHasNone) {
  model_free_names(model_);
  const std::string p = dir_.path("noname.sol");
  ASSERT_EQ(ZQwriteSolutionOfType(model_, p.c_str(), 0), 0);
  const std::string t = iotest::read_file(p);
  // Default names are a letter and a zero-based number of seven digits, so the second column is
  // C0000001. They have 8 characters, and with the usual 5 added the name column is 13 wide.
  EXPECT_TRUE(contains(t, row_line("C0000001", 13, 0, 1, "ZQ_BASTYPE_ATLO"))) << t;
  EXPECT_TRUE(contains(t, row_line("R0000000", 13, 0, 1, "ZQ_BASTYPE_FNUL")));
  // Without a problem name the line ends right after the label, with no trailing blanks.
  EXPECT_TRUE(contains(t, "* PROBLEM NAME\n* \n"));
}

// Style 2 adds the sensitivity ranges of a solved LP; a MIP report never
// has them.
TEST_F(SolutionFiles, RangeSectionsOfASolvedLp) {
  int status = 0;
  // A real solve is run here, unlike in the other tests, so the ranges are checked against an
  // actual optimal basis.
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOL_REPORT_STYLE, 2), 0);
  const std::string p = dir_.path("ranges.sol");
  ASSERT_EQ(ZQwriteSolution(model_, p.c_str()), 0);
  const std::string t = iotest::read_file(p);
  char line[256];
  // x (cost 1) stays optimal for costs in [0, 2]; y (cost 2) down to 1.
  std::snprintf(line, sizeof line, "* %-23s %22g   %22g   %22g\n", "x", 1.0, 1.0, 1.0);
  EXPECT_TRUE(contains(t, "\n*\n* OBJECTIVE COEFFICIENT RANGES (")) << t;
  // The fields are the value, the decrease and the increase: 1 - 1 = 0 and 1 + 1 = 2. Above 2 the
  // second variable would be the cheaper way to meet the row.
  EXPECT_TRUE(contains(t, line)) << t;
  std::snprintf(line, sizeof line, "* %-23s %22s   %22s   %22s\n*\n", "CONSTRAINTS", "RHS",
                "DECREASE", "INCREASE");
  EXPECT_TRUE(contains(t, "\n*\n* RIGHTHAND SIDE RANGES (")) << t;
  EXPECT_TRUE(contains(t, line)) << t;
  // The row's right-hand side 1 may fall to 0 and rise to 4 (x's bound).
  std::snprintf(line, sizeof line, "* %-23s %22g   %22g   %22g\n", "cap", 1.0, 1.0, 3.0);
  // Fields 1, 1 and 3 stand for the interval from 1 - 1 = 0 to 1 + 3 = 4.
  EXPECT_TRUE(contains(t, line)) << t;
  EXPECT_TRUE(t.ends_with("\n* END OF REPORT\n"));

  // Style 0 has no ranges.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOL_REPORT_STYLE, 0), 0);
  ASSERT_EQ(ZQwriteSolution(model_, p.c_str()), 0);
  EXPECT_FALSE(contains(iotest::read_file(p), "RANGES"));
}

// The MIP body prints the MIP dual values only when asked for; otherwise
// zeros.
TEST_F(SolutionFiles, MipDualValuesFollowTheirParameter) {
  ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ZQmipsol *s = model_->mipsol;
  s->MIPstatus = 1;
  model_->mip->rs_mip_final_flag = 1;
  s->mip_x[0] = 1.0;
  // The MIP dual values as the MIP solve leaves them in the block.
  s->mip_dj = static_cast<double *>(std::calloc(2, sizeof(double)));
  // calloc leaves the entries not set below at zero, so mip_dj[0] stays 0.
  s->mip_y = static_cast<double *>(std::calloc(1, sizeof(double)));
  s->mip_cbas = static_cast<int *>(std::calloc(2, sizeof(int)));
  s->mip_rbas = static_cast<int *>(std::calloc(1, sizeof(int)));
  s->mip_dj[1] = 2.5;
  s->mip_y[0] = 0.75;
  // Style 2 would add ranges to an LP report; it is set so that their absence at the end of the
  // loop means something.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOL_REPORT_STYLE, 2), 0);
  const std::string p = dir_.path("mipduals.sol");
  for (int want : {0, 1}) {
    SCOPED_TRACE(want);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_DUAL_SOLUTION, want), 0);
    ASSERT_EQ(ZQwriteSolution(model_, p.c_str()), 0);
    const std::string t = iotest::read_file(p);
    // The block holds 2.5 in both rounds. With the parameter at 0 the report must print 0 for it,
    // and with 1 the stored value.
    EXPECT_TRUE(contains(t, row_line("a_much_longer_name", 23, 0, want ? 2.5 : 0.0))) << t;
    EXPECT_FALSE(contains(t, "RANGES"));
  }
}

}  // namespace
