// The native LU engine clu: sparse LU by singleton passes and a Markowitz
// search, kept in one element store, with a product-form update file.
#pragma once

#include "lu/svec.h"

// A factor record: cnt entries at positions beg.. of the element store; the
// diagonal comes first.
struct clu_rec {
  int cnt;
  int beg;
};

struct clu_eta {
  int p;    // pivot row
  int len;  // entries, the first being (p, 1/pivot)
  int beg;  // position in the element store
};

struct clu_store {
  int *ind = nullptr;
  double *val = nullptr;
  int cap = 0;
  int head = 0;
  int tail = -1;
};

struct clu {
  int m = 0, n = 0;
  int nupd = 0;
  int updnz = 0;
  int etacap = 0;
  int lnnz = 0, unnz = 0;
  int pnonz = 0;
  double droptol = 2.220446049250313e-16;
  int ratrange = 4;
  int spthr = 0;
  int nobasis = 0;
  int npcand = 10;
  int nfact = 0;
  int nattempt = 0;
  int lu_stat = 5;
  double c2400 = 1e-10, c2402 = 1e-12, c2403 = 0.01;
  clu_store lusp;
  clu_rec *lcol = nullptr, *urow = nullptr, *lrow = nullptr, *ucol = nullptr;
  int *prow = nullptr, *pcol = nullptr;
  int *rstep = nullptr;  // step of each pivot row
  int *cstep = nullptr;  // step of each column position
  clu_eta *eta = nullptr;
  // work arrays, zero between solves
  double *dwork = nullptr, *dwork2 = nullptr;
  int *mark = nullptr, *mark2 = nullptr;
  int *list = nullptr, *list2 = nullptr, *list3 = nullptr;
  // factorisation scratch (taken once at creation)
  void *scratch = nullptr;
};

clu *clu_create(const lu_spcol *col, int m, int n, int nnz, double palloc, int refactfrq,
                int *code);
void clu_delete(clu **pc);
int clu_fact(clu *c, const lu_spcol *col, const int *rbas);
int clu_tpos(clu *c);
void clu_do_ftran(clu *c, svec *rhs, svec *result);
void clu_do_btran(clu *c, svec *rhs, svec *result);
int clu_update(clu *c, int dir, const svec *alpha, int p, int nz, double pivot);
void clu_eta_roll(clu *c, int k);
void clu_reset_lusp(clu *c);
int clu_get_wfact(clu *c, int refactfrq, int refactmin);
int clu_eta_size(clu *c);
int clu_num_lnonz(clu *c);
int clu_num_unonz(clu *c);
int clu_num_pnonz(clu *c);
int clu_num_spsize(clu *c);
int clu_lusp_len(clu *c);
int clu_get_npcand(clu *c);
int clu_get_rank(clu *c);
int clu_get_lu_stat(clu *c);
double clu_get_rcond(clu *c);
int clu_get_iinfo(clu *c, int id, int *v);
int clu_get_dinfo(clu *c, int id, double *v);
int clu_set_ipar(clu *c, int id, int v);
int clu_get_ipar(clu *c, int id, int *v);
int clu_set_dpar(clu *c, int id, double v);
int clu_get_dpar(clu *c, int id, double *v);
int clu_print_fact(clu *c, const char *path, const lu_spcol *col, const int *rbas);
void listchg(svec *a, svec *b);

// The factorisation: 0 factorised, 1 singular or failed, 4 store too small.
int lufac(int m, int n, const lu_spcol *col, const int *rbas, clu_rec *urow, clu_rec *lcol,
          double droptol, int *prow, int *pcol, clu_store *lusp, void *scratch, int t);
