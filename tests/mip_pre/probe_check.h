// Checks shared by the probing tests: a row read from both matrix copies
// (they must agree and be ascending), the column counts, nonzeros and row
// sums against a recount, and the brute-force optimum of a random model
// against that of its reduced form (with a fixture holding the
// environment the brute force solves in).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"

namespace probe_check {

// Live entries of row i as (column, value), from the row-wise copy, and
// the same row read from the column-wise copy; they must agree and be
// ascending. Removed columns are left out (their entries may stay until a
// compaction).
inline std::vector<std::pair<int, double>> row_of(MipKernel &k, int i) {
  std::vector<std::pair<int, double>> byrow, bycol;
  for (int p = k.lp.arow->starts[i]; p < k.lp.arow->starts[i + 1]; ++p)
    if (k.lp.arow->values[p] != 0.0 && k.present(k.lp.arow->indices[p]))
      byrow.push_back({k.lp.arow->indices[p], k.lp.arow->values[p]});
  for (int j = 0; j < k.n; ++j) {
    if (!k.present(j)) continue;
    int last = -1;
    for (int p = k.lp.acol->starts[j]; p < k.lp.acol->starts[j + 1]; ++p) {
      if (k.lp.acol->values[p] == 0.0) continue;
      EXPECT_GT(k.lp.acol->indices[p], last) << "column " << j;
      last = k.lp.acol->indices[p];
      if (last == i) bycol.push_back({j, k.lp.acol->values[p]});
    }
  }
  for (size_t t = 1; t < byrow.size(); ++t) EXPECT_LT(byrow[t - 1].first, byrow[t].first);
  EXPECT_EQ(byrow, bycol);
  return byrow;
}

// Column counts, nonzeros and row sums equal a recount.
inline void expect_recount(MipKernel &k) {
  int nnz = 0;
  for (int j = 0; j < k.n; ++j) {
    int live = 0;
    for (int p = k.lp.acol->starts[j]; p < k.lp.acol->starts[j + 1]; ++p)
      live += k.lp.acol->values[p] != 0.0 && k.row_on(k.lp.acol->indices[p]);
    if (!k.present(j)) continue;  // a removed column's entries may stay until a compaction
    EXPECT_EQ(k.colcnt[j], live) << "column " << j;
    nnz += live;
  }
  EXPECT_EQ(k.ps.nnzA, nnz);
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    const int nmin = k.lp.row_nmin[i], nmax = k.lp.row_nmax[i], nt = k.lp.row_nnz[i];
    const double mn = k.lp.row_minres[i], mx = k.lp.row_maxres[i];
    k.refresh(i);
    EXPECT_EQ(k.lp.row_nmin[i], nmin) << "row " << i;
    EXPECT_EQ(k.lp.row_nmax[i], nmax) << "row " << i;
    EXPECT_EQ(k.lp.row_nnz[i], nt) << "row " << i;
    EXPECT_NEAR(k.lp.row_minres[i], mn, 1e-9) << "row " << i;
    EXPECT_NEAR(k.lp.row_maxres[i], mx, 1e-9) << "row " << i;
  }
}

// Every live row reads alike from both matrix copies (row_of's checks).
inline void expect_rows_read_alike(MipKernel &k) {
  for (int i = 0; i < k.m; ++i)
    if (k.row_on(i)) row_of(k, i);
}

// The brute-force optimum of the kernel's reduced model (column types as
// in types) is opt, the optimum of the model before: both missing or equal
// within 1e-6.
inline void expect_same_optimum(ZQenv *env, const std::optional<double> &opt, const MipKernel &k,
                                const std::string &types) {
  const auto after = tarvo_test::box_brute_force(env, {k.reduced(), types});
  ASSERT_EQ(opt.has_value(), after.has_value());
  if (opt) {
    EXPECT_NEAR(*after, *opt, 1e-6);
  }
}

// The probe's outcome on model d (column types as in types) in k: with
// infeasible (the probe proved it) d has no optimum; else the recount
// holds, every live row reads alike from both copies and the reduced model
// keeps d's brute-force optimum.
inline void expect_probe_kept(ZQenv *env, const tarvo_test::DenseMip &d, MipKernel &k, const std::string &types,
                              bool infeasible) {
  const auto opt = tarvo_test::box_brute_force(env, {d, types});
  if (infeasible) {
    EXPECT_FALSE(opt.has_value());
    return;
  }
  expect_recount(k);
  expect_rows_read_alike(k);
  expect_same_optimum(env, opt, k, types);
}

// A test fixture holding an environment for the brute-force solves.
class SolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
  }
  void TearDown() override {
    if (env_) ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
};

}  // namespace probe_check
