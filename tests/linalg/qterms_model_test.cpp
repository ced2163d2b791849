// Convexity check of the quadratic rows of a model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

template <class T>
T *copy_array(const std::vector<T> &v) {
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
    model_->qc_rowmap = copy_array<int>({1, 0, 2});
    model_->qc_rowmap_len = 3;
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
  EXPECT_EQ(types[0], 4);  // singular semidefinite
  EXPECT_EQ(types[1], 0);  // no quadratic terms
  EXPECT_EQ(types[2], 1);
  EXPECT_EQ(ZQgetQtermLt(model_), 0);
}

TEST_F(QtermsModel, RefusesBadRowsAndNullModel) {
  int rows[2] = {0, -2}, types[2] = {7, 7};
  EXPECT_EQ(ZQcheckQterms(model_, 2, rows, types), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(types[0], 7);  // nothing written
  rows[1] = 2;
  EXPECT_EQ(ZQcheckQterms(model_, 2, rows, types), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQcheckQterms(nullptr, 2, rows, types), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetQtermLt(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
