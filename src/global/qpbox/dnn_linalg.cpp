// Dense linear algebra of the doubly-nonnegative bound: the null space of
// the lifted equality rows (from a full singular value decomposition), the
// positive part of a symmetric eigen-decomposition, and the projection of a
// symmetric matrix onto the cone { V^T W V : W positive semidefinite } whose
// members satisfy the lifted rows. Plain matrix products go through dgemm.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/qpbox/dnn.h"
#include "linalg/lapack.h"

namespace {

// Eigenvalues at or below this are treated as zero.
constexpr double kEigFloor = 2.220446049250313e-16;
// Singular values at or below this (absolute) do not count in the rank.
constexpr double kRankFloor = 2.220446049250313e-14;

}  // namespace

double Frobenius_norm(int rows, int cols, const double *v) {
  if (rows <= 0 || cols <= 0 || rows * cols <= 0) return 0.0;
  double s = 0.0;
  for (long i = 0; i < static_cast<long>(rows) * cols; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

int calculate_rel_change(int n, const double *v, double tol) {
  if (n <= 0) return 1;
  double lo = v[0], sum = 0.0;
  for (int i = 0; i < n; ++i) lo = std::min(lo, v[i]), sum += v[i];
  return lo >= 1.0 && sum / n < 1.0 + tol ? 1 : 0;
}

int positive_eigen_value_decomposition(int n, char uplo, double *A, int *count, double *w, double *z) {
  // Callers name the triangle of the row-major view; LAPACK sees it
  // transposed.
  char lap;
  if (uplo == 'L' || uplo == 'l') lap = 'U';
  else if (uplo == 'U' || uplo == 'u') lap = 'L';
  else return -1;
  *count = 0;
  if (n <= 0) return 0;
  const char jobz = 'V', range = 'A';
  const double vl = 0, vu = 0, abstol = 0;
  const int il = 0, iu = 0;
  int m = 0, info = 0, lwork = -1, liwork = -1, iwq = 0;
  double wq = 0;
  std::vector<int> isuppz(2 * static_cast<size_t>(n));
  dsyevr_(&jobz, &range, &lap, &n, A, &n, &vl, &vu, &il, &iu, &abstol, &m, w, z, &n, isuppz.data(),
          &wq, &lwork, &iwq, &liwork, &info);
  if (info != 0) return info;
  lwork = std::max(1, static_cast<int>(wq)), liwork = std::max(1, iwq);
  std::vector<double> work(lwork);
  std::vector<int> iwork(liwork);
  dsyevr_(&jobz, &range, &lap, &n, A, &n, &vl, &vu, &il, &iu, &abstol, &m, w, z, &n, isuppz.data(),
          work.data(), &lwork, iwork.data(), &liwork, &info);
  if (info != 0) return info;
  int drop = 0;
  while (drop < m && w[drop] <= kEigFloor) ++drop;
  const int keep = m - drop;
  for (int t = 0; t < keep; ++t) {
    w[t] = w[t + drop];
    if (drop) std::copy(z + static_cast<size_t>(t + drop) * n, z + static_cast<size_t>(t + drop + 1) * n,
                        z + static_cast<size_t>(t) * n);
  }
  *count = keep;
  return 0;
}

int null_space(int m, int N, const double *B, int *k, double *V) {
  *k = 0;
  if (N <= 0) return 0;
  if (m <= 0) {
    std::fill(V, V + static_cast<size_t>(N) * N, 0.0);
    for (int i = 0; i < N; ++i) V[static_cast<size_t>(i) * N + i] = 1.0;
    *k = N;
    return 0;
  }
  std::vector<double> a(static_cast<size_t>(m) * N), s(std::min(m, N)), vt(static_cast<size_t>(N) * N);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < N; ++c) a[static_cast<size_t>(c) * m + r] = B[static_cast<size_t>(r) * N + c];
  const char ju = 'N', jv = 'A';
  int info = 0, lwork = -1, ldu = 1;
  double u = 0, wq = 0;
  dgesvd_(&ju, &jv, &m, &N, a.data(), &m, s.data(), &u, &ldu, vt.data(), &N, &wq, &lwork, &info);
  if (info != 0) return info;
  lwork = std::max(1, static_cast<int>(wq));
  std::vector<double> work(lwork);
  dgesvd_(&ju, &jv, &m, &N, a.data(), &m, s.data(), &u, &ldu, vt.data(), &N, work.data(), &lwork, &info);
  if (info != 0) return info;
  int r = 0;
  while (r < static_cast<int>(s.size()) && s[r] > kRankFloor) ++r;
  const int kk = N - r;
  for (int b = 0; b < kk; ++b)
    for (int c = 0; c < N; ++c) V[static_cast<size_t>(c) * kk + b] = vt[static_cast<size_t>(c) * N + r + b];
  *k = kk;
  return 0;
}

int optdnn_subprob_Z(int N, int k, const double *W, const double *V, double *Z) {
  const size_t NN = static_cast<size_t>(N) * N;
  std::fill(Z, Z + NN, 0.0);
  if (k <= 0 || N <= 0) return 0;
  const double one = 1.0, zero = 0.0;
  const char no = 'N', tr = 'T';
  // Q = V W (k x N), T = Q V^T (k x k), P = (T + T^T) / 2.
  std::vector<double> Q(static_cast<size_t>(k) * N), P(static_cast<size_t>(k) * k);
  dgemm_(&no, &no, &k, &N, &N, &one, V, &k, W, &N, &zero, Q.data(), &k);
  dgemm_(&no, &tr, &k, &k, &N, &one, Q.data(), &k, V, &k, &zero, P.data(), &k);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < i; ++j) {
      const double v = 0.5 * (P[static_cast<size_t>(j) * k + i] + P[static_cast<size_t>(i) * k + j]);
      P[static_cast<size_t>(j) * k + i] = P[static_cast<size_t>(i) * k + j] = v;
    }
  std::vector<double> lam(k), U(static_cast<size_t>(k) * k);
  int p = 0;
  if (int rc = positive_eigen_value_decomposition(k, 'U', P.data(), &p, lam.data(), U.data())) return rc;
  if (p == 0) return 0;
  // G = V^T U (N x p); Z = G diag(lam) G^T.
  std::vector<double> G(static_cast<size_t>(N) * p), Gs(static_cast<size_t>(N) * p);
  dgemm_(&tr, &no, &N, &p, &k, &one, V, &k, U.data(), &k, &zero, G.data(), &N);
  for (int t = 0; t < p; ++t)
    for (int i = 0; i < N; ++i) Gs[static_cast<size_t>(t) * N + i] = lam[t] * G[static_cast<size_t>(t) * N + i];
  dgemm_(&no, &tr, &N, &N, &p, &one, Gs.data(), &N, G.data(), &N, &zero, Z, &N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < i; ++j) Z[static_cast<size_t>(i) * N + j] = Z[static_cast<size_t>(j) * N + i];
  return 0;
}
