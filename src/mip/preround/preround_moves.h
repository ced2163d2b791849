// Column moves and move tests shared by the rounding programs.
#pragma once

#include "mip/preround/preround.h"

// A semi-free row (either mark).
bool round_row_semifree(const lpdata *lp, int i);
// x[j] = v with every slack of its column updated.
void update_slack_xj(round_ctx &c, int j, double v);
// 1 when moving j to v keeps its rows satisfied within tol (skiprow, free,
// removed rows and, with flagged, semi-free rows passed over).
int look_slack_xj_feas(const round_ctx &c, int j, int skiprow, int flagged, double v, double tol);
// 1 and [*lower, *upper]: the values of j its rows allow with the others
// fixed; 0 (and j's own bounds) when they allow none.
int find_max_ub_min_lb_j(const round_ctx &c, const double *lo, const double *up, double tol, int j,
                         double *lower, double *upper, int flagged, int skiprow);
// The row a move of j to v would break: -1 none, the row (and its
// coefficient in *coef) for exactly one, -2 for more.
int look_slack_xj_feas_get_num(const round_ctx &c, int j, int skiprow, double *coef, double v,
                               double tol);

// ---- GUB member switches (costs in minimising form) ---------------------------

// Flips GUB member j, with a partner of its GUB row when that row has no
// room; 1 flipped, 0 nothing changed. gubmark follows the flips.
int switch_xj_gub(round_ctx &c, const double *lo, const double *up, const double *cost, int j,
                  double tol, int *gubmark);
// Objective change of switching member j off (dir 0: from 1 to 0, dir 1:
// from 0 to 1) with what its linked slack columns can give back.
double dec_gain_func_gub_var(const round_ctx &c, int j, int dir, const int *slackcol,
                             const double *cost, double tol, const double *lo, const double *up);
// Objective change of switching member j on with the slack columns that
// absorb the rows it breaks; *ok 0 when they cannot.
double inc_gain_func_gub_var(const round_ctx &c, int j, int dir, const int *slackcol,
                             const int *slackpos, const double *cost, double tol, const double *lo,
                             const double *up, int skiprow, int *ok);
// Flips joff and jon, re-balances the linked slack columns of their L and
// G rows, and keeps it all only when the objective falls by more than
// mingain; 1 kept, 0 undone.
int switch_gub_vars_set_feas(round_ctx &c, int joff, int jon, const int *slackcol, double tol,
                             double mingain, const double *cost, const double *lo,
                             const double *up);
