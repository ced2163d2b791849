// AMPL NL files: hand-written text and binary files with a range row, a
// defined variable, integers and nonlinear rows load with their rows,
// bounds and types; a linear one solves to its optimum, a nonlinear one
// evaluates as written; refused files; the AMPL solution file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "instruct/instruct.h"
#include "io/io_test_util.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

using tarvo_test::EnvModelTest;

std::string header(const std::string &line1, const std::string &line2, const std::string &line3,
                   const std::string &line7, const std::string &line8, const std::string &line10) {
  return line1 + "\n" + line2 + "\n" + line3 + "\n 0 0\n 0 0 0\n 0 0\n" + line7 + "\n" + line8 +
         "\n 0 0\n" + line10 + "\n";
}

// min x0 + 2 x1 s.t. 1 <= x0 + x1 <= 3 (range), x0 - x1 >= -1; x0 in
// [0, 10], x1 integer in [0, 5]. Optimum 1 at (1, 0).
const std::string kLinearSegments =
    "C0\nn0\nC1\nn0\nO0 0\nn0\nr\n0 1 3\n2 -1\nb\n0 0 10\n0 0 5\nk1\n2\n"
    "J0 2\n0 1\n1 1\nJ1 2\n0 1\n1 -1\nG0 2\n0 1\n1 2\n";
std::string linear_text() {
  return header("g3 1 1 0\t# problem lin", " 2 2 1 1 0\t# vars, constraints, objectives, ranges",
                " 0 0", " 0 1 0 0 0", " 4 2", " 0 0 0 0 0") +
         kLinearSegments;
}

// Binary segments of the same model.
struct Bin {
  // Raw bytes in file order. The values are copied in the host's own byte order with no separators
  // or padding between them.
  std::string s;
  // Each appender returns the object itself, so a whole segment can be written as one chain that
  // reads in file order.
  Bin &c(char ch) { return s.push_back(ch), *this; }
  Bin &i(int32_t v) { return s.append(reinterpret_cast<char *>(&v), 4), *this; }
  Bin &d(double v) { return s.append(reinterpret_cast<char *>(&v), 8), *this; }
};
std::string linear_binary() {
  Bin b;
  b.c('C').i(0).c('n').d(0).c('C').i(1).c('n').d(0).c('O').i(0).i(0).c('n').d(0);
  // Row bounds carry no row index; their order gives the row. Code '0' is followed by two doubles
  // (1 and 3), code '2' by a single lower bound (-1).
  b.c('r').c('0').d(1).d(3).c('2').d(-1);
  b.c('b').c('0').d(0).d(10).c('0').d(0).d(5);
  // One entry for two variables: k lists cumulative column counts and leaves out the last column.
  // The 2 says that x0 occurs in both rows.
  b.c('k').i(1).i(2);
  b.c('J').i(0).i(2).i(0).d(1).i(1).d(1).c('J').i(1).i(2).i(0).d(1).i(1).d(-1);
  b.c('G').i(0).i(2).i(0).d(1).i(1).d(2);
  return header("b3 1 1 0", " 2 2 1 1 0", " 0 0", " 0 1 0 0 0", " 4 2", " 0 0 0 0 0") + b.s;
}

// min exp(x0) + x1 s.t. 2 v2 <= 4 with the defined variable v2 = x0 * x1;
// start values, suffixes and initial duals (read and dropped) at the end.
std::string nonlinear_text() {
  return header("g2 1 3 1.5e-6", " 2 1 1 0 0", " 1 1", " 0 0 0 0 0", " 2 1", " 1 0 0 0 0") +
         "V2 0 0\no2\nv0\nv1\nC0\no2\nn2\nv2\nO0 0\no44\nv0\nr\n1 4\nb\n3\n3\nk1\n1\nJ0 1\n0 0\n"
         "G0 1\n1 1\nx2\n0 1\n1 2\nS0 1 sstatus\n0 1\nS4 2 zeta\n0 0.5\n1 1.5\nd1\n0 0.25\n";
}

// The same model in binary form (the number 2 as a 2-byte integer).
std::string nonlinear_binary() {
  Bin b;
  b.c('V').i(2).i(0).i(0).c('o').i(2).c('v').i(0).c('v').i(1);
  int16_t two = 2;
  b.c('C').i(0).c('o').i(2).c('s');
  // After the tag 's' the constant takes two bytes, so it is appended by hand; i() would write
  // four and shift everything behind it.
  b.s.append(reinterpret_cast<char *>(&two), 2);
  b.c('v').i(2);
  b.c('O').i(0).i(0).c('o').i(44).c('v').i(0);
  b.c('r').c('1').d(4);
  b.c('b').c('3').c('3');
  b.c('k').i(1).i(1).c('J').i(0).i(1).i(0).d(0).c('G').i(0).i(1).i(1).d(1);
  b.c('x').i(2).i(0).d(1).i(1).d(2);
  // A name in a binary file is its length, here 4, followed by its characters with no terminator.
  // The append returns the string and not the Bin, so the chain has to start again on the next
  // line.
  b.c('S').i(4).i(1).i(4).s.append("zeta");
  b.i(0).d(0.5);
  return header("b2 1 3 1.5e-6", " 2 1 1 0 0", " 1 1", " 0 0 0 0 0", " 2 1", " 1 0 0 0 0") + b.s;
}

// Fixture for files written to a scratch directory and read back into models.
class NlFormat : public EnvModelTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the parameter calls below already use model_.
    EnvModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  }
  int read(ZQmodel *m, const std::string &text, const char *name = "m.nl") {
    return ZQreadNLFile(m, dir_.write(name, text).c_str());
  }
  // Gives a second empty model with the same NLP_LINEARZ setting as model_. The caller owns it and
  // must delete it.
  ZQmodel *fresh() {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    return m;
  }
  // Evaluates one expression at x: list 0 is the objective, list 1 the constraints, whose result
  // is the body minus the right-hand side. The vector is taken by value because the call wants a
  // non-const pointer.
  double eval(int list, int row, std::vector<double> x) {
    double v = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &v,
                                nullptr, nullptr, nullptr),
              0);
    return v;
  }
  iotest::ScratchDir dir_;
};

TEST_F(NlFormat, LinearTextAndBinaryFilesLoadAlikeAndSolve) {
  // One set of expectations serves both encodings; only the solution file is checked separately
  // for each.
  for (const std::string &text : {linear_text(), linear_binary()}) {
    ZQmodel *m = fresh();
    ASSERT_EQ(read(m, text), 0);
    // The range row is split: body - 1 >= 0 at its place, body - 3 <= 0 last.
    ASSERT_EQ(m->ncons, 3);
    EXPECT_EQ(std::string(m->contype, 3), "GGL");
    EXPECT_EQ(m->rhs[0], 1);
    EXPECT_EQ(m->rhs[1], -1);
    EXPECT_EQ(m->rhs[2], 3);
    ASSERT_EQ(m->nvars, 2);
    EXPECT_EQ(m->ub[0], 10);
    EXPECT_EQ(m->ub[1], 5);
    EXPECT_EQ(m->vartype[0], 'C');
    EXPECT_EQ(m->vartype[1], 'I');
    EXPECT_EQ(m->cost[1], 2);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(m, &status), 0);
    double obj = 0;
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, 1, 1e-9);
    // The solution file has the form of the NL file.
    const std::string sol = dir_.path("m.sol");
    ASSERT_EQ(ZQwriteSolution(m, sol.c_str()), 0);
    const std::string out = iotest::read_file(sol);
    // The format stored while reading decides how the solution is written, 1 being binary.
    if (m->instr->ampl->format == 1) {
      int64_t len = 0;
      // The text comes as a record with an 8-byte length in front. memcpy reads that length
      // without assuming that the string's buffer is aligned.
      std::memcpy(&len, out.data(), 8);
      EXPECT_EQ(len, 6);
      EXPECT_EQ(out.substr(8, 6), "binary");
    } else {
      // The model has three rows by now, yet the counts below report two: the extra row made from
      // the range is not part of the NL file.
      EXPECT_NE(out.find("MILP GLOBAL OPTIMUM FOUND"), std::string::npos) << out;
      // Options 1 1 0, two NL rows (no duals of the MIP), two primals.
      EXPECT_NE(out.find("Options\n3\n1\n1\n0\n2\n0\n2\n2\n1.000000000\n0.000000000\n"),
                std::string::npos)
          << out;
    }
    ZQdeleteModel(&m);
  }
}

TEST_F(NlFormat, BinaryNonlinearFileMatchesTheTextOne) {
  ASSERT_EQ(read(model_, nonlinear_text()), 0);
  ZQmodel *bin = fresh();
  // Uses its own file name, so the text file of the reference model stays in place.
  ASSERT_EQ(read(bin, nonlinear_binary(), "b.nl"), 0);
  const Instruction &a = *model_->instr, &b = *bin->instr;
  // Compares just the first code_len entries, the part of the code array in use; the vectors
  // themselves may be longer.
  EXPECT_EQ(std::vector<int>(b.con.code.begin(), b.con.code.begin() + b.con.code_len),
            std::vector<int>(a.con.code.begin(), a.con.code.begin() + a.con.code_len));
  EXPECT_EQ(std::vector<int>(b.obj.code.begin(), b.obj.code.begin() + b.obj.code_len),
            std::vector<int>(a.obj.code.begin(), a.obj.code.begin() + a.obj.code_len));
  EXPECT_EQ(b.vars.start, a.vars.start);
  EXPECT_EQ(std::string(bin->contype, 2), std::string(model_->contype, 2));
  EXPECT_EQ(b.ampl->format, 1);
  EXPECT_EQ(b.ampl->vbtol, 1.5e-6);
  ZQdeleteModel(&bin);
}

TEST_F(NlFormat, DefinedVariableAndNonlinearRowsEvaluateAsWritten) {
  ASSERT_EQ(read(model_, nonlinear_text()), 0);
  // One more variable (free) and one more equality row for v2.
  ASSERT_EQ(model_->nvars, 3);
  ASSERT_EQ(model_->ncons, 2);
  EXPECT_EQ(model_->lb[2], -1e30);
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_EQ(model_->contype[1], 'E');
  EXPECT_EQ(model_->instr->vars.start[1], 2);
  // The third value is deliberately not x0 * x1 = 1, so the rows show which one they use. Row 0
  // gives 2 * 3 - 4 = 2, where the product in place of v2 would give -2, and row 1 gives the gap 3
  // - 1 = 2.
  const std::vector<double> x = {0.5, 2, 3};
  EXPECT_NEAR(eval(0, 0, x), std::exp(0.5) + 2, 1e-12);
  EXPECT_NEAR(eval(1, 0, x), 2 * 3 - 4, 1e-12);
  EXPECT_NEAR(eval(1, 1, x), 3 - 0.5 * 2, 1e-12);
  // Its solution file carries the vbtol after the four counts.
  ZQallocateSolution(model_);
  // No solve is run. The status is set by hand in the block just allocated, and the writer turns 8
  // into the local optimum headline.
  model_->sol->model_status = 8;
  const std::string sol = dir_.path("n.sol");
  ASSERT_EQ(ZQwriteNLSolution(model_, sol.c_str()), 0);
  const std::string out = iotest::read_file(sol);
  EXPECT_NE(out.find("NLP LOCAL OPTIMUM FOUND"), std::string::npos) << out;
  // The count 4 is the two options of the header plus 2, which signals the vbtol at the end. The
  // counts 1 1 2 2 cover the file's own row and variables, without the row and column added for
  // v2.
  EXPECT_NE(out.find("Options\n4\n1\n3\n1\n1\n2\n2\n0.000001500\n"), std::string::npos) << out;
}

TEST_F(NlFormat, RefusedFiles) {
  const std::string lin = " 0 0\n 0 0 0\n 0 0\n 0 0 0 0 0\n 1 1\n 0 0\n 0 0 0 0 0\n";
  auto file = [&](const std::string &l1, const std::string &l2, const std::string &segs) {
    return l1 + "\n" + l2 + "\n 0 0\n" + lin + segs;
  };
  // One variable, one row, one objective and no range row. With these counts v1, C1, a two-sided
  // row and a k segment of two entries are each out of place.
  const std::string ok2 = " 1 1 1 0 0";
  std::string deep = "C0\n";
  // Builds 5000 nested one-argument operators around a constant. The expression is complete and
  // well formed, so its depth is the reason for the refusal.
  for (int k = 0; k < 5000; ++k) deep += "o16\n";
  deep += "n1\n";
  struct Case {
    const char *what;
    std::string text;
    int rc;
  } cases[] = {
      {"bad header letter", file("x0", ok2, ""), ZQERR_ERROR_IN_INPUT},
      {"ten options", file("g10 1 1 1 1 1 1 1 1 1 1", ok2, ""), ZQERR_ERROR_IN_INPUT},
      {"vbtol missing", file("g2 1 3", ok2, ""), ZQERR_ERROR_IN_INPUT},
      {"two objectives", file("g0", " 1 1 2", ""), ZQERR_NOT_SUPPORTED},
      {"logical constraints", file("g0", " 1 1 1 0 0 1", ""), ZQERR_NOT_SUPPORTED},
      {"remainder operator", file("g0", ok2, "C0\no4\nv0\nv0\n"), ZQERR_NOT_SUPPORTED},
      {"meaningless operator", file("g0", ok2, "C0\no8\nv0\nv0\n"), ZQERR_ERROR_IN_INPUT},
      {"string constant", file("g0", ok2, "C0\nh3:abc\n"), ZQERR_NOT_SUPPORTED},
      {"logical segment", file("g0", ok2, "L0\n"), ZQERR_NOT_SUPPORTED},
      {"complementarity", file("g0", ok2, "r\n5 1 1\n"), ZQERR_NOT_SUPPORTED},
      {"variable out of range", file("g0", ok2, "C0\nv1\n"), ZQERR_ERROR_IN_INPUT},
      {"row out of range", file("g0", ok2, "C1\nn0\n"), ZQERR_ERROR_IN_INPUT},
      {"wrong k count", file("g0", ok2, "k2\n0\n1\n"), ZQERR_ERROR_IN_INPUT},
      {"J beyond nzc", file("g0", ok2, "J0 2\n0 1\n0 1\n"), ZQERR_ERROR_IN_INPUT},
      {"surplus defined variable", file("g0", ok2, "V0 0 0\nn1\n"), ZQERR_ERROR_IN_INPUT},
      {"undeclared range row", file("g0", ok2, "r\n0 1 2\n"), ZQERR_ERROR_IN_INPUT},
      {"n-ary count 0", file("g0", ok2, "C0\no54\n0\n"), ZQERR_ERROR_IN_INPUT},
      {"expression cut short", file("g0", ok2, "C0\no0\nv0\n"), ZQERR_ERROR_IN_INPUT},
      {"nesting too deep", file("g0", ok2, deep), ZQERR_ERROR_IN_INPUT},
      {"more variables than the file holds", file("g0", " 9000000 1 1", ""), ZQERR_ERROR_IN_INPUT},
  };
  for (const Case &c : cases) {
    ZQmodel *m = fresh();
    EXPECT_EQ(read(m, c.text), c.rc) << c.what;
    // A refused file must leave the model empty, also when the error comes late, after the header
    // has been accepted.
    EXPECT_EQ(m->nvars, 0) << c.what;
    ZQdeleteModel(&m);
  }
  ASSERT_EQ(read(model_, linear_text()), 0);
  // The same valid text is refused the second time because the model already holds a problem.
  EXPECT_EQ(read(model_, linear_text()), ZQERR_MODEL_ALREADY_LOADED);
  ZQmodel *m = fresh();
  EXPECT_EQ(ZQreadNLFile(m, dir_.path("none.nl").c_str()), ZQERR_CANNOT_OPEN_FILE);
  // This model never got an NL file, so the writer has no data to take the form of the solution
  // file from.
  EXPECT_EQ(ZQwriteNLSolution(m, dir_.path("x.sol").c_str()), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteModel(&m);
}

TEST_F(NlFormat, EmptyModelsAndCalls) {
  // No objective and no row: the constant 0 minimised subject to 0 = 0; a
  // call of function 0 with two arguments becomes EP_USER 2.
  const std::string text = header("g0", " 2 1 0 0 0", " 1 0", " 0 0 0 0 0", " 0 0", " 0 0 0 0 0") +
                           "F0 0 2 myfun\nC0\nf0 2\nv0\nn1.5\nr\n3\n";
  ASSERT_EQ(read(model_, text), 0);
  const Instruction &st = *model_->instr;
  const std::vector<int> row(st.con.code.begin() + st.con.start[0],
                             st.con.code.begin() + st.con.end[0]);
  // The 0 after EP_PUSH_NUM is an index into the stored numbers, as the argument itself is 1.5.
  // The 2 after EP_USER is the number of arguments.
  EXPECT_EQ(row, (std::vector<int>{EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_USER, 2}));
  EXPECT_EQ(model_->objsense, 1);
  ZQmodel *m = fresh();
  ASSERT_EQ(read(m, header("g0", " 1 0 0 0 0", " 0 0", " 0 0 0 0 0", " 0 0", " 0 0 0 0 0")), 0);
  // The header declares no rows; the single one found here is the added 0 = 0.
  EXPECT_EQ(m->ncons, 1);
  EXPECT_EQ(m->contype[0], 'E');
  ZQdeleteModel(&m);
}

}  // namespace
