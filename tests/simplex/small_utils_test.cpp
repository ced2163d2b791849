// The small simplex helpers: the superbasic-pair comparator, the pointer
// comparator, the integer-column count outside a search and the release of
// a record of owned arrays.
#include <cstdlib>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

TEST(SmallUtils, PairsCompareByMagnitude) {
  struct {
    spx_pair a, b;
    int want;
  } cases[] = {{{3, -2.0}, {7, 2.0}, 0}, {{1, -5.0}, {2, 1.0}, 1}, {{1, 0.5}, {2, -1.0}, -1}};
  for (const auto &c : cases) EXPECT_EQ(compare_sp(&c.a, &c.b), c.want) << c.a.value;
  int x = 0, y = 0;
  EXPECT_EQ(zqi_fncomp_ptr(&x, &x), 0);
  EXPECT_EQ(zqi_fncomp_ptr(&x, &y), 1);
}

TEST_F(SimplexTest, IntegerCountIsZeroOutsideASearch) {
  ASSERT_NE(build(small_lp()), nullptr);
  EXPECT_EQ(zqi_numint(glp_), 0);
  EXPECT_EQ(zqi_numint(nullptr), 0);
}

TEST(SmallUtils, FreeOldReleasesThePresentArraysAndKeepsTheRecord) {
  spx_old_arrays r;
  r.arr[0] = std::malloc(8);
  r.arr[5] = std::malloc(16);
  freeold(&r);
  for (void *a : r.arr) EXPECT_EQ(a, nullptr);
  freeold(&r);  // twice is harmless
  freeold(nullptr);
}

}  // namespace
}  // namespace spx_test
