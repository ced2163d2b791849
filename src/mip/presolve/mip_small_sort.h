// Stable sort for the presolve's short work lists.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>

namespace mipred {

// Lists up to this length are sorted in place by insertion.
inline constexpr std::ptrdiff_t kSmallSortLen = 16;

// Same order as std::stable_sort (equal elements keep their order), but a
// short list is sorted in place by insertion, without the temporary buffer
// std::stable_sort always asks the heap for.
template <class It, class Less>
void stable_sort_short(It first, It last, Less less) {
  if (last - first > kSmallSortLen) {
    std::stable_sort(first, last, less);
    return;
  }
  for (It i = first; i != last; ++i) {
    auto v = std::move(*i);
    It k = i;
    for (; k != first && less(v, *std::prev(k)); --k) *k = std::move(*std::prev(k));
    *k = std::move(v);
  }
}

}  // namespace mipred
