// Knapsack kernel zqknap: greedy start, linear bound, one exchange and the
// fixing of items by the bound, before the partial-solution pass.
//
// Items are taken in order of decreasing profit per weight. The greedy fill
// gives a feasible point and, at the first item that no longer fits (the
// break item), the linear-relaxation bound B. One exchange of a unit before
// the break for a unit more of the break item often closes most of the gap.
// Items whose move off their greedy value would cost more than the gap are
// fixed, and only the rest goes to the dynamic-programming pass.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/small/knap.h"
#include "mip/small/knap_internal.h"
#include "simplex/poll.h"
#include "tarvo/errors.h"

int compare_real_key(const void *a, const void *b) {
  const double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
  return x > y ? 1 : x < y ? -1 : 0;
}

int knap_poll(ZQmodel *model, lt_time start, double timlim) {
  if (timlim <= -2) return 0;
  const int r = timelapsed0(model, start, 0, 0, timlim);
  return r > 0 ? ZQERR_TIME_LIMIT : r < 0 ? ZQERR_USER_INTERRUPT : 0;
}

int knap_time_check(const knap_kernel &K) { return knap_poll(K.model, K.start, K.timlim); }

int knap_item_reach(const knap_kernel &K, int i) {
  const double bound = K.u ? K.u[i] : 1;
  if (K.w[i] <= 0) return static_cast<int>(bound);
  return static_cast<int>(std::min(bound, K.cap / K.w[i]));
}

namespace {

// Greedy facts kept for the exchange and the bounds.
struct greedy_result {
  int brk = -1;         // list position of the break item, -1 none
  double Pb = 0;        // greedy profit before the break item
  double Rb = 0;        // capacity left at the break item (0 once a later item rounded)
  double profit = 0;    // greedy profit
  double dantzig = 0;   // linear bound
};

// Drops items that can never help (xint 0, moved behind the kept ones) and
// writes the sort records; the number kept, or -1 when the store is short.
int filter_items(knap_kernel &K, int k, double *rec) {
  int kept = 0;
  for (int pos = 0; pos < k; ++pos) {
    const int i = K.list[pos];
    if ((K.u && K.u[i] < 1) || K.p[i] <= 0) {
      K.xint[i] = 0;
      continue;
    }
    if (kept + 1 >= K.S) return -1;
    std::swap(K.list[kept], K.list[pos]);
    rec[2 * kept] = K.w[i] > 0 ? -K.p[i] / K.w[i] : -HUGE_VAL;
    rec[2 * kept + 1] = i;
    ++kept;
  }
  return kept;
}

void sort_items(knap_kernel &K, int kept, double *rec) {
  bool sorted = true;
  for (int q = 1; q < kept && sorted; ++q) sorted = rec[2 * q - 2] <= rec[2 * q];
  if (!sorted) std::qsort(rec, static_cast<size_t>(kept), 2 * sizeof(double), compare_real_key);
  for (int q = 0; q < kept; ++q) K.list[q] = static_cast<int>(rec[2 * q + 1]);
}

greedy_result greedy_fill(knap_kernel &K, int kept, double E, double roff) {
  greedy_result g;
  const double slack = (E + 10) * K.wtol;
  double C = E;
  for (int pos = 0; pos < kept; ++pos) {
    const int i = K.list[pos];
    const double w = K.w[i], p = K.p[i];
    double G = K.u ? K.u[i] : 1;
    if (w > 0 && G * w > slack + C) {
      G = std::max(0.0, C / w);
      const int J = static_cast<int>(G + 0.5);
      // The nearest count is taken without a break only when it fills the
      // capacity within the tolerance; a count rounded well down leaves
      // room, and the item is the break item of the linear bound.
      if (J != 0 && J * w <= slack + C && J * w >= C - slack) {
        G = J;
        if (g.brk >= 0) g.Rb = 0;
      } else if (g.brk < 0) {
        g.brk = pos, g.Pb = g.profit, g.Rb = C;
        K.D = p / w;
        g.dantzig += G * p;
      }
    }
    const int x = static_cast<int>(G + roff);
    K.xint[i] = x;
    C -= w * x;
    g.profit += x * p;
    if (g.brk < 0) g.dantzig += x * p;
  }
  return g;
}

// One unit of a cheap item before the break traded for one more unit of
// the break item, the items after the break refilled. Returns L.
double exchange(knap_kernel &K, int kept, double E, const greedy_result &g) {
  const int b = K.list[g.brk];
  const double wb = K.w[b], pb = K.p[b];
  const int xb = K.xint[b];
  if (K.u ? xb + 1 > K.u[b] : xb + 1 > 1) return g.profit;
  int best = -1;
  for (int pos = 0; pos < g.brk; ++pos) {
    const int j = K.list[pos];
    if (K.p[j] >= pb || K.xint[j] <= 0 || K.w[j] < wb * (xb + 1) - g.Rb) continue;
    if (best < 0 || K.p[j] < K.p[best]) best = j;
  }
  if (best < 0) return g.profit;
  const double ev = g.Pb + pb * (xb + 1) - K.p[best];
  if (ev < g.profit) return g.profit;
  K.exch_item = best, K.exch_orig = K.xint[best];
  K.xint[best] -= 1;
  K.xint[b] = xb + 1;
  double C = E;
  for (int pos = 0; pos <= g.brk; ++pos) C -= K.w[K.list[pos]] * K.xint[K.list[pos]];
  double refill = 0;
  for (int pos = g.brk + 1; pos < kept; ++pos) {
    const int i = K.list[pos];
    const double bound = K.u ? K.u[i] : 1;
    const int x = C > 0 ? static_cast<int>(std::min(bound, std::floor(C / K.w[i]))) : 0;
    K.xint[i] = x;
    C -= K.w[i] * x;
    refill += x * K.p[i];
  }
  return ev + refill;
}

// Fixes items by the bound and moves the free ones to the front of the
// list, keeping their order; the fixed ones are parked in `park`.
void reduce_items(knap_kernel &K, int kept, double E, int brk, int *park) {
  double Wf = 0;
  int nfixed = 0, nfree = 0;
  K.Pf = 0;
  K.brk_free = -1;
  for (int pos = 0; pos < kept; ++pos) {
    const int i = K.list[pos];
    const double w = K.w[i], p = K.p[i];
    bool fixed = false;
    int val = 0;
    if (pos < brk && (w <= 0 || K.B - p + w * K.D < K.L + 1e-10)) {
      fixed = true;
      val = std::max(1, knap_greedy_count(K, i));
    } else if (pos > brk && K.xint[i] < 1 && K.B + p - w * K.D < K.L) {
      fixed = true;
    }
    if (!fixed) {
      if (pos == brk) K.brk_free = nfree;
      K.list[nfree++] = i;
      continue;
    }
    park[nfixed++] = i;
    if (i == K.exch_item) K.exch_fixed_val = val;
    K.Pf += val * p, Wf += val * w;
  }
  if (K.brk_free < 0) K.brk_free = nfree;
  for (int q = 0; q < nfixed; ++q) K.list[nfree + q] = park[q];
  K.nfree = nfree;
  K.cap = E - Wf;
}

}  // namespace

int zqknap(ZQmodel *model, int k, const double *w, const double *p, const int *u, int *list,
           int *xint, double cap, double timlim, double wtol, double roff, double thr, double *V,
           double *B, int S, double *dstore, int *istore, lt_time start, int *thr_flag) {
  *B = 0;
  const bool thr_mode = thr_flag && *thr_flag;
  if (thr_flag) *thr_flag = 0;
  *V = 0;
  if (k < 1) return 0;
  knap_kernel K{w, p, u, list, xint, model, timlim, start, S, dstore, dstore + S, istore,
                istore + S, 0, wtol, cap, 0, 0, 0, 0, 0, 0, -1, 0, 0};
  const int kept = filter_items(K, k, dstore);
  if (kept < 0) {
    *V = -1;
    return 0;
  }
  if (kept == 0) return 0;
  sort_items(K, kept, dstore);
  if (int rc = knap_time_check(K)) return rc;
  const greedy_result g = greedy_fill(K, kept, cap, roff);
  if (g.brk < 0) return 0;  // everything fitted: the greedy fill is optimal
  K.B = *B = g.dantzig;
  if (thr_mode && K.B <= thr) {
    *thr_flag = 1;
    return 0;
  }
  K.L = exchange(K, kept, cap, g);
  if (K.L >= K.B) {
    *V = K.L;
    return 0;
  }
  reduce_items(K, kept, cap, g.brk, istore);
  const int rc = knap_state_pass(K, V);
  if (rc == 0 && *V >= 0) *B = *V;
  return rc;
}
