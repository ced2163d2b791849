// Services of the quadratic box search: the method check that decides
// whether a global QP model goes to the quadratic branch and bound, the
// conversion of objective-only variables into binary choices, and the box
// steps of the search (installing a box in the relaxation, tightening it
// from reduced costs, choosing the branching column, splitting the box).
#pragma once

#include "global/bnb/gop.h"
#include "global/qp/qp_relax.h"

struct ZQmodel;

// Writes 1 when every quadratic block suits the quadratic branch and bound,
// 0 otherwise; returns 0 or 2001.
int gop_check_quad_method(ZQmodel *model, int *method);

// Turns continuous variables occurring only in the objective's quadratic
// block, without a convex square there, into choices between their bounds.
int gopquad_intvar(ZQmodel *model);

// Box steps of the quadratic branch and bound.
int gopquad_modify_model(ZQmodel *relax, const Box *box, const dsave *d);
void gopquad_reduce_bound(ZQmodel *model, Box *box, const double *dj, double *ratio);
int gopquad_branch(ZQmodel *model, const Box *box, const dsave *d, int *column);
// Bounds the work box: answer a column to split on, -1 nothing to split
// (the relaxation is exact at its point), -2 closed by the gap, -3 infeasible,
// -4 the relaxation is unbounded over the box.
int gopquad_lowerbnd(ZQmodel *model, Box *box, int iter, dsave *d, int *branch, double *closing);
int gopquad_decomp_box(Box *pool, Box *box, int column, char type, double boxtol);

// Quadratic branch and bound and its local solves.
int ZQsolveGOPQuad(ZQmodel *model, void *unused);
int gopquad_local_solve(ZQmodel *model, lt_time start, const double *pt, int *found, double *closing);
int gopquad_local_fix_int_var(ZQmodel *model, const double *x);
bool gopquad_point_feasible(const ZQmodel *m, const double *x, double tol, double *obj);
bool gopquad_offer(ZQmodel *model, const double *x, double *closing, lt_time start);

// Builds the model of the quadratic branch and bound; the caller owns *out
// (also when a load failed part way).
int gopquadsub2(ZQmodel **out, ZQmodel *model);
// The empty model the two builds load into: made in the model's environment
// with its parameters and task file, stored in *out before anything can fail.
int gopquad_new_model(ZQmodel *model, ZQmodel **out);
// The bounds a single-entry row a * x (type t) rhs gives x, met with [lb, ub].
void qp_singleton_row_bounds(double a, char t, double rhs, double *lb, double *ub);
// The range over the box of a quadratic term: x_i^2 / 2 when i == k (the
// half of the diagonal convention), else x_i * x_k.
void qp_term_range(const double *lb, const double *ub, int i, int k, double *lo, double *hi);

// Groups of compatible variables of a dense symmetric n x n matrix (entry
// (r, c) at c * n + r): count groups, starts[count + 1], order[n].
int Q_partition_cliques(int n, const double *Q, int *count, int *starts, int *order);
int Bron_Kerbosch2(int n, const int *adjacency, int *best_size, int *best, int depth, int *R, int np,
                   int *P, int nx, int *X);

// Third presolve of a quadratic model into a new model (slack rows, bounds
// of single-entry rows, substitution of implied-free columns); the caller
// owns *out, also when a load failed part way.
int gopquadsub3(ZQmodel **out, ZQmodel *model);
int Qt2QCData(int n, int count, const int *first, const int *second, const double *values, int *map, int *list,
              int *outcount, int *ofirst, int *osecond, double *ovalues);
int qnnz_realloc(int used, int needed, int *cap, int **first, int **second, double **values);

// Constraint propagation over the model's bounds: *status 3 when it proves
// the model infeasible, else 14. The model is left as it is; lb and ub (n
// each, may be null) receive the tightened bounds when no infeasibility was
// found. ZQboundPropagation is this without the bounds.
int qp_bound_propagation(ZQmodel *model, int *status, double *lb, double *ub);

// The quadratic terms on binary and binary-like columns of the model turned
// into new columns with linking rows, in a new model of the environment
// (*out, owned by the caller); the other terms stay quadratic.
int QIPlinearization(ZQmodel *model, ZQmodel **out);
// Eigenvalues il..iu (1-based) of a dense symmetric n x n matrix, ascending,
// into out[il - 1 .. iu - 1]; the result of the eigenvalue routine.
int get_eigen_value(int n, char uplo, const double *A, int il, int iu, double *out);
