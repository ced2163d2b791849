// Class-based comparisons of one group of the duplicate-row pass, run
// before the pairwise tests. The rows without tail move to the front of
// the list. A group holding a counting row (GUB, cover or unit row) and a
// knapsack or switching row compares the two (mip_sknap_ref.cpp).
// Otherwise a switching row D (a binary that, at one value, forces its
// other columns to zero and leaves them free at the other) makes a
// duplicate switching row redundant, or a row that implies D's switch
// (after tightening its binary coefficient, which D's switch allows)
// replaces D. Otherwise two-entry rows of class 12 over the same binary and the same
// other column, bounding that column from the same side, merge into one
// row: for each value of the binary the tighter of the two bounds holds,
// and since the binary takes only the values 0 and 1 that pair of bounds
// is exactly one linear row. The merged partner is deleted.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace duprows {
namespace {

constexpr int kTwoTerms = 3;   // row terms of a two-entry inequality (its slack counted)
constexpr int kMinShared = 2;  // both columns must occur in another row as well

bool live_row(const ctx &c, int i) {
  return !(c.pd->lp->rowflags[i] & ROWF_REMOVED) && !(c.touched[i] & 1);
}

// The two live slots of row i, in storage order; false unless exactly two.
bool two_slots(const ctx &c, int i, int *s1, int *s2) {
  int k = 0;
  for (int q = row_beg(c, i); q < row_end(c, i); ++q) {
    if (!live_slot(c, q)) continue;
    if (k == 2) return false;
    (k++ == 0 ? *s1 : *s2) = q;
  }
  return k == 2;
}

bool class12_ineq(const ctx &c, int i) {
  const lpdata *lp = c.pd->lp;
  return live_row(c, i) && lp->rowclass[i] == RCLS_VARBOUND && lp->rowtype[i] != LPD_ROW_EQ &&
         lp->row_nnz[i] == kTwoTerms;
}

// Merges B into A (binary in slot position bpos of both, other column in
// ypos). Returns 1 merged, 0 not, and *dropped when the binary left A.
int merge_pair(ctx &c, int A, int B, const int sa[2], const int sb[2], int bpos, bool *dropped) {
  predata *pd = c.pd;
  const int ypos = 1 - bpos;
  const int tA = sense(c, A), tB = sense(c, B);
  const double h = tA * slot_val(c, sa[bpos]), o = tA * slot_val(c, sa[ypos]);
  const double v = tB * slot_val(c, sb[bpos]), u = tB * slot_val(c, sb[ypos]);
  if (!(o * u > 0)) return 0;
  PRESOLVE_TRY(drop_row(c, B));
  const double bA = tA * pd->rhs[A], bB = tB * pd->rhs[B];
  const bool le = o > 0;
  auto tight = [&](double x, double y) { return le ? std::min(x, y) : std::max(x, y); };
  const double at0 = tight(bB / u, bA / o), at1 = tight((bB - v) / u, (bA - h) / o);
  double cb = at0 - at1;
  if (std::fabs(cb) <= pd->par.ztol) cb = 0.0;
  pd->lp->rowtype[A] = le ? LPD_ROW_LE : LPD_ROW_GE;
  pd->rhs[A] = at0;
  set_coef(c, A, sa[ypos], 1.0);
  set_coef(c, A, sa[bpos], cb);
  flag_unsafe(pd->lp, A);
  c.touched[A] |= 2;
  *dropped = cb == 0.0;
  return 1;
}

// Pairs of class-12 rows among the first e (tail-free) list entries.
int class12_pairs(ctx &c, int e, int *list) {
  const predata *pd = c.pd;
  int result = 0;
  for (int x = 0; x + 1 < e; ++x) {
    const int A = list[x];
    int sa[2];
    if (A < 0 || !class12_ineq(c, A) || !two_slots(c, A, &sa[0], &sa[1])) continue;
    const int c1 = slot_col(c, sa[0]), c2 = slot_col(c, sa[1]);
    if (pd->colcnt[c1] < kMinShared || pd->colcnt[c2] < kMinShared) continue;
    const int bpos = is_binary(pd, c1) ? 0 : is_binary(pd, c2) ? 1 : -1;
    if (bpos < 0) continue;
    for (int y = x + 1; y < e; ++y) {
      const int B = list[y];
      int sb[2];
      if (B < 0 || !class12_ineq(c, B) || !two_slots(c, B, &sb[0], &sb[1])) continue;
      if (slot_col(c, sb[0]) != c1 || slot_col(c, sb[1]) != c2) continue;
      bool dropped = false;
      const int r = merge_pair(c, A, B, sa, sb, bpos, &dropped);
      if (presolve_stops(r)) return r;
      if (r == 0) continue;
      list[y] = ~B;
      result = std::max(result, bpos == 1 ? 2 : 1);
      if (dropped) {
        list[x] = ~A;
        break;
      }
      if (!two_slots(c, A, &sa[0], &sa[1])) break;
    }
  }
  return result;
}

// A switching row over lb-0 columns, read oriented: sum q x + s y <= beta
// with every q > 0. It is a pure switch when one value of y forces x = 0
// and the other leaves the row redundant; dir is the sign of s.
struct switch_row {
  int slot = -1;  // slot offset of the binary
  int dir = 0;
};

bool pure_switch(const ctx &c, int D, switch_row *sw) {
  const predata *pd = c.pd;
  const int t = sense(c, D) == LPD_ROW_EQ ? 0 : sense(c, D);
  if (t == 0) return false;
  const double zt = pd->par.ztol;
  double s = 0, U = 0;
  int slot = -1;
  for (int k = 0; k < core_end(c, D) - row_beg(c, D); ++k) {
    const int q = row_beg(c, D) + k;
    if (!live_slot(c, q)) continue;
    const int j = slot_col(c, q);
    const double a = t * slot_val(c, q);
    if (slot < 0 && is_binary(pd, j)) {
      slot = k, s = a;
      continue;
    }
    if (pd->lb[j] != 0.0 || !(pd->ub[j] < PRESOLVE_INF_TEST) || a <= 0) return false;
    U += a * pd->ub[j];
  }
  if (slot < 0 || s == 0) return false;
  const double beta = t * pd->rhs[D];
  const bool pure = s < 0 ? std::fabs(beta) <= zt && -s >= U - zt
                          : std::fabs(beta - s) <= zt && beta >= U - zt;
  if (!pure) return false;
  sw->slot = slot, sw->dir = s < 0 ? -1 : 1;
  return true;
}

bool is_switch_class(int cls) {
  return cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE;
}

// D against another tail-free row Q with the same columns. 1 when D or Q
// went, 0 when nothing changed.
int switch_pair(ctx &c, int D, const switch_row &sw, int Q, int *list, int e) {
  predata *pd = c.pd;
  const double zt = pd->par.ztol;
  const int tQ = sense(c, Q) == LPD_ROW_EQ ? 1 : sense(c, Q);
  const int qs = row_beg(c, Q) + sw.slot;
  if (!live_slot(c, qs) || slot_col(c, qs) != slot_col(c, row_beg(c, D) + sw.slot)) return 0;
  const double RQ = slot_val(c, qs), r = tQ * RQ;
  if (r * sw.dir <= 0) return 0;  // the binary must switch the same way
  auto mark = [&](int i) {
    for (int x = 0; x < e; ++x)
      if (list[x] == i) list[x] = ~i;
  };
  const int qcls = static_cast<unsigned char>(c.pd->lp->rowclass[Q]);
  switch_row qw;
  if ((qcls == RCLS_VUB || qcls == RCLS_VUB_EXACT) && pure_switch(c, Q, &qw) &&
      qw.slot == sw.slot && qw.dir == sw.dir) {
    mark(Q);
    PRESOLVE_TRY(drop_row(c, Q));
    return 1;
  }
  if (static_cast<unsigned char>(c.pd->lp->rowclass[D]) == RCLS_VUB_LOOSE) return 0;
  for (int k = 0; k < core_end(c, Q) - row_beg(c, Q); ++k) {
    const int q = row_beg(c, Q) + k;
    if (k == sw.slot || !live_slot(c, q)) continue;
    if (slot_col(c, q) != slot_col(c, row_beg(c, D) + k) || tQ * slot_val(c, q) <= 0) return 0;
  }
  const double X = tQ * pd->rhs[Q];
  if ((r < 0 && std::fabs(X) < zt) || (r > 0 && std::fabs(X - r) < zt)) {
    mark(D);
    PRESOLVE_TRY(drop_row(c, D));
    return 1;
  }
  if (sense(c, Q) == LPD_ROW_EQ) return 0;
  // Q's binary coefficient moves as far as D's switch allows: the value of
  // the binary that D makes force x = 0 then forces it in Q as well. A Q
  // that rules that value out keeps its coefficient.
  if (r < 0 ? X < 0 : X - r < 0) return 0;
  double nc = r < 0 ? RQ - pd->rhs[Q] : pd->rhs[Q];
  if (std::fabs(nc) <= zt) nc = 0.0;
  if (r < 0) pd->rhs[Q] = 0.0;
  set_coef(c, Q, qs, nc);
  flag_unsafe(pd->lp, Q);
  c.touched[Q] |= 2;
  if (nc == 0.0) mark(Q);
  mark(D);
  PRESOLVE_TRY(drop_row(c, D));
  return 1;
}

int switch_rows(ctx &c, int e, int *list) {
  int result = 0;
  for (int x = 0; x < e; ++x) {
    const int D = list[x];
    if (D < 0 || !live_row(c, D) ||
        !is_switch_class(static_cast<unsigned char>(c.pd->lp->rowclass[D])))
      continue;
    switch_row sw;
    if (!pure_switch(c, D, &sw)) continue;
    for (int y = 0; y < e && live_row(c, D); ++y) {
      const int Q = list[y];
      if (Q < 0 || Q == D || !live_row(c, Q) || c.tailcnt[Q]) continue;
      if (core_end(c, Q) - row_beg(c, Q) != core_end(c, D) - row_beg(c, D)) continue;
      const int r = switch_pair(c, D, sw, Q, list, e);
      if (presolve_stops(r)) return r;
      result = std::max(result, r);
    }
  }
  return result;
}

// Rows of a group per class family, and the counting references.
struct group_counts {
  int intknap = 0, knap = 0, gub = 0, plant = 0, n12 = 0, sw = 0;
  int gubref = -1, intref = -1;  // first tail-free row, or a later tail-free equality
};

}  // namespace

int check_sknap_rows(ctx &c, int n, int *list) {
  const lpdata *lp = c.pd->lp;
  // Rows without tail to the front, in list order.
  int e = 0;
  for (int x = 0; x < n; ++x)
    if (list[x] >= 0 && c.tailcnt[list[x]] == 0) std::swap(list[x], list[e++]);
  group_counts g;
  for (int x = 0; x < n; ++x) {
    const int i = list[x];
    if (i < 0) continue;
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    const bool free_of_tail = c.tailcnt[i] == 0;
    switch (cls) {
      case RCLS_BIN_UNIT: case RCLS_PRECEDENCE:
        ++g.intknap;
        if (free_of_tail && (g.intref < 0 || (lp->rowtype[i] == LPD_ROW_EQ &&
                                               lp->rowtype[g.intref] != LPD_ROW_EQ)))
          g.intref = i;
        break;
      case RCLS_KNAPSACK: case RCLS_BIN_1NU: ++g.knap; break;
      case RCLS_SETPACK: case RCLS_SETPACK_R: case RCLS_COVER: case RCLS_COVER_R:
        ++g.gub;
        if (free_of_tail && (g.gubref < 0 || (lp->rowtype[i] == LPD_ROW_EQ &&
                                               lp->rowtype[g.gubref] != LPD_ROW_EQ)))
          g.gubref = i;
        break;
      case RCLS_SWITCHK: ++g.plant; break;
      case RCLS_VARBOUND: ++g.n12, ++g.sw; break;
      case RCLS_VUB: case RCLS_VUB_EXACT: ++g.sw; break;
      default: break;
    }
  }
  const int ref = g.gubref >= 0 ? g.gubref : g.intref;
  if (g.intknap + g.gub >= 1 && g.knap + g.plant >= 1 && ref >= 0)
    return sknap_reference(c, ref, e, list);
  if (g.n12 < 2 && g.sw >= 1) return switch_rows(c, e, list);
  if (g.n12 >= 2 && e > 1) return class12_pairs(c, e, list);
  return 0;
}

}  // namespace duprows
