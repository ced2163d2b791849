// The alternating-direction method of the doubly-nonnegative relaxation:
//   min <M, Y>  s.t.  Y = Z,  Y in P (entrywise bounds, Y(0,0) = 1, exact
//   binaries and complementarity zeros),  Z in K = { V^T W V : W psd },
// with V spanning the null space of the lifted rows [b | -A]. After every
// multiplier step the multipliers are repaired into the dual cone of K, so
// the Lagrangian min over P of <M - S, Y> is a valid lower bound at every
// check; the run keeps the best of them, adapts its penalty and stops when
// the bound stalls, the residual vanishes, or the bound passes the cutoff.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "global/qpbox/dnn.h"
#include "model/model.h"

namespace {

// Iteration control of the method.
constexpr int kFreqMax = 25;          // iterations between bound checks, at most
constexpr int kMaxIter = 2000;        // first iteration cap
constexpr int kMaxIterCap = 16000;    // the cap doubles up to this while the bound stays put
constexpr double kStallTol = 1e-8;    // relative change of the last five improvements
constexpr double kResidualTol = 1e-10;

inline double &at(std::vector<double> &m, int N, int i, int j) { return m[static_cast<size_t>(j) * N + i]; }
inline double at(const double *m, int N, int i, int j) { return m[static_cast<size_t>(j) * N + i]; }

double start_sigma(int N, const double *M) {
  double s = 0;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i)
      if (i || j) s = std::max(s, std::fabs(at(M, N, i, j)));
  return s == 0 || N * N <= 1 ? 1.0 : s;
}

double frob_diff(size_t n, const double *a, const double *b) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

struct Admm {
  int N = 0, k = 0;
  const double *M = nullptr, *lo = nullptr, *hi = nullptr;
  const int *bin = nullptr, *comp = nullptr;
  std::vector<double> V, W, scratch, Ssave;
};

// One inner sweep: Y from the bounds, Z from the cone.
int sweep(Admm &a, double *Y, double *S, double *Z, double sigma, double *out) {
  const size_t NN = a.W.size();
  for (size_t i = 0; i < NN; ++i) a.W[i] = a.M[i] - S[i] - sigma * Z[i];
  *out = optdnn_subprob_Y(a.N, a.W.data(), a.lo, a.hi, a.bin, a.comp, sigma, Y);
  for (size_t i = 0; i < NN; ++i) a.W[i] = Y[i] - S[i] / sigma;
  return optdnn_subprob_Z(a.N, a.k, a.W.data(), a.V.data(), Z);
}

// Multiplier step and repair into the dual cone of K.
int update_dual(Admm &a, const double *Y, double *S, const double *Z, double sigma) {
  const size_t NN = a.W.size();
  for (size_t i = 0; i < NN; ++i) S[i] -= sigma * (Y[i] - Z[i]), a.W[i] = -S[i];
  if (optdnn_subprob_Z(a.N, a.k, a.W.data(), a.V.data(), a.scratch.data())) return -2;
  for (size_t i = 0; i < NN; ++i) S[i] += a.scratch[i];
  return 0;
}

double lagrangian_bound(Admm &a, const double *S) {
  for (size_t i = 0; i < a.W.size(); ++i) a.W[i] = a.M[i] - S[i];
  return optdnn_subprob_Y(a.N, a.W.data(), a.lo, a.hi, a.bin, a.comp, 0.0, a.scratch.data());
}

}  // namespace

void onedim(double c, double e, double lo, double hi, double *t, double *val, double *slope) {
  double x;
  if (e > 0 && lo <= -c / e && -c / e <= hi) {
    x = -c / e;
    *t = x, *val = -c * c / (2 * e);
    if (slope) *slope = 0;
    return;
  }
  const double vh = (e * hi / 2 + c) * hi, vl = (e * lo / 2 + c) * lo;
  x = vh <= vl ? hi : lo;
  *t = x, *val = vh <= vl ? vh : vl;
  if (slope) *slope = c + e * x;
}

double optdnn_subprob_Y(int N, const double *W, const double *lo, const double *hi, const int *bin,
                        const int *comp, double sigma, double *Y) {
  const int d = N - 1;
  auto y = [&](int i, int j) -> double & { return Y[static_cast<size_t>(j) * N + i]; };
  y(0, 0) = 1.0;
  double value = at(W, N, 0, 0) + sigma / 2, t = 0, v = 0;
  for (int i = 1; i <= d; ++i) {
    const double l = lo[i - 1], h = hi[i - 1];
    if (bin && bin[i - 1]) {
      onedim(2 * at(W, N, 0, i) + at(W, N, i, i), 3 * sigma, l, h, &t, &v, nullptr);
      y(0, i) = y(i, 0) = y(i, i) = t;
      value += v;
      continue;
    }
    onedim(at(W, N, i, 0), sigma, l, h, &t, &v, nullptr);
    y(0, i) = y(i, 0) = t;
    value += 2 * v;
    onedim(at(W, N, i, i), sigma, l * l, h * h, &t, &v, nullptr);
    y(i, i) = t;
    value += v;
  }
  for (int j = 2; j <= d; ++j)
    for (int i = 1; i < j; ++i) {
      if (comp && comp[static_cast<size_t>(i - 1) * d + (j - 1)]) {
        y(i, j) = y(j, i) = 0;
        continue;
      }
      onedim(at(W, N, i, j), sigma, lo[i - 1] * lo[j - 1], hi[i - 1] * hi[j - 1], &t, &v, nullptr);
      y(i, j) = y(j, i) = t;
      value += 2 * v;
    }
  return value;
}

namespace {

struct Control {
  int inner = 1, freq = kFreqMax, maxiter = kMaxIter, iter = 0;
  double h[5] = {0, 0, 0, 0, 0};
  bool stop = false;
};

// The penalty update of a check (skipped in the first window).
void adapt(Admm &a, Control &c, double &rho, double resid, double *S, double *sigma) {
  if (c.iter <= c.freq) return;
  if (rho > 0) {
    a.Ssave.assign(S, S + a.W.size());
    if (rho < 1 && std::log10(resid) > -2) rho = 1;
    *sigma *= rho;
    c.inner = std::max(c.inner - 1, 1);
    c.freq = std::min(2 * c.freq, kFreqMax);
  } else {
    std::copy(a.Ssave.begin(), a.Ssave.end(), S);
    c.inner += 1;
    c.freq = std::max(c.freq / 2, 1);
  }
}

int run(Admm &a, double cutoff, double *Y, double *S, double *Z, double *sigma, double *LB, int *iter,
        ZQmodel *log) {
  const double LBin = *LB;
  double LBbest = LBin, out = -1e30, sg = *sigma;
  Control c;
  int result = 0;
  for (;;) {
    c.iter += 1;
    for (int r = 0; r < c.inner; ++r)
      if (sweep(a, Y, S, Z, sg, &out)) return -2;
    if (update_dual(a, Y, S, Z, sg)) return -2;
    if (c.iter % c.freq != 0) {
      if (c.iter < c.maxiter) continue;
      result = 3;
      break;
    }
    out = lagrangian_bound(a, S);
    if (out > cutoff) {
      *sigma = sg, *LB = out, *iter = c.iter;
      return 0;
    }
    double rho = (out - LBbest) / (std::fabs(LBbest) + 1) + 1;
    const double r = frob_diff(a.W.size(), Y, Z);
    adapt(a, c, rho, r, S, &sg);
    ZQlogmod(log, 1, "   iter = %4d   LB = %.8e   norm = %.4e   sigma = %4f\n", c.iter,
             std::max(LBbest, out), r, sg);
    if (out > LBbest) {
      std::copy(c.h + 1, c.h + 5, c.h);
      c.h[4] = rho, LBbest = out;
      if (calculate_rel_change(5, c.h, kStallTol)) c.stop = true, result = 1;
    }
    if (LBin >= LBbest && c.iter == c.maxiter && c.maxiter < kMaxIterCap) c.maxiter *= 2;
    if (r < kResidualTol) {
      result = 2;
      break;
    }
    if (c.iter >= c.maxiter) {
      result = c.stop ? 1 : 3;
      break;
    }
    if (c.stop) {
      result = 1;
      break;
    }
  }
  *sigma = sg, *LB = LBbest, *iter = c.iter;
  return result;
}

}  // namespace

int optdnn(int d, const double *M, int mrows, const double *A, const double *b, const int *bin,
           double cutoff, const double *lo, const double *hi, const int *comp, double *Y, double *S,
           double *Z, double *sigma, double *LB, int *iter, ZQmodel *log) {
  const int N = d + 1;
  *iter = 0;
  try {
    if (*sigma == 0) *sigma = start_sigma(N, M);
    Admm a;
    a.N = N, a.M = M, a.lo = lo, a.hi = hi, a.bin = bin, a.comp = comp;
    std::vector<double> B(static_cast<size_t>(mrows) * N);
    for (int i = 0; i < mrows; ++i) {
      B[static_cast<size_t>(i) * N] = b[i];
      for (int j = 0; j < d; ++j) B[static_cast<size_t>(i) * N + j + 1] = -A[static_cast<size_t>(i) * d + j];
    }
    a.V.resize(static_cast<size_t>(N) * N);
    if (null_space(mrows, N, B.data(), &a.k, a.V.data())) return -1;
    if (a.k == 0) return 0;
    a.V.resize(static_cast<size_t>(a.k) * N);
    const size_t NN = static_cast<size_t>(N) * N;
    a.W.resize(NN), a.scratch.resize(NN);
    a.Ssave.assign(S, S + NN);
    return run(a, cutoff, Y, S, Z, sigma, LB, iter, log);
  } catch (const std::bad_alloc &) {
    return -3;
  }
}
