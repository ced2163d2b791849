// Linearisation of a nonlinear model at a point: the partial derivatives of
// the objective and of every nonlinear row, taken through the model's
// general evaluation callback, are written into the objective coefficients
// and into the matrix's nonlinear elements, so that a linear solve of the
// model (or a reader of the coefficients) sees the model's tangent at that
// point. Rows that fail to evaluate keep their elements; an objective
// failure is counted. Models with quadratic terms are left alone.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "model/model_lmat.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

constexpr double kCountedPartial = 1e-4;  // partials above this count as non-zero

void note(double d, double *largest, int *count) {
  const double a = std::fabs(d);
  if (largest && a > *largest) *largest = a;
  if (count && a > kCountedPartial) ++*count;
}

// Objective partials into the objective coefficients; the callback's error
// count is added to *errors.
int linearize_objective(ZQmodel *m, ZQ_FDE_FUNC fde, double *x, double *d, int *cols,
                        int *errors, double *largest, int *count) {
  const int k = m->nnlp_obj_nnz;
  if (k <= 0 || !m->nlp_obj_col) return 0;
  std::copy(m->nlp_obj_col, m->nlp_obj_col + k, cols);
  double value = 0.0;
  int nfail = 0;
  fde(m, m->cb_fde_data, 0, -1, 3, x, 1, cols, k, &value, d, &nfail);
  *errors += nfail;
  int rc = 0;
  if (nfail == 0) {
    std::vector<double> compact(static_cast<size_t>(k));
    for (int p = 0; p < k; ++p) compact[p] = d[cols[p]], note(compact[p], largest, count);
    ZQsol *sol = m->sol;
    m->sol = nullptr;  // the coefficient change must not touch the statuses
    rc = ZQmodifyObjective(m, k, cols, compact.data());
    m->sol = sol;
  }
  for (int p = 0; p < k; ++p) d[cols[p]] = 0.0, cols[p] = 0;
  return rc;
}

// Matrix entry of row r among column j's nonlinear entries, searched from
// the cursor (then from the start); -1 when absent.
int nonlinear_entry(const ZQmodel *m, int j, int r, int *cursor) {
  const int beg = m->nlp_beg[j], len = m->nlp_len[j];
  for (int t = 0; t < len; ++t) {
    const int q = (*cursor + t) % len;
    const int k = m->acol_beg[j] + m->nlp_pos[beg + q];
    if (m->arow[k] == r) {
      *cursor = q;
      return k;
    }
  }
  return -1;
}

void linearize_rows(ZQmodel *m, ZQ_FDE_FUNC fde, double *x, double *d, int *cursor,
                    int newpt, double *largest, int *count) {
  const lmat *a = m->nlp_rowmat;
  for (int r = 0; a && r < m->ncons; ++r) {
    const int beg = a->starts[r], len = a->starts[r + 1] - beg;
    if (len == 0) continue;
    int *rc = a->indices + beg;
    for (int p = 0; p < len; ++p) d[rc[p]] = 0.0;
    double value = 0.0;
    int nfail = 0;
    fde(m, m->cb_fde_data, 0, r, 3, x, newpt, rc, len, &value, d, &nfail);
    newpt = 0;
    if (nfail) continue;
    for (int p = 0; p < len; ++p) {
      const int j = rc[p];
      const int k = nonlinear_entry(m, j, r, &cursor[j]);
      if (k < 0) continue;
      m->acoef[k] = d[j];
      note(d[j], largest, count);
    }
  }
}

}  // namespace

int ZQupdateNLPelements(ZQmodel *m, const double *x, NlpWork *work, int *errors, double *partials,
                        int *cols, double *largest, int *count) {
  if (largest) *largest = 0.0;
  if (count) *count = 0;
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->nqc_nnz > 0) return 0;
  *errors = 0;
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  if (!fde) return 0;
  if (!m->nlp_rowmat && m->ncons > 0 && m->nnlp_nnz > 0) {
    m->nlp_rowmat = lmat_get_arow_model_nlp(m, 0);
    if (!m->nlp_rowmat) return 0;
  }
  if (work) partials = work->partials, cols = work->cols;
  const int n = m->nvars;
  std::fill(cols, cols + n, 0);
  std::fill(partials, partials + n, 0.0);
  ZQsol *sol = m->sol;
  int st[4] = {0, 0, 0, 0};
  if (sol) st[0] = sol->model_status, st[1] = sol->basic_status, st[2] = sol->primal_status,
           st[3] = sol->dual_status;
  std::vector<double> xs(x, x + n);  // the callback takes a writable point
  const int rc =
      linearize_objective(m, fde, xs.data(), partials, cols, errors, largest, count);
  const int newpt = m->nnlp_obj_nnz > 0 ? 0 : 1;
  if (m->nlp_beg && m->nlp_len && m->nlp_pos)
    linearize_rows(m, fde, xs.data(), partials, cols, newpt, largest, count);
  std::fill(cols, cols + n, 0);
  if (sol) sol->model_status = st[0], sol->basic_status = st[1], sol->primal_status = st[2],
           sol->dual_status = st[3];
  ZQfreeLPSolverMemory(m);
  return rc;
}

int count_zero_direc(ZQmodel *m, const double *x, int *error_flag) {
  *error_flag = 0;
  std::vector<double> d;
  std::vector<int> c;
  try {
    d.assign(static_cast<size_t>(m->nvars) + 1, 0.0);
    c.assign(static_cast<size_t>(m->nvars) + 1, 0);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  int count = 0;
  ZQupdateNLPelements(m, x, nullptr, error_flag, d.data(), c.data(), nullptr, &count);
  return count;
}
