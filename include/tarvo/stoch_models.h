/* libtarvo64: models and solutions of a stochastic model once its event
   tree is built: the deterministic equivalents the stochastic data keep,
   single scenario models, scenario names, and the primal and dual values of
   every scenario (in the order rows and columns were loaded) and of every
   node (in stage order). */
#ifndef TARVO_STOCH_MODELS_H
#define TARVO_STOCH_MODELS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* The deterministic equivalent of `type` (-1 chosen, 0 node-wise, 1
   scenario-wise, 2 chance-constrained) as the stochastic data keep it (not
   to be deleted), or a copy the caller owns; null with the error: 2010,
   2309, 2009 when none is available, 2330 / 2360 for a tree too large,
   2377 when both default sample sizes are set. */
ZQ_API ZQmodel *ZQgetDeteqModelPtr(ZQmodel *model, int type, int *error);
ZQ_API ZQmodel *ZQgetDeteqModel(ZQmodel *model, int type, int *error);
/* A new model of the model's environment holding scenario `scenario`'s
   instance of the core (-1 default values, -2 the average, -3 the median,
   -4 the core as it stands). The caller owns and deletes it, also when
   `error` reports a failure (the model is then left empty). */
ZQ_API ZQmodel *ZQgetScenarioModel(ZQmodel *model, int scenario, int *error);
/* Explicit scenario names: the index of a name (2009 without names, 2012
   absent) and the name of a scenario ("_SC%06d" when it has none; the
   buffer holds 256 bytes). */
ZQ_API int ZQgetScenarioIndex(ZQmodel *model, const char *name, int *index);
ZQ_API int ZQgetScenarioName(ZQmodel *model, int scenario, char *name);

/* Solutions after a stochastic solve: 0, 2010, 2309, 2009 before the tree
   is built or when no solve left the quantity, 2012 a scenario or stage
   out of range. Scenario vectors hold every row or column of the core,
   node vectors those of the node's stage. */
ZQ_API int ZQgetScenarioPrimalSolution(ZQmodel *model, int scenario, double *x, double *obj);
ZQ_API int ZQgetScenarioObjective(ZQmodel *model, int scenario, double *obj);
ZQ_API int ZQgetScenarioSlacks(ZQmodel *model, int scenario, double *slacks);
ZQ_API int ZQgetScenarioDualSolution(ZQmodel *model, int scenario, double *duals);
ZQ_API int ZQgetScenarioReducedCost(ZQmodel *model, int scenario, double *reduced_costs);
ZQ_API int ZQgetNodePrimalSolution(ZQmodel *model, int scenario, int stage, double *x);
ZQ_API int ZQgetNodeDualSolution(ZQmodel *model, int scenario, int stage, double *duals);
ZQ_API int ZQgetNodeReducedCost(ZQmodel *model, int scenario, int stage, double *reduced_costs);
ZQ_API int ZQgetNodeSlacks(ZQmodel *model, int scenario, int stage, double *slacks);
/* The value of every stochastic parameter (ZQ_IINFO_NUM_SPARS entries)
   under a scenario, and the scenario's probability. */
ZQ_API int ZQgetStocParOutcomes(ZQmodel *model, int scenario, double *values, double *prob);

ZQ_EXTERN_C_END

#endif
