// Start-point checks of the serial MIP solve: the solution an earlier solve
// left, the host's complete MIP start and a partial start over the integer
// columns become the incumbent (MIP status 5, objective cutoff in force) when
// they are feasible and better than what is known, so that presolve and the
// branch and bound prune against them.
#pragma once

#include "foundation/lt_time.h"
#include "model/model.h"

// Re-checks a MIP solution the block holds (status 1 or 5: an earlier
// solve's, or the incumbent a presolved model inherits); the block keeps
// only point and objective and becomes status 5, or is cleared. A point
// whose objective is the incumbent cutoff in force (ZQ_IPARAM_MIP_USECUTOFFOBJ
// 2) is that incumbent: it is kept when feasible and not reported again.
int check_mip_solution(ZQmodel *model, char *buf, int *known, int printlevel);
// Checks a complete start point (one value per column), repaired by
// rounding when close; 0, 2001 or 2023 (interrupt during rounding).
int check_start_point(ZQmodel *model, char *buf, int *known, int printlevel, const double *point);
// Fixes the integer columns at a partial start that gives every one of them
// and solves the relaxation for the rest; 0 or 2001.
int check_partial_mip_start_point(ZQmodel *model, char *buf, int *known, int level, int printlevel,
                                  int count, const int *cols, const double *vals, int nip,
                                  lt_time start);

// The driver's start-point stage: the previous result (the block's arrays
// resized, its point and status kept for the check), the MIP start (when
// use_start_points) and the partial start. *known becomes 1 when a point
// was accepted. 0 or the first failure.
int mip_start_points_stage(ZQmodel *model, char *buf, int *known, int printlevel, int nip,
                           lt_time start, int use_start_points);
// After the search: a known start point that the search could not beat
// (infeasible under the strict cutoff) is the optimum.
void mip_settle_known_solution(ZQmodel *model, int known);
