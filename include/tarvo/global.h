/* Global solver services a host calls directly: the bound reduction of an
 * instruction-list model by a short bounding run of the global solver. */
#ifndef TARVO_GLOBAL_H
#define TARVO_GLOBAL_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Tightened variable bounds of an instruction-list model. lower and upper
   (n entries each) and status may be null; with both bound outputs null
   nothing is done. 2029 for a model without instruction lists; a model
   without nonlinear terms gets 0 with nothing written. */
ZQ_API int ZQboundReduction(ZQmodel *model, double *lower, double *upper, int *status);

/* Feasibility verdict by constraint propagation over the model's bounds:
   status 3 when the rows and bounds are proven infeasible, else 14. The
   model is left as it was (a model without instruction lists gets one built
   on a private copy). */
ZQ_API int ZQboundPropagation(ZQmodel *model, int *status);

/* Solves the model to global optimality: the convex, linear, conic and
   quadratic classes by their own solvers, every other model by the box
   search. The solution status goes through status (may be null). 2038 for
   a black-box evaluator or an operator the search cannot bound. */
ZQ_API int ZQsolveGOP(ZQmodel *model, int *status);

ZQ_EXTERN_C_END

#endif
