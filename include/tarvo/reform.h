/* libtarvo64: reformulations of instruction-list models that hosts and the
   stochastic solvers call directly: a reduced model with the eliminated
   values restored after its solve, an aggregated model, copies that keep
   what the restore needs, and stages completed from the model's structure. */
#ifndef TARVO_REFORM_H
#define TARVO_REFORM_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* A reduced model of a nonlinear instruction-list model: variables fixed by
   their bounds or by one-variable rows, free column singletons and slack
   columns, and variables of two-variable equalities are eliminated. *status
   is 13 (nothing built, *out is the model), 14 (*out is the reduced model,
   owned by the caller) or 3 (the model is infeasible; *out is cleared, the
   rows that prove it are in the model's IIS record). */
ZQ_API int ZQmodelReduction(ZQmodel **out, ZQmodel *model, int *status);
/* Copies the solution of a reduced or aggregated model `solved` into the
   full model and computes the eliminated variables and their rows' duals. */
ZQ_API int ZQrestoreSolution(ZQmodel *solved, ZQmodel *model);
/* An aggregated model: the listed rows (-1 the objective) no longer refer to
   free continuous variables that equality rows define. *status 13 (nothing
   built, *out null) or 14 (*out is the aggregated model). */
ZQ_API int ZQmodelAggregation(ZQmodel **out, ZQmodel *model, int nrows, const int *rows,
                              int *status);
/* A copy of the model together with its elimination lists. */
ZQ_API ZQmodel *ZQcopyIMData(ZQmodel *model, int *error);
/* Completes the stages of rows and columns (negative: unknown) of a model
   of `nstages` stages; given stages are never changed. */
ZQ_API int ZQdeduceStages(ZQmodel *model, int nstages, int *row_stage, int *col_stage,
                          const int *par_stage);

ZQ_EXTERN_C_END

#endif
