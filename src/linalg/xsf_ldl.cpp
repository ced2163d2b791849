// Simple L D L' factor object over the SuiteSparse LDL library.
#include "linalg/xsf_ldl.h"

extern "C" {
#include <ldl.h>
}

#include <cstdlib>
#include <cstring>

namespace {
// Wraps the LDL library's symbolic, numeric and solve calls around one heap object that borrows
// its matrix. The order is new, symfact, numfact, then solves: symfact sizes li and lx from lp,
// and numfact fills them together with d. A full solve runs perm, lsolve, dsolve, ltsolve and
// permt. While the pattern stays the same, new matrix values need just another numfact.
template <class T>
T *alloc_n(long n) {
  return static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
}
}  // namespace

xsf_ldl *xsf_ldl_new(xsf_spmat *matrix, int *status) {
  if (status) *status = 0;
  xsf_ldl *o = static_cast<xsf_ldl *>(std::calloc(1, sizeof(xsf_ldl)));
  if (!o) {
    if (status) *status = XSF_ERR_MEMORY;
    return nullptr;
  }
  o->matrix = matrix;
  const int n = matrix->ncols;
  o->n = n;
  o->parent = alloc_n<int>(n);
  o->lnz = alloc_n<int>(n);
  o->work_a = alloc_n<int>(n);
  o->work_b = alloc_n<int>(n);
  o->y = alloc_n<double>(n);
  o->lp = alloc_n<int>(n + 1);
  o->d = alloc_n<double>(n);
  bool ok = o->parent && o->lnz && o->work_a && o->work_b && o->y && o->lp && o->d;
  if (ok && matrix->cperm) {
    o->p = alloc_n<int>(n);
    o->pinv = alloc_n<int>(n);
    ok = o->p && o->pinv;
    if (ok) std::memcpy(o->p, matrix->cperm, sizeof(int) * n);
  }
  // The object comes back even when an array could not be allocated, so status has to be checked
  // and the object still disposed.
  if (!ok && status) *status = XSF_ERR_MEMORY;
  return o;
}

int xsf_ldl_symfact(xsf_ldl *o) {
  // When p is set, ldl_symbolic also fills pinv from it, which ldl_numeric needs later.
  ldl_symbolic(o->n, o->matrix->col_ptr0, o->matrix->row_ind0, o->lp, o->parent, o->lnz, o->work_a,
               o->p, o->pinv);
  const int nz = o->lp[o->n];
  // Frees the arrays of an earlier call; on the first call both are null from calloc.
  std::free(o->li);
  std::free(o->lx);
  o->li = alloc_n<int>(nz);
  o->lx = alloc_n<double>(nz);
  return (o->li && o->lx) ? 0 : XSF_ERR_MEMORY;
}

int xsf_ldl_numfact(xsf_ldl *o, int *status) {
  const int k =
      ldl_numeric(o->n, o->matrix->col_ptr0, o->matrix->row_ind0, o->matrix->values, o->lp,
                  o->parent, o->lnz, o->li, o->lx, o->d, o->y, o->work_a, o->work_b, o->p, o->pinv);
  o->nfactored = k;
  // ldl_numeric returns n on success, or the column where D became exactly zero: k = 3 with n = 5
  // reports a zero pivot in column 3.
  if (status) *status = k < o->n ? XSF_ERR_ZERO_PIVOT : 0;
  return k;
}

void xsf_ldl_perm(xsf_ldl *o, double *x, const double *b) {
  if (o->p)
    ldl_perm(o->n, x, const_cast<double *>(b), o->p);
  else
    std::memcpy(x, b, sizeof(double) * o->n);
}

void xsf_ldl_permt(xsf_ldl *o, double *x, const double *b) {
  if (o->p)
    ldl_permt(o->n, x, const_cast<double *>(b), o->p);
  else
    std::memcpy(x, b, sizeof(double) * o->n);
}

void xsf_ldl_lsolve(xsf_ldl *o, double *x) { ldl_lsolve(o->n, x, o->lp, o->li, o->lx); }
void xsf_ldl_dsolve(xsf_ldl *o, double *x) { ldl_dsolve(o->n, x, o->d); }
void xsf_ldl_ltsolve(xsf_ldl *o, double *x) { ldl_ltsolve(o->n, x, o->lp, o->li, o->lx); }
double *xsf_ldl_dd_ptr(xsf_ldl *o) { return o->d; }
int *xsf_ldl_lk_ptr(xsf_ldl *o) { return o->lp; }
int *xsf_ldl_li_ptr(xsf_ldl *o) { return o->li; }
double *xsf_ldl_lx_ptr(xsf_ldl *o) { return o->lx; }
double *xsf_ldl_ds_ptr(xsf_ldl *) { return nullptr; }

void xsf_ldl_dispose(xsf_ldl **handle) {
  if (!handle || !*handle) return;
  xsf_ldl *o = *handle;
  std::free(o->parent);
  std::free(o->lnz);
  std::free(o->work_a);
  std::free(o->p);
  std::free(o->pinv);
  std::free(o->work_b);
  std::free(o->y);
  std::free(o->lp);
  std::free(o->li);
  std::free(o->lx);
  std::free(o->d);
  std::free(o);
  *handle = nullptr;
}
