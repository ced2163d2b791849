// The cut-generator arrays: rows that mix columns with and without a
// variable upper-bound link (FS rows) by sense, single-nonzero columns and
// the length rule for long rows; the scratch buffers only grow.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class GenarTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    cg_ = cutgenar{};
    CutTest::TearDown();
  }
  // Loads d with every row of a class the FS rule reads, links columns
  // `linked` and sets the arrays up.
  void prepare(const DenseMip &d, std::initializer_list<int> linked) {
    load(d);
    for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowclass[i] = 0;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    for (int j : linked) cg_.ivub_link[j] = 1 + (j + 1) % d.n;
  }
  cutgenar cg_{};
};

TEST_F(GenarTest, FsRowsMixLinkedAndUnlinkedColumnsInTheirSense) {
  // Columns x0, x1 linked; x5 in one row only. Rows:
  // 0 (E) x0 + x2 - x3 = 0     FS, and linked and unlinked terms share a sign
  // 1 (free) x0 + x2 - x3      never (loaded as E, read as a free row)
  // 2 (L) x0 + x2 - x3 <= 0    a <= row needs a negative linked term
  // 3 (G) x1 + x2 - x4 >= 0    FS
  // 4 (E) x0 + x2 - x5 = 0     x5 has no other nonzero
  // 5, 6: x1 <= 1, x4 <= 1     (second nonzeros of x1 and x4)
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{1, 0, 1, -1, 0, 0}, 'E', 0},
                               {{1, 0, 1, -1, 0, 0}, 'E', 0},
                               {{1, 0, 1, -1, 0, 0}, 'L', 0},
                               {{0, 1, 1, 0, -1, 0}, 'G', 0},
                               {{1, 0, 1, 0, 0, -1}, 'E', 0},
                               {{0, 1, 0, 0, 0, 0}, 'L', 1},
                               {{0, 0, 0, 0, 1, 0}, 'L', 1}});
  prepare(d, {0, 1});
  b_.lp.rowtype[1] = LPD_ROW_FREE;
  EXPECT_EQ(find_FS_constraints(&cg_, &ctx_), 1);
  ASSERT_EQ(cg_.fs_row_count, 2);
  EXPECT_EQ(cg_.fs_rows[0], 0);
  EXPECT_EQ(cg_.fs_rows[1], 3);
  for (int i = 0; i < 7; ++i) EXPECT_EQ((cg_.row_marks[i] & 0x10) != 0, i == 0 || i == 3) << i;
  // The scratch behind the list is left clear.
  for (int i = 0; i < b_.lp.m; ++i) EXPECT_EQ(cg_.int_block2[i], 0);
  // A column bit 2 (own coefficient on its upper link) counts as unlinked.
  TearDown();
  SetUp();
  prepare(d, {0, 1});
  cg_.col_flags[0] |= 2, cg_.col_flags[1] |= 2;
  EXPECT_EQ(find_FS_constraints(&cg_, &ctx_), 0);
  EXPECT_EQ(cg_.fs_row_count, 0);
}

// A row with more than 100 terms is examined only while the candidate rows
// are at most min(m / 100, 100).
TEST_F(GenarTest, LongRowsWaitForFewCandidates) {
  for (int m : {200, 300}) {
    SCOPED_TRACE(m);
    TearDown();
    SetUp();
    const int n = 110;
    std::vector<DenseRow> rows;
    std::vector<double> longrow(n, 1.0);
    longrow[3] = -1;
    rows.push_back({longrow, 'E', 1});
    rows.push_back({std::vector<double>(n, 0.0), 'E', 0});
    rows.push_back({std::vector<double>(n, 0.0), 'G', 0});
    rows[1].coef[0] = 1, rows[1].coef[2] = 1, rows[1].coef[3] = -1;
    rows[2].coef[1] = 1, rows[2].coef[2] = 1, rows[2].coef[3] = -1;
    // Short rows that are no candidates give every column a second nonzero.
    while (static_cast<int>(rows.size()) < m) {
      std::vector<double> one(n, 0.0);
      one[rows.size() % n] = 1;
      rows.push_back({one, 'L', 1});
    }
    prepare(make_dense_mip(n, 0, 1, rows), {0, 1});
    find_FS_constraints(&cg_, &ctx_);
    // Three candidates: min(2, 100) < 3 skips the long row, min(3, 100) does not.
    EXPECT_EQ(cg_.fs_row_count, m == 200 ? 2 : 3);
    EXPECT_EQ(cg_.fs_rows[0], m == 200 ? 1 : 0);
  }
}

TEST_F(GenarTest, BuffersGrowAndNeverShrink) {
  load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 2}}));
  cut_buffers bufs{};
  ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 50, 1000, 0, 0), 1);
  const int icap = bufs.ind_cap, dcap = bufs.val_cap;
  int *ind = bufs.ind;
  ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 0, 10, 0, 0), 1);
  EXPECT_EQ(bufs.ind, ind);
  EXPECT_EQ(bufs.ind_cap, icap);
  EXPECT_EQ(bufs.val_cap, dcap);
  ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 0, 2000, 0, 0), 1);
  EXPECT_GT(bufs.ind_cap, icap);
  EXPECT_GT(bufs.val_cap, dcap);
  dealloc_buffers(&bufs);
  EXPECT_EQ(bufs.ind, nullptr);
}

}  // namespace
}  // namespace tarvo_test
