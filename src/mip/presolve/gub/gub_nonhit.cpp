// The search over the near-miss rows of the focus-row check: GUB rows P
// that hold every member of the focus row R but one, z, with R's
// literals, plus columns T outside R. Then R = S + lit(z) and
// P = S + T with S shared. The rows w that hold z, and the conflict
// graph around z's literal, say what R, P and w imply for each other.
// Every rule rests on rows of the exact GUB form (checked when a row is
// read) and keeps exactly the integer points of the rows:
//  - R an inequality, w holding lit(z):
//    * and a member t of T with the other literal than in P: lit(z) = 1
//      puts t's literal of P at 1, so S is 0; R is implied by P and w;
//    * and members of T with P's literals only: each of those literals
//      conflicts with lit(z) and, through P, with S: R takes them;
//  - R an inequality, w holding the complement of lit(z):
//    * and a member of T with the other literal: lit(z) + lit_P(t) >= 1,
//      and either one at 1 zeroes S;
//    * and all of T with P's literals: P is implied by R and w; when P
//      is an equality R and w are met exactly and w's other columns are 0;
//    * w an equality over z and members of T only: sum of those = lit(z),
//      so R is implied by P;
//  - R an equality (lit(z) = 1 - sum S), w holding lit(z): a member of T
//    with P's literal in w is 0; one, t, with the other literal has
//    lit_P(t) = lit(z), so the rest of T and w's other columns are 0, w
//    is met exactly and an inequality P says no more than R;
//  - R an equality, w holding the complement of lit(z) and a member of T
//    with the other literal: lit(z) = 0 would break P, so lit(z) = 1;
//  - the conflict graph: an edge from lit(z) to lit_P(t) acts as a row w
//    holding both, one to the complement of lit_P(t) as a row holding
//    lit(z) and the complement (R an inequality: R is replaced by the
//    edge, which with P implies it);
//  - P an equality with one column y outside R: lit(z) = 1 zeroes S, so
//    y's literal is 1 (an edge between lit(z) and its complement).
// Extensions that rows holding lit(z) give are gathered per near-miss row
// and applied best first after the search (gub_nonhit_records.cpp); one
// the conflict graph gives is applied at once. R's extension ends the
// check (the driver visits an extended row again, and the pairwise checks
// then see the rows that now lie inside it).
#include <algorithm>
#include <utility>
#include <vector>

#include "mip/pool/cgraph.h"
#include "mip/presolve/gub/gub_focus_ops.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub::fop {

namespace {

constexpr int kMinEdgeRowCols = 3;  // a row of two columns already is an edge

// P read against R: the member z it leaves out and its columns T.
struct near_row {
  int p = -1;
  int z = -1, sz = 0;                      // z and its literal sign in R
  std::vector<std::pair<int, int>> T;      // (column, literal sign in P), sorted
  int sign_in_T(int j) const { return sign_in(T, j); }
};

// Reads P; false when P is no longer a near miss of R.
bool read_near(focus_call &c, int r, int p, near_row &nr) {
  row_view v;
  if (!read_usable(c, p, v)) return false;
  const int nmem = static_cast<int>(c.w->members.size());
  if (v.nopp || v.nsame != nmem - 1 || v.nout == 0) return false;
  const lmat *ar = c.pd->lp->arow;
  const int sp = gub_sigma(c.pd->lp, p), s = stamp_members_of(c, p);
  nr.p = p, nr.T.clear(), nr.z = -1;
  for (int q = ar->starts[p]; q < ar->starts[p + 1]; ++q)
    if (live_entry(c.pd, q) && c.w->mark[ar->indices[q]] >= 0)
      nr.T.emplace_back(ar->indices[q], lit_sign(sp, ar->values[q]));
  std::sort(nr.T.begin(), nr.T.end());
  const int sr = gub_sigma(c.pd->lp, r);
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (live_entry(c.pd, q) && c.w->stamp[-c.w->mark[ar->indices[q]] - 1] != s)
      nr.z = ar->indices[q], nr.sz = lit_sign(sr, ar->values[q]);
  return nr.z >= 0;
}

// A row w holding z, read against T.
struct w_view {
  int wz = 0;                 // z's literal sign in w
  int same = 0, other = 0;    // members of T with P's literal in w, with the other
  int first_other = -1;       // the first member of T with the other literal
  int live = 0;               // w's live entries
  std::vector<std::pair<int, int>> same_lits;  // (column, sign) of the same ones
};

w_view read_w(const focus_call &c, int w, const near_row &nr) {
  const lmat *ar = c.pd->lp->arow;
  const int sw = gub_sigma(c.pd->lp, w);
  w_view v;
  for (int q = ar->starts[w]; q < ar->starts[w + 1]; ++q) {
    if (!live_entry(c.pd, q)) continue;
    ++v.live;
    const int j = ar->indices[q], sg = lit_sign(sw, ar->values[q]);
    if (j == nr.z) {
      v.wz = sg;
    } else if (const int st = nr.sign_in_T(j)) {
      if (st == sg) {
        ++v.same, v.same_lits.emplace_back(j, sg);
      } else {
        if (v.first_other < 0) v.first_other = j;
        ++v.other;
      }
    }
  }
  return v;
}

// The GUB rows other than R and P that hold z.
std::vector<int> rows_of_z(focus_call &c, int r, const near_row &nr) {
  const lmat *ac = c.pd->lp->acol;
  std::vector<int> rows;
  for (int k = ac->starts[nr.z]; k < ac->starts[nr.z + 1]; ++k) {
    const int w = ac->indices[k];
    if (w != r && w != nr.p && ac->values[k] != 0.0) rows.push_back(w);
  }
  return rows;
}

// The graph neighbours of z's literal on columns of T: (column, sign).
std::vector<std::pair<int, int>> graph_neighbours(focus_call &c, const near_row &nr) {
  std::vector<std::pair<int, int>> out;
  cgraph *g = c.pd->cg;
  if (!g || nr.z >= g->n) return out;
  int slot, *next, *target;
  const int n = g->n;
  cgraph_get_prt_adj_edges(g, nr.sz > 0 ? nr.z : nr.z + n, &slot, &next, &target);
  for (; slot >= 0; slot = next[slot]) {
    const int v = target[slot], y = v < n ? v : v - n;
    if (y < c.pd->lp->n && nr.sign_in_T(y)) out.emplace_back(y, v < n ? 1 : -1);
  }
  return out;
}

void make_exact(focus_call &c, int i) {
  if (is_eq(c, i)) return;
  make_equality(c.pd->lp, i);
  mipred::flag_unsafe(c.pd->lp, i);
}

// Zeroes R's members other than z, then R goes (it says nothing more). 2.
// The literals are those R had when it was read: with z's literal fixed
// at 1 first, R's remaining row no longer shows its orientation.
int zero_s_and_drop(focus_call &c, int r, const near_row &nr) {
  const gub_work &w = *c.w;
  for (size_t k = 0; k < w.members.size(); ++k) {
    const int j = w.members[k];
    // A member an earlier fixing's propagation removed is checked at its
    // value.
    if (j == nr.z) continue;
    if (const int z = zero_lit(c, j, w.msign[k], kPropagate); fails(z)) return z;
  }
  if (const int d = drop_row(c, r)) return d;
  return KG_ZEROED;
}

// R extended by listed literals of T. A status, or kGoOn when no room.
int extend_focus(focus_call &c, int r, const near_row &nr, std::vector<int> &lits) {
  const int k = static_cast<int>(lits.size());
  if (!improve_gub_list(c.pd, r, nullptr, lits.data(), k, c.ps)) return kGoOn;
  if (c.extended) *c.extended = 1;
  if (k == static_cast<int>(nr.T.size()) && mipred::row_live(c.pd->lp, nr.p)) {
    // P now lies inside R.
    if (is_eq(c, nr.p)) {
      // One of P's literals is 1: lit(z), R's only literal outside P, is 0.
      if (const int z = fixe_irow_not_grow(c, r, nr.p); fails(z)) return z;
      if (const int d = drop_row(c, r)) return d;
      return KG_CHANGED;
    }
    if (const int d = drop_row(c, nr.p)) return d;
  }
  return KG_ZEROED;
}

void add_lits(std::vector<int> &lits, const std::vector<std::pair<int, int>> &cols) {
  for (auto [j, s] : cols) {
    const int code = lit_code(j, s);
    if (std::find(lits.begin(), lits.end(), code) == lits.end()) lits.push_back(code);
  }
}

// One row w holding z, R an inequality. A status, or kGoOn. A row and
// its literals are recorded while the rows recorded for all near misses
// (*recorded) stay below the room the driver lends for them, one int per
// row of the model.
int inequality_w(focus_call &c, int r, const near_row &nr, int w, const w_view &v, near_record &rec,
                 int *recorded) {
  if (v.wz == nr.sz) {
    if (v.other > 0) {  // R is implied by P and w
      if (const int d = drop_row(c, r)) return d;
      return KG_ZEROED;
    }
    if (v.same > 0 && *recorded < c.pd->lp->m) {
      add_lits(rec.lits, v.same_lits), rec.rows.push_back(w);
      ++*recorded;
    }
    return kGoOn;
  }
  if (v.other > 0) return zero_s_and_drop(c, r, nr);
  if (v.same == static_cast<int>(nr.T.size())) {
    // w holds all of T: P is implied by R and w. P an equality: w gives
    // sum T + rest <= lit(z), R and P give lit(z) <= sum T, so every
    // other literal of w (members of S among them) is 0, and R and w are
    // met exactly, which then says all P said.
    if (is_eq(c, nr.p)) {
      if (const int z = zero_in_row(
              c, w, [&](int j) { return j != nr.z && !nr.sign_in_T(j); }, kPropagate))
        return z;
      make_exact(c, r), make_exact(c, w);
    }
    if (const int d = drop_row(c, nr.p)) return d;
    return KG_CHANGED;
  }
  if (is_eq(c, w) && v.same > 0 && v.same + 1 == v.live) {
    // The members of T that w holds sum to lit(z): R is implied by P.
    if (const int d = drop_row(c, r)) return d;
    return KG_ZEROED;
  }
  return kGoOn;
}

// The inequality R against P. A status, or kGoOn. Literals of T that
// rows holding lit(z) list become a candidate in recs (applied after the
// search); those the conflict graph gives extend R at once.
int inequality_focus(focus_call &c, int r, const near_row &nr, std::vector<near_record> &recs) {
  int recorded = 0;
  for (const near_record &x : recs) recorded += static_cast<int>(x.rows.size());
  near_record rec;
  rec.p = nr.p, rec.z = nr.z, rec.sz = nr.sz;
  for (int w : rows_of_z(c, r, nr)) {
    if (!usable(c, w)) continue;
    const w_view v = read_w(c, w, nr);
    if (!v.wz) continue;
    if (const int s = inequality_w(c, r, nr, w, v, rec, &recorded); s != kGoOn) return s;
  }
  if (!rec.lits.empty()) {
    rec.covered = rec.lits.size() == nr.T.size();
    recs.push_back(std::move(rec));
    return kGoOn;
  }
  std::vector<int> lits;
  for (auto [y, sy] : graph_neighbours(c, nr)) {
    if (sy == nr.sign_in_T(y)) {
      add_lits(lits, {{y, sy}});
      continue;
    }
    // lit(z) = 1 puts y's literal of P at 1, so S is 0: the edge
    // implies R (with P), and R becomes it.
    outside_one o;
    o.G = nr.z, o.sg = nr.sz, o.flip = y, o.flip_s = sy;
    if (lits.empty() && active_len(c.pd, r) >= kMinEdgeRowCols && replace_by_edge(c, r, o)) {
      if (c.extended) *c.extended = 1;
      return KG_ZEROED;
    }
  }
  if (lits.empty()) return kGoOn;
  return extend_focus(c, r, nr, lits);
}

// lit_P(t) equals lit(z): the rest of T is 0 (t, marked as a member of R
// for the call, is left) and P becomes exact.
int t_follows_z(focus_call &c, int r, const near_row &nr, int t) {
  c.w->mark[t] = -1;
  const int z = fixe_grow_not_irow(c, r, nr.p);
  c.w->mark[t] = 0;
  return fails(z) ? z : 0;
}

// One row w holding z, R an equality. A status, or kGoOn.
int equality_w(focus_call &c, int r, const near_row &nr, int w, const w_view &v) {
  if (v.wz == nr.sz) {
    // With k >= 2 members of T of the other literal, w asks for
    // sum of their lit_P >= k - 1 + lit(z), while R with P allows
    // sum T <= lit(z): no point meets the three rows. (Zeroing the rest
    // of T through the first of them would fix the second against w,
    // and the check of w's rest would no longer see it.)
    if (v.other >= 2) return KG_INFEASIBLE;
    int fixed = 0;
    for (auto [j, s] : v.same_lits) {
      const int z = zero_lit(c, j, s, kPlain);
      if (fails(z)) return z;
      fixed |= z;
    }
    if (v.first_other >= 0) {
      const int t = v.first_other;
      if (const int z = t_follows_z(c, r, nr, t)) return z;
      // w holds lit(z) and the complement of lit_P(t), and R with P gives
      // lit_P(t) <= lit(z): both meet w exactly and every other literal of
      // w (members of S among them) is 0, so w keeps lit_P(t) = lit(z).
      if (const int z = zero_in_row(
              c, w, [&](int j) { return j != nr.z && j != t; }, kPropagate);
          fails(z))
        return z;
      if (mipred::row_live(c.pd->lp, w)) make_exact(c, w);
      if (!is_eq(c, nr.p) && mipred::row_live(c.pd->lp, nr.p))
        if (const int d = drop_row(c, nr.p)) return d;
      return KG_CHANGED;
    }
    return fixed ? KG_CHANGED : kGoOn;
  }
  if (v.first_other >= 0) {
    // lit(z) = 0 would put S and lit_P(t) at 1 together: lit(z) is 1, so
    // S (P's members of R, with R's literals) is 0 and R says no more.
    if (const int z = zero_lit(c, nr.z, -nr.sz, kPlain); fails(z)) return z;
    if (const int z = fixe_grow_pos_irow(c, r, nr.p); fails(z)) return z;
    if (const int d = drop_row(c, r)) return d;
    return KG_ZEROED;
  }
  return kGoOn;
}

// The equality R against P. A status, or kGoOn.
int equality_focus(focus_call &c, int r, const near_row &nr) {
  for (int w : rows_of_z(c, r, nr)) {
    if (!usable(c, w)) continue;
    const w_view v = read_w(c, w, nr);
    if (!v.wz) continue;
    if (const int s = equality_w(c, r, nr, w, v); s != kGoOn) return s;
  }
  int fixed = 0;
  for (auto [y, sy] : graph_neighbours(c, nr)) {
    if (c.pd->colcnt[y] < 0) continue;
    if (sy == nr.sign_in_T(y)) {
      const int z = zero_lit(c, y, sy, kPlain);
      if (fails(z)) return z;
      fixed |= z;
      continue;
    }
    if (const int z = t_follows_z(c, r, nr, y)) return z;
    if (mipred::row_live(c.pd->lp, nr.p)) make_exact(c, nr.p);
    return KG_CHANGED;
  }
  return fixed ? KG_CHANGED : kGoOn;
}

// Equality near misses with one column outside R first (fewer entries
// first), then the others, longer rows first.
void sort_near(const focus_call &c, std::vector<int> &near) {
  const lpdata *lp = c.pd->lp;
  auto key = [&](int p) {
    const int len = active_len(c.pd, p);
    const bool eq = lp->rowtype[p] == LPD_ROW_EQ;
    return eq && len == static_cast<int>(c.w->members.size()) ? -100000 + len : -len;
  };
  std::stable_sort(near.begin(), near.end(), [&](int a, int b) { return key(a) < key(b); });
}

}  // namespace

int check_nonenhit(focus_call &c, int r, std::vector<int> &near) {
  if (near.empty()) return KG_NONE;
  sort_near(c, near);
  const int nmem = static_cast<int>(c.w->members.size());
  near_row nr;
  std::vector<near_record> recs;
  int result = KG_NONE;
  for (int p : near) {
    if (!mipred::row_live(c.pd->lp, r) || live_members(c) != nmem) break;
    if (!read_near(c, r, p, nr)) continue;
    if (is_eq(c, p) && nr.T.size() == 1) {
      // lit(z) = 1 zeroes S, so y's literal in P is 1.
      add_edge(c, nr.z, nr.sz, nr.T[0].first, -nr.T[0].second);
      continue;
    }
    const int s = is_eq(c, r) ? equality_focus(c, r, nr) : inequality_focus(c, r, nr, recs);
    if (s == kGoOn) continue;
    if (s != KG_CHANGED || !mipred::row_live(c.pd->lp, r)) return s;
    result = KG_CHANGED;
    break;  // R's members may have changed: the driver visits it again
  }
  if (!mipred::row_live(c.pd->lp, r) || live_members(c) != nmem) return result;
  return apply_near_records(c, r, recs, result);
}

}  // namespace kgub::fop
