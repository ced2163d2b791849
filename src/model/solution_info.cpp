// Solution summaries: the LP solution block and the MIP solution block in
// one call each, and the integrality and primal infeasibility of a MIP point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "env/alloc.h"
#include "mip/mip_state.h"
#include "model/results.h"

namespace {

// Lets callers pass null for results they do not want. T is deduced from both arguments, so the
// value must have exactly the pointed-to type.
template <typename T>
void put(T *dst, T value) {
  if (dst) *dst = value;
}

int int_of(double v) { return static_cast<int>(v); }

// The objective row marker of quadratic terms.
constexpr int kObjRow = -1;

// Quadratic terms are kept once per pair: a diagonal term q adds q x_i^2 / 2,
// an off-diagonal one q x_i x_j (its mirror is implied).
double qterm(const ZQmodel *m, int t, const double *x) {
  // With value 4, a diagonal term at x = 3 gives 0.5 * 4 * 9 = 18, and an off-diagonal one at 3
  // and 2 gives 4 * 3 * 2 = 24.
  const int a = m->qc_col1[t], b = m->qc_col2[t];
  const double v = m->qc_val[t] * x[a] * x[b];
  return a == b ? 0.5 * v : v;
}

// In a model with instructions every row counts as nonlinear, whatever its own count says.
bool row_is_nonlinear(const ZQmodel *m, int i) {
  return m->has_instructions || (m->nnlp_nnz > 0 && m->nlp_rowcnt && m->nlp_rowcnt[i] > 0);
}

}  // namespace

// Sums the constant, linear and quadratic parts. A result of 1 warns that the objective also has a
// part not evaluated here, so the value is incomplete.
int results_eval_objective(const ZQmodel *m, const double *x, double *objective) {
  double f = m->objconst;
  for (int j = 0; j < m->nvars; ++j) f += m->cost[j] * x[j];
  for (int t = 0; t < m->nqc_nnz; ++t)
    if (m->qc_entry_row[t] == kObjRow) f += qterm(m, t, x);
  *objective = f;
  return (m->has_instructions || m->nnlp_obj_nnz > 0) ? 1 : 0;
}

// A slack is the right-hand side minus the row's activity: rhs 10 and coefficient 2 at x = 3 leave
// 4. The result is the number of rows with a nonlinear part, whose slacks lack that part. `slacks`
// needs ncons entries.
int results_eval_slacks(const ZQmodel *m, const double *x, double *slacks) {
  for (int i = 0; i < m->ncons; ++i) slacks[i] = m->rhs[i];
  for (int j = 0; j < m->nvars; ++j) {
    const double xj = x[j];
    // The matrix is stored by column, so a zero value lets the whole column be skipped.
    if (xj == 0.0) continue;
    const int beg = m->acol_beg[j], end = beg + m->acol_len[j];
    for (int k = beg; k < end; ++k) slacks[m->arow[k]] -= m->acoef[k] * xj;
  }
  for (int t = 0; t < m->nqc_nnz; ++t) {
    const int r = m->qc_entry_row[t];
    // The range test also keeps out the objective's terms, whose row marker is -1.
    if (r >= 0 && r < m->ncons) slacks[r] -= qterm(m, t, x);
  }
  int nfail = 0;
  for (int i = 0; i < m->ncons; ++i)
    if (row_is_nonlinear(m, i)) ++nfail;
  return nfail;
}

extern "C" ZQ_API int ZQgetSolutionInfo(ZQmodel *m, int *method, int *elapsed, int *sim_iter,
                                        int *bar_iter, int *nlp_iter, int *primal_status,
                                        int *dual_status, int *basic_status, double *pobj,
                                        double *dobj, double *pinf, double *dinf) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQsol *s = m->sol;
  if (!s) return ZQERR_INFO_NOT_AVAILABLE;
  const int ps = s->primal_status;
  // Unknown status with method 0 also means that no solve has left a result. Only a method of -1
  // gets past this branch with the empty report.
  if (ps == ZQ_STATUS_UNLOADED || ps == ZQ_STATUS_LOADED ||
      (ps == ZQ_STATUS_UNKNOWN && s->method == 0)) {
    if (s->method != -1) return ZQERR_INFO_NOT_AVAILABLE;
    // A block that was set up without a solve: report it as empty.
    put(method, -1);
    put(elapsed, lt_get_sec(s->solve_time));
    put(sim_iter, 0);
    put(bar_iter, 0);
    put(nlp_iter, 0);
    // The braces make the constant a plain int; put could not deduce one type from an int pointer
    // and a constant of another type.
    put(primal_status, int{ZQ_STATUS_UNLOADED});
    put(dual_status, int{ZQ_STATUS_UNLOADED});
    put(basic_status, int{ZQ_STATUS_UNLOADED});
    put(pobj, 0.0);
    put(dobj, 0.0);
    put(pinf, 0.0);
    put(dinf, 0.0);
    return 0;
  }
  // The reported method is one below the stored one: 3 becomes 2 and 0 becomes -1. The limit keeps
  // a stored -1, possible here with unknown status, from becoming -2.
  put(method, std::max(s->method - 1, -1));
  put(elapsed, lt_get_sec(s->solve_time));
  put(sim_iter, int_of(s->sim_iter));
  put(bar_iter, int_of(s->bar_iter));
  put(nlp_iter, int_of(s->nlp_iter));
  put(primal_status, ps);
  put(dual_status, s->dual_status);
  put(basic_status, s->basic_status);
  put(pobj, s->pobj);
  put(dobj, s->dobj);
  put(pinf, s->pinfeas);
  put(dinf, s->dinfeas);
  return 0;
}

extern "C" ZQ_API int ZQgetCurrentMIPSolutionInfo(
    ZQmodel *m, int *status, double *objective, double *bound, double *sim_iter, double *bar_iter,
    double *nlp_iter, int *lp_count, int *branch_count, int *active_nodes, int *red_rows,
    int *red_cols, int *red_nnz, int *red_ints, int *contra_cuts, int *obj_cuts,
    int *gub_cover_cuts, int *lift_cuts, int *flow_cover_cuts, int *gomory_cuts, int *gcd_cuts,
    int *clique_cuts, int *disagg_cuts, int *plant_loc_cuts, int *lattice_cuts,
    int *coef_redc_cuts) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQmipsol *s = m->mipsol;
  if (m->status == ZQ_STATUS_UNLOADED || !s) return ZQERR_INFO_NOT_AVAILABLE;
  int st;
  // After the search the stored block is final. While it runs, status and objective come from the
  // search state, but bound and counters still come from the block.
  if (m->mip->rs_mip_final_flag) {
    st = s->MIPstatus;
  } else {
    st = m->mip->rs_mip_cur_status;
    if (st != ZQ_STATUS_FEASIBLE && m->mip->rs_mip_sol_count > 1) st = ZQ_STATUS_FEASIBLE;
  }
  put(status, st);
  put(objective, m->mip->rs_mip_final_flag ? s->mip_obj : m->mip->rs_mip_cur_obj);
  put(bound, s->mip_bestbound);
  put(sim_iter, s->sim_iter);
  put(bar_iter, s->bar_iter);
  put(nlp_iter, s->nlp_iter);
  put(lp_count, s->lp_count);
  put(branch_count, s->branch_count);
  put(active_nodes, s->active_nodes);
  // The reduced sizes are held in the order rows, columns, nonzeros, integers.
  put(red_rows, m->mip->rs_mip_red_dims[0]);
  put(red_cols, m->mip->rs_mip_red_dims[1]);
  put(red_nnz, m->mip->rs_mip_red_dims[2]);
  put(red_ints, m->mip->rs_mip_red_dims[3]);
  const int *c = s->cut_counts;
  put(contra_cuts, c[RS_CUT_CONTRA]);
  put(obj_cuts, c[RS_CUT_OBJ]);
  put(gub_cover_cuts, c[RS_CUT_GUB_COVER]);
  put(lift_cuts, c[RS_CUT_LIFT]);
  put(flow_cover_cuts, c[RS_CUT_FLOW_COVER]);
  put(gomory_cuts, c[RS_CUT_GOMORY]);
  put(gcd_cuts, c[RS_CUT_GCD]);
  put(clique_cuts, c[RS_CUT_CLIQUE]);
  put(disagg_cuts, c[RS_CUT_DISAGG]);
  put(plant_loc_cuts, c[RS_CUT_PLANT_LOC]);
  put(lattice_cuts, c[RS_CUT_LATTICE]);
  put(coef_redc_cuts, c[RS_CUT_COEF_REDC]);
  return 0;
}

extern "C" ZQ_API int ZQcalinfeasMIPsolution(ZQmodel *m, double *int_infeas, double *primal_infeas,
                                             double *x) {
  // Both results are set before the checks, so they read 0 after an error instead of keeping old
  // values.
  put(int_infeas, 0.0);
  put(primal_infeas, 0.0);
  if (!m || m->status == ZQ_STATUS_UNLOADED || m->in_callback < 0) return ZQERR_INFO_NOT_AVAILABLE;
  const double *pt = x;
  // Without a point from the caller the stored MIP solution is measured, which needs a status that
  // promises a point.
  if (!pt) {
    const ZQmipsol *s = m->mipsol;
    if (!s || !s->mip_x ||
        (s->MIPstatus != ZQ_STATUS_OPTIMAL && s->MIPstatus != ZQ_STATUS_BASIC_OPTIMAL &&
         s->MIPstatus != ZQ_STATUS_FEASIBLE))
      return ZQERR_INFO_NOT_AVAILABLE;
    pt = s->mip_x;
  }
  double *slack = nullptr;
  // One entry more than the rows, so that a model without rows still asks for a nonempty array.
  if (int rc = DoubleCalloc(&slack, static_cast<uint64_t>(m->ncons) + 1, __FILE__, __LINE__))
    return model_fail(m, rc);
  double f = 0.0;
  // The value f is not used further; only the count of parts that could not be evaluated matters
  // here.
  int nerr = results_eval_objective(m, pt, &f);

  double bound_viol = 0.0;
  for (int j = 0; j < m->nvars; ++j) {
    if (pt[j] < m->lb[j]) bound_viol = std::max(bound_viol, m->lb[j] - pt[j]);
    if (pt[j] > m->ub[j]) bound_viol = std::max(bound_viol, pt[j] - m->ub[j]);
  }

  double int_viol = 0.0;
  // Without variable types the loop does not run and the integer violation stays 0.
  for (int j = 0; j < m->nvars && m->vartype; ++j) {
    const char t = m->vartype[j];
    // Values of 1e8 or more in size are left out of the integrality measure.
    if ((t != 'B' && t != 'I') || std::fabs(pt[j]) >= 1e8) continue;
    double whole = std::trunc(pt[j]);
    // Distance to the nearest integer: 2.75 has fraction 0.75, so whole becomes 3 and the
    // violation is 0.25. For -2.5 whole stays -2, which gives the same 0.5 as rounding away would.
    const double frac = pt[j] - whole;
    if (frac >= 0.5)
      whole += 1.0;
    else if (frac < -0.5)
      whole -= 1.0;
    int_viol = std::max(int_viol, std::fabs(pt[j] - whole));
  }
  put(int_infeas, int_viol);

  nerr += results_eval_slacks(m, pt, slack);
  double pinf = bound_viol;
  // One nonlinear part is enough to make the slacks or objective incomplete, so 1e30 is reported
  // instead of a misleading small number.
  if (nerr > 0) {
    pinf = 1e30;
  } else {
    for (int i = 0; i < m->ncons; ++i) {
      // A violation is positive. For 'L' a slack of -2 gives 2, while a slack of 3 gives -3, which
      // the maximum below ignores. Other row types stay at 0.
      double v = 0.0;
      switch (m->contype[i]) {
        case 'E':
          v = std::fabs(slack[i]);
          break;
        case 'L':
          v = -slack[i];
          break;
        case 'G':
          v = slack[i];
          break;
        default:
          break;
      }
      pinf = std::max(pinf, v);
    }
  }
  put(primal_infeas, pinf);
  std::free(slack);
  return 0;
}
