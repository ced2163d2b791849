// Maps a point of a reformulated model back to the model it came from: the
// columns the reformulation eliminated through the substitution list are
// recomputed from their rows (last record first, since a later record may
// use a column an earlier one defines), and, when duals are asked for, the
// duals of those rows follow from the stationarity of the eliminated column.
#include <vector>

#include "global/qp/qp.h"
#include "global/qp/qp_work.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct row_view {
  std::vector<int> beg, col;
  std::vector<double> val;
};

void build_rows(const ZQmodel *m, row_view &v) {
  v.beg.assign(m->ncons + 1, 0);
  for (int j = 0; j < m->nvars; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) ++v.beg[m->arow[p] + 1];
  for (int r = 0; r < m->ncons; ++r) v.beg[r + 1] += v.beg[r];
  v.col.resize(v.beg[m->ncons]), v.val.resize(v.beg[m->ncons]);
  std::vector<int> fill(v.beg.begin(), v.beg.end() - 1);
  for (int j = 0; j < m->nvars; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      v.col[fill[m->arow[p]]] = j, v.val[fill[m->arow[p]]++] = m->acoef[p];
}

double coef(const row_view &v, int r, int j) {
  double a = 0.0;
  for (int p = v.beg[r]; p < v.beg[r + 1]; ++p)
    if (v.col[p] == j) a += v.val[p];
  return a;
}

}  // namespace

int calculate_gop_qp_row_variable(ZQmodel *model, double *x, double *y) {
  qp_state *st = qp_state_of(model, false);
  if (!st || st->qpsub <= 0) return 0;
  row_view v;
  try {
    build_rows(model, v);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = st->qpsub - 1; k >= 0; --k) {
    const int r = st->qpsub_row[k], j = st->qpsub_col[k];
    if (r < 0) continue;
    double s = model->rhs[r];
    const int b = qp_model_qblock(model, r);
    if (b >= 0)
      for (int t = model->qc_beg[b]; t < model->qc_beg[b] + model->qc_cnt[b]; ++t) {
        const int i1 = model->qc_col1[t], i2 = model->qc_col2[t];
        const double q = model->qc_val[t] * x[i1] * x[i2];
        s -= i1 == i2 ? 0.5 * q : q;
      }
    for (int p = v.beg[r]; p < v.beg[r + 1]; ++p)
      if (v.col[p] != j) s -= v.val[p] * x[v.col[p]];
    const double a = coef(v, r, j);
    if (a != 0.0) x[j] = s / a;
  }
  if (!y) return 0;
  for (int k = 0; k < st->qpsub; ++k) {
    const int r = st->qpsub_row[k], j = st->qpsub_col[k];
    if (r < 0) continue;
    const double sgn = model->objsense < 0 ? -1.0 : 1.0;
    double g = -sgn * model->cost[j];
    for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p)
      if (model->arow[p] != r) g += model->acoef[p] * y[model->arow[p]];
    const double a = coef(v, r, j);
    if (a != 0.0) y[r] = -g / a;
  }
  return 0;
}

int gop_qp_row_sol(ZQmodel *model, ZQmodel *submodel) {
  double *x = nullptr, *y = nullptr;
  if (submodel->mipsol && submodel->mipsol->mip_x) x = submodel->mipsol->mip_x, y = submodel->mipsol->mip_y;
  else if (submodel->sol && submodel->sol->x) x = submodel->sol->x, y = submodel->sol->y;
  else return 0;
  calculate_gop_qp_row_variable(model, x, y);
  if (submodel->gopsol && submodel->gopsol->gop_x)
    for (int j = 0; j < submodel->nvars; ++j) submodel->gopsol->gop_x[j] = x[j];
  return 0;
}
