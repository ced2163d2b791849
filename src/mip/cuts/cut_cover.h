// Knapsack cover separation: one row relaxed to a 0-1 knapsack over its
// binary items, a minimum-weight cover found at the relaxation point, and
// from it a lifted extended cover inequality or a weight inequality
// offered to the best-candidate record under the tag "COV".
//
// The row arrives in the extended column space (structural columns, then
// model-row slacks n + i, then pooled-cut slacks n + m + k) with its sense
// (negative: >=; otherwise read as <=). Items are integer columns of unit
// range; every other term is moved to the bound that keeps the relaxation
// valid, and a row that has no such bound is given up. The cut is over
// structural columns only. Nothing is allocated: the lists come from the
// caller's work arrays, and a row whose lists do not fit yields nothing.
#pragma once

#include "mip/cuts/cuts.h"

// Separates one row; candidates go to `best` (when given and keep is 0).
// Returns 0, or the non-zero status of the small knapsack solve.
int gen_knapsack_cover_sep(cut_ctx *ctx, cutgenar *cg, const double *x, int nterms, int sense,
                           const int *ind, double rhs, double e, double viol, const double *coef,
                           double *cut_coef, int *iwork, double *dwork1, double *dwork2,
                           double *dwork3, int iwork_len, int dwork1_len, int dwork2_len,
                           int dwork3_len, best_cut *best, int keep, int src_row);

// Plain cover inequality over an item list (~j: complemented item): +-1
// coefficients and right-hand side size - 1 less the complemented items,
// plus the lower-bound shifts. Writes `size` coefficients; returns the rhs.
double make_cut2(int size, const int *items, const double *col_lb, double *coef_out,
                 int *ind_out);

// Largest slack of model row i at the bounds, the row read with the terms
// and right-hand side the search holds (0 for an equality or equality-like
// row, 1e30 when a needed bound is missing).
double bnb_cal_slack_bound(const bnbdata *bnb, int i, const double *col_lb, const double *col_ub);

// (1,k)-configuration inequality over items (~j complemented) with classes:
// cls[i] = 1 configuration member (coefficient 1), 2 the item t or a
// companion (g - 1), 3 a tail item at 1 (J (g - 1), also added to the
// right-hand side), 0 left out. Writes the terms into ind_out/coef_out and
// returns their count; *rhs receives g plus the additions and shifts.
int make_cut_kone(int nitems, const int *items, const int *cls, const double *col_lb, int g,
                  int J, int *ind_out, double *coef_out, double *rhs);

// Sequence-independent lifting coefficient of an item of coefficient a
// against the sorted (ascending) unmarked member coefficients and the cover
// threshold Rf: j - 1 - m when m + 2 < j (m: first position where the running
// sum reaches Rf - a), else 1.
int cover_lift_alpha(int j, const double *sorted_members, double Rf, double a);

// Reworks a plain cover inequality (coefficients +1 for x, -1 for 1 - x over
// binaries, right-hand side |C| - 1 less the complements) with the other
// pure-binary knapsack rows that contain all its columns: members another
// row does not need leave, that row's large columns join as extended
// members. room: terms the arrays hold; col_mark: per-column ints, zero on
// entry and on return. 1 when the cut changed.
int check_cover_with_nallknaps(const search_view &sv, const double *col_lb, const double *col_ub,
                               int src_row, int *nnz, int *ind, double *coef, double *rhs,
                               int room, int *col_mark);
