// zqvaskn: a small model made of one capacity row and value rows, solved as
// one integer knapsack.
//
// A value row ties a costed continuous column (its value column) to integer
// columns: a_r v + sum a_rj x_j = rhs_r, so the cost of v is a linear
// profit of the integer columns. Folding every value row into the item
// profits leaves one capacity row, an inequality or an equality with a
// slack column (or, through a linking column, an equality whose partner
// row sets the capacity). Items are shifted to their lower bounds or
// complemented from their upper bounds so that the kernel sees
// non-negative weights; the kernel's answer is turned back, the dependent
// continuous columns are computed from their rows, and the point is checked
// against every row and bound before it is reported as solved.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/small/knap.h"
#include "mip/small/knap_internal.h"
#include "tarvo/errors.h"

namespace {

constexpr double kInf = 1e30;           // bounds at or beyond count as absent
constexpr double kBigBound = 1e28;      // slack and linking upper bounds must reach this
constexpr double kMaxFix = 2147482647.0;  // largest magnitude an item may be fixed at
constexpr double kIntRange = 2147483645.0;  // item ranges from here on are unbounded
constexpr int kItemUnbounded = 2147483647;
constexpr int kStoreBase = 150000;      // store entries per unit of the size factor
constexpr int kMinStore = 100;
constexpr double kCheckTol = 1e-6;      // relative tolerance of the final point check

enum col_role { ROLE_NONE, ROLE_FIXED, ROLE_ITEM, ROLE_VALUE, ROLE_SLACK, ROLE_LINK, ROLE_IDLE };

// The recognised shape of the model.
struct vk_shape {
  int n = 0, m = 0;
  std::vector<int> role;        // [n] col_role
  std::vector<int> value_col;   // [m] value column of the row, -1 none
  std::vector<double> vcost;    // [m] obj_sense x cost of the value column
  std::vector<double> vcoef;    // [m] its coefficient
  std::vector<double> rhs;      // [m] right-hand sides less the fixed columns' activity
  int ineq_row = -1;            // the one row that is not an equality
  int slack = -1, slack_row = -1;
  double slack_coef = 0;
  int link = -1, link_r1 = -1, link_r2 = -1;
  double link_a1 = 0, link_a2 = 0;
  int cap_row = -1;             // capacity row, -1 none
  double s = 1, d = 1;          // row sign and coefficient factor of the capacity row
  double C = 0;                 // capacity in item space
};

struct span {
  int b, e;
};
span col_of(const bnbdata *b, int j) { return {b->lp.acol->starts[j], b->lp.acol->starts[j + 1]}; }
bool is_int(const bnbdata *b, int j) { return b->ip.intmap && b->ip.intmap[j] >= 0; }
bool is_eq(const bnbdata *b, int i) { return b->lp.rowtype[i] == LPD_ROW_EQ; }

// Rows of the model that count (cut rows past m are not part of it).
int entries_in_rows(const bnbdata *b, int j, int m, int *row, double *a) {
  int k = 0;
  const span s = col_of(b, j);
  for (int t = s.b; t < s.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i >= m || b->lp.acol->values[t] == 0) continue;
    if (k < 2) row[k] = i, a[k] = b->lp.acol->values[t];
    ++k;
  }
  return k;
}

// Steps 2 and 3: the inequality row and the role of every column; the
// right-hand sides lose the activity of the fixed columns.
int classify(const bnbdata *b, const double *rhs, const double *lb, const double *ub,
             const double *cost, vk_shape &S) {
  const int n = S.n, m = S.m;
  const double ctol = b->zero_tol;
  for (int i = 0; i < m; ++i) {
    if (is_eq(b, i)) continue;
    if (b->lp.rowtype[i] == LPD_ROW_FREE || S.ineq_row >= 0) return KNAP_REFUSED;
    S.ineq_row = i;
  }
  S.rhs.assign(rhs, rhs + m);
  for (int j = 0; j < n; ++j) {
    if (lb[j] == ub[j]) {
      S.role[j] = ROLE_FIXED;
      const span sp = col_of(b, j);
      for (int t = sp.b; t < sp.e; ++t)
        if (b->lp.acol->indices[t] < m)
          S.rhs[b->lp.acol->indices[t]] -= b->lp.acol->values[t] * lb[j];
      continue;
    }
    if (is_int(b, j)) {
      S.role[j] = ROLE_ITEM;
      continue;
    }
    int row[2];
    double a[2];
    const int k = entries_in_rows(b, j, m, row, a);
    const bool costed = std::fabs(cost[j]) > ctol;
    if (k + (costed ? 1 : 0) > 2) return KNAP_NOT_FORM;
    if (costed && k == 0) return KNAP_REFUSED;
    if (costed) {
      const int r = row[0];
      if (S.value_col[r] >= 0 || ub[j] < kInf) return KNAP_REFUSED;
      S.value_col[r] = j, S.vcost[r] = b->lp.objsense * cost[j], S.vcoef[r] = a[0];
      S.role[j] = ROLE_VALUE;
    } else if (k == 1) {
      if (S.ineq_row >= 0 || S.slack >= 0) return KNAP_REFUSED;
      S.slack = j, S.slack_row = row[0], S.slack_coef = a[0];
      S.role[j] = ROLE_SLACK;
    } else if (k == 2) {
      if (S.link >= 0) return KNAP_REFUSED;
      S.link = j, S.link_r1 = row[0], S.link_r2 = row[1], S.link_a1 = a[0], S.link_a2 = a[1];
      S.role[j] = ROLE_LINK;
    } else {
      S.role[j] = ROLE_IDLE;
    }
  }
  int nvalue = 0;
  for (int i = 0; i < m; ++i)
    if (S.value_col[i] >= 0) {
      // a value row must pin its column down
      if (!is_eq(b, i)) return KNAP_NOT_FORM;
      ++nvalue;
    }
  const bool shape_ok = (S.link < 0 && nvalue == m - 1) || (S.link >= 0 && nvalue == m - 2);
  return shape_ok ? 0 : KNAP_NOT_FORM;
}

// Step 4: the capacity row, its orientation and the capacity in item space
// (s x sign(d) x the raw capacity, so that weights s x sign(d) x a meet it
// as a <= row).
int capacity(const bnbdata *b, const double *lb, const double *ub, vk_shape &S) {
  double raw = 0;
  if (S.ineq_row >= 0) {
    S.cap_row = S.ineq_row;
    S.s = b->lp.rowtype[S.cap_row] == LPD_ROW_GE ? -1 : 1;
  } else if (S.slack >= 0) {
    // A slack bounded above makes the row two-sided, left to the other
    // solvers; a slack with a finite lower bound is shifted to it.
    if (ub[S.slack] < kBigBound) return KNAP_NOT_FORM;
    if (lb[S.slack] <= -kBigBound) return KNAP_SLACK_LB;
    S.cap_row = S.slack_row;
    S.d = S.slack_coef;
  }
  if (S.cap_row >= 0) {
    raw = S.rhs[S.cap_row];
    if (S.cap_row == S.slack_row) raw -= S.slack_coef * lb[S.slack];
  }
  if (S.link >= 0) {
    // r: the linked row that becomes the capacity row (the first when its
    // right-hand side is 0, else the second); o: the row that sets the
    // linking column, folded into r's capacity.
    if (ub[S.link] < kBigBound) return KNAP_NOT_FORM;
    if (S.value_col[S.link_r1] >= 0 || S.value_col[S.link_r2] >= 0) return KNAP_NOT_FORM;
    const bool first = S.rhs[S.link_r1] == 0;
    const int r = first ? S.link_r1 : S.link_r2, o = first ? S.link_r2 : S.link_r1;
    const double ar = first ? S.link_a1 : S.link_a2, ao = first ? S.link_a2 : S.link_a1;
    auto eff_rhs = [&](int i) {
      return i == S.slack_row ? S.rhs[i] - S.slack_coef * lb[S.slack] : S.rhs[i];
    };
    raw = eff_rhs(r) - eff_rhs(o) * ar / ao;
    if (r != S.cap_row) S.d = -S.d * ar / ao;
    S.cap_row = r;
  }
  if (S.cap_row < 0 || S.value_col[S.cap_row] >= 0) return KNAP_NOT_FORM;
  S.C = S.s * (S.d < 0 ? -raw : raw);
  return 0;
}

// The kernel's items: every unfixed integer column, by column index.
struct vk_items {
  double *w = nullptr, *p = nullptr;  // [n] weight and profit in item space
  int *x = nullptr, *list = nullptr, *u = nullptr;  // [n] kernel value, items, item bound
  double *dstore = nullptr;
  int *istore = nullptr;
  int S = 0;
  std::vector<double> base;   // [n] value of the column at item value 0
  std::vector<char> comp;     // [n] 1 when x = base - x'
  std::vector<char> fixed;    // [n] 1 when fixed before the search at base
  int k = 0;                  // listed items
};

// Step 5: weight and profit of every item.
int item_data(const bnbdata *b, const double *cost, const vk_shape &S, vk_items &I) {
  const double sd = S.s * (S.d < 0 ? -1.0 : 1.0);
  for (int j = 0; j < S.n; ++j) {
    if (S.role[j] != ROLE_ITEM) continue;
    double w = 0, p = std::fabs(cost[j]) > b->zero_tol ? -b->lp.objsense * cost[j] : 0.0;
    const span sp = col_of(b, j);
    for (int t = sp.b; t < sp.e; ++t) {
      const int i = b->lp.acol->indices[t];
      const double a = b->lp.acol->values[t];
      if (i >= S.m || a == 0) continue;
      if (i == S.cap_row) w += sd * a;
      else if (S.value_col[i] >= 0) p += S.vcost[i] * a / S.vcoef[i];
      else return KNAP_NOT_FORM;
    }
    I.w[j] = w, I.p[j] = p;
  }
  return 0;
}

// Step 6: fixes the items whose weight and profit do not pull against each
// other, shifts or complements the rest to non-negative weights and item
// bounds; returns the status and leaves the capacity in *cap.
int item_bounds(const double *lb, const double *ub, const vk_shape &S, vk_items &I, double *cap) {
  *cap = S.C;
  I.k = 0;
  for (int j = S.n - 1; j >= 0; --j) {
    if (S.role[j] != ROLE_ITEM) continue;
    const double w = I.w[j], p = I.p[j];
    if ((w >= 0 && p <= 0) || (w <= 0 && p >= 0)) {
      const bool at_lb = w >= 0 && p <= 0;
      const double v = at_lb ? lb[j] : ub[j];
      if (at_lb && v <= -kBigBound) return KNAP_UNBOUNDED;
      if (!at_lb && v >= kBigBound) return KNAP_NOT_FORM;
      if (std::fabs(v) > kMaxFix) return KNAP_BAD_VALUE;
      I.fixed[j] = 1, I.base[j] = v;
      *cap -= w * v;
      continue;
    }
    const bool comp = w < 0;
    if (comp ? ub[j] >= kBigBound : lb[j] <= -kBigBound) return KNAP_UNBOUNDED;
    I.comp[j] = comp ? 1 : 0;
    I.base[j] = comp ? ub[j] : lb[j];
    *cap -= w * I.base[j];
    if (comp) I.w[j] = -w, I.p[j] = -p;
    const double range = ub[j] - lb[j];
    I.u[j] = range >= kIntRange || ub[j] >= kIntRange ? kItemUnbounded : static_cast<int>(range);
    I.list[I.k++] = j;
  }
  return 0;
}

// Step 8: the column values from the item values, the dependent continuous
// columns from their rows.
double row_activity(const bnbdata *b, int i, const double *x, int skip) {
  double act = 0;
  const lmat *A = b->lp.arow;
  for (int t = A->starts[i]; t < A->starts[i + 1]; ++t)
    if (A->indices[t] != skip) act += A->values[t] * x[A->indices[t]];
  return act;
}

// Coefficient of column j in row i (0 when absent).
double coef(const bnbdata *b, int i, int j) {
  const span sp = col_of(b, j);
  for (int t = sp.b; t < sp.e; ++t)
    if (b->lp.acol->indices[t] == i) return b->lp.acol->values[t];
  return 0;
}

int back_transform(const bnbdata *b, const double *rhs, const double *lb, const double *ub,
                   const vk_shape &S, const vk_items &I, double *x) {
  for (int j = 0; j < S.n; ++j) {
    x[j] = 0;
    if (S.role[j] == ROLE_FIXED) x[j] = lb[j];
    if (S.role[j] == ROLE_IDLE) x[j] = lb[j] > -kInf ? lb[j] : (ub[j] < kInf ? ub[j] : 0.0);
    if (S.role[j] != ROLE_ITEM) continue;
    if (I.fixed[j]) x[j] = I.base[j];
    else x[j] = I.comp[j] ? I.base[j] - I.x[j] : I.base[j] + I.x[j];
  }
  // every remaining column sits in one row whose other columns are known
  // (the linking column: the capacity row unless that holds the slack or is
  // an inequality, then its partner row)
  auto solve_in = [&](int j, int i) { x[j] = (rhs[i] - row_activity(b, i, x, j)) / coef(b, i, j); };
  for (int i = 0; i < S.m; ++i)
    if (S.value_col[i] >= 0) solve_in(S.value_col[i], i);
  if (S.link >= 0) {
    const int o = S.cap_row == S.link_r1 ? S.link_r2 : S.link_r1;
    const bool cap_ok = is_eq(b, S.cap_row) && S.cap_row != S.slack_row;
    const bool other_ok = is_eq(b, o) && o != S.slack_row;
    if (!cap_ok && !other_ok) return KNAP_NOT_FORM;
    solve_in(S.link, cap_ok ? S.cap_row : o);
  }
  if (S.slack >= 0) solve_in(S.slack, S.slack_row);
  return 0;
}

// Every row and bound of the model at x.
bool point_holds(const bnbdata *b, const double *rhs, const double *lb, const double *ub,
                 const vk_shape &S, const double *x) {
  for (int j = 0; j < S.n; ++j) {
    const double t = kCheckTol * (1 + std::fabs(x[j]));
    if (x[j] < lb[j] - t || x[j] > ub[j] + t) return false;
  }
  for (int i = 0; i < S.m; ++i) {
    const double r = rhs[i] - row_activity(b, i, x, -1), t = kCheckTol * (1 + std::fabs(rhs[i]));
    const int ty = b->lp.rowtype[i];
    if ((ty != LPD_ROW_GE && r < -t) || (ty != LPD_ROW_LE && r > t)) return false;
  }
  return true;
}

}  // namespace

int zqvaskn(double timlim, bnbdata *b, const double *rhs, const double *lb, const double *ub,
            const double *cost, double *x, double *obj, int size_factor, int *status) {
  *status = KNAP_SOLVED;
  *obj = 0;
  const int n = b->lp.n, m = b->lp.m;
  if (b->lp.nnlrow > 0 || b->lp.obj_nlin > 0 || m < 1 || !b->lp.acol || !b->lp.arow) {
    *status = KNAP_NOT_FORM;
    return 0;
  }
  vk_shape S;
  vk_items I;
  std::vector<double> dwork;
  std::vector<int> iwork;
  try {
    const long long base = 1LL * std::max(1, size_factor) * kStoreBase;
    dwork.assign(static_cast<size_t>(base + 3LL * n + 3LL * m), 0.0);
    iwork.assign(static_cast<size_t>(base + 3LL * n + m), 0);
    S.n = n, S.m = m;
    S.role.assign(static_cast<size_t>(n), ROLE_NONE);
    S.value_col.assign(static_cast<size_t>(m), -1);
    S.vcost.assign(static_cast<size_t>(m), 0.0);
    S.vcoef.assign(static_cast<size_t>(m), 0.0);
    I.base.assign(static_cast<size_t>(n), 0.0);
    I.comp.assign(static_cast<size_t>(n), 0);
    I.fixed.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc &) {
    *status = KNAP_NO_MEMORY;
    return ZQERR_OUT_OF_MEMORY;
  }
  const long long D = static_cast<long long>(dwork.size()),
                  N = static_cast<long long>(iwork.size());
  const long long store = std::min(D - 2LL * m - 2LL * n, N - 3LL * n);
  if (store < kMinStore) {
    *status = KNAP_NO_WORK;
    return 0;
  }
  I.w = dwork.data(), I.p = dwork.data() + n, I.dstore = dwork.data() + 2 * n;
  I.x = iwork.data(), I.list = iwork.data() + n, I.u = iwork.data() + 2 * n;
  I.istore = iwork.data() + 3 * n;
  I.S = static_cast<int>(store / 2);
  double cap = 0;
  int st = classify(b, rhs, lb, ub, cost, S);
  if (st == 0) st = capacity(b, lb, ub, S);
  if (st == 0) st = item_data(b, cost, S, I);
  if (st == 0) st = item_bounds(lb, ub, S, I, &cap);
  if (st == 0 && cap < 0) st = KNAP_NOT_FORM;  // even every item at 0 breaks the capacity
  if (st != 0) {
    *status = st;
    return 0;
  }
  int rc = timlim > -2 ? knap_poll(b->model, b->start_time, timlim) : 0;
  double V = 0, B = 0;
  if (rc == 0)
    rc = zqknap(b->model, I.k, I.w, I.p, I.u, I.list, I.x, cap, timlim, b->feas_tol, b->inttol, 0.0,
                &V, &B, I.S, I.dstore, I.istore, b->start_time, nullptr);
  if (rc != 0) return rc;
  if (V == -1) {
    *status = KNAP_NO_STATE_ROOM;
    return 0;
  }
  st = back_transform(b, rhs, lb, ub, S, I, x);
  if (st == 0 && S.ineq_row < 0 && S.slack < 0) {
    // an equality capacity row: the knapsack must fill it exactly
    double r = S.C;
    for (int j = 0; j < n; ++j)
      if (S.role[j] == ROLE_ITEM) {
        const double w = I.comp[j] ? -I.w[j] : I.w[j];
        r -= w * x[j];
      }
    if (std::fabs(r) > std::min(1e-4, 2e-6 * (std::fabs(S.C) + 1))) st = KNAP_BAD_VALUE;
  }
  if (st == 0 && !point_holds(b, rhs, lb, ub, S, x)) st = KNAP_NOT_FORM;
  *status = st;
  if (st == 0)
    for (int j = 0; j < n; ++j) *obj += cost[j] * x[j];
  return 0;
}
