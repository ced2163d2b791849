// Weighted histograms and descriptive statistics of arrays of doubles.
#pragma once

#include "tarvo/base.h"

// Histogram of n values (doubles when elem_type is 8 or key_bound is
// -2147483648, else ints in [0, key_bound]). weights, when given, sum to 1.
// *nbins: > 0 exactly that many bins, 0 automatic (written back), -k bins
// about k units wide. Every output array may be null.
int zqi_whist(int n, const void *data, const double *weights, int method, int *nbins, int *counts,
              double low, double high, double *probs, double *bin_min, double *bin_max,
              double *left, double *right, int elem_type, int key_bound);
// Prints a histogram of counts through the model log.
void zqi_whist_disp(ZQmodel *model, const char *title, int n, const int *nbins, const int *counts,
                    const double *bin_min, double value, const double *bin_max, int unused);

double zqi_avr8(int n, const double *x);
double zqi_std8(int n, const double *x);
double zqi_median(int n, const double *x, int sort);
double zqi_skewness(int n, const double *x, double mean, double variance);
double zqi_kurtosis(int n, const double *x, double mean, double variance);
