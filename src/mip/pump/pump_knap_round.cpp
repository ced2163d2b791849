// Knapsack rounding for models whose rows are all knapsack rows: every
// unfixed integer column is an item (counted down from its upper bound when
// it may rise freely), each row's integer knapsack is solved on its own, the
// counts the row knapsacks chose are added up per item, and the items are
// then taken greedily, largest total first, each at the largest count that
// every remaining row capacity admits. The counts and their objective are
// the operation's own working result; only the status of the last knapsack
// solve is returned.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pump/pump_internal.h"
#include "mip/small/knap.h"
#include "model/model.h"

namespace {

constexpr int kMaxRows = 100;           // more rows: no knapsack rounding
constexpr int kIntLimit = 2147483644;   // integer bounds beyond it count as infinite here
constexpr int kWorkExtra = 1000;        // slack of the work arrays
constexpr double kBoundTol = 1e-10;     // bound tolerance of the knapsack solves
constexpr double kRowTol = 1e-7;        // row tolerance of the knapsack solves and the greedy pass
constexpr int kKnapsackRowClass = 2;    // the row class of a knapsack row
constexpr int kNoKnapsackRowClass = 10; // rows of this class carry no knapsack

struct knap_item {
  int col;
  int range;       // upper minus lower integer bound
  double weight;   // sense times cost, negated for a complemented item
  bool complemented;
};

bool finite_int(int lo, int up) { return up <= kIntLimit && lo >= -kIntLimit; }

// The items, or false when a column does not qualify.
bool make_items(const bnbdata *bnb, std::vector<knap_item> *items, std::vector<int> *item_of) {
  const ipdata &ip = bnb->ip;
  const double sg = pump_sense(bnb);
  item_of->assign(static_cast<size_t>(bnb->lp.n), -1);
  for (int j = 0; j < bnb->lp.n; ++j) {
    const int p = ip.intmap[j];
    if (bnb->lb[j] == bnb->ub[j]) {
      if (p >= 0 && !finite_int(ip.ilb[p], ip.iub[p])) return false;
      continue;
    }
    const int cls = pump_colclass(bnb, j);
    if (p < 0 || !pump_lock_free(cls) || !finite_int(ip.ilb[p], ip.iub[p])) return false;
    if (ip.ilb[p] == ip.iub[p]) continue;
    const bool comp = pump_rises_free(cls);
    (*item_of)[static_cast<size_t>(j)] = static_cast<int>(items->size());
    items->push_back({j, ip.iub[p] - ip.ilb[p], (comp ? -1 : 1) * sg * bnb->model->cost[j], comp});
  }
  return true;
}

// Value of column j before any item count: its (integer) lower bound, or
// the upper bound of a complemented item.
double base_value(const bnbdata *bnb, int j, const std::vector<int> &item_of,
                  const std::vector<knap_item> &items) {
  const int p = bnb->ip.intmap[j];
  const int k = item_of[static_cast<size_t>(j)];
  if (k >= 0 && items[static_cast<size_t>(k)].complemented) return bnb->ip.iub[p];
  return p >= 0 ? bnb->ip.ilb[p] : bnb->lb[j];
}

}  // namespace

int bnb_round_knap_heu(bnbdata *bnb, int *err) {
  *err = 0;
  if (bnb->lp.is_nonlinear) return 0;
  std::vector<knap_item> items;
  std::vector<int> item_of;
  if (!make_items(bnb, &items, &item_of)) return 0;
  const int m = bnb->lp.m, n = bnb->lp.n, K = static_cast<int>(items.size());
  if (m > kMaxRows) return 0;
  for (int i = 0; i < m; ++i) {
    const int cls = pump_rowclass(bnb, i);
    if (cls != kKnapsackRowClass && cls != kNoKnapsackRowClass) return 0;
  }
  const double sg = pump_sense(bnb);
  double fixed = bnb->lp.objconst;
  for (int j = 0; j < n; ++j) fixed += bnb->model->cost[j] * base_value(bnb, j, item_of, items);
  std::vector<double> cap(static_cast<size_t>(m), 0.0), total(static_cast<size_t>(K), 0.0);
  std::vector<double> size(static_cast<size_t>(K)), weight(static_cast<size_t>(K)),
      x(static_cast<size_t>(K));
  std::vector<int> range(static_cast<size_t>(K));
  for (int k = 0; k < K; ++k)
    weight[static_cast<size_t>(k)] = items[static_cast<size_t>(k)].weight,
    range[static_cast<size_t>(k)] = items[static_cast<size_t>(k)].range;
  std::vector<double> dwork(static_cast<size_t>(m + n + 4 * K + kWorkExtra));
  std::vector<int> iwork(static_cast<size_t>(n + 2 * K + kWorkExtra));
  const double timlim = bnb->has_timlim ? bnb->timlim : -1.0;
  const bool bounded = bnb->cutoff < 1e30;
  const double thr = bounded ? sg * bnb->cutoff - fixed : 0.0;
  int result = 0;
  for (int i = 0; i < m; ++i) {
    double c = bnb->rhs[i];
    std::fill(size.begin(), size.end(), 0.0);
    const pump_span r = pump_row(bnb, i);
    for (int u = r.b; u < r.e; ++u) {
      const int j = r.idx[u];
      if (j < 0) continue;
      c -= r.val[u] * base_value(bnb, j, item_of, items);
      const int k = item_of[static_cast<size_t>(j)];
      if (k >= 0) size[static_cast<size_t>(k)] = std::fabs(r.val[u]);
    }
    if (bnb->lp.rowtype[i] == -1) c = -c;
    cap[static_cast<size_t>(i)] = c;
    if (pump_rowclass(bnb, i) == kNoKnapsackRowClass) continue;
    double obj = 0;
    int status = 0;
    result = bnb_simple_knap_solver(
        bnb->model, 1, K, size.data(), weight.data(), range.data(), c, timlim, kBoundTol, kRowTol,
        bnb->inttol, thr, x.data(), dwork.data(), iwork.data(), static_cast<int>(dwork.size()),
        static_cast<int>(iwork.size()), &obj, &status, bnb->start_time, bounded ? 1 : 0);
    if (result != 0) return result;
    for (int k = 0; k < K; ++k) total[static_cast<size_t>(k)] += x[static_cast<size_t>(k)];
  }
  std::vector<heur_pair_f> order(static_cast<size_t>(K));
  for (int k = 0; k < K; ++k)
    order[static_cast<size_t>(k)] = {k, static_cast<float>(total[static_cast<size_t>(k)])};
  std::stable_sort(order.begin(), order.end(),
                   [](const heur_pair_f &a, const heur_pair_f &b) { return a.key > b.key; });
  double objective = fixed;
  for (const heur_pair_f &o : order) {
    const knap_item &it = items[static_cast<size_t>(o.col)];
    double count = it.range;
    const pump_span c = pump_col(bnb, it.col);
    for (int t = c.b; t < c.e; ++t) {
      const int i = c.idx[t];
      if (i < 0 || pump_rowclass(bnb, i) == kNoKnapsackRowClass || c.val[t] == 0) continue;
      const double a = std::fabs(c.val[t]);
      if (cap[static_cast<size_t>(i)] - count * a < -kRowTol)
        count = std::fmax(0.0, cap[static_cast<size_t>(i)] / a);
    }
    const double take = std::trunc(count + bnb->inttol);
    if (take == 0) continue;
    objective += it.weight * take;
    for (int t = c.b; t < c.e; ++t)
      if (c.idx[t] >= 0) cap[static_cast<size_t>(c.idx[t])] -= std::fabs(c.val[t]) * take;
  }
  (void)objective;  // the working result stays here
  return result;
}
