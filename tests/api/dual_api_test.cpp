// Through the public interface: the dual simplex method of the simplex
// entry, and the basis services, sensitivity ranges and extreme rays on the
// solved model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "tarvo.h"

namespace {

class DualApi : public tarvo_test::EnvModelTest {
 protected:
  // min -3 x0 - 2 x1,  x0 + x1 <= 4 (row 0),  x0 + 3 x1 <= 9 (row 1),
  // 0 <= x0 <= 3, x1 >= 0. Optimum x = (3, 1), objective -11; row 0 binds,
  // row 1 has slack 3; x0 sits at its upper bound.
  void load_small() {
    double c[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30};
    double a[] = {1, 1, 1, 3};
    int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  }
};

TEST_F(DualApi, DualMethodSolvesAndInstalls) {
  load_small();
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  double x[2] = {0, 0};
  ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 3.0, 1e-9);
  EXPECT_NEAR(x[1], 1.0, 1e-9);
}

TEST_F(DualApi, NetlibModelsByTheDualMethod) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/netlib/";
  struct Case {
    const char *name;
    double opt;
  } cases[] = {{"afiro", -4.647531429e+02}, {"sc105", -5.220206121e+01}, {"kb2", -1.749900130e+03}};
  for (const Case &c : cases) {
    std::string path = dir + c.name + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
    int rc = 0;
    ZQmodel *md = ZQcreateModel(env_, &rc);
    ASSERT_NE(md, nullptr);
    ASSERT_EQ(ZQreadMPSFile(md, path.c_str(), 0), 0);
    ASSERT_EQ(ZQsplexOptimize(md, 2), 0) << c.name;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(md, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, c.opt, 1e-6 * (1 + std::fabs(c.opt))) << c.name;
    ZQdeleteModel(&md);
  }
}

TEST_F(DualApi, TableauSolvesWithTheFinalBasis) {
  load_small();
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  int cbas[2], rbas[2];
  ASSERT_EQ(ZQgetBasis(model_, cbas, rbas), 0);
  ASSERT_GE(cbas[1], 0);  // x1 is basic
  // FTRAN of x1's own column gives the unit vector at its position.
  int in[2] = {0, 1}, outi[2] = {-1, -1}, nout = -1;
  double inv[2] = {1, 3}, outv[2] = {0, 0};
  ASSERT_EQ(ZQdoFTRAN(model_, 2, in, inv, &nout, outi, outv), 0);
  std::vector<double> y(2, 0.0);
  for (int k = 0; k < nout; ++k) y[outi[k]] = outv[k];
  EXPECT_NEAR(y[cbas[1]], 1.0, 1e-12);
  EXPECT_NEAR(y[1 - cbas[1]], 0.0, 1e-12);
  // BTRAN of the unit vector at x1's position gives the row of B^-1 whose
  // product with x1's column is 1 and with the basic slack's column is 0.
  int bi[1] = {cbas[1]};
  double bv[1] = {1.0};
  ASSERT_EQ(ZQdoBTRAN(model_, 1, bi, bv, &nout, outi, outv), 0);
  std::vector<double> rho(2, 0.0);
  for (int k = 0; k < nout; ++k) rho[outi[k]] = outv[k];
  EXPECT_NEAR(rho[0] * 1 + rho[1] * 3, 1.0, 1e-12);
  int srow = rbas[0] >= 0 ? 0 : 1;  // the row whose slack is basic
  EXPECT_NEAR(rho[srow], 0.0, 1e-12);
  // Bad counts and indices.
  EXPECT_EQ(ZQdoFTRAN(model_, 3, in, inv, &nout, outi, outv), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQdoFTRAN(model_, -1, in, inv, &nout, outi, outv), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQdoFTRAN(nullptr, 1, in, inv, &nout, outi, outv), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(DualApi, PivotsChangeTheBasisAndStaleTheFactors) {
  load_small();
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  int cbas[2], rbas[2];
  ASSERT_EQ(ZQgetBasis(model_, cbas, rbas), 0);
  int rows[2] = {0, 1};
  EXPECT_EQ(ZQdoPivotIn(model_, rows, 2), ZQERR_ERROR_IN_INPUT);  // count must be below m
  EXPECT_EQ(ZQdoPivotij(model_, 0, 0, -1), ZQERR_BAD_COLUMN_BASIS_STATUS);
  EXPECT_EQ(ZQdoPivotij(model_, 5, 1, -1), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQdoPivotij(model_, 0, 1, -5), ZQERR_ERROR_IN_INPUT);
  // The slack of row 0 replaces x1; x1 has no finite upper bound, so code
  // -2 records it at its lower bound.
  ASSERT_EQ(ZQdoPivotij(model_, 2, 1, -2), 0);
  ASSERT_EQ(ZQgetBasis(model_, cbas, rbas), 0);
  EXPECT_EQ(cbas[1], -1);
  EXPECT_GE(rbas[0], 0);
  int in[1] = {0}, outi[2], nout = 0;
  double inv[1] = {1}, outv[2];
  EXPECT_EQ(ZQdoFTRAN(model_, 1, in, inv, &nout, outi, outv), ZQERR_INFO_NOT_AVAILABLE);
  // A row whose slack is basic is skipped.
  int r0[1] = {0};
  EXPECT_EQ(ZQdoPivotIn(model_, r0, 1), 0);
}

TEST_F(DualApi, SensitivityRanges) {
  load_small();
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  double dec[2], inc[2];
  ASSERT_EQ(ZQgetConstraintRanges(model_, dec, inc), 0);
  EXPECT_NEAR(dec[0], 1.0, 1e-9);  // x1 reaches 0
  EXPECT_NEAR(inc[0], 1.0, 1e-9);  // slack of row 1 reaches 0
  EXPECT_NEAR(dec[1], 3.0, 1e-9);
  EXPECT_EQ(inc[1], 1e30);
  ASSERT_EQ(ZQgetObjectiveRanges(model_, dec, inc), 0);
  EXPECT_EQ(dec[0], 1e30);         // x0 at its upper bound: cheaper keeps it there
  EXPECT_NEAR(inc[0], 1.0, 1e-9);  // its reduced cost
  EXPECT_NEAR(dec[1], 1.0, 1e-9);
  EXPECT_NEAR(inc[1], 2.0, 1e-9);
  ASSERT_EQ(ZQgetBoundRanges(model_, dec, inc), 0);
  EXPECT_NEAR(dec[0], 1.5, 1e-9);
  EXPECT_NEAR(inc[0], 1.0, 1e-9);
  EXPECT_EQ(dec[1], 1e30);  // basic column: u - x and x - l
  EXPECT_NEAR(inc[1], 1.0, 1e-9);
  EXPECT_EQ(ZQgetBoundRanges(model_, nullptr, inc), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(DualApi, RangesNeedAnOptimalBasis) {
  load_small();
  double dec[2], inc[2];
  EXPECT_EQ(ZQgetConstraintRanges(model_, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetObjectiveRanges(model_, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(DualApi, ExtremeRayOfAnOptimalModelNeedsAViolatedReducedCost) {
  load_small();
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  int enter = 7;
  double col[2], row[2];
  EXPECT_EQ(ZQgetExtremeRay(model_, &enter, col, row), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(enter, 0);  // outputs cleared before the search
  EXPECT_EQ(ZQgetExtremeRay(model_, nullptr, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(DualApi, ExtremeRayNeedsADecidedStatus) {
  // min -x0 - x1, x0 - x1 <= 1: the dual reports infeasible or unbounded,
  // which names no ray.
  double c[] = {-1, -1}, b[] = {1}, lb[] = {0, 0}, ub[] = {1e30, 1e30}, a[] = {1, -1};
  int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, 1, 0.0, c, b, "L", 2, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  int st = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MODEL_STATUS, &st), 0);
  if (st != 6) GTEST_SKIP() << "the solve decided the status itself: " << st;
  int enter = 0;
  double col[2], row[1];
  EXPECT_EQ(ZQgetExtremeRay(model_, &enter, col, row), ZQERR_INFO_NOT_AVAILABLE);
}

}  // namespace
