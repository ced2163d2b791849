// Knapsack rows against GUB sets. One row is read against the sets of the
// membership index: the sets that hold two or more of its free columns
// become groups (at most one member of a group is 1), every other column a
// group of its own. With that structure the row is reduced:
//  - an equality GUB set that lies wholly in the row is substituted out of
//    it (exactly one member is 1, so the members' common coefficient moves
//    into the right-hand side);
//  - a GLB row made of one set and one other column gives conflict edges
//    between that column and the set's members outside the row;
//  - a cardinality row over set groups whose right-hand side equals the
//    number of groups is redundant (an inequality) or forces one member per
//    group (an equality, whose sets then lose every other member);
//  - the row's activity slacks over its groups drive the fixing checks and
//    the coefficient tightening over the sets;
//  - short neighbour rows over its single binaries are deleted when it
//    dominates them, or bound those columns' share of its activity.
// The row view is built in arrays the driver lends and every mark is handed
// back cleared.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "mip/presolve/gub/gub_fix.h"
#include "mip/presolve/gub/gub_glb.h"
#include "mip/presolve/gub/gub_tight.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_live;
using mipred::struct_nnz;

constexpr double kSubstMinCoef = 1e-4;   // a common part below this is not worth moving
constexpr double kSubstMaxCoef = 10000;  // nor one this large (the rest would be noise)
constexpr double kSubstMinDiff = 1e-4;   // members must differ from it by more than this
constexpr int kEdgeLimitPerCol = 3;      // conflict edges stay below 3 n slots

// The state of one call: the row, its view and what the driver lent.
struct kctx {
  predata *pd;
  const kgub_args &a;
  int r;
  int q0, nst;         // first slot and stored entries of r
  int *code;           // [nst] member codes
  int *mpos;           // member position list or null
  int nmpos = 0;
  int *origin;         // set origins of the set groups (1-based) or null
  int ntouched = 0;
  int nset = 0;        // S
  int ngroups = 0;     // G
  int ngrouped = 0;    // columns grouped
  int nunit = 0;       // B: unit-range integer columns
  int changed = 0, zeroed = 0;

  kctx(predata *p, const kgub_args &args, int row) : pd(p), a(args), r(row) {
    const lmat *ar = p->lp->arow;
    q0 = ar->starts[row], nst = ar->starts[row + 1] - q0;
    code = args.room;
    mpos = args.roomlen - nst > nst ? args.room + nst : nullptr;
    origin = args.chg ? args.chg + p->lp->n : nullptr;
  }
  const lpdata *lp() const { return pd->lp; }
  int col(int k) const { return pd->lp->arow->indices[q0 + k]; }
  double val(int k) const { return pd->lp->arow->values[q0 + k]; }
  bool active(int k) const { return pd->colcnt[col(k)] >= 0 && val(k) != 0.0; }
  bool free_at(int k) const { return active(k) && pd->lb[col(k)] != pd->ub[col(k)]; }
  int pos_of(int j) const { return ~a.group[j]; }  // while ungrouped
};

// Whether set s counts for row r's hit counts (any class with any_class).
bool set_counts(const kctx &c, int s, bool any_class) {
  const lpdata *lp = c.lp();
  const int h = origin_row(c.a.g->origin[s], lp->m);
  if (h < 0 || h == c.r || !row_live(lp, h)) return false;
  return any_class || counting_class(lp->rowclass[h]);
}

// Orientation of a set's row: -1 for class 15 or a G class-6 row, else +1.
int set_orient(const lpdata *lp, int o) {
  if (o >= 0) return lp->rowclass[o] == RCLS_SETPACK_R ? -1 : 1;
  return lp->rowtype[-(o + 1)] < 0 ? -1 : 1;
}

void withdraw(kctx &c, int j, bool any_class) {
  const gubsets &g = *c.a.g;
  for (int p = g.start[j]; p < g.start[j + 1]; ++p) {
    const int s = g.list[p];
    if (c.a.hits[s] > 0 && set_counts(c, s, any_class)) --c.a.hits[s];
  }
}

// ---- Row view ------------------------------------------------------------------

void build_view(kctx &c) {
  const gubsets &g = *c.a.g;
  for (int k = 0; k < c.nst; ++k) {
    c.code[k] = 0;
    if (!c.active(k)) continue;
    const int j = c.col(k);
    c.a.group[j] = ~k;
    if (mipred::is_int(c.pd, j) && c.pd->ub[j] - c.pd->lb[j] == 1.0) ++c.nunit;
  }
  for (int k = 0; k < c.nst; ++k) {
    if (!c.free_at(k)) continue;
    const int j = c.col(k);
    for (int p = g.start[j]; p < g.start[j + 1]; ++p) {
      const int s = g.list[p];
      if (!set_counts(c, s, false)) continue;
      if (c.a.hits[s]++ == 0) c.a.touched[c.ntouched++] = s;
    }
  }
}

// Clears the groups of the row's columns and the hit counts.
void clear_view(kctx &c) {
  for (int k = 0; k < c.nst; ++k) c.a.group[c.col(k)] = 0;
  for (int t = 0; t < c.ntouched; ++t) c.a.hits[c.a.touched[t]] = 0;
  c.ntouched = 0;
}

int finish(kctx &c, int status) {
  clear_view(c);
  return status;
}

// ---- Substitution of equality sets --------------------------------------------------

// The column-wise slot of (j, r), or -1.
int col_slot(const lpdata *lp, int j, int r) {
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == r && ac->values[p] != 0.0) return p;
  return -1;
}

void set_coef(kctx &c, int k, double v) {
  lpdata *lp = c.pd->lp;
  const int j = c.col(k);
  const int p = col_slot(lp, j, c.r);
  if (p >= 0) lp->acol->values[p] = v;
  lp->arow->values[c.q0 + k] = v;
}

// Takes the entry at position k out of the row (its slot stays).
void drop_entry(kctx &c, int k) {
  const int j = c.col(k);
  set_coef(c, k, 0.0);
  --c.pd->colcnt[j];
  --c.a.ps->nnzA;
  --c.pd->lp->row_nnz[c.r];
  c.a.group[j] = 0;
}

struct set_member {
  int k;        // position in r
  double v;     // coefficient in r, negated when complemented in the set
  bool neg;     // complemented in the set
};

// The members of equality GUB row h in r, or 0 members when one of h's
// columns lies outside r.
int eq_set_members(const kctx &c, int h, set_member *out, int cap) {
  const lmat *ar = c.lp()->arow;
  const int ak = c.lp()->rowclass[h] == RCLS_SETPACK_R ? -1 : 1;
  int k = 0;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int j = ar->indices[q];
    if (c.pd->colcnt[j] < 0 || ar->values[q] == 0.0) continue;
    if (c.a.group[j] >= 0 || k == cap) return 0;
    const int pos = c.pos_of(j);
    const bool neg = ar->values[q] * ak < 0;
    out[k++] = {pos, neg ? -c.val(pos) : c.val(pos), neg};
  }
  return k;
}

// Substitutes equality set row h out of r when its members share a part
// of their coefficients. true when the row changed.
bool substitute_set(kctx &c, int h, set_member *mem, int cap) {
  const double tol = c.a.par->ztol;
  const int k = eq_set_members(c, h, mem, cap);
  if (k == 0) return false;
  double vmax = mem[0].v, vmin = mem[0].v;
  int cmax = 1, cmin = 1;
  for (int i = 1; i < k; ++i) {
    const double v = mem[i].v;
    if (v > vmax + tol) vmax = v, cmax = 1;
    else if (std::fabs(v - vmax) <= tol) ++cmax;
    if (v < vmin - tol) vmin = v, cmin = 1;
    else if (std::fabs(v - vmin) <= tol) ++cmin;
  }
  double *rhs = &c.pd->rhs[c.r];
  if (std::fabs(vmax - vmin) < tol) {
    // Every member has the same coefficient: the set's one 1 contributes it.
    for (int i = 0; i < k; ++i) {
      if (mem[i].neg) *rhs -= c.val(mem[i].k);
      drop_entry(c, mem[i].k);
    }
    *rhs -= vmax;
    return true;
  }
  if (cmax != k - 1 && cmin != k - 1) return false;
  const double cc = cmax >= cmin ? vmax : vmin;
  double d = 0.0;
  for (int i = 0; i < k; ++i)
    if (std::fabs(mem[i].v - cc) > tol) d = std::max(d, std::fabs(mem[i].v - cc));
  const bool worth = d == 0.0 || (std::fabs(cc) > kSubstMinCoef && std::fabs(cc) < kSubstMaxCoef &&
                                  d > kSubstMinDiff);
  if (!worth) return false;
  for (int i = 0; i < k; ++i) {
    if (mem[i].neg) *rhs -= c.val(mem[i].k);
    const double w = mem[i].v - cc;
    if (std::fabs(w) <= tol) {
      drop_entry(c, mem[i].k);
    } else if (mem[i].neg) {
      set_coef(c, mem[i].k, -w);
      *rhs -= w;
    } else {
      set_coef(c, mem[i].k, w);
    }
  }
  *rhs -= cc;
  return true;
}

void substitute_sets(kctx &c) {
  const lpdata *lp = c.lp();
  // Member records live in the double work area behind the group lists.
  set_member *mem = reinterpret_cast<set_member *>(c.a.dwork);
  const int cap = static_cast<int>(static_cast<long long>(c.a.dlen) * sizeof(double) /
                                   sizeof(set_member));
  for (int t = 0; t < c.ntouched; ++t) {
    const int s = c.a.touched[t];
    const int h = c.a.g->origin[s];
    if (h < 0 || h >= lp->m || lp->rowtype[h] != LPD_ROW_EQ || !row_live(lp, h)) continue;
    const int len = struct_nnz(lp, h);
    if (len <= 0 || len > c.nunit || len > c.a.hits[s]) continue;
    if (substitute_set(c, h, mem, cap)) {
      mipred::flag_unsafe(c.pd->lp, c.r);
      c.changed = 1;
    }
  }
}

// ---- Grouping ----------------------------------------------------------------

// A candidate member of a set: column and its coefficient in the set.
struct cand {
  int j;
  double coef;
};

// The rank of pair set s among the consecutive pair sets of its row.
int pair_rank(const gubsets &g, int s) {
  int d = 1;
  while (s - d >= 0 && g.origin[s - d] == g.origin[s]) ++d;
  return d;
}

bool in_origin(const gubsets &g, int j, int o) {
  for (int p = g.start[j]; p < g.start[j + 1]; ++p)
    if (g.origin[g.list[p]] == o) return true;
  return false;
}

// The two members of pair set s of class-6 row h; fewer when they cannot
// be found.
int pair_members(const kctx &c, int s, cand *out) {
  const gubsets &g = *c.a.g;
  const int o = g.origin[s], h = -(o + 1), d = pair_rank(g, s);
  const lmat *ar = c.lp()->arow;
  int k = 0, unit = 0;
  for (int q = ar->starts[h]; q < ar->starts[h + 1] && k < 2; ++q) {
    const int j = ar->indices[q];
    const double v = ar->values[q];
    if (c.pd->colcnt[j] < 0 || v == 0.0) continue;
    if (std::fabs(v) != 1.0) out[k++] = {j, v > 0 ? 1.0 : -1.0};
    else if (++unit == d && in_origin(g, j, o)) out[k++] = {j, v};
  }
  return k;
}

// A pair set without its two members stops its row's switching columns
// counting for their sets.
void drop_pair_row(kctx &c, int h) {
  const lmat *ar = c.lp()->arow;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int j = ar->indices[q];
    if (c.a.group[j] >= 0) continue;
    if (c.pd->colcnt[j] < 0) c.a.group[j] = 0;
    else if (std::fabs(ar->values[q]) == 1.0) continue;
    withdraw(c, j, true);
  }
}

// Groups the members of set s in r as set group gid. Members taken.
int take_members(kctx &c, int s, int gid) {
  const gubsets &g = *c.a.g;
  const int o = g.origin[s];
  const lpdata *lp = c.lp();
  const int ak = set_orient(lp, o);
  auto take = [&](int j, double coef) {
    if (c.a.group[j] >= 0 || std::fabs(coef) != 1.0) return false;
    const int k = c.pos_of(j);
    if (!c.free_at(k)) return false;
    if (c.mpos) c.mpos[c.nmpos++] = k;
    c.a.group[j] = gid;
    c.code[k] = coef * ak < 0 ? -KG_CODE_SET : KG_CODE_SET;
    withdraw(c, j, false);
    ++c.ngrouped;
    return true;
  };
  int taken = 0;
  if (o >= 0) {
    const lmat *ar = lp->arow;
    for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q)
      if (ar->values[q] != 0.0 && take(ar->indices[q], ar->values[q])) ++taken;
  } else {
    cand m2[2];
    const int k = pair_members(c, s, m2);
    if (k < 2) {
      drop_pair_row(c, -(o + 1));
      return -1;
    }
    for (int i = 0; i < 2; ++i) taken += take(m2[i].j, m2[i].coef) ? 1 : 0;
  }
  return taken;
}

// Members of set s free in r and ungrouped stop counting for their sets.
void withdraw_set(kctx &c, int s) {
  const int o = c.a.g->origin[s];
  if (o < 0) return;
  const lmat *ar = c.lp()->arow;
  for (int q = ar->starts[o]; q < ar->starts[o + 1]; ++q) {
    const int j = ar->indices[q];
    if (c.a.group[j] < 0 && std::fabs(ar->values[q]) == 1.0 && c.free_at(c.pos_of(j)))
      withdraw(c, j, false);
  }
}

void double_codes(kctx &c, int gid) {
  for (int k = 0; k < c.nst; ++k)
    if (c.active(k) && c.a.group[c.col(k)] == gid) c.code[k] *= KG_CODE_EQSET;
}

void form_set_groups(kctx &c) {
  const lpdata *lp = c.lp();
  const int want = struct_nnz(lp, c.r);
  const int room = c.origin ? lp->m : c.nst;
  int nchosen = 0, prev = 1 << 30;
  while (want > 0 && c.ngrouped < want && c.nset < room) {
    const int t = pick_set(c.a, c.ntouched, nchosen, prev);
    if (t < 0) break;
    const int s = c.a.touched[t];
    prev = c.a.hits[s];
    move_to_tail(c.a, c.ntouched, t);
    ++nchosen;
    const int gid = c.nset + 1;
    const int taken = take_members(c, s, gid);
    if (taken <= 0) {
      if (taken == 0) withdraw_set(c, s);
      continue;
    }
    c.nset = gid;
    const int o = c.a.g->origin[s];
    if (c.origin) c.origin[gid - 1] = o;
    // An equality set row taken whole, every stored slot of it a member
    // in the row, holds exactly one 1 inside the group.
    if (o >= 0 && lp->rowtype[o] == LPD_ROW_EQ &&
        taken == lp->arow->starts[o + 1] - lp->arow->starts[o])
      double_codes(c, gid);
  }
}

void singleton_groups(kctx &c) {
  c.ngroups = c.nset;
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    const int j = c.col(k);
    if (c.a.group[j] >= 0) continue;
    c.a.group[j] = ++c.ngroups;
    c.code[k] = singleton_code(c.pd, j);
  }
}

// ---- Conflict edges of GLB rows ------------------------------------------------

void add_edge(const kctx &c, int u, int v) {
  cgraph *cg = c.pd->cg;
  cgraph_add_edge(cg, u, v, 1, kEdgeLimitPerCol * c.pd->lp->n);
}

// The literal side of r read as a GLB row (sum of literals >= side, mt the
// >= orientation), or 0 when an entry is no unit binary. The class is older
// than the right-hand side: with x7 fixed at 1, x2 + x3 + x5 + x7 >= 1 is
// left as x2 + x3 + x5 >= 0, which says nothing.
double glb_side(const kctx &c, int mt) {
  double side = mt * c.pd->rhs[c.r];
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    const int j = c.col(k);
    const double a = mt * c.val(k);
    if (!c.free_at(k)) {
      side -= a * c.pd->lb[j];
      continue;
    }
    if (std::fabs(std::fabs(a) - 1.0) > c.a.par->ztol) return 0.0;
    if (a < 0) side += 1.0;  // -x = (1 - x) - 1
  }
  return side;
}

void glb_edges(kctx &c) {
  const lpdata *lp = c.lp();
  cgraph *cg = c.pd->cg;
  if (!cg || c.nset != 1 || c.ngroups != 2 || !c.origin) return;
  const int h = c.origin[0];
  if (h < 0) return;
  const int mt = -lp->rowtype[c.r];
  int y = -1, members = 0;
  double ay = 0.0;
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    const int j = c.col(k);
    if (c.a.group[j] == 2) y = j, ay = c.val(k);
    else if (c.a.group[j] == 1 && c.val(k) * mt * c.code[k] <= 0) return;
    else if (c.a.group[j] == 1) ++members;
  }
  if (y < 0 || y >= cg->n || active_len(c.pd, h) <= members) return;
  if (glb_side(c, mt) < 1.0 - c.a.par->ztol) return;
  const int ly = mt * ay > 0 ? y + cg->n : y;
  const int oh = set_orient(lp, h);
  const lmat *ar = lp->arow;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int s = ar->indices[q];
    const double v = ar->values[q];
    if (v == 0.0 || c.pd->colcnt[s] < 0 || s == y || c.a.group[s] != 0 || s >= cg->n) continue;
    add_edge(c, v * oh > 0 ? s : s + cg->n, ly);
  }
}

// ---- Conflict edges of cardinality rows ------------------------------------------

// The sign sigma of a cardinality row with side 0 whose columns of one
// sign all lie in one set group with positive codes (that group: *gid),
// or 0. The group's one 1 bounds the sum of the other sign only from the
// side the row bounds: a <= row caps its positive columns by its negative
// ones (sigma -1), a >= row its negative columns by its positive ones
// (sigma +1), and an equality does both. Read the wrong way,
// x2 + x3 - x1 - x4 >= 0 with x1 + x4 <= 1 made x2 and x3 a conflict pair
// and cut off every point with both at 1.
int card_sigma(const kctx &c, int *gid) {
  const int type = c.lp()->rowtype[c.r];
  for (int sigma : {-1, 1}) {
    if (type != LPD_ROW_EQ && type != (sigma < 0 ? LPD_ROW_LE : LPD_ROW_GE)) continue;
    int g = 0, cnt = 0;
    bool ok = true;
    for (int k = 0; k < c.nst && ok; ++k) {
      if (!c.active(k) || c.val(k) * sigma <= 0) continue;
      const int gk = c.a.group[c.col(k)];
      ++cnt;
      if (gk > c.nset || c.code[k] <= 0 || (g && gk != g)) ok = false;
      g = gk;
    }
    if (ok && cnt > 0) return *gid = g, sigma;
  }
  return 0;
}

// Members of group gid in r.
int group_size(const kctx &c, int gid) {
  int k = 0;
  for (int p = 0; p < c.nst; ++p)
    if (c.active(p) && c.a.group[c.col(p)] == gid) ++k;
  return k;
}

// Whether every active coefficient of r is +1 or -1. The row's class can
// be older than its coefficients: a set substitution may have left
// 2 x1 + 2 x5 = 1 in a row read as one of unit binaries, and the
// cardinality steps below count columns, not weights.
bool unit_coefficients(const kctx &c) {
  for (int k = 0; k < c.nst; ++k)
    if (c.active(k) && std::fabs(std::fabs(c.val(k)) - 1.0) > c.a.par->ztol) return false;
  return true;
}

// The columns of the other sign are pairwise in conflict (their sum is at
// most the one 1 of the group), and each conflicts with the members of the
// group's set row outside r.
void cardinality_edges(kctx &c) {
  constexpr int kMaxOutsideWork = 10;  // set-row entries looked at before giving up
  cgraph *cg = c.pd->cg;
  if (!cg || c.a.recheck || c.pd->rhs[c.r] != 0.0 || !unit_coefficients(c)) return;
  int gid = 0;
  const int sigma = card_sigma(c, &gid);
  if (!sigma || (c.nset <= 2 && c.ngroups == c.nset)) return;
  const lpdata *lp = c.lp();
  const int h = c.origin && c.origin[gid - 1] >= 0 ? c.origin[gid - 1] : -1;
  const int outside =
      h >= 0 ? lp->arow->starts[h + 1] - lp->arow->starts[h] - group_size(c, gid) : 0;
  int total = 0;
  bool added = false;
  for (int k = 0; k < c.nst; ++k) {
    const int ja = c.col(k);
    if (!c.active(k) || c.val(k) * sigma >= 0 || ja >= cg->n) continue;
    total += outside;
    for (int q = k + 1; q < c.nst; ++q) {
      const int jb = c.col(q);
      if (!c.active(q) || c.val(q) * sigma >= 0 || jb >= cg->n) continue;
      if (c.a.group[jb] == c.a.group[ja]) continue;
      add_edge(c, ja, jb);
      added = true;
    }
    if (h < 0 || total > kMaxOutsideWork || !added) continue;
    const int oh = set_orient(lp, h);
    const lmat *ar = lp->arow;
    for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
      const int s = ar->indices[q];
      if (ar->values[q] == 0.0 || c.pd->colcnt[s] < 0 || c.a.group[s] != 0 || s >= cg->n) continue;
      add_edge(c, ja, ar->values[q] * oh > 0 ? s : s + cg->n);
    }
  }
}

// ---- Redundant and forcing cardinality rows ---------------------------------------

// Deletes r (singleton follow-up on). The status to return.
int delete_r(kctx &c) {
  const int d = delete_row(c.r, c.pd, c.a.ps, 1, 0, nullptr, nullptr, nullptr, 0, "kgub");
  clear_view(c);
  return presolve_stops(d) ? d : c.zeroed + 1;
}

// Fixes every free column of set row h outside group gid out of the set.
// 0, or 3 when a push failed.
int force_set(kctx &c, int h, int gid) {
  lpdata *lp = c.pd->lp;
  const int oh = set_orient(lp, h);
  const lmat *ar = lp->arow;
  for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
    const int j = ar->indices[q];
    const double v = ar->values[q];
    if (v == 0.0 || c.pd->colcnt[j] < 0 || c.pd->lb[j] == c.pd->ub[j] || c.a.group[j] == gid)
      continue;
    if (!fix_literal_zero(c.pd, c.a.st, c.a.ps, j, v * oh > 0 ? 1 : -1)) return KG_NOMEM;
    c.a.group[j] = 0;
    note_changed(c.a.chg, c.a.nchg, c.a.chgmark, j, KG_MARK_FIXED);
    c.changed = 1;
  }
  if (lp->rowtype[h] != LPD_ROW_EQ) {
    make_equality(lp, h);
    c.changed = 1;
  }
  return 0;
}

// Whether the forced row r (read with orientation sa) is the sum of its
// groups' set rows: each set row is a live equality whose live entries are
// exactly its group's members in r, each with the literal it has in r, and
// the literal sides add up to r's. Forcing one set can fix a column that
// another set's row shares outside r at its literal 1; that set then has
// no 1 left for its group, and r, which still asks for one, is no longer
// implied (the model may well be infeasible).
bool implied_by_sets(const kctx &c, int sa) {
  const lpdata *lp = c.lp();
  const double tol = c.a.par->ztol;
  double side_r = sa * c.pd->rhs[c.r];
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    const int g = c.a.group[c.col(k)];
    if (g < 1 || g > c.nset) return false;
    const int h = c.origin[g - 1];
    if (h < 0 || !row_live(lp, h)) return false;
    const double v = mipred::row_coef(lp, h, c.col(k));
    if (v == 0.0 || (v * set_orient(lp, h) > 0) != (c.val(k) * sa > 0)) return false;
    if (c.val(k) * sa < 0) side_r += 1.0;
  }
  double side_sets = 0.0;
  const lmat *ar = lp->arow;
  for (int s = 0; s < c.nset; ++s) {
    const int h = c.origin[s];
    if (h < 0 || !row_live(lp, h) || lp->rowtype[h] != LPD_ROW_EQ) return false;
    const int oh = set_orient(lp, h);
    double side = oh * c.pd->rhs[h];
    for (int q = ar->starts[h]; q < ar->starts[h + 1]; ++q) {
      const int j = ar->indices[q];
      const double v = ar->values[q];
      if (v == 0.0 || c.pd->colcnt[j] < 0) continue;
      if (c.a.group[j] != s + 1 || std::fabs(std::fabs(v) - 1.0) > tol) return false;
      if (v * oh < 0) side += 1.0;
    }
    side_sets += side;
  }
  return std::fabs(side_sets - side_r) <= tol;
}

// 1 when the step settled the row (the status is in *out), else 0.
int cardinality_sets(kctx &c, int *out) {
  const lpdata *lp = c.lp();
  if (c.ngroups != c.nset || !c.origin || !unit_coefficients(c)) return 0;
  int sa = lp->rowtype[c.r] == LPD_ROW_GE ? -1 : 1;
  int pos = 0, neg = 0;
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    (c.val(k) * sa * c.code[k] > 0 ? pos : neg)++;
  }
  if (neg && !(pos == 0 && lp->rowtype[c.r] == LPD_ROW_EQ)) return 0;
  if (neg) sa = -sa;
  int negcoef = 0;
  for (int k = 0; k < c.nst; ++k)
    if (c.active(k) && c.val(k) * sa < 0) ++negcoef;
  const double F = c.pd->rhs[c.r] * sa + negcoef;
  if (!(F > 0) || std::fabs(F - c.nset) > c.a.par->ztol) return 0;
  if (lp->rowtype[c.r] != LPD_ROW_EQ) {
    *out = delete_r(c);
    return 1;
  }
  for (int s = 0; s < c.nset; ++s)
    if (c.origin[s] < 0) return 0;
  for (int s = 0; s < c.nset; ++s) {
    const int h = c.origin[s];
    if (!row_live(lp, h)) continue;
    if (force_set(c, h, s + 1)) {
      *out = finish(c, KG_NOMEM);
      return 1;
    }
  }
  if (!row_live(lp, c.r)) {
    *out = finish(c, c.changed + c.zeroed);
    return 1;
  }
  // The fixings hold at every point; r goes only when the set rows now
  // say what it says.
  *out = implied_by_sets(c, sa) ? delete_r(c) : finish(c, c.changed + c.zeroed);
  return 1;
}

// ---- Activity slacks and the fixing checks -------------------------------------

struct slacks {
  double a_lo = 0, a_hi = 0;
  int n_lo = 0, n_hi = 0;
};

// The group extremes and the row's slacks over its groups, in the double
// work area: group values, then (behind 2 nst doubles) the set minimum and
// the group position lists.
slacks compute_slacks(kctx &c, kfix_view &v) {
  for (int t = 0; t < c.ntouched; ++t) c.a.hits[c.a.touched[t]] = 0;
  c.ntouched = 0;
  v.gval = c.a.dwork;
  v.gmin = reinterpret_cast<int *>(c.a.dwork + 2 * c.nst);
  v.gpos = v.gmin + c.nst;
  for (int g = 0; g < c.ngroups; ++g) v.gval[g] = -1e30, v.gpos[g] = -1, v.gmin[g] = -1;
  double rhs = c.pd->rhs[c.r];
  auto sc = [&](int k) { return c.code[k] < 0 ? -c.val(k) : c.val(k); };
  for (int k = 0; k < c.nst; ++k) {
    if (!c.active(k)) continue;
    if (c.code[k] < 0) rhs -= c.val(k);
    const int g = c.a.group[c.col(k)] - 1;
    if (g < 0) continue;
    const double x = sc(k);
    if (v.gpos[g] < 0 || x > v.gval[g]) v.gval[g] = x, v.gpos[g] = k;
    if (g < c.nset && (v.gmin[g] < 0 || x < sc(v.gmin[g]))) v.gmin[g] = k;
  }
  slacks s;
  s.a_lo = s.a_hi = rhs;
  for (int g = 0; g < c.nset; ++g) {
    const int pl = v.gmin[g], ph = v.gpos[g];
    if (pl < 0) continue;
    const bool eq = std::abs(c.code[pl]) == KG_CODE_EQSET;
    s.a_lo -= eq ? sc(pl) : std::min(sc(pl), 0.0);
    s.a_hi -= eq ? sc(ph) : std::max(sc(ph), 0.0);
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

// The fixing checks, again while they fix columns. 0 to go on, else 1
// with the call's status in *out.
int fixing_checks(kctx &c, kfix_view &v, slacks &s, int *out) {
  v.r = c.r, v.S = c.nset, v.G = c.ngroups, v.n = c.nst;
  v.col = c.lp()->arow->indices + c.q0, v.val = c.lp()->arow->values + c.q0;
  v.code = c.code, v.group = c.a.group, v.origin = c.origin, v.colwork = c.a.colwork;
  s = compute_slacks(c, v);
  v.a_lo = &s.a_lo, v.a_hi = &s.a_hi, v.n_lo = &s.n_lo, v.n_hi = &s.n_hi;
  v.chg = c.a.chg, v.nchg = c.a.nchg, v.chgmark = c.a.chgmark;
  int fixed = 0, eliminated = 0;
  v.changed = &c.changed, v.fixed = &fixed, v.eliminated = &eliminated;
  do {
    if (c.origin) {
      const int gs = kgub_check_gub_sets(c.pd, c.a.par, c.a.st, c.a.ps, v, c.origin);
      if (gs < 0 || gs > 1 || presolve_stops(gs)) return *out = finish(c, gs), 1;
      if (gs == 1) c.changed = 1;
      if (!row_live(c.lp(), c.r)) return *out = finish(c, c.changed), 1;
    }
    fixed = 0;
    const int st = kgub_check_for_fixed(c.pd, c.a.par, c.a.st, c.a.ps, v);
    if (st) return *out = finish(c, st), 1;
    if (!row_live(c.lp(), c.r)) return *out = finish(c, c.changed), 1;
  } while (fixed);
  return 0;
}

// The coefficient tightening over the groups, with the slacks the fixing
// checks left.
ktight_view tight_view(kctx &c, const kfix_view &v, const slacks &s) {
  ktight_view t;
  t.r = c.r, t.S = c.nset, t.G = c.ngroups, t.n = c.nst;
  t.col = c.lp()->arow->indices + c.q0, t.val = c.pd->lp->arow->values + c.q0;
  t.group = c.a.group, t.gpos = v.gpos, t.code = c.code;
  t.a_lo = &s.a_lo, t.a_hi = &s.a_hi, t.n_lo = &s.n_lo, t.n_hi = &s.n_hi;
  t.zeroed = &c.zeroed, t.changed = &c.changed;
  return t;
}

void tighten(kctx &c, const kfix_view &v, const slacks &s) {
  ktight_view t = tight_view(c, v, s);
  if (c.mpos) coef_tigth_kgub2(c.a.equal_switch, c.pd, c.a.par, c.a.ps, t, c.mpos, c.nmpos);
  else coef_tigth_kgub(1, c.a.equal_switch, c.pd, c.a.par, c.a.ps, t);
}

// The GLB or cardinality row's own check against its equality sets. 1
// when the call ends (its status in *out), else 0 to go on grouping.
int own_checks(kctx &c, bool glb, int *out) {
  kglb_args g;
  g.r = c.r, g.q0 = c.q0, g.nst = c.nst, g.group = c.a.group, g.hits = c.a.hits;
  g.touched = c.a.touched, g.ntouched = c.ntouched, g.g = c.a.g;
  g.st = c.a.st, g.par = c.a.par, g.ps = c.a.ps, g.recheck = c.a.recheck;
  g.glb_recheck = c.a.glb_recheck, g.zeroed = &c.zeroed;
  g.scratch = c.mpos ? c.mpos : nullptr, g.scratch_len = c.mpos ? c.nst : 0;
  const int st = glb ? check_GLB_irow(c.pd, g) : check_invar_irow(c.pd, g);
  if (presolve_stops(st)) return *out = finish(c, st), 1;
  if (st == 2) return *out = finish(c, c.zeroed + 1), 1;
  if (st == 1) c.changed = 1;
  if (c.a.recheck || c.lp()->rowclass[c.r] == RCLS_SWITCHK)
    return *out = finish(c, c.changed + c.zeroed), 1;
  return 0;
}

// Whether the view's lists fit the lent work areas.
bool fits(const kctx &c) {
  return c.a.roomlen >= c.nst && c.a.dlen >= 3 * c.nst + 2 && c.a.touched && c.a.g;
}

}  // namespace

int kgub_pre(predata *pd, int r, const kgub_args &a) {
  const lpdata *lp = pd->lp;
  if (!a.recheck && a.nchg) *a.nchg = 0;
  if (struct_nnz(lp, r) <= 1) return 0;
  kctx c(pd, a, r);
  if (!fits(c)) return 0;
  build_view(c);
  const int cls = lp->rowclass[r];
  const bool glb = cls == RCLS_COVER || cls == RCLS_COVER_R;
  if (cls == RCLS_BIN_UNIT || glb) {
    int out = 0;
    if (own_checks(c, glb, &out)) return out;
  } else if (cls == RCLS_SWITCHK) {
    if (lp->rowtype[r] != LPD_ROW_EQ) return finish(c, 0);
    substitute_sets(c);
  } else {
    substitute_sets(c);
  }
  if (struct_nnz(lp, r) > 0) form_set_groups(c);
  if (c.nset == 0) {
    const bool go_on = a.no_sets_ok && lp->rowtype[r] != LPD_ROW_EQ &&
                       (cls == RCLS_BIN_UNIT || cls == RCLS_KNAPSACK || cls == RCLS_BIN_1NU);
    if (!go_on) return finish(c, c.changed);
  }
  singleton_groups(c);
  if (glb && !a.recheck) glb_edges(c);
  int out = 0;
  if (cls == RCLS_BIN_UNIT && c.nset > 0) {
    cardinality_edges(c);
    if (cardinality_sets(c, &out)) return out;
  }
  kfix_view v;
  slacks s;
  if (fixing_checks(c, v, s, &out)) return out;
  tighten(c, v, s);
  if (!c.changed && !c.zeroed) {
    ktight_view t = tight_view(c, v, s);
    int deleted = 0;
    const int st = kgub_neighbour_rows(pd, a.par, a.ps, t, &deleted);
    if (deleted) {
      clear_view(c);
      return presolve_stops(st) ? st : c.zeroed + 1;
    }
  }
  return finish(c, c.changed + c.zeroed);
}

}  // namespace kgub
