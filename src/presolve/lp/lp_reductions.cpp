// Primal reductions of the LP presolve: activity bounds, bound tightening,
// fixing, empty columns and rows, unlinking, free-column substitution and
// the final relaxation of implied bounds.
#include <algorithm>
#include <cmath>

#include "presolve/lp/lp_prep_work.h"

namespace {

// Implied bounds of a column from one side "sum a x <= rhs" of a row whose
// smallest activity minus rhs is d over the finite terms, with k infinite
// terms.
void implied_from_side(const prep_work &w, int j, double a, double d, int k, double *nlb,
                       double *nub) {
  // The column's own term is taken back out of d: rest = d - a*lb, and a*x + rest <= 0 gives x <=
  // lb - d/a. For 2x + y <= 10 with x, y >= 0, d is -10 and x <= 0 + 10/2 = 5.
  if (a > 0) {
    double v;
    // With one infinite term a bound follows only if that term is this column's own. Then d
    // already leaves it out and the bound is -d/a. With another infinite term the row says nothing
    // about the column.
    if (k == 0)
      v = w.lb[j] - d / a;
    else if (k == 1 && w.lb_absent(j))
      v = -d / a;
    else
      return;
    if (v < *nub) *nub = v;
  } else if (a < 0) {
    // A negative coefficient takes its smallest activity at the upper bound, so the same division
    // turns into a lower bound.
    double v;
    if (k == 0)
      v = w.ub[j] - d / a;
    else if (k == 1 && w.ub_absent(j))
      v = -d / a;
    else
      return;
    if (v > *nlb) *nlb = v;
  }
}

// Circular row queue with a queued mark per row.
struct row_queue {
  // The queued mark keeps a row in the ring at most once, so m slots are enough and tail cannot
  // overrun head.
  std::vector<int> slot;
  std::vector<char> queued;
  int head = 0, tail = 0, count = 0, wraps = 0;
  explicit row_queue(int m) : slot(m > 0 ? m : 1), queued(m, 0) {}
  void push(int r) {
    if (queued[r]) return;
    queued[r] = 1;
    slot[tail] = r;
    tail = (tail + 1) % static_cast<int>(slot.size());
    ++count;
  }
  // Needs count > 0. The mark is cleared here, before the row is worked on, so a row can queue
  // itself again when its own columns tighten. wraps grows each time head passes the end, which
  // bndtitan uses as its pass limit.
  int pop() {
    const int r = slot[head];
    if (++head == static_cast<int>(slot.size())) {
      head = 0;
      ++wraps;
    }
    --count;
    queued[r] = 0;
    return r;
  }
};

// The node stays linked in its row and column lists, so a loop standing on it can still step on.
// That is why list walks test col < 0; prep_raempty unlinks such nodes later.
void delete_node(prep_work &w, int p) { w.col[p] = -1; }

// Unlinks node p from column c's list.
void unlink_from_col(prep_work &w, int c, int p) {
  // Walks the links themselves rather than the nodes, so removing the head needs no special case.
  // The node's own next index is left as it was.
  int *link = &w.colhead[c];
  while (*link >= 0 && *link != p) link = &w.cnext[*link];
  if (*link == p) *link = w.cnext[p];
}

void unlink_from_row(prep_work &w, int r, int p) {
  int *link = &w.rowhead[r];
  while (*link >= 0 && *link != p) link = &w.rnext[*link];
  if (*link == p) *link = w.rnext[p];
}

// Puts the node on the free list, which is chained through cnext. Both next indices are
// overwritten, so a caller walking a list must read its successor first. The mark -2 differs from
// the -1 of a deleted node, so prep_raempty does not give it back twice.
void give_back(prep_work &w, int p) {
  w.col[p] = -2;
  w.cnext[p] = w.freehead;
  w.rnext[p] = -1;
  w.freehead = p;
  ++w.nfree;
}

}  // namespace

// Sets mindiff and maxdiff to the smallest and largest row activity minus the right-hand side.
// Absent bounds are counted in kmin and kmax instead of summed, so a sum is a true limit only when
// its count is 0. For 2x - y <= 4 with x in [0,3] and y in [0,5], mindiff is -5 - 4 = -9 and
// maxdiff is 6 - 4 = 2.
void prep_comprmax(prep_work &w) {
  for (int r = 0; r < w.m; ++r) {
    double dmin = -w.rhs[r], dmax = -w.rhs[r];
    int kn = 0, kx = 0;
    for (int p = w.rowhead[r]; p >= 0; p = w.rnext[p]) {
      const int j = w.col[p];
      if (j < 0) continue;
      const double a = w.value[p];
      if (a > 0) {
        if (w.lb_absent(j))
          ++kn;
        else
          dmin += a * w.lb[j];
        if (w.ub_absent(j))
          ++kx;
        else
          dmax += a * w.ub[j];
      } else {
        if (w.ub_absent(j))
          ++kn;
        else
          dmin += a * w.ub[j];
        if (w.lb_absent(j))
          ++kx;
        else
          dmax += a * w.lb[j];
      }
    }
    w.mindiff[r] = dmin;
    w.maxdiff[r] = dmax;
    w.kmin[r] = kn;
    w.kmax[r] = kx;
  }
}

// Works the queue until no row has news or the ring has wrapped ten times, since tightening can go
// on in ever smaller steps. Returns 0, r + 1 for a row that cannot hold, or ~j (negative) for a
// column whose bounds cross.
int prep_bndtitan(prep_work &w) {
  if (w.m == 0) return 0;
  row_queue q(w.m);
  for (int r = 0; r < w.m; ++r)
    if (w.rlen[r] >= 0) q.push(r);
  while (q.count > 0 && q.wraps < 10) {
    const int r = q.pop();
    if (w.rtype[r] == -2) continue;
    // If even the smallest activity exceeds the right-hand side, the row cannot hold. An equality
    // row also fails when its largest activity stays below it.
    if (w.kmin[r] == 0 && w.mindiff[r] > w.tol) return r + 1;
    if (w.rtype[r] == 0 && w.kmax[r] == 0 && w.maxdiff[r] < -w.tol) return r + 1;
    for (int p = w.rowhead[r]; p >= 0; p = w.rnext[p]) {
      const int j = w.col[p];
      if (j < 0) continue;
      const double a = w.value[p];
      double nlb = w.lb[j], nub = w.ub[j];
      implied_from_side(w, j, a, w.mindiff[r], w.kmin[r], &nlb, &nub);
      // An equality also holds negated: -a*x summed is at most -rhs, and the smallest activity of
      // that form minus its right-hand side is -maxdiff.
      if (w.rtype[r] == 0) implied_from_side(w, j, -a, -w.maxdiff[r], w.kmax[r], &nlb, &nub);
      // A new bound must gain more than 1000 tolerances and be of moderate size. Otherwise tiny
      // gains would keep requeueing rows, and huge bounds would spoil the activity sums.
      if (nlb > -1e8 && nlb > w.lb[j] + 1000 * w.tol) {
        if (nlb > w.ub[j] + w.tol) return ~j;
        // Read before lb changes: the updates below need to know whether the old bound was counted
        // as infinite or summed.
        const bool was_absent = w.lb_absent(j);
        for (int t = w.colhead[j]; t >= 0; t = w.cnext[t]) {
          if (w.col[t] < 0) continue;
          const int s = w.row[t];
          const double b = w.value[t];
          // A term that was infinite enters the sum whole and leaves the count. A finite one adds
          // just the difference. The lower bound feeds mindiff for b > 0 and maxdiff for b < 0.
          if (was_absent) {
            if (b > 0)
              w.mindiff[s] += b * nlb, --w.kmin[s];
            else
              w.maxdiff[s] += b * nlb, --w.kmax[s];
            q.push(s);
          } else {
            if (b > 0)
              w.mindiff[s] += b * (nlb - w.lb[j]);
            else
              w.maxdiff[s] += b * (nlb - w.lb[j]);
            if (w.rtype[s] != -2) q.push(s);
          }
        }
        // Stored after the loop because the differences above use the old bound. Row r itself is
        // among the updated rows, so its next columns see current sums.
        w.lb[j] = nlb;
      }
      if (nub < 1e8 && nub < w.ub[j] - 1000 * w.tol) {
        // Compares with the lower bound as it may just have been raised. A crossing within the
        // tolerance passes and is settled by prep_ckbound.
        if (nub < w.lb[j] - w.tol) return ~j;
        const bool was_absent = w.ub_absent(j);
        for (int t = w.colhead[j]; t >= 0; t = w.cnext[t]) {
          if (w.col[t] < 0) continue;
          const int s = w.row[t];
          const double b = w.value[t];
          if (was_absent) {
            if (b > 0)
              w.maxdiff[s] += b * nub, --w.kmax[s];
            else
              w.mindiff[s] += b * nub, --w.kmin[s];
            if (w.rtype[s] != -2) q.push(s);
          } else {
            // Lowering the bound from 10 to 5 with b = 2 takes 2 * 5 = 10 off maxdiff.
            if (b > 0)
              w.maxdiff[s] -= b * (w.ub[j] - nub);
            else
              w.mindiff[s] -= b * (w.ub[j] - nub);
            if (w.rtype[s] != -2) q.push(s);
          }
        }
        w.ub[j] = nub;
      }
    }
  }
  return 0;
}

// Returns ~j for bounds crossed by more than the tolerance. Columns whose bounds have nearly met
// are fixed at the midpoint and moved into the right-hand sides.
int prep_ckbound(prep_work &w) {
  for (int j = 0; j < w.n; ++j) {
    if (w.clen[j] < 0) continue;
    if (w.lb[j] > w.ub[j] + w.tol) return ~j;
    if (w.lb[j] <= w.ub[j] - w.tol) continue;
    const double t = 0.5 * (w.lb[j] + w.ub[j]);
    w.objconst += w.cost[j] * t;
    for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
      if (w.col[p] < 0) continue;
      // mindiff and maxdiff need no update: the term a*t leaves the activity and the right-hand
      // side alike, which changes the difference by no more than about the tolerance times the
      // coefficient.
      w.rhs[w.row[p]] -= w.value[p] * t;
      --w.rlen[w.row[p]];
      delete_node(w, p);
    }
    w.clen[j] = -2;
    // A record without further terms gives the column a constant value.
    w.push_record_head(j, t);
    w.close_record();
  }
  return 0;
}

// With no row left, the cost alone decides, in the minimizing sense. Cost 2 and lower bound 3 fix
// the column at 3 and add 6 to the constant. If the cheaper direction has no bound, ~j is
// returned.
int prep_rcempty(prep_work &w) {
  for (int j = 0; j < w.n; ++j) {
    if (w.clen[j] != 0) continue;
    double u;
    if (w.cost[j] > w.otol) {
      if (w.lb_absent(j)) return ~j;
      u = w.lb[j];
    } else if (w.cost[j] < -w.otol) {
      if (w.ub_absent(j)) return ~j;
      u = w.ub[j];
    } else if (!w.lb_absent(j)) {
      u = w.lb[j];
    } else {
      // No lower bound: the value nearest to zero that the column allows.
      u = w.ub_absent(j) ? 0.0 : std::min(0.0, w.ub[j]);
    }
    w.objconst += w.cost[j] * u;
    w.push_record_head(j, u);
    w.close_record();
    w.clen[j] = -1;
  }
  return 0;
}

void prep_rrempty(prep_work &w) {
  for (int r = 0; r < w.m; ++r) {
    if (w.rlen[r] == 0) {
      w.rlen[r] = -1;
      continue;
    }
    if (w.rlen[r] <= 0) continue;
    // kmax must be 0 because maxdiff omits infinite terms. For x + y <= 10 with both in [0,4],
    // maxdiff is 8 - 10 = -2, so the row can go.
    const bool never_binding = w.rtype[r] == 1 && w.kmax[r] == 0 && w.maxdiff[r] < w.tol;
    if (w.rtype[r] != -2 && !never_binding) continue;
    for (int p = w.rowhead[r]; p >= 0; p = w.rnext[p]) {
      if (w.col[p] < 0) continue;
      --w.clen[w.col[p]];
      delete_node(w, p);
    }
    w.rlen[r] = -2;
  }
}

// Each dead node sits in two lists, so both sweeps must finish before any node is given back;
// give_back overwrites the links the sweeps follow.
void prep_raempty(prep_work &w) {
  for (int j = 0; j < w.n; ++j) {
    int *link = &w.colhead[j];
    while (*link >= 0) {
      if (w.col[*link] == -1)
        *link = w.cnext[*link];
      else
        link = &w.cnext[*link];
    }
  }
  for (int r = 0; r < w.m; ++r) {
    int *link = &w.rowhead[r];
    while (*link >= 0) {
      if (w.col[*link] == -1)
        *link = w.rnext[*link];
      else
        link = &w.rnext[*link];
    }
  }
  const int pool = static_cast<int>(w.col.size());
  for (int p = 0; p < pool; ++p)
    if (w.col[p] == -1) give_back(w, p);
}

// True when row r alone keeps the column at or below its upper bound. With a = 2, lb = 0 and
// mindiff = -10 the row implies x <= 5, so an upper bound of 6 is redundant. A negative
// coefficient needs the >= side, which only an equality has.
bool prep_rlxub0(const prep_work &w, int j, int r, double a) {
  if (a > 0) return w.kmin[r] == 0 && w.ub[j] + w.tol > w.lb[j] - w.mindiff[r] / a;
  return w.rtype[r] == 0 && w.kmax[r] == 0 && w.ub[j] + w.tol > w.lb[j] - w.maxdiff[r] / a;
}

// For a column without a lower bound. The count must be 1 because the one infinite term is then
// the column's own.
bool prep_rlxub1(const prep_work &w, int j, int r, double a) {
  if (a > 0) return w.kmin[r] == 1 && w.ub[j] + w.tol > -w.mindiff[r] / a;
  return w.rtype[r] == 0 && w.kmax[r] == 1 && w.ub[j] + w.tol > -w.maxdiff[r] / a;
}

// Mirror of prep_rlxub0: the column's term sits at its upper bound, so the implied lower bound is
// ub minus the difference over a.
bool prep_rlxlb0(const prep_work &w, int j, int r, double a) {
  if (a > 0)
    return w.rtype[r] == 0 && w.kmax[r] == 0 && w.lb[j] - w.tol < w.ub[j] - w.maxdiff[r] / a;
  return w.kmin[r] == 0 && w.lb[j] - w.tol < w.ub[j] - w.mindiff[r] / a;
}

bool prep_rlxlb1(const prep_work &w, int j, int r, double a) {
  if (a > 0) return w.rtype[r] == 0 && w.kmax[r] == 1 && w.lb[j] - w.tol < -w.maxdiff[r] / a;
  return w.kmin[r] == 1 && w.lb[j] - w.tol < -w.mindiff[r] / a;
}

namespace {

template <typename Test>
bool some_row_implies(const prep_work &w, int j, Test test) {
  for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
    if (w.col[p] < 0 || w.rlen[w.row[p]] < 0) continue;
    if (test(w, j, w.row[p], w.value[p])) return true;
  }
  return false;
}

}  // namespace

// Counting the dropped bound as infinite stops other columns from using it in these rows.
// Otherwise two columns could each lose a bound that was implied just by the other's.
void prep_drop_upper(prep_work &w, int j) {
  for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
    if (w.col[p] < 0) continue;
    if (w.value[p] > 0)
      ++w.kmax[w.row[p]];
    else
      ++w.kmin[w.row[p]];
  }
}

void prep_drop_lower(prep_work &w, int j) {
  for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
    if (w.col[p] < 0) continue;
    if (w.value[p] > 0)
      ++w.kmin[w.row[p]];
    else
      ++w.kmax[w.row[p]];
  }
}

int prep_subfree(prep_work &w) {
  const int F = w.prefill;
  int done = 0;
  for (int j = 0; j < w.n; ++j)
    if (w.clen[j] >= 0) w.ctype[j] = w.bound_type(j);

  // Candidates: columns in an equality row, ordered by the shortest such row.
  std::vector<std::pair<int, int>> cand;
  for (int j = 0; j < w.n; ++j) {
    if (w.clen[j] < 0) continue;
    int L = -1;
    for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
      if (w.col[p] < 0) continue;
      const int r = w.row[p];
      if (w.rlen[r] < 0 || w.rtype[r] != 0) continue;
      if (L < 0 || w.rlen[r] < L) L = w.rlen[r];
    }
    if (L < 0) continue;
    // Substitution adds at most (L-1)(c-1) nodes and frees L + c - 1, a net growth of (L-2)(c-2) -
    // 2, so this test holds it to F. For L = 4 and c = 5 that is 12 - 8 = 4. The wide type avoids
    // overflow.
    if (static_cast<long long>(L - 2) * (w.clen[j] - 2) <= F + 2) cand.push_back({L, j});
  }
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto &x, const auto &y) { return x.first < y.first; });

  std::vector<int> accepted;
  for (const auto &c : cand) {
    const int j = c.second;
    bool ok = false;
    // Types are 0 for both bounds, 1 for an upper bound only, 2 for a lower bound only and 3 for
    // free. Each bound present must be implied, though different rows may do it.
    switch (w.ctype[j]) {
      case 3:
        ok = true;
        break;
      case 0:
        ok = some_row_implies(w, j, prep_rlxub0) && some_row_implies(w, j, prep_rlxlb0);
        if (ok) prep_drop_upper(w, j), prep_drop_lower(w, j);
        break;
      case 1:
        ok = some_row_implies(w, j, prep_rlxub1);
        if (ok) prep_drop_upper(w, j);
        break;
      case 2:
        ok = some_row_implies(w, j, prep_rlxlb1);
        if (ok) prep_drop_lower(w, j);
        break;
    }
    if (ok) {
      w.ctype[j] = 3;
      accepted.push_back(j);
    }
  }

  std::vector<int> where(w.n, -1);  // node of column k in the row being updated
  for (int j : accepted) {
    // Earlier substitutions may have emptied the column or changed lengths and values, so the
    // pivot and the fill limit are worked out afresh.
    if (w.clen[j] <= 0) continue;
    double amax = 0;
    int piv = -1;
    for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
      if (w.col[p] < 0) continue;
      amax = std::max(amax, std::fabs(w.value[p]));
      const int r = w.row[p];
      if (w.rlen[r] < 0 || w.rtype[r] != 0) continue;
      if (piv < 0 || w.rlen[r] < w.rlen[w.row[piv]]) piv = p;
    }
    if (piv < 0) continue;
    const int r = w.row[piv];
    const double pv = w.value[piv];
    // Keeps every multiplier b/pv at 10 or less in size. With a largest entry of 50, a pivot of 4
    // is refused.
    if (std::fabs(pv) < 0.1 * amax) continue;
    if (static_cast<long long>(w.rlen[r] - 2) * (w.clen[j] - 2) > F + 2) continue;
    // Fill is taken before the old nodes return to the pool. It is at most F + clen + rlen - 1
    // nodes, so this test guarantees that freehead does not run out below.
    if (static_cast<long long>(F) + w.clen[j] + w.rlen[r] >= w.nfree) continue;

    ++done;
    ++w.nsubst;
    const double cj = w.cost[j];
    // Saves the column as it stands, pivot first, before its nodes are reused.
    w.subcost.push_back(cj);
    w.subrow.push_back(r);
    w.subval.push_back(pv);
    for (int q = w.colhead[j]; q >= 0; q = w.cnext[q])
      if (w.col[q] >= 0 && q != piv) {
        w.subrow.push_back(w.row[q]);
        w.subval.push_back(w.value[q]);
      }
    w.subbeg.push_back(static_cast<int>(w.subrow.size()));
    // Records x_j = rhs/pv - sum (a_k/pv) x_k. For 2x + 4y = 10 and cost 3, x = 5 - 2y, so the
    // constant gains 15 and the cost of y drops by 6.
    w.push_record_head(j, w.rhs[r] / pv);
    for (int p = w.rowhead[r]; p >= 0; p = w.rnext[p]) {
      const int k = w.col[p];
      if (k < 0 || k == j) continue;
      const double f = -w.value[p] / pv;
      w.recidx.push_back(k);
      w.recval.push_back(f);
      --w.clen[k];
      w.cost[k] += cj * f;
    }
    w.close_record();
    w.objconst += cj * w.rhs[r] / pv;
    w.rlen[r] = -3;
    // Encodes the pivot row: row 4 gives -7, and -3 - (-7) gives 4 again.
    w.clen[j] = -3 - r;

    // Substitute into every other row s of column j.
    for (int q = w.colhead[j]; q >= 0; q = w.cnext[q]) {
      if (w.col[q] < 0 || q == piv) continue;
      const int s = w.row[q];
      const double b = w.value[q];
      // With x = 5 - 2y, the row 3x + y <= 12 becomes -5y <= -3: the right-hand side falls by 10 *
      // 3/2 and the coefficient of y by 4 * 3/2.
      w.rhs[s] -= w.rhs[r] * b / pv;
      for (int t = w.rowhead[s]; t >= 0; t = w.rnext[t])
        if (w.col[t] >= 0) where[w.col[t]] = t;
      for (int p = w.rowhead[r]; p >= 0; p = w.rnext[p]) {
        const int k = w.col[p];
        if (k < 0 || k == j) continue;
        const double delta = w.value[p] * b / pv;
        if (where[k] >= 0) {
          const int t = where[k];
          w.value[t] -= delta;
          // A cancelled entry must clear its where slot at once, since the reset after the loop
          // skips deleted nodes.
          if (std::fabs(w.value[t]) < w.ztol) {
            delete_node(w, t);
            --w.rlen[s];
            --w.clen[k];
            where[k] = -1;
          }
        } else {
          // New fill from the spare pool at the head of row s and column k.
          const int t = w.freehead;
          w.freehead = w.cnext[t];
          --w.nfree;
          w.value[t] = -delta;
          w.row[t] = s;
          w.col[t] = k;
          w.rnext[t] = w.rowhead[s];
          w.rowhead[s] = t;
          w.cnext[t] = w.colhead[k];
          w.colhead[k] = t;
          ++w.rlen[s];
          ++w.clen[k];
          where[k] = t;
        }
      }
      for (int t = w.rowhead[s]; t >= 0; t = w.rnext[t])
        if (w.col[t] >= 0) where[w.col[t]] = -1;
    }

    // Row r and column j leave the matrix; their live nodes go back to the pool.
    for (int p = w.rowhead[r]; p >= 0;) {
      const int nx = w.rnext[p];
      const int k = w.col[p];
      // The pivot node is left for the loop over column j, so that it is given back once.
      if (k >= 0 && k != j) {
        unlink_from_col(w, k, p);
        give_back(w, p);
      }
      p = nx;
    }
    for (int q = w.colhead[j]; q >= 0;) {
      const int nx = w.cnext[q];
      if (w.col[q] >= 0) {
        const int s = w.row[q];
        if (s != r) {
          unlink_from_row(w, s, q);
          --w.rlen[s];
        }
        give_back(w, q);
      }
      q = nx;
    }
    w.rowhead[r] = -1;
    w.colhead[j] = -1;
  }
  return done;
}

void prep_bkbounds(prep_work &w) {
  for (int j = 0; j < w.n; ++j)
    if (w.clen[j] >= 0) w.ctype[j] = w.bound_type(j);
  for (int j = 0; j < w.n; ++j) {
    if (w.clen[j] < 0) continue;
    // Just bounds that presolve tightened are candidates. If a row implies the tighter bound it
    // implies the original one too, so the column can go without it.
    if (!w.ub_absent(j) && w.ub[j] < w.ub0[j] - w.tol) {
      const bool implied = w.ctype[j] == 1 ? some_row_implies(w, j, prep_rlxub1)
                                           : some_row_implies(w, j, prep_rlxub0);
      if (implied) {
        w.ctype[j] = w.ctype[j] == 1 ? 3 : 2;
        prep_drop_upper(w, j);
      }
    }
    // With prebnd 1 the tightened lower bounds stay.
    if (w.prebnd != 1 && !w.lb_absent(j) && w.lb[j] > w.lb0[j] + w.tol) {
      const int t = w.ctype[j];
      if (t != 0 && t != 2) continue;
      const bool implied =
          t == 2 ? some_row_implies(w, j, prep_rlxlb1) : some_row_implies(w, j, prep_rlxlb0);
      if (implied) {
        w.ctype[j] = t == 2 ? 3 : 1;
        prep_drop_lower(w, j);
      }
    }
  }
}
