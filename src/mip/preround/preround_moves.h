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
