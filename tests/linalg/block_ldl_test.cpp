// Block L D L' factorisation with skipped and raised pivots, its inertia
// class and solves, and the convexity classification of quadratic blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/dense_spmat.h"
#include "linalg/qterms.h"
#include "linalg/xsf_factor.h"

namespace {

// Full symmetric xsf matrix from a dense row-order array.
xsf_spmat *sym(int n, const std::vector<double> &a) {
  // Zeros of the dense array leave no stored entry, which the tests with a missing diagonal or an
  // empty column depend on. The status is not passed on, so a caller sees only the returned
  // pointer.
  int st = 0;
  return tarvo_test::spmat_from_dense(n, a, &st);
}

// Runs creation, symbolic and numeric factorisation in that order and stops at the first error, so
// type means something only when err is 0. The struct owns both raw pointers and must not be
// copied, or both would be disposed twice.
struct Ldl {
  xsf_spmat *m = nullptr;
  xsf_factor *f = nullptr;
  int err = -1, type = -1;
  Ldl(int n, const std::vector<double> &a) {
    m = sym(n, a);
    f = xsf_ldlblk_new(m, n, &err);
    if (!err) err = xsf_ldlblk_symfact(f, 0);
    if (!err) err = xsf_ldlblk_numfact(f, nullptr, &type);
  }
  ~Ldl() {
    // The factor goes first, before the matrix it was built from.
    xsf_ldlblk_dispose(&f);
    xsf_spmat_dispose(&m);
  }
};

TEST(BlockLdl, InertiaClasses) {
  // A pivot that is not positive enough is skipped and sends no update to later columns. For {4,
  // 1, 1, 3} the pivots are 4 and 3 - 1/4 = 2.75, so none is skipped; for {1, 1, 1, 1} the second
  // is 1 - 1 = 0 and is skipped. For {-1, 5, 5, -1} both are skipped: an update from the first
  // would have made the second -1 + 25 = 24.
  struct Case {
    int n;
    std::vector<double> a;
    // Class 1 is indefinite, 2 positive definite, 3 negative definite and 4 positive semidefinite.
    int type, skips, adds;
  } cases[] = {
      {2, {4, 1, 1, 3}, 2, 0, 0},
      {2, {-4, -1, -1, -3}, 3, 2, 0},
      {2, {1, 0, 0, -1}, 1, 1, 0},
      {2, {1, 1, 1, 1}, 4, 1, 0},  // singular semidefinite, not indefinite
      {2, {1, 1, 1, 1 + 1e-8}, 2, 0, 0},
      {2, {-1, 5, 5, -1}, 1, 2, 0},  // negative diagonal, indefinite
      {3, {2, 1, 1, 1, 2, 1, 1, 1, 2}, 2, 0, 0},
      {3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 4, 2, 0},
  };
  for (auto &c : cases) {
    Ldl l(c.n, c.a);
    ASSERT_EQ(l.err, 0);
    EXPECT_EQ(l.type, c.type) << c.n << " " << c.a[0] << " " << c.a[1];
    EXPECT_EQ(xsf_ldlblk_skip_cnt(l.f), c.skips) << c.a[0] << " " << c.a[1];
    EXPECT_EQ(xsf_ldlblk_add_cnt(l.f), c.adds);
  }
  // Without a factor the count is -1, which keeps it apart from a factor with no skipped pivots.
  EXPECT_EQ(xsf_ldlblk_skip_cnt(nullptr), -1);
}

TEST(BlockLdl, RaisedPivotIsListedWithItsAmount) {
  // Variable 1 has a pivot 1e-3 above its threshold but below the growth
  // bound, with an entry 1 below it: raised to 1/500.
  const std::vector<double> a{1e6, 0, 0, 0, 0, 1e-3, 1, 0, 0, 1, 1e6, 1, 0, 0, 1, 1e6};
  Ldl l(4, a);
  ASSERT_EQ(l.err, 0);
  ASSERT_EQ(xsf_ldlblk_add_cnt(l.f), 1);
  // The matrix itself is positive definite (the pair of variables 1 and 2 has determinant 1e-3 *
  // 1e6 - 1 = 999), yet a factorisation that had to raise a pivot reports class 4 and not 2.
  EXPECT_EQ(l.type, 4);
  EXPECT_NEAR(xsf_ldlblk_add_ptr(l.f)[0], 2e-3 - 1e-3, 1e-12);
  // The list holds positions in the elimination order; perm0 takes them back to the caller's
  // variable numbers.
  EXPECT_EQ(l.f->perm0[xsf_ldlblk_iadd_ptr(l.f)[0]], 1);
}

TEST(BlockLdl, DiagonalShortcutAndRefusedInput) {
  Ldl d(3, {2, 0, 0, 0, 3, 0, 0, 0, 4});
  ASSERT_EQ(d.err, 0);
  // The diagonal entries are counted in nnzl, and with nothing below the diagonal each column is a
  // supernode of its own.
  EXPECT_EQ(d.f->nnzl, 3);
  EXPECT_EQ(d.f->np->nsuper, 3);
  // A skipped pivot acts as an infinite one in the diagonal solve.
  Ldl s(2, {1, 0, 0, -1});
  double y[2] = {3, 5}, z[2];
  xsf_ldlblk_dsolve(s.f, y, z);
  const int skipped = xsf_ldlblk_iskip_ptr(s.f)[0];
  // The position from the skip list indexes y and z directly, as the diagonal solve works in the
  // elimination order. The expected value is 3e-100 or 5e-100, so the tolerance 1e-110 would not
  // let a plain zero pass.
  EXPECT_NEAR(z[skipped], y[skipped] * 1e-100, 1e-110);

  int err = 0;
  xsf_spmat *m = sym(2, {1, 1, 1, 0});  // missing diagonal entry
  // A refused matrix gives a null factor and the reason in err, and the caller still has to
  // dispose the matrix.
  EXPECT_EQ(xsf_ldlblk_new(m, 2, &err), nullptr);
  EXPECT_EQ(err, XSF_ERR_ZERO_DIAGONAL);
  xsf_spmat_dispose(&m);
  m = sym(3, {1, 0, 0, 0, 0, 0, 0, 0, 2});  // row and column 1 empty
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(xsf_ldlblk_new(m, 3, &err), nullptr);
  // Column 1 lacks its diagonal entry as well, so this also fixes which of the two errors is
  // reported when both apply.
  EXPECT_EQ(err, XSF_ERR_EMPTY_COLUMN);
  xsf_spmat_dispose(&m);
  EXPECT_EQ(xsf_ldlblk_numfact(nullptr, nullptr, nullptr), XSF_ERR_NULL);
}

TEST(BlockLdl, SolvesQuasiDefiniteSystems) {
  // K = [H A'; A -D]: positive block, negative block; all pivots kept when
  // the ordering leaves the positive ones first is not required: use a
  // diagonally dominant quasi-definite matrix, and check the solve against
  // the pivots' signs.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1, 1);
  const int n = 40;
  std::vector<double> a(n * n, 0.0);
  for (int k = 0; k < 3 * n; ++k) {
    int i = gen() % n, j = gen() % n;
    // Diagonal draws are dropped because the diagonal is set afterwards from the row sums. The
    // others are added to both mirrored places, so the matrix stays symmetric even when a pair is
    // drawn twice.
    if (i == j) continue;
    double v = 0.3 * u(gen);
    a[i * n + j] += v;
    a[j * n + i] += v;
  }
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += std::fabs(a[i * n + j]);
    // The diagonal exceeds the sum of the other entries of its row by 1, so every eigenvalue is at
    // least 1. The matrix is positive definite for any draw, and class 2 is certain.
    a[i * n + i] = s + 1.0;
  }
  Ldl l(n, a);
  ASSERT_EQ(l.err, 0);
  EXPECT_EQ(l.type, 2);
  std::vector<double> b(n), x(n), y(n), z(n), x2(n);
  for (int i = 0; i < n; ++i) b[i] = u(gen);
  // The full solve is checked in two ways: its residual against the dense matrix, and its
  // agreement with the forward, diagonal and backward solves run one after the other, each taking
  // the result of the one before.
  xsf_ldlblk_solve(l.f, b.data(), x.data());
  xsf_ldlblk_fsolve(l.f, b.data(), y.data());
  xsf_ldlblk_dsolve(l.f, y.data(), z.data());
  xsf_ldlblk_bsolve(l.f, z.data(), x2.data());
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += a[i * n + j] * x[j];
    EXPECT_NEAR(s, b[i], 1e-12);
    EXPECT_NEAR(x2[i], x[i], 1e-12);
  }
}

// Entry k is value[k] at (first[k], second[k]), so the three arrays have equal length. An
// off-diagonal pair is stored once, in either orientation, and stands for both mirrored places:
// [[2,1],[1,2]] is (0,0) 2, (1,0) 1, (1,1) 2.
struct Block {
  std::vector<int> first, second;
  std::vector<double> value;
};

TEST(QuadraticCheck, ClassifiesBlocks) {
  struct Case {
    const char *what;
    Block b;
    // Class 0 is an empty block, 5 is negative semidefinite, and 1 to 4 are as in the inertia
    // test. With no stored diagonal for j the entry counts as zero, so the block is [[1,1],[1,0]]
    // with determinant -1. The mixed indefinite case has 1 * 1 - 3 * 3 = -8 for variables 0 and 1.
    int type;
  } cases[] = {
      {"diag(2,3)", {{0, 1}, {0, 1}, {2, 3}}, 2},
      {"diag(-1,-2)", {{0, 1}, {0, 1}, {-1, -2}}, 3},
      {"diag(2,0) semidefinite", {{0, 1}, {0, 1}, {2, 0}}, 4},
      {"diag(-2,0) semidefinite", {{0, 1}, {0, 1}, {-2, 0}}, 5},
      {"diag(2,-1)", {{0, 1}, {0, 1}, {2, -1}}, 1},
      {"no diagonal for j", {{0, 0}, {0, 1}, {1, 1}}, 1},
      {"[[1,1],[1,1]] semidefinite", {{0, 1, 1}, {0, 0, 1}, {1, 1, 1}}, 4},
      {"[[2,1],[1,2]]", {{0, 1, 1}, {0, 0, 1}, {2, 1, 2}}, 2},
      {"-[[2,1],[1,2]]", {{0, 1, 1}, {0, 0, 1}, {-2, -1, -2}}, 3},
      {"-[[1,1],[1,1]]", {{0, 1, 1}, {0, 0, 1}, {-1, -1, -1}}, 5},
      {"[[1,2],[2,1]]", {{0, 1, 1}, {0, 0, 1}, {1, 2, 1}}, 1},
      {"[[0,1],[1,0]] stored zeros", {{0, 1, 1}, {0, 0, 1}, {0, 1, 0}}, 1},
      {"[[1,1],[1,0]]", {{0, 1, 1}, {0, 0, 1}, {1, 1, 0}}, 1},
      {"[[2,1,0],[1,2,0],[0,0,0]]", {{0, 1, 1, 2}, {0, 0, 1, 2}, {2, 1, 2, 0}}, 4},
      {"empty block", {{}, {}, {}}, 0},
      {"groups out of index order", {{2, 2, 0}, {2, 0, 0}, {2, 1, 2}}, 2},
      {"mixed orientation, indefinite", {{1, 1, 0, 0, 2}, {1, 0, 0, 2, 2}, {1, 3, 1, 0.5, 1}}, 1},
      {"mixed orientation, definite", {{1, 1, 0, 0, 2}, {1, 0, 0, 2, 2}, {4, 1, 4, 1, 4}}, 2},
  };
  // All cases share this work array, so each call has to hand it back zeroed; a mark left behind
  // could change the class of the next block.
  std::vector<int> marker(8, 0);
  for (auto &c : cases) {
    int type = -1;
    ASSERT_EQ(zqi_classify_qblock(static_cast<int>(c.b.value.size()), c.b.first.data(),
                                  c.b.second.data(), c.b.value.data(), marker.data(), &type),
              0)
        << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    for (int m : marker) EXPECT_EQ(m, 0) << c.what;
  }
  // Codes that match none of the classes above fall back to indefinite, here 7 in the mapping and
  // 9 in the text, and an unknown error code still gets a return code.
  EXPECT_EQ(zqi_map_xsf_type(7), 1);
  EXPECT_EQ(zqi_map_xsf_err(10013), 2209);
  EXPECT_EQ(zqi_map_xsf_err(12345), 2015);
  EXPECT_STREQ(zqi_qtype(4), "positive semidefinite");
  EXPECT_STREQ(zqi_qtype(9), "indefinite");
}

TEST(QuadraticCheck, ProductsWithABlock) {
  const int first[2] = {0, 1}, second[2] = {0, 0};
  const double vals[2] = {2, 1}, x[2] = {1, 3};
  std::vector<int> iw(8, 0);
  double r = 0, y[2];
  cla_CalcxQx(2, vals, first, second, 2, x, &r, iw.data(), 0);
  // The block is Q = [[2,1],[1,0]] with x = (1, 3). The off-diagonal entry counts twice in the
  // form: 2 * 1 * 1 + 2 * 1 * 1 * 3 = 8.
  EXPECT_EQ(r, 8.0);
  cla_CalcQx(2, vals, first, second, 2, x, y, iw.data());
  EXPECT_EQ(y[0], 2 * 1 + 1 * 3);
  EXPECT_EQ(y[1], 1.0);
  for (int i = 4; i < 6; ++i) EXPECT_EQ(iw[i], 0);  // marks cleared
}

// Hands a dense matrix to the eigenvalue routines as a callback. apply is static so that it fits a
// plain function pointer, with the object passed through the void pointer. x and y must not
// overlap, as y is written while x is still being read.
struct DenseOp {
  int n;
  std::vector<double> a;
  static void apply(void *d, const double *x, double *y) {
    const DenseOp *o = static_cast<const DenseOp *>(d);
    for (int i = 0; i < o->n; ++i) {
      double s = 0;
      for (int j = 0; j < o->n; ++j) s += o->a[i * o->n + j] * x[j];
      y[i] = s;
    }
  }
};

TEST(Eigenvalues, SymmetricAndGeneralOperators) {
  // Symmetric tridiagonal (2, -1): eigenvalues 2 - 2 cos(k pi / (n + 1)).
  const int n = 30;
  DenseOp op{n, std::vector<double>(n * n, 0.0)};
  for (int i = 0; i < n; ++i) {
    op.a[i * n + i] = 2;
    if (i + 1 < n) op.a[i * n + i + 1] = op.a[(i + 1) * n + i] = -1;
  }
  double ev[4], vec[4 * n];
  int nconv = 0;
  ASSERT_EQ(linalg_sym_eigs(n, DenseOp::apply, &op, "SA", ev, vec, 2, 0, 0, 0, 0, &nconv), 0);
  ASSERT_EQ(nconv, 2);
  const double pi = std::acos(-1.0);
  // The smallest eigenvalues come in ascending order, here about 0.0103 and 0.0409.
  EXPECT_NEAR(ev[0], 2 - 2 * std::cos(pi / (n + 1)), 1e-10);
  EXPECT_NEAR(ev[1], 2 - 2 * std::cos(2 * pi / (n + 1)), 1e-10);
  // ev has room for 4 values while 11 are asked for, so the refusal has to come before any result
  // is written.
  EXPECT_EQ(linalg_sym_eigs(n, DenseOp::apply, &op, "SA", ev, nullptr, 11, 0, 0, 0, 0, &nconv),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(linalg_sym_eigs(n, DenseOp::apply, &op, "SA", ev, nullptr, 4, 26, 0, 0, 0, &nconv),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  // ARPACK needs a basis larger than the number of eigenvalues wanted, so 4 vectors for 4
  // eigenvalues are refused.
  EXPECT_EQ(linalg_sym_eigs(n, DenseOp::apply, &op, "SA", ev, nullptr, 4, 4, 0, 0, 0, &nconv),
            ZQERR_PARAMETER_OUT_OF_RANGE);

  // A non-symmetric upper triangular matrix: eigenvalues are its diagonal.
  DenseOp g{n, std::vector<double>(n * n, 0.0)};
  for (int i = 0; i < n; ++i) {
    // The diagonal runs from 1 to 30, so the eigenvalue of largest magnitude is n itself, and it
    // is real.
    g.a[i * n + i] = i + 1.0;
    for (int j = i + 1; j < n; ++j) g.a[i * n + j] = 0.5;
  }
  double re[3], im[3];
  ASSERT_EQ(linalg_gen_eigs(n, DenseOp::apply, &g, "LM", re, im, nullptr, 1, 0, 0, 0, 0, &nconv),
            0);
  // A non-symmetric solve can deliver both halves of a conjugate pair when one value is asked for,
  // hence the lower limit on nconv and the spare room in re and im.
  ASSERT_GE(nconv, 1);
  EXPECT_NEAR(re[0], n, 1e-8);
  EXPECT_NEAR(im[0], 0, 1e-8);
  EXPECT_STREQ(zqi_eigs_msg(-3), "NCV must be greater than NEV and less than or equal to N.");
  EXPECT_STREQ(zqi_eigs_msg(42), "Unknown ARPACK error");
}

}  // namespace

namespace {

TEST(BlockLdl, MultipleAndSparseRightHandSides) {
  // Tridiagonal 5 x 5 with diagonal 4: two dense right-hand sides, then one
  // sparse right-hand side over the full pattern, against the plain solves.
  const int n = 5;
  std::vector<double> a(n * n, 0.0);
  for (int i = 0; i < n; ++i) {
    a[i * n + i] = 4;
    if (i + 1 < n) a[i * n + i + 1] = a[(i + 1) * n + i] = 1;
  }
  Ldl l(n, a);
  ASSERT_EQ(l.err, 0);
  std::vector<double> b(2 * n), y(2 * n), x(2 * n), ref(n);
  // The two right-hand sides lie one after the other, n apart: 1 to 5, then 6 to 10.
  for (int i = 0; i < 2 * n; ++i) b[i] = i + 1.0;
  ASSERT_EQ(
      xsf_ldlblk_fsolve_mat(l.f, -1, 2, b.data(), nullptr, nullptr, nullptr, nullptr, y.data()), 0);
  for (int r = 0; r < 2; ++r) {
    xsf_ldlblk_fsolve(l.f, b.data() + r * n, ref.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(y[r * n + i], ref[i], 1e-14);
  }
  ASSERT_EQ(
      xsf_ldlblk_bsolve_mat(l.f, -1, 2, y.data(), nullptr, nullptr, nullptr, nullptr, x.data()), 0);
  for (int r = 0; r < 2; ++r) {
    xsf_ldlblk_bsolve(l.f, y.data() + r * n, ref.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[r * n + i], ref[i], 1e-14);
  }
  // Sparse: e_2 with the whole pattern 0..n-1 in the new order.
  const int bstart[2] = {0, 1}, bidx[1] = {2}, ostart[2] = {0, n}, oidx[5] = {0, 1, 2, 3, 4};
  const double bv[1] = {1.0};
  std::vector<double> ys(n);
  // bstart and bidx give the single nonzero at index 2; ostart and oidx list the entries of the
  // result that are wanted. With all five listed in order, ys compares with the plain solve entry
  // by entry.
  ASSERT_EQ(xsf_ldlblk_fsolve_mat(l.f, 0, 1, bv, bstart, bidx, ostart, oidx, ys.data()), 0);
  std::vector<double> e(n, 0.0);
  e[2] = 1.0;
  xsf_ldlblk_fsolve(l.f, e.data(), ref.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(ys[i], ref[i], 1e-14);
}

}  // namespace

namespace {

TEST(QuadraticShift, AddResetAndImplicitZeroDiagonal) {
  const int first[3] = {0, 1, 1}, second[3] = {0, 0, 1};
  double value[3] = {1, 2, 1}, slot = 0.0;
  // The block points at the caller's arrays: a shift is added to the stored diagonal values in
  // place, and slot records the amount in force so that the reset can take it off again.
  linalg_qblock b{3, first, second, value, &slot};
  ASSERT_EQ(linalg_qblock_add_shift(&b, 2, 0.5), 0);
  EXPECT_EQ(slot, 0.5);
  EXPECT_EQ(value[0], 1.5);
  EXPECT_EQ(value[1], 2.0);
  linalg_qblock_reset_shift(&b);
  EXPECT_EQ(slot, 0.0);
  // The comparison can be exact because 1, 0.5 and 1.5 are all exact in binary.
  EXPECT_EQ(value[0], 1.0);
  EXPECT_EQ(value[2], 1.0);
  // Variable 1 without a stored diagonal entry: refused, unchanged.
  const int f2[2] = {0, 1}, s2[2] = {0, 0};
  double v2[2] = {1, 2}, slot2 = 0.0;
  linalg_qblock b2{2, f2, s2, v2, &slot2};
  // Variable 0 does have a diagonal entry, so v2[0] staying at 1 shows that a refusal leaves no
  // partial shift behind.
  EXPECT_EQ(linalg_qblock_add_shift(&b2, 2, 0.5), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(v2[0], 1.0);
  EXPECT_EQ(slot2, 0.0);
}

TEST(QuadraticShift, EigenvaluesKeepTheCallersShift) {
  // Q = [[1,2],[2,1]]: eigenvalues -1 and 3; the caller has 0.25 in force.
  const int first[3] = {0, 1, 1}, second[3] = {0, 0, 1};
  double value[3] = {1.25, 2, 1.25}, slot = 0.25;
  linalg_qblock b{3, first, second, value, &slot};
  double ev[1];
  ASSERT_EQ(linalg_qblock_eigs(&b, 2, "SA", ev, nullptr, 1, 2, 0, 0, 0, nullptr, nullptr), 0);
  // The eigenvalues are those of the shifted block: -1 + 0.25 = -0.75. The caller's shift is
  // neither removed from the result nor lost from the values afterwards.
  EXPECT_NEAR(ev[0], -0.75, 1e-12);
  EXPECT_EQ(slot, 0.25);
  EXPECT_EQ(value[0], 1.25);
  EXPECT_EQ(linalg_qblock_eigs(&b, 2, "SA", ev, nullptr, 11, 0, 0, 0, 0, nullptr, nullptr),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  // A refused call has to leave the shift in force as well.
  EXPECT_EQ(slot, 0.25);
}

TEST(BasisEigenvalues, NonSymmetricBasisUsesArnoldi) {
  // Columns of a 3-row matrix; basis = columns (2, 0, 1): an upper
  // triangular, non-symmetric B with diagonal 5, 2, 3.
  const int colbeg[4] = {0, 2, 5, 6}, rowind[6] = {0, 1, 0, 1, 2, 0};
  const double val[6] = {7, 2, 1, 4, 3, 5};
  // Position k of the basis takes column header[k], which gives B = [[5,7,1],[0,2,4],[0,0,3]].
  // With x all ones the product is the row sums 13, 6 and 3.
  const int header[3] = {2, 0, 1};
  double x[3] = {1, 1, 1}, y[3];
  linalg_calc_Bx(3, header, colbeg, rowind, val, x, y);
  EXPECT_EQ(y[0], 5 + 7 + 1);
  EXPECT_EQ(y[1], 2 + 4);
  EXPECT_EQ(y[2], 3);
  double re[1], im[1];
  ASSERT_EQ(linalg_basis_eigs(3, header, colbeg, rowind, val, "LM", re, im, nullptr, 1, 3, 0, 0, 0),
            0);
  // B is triangular, so its eigenvalues are 5, 2 and 3, and the one of largest magnitude is 5.
  EXPECT_NEAR(re[0], 5.0, 1e-10);
  EXPECT_NEAR(im[0], 0.0, 1e-10);
}

}  // namespace
