// The settings of the sequence's main dives by model shape: the depth of
// their share rules (3 on a small all-integer model, 1 at a low heuristic
// level on a large or mixed one, else 2; at most 2 with many integer
// columns per row; a model of many columns per row whose rows are mostly
// covering rows at least 2) and whether the model is wide enough for the
// set-row rules (not with more than ten integer columns per row, nor on a
// small all-integer model of fewer than five rows per column).
#include <string>
#include <vector>

#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class SequenceMainDiveTest : public SearchRecordTest {
 protected:
  // n columns (the first nint integer, the rest continuous) over m rows,
  // each row over every column, cover rows of the covering class.
  void shape(int n, int nint, int m, int covers, int level) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) rows.push_back({std::vector<double>(n, 1.0), 'L', 3.0 * n});
    const DenseMip d = make_dense_mip(n, 0, 1, rows, std::vector<double>(n, 1.0));
    std::string types(static_cast<size_t>(n), 'C');
    for (int j = 0; j < nint; ++j) types[static_cast<size_t>(j)] = 'B';
    std::vector<int> classes(static_cast<size_t>(m), RCLS_NONE);
    for (int i = 0; i < covers; ++i) classes[static_cast<size_t>(i)] = RCLS_COVER;
    load(d, classes, nint == n ? nullptr : types.c_str());
    b_.heulevel = level;
  }
};

TEST_F(SequenceMainDiveTest, DepthAndWidthByModelShape) {
  struct row {
    int n, nint, m, covers, level;
    int depth;
    bool many_cols, wide;
  } cases[] = {
      {20, 20, 8, 0, 3, 3, false, false},     // small all-integer, few rows per column
      {20, 20, 3, 0, 3, 2, false, false},     // ... with more than five columns per row
      {20, 20, 100, 0, 3, 3, false, true},    // five rows per column
      {120, 120, 30, 0, 3, 1, false, true},   // large all-integer at level 3
      {120, 120, 30, 0, 4, 2, false, true},   // ... at level 4
      {120, 120, 30, 0, 6, 3, false, true},   // ... from level 6
      {120, 120, 20, 0, 6, 2, false, true},   // ... with more than five columns per row
      {40, 30, 8, 0, 3, 1, false, true},      // mixed at level 3
      {60, 50, 4, 3, 3, 2, true, false},      // many columns per row, mostly covering rows
      {60, 50, 4, 1, 3, 1, true, false},      // ... few covering rows
      {60, 50, 4, 3, 4, 2, false, false},     // ... above level 3 (no raise)
      {250, 250, 20, 0, 3, 1, true, false},   // more than ten integer columns per row
  };
  for (const row &c : cases) {
    fresh();
    shape(c.n, c.nint, c.m, c.covers, c.level);
    bool many = false;
    const std::string label = std::to_string(c.n) + "x" + std::to_string(c.m) + " int " +
                              std::to_string(c.nint) + " level " + std::to_string(c.level);
    EXPECT_EQ(submip::sequence_dive_depth(&b_, &many), c.depth) << label;
    EXPECT_EQ(many, c.many_cols) << label;
    EXPECT_EQ(submip::sequence_wide(&b_), c.wide) << label;
  }
}

}  // namespace
}  // namespace tarvo_test
