// Point repair of the warm start by moving one column at a time: one
// routine moves columns away from points where the model's functions
// cannot be evaluated, the other reduces row violations column by column,
// steering by the change of the summed violations of the rows a column
// touches. Evaluation failures are never errors here; they steer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "model/model_access.h"
#include "model/model_lmat.h"
#include "nlp/warm.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kLargeValue = 1e5;      // above this the relative step is smaller
constexpr double kSmallStepLarge = 1e-6;  // failure-repair step factor for large values
constexpr double kStepFactor = 5e-4;      // step factor otherwise
constexpr double kFailFloor = 1e-6;       // a failing function's flag is at least this
constexpr double kCapBound = 1e8;         // bounds used by the violation moves
constexpr int kPollLocation = 4;
constexpr int kStartTrials = 4, kMaxTrials = 100;
constexpr double kBigNlGain = 100.0;

using Fde = ZQ_FDE_FUNC;

// Value of one function: objective (base 1, row 0) or row i (base 0).
bool eval_fn(ZQmodel *m, int row, double *x, int newpt, double *value) {
  auto fde = reinterpret_cast<Fde>(m->cb_fde);
  if (!fde) return false;
  int nfail = 0;
  *value = 0.0;
  if (row < 0)
    fde(m, m->cb_fde_data, 1, 0, 1, x, newpt, nullptr, 0, value, nullptr, &nfail);
  else
    fde(m, m->cb_fde_data, 0, row, 1, x, newpt, nullptr, 0, value, nullptr, &nfail);
  return nfail == 0 && std::isfinite(*value);
}

double fail_flag(double value) {
  return (std::isfinite(value) ? std::fabs(value) : 1.0 / kFailFloor) + kFailFloor;
}

std::vector<int> nl_rows_of(const ZQmodel *m, int j) {
  std::vector<int> rows;
  if (!m->nlp_beg || !m->nlp_len || !m->nlp_pos) return rows;
  for (int q = 0; q < m->nlp_len[j]; ++q)
    rows.push_back(m->arow[m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + q]]);
  return rows;
}

bool row_is_nonlinear(const ZQmodel *m, int i) { return m->nlp_rowcnt && m->nlp_rowcnt[i] > 0; }

// One trial of the failure repair for column j: H (change of the summed
// flags) and F (functions still failing); the new flags go to `fresh`.
void failure_trial(ZQmodel *m, int j, double *x, const std::vector<int> &rows, bool in_obj,
                   const double *flags, std::vector<double> &fresh, double *H, int *F) {
  *H = 0.0, *F = 0;
  int newpt = 1;
  auto one = [&](int fn, int row) {
    double v = 0.0;
    const bool ok = eval_fn(m, row, x, newpt, &v);
    newpt = 0;
    fresh[fn] = ok ? 0.0 : fail_flag(v);
    *H += fresh[fn] - flags[fn];
    if (!ok) ++*F;
  };
  if (in_obj) one(0, -1);
  for (int i : rows) one(i + 1, i);
  (void)j;
}

// The failure repair of one column; true when a move was kept.
bool repair_column(ZQmodel *m, int j, double *x, const double *l, const double *u, int passes,
                   double *flags, bool in_obj) {
  const std::vector<int> rows = nl_rows_of(m, j);
  std::vector<double> fresh(flags, flags + m->ncons + 1);
  const double xj = x[j];
  const double v = (std::fabs(xj) + 1) * (xj > kLargeValue ? kSmallStepLarge : kStepFactor);
  double B = xj < u[j] ? std::min(u[j], xj + v) - xj : std::max(l[j], xj - v) - xj;
  bool moved = false;
  for (int trial = 0; trial <= passes; ++trial) {
    const double old = x[j];
    x[j] = std::min(u[j], std::max(l[j], x[j] + B));
    double H = 0.0;
    int F = 0;
    failure_trial(m, j, x, rows, in_obj, flags, fresh, &H, &F);
    if (H >= 0) {
      x[j] = old;
      if (H != 0) B = -B;
      if (trial > 0 || H == 0) break;
      continue;
    }
    if (in_obj) flags[0] = fresh[0];
    for (int i : rows) flags[i + 1] = fresh[i + 1];
    moved = true;
    if (F == 0) break;
    B = B >= 0 ? 4 * B + 1 : 4 * B - 1;
    if (x[j] <= l[j] || x[j] >= u[j]) break;
  }
  return moved;
}

bool column_flagged(const ZQmodel *m, int j, const double *flags, bool in_obj) {
  if (in_obj && flags[0] > 0) return true;
  for (int i : nl_rows_of(m, j))
    if (flags[i + 1] > 0) return true;
  return false;
}

// ---- violation moves ----------------------------------------------------------

struct ColumnRows {
  std::vector<int> rows;
  std::vector<double> a;  // coefficient of a linear row, unused for nonlinear ones
};

ColumnRows rows_of(const ZQmodel *m, int j) {
  ColumnRows c;
  for (int e = m->acol_beg[j]; e < m->acol_beg[j] + m->acol_len[j]; ++e)
    c.rows.push_back(m->arow[e]), c.a.push_back(m->acoef[e]);
  return c;
}

struct TrialDelta {
  double lin = 0.0, nl = 0.0;
  bool failed = false;
};

// Moves x_j to `to` and measures the change of the summed violations of the
// column's rows; the trial residuals go to `fresh`.
TrialDelta violation_trial(ZQmodel *m, int j, double *x, double to, const ColumnRows &c,
                           const double *r, std::vector<double> &fresh) {
  TrialDelta d;
  const double step = to - x[j];
  x[j] = to;
  int newpt = 1;
  for (size_t t = 0; t < c.rows.size(); ++t) {
    const int i = c.rows[t];
    double nr = r[i];
    if (row_is_nonlinear(m, i)) {
      double v = 0.0;
      if (!eval_fn(m, i, x, newpt, &v)) {
        d.failed = true;
        break;
      }
      newpt = 0;
      nr = v - m->rhs[i];
    } else {
      nr = r[i] + c.a[t] * step;
    }
    fresh[i] = nr;
    const double diff = get_slack_i(m, fresh.data(), i) - get_slack_i(m, r, i);
    (row_is_nonlinear(m, i) ? d.nl : d.lin) += diff;
  }
  return d;
}

struct SweepState {
  int trial_limit = kStartTrials;
  double total = 0.0;  // summed violation of all rows
  double eps_mu = 0.0;
};

double row_total(const ZQmodel *m, const double *r) {
  double s = 0.0;
  for (int i = 0; i < m->ncons; ++i) s += get_slack_i(m, r, i);
  return s;
}

// Polls time and interrupt after a trial: 0, 2017 or 2023.
int poll_after_trial(ZQmodel *m, const TrialDelta &d) {
  ZQsol *sol = m->sol;
  if (!sol) return 0;
  sol->pinfeas = std::fabs(std::max(d.lin, d.nl));
  double limit = -1;
  model_get_dou_param(m, ZQ_DPARAM_SOLVER_TIMLMT, &limit);
  const int t = timelapsed(m, sol->solve_time, kPollLocation, 0, limit);
  return t > 0 ? ZQERR_TIME_LIMIT : t < 0 ? ZQERR_USER_INTERRUPT : 0;
}

bool keep_trial(const TrialDelta &d) {
  if (d.failed || d.lin + d.nl >= 0) return false;
  return !(d.nl < 0 && d.lin > 0 && d.lin > -d.nl / 10);
}

// The violation moves of one column of a violated row.
int move_column(ZQmodel *m, int j, double *x, const double *l, const double *u, double *r,
                SweepState &sw) {
  const ColumnRows c = rows_of(m, j);
  std::vector<double> fresh(r, r + m->ncons);
  const double lo = std::max(l[j], -kCapBound), hi = std::min(u[j], kCapBound);
  const double xj = x[j];
  const double L = (1 + std::fabs(xj)) * (std::fabs(xj) > kLargeValue ? sw.eps_mu : kStepFactor);
  const double first = xj < hi - (std::fabs(hi) + 1) * sw.eps_mu ? std::min(hi, xj + L)
                                                                 : std::max(lo, xj - L);
  double s = first - xj;
  bool kept_before = false;
  for (int trial = 0; trial <= sw.trial_limit; ++trial) {
    const double old = x[j];
    const double to = std::min(hi, std::max(lo, old + s));
    const TrialDelta d = violation_trial(m, j, x, to, c, r, fresh);
    if (int rc = poll_after_trial(m, d)) {
      if (!keep_trial(d)) x[j] = old;
      return rc;
    }
    if (keep_trial(d)) {
      for (int i : c.rows) r[i] = fresh[i];
      sw.total += d.lin + d.nl;
      kept_before = true;
      if (d.nl < -kBigNlGain && d.lin < 0) {
        if (std::fabs(d.lin) > 1e-3 * std::fabs(d.nl)) --trial;
        else sw.trial_limit = std::min(kMaxTrials, sw.trial_limit + 1);
      }
      s = sw.total > 10 * std::fabs(d.nl) ? (s >= 0 ? 4 * s + 1 : 4 * s - 1) : s / 2;
      if (x[j] <= lo || x[j] >= hi) s = -s / 100;
      continue;
    }
    x[j] = old;
    for (int i : c.rows) fresh[i] = r[i];
    if (trial == 0) s = d.failed ? -s / 10 : -s;
    else if (kept_before) s = std::fabs(s) < 100 ? s / 100 : s / 1000;
    else break;
  }
  return 0;
}

}  // namespace

double get_slack_i(const ZQmodel *m, const double *r, int i) {
  const double v = r[i];
  switch (m->contype[i]) {
    case 'E': return std::fabs(v);
    case 'G': return std::max(-v, 0.0);
    case 'L': return std::max(v, 0.0);
    default: return 0.0;
  }
}

int compare_inf(const InfPair &a, const InfPair &b) {
  if (a.inf < b.inf) return 1;
  if (a.inf > b.inf) return -1;
  return 0;
}

int cmekkilr(ZQmodel *m, int k, double *x, const double *l, const double *u, int passes,
             int *remaining, double *flags, double *r, int int_size, const unsigned char *marks) {
  (void)r;
  if (int_size < m->ncons) return ZQERR_OUT_OF_MEMORY;
  const int own = m->nvars - k;
  for (int pass = 0; pass < passes; ++pass) {
    bool moved = false;
    for (int j = 0; j < own; ++j) {
      if (!marks[j] || l[j] == u[j]) continue;
      const bool in_obj = (marks[j] & MARK_NL_OBJ) != 0;
      if (!column_flagged(m, j, flags, in_obj)) continue;
      moved = repair_column(m, j, x, l, u, passes, flags, in_obj) || moved;
    }
    if (!moved) break;
  }
  *remaining = 0;
  for (int f = 0; f <= m->ncons; ++f)
    if (flags[f] > 0) ++*remaining;
  return 0;
}

int cmekkil_infeas(ZQmodel *m, int k, double *x, const double *l, const double *u,
                   int dou_size, double *r, double *total, const unsigned char *marks, int t) {
  *total = row_total(m, r);
  if (m->NLPPam_->nlp_use_tarvo_crash == 2 || dou_size < 2 * m->ncons) return 0;
  double eps = 1e-7;
  model_get_dou_param(m, ZQ_DPARAM_SOLVER_FEASTOL, &eps);
  const double theta = 1000 * eps;
  std::vector<InfPair> rows;
  for (int i = 0; i < m->ncons; ++i) {
    const double v = get_slack_i(m, r, i);
    if (v > theta && (t > 0 || row_is_nonlinear(m, i))) rows.push_back({i, v});
  }
  if (rows.empty()) return 0;
  std::sort(rows.begin(), rows.end(),
            [](const InfPair &a, const InfPair &b) { return compare_inf(a, b) < 0; });
  lmat *a = lmat_get_arow_model(m, 0, 0, 0, 0, 0.0);
  if (!a) return ZQERR_OUT_OF_MEMORY;
  SweepState sw;
  sw.total = *total, sw.eps_mu = 10 * eps;
  const int own = m->nvars - k;
  int rc = 0;
  for (size_t p = 0; p < rows.size() && !rc; ++p) {
    const int i = rows[p].row;
    for (int e = a->starts[i]; e < a->starts[i + 1] && !rc; ++e) {
      if (get_slack_i(m, r, i) <= theta) break;
      const int j = a->indices[e];
      if (j >= own || !(marks[j] || t > 0) || l[j] == u[j] || l[j] >= kCapBound) continue;
      rc = move_column(m, j, x, l, u, r, sw);
    }
  }
  lmat_destroy(&a);
  *total = row_total(m, r);
  return rc;
}
