/* libtarvo64: models and solutions of a stochastic model once its event
   tree is built: the deterministic equivalents the stochastic data keep,
   single scenario models, scenario names, and the primal and dual values of
   every scenario (in the order rows and columns were loaded) and of every
   node (in stage order). */
#ifndef TARVO_STOCH_MODELS_H
#define TARVO_STOCH_MODELS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Solves the stochastic model (deterministic equivalent, or the method set
   by ZQ_IPARAM_STOC_METHOD) after the benchmark and wait-and-see solves;
   status (may be null) receives the solution status. Results are read as
   stochastic information items and scenario solutions. 0, 2010, 2309 no
   stochastic data, 2006 an unknown method, 2377 both default sample sizes
   set when sampling is needed, and the codes of the methods. The model's
   parameters are as before the call. */
ZQ_API int ZQsolveSP(ZQmodel *model, int *status);
/* Solves a linear or mixed-integer model by SBD decomposition over its
   blocks: stage 0 the master, stages from 1 on the slaves, linked only
   through stage 0's columns. The row and column stages are both given or
   both null (then the model's block structure, or for a mixed-integer
   model the split of integer and continuous columns, decides). 0, 2010,
   2025 one stage array only, 2040 no usable structure, 2072 a structure the
   method cannot use, 2338 a single block, 2384 the cut limit. */
ZQ_API int ZQsolveSBD(ZQmodel *model, int nStages, const int *rowStages, const int *colStages, int *status);
/* The cut model of the last SBD solve, owned by the caller: the core in
   stage order (minimised), one free recourse column per slave with cost 1,
   the master's cuts, and per slave stage a row "stage cost - recourse <= 0".
   Null with 2010 (no model, or no SBD solve yet) or 2309. */
ZQ_API ZQmodel *ZQgetSBDModel(ZQmodel *model, int *error);

/* The deterministic equivalent of `type` (-1 chosen, 0 node-wise, 1
   scenario-wise, 2 chance-constrained) as the stochastic data keep it (not
   to be deleted), or a copy the caller owns; null with the error: 2010,
   2309, 2009 when none is available, 2330 / 2360 for a tree too large,
   2377 when both default sample sizes are set. */
ZQ_API ZQmodel *ZQgetDeteqModelPtr(ZQmodel *model, int type, int *error);
ZQ_API ZQmodel *ZQgetDeteqModel(ZQmodel *model, int type, int *error);
/* Block structure of the equivalent the stochastic data keep: one block
   per scenario with the non-anticipativity rows linking (scenario-wise
   form), or the node-wise form in two aggregated stages, its second
   stage's subtrees packed into baskets with the first stage's columns
   linking: 0, 2010, 2309, 2025 (no two-stage view), 2029 with chance sets. */
ZQ_API int ZQsetDeteqBlockStructure(ZQmodel *model);
/* The stored stage-aggregation scheme (entry k = model stages merged into
   aggregated stage k): 0, 2010, 2309, 2009 none stored. `scheme` may be
   null to ask for the length. */
ZQ_API int ZQgetStageAggScheme(ZQmodel *model, int *scheme, int *length);
/* Stores a stage-aggregation scheme of `length` entries: 0, 2010, 2025
   negative length, 2309. */
ZQ_API int ZQaggregateStages(ZQmodel *model, const int *scheme, int length);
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

/* The robust chance-constrained model of a host whose core is an
   instruction list: the host aggregated with only its chance rows kept as
   they are, carrying the host's stage, time and stochastic data and its
   chance-constraint sets. The caller owns the model; null with the error
   (2309 no stochastic data, 2383 no chance rows, 2033 no instruction list,
   2029 conic data, 2392 a stochastic parameter in the aggregated
   objective). */
ZQ_API ZQmodel *ZQgetRCCPModel(ZQmodel *host, int *error);
/* Builds the robust chance-constrained model, solves it with ZQsolveSP and
   keeps it with the host's stochastic data (replacing, and releasing, the
   one an earlier call kept); after a failure no model is kept. */
ZQ_API int ZQsolveRCCPWB(ZQmodel *host, int *status);

/* A scenario solution of model A (solved stochastically) carried to the
   scenario model of model B, of the same row, column and continuous-column
   counts (2015 otherwise), through the solution recovery of a reformulated
   model; A's own solution is left as it was. Every output may be null. */
ZQ_API int ZQgetRCCPScenarioPrimalSolution(ZQmodel *model_a, ZQmodel *model_b, int scenario,
                                           double *x, double *slacks, double *obj);
ZQ_API int ZQgetRCCPScenarioDualSolution(ZQmodel *model_a, ZQmodel *model_b, int scenario,
                                         double *reduced_costs, double *duals);

/* Files of one scenario's model (its core instance, with the core's names
   and the title "<core title> - Scenario <code>, Probability=<p>"): MPS in
   the given format (the own text format for a format below 0), own text
   format, or MPI. The scenario is an index or -1 default, -2 average,
   -3 median, -4 probe. A null path writes beside the core file read:
   "<dir>/<core>_<code>.mps", ".tvf", or ".mpi" ("scen_<code>.mpi" without a
   core file). Codes: 2010, 2309, 2015 no temporary model, 2002, and those
   of the core instance and the writers. */
ZQ_API int ZQwriteScenarioMPSFile(ZQmodel *model, int scenario, const char *path, int format);
ZQ_API int ZQwriteScenarioTARVOFile(ZQmodel *model, int scenario, const char *path);
ZQ_API int ZQwriteScenarioMPIFile(ZQmodel *model, int scenario, const char *path);
/* A built deterministic equivalent (type 0 node-wise, 1 scenario-wise, 2
   chance-constrained; the own text format takes 0 or the scenario-wise
   one): 2009 when it was not built. The MPS form writes the sampled
   equivalent when the model has a sample. */
ZQ_API int ZQwriteDeteqMPSFile(ZQmodel *model, const char *path, int format, int type);
ZQ_API int ZQwriteDeteqTARVOFile(ZQmodel *model, const char *path, int type);
/* Text reports of a scenario's solution (probability, objective, parameter
   outcomes, primal and dual values with stages) and of a node's (the
   columns and rows of one stage on the scenario's path), to `path` or to
   standard output when it is null. 2012 a bad scenario or stage; the
   solution getters' codes come before any file is made. */
ZQ_API int ZQwriteScenarioSolutionFile(ZQmodel *model, int scenario, const char *path);
ZQ_API int ZQwriteNodeSolutionFile(ZQmodel *model, int scenario, int stage, const char *path);
/* Copies the solution-recovery (substitution) lists of a reformulated
   model into another model, which should hold none yet: 0, 2010 a null
   model, 2001 (what was copied stays). */
ZQ_API int ZQcopyRawIMData(ZQmodel *source, ZQmodel *target);

ZQ_EXTERN_C_END

#endif
