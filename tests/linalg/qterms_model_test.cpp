// Convexity check of the quadratic rows of a model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

// Checks how quadratic blocks are classified, multiplied and searched for eigenvalues, on a model
// whose block arrays are mostly filled in by hand. The fixture loads a linear model, releases its
// quadratic storage and installs its own arrays through copy_array, so the tests know the exact
// layout. One test goes through the loading interface instead, and another hangs a temporary glp
// record on the model, which must be taken off again before the fixture deletes the model.
template <class T>
T *copy_array(const std::vector<T> &v) {
  // An empty vector still gets room for one element, so no request has size zero.
  T *p = static_cast<T *>(std::malloc(sizeof(T) * (v.empty() ? 1 : v.size())));
  for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return p;
}

// A model with 2 rows and 3 columns whose objective holds [[1,1],[1,1]]
// (semidefinite) on x0, x1 and whose row 1 holds [[1,2],[2,1]] on x1, x2.
class QtermsModel : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &err);
    ASSERT_NE(model_, nullptr);
    const double c[3] = {1, 1, 1}, b[2] = {1, 1}, a[3] = {1, 1, 1}, lb[3] = {0, 0, 0},
                 ub[3] = {1, 1, 1};
    const int beg[4] = {0, 1, 2, 3}, rows[3] = {0, 1, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 3, 1, 0.0, c, b, "LL", 3, beg, nullptr, a, rows, lb, ub), 0);
    // Quadratic blocks laid out as the model record keeps them.
    freeQCmem(model_);
    model_->nqcrows = model_->nqcrows_alloc = 2;
    model_->qc_row = copy_array<int>({-1, 1});
    model_->qc_beg = copy_array<int>({0, 3});
    model_->qc_cnt = copy_array<int>({3, 3});
    // The map is indexed by row + 1 and holds block number + 1, with 0 for no block: the objective
    // (-1) has block 0, row 0 none, row 1 block 1.
    model_->qc_rowmap = copy_array<int>({1, 0, 2});
    model_->qc_rowmap_len = 3;
    // Each block keeps one entry per symmetric pair, so the single 2 at (2, 1) stands for both
    // off-diagonal entries.
    model_->qc_col1 = copy_array<int>({0, 1, 1, 1, 2, 2});
    model_->qc_col2 = copy_array<int>({0, 0, 1, 1, 1, 2});
    model_->qc_val = copy_array<double>({1, 1, 1, 1, 2, 1});
    model_->nqc_nnz = model_->nqc_nnz_alloc = 6;
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

TEST_F(QtermsModel, ClassifiesEachRow) {
  int rows[3] = {-1, 0, 1}, types[3] = {-1, -1, -1};
  ASSERT_EQ(ZQcheckQterms(model_, 3, rows, types), 0);
  // The objective block has eigenvalues 0 and 2, the block of row 1 has -1 and 3, hence
  // semidefinite against indefinite.
  EXPECT_EQ(types[0], 4);  // singular semidefinite
  EXPECT_EQ(types[1], 0);  // no quadratic terms
  EXPECT_EQ(types[2], 1);
  EXPECT_EQ(ZQgetQtermLt(model_), 0);
}

TEST_F(QtermsModel, RefusesBadRowsAndNullModel) {
  // A valid row comes before the bad one, so the untouched 7 shows that the whole list is checked
  // before any type is stored.
  int rows[2] = {0, -2}, types[2] = {7, 7};
  EXPECT_EQ(ZQcheckQterms(model_, 2, rows, types), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(types[0], 7);  // nothing written
  rows[1] = 2;
  EXPECT_EQ(ZQcheckQterms(model_, 2, rows, types), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQcheckQterms(nullptr, 2, rows, types), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetQtermLt(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace

namespace {

TEST(QtermsLoaded, ClassifiesTermsLoadedThroughTheModelInterface) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &err);
  ASSERT_NE(model, nullptr);
  const double c[3] = {1, 1, 1}, b[2] = {1, 1}, a[3] = {1, 1, 1}, lb[3] = {0, 0, 0},
               ub[3] = {1, 1, 1};
  const int beg[4] = {0, 1, 2, 3}, rows[3] = {0, 1, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 3, 1, 0.0, c, b, "LL", 3, beg, nullptr, a, rows, lb, ub), 0);
  // Objective: [[2,1],[1,2]] on x0, x1; row 0: [[1,0],[0,0]] with x2 only
  // off-diagonal (no diagonal entry for x2); row 1: -[[1,1],[1,1]] on x1, x2.
  const int qrow[9] = {-1, -1, -1, 0, 0, 1, 1, 1, 0};
  const int q1[9] = {0, 1, 1, 0, 0, 1, 2, 2, 0};
  const int q2[9] = {0, 0, 1, 0, 2, 1, 1, 2, 0};
  const double qv[9] = {2, 1, 2, 1, 0.5, -1, -1, -1, 0};
  // Eight of the nine entries are passed. The objective has eigenvalues 1 and 3; row 0 is
  // indefinite because x2 is coupled to x0 with a zero diagonal; row 1 has eigenvalues 0 and -2.
  ASSERT_EQ(ZQloadQCData(model, 8, qrow, q1, q2, qv), 0);
  int check[3] = {-1, 0, 1}, types[3] = {-1, -1, -1};
  ASSERT_EQ(ZQcheckQterms(model, 3, check, types), 0);
  EXPECT_EQ(types[0], 2);
  EXPECT_EQ(types[1], 1);
  EXPECT_EQ(types[2], 5);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace

namespace {

TEST_F(QtermsModel, EigenvaluesOfARowLeaveItsDataAsTheyWere) {
  // Row 1 holds [[1,2],[2,1]] on x1, x2 (x0 absent): eigenvalues -1, 0, 3.
  double ev[2] = {0, 0};
  // SA asks for the algebraically smallest eigenvalue and LA for the largest.
  char sa[] = "SA", la[] = "LA";
  testing::internal::CaptureStdout();  // the eigen solver traces to standard output
  ASSERT_EQ(ZQgetQCEigs(model_, 1, sa, ev, nullptr, 1, 3, 0, 0), 0);
  EXPECT_NEAR(ev[0], -1.0, 1e-10);
  ASSERT_EQ(ZQgetQCEigs(model_, 1, la, ev, nullptr, 1, 3, 0, 0), 0);
  EXPECT_NEAR(ev[0], 3.0, 1e-10);
  EXPECT_EQ(ZQgetQCEigs(model_, 0, sa, ev, nullptr, 1, 3, 0, 0), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetQCEigs(model_, 1, sa, ev, nullptr, 11, 0, 0, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetQCEigs(nullptr, 1, sa, ev, nullptr, 1, 3, 0, 0), ZQERR_ILLEGAL_NULL_POINTER);
  testing::internal::GetCapturedStdout();
  // Entries 3 and 5 are the diagonal values of row 1's block.
  EXPECT_EQ(model_->qc_val[3], 1.0);
  EXPECT_EQ(model_->qc_val[5], 1.0);
}

}  // namespace

#include "linalg/qterms.h"
#include "simplex/glp.h"

namespace {

TEST_F(QtermsModel, BasisEigenvaluesOfTheResidentWorkRecord) {
  double ev[1];
  char lm[] = "LM";
  EXPECT_EQ(ZQgetBasisEigs(model_, lm, ev, nullptr, 1, 3, 0, 0), ZQERR_INFO_NOT_AVAILABLE);
  // A 3-row basis of columns 2, 0, 1: upper triangular with diagonal 5, 2, 3.
  static int ind0[2] = {0, 1}, ind1[3] = {0, 1, 2}, ind2[1] = {0};
  static double val0[2] = {7, 2}, val1[3] = {1, 4, 3}, val2[1] = {5};
  lu_spcol cols[3];
  cols[0].len = 2, cols[0].ind = ind0, cols[0].val = val0;
  cols[1].len = 3, cols[1].ind = ind1, cols[1].val = val1;
  cols[2].len = 1, cols[2].ind = ind2, cols[2].val = val2;
  // Basis position k takes column rbas[k], so the rows of B are (5, 7, 1), (0, 2, 4) and (0, 0,
  // 3); with x all ones, y[0] = 13.
  int rbas[3] = {2, 0, 1};
  glp *w = new glp;
  w->m = 3;
  w->col = cols;
  w->rbas = rbas;
  model_->glp_ = w;
  double x[3] = {1, 1, 1}, y[3];
  ASSERT_EQ(zqi_calc_Bx(w, x, y), 0);
  EXPECT_EQ(y[0], 13);
  testing::internal::CaptureStdout();  // the eigen solver traces to standard output
  // The result is kept and checked after the capture ends, since a failing ASSERT returns at once
  // and would leave the output captured.
  const int rc = ZQgetBasisEigs(model_, lm, ev, nullptr, 1, 3, 0, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  EXPECT_NEAR(ev[0], 5.0, 1e-10);
  // The record and the arrays behind it belong to this test, so the links are cut before w is
  // deleted and the fixture deletes the model.
  model_->glp_ = nullptr;
  w->col = nullptr;
  w->rbas = nullptr;
  delete w;
  EXPECT_EQ(zqi_calc_Bx(nullptr, x, y), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace

namespace {

TEST_F(QtermsModel, ProductWithABlockOfTheModel) {
  const double x[3] = {1, 2, 3};
  double y[3];
  ASSERT_EQ(zqi_calc_Qx(model_, 1, x, y), 0);  // [[1,2],[2,1]] on x1, x2
  // x0 is not in the block, yet its entry of y must be written as 0.
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 2 + 2 * 3);
  EXPECT_EQ(y[2], 2 * 2 + 3);
  EXPECT_EQ(zqi_calc_Qx(model_, 2, x, y), ZQERR_INDEX_OUT_OF_RANGE);
}

}  // namespace
