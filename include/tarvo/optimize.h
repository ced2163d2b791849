/* libtarvo64: the optimize entry and its routes. */
#ifndef TARVO_OPTIMIZE_H
#define TARVO_OPTIMIZE_H

#include "base.h"

/* Method codes of ZQoptimize and ZQ_IPARAM_SOLVER_METHOD. */
#define ZQ_METHOD_FREE 0
#define ZQ_METHOD_PSIMPLEX 1
#define ZQ_METHOD_DSIMPLEX 2
#define ZQ_METHOD_BARRIER 3
#define ZQ_METHOD_NLP 4
#define ZQ_METHOD_MIP 5
#define ZQ_METHOD_MULTIS 6
#define ZQ_METHOD_GOP 7
#define ZQ_METHOD_IIS 8
#define ZQ_METHOD_IUS 9
#define ZQ_METHOD_SBD 10
#define ZQ_METHOD_SPRINT 11
#define ZQ_METHOD_GA 12

/* Nonlinear solver codes (ZQ_IPARAM_NLP_SOLVER). */
#define ZQ_NMETHOD_FREE 4
#define ZQ_NEMTHOD_LSQ 5
#define ZQ_NMETHOD_QP 6
#define ZQ_NMETHOD_CONOPT 7
#define ZQ_NEMTHOD_SLP 8
#define ZQ_NMETHOD_MSW_GRG 9

/* Multithreading modes (ZQ_IPARAM_MULTITHREAD_MODE). */
#define ZQ_MTMODE_FREE (-1)
#define ZQ_MTMODE_EXPLCT 0
#define ZQ_MTMODE_PPCC 1
#define ZQ_MTMODE_PP 2
#define ZQ_MTMODE_CCPP 3
#define ZQ_MTMODE_CC 4

ZQ_EXTERN_C_BEGIN

/* Solves the loaded continuous model; status (may be null) receives the
   model status. */
ZQ_API int ZQoptimize(ZQmodel *model, int method, int *status);
/* Loads into the empty model dual the explicit dual of the linear model. */
ZQ_API int ZQgetDualModel(ZQmodel *model, ZQmodel *dual);
/* Loads the next alternative optimal solution of the solved linear model;
   status (may be null) receives a model status in the cases that have one. */
ZQ_API int ZQgetNextBestSol(ZQmodel *model, int *status);
/* Tells whether the quadratic part of the model is convex: 0 when it is (the
   barrier's solution is left in the model) or there is nothing to check, 2018
   when it is not. */
ZQ_API int ZQcheckConvexity(ZQmodel *model);
/* Solves a model whose objective is a sum of squares of linear or smooth
   terms over equality rows by Levenberg-Marquardt; status (may be null)
   receives the model status. 2071 when the model is not of that form. */
ZQ_API int ZQsolveLSQ(ZQmodel *model, int *status);
/* Solves a nonlinear model, with or without integer columns, by successive
   linear (or mixed-integer linear) approximations; status (may be null)
   receives the model status. */
ZQ_API int ZQoptimizeSLP(ZQmodel *model, int *status);
/* Solves a model with quadratic terms, cones or semidefinite blocks, with or
   without integer columns: the barrier first, else a reformulation into a
   linear, convex-quadratic or conic sub-model; status (may be null) receives
   the final solution status. */
ZQ_API int ZQoptimizeQP(ZQmodel *model, int *status);

ZQ_EXTERN_C_END

#endif /* TARVO_OPTIMIZE_H */
