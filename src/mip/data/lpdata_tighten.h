// Bound tightening from row activity bounds: every row (and the objective
// under a cutoff) implies bounds for each of its columns. These routines
// derive the candidates, confirm suspicious ones by recomputing the source
// row, and apply them - to continuous columns in a sweep, to integer columns
// with rounding, and to integer columns of all-integer equality rows by a
// step argument. Every applied change is reported to the activity updates.
//
// Results: 1 some bound changed, 0 none, -1 infeasible (implied bounds cross).
#pragma once

#include "mip/data/lpdata.h"

#include <cmath>

struct ZQmodel;

// Whether one source (a row or the objective under a cutoff) can offer a
// column with coefficient a and finite bounds l < u (width w, |l| + |u| =
// span) nothing beyond [l, u]: each side whose other terms are all finite
// (min_full, max_full) leaves at least |a| w of room, minres above it and
// maxres below minus it, with a relative margin of 1e-9 on the sizes, far
// above the rounding of the candidate arithmetic.
inline bool lpdata_source_quiet(bool min_full, double minres, bool max_full, double maxres,
                                double a, double w, double span) {
  constexpr double kMargin = 1e-9;
  const double need = std::fabs(a) * w, scale = std::fabs(a) * span;
  return (!min_full || minres >= need + kMargin * (std::fabs(minres) + scale)) &&
         (!max_full || maxres <= -(need + kMargin * (std::fabs(maxres) + scale)));
}

// Implied bounds of one column, as the candidate search returns them.
struct lpdata_implied {
  int has_lb;  // 1 when nlb is a candidate
  int has_ub;  // 1 when nub is a candidate
  double nlb;  // best implied lower bound (starts at the current l)
  double nub;  // best implied upper bound (starts at the current u)
  int src_lb;  // row that gave nlb, -1 the objective, -2 none
  int src_ub;  // row that gave nub, -1 the objective, -2 none
};

int lpdata_lp_tighing(lpdata *lp, double *lb, double *ub, const double *rhs, int with_obj,
                      const int *intmap, double A, double B, double rtol, double eqtol,
                      const int *ilb, const int *iub, int relax_only, const int *mask1,
                      const int *mask2, int maxlen, int *count);
int lpdata_find_lp_tig_bound_j(int j, lpdata *lp, const double *lb, const double *ub,
                               const double *rhs, int with_obj, double A, double B, double tol,
                               const int *intmap, const int *ilb, const int *iub,
                               const int *mask, const int *skip, lpdata_implied *out);
int lpdata_ip_tighing_j(int j, lpdata *lp, ZQmodel *model, int with_obj, const int *intmap,
                        double tol, double A, double B, int *ilb, int *iub, const double *rhs,
                        double *lb, double *ub, const int *mask, int write_back);
int lpdata_ip_tighing(lpdata *lp, ZQmodel *model, int nint, int with_obj, const int *intlist,
                      double tol, double A, double B, const int *intmap, int *ilb, int *iub,
                      const double *rhs, double *lb, double *ub, double *work, const int *mask1,
                      const int *mask2, int *fixed, int write_back, int to_model);
int lpdata_ip_row_tighing(lpdata *lp, ZQmodel *model, const int *intmap, int *ilb, int *iub,
                          double tol, const double *rhs, double *lb, double *ub, double *work,
                          const int *mask1, const int *mask2, int *fixed, int write_back,
                          int to_model);
