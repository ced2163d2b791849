// Helpers of the duplicate-row suites: room for slack columns behind a
// fixture's columns, the consistency check every pass must leave behind
// (counts, both matrix copies, activity sums), and a call of the
// duplicate-row pass with work areas of the size it asks for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_dup_rows.h"

// Room for `extra` slack columns behind the fixture's columns.
inline void grow_columns(MipKernel &k, int extra) {
  const int N = k.n + extra;
  k.lb.resize(N), k.ub.resize(N), k.cost.resize(N), k.colcnt.resize(N), k.intmap.resize(N, -1);
  k.colflags.resize(N), k.colclass.resize(N), k.isbin.resize(N), k.colroom.resize(N);
  k.colmarks_v.resize(N), k.colinfo_v.resize(N), k.impint_marks.resize(N + k.m);
  k.pd.lb = k.lb.data(), k.pd.ub = k.ub.data(), k.pd.cost = k.cost.data();
  k.pd.colcnt = k.colcnt.data(), k.ip.intmap = k.intmap.data();
  k.lp.colflags = k.colflags.data(), k.lp.colclass = k.colclass.data();
  k.pd.isbin = k.isbin.data(), k.pd.colroom = k.colroom.data();
  k.pd.colmarks = k.colmarks_v.data(), k.pd.colinfo = k.colinfo_v.data();
  k.pd.impint = k.impint_marks.data(), k.lp.obj_dense = k.cost.data();
  k.pd.prestate.stack.colflag = k.colflags.data();
  lmat *old = k.lp.acol;
  lmat *a = lmat_make(k.n, N, old->maxnnz);
  std::copy(old->starts, old->starts + k.n + 1, a->starts);
  std::copy(old->indices, old->indices + old->starts[k.n], a->indices);
  std::copy(old->values, old->values + old->starts[k.n], a->values);
  lmat_destroy(&old);
  k.lp.acol = a;
  k.lp.ecap = extra, k.lp.eused = 0;
}

// Counts and both matrix copies agree with a recount over the live rows,
// and the activity summary of every row not flagged stale equals a
// recomputation.
inline void expect_consistent(MipKernel &k) {
  std::vector<std::tuple<int, int, double>> by_row, by_col;
  std::vector<int> cnt(k.lp.n, 0);
  for (int i = 0; i < k.lp.m; ++i) {
    if (!k.row_on(i)) continue;
    for (auto [j, v] : k.row(i))
      if (v != 0.0 && k.colcnt[j] >= 0) by_row.emplace_back(i, j, v), ++cnt[j];
  }
  const lmat *a = k.lp.acol;
  for (int j = 0; j < k.lp.n; ++j)
    for (int q = a->starts[j]; q < a->starts[j + 1]; ++q)
      if (a->values[q] != 0.0 && k.row_on(a->indices[q]) && k.colcnt[j] >= 0)
        by_col.emplace_back(a->indices[q], j, a->values[q]);
  std::sort(by_row.begin(), by_row.end());
  std::sort(by_col.begin(), by_col.end());
  EXPECT_EQ(by_row, by_col);
  for (int j = 0; j < k.lp.n; ++j) {
    if (k.colcnt[j] >= 0) {
      EXPECT_EQ(k.colcnt[j], cnt[j]) << "column " << j;
    }
  }
  EXPECT_EQ(k.ps.nnzA, static_cast<int>(by_row.size()));
  for (int i = 0; i < k.lp.m; ++i) {
    if (!k.row_on(i) || (k.rowflags[i] & ROWF_UNSAFE)) continue;
    const double lo = k.row_minres[i], hi = k.row_maxres[i];
    const int nn = k.row_nnz[i];
    k.refresh(i);
    EXPECT_EQ(k.row_nnz[i], nn) << "row " << i;
    EXPECT_NEAR(k.row_minres[i], lo, 1e-9) << "row " << i;
    EXPECT_NEAR(k.row_maxres[i], hi, 1e-9) << "row " << i;
  }
}

inline int run_dup_rows(MipKernel &k, int *again = nullptr) {
  const dup_row_sizes need = mip_dup_row_sizes(&k.lp);
  std::vector<int> iw(need.ints, 0);
  std::vector<double> dw(need.doubles, 0.0);
  int a = 0;
  const int r = mip_dup_row(&k.pd, &k.ps, iw.data(), iw.size(), dw.data(), dw.size(), &a);
  if (again) *again = a;
  return r;
}
