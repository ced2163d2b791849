// Mixed rows read against GUB sets through implied variable upper bounds.
// A continuous or general-integer column x that is zero whenever a binary
// y is 0 (or whenever y is 1) behaves, in any other row, like a member of
// the sets that hold y: x positive turns y's literal on, and every other
// literal of such a set off. A mixed row is grouped into sets of its own
// binaries and such bounded columns, and the set-aware bound checks then
// fix binaries, switch binaries off, lower the bounds of bounded columns
// and delete or rewrite the row. Nothing is allocated; every mark array
// lent by the driver is handed back zero.
#include <cmath>
#include <cstdlib>

#include "mip/presolve/gub/gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_live;
using mipred::struct_nnz;

constexpr int kMaxFailures = 10;  // unproductive set choices before the row is given up

struct ictx {
  predata *pd;
  const kgub_args &a;
  const int *ivb;  // implied-bound marks
  int *bmap;       // bounded-member map
  int r, q0, nst;
  int *code;
  int ntouched = 0, nset = 0, ngroups = 0, ngrouped = 0;
  int changed = 0;

  ictx(predata *p, const kgub_args &args, const int *marks, int *map, int row)
      : pd(p), a(args), ivb(marks), bmap(map), r(row) {
    const lmat *ar = p->lp->arow;
    q0 = ar->starts[row], nst = ar->starts[row + 1] - q0;
    code = args.room;
  }
  const lpdata *lp() const { return pd->lp; }
  int col(int k) const { return pd->lp->arow->indices[q0 + k]; }
  double val(int k) const { return pd->lp->arow->values[q0 + k]; }
  bool active(int k) const { return pd->colcnt[col(k)] >= 0 && val(k) != 0.0; }
  bool free_at(int k) const { return active(k) && pd->lb[col(k)] != pd->ub[col(k)]; }
  int marker(int j) const { return ivb[j] ? std::abs(ivb[j]) - 1 : -1; }
  bool bounded(int j) const { return bmap[j] == 1; }
};

bool binary_by_bounds(predata *pd, int j) {
  return mipred::is_int(pd, j) && mipred::ilb(pd, j) == 0 && mipred::iub(pd, j) == 1;
}

// Clears the groups and map entries of the row's columns (and of their
// marking binaries) and the hit counts.
void clear_marks(ictx &c) {
  for (int k = 0; k < c.nst; ++k) {
    const int j = c.col(k);
    c.a.group[j] = 0;
    if (const int y = c.marker(j); y >= 0) c.bmap[y] = 0;
    c.bmap[j] = 0;
  }
  for (int t = 0; t < c.ntouched; ++t) c.a.hits[c.a.touched[t]] = 0;
  c.ntouched = 0;
}

int give_up(ictx &c) {
  clear_marks(c);
  return 0;
}

// Groups and map entries of the positions; false when the row cannot be
// read as sets (a binary bounds two columns, or bounds one and sits in the
// row, or no column is bounded).
bool mark_positions(ictx &c) {
  int nbounded = 0;
  for (int k = 0; k < c.nst; ++k) {
    c.code[k] = 0;
    if (!c.active(k)) continue;
    const int j = c.col(k);
    c.a.group[j] = ~k;
    if (const int y = c.marker(j); y >= 0) {
      if (c.bmap[y] != 0) return false;
      c.bmap[y] = j + 1, c.bmap[j] = 1, ++nbounded;
    }
    if (binary_by_bounds(c.pd, j)) {
      if (c.bmap[j] != 0) return false;
      c.bmap[j] = -1;
    }
  }
  return nbounded > 0;
}

// Whether set s counts for row r: a live set-packing or switching row
// other than r itself.
bool set_counts(const ictx &c, int s) {
  const lpdata *lp = c.lp();
  const int h = origin_row(c.a.g->origin[s], lp->m);
  if (h < 0 || h == c.r || !row_live(lp, h)) return false;
  const int cls = lp->rowclass[h];
  return cls == RCLS_SETPACK || cls == RCLS_SWITCHK || cls == RCLS_SETPACK_R ||
         cls == RCLS_SWITCHK_R;
}

// The column whose sets position k counts through: its own, or its
// marking binary's for a bounded column.
int set_column(const ictx &c, int j) { return c.bounded(j) ? c.marker(j) : j; }

void touch_sets(ictx &c) {
  const gubsets &g = *c.a.g;
  for (int k = 0; k < c.nst; ++k) {
    if (!c.free_at(k)) continue;
    const int j = set_column(c, c.col(k));
    for (int p = g.start[j]; p < g.start[j + 1]; ++p) {
      const int s = g.list[p];
      if (!set_counts(c, s)) continue;
      if (c.a.hits[s]++ == 0) c.a.touched[c.ntouched++] = s;
    }
  }
}

void withdraw(ictx &c, int j) {
  const gubsets &g = *c.a.g;
  for (int p = g.start[j]; p < g.start[j + 1]; ++p) {
    const int s = g.list[p];
    if (c.a.hits[s] > 0 && set_counts(c, s)) --c.a.hits[s];
  }
}

struct cand {
  int j;
  double coef;
};

// The members of set s with the set row's orientation; -1 when the two
// members of a pair set cannot be found.
int set_members(const ictx &c, int s, cand *out, int cap, int *orient) {
  const gubsets &g = *c.a.g;
  const lpdata *lp = c.lp();
  const lmat *ar = lp->arow;
  const int o = g.origin[s];
  int k = 0;
  if (o >= 0) {
    *orient = lp->rowclass[o] == RCLS_SETPACK_R ? -1 : 1;
    for (int q = ar->starts[o]; q < ar->starts[o + 1] && k < cap; ++q)
      out[k++] = {ar->indices[q], ar->values[q]};
    return k;
  }
  const int h = -(o + 1);
  *orient = lp->rowtype[h] < 0 ? -1 : 1;
  int d = 1, unit = 0;
  while (s - d >= 0 && g.origin[s - d] == o) ++d;
  for (int q = ar->starts[h]; q < ar->starts[h + 1] && k < 2; ++q) {
    const int j = ar->indices[q];
    const double v = ar->values[q];
    if (c.pd->colcnt[j] < 0 || v == 0.0) continue;
    if (std::fabs(v) != 1.0) {
      out[k++] = {j, v > 0 ? 1.0 : -1.0};
    } else if (++unit == d) {
      for (int p = g.start[j]; p < g.start[j + 1]; ++p)
        if (g.origin[g.list[p]] == o) {
          out[k++] = {j, v};
          break;
        }
    }
  }
  return k == 2 ? k : -1;
}

// The column of r that member (j, coef) of a set of orientation ak puts
// into the group, or -1 when it does not qualify.
int qualifying(const ictx &c, int j, double coef, int ak) {
  const predata *pd = c.pd;
  if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j] || std::fabs(coef) != 1.0) return -1;
  const int gj = c.a.group[j];
  if (gj < 0) return c.free_at(~gj) ? j : -1;
  // Not in r: a map entry names the bounded column this binary marks
  // (x + 1, which is 1 for column 0 as well).
  if (c.bmap[j] < 1) return -1;
  const int x = c.bmap[j] - 1;
  if (c.a.group[x] >= 0) return -1;
  const double lit = coef * ak;
  return (c.ivb[x] > 0 ? lit >= 0 : lit <= 0) ? x : -1;
}

// The non-unit members of a pair row that lie ungrouped in r stop
// counting for their sets.
void drop_pair_row(ictx &c, int s) {
  const int h = -(c.a.g->origin[s] + 1);
  const lmat *ar = c.lp()->arow;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int j = ar->indices[q];
    if (c.a.group[j] < 0 && std::fabs(ar->values[q]) != 1.0) withdraw(c, j);
  }
}

// Groups set s as group gid: true when two or more members qualified.
bool take_set(ictx &c, int s, int gid) {
  const int o = c.a.g->origin[s];
  const int cap = o >= 0 ? c.lp()->arow->starts[o + 1] - c.lp()->arow->starts[o] : 2;
  // The members are read twice (count, then take), so no list is kept.
  int orient = 1;
  auto each = [&](auto fn) {
    cand two[2];
    if (o < 0) {
      const int k = set_members(c, s, two, 2, &orient);
      for (int i = 0; i < k; ++i) fn(two[i]);
      return k;
    }
    set_members(c, s, two, 0, &orient);
    const lmat *ar = c.lp()->arow;
    for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q)
      fn(cand{ar->indices[q], ar->values[q]});
    return cap;
  };
  int nq = 0;
  if (each([&](cand m) { nq += qualifying(c, m.j, m.coef, orient) >= 0; }) < 0) {
    drop_pair_row(c, s);
    return false;
  }
  if (nq < 2) return false;
  int direct = 0;
  bool via_binary = false;
  each([&](cand m) {
    const int x = qualifying(c, m.j, m.coef, orient);
    if (x < 0) return;
    const int k = ~c.a.group[x];
    c.a.group[x] = gid;
    c.code[k] = m.coef * orient < 0 ? -KG_CODE_SET : KG_CODE_SET;
    withdraw(c, m.j);
    ++c.ngrouped;
    if (x == m.j) ++direct;
    else via_binary = true;
  });
  const lpdata *lp = c.lp();
  if (o >= 0 && !via_binary && lp->rowtype[o] == LPD_ROW_EQ && direct == active_len(c.pd, o))
    for (int k = 0; k < c.nst; ++k)
      if (c.active(k) && c.a.group[c.col(k)] == gid) c.code[k] *= KG_CODE_EQSET;
  return true;
}

// Set groups from the touched sets. false when the row is given up.
bool form_groups(ictx &c) {
  const int want = struct_nnz(c.lp(), c.r);
  int nchosen = 0, prev = 1 << 30, failures = 0;
  while (c.ngrouped < want && c.nset < c.nst) {
    const int t = pick_set(c.a, c.ntouched, nchosen, prev);
    if (t < 0) break;
    const int s = c.a.touched[t];
    prev = c.a.hits[s];
    move_to_tail(c.a, c.ntouched, t);
    ++nchosen;
    if (take_set(c, s, c.nset + 1)) {
      ++c.nset;
    } else if (++failures > kMaxFailures) {
      return false;
    }
  }
  return c.nset > 0;
}

void singleton_groups(ictx &c) {
  c.ngroups = c.nset;
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    const int j = c.col(k);
    if (c.a.group[j] >= 0) continue;
    c.a.group[j] = ++c.ngroups;
    c.code[k] = singleton_code(c.pd, j);
  }
  for (int t = 0; t < c.ntouched; ++t) c.a.hits[c.a.touched[t]] = 0;
  c.ntouched = 0;
}

struct slacks {
  double a_lo = 0.0, a_hi = 0.0;
  int n_lo = 0, n_hi = 0;
};

// Group extremes and the row's slacks over its groups.
slacks view_values(ictx &c, kfix_view &v) {
  v.gval = c.a.dwork;
  v.gmin = reinterpret_cast<int *>(c.a.dwork + 2 * c.nst);
  v.gpos = v.gmin + c.nst;
  for (int g = 0; g < c.ngroups; ++g) v.gval[g] = -1e30, v.gpos[g] = -1, v.gmin[g] = -1;
  auto sv = [&](int k) {
    const int j = c.col(k);
    if (c.bounded(j) && c.a.group[j] <= c.nset) return c.val(k) * c.pd->ub[j];
    return c.code[k] < 0 ? -c.val(k) : c.val(k);
  };
  double rhs = c.pd->rhs[c.r];
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    const int j = c.col(k);
    if (c.code[k] < 0 && !c.bounded(j)) rhs -= c.val(k);
    const int g = c.a.group[j] - 1;
    if (g < 0) continue;
    const double x = sv(k);
    if (g < c.nset && (v.gmin[g] < 0 || x < sv(v.gmin[g]))) v.gmin[g] = k;
    if (v.gpos[g] < 0 || x > v.gval[g]) v.gval[g] = x, v.gpos[g] = k;
  }
  slacks s;
  s.a_lo = s.a_hi = rhs;
  for (int g = 0; g < c.nset; ++g) {
    const int pl = v.gmin[g], ph = v.gpos[g];
    if (pl < 0) continue;
    s.a_lo -= std::abs(c.code[pl]) == KG_CODE_EQSET ? sv(pl) : std::min(sv(pl), 0.0);
    s.a_hi -= std::abs(c.code[ph]) == KG_CODE_EQSET ? sv(ph) : std::max(sv(ph), 0.0);
  }
  for (int g = c.nset; g < c.ngroups; ++g) {
    const int k = v.gpos[g];
    if (k < 0) continue;
    const int j = c.col(k);
    const double a = c.val(k), l = c.pd->lb[j], u = c.pd->ub[j];
    const double lo = a > 0 ? l : u, hi = a > 0 ? u : l;
    if (std::fabs(lo) < KG_INF_TEST) s.a_lo -= a * lo, ++s.n_lo;
    if (std::fabs(hi) < KG_INF_TEST) s.a_hi -= a * hi, ++s.n_hi;
  }
  return s;
}

// The set-aware checks, again while they fix columns. The result of the
// last call (0 when the checks ran out).
int run_checks(ictx &c) {
  kfix_view v;
  v.r = c.r, v.S = c.nset, v.G = c.ngroups, v.n = c.nst;
  v.col = c.lp()->arow->indices + c.q0, v.val = c.lp()->arow->values + c.q0;
  v.code = c.code, v.group = c.a.group;
  slacks s = view_values(c, v);
  v.a_lo = &s.a_lo, v.a_hi = &s.a_hi, v.n_lo = &s.n_lo, v.n_hi = &s.n_hi;
  v.chg = c.a.chg, v.nchg = c.a.nchg, v.chgmark = c.a.chgmark;
  v.ivb = c.ivb, v.bmap = c.bmap;
  int fixed = 0, eliminated = 0;
  v.changed = &c.changed, v.fixed = &fixed, v.eliminated = &eliminated;
  do {
    fixed = 0;
    if (const int st = kgub_check_for_fixed_ivbndup(c.pd, c.a.par, c.a.st, c.a.ps, v)) return st;
  } while (fixed && row_live(c.lp(), c.r));
  return 0;
}

bool fits(const ictx &c) {
  return c.a.roomlen >= c.nst && c.a.dlen >= 3 * c.nst + 2 && c.a.touched && c.a.g && c.a.hits;
}

}  // namespace

int kgub_pre_ivbndup(predata *pd, int r, const kgub_args &a, const int *ivb, int *bmap) {
  if (a.nchg) *a.nchg = 0;
  if (struct_nnz(pd->lp, r) <= 1) return 0;
  ictx c(pd, a, ivb, bmap, r);
  if (!fits(c)) return 0;
  if (!mark_positions(c)) return give_up(c);
  touch_sets(c);
  if (!form_groups(c)) return give_up(c);
  singleton_groups(c);
  const int st = run_checks(c);
  clear_marks(c);
  return st ? st : c.changed;
}

}  // namespace kgub
