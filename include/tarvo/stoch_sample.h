/* libtarvo64: sampled event trees of a stochastic model. Sample sizes are
   given per stage (a negative size: none for that stage); the sample is
   built at once, each sampled stage becoming one block event of equally
   likely samples, and the model's getters answer from the sampled data from
   then on. A target correlation of the stochastic parameters (triplets of
   parameter indices and values; missing diagonal entries are 1) orders the
   sample points before the stages are sampled. */
#ifndef TARVO_STOCH_SAMPLE_H
#define TARVO_STOCH_SAMPLE_H

#include "base.h"
#include "funcs.h"

ZQ_EXTERN_C_BEGIN

/* 2358 no valid size, 2362 no stages, 2364 no events, 2368 explicit
   scenarios, 2370 a second build, 2330 a size at or above the scenario
   limit, 2024 a size of 0, 2373 stochastic elements without their own
   event. ZQgetSampleSizes: 2362 without stages, 2009 before sizes. */
ZQ_API int ZQloadSampleSizes(ZQmodel *model, const int *sizes);
ZQ_API int ZQgetSampleSizes(ZQmodel *model, int *sizes);

/* Target correlation: 2370 once sampled, 2024 a bad dimension or a
   diagonal beyond 1, 2373 parameters without their own event, 2012 an index
   outside [0, parameters). ZQgetCorrelationMatrix: type ZQ_CORR_TARGET (-1)
   the loaded triplets, otherwise the sample correlation of the generated
   (induced 0) or correlation-ordered (induced 1) points; 2009 without a
   matrix or with fewer than two samplers. Outputs may be null. */
ZQ_API int ZQloadCorrelationMatrix(ZQmodel *model, int dim, int type, int nonzeros,
                                   const int *index2, const int *index1, const double *values);
ZQ_API int ZQgetCorrelationMatrix(ZQmodel *model, int induced, int type, int *nonzeros,
                                  int *index1, int *index2, double *values);

/* The sampler of the event that holds stochastic parameter `param` or the
   element (row, col); null and 2009 in *error (which may be null) when
   there is none. ZQsetStocParRG gives that event a generator of its own
   (null clears it): 2364 no events, 2368 explicit scenarios, 2373 an
   element of a block event, 2372 a second generator; 0 when no event
   matches. The generator stays the caller's. */
ZQ_API ZQsamp *ZQgetStocParSample(ZQmodel *model, int param, int row, int col, int *error);
ZQ_API int ZQsetStocParRG(ZQmodel *model, int param, int row, int col, RG *rg);

ZQ_EXTERN_C_END

#endif
