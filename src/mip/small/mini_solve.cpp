// solve_sub_problem: one independent block of the working model solved as
// a child model of its own.
//
// The block's rows are gathered from its columns (free rows left out) and
// numbered in ascending order through the caller's row marks; columns
// outside the block that touch its rows are fixed or solved already, so
// their activity leaves the child's right-hand sides. The child gets the
// parent's log function, quiet print levels, tight optimality and
// integrality tolerances, the parent's remaining time and a progress
// callback that relays the parent's time and interrupt tests. Only an
// interrupt is passed up: any other failure leaves the block to the
// caller's other methods.
#include "mip/small/mini_solve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "env/param_records.h"
#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

std::atomic<int> g_mini_solves{0};

constexpr int kQuietDrop = 8;        // child print levels: the parent's less this
constexpr int kLogLevel = 7;         // MIP print level from which the lines are logged
constexpr double kTightOptTol = 1e-8, kTightIntTol = 1e-7, kTightRelIntTol = 1e-8;
constexpr double kNoThreshold = -1e30;
constexpr double kMinChildTime = 0.1;
constexpr int kTimeLocation = 5;
constexpr int kNeverRead = -1;

int parent_level(ZQmodel *m, int id) {
  int v = 0;
  model_get_int_param(m, id, &v);
  return std::max(0, v - kQuietDrop);
}

bool logging(const bnbdata *b) {
  return b->model->BandBPam_ && b->model->BandBPam_->mip_printlevel >= kLogLevel;
}

// Quiet levels, tolerances, time, callback and sense of the child.
void set_child_params(bnbdata *b, ZQmodel *c) {
  ZQmodel *m = b->model;
  ZQsetModelIntParameter(c, ZQ_IPARAM_MIP_PREPRINTLEVEL, parent_level(m, ZQ_IPARAM_MIP_PREPRINTLEVEL));
  ZQsetModelIntParameter(c, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(c, ZQ_IPARAM_LP_PRINTLEVEL, parent_level(m, ZQ_IPARAM_LP_PRINTLEVEL));
  ZQsetModelIntParameter(c, ZQ_IPARAM_MIP_PRINTLEVEL, parent_level(m, ZQ_IPARAM_MIP_PRINTLEVEL));
  ZQsetModelIntParameter(c, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(c, ZQ_IPARAM_MIP_PREHEU_LEVEL, 0);
  ZQsetModelIntParameter(c, ZQ_IPARAM_MIP_HEULEVEL, 1);
  ZQsetModelLogfunc(c, m->cb_log, m->cb_log_data);
  if (b->has_timlim && b->timlim >= 0) {
    // the child runs on its own clock: it gets what is left of the search's limit
    const double left = b->timlim - bnb_seconds_since(b->start_time);
    ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_TIMLIM, std::max(kMinChildTime, left));
  }
  ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_RELOPTTOL, kTightOptTol);
  ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_PEROPTTOL, kTightOptTol);
  ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_INTTOL, kTightIntTol);
  ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_RELINTTOL, kTightRelIntTol);
  ZQsetCallback(c, layered_callback_sub_problem, b);
  ZQsetModelIntParameter(c, ZQ_IPARAM_OBJSENSE, b->lp.objsense == 1 ? 1 : -1);
}

// Step 2: the block's rows in ascending order, marked with child index + 1.
int gather_rows(const bnbdata *b, const int *cols, int first, int last, int *rowmark,
                int *rowlist, int *nnz) {
  int nr = 0;
  *nnz = 0;
  const lmat *A = b->lp.acol;
  for (int t = first; t < last; ++t) {
    const int j = cols[t];
    for (int e = A->starts[j]; e < A->starts[j + 1]; ++e) {
      const int i = A->indices[e];
      if (i >= b->lp.m || b->lp.rowtype[i] == LPD_ROW_FREE) continue;
      ++*nnz;
      if (!rowmark[i]) rowmark[i] = 1, rowlist[nr++] = i;
    }
  }
  std::sort(rowlist, rowlist + nr);
  for (int k = 0; k < nr; ++k) rowmark[rowlist[k]] = k + 1;
  return nr;
}

char row_letter(int type) {
  if (type == LPD_ROW_LE) return 'L';
  if (type == LPD_ROW_GE) return 'G';
  if (type == LPD_ROW_FREE) return 'N';
  return 'E';
}

// Steps 5 and 6: rows without entries, then the columns one by one.
int build_child(bnbdata *b, ZQmodel *c, const int *cols, int first, int last, const int *colblk,
                const double *lb, const double *ub, const int *rowmark, const int *rowlist,
                int nr) {
  const lmat *R = b->lp.arow;
  const int empty[2] = {0, 0}, no_col = 0;  // a row without entries: start and end
  const double no_coef = 0;
  for (int k = 0; k < nr; ++k) {
    const int i = rowlist[k];
    double rhs = b->rhs[i];
    for (int e = R->starts[i]; e < R->starts[i + 1]; ++e)
      if (colblk[R->indices[e]] < 0) rhs -= lb[R->indices[e]] * R->values[e];
    const char type = row_letter(b->lp.rowtype[i]);
    if (int rc = ZQaddConstraints(c, 1, &type, nullptr, empty, &no_coef, &no_col, &rhs))
      return rc;
  }
  const lmat *A = b->lp.acol;
  std::vector<int> rows;
  std::vector<double> vals;
  for (int t = first; t < last; ++t) {
    const int j = cols[t];
    rows.clear(), vals.clear();
    for (int e = A->starts[j]; e < A->starts[j + 1]; ++e) {
      const int i = A->indices[e];
      if (i >= b->lp.m || b->lp.rowtype[i] == LPD_ROW_FREE) continue;
      rows.push_back(rowmark[i] - 1), vals.push_back(A->values[e]);
    }
    const char type = b->ip.intmap && b->ip.intmap[j] >= 0 ? 'I' : 'C';
    const int beg[2] = {0, static_cast<int>(rows.size())};
    rows.push_back(0), vals.push_back(0);  // never empty arrays
    const double cost = b->model->cost ? b->model->cost[j] : 0.0;
    if (int rc = ZQaddVariables(c, 1, &type, nullptr, beg, nullptr, vals.data(), rows.data(), &cost,
                                &lb[j], &ub[j]))
      return rc;
  }
  return 0;
}

// Step 8: the child's counters join the search's and the model's.
void add_child_counts(bnbdata *b, const ZQmodel *c) {
  const ZQmipsol *s = c->mipsol;
  if (!s) return;
  b->lp_solves += s->lp_count, b->branches += s->branch_count;
  b->iter_sim += s->sim_iter, b->iter_ipm += s->bar_iter, b->iter_nlp += s->nlp_iter;
  bnb_copy_counters(b);
}

}  // namespace

int mini_solve_count() { return g_mini_solves.load(); }

int layered_callback_sub_problem(ZQmodel *child, int location, void *data) {
  (void)location;
  bnbdata *b = static_cast<bnbdata *>(data);
  ZQmipsol *s = b->model->mipsol;
  if (!s || !child || !child->mipsol) return bnb_timelapsed(b, kTimeLocation, 1, -1);
  // the host's progress callback sees the parent's figures plus the child's
  const ZQmipsol saved = *s;
  const ZQmipsol *k = child->mipsol;
  s->lp_count += k->lp_count, s->branch_count += k->branch_count;
  s->sim_iter += k->sim_iter, s->bar_iter += k->bar_iter, s->nlp_iter += k->nlp_iter;
  const int r = bnb_timelapsed(b, kTimeLocation, 1, -1);
  s->lp_count = saved.lp_count, s->branch_count = saved.branch_count;
  s->sim_iter = saved.sim_iter, s->bar_iter = saved.bar_iter, s->nlp_iter = saved.nlp_iter;
  return r;
}

int solve_sub_problem(bnbdata *b, int p, const int *start, const int *cols, const int *colblk,
                      const double *lb, const double *ub, double *x, int *status, int *rowmark,
                      int *rowlist) {
  *status = MINI_UNSOLVED;
  const int number = g_mini_solves.fetch_add(1);
  const bool log = logging(b);
  if (log) bnb_cb_log(b, "\nStarted mini solver #%d", number);
  const int first = start[p], last = start[p + 1];
  int nnz = 0;
  const int nr = gather_rows(b, cols, first, last, rowmark, rowlist, &nnz);
  int rc = 0, mipstat = kNeverRead;
  int err = 0;
  ZQmodel *c = ZQcreateModel(b->model->env, &err);
  if (c && ZQsetProbAllocSizes(c, last - first, 0, -1, nnz + 1, -1, -1) == 0) {
    set_child_params(b, c);
    if (build_child(b, c, cols, first, last, colblk, lb, ub, rowmark, rowlist, nr) == 0) {
      ZQsetModelDouParameter(c, ZQ_DPARAM_MIP_OBJ_THRESHOLD, kNoThreshold);
      ZQsetModelDouParameter(c, ZQ_DPARAM_LP_ITRLMT, 0);
      int st = 0;
      const int e = ZQsolveMIPSerial(c, &st);
      if (e == ZQERR_USER_INTERRUPT) rc = e;
      if (e == 0) {
        ZQgetMIPSolutionStatus(c, &mipstat);
        std::vector<double> sol(static_cast<size_t>(last - first));
        double obj = 0;
        if (mipstat == ZQ_STATUS_OPTIMAL && ZQgetMIPSolution(c, &obj, sol.data()) == 0) {
          for (int t = first; t < last; ++t) x[cols[t]] = sol[static_cast<size_t>(t - first)];
          *status = MINI_SOLVED;
        }
        if (mipstat == ZQ_STATUS_INFEASIBLE) *status = MINI_INFEASIBLE;
        add_child_counts(b, c);
      }
    }
  }
  if (log) bnb_cb_log(b, "\nTerminated mini solver, status:%d (err:%d)", mipstat, rc);
  for (int k = 0; k < nr; ++k) rowmark[rowlist[k]] = 0;
  ZQdeleteModel(&c);
  return rc;
}
