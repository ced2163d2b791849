// The Levenberg-Marquardt solver of the least-squares fit: the trust-region
// method with a forward-difference Jacobian (Moré's form), written for the
// fit of sums of squares in lsq.cpp and usable on any residual function
// through its callbacks.
#pragma once

// Evaluation: fills the r residuals f at the p parameters x; a negative
// *flag stops the solver with that value as its return code.
using LmEvaluate = void (*)(void *ctx, const double *x, double *f, int *flag);
// Progress: code 0 after the first evaluation, 1 after each Jacobian column,
// 2 after each trial step, 3 at the top of every outer iteration.
using LmProgress = void (*)(void *ctx, const double *x, const double *f, int code, int nfev);

// Work vectors of one run, sized by the caller.
struct LmWork {
  double *fjac;  // [r * p] Jacobian, column-major, then its QR factors
  int *ipvt;     // [p] column pivots
  double *qtf;   // [p] first p entries of Q'f
  double *wa1;   // [p]
  double *wa2;   // [p]
  double *wa3;   // [p]
  double *wa4;   // [r]
};

// Settings of one run.
struct LmSettings {
  int max_eval;   // evaluation limit (all evaluations counted); -1 none
  double tol;     // tolerance on reduction, step, gradient and differences
  double factor;  // initial trust-region bound factor
  int mode;       // 1 scaling from the Jacobian's column norms, 2 given
};

// Return codes of lm_lmdif.
constexpr int LM_IMPROPER_INPUT = 0;   // bad sizes or settings: nothing evaluated
constexpr int LM_EVAL_LIMIT = 5;       // the evaluation limit was reached
constexpr int LM_REDUCTION_OK = 1;     // reduction of the sum of squares small
constexpr int LM_GRADIENT_OK = 4;      // residual orthogonal to the Jacobian

// The Euclidean norm of v[0..n-1], safe from overflow and underflow.
double lm_enorm(int n, const double *v);

// Minimises the sum of squares of r residuals in p parameters from x (in:
// start, out: result). diag is the scaling (p). *info receives the return
// code (see above; 1-4 and 6-8 converged, negative: stopped by a callback),
// *nfev the number of evaluations.
void lm_lmdif(void *ctx, int p, int r, double *x, double *fvec, const LmSettings &set,
              double *diag, const LmWork &work, LmEvaluate eval, LmProgress progress, int *info,
              int *nfev);
