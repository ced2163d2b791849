// Row activity bounds of the lpdata working record: for every row and the
// objective, the finite part of the least and greatest activity over the
// current column bounds with counts of the finite contributions. Set-ups
// compute them from scratch; four update routines keep them current after
// each single bound change; side computations give a row's activity with one
// column left out without touching the record.
//
// Bounds arrays hold n doubles; intmap/ilb/iub, when given, make integer
// columns use their integer bounds; a mask leaves out columns with mask < 0.
#pragma once

#include "mip/data/lpdata.h"

struct ZQmodel;

// Activity of one row or the objective, as the side computations return it.
struct lpdata_activity {
  int nnz;        // terms
  int nmax;       // finite contributions to the maximum
  int nmin;       // finite contributions to the minimum
  double maxres;  // rhs minus the finite part of the maximum
  double minres;  // rhs minus the finite part of the minimum
};

// Set-ups (write the record).
int lpdata_setup_rowbounds(lpdata *lp, ZQmodel *model, double *work, int first_row,
                           const int *intmap, const int *ilb, const int *iub);
// As above over the caller's bounds (null lb or ub: the model's) and the
// model's right-hand sides, read into rhs_work.
int lpdata_setup_rowbounds2(lpdata *lp, ZQmodel *model, double *rhs_work, int first_row,
                            const double *lb, const double *ub, const int *intmap, const int *ilb,
                            const int *iub);
void lpdata_setup_rowbounds_irow(lpdata *lp, const double *rhs, const double *lb, const double *ub,
                                 const int *intmap, const int *ilb, const int *iub, int row,
                                 const int *mask);
void lpdata_setup_rowbounds_irow_prob(ZQmodel *model, lpdata *lp, const double *lb,
                                      const double *ub, const double *rhs, const int *intmap,
                                      const int *ilb, const int *iub, int row);
void lpdata_setup_rowbounds_obj(lpdata *lp, const double *lb, const double *ub, const int *intmap,
                                const int *ilb, const int *iub, const int *mask);

// Incremental updates after one change of column j's bound.
void lpdata_update_row_lp_lbound(lpdata *lp, int j, double old_lb, double new_lb);
void lpdata_update_row_lp_ubound(lpdata *lp, int j, double old_ub, double new_ub);
void lpdata_update_row_lbound(lpdata *lp, int j, int old_lb, int new_lb);
void lpdata_update_row_ubound(lpdata *lp, int j, int old_ub, int new_ub);

// Side computations (read the record only). coef receives skip's
// coefficient in the row (unchanged when it has none).
void lpdata_setup_rowbounds_irow2(const lpdata *lp, const double *rhs, const double *lb,
                                  const double *ub, const int *intmap, const int *ilb,
                                  const int *iub, int row, const int *mask, int skip,
                                  lpdata_activity *out, double *coef);
void lpdata_setup_rowbounds_obj2(const lpdata *lp, const double *lb, const double *ub,
                                 const int *intmap, const int *ilb, const int *iub,
                                 const int *mask, int skip, lpdata_activity *out);
void lpdata_setup_rowbounds_obj3(const lpdata *lp, const double *lb, const double *ub,
                                 const double *cost, const int *intmap, const int *ilb,
                                 const int *iub, const int *mask, int skip, lpdata_activity *out);
void lpdata_cal_rowbounds_row(int rowtype, int nnz, const int *cols, const double *vals,
                              double rhs, const double *lb, const double *ub, const int *intmap,
                              const int *ilb, const int *iub, lpdata_activity *out);

// Invariant check for debug builds: the finite-contribution counts the
// record keeps for row i agree with a recount over the given bounds (rows
// marked unsafe are not kept current and always agree).
bool lpdata_row_counts_agree(const lpdata *lp, const double *rhs, const double *lb,
                             const double *ub, const int *intmap, const int *ilb, const int *iub,
                             int row);

// 0, or -(i + 1) for the first infeasible row i; redundant[i] = 1 marks
// redundant rows when given.
int lpdata_test_infeas_rows(lpdata *lp, int *redundant, double t);

