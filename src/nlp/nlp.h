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

// Partials of one row (fcode = row in `base` + 1; the objective is row -1
// in base 0) by finite differences over the model's function callback, for
// the listed columns that the row holds nonlinearly. x is moved and
// restored; each failed evaluation adds 1 to *nfail.
void compute_partials_finite_diff(ZQmodel *model, int new_point, int base, double *x,
                                  const double *lb, const double *ub, double *partials,
                                  int count, const int *cols, int fcode, int *nfail);

// Work arrays of a linearisation: n partials and n column ints.
struct NlpWork {
  double *partials;  // [n] partials scratch
  int *cols;         // [n] column list and per-column cursors
};
// Writes the partials at x into the objective coefficients and the matrix's
// nonlinear elements (nothing for a model with quadratic terms). The work
// comes from `work` when given, else from partials and cols. *errors counts
// the objective's evaluation errors; *largest and *count (optional) receive
// the largest absolute partial and the number above 1e-4. Returns the
// objective change's error code.
int ZQupdateNLPelements(ZQmodel *model, const double *x, NlpWork *work, int *errors,
                        double *partials, int *cols, double *largest, int *count);
// The number of partials above 1e-4 in magnitude at x (0 without memory);
// *error_flag receives the evaluation-error count.
int count_zero_direc(ZQmodel *model, const double *x, int *error_flag);

// The linked kit's version number and text (for the library's version
// report).
void zqi_COI3_Version(float *version, char *text, int text_len);

// The local solve of a loaded nonlinear model: passes with retries around
// the kit, the final status decision. Returns an error code; the result is
// in the model's solution block.
int conopt_slp2con3(ZQmodel *model, int unused, void *unused_ptr, int *warm_status, int *pass,
                    int *failed_row);
