// Correlation measures (Pearson, Kendall tau-b, Spearman), correlation
// factors and their repair, and correlation induction by rank reordering.
#include "funcs/correlation.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>

#include "env/env.h"
#include "stoch/sampling.h"
#include "foundation/lmat.h"
#include "funcs/distributions.h"
#include "tarvo.h"

// Measures how the points of several samplers correlate and reorders those points to approach a
// target correlation. For measuring, the points are gathered into columns of equal length and a
// pair function fills a dense symmetric matrix, which is returned as triplets or written into an
// lmat. For induction, the sample and target matrices are factored, with a repair step when a
// factorization breaks down, and each observation is decorrelated with one factor and recorrelated
// with the other. The order of the results decides how the points in x are permuted into xc. So x
// must be drawn before induction, and xc must be filled before selector 1 can measure it.
extern "C" void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
                       double *w, double *work, const int *lwork, int *info);

// The stochastic layer's target correlation of a model and its samplers come
// through the hook table: without that layer no model holds a target.

namespace {

// The values of a sampler's points: table values for type 702.
int sampler_values(ZQsamp *s, int selector, std::vector<double> *out) {
  // Selector 0 reads the drawn points and any other value the induced ones, and a null array gets
  // an error that tells these two cases apart.
  const double *src = selector == 0 ? s->x : s->xc;
  if (!src)
    return selector == 0 ? ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER
                         : ZQERR_SP_CORRELATION_STRUCTURE_NOT_INDUCED;
  int N = s->nsample;
  out->resize(N);
  for (int i = 0; i < N; ++i) {
    double v = src[i];
    if (s->distrtype == 702) {
      // For this type the point is an index into pdf_val: with a table {5, 7, 9} the point 2
      // becomes 9. An index outside the table yields 0.
      int k = static_cast<int>(v);
      v = (k >= 0 && k < s->pdf_val_len) ? s->pdf_val[k] : 0.0;
    }
    (*out)[i] = v;
  }
  return 0;
}

// Copies one column per sampler after checking all of them, so data is not resized when a check
// fails. The smallest and largest sample sizes are tracked because their equality proves that all
// sizes agree. With n = 0 the minimum stays 0, which is reported as points not generated.
int collect(ZQsamp **samps, int n, int selector, std::vector<std::vector<double>> *data) {
  if (!samps) return ZQERR_ILLEGAL_NULL_POINTER;
  int mn = 0, mx = 0;
  for (int i = 0; i < n; ++i) {
    if (!samps[i]) return ZQERR_ILLEGAL_NULL_POINTER;
    int k = samps[i]->nsample;
    if (i == 0 || k < mn) mn = k;
    if (i == 0 || k > mx) mx = k;
  }
  if (mn == 0) return ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER;
  if (mn != mx) return ZQERR_SP_SAMPLE_SIZE_INVALID;
  for (int i = 0; i < n; ++i)
    if (samps[i]->distrtype == 702 && !samps[i]->pdf_val)
      return ZQERR_SP_DISCRETE_PDF_TABLE_NOT_LOADED;
  // sampler_values reads nsample entries from xc, so a different induced length has to be refused
  // here. A null xc passes this loop and is reported by sampler_values as not induced.
  if (selector == 1)
    for (int i = 0; i < n; ++i)
      if (samps[i]->xc && samps[i]->xc_len != mn) return ZQERR_SP_SAMPLE_SIZE_INVALID;
  data->resize(n);
  for (int i = 0; i < n; ++i)
    if (int rc = sampler_values(samps[i], selector, &(*data)[i])) return rc;
  return 0;
}

// Centres v and scales it to unit length, so that the dot product of two normalised columns is
// their Pearson correlation. For {1, 2, 3} the mean is 2, s is 1 and scale is sqrt(2), giving
// about {-0.707, 0, 0.707}.
void normalise(std::vector<double> &v) {
  int N = static_cast<int>(v.size());
  double m = std::accumulate(v.begin(), v.end(), 0.0) / N, ss = 0;
  for (double x : v) ss += (x - m) * (x - m);
  double s = N > 1 ? std::sqrt(ss / (N - 1)) : 0;
  // An almost constant column would be divided by nearly zero. With s = 1 it becomes practically
  // all zeros instead, and its correlation with other columns comes out as about 0.
  if (s <= 1e-8) s = 1;
  double scale = s * std::sqrt(static_cast<double>(N > 1 ? N - 1 : 1));
  for (double &x : v) x = (x - m) / scale;
}

// The length is taken from a, so b must have at least as many elements.
double dot(const std::vector<double> &a, const std::vector<double> &b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// 0-based ascending ranks, ties sharing the average of their positions.
std::vector<double> mid_ranks(const std::vector<double> &v) {
  int N = static_cast<int>(v.size());
  std::vector<int> idx(N);
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return v[a] < v[b]; });
  std::vector<double> r(N);
  // Each pass handles one run of equal values, from position i to j. For {5, 3, 5} the value 3
  // gets rank 0 and both fives share positions 1 and 2, so the result is {1.5, 0, 1.5}.
  for (int i = 0; i < N;) {
    int j = i;
    while (j + 1 < N && v[idx[j + 1]] == v[idx[i]]) ++j;
    double avg = (i + j) / 2.0;
    for (int k = i; k <= j; ++k) r[idx[k]] = avg;
    i = j + 1;
  }
  return r;
}

// Shared frame of the three measures. The diagonal is set to 1 without calling pair, which runs
// once for each g < u and whose result is mirrored. The data is passed by mutable reference, so a
// pair function may prepare the columns in place. Running out of memory is turned into an error
// code here.
template <typename Pair>
int measure(ZQsamp **samps, int n, int selector, FuncsDenseSym *out, Pair pair) {
  try {
    std::vector<std::vector<double>> data;
    if (int rc = collect(samps, n, selector, &data)) return rc;
    out->resize(n);
    for (int g = 0; g < n; ++g) {
      out->at(g, g) = 1;
      for (int u = g + 1; u < n; ++u) out->at(g, u) = out->at(u, g) = pair(data, g, u);
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// Replaces A by its eigenvectors, one per column, and fills w with the eigenvalues in ascending
// order. Callers that still need the matrix must pass a copy.
int eigen(FuncsDenseSym &A, std::vector<double> *w) {
  int n = A.n, lwork = -1, info = 0;
  double q;
  w->resize(n);
  // With lwork = -1 LAPACK only reports the best workspace size in q; the second call does the
  // decomposition.
  dsyev_("V", "U", &n, A.a.data(), &n, w->data(), &q, &lwork, &info);
  lwork = static_cast<int>(q);
  std::vector<double> work(std::max(1, lwork));
  dsyev_("V", "U", &n, A.a.data(), &n, w->data(), work.data(), &lwork, &info);
  return info == 0 ? 0 : ZQERR_NUMERIC_INSTABILITY;
}

// A null environment or a failed lookup gives dflt. The value is assigned again after a failure so
// that nothing the lookup may have written gets through.
int env_int(ZQenv *env, int id, int dflt) {
  int v = dflt;
  if (env && env_get_int_param(env, id, &v) != 0) v = dflt;
  return v;
}

double env_double(ZQenv *env, int id, double dflt) {
  double v = dflt;
  if (env && env_get_dou_param(env, id, &v) != 0) v = dflt;
  return v;
}

}  // namespace

// Comparator of the kind qsort expects. Comparing instead of subtracting keeps small fractional
// differences from being lost in the conversion to int. NaN counts as equal to every value.
int ZQI_CompareDoubles(const void *a, const void *b) {
  double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

int funcs_corr_pearson(ZQsamp **samps, int n, int selector, FuncsDenseSym *out) {
  std::vector<std::vector<double>> norm;
  bool ready = false;
  return measure(samps, n, selector, out, [&](std::vector<std::vector<double>> &d, int g, int u) {
    // measure hands the same columns to every call, so they are normalised once, on the first
    // pair, and each correlation is then a single dot product.
    if (!ready) {
      for (auto &v : d) normalise(v);
      ready = true;
    }
    return dot(d[g], d[u]);
  });
}

// Compares every two observations for each pair of samplers, so the cost grows with the square of
// the sample size. ca and cb count the observation pairs that are not tied in a and in b. For a =
// {1, 2, 3} and b = {1, 2, 2}, S is 2, ca is 3 and cb is 2, giving 2 / sqrt(6), about 0.816.
int funcs_corr_kendall(ZQsamp **samps, int n, int selector, FuncsDenseSym *out) {
  return measure(samps, n, selector, out, [](std::vector<std::vector<double>> &d, int g, int u) {
    const auto &a = d[g], &b = d[u];
    size_t N = a.size();
    double S = 0, ca = 0, cb = 0;
    for (size_t o = 0; o < N; ++o)
      for (size_t v = o + 1; v < N; ++v) {
        double da = a[o] - a[v], db = b[o] - b[v];
        if (da * db != 0) {
          ca += 1, cb += 1;
          S += da * db > 0 ? 1 : -1;
        } else {
          // At least one side is tied here, so S stays as it is and only the side that does differ
          // is counted.
          if (da != 0) ca += 1;
          if (db != 0) cb += 1;
        }
      }
    return S / (std::sqrt(ca) * std::sqrt(cb));
  });
}

// This is the Pearson correlation of the tie-averaged ranks. The ranks are built anew for each
// pair, which leaves the gathered columns unchanged.
int funcs_corr_spearman(ZQsamp **samps, int n, int selector, FuncsDenseSym *out) {
  return measure(samps, n, selector, out, [](std::vector<std::vector<double>> &d, int g, int u) {
    std::vector<double> ra = mid_ranks(d[g]), rb = mid_ranks(d[u]);
    normalise(ra);
    normalise(rb);
    return dot(ra, rb);
  });
}

extern "C" ZQ_API int ZQsampGetCorrelationMatrix(ZQsamp **samps, int n, int selector, int type,
                                                 int *count, int *rows, int *cols, double *vals) {
  // Each output pointer may be null, so a caller can ask for count alone first and then size the
  // arrays. No more than n * (n + 1) / 2 entries are produced.
  if (!samps) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0 || (selector != 0 && selector != 1) || type < 0 || type > 2)
    return ZQERR_PARAMETER_OUT_OF_RANGE;
  FuncsDenseSym M;
  int rc = type == 0   ? funcs_corr_pearson(samps, n, selector, &M)
           : type == 1 ? funcs_corr_kendall(samps, n, selector, &M)
                       : funcs_corr_spearman(samps, n, selector, &M);
  if (rc) return rc;
  // Lower triangle by columns: the diagonal first, then the rows below whose
  // entries are not negligible.
  int k = 0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      double v = M.at(i, j);
      // Because the comparison is negated, an off-diagonal NaN is left out as well.
      if (i != j && !(std::fabs(v) > 2.220446049250313e-16)) continue;
      if (rows) rows[k] = i;
      if (cols) cols[k] = j;
      if (vals) vals[k] = v;
      ++k;
    }
  if (count) *count = k;
  return 0;
}

// Builds the lower factor C with A = C C', stored by columns and reading only the lower triangle
// of A. The return value is 0 even when the factorization stops, so callers must look at status: 2
// means complete, 1 means a pivot was not positive and F is only partly filled. For unit variances
// and correlation 0.5 the rows of C are (1, 0) and (0.5, 0.866).
int funcs_factor_cholesky(const FuncsDenseSym &A, FuncsCorrFactor *F, int *status) {
  int n = A.n;
  F->n = n;
  F->c.assign(static_cast<size_t>(n) * n, 0.0);
  auto C = [&](int i, int j) -> double & { return F->c[static_cast<size_t>(j) * n + i]; };
  *status = 2;
  for (int j = 0; j < n; ++j) {
    double s = A.at(j, j);
    for (int k = 0; k < j; ++k) s -= C(j, k) * C(j, k);
    // Written as a negation so that a NaN pivot stops the factorization too.
    if (!(s > 0)) {
      *status = 1;
      return 0;
    }
    double d = std::sqrt(s);
    C(j, j) = d;
    for (int i = j + 1; i < n; ++i) {
      double t = A.at(i, j);
      for (int k = 0; k < j; ++k) t -= C(i, k) * C(j, k);
      C(i, j) = t / d;
    }
  }
  return 0;
}

// Forward substitution for C y = x. Row i needs the y values of all earlier rows, so the rows must
// go in ascending order. The factor must be complete, since every diagonal element is a divisor.
int ZQI_samp_fsolve(const FuncsCorrFactor *F, const double *x, double *y) {
  int n = F->n;
  for (int i = 0; i < n; ++i) {
    double s = x[i];
    for (int k = 0; k < i; ++k) s -= F->c[static_cast<size_t>(k) * n + i] * y[k];
    y[i] = s / F->c[static_cast<size_t>(i) * n + i];
  }
  return 0;
}

// Computes z = C y, skipping the zeros above the diagonal. z must not be the same array as y,
// because later rows still read the earlier elements of y.
int ZQI_samp_fmultv(const FuncsCorrFactor *F, const double *y, double *z) {
  int n = F->n;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int k = 0; k <= i; ++k) s += F->c[static_cast<size_t>(k) * n + i] * y[k];
    z[i] = s;
  }
  return 0;
}

// Looks for a nearby positive semidefinite matrix with a fixed diagonal by alternating two
// projections: cutting off negative eigenvalues and resetting the diagonal. D carries the change
// made by the eigenvalue step into the next round. If the iteration limit ends the loop too early,
// the final factorization may fail and ZQERR_NOT_CONVEX is returned; repaired is filled in that
// case as well.
int ZQI_solve_ncm_altp(ZQenv *env, FuncsCorrFactor *F, const FuncsDenseSym &M,
                       FuncsDenseSym *repaired) {
  try {
    const double d = env_double(env, ZQ_DPARAM_SAMP_CDSINC, 1e-6);
    const int K = env_int(env, ZQ_IPARAM_SAMP_NCM_ITERLIM, 100);
    const double tol = env_double(env, ZQ_DPARAM_SAMP_NCM_OPTTOL, 1e-7);
    const int n = M.n;
    FuncsDenseSym Y = M, D, R;
    D.resize(n);
    std::vector<double> w;
    for (int k = 1; k <= K; ++k) {
      R = Y;
      for (size_t i = 0; i < R.a.size(); ++i) R.a[i] -= D.a[i];
      // The eigenvectors go into a copy because R is needed again for the update of D.
      FuncsDenseSym V = R;
      if (int rc = eigen(V, &w)) return rc;
      // Y = V diag(max(w, 0)) V'
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0;
          for (int l = 0; l < n; ++l)
            if (w[l] > 0) s += V.at(i, l) * w[l] * V.at(j, l);
          Y.at(i, j) = s;
        }
      // This must come before the diagonal is reset, so that D records only what the eigenvalue
      // step changed.
      for (size_t i = 0; i < D.a.size(); ++i) D.a[i] = Y.a[i] - R.a[i];
      for (int i = 0; i < n; ++i) Y.at(i, i) = 1 + d;
      FuncsDenseSym E = Y;
      if (int rc = eigen(E, &w)) return rc;
      double mn = w.empty() ? 0 : w[0];
      // Eigenvalues are ascending, so w[0] is the smallest; a slightly negative one within tol is
      // accepted.
      if (mn >= 0 || -mn < tol) break;
    }
    // Raising the diagonal by d raises every eigenvalue by d. With the defaults, a smallest
    // eigenvalue just above -1e-7 ends at 9e-7 or more, which lets the Cholesky factorization go
    // through. The diagonal is then 1 + 2d.
    for (int i = 0; i < n; ++i) Y.at(i, i) += d;
    int status = 0;
    funcs_factor_cholesky(Y, F, &status);
    if (repaired) *repaired = Y;
    return (status == 2 || status == 4) ? 0 : ZQERR_NOT_CONVEX;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

namespace {

// The Pearson induction over given score vectors; xc of sampler i receives
// a permutation of its own raw points ordered like the induced scores.
int induce_core(ZQsamp **samps, int n, std::vector<std::vector<double>> &scores, int nz,
                const int *rows, const int *cols, const double *vals) {
  // The settings and the sample size come from the first sampler, so check_induction must have
  // passed: it ensures that there is one and that all sizes agree.
  ZQenv *env = samps[0]->env;
  const double shift = env_double(env, ZQ_DPARAM_SAMP_CDSINC, 1e-6);
  const int scale = env_int(env, ZQ_IPARAM_SAMP_SCALE, 0);
  const int N = samps[0]->nsample;
  // Target: (larger, smaller) index pairs, diagonal shifted.
  FuncsDenseSym T;
  T.resize(n);
  for (int e = 0; e < nz; ++e) {
    // Entries may name either triangle. When a pair is listed twice, the last value wins. The
    // shift reaches only those diagonal elements that the target lists.
    int r = std::max(rows[e], cols[e]), c = std::min(rows[e], cols[e]);
    double v = vals[e] + (r == c ? shift : 0.0);
    T.at(r, c) = v;
    T.at(c, r) = v;
  }
  // Sample matrix: Pearson of the scores.
  std::vector<std::vector<double>> norm = scores;
  for (auto &v : norm) normalise(v);
  FuncsDenseSym S;
  S.resize(n);
  for (int g = 0; g < n; ++g) {
    S.at(g, g) = 1;
    for (int u = g + 1; u < n; ++u) S.at(g, u) = S.at(u, g) = dot(norm[g], norm[u]);
  }
  FuncsCorrFactor Fs, Ft;
  int status = 0;
  funcs_factor_cholesky(S, &Fs, &status);
  // An incomplete factor cannot be used for the solve below, so the repair has to supply a
  // replacement or end the call.
  if (status != 2 && status != 4)
    if (int rc = funcs_repair_correlation(env, S, &Fs, nullptr)) return rc;
  funcs_factor_cholesky(T, &Ft, &status);
  if (status != 2 && status != 4)
    if (int rc = funcs_repair_correlation(env, T, &Ft, nullptr)) return rc;
  // Every check is done: from here the induced points are written.
  for (int i = 0; i < n; ++i) {
    ZQsamp *s = samps[i];
    if (s->xc_len < N || !s->xc) {
      // The old buffer stays attached to the sampler until the new one is known to exist, so a
      // failed realloc loses nothing.
      double *nx = static_cast<double *>(realloc(s->xc, sizeof(double) * (N > 0 ? N : 1)));
      if (!nx) return ZQERR_OUT_OF_MEMORY;
      s->xc = nx;
    }
    // The length is set to N even if the buffer is larger, because collect demands that it equals
    // the sample size.
    s->xc_len = N;
  }
  std::vector<double> q(n), y(n), z(n);
  std::vector<std::vector<double>> induced(n, std::vector<double>(N));
  // The scores enter standardised: the factor of the sample correlation only
  // decorrelates samples of equal location and spread, and raw values of
  // different scales would miss the target by far.
  for (int l = 0; l < N; ++l) {
    for (int i = 0; i < n; ++i) q[i] = norm[i][l];
    // Solving with the sample factor gives components that are uncorrelated across the sample, and
    // multiplying by the target factor gives them the target correlation. Swapping the factors
    // would break this.
    ZQI_samp_fsolve(&Fs, q.data(), y.data());
    ZQI_samp_fmultv(&Ft, y.data(), z.data());
    for (int i = 0; i < n; ++i) {
      // The factor is the same for all points of a sampler, so as long as it is positive the ranks
      // taken below do not change.
      double v = scale == 1 ? z[i] * (samps[i]->xmaxabs + 1) : z[i];
      induced[i][l] = v;
      // The maximum is only ever raised here, so a larger value from before the call remains.
      if (std::fabs(v) > samps[i]->xcmaxabs) samps[i]->xcmaxabs = std::fabs(v);
    }
  }
  for (int i = 0; i < n; ++i) {
    ZQsamp *s = samps[i];
    // Gives the k-th smallest point to the position with the k-th smallest induced score. With x =
    // {10, 30, 20}, scores in the same order and induced = {0.2, -1, 0.5}, by_score is {0, 2, 1},
    // rank is {1, 0, 2} and xc becomes {20, 10, 30}. Each point is used exactly once, so the
    // marginal sample is preserved. The sorting goes by scores rather than x, because x may hold
    // table indices.
    std::vector<int> by_score(N), order(N), rank(N);
    std::iota(by_score.begin(), by_score.end(), 0);
    std::stable_sort(by_score.begin(), by_score.end(),
                     [&](int a, int b) { return scores[i][a] < scores[i][b]; });
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return induced[i][a] < induced[i][b]; });
    for (int k = 0; k < N; ++k) rank[order[k]] = k;
    for (int j = 0; j < N; ++j) s->xc[j] = s->x[by_score[rank[j]]];
  }
  return 0;
}

int check_induction(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                    const double *vals) {
  // Runs before anything is written, so a rejected call leaves every sampler as it was.
  if (!samps || !rows || !cols || !vals) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0) return ZQERR_ERROR_IN_INPUT;
  int mn = 0, mx = 0;
  for (int i = 0; i < n; ++i) {
    if (!samps[i]) return ZQERR_ILLEGAL_NULL_POINTER;
    int k = samps[i]->nsample;
    if (i == 0 || k < mn) mn = k;
    if (i == 0 || k > mx) mx = k;
  }
  if (mn == 0) return ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER;
  if (mn != mx) return ZQERR_ERROR_IN_INPUT;
  // With fewer observations than samplers the sample correlation matrix is singular and has no
  // proper Cholesky factor.
  if (mn < n) return ZQERR_SP_SAMPLE_SIZES_SELECTED_TOO_SMALL;
  if (nz < 0) return ZQERR_ERROR_IN_INPUT;
  // Every target entry must name two of the given samplers.
  for (int e = 0; e < nz; ++e)
    if (rows[e] < 0 || rows[e] >= n || cols[e] < 0 || cols[e] >= n) return ZQERR_INDEX_OUT_OF_RANGE;
  for (int i = 0; i < n; ++i) {
    if (!samps[i]->x) return ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER;
    if (samps[i]->distrtype == 702 && !samps[i]->pdf_val)
      return ZQERR_SP_DISCRETE_PDF_TABLE_NOT_LOADED;
  }
  return 0;
}

// Kendall (kind 1) and Spearman (kind 2) targets are converted to Pearson
// and induced on normal scores computed into copies: the drawn points are
// never overwritten.
int induce_rank(ZQsamp **samps, int n, int nz, const int *rows, const int *cols, const double *vals,
                int kind) {
  if (int rc = check_induction(samps, n, nz, rows, cols, vals)) return rc;
  try {
    std::vector<std::vector<double>> scores(n);
    // All scores are computed before induce_core runs, so a failed evaluation leaves the samplers'
    // xc untouched.
    for (int i = 0; i < n; ++i) {
      ZQsamp *s = samps[i];
      scores[i].resize(s->nsample);
      for (int l = 0; l < s->nsample; ++l) {
        double u = 0;
        int rc = ZQsampEvalDistr(s, 2, &u, s->x[l]);
        // Code 2353 is tolerated and the value in u is used; any other nonzero code ends the call.
        if (rc && rc != 2353) return rc;
        double z = 0;
        // Clamping keeps a value slightly outside [0, 1] within the domain of the inverse normal.
        ZQcalcCdfInverseNormal(&z, std::min(1.0, std::max(0.0, u)), 0, 1);
        scores[i][l] = z;
      }
    }
    // These formulas link rank and Pearson correlation for bivariate normal data, which is why the
    // scores are normal. A Kendall target of 0.5 becomes sin(pi / 4), about 0.707, and a Spearman
    // target of 0.5 becomes 2 sin(pi / 12), about 0.518. A diagonal 1 stays 1 in both.
    const double pi = 4 * std::atan(1.0);
    std::vector<double> conv(nz);
    for (int e = 0; e < nz; ++e)
      conv[e] = kind == 1 ? std::sin(vals[e] * pi / 2) : 2 * std::sin(vals[e] * pi / 6);
    return induce_core(samps, n, scores, nz, rows, cols, conv.data());
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

int ZQI_sampInducelCorrPearson(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                               const double *vals) {
  if (int rc = check_induction(samps, n, nz, rows, cols, vals)) return rc;
  try {
    // The scores are the plain point values, with table indices already resolved, so the target
    // applies without conversion.
    std::vector<std::vector<double>> scores(n);
    for (int i = 0; i < n; ++i)
      if (int rc = sampler_values(samps[i], 0, &scores[i])) return rc;
    return induce_core(samps, n, scores, nz, rows, cols, vals);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQI_sampInducelCorrKendall(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                               const double *vals) {
  return induce_rank(samps, n, nz, rows, cols, vals, 1);
}

int ZQI_sampInducelCorrSpearman(ZQsamp **samps, int n, int nz, const int *rows, const int *cols,
                                const double *vals) {
  return induce_rank(samps, n, nz, rows, cols, vals, 2);
}

extern "C" ZQ_API int ZQsampInduceCorrelation(ZQsamp **samps, int n, int type, int nz,
                                              const int *rows, const int *cols,
                                              const double *vals) {
  if (!samps) return ZQERR_ILLEGAL_NULL_POINTER;
  switch (type) {
    case 0:
      return ZQI_sampInducelCorrPearson(samps, n, nz, rows, cols, vals);
    case 1:
      return ZQI_sampInducelCorrKendall(samps, n, nz, rows, cols, vals);
    case 2:
      return ZQI_sampInducelCorrSpearman(samps, n, nz, rows, cols, vals);
    default:
      return ZQERR_SP_CORRELATION_TYPE_INVALID;
  }
}

extern "C" ZQ_API int ZQsampGetCorrDiff(ZQmodel *model, ZQsamp **samps, int n, int selector,
                                        double *colsum, double *root, double *largest) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    ZQsamp **use = samps;
    std::vector<ZQsamp *> own;
    // Without an explicit list the model's own samplers are used and the n passed in is ignored.
    // own must stay alive as long as use points into it.
    if (!use) {
      if (int rc = zqi_sp_samplers(model, &own)) return rc;
      use = own.data();
      n = static_cast<int>(own.size());
    }
    int tn = 0, tnz = 0;
    const int *tr = nullptr, *tc = nullptr;
    const double *tv = nullptr;
    if (zqi_sp_target_correlation(model, &tn, &tnz, &tr, &tc, &tv)) return ZQERR_INFO_NOT_AVAILABLE;
    FuncsDenseSym S, I, T;
    // Both matrices are computed whatever the selector, so even comparing target and drawn sample
    // requires that induced points exist.
    if (int rc = funcs_corr_pearson(use, n, 0, &S)) return rc;
    if (int rc = funcs_corr_pearson(use, n, 1, &I)) return rc;
    T.resize(n);
    for (int e = 0; e < tnz; ++e) {
      if (tr[e] < 0 || tr[e] >= n || tc[e] < 0 || tc[e] >= n) return ZQERR_INDEX_OUT_OF_RANGE;
      T.at(tr[e], tc[e]) = T.at(tc[e], tr[e]) = tv[e];
    }
    const FuncsDenseSym *A, *B;
    if (selector == 13306)
      A = &T, B = &S;
    else if (selector == 13307)
      A = &T, B = &I;
    else if (selector == 13308)
      A = &I, B = &S;
    else
      return ZQERR_ERROR_IN_INPUT;
    // colsum is the largest column sum of absolute differences, root the square root of their
    // total and largest the biggest one. For two samplers differing by 0.1 only off the diagonal
    // these are 0.1, sqrt(0.2) or about 0.447, and 0.1.
    double mcol = -1, total = 0, mx = -1;
    for (int j = 0; j < n; ++j) {
      double cs = 0;
      for (int i = 0; i < n; ++i) {
        double d = std::fabs(A->at(i, j) - B->at(i, j));
        cs += d;
        total += d;
        mx = std::max(mx, d);
      }
      mcol = std::max(mcol, cs);
    }
    if (colsum) *colsum = mcol;
    if (root) *root = std::sqrt(total);
    if (largest) *largest = mx;
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// ---- lmat forms -----------------------------------------------------------------
namespace {

// Writes a full symmetric matrix into A in A's storage kind.
int write_lmat(const FuncsDenseSym &M, lmat *A) {
  const int n = M.n;
  // maxnnz doubles as the storage kind: two special values mark dense layouts, and a value of 0 or
  // more is the capacity of sparse storage.
  if (!A || A->nvec != n) return ZQERR_ILLEGAL_NULL_POINTER;
  if (A->maxnnz == LMAT_DENSE_FULL) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) A->values[static_cast<size_t>(j) * n + i] = M.at(i, j);
    return 0;
  }
  if (A->maxnnz == LMAT_DENSE_PACKED) {
    // Packed storage keeps the upper triangle by columns: row 1 of column 2 lands at 1 + 2 * 3 / 2
    // = 4.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) A->values[i + static_cast<size_t>(j) * (j + 1) / 2] = M.at(i, j);
    return 0;
  }
  if (A->maxnnz < 0) return ZQERR_ERROR_IN_INPUT;
  int cap = A->maxnnz, k = 0;
  for (int j = 0; j < n; ++j) {
    // One column adds at most n entries, so checking once per column is enough to keep the inner
    // writes in bounds.
    if (cap < k + n + 1) {
      int ncap = k + 2 * n + 1;
      int *ni = static_cast<int *>(realloc(A->indices, sizeof(int) * ncap));
      if (!ni) return ZQERR_OUT_OF_MEMORY;
      // Each array is stored back right after it grows, so A still points to valid memory if the
      // second realloc fails.
      A->indices = ni;
      double *nv = static_cast<double *>(realloc(A->values, sizeof(double) * ncap));
      if (!nv) return ZQERR_OUT_OF_MEMORY;
      A->values = nv;
      cap = ncap;
      A->maxnnz = cap;
    }
    A->starts[j] = k;
    A->indices[k] = j;
    A->values[k++] = 1.0;
    for (int i = j + 1; i < n; ++i) {
      double v = M.at(i, j);
      if (!(std::fabs(v) > 2.220446049250313e-16)) continue;
      A->indices[k] = i;
      A->values[k++] = v;
    }
  }
  // The extra element closes the last column, since readers take column j as starts[j] up to
  // starts[j + 1].
  A->starts[n] = k;
  A->maxnnz = cap;
  return 0;
}

template <typename F>
int measure_lmat(ZQsamp **samps, int n, int selector, lmat *out, F f) {
  try {
    // The result is built in a local matrix, so out is untouched when the measure itself fails.
    FuncsDenseSym M;
    if (int rc = f(samps, n, selector, &M)) return rc;
    return write_lmat(M, out);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

int ZQI_calcCorrMatrixPearson(ZQsamp **samps, int n, int selector, lmat *out) {
  return measure_lmat(samps, n, selector, out, funcs_corr_pearson);
}
int ZQI_calcCorrMatrixKendall(ZQsamp **samps, int n, int selector, lmat *out) {
  return measure_lmat(samps, n, selector, out, funcs_corr_kendall);
}
int ZQI_calcCorrMatrixSpearman(ZQsamp **samps, int n, int selector, lmat *out) {
  return measure_lmat(samps, n, selector, out, funcs_corr_spearman);
}

int ZQI_loadSampleCorr2Mat(ZQsamp **samps, int n, int selector, lmat **mat, int storage) {
  if (!mat) return ZQERR_ILLEGAL_NULL_POINTER;
  // Storage 0 asks for sparse storage with a starting capacity, which write_lmat enlarges when
  // needed. The new matrix stays in *mat even when a later step fails, so it is the caller's to
  // release.
  int kind = storage == 0 ? 2 * n + 100 : storage;
  *mat = lmat_make(n, n, kind);
  if (!*mat) return ZQERR_OUT_OF_MEMORY;
  if (!samps) return ZQERR_ILLEGAL_NULL_POINTER;
  return ZQI_calcCorrMatrixPearson(samps, n, selector, *mat);
}

int ZQI_loadTargetCorr2Mat(int n, const double *vals, const int *rows, const int *cols, int nz,
                           lmat **mat, int storage) {
  if (!mat) return ZQERR_ILLEGAL_NULL_POINTER;
  int kind = storage == 0 ? nz : storage;
  *mat = lmat_make(n, n, kind);
  if (!*mat) return ZQERR_OUT_OF_MEMORY;
  lmat *A = *mat;
  if (kind >= 0) {
    // A requested capacity below nz is raised so that all entries fit.
    int cap = std::max(kind, nz);
    if (cap > A->maxnnz) {
      int *ni = static_cast<int *>(realloc(A->indices, sizeof(int) * (cap + 1)));
      if (!ni) return ZQERR_OUT_OF_MEMORY;
      A->indices = ni;
      double *nv = static_cast<double *>(realloc(A->values, sizeof(double) * (cap + 1)));
      if (!nv) return ZQERR_OUT_OF_MEMORY;
      A->values = nv;
      A->maxnnz = cap;
    }
    int e = 0;
    for (int j = 0; j < n; ++j) {
      A->starts[j] = e;
      // A single cursor walks the entries, so they must be sorted by ascending column. With
      // columns {0, 1, 0} the cursor would stop at the third entry, which would then not be
      // stored.
      while (e < nz && cols[e] == j) {
        A->indices[e] = rows[e];
        A->values[e] = vals[e];
        ++e;
      }
    }
    A->starts[n] = e;
    A->maxnnz = e;
  } else if (kind == LMAT_DENSE_FULL) {
    for (int e = 0; e < nz; ++e) {
      // Dense storage takes entries in any order, skips indices out of range and fills both
      // triangles.
      if (rows[e] < 0 || rows[e] >= n || cols[e] < 0 || cols[e] >= n) continue;
      A->values[static_cast<size_t>(cols[e]) * n + rows[e]] = vals[e];
      A->values[static_cast<size_t>(rows[e]) * n + cols[e]] = vals[e];
    }
  } else if (kind == LMAT_DENSE_PACKED) {
    for (int e = 0; e < nz; ++e) {
      // Ordering the indices lets an entry from either triangle reach its one packed slot.
      int r = std::max(rows[e], cols[e]), c = std::min(rows[e], cols[e]);
      if (c < 0 || r >= n) continue;
      A->values[c + static_cast<size_t>(r) * (r + 1) / 2] = vals[e];
    }
  }
  return 0;
}

void lmat_dump_data(const lmat *a, const char *title) {
  if (!a) return;
  printf("%s (nvec=%d, maxnvec=%d, maxnnz=%d)\n", title ? title : "", a->nvec, a->maxnvec,
         a->maxnnz);
  for (int i = 0; i < a->nvec; ++i) {
    printf("\n");
    // Only a negative value means dense; 0 is a sparse matrix without capacity and goes through
    // the starts array.
    if (a->maxnnz <= 0 && a->maxnnz != 0) {
      for (int j = i; j < a->nvec; ++j)
        printf("L[%d][%d] = %15.6f\n", i, j, a->values[static_cast<size_t>(i) * a->nvec + j]);
    } else {
      for (int k = a->starts[i]; k < a->starts[i + 1]; ++k)
        printf("L[%d][%d] = %15.6f\n", a->indices[k], i, a->values[k]);
    }
  }
  fflush(stdout);
}
