// The work record of one model reduction (ZQmodelReduction) and the phases
// that fill it, in the order the driver runs them: set-up and fixing by
// bounds, the first sweep of one-variable rows and the propagation of
// fixings, free column singletons and slack columns, two-variable
// equalities with their cycle check, and the reduced code. Every phase
// reads and writes only this record; the driver builds the reduced model
// from it or reports the infeasible rows it found.
#pragma once

#include <vector>

#include "global/reduce/reduce_common.h"

// Elimination state of a variable: kKept, 0..n-1 position in the fixed
// list, n..2n-1 n + position in the substitution list, 2n protected.
constexpr int kKept = -1;

// Kinds of rows.
enum RowKind : int {
  kRowKept = 0,        // stays as it is
  kRowFixing = 1,      // fixed its variable, or agreed with an earlier fixing
  kRowSingleton = 2,   // always satisfied through a free column singleton
  kRowPair = 4,        // a two-variable equality that defines one of them
  kRowSlack = 8,       // an equality whose slack column was substituted: now an inequality
};

// One entry of the fixed or substitution list; r, other and other_coef
// only for the substitutions of two-variable equalities: var = (r - other_coef * other) / coef.
struct ElimEntry {
  int var;
  int row;
  double coef;
  double r = 0;
  int other = -1;
  double other_coef = 0;
  bool dropped = false;  // a cycle member taken back: no longer eliminated
};

struct ReduceWork {
  ZQmodel *m = nullptr;
  int n = 0, nrows = 0;
  double tau = 0, phi = 0, iota = 0;  // bound and equality, implied-bound and integrality tolerances
  // column copy: the active entries of a column first, count per column
  std::vector<int> cbeg, ccnt, crow;
  std::vector<double> cval;
  // row copy: active entries first, count per row; per entry its column's nonlinear flag
  std::vector<int> rbeg, rcnt, rcol;
  std::vector<double> rval;
  std::vector<char> rnl;
  // per row
  std::vector<double> rhs;      // right-hand side with fixed contributions moved in
  std::vector<char> type;       // row types ('E', 'L', 'G', 'N')
  std::vector<int> kind;        // RowKind
  std::vector<char> row_nl;     // the row has nonlinear entries
  // per variable
  std::vector<double> lb, ub, val;  // current bounds; fixed values (0 elsewhere)
  std::vector<int> state;           // elimination state
  std::vector<int> fix_row;         // row that fixed the variable, -1 its bounds or none
  std::vector<char> nl_var;         // nonlinear anywhere (objective or matrix)
  std::vector<char> obj_nl;         // in the nonlinear objective
  std::vector<char> is_int;         // not continuous
  std::vector<double> cost;         // linear objective coefficients
  // lists
  std::vector<ElimEntry> fixed, subst;
  std::vector<int> fix_stack;
  NumberTable nums;  // the model's number table with the numbers of the reduced code
  // outcome of the phases
  bool infeasible = false;
  std::vector<int> iis;  // infeasible rows in the order found
  int error = 0;
};

int reduce_setup(ReduceWork &w, ZQmodel *m);
bool reduce_is_fractional(const ReduceWork &w, double v);
bool reduce_infinite(double bound);  // at or beyond 1e30 in magnitude
// Value of row `row`'s code at the fixed values, every variable not fixed
// taken as 0 except `var` at `at` (var -1 none). Interpreter errors as they are.
int reduce_row_value(ReduceWork &w, int row, int var, double at, double *f);
void reduce_fix_by_bounds(ReduceWork &w);
void reduce_single_rows(ReduceWork &w);
void reduce_propagate(ReduceWork &w);
void reduce_singleton_columns(ReduceWork &w);
void reduce_two_variable_rows(ReduceWork &w);
void reduce_break_cycles(ReduceWork &w);
// The reduced code of every objective and row (ChildCode) and the row
// types of the reduced model.
int reduce_write_code(ReduceWork &w, ChildCode &out);
