// Quadratic, conic and semidefinite tasks with known optima, and the
// convexity check of quadratic blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "msk_fixture.h"

using msk_test::kInf;
using msk_test::MskTask;
using msk_test::rel_err;

namespace {

constexpr double kGap = 1e-8;

class MskConic : public MskTask {
 protected:
  // Solves and checks a relative gap of 1e-8 and the expected objective.
  Sol solve_expect(double expected) {
    EXPECT_EQ(MSK_optimize(task), MSK_RES_OK);
    Sol s = solution(MSK_SOL_ITR);
    EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL);
    EXPECT_LE(rel_err(s.pobj, expected), kGap) << s.pobj << " vs " << expected;
    EXPECT_LE(rel_err(s.dobj, s.pobj), kGap) << "dual " << s.dobj;
    return s;
  }
};

}  // namespace

TEST_F(MskConic, ConvexQuadraticObjective) {
  // min 0.5 (x0^2 + x1^2) - x0 - x1, x0 + x1 <= 1, x >= 0: x = (0.5, 0.5), -0.75.
  load(1, 2, {-1, -1}, {1, 1}, {MSK_BK_UP}, {-kInf}, {1}, {MSK_BK_LO, MSK_BK_LO}, {0, 0},
       {kInf, kInf});
  int i[] = {0, 1}, j[] = {0, 1};
  double v[] = {1, 1};
  ASSERT_EQ(MSK_putmaxnumqnz(task, 2), MSK_RES_OK);
  ASSERT_EQ(MSK_putqobj(task, 2, i, j, v), MSK_RES_OK);
  Sol s = solve_expect(-0.75);
  EXPECT_NEAR(s.xx[0], 0.5, 1e-7);
  EXPECT_NEAR(s.y[0], -0.5, 1e-7);
  int def = 1;
  MSK_solutiondef(task, MSK_SOL_BAS, &def);
  EXPECT_EQ(def, 0);  // no basis for quadratic tasks

  // Off-diagonal terms count on both sides: min 0.5 (x0^2 + x0 x1 * 2 + x1^2)
  // = 0.5 (x0 + x1)^2 with x0 + x1 >= 2 (row bound changed): optimum 2.
  int oi[] = {0, 1, 1}, oj[] = {0, 0, 1};
  double ov[] = {1, 1, 1};
  ASSERT_EQ(MSK_putqobj(task, 3, oi, oj, ov), MSK_RES_OK);
  int s1[] = {0, 1};
  double zero[] = {0, 0};
  ASSERT_EQ(MSK_putclist(task, 2, s1, zero), MSK_RES_OK);
  ASSERT_EQ(MSK_putconbound(task, 0, MSK_BK_LO, 2, kInf), MSK_RES_OK);
  solve_expect(2.0);
}

TEST_F(MskConic, QuadraticConstraintAndMaximisedConcaveObjective) {
  // min -x0 - x1 s.t. 0.5 x'(2I)x <= 2: x = (1, 1), -2, multiplier 0.5.
  load(1, 2, {-1, -1}, {0, 0}, {MSK_BK_UP}, {-kInf}, {2}, {MSK_BK_FR, MSK_BK_FR}, {-kInf, -kInf},
       {kInf, kInf});
  int k[] = {0, 0}, i[] = {0, 1}, j[] = {0, 1};
  double v[] = {2, 2};
  ASSERT_EQ(MSK_putqcon(task, 2, k, i, j, v), MSK_RES_OK);
  Sol s = solve_expect(-2.0);
  EXPECT_NEAR(s.xx[0], 1, 1e-6);
  EXPECT_NEAR(s.xx[1], 1, 1e-6);
  EXPECT_NEAR(s.y[0], -0.5, 1e-5);
  EXPECT_NEAR(s.xc[0], 2, 1e-6);

  // The same region as a >= constraint on the negated form, maximising
  // x0 + x1 - 0.5 x0^2 (concave): optimum at x0 = 1... bounded by the disc.
  double nv[] = {-2, -2};
  ASSERT_EQ(MSK_putqcon(task, 2, k, i, j, nv), MSK_RES_OK);
  ASSERT_EQ(MSK_putconbound(task, 0, MSK_BK_LO, -2, kInf), MSK_RES_OK);
  int qi[] = {0};
  double qv[] = {-1};
  ASSERT_EQ(MSK_putqobj(task, 1, qi, qi, qv), MSK_RES_OK);
  int s1[] = {0, 1};
  double c[] = {1, 1};
  ASSERT_EQ(MSK_putclist(task, 2, s1, c), MSK_RES_OK);
  ASSERT_EQ(MSK_putobjsense(task, MSK_OBJECTIVE_SENSE_MAXIMIZE), MSK_RES_OK);
  // max x0 + x1 - x0^2/2 on x0^2 + x1^2 <= 2: stationary where
  // 1 - x0 = 2 l x0, 1 = 2 l x1; numerically solved reference below.
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL);
  double x0 = s.xx[0], x1 = s.xx[1];
  EXPECT_NEAR(x0 * x0 + x1 * x1, 2.0, 1e-6);
  double l = 1 / (2 * x1);
  EXPECT_NEAR(1 - x0, 2 * l * x0, 1e-4);
  EXPECT_LE(rel_err(s.pobj, x0 + x1 - 0.5 * x0 * x0), kGap);
  EXPECT_LE(rel_err(s.dobj, s.pobj), kGap);
}

TEST_F(MskConic, NonConvexQuadraticBlocksAreRefused) {
  load(1, 2, {1, 1}, {1, 1}, {MSK_BK_UP}, {-kInf}, {4}, {MSK_BK_FR, MSK_BK_FR}, {-kInf, -kInf},
       {kInf, kInf});
  int i[] = {0, 1}, j[] = {0, 1}, k[] = {0, 0};
  double pos[] = {1, 1}, neg[] = {-1, -1}, mixed[] = {1, -1};
  struct Case {
    const char *what;
    const double *qobj;
    int sense;
    const double *qcon;
    int bk;
    int want;
  } cases[] = {
      {"indefinite objective, minimise", mixed, MSK_OBJECTIVE_SENSE_MINIMIZE, nullptr, MSK_BK_UP,
       MSK_RES_ERR_OBJ_Q_NOT_PSD},
      {"convex objective, maximise", pos, MSK_OBJECTIVE_SENSE_MAXIMIZE, nullptr, MSK_BK_UP,
       MSK_RES_ERR_OBJ_Q_NOT_NSD},
      {"concave <= row", nullptr, MSK_OBJECTIVE_SENSE_MINIMIZE, neg, MSK_BK_UP,
       MSK_RES_ERR_CON_Q_NOT_PSD},
      {"convex >= row", nullptr, MSK_OBJECTIVE_SENSE_MINIMIZE, pos, MSK_BK_LO,
       MSK_RES_ERR_CON_Q_NOT_NSD},
      {"quadratic equality", nullptr, MSK_OBJECTIVE_SENSE_MINIMIZE, pos, MSK_BK_FX,
       MSK_RES_ERR_NONLINEAR_EQUALITY},
      {"ranged quadratic row", nullptr, MSK_OBJECTIVE_SENSE_MINIMIZE, pos, MSK_BK_RA,
       MSK_RES_ERR_NONLINEAR_RANGED},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(MSK_putqobj(task, c.qobj ? 2 : 0, i, j, c.qobj ? c.qobj : pos), MSK_RES_OK);
    ASSERT_EQ(MSK_putqcon(task, c.qcon ? 2 : 0, k, i, j, c.qcon ? c.qcon : pos), MSK_RES_OK);
    ASSERT_EQ(MSK_putobjsense(task, c.sense), MSK_RES_OK);
    double lo = c.bk == MSK_BK_UP ? -kInf : 1, up = c.bk == MSK_BK_LO ? kInf : 4;
    if (c.bk == MSK_BK_FX) lo = up = 4;
    ASSERT_EQ(MSK_putconbound(task, 0, c.bk, lo, up), MSK_RES_OK);
    EXPECT_EQ(MSK_optimize(task), c.want) << c.what;
  }
}

TEST_F(MskConic, QuadraticAndRotatedCones) {
  // min x0 s.t. x0 >= ||(x1, x2)||, x1 + x2 = 7, x1 - x2 = -1: (5, 3, 4).
  load(2, 3, {1, 0, 0}, {0, 1, 1, 0, 1, -1}, {MSK_BK_FX, MSK_BK_FX}, {7, -1}, {7, -1},
       {MSK_BK_FR, MSK_BK_FR, MSK_BK_FR}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
  int mem[] = {0, 1, 2};
  ASSERT_EQ(MSK_putmaxnumcone(task, 1), MSK_RES_OK);
  ASSERT_EQ(MSK_appendcone(task, MSK_CT_QUAD, 0, 3, mem), MSK_RES_OK);
  Sol s = solve_expect(5.0);
  // MskConic dual: c - A'y = snx, snx in the cone.
  EXPECT_NEAR(s.snx[0], 1.0, 1e-6);
  EXPECT_GE(s.snx[0], std::hypot(s.snx[1], s.snx[2]) - 1e-7);
  EXPECT_NEAR(0 - (s.y[0] + s.y[1]), s.snx[1], 1e-7);

  // min x0 + x1 s.t. 2 x0 x1 >= x2^2, x2 = 2: x0 = x1 = sqrt(2).
  load(1, 3, {1, 1, 0}, {0, 0, 1}, {MSK_BK_FX}, {2}, {2}, {MSK_BK_FR, MSK_BK_FR, MSK_BK_FR},
       {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
  ASSERT_EQ(MSK_appendcone(task, MSK_CT_RQUAD, 0, 3, mem), MSK_RES_OK);
  s = solve_expect(2 * std::sqrt(2.0));
  EXPECT_NEAR(s.xx[0], std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(s.snx[0], 1.0, 1e-6);
}

TEST_F(MskConic, ConicInfeasibilityCertificate) {
  // x0 >= ||x1||, x0 <= 1, x1 = 2: infeasible.
  load(0, 2, {1, 0}, {}, {}, {}, {}, {MSK_BK_UP, MSK_BK_FX}, {-kInf, 2}, {1, 2});
  int mem[] = {0, 1};
  ASSERT_EQ(MSK_appendcone(task, MSK_CT_QUAD, 0, 2, mem), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  Sol s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_PRIM_INFEAS_CER);
  EXPECT_EQ(s.prosta, MSK_PRO_STA_PRIM_INFEAS);
}

TEST_F(MskConic, ExponentialCone) {
  // max x2 s.t. x0 >= x1 exp(x2 / x1), x0 = 2, x1 = 1: log 2.
  load(0, 3, {0, 0, 1}, {}, {}, {}, {}, {MSK_BK_FX, MSK_BK_FX, MSK_BK_FR}, {2, 1, -kInf},
       {2, 1, kInf});
  int mem[] = {0, 1, 2};
  ASSERT_EQ(MSK_appendcone(task, MSK_CT_PEXP, 0, 3, mem), MSK_RES_OK);
  ASSERT_EQ(MSK_putobjsense(task, MSK_OBJECTIVE_SENSE_MAXIMIZE), MSK_RES_OK);
  Sol s = solve_expect(std::log(2.0));

  // min x0 s.t. x0 >= x1 exp(x2 / x1), x1 + x2 = 3, x1 = 1: e^2.
  load(1, 3, {1, 0, 0}, {0, 1, 1}, {MSK_BK_FX}, {3}, {3}, {MSK_BK_FR, MSK_BK_FX, MSK_BK_FR},
       {-kInf, 1, -kInf}, {kInf, 1, kInf});
  ASSERT_EQ(MSK_putobjsense(task, MSK_OBJECTIVE_SENSE_MINIMIZE), MSK_RES_OK);
  ASSERT_EQ(MSK_appendcone(task, MSK_CT_PEXP, 0, 3, mem), MSK_RES_OK);
  s = solve_expect(std::exp(2.0));
  EXPECT_NEAR(s.xx[2], 2.0, 1e-6);
}

TEST_F(MskConic, PowerCone) {
  struct {
    double alpha, x0, x1;
  } cases[] = {{0.5, 2, 8}, {0.3, 1, 2}, {0.8, 3, 0.5}};
  for (const auto &c : cases) {
    // max x2 s.t. x0^a x1^(1-a) >= |x2| with x0, x1 fixed.
    load(0, 3, {0, 0, 1}, {}, {}, {}, {}, {MSK_BK_FX, MSK_BK_FX, MSK_BK_FR}, {c.x0, c.x1, -kInf},
         {c.x0, c.x1, kInf});
    ASSERT_EQ(MSK_putobjsense(task, MSK_OBJECTIVE_SENSE_MAXIMIZE), MSK_RES_OK);
    int mem[] = {0, 1, 2};
    ASSERT_EQ(MSK_appendcone(task, MSK_CT_PPOW, c.alpha, 3, mem), MSK_RES_OK);
    solve_expect(std::pow(c.x0, c.alpha) * std::pow(c.x1, 1 - c.alpha));
  }
}

TEST_F(MskConic, SemidefiniteBlock) {
  // min <C, X> s.t. <I, X> = 1, X psd: the smallest eigenvalue of C.
  load(1, 0, {}, {}, {MSK_BK_FX}, {1}, {1}, {}, {}, {});
  int dim[] = {2};
  ASSERT_EQ(MSK_appendbarvars(task, 1, dim), MSK_RES_OK);
  int ci[] = {0, 1, 1}, cj[] = {0, 0, 1}, ii[] = {0, 1}, ij[] = {0, 1};
  double cv[] = {2, 1, 2}, iv[] = {1, 1};
  int64_t cidx = -1, iidx = -1;
  ASSERT_EQ(MSK_appendsparsesymmat(task, 2, 3, ci, cj, cv, &cidx), MSK_RES_OK);
  ASSERT_EQ(MSK_appendsparsesymmat(task, 2, 2, ii, ij, iv, &iidx), MSK_RES_OK);
  double one = 1.0;
  ASSERT_EQ(MSK_putbarcj(task, 0, 1, &cidx, &one), MSK_RES_OK);
  ASSERT_EQ(MSK_putbaraij(task, 0, 0, 1, &iidx, &one), MSK_RES_OK);
  Sol s = solve_expect(1.0);
  double X[3], S[3];
  ASSERT_EQ(MSK_getbarxj(task, MSK_SOL_ITR, 0, X), MSK_RES_OK);
  ASSERT_EQ(MSK_getbarsj(task, MSK_SOL_ITR, 0, S), MSK_RES_OK);
  // X = v v' with v = (1, -1)/sqrt(2), packed (0,0), (1,0), (1,1).
  EXPECT_NEAR(X[0], 0.5, 1e-6);
  EXPECT_NEAR(X[1], -0.5, 1e-6);
  EXPECT_NEAR(X[2], 0.5, 1e-6);
  // S = C - y I with y = 1.
  EXPECT_NEAR(s.y[0], 1.0, 1e-6);
  EXPECT_NEAR(S[0], 1.0, 1e-6);
  EXPECT_NEAR(S[1], 1.0, 1e-6);
  EXPECT_EQ(MSK_getbarxj(task, MSK_SOL_ITR, 1, X), MSK_RES_ERR_INDEX);

  // A scalar variable beside the block: min 2 x0 + <C, X>, x0 + <I, X> = 3,
  // x0 >= 1: x0 = 1 and trace 2 at the smallest eigenvalue: 4.
  load(1, 1, {2}, {1}, {MSK_BK_FX}, {3}, {3}, {MSK_BK_LO}, {1}, {kInf});
  ASSERT_EQ(MSK_appendbarvars(task, 1, dim), MSK_RES_OK);
  ASSERT_EQ(MSK_putbarcj(task, 0, 1, &cidx, &one), MSK_RES_OK);
  ASSERT_EQ(MSK_putbaraij(task, 0, 0, 1, &iidx, &one), MSK_RES_OK);
  s = solve_expect(4.0);
  EXPECT_NEAR(s.xx[0], 1.0, 1e-6);
}

TEST_F(MskConic, UnboundedQuadraticAndExponentialInfeasibility) {
  // min x1 - x0 + 0.5 x1^2 with x0 free of cost bound: unbounded along x0.
  load(0, 2, {-1, 1}, {}, {}, {}, {}, {MSK_BK_LO, MSK_BK_FR}, {0, -kInf}, {kInf, kInf});
  int i[] = {1};
  double v[] = {1};
  ASSERT_EQ(MSK_putqobj(task, 1, i, i, v), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  Sol s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_DUAL_INFEAS_CER);
  EXPECT_GT(s.xx[0], 0);
  EXPECT_NEAR(s.xx[1], 0, 1e-7);

  // x0 >= x1 exp(x2 / x1) with x0 <= 1, x1 = 1, x2 >= 1: infeasible.
  load(0, 3, {0, 0, 0}, {}, {}, {}, {}, {MSK_BK_UP, MSK_BK_FX, MSK_BK_LO}, {-kInf, 1, 1},
       {1, 1, kInf});
  int mem[] = {0, 1, 2};
  ASSERT_EQ(MSK_appendcone(task, MSK_CT_PEXP, 0, 3, mem), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  s = solution(MSK_SOL_ITR);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_PRIM_INFEAS_CER);
}

namespace {

// Random strictly feasible conic programs built from an interior primal point
// x0 and an interior dual slack s0: b = A x0, c = A'y0 + s0. The solver must
// close the gap and satisfy the rows.
struct Lcg {
  unsigned long long s;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
  double sym() { return 2 * next() - 1; }
};

}  // namespace

TEST_F(MskConic, RandomFeasibleExponentialAndPowerPrograms) {
  Lcg rng{12345};
  for (int trial = 0; trial < 6; ++trial) {
    const int cones = 2 + trial % 3, n = 3 * cones, m = 2 + trial % 3;
    bool power = trial % 2 == 1;
    std::vector<double> x0(n), s0(n), a(m * n), y0(m), c(n), b(m, 0.0);
    for (int k = 0; k < cones; ++k) {
      double *x = &x0[3 * k], *s = &s0[3 * k];
      if (power) {
        // x0^a x1^(1-a) >= |x2|; the dual cone point is interior likewise.
        x[0] = 1 + rng.next(), x[1] = 1 + rng.next(), x[2] = 0.5 * rng.sym();
        s[0] = 1 + rng.next(), s[1] = 1 + rng.next(), s[2] = 0.5 * rng.sym();
      } else {
        x[1] = 0.5 + rng.next(), x[2] = rng.sym();
        x[0] = x[1] * std::exp(x[2] / x[1]) + 0.5 + rng.next();
        // dual: s0 >= -s2 exp(s1/s2 - 1), s2 < 0
        s[2] = -(0.5 + rng.next()), s[1] = rng.sym();
        s[0] = -s[2] * std::exp(s[1] / s[2] - 1) + 0.5 + rng.next();
      }
    }
    for (double &v : a) v = rng.sym();
    for (double &v : y0) v = rng.sym();
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) b[i] += a[i * n + j] * x0[j];
    for (int j = 0; j < n; ++j) {
      c[j] = s0[j];
      for (int i = 0; i < m; ++i) c[j] += a[i * n + j] * y0[i];
    }
    std::vector<int> bkc(m, MSK_BK_FX), bkx(n, MSK_BK_FR);
    std::vector<double> lo(n, -kInf), up(n, kInf);
    load(m, n, c, a, bkc, b, b, bkx, lo, up);
    ASSERT_EQ(MSK_putobjsense(task, MSK_OBJECTIVE_SENSE_MINIMIZE), MSK_RES_OK);
    for (int k = 0; k < cones; ++k) {
      int mem[] = {3 * k, 3 * k + 1, 3 * k + 2};
      ASSERT_EQ(MSK_appendcone(task, power ? MSK_CT_PPOW : MSK_CT_PEXP, power ? 0.4 : 0.0, 3, mem),
                MSK_RES_OK);
    }
    ASSERT_EQ(MSK_optimize(task), MSK_RES_OK) << "trial " << trial;
    Sol s = solution(MSK_SOL_ITR);
    EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL) << "trial " << trial;
    EXPECT_LE(rel_err(s.pobj, s.dobj), 1e-7) << "trial " << trial;
    for (int i = 0; i < m; ++i) EXPECT_NEAR(s.xc[i], b[i], 1e-6 * (1 + std::fabs(b[i])));
  }
}

TEST_F(MskConic, RandomFeasibleSemidefinitePrograms) {
  Lcg rng{777};
  for (int trial = 0; trial < 4; ++trial) {
    const int d = 3 + trial, m = 2 + trial;
    const int len = d * (d + 1) / 2;
    // X0 = I + small symmetric part, S0 likewise: both positive definite.
    auto random_pd = [&](std::vector<double> &M) {
      M.assign(d * d, 0.0);
      for (int j = 0; j < d; ++j)
        for (int i = j; i < d; ++i) {
          double v = (i == j) ? 1.0 + rng.next() : 0.2 * rng.sym() / d;
          M[i + j * d] = M[j + i * d] = v;
        }
    };
    std::vector<double> X0, S0;
    random_pd(X0);
    random_pd(S0);
    std::vector<std::vector<double>> A(m, std::vector<double>(d * d));
    std::vector<double> y0(m), b(m, 0.0);
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < d; ++j)
        for (int r = j; r < d; ++r) A[i][r + j * d] = A[i][j + r * d] = rng.sym();
      y0[i] = rng.sym();
      for (int t = 0; t < d * d; ++t) b[i] += A[i][t] * X0[t];
    }
    std::vector<double> C = S0;
    for (int i = 0; i < m; ++i)
      for (int t = 0; t < d * d; ++t) C[t] += y0[i] * A[i][t];
    std::vector<int> bkc(m, MSK_BK_FX);
    // Bar variables outlive a data load: start each trial on a fresh task.
    MSK_deletetask(&task);
    ASSERT_EQ(MSK_maketask(env, m, 0, &task), MSK_RES_OK);
    load(m, 0, {}, {}, bkc, b, b, {}, {}, {});
    int dim[] = {d};
    ASSERT_EQ(MSK_appendbarvars(task, 1, dim), MSK_RES_OK);
    auto put = [&](const std::vector<double> &M, int64_t *idx) {
      std::vector<int> ii, jj;
      std::vector<double> vv;
      for (int j = 0; j < d; ++j)
        for (int i = j; i < d; ++i) {
          ii.push_back(i);
          jj.push_back(j);
          vv.push_back(M[i + j * d]);
        }
      ASSERT_EQ(MSK_appendsparsesymmat(task, d, len, ii.data(), jj.data(), vv.data(), idx),
                MSK_RES_OK);
    };
    double one = 1.0;
    int64_t idx = 0;
    put(C, &idx);
    ASSERT_EQ(MSK_putbarcj(task, 0, 1, &idx, &one), MSK_RES_OK);
    for (int i = 0; i < m; ++i) {
      put(A[i], &idx);
      ASSERT_EQ(MSK_putbaraij(task, i, 0, 1, &idx, &one), MSK_RES_OK);
    }
    ASSERT_EQ(MSK_optimize(task), MSK_RES_OK) << "trial " << trial;
    Sol s = solution(MSK_SOL_ITR);
    EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL) << "trial " << trial;
    EXPECT_LE(rel_err(s.pobj, s.dobj), 1e-7) << "trial " << trial;
    for (int i = 0; i < m; ++i) EXPECT_NEAR(s.xc[i], b[i], 1e-6 * (1 + std::fabs(b[i])));
    // <C, X> equals the primal objective, with X read back packed.
    std::vector<double> X(len);
    ASSERT_EQ(MSK_getbarxj(task, MSK_SOL_ITR, 0, X.data()), MSK_RES_OK);
    double cx = 0;
    int k = 0;
    for (int j = 0; j < d; ++j)
      for (int i = j; i < d; ++i, ++k) cx += (i == j ? 1 : 2) * C[i + j * d] * X[k];
    EXPECT_LE(rel_err(cx, s.pobj), 1e-7);
  }
}
