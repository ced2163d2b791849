// Supernodal Cholesky: the relative tiny-pivot test for normal equations
// with dependent rows, amalgamated (relaxed) supernodes against fundamental
// ones, and the supernodal solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/dense_spmat.h"
#include "linalg/xsf_factor.h"
#include "linalg/xsf_supernodal.h"

namespace {

xsf_spmat *from_dense(int n, const std::vector<double> &a) {
  int st = 0;
  xsf_spmat *m = tarvo_test::spmat_from_dense(n, a, &st);
  EXPECT_EQ(st, 0);
  return m;
}

std::vector<double> times(int n, const std::vector<double> &a, const std::vector<double> &x) {
  std::vector<double> y(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) y[i] += a[i * n + j] * x[j];
  return y;
}

double max_abs(const std::vector<double> &v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Relative residual |M x - b| / |b| in the max norm.
double residual(int n, const std::vector<double> &a, const std::vector<double> &x,
                const std::vector<double> &b) {
  std::vector<double> r = times(n, a, x);
  for (int i = 0; i < n; ++i) r[i] -= b[i];
  return max_abs(r) / std::max(max_abs(b), 1e-300);
}

// A factor of the dense symmetric array a with the given options; fails the
// test (null result) when a phase fails.
struct Factor {
  xsf_spmat *m = nullptr;
  xsf_factor *f = nullptr;
  Factor(int n, const std::vector<double> &a, int amalgamate, int relative, int cache_kb = 512) {
    m = from_dense(n, a);
    int err = 0;
    f = xsf_ldlnp_new(m, 0, n, 0, &err);
    EXPECT_EQ(err, 0);
    f->amalgamate = amalgamate;
    f->pivot_relative = relative;
    EXPECT_EQ(xsf_ldlnp_symfact(f, cache_kb), 0);
    EXPECT_EQ(xsf_ldlnp_numfact(f), 0);
  }
  ~Factor() {
    xsf_ldlnp_dispose(&f);
    xsf_spmat_dispose(&m);
  }
  std::vector<double> solve(const std::vector<double> &b) {
    std::vector<double> x(b.size());
    EXPECT_EQ(xsf_ldlnp_solve(f, b.data(), x.data()), 0);
    return x;
  }
};

// M = A D A' (+ nothing: semidefinite) of a random sparse A whose last row is
// a combination of two others, with D spread over the given range.
std::vector<double> dependent_normal_matrix(int m, int ncols, double dlo, double dhi,
                                            std::mt19937 &gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), ld(std::log(dlo), std::log(dhi));
  std::vector<double> A(static_cast<size_t>(m) * ncols, 0.0);
  for (int i = 0; i < m - 1; ++i) {
    A[static_cast<size_t>(i) * ncols + i % ncols] = 1.0 + std::fabs(u(gen));
    for (int k = 0; k < 3; ++k) A[static_cast<size_t>(i) * ncols + gen() % ncols] = u(gen);
  }
  for (int j = 0; j < ncols; ++j)
    A[static_cast<size_t>(m - 1) * ncols + j] =
        0.7 * A[j] - 1.3 * A[static_cast<size_t>(ncols) + j];
  std::vector<double> d(ncols);
  for (double &v : d) v = std::exp(ld(gen));
  std::vector<double> M(static_cast<size_t>(m) * m, 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < m; ++k) {
      double s = 0.0;
      for (int j = 0; j < ncols; ++j)
        s += A[static_cast<size_t>(i) * ncols + j] * d[j] * A[static_cast<size_t>(k) * ncols + j];
      M[static_cast<size_t>(i) * m + k] = s;
    }
  return M;
}

TEST(CholeskyPivotRule, RelativeTestDropsTheDependentRowOfNormalEquations) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Scales of D: moderate, large and spread. (The rounding error left in the
  // pivot of the dependent row grows with the condition of the other rows:
  // with D spread over twelve orders it can exceed the tolerance.)
  const struct { double lo, hi; } scales[] = {{0.5, 2.0}, {1e6, 1e8}, {1e-2, 1e2}};
  const int m = 12, ncols = 30;
  for (auto s : scales) {
    std::vector<double> M = dependent_normal_matrix(m, ncols, s.lo, s.hi, gen);
    for (int amalgamate : {0, 1}) {
      Factor fx(m, M, amalgamate, 1);
      ASSERT_NE(fx.f, nullptr);
      EXPECT_EQ(fx.f->pivot_replaced, 1) << s.lo << " " << amalgamate;
      // A consistent right-hand side (in the range of M) is solved.
      std::vector<double> xs(m);
      for (double &v : xs) v = u(gen);
      const std::vector<double> b = times(m, M, xs);
      const std::vector<double> x = fx.solve(b);
      EXPECT_LT(residual(m, M, x, b), 1e-8) << s.lo << " " << amalgamate;
    }
  }
}

TEST(CholeskyPivotRule, AbsoluteTestStaysTheDefault) {
  // [[a, a], [a, a + 1e-7]] with a = 1e8: the second pivot is about 1e-7,
  // small against the column (relative test) but far above the absolute
  // threshold of 1e-10, which keeps it.
  const double a = 1e8;
  const std::vector<double> M{a, a, a, a + 1e-7};
  {
    Factor fx(2, M, 1, 0);
    EXPECT_EQ(fx.f->pivot_replaced, 0);
  }
  {
    Factor fx(2, M, 1, 1);
    EXPECT_EQ(fx.f->pivot_replaced, 1);
    const std::vector<double> b{2 * a, 2 * a};
    const std::vector<double> x = fx.solve(b);
    EXPECT_LT(residual(2, M, x, b), 1e-10);
  }
  // A zero matrix: every pivot is replaced under both tests, the solution is 0.
  for (int relative : {0, 1}) {
    std::vector<double> Z{1.0, 0.0, 0.0, 1.0};
    Factor fx(2, Z, 0, relative);
    // Overwrite the values: the constructor needs the diagonal present.
    fx.f->matrix->values[0] = fx.f->matrix->values[1] = 0.0;
    ASSERT_EQ(xsf_ldlnp_numfact(fx.f), 0);
    EXPECT_EQ(fx.f->pivot_replaced, 2) << relative;
    const std::vector<double> x = fx.solve({1.0, 1.0});
    EXPECT_LT(max_abs(x), 1e-100);
  }
}

// The relative test, the replacement and its count through the raw kernel,
// as the interior-point layer calls it; a null rule keeps the old behaviour.
TEST(CholeskyPivotRule, KernelRuleCountsAndNullRuleKeepsTheAbsoluteTest) {
  // Dense 3 x 3: one supernode of all three columns, rows 1..3.
  const int n = 3, nsuper = 1;
  int xsuper[2] = {1, 4}, snode[3] = {1, 1, 1}, split[3] = {3, 0, 0};
  int xlindx[2] = {1, 4}, lindx[3] = {1, 2, 3}, xlnz[4] = {1, 4, 6, 7};
  int iwork[2 * (3 + 1)], iwsiz = 2 * (n + nsuper), tmpsiz = 1, iflag = 0;
  double tmp[1] = {0.0};
  // Rows 1 and 3 equal up to 1e-15 relative: the third pivot is about 4e-7,
  // above the absolute threshold, below the relative one.
  auto load = [](double *l) {
    const double v[6] = {4e8, 2e8, 4e8, 3e8, 2e8, 4e8 + 4e-7};
    std::copy(v, v + 6, l);
  };
  double lnz[6];
  for (int relative : {0, 1}) {
    load(lnz);
    xsf_pivot_rule rule;
    rule.relative = relative;
    blkfct_(&n, &nsuper, xsuper, snode, split, xlindx, lindx, xlnz, lnz, &iwsiz, iwork, &tmpsiz,
            tmp, &iflag, mmpy4_, smxpy4_, &rule);
    ASSERT_EQ(iflag, 0);
    EXPECT_EQ(rule.replaced, relative ? 1 : 0);
    if (relative) {
      EXPECT_EQ(lnz[5], std::sqrt(kXsfHugePivot));
    }
  }
  load(lnz);
  double kept[6];
  blkfct_(&n, &nsuper, xsuper, snode, split, xlindx, lindx, xlnz, lnz, &iwsiz, iwork, &tmpsiz, tmp,
          &iflag, mmpy4_, smxpy4_);
  ASSERT_EQ(iflag, 0);
  std::copy(lnz, lnz + 6, kept);
  load(lnz);
  xsf_pivot_rule absolute;
  blkfct_(&n, &nsuper, xsuper, snode, split, xlindx, lindx, xlnz, lnz, &iwsiz, iwork, &tmpsiz, tmp,
          &iflag, mmpy4_, smxpy4_, &absolute);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(lnz[k], kept[k]);
}

// 1-based adjacency of a path 1 - 2 - ... - n.
void path_graph(int n, std::vector<int> &xadj, std::vector<int> &adj) {
  xadj.assign(1, 1);
  adj.clear();
  for (int v = 1; v <= n; ++v) {
    if (v > 1) adj.push_back(v - 1);
    if (v < n) adj.push_back(v + 1);
    xadj.push_back(static_cast<int>(adj.size()) + 1);
  }
  adj.push_back(0);
}

TEST(SupernodeAmalgamation, PathMergesIntoOneDenseBlock) {
  // Tridiagonal, natural order: fundamental supernodes {1}, {2, 3}; relaxed
  // they make one block of three columns with one explicit zero (row 3 of
  // column 1).
  const int n = 3;
  std::vector<int> xadj, adj;
  path_graph(n, xadj, adj);
  for (int relax : {0, 1}) {
    std::vector<int> perm{1, 2, 3}, invp{1, 2, 3}, cnt(n), snode(n), xsuper(n + 1);
    int nnzl, nsub, nsuper, flag, iw = 7 * n + 3;
    std::vector<int> work(iw);
    sfinit_(&n, &n, xadj.data(), adj.data(), perm.data(), invp.data(), cnt.data(), &nnzl, &nsub,
            &nsuper, snode.data(), xsuper.data(), &iw, work.data(), &flag, &relax);
    ASSERT_EQ(flag, 0);
    if (relax) {
      EXPECT_EQ(nsuper, 1);
      EXPECT_EQ(cnt, (std::vector<int>{3, 2, 1}));
      EXPECT_EQ(nnzl, 6);
      EXPECT_EQ(nsub, 3);
      EXPECT_EQ(snode, (std::vector<int>{1, 1, 1}));
    } else {
      EXPECT_EQ(nsuper, 2);
      EXPECT_EQ(cnt, (std::vector<int>{2, 2, 1}));
      EXPECT_EQ(nnzl, 5);
    }
    // The structure lists every column of the block, though row 3 is in
    // neither the pattern of column 1 nor the structure of a child.
    std::vector<int> xlindx(nsuper + 1), lindx(nsub), xlnz(n + 1);
    int iw2 = nsuper + 2 * n + 1;
    std::vector<int> work2(iw2);
    symfct_(&n, &n, xadj.data(), adj.data(), perm.data(), invp.data(), cnt.data(), &nsuper,
            xsuper.data(), snode.data(), &nsub, xlindx.data(), lindx.data(), xlnz.data(), &iw2,
            work2.data(), &flag);
    ASSERT_EQ(flag, 0);
    EXPECT_EQ(xlnz[n], nnzl + 1);
    if (relax) {
      EXPECT_EQ(lindx, (std::vector<int>{1, 2, 3}));
    }
  }
}

// Random sparse symmetric positive definite matrix with a few dense-ish rows
// (arrowheads make wide supernodes, scattered entries small ones).
std::vector<double> random_spd(int n, int per_row, int arrows, std::mt19937 &gen) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  for (int k = 0; k < per_row * n / 2; ++k) {
    int i = gen() % n, j = gen() % n;
    double v = u(gen);
    a[static_cast<size_t>(i) * n + j] += v;
    a[static_cast<size_t>(j) * n + i] += v;
  }
  for (int r = 0; r < arrows; ++r) {
    int i = gen() % n;
    for (int j = 0; j < n; ++j)
      if (gen() % 3 == 0) {
        double v = 0.1 * u(gen);
        a[static_cast<size_t>(i) * n + j] += v;
        a[static_cast<size_t>(j) * n + i] += v;
      }
  }
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j)
      if (j != i) s += std::fabs(a[static_cast<size_t>(i) * n + j]);
    a[static_cast<size_t>(i) * n + i] = s + 0.5 + std::fabs(u(gen));
  }
  return a;
}

TEST(SupernodeAmalgamation, SameSolutionOnRandomSparseMatrices) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1, 1);
  const struct {
    int n, per_row, arrows, cache_kb;
  } table[] = {
      {1, 0, 0, 512}, {2, 1, 0, 512},  {7, 2, 0, 512},   {30, 1, 0, 512}, {30, 3, 1, 512},
      {60, 2, 2, 1},  {90, 4, 0, 512}, {150, 2, 3, 512}, {150, 6, 0, 1},  {220, 3, 2, 512},
  };
  int merged_somewhere = 0;
  for (const auto &c : table) {
    const std::vector<double> a = random_spd(c.n, c.per_row, c.arrows, gen);
    std::vector<double> b(c.n);
    for (double &v : b) v = u(gen);
    Factor plain(c.n, a, 0, 0, c.cache_kb), relaxed(c.n, a, 1, 0, c.cache_kb);
    EXPECT_LE(relaxed.f->np->nsuper, plain.f->np->nsuper) << c.n;
    EXPECT_GE(relaxed.f->nnzl, plain.f->nnzl) << c.n;
    if (relaxed.f->np->nsuper < plain.f->np->nsuper) ++merged_somewhere;
    const std::vector<double> x0 = plain.solve(b), x1 = relaxed.solve(b);
    EXPECT_LT(residual(c.n, a, x1, b), 1e-13) << c.n;
    double diff = 0.0;
    for (int i = 0; i < c.n; ++i) diff = std::max(diff, std::fabs(x0[i] - x1[i]));
    EXPECT_LT(diff, 1e-12 * std::max(1.0, max_abs(x0))) << c.n;
    // Forward then backward solve is the same solve.
    std::vector<double> y(c.n), x2(c.n);
    xsf_ldlnp_fsolve(relaxed.f, b.data(), y.data());
    xsf_ldlnp_bsolve(relaxed.f, y.data(), x2.data());
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x2[i], x1[i], 1e-12 * (1 + std::fabs(x1[i])));
  }
  EXPECT_GT(merged_somewhere, 5);
}

// Wide supernodes are factorised in chunks of columns, each applied to the
// columns after it by the update kernel: dense matrices (one supernode)
// around the chunk width and over several chunks, with the usual cache
// blocks and with blocks narrower than a chunk, and a matrix with a dense
// trailing block under sparse columns, solve to full accuracy.
TEST(SupernodalFactor, WideSupernodesInChunksSolveExactly) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> u(-1, 1);
  const struct {
    int n, per_row, arrows, cache_kb;
  } table[] = {
      {31, 31, 0, 512}, {32, 32, 0, 512}, {33, 33, 0, 512}, {97, 97, 0, 512},
      {150, 150, 0, 512}, {150, 150, 0, 1}, {130, 130, 0, 8}, {260, 2, 90, 512},
  };
  for (const auto &c : table) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", cache " << c.cache_kb);
    const std::vector<double> a = random_spd(c.n, c.per_row, c.arrows, gen);
    std::vector<double> b(c.n);
    for (double &v : b) v = u(gen);
    Factor fx(c.n, a, 1, 0, c.cache_kb);
    EXPECT_LT(residual(c.n, a, fx.solve(b), b), 1e-13);
  }
}

TEST(SupernodalSolve, SparseRightHandSidesAndUnitVectors) {
  // Unit right-hand sides leave most block columns zero (skipped in the
  // forward solve); every column of the inverse must still be right.
  std::mt19937 gen(9);
  const int n = 40;
  const std::vector<double> a = random_spd(n, 3, 1, gen);
  Factor fx(n, a, 1, 0);
  for (int j = 0; j < n; ++j) {
    std::vector<double> e(n, 0.0);
    e[j] = 1.0;
    const std::vector<double> x = fx.solve(e);
    EXPECT_LT(residual(n, a, x, e), 1e-13) << j;
  }
}

}  // namespace

namespace {

// Y -= S S' by definition on the trapezoid layout the update kernels use:
// source column k holds its rows in its last m entries, ending where
// column k + 1 starts (1-based starts xpnt); target column j starts at its
// diagonal, j * ldy - j (j - 1) / 2 entries into y, with ldy - j entries.
void reference_update(int m, int n, int q, const std::vector<int> &xpnt,
                      const std::vector<double> &x, int ldy, std::vector<double> &y) {
  auto s = [&](int i, int k) { return x[xpnt[k + 1] - 1 - m + i]; };
  for (int j = 0; j < q; ++j) {
    const long at = static_cast<long>(j) * ldy - static_cast<long>(j) * (j - 1) / 2;
    for (int i = j; i < m; ++i) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += s(i, k) * s(j, k);
      y[at + i - j] -= sum;
    }
  }
}

}  // namespace

// The packed update kernel against the definition and the unrolled kernel:
// row counts off the panel height, column counts off the tile width, the
// narrow targets that fall back to the unrolled kernel, the targets of up
// to eight columns whose tiles read the source in place, a target taller
// than the update (entries past the m rows stay as they were), and source
// columns longer than the update.
TEST(PackedUpdateKernel, MatchesTheDefinitionOnEveryShape) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1, 1);
  const struct {
    int m, n, q, extra_rows, extra_ld;
  } table[] = {
      {1, 1, 1, 0, 0},   {3, 2, 3, 1, 0},    {4, 2, 4, 0, 0},    {8, 4, 4, 0, 2},
      {9, 3, 5, 2, 0},   {13, 5, 7, 0, 3},   {16, 1, 12, 1, 1},  {37, 9, 20, 4, 0},
      {64, 16, 64, 0, 0}, {100, 33, 61, 3, 5}, {129, 7, 129, 0, 1},
      // Narrow targets read in place: the last short panel alone, its
      // columns' rows inside the short panel, and after full panels.
      {5, 3, 5, 0, 0},   {7, 6, 6, 2, 1},    {12, 6, 8, 2, 1},   {11, 4, 6, 0, 0},
      {40, 17, 8, 3, 0}, {33, 2, 4, 1, 2},
  };
  // Both tile forms: the FMA one where the processor has it, and the
  // portable one forced.
  for (const bool portable : {false, true}) {
    for (const auto &c : table) {
      SCOPED_TRACE(testing::Message() << c.m << " x " << c.n << ", q " << c.q << ", portable "
                                      << portable);
      xsf_packed_kernel_portable(portable);
      std::vector<int> xpnt(c.n + 1, 1);
      for (int k = 0; k < c.n; ++k) xpnt[k + 1] = xpnt[k] + c.m + (k % 2) * c.extra_rows;
      std::vector<double> x(xpnt[c.n] - 1);
      for (double &v : x) v = u(gen);
      const int ldy = c.m + c.extra_ld;
      std::vector<double> y0(static_cast<size_t>(c.q) * ldy);
      for (double &v : y0) v = u(gen);
      std::vector<double> want = y0, packed = y0, unrolled = y0;
      reference_update(c.m, c.n, c.q, xpnt, x, ldy, want);
      mmpyp_(&c.m, &c.n, &c.q, xpnt.data(), x.data(), packed.data(), &ldy);
      mmpy4_(&c.m, &c.n, &c.q, xpnt.data(), x.data(), unrolled.data(), &ldy);
      for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(packed[k], want[k], 1e-13 * c.n) << "entry " << k;
        EXPECT_NEAR(unrolled[k], want[k], 1e-13 * c.n) << "entry " << k;
      }
    }
  }
  xsf_packed_kernel_portable(false);
}

// The numeric factorisation with the packed kernel, whose updates of
// targets with rows not consecutive go straight to their places in the
// factor, gives the factor of the unrolled kernel on random sparse
// matrices with fundamental and amalgamated supernodes and small cache
// blocks.
TEST(PackedUpdateKernel, FactorMatchesTheUnrolledKernel) {
  std::mt19937 gen(9);
  const struct {
    int n, per_row, arrows, amalgamate, cache_kb;
  } table[] = {
      {40, 3, 1, 0, 512}, {120, 4, 2, 1, 512}, {200, 3, 4, 1, 1},
      {300, 6, 3, 0, 512}, {300, 6, 3, 1, 512}, {400, 2, 6, 1, 2},
      // Many dense rows: narrow sources meet dense targets, along runs of
      // consecutive target rows and through the index where runs are short.
      {300, 2, 40, 0, 512}, {300, 1, 60, 1, 512}, {500, 1, 30, 0, 4},
  };
  for (const auto &c : table) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", amalgamate " << c.amalgamate);
    const std::vector<double> a = random_spd(c.n, c.per_row, c.arrows, gen);
    Factor f(c.n, a, c.amalgamate, 0, c.cache_kb);
    xsf_np *np = f.f->np;
    std::vector<int> iwork(2 * (static_cast<size_t>(c.n) + np->nsuper));
    const int iwsiz = static_cast<int>(iwork.size());
    auto factor = [&](xsf_mmpy_fn kernel) {
      EXPECT_EQ(xsf_ldlnp_load_data(f.f), 0);
      int iflag = 0;
      blkfct_(&c.n, &np->nsuper, np->xsuper1, np->snode, np->split, np->xlindx, np->lindx,
              np->xlnz, np->lnz, &iwsiz, iwork.data(), &np->tmpsiz, np->tmp, &iflag, kernel,
              smxpy4_);
      EXPECT_EQ(iflag, 0);
      return std::vector<double>(np->lnz, np->lnz + f.f->nnzl);
    };
    const std::vector<double> unrolled = factor(mmpy4_), packed = factor(mmpyp_);
    xsf_packed_kernel_portable(true);
    const std::vector<double> portable = factor(mmpyp_);
    xsf_packed_kernel_portable(false);
    ASSERT_EQ(unrolled.size(), packed.size());
    ASSERT_EQ(unrolled.size(), portable.size());
    for (size_t k = 0; k < packed.size(); ++k) {
      EXPECT_NEAR(packed[k], unrolled[k], 1e-12 * (1 + std::fabs(unrolled[k]))) << "entry " << k;
      EXPECT_NEAR(portable[k], unrolled[k], 1e-12 * (1 + std::fabs(unrolled[k])))
          << "portable tile, entry " << k;
    }
  }
}
