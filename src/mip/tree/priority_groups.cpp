// Priority groups of a branching candidate list (put_maxpri_end): the group
// the branching step strong-branches on, and picks from, is placed at the end
// of the list. First the semi-continuous integer candidates below their
// link's lower ratio, then the general-integer candidates that carry a
// variable upper-bound link are moved to the front (they are branched apart
// from the groups); over the rest, the fractional candidates of the highest branching
// priority (with the column-class-16 candidates under branch-priority rules
// 0, 1 and 3) form the group. When every scanned candidate shares the
// priority of the first, or nothing is fractional, the group is the whole
// rest. On a first call two filters may narrow the group: with priorities
// and GUB data, members of a GUB row that another member nearly fills are
// passed over; on a transport problem without priorities, only the costliest
// column linked from each cover row is kept.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mip/bnb/search_view.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/solution.h"
#include "mip/data/lpdata_classify.h"
#include "mip/data/sclist.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

void swap_entries(int a, int b, int *cols, double *fracs, int *ints) {
  std::swap(cols[a], cols[b]);
  std::swap(fracs[a], fracs[b]);
  std::swap(ints[a], ints[b]);
}

// Fractional for the grouping: the fraction as the list holds it lies more
// than 1e-4 inside (0, 1); the negative remainder of a negative value does
// not count.
bool fractional(double f) { return std::min(f, 1 - f) > 1e-4; }

bool class16(const search_view &sv, int c) { return sv.lp->colclass && sv.lp->colclass[c] == 16; }

int range_of(const search_view &sv, int c) {
  const int k = sv.ip->intmap[c];
  return k < 0 ? 0 : static_cast<int>(std::min<long long>(ip_span(*sv.ip, k), INT_MAX));
}

// Semi-continuous integer candidates whose value lies below their link's
// lower ratio (the switched-on range not reached yet) moved to the front,
// in order.
int semicont_group_front(const search_view &sv, int n, int *cols, double *fracs, int *ints) {
  const SClist *L = sv.sclist;
  if (!L || L->count <= 0 || !L->colpos || !sv.lp->colflags || n <= 0) return 0;
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int c = cols[i];
    if (!(sv.lp->colflags[c] & COLF_SEMICONT)) continue;
    const int e = L->colpos[c] - 1;
    if (e < 0 || e >= L->count) continue;
    if (ints[i] >= static_cast<int>(std::trunc(L->entries[e].ratio + 1e-5))) continue;
    for (int t = i; t > m; --t) swap_entries(t, t - 1, cols, fracs, ints);
    ++m;
  }
  return m;
}

// General integers with a variable-bound link moved to the front, in order.
int link_group_front(const search_view &sv, int n, int *cols, double *fracs, int *ints) {
  if (!*sv.ivb_col) return 0;
  return candidates_to_front(n, cols, fracs, ints,
                             [&](int c) { return range_of(sv, c) > 1 && (*sv.ivb_col)[c] != 0; });
}



double model_cost(const search_view &sv, int j) {
  return (sv.model && sv.model->cost) ? sv.model->cost[j] : 0.0;
}

// Transport-row marks: 1 candidate, -1 and 2 dropped, 3 a row's best.
constexpr int kCand = 1, kMemberDropped = -1, kLinkDropped = 2, kRowBest = 3;

// The column a member's link names and the value the link sees there
// (the relaxation value, or its complement). False without a usable link.
bool linked(const search_view &sv, int c, int *h, double *v) {
  const int n = sv.lp->n, link = std::abs((*sv.ivb_col)[c]);
  const double *x = sv.relax->x;
  if (link <= 0 || link > 2 * n || !x) return false;
  *h = link <= n ? link - 1 : link - n - 1;
  *v = link <= n ? x[*h] : 1 - x[*h];
  return true;
}

// One transport row: its members' candidate marks go, and of the columns
// their links name only the one of the largest cost of its open share stays.
void transport_row(const search_view &sv, int r, int *mark) {
  const lmat *ar = sv.lp->arow;
  int best = -1;
  double best_score = 0, best_v = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    int h = -1;
    double v = 0;
    if (!linked(sv, c, &h, &v) || mark[h] <= 0) continue;
    if (mark[c] > 0) mark[c] = kMemberDropped;
    const double score = std::fabs(model_cost(sv, h)) * (1 - v);
    if (best < 0 || score > best_score + 1 || (score > best_score - 1 && v < best_v))
      best = h, best_score = score, best_v = v;
  }
  if (best < 0) return;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    int h = -1;
    double v = 0;
    if (linked(sv, ar->indices[q], &h, &v) && mark[h] == kCand) mark[h] = kLinkDropped;
  }
  mark[best] = kRowBest;
}

// GUB-row marks: 1 candidate, -1 dominated, -2 a row's leader.
constexpr int kDominated = -1, kLeader = -2;
constexpr double kLeaderValue = 0.9;

void gub_row(const search_view &sv, int r, const double *x, int *mark) {
  const lmat *ar = sv.lp->arow;
  const double s = sv.lp->rowclass[r] == RCLS_SETPACK_R ? -1.0 : 1.0;
  int best = -1;
  double best_v = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (!mark[c]) continue;
    const double v = s * ar->values[q] < 0 ? 1 - x[c] : x[c];
    if (best < 0 || v > best_v) best = c, best_v = v;
  }
  if (best < 0 || best_v < kLeaderValue) return;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (c != best && mark[c] == kCand) mark[c] = kDominated;
  }
  mark[best] = kLeader;
}



int transport_filter(int n, int *cols, double *fracs, int *ints, const search_view &sv) {
  int *mark = sv.scratch_marks;
  const lpdata &lp = *sv.lp;
  if (n <= 0 || !mark || !*sv.ivb_col || !lp.arow || !lp.rowflags) return 0;
  for (int i = 0; i < n; ++i) mark[cols[i]] = kCand;
  for (int r = 0; r < lp.m; ++r)
    if (lp.rowflags[r] & ROWF_BINCOVER) transport_row(sv, r, mark);
  const int kept = candidates_to_front(n, cols, fracs, ints, [&](int c) {
    return mark[c] == kCand || mark[c] == kRowBest;
  });
  for (int i = 0; i < n; ++i) mark[cols[i]] = 0;  // every mark sits on a candidate
  return kept;
}



int gub_filter(const search_view &sv, int n, int *cols, int *ints, double *fracs,
               const double *x) {
  int *mark = sv.scratch_marks;
  const lpdata &lp = *sv.lp;
  if (n <= 0 || !mark || !x || !*sv.knap_rows || !lp.arow || !lp.rowclass) return 0;
  for (int i = 0; i < n; ++i) mark[cols[i]] = kCand;
  const int nrows = std::min(*sv.n_knap_gub_rows, lp.m - *sv.n_knap_rows);
  for (int t = 0; t < nrows; ++t) {
    const int r = (*sv.knap_rows)[*sv.n_knap_rows + t];
    if (r < 0 || r >= lp.m) continue;
    const int cls = lp.rowclass[r];
    if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) gub_row(sv, r, x, mark);
  }
  bool dropped = false;
  for (int i = 0; i < n; ++i) dropped = dropped || mark[cols[i]] == kDominated;
  int kept = 0;
  if (dropped)
    kept = candidates_to_front(n, cols, fracs, ints,
                        [&](int c) { return mark[c] == kCand || mark[c] == kLeader; });
  for (int i = 0; i < n; ++i) mark[cols[i]] = 0;
  return kept;
}



// A filter keeps the group's preferred candidates at the front of the
// group; the branching step reads its group from the list's end, so the
// kept ones are rotated there, in order.
void kept_to_end(int start, int kept, int n, int *cols, double *fracs, int *ints) {
  std::rotate(cols + start, cols + start + kept, cols + n);
  std::rotate(fracs + start, fracs + start + kept, fracs + n);
  std::rotate(ints + start, ints + start + kept, ints + n);
}



void maxpri_end(int n, int *cols, double *fracs, int *ints, const int *prio, int *out_count,
                int *out_end, const search_view &sv, int mode) {
  *out_end = 0;
  if (n <= 0) {
    *out_count = 0;
    return;
  }
  const int first = semicont_group_front(sv, n, cols, fracs, ints);
  int h = first;
  if (first < n) h += link_group_front(sv, n - first, cols + first, fracs + first, ints + first);
  if (h == n) h = 0;
  if (!prio) {
    *out_count = n - h;
    if (*sv.is_transport && h == 0 && mode == 0) {
      const int kept = transport_filter(n, cols, fracs, ints, sv);
      if (kept > 0) {
        kept_to_end(0, kept, n, cols, fracs, ints);
        *out_count = kept;
      }
    }
    return;
  }
  const bool with16 = sv.branch_prio == 0 || sv.branch_prio == 1 || sv.branch_prio == 3;
  bool set = false;
  int t = -1, l = 0, e = 0;
  const int p0 = prio[cols[0]];
  for (int i = h; i < n; ++i) {
    const int c = cols[i];
    if (fractional(fracs[i]) && (!set || prio[c] > t)) {
      t = prio[c];
      set = true;
      ++l;
    } else if (with16 && class16(sv, c)) {
      ++l;
    }
    if (prio[c] == p0) ++e;
  }
  int m = n - h;
  if (l > 0 && e < n - h) {
    m = 0;
    for (int i = n - 1; i >= h; --i) {
      const int c = cols[i];
      if ((fractional(fracs[i]) && prio[c] == t) || (with16 && class16(sv, c)))
        swap_entries(i, n - 1 - m++, cols, fracs, ints);
    }
  }
  *out_count = m;
  if (mode <= 0) {
    if (sv.colrow_work) {
      const int kept = gub_filter(sv, m, cols + n - m, ints + n - m, fracs + n - m,
                                      sv.relax->x);
      if (kept > 0) {
        kept_to_end(n - m, kept, n, cols, fracs, ints);
        *out_count = kept;
      }
    }
    return;
  }
  // Entries of the group that are no longer branchable go to its end.
  int end = 0;
  for (int i = n - m; i < n - end;) {
    const int c = cols[i], k = sv.ip->intmap[c];
    if (k < 0 || sv.ip->ilb[k] == sv.ip->iub[k]) {
      swap_entries(i, n - 1 - end, cols, fracs, ints);
      ++end;
    } else {
      ++i;
    }
  }
  *out_end = end;
}

}  // namespace

// The entries read the search through one view each.
int find_max_pri_transport_prg(int n, int *cols, double *fracs, int *ints, bnbdata *bnb) {
  return transport_filter(n, cols, fracs, ints, search_view_of(bnb));
}

int find_max_frac_on_gubs(bnbdata *bnb, int n, int *cols, int *ints, double *fracs,
                          const double *x) {
  return gub_filter(search_view_of(bnb), n, cols, ints, fracs, x);
}

void put_maxpri_end(int n, int *cols, double *fracs, int *ints, const int *prio, int *out_count,
                    int *out_end, bnbdata *bnb, int mode) {
  maxpri_end(n, cols, fracs, ints, prio, out_count, out_end, search_view_of(bnb), mode);
}
