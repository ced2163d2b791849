// The enumeration-only root (solver type 3): once the root relaxation is
// solved, the root tightening loop hands the whole working model to the
// simple enumerator instead of probing. The relaxation point steers the
// order and direction of the enumeration; the answer either settles the
// search, or ends it with the enumerator's error (its time limit or a stop
// request). When the enumerator declines the model or accepts nothing (all
// that is left may be fixed at an earlier incumbent, or the structure does
// not admit it) the search goes on as for the other solver types: that is
// no time limit, and no proof either.
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/small/simple_enum.h"
#include "tarvo.h"

namespace {

// Work of the enumerator: lists, levels and bounds (ints), the point and
// sort records (doubles).
size_t enum_work_len(const bnbdata *b) {
  constexpr size_t kSpare = 10;
  return static_cast<size_t>(3 * (b->lp.n + b->lp.m) + 2 * b->ip.nint) + kSpare;
}

}  // namespace

int bnb_enumerate_root(bnbdata *b, const double *x, int *err) {
  const size_t len = enum_work_len(b);
  std::vector<int> iw(len);
  std::vector<double> dw(len);
  int found = 0;
  *err = bnb_simple_enumerator(b, x, nullptr, &found, iw.data(), dw.data(), static_cast<int>(len),
                               static_cast<int>(len), 0, 0, nullptr, b->rhs, nullptr, nullptr);
  return *err == 0 && found == 1 ? 1 : 0;
}
