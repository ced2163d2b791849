// Work arrays whose entries are written before they are read: the vector
// leaves new entries uninitialized instead of zeroing them, so sizing work
// areas costs an allocation, not a pass over every entry.
// Only arrays whose every read is preceded by a write in the same use may
// be of this type; arrays that must be zero between uses stay plain vectors.
#pragma once

#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
struct scratch_alloc : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = scratch_alloc<U>;
  };
  scratch_alloc() noexcept = default;
  template <class U>
  scratch_alloc(const scratch_alloc<U> &) noexcept {}
  // Default-initialization: no value for trivial types.
  template <class U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... A>
  void construct(U *p, A &&...a) {
    ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
  }
};

template <class T>
using scratch_vec = std::vector<T, scratch_alloc<T>>;

// Sizes a scratch array to n entries (their values unspecified).
template <class T>
void scratch_size(scratch_vec<T> &v, size_t n) {
  v.resize(n);
#ifdef TARVO_SCRATCH_POISON
  // Verification builds: garbage where a zeroed array would hold zeros.
  if constexpr (std::is_floating_point_v<T>)
    for (auto &e : v) e = std::numeric_limits<T>::quiet_NaN();
  else
    for (auto &e : v) e = static_cast<T>(0x5a5a5a5a);
#endif
}
