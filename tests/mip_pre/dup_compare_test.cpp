// Sort order of the duplicate passes' comparators: keys within 1e-10 are
// equal (ordered by column for the tie-breaking form), complemented column
// entries sort by the column they stand for, and records stored in a double
// work array sort in place through qsort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mip/presolve/mip_dup_compare.h"

namespace {

TEST(DupCompare, KeysColumnsAndComplements) {
  const dup_pair_rec a{4, 0, 1.0}, b{2, 1, 1.0 + 5e-11}, c{7, 2, 1.0 + 2e-10};
  EXPECT_EQ(compare_vec_el2(&a, &b), 0);
  EXPECT_EQ(compare_vec_el2(&a, &c), -1);
  EXPECT_EQ(compare_vec_el2(&c, &a), 1);
  EXPECT_EQ(compare_vec_el(&a, &b), 1);
  EXPECT_EQ(compare_vec_el(&b, &a), -1);
  EXPECT_EQ(compare_vec_el(&a, &a), 0);
  EXPECT_EQ(compare_vec_el(&b, &c), -1);
  std::vector<int> v{5, ~3, 0, ~0, 4};
  std::qsort(v.data(), v.size(), sizeof(int), compare_int_el);
  EXPECT_EQ(v[0] == 0 || v[0] == ~0, true);
  EXPECT_EQ(v[2], ~3);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(v[4], 5);
}

TEST(DupCompare, RecordsSortInsideADoubleArray) {
  std::vector<double> work(8);
  const double keys[] = {3.0, -1.0, 2.0, -1.0};
  for (int i = 0; i < 4; ++i) dup_rec_put(work.data(), i, {10 - i, i, keys[i]});
  std::qsort(work.data(), 4, sizeof(dup_pair_rec), compare_vec_el);
  const int cols[] = {7, 9, 8, 10};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dup_rec_get(work.data(), i).col, cols[i]) << i;
}

}  // namespace
