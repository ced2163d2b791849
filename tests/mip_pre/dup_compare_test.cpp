// Sort order of the duplicate passes' comparators: keys within 1e-10 are
// equal (ordered by column for the tie-breaking form), complemented column
// entries sort by the column they stand for, and 16-byte records stored in
// a double work array sort in place through qsort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/presolve/mip_dup_compare.h"

namespace {

struct rec {
  int col, pos;
  double key;
};
static_assert(sizeof(rec) == 2 * sizeof(double), "a record fills two doubles");

TEST(DupCompare, KeysColumnsAndComplements) {
  const rec a{4, 0, 1.0}, b{2, 1, 1.0 + 5e-11}, c{7, 2, 1.0 + 2e-10};
  EXPECT_EQ(compare_vec_el2(&a, &b), 0);
  EXPECT_EQ(compare_vec_el2(&a, &c), -1);
  EXPECT_EQ(compare_vec_el2(&c, &a), 1);
  EXPECT_EQ(compare_vec_el(&a, &b), 1);
  EXPECT_EQ(compare_vec_el(&b, &a), -1);
  EXPECT_EQ(compare_vec_el(&a, &a), 0);
  EXPECT_EQ(compare_vec_el(&b, &c), -1);
  std::vector<int> v{5, ~3, 0, ~0, 4};
  std::qsort(v.data(), v.size(), sizeof(int), compare_int_el);
  EXPECT_TRUE(v[0] == 0 || v[0] == ~0);
  EXPECT_EQ(v[2], ~3);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(v[4], 5);
}

TEST(DupCompare, RecordsSortInsideADoubleArray) {
  std::vector<double> work(8);
  const double keys[] = {3.0, -1.0, 2.0, -1.0};
  for (int i = 0; i < 4; ++i) {
    const rec r{10 - i, i, keys[i]};
    std::memcpy(work.data() + 2 * i, &r, sizeof r);
  }
  std::qsort(work.data(), 4, sizeof(rec), compare_vec_el);
  const int cols[] = {7, 9, 8, 10};
  for (int i = 0; i < 4; ++i) {
    rec r;
    std::memcpy(&r, work.data() + 2 * i, sizeof r);
    EXPECT_EQ(r.col, cols[i]) << i;
  }
}

}  // namespace
