// CBF and SDPA files: the rows, columns, bounds, integer columns, cones and
// semidefinite blocks they load, and the files they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "io/io_test_util.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

using tarvo_test::EnvModelTest;

class ConicFiles : public EnvModelTest {
 protected:
  ZQmodel *fresh() {
    int rc = 0;
    return ZQcreateModel(env_, &rc);
  }
  int read_cbf(ZQmodel *m, const std::string &text) {
    testing::internal::CaptureStdout();
    const int rc = ZQreadCBFFile(m, dir_.write("m.cbf", text).c_str());
    stdout_ = testing::internal::GetCapturedStdout();
    return rc;
  }
  int read_sdpa(ZQmodel *m, const std::string &text) {
    return ZQreadSDPAFile(m, dir_.write("m.dat-s", text).c_str());
  }
  // The matrix entry (row, col), 0 when absent.
  static double coef(const ZQmodel *m, int row, int col) {
    double v = 0;
    const int end = m->acol_len ? m->acol_beg[col] + m->acol_len[col] : m->acol_beg[col + 1];
    for (int k = m->acol_beg[col]; k < end; ++k)
      if (m->arow[k] == row) v += m->acoef[k];
    return v;
  }
  iotest::ScratchDir dir_;
  std::string stdout_;
};

// Variables: x0..x2 in a Q cone, x3 in L+ (integer), x4 free; rows: one F,
// one L- with constant 5, a Q block of 3 rows, one L=.
const char *const kCbf = R"(# a comment
VER
1

OBJSENSE
MAX

VAR
5 3
Q 3
L+ 1
F 1

INT
1
3

CON
6 4
F 1
L- 1
Q 3
L= 1

OBJACOORD
2
0 1.5
4 -2

OBJBCOORD
3

ACOORD
6
0 0 1
1 3 2
2 0 1
3 1 1
4 2 1
5 4 1

BCOORD
3
1 5
2 -1
1 7
)";

TEST_F(ConicFiles, CbfBlocksBecomeRowsBoundsAndCones) {
  ASSERT_EQ(read_cbf(model_, kCbf), 0) << stdout_;
  // Three auxiliary columns carry the Q block of rows.
  ASSERT_EQ(model_->ncons, 6);
  ASSERT_EQ(model_->nvars, 8);
  EXPECT_EQ(std::string(model_->contype, 6), "NLEEEE");
  EXPECT_EQ(model_->rhs[1], -7);  // the later BCOORD entry wins
  EXPECT_EQ(model_->rhs[2], 1);
  EXPECT_EQ(model_->objsense, -1);
  EXPECT_EQ(model_->objconst, 3);
  EXPECT_EQ(model_->cost[0], 1.5);
  EXPECT_EQ(model_->cost[4], -2);
  EXPECT_EQ(model_->cost[3], 0);
  EXPECT_EQ(model_->vartype[3], 'I');
  EXPECT_EQ(model_->vartype[0], 'C');
  const double lb[] = {0, -1e30, -1e30, 0, -1e30, 0, -1e30, -1e30};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(model_->lb[j], lb[j]) << j;
  EXPECT_EQ(coef(model_, 1, 3), 2);
  for (int r = 2; r < 5; ++r) EXPECT_EQ(coef(model_, r, 5 + r - 2), -1) << r;
  ASSERT_EQ(model_->ncones, 2);
  EXPECT_EQ(model_->cone_type[0], 'Q');
  EXPECT_EQ(model_->cone_cnt[0], 3);
  EXPECT_EQ(model_->cone_col[model_->cone_beg[1]], 5);
  EXPECT_EQ(model_->cone_cnt[1], 3);
}

TEST_F(ConicFiles, CbfRotatedConesIntegersInDecimalAndEmptyModels) {
  // 010 is ten, 08 eight: the counts are decimal.
  std::string text = "VER\n1\nOBJSENSE\nMIN\nVAR\n010 2\nQR 08\nF 02\nCON\n1 1\nQR 1\n";
  ZQmodel *m = fresh();
  EXPECT_NE(read_cbf(m, text), 0) << "a QR block of one row makes a cone of one member";
  ZQdeleteModel(&m);
  text = "VER\n1\nOBJSENSE\nMIN\nVAR\n010 2\nQR 08\nF 02\n";
  m = fresh();
  ASSERT_EQ(read_cbf(m, text), 0) << stdout_;
  EXPECT_EQ(m->nvars, 10);
  ASSERT_EQ(m->ncones, 1);
  EXPECT_EQ(m->cone_type[0], 'R');
  EXPECT_EQ(m->lb[1], 0);
  EXPECT_EQ(m->lb[2], -1e30);
  ZQdeleteModel(&m);
  m = fresh();
  ASSERT_EQ(read_cbf(m, "VER\n1\nOBJSENSE\nMIN\n"), 0);
  EXPECT_EQ(m->nvars, 0);
  ZQdeleteModel(&m);
}

TEST_F(ConicFiles, CbfVersionsOneToThreeReadAlike) {
  // The keywords of this model mean the same in every version up to 3.
  const std::string body =
      "OBJSENSE\nMIN\nVAR\n3 1\nQ 3\nCON\n1 1\nL= 1\nOBJACOORD\n1\n0 1\n"
      "ACOORD\n1\n0 0 1\nBCOORD\n1\n0 -2\n";
  for (int version : {1, 2, 3}) {
    ZQmodel *m = fresh();
    ASSERT_EQ(read_cbf(m, "VER\n" + std::to_string(version) + "\n" + body), 0)
        << version << ": " << stdout_;
    EXPECT_EQ(m->nvars, 3) << version;
    EXPECT_EQ(m->ncons, 1) << version;
    EXPECT_EQ(m->ncones, 1) << version;
    EXPECT_EQ(m->rhs[0], 2) << version;
    ZQdeleteModel(&m);
  }
}

TEST_F(ConicFiles, CbfRefusals) {
  // `reason` is what follows the failing line's text for ZQgetFileError, in
  // brackets (empty: the line alone).
  struct Case {
    const char *what, *text, *message, *reason;
    int rc;
  } cases[] = {
      {"empty file", "", "Keyword OBJSENSE is missing.", "", ZQERR_BAD_MPS_FILE},
      {"version 4", "VER\n4\n", "is not support", "format version 4 is not supported",
       ZQERR_BAD_MPS_FILE},
      {"version 0", "VER\n0\n", "is not support", "format version 0 is not supported",
       ZQERR_BAD_MPS_FILE},
      {"VER not first", "OBJSENSE\nMIN\n", "First keyword should be VER.", "",
       ZQERR_BAD_MPS_FILE},
      {"second VER", "VER\n1\nVER\n1\n", "Keyword VER not recognized!",
       "keyword 'VER' is not supported", ZQERR_BAD_MPS_FILE},
      {"power cone section", "VER\n3\nPOWCONES\n1 1\n", "Keyword POWCONES not recognized!",
       "keyword 'POWCONES' is not supported", ZQERR_BAD_MPS_FILE},
      {"change section", "VER\n3\nCHANGE\n", "Keyword CHANGE not recognized!",
       "keyword 'CHANGE' is not supported", ZQERR_BAD_MPS_FILE},
      {"exponential cone name", "VER\n3\nVAR\n3 1\nEXP 3\n", "Failed to parse line: 5",
       "cone type 'EXP' is not supported", ZQERR_BAD_MPS_FILE},
      {"sizes do not add up", "VER\n1\nVAR\n3 1\nF 2\n", "Failed to parse line: 5", "",
       ZQERR_BAD_MPS_FILE},
      {"ACOORD before VAR", "VER\n1\nCON\n1 1\nF 1\nACOORD\n1\n0 0 1\n",
       "Failed to parse line: 8", "", ZQERR_BAD_MPS_FILE},
      {"negative count", "VER\n1\nINT\n-1\n", "Failed", "", ZQERR_BAD_MPS_FILE},
      {"missing entry", "VER\n1\nVAR\n2 1\nF 2\nINT\n2\n0\n", "Failed", "",
       ZQERR_BAD_MPS_FILE},
      {"five million variables", "VER\n1\nVAR\n5000000 1\nF 5000000\n",
       "Failed to parse line: 4", "", ZQERR_BAD_MPS_FILE},
      {"semidefinite variable", "VER\n1\nOBJSENSE\nMIN\nPSDVAR\n1\n2\n", "", "",
       ZQERR_NOT_SUPPORTED},
  };
  for (const Case &c : cases) {
    ZQmodel *m = fresh();
    EXPECT_EQ(read_cbf(m, c.text), c.rc) << c.what;
    EXPECT_NE(stdout_.find(c.message), std::string::npos) << c.what << ": " << stdout_;
    EXPECT_EQ(m->nvars, 0) << c.what;
    int line = 0;
    char text[ZQ_FILE_ERROR_TEXT_SIZE];
    ZQgetFileError(m, &line, text);
    if (*c.reason) {
      EXPECT_NE(std::string(text).find(std::string("  (") + c.reason + ")"), std::string::npos)
          << c.what << ": " << text;
    } else {
      EXPECT_EQ(std::string(text).find("supported"), std::string::npos) << c.what << ": " << text;
    }
    ZQdeleteModel(&m);
  }
  ZQmodel *m = fresh();
  EXPECT_EQ(read_cbf(m, "VER\n1\nOBJSENSE\nMIN\nPSDVAR\n0\n"), 0) << "no semidefinite variable";
  ZQdeleteModel(&m);
  EXPECT_EQ(ZQreadCBFFile(model_, dir_.path("none.cbf").c_str()), ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQreadCBFFile(nullptr, "x"), ZQERR_ILLEGAL_NULL_POINTER);
}

// Two constraints; a dense block of order 2 and a diagonal block of order 3.
const char *const kSdpa = R"(* a comment
"another
2 = mDIM
2 = nBLOCK
{2, -3}
(1.5, -2)
0 1 1 2 0.5
1 1 2 1 4
1 1 1 2 4
2 2 3 3 7
2 2 1 1 1
)";

TEST_F(ConicFiles, SdpaBlocksColumnsAndCoefficients) {
  ASSERT_EQ(read_sdpa(model_, kSdpa), 0);
  ASSERT_EQ(model_->ncons, 2);
  ASSERT_EQ(model_->nvars, 6);  // 3 + 1 + 1 + 1
  EXPECT_EQ(model_->objsense, -1);
  EXPECT_EQ(model_->rhs[0], 1.5);
  EXPECT_EQ(model_->rhs[1], -2);
  EXPECT_EQ(model_->contype[0], 'E');
  EXPECT_EQ(model_->cost[1], 1.0);  // element (2,1) of block 1, doubled
  // Both triangles name element (2,1): two entries of 8 in row 0 (the model
  // sums repeated entries).
  EXPECT_EQ(coef(model_, 0, 1), 16);
  // (2, 3, 3) of the diagonal block moved to the fourth block (column 5);
  // position 1 stays in the block's place (column 3).
  EXPECT_EQ(coef(model_, 1, 5), 7);
  EXPECT_EQ(coef(model_, 1, 3), 1);
  EXPECT_EQ(model_->lb[0], -1e30);
  ASSERT_EQ(model_->nPOSD, 4);
  const int dims[] = {2, 1, 1, 1};
  for (int b = 0; b < 4; ++b) EXPECT_EQ(model_->posd_blocks[b].dim, dims[b]);
  EXPECT_EQ(model_->posd_blocks[0].ntri, 3);
  EXPECT_EQ(model_->posd_blocks[3].var[0], 5);
}

TEST_F(ConicFiles, SdpaListFormsReadAlike) {
  for (const char *lists : {"{2, 3, -2}\n{1, 2}\n", "(2, 3, -2)\n(1, 2)\n", "2 3\n -2\n1 2\n"}) {
    ZQmodel *m = fresh();
    ASSERT_EQ(read_sdpa(m, std::string("2\n3\n") + lists), 0) << lists;
    EXPECT_EQ(m->nvars, 3 + 6 + 2) << lists;
    EXPECT_EQ(m->rhs[1], 2) << lists;
    EXPECT_EQ(m->nPOSD, 4) << lists;
    ZQdeleteModel(&m);
  }
}

TEST_F(ConicFiles, SdpaRefusals) {
  const std::string head = "1\n2\n2 -3\n1\n";
  struct Case {
    const char *what;
    std::string text;
  } cases[] = {
      {"no header", "* only a comment\n"},
      {"no block line", "1\n"},
      {"m below 1", "0\n1\n1\n"},
      {"no blocks", "1\n0\n\n1\n"},
      {"c cut short", "2\n1\n2\n1\n"},
      {"matrix past m", head + "2 1 1 1 1\n"},
      {"negative matrix", head + "-1 1 1 1 1\n"},
      {"block past the list", head + "1 3 1 1 1\n"},
      {"row past the order", head + "1 1 3 1 1\n"},
      {"column below 1", head + "1 1 1 0 1\n"},
      {"off-diagonal in a diagonal block", head + "1 2 1 2 1\n"},
      {"4.5 million element columns", "1\n1\n3000\n1\n"},
  };
  for (const Case &c : cases) {
    ZQmodel *m = fresh();
    EXPECT_EQ(read_sdpa(m, c.text), ZQERR_ERROR_IN_INPUT) << c.what;
    EXPECT_EQ(m->nvars, 0) << c.what;
    ZQdeleteModel(&m);
  }
  EXPECT_EQ(ZQreadSDPAFile(model_, dir_.path("none").c_str()), ZQERR_CANNOT_OPEN_FILE);
}

}  // namespace

namespace {

// min t s.t. (t, x, y) in Q, x + y = 2 (as an L= row with constant -2):
// optimum sqrt(2) at x = y = 1, through the conic route of the optimizer.
TEST_F(ConicFiles, CbfSecondOrderConeModelSolves) {
  const char *text =
      "VER\n1\nOBJSENSE\nMIN\nVAR\n3 1\nQ 3\nCON\n1 1\nL= 1\nOBJACOORD\n1\n0 1\n"
      "ACOORD\n2\n0 1 1\n0 2 1\nBCOORD\n1\n0 -2\n";
  ASSERT_EQ(read_cbf(model_, text), 0) << stdout_;
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, std::sqrt(2.0), 1e-6);
}

}  // namespace

namespace {

// max Y11 + Y21 (F0 with 0.5 off the diagonal) s.t. Y11 + Y22 = 1, Y >= 0
// (2 x 2): optimum (1 + sqrt(2)) / 2.
TEST_F(ConicFiles, SdpaProgramSolves) {
  ASSERT_EQ(read_sdpa(model_, "1\n1\n2\n1\n0 1 1 1 1\n0 1 1 2 0.5\n1 1 1 1 1\n1 1 2 2 1\n"), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, (1 + std::sqrt(2.0)) / 2, 1e-6) << status;
}

}  // namespace
