// Bounds from one tableau row of a basic integer column: the bounds of j
// over a continuous partner, an integer partner bounded for the whole tree
// (and the change that finds no node entry, reported instead of counted),
// the conflict edges of a 0/1 row that moves nothing, the rounding
// tolerance, an unusable pivot, a relation code that fixes j, and random
// rows whose every derived bound keeps every integer point of the row.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mip/pool/cgraph.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

struct row_out {
  int result = 0, nlb = 0, nub = 0, glb = 0, gub = 0, counter = 0, scan = 0, child = 0,
      single = 0, err = 0;
};

class BasisRowBounds : public TreeTest {
 protected:
  // Columns given as (lower, upper, integer); row 0 of the model holds the
  // row so that the search record has one.
  void make(const std::vector<double> &lo, const std::vector<double> &hi,
            const std::vector<int> &continuous) {
    const int n = static_cast<int>(lo.size());
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 1e6}});
    d.lb = lo, d.ub = hi;
    build(d, true, continuous);
    bnb_->zero_tol = 1e-10;
    make_root();
  }
  row_out run(int j, const std::vector<double> &a, double beta, int T = 1,
              const int *colrel = nullptr) {
    std::vector<int> cols;
    for (int k = 0; k < static_cast<int>(a.size()); ++k)
      if (a[k] != 0) cols.push_back(k);
    row_out o;
    o.result = gen_bounds_jb_from_basis_row(
        bnb_.get(), j, static_cast<int>(cols.size()), cols.data(), a.data(), 0, beta, nullptr,
        nullptr, lb_.data(), ub_.data(), &o.nlb, &o.nub, &o.glb, &o.gub, colrel, nullptr, T,
        &o.counter, -1, nullptr, nullptr, &o.scan, &o.child, &o.single, &o.err);
    return o;
  }
  bool edge(int a, int b) {
    auto *g = static_cast<cgraph *>(bnb_->cgraph);
    return g && cgraph_exsist_egde(g, a, b);
  }
  int iub(int j) { return bnb_->ip.iub[bnb_->ip.intmap[j]]; }
};

TEST_F(BasisRowBounds, ContinuousPartnerBoundsTheIntegerColumnOnly) {
  // x_j + x_k = 3.5, j integer in [0, 10], k continuous in [0, 1].
  make({0, 0}, {10, 1}, {1});
  const row_out o = run(0, {1, 1}, 3.5);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.glb, 3);
  EXPECT_EQ(o.gub, 3);
  EXPECT_EQ(o.nlb, 3);
  EXPECT_EQ(o.nub, 10);
  EXPECT_EQ(lb_[1], 0.0);
  EXPECT_EQ(ub_[1], 1.0);
  EXPECT_EQ(o.counter, 0);
}

TEST_F(BasisRowBounds, IntegerPartnerIsBoundedForTheWholeTree) {
  // x_j + x_k = 0.5, j 0/1, k integer in [0, 5]: k <= 0 everywhere; j's
  // node bound does not move (result 0). Without a free node the change
  // is reported, not counted.
  for (bool starved : {false, true}) {
    SCOPED_TRACE(starved);
    TearDown();
    SetUp();
    make({0, 0}, {1, 5}, {});
    const int cap = bnb_->pool.capacity;
    if (starved) bnb_->pool.free_count = 0, bnb_->pool.capacity = 0;
    const row_out o = run(0, {1, 1}, 0.5);
    bnb_->pool.capacity = cap;
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.nlb, 0);
    EXPECT_EQ(o.gub, 0);
    EXPECT_EQ(o.counter, starved ? 0 : 1);
    EXPECT_EQ(o.err, starved ? 2001 : 0);
    EXPECT_EQ(iub(1), starved ? 5 : 0);
    EXPECT_EQ(ub_[1], starved ? 5.0 : 0.0);
  }
}

TEST_F(BasisRowBounds, ZeroOneRowThatMovesNothingGivesFourEdges) {
  // x_j + x_k - x_q = 0.3 over 0/1 columns 0, 1, 2 (n = 3): (j+n, k+n),
  // (j+n, q), (j, k), (j, q+n); none without tree-wide conclusions.
  for (int T : {1, 0}) {
    SCOPED_TRACE(T);
    TearDown();
    SetUp();
    make({0, 0, 0}, {1, 1, 1}, {});
    const row_out o = run(0, {1, 1, -1}, 0.3, T);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.glb, 0);
    EXPECT_EQ(o.gub, 1);
    const int n = 3;
    EXPECT_EQ(edge(n, 1 + n), T == 1);
    EXPECT_EQ(edge(n, 2), T == 1);
    EXPECT_EQ(edge(0, 1), T == 1);
    EXPECT_EQ(edge(0, 2 + n), T == 1);
    EXPECT_FALSE(edge(0, 1 + n));
    EXPECT_FALSE(edge(n, 1));
  }
}

TEST_F(BasisRowBounds, RoundingToleranceAndPivot) {
  // x_j + x_k = beta with k continuous in [0, 1]: j >= beta - 1.
  struct Case {
    double pivot, beta;
    int glb, result;
  };
  for (const Case c : {Case{1, 3.00005, 2, 1}, Case{1, 3.0002, 3, 1}, Case{0.99999, 3.5, 0, 0}}) {
    SCOPED_TRACE(c.beta);
    TearDown();
    SetUp();
    make({0, 0}, {10, 1}, {1});
    const row_out o = run(0, {c.pivot, 1}, c.beta);
    EXPECT_EQ(o.glb, c.glb);
    EXPECT_EQ(o.result, c.result);
    if (c.pivot != 1) {
      EXPECT_EQ(o.gub, 10);
    }
  }
}

TEST_F(BasisRowBounds, RelationCodeFixesTheZeroOneColumn) {
  // x_j + x_k + x_q = 1.2, j and k 0/1, q continuous in [0, 0.5]: with j at
  // 0, k is 0 (code 2), so q alone cannot reach 1.2 and j = 1; the cap
  // keeps the bound at 1. Without the code nothing moves.
  for (bool coded : {true, false}) {
    SCOPED_TRACE(coded);
    TearDown();
    SetUp();
    make({0, 0, 0}, {1, 1, 0.5}, {2});
    const std::vector<int> rel{0, coded ? 2 : 0, 0};
    const row_out o = run(0, {1, 1, 1}, 1.2, 1, rel.data());
    EXPECT_EQ(o.glb, coded ? 1 : 0);
    EXPECT_EQ(o.nlb, coded ? 1 : 0);
    EXPECT_EQ(o.result, coded ? 1 : 0);
    EXPECT_TRUE(edge(0, 1));
  }
}

TEST_F(BasisRowBounds, RandomRowsKeepEveryIntegerPoint) {
  // Rows over three integer columns in small boxes (tree-wide and node
  // bounds equal): every integer point of the row keeps j within [glb,
  // gub] and [nlb, U_j], and every other column within its new bounds; an
  // infeasible answer only for rows without a point.
  std::mt19937 rng(16);
  int moved = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    std::vector<double> lo(3), hi(3), a(3);
    for (int k = 0; k < 3; ++k) {
      lo[k] = static_cast<double>(rng() % 3) - 1;
      hi[k] = lo[k] + 1 + static_cast<double>(rng() % 3);
      a[k] = k == 0 ? 1 : static_cast<double>(static_cast<int>(rng() % 7) - 3) / 2;
    }
    const double beta = static_cast<double>(static_cast<int>(rng() % 13) - 6) / 2;
    make(lo, hi, {});
    const std::vector<double> lo0 = lo, hi0 = hi;
    const row_out o = run(0, a, beta);
    std::vector<std::vector<double>> points;
    for (double x0 = lo0[0]; x0 <= hi0[0]; ++x0)
      for (double x1 = lo0[1]; x1 <= hi0[1]; ++x1)
        for (double x2 = lo0[2]; x2 <= hi0[2]; ++x2)
          if (std::fabs(a[0] * x0 + a[1] * x1 + a[2] * x2 - beta) < 1e-9) points.push_back({x0, x1, x2});
    if (o.result == -1) {
      EXPECT_TRUE(points.empty());
      continue;
    }
    for (const auto &p : points) {
      EXPECT_GE(p[0], o.glb);
      EXPECT_LE(p[0], o.gub);
      EXPECT_GE(p[0], o.nlb);
      for (int k = 1; k < 3; ++k) {
        EXPECT_GE(p[k], lb_[k]);
        EXPECT_LE(p[k], ub_[k]);
      }
    }
    moved += o.glb > lo0[0] || o.gub < hi0[0] || lb_[1] > lo0[1] || ub_[1] < hi0[1] ||
             lb_[2] > lo0[2] || ub_[2] < hi0[2];
  }
  EXPECT_GT(moved, 30);
}

}  // namespace
}  // namespace tarvo_test
