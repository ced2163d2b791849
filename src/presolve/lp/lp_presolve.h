// The simplex's own LP presolve: the reduction kernel ZQprep, the presolved
// LP it builds (blp) and the postsolve information (rinfo) that maps a
// solution of the presolved LP back to the full LP.
#pragma once

// The presolved LP. Row types: 1 "less or equal", 0 equality. Column bound
// types: 0 both bounds, 1 only an upper bound, 2 only a lower bound, 3 free.
struct blp {
  int m;            // rows
  int n;            // columns
  double *cost;     // [n] costs
  double objconst;  // objective constant
  int *colbeg;      // n + 1 entries
  int *rowidx;      // [colbeg[n]] row of each entry
  double *values;   // [colbeg[n]] value of each entry
  double *rhs;      // [m] right-hand sides
  double *lb;       // [n] lower bounds
  double *ub;       // [n] upper bounds
  int *coltype;     // [n] bound type of each column
  int *rowtype;     // [m] 1 'L', 0 'E' (the reduced model has no other types)
};

// Postsolve information. Record k holds entries recbeg[k] .. recbeg[k+1]-1:
// (j, c0), (k1, a1), ... meaning x_j = c0 + a1 x_k1 + ...; records are
// evaluated last first. Removal markers in the maps: colmap -1 empty
// column, -2 fixed column, -3 - r substituted out through model row r;
// rowmap -1 empty row, -2 redundant or free row, -3 pivot row.
struct rinfo {
  int status;      // presolve outcome (optimal, infeasible, unbounded or reduced)
  int nrec;        // postsolve records
  int *recbeg;     // [nrec + 1] record starts in recidx / recval
  double *recval;  // record values
  int *recidx;     // record indices
  int *rowmap;     // [m] reduced row of each original row, -1 removed
  int *colmap;     // [n] reduced column of each original column, -1 removed
  // Dual records of the substitutions, in the order they were made: record
  // k holds subbeg[k] .. subbeg[k+1]-1, the pivot (row, coefficient) first,
  // then the substituted column's other entries (row, coefficient) at that
  // moment, in the kernel's rows ("G" rows negated); subcost[k] is the
  // column's cost then (minimisation form). Replayed last first, they give
  // the duals of the pivot rows.
  int nsub;         // substitution records
  int *subbeg;      // [nsub + 1] record starts in subrow / subval
  int *subrow;      // rows of the record entries
  double *subval;   // coefficients of the record entries
  double *subcost;  // [nsub] column cost at each substitution
};

// Settings handed to the kernel.
struct prepset {
  double infinity;  // bounds at or beyond this are infinite
  double feastol;   // primal feasibility tolerance
  double opttol;    // dual feasibility tolerance
  double aijzero;   // coefficients below this are zero
  int prefill;      // fill allowed per substitution
  int prefree;      // free-column substitution on
  int predual;      // dual reductions on
  int prebnd;       // bound tightening level
};

// The LP the kernel reads: minimisation form, the matrix column-wise
// without gaps; row types 1 "L", -1 "G", -2 "N", 0 equality.
struct prepinput {
  int m;                  // rows
  int n;                  // columns
  const double *cost;     // [n] costs
  double objconst;        // objective constant
  const int *colbeg;      // n + 1 entries
  const int *rowidx;      // [colbeg[n]] row of each entry
  const double *values;   // [colbeg[n]] value of each entry
  const double *rhs;      // [m] right-hand sides
  const double *lb;       // [n] lower bounds
  const double *ub;       // [n] upper bounds
  const int *rowtype;     // [m] 1 'L', -1 'G', 0 'E', -2 'N'
};

struct ZQmodel;

// Presolves lp into *out and *info (both zeroed by the caller). Returns 0,
// 2 (m + n) when memory runs out, or the proof of infeasibility or
// unboundedness: a row index + 1 (a row that cannot be satisfied) or the
// bitwise complement of a column index (a column whose bounds cross or
// whose cost drives it to an absent bound).
int ZQprep(ZQmodel *model, const prepinput *lp, const prepset *set, blp *out, rinfo *info);

void freeblp(blp *b);
void freerinfo(rinfo *r);

// Evaluates the postsolve records of info from the last to the first over
// the full column values x (the kept columns already hold their values).
void prep_apply_records(const rinfo *info, double *x);
