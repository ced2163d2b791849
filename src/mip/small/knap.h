// Exact solvers for one-row integer knapsacks.
//
// zqknap is the kernel: it maximises the profit of integer items under one
// capacity by a ratio-ordered greedy fill, the linear-relaxation (Dantzig)
// bound, fixing of items by that bound and a dynamic-programming pass over a
// list of non-dominated partial solutions. bnb_simple_knap_solver is the
// entry the cut separators, the objective knapsack bound of the search and
// the knapsack heuristics call: it minimises a cost over one <= or >= row of
// integer columns with bounds 0..u, turning the row into kernel form by
// complementing negative coefficients. Neither allocates: every store comes
// from the caller's work arrays.
#pragma once

#include "foundation/lt_time.h"

struct ZQmodel;
struct bnbdata;

// Status codes of the knapsack solvers (0: solved to optimality).
constexpr int KNAP_SOLVED = 0;        // solution and objective valid
constexpr int KNAP_NO_STATE_ROOM = 1; // partial-solution store outgrown, or no rebuild
constexpr int KNAP_NO_WORK = 2;       // fewer than 100 entries of work space
constexpr int KNAP_NOT_FORM = 3;      // not a value knapsack, or its answer breaks a row or bound
constexpr int KNAP_SLACK_LB = 4;      // the capacity row's slack has no finite lower bound
constexpr int KNAP_UNBOUNDED = 6;     // an item could move without limit
constexpr int KNAP_BAD_VALUE = 8;     // value beyond int range, or the row is violated
constexpr int KNAP_NO_MEMORY = 9;     // work space could not be allocated (result 2001)
constexpr int KNAP_REFUSED = 12;      // several capacity rows, slacks or linking columns, or a
                                      // value column that cannot be recognised
constexpr int KNAP_THRESHOLD = 15;    // threshold mode: the bound cannot beat the threshold

// Kernel. Maximises sum p_i x_i subject to sum w_i x_i <= cap over the k
// items of `list` (indices into w, p, u, xint), 0 <= x_i <= u_i (u null: 1).
// The list is reordered in place (still plain item indices on return).
// `timlim` <= -2: no time checks. `wtol` is the relative weight tolerance,
// `roff` is added before truncating greedy multiples. The store holds S
// partial solutions: 2S doubles in dstore and 2S ints in istore. With a
// non-null `thr_flag` holding non-zero, the solve stops (flag set to 1) when
// the linear bound is at most `thr`. On return *V is the optimal profit and
// xint the solution (V = 0 when every item fits), or V = -1 when not solved;
// *B the bound. Result 0, 2017 (time limit) or 2023 (stop request).
int zqknap(ZQmodel *model, int k, const double *w, const double *p, const int *u, int *list,
           int *xint, double cap, double timlim, double wtol, double roff, double thr, double *V,
           double *B, int S, double *dstore, int *istore, lt_time start, int *thr_flag);

// Minimises sum c_i x_i over integer 0 <= x_i <= ub_i (ub null: binaries)
// subject to sum a_i x_i <= b (sense >= 0) or >= b (sense < 0). `a` is
// negated in place while working for a >= row and restored before every
// return. |c_i| <= ctol counts as zero. x receives the solution and *obj its
// cost; *status is KNAP_* (0 only when x is optimal). In threshold mode
// (thr_mode != 0) the solve stops with status 15 when the linear bound
// proves that no x costs less than `thr`. Work: the first 2n entries of each
// array hold the items; an int array too short for the store is carved from
// the double array when that is large. Result 0, 2017 or 2023 (x then
// incomplete, status 0).
int bnb_simple_knap_solver(ZQmodel *model, int sense, int n, double *a, const double *c,
                           const int *ub, double b, double timlim, double ctol, double wtol,
                           double roff, double thr, double *x, double *dwork, int *iwork,
                           int dlen, int ilen, double *obj, int *status, lt_time start,
                           int thr_mode);

// Value knapsack of a whole small model: one capacity row (an inequality,
// or an equality with a slack column) and value rows, each of which defines
// one costed continuous column from the integer columns, turned into one
// knapsack for zqknap. rhs (m), lb, ub, cost (n) describe the model over
// the search record's matrix; a column with lb = ub is fixed and its
// activity leaves the right-hand sides. x (n) gets the solution, *obj the
// cost of x without the objective constant; the work store grows with
// size_factor (1, or 10 for a whole-model solve). *status is KNAP_*; every
// returned x of status 0 and result 0 meets every row and bound. Result 0,
// 2001 (memory), 2017 or 2023 (x then incomplete: callers read the result
// first).
int zqvaskn(double timlim, bnbdata *b, const double *rhs, const double *lb, const double *ub,
            const double *cost, double *x, double *obj, int size_factor, int *status);

// qsort comparator over records led by a double key: ascending.
int compare_real_key(const void *a, const void *b);
