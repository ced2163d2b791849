// Priority groups of a branching candidate list (put_maxpri_end): the group
// the branching step strong-branches on, and picks from, is placed at the end
// of the list. First the general-integer candidates that carry a variable
// upper-bound link are moved to the front (they are branched apart from the
// groups); over the rest, the fractional candidates of the highest branching
// priority (with the column-class-16 candidates under branch-priority rules
// 0, 1 and 3) form the group. When every scanned candidate shares the
// priority of the first, or nothing is fractional, the group is the whole
// rest.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"

namespace {

void swap_entries(int a, int b, int *cols, double *fracs, int *ints) {
  std::swap(cols[a], cols[b]);
  std::swap(fracs[a], fracs[b]);
  std::swap(ints[a], ints[b]);
}

// Fractional for the grouping: a fraction (of either sign) away from both
// integers by more than 1e-4.
bool fractional(double f) {
  const double a = std::fabs(f);
  return std::min(a, 1 - a) > 1e-4;
}

bool class16(const bnbdata *bnb, int c) { return bnb->lp.colclass && bnb->lp.colclass[c] == 16; }

int range_of(const bnbdata *bnb, int c) {
  const int k = bnb->ip.intmap[c];
  return k < 0 ? 0 : static_cast<int>(std::min<long long>(ip_span(bnb->ip, k), INT_MAX));
}

// General integers with a variable-bound link moved to the front, in order.
int link_group_front(const bnbdata *bnb, int n, int *cols, double *fracs, int *ints) {
  if (!bnb->ivb_col) return 0;
  int g = 0;
  for (int i = 0; i < n; ++i)
    if (range_of(bnb, cols[i]) > 1 && bnb->ivb_col[cols[i]] != 0) {
      for (int t = i; t > g; --t) swap_entries(t, t - 1, cols, fracs, ints);
      ++g;
    }
  return g;
}

}  // namespace

void put_maxpri_end(int n, int *cols, double *fracs, int *ints, const int *prio, int *out_count,
                    int *out_end, bnbdata *bnb, int mode) {
  *out_end = 0;
  if (n <= 0) {
    *out_count = 0;
    return;
  }
  int h = link_group_front(bnb, n, cols, fracs, ints);
  if (h == n) h = 0;
  if (!prio) {
    *out_count = n - h;
    return;
  }
  const bool with16 = bnb->branch_prio == 0 || bnb->branch_prio == 1 || bnb->branch_prio == 3;
  bool set = false;
  int t = -1, l = 0, e = 0;
  const int p0 = prio[cols[0]];
  for (int i = h; i < n; ++i) {
    const int c = cols[i];
    if (fractional(fracs[i]) && (!set || prio[c] > t)) {
      t = prio[c];
      set = true;
      ++l;
    } else if (with16 && class16(bnb, c)) {
      ++l;
    }
    if (prio[c] == p0) ++e;
  }
  int m = n - h;
  if (set && l > 0 && e < n - h) {
    m = 0;
    for (int i = n - 1; i >= h; --i) {
      const int c = cols[i];
      if ((fractional(fracs[i]) && prio[c] == t) || (with16 && class16(bnb, c)))
        swap_entries(i, n - 1 - m++, cols, fracs, ints);
    }
  }
  *out_count = m;
  if (mode <= 0) return;
  // Entries of the group that are no longer branchable go to its end.
  int end = 0;
  for (int i = n - m; i < n - end;) {
    const int c = cols[i], k = bnb->ip.intmap[c];
    if (k < 0 || bnb->ip.ilb[k] == bnb->ip.iub[k]) {
      swap_entries(i, n - 1 - end, cols, fracs, ints);
      ++end;
    } else {
      ++i;
    }
  }
  *out_end = end;
}
