// The model's cut pool: filing cuts, appending them as rows behind the
// model's own data and taking them out again without a trace.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/cut_pool.h"
#include "model_fixture.h"

namespace model_test {
namespace {

class CutPoolTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    int rc = -1;
    pool_ = cp_create(&rc);
    ASSERT_NE(pool_, nullptr);
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override {
    if (model_ && model_->cutpool == pool_) model_->cutpool = nullptr;
    cp_free(pool_);
    ModelTest::TearDown();
  }
  // Everything a solve reads of the linear data, in one comparable record.
  struct Snapshot {
    int m, n, nnz;
    std::vector<Entries> cols;
    std::vector<double> rhs;
    std::string types;
    bool operator==(const Snapshot &) const = default;
  };
  Snapshot snap() {
    Snapshot s{model_->ncons, model_->nvars, model_->nnz, {}, {}, {}};
    for (int j = 0; j < model_->nvars; ++j) s.cols.push_back(col(j));
    s.rhs.assign(model_->rhs, model_->rhs + model_->ncons);
    s.types.assign(model_->contype, model_->contype + model_->ncons);
    return s;
  }
  ZQcutpool *pool_ = nullptr;
};

TEST_F(CutPoolTest, FilingChecksEverythingBeforeThePoolChanges) {
  load_small();
  const int c2[] = {0, 3};
  const double a2[] = {1.0, 2.0};
  const int bad[] = {0, 4};
  const double nan[] = {1.0, std::nan("")};
  struct Case {
    ZQcutpool *pool;
    int nterms;
    const int *cols;
    const double *coef;
    double rhs;
    int expect;
  } cases[] = {
      {nullptr, 2, c2, a2, 1.0, ZQERR_ILLEGAL_NULL_POINTER},
      {pool_, 2, nullptr, a2, 1.0, ZQERR_ILLEGAL_NULL_POINTER},
      {pool_, 2, bad, a2, 1.0, ZQERR_COLUMN_INDEX_OUT_OF_RANGE},
      {pool_, -1, c2, a2, 1.0, ZQERR_ERROR_IN_INPUT},
      {pool_, 2, c2, nan, 1.0, ZQERR_ERROR_IN_INPUT},
      {pool_, 2, c2, a2, INFINITY, ZQERR_ERROR_IN_INPUT},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(cp_insert_one_cut_cutpool2(model_, c.pool, c.nterms, c.cols, c.coef, c.rhs, 0.0, 1),
              c.expect);
    EXPECT_EQ(pool_->count(), 0);
    EXPECT_TRUE(pool_->cols.empty());
  }
  // Terms within the tolerance are left out; the sense gives the row type.
  const int c3[] = {0, 1, 2};
  const double a3[] = {1.0, 1e-17, -3.0};
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 3, c3, a3, 7.0, 2.220446049250313e-16, -1),
            0);
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 0, nullptr, nullptr, 0.0, 0.0, 0), 0);
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 2, c2, a2, 1.0, 0.0, 5), 0);
  EXPECT_EQ(pool_->beg, (std::vector<int>{0, 2, 2, 4}));
  EXPECT_EQ(pool_->cols, (std::vector<int>{0, 2, 0, 3}));
  EXPECT_EQ(std::string(pool_->type.begin(), pool_->type.end()), "GEL");
}

TEST_F(CutPoolTest, CutsAreAppendedAsRowsAndTakenOutWithoutATrace) {
  load_small();
  const Snapshot before = snap();
  const int ca[] = {1, 3};  // column 1 has a free slot, column 3 has none
  const double va[] = {7.0, -1.0};
  const int cb[] = {0, 1, 2};
  const double vb[] = {2.0, 3.0, 4.0};
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 2, ca, va, 5.0, 0.0, 1), 0);
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 3, cb, vb, -1.0, 0.0, -1), 0);
  model_->cutpool = pool_;
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(cp_cuts_in_use(model_), 1);
  ASSERT_EQ(model_->ncons, 5);
  EXPECT_EQ(model_->nnz, before.nnz + 5);
  EXPECT_EQ(row(3), (Entries{{1, 7.0}, {3, -1.0}}));
  EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
  EXPECT_EQ(std::string(model_->contype, 5), "LGELG");
  EXPECT_DOUBLE_EQ(model_->rhs[3], 5.0);
  EXPECT_DOUBLE_EQ(model_->rhs[4], -1.0);
  // The model's own rows are untouched and every column stays in row order.
  for (int i = 0; i < 3; ++i) {
    const Entries r = row(i);
    Entries expect;
    for (int j = 0; j < 4; ++j)
      for (auto [ri, v] : before.cols[j])
        if (ri == i) expect.emplace_back(j, v);
    EXPECT_EQ(r, expect) << i;
  }
  for (int j = 0; j < 4; ++j) {
    const Entries c = col(j);
    for (size_t k = 1; k < c.size(); ++k) EXPECT_LT(c[k - 1].first, c[k].first);
  }
  // A second use changes nothing.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(model_->ncons, 5);
  ASSERT_EQ(ZQunuseCuts(model_), 0);
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  EXPECT_EQ(snap(), before);
  EXPECT_EQ(ZQunuseCuts(model_), 0);
  EXPECT_EQ(snap(), before);
  // Used again, the same rows come back.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
  ASSERT_EQ(ZQunuseCuts(model_), 0);
  EXPECT_EQ(snap(), before);
}

TEST_F(CutPoolTest, UseWithoutCutsOrWithAStaleColumnLeavesTheModel) {
  load_small();
  const Snapshot before = snap();
  EXPECT_EQ(ZQuseCuts(model_), 0);  // no pool
  model_->cutpool = pool_;
  EXPECT_EQ(ZQuseCuts(model_), 0);  // an empty pool
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  // A cut filed for a column the model no longer has.
  const int c[] = {3};
  const double v[] = {1.0};
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 1, c, v, 1.0, 0.0, 1), 0);
  const int gone[] = {3};
  ASSERT_EQ(ZQdeleteVariables(model_, 1, gone), 0);
  const Snapshot shrunk = snap();
  EXPECT_EQ(ZQuseCuts(model_), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  EXPECT_EQ(snap(), shrunk);
  EXPECT_NE(shrunk, before);
}

// A relaxation solved inside a MIP search carries the pooled cuts; the call
// ends with the model's own rows and the pool handle back in place.
TEST_F(CutPoolTest, RelaxationInsideAMipSearchIsSolvedWithTheCuts) {
  // min -x - y with x + y <= 4, 0 <= x, y <= 3; the cut x + y <= 3.
  double c[] = {-1, -1}, b[] = {4}, lb[] = {0, 0}, ub[] = {3, 3}, a[] = {1, 1};
  int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0.0, c, b, "L", 2, beg, len, a, rows, lb, ub), 0);
  const int cc[] = {0, 1};
  const double cv[] = {1.0, 1.0};
  ASSERT_EQ(cp_insert_one_cut_cutpool2(model_, pool_, 2, cc, cv, 3.0, 0.0, 1), 0);
  model_->cutpool = pool_;
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_NEAR(model_->sol->pobj, -4.0, 1e-9);  // the host's own solve ignores the pool
  model_->SplexPam_->inMIP = 1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  model_->SplexPam_->inMIP = 0;
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(model_->sol->pobj, -3.0, 1e-9);
  EXPECT_EQ(model_->cutpool, pool_);
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_EQ(model_->nnz, 2);
}

}  // namespace
}  // namespace model_test
