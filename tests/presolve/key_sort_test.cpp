// The key sort of the duplicate passes must leave the keys exactly as
// sorting the pairs would: the passes walk the groups in that order, so any
// other order would change which rows and columns they merge. Cases cover
// sizes on both sides of the switch to the radix sort, many equal hashes
// (groups of candidates), hashes that differ only in one 16-bit digit (the
// skipped passes), and keys whose indices do not ascend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "presolve/cont/cont_presolve.h"

namespace {

using Keys = std::vector<std::pair<uint64_t, int>>;

Keys make_keys(size_t n, int distinct, uint64_t digit_mask, std::mt19937_64 &rng, bool shuffle) {
  std::vector<uint64_t> pool(static_cast<size_t>(distinct));
  for (auto &h : pool) h = rng() & digit_mask;
  Keys keys(n);
  for (size_t k = 0; k < n; ++k)
    keys[k] = {pool[rng() % pool.size()], static_cast<int>(3 * k + rng() % 3)};
  if (shuffle) std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

TEST(KeySort, MatchesTheSortOfThePairs) {
  struct Case {
    size_t n;
    int distinct;
    uint64_t mask;
    bool shuffle;
  } cases[] = {
      {0, 1, ~0ull, false},
      {1, 1, ~0ull, false},
      {100, 30, ~0ull, false},
      {5000, 5000, ~0ull, false},
      {20000, 7, ~0ull, false},
      {20000, 20000, 0xFFFF0000ull, false},
      {20000, 300, 0xFFFF00000000FFFFull, false},
      {50000, 1, ~0ull, false},
      {30000, 1000, ~0ull, true},
  };
  std::mt19937_64 rng(45);
  for (const Case &c : cases) {
    Keys keys = make_keys(c.n, c.distinct, c.mask, rng, c.shuffle);
    Keys want = keys;
    std::sort(want.begin(), want.end());
    cpre_sort_keys(keys);
    EXPECT_EQ(keys, want) << "n " << c.n << " distinct " << c.distinct;
  }
}

}  // namespace
