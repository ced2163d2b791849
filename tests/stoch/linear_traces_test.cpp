// Traces of the linear form of an instruction-list stochastic model: a
// coefficient written with the stages of its row and column and a mark when
// they differ from the traced parameter's, its code with numbers by value;
// the parameter lists; the stochastic-variable record whose occurrences all
// point at their parameter; the instruction-core dumps; the comparison
// operator and the settings check that reports from the first differing
// pair on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/store.h"
#include "stoch/diag_dumps.h"
#include "stoch/slp_trace.h"
#include "stoch/src_writer.h"
#include "stoch/stoch_fixture.h"

namespace {

// r1: t x - 1 >= 0 (stage 0), r2: (2 s + 1) y + x - 4 >= 0 (stage 1).
const char kCore[] =
    "BEGINMODEL sp\nVARIABLES\n x 0 0 10 C\n y 0 0 10 C\nOBJECTIVES\n cost MINIMIZE\n  EP_PUSH_VAR x\n"
    "  EP_PUSH_VAR y\n  EP_PLUS\nCONSTRAINTS\n r1 G\n  EP_PUSH_SPAR t\n  EP_PUSH_VAR x\n  EP_MULTIPLY\n"
    "  EP_PUSH_NUM 1\n  EP_MINUS\n r2 G\n  EP_PUSH_NUM 2\n  EP_PUSH_SPAR s\n  EP_MULTIPLY\n  EP_PUSH_NUM 1\n"
    "  EP_PLUS\n  EP_PUSH_VAR y\n  EP_MULTIPLY\n  EP_PUSH_VAR x\n  EP_PLUS\n  EP_PUSH_NUM 4\n  EP_MINUS\nENDMODEL\n";
const char kTime[] = "TIME sp\nPERIODS IMPLICIT\n x r1 T1\n y r2 T2\nSPARS\n t T1 1.0\n s T2 3.0\nENDATA\n";
const char kStoc[] = "NAME sp\nINDEP DISCRETE\n INST s 1.0 T2 0.4\n INST s 3.0 T2 0.6\nENDATA\n";

std::string read_back(FILE *fp) {
  std::fflush(fp);
  std::rewind(fp);
  std::string s;
  for (int c; (c = std::fgetc(fp)) != EOF;) s += static_cast<char>(c);
  return s;
}

class LinearTraces : public stoch_test::StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    const std::string stem = ::testing::TempDir() + "lintr_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto [suffix, text] : {std::pair{".mpi", kCore}, {".tim", kTime}, {".sto", kStoc}}) {
      std::ofstream(stem + suffix) << text;
      paths_.push_back(stem + suffix);
    }
    ASSERT_EQ(ZQreadSMPIFile(model_, paths_[0].c_str(), paths_[1].c_str(), paths_[2].c_str()), 0) << log_;
    ASSERT_EQ(StochLP_setup(model_), 0);
    sp_ = model_->spdata;
    trace_ = std::tmpfile();
    ASSERT_NE(trace_, nullptr);
  }
  void TearDown() override {
    if (sp_) sp_->linearSpDump = nullptr;
    if (trace_) std::fclose(trace_);
    for (const std::string &p : paths_) std::remove(p.c_str());
    StochTest::TearDown();
  }
  const StoLPData &sto() const { return model_->instr->sto; }
  // The coefficient of row `row` in the record's expressions.
  int coefficient_of_row(int row) const {
    for (size_t k = 0; k < sto().exprs.size(); ++k)
      if (sto().exprs[k].row == row && sto().exprs[k].col >= 0) return static_cast<int>(k);
    return -1;
  }
  int param(const char *name) {
    int k = -1;
    EXPECT_EQ(ZQgetStocParIndex(model_, name, &k), 0);
    return k;
  }
  SPData *sp_ = nullptr;
  FILE *trace_ = nullptr;
  std::vector<std::string> paths_;
};

TEST_F(LinearTraces, CoefficientMarkedAgainstTheTracedParameter) {
  const int w0 = coefficient_of_row(0), w1 = coefficient_of_row(1), s = param("s");
  ASSERT_GE(w0, 0);
  ASSERT_GE(w1, 0);
  EXPECT_EQ(ZOV_WriteExprCode(sp_, &sto(), w1), -1);  // no trace file
  sp_->linearSpDump = trace_;
  sp_->linearSpParam = s;
  ZOV_dbgWriteWijList(sp_, w1);
  ZOV_dbgWriteWijList(sp_, w0);
  const std::string out = read_back(trace_);
  char head[64];
  std::snprintf(head, sizeof head, "\t/*%02d: W(01,01) (01,01) { ", w1);
  EXPECT_EQ(out.rfind(head, 0), 0u) << out;
  std::snprintf(head, sizeof head, "}*/\n\t/*%02d: W(00,00) (00,00)- { ", w0);
  EXPECT_NE(out.find(head), std::string::npos) << out;
  // Operators by name, a number by its value, a parameter by its index.
  EXPECT_NE(out.find(" EP_PUSH_NUM      2.000000  EP_PUSH_SPAR "), std::string::npos) << out;
  sp_->linearSpDump = trace_;
  EXPECT_EQ(ZOV_WriteExprCode(sp_, &sto(), w1), 1);
  EXPECT_EQ(ZOV_WriteExprCode(sp_, &sto(), w0), 0);
}

TEST_F(LinearTraces, ParameterListsAndTheVariableRecord) {
  sp_->linearSpDump = trace_;
  std::vector<std::vector<int>> lists(sto().exprs.size());
  const int w1 = coefficient_of_row(1), s = param("s");
  lists[static_cast<size_t>(w1)].push_back(s);
  EXPECT_EQ(ZOV_dbgWriteIstv(sp_, lists), 0);
  std::string out = read_back(trace_);
  char line[80];
  std::snprintf(line, sizeof line, "W(01,01) max(01,01)=01 :  %d (1), \n", s);
  EXPECT_EQ(out.rfind("\n/*\n", 0), 0u);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  FILE *record = std::tmpfile();
  ASSERT_EQ(ZOV_DumpStvsLPData(sp_, &sto(), record), 0);
  out = read_back(record);
  sp_->linearSpDump = nullptr;
  std::fclose(record);
  EXPECT_NE(out.find(") Ok\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(") Not\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nCoefW[0.."), std::string::npos) << out;
}

TEST_F(LinearTraces, InstructionCoreDumps) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ZOV_dumpCoreInstr(&sp_->core, nullptr), 0);
  EXPECT_EQ(ZOV_dumpCoreModelInstr(model_, nullptr), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("code[0] = ", 0), 0u) << out;
  EXPECT_NE(out.find("nums[0] = "), std::string::npos) << out;
  // Standard output stays open after a dump without a path.
  EXPECT_NE(std::fputs("", stdout), EOF);
}

TEST_F(LinearTraces, ComparisonOperator) {
  struct Case {
    int op;
    double a, b;
    int expected;
  } cases[] = {{0, 1, 1 + 1e-16, 1}, {0, 1, 1 + 1e-15, 0}, {1, 2, 1, 1}, {1, 1, 1, 0}, {-1, 1, 2, 1}, {-1, 1, 1, 0}};
  for (const Case &c : cases) EXPECT_EQ(ZOV_dbgCheckOp(c.op, c.a, c.b), c.expected) << c.op << " " << c.a;
}

// Only the seed differs: calls 14 to 45 report, none before.
TEST_F(LinearTraces, SettingsCheckReportsFromTheFirstDifference) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZOV_dbgCheckStocParams(sp_), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  sp_->spPam->stoc_rg_seed += 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZOV_dbgCheckStocParams(sp_), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("\nZOV_dbgCheckStocParams: unequal counts at call 14", 0), 0u) << err;
  EXPECT_NE(err.find("at call 45"), std::string::npos) << err;
  size_t lines = 0;
  for (size_t at = err.find("unequal"); at != std::string::npos; at = err.find("unequal", at + 1)) ++lines;
  EXPECT_EQ(lines, 32u);
}

// The diagnostic build of the linear form: a block event on s becomes a
// block event of a new record on W(1,1) = 2 s + 1, traced into
// "slpbuild.c" under bit 0x10; records it cannot build are refused.
TEST_F(LinearTraces, LinearFormBuildOfBlockEvents) {
  int rc = -1;
  EXPECT_EQ(ZOV_dbgEventsBySLP(nullptr, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  const int s = param("s");
  const int starts[] = {0, 1, 2}, stvs[] = {s, s};
  const double probs[] = {0.4, 0.6}, vals[] = {1, 3};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, probs, starts, nullptr, nullptr, stvs, vals, 0), 0) << log_;
  const std::string dir = ::testing::TempDir() + "lintr_build";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::remove("slpbuild.c");
  sp_->spPam->stoc_debug_mask = 0x10;
  SPData *linear = ZOV_dbgEventsBySLP(sp_, &rc);
  sp_->spPam->stoc_debug_mask = 0;
  std::ifstream in("slpbuild.c");
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove("slpbuild.c");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(rc, 0) << log_;
  ASSERT_EQ(linear->stoc.numEvents, 1);
  const SPBlockDist &b = *linear->stoc.events[0].blockDist;
  ASSERT_EQ(b.nReal, 2);
  EXPECT_DOUBLE_EQ(b.reals[0].values[0], 3.0);
  EXPECT_DOUBLE_EQ(b.reals[1].values[0], 7.0);
  EXPECT_DOUBLE_EQ(b.probs[1], 0.6);
  EXPECT_EQ(linear->sampleNumber, 2);
  EXPECT_NE(trace.find("(ZOV_srcDumpDiscreteBlocks)\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\n/* lblok[1] count:  1 (added 1)*/\n"), std::string::npos) << trace;
  EXPECT_EQ(sp_->linearSpDump, nullptr);
  EXPECT_EQ(sp_->linearSpLists, nullptr);
  ZOV_deleteSPData(&linear);
}

}  // namespace
