// Dominated integer columns of the MIP presolve: of two integer columns on
// the same rows that did not merge, one may be at least as bad as the other
// in every row and in the cost. Shifting units from the worse column to the
// better one then keeps every row feasible and never raises the cost, so
// some optimum fills the better column first: a dominated binary sharing a
// set-packing row with its partner is fixed, and a general integer gets
// the upper bound a binding row leaves it once its partner is full.
#pragma once

#include "mip/presolve/presolve_data.h"

// The pair's common live rows, in one order for both columns.
struct dom_pair_rows {
  const int *row;     // row indices
  const double *ac;   // column c's coefficients in those rows
  const double *ae;   // column e's coefficients in those rows
  int len;            // number of rows
};

// Outcome of one pair check.
enum dom_result : int {
  DOM_NONE = 0,     // nothing fixed (a bound may have been cut: see *changed)
  DOM_FIXED = 1,    // a column was fixed and removed
  DOM_NOMEM = 3,    // the removal could not push its postsolve record
};

// Compares integer columns c and e (pattern in rows). Sets *changed when a
// bound was cut or a column fixed.
dom_result check_if_dom_cols(int c, int e, const dom_pair_rows &rows, predata *pd, presize *ps,
                             int *changed);
