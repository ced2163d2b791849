// slu factor record: allocation, growth and compaction of its row, column and
// L-and-eta files, and the factor dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "lu/slu.h"

namespace {

template <typename T>
bool grow_array(T **p, long long n) {
  if (n <= 0) n = 1;
  void *q = std::realloc(*p, static_cast<size_t>(n) * sizeof(T));
  if (!q) return false;
  *p = static_cast<T *>(q);
  return true;
}

// An array whose entries are all rewritten before they are read again, made
// n long: replaced rather than grown, so that nothing is copied. Left as it
// was when there is no room, as grow_array leaves it.
template <typename T>
bool renew_array(T **p, long long n) {
  if (n <= 0) n = 1;
  T *q = static_cast<T *>(std::malloc(static_cast<size_t>(n) * sizeof(T)));
  if (!q) return false;
  std::free(*p);
  *p = q;
  return true;
}

template <typename T>
bool new_array(T **p, long long n, bool zero) {
  if (n <= 0) n = 1;
  *p = static_cast<T *>(zero ? std::calloc(static_cast<size_t>(n), sizeof(T))
                             : std::malloc(static_cast<size_t>(n) * sizeof(T)));
  return *p != nullptr;
}

// The growing arrays of a file; its per-position arrays are in the
// record's fixed block.
void free_file(slu_file *f) {
  std::free(f->idx);
  std::free(f->val);
  *f = slu_file{};
}

bool alloc_file(slu_file *f, int cap, bool values) {
  f->cap = cap;
  f->vcap = values ? cap : 0;
  return new_array(&f->idx, cap, false) && (!values || new_array(&f->val, cap, false));
}

// The per-position arrays laid out in one allocation, each on a line of
// its own: `add` is called for every array on a first pass (the sizes) and
// again on a second (the addresses), and the arrays asked cleared are
// cleared as calloc would have.
class fixed_layout {
 public:
  template <typename T>
  void add(T **p, long long count, bool zero) {
    const size_t bytes = static_cast<size_t>(count > 0 ? count : 1) * sizeof(T);
    if (base_) {
      *p = reinterpret_cast<T *>(base_ + off_);
      if (zero) std::memset(base_ + off_, 0, bytes);
    }
    off_ += (bytes + kLine - 1) / kLine * kLine;
  }
  // After the first pass: the block for the second (null when out of room).
  void *place() {
    base_ = static_cast<char *>(std::aligned_alloc(kLine, off_ > 0 ? off_ : kLine));
    off_ = 0;
    return base_;
  }

 private:
  static constexpr size_t kLine = 64;
  char *base_ = nullptr;
  size_t off_ = 0;
};

void lay_fixed(slu_inv *inv, fixed_layout &L) {
  const long long nn = inv->n > 0 ? inv->n : 1;
  L.add(&inv->piv_row, nn, false);
  L.add(&inv->piv_col, nn, false);
  L.add(&inv->row_step, nn, false);
  L.add(&inv->col_step, nn, false);
  L.add(&inv->dinv, nn, true);
  L.add(&inv->piv_row0, nn, false);
  L.add(&inv->row_step0, nn, false);
  L.add(&inv->sing_rows, nn, false);
  L.add(&inv->sing_cols, nn, false);
  L.add(&inv->col_act, nn, true);
  L.add(&inv->lt_beg, nn + 1, true);
  L.add(&inv->work, nn, true);
  L.add(&inv->rowmax, nn, false);
  L.add(&inv->marker, nn, true);
  L.add(&inv->heap, nn + 1, false);
  L.add(&inv->heap2, nn + 1, false);
  L.add(&inv->cand_pos, nn, true);
  L.add(&inv->cand_cost, nn, true);
  L.add(&inv->in_cand, nn, true);
  L.add(&inv->l_of_row, nn, false);
  L.add(&inv->dense_rows, nn, false);
  L.add(&inv->dense_x, nn, false);
  L.add(&inv->row_key, nn, false);
  L.add(&inv->col_key, nn, false);
  L.add(&inv->row_col, nn, false);
  L.add(&inv->col_row, nn, false);
  L.add(&inv->kheap, nn + 1, false);
  L.add(&inv->bcol_ind, nn, false);
  L.add(&inv->bcol_val, nn, false);
  L.add(&inv->bcol_len, nn, false);
  L.add(&inv->moved, nn, true);
  L.add(&inv->mv_slot, nn + 1, false);
  L.add(&inv->mv_key, nn + 1, false);
  L.add(&inv->ord_row, nn, false);
  L.add(&inv->ord_col, nn, false);
  L.add(&inv->ord_keys, nn + 1, false);
  L.add(&inv->slot_row, nn, false);
  L.add(&inv->slot_bits, nn + 1, true);
  for (slu_bucket *b : {&inv->rb, &inv->cb}) {
    L.add(&b->next, 2 * nn + 2, false);
    L.add(&b->prev, 2 * nn + 2, false);
    L.add(&b->key, 2 * nn + 2, true);
  }
  const long long n1 = static_cast<long long>(inv->n) + 1;
  for (slu_file *f : {&inv->row, &inv->col}) {
    L.add(&f->beg, n1, true);
    L.add(&f->len, n1, true);
    L.add(&f->room, n1, true);
    L.add(&f->next, n1, false);
    L.add(&f->prev, n1, false);
  }
}

// Moves every vector down to the next free position, in file order; each
// vector's room becomes its length.
void compact(slu_file *f, int n, bool values) {
  int pos = 0;
  for (int r = f->next[n]; r != n; r = f->next[r]) {
    int b = f->beg[r], l = f->len[r];
    if (b != pos) {
      std::memmove(f->idx + pos, f->idx + b, sizeof(int) * l);
      if (values) std::memmove(f->val + pos, f->val + b, sizeof(double) * l);
      f->beg[r] = pos;
    }
    f->room[r] = l;
    pos += l;
  }
  f->used = pos;
}

}  // namespace

slu_inv *slu_new_inv(int n, int max_updates) {
  slu_inv *inv = new (std::nothrow) slu_inv;
  if (!inv) return nullptr;
  inv->n = n;
  inv->max_updates = max_updates;
  if (slu_alloc_inv(inv) != 0) {
    slu_dealloc_inv(inv);
    return nullptr;
  }
  return inv;
}

int slu_alloc_inv(slu_inv *inv) {
  int n = inv->n;
  fixed_layout layout;
  lay_fixed(inv, layout);
  inv->fixed_block = layout.place();
  bool ok = inv->fixed_block != nullptr;
  if (ok) lay_fixed(inv, layout);
  ok = ok && alloc_file(&inv->row, 500, true) && alloc_file(&inv->col, 500, false);
  inv->cap_l = 500;
  inv->cap_lcol = n + inv->max_updates + 1;
  ok = ok && new_array(&inv->l_idx, inv->cap_l, false) &&
       new_array(&inv->l_val, inv->cap_l, false) &&
       new_array(&inv->l_beg, inv->cap_lcol + 1, true) &&
       new_array(&inv->l_piv, inv->cap_lcol + 1, true);
  inv->cap_lt = 1;
  ok = ok && new_array(&inv->lt_idx, 1, false) && new_array(&inv->lt_val, 1, false);
  if (!ok) {
    inv->state = SLU_NOMEM;
    return SLU_NOMEM;
  }
  for (slu_file *f : {&inv->row, &inv->col}) {
    f->next[n] = f->prev[n] = n;
  }
  inv->state = SLU_NOFACTOR;
  return 0;
}

void slu_dealloc_inv(slu_inv *inv) {
  if (!inv) return;
  for (void *p : {(void *)inv->l_idx, (void *)inv->l_val, (void *)inv->l_beg, (void *)inv->l_piv,
                  (void *)inv->lt_idx, (void *)inv->lt_val, (void *)inv->dense, (void *)inv->pend})
    std::free(p);
  free_file(&inv->row);
  free_file(&inv->col);
  std::free(inv->fixed_block);
  delete inv;
}

namespace {

// dst (room for have entries, none when null) takes the first used entries
// of src, whose array has room for want: dst grows to want when it has less
// room. A null src leaves dst null.
template <typename T>
bool copy_array(T **dst, long long have, const T *src, long long want, long long used) {
  if (!src) {
    std::free(*dst);
    *dst = nullptr;
    return true;
  }
  // Nothing of dst is kept, so a short array is replaced rather than grown.
  if (!*dst || have < want)
    if (!renew_array(dst, want)) return false;
  if (used > 0) std::memcpy(*dst, src, static_cast<size_t>(used) * sizeof(T));
  return true;
}

// A fixed-size array of the record (n entries and a few more). Both
// records have theirs in their fixed blocks: only the contents move.
template <typename T>
bool copy_fixed(T **dst, const T *src, long long count) {
  if (!src) return true;
  if (!*dst) return false;
  std::memcpy(*dst, src, static_cast<size_t>(count) * sizeof(T));
  return true;
}

bool copy_file(slu_file *to, const slu_file *from, int n) {
  const bool ok = copy_array(&to->idx, to->cap, from->idx, from->cap, from->used) &&
                  copy_array(&to->val, to->vcap, from->val, from->vcap, from->vcap ? from->used : 0) &&
                  copy_fixed(&to->beg, from->beg, n + 1) && copy_fixed(&to->len, from->len, n + 1) &&
                  copy_fixed(&to->room, from->room, n + 1) &&
                  copy_fixed(&to->next, from->next, n + 1) &&
                  copy_fixed(&to->prev, from->prev, n + 1);
  return ok;
}

// The record's per-position arrays, each of n entries plus `extra`.
template <typename T>
struct sized_field {
  T *slu_inv::*at;
  int extra;
};
constexpr sized_field<int> kIntFields[] = {
    {&slu_inv::piv_row, 0},   {&slu_inv::piv_col, 0},   {&slu_inv::row_step, 0},
    {&slu_inv::col_step, 0},  {&slu_inv::piv_row0, 0},  {&slu_inv::row_step0, 0},
    {&slu_inv::sing_rows, 0}, {&slu_inv::sing_cols, 0}, {&slu_inv::col_act, 0},
    {&slu_inv::l_of_row, 0},  {&slu_inv::cand_pos, 0},  {&slu_inv::cand_cost, 0},
    {&slu_inv::in_cand, 0},   {&slu_inv::marker, 0},    {&slu_inv::dense_rows, 0},
    {&slu_inv::row_key, 0},   {&slu_inv::col_key, 0},   {&slu_inv::row_col, 0},
    {&slu_inv::col_row, 0},   {&slu_inv::ord_row, 0},   {&slu_inv::ord_col, 0},
    {&slu_inv::bcol_len, 0},  {&slu_inv::lt_beg, 1},    {&slu_inv::heap, 1},
    {&slu_inv::heap2, 1},     {&slu_inv::mv_slot, 1},   {&slu_inv::slot_row, 0}};
constexpr sized_field<double> kDoubleFields[] = {
    {&slu_inv::dinv, 0}, {&slu_inv::work, 0}, {&slu_inv::rowmax, 0}, {&slu_inv::dense_x, 0}};
constexpr sized_field<long long> kLongFields[] = {
    {&slu_inv::kheap, 1}, {&slu_inv::mv_key, 1}, {&slu_inv::ord_keys, 1}};
constexpr sized_field<unsigned char> kByteFields[] = {{&slu_inv::moved, 0}};
constexpr sized_field<unsigned long long> kBitFields[] = {{&slu_inv::slot_bits, 1}};
constexpr sized_field<int *> kIndexFields[] = {{&slu_inv::bcol_ind, 0}};
constexpr sized_field<double *> kValueFields[] = {{&slu_inv::bcol_val, 0}};

// Applies f to every per-position array of the record.
template <typename F>
void for_sized_fields(F &&f) {
  for (const auto &d : kIntFields) f(d);
  for (const auto &d : kDoubleFields) f(d);
  for (const auto &d : kLongFields) f(d);
  for (const auto &d : kByteFields) f(d);
  for (const auto &d : kBitFields) f(d);
  for (const auto &d : kIndexFields) f(d);
  for (const auto &d : kValueFields) f(d);
}

}  // namespace

int slu_copy_inv(slu_inv *to, const slu_inv *from) {
  if (!to || !from || to == from || to->n != from->n) return SLU_INTERNAL;
  const long long nn = from->n > 0 ? from->n : 1;
  bool ok = true;
  for_sized_fields(
      [&](const auto &d) { ok = ok && copy_fixed(&(to->*d.at), from->*d.at, nn + d.extra); });
  for (auto [d, s] : {std::pair{&to->rb, &from->rb}, {&to->cb, &from->cb}})
    ok = ok && copy_fixed(&d->next, s->next, 2 * nn + 2) &&
         copy_fixed(&d->prev, s->prev, 2 * nn + 2) && copy_fixed(&d->key, s->key, 2 * nn + 2);
  ok = ok && copy_file(&to->row, &from->row, from->n) && copy_file(&to->col, &from->col, from->n);
  // The L-and-eta file up to its top column; the row-wise copy of L whole;
  // the dense block of the last factorisation; the logged moves.
  const long long lcols = static_cast<long long>(from->top) + 1;
  const long long lused = from->l_beg ? from->l_beg[from->top] : 0;
  ok = ok && copy_array(&to->l_idx, to->cap_l, from->l_idx, from->cap_l, lused) &&
       copy_array(&to->l_val, to->cap_l, from->l_val, from->cap_l, lused) &&
       copy_array(&to->l_beg, to->cap_lcol + 1LL, from->l_beg, from->cap_lcol + 1LL, lcols) &&
       copy_array(&to->l_piv, to->cap_lcol + 1LL, from->l_piv, from->cap_lcol + 1LL, lcols) &&
       copy_array(&to->lt_idx, to->cap_lt, from->lt_idx, from->cap_lt, from->cap_lt) &&
       copy_array(&to->lt_val, to->cap_lt, from->lt_val, from->cap_lt, from->cap_lt) &&
       copy_array(&to->dense, to->cap_dense, from->dense, from->cap_dense,
                  static_cast<long long>(from->dense_dim) * from->dense_dim) &&
       copy_array(&to->pend, to->cap_pend, from->pend, from->cap_pend, from->n_pend);
  if (!ok) {
    to->state = SLU_NOMEM;
    return SLU_NOMEM;
  }
  // The figures: everything but the arrays just copied and the owner's
  // access, which stay to's.
  const slu_inv keep = *to;
  *to = *from;
  to->header = keep.header;
  to->colfn = keep.colfn;
  to->coltab = keep.coltab;
  to->owner = keep.owner;
  to->eng = keep.eng;
  to->fixed_block = keep.fixed_block;
  for_sized_fields([&](const auto &d) { to->*d.at = keep.*d.at; });
  to->l_idx = keep.l_idx, to->l_val = keep.l_val;
  to->l_beg = keep.l_beg, to->l_piv = keep.l_piv;
  to->lt_idx = keep.lt_idx, to->lt_val = keep.lt_val;
  to->dense = keep.dense;
  to->pend = keep.pend;
  to->rb = keep.rb;
  to->cb = keep.cb;
  to->row = keep.row;
  to->col = keep.col;
  // The capacities are from's: to's arrays have at least that room (more
  // when they had it before), and the extents in use are from's.
  for (auto [d, s] : {std::pair{&to->row, &from->row}, {&to->col, &from->col}}) {
    d->cap = s->cap;
    d->vcap = s->vcap;
    d->used = s->used;
  }
  return 0;
}

int slu_resize_lu(slu_inv *inv, int S) {
  // The factorisation about to start rewrites the row and column files and
  // the L file from their starts before reading them (the column indices
  // are copied in after this), so their arrays are replaced, not grown.
  long long need = 5LL * S;
  if (inv->row.cap < need) {
    if (!renew_array(&inv->row.idx, need) || !renew_array(&inv->row.val, need)) {
      inv->state = SLU_NOMEM;
      return SLU_NOMEM;
    }
    inv->row.cap = inv->row.vcap = static_cast<int>(need);
  }
  if (inv->col.cap < need) {
    if (!renew_array(&inv->col.idx, need)) {
      inv->state = SLU_NOMEM;
      return SLU_NOMEM;
    }
    inv->col.cap = static_cast<int>(need);
  }
  if (inv->cap_l < S) {
    long long c = S + inv->cap_l / 5;
    if (!renew_array(&inv->l_idx, c) || !renew_array(&inv->l_val, c)) {
      inv->state = SLU_NOMEM;
      return SLU_NOMEM;
    }
    inv->cap_l = static_cast<int>(c);
  }
  return 0;
}

// Gives vector r of file f room for c entries: in place when it is last in
// file order, else by moving it to the end. Compacts and enlarges the file
// when the free space at its end is too small.
int slu_file_room(slu_inv *inv, slu_file *f, int r, int c, bool values, int grow) {
  int n = inv->n;
  bool last = f->next[r] == n;
  int extra = last ? c - f->room[r] : c;
  if (f->cap - f->used < extra) {
    compact(f, n, values);
    extra = last ? c - f->room[r] : c;
    long long want = static_cast<long long>(c) + static_cast<long long>(grow) * f->used;
    if (f->cap < want) {
      if (!grow_array(&f->idx, want) || (values && !grow_array(&f->val, want))) {
        inv->state = SLU_NOMEM;
        return SLU_NOMEM;
      }
      f->cap = static_cast<int>(want);
      if (values) f->vcap = f->cap;
    }
  }
  if (last) {
    f->used += extra;
    f->room[r] = c;
    return 0;
  }
  // Move r to the end; its old room goes to its predecessor.
  int p = f->prev[r];
  if (p != n) f->room[p] += f->room[r];
  int nb = f->used;
  std::memcpy(f->idx + nb, f->idx + f->beg[r], sizeof(int) * f->len[r]);
  if (values) std::memcpy(f->val + nb, f->val + f->beg[r], sizeof(double) * f->len[r]);
  f->beg[r] = nb;
  f->used += c;
  f->room[r] = c;
  f->next[p] = f->next[r];
  f->prev[f->next[r]] = p;
  int t = f->prev[n];
  f->next[t] = r;
  f->prev[r] = t;
  f->next[r] = n;
  f->prev[n] = r;
  return 0;
}

int slu_resize_ll(slu_inv *inv, int need, int pivot, int *start) {
  int s = inv->l_beg[inv->top];
  if (inv->top + 1 >= inv->cap_lcol) {
    int nc = inv->cap_lcol + 100;
    if (!grow_array(&inv->l_beg, nc + 1) || !grow_array(&inv->l_piv, nc + 1)) {
      inv->state = SLU_NOMEM;
      return SLU_NOMEM;
    }
    inv->cap_lcol = nc;
  }
  if (inv->cap_l - s < need) {
    long long c = static_cast<long long>(need) + s + inv->cap_l / 5;
    if (!grow_array(&inv->l_idx, c) || !grow_array(&inv->l_val, c)) {
      inv->state = SLU_NOMEM;
      return SLU_NOMEM;
    }
    inv->cap_l = static_cast<int>(c);
  }
  inv->l_piv[inv->top] = pivot;
  inv->top += 1;
  inv->l_beg[inv->top] = s + need;
  *start = s;
  return 0;
}

int slu_print_fact(slu *s, const char *path) {
  if (!s || s->mode == 1) return 0;
  slu_inv *inv = s->inv;
  FILE *fp = stdout;
  if (path) {
    fp = std::fopen(path, "wt");
    if (!fp) return 0;
  }
  if (inv && inv->header) {
    int n = inv->n;
    if (inv->state == SLU_OK) slu_sync_steps(inv);
    for (int j = 0; j < n; ++j) {
      int *ind = nullptr;
      double *val = nullptr;
      int len = inv->colfn(inv->owner, inv->header[j], &ind, &val, inv->header);
      for (int k = 0; k < len; ++k)
        std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "A", ind[k], j, val[k]);
    }
    for (int i = 0; i < n; ++i)
      std::fprintf(fp, "%s, %5d, %5d, %32d\n", "P", i, i, inv->row_step[i]);
    for (int j = 0; j < n; ++j)
      std::fprintf(fp, "%s, %5d, %5d, %32d\n", "Q", j, j, inv->col_step[j]);
    for (int r = 0; r < n; ++r)
      if (inv->row_step[r] >= 0)
        std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "D", r, inv->piv_col[inv->row_step[r]],
                     inv->dinv[r]);
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < inv->mark; ++k) {
        int st = inv->row_step[inv->l_piv[k]];
        if (st >= 0 && inv->piv_col[st] == j) {
          for (int e = inv->l_beg[k]; e < inv->l_beg[k + 1]; ++e)
            std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "L", inv->l_idx[e], j, inv->l_val[e]);
          break;
        }
      }
      if (j < inv->rank)
        std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "L", inv->piv_row[j], inv->piv_col[j], 1.0);
    }
    for (int r = 0; r < n; ++r)
      for (int e = 0; e < inv->row.len[r]; ++e) {
        int p = inv->row.beg[r] + e;
        std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "U", r, inv->row.idx[p], inv->row.val[p]);
      }
  }
  std::fflush(fp);
  if (path) std::fclose(fp);
  return 0;
}
