// Cut families of the dispatcher that work on structures of their own at
// the relaxation point rather than on one row: soft-knapsack rows,
// perspective triples and the LP-rounding re-solves. Each files its cuts
// through the funnel and returns what it filed.
#pragma once

#include "mip/cuts/cuts.h"

struct bnbdata;

// Soft-knapsack cuts ("SOFTKNAP") of the rows the classification marked as
// soft knapsacks (a row of integer columns with one soft column absorbing
// the excess). tol: required violation. coef/ind: room for one entry per
// column plus one. work: at least n doubles. Kinds A and B at the point;
// kind C, the structural cuts, in the first call of a search only. The
// number of cuts filed.
int find_soft_knapsack_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double tol,
                            double *coef, int *ind, const double *x, double *work, int work_len);

// Perspective cuts ("PERSPECTIVE") of the model's perspective triples
// (x, t, z): the tangent w x - v t - (w^2 / 2v) z <= 0 of t >= x^2 / 2z at
// the point, for every triple whose indicator is fractional. 1 when a cut
// was filed, else 0.
int find_perspective_cuts(cut_ctx *ctx, int *counter, int limit, const double *x);

// LP-rounding cuts ("LPROUND") at the root: re-solves with a +-1 objective
// over fractional integer columns and cuts at the rounded-up minimum;
// integral points met are offered to the incumbent update (*inc_status).
// dwork: 5n doubles, iwork: 3n ints. The model's objective and constant are
// restored on return. The number of cuts filed.
int find_lp_rounding_cuts(cut_ctx *ctx, int *counter, int limit, double *cut_val, int *cut_ind,
                          double *dwork, int dwork_len, int *iwork, int iwork_len,
                          int *inc_status);
