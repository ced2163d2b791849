// Sort comparators of the duplicate passes. A pair record is 16 bytes: the
// column (int), its place in the caller's list (int) and the sort key
// (double); the records live in double work arrays, so they are read here
// through memcpy and never through a pointer of another type.
#include "mip/presolve/mip_dup_compare.h"

#include <cstring>

namespace {

struct pair_rec {
  int col;
  int pos;
  double key;
};
static_assert(sizeof(pair_rec) == 16, "a pair record fills two doubles");

// Keys closer than this compare equal.
constexpr double kKeyTol = 1e-10;

pair_rec load(const void *p) {
  pair_rec r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

int key_order(double ka, double kb) {
  if (ka < kb - kKeyTol) return -1;
  if (ka > kb + kKeyTol) return 1;
  return 0;
}

int decoded(int v) { return v >= 0 ? v : -1 - v; }

}  // namespace

int compare_vec_el2(const void *a, const void *b) { return key_order(load(a).key, load(b).key); }

int compare_vec_el(const void *a, const void *b) {
  const pair_rec ra = load(a), rb = load(b);
  const int k = key_order(ra.key, rb.key);
  if (k != 0) return k;
  return (ra.col > rb.col) - (ra.col < rb.col);
}

int compare_int_el(const void *a, const void *b) {
  int ia = 0, ib = 0;
  std::memcpy(&ia, a, sizeof ia);
  std::memcpy(&ib, b, sizeof ib);
  const int da = decoded(ia), db = decoded(ib);
  return (da > db) - (da < db);
}
