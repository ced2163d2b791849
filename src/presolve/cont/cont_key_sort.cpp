// Sorting of the (hash, index) keys by which the duplicate row and column
// passes group their candidates. The keys come in with ascending indices,
// so a stable sort by hash alone puts them in the same order as sorting the
// pairs; on a large model a radix sort over the hash (four 16-bit digits,
// a digit shared by every key skipped) does that in a few linear sweeps
// where the comparison sort spent a large part of each pass.
#include <algorithm>
#include <array>

#include "presolve/cont/cont_presolve.h"

namespace {

// Below this many keys the comparison sort is as quick.
constexpr size_t kRadixMin = 4096;
constexpr int kDigitBits = 16;
constexpr size_t kBuckets = size_t{1} << kDigitBits;

bool ascending_indices(const std::vector<std::pair<uint64_t, int>> &keys) {
  for (size_t k = 1; k < keys.size(); ++k)
    if (keys[k - 1].second >= keys[k].second) return false;
  return true;
}

}  // namespace

void cpre_sort_keys(std::vector<std::pair<uint64_t, int>> &keys) {
  const size_t n = keys.size();
  if (n < kRadixMin || !ascending_indices(keys)) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::vector<std::pair<uint64_t, int>> buf(n);
  std::vector<size_t> count(kBuckets);
  auto *src = &keys, *dst = &buf;
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const auto &k : *src) ++count[(k.first >> shift) & (kBuckets - 1)];
    if (count[((*src)[0].first >> shift) & (kBuckets - 1)] == n) continue;
    size_t at = 0;
    for (size_t &c : count) {
      const size_t here = c;
      c = at;
      at += here;
    }
    for (const auto &k : *src) (*dst)[count[(k.first >> shift) & (kBuckets - 1)]++] = k;
    std::swap(src, dst);
  }
  if (src != &keys) keys.swap(buf);
}
