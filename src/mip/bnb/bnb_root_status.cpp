// Judgement of the root relaxation. check_lpstatus turns the relaxation
// status of the root (or top) solve into the driver's next step: go on with
// the tree, stop because the problem is decided (infeasible, cut off,
// unbounded, integral at the root) or give up. On an optimal root it takes
// the relaxation snapshot, raises the global bound and installs an integral
// root point as incumbent. restore_bounds puts the working model back as it
// was when the search was loaded: column bounds, right-hand sides and row
// types, and the coefficients the root passes changed (from the column copy
// the load kept).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

bool log_on(const bnbdata *bnb) {
  return bnb->printlevel > 1 && bnb->sub_level == 0 && bnb->model->cb_log;
}

// An integral point within the integer bounds of the working model.
bool point_is_integral(const bnbdata *bnb, const double *x) {
  const ipdata &ip = bnb->ip;
  for (int k = 0; k < ip.nint; ++k) {
    const double v = x[ip.intlist[k]];
    const double g = std::fabs(v - std::floor(v + 0.5));
    if (g > bnb->inttol && g / (std::fabs(v) + 1.0) > bnb->relinttol) return false;
    if (v < ip.ilb[k] - bnb->inttol || v > ip.iub[k] + bnb->inttol) return false;
  }
  return true;
}

// Statuses 1, 2 and 50: snapshot, bound, integral root.
int judge_optimal(bnbdata *bnb, int first, int *err) {
  if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) {
    *err = rc;
    restore_bounds(bnb);
    return ROOT_STOPPED;
  }
  bnb->start_state = START_INSTALLED;
  const double s = bnb_sense(bnb), obj = bnb->relax.obj;
  if (first && log_on(bnb))
    bnb_cb_log(bnb, "\nInitial continuous objective: %f\n", obj * bnb->model->obj_print_mul);
  // root_obj is the objective of the solve whose reduced costs the root
  // data hold (the reduced-cost fixings add those costs to it): once they
  // are recorded, only their next recording moves it.
  if (!bnb->have_root_data) bnb->root_obj = obj;
  *err = bnb_update_global_bound(bnb, bnb->relax.x, 1, 0, 2, s * obj,
                                 bnb->has_timlim ? bnb->timlim : -1.0);
  if (first && point_is_integral(bnb, bnb->relax.x)) {
    if (bnb->cutoff > s * obj) {
      int st = 0;
      bnb_update_ipsol(bnb, bnb->relax.x, -1, 1, 0, obj, -1.0, &st, 4);
      if (st && !*err) *err = st;
    }
    return ROOT_DECIDED;
  }
  if (first) {
    if (int rc = bnb_init_solve(bnb)) {
      *err = rc;
      restore_bounds(bnb);
      return ROOT_STOPPED;
    }
  }
  return *err ? ROOT_DECIDED : ROOT_GO_ON;
}

}  // namespace

int check_lpstatus(bnbdata *bnb, int status, int first, int *err, char *msgbuf) {
  (void)msgbuf;
  *err = 0;
  switch (status) {
    case RLX_OPTIMAL:
    case RLX_BASIC_OPTIMAL:
    case RLX_UNRELIABLE:
      return judge_optimal(bnb, first, err);
    case RLX_INFEASIBLE:
    case RLX_CUTOFF:
      if (bnb->bnb_status == BNB_NO_RESULT) bnb->bnb_status = BNB_INFEASIBLE;
      bnb->stop_reason = STOP_DONE;
      return ROOT_DECIDED;
    case RLX_UNBOUNDED:
      if (bnb->bnb_status != BNB_INCUMBENT) bnb->bnb_status = BNB_UNBOUNDED;
      bnb->stop_reason = STOP_DONE;
      return ROOT_UNBOUNDED;
    case RLX_UNDECIDED:
      if (log_on(bnb))
        bnb_cb_log(bnb, first ? "Solver failed at the root node.\n" : "\nBENIGN on the top. \n");
      bnb->stop_reason = STOP_ROOT_FAILED;
      return ROOT_FAILED;
    case RLX_NOT_CONVEX:
      if (log_on(bnb)) bnb_cb_log(bnb, "Solver found root node not Convex (use NLP solver).\n");
      bnb->stop_reason = STOP_NOT_CONVEX;
      return ROOT_FAILED;
    case RLX_UNUSABLE:
      if (log_on(bnb)) bnb_cb_log(bnb, "Given topopt solver can not be used on given problem.\n");
      *err = ZQERR_BAD_SOLVER_TYPE;
      bnb->stop_reason = STOP_SOLVER_UNUSABLE;
      return ROOT_FAILED;
    case ZQERR_OUT_OF_MEMORY:
      restore_bounds(bnb);
      *err = status;
      return ROOT_STOPPED;
    case ZQERR_ITER_LIMIT:
    case ZQERR_TIME_LIMIT:
      restore_bounds(bnb);
      *err = status;
      bnb->stop_reason = status == ZQERR_ITER_LIMIT ? STOP_ITERATIONS : STOP_TIME;
      return ROOT_STOPPED;
    case ZQERR_USER_INTERRUPT:
      *err = status;
      bnb->stop_reason = STOP_INTERRUPT;
      return ROOT_STOPPED;
    default:
      *err = ZQERR_INTERNAL_ERROR;
      return ROOT_FAILED;
  }
}

namespace {

void restore_column_bounds(bnbdata *bnb, ZQmodel *m) {
  const int n = m->nvars;
  int *cols = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n + 1)));
  if (!cols) {
    for (int j = 0; j < n; ++j) {
      ZQmodifyLowerBounds(m, 1, &j, &bnb->lb_at_load[j]);
      ZQmodifyUpperBounds(m, 1, &j, &bnb->ub_at_load[j]);
    }
    return;
  }
  for (int j = 0; j < n; ++j) cols[j] = j;
  ZQmodifyLowerBounds(m, n, cols, bnb->lb_at_load);
  ZQmodifyUpperBounds(m, n, cols, bnb->ub_at_load);
  std::free(cols);
}

// Right-hand sides and row types that differ from the loaded ones.
void restore_rows(bnbdata *bnb, ZQmodel *m) {
  const lpdata &lp = bnb->lp;
  if (!lp.rhs || !lp.sense || !m->rhs) return;
  const int rows = std::min(lp.m, m->ncons);
  for (int i = 0; i < rows; ++i) {
    if (m->rhs[i] != lp.rhs[i]) ZQmodifyRHS(m, 1, &i, &lp.rhs[i]);
    if (m->contype && m->contype[i] != lp.sense[i]) ZQmodifyConstraintType(m, 1, &i, &lp.sense[i]);
  }
}

// Coefficients of the first rows rows from the column copy kept at load:
// entries the model gained are deleted, changed or lost ones written back.
// Rows past them (pooled cut rows in the model) are left alone.
void restore_coefficients(ZQmodel *m, const lmat *a0, int rows) {
  const int cols = std::min(a0->nvec, m->nvars);
  std::vector<double> val(static_cast<size_t>(rows), 0.0);
  std::vector<char> in0(static_cast<size_t>(rows), 0);
  std::vector<int> del, put;
  std::vector<double> putv;
  for (int j = 0; j < cols; ++j) {
    for (int p = a0->starts[j]; p < a0->starts[j + 1]; ++p)
      if (a0->indices[p] < rows) in0[a0->indices[p]] = 1, val[a0->indices[p]] = a0->values[p];
    del.clear(), put.clear(), putv.clear();
    const int beg = m->acol_beg[j], len = m->acol_len[j];
    for (int p = beg; p < beg + len; ++p) {
      const int i = m->arow[p];
      if (i >= rows) continue;
      if (!in0[i]) del.push_back(i);
      else if (m->acoef[p] != val[i]) put.push_back(i), putv.push_back(val[i]);
      if (in0[i]) in0[i] = 2;
    }
    for (int p = a0->starts[j]; p < a0->starts[j + 1]; ++p) {
      const int i = a0->indices[p];
      if (i < rows && in0[i] == 1) put.push_back(i), putv.push_back(val[i]);
      if (i < rows) in0[i] = 0, val[i] = 0.0;
    }
    if (!del.empty()) ZQdeleteAj(m, j, static_cast<int>(del.size()), del.data());
    if (!put.empty()) ZQmodifyAj(m, j, static_cast<int>(put.size()), put.data(), putv.data());
  }
}

}  // namespace

void restore_bounds(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  if (!m) return;
  if (bnb->bounds_saved) restore_column_bounds(bnb, m);
  // Rows made equalities for the links of semi-continuous columns get their
  // inequality back first, so that the loaded types written next win.
  if (bnb->lp.rowtype && bnb->lp.rowflags) bnb_restore_sc_constrains(bnb);
  restore_rows(bnb, m);
  tight_restore_stored_zeros(bnb);
  if (bnb->lp.acol0 && m->acol_beg)
    restore_coefficients(m, bnb->lp.acol0, std::min(bnb->lp.m, m->ncons));
}
