// The sort orders of the neighbourhood heuristics: one table of item pairs
// per order with the expected answer (first sorts first -1, second 1, equal
// 0), including ties, NaN keys and the two-key orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "mip/submip/submip.h"

namespace tarvo_test {
namespace {

using namespace submip;
// NaN is neither less nor greater than any number. The rows that use it expect dsort to answer 0
// and if_sort to move on to weight2.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The same pair 0.5 and -0.75 runs through several orders to tell them apart: w_sort compares
// magnitudes, 0.75 against 0.5, and answers 1, while dsort keeps the sign and answers -1.
TEST(SubmipSortOrders, WeightOrdersTable) {
  struct row {
    const char *name;
    int (*cmp)(const void *, const void *);
    weight_item a, b;
    int expect;
  } rows[] = {
      {"w_sort larger magnitude first", compare_w_sort, {0, 0.5f}, {1, -0.75f}, 1},
      {"w_sort equal magnitudes", compare_w_sort, {0, 2.0f}, {1, -2.0f}, 0},
      {"dsort larger first", compare_dsort, {0, 0.5f}, {1, -0.75f}, -1},
      {"w_sort_min larger first", compare_w_sort_min, {0, 0.5f}, {1, -0.75f}, -1},
      {"w_sort2 smaller first", compare_w_sort2, {0, 0.5f}, {1, -0.75f}, 1},
      {"dsort NaN is equal", compare_dsort, {0, kNaN}, {1, 3.0f}, 0},
      {"dsort NaN is equal (other side)", compare_dsort, {0, -1.0f}, {1, kNaN}, 0},
  };
  for (const row &r : rows) EXPECT_EQ(r.cmp(&r.a, &r.b), r.expect) << r.name;
}

// In if2 the sign of the index decides first, so -5 precedes 3 despite its weight 9. Indices 2 and
// 3 share a group, where the smaller weight leads: 1.0 against 0.5 gives 1.
TEST(SubmipSortOrders, TwoKeyAndIndexOrdersTable) {
  struct row {
    const char *name;
    int (*cmp)(const void *, const void *);
    weight2_item a, b;
    int expect;
  } rows[] = {
      {"if_sort ties by weight2 ascending", compare_if_sort, {0, 1.0f, 3.0f}, {1, 1.0f, 2.0f}, 1},
      {"if_sort weight descending", compare_if_sort, {0, 2.0f, 9.0f}, {1, 1.0f, 0.0f}, -1},
      {"if_sort NaN falls through to weight2", compare_if_sort, {0, kNaN, 1.0f}, {1, 4.0f, 2.0f}, -1},
      {"if2 negative index first", compare_if2_sort, {-5, 9.0f, 0.0f}, {3, 0.0f, 0.0f}, -1},
      {"if2 same group by weight", compare_if2_sort, {2, 1.0f, 0.0f}, {3, 0.5f, 0.0f}, 1},
      {"if2 same weight by weight2", compare_if2_sort, {-2, 1.0f, 1.0f}, {-3, 1.0f, 2.0f}, -1},
  };
  for (const row &r : rows) EXPECT_EQ(r.cmp(&r.a, &r.b), r.expect) << r.name;
  // The item with value -1.0 goes first although its index is the larger one; swapping the
  // arguments must flip the sign.
  const index_value_item i7{7, 1.0}, i12{12, -1.0};
  EXPECT_EQ(compare_d_index_min(&i7, &i12), 1);
  EXPECT_EQ(compare_d_index_min(&i12, &i7), -1);
  const int_key_item k1{0, 5}, k2{1, -3};
  EXPECT_EQ(compare_int2(&k1, &k2), 1);
  EXPECT_EQ(compare_int2(&k2, &k2), 0);
}

TEST(SubmipSortOrders, QsortWithAnOrderRanksDirectionsOfColumns) {
  // Column 4 in both directions (4 and ~4) and two others.
  weight_item items[] = {{4, 0.25f}, {~4, -3.0f}, {1, 1.5f}, {2, -0.5f}};
  // By magnitude the weights rank 3.0, 1.5, 0.5, 0.25, so the indices come out as ~4, 1, 2, 4. The
  // complement ~4 is -5, and a second ~ gives the column back.
  std::qsort(items, 4, sizeof(weight_item), compare_w_sort);
  EXPECT_EQ(items[0].index, ~4);
  EXPECT_EQ(~items[0].index, 4);
  EXPECT_EQ(items[1].index, 1);
  EXPECT_EQ(items[3].index, 4);
}

}  // namespace
}  // namespace tarvo_test
