// Internal entry points of the objective pool for the model loaders: a model
// loaded with several objectives files them all in its LP or MIP pool (the
// MIP one when the model has integer columns), and tests and solvers read a
// filed objective back.
#pragma once

struct ZQmodel;

// Files objectives 0 .. nobjs - 1 (nothing when nobjs < 2): costs holds
// nobjs rows of model->nvars coefficients, constants and senses one entry
// per objective (1 minimize, -1 maximize). Objective 0 must be the model's
// own. Each record keeps its costs and minus its constant, negated when its
// sense differs from the model's, and the geometric mean of its nonzero
// |cost| as scale. A pool already holding objectives gives 2015.
int objpool_load_objectives(ZQmodel *model, int nobjs, const double *costs,
                            const double *constants, const int *senses);

// Reads objective k of the model's pool; every out-argument may be null.
int objpool_get_objective(ZQmodel *model, int k, int *sense, double *constant, double *scale,
                          const double **cost);
