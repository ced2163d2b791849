// Perspective reformulation of separable convex terms of switched variables.
// A continuous x that a binary z switches off (x - u z <= 0) lets its term
// c/2 x^2 be replaced by the perspective c/2 x^2 / z: as rotated cones
// (t, z, x) with 2 t z >= x^2, or as epigraph columns t recorded in a
// perspective list from which perspective cuts are separated later.
#pragma once

struct ZQpersp_data;

// Finds each variable's indicator: a non-continuous column with upper bound
// at most 1.5 sharing a two-entry row of right-hand side 0 (not 'E') with
// it. indmap[i] is the indicator's index + 1 (0 none); onval[i] the value x
// takes at least when its indicator is 1. vtype may be null (nothing found).
// Returns 0 or 2001.
int perspective_reformulation_check(int nvars, const int *cbeg, const int *clen,
                                    const int *crow, const int *rbeg, const int *rlen,
                                    const int *rcol, double flttol, const double *rval,
                                    const double *rhs, const char *rtype, const char *vtype,
                                    const double *lb, const double *ub, double *onval,
                                    int *count, int *indmap);

// The triplet model the reformulation rewrites (growable by the caller).
struct persp_model {
  int *nvars;             // columns in use (in/out)
  double *cost, *lb, *ub; // per column
  double *start;          // start values, or null
  int *annz;              // linear triplets in use (in/out)
  int *arow, *acol;       // linear triplets
  double *aval;
};

// Cone form: for each (x, c) an epigraph column t with cost c (objective) or
// entry c in the row, and a rotated cone block (t, z, x) over two quadratic
// slots (first/second columns). The caller has room for n columns, n
// triplets, n cone blocks and 2n quadratic slots.
void perspective_reformulation(int n, const int *vars, const double *coef, const int *indmap,
                               int form_row, const persp_model &pm, int *qnnz, int *qcol1,
                               int *qcol2, int *ncone, int *cone_beg, char *cone_type);

// List form: the same epigraph columns, and one list entry (on-value, x, t,
// z) per pair; the list grows by doubling. Returns 0 or 2001.
int perspective_cuts_setup(ZQpersp_data *list, int form_row, int n, const int *vars,
                           const double *coef, const int *indmap, const double *onval,
                           const persp_model &pm);
