// The basis pool of a tree search (see basis_pool.h): creation with the
// layout choice, slot allocation in both layouts (free stack for the
// bit-packed slots; best fit, compaction and doubling for the index-list
// store), squaring a basis to one basic entry per row, packing and unpacking
// of a basis, and the per-slot use counts.
//
// Internal faults (a list that does not match its requested size, a slot that
// does not unpack to a full basis) are reported to the model log and answered
// by the documented result; they never write outside a slot.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/tree/basis_pool.h"
#include "model/model.h"

namespace {

// Callers hold a basis by slot number, and the public functions branch on pool->packed to reach
// one of the two layouts. A basis goes in by node_square_basic, node_basic_size for its length and
// kind, node_get_free_basic, then node_pack_basic; node_inc_usebasic must come after packing,
// which resets the count. node_unpack_basic rebuilds the status arrays, and node_release_basic
// drops a use and recycles the slot at the last one. All state sits in BasicPool, whose arrays can
// move when a slot is requested, so pointers into them must not be kept across such a call.
constexpr double kInf = 1e30;

// Rounds up for a >= 0 and b > 0: 9 row bits need (9 + 7) / 8 = 2 bytes.
int ceil_div(int a, int b) { return (a + b - 1) / b; }

template <typename T>
bool realloc_array(T *&p, size_t count) {
  // At least one element is requested, because a zero-size realloc may return null and would look
  // like a failure. On failure p still owns the old block.
  void *q = std::realloc(p, sizeof(T) * std::max<size_t>(count, 1));
  if (!q) return false;
  p = static_cast<T *>(q);
  return true;
}

bool grow_use_counts(BasicPool *pool, int count) {
  if (count <= pool->use_capacity) return true;
  if (!realloc_array(pool->use_counts, count)) return false;
  // realloc leaves the added part uninitialised, so the new counts are zeroed here.
  std::fill(pool->use_counts + pool->use_capacity, pool->use_counts + count, 0);
  pool->use_capacity = count;
  return true;
}

// Status of a nonbasic column that is neither at its lower nor its upper
// bound: superbasic when it has a finite bound, else free at zero.
int other_status(const ZQmodel *model, int j) {
  // Without a model or either bound array the column is taken as free.
  if (!model || !model->lb || !model->ub) return -3;
  return (model->lb[j] > -kInf || model->ub[j] < kInf) ? -4 : -3;
}

// ---------------------------------------------------------------------------
// Bit-packed layout.

int packed_get(BasicPool *pool, int grow) {
  // Released slots are reused first, then slots not yet handed out, and the arrays grow last.
  if (pool->free_count > 0) return pool->free_stack[--pool->free_count];
  if (pool->slots_used < pool->slot_capacity) return pool->slots_used++;
  if (grow == 0) return -1;
  const int cap = pool->slot_capacity + (grow == 1 ? std::max(pool->slot_capacity, 1) : grow);
  // slot_capacity is raised after all four arrays have grown. If one realloc fails, the arrays
  // already enlarged are merely larger than recorded and the pool stays usable at its old
  // capacity.
  if (!realloc_array(pool->bytes, static_cast<size_t>(cap) * pool->stride) ||
      !realloc_array(pool->free_stack, cap) || !realloc_array(pool->stored_rows, cap) ||
      !grow_use_counts(pool, cap))
    return -1;
  pool->slot_capacity = cap;
  return pool->slots_used++;
}

// Writes one zero byte, then 2 bits per column, then 1 bit per row. The row area starts after the
// space for pool->ncols columns, not n, so that packing and unpacking find it at the same place.
int packed_pack(BasicPool *pool, int slot, const int *cstat, const int *rstat, int m, int n) {
  if (n > pool->ncols || m > pool->row_width) return ZQERR_INTERNAL_ERROR;
  uint8_t *b = pool->bytes + static_cast<size_t>(slot) * pool->stride;
  // The slot may hold an earlier basis, and the partial bytes below are filled with |=, so old
  // bits must be cleared first.
  std::memset(b, 0, pool->stride);
  uint8_t *cols = b + 1;
  // Each byte is put together from its four columns (eight rows) and
  // stored once.
  const auto col_code = [](int s) { return s >= 0 ? 1u : s == -1 ? 0u : s == -2 ? 2u : 3u; };
  // Codes are 0 for -1, 1 for basic, 2 for -2 and 3 for other statuses. Statuses {0, -1, -2, -3}
  // give 1 | 0 << 2 | 2 << 4 | 3 << 6 = 225.
  int j = 0;
  for (; j + 4 <= n; j += 4)
    cols[j / 4] = static_cast<uint8_t>(col_code(cstat[j]) | col_code(cstat[j + 1]) << 2 |
                                       col_code(cstat[j + 2]) << 4 | col_code(cstat[j + 3]) << 6);
  for (; j < n; ++j) cols[j / 4] |= static_cast<uint8_t>(col_code(cstat[j]) << (2 * (j % 4)));
  uint8_t *rows = cols + ceil_div(pool->ncols, 4);
  int r = 0;
  for (; r + 8 <= m; r += 8) {
    unsigned byte = 0;
    for (int q = 0; q < 8; ++q) byte |= (rstat[r + q] >= 0 ? 1u : 0u) << q;
    rows[r / 8] = static_cast<uint8_t>(byte);
  }
  for (; r < m; ++r)
    if (rstat[r] >= 0) rows[r / 8] |= static_cast<uint8_t>(1 << (r % 8));
  // The reserve behind the stored rows reads basic (cut rows filed later):
  // its bits are set a byte at a time where whole bytes lie in it.
  int i = m;
  // With m = 3 and row_width = 20, bits 3 to 7 are set singly, byte 1 is filled whole, and bits 16
  // to 19 are set by the last loop.
  for (; i < pool->row_width && i % 8 != 0; ++i) rows[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
  const int whole = (pool->row_width - i) / 8;
  if (whole > 0) {
    std::memset(rows + i / 8, 0xFF, static_cast<size_t>(whole));
    i += 8 * whole;
  }
  for (; i < pool->row_width; ++i) rows[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
  pool->stored_rows[slot] = m;
  return 0;
}

// Rows added since packing read the reserve bits and come back basic. Rows from m_now on are
// ignored: dropping a basic row keeps the count right, while dropping a nonbasic one leaves one
// basic entry too many and the result is 0.
int packed_unpack(const BasicPool *pool, int slot, int *cstat, int *rstat, int m_now, int n,
                  int *out_rows, ZQmodel *model) {
  // The row count is reported even when the size test below rejects the request.
  if (out_rows) *out_rows = pool->stored_rows[slot];
  if (m_now > pool->row_width || n > pool->ncols) return 0;
  const uint8_t *cols = pool->bytes + static_cast<size_t>(slot) * pool->stride + 1;
  const uint8_t *rows = cols + ceil_div(pool->ncols, 4);
  // Read a byte at a time: four columns, eight rows.
  int basic = 0;
  // Code 3 does not say which other status was packed, so it is derived again from the model's
  // present bounds. A basic column gets 0.
  const auto put_col = [&](int j, unsigned code) {
    static constexpr int kStatus[3] = {-1, 0, -2};
    cstat[j] = code == 3 ? other_status(model, j) : kStatus[code];
    basic += code == 1;
  };
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const unsigned byte = cols[j / 4];
    put_col(j, byte & 3), put_col(j + 1, byte >> 2 & 3);
    put_col(j + 2, byte >> 4 & 3), put_col(j + 3, byte >> 6);
  }
  for (; j < n; ++j) put_col(j, cols[j / 4] >> (2 * (j % 4)) & 3);
  int i = 0;
  for (; i + 8 <= m_now; i += 8) {
    const unsigned byte = rows[i / 8];
    // Bit 1 becomes 0 (basic) and bit 0 becomes -1, so popcount of the byte gives its number of
    // basic rows.
    for (int q = 0; q < 8; ++q) rstat[i + q] = static_cast<int>(byte >> q & 1) - 1;
    basic += std::popcount(byte);
  }
  for (; i < m_now; ++i) {
    const int is_basic = (rows[i / 8] >> (i % 8)) & 1;
    rstat[i] = is_basic - 1;
    basic += is_basic;
  }
  if (basic < m_now)
    ZQlogmod(model, 1, "\n fault in unpack1 ib=%u n_cons=%u\n", static_cast<unsigned>(basic),
             static_cast<unsigned>(m_now));
  return basic == m_now ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Index-list layout.

int &slot_offset(BasicPool *pool, int s) { return pool->slot_table[2 * s]; }
int &slot_length(BasicPool *pool, int s) { return pool->slot_table[2 * s + 1]; }

// Gives every released slot's space up and moves the live lists down.
void list_compact(BasicPool *pool) {
  // A released slot gives up its space but keeps its number: it stays in free_list as ~s, which is
  // negative even for slot 0. Length 0 then marks it as not live, since list_get reserves at least
  // 2 ints.
  for (int i = 0; i < pool->list_free_count; ++i) {
    const int s = pool->free_list[i];
    if (s >= 0) {
      slot_length(pool, s) = 0;
      pool->free_list[i] = ~s;
    }
  }
  std::vector<std::pair<int, int>> live;  // {offset, slot}
  for (int s = 0; s < pool->list_slots_used; ++s)
    if (slot_length(pool, s) > 0) live.emplace_back(slot_offset(pool, s), s);
  // Sorting by offset means a list moves down only over space already vacated or copied, so no
  // list still to be moved is overwritten.
  std::sort(live.begin(), live.end());
  int top = 0;
  for (const auto &[off, s] : live) {
    // Word 0 holds the length in use, with the kind in its sign. A slot reused for a shorter list
    // thus loses its unused tail here.
    const int len = std::min(std::abs(pool->store[off]), slot_length(pool, s));
    std::memmove(pool->store + top, pool->store + off, sizeof(int) * static_cast<size_t>(len));
    slot_offset(pool, s) = top;
    slot_length(pool, s) = len;
    top += len;
  }
  pool->released_ints = 0;
  pool->store_used = top;
}

// Finds the shortest released slot of at least c ints: with lengths 12, 8 and 9 and c = 9 it takes
// the 9. The slot keeps its full reserved length, even when c is smaller.
int list_best_fit(BasicPool *pool, int c) {
  int best = -1;
  for (int i = 0; i < pool->list_free_count; ++i) {
    const int s = pool->free_list[i];
    if (s < 0 || slot_length(pool, s) < c) continue;
    if (best < 0 || slot_length(pool, s) < slot_length(pool, pool->free_list[best])) best = i;
  }
  if (best < 0) return -1;
  const int s = pool->free_list[best];
  // The last entry fills the gap, so removal is cheap but free_list keeps no order.
  pool->free_list[best] = pool->free_list[--pool->list_free_count];
  // Release adds word 0 while reuse takes c off, and c may be the larger, so the total is held at
  // 0 or above.
  pool->released_ints = std::max(0, pool->released_ints - c);
  return s;
}

int first_spaceless(const BasicPool *pool) {
  for (int i = 0; i < pool->list_free_count; ++i)
    if (pool->free_list[i] < 0) return i;
  return -1;
}

bool list_grow_slots(BasicPool *pool) {
  // The floor of 1 lets a pool created with no slots start to grow.
  const int cap = std::max(2 * pool->list_capacity, 1);
  if (!realloc_array(pool->slot_table, 2 * static_cast<size_t>(cap)) ||
      !realloc_array(pool->free_list, 2 * static_cast<size_t>(cap)) || !grow_use_counts(pool, cap))
    return false;
  pool->list_capacity = cap;
  return true;
}

// Tries a released slot, then compaction, then a larger store, and last a slot number for new
// space at the end of the store.
int list_get(BasicPool *pool, int c, int grow) {
  // Two ints are needed for the header words, the length and the row count.
  if (c < 2) c = 2;
  const int fit = list_best_fit(pool, c);
  if (fit >= 0) return fit;
  // Compaction also helps when the slot table is full, as it turns released slots into spaceless
  // numbers that can be given new space. It is skipped while little has been released, since it
  // moves the live lists.
  const bool full = pool->list_slots_used >= pool->list_capacity;
  if ((pool->store_used + c >= pool->store_capacity || (full && first_spaceless(pool) < 0)) &&
      (pool->list_free_count > 10 || pool->released_ints > 1000))
    list_compact(pool);
  // Tested again because compaction may have lowered store_used. With 90 ints used, c = 20 and
  // capacity 100, the capacity doubles to 200. Any nonzero grow doubles here.
  if (pool->store_used + c >= pool->store_capacity) {
    if (grow == 0) return -1;
    int cap = std::max(pool->store_capacity, 1);
    while (pool->store_used + c >= cap) cap *= 2;
    if (!realloc_array(pool->store, static_cast<size_t>(cap) + 1)) return -1;
    pool->store_capacity = cap;
  }
  int s;
  const int sp = first_spaceless(pool);
  if (sp >= 0) {
    s = ~pool->free_list[sp];
    pool->free_list[sp] = pool->free_list[--pool->list_free_count];
  } else {
    if (pool->list_slots_used >= pool->list_capacity && (grow == 0 || !list_grow_slots(pool)))
      return -1;
    s = pool->list_slots_used++;
  }
  slot_offset(pool, s) = pool->store_used;
  slot_length(pool, s) = c;
  pool->store[pool->store_used] = c;  // a valid word 0 until the basis is packed
  pool->store_used += c;
  return s;
}

// Number of list entries a basis needs in the index-list layout (without the
// two header words), for list kind `kind`.
int list_entries(const int *cstat, const int *rstat, int m, int n, int kind) {
  // This count must follow the same rules as list_write, because list_pack relies on it to keep
  // the write within the slot. Kind 0 leaves out columns at -2, kind 1 those at -1, and kind 2 the
  // basic entries.
  int count = 0;
  for (int j = 0; j < n; ++j) {
    const int s = cstat[j];
    if (kind == 2) count += s < 0;
    else count += s >= 0 || (kind == 0 ? s != -2 : s != -1);
  }
  for (int i = 0; i < m; ++i) count += kind == 2 ? rstat[i] < 0 : rstat[i] >= 0;
  return count;
}

void list_write(int *w, const int *cstat, const int *rstat, int m, int n, int kind) {
  int k = 0;
  // With n = 10, column 3 is written as 3 for -1, as ~13 = -14 for -2 and as ~3 = -4 for other
  // statuses; nonbasic row 2 is written as 12.
  if (kind == 2) {
    for (int j = 0; j < n; ++j) {
      const int s = cstat[j];
      if (s == -1) w[k++] = j;
      else if (s == -2) w[k++] = ~(n + j);
      else if (s < 0) w[k++] = ~j;
    }
    for (int i = 0; i < m; ++i)
      if (rstat[i] < 0) w[k++] = n + i;
    return;
  }
  // Basic entries must come first, since list_unpack takes the first m entries as basic.
  for (int j = 0; j < n; ++j)
    if (cstat[j] >= 0) w[k++] = j;
  for (int i = 0; i < m; ++i)
    if (rstat[i] >= 0) w[k++] = n + i;
  const int listed = kind == 0 ? -1 : -2;
  for (int j = 0; j < n; ++j) {
    const int s = cstat[j];
    if (s == listed) w[k++] = j;
    else if (s < 0 && s != -1 && s != -2) w[k++] = ~j;
  }
}

// All checks run before the first write, so a rejected basis leaves the store unchanged.
int list_pack(BasicPool *pool, int slot, const int *cstat, const int *rstat, int m, int n,
              int ints, int kind, ZQmodel *log_model) {
  if (pool->list_kind == 2) kind = 2;
  const int reserved = slot_length(pool, slot);
  if (reserved < ints || ints < 2) {
    ZQlogmod(log_model, 1, "\n fatal fault in basic pack2 nnz=%u num_ints=%u ",
             static_cast<unsigned>(reserved), static_cast<unsigned>(ints));
    return ZQERR_INTERNAL_ERROR;
  }
  const int written = list_entries(cstat, rstat, m, n, kind);
  // The requested size assumes exactly m basic entries, so a basis that was not squared usually
  // shows up here as a mismatch.
  if (written != ints - 2 || (kind != 2 && written < m)) {
    ZQlogmod(log_model, 1, "\n fatal fault 2 in basic pack2 nnz=%u!=num_ints-2=%u",
             static_cast<unsigned>(written), static_cast<unsigned>(ints - 2));
    return ZQERR_INTERNAL_ERROR;
  }
  int *w = pool->store + slot_offset(pool, slot);
  // The sign records the kind per slot; kind 2 is known from the pool instead.
  w[0] = kind == 1 ? -ints : ints;
  w[1] = m;
  list_write(w + 2, cstat, rstat, m, n, kind);
  return 0;
}

// n must be the column count used at packing, because rows are stored as n + i.
void list_unpack(const BasicPool *pool, int slot, int *cstat, int *rstat, int m_now, int n,
                 int *out_rows, ZQmodel *model) {
  const int *w = pool->store + pool->slot_table[2 * slot];
  const int total = std::abs(w[0]);
  const int m = w[1];
  if (out_rows) *out_rows = m;
  const int kind = pool->list_kind == 2 ? 2 : (w[0] < 0 ? 1 : 0);
  const int stored = std::min(m, m_now);
  // Rows added since packing start as basic.
  for (int i = stored; i < m_now; ++i) rstat[i] = 0;
  const int *list = w + 2;
  const int len = total - 2;
  if (kind == 2) {
    // Kind 2 starts with everything basic and then marks the listed entries as nonbasic.
    std::fill(cstat, cstat + n, 0);
    std::fill(rstat, rstat + stored, 0);
    for (int k = 0; k < len; ++k) {
      const int e = list[k];
      if (e >= 0 && e < n) cstat[e] = -1;
      else if (e >= n) { if (e - n < stored) rstat[e - n] = -1; }
      else if (~e < n) cstat[~e] = -3;
      else if (~e - n < n) cstat[~e - n] = -2;
    }
    return;
  }
  // Columns missing from the list have the status that its kind leaves out: -2 for kind 0, -1 for
  // kind 1.
  std::fill(cstat, cstat + n, kind == 0 ? -2 : -1);
  std::fill(rstat, rstat + stored, -1);
  // Take n = 5, m = 2 and the kind 0 list {0, 5, 1, 4}: column 0 and row 0 are basic with values 0
  // and 1, columns 1 and 4 get -1, and columns 2 and 3 keep -2.
  const int nbasic = std::min(m, len);
  for (int k = 0; k < nbasic; ++k) {
    const int e = list[k];
    if (e < n) cstat[e] = k;
    else if (e - n < stored) rstat[e - n] = k;
  }
  for (int k = nbasic; k < len; ++k) {
    const int e = list[k];
    if (e >= 0) cstat[e] = kind == 0 ? -1 : -2;
    else cstat[~e] = other_status(model, ~e);
  }
}

void free_all(BasicPool *pool) {
  std::free(pool->bytes);
  std::free(pool->free_stack);
  std::free(pool->stored_rows);
  std::free(pool->store);
  std::free(pool->slot_table);
  std::free(pool->free_list);
  std::free(pool->use_counts);
  // Clearing the pointers makes a second call harmless, as free accepts null.
  std::memset(pool, 0, sizeof *pool);
}

}  // namespace

int node_create_BasicPool(BasicPool *pool, int slots, int n, int m, int reserve) {
  std::memset(pool, 0, sizeof *pool);
  pool->cur_slot = -1;
  pool->row_width = m + reserve;
  pool->ncols = n;
  // Estimates a bit-packed slot in ints. For n = 1000, m = 200 and reserve = 40 this is (250 + 30
  // + 3) / 4 = 70, against a list estimate of 200 + 2 + 8 = 210, so the pool is bit-packed.
  const int words = (n / 4 + pool->row_width / 8 + 3) / 4;
  int list = m + 2 + (n - m) / 100;
  // Naming the nonbasic entries pays when rows far outnumber columns: n = 100, m = 4000 and no
  // reserve give 132 words, a list estimate of 3963 and n + 2 = 102, so kind 2 is chosen.
  if (n + 2 < words && n + 2 < list) {
    pool->list_kind = 2;
    list = n + 2;
  }
  pool->packed = list <= words ? 0 : 1;
  pool->stride = 1 + ceil_div(n, 4) + ceil_div(pool->row_width, 8);
  // The layout is settled but no array exists; the first request with a nonzero grow allocates
  // them through realloc on null.
  if (slots <= 0) return 0;
  bool ok;
  if (pool->packed) {
    pool->bytes = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(slots), pool->stride));
    pool->free_stack = static_cast<int *>(std::malloc(sizeof(int) * slots));
    pool->stored_rows = static_cast<int *>(std::calloc(slots, sizeof(int)));
    ok = pool->bytes && pool->free_stack && pool->stored_rows;
    pool->slot_capacity = slots;
  } else {
    pool->store_capacity = slots * std::max(words, 1);
    pool->store = static_cast<int *>(std::malloc(sizeof(int) * (pool->store_capacity + 1)));
    pool->slot_table = static_cast<int *>(std::calloc(2 * static_cast<size_t>(slots), sizeof(int)));
    pool->free_list = static_cast<int *>(std::malloc(sizeof(int) * 2 * slots));
    ok = pool->store && pool->slot_table && pool->free_list;
    pool->list_capacity = slots;
  }
  pool->use_counts = static_cast<int32_t *>(std::calloc(slots, sizeof(int32_t)));
  pool->use_capacity = slots;
  if (ok && pool->use_counts) return 0;
  // free_all zeroes the whole pool, so the layout choice is saved and put back: after a failure
  // the pool has no arrays but still names its layout.
  const int packed = pool->packed, kind = pool->list_kind;
  free_all(pool);
  pool->packed = packed;
  pool->list_kind = kind;
  return ZQERR_OUT_OF_MEMORY;
}

// Keeps the arrays and their capacities, but every slot number handed out before becomes invalid.
int node_clear_Basic_pool(BasicPool *pool) {
  pool->slots_used = 0;
  pool->free_count = 0;
  pool->list_free_count = 0;
  pool->store_used = 0;
  pool->list_slots_used = 0;
  pool->released_ints = 0;
  return 0;
}

void node_destroy_BasicPool(BasicPool *pool) { free_all(pool); }

int node_get_free_basic(BasicPool *pool, int ints, int grow) {
  const int s = pool->packed ? packed_get(pool, grow) : list_get(pool, ints, grow);
  // A recycled slot may carry an old count, so the caller starts from 0 and must add its own use.
  if (s >= 0) pool->use_counts[s] = 0;
  return s;
}

// The result is right only for a basis with exactly m basic entries. The more frequent of -1 and
// -2 is left out of the list: 2 rows, 5 columns at -1 and 1 at -2 give kind 1 and 2 + 2 + 0 + 1 =
// 5 ints.
int node_basic_size(const BasicPool *pool, const int *cstat, int n, int m, int *out_kind) {
  *out_kind = 0;
  if (pool->packed) return 0;
  if (pool->list_kind == 2) {
    *out_kind = 2;
    return n + 2;
  }
  int at_lo = 0, at_up = 0, other = 0;
  for (int j = 0; j < n; ++j) {
    const int s = cstat[j];
    at_lo += s == -1;
    at_up += s == -2;
    other += s < 0 && s != -1 && s != -2;
  }
  *out_kind = at_up < at_lo ? 1 : 0;
  // Columns with other statuses are listed under both kinds.
  return m + 2 + other + (*out_kind == 1 ? at_up : at_lo);
}

int node_square_basic(int *cstat, int *rstat, int m, int n, const double *lb, const double *ub) {
  int basic = 0;
  for (int j = 0; j < n; ++j) basic += cstat[j] >= 0;
  for (int i = 0; i < m; ++i) basic += rstat[i] >= 0;
  int changed = 0;
  // Each loop stops once basic equals m, so a basis that is already square is left as it is and 0
  // is returned.
  for (int i = 0; i < m && basic > m; ++i) {
    if (rstat[i] < 0) continue;
    rstat[i] = -1;
    --basic, ++changed;
  }
  for (int j = 0; j < n && basic > m; ++j) {
    if (cstat[j] < 0) continue;
    // A null lb counts as a finite lower bound and a null ub as no upper bound, so with neither
    // array the column becomes -1.
    const bool lo = !lb || lb[j] > -kInf, up = ub && ub[j] < kInf;
    cstat[j] = lo ? -1 : up ? -2 : -3;
    --basic, ++changed;
  }
  // Enough rows exist to fill the gap, since making all m rows basic already gives m entries. The
  // search starts at the last row.
  for (int i = m - 1; i >= 0 && basic < m; --i) {
    if (rstat[i] >= 0) continue;
    rstat[i] = 0;
    ++basic, ++changed;
  }
  return changed;
}

int node_pack_basic(BasicPool *pool, int slot, const int *cstat, const int *rstat, int m, int n,
                    int ints, int kind, ZQmodel *log_model) {
  if (slot < 0) return ZQERR_INTERNAL_ERROR;
  const int rc = pool->packed ? packed_pack(pool, slot, cstat, rstat, m, n)
                              : list_pack(pool, slot, cstat, rstat, m, n, ints, kind, log_model);
  // The count is reset even when packing fails, so a slot that nodes already share must not be
  // packed again.
  pool->use_counts[slot] = 0;
  return rc;
}

int node_unpack_basic(const BasicPool *pool, int slot, int *cstat, int *rstat, int m_now, int n,
                      int *out_stored_rows, ZQmodel *model) {
  if (slot < 0) return 0;
  if (pool->packed)
    return packed_unpack(pool, slot, cstat, rstat, m_now, n, out_stored_rows, model);
  list_unpack(pool, slot, cstat, rstat, m_now, n, out_stored_rows, model);
  return 1;
}

int node_basic_rows(const BasicPool *pool, int slot) {
  if (slot < 0) return 0;
  // In the index-list layout the row count is word 1, which is set by packing and not by handing
  // out the slot.
  return pool->packed ? pool->stored_rows[slot] : pool->store[pool->slot_table[2 * slot] + 1];
}

int node_usebasic(const BasicPool *pool, int slot) {
  return slot < 0 ? -1 : pool->use_counts[slot];
}

void node_inc_usebasic(BasicPool *pool, int slot) {
  if (slot >= 0) ++pool->use_counts[slot];
}

void node_dec_usebasic(BasicPool *pool, int slot) {
  if (slot >= 0) --pool->use_counts[slot];
}

// Recycles the slot whatever its use count; node_release_basic is the call that checks it. A list
// keeps its space until the slot is reused or compacted.
void node_make_basic_free(BasicPool *pool, int slot) {
  if (slot < 0) return;
  if (pool->packed) {
    assert(pool->free_count < pool->slot_capacity);  // a slot is released once
    pool->free_stack[pool->free_count++] = slot;
    return;
  }
  assert(pool->list_free_count < pool->list_capacity);
  pool->free_list[pool->list_free_count++] = slot;
  pool->released_ints += std::abs(pool->store[pool->slot_table[2 * slot]]);
}

void node_release_basic(BasicPool *pool, int *slot) {
  if (*slot < 0) return;
  node_dec_usebasic(pool, *slot);
  // The test is <= 0 so that a slot taken but not yet counted, whose count drops to -1, is freed
  // as well.
  if (node_usebasic(pool, *slot) <= 0) node_make_basic_free(pool, *slot);
  *slot = -1;
}

int compare_ints0(const void *a, const void *b) {
  const int x = static_cast<const int *>(a)[0], y = static_cast<const int *>(b)[0];
  // Comparing instead of subtracting avoids overflow for values far apart, such as INT_MIN and 1.
  return (x > y) - (x < y);
}

// Orders by the second int, so the elements must be at least two ints long.
int compare_ints1(const void *a, const void *b) {
  const int x = static_cast<const int *>(a)[1], y = static_cast<const int *>(b)[1];
  return (x > y) - (x < y);
}
