// Rows with exactly one binary and at least two other terms, grouped by
// their other terms being parallel (same columns, proportional
// coefficients): each such row ties its binary to one common expression
// of the other columns. A cardinality row over the group's binaries gives
// the expression a lower bound, carried by a new continuous column that
// replaces the rows it makes redundant; pairs of rows bounding the
// expression from opposite sides give conflict edges between their
// binaries, and a row the other implies (alone or with a two-binary GUB
// row) is deleted.
#pragma once

#include "mip/presolve/presolve_data.h"

// The member record handed to the cardinality step.
struct onebinrec {
  int lit;       // the binary column, or -1 - column when the complement forces
  int row;       // the member row, -1 once deleted
  int member;    // index of the member in the group
  double ratio;  // threshold of the common expression when the literal is 1
};

// One pass. 0 nothing changed, 1 rows deleted, 2 a bound column was added
// as well (conflict edges alone leave 0).
int mip_dup_check_onebin_rows(predata *pd, presize *ps);

// 1 + the only GUB row (class 3 or 15) holding both columns a and b, or 0
// (none, several, or a column not present). *ca / *cb: whether a / b enter
// that row complemented. rowwork: one int per row, its slots of both
// columns' rows cleared on entry and left set.
int mip_check_if_same_gub(const predata *pd, int a, int b, int *rowwork, int *ca, int *cb);

// The cardinality step over the m member records: the bound column
// reduction when a cardinality row over the retained literals is found.
// colmark / rowcnt: zero on entry and on return; rowlist: one int per
// row. Returns deleted + added (0 when nothing ran).
int check_onebin_rows_invarknap(predata *pd, presize *ps, int *colmark, int *rowcnt,
                                double total, int *rowlist, onebinrec *recs, int m);

// The bound column for a cardinality requirement of C over the k retained
// records (sorted by ratio). Nothing happens unless 1 <= C <= k and a
// column may still be added.
void del_redu_cons_tigh(int C, int k, onebinrec *recs, predata *pd, presize *ps, double total,
                        int *deleted, int *added);
