// bnb_simple_enumerator_list: depth-first enumeration of the 0/1
// combinations of a list of binary-range columns, each combination solved
// by a nested search.
//
// The list columns in set-packing rows go first (their fixings decide the
// most). Each level fixes one list column in the search record's integer
// bounds, keeping the row activity bounds current, and tests the rows of
// that column; a refuted combination is never solved. At the last level the
// sub-MIP engine solves the working model under the fixed list (it copies
// the model with the record's integer bounds and hands every better point
// to the incumbent update). The enumeration has finished only when every
// nested search finished its tree; any other end reports found 0.
#include "mip/small/list_enum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/small/simple_enum.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr unsigned char kDown = 2, kUp = 4;
constexpr int kTimeEvery = 100;
constexpr int kTimeLocation = 5;
constexpr int kListSource = 25;       // engine caller code of the list enumeration
constexpr double kNoTimeLeft = 1e30;  // time left without a limit

struct list_run {
  bnbdata *b = nullptr;
  std::vector<int> cols;             // list in level order
  std::vector<unsigned char> state;  // per level: branches taken
  std::vector<int> lb0, ub0;         // integer bounds at entry
  const double *rhs = nullptr;
  double tlim = -1;

  int pos(int j) const { return b->ip.intmap[j]; }
  void set_lb(int j, int v) {
    int &lo = b->ip.ilb[pos(j)];
    if (lo != v) lpdata_update_row_lbound(&b->lp, j, lo, v), lo = v;
  }
  void set_ub(int j, int v) {
    int &up = b->ip.iub[pos(j)];
    if (up != v) lpdata_update_row_ubound(&b->lp, j, up, v), up = v;
  }
  void fix(int j, int v) {
    // lower bound first, then upper bound, so the activity sums stay consistent
    if (v > b->ip.ilb[pos(j)]) set_lb(j, v), set_ub(j, v);
    else set_ub(j, v), set_lb(j, v);
  }
  void release(int j) {
    set_lb(j, lb0[static_cast<size_t>(pos(j))]);
    set_ub(j, ub0[static_cast<size_t>(pos(j))]);
  }
  void release_all() {
    for (int j : cols) release(j);
  }
  bool refuted(int j) const {
    int p = -1;
    double best = 0;
    return test_infeas_rows_col(b, j, rhs, b->ip.ilb, b->ip.iub, &p, b->feas_tol, &best,
                                nullptr) < 0;
  }
};

bool in_set_row(const bnbdata *b, int j) {
  const lmat *A = b->lp.acol;
  for (int t = A->starts[j]; t < A->starts[j + 1]; ++t) {
    const int i = A->indices[t];
    if (i >= b->lp.m || !b->lp.rowclass) continue;
    const int c = b->lp.rowclass[i];
    if (c == RCLS_SETPACK || c == RCLS_SETPACK_R) return true;
  }
  return false;
}

// Set-up steps 2 to 5: the list in level order; false when a column is not
// an unfixed binary-range integer column.
bool order_list(list_run &R, int count, const int *list) {
  bnbdata *b = R.b;
  for (int t = 0; t < count; ++t) {
    const int j = list[t];
    const int k = j >= 0 && j < b->lp.n && b->ip.intmap ? b->ip.intmap[j] : -1;
    if (k < 0 || b->ip.iub[k] != b->ip.ilb[k] + 1) return false;
    R.cols.push_back(j);
  }
  std::stable_partition(R.cols.begin(), R.cols.end(), [b](int j) { return in_set_row(b, j); });
  return true;
}

// The combination at the last level: a nested search under the fixed
// list. 1 finished, 0 not finished (time, limits), or an error in *rc.
int solve_combination(list_run &R, int *rc) {
  bnbdata *b = R.b;
  const double now = bnb_seconds_since(b->start_time);
  const double budget = R.tlim < 0 ? -1.0 : std::max(0.0, R.tlim - now);
  const double cap = b->has_timlim ? b->timlim : -1.0;
  const double left = cap < 0 ? kNoTimeLeft : cap - now;
  std::vector<double> x(static_cast<size_t>(b->lp.n) + 1);
  int err = 0, solved = 0, optimal = 0, stopped = 0, infeasible = 0, improved = 0, pre = 0;
  submip::call_mip_red_prob(b, x.data(), static_cast<int>(R.cols.size()), &err, &solved, &optimal,
                            budget, budget, cap, left, &stopped, &infeasible, &improved, &pre,
                            nullptr, nullptr, nullptr, 0, nullptr, 0, 0, kListSource);
  if (err) {
    *rc = err;
    return 0;
  }
  return solved == 1 || solved == 2 || pre ? 1 : 0;
}

int time_answer(bnbdata *b, double tlim) {
  const int t = bnb_timelapsed(b, kTimeLocation, 0, tlim);
  return t > 0 ? ZQERR_TIME_LIMIT : (t < 0 ? ZQERR_USER_INTERRUPT : 0);
}

// The level loop; *found is cleared on every early end.
int search(list_run &R, const double *x, int stop_first, int *found) {
  bnbdata *b = R.b;
  const int levels = static_cast<int>(R.cols.size());
  R.state.assign(static_cast<size_t>(levels), 0);
  long long passes = 0;
  int l = 0;
  auto stop = [&](int rc) {
    R.release_all();
    *found = 0;
    return rc;
  };
  while (true) {
    unsigned char &st = R.state[static_cast<size_t>(l)];
    const int j = R.cols[static_cast<size_t>(l)];
    if (++passes % kTimeEvery == 0 || st == (kDown | kUp))
      if (int rc = time_answer(b, R.tlim)) return stop(rc);
    if (st == (kDown | kUp)) {
      R.release(j);
      st = 0;
      if (l == 0) break;
      --l;
      continue;
    }
    const int q = R.pos(j), lo = R.lb0[static_cast<size_t>(q)], hi = R.ub0[static_cast<size_t>(q)];
    bool up;
    if (st == 0) {
      const double c = b->model->cost ? b->model->cost[j] : 0.0;
      up = x ? x[j] - lo >= 0.5 : bnb_sense(b) * c < 0;
      st = up ? kUp : kDown;
    } else {
      up = st == kDown;
      st |= up ? kUp : kDown;
    }
    R.release(j);
    R.fix(j, up ? hi : lo);
    if (R.refuted(j)) continue;
    if (l < levels - 1) {
      ++l;
      continue;
    }
    int rc = 0;
    const int finished = solve_combination(R, &rc);
    if (rc) return stop(rc);
    if (!finished || stop_first) return stop(0);
  }
  return 0;
}

}  // namespace

int bnb_simple_enumerator_list(bnbdata *b, int count, const int *list, const double *x,
                               const double *w, int *found, double tlim, int *iwork,
                               double *dwork, int liwork, int ldwork, int stop_first) {
  (void)w, (void)iwork, (void)dwork;
  *found = 0;
  const int n = b->lp.n, m = b->lp.m, nint = b->ip.nint;
  if (count < 1 || liwork < n + m || ldwork < n + std::max(m, 2 * nint) || liwork < nint + n ||
      !b->lp.acol || !b->lp.arow || b->lp.nnlrow > 0)
    return 0;
  list_run R;
  R.b = b, R.tlim = tlim;
  R.rhs = b->rhs ? b->rhs : b->model->rhs;
  if (!order_list(R, count, list)) return 0;
  R.lb0.assign(b->ip.ilb, b->ip.ilb + nint), R.ub0.assign(b->ip.iub, b->ip.iub + nint);
  *found = 1;
  int pos = -1;
  if (all_test_infeas_rows(b, &b->lp, R.rhs, b->ip.ilb, b->ip.iub, 0, b->feas_tol, &pos) < 0)
    return 0;
  const int rc = search(R, x, stop_first, found);
  R.release_all();
  return rc;
}
