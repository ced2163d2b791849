// State-space search of small pure-integer models: dynamic programming over
// the integer columns (bounds 0..7), a state being the partial activities
// of the rows that are open (touched by a column already taken and by one
// still to come). Zero-cost continuous columns that each close one
// equality row into an inequality (slacks) are computed at the end. The
// fast enumeration solver runs it on a whole working model or on one block
// of it presented as the whole model (every other column fixed at 0).
#pragma once

struct bnbdata;

// Status codes of the state-space search (0: x optimal).
constexpr int DP_SOLVED = 0;
constexpr int DP_TOO_MANY_ROWS = 1;  // more rows open at once than a state has slots
constexpr int DP_TOO_MANY_STATES = 2;  // a layer outgrew its store
constexpr int DP_NOT_SUITED = 3;     // the model does not suit, the decision tree ran out,
                                     // or storage failed (then with result 2001)
constexpr int DP_INFEASIBLE = 7;     // no state survived: no feasible completion

// Solves min obj_sense x cost^T x over the working model's matrix with the
// column bounds lb/ub (n) and right-hand sides rhs (m; columns fixed at a
// non-zero value already moved out of it). rhs is changed: the slacks'
// finite bounds are moved into it. size_factor (1, or 10 for an
// enumeration-only solve) scales the state store. x (n) gets the solution
// and *obj cost^T x (no objective constant); *status is DP_*; a point of
// status 0 meets every row and bound. Result 0, 2001 (memory), 2017 (time
// limit passed), 2023 (stop request); x is then incomplete.
int zqlvdpa(double timlim, bnbdata *b, const double *lb, const double *ub, double *rhs,
            const double *cost, double *x, double *obj, int size_factor, int *status);
