// Recompute values kept with the record (dual_known): the reduced costs and
// the basic values a recompute made right after a factorisation, taken
// again by a later recompute on a factorisation of the same heading when
// their inputs match bit for bit. A tree search re-solves a node from the
// basis it was solved from, and puts a node's basis back before each of its
// strong-branching trials: every such run would otherwise start with the
// same backward solve and pass over the columns as the run before it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/bit_select.h"
#include "simplex/dual.h"

namespace {

bool same_bits(const double *a, const double *b, int n) {
  return n <= 0 || std::memcmp(a, b, sizeof(double) * static_cast<size_t>(n)) == 0;
}

// No cost shift in force, as a run starts: every shift is +0.0 bit for bit
// (the cost plus a shift then reads as the cost plus +0.0 in every sum).
// Every shift made sets pertflag, and only the removal of all of them
// (which leaves +0.0 everywhere) clears it: without the flag the pass over
// the shifts is not needed.
bool no_shifts(const dual_work &w) {
  if (!w.pertflag) return true;
  std::uint64_t any = 0;
  const double *c = w.cshift.data();
  for (int j = 0; j < w.N; ++j) any |= std::bit_cast<std::uint64_t>(c[j]);
  return any == 0;
}

// The factorisation the run holds: just made (or found current) by
// dual_refactor for the heading as it stands.
bool key_matches(const dual_known &e, const pglp *p, int m) {
  return e.valid && e.thr == p->fresh_thr && e.cand == p->fresh_cand &&
         static_cast<int>(e.head.size()) == m &&
         std::equal(e.head.begin(), e.head.end(), p->head.begin());
}

bool keyable(const pglp *p, int m) {
  return m > 0 && p->dualkeep && p->lucore == LU_CORE_SLU && p->nupd == 0 && p->fiter == 0 &&
         static_cast<int>(p->fresh_head.size()) == m &&
         std::equal(p->fresh_head.begin(), p->fresh_head.end(), p->head.begin());
}

// The entries are tried first: a heading that differs from an entry's
// mostly differs early, where the test of the factorisation reads the
// whole heading, and most recomputes have no entry to find.
dual_known *find(pglp *p, int m) {
  if (m <= 0 || !p->dualkeep) return nullptr;
  dual_keep *k = p->dualkeep;
  for (dual_known &e : k->known)
    if (key_matches(e, p, m)) {
      if (!keyable(p, m)) return nullptr;
      e.use = ++k->known_clock;
      return &e;
    }
  return nullptr;
}

// The entry of the present factorisation, made from the one used longest
// ago when there is none yet.
dual_known *slot(pglp *p, int m) {
  if (dual_known *e = find(p, m)) return e;
  if (!keyable(p, m)) return nullptr;
  dual_keep *k = p->dualkeep;
  dual_known *e = &k->known[0];
  for (dual_known &c : k->known)
    if (!c.valid || c.use < e->use) e = &c;
  e->valid = false;
  e->rc = e->xb = e->obj = false;
  e->tame = -1;
  e->head.assign(p->head.begin(), p->head.begin() + m);
  e->thr = p->fresh_thr;
  e->cand = p->fresh_cand;
  e->use = ++k->known_clock;
  e->valid = true;
  return e;
}

// The value of each variable as compute_rhs reads it (dual_nbval: a basic
// or free variable reads 0), with the arrays in locals.
struct value_reader {
  const int *cbas;
  const double *lb, *ub;
  explicit value_reader(const dual_work &w)
      : cbas(w.p->cbas.data()), lb(w.lbw.data()), ub(w.ubw.data()) {}
  // Without a branch (both bounds are read, one kept by a mask; 0.0 is all
  // zero bits), so that the passes over all variables can be widened.
  std::uint64_t bits(int j) const {
    const int s = cbas[j];
    const std::uint64_t at_lo = -static_cast<std::uint64_t>((s == -1) | (s == -4));
    const std::uint64_t at_up = -static_cast<std::uint64_t>(s == -2);
    return (std::bit_cast<std::uint64_t>(lb[j]) & at_lo) |
           (std::bit_cast<std::uint64_t>(ub[j]) & at_up);
  }
  // Whether every variable reads as the bits in xn.
  bool all_match(const std::uint64_t *xn, int N) const {
    std::uint64_t diff = 0;
    for (int j = 0; j < N; ++j) diff |= bits(j) ^ xn[j];
    return diff == 0;
  }
};

}  // namespace

void dual_known_clear(dual_keep *k) {
  if (!k) return;
  for (dual_known &e : k->known) {
    e.valid = e.rc = e.xb = e.obj = false;
    e.tame = -1;
  }
}

void dual_redcost_fresh(dual_work &w) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  const bool clean = no_shifts(w);
  dual_known *e = clean ? find(p, m) : nullptr;
  w.rc_entry = nullptr;
  if (e && e->rc && same_bits(e->cost.data(), p->cost.data(), N)) {
    std::copy(e->dual.begin(), e->dual.end(), p->dual.begin());
    std::copy(e->dj.begin(), e->dj.end(), p->dj.begin());
    p->cbnorm = e->cbnorm;
    p->ynorm = e->ynorm;
    p->dualok = 1;
    w.rc_entry = e;
    return;
  }
  compute_redcost(w);
  if (!clean || !w.keep_new || !(e = slot(p, m))) return;
  e->rc = false;
  e->obj = false;
  e->tame = -1;
  try {
    e->cost.assign(p->cost.begin(), p->cost.begin() + N);
    e->dual.assign(p->dual.begin(), p->dual.begin() + m);
    e->dj.assign(p->dj.begin(), p->dj.begin() + N);
  } catch (const std::bad_alloc &) {
    return;
  }
  e->cbnorm = p->cbnorm;
  e->ynorm = p->ynorm;
  e->rc = true;
  w.rc_entry = e;
}

void dual_rhs_fresh(dual_work &w) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  dual_known *e = find(p, m);
  const value_reader rd(w);
  w.xb_entry = nullptr;
  if (e && e->xb && same_bits(e->rhs.data(), w.rhsw.data(), m)) {
    if (rd.all_match(e->xn.data(), N)) {
      std::copy(e->xbv.begin(), e->xbv.end(), p->xb.begin());
      w.xb_entry = e;
      dual_rhs_lists(w);
      return;
    }
  }
  // The values each variable reads are kept from the pass that forms the
  // right-hand side of the solve.
  e = m > 0 && w.keep_new ? slot(p, m) : nullptr;
  if (e) {
    e->xb = false;
    e->obj = false;
    try {
      e->xn.resize(static_cast<size_t>(N));
    } catch (const std::bad_alloc &) {
      e = nullptr;
    }
  }
  dual_basic_values(w, e ? e->xn.data() : nullptr);
  if (e) {
    try {
      e->rhs.assign(w.rhsw.begin(), w.rhsw.begin() + m);
      e->xbv.assign(p->xb.begin(), p->xb.begin() + m);
      e->xb = true;
      w.xb_entry = e;
    } catch (const std::bad_alloc &) {
    }
  }
  dual_rhs_lists(w);
}

void dual_objective_fresh(dual_work &w) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  dual_known *e = w.xb_entry;
  const bool costs_checked = e && w.rc_entry == e;
  w.xb_entry = w.rc_entry = nullptr;
  // The entry must still be the one of this factorisation (looked at
  // without counting as a use: the choice of the entry to replace stays
  // that of the recomputes), its values those in the record (nothing ran
  // between dual_rhs_fresh and here) and its costs the record's (found so
  // by dual_redcost_fresh in this recompute, which changes no cost, or
  // compared here); the shifts enter the sums, so there must be none.
  if (!e || !keyable(p, m) || !key_matches(*e, p, m) || !e->xb || !e->rc || !no_shifts(w) ||
      !(costs_checked || same_bits(e->cost.data(), p->cost.data(), N))) {
    dual_objective(w);
    return;
  }
  if (e->obj && bit_select::same_bits(e->oscale, p->oscale) &&
      bit_select::same_bits(e->objconst, p->objconst)) {
    w.truobj = e->truobj;
    w.curobj = e->curobj;
    return;
  }
  dual_objective(w);
  e->truobj = w.truobj;
  e->curobj = w.curobj;
  e->oscale = p->oscale;
  e->objconst = p->objconst;
  e->obj = true;
}

dual_known *dual_known_for_install(const pglp *p) {
  dual_keep *k = p->dualkeep;
  const int m = p->m, N = p->n + p->m;
  if (!k || m <= 0) return nullptr;
  for (dual_known &e : k->known) {
    if (!e.valid || !e.rc || static_cast<int>(e.head.size()) != m ||
        !std::equal(e.head.begin(), e.head.end(), p->head.begin()))
      continue;
    if (same_bits(e.dual.data(), p->dual.data(), m) && same_bits(e.cost.data(), p->cost.data(), N))
      return &e;
  }
  return nullptr;
}
