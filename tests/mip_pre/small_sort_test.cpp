// The presolve's short-list stable sort must give exactly the order of
// std::stable_sort, ties included, below and above its insertion limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "mip/presolve/mip_small_sort.h"

namespace {

using rec = std::pair<double, int>;  // key, original position

TEST(SmallSort, MatchesStableSortWithTies) {
  std::mt19937 gen(7);
  const auto less = [](const rec &a, const rec &b) { return a.first < b.first; };
  for (int len : {0, 1, 2, 3, 7, 15, 16, 17, 40}) {
    for (int distinct : {1, 3, 1000}) {
      std::uniform_int_distribution<int> key(0, distinct - 1);
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<rec> v;
        for (int i = 0; i < len; ++i) v.emplace_back(0.5 * key(gen) - 1.0, i);
        std::vector<rec> want = v;
        std::stable_sort(want.begin(), want.end(), less);
        mipred::stable_sort_short(v.begin(), v.end(), less);
        ASSERT_EQ(v, want) << "length " << len << ", keys " << distinct;
      }
    }
  }
}

}  // namespace
