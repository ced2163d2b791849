// The coefficient and right-hand-side stages of the MIP presolve: removal of
// coefficients that cannot matter, right-hand sides rounded to the multiples
// of their rows' common divisor, coefficient reduction of integer columns and
// the rewrite of all-integer rows into tighter covering and packing forms.
// Every stage keeps each integer-feasible point of the rows it changes, so
// none of them pushes a postsolve record of its own (fixings and column
// rescalings go through the kernel, which pushes theirs). Each returns a
// pass status (presolve_data.h) unless stated otherwise.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

// Coefficients at or below the zero tolerance leave every non-free row;
// in rows whose columns all have ranges of at most 10 and whose slack at the
// minimum activity exceeds 1, coefficients whose whole range moves the row
// by less than a tolerance leave too (their term at the column's lower bound
// moves into the right-hand side). Bounds never change. 2 when a
// coefficient went (the caller compacts the matrices), else 0.
int check_for_zero_coefs(predata *pd, presize *ps);

// Right-hand sides of all-integer rows rounded to multiples of the row's
// integer divisor, the row divided by it (divide != 0), an equality with one
// unit or continuous column rescaled through that column, and (int_only 0,
// divide > 0) rows with fractional coefficients divided by their real
// divisor. divide: 0 neither division nor rescaling of integer rows,
// -1 integer division and rescaling only, 1 everything. row_int (may be
// null) gets 1 for each row found all-integer. 1 changed, 0 nothing,
// 3 a push failed, -1 an all-integer equality has no integer point.
int tighten_rhs(predata *pd, presize *ps, std::vector<char> *row_int, int int_only, int divide);

// Coefficients of integer columns in inequality rows reduced where the
// column's integrality and the rest of the row allow it (the right-hand side
// moves with them), integer columns that an equality holds at their lower
// bound fixed. lb_copy/ub_copy (both or neither): a bound copy of the caller
// that gets the upper bound a fixing sets. 0, 1, 2 (a coefficient became 0),
// 3 a push failed.
int try_coef_reduction(predata *pd, presize *ps, double *lb_copy, double *ub_copy);

// The semicontinuous links of pd->sclist (x = 0 or x >= ratio * z with z
// binary): in x's further inequality rows, x's coefficient shrinks to what
// covers the row at the ratio, or the indicator's coefficient takes up the
// room the row leaves (the right-hand side moving with it). 0 nothing (also
// without links), 1 changed, 2 a coefficient became 0.
int try_SC_coef(predata *pd, presize *ps);

// All-integer inequality rows rewritten with smaller integral coefficients
// and right-hand sides that keep the same integer points (covering and
// packing forms), columns that cannot be non-zero fixed, rows that never
// bind deleted; unit columns of all-integer equalities get the bound their
// residue forces. Both matrix copies are written; the caller compacts them.
// 0, 1, 2 (entries became 0 or columns were fixed), 3 a push failed,
// a negative model status.
int zq_rows_tighting(predata *pd, presize *ps);

// One rewrite of inequality row i read as dir (+1 or -1) times itself.
int zq_try_tight_row(predata *pd, presize *ps, int i, int dir);

// Equality row i with one unit integer column among integer columns: that
// column moves by the residue of the right-hand side modulo the others'
// common divisor. 1 a bound moved, 0 nothing, -1 the row has no integer
// point.
int zq_try_tight_row_eq(predata *pd, presize *ps, int i);

// Row i read as a covering row (dir times the row at least its right-hand
// side, dir the negated sense of an inequality): continuous columns may
// stand in it as long as none covers the row alone. Small columns that can
// never cover go, integer rows get capped, two-one or cover forms. 0, 1 or
// 2 (weights became 0), a negative status of a row deletion.
// keep, when given, lends its storage to the row's list and takes it back
// (a caller working many rows keeps one list for all of them).
struct tight_col;
int zq_try_tight_row_ge(predata *pd, presize *ps, int i, int dir,
                        std::vector<tight_col> *keep = nullptr);

// Row i read as a packing row (dir times the row at most its right-hand
// side): conflict edges for binary pairs that do not fit together, bounds
// of equality columns that no combination of the others completes, the
// divisor test of all-integer equalities, capped, halved, divided, lifted
// and cover forms of all-integer inequalities. 0, 1, 3 a push failed, -1
// an equality without an integer point, a negative status of a deletion.
// edge_log, when given, gets the literal pairs of every conflict edge the
// call asks for, in order.
int zq_try_tight_row_le(predata *pd, presize *ps, int i, int dir,
                        std::vector<tight_col> *keep = nullptr,
                        std::vector<int> *edge_log = nullptr);
// Asks the conflict graph for count edges again, given as literal pairs the
// way edge_log above lists them, with the room the packing rewrite allows.
void zq_tight_edges_again(predata *pd, const int *pairs, int count);

// One listed column of a row read in a direction and shifted to its
// bounds: y = x - lb (weight a > 0) or y = ub - x (complemented, weight -a).
struct tight_col {
  int j;         // column
  bool comp;     // shifted by its upper bound
  bool integer;  // integer column
  double p;      // weight, > 0
  double range;  // ub - lb, 1e300 when a bound is infinite
  double shift;  // the bound it is shifted by
  double w;      // new weight of a rewrite
};

// All-integer equality sum p_k y_k = h over the listed columns: a divisor
// that makes sum ceil(p_k / d) y_k = t an equality as well fixes every
// column that cannot be non-zero in both. 1 columns fixed, -1 every column
// had to be fixed (no point), 3 a push failed, 0 nothing.
int cal_gomory_eq_cut(predata *pd, presize *ps, std::vector<tight_col> &cols, double h);

// Writes v as column j's coefficient in row i in both matrix copies (an
// entry must exist); a coefficient that becomes 0 lowers the column's count
// and the nonzero count. The row's activity sums are recomputed.
void coef_stage_set(predata *pd, presize *ps, int i, int j, double v);
// Divides row i (right-hand side and every coefficient) by d > 0 in both
// copies and recomputes its sums.
void coef_stage_divide_row(predata *pd, int i, double d);
