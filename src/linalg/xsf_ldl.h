// Simple L D L' factor object over the SuiteSparse LDL library (up-looking,
// no pivoting, fill-reducing order taken from the matrix's column
// permutation).
#pragma once

#include "linalg/xsf_spmat.h"

struct xsf_ldl {
  xsf_spmat *matrix;  // not owned
  int n;
  int nfactored;
  int *parent;
  int *lnz;
  int *work_a;
  int *p, *pinv;
  int *work_b;
  double *y;
  int *lp;
  int *li;
  double *lx;
  double *d;
};

xsf_ldl *xsf_ldl_new(xsf_spmat *matrix, int *status);
int xsf_ldl_symfact(xsf_ldl *obj);
int xsf_ldl_numfact(xsf_ldl *obj, int *status);
void xsf_ldl_perm(xsf_ldl *obj, double *x, const double *b);
void xsf_ldl_permt(xsf_ldl *obj, double *x, const double *b);
void xsf_ldl_lsolve(xsf_ldl *obj, double *x);
void xsf_ldl_dsolve(xsf_ldl *obj, double *x);
void xsf_ldl_ltsolve(xsf_ldl *obj, double *x);
double *xsf_ldl_dd_ptr(xsf_ldl *obj);
int *xsf_ldl_lk_ptr(xsf_ldl *obj);
int *xsf_ldl_li_ptr(xsf_ldl *obj);
double *xsf_ldl_lx_ptr(xsf_ldl *obj);
double *xsf_ldl_ds_ptr(xsf_ldl *obj);
void xsf_ldl_dispose(xsf_ldl **handle);
