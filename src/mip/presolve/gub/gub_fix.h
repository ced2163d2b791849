// The bound reasoning on a knapsack row grouped into GUB sets, and the set
// helper it keeps the row view current with. The view is the knapsack
// row view of the family: positions of the row (columns, coefficients,
// member codes), the group of each column (1 .. S sets, S+1 .. G other
// columns), per group its value, extreme positions and set origin, and the
// two activity slacks with their finite counts.
#pragma once

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

struct kfix_view {
  int r = -1;                 // the row
  int S = 0, G = 0, n = 0;    // sets, groups, positions
  const int *col = nullptr;   // [n] position columns
  const double *val = nullptr;  // [n] position coefficients
  double *gval = nullptr;     // [G] group values
  int *gpos = nullptr;        // [G] largest signed coefficient's position, -1 none
  int *gmin = nullptr;        // [S] smallest signed coefficient's position, -1 none
  int *code = nullptr;        // [n] member codes
  int *group = nullptr;       // [columns] group of each column
  const int *origin = nullptr;  // [S] set origins, or null
  double *a_lo = nullptr, *a_hi = nullptr;  // rhs' less the minimum / maximum activity
  int *n_lo = nullptr, *n_hi = nullptr;     // non-set groups with a finite minimum / maximum
  int *chg = nullptr, *nchg = nullptr, *chgmark = nullptr;  // changed-column list
  int *changed = nullptr, *fixed = nullptr, *eliminated = nullptr;  // result flags
  int from_set_check = 0;     // 1: no redundancy deletion, origins may exclude sets
  int *colwork = nullptr;     // [columns] work marks, zero between calls (two-row elimination)
  // Variable-bound rows: the implied-bound marks and the bounded-member map
  // (1 a column forced to zero by a binary, -1 a binary of the row, x+1 at
  // the binary bounding column x). Set only by kgub_check_for_fixed_ivbndup.
  const int *ivb = nullptr;
  int *bmap = nullptr;
};

// The checks. 0 done (flags tell what changed), 1 the row was deleted as
// redundant, -1 infeasible, 3 a push failed, or a row deletion's status
// outside 0 .. 2.
int kgub_check_for_fixed(predata *pd, const prepar *par, poststack *st, presize *ps,
                         kfix_view &v);

// The checks on a row whose set groups may also hold bounded columns (a
// column forced to zero by a binary of the set counts with its upper
// bound): always with redundancy deletion, no two-row elimination, and a
// bound rule for the bounded columns. v.bmap and v.ivb must be set.
// Results as above.
int kgub_check_for_fixed_ivbndup(predata *pd, const prepar *par, poststack *st, presize *ps,
                                 kfix_view &v);

// The GUB-set check of the view's set groups (origin: the view's group
// origin list, marked and unmarked in place). 0 nothing, 1 a set row was
// forced or deleted or a group switched off or the fixing check fixed
// columns, 2 or more a status of the fixing check, 3 a push failed, or a
// row deletion's status outside 0 .. 2.
int kgub_check_gub_sets(predata *pd, const prepar *par, poststack *st, presize *ps, kfix_view &v,
                        int *origin);

// Set g (0-based) lost a member (its column's group already 0): its
// extremes are found again and the slacks move with its contributions.
void update_sets_row_bounds(int g, int *gmin, int *gpos, int n, const int *col, const double *val,
                            const int *code, const int *group, double *a_hi, double *a_lo);

// The same for a view whose set groups hold bounded columns (bmap entry
// 1 or more), which count with coefficient times upper bound.
void update_sets_row_bounds_ivbndup(int g, int *gmin, int *gpos, int n, const int *col,
                                    const double *val, const int *code, const int *group,
                                    const int *bmap, double *a_hi, double *a_lo,
                                    const predata *pd);

// Adds bit 4 to *flags when a row of column j, read with plain column
// bounds, implies its upper bound, bit 2 when one implies its lower bound.
void set_is_free(int j, predata *pd, const prepar *par, int *flags);

// Eliminates continuous column j, which sits in two live rows (one of them
// an equality), by substituting it through an equality into the other row;
// a column both rows hold must cancel. The groups of the caller's row r
// are cleared first. 0 nothing done, 2 eliminated, 3 a push failed.
int eli_j(int j, predata *pd, const prepar *par, poststack *st, presize *ps, int *marks,
          int *group, int r);

// Eliminates column j, which sits in one live equality row only, with
// that row (postsolve record 5); the groups of the caller's row r are
// cleared first. 0 nothing done, 1 eliminated, 3 a push failed.
int eli_j_sing(int j, predata *pd, const prepar *par, poststack *st, presize *ps, int *group,
               int r);

}  // namespace kgub
