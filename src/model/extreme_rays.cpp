// Extreme rays of an unbounded linear model: from the final basis and the
// reduced costs, the direction along which the objective improves without
// limit, over the columns and the row slacks.
#include <cmath>
#include <new>
#include <vector>

#include "model/basis_services.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// The entering variable of the ray: a column j (>= 0) or the slack of row i
// (-1-i), with its direction; false when none violates the tolerance.
bool find_entering(const ZQmodel *model, int sense, double t, int *enter, double *dir) {
  const ZQsol *s = model->sol;
  const int n = model->nvars, m = model->ncons;
  for (int j = 0; j < n; ++j) {
    double d = s->dj[j];
    int st = s->cbas[j];
    if (st == -1 && (sense > 0 ? d < -t : d > t)) {
      *enter = j;
      *dir = 1;
      return true;
    }
    if (st == -2 && (sense > 0 ? d > t : d < -t)) {
      *enter = j;
      *dir = -1;
      return true;
    }
  }
  for (int i = 0; i < m; ++i) {
    double y = s->y[i];
    if (s->rbas[i] == -1 && (sense > 0 ? y > t : y < -t)) {
      *enter = -1 - i;
      *dir = 1;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" ZQ_API int ZQgetExtremeRay(ZQmodel *model, int *enter, double *colray, double *rowray) {
  if (!model || (!enter && !colray && !rowray)) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQsol *s = model->sol;
  const int n = model->nvars, m = model->ncons;
  if (!s || s->model_status == 6 || s->basic_status == 13 || s->primal_status == 13 ||
      (n > 0 && (!s->x || !s->dj)) || !s->cbas || (m > 0 && (!s->rbas || !s->y)))
    return ZQERR_INFO_NOT_AVAILABLE;
  try {
    std::vector<double> rhs(m, 0.0), res(m, 0.0);
    if (enter) *enter = 0;
    if (colray)
      for (int j = 0; j < n; ++j) colray[j] = 0;
    if (rowray)
      for (int i = 0; i < m; ++i) rowray[i] = 0;
    double t = 0;
    if (int rc = ZQgetModelDouParameter(model, ZQ_DPARAM_SOLVER_OPTTOL, &t)) return rc;
    const int sense = model->objsense == -1 ? -1 : 1;
    int e = 0;
    double dir = 0;
    if (!find_entering(model, sense, t, &e, &dir)) return ZQERR_INTERNAL_ERROR;
    if (e >= 0) {
      int len = model->acol_len ? model->acol_len[e] : model->acol_beg[e + 1] - model->acol_beg[e];
      for (int k = model->acol_beg[e]; k < model->acol_beg[e] + len; ++k)
        rhs[model->arow[k]] += model->acoef[k];
    } else {
      int i = -1 - e;
      char ty = model->contype[i];
      rhs[i] = (ty == 'G' || ty == 'g') ? -1.0 : 1.0;
    }
    if (m > 0)
      if (int rc = ZQdoDenseFTRAN(model, rhs.data(), res.data())) return rc;
    // Basic variables by position from the solution block's statuses.
    for (int j = 0; j < n; ++j) {
      int p = s->cbas[j];
      if (p >= 0 && p < m && colray) colray[j] = -dir * res[p];
    }
    for (int i = 0; i < m; ++i) {
      int p = s->rbas[i];
      if (p >= 0 && p < m && rowray) rowray[i] = -dir * res[p];
    }
    if (e >= 0) {
      if (colray) colray[e] = dir;
    } else if (rowray) {
      rowray[-1 - e] = dir;
    }
    if (enter) *enter = e;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQI_FindXray(ZQmodel *model, int n, int m, int sense, const int *colbeg, const int *rowidx,
                 const double *val, const char *rowtype, double *ray) {
  if (!model || !colbeg || !rowidx || !val || !rowtype || !ray) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n != model->nvars || m != model->ncons) return ZQERR_INTERNAL_ERROR;
  try {
    std::vector<double> dj(n), y(m), rhs(m, 0.0), res(m, 0.0);
    std::vector<int> cbas(n), rbas(m);
    if (int rc = ZQgetReducedCosts(model, dj.data())) return rc;
    if (int rc = ZQgetDualSolution(model, y.data())) return rc;
    if (int rc = ZQgetBasis(model, cbas.data(), rbas.data())) return rc;
    double t = 0;
    if (int rc = ZQgetModelDouParameter(model, ZQ_DPARAM_SOLVER_OPTTOL, &t)) return rc;
    for (int j = 0; j < n; ++j) ray[j] = 0;
    int e = -1;
    for (int j = 0; j < n && e < 0; ++j) {
      const double d = dj[j];
      if ((cbas[j] == -1 && (sense > 0 ? d < -t : d > t)) ||
          (cbas[j] == -2 && (sense > 0 ? d > t : d < -t)))
        e = j;
    }
    int slack = -1;
    for (int i = 0; i < m && e < 0 && slack < 0; ++i)
      if (rbas[i] == -1 && (sense > 0 ? y[i] > t : y[i] < -t)) slack = i;
    if (e < 0 && slack < 0) return ZQERR_INTERNAL_ERROR;
    if (e >= 0) {
      for (int k = colbeg[e]; k < colbeg[e + 1]; ++k) rhs[rowidx[k]] += val[k];
    } else {
      rhs[slack] = (rowtype[slack] == 'G' || rowtype[slack] == 'g') ? -1.0 : 1.0;
    }
    if (m > 0)
      if (int rc = ZQdoDenseFTRAN(model, rhs.data(), res.data())) return rc;
    for (int j = 0; j < n; ++j)
      if (cbas[j] >= 0 && cbas[j] < m) ray[j] = -res[cbas[j]];
    if (e >= 0) ray[e] = 1.0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQI_convert2LE(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = model->nvars, m = model->ncons;
  for (int j = 0; j < n; ++j) {
    int len = model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + len; ++k) {
      int r = model->arow[k];
      if (model->contype[r] == 'G' || model->contype[r] == 'g') model->acoef[k] = -model->acoef[k];
    }
  }
  for (int i = 0; i < m; ++i)
    if (model->contype[i] == 'G' || model->contype[i] == 'g') {
      model->contype[i] = 'L';
      model->rhs[i] = -model->rhs[i];
    }
  return 0;
}
