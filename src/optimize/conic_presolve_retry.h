// The retry of a failed conic barrier solve on a presolved copy of the
// model, and the seam that lets tests make the first solve fail.
#pragma once

struct ZQmodel;

// Replaces the first interior-point solve of the barrier route when set
// (tests only); null in normal runs.
extern int (*conic_first_solve_seam)(ZQmodel *model, int print_level, int presolve_level);

int MOSEKoptimize_pre_setup(ZQmodel **copy, ZQmodel *model, double *fixed, int *keep_col,
                            int *keep_row, int *keep_cone, int *colpos, int *status);
void MOSEKoptimize_pre_post(ZQmodel *copy, ZQmodel *model, const double *fixed,
                            const int *keep_col, const int *keep_row, const int *keep_cone);
