// Nonlinear rows made linear once their nonlinear columns are all fixed
// (see mip_nl_rows.cpp).
#pragma once

#include "mip/presolve/presolve_data.h"

struct ZQmodel;

// The loaded evaluator's function value of row (-1 the objective) at x.
// false when the evaluation failed or gave no finite value.
bool mip_eval_nl_function(ZQmodel *model, int row, double *x, double *value);

// Evaluates every live evaluator-valued row whose nonlinear columns are all
// removed at their fixed values, moves the value into its side and clears
// its nonlinear marks. A row whose evaluation fails stays nonlinear.
// 1 when a row changed, else 0.
int mip_linearize_fixed_nl_rows(predata *pd);
