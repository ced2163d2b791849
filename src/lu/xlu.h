// The xlu engine: a second sparse LU for simplex bases (right-looking
// factorisation with a column heap, sparse and dense solves, an eta file of
// column updates). The LU interface never creates one; only its rank and
// status queries are routed here.
#pragma once

#include <cstdint>

#include "lu/svec.h"

struct glp_lu;

struct xlu_factors {
  int n = 0;
  int lnnz = 0, unnz = 0;
  long time = 0;
  int *lbeg = nullptr, *lind = nullptr;  // L by columns (steps)
  double *lval = nullptr;
  int *ubeg = nullptr, *uind = nullptr;  // U by rows (steps)
  double *uval = nullptr;
  double *diag = nullptr;
  int *ltbeg = nullptr, *ltind = nullptr;  // L by rows
  double *ltval = nullptr;
  int *utbeg = nullptr, *utind = nullptr;  // U by columns
  double *utval = nullptr;
  int *step_col = nullptr, *col_step = nullptr, *step_row = nullptr, *row_step = nullptr;
  int lcap = 0, ucap = 0;
};

struct xlu {
  int n = 0;
  int rank = 0;
  int *eta_piv = nullptr;
  double *eta_val = nullptr;
  int *eta_ind = nullptr;
  int *eta_beg = nullptr;
  int eta_cnt = 0, eta_nnz = 0, eta_cap = 0, eta_pcap = 0;
  double eps_nonz, eps_diag, eps_pivrel, eps_pivabs, ini_rcond, spvtol_update, spvtol_ftran,
      spvtol_btran;
  int num_candits, update_type, print_level, max_updates, use_pivcol, mem_exp, mode, prof_level;
  int use_counts = 1;
  int nok = 0, nstable = 0, nfactor = 0;
  int lu_stat = 5;
  glp_lu *owner = nullptr;
  xlu_factors *fac = nullptr;
  double *work = nullptr;
  uint64_t *stamp[4] = {nullptr, nullptr, nullptr, nullptr};
  uint64_t stampv[4] = {0, 0, 0, 0};
  svec *v1 = nullptr, *v2 = nullptr, *v3 = nullptr;
  void *mumps = nullptr;
};

// Entries the LU interface routes here.
int xlu_get_rank(xlu *x);
int xlu_get_lu_stat(xlu *x);

// The rest of the engine.
xlu *xlu_create(glp_lu *glp, int *code);
int xlu_fact(xlu *x);
int xlu_do_ftran(xlu *x, svec *in, svec *out, int keep);
int xlu_do_btran(xlu *x, svec *in, svec *out);
int xlu_update(xlu *x);
int xlu_get_dpar(xlu *x, int id, double *v);
int xlu_get_ipar(xlu *x, int id, int *v);
int xlu_get_dinfo(xlu *x, int id, double *v);
double xlu_get_rcond(xlu *x);
int xlu_get_singular_cnt(xlu *x, int *out);
int xlu_get_npcand(xlu *x);
int xlu_lusp_len(xlu *x);
void xlu_eta_roll(xlu *x);
void xlu_reset_lusp(xlu *x);
int xlu_eta_size(xlu *x);
int xlu_num_pnonz(xlu *x);
int xlu_num_lnonz(xlu *x);
int xlu_num_unonz(xlu *x);
int xlu_num_spsize(xlu *x);
int xlu_get_wfact(xlu *x, int limit, int half);
int xlu_get_iinfo(xlu *x, int id, int *out);
int xlu_get_info(xlu *x, int id, int *out);
int xlu_set_ipar(xlu *x, int id, int value);
int xlu_set_dpar(xlu *x, int id, double value);
void xlu_disp_params(xlu *x);
int xupdate(xlu *x, int pos);
int xlufac(xlu *x, int n, const lu_spcol *cols, const int *basis, int print);
int xlu_sftran(xlu *x, int n, double *val, int *ind, int *cnt, int keep);
int xlu_sbtran(xlu *x, int n, double *val, int *ind, int *cnt);
int xlu_dftran(xlu *x, int n, double *xv);
int xlu_etran(xlu *x, int n, double *val, int *ind, int *cnt);
int xlu_etrant(xlu *x, int n, double *w);
xlu_factors *xlu_fac_create(int *n);
void xlu_fac_free(xlu *x);
int xlu_delete(xlu **px);
// A record with the engine's default parameters and work arrays for
// dimension n (the interface never builds one; tests and tools may).
xlu *xlu_new(int n, glp_lu *owner);

// Supporting routines.
void hfall(int size, const int *key, int *inv, int *heap, int pos);
void hrise(const int *key, int *inv, int *heap, int pos);
int xlu_tree_add(int k);
int xlu_tree_del(int k);
int xlu_tree_first();
int xlu_tree_last();
int xlu_tree_next();
int xlu_tree_prev();
void xlu_tree_kill();
void xlu_tree_print();
void hcheck(int tag, int size, const int *key, const int *inv, const int *heap);
void bmx(int n, const double *val, const int *beg, const int *ind, const int *cols, const double *x,
         double *y);
void btmx(int n, const double *val, const int *beg, const int *ind, const int *cols,
          const double *x, double *y);
void smx(int m, int n, const double *val, const int *beg, const int *ind, const double *x,
         double *y);
double dotprod(const double *x, const double *y, int n);
double maxv(const double *x, int n);
void atnum(int m, int n, const int *beg, const int *ind, const double *val, int *tbeg, int *tind,
           double *tval);
// The C library's rand() as a double, unscaled (private name).
double xlu_rand48();
