// Eigenvalue estimates of the resident simplex basis B (in general not
// symmetric, so the Arnoldi driver is used) and the product B x.
#include "model/model.h"
#include "linalg/qterms.h"
#include "simplex/glp.h"
#include "tarvo.h"

int zqi_calc_Bx(const glp *w, const double *x, double *y) {
  if (!w) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int i = 0; i < w->m; ++i) y[i] = 0.0;
  for (int i = 0; i < w->m; ++i) {
    const double xi = x[i];
    if (xi == 0.0) continue;
    const lu_spcol &c = w->col[w->rbas[i]];
    for (int k = 0; k < c.len; ++k) y[c.ind[k]] += c.val[k] * xi;
  }
  return 0;
}

namespace {
void basis_product(void *data, const double *x, double *y) {
  zqi_calc_Bx(static_cast<const glp *>(data), x, y);
}
}  // namespace

extern "C" ZQ_API int ZQgetBasisEigs(ZQmodel *model, char *which, double *evals, double *evecs,
                                     int nev, int ncv, double tol, int maxit) {
  if (!model || !evals || !which) return ZQERR_ILLEGAL_NULL_POINTER;
  const glp *w = model->glp_;
  if (!w || w->m < 1 || !w->col || !w->rbas) return ZQERR_INFO_NOT_AVAILABLE;
  const char sel[3] = {which[0], which[0] ? which[1] : '\0', '\0'};
  int nconv = 0, level = 0;
  ZQI_get_base_printlevel(model, &level);
  // Real parts of the eigenvalues (and of the Ritz vectors) are reported.
  const int rc = linalg_gen_eigs(w->m, basis_product, const_cast<glp *>(w), sel, evals, nullptr,
                                 evecs, nev, ncv, tol, maxit, level > 1 ? 2 : 1, &nconv);
  if (rc) {
    ZQlogmod(model, level, "\nError %d: eigenvalues of the basis", rc);
  }
  return rc;
}
