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
// the bit mask (ZQ_IPARAM_SAMP_NCM_METHOD): alternating projections (bit 4)
// first, the least-squares model (bit 16) when they answer 2018 or are off.
// The factor of the repaired matrix goes to F; 2018 when no method gave one.
// (correlation_lsq.cpp)
int funcs_repair_correlation(ZQenv *env, const FuncsDenseSym &M, FuncsCorrFactor *F,
                             FuncsDenseSym *repaired);
// Alternating projections onto the positive semidefinite and unit-diagonal
// matrices; 0 with F the factor of the repaired matrix, 2018 when the last
// iterate's factorisation is not accepted.
int ZQI_solve_ncm_altp(ZQenv *env, FuncsCorrFactor *F, const FuncsDenseSym &M,
                       FuncsDenseSym *repaired);
// The least-squares model: the nearest unit-diagonal X = U'U in the sum of
// squares, solved by the optimize entry. The matrix form keeps M's storage
// kind (2025 for another kind, 2050 for a sparse M with an empty vector) and
// hands the repaired matrix, owned by the caller, out through *repaired when
// that is not null; M itself is only read. (correlation_lsq.cpp)
int ZQI_solve_mininorm_psd(ZQenv *env, FuncsCorrFactor *F, const lmat *M, lmat **repaired);
int funcs_solve_mininorm_psd(ZQenv *env, FuncsCorrFactor *F, const FuncsDenseSym &M,
                             FuncsDenseSym *repaired);
// The nearest positive semidefinite form of the quadratic block of one row
// (-1 the objective) over the model's columns: null with code 0 when the
// block's factorisation is accepted as it stands, else the repaired matrix
// (owned by the caller); null on errors. The code goes to *err when not null.
lmat *ZQI_GetNearestPSD(ZQmodel *model, int row, int *err);

int ZQI_sampInducelCorrPearson(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                               const double *vals);
int ZQI_sampInducelCorrKendall(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                               const double *vals);
int ZQI_sampInducelCorrSpearman(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                                const double *vals);
int ZQI_CompareDoubles(const void *a, const void *b);
