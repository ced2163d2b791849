/* libtarvo64: special functions, distributions and samplers. */
#ifndef TARVO_FUNCS_H
#define TARVO_FUNCS_H

#include "base.h"
#include "random.h"

/* A sampler: one random variable of a distribution (type ids 701-708 and
   712 discrete, 801-820 continuous), with its generator and sample. */
typedef struct ZQsamp ZQsamp;

/* User distribution function of a sampler. mode 0 combines the nargs
   argument values of a composite sampler; 1 density, 2 cumulative
   probability, 3 inverse cumulative, 4 density derivative at args[0]. */
typedef int (*ZQsampUserFunc)(ZQsamp *samp, int mode, double *args, int nargs, double *result,
                              void *userdata);

ZQ_EXTERN_C_BEGIN

/* Histogram of n values (optionally weighted). *nbins: > 0 that many bins,
   0 choose automatically (written back, no array filled), -k bins about k
   units wide. low == high asks for the automatic range. Output arrays may be
   null. */
ZQ_API int ZQgetHistogram(ZQmodel *model, int n, const double *values, const double *weights,
                          int *nbins, int *counts, double low, double high, double *probs,
                          double *bin_min, double *bin_max, double *left, double *right);

ZQ_API ZQsamp *ZQsampCreate(ZQenv *env, int distrtype, int *error);
ZQ_API int ZQsampDelete(ZQsamp **samp);
ZQ_API int ZQsampSetDistrParam(ZQsamp *samp, int index, double value);
ZQ_API int ZQsampGetDistrParam(ZQsamp *samp, int index, double *value);
ZQ_API int ZQsampSetRG(ZQsamp *samp, RG *rg);
ZQ_API int ZQsampSetUserDistr(ZQsamp *samp, ZQsampUserFunc func, void *userdata);
ZQ_API int ZQsampAddUserFuncArg(ZQsamp *samp, ZQsamp *arg);
ZQ_API int ZQsampDoTest(ZQsamp *samp);
ZQ_API int ZQsampLoadPoints(ZQsamp *samp, int n, const double *points);
ZQ_API int ZQsampGetPoints(ZQsamp *samp, int *n, double *points);
ZQ_API int ZQsampGetPointsPtr(ZQsamp *samp, int *n, double **points);
ZQ_API int ZQsampGetCIPoints(ZQsamp *samp, int *n, double *points);
ZQ_API int ZQsampGetCIPointsPtr(ZQsamp *samp, int *n, double **points);

/* Sampling methods: 0 Monte Carlo, 2 antithetic, 3 Latin hypercube with
   antithetic pairs, any other value Latin hypercube. */
ZQ_API int ZQsampGenerate(ZQsamp *samp, int method, int n);
/* mode 1 density, 2 cumulative, 3 inverse cumulative, 4 density derivative */
ZQ_API int ZQsampEvalDistr(ZQsamp *samp, int mode, double *result, double point);
ZQ_API int ZQsampEvalDistrLI(ZQsamp *samp, int mode, double *result, double point);
ZQ_API int ZQsampEvalUserDistr(ZQsamp *samp, int mode, double *args, int nargs, double *result);
ZQ_API int ZQsampLoadDiscretePdfTable(ZQsamp *samp, int n, const double *probs,
                                      const double *values);
ZQ_API int ZQsampGetDiscretePdfTable(ZQsamp *samp, int *n, double *probs, double *values);
ZQ_API int ZQsampGetInfo(ZQsamp *samp, int query, void *result);

/* Correlation types. */
#define ZQ_CORR_TARGET (-1)
#define ZQ_CORR_PEARSON 0
#define ZQ_CORR_KENDALL 1
#define ZQ_CORR_SPEARMAN 2

/* Correlation matrix of n samplers over their drawn (selector 0) or induced
   (selector 1) points: the lower triangle with the diagonal as triplets
   (arrays of at least n(n+1)/2 entries, each may be null). */
ZQ_API int ZQsampGetCorrelationMatrix(ZQsamp **samps, int n, int selector, int type, int *count,
                                      int *rows, int *cols, double *vals);
/* Reorders each sampler's points into its induced points so that they carry
   the target correlation given as triplets. */
ZQ_API int ZQsampInduceCorrelation(ZQsamp **samps, int n, int type, int nz, const int *rows,
                                   const int *cols, const double *vals);
/* Compares target, sample and induced correlation of a model's stochastic
   parameters (selector 13306, 13307 or 13308). */
ZQ_API int ZQsampGetCorrDiff(ZQmodel *model, ZQsamp **samps, int n, int selector, double *colsum,
                             double *root, double *largest);

ZQ_EXTERN_C_END

#endif /* TARVO_FUNCS_H */
