/*
 * Tests a matrix type that stores vectors either sparsely, as starts, indices and values, or
 * densely in values alone. In the sparse form vector j occupies positions starts[j] up to starts[j
 * + 1], so every operation that changes entries must keep the starts consistent, and vec_of reads
 * the result back through them. A negative index ~i stands for index i in complemented form. Calls
 * that refuse their input are checked for leaving the matrix alone, and printed output is captured
 * from stdout and compared as text.
 */
#include "foundation/lmat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tarvo/errors.h"

namespace {

// Lets unique_ptr own a matrix. lmat_destroy takes the address of a pointer and nulls it; here
// that is the local parameter, not the pointer inside the unique_ptr.
struct LmatDeleter {
  void operator()(lmat *a) const { lmat_destroy(&a); }
};
using LmatPtr = std::unique_ptr<lmat, LmatDeleter>;

// Builds a sparse matrix from per-vector (index, value) lists.
LmatPtr make_sparse(const std::vector<std::vector<std::pair<int, double>>> &vecs, int extra = 0) {
  int nnz = 0;
  for (const auto &v : vecs) nnz += static_cast<int>(v.size());
  const int n = static_cast<int>(vecs.size());
  // extra adds capacity beyond the entries, so tests can tell operations that fit in place from
  // those that must grow the arrays.
  LmatPtr a(lmat_make(n, n, nnz + extra));
  int at = 0;
  for (int j = 0; j < n; ++j) {
    a->starts[j] = at;
    for (auto [i, x] : vecs[j]) {
      a->indices[at] = i;
      a->values[at] = x;
      ++at;
    }
  }
  // The closing start gives the last vector its end; without it vec_of would find that vector
  // empty or cut short.
  a->starts[n] = at;
  return a;
}

// A matrix without values yields 0.0 for each entry, so patterns can be compared in the same way.
std::vector<std::pair<int, double>> vec_of(const lmat *a, int j) {
  std::vector<std::pair<int, double>> v;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    v.emplace_back(a->indices[p], a->values ? a->values[p] : 0.0);
  return v;
}

TEST(Lmat, MakeChecksCountsAndZeroFills) {
  // The vector count may not exceed the vector capacity, so 3 vectors with room for 2 are refused.
  EXPECT_EQ(lmat_make(3, 2, 10), nullptr);
  // Even with zero sizes all three arrays exist, because starts needs its closing element.
  LmatPtr e(lmat_make(0, 0, 0));
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->starts, nullptr);
  ASSERT_NE(e->indices, nullptr);
  ASSERT_NE(e->values, nullptr);
  EXPECT_EQ(e->starts[0], 0);

  LmatPtr a(lmat_make(2, 5, 4));
  // starts has one element more than the vector capacity of 5, not than the 2 vectors in use.
  // values likewise has one spare position beyond its 4.
  for (int j = 0; j <= 5; ++j) EXPECT_EQ(a->starts[j], 0);
  for (int p = 0; p <= 4; ++p) EXPECT_EQ(a->values[p], 0.0);

  LmatPtr pat(lmat_make_novals(2, 2, 3));
  EXPECT_EQ(pat->values, nullptr);
  EXPECT_NE(pat->indices, nullptr);

  // The size argument doubles as a selector: the dense constants give a matrix that has values but
  // neither starts nor indices.
  LmatPtr full(lmat_make(3, 3, LMAT_DENSE_FULL));
  EXPECT_EQ(full->starts, nullptr);
  EXPECT_EQ(full->indices, nullptr);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(full->values[p], 0.0);
  LmatPtr packed(lmat_make(3, 3, LMAT_DENSE_PACKED));
  for (int p = 0; p < 12; ++p) EXPECT_EQ(packed->values[p], 0.0);
  LmatPtr bare(lmat_make(2, 2, -3));
  EXPECT_EQ(bare->values, nullptr);

  lmat *nul = nullptr;
  lmat_destroy(&nul);  // accepted
  lmat *d = lmat_make(1, 1, 1);
  lmat_destroy(&d);
  EXPECT_EQ(d, nullptr);
}

TEST(Lmat, VectorCountAndCapacities) {
  LmatPtr a = make_sparse({{{0, 1.0}}, {{1, 2.0}}});
  // Only the capacity grows; the count stays 2 until lmat_set_nvec raises it.
  ASSERT_TRUE(lmat_resize_maxnvec(a.get(), 4));
  EXPECT_EQ(a->maxnvec, 4);
  EXPECT_FALSE(lmat_set_nvec(a.get(), 5));
  EXPECT_EQ(a->nvec, 2);
  // The added vectors must be empty, so their starts repeat the old end: both entries lie before
  // position 2, and starts[4] becomes 2.
  ASSERT_TRUE(lmat_set_nvec(a.get(), 4));
  EXPECT_TRUE(vec_of(a.get(), 2).empty());
  EXPECT_TRUE(vec_of(a.get(), 3).empty());
  EXPECT_EQ(a->starts[4], 2);
  EXPECT_FALSE(lmat_set_nvec(a.get(), -1));
  ASSERT_TRUE(lmat_set_nvec(a.get(), 1));
  EXPECT_EQ(a->nvec, 1);
  // The capacity cannot fall below the one vector in use.
  EXPECT_FALSE(lmat_resize_maxnvec(a.get(), 0));

  EXPECT_FALSE(lmat_resize_nnz(a.get(), 0));  // one entry in use
  ASSERT_TRUE(lmat_resize_nnz(a.get(), 7));
  EXPECT_EQ(a->maxnnz, 7);
  EXPECT_EQ(vec_of(a.get(), 0), (std::vector<std::pair<int, double>>{{0, 1.0}}));

  LmatPtr empty(lmat_make(0, 0, 5));
  EXPECT_TRUE(lmat_resize_nnz(empty.get(), 0));
  EXPECT_EQ(empty->maxnnz, 0);

  // Resizing a pattern-only matrix also gives it a values array.
  LmatPtr pat(lmat_make_novals(1, 1, 2));
  ASSERT_TRUE(lmat_resize_nnz(pat.get(), 4));
  EXPECT_NE(pat->values, nullptr);

  LmatPtr dense(lmat_make(2, 2, LMAT_DENSE_FULL));
  EXPECT_FALSE(lmat_resize_nnz(dense.get(), 8));  // no sparse arrays to resize
}

TEST(Lmat, CompressDropsExactZerosOnly) {
  LmatPtr a = make_sparse(
      {{{0, 0.0}, {2, 1.5}, {3, 0.0}}, {{1, std::nan("")}}, {{0, 0.0}}, {{1, -2.0}, {2, 1e-300}}});
  // Four entries survive: 1.5, the NaN, -2.0 and 1e-300. A NaN is not equal to zero and a tiny
  // value is no exact zero, so both must stay. Vector 2 loses its only entry but remains as an
  // empty vector.
  ASSERT_TRUE(lmat_compress_a(a.get()));
  EXPECT_EQ(a->maxnnz, 4);
  EXPECT_EQ(a->starts[4], 4);
  EXPECT_EQ(vec_of(a.get(), 0), (std::vector<std::pair<int, double>>{{2, 1.5}}));
  ASSERT_EQ(vec_of(a.get(), 1).size(), 1u);
  EXPECT_TRUE(std::isnan(vec_of(a.get(), 1)[0].second));
  EXPECT_TRUE(vec_of(a.get(), 2).empty());
  EXPECT_EQ(vec_of(a.get(), 3), (std::vector<std::pair<int, double>>{{1, -2.0}, {2, 1e-300}}));

  LmatPtr b = make_sparse({{{0, 1.0}}, {{1, 2.0}}}, 5);
  ASSERT_TRUE(lmat_compress_a(b.get()));
  EXPECT_EQ(b->maxnnz, 2);  // capacity shrinks to the entry count
}

TEST(Lmat, InsertEmptySpacesMovesVectorsApart) {
  LmatPtr a = make_sparse({{{4, 1.0}}, {{5, 2.0}}, {{6, 3.0}}});
  // A negative count asks for no room, like zero. Three entries plus two new places need a
  // capacity of at least 5.
  const int counts[] = {2, -1, 0};
  ASSERT_TRUE(lmat_insert_emptyspaces_a(a.get(), counts));
  EXPECT_GE(a->maxnnz, 5);
  EXPECT_EQ(vec_of(a.get(), 0),
            (std::vector<std::pair<int, double>>{{4, 1.0}, {0, 0.0}, {0, 0.0}}));
  EXPECT_EQ(vec_of(a.get(), 1), (std::vector<std::pair<int, double>>{{5, 2.0}}));
  EXPECT_EQ(vec_of(a.get(), 2), (std::vector<std::pair<int, double>>{{6, 3.0}}));

  // Room in every vector, enough capacity already.
  LmatPtr b = make_sparse({{{1, 1.0}, {2, 2.0}}, {}, {{3, 3.0}}}, 10);
  const int more[] = {1, 2, 1};
  ASSERT_TRUE(lmat_insert_emptyspaces_a(b.get(), more));
  // The capacity was 3 + 10 and only 3 + 4 places are needed, so the arrays keep their size.
  EXPECT_EQ(b->maxnnz, 13);
  EXPECT_EQ(vec_of(b.get(), 0),
            (std::vector<std::pair<int, double>>{{1, 1.0}, {2, 2.0}, {0, 0.0}}));
  EXPECT_EQ(vec_of(b.get(), 1), (std::vector<std::pair<int, double>>{{0, 0.0}, {0, 0.0}}));
  EXPECT_EQ(vec_of(b.get(), 2), (std::vector<std::pair<int, double>>{{3, 3.0}, {0, 0.0}}));

  const int none[] = {0, -3, 0};
  EXPECT_TRUE(lmat_insert_emptyspaces_a(b.get(), none));
  // With no room requested the layout is unchanged: 3 entries and the 4 places inserted before.
  EXPECT_EQ(b->starts[3], 7);
}

TEST(Lmat, InsertEmptySpacesKeepsEveryVectorOnRandomLayouts) {
  // Room asked by runs of vectors with none between them (zero or negative
  // counts), at either end or nowhere near them: every vector keeps its
  // entries followed by exactly its room.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 9);
    std::vector<std::vector<std::pair<int, double>>> vecs(n);
    std::vector<int> counts(n);
    for (int j = 0; j < n; ++j) {
      for (int q = static_cast<int>(rng() % 4); q > 0; --q)
        vecs[j].emplace_back(static_cast<int>(rng() % 50), 1.0 + static_cast<double>(rng() % 9));
      const int r = static_cast<int>(rng() % 6);
      // Half of the draws give 0; 3 gives -1, 4 gives 1 and 5 gives 2, so stretches without room
      // are common.
      counts[j] = r < 3 ? 0 : r == 3 ? -1 : r - 3;
    }
    // Slack of 0 to 2 places means that some trials fit the existing capacity and others have to
    // grow.
    LmatPtr a = make_sparse(vecs, static_cast<int>(rng() % 3));
    ASSERT_TRUE(lmat_insert_emptyspaces_a(a.get(), counts.data()));
    for (int j = 0; j < n; ++j) {
      std::vector<std::pair<int, double>> want = vecs[j];
      // The new places follow the old entries and hold index 0 and value 0.0.
      want.resize(want.size() + std::max(counts[j], 0), {0, 0.0});
      ASSERT_EQ(vec_of(a.get(), j), want) << "trial " << trial << " vector " << j;
    }
  }
}

TEST(Lmat, TransposeDropsComplementsAndSortsIndices) {
  // Column 0 holds rows 1 and ~0 (row 0 complemented), column 1 holds row 1.
  LmatPtr a = make_sparse({{{1, 3.0}, {~0, 4.0}}, {{1, 5.0}}});
  LmatPtr t(lmat_make(2, 2, 3));
  // Row 0 appears only as ~0 in column 0, and the target receives it as plain vector 0. Row 1
  // collects columns 0 and 1 in ascending order.
  ASSERT_TRUE(lmat_transpose(a.get(), t.get()));
  EXPECT_EQ(vec_of(t.get(), 0), (std::vector<std::pair<int, double>>{{0, 4.0}}));
  EXPECT_EQ(vec_of(t.get(), 1), (std::vector<std::pair<int, double>>{{0, 3.0}, {1, 5.0}}));

  // A pattern-only target gets the pattern.
  LmatPtr tp(lmat_make_novals(2, 2, 3));
  ASSERT_TRUE(lmat_transpose(a.get(), tp.get()));
  EXPECT_EQ(tp->indices[tp->starts[1] + 1], 1);
}

// The input indices ascend within each vector, so the sorted result of two transpositions can be
// compared exactly. Random values may be 0.0, and such explicit entries must survive as well.
TEST(Lmat, TransposeTwiceRestoresRandomMatrix) {
  std::mt19937 rng(3);
  const int rows = 13, cols = 9;
  std::vector<std::vector<std::pair<int, double>>> vecs(cols);
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i)
      if (rng() % 3 == 0) vecs[j].emplace_back(i, static_cast<double>(rng() % 100));
  LmatPtr a = make_sparse(vecs);
  const int nnz = a->starts[cols];
  // The target needs one vector for each index of the source, so t has 13 vectors and back has 9.
  LmatPtr t(lmat_make(rows, rows, nnz));
  LmatPtr back(lmat_make(cols, cols, nnz));
  ASSERT_TRUE(lmat_transpose(a.get(), t.get()));
  ASSERT_TRUE(lmat_transpose(t.get(), back.get()));
  for (int j = 0; j < cols; ++j) EXPECT_EQ(vec_of(back.get(), j), vecs[j]) << j;
}

TEST(Lmat, RefusedTransposeReportsAndLeavesTargetAlone) {
  LmatPtr a = make_sparse({{{0, 1.0}, {3, 2.0}}});
  LmatPtr small(lmat_make(4, 4, 1));
  // A marker that no valid result would contain; finding it afterwards shows that the refusal came
  // before the target was written.
  small->starts[2] = 9;
  testing::internal::CaptureStdout();
  // Two entries do not fit the target's capacity of 1.
  EXPECT_FALSE(lmat_transpose(a.get(), small.get()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("mxnnz is to small in transpose"), std::string::npos) << out;
  EXPECT_NE(out.find("mxnnz=1 adjlist[ncol]=2"), std::string::npos) << out;
  EXPECT_EQ(small->starts[2], 9);

  LmatPtr narrow(lmat_make(2, 2, 4));  // index 3 is out of range of 2 vectors
  narrow->starts[1] = 7;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(lmat_transpose(a.get(), narrow.get()));
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("fatal error in index in acol in transpose i=3"), std::string::npos) << out;
  EXPECT_EQ(narrow->starts[1], 7);
}

TEST(Lmat, CheckIndicesAgainstLimit) {
  LmatPtr a = make_sparse({{{0, 1.0}, {~2, 1.0}}});
  // ~2 is stored as -3 and counts as index 2, which is below 3 but not below 2. The message prints
  // the stored form, -3.
  EXPECT_TRUE(lmat_check_a(a.get(), 3, "rows"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(lmat_check_a(a.get(), 2, "rows"));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("fatal error in index in a in check_a i=-3"), std::string::npos) << out;
  EXPECT_NE(out.find("check a =rows"), std::string::npos) << out;
}

// Returns what lmat_dump prints, including the title line, and checks that it reports success.
std::string dump_of(const lmat *a) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(lmat_dump(a, "T"), 0);
  return testing::internal::GetCapturedStdout();
}

TEST(Lmat, DumpShowsSymmetrisedAndDenseForms) {
  // The single entry has index 1 in vector 0, yet the dump shows 5.0 at both (0,1) and (1,0).
  LmatPtr a = make_sparse({{{1, 5.0}}, {}});
  char row[64];
  std::string expect = "T\n";
  std::snprintf(row, sizeof row, "%15.7f %15.7f \n", 0.0, 5.0);
  expect += row;
  std::snprintf(row, sizeof row, "%15.7f %15.7f \n", 5.0, 0.0);
  expect += row;
  EXPECT_EQ(dump_of(a.get()), expect);

  LmatPtr full(lmat_make(2, 2, LMAT_DENSE_FULL));
  full->values[0 * 2 + 1] = 7.0;  // index 1 of vector 0: row 1, column 0
  std::string f = dump_of(full.get());
  // The newline in front ties the match to the start of a line, so 7.0 must be in column 0.
  std::snprintf(row, sizeof row, "%15.7f %15.7f \n", 7.0, 0.0);
  EXPECT_NE(f.find(std::string("\n") + row), std::string::npos) << f;

  LmatPtr tri(lmat_make(2, 2, LMAT_DENSE_PACKED));
  // Packed storage holds one triangle: positions 0, 1 and 2 are (0,0), (1,0) and (1,1). Unlike the
  // sparse form it is printed without mirroring, so row 0 ends in 0.0.
  tri->values[0] = 1.0;
  tri->values[1] = 2.0;  // row 1, column 0
  tri->values[2] = 3.0;
  std::string t = dump_of(tri.get());
  std::snprintf(row, sizeof row, "%15.7f %15.7f \n", 2.0, 3.0);
  EXPECT_NE(t.find(row), std::string::npos) << t;
  std::snprintf(row, sizeof row, "%15.7f %15.7f \n", 1.0, 0.0);
  EXPECT_NE(t.find(row), std::string::npos) << t;

  // A matrix with no capacity still prints a full table of zeros.
  LmatPtr zero(lmat_make(2, 2, 0));
  std::snprintf(row, sizeof row, "%15.7f %15.7f \n", 0.0, 0.0);
  EXPECT_EQ(dump_of(zero.get()), std::string("T\n") + row + row);
}

// A matrix by columns with more rows than columns: the table must cover
// every row (and complemented indices) instead of being written past its end.
TEST(Lmat, DumpOfTallMatrixStaysInsideItsTable) {
  // The largest index is 4, so the table needs 5 rows although there are only 2 vectors; ~3 has to
  // be decoded to row 3 before it is used as a position.
  LmatPtr a = make_sparse({{{0, 1.0}, {4, 2.0}}, {{~3, 3.0}}});
  std::string out = dump_of(a.get());
  int lines = 0;
  // Adds 1 for each newline, since the comparison converts to 0 or 1.
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 1 + 5);  // title and a 5 x 5 table
  char row[128];
  // Row 4 shows the 2.0 of vector 0 in column 0, and the next pattern is row 3 with the 3.0 of
  // vector 1 in column 1.
  std::snprintf(row, sizeof row, "%15.7f %15.7f %15.7f %15.7f %15.7f \n", 2.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_NE(out.find(row), std::string::npos) << out;
  std::snprintf(row, sizeof row, "%15.7f %15.7f %15.7f %15.7f %15.7f \n", 0.0, 3.0, 0.0, 0.0, 0.0);
  EXPECT_NE(out.find(row), std::string::npos) << out;
}

}  // namespace
