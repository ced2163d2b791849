// Gomory cuts from rows of the simplex tableau: the basis round of the cut
// loop and the steps it is made of.
//
// The round reads the optimal basis of the working relaxation, picks basic
// integer columns whose values are fractional, computes each one's tableau
// row through a backward solve with the basis, turns the row (an equation
// over structural columns and row slacks) into a Gomory/MIR cut, substitutes
// the slack columns out and files the cut with the basis mark; the bounds the
// tableau row implies are applied at once or go to the derived-bound list.
// Nothing is exported.
#pragma once

#include "mip/cuts/cuts.h"

// Fractionality threshold of the candidates: max(0.001, min(0.01, 100 int_tol)).
double basis_frac_tol(double int_tol);

// Whether basis statuses cbas / rbas (columns, then rows) are those of the
// point x: every nonbasic column at one of its current bounds (a free one
// at 0) and every nonbasic model row (L, G or E) tight, within a relative
// 1e-6 or ten times the feasibility tolerance.
bool basis_fits_point(const bnbdata *bnb, const cutgenar *cg, const int *cbas, const int *rbas,
                      const double *x);

// Row multipliers y with y B = e for e the unit vector of basis position p1
// (or the sum of p1 and p2 when p2 >= 0). Below the root, multipliers of
// branching cuts and of rows changed by the tree become 0. 0 or the error
// of the solve.
int find_Byei(const cut_ctx *ctx, int p1, int p2, int *count, int *rows, double *mult);

// The rounded-up (D) and rounded-down (E) multipliers of one row multiplier
// y for a row of kind 1 ('L'), -1 or -2 ('G', free) or 0 (equality): each on
// its valid side (>= 0 for 'G', <= 0 for 'L'), y itself for an equality;
// parts below coef_tol become 0. u is the rounding tolerance.
void ru_rd_multipliers(double y, int kind, double u, double coef_tol, double *D, double *E);

// Bounds implied by an equation over structural columns and slacks (a
// tableau row): structural bounds go to cg's derived-bound list, slack bounds
// shrink the recorded slack bounds. Terms are taken in their order; each
// bound a term takes up tightens the row's activities for its own other side
// and for the terms after it. left_out (the row's basic column, or -1) is
// kept out of the activities and its range added back, so that it gets its
// bounds from the rest of the row. With the relaxation point x at the top
// node, a structural bound that x keeps is applied at once (the search's
// bounds, the row activities, an integer column's integer bounds and the
// working model, the net right-hand sides when the column becomes fixed);
// only a bound that cuts x off goes to the list; below it every bound goes
// to the list. *changed (when given) is set when a bound cut x off or a
// column became fixed (below the top node: would fix it). *own_cut (when
// given, with x) gets bit 1 / 2 when a lower / upper bound of left_out
// itself cut x off. -1 when the equation cannot hold under the current
// bounds, else the number of structural bounds applied or entered.
int gen_new_bounds_from_basis_row(cut_ctx *ctx, cutgenar *cg, int e, const int *ind,
                                  const double *a, double b, int left_out = -1,
                                  const double *x = nullptr, int *changed = nullptr,
                                  int *own_cut = nullptr);

// One basis round; cuts go through the funnel against `limit` (counted in
// *added). Returns 0 or an error code (2017, 2023). *last gets the last
// attempt's result (0 none, 1 a cut filed, 2 a rounded-multiplier cut
// filed or a tableau row's cut of one term turned into a derived bound;
// raised by 1 when the round's candidate is filed at its end), or
// -2 when a tableau row proved
// that the current bounds hold no integer point (-1 when a pooled cut
// tightened by the root clean-up proved it). control: the calling round's
// time mode; a negative one skips the root's entry test on dense pooled
// basis cuts (the round then runs however dense they are). entry_done: the
// caller ran basis_round_entry itself, and it said to go on.
int new_basis_gomory_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *added, double min_score,
                          cut_buffers *bufs, cut_stats *stats, int *last, int cut_level,
                          int control = 0, bool entry_done = false);

// The entry of a basis round: the root's test on dense pooled basis cuts
// (skipped with a negative control) and basis_root_cleanup. True to go on;
// false when the round ends there, with *rc the round's result (0 or an
// error code to pass on) and *last as the round leaves it.
bool basis_round_entry(cut_ctx *ctx, cutgenar *cg, int added, int *last, int control, int *rc);

// Flow cuts of a tableau row (e terms over structural columns and slacks,
// right-hand side b) whose basic column bv is tied to a binary; the cut (a
// <= row over columns and slacks) goes to ind_out / val_out / *rhs, which
// hold at least e + 1 entries. Each returns its term count, 0 for no cut.
// One binary basic column and one non-positive term: (1 - r) x_bv <= m z_k.
int flow_cut_one_binary(const bnbdata *bnb, const cutgenar *cg, int e, const int *ind,
                        const double *a, double b, int bv, int *ind_out, double *val_out,
                        double *rhs);
// Continuous basic column with x_bv <= u y (y binary, lb_bv 0): x_bv plus
// the negative terms stays below r y. *score gets (x_bv - r y) / max(1, r).
int flow_cut_implied_bound(const bnbdata *bnb, const cutgenar *cg, int e, const int *ind,
                           const double *a, double b, int bv, const double *x, int *ind_out,
                           double *val_out, double *rhs, double *score);

// Sum of the tableau rows of two binaries bv, bv2 that the continuous source
// column src needs both at 1 to be positive: src <= ub_src (bv + bv2 + the
// row's shifted nonbasic terms - min(1, r)), over columns and slacks.
int flow_cut_two_binaries(const bnbdata *bnb, const cutgenar *cg, int e, const int *ind,
                          const double *a, double b, int src, int bv, int bv2, const double *x,
                          int *ind_out, double *val_out, double *rhs);

// Moves tiny coefficients (below min(1e-6 of the largest, 9.999999999999999e-6))
// of a cut over structural columns out of it, each only when the loss at x
// stays within min(score / 1000, 1e-4): a term whose coefficient pushes
// toward violation is dropped (its lower bound taken into the right-hand
// side when negative), one on a column tied to a binary moves onto the
// binary, any other goes to the right-hand side at its upper bound. sense:
// negative for >=. Coefficients of removed terms become 0 (the caller drops
// them). Returns the number of terms changed.
int remove_small_coefs(const bnbdata *bnb, const cutgenar *cg, int sense, double *rhs, int nnz,
                       int *ind, double score, double *coef, const double *x);

// Relation markers of binary k (cut_basis_gub.cpp): column marker 1 / -1
// when k = 1 forces the column to 0 / 1, 2 / -2 when k = 0 does; row marker
// 1 when k = 1 makes the row tight, 2 when k = 0 does. Read from k's rows of
// classes 3, 6 and 15 and from the conflict graph (columns binary under
// lb/ub). The clear resets the markers of one row's own terms only.
void zero_rmarker_marker_for_basrow(const search_view &sv, int e, const int *ind, int *colmark,
                                    int *rowmark);
void scan_col_for_gub_rel2(int k, const search_view &sv, const double *lb, const double *ub,
                           int *colmark, int *rowmark);

// Implications of a tableau row whose basic column bv is a binary: for each
// other binary j whose value forces bv (bv's range over the rest of the row's
// activity excludes 0 or 1), a conflict-graph edge at the root and the two-
// term cut ("CLIQUE", basis mark) when x violates it. With marker arrays
// (n and m ints of scratch; the row's own terms are cleared before use) the
// relations of bv tighten the
// activities for the value of bv they assume, and a value of bv that the
// row then excludes goes to the derived-bound list. Returns the cuts filed,
// or -1 when the funnel refused the first one.
int basis_row_implications(cut_ctx *ctx, cutgenar *cg, int e, const int *ind, const double *a,
                           double b, int bv, const double *x, int limit, int *added,
                           cut_stats *stats, int *colmark, int *rowmark);

// Upper bound of a continuous basic column bv tied to a binary partner y by
// x_bv <= u y (or u (1 - y)) with lb_bv 0: with y on, y's relations raise
// the least activity of the rest of the row; with y off bv is 0. The larger
// of the two goes to the derived-bound list when it improves ub_bv. Markers
// as for the implications. Returns 1 when a bound was entered, else 0.
int basis_partner_upper_bound(cut_ctx *ctx, cutgenar *cg, int e, const int *ind, const double *a,
                              double b, int bv, int *colmark, int *rowmark);

// At the root: deletes the basis cuts (flag 0x10, at least 10 terms) whose
// scaled slack at the point exceeds 0.1, keeps the basis without their slots
// and re-solves. Returns how many went (added to *deleted_count); *status
// gets 0, an error code of the re-solve, or -1 when it ended without an
// optimal point.
int delete_basis_slack_rcuts(cut_ctx *ctx, int *deleted_count, int *status);
// The basis round's clean-up at the root before the node loop, when the
// pooled basis cuts are dense: pooled cuts tightened (then re-solved), far-
// from-binding basis cuts deleted (then re-solved). 0 to go on, an error
// code to pass on, -1 to end the round; *last = -1 when a tightened cut
// proves that the bounds hold no integer point.
int basis_root_cleanup(cut_ctx *ctx, cutgenar *cg, int added, int *last);
