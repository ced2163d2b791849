// Coefficient tightening of knapsack rows over their GUB sets: fixture
// rows through the knapsack reduction (shift of a set, a member raised to
// the row's room, the single-column rules of L and G rows), the
// equal-coefficient step and the refusals on a hand-built view, and random
// rows where the reduced model must keep exactly the integer points of the
// original (no point lost, none gained).
#include <gtest/gtest.h>

#include <random>

#include "gub_family_fixture.h"
#include "mip/presolve/gub/gub_tight.h"

namespace {

using gubtest::Index;
using gubtest::Work;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct TightCase {
  const char *name;
  std::vector<DenseRow> rows;  // row 0 is reduced, the rest are set rows
  std::vector<double> coefs;   // row 0 afterwards
  double rhs;
};

TEST(GubTight, KnapsackRowsTightenOverTheirSets) {
  const std::vector<TightCase> cases = {
      // The set {x0, x1} may use 6 - 2 = 4 of the row; both members exceed
      // it by 1, so the set shifts: x0 + x1 + 2 y <= 2.
      {"set shifted by the room", {{{5, 5, 2, 0}, 'L', 6}, {{1, 1, 0, 0}, 'L', 1}},
       {1, 1, 2, 0}, 2},
      // With x2 at 1 the row leaves 3 to the set: x1's 1 is raised to 3
      // (x0 keeps its 4). x1 was the set's smallest, so the call ends there
      // and x2 waits for the next one.
      {"member raised to the room", {{{4, 1, 3, 0}, 'L', 6}, {{1, 1, 0, 0}, 'L', 1}},
       {4, 3, 3, 0}, 6},
      // No set holds two of the row's columns: x2's 9 is cut to the 5 the
      // others' maximum leaves it, the side drops by 4.
      {"single column cut to the room", {{{3, 2, 9, 0}, 'L', 9}, {{1, 0, 0, 1}, 'L', 1}},
       {3, 2, 5, 0}, 5},
      // The G-row mirror: x2 meets the row alone with 3 as well as with 5.
      {"G row column cut", {{{3, 3, 5, 0}, 'G', 3}, {{0, 0, 0, 1}, 'L', 1}}, {3, 3, 3, 0}, 3},
  };
  for (const TightCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, c.rows, {-1, -2, -3, -1});
    MipKernel k(d, std::vector<bool>(4, true));
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    EXPECT_GE(s, 1);
    EXPECT_EQ(gubtest::row_coefs(k, 0), c.coefs);
    EXPECT_DOUBLE_EQ(k.rhs[0], c.rhs);
    gubtest::expect_consistent(k);
    w.expect_cleared();
  }
}

// A row view over row 0 of k with every column of `set` in set group 1
// and the others singleton groups, codes and slacks as the knapsack
// reduction computes them.
struct View {
  std::vector<int> group, code, gpos, list;
  double a_lo = 0, a_hi = 0;
  int n_lo = 0, n_hi = 0, zeroed = 0, changed = 0;
  kgub::ktight_view v;
  View(MipKernel &k, const std::vector<int> &set, int code_mag) : group(k.n) {
    const lmat *ar = k.lp.arow;
    const int q0 = ar->starts[0], n = ar->starts[1] - q0;
    code.assign(n, 0), gpos.assign(n + 1, -1);
    int G = 1;
    double rhs = k.rhs[0], smax = -1e30, smin = 1e30;
    for (int p = 0; p < n; ++p) {
      const int j = ar->indices[q0 + p];
      const double a = ar->values[q0 + p];
      bool in_set = false;
      for (int s : set) in_set = in_set || s == j;
      if (in_set) {
        group[j] = 1, code[p] = code_mag, list.push_back(p);
        smax = std::max(smax, a), smin = std::min(smin, a);
        if (gpos[0] < 0 || a > ar->values[q0 + gpos[0]]) gpos[0] = p;
      } else {
        group[j] = ++G, code[p] = 1, gpos[G - 1] = p;
        if (a > 0) a_hi -= a, ++n_hi, ++n_lo;
        else a_lo -= a, ++n_hi, ++n_lo;
      }
    }
    const bool eq = code_mag == 2;
    a_hi += rhs - (eq ? smax : std::max(smax, 0.0));
    a_lo += rhs - (eq ? smin : std::min(smin, 0.0));
    v.r = 0, v.S = 1, v.G = G, v.n = n;
    v.col = ar->indices + q0, v.val = ar->values + q0;
    v.group = group.data(), v.gpos = gpos.data(), v.code = code.data();
    v.a_lo = &a_lo, v.a_hi = &a_hi, v.n_lo = &n_lo, v.n_hi = &n_hi;
    v.zeroed = &zeroed, v.changed = &changed;
  }
};

TEST(GubTight, EqualCoefficientsOfAnEqualitySetMoveIntoTheSide) {
  // 3 x0 + 3 x1 + 3 x2 + 2 y <= 10 with x0 + x1 + x2 = 1 lying in the row.
  auto d = make_dense_mip(4, 0, 1, {{{3, 3, 3, 2}, 'L', 10}, {{1, 1, 1, 0}, 'E', 1}});
  for (int twin = 0; twin < 2; ++twin) {
    SCOPED_TRACE(twin);
    MipKernel k(d, std::vector<bool>(4, true));
    gubtest::classify(k);
    View w(k, {0, 1, 2}, 2);
    if (twin == 0) kgub::coef_tigth_kgub(1, 1, &k.pd, &k.par, &k.ps, w.v);
    else kgub::coef_tigth_kgub2(1, &k.pd, &k.par, &k.ps, w.v, w.list.data(), 3);
    EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{0, 0, 0, 2}));
    EXPECT_DOUBLE_EQ(k.rhs[0], 7);
    EXPECT_EQ(w.zeroed, 1);
    EXPECT_EQ(w.changed, 1);
    EXPECT_TRUE(k.rowflags[0] & ROWF_UNSAFE);
    gubtest::expect_consistent(k);
  }
  // Without the switch, or on the loop's call, the equal step stays off;
  // an E row takes no other rule.
  auto e = make_dense_mip(4, 0, 1, {{{3, 3, 3, 2}, 'E', 5}, {{1, 1, 1, 0}, 'E', 1}});
  for (int sw : {0, 1}) {
    MipKernel k(e, std::vector<bool>(4, true));
    gubtest::classify(k);
    View w(k, {0, 1, 2}, 2);
    kgub::coef_tigth_kgub(sw, 1 - sw, &k.pd, &k.par, &k.ps, w.v);
    EXPECT_EQ(w.changed, 0);
    EXPECT_DOUBLE_EQ(k.rhs[0], 5);
  }
}

TEST(GubTight, ChangesTooSmallOrTooTinyAreRefused) {
  // The set {x0, x1} has 3e-4 of room to shift by: significant for x1's
  // 1, not for x0's 5, so neither member changes (all or none).
  {
    auto d = make_dense_mip(3, 0, 1, {{{5, 1, 1}, 'L', 1.0003}, {{1, 1, 0}, 'L', 1}});
    MipKernel k(d, std::vector<bool>(3, true));
    gubtest::classify(k);
    View w(k, {0, 1}, 1);
    kgub::coef_tigth_kgub(1, 1, &k.pd, &k.par, &k.ps, w.v);
    EXPECT_EQ(w.changed, 0);
  }
  // A continuous column outside the sets is never touched.
  {
    auto d = make_dense_mip(3, 0, 1, {{{1, 1, 9}, 'L', 2}, {{1, 1, 0}, 'L', 1}});
    MipKernel k(d, std::vector<bool>{true, true, false});
    gubtest::classify(k);
    View w(k, {0, 1}, 1);
    w.code[2] = kgub::KG_CODE_CONT;
    kgub::coef_tigth_kgub(1, 1, &k.pd, &k.par, &k.ps, w.v);
    EXPECT_DOUBLE_EQ(gubtest::row_coefs(k, 0)[2], 9);
  }
}

// Random knapsack rows beside GUB rows and short neighbour rows: after the
// reduction of the knapsack row the integer points are exactly those of the
// original.
TEST(GubTight, RandomRowsKeepExactlyTheirIntegerPoints) {
  std::mt19937 rng(116);
  std::uniform_int_distribution<int> coef(-6, 9), pick(0, 5), side(0, 12);
  const int n = 7;
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<DenseRow> rows;
    DenseRow r{std::vector<double>(n, 0.0), pick(rng) < 3 ? 'L' : 'G', 0.0};
    for (double &v : r.coef) v = pick(rng) < 4 ? coef(rng) : 0.0;
    r.rhs = r.sense == 'L' ? side(rng) : side(rng) - 6;
    rows.push_back(r);
    const int nsets = pick(rng) % 3;
    for (int s = 0; s < nsets; ++s) {
      DenseRow g{std::vector<double>(n, 0.0), pick(rng) < 2 ? 'E' : 'L', 1.0};
      for (int j = 0; j < n; ++j)
        if (pick(rng) < 2) g.coef[j] = 1;
      rows.push_back(g);
    }
    // Now and then a short neighbour row over a few of row 0's columns.
    if (pick(rng) < 3) {
      DenseRow q{std::vector<double>(n, 0.0), 'L', 0.0};
      for (int j = 0; j < n; ++j)
        if (r.coef[j] > 0 && pick(rng) < 4) q.coef[j] = 1;
      q.rhs = pick(rng) < 3 ? 2 : 1.5;
      rows.push_back(q);
    }
    const auto d = make_dense_mip(n, 0, 1, rows);
    MipKernel k(d, std::vector<bool>(n, true));
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    if (k.rowclass[0] == RCLS_SETPACK || k.rowclass[0] == RCLS_SETPACK_R) continue;
    const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    if (s < 0) {
      EXPECT_TRUE(tarvo_test::oracle_points(d).empty());
      continue;
    }
    changed += s > 0;
    gubtest::expect_consistent(k);
    const auto red = k.reduced();
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<double> x(n), y(n);
      for (int j = 0; j < n; ++j) x[j] = y[j] = (mask >> j) & 1;
      bool fixed_ok = true;
      for (int j = 0; j < n; ++j)
        if (!k.present(j)) fixed_ok = fixed_ok && x[j] == k.lb[j], y[j] = 0.0;
      const bool in_d = tarvo_test::oracle_feasible(d, x);
      const bool in_red = fixed_ok && tarvo_test::oracle_feasible(red, y);
      EXPECT_EQ(in_d, in_red) << "point " << mask;
    }
  }
  EXPECT_GT(changed, 30);
}

}  // namespace
