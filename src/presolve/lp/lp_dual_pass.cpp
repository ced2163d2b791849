// Dual-side pass of the LP presolve: implied-free column detection, dual
// bound propagation over the columns, reduced-cost fixing, dominated
// zero-cost columns and rows whose dual cannot vanish.
//
// Conventions: minimisation, rows "less or equal" (dual y <= 0) or equality
// (y free); reduced cost d_j = c_j - sum_i a_ij y_i.
#include <algorithm>
#include <cmath>

#include "presolve/lp/lp_prep_work.h"

namespace {

// Bounds the row duals and uses them to tighten the primal LP. prep_dprep first drops column
// bounds that rows imply, which fixes the sign each reduced cost must have; dcomprmax then sums
// the activity ranges and dbndtitan propagates them until no bound moves enough. The ranges in
// dual_state must stay in step with ylb and yub, so each bound change updates every column of its
// row. The final ranges fix columns and turn inequalities into equations. A nonzero result names a
// conflict: j + 1 for a column, ~i for a row.
struct dual_state {
  std::vector<int> dtype;          // per column: 0 d = 0, -1 d <= 0, 1 d >= 0, -2 free
  std::vector<double> ylb, yub;    // per row
  std::vector<double> dmin, dmax;  // per column: range of sum a y - c over finite terms
  // Number of infinite terms left out of dmin and dmax; a sum is a true bound only when its count
  // is 0.
  std::vector<int> kmin, kmax;
};

// Column-wise activity bounds of sum_i a_ij y_i - c_j.
void dcomprmax(const prep_work &w, dual_state &d) {
  for (int j = 0; j < w.n; ++j) {
    // The range is that of -d_j. With cost 3, a = 2 and y <= 0 unbounded below, hi = -3 with kmax
    // 0, so d_j >= 3, while kmin = 1 leaves the other side open.
    double lo = -w.cost[j], hi = -w.cost[j];
    int kn = 0, kx = 0;
    if (w.clen[j] >= 0)
      for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
        if (w.col[p] < 0) continue;
        const int i = w.row[p];
        const double a = w.value[p];
        const double yl = d.ylb[i], yu = d.yub[i];
        const bool ylinf = yl <= -w.inf, yuinf = yu >= w.inf;
        if (a > 0) {
          if (ylinf)
            ++kn;
          else
            lo += a * yl;
          if (yuinf)
            ++kx;
          else
            hi += a * yu;
        } else {
          if (yuinf)
            ++kn;
          else
            lo += a * yu;
          if (ylinf)
            ++kx;
          else
            hi += a * yl;
        }
      }
    d.dmin[j] = lo;
    d.dmax[j] = hi;
    d.kmin[j] = kn;
    d.kmax[j] = kx;
  }
}

// Implied bounds on y_i from "sum a y <= c" with smallest value minus c
// equal to dd over the finite terms and k infinite terms.
void implied_dual(const prep_work &w, const dual_state &d, int i, double a, double dd, int k,
                  double *nlb, double *nub) {
  const bool ylinf = d.ylb[i] <= -w.inf, yuinf = d.yub[i] >= w.inf;
  if (a > 0) {
    double v;
    // Taking y_i's own term out of dd leaves the least value of the rest. For 2y1 + y2 <= 4 with
    // both lower bounds 0, dd = -4 and y1 <= 0 + 4/2 = 2. If y_i is itself the single infinite
    // term, dd already excludes it; any other infinite term means no bound.
    if (k == 0)
      v = d.ylb[i] - dd / a;
    else if (k == 1 && ylinf)
      v = -dd / a;
    else
      return;
    *nub = std::min(*nub, v);
  } else if (a < 0) {
    double v;
    if (k == 0)
      v = d.yub[i] - dd / a;
    else if (k == 1 && yuinf)
      v = -dd / a;
    else
      return;
    *nlb = std::max(*nlb, v);
  }
}

int dbndtitan(const prep_work &w, dual_state &d) {
  const int n = w.n;
  // Circular queue of columns to revisit. The queued flag admits a column once at a time, so n
  // slots are enough.
  std::vector<int> slot(n > 0 ? n : 1);
  std::vector<char> queued(n, 0);
  int head = 0, tail = 0, count = 0;
  auto push = [&](int j) {
    // Type -2 puts no sign condition on d_j, so such a column cannot tighten a dual.
    if (queued[j] || d.dtype[j] == -2) return;
    queued[j] = 1;
    slot[tail] = j;
    tail = (tail + 1) % static_cast<int>(slot.size());
    ++count;
  };
  for (int j = 0; j < n; ++j)
    if (w.clen[j] >= 0) push(j);
  while (count > 0) {
    const int j = slot[head];
    head = (head + 1) % static_cast<int>(slot.size());
    --count;
    queued[j] = 0;
    const int t = d.dtype[j];
    if (t == -2) continue;
    // Types 0 and 1 need sum a y <= c; a least value above that by more than tol cannot be
    // repaired. The next test is the mirror case for d_j <= 0.
    if ((t == 0 || t == 1) && d.kmin[j] == 0 && d.dmin[j] > w.tol) return j + 1;
    if ((t == 0 || t == -1) && d.kmax[j] == 0 && d.dmax[j] < -w.tol) return j + 1;
    for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
      if (w.col[p] < 0) continue;
      const int i = w.row[p];
      const double a = w.value[p];
      double nlb = d.ylb[i], nub = d.yub[i];
      if (t == 0 || t == 1) implied_dual(w, d, i, a, d.dmin[j], d.kmin[j], &nlb, &nub);
      // The condition sum a y >= c is negated to fit the same helper, so its smallest value
      // becomes -dmax.
      if (t == 0 || t == -1) implied_dual(w, d, i, -a, -d.dmax[j], d.kmax[j], &nlb, &nub);
      const double yl = d.ylb[i], yu = d.yub[i];
      const bool ylinf = yl <= -w.inf, yuinf = yu >= w.inf;
      // Takes any first finite bound above -1e8, but later ones only for a real gain: at yl = 9 it
      // must exceed 1000 tol. This stops long chains of tiny steps.
      if (nlb > -1e8 && (ylinf || nlb > yl + (std::fabs(yl) + 1) * 100 * w.tol)) {
        if (nlb > yu + w.tol) return ~i;
        for (int q = w.rowhead[i]; q >= 0; q = w.rnext[q]) {
          const int k = w.col[q];
          if (k < 0) continue;
          const double b = w.value[q];
          // A formerly infinite term enters whole and lowers the count; a finite one adds only the
          // difference. With b = 2, moving from minus infinity to -3 adds -6 to dmin, and from -3
          // to -1 adds 4. Column j is in this row too, so its range is current for the next entry.
          if (ylinf) {
            if (b > 0)
              d.dmin[k] += b * nlb, --d.kmin[k];
            else
              d.dmax[k] += b * nlb, --d.kmax[k];
          } else {
            if (b > 0)
              d.dmin[k] += b * (nlb - yl);
            else
              d.dmax[k] += b * (nlb - yl);
          }
          push(k);
        }
        d.ylb[i] = nlb;
      }
      // Read again so that the upper bound is checked against a lower bound raised just above.
      const double yl2 = d.ylb[i];
      if (nub < 1e8 && (yuinf || nub < yu - (std::fabs(yu) + 1) * 100 * w.tol)) {
        if (nub < yl2 - w.tol) return ~i;
        for (int q = w.rowhead[i]; q >= 0; q = w.rnext[q]) {
          const int k = w.col[q];
          if (k < 0) continue;
          const double b = w.value[q];
          if (yuinf) {
            if (b > 0)
              d.dmax[k] += b * nub, --d.kmax[k];
            else
              d.dmin[k] += b * nub, --d.kmin[k];
          } else {
            if (b > 0)
              d.dmax[k] -= b * (yu - nub);
            else
              d.dmin[k] -= b * (yu - nub);
          }
          push(k);
        }
        d.yub[i] = nub;
      }
    }
  }
  return 0;
}

}  // namespace

int prep_dprep(prep_work &w) {
  const int n = w.n, m = w.m;
  for (int j = 0; j < n; ++j)
    if (w.clen[j] >= 0) w.ctype[j] = w.bound_type(j);

  // Kept columns by length, shortest first (stable).
  std::vector<int> order;
  for (int j = 0; j < n; ++j)
    if (w.clen[j] >= 0) order.push_back(j);
  // Each dropped bound takes effect at once and can influence later tests, so the order matters;
  // stability keeps it reproducible.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return w.clen[a] < w.clen[b]; });

  auto implied = [&](int j, bool (*test)(const prep_work &, int, int, double)) {
    for (int p = w.colhead[j]; p >= 0; p = w.cnext[p])
      if (w.col[p] >= 0 && w.rlen[w.row[p]] >= 0 && test(w, j, w.row[p], w.value[p])) return true;
    return false;
  };
  for (int j : order) {
    const int t = w.ctype[j];
    if (t == 0 && implied(j, prep_rlxub0))
      w.ctype[j] = 2, prep_drop_upper(w, j);
    else if (t == 1 && implied(j, prep_rlxub1))
      w.ctype[j] = 3, prep_drop_upper(w, j);
  }
  // Separate sweep, so a column that lost its upper bound above (type 2) can lose the lower one
  // here and become free (type 3).
  for (int j : order) {
    const int t = w.ctype[j];
    if (t == 0 && implied(j, prep_rlxlb0))
      w.ctype[j] = 1, prep_drop_lower(w, j);
    else if (t == 2 && implied(j, prep_rlxlb1))
      w.ctype[j] = 3, prep_drop_lower(w, j);
  }

  dual_state d;
  d.dtype.assign(n, -2);
  for (int j : order) {
    const int t = w.ctype[j];
    // A free column needs d = 0, one with only an upper bound d <= 0, and one with only a lower
    // bound d >= 0. With both bounds either sign can be optimal.
    d.dtype[j] = t == 3 ? 0 : t == 1 ? -1 : t == 2 ? 1 : -2;
  }
  d.ylb.assign(m, 0.0);
  d.yub.assign(m, 0.0);
  for (int i = 0; i < m; ++i) {
    // Removed rows and rows of type -2 keep y = 0.
    if (w.rlen[i] < 0 || w.rtype[i] == -2) continue;
    d.ylb[i] = -w.inf;
    d.yub[i] = w.rtype[i] == 1 ? 0.0 : w.inf;
  }
  d.dmin.assign(n, 0.0);
  d.dmax.assign(n, 0.0);
  d.kmin.assign(n, 0);
  d.kmax.assign(n, 0);
  dcomprmax(w, d);
  if (int rc = dbndtitan(w, d)) return rc;

  // Reduced-cost fixing, only ever at a finite bound.
  for (int j : order) {
    // A largest sum below zero means d_j > 0 for every allowed dual, so x_j belongs at its lower
    // bound; if that is absent, the column is reported instead.
    if (d.kmax[j] == 0 && d.dmax[j] < -w.otol) {
      if (w.lb_absent(j)) return j + 1;
      w.ub[j] = w.lb[j];
    } else if (d.kmin[j] == 0 && d.dmin[j] > w.otol) {
      if (w.ub_absent(j)) return j + 1;
      w.lb[j] = w.ub[j];
    }
  }

  // Dominated zero-cost columns.
  for (int j : order) {
    if (w.cost[j] != 0.0) continue;
    auto all_in_L = [&](bool positive) {
      for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
        if (w.col[p] < 0) continue;
        if (w.rtype[w.row[p]] != 1) return false;
        if (positive ? w.value[p] <= 0 : w.value[p] >= 0) return false;
      }
      return true;
    };
    // With zero cost and only positive entries in "less or equal" rows, lowering x_j costs nothing
    // and loosens each row. An empty column passes both tests, and the first fixing then stands.
    if (!w.lb_absent(j) && all_in_L(true)) w.ub[j] = w.lb[j];
    if (!w.ub_absent(j) && all_in_L(false)) w.lb[j] = w.ub[j];
  }

  // A dual bounded away from zero forces its row to be tight by complementary slackness, so the
  // row becomes an equation.
  for (int i = 0; i < m; ++i)
    if (w.rlen[i] >= 0 && w.rtype[i] == 1 && (d.ylb[i] > w.tol || d.yub[i] < -w.tol))
      w.rtype[i] = 0;
  return 0;
}
