// A small relaxed form of an instruction-list model, standing in for the
// full convex relaxation until that is built: every nonlinear operator
// result, and every operand of one that is not a plain variable, becomes an
// auxiliary column defined by an equality row of its own, so that the
// objective and the original rows become linear in the original and
// auxiliary columns. Only arithmetic, SQR, POWER and EXP are taken.
#pragma once

#include <vector>

#include "foundation/lt_time.h"
#include "model/model.h"

// One row of the relaxed form: linear rows hold their coefficients only; a
// defining row of a nonlinear operator holds its code (operands, operator,
// then "- w" for its auxiliary column w) and, in the matrix, its operand
// columns (coefficient 0) and w (coefficient -1).
struct RelaxRow {
  char type = 'E';
  double rhs = 0.0;
  std::vector<int> cols;      // columns with a nonzero in the row, ascending
  std::vector<double> coef;   // their coefficients
  std::vector<int> code;      // postfix code of a nonlinear row, empty when linear
};

// The least-squares recognition result kept with the relaxed form.
struct LsqRecord {
  int verdict = 0;          // 0 not decided, 1 least squares
  int p = 0, r = 0;         // parameter and residual counts
  std::vector<int> params;  // parameter columns
  std::vector<int> resids;  // residual columns
  lt_time start{};          // start of the fit
};

// The relaxed model.
struct RelaxedModel {
  ZQmodel *model = nullptr;     // the model it was built from
  int n_orig = 0;               // columns of the model (the first columns here)
  int m_orig = 0;               // rows of the model (the first rows here)
  int ncols = 0;                // all columns
  int objsense = 1;             // ZQ_MIN or ZQ_MAX
  double objconst = 0.0;        // objective constant
  std::vector<double> cost;     // [ncols] objective coefficients
  std::vector<double> nums;     // number operands of the rows' code
  std::vector<RelaxRow> rows;   // original rows first, then defining rows
  std::vector<int> col_beg;     // [ncols + 1] column starts of the nonzeros below
  std::vector<int> col_row;     // row of each nonzero, ascending within a column
  std::vector<double> col_coef; // coefficient of each nonzero
  std::vector<double> x;        // [ncols] current values (start point on entry)
  LsqRecord lsq;                // recognition result
  // solution block
  bool has_sol = false;         // true once a fit installed a result
  double obj = 0.0;             // objective of the result
  int status = 12;              // model status of the result
  double nlp_iter = 0.0;        // evaluations of the fit
  double solve_secs = 0.0;      // seconds of the fit
};

// Builds the relaxed form of the model's instruction lists: 0, 2001, 2029
// for a model without instruction lists or with an operator the stand-in
// does not take.
int setup_relax_standin(ZQmodel *model, RelaxedModel *relaxed);

// Value of row i at x (the row's function minus its right-hand side); 0 or
// an evaluation error (2029 for a code the stand-in does not evaluate, 2019
// for a result that is not finite).
int relax_row_value(const RelaxedModel &relaxed, int row, const double *x, double *value);
