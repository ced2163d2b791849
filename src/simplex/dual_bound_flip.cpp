// Bound-flipping ratio test of the dual (the default): boxed variables whose
// breakpoints the dual step passes jump to their other bound while the slope
// of the dual objective stays positive. Harris' tolerance groups the
// breakpoints; whole groups pass while the slope allows, and within the last
// group the breakpoints are taken by their shifted keys: those that still
// fit pass, the next one with a large enough pivot enters.
#include <algorithm>
#include <cmath>
#include <limits>

#include "simplex/dual.h"

namespace {

// Harris bound over the candidates [start, cnt).
double harris_bound(const dual_work &w, int start, int cnt, double tol) {
  double bound = std::numeric_limits<double>::infinity();
  const pglp *p = w.p;
  for (int k = start; k < cnt; ++k) {
    int j = w.cand[k];
    double a = w.calpha[k], d = p->dj[j];
    double t = a > 0 ? (d + tol) / a : (d - tol) / a;
    if (t < bound) bound = t;
  }
  return bound;
}

// Harris bound of one candidate.
inline double harris_one(const dual_work &w, int k, double tol) {
  const double a = w.calpha[k], d = w.p->dj[w.cand[k]];
  return a > 0 ? (d + tol) / a : (d - tol) / a;
}

// Sorted prefix of the candidates not yet passed. Most pivot rows that pass
// a group pass only a few more, so the candidates are ordered in chunks:
// the next smallest ratios are selected, sorted and appended to the prefix
// [start, end), and the rest stays unordered with the least ratio and the
// least Harris bound over it on record. `bsufmin`[k] is the least Harris
// bound over every candidate from k on (prefix and rest alike), so it stays
// valid when the prefix grows.
struct sorted_prefix {
  int end = 0;
  double rest_ratio = std::numeric_limits<double>::infinity();
};

// Appends the next chunk (at least `want` candidates) to the sorted prefix.
void extend_prefix(dual_work &w, sorted_prefix &sp, int cnt, int want, double tol) {
  const int from = sp.end;
  const int to = std::min(cnt, from + std::max(want, 64));
  auto *b = w.bsort.data();
  for (int k = from; k < cnt; ++k) b[k] = {w.cratio[k], w.calpha[k], w.cand[k]};
  auto less = [](const dual_work::breakpoint &x, const dual_work::breakpoint &y) {
    return x.ratio < y.ratio;
  };
  if (to < cnt) std::nth_element(b + from, b + to, b + cnt, less);
  std::sort(b + from, b + to, less);
  double rest_ratio = std::numeric_limits<double>::infinity();
  double rest_harris = std::numeric_limits<double>::infinity();
  for (int k = from; k < cnt; ++k) {
    w.cratio[k] = b[k].ratio;
    w.calpha[k] = b[k].alpha;
    w.cand[k] = b[k].j;
    if (k >= to) {
      rest_ratio = std::min(rest_ratio, b[k].ratio);
      if (b[k].ratio < rest_harris) rest_harris = std::min(rest_harris, harris_one(w, k, tol));
    }
  }
  // A Harris bound is never below its candidate's ratio (rounding keeps the
  // order of the exact values): a ratio at or above the least bound so far
  // cannot lower it, and its division is skipped.
  double m = rest_harris;
  w.bsufmin[to] = m;
  for (int k = to - 1; k >= from; --k) {
    if (w.cratio[k] < m) m = std::min(m, harris_one(w, k, tol));
    w.bsufmin[k] = m;
  }
  sp.end = to;
  sp.rest_ratio = rest_ratio;
}

// Breakpoint key of a candidate: its ratio with the reduced cost moved by
// just under the dual tolerance towards infeasibility, (d + G)/a. Among
// near-ties the larger pivot entry comes first, and the key orders the
// breakpoints the way a dual step of that size would meet them.
inline double shifted_key(double a, double d, double G) { return a > 0 ? (d + G) / a : (d - G) / a; }

// Entering choice in the last group [first, g), in any order but its least
// breakpoint by key (then by variable) first when some have passed: the
// first breakpoint by key whose pivot entry is at least half
// the largest of the group's rest (the lower variable on equal keys), so a
// much smaller pivot never enters for a marginally smaller key.
int choose_entering(const dual_work &w, int first, int g, double G) {
  double amax = 0;
  for (int k = first; k < g; ++k) amax = std::max(amax, std::fabs(w.calpha[k]));
  int best = first;
  double bkey = std::numeric_limits<double>::infinity();
  for (int k = first; k < g; ++k) {
    if (std::fabs(w.calpha[k]) < 0.5 * amax) continue;
    const double key = shifted_key(w.calpha[k], w.p->dj[w.cand[k]], G);
    if (key < bkey || (key == bkey && w.cand[k] < w.cand[best])) {
      bkey = key;
      best = k;
    }
  }
  return best;
}

// The last group holds more breakpoints than the remaining slope can pass
// as a whole, yet often a part of them can go: many ties (equal costs and
// entries, as in rows of identical columns) would otherwise cost one
// degenerate pivot each. In key order, boxed breakpoints are passed one by
// one while the slope stays above the tolerance; the entering variable is
// chosen among the rest (choose_entering). Every breakpoint of the group
// lies within the Harris bound, so any of them keeps the others dual
// feasible within the tolerance. Returns the candidate slot of the
// entering variable; the passed ones join `flips`.
int pass_within_group(dual_work &w, int start, int g, double slope) {
  const pglp *p = w.p;
  const double inf = p->lpinf, G = 0.995 * p->ceps;
  // Nothing passes unless some boxed breakpoint fits under the slope.
  bool any = false;
  for (int k = start; k < g && !any; ++k) {
    const int j = w.cand[k];
    if (w.ubw[j] >= inf || w.lbw[j] <= -inf) continue;
    any = slope - std::fabs(w.calpha[k]) * (w.ubw[j] - w.lbw[j]) > p->reps;
  }
  if (!any) return choose_entering(w, start, g, G);
  // The keys order the group totally (ties by the variable), and in the
  // last group of a row only a few breakpoints pass, mostly none: instead of
  // sorting the group, the least remaining breakpoint is selected each time,
  // which gives the same passes. A group that lets many pass has its rest
  // sorted after all.
  auto *b = w.bsort.data();
  for (int k = start; k < g; ++k)
    b[k] = {shifted_key(w.calpha[k], p->dj[w.cand[k]], G), w.calpha[k], w.cand[k]};
  auto less = [](const dual_work::breakpoint &x, const dual_work::breakpoint &y) {
    return x.ratio < y.ratio || (x.ratio == y.ratio && x.j < y.j);
  };
  constexpr int kSelectPasses = 8;
  int first = start;
  bool sorted = false;
  for (; first < g - 1; ++first) {
    if (!sorted) {
      if (first - start == kSelectPasses) {
        std::sort(b + first, b + g, less);
        sorted = true;
      } else {
        int m = first;
        for (int k = first + 1; k < g; ++k)
          if (less(b[k], b[m])) m = k;
        std::swap(b[first], b[m]);
      }
    }
    const int j = b[first].j;
    if (w.ubw[j] >= inf || w.lbw[j] <= -inf) break;
    const double cut = std::fabs(b[first].alpha) * (w.ubw[j] - w.lbw[j]);
    if (slope - cut <= p->reps) break;
    slope -= cut;
    w.flips[w.nflip++] = j;
  }
  // The rest's first breakpoint is its least, as in key order, and the
  // entering choice does not depend on the order of the others.
  for (int k = start; k < g; ++k) {
    w.calpha[k] = b[k].alpha;
    w.cand[k] = b[k].j;
    w.cratio[k] = p->dj[b[k].j] / b[k].alpha;
  }
  return choose_entering(w, first, g, G);
}

}  // namespace

int dual_ratios_long_phase2(dual_work &w) {
  return dual_ratios_long_cands(w, dual_collect_candidates(w));
}

int dual_ratios_long_cands(dual_work &w, int cnt) {
  pglp *p = w.p;
  w.nflip = 0;
  double slope = std::fabs(w.delta);
  const double tol = p->ceps;
  int start = 0;
  bool sorted = false;
  sorted_prefix sp;
  while (start < cnt) {
    // Group of breakpoints within the Harris bound of the remaining
    // candidates [start, cnt), moved to [start, g). The first group is found
    // by two plain passes (most pivot rows need no more); once a row passes
    // a group the rest is ordered chunk by chunk, so later groups cost
    // about their own length.
    int g = start;
    if (!sorted) {
      // The collection left the bound over all candidates (start is 0 here).
      const double bound = (start == 0 && w.hcnt == cnt && w.htol == tol)
                               ? w.hbound
                               : harris_bound(w, start, cnt, tol);
      // The arrays in locals: a swap's stores would have them fetched
      // through w again at every breakpoint that joins the group.
      int *cand = w.cand.data();
      double *calpha = w.calpha.data(), *cratio = w.cratio.data();
      for (int k = start; k < cnt; ++k) {
        if (cratio[k] > bound) continue;
        std::swap(cand[g], cand[k]);
        std::swap(calpha[g], calpha[k]);
        std::swap(cratio[g], cratio[k]);
        ++g;
      }
    } else {
      if (sp.end == start) extend_prefix(w, sp, cnt, 2 * start, tol);
      const double bound = w.bsufmin[start];
      for (;;) {
        while (g < sp.end && w.cratio[g] <= bound) ++g;
        if (g < sp.end || sp.end == cnt || sp.rest_ratio > bound) break;
        extend_prefix(w, sp, cnt, 2 * (sp.end - start), tol);
      }
    }
    if (g == start) break;  // cannot happen: the minimiser of the bound qualifies
    double reduction = 0;
    int best = -1;
    double bestabs = 0;
    const double *ubw = w.ubw.data(), *lbw = w.lbw.data();
    const double inf = p->lpinf;
    for (int k = start; k < g; ++k) {
      int j = w.cand[k];
      double a = std::fabs(w.calpha[k]);
      double range = ubw[j] - lbw[j];
      if (range >= inf || ubw[j] >= inf || lbw[j] <= -inf)
        reduction = std::numeric_limits<double>::infinity();
      else
        reduction += a * range;
      if (a > bestabs) {
        bestabs = a;
        best = k;
      }
    }
    // The remaining slope is a primal infeasibility of the leaving row: what
    // is left within the feasibility tolerance counts as nothing.
    if (slope - reduction > p->reps) {
      if (g == cnt) {
        // Every breakpoint passed and the row is still infeasible beyond
        // the tolerance: it cannot reach its bound.
        w.nflip = 0;
        p->pivj = -1;
        return 2;
      }
      for (int k = start; k < g; ++k) w.flips[w.nflip++] = w.cand[k];
      slope -= reduction;
      start = g;
      if (!sorted) {
        sp.end = start;
        sorted = true;
      }
      continue;
    }
    if (g - start > 1) best = pass_within_group(w, start, g, slope);
    int q = w.cand[best];
    p->pivj = q;
    w.pivcoe = w.alphar[q];
    w.dstep = w.cratio[best];
    return 0;
  }
  w.nflip = 0;
  p->pivj = -1;
  return 2;
}

int update_basis_swap(dual_work &w) {
  dual_apply_flips(w);
  return 0;
}
