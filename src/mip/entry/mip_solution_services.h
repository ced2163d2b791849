// Services on a MIP solution for the library's own callers: the fixing of
// continuous set members and semicontinuous columns around a restricted
// re-solve, and the linear slacks of a point.
#pragma once

#include <vector>

struct ZQmodel;

// Bounds set_vars_for_sets changed, to be put back by its restore call.
struct SavedSetBounds {
  int count = 0;            // changes made by the fixing call
  std::vector<int> cols;    // columns changed, in order
  std::vector<double> lb;   // their former lower bounds
  std::vector<double> ub;   // their former upper bounds
};

// Fixing mode (restore 0): continuous members of active sets and
// semicontinuous columns with a positive lower bound are narrowed to the
// side of the point x they are on; restore mode puts the saved bounds back.
void set_vars_for_sets(ZQmodel *model, const double *x, SavedSetBounds *saved, int restore);

// The window an integer column with value v and bounds [lb, ub] is fixed
// to for a restricted re-solve: the integer itself when v is one within
// ztol, else the interval between v and its integer toward zero (linear
// models); models with smooth nonlinear parts get [w - itol, v] or
// [v, w + itol] around w = trunc(v + itol). Clipped into [lb, ub].
void mip_integer_window(double v, double lb, double ub, bool smooth, double itol, double ztol,
                        double *lo, double *up);

// Slacks rhs - activity of a point (one per row), quadratic and nonlinear
// rows included. 0, or 2019 when a row could not be evaluated at the point.
int mip_point_slacks(ZQmodel *model, const double *x, double *slacks);
