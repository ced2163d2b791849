/* libtarvo64: random-number generators. */
#ifndef TARVO_RANDOM_H
#define TARVO_RANDOM_H

#include "base.h"

/* A random-number generator of one of seven kinds: 0 the C library, 1 MRG32k3a,
   2 Lehmer, 3 ran2, 4 ran3, 5 subtractive lagged Fibonacci, 6 (or -1) MT19937. */
typedef struct RG RG;

ZQ_EXTERN_C_BEGIN

ZQ_API RG *ZQcreateRG(ZQenv *env, int kind);
ZQ_API RG *ZQcreateRGMT(ZQenv *env, int kind);
ZQ_API void ZQsetRGSeed(RG *rg, int seed);
ZQ_API int ZQgetInitSeed(RG *rg);
ZQ_API double ZQgetDoubleRV(RG *rg);
ZQ_API int ZQgetInt32RV(RG *rg, int low, int high);
ZQ_API int ZQgetRGNumThreads(RG *rg, int *count);
ZQ_API double *ZQgetRGBufferPtr(RG *rg, int *size);
ZQ_API int ZQfillRGBuffer(RG *rg);
ZQ_API void ZQdisposeRG(RG **rg);
/* A generator may carry a sampler of a distribution (type ids as for
   samplers) and then draws variates of it by inversion. */
ZQ_API int ZQsetDistrRG(RG *rg, int distrtype);
ZQ_API int ZQsetDistrParamRG(RG *rg, int index, double value);
ZQ_API int ZQgetDistrRV(RG *rg, double *value);

ZQ_EXTERN_C_END

#endif /* TARVO_RANDOM_H */
