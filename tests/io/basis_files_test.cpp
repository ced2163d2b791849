// Basis files of an LP solution in MPS, text and matrix form.
#include <gtest/gtest.h>

#include <string>

#include "io/basis_files.h"
#include "io/mps_data.h"
#include "io_test_util.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

using iotest::ScratchDir;

class BasisFiles : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &err);
    ASSERT_NE(model_, nullptr);
    // Rows: r1 (L), r2 (G). Columns: x (3 entries: cost and two rows), y (no entries), z.
    const double cost[] = {1, 0, 2}, rhs[] = {4, 1}, val[] = {1, 2, 3};
    const int beg[] = {0, 2, 2, 3}, rows[] = {0, 1, 1};
    const double lb[] = {0, 0, 0}, ub[] = {1e30, 1e30, 1e30};
    ASSERT_EQ(ZQloadLPData(model_, 2, 3, 1, 0, cost, rhs, "LG", 3, beg, nullptr, val, rows, lb, ub),
              0);
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    model_->sol->basic_status = 0;
    model_->sol->model_status = ZQ_STATUS_BASIC_OPTIMAL;
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  void set_basis(std::initializer_list<int> cols, std::initializer_list<int> rows) {
    int k = 0;
    for (int s : cols) model_->sol->cbas[k++] = s;
    k = 0;
    for (int s : rows) model_->sol->rbas[k++] = s;
  }
  void name_all() {
    char *rn[] = {const_cast<char *>("r1"), const_cast<char *>("r2")};
    char *cn[] = {const_cast<char *>("x"), const_cast<char *>("y"), const_cast<char *>("z")};
    ASSERT_EQ(ZQloadNameData(model_, "bas", nullptr, nullptr, nullptr, nullptr, rn, cn, nullptr),
              0);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  ScratchDir dir_;
};

TEST_F(BasisFiles, MpsFormReadsBackAsTheBasisMatrix) {
  name_all();
  set_basis({0, 1, -1}, {-1, -3});  // x and y basic: y has no entries
  const std::string p = dir_.path("b.mps");
  ASSERT_EQ(ZQIwriteBasMPSFile(model_, p.c_str()), 0);
  const std::string t = iotest::read_file(p);
  EXPECT_EQ(t,
            "NAME                bas\n"
            "ROWS\n"
            " N       OBJ\n"
            " E        r1\n"
            " E        r2\n"
            "COLUMNS\n"
            "           x       OBJ             1\n"
            "           x        r1             1         r2             2\n"
            "           y\n"
            "RHS\n"
            "BOUNDS\n"
            " FR BND1             x\n"
            " FR BND1             y\n"
            "ENDATA\n");
  // A line holding only a column name is no entry line of the reader, but
  // the rest reads back in the fixed layout with equality rows and free columns.
  set_basis({0, -1, -1}, {0, -1});
  ASSERT_EQ(ZQIwriteBasMPSFile(model_, p.c_str()), 0);
  io_mps_data d;
  io_mps_read_options o;
  io_mps_read_result r;
  ASSERT_EQ(io_mps_read(p.c_str(), o, d, r), 0) << iotest::read_file(p);
  EXPECT_EQ(d.rowtype, (std::vector<char>{'E', 'E'}));
  EXPECT_EQ(d.ncols(), 2);
  EXPECT_EQ(d.colnames[1], "A0000000");
  EXPECT_EQ(d.lb, (std::vector<double>{-1e30, -1e30}));
}

TEST_F(BasisFiles, SlackBasisInAllForms) {
  set_basis({-1, -1, -2}, {0, 1});
  const std::string p = dir_.path("s.mps");
  ASSERT_EQ(ZQIwriteBasMPSFile(model_, p.c_str()), 0);
  const std::string t = iotest::read_file(p);
  EXPECT_NE(t.find("    A0000000  R0000000             1\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    A0000001  R0000001             1\n"), std::string::npos);
  EXPECT_NE(t.find(" FR BND1      A0000001\n"), std::string::npos);

  const std::string q = dir_.path("s.mtx");
  ASSERT_EQ(ZQIwriteBasMtxFile(model_, q.c_str()), 0);
  EXPECT_EQ(iotest::read_file(q),
            "           2            2            2\n"
            "           1            1     1.0000000000000000e+00\n"
            "           2            2    -1.0000000000000000e+00\n");
}

TEST_F(BasisFiles, MatrixFormCountsTheBasis) {
  set_basis({0, -1, -1}, {0, -1});
  const std::string q = dir_.path("b.mtx");
  ASSERT_EQ(ZQIwriteBasMtxFile(model_, q.c_str()), 0);
  EXPECT_EQ(iotest::read_file(q),
            "           2            2            3\n"
            "           1            1     1.0000000000000000e+00\n"
            "           2            1     2.0000000000000000e+00\n"
            "           1            2     1.0000000000000000e+00\n");
  // m - 1 basic columns: a complete file and 2044.
  set_basis({0, -1, -1}, {-1, -1});
  EXPECT_EQ(ZQIwriteBasMtxFile(model_, q.c_str()), ZQERR_INVALID_BASIS);
  EXPECT_EQ(iotest::read_file(q).substr(0, 38), "           2            2            2");
}

TEST_F(BasisFiles, TextForm) {
  set_basis({0, -2, -4}, {-3, 5});
  const std::string p = dir_.path("b.txt");
  // Without names: columns "  C%-7d" of the 1-based index, rows "R%-7d" of the index plus 2.
  ASSERT_EQ(ZQIwriteBasTxtFile(model_, p.c_str()), 0);
  // Two blanks, the name in 13 columns, four blanks, the word in 22.
  auto line = [](const std::string &name, const std::string &word) {
    return "  " + name + std::string(13 - name.size(), ' ') + "    " +
           std::string(22 - word.size(), ' ') + word + "\n";
  };
  EXPECT_EQ(iotest::read_file(p),
            line("  C1      ", "ZQ_BASTYPE_BAS ") + line("  C2      ", "ZQ_BASTYPE_ATUP") +
                line("  C3      ", "ZQ_BASTYPE_SBAS") + line("R2      ", "ZQ_BASTYPE_FNUL") +
                line("R3      ", "ZQ_BASTYPE_BAS "));
  name_all();
  ASSERT_EQ(ZQIwriteBasTxtFile(model_, p.c_str()), 0);
  // Names of at most 8 characters give the width 13.
  EXPECT_EQ(iotest::read_file(p).substr(0, 42), line("x", "ZQ_BASTYPE_BAS "));
}

TEST_F(BasisFiles, RefusalsAndNonLinearModels) {
  const std::string p = dir_.path("r.txt");
  EXPECT_EQ(ZQIwriteBasTxtFile(nullptr, p.c_str()), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQIwriteBasMtxFile(nullptr, p.c_str()), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteSolution(&model_->sol);
  EXPECT_EQ(ZQIwriteBasTxtFile(model_, p.c_str()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQIwriteBasMtxFile(model_, p.c_str()), ZQERR_INFO_NOT_AVAILABLE);
  // The MPS form writes NAME and ROWS, then refuses a model without a basis.
  const std::string m = dir_.path("nobasis.mps");
  EXPECT_EQ(ZQIwriteBasMPSFile(model_, m.c_str()), ZQERR_BAD_MODEL);
  EXPECT_EQ(iotest::read_file(m),
            "NAME           NO_TITLE\nROWS\n N       OBJ\n E  R0000000\n E  R0000001\n");
  EXPECT_EQ(ZQIwriteBasMPSFile(model_, "/nonexistent/dir/b.mps"), ZQERR_CANNOT_OPEN_FILE);
}

// Under bit 25 of the LP print flags the basis MPS form also dumps the
// factors beside the file, named by the LU engine; a model without a work
// record is solved again to build one, unless it is not basic optimal.
TEST_F(BasisFiles, FactorDumpBesideTheMpsForm) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, 4079, 0x2000000), 0);
  // Not basic optimal and no work record: the basis file is complete, 2009.
  set_basis({0, -1, -1}, {-1, 0});
  model_->sol->model_status = ZQ_STATUS_FEASIBLE;
  const std::string p = dir_.path("nodump.mps");
  EXPECT_EQ(ZQIwriteBasMPSFile(model_, p.c_str()), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_TRUE(iotest::read_file(p).ends_with("ENDATA\n"));

  for (int core : {3, 4}) {
    SCOPED_TRACE(core);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LU_CORE, core), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    const std::string b = dir_.path("solved" + std::to_string(core) + ".bas");
    ASSERT_EQ(ZQIwriteBasMPSFile(model_, b.c_str()), 0);
    const std::string dump = iotest::read_file(
        dir_.path("solved" + std::to_string(core) + (core == 4 ? ".slu" : ".clu")));
    // One permutation line per row of the model, both ways.
    EXPECT_NE(dump.find("P,     0,     0,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Q,     1,     1,"), std::string::npos) << dump;
  }
}

TEST(BasisPaths, NewExtension) {
  const struct {
    const char *path, *ext, *out;
  } cases[] = {{"model.lp", ".mps", "model.mps"}, {"model.lp", "sol", "model.sol"},
               {"model", ".mps", "model.mps"},    {"model", "mps", "model.mps"},
               {"a.b/model", ".x", "a.x"},        {"m.tar.gz", ".slu", "m.tar.slu"}};
  for (const auto &c : cases) {
    char buf[64] = "unchanged";
    zqi_strcpy_newext(buf, c.path, c.ext);
    EXPECT_STREQ(buf, c.out) << c.path << " " << c.ext;
  }
  char buf[16] = "unchanged";
  zqi_strcpy_newext(buf, nullptr, ".x");
  EXPECT_STREQ(buf, "unchanged");
}

}  // namespace
