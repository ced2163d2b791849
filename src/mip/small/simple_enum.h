// The simple enumerator's row tests and structure test: which working
// models it can enumerate over their binary-range integer columns (every
// other unfixed column computable from them at a leaf), and the
// infeasibility and redundancy tests of rows from the row activity bounds
// of the working copy, which replace a relaxation solve at each node.
#pragma once

struct bnbdata;
struct lpdata;

// Complement (-1 - row) of the first infeasible row under the integer
// bounds ilb/iub, else 0; *pos the tightest row (-1 none). Rows whose
// activity bounds are marked unsafe are recomputed first. `unused` is not
// read.
int all_test_infeas_rows(bnbdata *b, lpdata *lp, const double *rhs, const int *ilb, const int *iub,
                         int unused, double tol, int *pos);

// The same over the rows of column col only: the complement of the first
// infeasible row, (rows of the column + 1) when every one is redundant,
// else 0; *pos and *best the tightest row and its score, the score raised
// by the row's coefficient maximum when coefmax is given.
int test_infeas_rows_col(bnbdata *b, int col, const double *rhs, const int *ilb, const int *iub,
                         int *pos, double tol, double *best, const double *coefmax);

// 1 when the structure admits the enumerator: *nfree gets the number of
// free columns (0 on refusal), list the free columns in the order they are
// assigned at a leaf, rowcnt (m ints) the settled entries of each row.
int bnb_check_if_simple_enum(bnbdata *b, int *nfree, int *list, int *rowcnt);

// Depth-first enumeration of the binary-range integer columns (integer
// bounds one apart) of the working model, the free columns computed at
// every leaf. x (n, or null) steers order and direction, w (n, or null)
// weighs the order. Global mode (local 0): solutions go to the incumbent
// update under the record's cutoff; local mode: the best one is kept in
// best_obj / best_x and *local_found set. *found is 1 only when the search
// ran to its end and accepted a solution. Every integer bound and row
// activity bound it changed is put back. Result 0, 2017, 2023 or the
// incumbent update's error.
int bnb_simple_enumerator(bnbdata *b, const double *x, const double *w, int *found, int *iwork,
                          double *dwork, int liwork, int ldwork, int stop_first, int local,
                          int *local_found, const double *rhs, double *best_obj, double *best_x);

// Assigns the free columns of list (nfree) at a leaf from the point x (the
// settled columns known), adding cost times value to *obj; 1 when each
// found a value within its bounds and the rows whose other entries are
// known, else 0.
int set_singletons(bnbdata *b, double *x, double *obj, const double *rhs, const int *list,
                   int nfree);

// Enumeration-only root (solver type 3): the simple enumerator in global
// mode over the working model, its order steered by the relaxation point x.
// 1 when it ran to its end with an accepted solution (the incumbent is then
// optimal) and *err 0; else 0 with *err the enumerator's error (2017, 2023
// or the incumbent update's), or *err 0 when it declined the model or
// accepted nothing: the search goes on.
int bnb_enumerate_root(bnbdata *b, const double *x, int *err);
