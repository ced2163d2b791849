// Correlation among samplers: measures, the correlation factor of a matrix,
// its nearest-correlation repair and the induction by rank reordering.
#pragma once

#include <cstddef>
#include <vector>

#include "funcs/sampler.h"

// A symmetric n x n matrix, column-major, both triangles held.
struct FuncsDenseSym {
  int n = 0;
  std::vector<double> a;
  double &at(int i, int j) { return a[static_cast<std::size_t>(j) * n + i]; }
  double at(int i, int j) const { return a[static_cast<std::size_t>(j) * n + i]; }
  void resize(int k) {
    n = k;
    a.assign(static_cast<std::size_t>(k) * k, 0.0);
  }
};

// Lower-triangular factor C with A = C C'.
struct FuncsCorrFactor {
  int n = 0;
  std::vector<double> c;  // column-major, lower triangle used
};

struct lmat;

// Measures over the drawn (selector 0) or induced (selector 1) points, into a
// full symmetric matrix.
int funcs_corr_pearson(ZQsamp **samps, int n, int selector, FuncsDenseSym *out);
int funcs_corr_kendall(ZQsamp **samps, int n, int selector, FuncsDenseSym *out);
int funcs_corr_spearman(ZQsamp **samps, int n, int selector, FuncsDenseSym *out);

// The same measures written into an lmat made for n vectors, in its storage
// kind: dense (-1), packed (-2) or sparse lower triangle by vectors (>= 0).
int ZQI_calcCorrMatrixPearson(ZQsamp **samps, int n, int selector, lmat *out);
int ZQI_calcCorrMatrixKendall(ZQsamp **samps, int n, int selector, lmat *out);
int ZQI_calcCorrMatrixSpearman(ZQsamp **samps, int n, int selector, lmat *out);
// Makes *mat (storage: the sampling storage parameter -1, 0 or 1) and fills it
// with the Pearson matrix / with target triplets sorted by column then row.
int ZQI_loadSampleCorr2Mat(ZQsamp **samps, int n, int selector, lmat **mat, int storage);
int ZQI_loadTargetCorr2Mat(int n, const double *vals, const int *rows, const int *cols, int nz,
                           lmat **mat, int storage);
void lmat_dump_data(const lmat *a, const char *title);

// Cholesky factor of A; status 2 when positive definite, else 1.
int funcs_factor_cholesky(const FuncsDenseSym &A, FuncsCorrFactor *F, int *status);
int ZQI_samp_fsolve(const FuncsCorrFactor *F, const double *x, double *y);
int ZQI_samp_fmultv(const FuncsCorrFactor *F, const double *y, double *z);

// Repair of a matrix whose factor was not accepted, by the enabled methods of
// the bit mask; the factor of the repaired matrix goes to F.
int funcs_repair_correlation(ZQenv *env, const FuncsDenseSym &M, FuncsCorrFactor *F,
                             FuncsDenseSym *repaired);
int ZQI_solve_ncm_altp(ZQenv *env, FuncsCorrFactor *F, const FuncsDenseSym &M,
                       FuncsDenseSym *repaired);

int ZQI_sampInducelCorrPearson(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                               const double *vals);
int ZQI_sampInducelCorrKendall(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                               const double *vals);
int ZQI_sampInducelCorrSpearman(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                                const double *vals);
int ZQI_CompareDoubles(const void *a, const void *b);
