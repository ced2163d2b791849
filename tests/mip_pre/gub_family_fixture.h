// Shared pieces of the knapsack-GUB family's tests: a working record with
// classified rows, the GUB membership index built as the driver builds it,
// the work arrays a row reduction borrows, and the consistency check run
// after every call (both matrix copies agree, entry counts, column states
// and the nonzero count match the live entries, rows stay in ascending
// column order).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/gub/gub_family.h"

namespace gubtest {

inline void classify(MipKernel &k) {
  for (int i = 0; i < k.m; ++i)
    if (k.row_on(i)) k.rowclass[i] = static_cast<char>(k.cls(i));
}

// The index over the classified rows, in arrays of its own.
struct Index {
  std::vector<int> origin, start, list, rowset;
  kgub::gubsets g;
  explicit Index(MipKernel &k) : origin(k.m * (k.n + 1) + 1), start(k.n + 1), rowset(k.m) {
    g.origin = origin.data(), g.start = start.data(), g.row_set = rowset.data();
    g.nsets = kgub::mip_gubelcon(&k.lp, &k.ip, &g.nmember, g.origin, g.start, k.lp.rowclass,
                                 k.lb.data(), k.ub.data());
    list.assign(g.nmember + 1, 0);
    g.list = list.data();
    kgub::mip_gubcol(&k.lp, &k.ip, g.nsets, g.list, g.origin, g.start, k.lb.data(), k.ub.data());
    kgub::gub_row_set_map(g, k.m);
  }
  std::vector<int> sets_of(int j) const {
    return std::vector<int>(list.begin() + start[j], list.begin() + start[j + 1]);
  }
};

// What a row reduction borrows from the driver.
struct Work {
  std::vector<int> group, hits, touched, room, chg, chgmark, colwork;
  std::vector<double> dwork;
  int nchg = 0, glb = 0;
  Work(const MipKernel &k, const Index &ix)
      : group(k.n), hits(ix.g.nsets + 1), touched(ix.g.nsets + 1), room(4 * k.n + 8),
        chg(k.n + k.m + 1), chgmark(k.n), colwork(k.n), dwork(4 * k.n + 8) {}
  kgub::kgub_args args(MipKernel &k, const Index &ix) {
    kgub::kgub_args a;
    a.g = &ix.g, a.st = k.stack(), a.par = &k.par, a.ps = &k.ps;
    a.group = group.data(), a.hits = hits.data(), a.touched = touched.data();
    a.dwork = dwork.data(), a.dlen = static_cast<int>(dwork.size());
    a.room = room.data(), a.roomlen = static_cast<int>(room.size());
    a.chg = chg.data(), a.nchg = &nchg, a.glb_recheck = &glb, a.no_sets_ok = 1;
    a.colwork = colwork.data(), a.chgmark = chgmark.data();
    return a;
  }
  // Every per-column and per-set mark is back at zero.
  void expect_cleared() const {
    for (int v : group) EXPECT_EQ(v, 0);
    for (int v : hits) EXPECT_EQ(v, 0);
  }
};

// The two matrix copies and the counts agree with the live entries.
inline void expect_consistent(const MipKernel &k) {
  int live_nnz = 0;
  for (int j = 0; j < k.n; ++j) {
    if (!k.present(j)) continue;
    int cnt = 0;
    for (auto [i, v] : k.column(j))
      if (k.row_on(i)) ++cnt;
    EXPECT_EQ(k.colcnt[j], cnt) << "column " << j;
    live_nnz += cnt;
  }
  EXPECT_EQ(k.ps.nnzA, live_nnz);
  for (int i = 0; i < k.m; ++i) {
    if (!k.row_on(i)) continue;
    int cnt = 0, last = -1;
    for (auto [j, v] : k.row(i)) {
      EXPECT_GT(j, last) << "row " << i << " out of order";
      last = j;
      if (!k.present(j)) continue;
      ++cnt;
      double cv = 0.0;
      for (auto [r, w] : k.column(j))
        if (r == i) cv = w;
      EXPECT_EQ(cv, v) << "row " << i << " column " << j;
    }
    const int slack = k.rowtype[i] == 1 || k.rowtype[i] == -1 ? 1 : 0;
    EXPECT_EQ(k.row_nnz[i] - slack, cnt) << "row " << i;
  }
}

// The live coefficients of row i by column (0 for others).
inline std::vector<double> row_coefs(const MipKernel &k, int i) {
  std::vector<double> c(k.n, 0.0);
  for (auto [j, v] : k.row(i))
    if (k.present(j)) c[j] = v;
  return c;
}

// Every point of the reduced model, replayed, is a point of the model.
inline void expect_no_point_let_in(MipKernel &k) {
  for (const std::vector<double> &xr : tarvo_test::oracle_points(k.reduced())) {
    std::vector<double> x(k.n, 0.0);
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(tarvo_test::oracle_feasible(k.d, x, 1e-7)) << "a reduced point replays outside";
  }
}

}  // namespace gubtest
