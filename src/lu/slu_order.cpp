// Order keys of the slu factors: numbering of the pivot sequence with gaps,
// the position of a key in it, the moves of Forrest-Tomlin updates, and the
// exact step arrays rebuilt for callers that want positions. An update moves
// one row and column to a later position; with gapped keys it gives them a
// key in the gap there and leaves every other key as it is, so an update
// costs no scattered rewrite of the rows and columns it passes. The pivot
// sequence arrays (piv_row, piv_col) catch up with the moves only when a
// loop over steps needs them: until then the positions are counted from the
// keys, through the sorted lists of the rows moved since the numbering.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lu/slu.h"

namespace {

// Forgets the moves made since the last numbering (the keys are numbered
// afresh right after).
void clear_moves(slu_inv *inv) {
  for (int k = 0; k < inv->n_moved; ++k) inv->moved[slu_packed_idx(inv->mv_key[k])] = 0;
  inv->n_moved = 0;
}

// Number of numbering steps whose key lies below `key`.
inline int slots_below(const slu_inv *inv, int key) {
  if (key <= 0) return 0;
  return std::min(inv->n, ((key - 1) >> inv->key_shift) + 1);
}

// The smallest key above `key` held by any row; false when none is.
bool next_key(const slu_inv *inv, int key, long long *out) {
  bool found = false;
  // A numbering step after key whose row has not moved.
  int t = (key >> inv->key_shift) + 1;
  const int *a = inv->mv_slot, *aend = inv->mv_slot + inv->n_moved;
  for (const int *p = std::lower_bound(a, aend, t); p != aend && *p == t; ++p) ++t;
  if (t < inv->n) {
    *out = static_cast<long long>(t) << inv->key_shift;
    found = true;
  }
  // A moved row's key after key.
  const long long *b = inv->mv_key, *bend = inv->mv_key + inv->n_moved;
  const long long *q = std::upper_bound(b, bend, slu_pack_key(key, -1));
  if (q != bend && (!found || slu_packed_key(*q) < *out)) {
    *out = slu_packed_key(*q);
    found = true;
  }
  return found;
}

// Records that row r now holds `key` in the sorted lists of moved rows.
void note_move(slu_inv *inv, int r, int key) {
  const int k = inv->n_moved;
  long long *b = inv->mv_key;
  if (!inv->moved[r]) {
    const int slot = inv->row_key[r] >> inv->key_shift;
    inv->slot_row[slot] = -1;  // the slot's numbered row is gone from it
    int *a = inv->mv_slot;
    int *p = std::lower_bound(a, a + k, slot);
    std::memmove(p + 1, p, sizeof(int) * (a + k - p));
    *p = slot;
    inv->moved[r] = 1;
    inv->n_moved = k + 1;
  } else {
    long long *p = std::lower_bound(b, b + k, slu_pack_key(inv->row_key[r], r));
    std::memmove(p, p + 1, sizeof(long long) * (b + k - p - 1));
  }
  const int nb = inv->n_moved - 1;  // entries of mv_key left
  const long long v = slu_pack_key(key, r);
  long long *p = std::lower_bound(b, b + nb, v);
  std::memmove(p + 1, p, sizeof(long long) * (b + nb - p));
  *p = v;
}

// Replays the logged moves one by one on piv_row and piv_col and empties the
// log.
void replay_moves(slu_inv *inv) {
  for (int k = 0; k < inv->n_pend; ++k) {
    const slu_move &m = inv->pend[k];
    std::memmove(inv->piv_row + m.e, inv->piv_row + m.e + 1, sizeof(int) * (m.c - m.e));
    std::memmove(inv->piv_col + m.e, inv->piv_col + m.e + 1, sizeof(int) * (m.c - m.e));
    inv->piv_row[m.c] = m.r;
    inv->piv_col[m.c] = m.q;
  }
  inv->n_pend = 0;
  inv->pend_span = 0;
}

}  // namespace

// Keys t << key_shift for the positions t, with the pairing of rows and
// columns; the shift leaves room for the largest key below INT_MAX. The
// pivot sequence must be exact (a factorisation, or slu_sync_order).
void slu_number_keys(slu_inv *inv) {
  const int n = inv->n;
  clear_moves(inv);
  inv->n_pend = 0;
  inv->pend_span = 0;
  int shift = 10;
  while (shift > 1 && (static_cast<long long>(n) + 2) << shift >= INT_MAX) --shift;
  inv->key_shift = shift;
  inv->key_moves = 0;
  for (int t = 0; t < n; ++t) {
    const int r = inv->piv_row[t], c = inv->piv_col[t];
    const int key = t << shift;
    inv->row_key[r] = key;
    inv->col_key[c] = key;
    inv->slot_row[t] = r;
    inv->row_col[r] = c;
    inv->col_row[c] = r;
  }
}

// The position whose row holds `key`: the numbering steps below it, less
// the rows among them that moved since, plus the moved rows now below it.
int slu_key_position(const slu_inv *inv, int key) {
  const int sb = slots_below(inv, key);
  const int k = inv->n_moved;
  const int gone =
      static_cast<int>(std::lower_bound(inv->mv_slot, inv->mv_slot + k, sb) - inv->mv_slot);
  const int came = static_cast<int>(
      std::lower_bound(inv->mv_key, inv->mv_key + k, slu_pack_key(key, 0)) - inv->mv_key);
  return sb - gone + came;
}

// The least step the row of `key` can be at now (returned) and the largest
// (*hi), from the key alone: each move since the numbering shifts a step by
// at most one.
int slu_key_step_range(const slu_inv *inv, int key, int *hi) {
  const int est = key >> inv->key_shift;
  *hi = est + inv->key_moves + 1;
  return est - inv->key_moves - 1;
}

// Moves row r and column q from position e to c (the positions between move
// up by one; key_at_c is the key of the row now at c) and gives them a key in
// the gap after key_at_c; renumbers every key when that gap is used up. The
// move is logged for the pivot sequence arrays. SLU_NOMEM when the log
// cannot grow.
int slu_move_pivot(slu_inv *inv, int r, int q, int e, int c, int key_at_c) {
  if (inv->n_pend >= inv->cap_pend) {
    const int cap = inv->cap_pend * 2 + 16;
    void *p = std::realloc(inv->pend, sizeof(slu_move) * static_cast<size_t>(cap));
    if (!p) {
      inv->state = SLU_NOMEM;
      return SLU_NOMEM;
    }
    inv->pend = static_cast<slu_move *>(p);
    inv->cap_pend = cap;
  }
  inv->pend[inv->n_pend++] = slu_move{r, q, e, c};
  inv->pend_span += c - e;
  inv->steps_stale = 1;
  inv->key_moves += 1;
  const long long lo = key_at_c;
  long long hi = 0;
  if (!next_key(inv, key_at_c, &hi)) hi = lo + (2LL << inv->key_shift);
  // The slot bits of the U solve cover 64 (n + 1) slots: a key past them
  // (only after many moves past the last step) renumbers as a full gap does.
  const long long slots = 64LL * ((inv->n > 0 ? inv->n : 1) + 1);
  if (hi - lo < 2 || hi >= INT_MAX || ((lo + (hi - lo) / 2) >> inv->key_shift) >= slots) {
    // Row r has no new key yet, so a merge would put it back by its old
    // one: the log is replayed as it stands.
    replay_moves(inv);
    slu_number_keys(inv);
    return 0;
  }
  const int key = static_cast<int>(lo + (hi - lo) / 2);
  note_move(inv, r, key);
  inv->row_key[r] = key;
  inv->col_key[q] = key;
  return 0;
}

namespace {

// Rebuilds piv_row and piv_col whole: the rows no logged move touched keep
// their order (their keys did not change), and the moved rows, sorted by
// their keys, are merged in.
void rebuild_order(slu_inv *inv) {
  const int n = inv->n;
  unsigned char *flag = inv->moved;  // bit 1: moved by a logged move
  long long *mk = inv->ord_keys;
  int k = 0;
  for (int j = 0; j < inv->n_pend; ++j) {
    const int r = inv->pend[j].r;
    if (flag[r] & 2) continue;
    flag[r] |= 2;
    mk[k++] = slu_pack_key(inv->row_key[r], r);
  }
  std::sort(mk, mk + k);
  int *nr = inv->ord_row, *nc = inv->ord_col;
  int t = 0, j = 0;
  for (int s = 0; s < n; ++s) {
    const int r = inv->piv_row[s];
    if (flag[r] & 2) continue;
    const int key = inv->row_key[r];
    for (; j < k && slu_packed_key(mk[j]) < key; ++j) {
      const int m = slu_packed_idx(mk[j]);
      nr[t] = m;
      nc[t++] = inv->row_col[m];
    }
    nr[t] = r;
    nc[t++] = inv->piv_col[s];
  }
  for (; j < k; ++j) {
    const int m = slu_packed_idx(mk[j]);
    nr[t] = m;
    nc[t++] = inv->row_col[m];
  }
  for (j = 0; j < k; ++j) flag[slu_packed_idx(mk[j])] &= 1;
  std::swap(inv->piv_row, inv->ord_row);
  std::swap(inv->piv_col, inv->ord_col);
}

}  // namespace

// Brings piv_row and piv_col up to the logged moves: replayed one by one
// while they pass few steps, the sequence rebuilt whole once that would cost
// more.
void slu_sync_order(slu_inv *inv) {
  if (inv->n_pend == 0) return;
  if (static_cast<double>(inv->pend_span) > inv->order_merge * inv->n) {
    rebuild_order(inv);
    inv->n_pend = 0;
    inv->pend_span = 0;
  } else {
    replay_moves(inv);
  }
}

// row_step / col_step from the current positions.
void slu_sync_steps(slu_inv *inv) {
  if (!inv->steps_stale) return;
  slu_sync_order(inv);
  for (int t = 0; t < inv->n; ++t) {
    inv->row_step[inv->piv_row[t]] = t;
    inv->col_step[inv->piv_col[t]] = t;
  }
  inv->steps_stale = 0;
}
