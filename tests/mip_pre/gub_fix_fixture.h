// Working records for the GUB fixing steps: the MIP fixture with room for
// inserted entries, the pass's scratch arrays, row classes from the row
// classifier, and the invariants every step must leave behind (entries in
// ascending order, both matrix copies agreeing, scratch arrays zero, the
// counts equal to a recount).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_gub_fix.h"

namespace gubfix_test {

struct GubKernel : MipKernel {
  std::vector<int> rowtag_v, iwork, dwork;

  GubKernel(const tarvo_test::DenseMip &d, std::vector<bool> is_int, int spare = 64)
      : MipKernel(d, std::move(is_int), spare), rowtag_v(d.m, 0) {
    pd.rowtag = rowtag_v.data();
    pd.gubflag = 1;
    iwork.assign(3 * (m + n) + 2, 0);
    dwork.assign(4 * n + 3 * m + 2, 0);
    classify();
  }
  GubKernel(const tarvo_test::DenseMip &d, int spare = 64)
      : GubKernel(d, std::vector<bool>(d.n, true), spare) {}

  void classify() {
    for (int i = 0; i < m; ++i)
      if (row_on(i)) rowclass[i] = static_cast<char>(cls(i));
  }
  int pass() {
    return mip_gub_fixing_simple(&pd, stack(), &par, &ps, iwork.data(), dwork.data(),
                                 static_cast<int>(iwork.size()), static_cast<int>(dwork.size()), 1,
                                 0);
  }
  // Row i's live entries as a map column -> value (present columns only).
  std::map<int, double> row_map(int i) const {
    std::map<int, double> out;
    for (auto [j, v] : row(i))
      if (present(j)) out[j] = v;
    return out;
  }
  int live_rows() const {
    int c = 0;
    for (int i = 0; i < m; ++i) c += row_on(i);
    return c;
  }
};

// Every invariant the steps keep.
inline void expect_consistent(const GubKernel &k) {
  const lmat *a = k.lp.acol, *r = k.lp.arow;
  std::map<std::pair<int, int>, double> bycol, byrow;
  int nnz = 0;
  for (int j = 0; j < k.n; ++j) {
    int last = -1, cnt = 0;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
      const int i = a->indices[p];
      if (a->values[p] == 0.0 || !k.row_on(i)) continue;
      EXPECT_GT(i, last) << "column " << j << " out of order";
      last = i, ++cnt;
      if (k.present(j)) bycol[{i, j}] = a->values[p];
    }
    if (k.present(j)) {
      EXPECT_EQ(k.colcnt[j], cnt) << "column " << j;
      nnz += cnt;
    }
  }
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    int last = -1, cnt = 0;
    for (int q = r->starts[i]; q < r->starts[i + 1]; ++q) {
      const int j = r->indices[q];
      if (r->values[q] == 0.0 || !k.present(j)) continue;
      EXPECT_GT(j, last) << "row " << i << " out of order";
      last = j, ++cnt;
      byrow[{i, j}] = r->values[q];
    }
    const int slack = k.rowtype[i] == 1 || k.rowtype[i] == -1;
    EXPECT_EQ(k.row_nnz[i], cnt + slack) << "row " << i;
  }
  EXPECT_EQ(bycol, byrow) << "the two copies differ";
  EXPECT_EQ(k.ps.nnzA, nnz);
  for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.rowtag_v[i], 0) << "rowtag " << i;
  for (int j = 0; j < k.n; ++j) {
    EXPECT_EQ(k.colmarks_v[j], 0) << "colwork " << j;
    EXPECT_EQ(k.colroom[j], 0) << "colroom " << j;
  }
  for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.rowroom[i], 0) << "rowroom " << i;
}

// Every point of the reduced model, replayed through the postsolve stack,
// is a point of the model as built: no reduction lets in a point the model
// excludes. (Reductions by dominance may drop points; the optimum is
// checked by expect_replay.)
inline void expect_reduced_points_replay(GubKernel &k) {
  const tarvo_test::DenseMip r = k.reduced();
  for (const std::vector<double> &xr : tarvo_test::oracle_points(r)) {
    std::vector<double> x(k.n, 0.0);
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(tarvo_test::oracle_feasible(k.d, x, 1e-7)) << "a reduced point replays outside";
  }
}

}  // namespace gubfix_test
