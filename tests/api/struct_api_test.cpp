// A host's view of structured data through the public header only: loading,
// copying, bases, start points and the objective pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

class StructApi : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    // min x0 + x1 + x2  s.t.  x0 + x1 >= 1,  x1 + x2 >= 1,  0 <= x <= 10
    double c[] = {1, 1, 1}, b[] = {1, 1}, lb[] = {0, 0, 0}, ub[] = {10, 10, 10};
    // Column 1 is the only one with two entries (rows 0 and 1), so it links the two constraints.
    int beg[] = {0, 1, 3, 4}, rows[] = {0, 0, 1, 1};
    double vals[] = {1, 1, 1, 1};
    ASSERT_EQ(
        ZQloadLPData(model_, 2, 3, ZQ_MIN, 0, c, b, "GG", 4, beg, nullptr, vals, rows, lb, ub), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

TEST_F(StructApi, QuadraticConeAndCopyRoundTrip) {
  // Row -1 puts both terms in the objective: x0 * x1 with 1 and x2 * x2 with 2.
  int qr[] = {-1, -1}, qa[] = {0, 2}, qb[] = {1, 2};
  double qv[] = {1, 2};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, qa, qb, qv), 0);
  // The start array has one entry more than there are cones; this single cone holds just variable
  // 1.
  int cb[] = {0, 1}, cc[] = {1};
  EXPECT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, cb, cc), 0);
  int rc = -1;
  ZQmodel *copy = ZQcopyModel(model_, &rc);
  ASSERT_NE(copy, nullptr) << rc;
  int nnz = 0, a[4], b[4];
  double v[4];
  // Index -1 asks for the objective's terms. All reads go to the copy, so they prove that
  // quadratic, cone and linear data were carried over.
  ASSERT_EQ(ZQgetQCDatai(copy, -1, &nnz, a, b, v), 0);
  EXPECT_EQ(nnz, 2);
  EXPECT_EQ(b[1], 2);
  char type = 0;
  ASSERT_EQ(ZQgetConeDatai(copy, 0, &type, nullptr, &nnz, a), 0);
  EXPECT_EQ(type, 'Q');
  double x[] = {1, 2, 3}, obj = 0;
  ASSERT_EQ(ZQcalcObjFunc(copy, x, &obj), 0);
  // The linear part is 1 + 2 + 3 = 6. The off-diagonal term counts once in full, 1 * 1 * 2 = 2,
  // and the diagonal one is halved, 2 * 3 * 3 / 2 = 9.
  EXPECT_DOUBLE_EQ(obj, 6 + 2 + 9);
  ZQdeleteModel(&copy);
}

TEST_F(StructApi, BasisFileAndStartPoint) {
  int cbas[] = {0, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATUP}, rbas[] = {ZQ_BASTYPE_ATLO, 1};
  ASSERT_EQ(ZQloadBasis(model_, cbas, rbas), 0);
  const std::string path = ::testing::TempDir() + "api_basis.bas";
  ASSERT_EQ(ZQwriteBasis(model_, path.c_str(), 1), 0);
  // The basis is overwritten with zeros before the read. Without this step a read that changed
  // nothing would still pass the comparison below.
  int zero_c[] = {0, 0, 0}, zero_r[] = {0, 0};
  ASSERT_EQ(ZQloadBasis(model_, zero_c, zero_r), 0);
  ASSERT_EQ(ZQreadBasis(model_, path.c_str(), 1), 0);
  std::remove(path.c_str());
  int gc[3], gr[2];
  ASSERT_EQ(ZQgetBasis(model_, gc, gr), 0);
  EXPECT_EQ(std::vector<int>(gc, gc + 3), std::vector<int>(cbas, cbas + 3));
  EXPECT_EQ(std::vector<int>(gr, gr + 2), std::vector<int>(rbas, rbas + 2));

  double x0[] = {0.5, 0.5, 0.5}, got[3];
  // With a null index list the three values belong to variables 0 to 2 in order.
  ASSERT_EQ(ZQloadPrimalStartPoint(model_, 3, nullptr, x0), 0);
  ASSERT_EQ(ZQgetVarStartPoint(model_, got), 0);
  EXPECT_EQ(got[2], 0.5);
}

TEST_F(StructApi, ObjectivePoolKeepsRankedObjectives) {
  double c2[] = {0, 1, 0};
  ASSERT_EQ(ZQaddObjPool(model_, c2, ZQ_MAX, 5, 0.01), 0);
  double v = 0;
  // Index 1 is the objective just added, and item 11073 returns the 5 passed with it.
  ASSERT_EQ(ZQgetObjPoolParam(model_, 1, 11073, &v), 0);
  EXPECT_EQ(v, 5.0);
  ASSERT_EQ(ZQgetObjPoolParam(model_, 1, 11075, &v), 0);
  // This objective was added with ZQ_MAX, and item 11075 reads back as -1.
  EXPECT_EQ(v, -1.0);
  // Starting from -1 shows that the 0 was really written; nothing has been solved, so the pool
  // holds no solutions.
  int n = -1;
  ASSERT_EQ(ZQgetObjPoolNumSol(model_, -1, &n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(ZQfreeObjPool(model_), 0);
  // After the pool is freed even index 0 has no data to report.
  EXPECT_EQ(ZQgetObjPoolParam(model_, 0, 11073, &v), ZQERR_INFO_NOT_AVAILABLE);
}

}  // namespace

namespace {

// Without stochastic data the stochastic copies have nothing to carry: the
// time and event copies say so, and the chance-constrained copy comes back
// with the "not loaded" code for the caller to delete.
TEST_F(StructApi, StochasticCopiesOfADeterministicModel) {
  int rc = -1;
  ZQmodel *copy = ZQcopyModel(model_, &rc);
  ASSERT_NE(copy, nullptr) << rc;
  // The model itself was copied without trouble; only the missing stage and event data make these
  // calls return a code.
  EXPECT_EQ(ZQcopyTimeData(model_, copy), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQcopyStocData(model_, copy), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQcopyTimeData(nullptr, copy), ZQERR_ILLEGAL_NULL_POINTER);
  ZQdeleteModel(&copy);
  copy = ZQcopyStocModelAsCCP(model_, &rc, 0.95, 1.0);
  // A model comes back although rc holds an error, so callers must look at both and delete the
  // copy in either case.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  int m = 0;
  ASSERT_EQ(ZQgetInfo(copy, ZQ_IINFO_NUM_CONS, &m), 0);
  // The deterministic part is in the copy all the same: both constraints are there.
  EXPECT_EQ(m, 2);
  ZQdeleteModel(&copy);
}

}  // namespace
