// Helpers shared by the source files of the lpdata working record; not used
// outside src/mip/data/.
#pragma once

#include "mip/data/lpdata.h"

// Builds nobjlev, objlev and objlev_order from the dense cost vector
// (n entries); objlev and objlev_order must already point into the int
// block. 0 or 2001.
int lpdata_build_objlevels(lpdata *lp, const double *cost, double wtol);

// Cost of column j as the activity services read it: obj_dense, else the
// model's cost (from the sparse copy taken at allocation when present, so no
// model query runs on the update path), else 0.
double lpdata_cost_j(const lpdata *lp, int j);
