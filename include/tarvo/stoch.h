/* libtarvo64: stochastic settings and data of a model: the stochastic
   parameter block of an environment or a model, and the chance constraints
   of a model's stochastic data. */
#ifndef TARVO_STOCH_H
#define TARVO_STOCH_H

#include "base.h"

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
