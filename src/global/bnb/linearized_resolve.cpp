// The linearized re-solve of a working model: its objective and nonlinear
// matrix entries are replaced by their partial derivatives at its current
// point, it is re-solved from the base model's point within the base
// model's bounds, and its result and work counters are handed to the base
// model. The two models must have the same rows and columns.
#include <algorithm>
#include <vector>

#include "global/bnb/gop.h"
#include "instruct/store.h"

namespace {

constexpr int kIterPerColumn = 10;  // NLP iterations per column of the re-solve at most

// The partial derivative of row `row` of list `list` along column j at x.
bool partial(ZQmodel *m, int list, int row, int j, const double *x, double *d) {
  double v = 0;
  return ZQexecuteInstruct(m, 2, list, row, j, 0, 0, x, nullptr, nullptr, &v, d, nullptr,
                           nullptr) == 0;
}

// Reduced costs, duals and basis statuses of W's solution into B's block.
void copy_duals(const ZQmodel *W, ZQmodel *B) {
  const ZQsol *s = W->sol;
  ZQsol *d = B->sol;
  if (!s || !d || !gop_status_accepted(s->primal_status)) return;
  const int n = std::min(s->ncols_alloc, d->ncols_alloc), m = std::min(s->nrows_alloc, d->nrows_alloc);
  if (s->dj && d->dj) std::copy(s->dj, s->dj + n, d->dj);
  if (s->cbas && d->cbas) std::copy(s->cbas, s->cbas + n, d->cbas);
  if (s->y && d->y) std::copy(s->y, s->y + m, d->y);
  if (s->rbas && d->rbas) std::copy(s->rbas, s->rbas + m, d->rbas);
}

// The columns nonlinear in the objective: the model's list, or the
// instruction store's when the model keeps none.
std::vector<int> objective_columns(const ZQmodel *W) {
  if (W->nnlp_obj_nnz > 0 && W->nlp_obj_col)
    return std::vector<int>(W->nlp_obj_col, W->nlp_obj_col + W->nnlp_obj_nnz);
  std::vector<int> cols;
  const NonzeroPart &op = W->instr->obj_part;
  for (int j = 0; j + 1 < static_cast<int>(op.col_beg.size()); ++j)
    for (int q = op.col_beg[static_cast<size_t>(j)]; q < op.col_beg[static_cast<size_t>(j) + 1]; ++q)
      if (op.nz_flag[static_cast<size_t>(q)]) {
        cols.push_back(j);
        break;
      }
  return cols;
}

// Whether matrix entry p (row r) of column j is nonlinear.
bool nonlinear_entry(const ZQmodel *W, int j, int t_or_row, bool from_model) {
  if (from_model) return true;
  const NonzeroPart &np = W->instr->con_part;
  if (np.col_beg.size() <= static_cast<size_t>(j) + 1) return false;
  for (int q = np.col_beg[static_cast<size_t>(j)]; q < np.col_beg[static_cast<size_t>(j) + 1]; ++q)
    if (np.nz_index[static_cast<size_t>(q)] == t_or_row && np.nz_flag[static_cast<size_t>(q)])
      return true;
  return false;
}

// The objective and the nonlinear entries linearized at W's point.
void linearize(ZQmodel *W, ZQmodel *B, bool same_matrix) {
  const double *x = W->sol ? W->sol->x : nullptr;
  if (!x || !W->instr) return;
  for (int v : objective_columns(W)) {
    double d = 0;
    if (v >= 0 && v < W->nvars && partial(W, 0, 0, v, x, &d)) W->cost[v] = B->cost[v] = d;
  }
  if (!same_matrix) return;
  const bool from_model = W->nlp_len && W->nlp_beg && W->nlp_pos;
  for (int j = 0; j < W->nvars; ++j) {
    const int count = from_model ? W->nlp_len[j] : W->acol_len[j];
    for (int t = 0; t < count; ++t) {
      const int p = W->acol_beg[j] + (from_model ? W->nlp_pos[W->nlp_beg[j] + t] : t);
      if (!nonlinear_entry(W, j, W->arow[p], from_model)) continue;
      double d = 0;
      if (partial(W, 1, W->arow[p], j, x, &d)) W->acoef[p] = B->acoef[p] = d;
    }
  }
}

}  // namespace

int loadupdate_anl2anl(ZQmodel *W, ZQmodel *B, double *sim, double *bar, double *nlp, int *lu_ok,
                       int *lu_stb, int *lu_tot) {
  if (W->nvars != B->nvars || W->ncons != B->ncons) return 0;
  const int n = W->nvars;
  const bool same_matrix = W->nnz_used == B->nnz_used && W->acol_beg && B->acol_beg;
  std::copy(W->cost, W->cost + n, B->cost);
  if (same_matrix)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < W->acol_len[j]; ++k)
        B->acoef[B->acol_beg[j] + k] = W->acoef[W->acol_beg[j] + k];
  copy_duals(W, B);
  linearize(W, B, same_matrix);
  std::copy(B->lb, B->lb + n, W->lb);
  std::copy(B->ub, B->ub + n, W->ub);
  W->NLPPam_->nlp_solve_as_lp = 0;
  if (B->sol && B->sol->x)
    if (int rc = ZQloadVarStartPoint(W, B->sol->x)) return rc;
  ZQfreeSolverMemory(W);
  ZQfreeSolutionMemory(W);
  const double cap = static_cast<double>(kIterPerColumn) * n, lim = W->NLPPam_->nlp_itrlmt;
  const double saved_lim = lim;
  W->NLPPam_->nlp_itrlmt = lim < 0 ? cap : std::min(cap, lim);
  W->NLPPam_->nlp_feastol = B->NLPPam_->nlp_feastol;
  int status = 0;
  const int rc = gopsub_zqoptimize(W, 0, &status);
  W->NLPPam_->nlp_itrlmt = saved_lim;
  if (const ZQsol *s = W->sol) {
    *sim += s->sim_iter, *bar += s->bar_iter, *nlp += s->nlp_iter;
    *lu_ok += s->nfact_ok, *lu_stb += s->nfact_stb, *lu_tot += s->nfact;
    if (ZQgopsol *g = B->gopsol) {
      g->sim_iter = *sim, g->bar_iter = *bar, g->nlp_iter = *nlp;
      g->nfact_ok = *lu_ok, g->nfact_stb = *lu_stb, g->nfact = *lu_tot;
    }
    if (B->sol) accum_sol2sol(s, B->sol);
  }
  if (rc == 0) copy_duals(W, B);
  return 0;
}
