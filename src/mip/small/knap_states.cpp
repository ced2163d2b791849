// The dynamic-programming pass of the knapsack kernel and the rebuild of
// its best partial solution.
//
// Partial solutions (states: weight, profit, creating item) form one list
// ordered by decreasing weight, headed by a sentinel and ending with the
// empty solution. Each free item, split into parts 1, 2, 4, ... of its
// reachable count, extends every state that can still reach the best known
// profit by the linear bound; a new state is kept only when no lighter
// state has as much profit. States are never deleted, so the best state's
// ancestors stay in the list and the solution is rebuilt backwards by
// matching each state with a lighter state of an earlier item.
#include <algorithm>
#include <cmath>

#include "mip/small/knap_internal.h"

namespace {

constexpr int kHead = 1;   // list head sentinel
constexpr int kEmpty = 2;  // the empty solution

void init_store(knap_kernel &K) {
  K.sw[kHead] = HUGE_VAL, K.sp[kHead] = -HUGE_VAL, K.snext[kHead] = kEmpty, K.slevel[kHead] = 0;
  K.sw[kEmpty] = 0, K.sp[kEmpty] = 0, K.snext[kEmpty] = 0, K.slevel[kEmpty] = 0;
  K.used = 3;
}

// Bound data of one item: the ratio the rest is filled at and the
// optimistic remainder of the items before the break.
struct item_bound {
  double ratio;  // profit per weight of the capacity left
  double X;      // optimistic remainder (0 from the break item on)
};

// Extends every promising state by n units of the item at free position
// pos; false when the store overflows.
bool extend_states(knap_kernel &K, long long n, double w, double p, int pos, item_bound ib,
                   double target, double limit) {
  const double dn = static_cast<double>(n);
  int ins = kHead;
  for (int st = K.snext[kHead]; st != 0; st = K.snext[st]) {
    const double s = K.sw[st], q = K.sp[st];
    if (target > (K.cap - s) * ib.ratio + ib.X + q) continue;
    const double ns = s + dn * w;
    if (ns > limit) continue;
    const double nq = q + dn * p;
    while (K.sw[K.snext[ins]] > ns) ins = K.snext[ins];
    const int next = K.snext[ins];
    if (!(nq > K.sp[next])) continue;
    if (K.used >= K.S) return false;
    const int id = K.used++;
    K.sw[id] = ns, K.sp[id] = nq, K.slevel[id] = pos + 1;
    K.snext[id] = next;
    K.snext[ins] = id;
  }
  return true;
}

// The first state of greatest profit.
int best_state(const knap_kernel &K) {
  int best = kEmpty;
  for (int st = K.snext[kHead]; st != 0; st = K.snext[st])
    if (K.sp[st] > K.sp[best]) best = st;
  return best;
}

// Predecessor of state c for the item at free position pos: a lighter state
// of an earlier item and the count P that best explains the difference.
bool find_predecessor(const knap_kernel &K, int c, int pos, double wscale, double pscale,
                      int *pred, int *count) {
  const int i = K.list[pos];
  const double w = K.w[i], p = K.p[i];
  const int a = knap_item_reach(K, i);
  double best = HUGE_VAL;
  *pred = -1;
  for (int t = K.snext[c]; t != 0; t = K.snext[t]) {
    if (K.slevel[t] >= pos + 1) continue;
    const double g = (K.sw[c] - K.sw[t]) / w + 0.9;
    if (g < 0 || g >= 2147482647.0) continue;
    const int q0 = std::min(a, static_cast<int>(g + 1e-6));
    for (int P = q0; P >= q0 - 2 && P >= 1; --P) {
      const double score = std::max(0.0, (K.sw[t] - K.sw[c] + P * w) / wscale) +
                           std::max(0.0, (K.sp[c] - K.sp[t] - P * p) / pscale);
      if (score < best) best = score, *pred = t, *count = P;
      if (score <= 0) return true;
    }
  }
  return *pred >= 0;
}

// Writes the free items' counts of state `best` into xint.
bool rebuild(knap_kernel &K, int best) {
  const double wscale = std::fabs(K.sw[best]) + 1, pscale = std::fabs(K.sp[best]) + 1;
  int c = best;
  for (int pos = K.nfree - 1; pos >= 0; --pos) {
    const int i = K.list[pos];
    if (K.slevel[c] != pos + 1) {
      K.xint[i] = 0;
      continue;
    }
    int pred = -1, count = 0;
    if (!find_predecessor(K, c, pos, wscale, pscale, &pred, &count)) return false;
    K.xint[i] = count;
    c = pred;
  }
  if (K.exch_fixed_val > 0) K.xint[K.exch_item] = K.exch_fixed_val;
  return true;
}

}  // namespace

int knap_state_pass(knap_kernel &K, double *V) {
  *V = -1;
  init_store(K);
  const double target = K.L - K.Pf;
  const double limit = K.cap + (std::fabs(K.cap) + 1) * K.wtol;
  double Pp = 0, Wp = 0;  // greedy profit and weight of the free items passed
  for (int pos = 0; pos < K.nfree; ++pos) {
    if (pos > 0 && pos % 100 == 0)
      if (int rc = knap_time_check(K)) return rc;
    const int i = K.list[pos];
    const double w = K.w[i], p = K.p[i];
    item_bound ib{p / w, 0.0};
    if (pos < K.brk_free) ib = {K.D, K.B - K.Pf - Pp - (K.cap - Wp) * K.D};
    const int g = knap_greedy_count(K, i);
    Pp += g * p, Wp += g * w;
    if (p <= 0) continue;
    int a = knap_item_reach(K, i);
    for (long long n = 1; a > 0; n *= 2) {
      const long long part = std::min<long long>(n, a);
      a -= static_cast<int>(part);
      if (!extend_states(K, part, w, p, pos, ib, target, limit)) return 0;
    }
  }
  const int best = best_state(K);
  const double H = K.sp[best];
  if (!(target < H)) {
    *V = K.L;
    return 0;
  }
  if (rebuild(K, best)) *V = K.Pf + H;
  return 0;
}
