// Vector, matrix and factor records: resizing, transposes, products, dumps
// and the explicit sparse inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "linalg/containers.h"
#include "tarvo.h"

namespace {

// Column-compressed matrix from (row, col, value) triplets, columns in order.
void make_matrix(SparseMatrix *a, int nrow, int ncol,
                 const std::vector<std::tuple<int, int, double>> &t) {
  // The triplet list is rescanned for each column, so entries of one column keep their list order
  // and rows may end up unsorted; a triplet whose column lies outside 0..ncol-1 is never stored.
  SparseMatrix_Initialize(a);
  // ASSERT needs a void function and leaves only this helper, so a caller goes on even after a
  // failed resize.
  ASSERT_EQ(SparseMatrix_Resize(a, nrow, ncol, static_cast<int>(t.size())), 0);
  int p = 0;
  for (int j = 0; j < ncol; ++j) {
    a->colbeg[j] = p;
    for (auto &[r, c, v] : t)
      if (c == j) {
        a->rowind[p] = r;
        a->val[p++] = v;
      }
  }
  // Column j ends where column j + 1 begins, so the last column needs this closing entry.
  a->colbeg[ncol] = p;
  a->nnz = p;
}

TEST(Containers, ResizeKeepsContentsAndFailureLeavesRecordEmpty) {
  SparseQMatrix q;
  SparseQMatrix_Initialize(&q);
  ASSERT_EQ(SparseQMatrix_Resize(&q, 3), 0);
  EXPECT_EQ(q.val[2], 0.0);  // fresh arrays are zero-filled
  q.row[1] = 7;
  q.val[1] = 2.5;
  ASSERT_EQ(SparseQMatrix_Resize(&q, 5), 0);
  EXPECT_EQ(q.row[1], 7);
  EXPECT_EQ(q.val[1], 2.5);
  EXPECT_EQ(SparseQMatrix_Delete(&q), 0);
  EXPECT_EQ(SparseQMatrix_Delete(nullptr), 0);

  SparseFactor f;
  // The steps below share one record, each starting from the state the previous one left, so their
  // order matters.
  SparseFactor_Initialize(&f);
  EXPECT_EQ(f.firstdense, -1);
  ASSERT_EQ(SparseFactor_Resize(&f, 1, 4, 10), 0);
  f.tiny[2] = 1;
  f.perm[3] = 9;
  ASSERT_EQ(SparseFactor_Resize(&f, 1, 4, 0), 0);  // same order: pattern freed, perm kept
  EXPECT_EQ(f.rowind, nullptr);
  EXPECT_EQ(f.val, nullptr);
  EXPECT_EQ(f.perm[3], 9);
  EXPECT_EQ(f.tiny[2], 1);
  ASSERT_EQ(SparseFactor_Resize(&f, 1, 5, 3), 0);  // new order clears tiny
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.tiny[i], 0);
  // A negative count is not refused as such: -3 fails at order 5, while -2 at order 3 below is
  // accepted and gives room for 6 entries. After the failure the record can be resized again
  // without a new initialisation.
  EXPECT_EQ(SparseFactor_Resize(&f, 1, 5, -3), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(f.maxcol, 0);
  EXPECT_EQ(f.colbeg, nullptr);
  EXPECT_EQ(f.firstdense, -1);
  ASSERT_EQ(SparseFactor_Resize(&f, 1, 3, -2), 0);
  EXPECT_EQ(f.maxnz, 6);
  SparseFactor_Delete(&f);
  SparseFactor_Delete(&f);  // may be called again at once

  DenseVector v;
  DenseVector_Initialize(&v);
  ASSERT_EQ(DenseVector_Resize(&v, 2), 0);
  v.val[0] = 1;
  v.val[1] = 2;
  ASSERT_EQ(DenseVector_Resize(&v, 3), 0);
  EXPECT_EQ(v.val[1], 2);
  DenseVector_Delete(&v);
}

TEST(Containers, TransposesSortRows) {
  SparseMatrix a, t;
  // Column 0 lists row 2 before row 0 on purpose, so that sorted rows after the transposes cannot
  // come from the input order.
  make_matrix(&a, 3, 2, {{2, 0, 1.0}, {0, 0, 2.0}, {1, 1, 3.0}, {2, 1, 4.0}});
  SparseMatrix_Initialize(&t);
  ASSERT_EQ(SparseMatrix_Transpose(&a, &t), 0);
  EXPECT_EQ(t.nrow, 2);
  EXPECT_EQ(t.ncol, 3);
  // Rows 0, 1 and 2 of a hold 1, 1 and 2 entries, which gives the column starts 0, 1, 2, 4 of the
  // transpose.
  const std::vector<int> beg{0, 1, 2, 4}, rows{0, 1, 0, 1};
  const std::vector<double> vals{2, 3, 1, 4};
  EXPECT_EQ(std::vector<int>(t.colbeg, t.colbeg + 4), beg);
  EXPECT_EQ(std::vector<int>(t.rowind, t.rowind + 4), rows);
  EXPECT_EQ(std::vector<double>(t.val, t.val + 4), vals);
  // Back in the shape of a, column 0 now reads 0, 2 where the input had 2, 0.
  ASSERT_EQ(SparseMatrix_SelfTranspose(&t), 0);
  EXPECT_EQ(t.nrow, 3);
  EXPECT_EQ(std::vector<int>(t.rowind, t.rowind + 4), (std::vector<int>{0, 2, 1, 2}));
  // A matrix without entries leaves the target untouched.
  SparseMatrix empty;
  SparseMatrix_Initialize(&empty);
  // The status is 0 here too, so it does not tell a caller that t still holds its earlier 3-row
  // contents.
  ASSERT_EQ(SparseMatrix_Transpose(&empty, &t), 0);
  EXPECT_EQ(t.nrow, 3);
  SparseMatrix_Delete(&a);
  SparseMatrix_Delete(&t);

  // Transposing a factor pattern twice sorts every column.
  SparseFactor f;
  SparseFactor_Initialize(&f);
  ASSERT_EQ(SparseFactor_Resize(&f, 0, 6, 3), 0);
  f.n = 6;
  // All three entries belong to column 0; columns 1 to 5 are empty. The first transpose spreads
  // them over columns 2, 3 and 5, and the second collects them in that ascending order.
  for (int j = 0; j <= 6; ++j) f.colbeg[j] = j == 0 ? 0 : 3;
  f.rowind[0] = 5;
  f.rowind[1] = 2;
  f.rowind[2] = 3;
  f.nnz = 3;
  ASSERT_EQ(SparseFactor_SelfTransposeStructure(&f), 0);
  ASSERT_EQ(SparseFactor_SelfTransposeStructure(&f), 0);
  EXPECT_EQ(std::vector<int>(f.rowind, f.rowind + 3), (std::vector<int>{2, 3, 5}));
  SparseFactor_Delete(&f);
}

TEST(Containers, SparseProductDropsCancellationKeepsNaN) {
  SparseMatrix a, b;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // a = [1 1; 0 nan], b = [1; -1] gives [0; -nan]: the zero is not stored.
  make_matrix(&a, 2, 2, {{0, 0, 1.0}, {0, 1, 1.0}, {1, 1, nan}});
  make_matrix(&b, 2, 1, {{0, 0, 1.0}, {1, 0, -1.0}});
  SparseMatrix *c = SparseMatrix_TimesSparseMatrix(&a, &b);
  ASSERT_NE(c, nullptr);
  // Row 0 sums to 1 - 1 = 0 and is dropped. Row 1 is NaN, which must survive the drop test so that
  // a numerical failure stays visible in the product.
  EXPECT_EQ(c->nnz, 1);
  EXPECT_EQ(c->rowind[0], 1);
  EXPECT_TRUE(std::isnan(c->val[0]));
  SparseMatrix_Free(&c);
  EXPECT_EQ(c, nullptr);
  // Dense products agree with a direct evaluation.
  double x[2] = {2, 3}, y[2], z[2];
  // Entry 2 in storage order is the NaN at (1,1). Replacing it makes a = [1 1; 0 5], so with x =
  // (2, 3) the product is (5, 15) and the transposed one (2, 2 + 15).
  a.val[2] = 5.0;
  SparseMatrix_TimesDensearray(&a, x, y);
  EXPECT_EQ(y[0], 5);
  EXPECT_EQ(y[1], 15);
  SparseMatrix_TransposeTimesDensearray(&a, x, z);
  EXPECT_EQ(z[0], 2);
  EXPECT_EQ(z[1], 17);
  SparseVector v;
  SparseVector_Initialize(&v);
  SparseVector_Resize(&v, 1);
  // The resize only provides room; the count of used entries is set by hand. The vector is (0, 2),
  // so the product is twice column 1 of a.
  v.nz = 1;
  v.idx[0] = 1;
  v.val[0] = 2.0;
  SparseMatrix_TimesSparseVector(&a, &v, y);
  EXPECT_EQ(y[0], 2);
  EXPECT_EQ(y[1], 10);
  double s = 0;
  InnerProductSparseVectorDenseArray(&v, x, &s);
  EXPECT_EQ(s, 6);
  // Length 0 must still write the result: s holds 6 from the call before.
  InnerProductDensearrays(x, x, 0, &s);
  EXPECT_EQ(s, 0);
  SparseVector_Delete(&v);
  SparseMatrix_Delete(&a);
  SparseMatrix_Delete(&b);
}

// A 3 x 3 factor: identity order, D = (4, 1, 9), L(1,0) = 0.5, L(2,1) = 2.
void make_factor(SparseFactor *f) {
  SparseFactor_Initialize(f);
  ASSERT_EQ(SparseFactor_Resize(f, 1, 3, 5), 0);
  f->n = 3;
  // Each column starts with its diagonal entry, which holds D; the unit diagonal of L is not
  // stored. Column 0 is thus 4 (D) followed by 0.5 (L).
  const int beg[4] = {0, 2, 4, 5}, rows[5] = {0, 1, 1, 2, 2};
  const double vals[5] = {4, 0.5, 1, 2, 9};
  for (int i = 0; i < 4; ++i) f->colbeg[i] = beg[i];
  for (int i = 0; i < 5; ++i) {
    f->rowind[i] = rows[i];
    f->val[i] = vals[i];
  }
  f->nnz = 5;
  for (int i = 0; i < 3; ++i) f->perm[i] = f->iperm[i] = i;
  f->work = static_cast<double *>(std::calloc(6, sizeof(double)));
}

TEST(Containers, FactorProductsReproduceLDLt) {
  SparseFactor f;
  make_factor(&f);
  // L D^1/2 x with x = (1, 1, 1): D^1/2 = (2, 1, 3).
  double x[3] = {1, 1, 1}, y[3];
  SparseFactor_TimesDensearray2(&f, x, y);
  EXPECT_DOUBLE_EQ(y[0], 2);
  EXPECT_DOUBLE_EQ(y[1], 0.5 * 2 + 1);
  EXPECT_DOUBLE_EQ(y[2], 2 * 1 + 3);
  // For example, entry (1,1) is 0.5 * 4 * 0.5 + 1 = 2 and entry (2,2) is 2 * 1 * 2 + 9 = 13.
  SparseMatrix *m = SparseFactor_TimesSelfTranspose(&f);
  ASSERT_NE(m, nullptr);
  // L D L' lower triangle: [4; 2 2; 0 2 13].
  std::vector<double> dense(9, 0.0);
  // The image is row-major and starts at zero, so an entry stored above the diagonal would show up
  // as a mismatch with the zeros expected there.
  for (int j = 0; j < 3; ++j)
    for (int k = m->colbeg[j]; k < m->colbeg[j + 1]; ++k) dense[m->rowind[k] * 3 + j] = m->val[k];
  const std::vector<double> expect{4, 0, 0, 2, 2, 0, 0, 2, 13};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(dense[i], expect[i], 1e-14) << i;
  SparseMatrix_Free(&m);
  SparseFactor_Delete(&f);
}

TEST(Containers, DumpsPrintDenseImages) {
  SparseMatrix a;
  make_matrix(&a, 2, 2, {{0, 0, 1.5}, {1, 1, -2.0}});
  // Google Test allows one stdout capture at a time, so each must be collected before the next
  // begins.
  testing::internal::CaptureStdout();
  EXPECT_EQ(SparseMatrix_Dump(&a, "T"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  char line[64];
  std::snprintf(line, sizeof line, "%15.7f %15.7f \n", 1.5, 0.0);
  EXPECT_EQ(
      out, std::string("T\n") + line + [] {
        char l2[64];
        std::snprintf(l2, sizeof l2, "%15.7f %15.7f \n", 0.0, -2.0);
        return std::string(l2);
      }());
  SparseMatrix_Delete(&a);
}

TEST(SMatrixInverse, DiagonalGeneralAndErrors) {
  double A[4] = {2, 0, 0, 4}, inv[4];
  // Starts at a value no rank can take, so the check for 2 proves that the call wrote it.
  int rank = -1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(ZQgetSMatrixInverse(2, A, inv, &rank, 0.0), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(out.rfind("A\n", 0), 0u);
  EXPECT_EQ(rank, 2);
  EXPECT_DOUBLE_EQ(inv[0], 0.5);
  EXPECT_DOUBLE_EQ(inv[3], 0.25);
  EXPECT_EQ(inv[1], 0.0);

  double G[9] = {4, 1, 0, 2, 5, 1, 0, 3, 6}, Gi[9];
  testing::internal::CaptureStdout();
  // The rank pointer may be null. G is unsymmetric, so an inverse returned in transposed layout
  // would fail the product check below.
  ASSERT_EQ(ZQgetSMatrixInverse(3, G, Gi, nullptr, 1e-12), 0);
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += G[i * 3 + k] * Gi[k * 3 + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
    }

  testing::internal::CaptureStdout();
  // Order 0 is rejected before anything is printed, unlike the successful call above.
  EXPECT_EQ(ZQgetSMatrixInverse(0, A, inv, &rank, 0.0), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Eliminating with the first pivot leaves 1 - 1 * 1 = 0, hence rank 1, which is reported despite
  // the error. The sevens reveal any write to the output.
  double S[4] = {1, 1, 1, 1}, Si[4] = {7, 7, 7, 7};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQgetSMatrixInverse(2, S, Si, &rank, 0.0), ZQERR_NUMERIC_INSTABILITY);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error 2019"), std::string::npos);
  EXPECT_EQ(rank, 1);
  EXPECT_EQ(Si[0], 7);  // nothing written after a failed factorisation
  // T has an exact inverse, yet its pivot of 1e-17 is refused even with 0.0 as the last argument.
  double T[4] = {1e-17, 0, 0, 1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQgetSMatrixInverse(2, T, Si, &rank, 0.0), ZQERR_NUMERIC_INSTABILITY);
  testing::internal::GetCapturedStdout();
}

}  // namespace
