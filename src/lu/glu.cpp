// glu adapter: fixed answers, or answers read from the wrapped factor object.
#include "lu/glu.h"

#include <cmath>

#include "lu/lu.h"
#include "lu/lu_common.h"

// Answers calls on a wrapped factor object: creating, factorising, solving and updating give fixed
// results, while the parameter and information calls work on fields of g->luf. glu_create returns
// null with code 2029, so the functions that use the record first test for a null record or factor
// and then give an error code or a neutral value. The factor's arrays are counted from 1.
glu *glu_create(glp_lu *, int *code) {
  if (code) *code = 2029;
  return nullptr;
}
void glu_delete(glu **) {}
int glu_fact(glu *, glp_lu *) { return 0; }
void glu_ftran(glu *, svec *, svec *, int) {}
void glu_btran(glu *, svec *, svec *) {}
int glu_update(glu *, int) { return -1; }
int glu_get_dinfo(glu *, int, double *) { return -1; }
int glu_get_npcand(glu *) { return 10; }
int glu_eta_size(glu *) { return 0; }
int glu_lusp_len(glu *) { return 0; }
int glu_num_lnonz(glu *) { return 0; }
int glu_num_unonz(glu *) { return 0; }
int glu_num_pnonz(glu *) { return 0; }
int glu_num_spsize(glu *) { return 0; }
int glu_get_wfact(glu *) { return 0; }
void glu_eta_roll(glu *) {}
void glu_reset_lusp(glu *) {}

// A negative value restores the default, 4 or 500. Zero is refused with 2024 for 1000 but stored
// for 1001.
int glu_set_ipar(glu *g, int id, int v) {
  if (!g || !g->luf) return 2010;
  switch (id) {
    case 1000:
      if (v == 0) return 2024;
      g->luf->piv_lim = v < 0 ? 4 : v;
      return 0;
    case 1001:
      g->luf->upd_lim = v < 0 ? 500 : v;
      return 0;
    default:
      return 2011;
  }
}

int glu_get_ipar(glu *g, int id, int *v) {
  if (!g || !g->luf) return 2010;
  switch (id) {
    case 1000:
      *v = g->luf->piv_lim;
      return 0;
    case 1001:
      *v = g->luf->upd_lim;
      return 0;
    default:
      return 2011;
  }
}

int glu_set_dpar(glu *g, int id, double x) {
  if (!g || !g->luf) return 2010;
  switch (id) {
    case 1101:
      g->luf->eps_tol = x < 0 ? 2.22044604925032e-16 : x;
      return 0;
    // Accepted without storing x; glu_get_dpar answers both with constants.
    case 1100:
    case 1102:
      return 0;
    case 1103:
      g->luf->piv_tol = x < 0 ? 0.5 : x;
      return 0;
    default:
      return 2011;
  }
}

int glu_get_dpar(glu *g, int id, double *x) {
  if (!g || !g->luf) return 2010;
  switch (id) {
    case 1100:
      *x = 2.22044604925032e-16;
      return 0;
    case 1101:
      *x = g->luf->eps_tol;
      return 0;
    case 1102:
      *x = 1e-8;
      return 0;
    case 1103:
      *x = g->luf->piv_tol;
      return 0;
    default:
      return 2011;
  }
}

int glu_get_iinfo(glu *g, int id, int *v) {
  if (!g || !g->luf || !v) return 2009;
  const glu_factor *f = g->luf;
  const lu_info_item items[] = {{3004, g->nfact},   {3005, g->nfact}, {3006, g->nattempt},
                                {3008, f->nnz_l},   {3009, f->nnz_u}, {3010, f->nnz_upd},
                                {3011, 0},          {3012, f->nfs},   {3013, f->upd_cnt},
                                {3014, 0}};
  return lu_info_lookup(items, id, v, 2009);
}

int glu_get_rank(glu *g) { return g && g->luf ? g->luf->rank : 0; }

// 5 stands for no factor or one not set, 0 for a valid one, and 1 for other values.
int glu_get_lu_stat(glu *g) {
  if (!g || !g->luf || g->luf->valid == -1) return 5;
  return g->luf->valid == 1 ? 0 : 1;
}

int glu_get_singular_cnt(glu *g, int *count) {
  if (count) *count = g && g->luf ? g->luf->n - g->luf->rank : 0;
  return 0;
}

// k counts from 0 past the rank: with n = 10 and rank = 8, k = 0 and 1 give positions 9 and 10,
// while k = 2 leaves row and col untouched. The answer is 0 either way.
int glu_get_singular_idx(glu *g, int *row, int *col, int k) {
  if (!g || !g->luf) return 0;
  int p = g->luf->rank + k + 1;
  if (p < 1 || p > g->luf->n) return 0;
  if (row) *row = g->luf->rperm[p];
  if (col) *col = g->luf->cperm[p];
  return 0;
}

double glu_get_rcond(glu *g) {
  if (!g || !g->luf) return 0;
  glu_factor *f = g->luf;
  if (f->rank < f->n) return 0;
  if (f->big < f->small) return 1;
  return f->small / f->big;
}

namespace {
double pivot_ratio(const glu_factor *f) {
  if (f->n <= 0) return -1;
  double mx = 0, mn = 1e300;
  for (int i = 1; i <= f->n; ++i) {
    double a = std::fabs(f->piv[i]);
    if (a > mx) mx = a;
    if (a < mn) mn = a;
  }
  return mx / mn;
}
}  // namespace

// A factor short of full rank gives 0 here, while glu_get_condest2 takes the ratio without that
// test.
double glu_get_condest1(glu *g) {
  if (!g || !g->luf) return 0;
  if (g->luf->rank < g->luf->n) return 0;
  return pivot_ratio(g->luf);
}

double glu_get_condest2(glu *g) { return g && g->luf ? pivot_ratio(g->luf) : 0; }

double glu_get_condest4(glu *g) {
  if (!g || !g->luf || g->luf->n <= 0) return 0;
  double s = 0;
  // Summed for a mean of base-2 logs: pivots 2 and 8 give (1 + 3) / 2 = 2.
  for (int i = 1; i <= g->luf->n; ++i) s += std::log2(std::fabs(g->luf->piv[i]));
  return s / g->luf->n;
}

// j counts from 1, and so do the filled arrays, so ind and val need len + 1 slots; slot 0 is not
// written.
int glu_loadcol(glp_lu *glp, int j, int *ind, double *val) {
  const lu_spcol &c = glp->col[glp->rbas[j - 1]];
  for (int k = 0; k < c.len; ++k) {
    ind[k + 1] = c.ind[k] + 1;
    val[k + 1] = c.val[k];
  }
  return c.len;
}
