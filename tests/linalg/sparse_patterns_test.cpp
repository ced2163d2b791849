// Column-compressed to row-compressed conversions and the symmetric pattern
// routines, on small matrices with gaps, duplicates and empty rows.
#include <gtest/gtest.h>

#include <vector>

#include "linalg/sparse_patterns.h"
#include "tarvo.h"

namespace {

using V = std::vector<int>;

// 3 x 3: column 0 rows {2, 0}, column 1 empty, column 2 rows {0, 0} (a
// duplicate); stored with a gap of two spare words after column 0.
struct Gapped {
  // Column j occupies row[start[j]] up to start[j] + len[j] - 1. The -9 fillers aren't valid rows,
  // so code that took start[j + 1] as the end of column 0 would pick them up.
  V start{0, 4, 4}, len{2, 0, 2}, row{2, 0, -9, -9, 0, 0};
  std::vector<double> val{1, 2, 0, 0, 3, 4};
};

TEST(SparsePatterns, StartsAndLengthsWithGapsAndDuplicates) {
  Gapped g;
  V rs(4), ci(4);
  std::vector<double> rv(4);
  ASSERT_EQ(ZQCCS2CRS_0(3, 3, g.start.data(), g.len.data(), g.row.data(), g.val.data(), rs.data(),
                        ci.data(), rv.data()),
            0);
  // Row counts 3, 0 and 1 add up to these starts. Columns are taken in order, so row 0 receives
  // column 0 (value 2) and then both entries of column 2 (3 and 4).
  EXPECT_EQ(rs, (V{0, 3, 3, 4}));  // row 1 is empty
  EXPECT_EQ(ci, (V{0, 2, 2, 0}));
  EXPECT_EQ(rv, (std::vector<double>{2, 3, 4, 1}));  // duplicates in storage order
}

TEST(SparsePatterns, ContiguousFormsAgree) {
  // The same matrix as Gapped without the spare words: each column now ends where the next starts,
  // so no lengths are passed and the results must match.
  const V cs{0, 2, 2, 4}, row{2, 0, 0, 0};
  const std::vector<double> val{1, 2, 3, 4};
  V rs(4), ci(4), ci2(4, -1);
  std::vector<double> rv(4);
  ASSERT_EQ(ZQCCS2CRS(3, 3, cs.data(), row.data(), val.data(), rs.data(), ci.data(), rv.data()), 0);
  EXPECT_EQ(rs, (V{0, 3, 3, 4}));
  EXPECT_EQ(rv, (std::vector<double>{2, 3, 4, 1}));
  V rs1(4), ci1(4);
  ASSERT_EQ(ZQCCS2CRS_1(3, 3, cs.data(), row.data(), rs1.data(), ci1.data(), ci2.data()), 0);
  EXPECT_EQ(rs1, rs);
  EXPECT_EQ(ci1, ci);
  EXPECT_EQ(ci2, ci);
}

TEST(SparsePatterns, EmptyMatricesAndNullArguments) {
  const V start{0, 0}, len{0, 0};
  // The 7s show that all nrows + 1 starts are written even when there are no entries. Null index
  // and value arrays are accepted here because no entry needs them.
  V rs(3, 7);
  EXPECT_EQ(ZQCCS2CRS_0(2, 2, start.data(), len.data(), nullptr, nullptr, rs.data(), nullptr,
                        nullptr),
            0);
  EXPECT_EQ(rs, (V{0, 0, 0}));
  const V cs{0, 0, 0};
  rs.assign(3, 7);
  EXPECT_EQ(ZQCCS2CRS_1(2, 2, cs.data(), nullptr, rs.data(), nullptr, nullptr), 0);
  EXPECT_EQ(rs, (V{0, 0, 0}));
  V keep{5};
  EXPECT_EQ(ZQCCS2CRS_0(-1, 0, start.data(), len.data(), nullptr, nullptr, keep.data(), nullptr,
                        nullptr),
            0);
  EXPECT_EQ(keep, (V{5}));  // a negative row count writes nothing
  Gapped g;
  V r(4), c(4);
  EXPECT_EQ(ZQCCS2CRS_0(3, 3, g.start.data(), nullptr, g.row.data(), g.val.data(), r.data(),
                        c.data(), nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // Only the value output is null this time. Unlike in the empty case, there are entries to store,
  // so the call is refused.
  EXPECT_EQ(ZQCCS2CRS_0(3, 3, g.start.data(), g.len.data(), g.row.data(), g.val.data(), r.data(),
                        c.data(), nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(SymmetricPatterns, TriangleFromTriplets) {
  const V first{2, 0, 1}, second{0, 2, 1};
  const std::vector<double> vals{1, 2, 3};
  V st(4), idx(3);
  std::vector<double> out(3);
  tripletToCRS_symm(3, 3, first.data(), second.data(), vals.data(), st.data(), idx.data(),
                    out.data());
  // Entries (2, 0) and (0, 2) both land in row 0, column 2: the smaller index becomes the row.
  // They stay separate entries with values 1 and 2 and aren't summed.
  EXPECT_EQ(st, (V{0, 2, 3, 3}));
  EXPECT_EQ(idx, (V{2, 2, 1}));
  EXPECT_EQ(out, (std::vector<double>{1, 2, 3}));
}

TEST(SymmetricPatterns, DiagonalBlocks) {
  // Entries (0, 2) and (1, 1) over n = 4; 3 takes part in no entry.
  const V first{0, 1}, second{2, 1};
  V st(5), idx(2);
  tripletToCRS_symm(4, 2, first.data(), second.data(), nullptr, st.data(), idx.data(), nullptr);
  V label(4), copy(4);
  int blocks = -1;
  ASSERT_EQ(matrixblock_symm(4, st.data(), idx.data(), &blocks, label.data(), copy.data()), 0);
  EXPECT_EQ(blocks, 2);
  // Indexes 0 and 2 are joined by an entry. Index 1 has only its diagonal entry but still forms a
  // block, while 3 has none and gets -1.
  EXPECT_EQ(label, (V{0, 1, 0, -1}));
  EXPECT_EQ(copy, label);
  // A chain 0-1, 1-3 joins three indexes into one block.
  const V f2{0, 1}, s2{1, 3};
  tripletToCRS_symm(4, 2, f2.data(), s2.data(), nullptr, st.data(), idx.data(), nullptr);
  ASSERT_EQ(matrixblock_symm(4, st.data(), idx.data(), &blocks, label.data(), copy.data()), 0);
  EXPECT_EQ(blocks, 1);
  // Index 3 reaches 0 only through 1, so labels must spread along the chain. Index 2 is now the
  // one without an entry.
  EXPECT_EQ(label, (V{0, 0, -1, 0}));
}

}  // namespace
