// Least-squares recognition and fit on the relaxed form of a model (see
// lsq.cpp); the internal steps are reachable for the unit tests.
#pragma once

#include "instruct/relax_standin.h"
#include "tarvo.h"

// The answer for a model that is not a sum of squares of that form.
constexpr int LSQ_ERR_NOT_LSQ = 2071;

// Recognition: *verdict 1 for least squares, -1 otherwise; 0 or 2001.
int LSQ_check(RelaxedModel *relaxed, int *verdict);
// The fit of a recognised relaxed model; *status receives the model status.
int LSQ_fit(RelaxedModel *relaxed, int *status);
// Evaluation callback of the fit: residuals f at parameters x.
void LSQ_evaluate(void *relaxed, const double *x, double *f, int *flag);
// Progress callback of the fit.
void LSQ_printout(void *relaxed, const double *x, const double *f, int code, int nfev);
// The least-squares solve of a model (the optimize route's entry):
// recognition on the relaxed form, the fit and the installed result; 2071
// when the model is not least squares, else the fit's error.
int lsq_solve(ZQmodel *model, int *status);
// The public entry ZQsolveLSQ (include/tarvo/optimize.h) answers 2010 for a
// null model, else as lsq_solve, with allocation failures answered by 2001.
