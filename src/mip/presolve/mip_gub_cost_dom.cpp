// Cost dominance inside GUB rows. A member b whose literal can be raised to
// 1 endangering no row but the GUB row itself, and a member a whose literal
// can be lowered endangering no row, at least as expensive as b: a point
// with a's literal at 1 has b's at 0 and may swap the two, staying feasible
// and no worse. So a's literal is 0 in some optimum and is fixed there.
// Each integer column gets a code telling which side, and through which
// GUB row, it is free to move:
//   1 its only upward-locking row is the GUB row, where it reads x;
//   2 its only downward-locking row is the GUB row, where it reads 1 - x;
//   3 the row is a GUB equality where it reads 1 - x, every other row only
//     locks it downward;
//   4 the row is a GUB equality where it reads x, every other row only
//     locks it upward.
// Codes 1 and 2 can be raised (list B), codes 3 and 4 and columns whose
// rows all lock one way (column classes 3 and 4) can be lowered (list A).
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMaxRounds = 20;          // rounds of the step per pass
constexpr int kNoCode = -1;             // the column takes no part
constexpr int kOneWayUp = 3, kOneWayDown = 4;  // column classes of one-way columns
constexpr int kNoDualFix = 7;           // column class set when a one-way column may not move
constexpr const char *kFixTag = "gub cost";

struct code_rec {
  int code;  // 1..4 or kNoCode
  int row;   // the GUB row of the code, -1 none
};

bool one_way(const lpdata *lp, int j) {
  return lp->colclass && (lp->colclass[j] == kOneWayUp || lp->colclass[j] == kOneWayDown);
}

// The code of column j.
code_rec code_of(const predata *pd, int j, int *n34) {
  const lpdata *lp = pd->lp;
  if (pd->colcnt[j] < 2 || !is_bin(pd, j)) return {kNoCode, -1};
  if (one_way(lp, j)) {
    ++*n34;
    return {kNoCode, -1};
  }
  if (lp->colclass && (lp->colclass[j] == 2 || lp->colclass[j] == 5)) return {kNoCode, -1};
  const lmat *a = lp->acol;
  int eq = -1, up = 0, down = 0, rup = -1, rdn = -1;
  double oeq = 0.0;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !row_live(lp, r)) continue;
    const int t = lp->rowtype[r];
    if (t == LPD_ROW_EQ) {
      if (eq >= 0 || gub_sign(lp, r) == 0) return {kNoCode, -1};
      eq = r, oeq = gub_sign(lp, r) * v;
    } else if (v * t >= 0) {
      ++up, rup = r;
    } else {
      ++down, rdn = r;
    }
  }
  if (eq < 0) {
    if (down == 1 && gub_sign(lp, rdn) != 0) return {2, rdn};
    if (up == 1 && gub_sign(lp, rup) != 0) return {1, rup};
    return {kNoCode, -1};
  }
  if (oeq > 0) {
    if (up == 0) return down > 0 ? code_rec{1, eq} : code_rec{kNoCode, -1};
    return down == 0 ? code_rec{4, eq} : code_rec{kNoCode, -1};
  }
  if (down == 0) return up > 0 ? code_rec{2, eq} : code_rec{kNoCode, -1};
  return up == 0 ? code_rec{3, eq} : code_rec{kNoCode, -1};
}

struct dom_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *rowcnt;
  std::vector<code_rec> rec;  // per integer index
  int *fixed;
  int fixedlen;
  int *work;
  int worklen;
  int nfixed = 0;
};

// Whether lowering the literal (sign h) of the one-way column a endangers
// none of its rows.
bool lowers_freely(const predata *pd, int a, int h) {
  const lpdata *lp = pd->lp;
  const lmat *m = lp->acol;
  for (int p = m->starts[a]; p < m->starts[a + 1]; ++p) {
    const int r = m->indices[p];
    const double v = m->values[p];
    if (v == 0.0 || !row_live(lp, r)) continue;
    if (lp->rowtype[r] == LPD_ROW_EQ || v * h * lp->rowtype[r] < 0) return false;
  }
  return true;
}

struct lit {
  int col;
  int sign;  // +1 x, -1 1 - x
  double v;  // cost of the literal at 1, minimisation form
  bool one_way = false;  // in list A by its column class, not by a code of this row
};

// Lists B and A of GUB row r; then the fixings. A stop status, else 0.
int settle_row(dom_ctx &c, int r) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  const double s = gub_sign(lp, r);
  std::vector<lit> B, A;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    if (!active_col(pd, j, a->values[q])) continue;
    const int h = s * a->values[q] > 0 ? 1 : -1;
    lit l{j, h, lp->objsense * pd->cost[j] * h};
    const int t = intpos(pd, j);
    const code_rec cr =
        t >= 0 && t < static_cast<int>(c.rec.size()) ? c.rec[t] : code_rec{kNoCode, -1};
    l.one_way = one_way(lp, j);
    if ((cr.code == 1 || cr.code == 2) && cr.row == r) B.push_back(l);
    else if (l.one_way || ((cr.code == 3 || cr.code == 4) && cr.row == r)) A.push_back(l);
  }
  if (B.empty() || A.empty()) return 0;
  const double eps = c.par->ztol;
  for (const lit &b : B) {
    if (pd->colcnt[b.col] < 0) continue;
    for (const lit &x : A) {
      if (pd->colcnt[x.col] < 0 || pd->colcnt[b.col] < 0 || x.v < b.v - eps) continue;
      // A one-way column found blocked for an earlier b stays blocked: its
      // class no longer says one-way, but that does not make it a member
      // this row may lower.
      if (x.one_way && (!one_way(lp, x.col) || !lowers_freely(pd, x.col, x.sign))) {
        lp->colclass[x.col] = kNoDualFix;
        continue;
      }
      PRESOLVE_TRY(fix_literal0(pd, c.st, c.ps, x.col, x.sign, 1, kFixTag, &c.nfixed, c.fixed,
                                c.fixedlen));
    }
  }
  return 0;
}

// One round. 1 when it fixed something, 0 none, or a stop status.
int round_once(dom_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  std::fill(c.rowcnt, c.rowcnt + lp->m, 0);
  // The row checks of an earlier round may have made columns integer
  // (implied integers append to the integer list): the records follow.
  c.rec.assign(ip->nint, code_rec{kNoCode, -1});
  int n12 = 0, n34 = 0;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    c.rec[t] = j >= 0 ? code_of(pd, j, &n34) : code_rec{kNoCode, -1};
    if (c.rec[t].code == 1 || c.rec[t].code == 2) ++n12, ++c.rowcnt[c.rec[t].row];
    else if (c.rec[t].code == 3 || c.rec[t].code == 4) ++n34;
  }
  if (n12 == 0 || n34 == 0) return 0;
  int changed = 0;
  for (int r = 0; r < lp->m; ++r) {
    if (c.rowcnt[r] == 0 || !row_live(lp, r) || row_nl(lp, r) || gub_sign(lp, r) == 0) continue;
    const int before = c.nfixed;
    PRESOLVE_TRY(settle_row(c, r));
    if (c.nfixed == before) continue;
    changed = 1;
    const int s = recheck_fixed(pd, c.st, c.par, c.ps, before, &c.nfixed, c.fixed, c.fixedlen,
                                c.work, c.worklen);
    PRESOLVE_TRY(s);
    // The row checks may substitute columns and so add locks: the codes
    // are rebuilt before they are used again.
    if (s) break;
  }
  std::fill(c.rowcnt, c.rowcnt + lp->m, 0);
  return changed;
}

}  // namespace

int mip_gub_cost_dominance(predata *pd, poststack *st, const prepar *par, presize *ps,
                           int *rowcnt, int *fixed, int fixedlen, int *dwork, int dworklen) {
  const int nint = pd->ip->nint, n = pd->lp->n;
  // Records {code, row} per integer index, then the row-check work.
  const int reclen = 2 * nint;
  if (dworklen < reclen + n || fixedlen < n + 1 || !pd->ip->intlist) return 0;
  static_assert(sizeof(code_rec) == 2 * sizeof(int), "records are two ints");
  dom_ctx c{pd, st, par, ps, rowcnt, {}, fixed, fixedlen, dwork + reclen, dworklen - reclen};
  int changed = 0;
  for (int k = 0; k < kMaxRounds; ++k) {
    c.nfixed = 0;
    const int r = round_once(c);
    PRESOLVE_TRY(r);
    if (!r) break;
    changed = 1;
  }
  return changed;
}
