// Instruction-list (MPI) files: a hand-written nonlinear file read, written
// and read again to the same lists; netlib models through the writer and
// the reader to the same optimum; the reader's refusals with the failing
// line; name matching; numbers sharing entries; long lines read whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "instruct/instruct.h"
#include "io/io_test_util.h"
#include "tarvo.h"

namespace {

using tarvo_test::EnvModelTest;

// Two objectives, strings, vector pushes, a property tag, an indicator and
// a semicontinuous variable; a comment and a blank line between the parts.
const char *const kNonlinear = R"(BEGINMODEL   demo
NUMOBJS 2
NUMVARS 3
! a comment line

VARIABLES
  x    0   1   10   C
  Y    -5  2   5    I
  z    0   0   1    B
OBJECTIVES
  cost   MINIMIZE  CONVEX
    EP_PUSH_VAR  x
    EP_PUSH_VAR  x
    EP_MULTIPLY
    EP_PUSH_NUM  2.5
    EP_PUSH_VAR  y
    EP_MULTIPLY
    EP_PLUS
  second   MAXIMIZE  LINEAR  4  0.25  0.5  2
    EP_PUSH_VAR  x
    EP_PUSH_NUM  3
    EP_PLUS
CONSTRAINTS
  r1   L
    EP_VPUSH_VAR 2
      x
      Y
    EP_SUM 2
    EP_PUSH_NUM 8
    EP_MINUS
  r2   G  CONVEX  INDICATOR z 1
    EP_PUSH_VAR x
    EP_EXP
    EP_VPUSH_NUM 2
      1.50
      -0
    EP_SUM 2
    EP_MINUS
  r3   E
    EP_PUSH_STR  beta
    EP_PUSH_STR  alpha
    EP_GTHAN
    EP_PUSH_VAR  x
    EP_MULTIPLY
    EP_PUSH_NUM  0
    EP_MINUS
ENDMODEL
)";

// The parts of a model that a write and a read must preserve. They are copies, so the comparison
// does not depend on what happens to the model later.
struct Snapshot {
  std::vector<int> objcode, concode;
  std::vector<double> nums, lb, ub;
  std::string contypes, vartypes;
  int nobj = 0;
};

Snapshot snapshot(const ZQmodel *m) {
  const Instruction &st = *m->instr;
  Snapshot s;
  // The code and number vectors may be longer than what is in use, so code_len and count set where
  // the copy ends.
  s.objcode.assign(st.obj.code.begin(), st.obj.code.begin() + st.obj.code_len);
  s.concode.assign(st.con.code.begin(), st.con.code.begin() + st.con.code_len);
  s.nums.assign(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  s.lb = st.vars.lb, s.ub = st.vars.ub;
  s.contypes.assign(st.con.type.begin(), st.con.type.begin() + st.con.nrows);
  s.vartypes.assign(st.vars.types.begin(), st.vars.types.end());
  s.nobj = st.obj.nrows;
  return s;
}

// Adds a scratch directory to the environment and model of the base class, and gives model_ and
// the models from fresh() the same two parameter settings.
class MpiFormat : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    for (ZQmodel *m : {model_}) quiet(m);
  }
  static void quiet(ZQmodel *m) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  }
  // The fixture keeps no record of this model: whoever calls must pass it to ZQdeleteModel.
  ZQmodel *fresh() {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    quiet(m);
    return m;
  }
  iotest::ScratchDir dir_;
};

TEST_F(MpiFormat, NonlinearFileReadsWritesAndReadsAgain) {
  const std::string in = dir_.write("demo.mpi", kNonlinear);
  ASSERT_EQ(ZQreadMPIFile(model_, in.c_str()), 0);
  ASSERT_EQ(model_->has_instructions, 1);
  // A push takes two slots of the code list, opcode and operand, and an operator one. In the first
  // objective the operand of the last push is therefore at 2 + 2 + 1 + 2 + 1 = 8, where the check
  // below expects index 1, the second variable.
  const Instruction &st = *model_->instr;
  ASSERT_EQ(st.obj.nrows, 2);
  ASSERT_EQ(st.con.nrows, 3);
  EXPECT_EQ(model_->nvars, 3);
  // The model takes its sense from the first objective; the second one maximises.
  EXPECT_EQ(model_->objsense, 1);
  EXPECT_EQ(st.obj.props[0], 3);
  // Y and y name one variable; 1.50 and 1.5, 0 and -0 share entries.
  EXPECT_EQ(st.obj.code[st.obj.start[0] + 8], 1);
  EXPECT_EQ(st.nums.count, 5);  // 0 (and -0), 1.5, 2.5, 3, 8
  // The number list is sorted with no value twice. A number's index thus follows from the set of
  // values and not from the order in the file, which keeps the operands equal after a rewrite.
  for (int k = 1; k < st.nums.count; ++k) EXPECT_LT(st.nums.values[k - 1], st.nums.values[k]);
  EXPECT_EQ(model_->nind, 1);
  // Indices count from zero: r2 is row 1 and z is column 2.
  EXPECT_EQ(model_->ind_row[0], 1);
  EXPECT_EQ(model_->ind_col[0], 2);
  // Row r2 at x = 1: e - (1.5 + 0); r3 at x = 2: ("beta" > "alpha") * 2.
  double v = 0, x[] = {1, 0, 0};
  // The fourth argument selects the row, 1 for r2 here and 2 for r3 further down. The point x has
  // one entry per variable.
  ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, 1, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_NEAR(v, std::exp(1.0) - 1.5, 1e-12);
  x[0] = 2;
  ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, 2, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  // The string pushed first is the left operand: beta > alpha gives 1, times 2, minus 0.
  EXPECT_EQ(v, 2);
  const Snapshot first = snapshot(model_);

  const std::string out = dir_.path("again.mpi");
  ASSERT_EQ(ZQwriteMPIFile(model_, out.c_str()), 0);
  ZQmodel *again = fresh();
  ASSERT_EQ(ZQreadMPIFile(again, out.c_str()), 0) << iotest::read_file(out);
  const Snapshot second = snapshot(again);
  // Operands are part of these lists, so equality also requires that variables and numbers keep
  // their indices.
  EXPECT_EQ(second.objcode, first.objcode);
  EXPECT_EQ(second.concode, first.concode);
  EXPECT_EQ(second.nums, first.nums);
  EXPECT_EQ(second.lb, first.lb);
  EXPECT_EQ(second.ub, first.ub);
  EXPECT_EQ(second.contypes, first.contypes);
  EXPECT_EQ(second.vartypes, first.vartypes);
  EXPECT_EQ(second.nobj, 2);
  EXPECT_EQ(again->nind, 1);
  EXPECT_EQ(again->instr->obj.props[0], 3);
  // The second objective's rank, tolerances and weight reach the objective
  // pool and come back through the writer.
  for (ZQmodel *m : {model_, again}) {
    // The expected values are the four numbers after LINEAR on the header line of the second
    // objective, in that order. That objective has index 1, and the zeros make a getter that
    // writes nothing show up as a wrong value.
    double rank = 0, reltol = 0, abstol = 0, weight = 0;
    ASSERT_EQ(ZQgetObjPoolParam(m, 1, 11073, &rank), 0);
    ZQgetObjPoolParam(m, 1, 11076, &reltol);
    ZQgetObjPoolParam(m, 1, 11077, &abstol);
    ZQgetObjPoolParam(m, 1, 11074, &weight);
    EXPECT_EQ(rank, 4);
    EXPECT_EQ(reltol, 0.25);
    EXPECT_EQ(abstol, 0.5);
    EXPECT_EQ(weight, 2);
  }
  ZQdeleteModel(&again);
}

TEST_F(MpiFormat, RefusedFilesName2008AndTheirLine) {
  const std::string head = "BEGINMODEL t\nVARIABLES\n x 0 0 1 C\n X 0 0 1 C\nOBJECTIVES\n o MIN\n";
  struct Case {
    const char *what;
    std::string body;
    int rc;
    int line;  // failing physical line, 0 not checked
  } cases[] = {
      {"no ENDMODEL", head + "  EP_PUSH_VAR x\n", ZQERR_BAD_MPI_FILE, 0},
      {"negative count", head + "  EP_PUSH_VAR x\n  EP_SUM -1\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 8},
      {"count in exponent form", head + "  EP_PUSH_VAR x\n  EP_SUM 1e1\nENDMODEL\n",
       ZQERR_BAD_MPI_FILE, 8},
      {"least squares size overflow", head + "  EP_LSQ 2000000000 2000000000\nENDMODEL\n",
       ZQERR_BAD_MPI_FILE, 7},
      {"VLOOKUP flag 2", head + "  EP_VLOOKUP 1 2\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"SETS type 4", head + "  EP_SETS 4 1\n x\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"CARD 3 of 2", head + "  EP_CARD 3 2\n x\n X\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"indented comment", head + " ! not a comment\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"six tokens", head + "  EP_PUSH_NUM 1 2 3 4 5\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"unknown variable", head + "  EP_PUSH_VAR w\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"unknown opcode with operand", head + "  EP_NOPE 3\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"push without operand", head + "  EP_PUSH_NUM\nENDMODEL\n", ZQERR_BAD_MPI_FILE, 7},
      {"declared variables", "NUMVARS 5\n", ZQERR_BAD_MPI_FILE, 0},
      {"rows header expected", head + "  EP_PUSH_VAR x\nCONSTRAINTS\nENDMODEL\n",
       ZQERR_BAD_MPI_FILE, 9},
      {"indicator value 0.5",
       head + "  EP_PUSH_VAR x\nCONSTRAINTS\n r L INDICATOR x 0.5\n  EP_PUSH_VAR x\nENDMODEL\n",
       ZQERR_BAD_MPI_FILE, 9},
      {"indicator value a word",
       head + "  EP_PUSH_VAR x\nCONSTRAINTS\n r L INDICATOR x one\n  EP_PUSH_VAR x\nENDMODEL\n",
       ZQERR_BAD_MPS_FILE, 0},
      {"bad variable type", "BEGINMODEL t\nVARIABLES\n x 0 0 1 Q\n", ZQERR_BAD_MPI_FILE, 3},
      {"bad sense", "BEGINMODEL t\nVARIABLES\n x 0 0 1 C\nOBJECTIVES\n o UP\n", ZQERR_BAD_MPI_FILE,
       5},
  };
  for (const Case &c : cases) {
    std::string text = c.body;
    // This case needs a whole file and not the common head: NUMVARS announces five variables and
    // one follows. The body in the table is replaced.
    if (std::string(c.what) == "declared variables")
      text =
          "BEGINMODEL t\nNUMVARS 5\nVARIABLES\n x 0 0 1 C\nOBJECTIVES\n o MIN\n EP_PUSH_VAR "
          "x\nENDMODEL\n";
    ZQmodel *m = fresh();
    const std::string p = dir_.write("bad.mpi", text);
    // What the reader prints is captured and thrown away. The capture must end before the next
    // pass, since gtest allows one at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZQreadMPIFile(m, p.c_str()), c.rc) << c.what;
    testing::internal::GetCapturedStdout();
    if (c.line > 0) {
      int line = 0;
      char msg[1024] = {0};
      ZQgetFileError(m, &line, msg);
      EXPECT_EQ(line, c.line) << c.what;
    }
    ZQdeleteModel(&m);
  }
  EXPECT_EQ(ZQreadMPIFile(model_, dir_.path("missing.mpi").c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadMPIFile(nullptr, "x"), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(MpiFormat, NamesThatDifferInCaseStayTwoVariables) {
  // Lines longer than 256 characters read whole; the writer widens its name
  // column up to 256 characters and refuses wider names (2057).
  for (int len : {250, 300}) {
    // At 250 characters the name makes the full trip; at 300 it is read but the writer refuses it.
    // X is declared first and enters the objective with a minus, so the costs in column order are
    // -1, 1, 1.
    const std::string name(static_cast<size_t>(len), 'v');
    const std::string text = "BEGINMODEL t\nVARIABLES\n X 0 0 1 C\n x 0 0 2 C\n " + name +
                             " 0 0 3 C\nOBJECTIVES\n o MAX\n  EP_PUSH_VAR x\n  EP_PUSH_VAR " +
                             name + "\n  EP_PLUS\n  EP_PUSH_VAR X\n  EP_MINUS\n" + "ENDMODEL";
    ZQmodel *m = fresh();
    const std::string p = dir_.write("case.mpi", text);  // no final line feed
    ASSERT_EQ(ZQreadMPIFile(m, p.c_str()), 0);
    // x + v... - X: the exact names win.
    ASSERT_EQ(m->nvars, 3);
    EXPECT_EQ(m->cost[0], -1);
    EXPECT_EQ(m->cost[1], 1);
    EXPECT_EQ(m->cost[2], 1);
    const std::string out = dir_.path("case_out.mpi");
    if (len > 256) {
      EXPECT_EQ(ZQwriteMPIFile(m, out.c_str()), 2057);
      ZQdeleteModel(&m);
      continue;
    }
    ASSERT_EQ(ZQwriteMPIFile(m, out.c_str()), 0);
    ZQmodel *again = fresh();
    ASSERT_EQ(ZQreadMPIFile(again, out.c_str()), 0);
    ASSERT_EQ(again->nvars, 3);
    // In the hand-made file the 3 is character 257 of its line, so a cut at 256 characters would
    // lose this bound.
    EXPECT_EQ(again->ub[2], 3);
    EXPECT_EQ(again->cost[0], -1);
    ZQdeleteModel(&again);
    ZQdeleteModel(&m);
  }
}

TEST_F(MpiFormat, LinearModelWrittenFromArraysReadsBack) {
  // max 3x + 2y s.t. x + y <= 4, x + 3y <= 6; x <= 3: optimum 11 at (3, 1).
  const double cost[] = {3, 2}, rhs[] = {4, 6}, lb[] = {0, 0}, ub[] = {3, 1e30};
  // Entries go column by column: x has 1 in both rows, y has 1 and 3. The sense -1 passed below is
  // maximisation.
  const int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
  const double val[] = {1, 1, 1, 3};
  ASSERT_EQ(ZQloadLPData(model_, 2, 2, -1, 0, cost, rhs, "LL", 4, beg, nullptr, val, rows, lb, ub),
            0);
  const std::string out = dir_.path("lp.mpi.gz");  // written plain whatever the name
  ASSERT_EQ(ZQwriteMPIFile(model_, out.c_str()), 0);
  const std::string text = iotest::read_file(out);
  // No names were loaded, so the writer makes them up.
  EXPECT_NE(text.find("OBJ00000"), std::string::npos);
  EXPECT_NE(text.find("C0000001"), std::string::npos);
  ZQmodel *again = fresh();
  const std::string plain = dir_.write("lp.mpi", text);
  ASSERT_EQ(ZQreadMPIFile(again, plain.c_str()), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(again, 0, &status), 0);
  double obj = 0;
  ZQgetInfo(again, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, 11, 1e-9);
  // Names with blanks would not read back: generated names are written.
  char a[] = "x one", b[] = "y", r0[] = "ENDMODEL", r1[] = "r1";
  // Both kinds hold a name that cannot be written: x one has a blank, and ENDMODEL is also the
  // keyword that ends the file.
  char *cols[] = {a, b}, *rows_[] = {r0, r1};
  ASSERT_EQ(ZQloadNameData(model_, "t", "o", nullptr, nullptr, nullptr, rows_, cols, nullptr), 0);
  const std::string named = dir_.path("named.mpi");
  ASSERT_EQ(ZQwriteMPIFile(model_, named.c_str()), 0);
  const std::string ntext = iotest::read_file(named);
  EXPECT_EQ(ntext.find("x one"), std::string::npos);
  EXPECT_NE(ntext.find("R0000000"), std::string::npos);
  ZQmodel *renamed = fresh();
  ASSERT_EQ(ZQreadMPIFile(renamed, named.c_str()), 0);
  EXPECT_EQ(renamed->ncons, 2);
  ZQdeleteModel(&renamed);
  // The same file compressed reads alike.
  ZQmodel *gz = fresh();
  const std::string zipped = dir_.write("lp2.mpi.gz", text);
  ASSERT_EQ(ZQreadMPIFile(gz, zipped.c_str()), 0);
  EXPECT_EQ(gz->ncons, 2);
  ZQdeleteModel(&gz);
  ZQdeleteModel(&again);
}

TEST_F(MpiFormat, NetlibModelsSolveToTheSameOptimumAfterARoundTrip) {
  const auto optima = tarvo_test::read_optima();
  // This fails the test instead of skipping it, and leaves the function, so the lookups below have
  // a table to search.
  if (optima.empty()) GTEST_FAIL() << "no netlib data at " << tarvo_test::netlib_dir();
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend"}) {
    ZQmodel *src = fresh();
    ASSERT_EQ(ZQreadMPSFile(src, tarvo_test::netlib_path(name).c_str(), 0), 0) << name;
    const std::string out = dir_.path(std::string(name) + ".mpi");
    ASSERT_EQ(ZQwriteMPIFile(src, out.c_str()), 0) << name;
    ZQmodel *m = fresh();
    ASSERT_EQ(ZQreadMPIFile(m, out.c_str()), 0) << name;
    int status = 0;
    ASSERT_EQ(ZQoptimize(m, 0, &status), 0) << name;
    double obj = 0;
    ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
    // The target comes from the table of known optima and not from solving src, so the check does
    // not rest on the solver agreeing with itself.
    const double want = optima.at(name);
    EXPECT_NEAR(obj, want, 1e-6 * (1 + std::fabs(want))) << name;
    ZQdeleteModel(&m);
    ZQdeleteModel(&src);
  }
}

}  // namespace
