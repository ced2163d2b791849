// Order keys of the slu factors: numbering of the pivot sequence with gaps,
// the position of a key in it, and the exact step arrays rebuilt for callers
// that want positions. A Forrest-Tomlin update moves one row and column to a
// later position; with gapped keys it gives them a key in the gap there and
// leaves every other key as it is, so an update costs no scattered rewrite
// of the rows and columns it passes.
#include "lu/slu.h"

#include <climits>

// Keys t << key_shift for the positions t, with the pairing of rows and
// columns; the shift leaves room for the largest key below INT_MAX.
void slu_number_keys(slu_inv *inv) {
  const int n = inv->n;
  int shift = 10;
  while (shift > 1 && (static_cast<long long>(n) + 2) << shift >= INT_MAX) --shift;
  inv->key_shift = shift;
  inv->key_moves = 0;
  for (int t = 0; t < n; ++t) {
    const int r = inv->piv_row[t], c = inv->piv_col[t];
    const int key = t << shift;
    inv->row_key[r] = key;
    inv->col_key[c] = key;
    inv->row_col[r] = c;
    inv->col_row[c] = r;
  }
}

// The position whose row holds `key` (keys increase along the positions).
int slu_key_position(const slu_inv *inv, int key) {
  int lo = 0, hi = inv->n - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (inv->row_key[inv->piv_row[mid]] < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The least step the row of `key` can be at now (returned) and the largest
// (*hi), from the key alone: each move since the numbering shifts a step by
// at most one.
int slu_key_step_range(const slu_inv *inv, int key, int *hi) {
  const int est = key >> inv->key_shift;
  *hi = est + inv->key_moves + 1;
  return est - inv->key_moves - 1;
}

// row_step / col_step from the current positions.
void slu_sync_steps(slu_inv *inv) {
  if (!inv->steps_stale) return;
  for (int t = 0; t < inv->n; ++t) {
    inv->row_step[inv->piv_row[t]] = t;
    inv->col_step[inv->piv_col[t]] = t;
  }
  inv->steps_stale = 0;
}
