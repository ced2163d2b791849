// Trials besides the binary one: a general integer is split at its
// relaxation value (x >= t + 1 and x <= t) and then shaved from the ends
// that moved; a small GUB equality row is probed member by member, and the
// bounds every member's trial implies become global (exactly one member is
// true at every feasible point, so their hull holds everywhere).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mip/probe/probe_internal.h"

namespace probe {

namespace {

constexpr int GUB_MAX_TERMS = 10;     // terms of a GUB row candidate, slack counted
constexpr int SHAVE_TRIES = 10;       // tries before the shaving step may double anyway
constexpr int SHAVE_MANY = 10000;     // tries after which a one-entry column doubles too
constexpr double VALUE_LIMIT = 1e8;   // a relaxation value beyond it is not split

// Step data of column j (a x must be a multiple of d), or a = 0.
void step_of(bnbdata *b, int j, int *a, int *d) {
  *a = 0, *d = 1;
  const tight_state *t = b->tight;
  if (t && t->step_a && t->step_d && t->step_a[j] > 0 && t->step_d[j] > 0)
    *a = t->step_a[j], *d = t->step_d[j];
}

// A new global lower bound v of j (rounded inward with the step data).
void raise_lower(scan &s, int j, int v) {
  bnbdata *b = s.b;
  const int k = ipos(b, j);
  int a = 0, d = 1;
  step_of(b, j, &a, &d);
  if (a > 0) bnb_improve_bound_use_frac2(b, j, a, d, &v, nullptr, s.savedlb[k], s.savedub[k]);
  if (v <= s.savedlb[k]) return;
  if (v > s.savedub[k]) {
    s.crossed = true;
    return;
  }
  global_ilb(s, k, v);
  s.changed = 1;
}

void lower_upper(scan &s, int j, int v) {
  bnbdata *b = s.b;
  const int k = ipos(b, j);
  int a = 0, d = 1;
  step_of(b, j, &a, &d);
  if (a > 0) bnb_improve_bound_use_frac2(b, j, a, d, nullptr, &v, s.savedlb[k], s.savedub[k]);
  if (v >= s.savedub[k]) return;
  if (v < s.savedlb[k]) {
    s.crossed = true;
    return;
  }
  global_iub(s, k, v);
  s.changed = 1;
}

// One side of a general integer: up sets x >= v, down x <= v. 1 infeasible.
int general_side(scan &s, int j, bool up, int v, bool record, const double *x) {
  bnbdata *b = s.b;
  const int k = ipos(b, j);
  if (up) set_ilb(b, k, std::max(b->ip.ilb[k], std::min(v, b->ip.iub[k])));
  else set_iub(b, k, std::min(b->ip.iub[k], std::max(v, b->ip.ilb[k])));
  const int side_lb = b->ip.ilb[k], side_ub = b->ip.iub[k];
  const int r = propagate(s, j, up ? 0 : 1);
  int t = r;
  if (r > 0) {
    t = tighten_side(s, j, s.q, false);
    if (t < 0) ++s.nfix, raise_p(s);
  }
  if (r < 0 || t < 0) {
    b->lp.colflags[j] &= ~COLF_PROBED;
    restore(s);
    restore_cont_bounds(s);
    if (up) lower_upper(s, j, side_lb - 1);
    else raise_lower(s, j, side_ub + 1);
    return 1;
  }
  if (r > 0) check_collist(s, j, record, x);
  else if (record) s.c = 0;
  restore(s);
  restore_cont_bounds(s);
  return 0;
}

bool fixed(const scan &s, int k) { return s.savedlb[k] == s.savedub[k]; }

// Shaving from below (tries x <= lower + st - 1) or from above (tries
// x >= upper - st + 1). Arithmetic in 64 bits: a bound may be infinite.
void shave(scan &s, int j, bool from_above, const double *x) {
  const int k = ipos(s.b, j);
  const int len = column(s.b->lp, j).len;
  int64_t st = 1;
  int tries = 0;
  for (;;) {
    const int64_t lo = s.savedlb[k], hi = s.savedub[k];
    if (from_above ? hi - st < lo : hi < lo + st) return;
    const int64_t v = from_above ? hi - st + 1 : lo + st - 1;
    if (v <= ILO || v >= IUP) return;
    ++tries;
    const int failed = general_side(s, j, from_above, static_cast<int>(v), true, x);
    s.c = 0;
    const bool moved = from_above ? s.savedub[k] < hi : s.savedlb[k] > lo;
    const int64_t gap = static_cast<int64_t>(s.savedub[k]) - s.savedlb[k];
    if ((failed || tries > SHAVE_TRIES) && 2 * st < gap &&
        (failed || len > 1 || tries > SHAVE_MANY))
      st *= 2;
    if (!moved || fixed(s, k) || s.crossed) return;
  }
}

}  // namespace

int probe_general(scan &s, int j, const double *x) {
  bnbdata *b = s.b;
  const int k = ipos(b, j);
  const int L = s.savedlb[k], U = s.savedub[k];
  const double ti = b->inttol;
  if (!(std::fabs(x[j]) < VALUE_LIMIT)) return 0;
  const double tv = std::trunc(x[j] + ti);
  // the split point inside the finite part of the bounds
  const double lo_fin = std::max(static_cast<double>(L), static_cast<double>(ILO + 1));
  const double up_fin = std::min(static_cast<double>(U), static_cast<double>(IUP - 1));
  const int t = static_cast<int>(std::max(lo_fin, std::min(up_fin, tv)));
  const int cls = b->lp.colclass ? b->lp.colclass[j] : 0;
  s.c = 0;
  if (cls != 4) general_side(s, j, true, t + 1 > U ? U : t + 1, true, x);
  if (cls != 3 && !fixed(s, k) && !s.crossed) general_side(s, j, false, t, false, x);
  s.c = 0;
  if (!fixed(s, k) && !s.crossed && s.savedlb[k] > L) shave(s, j, false, x);
  if (!fixed(s, k) && !s.crossed && s.savedub[k] < U) shave(s, j, true, x);
  return s.crossed ? -1 : 0;
}

void choose_gub_rows(scan &s, std::vector<int> &cand) {
  bnbdata *b = s.b;
  const lpdata &lp = b->lp;
  std::vector<char> mark(static_cast<size_t>(s.n), 0), taken(static_cast<size_t>(s.m), 0);
  bool any = false;
  for (int &e : cand) {
    if (e < 0 || mark[e] || b->lb[e] != 0.0 || b->ub[e] != 1.0 || b->colrow_work[e] == 0) continue;
    const colview col = column(lp, e);
    for (int t = 0; t < col.len; ++t) {
      const int i = col.idx[t];
      if (!(lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE)) ||
          !is_gub_class(row_class(lp, i)) || lp.row_nnz[i] > GUB_MAX_TERMS || taken[i] ||
          (lp.rowflags[i] & ROWF_REMOVED))
        continue;
      const colview r = row(lp, i);
      int others = 0;
      for (int q = 0; q < r.len; ++q)
        if (r.idx[q] != e && b->lb[r.idx[q]] != b->ub[r.idx[q]]) ++others;
      if (others == 0) continue;
      for (int q = 0; q < r.len; ++q)
        if (r.idx[q] != e && b->lb[r.idx[q]] != b->ub[r.idx[q]]) mark[r.idx[q]] = 1;
      taken[i] = 1;
      e = -(i + 1);
      any = true;
      break;
    }
  }
  if (!any) return;
  std::vector<int> kept;
  for (int e : cand)
    if (e < 0 || !mark[e]) kept.push_back(e);
  cand.swap(kept);
  s.K = static_cast<int>(cand.size());
  s.P = std::min(s.P, s.K);
}

int probe_gub_row(scan &s, int r, const double *x) {
  bnbdata *b = s.b;
  const lpdata &lp = b->lp;
  if (!is_gub_class(row_class(lp, r))) return 0;
  const double sg = row_class(lp, r) == 15 ? -1.0 : 1.0;
  const colview rw = row(lp, r);
  int e = 0;
  for (int q = 0; q < rw.len; ++q)
    if (b->lb[rw.idx[q]] != b->ub[rw.idx[q]]) e = q + 1;
  if (e < 1) return 0;
  int k = 0;
  s.c = 0;
  for (int q = 0; q < e; ++q) {
    const int i = rw.idx[q], ki = ipos(b, i);
    if (ki < 0 || b->lb[i] == b->ub[i] || s.savedlb[ki] == s.savedub[ki]) continue;
    b->lp.colflags[i] |= COLF_PROBED;
    const int side = rw.val[q] * sg > 0 ? 1 : 0;
    const int mode = k == 0 ? 1 : (k >= e - 1 ? -1 : 0);
    bool passed = false;
    if (side_trial(s, i, side, x, mode, &passed)) raise_p(s);
    if (passed) ++k;
    if (s.savedlb[ki] == s.savedub[ki]) {
      const int f = after_fixed(s, i);
      if (f < 0) return -1;
      s.nfix += f;
    }
  }
  s.c = 0;
  return 0;
}

}  // namespace probe

void bnb_improve_bound_use_frac2(bnbdata *bnb, int j, int a, int d, int *lo, int *up, int lomin,
                                 int upmax) {
  (void)bnb, (void)j;
  if (a <= 0 || d <= 0) return;
  const int64_t lim = probe::IUP / a;
  auto off = [&](int v) { return (static_cast<int64_t>(a) * v) % d != 0; };
  if (lo && *lo > probe::ILO && off(*lo) && *lo < lim && *lo <= upmax) {
    while (off(*lo) && *lo <= upmax && *lo < lim) ++*lo;
  }
  if (up && *up < probe::IUP && off(*up)) {
    while (*up >= lomin && *up < lim) {
      --*up;
      if (!off(*up)) break;
    }
  }
}
