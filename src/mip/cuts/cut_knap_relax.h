// Rewriting a mixed row into a row the row slicing can work on: a knapsack
// relaxation over binaries, general integers and extra variables, or a
// bound-substituted row where continuous terms are replaced by their
// variable bounds, a two-column row that bounds them, or their simple bound.
//
// All three rewrite the caller's row in place (term count, indices,
// coefficients, right-hand side) and file nothing. The row is read as
// less-or-equal unless sense is -1 (then greater-or-equal). An index at or
// beyond the column count is an extra variable (a row slack) and is carried
// unchanged. `pos` is a per-column int array of the caller, zero on entry
// and zero again on return: it records where a column's merged entry sits.
#pragma once

#include "mip/cuts/cuts.h"

// Results of the rewrites.
enum : int {
  KREL_DONE = 0,          // the row was rewritten (its term count may be 0)
  KREL_UNUSABLE = 2,      // unsuitable (row left as it was; 3 when read as >=), nothing
                          // usable, or abandoned (term count and rhs zeroed)
  KREL_NOTHING_NEW = -1,  // nothing new to try
};

// Knapsack relaxation: variable upper bounds of continuous columns become
// their binary, other continuous terms move to the bound that keeps the
// relaxation valid, general integers at their bound leave the row. The
// result is scaled up when its smallest coefficient lies in [0.001, 1).
int gen_knapsack_cov(const bnbdata *bnb, int *nnz, int sense, int *idx, double *a, double *rhs,
                     const cutgenar *cg, const double *x, int *pos);

// Bound substitution, first form: mode 0 (first pass) or 1 (second pass,
// retry non-zero on a repeated second pass). A first pass given
// retry_new tells there whether the repeated second pass of the same row
// (mode 1, retry 1) could give anything: 0 when it would return
// KREL_UNUSABLE (the same suitability scan, or an abandoned link) or
// KREL_NOTHING_NEW (no term of the row relaxed away from its bound there).
int gen_int_cov_bou(const bnbdata *bnb, const cutgenar *cg, int *nnz, int sense, int row,
                    int *idx, const double *x0, double *a, double *rhs, const double *x,
                    double *work, int *pos, int mode, int retry, int *retry_new = nullptr);

// Bound substitution, second form: modes 0, 1 and 2 (the fixed-charge pass,
// which drops lower-side terms whose switching binary is charged in the
// objective and appears nowhere else).
int gen_int_cov_bou_new(const bnbdata *bnb, const cutgenar *cg, int *nnz, int sense, int row,
                        int *idx, const double *x0, double *a, double *rhs, const double *x,
                        double *work, int *pos, int mode);
