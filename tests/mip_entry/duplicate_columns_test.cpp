// Groups of duplicate columns: by pattern alone, by proportional values,
// empty columns left out, and argument errors.
#include <gtest/gtest.h>

#include <vector>

#include "model/model_fixture.h"
#include "tarvo.h"

namespace model_test {
namespace {

// Small column-wise matrices are loaded and their duplicate groups read back as a group count,
// group starts and a flat member list. One matrix yields a single group whose size depends on
// whether values are compared; the other yields none.
class DuplicateColumnsTest : public ModelTest {};

TEST_F(DuplicateColumnsTest, GroupsByPatternAndByValues) {
  // Columns over two rows: (1,2), (1,-), (1,2), (3,1), empty, empty.
  const int beg[] = {0, 2, 3, 5, 7, 7, 7};
  const int rows[] = {0, 1, 0, 0, 1, 0, 1};
  const double vals[] = {1, 2, 1, 1, 2, 3, 1};
  const double cost[] = {1, 1, 1, 1, 1, 1}, rhs[] = {10, 10}, lb[6] = {}, ub[] = {1, 1, 1, 1, 1, 1};
  ASSERT_EQ(ZQloadLPData(model_, 2, 6, ZQ_MIN, 0.0, cost, rhs, "LL", 7, beg, nullptr, vals, rows,
                         lb, ub),
            0);
  // Columns 0, 2 and 3 all occupy rows 0 and 1. With values compared, column 3 drops out because
  // (3,1) is no multiple of (1,2).
  struct Case {
    int compare_values;
    std::vector<int> members;
  } cases[] = {{0, {0, 2, 3}}, {1, {0, 2}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.compare_values);
    int ngroups = -1, gbeg[7] = {}, mem[6] = {};
    ASSERT_EQ(ZQgetDuplicateColumns(model_, c.compare_values, &ngroups, gbeg, mem), 0);
    ASSERT_EQ(ngroups, 1);
    EXPECT_EQ(gbeg[0], 0);
    ASSERT_EQ(gbeg[1], static_cast<int>(c.members.size()));
    // Group 0 occupies mem from gbeg[0] up to, but not including, gbeg[1].
    EXPECT_EQ(std::vector<int>(mem, mem + gbeg[1]), c.members);
  }
  int ngroups = 0, gbeg[7], mem[6];
  EXPECT_EQ(ZQgetDuplicateColumns(nullptr, 0, &ngroups, gbeg, mem), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetDuplicateColumns(model_, 0, nullptr, gbeg, mem), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(DuplicateColumnsTest, DistinctColumnsGiveNoGroup) {
  // Each column has one entry, in a different row, so even the patterns differ.
  const int beg[] = {0, 1, 2};
  const int rows[] = {0, 1};
  const double vals[] = {1, 1}, cost[] = {1, 1}, rhs[] = {1, 1}, lb[2] = {}, ub[] = {1, 1};
  ASSERT_EQ(ZQloadLPData(model_, 2, 2, ZQ_MIN, 0.0, cost, rhs, "LL", 2, beg, nullptr, vals, rows,
                         lb, ub),
            0);
  // Starting at -1 proves that the call itself stores the 0.
  int ngroups = -1, gbeg[3], mem[2];
  ASSERT_EQ(ZQgetDuplicateColumns(model_, 0, &ngroups, gbeg, mem), 0);
  EXPECT_EQ(ngroups, 0);
}

}  // namespace
}  // namespace model_test
