// GLB and cardinality rows against the equality GUB sets they touch, before
// the knapsack reduction groups their columns. An equality set has exactly
// one literal at 1, so:
//  - a GLB row (at least one literal 1) that holds two members of the set
//    with the opposite literal always holds (deleted); one that holds the
//    whole set is implied by it (deleted); one that holds one member with
//    the opposite literal needs none of the others; one that holds all but
//    one member is the same as "not that member" plus the rest, which the
//    driver's second look writes into the row;
//  - a cardinality row adds or subtracts the set's equation so that the
//    members cancel, which may bring in the set's one outside member or
//    leave a single column; a balanced equality of side 0 gives conflict
//    edges between the columns of its other side.
// The view's marks (~k for a column of the row at position k, 0 outside)
// and hit counts stay valid for the grouping that follows.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mip/presolve/gub/gub_glb.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_live;
using mipred::struct_nnz;

constexpr int kEdgeLimitPerCol = 3;  // conflict edges stay below 3 n slots
constexpr int kMinFreeCol = 2;       // spare column-wise slots an insertion needs
constexpr int kSingRowLen = 1000;    // row length limit of the singleton check

struct gctx {
  predata *pd;
  kglb_args &a;
  lpdata *lp() const { return pd->lp; }
  int col(int k) const { return pd->lp->arow->indices[a.q0 + k]; }
  double val(int k) const { return pd->lp->arow->values[a.q0 + k]; }
  bool in_r(int j) const { return a.group[j] != 0; }
  int pos(int j) const { return ~a.group[j]; }
};

// The column-wise slot of (j, r) holding a nonzero value, or -1.
int col_slot(const lpdata *lp, int j, int r) {
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == r && ac->values[p] != 0.0) return p;
  return -1;
}

void set_coef(gctx &c, int k, double v) {
  lpdata *lp = c.lp();
  const int p = col_slot(lp, c.col(k), c.a.r);
  if (p >= 0) lp->acol->values[p] = v;
  lp->arow->values[c.a.q0 + k] = v;
}

// Column j leaves the hit counts of its sets.
void withdraw(gctx &c, int j) {
  const gubsets &g = *c.a.g;
  const int m = c.lp()->m;
  for (int p = g.start[j]; p < g.start[j + 1]; ++p) {
    const int s = g.list[p];
    const int h = origin_row(g.origin[s], m);
    if (c.a.hits[s] <= 0 || h < 0 || h == c.a.r || !row_live(c.lp(), h)) continue;
    if (counting_class(c.lp()->rowclass[h])) --c.a.hits[s];
  }
}

// Takes position k out of r (its slot stays); with forget the column's mark
// and its hit counts go too.
void drop(gctx &c, int k, bool forget) {
  const int j = c.col(k);
  set_coef(c, k, 0.0);
  --c.pd->colcnt[j];
  --c.a.ps->nnzA;
  --c.lp()->row_nnz[c.a.r];
  if (forget) {
    c.a.group[j] = 0;
    withdraw(c, j);
  }
}

// A set row's entries: nonzero, column live and not fixed.
bool set_entry(const predata *pd, int j, double v) {
  return v != 0.0 && pd->colcnt[j] >= 0 && pd->lb[j] != pd->ub[j];
}

int set_len(const predata *pd, int o) {
  const lmat *ar = pd->lp->arow;
  int n = 0;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q)
    n += set_entry(pd, ar->indices[q], ar->values[q]);
  return n;
}

int sgn(const lpdata *lp, int o) { return lp->rowclass[o] == RCLS_SETPACK_R ? -1 : 1; }

int spare_col_slots(const lpdata *lp) {
  const lmat *ac = lp->acol;
  return ac->maxnnz - ac->starts[ac->nvec];
}

// Inserts (r, x, v) into both copies: r's row-wise slice is compacted (its
// columns' marks keep their new positions) and x gets a column slot. The
// callers take at least one member out of r first, so the slice has a free
// slot. The live entries are read out before any is written back: once x
// goes in ahead of them, the write position runs one slot past the read
// position, and writing in place would copy an entry over its unread
// neighbour (r = x3 - x4 + x5 with x4 and x5 dropped and x0 going in
// became x0 + x3 + x3).
void insert_outside(gctx &c, int x, double v) {
  lpdata *lp = c.lp();
  lmat *ar = lp->arow;
  const int b = ar->starts[c.a.r], e = ar->starts[c.a.r + 1];
  std::vector<std::pair<int, double>> live;
  for (int q = b; q < e; ++q)
    if (ar->values[q] != 0.0 && c.pd->colcnt[ar->indices[q]] >= 0)
      live.push_back({ar->indices[q], ar->values[q]});
  int w = b;
  bool placed = false;
  for (const auto &[j, a] : live) {
    if (!placed && j > x) ar->indices[w] = x, ar->values[w] = v, ++w, placed = true;
    ar->indices[w] = j, ar->values[w] = a;
    if (c.a.group[j] < 0) c.a.group[j] = ~(w - b);
    ++w;
  }
  if (!placed) ar->indices[w] = x, ar->values[w] = v, ++w;
  for (int q = w; q < e; ++q) ar->values[q] = 0.0;
  make_room_col2(lp, c.pd->colcnt, x, 1, 1);
  lmat *ac = lp->acol;
  const int cb = ac->starts[x], ce = ac->starts[x + 1];
  int cw = cb;
  for (int p = cb; p < ce; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_live(lp, i)) continue;
    ac->indices[cw] = i, ac->values[cw] = ac->values[p], ++cw;
  }
  int at = cw;
  while (at > cb && ac->indices[at - 1] > c.a.r) {
    ac->indices[at] = ac->indices[at - 1], ac->values[at] = ac->values[at - 1];
    --at;
  }
  ac->indices[at] = c.a.r, ac->values[at] = v;
  for (int p = cw + 1; p < ce; ++p) ac->values[p] = 0.0;
  ++c.pd->colcnt[x];
  ++lp->row_nnz[c.a.r];
  ++c.a.ps->nnzA;
}

// ---- GLB rows ---------------------------------------------------------------------

struct glb_scan {
  int k = 0, l = 0, j = 0;  // outside r, same literal, opposite literal
  int xout = -1;
  double cout = 0.0;
};

glb_scan scan_glb(const gctx &c, int o, int w) {
  glb_scan s;
  const lmat *ar = c.lp()->arow;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int x = ar->indices[q];
    const double b = ar->values[q];
    if (!set_entry(c.pd, x, b)) continue;
    if (!c.in_r(x)) {
      ++s.k, s.xout = x, s.cout = b;
      continue;
    }
    if (b * w * c.val(c.pos(x)) > 0) ++s.l;
    else ++s.j;
  }
  return s;
}

// Removes the members of o in r whose literal is the set's. true if any.
bool drop_same_literals(gctx &c, int o, int w, int h) {
  const lmat *ar = c.lp()->arow;
  bool any = false;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int x = ar->indices[q];
    const double b = ar->values[q];
    if (!set_entry(c.pd, x, b) || !c.in_r(x)) continue;
    const int k = c.pos(x);
    const double a = c.val(k);
    if (b * w * a <= 0) continue;
    if (a * h < 0) c.pd->rhs[c.a.r] += h;
    drop(c, k, true);
    any = true;
  }
  if (any) mipred::flag_unsafe(c.lp(), c.a.r);
  return any;
}

// The recheck substitution: the set's members in r become "not x_out".
void substitute_glb(gctx &c, int o, int w, const glb_scan &s) {
  const lmat *ar = c.lp()->arow;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int x = ar->indices[q];
    if (!set_entry(c.pd, x, ar->values[q]) || !c.in_r(x)) continue;
    const int k = c.pos(x);
    drop(c, k, false);
    c.a.group[x] = 0;
  }
  mipred::flag_unsafe(c.lp(), c.a.r);
  c.pd->rhs[c.a.r] -= c.pd->rhs[o] * w;
  insert_outside(c, s.xout, -w * s.cout);
  *c.a.zeroed = 1;
}

bool glb_candidate(const gctx &c, int t, int *o) {
  const gubsets &g = *c.a.g;
  const int s = c.a.touched[t];
  *o = g.origin[s];
  if (*o < 0 || !row_live(c.lp(), *o) || c.lp()->rowtype[*o] != LPD_ROW_EQ) return false;
  const int hits = c.a.hits[s], mo = set_len(c.pd, *o);
  return hits >= 1 && mo >= 3 && hits >= mo - 1;
}

int delete_r(gctx &c) {
  delete_row(c.a.r, c.pd, c.a.ps, 0, 0, nullptr, nullptr, nullptr, 0, "kgub");
  return 2;
}

}  // namespace

int check_GLB_irow(predata *pd, kglb_args &a) {
  const lpdata *lp = pd->lp;
  const int cls = lp->rowclass[a.r];
  if (cls != RCLS_COVER && cls != RCLS_COVER_R) return 0;
  gctx c{pd, a};
  const int h = cls == RCLS_COVER_R ? -1 : 1;
  for (int t = 0; t < a.ntouched; ++t) {
    int o = -1;
    if (!glb_candidate(c, t, &o)) continue;
    const int w = sgn(lp, o) * h;
    const glb_scan s = scan_glb(c, o, w);
    if (s.j >= 2) return delete_r(c);
    if (s.j == 1) {
      if (a.recheck) continue;
      if (s.l >= 1 && drop_same_literals(c, o, w, h)) return 1;
      continue;
    }
    if (s.k == 0) return delete_r(c);
    if (s.k != 1) continue;
    if (!a.recheck) {
      pd->lp->rowflags[a.r] |= ROWF_SEMIFREE_SEEN;
      if (a.glb_recheck) ++*a.glb_recheck;
      continue;
    }
    if (spare_col_slots(lp) < kMinFreeCol) continue;
    substitute_glb(c, o, w, s);
    return 0;
  }
  return 0;
}

namespace {

// ---- Cardinality rows ---------------------------------------------------------------

struct card_scan {
  int l = 0, wp = 0, vn = 0, m = 0, len = 0;
  int xout = -1;
  double bout = 0.0;
};

card_scan scan_card(const gctx &c, int o) {
  card_scan s;
  const lmat *ar = c.lp()->arow;
  const int so = sgn(c.lp(), o);
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int x = ar->indices[q];
    const double B = ar->values[q];
    if (!set_entry(c.pd, x, B)) continue;
    ++s.len;
    if (!c.in_r(x)) {
      ++s.l, s.xout = x, s.bout = B;
      continue;
    }
    const double C = c.val(c.pos(x)), F = so * B;
    if (C > 0 && F > 0) ++s.wp;
    if (C < 0 && F > 0) ++s.vn;
    if (B * C > 0) ++s.m;
  }
  return s;
}

// Edges between every pair of r's active columns on one side (positive:
// coefficient > 0).
void side_edges(gctx &c, bool positive) {
  int *list = c.a.scratch;
  int n = 0;
  for (int k = 0; k < c.a.nst; ++k) {
    const double a = c.val(k);
    if (a == 0.0 || c.pd->colcnt[c.col(k)] < 0) continue;
    if ((a > 0) == positive) list[n++] = c.col(k);
  }
  cgraph *cg = c.pd->cg;
  if (!cg) return;
  const int lim = kEdgeLimitPerCol * c.lp()->n;
  for (int i = 0; i < n; ++i)
    for (int t = i + 1; t < n; ++t) cgraph_add_edge(cg, list[i], list[t], 1, lim);
}

// Adds A times set row o to r so that its members cancel. The column of
// the last member changed, for the singleton check.
int substitute_card(gctx &c, int o, const card_scan &s, int A) {
  const lmat *ar = c.lp()->arow;
  const double tc = c.a.par->ztol;
  int last = -1;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int x = ar->indices[q];
    const double B = ar->values[q];
    if (!set_entry(c.pd, x, B) || !c.in_r(x)) continue;
    const int k = c.pos(x);
    const double E = A * B + c.val(k);
    last = x;
    if (std::fabs(E) <= tc) {
      drop(c, k, false);
      if (!c.a.recheck && s.l == 0) c.a.group[x] = 0, withdraw(c, x);
      continue;
    }
    set_coef(c, k, E);
    if (std::fabs(E) != 1.0) c.lp()->rowclass[c.a.r] = RCLS_KNAPSACK;
  }
  if (s.l == 1) {
    for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
      const int x = ar->indices[q];
      if (x != s.xout && c.a.group[x] < 0) c.a.group[x] = 0;
    }
    insert_outside(c, s.xout, A * s.bout);
    *c.a.zeroed = 1;
  }
  mipred::flag_unsafe(c.lp(), c.a.r);
  c.pd->rhs[c.a.r] += A * c.pd->rhs[o];
  return last;
}

// Whether the set of touched index t qualifies for the invariant check.
bool invar_candidate(const gctx &c, int t, int q, int *o) {
  const gubsets &g = *c.a.g;
  const int s = c.a.touched[t];
  *o = g.origin[s];
  if (*o < 0 || !row_live(c.lp(), *o)) return false;
  const int hits = c.a.hits[s];
  if (hits < 1) return false;
  const bool eq0 = c.lp()->rowtype[c.a.r] == LPD_ROW_EQ && c.pd->rhs[c.a.r] == 0.0;
  return hits >= c.lp()->row_nnz[*o] - 1 || (eq0 && hits >= q);
}

// Sets the marks of r's live entries: their positions while ungrouped
// (on), or 0.
void mark_live(gctx &c, bool on) {
  for (int k = 0; k < c.a.nst; ++k)
    if (c.val(k) != 0.0 && c.pd->colcnt[c.col(k)] >= 0) c.a.group[c.col(k)] = on ? ~k : 0;
}

// The singleton check of r through the column list of x. A status. The
// kernel may rewrite r (a doubleton equality substitutes r's last column
// by its partner, which takes the slot), and the caller clears the marks
// of the columns r holds afterwards; so the marks of r's live entries come
// off first and go back only when the kernel changed nothing.
int singleton_check(gctx &c, int x) {
  const lmat *ac = c.lp()->acol;
  const int b = ac->starts[x], len = ac->starts[x + 1] - b;
  mark_live(c, false);
  const int st = check_sing_rows(c.pd, c.a.st, c.a.par, c.a.ps, -1, len, ac->indices + b,
                                 ac->values + b, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                 0, kSingRowLen, 0);
  if (presolve_stops(st)) return st;
  if (st == 0) mark_live(c, true);
  return st ? 2 : 0;
}

}  // namespace

int check_invar_irow(predata *pd, kglb_args &a) {
  const lpdata *lp = pd->lp;
  if (lp->rowclass[a.r] != RCLS_BIN_UNIT) return 0;
  gctx c{pd, a};
  const double tr = lp->rowtype[a.r] == LPD_ROW_GE ? -1.0 : 1.0;
  int ip = 0, jn = 0;
  for (int k = 0; k < a.nst; ++k) {
    const double v = c.val(k);
    if (v == 0.0 || pd->colcnt[c.col(k)] < 0) continue;
    if (v * tr > 0) ++ip;
    else ++jn;
  }
  const int q = ip == 0 ? jn : (jn > 0 ? std::min(ip, jn) : ip);
  const bool eq0 = lp->rowtype[a.r] == LPD_ROW_EQ && pd->rhs[a.r] == 0.0;
  int res = 0;
  for (int t = 0; t < a.ntouched; ++t) {
    int o = -1;
    if (!invar_candidate(c, t, q, &o)) continue;
    const card_scan s = scan_card(c, o);
    if (eq0 && ip > 0 && jn > 0 && a.nst <= a.scratch_len && a.scratch &&
        ((s.vn == jn) != (s.wp == ip)))
      side_edges(c, s.vn == jn);
    if (lp->rowtype[o] != LPD_ROW_EQ) continue;
    if (s.l >= 2) continue;
    if (s.l == 1) {
      const bool ok = s.len >= 3 && spare_col_slots(lp) >= kMinFreeCol && !a.recheck &&
                      (s.m == 0 || s.m == s.len - 1);
      if (!ok) continue;
    }
    const int A = 2 * s.m > s.len - s.l ? -1 : 1;
    const int last = substitute_card(c, o, s, A);
    if (struct_nnz(lp, a.r) == 1 && !a.recheck && last >= 0)
      if (const int st = singleton_check(c, last)) return st;
    if (s.l == 1) return 2;
    if (lp->rowclass[a.r] != RCLS_BIN_UNIT || a.recheck) return 1;
    res = 1;
  }
  return res;
}

}  // namespace kgub
