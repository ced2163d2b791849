// Work arrays of n entries that live on the stack when n is small (the
// short lists of nearly every call) and on the heap otherwise.
#pragma once

#include <cstddef>
#include <vector>

template <class T, std::size_t N>
class stack_buffer {
 public:
  explicit stack_buffer(std::size_t n) {
    if (n > N) heap_.resize(n), data_ = heap_.data();
  }
  stack_buffer(const stack_buffer &) = delete;
  stack_buffer &operator=(const stack_buffer &) = delete;
  T *data() { return data_; }

 private:
  T local_[N];
  std::vector<T> heap_;
  T *data_ = local_;
};
