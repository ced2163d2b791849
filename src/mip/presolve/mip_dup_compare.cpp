// Sort comparators of the duplicate passes and the typed access to the
// 16-byte records they sort inside double work arrays (memcpy in and out,
// so the records keep their exact bytes and no pointer is reinterpreted).
#include "mip/presolve/mip_dup_compare.h"

#include <cstring>

namespace {

dup_pair_rec load(const void *p) {
  dup_pair_rec r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

int key_order(double ka, double kb) {
  if (ka < kb - kDupKeyTol) return -1;
  if (ka > kb + kDupKeyTol) return 1;
  return 0;
}

int decoded(int v) { return v >= 0 ? v : -1 - v; }

}  // namespace

int compare_vec_el2(const void *a, const void *b) { return key_order(load(a).key, load(b).key); }

int compare_vec_el(const void *a, const void *b) {
  const dup_pair_rec ra = load(a), rb = load(b);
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

dup_pair_rec dup_rec_get(const double *work, std::size_t i) { return load(work + 2 * i); }

void dup_rec_put(double *work, std::size_t i, const dup_pair_rec &r) {
  std::memcpy(work + 2 * i, &r, sizeof r);
}
