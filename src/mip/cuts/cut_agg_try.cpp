// The row families tried on an aggregated row: the row slicing of the row
// as it stands (with the slacks of the path's inequality rows appended when
// slack tracking is on, which makes the row an equation that is also read
// the other way round), then the bound-substituted forms of the row in the
// first and the second pass, each sliced in turn; with the flow cover bit
// the lifted flow cover of the row (both ways for an equation). Every
// candidate competes for the pass's best-candidate record; nothing is
// filed here.
//
// Several searches offer the same row at the same point (a start row tried
// again with other switches, a repeat pass over the same rows, a path that
// ends where an earlier one did): with the memo on, a row tried before
// from an empty candidate record gets that trial's record back. The
// dispatcher keeps one memo over its calls, which the drivers of a call and
// the calls that come back to the same point (the loop's calls without a
// re-solve in between) share.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "foundation/bit_select.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_agg.h"

namespace {

constexpr size_t kMemoTerms = size_t(1) << 20;  // terms the memo may hold

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ULL; }
uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// The key of E's compacted row (E.ridx / E.rval, k terms): the switches, the
// cut level, the term counts, the violation, the right-hand side, the terms.
struct memo_key {
  int sw, level, k, structural;
  double viol, rhs;
  const int *ind;
  const double *val;
};

constexpr uint64_t kHashSeed = 0xcbf29ce484222325ULL;

// One multiplication a term: equal keys are told apart by key_equal.
uint64_t mix_term(uint64_t h, int j, double c) {
  return mix(h, bits(c) + static_cast<uint32_t>(j));
}

// The hash of key q whose terms hash to `terms` (hash_terms over the
// columns, then mix_term over the slacks).
uint64_t key_hash(const memo_key &q, uint64_t terms) {
  uint64_t h = kHashSeed;
  h = mix(h, static_cast<uint32_t>(q.sw)), h = mix(h, static_cast<uint32_t>(q.level));
  h = mix(h, static_cast<uint32_t>(q.k)), h = mix(h, static_cast<uint32_t>(q.structural));
  h = mix(h, bits(q.viol)), h = mix(h, bits(q.rhs));
  return mix(h, terms);
}

// The hash of k terms: four interleaved chains of mix_term over every
// fourth term (the rest on the first), folded at the end. The chains do not
// wait on each other, where one chain would wait a multiplication a term.
uint64_t hash_terms(const int *ind, const double *val, int k) {
  uint64_t h0 = kHashSeed, h1 = kHashSeed ^ 1, h2 = kHashSeed ^ 2, h3 = kHashSeed ^ 3;
  int t = 0;
  for (; t + 4 <= k; t += 4) {
    h0 = mix_term(h0, ind[t], val[t]), h1 = mix_term(h1, ind[t + 1], val[t + 1]);
    h2 = mix_term(h2, ind[t + 2], val[t + 2]), h3 = mix_term(h3, ind[t + 3], val[t + 3]);
  }
  for (; t < k; ++t) h0 = mix_term(h0, ind[t], val[t]);
  return mix(mix(mix(h0, h1), h2), h3);
}

// Zeroes the tiny coefficients of E's row in place and compacts the others
// into E.ridx / E.rval; returns their count. Read through locals: the
// stores of the copy would otherwise have the row's count and array
// pointers read again for every term.
int compact_row(agg_env &E, double tol) {
  const int nnz = E.nnz;
  const int *idx = E.idx.data();
  double *coef = E.coef.data(), *rval = E.rval.data();
  int *ridx = E.ridx.data();
  // Which terms are zero or tiny follows no pattern (the pivots the steps
  // eliminated, the terms that cancelled): every term is written at k and
  // the count moves on past the kept ones only.
  int k = 0;
  for (int p = 0; p < nnz; ++p) {
    const double c = coef[p];
    const bool tiny = std::fabs(c) <= tol;
    coef[p] = bit_select::keep_if(!tiny, c);
    ridx[k] = idx[p], rval[k] = c;
    k += !tiny & (c != 0);
  }
  return k;
}

bool key_equal(const agg_memo &M, const agg_memo::entry &e, const memo_key &q) {
  const int *ki = M.ints.data() + e.key_at;
  const double *kd = M.dbls.data() + e.key_at;
  if (e.nkey != q.k + 4 || ki[0] != q.sw || ki[1] != q.level || ki[2] != q.k ||
      ki[3] != q.structural || bits(kd[0]) != bits(q.viol) || bits(kd[1]) != bits(q.rhs))
    return false;
  return std::memcmp(ki + 4, q.ind, sizeof(int) * q.k) == 0 &&
         std::memcmp(kd + 4, q.val, sizeof(double) * q.k) == 0;
}

// The entry of key q (hash h), or -1; *at gets the slot where it would go.
int memo_find(const agg_memo &M, uint64_t h, const memo_key &q, size_t *at) {
  const size_t mask = M.table.size() - 1;
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const agg_memo::slot &sl = M.table[s];
    if (sl.gen != M.gen) {
      *at = s;
      return -1;
    }
    const agg_memo::entry &e = M.entries[sl.at];
    if (e.hash == h && key_equal(M, e, q)) return sl.at;
  }
}

void memo_grow(agg_memo &M) {
  const size_t size = std::max(agg_memo::kFirstSlots, 2 * M.table.size());
  M.table.assign(size, agg_memo::slot{0, -1});
  if (M.gen == 0) M.gen = 1;
  const size_t mask = size - 1;
  for (int i = 0; i < static_cast<int>(M.entries.size()); ++i) {
    size_t s = M.entries[i].hash & mask;
    while (M.table[s].gen == M.gen) s = (s + 1) & mask;
    M.table[s] = {M.gen, i};
  }
}

// Notes of the parts of a trial (see agg_memo::entry::parts).
constexpr unsigned char kNotedSlice = 1, kNotedFlow = 2, kNotedCover = 4, kNoted = 8;

// Room for `more` terms in the memo's term arrays past those in use: the
// arrays grow by doubling (their room is not zeroed) and keep their size
// over clear().
void memo_room(agg_memo &M, size_t more) {
  const size_t need = M.used + more;
  if (need <= M.ints.size()) return;
  const size_t size = std::max({need, 2 * M.ints.size(), size_t(1024)});
  M.ints.resize(size), M.dbls.resize(size);
}

// Keeps the record b (and the result) of key q (hash h) in the free slot
// `at` that memo_find gave for it; T, when given, holds the trial's notes
// of its parts.
void memo_put(agg_memo &M, uint64_t h, const memo_key &q, size_t at, const best_cut *b, int result,
              const agg_tried *T) {
  const size_t noffers =
      T ? T->slice_offers.size() + T->flow_offers.size() + T->cover_offers.size() : 0;
  const size_t nterms = 4 + static_cast<size_t>(q.k) + static_cast<size_t>(b->nnz);
  bool moved = false;  // the table changed since `at` was found
  if (M.used + nterms > kMemoTerms + 4 || M.offers.size() + noffers > kMemoTerms)
    M.clear(), moved = true;
  if (2 * (M.entries.size() + 1) > M.table.size()) memo_grow(M), moved = true;
  // Nothing puts into the memo while the families run: the key is new.
  if (moved) {
    if (memo_find(M, h, q, &at) >= 0) return;
  } else {
    assert(memo_find(M, h, q, &at) < 0);
  }
  memo_room(M, nterms);
  agg_memo::entry &e = M.entries.emplace_back();
  e.hash = h, e.key_at = static_cast<int>(M.used), e.nkey = q.k + 4;
  int *ki = M.ints.data() + M.used;
  double *kd = M.dbls.data() + M.used;
  ki[0] = q.sw, ki[1] = q.level, ki[2] = q.k, ki[3] = q.structural;
  kd[0] = q.viol, kd[1] = q.rhs, kd[2] = kd[3] = 0;
  std::memcpy(ki + 4, q.ind, sizeof(int) * q.k);
  std::memcpy(kd + 4, q.val, sizeof(double) * q.k);
  e.cut_at = static_cast<int>(M.used) + 4 + q.k;
  if (b->nnz > 0) {
    std::memcpy(ki + 4 + q.k, b->ind, sizeof(int) * b->nnz);
    std::memcpy(kd + 4 + q.k, b->val, sizeof(double) * b->nnz);
  }
  M.used += nterms;
  e.nterms = b->nterms, e.nint = b->nint, e.nunit = b->nunit, e.nint_active = b->nint_active;
  e.nnz = b->nnz, e.sense = b->sense, e.result = result, e.rhs = b->rhs, e.score = b->score;
  std::memcpy(e.tag, b->tag, sizeof e.tag);
  e.offer_at = static_cast<int>(M.offers.size()), e.nslice = e.nflow = e.ncover = 0, e.parts = 0;
  if (T) {
    e.parts = static_cast<unsigned char>(kNoted | (T->slice ? kNotedSlice : 0) |
                                         (T->flow ? kNotedFlow : 0) | (T->cover ? kNotedCover : 0));
    e.nslice = static_cast<int>(T->slice_offers.size());
    e.nflow = static_cast<int>(T->flow_offers.size());
    e.ncover = static_cast<int>(T->cover_offers.size());
    if (noffers) {
      M.offers.insert(M.offers.end(), T->slice_offers.begin(), T->slice_offers.end());
      M.offers.insert(M.offers.end(), T->flow_offers.begin(), T->flow_offers.end());
      M.offers.insert(M.offers.end(), T->cover_offers.begin(), T->cover_offers.end());
    }
  }
  M.table[at] = {M.gen, static_cast<int>(M.entries.size()) - 1};
}

// The notes of entry e as the trial of E's compacted row (k terms, no
// slacks) would leave them in E.tried: the row as it came in is the key.
void notes_restore(const agg_memo &M, const agg_memo::entry &e, agg_env &E, int k) {
  agg_tried &T = E.tried;
  T.k = k, T.rhs = E.rhs, T.x = E.x, T.viol = E.viol, T.cut_level = E.cut_level;
  T.counter = *E.counter, T.moves = E.ctx->bound_moves;
  T.ind.assign(E.ridx.begin(), E.ridx.begin() + k);
  T.val.assign(E.rval.begin(), E.rval.begin() + k);
  T.slice = e.parts & kNotedSlice, T.flow = e.parts & kNotedFlow, T.cover = e.parts & kNotedCover;
  const best_offer *o = M.offers.data() + e.offer_at;
  T.slice_offers.assign(o, o + e.nslice), o += e.nslice;
  T.flow_offers.assign(o, o + e.nflow), o += e.nflow;
  T.cover_offers.assign(o, o + e.ncover);
  T.valid = true;
}

void memo_restore(const agg_memo &M, const agg_memo::entry &e, best_cut *b) {
  b->nterms = e.nterms, b->nint = e.nint, b->nunit = e.nunit, b->nint_active = e.nint_active;
  b->nnz = e.nnz, b->sense = e.sense, b->rhs = e.rhs, b->score = e.score;
  std::memcpy(b->tag, e.tag, sizeof e.tag);
  if (e.nnz > 0) {
    std::memcpy(b->ind, M.ints.data() + e.cut_at, sizeof(int) * e.nnz);
    std::memcpy(b->val, M.dbls.data() + e.cut_at, sizeof(double) * e.nnz);
  }
}

int families(agg_env &E, int generators, int covers, int k, int structural, int settled,
             bool barren);
int quiet_families(agg_env &E, int generators, int covers, int k, int structural);

// What the families read of the point, the bounds, the links and the
// marks, piece by piece: f(array, count) for each (a null array counts as
// empty).
template <class F>
void input_pieces(const agg_env &E, F &&f) {
  const lpdata *lp = E.ctx->view.lp;
  const cutgenar *cg = E.cg;
  const size_t n = lp->n, m = lp->m;
  f(E.x, n), f(E.slack, m);
  f(cg->col_lb, n), f(cg->col_ub, n), f(cg->row_rhs, m);
  f(cg->ivlb_coef, n), f(cg->ivub_coef, n);
  f(cg->ivlb_link, n + m), f(cg->ivub_link, n + m);
  f(cg->col_flags, n);
  f(E.ctx->col_pass == cg->col_flags ? nullptr : E.ctx->col_pass, n);
}

// Whether the bytes of the pieces are those kept in `in` (each piece as its
// count, then its entries).
bool same_inputs(const std::vector<unsigned char> &in, const agg_env &E) {
  size_t at = 0;
  bool same = true;
  input_pieces(E, [&](const auto *from, size_t count) {
    if (!same) return;
    if (!from) count = 0;
    const size_t bytes = sizeof(*from) * count;
    same = at + sizeof count + bytes <= in.size() &&
           std::memcmp(in.data() + at, &count, sizeof count) == 0 &&
           (bytes == 0 || std::memcmp(in.data() + at + sizeof count, from, bytes) == 0);
    at += sizeof count + bytes;
  });
  return same && at == in.size();
}

// The bytes of the pieces, kept in `in`.
void keep_inputs(std::vector<unsigned char> &in, const agg_env &E) {
  in.clear();
  input_pieces(E, [&](const auto *from, size_t count) {
    if (!from) count = 0;
    const auto *c = reinterpret_cast<const unsigned char *>(&count);
    in.insert(in.end(), c, c + sizeof count);
    const auto *p = reinterpret_cast<const unsigned char *>(from);
    if (count) in.insert(in.end(), p, p + sizeof(*from) * count);
  });
}

// Empties a memo kept over the dispatcher's calls when what the families
// read of the point, the bounds, the links or the marks differs from what
// its entries were made at. The rows' slack bounds, which a basis round
// between two calls may shrink in place, are read by the families only for
// the slack terms of their row: a changed one empties the memo when the
// row of an entry holds that slack.
void check_inputs(agg_memo &M, const agg_env &E) {
  const lpdata *lp = E.ctx->view.lp;
  const size_t n = lp->n, m = lp->m;
  const bool same = same_inputs(M.inputs, E);
  const double *su = E.ctx->view.row_slack_ub;
  const size_t nsu = su ? m : 0;
  const bool su_sized = M.slack_ub.size() == nsu;
  const bool su_same =
      su_sized && (nsu == 0 || std::memcmp(M.slack_ub.data(), su, sizeof(double) * m) == 0);
  if (same && su_same) return;
  bool keep = same;
  for (size_t e = 0; keep && e < M.entries.size(); ++e) {
    const int *key = M.ints.data() + M.entries[e].key_at;
    for (int t = 4; t < M.entries[e].nkey && keep; ++t) {
      const size_t j = static_cast<size_t>(key[t]);
      keep = j < n || j >= n + m ||
             (su_sized && nsu != 0 && bits(su[j - n]) == bits(M.slack_ub[j - n]));
    }
  }
  if (!keep) M.clear(), M.counter = -1;
  if (!same) keep_inputs(M.inputs, E);
  M.slack_ub.assign(su, su + nsu);
}

// The derived-bound lists the families may add to: the record's and the
// round's (when it is another one).
void bound_lists(const agg_env &E, const bound_list *out[2]) {
  out[0] = &E.best->bounds;
  out[1] = E.cg->bounds == out[0] ? nullptr : E.cg->bounds;
}

// Whether the lists are as M last saw them (`exact`), or only grew and
// tightened since (not `exact`).
bool lists_match(const agg_memo &M, const agg_env &E, bool exact) {
  const bound_list *L[2];
  bound_lists(E, L);
  for (int i = 0; i < 2; ++i) {
    const size_t had = M.list_keys[i].size();
    const size_t now = L[i] ? static_cast<size_t>(L[i]->bound_count) : 0;
    if (exact ? now != had : now < had) return false;
    for (size_t t = 0; t < had; ++t) {
      const int key = M.list_keys[i][t];
      const double v = L[i]->value[t], w = M.list_vals[i][t];
      if (L[i]->key[t] != key) return false;
      if (exact ? std::memcmp(&v, &w, sizeof v) != 0 : !(key >= 0 ? v <= w : v >= w)) return false;
    }
  }
  return true;
}

// Whether the lists are empty and M saw them empty last: the usual case,
// in which they are as M last saw them, answered without the walk.
bool lists_empty(const agg_memo &M, const agg_env &E) {
  const bound_list *round = E.cg->bounds;
  return E.best->bounds.bound_count == 0 && (!round || round->bound_count == 0) &&
         M.list_keys[0].empty() && M.list_keys[1].empty();
}

void save_lists(agg_memo &M, const agg_env &E) {
  const bound_list *L[2];
  bound_lists(E, L);
  for (int i = 0; i < 2; ++i) {
    const int now = L[i] ? L[i]->bound_count : 0;
    M.list_keys[i].assign(L[i] ? L[i]->key : nullptr, L[i] ? L[i]->key + now : nullptr);
    M.list_vals[i].assign(L[i] ? L[i]->value : nullptr, L[i] ? L[i]->value + now : nullptr);
  }
}

}  // namespace

int try_find_agg_cut(agg_env &E, int generators, int add_slacks, int covers) {
  const search_view &sv = E.ctx->view;
  const int n = sv.lp->n;
  // Tiny coefficients become zero in the row; the others are compacted.
  const int structural = compact_row(E, sv.zero_tol);
  int k = structural;
  if (add_slacks)
    for (int r : E.path)
      if (sv.lp->rowtype[r] != LPD_ROW_EQ && !(sv.lp->rowflags[r] & ROWF_EQLIKE) &&
          std::fabs(E.mult[r]) > sv.zero_tol)
        E.ridx[k] = n + r, E.rval[k++] = E.mult[r];
  const int cap = static_cast<int>(E.sdbl.size()) / 4;
  E.tried.valid = false;
  if (k == 0 || 2 * k >= cap) return 0;
  // A row that is settled at the point, and that the slicing gives up for
  // its terms alone when the generators run, gets nothing from the
  // families: the record stays as it is, and the result and the notes are
  // made without them (and without the memo's lookup, which would cost
  // more than the answer).
  int settled = -1;
  const bool quiet_asked = !generators || agg_slice_barren(E, k, E.ridx.data());
  if (quiet_asked) settled = agg_row_settled(E, k, E.ridx.data()) ? 1 : 0;
  // With the generators on, the walk above gave the row up for its terms:
  // the families' slicing would find the same and give nothing.
  const bool barren = generators && quiet_asked;
  best_cut *b = E.best;
  if (!E.memo.on || b->sense != 0 || b->nnz != 0 || b->score != 0)
    return settled == 1 ? quiet_families(E, generators, covers, k, structural)
                        : families(E, generators, covers, k, structural, settled, barren);
  agg_memo &M = E.shared_memo ? *E.shared_memo : E.memo;
  if (E.shared_memo && !E.inputs_checked) check_inputs(M, E), E.inputs_checked = true;
  const int moves = E.ctx->bound_moves;
  // Cuts this env's driver filed since its last trial leave the entries as
  // they are (see agg_memo); those of another driver or call empty them.
  const bool same_call = M.user == &E && E.memo_read;
  M.user = &E, E.memo_read = true;
  if ((*E.counter != M.counter && !same_call) || moves != M.moves || M.x != E.x ||
      M.counter_at != E.counter || M.cg != E.cg) {
    M.clear(), M.moves = moves;
    M.x = E.x, M.counter_at = E.counter, M.cg = E.cg;
  }
  M.counter = *E.counter;
  // Lists that only grew and tightened since keep the entries (see
  // agg_memo::list_keys); lists as they were need no new copy.
  if (!lists_empty(M, E) && !lists_match(M, E, true)) {
    if (!lists_match(M, E, false)) M.clear();
    save_lists(M, E);
  }
  if (settled == 1) return quiet_families(E, generators, covers, k, structural);
  if (M.table.empty()) memo_grow(M);
  // The key's terms: the columns, then the slacks (see key_hash).
  uint64_t terms = hash_terms(E.ridx.data(), E.rval.data(), structural);
  for (int t = structural; t < k; ++t) terms = mix_term(terms, E.ridx[t], E.rval[t]);
  const memo_key q{4 * generators + 2 * add_slacks + covers, E.cut_level, k, structural,
                   E.viol, E.rhs, E.ridx.data(), E.rval.data()};
  const uint64_t h = key_hash(q, terms);
  size_t at = 0;
  const int hit = memo_find(M, h, q, &at);
  // A row the families note for the final slack step (see families) gets
  // the notes of the trial that made the entry: the same row at the same
  // point offers the same candidates from an empty record.
  const bool noted = generators && covers && k == structural;
  if (hit >= 0) {
    const agg_memo::entry &e = M.entries[hit];
    memo_restore(M, e, b);
    if (noted && (e.parts & kNoted)) notes_restore(M, e, E, k);
    return e.result;
  }
  // The families may shift the row in place: the key is kept from here. A
  // row the families note is kept there, in E.tried, as it came in.
  if (!noted) {
    M.key_ind.assign(E.ridx.begin(), E.ridx.begin() + k);
    M.key_val.assign(E.rval.begin(), E.rval.begin() + k);
  }
  const int result = families(E, generators, covers, k, structural, settled, barren);
  if (*E.counter == M.counter && E.ctx->bound_moves == M.moves &&
      (lists_empty(M, E) || lists_match(M, E, true))) {
    const memo_key kept{q.sw,
                        q.level,
                        k,
                        structural,
                        q.viol,
                        q.rhs,
                        noted ? E.tried.ind.data() : M.key_ind.data(),
                        noted ? E.tried.val.data() : M.key_val.data()};
    memo_put(M, h, kept, at, b, result, noted && E.tried.valid ? &E.tried : nullptr);
  }
  return result;
}

namespace {

// Whether the flow covers are tried on a row of k terms.
bool flow_on(const agg_env &E, int k) {
  return (E.cut_level & CUT_LEVEL_FLOW_COVER) && k <= E.flow.cap;
}

// The notes of a trial with every part on E's compacted row (k terms, no
// slacks), before the parts offer anything.
void start_notes(agg_env &E, int k) {
  agg_tried &T = E.tried;
  T.k = k, T.rhs = E.rhs, T.x = E.x, T.viol = E.viol, T.cut_level = E.cut_level;
  T.counter = *E.counter, T.moves = E.ctx->bound_moves;
  T.ind.assign(E.ridx.begin(), E.ridx.begin() + k);
  T.val.assign(E.rval.begin(), E.rval.begin() + k);
  T.slice = T.flow = T.cover = false;
  T.slice_offers.clear(), T.flow_offers.clear(), T.cover_offers.clear();
  T.valid = true;
}

// What families leaves on E's compacted row (k terms, the first
// `structural` of them columns) when the point is settled on it and, with
// the generators, the slicing gives the row up for its terms alone: the
// slicing offers nothing in either orientation, the flow covers and the
// bound-substituted forms do not run, the record stays as it is.
int quiet_families(agg_env &E, int generators, int covers, int k, int structural) {
  const int cap = static_cast<int>(E.sdbl.size()) / 4;
  if (generators) {
    if (covers && k == structural) {
      start_notes(E, k);
      E.tried.slice = true, E.tried.flow = flow_on(E, k);
    }
    E.best->offers = nullptr;  // as the parts' noting leaves it
  }
  return 4 * k > cap || !covers ? 0 : 1;
}

// The families on E's compacted row (E.ridx / E.rval: k terms, the first
// `structural` of them columns, then the slacks). `settled` is the
// settledness of the point on the row when known (1 or 0), else -1;
// `barren` tells that the slicing is known to give the row up for its
// terms alone (agg_slice_barren), in either orientation.
int families(agg_env &E, int generators, int covers, int k, int structural, int settled,
             bool barren) {
  const search_view &sv = E.ctx->view;
  const bool slacks = k > structural;
  const int cap = static_cast<int>(E.sdbl.size()) / 4;
  const bool flow = flow_on(E, k);
  const double eps = sv.cut_tol;
  // Whether the point is settled on the row depends on its columns alone,
  // not on the orientation or the coefficients, and the slicing leaves the
  // point and the bounds as they were: one test serves the flow covers of
  // both orientations and the bound-substituted forms below.
  auto is_settled = [&] {
    if (settled < 0) settled = agg_row_settled(E, k, E.ridx.data()) ? 1 : 0;
    return settled == 1;
  };
  int cut_nnz = 0;
  // A row without slacks, tried with every part: note what the parts that
  // the final add_slack_cut repeats offer (the slicing, the flow cover and
  // the first bound-substituted form).
  agg_tried &T = E.tried;
  const bool note = generators && covers && !slacks;
  if (note) start_notes(E, k);
  struct noting {
    best_cut *b;
    noting(best_cut *best, std::vector<best_offer> *to, bool on) : b(best) {
      if (on) b->offers = to;
    }
    ~noting() { b->offers = nullptr; }
  };
  if (generators) {
    {
      noting on(E.best, &T.slice_offers, note);
      // The slicing gives up a row for its terms before it reads anything
      // else: such a row offers nothing here (nor read the other way).
      if (!barren)
        agg_slice(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, slacks ? 1 : 0, -1, &settled,
                  &barren);
      T.slice = note;
    }
    // A settled point lies in the row's flow set: no flow cover cuts it
    // (the flow cover itself reports nothing there).
    if (flow && covers && !is_settled()) {
      noting on(E.best, &T.flow_offers, note);
      lgflow(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, eps, E.viol, E.best, 0, -1, &cut_nnz,
             true);
    }
    T.flow = note && flow;
    // The flow cover reads the row without changing it: a row the slicing
    // gave up for its terms alone gives nothing in this orientation either.
    if (slacks && !barren)
      agg_slice(E, -1, k, E.ridx.data(), E.rval.data(), E.rhs, 1, -1, &settled);
    if (slacks && flow && !is_settled())
      lgflow(E, -1, k, E.ridx.data(), E.rval.data(), E.rhs, eps, E.viol, E.best, 0, -1, &cut_nnz,
             true);
  }
  if (4 * k > cap || !covers) return 0;
  // The bound-substituted forms of a row settled at the point are settled
  // too (their new terms are the row's literals): nothing to slice.
  if (is_settled()) return 1;
  // The second pass rewrites the same row again; when the first pass shows
  // it would end unusable or with nothing new, it is not run.
  // A bound-substituted form that the point violates beyond the noise is
  // not sliced here; the final slack step slices every form, so such a
  // form's (missing) offers are not noted for it.
  int second = 1;
  bool violated = false;
  {
    noting on(E.best, &T.cover_offers, note);
    agg_cover_with_bounds(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, 0, 0, &second, &violated);
    T.cover = note && !violated;
  }
  if (second)
    agg_cover_with_bounds(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, 1, 0, nullptr, &violated);
  return 1;
}

}  // namespace
