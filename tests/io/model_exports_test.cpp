// One-way exports: the modelling-language text of a small quadratic model,
// its name cleaning and refused calls, and the reduced-model export, whose
// two files must load and solve to the original optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "algebraic_test_util.h"
#include "io/meska_writer.h"
#include "io_test_util.h"

namespace {

using iotest::read_file;

// Adds to the base fixture one small model that touches the writer's special cases, and a scratch
// directory for the files.
class ModelExports : public iotest::ModelFixture {
 protected:
  // Columns x.1, y (free), z in [-inf, 5], binary b, integer g in [0, 10];
  // rows c[1] (L) and an empty unnamed L row; quadratic objective terms.
  void load_small(ZQmodel *m, std::vector<std::string> cn) {
    // Column j owns the entries from beg[j] up to beg[j + 1], so row 0 reads 2 x.1 + y <= 4 and
    // the last three columns are empty.
    const double cost[] = {1, 1e-7, 0, 0, 0}, rhs[] = {4, 5};
    const int beg[] = {0, 1, 2, 2, 2, 2}, idx[] = {0, 0};
    const double val[] = {2, 1};
    const double lb[] = {0, -1e30, -1e30, 0, 0}, ub[] = {1e30, 1e30, 5, 1, 10};
    ASSERT_EQ(
        ZQloadLPData(m, 2, 5, ZQ_MIN, 0.5, cost, rhs, "LL", 2, beg, nullptr, val, idx, lb, ub), 0);
    ASSERT_EQ(ZQloadVarType(m, "CCCBI"), 0);
    // Row -1 stands for the objective. The entry at (0, 1) gives one half of a symmetric pair, so
    // its 1 appears as 2*x_1*y inside the writer's 0.5*( ) term.
    const int qr[] = {-1, -1}, q1[] = {0, 0}, q2[] = {0, 1};
    const double qv[] = {3, 1};
    ASSERT_EQ(ZQloadQCData(m, 2, qr, q1, q2, qv), 0);
    char r1[] = "c[1]", r2[] = "";
    char *rn[] = {r1, r2};
    // The name call takes writable pointers; they point into cn, the function's own copy, which
    // lives until the call is over.
    std::vector<char *> cp;
    for (auto &s : cn) cp.push_back(s.data());
    ASSERT_EQ(ZQloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr, rn, cp.data(), nullptr),
              0);
  }
  iotest::ScratchDir dir_;
};

TEST_F(ModelExports, WritesTheModellingLanguageText) {
  load_small(model_, {"x.1", "y", "z", "b", "g"});
  const std::string p = dir_.path("m.txt");
  ASSERT_EQ(ZQwriteMESKAFile(model_, p.c_str()), 0);
  // x_1, bounded by zero and infinity, gets no bound line, while the infinite lower bound of z
  // prints as -1e+20. Names are padded to eight characters in the bound lines. The unnamed row
  // becomes R0000001 and, having no entries, is written as 0.
  EXPECT_EQ(read_file(p),
            "model:\n"
            "[OBJ] min=\n"
            "   +1 * x_1\n"
            "   +1e-07 * y\n"
            "+0.5\n"
            "   +0.5*(\n"
            "   +3*x_1*x_1\n"
            "   +2*x_1*y\n"
            "  ) ;\n"
            "[c[1_]\n"
            "   +2 * x_1\n"
            "   +1 * y\n"
            "   < +4;\n"
            "[R0000001]\n"
            "   0   < +5;\n"
            "@FREE (       y);\n"
            "@BND  (-1e+20,       z,+5);\n"
            "@BND  (+0,       b,+1);\n"
            "@BND  (+0,       g,+10);\n"
            "@BIN (       b);\n"
            "@GIN (       g);\n"
            "\nend\n");
  // Names that cleaning merges: the whole kind gets default names.
  ZQmodel *m = fresh();
  // a.b cleans to a_b, which is already taken.
  load_small(m, {"a.b", "a_b", "z", "b", "g"});
  ASSERT_EQ(ZQwriteMESKAFile(m, p.c_str()), 0);
  const std::string text = read_file(p);
  EXPECT_NE(text.find("   +1 * C0000000\n"), std::string::npos);
  EXPECT_NE(text.find("@GIN (C0000004);"), std::string::npos);
}

TEST_F(ModelExports, ModellingLanguageRefusals) {
  const std::string p = dir_.path("m.txt");
  EXPECT_EQ(ZQwriteMESKAFile(nullptr, p.c_str()), ZQERR_ILLEGAL_NULL_POINTER);
  // model_ holds no data until load_small below, which is why this call is refused.
  EXPECT_EQ(ZQwriteMESKAFile(model_, p.c_str()), ZQERR_INFO_NOT_AVAILABLE);
  load_small(model_, {"x", "y", "z", "b", "g"});
  EXPECT_EQ(ZQwriteMESKAFile(model_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQwriteMESKAFile(model_, "/nonexistent/dir/m.txt"), ZQERR_CANNOT_OPEN_FILE);
  // A free row cannot be written.
  ZQmodel *m = fresh();
  const double cost[] = {1}, rhs[] = {0}, val[] = {1};
  const int beg[] = {0, 1}, idx[] = {0};
  ASSERT_EQ(ZQloadLPData(m, 1, 1, ZQ_MIN, 0, cost, rhs, "N", 1, beg, nullptr, val, idx, nullptr,
                         nullptr),
            0);
  EXPECT_EQ(ZQwriteMESKAFile(m, p.c_str()), ZQERR_BAD_CONSTRAINT_TYPE);
  // The reduced-model export builds its file names in 255-character
  // buffers: a longer path is refused before anything is presolved.
  const std::string long_path = dir_.path(std::string(250, 'p') + ".txt");
  // The last part of the path alone has 254 characters, so the directory in front takes it past
  // 255.
  EXPECT_EQ(ZQwriteReducedMPSFile(m, long_path.c_str(), 1), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(m->prep_model, nullptr);
  EXPECT_EQ(ZQwriteReducedMPSFile(nullptr, p.c_str(), 1), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(ModelExports, TextUtilities) {
  char a[] = "  some text \t\n";
  EXPECT_STREQ(ZQI_strtrim(a), "some text");
  char b[] = " \t ";
  EXPECT_STREQ(ZQI_strtrim(b), "");
  char c[] = "x.1-a]";
  EXPECT_STREQ(meskafyname(c), "x_1_a_");
  EXPECT_EQ(ZQI_IsFileExist("/nonexistent/file"), 0);
  // A directory counts as an existing file.
  EXPECT_EQ(ZQI_IsFileExist(dir_.path("").c_str()), 1);
}

// Solves with the free method choice and returns the primal objective. The checks are EXPECT and
// not ASSERT, because a failing ASSERT returns without a value and would not compile in a function
// that returns one.
double solve(ZQmodel *m) {
  int status = 0;
  EXPECT_EQ(ZQoptimize(m, ZQ_METHOD_FREE, &status), 0);
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
  double obj = 0;
  ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  return obj;
}

TEST_F(ModelExports, ReducedModelFilesSolveToTheOptimum) {
  IOTEST_REQUIRE_DATA();
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend", "share2b"}) {
    SCOPED_TRACE(name);
    ZQmodel *m = fresh();
    const std::string src = iotest::data_path(std::string("netlib/") + name + ".mps.gz");
    ASSERT_EQ(ZQreadMPSFile(m, src.c_str(), 0), 0);
    const std::string base = dir_.path(std::string(name) + "_red.txt");
    // The .txt is dropped from the base name and the two files take .mps and .tvf in its place. m
    // is solved after this call, so the export must leave it usable.
    ASSERT_EQ(ZQwriteReducedMPSFile(m, base.c_str(), 1), 0);
    const std::string mps = dir_.path(std::string(name) + "_red.mps");
    const std::string tvf = dir_.path(std::string(name) + "_red.tvf");
    ZQmodel *a = fresh(), *b = fresh();
    ASSERT_EQ(ZQreadMPSFile(a, mps.c_str(), 1), 0);
    ASSERT_EQ(ZQreadTARVOFile(b, tvf.c_str()), 0);
    const double want = solve(m);
    // Both files must carry any constant that presolve moved into the objective, or the optimum
    // would be shifted. The tolerance is relative with a floor: about 1e-6 for an optimum near
    // zero.
    EXPECT_NEAR(solve(a), want, 1e-6 * (1 + std::fabs(want)));
    EXPECT_NEAR(solve(b), want, 1e-6 * (1 + std::fabs(want)));
    EXPECT_LE(a->ncons, m->ncons);
    EXPECT_EQ(a->nvars, b->nvars);
  }
  // Without a path extension both extensions are appended; a model that is
  // not presolved returns the error and writes nothing.
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQreadMPSFile(m, iotest::data_path("netlib/afiro.mps.gz").c_str(), 0), 0);
  ASSERT_EQ(ZQwriteReducedMPSFile(m, dir_.path("plain").c_str(), 0), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.path("plain.mps")));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("plain.tvf")));
  ZQmodel *n = fresh();
  ASSERT_EQ(ZQreadMPSFile(n, iotest::data_path("netlib/afiro.mps.gz").c_str(), 0), 0);
  // With presolve switched off there is no reduced model to write.
  ASSERT_EQ(ZQsetModelIntParameter(n, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  EXPECT_EQ(ZQwriteReducedMPSFile(n, dir_.path("none.txt").c_str(), 0), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_FALSE(std::filesystem::exists(dir_.path("none.mps")));
  EXPECT_FALSE(std::filesystem::exists(dir_.path("none.tvf")));
}

}  // namespace
