// Source dumps of block and discrete events: realization markers close each
// realization's rows, columns and values; under bit 0x10 an instruction
// core's events carry the traces of the coefficients their parameters
// define (inside comments, so the dump still compiles) and put their values
// into the expression model of the linear form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/store.h"
#include "stoch/linear_sp.h"
#include "stoch/stoc_dumps.h"
#include "stoch/stoch_fixture.h"

namespace {

// A file that can't be opened yields an empty string, so a dump that was never written shows up as
// a failed text check in the caller.
std::string slurp(const std::string &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count separately: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// r2: (2 s + 1) y + x - 4 >= 0 in stage 1.
const char kCore[] =
    "BEGINMODEL sp\nVARIABLES\n x 0 0 10 C\n y 0 0 10 C\nOBJECTIVES\n cost MINIMIZE\n  EP_PUSH_VAR x\n"
    "  EP_PUSH_VAR y\n  EP_PLUS\nCONSTRAINTS\n r1 G\n  EP_PUSH_VAR x\n  EP_PUSH_NUM 1\n  EP_MINUS\n r2 G\n"
    "  EP_PUSH_NUM 2\n  EP_PUSH_SPAR s\n  EP_MULTIPLY\n  EP_PUSH_NUM 1\n  EP_PLUS\n  EP_PUSH_VAR y\n  EP_MULTIPLY\n"
    "  EP_PUSH_VAR x\n  EP_PLUS\n  EP_PUSH_NUM 4\n  EP_MINUS\nENDMODEL\n";
// Row r2, column y and parameter s sit in the second period, which is stage 1 counting from 0; s
// has the core value 3.0.
const char kTime[] = "TIME sp\nPERIODS IMPLICIT\n x r1 T1\n y r2 T2\nSPARS\n s T2 3.0\nENDATA\n";
const char kStoc[] = "NAME sp\nINDEP DISCRETE\n INST s 1.0 T2 0.4\n INST s 3.0 T2 0.6\nENDATA\n";

// Every test runs inside a scratch directory of its own, because the dumps and input files use
// bare relative names such as addstoc.c and would otherwise mix between tests.
class StocDumpTraces : public stoch_test::StochTest {
 protected:
  void SetUp() override {
    StochTest::SetUp();
    dir_ = ::testing::TempDir() + "sdtr_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
    // The starting directory has to be saved before the chdir below, since TearDown returns to it.
    ASSERT_NE(getcwd(here_, sizeof here_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  // Leaves the scratch directory before removing it, then lets the base fixture clean up last, the
  // reverse of SetUp.
  void TearDown() override {
    EXPECT_EQ(chdir(here_), 0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
    StochTest::TearDown();
  }
  // Wraps the dump in a C function with pModel in scope, as its statements expect, and returns the
  // compiler's status, 0 when accepted. Only syntax and types are checked, so nothing is linked or
  // run. The dump must be in the current directory, next to host.c.
  int compiles(const char *dump) {
    std::ofstream("host.c") << "#include <stdio.h>\n#include <stdlib.h>\n#include \"tarvo.h\"\n"
                               "void load(ZQmodel *pModel) {\n#include \""
                            << dump << "\"\n}\n";
    const std::string include = std::string(TARVO_TEST_DATA_DIR) + "/../../include";
    return std::system(("cc -std=c99 -fsyntax-only -I'" + include + "' host.c 2>&1").c_str());
  }
  // The expression model of the linear form: one 'E' row per coefficient
  // with the coefficient's code (parameter pushes as pushes of number 0),
  // over the instruction model's numbers, and one column.
  ZQmodel *expression_model() {
    const Instruction &st = *model_->instr;
    std::vector<int> code, beg, len;
    for (const StoExpr &e : st.sto.exprs) {
      beg.push_back(static_cast<int>(code.size()));
      for (size_t k = 0; k < e.code.size(); ++k) {
        // The bound on k + 1 makes sure an operand follows the opcode before it is replaced.
        const bool spar = k + 1 < e.code.size() && e.code[k] == EP_PUSH_SPAR;
        code.push_back(spar ? EP_PUSH_NUM : e.code[k]);
        // Two ints are replaced by two ints, so a row keeps its length: a push of parameter 5
        // becomes a push of number 0, and the extra step of k skips the old parameter index.
        if (spar) code.push_back(0), ++k;
      }
      len.push_back(static_cast<int>(code.size()) - beg.back());
    }
    // The objective shares the code list and goes after the last row, so its start is the length
    // before the two ints of "push variable 0" are appended.
    const int objbeg = static_cast<int>(code.size()), rows = static_cast<int>(beg.size());
    code.push_back(EP_PUSH_VAR), code.push_back(0);
    // Only the first count entries are in use. Keeping them in the same order leaves the number
    // indices inside the copied row code valid.
    std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
    const std::string types(static_cast<size_t>(rows), 'E');
    const int sense[] = {ZQ_MIN}, vars[] = {0}, objlen[] = {2};
    const double x0[] = {0}, lb[] = {-1}, ub[] = {1};
    int rc = 0;
    ZQmodel *expr = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(expr, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
    if (ZQloadInstruct(expr, rows, 1, 1, static_cast<int>(nums.size()), sense, types.c_str(), "C", code.data(),
                       static_cast<int>(code.size()), vars, nums.data(), x0, &objbeg, objlen, beg.data(), len.data(),
                       lb, ub))
      ZQdeleteModel(&expr);
    return expr;
  }
  std::string dir_;
  char here_[4096];
};

// Two realizations of three elements each, added to a matrix core.
TEST_F(StocDumpTraces, RealizationMarkersCloseEachGroup) {
  ASSERT_EQ(load(stoch_test::two_stage_lp()), 0);
  // The mask must be set before the blocks are added, because the add call is what writes
  // addstoc.c.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x4), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0) << log_;
  // Realization k owns entries starts[k] up to starts[k + 1] - 1, so 0 to 2 and 3 to 5. Both
  // change the same three positions with different values.
  const int starts[] = {0, 3, 6}, rows[] = {1, 2, -1, 1, 2, -1}, cols[] = {-5, -5, 2, -5, -5, 2};
  const double probs[] = {0.5, 0.5}, vals[] = {3, 5, 1, 4, 6, 2};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, probs, starts, rows, cols, nullptr, vals, 0), 0) << log_;
  const std::string text = slurp("addstoc.c");
  // The -1 within each group is the third element's row index from the input; the -1 on its own
  // line after the markers ends the array.
  EXPECT_NE(text.find("  int      paiRows[]   = \n  {\n        1,     2,    -1,// realz 0\n        1,     2,    -1,// realz 1\n"
                      "     -1\n  };\n"),
            std::string::npos)
      << text;
  // One marker is expected in each of the rows, columns and values arrays. The newline and spaces
  // in the pattern require the marker to end its line with more array text below.
  EXPECT_EQ(count(text, "// realz 0\n   "), 3u) << text;
  EXPECT_EQ(count(text, "// realz 1\n   "), 3u) << text;
  EXPECT_NE(text.find("  int      pakStart[]   = \n  {\n        0,     3,     6, -1\n  };\n"), std::string::npos) << text;
  EXPECT_EQ(compiles("addstoc.c"), 0) << text;
}

// Bit 0x10 with an instruction core: each outcome traces the coefficient
// W(1,1) that s defines; with an expression model the outcomes join its
// numbers.
TEST_F(StocDumpTraces, CoefficientTracesOfAnInstructionCore) {
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // reader opens them.
  for (auto [name, text] : {std::pair{"sp.mpi", kCore}, {"sp.tim", kTime}, {"sp.sto", kStoc}})
    std::ofstream(name) << text;
  // No stochastic file is passed; the outcomes of s are added through the API below, after the
  // mask and expression model are in place.
  ASSERT_EQ(ZQreadSMPIFile(model_, "sp.mpi", "sp.tim", nullptr), 0) << log_;
  ASSERT_EQ(StochLP_setup(model_), 0);
  ASSERT_FALSE(model_->instr->sto.exprs.empty());
  ZQmodel *expr = expression_model();
  ASSERT_NE(expr, nullptr);
  model_->spdata->exprModel = expr;
  // Taken before the outcomes are added, so the check below can measure growth instead of relying
  // on an absolute count.
  const int before = expr->instr->nums.count;
  // 0x14 combines 0x4, the event dump, with 0x10, the coefficient traces.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x14), 0);
  ASSERT_EQ(ZOV_dumpSrc(model_->spdata), 0);
  const double probs[] = {0.4, 0.6}, values[] = {1, 3};
  int s = -1;
  ASSERT_EQ(ZQgetStocParIndex(model_, "s", &s), 0);
  ASSERT_EQ(ZQaddDiscreteIndep(model_, s, -8, s, 2, probs, values, 0), 0) << log_;
  const std::string text = slurp("addstoc.c");
  // One trace per outcome. The coefficient of y in r2 is 2 s + 1, so s = 1 gives 3 and s = 3 gives
  // 7; r2 and y both have index 1.
  EXPECT_EQ(count(text, ": W(01,01) (01,01) { "), 2u) << text;
  // Each of the two outcomes adds one number to the expression model.
  EXPECT_EQ(expr->instr->nums.count, before + 2);
  EXPECT_EQ(model_->spdata->linearSpDump, nullptr);
  EXPECT_EQ(compiles("addstoc.c"), 0) << text;
}

// A scenario from per-stage element lists: by parameter for an instruction
// core, refused for a matrix core.
TEST_F(StocDumpTraces, ScenarioFromStageLists) {
  for (auto [name, text] : {std::pair{"sp.mpi", kCore}, {"sp.tim", kTime}}) std::ofstream(name) << text;
  ASSERT_EQ(ZQreadSMPIFile(model_, "sp.mpi", "sp.tim", nullptr), 0) << log_;
  // One list per stage. Stage 0 stays empty, and stage 1 sets parameter 0 to 2.5; n has to agree
  // with the lengths of pos and values.
  std::vector<SPBlockRealization> lists(2);
  lists[1].pos = {0}, lists[1].values = {2.5}, lists[1].n = 1;
  FILE *fp = std::tmpfile();
  ASSERT_EQ(ZOV_srcDumpScenarioRealz(&model_->spdata->core, fp, 3, -1, 1, 0.25, lists.data()), 0);
  std::fflush(fp);
  // The stream was just written, and C requires a flush or reposition before reading from it.
  std::rewind(fp);
  std::string text;
  // c is an int so that EOF stays distinct from every character value.
  for (int c; (c = std::fgetc(fp)) != EOF;) text += static_cast<char>(c);
  std::fclose(fp);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(text.rfind("\n\n{ // begin-scenario\n  int      errorcode   = 0;\n  int      jScenario   = 3;\n", 0), 0u) << text;
  // For an instruction core the element is named by its parameter index in paiStvs, so the row
  // array is dumped as NULL.
  EXPECT_NE(text.find("  int      nElems      = 1;\n  int      *paiRows   = NULL;  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  int      paiStvs[]   = \n  {\n    0,   -1\n  };\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  double  padVals[]   = \n  {\n           2.5,   -1\n  };\n"), std::string::npos) << text;

  int err = 0;
  ZQmodel *plain = ZQcreateModel(env_, &err);
  // The load and staged helpers take no model argument, so the matrix model takes the place of
  // model_ here; the second swap restores the original for TearDown and leaves the matrix model in
  // plain to be deleted.
  std::swap(plain, model_);
  ASSERT_EQ(load(stoch_test::two_stage_lp()), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  ::testing::internal::CaptureStdout();
  // The result and the captured text are kept in locals and checked once the models are swapped
  // back.
  const int rc = ZOV_srcDumpScenarioRealz(&model_->spdata->core, nullptr, 0, -1, 1, 1.0, lists.data());
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::swap(plain, model_);
  ZQdeleteModel(&plain);
  EXPECT_EQ(rc, ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(out, "\n// Turn on DEBUG_SAVE_ROWCOL.\n");
}

// The arguments of an instruction-list load, one entry a line.
TEST_F(StocDumpTraces, LoadArgumentsPrint) {
  // Entries 0-1 are the objective x; entries 2-6 are the constraint, x minus number 0, which is x
  // - 4 of type L. The start and length arrays below must match: 2 + 5 = 7, the full code length.
  const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_MINUS};
  const int sense[] = {1}, objbeg[] = {0}, objlen[] = {2}, conbeg[] = {2}, conlen[] = {5};
  const double nums[] = {4}, lb[] = {0}, ub[] = {10};
  IListLoadData d;
  d.nCons = 1, d.nObjs = 1, d.nVars = 1, d.nNumbers = 1;
  d.objSense = sense, d.conTypes = "L", d.code = code, d.codeLen = 7, d.numbers = nums;
  d.objBeg = objbeg, d.objLen = objlen, d.conBeg = conbeg, d.conLen = conlen, d.lower = lb, d.upper = ub;
  ZOV_debugPrintIList(d, "load.txt");
  const std::string text = slurp("load.txt");
  EXPECT_EQ(text.rfind("\n       idx,     NumVal, numVals:1\n         0,          4, ", 0), 0u) << text;
  // No column type is set in d, and the variable's row is still expected to print C.
  EXPECT_NE(text.find("\n0000000000,          0,         10,          C"), std::string::npos) << text;
  // The constraint's row shows start 2, length 5 and type L, then its code, where the first entry
  // is labelled with its position in the whole list, 2, and not with 0.
  EXPECT_NE(text.find("\n0000000000,          2,          5,          L\n\t          :2         ,       1063, "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n       idx,     pnCode, pnCode:7"), std::string::npos) << text;
}

}  // namespace
