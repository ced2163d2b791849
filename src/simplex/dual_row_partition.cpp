// The dual's row-wise copy of the matrix over all n+m variables. Each row
// keeps the entries of nonbasic variables that are not fixed in front (`rnnb`
// of them), so a pivot row rho^T A touches only entries that can be
// candidates of the ratio test: a fixed nonbasic variable never enters, and
// its reduced cost is recomputed with the others at each refactorisation.
// Cross positions (`rent`, `rpos`) link each row entry with its entry in the
// column-wise copy; a basis change swaps the entries of the entering and the
// leaving variable across the split point of their rows. The entries are
// packed into 32 bits each when the matrix has few distinct values. A run
// that starts from its record's kept copy splits it from the sides kept with
// that copy, and puts back only the positions the last run moved when they
// are few; a run on the sides of the last partition undoes the trades the
// last run listed since it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/model.h"
#include "simplex/dual.h"

namespace {

// Positions lo and hi of one row trade their entries, in the form of the
// copy and in the links between it and the columns.
template <bool kPacked>
inline void trade_entries(std::uint32_t *rpk, dual_row_entry *rdat, int *rent, int *rpos, int lo,
                          int hi) {
  if constexpr (kPacked)
    std::swap(rpk[lo], rpk[hi]);
  else
    std::swap(rdat[lo], rdat[hi]);
  const int a = rent[hi], b = rent[lo];
  rent[lo] = a;
  rent[hi] = b;
  rpos[a] = lo;
  rpos[b] = hi;
}

// Two moved positions added to a list of moves with room for `room`, `n`
// listed so far; false, with nothing added, when they do not fit.
inline bool list_pair(int *moved, int room, int &n, int a, int b) {
  if (n + 2 > room) return false;
  moved[n++] = a;
  moved[n++] = b;
  return true;
}

// Nonbasic and not fixed: the variables a pivot row needs, in front; 1 for
// such a basis status s (no branch, so that the passes over every status
// widen).
constexpr unsigned front_of(int s) { return static_cast<unsigned>((s < 0) & (s != -4)); }
inline bool in_front(const pglp *p, int j) { return front_of(p->cbas[j]) != 0; }

// At most this many distinct values are packed: the table is read at every
// entry and stays in the first-level cache.
constexpr int kMaxPackedValues = 1024;

// The distinct values of the general form in `vals` and each entry's index
// among them in `idx` (room for every entry), by an open-addressing table on
// the value's bits; false as soon as there are more than kMaxPackedValues.
// The table is the thread's, every slot free (-1) between builds: the slots
// this build takes are freed again at its end, so no build clears it. An
// entry with the bits of the one before it takes its index without a probe
// (rows often repeat a value).
bool index_values(dual_work &w, std::vector<double> &vals, std::uint32_t *idx) {
  constexpr int kSlots = 4 * kMaxPackedValues;  // a power of two
  thread_local std::vector<int> table(kSlots, -1);
  int *slot = table.data();
  const int nz = static_cast<int>(w.rdat.size());
  const int most = std::min(nz, kMaxPackedValues);
  std::vector<std::uint64_t> key;
  std::vector<int> taken;
  // Room made before a slot is taken: the loop allocates nothing, so every
  // slot it takes is freed.
  key.reserve(most);
  taken.reserve(most);
  vals.reserve(most);
  bool fits = true;
  std::uint64_t last = 0;
  std::uint32_t lastidx = 0;
  for (int k = 0; k < nz; ++k) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(w.rdat[k].val);
    if (k > 0 && b == last) {
      idx[k] = lastidx;
      continue;
    }
    std::uint32_t h = static_cast<std::uint32_t>((b * 0x9E3779B97F4A7C15ull) >> 52) & (kSlots - 1);
    while (slot[h] >= 0 && key[slot[h]] != b) h = (h + 1) & (kSlots - 1);
    if (slot[h] < 0) {
      if (static_cast<int>(vals.size()) == kMaxPackedValues) {
        fits = false;
        break;
      }
      slot[h] = static_cast<int>(vals.size());
      taken.push_back(static_cast<int>(h));
      key.push_back(b);
      vals.push_back(w.rdat[k].val);
    }
    last = b;
    lastidx = static_cast<std::uint32_t>(slot[h]);
    idx[k] = lastidx;
  }
  for (int h : taken) slot[h] = -1;
  return fits;
}

// Entries up to which the general form keeps its room once packed.
constexpr int kKeepRoomEntries = 1 << 18;

// Packs the general form when the variable's and the value's indices fit
// in 32 bits together. The packed entries take the value indices first and
// their variables on top. A general form of moderate size keeps its room:
// the runs of a cut loop build copy after copy on new records of about the
// same size, and room taken from the allocator anew often costs the first
// touch of its pages again.
void pack_rows(dual_work &w) {
  w.rcolbits = 0;
  w.rvals.clear();
  const int nz = static_cast<int>(w.rdat.size());
  w.rpk.resize(nz);
  std::uint32_t *const pk = w.rpk.data();
  const auto unpacked = [&w]() {
    w.rvals.clear();
    w.rpk.clear();
  };
  if (!index_values(w, w.rvals, pk)) {
    unpacked();
    return;
  }
  const auto bits = [](int v) {
    return static_cast<int>(std::bit_width(static_cast<unsigned>(v)));
  };
  const int colbits = std::max(1, bits(std::max(w.N - 1, 0)));
  const int valbits = bits(std::max(static_cast<int>(w.rvals.size()) - 1, 0));
  if (colbits + valbits > 32) {
    unpacked();
    return;
  }
  const dual_row_entry *const rd = w.rdat.data();
  for (int k = 0; k < nz; ++k) pk[k] = static_cast<std::uint32_t>(rd[k].col) | (pk[k] << colbits);
  w.rcolbits = colbits;
  w.rdat.clear();
  if (nz > kKeepRoomEntries) w.rdat.shrink_to_fit();
}

}  // namespace

namespace {

// Whether the kept copy was built from these columns in this form.
bool kept_copy_holds(const dual_keep *k, const pglp *p, int m, int N, int nz, bool allow_packed) {
  return k && k->valid && k->m == m && k->N == N && k->nz == nz &&
         k->packed_allowed == allow_packed && k->colind == p->colind.data() &&
         k->rowcol == p->rowcol.data() && k->rowval == p->rowval.data();
}

void keep_copy(dual_keep *k, const dual_work &w, const pglp *p, int nz, bool allow_packed) {
  k->valid = false;
  k->sides_valid = false;
  k->split_valid = false;
  k->pairs_len = -1;
  k->rbeg = w.rbeg;
  k->rent = w.rent;
  k->rpos = w.rpos;
  k->rpk = w.rpk;
  k->rvals = w.rvals;
  k->rdat = w.rdat;
  k->rcolbits = w.rcolbits;
  k->colind = p->colind.data();
  k->rowcol = p->rowcol.data();
  k->rowval = p->rowval.data();
  k->m = w.m;
  k->N = w.N;
  k->nz = nz;
  k->packed_allowed = allow_packed;
  k->valid = true;
}

void take_kept_copy(dual_work &w, const dual_keep *k) {
  w.rbeg = k->rbeg;
  w.rent = k->rent;
  w.rpos = k->rpos;
  w.rpk = k->rpk;
  w.rvals = k->rvals;
  w.rdat = k->rdat;
  w.rcolbits = k->rcolbits;
}

// Whether the storage a run left has the layout of the kept copy whose
// entries are krpk or krdat (in whichever form it uses), with a list of
// moves that fits its room.
bool storage_fits(const dual_work &w, const dual_keep *k, int nz,
                  const std::vector<std::uint32_t> &krpk,
                  const scratch_vec<dual_row_entry> &krdat) {
  const size_t z = static_cast<size_t>(nz);
  return w.rbeg.size() == k->rbeg.size() && w.rvals.size() == k->rvals.size() &&
         w.rent.size() == z && w.rpos.size() == z && w.rpk.size() == krpk.size() &&
         w.rdat.size() == krdat.size() && w.nmoved <= static_cast<int>(w.moved.size());
}

// The entries at the positions the storage listed as moved, put back from a
// kept copy of the same layout (its packed or its entry form, as the storage
// uses).
void put_back_moved(dual_work &w, const std::vector<std::uint32_t> &krpk,
                    const scratch_vec<dual_row_entry> &krdat, const scratch_vec<int> &kent) {
  const int *moved = w.moved.data(), *krent = kent.data();
  int *rent = w.rent.data(), *rpos = w.rpos.data();
  const auto put_back = [&](auto *dst, const auto *src) {
    for (int t = 0; t < w.nmoved; ++t) {
      const int pos = moved[t];
      dst[pos] = src[pos];
      rent[pos] = krent[pos];
      rpos[krent[pos]] = pos;
    }
  };
  if (w.rcolbits)
    put_back(w.rpk.data(), krpk.data());
  else
    put_back(w.rdat.data(), krdat.data());
}

// The kept copy put back into the storage a run on the same record left:
// only the positions that run listed as moved are read, the rest of the
// copy (row starts and values included) never changed. False when the
// storage does not hold the kept copy with a list of its moves; the caller
// then copies the kept copy whole.
bool put_back_kept_copy(dual_work &w, const dual_keep *k, int nz) {
  if (!w.moves_listed || w.moves_from_split || !storage_fits(w, k, nz, k->rpk, k->rdat))
    return false;
  w.rcolbits = k->rcolbits;
  put_back_moved(w, k->rpk, k->rdat, k->rent);
  return true;
}

// The listed trades undone, from the last one made back to the first.
template <bool kPacked>
void undo_trades(dual_work &w) {
  const int *moved = w.moved.data();
  int *rent = w.rent.data(), *rpos = w.rpos.data();
  std::uint32_t *rpk = w.rpk.data();
  dual_row_entry *rdat = w.rdat.data();
  for (int t = w.nmoved - 2; t >= 0; t -= 2)
    trade_entries<kPacked>(rpk, rdat, rent, rpos, moved[t], moved[t + 1]);
}

// The kept partition put back into the storage a run on the same record
// left, when that run started from it: the trades it listed since are
// undone. False when the storage does not hold this partition with a list
// of its trades.
bool put_back_split(dual_work &w, const dual_keep *k, int nz) {
  if (!w.moves_listed || !w.moves_from_split || w.split_gen != k->split_gen || (w.nmoved & 1) ||
      !storage_fits(w, k, nz, k->rpk, k->rdat))
    return false;
  w.rcolbits = k->rcolbits;
  if (w.rcolbits)
    undo_trades<true>(w);
  else
    undo_trades<false>(w);
  return true;
}

// The partition just made from the kept sides, kept with them; the run's
// trades are listed from it on.
void keep_split(dual_keep *k, dual_work &w) {
  ++k->split_gen;
  k->split_pairs_gen = k->pairs_gen;
  k->split_valid = true;
  w.split_gen = k->split_gen;
  w.moves_from_split = true;
  w.moves_listed = !w.moved.empty();
  w.nmoved = 0;
}

// The copy as built from the kept partition in the storage: each pair its
// partition traded is traded back (a position is traded at most once). False
// when the storage no longer holds the pairs of that partition.
template <bool kPacked>
bool untrade_pairs(dual_work &w, const dual_keep *k) {
  if (k->pairs_len < 0 || k->pairs_gen != k->split_pairs_gen || w.pairs_gen != k->pairs_gen ||
      w.pairbuf.size() < static_cast<size_t>(k->pairs_len))
    return false;
  int *rent = w.rent.data(), *rpos = w.rpos.data();
  std::uint32_t *rpk = w.rpk.data();
  dual_row_entry *rdat = w.rdat.data();
  const int *first = w.pairbuf.data(), *out = first + k->pairs_len;
  for (const int *q = first; q < out;) {
    const int npair = *q++;
    const int *los = q, *his = q + npair;
    for (int t = 0; t < npair; ++t) trade_entries<kPacked>(rpk, rdat, rent, rpos, los[t], his[t]);
    q += 2 * npair;
  }
  return true;
}

// The kept copy as built, from the kept partition put back in the storage
// a run that started from it left.
bool built_from_split(dual_work &w, const dual_keep *k, int nz) {
  if (!k->split_valid || !put_back_split(w, k, nz)) return false;
  return w.rcolbits ? untrade_pairs<true>(w, k) : untrade_pairs<false>(w, k);
}

// From here on the run lists the positions it moves in the kept copy, up to
// a quarter of its entries: putting back more, one position at a time,
// costs more than copying the whole kept copy in one stream.
void list_moves(dual_work &w, int nz) {
  w.moved.resize(static_cast<size_t>(nz / 4));
  w.nmoved = 0;
  w.moves_listed = true;
}

}  // namespace

namespace {
const unsigned char *mark_front(dual_work &w);
bool update_sides(dual_keep *k, const pglp *p, const unsigned char *front, int m, int N, int nz);
void split_kept_copy(dual_work &w, dual_keep *k, const unsigned char *front, bool same);
}  // namespace

int dual_build_rows(dual_work &w, bool allow_packed) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  const int nz = p->colbeg[N];
  // The work record's row copy holds the same entries in the same order
  // (rows in column order, built from the same columns and never changed
  // after): the run starts from it instead of transposing the columns again.
  const bool have_rows = static_cast<int>(p->rowbeg.size()) == m + 1 && p->rowbeg[m] == nz &&
                         static_cast<int>(p->rowcol.size()) == nz &&
                         static_cast<int>(p->rowval.size()) == nz;
  // A copy built by an earlier run from the same rows and columns is the
  // copy this build would make: it is taken as it was built.
  dual_keep *keep = have_rows ? p->dualkeep : nullptr;
  // The list of moves the storage holds is read only when the storage loan
  // vouches for it, and only once.
  const bool trusted = w.moves_trusted;
  w.moves_trusted = false;
  if (kept_copy_holds(keep, p, m, N, nz, allow_packed)) {
    // The sides of the statuses against those of the last partition: when
    // none changed, the partition kept with them is the one to start from.
    const unsigned char *front = mark_front(w);
    const bool same = update_sides(keep, p, front, m, N, nz);
    if (same && keep->split_valid && trusted && put_back_split(w, keep, nz)) {
      list_moves(w, nz);
      w.moves_from_split = true;
      w.split_gen = keep->split_gen;
      w.rnnb.assign(keep->nfront.begin(), keep->nfront.end());
      w.nnb_fresh = true;
      return 0;
    }
    if (!trusted || !(put_back_kept_copy(w, keep, nz) || built_from_split(w, keep, nz))) {
      w.moves_listed = false;
      take_kept_copy(w, keep);
    }
    list_moves(w, nz);
    w.moves_from_split = false;
    w.rnnb.assign(m, 0);
    split_kept_copy(w, keep, front, same);
    w.nnb_fresh = true;
    return 0;
  }
  w.moves_listed = false;
  w.moves_from_split = false;
  // The copy and its links are written entry for entry below: sized, not
  // cleared.
  w.rdat.resize(nz);
  if (have_rows) {
    w.rbeg.assign(p->rowbeg.begin(), p->rowbeg.end());
    for (int k = 0; k < nz; ++k) w.rdat[k] = {p->rowcol[k], p->rowval[k]};
  } else {
    w.rbeg.assign(m + 1, 0);
    for (int k = 0; k < nz; ++k) w.rbeg[p->colind[k] + 1]++;
    for (int i = 0; i < m; ++i) w.rbeg[i + 1] += w.rbeg[i];
  }
  w.rnnb.assign(m, 0);
  w.rent.resize(nz);
  w.rpos.resize(nz);
  std::vector<int> fill(w.rbeg.begin(), w.rbeg.end() - 1);
  const int *colind = p->colind.data();
  int *rent = w.rent.data(), *rpos = w.rpos.data();
  if (have_rows) {
    for (int j = 0; j < N; ++j)
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
        const int pos = fill[colind[k]]++;
        rent[pos] = k;
        rpos[k] = pos;
      }
  } else {
    for (int j = 0; j < N; ++j)
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
        const int pos = fill[colind[k]]++;
        w.rdat[pos] = {j, p->colval[k]};
        rent[pos] = k;
        rpos[k] = pos;
      }
  }
  w.rpk.clear();
  w.rcolbits = 0;
  if (allow_packed) pack_rows(w);
  // A record solved once (a single LP) never reads the copy again: it is
  // kept from the second build on this record's columns, and from the first
  // in a tree search, whose records are solved again.
  if (keep && (keep->builds++ > 0 || w.inmip)) {
    keep_copy(keep, w, p, nz, allow_packed);
    list_moves(w, nz);
  }
  reset_nnb(w);
  w.nnb_fresh = true;
  return 0;
}

namespace {

// The rows of one form of the copy and the swaps that split them. The arrays
// are held in locals: the stores of a swap could otherwise alias the form and
// the array starts, which every read of an entry would then load again.
template <bool kPacked>
struct row_splitter {
  const int *rbeg;
  int *rnnb, *rent, *rpos;
  std::uint32_t *rpk;
  dual_row_entry *rdat;
  std::uint32_t mask;
  int *moved;  // null once the run keeps no list of its moves
  int room, nmoved;

  explicit row_splitter(dual_work &w)
      : rbeg(w.rbeg.data()),
        rnnb(w.rnnb.data()),
        rent(w.rent.data()),
        rpos(w.rpos.data()),
        rpk(w.rpk.data()),
        rdat(w.rdat.data()),
        mask(kPacked ? (1u << w.rcolbits) - 1 : 0u),
        moved(w.moves_listed ? w.moved.data() : nullptr),
        room(static_cast<int>(w.moved.size())),
        nmoved(w.nmoved) {}

  void done(dual_work &w) const {
    w.nmoved = nmoved;
    w.moves_listed = moved != nullptr;
  }

  int col(int pos) const {
    if constexpr (kPacked)
      return static_cast<int>(rpk[pos] & mask);
    else
      return rdat[pos].col;
  }

  void swap(int lo, int hi) {
    trade_entries<kPacked>(rpk, rdat, rent, rpos, lo, hi);
    if (moved && !list_pair(moved, room, nmoved, lo, hi)) moved = nullptr;
  }

  // Row i in any order: nonbasic entries to the front, basic and fixed ones
  // to the back. Each misplaced front entry trades places with the last
  // entry behind it that belongs in front, so a row the basis changes kept
  // in step is only read. The front gets the order that swapping every
  // misplaced entry to the back in turn would give; the order behind the
  // split point is never read.
  void scan_row(int i, const unsigned char *front) {
    int lo = rbeg[i], hi = rbeg[i + 1] - 1;
    for (;;) {
      while (lo <= hi && front[col(lo)]) ++lo;
      while (lo < hi && !front[col(hi)]) --hi;
      if (lo >= hi) break;
      swap(lo, hi);
      ++lo;
      --hi;
    }
    rnnb[i] = lo - rbeg[i];
  }
};

// Each variable's side (1 in front), read once per variable rather than
// once per entry, and kept for nnb_in_step.
const unsigned char *mark_front(dual_work &w) {
  const int N = w.N;
  w.nnbfront.resize(N);
  unsigned char *front = w.nnbfront.data();
  // The basis status and the count held in locals: the byte stores would
  // otherwise reload them at every column.
  const int *cbas = w.p->cbas.data();
  for (int j = 0; j < N; ++j) front[j] = static_cast<unsigned char>(front_of(cbas[j]));
  w.nnb_known = true;
  return front;
}

template <bool kPacked>
void split_rows(dual_work &w, const unsigned char *front) {
  row_splitter<kPacked> r(w);
  for (int i = 0; i < w.m; ++i) r.scan_row(i, front);
  r.done(w);
}

// Every row scanned, in the copy's form.
void scan_rows(dual_work &w, const unsigned char *front) {
  if (w.rcolbits)
    split_rows<true>(w, front);
  else
    split_rows<false>(w, front);
}

// The sides kept with the copy brought up to date with `front`: through the
// columns whose side changed since the last partition, or from all columns
// when there are none yet. True when the sides held and none changed.
bool update_sides(dual_keep *k, const pglp *p, const unsigned char *front, int m, int N, int nz) {
  const int *colbeg = p->colbeg.data(), *colind = p->colind.data();
  const int *krpos = k->rpos.data();
  const size_t words = (static_cast<size_t>(nz) + 63) / 64;
  if (!k->sides_valid || k->side.size() != static_cast<size_t>(N) ||
      k->nfront.size() != static_cast<size_t>(m) || k->sidebits.size() != words) {
    k->sides_valid = false;
    k->touched_valid = false;
    k->side.assign(front, front + N);
    k->sidebits.assign(words, 0);
    k->nfront.assign(m, 0);
    k->touched.assign(m, 1);
    std::uint64_t *bits = k->sidebits.data();
    int *nfront = k->nfront.data();
    for (int j = 0; j < N; ++j)
      if (front[j])
        for (int e = colbeg[j]; e < colbeg[j + 1]; ++e) {
          const int pos = krpos[e];
          bits[pos >> 6] |= 1ull << (pos & 63);
          nfront[colind[e]]++;
        }
    k->sides_valid = true;
    return false;
  }
  unsigned char *side = k->side.data();
  std::uint64_t *bits = k->sidebits.data();
  int *nfront = k->nfront.data();
  unsigned char *touched = k->touched.data();
  bool same = true;
  // Few sides change between partitions: eight of them are compared at a
  // time, and the columns of a group that differs are looked at one by one.
  const auto eight = [](const unsigned char *v) {
    std::uint64_t x;
    std::memcpy(&x, v, sizeof x);
    return x;
  };
  for (int j0 = 0; j0 < N; j0 += 8) {
    if (j0 + 8 <= N && eight(side + j0) == eight(front + j0)) continue;
    for (int j = j0, j1 = std::min(j0 + 8, N); j < j1; ++j) {
      if (side[j] == front[j]) continue;
      same = false;
      side[j] = front[j];
      const int d = front[j] ? 1 : -1;
      for (int e = colbeg[j]; e < colbeg[j + 1]; ++e) {
        const int pos = krpos[e];
        bits[pos >> 6] ^= 1ull << (pos & 63);
        nfront[colind[e]] += d;
        touched[colind[e]] = 1;
      }
    }
  }
  return same;
}

// row_pairs (below) for a row over two or more words of the sides, with f
// and the row's range checked: the walk over its words.
__attribute__((noinline)) int *row_pairs_wide(const std::uint64_t *bits, int b0, int b1, int f,
                                              int *out) {
  const int split = b0 + f;
  int *lo = out;
  if (split > b0) {
    const int w0 = b0 >> 6, ws = (split - 1) >> 6;
    const std::uint64_t m0 = ~0ull << (b0 & 63), ms = ~0ull >> (63 - ((split - 1) & 63));
    for (int wd = w0; wd <= ws; ++wd) {
      std::uint64_t z = ~bits[wd];
      if (wd == w0) z &= m0;
      if (wd == ws) z &= ms;
      for (; z; z &= z - 1) *lo++ = (wd << 6) + std::countr_zero(z);
    }
  }
  // The entries in front behind the split point, ascending, into the slots
  // from the last one down. The bits hold f entries in front of the row
  // exactly when there are as many of them as entries before the split
  // point that belong behind it.
  const int npair = static_cast<int>(lo - out);
  int *hi = lo + npair;
  if (split < b1) {
    const int wt = split >> 6, w1 = (b1 - 1) >> 6;
    const std::uint64_t mt = ~0ull << (split & 63), m1 = ~0ull >> (63 - ((b1 - 1) & 63));
    for (int wd = wt; wd <= w1; ++wd) {
      std::uint64_t x = bits[wd];
      if (wd == wt) x &= mt;
      if (wd == w1) x &= m1;
      for (; x; x &= x - 1) {
        if (hi == lo) return nullptr;
        *--hi = (wd << 6) + std::countr_zero(x);
      }
    }
  }
  return hi == lo ? lo + npair : nullptr;
}

// The positions row i as built trades, from the sides of its entries by
// position (`bits`, set in front) and the count `f` in front: the t-th entry
// before the split point that belongs behind it (ascending) with the t-th
// entry behind it that belongs in front (descending), the pairs the scan
// from both ends trades. The first of each pair are written to `out` in
// order, the second after them, found a word of bits at a time; returns the
// end of what was written, or null when the bits do not hold f entries in
// front of the row.
inline int *row_pairs(const std::uint64_t *bits, int b0, int b1, int f, int *out) {
  if (f < 0 || f > b1 - b0) return nullptr;
  if (b0 == b1) return out;
  const int len = b1 - b0, sh = b0 & 63;
  if (sh + len <= 64) {
    // A row within one word (most rows of a sparse matrix): its sides
    // shifted down to bit 0, the first f of them before the split point.
    const std::uint64_t all = len == 64 ? ~0ull : (1ull << len) - 1;
    const std::uint64_t head = f == 64 ? ~0ull : (1ull << f) - 1;
    const std::uint64_t w = (bits[b0 >> 6] >> sh) & all;
    std::uint64_t z = ~w & head;  // behind, before the split point
    std::uint64_t x = w & ~head;  // in front, behind the split point
    int *lo = out;
    for (; z; z &= z - 1) *lo++ = b0 + std::countr_zero(z);
    const int npair = static_cast<int>(lo - out);
    int *hi = lo + npair;
    for (; x; x &= x - 1) {
      if (hi == lo) return nullptr;
      *--hi = b0 + std::countr_zero(x);
    }
    return hi == lo ? lo + npair : nullptr;
  }
  return row_pairs_wide(bits, b0, b1, f, out);
}

// Every row split from the kept sides: the pairs of all rows first, then the
// trades in one pass (not listed: the partition is kept, and the run's
// moves are listed from it on). The pairs of the last partition are traded
// again when the sides have not changed since (`same`): they are what the
// bits give. Otherwise a row none of whose sides changed since those pairs
// were made (not `touched`) takes its block of them as it was, and only the
// others are found from the bits again. False, with nothing moved, when the
// sides do not agree with a row's count.
template <bool kPacked>
bool split_rows_by_bits(dual_work &w, dual_keep *k, bool same) {
  const int m = w.m;
  const std::uint64_t *bits = k->sidebits.data();
  const int *nfront = k->nfront.data(), *rbeg = w.rbeg.data();
  int *first = nullptr, *out = nullptr;
  const bool last_held = k->pairs_len >= 0 && w.pairs_gen == k->pairs_gen &&
                         w.pairbuf.size() >= static_cast<size_t>(k->pairs_len);
  if (same && last_held) {
    first = w.pairbuf.data();
    out = first + k->pairs_len;
  } else {
    unsigned char *touched =
        k->touched.size() == static_cast<size_t>(m) ? k->touched.data() : nullptr;
    const bool reuse = last_held && k->touched_valid && touched;
    k->pairs_len = -1;
    k->touched_valid = false;
    // A position is traded at most once: the pairs hold at most nz
    // positions, and each row's block starts with its count of pairs.
    std::vector<int> &made = reuse ? w.pairspare : w.pairbuf;
    made.resize(w.rent.size() + static_cast<size_t>(m));
    first = made.data();
    out = first;
    const int *last = w.pairbuf.data();  // the last pairs' blocks (reuse)
    for (int i = 0; i < m; ++i) {
      if (reuse) {
        const int len = 1 + 2 * last[0];
        if (!touched[i]) {
          out = std::copy_n(last, len, out);
          last += len;
          continue;
        }
        last += len;
      }
      int *end = row_pairs(bits, rbeg[i], rbeg[i + 1], nfront[i], out + 1);
      if (!end) return false;
      *out = static_cast<int>(end - out - 1) / 2;
      out = end;
      if (touched) touched[i] = 0;
    }
    if (reuse) w.pairbuf.swap(w.pairspare);
    k->pairs_len = static_cast<int>(out - first);
    k->touched_valid = touched != nullptr;
    w.pairs_gen = ++k->pairs_gen;
  }
  int *rent = w.rent.data(), *rpos = w.rpos.data();
  std::uint32_t *rpk = w.rpk.data();
  dual_row_entry *rdat = w.rdat.data();
  for (const int *q = first; q < out;) {
    const int npair = *q++;
    const int *los = q, *his = q + npair;
    for (int t = 0; t < npair; ++t) trade_entries<kPacked>(rpk, rdat, rent, rpos, los[t], his[t]);
    q += 2 * npair;
  }
  int *rnnb = w.rnnb.data();
  for (int i = 0; i < m; ++i) rnnb[i] = nfront[i];
  return true;
}

// The partition of the kept copy as dual_build_rows has just taken it, entry
// for entry the one the scan from both ends gives, without a read of the
// entries: their sides are kept with the copy from one partition to the
// next, and only the columns whose side changed are visited. Sides found
// out of step with the row counts (never made so) are dropped and the copy,
// left as taken, is scanned.
void split_kept_copy(dual_work &w, dual_keep *k, const unsigned char *front, bool same) {
  const bool ok =
      w.rcolbits ? split_rows_by_bits<true>(w, k, same) : split_rows_by_bits<false>(w, k, same);
  if (ok) {
    keep_split(k, w);
    return;
  }
  k->sides_valid = false;
  k->split_valid = false;
  k->pairs_len = -1;
  scan_rows(w, front);
}

}  // namespace

void reset_nnb(dual_work &w) { scan_rows(w, mark_front(w)); }

bool nnb_in_step(const dual_work &w) {
  if (!w.nnb_known || static_cast<int>(w.nnbfront.size()) != w.N) return false;
  // One pass without an exit, which the compiler can widen: a partition
  // found out of step is rebuilt at a cost far above the pass.
  const unsigned char *__restrict front = w.nnbfront.data();
  const int *__restrict cbas = w.p->cbas.data();
  unsigned diff = 0;
  for (int j = 0; j < w.N; ++j) diff |= front[j] ^ front_of(cbas[j]);
  return diff == 0;
}

namespace {

// The entry moves of row_update in one form of the copy. The arrays, the
// column entries and the list of moves are held in locals: the stores of a
// trade could otherwise alias the column starts, the list's count and the
// form, which every entry would then load again.
template <bool kPacked>
int move_entries(dual_work &w, int enter, int leave) {
  const pglp *p = w.p;
  const int *const colbeg = p->colbeg.data(), *const colind = p->colind.data();
  const int *const rbeg = w.rbeg.data();
  int *const rnnb = w.rnnb.data(), *const rent = w.rent.data(), *const rpos = w.rpos.data();
  std::uint32_t *const rpk = w.rpk.data();
  dual_row_entry *const rdat = w.rdat.data();
  int *moved = w.moves_listed ? w.moved.data() : nullptr;
  const int room = static_cast<int>(w.moved.size());
  int nmoved = w.nmoved;
  auto swap = [&](int a, int b) {
    if (a == b) return;
    trade_entries<kPacked>(rpk, rdat, rent, rpos, a, b);
    // Past its room the run's list of moves is given up.
    if (moved && !list_pair(moved, room, nmoved, a, b)) moved = nullptr;
  };
  auto done = [&](int rc) {
    w.nmoved = nmoved;
    w.moves_listed = moved != nullptr;
    return rc;
  };
  // The entering variable's entries move behind the split point (a fixed
  // variable was never in front).
  if (p->cbasin != -4)
    for (int k = colbeg[enter], e = colbeg[enter + 1]; k < e; ++k) {
      const int i = colind[k];
      const int pos = rpos[k];
      const int last = rbeg[i] + rnnb[i] - 1;
      if (pos > last || pos < rbeg[i]) return done(1);
      swap(pos, last);
      rnnb[i] -= 1;
    }
  // The leaving variable's entries move in front of it, unless it leaves as
  // a fixed variable.
  if (leave >= 0 && p->cbas[leave] != -4)
    for (int k = colbeg[leave], e = colbeg[leave + 1]; k < e; ++k) {
      const int i = colind[k];
      const int pos = rpos[k];
      const int first = rbeg[i] + rnnb[i];
      if (pos < first || pos >= rbeg[i + 1]) return done(1);
      swap(pos, first);
      rnnb[i] += 1;
    }
  return done(0);
}

}  // namespace

int row_update(dual_work &w, int enter, int leave) {
  const pglp *p = w.p;
  // The sides recorded for the two variables follow their entries below; a
  // copy found out of step is no longer known to be in step.
  const bool known = w.nnb_known;
  w.nnb_known = false;
  const int rc =
      w.rcolbits ? move_entries<true>(w, enter, leave) : move_entries<false>(w, enter, leave);
  if (rc) return rc;
  if (known && static_cast<int>(w.nnbfront.size()) == w.N) {
    if (enter >= 0 && enter < w.N) w.nnbfront[enter] = 0;
    if (leave >= 0 && leave < w.N) w.nnbfront[leave] = p->cbas[leave] != -4 ? 1 : 0;
    w.nnb_known = true;
  }
  return 0;
}

int check_row(const dual_work &w) {
  const pglp *p = w.p;
  int bad = 0;
  for (int i = 0; i < w.m && !bad; ++i)
    for (int pos = w.rbeg[i]; pos < w.rbeg[i + 1]; ++pos) {
      int k = w.rent[pos];
      bool nb = pos < w.rbeg[i] + w.rnnb[i];
      if (w.rpos[k] != pos || p->colind[k] != i || in_front(p, dual_row_col(w, pos)) != nb) {
        bad = 1;
        break;
      }
    }
  if (bad && p->mdl)
    ZQlogmod(p->mdl, 1, "\nInternal error: row-wise copy out of step with the basis");
  return bad;
}
