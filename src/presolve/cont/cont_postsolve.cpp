// Postsolve of the continuous presolve: replays the stack from the top down
// to rebuild primal values, slacks, duals, reduced costs and a basis of the
// model as loaded, then measures the result.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/model.h"
#include "model/results.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

// Status codes used throughout: zero or more is basic, -1 nonbasic at the lower bound, -2 nonbasic
// at the upper bound, -3 a free column or row held nonbasic, and -4 superbasic, that is off its
// bounds without being basic.
inline bool is_bas(int s) { return s >= 0; }

// Views of the full and extra arrays by working column index.
struct replay_view {
  // Indices below n address the caller's arrays. Indices from n upward address the extra slack
  // columns the presolve added, kept in the stack's own arrays, so with n = 10 index 12 is
  // extra_x[2].
  cont_poststack *ps;
  double *x, *d;
  int *cs;
  int n;
  // Quadratic part of the objective's gradient at the final point (none for
  // a linear model); it joins the cost of every column whose dual is rebuilt.
  const double *qg = nullptr;
  // Extra slack columns have no quadratic terms, so an index of n or more gives zero instead of
  // reading past the gradient.
  double QG(int j) const { return qg && j < n ? qg[j] : 0.0; }
  double &X(int j) { return j < n ? x[j] : ps->extra_x[j - n]; }
  double &D(int j) { return j < n ? d[j] : ps->extra_d[j - n]; }
  // Gives null when no basis is being rebuilt, so callers test the pointer before they read or
  // write a status.
  int *CS(int j) {
    if (j < n) return cs ? &cs[j] : nullptr;
    return ps->extra_bas ? &ps->extra_bas[j - n] : nullptr;
  }
};

// Record 5: column j eliminated through equality row i, partner p or -1.
void undo_elim(replay_view &v, const int *is, int top, const double *rs, int rtop, double *y,
               int *rsb, bool basis, double sigma, double ftol, double otol, bool primal_only) {
  // The record is read downward from its code at top - 1. From the bottom the ints are the k1
  // columns of row i (j included), the cj - 1 other rows of column j, the cp - 1 other rows of p,
  // then cp, k1, cj, j, p, i and the code. The p parts are present only when p >= 0, and the
  // counts cj and cp include row i although its entry is not in those lists.
  const int i = is[top - 2], p = is[top - 3], j = is[top - 4], cj = is[top - 5], k1 = is[top - 6];
  const double lbj = rs[rtop - 1], ubj = rs[rtop - 2], rhs = rs[rtop - 3], costj = rs[rtop - 4];
  int it = top - 6, rt = rtop - 4;
  int cp = 0;
  double costp = 0, ubp = 0, lbp = 0;
  const int *prow = nullptr;
  const double *pval = nullptr;
  if (p >= 0) {
    cp = is[top - 7];
    it = top - 7;
    lbp = rs[rt - 1], ubp = rs[rt - 2], costp = rs[rt - 3];
    rt -= 3;
    it -= cp - 1;
    rt -= cp - 1;
    prow = is + it;
    pval = rs + rt;
  }
  it -= cj - 1;
  rt -= cj - 1;
  const int *jrow = is + it;
  const double *jval = rs + rt;
  it -= k1;
  rt -= k1;
  const int *rcol = is + it;
  const double *rval = rs + rt;
  // Row i is solved for x_j from the values already restored for its other columns. With 2 x_j +
  // x_p = 10 and x_p = 4, bp ends at 6 and x_j at 3. The coefficient of p is picked up on the way
  // for the dual step.
  double piv = 0, a2 = 0, bp = rhs;
  for (int t = 0; t < k1; ++t) {
    if (rcol[t] == j)
      piv = rval[t];
    else {
      if (rcol[t] == p) a2 = rval[t];
      bp -= rval[t] * v.X(rcol[t]);
    }
  }
  double xj = piv != 0 ? bp / piv : 0;
  // Rounding in the other columns can push the solved value slightly past a bound, so it is
  // clamped to the recorded range.
  xj = std::max(lbj, std::min(ubj, xj));
  v.X(j) = xj;
  if (primal_only) return;
  v.D(j) = 0;
  // Rj is the cost of j less the duals of its other rows. Row i is left out because its dual is
  // the unknown, and y1 = Rj / piv is the value that makes the reduced cost of j zero.
  double Rj = costj + v.QG(j);
  for (int t = 0; t < cj - 1; ++t) Rj -= jval[t] * y[jrow[t]];
  const double y1 = piv != 0 ? Rj / piv : 0;
  int *csj = basis ? v.CS(j) : nullptr;
  // Row i is an equality, so its slack goes nonbasic and the basic place the restored row brings
  // has to be filled by a column.
  if (csj && rsb) rsb[i] = -1;
  if (p < 0) {
    y[i] = y1;
    if (csj) *csj = 0;
    return;
  }
  // y2 is the dual of row i that makes the reduced cost of p zero. dJ is then what j has under y2,
  // and dJ2 what p has under y1. With piv = 2, a2 = 1, Rj = 4 and Rp = 5: y1 = 2, y2 = 5, delta =
  // 3, dJ = 4 - 2*5 = -6 and dJ2 = 5 - 1*2 = 3.
  double Rp = costp + v.QG(p);
  for (int t = 0; t < cp - 1; ++t) Rp -= pval[t] * y[prow[t]];
  const double y2 = a2 != 0 ? Rp / a2 : y1;
  const double delta = y2 - y1, dJ = -piv * delta, dJ2 = a2 * delta;
  const double xp = v.X(p);
  int *csp = basis ? v.CS(p) : nullptr;
  // Choice 1 prices j to zero and leaves p with the remainder; choice 2 does the reverse. Every
  // path below that has a partner ends in one of these or in the case where both are zero.
  auto take1 = [&]() { y[i] = y1, v.D(j) = 0, v.D(p) = dJ2; };
  auto take2 = [&]() { y[i] = y2, v.D(p) = 0, v.D(j) = dJ; };
  // True means choice 1. Each choice is scored by its dual objective: the row's term plus the
  // nonzero reduced cost times the bound its sign calls for. Where that bound is infinite and the
  // opposite one finite, the reduced cost counts as an infeasibility. Choice 1 wins with the
  // better objective when both are feasible, or when choice 2 is the more infeasible. Multiplying
  // by sigma lets a maximization be judged as a minimization.
  auto compare = [&]() {
    double obj1 = sigma * rhs * y1, obj2 = sigma * rhs * y2, inf1 = 0, inf2 = 0;
    const double s1 = sigma * dJ, s2 = sigma * dJ2;
    if (s1 > 0) {
      if (ubj < CPRE_INF && lbj <= -CPRE_INF)
        inf2 = s1;
      else if (lbj > -CPRE_INF)
        obj2 += lbj * s1;
    } else {
      if (ubj >= CPRE_INF && lbj > -CPRE_INF)
        inf2 = -s1;
      else if (ubj < CPRE_INF)
        obj2 += ubj * s1;
    }
    if (s2 > 0) {
      if (ubp < CPRE_INF && lbp <= -CPRE_INF)
        inf1 = s2;
      else if (lbp > -CPRE_INF)
        obj1 += lbp * s2;
    } else {
      if (ubp >= CPRE_INF && lbp > -CPRE_INF)
        inf1 = -s2;
      else if (ubp < CPRE_INF)
        obj1 += ubp * s2;
    }
    return (obj1 > obj2 && inf1 < 1e-10 && inf2 < 1e-10) || (inf2 > inf1 && inf2 > 1e-10);
  };
  // A nonbasic column without bounds that rests at zero gets -3; anything else gets -4.
  auto free_at_zero = [&](double lo, double up, double x) {
    return lo <= -CPRE_INF && up >= CPRE_INF && std::fabs(x) < ftol ? -3 : -4;
  };
  if (csj && csp) {
    // The status p had in the reduced model decides the case. Exactly one more column must become
    // basic than before, because row i comes back with a nonbasic slack.
    const int sp = *csp;
    if (sp == -3 || sp == -4) {
      // For a superbasic p, the column lying strictly between its bounds takes the basic place and
      // the zero reduced cost, since the one at a bound may carry a nonzero one. When the
      // positions do not separate them, the dual objectives decide.
      const bool p_at = (lbp > -CPRE_INF && xp < lbp + ftol) || (ubp < CPRE_INF && xp > ubp - ftol);
      const bool j_at = (lbj > -CPRE_INF && xj < lbj + ftol) || (ubj < CPRE_INF && xj > ubj - ftol);
      if (j_at && !p_at) {
        take2();
        *csj = lbj > -CPRE_INF && xj < lbj + 1e-10 ? -1 : -2;
        *csp = 0;
      } else if (p_at && !j_at) {
        take1();
        *csp = lbp > -CPRE_INF && xp < lbp + 1e-10 ? -1 : -2;
        *csj = 0;
      } else if (compare()) {
        take1();
        *csj = 0;
        *csp = free_at_zero(lbp, ubp, xp);
      } else {
        take2();
        *csp = 0;
        *csj = free_at_zero(lbj, ubj, xj);
      }
    } else if (sp >= 0) {
      // p stays basic and j becomes basic beside it, filling the place of the restored row, so
      // both reduced costs are zero.
      y[i] = y2;
      v.D(j) = v.D(p) = 0;
      *csj = 0;
    } else if ((sp == -1 && xp > lbp + ftol) || (sp == -2 && xp < ubp - ftol)) {
      // p is nonbasic but away from its own bound, so the bound it met in the reduced model was
      // one carried over from j. The sign of a2 / piv tells which: with x_j + x_p = 10 and x_j <=
      // 8, p gets the lower bound 2; at x_p = 2 the ratio is 1 and j sits at its upper bound,
      // hence t = -2.
      const double ratio = a2 / piv;
      const int t = sp == -1 ? (ratio > 0 ? -2 : -1) : (ratio < 0 ? -2 : -1);
      // The reduced cost j would have under choice 2 has the wrong sign for bound t.
      const bool bad = (t == -1 && sigma * dJ < 0) || (t == -2 && sigma * dJ > 0);
      int choice;  // 1 or 2; pstat for choice 1
      int pstat = sp;
      // The nearness test here scales with the size of the bound, so p can still count as resting
      // on its own bound after the absolute test above said otherwise. For lbp = 1000 the margin
      // is about 100 times ftol. Close to a bound of p either choice is possible and the signs of
      // dJ and dJ2 decide.
      if (xp <= lbp + (std::fabs(lbp) + 1) * ftol / 10) {
        if (bad && (sigma * dJ2 >= 0 || std::fabs(dJ) > std::fabs(dJ2)))
          choice = 1, pstat = -1;
        else if (sigma * dJ2 < otol)
          choice = 2;
        else
          choice = 1, pstat = -1;
      } else if (xp < ubp - (std::fabs(ubp) + 1) * ftol / 10) {
        // p is strictly inside its own range, so it cannot be left nonbasic: p becomes basic and j
        // keeps bound t.
        choice = 2;
      } else {
        if (bad && (sigma * dJ2 <= 0 || std::fabs(dJ) > std::fabs(dJ2)))
          choice = 1, pstat = -2;
        else if (sigma * dJ2 > otol)
          choice = 2;
        else
          choice = 1, pstat = -2;
      }
      if (choice == 2) {
        take2();
        *csj = t;
        *csp = 0;
      } else {
        take1();
        *csj = 0;
        *csp = pstat;
      }
    } else {
      // p rests on a bound of its own and keeps its status, so j takes the basic place.
      take1();
      *csj = 0;
    }
    return;
  }
  // Without a basis: prefer the dual that keeps the columns at their bounds.
  auto at_bound = [&](double x, double lo, double up) {
    return (lo > -CPRE_INF && x < lo + std::max(1.0, std::fabs(lo)) * ftol) ||
           (up < CPRE_INF && x > up - std::max(1.0, std::fabs(up)) * ftol);
  };
  auto is_free = [](double lo, double up) { return lo <= -CPRE_INF && up >= CPRE_INF; };
  const bool jb = at_bound(xj, lbj, ubj), pb = at_bound(xp, lbp, ubp);
  // A column between its bounds needs a zero reduced cost. So if only j is at a bound, y2 is
  // preferred, and if only p is, y1. When both are at bounds, or both are bounded and inside,
  // compare() decides.
  int pref;  // 1, 2, or 0 compare
  if (jb)
    pref = (!pb || is_free(lbp, ubp)) ? 2 : 0;
  else
    pref = is_free(lbp, ubp) ? 2 : (pb ? 1 : (is_free(lbj, ubj) ? 1 : 0));
  if (pref == 0) pref = compare() ? 1 : 2;
  // These tests are wider than the ones that set pref. They serve only to ask whether the other
  // column could take over the nonzero reduced cost.
  auto near_lo = [](double x, double lo) {
    return lo > -CPRE_INF && x < lo + std::max(1.0, std::fabs(lo)) * 1e-4;
  };
  auto near_up = [](double x, double up) {
    return up < CPRE_INF && x > up - std::max(1.0, std::fabs(up)) * 1e-4;
  };
  if (pref == 2) {
    // The preferred dual is given up when it leaves j, which has no upper bound, with a reduced
    // cost of the wrong sign, while p is near a bound. It must also hold that p's reduced cost
    // suits that bound or that j's exceeds a tenth of p's. The branch below mirrors this with the
    // two columns exchanged.
    const bool swap =
        sigma * dJ < 0 && ubj >= CPRE_INF &&
        (((sigma * dJ2 > 0 || 10 * std::fabs(dJ) > std::fabs(dJ2)) && near_lo(xp, lbp)) ||
         ((sigma * dJ2 < 0 || 10 * std::fabs(dJ) > std::fabs(dJ2)) && near_up(xp, ubp)));
    swap ? take1() : take2();
  } else {
    const bool swap =
        sigma * dJ2 < 0 && ubp >= CPRE_INF &&
        (((sigma * dJ > 0 || 10 * std::fabs(dJ2) > std::fabs(dJ)) && near_lo(xj, lbj)) ||
         ((sigma * dJ < 0 || 10 * std::fabs(dJ2) > std::fabs(dJ)) && near_up(xj, ubj)));
    swap ? take2() : take1();
  }
}

// Record 3: column j fixed at its value.
void undo_fix(replay_view &v, const int *is, int top, const double *rs, int rtop, double *y,
              int *rsb, bool basis, double sigma, double ftol, double otol, int k,
              bool primal_only) {
  // From the bottom the record holds k row indices, b, a, kk, x, j and the code, and in the reals
  // k coefficients, lo, up, cost and val. Rows a and b are those whose duals may still be
  // adjusted: a answers for the lower side and b for the upper. Either is negative when there is
  // none.
  const int j = is[top - 2], x = is[top - 3], kk = is[top - 4], a = is[top - 5], b = is[top - 6];
  const bool marker = kk < 0;
  const double val = rs[rtop - 1], cost = rs[rtop - 2], up = rs[rtop - 3], lo = rs[rtop - 4];
  v.X(j) = val;
  if (primal_only) return;
  const int *rows = is + top - 6 - k;
  const double *cf = rs + rtop - 4 - k;
  // R collects the cost less the duals of the column's rows, except for a and b. Their
  // coefficients go to l and u instead, because their duals may be changed below.
  double R = cost + v.QG(j), l = 0, u = 0, w = 0;
  for (int t = 0; t < k; ++t) {
    const int r = rows[t];
    const double e = cf[t];
    if (r == a) {
      l = e;
      if (r == b) u = e;
    } else if (r == b) {
      u = e;
    } else {
      R -= e * y[r];
    }
    if (r == x) w = e;
  }
  double D;
  if (a < 0 && b < 0) {
    D = R;
  } else if (a >= 0 && a == b) {
    // One row accounts for both sides, so its dual can have either sign and takes the whole
    // remainder, leaving the column a zero reduced cost.
    y[a] = l != 0 ? R / l : 0;
    D = 0;
  } else if (a >= 0 && b == -1) {
    // A reduced cost of the lower-bound sign belongs to row a, which supplied that bound, so y[a]
    // absorbs it. With sigma = 1, R = 6, l = 2 and y[a] = 0, S is 6 and y[a] becomes 3. With the
    // opposite sign the column keeps the remainder itself.
    const double S = R - l * y[a];
    if (sigma * S >= 0)
      y[a] = R / l, D = 0;
    else
      D = S;
  } else if (a == -1 && b >= 0) {
    // y[b] is moved only in the one direction that serves this column, so columns replayed earlier
    // from the same row are not undone. With sigma = 1 and y[b] = 0, a column with R = -6 and u =
    // 2 brings it to -3. A next one with R = -2 and u = 1 asks for just -2, so -3 stays and that
    // column keeps the reduced cost 1.
    if (sigma * R < 0) {
      const double q = R / u;
      if ((u <= 0 && sigma * y[b] < sigma * q) || (u > 0 && sigma * q < sigma * y[b])) y[b] = q;
    }
    // The remainder is taken again with the dual as it now stands. If it still has the wrong sign,
    // the row absorbs all of R, or when R itself has the right sign, the row's dual drops to zero
    // and the column keeps R.
    double S = R - u * y[b];
    if (sigma * S < 0) {
      if (sigma * R <= 0)
        y[b] = R / u, S = R - (R / u) * u;
      else
        y[b] = 0, S = R;
    }
    D = S;
  } else {
    // Two different rows supplied the bounds. A remainder within the tolerance is left on the
    // column; otherwise the row of the side its sign points to absorbs it.
    const double S = R - u * y[b] - l * y[a];
    if (std::fabs(S) < (std::fabs(R) + 1) * otol) {
      D = S;
    } else {
      if (sigma * S >= 0)
        y[a] = (R - u * y[b]) / l;
      else
        y[b] = (R - l * y[a]) / u;
      D = 0;
    }
  }
  // The share of row x is added back, so the stored reduced cost excludes that row. In a forcing
  // row the dual can still move while its other columns are replayed, and the record of the row
  // beneath these takes its final share off again.
  v.D(j) = x >= 0 ? D + w * y[x] : D;
  int *csj = basis ? v.CS(j) : nullptr;
  if (!csj) return;
  // The status has to be judged on the full reduced cost, row x included.
  const double Dp = x >= 0 ? v.D(j) - w * y[x] : v.D(j);
  // Status by position against the recorded bounds. For a column with lo equal to up both tests
  // hold, and the sign of the reduced cost picks the side. A column marked by a negative kk
  // becomes basic in place of the slack of row a when its reduced cost is near zero or it lies off
  // its bounds.
  int st = val <= lo + ftol ? -1 : -4;
  if (val >= up - ftol) {
    if (sigma * Dp <= 0 || st == -4) st = -2;
    if (marker && std::fabs(Dp) < otol) {
      st = 0;
      if (rsb) rsb[a] = -1;
    }
  } else if (marker) {
    if (st == -4 || (st == -1 && std::fabs(Dp) < otol)) {
      st = 0;
      if (rsb) rsb[a] = -1;
    }
  } else if (st == -4 && std::fabs(val) <= ftol && lo <= -CPRE_INF && up >= CPRE_INF) {
    st = -3;
  }
  *csj = st;
}

// Record 8: column j merged into k; the reduced x_k is x_k + lambda x_j.
void undo_dupcol(replay_view &v, int j, int k, double lam, double lj, double uj, double lk,
                 double uk, bool basis, double ftol, bool primal_only) {
  // LO and HI bound x_k so that x_j = (X - x_k) / lam stays within its own range. With X = 10, lam
  // = 2 and 0 <= x_j <= 3 this gives 4 <= x_k <= 10. A negative lam exchanges the roles of the two
  // bounds of j.
  const double X = v.X(k);
  double LO, HI;
  if (lam > 0) {
    LO = uj >= CPRE_FIN ? -CPRE_INF : X - uj * lam;
    HI = lj <= -CPRE_FIN ? CPRE_INF : X - lam * lj;
  } else {
    HI = uj >= CPRE_FIN ? CPRE_INF : X - uj * lam;
    LO = lj <= -CPRE_FIN ? -CPRE_INF : X - lam * lj;
  }
  // The order of these tests tries to leave one of the two columns at a bound: HI or LO puts j at
  // one, lk or uk puts k at one. Continuing the example with lk = 0: uk = 20 gives V = 10 and x_j
  // = 0, while uk = 8 rules out HI and gives V = 4 and x_j = 3. Zero remains when no finite choice
  // exists.
  double V;
  if (!primal_only && std::fabs(uk - lk) < 1e-9 && LO < lk && HI <= lk + 1e-9 && lk > -CPRE_FIN)
    V = lk;
  else if (HI <= uk + 1e-6 && HI < CPRE_FIN)
    V = HI;
  else if (LO > lk)
    V = LO;
  else if (lk > -CPRE_FIN)
    V = lk;
  else if (uk > HI)
    V = HI;
  else if (uk < CPRE_FIN)
    V = uk;
  else
    V = 0;
  const double xj = (X - V) / lam;
  v.X(j) = xj;
  v.X(k) = V;
  if (primal_only) return;
  // Column j is lam times column k in cost and rows, so its reduced cost is too.
  v.D(j) = lam * v.D(k);
  int *csk = basis ? v.CS(k) : nullptr;
  int *csj = basis ? v.CS(j) : nullptr;
  if (!csk || !csj) return;
  // The test on x and lo makes a fixed column count as being at its lower bound.
  auto classify = [&](double x, double lo, double up) {
    if (x >= up - ftol && x != lo) return -2;
    if (x <= lo + ftol) return -1;
    if (std::fabs(x) <= ftol && up >= CPRE_INF && lo <= -CPRE_INF) return -3;
    return -4;
  };
  // The merged column had one status to share out. If it was basic and k now lies between its
  // bounds, k stays basic when j is at a bound; otherwise j becomes basic and k superbasic. Either
  // way there is still exactly one basic column.
  const int old = *csk;
  const int nk = classify(V, lk, uk);
  if (nk == -4 && old >= 0) {
    const int cj = classify(xj, lj, uj);
    if (cj != -4) {
      *csj = cj;
      *csk = 0;
    } else {
      *csj = old;
      *csk = -4;
    }
    return;
  }
  // Here k gets the status of its position and j inherits the old one. A basic status therefore
  // moves to j, while a nonbasic one is corrected to the bound j is really at, or to -4 between
  // them.
  int sj = old;
  if (old == -4) {
    if (xj > lj + ftol)
      sj = xj > uj - ftol ? -2 : -4;
    else if (xj < lj + ftol && xj < uj - ftol)
      sj = -1;
  } else if (old == -1) {
    if (xj > lj + ftol) sj = xj > uj - ftol ? -2 : -4;
  } else if (old == -2) {
    if (xj < uj - ftol) sj = xj < lj + ftol ? -1 : -4;
  }
  *csj = sj;
  *csk = nk;
}

// Replays the records newest first, so each one finds the values of everything that survived it
// already restored. Ints and reals lie on two separate stacks, and each case must lower top and
// rtop by exactly the length of its record or all records below are misread. Null reduced vectors
// count as zeros. Returns 1, or 0 on an unknown record code.
int replay(cont_poststack *ps, ZQmodel *model, double *x, double *s, double *y, double *d, int *cs,
           int *rsb, const double *xr, const double *sr, const double *yr, const double *dr,
           const int *csr, const int *rsr, bool primal_only) {
  const int n = ps->n, m = ps->m;
  const SplexPam *sp = model->SplexPam_;
  const double ftol = run_solver_feastol(model), otol = sp->solver_opttol, sigma = ps->sense;
  const bool basis = ps->basis && cs && rsb && !primal_only;
  if (cs && rsb && !primal_only) {
    for (int j = 0; j < n; ++j) cs[j] = -1;
    for (int i = 0; i < m; ++i) rsb[i] = -1;
    for (int j = 0; j < ps->nextra; ++j) ps->extra_bas[j] = -1;
  }
  replay_view v{ps, x, d, basis ? cs : nullptr, n};
  // A quadratic objective: the primal values do not depend on the duals, so
  // a primal replay first gives the point at which the gradient is taken.
  std::vector<double> qgrad;
  // Quadratic rows add minus their dual times their gradient; their duals
  // come from the reduced model (the presolve never removes such a row), so
  // that part joins once the row map has been replayed.
  const bool quad = !primal_only && !ps->lp_route && model->nqc_nnz > 0;
  std::vector<double> xp;
  // Needs y as set by the row map and xp from the primal replay. An off-diagonal entry is held
  // once and serves both of its columns: with coefficient 2 and x = (3, 5) the two gradients
  // change by 10 and 6 times minus the dual. It adds into qgrad in place, so the view's pointer
  // sees the change.
  auto add_row_gradients = [&]() {
    for (int t = 0; t < model->nqc_nnz; ++t) {
      const int r = model->qc_entry_row[t];
      if (r < 0 || r >= m || y[r] == 0.0) continue;
      const int a = model->qc_col1[t], b = model->qc_col2[t];
      const double c = -y[r] * model->qc_val[t];
      if (a == b) {
        qgrad[a] += c * xp[a];
      } else {
        qgrad[a] += c * xp[b];
        qgrad[b] += c * xp[a];
      }
    }
  };
  // The nested call is primal only, which turns quad off inside it, so the recursion goes one
  // level deep. It leaves the stack contents as they are, ready for the full replay.
  if (quad) {
    std::vector<double> sp0(m, 0.0);
    xp.assign(n, 0.0);
    replay(ps, model, xp.data(), sp0.data(), nullptr, nullptr, nullptr, nullptr, xr, sr, nullptr,
           nullptr, nullptr, nullptr, true);
    qgrad.assign(n, 0.0);
    for (int t = 0; t < model->nqc_nnz; ++t) {
      // Entries with row -1 belong to the objective; those of the quadratic rows are added after
      // the row map.
      if (model->qc_entry_row[t] != -1) continue;
      const int a = model->qc_col1[t], b = model->qc_col2[t];
      const double q = model->qc_val[t];
      if (a == b) {
        qgrad[a] += q * xp[a];
      } else {
        qgrad[a] += q * xp[b];
        qgrad[b] += q * xp[a];
      }
    }
    v.qg = qgrad.data();
  }
  std::vector<double> dummy_d;
  // The records write duals and reduced costs through these pointers without testing them, so a
  // caller who wants none gets scratch arrays.
  if (!d) {
    dummy_d.assign(n, 0.0);
    v.d = dummy_d.data();
  }
  std::vector<double> ydummy;
  if (!y) {
    ydummy.assign(m, 0.0);
    y = ydummy.data();
  }
  const int *is = ps->st.istack;
  const double *rs = ps->st.rstack;
  int top = ps->st.inuse, rtop = ps->st.rinuse;
  int ok = 1;
  while (top > 0) {
    const int code = is[top - 1];
    switch (code) {
      case CPRE_REC_DELROW: {
        // The dropped row comes back with a zero dual and a basic slack, which keeps the number of
        // basics equal to the number of rows. Records deeper in the stack may still change the
        // dual or pass the basic place to a column.
        const int i = is[top - 2];
        y[i] = 0;
        s[i] = 0;
        if (basis) rsb[i] = 0;
        top -= 2;
        break;
      }
      case CPRE_REC_ROWMAP: {
        // Spreads the reduced model's row results over the original row numbers. Rows without a
        // counterpart start from a zero dual, and their own records fill them in later.
        const int r = is[top - 2];
        const int *rows = is + top - 2 - r;
        if (!primal_only) std::fill(y, y + m, 0.0);
        for (int t = 0; t < r; ++t) {
          const int f = rows[t];
          if (!primal_only) y[f] = yr ? yr[t] : 0.0;
          s[f] = sr ? sr[t] : 0.0;
          if (basis && rsr) rsb[f] = rsr[t];
        }
        if (quad) add_row_gradients();
        top -= r + 2;
        break;
      }
      case CPRE_REC_COLMAP: {
        const int h = is[top - 2];
        const int *cols = is + top - 2 - h;
        std::fill(x, x + n, 0.0);
        for (int t = 0; t < h; ++t) {
          const int f = cols[t];
          // A negative entry marks a reduced column with nothing to map to.
          if (f < 0) continue;
          v.X(f) = xr ? xr[t] : 0.0;
          if (primal_only) continue;
          v.D(f) = dr ? dr[t] : 0.0;
          if (basis && csr) {
            if (int *c = v.CS(f)) *c = csr[t];
          }
        }
        top -= h + 2;
        break;
      }
      case CPRE_REC_SLACK_ADD: {
        // Column j was the slack of row i written out as a column; the sign of g gives its
        // direction. Its basic or superbasic status returns to the row, and an extra column is
        // then set nonbasic so that the place is not counted twice.
        const int j = is[top - 2], i = is[top - 3], g = is[top - 4];
        s[i] = g >= 0 ? v.X(j) : -v.X(j);
        if (basis) {
          int *c = v.CS(j);
          if (j < n) {
            rsb[i] = (is_bas(*c) || *c == -4) ? *c : -1;
          } else if (rsb[i] < 0) {
            if (is_bas(*c) || *c == -4) {
              rsb[i] = *c;
              *c = -1;
            } else {
              rsb[i] = -1;
            }
          }
        }
        top -= 4;
        break;
      }
      case CPRE_REC_SLACK_DEL: {
        const int j = is[top - 2], i = is[top - 3], g = is[top - 4];
        // Column j was taken out and left its role to the slack of row i, so x_j is its bound plus
        // s / a: with bnd = 1, a = 2 and s = 4, x_j = 3.
        const double a = rs[rtop - 2], bnd = rs[rtop - 1];
        v.X(j) = (bnd * a + s[i]) / a;
        if (basis) {
          const int st = rsb[i];
          int *c = v.CS(j);
          // A basic or superbasic row status goes back to the column. For an extra column it stays
          // with the row when both the dual and the slack of the row are near zero.
          const bool moves = (is_bas(st) || st == -4) &&
                             (j < n || std::fabs(y[i]) > otol || std::fabs(s[i]) > ftol);
          if (moves) {
            *c = st;
            rsb[i] = -1;
          } else {
            *c = g < 0 ? (a > 0 ? -2 : -1) : g > 0 ? (a < 0 ? -2 : -1) : -1;
          }
        }
        top -= 4;
        rtop -= 2;
        break;
      }
      case CPRE_REC_FIXCOL: {
        // A negative count is a flag: it stands for k = -kk - 1, so that a column without entries
        // can be flagged as well. For example -1 means k = 0 and -4 means k = 3.
        const int kk = is[top - 4];
        const int k = kk < 0 ? -kk - 1 : kk;
        undo_fix(v, is, top, rs, rtop, y, basis ? rsb : nullptr, basis, sigma, ftol, otol, k,
                 primal_only);
        top -= k + 6;
        rtop -= k + 4;
        break;
      }
      case CPRE_REC_ELIM: {
        const int p = is[top - 3], cj = is[top - 5], k1 = is[top - 6];
        const int cp = p >= 0 ? is[top - 7] : 0;
        undo_elim(v, is, top, rs, rtop, y, basis ? rsb : nullptr, basis, sigma, ftol, otol,
                  primal_only);
        // With k1 = 3, cj = 2 and a partner with cp = 2, the record takes 12 ints and 3 + 1 + 4 +
        // 1 + 3 = 12 reals.
        top -= k1 + cj + 5 + (p >= 0 ? cp : 0);
        rtop -= k1 + (cj - 1) + 4 + (p >= 0 ? cp - 1 + 3 : 0);
        break;
      }
      case CPRE_REC_FORCEROW: {
        const int i = is[top - 2], i2 = is[top - 3], k = is[top - 4];
        const int k2 = i2 >= 0 ? is[top - 5] : 0;
        const int ni = k + 4 + (i2 >= 0 ? k2 + 1 : 0);
        // The fixings of this row's columns lie above this record, so the dual of the row is final
        // by now. Its share, left out while the columns were replayed, is taken off their reduced
        // costs here.
        if (i2 < 0 && basis) {
          const int *cols = is + top - ni;
          const double *cf = rs + rtop - k - k2;
          const double yv = y[i];
          int nsb = 0, nbas = 0, last = -1;
          for (int t = 0; t < k; ++t) {
            const int j = cols[t];
            v.D(j) -= cf[t] * yv;
            const int *c = v.CS(j);
            if (!c) continue;
            if (*c == -4)
              ++nsb, last = j;
            else if (*c >= 0)
              ++nbas;
          }
          // A single superbasic column with no basic one beside it takes the basic place from the
          // row's slack.
          if (nsb == 1 && nbas == 0) {
            *v.CS(last) = 0;
            rsb[i] = -1;
          } else if (nsb == 0 && nbas == 0 && std::fabs(yv) > otol) {
            // The row binds with a nonzero dual, so its slack should not be basic. The column with
            // the smallest reduced cost takes over, provided that is smaller than the dual itself;
            // otherwise the slack stays basic.
            int best = -1;
            double bd = std::fabs(yv);
            for (int t = 0; t < k; ++t) {
              const double dj = std::fabs(v.D(cols[t]));
              if (dj < bd && v.CS(cols[t])) bd = dj, best = cols[t];
            }
            if (best >= 0) {
              *v.CS(best) = 0;
              rsb[i] = -1;
            }
          }
        }
        top -= ni;
        rtop -= k + k2;
        break;
      }
      case CPRE_REC_DUPROW: {
        const int c = is[top - 2], b = is[top - 3], a = is[top - 4], t = is[top - 5];
        // The presolve replaced row b by a - rho * b, so the dual yb of that combination splits
        // over both rows. With rho = 2, ya = 3, yb = 1 and no singleton, row a gets 4 and row b
        // gets -2.
        const double rho = rs[rtop - 1];
        if (!primal_only) {
          // With a fixed singleton c, row b went as the combination
          // a - rho * b, which held c alone; c's record gave it the dual
          // yb = -cost(c) / (rho * beta). The presolve took cost(c) /
          // (rho * beta) times row a out of the costs of a's columns, so
          // row a keeps the child's dual: ya + yb + cost(c) / (rho * beta).
          const double ya = y[a], yb = y[b];
          y[a] = c >= 0 ? ya : ya + yb;
          y[b] = -rho * yb;
          if (basis) {
            // If one of the listed columns is basic while the slack of a is basic and that of b is
            // not, the basic place moves from a to b. The total stays the same.
            int nb = 0;
            for (int k = 0; k < t; ++k) {
              const int *c = v.CS(is[top - 5 - t + k]);
              if (c && *c >= 0) ++nb;
            }
            if (nb > 0 && rsb[a] >= 0 && rsb[b] < 0) {
              rsb[b] = rsb[a];
              rsb[a] = -1;
            }
          }
        }
        top -= t + 5;
        rtop -= 1;
        break;
      }
      case CPRE_REC_ELIM_QP: {
        const int i = is[top - 2], p = is[top - 3], j = is[top - 4], cj = is[top - 5],
                  k1 = is[top - 6];
        // Laid out like the plain elimination but without the partner's column, and with one more
        // real, q, which ties the cost of j to the value of p.
        const double lbj = rs[rtop - 1], ubj = rs[rtop - 2], rhs = rs[rtop - 3],
                     costj = rs[rtop - 4], q = rs[rtop - 5];
        const int *jrow = is + top - 6 - (cj - 1);
        const int *rcol = jrow - k1;
        const double *jval = rs + rtop - 5 - (cj - 1);
        const double *rval = jval - k1;
        double piv = 0, bp = rhs;
        for (int t = 0; t < k1; ++t) {
          if (rcol[t] == j)
            piv = rval[t];
          else
            bp -= rval[t] * v.X(rcol[t]);
        }
        v.X(j) = std::max(lbj, std::min(ubj, piv != 0 ? bp / piv : 0.0));
        if (!primal_only) {
          double R = costj;
          for (int t = 0; t < cj - 1; ++t) R -= jval[t] * y[jrow[t]];
          v.D(j) = 0;
          // The dual of row i makes the reduced cost of j zero, where the cost includes q * x_p.
          // The value of p is already restored, because it outlived j in the presolve.
          y[i] = piv != 0 ? (q * v.X(p) + R) / piv : 0.0;
        }
        top -= k1 + cj + 5;
        rtop -= k1 + cj + 4;
        break;
      }
      case CPRE_REC_DUPCOL: {
        const int k = is[top - 2], j = is[top - 3];
        const double lam = rs[rtop - 1], uk = rs[rtop - 2], lk = rs[rtop - 3], uj = rs[rtop - 4],
                     lj = rs[rtop - 5];
        undo_dupcol(v, j, k, lam, lj, uj, lk, uk, basis, ftol, primal_only);
        top -= 3;
        rtop -= 6;
        break;
      }
      default:
        // An unknown code leaves the record's length unknown, so the walk cannot go on. The
        // closing steps still run on what has been rebuilt, which is why callers have to check the
        // result.
        ok = 0;
        top = 0;
        break;
    }
  }
  if (primal_only) return ok;
  // Closing steps: nonbasic columns at their bounds, slacks and reduced
  // costs from the model's own data.
  if (basis) {
    // Moving columns exactly onto their bounds has to come before the slacks are evaluated, or the
    // slacks would belong to slightly different values.
    for (int j = 0; j < n; ++j) {
      if (cs[j] == -1 || cs[j] == -2) {
        const double bnd = cs[j] == -1 ? model->lb[j] : model->ub[j];
        // A column left at a bound the presolve tightened is not at a model
        // bound: it stays where it is, as a superbasic column.
        if (std::fabs(x[j] - bnd) <= ftol * (1 + std::fabs(bnd)) && std::fabs(bnd) < CPRE_FIN)
          x[j] = bnd;
        else
          cs[j] = -4;
      }
    }
  }
  results_eval_slacks(model, x, s);
  // The reduced costs are computed afresh from the final duals, so those kept during the replay
  // served just to choose duals and statuses.
  if (d) {
    for (int j = 0; j < n; ++j) {
      // QG: the objective's quadratic gradient less the quadratic rows'.
      double dj = model->cost[j] + v.QG(j);
      const int beg = model->acol_beg[j], end = beg + model->acol_len[j];
      for (int p = beg; p < end; ++p) dj -= model->acoef[p] * y[model->arow[p]];
      d[j] = dj;
    }
  }
  return ok;
}

// Must run after dual_objective, since for a quadratic model it overwrites the dual objective with
// the primal one.
void set_objective(ZQmodel *model) {
  double obj = 0;
  results_eval_objective(model, model->sol->x, &obj);
  model->sol->pobj = obj;
  // The bound-based dual objective is that of a linear model; a model with
  // quadratic terms reports its objective for both.
  if (model->nqc_nnz > 0) model->sol->dobj = obj;
}

double dual_objective(ZQmodel *model) {
  // b'y plus the reduced costs at the bounds where the columns sit.
  const ZQsol *sol = model->sol;
  double z = model->objconst;
  for (int i = 0; i < model->ncons; ++i) z += sol->y[i] * model->rhs[i];
  for (int j = 0; j < model->nvars; ++j) {
    const double l = model->lb[j], u = model->ub[j], x = sol->x[j];
    double bnd = x;
    // The nearer finite bound is taken, so the sum is built from bounds and not from the point:
    // with bounds 0 and 10, x = 3 counts as 0. A column with no finite bound enters with its own
    // value.
    if (l > -CPRE_FIN && std::fabs(x - l) <= std::fabs(x - u))
      bnd = l;
    else if (u < CPRE_FIN)
      bnd = u;
    z += sol->dj[j] * bnd;
  }
  return z;
}

// Largest bound or row violation of the model's solution block.
double max_primal_infeasibility(const ZQmodel *model) {
  const ZQsol *sol = model->sol;
  // Violations are absolute and unscaled, and zero means none. The slack is positive when the
  // activity is below the right-hand side, so a 'G' row is violated by a positive slack and an 'L'
  // row by a negative one. Rows of other types than these and 'E' do not count.
  double p = 0;
  for (int j = 0; j < model->nvars; ++j) {
    const double x = sol->x[j];
    p = std::max(p, model->lb[j] - x);
    p = std::max(p, x - model->ub[j]);
  }
  for (int i = 0; i < model->ncons; ++i) {
    const double s = sol->slack[i];
    const char t = model->contype[i];
    if (t == 'G' && s > 0)
      p = std::max(p, s);
    else if (t == 'L' && s < 0)
      p = std::max(p, -s);
    else if (t == 'E')
      p = std::max(p, std::fabs(s));
  }
  return p;
}

}  // namespace

int gen_undo_pre_stack(cont_poststack *ps, ZQmodel *model, double *x, double *s, double *y,
                       double *d, int *cs, int *rs, const double *xr, const double *sr,
                       const double *yr, const double *dr, const int *csr, const int *rsr) {
  return replay(ps, model, x, s, y, d, cs, rs, xr, sr, yr, dr, csr, rsr, false);
}

int gen_undo_pre_stack_no_dual(cont_poststack *ps, ZQmodel *model, double *x, double *s,
                               const double *xr, const double *sr) {
  return replay(ps, model, x, s, nullptr, nullptr, nullptr, nullptr, xr, sr, nullptr, nullptr,
                nullptr, nullptr, true);
}

void cal_feas(ZQmodel *model, int dual, int crude_basis, double *pinf, double *dinf) {
  ZQsol *sol = model->sol;
  const int n = model->nvars, m = model->ncons;
  const double p = max_primal_infeasibility(model);
  *pinf = p;
  // This is a guess from positions alone: nothing is marked basic, so the result is flagged as
  // loaded rather than as a true basis.
  if (crude_basis) {
    for (int j = 0; j < n; ++j) {
      const double x = sol->x[j], l = model->lb[j], u = model->ub[j];
      sol->cbas[j] = (l > -CPRE_INF && std::fabs(x - l) < 1e-10)  ? -1
                     : (u < CPRE_INF && std::fabs(x - u) < 1e-10) ? -2
                                                                  : -4;
    }
    for (int i = 0; i < m; ++i)
      sol->rbas[i] = std::fabs(sol->slack[i]) < 1e-10 ? (model->contype[i] == 'N' ? -3 : -1) : -4;
    sol->basic_status = ZQ_STATUS_LOADED;
  }
  double dd = 0;
  if (dual) {
    // The sign turns a maximization into a minimization. A reduced cost then counts as infeasible
    // when it calls for a bound the column lacks: a positive one needs a lower bound, a negative
    // one an upper bound. Columns with both bounds cannot fail this test.
    const double g = model->objsense == ZQ_MAX ? -1.0 : 1.0;
    for (int j = 0; j < n; ++j) {
      const double dj = sol->dj[j];
      const bool lf = model->lb[j] > -CPRE_INF, uf = model->ub[j] < CPRE_INF;
      if (!lf && !uf)
        dd = std::max(dd, std::fabs(dj));
      else if (!lf && g * dj > 0)
        dd = std::max(dd, std::fabs(dj));
      else if (!uf && g * dj < 0)
        dd = std::max(dd, std::fabs(dj));
    }
    for (int i = 0; i < m; ++i) {
      const double yy = g * sol->y[i];
      const char t = model->contype[i];
      if (t == 'L' && yy > 0) dd = std::max(dd, std::fabs(yy));
      if (t == 'G' && yy < 0) dd = std::max(dd, std::fabs(yy));
    }
  }
  *dinf = dd;
}

int cal_feas_basis_lp(ZQmodel *model) {
  ZQsol *sol = model->sol;
  const int n = model->nvars, m = model->ncons;
  // Measures the solution by its statuses instead of by positions. Returns 0 when the number of
  // basic columns and slacks equals the number of rows; callers drop the basis on any other
  // result.
  const double p = max_primal_infeasibility(model);
  sol->pinfeas = p;
  const double g = model->objsense == ZQ_MAX ? -1.0 : 1.0;
  double z = model->objconst, dd = 0;
  int nb = 0;
  for (int i = 0; i < m; ++i) z += sol->y[i] * model->rhs[i];
  for (int j = 0; j < n; ++j) {
    const int st = sol->cbas[j];
    const double l = model->lb[j], u = model->ub[j], dj = sol->dj[j];
    const bool lf = l > -CPRE_INF, uf = u < CPRE_INF;
    if (st == -1)
      z += dj * l;
    else if (st == -2)
      z += dj * u;
    else if (st >= 0 || st == -4)
      z += lf ? dj * l : (uf ? dj * u : 0.0);
    // A basic column should have a zero reduced cost, so all of it counts as infeasibility.
    if (st >= 0) {
      dd = std::max(dd, std::fabs(dj));
      ++nb;
    } else if (lf && !uf) {
      if (g * dj < 0) dd = std::max(dd, std::fabs(dj));
    } else if (!lf && uf) {
      if (g * dj > 0) dd = std::max(dd, std::fabs(dj));
    } else if (!lf && !uf) {
      dd = std::max(dd, std::fabs(dj));
    } else if ((st == -1 && g * dj < 0) || (st == -2 && g * dj > 0) || st == -4) {
      // With both bounds finite the sign has to agree with the bound the column is at, and a
      // superbasic column may have no reduced cost at all.
      dd = std::max(dd, std::fabs(dj));
    }
  }
  for (int i = 0; i < m; ++i) {
    const int st = sol->rbas[i];
    const double yy = g * sol->y[i];
    const char t = model->contype[i];
    // A basic slack means the row does not bind, so its whole dual counts. Equality rows accept
    // either sign; for the rest the row type or the side of the slack fixes the sign.
    if (st >= 0) {
      dd = std::max(dd, std::fabs(yy));
      ++nb;
    } else if (t == 'E') {
      continue;
    } else if (t == 'G' && (st == -1 || st == -2)) {
      if (yy < 0) dd = std::max(dd, std::fabs(yy));
    } else if (st == -1) {
      if (yy > 0) dd = std::max(dd, std::fabs(yy));
    } else if (st == -2) {
      if (yy < 0) dd = std::max(dd, std::fabs(yy));
    } else if (st != -3 && st != -4) {
      // An unknown row status ends the check before the dual objective and dual infeasibility are
      // stored, so those keep their earlier values.
      return ZQERR_INTERNAL_ERROR;
    }
  }
  sol->dobj = z;
  sol->dinfeas = dd;
  return nb == m ? 0 : ZQERR_INTERNAL_ERROR;
}

int genpre_postsolv_prob(ZQmodel *reduced, ZQmodel *model, cont_poststack *ps, int code) {
  ZQsol *sol = model->sol;
  // Carries the outcome of the reduced solve to the full model. A null reduced model with code 0
  // means the presolve solved everything. Otherwise the reduced status decides between a replay
  // with duals, one of primal values alone, and none. A final step treats the interior-point
  // vectors.
  if (!sol) return code ? code : ZQERR_INTERNAL_ERROR;
  const SplexPam *sp = model->SplexPam_;
  const double ftol = run_solver_feastol(model), otol = sp->solver_opttol;
  ZQsol *rsol = reduced ? reduced->sol : nullptr;
  if (reduced && rsol) {
    model->err_optim = reduced->err_optim;
    sol->model_status = rsol->model_status;
    sol->method = rsol->method;
    // The counters are added to what the full model already holds, not assigned.
    sol->sim_iter += rsol->sim_iter;
    sol->bar_iter += rsol->bar_iter;
    sol->nlp_iter += rsol->nlp_iter;
    sol->nfact_ok += rsol->nfact_ok;
    sol->nfact_stb += rsol->nfact_stb;
    sol->nfact += rsol->nfact;
    model->rs_red_dims[0] = reduced->ncons;
    model->rs_red_dims[1] = reduced->nvars;
    model->rs_red_dims[2] = reduced->nnz;
  } else if (reduced) {
    sol->model_status = ZQ_STATUS_LOADED;
    model->err_optim = reduced->err_optim;
    sol->method = 0;
    model->rs_red_dims[0] = model->rs_red_dims[1] = model->rs_red_dims[2] = 0;
  } else {
    sol->method = 0;
    model->rs_red_dims[0] = model->rs_red_dims[1] = model->rs_red_dims[2] = 0;
  }
  int result = 0;
  if (code != 0) {
    // A failed solve is still mapped back if its status leaves a usable solution; without one the
    // code is returned at once. Numerical trouble and too small a step are then not reported as
    // errors, while other codes are returned after the mapping.
    if (!rsol || !results_usable_status(rsol->model_status)) {
      sol->model_status = ZQ_STATUS_LOADED;
      return code;
    }
    result = (code == ZQERR_NUMERIC_INSTABILITY || code == ZQERR_STEP_TOO_SMALL) ? 0 : code;
  }
  if (code == 0 && !reduced) {
    double pinf = 0, dinf = 0;
    int ok;
    if (!ps->basis) {
      // With no reduced model all starting vectors are null, so the values come entirely from the
      // records.
      ok = gen_undo_pre_stack(ps, model, sol->x, sol->slack, sol->y, sol->dj, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      sol->dobj = dual_objective(model);
      cal_feas(model, 1, model->nqc_nnz == 0, &pinf, &dinf);
      sol->pinfeas = pinf;
      sol->dinfeas = dinf;
      // Set after cal_feas, which marks its guessed basis as loaded.
      sol->basic_status = ZQ_STATUS_UNLOADED;
    } else {
      // Assumed optimal first and withdrawn if the basic count or a row status does not fit.
      sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
      ok = gen_undo_pre_stack(ps, model, sol->x, sol->slack, sol->y, sol->dj, sol->cbas, sol->rbas,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (cal_feas_basis_lp(model) != 0) sol->basic_status = ZQ_STATUS_UNLOADED;
      pinf = sol->pinfeas;
      dinf = sol->dinfeas;
    }
    if (!ok) return ZQERR_INTERNAL_ERROR;
    set_objective(model);
    const int st =
        sol->basic_status == ZQ_STATUS_BASIC_OPTIMAL ? ZQ_STATUS_BASIC_OPTIMAL : ZQ_STATUS_OPTIMAL;
    sol->model_status = sol->primal_status = sol->dual_status = st;
    // The replayed point is measured against the full model, and a side that misses its tolerance
    // is reported as unknown even though the model status stays optimal.
    if (pinf > ftol) sol->primal_status = ZQ_STATUS_UNKNOWN;
    if (dinf > otol) sol->dual_status = ZQ_STATUS_UNKNOWN;
    return 0;
  }
  if (code == 0) {
    const int rc = reduced->err_optim;
    // The limit and numerical codes may come with a solution worth mapping, so they are recorded
    // and the work goes on. Other errors end it here.
    if (rc != 0 && rc != ZQERR_ITER_LIMIT && rc != ZQERR_TIME_LIMIT &&
        rc != ZQERR_NUMERIC_INSTABILITY && rc != ZQERR_STEP_TOO_SMALL)
      return rc;
    model->err_optim = rc;
    if (!rsol) return 0;
  }
  const int p = rsol->primal_status;
  // These statuses get the full replay with duals; the second group does so only if solver_iusol
  // is set on the reduced model.
  const bool mapped = p == 1 || p == 2 || p == 5 || p == 7 || p == 8 || p == 12 ||
                      ((p == 3 || p == 4 || p == 6 || p == 9) && reduced->SplexPam_->solver_iusol);
  if (mapped) {
    int ok;
    // Statuses can be carried back only if the reduced model has a basis and the stack was
    // recorded with one. Failing that, the vectors alone are replayed and cal_feas may guess
    // statuses from positions.
    if (rsol->basic_status != ZQ_STATUS_UNLOADED && ps->basis) {
      sol->basic_status = p;
      ok = gen_undo_pre_stack(ps, model, sol->x, sol->slack, sol->y, sol->dj, sol->cbas, sol->rbas,
                              rsol->x, rsol->slack, rsol->y, rsol->dj, rsol->cbas, rsol->rbas);
      if (cal_feas_basis_lp(model) != 0) sol->basic_status = ZQ_STATUS_UNLOADED;
    } else {
      ok = gen_undo_pre_stack(ps, model, sol->x, sol->slack, sol->y, sol->dj, nullptr, nullptr,
                              rsol->x, rsol->slack, rsol->y, rsol->dj, nullptr, nullptr);
      double pinf, dinf;
      cal_feas(model, 1, rsol->basic_status != ZQ_STATUS_UNLOADED, &pinf, &dinf);
      sol->pinfeas = pinf;
      sol->dinfeas = dinf;
      sol->dobj = dual_objective(model);
    }
    if (!ok) return ZQERR_INTERNAL_ERROR;
    set_objective(model);
    sol->primal_status = rsol->primal_status;
    sol->dual_status = rsol->dual_status;
  } else {
    sol->primal_status = p;
    // Only primal values are mapped in this case, and the dual results are cleared so that none
    // from an earlier solve remain.
    if (p != ZQ_STATUS_UNLOADED && p != ZQ_STATUS_LOADED) {
      if (!gen_undo_pre_stack_no_dual(ps, model, sol->x, sol->slack, rsol->x, rsol->slack))
        return ZQERR_INTERNAL_ERROR;
      // The primal replay returns before its closing steps, so the slacks are evaluated here.
      results_eval_slacks(model, sol->x, sol->slack);
      set_objective(model);
      double pinf, dinf;
      cal_feas(model, 0, 0, &pinf, &dinf);
      sol->pinfeas = pinf;
    }
    sol->basic_status = ZQ_STATUS_UNLOADED;
    sol->dual_status = ZQ_STATUS_UNLOADED;
    sol->dobj = 0;
    sol->dinfeas = 0;
  }
  // The child's interior-point solution, when it has one, goes through the
  // same replay into the model's interior-point vectors (no statuses). The
  // measures work on the primary vectors, so the two sets trade places for
  // the while.
  const int ips = rsol->ipm_status;
  // A model without rows needs no row vectors, so missing ones do not rule out the mapping.
  const bool rrows = reduced->ncons == 0 || (rsol->ipm_y && rsol->ipm_slack);
  const bool frows = model->ncons == 0 || (sol->ipm_y && sol->ipm_slack);
  if (ips != ZQ_STATUS_UNLOADED && ips != ZQ_STATUS_LOADED && rsol->ipm_x && rsol->ipm_dj &&
      rrows && sol->ipm_x && sol->ipm_dj && frows) {
    sol->ipm_status = ips;
    // The objectives and infeasibilities are exchanged along with the vectors, because the
    // measuring functions write to the primary fields.
    auto trade = [sol]() {
      std::swap(sol->x, sol->ipm_x);
      std::swap(sol->y, sol->ipm_y);
      std::swap(sol->slack, sol->ipm_slack);
      std::swap(sol->dj, sol->ipm_dj);
      std::swap(sol->pobj, sol->ipm_pobj);
      std::swap(sol->dobj, sol->ipm_dobj);
      std::swap(sol->pinfeas, sol->ipm_pinfeas);
      std::swap(sol->dinfeas, sol->ipm_dinfeas);
    };
    trade();
    const int ok = gen_undo_pre_stack(ps, model, sol->x, sol->slack, sol->y, sol->dj, nullptr,
                                      nullptr, rsol->ipm_x, rsol->ipm_slack, rsol->ipm_y,
                                      rsol->ipm_dj, nullptr, nullptr);
    if (ok) {
      double pinf = 0, dinf = 0;
      // No basis is guessed here: the statuses belong to the primary solution and must survive.
      cal_feas(model, 1, 0, &pinf, &dinf);
      sol->pinfeas = pinf;
      sol->dinfeas = dinf;
      sol->dobj = dual_objective(model);
      set_objective(model);
    }
    // The sets are exchanged back before the result is tested, so a failed replay does not leave
    // the interior-point vectors in the primary place.
    trade();
    if (!ok) return ZQERR_INTERNAL_ERROR;
  }
  return result;
}

// The postsolve of one worker's reduced solution into a solution record the
// caller names. The full model and the stack are shared by every worker and
// only read: the replay runs on a private view of the full model whose
// solution block is the target (so the model's own block and its recorded
// error are never written), and a worker copy replays its slack columns in
// private arrays while the serial model (worker 0) uses the record's own.
int genpre_postsolv_prob_par(ZQmodel *reduced, ZQmodel *model, ZQsol *target, cont_poststack *ps,
                             int code) {
  if (!reduced || !model || !target || !ps) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    ZQmodel view = *model;
    view.sol = target;
    cont_poststack mine = *ps;
    // Declared outside the branch because the private stack header points into them for the whole
    // replay.
    std::vector<double> ex, ed;
    std::vector<int> eb;
    if (reduced->msw_worker && ps->nextra > 0) {
      const size_t k = static_cast<size_t>(ps->nextra);
      ex.assign(k, 0.0);
      ed.assign(k, 0.0);
      mine.extra_x = ex.data();
      mine.extra_d = ed.data();
      // Without an array of statuses the pointer stays null, which the replay takes to mean that
      // extra columns have none.
      if (ps->extra_bas) {
        eb.assign(k, -1);
        mine.extra_bas = eb.data();
      }
    }
    const int rc = genpre_postsolv_prob(reduced, &view, &mine, code);
    // The view's stack header is a copy: nothing it owns outlives the call.
    return rc;
  } catch (const std::bad_alloc &) {
    // The replay allocates work vectors, and running out of memory is turned into an error code
    // here. The target may be partly written by then.
    return ZQERR_OUT_OF_MEMORY;
  }
}
