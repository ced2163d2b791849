// Small services of the branch-and-bound driver: elapsed time, log lines to
// the model's log callback, and the linear evaluation of a point (objective,
// row slacks, bound and row violations) on the model's own column-wise matrix.
// The search only runs linear models on this road, so a plain evaluation is
// enough; nonlinear evaluation belongs to the model's own services.
#include <cmath>
#include <cstdio>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"

double bnb_seconds_since(lt_time t) {
  lt_time now = lt_get_realtime();
  lt_time d = lt_diff_time(&now, &t);
  return lt_get_dsec(d);
}

void bnb_cb_log(bnbdata *bnb, const char *fmt, ...) {
  ZQmodel *m = bnb->model;
  if (!m || !m->cb_log || !m->cb_log_dispatch) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  m->cb_log_dispatch(m, buf, m->cb_log_data);
}

double bnb_sense(const bnbdata *bnb) { return bnb->lp.objsign < 0 ? -1.0 : 1.0; }

double bnb_linear_objective(const bnbdata *bnb, const double *x) {
  const ZQmodel *m = bnb->model;
  double obj = m->objconst;
  if (m->cost)
    for (int j = 0; j < m->nvars; ++j) obj += m->cost[j] * x[j];
  return obj;
}

int bnb_linear_slacks(const bnbdata *bnb, const double *x, double *slack) {
  const ZQmodel *m = bnb->model;
  const int nr = m->ncons;
  for (int i = 0; i < nr; ++i) slack[i] = m->rhs ? m->rhs[i] : 0.0;
  if (!m->acol_beg || !m->arow || !m->acoef) return 0;
  for (int j = 0; j < m->nvars; ++j) {
    if (x[j] == 0.0) continue;
    const int beg = m->acol_beg[j];
    const int len = m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - beg;
    for (int k = beg; k < beg + len; ++k) {
      const int i = m->arow[k];
      if (i >= 0 && i < nr) slack[i] -= m->acoef[k] * x[j];
    }
  }
  return 0;
}

namespace {

// Violation of one row by its slack (rhs minus activity) and type.
double row_violation(char type, double slack) {
  switch (type) {
    case 'L':
      return slack < 0 ? -slack : 0.0;
    case 'G':
      return slack > 0 ? slack : 0.0;
    case 'E':
      return std::fabs(slack);
    default:
      return 0.0;
  }
}

}  // namespace

double bnb_point_violation(const bnbdata *bnb, const double *x, double *intviol) {
  const ZQmodel *m = bnb->model;
  const int n = m->nvars;
  double worst = 0.0, iworst = 0.0;
  for (int j = 0; j < n; ++j) {
    const double lo = bnb->lb_at_load ? bnb->lb_at_load[j] : m->lb[j];
    const double hi = bnb->ub_at_load ? bnb->ub_at_load[j] : m->ub[j];
    if (lo > -BNB_INF && x[j] < lo) worst = std::fmax(worst, lo - x[j]);
    if (hi < BNB_INF && x[j] > hi) worst = std::fmax(worst, x[j] - hi);
    const bool integer = m->vartype && (m->vartype[j] == 'B' || m->vartype[j] == 'I');
    if (integer && std::fabs(x[j]) < 1e8)
      iworst = std::fmax(iworst, std::fabs(x[j] - std::round(x[j])));
  }
  if (intviol) *intviol = iworst;
  if (m->ncons > 0 && m->contype) {
    std::vector<double> slack(static_cast<size_t>(m->ncons));
    bnb_linear_slacks(bnb, x, slack.data());
    for (int i = 0; i < m->ncons; ++i)
      worst = std::fmax(worst, row_violation(m->contype[i], slack[i]));
  }
  return worst;
}
