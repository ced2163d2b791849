// Semidefinite splits of a quadratic form. Each split is the dual (or the
// primal) of one semidefinite program over the lower triangle of an n x n
// matrix X, built as a throw-away model with one semidefinite block and
// solved by the barrier:
//   subtract:  min <Q, X>  s.t. X(i,i) >= 1            duals: largest d, Q - diag d >= 0
//   addition:  min <Q, X>  s.t. X(i,i) <= w(i)         duals: cheapest d, Q + diag d >= 0
//   off-diag:  X(i,k) + s(i,k) = Q(i,k), X(i,i) = Q(i,i) - shift, min sum |s|
//   subtract2: min trace X s.t. X(i,k) = Q(i,k) off the diagonal
#include "model/model_access.h"
#include "global/qp/posd_split.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

// The semidefinite program: columns (costs, bounds) of which the first
// n(n+1)/2 are the block, and rows of single or double entries.
struct sdp {
  int n;
  std::vector<double> cost, lb, ub, rhs;
  std::string rtype;
  std::vector<std::vector<std::pair<int, double>>> cols;  // per column: (row, value)

  explicit sdp(int n_) : n(n_) {
    const int t = n * (n + 1) / 2;
    cost.assign(t, 0.0);
    lb.assign(t, -1e30);
    ub.assign(t, 1e30);
    cols.resize(t);
  }
  static int var(int i, int k) { return i * (i + 1) / 2 + k; }
  int add_row(char type, double b) {
    rtype += type;
    rhs.push_back(b);
    return static_cast<int>(rhs.size()) - 1;
  }
  int add_col(double c, double l, double u) {
    cost.push_back(c), lb.push_back(l), ub.push_back(u);
    cols.emplace_back();
    return static_cast<int>(cost.size()) - 1;
  }
  void entry(int r, int j, double v) { cols[j].push_back({r, v}); }
  // Costs that make the objective trace(Q X) from the lower triangle of Q.
  void trace_costs(const double *Q) {
    for (int i = 0; i < n; ++i)
      for (int k = 0; k <= i; ++k) cost[var(i, k)] = (k == i ? 1.0 : 2.0) * Q[i + k * n];
  }
};

// What the child takes over from the given model.
enum copy_what : unsigned { COPY_PROGRESS = 1, COPY_PARAMS = 2, COPY_LOG = 4 };

void take_over(ZQmodel *child, const ZQmodel *m, unsigned what) {
  if (what & COPY_PROGRESS) {
    child->cb_progress = m->cb_progress;
    child->cb_progress_data = m->cb_progress_data;
  }
  if (what & COPY_LOG) {
    child->cb_log = m->cb_log;
    child->cb_log_data = m->cb_log_data;
    child->cb_log_dispatch = m->cb_log_dispatch;
  }
  if (what & COPY_PARAMS) {
    if (m->SolverPam_ && child->SolverPam_) *child->SolverPam_ = *m->SolverPam_;
    if (m->SplexPam_ && child->SplexPam_) *child->SplexPam_ = *m->SplexPam_;
    if (m->BandBPam_ && child->BandBPam_) *child->BandBPam_ = *m->BandBPam_;
    if (m->NLPPam_ && child->NLPPam_) *child->NLPPam_ = *m->NLPPam_;
    if (m->GOPPam_ && child->GOPPam_) *child->GOPPam_ = *m->GOPPam_;
  }
}

// A throw-away model deleted when it goes out of scope.
struct child_model {
  ZQmodel *m = nullptr;
  ~child_model() {
    if (m) ZQdeleteModel(&m);
  }
};

int build(const sdp &p, ZQmodel *parent, unsigned what, child_model &c) {
  int rc = 0;
  c.m = ZQcreateModel(parent->env, &rc);
  if (!c.m) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  take_over(c.m, parent, what);
  const int ncols = static_cast<int>(p.cost.size()), nrows = static_cast<int>(p.rhs.size());
  std::vector<int> beg{0}, idx;
  std::vector<double> val;
  for (const auto &col : p.cols) {
    for (auto [r, v] : col) idx.push_back(r), val.push_back(v);
    beg.push_back(static_cast<int>(idx.size()));
  }
  rc = ZQloadLPData(c.m, nrows, ncols, 1, 0.0, p.cost.data(), p.rhs.data(), p.rtype.c_str(),
                    static_cast<int>(val.size()), beg.data(), nullptr, val.data(), idx.data(),
                    p.lb.data(), p.ub.data());
  if (rc) return rc;
  const int t = p.n * (p.n + 1) / 2;
  std::vector<int> rows(t), cols(t), vars(t);
  for (int i = 0; i < p.n; ++i)
    for (int k = 0; k <= i; ++k) {
      const int v = sdp::var(i, k);
      rows[v] = i, cols[v] = k, vars[v] = v;
    }
  const int dims[] = {p.n}, bbeg[] = {0, t};
  return ZQloadPOSDData(c.m, 1, dims, bbeg, rows.data(), cols.data(), vars.data());
}

// Solves by the barrier; 0 when the status is optimal, else 2009.
int solve(ZQmodel *m) {
  int status = 0;
  const int rc = ZQoptimize(m, ZQ_METHOD_BARRIER, &status);
  if (rc || (status != 1 && status != 2)) return ZQERR_INFO_NOT_AVAILABLE;
  return 0;
}

int row_duals(ZQmodel *m, int n, double *d) {
  std::vector<double> y(static_cast<size_t>(n));
  if (ZQgetDualSolution(m, y.data())) return ZQERR_INFO_NOT_AVAILABLE;
  for (int i = 0; i < n; ++i) d[i] = y[i];
  return 0;
}

int subtract(ZQmodel *model, int n, const double *Q, double *d) {
  sdp p(n);
  p.trace_costs(Q);
  for (int i = 0; i < n; ++i) p.entry(p.add_row('G', 1.0), sdp::var(i, i), 1.0);
  child_model c;
  if (int rc = build(p, model, COPY_PROGRESS, c)) return rc;
  if (int rc = solve(c.m)) return rc;
  return row_duals(c.m, n, d);
}

int addition(ZQmodel *model, int n, const double *Q, double *d, const double *w) {
  sdp p(n);
  p.trace_costs(Q);
  for (int i = 0; i < n; ++i) p.entry(p.add_row('G', -w[i]), sdp::var(i, i), -1.0);
  child_model c;
  if (int rc = build(p, model, COPY_PROGRESS | COPY_PARAMS, c)) return rc;
  if (solve(c.m) == 0) return row_duals(c.m, n, d);
  // Equal weights as a second attempt.
  std::vector<int> rows(static_cast<size_t>(n));
  std::vector<double> rhs(static_cast<size_t>(n), -0.1);
  for (int i = 0; i < n; ++i) rows[i] = i;
  if (int rc = ZQmodifyRHS(c.m, n, rows.data(), rhs.data())) return rc;
  if (int rc = solve(c.m)) return rc;
  return row_duals(c.m, n, d);
}

int addition_od(ZQmodel *model, int n, double *Q, double shift) {
  for (int i = 0; i < n; ++i)
    if (Q[i + i * n] < shift) return ZQERR_ERROR_IN_INPUT;
  double eps = 1e-10;
  model_get_dou_param(model, ZQ_DPARAM_GOP_FLTTOL, &eps);
  sdp p(n);
  std::vector<int> slack(static_cast<size_t>(n * (n + 1) / 2), -1);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < i; ++k) {
      const double q = Q[k + i * n];
      slack[sdp::var(i, k)] = q > eps    ? p.add_col(1.0, 0.0, 1e30)
                              : q < -eps ? p.add_col(-1.0, -1e30, 0.0)
                                         : p.add_col(0.0, 0.0, 0.0);
    }
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const int v = sdp::var(i, k);
      if (k < i) {
        const int r = p.add_row('E', Q[k + i * n]);
        p.entry(r, v, 1.0);
        p.entry(r, slack[v], 1.0);
      } else {
        p.entry(p.add_row('E', Q[i + i * n] - shift), v, 1.0);
      }
    }
  child_model c;
  if (int rc = build(p, model, COPY_PROGRESS | COPY_PARAMS | COPY_LOG, c)) return rc;
  if (int rc = solve(c.m)) return rc;
  std::vector<double> x(p.cost.size());
  if (ZQgetPrimalSolution(c.m, x.data())) return ZQERR_INFO_NOT_AVAILABLE;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const int v = sdp::var(i, k);
      if (k < i) {
        Q[i + k * n] = x[v];
        Q[k + i * n] = x[slack[v]];
      } else {
        Q[i + i * n] = x[v] + shift;
      }
    }
  return 0;
}

int subtract2(ZQmodel *model, int n, const double *Q, double *d) {
  sdp p(n);
  for (int i = 0; i < n; ++i) p.cost[sdp::var(i, i)] = 1.0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < i; ++k) p.entry(p.add_row('E', Q[i + k * n]), sdp::var(i, k), 1.0);
  child_model c;
  if (int rc = build(p, model, COPY_PROGRESS | COPY_LOG, c)) return rc;
  if (int rc = solve(c.m)) return rc;
  std::vector<double> x(p.cost.size());
  if (ZQgetPrimalSolution(c.m, x.data())) return ZQERR_INFO_NOT_AVAILABLE;
  for (int i = 0; i < n; ++i) d[i] = Q[i + i * n] - x[sdp::var(i, i)];
  return 0;
}

template <typename F>
int guarded(F &&f) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

int POSD_subtract(ZQmodel *model, int n, const double *Q, double *d) {
  return guarded([&] { return subtract(model, n, Q, d); });
}
int POSD_addition(ZQmodel *model, int n, const double *Q, double *d, const double *w) {
  return guarded([&] { return addition(model, n, Q, d, w); });
}
int POSD_addition_OD(ZQmodel *model, int n, double *Q, double shift) {
  return guarded([&] { return addition_od(model, n, Q, shift); });
}
int POSD_subtract2(ZQmodel *model, int n, const double *Q, double *d) {
  return guarded([&] { return subtract2(model, n, Q, d); });
}
