// KKT solves of the interior-point solver: the normal-equation form (bounds
// folded into the columns, supernodal Cholesky of A Theta A') and the LDL'
// of the full matrix must both return solutions of the unregularised system.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linalg/metis_binding.h"
#include "platform/msk/ipm_kkt.h"
#include "platform/msk/ipm_solver.h"

using tarvo_ipm::Cone;
using tarvo_ipm::ConeKind;
using tarvo_ipm::Csc;

namespace {

struct Dense {
  int rows, cols;
  std::vector<double> v;  // row-major
};

Csc to_csc(const Dense &d) {
  Csc c;
  c.nrows = d.rows;
  c.ncols = d.cols;
  c.p.assign(d.cols + 1, 0);
  for (int j = 0; j < d.cols; ++j) {
    for (int i = 0; i < d.rows; ++i)
      if (d.v[i * d.cols + j] != 0.0) {
        c.i.push_back(i);
        c.x.push_back(d.v[i * d.cols + j]);
      }
    c.p[j + 1] = static_cast<int>(c.i.size());
  }
  return c;
}

struct KktCase {
  const char *name;
  Dense P, A;
  std::vector<Cone> cones;
  bool normal;  // form expected
};

// [P A'; A -H] v with H from h.
std::vector<double> k_times(const KktCase &c, const std::vector<double> &h,
                            const std::vector<double> &v) {
  const int n = c.A.cols, m = c.A.rows;
  std::vector<double> r(n + m, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) r[i] += c.P.v[i * n + j] * v[j];
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      r[j] += c.A.v[i * n + j] * v[n + i];
      r[n + i] += c.A.v[i * n + j] * v[j];
    }
  // H: diagonal for the zero cone and the orthant, dense blocks otherwise.
  size_t pos = 0;
  int off = 0;
  for (const Cone &k : c.cones) {
    if (k.kind == ConeKind::Zero || k.kind == ConeKind::NonNeg) {
      for (int t = 0; t < k.dim; ++t) r[n + off + t] -= h[pos++] * v[n + off + t];
    } else {
      for (int cc = 0; cc < k.dim; ++cc)
        for (int rr = 0; rr < k.dim; ++rr) r[n + off + rr] -= h[pos++] * v[n + off + cc];
    }
    off += k.dim;
  }
  return r;
}

double relative_residual(const KktCase &c, const std::vector<double> &h,
                         const std::vector<double> &sol, const std::vector<double> &rhs) {
  std::vector<double> ks = k_times(c, h, sol);
  double rn = 0, bn = 0;
  for (size_t k = 0; k < rhs.size(); ++k) {
    rn = std::max(rn, std::fabs(rhs[k] - ks[k]));
    bn = std::max(bn, std::fabs(rhs[k]));
  }
  return rn / bn;
}

KktCase make_case(const char *name, int n, std::vector<double> P, int m, std::vector<double> A,
                  std::vector<Cone> cones, bool normal) {
  KktCase c;
  c.name = name;
  c.P.rows = c.P.cols = n;
  c.P.v = P.empty() ? std::vector<double>(static_cast<size_t>(n) * n, 0.0) : std::move(P);
  c.A.rows = m;
  c.A.cols = n;
  c.A.v = std::move(A);
  c.cones = std::move(cones);
  c.normal = normal;
  return c;
}

// The scalings H of K: zero on the zero cone, on the nonnegative cone
// spread and 1 / spread (spread on entries not divisible by `every`), and a
// fixed positive definite block on every other cone.
void fill_scalings(std::vector<double> &h, const std::vector<Cone> &cones, double spread,
                   int every) {
  size_t pos = 0;
  for (const Cone &k : cones) {
    if (k.kind == ConeKind::Zero) {
      for (int t = 0; t < k.dim; ++t) h[pos++] = 0.0;
    } else if (k.kind == ConeKind::NonNeg) {
      for (int t = 0; t < k.dim; ++t) h[pos++] = t % every ? spread : 1.0 / spread;
    } else {
      for (int cc = 0; cc < k.dim; ++cc)
        for (int rr = 0; rr < k.dim; ++rr) h[pos++] = rr == cc ? 2.0 : (rr + cc == 1 ? 0.5 : 0);
    }
  }
}

std::vector<KktCase> cases() {
  const double F = 0;  // readability of the dense tables
  std::vector<KktCase> out;
  // Two general rows, bounds on x0 (both sides) and x1 (lower), x2 free,
  // x3 fixed (zero-cone singleton row).
  out.push_back(make_case("BoundsFreeAndFixedColumns", 4, {}, 7,
                          {1,  2,  1,  1,    // equality
                           3,  F,  -1, 2,    // equality
                           F,  F,  F,  1,    // x3 fixed
                           1,  F,  F,  F,    // x0 <= u
                           -1, F,  F,  F,    // -x0 <= -l
                           F,  -1, F,  F,    // -x1 <= -l
                           2,  1,  F,  -1},  // general inequality
                          {{ConeKind::Zero, 3, 0.5, 0}, {ConeKind::NonNeg, 4, 0.5, 0}}, true));
  // Dependent equality rows and an empty row; diagonal Hessian.
  out.push_back(make_case("DependentRowsEmptyRowDiagonalHessian", 3, {2, 0, 0, 0, 0, 0, 0, 0, 1}, 5,
                          {1, 1, 1, 2, 2, 2, F, F, F, 1, -1, F, F, F, -1},
                          {{ConeKind::Zero, 3, 0.5, 0}, {ConeKind::NonNeg, 2, 0.5, 0}}, true));
  // Coupled Hessian: the full LDL' is used.
  out.push_back(make_case("CoupledHessianUsesLdl", 2, {2, 1, 1, 2}, 3, {1, 1, -1, F, F, -1},
                          {{ConeKind::Zero, 1, 0.5, 0}, {ConeKind::NonNeg, 2, 0.5, 0}}, false));
  // A second-order cone: dense H block, full LDL'.
  out.push_back(
      make_case("SecondOrderConeUsesLdl", 3, {}, 4, {1, 1, 1, -1, F, F, F, -1, F, F, F, -1},
                {{ConeKind::Zero, 1, 0.5, 0}, {ConeKind::SecondOrder, 3, 0.5, 0}}, false));
  // Random sparse rows, a few entries per column: the Cholesky factor of
  // A Theta A' has supernodes of several columns with rows below them.
  {
    const int m = 90, n = 180;
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> row(0, m - 1);
    std::uniform_real_distribution<double> val(0.5, 2.0);
    std::vector<double> A(static_cast<size_t>(m) * n, 0.0);
    for (int j = 0; j < n; ++j)
      for (int t = 0; t < 3; ++t) A[static_cast<size_t>(row(gen)) * n + j] = val(gen);
    for (int i = 0; i < m; ++i) A[static_cast<size_t>(i) * n + i] = 3.0;
    out.push_back(
        make_case("RandomSparseRowsWideSupernodes", n, {}, m, A,
                  {{ConeKind::Zero, m / 3, 0.5, 0}, {ConeKind::NonNeg, m - m / 3, 0.5, 0}}, true));
  }
  // Banded rows (each row joins w neighbouring columns): A Theta A' is
  // banded and its factor's supernodes are one to three columns wide, the
  // solves' narrow sweeps.
  for (int w : {2, 3, 4}) {
    const int m = 120, n = m + w - 1;
    std::vector<double> A(static_cast<size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
      for (int t = 0; t < w; ++t) A[static_cast<size_t>(i) * n + i + t] = t % 2 ? -1.0 : 1.0 + i % 5;
    static const char *names[] = {"BandOfTwo", "BandOfThree", "BandOfFour"};
    out.push_back(make_case(names[w - 2], n, {}, m, A,
                            {{ConeKind::Zero, m / 4, 0.5, 0}, {ConeKind::NonNeg, m - m / 4, 0.5, 0}},
                            true));
  }
  // One column in every row: A Theta A' would be dense, the arrow-shaped K
  // is not, so K keeps its LDL'.
  {
    const int m = 300, n = m + 1;
    std::vector<double> A(static_cast<size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i) {
      A[static_cast<size_t>(i) * n + i] = 1.0 + i % 3;
      A[static_cast<size_t>(i) * n + m] = 1.0;
    }
    out.push_back(
        make_case("DenseColumnUsesLdl", n, {}, m, A,
                  {{ConeKind::Zero, m / 2, 0.5, 0}, {ConeKind::NonNeg, m - m / 2, 0.5, 0}}, false));
  }
  return out;
}

}  // namespace

TEST(IpmKkt, SolvesMatchTheUnregularisedSystemInBothForms) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const KktCase &c : cases()) {
    SCOPED_TRACE(c.name);
    // Upper triangle of P as the solver reads it.
    Dense Pu = c.P;
    for (int i = 0; i < Pu.rows; ++i)
      for (int j = 0; j < i; ++j) Pu.v[i * Pu.cols + j] = 0.0;
    tarvo_ipm::KktSystem kkt;
    kkt.setup(to_csc(Pu), to_csc(c.A), c.cones);
    EXPECT_EQ(kkt.normal_equations(), c.normal);
    std::vector<double> &h = kkt.h_values();
    bool solved_far = false;
    // Scalings from well centred to far apart, as near the end of a solve;
    // the normal equations then hand over to the LDL' of K mid-solve.
    for (double spread : {1.0, 1e4, 1e8, 1e8}) {
      if (spread == 1e8 && kkt.normal_equations() && solved_far) {
        kkt.use_full_system();
        EXPECT_FALSE(kkt.normal_equations());
      }
      fill_scalings(h, c.cones, spread, 2);
      ASSERT_TRUE(kkt.factor(1e-8));
      // Right-hand sides from a known solution: consistent also where rows
      // depend on each other.
      std::vector<double> ref(kkt.size()), sol;
      for (double &v : ref) v = u(gen);
      std::vector<double> rhs = k_times(c, h, ref);
      kkt.solve(rhs, sol);
      EXPECT_LT(relative_residual(c, h, sol, rhs), 1e-9) << "spread " << spread;
      solved_far = spread == 1e8;
    }
  }
}

// The refinement reaches its residual target whether it keeps the factor
// solves of its basis (10 steps) or takes one solve for the correction (the
// extended 30 steps), and a looser target costs no more work and holds.
TEST(IpmKkt, RefinementMeetsItsTargetWithShortAndLongBasis) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const KktCase &c : cases()) {
    SCOPED_TRACE(c.name);
    Dense Pu = c.P;
    for (int i = 0; i < Pu.rows; ++i)
      for (int j = 0; j < i; ++j) Pu.v[i * Pu.cols + j] = 0.0;
    tarvo_ipm::KktSystem kkt;
    kkt.setup(to_csc(Pu), to_csc(c.A), c.cones);
    std::vector<double> &h = kkt.h_values();
    size_t pos = 0;
    for (const Cone &k : c.cones) {
      if (k.kind == ConeKind::Zero) {
        for (int t = 0; t < k.dim; ++t) h[pos++] = 0.0;
      } else if (k.kind == ConeKind::NonNeg) {
        for (int t = 0; t < k.dim; ++t) h[pos++] = t % 2 ? 1e8 : 1e-8;
      } else {
        for (int cc = 0; cc < k.dim; ++cc)
          for (int rr = 0; rr < k.dim; ++rr) h[pos++] = rr == cc ? 2.0 : (rr + cc == 1 ? 0.5 : 0);
      }
    }
    ASSERT_TRUE(kkt.factor(1e-8));
    std::vector<double> ref(kkt.size()), sol;
    for (double &v : ref) v = u(gen);
    const std::vector<double> rhs = k_times(c, h, ref);
    for (int steps : {10, 30}) {
      SCOPED_TRACE(steps);
      kkt.set_refine_steps(steps);
      kkt.set_refine_tol(1e-14);
      kkt.solve(rhs, sol);
      EXPECT_LT(relative_residual(c, h, sol, rhs), 1e-9);
      const double tight_work = kkt.last_solve_work();
      kkt.set_refine_tol(1e-6);
      kkt.solve(rhs, sol);
      EXPECT_LT(relative_residual(c, h, sol, rhs), 1e-5);
      EXPECT_LE(kkt.last_solve_work(), tight_work);
    }
  }
}

// Two systems solved as a pair give the bits of their own solves, refinement
// included (the scalings far apart make it run), on the normal equations
// (first solves in one sweep) and on the LDL' of K alike; the work reported
// is the first system's.
TEST(IpmKkt, PairOfSolvesGivesTheBitsOfTwoSolves) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const KktCase &c : cases()) {
    SCOPED_TRACE(c.name);
    Dense Pu = c.P;
    for (int i = 0; i < Pu.rows; ++i)
      for (int j = 0; j < i; ++j) Pu.v[i * Pu.cols + j] = 0.0;
    tarvo_ipm::KktSystem kkt;
    kkt.setup(to_csc(Pu), to_csc(c.A), c.cones);
    std::vector<double> &h = kkt.h_values();
    for (double spread : {1.0, 1e8}) {
      fill_scalings(h, c.cones, spread, 3);
      ASSERT_TRUE(kkt.factor(1e-8));
      kkt.set_refine_tol(1e-14);
      std::vector<double> a(kkt.size()), b(kkt.size());
      for (double &v : a) v = u(gen);
      for (double &v : b) v = 100 * u(gen);
      std::vector<double> sa, sb, pa, pb;
      kkt.solve(a, sa);
      const double work_a = kkt.last_solve_work();
      kkt.solve(b, sb);
      kkt.solve_pair(a, pa, b, pb);
      EXPECT_EQ(pa, sa) << "spread " << spread;
      EXPECT_EQ(pb, sb) << "spread " << spread;
      EXPECT_EQ(kkt.last_solve_work(), work_a);
    }
  }
}

// min x0 + x1 + 0 x2 subject to x0 + x1 + x2 = 2 (twice, a dependent copy),
// x0 - x2 = 0, x1 in [0.5, 3], x0 >= 0, x2 free, and an empty row.
TEST(IpmKkt, LinearProgramWithFreeColumnAndDependentRowsSolves) {
  tarvo_ipm::Problem p;
  p.n = 3;
  Dense A;
  A.rows = 7;
  A.cols = 3;
  A.v = {1,  1,  1,   // = 2
         1,  1,  1,   // = 2 (copy)
         1,  0,  -1,  // = 0
         0,  1,  0,   // x1 <= 3
         0,  -1, 0,   // -x1 <= -0.5
         -1, 0,  0,   // -x0 <= 0
         0,  0,  0};  // empty row, 0 <= 1
  p.m = A.rows;
  p.A = to_csc(A);
  p.P.nrows = p.P.ncols = 3;
  p.P.p.assign(4, 0);
  p.q = {1, 1, 0};
  p.b = {2, 2, 0, 3, -0.5, 0, 1};
  p.cones = {{ConeKind::Zero, 3, 0.5, 0}, {ConeKind::NonNeg, 4, 0.5, 0}};
  tarvo_ipm::Settings set;
  tarvo_ipm::Result r = tarvo_ipm::solve(p, set);
  ASSERT_EQ(r.status, tarvo_ipm::Status::Solved);
  // x0 = x2 and x0 + x1 + x2 = 2: objective x0 + x1 = 2 - x0 is smallest
  // with x1 at its lower bound: x0 = x2 = 0.75.
  EXPECT_NEAR(r.x[0], 0.75, 1e-7);
  EXPECT_NEAR(r.x[1], 0.5, 1e-7);
  EXPECT_NEAR(r.x[2], 0.75, 1e-7);
  EXPECT_NEAR(r.pobj, 1.25, 1e-7);
  EXPECT_LT(r.iterations, 30);
}

// The deadline is asked inside the set-up (the orderings of A Theta A' and
// of K and their symbolic factorisations), before the switch to the full
// system and inside each factorisation: a clock that passes the limit at
// its k-th reading stops the work at that reading, whatever k, and it is
// not read again.
TEST(IpmKkt, DeadlineStopsTheSetupAndFactorisationsAtTheReadingPastIt) {
  for (const KktCase &c : cases()) {
    SCOPED_TRACE(c.name);
    Dense Pu = c.P;
    for (int i = 0; i < Pu.rows; ++i)
      for (int j = 0; j < i; ++j) Pu.v[i * Pu.cols + j] = 0.0;
    const Csc P = to_csc(Pu), A = to_csc(c.A);
    // True when set-up, factorisation, switch and refactorisation all ran.
    auto run = [&](double limit, int &reads) {
      reads = 0;
      const tarvo_ipm::Deadline deadline([&reads] { return static_cast<double>(++reads); },
                                         limit);
      tarvo_ipm::KktSystem kkt;
      bool done = kkt.setup(P, A, c.cones, &deadline);
      if (done) {
        std::vector<double> &h = kkt.h_values();
        size_t pos = 0;
        for (const Cone &k : c.cones) {
          const bool diag = k.kind == ConeKind::Zero || k.kind == ConeKind::NonNeg;
          for (int t = 0; t < (diag ? k.dim : k.dim * k.dim); ++t)
            h[pos++] = k.kind == ConeKind::Zero ? 0.0 : (diag || t % (k.dim + 1) == 0 ? 1.0 : 0.0);
        }
        done = kkt.factor(1e-8) && kkt.use_full_system() && kkt.factor(1e-8);
      }
      EXPECT_EQ(kkt.timed_out(), !done);
      return done;
    };
    int total = 0;
    ASSERT_TRUE(run(1e30, total));
    // With the normal equations there are more readings than phases: their
    // ordering and factorisation poll between their own steps.
    if (c.normal) {
      EXPECT_GT(total, 8);
    }
    for (int k = 1; k <= total; ++k) {
      int reads = 0;
      EXPECT_FALSE(run(k - 0.5, reads)) << "limit passed at reading " << k;
      EXPECT_EQ(reads, k);
    }
  }
}

// With the polled minimum-degree ordering of K (taken for every K here) the
// full system still solves to the unregularised residual, and its ordering
// asks the deadline between eliminations: more readings than with the
// library ordering on every case with K of more than a few nodes, and a
// clock passing the limit at reading k stops the work at that reading.
TEST(IpmKkt, PolledOrderingOfKSolvesAndStopsAtTheReadingPastIt) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const KktCase &c : cases()) {
    SCOPED_TRACE(c.name);
    Dense Pu = c.P;
    for (int i = 0; i < Pu.rows; ++i)
      for (int j = 0; j < i; ++j) Pu.v[i * Pu.cols + j] = 0.0;
    const Csc P = to_csc(Pu), A = to_csc(c.A);
    auto set_h = [&](tarvo_ipm::KktSystem &kkt) {
      std::vector<double> &h = kkt.h_values();
      size_t pos = 0;
      for (const Cone &k : c.cones) {
        const bool diag = k.kind == ConeKind::Zero || k.kind == ConeKind::NonNeg;
        for (int t = 0; t < (diag ? k.dim : k.dim * k.dim); ++t)
          h[pos++] = k.kind == ConeKind::Zero ? 0.0 : (diag || t % (k.dim + 1) == 0 ? 1.0 : 0.0);
      }
    };
    {
      tarvo_ipm::KktSystem kkt;
      kkt.set_polled_ordering_from(0);
      ASSERT_TRUE(kkt.setup(P, A, c.cones));
      ASSERT_TRUE(kkt.use_full_system());
      set_h(kkt);
      ASSERT_TRUE(kkt.factor(1e-8));
      std::vector<double> ref(kkt.size()), sol;
      for (double &v : ref) v = u(gen);
      std::vector<double> rhs = k_times(c, kkt.h_values(), ref);
      kkt.solve(rhs, sol);
      EXPECT_LT(relative_residual(c, kkt.h_values(), sol, rhs), 1e-9);
    }
    auto run = [&](double limit, long polled_from, int &reads) {
      reads = 0;
      const tarvo_ipm::Deadline deadline([&reads] { return static_cast<double>(++reads); },
                                         limit);
      tarvo_ipm::KktSystem kkt;
      kkt.set_polled_ordering_from(polled_from);
      bool done = kkt.setup(P, A, c.cones, &deadline);
      if (done) {
        set_h(kkt);
        done = kkt.factor(1e-8) && kkt.use_full_system() && kkt.factor(1e-8);
      }
      EXPECT_EQ(kkt.timed_out(), !done);
      return done;
    };
    int library = 0, polled = 0;
    ASSERT_TRUE(run(1e30, 1L << 40, library));
    ASSERT_TRUE(run(1e30, 0, polled));
    if (c.A.cols + c.A.rows > 4) {
      EXPECT_GT(polled, library);
    }
    for (int k = 1; k <= polled; ++k) {
      int reads = 0;
      EXPECT_FALSE(run(k - 0.5, 0, reads)) << "limit passed at reading " << k;
      EXPECT_EQ(reads, k);
    }
  }
}

namespace {

// The constraint matrix of a 3-D grid of g^3 rows: each column joins two
// neighbouring rows, and each row has a column of its own.
Csc grid_matrix(int g) {
  auto node = [g](int a, int b, int c) { return (a * g + b) * g + c; };
  Csc A;
  A.nrows = g * g * g;
  A.p.push_back(0);
  auto column = [&A](std::initializer_list<std::pair<int, double>> entries) {
    for (const auto &e : entries) {
      A.i.push_back(e.first);
      A.x.push_back(e.second);
    }
    A.p.push_back(static_cast<int>(A.i.size()));
  };
  for (int a = 0; a < g; ++a)
    for (int b = 0; b < g; ++b)
      for (int c = 0; c < g; ++c) {
        const int v = node(a, b, c);
        column({{v, 1.0}});
        if (a + 1 < g) column({{v, 1.0}, {node(a + 1, b, c), -1.0}});
        if (b + 1 < g) column({{v, 1.0}, {node(a, b + 1, c), -1.0}});
        if (c + 1 < g) column({{v, 1.0}, {node(a, b, c + 1), -1.0}});
      }
  A.ncols = static_cast<int>(A.p.size()) - 1;
  return A;
}

// Factors the normal equations of A (orthant rows, row values spread over
// eight orders of magnitude) and returns the largest residual of a solve
// against the regularised KKT system it stands for, relative to 1 + the
// largest entry of the solution.
double regularised_residual(tarvo_ipm::NormalSystem &ns, const Csc &A) {
  const int n = A.ncols, m = A.nrows;
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> u(-1, 1), lh(-4, 4);
  std::vector<double> h(m), reg_z(m, 1e-6);
  for (double &v : h) v = std::pow(10.0, lh(gen));
  const double reg_x = 1e-8;
  EXPECT_TRUE(ns.factor(h, reg_x, reg_z));
  std::vector<double> rhs(n + m), sol(n + m);
  for (double &v : rhs) v = u(gen);
  ns.solve(rhs.data(), sol.data());
  // [reg_x I, A'; A, -(H + reg_z)] sol = rhs.
  std::vector<double> r(rhs);
  for (int j = 0; j < n; ++j) {
    r[j] -= reg_x * sol[j];
    for (int k = A.p[j]; k < A.p[j + 1]; ++k) {
      r[j] -= A.x[k] * sol[n + A.i[k]];
      r[n + A.i[k]] -= A.x[k] * sol[j];
    }
  }
  for (int i = 0; i < m; ++i) r[n + i] += (h[i] + reg_z[i]) * sol[n + i];
  double worst = 0, scale = 0;
  for (int k = 0; k < n + m; ++k) {
    worst = std::max(worst, std::fabs(r[k]));
    scale = std::max(scale, std::fabs(sol[k]));
  }
  return worst / (1 + scale);
}

Csc no_hessian(int n) {
  Csc P;
  P.nrows = P.ncols = n;
  P.p.assign(n + 1, 0);
  return P;
}

}  // namespace

// The normal equations of a 3-D grid: their factor is costly enough for the
// nested-dissection ordering to be tried, which fills less than minimum
// degree on grids and is taken. The solve then meets the regularised KKT
// system the factor stands for, through the packed update kernel on wide
// supernodes, with the FMA tile where the processor has it and with the
// portable tile forced.
TEST(IpmNormal, NestedDissectionOnAGridSolvesTheRegularisedSystem) {
  const Csc A = grid_matrix(18);
  const Csc P = no_hessian(A.ncols);
  const std::vector<Cone> cones = {{ConeKind::NonNeg, A.nrows, 0.5, 0}};
  for (const bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable tile" : "processor's tile");
    xsf_packed_kernel_portable(portable);
    tarvo_ipm::NormalSystem ns;
    ASSERT_TRUE(ns.setup(P, A, cones, 1e12, 100000000));
    EXPECT_TRUE(ns.nested_ordering());
    EXPECT_GT(ns.work(), 2e7);
    EXPECT_LT(regularised_residual(ns, A), 1e-9);
  }
  xsf_packed_kernel_portable(false);
}

// A grid whose nested-dissection factor is costly enough for the ordering
// to be drawn again: whichever draw is kept, its symbolic structure is the
// one the factor and the solve use (a draw kept with the structure of
// another leaves a factor that does not meet the system).
TEST(IpmNormal, RedrawnNestedDissectionSolvesTheRegularisedSystem) {
  const Csc A = grid_matrix(26);
  const Csc P = no_hessian(A.ncols);
  const std::vector<Cone> cones = {{ConeKind::NonNeg, A.nrows, 0.5, 0}};
  tarvo_ipm::NormalSystem ns;
  ASSERT_TRUE(ns.setup(P, A, cones, 1e12, 100000000));
  EXPECT_TRUE(ns.nested_ordering());
  EXPECT_GT(ns.work(), 2e8);
  EXPECT_LT(regularised_residual(ns, A), 1e-9);
}

// Without the METIS library the set-up says so in one line, keeps the
// minimum-degree ordering and still solves; the library found again is
// used again.
TEST(IpmNormal, AbsentNestedDissectionLibraryFallsBackToMinimumDegree) {
  const Csc A = grid_matrix(18);
  const Csc P = no_hessian(A.ncols);
  const std::vector<Cone> cones = {{ConeKind::NonNeg, A.nrows, 0.5, 0}};
  metis_library_file("libtarvo-test-no-such-metis.so.5");
  testing::internal::CaptureStderr();
  {
    tarvo_ipm::NormalSystem ns;
    ASSERT_TRUE(ns.setup(P, A, cones, 1e12, 100000000));
    EXPECT_GT(ns.work(), 2e7);  // costly enough for the library to be asked
    EXPECT_FALSE(ns.nested_ordering());
    EXPECT_LT(regularised_residual(ns, A), 1e-9);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(metis_available());
  EXPECT_NE(log.find("cannot open libtarvo-test-no-such-metis.so.5"), std::string::npos) << log;
  EXPECT_NE(log.find("minimum degree orders alone"), std::string::npos) << log;
  metis_library_file(nullptr);
  ASSERT_TRUE(metis_available());
  tarvo_ipm::NormalSystem ns;
  ASSERT_TRUE(ns.setup(P, A, cones, 1e12, 100000000));
  EXPECT_TRUE(ns.nested_ordering());
}

// The residual the normal solve takes in its own passes is rhs - K sol
// against K without its regularisation: a diagonal Hessian, general rows,
// rows with one entry (folded into their column) and an empty row, with
// row values over eight orders of magnitude and a zero on an equality row.
// A column with its rows out of order, or with a row of one entry above a
// general one, leaves the residual to the product.
TEST(IpmNormal, ResidualInTheSolveIsTheOneOfTheUnregularisedSystem) {
  const int n = 30, m = 45;
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1, 1), lh(-4, 4);
  Dense A{m, n, std::vector<double>(static_cast<size_t>(m) * n, 0.0)};
  for (int i = 0; i < 20; ++i)  // general rows
    for (int t = 0; t < 3; ++t) A.v[i * n + (i + 7 * t) % n] = u(gen);
  for (int i = 20; i < 44; ++i) A.v[i * n + (i * 5) % n] = u(gen) + 2;  // one entry
  // Row 44 stays empty.
  Dense P{n, n, std::vector<double>(static_cast<size_t>(n) * n, 0.0)};
  for (int j = 0; j < n; j += 3) P.v[j * n + j] = 0.5 + j;
  const std::vector<Cone> cones = {{ConeKind::Zero, 5, 0.5, 0}, {ConeKind::NonNeg, m - 5, 0.5, 0}};
  const Csc Pc = to_csc(P), Ac = to_csc(A);
  tarvo_ipm::NormalSystem ns;
  ASSERT_TRUE(ns.setup(Pc, Ac, cones, 1e12, 100000000));
  ASSERT_TRUE(ns.residual_in_solve());
  std::vector<double> h(m), reg_z(m);
  for (int i = 0; i < m; ++i) {
    h[i] = i < 5 ? 0.0 : std::pow(10.0, lh(gen));
    reg_z[i] = i < 5 ? 1e-6 : 1e-10;
  }
  const double reg_x = 1e-10;
  ASSERT_TRUE(ns.factor(h, reg_x, reg_z));
  std::vector<double> rhs(n + m), sol(n + m), sol2(n + m), res(n + m);
  for (double &v : rhs) v = u(gen);
  double rhs_squares = -1;
  const double ss = ns.solve_with_residual(rhs.data(), sol.data(), res.data(), &rhs_squares);
  double rhs_sum = 0;
  for (double v : rhs) rhs_sum += v * v;
  EXPECT_EQ(rhs_squares, rhs_sum);  // the right-hand side's squares, in index order too
  ns.solve(rhs.data(), sol2.data());
  EXPECT_EQ(sol, sol2);  // the same solution either way
  // The product taken in the solve's passes is the one the residual
  // subtracts, to the bit.
  std::vector<double> sol3(n + m), prod(n + m);
  ns.solve_with_product(rhs.data(), sol3.data(), prod.data());
  EXPECT_EQ(sol3, sol);
  for (int r = 0; r < n + m; ++r) EXPECT_EQ(res[r], rhs[r] - prod[r]) << "entry " << r;
  // [P, A'; A, -H] sol, row by row.
  double sum = 0, worst = 0, scale = 1;
  for (int r = 0; r < n + m; ++r) {
    double k = 0;
    if (r < n) {
      k += P.v[r * n + r] * sol[r];
      for (int i = 0; i < m; ++i) k += A.v[i * n + r] * sol[n + i];
    } else {
      for (int j = 0; j < n; ++j) k += A.v[(r - n) * n + j] * sol[j];
      k -= h[r - n] * sol[r];
    }
    worst = std::max(worst, std::fabs((rhs[r] - k) - res[r]));
    scale = std::max(scale, std::fabs(k));
    sum += res[r] * res[r];
  }
  EXPECT_LT(worst, 1e-13 * scale);
  EXPECT_EQ(ss, sum);  // summed in index order
  // The regularisation is not in it: the solve meets the regularised
  // system, so the residual is about reg times the solution.
  EXPECT_GT(ss, 0.0);
  Csc shuffled = Ac;
  for (int j = 0; j < n; ++j)
    if (shuffled.p[j + 1] - shuffled.p[j] >= 2) {
      std::swap(shuffled.i[shuffled.p[j]], shuffled.i[shuffled.p[j] + 1]);
      std::swap(shuffled.x[shuffled.p[j]], shuffled.x[shuffled.p[j] + 1]);
      break;
    }
  tarvo_ipm::NormalSystem ns2;
  ASSERT_TRUE(ns2.setup(Pc, shuffled, cones, 1e12, 100000000));
  EXPECT_FALSE(ns2.residual_in_solve());
  // Nor does a row with one entry above a general row of its column.
  Dense flipped = A;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) flipped.v[i * n + j] = A.v[(m - 1 - i) * n + j];
  tarvo_ipm::NormalSystem ns3;
  ASSERT_TRUE(ns3.setup(Pc, to_csc(flipped), cones, 1e12, 100000000));
  EXPECT_FALSE(ns3.residual_in_solve());
}

// Normal equations that are rank-deficient (equality rows repeated, one of
// them twice scaled) and ill-conditioned (orthant values over sixteen
// orders of magnitude), with a column in a quarter of the rows: the solve,
// refined against the unregularised K, meets a consistent right-hand side
// with either update tile.
TEST(IpmNormal, RankDeficientIllConditionedSystemSolvesWithEitherTile) {
  const int m = 400, n = 800, dup = 20;
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> row(0, m - 1);
  std::uniform_real_distribution<double> val(0.5, 2.0), u(-1, 1), lh(-8, 8);
  KktCase c;
  c.name = "RankDeficientIllConditioned";
  c.P.rows = c.P.cols = n;
  c.P.v.assign(static_cast<size_t>(n) * n, 0.0);
  c.A.rows = m;
  c.A.cols = n;
  c.A.v.assign(static_cast<size_t>(m) * n, 0.0);
  auto at = [&](int i, int j) -> double & { return c.A.v[static_cast<size_t>(i) * n + j]; };
  for (int j = 0; j < n; ++j)
    for (int t = 0; t < 4; ++t) at(row(gen), j) = val(gen);
  for (int i = 0; i < m; ++i) at(i, i) = 3.0;
  for (int i = 0; i < m; i += 4) at(i, n - 1) = 1.0;
  // Rows dup..2 dup-1 repeat rows 0..dup-1 (all equality rows).
  for (int i = 0; i < dup; ++i)
    for (int j = 0; j < n; ++j) at(dup + i, j) = (i % 2 ? 2.0 : 1.0) * at(i, j);
  c.cones = {{ConeKind::Zero, 2 * dup, 0.5, 0}, {ConeKind::NonNeg, m - 2 * dup, 0.5, 0}};
  const Csc P = to_csc(c.P), A = to_csc(c.A);
  for (const bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable tile" : "processor's tile");
    xsf_packed_kernel_portable(portable);
    tarvo_ipm::KktSystem kkt;
    ASSERT_TRUE(kkt.setup(P, A, c.cones));
    EXPECT_TRUE(kkt.normal_equations());
    std::vector<double> &h = kkt.h_values();
    for (int i = 0; i < m; ++i) h[i] = i < 2 * dup ? 0.0 : std::pow(10.0, lh(gen));
    ASSERT_TRUE(kkt.factor(1e-8));
    std::vector<double> ref(kkt.size()), sol;
    for (double &v : ref) v = u(gen);
    const std::vector<double> rhs = k_times(c, kkt.h_values(), ref);
    kkt.solve(rhs, sol);
    EXPECT_LT(relative_residual(c, kkt.h_values(), sol, rhs), 1e-9);
  }
  xsf_packed_kernel_portable(false);
}

// The polled ordering of K factors it about as cheaply as the library
// ordering does, on grids of equalities and of inequalities with a free
// column (a K whose LDL' is taken over the normal equations' own), and the
// factor solves: an order handed over the wrong way round, or one that
// loses its pivots' neighbourhoods, still solves but costs many times the
// work.
TEST(IpmKkt, PolledOrderingOfKCostsAboutWhatTheLibraryOrderingDoes) {
  for (const int g : {6, 9}) {
    for (const ConeKind kind : {ConeKind::Zero, ConeKind::NonNeg}) {
      SCOPED_TRACE("grid " + std::to_string(g) + (kind == ConeKind::Zero ? ", equalities" : ""));
      const Csc A = grid_matrix(g);
      const Csc P = no_hessian(A.ncols);
      const std::vector<Cone> cones = {{kind, A.nrows, 0.5, 0}};
      auto work = [&](long polled_from) {
        tarvo_ipm::KktSystem kkt;
        kkt.set_polled_ordering_from(polled_from);
        EXPECT_TRUE(kkt.setup(P, A, cones));
        EXPECT_TRUE(kkt.use_full_system());
        std::vector<double> &h = kkt.h_values();
        for (double &v : h) v = kind == ConeKind::Zero ? 0.0 : 1.0;
        EXPECT_TRUE(kkt.factor(1e-8));
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> rhs(kkt.size()), sol;
        for (double &v : rhs) v = u(gen);
        kkt.solve(rhs, sol);
        EXPECT_EQ(sol.size(), rhs.size());
        return kkt.factor_work();
      };
      const double library = work(1L << 40), polled = work(0);
      EXPECT_LE(polled, 1.25 * library) << "polled " << polled << ", library " << library;
    }
  }
}
