// Planes through three corners of a rectangle over a function's values at
// its four corners, for the members of two-operand operators. The
// triangulation's diagonal is chosen so that each plane lies on the bounding
// side of the fourth corner too: for a function convex over the rectangle
// an upper plane on or above all four corners is above it everywhere (and
// the mirror for a concave function and lower planes).
#pragma once

#include "instruct/store.h"

struct CornerValues {
  double x_lo, x_hi, y_lo, y_hi;   // the rectangle
  double f_ll, f_lh, f_hl, f_hh;   // f at (x_lo, y_lo), (x_lo, y_hi), (x_hi, y_lo), (x_hi, y_hi)
};
// Two rows z - plane {type} 0 on the constraint list: 'L' (upper) or 'G'
// (lower). A rectangle without area gives none.
int corner_planes(Equation &con, NumberTable &nums, const CornerValues &c, int z, int x, int y,
                  char type);
