// Homogeneous self-dual interior-point iteration.
#include "platform/msk/ipm_solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "platform/msk/ipm_cones.h"
#include "platform/msk/ipm_kkt.h"

namespace tarvo_ipm {

namespace {

// Allowed objective shift from the residuals, in units of the gap tolerance.
constexpr double kShiftFactor = 100;

// Centrality correctors: at most this many per iteration, each kept only
// when it lengthens the step (with separate steps, the product of the
// primal and the dual one) by the gain; products are pulled into
// [low, high] times the centring target.
constexpr int kMaxCorrectors = 3;
// The last of them only when a factorisation counts more than this many
// times the operations of a solve (the factorisation runs several times
// faster per operation).
constexpr double kCheapSolve = 10;
constexpr double kCorrectorGain = 0.1;
constexpr double kCentreLow = 0.1, kCentreHigh = 10.0;

// Share of the residuals the linearised equations of a direction may miss
// before the direction is refined once more; the larger share applies when
// solves are dear against the factorisation.
constexpr double kRefineShare = 1e-3, kRefineShareDear = 0.1;

// Residual target of the refined solves, relative to the right-hand side:
// this factor times the progress measure (the largest relative residual or
// gap), kept between the two bounds. Early directions need few digits; near
// the end the target reaches the floor. The ceiling is reached while the
// progress measure is above 1e-6 (1e-3 for linear programs). Linear
// programs take the looser ceiling: at 1e-9 the refinement ran to its step
// limit through the middle of the hard models (dfl001: 872 factor solves
// for 160 solves; at 1e-6 449 for 169, the iterations alike; over netlib 24%
// fewer factor solves), while at 1e-5 the last iterates leave the crossover
// three to four times the work on dfl001. Quadratic and conic problems keep
// the tighter one: with the looser one small convex quadratic models stall.
// A linear program that stalls under the looser ceiling is solved once more
// from the start with the tighter one: the looser directions can spoil the
// iterates for good early on (greenbea without presolve stalled at 53
// iterations; with the tighter ceiling it is solved in 55).
constexpr double kRefineTolFactor = 1e-3, kRefineTolMin = 1e-14, kRefineTolMax = 1e-9,
                 kRefineTolMaxLp = 1e-6;

// Growth of a residual in one iteration that ends the normal equations.
constexpr double kJump = 100;

double norm_inf(const std::vector<double> &v) {
  double r = 0;
  for (double x : v) r = std::max(r, std::fabs(x));
  return r;
}

double dot(const std::vector<double> &a, const std::vector<double> &b) {
  double r = 0;
  for (size_t k = 0; k < a.size(); ++k) r += a[k] * b[k];
  return r;
}

// dot(a, b) with b given by its first entry (as many as a has).
double dot(const std::vector<double> &a, const double *b) {
  double r = 0;
  for (size_t k = 0; k < a.size(); ++k) r += a[k] * b[k];
  return r;
}

// y = P x with P given by its upper triangle.
void sym_mult(const Csc &P, const std::vector<double> &x, std::vector<double> &y) {
  std::fill(y.begin(), y.end(), 0.0);
  for (int j = 0; j < P.ncols; ++j)
    for (int k = P.p[j]; k < P.p[j + 1]; ++k) {
      int i = P.i[k];
      if (i > j) continue;
      y[i] += P.x[k] * x[j];
      if (i != j) y[j] += P.x[k] * x[i];
    }
}

// Column j of A times z (the entry j of A' z), summed over the column in
// order, and in the same read of the column its terms of y = A x added to
// y: called for the columns in ascending order on a zeroed y, each entry of
// y is summed over its columns in ascending order.
inline double col_dot_and_add(const Csc &A, int j, const std::vector<double> &z, double xj,
                              std::vector<double> &y) {
  double a = 0;
  for (int k = A.p[j]; k < A.p[j + 1]; ++k) {
    const int i = A.i[k];
    a += A.x[k] * z[i];
    y[i] += A.x[k] * xj;
  }
  return a;
}

struct Scaling {
  std::vector<double> D, E;  // column and row scaling
  double c = 1;              // cost scaling
};

// Ruiz equilibration of [P A'; A 0], uniform inside non-separable cones.
void equilibrate(Problem &p, Scaling &sc, bool on) {
  sc.D.assign(p.n, 1.0);
  sc.E.assign(p.m, 1.0);
  sc.c = 1;
  if (!on) return;
  std::vector<double> dn(p.n), en(p.m);
  auto clamp = [](double v) { return std::min(1e4, std::max(1e-4, v)); };
  for (int it = 0; it < 15; ++it) {
    std::fill(dn.begin(), dn.end(), 0.0);
    std::fill(en.begin(), en.end(), 0.0);
    for (int j = 0; j < p.n; ++j) {
      for (int k = p.P.p[j]; k < p.P.p[j + 1]; ++k) {
        int i = p.P.i[k];
        double a = std::fabs(p.P.x[k]);
        dn[j] = std::max(dn[j], a);
        dn[i] = std::max(dn[i], a);
      }
      for (int k = p.A.p[j]; k < p.A.p[j + 1]; ++k) {
        double a = std::fabs(p.A.x[k]);
        dn[j] = std::max(dn[j], a);
        en[p.A.i[k]] = std::max(en[p.A.i[k]], a);
      }
    }
    double worst = 0;
    for (int j = 0; j < p.n; ++j) {
      dn[j] = dn[j] < 1e-8 ? 1.0 : clamp(1.0 / std::sqrt(dn[j]));
      worst = std::max(worst, std::fabs(1 - dn[j]));
    }
    for (int i = 0; i < p.m; ++i) en[i] = en[i] < 1e-8 ? 1.0 : clamp(1.0 / std::sqrt(en[i]));
    int off = 0;
    for (const Cone &c : p.cones) {
      if (c.kind != ConeKind::Zero && c.kind != ConeKind::NonNeg && c.dim > 0) {
        double mean = 0;
        for (int k = 0; k < c.dim; ++k) mean += en[off + k];
        mean /= c.dim;
        for (int k = 0; k < c.dim; ++k) en[off + k] = mean;
      }
      off += c.dim;
    }
    for (int i = 0; i < p.m; ++i) worst = std::max(worst, std::fabs(1 - en[i]));
    for (int j = 0; j < p.n; ++j) {
      for (int k = p.P.p[j]; k < p.P.p[j + 1]; ++k) p.P.x[k] *= dn[j] * dn[p.P.i[k]];
      for (int k = p.A.p[j]; k < p.A.p[j + 1]; ++k) p.A.x[k] *= dn[j] * en[p.A.i[k]];
      sc.D[j] *= dn[j];
      p.q[j] *= dn[j];
    }
    for (int i = 0; i < p.m; ++i) {
      sc.E[i] *= en[i];
      p.b[i] *= en[i];
    }
    if (worst < 1e-3) break;
  }
  // Cost scaling.
  double pn = 0;
  if (p.n > 0) {
    std::vector<double> col(p.n, 0.0);
    for (int j = 0; j < p.n; ++j)
      for (int k = p.P.p[j]; k < p.P.p[j + 1]; ++k) {
        col[j] = std::max(col[j], std::fabs(p.P.x[k]));
        col[p.P.i[k]] = std::max(col[p.P.i[k]], std::fabs(p.P.x[k]));
      }
    for (double v : col) pn += v;
    pn /= p.n;
  }
  double scale = std::max(pn, norm_inf(p.q));
  if (scale < 1e-8) scale = 1.0;
  sc.c = std::min(1e4, std::max(1e-4, 1.0 / scale));
  for (double &v : p.P.x) v *= sc.c;
  for (double &v : p.q) v *= sc.c;
}

// The result of a solve the time limit (or the caller's poll) stopped
// before its first iterate
// (in the set-up's ordering or the start point's factorisation): no point,
// zeros of the problem's sizes, so the caller reads it like any other.
void stopped_before_start(Result &res, const Deadline &deadline, int n, int m) {
  res.status = deadline.by_hook() ? Status::UserStop : Status::MaxTime;
  res.iterations = 0;
  res.x.assign(n, 0.0);
  res.s.assign(m, 0.0);
  res.z.assign(m, 0.0);
}

// One pass of the interior point: `lp_ceiling` is the refinement ceiling of
// a linear program, `iter0` the iterations of earlier passes (the count the
// result, the progress callback and the iteration limit see). *lp is set
// to whether the problem is a linear program.
Result solve_pass(const Problem &orig, const Settings &set, const std::function<double()> &clock,
                  double t0, double lp_ceiling, int iter0, bool *lp) {
  Result res;
  auto elapsed = [&clock, t0]() { return clock() - t0; };
  const Deadline deadline(elapsed, set.time_limit, set.poll);
  try {
    Problem p = orig;
    const int n = p.n, m = p.m;
    Scaling sc;
    equilibrate(p, sc, set.equilibrate);

    ConeSet cones;
    cones.setup(p.cones);
    KktSystem kkt;
    if (!kkt.setup(p.P, p.A, p.cones, &deadline)) {
      stopped_before_start(res, deadline, n, m);
      res.seconds = elapsed();
      return res;
    }
    kkt.set_refine_steps(set.refine_steps);
    const int N = n + m;
    const double nu = cones.degree();

    std::vector<double> x(n, 0.0), s(m, 0.0), z(m, 0.0);
    double tau = 1, kappa = 1;
    // sol1 keeps the solve of the constant system (x1 its first n entries,
    // z1 the rest) while sol takes the others.
    std::vector<double> rhs(N), sol(N), sol1(N), rhs_pred(N);
    std::vector<double> dx(n), dz(m), ds(m), dxa(n), dza(m), dsa(m), dsv(m), hv(m);
    std::vector<double> Px(n), Atz(n), Ax(m), rx(n), rz(m), xi(n), st(m), zt(m);
    std::vector<double> dxc(n), dzc(m), dsc(m), dsc2(m), ex(n), ez(m), Px2(n);
    bool diagonal_cones = true;
    for (const Cone &c : p.cones)
      if (c.kind != ConeKind::Zero && c.kind != ConeKind::NonNeg) diagonal_cones = false;
    // Linear programs take separate primal and dual step lengths.
    const bool split = diagonal_cones && p.P.i.empty();
    *lp = split;
    std::vector<double> &h = kkt.h_values();

    // Unscaled norms of the data for the relative tests.
    double qnorm = 0, bnorm = 0;
    for (int j = 0; j < n; ++j) qnorm = std::max(qnorm, std::fabs(p.q[j] / (sc.D[j] * sc.c)));
    for (int i = 0; i < m; ++i) bnorm = std::max(bnorm, std::fabs(p.b[i] / sc.E[i]));

    // Start point.
    if (cones.has_nonsymmetric()) {
      cones.unit_point(s);
      cones.unit_point(z);
    } else {
      // Solve [P A'; A -I][x; z] = [-q; b] (zero-cone rows keep H = 0).
      size_t pos = 0;
      for (const ConeBlock &b : cones.blocks()) {
        int d = b.cone.dim;
        bool dense = b.cone.kind != ConeKind::Zero && b.cone.kind != ConeKind::NonNeg;
        if (dense) {
          for (int c = 0; c < d; ++c)
            for (int r = 0; r < d; ++r) h[pos++] = (r == c) ? 1.0 : 0.0;
        } else {
          for (int k = 0; k < d; ++k) h[pos++] = b.cone.kind == ConeKind::Zero ? 0.0 : 1.0;
        }
      }
      if (!kkt.factor(set.static_reg)) {
        if (kkt.timed_out()) {
          stopped_before_start(res, deadline, n, m);
        } else {
          res.status = Status::Stalled;
        }
        res.seconds = elapsed();
        return res;
      }
      // Linear programs: primal start from min ||s|| s.t. Ax + s = b, dual
      // start from min ||z|| s.t. A'z + q = 0. Quadratic ones: one solve.
      bool lp = p.P.i.empty();
      for (int j = 0; j < n; ++j) rhs[j] = lp ? 0.0 : -p.q[j];
      for (int i = 0; i < m; ++i) rhs[n + i] = p.b[i];
      kkt.solve(rhs, sol);
      for (int j = 0; j < n; ++j) x[j] = sol[j];
      for (const ConeBlock &b : cones.blocks())
        for (int k = 0; k < b.cone.dim; ++k) {
          double zv = sol[n + b.off + k];
          z[b.off + k] = zv;
          s[b.off + k] = b.cone.kind == ConeKind::Zero ? 0.0 : -zv;
        }
      if (lp) {
        for (int j = 0; j < n; ++j) rhs[j] = -p.q[j];
        for (int i = 0; i < m; ++i) rhs[n + i] = 0.0;
        kkt.solve(rhs, sol);
        for (int i = 0; i < m; ++i) z[i] = sol[n + i];
      }
      cones.shift_to_interior(s);
      cones.shift_to_interior(z);
      // Balance the two sides (Mehrotra's heuristic).
      double sz = dot(s, z), es = cones.identity_dot(s), ez = cones.identity_dot(z);
      if (sz > 0 && es > 0 && ez > 0) {
        cones.add_identity(s, 0.5 * sz / ez);
        cones.add_identity(z, 0.5 * sz / es);
      }
      if (nu > 0) kappa = std::max(1.0, dot(s, z) / nu);
    }

    int small_steps = 0, best_iter = 0;
    double best_merit = INFINITY, best_infeas = INFINITY;
    double last_pres = INFINITY, last_dres = INFINITY;
    bool extended = false;
    double step = 0;
    Status status = Status::MaxIterations;
    bool near_ok = false;
    std::vector<double> best_x, best_s, best_z;
    double best_tau = 1;
    int iter = 0, max_correctors = kMaxCorrectors;
    for (;; ++iter) {
      // Residuals with their products and unscaled measures, in one pass
      // over the columns and one over the rows (every sum in index order).
      // The shift test's sum (see below) is taken in the same pass.
      // A x is summed in the column pass.
      sym_mult(p.P, x, Px);
      std::fill(Ax.begin(), Ax.end(), 0.0);
      double xPx = 0, qx = 0, bz = 0, sz = 0, shift = 0;
      double pres = 0, pnorm = bnorm, dres = 0, dnorm = qnorm;
      for (int j = 0; j < n; ++j) {
        const double a = col_dot_and_add(p.A, j, z, x[j], Ax);
        Atz[j] = a;
        const double r = Px[j] + a + p.q[j] * tau;
        rx[j] = r;
        xPx += x[j] * Px[j];
        qx += p.q[j] * x[j];
        const double dj = sc.D[j] * sc.c * tau;
        dres = std::max(dres, std::fabs(r / dj));
        dnorm = std::max(dnorm, std::fabs(Px[j] / dj));
        dnorm = std::max(dnorm, std::fabs(a / dj));
        shift += std::fabs(x[j] * r);
      }
      // With q'x < 0 (known after the column pass) the row part of the dual
      // infeasibility certificate's measure is taken here as well.
      double cert_rows = 0;
      for (int i = 0; i < m; ++i) {
        if (qx < 0) cert_rows = std::max(cert_rows, std::fabs((Ax[i] + s[i]) / sc.E[i]));
        const double r = Ax[i] + s[i] - p.b[i] * tau;
        rz[i] = r;
        bz += p.b[i] * z[i];
        sz += s[i] * z[i];
        pres = std::max(pres, std::fabs(r / sc.E[i]));
        pnorm = std::max(pnorm, std::fabs(Ax[i] / sc.E[i] / tau));
        pnorm = std::max(pnorm, std::fabs(s[i] / sc.E[i] / tau));
      }
      pres /= tau;
      double rtau = kappa + qx + bz + xPx / tau;
      double mu = (sz + tau * kappa) / (nu + 1);
      double pobj = (0.5 * xPx / (tau * tau) + qx / tau) / sc.c;
      double dobj = (-0.5 * xPx / (tau * tau) - bz / tau) / sc.c;
      // Largest residuals, for the refinement test of the directions (taken
      // when it first asks).
      double rx_inf = -1, rz_inf = -1;
      double gap = std::fabs(pobj - dobj);
      const double off = set.obj_offset;
      double gap_rel =
          gap / std::max(1.0, std::min(std::fabs(pobj + off), std::fabs(dobj + off)));
      res.iterations = iter0 + iter;
      res.pobj = pobj;
      res.dobj = dobj;
      res.pres = pres;
      res.dres = dres;

      if (set.progress) {
        Progress pr;
        pr.iteration = iter0 + iter;
        pr.pobj = pobj;
        pr.dobj = dobj;
        pr.pres = pres;
        pr.dres = dres;
        pr.mu = mu;
        pr.step = step;
        pr.tau = tau;
        pr.kappa = kappa;
        if (set.progress(pr) != 0) {
          status = Status::UserStop;
          break;
        }
      }

      // Residuals count relative to the data: iterates with large entries
      // must not loosen the test.
      // With diagonal cones both residuals are held to their own tolerance
      // (the shift test below bounds what the dual one does to the
      // objective; a tighter primal test only cost iterations). Other cones
      // keep the primal residual a hundredfold tighter: on exponential and
      // power cones the objective otherwise misses the gap tolerance.
      double ptol = diagonal_cones ? set.tol_pfeas : 0.01 * set.tol_pfeas;
      bool feas_p = pres <= ptol * (1 + bnorm);
      bool feas_d = dres <= set.tol_dfeas * (1 + qnorm);
      bool gap_ok = gap <= set.tol_gap_abs || gap_rel <= set.tol_gap_rel;
      // A small dual residual still moves the objective by residual times x:
      // sum |x_j| |rx_j| bounds that shift, and it must sit inside the gap
      // tolerance. Without it a model with large x stops with its objective
      // off by far more than the gap says. The bound ignores cancellation
      // and overestimates the true shift, hence the loose factor.
      shift /= sc.c * tau * tau;
      double obj_scale = std::max(1.0, std::min(std::fabs(pobj + off), std::fabs(dobj + off)));
      bool shift_ok = shift <= kShiftFactor * set.tol_gap_rel * obj_scale;
      if (feas_p && feas_d && gap_ok && shift_ok) {
        status = Status::Solved;
        break;
      }
      double nf = set.near_factor;
      // Near optimality loosens the gap by the near factor but the residuals
      // only tenfold: a loose residual can move the objective far.
      bool near = pres <= 10 * ptol * (1 + bnorm) && dres <= 10 * set.tol_dfeas * (1 + qnorm) &&
                  (gap <= nf * set.tol_gap_abs || gap_rel <= nf * set.tol_gap_rel);
      if (near) {
        near_ok = true;
        best_x = x;
        best_s = s;
        best_z = z;
        best_tau = tau;
      }
      // Certificates.
      double infeas_merit = INFINITY;
      if (bz < 0) {
        double atz = 0;
        for (int j = 0; j < n; ++j) atz = std::max(atz, std::fabs(Atz[j] / sc.D[j]));
        infeas_merit = atz / (-bz);
        if (atz <= set.tol_infeas * (-bz) && tau < kappa) {
          status = Status::PrimalInfeasible;
          break;
        }
      }
      if (qx < 0) {
        double r = cert_rows;
        for (int j = 0; j < n; ++j) r = std::max(r, std::fabs(Px[j] / (sc.D[j] * sc.c)));
        infeas_merit = std::min(infeas_merit, r / (-qx / sc.c));
        if (r <= set.tol_infeas * (-qx / sc.c) && tau < kappa) {
          status = Status::DualInfeasible;
          break;
        }
      }
      if (iter0 + iter >= set.max_iter) {
        status = Status::MaxIterations;
        break;
      }
      if (set.time_limit >= 0 && elapsed() > set.time_limit) {
        status = Status::MaxTime;
        break;
      }
      // Residuals fall with every exact Newton step; a jump far above the
      // last value, outside the tolerances, shows solves the normal
      // equations can no longer deliver: the LDL' of K takes over.
      if (kkt.normal_equations() && iter > 0 &&
          ((pres > kJump * last_pres && !feas_p) || (dres > kJump * last_dres && !feas_d)) &&
          !kkt.use_full_system()) {
        status = deadline.by_hook() ? Status::UserStop : Status::MaxTime;
        break;
      }
      last_pres = pres;
      last_dres = dres;
      // Progress towards optimality or towards a certificate, tracked apart.
      double merit = std::max(std::max(pres / (1 + bnorm), dres / (1 + qnorm)), gap_rel);
      // Far from the solution a Newton direction needs no more digits than
      // the progress measure shows; the refinement target tightens with it.
      // A certificate in the making tightens it too: its directions are
      // refined by its own progress.
      kkt.set_refine_tol(std::min(
          split ? lp_ceiling : kRefineTolMax,
          std::max(kRefineTolMin, kRefineTolFactor * std::min(merit, infeas_merit))));
      if (merit < 0.9 * best_merit) {
        best_merit = merit;
        best_iter = iter;
      }
      if (infeas_merit < 0.9 * best_infeas) {
        best_infeas = infeas_merit;
        best_iter = iter;
      }
      if (iter - best_iter > 10 && !extended && set.refine_steps > 0) {
        // One second chance with longer refinement before giving up.
        extended = true;
        kkt.set_refine_steps(3 * set.refine_steps);
        best_iter = iter;
      }
      if (small_steps >= 5 || !std::isfinite(mu) || iter - best_iter > 10) {
        status = Status::Stalled;
        break;
      }

      // Scaling and factorisation.
      if (!cones.update_scaling(s, z, mu)) {
        status = Status::Stalled;
        break;
      }
      cones.fill_h(h);
      double maxd = 0;
      for (double v : h) maxd = std::max(maxd, std::fabs(v));
      double reg = set.static_reg + 4.9e-32 * maxd;
      if (!kkt.factor(reg)) {
        status = !kkt.timed_out()   ? Status::Stalled
                 : deadline.by_hook() ? Status::UserStop
                                      : Status::MaxTime;
        break;
      }
      // Constant system [P A'; A -H][x1; z1] = [-q; b], solved with the
      // predictor's system (its right-hand side as newton() below forms it
      // for the predictor, into sol).
      for (int j = 0; j < n; ++j) rhs[j] = -p.q[j];
      for (int i = 0; i < m; ++i) rhs[n + i] = p.b[i];
      {
        const double wres = 1.0;
        for (int j = 0; j < n; ++j) rhs_pred[j] = -wres * rx[j];
        for (int i = 0; i < m; ++i) rhs_pred[n + i] = s[i] - wres * rz[i];
      }
      kkt.solve_pair(rhs, sol1, rhs_pred, sol);
      // The last corrector only when a solve (refinement included) costs
      // little against the factorisation it reuses.
      max_correctors = kkt.factor_work() > kCheapSolve * kkt.last_solve_work() ? kMaxCorrectors
                                                                               : kMaxCorrectors - 1;
      const double *x1 = sol1.data(), *z1 = sol1.data() + n;
      for (int j = 0; j < n; ++j) xi[j] = p.q[j] + 2 * Px[j] / tau;
      double denom_base = -kappa / tau + dot(xi, x1) + dot(p.b, z1) - xPx / (tau * tau);

      // One Newton step for residual weights (dx, dz, dtau, dkappa) and ds;
      // solved: sol holds the solve of its system already.
      auto newton = [&](double wres, const std::vector<double> &dsrhs, double dkap,
                        std::vector<double> &ox, std::vector<double> &oz, std::vector<double> &os,
                        double &otau, double &okap, bool solved = false) {
        if (!solved) {
          for (int j = 0; j < n; ++j) rhs[j] = -wres * rx[j];
          for (int i = 0; i < m; ++i) rhs[n + i] = dsrhs[i] - wres * rz[i];
          kkt.solve(rhs, sol);
        }
        const double *x2 = sol.data(), *z2 = sol.data() + n;
        double num = -wres * rtau + dkap / tau - dot(xi, x2) - dot(p.b, z2);
        otau = num / denom_base;
        for (int j = 0; j < n; ++j) ox[j] = x2[j] + otau * x1[j];
        if (diagonal_cones) {
          // H oz and ds in the pass that forms oz, block by block: the
          // orthant's H is its h (w^2, the value apply_h multiplies by), the
          // zero cone's is zero.
          for (const ConeBlock &b : cones.blocks()) {
            const int e = b.off + b.cone.dim;
            if (b.cone.kind == ConeKind::NonNeg) {
              for (int i = b.off; i < e; ++i) {
                const double v = z2[i] + otau * z1[i];
                oz[i] = v;
                os[i] = -dsrhs[i] - h[i] * v;
              }
            } else {
              for (int i = b.off; i < e; ++i) {
                oz[i] = z2[i] + otau * z1[i];
                os[i] = -dsrhs[i] - 0.0;
              }
            }
          }
        } else {
          for (int i = 0; i < m; ++i) oz[i] = z2[i] + otau * z1[i];
          cones.apply_h(oz, hv);
          for (int i = 0; i < m; ++i) os[i] = -dsrhs[i] - hv[i];
        }
        okap = -(dkap + kappa * otau) / tau;
      };
      auto max_step = [&](const std::vector<double> &dsv2, const std::vector<double> &dzv,
                          double dt, double dk) {
        double a = 1e30;
        if (dt < 0) a = std::min(a, -tau / dt);
        if (dk < 0) a = std::min(a, -kappa / dk);
        return cones.step_length(s, dsv2, z, dzv, a);
      };

      // Largest steps to the boundary, primal side (s, tau) and dual side
      // (z, kappa, tau), for diagonal cones.
      auto side_steps = [&](const std::vector<double> &dsv2, const std::vector<double> &dzv,
                            double dt, double dk, double &ap, double &ad) {
        ap = ad = 1e30;
        if (dt < 0) ap = ad = -tau / dt;
        if (dk < 0) ad = std::min(ad, -kappa / dk);
        for (const ConeBlock &b : cones.blocks()) {
          if (b.cone.kind != ConeKind::NonNeg) continue;
          for (int i = b.off, e = b.off + b.cone.dim; i < e; ++i) {
            if (dsv2[i] < 0) ap = std::min(ap, -s[i] / dsv2[i]);
            if (dzv[i] < 0) ad = std::min(ad, -z[i] / dzv[i]);
          }
        }
        ap = std::min(ap, 1.0);
        ad = std::min(ad, 1.0);
      };

      // Predictor.
      // Its ds right-hand side is s itself (dsv takes the corrector's); its
      // system was solved with the constant one.
      double dtaua, dkapa;
      newton(1.0, s, tau * kappa, dxa, dza, dsa, dtaua, dkapa, true);
      double sigma;
      if (split) {
        double ap, ad;
        side_steps(dsa, dza, dtaua, dkapa, ap, ad);
        double g = (tau + ap * dtaua) * (kappa + ad * dkapa);
        for (int i = 0; i < m; ++i) g += (s[i] + ap * dsa[i]) * (z[i] + ad * dza[i]);
        sigma = std::pow(std::max(0.0, g / (nu + 1)) / mu, 3);
      } else {
        double aaff = std::min(1.0, max_step(dsa, dza, dtaua, dkapa));
        sigma = std::pow(1 - aaff, 3);
      }
      sigma = std::min(1.0, std::max(0.0, sigma));
      // Corrector.
      cones.combined_ds(s, dsa, dza, sigma * mu, dsv);
      double dkap = tau * kappa + dtaua * dkapa - sigma * mu;
      double dtau, dkappa;
      if (cones.has_nonsymmetric()) {
        // No second-order correction for the non-symmetric blocks: their ds
        // already carries the centring term; the symmetric blocks keep theirs.
        dkap = tau * kappa - sigma * mu;
      }
      newton(1 - sigma, dsv, dkap, dx, dz, ds, dtau, dkappa);
      double amax = 0, amp = 0, amd = 0;
      if (split)
        side_steps(ds, dz, dtau, dkappa, amp, amd);
      else
        amax = max_step(ds, dz, dtau, dkappa);
      const double wres = 1 - sigma;
      if (diagonal_cones) {
        // Centrality correctors: aim at a longer step, pull the products
        // s_i z_i (and tau kappa) of the trial point back into [lo, hi],
        // and keep the corrected direction while it lengthens the step
        // enough.
        const double lo = kCentreLow * sigma * mu, hi = kCentreHigh * sigma * mu;
        auto push = [&](double v) {
          if (v < lo) return lo - v;
          if (v > hi) return std::max(-hi, hi - v);
          return 0.0;
        };
        // Separate steps are at most 1 each: once their product exceeds
        // 1 / (1 + gain) no corrector can be kept, and its solve is skipped.
        auto may_gain = [&]() {
          return split ? std::min(amp, amd) < 1.0 && amp * amd * (1 + kCorrectorGain) <= 1.0
                       : amax < 1.0;
        };
        for (int k = 0; k < max_correctors && may_gain(); ++k) {
          const double atp = std::min(1.0, 1.5 * (split ? amp : amax) + 0.1);
          const double atd = std::min(1.0, 1.5 * (split ? amd : amax) + 0.1);
          // dsc = dsv with the orthant's pushes, in one pass.
          for (const ConeBlock &b : cones.blocks()) {
            const int e = b.off + b.cone.dim;
            if (b.cone.kind != ConeKind::NonNeg) {
              std::copy(dsv.begin() + b.off, dsv.begin() + e, dsc.begin() + b.off);
              continue;
            }
            for (int i = b.off; i < e; ++i) {
              double v = (s[i] + atp * ds[i]) * (z[i] + atd * dz[i]);
              dsc[i] = dsv[i] - push(v) / z[i];
            }
          }
          double dkc = dkap - push((tau + atp * dtau) * (kappa + atd * dkappa));
          double dtc, dkpc;
          newton(wres, dsc, dkc, dxc, dzc, dsc2, dtc, dkpc);
          if (split) {
            double cp, cd;
            side_steps(dsc2, dzc, dtc, dkpc, cp, cd);
            // The product of the two steps: a corrector that lengthens one
            // side at the cost of the other gains little.
            if (!(cp * cd >= amp * amd * (1 + kCorrectorGain))) break;
            amp = cp;
            amd = cd;
          } else {
            double ac = max_step(dsc2, dzc, dtc, dkpc);
            if (!(ac >= amax * (1 + kCorrectorGain))) break;
            amax = ac;
          }
          dx.swap(dxc);
          dz.swap(dzc);
          ds.swap(dsc2);
          dsv.swap(dsc);
          dtau = dtc;
          dkappa = dkpc;
          dkap = dkc;
        }
      }
      if (diagonal_cones) {
        // The direction combines two solves, the second scaled by dtau:
        // late in the run dtau amplifies the error of the constant solve far
        // above the residuals it has to remove. Refine the bordered system
        // once when the linearised equations miss more than a small share of
        // the residuals, and keep the refined direction only when it misses
        // less.
        double et = 0;
        auto lin_error = [&]() {
          sym_mult(p.P, dx, Px2);
          std::fill(ez.begin(), ez.end(), 0.0);
          // A' dz and A dx, the column errors and the sums of et in one pass
          // over the columns, the row errors in one over the rows.
          double ux = 0, uz = 0, xi_dx = 0, b_dz = 0;
          for (int j = 0; j < n; ++j) {
            const double a = col_dot_and_add(p.A, j, dz, dx[j], ez);
            const double e = a + (Px2[j] + p.q[j] * dtau + wres * rx[j]);
            ex[j] = e;
            ux = std::max(ux, std::fabs(e));
            xi_dx += xi[j] * dx[j];
          }
          for (int i = 0; i < m; ++i) {
            ez[i] += ds[i] - p.b[i] * dtau + wres * rz[i];
            uz = std::max(uz, std::fabs(ez[i]));
            b_dz += p.b[i] * dz[i];
          }
          et = dtau * (-kappa / tau - xPx / (tau * tau)) + xi_dx + b_dz + wres * rtau - dkap / tau;
          if (rx_inf < 0) {
            rx_inf = norm_inf(rx);
            rz_inf = norm_inf(rz);
          }
          const double rxn = wres * rx_inf, rzn = wres * rz_inf;
          return std::max(rxn > 0 ? ux / rxn : 0.0, rzn > 0 ? uz / rzn : 0.0);
        };
        const double err = lin_error();
        const bool cheap_solve = max_correctors == kMaxCorrectors;
        if (err > (cheap_solve ? kRefineShare : kRefineShareDear)) {
          for (int j = 0; j < n; ++j) rhs[j] = -ex[j];
          for (int i = 0; i < m; ++i) rhs[n + i] = -ez[i];
          kkt.solve(rhs, sol);
          double ct = -et;
          for (int j = 0; j < n; ++j) ct -= xi[j] * sol[j];
          for (int i = 0; i < m; ++i) ct -= p.b[i] * sol[n + i];
          ct /= denom_base;
          dxc.swap(dx);
          dzc.swap(dz);
          dsc2.swap(ds);
          const double dtau0 = dtau, dkappa0 = dkappa;
          for (int j = 0; j < n; ++j) dx[j] = dxc[j] + sol[j] + ct * x1[j];
          for (int i = 0; i < m; ++i) dz[i] = dzc[i] + sol[n + i] + ct * z1[i];
          dtau += ct;
          cones.apply_h(dz, hv);
          for (int i = 0; i < m; ++i) ds[i] = -dsv[i] - hv[i];
          dkappa = -(dkap + kappa * dtau) / tau;
          const double err2 = lin_error();
          if (!(err2 < err)) {
            dxc.swap(dx);
            dzc.swap(dz);
            dsc2.swap(ds);
            dtau = dtau0;
            dkappa = dkappa0;
          } else if (split) {
            side_steps(ds, dz, dtau, dkappa, amp, amd);
          } else {
            amax = max_step(ds, dz, dtau, dkappa);
          }
        }
      }
      double alpha = std::min(1.0, set.step_fraction * amax);
      double alpha_d = alpha;
      if (split) {
        alpha = std::min(1.0, set.step_fraction * amp);
        alpha_d = std::min(1.0, set.step_fraction * amd);
      }
      if (cones.has_nonsymmetric()) {
        // Keep the non-symmetric blocks well centred.
        for (int k = 0; k < 60; ++k) {
          for (int i = 0; i < m; ++i) {
            st[i] = s[i] + alpha * ds[i];
            zt[i] = z[i] + alpha * dz[i];
          }
          double tn = tau + alpha * dtau, kn = kappa + alpha * dkappa;
          double mun = (dot(st, zt) + tn * kn) / (nu + 1);
          if (cones.nonsym_interior(st, zt) && cones.nonsym_central(st, zt, mun, 0.05)) break;
          alpha *= 0.8;
        }
        alpha_d = alpha;
      }
      step = std::min(alpha, alpha_d);
      if (step < 1e-10)
        ++small_steps;
      else
        small_steps = 0;
      // Separate steps move the primal point x / tau and the dual point
      // z / tau each by its own length: the dual side is taken with its own
      // tau and brought onto the primal one by the homogeneous scale.
      const double tau_p = tau + alpha * dtau, tau_d = tau + alpha_d * dtau;
      const double f = tau_p / tau_d;
      for (int j = 0; j < n; ++j) x[j] += alpha * dx[j];
      for (int i = 0; i < m; ++i) {
        s[i] += alpha * ds[i];
        z[i] = f * (z[i] + alpha_d * dz[i]);
      }
      kappa = f * (kappa + alpha_d * dkappa);
      tau = tau_p;
      if (!(tau > 0) || !(kappa > 0)) {
        status = Status::Stalled;
        break;
      }
      // Renormalise the homogeneous scale when it drifts far.
      double sc_norm = std::max(tau, kappa);
      if (sc_norm > 1e8 || sc_norm < 1e-8) {
        double f = 1.0 / sc_norm;
        for (double &v : x) v *= f;
        for (double &v : s) v *= f;
        for (double &v : z) v *= f;
        tau *= f;
        kappa *= f;
      }
    }
    if ((status == Status::Stalled || status == Status::MaxIterations) && near_ok) {
      status = Status::AlmostSolved;
      x = best_x;
      s = best_s;
      z = best_z;
      tau = best_tau;
    }
    res.status = status;
    res.x.assign(n, 0.0);
    res.s.assign(m, 0.0);
    res.z.assign(m, 0.0);
    // Certificates are reported without the homogeneous scale.
    double div =
        (status == Status::PrimalInfeasible || status == Status::DualInfeasible) ? 1.0 : tau;
    for (int j = 0; j < n; ++j) res.x[j] = x[j] * sc.D[j] / div;
    for (int i = 0; i < m; ++i) {
      res.s[i] = s[i] / sc.E[i] / div;
      res.z[i] = z[i] * sc.E[i] / sc.c / div;
    }
    if (status == Status::PrimalInfeasible || status == Status::DualInfeasible) {
      // Normalise the certificate.
      const std::vector<double> &v = status == Status::PrimalInfeasible ? res.z : res.x;
      double nv = norm_inf(v);
      if (status == Status::DualInfeasible) nv = std::max(nv, norm_inf(res.s));
      if (nv > 0) {
        for (double &t : res.x) t /= nv;
        for (double &t : res.s) t /= nv;
        for (double &t : res.z) t /= nv;
      }
      if (status == Status::PrimalInfeasible) {
        std::fill(res.x.begin(), res.x.end(), 0.0);
        std::fill(res.s.begin(), res.s.end(), 0.0);
      } else {
        std::fill(res.z.begin(), res.z.end(), 0.0);
      }
    }
  } catch (const std::bad_alloc &) {
    res.status = Status::OutOfMemory;
  }
  res.seconds = elapsed();
  return res;
}

}  // namespace

Result solve(const Problem &orig, const Settings &set) {
  std::function<double()> clock = set.clock;
  if (!clock)
    clock = [] {
      return std::chrono::duration<double>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  const double t0 = clock();
  bool lp = false;
  Result res = solve_pass(orig, set, clock, t0, kRefineTolMaxLp, 0, &lp);
  if (lp && res.status == Status::Stalled && res.iterations < set.max_iter)
    res = solve_pass(orig, set, clock, t0, kRefineTolMax, res.iterations, &lp);
  return res;
}

}  // namespace tarvo_ipm
