// The MPX model text: models written with ZQwriteMPXFile read back through
// the expression library with the same rows, columns, names, bounds, types
// and optimum, from a file and from memory; the text rewrites before the
// library parses; the declaration sections; and the failures (a bad
// expression, a bad section line, a missing library), after which the model
// is still empty and the failing line is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "algebraic_test_util.h"
#include "env/env.h"
#include "env/param_records.h"
#include "io/mpx_format.h"
#include "io_test_util.h"
#include "model/model.h"

namespace {

std::string data(const std::string &name) {
  return std::string(TARVO_TEST_DATA_DIR) + "/mpx/" + name;
}

int collect(ZQmodel *, const char *line, void *user) {
  static_cast<std::string *>(user)->append(line);
  return 0;
}
void collect_env(ZQenv *, const char *line, void *user) {
  static_cast<std::string *>(user)->append(line);
}

class MpxFormat : public iotest::ModelFixture {
 protected:
  void SetUp() override {
    iotest::ModelFixture::SetUp();
    use_library(TARVO_EXPR_LIB);
  }
  void use_library(const char *path) {
    std::snprintf(env_->commonPam->expr_lib, sizeof env_->commonPam->expr_lib, "%s", path);
  }
  double solve(ZQmodel *m) {
    int status = 0;
    EXPECT_EQ(ZQoptimize(m, 0, &status), 0);
    double obj = NAN;
    EXPECT_EQ(ZQgetInfo(m, ZQ_DINFO_POBJ, &obj), 0);
    return obj;
  }
  // Reads a text from memory, with the model's log and standard output.
  int read_text(ZQmodel *m, const std::string &text, std::string *log, std::string *out = nullptr) {
    ZQsetModelLogfunc(m, collect, log);
    ZQsetEnvLogfunc(env_, collect_env, log);
    testing::internal::CaptureStdout();
    const int rc = ZQreadMPXStream(m, text.c_str(), static_cast<int>(text.size()));
    const std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    return rc;
  }
  iotest::ScratchDir dir_;
};

// A name, or the default name the writer gives an unnamed row or column.
std::string row_name(ZQmodel *m, int i) {
  char buf[1024];
  if (ZQgetConstraintNamei(m, i, buf) == 0) return buf;
  std::snprintf(buf, sizeof buf, "R%07d", i);
  return buf;
}

std::string col_name(ZQmodel *m, int j) {
  char buf[1024];
  if (ZQgetVariableNamej(m, j, buf) == 0) return buf;
  std::snprintf(buf, sizeof buf, "C%07d", j);
  return buf;
}

std::vector<std::string> row_names(ZQmodel *m) {
  std::vector<std::string> v;
  for (int i = 0; i < m->ncons; ++i) v.push_back(row_name(m, i));
  return v;
}

std::vector<std::string> col_names(ZQmodel *m) {
  std::vector<std::string> v;
  for (int j = 0; j < m->nvars; ++j) v.push_back(col_name(m, j));
  return v;
}

char col_type(ZQmodel *m, int j) { return m->vartype ? m->vartype[j] : 'C'; }
// An integer column with bounds 0 and 1 is written as a binary one.
char kind(ZQmodel *m, int j) {
  const char t = col_type(m, j);
  return t == 'I' && m->lb[j] == 0 && m->ub[j] == 1 ? 'B' : t;
}

// The same rows in the same order, and the same columns with the same
// bounds and types; the reader numbers the columns in the order the text
// first uses them, so columns are matched by name.
void expect_same_model(ZQmodel *a, ZQmodel *b) {
  ASSERT_EQ(a->ncons, b->ncons);
  ASSERT_EQ(a->nvars, b->nvars);
  EXPECT_EQ(row_names(a), row_names(b));
  std::map<std::string, int> in_b;
  for (int j = 0; j < b->nvars; ++j) in_b[col_name(b, j)] = j;
  for (int j = 0; j < a->nvars; ++j) {
    const std::string name = col_name(a, j);
    SCOPED_TRACE(name);
    ASSERT_EQ(in_b.count(name), 1u);
    const int k = in_b[name];
    EXPECT_EQ(kind(a, j), kind(b, k));
    EXPECT_EQ(a->lb[j], b->lb[k]);
    EXPECT_EQ(a->ub[j], b->ub[k]);
  }
}

// Netlib afiro, a QP, a model with a quadratic constraint and a small MIP:
// written, read from the file and from memory, each copy gives the model's
// optimum with the same names, bounds and types.
TEST_F(MpxFormat, WrittenModelsReadBackWithTheSameOptimumAndNames) {
  for (const char *name : {"afiro.mps", "qp.mps", "qcp.mps", "mip.mps"}) {
    SCOPED_TRACE(name);
    ZQmodel *orig = fresh();
    ASSERT_EQ(ZQreadMPSFile(orig, data(name).c_str(), 0), 0);
    const std::string path = dir_.path(std::string(name) + ".mpx");
    ASSERT_EQ(ZQwriteMPXFile(orig, path.c_str(), 0), 0);
    const double best = solve(orig);

    ZQmodel *back = fresh();
    ASSERT_EQ(ZQreadMPXFile(back, path.c_str()), 0) << iotest::read_file(path);
    expect_same_model(orig, back);
    EXPECT_NEAR(solve(back), best, 1e-6 * (1 + std::fabs(best)));

    // A model read from the text writes again.
    const std::string again = dir_.path(std::string(name) + ".again.mpx");
    ASSERT_EQ(ZQwriteMPXFile(back, again.c_str(), 0), 0);
    ZQmodel *third = fresh();
    ASSERT_EQ(ZQreadMPXFile(third, again.c_str()), 0);
    expect_same_model(back, third);

    ZQmodel *mem = fresh();
    std::string log;
    ASSERT_EQ(read_text(mem, iotest::read_file(path), &log), 0);
    expect_same_model(orig, mem);
    EXPECT_NEAR(solve(mem), best, 1e-6 * (1 + std::fabs(best)));
  }
}

// The writer's layout: flags 0 labels the rows, joins a coefficient and its
// name with a blank and breaks a long expression after its 4th term; flags 4
// writes no labels or breaks and joins with '*'. Infinite bounds are signed.
TEST_F(MpxFormat, WriterFlagsChooseLabelsBreaksAndSeparator) {
  const double cost[] = {1, 2, 3, 4, 5}, rhs[] = {7};
  const int beg[] = {0, 1, 2, 3, 4, 5}, rows[] = {0, 0, 0, 0, 0};
  const double val[] = {1, 1, 1, 1, 1e-7}, lb[] = {-1e30, 0, 0, 0, -2},
               ub[] = {1e30, 1e30, 4, 1e30, 1e30};
  ASSERT_EQ(ZQloadLPData(model_, 1, 5, 1, 0, cost, rhs, "E", 5, beg, nullptr, val, rows, lb, ub),
            0);
  const std::string blank = dir_.path("blank.mpx"), star = dir_.path("star.mpx");
  ASSERT_EQ(ZQwriteMPXFile(model_, blank.c_str(), 0), 0);
  ASSERT_EQ(ZQwriteMPXFile(model_, star.c_str(), 4), 0);
  EXPECT_EQ(iotest::read_file(blank),
            "min\nobj:    1.000000 C0000000   +2.000000 C0000001   +3.000000 C0000002   +4.000000 "
            "C0000003\n"
            "   +5.000000 C0000004;\ns.t.\n"
            "R0000000:    1.000000 C0000000   +1.000000 C0000001   +1.000000 C0000002   +1.000000 "
            "C0000003\n"
            "   +1e-07 C0000004    = 7.000000;\n"
            "BOUNDS\n-Inf <= C0000000 <= +Inf;\n0.000000 <= C0000002 <= 4.000000;\n"
            "-2.000000 <= C0000004 <= +Inf;\n\nEnd\n");
  const std::string s = iotest::read_file(star);
  EXPECT_EQ(
      s.substr(0, s.find("BOUNDS")),
      "min\n    1.000000*C0000000   +2.000000*C0000001   +3.000000*C0000002   +4.000000*C0000003"
      "   +5.000000*C0000004;\ns.t.\n"
      "    1.000000*C0000000   +1.000000*C0000001   +1.000000*C0000002   +1.000000*C0000003"
      "   +1e-07*C0000004    = 7.000000;\n");
  ZQmodel *back = fresh();
  ASSERT_EQ(ZQreadMPXFile(back, star.c_str()), 0);
  expect_same_model(model_, back);
  EXPECT_EQ(back->ncons, 1);
}

// Names the text cannot carry (a column name starting with a digit, a row
// name with a ';') are written as default names; the others as cleaned. A
// column that no term uses still reads back, with its bounds.
TEST_F(MpxFormat, UnreadableNamesAndUnusedColumnsReadBack) {
  const double cost[] = {1, 1, 0}, rhs[] = {1, 1};
  const int beg[] = {0, 2, 4, 4}, rows[] = {0, 1, 0, 1};
  const double val[] = {1, 1, 1, -1}, lb[] = {0, 0, 1}, ub[] = {1e30, 1e30, 2};
  ASSERT_EQ(ZQloadLPData(model_, 2, 3, 1, 0, cost, rhs, "GG", 4, beg, nullptr, val, rows, lb, ub),
            0);
  char c0[] = "2nd", c1[] = "a-b", c2[] = "spare", r0[] = "r;0", r1[] = "r.1";
  char *cols[] = {c0, c1, c2}, *rws[] = {r0, r1};
  ASSERT_EQ(ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, rws, cols, nullptr),
            0);
  const std::string path = dir_.path("names.mpx");
  ASSERT_EQ(ZQwriteMPXFile(model_, path.c_str(), 0), 0);
  ZQmodel *back = fresh();
  ASSERT_EQ(ZQreadMPXFile(back, path.c_str()), 0) << iotest::read_file(path);
  EXPECT_EQ(col_names(back), (std::vector<std::string>{"C0000000", "a_b", "spare"}));
  EXPECT_EQ(row_names(back), (std::vector<std::string>{"R0000000", "r_1"}));
  ASSERT_EQ(back->nvars, 3);
  EXPECT_EQ(back->lb[2], 1);
  EXPECT_EQ(back->ub[2], 2);
}

// A model with terms beyond the quadratic ones cannot be written: the text
// would lose them. Its reading shows the nonlinear functions of the text.
TEST_F(MpxFormat, NonlinearModelReadsAndIsNotWrittenWithoutItsTerms) {
  std::string log;
  // min exp(x) + (y - 2)^2 s.t. x + y >= 1: on the line y = 1 - x.
  ASSERT_EQ(read_text(model_,
                      "minimize exp(x) + (y - 2)^2;\nst\nc1: x + y >= 1;\n"
                      "bounds\n-5 <= x <= 5;\nend\n",
                      &log),
            0)
      << log;
  EXPECT_EQ(col_names(model_), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(row_names(model_), (std::vector<std::string>{"c1"}));
  double lo = -5, hi = 5;
  auto f = [](double x) { return std::exp(x) + (x + 1) * (x + 1); };
  for (int k = 0; k < 200; ++k) {
    const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
    (f(a) < f(b) ? hi : lo) = f(a) < f(b) ? b : a;
  }
  EXPECT_NEAR(solve(model_), f(lo), 1e-5);
  EXPECT_EQ(ZQwriteMPXFile(model_, dir_.path("nl.mpx").c_str(), 0), ZQERR_INFO_NOT_AVAILABLE);
}

// The declaration sections edit what the library returned: a signed
// infinity before a relation, free, an unknown name skipped (logged at print
// level 2), binaries overriding the bounds, generals, an sos section noted
// and skipped, and a missing end mark reported.
TEST_F(MpxFormat, SectionsSetBoundsAndTypes) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2);
  std::string log, out;
  const std::string text =
      "MAX 2 x + 3 y + z + w;\nsubject to\nx + y + z + w <= 10;\n"
      "BOUNDS\n-inf <= x <= 5; y free\n  nosuch <= 3\n0 <= z <= 20\n"
      "binaries\n z\ngenerals\n w other\nsos\n s1: x:1 y:2\n";
  ASSERT_EQ(read_text(model_, text, &log, &out), 0) << log;
  ASSERT_EQ(model_->nvars, 4);
  EXPECT_EQ(model_->lb[0], -1e30);
  EXPECT_EQ(model_->ub[0], 5);
  EXPECT_EQ(model_->lb[1], -1e30);
  EXPECT_EQ(model_->ub[1], 1e30);
  EXPECT_EQ(col_type(model_, 2), 'B');
  EXPECT_EQ(model_->ub[2], 1);
  EXPECT_EQ(col_type(model_, 3), 'I');
  EXPECT_EQ(row_names(model_), (std::vector<std::string>{"R0000000"}));
  EXPECT_NE(log.find("\nBounds: Ignoring unknown variable at line offset 4."), std::string::npos)
      << log;
  EXPECT_NE(log.find("\nSOS: Ignoring unsupported tags at line 11. "), std::string::npos) << log;
  EXPECT_NE(log.find("\nProcessed 11 lines in MPX format."), std::string::npos) << log;
  EXPECT_NE(out.find("\nMissing token 'END'"), std::string::npos) << out;
}

// One line holding the objective, one constraint and the end mark.
TEST_F(MpxFormat, OneLineTextCountsOneSectionLine) {
  std::string log;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2);
  ASSERT_EQ(read_text(model_, "min x + y; x + y >= 2; end", &log), 0) << log;
  EXPECT_NE(log.find("\nProcessed 1 lines in MPX format."), std::string::npos) << log;
  EXPECT_EQ(row_names(model_), (std::vector<std::string>{"R0000000"}));
  EXPECT_NEAR(solve(model_), 2, 1e-9);
}

// Every failure leaves the model empty and names the failing line.
TEST_F(MpxFormat, FailuresLeaveTheModelEmptyAndNameTheLine) {
  const std::string long_line = "min x;\nx >= 1;\nbounds\n" + std::string(1100, 'x') + "\nend\n";
  struct Case {
    std::string text;
    int rc, line;
  } cases[] = {
      {"min x + y;\ns.t.\nc1: x + * y >= 1;\nend\n", ZQERR_BAD_MPS_FILE, 3},  // bad expression
      {"min x;\ns.t.\nc1: x + sin(y >= 1;\nend\n", ZQERR_BAD_MPS_FILE, 3},
      {"min x;\nc1: x + y;\nend\n", ZQERR_BAD_MPS_FILE, 2},                 // not a relation
      {"min x + y;\nend\n", ZQERR_BAD_MPI_FILE, 2},                         // no constraint
      {"x + y;\nx >= 1;\nend\n", ZQERR_BAD_MPI_FILE, 1},                    // no sense word
      {"min x;x=1;end", ZQERR_BAD_MPI_FILE, 1},                             // '=' without a blank
      {"min x;\nx >= 1;\nbounds\nx <= ;\nend\n", ZQERR_ERROR_IN_INPUT, 4},  // bad bound
      {"min x;\nx >= 1;\nend\nx\n", ZQERR_ERROR_IN_INPUT, 4},               // after the end
      {long_line, ZQERR_BAD_MPI_FILE, 4},                                   // line too long
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    ZQmodel *m = fresh();
    std::string log;
    EXPECT_EQ(read_text(m, c.text, &log), c.rc);
    EXPECT_EQ(m->ncons, 0);
    EXPECT_EQ(m->nvars, 0);
    int line = -1;
    char text[1024];
    ZQgetFileError(m, &line, text);
    EXPECT_EQ(line, c.line);
    const std::string expect = "Error at line " + std::to_string(c.line) + ".";
    EXPECT_STREQ(text, expect.c_str());
    EXPECT_NE(log.find(expect), std::string::npos) << log;
  }
}

// Without the expression library the reader answers the loader's error;
// with the library in place the same model then reads.
TEST_F(MpxFormat, MissingLibraryGivesTheLoadError) {
  use_library((dir_.path("missing") + "/libtarvoexpr.so").c_str());
  std::string log;
  EXPECT_EQ(read_text(model_, "min x; x >= 1; end", &log), ZQERR_EXTSOLVER_LOAD);
  EXPECT_EQ(model_->nvars, 0);
  use_library("");
  EXPECT_EQ(read_text(model_, "min x; x >= 1; end", &log), ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED);
  use_library(TARVO_EXPR_LIB);
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQloadMuParser(env_), 0);
  auto *lib = static_cast<MuParserLibrary *>(env_->muparserBinding);
  MuParserFn create = lib->entry[MUP_mupCreate];
  lib->entry[MUP_mupCreate] = nullptr;  // a binding without the create function
  EXPECT_EQ(read_text(m, "min x; x >= 1; end", &log), ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED);
  lib->entry[MUP_mupCreate] = create;
  EXPECT_EQ(read_text(m, "min x; x >= 1; end", &log), 0);
}

// 1500 variables: the store grows by a second block while the parser holds
// the addresses of the first block's slots. The objective is longer than
// the parser takes at once, and its terms alternate in sign.
TEST_F(MpxFormat, ManyVariablesKeepTheirSlots) {
  std::string obj = "min", rows;
  double best = 0;
  for (int j = 0; j < 1500; ++j) {
    const std::string v = std::string("v").append(std::to_string(j));
    obj.append(j % 2 ? " - " : " + ").append(v);
    rows.append(v).append(" >= ").append(std::to_string(j % 3)).append(";\n");
    rows.append(v).append(" <= 5;\n");
    best += j % 2 ? -5 : j % 3;
  }
  std::string log;
  ASSERT_EQ(read_text(model_, obj + ";\n" + rows + "end\n", &log), 0) << log;
  EXPECT_EQ(model_->nvars, 1500);
  EXPECT_NEAR(solve(model_), best, 1e-6);
  auto *lib = static_cast<MuParserLibrary *>(env_->muparserBinding);
  EXPECT_GE(lib->nblocks, 2);
}

// The rewrites before parsing: the objective becomes a relation with 0 and
// the subject-to word goes, keeping the line feeds; a single '=' doubles.
TEST(MpxText, ObjectiveAndEqualityRewrites) {
  std::string t = "max\n 3 x + (+y);\nst x = 1";
  char *rest = nullptr;
  ASSERT_EQ(zqi_fix_mpx(nullptr, t.data(), static_cast<long long>(t.size()), &rest), 0);
  EXPECT_EQ(t, "\n  3 x + ( y)>0;\n   x = 1");
  EXPECT_EQ(rest - t.data(), 16);
  ASSERT_TRUE(mpx_double_equalities(rest, t.data() + t.size()));
  EXPECT_EQ(t, "\n  3 x + ( y)>0;\n   x== 1");
  std::string u = "x=1";
  EXPECT_FALSE(mpx_double_equalities(u.data(), u.data() + u.size()));
}

}  // namespace
