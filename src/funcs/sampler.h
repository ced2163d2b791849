// The sampler record: one random variable with its distribution, generator,
// sample and correlation-induced sample.
#pragma once

#include "foundation/random_generators.h"
#include "tarvo/funcs.h"

struct ZQsamp {
  int distrtype;
  double param[5];
  int nparam_set;
  int nparam;
  int method;
  double *x;
  double *xc;
  int nsample;
  double mean;
  double stdev;
  double skewness;
  double kurtosis;
  double median;
  double xmaxabs;
  double xcmaxabs;
  double distr_median;
  int flags;
  int shared;
  int tablesize;
  RG *rg;
  ZQenv *env;
  void *userdata;
  ZQsampUserFunc userfunc;
  ZQsamp **args;
  int nargs;
  int maxargs;
  double *pdf_prob;
  double *pdf_val;
  int pdf_len;
  double *cdf_table;
  int cdf_table_len;
  // Bookkeeping of our own: entries held by pdf_val, the capacity of x and
  // of xc, and the host handle table (100 slots, created on first store).
  int pdf_val_len;
  int x_cap;
  int xc_len;
  void **host_handles;
};

// Flag bits of ZQsamp::flags.
constexpr int kSampFlagMoments = 1;
constexpr int kSampFlagSkewness = 2;
constexpr int kSampFlagKurtosis = 4;
constexpr int kSampFlagMedian = 8;
constexpr int kSampFlagKeepPoints = 16;

int zqi_is_pdfparams_set(const double *params, int k);
int ZQI_sampGetPointsPtr(ZQsamp *s, int *n, double **points);
int ZQI_sampGetCIPointsPtr(ZQsamp *s, int *n, double **points);
void ZQI_dump_samp(ZQsamp **samps, int n, const char *title);
void ZQI_dump_data(double **cols, int c, int r, const char *title);
