// Ordering, symbolic and supernodal Cholesky kernels, and the factor record
// on normal-equation matrices A D A' of netlib models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/dense_spmat.h"
#include "linalg/xsf_factor.h"
#include "linalg/xsf_supernodal.h"
#include "netlib_reader.h"

namespace {

// 1-based adjacency from an edge list on n nodes.
void graph(int n, const std::vector<std::pair<int, int>> &edges, std::vector<int> &xadj,
           std::vector<int> &adj) {
  // Slot 0 stays unused so that nodes can be indexed from 1. Each edge is entered at both ends, as
  // the kernels take the full symmetric adjacency.
  std::vector<std::vector<int>> nb(n + 1);
  for (auto [a, b] : edges) {
    nb[a].push_back(b);
    nb[b].push_back(a);
  }
  // Pointers are 1-based as well, and the last is one past the end. Edges {1, 2} and {2, 3} on
  // three nodes give adj {2, 1, 3, 2} and xadj {1, 2, 4, 5}.
  xadj.assign(1, 1);
  adj.clear();
  for (int v = 1; v <= n; ++v) {
    std::sort(nb[v].begin(), nb[v].end());
    for (int w : nb[v]) adj.push_back(w);
    xadj.push_back(static_cast<int>(adj.size()) + 1);
  }
  // Keeps adj non-empty, so data() points to real storage even for a graph without edges. The
  // extra word lies beyond the range of xadj.
  adj.push_back(0);
}

TEST(MinimumDegree, SmallGraphsGiveKnownOrders) {
  struct Case {
    int n;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> perm;
    int nofsub;
  } cases[] = {
      {3, {}, {3, 2, 1}, 0},
      {3, {{1, 2}, {2, 3}}, {3, 1, 2}, 2},
      {4, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}, {4, 1, 2, 3}, 3},
  };
  for (auto &c : cases) {
    std::vector<int> xadj, adj, perm(c.n), invp(c.n), work(4 * c.n);
    graph(c.n, c.edges, xadj, adj);
    // nofsub and flag start at values no case expects, so a call that failed to set them would be
    // noticed.
    int nofsub = -1, flag = 5, iw = 4 * c.n;
    ordmmd_(&c.n, xadj.data(), adj.data(), invp.data(), perm.data(), &iw, work.data(), &nofsub,
            &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(perm, c.perm) << c.n;
    EXPECT_EQ(nofsub, c.nofsub) << c.n;
    // perm lists the nodes in elimination order and invp gives each node's position, both 1-based:
    // perm[0] = 3 requires invp[2] = 1.
    for (int k = 0; k < c.n; ++k) EXPECT_EQ(invp[perm[k] - 1], k + 1);
  }
  // Eleven work words are one short of the 4 * n = 12 used above, which must give flag -1.
  std::vector<int> xadj, adj, perm(3), invp(3), work(11);
  graph(3, {{1, 2}}, xadj, adj);
  int n = 3, nofsub = 0, flag = 0, iw = 11;
  ordmmd_(&n, xadj.data(), adj.data(), invp.data(), perm.data(), &iw, work.data(), &nofsub, &flag);
  EXPECT_EQ(flag, -1);
}

// Symbolic factorisation with the identity order: counts, supernodes.
TEST(SymbolicFactor, TridiagonalAndDense) {
  // nnzl is the sum of the column counts, and nsub sums the count of the first column of each
  // supernode. The tridiagonal case has supernodes {1}, {2} and {3, 4}: nsub = 2 + 2 + 2 = 6 and
  // nnzl = 2 + 2 + 2 + 1 = 7. The dense case is one supernode with nsub = 3.
  struct Case {
    int n;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> counts;
    int nsuper, nsub, nnzl;
  } cases[] = {
      {4, {{1, 2}, {2, 3}, {3, 4}}, {2, 2, 2, 1}, 3, 6, 7},
      {3, {{1, 2}, {1, 3}, {2, 3}}, {3, 2, 1}, 1, 3, 6},
      {3, {}, {1, 1, 1}, 3, 3, 3},
  };
  for (auto &c : cases) {
    std::vector<int> xadj, adj;
    graph(c.n, c.edges, xadj, adj);
    std::vector<int> perm(c.n), invp(c.n), cnt(c.n), snode(c.n), xsuper(c.n + 1);
    for (int i = 0; i < c.n; ++i) perm[i] = invp[i] = i + 1;
    int nnzl, nsub, nsuper, flag, iw = 7 * c.n + 3;
    std::vector<int> work(iw);
    sfinit_(&c.n, &c.n, xadj.data(), adj.data(), perm.data(), invp.data(), cnt.data(), &nnzl, &nsub,
            &nsuper, snode.data(), xsuper.data(), &iw, work.data(), &flag);
    ASSERT_EQ(flag, 0);
    EXPECT_EQ(cnt, c.counts);
    EXPECT_EQ(nsuper, c.nsuper);
    EXPECT_EQ(nsub, c.nsub);
    EXPECT_EQ(nnzl, c.nnzl);
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(perm[i], i + 1);  // postorders keep a natural order
    // These sizes come from sfinit_, so it must have succeeded before the arrays for symfct_ can
    // be allocated.
    std::vector<int> xlindx(nsuper + 1), lindx(nsub), xlnz(c.n + 1);
    int iw2 = nsuper + 2 * c.n + 1;
    std::vector<int> work2(iw2);
    symfct_(&c.n, &c.n, xadj.data(), adj.data(), perm.data(), invp.data(), cnt.data(), &nsuper,
            xsuper.data(), snode.data(), &nsub, xlindx.data(), lindx.data(), xlnz.data(), &iw2,
            work2.data(), &flag);
    EXPECT_EQ(flag, 0);
    // xlnz holds 1-based column starts, so its last entry is one past the number of factor
    // entries.
    EXPECT_EQ(xlnz[c.n], nnzl + 1);
    // Counts from another matrix are refused as inconsistent.
    std::vector<int> bad(c.n, 1);
    // For a graph without edges, all-one counts are the right counts, so there is nothing to
    // refuse.
    if (c.edges.empty()) continue;
    symfct_(&c.n, &c.n, xadj.data(), adj.data(), perm.data(), invp.data(), bad.data(), &nsuper,
            xsuper.data(), snode.data(), &nsub, xlindx.data(), lindx.data(), xlnz.data(), &iw2,
            work2.data(), &flag);
    EXPECT_NE(flag, 0);
  }
}

// A symmetric matrix as an xsf_spmat from a dense row-order array.
xsf_spmat *from_dense(int n, const std::vector<double> &a) {
  int st = 0;
  xsf_spmat *m = tarvo_test::spmat_from_dense(n, a, &st);
  // ASSERT_EQ needs a function returning void; this one returns the matrix, so a failure is
  // recorded and execution goes on.
  EXPECT_EQ(st, 0);
  return m;
}

// Returns the largest entry of |A x - b| divided by the largest entry of |b|, or the absolute
// error when b is zero. It multiplies only by the stored entries, so the matrix must hold both
// triangles.
double residual(const xsf_spmat *a, const std::vector<double> &x, const std::vector<double> &b) {
  std::vector<double> ax(a->nrows, 0.0);
  for (int j = 0; j < a->ncols; ++j)
    for (int k = a->col_ptr0[j]; k < a->col_ptr0[j + 1]; ++k)
      ax[a->row_ind0[k]] += a->values[k] * x[j];
  double r = 0.0, nb = 0.0;
  for (int i = 0; i < a->nrows; ++i) {
    r = std::max(r, std::fabs(ax[i] - b[i]));
    nb = std::max(nb, std::fabs(b[i]));
  }
  return r / (nb > 0 ? nb : 1.0);
}

TEST(SupernodalCholesky, SmallMatricesAndPivotRule) {
  // [[4,2],[2,3]]: solve and factor values.
  xsf_spmat *a = from_dense(2, {4, 2, 2, 3});
  int err = 0;
  // The calls build on each other: new, symfact for the structure, numfact for the values, then
  // the solves. Here 4 + 2 = 6 and 2 + 3 = 5, so the solution is (1, 1).
  xsf_factor *f = xsf_ldlnp_new(a, 0, 2, 0, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(xsf_ldlnp_symfact(f, 0), 0);
  ASSERT_EQ(xsf_ldlnp_numfact(f), 0);
  std::vector<double> b{6, 5}, x(2);
  ASSERT_EQ(xsf_ldlnp_solve(f, b.data(), x.data()), 0);
  EXPECT_NEAR(x[0], 1, 1e-14);
  EXPECT_NEAR(x[1], 1, 1e-14);
  // fsolve then bsolve is the same solve; xsolve without dense columns too.
  std::vector<double> y(2), x2(2), x3(2);
  xsf_ldlnp_fsolve(f, b.data(), y.data());
  xsf_ldlnp_bsolve(f, y.data(), x2.data());
  xsf_ldlnp_xsolve(f, b.data(), x3.data());
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(x2[i], x[i], 1e-14);
    EXPECT_NEAR(x3[i], x[i], 1e-14);
  }
  // The tests below run with levels 1, 2, 4 and 8. Another level makes numfact return an error,
  // after which the factor can still be disposed of.
  f->unroll = 3;
  EXPECT_EQ(xsf_ldlnp_numfact(f), XSF_ERR_INPUT);
  xsf_ldlnp_dispose(&f);
  EXPECT_EQ(f, nullptr);
  xsf_spmat_dispose(&a);

  // A non-positive pivot is replaced by 1e128: its component vanishes.
  a = from_dense(3, {1, 0, 0, 0, -1, 0, 0, 0, 0.5});
  f = xsf_ldlnp_new(a, 0, 3, 0, &err);
  ASSERT_EQ(xsf_ldlnp_symfact(f, 512), 0);
  ASSERT_EQ(xsf_ldlnp_numfact(f), 0);
  std::vector<double> b3{2, 7, 1}, x3b(3);
  xsf_ldlnp_solve(f, b3.data(), x3b.data());
  EXPECT_NEAR(x3b[0], 2, 1e-14);
  // The solve gives 7 / 1e128 = 7e-128, well inside the bound. numfact still returned 0, so its
  // return code doesn't tell a caller that a pivot was replaced.
  EXPECT_NEAR(x3b[1], 0, 1e-100);
  EXPECT_NEAR(x3b[2], 2, 1e-14);
  xsf_ldlnp_dispose(&f);
  xsf_spmat_dispose(&a);
}

TEST(SupernodalCholesky, RandomSparseSPDEveryUnrollLevel) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1, 1);
  const int n = 120;
  std::vector<double> a(n * n, 0.0);
  // Draws with i == j are allowed here because the diagonal is overwritten afterwards. A row
  // receives about eight additions of mean size 0.5, roughly 4 in total, against a diagonal of at
  // least 10.
  for (int k = 0; k < 4 * n; ++k) {
    int i = gen() % n, j = gen() % n;
    double v = u(gen);
    a[i * n + j] += v;
    a[j * n + i] += v;
  }
  for (int i = 0; i < n; ++i) a[i * n + i] = 10.0 + std::fabs(u(gen));
  xsf_spmat *m = from_dense(n, a);
  for (int level : {1, 2, 4, 8}) {
    for (int cache : {0, 1, 512}) {
      int err = 0;
      xsf_factor *f = xsf_ldlnp_new(m, 0, n, 0, &err);
      ASSERT_EQ(err, 0);
      ASSERT_EQ(xsf_ldlnp_symfact(f, cache), 0);
      // Set before numfact, which reads it. Neither the unroll level nor the cache argument may
      // change the solution beyond rounding, so all twelve combinations face the same bound.
      f->unroll = level;
      ASSERT_EQ(xsf_ldlnp_numfact(f), 0);
      std::vector<double> b(n), x(n);
      for (double &v : b) v = u(gen);
      xsf_ldlnp_solve(f, b.data(), x.data());
      EXPECT_LT(residual(m, x, b), 1e-12) << level << " " << cache;
      xsf_ldlnp_dispose(&f);
    }
  }
  xsf_spmat_dispose(&m);
}

TEST(SupernodalCholesky, DenseColumnCorrection) {
  // M = diag(2, 3, 4) plus the rank-one term u e u' with u = (1, 1, 1)' and e = 0.5.
  xsf_spmat *m = from_dense(3, {2, 0, 0, 0, 3, 0, 0, 0, 4});
  int err = 0;
  // The arguments 1 and 4 stand for one dense column among four in total, which is why kind and
  // scale below use index 3 for it.
  xsf_factor *f = xsf_ldlnp_new(m, 1, 4, 0, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(xsf_ldlnp_symfact(f, 0), 0);
  ASSERT_EQ(xsf_ldlnp_numfact(f), 0);
  int rows[3] = {0, 1, 2}, ptr[2] = {0, 3};
  double vals[3] = {1, 1, 1};
  xsf_spmat *dense = xsf_spmat_new(3, 1, rows, ptr, vals, &err);
  ASSERT_NE(dense, nullptr);
  // The factor only borrows this matrix: the test disposes of it separately, after the factor.
  f->dense_matrix = dense;
  f->kind[3] = 1;
  double scale[4] = {1, 1, 1, 0.5};
  ASSERT_EQ(xsf_ldlnp_wl_dense(f, scale, 4), 0);
  double b[3] = {1, 2, 3}, x[3];
  ASSERT_EQ(xsf_ldlnp_xsolve(f, b, x), 0);
  // The dense term contributes e * u * (u' x), the same amount s in every row, so each equation
  // reads diagonal * x[i] + s = b[i].
  const double s = 0.5 * (x[0] + x[1] + x[2]);
  EXPECT_NEAR(2 * x[0] + s, 1, 1e-13);
  EXPECT_NEAR(3 * x[1] + s, 2, 1e-13);
  EXPECT_NEAR(4 * x[2] + s, 3, 1e-13);
  // A correction that makes the Schur matrix indefinite is refused.
  scale[3] = -0.1;
  EXPECT_EQ(xsf_ldlnp_wl_dense(f, scale, 4), XSF_ERR_FACTOR);
  xsf_ldlnp_dispose(&f);
  xsf_spmat_dispose(&dense);
  xsf_spmat_dispose(&m);
}

TEST(SupernodalCholesky, NormalEquationsOfNetlibModels) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/netlib/";
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0.1, 10.0);
  int tested = 0;
  for (const char *name : {"afiro", "adlittle", "scagr7", "ship04s", "25fv47"}) {
    NetlibMatrix nm;
    // A model that can't be read is skipped; the test fails at the end only if none was read.
    if (!read_netlib_matrix(dir + name + ".mps.gz", nm)) continue;
    ++tested;
    int err = 0;
    xsf_spmat *A =
        xsf_spmat_new(nm.m, nm.n, nm.rowind.data(), nm.colptr.data(), nm.val.data(), &err);
    ASSERT_NE(A, nullptr) << name << " " << err;
    std::vector<double> d(nm.n);
    for (double &v : d) v = u(gen);
    xsf_spmat *M = xsf_ldlnp_make_adat(A, d.data(), &err);
    ASSERT_EQ(err, 0) << name;
    // Many netlib constraint matrices are row-rank deficient: regularise the
    // diagonal as an interior-point method does.
    double dmax = 0.0;
    // The shift depends on the largest diagonal entry, so one full pass must find it before a
    // second pass adds it. With dmax = 1000 each diagonal entry grows by 1e-5.
    for (int j = 0; j < M->ncols; ++j)
      for (int k = M->col_ptr0[j]; k < M->col_ptr0[j + 1]; ++k)
        if (M->row_ind0[k] == j) dmax = std::max(dmax, M->values[k]);
    for (int j = 0; j < M->ncols; ++j)
      for (int k = M->col_ptr0[j]; k < M->col_ptr0[j + 1]; ++k)
        if (M->row_ind0[k] == j) M->values[k] += 1e-8 * dmax;
    // The shift was written straight into M->values, so a new matrix is built from the changed
    // arrays to bring everything the constructor derives from them into line.
    xsf_spmat *Mfull = xsf_spmat_new(M->nrows, M->ncols, M->row_ind0, M->col_ptr0, M->values, &err);
    ASSERT_NE(Mfull, nullptr) << name;
    xsf_factor *f = xsf_ldlnp_new(Mfull, 0, Mfull->ncols, 0, &err);
    ASSERT_EQ(err, 0) << name;
    ASSERT_EQ(xsf_ldlnp_symfact(f, 512), 0) << name;
    ASSERT_EQ(xsf_ldlnp_numfact(f), 0) << name;
    std::vector<double> b(nm.m), x(nm.m);
    for (double &v : b) v = u(gen);
    xsf_ldlnp_solve(f, b.data(), x.data());
    // The bound is looser than 1e-12 because a rank-deficient product is kept from singularity
    // only by a shift of 1e-8 times its largest diagonal entry.
    EXPECT_LT(residual(Mfull, x, b), 1e-8) << name << " m=" << nm.m;
    xsf_ldlnp_dispose(&f);
    xsf_spmat_dispose(&Mfull);
    xsf_spmat_dispose(&M);
    xsf_spmat_dispose(&A);
  }
  if (tested == 0) GTEST_FAIL() << "netlib models not found under " << dir;
}

}  // namespace
