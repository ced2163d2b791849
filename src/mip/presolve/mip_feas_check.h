// Measures of how far a point is from solving the model as loaded: the
// largest row and bound violation and the largest integrality violation.
// The measures are raw; callers compare them with their own tolerances
// (feas_tol and int_tol as a rule). Rows with quadratic or nonlinear parts
// are measured by their linear part; the cones are measured.
#pragma once

struct ZQmodel;

// Largest row violation of a slack vector (s_i = rhs_i - activity_i) under
// the model's row-type letters; free rows are not measured. 0 without rows.
double do_slack_feas_prob(const double *slacks, ZQmodel *model);

// Largest row violation of a slack vector as do_slack_feas_prob; *relative
// (may be null) receives the norm of the positive violations over one plus
// the norm of the right-hand sides as loaded (free rows included).
double do_slack_feas_rhs(ZQmodel *model, const double *slacks, double *relative);

// Largest cone violation at x (one value per model column): for each cone
// the right side minus the left side when positive ('Q': x0^2 against the
// sum of the others' squares; 'R': 2 x0 x1 against the rest; 'E': x0
// against x1 exp(x2 / x1); 'P': x0^a x1^(1-a) against |x2|). 0 without
// cones; *err (may be null) 2001 when the member buffer cannot be had.
double do_slack_feas_cones(ZQmodel *model, const double *x, int *err);

// Integer value nearest to v, ties upward from zero's side as in
// trunc(v) + 1 when v - trunc(v) >= 0.5, trunc(v) - 1 when below -0.5.
double mip_round_half(double v);

// Rounds the integer columns of x (values below 1e8 in magnitude) and
// clamps them into their bounds; *max_infeas receives the largest row
// violation of the rounded point together with the bound violation the
// clamp removed, *objective its objective. Every output may be null.
// 1 measured, -1 allocation or read failure.
int mip_cal_round_feas_model(ZQmodel *model, const double *x, double *x_rounded,
                             double *max_infeas, double *objective, int *eval_errors);

// Checks the point held in the model's MIP solution block: *max_infeas the
// largest bound, row and cone violation, *int_infeas the largest integrality
// violation, *obj_mismatch 1 when the stored objective is off by more than
// (1 + |g|) 1e-6. With repair, a point clipped into its bounds and rounded
// replaces the stored one when it violates no more and its objective is no
// worse. 1 measured, 0 not (no solution block or a read failure).
int mip_check_feas_omodel(ZQmodel *model, double *max_infeas, double *int_infeas,
                          int *eval_errors, int repair, int unused, int *obj_mismatch);
