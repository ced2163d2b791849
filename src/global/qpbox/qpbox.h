// Services of the quadratic box search: the method check that decides
// whether a global QP model goes to the quadratic branch and bound, the
// conversion of objective-only variables into binary choices, and the box
// steps of the search (installing a box in the relaxation, tightening it
// from reduced costs, choosing the branching column, splitting the box).
#pragma once

#include "global/bnb/gop.h"
#include "global/qp/qp_relax.h"

struct ZQmodel;

// Writes 1 when every quadratic block suits the quadratic branch and bound,
// 0 otherwise; returns 0 or 2001.
int gop_check_quad_method(ZQmodel *model, int *method);

// Turns continuous variables occurring only in the objective's quadratic
// block, without a convex square there, into choices between their bounds.
int gopquad_intvar(ZQmodel *model);

// Box steps of the quadratic branch and bound.
int gopquad_modify_model(ZQmodel *relax, const Box *box, const dsave *d);
void gopquad_reduce_bound(ZQmodel *model, Box *box, const double *dj, double *ratio);
int gopquad_branch(ZQmodel *model, const Box *box, const dsave *d, int *column);
int gopquad_decomp_box(Box *pool, Box *box, int column, char type, double boxtol);
