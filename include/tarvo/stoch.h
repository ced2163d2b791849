/* libtarvo64: stochastic settings and data of a model: the stochastic
   parameter block of an environment or a model, the stages of rows,
   columns and stochastic parameters, the split of the core by stage, and
   the events, blocks, explicit scenarios and chance constraints. */
#ifndef TARVO_STOCH_H
#define TARVO_STOCH_H

#include "base.h"
#include "funcs.h"

ZQ_EXTERN_C_BEGIN

/* Stochastic parameters (ids 6600-6649, 6610 excluded). The value is passed
   by address: an int, a double, or for 6630 / 6631 a name format of at most
   254 characters with exactly one integer conversion. */
ZQ_API int ZQsetEnvStocParameter(ZQenv *env, int id, void *value);
ZQ_API int ZQgetEnvStocParameter(ZQenv *env, int id, void *value);
ZQ_API int ZQsetModelStocParameter(ZQmodel *model, int id, void *value);
ZQ_API int ZQgetModelStocParameter(ZQmodel *model, int id, void *value);
ZQ_API int ZQsetModelStocIntParameter(ZQmodel *model, int id, int value);
ZQ_API int ZQsetModelStocDouParameter(ZQmodel *model, int id, double value);
ZQ_API int ZQgetModelStocIntParameter(ZQmodel *model, int id, int *value);
ZQ_API int ZQgetModelStocDouParameter(ZQmodel *model, int id, double *value);

/* Stages. ZQsetNumStages, ZQloadStageData and the two stage loaders create
   the model's stochastic data when it has none. Stage arrays hold one entry
   per row or column in [0, stages), or -1 for a stage to be deduced: 2336 a
   stage count below 1, 2362 stages before their count, 2334 a bad stage.
   The getters answer in the order the rows and columns were loaded (2309
   without stochastic data, 2362 before the count). Stage names are copied
   into `name`, which must hold 256 bytes: 2009 when the model has no stage
   names, 2012 a bad stage; ZQgetStageIndex writes -1 first and answers
   2009 without names, 2012 for a name it does not know. */
ZQ_API int ZQsetNumStages(ZQmodel *model, int nstages);
ZQ_API int ZQloadConstraintStages(ZQmodel *model, const int *stages);
ZQ_API int ZQloadVariableStages(ZQmodel *model, const int *stages);
ZQ_API int ZQloadStageData(ZQmodel *model, int nstages, const int *row_stages,
                           const int *col_stages);
ZQ_API int ZQgetConstraintStages(ZQmodel *model, int *stages);
ZQ_API int ZQgetVariableStages(ZQmodel *model, int *stages);
ZQ_API int ZQgetStocRowIndices(ZQmodel *model, int *rows);
ZQ_API int ZQgetStageName(ZQmodel *model, int stage, char *name);
ZQ_API int ZQgetStageIndex(ZQmodel *model, const char *name, int *stage);

/* Stochastic parameters of instruction-list models. Names are one per
   parameter, unique, at most 255 characters (2394 otherwise); a later load
   replaces them. ZQloadStocParData gives the parameters their stages and
   default values (values may be null: 0) and then builds the core's stage
   structure: an instruction core, or the split of a matrix core into stage
   blocks (a matrix model passes null arrays): 2334 a bad stage, 2375 a
   stage without rows after stage 0, 2376 a stage without columns, 2337 a
   core out of stage order when reordering is off, 2053 a core that is not
   block lower triangular. ZQgetStocParName copies into a buffer of 256
   bytes ("SP%06d" for a parameter without a name; 2012 a bad index);
   ZQgetStocParIndex writes -1 first (2009 without names, 2012 unknown, 2024
   a name over 255 characters). */
ZQ_API int ZQloadStocParNames(ZQmodel *model, int n, char **names);
ZQ_API int ZQloadStocParData(ZQmodel *model, const int *stages, const double *values);
ZQ_API int ZQgetStocParData(ZQmodel *model, int *stages, double *values);
ZQ_API int ZQgetStocParIndex(ZQmodel *model, const char *name, int *index);
ZQ_API int ZQgetStocParName(ZQmodel *model, int index, char *name);

/* Events on elements of the core. An element is (row, column) of a matrix
   core with the codes: column -5 right-hand side; row -1 objective, -2
   lower bound, -3 upper bound, -4 both bounds; in an instruction core it is
   the stochastic parameter `stv`. Modify rules: 0 replace, 1 add to, 2
   subtract from the core value (2024 otherwise). Probabilities must sum to
   1 within 0.001 (2340). A refused event changes nothing. Getters number
   the events of each kind from 0 in list order (2009 with no events, 2012 a
   bad index); every output may be null; a matrix element reports -99 as
   its parameter, an instruction parameter column -8. */
#define ZQ_REPLACE 0
#define ZQ_ADD 1
#define ZQ_SUB 2
ZQ_API int ZQaddDiscreteIndep(ZQmodel *model, int row, int col, int stv, int n,
                              const double *probs, const double *values, int rule);
ZQ_API int ZQaddParamDistIndep(ZQmodel *model, int row, int col, int stv, int type, int nparams,
                               const double *params, int rule);
ZQ_API int ZQaddUserDist(ZQmodel *model, int row, int col, int stv, ZQsampUserFunc func,
                         int nargs, ZQsamp **args, void *user, int rule);
ZQ_API int ZQgetDiscreteIndep(ZQmodel *model, int k, int *kind, int *stage, int *row, int *col,
                              int *stv, int *n, double *probs, double *values, int *rule);
ZQ_API int ZQgetParamDistIndep(ZQmodel *model, int k, int *kind, int *stage, int *row, int *col,
                               int *stv, int *nparams, double *params, int *rule);
/* Block events: realization i owns entries starts[i] .. starts[i+1] - 1. */
ZQ_API int ZQaddDiscreteBlocks(ZQmodel *model, int stage, int nreal, const double *probs,
                               const int *starts, const int *rows, const int *cols,
                               const int *stvs, const double *values, int rule);
ZQ_API int ZQgetDiscreteBlocks(ZQmodel *model, int k, int *kind, int *stage, int *nreal,
                               double *probs, int *rule);
ZQ_API int ZQgetDiscreteBlockOutcomes(ZQmodel *model, int k, int real, int *n, int *rows,
                                      int *cols, int *stvs, double *values);
/* Explicit scenarios, added in index order (2312 otherwise); scenario j > 0
   branches from `parent` at `stage`; in a multistage model stage 0 gives
   2024 (it would start a second root). Elements lie in stages from `stage`
   on (2015 otherwise). */
ZQ_API int ZQaddScenario(ZQmodel *model, int j, int parent, int stage, double prob, int nelems,
                         const int *rows, const int *cols, const int *stvs, const double *values,
                         int rule);
ZQ_API int ZQgetScenario(ZQmodel *model, int j, int *parent, int *stage, double *prob,
                         int *nelems, int *rows, int *cols, int *stvs, double *values, int *rule);

/* Chance constraints of a single-stage model: a set of rows that hold
   together with at least probability `prob`, sense 'G' or 'L'. Adding: 0,
   2010, 2309 without stochastic data, 2004 bad sense, 2336 more than one
   stage, 2344 probability outside [0, 1], 2024 a row count outside
   [1, rows], 2052 a row out of range, 2382 a row already in a set (a
   refused set changes nothing). Getting set `index`: 2009 with no sets, 2012
   bad index; every output may be null, `rows` holds the set's row count. */
ZQ_API int ZQaddChanceConstraint(ZQmodel *model, int sense, int nrows, const int *rows,
                                 double prob, double weight);
ZQ_API int ZQgetChanceConstraint(ZQmodel *model, int index, int *sense, int *nrows, int *rows,
                                 double *prob, double *weight);

ZQ_EXTERN_C_END

#endif
