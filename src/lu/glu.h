// The glu adapter: meant to wrap an LU factor object of another library. Its
// creation always fails, so no glu record exists in a running system.
#pragma once

#include "lu/svec.h"

struct glp_lu;

// The wrapped factor object (positions 1..n as the wrapped library counts).
struct glu_factor {
  int n = 0;
  int valid = -1;  // -1 not set, 1 valid
  int rank = 0;
  double *piv = nullptr;  // diagonal of U, 1..n
  int *rperm = nullptr, *cperm = nullptr;
  double big = 0, small = 0;
  double piv_tol = 0.5;
  int piv_lim = 4;
  double eps_tol = 2.22044604925032e-16;
  int nnz_l = 0, nnz_u = 0, nnz_upd = 0, nfs = 0;
  int upd_lim = 500, upd_cnt = 0;
};

struct glu {
  glu_factor *luf = nullptr;
  svec in, out;
  int nfact = 0;
  int nattempt = 0;
};

glu *glu_create(glp_lu *glp, int *code);
void glu_delete(glu **pg);
int glu_fact(glu *g, glp_lu *glp);
void glu_ftran(glu *g, svec *in, svec *out, int keep);
void glu_btran(glu *g, svec *in, svec *out);
int glu_update(glu *g, int row);
int glu_get_dinfo(glu *g, int id, double *v);
int glu_get_npcand(glu *g);
int glu_eta_size(glu *g);
int glu_lusp_len(glu *g);
int glu_num_lnonz(glu *g);
int glu_num_unonz(glu *g);
int glu_num_pnonz(glu *g);
int glu_num_spsize(glu *g);
int glu_get_wfact(glu *g);
void glu_eta_roll(glu *g);
void glu_reset_lusp(glu *g);
int glu_set_ipar(glu *g, int id, int v);
int glu_get_ipar(glu *g, int id, int *v);
int glu_set_dpar(glu *g, int id, double x);
int glu_get_dpar(glu *g, int id, double *x);
int glu_get_iinfo(glu *g, int id, int *v);
int glu_get_rank(glu *g);
int glu_get_lu_stat(glu *g);
int glu_get_singular_cnt(glu *g, int *count);
int glu_get_singular_idx(glu *g, int *row, int *col, int k);
double glu_get_rcond(glu *g);
double glu_get_condest1(glu *g);
double glu_get_condest2(glu *g);
double glu_get_condest4(glu *g);
int glu_loadcol(glp_lu *glp, int j, int *ind, double *val);
