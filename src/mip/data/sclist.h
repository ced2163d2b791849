// SClist: the explicit list of semi-continuous links. A column x that is
// either 0 or lies in [L, U] is switched by a binary y through
// variable-bound rows x <= U y and x >= L y (or through its only row when y
// occurs nowhere else). The column classification flags such pairs; this
// list names them for MIP presolve, probing and branch and bound, and
// re-checks an entry after bounds changed. The same file declares the
// set-up step that tightens integer bounds of all-integer equality rows.
#pragma once

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"

struct ZQmodel;

// One link: x >= ratio * y through lrow, x <= U y through urow.
struct SClink {
  int ycol;      // the switching binary y
  int xcol;      // the switched column x
  int lrow;      // lower-link row (x >= L y), -1 when none
  int urow;      // upper-link row (x <= U y), -1 when none
  double ratio;  // L of x >= L y; 1.0 without a lower-link row
};

struct SClist {
  SClink *entries;  // the links, count in use, room for capacity
  int *colpos;      // per column (n + ecap - eused): entry index + 1, 0 when none
  int count;        // entries in use
  int capacity;     // entries allocated
};

// Builds the list from the column flags; returns the number of entries.
int lpdata_setup_SClist(ZQmodel *model, lpdata *lp, const ipdata *ip, const double *lb,
                        const double *ub, const double *rhs, SClist *list, int *marks,
                        const int *active);
void lpdata_delete_SClist(SClist *list);
// 1 when entry i still holds (its ratio is then recomputed), else 0.
int lpdata_check_SClist_i(int i, const lpdata *lp, const ipdata *ip, const double *lb,
                          const double *ub, const double *rhs, SClist *list, const int *active);
// Integer bound steps of all-integer equality rows; 1 when a bound moved.
int lpdata_int_SC_lj(lpdata *lp, const ipdata *ip, const double *rhs, const SClist *list,
                     int *ilb, int *iub, double tol, int *rowmarks, const int *active);
