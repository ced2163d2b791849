// Sparse matrix object, its sums and product pattern, the kernel layer, the
// simple LDL' object and the matrix files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "linalg/xsf_kernels.h"
#include "linalg/xsf_ldl.h"
#include "linalg/xsf_matrix_files.h"
#include "linalg/xsf_spmat.h"

namespace {

// Column-compressed input for the constructor, with 0-based rows and n + 1 column pointers. The
// vectors own the arrays that make passes on.
struct Csc {
  int m, n;
  std::vector<int> ptr, rows;
  std::vector<double> vals;
};

// Columns as lists of (row, value).
Csc csc(int m, int n, const std::vector<std::vector<std::pair<int, double>>> &cols) {
  Csc c{m, n, {0}, {}, {}};
  for (auto &col : cols) {
    // Entries keep the order given, and duplicates aren't merged, so tests can build unsorted and
    // invalid input on purpose.
    for (auto [r, v] : col) {
      c.rows.push_back(r);
      c.vals.push_back(v);
    }
    c.ptr.push_back(static_cast<int>(c.rows.size()));
  }
  // One dummy entry keeps rows and vals non-empty, so data() isn't null. The pointers still say
  // that every column is empty, which lets the test reach XSF_ERR_EMPTY and not the null check.
  if (c.rows.empty()) {
    c.rows.push_back(0);
    c.vals.push_back(0);
  }
  return c;
}

xsf_spmat *make(const Csc &c, int *st) {
  return xsf_spmat_new(c.m, c.n, c.rows.data(), c.ptr.data(), c.vals.data(), st);
}

// Returns the first stored match, or 0.0 if there is none, so a result of zero doesn't tell a
// dropped entry from a stored zero.
double entry(const xsf_spmat *a, int i, int j) {
  for (int k = a->col_ptr0[j]; k < a->col_ptr0[j + 1]; ++k)
    if (a->row_ind0[k] == i) return a->values[k];
  return 0.0;
}

TEST(XsfMatrix, ConstructionChecksAndCompletion) {
  int st = -1;
  xsf_spmat *a = make(csc(1, 1, {{{0, 4.0}}}), &st);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(a->n_diag, 1);
  // sub is built only when there are empty rows and columns to leave out; a full matrix has none.
  EXPECT_EQ(a->sub, nullptr);
  xsf_spmat_dispose(&a);
  EXPECT_EQ(a, nullptr);

  // Lower triangle with a tiny off-diagonal entry: completed, tiny dropped.
  a = make(csc(3, 3, {{{0, 2.0}, {1, 1.0}, {2, 1e-17}}, {{1, 3.0}, {2, -1.0}}, {{2, 5.0}}}), &st);
  ASSERT_NE(a, nullptr);
  // Equal counts show that every entry below the diagonal gained a partner above it. The 1e-17
  // entry is gone from both sides, as the check of (0, 2) confirms.
  EXPECT_EQ(a->n_lower, a->n_upper);
  EXPECT_EQ(entry(a, 0, 1), 1.0);
  EXPECT_EQ(entry(a, 1, 0), 1.0);
  EXPECT_EQ(entry(a, 2, 1), -1.0);
  EXPECT_EQ(entry(a, 1, 2), -1.0);
  EXPECT_EQ(entry(a, 0, 2), 0.0);
  const double diag[3] = {2, 3, 5};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entry(a, i, i), diag[i]);
  // The row-wise copy holds the same entries, columns rising.
  for (int i = 0; i < 3; ++i)
    for (int k = a->row_ptr0[i]; k < a->row_ptr0[i + 1]; ++k) {
      EXPECT_EQ(a->row_values[k], entry(a, i, a->col_ind0[k]));
      if (k > a->row_ptr0[i]) {
        EXPECT_LT(a->col_ind0[k - 1], a->col_ind0[k]);
      }
    }
  xsf_spmat_dispose(&a);

  // The first case lists row 0 twice in column 0. In the last, row 2 is empty while column 2 holds
  // an entry, so empty rows and empty columns don't match.
  struct Bad {
    Csc c;
    int status;
  } bad[] = {
      {csc(2, 2, {{{0, 1.0}, {0, 2.0}}, {{1, 1.0}}}), XSF_ERR_DUPLICATE},
      {csc(2, 2, {{}, {}}), XSF_ERR_EMPTY},
      {csc(3, 3, {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{1, 2.0}}}), XSF_ERR_DIM_MISMATCH},
  };
  for (auto &b : bad) {
    st = 0;
    EXPECT_EQ(make(b.c, &st), nullptr);
    EXPECT_EQ(st, b.status);
  }
  // A valid matrix, so that each call below fails only because of the one argument that is
  // changed.
  Csc z = csc(1, 1, {{{0, 1.0}}});
  EXPECT_EQ(xsf_spmat_new(0, 1, z.rows.data(), z.ptr.data(), z.vals.data(), &st), nullptr);
  EXPECT_EQ(st, XSF_ERR_DIMENSION);
  EXPECT_EQ(xsf_spmat_new(1, 1, nullptr, z.ptr.data(), z.vals.data(), &st), nullptr);
  EXPECT_EQ(st, XSF_ERR_NULL);
  EXPECT_EQ(xsf_spmat_nrows(nullptr), 0);
}

TEST(XsfMatrix, SubMatrixOfEmptyRowsAndColumns) {
  // 4 x 4 symmetric with row/column 2 empty; column 0 lists row 3 before row 0.
  int st = 0;
  xsf_spmat *a = make(csc(4, 4, {{{3, 1.0}, {0, 2.0}}, {{1, 5.0}}, {}, {{0, 1.0}, {3, 4.0}}}), &st);
  ASSERT_NE(a, nullptr) << st;
  ASSERT_NE(a->sub, nullptr);
  const xsf_spmat *s = a->sub;
  EXPECT_EQ(s->nrows, 3);
  EXPECT_EQ(s->ncols, 3);
  // Rows are numbered as the column scan meets them: 3, 0, then 1. Columns keep their order 0, 1,
  // 3, so a local index may mean different parent indices for rows and columns; each needs its own
  // map.
  EXPECT_EQ(s->to_parent_row[0], 3);  // first met, first numbered
  EXPECT_EQ(s->to_parent_row[1], 0);
  // A negative entry marks a parent column with no local counterpart, so test the sign before
  // using it as an index.
  EXPECT_EQ(s->from_parent_col[2], -3);
  EXPECT_EQ(s->to_parent_col[2], 3);
  xsf_spmat_dispose(&a);
}

TEST(XsfMatrix, SumsAndProductPattern) {
  int st = 0;
  Csc c = csc(2, 2, {{{0, 1.0}, {1, 2.0}}, {{0, 3.0}, {1, 4.0}}});
  xsf_spmat *a = make(c, &st);
  Csc cn = c;
  for (double &v : cn.vals) v = -v;
  xsf_spmat *na = make(cn, &st);
  // All four sums cancel exactly. A result without entries is an error with a null return, not an
  // empty matrix.
  EXPECT_EQ(xsf_spmat_add(a, na, &st), nullptr);
  EXPECT_EQ(st, XSF_ERR_EMPTY);
  // Unlike xsf_spmat_add, the scaled form keeps the joint pattern even when every value is zero.
  xsf_spmat *z = xsf_spmat_add_scaled(a, a, 0.0, 0.0, &st);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->nnz, 4);  // nothing dropped
  xsf_spmat_dispose(&z);
  // Sum with entries 1e-17 (dropped) and 1e-15 (kept).
  Csc e = csc(2, 2, {{{0, -1.0 + 1e-15}, {1, -2.0 + 1e-17}}, {{0, -3.0}, {1, 0.0}}});
  xsf_spmat *b = make(e, &st);
  ASSERT_NE(b, nullptr);
  xsf_spmat *s = xsf_spmat_add(a, b, &st);
  ASSERT_NE(s, nullptr);
  // The survivors are (0, 0) with about 1e-15 and (1, 1) with 4. The sum 3 - 3 at (0, 1) is zero
  // and is dropped along with (1, 0).
  EXPECT_EQ(s->nnz, 2);
  EXPECT_NEAR(entry(s, 0, 0), 1e-15, 1e-17);
  EXPECT_EQ(entry(s, 1, 1), 4.0);
  xsf_spmat_dispose(&s);
  xsf_spmat_dispose(&b);
  // mark has one word per row and must hold -1 on entry.
  int mark[3] = {-1, -1, -1}, out_rows[4], len = 0;
  int ar[2] = {2, 0}, br[2] = {0, 1};
  double av[2] = {1, 2}, bv[2] = {10, 20}, out_vals[4];
  xsf_spvec_add(3, mark, 2, ar, av, 2, 1.0, 1.0, br, bv, &len, out_rows, out_vals);
  EXPECT_EQ(len, 3);
  // Rows of the first vector come first, in their own order, followed by rows found only in the
  // second. Row 0 occurs in both, giving 2 + 10 = 12 in its existing slot.
  EXPECT_EQ(std::vector<int>(out_rows, out_rows + 3), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(out_vals[1], 12.0);
  // The work array is handed back as it was received, so it can serve the next call without being
  // cleared.
  for (int m : mark) EXPECT_EQ(m, -1);

  // A 2 x 3 matrix with entries in row 0 only: pattern {(0,0)} and an empty column.
  xsf_spmat *r = make(csc(2, 3, {{{0, 1.0}}, {{0, 1.0}}, {{0, 1.0}}}), &st);
  EXPECT_EQ(r, nullptr);  // empty row without empty column is refused by the constructor
  EXPECT_EQ(st, XSF_ERR_DIM_MISMATCH);
  xsf_spmat *one = make(csc(1, 2, {{{0, 1.0}}, {{0, 2.0}}}), &st);
  ASSERT_NE(one, nullptr);
  xsf_spmat *h = xsf_spmat_make_aat(one, &st);
  ASSERT_EQ(st, 0);
  // Both columns contribute to the same position (0, 0), which must be counted once.
  EXPECT_EQ(h->nnz, 1);
  xsf_spmat_dispose(&h);
  xsf_spmat_dispose(&one);
  xsf_spmat_dispose(&a);
  xsf_spmat_dispose(&na);
}

TEST(XsfMatrix, DenseColumnScan) {
  // nnz is the total length of the dense columns: 300 + 200 = 500 in the last case. A column of
  // 300 is dense among 1000 rows but not among 400, where it fills a larger share, so the share of
  // filled rows alone doesn't decide.
  struct Case {
    int rows;
    std::vector<int> lengths;
    int dense, nnz;
  } cases[] = {
      {400, {300, 2, 2}, 0, 0},
      {1000, {900, 150, 20, 20, 20}, 1, 900},
      {1000, {300, 200, 10, 10, 10}, 2, 500},
  };
  for (auto &c : cases) {
    std::vector<std::vector<std::pair<int, double>>> cols;
    for (int len : c.lengths) {
      cols.emplace_back();
      for (int i = 0; i < len; ++i) cols.back().emplace_back(i, 1.0);
    }
    Csc m = csc(c.rows, static_cast<int>(c.lengths.size()), cols);
    // The scan reads only the column pointers.
    xsf_spmat *a = xsf_spmat_new_ptr(c.rows, m.n, static_cast<int>(m.rows.size()));
    // The shell borrows the vector's storage, so m must outlive it, and it is released with
    // xsf_spmat_dispose_ptr, the partner of xsf_spmat_new_ptr.
    a->col_ptr0 = m.ptr.data();
    std::vector<int> flags(m.n, -5);
    int nnz = -1;
    EXPECT_EQ(xsf_spmat_scan_dense(a, &nnz, flags.data()), c.dense);
    EXPECT_EQ(nnz, c.nnz);
    // When no dense column is found the flags stay untouched, so callers must look at the count
    // before reading them.
    if (c.dense == 0) { EXPECT_EQ(flags[0], -5); }
    xsf_spmat_dispose_ptr(&a);
  }
}

TEST(XsfKernels, VectorAndSparseKernels) {
  double v[3] = {1, -7, 3};
  EXPECT_EQ(xsf_norm_inf(v, 3), 7.0);
  EXPECT_EQ(xsf_norm_inf(v, 0), 0.0);
  // The sum is 2 * (1 + ... + 19) = 380. As 19 is not a multiple of 2, 4 or 8, a kernel working in
  // blocks must also handle the remainder.
  std::vector<double> x(19), y(19);
  for (int i = 0; i < 19; ++i) {
    x[i] = i + 1;
    y[i] = 2;
  }
  EXPECT_EQ(xsf_ddot_xy(x.data(), y.data(), 19), 380.0);
  EXPECT_EQ(xsf_ddot_x2(v, 3), 59.0);
  // Column (5, 2, 4) with values (a, b, c) sorts to (2, 4, 5) / (b, c, a).
  int beg[1] = {1}, end[1] = {3}, row[3] = {5, 2, 4}, m = 5, n = 1;
  double val[3] = {10, 20, 30};
  SortColumnRealSparseMatrix(val, row, beg, end, &m, &n);
  EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(std::vector<double>(val, val + 3), (std::vector<double>{20, 30, 10}));
  // A A' count of one column with rows {1, 3}: 4.
  int cb[1] = {1}, ce[1] = {2}, rr[2] = {1, 3}, mm = 3, nn = 1, nnza = 2, nnzh = 0;
  ASSERT_EQ(FindNonzeroNormalEquations(cb, ce, rr, &mm, &nn, &nnza, &nnzh), 0);
  EXPECT_EQ(nnzh, 4);
  // Transpose of a 2 x 3 matrix with an empty column: last begin is nnz + 1.
  int tb[3] = {1, 2, 2}, te[3] = {1, 1, 2}, tr[2] = {2, 1}, tm = 2, tn = 3;
  double tv[2] = {1, 2}, tval[2];
  int rb[3], cnt[2], col[2];
  TransposeSparseRealMatrix(tv, tb, te, tr, tval, rb, cnt, col, &tm, &tn);
  EXPECT_EQ(rb[2], 3);
  EXPECT_EQ(col[0], 3);
  EXPECT_EQ(col[1], 1);
  // Residual of the normal equations with A = I, d = 1: r = x - b.
  int ib[2] = {1, 2}, ie[2] = {1, 2}, ir[2] = {1, 2}, two = 2;
  double iv[2] = {1, 1}, d[2] = {1, 1}, xx[2] = {3, 4}, bb[2] = {1, 1}, r[2];
  FindResidualSolutionofNormalEquations(iv, ir, ib, ie, d, xx, bb, r, &two, &two);
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(r[1], 3);
}

TEST(XsfLdl, FactorSolveAndZeroPivot) {
  int st = 0;
  xsf_spmat *a = make(csc(2, 2, {{{0, 4.0}, {1, 2.0}}, {{0, 2.0}, {1, 3.0}}}), &st);
  xsf_ldl *o = xsf_ldl_new(a, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(xsf_ldl_symfact(o), 0);
  // The return value counts the pivots completed. Here they are 4 and 3 - 2 * 2 / 4 = 2, with 2 /
  // 4 = 0.5 below the diagonal.
  EXPECT_EQ(xsf_ldl_numfact(o, &st), 2);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(xsf_ldl_dd_ptr(o)[0], 4.0);
  EXPECT_EQ(xsf_ldl_dd_ptr(o)[1], 2.0);
  EXPECT_EQ(xsf_ldl_lx_ptr(o)[0], 0.5);
  double b[2] = {6, 5}, x[2], w[2];
  // The order is fixed: permute, solve with L, D and L', permute back. In w, (6, 5) becomes (6,
  // 2), then (1.5, 1), then (1, 1).
  xsf_ldl_perm(o, w, b);
  xsf_ldl_lsolve(o, w);
  xsf_ldl_dsolve(o, w);
  xsf_ldl_ltsolve(o, w);
  xsf_ldl_permt(o, x, w);
  EXPECT_NEAR(x[0], 1, 1e-15);
  EXPECT_NEAR(x[1], 1, 1e-15);
  xsf_ldl_dispose(&o);
  xsf_spmat_dispose(&a);
  a = make(csc(2, 2, {{{0, 0.0}, {1, 1.0}}, {{0, 1.0}, {1, 3.0}}}), &st);
  ASSERT_NE(a, nullptr);
  o = xsf_ldl_new(a, &st);
  xsf_ldl_symfact(o);
  // The matrix is invertible, but its first pivot is zero and rows aren't exchanged for numerical
  // reasons, so factorisation stops with no pivot completed.
  EXPECT_EQ(xsf_ldl_numfact(o, &st), 0);
  EXPECT_EQ(st, XSF_ERR_ZERO_PIVOT);
  xsf_ldl_dispose(&o);
  xsf_spmat_dispose(&a);
}

std::string write_file(const std::string &dir, const std::string &text) {
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the reader opens the file. An earlier A07 is overwritten; the name goes with the number 7
  // passed to xsf_spmat_read_umf.
  std::ofstream(dir + "/A07") << text;
  return dir;
}

TEST(XsfMatrixFiles, QuadraticTermsInAnyOrder) {
  // Q = [[2,1,0],[1,3,4],[0,4,5]] given as lower-triangle terms, shuffled.
  const int c1[5] = {1, 0, 2, 1, 0}, c2[5] = {2, 1, 2, 1, 0};
  const double v[5] = {4, 1, 5, 3, 2};
  int st = -1;
  xsf_spmat *q = xsf_spmat_from_qterms(3, 5, c1, c2, v, &st);
  ASSERT_NE(q, nullptr) << st;
  const double expect[9] = {2, 1, 0, 1, 3, 4, 0, 4, 5};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(entry(q, i, j), expect[i * 3 + j]) << i << "," << j;
  xsf_spmat_dispose(&q);
  // Indices run from 0 to 2 for n = 3, so 3 is the first one out of range.
  const int bad[1] = {3};
  EXPECT_EQ(xsf_spmat_from_qterms(3, 1, bad, bad, v, &st), nullptr);
  EXPECT_EQ(st, XSF_ERR_BAD_DATA);
}

TEST(XsfMatrixFiles, ReadWriteAndErrors) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/linalg_umfXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  int st = -1;
  // After the header come the size and entry count, the column pointers, the rows, the values and
  // the permutation. These numbers describe [[4, 1], [1, 3]] with its two indices swapped by the
  // permutation.
  write_file(dir, "header line\n2 4\n0 2 4\n0 1 0 1\n4 1 1 3\n1 0\n");
  xsf_spmat *a = xsf_spmat_read_umf(dir.c_str(), 7, &st);
  ASSERT_NE(a, nullptr) << st;
  EXPECT_EQ(a->cperm[0], 1);
  EXPECT_EQ(a->cperm[1], 0);
  EXPECT_EQ(a->mode, 0);
  const std::string list = dir + "/list";
  ASSERT_EQ(xsf_spmat_write(a, list.c_str(), 'N'), 0);
  std::ifstream in(list);
  std::string first;
  std::getline(in, first);
  char expect[64];
  std::snprintf(expect, sizeof expect, "%8d %8d %16g", 0, 0, 4.0);
  EXPECT_EQ(first, expect);
  // A null file name sends the output to stdout, so it has to be captured.
  testing::internal::CaptureStdout();
  xsf_spmat_write_full(a, nullptr, ',');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "4, 1 \n1, 3 \n");
  xsf_spmat_dispose(&a);

  // In order: a permutation that repeats 0, row 5 in a matrix of order 2, two values where four
  // are announced, and a matrix of size zero.
  struct Bad {
    const char *text;
    int status;
  } bad[] = {
      {"h\n2 4\n0 2 4\n0 1 0 1\n4 1 1 3\n0 0\n", XSF_ERR_PERMUTATION},
      {"h\n2 4\n0 2 4\n0 5 0 1\n4 1 1 3\n1 0\n", XSF_ERR_BAD_DATA},
      {"h\n2 4\n0 2 4\n0 1 0 1\n4 1\n", XSF_ERR_BAD_DATA},
      {"h\n0 0\n", XSF_ERR_EMPTY},
  };
  for (auto &b : bad) {
    write_file(dir, b.text);
    st = 0;
    EXPECT_EQ(xsf_spmat_read_umf(dir.c_str(), 7, &st), nullptr) << b.text;
    EXPECT_EQ(st, b.status) << b.text;
  }
  EXPECT_EQ(xsf_spmat_read_umf((dir + "/none").c_str(), 7, &st), nullptr);
  EXPECT_EQ(st, XSF_ERR_OPEN);
  EXPECT_EQ(xsf_spmat_write(nullptr, nullptr, 'N'), XSF_ERR_NULL);
  // rmdir removes only an empty directory, so both files have to go first.
  std::remove((dir + "/A07").c_str());
  std::remove(list.c_str());
  rmdir(dir.c_str());
}

}  // namespace

namespace {

TEST(XsfMatrixFiles, MpsReaderGivesQuadraticOrNormalMatrix) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/sample/";
  int st = -1;
  // Capturing keeps whatever the reader prints out of the test output.
  testing::internal::CaptureStdout();
  // The reader returns the quadratic matrix when the model has one, as here, and A A' for a purely
  // linear model such as afiro.
  xsf_spmat *q = xsf_spmat_read_qmat_mps((dir + "share2qp.mps").c_str(), &st);
  xsf_spmat *aat = xsf_spmat_read_qmat_mps((dir + "afiro.mps").c_str(), &st);
  testing::internal::GetCapturedStdout();
  if (!q && st == ZQERR_CANNOT_OPEN_FILE) GTEST_FAIL() << "sample models not found under " << dir;
  ASSERT_NE(q, nullptr);
  ASSERT_NE(aat, nullptr) << st;
  // The quadratic matrix is symmetric; A A' of afiro has one row per row.
  for (int j = 0; j < q->ncols; ++j)
    for (int k = q->col_ptr0[j]; k < q->col_ptr0[j + 1]; ++k)
      EXPECT_EQ(entry(q, j, q->row_ind0[k]), q->values[k]);
  EXPECT_NE(q->model, nullptr);
  EXPECT_EQ(aat->nrows, 27);
  EXPECT_EQ(aat->ncols, 27);
  // A diagonal entry of A A' is the sum of squares of one row of A, so it is positive as long as
  // that row has a nonzero.
  for (int j = 0; j < aat->ncols; ++j) EXPECT_GT(entry(aat, j, j), 0.0);
  xsf_spmat_dispose(&q);
  xsf_spmat_dispose(&aat);
  EXPECT_EQ(xsf_spmat_read_qmat_mps(nullptr, &st), nullptr);
  EXPECT_EQ(st, XSF_ERR_NULL);
}

}  // namespace
