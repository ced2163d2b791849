// bnb_simple_knap_solver: one row, a cost, integer columns 0..u - the
// knapsack entry of cut separation, the objective knapsack bound of the
// search and the knapsack heuristics.
//
// The row is brought to kernel form (a <= row of non-negative weights, a
// profit to maximise): a >= row is negated, columns with a negative
// coefficient are complemented (x = u - x'), and columns whose weight and
// profit do not pull against each other are fixed before the search. The
// kernel's answer is turned back and checked against the row.
#include <algorithm>
#include <cmath>

#include "mip/small/knap.h"
#include "mip/small/knap_internal.h"
#include "model/model_access.h"

namespace {

constexpr double kMaxFix = 2147482647.0;  // largest value an item may be fixed at

// The item arrays of one call, laid over the caller's work.
struct knap_items {
  double *profit;  // [n] profit of the item (cost, negated unless complemented)
  double *weight;  // [n] |a|
  int *xint;       // [n] integer solution in item space
  int *list;       // [n] items left for the kernel
  double *dstore;  // kernel store, doubles
  int *istore;     // kernel store, ints
  int S;           // kernel store size in states
};

// Lays the items and the kernel store over the work arrays; false when
// fewer than 100 entries of store remain.
bool lay_out(int n, double *dwork, int *iwork, int dlen, int ilen, knap_items *it) {
  const long long need = 2LL * n;
  if (ilen < need + 100 && need + 100 < (dlen - need) / 2) {
    // The int work comes from the front of the double work: both arrays are
    // only scratch for this call and are not read back as doubles.
    const long long ints = ((dlen - need) / 2) & ~1LL;
    iwork = reinterpret_cast<int *>(dwork);
    dwork += ints / 2;
    dlen -= static_cast<int>(ints / 2);
    ilen = static_cast<int>(ints);
  }
  const long long room = std::min<long long>(dlen - need, ilen - need);
  if (room < 100 || !dwork || !iwork) return false;
  it->profit = dwork, it->weight = dwork + n;
  it->xint = iwork, it->list = iwork + n;
  it->dstore = dwork + need, it->istore = iwork + need;
  it->S = static_cast<int>(room / 2);
  return true;
}

double model_feastol(ZQmodel *model) {
  double v = 1e-7;
  if (model) model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &v);
  return v;
}

// Kernel form of the items; returns the capacity. *comp_cost receives
// the cost of every complemented item at its bound.
double to_items(int n, const double *a, const double *c, const int *ub, double b, double ctol,
                double *x, const knap_items &it, double *comp_cost) {
  double cap = b;
  *comp_cost = 0;
  for (int i = 0; i < n; ++i) {
    const double u = ub ? ub[i] : 1;
    x[i] = 0;
    const bool comp = a[i] < 0;
    if (comp) cap -= a[i] * u, *comp_cost += c[i] * u;
    it.weight[i] = std::fabs(a[i]);
    it.profit[i] = std::fabs(c[i]) <= ctol ? 0.0 : comp ? c[i] : -c[i];
    it.list[i] = i;
  }
  return cap;
}

// Fixes the items whose weight and profit do not pull against each other;
// the number of items left, or -1 when a value is out of range.
int prefix_items(int n, const int *ub, const knap_items &it, double *cap, double *fixed_profit) {
  int k = n;
  *fixed_profit = 0;
  for (int q = n - 1; q >= 0; --q) {
    const int i = it.list[q];
    const double w = it.weight[i], p = it.profit[i];
    if (w * p > 0) continue;
    const double u = ub ? ub[i] : 1;
    const double v = ((w >= 0 && p <= 0) || u == 0) ? 0.0 : u;
    if (std::fabs(v) > kMaxFix) return -1;
    it.xint[i] = static_cast<int>(v);
    *fixed_profit += p * v;
    *cap -= w * v;
    it.list[q] = it.list[--k];
    it.list[k] = i;
  }
  return k;
}

// Turns the kernel's answer back into x; status 8 when the row is violated.
int finish(int n, const double *a, const double *c, const int *ub, double b, double feastol,
           const knap_items &it, double *x, double *obj) {
  double act = 0;
  for (int i = 0; i < n; ++i) {
    double v = it.xint[i];
    if (a[i] < 0) v = (ub ? ub[i] : 1) - v;
    x[i] = v;
    *obj += c[i] * v;
    act += a[i] * v;
  }
  const double T = std::min(0.1, 2 * feastol * (std::fabs(b) + 1));
  return b - act < -T ? KNAP_BAD_VALUE : KNAP_SOLVED;
}

void negate(int n, double *a) {
  for (int i = 0; i < n; ++i) a[i] = -a[i];
}

}  // namespace

int bnb_simple_knap_solver(ZQmodel *model, int sense, int n, double *a, const double *c,
                           const int *ub, double b, double timlim, double ctol, double wtol,
                           double roff, double thr, double *x, double *dwork, int *iwork,
                           int dlen, int ilen, double *obj, int *status, lt_time start,
                           int thr_mode) {
  knap_items it{};
  if (n < 0 || !lay_out(n, dwork, iwork, dlen, ilen, &it)) {
    *status = KNAP_NO_WORK;
    return 0;
  }
  *status = KNAP_SOLVED;
  *obj = 0;
  const bool ge = sense < 0;
  if (ge) negate(n, a), b = -b;
  double comp_cost = 0, fixed_profit = 0;
  double cap = to_items(n, a, c, ub, b, ctol, x, it, &comp_cost);
  const int k = prefix_items(n, ub, it, &cap, &fixed_profit);
  int rc = 0;
  if (k < 0) {
    *status = KNAP_BAD_VALUE;
  } else if (timlim > -2 && (rc = knap_poll(model, start, timlim)) != 0) {
    // time is up before the search
  } else {
    // the kernel maximises profit: cost < thr needs profit above this
    const double t = comp_cost - fixed_profit - thr;
    int flag = thr_mode ? 1 : 0;
    double V = 0, B = 0;
    rc = zqknap(model, k, it.weight, it.profit, ub, it.list, it.xint, cap, timlim, wtol, roff, t,
                &V, &B, it.S, it.dstore, it.istore, start, thr_mode ? &flag : nullptr);
    if (rc == 0 && thr_mode && flag) *status = KNAP_THRESHOLD;
    else if (rc == 0 && V == -1) *status = KNAP_NO_STATE_ROOM;
    else if (rc == 0) *status = finish(n, a, c, ub, b, model_feastol(model), it, x, obj);
  }
  if (ge) negate(n, a);
  return rc;
}
