// Factor record shared by the block LDL' factorisation (skip-and-raise
// pivots, inertia class) and the supernodal Cholesky path with dense-column
// correction.
#pragma once

#include "linalg/xsf_spmat.h"

struct xsf_pivot_rule;

struct xsf_np {
  int nsuper;
  int *xsuper1;
  int *xsuper0;
  int *snode;
  int *xlindx;
  int *lindx;
  int *xlnz;
  double *lnz;
  int nsub;
  int *split;
  int tmpsiz;
  double *tmp;
  double *work;
};

struct xsf_factor {
  xsf_spmat *matrix;
  xsf_spmat *dense_matrix;  // not owned
  xsf_np *np;
  int n;
  int nnzl;
  int *perm1, *invp1;
  int *perm0, *invp0;
  int ndense;
  int *kind;
  double **dense_vec;
  double **schur;
  double *d_sparse;
  double *d_dense;
  int skip_cnt;
  int *skip_idx;
  double *skip_piv;
  int add_cnt;
  int *add_idx;
  double *add_amt;
  double rel_tol;
  double growth;
  double abs_floor;
  int unroll;
  int cache_kb;
  // Supernodal Cholesky path: amalgamated supernodes (on by default), the
  // tiny-pivot test (absolute by default, see xsf_pivot_rule) and the number
  // of pivots the last numeric factorisation replaced.
  int amalgamate;
  int pivot_relative;
  double pivot_tol;
  int pivot_replaced;
};

xsf_factor *xsf_ldlnp_new(xsf_spmat *A, int ndense, int ntotal, int mode, int *err);
xsf_factor *xsf_ldlblk_new(xsf_spmat *A, int n, int *err);
xsf_np *xsf_ldlnp_alloc_np(int n);
void xsf_ldlnp_dispose_np(xsf_np *np);
void xsf_ldlnp_dispose(xsf_factor **rec);
void xsf_ldlblk_dispose(xsf_factor **rec);

// Block LDL' path.
int xsf_ldlblk_ordmmd(int n, const int *colstart, const int *rowidx, int *perm1, int *invp1);
int xsf_ldlblk_symfact(xsf_factor *rec, int ignored);
int xsf_ldlblk_numfact(xsf_factor *rec, const double *v, int *type);
int xsf_ldlblk_fsolve(xsf_factor *rec, const double *b, double *y);
int xsf_ldlblk_dsolve(xsf_factor *rec, const double *y, double *z);
int xsf_ldlblk_bsolve(xsf_factor *rec, const double *y, double *x);
int xsf_ldlblk_solve(xsf_factor *rec, const double *b, double *x);
void xsf_ldlblk_fsolve_wrap(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int nsuper, double *t);
void xsf_ldlblk_bsolve_wrap(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int nsuper, double *t);
// Restricted solves over the columns listed in cols (new order); each listed
// column is processed with the rest of its supernode (forward: up to its last
// column; backward: down to its first), so the list holds those runs.
void xsf_ldlblk_fsolve_self(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int n, const int *snode, const int *cols,
                            int ncols);
void xsf_ldlblk_bsolve_self(double *x, const int *xlnz, const int *lindx, const double *lnz,
                            const int *xsuper0, int n, const int *snode, const int *cols,
                            int ncols);
// nrhs right-hand sides. mode < 0: dense blocks of n doubles in b, results in
// out (may be b). mode >= 0: sparse columns (bstart, bidx, b; forward rows in
// the matrix's order, backward rows in the new order) with the output pattern
// per right-hand side given by ostart and new-order oidx; out receives the
// values at the pattern.
int xsf_ldlblk_fsolve_mat(xsf_factor *rec, int mode, int nrhs, const double *b, const int *bstart,
                          const int *bidx, const int *ostart, const int *oidx, double *out);
int xsf_ldlblk_bsolve_mat(xsf_factor *rec, int mode, int nrhs, const double *b, const int *bstart,
                          const int *bidx, const int *ostart, const int *oidx, double *out);
double *xsf_ldlblk_ds_ptr(xsf_factor *rec);
double *xsf_ldlblk_dd_ptr(xsf_factor *rec);
int *xsf_ldlblk_lk_ptr(xsf_factor *rec);
int *xsf_ldlblk_li_ptr(xsf_factor *rec);
double *xsf_ldlblk_lx_ptr(xsf_factor *rec);
int xsf_ldlblk_skip_cnt(xsf_factor *rec);
int xsf_ldlblk_add_cnt(xsf_factor *rec);
double *xsf_ldlblk_skip_ptr(xsf_factor *rec);
int *xsf_ldlblk_iskip_ptr(xsf_factor *rec);
double *xsf_ldlblk_add_ptr(xsf_factor *rec);
int *xsf_ldlblk_iadd_ptr(xsf_factor *rec);

// Supernodal Cholesky path.
int xsf_ldlnp_symfact(xsf_factor *rec, int cache_kb);
int xsf_ldlnp_numfact(xsf_factor *rec);
int xsf_ldlnp_load_data(xsf_factor *rec);
int xsf_ldlnp_fsolve(xsf_factor *rec, const double *b, double *y);
int xsf_ldlnp_bsolve(xsf_factor *rec, const double *y, double *x);
int xsf_ldlnp_solve(xsf_factor *rec, const double *b, double *x);
int xsf_ldlnp_xsolve(xsf_factor *rec, const double *b, double *x);
int xsf_ldlnp_wl_dense(xsf_factor *rec, const double *s, int count);
void xsf_ldlnp_proj_scale(xsf_factor *rec, const double *v, int flag);
void xsf_proj_scale(const double *v, double *out, const int *kind, int count, int flag);
xsf_spmat *xsf_ldlnp_make_adat(xsf_spmat *A, const double *d, int *err);
double *xsf_ldlnp_ds_ptr(xsf_factor *rec);
double *xsf_ldlnp_dd_ptr(xsf_factor *rec);
int *xsf_ldlnp_lk_ptr();
int *xsf_ldlnp_li_ptr();
double *xsf_ldlnp_lx_ptr();

// Runs the block factorisation with the kernel pair of the unrolling level
// (1, 2, 4 or 8); any other level sets iflag to -99 and factors nothing.
void blklvl_(const int *neqns, const int *nsuper, const int *super_start, const int *col_super,
             const int *block_split, const int *sub_start, const int *sub_index,
             const int *value_start, double *factor_values, const int *iwsiz, int *iwork,
             const int *temp_size, double *temp_values, int *iflag, const int *level,
             xsf_pivot_rule *rule = nullptr);
