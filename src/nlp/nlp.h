// Internal services of the local nonlinear solve: point evaluation (slacks,
// objective, dual objective, largest violation), the local solve driver and
// its kit callbacks.
#pragma once

#include "model/model.h"

// Slacks (right-hand side minus activity) of every row at x. Rows with
// nonlinear columns take their whole value from the model's evaluation
// callback unless linear_only is set; each failed row adds 1 to *errors.
void ZQcalSlacks(ZQmodel *model, const double *x, double *slacks, int *errors, int set_flags,
                 int linear_only);
// Objective at x in the model's own sense (constant included).
double ZQcalObjective(ZQmodel *model, const double *x, int *errors);
// Dual objective of the pair (y, d) with x for the quadratic terms; 0 for a
// nonlinear objective served by the evaluation callback.
double ZQcalDualObjective(ZQmodel *model, const double *x, const double *y, const double *d,
                          int *errors);
// Largest row violation of the slacks (at least 0) and, in *count, the rows
// violating the NLP feasibility tolerance.
double do_slack_feas2(ZQmodel *model, const double *slacks, int *count);

// The local solve of a loaded nonlinear model: passes with retries around
// the kit, the final status decision. Returns an error code; the result is
// in the model's solution block.
int conopt_slp2con3(ZQmodel *model, int unused, void *unused_ptr, int *warm_status, int *pass,
                    int *failed_row);
