// Branching priorities from equality-like and dominated rows. In a row that
// must hold with equality (a set-partitioning row, or an inequality read as
// one) one representative column - the widest, then the one with fewest
// entries and the largest cost, or the least fractional at a relaxation
// point - is given the priority just below the smallest, so the branching
// settles such rows through a single column. A similar rule picks one unit
// column of short all-integer inequality rows whose other columns are
// dual-fixed.
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/lpdata_internal.h"

using lpd::col_of;
using lpd::in_set;

namespace {

struct prio_ctx {
  lpdata *lp;
  const ipdata *ip;
  const double *lb, *ub;
  const char *rowclass;
  int *prio;
  const double *x;  // relaxation point or null
  // Taken once, before any priority is rewritten, and kept fixed, so every chosen column gets the
  // same value e - 1 and a column found at e - 1 was chosen by an earlier row.
  int e;            // the smallest priority
};

int rcls(const prio_ctx &c, int i) { return static_cast<unsigned char>(c.rowclass[i]); }
int entries(const lpdata *lp, int j) { return lp->acol->starts[j + 1] - lp->acol->starts[j]; }
// A continuous column yields 0, which equals the range of a fresh rep, so it can win only by the
// tie rules and never displaces a wider integer column.
double range_of(const prio_ctx &c, int j) {
  const int k = c.ip->intmap ? c.ip->intmap[j] : -1;
  return k >= 0 ? static_cast<double>(c.ip->iub[k]) - c.ip->ilb[k] : 0.0;
}
double abs_cost(const prio_ctx &c, int j) {
  return std::fabs(c.lp->objsign * lpdata_cost_j(c.lp, j));
}

// The representative of an equality-like row.
struct rep {
  int col = -1;
  double r = 0, t, v = 0, w = 1;  // range, entries, cost, fractionality
};

// Offers column j as the new best D. A strictly wider column wins whatever its coefficient or
// priority; at equal width j needs a unit coefficient, must not already be at e - 1, and must win
// the tie test.
void consider(const prio_ctx &c, int i, int j, double a, rep &D) {
  const double R = range_of(c, j), J = entries(c.lp, j), H = abs_cost(c, j);
  const bool unit = std::fabs(a) == 1.0, not_low = c.prio[j] != c.e - 1;
  bool tie = false;
  double f = 0;
  if (c.x) {
    const int cls = rcls(c, i);
    const double xv = c.x[j];
    const double oriented = cls == 15 ? -a : a;
    // For classes 3 and 15 the coefficient's sign picks the end to measure from: a = -1 with x =
    // 0.8 gives 0.2 in class 3 but 0.8 in class 15. Other classes take the distance to the nearer
    // of 0 and 1.
    f = (cls == 3 || cls == 15) ? (oriented >= 0 ? xv : 1 - xv) : std::fmin(xv, 1 - xv);
    tie = (f < D.w && J < D.t) || (f < D.w && H > D.v && std::fabs(f - D.w) < 1e-4) ||
          (f >= D.w && std::fabs(f - D.w) < 1e-4 && (H > D.v || (J < D.t && H == D.v)));
    if (tie && f > 1e-5 && not_low && unit && R == D.r) return void(D = {j, R, J, H, f});
  } else {
    tie = J < D.t || (J == D.t && H > std::fabs(D.v));
    if (tie && not_low && unit && R == D.r) return void(D = {j, R, J, H, D.w});
  }
  if (R > D.r) D = {j, R, J, H, c.x ? f : D.w};
}

void equality_row(const prio_ctx &c, int i) {
  const lpdata *lp = c.lp;
  const int cls = rcls(c, i);
  const bool short_only = cls == 6 || cls == 23 || cls == 26;
  int n0 = 0, s = 0, sl = 0, neg = 0, mC = 0, C = 0;
  bool haveC = false;
  rep D;
  // One more than a column can have with a single entry per row, so the first candidate passes J <
  // D.t.
  D.t = lp->m + 1;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || c.lb[j] == c.ub[j] || (short_only && std::fabs(a) > 1.5)) continue;
    ++n0;
    const int pj = c.prio[j];
    if (pj == c.e) ++s;
    else if (pj == c.e - 1) ++sl;
    else if (pj < 0) ++neg;
    else if (!haveC || pj == C) haveC = true, C = pj, ++mC;
    consider(c, i, j, a, D);
  }
  if (neg > 0) return;
  if (mC > 0) {
    if (n0 != s + sl + mC) return;
    // Lifts the columns still at e to C so the row shares one priority before its representative
    // drops. With e = 0, priorities 0, 0, 5 become 5, 5, 5, and the representative then gets -1.
    for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
      const int j = col_of(lp->arow->indices[p]);
      if (lp->arow->values[p] != 0.0 && c.lb[j] != c.ub[j] && c.prio[j] == c.e) c.prio[j] = C;
    }
    s += mC;
  }
  if (n0 == s + sl && D.col >= 0) c.prio[D.col] = c.e - 1;
}

void inequality_row(const prio_ctx &c, int i) {
  const lpdata *lp = c.lp;
  int jcnt = 0, k = 0, l = 0, I = -1, C = 0, F = -1;
  bool haveC = false;
  double fF = 2, cF = 0, JF = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || c.lb[j] == c.ub[j]) continue;
    // The row already holds a chosen column. Nothing has been written yet, so returning here
    // leaves every priority as it was.
    if (c.prio[j] == c.e - 1) return;
    const int16_t cl = lp->colclass ? lp->colclass[j] : 0;
    if (cl == 3 || cl == 4) {
      ++jcnt;
      if (c.prio[j] == c.e) ++k, I = j;
      else if (!haveC || c.prio[j] == C) haveC = true, C = c.prio[j], ++l;
    }
    if (std::fabs(a) != 1.0) continue;
    const double f = c.x ? std::fmin(c.x[j], 1 - c.x[j]) : 0, J = entries(lp, j);
    const double cost = lp->objsign * lpdata_cost_j(lp, j);
    bool better;
    if (F < 0) better = true;
    else if (c.x) better = f < fF || (f == fF && ((J < JF && cost == cF) || cost > cF));
    else better = J < JF || (J == JF && std::fabs(cost) > std::fabs(cF));
    if (better) F = j, fF = f, cF = cost, JF = J;
  }
  const int cls = rcls(c, i);
  if (F < 0 || JF > 2 || !(cls == 25 || cls == 28 || cls == 36)) return;
  // The class 3 and 4 columns must all sit at e, all at C, or all at C but one at e; two different
  // other priorities fail all three tests. A row without such columns passes with zero counts.
  if (!((k <= 1 && jcnt == k + l) || jcnt == k || jcnt == l)) return;
  if (!c.ip->intmap || c.ip->intmap[F] < 0 || range_of(c, F) < 2) return;
  if (k == 1 && l > 0) c.prio[I] = C;
  c.prio[F] = c.e - 1;
}

}  // namespace

void lpdata_set_varpriority_eq(lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                               ZQmodel *, const char *rowclass, int *prio, const double *x) {
  if (!prio || !lp->arow || !lp->acol || !ip || lp->n == 0) return;
  if (!lb) lb = lp->lb;
  if (!ub) ub = lp->ub;
  if (!lb || !ub || !rowclass) return;
  int e = prio[0];
  for (int j = 1; j < lp->n; ++j) e = prio[j] < e ? prio[j] : e;
  const prio_ctx c{lp, ip, lb, ub, rowclass, prio, x, e};
  for (int i = 0; i < lp->m; ++i) {
    const int f = lp->rowflags[i], cls = rcls(c, i);
    if (!(lp->rowtype[i] == LPD_ROW_EQ || (f & ROWF_EQLIKE)) || (f & ROWF_NOPRIO)) continue;
    if (in_set(cls, {1, 2, 3, 5, 6, 15, 23, 25, 26, 28, 36})) equality_row(c, i);
  }
  // Runs after the equality pass, so that inequality rows sharing a column chosen there are
  // skipped.
  for (int i = 0; i < lp->m; ++i) {
    const int f = lp->rowflags[i], cls = rcls(c, i);
    if (std::abs(lp->rowtype[i]) != 1 || (f & ROWF_EQLIKE)) continue;
    if (in_set(cls, {1, 2, 3, 4, 5, 15, 22, 23, 25, 28, 36})) inequality_row(c, i);
  }
}
