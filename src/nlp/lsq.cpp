// Least squares: recognises a model that minimises a sum of squares of
// residuals defined by equality rows from a set of free parameters, fits the
// parameters by Levenberg-Marquardt and installs the result as the model's
// solution. Recognition works on the relaxed form, in which every nonlinear
// operator result is a column defined by a row of its own: from the
// objective's columns it follows the square rows down to the residuals and
// from there the defining rows down to the columns that nothing defines,
// which become the parameters. An evaluation fixes the parameters and
// determines every other column row by row.
#include "nlp/lsq.h"

#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "env/env.h"
#include "nlp/lev_marquardt.h"
#include "nlp/nlp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kClassUnvisited = -1;
constexpr int kClassIntermediate = 0;
constexpr int kClassParameter = 1;
constexpr int kClassResidual = 2;
constexpr int kPollLocation = 21;                    // progress location of the fit
constexpr double kFitTolerance = 6.661338147750939e-15;  // 30 machine epsilons
constexpr double kStepFactor = 100.0;                // initial trust-region factor
constexpr int kScalingFromJacobian = 1;
constexpr int kSquareShortLen = 6;   // PUSH_VAR v, SQR, PUSH_VAR k, op
constexpr int kSquareLongLen = 8;    // PUSH_VAR v, PUSH_NUM 2 / PUSH_VAR v, op, PUSH_VAR k, op
constexpr double kSquarePower = 2.0;

// Recognition work: classes per column, visited rows, the two stacks.
struct Recog {
  RelaxedModel &rm;
  std::vector<int> cls;
  std::vector<char> visited;
  std::vector<int> cand, work;

  int nnz(int j) const { return rm.col_beg[j + 1] - rm.col_beg[j]; }
  int row_of(int j, int which) const { return rm.col_row[rm.col_beg[j] + which]; }
  double coef_in(int j, int row) const {
    for (int k = rm.col_beg[j]; k < rm.col_beg[j + 1]; ++k)
      if (rm.col_row[k] == row) return rm.col_coef[k];
    return 0.0;
  }
  void push_unclassified(int row, std::vector<int> &to) {
    for (int j : rm.rows[row].cols)
      if (cls[j] == kClassUnvisited) to.push_back(j);
  }
};

// The squared column of a square row that defines k, or -1.
int squared_column(const RelaxedModel &rm, const RelaxRow &row, int k) {
  const std::vector<int> &c = row.code;
  const int len = static_cast<int>(c.size());
  if (len < kSquareShortLen || c[0] != EP_PUSH_VAR) return -1;
  if (c[len - 3] != EP_PUSH_VAR || c[len - 2] != k) return -1;
  const int v = c[1];
  if (len == kSquareShortLen) return c[2] == EP_SQR ? v : -1;
  if (len != kSquareLongLen) return -1;
  if (c[2] == EP_PUSH_NUM && c[4] == EP_POWER &&
      rm.nums[static_cast<size_t>(c[3])] == kSquarePower)
    return v;
  if (c[2] == EP_PUSH_VAR && c[3] == v && c[4] == EP_MULTIPLY) return v;
  return -1;
}

// Follows a residual's defining row down to the parameters.
bool classify_residual(Recog &g, int v) {
  g.cls[v] = kClassResidual;
  if (g.nnz(v) != 2) return false;
  const int a = g.row_of(v, 0), b = g.row_of(v, 1);
  const int other = g.visited[a] ? b : a;
  g.visited[other] = 1;
  g.push_unclassified(other, g.work);
  while (!g.work.empty()) {
    const int j = g.work.back();
    g.work.pop_back();
    if (g.cls[j] != kClassUnvisited) continue;
    if (g.nnz(j) != 2) {
      g.cls[j] = kClassParameter;
      continue;
    }
    g.cls[j] = kClassIntermediate;
    const int r0 = g.row_of(j, 0);
    const int row = g.visited[r0] ? g.row_of(j, 1) : r0;
    g.visited[row] = 1;
    g.push_unclassified(row, g.work);
  }
  return true;
}

// One candidate of the objective's chain; false: not least squares.
bool visit_candidate(Recog &g, int k) {
  const int cnt = g.nnz(k);
  if (cnt != 1 && cnt != 2) return false;
  int c = g.row_of(k, 0);
  if (g.visited[c] && cnt == 2) c = g.row_of(k, 1);
  g.visited[c] = 1;
  g.cls[k] = kClassIntermediate;
  const RelaxRow &row = g.rm.rows[c];
  const double a = g.coef_in(k, c);
  if (row.code.empty()) {
    for (size_t t = 0; t < row.cols.size(); ++t) {
      if (row.cols[t] == k) continue;
      if (row.coef[t] != -a) return false;
      g.cand.push_back(row.cols[t]);
    }
    return true;
  }
  if (a != -1.0 || row.rhs != 0.0) return false;
  const int v = squared_column(g.rm, row, k);
  return v >= 0 && classify_residual(g, v);
}

bool recognise(Recog &g) {
  const RelaxedModel &rm = g.rm;
  for (int j = rm.ncols - 1; j >= 0; --j) {
    if (rm.cost[j] != 0.0 && rm.cost[j] != 1.0) return false;
    if (rm.cost[j] == 1.0) g.cand.push_back(j);
  }
  if (g.cand.empty()) return false;
  while (!g.cand.empty()) {
    const int k = g.cand.back();
    g.cand.pop_back();
    if (!visit_candidate(g, k)) return false;
  }
  for (size_t i = 0; i < rm.rows.size(); ++i) {
    if (g.visited[i]) continue;
    bool holds = false;
    for (int j : rm.rows[i].cols) holds = holds || g.cls[j] == kClassParameter;
    if (!holds) continue;
    for (int j : rm.rows[i].cols)
      g.cls[j] = g.cls[j] == kClassParameter  ? kClassIntermediate
                 : g.cls[j] == kClassUnvisited ? kClassParameter
                                               : g.cls[j];
  }
  return true;
}

// Determines every non-parameter column from the rows, pass after pass.
int determine_columns(RelaxedModel &rm, std::vector<char> &known) {
  int left = 0;
  for (int j = 0; j < rm.ncols; ++j)
    if (!known[j] && rm.col_beg[j + 1] > rm.col_beg[j]) ++left;
    else known[j] = 1;
  std::vector<char> done(rm.rows.size(), 0);
  while (left > 0) {
    int found = 0;
    for (size_t i = 0; i < rm.rows.size(); ++i) {
      if (done[i]) continue;
      const RelaxRow &row = rm.rows[i];
      int u = -1, unknown = 0;
      double b = 0.0;
      for (size_t t = 0; t < row.cols.size(); ++t)
        if (!known[row.cols[t]]) ++unknown, u = row.cols[t], b = row.coef[t];
      if (unknown == 0) done[i] = 1;
      if (unknown != 1 || b == 0.0) continue;
      rm.x[u] = 0.0;
      double g = 0.0;
      if (int rc = relax_row_value(rm, static_cast<int>(i), rm.x.data(), &g)) return rc;
      rm.x[u] = -g / b;
      known[u] = 1;
      done[i] = 1;
      ++found;
      --left;
    }
    // A pass that determines nothing would repeat forever.
    if (found == 0) return ZQERR_NUMERIC_INSTABILITY;
  }
  return 0;
}

bool logs(const RelaxedModel &rm) {
  const ZQmodel *m = rm.model;
  return m->cb_log && m->NLPPam_->nlp_printlevel > 0;
}

double squared_norm(const double *f, int r) {
  const double n = lm_enorm(r, f);
  return n * n;
}

// Installs the fit's point in the relaxed model's solution block.
void keep_result(RelaxedModel &rm, const double *f, int status, int nfev) {
  rm.has_sol = true;
  rm.obj = squared_norm(f, rm.lsq.r);
  rm.status = status;
  rm.nlp_iter = nfev;
  const lt_time now = lt_get_realtime();
  rm.solve_secs = lt_get_dsec(lt_diff_time(&now, &rm.lsq.start));
}

// Copies the relaxed solution into the model's solution block.
int install_solution(ZQmodel *m, const RelaxedModel &rm) {
  if (!m->sol)
    if (int rc = ZQallocateSolution(m)) return rc;
  ZQsol *sol = m->sol;
  for (int j = 0; j < m->nvars; ++j) sol->x[j] = rm.x[j];
  for (int i = 0; i < m->ncons; ++i) {
    double g = 0.0;
    relax_row_value(rm, i, rm.x.data(), &g);
    sol->slack[i] = -g;
  }
  sol->pobj = sol->dobj = rm.obj + rm.objconst;
  sol->pinfeas = sol->dinfeas = 0.0;
  sol->model_status = sol->primal_status = rm.status;
  sol->nlp_iter = rm.nlp_iter;
  return 0;
}

// The iteration limit as an evaluation count (the parameter's range runs
// past the int range: those values are no limit).
int evaluation_limit(double limit) {
  if (limit < 0.0 || limit >= static_cast<double>(INT_MAX)) return -1;
  return static_cast<int>(limit);
}

}  // namespace

int LSQ_check(RelaxedModel *rm, int *verdict) {
  if (rm->lsq.verdict > 0) {
    *verdict = 1;
    return 0;
  }
  try {
    Recog g{*rm, std::vector<int>(static_cast<size_t>(rm->ncols), kClassUnvisited),
            std::vector<char>(rm->rows.size(), 0), {}, {}};
    if (!recognise(g)) {
      *verdict = -1;
      return 0;
    }
    LsqRecord &rec = rm->lsq;
    rec.params.clear();
    rec.resids.clear();
    for (int j = 0; j < rm->ncols; ++j) {
      if (g.cls[j] == kClassParameter) rec.params.push_back(j);
      if (g.cls[j] == kClassResidual) rec.resids.push_back(j);
    }
    rec.p = static_cast<int>(rec.params.size());
    rec.r = static_cast<int>(rec.resids.size());
    rec.verdict = 1;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  *verdict = 1;
  return 0;
}

void LSQ_evaluate(void *ctx, const double *x, double *f, int *flag) {
  auto &rm = *static_cast<RelaxedModel *>(ctx);
  ZQmodel *m = rm.model;
  const int poll = timelapsed(m, rm.lsq.start, kPollLocation, 0, m->SolverPam_->solver_timlmt);
  if (poll != 0) {
    *flag = poll < 0 ? -ZQERR_USER_INTERRUPT : -ZQERR_TIME_LIMIT;
    return;
  }
  std::vector<char> known(static_cast<size_t>(rm.ncols), 0);
  for (int k = 0; k < rm.lsq.p; ++k) {
    rm.x[rm.lsq.params[k]] = x[k];
    known[rm.lsq.params[k]] = 1;
  }
  const int rc = determine_columns(rm, known);
  for (int k = 0; k < rm.lsq.r; ++k) f[k] = rm.x[rm.lsq.resids[k]];
  *flag = -rc;
}

void LSQ_printout(void *ctx, const double *, const double *f, int code, int nfev) {
  const auto &rm = *static_cast<RelaxedModel *>(ctx);
  if (!logs(rm)) return;
  if (code == 0) ZQlogmod(rm.model, 1, "\nstarting LSQ minimization...\n\n");
  if (code == 3)
    ZQlogmod(rm.model, 1, "iter = %5d, objective = %12g\n", nfev, squared_norm(f, rm.lsq.r));
  if (code == -1) ZQlogmod(rm.model, 1, "\nterminating LSQ minimization after %d iterations\n", nfev);
}

int LSQ_fit(RelaxedModel *rm, int *status) {
  const int p = rm->lsq.p, r = rm->lsq.r;
  ZQmodel *m = rm->model;
  std::vector<double> x, f, diag, fjac, qtf, wa1, wa2, wa3, wa4;
  std::vector<int> ipvt;
  try {
    const size_t sp = static_cast<size_t>(p > 0 ? p : 1), sr = static_cast<size_t>(r > 0 ? r : 1);
    x.assign(sp, 1.0), f.assign(sr, 0.0), diag.assign(sp, 1.0), fjac.assign(sp * sr, 0.0);
    qtf.assign(sp, 0.0), wa1.assign(sp, 0.0), wa2.assign(sp, 0.0), wa3.assign(sp, 0.0);
    wa4.assign(sr > sp ? sr : sp, 0.0), ipvt.assign(sp, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (m->NLPPam_->nlp_startpoint)
    for (int k = 0; k < p; ++k) x[k] = rm->x[rm->lsq.params[k]];
  const LmWork work{fjac.data(), ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(),
                    wa4.data()};
  const LmSettings set{evaluation_limit(m->NLPPam_->nlp_itrlmt), kFitTolerance, kStepFactor,
                       kScalingFromJacobian};
  int info = 0, nfev = 0;
  lm_lmdif(rm, p, r, x.data(), f.data(), set, diag.data(), work, LSQ_evaluate, LSQ_printout,
           &info, &nfev);
  LSQ_printout(rm, x.data(), f.data(), -1, nfev);
  if (info == LM_IMPROPER_INPUT) {
    *status = ZQ_STATUS_UNKNOWN;
    return ZQERR_ERROR_IN_INPUT;
  }
  int err = 0;
  *status = ZQ_STATUS_LOCAL_OPTIMAL;
  if (info < 0) err = -info, *status = ZQ_STATUS_FEASIBLE;
  if (info == LM_EVAL_LIMIT) err = ZQERR_ITER_LIMIT, *status = ZQ_STATUS_FEASIBLE;
  // The columns are left as the last evaluation set them: put the result's
  // point back before keeping it.
  if (info > 0) {
    int flag = 0;
    LSQ_evaluate(rm, x.data(), f.data(), &flag);
  }
  keep_result(*rm, f.data(), *status, nfev);
  return err;
}

int lsq_solve(ZQmodel *m, int *status) {
  int st = ZQ_STATUS_UNKNOWN;
  const bool log = m->cb_log && m->NLPPam_->nlp_printlevel > 0;
  if (log) ZQlogmod(m, 1, "\nLSQ problem recognition... \n");
  bool candidate = m->objsense == ZQ_MIN;
  for (int i = 0; i < m->ncons; ++i) candidate = candidate && m->contype[i] == 'E';
  int rc = 0, verdict = -1;
  RelaxedModel rm;
  if (candidate) {
    rc = setup_relax_standin(m, &rm);
    if (rc == 0) {
      rm.lsq.start = lt_get_realtime();
      rc = LSQ_check(&rm, &verdict);
    }
  }
  if (rc == 0 && verdict == 1) {
    rc = LSQ_fit(&rm, &st);
    if (rm.has_sol)
      if (int e = install_solution(m, rm)) rc = rc ? rc : e;
  } else if (rc == 0) {
    if (log) ZQlogmod(m, 1, "\nThe problem is NOT LSQ \n");
    rc = LSQ_ERR_NOT_LSQ;
  }
  if (status) *status = st;
  return rc;
}

int ZQsolveLSQ(ZQmodel *m, int *status) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return lsq_solve(m, status);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
