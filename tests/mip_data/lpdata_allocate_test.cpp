// The lpdata working record built from models: counts, both matrix
// orientations sorted and consistent with the model, nonlinear marks of
// quadratic and conic parts, objective levels, light set-up, the ratio
// scan, and error paths that leave a cleared record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mip_data_fixture.h"

namespace tarvo_test {
namespace {

using LpdataAllocate = MipDataTest;

// Every vector of m lists ascending indices; both orientations hold the
// same entries as the model's column data.
void expect_matrices_match_model(ZQmodel *model, const lpdata &lp) {
  int n = lp.n, m = lp.m;
  std::vector<int> beg(n + 1), len(n), rows(lp.nnz + 1);
  std::vector<double> vals(lp.nnz + 1);
  ASSERT_EQ(ZQgetLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, beg.data(), len.data(),
                        vals.data(), rows.data(), nullptr, nullptr), 0);
  std::vector<double> dense(static_cast<size_t>(n) * m, 0.0), byrow(dense.size(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = beg[j]; k < beg[j] + len[j]; ++k)
      if (vals[k] != 0.0) dense[static_cast<size_t>(rows[k]) * n + j] += vals[k];
  for (int j = 0; j < n; ++j)
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p) {
      if (p > lp.acol->starts[j]) {
        ASSERT_LT(lp.acol->indices[p - 1], lp.acol->indices[p]);
      }
      EXPECT_EQ(dense[static_cast<size_t>(lp.acol->indices[p]) * n + j], lp.acol->values[p]);
    }
  for (int i = 0; i < m; ++i)
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      if (p > lp.arow->starts[i]) {
        ASSERT_LT(lp.arow->indices[p - 1], lp.arow->indices[p]);
      }
      byrow[static_cast<size_t>(i) * n + lp.arow->indices[p]] = lp.arow->values[p];
    }
  EXPECT_EQ(byrow, dense);
}

TEST_F(LpdataAllocate, SampleModelsGiveCountsAndSortedMatrices) {
  for (const char *name : {"afiro.mps", "exmip1.mps", "p0033.mps", "conic.mps", "share2qp.mps"}) {
    SCOPED_TRACE(name);
    if (!load_sample(name)) {
      std::printf("skipping %s: not readable here\n", name);
      continue;
    }
    int n, m, ncone, nnz, nqc, l[6];
    ASSERT_EQ(ZQgetDimensions(model_, &n, &m, &ncone, &nnz, &nqc, &l[0], &l[1], &l[2], &l[3],
                              &l[4], &l[5]), 0);
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &lp_, 2, 3, 1e-9, 0, 0, 1), 0);
    EXPECT_EQ(lp_.n, n);
    EXPECT_EQ(lp_.m, m);
    EXPECT_EQ(lp_.ncone, ncone);
    EXPECT_EQ(lp_.nnz + lp_.ndropped, nnz);
    EXPECT_EQ(lp_.mcap, m + 2);
    EXPECT_EQ(lp_.ecap, 3);
    EXPECT_EQ(lp_.has_a, 1);
    EXPECT_EQ(lp_.arow->maxnvec, m + 2);
    EXPECT_EQ(lp_.acol->maxnvec, n + 3);
    EXPECT_EQ(lp_.nqc, nqc);
    EXPECT_EQ(lp_.is_nonlinear, nqc > 0 || ncone > 0 ? 1 : 0);
    expect_matrices_match_model(model_, lp_);
    // Levels cover every column, and the order lists them by level.
    for (int t = 1; t < n; ++t)
      EXPECT_LE(lp_.objlev[lp_.objlev_order[t - 1]], lp_.objlev[lp_.objlev_order[t]]);
    for (int i = 0; i < m; ++i) {
      const char s = lp_.rowsense[i];
      const int want = s == 'G' ? -1 : s == 'L' ? 1 : s == 'N' ? -2 : 0;
      EXPECT_EQ(lp_.rowtype[i], want) << i;
    }
    lpdata_delete(&lp_);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
  }
}

TEST_F(LpdataAllocate, QuadraticMarks) {
  // The objective term x0 * x1 and a row term x2 * x2 in row 1.
  DenseMip d = make_dense_mip(4, 0, 5, {{{1, 1, 1, 0}, 'L', 4}, {{0, 0, 1, 1}, 'L', 4}},
                              {1, 0, 0, 0});
  load(d, false);
  const int qrows[] = {-1, 1}, q1[] = {0, 2}, q2[] = {1, 2};
  const double qv[] = {1.0, 2.0};
  ASSERT_EQ(ZQloadQCData(model_, 2, qrows, q1, q2, qv), 0);
  ASSERT_EQ(lpdata_allocate(model_, 0, 0, &lp_, 0, 0, 1e-9, 0, 0, 0), 0);
  const int want[] = {COLF_NONLINEAR, COLF_NONLINEAR, COLF_NONLINEAR, 0};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(lp_.colflags[j] & COLF_NONLINEAR, want[j]) << j;
  EXPECT_EQ(lp_.nqc, 2);
  EXPECT_EQ(lp_.obj_nlin, 1);  // the objective entry marks no row
  EXPECT_EQ(lp_.nnlrow, 1);
  EXPECT_EQ(lp_.rowmark[0] & ROWM_NONLINEAR, 0);
  EXPECT_EQ(lp_.rowmark[1] & ROWM_NONLINEAR, ROWM_NONLINEAR);
  EXPECT_EQ(lp_.is_nonlinear, 1);
}

TEST_F(LpdataAllocate, ObjectiveLevelsGroupEqualCosts) {
  // Costs 0, 3, 3.0000000001, 5, 0.5, 3 over one row.
  DenseMip d = make_dense_mip(6, 0, 1, {{{1, 1, 1, 1, 1, 1}, 'L', 4}},
                              {0, 3, 3.0000000001, 5, 0.5, 3});
  load(d, false);
  ASSERT_EQ(lpdata_allocate(model_, 0, 0, &lp_, 0, 0, 1e-9, 0, 0, 1), 0);
  EXPECT_EQ(lp_.obj_nnz, 5);
  EXPECT_EQ(lp_.nobjlev, 4);
  const std::vector<int> want{0, 2, 2, 3, 1, 2};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(lp_.objlev[j], want[j]) << j;
  const std::vector<int> order{0, 4, 1, 2, 5, 3};
  for (int t = 0; t < 6; ++t) EXPECT_EQ(lp_.objlev_order[t], order[t]) << t;
  EXPECT_DOUBLE_EQ(lp_.obj_cmax, 5.0);
  EXPECT_DOUBLE_EQ(lp_.obj_clast, 3.0);
}

// The costs by column give what the sparse list gives: a cost at or below
// the tolerance is 0 in both, and so are the extra columns' costs.
TEST_F(LpdataAllocate, CostsByColumnMatchTheSparseList) {
  DenseMip d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'L', 3}}, {0, 3, 1e-12, -2, 0.5});
  load(d, false);
  ASSERT_EQ(lpdata_allocate(model_, 0, 1, &lp_, 2, 3, 1e-9, 0, 0, 1), 0);
  ASSERT_EQ(lp_.obj_nnz, 3);
  ASSERT_EQ(lp_.obj_ncost, 8);  // the columns and the room for 3 more
  const std::vector<double> want{0, 3, 0, -2, 0.5, 0, 0, 0};
  for (int j = 0; j < lp_.obj_ncost; ++j) {
    double sparse = 0.0;
    for (int t = 0; t < lp_.obj_nnz; ++t)
      if (lp_.obj_ind[t] == j) sparse = lp_.obj_val[t];
    EXPECT_EQ(lp_.obj_cost[j], sparse) << j;
    EXPECT_EQ(lp_.obj_cost[j], want[j]) << j;
  }
}

TEST_F(LpdataAllocate, MaximisationAndEmptyRows) {
  DenseMip d = make_dense_mip(3, 0, 4, {}, {2, 0, -1}, -1);
  load(d, false);
  ASSERT_EQ(lpdata_allocate(model_, 1, 1, &lp_, 1, 0, 1e-9, 0, 0, 1), 0);
  EXPECT_EQ(lp_.objsense, -1);
  EXPECT_EQ(lp_.objsign, -1.0);
  EXPECT_EQ(lp_.obj_val[0], 2.0);  // costs kept as loaded
  EXPECT_EQ(lp_.obj_val[1], -1.0);
  EXPECT_EQ(lp_.nnz, 0);
  EXPECT_EQ(lp_.arow->nvec, 0);
  EXPECT_EQ(lp_.nobjlev, 3);  // level 0 for the zero cost, then 1 and 2
  EXPECT_EQ(lp_.ub[2], 4.0);
}

TEST_F(LpdataAllocate, ErrorsLeaveAClearedRecord) {
  // An empty model refuses the dimension query.
  const int rc = lpdata_allocate(model_, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 1);
  EXPECT_NE(rc, 0);
  lpdata zero{};
  EXPECT_EQ(std::memcmp(&lp_, &zero, sizeof(lpdata)), 0);
  lpdata_delete(&lp_);  // harmless after the failure
  EXPECT_EQ(lpdata_allocate(nullptr, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_NE(lpdata_set_dim(model_, &lp_, 1e-9), 0);
  EXPECT_EQ(std::memcmp(&lp_, &zero, sizeof(lpdata)), 0);
}

TEST_F(LpdataAllocate, LightSetUpAndMatrixRebuild) {
  DenseMip d = make_dense_mip(2, 0, 10, {{{2, -8}, 'L', 4}, {{0, 0}, 'G', 0}}, {1, 1}, -1);
  load(d, false);
  ASSERT_EQ(lpdata_set_dim(model_, &lp_, 1e-7), 0);
  EXPECT_EQ(lp_.n, 2);
  EXPECT_EQ(lp_.m, 2);
  EXPECT_EQ(lp_.mcap, 2);
  EXPECT_EQ(lp_.objsign, -1.0);
  EXPECT_EQ(lp_.acol, nullptr);
  lpdata_delete(&lp_);
  ASSERT_EQ(lpdata_allocate(model_, 0, 0, &lp_, 0, 0, 1e-9, 0, 0, 0), 0);
  lpdata_delete_arow(&lp_);
  ASSERT_EQ(lpdata_create_arow(&lp_), 1);
  lpdata_delete_acol(&lp_.acol);
  ASSERT_EQ(lpdata_create_acol(&lp_), 1);
  expect_matrices_match_model(model_, lp_);
  std::vector<double> rmax(2);
  EXPECT_EQ(lpdata_set_rmax(&lp_, rmax.data(), nullptr), 0);
  EXPECT_EQ(rmax[0], 8.0);
  EXPECT_EQ(rmax[1], 0.0);
  EXPECT_EQ(lp_.ratio_max, 4.0);
  EXPECT_EQ(lp_.ratio_row, 0);
  const int active[2] = {0, -1};  // column 1 removed
  lpdata_set_rmax(&lp_, rmax.data(), active);
  EXPECT_EQ(rmax[0], 2.0);
}

}  // namespace
}  // namespace tarvo_test
