// The check of one GUB row R against the GUB rows that share its columns.
// Every conclusion rests on rows of the exact GUB form (binary +-1
// entries, normalised right-hand side 1: at most one literal is 1, exactly
// one for an equality), checked when the row is read:
//  - a row holding three members of R with the opposite literal cannot be
//    met; two opposite members carry exactly one 1 between them, so every
//    other literal of both rows is 0 and R is the equality of the two;
//  - one opposite member j and a shared member l with R's literal: the
//    other row says lit(l) <= lit(j), R says lit(l) + lit(j) <= 1, so l's
//    literal is 0;
//  - a row inside R (R's literals) is implied by R; an equality inside R
//    zeroes R's other literals and then implies R; R inside a row is
//    implied by it, and an equality R zeroes the row's outside literals;
//  - when the rows of a cover of R (gub_cover.cpp) all hold one more
//    literal, that literal conflicts with every member: an equality R
//    zeroes it, an inequality R takes it in, and the rows that then lie
//    inside R go.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "mip/pool/cgraph.h"
#include "mip/presolve/gub/gub_focus.h"
#include "mip/presolve/gub/gub_focus_ops.h"
#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace fop {

constexpr int kMaxMembers = 2000;    // longer focus rows are left alone
constexpr int kMaxOutside = 64;      // candidate rows with more outside literals add no cover key
constexpr int kMinCoverRows = 2;     // one row around R is the containment case
constexpr int kMaxPairEdges = 200;   // conflict edges one pair of rows may add
constexpr int kEdgeLimitPerCol = 3;  // the graph's edge limit: this many per column
constexpr int kMinEdgeRowCols = 3;  // a row of two columns already is an edge

// Whether row i holds a live column with nonlinear terms: the checks
// substitute and merge literals, which would leave those terms behind.
bool holds_nonlinear(const focus_call &c, int i) {
  const lpdata *lp = c.pd->lp;
  if (!lp->colflags) return false;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] != 0.0 && c.pd->colcnt[ar->indices[q]] >= 0 &&
        mipred::col_nl(lp, ar->indices[q]))
      return true;
  return false;
}

bool usable(const focus_call &c, int i) {
  const lpdata *lp = c.pd->lp;
  return mipred::row_live(lp, i) && gub_row_class(lp->rowclass[i]) &&
         gub_form(c.pd, i, gub_sigma(lp, i)) && !holds_nonlinear(c, i);
}

bool read_usable(const focus_call &c, int i, row_view &v) {
  const lpdata *lp = c.pd->lp;
  v = row_view{};
  if (!mipred::row_live(lp, i) || !gub_row_class(lp->rowclass[i])) return false;
  const lmat *ar = lp->arow;
  const int sg = gub_sigma(lp, i);
  return gub_form_each(c.pd, i, sg, [&](int q) {
    const int j = ar->indices[q], mk = c.w->mark[j];
    if (mipred::col_nl(lp, j)) return false;
    if (mk >= 0) {
      ++v.nout;
    } else if (lit_sign(sg, ar->values[q]) == c.w->msign[-mk - 1]) {
      ++v.nsame;
    } else {
      if (v.nopp < 3) v.opp[v.nopp] = j;
      ++v.nopp;
    }
    return true;
  });
}

// Restricted mode lists the fixing instead (code j + 1 at the upper
// bound, -(j + 1) at the lower), each column once.
int propose(focus_call &c, int j, int s) {
  const predata *pd = c.pd;
  if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j]) {
    const double lit = s > 0 ? pd->lb[j] : 1.0 - pd->lb[j];
    return lit == 0.0 ? 0 : KG_INFEASIBLE;
  }
  std::vector<signed char> &pr = c.w->proposed;
  if (static_cast<int>(pr.size()) < pd->lp->n) pr.resize(pd->lp->n, 0);
  const signed char at = s > 0 ? -1 : 1;  // -1: at the lower bound
  if (pr[j]) return pr[j] == at ? 0 : KG_INFEASIBLE;
  if (!c.chg || !c.nchg) return 0;
  pr[j] = at;
  c.chg[(*c.nchg)++] = at * (j + 1);
  return 1;
}

int zero_lit(focus_call &c, int j, int s, int prop) {
  if (c.restricted) return propose(c, j, s);
  return zero_literal(c.pd, c.st, c.ps, j, s, c.chg, c.nchg, false, prop == kPropagate);
}

// Deletes row i, retiring its set. A kernel status outside 0 .. 2, or 0.
int drop_row(focus_call &c, int i) {
  const int m = c.pd->lp->m;
  if (c.g && c.g->row_set && c.g->row_set[i]) c.g->origin[c.g->row_set[i] - 1] = -(i + 1) - m;
  const int d = delete_row(i, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "kgub");
  return presolve_stops(d) ? d : 0;
}

// Marks (with a fresh stamp) the members of R that row i holds.
int stamp_members_of(focus_call &c, int i) {
  const lmat *ar = c.pd->lp->arow;
  const int s = ++c.w->stamp_no;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (live_entry(c.pd, q) && c.w->mark[ar->indices[q]] < 0)
      c.w->stamp[-c.w->mark[ar->indices[q]] - 1] = s;
  return s;
}

}  // namespace fop

// The targets are listed first: a fixing's propagation may remove a later
// one, which is then checked at its value.
int fop::fixe_grow_pos_irow(focus_call &c, int R, int P) {
  (void)R;
  const lmat *ar = c.pd->lp->arow;
  const int sp = gub_sigma(c.pd->lp, P);
  std::vector<std::pair<int, int>> &t = c.w->targets;
  t.clear();
  bool holds = false;
  for (int q = ar->starts[P]; q < ar->starts[P + 1]; ++q) {
    if (!live_entry(c.pd, q)) continue;
    const int j = ar->indices[q], mk = c.w->mark[j];
    if (mk >= 0) continue;
    if (c.pd->lb[j] != c.pd->ub[j]) holds = true;
    const int s = lit_sign(sp, ar->values[q]);
    if (s == c.w->msign[-mk - 1]) t.emplace_back(j, s);
  }
  const int z = zero_targets(c, t, kPropagate);
  if (fails(z) || c.restricted) return z;
  return holds ? 1 : 0;
}

int fop::fixe_irow_not_grow(focus_call &c, int R, int P) {
  const int s = stamp_members_of(c, P);
  std::vector<std::pair<int, int>> &t = c.w->targets;
  row_targets(
      c, R,
      [&](int j) {
        const int mk = c.w->mark[j];
        return mk < 0 && c.w->stamp[-mk - 1] != s;
      },
      t);
  return zero_targets(c, t, kPropagate);
}

int fop::fixe_grow_not_irow(focus_call &c, int R, int P) {
  (void)R;
  std::vector<std::pair<int, int>> &t = c.w->targets;
  row_targets(
      c, P, [&](int j) { return c.w->mark[j] >= 0; }, t);
  return zero_targets(c, t, kPropagate);
}

namespace fop {

// Two opposite members j, l: exactly one of their literals in R is 1, so
// every other literal of both rows is 0: N's columns outside R, R's
// members N does not hold, and the members N shares with R's literal.
int two_opposite(focus_call &c, int r, int i, const row_view &v) {
  if (const int z = fixe_grow_not_irow(c, r, i); fails(z)) return z;
  if (const int z = fixe_irow_not_grow(c, r, i); fails(z)) return z;
  if (v.nsame > 0)
    if (const int z = fixe_grow_pos_irow(c, r, i); fails(z)) return z;
  make_equality(c.pd->lp, r);
  mipred::flag_unsafe(c.pd->lp, r);
  if (const int d = drop_row(c, i)) return d;
  return KG_CHANGED;
}

// Containment of row i and R (no opposite member). A status, or kGoOn to
// go on with the next row.
int containment(focus_call &c, int r, int i, const row_view &v, int nmem) {
  const lpdata *lp = c.pd->lp;
  if (v.nout == 0 && v.nsame > 0) {
    if (lp->rowtype[i] != LPD_ROW_EQ) {
      if (const int d = drop_row(c, i)) return d;
      return KG_CHANGED;
    }
    if (c.restricted) return kGoOn;
    if (const int z = fixe_irow_not_grow(c, r, i); fails(z)) return z;
    if (const int d = drop_row(c, r)) return d;
    return KG_ZEROED;
  }
  if (v.nsame == nmem && v.nout > 0) {
    if (lp->rowtype[r] != LPD_ROW_EQ) {
      if (const int d = drop_row(c, r)) return d;
      return KG_ZEROED;
    }
    if (c.restricted) return kGoOn;
    if (const int z = fixe_grow_not_irow(c, r, i); fails(z)) return z;
    if (const int d = drop_row(c, i)) return d;
    return KG_CHANGED;
  }
  return kGoOn;
}

// The conflict-graph vertex of column j's literal of sign s.
int vertex(const cgraph *g, int j, int s) { return s > 0 ? j : j + g->n; }

bool in_graph(const focus_call &c, int j) { return c.pd->cg && j < c.pd->cg->n; }

void add_edge(focus_call &c, int u, int su, int v, int sv) {
  cgraph *g = c.pd->cg;
  if (!in_graph(c, u) || !in_graph(c, v) || u == v) return;
  cgraph_add_edge(g, vertex(g, u, su), vertex(g, v, sv), 1, kEdgeLimitPerCol * g->n);
}

// One opposite member a0 and no shared member with R's literal: with any
// other literal of R at 1, R zeroes a0's literal, so row i's literal of a0
// is 1 and every other literal of i is 0. Edges between the two sides.
void opposite_pair_edges(focus_call &c, int r, int i, int a0) {
  if (!c.pd->cg) return;
  const lmat *ar = c.pd->lp->arow;
  const int sr = gub_sigma(c.pd->lp, r), si = gub_sigma(c.pd->lp, i);
  int added = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    if (!live_entry(c.pd, q) || c.w->mark[ar->indices[q]] < 0) continue;
    const int y = ar->indices[q], sy = lit_sign(si, ar->values[q]);
    for (int p = ar->starts[r]; p < ar->starts[r + 1] && added < kMaxPairEdges; ++p) {
      if (!live_entry(c.pd, p) || ar->indices[p] == a0) continue;
      add_edge(c, ar->indices[p], lit_sign(sr, ar->values[p]), y, sy), ++added;
    }
  }
}

// Rows R and N sharing only a0, with opposite literals: exactly one of
// lit_R(a0), lit_N(a0) is 1 when both rows are met with one 1 each, and
// the other literals of R and N together hold at most one 1. A third GUB
// row U over these columns then says more.
struct pair_cols {
  std::vector<std::pair<int, int>> nside;  // N's columns outside R (column, sign), sorted
  int a0 = -1, sr0 = 0;                    // a0 and its literal sign in R
};

// U's live columns read against R, N and a0.
struct third_view {
  int a0_sign = 0;  // a0's literal sign in U, 0 when U does not hold a0
  int cr = 0, cn = 0, opp = 0, out = 0;
};

int nside_sign(const pair_cols &p, int j) {
  auto it = std::lower_bound(p.nside.begin(), p.nside.end(), std::make_pair(j, -2));
  return it != p.nside.end() && it->first == j ? it->second : 0;
}

third_view read_third(const focus_call &c, int u, const pair_cols &p) {
  const lmat *ar = c.pd->lp->arow;
  const int su = gub_sigma(c.pd->lp, u);
  third_view t;
  for (int q = ar->starts[u]; q < ar->starts[u + 1]; ++q) {
    if (!live_entry(c.pd, q)) continue;
    const int j = ar->indices[q], sg = lit_sign(su, ar->values[q]), mk = c.w->mark[j];
    if (j == p.a0) {
      t.a0_sign = sg;
    } else if (mk < 0) {
      (sg == c.w->msign[-mk - 1] ? t.cr : t.opp)++;
    } else if (const int ns = nside_sign(p, j)) {
      (sg == ns ? t.cn : t.opp)++;
    } else {
      ++t.out;
    }
  }
  return t;
}

// Zeroes the literals in row i of the columns of R (in_r) or of N's
// outside columns, a0 left out, that row u does not hold (or holds, with
// held set). 1 when a column was fixed, 0, or a failing status.
int zero_side(focus_call &c, int i, int u, const pair_cols &p, bool in_r, bool held) {
  const lmat *ar = c.pd->lp->arow;
  std::vector<int> inu;
  for (int q = ar->starts[u]; q < ar->starts[u + 1]; ++q)
    if (live_entry(c.pd, q)) inu.push_back(ar->indices[q]);
  std::sort(inu.begin(), inu.end());
  row_targets(
      c, i,
      [&](int j) {
        if (j == p.a0 || (c.w->mark[j] < 0) != in_r || (!in_r && !nside_sign(p, j))) return false;
        return std::binary_search(inu.begin(), inu.end(), j) == held;
      },
      c.w->targets);
  return zero_targets(c, c.w->targets, kPlain);
}

// One third row U. A status, 0 when nothing was done.
int third_row(focus_call &c, int r, int n, int u, const pair_cols &p) {
  lpdata *lp = c.pd->lp;
  const third_view t = read_third(c, u, p);
  const bool r_eq = lp->rowtype[r] == LPD_ROW_EQ, n_eq = lp->rowtype[n] == LPD_ROW_EQ;
  if (t.a0_sign) {
    if (t.out || t.opp) return KG_NONE;
    // U holds a0 with N's literal: a 1 among U's members of R would put
    // lit_N(a0) at 1 beside it. With R's literal, the same for N.
    const bool n_lit = t.a0_sign != p.sr0;
    const int z = zero_side(c, u, u, p, n_lit, true);
    return fails(z) ? z : (z ? KG_CHANGED : KG_NONE);
  }
  const int others = active_len(c.pd, r) + active_len(c.pd, n) - 2;
  if (t.out) {
    // Both equalities: one of R's or N's other literals is 1 and U holds
    // all of them, so U's outside literals are 0 and U is implied.
    if (!r_eq || !n_eq || t.opp || t.cr + t.cn != others) return KG_NONE;
    if (const int z = zero_in_row(
            c, u, [&](int j) { return j != p.a0 && c.w->mark[j] >= 0 && !nside_sign(p, j); },
            kPlain);
        fails(z))
      return z;
    if (const int d = drop_row(c, u)) return d;
    return KG_CHANGED;
  }
  if (t.opp || t.cr + t.cn == 0) return KG_NONE;
  if (lp->rowtype[u] == LPD_ROW_EQ && t.cr + t.cn != others) {
    // U = 1 over R's and N's other columns: the ones U leaves out are 0.
    if (const int z = zero_side(c, r, u, p, true, false); fails(z)) return z;
    if (const int z = zero_side(c, n, u, p, false, false); fails(z)) return z;
  }
  if (lp->rowtype[u] == LPD_ROW_EQ) {
    // One 1 in U, and lit_R(a0) + lit_N(a0) = 1: both rows are met exactly.
    if (!r_eq) make_equality(lp, r), mipred::flag_unsafe(lp, r);
    if (!n_eq) make_equality(lp, n), mipred::flag_unsafe(lp, n);
  }
  if (const int d = drop_row(c, u)) return d;
  return KG_CHANGED;
}

// The third GUB rows over N's columns outside R.
int third_rows(focus_call &c, int r, int n, int a0) {
  const lpdata *lp = c.pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  pair_cols p;
  p.a0 = a0, p.sr0 = c.w->msign[-c.w->mark[a0] - 1];
  const int sn = gub_sigma(lp, n);
  for (int q = ar->starts[n]; q < ar->starts[n + 1]; ++q)
    if (live_entry(c.pd, q) && c.w->mark[ar->indices[q]] >= 0)
      p.nside.emplace_back(ar->indices[q], lit_sign(sn, ar->values[q]));
  std::sort(p.nside.begin(), p.nside.end());
  std::vector<int> rows;
  for (auto [j, sg] : p.nside)
    for (int k = ac->starts[j]; k < ac->starts[j + 1]; ++k)
      if (ac->values[k] != 0.0 && ac->indices[k] != n && ac->indices[k] != r)
        rows.push_back(ac->indices[k]);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  int result = KG_NONE;
  for (int u : rows) {
    if (!usable(c, u) || !usable(c, n) || !mipred::row_live(lp, r)) continue;
    const int z = third_row(c, r, n, u, p);
    if (fails(z)) return z;
    if (z) result = KG_CHANGED;
  }
  return result;
}

// The member x of R that row i (holding the others with R's literals)
// does not hold, with its coefficient in R.
std::pair<int, double> member_left_out(focus_call &c, int r, int i) {
  const lmat *ar = c.pd->lp->arow;
  const int s = stamp_members_of(c, i);
  std::pair<int, double> x{-1, 0.0};
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (live_entry(c.pd, p) && c.w->stamp[-c.w->mark[ar->indices[p]] - 1] != s)
      x = {ar->indices[p], ar->values[p]};
  return x;
}

// x lies in the equality R only and the other members of R are at most
// one 1 (row i holds them), so x = (rhs - the others) / a is 0 or 1 at
// every point: x goes through R, R with it. 2 done, 3 a push failed.
int eliminate_through_row(focus_call &c, int r, int x, double a) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!store_elimination_row(pd, c.st, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs, pd->colcnt, 1, r,
                             x, c.ps, 0))
    return KG_NOMEM;
  if (c.ps) --c.ps->ncons, --c.ps->nvars, --c.ps->nint, --c.ps->nnzA;
  if (pd->isbin && pd->isbin[x]) {
    pd->isbin[x] = 0;
    if (c.ps) --c.ps->nbin;
  }
  const double y = -pd->cost[x] / a;
  if (y != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst -= y * pd->rhs[r];
  pd->colcnt[x] = -1;
  if (c.g && c.g->row_set && c.g->row_set[r]) c.g->origin[c.g->row_set[r] - 1] = -(r + 1) - lp->m;
  lp->rowflags[r] |= ROWF_REMOVED;
  lp->rowclass[r] = RCLS_REMOVED;
  return KG_ZEROED;
}

// x's implication pair: the equality R and row i, unless the pair held
// names a shorter equality GUB row and a second GUB row, both live.
void keep_implication_pair(focus_call &c, int r, int i, int x) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int t = pd->ip ? pd->ip->intmap[x] : -1;
  if (t < 0 || !pd->gubrow) return;
  const int a = pd->gubrow[2 * t] - 1, b = pd->gubrow[2 * t + 1] - 1;
  auto gub_live = [&](int u) {
    return u >= 0 && mipred::row_live(lp, u) && gub_row_class(lp->rowclass[u]);
  };
  if (gub_live(a) && gub_live(b) && lp->rowtype[a] == LPD_ROW_EQ && lp->row_nnz[a] < lp->row_nnz[r])
    return;
  pd->gubrow[2 * t] = r + 1, pd->gubrow[2 * t + 1] = i + 1;
}

// R an equality and row i holding all of R's members but x with R's
// literals. x in R only: x goes through R (2). Otherwise a literal of i
// outside R at 1 zeroes those members, so x's literal in R is 1 (an edge
// to its complement), and x's implication pair names R and i.
int one_outside_member(focus_call &c, int r, int i) {
  if (c.pd->lp->rowtype[r] != LPD_ROW_EQ) return KG_NONE;
  const auto [x, a] = member_left_out(c, r, i);
  if (x < 0) return KG_NONE;
  if (c.pd->colcnt[x] == 1) return eliminate_through_row(c, r, x, a);
  keep_implication_pair(c, r, i, x);
  if (!c.pd->cg) return KG_NONE;
  const lmat *ar = c.pd->lp->arow;
  const int sx = lit_sign(gub_sigma(c.pd->lp, r), a), si = gub_sigma(c.pd->lp, i);
  int added = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1] && added < kMaxPairEdges; ++q)
    if (live_entry(c.pd, q) && c.w->mark[ar->indices[q]] >= 0)
      add_edge(c, ar->indices[q], lit_sign(si, ar->values[q]), x, -sx), ++added;
  return KG_NONE;
}

int live_members(const focus_call &c) {
  int k = 0;
  for (int j : c.w->members)
    if (c.pd->colcnt[j] >= 0 && c.pd->lb[j] != c.pd->ub[j]) ++k;
  return k;
}

// Whether column j is a member of R that O (stamped s) does not hold.
bool member_outside(const focus_call &c, int j, int s) {
  const int mk = c.w->mark[j];
  return mk < 0 && c.w->stamp[-mk - 1] != s && c.pd->colcnt[j] >= 0 && c.pd->lb[j] != c.pd->ub[j];
}

// The literal code of member j of R as its literal in R (or the complement).
int member_code(const focus_call &c, int j, bool complement) {
  const int s = c.w->msign[-c.w->mark[j] - 1];
  return (s > 0) != complement ? j : ~j;
}

// Conflict-graph neighbours of gamma on members of R outside O.
void gamma_neighbours(focus_call &c, outside_one &o) {
  cgraph *g = c.pd->cg;
  if (!g || o.G >= g->n) return;
  int slot, *next, *target;
  cgraph_get_prt_adj_edges(g, vertex(g, o.G, o.sg), &slot, &next, &target);
  const int n = g->n, cap = static_cast<int>(c.w->members.size());
  for (; slot >= 0; slot = next[slot]) {
    const int v = target[slot], y = v < n ? v : v - n, sy = v < n ? 1 : -1;
    if (y >= c.pd->lp->n || !member_outside(c, y, o.stamp)) continue;
    if (sy == c.w->msign[-c.w->mark[y] - 1]) {
      if (static_cast<int>(o.lits.size()) < cap) o.lits.push_back(member_code(c, y, false));
    } else if (o.flip < 0) {
      o.flip = y, o.flip_s = sy;
    }
  }
}

// Without graph neighbours: the first other GUB row holding gamma gives
// the members of R outside O that it holds with R's literal (each then
// conflicts with gamma).
void gamma_rows(focus_call &c, int r, int i, outside_one &o) {
  const lpdata *lp = c.pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int p = ac->starts[o.G]; p < ac->starts[o.G + 1] && o.lits.empty(); ++p) {
    const int u = ac->indices[p];
    if (u == r || u == i || ac->values[p] == 0.0 || !usable(c, u)) continue;
    const int su = gub_sigma(lp, u);
    if (lit_sign(su, ac->values[p]) != o.sg) continue;
    for (int q = ar->starts[u]; q < ar->starts[u + 1]; ++q) {
      const int y = ar->indices[q];
      if (!live_entry(c.pd, q) || !member_outside(c, y, o.stamp)) continue;
      if (lit_sign(su, ar->values[q]) == c.w->msign[-c.w->mark[y] - 1])
        o.lits.push_back(member_code(c, y, false));
    }
  }
}

// gamma = 1 forces y's literal in R to 1 (the edge gamma - complement),
// so every other literal of R, S among them, is 0: O says no more than
// the edge. O loses S and takes the complement literal, a two-member row.
// Both copies need a spare slot first; otherwise nothing is done.
bool replace_by_edge(focus_call &c, int i, const outside_one &o) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (spare_slots(lp->acol) < 1 || spare_slots(lp->arow) < 1) return false;
  lmat *ar = lp->arow, *ac = lp->acol;
  const int sg = gub_sigma(lp, i);
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (!live_entry(pd, q) || j == o.G) continue;
    if (sg * ar->values[q] < 0) pd->rhs[i] -= ar->values[q];
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->indices[p] == i && ac->values[p] != 0.0) {
        ac->values[p] = 0.0;
        break;
      }
    ar->values[q] = 0.0;
    --pd->colcnt[j], --lp->row_nnz[i];
    if (c.ps) --c.ps->nnzA;
  }
  mipred::flag_unsafe(lp, i);
  int lit = o.flip_s > 0 ? o.flip : ~o.flip;
  improve_gub_list(pd, i, nullptr, &lit, 1, c.ps);
  return true;
}

// The single outside column of an inequality row i around most of R.
// A status, or kGoOn when nothing was done.
int one_outside_column(focus_call &c, int r, int i, const row_view &v) {
  const lpdata *lp = c.pd->lp;
  const int nmem = static_cast<int>(c.w->members.size());
  // A member of O with the other literal would make the edge too weak.
  if (lp->rowtype[i] == LPD_ROW_EQ || v.nopp || v.nout != 1 || v.nsame < 2) return kGoOn;
  if (live_members(c) != nmem) return kGoOn;
  outside_one o;
  const lmat *ar = lp->arow;
  const int si = gub_sigma(lp, i);
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (live_entry(c.pd, q) && c.w->mark[ar->indices[q]] >= 0)
      o.G = ar->indices[q], o.sg = lit_sign(si, ar->values[q]);
  o.stamp = stamp_members_of(c, i);
  gamma_neighbours(c, o);
  if (o.flip >= 0 && active_len(c.pd, i) >= kMinEdgeRowCols && replace_by_edge(c, i, o))
    return KG_CHANGED;
  // For an inequality R the cover step that follows does better with such
  // third rows (R takes gamma and the rows around it go), so they are read
  // here only for an equality R.
  if (o.lits.empty() && lp->rowtype[r] == LPD_ROW_EQ) gamma_rows(c, r, i, o);
  const int k = static_cast<int>(o.lits.size());
  if (k == 0 || v.nsame + k != nmem) return kGoOn;
  if (lp->rowtype[r] == LPD_ROW_EQ) {
    // gamma = 1 would zero every literal of R.
    if (const int z = zero_lit(c, o.G, o.sg, kPlain); fails(z)) return z;
    if (const int d = drop_row(c, i)) return d;
    return KG_CHANGED;
  }
  // O takes R's other members and then holds all of R, which goes.
  if (!improve_gub_list(c.pd, i, nullptr, o.lits.data(), k, c.ps)) return kGoOn;
  if (c.extended) *c.extended = 1;
  if (const int d = drop_row(c, r)) return d;
  return KG_ZEROED;
}

}  // namespace fop

using namespace fop;

void gub_work::size_for(int n, int m) {
  if (static_cast<int>(mark.size()) < n) mark.assign(n, 0), stamp.assign(n, 0);
  if (static_cast<int>(shared.size()) < m) shared.assign(m, 0), incand.assign(m, 0);
  if (static_cast<int>(common.size()) < n) common.assign(n, 0);
}

bool gub_focus_load(focus_call &c, int r) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  gub_work &w = *c.w;
  w.size_for(lp->n, lp->m);
  w.cols_left = lp->n + 1;
  w.members.clear(), w.msign.clear(), w.cands.clear();
  w.forms_read = false;
  if (!gub_row_class(lp->rowclass[r])) return false;
  const int sg = gub_sigma(lp, r);
  if (!gub_form(pd, r, sg)) return false;
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (live_entry(pd, q)) {
      w.members.push_back(ar->indices[q]);
      w.msign.push_back(lit_sign(sg, ar->values[q]));
    }
  const int k = static_cast<int>(w.members.size());
  if (k < 2 || k > kMaxMembers) {
    w.members.clear(), w.msign.clear();
    return false;
  }
  for (int t = 0; t < k; ++t) w.mark[w.members[t]] = -(t + 1);
  for (int j : w.members)
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      if (i == r || ac->values[p] == 0.0 || !mipred::row_live(lp, i) ||
          !gub_row_class(lp->rowclass[i]))
        continue;
      if (w.shared[i]++ == 0) w.cands.push_back(i);
    }
  return true;
}

void gub_focus_clear(focus_call &c) {
  gub_work &w = *c.w;
  for (int j : w.members) w.mark[j] = 0;
  for (int i : w.cands) w.shared[i] = 0, w.incand[i] = 0;
  w.members.clear(), w.msign.clear(), w.cands.clear();
}

namespace {

constexpr int kMaxNearRows = 100;  // more near misses: the search is not run
constexpr int kMaxPairRowLen = 11;  // longer rows sharing one opposite column are not read

// The search over the near misses, when R and all its members are still
// there and the list did not overflow. A status or the current result.
int near_miss_search(focus_call &c, int r, int result, bool overflow) {
  std::vector<int> &near = c.w->near;
  if (c.restricted || overflow || near.empty() || !mipred::row_live(c.pd->lp, r) ||
      live_members(c) != static_cast<int>(c.w->members.size()))
    return result;
  const int s = check_nonenhit(c, r, near);
  if (s != KG_NONE) return s;
  // The rows holding all of R but one member were read: the cover takes
  // none of them first.
  c.w->cols_left = static_cast<int>(c.w->members.size()) - 1;
  return result;
}

// A row sharing only a0 with R, with the opposite literal, is read
// against R (edges, third rows) only through a column that the column
// classification found in GUB rows of both orientations, and only when
// the row is short: shorter than R and than 11 slots.
bool pair_worth_reading(const focus_call &c, int r, int i, int a0) {
  const lpdata *lp = c.pd->lp;
  if (!lp->colflags || !(lp->colflags[a0] & COLF_BOTHGUB)) return false;
  const lmat *ar = lp->arow;
  const int len_r = ar->starts[r + 1] - ar->starts[r], len_i = ar->starts[i + 1] - ar->starts[i];
  return len_i < std::min(len_r, kMaxPairRowLen);
}

}  // namespace

int check_GUB_row(focus_call &c, int r) {
  if (c.w->members.empty()) return KG_NONE;
  const int nmem = static_cast<int>(c.w->members.size());
  int result = KG_NONE;
  c.w->near.clear();
  bool overflow = false;
  // The forms read here serve the cover too, once every candidate has been
  // read and as long as the sizes show that nothing was fixed, deleted or
  // rewritten in between.
  c.w->forms_read = false;
  if (c.ps) {
    c.w->forms_size[0] = c.ps->ncons, c.w->forms_size[1] = c.ps->nvars;
    c.w->forms_size[2] = c.ps->nnzA;
  }
  for (int i : c.w->cands) {
    row_view v;
    const bool u = read_usable(c, i, v);
    c.w->incand[i] = u ? 1 : 2;
    if (!u) continue;
    if (v.nopp >= 3) return KG_INFEASIBLE;
    if (v.nopp == 2) return two_opposite(c, r, i, v);
    if (v.nopp == 1) {
      if (v.nsame == 0) {
        if (c.restricted || !pair_worth_reading(c, r, i, v.opp[0])) continue;
        opposite_pair_edges(c, r, i, v.opp[0]);
        if (const int z = third_rows(c, r, i, v.opp[0]); fails(z)) return z;
        else if (z) result = KG_CHANGED;
        if (!mipred::row_live(c.pd->lp, r)) return KG_ZEROED;
        continue;
      }
      // The shared members with R's literal are 0.
      if (const int z = fixe_grow_pos_irow(c, r, i)) return fails(z) ? z : KG_CHANGED;
      continue;
    }
    const int s = containment(c, r, i, v, nmem);
    if (s == kGoOn) {
      if (c.restricted) continue;
      if (v.nsame == nmem - 1 && v.nout > 0) {
        if (const int z = one_outside_member(c, r, i)) return z;
        if (v.nsame < 2) continue;
        if (static_cast<int>(c.w->near.size()) < kMaxNearRows) c.w->near.push_back(i);
        else overflow = true;
        continue;
      }
      const int z = one_outside_column(c, r, i, v);
      if (z == kGoOn) continue;
      if (z != KG_CHANGED || !mipred::row_live(c.pd->lp, r)) return z;
      result = KG_CHANGED;
      continue;
    }
    if (s != KG_CHANGED || !mipred::row_live(c.pd->lp, r)) return s;
    result = KG_CHANGED;  // a row inside R went: the others are read on
  }
  c.w->forms_read = c.ps != nullptr;
  return near_miss_search(c, r, result, overflow);
}

namespace {

constexpr int kRewroteRows = 4;  // result of the substitution: rows rewritten

// Row S (class 3 or 15) minus v R, v = sigma(R) sigma(S): the members of
// S's block o cancel, the members U of R's other blocks come in with
// -v a. S keeps its other entries; its slot (never shorter than the new
// row, as U is smaller than the block) is rewritten in column order and
// each new entry goes into its column's copy too.
void substitute(focus_call &c, int r, int S, int o, const std::vector<std::pair<int, double>> &u) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow, *ac = lp->acol;
  const double v = gub_sigma(lp, r) * gub_sigma(lp, S);
  std::vector<std::pair<int, double>> keep;
  for (int q = ar->starts[S]; q < ar->starts[S + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int j = ar->indices[q], mk = c.w->mark[j];
    if (mk >= 0 || c.w->blk[-mk - 1] != o) {
      keep.emplace_back(j, ar->values[q]);
      continue;
    }
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->indices[p] == S && ac->values[p] != 0.0) {
        ac->values[p] = 0.0;
        break;
      }
    --pd->colcnt[j];
    if (c.ps) --c.ps->nnzA;
  }
  for (auto [j, a] : u) keep.emplace_back(j, -v * a);
  std::sort(keep.begin(), keep.end());
  const int s0 = ar->starts[S];
  for (int q = s0; q < ar->starts[S + 1]; ++q) {
    const size_t t = static_cast<size_t>(q - s0);
    ar->indices[q] = t < keep.size() ? keep[t].first : 0;
    ar->values[q] = t < keep.size() ? keep[t].second : 0.0;
  }
  for (auto [j, a] : u) col_put(pd, c.ps, j, S, -v * a);
  pd->rhs[S] -= v * pd->rhs[r];
  if (c.g && c.g->row_set && c.g->row_set[S]) c.g->origin[c.g->row_set[S] - 1] = -(S + 1) - lp->m;
  lp->rowclass[S] = RCLS_INT_GEN;
  mipred::flag_unsafe(lp, S);
  mipred::refresh_row(pd, S);
}

}  // namespace

int sparse_update_gub(focus_call &c, int r, int S, int size, int o) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  gub_work &w = *c.w;
  const lmat *ar = lp->arow;
  if (!mipred::row_live(lp, r) || !gub_row_class(lp->rowclass[r]) || lp->rowtype[r] != LPD_ROW_EQ)
    return KG_NONE;
  // R's members at the start of the call (all live and open then).
  const int t = static_cast<int>(w.members.size());
  const int n = ar->starts[r + 1] - ar->starts[r];
  if (S < 0 || t - size >= std::max(size / 2, 2) || n <= 0 || size <= 2) return KG_NONE;
  if (!usable(c, S)) return KG_NONE;
  const int held = stamp_members_of(c, S);
  const int v = gub_sigma(lp, r);
  std::vector<std::pair<int, double>> u;
  bool held_outside = false;  // S holds a member of another block
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    if (!live_entry(pd, q)) continue;
    const int mk = w.mark[ar->indices[q]];
    if (mk >= 0) return KG_NONE;
    const int k = -mk - 1, b = w.blk[k], code = w.mcode[k];
    const double a = v * ar->values[q];
    // A member's literal in its block must be its literal in R.
    if ((b == o && a < 0 && code > 0) || (a > 0 && code < 0)) return KG_NONE;
    if (b == o) continue;
    if (w.stamp[k] == held) held_outside = true;
    if (b > 0) u.emplace_back(ar->indices[q], ar->values[q]);
  }
  const int left = static_cast<int>(u.size());
  if (n <= 2 || left > std::max(size - 3, 1)) return KG_NONE;
  if (c.deferred) *c.deferred = 1;
  // Normal mode: one member left out and S at most one column longer
  // than its block (S becomes a two-member row).
  const int len = ar->starts[S + 1] - ar->starts[S];
  if (!c.restricted && (left != 1 || size + 1 < len)) return KG_NONE;
  // S less R would take in a second time a member of R that S holds
  // outside its block.
  if (held_outside || spare_slots(lp->acol) < std::max(left, 1)) return KG_NONE;
  substitute(c, r, S, o, u);
  return kRewroteRows;
}

namespace {

// Whether row q, read in its <= orientation sq (-1 for a G row), is a
// switch row: every live entry an open binary, one of them y with a
// coefficient of magnitude K other than 1, the others +-1, and y's
// literal at 1 leaving no room for any other literal (K + 1 above the
// right-hand side of the literals). Returns y, or -1.
int switch_binary_of(const focus_call &c, int q, int sq) {
  const predata *pd = c.pd;
  const lmat *ar = pd->lp->arow;
  int y = -1;
  double b = sq * pd->rhs[q], k = 0.0;
  for (int p = ar->starts[q]; p < ar->starts[q + 1]; ++p) {
    if (!live_entry(pd, p)) continue;
    const int j = ar->indices[p];
    const double a = ar->values[p];
    if (pd->lb[j] != 0.0 || pd->ub[j] != 1.0 || pd->ip->intmap[j] < 0) return -1;
    if (sq * a < 0) b -= sq * a;
    if (std::fabs(a) == 1.0) continue;
    if (y >= 0) return -1;
    y = j, k = std::fabs(a);
  }
  return y >= 0 && k + 1.0 > b + 1e-9 ? y : -1;
}

}  // namespace

int switch_pair_fixings(focus_call &c, int r) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  gub_work &w = *c.w;
  if (!mipred::row_live(lp, r) || w.members.empty()) return KG_NONE;
  const lmat *ar = lp->arow, *ac = lp->acol;
  int fixed = 0;
  for (size_t ky = 0; ky < w.members.size(); ++ky) {
    const int y = w.members[ky];
    for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
      const int q = ac->indices[p];
      if (pd->colcnt[y] < 0 || pd->lb[y] == pd->ub[y]) break;
      if (q == r || ac->values[p] == 0.0 || std::fabs(ac->values[p]) == 1.0) continue;
      const int cls = lp->rowclass[q];
      if ((cls != RCLS_SWITCHK && cls != RCLS_SWITCHK_R) || !mipred::row_live(lp, q) ||
          (lp->rowflags[q] & ROWF_NONLINEAR))
        continue;
      const int sq = lp->rowtype[q] == LPD_ROW_GE ? -1 : 1;
      if (switch_binary_of(c, q, sq) != y) continue;
      const bool y_same = lit_sign(sq, ac->values[p]) == w.msign[ky];
      for (int e = ar->starts[q]; e < ar->starts[q + 1]; ++e) {
        if (!live_entry(pd, e) || std::fabs(ar->values[e]) != 1.0) continue;
        const int x = ar->indices[e], mk = w.mark[x];
        if (mk >= 0 || pd->lb[x] == pd->ub[x]) continue;
        const int kx = -mk - 1;
        if ((lit_sign(sq, ar->values[e]) == w.msign[kx]) == y_same) continue;
        // One of the pair holds its literal in R, the other the opposite:
        // the pair says the first is at most the second, R says they sum
        // to at most 1, so the first is 0.
        const int z = y_same ? zero_lit(c, y, w.msign[ky], kPropagate)
                             : zero_lit(c, x, w.msign[kx], kPropagate);
        if (fails(z)) return z;
        fixed |= z;
        if (y_same) break;
      }
    }
  }
  return fixed ? KG_CHANGED : KG_NONE;
}

int kgub_pre_gub(focus_call &c, int r, int restricted) {
  if (c.extended) *c.extended = 0;
  if (!restricted && c.nchg) *c.nchg = 0;
  if (holds_nonlinear(c, r)) return KG_NONE;
  c.restricted = restricted;
  if (!gub_focus_load(c, r)) return KG_NONE;
  int s = check_GUB_row(c, r);
  if (s == KG_NONE) s = switch_pair_fixings(c, r);
  if (s == KG_NONE) {
    cover_outcome co;
    s = gub_cover(c, r, co);
    // The substitution takes a cover of several blocks, none of them an
    // equality row, that fixed nothing.
    if (co.to_final) {
      if (co.fixings)
        s = KG_CHANGED;
      else if (co.equality_blocks == 0 && co.blocks != 1)
        s = sparse_update_gub(c, r, co.best_row, co.best_size, co.best_block);
      else
        s = KG_NONE;
    }
  }
  gub_focus_clear(c);
  c.restricted = 0;
  return s == KG_ZEROED ? KG_CHANGED : s;
}

int gub_apply_proposals(focus_call &c) {
  predata *pd = c.pd;
  std::vector<signed char> &pr = c.w->proposed;
  int status = 0;
  for (int k = 0; k < (c.nchg ? *c.nchg : 0); ++k) {
    const int v = c.chg[k], j = std::abs(v) - 1;
    if (j < static_cast<int>(pr.size())) pr[j] = 0;
    if (status) continue;
    // Proposals are made on binaries of GUB rows only: 1 or 0.
    const double at = v > 0 ? 1.0 : 0.0;
    if (at < pd->lb[j] || at > pd->ub[j]) {
      status = KG_INFEASIBLE;  // a bound moved past the deduced value meanwhile
      continue;
    }
    if (pd->lb[j] == pd->ub[j]) continue;
    if (pd->colcnt[j] < 0) continue;
    if (v > 0) mipred::set_lb(pd, j, at);
    else mipred::set_ub(pd, j, at);
    // Without the kernel's propagation, which could overwrite a value
    // fixed by an earlier proposal.
    if (!remove_fixe_int(pd, c.st, j, c.ps, 0, "kgub")) status = KG_NOMEM;
  }
  return status;
}

}  // namespace kgub
