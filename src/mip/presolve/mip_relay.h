// Relay callbacks of a reduced MIP model: they keep the host's view in the
// space of the model as loaded while another solver works on the reduced
// model. Incumbents reach the loaded model's MIP callback as loaded points,
// a point proposed through the loaded model's proposal callback becomes its
// incumbent only after the full point check, and evaluations of the loaded
// model's evaluators run at the mapped point.
//
// The user data of every relay callback is the postsolve stack of the
// reduced model (its `model` field is the loaded model); the stack holds the
// evaluation workspace that mip_relay_install allocates (freed with the
// stack by deallocate_poststack). The stack must stay at its address while
// the reduced model lives.
#pragma once

#include "presolve/poststack.h"

struct ZQmodel;

// Allocates the evaluation workspace on st (st->rowmap, reduced row ->
// working row, is filled by the reduced-model build) and installs the relay callbacks on reduced
// for every callback the loaded model st->model has, together with its progress callback. The cache
// of the last point starts invalid. 0 or 2001.
int mip_relay_install(ZQmodel *reduced, poststack *st);

// ---- The relay callbacks (signatures of the slots they fill) ----
// Reports the reduced incumbent x with objective obj to the loaded model's
// MIP callback as a loaded point; its result, 0 without one.
int layered_MIP_caller(ZQmodel *reduced, void *stack, double obj, double *x);
// Asks the loaded model's proposal callback for a point; a point better
// than the loaded incumbent that passes the full point check within the
// feasibility and integrality tolerances becomes the loaded incumbent.
// Returns the callback's result (0 without one).
int layered_MIP_caller_install_mip(ZQmodel *reduced, void *stack, double *unused,
                                   double incumbent_value);
// Forwards to the loaded model's MIP objective callback.
int layered_MIP_caller_install_mip_obj(ZQmodel *reduced, void *stack, double *objective,
                                       double *companion);
// Values and derivatives of rows (row -1: the objective) at a reduced
// point, by the loaded model's evaluator at the mapped point; linear rows
// are answered from the reduced model's own data.
int FDE_presolve(ZQmodel *reduced, void *stack, int base, int row, int kind, double *x,
                 int new_point, int *cols, int ncols, double *fval, double *deriv, int *err);
// Second derivatives along a reduced direction by the loaded model's
// callback at the mapped point and direction.
int Hessdccalc_presolve(ZQmodel *reduced, void *stack, int row, double *x, double *dir, double *lb,
                        double *ub, int new_point, int ncols, int *cols, double *out);

// Linear objective of a model at x (objective constant included).
double mip_relay_linear_objective(const ZQmodel *model, const double *x);
// Whole objective of a model at x, quadratic and evaluated terms included.
double mip_relay_objective(ZQmodel *model, const double *x);
