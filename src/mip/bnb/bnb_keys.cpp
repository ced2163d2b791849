// Small shared services on the search record: the qsort orders of the
// tightening, probing, cut and classification steps, the heap key that parks
// nodes far from the incumbent in the heap's delay pool, the test whether
// the work arrays still have room for one more cut, and the objective bound
// over the current box with the columns on which two points agree held at
// their common value.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_sort.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

template <class T>
int asc(T x, T y) {
  return x < y ? -1 : (x > y ? 1 : 0);
}

// How far, in whole units, the incumbent lies outside the integer box of
// integer position k (0 inside).
int outside_units(const bnbdata *bnb, int k) {
  const ipdata &ip = bnb->ip;
  const int j = ip.intlist[k];
  const double x = bnb->inc_x[j], t = bnb->inttol;
  const double lo = std::fmax(x, bnb->lb[j]);
  if (ip.ilb[k] - t > lo) return static_cast<int>(ip.ilb[k] + t - lo);
  const double hi = std::fmin(bnb->ub[j], x);
  if (hi > ip.iub[k] + t) return static_cast<int>(hi + t - ip.iub[k]);
  return 0;
}

}  // namespace

int compare_if_sort(const void *a, const void *b) {
  const auto *x = static_cast<const bnb_if_el *>(a), *y = static_cast<const bnb_if_el *>(b);
  if (x->key != y->key) return x->key > y->key ? -1 : 1;
  return asc(x->f, y->f);
}

int compare_if_sort2(const void *a, const void *b) {
  const auto *x = static_cast<const bnb_iff_el *>(a), *y = static_cast<const bnb_iff_el *>(b);
  const bool same_side = (x->b > 0.01f) == (y->b > 0.01f);
  if (same_side && x->a != y->a) return x->a > y->a ? -1 : 1;
  return x->b > y->b ? -1 : (x->b < y->b ? 1 : 0);
}

int compare_lift_el_i(const void *a, const void *b) {
  return asc(static_cast<const bnb_lift_el *>(a)->key, static_cast<const bnb_lift_el *>(b)->key);
}

// compare_f_sort2 and compare_w_sort2 (an int and a float key, ascending) are
// defined once, with the rounding heuristics' primitives; the same order
// serves both families.
int compare_w_sort_inv(const void *a, const void *b) {
  return -asc(static_cast<const bnb_wf_el *>(a)->key, static_cast<const bnb_wf_el *>(b)->key);
}

int compare_key_sort(const void *a, const void *b) {
  return asc(static_cast<const bnb_key_el *>(a)->key, static_cast<const bnb_key_el *>(b)->key);
}

int compare_sortar(const void *a, const void *b) {
  return asc(static_cast<const bnb_sortar_el *>(a)->key,
             static_cast<const bnb_sortar_el *>(b)->key);
}

int compare_mod_cost_sort(const void *a, const void *b) {
  return -asc(std::fabs(static_cast<const bnb_cost_el *>(a)->key),
              std::fabs(static_cast<const bnb_cost_el *>(b)->key));
}

int bnb_cal_LB_val(bnbdata *bnb) {
  if (bnb->bnb_status != BNB_INCUMBENT || !bnb->inc_x || !bnb->lb) return 0;
  int sum = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) sum += outside_units(bnb, k);
  return sum;
}

int bnb_cal_LB_val_indep(bnbdata *bnb) {
  if (bnb->bnb_status != BNB_INCUMBENT || !bnb->inc_x || !bnb->lb || !bnb->col_tree) return 0;
  int sum = 0;
  for (int k = 0; k < bnb->ip.nint; ++k)
    if (bnb->col_tree[bnb->ip.intlist[k]] == bnb->cur_tree + 1) sum += outside_units(bnb, k);
  return sum;
}

int bnb_heap_key(void *owner, int node, NodePool *pool) {
  (void)node;
  (void)pool;
  return bnb_cal_LB_val(static_cast<bnbdata *>(owner));
}

int bnb_work_ok_for_add_onecut(bnbdata *bnb) {
  int k = 0;
  ZQgetCutsInfo(bnb->model, &k, nullptr);
  const int n = bnb->lp.n, d = bnb->ip.nint_dropped, r = bnb->lp.m + k + 1, M = std::max(n, r);
  return bnb->iwork_len >= 2 * (n + d + r) + 3 * bnb->ip.nint + M + 8 &&
         bnb->dwork_len >= n + d + 2 * bnb->ip.nint + 3 * M + 10;
}

double bnb_cal_dadd_dtwo_obj(bnbdata *bnb, const double *x1, const double *x2) {
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb);
  double sum = 0;
  for (int j = 0; j < m->nvars; ++j) {
    const double c = m->cost ? m->cost[j] : 0.0;
    if (x1[j] == x2[j]) {
      sum += c * x1[j];
    } else if (std::fabs(c) > bnb->zero_tol) {
      if (bnb->lb[j] > -BNB_INF) {
        sum += c * bnb->lb[j];
        if (s * c < 0) sum += c * (bnb->ub[j] - bnb->lb[j]);
      } else if (s * c < 0) {
        sum += c * bnb->ub[j];
      }
    }
  }
  return sum;
}
