// Splits of a symmetric matrix Q into a positive semidefinite part and a
// remainder, each found by one small semidefinite program solved by the
// barrier on a throw-away model in the given model's environment.
//
// Q is dense, n x n, element (i, k) at i + k*n. POSD_subtract,
// POSD_addition and POSD_subtract2 read the diagonal and the lower triangle
// (k < i at i + k*n); POSD_addition_OD reads the diagonal and the upper
// triangle (k < i at k + i*n) and, on success, writes both. Outputs are
// written only on success; the throw-away model is deleted on every path.
// Results: 0, 2001, an error of a model-building call, 2009 when the solve
// fails or is not optimal, 2025 (POSD_addition_OD) for a diagonal below the
// shift.
#pragma once

struct ZQmodel;

// The diagonal d >= 0 of largest sum with Q - diag(d) positive semidefinite.
int POSD_subtract(ZQmodel *model, int n, const double *Q, double *d);
// The diagonal d >= 0 of smallest sum w'd with Q + diag(d) positive
// semidefinite (equal weights 0.1 when the weighted program fails).
int POSD_addition(ZQmodel *model, int n, const double *Q, double *d, const double *w);
// Q = X + S + shift*I with X positive semidefinite and S off-diagonal of the
// signs of Q's entries, of least total |S|: the lower triangle of Q becomes
// X, the upper S, the diagonal X(i,i) + shift.
int POSD_addition_OD(ZQmodel *model, int n, double *Q, double shift);
// d(i) = Q(i,i) - X(i,i) for the X of least trace with Q's off-diagonal.
int POSD_subtract2(ZQmodel *model, int n, const double *Q, double *d);
