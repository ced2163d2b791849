// The focus-row check's test model: a dense binary model loaded into the
// presolve working record with the check's work arrays and lists, and
// calls of the whole check (normal or restricted) and of the pairwise
// part alone. Shared by the focus-row and near-miss tests.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/gub/gub_focus.h"

namespace gubfocus {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct Model {
  tarvo_test::DenseMip d;
  MipKernel k;
  kgub::gub_work w;
  std::vector<int> chg;
  std::vector<int> colflags;  // the column flags, once a test sets one
  int nchg = 0, extended = 0, deferred = 0;
  Model(int n, const std::vector<DenseRow> &rows, int room)
      : d(make_dense_mip(n, 0, 1, rows)), k(d, std::vector<bool>(n, true)), chg(n + 1) {
    gubtest::classify(k);
    if (room) {
      EXPECT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->starts[n] + room), 1);
      EXPECT_EQ(lmat_resize_nnz(k.lp.arow, k.lp.arow->starts[k.m] + room), 1);
    } else {
      EXPECT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->starts[n]), 1);
      EXPECT_EQ(lmat_resize_nnz(k.lp.arow, k.lp.arow->starts[k.m]), 1);
    }
  }
  // Marks column j (all columns for -1) as lying in GUB rows of both
  // orientations, as the column classification would.
  void flag_both_orientations(int j) {
    if (colflags.empty()) colflags.assign(k.n + 1, 0), k.lp.colflags = colflags.data();
    for (int c = 0; c < k.n; ++c)
      if (j < 0 || c == j) colflags[c] |= COLF_BOTHGUB;
  }
  kgub::focus_call call() {
    kgub::focus_call c;
    c.pd = &k.pd, c.st = k.stack(), c.ps = &k.ps, c.w = &w;
    c.chg = chg.data(), c.nchg = &nchg, c.extended = &extended;
    return c;
  }
  int pre_gub(int r, int restricted = 0) {
    kgub::focus_call c = call();
    c.deferred = &deferred;
    return kgub::kgub_pre_gub(c, r, restricted);
  }
  int apply_proposals() {
    kgub::focus_call c = call();
    return kgub::gub_apply_proposals(c);
  }
  int check(int r) {
    kgub::focus_call c = call();
    if (!kgub::gub_focus_load(c, r)) return 0;
    const int s = kgub::check_GUB_row(c, r);
    kgub::gub_focus_clear(c);
    return s;
  }
  void expect_clean() const {
    for (int v : w.mark) EXPECT_EQ(v, 0);
    for (int v : w.shared) EXPECT_EQ(v, 0);
  }
  // Whether the conflict graph holds the edge between two literals
  // (column, sign: +1 for x_j).
  bool has_edge(int u, int su, int v, int sv) const {
    const cgraph *g = k.pd.cg;
    const int a = su > 0 ? u : u + g->n, b = sv > 0 ? v : v + g->n;
    int cnt = 0;
    cgraph_get_adj_edges(g, a, &cnt, nullptr);
    std::vector<int> adj(cnt + 1);
    cgraph_get_adj_edges(g, a, &cnt, adj.data());
    for (int e = 0; e < cnt; ++e)
      if (adj[e] == b) return true;
    return false;
  }
};

inline DenseRow row(std::vector<double> c, char s, double b) { return DenseRow{std::move(c), s, b}; }

}  // namespace gubfocus
