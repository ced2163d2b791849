// Dense per-column or per-row counters for passes that run once per
// column of the model (the doubleton-row passes visit every binary): a
// counter array allocated and cleared for each visit would cost the
// model's size every time, so the whole scan would cost the number of
// columns times the model's size. A lent_zero_marks instead borrows an
// array that the calling thread keeps between uses, at zero, and hands it
// back at zero: the user lists every entry it may have raised (touch) and
// those entries are cleared when the loan ends, on every return path.
// A use that finds the thread's array already lent (a pass nested in
// another of the same kind) gets an array of its own.
#pragma once

#include <cstddef>
#include <vector>

namespace mipred {

struct zero_marks_store {
  std::vector<int> v;        // all zero between loans
  std::vector<int> touched;  // the entries a loan raised; empty between loans
  bool lent = false;
};

class lent_zero_marks {
 public:
  lent_zero_marks(zero_marks_store &store, size_t n) : store_(store.lent ? own_ : store) {
    if (store_.v.size() < n) store_.v.resize(n, 0);
    store_.lent = true;
  }
  ~lent_zero_marks() {
    for (int k : store_.touched) store_.v[static_cast<size_t>(k)] = 0;
    store_.touched.clear();
    store_.lent = false;
  }
  lent_zero_marks(const lent_zero_marks &) = delete;
  lent_zero_marks &operator=(const lent_zero_marks &) = delete;

  int *data() { return store_.v.data(); }
  // Entry k may become non-zero during the loan.
  // The list lives in the store, so a loan reuses the room of the last.
  void touch(int k) { store_.touched.push_back(k); }

 private:
  zero_marks_store own_;  // the array of a nested use
  zero_marks_store &store_;
};

}  // namespace mipred
