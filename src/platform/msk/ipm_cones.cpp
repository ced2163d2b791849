// Cone operations of the interior-point solver.
#include "platform/msk/ipm_cones.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
// LAPACK's Fortran interface takes every argument by pointer and stores matrices by column, the
// same layout as the helpers below, so the blocks are passed without a copy or transpose.
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w,
            double *work, const int *lwork, int *info);
void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
             const int *lda, double *s, double *u, const int *ldu, double *vt, const int *ldvt,
             double *work, const int *lwork, int *info);
}

namespace tarvo_ipm {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Off-diagonal entries are stored times sqrt(2) in the packed form, so that the plain dot product
// of two packed vectors equals the trace product of their matrices.
const double kSqrt2 = std::sqrt(2.0);

// Column-major dense helpers for the small semidefinite blocks.
void matmul(const double *A, const double *B, double *C, int d, bool ta = false, bool tb = false) {
  // C must not overlap A or B, because entries of C are written while later entries still read
  // both inputs.
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) {
      double sum = 0;
      for (int k = 0; k < d; ++k) {
        double a = ta ? A[k + i * d] : A[i + k * d];
        double b = tb ? B[j + k * d] : B[k + j * d];
        sum += a * b;
      }
      C[i + j * d] = sum;
    }
}

// Lower Cholesky factor in place; false when not positive definite.
bool cholesky(double *A, int d) {
  // Works column by column and reads just the lower triangle. On a false return A is already
  // partly overwritten, so callers pass a copy.
  for (int j = 0; j < d; ++j) {
    double s = A[j + j * d];
    for (int k = 0; k < j; ++k) s -= A[j + k * d] * A[j + k * d];
    // Written as a negated comparison so that a NaN pivot is refused as well as a zero or negative
    // one.
    if (!(s > 0)) return false;
    double l = std::sqrt(s);
    A[j + j * d] = l;
    for (int i = j + 1; i < d; ++i) {
      double t = A[i + j * d];
      for (int k = 0; k < j; ++k) t -= A[i + k * d] * A[j + k * d];
      A[i + j * d] = t / l;
    }
    // Clears the upper triangle, which still holds the input: matmul and the SVD input read the
    // full square and need a true triangular factor.
    for (int i = 0; i < j; ++i) A[i + j * d] = 0;
  }
  return true;
}

// Inverse of a lower triangular matrix.
void lower_inverse(const double *L, double *X, int d) {
  // Forward substitution for each column of the identity. The inner sum starts at k = j because X
  // is zero above its diagonal. The diagonal of L must be nonzero, which a successful cholesky()
  // guarantees.
  std::fill(X, X + d * d, 0.0);
  for (int j = 0; j < d; ++j) {
    X[j + j * d] = 1.0 / L[j + j * d];
    for (int i = j + 1; i < d; ++i) {
      double s = 0;
      for (int k = j; k < i; ++k) s += L[i + k * d] * X[k + j * d];
      X[i + j * d] = -s / L[i + i * d];
    }
  }
}

// Overwrites A and returns the eigenvalues in ascending order, so callers take w[0] as the
// smallest. An empty matrix succeeds with an empty w, and in that case w[0] must not be read.
bool sym_eigen(std::vector<double> &A, int d, std::vector<double> &w, bool vectors) {
  w.assign(d, 0.0);
  if (d == 0) return true;
  int lwork = -1, info = 0;
  double wq = 0;
  const char *jobz = vectors ? "V" : "N";
  // With lwork = -1 LAPACK computes nothing and returns the best workspace size in wq; the second
  // call does the work and sets the info that is tested.
  dsyev_(jobz, "L", &d, A.data(), &d, w.data(), &wq, &lwork, &info);
  lwork = std::max(1, static_cast<int>(wq));
  std::vector<double> work(lwork);
  dsyev_(jobz, "L", &d, A.data(), &d, w.data(), work.data(), &lwork, &info);
  return info == 0;
}

// v0^2 - |v1|^2 as a product of two factors, which loses less precision near the boundary than
// subtracting the squares. For (3, 1, 2) it gives 9 - 5 = 4. The vector (-3, 1, 2) gives 4 too, so
// callers must also test the sign of v[0].
double soc_det(const double *v, int d) {
  double t = 0;
  for (int k = 1; k < d; ++k) t += v[k] * v[k];
  return (v[0] - std::sqrt(t)) * (v[0] + std::sqrt(t));
}

// Largest a with v + a dv in the second-order cone.
double soc_step(const double *v, const double *dv, int d) {
  // Coefficients of det(v + t dv) = a t^2 + b t + c; the step ends at its smallest positive root.
  // With v = (1, 0) and dv = (0, 1): a = -1, b = 0, c = 1, so q = -1, the roots are 1 and -1, and
  // the step is 1.
  double a = dv[0] * dv[0], b = v[0] * dv[0], c = v[0] * v[0];
  for (int k = 1; k < d; ++k) {
    a -= dv[k] * dv[k];
    b -= v[k] * dv[k];
    c -= v[k] * v[k];
  }
  b *= 2;
  double amax = kInf;
  // The determinant is also positive in the mirrored cone, so the first entry gets its own limit
  // to keep it from turning negative.
  if (dv[0] < 0) amax = -v[0] / dv[0];
  // Rounding can make c slightly negative for a point on the boundary; it then counts as exactly
  // on it.
  c = std::max(c, 0.0);
  double root = kInf;
  // Here dv has zero determinant and the quadratic becomes linear: it reaches zero at -c / b when
  // b is negative, and otherwise sets no limit.
  if (a == 0) {
    if (b < 0) root = -c / b;
  } else {
    double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      double sq = std::sqrt(disc);
      // Giving the root the sign of b adds two numbers of equal sign, so nothing cancels. The
      // other root follows from the product of the roots, c / a, as c / q.
      double q = -0.5 * (b + (b >= 0 ? sq : -sq));
      double r1 = q / a, r2 = (q != 0) ? c / q : kInf;
      for (double r : {r1, r2})
        if (r > 0 && r < root) root = r;
    }
  }
  return std::min(amax, root);
}

// Tests v0 > v1 exp(v2 / v1) in logarithmic form, which cannot overflow in the exponential. The
// sign tests come first so that the log and the division see positive numbers.
bool exp_primal_interior(const double *v) {
  return v[0] > 0 && v[1] > 0 && v[1] * std::log(v[0] / v[1]) - v[2] > 0;
}
// The last expression is the same phi that exp_dual_barrier divides by and takes the log of, so
// passing this test is the precondition of that function.
bool exp_dual_interior(const double *v) {
  double a = -v[2];
  return v[0] > 0 && a > 0 && a * std::log(v[0] / a) + v[1] + a > 0;
}
// Compares v0^(2 al) v1^(2 (1 - al)) with the squared norm of the remaining entries, in logs. For
// al = 0.5, (4, 1, 1.5) passes since 4 > 2.25. A zero tail returns early, before log(0).
bool pow_primal_interior(const double *v, int d, double al) {
  if (!(v[0] > 0 && v[1] > 0)) return false;
  double w2 = 0;
  for (int k = 2; k < d; ++k) w2 += v[k] * v[k];
  if (w2 == 0) return true;
  return 2 * al * std::log(v[0]) + 2 * (1 - al) * std::log(v[1]) > std::log(w2);
}
// The dual cone is the primal one after dividing the first two entries by al and 1 - al, so al
// must lie strictly between 0 and 1. For al = 0.5, (1, 1, 1.9) becomes (2, 2, 1.9) and passes, as
// 4 > 3.61.
bool pow_dual_interior(const double *v, int d, double al) {
  std::vector<double> p(v, v + d);
  p[0] /= al;
  p[1] /= (1 - al);
  return pow_primal_interior(p.data(), d, al);
}

// Gradient and Hessian of the barrier of the dual exponential cone.
void exp_dual_barrier(const double *z, double *g, double *H) {
  // The barrier is -log(phi) - log(u) - log(a) with a = -z[2]. That change of sign is why the
  // third entry of dphi is -lg and the last term of g[2] is positive.
  double u = z[0], v = z[1], a = -z[2];
  double lg = std::log(u / a);
  double phi = a * lg + v + a;
  double dphi[3] = {a / u, 1.0, -lg};
  g[0] = -dphi[0] / phi - 1.0 / u;
  g[1] = -dphi[1] / phi;
  g[2] = -dphi[2] / phi + 1.0 / a;
  // Second derivatives of phi. The row and column of v stay zero because phi is linear in v.
  double h2[9] = {0};
  h2[0] = -a / (u * u);
  h2[2] = h2[6] = -1.0 / u;
  h2[8] = -1.0 / a;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      H[i + 3 * j] = dphi[i] * dphi[j] / (phi * phi) - h2[i + 3 * j] / phi;
  H[0] += 1.0 / (u * u);
  H[8] += 1.0 / (a * a);
}

// Gradient and Hessian of the barrier of the power cone at p.
void pow_primal_barrier(const double *p, int d, double al, double *g, double *H) {
  // The barrier is -log(psi) - (1 - al) log(x) - al log(y). The point must be interior, so that x,
  // y and psi are positive. Scaling the point by t lowers the barrier by 3 log(t), whatever the
  // dimension, which matches the degree setup() counts.
  double be = 1 - al, x = p[0], y = p[1];
  double P = std::exp(2 * al * std::log(x) + 2 * be * std::log(y));
  double w2 = 0;
  for (int k = 2; k < d; ++k) w2 += p[k] * p[k];
  double psi = P - w2;
  std::vector<double> dpsi(d);
  dpsi[0] = 2 * al * P / x;
  dpsi[1] = 2 * be * P / y;
  for (int k = 2; k < d; ++k) dpsi[k] = -2 * p[k];
  for (int k = 0; k < d; ++k) g[k] = -dpsi[k] / psi;
  g[0] -= be / x;
  g[1] -= al / y;
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) H[i + d * j] = dpsi[i] * dpsi[j] / (psi * psi);
  // These four updates subtract the second derivatives of P over psi. The mixed term goes to H[1]
  // and H[d] alike to keep H symmetric.
  H[0] -= 2 * al * (2 * al - 1) * P / (x * x) / psi;
  H[1 + d] -= 2 * be * (2 * be - 1) * P / (y * y) / psi;
  H[1] -= 4 * al * be * P / (x * y) / psi;
  H[d] -= 4 * al * be * P / (x * y) / psi;
  for (int k = 2; k < d; ++k) H[k + d * k] += 2.0 / psi;
  H[0] += be / (x * x);
  H[1 + d] += al / (y * y);
}

void pow_dual_barrier(const double *z, int d, double al, double *g, double *H) {
  // Evaluates the primal barrier at p = S z with S diagonal, then applies the chain rule: the
  // gradient becomes S g and the Hessian S H S. For al = 0.25 the scales are 4 and 4/3, and 1 for
  // the rest.
  std::vector<double> p(z, z + d);
  double sc[2] = {1.0 / al, 1.0 / (1 - al)};
  p[0] *= sc[0];
  p[1] *= sc[1];
  pow_primal_barrier(p.data(), d, al, g, H);
  auto s = [&](int k) { return k < 2 ? sc[k] : 1.0; };
  for (int k = 0; k < d; ++k) g[k] *= s(k);
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) H[i + d * j] *= s(i) * s(j);
}

// Minimum eigenvalue of smat(v).
double psd_min_eig(const double *v, int d) {
  std::vector<double> M(d * d), w;
  svec_to_mat(v, d, M.data());
  if (!sym_eigen(M, d, w, false)) return -kInf;
  return d > 0 ? w[0] : 0;
}

// Largest a with smat(v + a dv) positive semidefinite.
double psd_step(const double *v, const double *dv, int d) {
  // With smat(v) = L L', the matrix smat(v + a dv) is semidefinite exactly when I + a M is, where
  // M = L^-1 smat(dv) L^-T. The limit is therefore -1 / (smallest eigenvalue of M): an eigenvalue
  // of -0.5 allows a step of 2, and none below zero means no limit.
  std::vector<double> L(d * d), Li(d * d), DV(d * d), T(d * d), M(d * d), w;
  svec_to_mat(v, d, L.data());
  // A point that is not positive definite gets a step of 0, which step_length then returns as its
  // result.
  if (!cholesky(L.data(), d)) return 0;
  lower_inverse(L.data(), Li.data(), d);
  svec_to_mat(dv, d, DV.data());
  matmul(Li.data(), DV.data(), T.data(), d);
  matmul(T.data(), Li.data(), M.data(), d, false, true);
  if (!sym_eigen(M, d, w, false)) return 0;
  double g = d > 0 ? w[0] : 0;
  return g < 0 ? -1.0 / g : kInf;
}

}  // namespace

// v holds the lower triangle by columns, d (d + 1) / 2 entries, and both triangles of M are
// written. For d = 2, (1, 2 sqrt(2), 3) becomes the matrix with rows (1, 2) and (2, 3).
void svec_to_mat(const double *v, int d, double *M) {
  int k = 0;
  for (int j = 0; j < d; ++j)
    for (int i = j; i < d; ++i, ++k) {
      double x = (i == j) ? v[k] : v[k] / kSqrt2;
      M[i + j * d] = x;
      M[j + i * d] = x;
    }
}

// Averages the two mirrored entries, so a product that rounding left slightly unsymmetric is
// packed as its symmetric part.
void mat_to_svec(const double *M, int d, double *v) {
  int k = 0;
  for (int j = 0; j < d; ++j)
    for (int i = j; i < d; ++i, ++k)
      v[k] = (i == j) ? M[i + j * d] : 0.5 * (M[i + j * d] + M[j + i * d]) * kSqrt2;
}

// Takes the matrix by value because the eigenvalue routine destroys its input. Minus infinity
// reports a failed computation, which a caller testing for a lower bound sees as a violation.
double min_eigenvalue(std::vector<double> mat, int k) {
  std::vector<double> w;
  if (k == 0) return 0;
  if (!sym_eigen(mat, k, w, false)) return -kInf;
  return w[0];
}

// Rows are laid out in the order of the cones. Two NonNeg rows, a SecondOrder cone of dimension 3
// and a Semidefinite one of order 2 (3 packed rows) get offsets 0, 2 and 5 and a degree of 2 + 1 +
// 2 = 5. The scaling vectors hold placeholders until update_scaling succeeds, so that must come
// before fill_h, apply_h and combined_ds.
void ConeSet::setup(const std::vector<Cone> &cones) {
  blocks_.clear();
  degree_ = 0;
  nonsym_ = false;
  int off = 0;
  for (const Cone &c : cones) {
    ConeBlock b;
    b.cone = c;
    b.off = off;
    off += c.dim;
    switch (c.kind) {
      case ConeKind::Zero:
        break;
      case ConeKind::NonNeg:
        degree_ += c.dim;
        b.w.assign(c.dim, 1.0);
        b.lambda.assign(c.dim, 1.0);
        break;
      case ConeKind::SecondOrder:
        degree_ += 1;
        b.w.assign(c.dim, 0.0);
        b.lambda.assign(c.dim, 0.0);
        break;
      case ConeKind::Exponential:
      case ConeKind::Power:
        // Both barriers fall by 3 log(t) when the point is scaled by t, so the block counts 3 even
        // when a power cone has more than three rows.
        degree_ += 3;
        nonsym_ = true;
        b.grad.assign(c.dim, 0.0);
        b.hess.assign(static_cast<size_t>(c.dim) * c.dim, 0.0);
        break;
      case ConeKind::Semidefinite:
        degree_ += c.order;
        b.lambda.assign(c.order, 1.0);
        b.R.assign(static_cast<size_t>(c.order) * c.order, 0.0);
        b.Rinv.assign(static_cast<size_t>(c.order) * c.order, 0.0);
        break;
    }
    blocks_.push_back(std::move(b));
  }
}

void ConeSet::unit_point(std::vector<double> &v) const {
  for (const ConeBlock &b : blocks_) {
    double *p = v.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::Zero:
        std::fill(p, p + d, 0.0);
        break;
      case ConeKind::NonNeg:
        std::fill(p, p + d, 1.0);
        break;
      case ConeKind::SecondOrder:
        std::fill(p, p + d, 0.0);
        p[0] = 1.0;
        break;
      case ConeKind::Exponential:
        // Minus the gradient from exp_dual_barrier at this point is the point itself, to rounding.
        // It can thus serve as both s and z with mu = 1, and its product with itself is 3, the
        // degree of the block.
        p[0] = 1.258967884768947;
        p[1] = 0.556409619469370;
        p[2] = -1.051383945322714;
        break;
      case ConeKind::Power:
        std::fill(p, p + d, 0.0);
        // The same holds here: minus the gradient from pow_dual_barrier gives this point back. The
        // squares of the two entries sum to (1 + alpha) + (2 - alpha) = 3.
        p[0] = std::sqrt(1 + b.cone.alpha);
        p[1] = std::sqrt(2 - b.cone.alpha);
        break;
      case ConeKind::Semidefinite: {
        int k = 0, n = b.cone.order;
        for (int j = 0; j < n; ++j)
          for (int i = j; i < n; ++i, ++k) p[k] = (i == j) ? 1.0 : 0.0;
        break;
      }
    }
  }
}

void ConeSet::shift_to_interior(std::vector<double> &v) const {
  // One common shift along the identity, as for a single symmetric cone.
  double alpha = -kInf;
  // alpha becomes the smallest multiple of the identity that brings every symmetric block to its
  // cone's boundary; it is negative when all are already inside. Exponential, power and zero
  // blocks take no part.
  for (const ConeBlock &b : blocks_) {
    const double *p = v.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) alpha = std::max(alpha, -p[k]);
        break;
      case ConeKind::SecondOrder: {
        double t = 0;
        for (int k = 1; k < d; ++k) t += p[k] * p[k];
        alpha = std::max(alpha, std::sqrt(t) - p[0]);
        break;
      }
      case ConeKind::Semidefinite:
        // Adding a times the identity raises each eigenvalue by a, so the smallest one gives the
        // shift needed.
        alpha = std::max(alpha, -psd_min_eig(p, b.cone.order));
        break;
      default:
        break;
    }
  }
  // No symmetric block contributed a value, so there is nothing to shift.
  if (alpha == -kInf) return;
  // A point inside by more than 1e-4 is kept as it is. Otherwise the shift overshoots the boundary
  // by 1: for NonNeg entries (2, -3), alpha is 3, the shift 4 and the result (6, 1).
  double shift = alpha < -1e-4 ? 0.0 : 1.0 + alpha;
  if (shift == 0.0) return;
  // Moves the point into the interior along the cone's identity element.
  add_identity(v, shift);
}

void ConeSet::add_identity(std::vector<double> &v, double a) const {
  for (const ConeBlock &b : blocks_) {
    double *p = v.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) p[k] += a;
        break;
      case ConeKind::SecondOrder:
        p[0] += a;
        break;
      case ConeKind::Semidefinite: {
        int k = 0, n = b.cone.order;
        // Diagonal entries are packed without the sqrt(2) factor, so a is added to them directly.
        for (int j = 0; j < n; ++j)
          for (int i = j; i < n; ++i, ++k)
            if (i == j) p[k] += a;
        break;
      }
      default:
        break;
    }
  }
}

double ConeSet::identity_dot(const std::vector<double> &v) const {
  double s = 0;
  for (const ConeBlock &b : blocks_) {
    const double *p = v.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) s += p[k];
        break;
      case ConeKind::SecondOrder:
        s += p[0];
        break;
      case ConeKind::Semidefinite: {
        int k = 0, n = b.cone.order;
        for (int j = 0; j < n; ++j)
          for (int i = j; i < n; ++i, ++k)
            if (i == j) s += p[k];
        break;
      }
      default:
        break;
    }
  }
  return s;
}

// Blocks are updated in turn, so a false return leaves earlier blocks at the new point and later
// ones at the old. The stored scaling then belongs to no single point and must not be used.
bool ConeSet::update_scaling(const std::vector<double> &s, const std::vector<double> &z,
                             double mu) {
  for (ConeBlock &b : blocks_) {
    const double *sp = s.data() + b.off, *zp = z.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::Zero:
        break;
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) {
          if (!(sp[k] > 0 && zp[k] > 0)) return false;
          // Chosen so that w z = s / w = lambda. For s = 4 and z = 1, w and lambda are both 2.
          b.w[k] = std::sqrt(sp[k] / zp[k]);
          b.lambda[k] = std::sqrt(sp[k] * zp[k]);
        }
        break;
      case ConeKind::SecondOrder: {
        double ds = soc_det(sp, d), dz = soc_det(zp, d);
        // The first entries are tested besides the determinants, because soc_det is positive for
        // the negative of an interior point too.
        if (!(ds > 0 && dz > 0 && sp[0] > 0 && zp[0] > 0)) return false;
        // s and z are first scaled to determinant 1; w is then built from their sum in the first
        // entry and their difference in the rest, and eta restores the scale that was divided out.
        double ns = std::sqrt(ds), nz = std::sqrt(dz);
        double dot = 0;
        for (int k = 0; k < d; ++k) dot += (sp[k] / ns) * (zp[k] / nz);
        double gamma = std::sqrt(std::max(0.5 * (1 + dot), 1e-300));
        b.w[0] = (sp[0] / ns + zp[0] / nz) / (2 * gamma);
        for (int k = 1; k < d; ++k) b.w[k] = (sp[k] / ns - zp[k] / nz) / (2 * gamma);
        // Renormalise so that det(w) = 1 exactly.
        double t = 0;
        for (int k = 1; k < d; ++k) t += b.w[k] * b.w[k];
        b.w[0] = std::sqrt(1 + t);
        b.eta = std::sqrt(std::sqrt(ds / dz));
        // lambda = W z
        double w1z = 0;
        for (int k = 1; k < d; ++k) w1z += b.w[k] * zp[k];
        b.lambda[0] = b.eta * (b.w[0] * zp[0] + w1z);
        // W is eta times the matrix with first row (w0, w1') and lower block I + w1 w1' / (1 +
        // w0). Folding its rank-one part into the scalar c applies W in linear time, without
        // forming it.
        double c = zp[0] + w1z / (1 + b.w[0]);
        for (int k = 1; k < d; ++k) b.lambda[k] = b.eta * (zp[k] + c * b.w[k]);
        break;
      }
      case ConeKind::Exponential:
        // The test must precede the barrier call, which takes logs and divides by quantities that
        // are positive just inside the cone. For these blocks s enters the test alone; the scaling
        // depends on z and mu.
        if (!exp_dual_interior(zp) || !exp_primal_interior(sp)) return false;
        exp_dual_barrier(zp, b.grad.data(), b.hess.data());
        // The Hessian is scaled by mu here, but the gradient stays unscaled because combined_ds
        // multiplies it by its own sigma_mu.
        for (double &h : b.hess) h *= mu;
        break;
      case ConeKind::Power:
        if (!pow_dual_interior(zp, d, b.cone.alpha) || !pow_primal_interior(sp, d, b.cone.alpha))
          return false;
        pow_dual_barrier(zp, d, b.cone.alpha, b.grad.data(), b.hess.data());
        for (double &h : b.hess) h *= mu;
        break;
      case ConeKind::Semidefinite: {
        int n = b.cone.order;
        std::vector<double> Ls(n * n), Lz(n * n), M(n * n), U(n * n), VT(n * n), sig(n);
        svec_to_mat(sp, n, Ls.data());
        svec_to_mat(zp, n, Lz.data());
        if (!cholesky(Ls.data(), n) || !cholesky(Lz.data(), n)) return false;
        // From the SVD Lz' Ls = U diag(sig) V', the R built below satisfies R' Z R = R^-1 S R^-T =
        // diag(sig), so both points map to the same diagonal lambda. For order 1 with s = 4 and z
        // = 1: sig = 2, R = sqrt(2) and R^2 z = 2.
        matmul(Lz.data(), Ls.data(), M.data(), n, true, false);
        int lwork = -1, info = 0;
        double wq = 0;
        dgesvd_("A", "A", &n, &n, M.data(), &n, sig.data(), U.data(), &n, VT.data(), &n, &wq,
                &lwork, &info);
        lwork = std::max(1, static_cast<int>(wq));
        std::vector<double> work(lwork);
        dgesvd_("A", "A", &n, &n, M.data(), &n, sig.data(), U.data(), &n, VT.data(), &n,
                work.data(), &lwork, &info);
        if (info != 0) return false;
        // The singular values are divided by below and again in combined_ds, so a zero or NaN one
        // is refused here.
        for (int k = 0; k < n; ++k)
          if (!(sig[k] > 0)) return false;
        // R = Ls V diag(sig^-1/2); Rinv = diag(sig^1/2) V' Ls^-1.
        std::vector<double> V(n * n), Lsi(n * n), T(n * n);
        // LAPACK returns V transposed, while the products below need its columns.
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) V[i + j * n] = VT[j + i * n];
        matmul(Ls.data(), V.data(), b.R.data(), n);
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) b.R[i + j * n] /= std::sqrt(sig[j]);
        lower_inverse(Ls.data(), Lsi.data(), n);
        matmul(V.data(), Lsi.data(), b.Rinv.data(), n, true, false);
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) b.Rinv[i + j * n] *= std::sqrt(sig[i]);
        for (int k = 0; k < n; ++k) b.lambda[k] = sig[k];
        break;
      }
    }
  }
  return true;
}

void ConeSet::fill_h(std::vector<double> &h) const {
  // Blocks are written back to back: one value per row for Zero and NonNeg, a full column-major d
  // x d square for the others. The slots in KktSystem::setup are numbered in the same order, so
  // the two must change together. h must already have its full size.
  size_t pos = 0;
  for (const ConeBlock &b : blocks_) {
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::Zero:
        for (int k = 0; k < d; ++k) h[pos++] = 0.0;
        break;
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) h[pos++] = b.w[k] * b.w[k];
        break;
      case ConeKind::SecondOrder: {
        // H = W^2 = eta^2 (2 w w' - J) with J = diag(1, -1, ..., -1), hence the -1 on the first
        // diagonal entry and +1 on the others. For w = (1, 0, 0) and eta = 1 this is the identity.
        double e2 = b.eta * b.eta;
        for (int j = 0; j < d; ++j)
          for (int i = 0; i < d; ++i) {
            double v = 2 * b.w[i] * b.w[j];
            if (i == j) v += (i == 0) ? -1.0 : 1.0;
            h[pos++] = e2 * v;
          }
        break;
      }
      case ConeKind::Exponential:
      case ConeKind::Power:
        for (int k = 0; k < d * d; ++k) h[pos++] = b.hess[k];
        break;
      case ConeKind::Semidefinite: {
        int n = b.cone.order;
        std::vector<double> G(n * n);
        // The block represents X -> G X G with G = R R', the map apply_h computes directly.
        matmul(b.R.data(), b.R.data(), G.data(), n, false, true);
        // H[(ij),(kl)] = s_ij s_kl (G_ik G_lj + G_il G_kj) / 2 over svec indices.
        std::vector<int> ri(d), ci(d);
        int k = 0;
        for (int j = 0; j < n; ++j)
          for (int i = j; i < n; ++i, ++k) {
            ri[k] = i;
            ci[k] = j;
          }
        for (int c = 0; c < d; ++c)
          for (int r = 0; r < d; ++r) {
            int i = ri[r], j = ci[r], kk = ri[c], l = ci[c];
            // An off-diagonal index stands for two mirrored matrix entries and carries sqrt(2) on
            // each side. With G = I, the diagonal entry of H at such an index is 2 * 0.5 * (1 + 0)
            // = 1, as it should be for the identity.
            double sr = (i == j) ? 1.0 : kSqrt2, sc = (kk == l) ? 1.0 : kSqrt2;
            h[pos++] =
                sr * sc * 0.5 * (G[i + kk * n] * G[l + j * n] + G[i + l * n] * G[kk + j * n]);
          }
        break;
      }
    }
  }
}

// Gives the product with the matrix of fill_h from the stored scaling. out must not be the same
// vector as v, since the dense blocks still read v while writing out.
void ConeSet::apply_h(const std::vector<double> &v, std::vector<double> &out) const {
  for (const ConeBlock &b : blocks_) {
    const double *vp = v.data() + b.off;
    double *op = out.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::Zero:
        std::fill(op, op + d, 0.0);
        break;
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) op[k] = b.w[k] * b.w[k] * vp[k];
        break;
      case ConeKind::SecondOrder: {
        double wv = 0;
        for (int k = 0; k < d; ++k) wv += b.w[k] * vp[k];
        double e2 = b.eta * b.eta;
        for (int k = 0; k < d; ++k) op[k] = e2 * (2 * b.w[k] * wv + (k == 0 ? -vp[k] : vp[k]));
        break;
      }
      case ConeKind::Exponential:
      case ConeKind::Power:
        for (int i = 0; i < d; ++i) {
          double sum = 0;
          for (int j = 0; j < d; ++j) sum += b.hess[i + d * j] * vp[j];
          op[i] = sum;
        }
        break;
      case ConeKind::Semidefinite: {
        int n = b.cone.order;
        std::vector<double> G(n * n), X(n * n), T(n * n), Y(n * n);
        matmul(b.R.data(), b.R.data(), G.data(), n, false, true);
        svec_to_mat(vp, n, X.data());
        matmul(G.data(), X.data(), T.data(), n);
        matmul(T.data(), G.data(), Y.data(), n);
        mat_to_svec(Y.data(), n, op);
        break;
      }
    }
  }
}

void ConeSet::combined_ds(const std::vector<double> &s, const std::vector<double> &dsa,
                          const std::vector<double> &dza, double sigma_mu,
                          std::vector<double> &ds) const {
  for (const ConeBlock &b : blocks_) {
    const double *sp = s.data() + b.off, *ap = dsa.data() + b.off, *zp = dza.data() + b.off;
    double *op = ds.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::Zero:
        std::fill(op, op + d, 0.0);
        break;
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) {
          // The scalings of dsa and dza cancel in their product, so the raw values are used. For s
          // = 4, z = 1, no affine terms and sigma_mu = 1: rc = 1 - 4 = -3 and ds = 2 * 3 / 2 = 3.
          double rc = sigma_mu - b.lambda[k] * b.lambda[k] - ap[k] * zp[k];
          op[k] = -b.w[k] * rc / b.lambda[k];
        }
        break;
      case ConeKind::SecondOrder: {
        const std::vector<double> &w = b.w;
        // Scratch kept in the cone set: no allocation per iteration.
        scratch_.resize(4 * static_cast<size_t>(d));
        // One buffer is cut into four vectors of length d. It is shared by calls on this object,
        // although the method is const, so two threads must not run it on the same ConeSet at
        // once.
        double *a = scratch_.data(), *bb = a + d, *rc = bb + d, *t = rc + d;
        // a = W^-1 dsa, bb = W dza
        double w1a = 0, w1z = 0;
        for (int k = 1; k < d; ++k) {
          w1a += w[k] * ap[k];
          w1z += w[k] * zp[k];
        }
        // The inverse of W has the same form with the sign of w1 flipped and eta divided out,
        // which gives the minus signs in a[0] and ca.
        a[0] = (w[0] * ap[0] - w1a) / b.eta;
        double ca = -ap[0] + w1a / (1 + w[0]);
        for (int k = 1; k < d; ++k) a[k] = (ap[k] + ca * w[k]) / b.eta;
        bb[0] = b.eta * (w[0] * zp[0] + w1z);
        double cz = zp[0] + w1z / (1 + w[0]);
        for (int k = 1; k < d; ++k) bb[k] = b.eta * (zp[k] + cz * w[k]);
        // rc = sigma_mu e - lambda o lambda - a o bb
        const std::vector<double> &l = b.lambda;
        double ll = 0, ab = 0;
        for (int k = 0; k < d; ++k) {
          ll += l[k] * l[k];
          ab += a[k] * bb[k];
        }
        rc[0] = sigma_mu - ll - ab;
        // The product x o y has x'y as its first entry and x0 y1 + y0 x1 as the rest; for lambda
        // with itself the rest is 2 l0 l1.
        for (int k = 1; k < d; ++k) rc[k] = -2 * l[0] * l[k] - (a[0] * bb[k] + bb[0] * a[k]);
        // t = lambda \ rc
        double l1r = 0, l1l1 = 0;
        for (int k = 1; k < d; ++k) {
          l1r += l[k] * rc[k];
          l1l1 += l[k] * l[k];
        }
        double det = (l[0] - std::sqrt(l1l1)) * (l[0] + std::sqrt(l1l1));
        // Solves lambda o t = rc by eliminating the tail. t[0] must come first because the other
        // entries use it. Both divisors are positive while lambda is interior.
        t[0] = (l[0] * rc[0] - l1r) / det;
        for (int k = 1; k < d; ++k) t[k] = (rc[k] - t[0] * l[k]) / l[0];
        // ds = -W t
        double w1t = 0;
        for (int k = 1; k < d; ++k) w1t += w[k] * t[k];
        op[0] = -b.eta * (w[0] * t[0] + w1t);
        double ct = t[0] + w1t / (1 + w[0]);
        for (int k = 1; k < d; ++k) op[k] = -b.eta * (t[k] + ct * w[k]);
        break;
      }
      case ConeKind::Exponential:
      case ConeKind::Power:
        // No second-order correction from dsa or dza is applied here. At the point of unit_point
        // with sigma_mu = 1 the two terms cancel, since s is then minus the gradient.
        for (int k = 0; k < d; ++k) op[k] = sp[k] + sigma_mu * b.grad[k];
        break;
      case ConeKind::Semidefinite: {
        int n = b.cone.order;
        std::vector<double> DS(n * n), DZ(n * n), T(n * n), A(n * n), B(n * n), C(n * n);
        svec_to_mat(ap, n, DS.data());
        svec_to_mat(zp, n, DZ.data());
        // A and B are the affine steps in scaled coordinates, R^-1 dS R^-T and R' dZ R. Their
        // product is not symmetric in general, so its symmetric part is taken in T, which until
        // then was scratch space.
        matmul(b.Rinv.data(), DS.data(), T.data(), n);
        matmul(T.data(), b.Rinv.data(), A.data(), n, false, true);
        matmul(b.R.data(), DZ.data(), T.data(), n, true, false);
        matmul(T.data(), b.R.data(), B.data(), n);
        matmul(A.data(), B.data(), C.data(), n);
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) T[i + j * n] = 0.5 * (C[i + j * n] + C[j + i * n]);
        // rc = sigma_mu I - Lambda^2 - T; X = Lambda \ rc
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) {
            double rc = -T[i + j * n];
            if (i == j) rc += sigma_mu - b.lambda[i] * b.lambda[i];
            // Solves (Lambda X + X Lambda) / 2 = rc entry by entry, which is possible because
            // Lambda is diagonal. With lambdas 1 and 3 and rc = 2, X = 4 / 4 = 1, and (1 + 3) / 2
            // * 1 gives 2 back.
            A[i + j * n] = 2 * rc / (b.lambda[i] + b.lambda[j]);
          }
        // ds = -R X R'
        matmul(b.R.data(), A.data(), T.data(), n);
        matmul(T.data(), b.R.data(), C.data(), n, false, true);
        for (double &c : C) c = -c;
        mat_to_svec(C.data(), n, op);
        break;
      }
    }
  }
}

// Symmetric cones have a closed-form limit, taken first and without any margin, so the result can
// land on their boundary. The other cones are then handled by trial, starting from that limit.
double ConeSet::step_length(const std::vector<double> &s, const std::vector<double> &ds,
                            const std::vector<double> &z, const std::vector<double> &dz,
                            double amax) const {
  double a = amax;
  for (const ConeBlock &b : blocks_) {
    const double *sp = s.data() + b.off, *dsp = ds.data() + b.off;
    const double *zp = z.data() + b.off, *dzp = dz.data() + b.off;
    int d = b.cone.dim;
    switch (b.cone.kind) {
      case ConeKind::Zero:
        break;
      case ConeKind::NonNeg:
        for (int k = 0; k < d; ++k) {
          // Entries that do not decrease set no limit. For s = 2 and ds = -4 the limit is 0.5.
          if (dsp[k] < 0) a = std::min(a, -sp[k] / dsp[k]);
          if (dzp[k] < 0) a = std::min(a, -zp[k] / dzp[k]);
        }
        break;
      case ConeKind::SecondOrder:
        a = std::min(a, soc_step(sp, dsp, d));
        a = std::min(a, soc_step(zp, dzp, d));
        break;
      case ConeKind::Semidefinite:
        a = std::min(a, psd_step(sp, dsp, b.cone.order));
        a = std::min(a, psd_step(zp, dzp, b.cone.order));
        break;
      default:
        break;
    }
  }
  if (!nonsym_) return a;
  // Backtrack into the interior of the non-symmetric blocks.
  std::vector<double> &st = trial_s_, &zt = trial_z_;
  st.resize(s.size());
  zt.resize(z.size());
  // Each failed trial cuts the step by a fifth. Starting from 1, the 1e-14 threshold ends the loop
  // after 145 cuts, before the count of 200 does. A step of 0 from the symmetric blocks skips the
  // loop.
  for (int it = 0; it < 200 && a > 1e-14; ++it) {
    for (size_t k = 0; k < s.size(); ++k) {
      st[k] = s[k] + a * ds[k];
      zt[k] = z[k] + a * dz[k];
    }
    if (nonsym_interior(st, zt)) break;
    a *= 0.8;
  }
  return a;
}

bool ConeSet::nonsym_interior(const std::vector<double> &s, const std::vector<double> &z) const {
  for (const ConeBlock &b : blocks_) {
    const double *sp = s.data() + b.off, *zp = z.data() + b.off;
    if (b.cone.kind == ConeKind::Exponential) {
      if (!exp_primal_interior(sp) || !exp_dual_interior(zp)) return false;
    } else if (b.cone.kind == ConeKind::Power) {
      if (!pow_primal_interior(sp, b.cone.dim, b.cone.alpha) ||
          !pow_dual_interior(zp, b.cone.dim, b.cone.alpha))
        return false;
    }
  }
  return true;
}

bool ConeSet::nonsym_central(const std::vector<double> &s, const std::vector<double> &z, double mu,
                             double theta) const {
  for (const ConeBlock &b : blocks_) {
    if (b.cone.kind != ConeKind::Exponential && b.cone.kind != ConeKind::Power) continue;
    double dot = 0;
    for (int k = 0; k < b.cone.dim; ++k) dot += s[b.off + k] * z[b.off + k];
    // On the central path s'z of such a block is 3 mu, so theta is the share of that value it must
    // keep. With theta = 0.1 and mu = 0.5 the block needs at least 0.15.
    if (dot < theta * mu * 3) return false;
  }
  return true;
}

}  // namespace tarvo_ipm
